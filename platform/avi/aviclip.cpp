#include "platform/avi/aviclip.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kIoBufferSize = 32 * 1024;

void QuietFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

int ReadDevice(void* opaque, uint8_t* buffer, int size) {
    auto* device = static_cast<QIODevice*>(opaque);
    const qint64 n = device->read(reinterpret_cast<char*>(buffer), size);
    if (n <= 0) return AVERROR_EOF;
    return int(n);
}

int64_t SeekDevice(void* opaque, int64_t offset, int whence) {
    auto* device = static_cast<QIODevice*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return device->size();
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target = device->pos() + offset;
    else if (whence == SEEK_END)
        target = device->size() + offset;
    else if (whence != SEEK_SET)
        return -1;
    if (target < 0 || target > device->size() || !device->seek(target)) return -1;
    return target;
}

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
        const qint64 dataEnd = std::min(end, at + 8 + length);
        if (std::memcmp(chunk, "LIST", 4) == 0 && length >= 4 && depth < 2 &&
            readAt(at + 8, chunk + 8, 4) &&
            std::memcmp(chunk + 8, depth == 0 ? "hdrl" : "strl", 4) == 0) {
            if (std::optional<StreamHeader> found =
                    FindVideoHeader(device, at + 12, dataEnd, depth + 1))
                return found;
        } else if (std::memcmp(chunk, "strh", 4) == 0 && depth == 2 && length >= 36) {
            char strh[36];
            if (readAt(at + 8, strh, 36) && std::memcmp(strh, "vids", 4) == 0)
                return StreamHeader{U32At(strh + 20), U32At(strh + 24), U32At(strh + 32)};
        }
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
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bits.constData() + qsizetype(y) * row, size_t(row));
    return image;
}

struct CAviClip::Impl {
    std::unique_ptr<QIODevice> device;
    QString name;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    int width = 0;
    int height = 0;
    uint32_t frameCount = 0;
    uint32_t frameTimeMs = kDefaultFrameTimeMs;
    int bitCount = 0;  // known from the first frame on
    bool flushed = false;
    bool ended = false;

    ~Impl() {
        Close();
        sws_freeContext(scaler);
    }

    void Close() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        stream = -1;
        flushed = ended = false;
    }

    // The demuxer and the decoder from the device's start.
    bool OpenStream(QString* error) {
        Close();
        if (!device->seek(0)) {
            SetError(error, QStringLiteral("%1 cannot be read").arg(name));
            return false;
        }
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        if (!buffer) return false;
        io = avio_alloc_context(buffer, kIoBufferSize, 0, device.get(), ReadDevice, nullptr,
                                SeekDevice);
        if (!io) {
            av_free(buffer);
            return false;
        }
        format = avformat_alloc_context();
        if (!format) return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        const AVInputFormat* avi = av_find_input_format("avi");
        if (!avi || avformat_open_input(&format, nullptr, avi, nullptr) < 0) {
            // A failed open frees the format context.
            format = nullptr;
            SetError(error, QStringLiteral("%1 is not an AVI file").arg(name));
            return false;
        }
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                stream = int(i);
                break;
            }
        if (stream < 0) {
            SetError(error, QStringLiteral("%1 has no video stream").arg(name));
            return false;
        }
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        width = parameters->width;
        height = std::abs(parameters->height);
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
            SetError(error, QStringLiteral("%1: frames of %2 x %3 pixels are not shown")
                                .arg(name)
                                .arg(parameters->width)
                                .arg(parameters->height));
            return false;
        }
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!decoder || avcodec_parameters_to_context(decoder, parameters) < 0) {
            SetError(error, QStringLiteral("%1: no decoder for its video").arg(name));
            return false;
        }
        decoder->thread_count = 1;
        if (avcodec_open2(decoder, codec, nullptr) < 0) {
            SetError(error, QStringLiteral("%1: its video cannot be decoded").arg(name));
            return false;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet && frame;
    }

    bool TakeFrame(AviFrame& out, QString* error) {
        if (frame->width != width || frame->height != height) {
            SetError(error, QStringLiteral("%1: a frame of another size").arg(name));
            return false;
        }
        const bool palette = frame->format == AV_PIX_FMT_PAL8;
        if (bitCount == 0) bitCount = palette ? 8 : 24;
        if (palette != (bitCount == 8)) {
            SetError(error, QStringLiteral("%1: a frame of another colour depth").arg(name));
            return false;
        }
        out.width = width;
        out.height = height;
        out.bitCount = bitCount;
        const int row = out.RowBytes();
        out.bits.resize(qsizetype(row) * height);
        char* to = out.bits.data();
        if (palette) {
            const auto* colours = reinterpret_cast<const uint32_t*>(frame->data[1]);
            for (size_t i = 0; i < 256; ++i) out.palette[i] = colours ? colours[i] & 0xFFFFFF : 0;
            for (int y = 0; y < height; ++y)
                std::memcpy(to + qsizetype(y) * row,
                            frame->data[0] + qsizetype(y) * frame->linesize[0], size_t(row));
            return true;
        }
        scaler =
            sws_getCachedContext(scaler, width, height, AVPixelFormat(frame->format), width, height,
                                 AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
        if (!scaler) {
            SetError(error, QStringLiteral("%1: its frames cannot be converted").arg(name));
            return false;
        }
        uint8_t* planes[4] = {};
        int strides[4] = {};
        if (av_image_alloc(planes, strides, width, height, AV_PIX_FMT_BGR24, 32) < 0) return false;
        sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, strides);
        for (int y = 0; y < height; ++y)
            std::memcpy(to + qsizetype(y) * row, planes[0] + qsizetype(y) * strides[0],
                        size_t(row));
        av_freep(&planes[0]);
        return true;
    }

    std::optional<AviFrame> Next(QString* error) {
        if (ended || !decoder) return std::nullopt;
        for (;;) {
            int result = avcodec_receive_frame(decoder, frame);
            if (result == 0) {
                AviFrame out;
                const bool ok = TakeFrame(out, error);
                av_frame_unref(frame);
                if (ok) return out;
                ended = true;
                return std::nullopt;
            }
            if (result != AVERROR(EAGAIN) || flushed) {
                if (result != AVERROR_EOF && result != AVERROR(EAGAIN))
                    SetError(error, QStringLiteral("%1: a frame cannot be decoded").arg(name));
                ended = true;
                return std::nullopt;
            }
            result = av_read_frame(format, packet);
            if (result < 0) {
                // The end of the file: the frames the decoder still holds.
                avcodec_send_packet(decoder, nullptr);
                flushed = true;
                continue;
            }
            if (packet->stream_index != stream) {
                av_packet_unref(packet);
                continue;
            }
            result = avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
            if (result < 0 && result != AVERROR(EAGAIN)) {
                SetError(error, QStringLiteral("%1: a frame cannot be decoded").arg(name));
                ended = true;
                return std::nullopt;
            }
        }
    }
};

CAviClip::CAviClip(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

CAviClip::~CAviClip() = default;

std::unique_ptr<CAviClip> CAviClip::Open(std::unique_ptr<QIODevice> device, const QString& name,
                                         QString* error) {
    QuietFfmpeg();
    if (!device || !device->isOpen() || device->isSequential()) {
        SetError(error, QStringLiteral("%1 cannot be read").arg(name));
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->device = std::move(device);
    impl->name = name;
    const std::optional<StreamHeader> header = ReadStreamHeader(*impl->device);
    if (!impl->OpenStream(error)) return nullptr;
    const AVStream* stream = impl->format->streams[impl->stream];
    if (header) {
        impl->frameCount = header->length;
        if (header->rate != 0) {
            const uint64_t ms = uint64_t(header->scale) * 1000 / header->rate;
            impl->frameTimeMs =
                uint32_t(std::min<uint64_t>(ms, std::numeric_limits<uint32_t>::max()));
        }
    } else {
        impl->frameCount =
            stream->nb_frames > 0 ? uint32_t(std::min<int64_t>(stream->nb_frames, INT32_MAX)) : 0;
        if (stream->time_base.den > 0 && stream->time_base.num > 0)
            impl->frameTimeMs = uint32_t(std::min<int64_t>(
                int64_t(stream->time_base.num) * 1000 / stream->time_base.den, INT32_MAX));
    }
    return std::unique_ptr<CAviClip>(new CAviClip(std::move(impl)));
}

std::unique_ptr<CAviClip> CAviClip::OpenFile(const QString& path, QString* error) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("%1 cannot be opened: %2").arg(path, file->errorString()));
        return nullptr;
    }
    return Open(std::move(file), path, error);
}

int CAviClip::Width() const {
    return m_impl->width;
}

int CAviClip::Height() const {
    return m_impl->height;
}

uint32_t CAviClip::FrameCount() const {
    return m_impl->frameCount;
}

uint32_t CAviClip::FrameTimeMs() const {
    return m_impl->frameTimeMs;
}

std::optional<AviFrame> CAviClip::NextFrame(QString* error) {
    return m_impl->Next(error);
}

bool CAviClip::Rewind() {
    const int bitCount = m_impl->bitCount;
    if (!m_impl->OpenStream(nullptr)) return false;
    m_impl->bitCount = bitCount;
    return true;
}

QImage FirstAviFrame(const QString& path, QSize* size) {
    const std::unique_ptr<CAviClip> clip = CAviClip::OpenFile(path, nullptr);
    if (!clip) return {};
    if (size) *size = QSize(clip->Width(), clip->Height());
    const std::optional<AviFrame> frame = clip->NextFrame();
    return frame ? frame->ToImage() : QImage();
}
