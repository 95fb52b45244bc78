// The new-object side of the Object block without the editor around it:
// what a chosen library object allows, the library preview's grid, the
// "Compare error" dialog's corrections and additions to a library, and
// the library tree lent to the block and always given back.

#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>

#include "blocks/objdlgs.h"
#include "blocks/objselblock.h"
#include "blocks/toolstylebar.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "items/rectitem.h"
#include "project/libraries/libpreview.h"
#include "project/libraries/libraryobjects.h"
#include "project/node.h"
#include "project/screen.h"
#include "tests/items/fakeitemcontext.h"
#include "widgettest.h"

namespace {

TEST(ObjSelNewMode, TheKindOfTheChosenLibraryObjectSaysWhatCanBeChosen) {
    struct Case {
        int kind;
        bool item;
        bool channel, attribute, links, preview;
    } cases[] = {
        {1, true, false, false, true, true},   // an object: the source only
        {2, true, true, false, false, true},   // a block: its one channel
        {0, false, true, true, false, false},  // nothing chosen
    };
    for (const Case& c : cases) {
        const ObjSelChoiceEnables e = ChoiceEnables(c.kind, c.item);
        EXPECT_EQ(e.channel, c.channel) << c.kind;
        EXPECT_EQ(e.attribute, c.attribute) << c.kind;
        EXPECT_EQ(e.links, c.links) << c.kind;
        EXPECT_EQ(e.preview, c.preview) << c.kind;
    }
}

TEST(LibraryPreviewGrid, CellsFillTheRowsAndEmptySpaceHitsNothing) {
    LibViewGrid grid;
    grid.cells = 10;
    grid.Layout(300, 200);
    EXPECT_EQ(grid.columns, 4);
    EXPECT_EQ(grid.rows, 3);
    const int p = LibViewGrid::kPitch;
    EXPECT_EQ(grid.HitTest(1, 1), 0);
    EXPECT_EQ(grid.HitTest(3 * p + 1, p + 1), 7);
    EXPECT_EQ(grid.HitTest(p + 1, 2 * p + 1), 9);
    // Below the last cell of the part-filled row, and right of the grid.
    EXPECT_EQ(grid.HitTest(2 * p + 1, 2 * p + 1), -1);
    EXPECT_EQ(grid.HitTest(4 * p + 1, 1), -1);
    // Narrower than a cell: still one column; an empty client changes nothing.
    grid.Layout(10, 200);
    EXPECT_EQ(grid.columns, 1);
    EXPECT_EQ(grid.rows, 10);
    grid.Layout(0, 0);
    EXPECT_EQ(grid.columns, 1);
    LibViewGrid none;
    none.Layout(300, 200);
    EXPECT_EQ(none.rows, 0);
    EXPECT_EQ(none.HitTest(1, 1), -1);
}

TEST(LibraryPreviewGrid, LinesAndPagesScrollWithinOneClampAndTheFrameFollows) {
    // Ten cells in two columns, five rows, two rows shown: rows 0 to 3
    // can be the first.
    LibViewGrid grid;
    grid.cells = 10;
    grid.Layout(150, 140);
    ASSERT_EQ(grid.columns, 2);
    ASSERT_EQ(grid.rows, 5);
    ASSERT_EQ(grid.page, 2);
    EXPECT_EQ(grid.MaxFirstRow(), 3);
    using S = LibViewGrid::Scroll;
    const struct {
        int first;
        S request;
        int to;
        int expected;
    } cases[] = {
        {0, S::LineUp, 0, 0},   {0, S::LineDown, 0, 1},  {3, S::LineDown, 0, 3},
        {2, S::PageDown, 0, 3}, {1, S::PageDown, 0, 3},  {0, S::PageDown, 0, 2},
        {1, S::PageUp, 0, 0},   {3, S::PageUp, 0, 1},    {0, S::To, 99, 3},
        {2, S::To, -5, 0},
    };
    for (const auto& c : cases) {
        grid.firstRow = c.first;
        EXPECT_EQ(grid.Scrolled(c.request, c.to), c.expected)
            << c.first << " " << int(c.request) << " " << c.to;
    }
    // Scrolled by a row: the top left cell is the third, the frame of the
    // fourth is in the first row shown.
    grid.firstRow = 1;
    EXPECT_EQ(grid.HitTest(1, 1), 2);
    EXPECT_EQ(grid.CellRect(3), QRect(LibViewGrid::kPitch + 5, 5, 64, 64));
    EXPECT_EQ(grid.FrameRect(3), QRect(LibViewGrid::kPitch + 2, 2, 70, 70));
    // Fewer rows than the client shows never scroll.
    LibViewGrid small;
    small.cells = 3;
    small.Layout(300, 300);
    EXPECT_EQ(small.MaxFirstRow(), 0);
    EXPECT_EQ(small.Scrolled(S::LineDown), 0);
    EXPECT_EQ(small.Scrolled(S::PageDown), 0);
}

// A library "pumps.dgl" with one object "Pump" whose root has a rectangle.
class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterItemForms();
        library.SetLibrary(true);
        library.SetName(QStringLiteral("pumps"));
        library.SetGraphicBaseFile(QStringLiteral("pumps.dgl"));
        auto pump = std::make_unique<CScreen>();
        pump->SetKind(CScreen::kKindObject);
        pump->SetName(QStringLiteral("Pump"));
        pump->SetNumber(1);
        auto rect = std::make_unique<CRectItem>();
        rect->SetItemRect(CRect(0, 0, 40, 30));
        pump->Root().AddChild(std::move(rect), true);
        library.AddObject(std::move(pump));
        library.SetScreenCounter(1);
        library.SetModified(false);
        // An Object placed at (100, 200) whose pattern is not in the library.
        form.SetObjectKind(CObjectCtl::kObject);
        form.SetPatternName(QStringLiteral("Tank"));
        auto child = std::make_unique<CRectItem>();
        child->SetItemRect(CRect(100, 200, 160, 240));
        form.AddChild(std::move(child), true);
        form.SetItemRect(CRect(100, 200, 160, 240));
    }
    CCompareErrorDlg Dialog() {
        return CCompareErrorDlg({{library.Name(), library.GraphicBaseFile(), &library}}, &form,
                                &prompts);
    }
    void AnswerName(const QString& name) {
        prompts.OnDialog(QStringLiteral("CNameDlg"), [name](IModalDialog& d) {
            auto& dialog = static_cast<CNameDlg&>(d);
            // What the widget's OK does, without closing on a refusal.
            return dialog.OnOK(name);
        });
    }

    CNode library;
    CObjectCtl form;
    ScriptedPrompts prompts;
};

TEST_F(LibraryFixture, ThePreviewsOkChoosesTheCurrentObject) {
    EnsureApp();
    const QColor background(0, 155, 155);
    // An object without forms is only the background (the pictures of
    // forms are seen in the editor's window test).
    const CObjectCtl empty;
    const QImage picture = LibraryObjectPicture(empty, &library);
    ASSERT_EQ(picture.size(), QSize(64, 64));
    EXPECT_EQ(picture.pixelColor(32, 32), background);

    CLibPreviewDlg dialog;
    dialog.SetObjects({&library.Objects()[0]->Root(), &empty}, &library, 1);
    QTimer timer;
    WhenModal(timer, [](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("pumps"));
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(dialog.ExecWidget(nullptr));
    EXPECT_EQ(dialog.selected, 1);
}

TEST_F(LibraryFixture, AddToLibraryRefusesEmptyAndTakenNames) {
    for (const QString& name : {QString(), QStringLiteral("  "), QStringLiteral("pump")}) {
        CCompareErrorDlg dialog = Dialog();
        AnswerName(name);
        EXPECT_FALSE(dialog.OnAddToLibrary(0)) << name.toStdString();
        EXPECT_EQ(library.Objects().size(), 1u);
        EXPECT_FALSE(library.IsModified());
        EXPECT_EQ(form.PatternName(), QStringLiteral("Tank"));
    }
    // A scripted answer that skips the check is refused all the same.
    prompts.OnDialog(QStringLiteral("CNameDlg"), [](IModalDialog& d) {
        static_cast<CNameDlg&>(d).name = QStringLiteral("Pump");
        return true;
    });
    CCompareErrorDlg dialog = Dialog();
    EXPECT_FALSE(dialog.OnAddToLibrary(0));
    EXPECT_EQ(library.Objects().size(), 1u);
    // No row, no form: nothing is asked.
    const size_t asked = prompts.DialogsRun().size();
    EXPECT_FALSE(dialog.OnAddToLibrary(-1));
    dialog.form = nullptr;
    EXPECT_FALSE(dialog.OnAddToLibrary(0));
    EXPECT_EQ(prompts.DialogsRun().size(), asked);
}

TEST_F(LibraryFixture, AddToLibraryMakesAPatternOfTheFormInTheObjectsOwnCoordinates) {
    CCompareErrorDlg dialog = Dialog();
    // The name dialog starts with the form's object name.
    QString preset;
    prompts.OnDialog(QStringLiteral("CNameDlg"), [&preset](IModalDialog& d) {
        auto& name = static_cast<CNameDlg&>(d);
        preset = name.name;
        return name.OnOK(QStringLiteral("Tank 2"));
    });
    ASSERT_TRUE(dialog.OnAddToLibrary(0));
    EXPECT_EQ(preset, QStringLiteral("Tank"));
    EXPECT_EQ(dialog.addedTo, &library);
    ASSERT_EQ(library.Objects().size(), 2u);
    EXPECT_TRUE(library.IsModified());
    const CScreen& added = *library.Objects()[1];
    EXPECT_EQ(added.Name(), QStringLiteral("Tank 2"));
    EXPECT_EQ(added.Kind(), CScreen::kKindObject);
    EXPECT_EQ(added.Number(), 2u);
    const CObjectCtl& root = added.Root();
    EXPECT_TRUE(root.IsScreenRoot());
    EXPECT_EQ(root.LibraryFileName(), QStringLiteral("pumps.dgl"));
    EXPECT_EQ(root.PatternName(), QStringLiteral("Tank 2"));
    ASSERT_EQ(root.StaticChildren().size(), 1u);
    EXPECT_EQ(root.StaticChildren()[0]->ItemRect(), CRect(0, 0, 60, 40));
    // The form is now an instance of the new pattern; its own forms stay.
    EXPECT_EQ(form.PatternName(), QStringLiteral("Tank 2"));
    EXPECT_EQ(form.StaticChildren()[0]->ItemRect(), CRect(100, 200, 160, 240));
}

TEST_F(LibraryFixture, TheDialogsAddButtonAddsTheFormToTheRowsLibraryAndCloses) {
    EnsureApp();
    CCompareErrorDlg dialog = Dialog();
    AnswerName(QStringLiteral("Tank"));
    QTimer timer;
    WhenModal(timer, [](QWidget* modal) {
        auto* list = modal->findChild<QTreeWidget*>(QString::number(CCompareErrorDlg::kList));
        ASSERT_NE(list, nullptr);
        list->setCurrentItem(list->topLevelItem(0));
        auto* add =
            modal->findChild<QPushButton*>(QString::number(CCompareErrorDlg::kAddToLibrary));
        ASSERT_NE(add, nullptr);
        add->click();
    });
    EXPECT_FALSE(dialog.ExecWidget(nullptr));
    ASSERT_EQ(library.Objects().size(), 2u);
    EXPECT_EQ(library.Objects()[1]->Name(), QStringLiteral("Tank"));
    EXPECT_TRUE(dialog.chosenFileName.isEmpty());
}

TEST_F(LibraryFixture, FindAsksBeforeCorrectingTheLibrarysObjectNames) {
    library.Objects()[0]->Root().SetLibraryFileName(QStringLiteral("old.dgl"));
    {
        CCompareErrorDlg dialog = Dialog();
        prompts.QueueAnswer(PromptAnswer::No);
        EXPECT_TRUE(dialog.OnFind(0));
        EXPECT_EQ(dialog.chosenFileName, QStringLiteral("pumps.dgl"));
        ASSERT_EQ(prompts.ShownMessages().size(), 1u);
        EXPECT_EQ(prompts.ShownMessages()[0].buttons, PromptButtons::YesNo);
        EXPECT_EQ(library.Objects()[0]->Root().LibraryFileName(), QStringLiteral("old.dgl"));
        EXPECT_FALSE(library.IsModified());
    }
    CCompareErrorDlg dialog = Dialog();
    prompts.QueueAnswer(PromptAnswer::Yes);
    EXPECT_TRUE(dialog.OnFind(0));
    EXPECT_EQ(library.Objects()[0]->Root().LibraryFileName(), QStringLiteral("pumps.dgl"));
    EXPECT_TRUE(library.IsModified());
    // Names that agree are not asked about.
    EXPECT_TRUE(dialog.OnFind(0));
    EXPECT_EQ(prompts.ShownMessages().size(), 2u);
}

TEST_F(LibraryFixture, ObjectUpdatedIsToldOnlyWhenTheObjectWasRebuilt) {
    EnsureApp();
    CToolStyleBar bar(nullptr, nullptr, &prompts, nullptr);
    CObjSelBlock block(&bar);
    prompts.OnDialog(QStringLiteral("CCompareErrorDlg"), [](IModalDialog&) { return false; });
    // A screen root is never rebuilt; an Object whose pattern no library
    // holds is offered the libraries and, closed, stays as it is.
    for (uint8_t kind : {CObjectCtl::kScreenRoot, CObjectCtl::kObject}) {
        form.SetObjectKind(kind);
        block.CompareToLibrary(form);
        EXPECT_TRUE(prompts.ShownMessages().empty()) << int(kind);
        EXPECT_FALSE(block.IsModified()) << int(kind);
    }
    EXPECT_EQ(prompts.DialogsRun(), std::vector<QString>{QStringLiteral("CCompareErrorDlg")});
}

// A context whose library holds the form's pattern but that reaches no
// channel base.
class PatternWithoutServer : public FakeItemContext, public IObjectLibrary {
public:
    explicit PatternWithoutServer(CObjectCtl& pattern) : m_pattern(pattern) {}
    IObjectLibrary* ObjectLibrary() override { return this; }
    CObjectCtl* FindLibraryObjectRoot(const CObjectCtl&) override { return &m_pattern; }
    void OnObjectUpdated(CObjectCtl&) override {}

private:
    CObjectCtl& m_pattern;
};

TEST_F(LibraryFixture, AnObjectWhoseChannelsTheServerCannotGiveIsToldItWasNotUpdated) {
    EnsureApp();
    PatternWithoutServer context(library.Objects()[0]->Root());
    CObjectCtl placed(&context);
    placed.SetObjectKind(CObjectCtl::kObject);
    placed.SetPatternName(QStringLiteral("Pump"));
    CToolStyleBar bar(nullptr, nullptr, &prompts, nullptr);
    CObjSelBlock block(&bar);
    block.CompareToLibrary(placed);
    ASSERT_EQ(prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(prompts.ShownMessages()[0].text,
              QStringLiteral("The Object was not updated: the channel base could not give the "
                             "channels of its source."));
    EXPECT_FALSE(block.IsModified());
    EXPECT_TRUE(placed.StaticChildren().empty());
}

// ----- the lent tree -----

struct AppFirst {
    AppFirst() { EnsureApp(); }
};

class LentTree : public ::testing::Test, AppFirst {
protected:
    void SetUp() override {
        EnsureApp();
        home.resize(200, 300);
        tree = new QTreeView(&home);
        tree->setModel(&model);
        for (const char* name : {"one", "two", "three"}) model.appendRow(new QStandardItem(name));
        tree->setGeometry(5, 6, 150, 200);
        tree->setCurrentIndex(model.index(1, 0));
        home.show();
        ObjSelLibraryHooks hooks;
        hooks.tree = [this] { return tree.data(); };
        hooks.setLent = [this](bool on) { lent = on; };
        hooks.showActiveTree = [this] { ++shownAgain; };
        hooks.closeAuxWindow = [this] { ++auxClosed; };
        block = std::make_unique<CObjSelBlock>(nullptr);
        block->SetLibraryHooks(std::move(hooks));
    }
    QWidget* Placeholder() {
        return block->findChild<QWidget*>(QString::number(CObjSelBlock::kPlaceholder));
    }

    QStandardItemModel model;
    QWidget home;
    QWidget barArea;
    QPointer<QTreeView> tree;
    std::unique_ptr<CObjSelBlock> block;
    bool lent = false;
    int shownAgain = 0;
    int auxClosed = 0;
};

TEST_F(LentTree, TheTreeIsShownInTheBlockAndGivenBackAsItWas) {
    ASSERT_TRUE(block->CreateControls(CObjSelBlock::kNewTemplate, &barArea));
    ASSERT_NE(Placeholder(), nullptr);
    EXPECT_EQ(tree->parentWidget(), Placeholder());
    EXPECT_TRUE(lent);
    // The user picks another row in the lent tree.
    tree->setCurrentIndex(model.index(2, 0));
    block->DestroyControls();
    ASSERT_FALSE(tree.isNull());
    EXPECT_EQ(tree->parentWidget(), &home);
    EXPECT_EQ(tree->geometry(), QRect(5, 6, 150, 200));
    EXPECT_TRUE(tree->isVisible());
    EXPECT_FALSE(lent);
    EXPECT_EQ(shownAgain, 1);
    EXPECT_EQ(auxClosed, 1);
    // The project view shows its own selection again.
    EXPECT_EQ(tree->currentIndex().row(), 1);
    // The selected-form template borrows nothing.
    ASSERT_TRUE(block->CreateControls(CObjSelBlock::kFormTemplate, &barArea));
    EXPECT_EQ(tree->parentWidget(), &home);
    block->DestroyControls();
}

TEST_F(LentTree, ABlockThatGoesGivesTheTreeBackFirst) {
    ASSERT_TRUE(block->CreateControls(CObjSelBlock::kNewTemplate, &barArea));
    ASSERT_EQ(tree->parentWidget(), Placeholder());
    block.reset();
    ASSERT_FALSE(tree.isNull());
    EXPECT_EQ(tree->parentWidget(), &home);
    EXPECT_FALSE(lent);
}

TEST_F(LentTree, ATreeWhoseHomeWentGoesWithTheBlock) {
    auto* other = new QWidget;
    tree->setParent(other);
    ASSERT_TRUE(block->CreateControls(CObjSelBlock::kNewTemplate, &barArea));
    ASSERT_EQ(tree->parentWidget(), Placeholder());
    delete other;
    ASSERT_FALSE(tree.isNull());
    block.reset();
    EXPECT_TRUE(tree.isNull());
    EXPECT_FALSE(lent);
}

}  // namespace
