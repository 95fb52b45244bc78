#pragma once
// Small resource libraries made in the tests: a PE32 module whose one
// section holds a resource directory tree (type -> id -> language) of the
// resources given, and the bitmaps and string blocks to put into it.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace pe {

struct Resource {
    uint32_t type = 0;
    uint32_t id = 0;
    uint16_t language = 0;
    QByteArray data;
};

inline void Put16(QByteArray& b, qsizetype pos, uint16_t v) {
    b[pos] = char(v & 0xFF);
    b[pos + 1] = char(v >> 8);
}
inline void Put32(QByteArray& b, qsizetype pos, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[pos + k] = char((v >> (8 * k)) & 0xFF);
}
inline void Add16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
inline void Add32(QByteArray& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.append(char((v >> (8 * k)) & 0xFF));
}

constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kSectionFileOffset = 0x200;
// Where things are in the module Build makes.
constexpr qsizetype kPeOffset = 64;
constexpr qsizetype kOptionalHeader = kPeOffset + 24;
constexpr qsizetype kSectionTable = kOptionalHeader + 224;

// The resource section: directories, then data entries, then the data.
inline QByteArray ResourceSection(const std::vector<Resource>& resources) {
    std::map<uint32_t, std::map<uint32_t, std::map<uint16_t, QByteArray>>> tree;
    for (const Resource& r : resources) tree[r.type][r.id][r.language] = r.data;
    uint32_t offset = 16 + 8 * uint32_t(tree.size());
    std::map<uint32_t, uint32_t> typeDir;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> idDir;
    for (auto& [type, ids] : tree) {
        typeDir[type] = offset;
        offset += 16 + 8 * uint32_t(ids.size());
    }
    for (auto& [type, ids] : tree)
        for (auto& [id, langs] : ids) {
            idDir[{type, id}] = offset;
            offset += 16 + 8 * uint32_t(langs.size());
        }
    std::vector<std::pair<uint32_t, const QByteArray*>> leaves;  // data entry offset, data
    std::map<std::tuple<uint32_t, uint32_t, uint16_t>, uint32_t> entryAt;
    for (auto& [type, ids] : tree)
        for (auto& [id, langs] : ids)
            for (auto& [lang, data] : langs) {
                entryAt[{type, id, lang}] = offset;
                leaves.push_back({offset, &data});
                offset += 16;
            }
    QByteArray s(offset, '\0');
    const auto directory = [&](uint32_t at, uint16_t count) { Put16(s, at + 14, count); };
    directory(0, uint16_t(tree.size()));
    uint32_t k = 0;
    for (auto& [type, ids] : tree) {
        Put32(s, 16 + 8 * k, type);
        Put32(s, 16 + 8 * k + 4, 0x80000000u | typeDir[type]);
        ++k;
        directory(typeDir[type], uint16_t(ids.size()));
        uint32_t j = 0;
        for (auto& [id, langs] : ids) {
            const uint32_t at = typeDir[type] + 16 + 8 * j++;
            Put32(s, at, id);
            Put32(s, at + 4, 0x80000000u | idDir[{type, id}]);
            directory(idDir[{type, id}], uint16_t(langs.size()));
            uint32_t i = 0;
            for (auto& [lang, data] : langs) {
                const uint32_t lat = idDir[{type, id}] + 16 + 8 * i++;
                Put32(s, lat, lang);
                Put32(s, lat + 4, entryAt[{type, id, lang}]);
            }
        }
    }
    for (auto& [entry, data] : leaves) {
        while (s.size() % 4) s.append('\0');
        Put32(s, entry, kSectionRva + uint32_t(s.size()));
        Put32(s, entry + 4, uint32_t(data->size()));
        s.append(*data);
    }
    return s;
}

// A PE32 module with one ".rsrc" section holding the resources.
inline QByteArray Build(const std::vector<Resource>& resources) {
    const QByteArray section = ResourceSection(resources);
    QByteArray b(kSectionFileOffset, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, uint32_t(kPeOffset));
    b.replace(kPeOffset, 4, QByteArray("PE\0\0", 4));
    Put16(b, kPeOffset + 4, 0x14C);      // i386
    Put16(b, kPeOffset + 6, 1);          // one section
    Put16(b, kPeOffset + 20, 224);       // optional header size
    Put16(b, kPeOffset + 22, 0x2102);    // a DLL
    Put16(b, kOptionalHeader, 0x10B);    // PE32
    Put32(b, kOptionalHeader + 32, 0x1000);  // section alignment
    Put32(b, kOptionalHeader + 36, 0x200);   // file alignment
    Put32(b, kOptionalHeader + 60, uint32_t(kSectionFileOffset));  // size of the headers
    Put32(b, kOptionalHeader + 92, 16);  // data directories
    Put32(b, kOptionalHeader + 96 + 16, kSectionRva);
    Put32(b, kOptionalHeader + 96 + 20, uint32_t(section.size()));
    b.replace(kSectionTable, 6, QByteArray(".rsrc\0", 6));
    Put32(b, kSectionTable + 8, uint32_t(section.size()));  // virtual size
    Put32(b, kSectionTable + 12, kSectionRva);
    Put32(b, kSectionTable + 16, uint32_t(section.size()));  // raw size
    Put32(b, kSectionTable + 20, kSectionFileOffset);
    b.append(section);
    return b;
}

// A bottom-up 24-bit DIB (BITMAPINFOHEADER, no file header) of w x h pixels;
// pixel(x, y) gives 0xRRGGBB with y = 0 the top row.
template <typename F>
QByteArray Dib24(int w, int h, F pixel) {
    QByteArray b;
    Add32(b, 40);
    Add32(b, uint32_t(w));
    Add32(b, uint32_t(h));
    Add16(b, 1);
    Add16(b, 24);
    for (int k = 0; k < 6; ++k) Add32(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        int row = 0;
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pixel(x, y);
            b.append(char(c & 0xFF));          // blue
            b.append(char((c >> 8) & 0xFF));   // green
            b.append(char((c >> 16) & 0xFF));  // red
            row += 3;
        }
        while (row % 4) {
            b.append('\0');
            ++row;
        }
    }
    return b;
}

// A string-table block: 16 counted UTF-16 strings, the missing ones empty.
inline QByteArray StringBlock(const std::map<int, QString>& strings) {
    QByteArray b;
    for (int i = 0; i < 16; ++i) {
        const auto it = strings.find(i);
        const QString s = it == strings.end() ? QString() : it->second;
        Add16(b, uint16_t(s.size()));
        for (QChar c : s) Add16(b, c.unicode());
    }
    return b;
}

// A module whose directory lists the resource (type, id, language) twice:
// two resources of the type and language with the ids id and id + 1, the
// second entry's id then made id. Its first entry has the first data.
inline QByteArray DuplicateEntry(uint32_t type, uint32_t id, uint16_t language, QByteArray first,
                                 QByteArray second) {
    QByteArray module = Build(
        {{type, id, language, std::move(first)}, {type, id + 1, language, std::move(second)}});
    // The root directory with its one type, then the type's directory with
    // its two ids.
    Put32(module, kSectionFileOffset + 24 + 16 + 8, id);
    return module;
}

}  // namespace pe
