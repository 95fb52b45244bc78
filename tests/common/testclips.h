#pragma once
// Small AVI clips of the tests' own: uncompressed frames of 8 bits with a
// palette or of 24 bits, an odd width, and every frame different, so that
// decoding, playing and writing frames can be told apart.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <vector>

#include "platform/avi/aviwriter.h"

namespace testclips {

// Frame i of a clip: a solid colour with a one-pixel mark that moves.
inline QImage Frame(int width, int height, int i, int bitCount) {
    if (bitCount == 8) {
        QImage image(width, height, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int c = 0; c < 256; ++c) colours << qRgb(c, 255 - c, (c * 7) & 0xFF);
        image.setColorTable(colours);
        image.fill(uint(10 + 40 * i));
        image.setPixel((i * 2) % width, (i + 1) % height, uint(200 + i));
        return image;
    }
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(20 + 60 * i, 200 - 50 * i, 90 + 20 * i));
    image.setPixelColor((i * 2) % width, (i + 1) % height, QColor(255, 255, 0));
    return image;
}

inline std::vector<QImage> Frames(int width, int height, int count, int bitCount) {
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) frames.push_back(Frame(width, height, i, bitCount));
    return frames;
}

inline AviClipSpec Spec(int bitCount, uint32_t scale = 1, uint32_t rate = 10) {
    AviClipSpec spec;
    spec.bitCount = bitCount;
    spec.scale = scale;
    spec.rate = rate;
    if (bitCount == 8) spec.palette = Frame(1, 1, 0, 8).colorTable();
    return spec;
}

inline QByteArray Clip(int width, int height, int count, int bitCount, uint32_t scale = 1,
                       uint32_t rate = 10) {
    return WriteUncompressedAvi(Frames(width, height, count, bitCount),
                                Spec(bitCount, scale, rate));
}

inline bool WriteClip(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace testclips
