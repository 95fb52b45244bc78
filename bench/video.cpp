// A clip playing in a Video form: the animation window over a view showing
// its picture, frame after frame as its timer shows them, each painted;
// against FFmpeg alone decoding the same clip into pixels the screen can
// show (demuxer, decoder and one conversion to 32-bit pixels a frame).

#include <QApplication>
#include <QFile>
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
#include <libswscale/swscale.h>
}

namespace bench {
namespace {

constexpr int kFrames = 60;

// Frames of one colour each with a band moving across, as a camera clip
// changes every pixel from frame to frame.
QByteArray Clip(int width, int height) {
    std::vector<QImage> frames;
    for (int i = 0; i < kFrames; ++i) {
        QImage image(width, height, QImage::Format_RGB888);
        image.fill(QColor(20 + 3 * i, 200 - 2 * i, 90 + i));
        QPainter p(&image);
        p.fillRect(QRect((i * 7) % width, 0, width / 8, height), QColor(250, 250, 40));
        frames.push_back(std::move(image));
    }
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

void OneSize(const Options& o, Report& report, int width, int height) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.avi"));
    {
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
    report.Add({QStringLiteral("clip frame at %1x%2").arg(width).arg(height), Median(ours),
                Median(alone), QStringLiteral("ms"), QStringLiteral("< 1.5x"),
                QStringLiteral("uncompressed 24-bit clip of %1 frames played in the animation "
                               "window over a 1280x800 view, each frame painted (%2 frames "
                               "timed, the view painted %3 times); baseline: FFmpeg decoding "
                               "the clip into 32-bit pixels (%4 frames)")
                    .arg(kFrames)
                    .arg(shown)
                    .arg(viewPaints)
                    .arg(decoded)});
}

}  // namespace

void Video(const Options& o, Report& report) {
    OneSize(o, report, 320, 240);
    OneSize(o, report, 640, 480);
}

}  // namespace bench
