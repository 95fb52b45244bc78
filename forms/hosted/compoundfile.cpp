/*
 * Keeps a compound file in memory as a tree of named streams and nested storages, and leaves its
 * conversion from and to bytes to a codec taken from one shared slot. Read, Write and ReadClassId
 * each ask the slot again, so they hold no codec between calls. CComponentStorage works directly
 * on one storage of the caller's tree: its writes change that tree at once, and producing file
 * bytes is a separate call to Write.
 */
#include "forms/hosted/compoundfile.h"

#include "forms/hosted/compoundfilecodec.h"
#include "platform/io/modules.h"

namespace {

modules::Slot<ICompoundFileCodec>& TheSlot() {
    // Allocated once and not deleted, so the slot outlasts static destruction at exit.
    static auto* slot = new modules::Slot<ICompoundFileCodec>(
        QStringLiteral("skv_compoundfile.so"), SKENVAR_COMPOUND_FILE_IID,
        QStringLiteral("compound file module"));
    return *slot;
}

ICompoundFileCodec* Codec(QString* error) {
    return TheSlot().Get(error);
}

}  // namespace

const QByteArray* CompoundStorage::Stream(const QString& name) const {
    // Names match without regard to case, so "Contents" finds "CONTENTS". The pointer leads into
    // the vector: adding a stream can invalidate it.
    for (const auto& [n, bytes] : streams)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return &bytes;
    return nullptr;
}

void CompoundStorage::AddStorage(const QString& name, CompoundStorage storage) {
    storages.push_back({name, std::move(storage)});
}

bool operator==(const CompoundStorage& a, const CompoundStorage& b) {
    return a.clsid == b.clsid && a.streams == b.streams && a.storages == b.storages;
}

bool operator==(const CompoundChild& a, const CompoundChild& b) {
    return a.name == b.name && a.storage == b.storage;
}

void CompoundStorage::SetStream(const QString& name, QByteArray bytes) {
    for (auto& [n, b] : streams)
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            // A replaced stream keeps its place and the spelling it was first stored with.
            b = std::move(bytes);
            return;
        }
    streams.emplace_back(name, std::move(bytes));
}

namespace compoundfile {

QString ModuleFileName() {
    return TheSlot().FileName();
}

void SetCodec(ICompoundFileCodec* codec) {
    TheSlot().Give(codec);
}

void SetFolders(const QStringList& folders) {
    TheSlot().SetFolders(folders);
}

std::optional<CompoundStorage> Read(const QByteArray& bytes, QString* error) {
    ICompoundFileCodec* codec = Codec(error);
    return codec ? codec->Read(bytes, error) : std::nullopt;
}

QByteArray Write(const CompoundStorage& root, QString* error) {
    ICompoundFileCodec* codec = Codec(error);
    return codec ? codec->Write(root, error) : QByteArray();
}

std::optional<CLSID> ReadClassId(const QByteArray& bytes) {
    // No error text is asked for, so a missing codec and an unreadable file both come back as
    // nullopt.
    ICompoundFileCodec* codec = Codec(nullptr);
    return codec ? codec->ReadClassId(bytes) : std::nullopt;
}

}  // namespace compoundfile

HRESULT CComponentStorage::ReadStream(const QString& name, QByteArray* out) {
    if (!out) return E_POINTER;
    const QByteArray* bytes = m_storage.Stream(name);
    if (!bytes) return STG_E_FILENOTFOUND;
    *out = *bytes;
    return S_OK;
}

HRESULT CComponentStorage::WriteStream(const QString& name, const QByteArray& bytes) {
    if (!compoundfile::ValidName(name)) return E_INVALIDARG;
    m_storage.SetStream(name, bytes);
    m_written = true;
    return S_OK;
}

HRESULT CComponentStorage::StreamNames(QStringList* out) {
    if (!out) return E_POINTER;
    out->clear();
    for (const auto& e : m_storage.streams) out->append(e.first);
    return S_OK;
}
