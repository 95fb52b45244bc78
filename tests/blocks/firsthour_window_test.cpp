// What a new user does first with the example project, in the running
// editor: forms drawn with the tools and their style bar, moved, pasted,
// saved and read back.

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "../shell/linkwindow.h"
#include "editorwindow.h"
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

}  // namespace
