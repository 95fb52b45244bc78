// A clip playing in a Video form: the animation window over a view showing
// its picture, frame after frame as its timer shows them, each painted;
// against FFmpeg alone decoding the same clip into pixels the screen can
// show (demuxer, decoder and one conversion to 32-bit pixels a frame).
// Two clips: an uncompressed one, as our own writer makes them, and an
// MPEG-4 one in AVI, as cameras and users' tools write them (made here with
// FFmpeg's encoder), whose decoding and colour conversion are most of the
// work.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "bench/benchkit.h"
#include "forms/videowin.h"
#include "platform/avi/aviclip.h"
#include "platform/avi/aviwriter.h"
#include "shell/animatewnd.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace bench {
namespace {

constexpr int kFrames = 60;

// Frames of one colour each with a band moving across, as a camera clip
// changes every pixel from frame to frame.
std::vector<QImage> Frames(int width, int height) {
    std::vector<QImage> frames;
    for (int i = 0; i < kFrames; ++i) {
        QImage image(width, height, QImage::Format_RGB888);
        image.fill(QColor(20 + 3 * i, 200 - 2 * i, 90 + i));
        QPainter p(&image);
        p.fillRect(QRect((i * 7) % width, 0, width / 8, height), QColor(250, 250, 40));
        frames.push_back(std::move(image));
    }
    return frames;
}

// A camera's picture: gradients and a grain moving from frame to frame, a
// bright shape crossing it; an encoder cannot make it much smaller.
std::vector<QImage> CameraFrames(int width, int height) {
    std::vector<QImage> frames;
    uint32_t noise = 12345;
    for (int i = 0; i < kFrames; ++i) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                noise = noise * 1664525u + 1013904223u;
                const int grain = int(noise >> 30);
                row[x] = qRgb((x + 3 * i + grain) & 255, (2 * y + i + grain) & 255,
                              ((x ^ y) / 4 + 5 * i + grain) & 255);
            }
        }
        QPainter p(&image);
        p.setBrush(QColor(250, 250, 40));
        p.drawEllipse(QRect((i * 9) % width, height / 3, width / 5, height / 4));
        frames.push_back(std::move(image));
    }
    return frames;
}

QByteArray Clip(int width, int height) {
    const std::vector<QImage> frames = Frames(width, height);
    AviClipSpec spec;
    spec.bitCount = 24;
    // A frame a second: the window's own timer stays out of the loop.
    spec.scale = 1;
    spec.rate = 1;
    return WriteUncompressedAvi(frames, spec);
}

// The view under the window: a widget copying its full-screen picture, as
// the screen view does.
class ViewStandIn : public QWidget {
public:
    ViewStandIn() : m_picture(1280, 800, QImage::Format_RGB32) {
        m_picture.fill(QColor(192, 192, 192));
        QPainter p(&m_picture);
        for (int x = 0; x < m_picture.width(); x += 40) p.drawLine(x, 0, x, m_picture.height());
        resize(m_picture.size());
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        QPainter p(this);
        p.drawImage(event->rect().topLeft(), m_picture, event->rect());
    }

private:
    QImage m_picture;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The frames as an MPEG-4 Visual ("XVID") clip in AVI, a key frame every
// 12 frames, one frame a second like the uncompressed clip; empty when
// FFmpeg cannot encode it.
QString WriteMpeg4Clip(const QString& path, const std::vector<QImage>& frames) {
    const int width = frames.front().width(), height = frames.front().height();
    const QByteArray file = path.toLocal8Bit();
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", file.constData()) < 0)
        return QStringLiteral("no AVI muxer");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = codec ? avformat_new_stream(out, nullptr) : nullptr;
    AVCodecContext* encoder = stream ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* toYuv = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height,
                                       AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    QString failure;
    const auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0) failure = QStringLiteral("write");
        }
    };
    if (!encoder || !frame || !packet || !toYuv) {
        failure = QStringLiteral("no MPEG-4 encoder");
    } else {
        encoder->width = width;
        encoder->height = height;
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->time_base = AVRational{1, 1};
        encoder->gop_size = 12;
        encoder->max_b_frames = 0;
        encoder->codec_tag = MKTAG('X', 'V', 'I', 'D');
        // A fixed quantiser: a fair picture whatever the frame rate.
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        encoder->global_quality = FF_QP2LAMBDA * 4;
        if (out->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        if (avcodec_open2(encoder, codec, nullptr) < 0 ||
            avcodec_parameters_from_context(stream->codecpar, encoder) < 0 ||
            av_frame_get_buffer(frame, 0) < 0 ||
            avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE) < 0) {
            failure = QStringLiteral("the encoder did not open");
        } else {
            stream->time_base = encoder->time_base;
            if (avformat_write_header(out, nullptr) < 0) failure = QStringLiteral("header");
            for (size_t i = 0; i < frames.size() && failure.isEmpty(); ++i) {
                const QImage image = frames[i].convertToFormat(QImage::Format_RGB32);
                const uint8_t* from[4] = {image.constBits()};
                const int fromStride[4] = {int(image.bytesPerLine())};
                av_frame_make_writable(frame);
                sws_scale(toYuv, from, fromStride, 0, height, frame->data, frame->linesize);
                frame->pts = int64_t(i);
                frame->quality = encoder->global_quality;
                if (avcodec_send_frame(encoder, frame) < 0) failure = QStringLiteral("encode");
                drain();
            }
            avcodec_send_frame(encoder, nullptr);
            drain();
            if (av_write_trailer(out) < 0 && failure.isEmpty()) failure = QStringLiteral("trailer");
            avio_closep(&out->pb);
        }
    }
    sws_freeContext(toYuv);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avformat_free_context(out);
    return failure;
}

// Milliseconds per frame of FFmpeg alone over the whole clip.
double FfmpegPerFrame(const QString& path, int width, int height, int* decoded) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toLocal8Bit().constData(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, parameters);
    decoder->thread_count = 1;
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    uint8_t* planes[4] = {pixels.data()};
    const int strides[4] = {width * 4};
    *decoded = 0;
    const double ms = TimeMs([&] {
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
                while (avcodec_receive_frame(decoder, frame) == 0) {
                    scaler = sws_getCachedContext(
                        scaler, width, height, AVPixelFormat(frame->format), width, height,
                        AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
                    sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, strides);
                    ++*decoded;
                    av_frame_unref(frame);
                }
            av_packet_unref(packet);
        }
    });
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return *decoded ? ms / *decoded : 0;
}

// The clips measured: uncompressed, and MPEG-4 of a camera's picture or of
// a still picture with a band moving (little to decode: the worst case
// against FFmpeg alone).
enum class ClipKind { Uncompressed, Camera, Still };

void OneSize(const Options& o, Report& report, int width, int height, ClipKind kind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.avi"));
    const bool mpeg4 = kind != ClipKind::Uncompressed;
    if (mpeg4) {
        const QString failure = WriteMpeg4Clip(
            path, kind == ClipKind::Camera ? CameraFrames(width, height) : Frames(width, height));
        if (!failure.isEmpty()) {
            report.Note(QStringLiteral("video: the MPEG-4 clip was not made (%1)").arg(failure));
            return;
        }
    } else {
        const QByteArray bytes = Clip(width, height);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return;
    }
    ViewStandIn view;
    CVideoWin form;
    auto* window = new CAnimateWnd(1, 0, &view, form, true);
    window->setGeometry(200, 150, width + 2 * kChildWindowBorder, height + 2 * kChildWindowBorder);
    view.show();
    QString error;
    if (!window->Open(path, &error)) {
        report.Note(QStringLiteral("video: %1").arg(error));
        return;
    }
    window->show();
    QApplication::processEvents();
    int shown = 0, viewPaints = 0, decoded = 0;
    // The two in turn, run by run, so that the machine's drift falls on both.
    std::vector<double> ours, alone;
    // The frames after the first, as the frame timer shows them (opening
    // the clip and going back to its start are not counted).
    const auto play = [&] {
        const int paints = view.paints;
        const int first = window->FramesShown();
        for (int i = 1; i < kFrames; ++i) {
            window->ShowNextFrame();
            QApplication::processEvents();
        }
        shown = window->FramesShown() - first;
        viewPaints = view.paints - paints;
    };
    for (int r = 0; r < std::max(o.runs, 1); ++r) {
        window->Play(-1);
        QApplication::processEvents();
        ours.push_back(TimeMs(play) / (kFrames - 1));
        window->Stop(false);
        alone.push_back(FfmpegPerFrame(path, width, height, &decoded));
    }
    report.Add(
        {QStringLiteral("%1clip frame at %2x%3")
             .arg(kind == ClipKind::Camera  ? QStringLiteral("MPEG-4 camera ")
                  : kind == ClipKind::Still ? QStringLiteral("MPEG-4 still ")
                                            : QString())
             .arg(width)
             .arg(height),
         Median(ours), Median(alone), QStringLiteral("ms"), QStringLiteral("< 1.5x"),
         QStringLiteral("%1 clip of %2 frames (%5 KB) played in the animation window over "
                        "a 1280x800 view, each frame painted (%3 frames timed, the view "
                        "painted %4 times); baseline: FFmpeg decoding the clip into "
                        "32-bit pixels (%6 frames)")
             .arg(kind == ClipKind::Camera
                      ? QStringLiteral("MPEG-4 (XVID) in AVI, YUV 4:2:0, a camera's picture,")
                  : kind == ClipKind::Still
                      ? QStringLiteral("MPEG-4 (XVID) in AVI, YUV 4:2:0, a still picture "
                                       "with a band moving,")
                      : QStringLiteral("uncompressed 24-bit"))
             .arg(kFrames)
             .arg(shown)
             .arg(viewPaints)
             .arg(QFileInfo(path).size() / 1024)
             .arg(decoded)});
}

}  // namespace

void Video(const Options& o, Report& report) {
    OneSize(o, report, 320, 240, ClipKind::Uncompressed);
    OneSize(o, report, 640, 480, ClipKind::Uncompressed);
    OneSize(o, report, 320, 240, ClipKind::Camera);
    OneSize(o, report, 640, 480, ClipKind::Camera);
    OneSize(o, report, 640, 480, ClipKind::Still);
}

}  // namespace bench
