// Node and screen records: their defaults, identifier allocation, the
// screen block, the screen size chain, renumbering, merging, and palette
// files good, short, oversized and missing.

#include "project/node.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "project/screen.h"

namespace {

std::unique_ptr<CObjectCtl> FormWithId(int32_t id) {
    auto form = std::make_unique<CObjectCtl>();
    form->SetObjectKind(CObjectCtl::kObject);
    form->SetItemId(id);
    return form;
}

void WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

// A palette file: 4 header bytes, then entries of 6 bytes.
QByteArray PaletteFile(int entries, uint8_t base = 0) {
    QByteArray data = QByteArray::fromHex("00030001");
    for (int i = 0; i < entries; ++i) {
        const uint8_t v = uint8_t(base + i);
        data += char(v);
        data += char(0xEE);
        data += char(v + 1);
        data += char(0xEE);
        data += char(v + 2);
        data += char(0xEE);
    }
    return data;
}

}  // namespace

TEST(NodeRecord, Defaults) {
    CNode node;
    EXPECT_TRUE(node.Name().isEmpty());
    EXPECT_FALSE(node.IsModified());
    EXPECT_FALSE(node.IsLoaded());
    EXPECT_FALSE(node.IsLibrary());
    EXPECT_EQ(node.ScreenCounter(), 0u);
    EXPECT_EQ(node.BackgroundColorIndex(), 7);
    EXPECT_EQ(node.WindowStyle(), 0x00C00000u);
    EXPECT_EQ(node.FlagWord(), 0u);
    EXPECT_FALSE(node.Wallpaper());
    EXPECT_FALSE(node.Palette());
    EXPECT_EQ(node.PaletteEntryCount(), 0);
    EXPECT_EQ(node.Width(), 800);
    EXPECT_EQ(node.Height(), 600);
    EXPECT_TRUE(node.FileEncodingFlag());
    EXPECT_TRUE(node.IsUnsavedFile());
    EXPECT_EQ(node.LibraryHeaderBlock(), CNode::LibraryHeader{});
    EXPECT_EQ(node.UserMenu(), nullptr);

    node.SetUsesSharedBackground(true);
    node.SetAlarmWindow(true);
    EXPECT_EQ(node.FlagWord(), 3u);
    node.SetUsesSharedBackground(false);
    EXPECT_FALSE(node.UsesSharedBackground());
    EXPECT_TRUE(node.HasAlarmWindow());
}

TEST(ScreenRecord, Defaults) {
    CScreen screen;
    EXPECT_TRUE(screen.Name().isEmpty());
    EXPECT_EQ(screen.Kind(), 0);
    EXPECT_EQ(screen.ItemIdCounter(), 0u);
    EXPECT_EQ(screen.Access(), 255);
    EXPECT_EQ(screen.Block(), CScreen::ScreenBlock{});
    EXPECT_EQ(screen.Alarms(), (CScreen::AlarmReport{' ', 0, 0, 0}));
    EXPECT_FALSE(screen.NoWalk());
    EXPECT_TRUE(screen.IsNumbered());
    EXPECT_EQ(screen.SecondNumber(), -1);
    EXPECT_EQ(screen.ViewId(), 0u);
    EXPECT_TRUE(screen.LinkedScreens().empty());
    EXPECT_EQ(screen.Root().ObjectKind(), CObjectCtl::kScreenRoot);
    EXPECT_EQ(screen.Root().OwningScreen(), &screen);
    EXPECT_EQ(screen.GetScreenSize(), CSize(800, 600));

    screen.SetName(QStringLiteral("A name far too long"));
    EXPECT_EQ(screen.Name(), QStringLiteral("A name far too "));
}

TEST(ScreenRecord, NewItemIdTakesTheFirstFreeIdentifier) {
    CScreen screen;
    for (int32_t id : {0, 1, 3}) screen.Root().AddChild(FormWithId(id), false);
    screen.SetItemIdCounter(4);
    EXPECT_EQ(screen.NewItemId(), 2);
    EXPECT_EQ(screen.ItemIdCounter(), 4u);

    screen.Root().AddChild(FormWithId(2), false);
    EXPECT_EQ(screen.NewItemId(), 4);
    EXPECT_EQ(screen.ItemIdCounter(), 5u);

    // Forms inside nested Objects count as the screen's.
    CScreen nested;
    auto object = FormWithId(7);
    object->AddChild(FormWithId(1), false);
    nested.Root().AddChild(std::move(object), false);
    nested.SetItemIdCounter(3);
    EXPECT_TRUE(nested.IsItemIdUsed(1));
    EXPECT_TRUE(nested.IsItemIdUsed(7));
    EXPECT_EQ(nested.NewItemId(), 2);

    // A form added with the screen as identifier source takes a free one.
    CSkvItem* added = nested.Root().AddChild(FormWithId(0), false, &nested);
    EXPECT_EQ(dynamic_cast<CCtl*>(added)->ItemId(), 2);
}

TEST(ScreenRecord, ScreenBlockFields) {
    CScreen screen;
    CScreen::ScreenBlock block{};
    block[28] = 5;
    screen.SetBlock(block);
    EXPECT_FALSE(screen.HasJumpTarget());
    EXPECT_EQ(screen.GetJumpTarget(), -1);  // bytes 28-31 do not count without the bit

    screen.SetJumpTarget(9);
    screen.SetHotKey(0x71);  // F2
    screen.SetStartScreen(true);
    EXPECT_EQ(screen.GetJumpTarget(), 9);
    EXPECT_TRUE(screen.IsStartScreen());
    EXPECT_EQ(screen.Block()[0], 0x03);
    EXPECT_EQ(screen.Block()[1], 0x71);
    EXPECT_EQ(screen.HotKey(), 0x71u);
    screen.SetJumpTarget(-1);
    EXPECT_EQ(screen.GetJumpTarget(), -1);
}

TEST(ScreenRecord, SizeComesFromRootThenNodeThenDefault) {
    CNode node;
    node.SetSize(1024, 768);
    CScreenGroup& group = node.AddGroup(QStringLiteral("G"));
    CScreen& inNode = node.AddScreen(group, std::make_unique<CScreen>());
    EXPECT_EQ(inNode.GetScreenSize(), CSize(1024, 768));

    inNode.Root().SetObjectSize(CSize(300, 200));
    EXPECT_EQ(inNode.GetScreenSize(), CSize(1024, 768));
    inNode.Root().SetOwnSize(true);
    EXPECT_EQ(inNode.GetScreenSize(), CSize(300, 200));

    CNode library;
    library.SetLibrary(true);
    library.SetSize(640, 480);
    EXPECT_EQ(library.AddObject(std::make_unique<CScreen>()).GetScreenSize(), CSize(640, 480));
}

TEST(ScreenRecord, RemapScreenNumbers) {
    CScreen screen;
    screen.SetNumber(2);
    screen.SetJumpTarget(5);
    const ScreenRenumber both[] = {{2, 7}, {5, 9}};
    screen.RemapScreenNumbers(both, true);
    EXPECT_EQ(screen.Number(), 7u);
    EXPECT_EQ(screen.GetJumpTarget(), 9);

    CScreen other;
    other.SetNumber(2);
    other.SetJumpTarget(5);
    const ScreenRenumber one[] = {{2, 7}};
    other.RemapScreenNumbers(one, false);
    EXPECT_EQ(other.Number(), 2u);
    EXPECT_EQ(other.GetJumpTarget(), 5);
}

TEST(ScreenRecord, MergeChildrenFromRenumbersClashingForms) {
    CScreen target;
    target.Root().AddChild(FormWithId(1), false);
    target.SetItemIdCounter(2);
    CScreen source;
    source.Root().AddChild(FormWithId(1), false);
    source.Root().AddChild(FormWithId(5), false);
    source.Root().AddChild(std::make_unique<CObjectCtl>(), true);

    target.MergeChildrenFrom(source);
    ASSERT_EQ(target.Root().DynamicChildren().size(), 3u);
    EXPECT_EQ(target.Root().StaticChildren().size(), 1u);
    EXPECT_TRUE(source.Root().DynamicChildren().empty());
    EXPECT_TRUE(source.Root().StaticChildren().empty());
    const auto id = [&](size_t i) {
        return dynamic_cast<CCtl*>(target.Root().DynamicChildren()[i].get())->ItemId();
    };
    EXPECT_EQ(id(0), 1);
    EXPECT_EQ(id(1), 2);  // clashed with 1: the next free identifier
    EXPECT_EQ(id(2), 5);
}

TEST(NodeRecord, EnsureScreenCounterAndDuplicates) {
    CNode node;
    CScreenGroup& group = node.AddGroup(QStringLiteral("G"));
    for (uint32_t n : {4u, 9u}) node.AddScreen(group, std::make_unique<CScreen>()).SetNumber(n);
    EXPECT_FALSE(node.HasDuplicateNumbers());
    node.EnsureScreenCounter();
    EXPECT_EQ(node.ScreenCounter(), 3u);
    node.SetScreenCounter(12);
    node.EnsureScreenCounter();
    EXPECT_EQ(node.ScreenCounter(), 12u);
    node.AddScreen(node.AddGroup(QStringLiteral("H")), std::make_unique<CScreen>()).SetNumber(9);
    EXPECT_TRUE(node.HasDuplicateNumbers());
}

class PaletteFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_project = m_dir.filePath(QStringLiteral("plant"));
        m_ini = m_dir.filePath(QStringLiteral("ini"));
        ASSERT_TRUE(QDir().mkpath(m_project));
        ASSERT_TRUE(QDir().mkpath(m_ini));
    }
    QTemporaryDir m_dir;
    QString m_project;
    QString m_ini;
};

TEST_F(PaletteFileTest, GoodShortAndOversizedFiles) {
    // Ten entries: only they come from the file, the rest is black.
    QByteArray ten = PaletteFile(10, 0x10);
    ten.replace(4, 6, QByteArray::fromHex("00FF80001000"));
    WriteFile(m_project + QStringLiteral("/N1.pal"), ten);
    CNode node;
    const QString stem = QStringLiteral("N1");
    ASSERT_TRUE(node.LoadPalette(&stem, m_project, m_ini));
    ASSERT_EQ(node.Palette()->colors.size(), 256u);
    EXPECT_EQ(node.PaletteEntryCount(), 256);
    EXPECT_EQ(node.Palette()->colors[0], RGB(0, 128, 16));
    EXPECT_EQ(node.Palette()->colors[9], RGB(0x19, 0x1A, 0x1B));
    EXPECT_EQ(node.Palette()->colors[10], RGB(0, 0, 0));

    // A cut entry is not read.
    WriteFile(m_project + QStringLiteral("/cut.pal"), PaletteFile(3).left(4 + 6 * 2 + 5));
    auto cut = CNode::ReadPaletteFile(m_project + QStringLiteral("/cut.pal"));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->colors[1], RGB(1, 2, 3));
    EXPECT_EQ(cut->colors[2], RGB(0, 0, 0));

    // More entries than a palette holds: the first 256.
    WriteFile(m_project + QStringLiteral("/big.pal"), PaletteFile(300));
    auto big = CNode::ReadPaletteFile(m_project + QStringLiteral("/big.pal"));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->colors.size(), 256u);
    EXPECT_EQ(big->colors[255], RGB(255, 0, 1));

    // A file of the header alone still gives a (black) palette.
    WriteFile(m_project + QStringLiteral("/empty.pal"), QByteArray(2, '\1'));
    auto empty = CNode::ReadPaletteFile(m_project + QStringLiteral("/empty.pal"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->colors[0], RGB(0, 0, 0));
}

TEST_F(PaletteFileTest, MissingFileFallsBackToDefault) {
    CNode node;
    const QString stem = QStringLiteral("absent");
    EXPECT_FALSE(node.LoadPalette(&stem, m_project, m_ini));
    EXPECT_FALSE(node.Palette());

    WriteFile(m_ini + QStringLiteral("/default.pal"), PaletteFile(1, 0x40));
    ASSERT_TRUE(node.LoadPalette(&stem, m_project, m_ini));
    EXPECT_EQ(node.Palette()->colors[0], RGB(0x40, 0x41, 0x42));
    ASSERT_TRUE(node.LoadPalette(nullptr, m_project, m_ini));

    // The node's own file wins, found whatever its case on disk.
    WriteFile(m_project + QStringLiteral("/Boiler.PAL"), PaletteFile(1, 0x80));
    const QString boiler = QStringLiteral("boiler");
    ASSERT_TRUE(node.LoadPalette(&boiler, m_project, m_ini));
    EXPECT_EQ(node.Palette()->colors[0], RGB(0x80, 0x81, 0x82));

    // A stem that leaves the project folder is not followed.
    WriteFile(m_dir.filePath(QStringLiteral("outside.pal")), PaletteFile(1, 0x20));
    const QString escape = QStringLiteral("..\\outside");
    ASSERT_TRUE(node.LoadPalette(&escape, m_project, m_ini));
    EXPECT_EQ(node.Palette()->colors[0], RGB(0x40, 0x41, 0x42));

    // Without either file the palette stays as it was.
    QFile::remove(m_ini + QStringLiteral("/default.pal"));
    EXPECT_FALSE(node.LoadPalette(&stem, m_project, m_ini));
    EXPECT_EQ(node.Palette()->colors[0], RGB(0x40, 0x41, 0x42));
}
