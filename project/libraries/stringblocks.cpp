/*
 * Reads and writes string blocks of a fixed number of entries and finds a free identifier for a
 * new resource. Each function works on its arguments alone.
 */
#include "project/libraries/stringblocks.h"

#include <algorithm>

#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

StringBlock DecodeStringBlock(const QByteArray& data, const QString& name) {
    StringBlock block;
    BinaryReader r(data, name);
    // Data that ends early leaves the remaining entries as empty strings; bytes after the last
    // entry are ignored.
    for (int i = 0; i < kStringsPerBlock && !r.AtEnd(); ++i) {
        const uint16_t length = r.U16();
        QString text(length, Qt::Uninitialized);
        BinaryReader units = r.Sub(qint64(length) * 2);
        for (int k = 0; k < length; ++k) text[k] = QChar(units.U16());
        block[size_t(i)] = text;
    }
    return block;
}

QByteArray EncodeStringBlock(const StringBlock& block) {
    BinaryWriter w;
    for (const QString& text : block) {
        // An empty text is still written, as a zero count, because an entry's position in the
        // block determines its identifier.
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
    // For 100, 101 the result is 99; gaps are searched only once 1 or 0 is in use.
    if (used.front() > 1) return uint16_t(used.front() - 1);
    for (size_t i = 0; i < used.size(); ++i) {
        const uint32_t next = uint32_t(used[i]) + 1;
        if (i + 1 < used.size() && used[i + 1] == next) continue;
        if (next > 0xFFFF) break;
        return uint16_t(next);
    }
    return std::nullopt;
}
