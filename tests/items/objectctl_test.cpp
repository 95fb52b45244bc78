// The Object form's record: byte fixtures of its body in both encodings and
// across the version gates, nested Objects, children that must be kept as
// they are stored, bad input that must end in ReadError without anything
// half read, and the copy operations.

#include "items/objectctl.h"

#include <gtest/gtest.h>

#include <bit>

#include "fakeitemcontext.h"
#include "items/exttextitem.h"
#include "items/itemfactory.h"
#include "items/itemregistry.h"
#include "items/lineitem.h"
#include "items/plainitem.h"
#include "items/rawitem.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

namespace {

// A form kind of the table whose class is taken out of the registry for the
// tests, so that it stands for any kind that has no class yet.
constexpr ItemKind kUnbuilt = 212;
// A named kind without a class of its own: read as the common part alone.
constexpr ItemKind kPlain = 209;

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}
QByteArray ToHex(const QByteArray& b) {
    return b.toHex(' ');
}

RecordFormat Format(bool utf16, uint16_t version = kCurrentFileVersion) {
    RecordFormat f;
    f.encoding = utf16 ? FileEncoding::Utf16 : FileEncoding::Ansi;
    f.version = version;
    return f;
}

// Little-endian bytes of a fixture, with the two string forms of the files.
class Bytes {
public:
    explicit Bytes(bool utf16 = false) : m_utf16(utf16) {}
    Bytes& u8(uint8_t v) { return raw(QByteArray(1, char(v))); }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
    Bytes& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    Bytes& raw(const QByteArray& b) {
        m_data += b;
        return *this;
    }
    // Characters of an ASCII text, one byte or one code unit each.
    Bytes& chars(const QString& s) {
        for (QChar c : s) m_utf16 ? u16(c.unicode()) : u8(uint8_t(c.unicode()));
        return *this;
    }
    Bytes& zeros(int units) { return raw(QByteArray(units * (m_utf16 ? 2 : 1), '\0')); }
    // u32 prefix counting the NUL, the text and its NUL.
    Bytes& counted(const QString& s) { return u32(uint32_t(s.size() + 1)).chars(s).zeros(1); }
    Bytes& fixed(const QString& s, int n) { return chars(s).zeros(n - int(s.size())); }
    // The u32 length of the whole entry, then the record.
    Bytes& entry(const QByteArray& record) { return u32(uint32_t(record.size() + 4)).raw(record); }
    QByteArray data() const { return m_data; }
    operator QByteArray() const { return m_data; }

private:
    bool m_utf16;
    QByteArray m_data;
};

// The common part of a form record with its kind code: no name, no
// dynamics, pen 0 width 1, colours 15 and bg.
QByteArray Common(ItemKind kind, CRect rect, uint16_t state = 0x0001, uint16_t bg = 0x1B) {
    return Bytes()
        .u16(kind)
        .u16(0)
        .u16(0)
        .u16(state)
        .u8(0)
        .u8(1)
        .u16(15)
        .u16(bg)
        .i32(rect.left)
        .i32(rect.right)
        .i32(rect.top)
        .i32(rect.bottom);
}

// The channel-bound part: identifier, no channel, no mask, no text, range
// 0..100, no commands.
QByteArray CtlPart(bool utf16, int32_t id) {
    return Bytes(utf16)
        .i32(id)
        .u16(0)
        .u16(0xFFFF)
        .u8(0)
        .u16(0)
        .u16(0xFFFF)
        .zeros(28)
        .f32(0.0f)
        .f32(100.0f)
        .u32(0);
}

struct Arg {
    QString name;
    uint16_t channel = 0;
    uint16_t flags = 0;
    float minimum = 0.0f;
    float maximum = 100.0f;
};

// The fields of an Object body; the defaults are those of a new Object.
struct BodySpec {
    uint8_t kind = CObjectCtl::kScreenRoot;
    uint8_t option0 = 0;
    uint16_t background = 0x1B;
    uint8_t useNode = 1;
    uint8_t useOwn = 0;
    QString picture;
    uint32_t pictureKey = 0;
    int32_t margin = 5;
    uint32_t style = 0x46C60000;
    uint32_t exStyle = 0x300;
    QString caption;
    uint16_t windowOptions = 0;
    CSize size{0, 0};
    std::vector<Arg> args;
    QString library;
    QString pattern;
    std::vector<QByteArray> statics;   // child records, framed by Build
    std::vector<QByteArray> dynamics;  // child records, framed by Build
};

QByteArray Build(const BodySpec& s, bool utf16) {
    Bytes b(utf16);
    b.u8(s.kind).u8(s.option0).raw(QByteArray(7, '\0'));
    b.u16(s.background).u8(s.useNode).u8(s.useOwn);
    if (s.picture.isEmpty())
        b.u32(0);
    else
        b.counted(s.picture).u32(s.pictureKey);
    b.i32(s.margin).u32(s.style).u32(s.exStyle).counted(s.caption).u16(s.windowOptions);
    b.i32(s.size.cx).i32(s.size.cy);
    b.u32(uint32_t(s.args.size()));
    if (!s.args.empty()) {
        b.u32(uint32_t(s.args.size()));
        for (const Arg& a : s.args) {
            Bytes name(true);
            name.fixed(a.name, 14);  // always UTF-16
            b.raw(name).u16(a.channel).u16(a.flags).u32(0).f32(a.minimum).f32(a.maximum);
        }
    }
    b.fixed(s.library, 256).fixed(s.pattern, 16);
    b.u32(uint32_t(s.statics.size()));
    for (const QByteArray& c : s.statics) b.entry(c);
    b.u32(uint32_t(s.dynamics.size()));
    for (const QByteArray& c : s.dynamics) b.entry(c);
    return b;
}

// A whole Object record (kind 210) of an object whose size follows its
// rectangle, as the writer stores it.
QByteArray ObjectRecord(BodySpec body, bool utf16, CRect rect, int32_t id = 1) {
    if (body.kind == CObjectCtl::kScreenRoot) body.kind = CObjectCtl::kObject;
    body.size = CSize(std::abs(rect.right - rect.left), std::abs(rect.bottom - rect.top));
    return Common(kKindObject, rect, 0x0021, body.background) + CtlPart(utf16, id) +
           Build(body, utf16);
}

QByteArray PlainRecord(CRect rect = CRect(10, 100, 60, 40)) {
    return Common(kPlain, rect);
}

// An unbuilt kind's record: a common part and a part of its own.
QByteArray UnbuiltRecord(CRect rect = CRect(1, 2, 3, 4)) {
    return Common(kUnbuilt, rect) + Hex("DEADBEEF 0102");
}

class ObjectCtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateItemByKind(0, &ctx);  // the item model's classes are registered
        ItemRegistry::Unregister(kUnbuilt);
    }
    void TearDown() override { RegisterItemForms(); }

    QByteArray WriteBody(const CObjectCtl& o, bool utf16, bool standalone = false) {
        BinaryWriter w(Format(utf16));
        o.WriteBody(w, standalone);
        return w.Take();
    }
    void ReadBody(CObjectCtl& o, const QByteArray& bytes, const RecordFormat& format) {
        BinaryReader r(bytes, QStringLiteral("node.dbg"), format);
        o.ReadBody(r);
        EXPECT_TRUE(r.AtEnd()) << "body not read to its end";
    }
    QByteArray SaveRecord(const CSkvItem& item, bool utf16) {
        BinaryWriter w(Format(utf16));
        item.Save(w, item.GetKind());
        return w.Take();
    }
    std::unique_ptr<CSkvItem> LoadRecord(const QByteArray& bytes, const RecordFormat& format) {
        BinaryReader r(bytes, QStringLiteral("node.dbg"), format);
        auto item = CreateItemByKind(r.U16(), &ctx);
        if (!item) return nullptr;
        item->Load(r);
        EXPECT_TRUE(r.AtEnd()) << "record not read to its end";
        return item;
    }
    // The ReadError that reading a body raises; fails the test when none.
    ReadError BodyError(const QByteArray& bytes, const RecordFormat& format) {
        CObjectCtl o(&ctx);
        BinaryReader r(bytes, QStringLiteral("node.dbg"), format);
        try {
            o.ReadBody(r);
        } catch (const ReadError& e) {
            return e;
        }
        ADD_FAILURE() << "no ReadError";
        return ReadError(QString(), -1, QString());
    }

    FakeItemContext ctx;
};

BodySpec MainScreen() {
    BodySpec s;
    s.option0 = CObjectCtl::kOptionArgumentRecords;
    s.picture = QStringLiteral("Bg12");
    s.pictureKey = 7;
    s.caption = QStringLiteral("Mai");
    s.size = CSize(800, 600);
    s.args = {{QStringLiteral("A"), 5, 1, 2.0f, 3.0f}};
    s.pattern = QStringLiteral("Main");
    s.statics = {PlainRecord()};
    s.dynamics = {UnbuiltRecord()};
    return s;
}

}  // namespace

TEST_F(ObjectCtlTest, ScreenRootBodyLayoutInAnsi) {
    const QByteArray expected =
        Hex("00"                                   // object kind: screen root
            "01 00 00 00 00 00 00 00"              // option bytes: argument records
            "1B 00 01 00"                          // background colour, node and own background
            "05 00 00 00 42 67 31 32 00"           // picture "Bg12"
            "07 00 00 00"                          // its key
            "05 00 00 00 00 00 C6 46 00 03 00 00"  // margin, style, ex-style
            "04 00 00 00 4D 61 69 00"              // caption "Mai"
            "00 00 20 03 00 00 58 02 00 00"        // window options, 800 x 600
            "01 00 00 00 01 00 00 00"              // one argument, twice
            "41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
            "05 00 01 00 00 00 00 00 00 00 00 40 00 00 40 40") +
        QByteArray(256, '\0') + Hex("4D 61 69 6E") + QByteArray(12, '\0') +
        Hex("01 00 00 00 22 00 00 00") + PlainRecord() +   // one static form of 34 bytes
        Hex("01 00 00 00 28 00 00 00") + UnbuiltRecord();  // one dynamic form of 40 bytes
    ASSERT_EQ(ToHex(Build(MainScreen(), false)), ToHex(expected));

    CObjectCtl root(&ctx);
    ReadBody(root, expected, Format(false));
    EXPECT_EQ(root.ObjectKind(), CObjectCtl::kScreenRoot);
    EXPECT_EQ(root.GetColorIndex(false), 0x1B);
    EXPECT_TRUE(root.UsesNodeBackground());
    EXPECT_FALSE(root.UsesOwnBackground());
    EXPECT_EQ(root.Background(), (ObjectBackground{QStringLiteral("Bg12"), 7}));
    EXPECT_EQ(root.Margin(), 5);
    EXPECT_EQ(root.Caption(), QStringLiteral("Mai"));
    EXPECT_EQ(root.ObjectSize(), CSize(800, 600));
    ASSERT_EQ(root.Arguments().size(), 1u);
    EXPECT_EQ(root.Arguments()[0].name[0], u'A');
    EXPECT_EQ(root.Arguments()[0].channel, 5);
    EXPECT_EQ(root.Arguments()[0].minimum, 2.0f);  // discrete: limits kept
    EXPECT_EQ(root.Arguments()[0].maximum, 3.0f);
    EXPECT_TRUE(root.HasArgumentRecords());
    EXPECT_EQ(root.PatternName(), QStringLiteral("Main"));
    ASSERT_EQ(root.StaticChildren().size(), 1u);
    ASSERT_EQ(root.DynamicChildren().size(), 1u);
    EXPECT_EQ(root.StaticChildren()[0]->GetKind(), kPlain);
    EXPECT_EQ(root.StaticChildren()[0]->ItemRect(), CRect(10, 100, 60, 40));
    const auto* raw = dynamic_cast<const CRawItem*>(root.DynamicChildren()[0].get());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->RecordKind(), kUnbuilt);
    EXPECT_EQ(raw->GetKind(), 0);
    EXPECT_FALSE(raw->IsStatic());  // goes back into the dynamic list
    EXPECT_EQ(raw->ItemRect(), CRect(1, 2, 3, 4));
    EXPECT_EQ(root.LastAdded(), nullptr);
    EXPECT_TRUE(ctx.warnings.empty());  // a kind without a class yet is no fault

    EXPECT_EQ(ToHex(WriteBody(root, false)), ToHex(expected));
}

TEST_F(ObjectCtlTest, RecordsRoundTripByteForByteInBothEncodings) {
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "ANSI");
        // A root holding an object that holds a block that holds forms.
        BodySpec block;
        block.kind = CObjectCtl::kBlock;
        block.option0 = CObjectCtl::kOptionDiscrete;
        block.caption = QStringLiteral("Pump window");
        block.windowOptions = CObjectCtl::kWindowShown | CObjectCtl::kWindowMinimizeBox;
        block.library = QStringLiteral("pumps.dgl");
        block.pattern = QStringLiteral("Pump");
        block.statics = {PlainRecord(CRect(0, 0, 5, 5))};
        block.dynamics = {UnbuiltRecord(CRect(2, 2, 4, 4))};
        BodySpec object;
        object.kind = CObjectCtl::kObject;
        object.option0 = CObjectCtl::kOptionArgumentRecords;
        object.args = {{QStringLiteral("Level"), 3, 0, 0.0f, 100.0f},
                       {QStringLiteral("Alarm"), 9, 1, -1.0f, 1.0f}};
        object.pattern = QStringLiteral("Tank");
        object.dynamics = {ObjectRecord(block, utf16, CRect(20, 30, 70, 90), 4)};
        BodySpec root;
        root.picture = QStringLiteral("Plant");
        root.pictureKey = 0x12345678;
        root.useOwn = 1;
        root.pattern = QStringLiteral("Overview");
        root.statics = {PlainRecord()};
        root.dynamics = {ObjectRecord(object, utf16, CRect(10, 100, 60, 40), 3)};
        const QByteArray bytes = Build(root, utf16);

        CObjectCtl read(&ctx);
        ReadBody(read, bytes, Format(utf16));
        ASSERT_EQ(read.DynamicChildren().size(), 1u);
        const auto* tank = dynamic_cast<const CObjectCtl*>(read.DynamicChildren()[0].get());
        ASSERT_NE(tank, nullptr);
        EXPECT_EQ(tank->ItemId(), 3);
        EXPECT_EQ(tank->PatternName(), QStringLiteral("Tank"));
        ASSERT_EQ(tank->Arguments().size(), 2u);
        ASSERT_EQ(tank->DynamicChildren().size(), 1u);
        const auto* pump = dynamic_cast<const CObjectCtl*>(tank->DynamicChildren()[0].get());
        ASSERT_NE(pump, nullptr);
        EXPECT_EQ(pump->ObjectKind(), CObjectCtl::kBlock);
        EXPECT_TRUE(pump->IsDiscrete());
        EXPECT_TRUE(pump->HasWindow());
        EXPECT_EQ(pump->Caption(), QStringLiteral("Pump window"));
        EXPECT_EQ(pump->LibraryFileName(), QStringLiteral("pumps.dgl"));
        EXPECT_EQ(pump->StaticChildren().size(), 1u);
        EXPECT_EQ(pump->DynamicChildren().size(), 1u);
        EXPECT_EQ(read.CountItems(), 2 + 1 + 2);

        EXPECT_EQ(ToHex(WriteBody(read, utf16)), ToHex(bytes));
        // The nested Object as a record of its own, through the factory.
        const QByteArray tankRecord = ObjectRecord(object, utf16, CRect(10, 100, 60, 40), 3);
        auto loaded = LoadRecord(tankRecord, Format(utf16));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(ToHex(SaveRecord(*loaded, utf16)), ToHex(tankRecord));
    }
}

TEST_F(ObjectCtlTest, ChildThatFailsToReadIsKeptAsStored) {
    // A plain form whose record has a dynamic of an unknown kind.
    const QByteArray badDynamic = Hex("D100 0000 0400 01000000 3412") + QByteArray(30, '\x01');
    BodySpec mismatched;  // argument count 1, table count 2
    mismatched.option0 = CObjectCtl::kOptionArgumentRecords;
    QByteArray badArguments = ObjectRecord(mismatched, false, CRect(0, 0, 8, 8));
    {
        BodySpec one = mismatched;
        one.args = {Arg{}};
        QByteArray withArgs = ObjectRecord(one, false, CRect(0, 0, 8, 8));
        const qsizetype countAt = withArgs.indexOf(Hex("01000000 01000000"), 30);
        ASSERT_GT(countAt, 0);
        withArgs[countAt + 4] = 2;
        badArguments = withArgs;
    }
    BodySpec pastEnd;  // a child length beyond the nested Object's own record
    pastEnd.statics = {PlainRecord()};
    QByteArray badLength = ObjectRecord(pastEnd, false, CRect(0, 0, 8, 8));
    const qsizetype lengthAt = badLength.size() - 4 - 30 - 4;
    ASSERT_EQ(badLength.mid(lengthAt, 4), Hex("22000000"));
    badLength[lengthAt] = char(0x40);

    struct Case {
        const char* name;
        QByteArray record;
        ItemKind kind;
        CRect rect;  // taken from the common part, when that reads
        const char* reason;
    };
    const Case cases[] = {
        {"ends before its stored length", PlainRecord() + Hex("ABCD"), kPlain,
         CRect(10, 100, 60, 40), "2 bytes of its record were left unread"},
        {"reads past its stored length", PlainRecord().chopped(4), kPlain, CRect(0, 0, 1, 1),
         "unexpected end of data"},
        {"unknown dynamic", badDynamic, kPlain, CRect(0, 0, 1, 1), "unknown dynamic kind 4660"},
        {"argument counts disagree", badArguments, kKindObject, CRect(0, 0, 8, 8),
         "argument table of 2 records"},
        {"nested child length past its end", badLength, kKindObject, CRect(0, 0, 8, 8),
         "object: form record length 64 runs past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.warnings.clear();
        BodySpec root;
        root.pattern = QStringLiteral("Main");
        root.statics = {PlainRecord(), c.record};
        root.dynamics = {c.record, PlainRecord()};
        const QByteArray bytes = Build(root, false);

        CObjectCtl read(&ctx);
        ReadBody(read, bytes, Format(false));
        ASSERT_EQ(read.StaticChildren().size(), 2u);
        ASSERT_EQ(read.DynamicChildren().size(), 2u);
        for (const CSkvItem* kept :
             {read.StaticChildren()[1].get(), read.DynamicChildren()[0].get()}) {
            const auto* raw = dynamic_cast<const CRawItem*>(kept);
            ASSERT_NE(raw, nullptr);
            EXPECT_EQ(raw->RecordKind(), c.kind);
            EXPECT_EQ(raw->Record(), c.record);
            EXPECT_EQ(raw->ItemRect(), c.rect);
            EXPECT_TRUE(raw->Reason().contains(QLatin1String(c.reason)))
                << raw->Reason().toStdString();
        }
        EXPECT_TRUE(read.StaticChildren()[1]->IsStatic());
        EXPECT_FALSE(read.DynamicChildren()[0]->IsStatic());
        EXPECT_EQ(read.DynamicChildren()[1]->GetKind(), kPlain);
        // Each kept record is told of, with the file and the entry's offset.
        ASSERT_EQ(ctx.warnings.size(), 2u);
        EXPECT_TRUE(ctx.warnings[0].startsWith(QStringLiteral("node.dbg: ")))
            << ctx.warnings[0].toStdString();
        EXPECT_EQ(ToHex(WriteBody(read, false)), ToHex(bytes));
        // Kept records survive copying.
        auto copy = read.Clone();
        EXPECT_EQ(ToHex(WriteBody(static_cast<CObjectCtl&>(*copy), false)), ToHex(bytes));
    }
}

TEST_F(ObjectCtlTest, FramingFaultsAreReadErrorsNamingScreenAndOffset) {
    BodySpec s;
    s.pattern = QStringLiteral("Main");
    s.statics = {PlainRecord()};
    const QByteArray good = Build(s, false);
    const qsizetype staticCountAt = good.size() - 4 - 38;
    ASSERT_EQ(good.mid(staticCountAt, 8), Hex("01000000 22000000"));
    const qsizetype dynamicCountAt = good.size() - 4;
    // kind, options, colour and background bytes, no picture, margin and
    // styles, empty caption, window options, size
    const qsizetype argumentCountAt = 1 + 8 + 4 + 4 + 12 + 5 + 2 + 8;
    ASSERT_EQ(good.mid(argumentCountAt, 4), Hex("00000000"));

    auto patched = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 position;
        const char* what;  // part of the message
    };
    const Case cases[] = {
        {"child length shorter than its own fields", patched(staticCountAt + 4, Hex("05000000")),
         staticCountAt + 4, "too short"},
        {"child length past the end", patched(staticCountAt + 4, Hex("30000000")),
         staticCountAt + 4, "runs past the end"},
        {"huge static count", patched(staticCountAt, Hex("FFFFFFFF")), staticCountAt + 4,
         "static form count"},
        {"huge dynamic count", patched(dynamicCountAt, Hex("FFFFFF7F")), dynamicCountAt + 4,
         "dynamic form count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadError e = BodyError(c.bytes, Format(false));
        EXPECT_EQ(e.File(), QStringLiteral("node.dbg"));
        EXPECT_EQ(e.Position(), c.position);
        EXPECT_TRUE(e.What().startsWith(QStringLiteral("screen \"Main\": ")))
            << e.What().toStdString();
        EXPECT_TRUE(e.What().contains(QLatin1String(c.what))) << e.What().toStdString();
    }

    // Argument tables: a huge count is refused before anything is allocated;
    // two counts that disagree are a corrupt record.
    QByteArray withFlag = good;
    withFlag[1] = char(CObjectCtl::kOptionArgumentRecords);
    QByteArray huge = withFlag;
    huge.replace(argumentCountAt, 8, Hex("FFFFFF0F FFFFFF0F"));
    EXPECT_TRUE(BodyError(huge, Format(false)).What().contains(QLatin1String("argument count")));
    QByteArray disagree = withFlag;
    disagree.replace(argumentCountAt, 8, Hex("01000000 02000000"));
    const ReadError e = BodyError(disagree, Format(false));
    EXPECT_EQ(e.Position(), argumentCountAt + 4);
    EXPECT_TRUE(e.What().contains(QLatin1String("argument table of 2 records")))
        << e.What().toStdString();
}

TEST_F(ObjectCtlTest, EveryTruncationIsAReadError) {
    for (const bool utf16 : {false, true}) {
        BodySpec object;
        object.kind = CObjectCtl::kObject;
        object.statics = {PlainRecord()};
        BodySpec s = MainScreen();
        s.dynamics.push_back(ObjectRecord(object, utf16, CRect(0, 0, 9, 9)));
        const QByteArray bytes = Build(s, utf16);
        for (qsizetype n = 0; n < bytes.size(); ++n) {
            CObjectCtl o(&ctx);
            BinaryReader r(bytes.left(n), QStringLiteral("node.dbg"), Format(utf16));
            EXPECT_THROW(o.ReadBody(r), ReadError) << "cut at " << n;
            EXPECT_TRUE(o.StaticChildren().empty());
            EXPECT_TRUE(o.DynamicChildren().empty());
        }
    }
}

TEST_F(ObjectCtlTest, FailedReadLeavesTheObjectAsItWas) {
    CObjectCtl root(&ctx);
    root.SetPatternName(QStringLiteral("Keep"));
    root.SetMargin(9);
    root.SetItemId(7);
    root.AddChild(std::make_unique<CPlainItem>(kPlain, &ctx));
    root.AddChild(std::make_unique<CObjectCtl>(&ctx));
    const QByteArray before = WriteBody(root, false);
    const QByteArray record = SaveRecord(root, false);

    BodySpec s;
    s.margin = 3;
    s.pattern = QStringLiteral("New");
    s.statics = {PlainRecord(), PlainRecord()};
    QByteArray body = Build(s, false);
    body.chop(2);
    BinaryReader r(body, QStringLiteral("node.dbg"), Format(false));
    EXPECT_THROW(root.ReadBody(r), ReadError);

    QByteArray objectRecord = ObjectRecord(s, false, CRect(0, 0, 4, 4), 99);
    objectRecord.chop(2);
    BinaryReader r2(objectRecord, QStringLiteral("node.dbg"), Format(false));
    r2.U16();
    EXPECT_THROW(root.Load(r2), ReadError);

    EXPECT_EQ(root.PatternName(), QStringLiteral("Keep"));
    EXPECT_EQ(root.ItemId(), 7);
    EXPECT_EQ(root.StaticChildren().size(), 1u);
    EXPECT_EQ(root.DynamicChildren().size(), 1u);
    EXPECT_EQ(ToHex(WriteBody(root, false)), ToHex(before));
    EXPECT_EQ(ToHex(SaveRecord(root, false)), ToHex(record));
}

TEST_F(ObjectCtlTest, DeepNestingIsKeptNotRecursedWithoutEnd) {
    // 100 Objects inside each other: past the nesting limit the innermost
    // ones stay one kept record.
    QByteArray record = PlainRecord();
    for (int i = 0; i < 100; ++i) {
        BodySpec s;
        s.kind = CObjectCtl::kObject;
        s.dynamics = {record};
        record = ObjectRecord(s, false, CRect(0, 0, 2, 2));
    }
    BodySpec root;
    root.dynamics = {record};
    const QByteArray bytes = Build(root, false);
    CObjectCtl read(&ctx);
    ReadBody(read, bytes, Format(false));
    int depth = 0;
    const CSkvItem* item = read.DynamicChildren()[0].get();
    while (const auto* o = dynamic_cast<const CObjectCtl*>(item)) {
        ++depth;
        item = o->DynamicChildren()[0].get();
    }
    EXPECT_EQ(depth, CObjectCtl::kMaxNesting - 1);
    const auto* raw = dynamic_cast<const CRawItem*>(item);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->RecordKind(), kKindObject);
    EXPECT_EQ(ctx.warnings.size(), 1u);
    EXPECT_EQ(ToHex(WriteBody(read, false)), ToHex(bytes));
}

TEST_F(ObjectCtlTest, OlderBasesLackFieldsAndLengths) {
    // 0x4FFF: no object fields, no names, children without lengths.
    const QByteArray old = Hex("01 00 00 00 00 00 00 00 00"  // object, option bytes
                               "02 00 00 00 0500 0600"       // two arguments of the older layout
                               "01 00 00 00") +
                           PlainRecord() + Hex("00 00 00 00");
    CObjectCtl o(&ctx);
    o.SetColorIndex(false, 44, false);
    ReadBody(o, old, Format(false, 0x4FFF));
    EXPECT_EQ(o.ObjectKind(), CObjectCtl::kObject);
    EXPECT_EQ(o.GetColorIndex(false), 44);
    EXPECT_EQ(o.Margin(), CObjectCtl::kDefaultMargin);
    EXPECT_EQ(o.WindowStyle(), CObjectCtl::kDefaultWindowStyle);
    EXPECT_EQ(o.WindowExStyle(), CObjectCtl::kDefaultWindowExStyle);
    EXPECT_TRUE(o.UsesNodeBackground());
    EXPECT_TRUE(o.PatternName().isEmpty());
    // The older arguments carry no records: no arguments, and none written.
    EXPECT_TRUE(o.Arguments().empty());
    EXPECT_FALSE(o.HasArgumentRecords());
    ASSERT_EQ(o.StaticChildren().size(), 1u);
    EXPECT_EQ(o.StaticChildren()[0]->ItemRect(), CRect(10, 100, 60, 40));

    // 0x5004: names but still no lengths; a form that cannot be read has
    // nothing to keep it by, and the load fails at the form, naming the screen.
    BodySpec s;
    s.pattern = QStringLiteral("Main");
    Bytes b;
    b.raw(Build(s, false).chopped(8)).u32(1).raw(PlainRecord()).u32(1);
    const qsizetype at = b.data().size();
    b.raw(UnbuiltRecord());
    b.u32(0);  // unreached
    const QByteArray unframed = b;
    CObjectCtl kept(&ctx);
    {
        BodySpec ok;
        ok.pattern = QStringLiteral("Main");
        Bytes g;
        g.raw(Build(ok, false).chopped(8)).u32(1).raw(PlainRecord()).u32(0);
        ReadBody(kept, g, Format(false, 0x5004));
        EXPECT_EQ(kept.StaticChildren().size(), 1u);
    }
    const ReadError e = BodyError(unframed, Format(false, 0x5004));
    EXPECT_EQ(e.Position(), at);
    EXPECT_TRUE(e.What().startsWith(QStringLiteral("screen \"Main\": form kind 212")))
        << e.What().toStdString();
}

TEST_F(ObjectCtlTest, ReaderCutsCaptionAndResetsAnalogLimits) {
    BodySpec s;
    s.option0 = CObjectCtl::kOptionArgumentRecords;
    s.caption = QStringLiteral("A caption of twenty");
    s.args = {{QStringLiteral("Analog"), 1, 0, -5.0f, 5.0f},
              {QStringLiteral("Discrete"), 2, 1, -5.0f, 5.0f}};
    for (const bool utf16 : {false, true}) {
        CObjectCtl o(&ctx);
        ReadBody(o, Build(s, utf16), Format(utf16));
        EXPECT_EQ(o.Caption(), QStringLiteral("A caption of tw"));
        EXPECT_EQ(o.Arguments()[0].minimum, 0.0f);
        EXPECT_EQ(o.Arguments()[0].maximum, 100.0f);
        EXPECT_EQ(o.Arguments()[1].minimum, -5.0f);
        EXPECT_EQ(o.Arguments()[1].maximum, 5.0f);
    }
}

TEST_F(ObjectCtlTest, WriterStoresArgumentsAsRecordsAndObjectSizeFromRectangle) {
    CObjectCtl o(&ctx);
    o.SetObjectKind(CObjectCtl::kObject);
    o.SetItemRect(CRect(100, 50, 40, 80));  // not normalised
    o.SetObjectSize(CSize(1, 1));
    ObjChannelRec a;
    a.channel = 12;
    o.SetArguments({a, a});
    o.SetOptionBytes({});  // the flag lost: the writer still says records
    const QByteArray bytes = WriteBody(o, false);
    EXPECT_EQ(uint8_t(bytes[1]), CObjectCtl::kOptionArgumentRecords);
    const qsizetype sizeAt = 1 + 8 + 4 + 4 + 12 + 5 + 2;
    EXPECT_EQ(bytes.mid(sizeAt, 8 + 8), Hex("3C000000 1E000000 02000000 02000000"));
    EXPECT_EQ(bytes.size(), sizeAt + 8 + 8 + 2 * 44 + 256 + 16 + 8);

    // A windowed Object keeps the size its window last had.
    o.SetWindowOptions(CObjectCtl::kWindowShown);
    EXPECT_EQ(WriteBody(o, false).mid(sizeAt, 8), Hex("01000000 01000000"));
}

TEST_F(ObjectCtlTest, StandaloneRootCarriesTheScreenSize) {
    struct Screen : IObjectScreen {
        CSize GetScreenSize() const override { return {1024, 768}; }
    } screen;
    CObjectCtl root(&ctx);
    root.SetObjectSize(CSize(10, 20));
    const QByteArray plain = WriteBody(root, false);
    root.SetOwningScreen(&screen);
    const QByteArray standalone = WriteBody(root, false, true);
    const qsizetype sizeAt = 1 + 8 + 4 + 4 + 12 + 5 + 2;
    EXPECT_EQ(plain.mid(sizeAt, 8), Hex("0A000000 14000000"));
    EXPECT_EQ(uint8_t(plain[1]), 0);
    EXPECT_EQ(uint8_t(plain[11]), 1);  // use node background
    EXPECT_EQ(standalone.mid(sizeAt, 8), Hex("00040000 00030000"));
    EXPECT_EQ(uint8_t(standalone[1]), CObjectCtl::kOptionOwnSize);
    EXPECT_EQ(uint8_t(standalone[11]), 0);
    EXPECT_FALSE(root.HasOwnSize());
    EXPECT_TRUE(root.UsesNodeBackground());
    // With its own size the root writes that.
    root.SetOwnSize(true);
    EXPECT_EQ(WriteBody(root, false, true).mid(sizeAt, 8), Hex("0A000000 14000000"));
}

// An External Text that refers to nothing writes no record; the Object
// must then leave no entry for it, or what it wrote would not read back.
TEST_F(ObjectCtlTest, FormWithoutRecordLeavesNoEntry) {
    CObjectCtl root(&ctx);
    root.AddChild(CreateItemByKind(kKindLine, &ctx), true);
    root.AddChild(std::make_unique<CExtTextItem>(&ctx), true);
    root.AddChild(CreateItemByKind(kKindLine, &ctx), true);
    for (bool utf16 : {false, true}) {
        const QByteArray bytes = WriteBody(root, utf16);
        CObjectCtl again(&ctx);
        ReadBody(again, bytes, Format(utf16));
        ASSERT_EQ(again.StaticChildren().size(), 2u);
        EXPECT_EQ(again.StaticChildren()[1]->GetKind(), kKindLine);
        EXPECT_EQ(WriteBody(again, utf16), bytes);
    }
}

TEST_F(ObjectCtlTest, KeptRecordIsWrittenOnlyInTheLayoutItWasReadIn) {
    const RecordFormat ansi = Format(false);
    CRawItem raw(UnbuiltRecord(), ansi, true, QStringLiteral("test"), &ctx);
    BinaryWriter same(ansi);
    raw.Save(same, 0);
    EXPECT_EQ(same.Data(), UnbuiltRecord());
    for (const RecordFormat& other : {Format(true), Format(false, 0x5005)}) {
        BinaryWriter w(other);
        EXPECT_THROW(raw.Save(w, 0), RecordWriteError);
    }
    // It stays where its bytes put it.
    raw.Offset(5, 5);
    raw.FitToRect(CRect(0, 0, 100, 100));
    EXPECT_EQ(raw.ItemRect(), CRect(1, 2, 3, 4));
    EXPECT_FALSE(raw.CanMove());
}

TEST_F(ObjectCtlTest, CopyAndClone) {
    CObjectCtl source(&ctx);
    source.SetObjectKind(CObjectCtl::kBlock);
    const QString pumpName = QStringLiteral("Pump");
    source.SetNames(nullptr, &pumpName);
    source.SetLibraryFileName(QStringLiteral("lib.dgl"));
    source.SetCaption(QStringLiteral("Win"));
    source.SetMargin(8);
    source.SetWindowOptions(CObjectCtl::kWindowShown);
    source.SetObjectSize(CSize(3, 4));
    source.SetBackground(ObjectBackground{QStringLiteral("Pic"), 2});
    source.SetScreenNumber(12);
    source.SetValueChanged(true);
    source.SetDiscrete(true);
    source.SetItemId(5);
    auto child = std::make_unique<CCtl>(&ctx);
    child->SetUsesBuffer(true);
    child->SetItemId(77);
    child->SetItemRect(CRect(10, 20, 30, 40));
    source.AddChild(std::move(child));
    auto inner = std::make_unique<CObjectCtl>(&ctx);
    inner->AddChild(std::make_unique<CPlainItem>(kPlain, &ctx));
    source.AddChild(std::move(inner));
    source.AddChild(std::make_unique<CPlainItem>(kPlain, &ctx));
    source.LinkChildWindows();

    // CopyFrom takes the fields, not the children; without arguments the
    // option bytes stay.
    CObjectCtl copy(&ctx);
    copy.AddChild(std::make_unique<CPlainItem>(kPlain, &ctx));
    copy.CopyFrom(source);
    EXPECT_EQ(copy.PatternName(), QStringLiteral("Pump"));
    EXPECT_EQ(copy.LibraryFileName(), QStringLiteral("lib.dgl"));
    EXPECT_EQ(copy.Caption(), QStringLiteral("Win"));
    EXPECT_EQ(copy.Margin(), 8);
    EXPECT_EQ(copy.ObjectSize(), CSize(3, 4));
    EXPECT_EQ(copy.Background(), source.Background());
    EXPECT_EQ(copy.ScreenNumber(), 0);
    EXPECT_FALSE(copy.ValueChanged());
    EXPECT_FALSE(copy.IsDiscrete());
    EXPECT_EQ(copy.StaticChildren().size(), 1u);
    EXPECT_TRUE(copy.DynamicChildren().empty());
    // An Object without them copied over one with them clears them.
    CObjectCtl cleared(&ctx);
    cleared.CopyFrom(source);
    cleared.CopyFrom(CObjectCtl(&ctx));
    EXPECT_EQ(cleared.LibraryFileName(), QString());
    EXPECT_EQ(cleared.Caption(), QString());
    EXPECT_FALSE(cleared.Background().has_value());
    ObjChannelRec a;
    a.channel = 4;
    source.SetArguments({a});
    copy.CopyFrom(source);
    EXPECT_TRUE(copy.IsDiscrete());
    EXPECT_EQ(copy.Arguments().size(), 1u);

    // Clone copies every child deeply, links a block's children to itself
    // and gives channel-bound clones no identifiers of their own.
    auto clone = source.Clone();
    auto& c = static_cast<CObjectCtl&>(*clone);
    ASSERT_EQ(c.DynamicChildren().size(), 2u);
    ASSERT_EQ(c.StaticChildren().size(), 1u);
    EXPECT_NE(c.DynamicChildren()[0].get(), source.DynamicChildren()[0].get());
    const auto& clonedCtl = static_cast<const CCtl&>(*c.DynamicChildren()[0]);
    EXPECT_EQ(clonedCtl.BufferOwner(), &c);
    EXPECT_EQ(clonedCtl.ItemId(), 0);
    const auto& clonedInner = static_cast<const CObjectCtl&>(*c.DynamicChildren()[1]);
    EXPECT_EQ(clonedInner.StaticChildren().size(), 1u);
    EXPECT_EQ(SaveRecord(c, false).size(), SaveRecord(source, false).size());
    source.DeleteChildren();
    EXPECT_EQ(c.CountItems(), 4);

    // CopyChildrenTo with shift and identifiers, as a library pattern is made.
    CObjectCtl holder(&ctx);
    auto form = std::make_unique<CCtl>(&ctx);
    form->SetItemId(77);
    form->SetItemRect(CRect(10, 20, 30, 40));
    holder.AddChild(std::move(form));
    CObjectCtl pattern(&ctx);
    holder.CopyChildrenTo(pattern, true, true);
    const auto& shifted = static_cast<const CCtl&>(*pattern.DynamicChildren()[0]);
    EXPECT_EQ(shifted.ItemRect(), CRect(0, 0, 20, 20));
    EXPECT_EQ(shifted.ItemId(), 77);
}

TEST_F(ObjectCtlTest, ChildListsAndAccessors) {
    CObjectCtl o(&ctx);
    RECT r;
    o.GetRect(r);
    EXPECT_EQ(CRect(r), CRect(0, 0, 0, 0));
    struct Screen : IItemScreen {
        int32_t NewItemId() override { return 41; }
        WindowId ViewId() const override { return 0; }
    } screen;
    CSkvItem* plain = o.AddChild(std::make_unique<CPlainItem>(kPlain, &ctx), &screen);
    plain->SetItemRect(CRect(50, 60, 10, 20));
    auto* ctl = static_cast<CCtl*>(o.AddChild(std::make_unique<CCtl>(&ctx), &screen));
    ctl->SetItemRect(CRect(0, 5, 20, 30));
    EXPECT_EQ(ctl->ItemId(), 41);
    EXPECT_EQ(o.LastAdded(), ctl);
    o.GetRect(r);
    EXPECT_EQ(CRect(r), CRect(0, 5, 50, 60));

    o.SetObjectKind(CObjectCtl::kBlock);
    ctl->SetUsesBuffer(true);
    o.LinkChildWindows();
    EXPECT_EQ(ctl->BufferOwner(), &o);
    auto out = o.RemoveChild(ctl);
    EXPECT_EQ(out.get(), ctl);
    EXPECT_EQ(ctl->BufferOwner(), nullptr);
    EXPECT_EQ(o.LastAdded(), nullptr);
    EXPECT_EQ(o.RemoveChild(ctl), nullptr);

    o.SetBackground(ObjectBackground{});
    EXPECT_FALSE(o.Background().has_value());
    o.SetCaption(QStringLiteral("0123456789ABCDEFG"));
    EXPECT_EQ(o.Caption().size(), 15);

    // The margin of a windowed Object.
    struct MarginCase {
        bool windowed;
        int32_t margin;
        CRect rect;
        int32_t expected;
    };
    const MarginCase cases[] = {
        {false, 50, CRect(0, 0, 10, 10), 0},   // not windowed: untouched
        {true, -3, CRect(0, 0, 100, 40), 0},   // negative
        {true, 49, CRect(0, 0, 100, 40), 49},  // below half of 100
        {true, 50, CRect(0, 0, 100, 40), 25},  // at half: a quarter
        {true, 50, CRect(100, 40, 0, 0), 25},  // edges in either order
        {true, 7, CRect(0, 0, 1, 1), 0},
    };
    for (const MarginCase& c : cases) {
        o.SetWindowOptions(c.windowed ? CObjectCtl::kWindowShown : 0);
        o.SetMargin(c.margin);
        o.SetItemRect(c.rect);
        EXPECT_EQ(o.ClampMargin(), c.expected);
        EXPECT_EQ(o.Margin(), c.windowed ? c.expected : c.margin);
    }
}

// An external text that has lost its source writes no record; inside an
// Object it must not leave an empty frame behind, which no reader takes.
TEST_F(ObjectCtlTest, ChildWithoutARecordIsLeftOutOfTheBody) {
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "ANSI");
        CObjectCtl root(&ctx);
        auto line = std::make_unique<CLineItem>(&ctx);
        line->SetItemRect(CRect(1, 2, 3, 4));
        root.AddChild(std::move(line), true);
        root.AddChild(std::make_unique<CExtTextItem>(&ctx), true);
        root.AddChild(std::make_unique<CExtTextItem>(&ctx), false);
        const QByteArray bytes = WriteBody(root, utf16);

        CObjectCtl read(&ctx);
        ReadBody(read, bytes, Format(utf16));
        ASSERT_EQ(read.StaticChildren().size(), 1u);
        EXPECT_EQ(read.StaticChildren()[0]->GetKind(), kKindLine);
        EXPECT_EQ(read.StaticChildren()[0]->ItemRect(), CRect(1, 2, 3, 4));
        EXPECT_TRUE(read.DynamicChildren().empty());
        EXPECT_EQ(WriteBody(read, utf16), bytes);
    }
}
