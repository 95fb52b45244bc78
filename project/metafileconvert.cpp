#include "project/metafileconvert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/io/modules.h"
#include "project/metafileconverter.h"

namespace {

uint32_t U32At(const QByteArray& b, qsizetype pos) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | uint8_t(b[pos + k]);
    return v;
}

uint16_t U16At(const QByteArray& b, qsizetype pos) {
    return uint16_t(uint8_t(b[pos]) | uint8_t(b[pos + 1]) << 8);
}

constexpr qsizetype kEmfHeaderSize = 88;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr qsizetype kEmfBytesAt = 48;
constexpr qsizetype kEmfDescriptionAt = 60;  // count of UTF-16 units, then offset
constexpr qsizetype kEmfPixelFormatAt = 88;  // size, then offset (longer headers)
constexpr uint32_t kEmfEndRecord = 14;
constexpr qsizetype kWmfHeaderSize = 18;
constexpr qsizetype kWmfMaxRecordAt = 12;

void PutU32(QByteArray& b, qsizetype pos, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[pos + k] = char((v >> (8 * k)) & 0xFF);
}

// Walks the records of an enhanced metafile from the header's end to the end
// record: each is at least its type and size, a multiple of four bytes and
// inside the file. The bytes up to the end record's end and the number of
// records (the header's included), or 0 when the structure is broken or the
// end record missing: libemf2svg trusts the record sizes and the header's
// count, and reads on past the buffer for a record that is not there.
qsizetype EmfRecordsEnd(const QByteArray& emf, uint32_t headerSize, uint32_t* records) {
    if (headerSize % 4) return 0;
    qsizetype pos = headerSize;
    *records = 1;
    while (emf.size() - pos >= 8) {
        const uint32_t type = U32At(emf, pos);
        const uint32_t size = U32At(emf, pos + 4);
        if (size < 8 || size % 4 || size > uint64_t(emf.size() - pos)) return 0;
        pos += qsizetype(size);
        ++*records;
        if (type == kEmfEndRecord) return pos;
    }
    return 0;
}

// A (count, offset) pair of the header naming data inside the header
// record; unitSize bytes a unit. libemf2svg reads at the offset unchecked.
bool InsideHeader(const QByteArray& emf, qsizetype at, uint32_t headerSize, uint32_t unitSize) {
    const uint64_t count = U32At(emf, at);
    const uint64_t offset = U32At(emf, at + 4);
    return count > 0 && offset >= kEmfHeaderSize && offset + count * unitSize <= headerSize;
}

// Walks the records of a Windows metafile: each is at least its size and
// function words and lies inside the file; the walk ends at the end record
// or the end of the file. The largest record's size in words, or 0 when the
// structure is broken. libwmf allocates its record buffer from the header's
// maximum and trusts every record's size, so neither may reach it unchecked.
uint32_t WmfLargestRecord(const QByteArray& wmf) {
    uint32_t largest = 3;
    qsizetype pos = kWmfHeaderSize;
    while (wmf.size() - pos >= 6) {
        const uint32_t words = U32At(wmf, pos);
        const uint16_t function = U16At(wmf, pos + 4);
        if (words < 3 || words > uint64_t(wmf.size() - pos) / 2) return 0;
        largest = std::max(largest, words);
        if (function == 0) break;  // the end record
        pos += qsizetype(words) * 2;
    }
    return largest;
}

modules::Slot<IMetafileConverter>& TheSlot() {
    static auto* slot = new modules::Slot<IMetafileConverter>(
        QStringLiteral("skv_metafile.so"), SKENVAR_METAFILE_CONVERTER_IID,
        QStringLiteral("metafile module"));
    return *slot;
}

}  // namespace

namespace metafile {

QString ModuleFileName() {
    return TheSlot().FileName();
}

IMetafileConverter* Converter(QString* error) {
    return TheSlot().Get(error);
}

void SetConverter(IMetafileConverter* converter) {
    TheSlot().Give(converter);
}

void SetFolders(const QStringList& folders) {
    TheSlot().SetFolders(folders);
}

}  // namespace metafile

QByteArray StripPlaceableHeader(const QByteArray& file) {
    if (file.size() >= kPlaceableHeaderSize && U32At(file, 0) == kPlaceableMetafileKey)
        return file.mid(kPlaceableHeaderSize);
    return file;
}

QByteArray EmfForLibrary(const QByteArray& emf, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QByteArray();
    };
    if (emf.size() < kEmfHeaderSize) return fail(QStringLiteral("shorter than a metafile header"));
    const uint32_t headerSize = U32At(emf, 4);
    if (U32At(emf, 0) != 1 || U32At(emf, 40) != kEmfSignature || headerSize < kEmfHeaderSize ||
        headerSize > uint64_t(emf.size()))
        return fail(QStringLiteral("not an enhanced metafile"));
    uint32_t records = 0;
    const qsizetype end = EmfRecordsEnd(emf, headerSize, &records);
    if (end == 0)
        return fail(QStringLiteral("enhanced metafile with a broken record or no end record"));
    QByteArray copy = emf.first(end);  // the library takes a mutable buffer
    // The header as the library may trust it: the byte and record counts the
    // walk's, a description or pixel format outside the header record
    // dropped (neither is drawn).
    PutU32(copy, kEmfBytesAt, uint32_t(end));
    PutU32(copy, kEmfBytesAt + 4, records);
    if (!InsideHeader(copy, kEmfDescriptionAt, headerSize, 2)) {
        PutU32(copy, kEmfDescriptionAt, 0);
        PutU32(copy, kEmfDescriptionAt + 4, 0);
    }
    if (headerSize >= kEmfPixelFormatAt + 8 &&
        !InsideHeader(copy, kEmfPixelFormatAt, headerSize, 1)) {
        PutU32(copy, kEmfPixelFormatAt, 0);
        PutU32(copy, kEmfPixelFormatAt + 4, 0);
    }
    return copy;
}

QByteArray EmfToSvg(const QByteArray& emf, QString* error) {
    QByteArray copy = EmfForLibrary(emf, error);
    if (copy.isEmpty()) return {};
    IMetafileConverter* converter = metafile::Converter(error);
    return converter ? converter->EmfToSvg(std::move(copy), error) : QByteArray();
}

QByteArray WmfForLibrary(const QByteArray& wmf, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QByteArray();
    };
    if (wmf.size() < kWmfHeaderSize) return fail(QStringLiteral("shorter than a metafile header"));
    const uint16_t type = U16At(wmf, 0);
    const uint16_t headerWords = U16At(wmf, 2);
    if ((type != 1 && type != 2) || headerWords != 9)
        return fail(QStringLiteral("not a Windows metafile"));

    const uint32_t largest = WmfLargestRecord(wmf);
    if (largest == 0) return fail(QStringLiteral("Windows metafile with a broken record"));
    QByteArray copy = wmf;
    // The header's largest record as the records say: a wrong one would size
    // the library's buffer (too large to allocate, or too small to hold them).
    PutU32(copy, kWmfMaxRecordAt, largest);
    return copy;
}

QByteArray WmfToSvg(const QByteArray& wmf, QString* error) {
    QByteArray copy = WmfForLibrary(wmf, error);
    if (copy.isEmpty()) return {};
    IMetafileConverter* converter = metafile::Converter(error);
    return converter ? converter->WmfToSvg(std::move(copy), error) : QByteArray();
}
