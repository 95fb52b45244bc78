// The project tree in the running editor under the offscreen platform,
// driven by keys and the mouse: labels edited in place and saved, screens
// and groups added by Insert and opened, deleted after their question,
// dragged into another group, their settings applied to the open view, and
// jumps to a screen by number.

#include "project/prjview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <map>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "items/itemfactory.h"
#include "platform/io/fileio.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/graphicbase.h"
#include "project/screensettingsdlg.h"
#include "project/settingsdlg.h"
#include "project/svdoc.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "treeedittest.h"

namespace {

// Follows one name through each place that shows or stores it: the screen, its tree item, the
// caption of its open view, the modified flag and the saved node. The view is opened before the
// rename, so the caption check shows that an open view follows the new name without being
// reopened.
TEST_F(TreeEditTest, ScreenLabelEditedInPlaceIsCutShownInTheCaptionAndSaved) {
    CScreen* screen = m_boiler->Groups()[0].screens[1].get();
    DoubleClick(Tree().ItemOf(screen));
    ASSERT_NE(Frame().FindView(screen->ViewId()), nullptr);
    EXPECT_EQ(Caption(screen), QStringLiteral("Boiler: Overview: Burners"));
    // Cleared after the view is open, so that the flag checked after the rename can only come from
    // the rename.
    m_boiler->SetModified(false);

    Click(Tree().ItemOf(screen));
    QTest::keyClick(View(), Qt::Key_F2);
    TypeAndEnd(QStringLiteral("Burner control room"), Qt::Key_Return);
    // The 19 typed characters are cut to 15, and the trailing space counts as one of them: "Burner
    // control " is 14 characters and a space.
    EXPECT_EQ(screen->Name(), QStringLiteral("Burner control "));
    EXPECT_EQ(Tree().ItemOf(screen)->text(), screen->Name());
    EXPECT_EQ(Caption(screen), QStringLiteral("Boiler: Overview: Burner control "));
    EXPECT_TRUE(m_boiler->IsModified());

    // Escape keeps the name (and the node counts as changed).
    m_boiler->SetModified(false);
    // No click is needed here: the screen is still the current item after Return, so F2 opens the
    // same label again.
    QTest::keyClick(View(), Qt::Key_F2);
    TypeAndEnd(QStringLiteral("Other"), Qt::Key_Escape);
    EXPECT_EQ(screen->Name(), QStringLiteral("Burner control "));
    EXPECT_TRUE(m_boiler->IsModified());

    // A group is renamed the same way; node items are never edited.
    QStandardItem* group = Tree().GroupItemOf(m_boiler, 1);
    Click(group);
    QTest::keyClick(View(), Qt::Key_F2);
    TypeAndEnd(QStringLiteral("Pumping"), Qt::Key_Return);
    EXPECT_EQ(m_boiler->Groups()[1].name, QStringLiteral("Pumping"));
    Tree().SelectNode(m_boiler);
    QTest::keyClick(View(), Qt::Key_F2);
    EXPECT_EQ(Editor(), nullptr);

    // Save acts on the selected node. The names are then checked on the node that ReadBack
    // returns, not on m_boiler, which holds them whether or not the save worked.
    Tree().SelectNode(m_boiler);
    m_app->Router().Dispatch(CPrjView::kCmdSave);
    const auto back = ReadBack();
    EXPECT_EQ(back->Groups()[0].screens[1]->Name(), QStringLiteral("Burner control "));
    EXPECT_EQ(back->Groups()[1].name, QStringLiteral("Pumping"));
}

// The same key does different work by selection: on a group Insert adds a screen to that group, on
// a node it adds a group. Both new items come with their label edit open, so the names are typed
// without F2.
TEST_F(TreeEditTest, InsertAddsAScreenToTheGroupThatOpensAndAGroupToTheNode) {
    Click(Tree().GroupItemOf(m_boiler, 1));
    // Not while emulation runs.
    m_app->State().emulation = true;
    // The refused Insert leaves the group's two screens alone and answers with one beep, not with
    // a message.
    QTest::keyClick(View(), Qt::Key_Insert);
    EXPECT_EQ(m_boiler->Groups()[1].screens.size(), 2u);
    EXPECT_EQ(m_prompts.Beeps(), 1);
    m_app->State().emulation = false;
    QTest::keyClick(View(), Qt::Key_Insert);
    // The new screen is appended, so it sits at index 2 after the two that were there. The
    // assertion stops the test before that index is read from a shorter list.
    ASSERT_EQ(m_boiler->Groups()[1].screens.size(), 3u);
    CScreen* added = m_boiler->Groups()[1].screens[2].get();
    EXPECT_EQ(added->Number(), 5u);  // 1 .. 4 are taken
    // The selection has moved from the group to the new screen, which is why the typed name
    // reaches the screen and not the group.
    EXPECT_EQ(Tree().GetSelectedScreen(CPrjView::kNodeTree), added);
    // Its label edit is open at once.
    TypeAndEnd(QStringLiteral("Drain"), Qt::Key_Return);
    EXPECT_EQ(added->Name(), QStringLiteral("Drain"));
    DoubleClick(Tree().ItemOf(added));
    ASSERT_NE(Frame().ActiveView(), nullptr);
    EXPECT_EQ(Frame().ActiveView()->Screen(), added);

    // On the node Insert adds a group after the last.
    Tree().SelectNode(m_boiler);
    QTest::keyClick(View(), Qt::Key_Insert);
    ASSERT_EQ(m_boiler->Groups().size(), 3u);
    // The group already carries its default name while the edit is open, and the typed name then
    // replaces it.
    EXPECT_EQ(m_boiler->Groups()[2].name, QStringLiteral("New group"));
    TypeAndEnd(QStringLiteral("Spare"), Qt::Key_Return);
    EXPECT_EQ(m_boiler->Groups()[2].name, QStringLiteral("Spare"));
    EXPECT_TRUE(m_boiler->IsModified());
}

// Tanks starts as a node that is not loaded though its file exists. Adding a group is refused in
// that state, both as a command and by key, and becomes possible once the file is gone.
TEST_F(TreeEditTest, AGroupGoesOnlyToANodeWhoseFileWasReadOrIsNotThere) {
    CNode* tanks = nullptr;
    // The tree's entries own their nodes, so tanks is only a borrowed pointer for the length of
    // the test.
    for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
        if (e.node->Name() == "Tanks") tanks = e.node.get();
    ASSERT_NE(tanks, nullptr);
    Tree().SelectNode(tanks);
    EXPECT_FALSE(m_app->Router().Update(treecmd::kAddGroup).Enabled());
    QTest::keyClick(View(), Qt::Key_Insert);
    EXPECT_TRUE(tanks->Groups().empty());
    EXPECT_FALSE(tanks->IsModified());

    // A node whose base does not exist yet starts one with a group.
    ASSERT_TRUE(
        QFile::remove(m_dir.filePath(plantexample::kProjectFolder + QStringLiteral("/tanks.dbg"))));
    // The selection is unchanged and only the file has gone since the refused key press, so its
    // presence is looked up when Insert is pressed, not remembered from before.
    QTest::keyClick(View(), Qt::Key_Insert);
    ASSERT_EQ(tanks->Groups().size(), 1u);
    // The node counts as loaded though nothing was read, and as modified because the new group is
    // not in a file yet.
    EXPECT_TRUE(tanks->IsLoaded() && tanks->IsModified());
    TypeAndEnd(QStringLiteral("First"), Qt::Key_Return);
    EXPECT_EQ(tanks->Groups()[0].name, QStringLiteral("First"));
}

TEST_F(TreeEditTest, DeleteAsksAndNoKeepsTheScreenYesClosesItsView) {
    // A borrowed pointer: the group holds the screen, so it must not be used once the deletion has
    // been answered with Yes.
    CScreen* screen = m_boiler->Groups()[1].screens[0].get();
    DoubleClick(Tree().ItemOf(screen));
    ASSERT_EQ(Frame().Views().size(), 1u);
    m_boiler->SetModified(false);

    Click(Tree().ItemOf(screen));
    // Ctrl+Delete belongs to the screen view's selection, not to the tree.
    QTest::keyClick(View(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    // The answer is queued before the key press because the question is asked and answered while
    // the key is being handled.
    m_prompts.QueueAnswer(PromptAnswer::No);
    QTest::keyClick(View(), Qt::Key_Delete);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, CPrjView::kDeleteScreenQuestion);
    EXPECT_EQ(m_prompts.ShownMessages()[0].caption, QStringLiteral("Notice"));
    EXPECT_EQ(m_boiler->Groups()[1].screens.size(), 2u);
    EXPECT_EQ(Frame().Views().size(), 1u);
    EXPECT_FALSE(m_boiler->IsModified());

    m_prompts.QueueAnswer(PromptAnswer::Yes);
    QTest::keyClick(View(), Qt::Key_Delete);
    EXPECT_EQ(m_boiler->Groups()[1].screens.size(), 1u);
    EXPECT_TRUE(Frame().Views().empty());
    EXPECT_TRUE(m_boiler->IsModified());

    // A group goes with its screens through its own command.
    Tree().SelectGroup(m_boiler, 0);
    m_prompts.QueueAnswer(PromptAnswer::Yes);
    m_app->Router().Dispatch(treecmd::kDeleteGroup);
    EXPECT_EQ(m_prompts.ShownMessages().back().text, CPrjView::kDeleteGroupQuestion);
    ASSERT_EQ(m_boiler->Groups().size(), 1u);
    EXPECT_EQ(m_boiler->Groups()[0].name, QStringLiteral("Pumps"));
    // Delete on the node does nothing.
    Tree().SelectNode(m_boiler);
    // The list of shown messages grows over the whole test, so "no question" is checked by
    // comparing its size before and after.
    const size_t asked = m_prompts.ShownMessages().size();
    QTest::keyClick(View(), Qt::Key_Delete);
    EXPECT_EQ(m_prompts.ShownMessages().size(), asked);
}

// Plays the drag as single mouse events: a press, a short move that starts it, a move to the
// target and a release. Both groups begin with two screens, so the move leaves one and three.
TEST_F(TreeEditTest, DraggingAScreenMovesItIntoAnotherGroupAfterTheTarget) {
    CScreen* dragged = m_boiler->Groups()[0].screens[0].get();
    CScreen* target = m_boiler->Groups()[1].screens[0].get();
    m_boiler->SetModified(false);
    // Both points are taken before the press, while the items still stand where the drag begins
    // and ends.
    const QPoint from = CenterOf(Tree().ItemOf(dragged));
    const QPoint to = CenterOf(Tree().ItemOf(target));
    SendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    SendMouse(QEvent::MouseMove, from + QPoint(0, 10), Qt::LeftButton);
    SendMouse(QEvent::MouseMove, to, Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    ASSERT_EQ(m_boiler->Groups()[0].screens.size(), 1u);
    ASSERT_EQ(m_boiler->Groups()[1].screens.size(), 3u);
    // The target keeps index 0, the dragged screen takes index 1 and the former second screen
    // moves to index 2. Comparing pointers shows that the screen itself was moved and not copied.
    EXPECT_EQ(m_boiler->Groups()[1].screens[1].get(), dragged);
    EXPECT_EQ(Tree().GetSelectedScreen(CPrjView::kNodeTree), dragged);
    EXPECT_EQ(Tree().ItemOf(dragged)->parent()->text(), QStringLiteral("Pumps"));
    EXPECT_TRUE(m_boiler->IsModified());

    // Onto a group (another level) nothing moves.
    const QPoint group = CenterOf(Tree().GroupItemOf(m_boiler, 0));
    // Measured again, because the dragged screen now has its row under Pumps. The first move goes
    // up this time, towards the first group.
    const QPoint start = CenterOf(Tree().ItemOf(dragged));
    SendMouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    SendMouse(QEvent::MouseMove, start + QPoint(0, -10), Qt::LeftButton);
    SendMouse(QEvent::MouseMove, group, Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, group, Qt::NoButton);
    EXPECT_EQ(m_boiler->Groups()[1].screens[1].get(), dragged);
    EXPECT_EQ(Tree().GetSelectedScreen(CPrjView::kNodeTree), dragged);
}

TEST_F(TreeEditTest, ScreenSettingsResizeTheOpenViewAndJumpsOpenByNumber) {
    CScreen* screen = m_boiler->Groups()[0].screens[0].get();
    DoubleClick(Tree().ItemOf(screen));
    CSvView* view = Frame().FindView(screen->ViewId());
    ASSERT_NE(view, nullptr);
    Click(Tree().ItemOf(screen));
    // The handler stands in for the user and is found by the dialog's class name, so the name must
    // match the type in the cast. It has to be registered before the command runs; returning true
    // accepts the dialog.
    m_prompts.OnDialog("CScreenSettingsDlg", [](IModalDialog& d) {
        ScreenSettings& s = static_cast<CScreenSettingsDlg&>(d).State();
        s.useNodeSize = false;
        s.width = 400;
        s.height = 300;
        s.start = true;
        return true;
    });
    m_app->Router().Dispatch(treecmd::kScreenSettings);
    // The view was opened before the settings changed, so this shows that the new size reaches a
    // view already on screen.
    EXPECT_EQ(view->ScreenSize(), CSize(400, 300));
    EXPECT_EQ(CProjectTree::GetStartScreen(*m_boiler), screen);
    EXPECT_TRUE(m_boiler->IsModified());

    // The numbers run through the groups: 1 and 2 are in the first, 3 and 4 in the second, so
    // number 4 is the second screen of the second group.
    CScreen* fourth = m_boiler->Groups()[1].screens[1].get();
    EXPECT_TRUE(Tree().JumpToScreen(4, CPoint(10, 20)));
    ASSERT_NE(Frame().ActiveView(), nullptr);
    EXPECT_EQ(Frame().ActiveView()->Screen(), fourth);
    EXPECT_FALSE(Tree().JumpToScreen(99, CPoint()));

    // The node's size reaches the views of screens without their own.
    m_prompts.OnDialog("CNodeScreenDlg", [](IModalDialog& d) {
        static_cast<CNodeScreenDlg&>(d).State().sizeChoice = 0;
        return true;
    });
    Tree().SelectNode(m_boiler);
    m_app->Router().Dispatch(treecmd::kNodeSettings);
    // The active view is the one the jump opened, whose screen follows the node's size. The first
    // view keeps 400 by 300, because its screen was given a size of its own.
    EXPECT_EQ(Frame().ActiveView()->ScreenSize(), CSize(640, 480));
    EXPECT_EQ(view->ScreenSize(), CSize(400, 300));
}

TEST_F(TreeEditTest, ImportChoosesAFileAsksForTheHierarchyAndRenumbers) {
    // A file with one group holding a screen 2 that jumps to itself.
    CNode file;
    // The reference to the new group is used just below to add the screen, before any other group
    // is added.
    CScreenGroup& g = file.AddGroup(QStringLiteral("Imported"));
    auto screen = std::make_unique<CScreen>();
    screen->SetNumber(2);
    screen->SetName(QStringLiteral("Extra"));
    // The target equals the screen's own number, so the import has to change both together for the
    // jump to keep its meaning.
    screen->SetJumpTarget(2);
    file.AddScreen(g, std::move(screen));
    DocumentFileState doc;
    const QString path = m_dir.filePath(QStringLiteral("extra.dbg"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(CGraphicBase::Write(file, doc, false));
    // Closing flushes the bytes to disk before the import opens the file by its path.
    out.close();

    QString chosen = path;
    // The handler serves every import in this test and holds chosen by reference, so that string
    // must outlive the commands below. An empty path would make it cancel the chooser.
    m_prompts.OnDialog("CFileChooser", [&chosen](IModalDialog& d) {
        static_cast<CFileChooserDlg&>(d).SetPath(chosen);
        return !chosen.isEmpty();
    });
    Tree().SelectNode(m_boiler);
    m_boiler->SetModified(false);
    // Cancel at the question: nothing is read.
    m_prompts.QueueAnswer(PromptAnswer::Cancel);
    m_app->Router().Dispatch(treecmd::kImportNode);
    EXPECT_EQ(m_prompts.ShownMessages().back().text, CPrjView::kHierarchyQuestion);
    // Cancel comes after a file has been chosen, and still leaves the two groups and the modified
    // flag as they were.
    EXPECT_EQ(m_boiler->Groups().size(), 2u);
    EXPECT_FALSE(m_boiler->IsModified());

    m_prompts.QueueAnswer(PromptAnswer::Yes);
    m_app->Router().Dispatch(treecmd::kImportNode);
    ASSERT_EQ(m_boiler->Groups().size(), 3u);
    EXPECT_EQ(m_boiler->Groups()[2].name, QStringLiteral("Imported"));
    CScreen* added = m_boiler->Groups()[2].screens[0].get();
    // The file's number 2 is taken, as are 1, 3 and 4, so the screen becomes 5. Its jump target
    // goes from 2 to 5 with it.
    EXPECT_EQ(added->Number(), 5u);
    EXPECT_EQ(added->GetJumpTarget(), 5);
    EXPECT_NE(Tree().ItemOf(added), nullptr);
    EXPECT_TRUE(m_boiler->IsModified());

    // A screen's Import puts the file's screens into its group, unasked.
    const size_t asked = m_prompts.ShownMessages().size();
    Tree().SelectScreen(m_boiler->Groups()[0].screens[0].get());
    m_app->Router().Dispatch(treecmd::kImportScreen);
    EXPECT_EQ(m_prompts.ShownMessages().size(), asked);
    // The group had two screens and gets one more. The group count stays at three, so the file's
    // own group is dropped and only its screen is taken.
    EXPECT_EQ(m_boiler->Groups()[0].screens.size(), 3u);
    EXPECT_EQ(m_boiler->Groups().size(), 3u);
}

// The enabled state of each command of the context menu shown for the item.
std::map<CommandId, bool> MenuFor(QTreeView* view, QStandardItem* item) {
    std::map<CommandId, bool> shown;
    // An item scrolled out of view has no usable visual rectangle, so it is brought into view
    // before its centre is taken.
    view->scrollTo(item->index());
    const QPoint pos = view->visualRect(item->index()).center();
    // Queued before the signal is sent, because the menu holds that call until it closes; the
    // timer fires inside the menu's own event loop.
    QTimer::singleShot(0, [&shown] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->menu()) shown[CCommandActions::IdOf(a)] = a->isEnabled();
        // Closing the menu lets the signal call below return with the map filled.
        menu->close();
    });
    emit view->customContextMenuRequested(pos);
    return shown;
}

// Goes through the states of a node: not loaded, it offers Load alone of the four commands; loaded
// and unchanged, Unload and adding a group; changed, Save as well.
TEST_F(TreeEditTest, ContextMenusFollowTheNodeState) {
    using namespace treecmd;
    CNode* tanks = nullptr;
    for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
        if (e.node->Name() == "Tanks") tanks = e.node.get();
    ASSERT_NE(tanks, nullptr);
    QStandardItem* tanksItem = NodeItem(tanks);
    auto menu = MenuFor(View(), tanksItem);
    ASSERT_FALSE(menu.empty());
    EXPECT_TRUE(menu[kLoad]);
    EXPECT_FALSE(menu[kSave]);
    EXPECT_FALSE(menu[kUnload]);
    EXPECT_FALSE(menu[kAddGroup]);

    m_boiler->SetModified(false);
    menu = MenuFor(View(), NodeItem(m_boiler));
    EXPECT_FALSE(menu[kLoad]);
    EXPECT_FALSE(menu[kSave]);
    EXPECT_TRUE(menu[kUnload]);
    EXPECT_TRUE(menu[kAddGroup]);
    m_boiler->SetModified(true);
    EXPECT_TRUE(MenuFor(View(), NodeItem(m_boiler))[kSave]);

    menu = MenuFor(View(), Tree().ItemOf(m_boiler->Groups()[0].screens[0].get()));
    EXPECT_TRUE(menu[kOpen]);
    EXPECT_TRUE(menu[kDeleteScreen]);
    EXPECT_TRUE(menu[kScreenSettings]);
    // Reading the map with brackets gives false for a command that is not in the menu, so count is
    // used to tell absent from disabled.
    EXPECT_EQ(menu.count(kLoad), 0u);
    // In emulation no menu shows.
    m_app->State().emulation = true;
    EXPECT_TRUE(MenuFor(View(), NodeItem(m_boiler)).empty());
    m_app->State().emulation = false;
}

// Library objects are screens too and use the same keys as the node tree, but in the second tab's
// view, so the keys and the typed text are sent to that view.
TEST_F(TreeEditTest, LibraryObjectsAreRenamedAndDeletedInTheirTab) {
    ASSERT_FALSE(m_app->Doc()->LibraryTree().Entries().empty());
    CNode* library = m_app->Doc()->LibraryTree().Entries()[0].node.get();
    ASSERT_GE(library->Objects().size(), 2u);
    CScreen* pump = library->Objects()[0].get();
    library->SetModified(false);
    // The library tab must be in front before its tree is sent keys.
    Tree().setCurrentIndex(1);
    QTreeView* view = Tree().LibraryTreeView();
    ASSERT_TRUE(Tree().SelectScreen(pump));
    QTest::keyClick(view, Qt::Key_F2);
    TypeAndEnd(QStringLiteral("Centrifugal pump 2"), Qt::Key_Return, view);
    // The same 15 character limit as for screen labels: "Centrifugal " takes 12, which leaves room
    // for "pum".
    EXPECT_EQ(pump->Name(), QStringLiteral("Centrifugal pum"));
    // The object's root form carries the name as its pattern name, and a rename must keep the two
    // equal.
    EXPECT_EQ(pump->Root().PatternName(), pump->Name());
    EXPECT_TRUE(library->IsModified());

    // In emulation Delete only beeps.
    m_app->State().emulation = true;
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(m_prompts.Beeps(), 1);
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    m_app->State().emulation = false;
    // Queued only now, because the Delete refused during emulation asks nothing and would have
    // left the answer waiting.
    m_prompts.QueueAnswer(PromptAnswer::Yes);
    const size_t objects = library->Objects().size();
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, CPrjView::kDeleteObjectQuestion);
    EXPECT_EQ(library->Objects().size(), objects - 1);
    library->SetModified(false);
}

// The screen settings dialog hands back what was entered, and nothing on
// Cancel.
TEST(SettingsDialog, ScreenSettingsComeBackFromTheWidgets) {
    // This test has no fixture to create the application object, and widgets cannot be made
    // without one.
    EnsureApp();
    ScreenSettings start;
    start.hotKey = 0x72;  // F3
    // No widget for this value is touched below, so it must come back as 4 after OK and after
    // Cancel.
    start.jumpTarget = 4;
    start.useNodeSize = false;
    for (const bool ok : {true, false}) {
        CScreenSettingsDlg dialog(start);
        // ExecWidget does not return until the dialog closes, so the input is queued first and
        // runs in the dialog's event loop.
        QTimer::singleShot(0, [ok] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            const auto spins = d->findChildren<QSpinBox*>();
            ASSERT_GE(spins.size(), 2);
            // The width box is found by position, so the order in which the dialog creates its
            // spin boxes matters here.
            spins[0]->setValue(321);  // width
            auto* keys = d->findChild<QComboBox*>();
            ASSERT_NE(keys, nullptr);
            EXPECT_EQ(keys->currentText(), QStringLiteral("F3"));
            keys->setCurrentIndex(keys->findText(QStringLiteral("F12")));
            ClickButton(d, ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(dialog.ExecWidget(nullptr), ok);
        EXPECT_EQ(dialog.State().width, ok ? 321 : start.width);
        // Hot keys are kept as virtual key codes, which run on from F1 at 0x70: F3 is 0x72 and F12
        // is 0x7B. Cancel must leave the F3 it started with, although F12 was picked.
        EXPECT_EQ(dialog.State().hotKey, ok ? 0x7Bu : 0x72u);
        EXPECT_EQ(dialog.State().jumpTarget, 4);
    }
}

}  // namespace
