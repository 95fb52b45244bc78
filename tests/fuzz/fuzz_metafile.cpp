// A metafile file as the metafile set reads it: byte 0 bit 0 set, the rest is
// an enhanced metafile; clear, a Windows metafile (with or without its
// placeable header). The SVG made of it is drawn as the editor draws it.

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "project/metafileconvert.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    QString error;
    const QByteArray svg =
        data[0] & 1 ? EmfToSvg(bytes, &error) : WmfToSvg(StripPlaceableHeader(bytes), &error);
    if (svg.isEmpty()) {
        if (error.isEmpty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return 0;
    QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    renderer.render(&p, QRectF(0, 0, 64, 48));
    return 0;
}
