/*
 * Extracts the resources of a Windows PE module held in memory and decodes its bitmap resources to
 * images. ReadPeHeaders locates the resource directory and the sections, and PeResources::Read
 * passes them to a walker that descends the directory tree and copies out each leaf. The sorted
 * result is what the lookups by type and id rely on. Damaged module structures raise a ReadError,
 * whereas the bitmap decoder returns a null image and a reason.
 */
#include "project/peresources.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <set>

namespace {

constexpr int kMaxSections = 96;  // the PE format's own limit
constexpr uint32_t kMaxEntriesPerDir = 4096;
constexpr size_t kMaxResources = 65536;
constexpr int kLevels = 3;  // type, name, language

// Holds references to the caller's bytes and name, so it must not outlive them. The visited
// offsets, the byte total and the current names build up during the walk, so an object serves for
// one Walk: a second would find the root already visited and fail.
class ResourceWalker {
public:
    ResourceWalker(const QByteArray& bytes, const QString& name,
                   std::vector<PeSectionHeader> sections,
                   uint32_t rootRva, uint32_t rootSize)
        : m_bytes(bytes), m_name(name), m_sections(std::move(sections)) {
        // The 16 bytes asked for are the fixed header of the root directory, which must lie inside
        // a section. The declared size is then cut to what the file still holds, so a too large
        // value cannot move the end of the tree past the data.
        m_rootOffset = FileOffset(rootRva, 16, 0);
        // The directory tree lies in the resource section's data.
        m_rootEnd = m_rootOffset + std::min<int64_t>(rootSize, m_bytes.size() - m_rootOffset);
    }

    std::vector<PeResource> Walk() {
        std::vector<PeResource> out;
        // Carries the numeric ids from the root down to the leaf; the names of named entries
        // travel beside it in m_names.
        uint32_t path[kLevels] = {};
        WalkDirectory(0, 0, path, out);
        return out;
    }

    // A directory string: a count of UTF-16 units and the units, inside
    // the directory tree.
    QString ReadName(uint32_t relative) const {
        // A name of 3 units at offset 0x100 takes its count from 0x100 and 6 bytes of text from
        // 0x102.
        BinaryReader head = At(relative, 2);
        const uint16_t length = head.U16();
        if (length == 0) Fail(m_rootOffset + relative, QStringLiteral("empty resource name"));
        BinaryReader units = At(relative + 2, qint64(length) * 2);
        QString name(length, Qt::Uninitialized);
        for (int k = 0; k < length; ++k) name[k] = QChar(units.U16());
        return name;
    }

private:
    // Being noreturn, it lets FileOffset end in a failure without a return value.
    [[noreturn]] void Fail(int64_t pos, const QString& what) const {
        throw ReadError(m_name, pos, what);
    }

    // The file offset of length bytes at an RVA, inside one section's raw data.
    int64_t FileOffset(uint32_t rva, uint32_t length, int64_t where) const {
        // Uses the raw size, not the virtual one, since only raw data is present in the file. With
        // a section at RVA 0x2000 whose raw data starts at 0x600, RVA 0x2010 gives offset 0x610.
        for (const PeSectionHeader& s : m_sections) {
            const uint64_t start = s.virtualAddress;
            const uint64_t size = s.rawSize;
            // The sum is made in 64 bits; in 32 bits an RVA near the top plus a length would wrap
            // round and seem to fit.
            if (rva < start || uint64_t(rva) + length > start + size) continue;
            const uint64_t offset = uint64_t(s.rawOffset) + (rva - start);
            if (offset + length > uint64_t(m_bytes.size()))
                Fail(where, QStringLiteral("resource data beyond the end of the file"));
            return int64_t(offset);
        }
        Fail(where, QStringLiteral("resource address 0x%1 outside the sections").arg(rva, 0, 16));
    }

    // A structure at an offset relative to the resource directory's start.
    BinaryReader At(uint32_t relative, qint64 length) const {
        // Checked against the end of the tree before seeking. The reader handed back covers just
        // the requested length.
        const int64_t pos = m_rootOffset + int64_t(relative);
        if (pos + length > m_rootEnd || pos + length > m_bytes.size())
            Fail(pos, QStringLiteral("resource directory entry out of bounds"));
        BinaryReader r(m_bytes, m_name);
        r.Seek(pos);
        return r.Sub(length);
    }

    // Offsets are relative to the root directory. Each is accepted once, so a directory reached
    // through two entries fails just like a true loop, which also bounds the work.
    void WalkDirectory(uint32_t relative, int level, uint32_t* path, std::vector<PeResource>& out) {
        if (!m_visited.insert(relative).second)
            Fail(m_rootOffset + relative, QStringLiteral("resource directory loop"));
        BinaryReader head = At(relative, 16);
        // Skips the characteristics, time stamp and version that precede the two entry counts.
        head.Skip(12);
        const uint32_t named = head.U16();
        const uint32_t ids = head.U16();
        const uint32_t count = named + ids;
        if (count > kMaxEntriesPerDir)
            Fail(m_rootOffset + relative, QStringLiteral("too many resource entries"));
        BinaryReader entries = At(relative + 16, qint64(count) * 8);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t nameField = entries.U32();
            const uint32_t target = entries.U32();
            // The high bit of the target marks a subdirectory and the low 31 bits are its offset:
            // 0x80000018 is a directory at 0x18. In the name field the same bit marks a string
            // instead of a number.
            const bool isDirectory = target & 0x80000000u;
            const bool named = nameField & 0x80000000u;
            // Languages are numbers; a named one is no resource.
            if (named && level + 1 == kLevels) continue;
            path[level] = named ? 0 : nameField;
            // Cleared for numeric entries, or the name of an earlier sibling would stick to the
            // resources that follow.
            if (level < 2) m_names[level] = named ? ReadName(nameField & 0x7FFFFFFFu) : QString();
            // Type and name entries must lead to a further directory and language entries to data,
            // so the recursion never goes deeper than kLevels.
            if (level + 1 < kLevels) {
                if (!isDirectory)
                    Fail(entries.Pos() - 4,
                         QStringLiteral("resource data where a directory belongs"));
                WalkDirectory(target & 0x7FFFFFFFu, level + 1, path, out);
            } else {
                if (isDirectory)
                    Fail(entries.Pos() - 4, QStringLiteral("resource directory too deep"));
                ReadData(target, path, out);
            }
        }
    }

    // The entry itself is found relative to the root, but the address inside it is an RVA of the
    // module, which is why it goes through FileOffset. The limits are checked before the data is
    // copied.
    void ReadData(uint32_t relative, const uint32_t* path, std::vector<PeResource>& out) {
        BinaryReader entry = At(relative, 16);
        const qint64 where = entry.Pos();
        const uint32_t rva = entry.U32();
        const uint32_t size = entry.U32();
        if (out.size() >= kMaxResources) Fail(where, QStringLiteral("too many resources"));
        const int64_t offset = FileOffset(rva, size, where);
        // Each resource is a copy: entries sharing their data must not make
        // a small file take more memory than its own size over and over.
        m_dataBytes += size;
        if (m_dataBytes > uint64_t(m_bytes.size()))
            Fail(where, QStringLiteral("resource data larger than the file"));
        PeResource res;
        res.type = path[0];
        res.id = path[1];
        res.language = uint16_t(path[2]);
        res.data = m_bytes.mid(offset, size);
        res.codePage = entry.U32();
        res.typeName = m_names[0];
        res.name = m_names[1];
        out.push_back(std::move(res));
    }

    const QByteArray& m_bytes;
    const QString& m_name;
    std::vector<PeSectionHeader> m_sections;
    int64_t m_rootOffset = 0;
    int64_t m_rootEnd = 0;
    std::set<uint32_t> m_visited;
    uint64_t m_dataBytes = 0;
    // Type and name strings of the branch being walked; languages need no slot because named ones
    // are skipped.
    QString m_names[2];
};

}  // namespace

PeHeaders ReadPeHeaders(const QByteArray& bytes, const QString& name) {
    BinaryReader r(bytes, name);
    // The length is tested first, so the signature is read only when a whole 64-byte DOS header is
    // there.
    if (r.Remaining() < 64 || r.U16() != 0x5A4D)
        r.FailAt(0, QStringLiteral("not a Windows module"));
    // The DOS header keeps the file offset of the PE header at 0x3C. The 24 bytes required there
    // are the 4-byte signature and the 20-byte COFF header.
    r.Seek(0x3C);
    const uint32_t peOffset = r.U32();
    if (peOffset > uint64_t(bytes.size()) || bytes.size() - qint64(peOffset) < 24)
        r.FailAt(0x3C, QStringLiteral("PE header beyond the end of the file"));
    r.Seek(peOffset);
    if (r.U32() != 0x00004550) r.FailAt(peOffset, QStringLiteral("no PE signature"));
    PeHeaders h;
    h.coff = r.Pos();
    r.Skip(2);  // machine
    const uint16_t sectionCount = r.U16();
    r.Skip(12);
    h.optionalSize = r.U16();
    r.Skip(2);
    if (sectionCount > kMaxSections) r.FailAt(peOffset + 6, QStringLiteral("too many sections"));

    h.optional = r.Pos();
    BinaryReader opt = r.Sub(h.optionalSize);
    const uint16_t magic = opt.U16();
    // The magic tells 32-bit from 64-bit modules, whose data directories start 96 and 112 bytes
    // into the optional header. In both, the directory count is the 4 bytes just before them.
    if (magic == 0x10B)
        h.directories = h.optional + 96;
    else if (magic == 0x20B)
        h.directories = h.optional + 112;
    else
        opt.FailAt(h.optional, QStringLiteral("unknown optional header"));
    opt.Seek(h.directories - 4);
    h.directoryCount = opt.U32();
    // Resources are directory number 2, counted from 0, at 8 bytes per entry, so at least three
    // must be present. Otherwise the address and size keep their initial values.
    if (h.directoryCount > 2) {
        opt.Seek(h.directories + 2 * 8);
        h.resourceRva = opt.U32();
        h.resourceSize = opt.U32();
    }

    // The section table starts where the optional header ends by its declared size, whatever its
    // magic.
    BinaryReader table = r.Sub(qint64(sectionCount) * PeHeaders::kSectionHeaderSize);
    for (int i = 0; i < sectionCount; ++i) {
        PeSectionHeader s;
        s.headerAt = table.Pos();
        table.Skip(8);
        s.virtualSize = table.U32();
        s.virtualAddress = table.U32();
        s.rawSize = table.U32();
        s.rawOffset = table.U32();
        table.Skip(12);
        s.flags = table.U32();
        h.sections.push_back(s);
    }
    return h;
}

PeResources PeResources::Read(const QByteArray& bytes, const QString& name) {
    const PeHeaders headers = ReadPeHeaders(bytes, name);
    const uint32_t resourceRva = headers.resourceRva;
    const uint32_t resourceSize = headers.resourceSize;
    std::vector<PeSectionHeader> sections = headers.sections;

    PeResources result;
    result.m_name = name;
    if (resourceRva == 0 || resourceSize == 0) return result;  // a module without resources
    ResourceWalker walker(bytes, name, std::move(sections), resourceRva, resourceSize);
    result.m_resources = walker.Walk();
    // Sorting brings the language variants of one resource together, lowest language first. Find
    // and Ids depend on this order; equal keys stay in tree order.
    std::stable_sort(result.m_resources.begin(), result.m_resources.end(),
                     [](const PeResource& a, const PeResource& b) {
                         return std::tie(a.typeName, a.type, a.name, a.id, a.language) <
                                std::tie(b.typeName, b.type, b.name, b.id, b.language);
                     });
    return result;
}

// Returns the variant with the lowest language number. The walker stores id 0 for named resources,
// so the IsNamed test keeps them from answering a search for id 0. The pointer refers into this
// object's own list.
const PeResource* PeResources::Find(uint32_t type, uint32_t id) const {
    for (const PeResource& r : m_resources)
        if (r.type == type && r.id == id && !r.IsNamed()) return &r;
    return nullptr;
}

// Comparing with the last id is enough because equal ids are adjacent: id 5 in two languages is
// listed once.
std::vector<uint32_t> PeResources::Ids(uint32_t type) const {
    std::vector<uint32_t> ids;
    for (const PeResource& r : m_resources)
        if (r.type == type && !r.IsNamed() && (ids.empty() || ids.back() != r.id))
            ids.push_back(r.id);
    return ids;
}

std::map<uint32_t, QString> PeResources::Strings() const {
    std::map<uint32_t, QString> strings;
    for (uint32_t block : Ids(kResourceTypeStr)) {
        // Each block holds 16 consecutive ids: block 7 covers 96 to 111, and block 4096 ends at
        // 65535.
        if (block == 0 || block > 4096) continue;  // string ids are 16 bits
        // Not null, since the block number came from Ids, which applies the same tests. Only the
        // lowest language of each block is read.
        const PeResource* res = Find(kResourceTypeStr, block);
        BinaryReader r(res->data, m_name);
        for (uint32_t i = 0; i < 16 && !r.AtEnd(); ++i) {
            const uint16_t length = r.U16();
            const QByteArray units = r.Bytes(qint64(length) * 2);
            // An empty slot adds no string but still uses up its index, so the ids after it stay
            // right.
            if (length == 0) continue;
            QString text(length, Qt::Uninitialized);
            for (int k = 0; k < length; ++k)
                text[k] = QChar(uint16_t(uint8_t(units[2 * k]) | uint8_t(units[2 * k + 1]) << 8));
            strings[(block - 1) * 16 + i] = text;
        }
    }
    return strings;
}

// A bitmap resource lacks the 14-byte file header of a .bmp file. This works out where the pixels
// start, puts such a header in front and lets Qt decode the whole.
QImage DecodeDibResource(const QByteArray& dib, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return QImage();
    };
    if (dib.size() < 12) return fail(QStringLiteral("bitmap shorter than its header"));
    BinaryReader r(dib, QString());
    const uint32_t headerSize = r.U32();
    // 12 bytes is the old core header; 40 to 124 covers the info header and its longer successors.
    if (headerSize != 12 &&
        (headerSize < 40 || headerSize > 124 || headerSize > uint64_t(dib.size())))
        return fail(QStringLiteral("bitmap header of %1 bytes").arg(headerSize));
    uint32_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    if (headerSize == 12) {
        // Skips the 16-bit width and height and the plane count.
        r.Skip(6);
        bitCount = r.U16();
    } else {
        r.Skip(10);
        bitCount = r.U16();
        compression = r.U32();
        r.Skip(12);
        colorsUsed = r.U32();
    }
    uint64_t tableBytes = 0;
    // Up to 8 bits per pixel a colour table is present, and a zero colour count means a full one:
    // 4 bits give 16 entries, 64 bytes. Entries take 3 bytes after a core header and 4 otherwise.
    if (bitCount <= 8) {
        const uint64_t entries =
            colorsUsed ? std::min<uint64_t>(colorsUsed, 256) : (uint64_t(1) << bitCount);
        tableBytes = entries * (headerSize == 12 ? 3 : 4);
    } else if (colorsUsed) {
        tableBytes = uint64_t(std::min<uint32_t>(colorsUsed, 256)) * 4;
    }
    // BI_BITFIELDS and BI_ALPHABITFIELDS masks follow a 40-byte header.
    if (headerSize == 40 && (compression == 3 || compression == 6))
        tableBytes += compression == 3 ? 12 : 16;
    // Counted from the start of the built file: a 40-byte header with 16 colours gives 14 + 40 +
    // 64 = 118. The check below takes the 14 off again, as the resource does not contain them.
    const uint64_t bitsOffset = 14 + uint64_t(headerSize) + tableBytes;
    if (bitsOffset - 14 > uint64_t(dib.size()))
        return fail(QStringLiteral("bitmap colour table beyond its data"));
    QByteArray file;
    file.reserve(dib.size() + 14);
    const uint32_t fileSize = uint32_t(dib.size() + 14);
    const uint32_t offset = uint32_t(bitsOffset);
    file.append("BM", 2);
    // Three little-endian words, the file size, a reserved zero and the pixel offset, complete the
    // 14 bytes together with the two letters.
    for (uint32_t v : {fileSize, 0u, offset})
        for (int k = 0; k < 4; ++k) file.append(char((v >> (8 * k)) & 0xFF));
    file.append(dib);
    // The buffer works on the array without copying it, so the array has to live until the image
    // is read.
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("unreadable bitmap (%1)").arg(reader.errorString()));
    return image;
}
