/*
 * Converts enhanced and Windows metafiles to SVG through libemf2svg and libwmf. Both methods
 * follow the same path: set up the library's options, let it render into a buffer it allocates,
 * copy that text into a QByteArray and release the buffer. Failure gives an empty array and, if
 * the caller passed a place for it, a reason. The converter has no fields, so one shared object
 * serves all callers.
 */
#include "project/librarymetafile.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
}
#include <emf2svg.h>

namespace {

class CLibraryMetafileConverter final : public IMetafileConverter {
public:
    QByteArray EmfToSvg(QByteArray copy, QString* error) override {
        const auto fail = [&](const QString& why) {
            if (error) *error = why;
            return QByteArray();
        };
        generatorOptions options;
        // Cleared first so that options not set below are zero instead of whatever lay on the
        // stack.
        std::memset(&options, 0, sizeof options);
        char emptyNamespace[] = "";
        options.nameSpace = emptyNamespace;
        options.svgDelimiter = true;
        options.emfplus = false;
        char* out = nullptr;
        size_t outLength = 0;
        const int ok = emf2svg(copy.data(), size_t(copy.size()), &out, &outLength, &options);
        QByteArray svg;
        // The buffer may exist even after a failed conversion, so it is freed either way, and
        // copied before that.
        if (out) {
            if (ok) svg = QByteArray(out, qsizetype(outLength));
            std::free(out);
        }
        if (!ok || svg.isEmpty())
            return fail(QStringLiteral("enhanced metafile that cannot be read"));
        return svg;
    }

    QByteArray WmfToSvg(QByteArray copy, QString* error) override {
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
            // Creation can fail with the handle already set, and it then still has to be
            // destroyed.
            if (api) wmf_api_destroy(api);
            return fail(QStringLiteral("the metafile library could not start"));
        }
        QByteArray svg;
        bool ok = false;
        wmf_svg_t* device = WMF_SVG_GetData(api);
        // libwmf reads from this memory in place, so copy must stay alive and unchanged until
        // wmf_mem_close.
        if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(copy.data()), long(copy.size())) ==
            wmf_E_None) {
            wmfD_Rect bbox;
            // The scan comes before playing because it yields the bounding box that the size
            // calculation and the playback need.
            if (wmf_scan(api, 0, &bbox) == wmf_E_None) {
                // Without a FILE the stream collects its output in memory, to be handed over when
                // it is destroyed.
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
                // The stream is closed even when playing failed; its text is then released without
                // being used.
                if (device->out) {
                    char* text = nullptr;
                    unsigned long length = 0;
                    wmf_stream_destroy(api, device->out, &text, &length);
                    device->out = nullptr;
                    if (ok && text) svg = QByteArray(text, qsizetype(length));
                    // The string stream's buffer belongs to the library's allocator.
                    if (text) wmf_free(api, text);
                }
                // The description pointed to a local array that is gone by now, so the device must
                // not keep the pointer.
                device->Description = nullptr;
            }
            wmf_mem_close(api);
        }
        wmf_api_destroy(api);
        // A playback that succeeds but produces no text counts as a failure too.
        if (!ok || svg.isEmpty())
            return fail(QStringLiteral("Windows metafile that cannot be read"));
        return svg;
    }
};

}  // namespace

IMetafileConverter& LibraryMetafileConverter() {
    // Created at the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static CLibraryMetafileConverter converter;
    return converter;
}
