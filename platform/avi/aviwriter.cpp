/*
 * Builds a whole AVI file in memory. The entry point checks the frames, derives the sizes and
 * rates, then writes nested chunks in file order: headers, frame data, index. Each chunk is opened
 * with a placeholder size and closed once its content is in, so inner chunks must be closed before
 * the ones around them. Frame positions are noted while the frames are written, because the index
 * that follows needs them. Invalid input gives an empty array before anything is written.
 */
#include "platform/avi/aviwriter.h"

#include <cstring>

namespace {

// Appends little-endian fields to one growing buffer, whatever the byte order of the processor.
// Begin returns the position of the size field, and that position is what End needs later.
class Riff {
public:
    void Tag(const char* fourcc) { m_data.append(fourcc, 4); }
    void U32(uint32_t v) {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                           char(v >> 24)};
        m_data.append(b, 4);
    }
    void U16(uint16_t v) {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        m_data.append(b, 2);
    }
    void Bytes(const QByteArray& bytes) { m_data.append(bytes); }
    // A chunk (or a list, with its type) whose size is patched by End.
    qsizetype Begin(const char* fourcc, const char* listType = nullptr) {
        Tag(fourcc);
        const qsizetype at = m_data.size();
        U32(0);
        if (listType) Tag(listType);
        return at;
    }
    // The size counts what follows the four size bytes, a list type included. An odd chunk gets a
    // zero byte that its own size leaves out: 3 bytes of content give size 3 and 4 bytes stored.
    // The enclosing chunk, closed later, does count that byte.
    void End(qsizetype sizeAt) {
        const uint32_t size = uint32_t(m_data.size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i) m_data[sizeAt + i] = char((size >> (8 * i)) & 0xFF);
        if (size & 1) m_data.append('\0');
    }
    qsizetype Size() const { return m_data.size(); }
    QByteArray Take() { return std::move(m_data); }

private:
    QByteArray m_data;
};

// A frame as a bottom-up DIB with rows padded to four bytes.
QByteArray DibBits(const QImage& frame, const AviClipSpec& spec) {
    const int width = frame.width(), height = frame.height();
    const int rowBytes = width * spec.bitCount / 8;
    // Rounds up to a multiple of four: 5 pixels of 24 bits are 15 bytes and take 16, of 8 bits
    // they are 5 and take 8. The padding stays zero from the fill below.
    const int stride = (rowBytes + 3) & ~3;
    QByteArray out(qsizetype(stride) * height, '\0');
    if (spec.bitCount == 8) {
        QList<QRgb> colours = spec.palette;
        // A short palette is filled up with opaque black and a longer one is cut, so the
        // conversion works on exactly 256 colours.
        colours.resize(256, 0xFF000000u);
        const QImage indexed =
            frame.format() == QImage::Format_Indexed8
                ? frame
                : frame.convertToFormat(QImage::Format_Indexed8, colours, Qt::ThresholdDither);
        // The top row of the image lands in the last row of the output. Only rowBytes are copied,
        // since the padding of the image's own rows is not defined.
        for (int y = 0; y < height; ++y)
            std::memcpy(out.data() + qsizetype(height - 1 - y) * stride, indexed.constScanLine(y),
                        size_t(rowBytes));
    } else {
        const QImage bgr = frame.convertToFormat(QImage::Format_BGR888);
        for (int y = 0; y < height; ++y)
            std::memcpy(out.data() + qsizetype(height - 1 - y) * stride, bgr.constScanLine(y),
                        size_t(rowBytes));
    }
    return out;
}

}  // namespace

QByteArray WriteUncompressedAvi(const std::vector<QImage>& frames, const AviClipSpec& spec) {
    if (frames.empty() || (spec.bitCount != 8 && spec.bitCount != 24)) return {};
    const int width = frames.front().width(), height = frames.front().height();
    if (width <= 0 || height <= 0) return {};
    for (const QImage& f : frames)
        if (f.size() != frames.front().size()) return {};
    // Must stay the same formula as in DibBits: imageSize goes into the headers and the index, and
    // has to equal the bytes that DibBits returns.
    const int stride = ((width * spec.bitCount / 8) + 3) & ~3;
    const uint32_t imageSize = uint32_t(stride) * uint32_t(height);
    const uint32_t count = uint32_t(frames.size());
    // Microseconds per frame: scale 1 and rate 10 give 100000. The product is taken in 64 bits,
    // and a rate of 0 gives 0 instead of a division by zero.
    const uint32_t usPerFrame =
        spec.rate ? uint32_t(uint64_t(spec.scale) * 1000000 / spec.rate) : 0;

    Riff riff;
    const qsizetype file = riff.Begin("RIFF", "AVI ");
    const qsizetype hdrl = riff.Begin("LIST", "hdrl");
    const qsizetype avih = riff.Begin("avih");
    riff.U32(usPerFrame);
    riff.U32(usPerFrame ? uint32_t(uint64_t(imageSize) * 1000000 / usPerFrame) : 0);
    riff.U32(0);     // padding granularity
    riff.U32(0x10);  // AVIF_HASINDEX
    riff.U32(count);
    riff.U32(0);  // initial frames
    riff.U32(1);  // streams
    riff.U32(imageSize);
    riff.U32(uint32_t(width));
    riff.U32(uint32_t(height));
    for (int i = 0; i < 4; ++i) riff.U32(0);
    riff.End(avih);
    const qsizetype strl = riff.Begin("LIST", "strl");
    const qsizetype strh = riff.Begin("strh");
    riff.Tag("vids");
    riff.U32(0);  // handler: uncompressed
    riff.U32(0);  // flags
    riff.U16(0);  // priority
    riff.U16(0);  // language
    riff.U32(0);  // initial frames
    riff.U32(spec.scale);
    riff.U32(spec.rate);
    riff.U32(0);  // start
    riff.U32(count);
    riff.U32(imageSize);
    riff.U32(0xFFFFFFFFu);  // quality
    riff.U32(0);            // sample size
    riff.U16(0);
    riff.U16(0);
    riff.U16(uint16_t(width));
    riff.U16(uint16_t(height));
    riff.End(strh);
    const qsizetype strf = riff.Begin("strf");
    riff.U32(40);
    riff.U32(uint32_t(width));
    riff.U32(uint32_t(height));
    riff.U16(1);
    riff.U16(uint16_t(spec.bitCount));
    riff.U32(0);  // BI_RGB
    riff.U32(imageSize);
    riff.U32(0);
    riff.U32(0);
    riff.U32(spec.bitCount == 8 ? 256 : 0);
    riff.U32(0);
    if (spec.bitCount == 8)
        for (int i = 0; i < 256; ++i) {
            // Entries beyond the palette are black, and each is stored as blue, green, red and a
            // zero byte.
            const QRgb c = i < spec.palette.size() ? spec.palette[i] : 0;
            const char quad[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
            riff.Bytes(QByteArray(quad, 4));
        }
    riff.End(strf);
    riff.End(strl);
    riff.End(hdrl);

    const qsizetype movi = riff.Begin("LIST", "movi");
    const qsizetype moviData = movi + 4;  // the "movi" tag: offsets of the index count from it
    std::vector<uint32_t> offsets;
    for (const QImage& f : frames) {
        // Taken before Begin, so it points at the chunk's tag and not at its data. The first frame
        // gets 4, just past the list type.
        offsets.push_back(uint32_t(riff.Size() - moviData));
        const qsizetype chunk = riff.Begin("00db");
        riff.Bytes(DibBits(f, spec));
        riff.End(chunk);
    }
    riff.End(movi);
    const qsizetype idx1 = riff.Begin("idx1");
    for (uint32_t offset : offsets) {
        riff.Tag("00db");
        riff.U32(0x10);  // AVIIF_KEYFRAME
        riff.U32(offset);
        riff.U32(imageSize);
    }
    riff.End(idx1);
    riff.End(file);
    return riff.Take();
}
