#pragma once
// Writing resource libraries, as data: a new resource-only module (a
// 32-bit DLL with one resource section and no code), and an existing
// module whose resources are replaced by a new set. Only the resource
// section, the header fields that describe it and the checksum change; a
// resource section that cannot grow where it is goes after the last
// section. Every field of the module that is used is checked first, so a
// bad or hostile file ends in a ReadError naming it, never in a wrong
// file. CResourceLibrary edits the resources of one module in memory.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "project/peresources.h"

class PeWriter {
public:
    static constexpr uint32_t kSectionAlignment = 0x1000;
    static constexpr uint32_t kFileAlignment = 0x200;
    static constexpr uint32_t kImageBase = 0x10000000;

    // A resource-only DLL holding the resources. The same resources give
    // the same bytes.
    static QByteArray NewModule(const std::vector<PeResource>& resources);
    // The module with its resources replaced by the set. Throws ReadError
    // when the module's headers cannot be read or cannot take a resource
    // section.
    static QByteArray ReplaceResources(const QByteArray& module, const QString& name,
                                       const std::vector<PeResource>& resources);
    // A resource section (directories, names, data entries, data) for the
    // resources, laid out to start at the RVA.
    static QByteArray ResourceSection(const std::vector<PeResource>& resources, uint32_t rva);
    // The checksum of the optional header: the file's 16-bit words summed
    // with carries folded, the checksum field itself left out, plus the
    // file's length.
    static uint32_t Checksum(const QByteArray& module, qint64 checksumAt);
};

class CResourceLibrary {
public:
    CResourceLibrary() = default;
    // The resources of a module's bytes; name is the file for messages.
    // Throws ReadError.
    static CResourceLibrary Read(const QByteArray& module, const QString& name);
    // An empty resource-only module to fill.
    static CResourceLibrary New(const QString& name);

    const QString& Name() const { return m_name; }
    const std::vector<PeResource>& Resources() const { return m_resources; }
    // The numbered resource of a type, id and language; null when none.
    const PeResource* Find(uint32_t type, uint32_t id, uint16_t language) const;
    // The ids of a type in a language, ascending.
    std::vector<uint32_t> Ids(uint32_t type, uint16_t language) const;
    // Every language that a numbered bitmap or string block has, ascending.
    std::vector<uint16_t> Languages() const;
    // Adds or replaces the numbered resource.
    void Update(uint32_t type, uint32_t id, uint16_t language, QByteArray data);
    // False when there is no such resource.
    bool Remove(uint32_t type, uint32_t id, uint16_t language);
    // The module with the resources as they are now. Throws ReadError.
    QByteArray Bytes() const;

private:
    QByteArray m_module;
    QString m_name;
    std::vector<PeResource> m_resources;
};
