#include "project/metafileconvert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
}
#include <emf2svg.h>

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

}  // namespace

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
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QByteArray();
    };
    generatorOptions options;
    std::memset(&options, 0, sizeof options);
    char emptyNamespace[] = "";
    options.nameSpace = emptyNamespace;
    options.svgDelimiter = true;
    options.emfplus = false;
    char* out = nullptr;
    size_t outLength = 0;
    const int ok = emf2svg(copy.data(), size_t(copy.size()), &out, &outLength, &options);
    QByteArray svg;
    if (out) {
        if (ok) svg = QByteArray(out, qsizetype(outLength));
        std::free(out);
    }
    if (!ok || svg.isEmpty()) return fail(QStringLiteral("enhanced metafile that cannot be read"));
    return svg;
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
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QByteArray();
    };

    wmfAPI* api = nullptr;
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_svg_function;
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        return fail(QStringLiteral("the metafile library could not start"));
    }
    QByteArray svg;
    bool ok = false;
    wmf_svg_t* device = WMF_SVG_GetData(api);
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(copy.data()), long(copy.size())) ==
        wmf_E_None) {
        wmfD_Rect bbox;
        if (wmf_scan(api, 0, &bbox) == wmf_E_None) {
            device->out = wmf_stream_create(api, nullptr);
            device->bbox = bbox;
            unsigned int width = 0;
            unsigned int height = 0;
            if (wmf_display_size(api, &width, &height, 72, 72) == wmf_E_None && width > 0 &&
                height > 0 && device->out) {
                device->width = width;
                device->height = height;
                char description[] = "metafile";
                device->Description = description;
                ok = wmf_play(api, 0, &bbox) == wmf_E_None;
            }
            if (device->out) {
                char* text = nullptr;
                unsigned long length = 0;
                wmf_stream_destroy(api, device->out, &text, &length);
                device->out = nullptr;
                if (ok && text) svg = QByteArray(text, qsizetype(length));
                // The string stream's buffer belongs to the library's allocator.
                if (text) wmf_free(api, text);
            }
            device->Description = nullptr;
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    if (!ok || svg.isEmpty()) return fail(QStringLiteral("Windows metafile that cannot be read"));
    return svg;
}
