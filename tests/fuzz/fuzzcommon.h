#pragma once
// What every fuzz target shares: the one-time set-up of Qt and of the form
// classes, and the small header through which a record-level target picks
// the layout (encoding, version word, code page) it reads its bytes in.

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "platform/io/binaryreader.h"

class CSkvItem;

namespace fuzz {

// A QGuiApplication (offscreen unless the environment says otherwise) for
// fonts and text drawing, and every form class, dynamic and command list
// registered as the application does. The program's warnings (of loads,
// Qt's own) are dropped unless SKENVAR_FUZZ_VERBOSE is set.
void Init(int* argc, char*** argv);

// The layout header of record-level inputs: a flags byte (bit 0 UTF-16,
// bits 1-2 the code page) and the version word.
constexpr qsizetype kFormatHeaderSize = 3;
QByteArray FormatHeader(const RecordFormat& format);
// Takes the header off the input; false when the input is shorter.
bool SplitFormat(const uint8_t* data, size_t size, RecordFormat& format, QByteArray& body);
// An input the reader refused as it should; with SKENVAR_FUZZ_VERBOSE set
// the reason is printed (to see whether seeds read as meant).
void Refused(const ReadError& e);

// The code pages the header can name: single-byte and multi-byte ones.
CodePage CodePageByIndex(int index);

// What a form that read must do once saved (in the current layout of the
// format's encoding and code page): its record reads back through the
// factory, to its end, and saves to the same bytes. Empty when it does (or
// keeps no record, or its writer refuses the layout), else what went wrong.
QString SavedRecordReadsBack(const CSkvItem& form, RecordFormat format);

}  // namespace fuzz
