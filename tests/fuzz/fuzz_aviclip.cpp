// An AVI clip file as the Video form, the clip preview and the Windows CE
// export read it: its frames decoded one after the other (each of the
// clip's size and depth), back to the start, the frames as the screen shows
// them (each with the export frame's pixels, opaque), and the clip record
// of the export written from it.

#include <QBuffer>
#include <QImage>
#include <vector>

#include "items/avicache.h"
#include "platform/avi/aviclip.h"
#include "platform/avi/ffmpegavidecoder.h"
#include "tests/fuzz/fuzzcommon.h"

namespace {

constexpr int kMaxFrames = 16;

std::unique_ptr<CAviClip> Open(const uint8_t* data, size_t size) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer->open(QIODevice::ReadOnly);
    return CAviClip::Open(std::move(buffer), QStringLiteral("fuzz.avi"), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    // The decoder linked in, so that its code is measured and instrumented.
    avidecoder::SetFactory(&FfmpegAviDecoderFactory());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<CAviClip> clip = Open(data, size);
    if (!clip) return 0;
    if (clip->Width() <= 0 || clip->Height() <= 0 || clip->Width() > CAviClip::kMaxSide ||
        clip->Height() > CAviClip::kMaxSide)
        __builtin_trap();
    int depth = 0;
    std::vector<QImage> exported;
    for (int i = 0; i < kMaxFrames; ++i) {
        const std::optional<AviFrame> frame = clip->NextFrame();
        if (!frame) break;
        exported.push_back(frame->ToImage().convertToFormat(QImage::Format_RGB32));
        if (frame->width != clip->Width() || frame->height != clip->Height() ||
            (frame->bitCount != 8 && frame->bitCount != 24) ||
            frame->bits.size() != qsizetype(frame->RowBytes()) * frame->height)
            __builtin_trap();
        if (depth == 0) depth = frame->bitCount;
        if (frame->bitCount != depth) __builtin_trap();
        if (frame->ToImage().size() != QSize(clip->Width(), clip->Height())) __builtin_trap();
    }
    // The frames as the screen shows them, into one image.
    if (clip->Rewind()) {
        QImage image;
        for (int i = 0; i < kMaxFrames && clip->NextImage(image); ++i) {
            if (image.size() != QSize(clip->Width(), clip->Height()) ||
                image.format() != QImage::Format_RGB32)
                __builtin_trap();
            if (size_t(i) >= exported.size()) continue;
            for (int y = 0; y < image.height(); ++y) {
                const auto* shown = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                const auto* written =
                    reinterpret_cast<const QRgb*>(exported[size_t(i)].constScanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (shown[x] != (written[x] | 0xFF000000u)) __builtin_trap();
            }
        }
    }
    if (clip->Rewind()) (void)clip->NextFrame();
    // The export's record, from a clip opened afresh.
    std::unique_ptr<CAviClip> again = Open(data, size);
    if (!again) __builtin_trap();  // it opened once
    CAviCache::Entry entry;
    entry.name = QStringLiteral("fuzz.avi");
    BinaryWriter out;
    QString error;
    if (CAviCache::WriteClipRecord(out, entry, *again, &error)) {
        if (entry.frameCount == 0 || out.Pos() < 4 + 18 + 12) __builtin_trap();
    } else if (out.Pos() != 0) {
        __builtin_trap();
    }
    return 0;
}
