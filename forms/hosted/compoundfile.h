#pragma once
// OLE compound files in memory, as the state of a hosted control is kept in
// a graphic base: a root storage with its class id, its streams and its
// storages. Read and written through libgsf (in the compound file module,
// see compoundfilecodec.h), so that states written on Windows are read and
// their class id found.

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "forms/hosted/hostedcomponent.h"
#include "platform/com/comobject.h"

struct CompoundChild;

struct CompoundStorage {
    CLSID clsid;
    // In the order the file lists them.
    std::vector<std::pair<QString, QByteArray>> streams;
    std::vector<CompoundChild> storages;

    const QByteArray* Stream(const QString& name) const;
    // Creates or replaces a stream.
    void SetStream(const QString& name, QByteArray bytes);
    void AddStorage(const QString& name, CompoundStorage storage);
};

struct CompoundChild {
    QString name;
    CompoundStorage storage;
};

bool operator==(const CompoundStorage& a, const CompoundStorage& b);
bool operator==(const CompoundChild& a, const CompoundChild& b);

namespace compoundfile {

// Storages nested deeper than this, more entries than kMaxEntries or a
// stream larger than the file itself make a file unreadable.
constexpr int kMaxDepth = 16;
constexpr int kMaxEntries = 4096;
// Entry names are at most 31 UTF-16 units.
constexpr int kMaxNameLength = 31;

// An entry name a compound file can hold.
inline bool ValidName(const QString& name) {
    return !name.isEmpty() && name.size() <= kMaxNameLength && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(u':') && !name.contains(u'!');
}

// The tree of a compound file; nullopt with *error when the bytes are not
// one (or break the bounds above).
std::optional<CompoundStorage> Read(const QByteArray& bytes, QString* error = nullptr);
// The compound file of a tree; empty with *error when libgsf refuses it.
QByteArray Write(const CompoundStorage& root, QString* error = nullptr);
// Only the class id of the root storage of a file.
std::optional<CLSID> ReadClassId(const QByteArray& bytes);

}  // namespace compoundfile

// A storage that a control reads and writes its streams through; the tree
// belongs to the caller and outlives the object's use.
class CComponentStorage final : public ComObject<IComponentStorage> {
public:
    explicit CComponentStorage(CompoundStorage& storage) : m_storage(storage) {}
    HRESULT ReadStream(const QString& name, QByteArray* out) override;
    HRESULT WriteStream(const QString& name, const QByteArray& bytes) override;
    HRESULT StreamNames(QStringList* out) override;
    bool Written() const { return m_written; }

private:
    CompoundStorage& m_storage;
    bool m_written = false;
};
