#pragma once
// What the clip reader asks of the module that decodes clips. FFmpeg and the
// many libraries it brings are linked only into that module, which the
// editor loads from its own module folder when the first clip is opened, so
// that starting the editor does not pay for them.

#include <QIODevice>
#include <QImage>
#include <QString>
#include <QtPlugin>
#include <cstdint>
#include <memory>

struct AviFrame;

// One clip's video stream, from its first frame on.
class IAviDecoder {
public:
    virtual ~IAviDecoder() = default;
    // The frame size the stream states.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The length and the frame time the demuxer found, for a file whose
    // stream header cannot be read.
    virtual uint32_t StreamFrameCount() const = 0;
    virtual uint32_t StreamFrameTimeMs() const = 0;
    // The next frame as the export writes it; false after the last one or
    // when a frame cannot be decoded (then error says why).
    virtual bool NextFrame(AviFrame& out, QString* error) = 0;
    // The next frame as the screen shows it: an opaque Format_RGB32 image of
    // the clip's size. An image of that size and format that nothing else
    // shares is written over in place.
    virtual bool NextImage(QImage& out, QString* error) = 0;
    // Back to the first frame; false when the file cannot be read again.
    virtual bool Rewind() = 0;
};

class IAviDecoderFactory {
public:
    virtual ~IAviDecoderFactory() = default;
    // The clip on a seekable device, which stays the caller's and outlives
    // the decoder; name is for messages. Null with a message when the file is
    // not an AVI file with a video stream that can be decoded.
    virtual std::unique_ptr<IAviDecoder> Open(QIODevice& device, const QString& name,
                                              QString* error) = 0;
};

#define SKENVAR_AVI_DECODER_IID "org.skenvar.AviDecoder/1"
Q_DECLARE_INTERFACE(IAviDecoderFactory, SKENVAR_AVI_DECODER_IID)

// Where the decoder comes from. By default the module, looked for in the
// program's module folder (platform/io/modules.h); tests and the fuzz
// target may hand one in.
namespace avidecoder {

// The module's file name.
QString ModuleFileName();
// The folders looked in, first to last.
QStringList DefaultFolders();
// The factory, the module loaded on the first call; null with a message
// naming the module when it cannot be found or loaded.
IAviDecoderFactory* Factory(QString* error);
// A factory to use instead of the module (null: the module again), or other
// folders to look for the module in (empty: the default ones). For tests.
void SetFactory(IAviDecoderFactory* factory);
void SetFolders(const QStringList& folders);
// Whether the module has been loaded into the process.
bool ModuleLoaded();

}  // namespace avidecoder
