// AVI clips read through FFmpeg from clips of our own writer: frame size,
// frame time and count from the stream header, frames decoded exactly, and
// files that are not clips refused with a message. FFmpeg is loaded with
// the decoder module when the first clip is opened, not with the program.

#include "platform/avi/aviclip.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/avi/avidecoder.h"
#include "tests/common/testclips.h"

namespace {

bool MapsFFmpeg() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavcodec");
}

// Taken before main(), before any test has opened a clip.
const bool kFFmpegAtStart = MapsFFmpeg();

std::unique_ptr<CAviClip> OpenBytes(const QByteArray& bytes, QString* error = nullptr) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return CAviClip::Open(std::move(buffer), QStringLiteral("clip.avi"), error);
}

QImage Rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(AviClip, FramesDecodeAsTheyWereWritten) {
    struct Case {
        int bitCount, width, height, count;
    };
    for (const Case c : {Case{8, 7, 5, 3}, Case{24, 5, 3, 2}, Case{24, 1, 1, 1}}) {
        SCOPED_TRACE(c.bitCount * 100 + c.width);
        const std::unique_ptr<CAviClip> clip =
            OpenBytes(testclips::Clip(c.width, c.height, c.count, c.bitCount));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->Width(), c.width);
        EXPECT_EQ(clip->Height(), c.height);
        EXPECT_EQ(clip->FrameCount(), uint32_t(c.count));
        for (int i = 0; i < c.count; ++i) {
            const std::optional<AviFrame> frame = clip->NextFrame();
            ASSERT_TRUE(frame) << i;
            EXPECT_EQ(frame->bitCount, c.bitCount);
            // Rows are packed: no padding to four bytes.
            EXPECT_EQ(frame->bits.size(), c.width * c.height * c.bitCount / 8);
            EXPECT_EQ(Rgb(frame->ToImage()),
                      Rgb(testclips::Frame(c.width, c.height, i, c.bitCount)));
            if (c.bitCount == 8) {
                const QImage source = testclips::Frame(c.width, c.height, i, 8);
                EXPECT_EQ(uint8_t(frame->bits[0]), source.pixelIndex(0, 0));
                EXPECT_EQ(frame->palette[10], source.color(10) & 0xFFFFFF);
            }
        }
        EXPECT_FALSE(clip->NextFrame());
        // Back to the start, as a clip played continuously goes.
        ASSERT_TRUE(clip->Rewind());
        const std::optional<AviFrame> first = clip->NextFrame();
        ASSERT_TRUE(first);
        EXPECT_EQ(Rgb(first->ToImage()), Rgb(testclips::Frame(c.width, c.height, 0, c.bitCount)));
    }
}

TEST(AviClip, FrameTimeIsScaleOverRateInWholeMilliseconds) {
    struct Case {
        uint32_t scale, rate, ms;
    };
    for (const Case c : {Case{1, 10, 100}, Case{1, 3, 333}, Case{100, 1500, 66},
                         Case{1, 0, CAviClip::kDefaultFrameTimeMs}}) {
        const std::unique_ptr<CAviClip> clip =
            OpenBytes(testclips::Clip(3, 3, 1, 24, c.scale, c.rate));
        ASSERT_NE(clip, nullptr) << c.rate;
        EXPECT_EQ(clip->FrameTimeMs(), c.ms) << c.scale << "/" << c.rate;
    }
}

TEST(AviClip, WhatIsNotAClipIsRefusedWithAMessage) {
    const QByteArray clip = testclips::Clip(5, 3, 2, 24);
    QByteArray wave = clip;
    wave.replace(8, 4, "WAVE");
    QByteArray huge = clip;
    // The bitmap header's width: 8000 pixels.
    const qsizetype strf = huge.indexOf("strf");
    huge[strf + 12] = char(8000 & 0xFF);
    huge[strf + 13] = char(8000 >> 8);
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("not a clip at all"), wave, clip.left(100), huge}) {
        QString error;
        EXPECT_EQ(OpenBytes(bytes, &error), nullptr) << bytes.size();
        EXPECT_TRUE(error.contains(QStringLiteral("clip.avi"))) << error.toStdString();
    }
    QString error;
    EXPECT_EQ(CAviClip::OpenFile(QStringLiteral("/nonexistent/clip.avi"), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/clip.avi")));
}

TEST(AviClip, ACutClipGivesTheFramesBeforeTheCut) {
    const QByteArray clip = testclips::Clip(4, 4, 3, 24);
    // The third frame's chunk and the index are gone.
    const std::unique_ptr<CAviClip> cut = OpenBytes(clip.left(clip.indexOf("idx1") - 30));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->FrameCount(), 3u);
    int frames = 0;
    while (cut->NextFrame()) ++frames;
    EXPECT_EQ(frames, 2);
}

TEST(AviClip, TheFirstFrameOfAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.avi"));
    ASSERT_TRUE(testclips::WriteClip(path, testclips::Clip(9, 4, 2, 8)));
    QSize size;
    const QImage first = FirstAviFrame(path, &size);
    EXPECT_EQ(size, QSize(9, 4));
    EXPECT_EQ(Rgb(first), Rgb(testclips::Frame(9, 4, 0, 8)));
    EXPECT_TRUE(FirstAviFrame(dir.filePath(QStringLiteral("none.avi"))).isNull());
}

TEST(AviClip, FramesAsTheScreenShowsThemMatchTheDecodedFrames) {
    for (const int bitCount : {8, 24}) {
        SCOPED_TRACE(bitCount);
        const QByteArray bytes = testclips::Clip(7, 5, 3, bitCount);
        const std::unique_ptr<CAviClip> frames = OpenBytes(bytes);
        const std::unique_ptr<CAviClip> images = OpenBytes(bytes);
        ASSERT_NE(frames, nullptr);
        ASSERT_NE(images, nullptr);
        QImage image;
        const uchar* bits = nullptr;
        for (int i = 0; i < 3; ++i) {
            const std::optional<AviFrame> frame = frames->NextFrame();
            ASSERT_TRUE(frame);
            ASSERT_TRUE(images->NextImage(image)) << i;
            EXPECT_EQ(image.format(), QImage::Format_RGB32);
            EXPECT_EQ(image, Rgb(frame->ToImage())) << i;
            // Written over in place from the second frame on.
            if (i > 0) {
                EXPECT_EQ(image.constBits(), bits) << i;
            }
            bits = image.constBits();
        }
        // An image that is shared is left as it was.
        ASSERT_TRUE(images->Rewind());
        const QImage kept = image;
        ASSERT_TRUE(images->NextImage(image));
        EXPECT_EQ(image, Rgb(testclips::Frame(7, 5, 0, bitCount)));
        EXPECT_EQ(kept, Rgb(testclips::Frame(7, 5, 2, bitCount)));
        // After the last frame the image stays.
        ASSERT_TRUE(images->NextImage(image));
        ASSERT_TRUE(images->NextImage(image));
        EXPECT_FALSE(images->NextImage(image));
        EXPECT_EQ(image, Rgb(testclips::Frame(7, 5, 2, bitCount)));
    }
}

// MPEG-4 clips as cameras and tools write them (YUV frames), of a width
// of whole blocks, a width whose rows end in a few pixels FFmpeg converts
// apart, and odd sides: every frame on the screen has the pixels of the
// frames the export writes, each opaque.
TEST(AviClip, CompressedFramesOnTheScreenHaveTheExportsPixels) {
    for (const char* name : {"mpeg4-48x32.avi", "mpeg4-34x18.avi", "mpeg4-33x17.avi"}) {
        SCOPED_TRACE(name);
        QFile file(QStringLiteral(SKV_SOURCE_DIR "/tests/platform/clips/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const std::unique_ptr<CAviClip> frames = OpenBytes(bytes);
        const std::unique_ptr<CAviClip> images = OpenBytes(bytes);
        ASSERT_NE(frames, nullptr);
        ASSERT_NE(images, nullptr);
        QImage image;
        int count = 0;
        while (const std::optional<AviFrame> frame = frames->NextFrame()) {
            SCOPED_TRACE(count);
            ASSERT_EQ(frame->bitCount, 24);
            ASSERT_TRUE(images->NextImage(image));
            ASSERT_EQ(image.format(), QImage::Format_RGB32);
            ASSERT_EQ(image.size(), QSize(frame->width, frame->height));
            const QImage expected = Rgb(frame->ToImage());
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    ASSERT_EQ(image.pixel(x, y), expected.pixel(x, y) | 0xFF000000u)
                        << x << ',' << y;
                    ASSERT_EQ(qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]),
                              255);
                }
            ++count;
        }
        EXPECT_EQ(count, 5);
        EXPECT_FALSE(images->NextImage(image));
    }
}

TEST(AviClip, FFmpegIsLoadedWithTheFirstClipOnly) {
    EXPECT_FALSE(kFFmpegAtStart);
    ASSERT_NE(OpenBytes(testclips::Clip(3, 3, 1, 24)), nullptr);
    EXPECT_TRUE(avidecoder::ModuleLoaded());
    EXPECT_TRUE(MapsFFmpeg());
}

TEST(AviClip, AMissingOrBrokenDecoderModuleIsAMessage) {
    QTemporaryDir empty, broken;
    QFile junk(QDir(broken.path()).filePath(avidecoder::ModuleFileName()));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a module");
    junk.close();
    const QByteArray bytes = testclips::Clip(3, 3, 1, 24);
    struct Case {
        QString folder;
        QString says;
    };
    for (const Case& c : {Case{empty.path(), QStringLiteral("is missing")},
                          Case{broken.path(), QStringLiteral("cannot be loaded")}}) {
        avidecoder::SetFolders({c.folder});
        QString error;
        EXPECT_EQ(OpenBytes(bytes, &error), nullptr);
        EXPECT_TRUE(error.contains(avidecoder::ModuleFileName())) << error.toStdString();
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
        // The clip preview's first frame: none, and no crash.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.avi"));
        ASSERT_TRUE(testclips::WriteClip(path, bytes));
        EXPECT_TRUE(FirstAviFrame(path).isNull());
    }
    avidecoder::SetFolders({});
    EXPECT_NE(OpenBytes(bytes), nullptr);
}
