// The decoder module: the FFmpeg decoder as a plugin that the clip reader
// loads when the first clip is opened.

#include <QObject>

#include "platform/avi/ffmpegavidecoder.h"

class CAviDecoderPlugin : public QObject, public IAviDecoderFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SKENVAR_AVI_DECODER_IID)
    Q_INTERFACES(IAviDecoderFactory)
public:
    std::unique_ptr<IAviDecoder> Open(QIODevice& device, const QString& name,
                                      QString* error) override {
        return FfmpegAviDecoderFactory().Open(device, name, error);
    }
};

#include "avidecoderplugin.moc"
