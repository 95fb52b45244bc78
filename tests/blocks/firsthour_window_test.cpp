// What a new user does first with the example project, in the running
// editor: forms drawn with the tools and their style bar, moved, pasted,
// saved and read back.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "../shell/linkwindow.h"
#include "editorwindow.h"
#include "project/screen.h"
#include "project/treerules.h"
#include "shell/applink.h"

namespace {

class FirstHourTest : public EditorWindowTest {
protected:
    void ClickEmulation() {
        QToolButton* emulation = linkwindow::EmulationButton(Frame());
        ASSERT_NE(emulation, nullptr);
        ASSERT_TRUE(emulation->isEnabled());
        QTest::mouseClick(emulation, Qt::LeftButton);
    }
    // The node's item in the node tree, double clicked.
    void DoubleClickNode(const CNode& node) {
        QTreeView* view = Tree().NodeTreeView();
        QAbstractItemModel* model = view->model();
        QModelIndex item;
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == node.Name()) item = model->index(row, 0);
        ASSERT_TRUE(item.isValid());
        const QPoint at = view->visualRect(item).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
};

// A double click on the emulated node's item unloads it: emulation ends
// first, with the screens it runs still there, and starts again on the
// node loaded once more.
TEST_F(FirstHourTest, UnloadingTheNodeInEmulationEndsEmulationFirst) {
    ClickEmulation();
    ASSERT_TRUE(m_app->State().emulation);
    DoubleClickNode(*m_node);
    ASSERT_TRUE(WaitFor([&] { return !m_node->IsLoaded(); }));
    EXPECT_FALSE(m_app->State().emulation);
    EXPECT_FALSE(linkwindow::EmulationButton(Frame())->isChecked());
    if (m_app->State().emulation) ClickEmulation();  // what the user does next
    EXPECT_FALSE(m_app->State().emulation);
    // Loaded again, its first screen runs in emulation again.
    DoubleClickNode(*m_node);
    ASSERT_TRUE(WaitFor([&] { return m_node->IsLoaded(); }));
    Tree().SelectScreen(m_node->Groups()[0].screens[0].get());
    ASSERT_NE(Frame().OpenSelectedScreen(), nullptr);
    ClickEmulation();
    EXPECT_TRUE(m_app->State().emulation);
    ClickEmulation();
    EXPECT_FALSE(m_app->State().emulation);
}

// A new library object is named in the tree, and the channel list that
// follows is closed with OK without a channel: the object stays as it was.
TEST_F(FirstHourTest, ANewObjectsEmptyChannelListIsLeftWithOk) {
    QTabBar* tabs = Tree().tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTreeView* view = Tree().LibraryTreeView();
    ASSERT_EQ(Tree().currentWidget(), view);
    const QModelIndex library = view->model()->index(0, 0);
    ASSERT_TRUE(library.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(library).center());
    CNode* pumps = Tree().GetSelectedRecord(CPrjView::kLibraryTree);
    ASSERT_NE(pumps, nullptr);
    const size_t objects = pumps->AllScreens().size();
    int shown = 0;
    m_prompts.OnDialog(QStringLiteral("CObjChannelsDlg"), [&shown](IModalDialog&) {
        ++shown;
        return true;
    });
    QAction* add = Frame().Actions()->Action(treecmd::kNewObject);
    Frame().Actions()->Update(treecmd::kNewObject);
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    ASSERT_EQ(pumps->AllScreens().size(), objects + 1);
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        return editor != nullptr;
    }));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Filter"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return shown == 1; }));
    CScreen* made = pumps->AllScreens().back();
    EXPECT_EQ(made->Name(), QStringLiteral("Filter"));
    EXPECT_TRUE(made->Root().Arguments().empty());
}

}  // namespace
