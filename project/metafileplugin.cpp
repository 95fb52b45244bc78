// The metafile module: the libraries' converter as a plugin that the media
// forms load when the first metafile is drawn.

#include <QObject>

#include "project/librarymetafile.h"

class CMetafilePlugin : public QObject, public IMetafileConverter {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SKENVAR_METAFILE_CONVERTER_IID)
    Q_INTERFACES(IMetafileConverter)
public:
    QByteArray EmfToSvg(QByteArray checked, QString* error) override {
        return LibraryMetafileConverter().EmfToSvg(std::move(checked), error);
    }
    QByteArray WmfToSvg(QByteArray checked, QString* error) override {
        return LibraryMetafileConverter().WmfToSvg(std::move(checked), error);
    }
};

#include "metafileplugin.moc"
