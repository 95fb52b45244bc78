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
