#pragma once
// The data of resource libraries as the editor makes it: the string
// tables (string n is entry n % 16 of the block named n / 16 + 1, type 6; a
// block holds 16 entries, each a 16-bit count of UTF-16 units and the
// units, an empty entry a single 0), the identifier a new resource gets,
// the bitmap resource of a bitmap file and the file name of a library.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

constexpr int kEntriesPerBlock = 16;

constexpr uint32_t StringBlockOf(uint16_t id) {
    return uint32_t(id) / kEntriesPerBlock + 1;
}
constexpr int StringEntryOf(uint16_t id) {
    return id % kEntriesPerBlock;
}
constexpr uint16_t StringIdOf(uint32_t block, int entry) {
    return uint16_t((block - 1) * kEntriesPerBlock + uint32_t(entry));
}

using StringBlock = std::array<QString, kEntriesPerBlock>;

// The entries of a block; entries a short block lacks are empty. Throws
// ReadError (naming the file) when an entry runs past the data.
StringBlock DecodeStringBlock(const QByteArray& data, const QString& name);
QByteArray EncodeStringBlock(const StringBlock& block);
bool IsEmptyStringBlock(const StringBlock& block);

// The identifier for a new resource among the ones in use (ascending): 1
// when there is none, one less than the smallest when that is above 1,
// else the one after the first that its successor does not follow;
// nullopt when every identifier up to 65535 is taken. used holds each
// identifier once.
std::optional<uint16_t> FindFreeId(const std::vector<uint16_t>& used);

// The bitmap resource of a bitmap file: the file without its 14-byte
// header, once its "BM" mark, its sizes and its picture were checked.
// Empty, with the reason in *error, for anything else.
QByteArray BitmapResourceOfFile(const QByteArray& file, QString* error);

// The file name a name typed in "Save library" gives: the text after its
// last backslash or slash, with the extension (".dll", ".dgl") appended
// unless it ends so already (in any case); empty for nothing typed.
QString SavedFileNameOf(const QString& typed, const QString& extension);
// A resource library's.
inline QString ResourceLibraryFileNameOf(const QString& typed) {
    return SavedFileNameOf(typed, QStringLiteral(".dll"));
}
