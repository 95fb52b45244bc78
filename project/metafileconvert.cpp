#include "project/metafileconvert.h"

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
constexpr qsizetype kWmfHeaderSize = 18;

}  // namespace

QByteArray StripPlaceableHeader(const QByteArray& file) {
    if (file.size() >= kPlaceableHeaderSize && U32At(file, 0) == kPlaceableMetafileKey)
        return file.mid(kPlaceableHeaderSize);
    return file;
}

QByteArray EmfToSvg(const QByteArray& emf, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QByteArray();
    };
    if (emf.size() < kEmfHeaderSize) return fail(QStringLiteral("shorter than a metafile header"));
    const uint32_t headerSize = U32At(emf, 4);
    if (U32At(emf, 0) != 1 || U32At(emf, 40) != kEmfSignature || headerSize < kEmfHeaderSize ||
        headerSize > uint64_t(emf.size()))
        return fail(QStringLiteral("not an enhanced metafile"));
    generatorOptions options;
    std::memset(&options, 0, sizeof options);
    char emptyNamespace[] = "";
    options.nameSpace = emptyNamespace;
    options.svgDelimiter = true;
    options.emfplus = false;
    QByteArray copy = emf;  // the library takes a mutable buffer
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

QByteArray WmfToSvg(const QByteArray& wmf, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QByteArray();
    };
    if (wmf.size() < kWmfHeaderSize) return fail(QStringLiteral("shorter than a metafile header"));
    const uint16_t type = U16At(wmf, 0);
    const uint16_t headerWords = U16At(wmf, 2);
    if ((type != 1 && type != 2) || headerWords != 9)
        return fail(QStringLiteral("not a Windows metafile"));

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
    QByteArray copy = wmf;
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
