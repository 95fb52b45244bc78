// The binary form record of the item base and the channel-bound base: byte
// fixtures in both encodings and across the version gates, round trips, and
// bad input that must end in ReadError.

#include <gtest/gtest.h>

#include "fakeforms.h"
#include "fakeitemcontext.h"
#include "items/ctl.h"
#include "items/skvitem.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex));
}
QByteArray Zeros(int n) {
    return QByteArray(n, '\0');
}

RecordFormat Format(FileEncoding encoding, uint16_t version = kCurrentFileVersion) {
    RecordFormat f;
    f.encoding = encoding;
    f.version = version;
    return f;
}

// Reads the kind code as the enclosing reader does, then the form.
void LoadRecord(CSkvItem& item, const QByteArray& bytes, const RecordFormat& format,
                ItemKind* kind = nullptr) {
    BinaryReader r(bytes, QStringLiteral("test.dbg"), format);
    const ItemKind k = r.U16();
    if (kind) *kind = k;
    item.Load(r);
    EXPECT_TRUE(r.AtEnd()) << "record not read to its end";
}

QByteArray SaveRecord(const CSkvItem& item, const RecordFormat& format, ItemKind kind = 157) {
    BinaryWriter w(format);
    item.Save(w, kind);
    return w.Take();
}

// Named form (kind 157) with one dynamic: style 0x0D, state 0x0101, line
// style 0x12, width 3, colours 7 and 0x102, rectangle left 10, top 100,
// right 60, bottom 40, name "Ab".
QByteArray NamedItemRecord(bool utf16) {
    QByteArray b =
        Hex("9D00 0000 0D00"  // kind, reserved, style
            "01000000"        // one dynamic
            "6E04 0000 0000"  //   kind 1134, reserved, style
            "0100 00 00 0F00 1B00"
            "00000000 01000000 00000000 01000000"  // left, right, top, bottom
            "EFBEADDE"                             //   its tag
            "0101 12 03 0700 0201"                 // state, pen, width, colours
            "0A000000 3C000000 64000000 28000000"  // left, right, top, bottom
            "0200");                               // name length
    b += utf16 ? Hex("4100 6200 0000") : Hex("41 62 00");
    return b;
}

void MakeNamedItem(CSkvItem& item, IItemContext* ctx) {
    item.SetStyle(CSkvItem::kStyleTransparent);
    item.SetState(0x0101);
    item.SetLineStyle(0x12);
    item.SetLineWidth(3);
    item.SetColorIndex(true, 7, false);
    item.SetColorIndex(false, 0x0102, false);
    item.SetItemRect(CRect(10, 100, 60, 40));
    item.SetName(QStringLiteral("Ab"));
    auto dynamic = std::make_unique<FakeDynamic>(ctx);
    dynamic->tag = 0xDEADBEEF;
    item.AddDynamic(std::move(dynamic));
}

// Channel-bound form (kind 200): style 0x28, state 0x0021, width 1, rectangle
// (1, 2, 3, 4), name "T"; identifier 7, source 3, channel 0x12, attribute 5,
// integer value, mask 0x0F00, text "Hi", range 0..100, one command. idHex or
// maskHex null leaves the field out, as older versions store it.
QByteArray CtlRecord(bool utf16, const char* idHex, const char* maskHex) {
    QByteArray b =
        Hex("C800 0000 2800"
            "2100 00 01 0F00 1B00"
            "01000000 03000000 02000000 04000000"
            "0100");
    b += utf16 ? Hex("5400 0000") : Hex("54 00");
    if (idHex) b += Hex(idHex);
    b += Hex("0300 1200 05 0100");  // source, channel, attribute, value flags
    if (maskHex) b += Hex(maskHex);
    b += utf16 ? Hex("4800 6900") + Zeros(52) : Hex("48 69") + Zeros(26);
    b +=
        Hex("00000000 0000C842"   // minimum 0.0, maximum 100.0
            "01000000"            // command count
            "0400 03 44332211");  // the list: flags, access mask, one command
    return b;
}

void MakeCtl(CCtl& ctl) {
    ctl.SetStyle(CSkvItem::kStyleChannelRange);
    ctl.SetName(QStringLiteral("T"));
    ctl.SetLineWidth(1);
    ctl.SetItemRect(CRect(1, 2, 3, 4));
    ctl.SetItemId(7);
    ctl.SetBinding({3, 0x12, 5, 1}, false);
    ctl.SetMask(0x0F00);
    ctl.SetText(QStringLiteral("Hi"));
    ctl.SetCommands(MakeCommands(0x4, 0x3, {0x11223344}));
}

class RecordTest : public ::testing::Test {
protected:
    FakeItemContext ctx;
    FakeDynamicRegistration dynamics;
    FakeCommandFactory commands;
};

struct EncodingCase {
    FileEncoding encoding;
    bool utf16;
};
const EncodingCase kEncodings[] = {{FileEncoding::Ansi, false}, {FileEncoding::Utf16, true}};

}  // namespace

TEST_F(RecordTest, NamedItemWithDynamicMatchesFixtureAndRoundTrips) {
    for (const EncodingCase& e : kEncodings) {
        SCOPED_TRACE(e.utf16 ? "utf16" : "ansi");
        CSkvItem item(&ctx);
        MakeNamedItem(item, &ctx);
        const QByteArray fixture = NamedItemRecord(e.utf16);
        EXPECT_EQ(SaveRecord(item, Format(e.encoding)).toHex(' '), fixture.toHex(' '));

        CSkvItem loaded(&ctx);
        ItemKind kind = 0;
        LoadRecord(loaded, fixture, Format(e.encoding), &kind);
        EXPECT_EQ(kind, 157);
        EXPECT_EQ(loaded.Style(), 0x0D);
        EXPECT_EQ(loaded.State(), 0x0101);
        EXPECT_EQ(loaded.ItemRect(), CRect(10, 100, 60, 40));
        EXPECT_EQ(loaded.Name(), QStringLiteral("Ab"));
        ASSERT_EQ(loaded.Dynamics().size(), 1u);
        auto* dynamic = dynamic_cast<FakeDynamic*>(loaded.Dynamics()[0].get());
        ASSERT_NE(dynamic, nullptr);
        EXPECT_EQ(dynamic->tag, 0xDEADBEEF);
        // The target is the item being loaded, known before the dynamic reads.
        EXPECT_EQ(dynamic->targetAtLoad, &loaded);
        EXPECT_EQ(&dynamic->Context(), &ctx);
        EXPECT_EQ(SaveRecord(loaded, Format(e.encoding)).toHex(' '), fixture.toHex(' '));
    }
}

TEST_F(RecordTest, ChannelBoundFormMatchesFixtureInBothEncodings) {
    for (const EncodingCase& e : kEncodings) {
        SCOPED_TRACE(e.utf16 ? "utf16" : "ansi");
        CCtl ctl(&ctx);
        MakeCtl(ctl);
        const QByteArray fixture = CtlRecord(e.utf16, "07000000", "000F");
        EXPECT_EQ(SaveRecord(ctl, Format(e.encoding), 200).toHex(' '), fixture.toHex(' '));
    }
    // UTF-16 is longer by the name (1 + NUL) and the 28 text units.
    EXPECT_EQ(
        CtlRecord(true, "07000000", "000F").size() - CtlRecord(false, "07000000", "000F").size(),
        2 + 28);
}

TEST_F(RecordTest, ChannelBoundFormReadsEveryVersionAndWritesTheNewest) {
    struct Case {
        uint16_t version;
        const char* storedId;
        const char* storedMask;
        int32_t id;
        uint16_t mask;
        uint8_t shift;
    };
    const Case cases[] = {
        {0x4FFF, nullptr, nullptr, 0, 0xFFFF, 0},
        {0x5000, "07000000", nullptr, 7, 0xFFFF, 0},
        {0x5004, "07000000", nullptr, 7, 0xFFFF, 0},
        // Bits 0x0D00 take no part: 0x5D04 compares as 0x5004.
        {0x5D04, "07000000", nullptr, 7, 0xFFFF, 0},
        {0x5005, "07000000", "000F", 7, 0x0F00, 8},
        {0x5008, "07000000", "000F", 7, 0x0F00, 8},
    };
    for (const EncodingCase& e : kEncodings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("version %1 %2")
                             .arg(c.version, 0, 16)
                             .arg(e.utf16 ? "utf16" : "ansi")
                             .toStdString());
            CCtl ctl(&ctx);
            LoadRecord(ctl, CtlRecord(e.utf16, c.storedId, c.storedMask),
                       Format(e.encoding, c.version));
            EXPECT_EQ(ctl.ItemId(), c.id);
            EXPECT_EQ(ctl.Mask(), c.mask);
            EXPECT_EQ(ctl.Shift(), c.shift);
            EXPECT_EQ(ctl.SourceId(), 3);
            EXPECT_EQ(ctl.Channel(), 0x12);
            EXPECT_EQ(ctl.Attribute(), 5);
            EXPECT_TRUE(ctl.IsIntValue());
            EXPECT_EQ(ctl.Text(), QStringLiteral("Hi"));
            EXPECT_EQ(ctl.Maximum(), 100.0f);
            ASSERT_NE(ctl.Commands(), nullptr);
            EXPECT_EQ(ctl.Commands()->Flags(), 0x4);

            const QByteArray newest = CtlRecord(e.utf16, c.id ? "07000000" : "00000000",
                                                c.mask == 0xFFFF ? "FFFF" : "000F");
            EXPECT_EQ(SaveRecord(ctl, Format(e.encoding), 200).toHex(' '), newest.toHex(' '));
        }
    }
}

TEST_F(RecordTest, EveryTruncationEndsInReadError) {
    const QByteArray records[] = {NamedItemRecord(false), NamedItemRecord(true),
                                  CtlRecord(false, "07000000", "000F"),
                                  CtlRecord(true, "07000000", "000F")};
    for (int which = 0; which < 4; ++which) {
        const QByteArray& full = records[which];
        for (qsizetype n = 2; n < full.size(); ++n) {
            SCOPED_TRACE(QStringLiteral("record %1 cut to %2").arg(which).arg(n).toStdString());
            std::unique_ptr<CSkvItem> item =
                which < 2 ? std::make_unique<CSkvItem>(&ctx) : std::make_unique<CCtl>(&ctx);
            BinaryReader r(full.left(n), QStringLiteral("cut.dbg"),
                           Format(which % 2 ? FileEncoding::Utf16 : FileEncoding::Ansi));
            r.U16();
            EXPECT_THROW(item->Load(r), ReadError);
        }
    }
}

TEST_F(RecordTest, HostileCountsAndLengthsFailBeforeReading) {
    const QByteArray common = Hex("0100 00 00 0F00 1B00") + Zeros(16);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ctl;
        const char* message;
    };
    const Case cases[] = {
        {"dynamics count 0xFFFFFFFF", Hex("9D00 0000 0400 FFFFFFFF") + common, false, "dynamics"},
        {"dynamic of an unknown kind", Hex("9D00 0000 0400 01000000 9D00") + Zeros(40), false,
         "157"},
        {"dynamic kind without a class", Hex("9D00 0000 0400 01000000 6F04") + Zeros(40), false,
         "1135"},
        {"name prefix past the end", Hex("9D00 0000 0800") + common + Hex("FFFF 41 42"), false,
         nullptr},
        {"command count huge",
         Hex("C800 0000 0000") + common + Hex("07000000 0300 1200 05 0100 FFFF") + Zeros(28) +
             Hex("00000000 0000C842 000000F0 0400 03"),
         true, "command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CSkvItem> item =
            c.ctl ? std::unique_ptr<CSkvItem>(std::make_unique<CCtl>(&ctx))
                  : std::make_unique<CSkvItem>(&ctx);
        BinaryReader r(c.bytes, QStringLiteral("bad.dbg"), Format(FileEncoding::Ansi));
        r.U16();
        try {
            item->Load(r);
            ADD_FAILURE() << "no ReadError";
        } catch (const ReadError& e) {
            if (c.message) {
                EXPECT_TRUE(e.What().contains(QLatin1String(c.message)))
                    << e.Message().toStdString();
            }
        }
    }
}

TEST_F(RecordTest, NestedDynamicsAreRefusedPastAModestDepth) {
    // A dynamic whose record holds a dynamic, and so on.
    QByteArray inner =
        Hex("6E04 0000 0000") + Hex("0100 00 00 0F00 1B00") + Zeros(16) + Hex("00000000");
    for (int i = 0; i < 20; ++i)
        inner = Hex("6E04 0000 0400 01000000") + inner + Hex("0100 00 00 0F00 1B00") + Zeros(16) +
                Hex("00000000");
    const QByteArray record =
        Hex("9D00 0000 0400 01000000") + inner + Hex("0100 00 00 0F00 1B00") + Zeros(16);
    CSkvItem item(&ctx);
    BinaryReader r(record, QStringLiteral("deep.dbg"), Format(FileEncoding::Ansi));
    r.U16();
    EXPECT_THROW(item.Load(r), ReadError);
}

TEST_F(RecordTest, CommandListsNeedTheFormsLayer) {
    ICommandList::SetFactory(nullptr);
    CCtl ctl(&ctx);
    BinaryReader r(CtlRecord(false, "07000000", "000F"), QStringLiteral("x.dbg"),
                   Format(FileEncoding::Ansi));
    r.U16();
    try {
        ctl.Load(r);
        ADD_FAILURE() << "no ReadError";
    } catch (const ReadError& e) {
        EXPECT_EQ(e.What(), QStringLiteral("command lists are not available"));
    }
}

TEST_F(RecordTest, StyleFlagsFollowTheDataTheyAnnounce) {
    const QByteArray common = Hex("0100 00 00 0F00 1B00 00000000 01000000 00000000 01000000");

    // A name flag without a name is not written: the string would be missing.
    CSkvItem noName(&ctx);
    noName.SetStyle(CSkvItem::kStyleHasName);
    EXPECT_EQ(SaveRecord(noName, Format(FileEncoding::Ansi)).toHex(' '),
              (Hex("9D00 0000 0000") + common).toHex(' '));

    // The dynamics flag without dynamics writes a count of 0 and reads back
    // as no list, without the flag.
    CSkvItem noDynamics(&ctx);
    noDynamics.SetStyle(CSkvItem::kStyleHasDynamics);
    const QByteArray withZeroCount = Hex("9D00 0000 0400 00000000") + common;
    EXPECT_EQ(SaveRecord(noDynamics, Format(FileEncoding::Ansi)).toHex(' '),
              withZeroCount.toHex(' '));
    CSkvItem reread(&ctx);
    LoadRecord(reread, withZeroCount, Format(FileEncoding::Ansi));
    EXPECT_FALSE(reread.HasDynamics());
    EXPECT_EQ(reread.Style() & CSkvItem::kStyleHasDynamics, 0);

    // Dynamics are written whatever the style word says: a form whose style
    // was set without 0x0004 after its dynamics were added keeps them.
    CSkvItem moving(&ctx);
    auto dynamic = std::make_unique<FakeDynamic>(&ctx);
    dynamic->tag = 0x01020304;
    moving.AddDynamic(std::move(dynamic));
    moving.SetStyle(CSkvItem::kStyleTransparent);
    const QByteArray withDynamic = SaveRecord(moving, Format(FileEncoding::Ansi));
    EXPECT_EQ(withDynamic.left(10).toHex(' '), Hex("9D00 0000 0500 01000000").toHex(' '));
    CSkvItem movingBack(&ctx);
    LoadRecord(movingBack, withDynamic, Format(FileEncoding::Ansi));
    ASSERT_EQ(movingBack.Dynamics().size(), 1u);
    EXPECT_EQ(dynamic_cast<FakeDynamic&>(*movingBack.Dynamics()[0]).tag, 0x01020304u);
    EXPECT_EQ(movingBack.Style(), CSkvItem::kStyleTransparent | CSkvItem::kStyleHasDynamics);

    // A stored empty name is no name.
    CSkvItem emptyName(&ctx);
    LoadRecord(emptyName, Hex("9D00 0000 0800") + common + Hex("0000 00"),
               Format(FileEncoding::Ansi));
    EXPECT_FALSE(emptyName.HasName());
    EXPECT_EQ(emptyName.Style() & CSkvItem::kStyleHasName, 0);
}

TEST_F(RecordTest, LongNamesAndTexts) {
    // 79 characters in UTF-16: prefix 79, then 80 code units.
    CSkvItem item(&ctx);
    item.SetName(QString(100, QChar('n')));
    const QByteArray bytes = SaveRecord(item, Format(FileEncoding::Utf16));
    ASSERT_EQ(bytes.size(), 6 + 24 + 2 + 160);  // the common fields take 24 bytes
    EXPECT_EQ(bytes.mid(30, 2), Hex("4F00"));
    EXPECT_EQ(bytes.right(2), Hex("0000"));

    // A file may carry a longer name; the form keeps 79 characters.
    QByteArray longName = Hex("9D00 0000 0800 0100 00 00 0F00 1B00") + Zeros(16) + Hex("6400") +
                          QByteArray(100, 'x') + Zeros(1);
    CSkvItem loaded(&ctx);
    LoadRecord(loaded, longName, Format(FileEncoding::Ansi));
    EXPECT_EQ(loaded.Name(), QString(79, QChar('x')));

    // A text field without its NUL keeps 27 characters.
    QByteArray ctlBytes = CtlRecord(false, "07000000", "000F");
    const qsizetype textAt = ctlBytes.indexOf("Hi");
    ctlBytes.replace(textAt, 28, QByteArray(28, 'z'));
    CCtl ctl(&ctx);
    LoadRecord(ctl, ctlBytes, Format(FileEncoding::Ansi));
    EXPECT_EQ(ctl.Text(), QString(27, QChar('z')));
}

// The name's prefix counts what is stored: bytes of the code page in ANSI
// mode (two a character in GBK, one '?' for a character it lacks), code
// units in UTF-16 mode (two for a character beyond the BMP).
TEST_F(RecordTest, NamesInMultibyteCodePagesReadBack) {
    const QByteArray common = Hex("0100 00 00 0F00 1B00 00000000 01000000 00000000 01000000");
    struct Case {
        FileEncoding encoding;
        const char* codePage;
        const char* name;  // the stored field
        QString readBack;
    };
    const Case cases[] = {
        {FileEncoding::Ansi, "GBK", "0600 d6d0cec4 3f 61 00", u"中文?a"_s},
        {FileEncoding::Utf16, "GBK", "0500 2d4e 8765 3dd8 00de 6100 0000", u"中文\U0001F600a"_s},
        {FileEncoding::Ansi, "windows-1251", "0400 3f 3f 3f 61 00", u"???a"_s},
        {FileEncoding::Utf16, "windows-1251", "0500 2d4e 8765 3dd8 00de 6100 0000",
         u"中文\U0001F600a"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.codePage << (c.encoding == FileEncoding::Ansi ? " ansi" : " utf16"));
        RecordFormat format = Format(c.encoding);
        format.codePage = CodePage(c.codePage);
        ASSERT_TRUE(format.codePage.IsValid());
        CSkvItem item(&ctx);
        item.SetName(u"中文\U0001F600a"_s);
        const QByteArray fixture = Hex("9D00 0000 0800") + common + Hex(c.name);
        const QByteArray saved = SaveRecord(item, format);
        EXPECT_EQ(saved.toHex(' ').toStdString(), fixture.toHex(' ').toStdString());

        CSkvItem loaded(&ctx);
        LoadRecord(loaded, saved, format);
        EXPECT_EQ(loaded.Name(), c.readBack);
        EXPECT_EQ(SaveRecord(loaded, format).toHex(' ').toStdString(),
                  fixture.toHex(' ').toStdString());
    }

    // A name cut to 79 characters keeps its surrogate pairs whole.
    CSkvItem item(&ctx);
    item.SetName(QString(78, u'n') + u"\U0001F600"_s);
    EXPECT_EQ(item.Name(), QString(78, u'n'));
}

TEST_F(RecordTest, HiddenAndEmulationBitsStayOutOfTheRecordOnly) {
    CSkvItem item(&ctx);
    item.SetState(0x0241 | 0x0100);
    const QByteArray bytes = SaveRecord(item, Format(FileEncoding::Ansi));
    EXPECT_EQ(bytes.mid(6, 2), Hex("0101"));
    EXPECT_EQ(item.State(), 0x0341);  // the live form keeps its emulation state

    CSkvItem loaded(&ctx);
    QByteArray stored = bytes;
    stored.replace(6, 2, Hex("410F"));  // 0x0F41 as stored by someone else
    LoadRecord(loaded, stored, Format(FileEncoding::Ansi));
    EXPECT_EQ(loaded.State(), 0x0D01);
    EXPECT_EQ(loaded.EditState(), CSkvItem::kEditIdle);
}

TEST_F(RecordTest, CommandCountZeroRemovesAnExistingList) {
    CCtl ctl(&ctx);
    ctl.SetCommands(MakeCommands(0, 255, {1, 2}));
    QByteArray bytes = CtlRecord(false, "07000000", "000F");
    bytes.chop(4 + 3 + 4);
    bytes += Hex("00000000");
    LoadRecord(ctl, bytes, Format(FileEncoding::Ansi));
    EXPECT_EQ(ctl.Commands(), nullptr);
}
