#include "project/libraries/restemplate.h"

#include "platform/io/binarywriter.h"
#include "project/pewriter.h"

QByteArray TemplateBitmap() {
    constexpr int kSide = 16;
    BinaryWriter w;
    // BITMAPINFOHEADER: size, width, height, planes, bits, no compression,
    // image size, 2835 pixels a metre both ways, no colour table.
    w.U32(40);
    w.I32(kSide);
    w.I32(kSide);
    w.U16(1);
    w.U16(24);
    w.U32(0);
    w.U32(kSide * kSide * 3);
    w.I32(2835);
    w.I32(2835);
    w.U32(0);
    w.U32(0);
    // Rows bottom up, blue, green, red; 48 bytes a row need no padding.
    for (int y = kSide - 1; y >= 0; --y)
        for (int x = 0; x < kSide; ++x) {
            const bool frame = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
            const bool diagonal = x == y || x == y + 1;
            const uint8_t b = frame ? 128 : diagonal ? 200 : 255;
            const uint8_t g = frame ? 128 : diagonal ? 80 : 255;
            const uint8_t r = frame ? 128 : diagonal ? 0 : 255;
            w.U8(b);
            w.U8(g);
            w.U8(r);
        }
    return w.Take();
}

QByteArray ResourceTemplate() {
    PeResource bitmap;
    bitmap.type = kResourceTypeBitmap;
    bitmap.id = kTemplateBitmapId;
    bitmap.language = kTemplateLanguage;
    bitmap.data = TemplateBitmap();
    return PeWriter::NewModule({bitmap});
}
