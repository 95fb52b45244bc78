#pragma once
// An AVI clip as the Video form, its block's preview and the Windows CE
// export read it: the frame size, the frame time and the number of frames of
// its first video stream, and its frames decoded one after the other. The
// file is read through a device of ours (never by name through FFmpeg's own
// protocols) and only as AVI; frames come out as 8 bits per pixel with a
// palette when the stream decodes to palette colours, else as 24-bit BGR,
// or as the screen shows them. The decoding is the decoder module's (see
// avidecoder.h), loaded with the first clip.

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// One decoded frame: rows from the top, each width x bitCount / 8 bytes
// with no padding.
struct AviFrame {
    int width = 0;
    int height = 0;
    int bitCount = 24;  // 8 (palette) or 24 (B, G, R)
    // 0x00RRGGBB; the frame's palette when bitCount is 8.
    std::array<uint32_t, 256> palette{};
    QByteArray bits;

    int RowBytes() const { return width * bitCount / 8; }
    QImage ToImage() const;
};

class CAviClip {
public:
    // Larger frames are refused: a clip is a small picture on a screen.
    static constexpr int kMaxSide = 4096;
    // The frame time of a stream whose rate says none.
    static constexpr uint32_t kDefaultFrameTimeMs = 50;

    // The clip read from a seekable device, which the clip keeps; name is
    // for messages only. Null with a message in error when it is not an AVI
    // file with a video stream that can be decoded.
    static std::unique_ptr<CAviClip> Open(std::unique_ptr<QIODevice> device, const QString& name,
                                          QString* error);
    static std::unique_ptr<CAviClip> OpenFile(const QString& path, QString* error);
    ~CAviClip();
    CAviClip(const CAviClip&) = delete;
    CAviClip& operator=(const CAviClip&) = delete;

    // The frame size that the file's stream header states.
    int Width() const;
    int Height() const;
    // The stream's length in frames, as its header states.
    uint32_t FrameCount() const;
    // Milliseconds per frame: scale x 1000 / rate, truncated; the default
    // when the rate is 0 or the result is.
    uint32_t FrameTimeMs() const;

    // The next frame from the stream's start on; nullopt after the last one
    // or when a frame cannot be decoded (then error says why). Every frame
    // of a clip has the size and the bit depth of its first.
    std::optional<AviFrame> NextFrame(QString* error = nullptr);
    // The next frame as the screen shows it (an opaque Format_RGB32 image,
    // written over in place when it is one of the clip's size that nothing
    // else shares); false where NextFrame gives nullopt.
    bool NextImage(QImage& image, QString* error = nullptr);
    // Back to the first frame; false when the file cannot be read again.
    bool Rewind();

private:
    struct Impl;
    explicit CAviClip(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// The first frame of a clip file as an image; null when there is none.
QImage FirstAviFrame(const QString& path, QSize* size = nullptr);
