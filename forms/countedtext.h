#pragma once
// A counted string of a form record (u32 length counting the NUL, the NUL
// stored) read into a buffer of a given capacity, NUL included. A length
// that runs past the data breaks the record; a text that does not fit the
// buffer is stepped over and not taken.

#include <QString>

#include "platform/io/binaryreader.h"
#include "platform/io/recordstrings.h"

// True when the text was taken; false (text empty) when it was too long.
inline bool ReadBoundedText(BinaryReader& r, QString& text, int capacity) {
    const qint64 at = r.Pos();
    const uint32_t length = r.U32();
    const int unit = r.Format().IsUtf16() ? 2 : 1;
    r.CheckCount(length, unit, "character");
    text.clear();
    if (length > uint32_t(capacity)) {
        r.Skip(qint64(length) * unit);
        return false;
    }
    r.Seek(at);
    if (ReadCountedString(r, text, capacity, false, false)) return true;
    text.clear();
    return false;
}
