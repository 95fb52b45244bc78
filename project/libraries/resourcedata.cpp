/*
 * Conversions between raw resource bytes and the values the library editor handles: string blocks,
 * bitmaps, identifiers and file names. None of the functions keeps state between calls. Decoding
 * and encoding a string block mirror each other, so a block can be decoded, changed in one entry
 * and encoded again. A bitmap file is accepted only after its header fields and then its picture
 * have been checked.
 */
#include "project/libraries/resourcedata.h"

#include <algorithm>

#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "project/peresources.h"

StringBlock DecodeStringBlock(const QByteArray& data, const QString& name) {
    StringBlock block;
    BinaryReader r(data, name);
    for (int i = 0; i < kEntriesPerBlock && !r.AtEnd(); ++i) {
        const uint16_t length = r.U16();
        QString text(length, Qt::Uninitialized);
        // The length counts 16-bit units, so a length of 3 takes 6 bytes. The loop below must fill
        // every unit, as the text starts uninitialized.
        BinaryReader units = r.Sub(qint64(length) * 2);
        for (int k = 0; k < length; ++k) text[k] = QChar(units.U16());
        block[size_t(i)] = text;
    }
    return block;
}

QByteArray EncodeStringBlock(const StringBlock& block) {
    BinaryWriter w;
    for (const QString& text : block) {
        // The count field holds 16 bits, so a longer text is cut at 65535 units. Count and loop
        // share n; if they differed, every later entry would be read from the wrong place.
        const qsizetype n = std::min<qsizetype>(text.size(), 0xFFFF);
        w.U16(uint16_t(n));
        for (qsizetype k = 0; k < n; ++k) w.U16(text[k].unicode());
    }
    return w.Take();
}

bool IsEmptyStringBlock(const StringBlock& block) {
    return std::all_of(block.begin(), block.end(), [](const QString& s) { return s.isEmpty(); });
}

std::optional<uint16_t> FindFreeId(const std::vector<uint16_t>& used) {
    if (used.empty()) return 1;
    if (used.front() > 1) return uint16_t(used.front() - 1);
    for (size_t i = 0; i < used.size(); ++i) {
        // Computed in 32 bits so that 65535 gives 65536 and ends the search instead of wrapping to
        // 0. For 1, 2, 4 the loop passes 1, stops at 2 and returns 3.
        const uint32_t next = uint32_t(used[i]) + 1;
        if (i + 1 < used.size() && used[i + 1] == next) continue;
        if (next > 0xFFFF) break;
        return uint16_t(next);
    }
    return std::nullopt;
}

QByteArray BitmapResourceOfFile(const QByteArray& file, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return QByteArray();
    };
    // 26 bytes are the file header and the smallest bitmap header, enough for the fixed reads
    // below, which end at byte 18.
    if (file.size() < 14 + 12 || file[0] != 'B' || file[1] != 'M')
        return fail(QStringLiteral("not a bitmap file"));
    BinaryReader r(file, QString());
    r.Seek(2);
    const uint32_t fileSize = r.U32();
    r.Skip(4);
    const uint32_t bitsOffset = r.U32();
    const uint32_t headerSize = r.U32();
    // Some writers leave the size 0; a size beyond the file is a cut file.
    if (fileSize > uint64_t(file.size())) return fail(QStringLiteral("the bitmap file is cut short"));
    if (headerSize != 12 && (headerSize < 40 || headerSize > 124))
        return fail(QStringLiteral("bitmap header of %1 bytes").arg(headerSize));
    // With a 40-byte header the pixels may start at byte 54 at the earliest.
    if (uint64_t(headerSize) + 14 > uint64_t(file.size()) || bitsOffset < 14 + headerSize ||
        bitsOffset >= uint64_t(file.size()))
        return fail(QStringLiteral("the bitmap's pixels lie outside the file"));
    const QByteArray dib = file.mid(14);
    QString why;
    // The decoded picture is thrown away; decoding is only the last check.
    if (DecodeDibResource(dib, &why).isNull()) return fail(why);
    return dib;
}

QString SavedFileNameOf(const QString& typed, const QString& extension) {
    // A missing separator gives -1, so without either one the text is taken from position 0.
    const qsizetype slash = std::max(typed.lastIndexOf(u'\\'), typed.lastIndexOf(u'/'));
    QString name = typed.mid(slash + 1).trimmed();
    if (name.isEmpty()) return name;
    if (!name.endsWith(extension, Qt::CaseInsensitive)) name += extension;
    return name;
}
