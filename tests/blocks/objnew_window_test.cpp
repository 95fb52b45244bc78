// Placing an Object from a library in the running editor: the Object tool
// shows the project view's library tree inside the Object block, a library
// object picked there is placed by a click in a node screen (one undo
// step), and the tree goes back to the project view when the block goes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include "blocks/bindingblock.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/objselblock.h"
#include "blocks/toolstylebar.h"
#include "editorwindow.h"
#include "examples/plantexample.h"
#include "forms/dyntextctl.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "platform/ui/commandactions.h"
#include "project/libraries/libpreview.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/undolist.h"
#include "shell/formtools.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "widgettest.h"

namespace {

class ObjectToolWindowTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(m_app->Doc()->LibraryTree().Entries().empty());
        m_library = m_app->Doc()->LibraryTree().Entries()[0].node.get();
    }

    CObjSelBlock& Block() { return m_bar->MediaObjectBlocks().ObjectBlock(); }
    QTreeView* LibraryTree() { return Tree().LibraryTreeView(); }

    void ClickTool(CommandId tool) {
        Frame().Actions()->UpdateAll();
        QAction* action = Frame().Actions()->Find(tool);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << tool;
        QWidget* button = nullptr;
        for (bool dynamic : {false, true})
            if (QToolBar* bar = Frame().FormToolBar(dynamic); bar && !button)
                button = bar->widgetForAction(action);
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            action->trigger();
    }
    // Clicks the library object's row in the library tree, wherever the
    // tree is shown.
    void PickLibraryObject(int row) {
        QTreeView* tree = LibraryTree();
        const QModelIndex library = tree->model()->index(0, 0);
        tree->expand(library);
        const QModelIndex object = tree->model()->index(row, 0, library);
        ASSERT_TRUE(object.isValid());
        tree->scrollTo(object);
        const QRect r = tree->visualRect(object);
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    }
    bool TreeIsInProjectView() {
        return Tree().indexOf(LibraryTree()) >= 0 && Tree().isAncestorOf(LibraryTree());
    }
    CObjectCtl* PlacedObject(size_t before) {
        const auto& list = m_screen->Root().DynamicChildren();
        if (list.size() != before + 1) return nullptr;
        return dynamic_cast<CObjectCtl*>(list.back().get());
    }

    CNode* m_library = nullptr;
};

TEST_F(ObjectToolWindowTest, APickedLibraryObjectIsPlacedByAClickAndCtrlZTakesItAway) {
    ASSERT_TRUE(TreeIsInProjectView());
    ClickTool(kToolObject);
    ASSERT_TRUE(WaitFor([&] { return Block().HasControls(); }));
    // The project view's own tree is shown in the block.
    QWidget* placeholder = Block().findChild<QWidget*>(QString::number(CObjSelBlock::kPlaceholder));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(LibraryTree()->parentWidget(), placeholder);
    EXPECT_EQ(Tree().BorrowedTree(), LibraryTree());
    EXPECT_LT(Tree().indexOf(LibraryTree()), 0);

    PickLibraryObject(0);  // "Pump", an object
    CScreen* pump = m_library->Objects()[0].get();
    ASSERT_EQ(Frame().GetSelectedScreen(CPrjView::kLibraryTree), pump);
    int size[2] = {0, 0};
    ASSERT_TRUE(WaitFor([&] { return Block().GetDefaultSize(size); }));
    // An object binds its forms through its arguments: only the source
    // object can be chosen.
    CBindBlock& bind = m_bar->BindBlock();
    auto* channels = bind.findChild<QWidget*>(QString::number(CBindBlock::kChannelList));
    ASSERT_NE(channels, nullptr);
    EXPECT_TRUE(WaitFor([&] { return !channels->isEnabled(); }));
    const int32_t patternSource = pump->Root().SourceId();

    // Moving over the screen shows the band of the Object about to be
    // placed, its corner at the pointer, and the frame's panes give its size.
    m_view->setFocus();
    std::optional<CRect> band;
    QObject::connect(m_view, &CSvView::FormRectShown,
                     [&band](std::optional<CRect> r) { band = r; });
    Send(QEvent::MouseMove, QPoint(300, 200), Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(band.has_value());
    EXPECT_EQ(band->Width(), size[0]);
    EXPECT_EQ(band->Height(), size[1]);
    const ScreenMapping map = m_view->Mapping();
    EXPECT_EQ(band->left, 300 + map.scrollX);

    const size_t before = m_screen->Root().DynamicChildren().size();
    const int steps = m_screen->UndoList().Count();
    Click(QPoint(300, 200));
    CObjectCtl* placed = PlacedObject(before);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->ObjectKind(), CObjectCtl::kObject);
    EXPECT_EQ(placed->PatternName(), QStringLiteral("Pump"));
    EXPECT_EQ(placed->LibraryFileName(), QStringLiteral("pumps.dgl"));
    ASSERT_EQ(placed->DynamicChildren().size(), pump->Root().DynamicChildren().size());
    EXPECT_EQ(placed->CountItems(), pump->Root().CountItems());
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);
    // The size proposed while placing is the placed Object's.
    EXPECT_EQ(placed->ItemRect().Normalized().Width(), size[0]);
    EXPECT_EQ(placed->ItemRect().Normalized().Height(), size[1]);
    // The pattern in the library is as it was.
    EXPECT_EQ(pump->Root().SourceId(), patternSource);
    EXPECT_TRUE(pump->Root().LibraryFileName().isEmpty() ||
                pump->Root().LibraryFileName() == QStringLiteral("pumps.dgl"));

    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Escape);
    Frame().Actions()->UpdateAll();
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m_screen->Root().DynamicChildren().size(), before);

    // Back to the selection tool: the block goes, the tree goes home.
    ClickTool(kToolSelectItem);
    ASSERT_TRUE(WaitFor([&] { return !Block().HasControls(); }));
    EXPECT_TRUE(TreeIsInProjectView());
    EXPECT_FALSE(Tree().IsTreeBorrowed());
    EXPECT_EQ(Tree().count(), 2);
}

// An Object with a window of its own keeps the identifiers of its
// channel-bound forms, which its window's commands and bindings name.
TEST_F(ObjectToolWindowTest, AnObjectWithItsOwnWindowIsPlacedWithThePatternsFormIdentifiers) {
    CScreen* pump = m_library->Objects()[0].get();
    for (int32_t id : {41, 57}) {
        auto text = std::make_unique<CCtlText>(&pump->Root().Context());
        text->SetItemRect(CRect(10, 10 + id, 60, 30 + id));
        text->SetSourceId(1);
        text->SetChannel(10);
        text->SetItemId(id);
        pump->Root().AddChild(std::move(text), false);
    }
    std::vector<int32_t> pattern;
    for (const auto& form : pump->Root().DynamicChildren())
        if (const auto* ctl = dynamic_cast<const CCtl*>(form.get()))
            pattern.push_back(ctl->ItemId());
    ASSERT_EQ(pattern, (std::vector<int32_t>{41, 57}));

    ClickTool(kToolObject);
    ASSERT_TRUE(WaitFor([&] { return Block().HasControls(); }));
    PickLibraryObject(0);
    ASSERT_EQ(Frame().GetSelectedScreen(CPrjView::kLibraryTree), pump);
    // The block gives it a window of its own.
    auto* window = Block().findChild<QCheckBox*>(QString::number(CObjSelBlock::kWindow));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->isEnabled(); }));
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(6, window->height() / 2));
    ASSERT_TRUE(window->isChecked());
    m_view->setFocus();
    const size_t before = m_screen->Root().DynamicChildren().size();
    Click(QPoint(300, 200));
    CObjectCtl* placed = PlacedObject(before);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->HasWindow());
    std::vector<int32_t> ids;
    for (const auto& form : placed->DynamicChildren())
        if (const auto* ctl = dynamic_cast<const CCtl*>(form.get())) ids.push_back(ctl->ItemId());
    EXPECT_EQ(ids, pattern);
}

TEST_F(ObjectToolWindowTest, ABlockIsPlacedAsABlockAndAPreviewWindowComesAndGoesWithTheBlock) {
    ClickTool(kToolObject);
    ASSERT_TRUE(WaitFor([&] { return Block().HasControls(); }));
    auto* preview = Block().findChild<QCheckBox*>(QString::number(CObjSelBlock::kPreviewCheck));
    ASSERT_NE(preview, nullptr);
    PickLibraryObject(1);  // "Valve", a block
    CScreen* valve = m_library->Objects()[1].get();
    ASSERT_TRUE(WaitFor([&] { return preview->isEnabled(); }));
    // A block binds to one channel: the attribute is not chosen, nor links.
    auto* attributes =
        m_bar->BindBlock().findChild<QWidget*>(QString::number(CBindBlock::kAttributeList));
    ASSERT_NE(attributes, nullptr);
    EXPECT_TRUE(WaitFor([&] { return !attributes->isEnabled(); }));
    EXPECT_FALSE(Block().Button(CObjSelBlock::kLinks)->isEnabled());

    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(6, preview->height() / 2));
    ASSERT_NE(Frame().AuxWindow(), nullptr);
    EXPECT_EQ(Frame().AuxWindow()->Screen(), valve);
    EXPECT_FALSE(Frame().AuxWindow()->isEnabled());

    // The placing goes on in the node screen's view.
    m_view->setFocus();
    const size_t before = m_screen->Root().DynamicChildren().size();
    Click(QPoint(260, 220));
    CObjectCtl* placed = PlacedObject(before);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->ObjectKind(), CObjectCtl::kBlock);
    EXPECT_EQ(placed->StaticChildren().size(), valve->Root().StaticChildren().size());

    // The block's window goes with the bar: the preview is closed, the
    // tree given back.
    QPointer<CSvView> aux = Frame().AuxWindow();
    m_bar->HideStyleBar();
    EXPECT_EQ(Frame().AuxWindow(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return aux.isNull(); }));
    EXPECT_TRUE(TreeIsInProjectView());
}

TEST_F(ObjectToolWindowTest, AnObjectWithoutFormsIsRefusedWithABeep) {
    // A new, empty object of the library.
    auto empty = std::make_unique<CScreen>(&m_library->Objects()[0]->Root().Context());
    empty->SetKind(CScreen::kKindObject);
    empty->SetName(QStringLiteral("Empty"));
    m_library->AddObject(std::move(empty));
    Tree().Rebuild();
    ClickTool(kToolObject);
    ASSERT_TRUE(WaitFor([&] { return Block().HasControls(); }));
    PickLibraryObject(int(m_library->Objects().size()) - 1);
    ASSERT_TRUE(WaitFor([&] {
        const CScreen* s = Frame().GetSelectedScreen(CPrjView::kLibraryTree);
        return s && s->Name() == QStringLiteral("Empty");
    }));
    const size_t before = m_screen->Root().DynamicChildren().size();
    const int steps = m_screen->UndoList().Count();
    const int beeps = m_prompts.Beeps();
    Click(QPoint(300, 200));
    EXPECT_EQ(m_screen->Root().DynamicChildren().size(), before);
    EXPECT_EQ(m_screen->UndoList().Count(), steps);
    EXPECT_EQ(m_prompts.Beeps(), beeps + 1);
}

TEST_F(ObjectToolWindowTest, ThePreviewPicturesChooseInTheLentTreeAndClosingGivesTheTreeBack) {
    ClickTool(kToolObject);
    ASSERT_TRUE(WaitFor([&] { return Block().HasControls(); }));
    PickLibraryObject(0);
    std::vector<int> offered;
    m_prompts.OnDialog(QStringLiteral("CLibPreviewDlg"), [&offered](IModalDialog& d) {
        auto& dialog = static_cast<CLibPreviewDlg&>(d);
        offered = {int(dialog.roots.size()), dialog.selected};
        dialog.selected = 1;
        return true;
    });
    // Each object is drawn into its cell.
    const QImage picture = LibraryObjectPicture(m_library->Objects()[0]->Root(), m_library);
    bool drawn = false;
    for (int y = 0; y < picture.height() && !drawn; ++y)
        for (int x = 0; x < picture.width() && !drawn; ++x)
            drawn = picture.pixelColor(x, y) != QColor(0, 155, 155);
    EXPECT_TRUE(drawn);
    QTest::mouseClick(Block().Button(CObjSelBlock::kPreviewButton), Qt::LeftButton);
    // Every object is offered, the one selected in the tree first.
    EXPECT_EQ(offered, (std::vector<int>{int(m_library->Objects().size()), 0}));
    CScreen* valve = m_library->Objects()[1].get();
    EXPECT_EQ(Frame().GetSelectedScreen(CPrjView::kLibraryTree), valve);
    // The choice is the block's: nothing is opened.
    EXPECT_EQ(valve->ViewId(), 0u);
    EXPECT_TRUE(WaitFor([&] { return !Block().Button(CObjSelBlock::kLinks)->isEnabled(); }));

    // The frame closes while the tree is lent.
    ASSERT_FALSE(TreeIsInProjectView());
    Frame().close();
    EXPECT_TRUE(TreeIsInProjectView());
    EXPECT_FALSE(Tree().IsTreeBorrowed());
}

}  // namespace

namespace {

TEST_F(ObjectToolWindowTest, AnObjectsBackgroundButtonOpensPasteBackgroundAsTheSystemTitlesIt) {
    // The drum level of the circulation screen, an Object shown in a window
    // of its own, selected with a frame dragged around it.
    CScreen* circulation = nullptr;
    for (CScreen* s : m_node->AllScreens())
        if (s->Name() == QStringLiteral("Circulation")) circulation = s;
    ASSERT_NE(circulation, nullptr);
    Tree().SelectScreen(circulation);
    m_view = Frame().OpenSelectedScreen();
    ASSERT_NE(m_view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view));
    CObjectCtl* object = nullptr;
    for (const auto& form : circulation->Root().DynamicChildren())
        if (auto* o = dynamic_cast<CObjectCtl*>(form.get()); o && o->Caption() == "Drum level")
            object = o;
    ASSERT_NE(object, nullptr);
    const CRect r = object->ItemRect().Normalized();
    Drag(At(r.left - 4, r.bottom + 4), At(r.right + 4, r.top - 4));
    ASSERT_EQ(m_view->Selection().Items(), std::vector<CSkvItem*>{object});
    ASSERT_TRUE(WaitFor([&] { return Block().HasControls() && Block().isVisible(); }));
    QString title;
    m_prompts.OnDialog(QStringLiteral("CScreenSettingsDlg"), [&](IModalDialog& d) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* w) {
            title = w->windowTitle();
            ClickButton(w, QDialogButtonBox::Cancel);
        });
        return d.ExecWidget(&Frame());
    });
    ASSERT_TRUE(Block().Button(CObjSelBlock::kBackground)->isEnabled());
    QTest::mouseClick(Block().Button(CObjSelBlock::kBackground), Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("Paste Background "));
}

}  // namespace
