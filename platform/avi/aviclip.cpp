/*
 * Opens an AVI clip on a seekable device and hands out its decoded frames. Opening first walks the
 * RIFF chunks for the header of the first video stream, which supplies the frame count and frame
 * time, then has the factory's decoder open the same device; without such a header both numbers
 * come from the decoder. Frame size, decoding and rewinding are passed straight to the decoder.
 * Failures come back as null or empty results, with the reason in an optional error string.
 */
#include "platform/avi/aviclip.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/avi/avidecoder.h"
#include "platform/avi/clipreasons.h"

namespace {

// The casts to uint8_t keep bytes of 0x80 and up from being sign-extended into the higher bits.
// The lowest byte comes first: 19 00 00 00 in hex gives 25.
uint32_t U32At(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

// What the header of the first video stream states ("strh" of type "vids").
struct StreamHeader {
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t length = 0;
};

// The chunks of a list from at to end: in "hdrl" (depth 0 to 1) and its
// "strl" lists (1 to 2), the first stream header of type "vids". Every step
// moves forward, and the lists nest two deep at most.
std::optional<StreamHeader> FindVideoHeader(QIODevice& device, qint64 at, qint64 end, int depth) {
    const qint64 size = device.size();
    const auto readAt = [&](qint64 from, char* out, qint64 n) {
        return from >= 0 && n <= size - from && device.seek(from) && device.read(out, n) == n;
    };
    while (at + 8 <= end) {
        char chunk[12];
        if (!readAt(at, chunk, 8)) return std::nullopt;
        const qint64 length = U32At(chunk + 4);
        // A chunk cannot stretch its children's range past that of the list around it, whatever
        // length it states.
        const qint64 dataEnd = std::min(end, at + 8 + length);
        if (std::memcmp(chunk, "LIST", 4) == 0 && length >= 4 && depth < 2 &&
            readAt(at + 8, chunk + 8, 4) &&
            std::memcmp(chunk + 8, depth == 0 ? "hdrl" : "strl", 4) == 0) {
            // The children start at 12: 8 bytes of chunk header and 4 of list type. When a list
            // holds no video header the walk goes on to the next one, so an audio stream placed
            // first is passed over.
            if (std::optional<StreamHeader> found =
                    FindVideoHeader(device, at + 12, dataEnd, depth + 1))
                return found;
        } else if (std::memcmp(chunk, "strh", 4) == 0 && depth == 2 && length >= 36) {
            char strh[36];
            if (readAt(at + 8, strh, 36) && std::memcmp(strh, "vids", 4) == 0)
                return StreamHeader{U32At(strh + 20), U32At(strh + 24), U32At(strh + 32)};
        }
        // Chunk data is padded to an even size: a length of 5 moves on by 8 + 5 + 1 = 14 bytes.
        // The 64-bit sum keeps a length near 4 GB from wrapping.
        at += 8 + length + (length & 1);
    }
    return std::nullopt;
}

// The header of the first video stream; the device is left where it was.
std::optional<StreamHeader> ReadStreamHeader(QIODevice& device) {
    const qint64 start = device.pos();
    std::optional<StreamHeader> found;
    char head[12];
    if (device.seek(0) && device.read(head, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "AVI ", 4) == 0)
        found = FindVideoHeader(device, 12,
                                std::min<qint64>(device.size(), 8 + qint64(U32At(head + 4))), 0);
    // The decoder opens the same device next, so the position goes back whether or not a header
    // was found.
    device.seek(start);
    return found;
}

void SetError(QString* error, const QString& text) {
    if (error) *error = text;
}

}  // namespace

QImage AviFrame::ToImage() const {
    if (width <= 0 || height <= 0 || bits.size() < qsizetype(RowBytes()) * height) return {};
    QImage image(width, height, bitCount == 8 ? QImage::Format_Indexed8 : QImage::Format_BGR888);
    if (image.isNull()) return {};
    if (bitCount == 8) {
        QList<QRgb> colours(256);
        for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | palette[size_t(i)];
        image.setColorTable(colours);
    }
    const int row = RowBytes();
    // Rows are copied singly because QImage aligns scan lines to 4 bytes while the frame's are
    // packed: 5 pixels of 24 bits take 15 bytes here and 16 there.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bits.constData() + qsizetype(y) * row, size_t(row));
    return image;
}

struct CAviClip::Impl {
    // Declared before the decoder so that it is destroyed after it: the decoder was opened on this
    // device by reference.
    std::unique_ptr<QIODevice> device;
    std::unique_ptr<IAviDecoder> decoder;
    uint32_t frameCount = 0;
    uint32_t frameTimeMs = kDefaultFrameTimeMs;
};

CAviClip::CAviClip(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

CAviClip::~CAviClip() = default;

std::unique_ptr<CAviClip> CAviClip::Open(std::unique_ptr<QIODevice> device, const QString& name,
                                         QString* error) {
    if (!device || !device->isOpen() || device->isSequential()) {
        SetError(error, QString::fromUtf16(clipreason::kCannotRead).arg(name));
        return nullptr;
    }
    IAviDecoderFactory* factory = avidecoder::Factory(error);
    if (!factory) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->device = std::move(device);
    const std::optional<StreamHeader> header = ReadStreamHeader(*impl->device);
    impl->decoder = factory->Open(*impl->device, name, error);
    if (!impl->decoder) return nullptr;
    if (header) {
        impl->frameCount = header->length;
        if (header->rate != 0) {
            // Widened to 64 bits before multiplying; a scale of 1001 and a rate of 30000 give
            // 1001000 / 30000 = 33 ms.
            const uint64_t ms = uint64_t(header->scale) * 1000 / header->rate;
            impl->frameTimeMs =
                uint32_t(std::min<uint64_t>(ms, std::numeric_limits<uint32_t>::max()));
        }
    } else {
        impl->frameCount = impl->decoder->StreamFrameCount();
        impl->frameTimeMs = impl->decoder->StreamFrameTimeMs();
    }
    return std::unique_ptr<CAviClip>(new CAviClip(std::move(impl)));
}

std::unique_ptr<CAviClip> CAviClip::OpenFile(const QString& path, QString* error) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        SetError(error, QString::fromUtf16(clipreason::kCannotOpen).arg(path, file->errorString()));
        return nullptr;
    }
    return Open(std::move(file), path, error);
}

int CAviClip::Width() const {
    return m_impl->decoder->Width();
}

int CAviClip::Height() const {
    return m_impl->decoder->Height();
}

uint32_t CAviClip::FrameCount() const {
    return m_impl->frameCount;
}

uint32_t CAviClip::FrameTimeMs() const {
    return m_impl->frameTimeMs;
}

std::optional<AviFrame> CAviClip::NextFrame(QString* error) {
    AviFrame frame;
    if (!m_impl->decoder->NextFrame(frame, error)) return std::nullopt;
    return frame;
}

bool CAviClip::NextImage(QImage& image, QString* error) {
    return m_impl->decoder->NextImage(image, error);
}

bool CAviClip::Rewind() {
    return m_impl->decoder->Rewind();
}

QImage FirstAviFrame(const QString& path, QSize* size) {
    const std::unique_ptr<CAviClip> clip = CAviClip::OpenFile(path, nullptr);
    if (!clip) return {};
    // Filled in before decoding, so a caller gets the size even when the first frame fails; it is
    // left alone when the clip does not open.
    if (size) *size = QSize(clip->Width(), clip->Height());
    const std::optional<AviFrame> frame = clip->NextFrame();
    return frame ? frame->ToImage() : QImage();
}
