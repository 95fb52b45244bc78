#pragma once
// The resources of a Windows module (a resource library), read as data: the
// DOS and PE headers, the section table and the resource directory tree
// (type -> name -> language). The module is never loaded or run. Every
// offset, size, count and RVA is checked against the file, and the tree is
// walked to its three levels only, so a bad or hostile file ends in a
// ReadError naming the file and the position.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/io/binaryreader.h"

constexpr uint32_t kResourceTypeBitmap = 2;  // RT_BITMAP
constexpr uint32_t kResourceTypeStr = 6;  // RT_STRING

struct PeResource {
    uint32_t type = 0;
    uint32_t id = 0;
    uint16_t language = 0;
    QByteArray data;
    // A type or resource named by text has its name here (its number is
    // then 0); the code page of its data entry.
    QString typeName;
    QString name;
    uint32_t codePage = 0;
    bool IsNamed() const { return !typeName.isEmpty() || !name.isEmpty(); }
};

// What locates the parts of a module: its COFF and optional headers, the
// resource directory and the section table, every field read bounded.
struct PeSectionHeader {
    qint64 headerAt = 0;  // the file offset of the section's header
    uint32_t virtualSize = 0;
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
    uint32_t flags = 0;
};

struct PeHeaders {
    static constexpr qint64 kSectionHeaderSize = 40;
    qint64 coff = 0;  // the COFF header, after the signature
    qint64 optional = 0;
    uint16_t optionalSize = 0;
    // Where the data directories begin, in the file; how many there are.
    qint64 directories = 0;
    uint32_t directoryCount = 0;
    // The resource directory; 0, 0 without one.
    uint32_t resourceRva = 0;
    uint32_t resourceSize = 0;
    std::vector<PeSectionHeader> sections;
    qint64 SectionTable() const { return optional + optionalSize; }
    qint64 SectionTableEnd() const {
        return SectionTable() + qint64(sections.size()) * kSectionHeaderSize;
    }
};

// Throws ReadError naming the file and the position.
PeHeaders ReadPeHeaders(const QByteArray& module, const QString& name);

class PeResources {
public:
    // Reads the resources of a module's bytes; name is the file for
    // messages. Throws ReadError.
    static PeResources Read(const QByteArray& bytes, const QString& name);

    // Every resource, those named by text included, by type, id and
    // language.
    const std::vector<PeResource>& All() const { return m_resources; }
    // The first (lowest language) resource of a type and id, both numbers;
    // null when none. Ids and Strings, too, see numbered resources only.
    const PeResource* Find(uint32_t type, uint32_t id) const;
    // The ids of a type, ascending, each once.
    std::vector<uint32_t> Ids(uint32_t type) const;

    // The non-empty strings of the string table by string id: block b holds
    // the strings (b - 1) * 16 + i, i = 0..15, each a u16 count of UTF-16
    // units. Throws ReadError on a block that runs short.
    std::map<uint32_t, QString> Strings() const;

private:
    QString m_name;
    std::vector<PeResource> m_resources;
};

// A bitmap resource (a device-independent bitmap without file header)
// decoded: the file header is built in front of it from its info header and
// colour table. A null image with *error set when the bitmap is bad.
QImage DecodeDibResource(const QByteArray& dib, QString* error);
