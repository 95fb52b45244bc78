// Resource libraries written as data: new modules and modules whose
// resources are replaced read back through our reader and through
// Debian's wrestool (icoutils) alike; a resource section that cannot grow
// where it is moves after the last section; modules whose headers cannot
// take it are refused. And the string-table block maths of the resource
// editor.

#include "project/pewriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "pebuilder.h"
#include "project/libraries/resourcedata.h"

namespace {

QByteArray Dib(uint32_t colour) {
    return pe::Dib24(3, 2, [colour](int, int) { return colour; });
}

PeResource Res(uint32_t type, uint32_t id, uint16_t language, QByteArray data) {
    PeResource r;
    r.type = type;
    r.id = id;
    r.language = language;
    r.data = std::move(data);
    return r;
}

QByteArray Block(int entry, const QString& text) {
    StringBlock block;
    block[size_t(entry)] = text;
    return EncodeStringBlock(block);
}

std::vector<PeResource> Sample() {
    std::vector<PeResource> out = {
        Res(kResourceTypeBitmap, 7, 1033, Dib(0xFF0000)),
        Res(kResourceTypeBitmap, 1, 1049, Dib(0x00FF00)),
        Res(kResourceTypeStr, 3, 1033, Block(5, QStringLiteral("Pump failure"))),
        Res(kResourceTypeStr, 3, 1049, Block(5, QStringLiteral("Авария насоса"))),
    };
    PeResource text;
    text.typeName = QStringLiteral("TEXT");
    text.name = QStringLiteral("README");
    text.data = "Read me.";
    text.codePage = 1252;
    out.push_back(text);
    return out;
}

// What a resource is, for comparing sets read back.
using Key = std::tuple<QString, uint32_t, QString, uint32_t, uint16_t, QByteArray, uint32_t>;
std::vector<Key> Keys(const std::vector<PeResource>& resources) {
    std::vector<Key> keys;
    for (const PeResource& r : resources)
        keys.emplace_back(r.typeName, r.type, r.name, r.id, r.language, r.data, r.codePage);
    std::sort(keys.begin(), keys.end());
    return keys;
}

uint32_t U32At(const QByteArray& b, qint64 at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t(uint8_t(b[at + k])) << (8 * k);
    return v;
}

// The PE header's place and the optional header's, in a module.
qint64 OptionalHeader(const QByteArray& module) {
    return qint64(U32At(module, 0x3C)) + 24;
}

TEST(PeWriter, ANewModuleReadsBackWithEveryResourceNamesAndCodePages) {
    const QByteArray module = PeWriter::NewModule(Sample());
    EXPECT_EQ(module, PeWriter::NewModule(Sample()));  // the same bytes each time
    EXPECT_EQ(module.size() % PeWriter::kFileAlignment, 0);
    const PeResources read = PeResources::Read(module, QStringLiteral("new.dll"));
    EXPECT_EQ(Keys(read.All()), Keys(Sample()));
    EXPECT_EQ(read.Strings().at(37), QStringLiteral("Pump failure"));
    // The checksum is the loader's.
    const qint64 checksum = OptionalHeader(module) + 64;
    EXPECT_EQ(U32At(module, checksum), PeWriter::Checksum(module, checksum));
    // No resources still makes a module, with an empty directory.
    EXPECT_TRUE(PeResources::Read(PeWriter::NewModule({}), "empty.dll").All().empty());
}

TEST(PeWriter, ReplacingTheLastSectionsResourcesRebuildsItWhereItIs) {
    const QByteArray old = pe::Build({{kResourceTypeBitmap, 2, 1033, Dib(0x0000FF)}});
    const QByteArray module = PeWriter::ReplaceResources(old, QStringLiteral("old.dll"), Sample());
    const PeResources read = PeResources::Read(module, QStringLiteral("old.dll"));
    EXPECT_EQ(Keys(read.All()), Keys(Sample()));
    // Still one section, at the same place, as long as its data.
    EXPECT_EQ(uint8_t(module[pe::kPeOffset + 6]), 1);
    EXPECT_EQ(U32At(module, pe::kSectionTable + 12), pe::kSectionRva);
    EXPECT_EQ(U32At(module, pe::kSectionTable + 20), uint32_t(pe::kSectionFileOffset));
    EXPECT_EQ(qint64(U32At(module, pe::kSectionTable + 16)) + pe::kSectionFileOffset,
              module.size());
    EXPECT_EQ(U32At(module, pe::kOptionalHeader + 56),
              (pe::kSectionRva + U32At(module, pe::kSectionTable + 8) + 0xFFF) & ~0xFFFu);
}

TEST(PeWriter, AResourceSectionFollowedByAnotherMovesAfterTheLastAndTheOtherStays) {
    // A second section ".data" after the resources, with bytes of its own.
    QByteArray module = PeWriter::NewModule({Res(kResourceTypeBitmap, 1, 1033, Dib(0))});
    const qint64 opt = OptionalHeader(module);
    const qint64 table = opt + 224;
    const QByteArray data(0x200, 'D');
    const uint32_t dataRva = 0x2000;
    const uint32_t dataRaw = uint32_t(module.size());
    module[opt - 24 + 6] = 2;
    module.replace(table + 40, 8, QByteArray(".data\0\0\0", 8));
    pe::Put32(module, table + 40 + 8, 0x200);
    pe::Put32(module, table + 40 + 12, dataRva);
    pe::Put32(module, table + 40 + 16, 0x200);
    pe::Put32(module, table + 40 + 20, dataRaw);
    pe::Put32(module, table + 40 + 36, 0xC0000040);
    pe::Put32(module, opt + 56, 0x3000);
    module.append(data);

    const QByteArray out = PeWriter::ReplaceResources(module, QStringLiteral("two.dll"), Sample());
    EXPECT_EQ(Keys(PeResources::Read(out, QStringLiteral("two.dll")).All()), Keys(Sample()));
    EXPECT_EQ(uint8_t(out[opt - 24 + 6]), 3);
    EXPECT_EQ(out.mid(dataRaw, 0x200), data);
    const uint32_t newRva = U32At(out, table + 80 + 12);
    EXPECT_EQ(newRva, 0x3000u);
    EXPECT_EQ(U32At(out, opt + 96 + 16), newRva);
    EXPECT_EQ(U32At(out, table + 80 + 20), dataRaw + 0x200);
}

TEST(PeWriter, ModulesThatCannotTakeTheirResourcesAreRefused) {
    const QByteArray good = PeWriter::NewModule({Res(kResourceTypeBitmap, 1, 1033, Dib(0))});
    const qint64 opt = OptionalHeader(good);
    const auto patched = [&good](qint64 at, uint32_t value) {
        QByteArray b = good;
        pe::Put32(b, at, value);
        return b;
    };
    const struct {
        const char* what;
        QByteArray module;
    } cases[] = {
        {"cut in the headers", good.left(0x100)},
        {"not a module", QByteArray(0x400, 'x')},
        {"file alignment 3", patched(opt + 36, 3)},
        {"headers smaller than the table", patched(opt + 60, 0x100)},
        // The resources are not where their section starts and there is no
        // room for another section header.
        {"no room for a section", patched(opt + 60, uint32_t(opt + 224 + 40))},
        {"huge headers", patched(opt + 60, 0xFFFFF000u)},
        {"section data beyond the file", patched(opt + 224 + 16, 0x7FFFFFFF)},
        {"headers beyond the file", patched(opt + 60, uint32_t(good.size()) + 0x200)},
        // A second, empty section at the resources' address.
        {"sections at one address", [&] {
             QByteArray b = good;
             b[opt - 24 + 6] = 2;
             pe::Put32(b, opt + 224 + 40 + 12, 0x1000);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        QByteArray module = c.module;
        if (QByteArray(c.what) == "no room for a section")
            pe::Put32(module, opt + 96 + 16, 0x1010);  // the directory not at the start
        EXPECT_THROW(PeWriter::ReplaceResources(module, QStringLiteral("bad.dll"), Sample()),
                     ReadError)
            << c.what;
    }
}

// Read, written and read again, a module would keep one of two entries of
// one type, id and language: such a module is not taken for editing, and
// the message names what is listed twice. The fuzz target's reproducers
// duplicate-bitmap-entry and duplicate-string-block-entry are these modules.
TEST(ResourceLibrary, AModuleListingAResourceTwiceIsRefusedNamingIt) {
    const struct {
        const char* what;
        QByteArray module;
        const char* named;
    } cases[] = {
        {"a bitmap",
         pe::DuplicateEntry(kResourceTypeBitmap, 8, 0x409, QByteArray(64, 'b'), Dib(0xFF)),
         "bitmap 8, language 0x0409"},
        {"a string block",
         pe::DuplicateEntry(kResourceTypeStr, 3, 0x419, Block(1, "one"), Block(2, "two")),
         "string block 3, language 0x0419"},
    };
    for (const auto& c : cases) {
        // Both entries are there to read.
        const std::vector<PeResource> all = PeResources::Read(c.module, "dup.dll").All();
        ASSERT_EQ(all.size(), 2u) << c.what;
        EXPECT_EQ(all[0].id, all[1].id) << c.what;
        try {
            (void)CResourceLibrary::Read(c.module, QStringLiteral("dup.dll"));
            ADD_FAILURE() << c.what << " was read for editing";
        } catch (const ReadError& e) {
            EXPECT_TRUE(e.Message().contains(c.named)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().startsWith("dup.dll: ")) << e.Message().toStdString();
        }
    }
    // The same id in two languages is two resources, read and written whole.
    std::vector<PeResource> two = {Res(kResourceTypeBitmap, 8, 0x409, QByteArray(64, 'b')),
                                   Res(kResourceTypeBitmap, 8, 0x419, QByteArray(40, 'a'))};
    const CResourceLibrary library =
        CResourceLibrary::Read(PeWriter::NewModule(two), QStringLiteral("two.dll"));
    EXPECT_EQ(Keys(PeResources::Read(library.Bytes(), "two.dll").All()), Keys(two));
}

// What wrestool lists and extracts.
QString Wrestool(const QStringList& arguments, QByteArray* out = nullptr) {
    QProcess tool;
    tool.start(QStringLiteral("wrestool"), arguments);
    if (!tool.waitForFinished(20000)) return QStringLiteral("wrestool did not run");
    const QByteArray stdoutBytes = tool.readAllStandardOutput();
    if (out) *out = stdoutBytes;
    return QString::fromUtf8(stdoutBytes);
}

TEST(PeWriter, WrestoolListsAndExtractsWhatTheWriterWrote) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<PeResource> numbered = Sample();
    numbered.pop_back();  // wrestool names every resource of a named type after its type
    const QByteArray replaced = PeWriter::ReplaceResources(
        pe::Build({{kResourceTypeBitmap, 9, 1033, Dib(0)}}), QStringLiteral("old.dll"), numbered);
    for (const QByteArray& module : {PeWriter::NewModule(numbered), replaced}) {
        const QString path = dir.filePath(QStringLiteral("lib.dll"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(module);
        file.close();
        const QString list = Wrestool({QStringLiteral("-l"), path});
        for (const PeResource& r : numbered) {
            const QString entry = QStringLiteral("--type=%1 --name=%2 --language=%3")
                                      .arg(r.type)
                                      .arg(r.id)
                                      .arg(r.language);
            EXPECT_TRUE(list.contains(entry)) << entry.toStdString() << "\n" << list.toStdString();
            QByteArray extracted;
            Wrestool(
                {QStringLiteral("-x"), QStringLiteral("--raw"),
                 QStringLiteral("--type=%1").arg(r.type), QStringLiteral("--name=%1").arg(r.id),
                 QStringLiteral("--language=%1").arg(r.language), path},
                &extracted);
            EXPECT_EQ(extracted, r.data) << entry.toStdString();
        }
        EXPECT_EQ(list.count(QStringLiteral("--type=")), int(numbered.size()));
    }
}

TEST(StringBlocks, IdentifiersGoToTheirBlockAndEntry) {
    const struct {
        uint16_t id;
        uint32_t block;
        int entry;
    } cases[] = {{0, 1, 0}, {15, 1, 15}, {16, 2, 0}, {37, 3, 5}, {65535, 4096, 15}};
    for (const auto& c : cases) {
        EXPECT_EQ(StringBlockOf(c.id), c.block) << c.id;
        EXPECT_EQ(StringEntryOf(c.id), c.entry) << c.id;
        EXPECT_EQ(StringIdOf(c.block, c.entry), c.id) << c.id;
    }
}

TEST(StringBlocks, EntriesRoundTripAndAnEmptiedBlockHoldsSixteenEmptyEntries) {
    StringBlock block;
    block[0] = QStringLiteral("Насос");
    block[5] = QStringLiteral("two\nlines");
    block[15] = QString(300, u'x');
    const QByteArray bytes = EncodeStringBlock(block);
    EXPECT_EQ(DecodeStringBlock(bytes, QStringLiteral("a.dll")), block);
    // A new string at 37 (block 3, entry 5) leaves the other entries.
    StringBlock changed = DecodeStringBlock(bytes, QStringLiteral("a.dll"));
    changed[size_t(StringEntryOf(37))] = QStringLiteral("Pump failure");
    for (int i = 0; i < kEntriesPerBlock; ++i) {
        if (i == 5) continue;
        EXPECT_EQ(changed[size_t(i)], block[size_t(i)]) << i;
    }
    StringBlock emptied;
    EXPECT_TRUE(IsEmptyStringBlock(emptied));
    EXPECT_EQ(EncodeStringBlock(emptied), QByteArray(32, '\0'));
    // A short block has empty entries after its data; one that runs past
    // its data is refused.
    EXPECT_EQ(DecodeStringBlock(bytes.left(2 + 2 * 5), "a.dll")[0], QStringLiteral("Насос"));
    EXPECT_THROW(DecodeStringBlock(bytes.left(5), "a.dll"), ReadError);
}

TEST(StringBlocks, FindFreeIdTakesTheGapBeforeOrAfterTheUsedOnes) {
    std::vector<uint16_t> all;
    for (uint32_t i = 1; i <= 0xFFFF; ++i) all.push_back(uint16_t(i));
    const struct {
        std::vector<uint16_t> used;
        std::optional<uint16_t> free;
    } cases[] = {
        {{}, 1},     {{1, 2, 3}, 4},   {{5, 6}, 4},     {{1, 2, 5}, 3},
        {{0, 2}, 1}, {{65535}, 65534}, {{1, 65535}, 2}, {all, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FindFreeId(c.used), c.free) << c.used.size();
}

}  // namespace
