#pragma once
// The part of an External Text, Bitmap Image or metafile reference record
// that names its media entry: the source (a file, or a resource library) as a
// counted name, then the resource id; and the counted reference by which a
// form holds the entry itself.

#include <QString>
#include <cstdint>
#include <utility>

class BinaryReader;
class BinaryWriter;

// Readers keep the name in a buffer of this many characters and a NUL.
constexpr int kMaxMediaSourceName = 259;

// A name too long for the buffer is consumed whole and kept cut, so the rest
// of the record stays in step.
void ReadMediaReference(BinaryReader& r, QString& sourceName, uint32_t& resourceId);
// The name is cut to what a reader's buffer holds: in a multibyte code page
// it may take more bytes than it has characters.
void WriteMediaReference(BinaryWriter& w, const QString& sourceName, uint32_t resourceId);
// "Resource <name> (id = <id>) not found!" (string kIdsMediaNotFound); the
// table's format, when given, has %s for the name and %d for the id.
constexpr uint32_t kIdsMediaNotFound = 1126;
QString MediaNotFoundText(const QString& sourceName, uint32_t resourceId,
                          const QString& format = {});

// A counted reference on a media entry (any class with AddRef and Release).
template <class Entry>
class MediaRef {
public:
    MediaRef() = default;
    // Takes over a reference already counted (as the sets' Acquire gives it).
    static MediaRef Adopt(Entry* entry) {
        MediaRef ref;
        ref.m_entry = entry;
        return ref;
    }
    MediaRef(const MediaRef& other) : m_entry(other.m_entry) {
        if (m_entry) m_entry->AddRef();
    }
    MediaRef& operator=(const MediaRef& other) {
        if (other.m_entry) other.m_entry->AddRef();
        Entry* old = std::exchange(m_entry, other.m_entry);
        if (old) old->Release();
        return *this;
    }
    ~MediaRef() { Reset(); }

    Entry* Get() const { return m_entry; }
    explicit operator bool() const { return m_entry != nullptr; }
    void Reset() {
        if (Entry* old = std::exchange(m_entry, nullptr)) old->Release();
    }

private:
    Entry* m_entry = nullptr;
};
