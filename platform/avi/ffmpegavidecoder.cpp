/*
 * Decodes the first video stream of an AVI, read from a QIODevice through FFmpeg, one frame per
 * call. Opening sets up the I/O callbacks, demuxer and decoder; after that packets are fed in
 * until a frame comes out, and the frame is checked against the clip's size and depth. It then
 * leaves either as raw 8- or 24-bit rows or as a 32-bit image, and both ways are kept to the same
 * colours. An error or the end of the stream stops decoding until a rewind, which opens everything
 * again from the start of the device.
 */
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
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kIoBufferSize = 32 * 1024;

// The log level is global to FFmpeg, so setting it once covers every decoder in the process.
void QuietFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Read callback of the I/O context; opaque is the device. FFmpeg expects an error code and not 0
// when nothing is left, so both the end and a failed read are reported as the end of the file.
int ReadDevice(void* opaque, uint8_t* buffer, int size) {
    auto* device = static_cast<QIODevice*>(opaque);
    const qint64 n = device->read(reinterpret_cast<char*>(buffer), size);
    if (n <= 0) return AVERROR_EOF;
    return int(n);
}

// Seek callback of the I/O context. Besides the usual three origins FFmpeg may ask for the size,
// which must not move the device. The force flag can be combined with any of these and is masked
// out before the comparisons.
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
    // A target equal to the size is allowed, since the end is a valid position; anything beyond it
    // is refused with the device left where it was.
    if (target < 0 || target > device->size() || !device->seek(target)) return -1;
    return target;
}

void SetError(QString* error, const QString& text) {
    if (error) *error = text;
}

// One row of B, G, R bytes into opaque 0xAARRGGBB pixels, four pixels from
// each 16 bytes read (the last four belong to the next pixels), by a byte
// shuffle where the processor has one.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

__attribute__((target_clones("default", "ssse3", "avx2"))) void ExpandBgrRow(const uint8_t* s,
                                                                             uint32_t* d,
                                                                             int width) {
    int x = 0;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        const Bytes16 opaque = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        // The condition keeps each 16-byte load inside the row's 3 * width bytes. With width 6 (18
        // bytes) the first step takes pixels 0 to 3; the next would need 28 bytes, so pixels 4 and
        // 5 go through the plain loop. A width of 5 or less never enters here.
        for (; 3 * x + 16 <= 3 * width; x += 4) {
            Bytes16 v;
            std::memcpy(&v, s + 3 * x, sizeof v);
            // Indexes 0 to 15 pick from v and 16 picks 0xFF from opaque. The bytes come out as B,
            // G, R, FF, which a little-endian processor reads as 0xFFRRGGBB; hence the byte order
            // test around this loop.
            const Bytes16 pixels = __builtin_shufflevector(v, opaque, 0, 1, 2, 16, 3, 4, 5, 16, 6,
                                                           7, 8, 16, 9, 10, 11, 16);
            std::memcpy(d + x, &pixels, sizeof pixels);
        }
    }
    for (; x < width; ++x)
        d[x] = 0xFF000000u | uint32_t(s[3 * x + 2]) << 16 | uint32_t(s[3 * x + 1]) << 8 | s[3 * x];
}

// The stride is signed, so a source whose rows run upwards in memory works as well, with from
// pointing at its top row.
void ExpandBgr(const uint8_t* from, int fromStride, QImage& to, int width, int height) {
    for (int y = 0; y < height; ++y)
        ExpandBgrRow(from + qsizetype(y) * fromStride, reinterpret_cast<uint32_t*>(to.scanLine(y)),
                     width);
}

// Holds the device by reference and does not own it: the device must outlive the decoder, and
// nothing else should move its position while frames are being read.
class CFfmpegAviDecoder final : public IAviDecoder {
public:
    CFfmpegAviDecoder(QIODevice& device, const QString& name) : m_device(device), m_name(name) {}
    // Close frees what belongs to one opening. The scalers and the BGR buffer survive a rewind and
    // are freed only here; the buffer is a single block, so freeing its first pointer is enough.
    ~CFfmpegAviDecoder() override {
        Close();
        sws_freeContext(m_scaler);
        sws_freeContext(m_toScreen);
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
    // Keeps the depth found on the first pass, so frames after a rewind are still held to it.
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
    // Whether converting frames like this one straight into 32-bit pixels
    // gives the pixels their conversion to 24 bits, expanded, gives.
    bool ConvertsStraightToScreen();

    QIODevice& m_device;
    QString m_name;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_decoder = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_scaler = nullptr;
    // Frames straight into 32-bit pixels.
    SwsContext* m_toScreen = nullptr;
    // What the straight conversion was last checked against: the frame
    // format and the rows' strides it answered for.
    struct Checked {
        // No real pixel format is -1, so the first frame never matches and the check runs.
        int format = -1;
        int strides[4] = {};
        bool straight = false;
    } m_checked;
    // The converted frame, kept from frame to frame.
    uint8_t* m_bgr[4] = {};
    int m_bgrStride[4] = {};
    int m_stream = -1;
    int m_width = 0;
    int m_height = 0;
    int m_bitCount = 0;  // known from the first frame on
    // Set once the decoder has been told that no more packets come; from then on it only hands out
    // frames it still holds.
    bool m_flushed = false;
    // Set at the end or after an error; Decode then returns false without a further message until
    // the stream is reopened.
    bool m_ended = false;
};

// Works on a half-opened decoder too, as the FFmpeg calls accept null pointers and reset the ones
// they free. The format context goes before the I/O context it reads through, and does not free
// that one because of the custom I/O flag set in OpenStream. The buffer is taken from the context
// because FFmpeg may have replaced the one first allocated.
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

// May be called again at any time, since it closes the previous opening first. On failure it
// returns with whatever was set up so far, which the next Close or the destructor frees. A failed
// allocation returns false without a message.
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
        // The buffer belongs to the I/O context only once that exists; until then it has to be
        // freed by hand.
        av_free(buffer);
        return false;
    }
    m_format = avformat_alloc_context();
    if (!m_format) return false;
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Naming the demuxer skips FFmpeg's guessing, so files of other formats are turned down here
    // even if FFmpeg could read them.
    const AVInputFormat* avi = av_find_input_format("avi");
    if (!avi || avformat_open_input(&m_format, nullptr, avi, nullptr) < 0) {
        // A failed open frees the format context.
        m_format = nullptr;
        SetError(error, QString::fromUtf16(clipreason::kNotAvi).arg(m_name));
        return false;
    }
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        if (m_format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            // The first video stream wins; Decode drops the packets of all others.
            m_stream = int(i);
            break;
        }
    if (m_stream < 0) {
        SetError(error, QString::fromUtf16(clipreason::kNoVideo).arg(m_name));
        return false;
    }
    const AVCodecParameters* parameters = m_format->streams[m_stream]->codecpar;
    m_width = parameters->width;
    // A negative height only marks the row order, so its absolute value is used. The message below
    // shows the height as the file states it.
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
    // 0 stands for a count the file does not state. Larger counts are capped so that they also fit
    // a signed 32-bit integer.
    return stream->nb_frames > 0 ? uint32_t(std::min<int64_t>(stream->nb_frames, INT32_MAX)) : 0;
}

uint32_t CFfmpegAviDecoder::StreamFrameTimeMs() const {
    const AVStream* stream = m_format->streams[m_stream];
    // For AVI the time base is the length of one frame: 1/10 gives 100 ms, and 1/15 gives 66,
    // rounded down. A time base that is not positive falls back to the default.
    if (stream->time_base.den > 0 && stream->time_base.num > 0)
        return uint32_t(std::min<int64_t>(
            int64_t(stream->time_base.num) * 1000 / stream->time_base.den, INT32_MAX));
    return CAviClip::kDefaultFrameTimeMs;
}

// Asks the decoder for a frame first and reads a packet only when it wants more, because one
// packet may give no frame and the decoder may hold several. On success the caller must
// unreference m_frame after use.
bool CFfmpegAviDecoder::Decode(QString* error) {
    if (m_ended || !m_decoder) return false;
    for (;;) {
        int result = avcodec_receive_frame(m_decoder, m_frame);
        if (result == 0) return true;
        // A request for more input leads on to reading, unless the decoder has already been
        // flushed. Everything else ends the stream: quietly for a plain end, with a message for a
        // real decoding error.
        if (result != AVERROR(EAGAIN) || m_flushed) {
            if (result != AVERROR_EOF && result != AVERROR(EAGAIN))
                SetError(error, QString::fromUtf16(clipreason::kBadFrame).arg(m_name));
            m_ended = true;
            return false;
        }
        result = av_read_frame(m_format, m_packet);
        // A read error in the middle of the file counts as its end too, so frames decoded up to
        // there are still delivered.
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
        // The decoder keeps its own reference to the data, so the packet can be released at once
        // whatever the result.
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
    // The first frame settles the depth: palette frames make an 8-bit clip, every other format a
    // 24-bit one. A later frame of the other kind fails the test below.
    if (m_bitCount == 0) m_bitCount = *palette ? 8 : 24;
    if (*palette != (m_bitCount == 8)) {
        SetError(error, QString::fromUtf16(clipreason::kOtherDepth).arg(m_name));
        return false;
    }
    return true;
}

bool CFfmpegAviDecoder::ConvertToBgr(QString* error) {
    // Returns the same context while size and formats stay the same and otherwise frees it and
    // makes a new one, so the result must replace the old pointer. Source and target sizes are
    // equal, so nothing is scaled.
    m_scaler =
        sws_getCachedContext(m_scaler, m_width, m_height, AVPixelFormat(m_frame->format), m_width,
                             m_height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_scaler) {
        SetError(error, QString::fromUtf16(clipreason::kUnconvertible).arg(m_name));
        return false;
    }
    // Allocated once and then reused. Rows are aligned to 32 bytes, so the stride can exceed three
    // times the width: 5 pixels need 15 bytes but take 32. Readers must step by m_bgrStride.
    if (!m_bgr[0] &&
        av_image_alloc(m_bgr, m_bgrStride, m_width, m_height, AV_PIX_FMT_BGR24, 32) < 0)
        return false;
    sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, m_height, m_bgr, m_bgrStride);
    return true;
}

// The answer is remembered per format and strides, so the costly trial runs once for a clip whose
// frames all share them. A true result also means that m_toScreen is ready for this format.
bool CFfmpegAviDecoder::ConvertsStraightToScreen() {
    const AVFrame& f = *m_frame;
    bool same = m_checked.format == f.format;
    for (int i = 0; i < 4 && same; ++i) same = m_checked.strides[i] == f.linesize[i];
    if (same) return m_checked.straight;
    m_checked.format = f.format;
    std::copy(f.linesize, f.linesize + 4, m_checked.strides);
    // Stored before the trial, so that an early return counts as a no and the trial is not
    // repeated for each frame.
    m_checked.straight = false;
    m_toScreen =
        sws_getCachedContext(m_toScreen, m_width, m_height, AVPixelFormat(f.format), m_width,
                             m_height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_toScreen) return false;
    // FFmpeg converts to 24 and to 32 bits by separate routines, which for
    // some widths set the pixels at the end of a row apart. Both are tried
    // on a frame of this format and these strides full of pseudo-random
    // values (the decoded frames hold the clip's own pixels, a dark border
    // for example, which would hide that): only where every pixel agrees do
    // the frames skip the 24-bit rows.
    AVFrame* probe = av_frame_alloc();
    if (!probe) return false;
    probe->format = f.format;
    probe->width = m_width;
    probe->height = m_height;
    bool agree = false;
    const auto* description = av_pix_fmt_desc_get(AVPixelFormat(f.format));
    size_t sizes[4] = {};
    ptrdiff_t strides[4] = {};
    for (int i = 0; i < 4; ++i) strides[i] = f.linesize[i];
    // Hardware formats have no plain memory to fill. The sizes are in bytes per plane, computed
    // from the frame's own strides, and are 0 for planes the format lacks.
    if (description && !(description->flags & AV_PIX_FMT_FLAG_HWACCEL) &&
        av_image_fill_plane_sizes(sizes, AVPixelFormat(f.format), m_height, strides) >= 0) {
        bool allocated = true;
        // A fixed start makes the trial give the same answer on every run.
        uint32_t seed = 0x9E3779B9u;
        for (int i = 0; i < 4 && allocated; ++i) {
            if (!sizes[i]) continue;
            // Rows running upwards (a bottom-up frame) are left to the
            // 24-bit rows.
            if (f.linesize[i] <= 0) {
                allocated = false;
                break;
            }
            // The extra 64 bytes give room to conversion routines that read a little past the end
            // of a plane. The buffer is owned by the probe and goes with it.
            probe->buf[i] = av_buffer_alloc(sizes[i] + 64);
            allocated = probe->buf[i] != nullptr;
            if (!allocated) break;
            probe->data[i] = probe->buf[i]->data;
            probe->linesize[i] = f.linesize[i];
            for (size_t k = 0; k < sizes[i]; ++k) {
                seed = seed * 1664525u + 1013904223u;
                // The top byte is used because the low bits of such a generator repeat after short
                // periods.
                probe->data[i][k] = uint8_t(seed >> 24);
            }
        }
        // A palette frame's second plane is its palette; frames of such
        // formats never come here.
        QImage straight(m_width, m_height, QImage::Format_RGB32);
        QImage expanded(m_width, m_height, QImage::Format_RGB32);
        m_scaler =
            sws_getCachedContext(m_scaler, m_width, m_height, AVPixelFormat(f.format), m_width,
                                 m_height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
        if (allocated && m_scaler && !straight.isNull() && !expanded.isNull() &&
            (m_bgr[0] ||
             av_image_alloc(m_bgr, m_bgrStride, m_width, m_height, AV_PIX_FMT_BGR24, 32) >= 0)) {
            uint8_t* to[4] = {straight.bits()};
            const int toStride[4] = {int(straight.bytesPerLine())};
            sws_scale(m_toScreen, probe->data, probe->linesize, 0, m_height, to, toStride);
            sws_scale(m_scaler, probe->data, probe->linesize, 0, m_height, m_bgr, m_bgrStride);
            ExpandBgr(m_bgr[0], m_bgrStride[0], expanded, m_width, m_height);
            agree = true;
            // Compares all four bytes of each pixel, so the straight conversion must also set the
            // fourth byte to 0xFF as ExpandBgr does. One differing row settles it.
            for (int y = 0; y < m_height && agree; ++y)
                agree = std::memcmp(straight.constScanLine(y), expanded.constScanLine(y),
                                    size_t(m_width) * 4) == 0;
        }
    }
    av_frame_free(&probe);
    m_checked.straight = agree;
    return agree;
}

// Gives the frame in its stored depth: palette indexes are copied unchanged together with their
// colours, everything else becomes B, G, R bytes.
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
            // Plane 1 of a palette frame holds 256 colours as 0xAARRGGBB. The mask drops the
            // alpha, so 0xFF102030 becomes 0x102030.
            for (size_t i = 0; i < 256; ++i) out.palette[i] = colours ? colours[i] & 0xFFFFFF : 0;
            from = m_frame->data[0];
            stride = m_frame->linesize[0];
        } else if (ConvertToBgr(error)) {
            from = m_bgr[0];
            stride = m_bgrStride[0];
        } else {
            ok = false;
        }
        // Source and target rows may be spaced differently, so they are copied one at a time.
        if (ok)
            for (int y = 0; y < m_height; ++y)
                std::memcpy(to + qsizetype(y) * row, from + qsizetype(y) * stride, size_t(row));
    }
    // Done on failure as well. The source pointers above may point into this frame, so it must
    // come after the copy.
    av_frame_unref(m_frame);
    // A frame that was decoded but could not be used ends the stream too, so the caller cannot go
    // on past a gap.
    if (!ok) m_ended = true;
    return ok;
}

// Gives the frame as opaque 32-bit pixels. It takes one of three ways: a direct conversion where
// the trial allowed it, a table for palette frames, or expanded B, G, R rows for the rest.
bool CFfmpegAviDecoder::NextImage(QImage& out, QString* error) {
    if (!Decode(error)) return false;
    bool palette = false;
    bool ok = CheckFrame(&palette, error);
    // A frame of B, G, R bytes goes straight into the image; one of another
    // format through the export's conversion first, so that both give the
    // same colours, or straight into the image where that gives the same.
    const uint8_t* bgr = nullptr;
    int bgrStride = 0;
    const bool straight =
        ok && !palette && m_frame->format != AV_PIX_FMT_BGR24 && ConvertsStraightToScreen();
    if (ok && !palette && !straight) {
        if (m_frame->format == AV_PIX_FMT_BGR24) {
            bgr = m_frame->data[0];
            bgrStride = m_frame->linesize[0];
        } else if ((ok = ConvertToBgr(error))) {
            bgr = m_bgr[0];
            bgrStride = m_bgrStride[0];
        }
    }
    // The caller's image is written in place when it has the right size and format and shares its
    // pixels with no other image, which saves an allocation per frame. A shared one is replaced,
    // as writing to it would first copy its old pixels.
    if (ok && (out.size() != QSize(m_width, m_height) || out.format() != QImage::Format_RGB32 ||
               !out.isDetached())) {
        QImage fresh(m_width, m_height, QImage::Format_RGB32);
        ok = !fresh.isNull();
        if (ok) out = std::move(fresh);
    }
    if (ok && straight) {
        uint8_t* to[4] = {out.bits()};
        const int toStride[4] = {int(out.bytesPerLine())};
        // sws_scale returns the number of rows written, so anything but the full height is a
        // failure.
        ok = sws_scale(m_toScreen, m_frame->data, m_frame->linesize, 0, m_height, to, toStride) ==
             m_height;
        if (!ok) SetError(error, QStringLiteral("%1: its frames cannot be converted").arg(m_name));
    } else if (ok && palette) {
        // The pixels the frame's palette gives, as an indexed image shows them.
        const auto* colours = reinterpret_cast<const uint32_t*>(m_frame->data[1]);
        uint32_t table[256];
        // Alpha is forced to opaque once per colour instead of once per pixel. An index is a byte,
        // so it cannot run past the 256 entries.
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
        // The destructor of the dropped decoder frees whatever the failed opening left behind.
        if (!decoder->OpenStream(error)) return nullptr;
        return decoder;
    }
};

}  // namespace

// Created on first use and shared by all callers; it holds no state of its own, so each Open is
// independent.
IAviDecoderFactory& FfmpegAviDecoderFactory() {
    static CFfmpegAviDecoderFactory factory;
    return factory;
}
