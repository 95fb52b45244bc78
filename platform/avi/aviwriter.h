#pragma once
// A writer of small uncompressed AVI clips (one video stream of DIB frames,
// 8 bits with a palette or 24 bits, rows padded to four bytes and stored
// from the bottom, with an index), for the example project and the tests.
// The same frames always give the same bytes.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <cstdint>
#include <vector>

struct AviClipSpec {
    int bitCount = 24;  // 8 or 24
    // A frame lasts scale / rate seconds; the header states them as given
    // (a rate of 0 included).
    uint32_t scale = 1;
    uint32_t rate = 10;
    // 8 bits: the colours of the indexes (up to 256, the rest black).
    QList<QRgb> palette;
};

// frames: one size each. For 8 bits their pixels are the indexes of
// Format_Indexed8 images (other formats are converted to the palette);
// for 24 bits any format. Empty for no frames or a bit count not 8 or 24.
QByteArray WriteUncompressedAvi(const std::vector<QImage>& frames, const AviClipSpec& spec);
