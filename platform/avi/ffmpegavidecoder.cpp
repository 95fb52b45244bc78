#include "platform/avi/ffmpegavidecoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/avi/aviclip.h"
#include "platform/avi/clipreasons.h"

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

void SetError(QString* error, const QString& text) {
    if (error) *error = text;
}

// Rows of B, G, R bytes into opaque 0xAARRGGBB pixels, four pixels from
// three words at a time.
void ExpandBgr(const uint8_t* from, int fromStride, QImage& to, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = from + qsizetype(y) * fromStride;
        auto* d = reinterpret_cast<uint32_t*>(to.scanLine(y));
        int x = 0;
        for (; x + 4 <= width; x += 4, s += 12) {
            uint32_t w[3];
            std::memcpy(w, s, sizeof w);
            if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
                d[x] = 0xFF000000u | (w[0] & 0xFFFFFFu);
                d[x + 1] = 0xFF000000u | w[0] >> 24 | (w[1] & 0xFFFFu) << 8;
                d[x + 2] = 0xFF000000u | w[1] >> 16 | (w[2] & 0xFFu) << 16;
                d[x + 3] = 0xFF000000u | w[2] >> 8;
            } else {
                for (int i = 0; i < 4; ++i)
                    d[x + i] = 0xFF000000u | uint32_t(s[3 * i + 2]) << 16 |
                               uint32_t(s[3 * i + 1]) << 8 | s[3 * i];
            }
        }
        for (; x < width; ++x, s += 3)
            d[x] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
    }
}

class CFfmpegAviDecoder final : public IAviDecoder {
public:
    CFfmpegAviDecoder(QIODevice& device, const QString& name) : m_device(device), m_name(name) {}
    ~CFfmpegAviDecoder() override {
        Close();
        sws_freeContext(m_scaler);
        av_freep(&m_bgr[0]);
    }

    // The demuxer and the decoder from the device's start.
    bool OpenStream(QString* error);

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    uint32_t StreamFrameCount() const override;
    uint32_t StreamFrameTimeMs() const override;
    bool NextFrame(AviFrame& out, QString* error) override;
    bool NextImage(QImage& out, QString* error) override;
    bool Rewind() override {
        const int bitCount = m_bitCount;
        if (!OpenStream(nullptr)) return false;
        m_bitCount = bitCount;
        return true;
    }

private:
    void Close();
    // The next decoded frame in m_frame; false at the end or on an error.
    bool Decode(QString* error);
    // Checks the decoded frame against the clip's first; a palette frame or not.
    bool CheckFrame(bool* palette, QString* error);
    // The decoded frame as 24-bit BGR rows in m_bgr (for frames of other
    // formats than palette colours and BGR itself).
    bool ConvertToBgr(QString* error);

    QIODevice& m_device;
    QString m_name;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_decoder = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_scaler = nullptr;
    // The converted frame, kept from frame to frame.
    uint8_t* m_bgr[4] = {};
    int m_bgrStride[4] = {};
    int m_stream = -1;
    int m_width = 0;
    int m_height = 0;
    int m_bitCount = 0;  // known from the first frame on
    bool m_flushed = false;
    bool m_ended = false;
};

void CFfmpegAviDecoder::Close() {
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_decoder);
    avformat_close_input(&m_format);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    m_stream = -1;
    m_flushed = m_ended = false;
}

bool CFfmpegAviDecoder::OpenStream(QString* error) {
    Close();
    if (!m_device.seek(0)) {
        SetError(error, QString::fromUtf16(clipreason::kCannotRead).arg(m_name));
        return false;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) return false;
    m_io = avio_alloc_context(buffer, kIoBufferSize, 0, &m_device, ReadDevice, nullptr, SeekDevice);
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    m_format = avformat_alloc_context();
    if (!m_format) return false;
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat* avi = av_find_input_format("avi");
    if (!avi || avformat_open_input(&m_format, nullptr, avi, nullptr) < 0) {
        // A failed open frees the format context.
        m_format = nullptr;
        SetError(error, QString::fromUtf16(clipreason::kNotAvi).arg(m_name));
        return false;
    }
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        if (m_format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            m_stream = int(i);
            break;
        }
    if (m_stream < 0) {
        SetError(error, QString::fromUtf16(clipreason::kNoVideo).arg(m_name));
        return false;
    }
    const AVCodecParameters* parameters = m_format->streams[m_stream]->codecpar;
    m_width = parameters->width;
    m_height = std::abs(parameters->height);
    if (m_width <= 0 || m_height <= 0 || m_width > CAviClip::kMaxSide ||
        m_height > CAviClip::kMaxSide) {
        SetError(error, QString::fromUtf16(clipreason::kFrameSize)
                            .arg(m_name)
                            .arg(parameters->width)
                            .arg(parameters->height));
        return false;
    }
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    m_decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_decoder || avcodec_parameters_to_context(m_decoder, parameters) < 0) {
        SetError(error, QString::fromUtf16(clipreason::kNoDecoder).arg(m_name));
        return false;
    }
    m_decoder->thread_count = 1;
    if (avcodec_open2(m_decoder, codec, nullptr) < 0) {
        SetError(error, QString::fromUtf16(clipreason::kUndecodable).arg(m_name));
        return false;
    }
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    return m_packet && m_frame;
}

uint32_t CFfmpegAviDecoder::StreamFrameCount() const {
    const AVStream* stream = m_format->streams[m_stream];
    return stream->nb_frames > 0 ? uint32_t(std::min<int64_t>(stream->nb_frames, INT32_MAX)) : 0;
}

uint32_t CFfmpegAviDecoder::StreamFrameTimeMs() const {
    const AVStream* stream = m_format->streams[m_stream];
    if (stream->time_base.den > 0 && stream->time_base.num > 0)
        return uint32_t(std::min<int64_t>(
            int64_t(stream->time_base.num) * 1000 / stream->time_base.den, INT32_MAX));
    return CAviClip::kDefaultFrameTimeMs;
}

bool CFfmpegAviDecoder::Decode(QString* error) {
    if (m_ended || !m_decoder) return false;
    for (;;) {
        int result = avcodec_receive_frame(m_decoder, m_frame);
        if (result == 0) return true;
        if (result != AVERROR(EAGAIN) || m_flushed) {
            if (result != AVERROR_EOF && result != AVERROR(EAGAIN))
                SetError(error, QString::fromUtf16(clipreason::kBadFrame).arg(m_name));
            m_ended = true;
            return false;
        }
        result = av_read_frame(m_format, m_packet);
        if (result < 0) {
            // The end of the file: the frames the decoder still holds.
            avcodec_send_packet(m_decoder, nullptr);
            m_flushed = true;
            continue;
        }
        if (m_packet->stream_index != m_stream) {
            av_packet_unref(m_packet);
            continue;
        }
        result = avcodec_send_packet(m_decoder, m_packet);
        av_packet_unref(m_packet);
        if (result < 0 && result != AVERROR(EAGAIN)) {
            SetError(error, QString::fromUtf16(clipreason::kBadFrame).arg(m_name));
            m_ended = true;
            return false;
        }
    }
}

bool CFfmpegAviDecoder::CheckFrame(bool* palette, QString* error) {
    if (m_frame->width != m_width || m_frame->height != m_height) {
        SetError(error, QString::fromUtf16(clipreason::kOtherSize).arg(m_name));
        return false;
    }
    *palette = m_frame->format == AV_PIX_FMT_PAL8;
    if (m_bitCount == 0) m_bitCount = *palette ? 8 : 24;
    if (*palette != (m_bitCount == 8)) {
        SetError(error, QString::fromUtf16(clipreason::kOtherDepth).arg(m_name));
        return false;
    }
    return true;
}

bool CFfmpegAviDecoder::ConvertToBgr(QString* error) {
    m_scaler =
        sws_getCachedContext(m_scaler, m_width, m_height, AVPixelFormat(m_frame->format), m_width,
                             m_height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_scaler) {
        SetError(error, QString::fromUtf16(clipreason::kUnconvertible).arg(m_name));
        return false;
    }
    if (!m_bgr[0] &&
        av_image_alloc(m_bgr, m_bgrStride, m_width, m_height, AV_PIX_FMT_BGR24, 32) < 0)
        return false;
    sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, m_height, m_bgr, m_bgrStride);
    return true;
}

bool CFfmpegAviDecoder::NextFrame(AviFrame& out, QString* error) {
    if (!Decode(error)) return false;
    bool palette = false;
    bool ok = CheckFrame(&palette, error);
    if (ok) {
        out.width = m_width;
        out.height = m_height;
        out.bitCount = m_bitCount;
        const int row = out.RowBytes();
        out.bits.resize(qsizetype(row) * m_height);
        char* to = out.bits.data();
        const uint8_t* from = nullptr;
        int stride = 0;
        if (palette) {
            const auto* colours = reinterpret_cast<const uint32_t*>(m_frame->data[1]);
            for (size_t i = 0; i < 256; ++i) out.palette[i] = colours ? colours[i] & 0xFFFFFF : 0;
            from = m_frame->data[0];
            stride = m_frame->linesize[0];
        } else if (ConvertToBgr(error)) {
            from = m_bgr[0];
            stride = m_bgrStride[0];
        } else {
            ok = false;
        }
        if (ok)
            for (int y = 0; y < m_height; ++y)
                std::memcpy(to + qsizetype(y) * row, from + qsizetype(y) * stride, size_t(row));
    }
    av_frame_unref(m_frame);
    if (!ok) m_ended = true;
    return ok;
}

bool CFfmpegAviDecoder::NextImage(QImage& out, QString* error) {
    if (!Decode(error)) return false;
    bool palette = false;
    bool ok = CheckFrame(&palette, error);
    // A frame of B, G, R bytes goes straight into the image; one of another
    // format through the export's conversion first, so that both give the
    // same colours.
    const uint8_t* bgr = nullptr;
    int bgrStride = 0;
    if (ok && !palette) {
        if (m_frame->format == AV_PIX_FMT_BGR24) {
            bgr = m_frame->data[0];
            bgrStride = m_frame->linesize[0];
        } else if ((ok = ConvertToBgr(error))) {
            bgr = m_bgr[0];
            bgrStride = m_bgrStride[0];
        }
    }
    if (ok && (out.size() != QSize(m_width, m_height) || out.format() != QImage::Format_RGB32 ||
               !out.isDetached())) {
        QImage fresh(m_width, m_height, QImage::Format_RGB32);
        ok = !fresh.isNull();
        if (ok) out = std::move(fresh);
    }
    if (ok && palette) {
        // The pixels the frame's palette gives, as an indexed image shows them.
        const auto* colours = reinterpret_cast<const uint32_t*>(m_frame->data[1]);
        uint32_t table[256];
        for (size_t i = 0; i < 256; ++i)
            table[i] = 0xFF000000u | (colours ? colours[i] & 0xFFFFFF : 0);
        for (int y = 0; y < m_height; ++y) {
            const uint8_t* s = m_frame->data[0] + qsizetype(y) * m_frame->linesize[0];
            auto* d = reinterpret_cast<uint32_t*>(out.scanLine(y));
            for (int x = 0; x < m_width; ++x) d[x] = table[s[x]];
        }
    } else if (ok) {
        ExpandBgr(bgr, bgrStride, out, m_width, m_height);
    }
    av_frame_unref(m_frame);
    if (!ok) m_ended = true;
    return ok;
}

class CFfmpegAviDecoderFactory final : public IAviDecoderFactory {
public:
    std::unique_ptr<IAviDecoder> Open(QIODevice& device, const QString& name,
                                      QString* error) override {
        QuietFfmpeg();
        auto decoder = std::make_unique<CFfmpegAviDecoder>(device, name);
        if (!decoder->OpenStream(error)) return nullptr;
        return decoder;
    }
};

}  // namespace

IAviDecoderFactory& FfmpegAviDecoderFactory() {
    static CFfmpegAviDecoderFactory factory;
    return factory;
}
