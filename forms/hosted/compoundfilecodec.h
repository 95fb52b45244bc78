#pragma once
// What the compound files ask of the module that reads and writes them:
// libgsf and the GLib libraries it brings are linked only into that module
// (platform/io/modules.h), loaded when the first state is read or written.

#include <QtPlugin>

#include "forms/hosted/compoundfile.h"

class ICompoundFileCodec {
public:
    virtual ~ICompoundFileCodec() = default;
    // As compoundfile::Read, Write and ReadClassId.
    virtual std::optional<CompoundStorage> Read(const QByteArray& bytes, QString* error) = 0;
    virtual QByteArray Write(const CompoundStorage& root, QString* error) = 0;
    virtual std::optional<CLSID> ReadClassId(const QByteArray& bytes) = 0;
};

#define SKENVAR_COMPOUND_FILE_IID "org.skenvar.CompoundFile/1"
Q_DECLARE_INTERFACE(ICompoundFileCodec, SKENVAR_COMPOUND_FILE_IID)

namespace compoundfile {

// The module's file name.
QString ModuleFileName();
// A codec to use instead of the module (null: the module again), or other
// folders to look for the module in (empty: the default ones). For tests
// and the fuzz targets.
void SetCodec(ICompoundFileCodec* codec);
void SetFolders(const QStringList& folders);

}  // namespace compoundfile
