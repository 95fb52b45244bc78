// The compound file module: the libgsf codec as a plugin that the hosted
// forms load when the first control state is read or written.

#include <QObject>

#include "forms/hosted/gsfcompoundfile.h"

class CCompoundFilePlugin : public QObject, public ICompoundFileCodec {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SKENVAR_COMPOUND_FILE_IID)
    Q_INTERFACES(ICompoundFileCodec)
public:
    std::optional<CompoundStorage> Read(const QByteArray& bytes, QString* error) override {
        return GsfCompoundFileCodec().Read(bytes, error);
    }
    QByteArray Write(const CompoundStorage& root, QString* error) override {
        return GsfCompoundFileCodec().Write(root, error);
    }
    std::optional<CLSID> ReadClassId(const QByteArray& bytes) override {
        return GsfCompoundFileCodec().ReadClassId(bytes);
    }
};

#include "compoundfileplugin.moc"
