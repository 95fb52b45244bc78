#pragma once
// What the metafile conversion asks of the module that holds libemf2svg and
// libwmf (platform/io/modules.h), loaded when the first metafile is drawn.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtPlugin>

class IMetafileConverter {
public:
    virtual ~IMetafileConverter() = default;
    // The checked bytes (EmfForLibrary, WmfForLibrary) as SVG; empty with
    // *error set when the library cannot read them.
    virtual QByteArray EmfToSvg(QByteArray checked, QString* error) = 0;
    virtual QByteArray WmfToSvg(QByteArray checked, QString* error) = 0;
};

#define SKENVAR_METAFILE_CONVERTER_IID "org.skenvar.MetafileConverter/1"
Q_DECLARE_INTERFACE(IMetafileConverter, SKENVAR_METAFILE_CONVERTER_IID)

namespace metafile {

// The module's file name.
QString ModuleFileName();
// The converter, the module loaded on the first call; null with a message
// naming the module when it cannot be found or loaded.
IMetafileConverter* Converter(QString* error);
// A converter to use instead of the module (null: the module again), or
// other folders to look for the module in (empty: the default ones). For
// tests and the fuzz targets.
void SetConverter(IMetafileConverter* converter);
void SetFolders(const QStringList& folders);

}  // namespace metafile
