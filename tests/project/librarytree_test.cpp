// The library tree's commands on the model, without a window: a new
// library takes over what it needs of the selected node, new objects and
// blocks, the channel list that naming a new object opens, the file name a
// typed name gives, saving under a name (and a failed save), the settings
// of an object or block, and a form added to a library as a pattern.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "../common/filefaults.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "items/rectitem.h"
#include "project/graphicbase.h"
#include "project/libraries/libraryobjects.h"
#include "project/projecttree.h"
#include "project/screensettings.h"

namespace {

class LibraryTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterItemForms();
        ASSERT_TRUE(m_dir.isValid());
        m_tree = std::make_unique<CProjectTree>(true, m_dir.path(), m_dir.path(), m_doc);
        m_node.SetSize(1024, 768);
        m_node.SetBackgroundColorIndex(12);
        m_node.SetWindowStyle(0);
        m_node.SetPalette(std::make_shared<const CPalette>());
    }
    CNode& Record(TreeItemHandle item) { return *m_tree->Record(item); }

    QTemporaryDir m_dir;
    DocumentFileState m_doc;
    std::unique_ptr<CProjectTree> m_tree;
    CNode m_node;
};

TEST_F(LibraryTreeTest, ANewLibraryTakesTheNodesScreensAndAShareOfItsPalette) {
    const TreeItemHandle first = m_tree->NewLibrary(QStringLiteral("New library"), &m_node, 0);
    ASSERT_NE(first, 0u);
    CNode& library = Record(first);
    EXPECT_TRUE(library.IsLibrary());
    EXPECT_EQ(library.Width(), 1024);
    EXPECT_EQ(library.Height(), 768);
    EXPECT_EQ(library.BackgroundColorIndex(), 12);
    EXPECT_EQ(library.WindowStyle(), 0u);
    EXPECT_EQ(library.LibraryHeaderBlock()[0] & 1, 1);
    EXPECT_TRUE(library.GraphicBaseFile().isEmpty());
    // The library's share keeps the palette when the node lets it go.
    const CPalette* palette = m_node.Palette().get();
    m_node.SetPalette(nullptr);
    EXPECT_EQ(library.Palette().get(), palette);
    // A second one goes after the first, a third after the first again.
    const TreeItemHandle second = m_tree->NewLibrary(QStringLiteral("B"), &m_node, first);
    const TreeItemHandle third = m_tree->NewLibrary(QStringLiteral("C"), &m_node, first);
    ASSERT_EQ(m_tree->Entries().size(), 3u);
    EXPECT_EQ(m_tree->Entries()[1].item, third);
    EXPECT_EQ(m_tree->Entries()[2].item, second);
    // Without a node nothing is made.
    EXPECT_EQ(m_tree->NewLibrary(QStringLiteral("D"), nullptr, 0), 0u);
    EXPECT_EQ(m_tree->Entries().size(), 3u);
}

TEST_F(LibraryTreeTest, NamingANewObjectOpensItsChannelListOnceAndABlocksNever) {
    CNode& library = Record(m_tree->NewLibrary(QStringLiteral("pumps"), &m_node, 0));
    library.SetGraphicBaseFile(QStringLiteral("pumps.dgl"));
    library.SetModified(false);
    CScreen* object = m_tree->NewLibraryObject(library, CScreen::kKindObject, "New object");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(library.IsModified());
    EXPECT_EQ(object->Kind(), CScreen::kKindObject);
    EXPECT_EQ(object->Number(), 1u);
    EXPECT_EQ(object->GetScreenSize(), CSize(1024, 768));
    EXPECT_EQ(object->Root().LibraryFileName(), QStringLiteral("pumps.dgl"));
    EXPECT_FALSE(object->Root().UsesNodeBackground());
    EXPECT_EQ(m_tree->AskChannelsFor(), object);

    CScreen* block = m_tree->NewLibraryObject(library, CScreen::kKindBlock, "New block");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->Number(), 2u);
    EXPECT_EQ(m_tree->AskChannelsFor(), nullptr);
    EXPECT_FALSE(m_tree->RenameLibraryObject(*block, QStringLiteral("Gate")));

    CScreen* valve = m_tree->NewLibraryObject(library, CScreen::kKindObject, "New object");
    // Naming another object first does not open the new one's list.
    EXPECT_FALSE(m_tree->RenameLibraryObject(*object, QStringLiteral("Pump")));
    EXPECT_TRUE(m_tree->RenameLibraryObject(*valve, QStringLiteral("Valve with a long name")));
    EXPECT_FALSE(m_tree->RenameLibraryObject(*valve, QStringLiteral("Valve")));
    // The root's pattern name follows the object's (15 characters).
    EXPECT_EQ(object->Root().PatternName(), QStringLiteral("Pump"));
    EXPECT_EQ(valve->Root().PatternName(), QStringLiteral("Valve"));
}

TEST(LibraryFileName, TheTextAfterTheLastSeparatorWithDglOnceInAnyCase) {
    const struct {
        const char* typed;
        const char* file;
    } cases[] = {
        {"pumps", "pumps.dgl"},
        {"pumps.dgl", "pumps.dgl"},
        {"PUMPS.DGL", "PUMPS.DGL"},
        {"C:\\libs\\pumps", "pumps.dgl"},
        {"libs/pumps.Dgl", "pumps.Dgl"},
        {"my.dgl.old", "my.dgl.old.dgl"},
        {"  valves  ", "valves.dgl"},
        {"libs\\", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CProjectTree::LibraryFileNameOf(QString::fromLatin1(c.typed)),
                  QString::fromLatin1(c.file))
            << c.typed;
}

TEST_F(LibraryTreeTest, SavingUnderANameRenamesTheRootsAndAFailedWriteKeepsTheOldFile) {
    const TreeItemHandle item = m_tree->NewLibrary(QStringLiteral("pumps"), &m_node, 0);
    CNode& library = Record(item);
    CScreen* pump = m_tree->NewLibraryObject(library, CScreen::kKindObject, "Pump");
    pump->Root().AddChild(std::make_unique<CRectItem>(), true);
    ASSERT_TRUE(m_tree->SaveLibraryAs(item, QStringLiteral("pumps.dgl")));
    EXPECT_EQ(library.GraphicBaseFile(), QStringLiteral("pumps.dgl"));
    EXPECT_FALSE(library.IsModified());
    EXPECT_EQ(pump->Root().LibraryFileName(), QStringLiteral("pumps.dgl"));
    const QString path = m_dir.filePath("pumps.dgl");
    ASSERT_TRUE(QFile::exists(path));

    // Saved again under another name; a root that names another library
    // keeps its name.
    CScreen* other = m_tree->NewLibraryObject(library, CScreen::kKindObject, "Fan");
    other->Root().SetLibraryFileName(QStringLiteral("fans.dgl"));
    ASSERT_TRUE(m_tree->SaveLibraryAs(item, QStringLiteral("pumps2.dgl")));
    EXPECT_EQ(pump->Root().LibraryFileName(), QStringLiteral("pumps2.dgl"));
    EXPECT_EQ(other->Root().LibraryFileName(), QStringLiteral("fans.dgl"));

    // A write that fails leaves the file, the name and the mark.
    QFile file(m_dir.filePath("pumps2.dgl"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    library.SetModified(true);
    {
        InjectedFileFault fault(FileOp::Write);
        QString error;
        EXPECT_FALSE(m_tree->SaveLibraryAs(item, QStringLiteral("pumps3.dgl"), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(m_tree->SaveLibraryAs(item, QStringLiteral("pumps2.dgl")));
    }
    EXPECT_TRUE(library.IsModified());
    EXPECT_EQ(library.GraphicBaseFile(), QStringLiteral("pumps2.dgl"));
    EXPECT_EQ(pump->Root().LibraryFileName(), QStringLiteral("pumps2.dgl"));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("pumps3.dgl")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // A name that leaves the folder is refused.
    EXPECT_FALSE(m_tree->SaveLibraryAs(item, QStringLiteral("..\\pumps.dgl")));

    // Read back from its file it is drawn with the library palette.
    CProjectTree reading(true, m_dir.path(), m_dir.path(), m_doc);
    const auto palette = std::make_shared<const CPalette>();
    reading.SetLibraryPalette(palette);
    ASSERT_TRUE(reading.AddLibrary(QStringLiteral("pumps2.dgl")));
    EXPECT_EQ(reading.Entries()[0].node->Palette(), palette);
    EXPECT_EQ(reading.Entries()[0].node->Objects().size(), 2u);
}

TEST_F(LibraryTreeTest, ANewLibraryIsNamedBeforeItIsSavedAndNotSavedWithoutAName) {
    const TreeItemHandle item = m_tree->NewLibrary(QStringLiteral("valves"), &m_node, 0);
    Record(item).SetModified(true);
    std::optional<QString> answer;
    int asked = 0;
    m_tree->SetLibraryFileChooser([&](const CNode& node) {
        ++asked;
        EXPECT_EQ(node.Name(), QStringLiteral("valves"));
        return answer;
    });
    // The save question of the closing project leads to the name.
    const auto yes = [](const CNode&) { return CProjectTree::SaveAnswer::Yes; };
    EXPECT_FALSE(m_tree->AskSaveNode(item, yes));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Record(item).IsModified());
    answer = QStringLiteral("valves.dgl");
    EXPECT_TRUE(m_tree->AskSaveNode(item, yes));
    EXPECT_EQ(Record(item).GraphicBaseFile(), QStringLiteral("valves.dgl"));
    EXPECT_TRUE(QFile::exists(m_dir.filePath("valves.dgl")));
    // With a file it is saved there without asking.
    Record(item).SetModified(true);
    EXPECT_TRUE(m_tree->SaveNode(item));
    EXPECT_EQ(asked, 2);
}

TEST_F(LibraryTreeTest, ObjectSettingsGiveTheRootItsOwnSizeAndABlockItsChannelKind) {
    CNode& library = Record(m_tree->NewLibrary(QStringLiteral("pumps"), &m_node, 0));
    CScreen* block = m_tree->NewLibraryObject(library, CScreen::kKindBlock, "Gate");
    library.SetModified(false);
    ScreenSettings s = ScreenSettings::From(*block);
    EXPECT_EQ(CSize(s.width, s.height), CSize(1024, 768));
    s.width = 200;
    s.height = 120;
    s.background = 3;
    s.useWallpaper = true;
    SettingsEffect effect = ApplyObjectSettings(library, *block, s, false);
    EXPECT_TRUE(effect.sizeChanged);
    EXPECT_TRUE(library.IsModified());
    EXPECT_TRUE(block->Root().HasOwnSize());
    EXPECT_EQ(block->GetScreenSize(), CSize(200, 120));
    EXPECT_TRUE(block->Root().IsDiscrete());
    EXPECT_EQ(block->Root().GetColorIndex(false), 3);
    EXPECT_TRUE(block->Root().UsesOwnBackground());
    // A side out of range keeps the size; analog clears the discrete flag.
    s.width = 0;
    effect = ApplyObjectSettings(library, *block, s, true);
    EXPECT_FALSE(effect.sizeChanged);
    EXPECT_EQ(block->GetScreenSize(), CSize(200, 120));
    EXPECT_FALSE(block->Root().IsDiscrete());
    // An object has no channel kind of its own.
    CScreen* object = m_tree->NewLibraryObject(library, CScreen::kKindObject, "Pump");
    ApplyObjectSettings(library, *object, s, false);
    EXPECT_FALSE(object->Root().IsDiscrete());
}

TEST_F(LibraryTreeTest, AFormAddedToALibraryIsNumberedNextInTheObjectsOwnCoordinates) {
    CNode& library = Record(m_tree->NewLibrary(QStringLiteral("pumps"), &m_node, 0));
    library.SetGraphicBaseFile(QStringLiteral("pumps.dgl"));
    // Numbers 1 and 3 are taken: the form's object gets 2.
    m_tree->NewLibraryObject(library, CScreen::kKindObject, "A");
    m_tree->NewLibraryObject(library, CScreen::kKindObject, "B");
    m_tree->NewLibraryObject(library, CScreen::kKindObject, "C");
    CProjectTree::DeleteScreen(library, library.Objects()[1].get());
    CObjectCtl form;
    form.SetObjectKind(CObjectCtl::kBlock);
    auto child = std::make_unique<CRectItem>();
    child->SetItemRect(CRect(300, 100, 340, 160));
    form.AddChild(std::move(child), true);
    form.SetItemRect(CRect(300, 100, 340, 160));
    CScreen* added = AddObjectToLibrary(library, form, QStringLiteral("Gate"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Number(), 2u);
    EXPECT_EQ(added->Kind(), CScreen::kKindBlock);
    EXPECT_EQ(added->Root().StaticChildren()[0]->ItemRect(), CRect(0, 0, 40, 60));
    EXPECT_EQ(added->Root().ItemRect(), CRect(0, 0, 0, 0));
    EXPECT_EQ(added->GetScreenSize(), CSize(1024, 768));
    EXPECT_EQ(library.Objects().back().get(), added);
}

}  // namespace
