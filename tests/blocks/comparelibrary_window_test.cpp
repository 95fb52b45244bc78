// "Compare to Library" in the running editor on the Objects the example
// placed from its library: the pump (an object bound to the boiler's
// channels) and the tank (a block showing the level) are rebuilt from their
// patterns where they stand, and nothing is left to apply.

#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTreeView>

#include "blocks/mediaobjectblocks.h"
#include "blocks/objselblock.h"
#include "editorwindow.h"
#include "shell/objchandlgs.h"

namespace {

class CompareLibraryWindowTest : public EditorWindowTest {
protected:
    // Opens the screen of the node in a view of its own, as a double click
    // in the tree does.
    void Open(CNode* node, CScreen* screen) {
        LoadNode(node);
        m_node = node;
        m_screen = screen;
        Tree().SelectScreen(screen);
        m_view = Frame().OpenSelectedScreen();
        ASSERT_NE(m_view, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Frame().ActiveView() == m_view; }));
    }
    CObjectCtl* Placed(int32_t id) {
        for (const auto& f : m_screen->Root().DynamicChildren())
            if (auto* o = dynamic_cast<CObjectCtl*>(f.get()); o && o->ItemId() == id) return o;
        return nullptr;
    }
    // A click on the outline of one of the Object's forms selects it and
    // shows its blocks.
    void SelectAt(CObjectCtl* object, CPoint inside) {
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
        Click(At(inside.x, inside.y));
        ASSERT_TRUE(WaitFor([&] {
            return m_view->Selection().Items().size() == 1 &&
                   m_view->Selection().Items().front() == object && m_bar->ApplyButton();
        }));
    }
    CObjSelBlock& ObjectBlock() { return m_bar->MediaObjectBlocks().ObjectBlock(); }
    // "Compare to Library" clicked; the links dialog it opens next closed.
    QString Compare() {
        m_prompts.OnDialog(QStringLiteral("CLinksDlg"), [](IModalDialog&) { return false; });
        const size_t shown = m_prompts.ShownMessages().size();
        QWidget* button = ObjectBlock().Button(CObjSelBlock::kCompare);
        if (!button) return QStringLiteral("no Compare to Library button");
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(1);
        return m_prompts.ShownMessages().size() > shown ? m_prompts.ShownMessages().back().text
                                                        : QString();
    }
};

TEST_F(CompareLibraryWindowTest, ThePlacedPumpIsRebuiltFromItsPattern) {
    CNode* boiler = Node(QStringLiteral("Boiler"));
    ASSERT_NE(boiler, nullptr);
    Open(boiler, boiler->Groups()[1].screens[0].get());
    CObjectCtl* pump = Placed(5);
    ASSERT_NE(pump, nullptr);
    ASSERT_EQ(pump->PatternName(), QStringLiteral("Pump"));
    const CRect before = pump->ItemRect();
    SelectAt(pump, CPoint(615, 60));
    EXPECT_EQ(Compare(), QStringLiteral("Object updated successfully"));
    CObjectCtl* rebuilt = Placed(5);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->SourceId(), 1);
    EXPECT_EQ(rebuilt->ItemRect(), before);
}

TEST_F(CompareLibraryWindowTest, APumpPlacedWithTheObjectToolIsRebuiltFromItsPattern) {
    ClickTool(kToolObject);
    CObjSelBlock& block = ObjectBlock();
    ASSERT_TRUE(WaitFor([&] { return block.HasControls(); }));
    QTreeView* tree = Tree().LibraryTreeView();
    const QModelIndex library = tree->model()->index(0, 0);
    tree->expand(library);
    const QModelIndex pattern = tree->model()->index(0, 0, library);
    ASSERT_EQ(pattern.data().toString(), QStringLiteral("Pump"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(pattern).center());
    const size_t forms = m_screen->Root().DynamicChildren().size();
    Click(At(660, 40));  // where the screen has nothing
    ASSERT_EQ(m_screen->Root().DynamicChildren().size(), forms + 1);
    auto* pump = dynamic_cast<CObjectCtl*>(LastDynamic());
    ASSERT_NE(pump, nullptr);
    const CRect before = pump->ItemRect();
    m_app->Router().Dispatch(kToolSelectItem);
    // On the left of the pump's body.
    ASSERT_FALSE(pump->StaticChildren().empty());
    const CRect body = pump->StaticChildren()[0]->ItemRect().Normalized();
    SelectAt(pump, CPoint(body.left, (body.top + body.bottom) / 2));
    // Bound to no source of the channel base yet: rebuilt all the same.
    EXPECT_EQ(Compare(), QStringLiteral("Object updated successfully"));
    CObjectCtl* rebuilt = dynamic_cast<CObjectCtl*>(LastDynamic());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->ItemRect(), before);
}

TEST_F(CompareLibraryWindowTest, ThePlacedTankKeepsItsRectangleAndLeavesNothingToApply) {
    CNode* tanks = Node(QStringLiteral("Tanks"));
    ASSERT_NE(tanks, nullptr);
    LoadNode(tanks);
    Open(tanks, tanks->Groups()[0].screens[0].get());
    CObjectCtl* tank = Placed(5);
    ASSERT_NE(tank, nullptr);
    ASSERT_EQ(tank->ObjectKind(), CObjectCtl::kBlock);
    const CRect before = tank->ItemRect();
    SelectAt(tank, CPoint(660, 60));
    EXPECT_EQ(Compare(), QStringLiteral("Object updated successfully"));
    CObjectCtl* rebuilt = Placed(5);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->ItemRect(), before);
    EXPECT_EQ(rebuilt->Channel(), 20);
    // Leaving the selection asks nothing: the command applied itself.
    const size_t shown = m_prompts.ShownMessages().size();
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Escape);
    EXPECT_EQ(m_prompts.ShownMessages().size(), shown)
        << m_prompts.ShownMessages().back().text.toStdString();
}

}  // namespace
