/*
 * Builds the resource section of a module and puts it into a fresh DLL or into the bytes of an
 * existing one. ResourceSection sorts the resources into a tree of type, name and language and
 * lays it out for a given RVA, so the RVA must be settled before it is called. NewModule uses a
 * fixed address; ReplaceResources first checks the headers and picks the place. Both write the
 * checksum last, since it covers the finished bytes and their length. CResourceLibrary keeps the
 * original bytes beside an editable list and runs the writer when its bytes are asked for.
 */
#include "project/pewriter.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "platform/io/binarywriter.h"

namespace {

constexpr qint64 kSectionHeaderSize = PeHeaders::kSectionHeaderSize;
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kSecurityDirectory = 4;
constexpr uint32_t kInitializedData = 0x00000040;
constexpr uint32_t kResourceSectionFlags = 0x40000040;  // initialised data, readable
constexpr qint64 kPeOffset = 0x80;
constexpr qint64 kOptionalHeaderSize = 224;
// The largest module written (the reader's and the media sets' limit too).
constexpr qint64 kMaxModuleSize = qint64(512) << 20;

// Works in 64 bits, so a value near the 32-bit limit does not wrap before the caller tests it. The
// alignment is a divisor and must not be zero. 0x1058 aligned to 0x1000 gives 0x2000; an aligned
// value stays as it is.
uint64_t AlignUp(uint64_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

bool IsPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

void Put16(QByteArray& b, qint64 at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void Put32(QByteArray& b, qint64 at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = char((v >> (8 * k)) & 0xFF);
}

// A name or number of a directory entry; named entries come first, by
// their upper-case text, then numbered ones in ascending order.
struct EntryKey {
    QString name;
    uint32_t id = 0;
    // Case is folded for the order, but names that differ in case alone stay two entries: the
    // plain comparison settles the tie. Without it the map would take them for one key.
    bool operator<(const EntryKey& o) const {
        if (name.isEmpty() != o.name.isEmpty()) return !name.isEmpty();
        if (!name.isEmpty()) {
            const int c = name.toUpper().compare(o.name.toUpper());
            return c != 0 ? c < 0 : name < o.name;
        }
        return id < o.id;
    }
};

using LanguageMap = std::map<uint16_t, const PeResource*>;
using NameMap = std::map<EntryKey, LanguageMap>;
using TypeMap = std::map<EntryKey, NameMap>;

struct Section : PeSectionHeader {
    // The larger of the two sizes counts, so file data longer than the declared memory size still
    // keeps its range: address 0x1000 with sizes 0x58 and 0x200 ends at 0x1200.
    uint64_t VirtualEnd() const {
        return uint64_t(virtualAddress) + std::max(virtualSize, rawSize);
    }
    uint64_t RawEnd() const { return uint64_t(rawOffset) + rawSize; }
};

}  // namespace

// Two passes over one tree: the first gives every directory, string and data entry its offset, the
// second writes them and appends the data. With one numbered resource the root takes bytes 0 to
// 23, the type directory starts at 24, the language directory at 48, the data entry at 72 and the
// data at 88. An empty set gives a root of 16 zero bytes.
QByteArray PeWriter::ResourceSection(const std::vector<PeResource>& resources, uint32_t rva) {
    // The maps give the entry order a directory needs, whatever the order of the list. Two
    // resources with the same type, name and language share a slot, and the later one stays. The
    // leaves point into the caller's vector.
    TypeMap tree;
    for (const PeResource& r : resources)
        tree[EntryKey{r.typeName, r.typeName.isEmpty() ? r.type : 0}]
            [EntryKey{r.name, r.name.isEmpty() ? r.id : 0}][r.language] = &r;

    // Directories first, then their strings, the data entries, the data.
    uint32_t offset = 16 + 8 * uint32_t(tree.size());
    std::map<const NameMap*, uint32_t> typeDirs;
    std::map<const LanguageMap*, uint32_t> nameDirs;
    for (const auto& [type, names] : tree) {
        typeDirs[&names] = offset;
        offset += 16 + 8 * uint32_t(names.size());
    }
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names) {
            nameDirs[&languages] = offset;
            offset += 16 + 8 * uint32_t(languages.size());
        }
    std::map<QString, uint32_t> strings;
    // A text used by several types or names is stored once and shared. It takes a 16-bit length
    // and its UTF-16 units without a terminator, so a name of four letters needs 2 + 8 = 10 bytes.
    const auto addString = [&](const QString& s) {
        if (s.isEmpty() || strings.count(s)) return;
        strings[s] = offset;
        offset += 2 + 2 * uint32_t(s.size());
    };
    for (const auto& [type, names] : tree) {
        addString(type.name);
        for (const auto& [name, languages] : names) addString(name.name);
    }
    offset = uint32_t(AlignUp(offset, 4));
    std::map<const PeResource*, uint32_t> entries;
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names)
            for (const auto& [language, resource] : languages) {
                entries[resource] = offset;
                offset += 16;
            }

    QByteArray out(offset, '\0');
    const auto nameField = [&strings](const EntryKey& key) {
        return key.name.isEmpty() ? key.id : 0x80000000u | strings.at(key.name);
    };
    // A directory's counts of named and numbered entries.
    const auto counts = [&out](uint32_t at, const auto& keys) {
        uint16_t named = 0;
        for (const auto& entry : keys) named += entry.first.name.isEmpty() ? 0 : 1;
        Put16(out, at + 12, named);
        Put16(out, at + 14, uint16_t(keys.size() - named));
    };
    counts(0, tree);
    uint32_t k = 0;
    for (const auto& [type, names] : tree) {
        const uint32_t typeAt = typeDirs.at(&names);
        Put32(out, 16 + 8 * k, nameField(type));
        // The high bit marks the target as another directory. The leaf entries below leave it
        // clear, since they lead to a data entry.
        Put32(out, 16 + 8 * k + 4, 0x80000000u | typeAt);
        ++k;
        counts(typeAt, names);
        uint32_t j = 0;
        for (const auto& [name, languages] : names) {
            const uint32_t nameAt = nameDirs.at(&languages);
            const uint32_t entry = typeAt + 16 + 8 * j++;
            Put32(out, entry, nameField(name));
            Put32(out, entry + 4, 0x80000000u | nameAt);
            Put16(out, nameAt + 14, uint16_t(languages.size()));
            uint32_t i = 0;
            for (const auto& [language, resource] : languages) {
                const uint32_t leaf = nameAt + 16 + 8 * i++;
                Put32(out, leaf, language);
                Put32(out, leaf + 4, entries.at(resource));
            }
        }
    }
    for (const auto& [text, at] : strings) {
        Put16(out, at, uint16_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i)
            Put16(out, at + 2 + 2 * i, text[i].unicode());
    }
    // The map is ordered by address and the resources lie in one vector, so the data follows the
    // order of the list, wherever the vector sits in memory.
    for (const auto& [resource, at] : entries) {
        out.resize(qsizetype(AlignUp(uint64_t(out.size()), 8)), '\0');
        // A data entry holds an RVA, unlike the offsets above, which count from the start of the
        // section. A section that moves must therefore be rebuilt: at RVA 0x1000, data at offset
        // 88 is listed as 0x1058.
        Put32(out, at, rva + uint32_t(out.size()));
        Put32(out, at + 4, uint32_t(resource->data.size()));
        Put32(out, at + 8, resource->codePage);
        out.append(resource->data);
    }
    return out;
}

// checksumAt has to be even, because the field is left out as the two words at checksumAt and
// checksumAt + 2. What is stored there has no effect on the sum.
uint32_t PeWriter::Checksum(const QByteArray& module, qint64 checksumAt) {
    uint64_t sum = 0;
    const qint64 n = module.size();
    for (qint64 i = 0; i < n; i += 2) {
        if (i == checksumAt || i == checksumAt + 2) continue;
        const uint16_t word =
            uint16_t(uint8_t(module[i]) | (i + 1 < n ? uint8_t(module[i + 1]) << 8 : 0));
        sum += word;
        // The carry is added back at once: 0xFFFF plus 0x0002 is 0x10001, which folds to 0x0002.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return uint32_t(sum + uint64_t(n));
}

// The headers take 0x200 bytes and the section follows at that offset. The buffer has its full
// header size from the start, since the patches below do not grow it. Fields that are not written,
// such as the time stamp and the entry point, stay zero, so the output depends on the resources
// alone.
QByteArray PeWriter::NewModule(const std::vector<PeResource>& resources) {
    const uint32_t rva = kSectionAlignment;
    const QByteArray section = ResourceSection(resources, rva);
    const uint32_t rawSize = uint32_t(AlignUp(uint64_t(section.size()), kFileAlignment));
    QByteArray b(kFileAlignment, '\0');
    // The DOS header and the stub that says the module is not a program.
    static const uint16_t kDosHeader[] = {0x5A4D, 0x90, 3, 0, 4, 0, 0xFFFF, 0, 0xB8, 0, 0, 0, 0x40};
    for (size_t i = 0; i < std::size(kDosHeader); ++i) Put16(b, qint64(2 * i), kDosHeader[i]);
    Put32(b, 0x3C, uint32_t(kPeOffset));
    static const unsigned char kStub[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                          0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
    b.replace(0x40, qsizetype(sizeof kStub), reinterpret_cast<const char*>(kStub), sizeof kStub);
    const QByteArray text = "This program cannot be run in DOS mode.\r\r\n$";
    // The 14 bytes of code and 43 of text end at 0x79, before the signature at 0x80. A longer text
    // would be overwritten by it.
    b.replace(0x40 + qsizetype(sizeof kStub), text.size(), text);

    b.replace(kPeOffset, 4, QByteArray("PE\0\0", 4));
    const qint64 coff = kPeOffset + 4;
    Put16(b, coff, 0x14C);  // i386
    Put16(b, coff + 2, 1);  // one section
    Put16(b, coff + 16, uint16_t(kOptionalHeaderSize));
    Put16(b, coff + 18, 0x2102);  // executable image, 32-bit, DLL
    const qint64 opt = coff + 20;
    Put16(b, opt, 0x10B);  // PE32
    Put32(b, opt + 8, rawSize);
    Put32(b, opt + 20, rva);  // base of code
    Put32(b, opt + 24, rva);  // base of data
    Put32(b, opt + 28, kImageBase);
    Put32(b, opt + 32, kSectionAlignment);
    Put32(b, opt + 36, kFileAlignment);
    Put16(b, opt + 40, 4);  // operating system 4.0
    Put16(b, opt + 48, 4);  // subsystem 4.0
    // Rounded to the memory alignment, not the file's: a section of 88 bytes at 0x1000 ends at
    // 0x1058 and gives 0x2000, while its raw size is 0x200.
    Put32(b, opt + 56,
          uint32_t(AlignUp(uint64_t(rva) + uint64_t(section.size()), kSectionAlignment)));
    Put32(b, opt + 60, kFileAlignment);  // size of the headers
    Put16(b, opt + 68, 2);               // Windows GUI
    Put32(b, opt + 72, 0x100000);
    Put32(b, opt + 76, 0x1000);
    Put32(b, opt + 80, 0x100000);
    Put32(b, opt + 84, 0x1000);
    Put32(b, opt + 92, 16);
    Put32(b, opt + 96 + 8 * kResourceDirectory, rva);
    Put32(b, opt + 100 + 8 * kResourceDirectory, uint32_t(section.size()));
    const qint64 header = opt + kOptionalHeaderSize;
    b.replace(header, 8, QByteArray(".rsrc\0\0\0", 8));
    Put32(b, header + 8, uint32_t(section.size()));
    Put32(b, header + 12, rva);
    Put32(b, header + 16, rawSize);
    Put32(b, header + 20, kFileAlignment);
    Put32(b, header + 36, kResourceSectionFlags);
    b.append(section);
    b.resize(qsizetype(kFileAlignment) + rawSize, '\0');
    Put32(b, opt + 64, Checksum(b, opt + 64));
    return b;
}

// Validates first, then chooses the place, then builds and patches a copy, so a failed check
// leaves nothing half done. The place is the present resource section if nothing lies behind it,
// otherwise a new section after the others.
QByteArray PeWriter::ReplaceResources(const QByteArray& module, const QString& name,
                                      const std::vector<PeResource>& resources) {
    const PeHeaders h = ReadPeHeaders(module, name);
    BinaryReader r(module, name);
    const qint64 coff = h.coff;
    const qint64 opt = h.optional;
    const qint64 directories = h.directories;
    const uint32_t directoryCount = h.directoryCount;
    const uint32_t resourceRva = h.resourceRva;
    if (h.optionalSize < directories - opt + 8 * (kResourceDirectory + 1))
        r.FailAt(opt, QStringLiteral("no resource directory in the optional header"));
    if (directoryCount <= kResourceDirectory)
        r.FailAt(directories - 4, QStringLiteral("no resource directory entry"));
    r.Seek(opt + 32);
    const uint32_t sectionAlignment = r.U32();
    const uint32_t fileAlignment = r.U32();
    r.Seek(opt + 60);
    const uint32_t headersSize = r.U32();
    if (!IsPowerOfTwo(fileAlignment) || fileAlignment > 0x10000 ||
        !IsPowerOfTwo(sectionAlignment) || sectionAlignment < fileAlignment)
        r.FailAt(opt + 32, QStringLiteral("bad section or file alignment"));
    const uint16_t sectionCount = uint16_t(h.sections.size());
    std::vector<Section> sections;
    for (const PeSectionHeader& header : h.sections) {
        Section s;
        static_cast<PeSectionHeader&>(s) = header;
        // A section without file data has no meaningful offset, so its offset is not tested, here
        // and in the checks below.
        if (s.rawSize && s.RawEnd() > uint64_t(module.size()))
            r.FailAt(s.headerAt, QStringLiteral("section data beyond the end of the file"));
        sections.push_back(s);
    }
    const qint64 tableEnd = h.SectionTableEnd();
    // The headers hold the section table, and no section's data lies in
    // them: the headers are patched where they are.
    if (uint64_t(tableEnd) > headersSize)
        r.FailAt(opt + 60, QStringLiteral("the headers are smaller than the section table"));
    if (headersSize > uint64_t(module.size()))
        r.FailAt(opt + 60, QStringLiteral("the headers are larger than the file"));
    for (const Section& s : sections)
        if (s.rawSize && s.rawOffset < headersSize)
            r.FailAt(s.headerAt, QStringLiteral("section data inside the headers"));
    // Sections one after the other in memory: an address names one section.
    {
        std::vector<const Section*> byAddress;
        for (const Section& s : sections) byAddress.push_back(&s);
        std::sort(byAddress.begin(), byAddress.end(), [](const Section* a, const Section* b) {
            return a->virtualAddress < b->virtualAddress;
        });
        // Equal addresses are tested apart from the overlap, since an empty section ends where it
        // starts and the second test alone would let it share an address.
        for (size_t i = 1; i < byAddress.size(); ++i)
            if (byAddress[i]->virtualAddress == byAddress[i - 1]->virtualAddress ||
                byAddress[i]->virtualAddress < byAddress[i - 1]->VirtualEnd())
                r.FailAt(byAddress[i]->headerAt, QStringLiteral("sections overlap"));
    }

    uint64_t virtualEnd = AlignUp(headersSize, sectionAlignment);
    uint64_t rawEnd = headersSize;
    for (const Section& s : sections) {
        virtualEnd = std::max(virtualEnd, s.VirtualEnd());
        if (s.rawSize) rawEnd = std::max(rawEnd, s.RawEnd());
    }
    // The resource section is rebuilt where it is when it is the last
    // section both in memory and in the file and its directory opens it.
    const Section* resource = nullptr;
    for (const Section& s : sections)
        if (resourceRva != 0 && s.virtualAddress == resourceRva) resource = &s;
    // Both ends must be the furthest ones, or a longer resource section would run into its
    // neighbour, in memory or in the file.
    const bool inPlace = resource && resource->VirtualEnd() == virtualEnd &&
                         (resource->rawSize == 0 || resource->RawEnd() == rawEnd);

    QByteArray out;
    uint64_t rva = 0;
    qint64 header = 0;
    uint64_t rawOffset = 0;
    if (inPlace) {
        rva = resource->virtualAddress;
        header = resource->headerAt;
        rawOffset = resource->rawSize ? resource->rawOffset : AlignUp(rawEnd, fileAlignment);
    } else {
        // A new section after the last: its header needs room before the
        // first section's data.
        uint64_t firstData = headersSize;
        for (const Section& s : sections)
            if (s.rawSize) firstData = std::min<uint64_t>(firstData, s.rawOffset);
        // A header takes 40 bytes: a table that ends at 0x1A0 would then reach 0x1C8, which fits
        // before data at 0x200. Data is not moved to make room.
        if (uint64_t(tableEnd) + kSectionHeaderSize > firstData)
            r.FailAt(tableEnd, QStringLiteral("no room for another section header"));
        rva = AlignUp(virtualEnd, sectionAlignment);
        header = tableEnd;
        rawOffset = AlignUp(rawEnd, fileAlignment);
    }
    if (rawOffset > uint64_t(kMaxModuleSize) || rva > 0xFFFFFFFFull)
        r.FailAt(header, QStringLiteral("sections beyond the module's limits"));
    const QByteArray section = ResourceSection(resources, uint32_t(rva));
    const uint64_t rawSize = AlignUp(uint64_t(section.size()), fileAlignment);
    if (rawOffset + rawSize > uint64_t(kMaxModuleSize) ||
        rva + uint64_t(section.size()) > 0xFFFFFFFFull)
        r.FailAt(header, QStringLiteral("resources too large"));
    // Whatever followed the last section (a signature) is left out: it
    // no longer matches.
    out = module.left(std::min<qint64>(module.size(), qint64(rawOffset)));
    out.resize(qint64(rawOffset), '\0');
    out.append(section);
    out.resize(qint64(rawOffset + rawSize), '\0');
    // A section rebuilt in place keeps its name and flags. Otherwise the old resource section, if
    // there is one, stays in the file as it was, and the directory entry is turned to the new one.
    if (!inPlace) {
        out.replace(header, 8, QByteArray(".rsrc\0\0\0", 8));
        Put32(out, header + 24, 0);
        Put32(out, header + 28, 0);
        Put32(out, header + 32, 0);
        Put32(out, header + 36, kResourceSectionFlags);
        Put16(out, coff + 2, uint16_t(sectionCount + 1));
    }
    Put32(out, header + 8, uint32_t(section.size()));
    Put32(out, header + 12, uint32_t(rva));
    Put32(out, header + 16, uint32_t(rawSize));
    Put32(out, header + 20, uint32_t(rawOffset));

    // The header fields that describe the sections.
    uint64_t imageEnd = rva + uint64_t(section.size());
    uint64_t initialized = 0;
    for (const Section& s : sections) {
        // The list still has the old sizes of the rebuilt section; its new ones are counted from
        // rva and rawSize instead.
        if (inPlace && &s == resource) continue;
        imageEnd = std::max(imageEnd, s.VirtualEnd());
        if (s.flags & kInitializedData) initialized += s.rawSize;
    }
    initialized += rawSize;
    Put32(out, opt + 56, uint32_t(std::min<uint64_t>(AlignUp(imageEnd, sectionAlignment), 0xFFFFFFFFu)));
    Put32(out, opt + 8, uint32_t(std::min<uint64_t>(initialized, 0xFFFFFFFFu)));
    Put32(out, directories + 8 * kResourceDirectory, uint32_t(rva));
    Put32(out, directories + 8 * kResourceDirectory + 4, uint32_t(section.size()));
    if (directoryCount > kSecurityDirectory) {
        Put32(out, directories + 8 * kSecurityDirectory, 0);
        Put32(out, directories + 8 * kSecurityDirectory + 4, 0);
    }
    Put32(out, opt + 64, Checksum(out, opt + 64));
    return out;
}

// ----- CResourceLibrary -----

namespace {

QString ResourceText(const PeResource& r) {
    const QString type = !r.typeName.isEmpty()           ? r.typeName
                         : r.type == kResourceTypeBitmap ? QStringLiteral("bitmap")
                         : r.type == kResourceTypeStr    ? QStringLiteral("string block")
                                                         : QStringLiteral("type %1").arg(r.type);
    const QString id = r.name.isEmpty() ? QString::number(r.id) : r.name;
    return QStringLiteral("%1 %2, language 0x%3")
        .arg(type, id, QStringLiteral("%1").arg(r.language, 4, 16, QLatin1Char('0')));
}

// The file offset of the resource directory, for the message.
qint64 ResourceDirectoryAt(const QByteArray& module, const QString& name) {
    // Turns the directory's RVA into a file offset through the section that contains it: RVA
    // 0x1010 in a section at 0x1000 with data at 0x200 gives 0x210. Without a matching section the
    // position is 0.
    const PeHeaders headers = ReadPeHeaders(module, name);
    for (const PeSectionHeader& s : headers.sections)
        if (headers.resourceRva >= s.virtualAddress &&
            headers.resourceRva - s.virtualAddress < std::max(s.virtualSize, s.rawSize))
            return qint64(s.rawOffset) + (headers.resourceRva - s.virtualAddress);
    return 0;
}

}  // namespace

// Besides reading the list, it rejects at once what could not be written back, so the problem
// shows when the file is opened and not after it has been edited.
CResourceLibrary CResourceLibrary::Read(const QByteArray& module, const QString& name) {
    CResourceLibrary library;
    library.m_module = module;
    library.m_name = name;
    library.m_resources = PeResources::Read(module, name).All();
    // A directory may list one type, name and language twice; written back
    // it would hold one of them, so such a module is not taken for editing.
    QStringList twice;
    const auto key = [](const PeResource& r) {
        return std::tie(r.typeName, r.type, r.name, r.id, r.language);
    };
    // Comparing neighbours is enough because the reader delivers the list in order. A third copy
    // finds its text already at the back of the list and is not reported twice.
    for (size_t i = 1; i < library.m_resources.size(); ++i)
        if (key(library.m_resources[i]) == key(library.m_resources[i - 1]) &&
            (twice.isEmpty() || twice.back() != ResourceText(library.m_resources[i])))
            twice << ResourceText(library.m_resources[i]);
    if (!twice.isEmpty())
        throw ReadError(name, ResourceDirectoryAt(module, name),
                        QStringLiteral("the resource directory lists %1 more than once")
                            .arg(twice.join(QStringLiteral("; "))));
    // The module must take a new resource section before it is edited.
    (void)PeWriter::ReplaceResources(module, name, library.m_resources);
    return library;
}

CResourceLibrary CResourceLibrary::New(const QString& name) {
    CResourceLibrary library;
    library.m_name = name;
    return library;
}

// The pointer leads into the list, so an Update that adds or a Remove can leave it dangling.
// Resources named by text are skipped, as the number of a named part is 0 and would match a
// request for 0.
const PeResource* CResourceLibrary::Find(uint32_t type, uint32_t id, uint16_t language) const {
    for (const PeResource& r : m_resources)
        if (!r.IsNamed() && r.type == type && r.id == id && r.language == language) return &r;
    return nullptr;
}

std::vector<uint32_t> CResourceLibrary::Ids(uint32_t type, uint16_t language) const {
    std::set<uint32_t> ids;
    for (const PeResource& r : m_resources)
        if (!r.IsNamed() && r.type == type && r.language == language) ids.insert(r.id);
    return {ids.begin(), ids.end()};
}

std::vector<uint16_t> CResourceLibrary::Languages() const {
    std::set<uint16_t> languages;
    for (const PeResource& r : m_resources)
        if (!r.IsNamed() && (r.type == kResourceTypeBitmap || r.type == kResourceTypeStr))
            languages.insert(r.language);
    return {languages.begin(), languages.end()};
}

// A replaced resource keeps its place and code page; a new one goes to the end with code page 0.
// The list is then no longer sorted, which the writer does not need, as its tree sorts the
// entries.
void CResourceLibrary::Update(uint32_t type, uint32_t id, uint16_t language, QByteArray data) {
    for (PeResource& r : m_resources)
        if (!r.IsNamed() && r.type == type && r.id == id && r.language == language) {
            r.data = std::move(data);
            return;
        }
    PeResource added;
    added.type = type;
    added.id = id;
    added.language = language;
    added.data = std::move(data);
    m_resources.push_back(std::move(added));
}

bool CResourceLibrary::Remove(uint32_t type, uint32_t id, uint16_t language) {
    return std::erase_if(m_resources, [&](const PeResource& r) {
               return !r.IsNamed() && r.type == type && r.id == id && r.language == language;
           }) > 0;
}

// An empty m_module, as New leaves it, selects a fresh DLL. The original bytes are not changed, so
// repeated calls start from the same module.
QByteArray CResourceLibrary::Bytes() const {
    if (m_module.isEmpty()) return PeWriter::NewModule(m_resources);
    return PeWriter::ReplaceResources(m_module, m_name, m_resources);
}
