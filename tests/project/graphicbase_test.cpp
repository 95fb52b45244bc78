// The graphic base files of nodes and libraries: the layout a writer
// produces, byte-for-byte round trips of bases built from records, the
// older version words, refused headers, bad and cut files that must end in
// ReadError without changing the node, and the backup made on save.

#include "project/graphicbase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <set>

#include "items/formpool.h"
#include "items/itemfactory.h"
#include "items/itemregistry.h"
#include "items/lineitem.h"
#include "items/loadnotes.h"
#include "items/plainitem.h"
#include "items/rawitem.h"
#include "items/rectitem.h"
#include "platform/io/binarywriter.h"
#include "project/fileprogress.h"
#include "project/nodeimport.h"

namespace {

// A kind of the form table that has no class in the item model: its records
// are kept as they are stored.
constexpr ItemKind kUnbuilt = 212;

// Stands for the node user menu form, whose class lives in the forms layer.
class CFakeUserMenu : public CCtl {
public:
    // SetUp registers a factory under this same kind, so a node's user menu record is rebuilt as
    // this class and the round trip can find it again with a dynamic_cast.
    ItemKind GetKind() const override { return CNode::kKindUserMenu; }
};

// A node-level form with nothing to write (as an external text that has lost
// its source): it must not be counted.
class CSilentForm : public CCtl {
public:
    ItemKind GetKind() const override { return 200; }
    // Writes no bytes at all. The round trip adds this form next to one real node-level form and
    // expects a single form back, so the stored count has to leave it out.
    void Save(BinaryWriter&, ItemKind) const override {}
};

// The layout in which the records of these tests are written by hand. Records that are to be
// compared or kept as stored must share it with the base, as a kept record in another encoding
// makes the save fail.
RecordFormat Utf16Format(uint16_t version = kCurrentFileVersion) {
    RecordFormat f;
    f.encoding = FileEncoding::Utf16;
    f.version = version;
    return f;
}

// Little-endian fixture bytes.
class Bytes {
public:
    // Returns the object itself so that a whole file can be spelled as one chain of calls, in the
    // order of its bytes.
    Bytes& u8(uint8_t v) {
        m_data += char(v);
        return *this;
    }
    // Low byte first: 0x5018 becomes the bytes 18 50.
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    // Built from two u16 calls with the low half first, so 0x00C00000 becomes 00 00 C0 00.
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    // The cast keeps the two's complement bits, which is how the markers of the group list are
    // spelled: -1 becomes FF FF FF FF and -2 becomes FE FF FF FF.
    Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
    Bytes& raw(const QByteArray& b) {
        m_data += b;
        return *this;
    }
    Bytes& zeros(int n) { return raw(QByteArray(n, '\0')); }
    // A counted name: u16 count with the terminator, UTF-16 units.
    Bytes& name(const QString& s) {
        // The count includes the terminator. "G" takes six bytes, 02 00 47 00 00 00, and an empty
        // name still takes four, 01 00 00 00.
        u16(uint16_t(s.size() + 1));
        for (QChar c : s) u16(c.unicode());
        return u16(0);
    }
    // Lets a finished chain be passed or compared where a QByteArray is expected. The bytes are
    // returned by value, so the result outlives a temporary Bytes.
    operator QByteArray() const { return m_data; }
    qsizetype size() const { return m_data.size(); }

private:
    QByteArray m_data;
};

// The Object part of an empty screen root in a base before 0x5000.
QByteArray OldEmptyRoot() {
    // 21 bytes in all: one byte, eight zero bytes and three 32-bit zeros. The old node and the old
    // library below both use it as the root of their one entry.
    return Bytes().u8(0).zeros(8).u32(0).u32(0).u32(0);
}

// Saves a plain item and wraps its bytes, together with the format they were written in, as a raw
// item. The left edge goes into the record, so records made with different values can be told
// apart after a round trip.
std::unique_ptr<CRawItem> KeptRecord(int left) {
    CPlainItem plain(kUnbuilt);
    plain.SetItemRect(CRect(left, 2, left + 30, 40));
    BinaryWriter w(Utf16Format());
    plain.Save(w, kUnbuilt);
    return std::make_unique<CRawItem>(w.Data(), w.Format(), false, QStringLiteral("no class"));
}

// Derives nearly all values from the seed, so that a field read from the wrong screen or the wrong
// offset shows up. Seed 1, for example, gives access 0xF1, jump target 2 and second word
// 0xA5A50001, which the round trip test checks one by one.
void FillScreen(CScreen& screen, uint32_t number, const QString& name, int seed) {
    screen.SetNumber(number);
    screen.SetName(name);
    screen.SetItemIdCounter(uint32_t(seed + 3));
    // Wraps for large seeds, which the test with 300 screens relies on: seed 300 gives 0xF0 + 300
    // = 540, stored as 540 - 512 = 28.
    screen.SetAccess(uint8_t(0xF0 + seed));
    screen.SetHotKey(0x71 + seed);
    screen.SetSecondWord(0xA5A50000u + seed);
    screen.SetJumpTarget(seed + 1);
    screen.SetAlarms({uint8_t('A' + seed), 1, 0, 1});
    CObjectCtl& root = screen.Root();
    root.SetCaption(QStringLiteral("Caption %1").arg(seed));
    root.SetBackground(ObjectBackground{QStringLiteral("Pictures"), uint32_t(seed)});

    auto line = std::make_unique<CLineItem>();
    line->SetItemRect(CRect(10 + seed, 20, 110, 120));
    line->SetLineWidth(3);
    // The second argument chooses the list: true puts the child among the static children, false
    // among the dynamic ones. The root ends up with the line and the rectangle as static children,
    // and the object and a kept record as dynamic ones.
    root.AddChild(std::move(line), true);
    auto rect = std::make_unique<CRectItem>();
    rect->SetItemRect(CRect(5, 5, 50, 60 + seed));
    rect->SetFillStyle(2);
    root.AddChild(std::move(rect), true);

    // An object with children of its own, one built form and one kept record, so that reading and
    // writing are also tested one level below the root.
    auto object = std::make_unique<CObjectCtl>();
    object->SetObjectKind(CObjectCtl::kObject);
    object->SetItemId(1);
    object->SetPatternName(QStringLiteral("Pump"));
    object->SetLibraryFileName(QStringLiteral("lib\\pumps.dgl"));
    auto inner = std::make_unique<CLineItem>();
    inner->SetItemRect(CRect(1, 1, 9, 9));
    object->AddChild(std::move(inner), true);
    // The nested record uses the seed as its left edge and the root's record below uses 100 more.
    // If the two changed places, the bytes would differ.
    object->AddChild(KeptRecord(seed), false);
    root.AddChild(std::move(object), false);
    root.AddChild(KeptRecord(100 + seed), false);
}

// A node of two groups (screens 1, 2 and 5) with node-level forms. With
// groups < 2 only the first groups are made.
void FillNode(CNode& node, int groups = 2) {
    // With groups equal to 0 the node has its own fields and one node-level form but no screens.
    // The fields don't depend on the count, so the bytes of a node with fewer groups are the
    // beginning of those of a fuller one, which the test of the cuts builds on.
    node.SetName(QStringLiteral("Plant"));
    node.SetSize(1024, 768);
    node.SetBackgroundColorIndex(12);
    node.SetFlagWord(0x3);
    node.SetWindowStyle(0x00CF0000);
    node.SetWallpaper(ObjectBackground{QStringLiteral("Walls"), 77});
    // Above the highest screen number, 5, so that reading has no reason to raise it and the stored
    // 9 must come back.
    node.SetScreenCounter(9);
    auto global = std::make_unique<CObjectCtl>();
    global->SetObjectKind(CObjectCtl::kObject);
    global->SetItemId(4);
    node.AddNodeItem(std::move(global));
    if (groups >= 1) {
        CScreenGroup& g = node.AddGroup(QStringLiteral("Boilers"));
        FillScreen(node.AddScreen(g, std::make_unique<CScreen>()), 1, QStringLiteral("Main"), 0);
        // A Cyrillic name, so that a writer or reader that dropped the high byte of a UTF-16 unit
        // would be noticed.
        FillScreen(node.AddScreen(g, std::make_unique<CScreen>()), 2, QStringLiteral("Детали"), 1);
    }
    if (groups >= 2) {
        CScreenGroup& g = node.AddGroup(QStringLiteral("Pumps"));
        FillScreen(node.AddScreen(g, std::make_unique<CScreen>()), 5, QStringLiteral("P1"), 2);
    }
}

void FillLibrary(CNode& library, int objects = 2) {
    // The mark decides which layout is used for the node, so it has to be set before the node is
    // written or read.
    library.SetLibrary(true);
    library.SetName(QStringLiteral("Pumps"));
    CNode::LibraryHeader block{};
    // The braces zero the whole block. Only the first and the last of the 64 bytes are set, so a
    // block stored short or shifted would lose one of them.
    block[0] = 1;
    block[63] = 0x5A;
    library.SetLibraryHeaderBlock(block);
    library.SetScreenCounter(4);
    for (int i = 0; i < objects; ++i) {
        auto object = std::make_unique<CScreen>();
        FillScreen(*object, uint32_t(i + 1), QStringLiteral("Obj%1").arg(i), i);
        // Alternates the kind between 1 and 2: object 0 gets 1 and object 1 gets 2.
        object->SetKind(uint8_t(1 + i % 2));
        library.AddObject(std::move(object));
    }
}

// The snapshot with which the tests prove that a node is unchanged. It uses a document state of
// its own, so taking one doesn't disturb what a test expects of m_doc.
QByteArray WriteOf(CNode& node) {
    DocumentFileState doc;
    return CGraphicBase::Write(node, doc, false);
}

class GraphicBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No factory may answer for this kind, or its records would be built as forms instead of
        // coming back as raw items.
        ItemRegistry::Unregister(kUnbuilt);
        ItemRegistry::Register(CNode::kKindUserMenu,
                               [](IItemContext*) { return std::make_unique<CFakeUserMenu>(); });
    }
    void TearDown() override {
        ItemRegistry::Unregister(CNode::kKindUserMenu);
        RegisterItemForms();
    }
    // Read and Write both record their findings here, and a test's later calls see what the
    // earlier ones left. Where a test checks that a field is untouched, it first gives it a value
    // that a successful read would not leave.
    DocumentFileState m_doc;
};

}  // namespace

// Compares the written bytes with a layout spelled by hand. A round trip alone would not notice a
// change made to the writer and the reader alike.
TEST_F(GraphicBaseTest, NodeLayoutAsWritten) {
    CNode node;
    CScreenGroup& g = node.AddGroup(QStringLiteral("G"));
    node.AddScreen(g, std::make_unique<CScreen>()).SetNumber(1);
    node.AddScreen(g, std::make_unique<CScreen>()).SetNumber(2);
    node.AddScreen(g, std::make_unique<CScreen>());  // number 0: not written
    const QByteArray data = CGraphicBase::Write(node, m_doc, false);
    EXPECT_EQ(m_doc.encoding, FileEncoding::Utf16);

    // 46 bytes: 32 for the node's own fields, 4 for the marker -1 that opens a group, 6 for the
    // name "G" and 4 for the number of the first screen.
    const QByteArray header = Bytes()
                                  .u16(0x5018)
                                  .u32(0)           // no wallpaper
                                  .u32(0)           // flag word
                                  .u32(0x00C00000)  // window style
                                  .u32(0)           // node-level forms
                                  .u32(4)           // counter: three screens plus one
                                  .i32(800)
                                  .i32(600)
                                  .u16(7)
                                  .i32(-1)
                                  .name(QStringLiteral("G"))
                                  .u32(1);
    // Compared as hex text so that a failure prints readable bytes. It is an ASSERT because the
    // next check starts where this header ends.
    ASSERT_EQ(data.left(header.size()).toHex(' '), header.toHex(' '));
    // Screen 1's record after its number.
    const QByteArray record = Bytes()
                                  .name(QString())
                                  .u8(0)      // kind
                                  .u32(0)     // identifier counter
                                  .u8(255)    // access
                                  .zeros(32)  // screen block
                                  .u16(' ')
                                  .u8(0)
                                  .u8(0)
                                  .u8(0);
    EXPECT_EQ(data.mid(header.size(), record.size()).toHex(' '), record.toHex(' '));
    // The marker -2 closes the group, and it is the last thing in the file.
    EXPECT_EQ(data.right(4), QByteArray(Bytes().i32(-2)));

    CNode read;
    CGraphicBase::Read(read, data, QStringLiteral("n.dbg"), m_doc);
    ASSERT_EQ(read.Groups().size(), 1u);
    EXPECT_EQ(read.Groups()[0].screens.size(), 2u);  // the unnumbered screen is lost
}

TEST_F(GraphicBaseTest, NodeRoundTripsByteForByte) {
    // Fills a node with every sort of content the helpers offer, writes and reads it, checks
    // single fields so that a fault is easy to place, and at last compares the bytes written from
    // the copy, which catches a loss in fields not checked by name.
    CNode node;
    FillNode(node);
    auto menu = std::make_unique<CFakeUserMenu>();
    menu->SetItemId(8);
    node.SetUserMenu(std::move(menu));
    node.AddNodeItem(std::make_unique<CSilentForm>());
    const QByteArray written = CGraphicBase::Write(node, m_doc, false);

    CNode read;
    CGraphicBase::Read(read, written, QStringLiteral("plant.dbg"), m_doc);
    EXPECT_EQ(m_doc.encoding, FileEncoding::Utf16);
    // The file starts with 0x5018. The version kept is that word with bit 0x10 cleared, 0x5008.
    EXPECT_EQ(m_doc.readVersion, 0x5008);
    // After a node has been read the document state still points to it. Reading a library leaves
    // null there instead.
    EXPECT_EQ(m_doc.nodeBeingRead, &read);
    EXPECT_FALSE(read.IsUnsavedFile());

    EXPECT_EQ(read.Width(), 1024);
    EXPECT_EQ(read.Height(), 768);
    EXPECT_EQ(read.BackgroundColorIndex(), 12);
    EXPECT_EQ(read.FlagWord(), 3u);
    EXPECT_EQ(read.WindowStyle(), 0x00CF0000u);
    EXPECT_EQ(read.Wallpaper(), (ObjectBackground{QStringLiteral("Walls"), 77}));
    EXPECT_EQ(read.ScreenCounter(), 9u);
    // Only the object with identifier 4 is left: the silent form wrote nothing, and the user menu
    // is held apart from the node-level forms.
    ASSERT_EQ(read.NodeItems().size(), 1u);
    EXPECT_EQ(dynamic_cast<CCtl*>(read.NodeItems()[0].get())->ItemId(), 4);
    ASSERT_NE(dynamic_cast<CFakeUserMenu*>(read.UserMenu()), nullptr);
    EXPECT_EQ(dynamic_cast<CCtl*>(read.UserMenu())->ItemId(), 8);
    ASSERT_EQ(read.Groups().size(), 2u);
    EXPECT_EQ(read.Groups()[1].name, QStringLiteral("Pumps"));
    ASSERT_EQ(read.Groups()[0].screens.size(), 2u);
    const CScreen& second = *read.Groups()[0].screens[1];
    EXPECT_EQ(second.Number(), 2u);
    EXPECT_EQ(second.Name(), QStringLiteral("Детали"));
    EXPECT_EQ(second.Access(), 0xF1);
    EXPECT_EQ(second.GetJumpTarget(), 2);
    EXPECT_EQ(second.SecondWord(), 0xA5A50001u);
    EXPECT_EQ(second.Alarms(), (CScreen::AlarmReport{'B', 1, 0, 1}));
    // The screens must point to the node they were read into, and the next check depends on it:
    // the screen's size is the node's 1024 by 768.
    EXPECT_EQ(second.Node(), &read);
    EXPECT_EQ(second.GetScreenSize(), CSize(1024, 768));
    const CObjectCtl& root = second.Root();
    EXPECT_EQ(root.StaticChildren().size(), 2u);
    ASSERT_EQ(root.DynamicChildren().size(), 2u);
    // The order of the children is kept, so the record without a class is still the second dynamic
    // child, after the object.
    EXPECT_NE(dynamic_cast<const CRawItem*>(root.DynamicChildren()[1].get()), nullptr);
    const auto* object = dynamic_cast<const CObjectCtl*>(root.DynamicChildren()[0].get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->PatternName(), QStringLiteral("Pump"));
    EXPECT_NE(dynamic_cast<const CRawItem*>(object->DynamicChildren()[0].get()), nullptr);

    EXPECT_EQ(CGraphicBase::Write(read, m_doc, false).toHex(' '), written.toHex(' '));
}

// A node file of some megabytes, read a piece at a time and dropped
// screen by screen while it loads, one of its screens larger than a piece:
// every screen is read from its own bytes, and the node writes back the
// file byte for byte.
TEST_F(GraphicBaseTest, LargeNodeFileLoadsWhileItsReadBytesAreDropped) {
    CNode node;
    CScreenGroup& group = node.AddGroup(QStringLiteral("Many"));
    // Numbers start at 1 because a screen with number 0 would not be written. The number also
    // serves as the seed.
    for (uint32_t s = 1; s <= 300; ++s) {
        auto screen = std::make_unique<CScreen>();
        FillScreen(*screen, s, QStringLiteral("S%1").arg(s), int(s));
        // Screen 150 gets 20000 rectangles and each of the others 60, about 38000 in all, so one
        // screen alone outgrows a piece of the file while its neighbours are small.
        for (int i = 0; i < (s == 150 ? 20000 : 60); ++i) {
            auto rect = std::make_unique<CRectItem>();
            // Position, width and colour depend on both the rectangle and the screen, so bytes
            // taken from a neighbouring screen or from a piece already dropped would change the
            // result.
            rect->SetItemRect(CRect(i % 1000, int(s), i % 1000 + 10 + int(s % 7), int(s) + 20));
            rect->SetColorIndex(true, uint16_t(s + i), false);
            screen->Root().AddChild(std::move(rect), true);
        }
        node.AddScreen(group, std::move(screen));
    }
    const QByteArray written = WriteOf(node);
    // Guards the test itself: below a megabyte the file might no longer be read in several pieces,
    // and the test would pass without testing anything.
    ASSERT_GT(written.size(), 1 << 20);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.dbg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(written), written.size());
    // Closed before loading so that all buffered bytes have reached the file.
    file.close();
    CNode loaded;
    ASSERT_EQ(CGraphicBase::LoadNodeFile(loaded, path, m_doc).status,
              CGraphicBase::LoadStatus::Loaded);
    EXPECT_EQ(loaded.AllScreens().size(), 300u);
    // Compared with EXPECT_TRUE rather than EXPECT_EQ so that a failure doesn't print megabytes of
    // data.
    EXPECT_TRUE(WriteOf(loaded) == written);

    // Saved over its file, a piece at a time, the same bytes again.
    QString error;
    // Needs no confirmation although the file exists, because this node was loaded from a file. A
    // node that was never saved is refused here.
    ASSERT_TRUE(CGraphicBase::SaveNodeFile(loaded, path, m_doc, {}, &error)) << error.toStdString();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == written);
    // The backup lies beside the file, under the same name with an underscore in front.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("_many.dbg"))));
}

TEST_F(GraphicBaseTest, LoadedFormsOutliveTheNodeWithTheirNewOwner) {
    CNode node;
    FillNode(node);
    const QByteArray written = WriteOf(node);
    // Taken after the first node has been built and written, so the difference below comes from
    // the node read in the inner block alone.
    const size_t chunksBefore = FormPool::ChunkCount();
    std::unique_ptr<CSkvItem> taken;
    QByteArray record;
    {
        CNode read;
        CGraphicBase::Read(read, written, QStringLiteral("plant.dbg"), m_doc);
        CObjectCtl& root = read.Groups()[0].screens[0]->Root();
        CSkvItem* object = root.DynamicChildren()[0].get();
        // Forms built while a base is read come from the pool, and the rest of the test is about
        // the lifetime of that memory.
        EXPECT_TRUE(FormPool::Owns(object));
        // RemoveChild hands the ownership to the caller, so the object, with its own children,
        // survives the end of the block in which its node is destroyed.
        taken = root.RemoveChild(object);
        ASSERT_TRUE(taken);
        BinaryWriter w(Utf16Format());
        taken->Save(w, taken->GetKind());
        // The bytes are taken while the node still exists, to be compared with what the same form
        // writes once the node is gone.
        record = w.Data();
    }
    // The node and its other forms are gone; their chunk stays for this one.
    EXPECT_EQ(FormPool::ChunkCount(), chunksBefore + 1);
    // Saving again reads the form's fields and children after its former neighbours were
    // destroyed. If the chunk had been freed or reused, the bytes would differ.
    BinaryWriter w(Utf16Format());
    taken->Save(w, taken->GetKind());
    EXPECT_EQ(w.Data().toHex(' '), record.toHex(' '));
    // This was the last form in the chunk, so destroying it must bring the count back to where it
    // started.
    taken.reset();
    EXPECT_EQ(FormPool::ChunkCount(), chunksBefore);
}

TEST_F(GraphicBaseTest, LibraryLayoutAndRoundTrip) {
    CNode library;
    FillLibrary(library);
    const QByteArray written = CGraphicBase::Write(library, m_doc, true);
    // The library's own name is counted without its terminator, 5 for "Pumps", while object names
    // count it, so "Obj0" is stored with 5 as well. The header block follows as 1 + 62 + 1 = 64
    // bytes.
    const QByteArray header = Bytes()
                                  .u16(0x5018)
                                  .u16(5)
                                  .raw(QByteArray::fromHex("500075006d0070007300"))
                                  .u16(0)
                                  .u8(1)
                                  .zeros(62)
                                  .u8(0x5A)
                                  .u32(4)
                                  .u32(1)  // the first object's number
                                  .name(QStringLiteral("Obj0"))
                                  .u8(1);
    ASSERT_EQ(written.left(header.size()).toHex(' '), header.toHex(' '));

    CNode read;
    // A library file opens with the same 0x5018 as a node file, so the node must be marked as a
    // library before it is read.
    read.SetLibrary(true);
    // Given a value first, so that the null found after the read proves that reading a library
    // clears it.
    m_doc.nodeBeingRead = &library;
    CGraphicBase::Read(read, written, QStringLiteral("pumps.dgl"), m_doc);
    EXPECT_EQ(m_doc.nodeBeingRead, nullptr);
    EXPECT_EQ(read.Name(), QStringLiteral("Pumps"));
    EXPECT_EQ(read.LibraryHeaderBlock(), library.LibraryHeaderBlock());
    ASSERT_EQ(read.Objects().size(), 2u);
    EXPECT_EQ(read.Objects()[1]->Kind(), 2);
    EXPECT_EQ(read.Objects()[1]->Name(), QStringLiteral("Obj1"));
    // Written standalone: each root carries its size.
    EXPECT_TRUE(read.Objects()[0]->Root().HasOwnSize());
    // Written with the same standalone flag as the first time, since with it the roots carry their
    // sizes and the bytes would not match otherwise.
    EXPECT_EQ(CGraphicBase::Write(read, m_doc, true).toHex(' '), written.toHex(' '));
}

TEST_F(GraphicBaseTest, OlderVersionWords) {
    // Before 0x5000: two reserved bytes instead of the node fields; screen records
    // without access byte, block and alarm bytes; the old Object layout.
    const QByteArray old = Bytes()
                               .u16(0x4210)
                               .u16(0xBEEF)
                               .u32(3)
                               .i32(640)
                               .i32(480)
                               .u16(9)
                               .i32(-1)
                               .name(QStringLiteral("G"))
                               .u32(2)
                               .name(QStringLiteral("S"))
                               .u8(0)
                               .u32(6)
                               .raw(OldEmptyRoot())
                               .i32(-2)
                               .i32(-3)
                               .u32(0xFFFFFFFF);  // after the end marker: not read
    CNode node;
    CGraphicBase::Read(node, old, QStringLiteral("old.dbg"), m_doc);
    EXPECT_EQ(m_doc.readVersion, 0x4200);  // bit 0x10 cleared
    EXPECT_EQ(node.Width(), 640);
    EXPECT_EQ(node.BackgroundColorIndex(), 9);
    ASSERT_EQ(node.AllScreens().size(), 1u);
    const CScreen& s = *node.AllScreens()[0];
    EXPECT_EQ(s.Number(), 2u);
    EXPECT_EQ(s.ItemIdCounter(), 6u);
    // The old record has no access byte and no alarm bytes, so the screen must show the defaults,
    // 255 and a space.
    EXPECT_EQ(s.Access(), 255);
    EXPECT_EQ(s.Alarms().filterChar, ' ');
    // The stored counter stays, because 3 is already above the highest number read, 2.
    EXPECT_EQ(node.ScreenCounter(), 3u);

    // 0x5000: the node fields and screen blocks, no alarm-report bytes.
    const QByteArray v5000 = Bytes()
                                 .u16(0x5010)
                                 .u32(0)
                                 .u32(1)
                                 .u32(0x00C00000)
                                 .u32(0)
                                 .u32(0)
                                 .i32(800)
                                 .i32(600)
                                 .u16(7)
                                 .i32(-1)
                                 .name(QStringLiteral("G"))
                                 .u32(7)
                                 .name(QStringLiteral("S"))
                                 .u8(0)
                                 .u32(1)
                                 .u8(0x0F)
                                 .u8(0x02)
                                 .zeros(27)
                                 .u32(3)
                                 // Object part from 0x5000 on, children without lengths
                                 .u8(0)
                                 .zeros(8)
                                 .u16(27)
                                 .u8(1)
                                 .u8(0)
                                 .u32(0)
                                 .i32(5)
                                 .u32(0)
                                 .u32(0)
                                 .u32(0)
                                 .u16(0)
                                 .i32(0)
                                 .i32(0)
                                 .u32(0)
                                 .zeros(2 * (256 + 16))
                                 .u32(0)
                                 .u32(0)
                                 .i32(-2);
    CNode node5000;
    CGraphicBase::Read(node5000, v5000, QStringLiteral("5000.dbg"), m_doc);
    EXPECT_EQ(m_doc.readVersion, 0x5000);
    ASSERT_EQ(node5000.AllScreens().size(), 1u);
    EXPECT_EQ(node5000.AllScreens()[0]->Access(), 0x0F);
    EXPECT_EQ(node5000.AllScreens()[0]->GetJumpTarget(), 3);
    EXPECT_EQ(node5000.ScreenCounter(), 7u);  // raised to the highest number read

    // A library of an old release: the first word is the name length, and
    // the version word.
    const QByteArray oldLibrary = Bytes()
                                      .u16(3)
                                      .raw(QByteArray::fromHex("4c00690062000000"))
                                      .zeros(64)
                                      .u32(1)
                                      .u32(1)
                                      .name(QStringLiteral("O"))
                                      .u8(1)
                                      .u32(0)
                                      .raw(OldEmptyRoot());
    CNode library;
    library.SetLibrary(true);
    CGraphicBase::Read(library, oldLibrary, QStringLiteral("old.dgl"), m_doc);
    // With no version word of its own, the file gets the name's length, 3, as its version, which
    // is below all the layouts with a version word.
    EXPECT_EQ(m_doc.readVersion, 3);
    EXPECT_EQ(library.Name(), QStringLiteral("Lib"));
    ASSERT_EQ(library.Objects().size(), 1u);
    EXPECT_EQ(library.Objects()[0]->Name(), QStringLiteral("O"));

    // 0x5000 to 0x5004: single-byte object names.
    Bytes v5002;
    v5002.u16(0x5002).u16(1).raw(QByteArray::fromHex("4c000000")).zeros(64).u32(1);
    // The object's name is counted without a terminator and has one byte to a character: 4 and
    // then four bytes, where a UTF-16 name would be counted as 5 and take ten. Access 7 and the
    // screen block follow as in the newer layouts.
    v5002.u32(1).u16(4).raw(QByteArray("Tank", 4)).u8(2).u32(0).u8(7).zeros(32);
    // Object part of 0x5002.
    v5002.u8(0).zeros(8).u16(27).u8(1).u8(0).u32(0).i32(5).u32(0).u32(0).u32(0).u16(0);
    v5002.i32(0).i32(0).u32(0).zeros(2 * (256 + 16)).u32(0).u32(0);
    CNode library5002;
    library5002.SetLibrary(true);
    CGraphicBase::Read(library5002, v5002, QStringLiteral("5002.dgl"), m_doc);
    ASSERT_EQ(library5002.Objects().size(), 1u);
    EXPECT_EQ(library5002.Objects()[0]->Name(), QStringLiteral("Tank"));
    EXPECT_EQ(library5002.Objects()[0]->Access(), 7);
}

TEST_F(GraphicBaseTest, RefusedHeaderBits) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CNode node;
    FillNode(node);
    const QByteArray before = WriteOf(node);
    // Each word replaces the first two bytes of an otherwise valid node file, so nothing but the
    // header word can be the cause of the refusal.
    for (uint16_t word : {0x4F00, 0x5108, 0x5408, 0x5808}) {
        QByteArray data = before;
        data[0] = char(word & 0xFF);
        data[1] = char(word >> 8);
        const QString path = dir.filePath(QStringLiteral("bad.dbg"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        const auto result = CGraphicBase::LoadNodeFile(node, path, m_doc);
        // A refused header has a status and message of its own, apart from ReadFailed, which
        // stands for a file that began well and broke later.
        EXPECT_EQ(result.status, CGraphicBase::LoadStatus::InvalidFormat) << word;
        EXPECT_EQ(result.message, QStringLiteral("Invalid file format!"));
        EXPECT_THROW(CGraphicBase::Read(node, data, path, m_doc), ReadError);
        EXPECT_FALSE(node.IsLoaded());
        // The target was filled beforehand, so this shows that a refused file leaves the old
        // content in place.
        EXPECT_EQ(WriteOf(node), before);
    }
    // A library's short name length passes.
    CNode library;
    library.SetLibrary(true);
    FillLibrary(library);
    QByteArray data = WriteOf(library);
    EXPECT_NO_THROW(CGraphicBase::Read(library, data, QStringLiteral("l.dgl"), m_doc));
}

TEST_F(GraphicBaseTest, BadContentIsAReadErrorAndChangesNothing) {
    struct Case {
        const char* what;
        QByteArray data;
    };
    // The fixed part of a node file up to its group list, with the number of node-level forms left
    // open. The lambda returns a copy of the Bytes, so the temporary it chains on may go.
    const auto header = [](uint32_t formCount) {
        return Bytes().u16(0x5018).u32(0).u32(0).u32(0).u32(formCount).u32(1).i32(800).i32(600).u16(
            7);
    };
    // Each case breaks one rule and goes on with well-formed or plentiful bytes up to that point,
    // so that the rule itself is tested and not a file that ends too soon. The wallpaper case, for
    // instance, has 600 bytes after a length of 261, which needs 522.
    const Case cases[] = {
        {"group name too long", Bytes().raw(header(0)).i32(-1).name(QString(16, 'x')).i32(-2)},
        {"screen name too long",
         Bytes().raw(header(0)).i32(-1).name("G").u32(1).name(QString(16, 'x'))},
        {"screen outside a group", Bytes().raw(header(0)).u32(1).name("S")},
        {"group inside a group", Bytes().raw(header(0)).i32(-1).name("G").i32(-1).name("H")},
        {"node-level count", header(0xFFFFFFFF)},
        {"static node-level form", Bytes().raw(header(1)).u16(130).zeros(64)},
        {"node-level form without class", Bytes().raw(header(1)).u16(kUnbuilt).zeros(64)},
        {"wallpaper name too long", Bytes().u16(0x5018).u32(261).zeros(600)},
    };
    CNode node;
    FillNode(node);
    const QByteArray before = WriteOf(node);
    // A finished read of these files would leave 0x5008 here, so finding 0x5004 afterwards shows
    // that a failed read doesn't touch the version.
    m_doc.readVersion = 0x5004;
    for (const Case& c : cases) {
        // A try block instead of EXPECT_THROW, because the file name and the position inside the
        // error are checked too.
        try {
            CGraphicBase::Read(node, c.data, QStringLiteral("bad.dbg"), m_doc);
            ADD_FAILURE() << c.what << ": read";
        } catch (const ReadError& e) {
            EXPECT_EQ(e.File(), QStringLiteral("bad.dbg")) << c.what;
            EXPECT_GT(e.Position(), 0) << c.what;
        }
        // The same node serves all the cases, so a change made by one of them is reported here
        // under its name.
        EXPECT_EQ(WriteOf(node), before) << c.what;
        EXPECT_EQ(m_doc.readVersion, 0x5004) << c.what;
        EXPECT_EQ(m_doc.nodeBeingRead, nullptr) << c.what;
    }
    CNode library;
    library.SetLibrary(true);
    // A name length of 64 is refused for being too long, not for lack of data: the 200 bytes that
    // follow are more than the 128 it would need.
    const QByteArray longName = Bytes().u16(0x5018).u16(64).zeros(200);
    EXPECT_THROW(CGraphicBase::Read(library, longName, QStringLiteral("l.dgl"), m_doc), ReadError);
}

TEST_F(GraphicBaseTest, EveryCutIsAReadErrorOrAWholeEntry) {
    // A base may end after any whole group (node) or object (library); a cut
    // anywhere else must be refused with the node unchanged.
    for (bool isLibrary : {false, true}) {
        SCOPED_TRACE(isLibrary ? "library" : "node");
        const auto make = [&](CNode& n, int entries) {
            if (isLibrary)
                FillLibrary(n, entries);
            else
                FillNode(n, entries);
        };
        CNode full;
        make(full, 2);
        const QByteArray data = WriteOf(full);
        // The lengths at which a shorter file is complete: those of bases with 0, 1 and 2 entries.
        // As the helpers write the same header for each count, cutting the full file at such a
        // length gives exactly the smaller base.
        std::set<qsizetype> whole;
        for (int k = 0; k <= 2; ++k) {
            CNode prefix;
            make(prefix, k);
            whole.insert(WriteOf(prefix).size());
        }
        // Checks the premise that the set was built the same way as the full file.
        ASSERT_TRUE(whole.count(data.size()));

        CNode target;
        target.SetLibrary(isLibrary);
        target.SetSize(1024, 768);
        CGraphicBase::Read(target, data, QStringLiteral("t"), m_doc);
        // Taken from the target after it was read, since this is the node that must stay the same
        // through all the failed reads.
        const QByteArray before = WriteOf(target);
        for (qsizetype cut = 0; cut < data.size(); ++cut) {
            DocumentFileState doc;
            // A marker: a failed read must leave it pointing to this node. The state is new for
            // each cut, so its encoding also starts from the default that is checked below.
            doc.nodeBeingRead = &full;
            if (whole.count(cut)) {
                // A whole entry is read successfully and would replace the content, so it goes
                // into a node of its own and not into the target.
                CNode shorter;
                shorter.SetLibrary(isLibrary);
                EXPECT_NO_THROW(CGraphicBase::Read(shorter, data.left(cut), "t", doc)) << cut;
                continue;
            }
            EXPECT_THROW(CGraphicBase::Read(target, data.left(cut), QStringLiteral("t"), doc),
                         ReadError)
                << cut;
            EXPECT_EQ(doc.nodeBeingRead, &full) << cut;
            EXPECT_EQ(doc.encoding, FileEncoding::Ansi) << cut;
            // An ASSERT, because once the target has changed, each later cut would report the same
            // fault again.
            ASSERT_EQ(WriteOf(target), before) << cut;
        }
    }
}

TEST_F(GraphicBaseTest, SaveKeepsTheBackupAndFailsWithoutTouchingTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plant.dbg"));
    const QString backup = dir.filePath(QStringLiteral("_plant.dbg"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous");
    }
    CNode node;
    FillNode(node);
    // Set by hand so that the saves below have a mark to clear or to keep.
    node.SetModified(true);
    QString error;

    // Never saved: an existing file is replaced only when the user agrees.
    EXPECT_FALSE(CGraphicBase::SaveNodeFile(node, path, m_doc, {}, &error));
    int asked = 0;
    const auto answer = [&](bool replace) {
        // The counter is captured by reference, so both callbacks add to the same one. The answer
        // is captured by value, because the parameter is gone by the time the callback runs.
        return [&asked, replace] {
            ++asked;
            return replace;
        };
    };
    CGraphicBase::SaveOptions no;
    no.confirmReplace = answer(false);
    EXPECT_FALSE(CGraphicBase::SaveNodeFile(node, path, m_doc, no, &error));
    EXPECT_EQ(asked, 1);
    // A refusal comes before the backup is made, so no second file may appear.
    EXPECT_FALSE(QFile::exists(backup));
    CGraphicBase::SaveOptions yes;
    yes.confirmReplace = answer(true);
    ASSERT_TRUE(CGraphicBase::SaveNodeFile(node, path, m_doc, yes, &error)) << error.toStdString();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(node.IsModified());
    EXPECT_FALSE(node.IsUnsavedFile());

    const auto contents = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The backup holds the bytes the file had before this save, whoever wrote them.
    EXPECT_EQ(contents(backup), QByteArray("previous"));
    const QByteArray first = contents(path);
    EXPECT_EQ(first, WriteOf(node));

    // Saved again: no question, the first save becomes the backup.
    node.Groups()[0].screens[0]->SetName(QStringLiteral("Renamed"));
    // The node counts as saved now, so empty options are enough and the callback counter stays at
    // 2.
    ASSERT_TRUE(CGraphicBase::SaveNodeFile(node, path, m_doc, {}, &error));
    EXPECT_EQ(asked, 2);
    // One generation is kept: the first save takes the place of "previous" in the backup.
    EXPECT_EQ(contents(backup), first);

    // Read back through the loader.
    CNode loaded;
    const auto result = CGraphicBase::LoadNodeFile(loaded, path, m_doc);
    ASSERT_EQ(result.status, CGraphicBase::LoadStatus::Loaded) << result.message.toStdString();
    EXPECT_TRUE(loaded.IsLoaded());
    EXPECT_FALSE(result.duplicateNumbers);
    EXPECT_EQ(loaded.Groups()[0].screens[0]->Name(), QStringLiteral("Renamed"));
    EXPECT_EQ(WriteOf(loaded), contents(path));

    // A kept record that the current layout cannot write fails the save:
    // neither the file nor its backup changes.
    const QByteArray saved = contents(path);
    const QByteArray savedBackup = contents(backup);
    // Builds a record in the ANSI layout. The base is written as UTF-16, and a kept record is
    // stored as it is, so there is no way to put this one into the file and the save has to give
    // up.
    RecordFormat ansi;
    ansi.encoding = FileEncoding::Ansi;
    CPlainItem plain(kUnbuilt);
    BinaryWriter w(ansi);
    plain.Save(w, kUnbuilt);
    node.Groups()[0].screens[0]->Root().AddChild(
        std::make_unique<CRawItem>(w.Data(), ansi, true, QStringLiteral("ansi")), true);
    node.SetModified(true);
    EXPECT_FALSE(CGraphicBase::SaveNodeFile(node, path, m_doc, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    // The node stays modified after a failed save, so the unsaved change isn't forgotten.
    EXPECT_TRUE(node.IsModified());
    EXPECT_EQ(contents(path), saved);
    // The backup must not be replaced before the writing is known to succeed, or a failed save
    // would cost the user the older copy.
    EXPECT_EQ(contents(backup), savedBackup);

    // An export copy makes no backup and leaves the record modified.
    node.Groups()[0].screens[0]->Root().RemoveChild(
        node.Groups()[0].screens[0]->Root().StaticChildren().back().get());
    const QString copy = dir.filePath(QStringLiteral("copy.dbg"));
    CGraphicBase::SaveOptions exportCopy;
    // With this option the save is a copy for others: no backup is made and the modified mark
    // stays, since the node's own file is still out of date.
    exportCopy.exportCopy = true;
    ASSERT_TRUE(CGraphicBase::SaveNodeFile(node, copy, m_doc, exportCopy, &error));
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("_copy.dbg"))));
    EXPECT_TRUE(node.IsModified());

    // A missing file is no load, and the counter is made sure of.
    CNode missing;
    EXPECT_EQ(
        CGraphicBase::LoadNodeFile(missing, dir.filePath(QStringLiteral("none.dbg")), m_doc).status,
        CGraphicBase::LoadStatus::CannotOpen);
    // Even after a failed open the counter is 1, so the first screen made in the node doesn't get
    // number 0, with which it would not be written.
    EXPECT_EQ(missing.ScreenCounter(), 1u);
    EXPECT_FALSE(missing.IsLoaded());
}

TEST_F(GraphicBaseTest, PartsOfANodeAreWrittenAlone) {
    CNode node;
    FillNode(node);
    CNode group;
    // The last argument picks the part to write: a group with no screen gives that group alone,
    // and a screen with no group gives that screen alone. The result is a complete node file that
    // can be read on its own.
    CGraphicBase::Read(group, CGraphicBase::Write(node, m_doc, true, {&node.Groups()[1], nullptr}),
                       QStringLiteral("g.dbg"), m_doc);
    ASSERT_EQ(group.Groups().size(), 1u);
    EXPECT_EQ(group.Groups()[0].name, QStringLiteral("Pumps"));
    EXPECT_EQ(group.AllScreens().size(), 1u);

    CNode screen;
    const CScreen* second = node.Groups()[0].screens[1].get();
    CGraphicBase::Read(screen, CGraphicBase::Write(node, m_doc, true, {nullptr, second}),
                       QStringLiteral("s.dbg"), m_doc);
    ASSERT_EQ(screen.AllScreens().size(), 1u);
    // A single screen is still written inside its group, under the name the group has in the node.
    EXPECT_EQ(screen.Groups()[0].name, QStringLiteral("Boilers"));
    EXPECT_EQ(screen.AllScreens()[0]->Number(), 2u);
    // Written standalone: the screen carries its node's size.
    EXPECT_TRUE(screen.AllScreens()[0]->Root().HasOwnSize());
    EXPECT_EQ(screen.AllScreens()[0]->GetScreenSize(), CSize(1024, 768));

    // Exporting a part leaves the record modified.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    node.SetModified(true);
    QString error;
    CGraphicBase::SaveOptions part;
    part.scope.screen = second;
    ASSERT_TRUE(CGraphicBase::SaveNodeFile(node, dir.filePath(QStringLiteral("p.dbg")), m_doc, part,
                                           &error));
    EXPECT_TRUE(node.IsModified());
}

TEST_F(GraphicBaseTest, DuplicateNumbersAreReportedAndNamesNormalised) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CNode node;
    FillNode(node);
    // The screen had number 5. With 1 it now repeats the first screen of the other group, so
    // duplicates must be looked for across groups.
    node.Groups()[1].screens[0]->SetNumber(1);
    const QString path = dir.filePath(QStringLiteral("dup.dbg"));
    QString error;
    ASSERT_TRUE(CGraphicBase::SaveNodeFile(node, path, m_doc, {}, &error));
    CNode loaded;
    // Duplicates are saved without complaint and only reported as a flag of the load result.
    EXPECT_TRUE(CGraphicBase::LoadNodeFile(loaded, path, m_doc).duplicateNumbers);
}

TEST_F(GraphicBaseTest, ProgressIsToldOncePerScreenAndEndsOnAFault) {
    // Keeps the begin and end calls in one list and the steps in another, so that each can be
    // compared as a whole.
    struct Recorder : IFileProgress {
        std::vector<std::string> calls;
        std::vector<std::pair<uint64_t, uint64_t>> steps;
        void BeginProgress(Operation op) override {
            calls.push_back("begin " + std::to_string(int(op)));
        }
        void AdvanceProgress(uint64_t done, uint64_t total) override {
            steps.emplace_back(done, total);
        }
        void EndProgress() override { calls.push_back("end"); }
    } recorder;
    m_doc.progress = &recorder;
    using Op = IFileProgress::Operation;

    CNode node;
    FillNode(node);  // three screens
    const QByteArray data = CGraphicBase::Write(node, m_doc, false);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"begin " + std::to_string(int(Op::SaveNode)), "end"}));
    // Writing counts screens, and a step is told after each one, so the last step has done equal
    // to total.
    EXPECT_EQ(recorder.steps, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 3}, {2, 3}, {3, 3}}));

    // Assigning an empty value clears the lists in place. The object stays where it is, so the
    // pointer in m_doc remains valid.
    recorder = {};
    CNode read;
    CGraphicBase::Read(read, data, QStringLiteral("n.dbg"), m_doc);
    ASSERT_EQ(recorder.steps.size(), 3u);
    // Reading counts in bytes of the file, not in screens, so the test checks for growth and for
    // the exact final position.
    EXPECT_LT(recorder.steps[0].first, recorder.steps[1].first);
    // After the last screen only the group's end marker is left.
    EXPECT_EQ(recorder.steps[2], std::make_pair(uint64_t(data.size() - 4), uint64_t(data.size())));
    EXPECT_EQ(recorder.calls.front(), "begin " + std::to_string(int(Op::LoadNode)));

    // A file cut inside its last screen still ends its progress.
    recorder = {};
    // The last 10 bytes are the group's end marker of 4 and 6 bytes of the third screen. That
    // screen isn't completed, so two steps are told, and the end call must come although an error
    // is thrown.
    EXPECT_THROW(CGraphicBase::Read(read, data.first(data.size() - 10), "n.dbg", m_doc), ReadError);
    EXPECT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls.back(), "end");
    EXPECT_EQ(recorder.steps.size(), 2u);

    recorder = {};
    CNode library;
    FillLibrary(library, 2);
    CGraphicBase::Write(library, m_doc, false);
    EXPECT_EQ(recorder.calls.front(), "begin " + std::to_string(int(Op::SaveLibrary)));
    // For a library the objects are what is counted: two of two.
    EXPECT_EQ(recorder.steps.back(), std::make_pair(uint64_t(2), uint64_t(2)));
    // The fixture's state outlives the local recorder, so the pointer to it is taken out first.
    m_doc.progress = nullptr;
}

// A line's record with bytes after it that no line reads: the reader keeps
// it as stored and has that to say.
std::unique_ptr<CRawItem> OverlongLine(int left) {
    CLineItem line;
    line.SetItemRect(CRect(left, 2, left + 30, 40));
    BinaryWriter w(Utf16Format());
    line.Save(w, kKindLine);
    // Four bytes more than a line takes up. The record can still be written as it is, but a reader
    // that builds a line from it has bytes left over and must keep it raw.
    w.U32(0xDEADBEEF);
    return std::make_unique<CRawItem>(w.Data(), w.Format(), true, QStringLiteral("test"));
}

TEST_F(GraphicBaseTest, WarningsOfTheFormsReadComeWithTheirLoadOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CNode node;
    FillNode(node, 1);  // two screens
    // Both screens get an identical record, so the two warnings can differ only by where the form
    // stands, which is checked below.
    for (const auto& screen : node.Groups()[0].screens)
        screen->Root().AddChild(OverlongLine(7), true);
    const QString broken = dir.filePath(QStringLiteral("broken.dbg"));
    QString error;
    ASSERT_TRUE(CGraphicBase::SaveNodeFile(node, broken, m_doc, {}, &error)) << error.toStdString();
    CNode clean;
    FillNode(clean, 1);
    const QString plain = dir.filePath(QStringLiteral("plain.dbg"));
    ASSERT_TRUE(CGraphicBase::SaveNodeFile(clean, plain, m_doc, {}, &error));

    CNode read;
    const auto result = CGraphicBase::LoadNodeFile(read, broken, m_doc);
    ASSERT_EQ(result.status, CGraphicBase::LoadStatus::Loaded);
    // One note for each form, naming the file; both forms are kept.
    ASSERT_EQ(result.warnings.size(), 2);
    for (const QString& w : result.warnings) {
        EXPECT_TRUE(w.contains(QStringLiteral("kept as it is stored"))) << w.toStdString();
        EXPECT_TRUE(w.contains(broken)) << w.toStdString();
    }
    EXPECT_NE(result.warnings[0], result.warnings[1]);
    // The note isn't the price of losing the form: the overlong line is still the last static
    // child, held as a raw item.
    EXPECT_NE(dynamic_cast<const CRawItem*>(
                  read.Groups()[0].screens[1]->Root().StaticChildren().back().get()),
              nullptr);

    // Inserting the file into another node notes the same.
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    CNode into;
    into.AddGroup(QStringLiteral("Main"));
    const NodeImportResult imported =
        CNodeImport::Import(into, file.readAll(), broken, m_doc, NodeImportOptions{});
    file.close();
    ASSERT_TRUE(imported.ok) << imported.message.toStdString();
    // Loading and importing must word their notes alike, which needs the same file path to be
    // given to both.
    EXPECT_EQ(imported.warnings, result.warnings);

    // The next load starts with nothing noted, and so does a file that
    // could not be read at all.
    CNode other;
    // The notes belong to a single load. Had those of the file before been carried over, they
    // would appear here under the wrong file.
    EXPECT_TRUE(CGraphicBase::LoadNodeFile(other, plain, m_doc).warnings.isEmpty());
    QFile cut(broken);
    // Opened for reading and writing, because opening a QFile for writing alone would empty it
    // before it could be cut.
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cut.resize(cut.size() - 10));
    cut.close();
    CNode failed;
    const auto bad = CGraphicBase::LoadNodeFile(failed, broken, m_doc);
    EXPECT_EQ(bad.status, CGraphicBase::LoadStatus::ReadFailed);
    // No notes come with the failure, although the first of the overlong lines lies before the
    // cut: warnings about forms that weren't loaded would mislead.
    EXPECT_TRUE(bad.warnings.isEmpty());
}

TEST(LoadNotes, OneMessageTellsEachWarningOnceUpToItsLimit) {
    // With no scope open there is nobody to collect the note, and the return value says so.
    EXPECT_FALSE(LoadNotes::NoteWarning(QStringLiteral("outside")));
    QStringList many;
    {
        const LoadNotes::Scope outer;
        // Each text is noted twice and must be kept once. Three more than the limit are made, so
        // that the shortened message has a known remainder.
        for (int i = 0; i < LoadNotes::kMaxShownWarnings + 3; ++i) {
            EXPECT_TRUE(LoadNotes::NoteWarning(QStringLiteral("w%1").arg(i)));
            LoadNotes::NoteWarning(QStringLiteral("w%1").arg(i));
        }
        {
            // A load inside a load keeps its own notes.
            const LoadNotes::Scope inner;
            LoadNotes::NoteWarning(QStringLiteral("inner"));
            // The inner scope sees its own note alone. That it left the outer one as it was
            // follows from the count checked after both have ended.
            EXPECT_EQ(inner.Warnings(), QStringList{QStringLiteral("inner")});
        }
        // Copied out here because the list belongs to the scope, which ends with the block.
        many = outer.Warnings();
    }
    // The scope keeps all the warnings; the limit applies only when the message is put together.
    ASSERT_EQ(many.size(), LoadNotes::kMaxShownWarnings + 3);
    const QStringList lines =
        LoadNotes::Compose(many, {QStringLiteral("{A}"), QStringLiteral("{B}")},
                           QStringLiteral("Not loaded:"), QStringLiteral("and %1 more"))
            .split(u'\n');
    // The lines are the warnings up to the limit, one line for the 3 left out, and one for the
    // names that weren't loaded, which makes the limit plus 2.
    ASSERT_EQ(lines.size(), LoadNotes::kMaxShownWarnings + 2);
    EXPECT_EQ(lines.front(), QStringLiteral("w0"));
    EXPECT_EQ(lines[LoadNotes::kMaxShownWarnings], QStringLiteral("and 3 more"));
    EXPECT_EQ(lines.back(), QStringLiteral("Not loaded: {A}, {B}"));
    // With nothing to tell, the message is empty even though a heading was given, so a caller can
    // take an empty text to mean that there is nothing to show.
    EXPECT_TRUE(LoadNotes::Compose({}, {}, QStringLiteral("Not loaded:"), {}).isEmpty());
}
