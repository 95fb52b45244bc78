// Resource libraries read as data: the resource tree of a module built in
// the test, its string blocks and bitmaps, and bad modules that must end in
// a clear error at any cut and with hostile offsets, counts and loops.

#include "project/peresources.h"

#include <gtest/gtest.h>

#include "pebuilder.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

QByteArray Quad() {
    return pe::Dib24(2, 2, [](int x, int y) {
        return y == 0 ? (x == 0 ? kRed : kGreen) : (x == 0 ? kBlue : kWhite);
    });
}

QByteArray Library() {
    return pe::Build({
        {kResourceTypeBitmap, 7, 1033, Quad()},
        {kResourceTypeBitmap, 3, 1049, Quad()},
        {kResourceTypeBitmap, 3, 1033, pe::Dib24(1, 1, [](int, int) { return kBlue; })},
        {kResourceTypeStr, 1, 1033, pe::StringBlock({{1, QStringLiteral("one")}})},
        {kResourceTypeStr, 2, 1033,
         pe::StringBlock({{0, QStringLiteral("Насос")}, {3, QStringLiteral("valve")}})},
    });
}

}  // namespace

TEST(PeResources, ReadsTheTreeStringsAndBitmaps) {
    const PeResources res = PeResources::Read(Library(), QStringLiteral("pics.dll"));
    EXPECT_EQ(res.All().size(), 5u);
    EXPECT_EQ(res.Ids(kResourceTypeBitmap), (std::vector<uint32_t>{3, 7}));
    // The lowest language of an id is the one taken.
    ASSERT_NE(res.Find(kResourceTypeBitmap, 3), nullptr);
    EXPECT_EQ(res.Find(kResourceTypeBitmap, 3)->language, 1033);
    EXPECT_EQ(res.Find(kResourceTypeBitmap, 9), nullptr);

    // Block b holds the ids (b - 1) * 16 + place; empty strings give nothing.
    const std::map<uint32_t, QString> strings = res.Strings();
    EXPECT_EQ(strings, (std::map<uint32_t, QString>{{1, QStringLiteral("one")},
                                                    {16, QStringLiteral("Насос")},
                                                    {19, QStringLiteral("valve")}}));

    QString error;
    const QImage image = DecodeDibResource(res.Find(kResourceTypeBitmap, 7)->data, &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, kRed);
    EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, kGreen);
    EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFF, kBlue);
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, kWhite);
}

TEST(PeResources, ModuleWithoutResourcesHasNone) {
    QByteArray bytes = Library();
    pe::Put32(bytes, pe::kOptionalHeader + 96 + 16, 0);
    pe::Put32(bytes, pe::kOptionalHeader + 96 + 20, 0);
    EXPECT_TRUE(PeResources::Read(bytes, QStringLiteral("empty.dll")).All().empty());
}

TEST(PeResources, EveryCutEndsInAClearError) {
    const QByteArray whole = Library();
    for (qsizetype n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        try {
            const PeResources res = PeResources::Read(whole.first(n), QStringLiteral("cut.dll"));
            // A cut inside the padding of the last blob may still read; then
            // whatever it reads is within the bytes.
            for (const PeResource& r : res.All()) EXPECT_LE(r.data.size(), n);
            ADD_FAILURE() << "a cut module read as whole";
        } catch (const ReadError& e) {
            EXPECT_EQ(e.File(), QStringLiteral("cut.dll"));
            EXPECT_FALSE(e.What().isEmpty());
        }
    }
}

TEST(PeResources, HostileFieldsAreRefused) {
    const QByteArray good = Library();
    const qsizetype rsrc = pe::kSectionFileOffset;
    struct Case {
        const char* what;
        qsizetype pos;
        uint32_t value;
        bool wide;  // 32 bits, else 16
    };
    const Case cases[] = {
        {"not MZ", 0, 0x4142, false},
        {"PE header past the end", 0x3C, 0x7FFFFFF0, true},
        {"no PE signature", pe::kPeOffset, 0x12345678, true},
        {"too many sections", pe::kPeOffset + 6, 0xFFFF, false},
        {"optional header past the end", pe::kPeOffset + 20, 0xFFFF, false},
        {"unknown optional header", pe::kOptionalHeader, 0x0107, false},
        {"resource RVA outside the sections", pe::kOptionalHeader + 112, 0x90000, true},
        {"section data past the end", pe::kSectionTable + 20, 0x7FFFFF00, true},
        {"huge entry count", rsrc + 14, 0xFFFF, false},
        {"directory loops to the root", rsrc + 16 + 4, 0x80000000u, true},
        {"subdirectory past the section", rsrc + 16 + 4, 0x8FFFFFF0u, true},
        {"data where a directory belongs", rsrc + 16 + 4, 0x00000010u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bad = good;
        if (c.wide)
            pe::Put32(bad, c.pos, c.value);
        else
            pe::Put16(bad, c.pos, uint16_t(c.value));
        EXPECT_THROW(PeResources::Read(bad, QStringLiteral("bad.dll")), ReadError);
    }
}

TEST(PeResources, DataEntryOutsideTheFileIsRefused) {
    // The data entry of the first leaf, found by its RVA into the section.
    QByteArray bad = Library();
    const PeResources res = PeResources::Read(bad, QStringLiteral("x.dll"));
    const QByteArray first = res.All().front().data;
    const qsizetype dataAt = bad.indexOf(first, pe::kSectionFileOffset);
    ASSERT_GT(dataAt, 0);
    const uint32_t rva = pe::kSectionRva + uint32_t(dataAt - pe::kSectionFileOffset);
    QByteArray rvaBytes;
    pe::Add32(rvaBytes, rva);
    const qsizetype entryAt = bad.indexOf(rvaBytes, pe::kSectionFileOffset);
    ASSERT_GT(entryAt, 0);
    pe::Put32(bad, entryAt + 4, 0x7FFFFFFF);  // size
    EXPECT_THROW(PeResources::Read(bad, QStringLiteral("x.dll")), ReadError);
}

TEST(PeResources, DataEntriesSharingTheirDataStopAtTheFilesSize) {
    // Two leaves; the second's data entry is made the first's, whose data is
    // most of the file: every resource is a copy, so sharing is refused once
    // the copies outgrow the file.
    const QByteArray big(1200, 'b');
    QByteArray module = pe::Build(
        {{kResourceTypeBitmap, 1, 0, big}, {kResourceTypeStr, 1, 0, pe::StringBlock({})}});
    EXPECT_EQ(PeResources::Read(module, QStringLiteral("x.dll")).All().size(), 2u);
    // Root, two type and two id directories of one entry each, then the
    // data entries.
    const qsizetype entries = pe::kSectionFileOffset + 16 + 2 * 8 + 4 * (16 + 8);
    module.replace(entries + 16, 8, module.mid(entries, 8));
    EXPECT_THROW(PeResources::Read(module, QStringLiteral("x.dll")), ReadError);
}

TEST(PeResources, ShortStringBlockAndBadBitmapsAreErrors) {
    QByteArray block = pe::StringBlock({{0, QStringLiteral("abc")}});
    block.truncate(5);  // the count says 3 units, 1 and a half follow
    const PeResources res =
        PeResources::Read(pe::Build({{kResourceTypeStr, 1, 0, block}}), QStringLiteral("s.dll"));
    EXPECT_THROW(res.Strings(), ReadError);

    QString error;
    EXPECT_TRUE(DecodeDibResource(QByteArray(8, '\0'), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    QByteArray header = Quad();
    pe::Put32(header, 0, 4000);  // header size beyond the data
    EXPECT_TRUE(DecodeDibResource(header, &error).isNull());
    QByteArray palette = Quad();
    pe::Put16(palette, 14, 8);  // 8 bits: a 256-entry table that is not there
    pe::Put32(palette, 32, 0);
    EXPECT_TRUE(DecodeDibResource(palette, &error).isNull());
}
