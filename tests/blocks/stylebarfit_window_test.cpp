// The style bar's column in the running editor, in Russian, whose texts
// are among the longest: as wide as the blocks need from the start, even
// when the profile keeps a narrower one, and as wide after tools and list
// rows are chosen; no control of the blocks is past its edge.

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "blocks/dynformblocks.h"
#include "blocks/freeformsblock.h"
#include "blocks/toolstylebar.h"
#include "editorwindow.h"
#include "shell/formtools.h"

namespace {

class StyleBarFitWindowTest : public EditorWindowTest {
protected:
    void BeforeStart() override {
        // A column narrower than the blocks, kept by an earlier run.
        QFile profile(m_dir.filePath("profile.ini"));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write("[General]\r\nLanguage=ru\r\n[Project View]\r\nSizes=150 260\r\n");
    }
    QWidget& Column() { return *Tree().parentWidget(); }
    // The blocks shown wholly inside the bar, and nothing scrolled sideways.
    void ExpectInside(const char* after) {
        const QStringList past = StyleBarControlsPastEdge(*m_bar);
        EXPECT_TRUE(past.isEmpty()) << after << ":\n" << past.join(u'\n').toStdString();
        EXPECT_EQ(m_bar->horizontalScrollBar()->value(), 0) << after;
        EXPECT_EQ(m_bar->horizontalScrollBar()->maximum(), 0) << after;
    }
};

TEST_F(StyleBarFitWindowTest, TheColumnIsWideEnoughFromTheStartAndKeepsItsWidth) {
    const int width = Column().width();
    EXPECT_GE(width, m_bar->minimumWidth());
    EXPECT_GE(m_bar->minimumWidth(), CToolStyleBar::kBlockWidth);

    // Free Forms: a row added with "+", named, then clicked.
    ChooseVariant(kToolFreeForms, kVariantOpenClose);
    CFreeFormsBlock& block = m_bar->DynFormBlocks().FreeForms();
    ASSERT_TRUE(WaitFor([&] { return block.HasControls() && block.isVisible(); }));
    ExpectInside("Free Forms");
    QTest::mouseClick(Child<QPushButton>(&block, CFreeFormsBlock::kAdd), Qt::LeftButton);
    auto* rows = Child<QTreeWidget>(&block, 2149);
    ASSERT_NE(rows, nullptr);
    if (auto* edit = rows->findChild<QLineEdit*>()) QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_GT(rows->topLevelItemCount(), 0);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualItemRect(rows->topLevelItem(0)).center());
    ExpectInside("a row of the free forms clicked");
    EXPECT_EQ(Column().width(), width);

    // The user menu and Dynamic Text, with their colour buttons.
    ChooseVariant(kToolFreeForms, kVariantUserMenu);
    ASSERT_TRUE(WaitFor([&] { return !m_bar->PlacedBlocks().empty(); }));
    ExpectInside("the user menu");
    ClickTool(kToolDynamicText);
    ASSERT_TRUE(WaitFor([&] { return m_bar->ShownType() == kToolDynamicText; }));
    ExpectInside("Dynamic Text");
    EXPECT_EQ(Column().width(), width);
}

}  // namespace
