// The line, text and bar-fill blocks on a bar without a frame: what their
// controls show, what their colour buttons change, and what they load
// from and write into a form.

#include "blocks/lineblocks.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

#include "blocks/toolstylebar.h"
#include "forms/barctl.h"
#include "items/rectitem.h"
#include "widgettest.h"

namespace {

// Drives three blocks owned by one tool style bar, with gtest building the application, the parent
// widget and the bar anew for each test. A test takes a block from the bar, creates its controls
// from a template under the shared parent, then works it through button clicks, key events or
// direct OnColorChanged calls. Results are read from the block's own fields and from the bar's
// choices, because some buttons change both. The two form tests also load the block from an item
// before editing it and apply it to an item afterwards.
class BlockTest : public ::testing::Test {
protected:
    // The application comes before the widgets.
    struct App {
        // Members are initialised in the order they are declared, so this runs before m_parent is
        // built. Qt needs its application object before the first QWidget.
        App() { EnsureApp(); }
    } m_app;
    // The bar owns its blocks: it goes before the widget they are shown in.
    QWidget m_parent;
    // Members are destroyed in reverse order, so being last is what makes the bar go first. With
    // the two swapped, the parent widget would delete child blocks that the bar still owns.
    CToolStyleBar m_bar{nullptr, nullptr, nullptr, nullptr};
};

TEST_F(BlockTest, AFixedPenStyleShowsSolidOnADisabledButton) {
    m_bar.Choices().penStyle = 503;
    CLineBlock& line = m_bar.LineBlock();
    ASSERT_TRUE(line.CreateControls(CLineBlock::kTemplate, &m_parent));
    EXPECT_TRUE(line.Button(402)->isEnabled());
    EXPECT_EQ(ButtonBitmap(line.Button(402)), ButtonPicture(StyleBitmap(503)));
    // The stored choice stays at 503 here. Only the enabled state changes, so the picture of 501
    // comes from the button being disabled and not from a new choice.
    line.SetPenStyleEnabled(false);
    line.RefreshControls();
    EXPECT_FALSE(line.Button(402)->isEnabled());
    EXPECT_EQ(ButtonBitmap(line.Button(402)), ButtonPicture(StyleBitmap(501)));
    EXPECT_FALSE(line.CreateControls(1035, &m_parent));  // not its template
}

TEST_F(BlockTest, ColourMessagesOfOtherButtonsChangeNothing) {
    CLineBlock& line = m_bar.LineBlock();
    ASSERT_TRUE(line.CreateControls(CLineBlock::kTemplate, &m_parent));
    // Read before the first message, so the comparison does not depend on which colours a new bar
    // starts with.
    const uint16_t pen = m_bar.GetPenColor(), fill = m_bar.GetFillColor();
    EXPECT_FALSE(line.OnColorChanged(1041, 99));
    EXPECT_EQ(m_bar.GetPenColor(), pen);
    EXPECT_EQ(m_bar.GetFillColor(), fill);
    EXPECT_FALSE(line.IsModified());
    EXPECT_TRUE(line.OnColorChanged(1024, 99));
    EXPECT_EQ(m_bar.GetFillColor(), 99);
    EXPECT_TRUE(line.IsModified());

    // Enter and Escape leave the block as it is.
    line.ClearModified();
    // The flag left by colour 99 was cleared just before, so a modified block after these keys
    // could only be their doing.
    QTest::keyClick(&line, Qt::Key_Return);
    QTest::keyClick(&line, Qt::Key_Escape);
    EXPECT_TRUE(line.HasControls());
    EXPECT_FALSE(line.IsModified());
}

TEST_F(BlockTest, TheMultiLineTextTakesEnterAsALineBreak) {
    CTextBlock& text = m_bar.TextBlock();
    ASSERT_TRUE(text.CreateControls(CTextBlock::kMultiLine, &m_parent));
    auto* edit = text.findChild<QPlainTextEdit*>();
    // A template without a multi-line edit would give null here, and the key clicks below would
    // then use a null widget.
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("c"));
    EXPECT_EQ(text.Text(), QStringLiteral("ab\nc"));
    EXPECT_TRUE(text.IsModified());
    // The text outlives the controls.
    text.DestroyControls();
    EXPECT_FALSE(text.HasControls());
    // The edit no longer exists, so this passes only if the block keeps a copy of what was typed.
    EXPECT_EQ(text.Text(), QStringLiteral("ab\nc"));
}

TEST_F(BlockTest, BarFillColoursAlsoSetTheBarsPenAndFillColours) {
    CBarFillBlock& block = m_bar.BarFillBlock();
    ASSERT_TRUE(block.CreateControls(CBarFillBlock::kTemplate, &m_parent));
    EXPECT_TRUE(block.OnColorChanged(409, 33));  // "Bg Col"
    EXPECT_EQ(block.background, 33);
    EXPECT_EQ(m_bar.GetPenColor(), 33);
    EXPECT_TRUE(block.OnColorChanged(1024, 34));  // "Fill:"
    EXPECT_EQ(block.fill, 34);
    EXPECT_EQ(m_bar.GetFillColor(), 34);
    EXPECT_TRUE(block.OnColorChanged(1041, 35));  // "Inner" stays the block's
    EXPECT_EQ(block.values.inner, 35);
    // The pen colour is still the 33 set through button 409. Had button 1041 reached the bar, it
    // would read 35.
    EXPECT_EQ(m_bar.GetPenColor(), 33);
}

TEST_F(BlockTest, BarFillLoadsAndWritesTheFormAndTheFillSideEnablesTheAlarmColours) {
    CBarFillBlock& block = m_bar.BarFillBlock();
    bool shapeSeen = false;
    CBarFillBlock::Hooks hooks;
    // Ignores the item and returns fixed values, so the button states checked after the load
    // follow from these lines alone.
    hooks.read = [&](const CSkvItem&, bool isShape, CBarFillBlock::BarValues& v) {
        shapeSeen = isShape;
        v.useAlarmColours = true;  // the free bar's fill-side bit
        v.inner = 3;
        v.outer = 4;
        v.horizontal = true;
        return true;
    };
    CBarFillBlock::BarValues written;
    // Both hooks capture locals by reference while the block lives on in the fixture, so nothing
    // may load or apply through them after the test body ends.
    hooks.write = [&](CSkvItem&, bool, const CBarFillBlock::BarValues& v) { written = v; };
    block.SetHooks(hooks);
    ASSERT_TRUE(block.CreateControls(CBarFillBlock::kTemplate, &m_parent));
    // The state before any load, to contrast with the same button after the read hook has turned
    // the alarm colours on.
    EXPECT_FALSE(block.Button(1041)->isEnabled());

    CRectItem form(nullptr);
    form.SetColorIndex(true, 20, false);
    form.SetColorIndex(false, 21, false);
    form.SetStyle(0x1);
    form.SetLineStyle(5);  // bars keep their fill style in the pen-style byte
    block.LoadFromItem(form, true);
    EXPECT_TRUE(shapeSeen);
    EXPECT_EQ(block.fill, 20);
    EXPECT_EQ(block.background, 21);
    EXPECT_TRUE(block.transparent);
    // The 5 stored as the item's line style comes back as fill choice 515.
    EXPECT_EQ(m_bar.Choices().fillStyle, 515);
    EXPECT_TRUE(block.Button(1043)->isChecked());
    EXPECT_TRUE(block.Button(1041)->isEnabled());
    EXPECT_TRUE(block.Button(1042)->isEnabled());
    EXPECT_TRUE(block.Button(2086)->isChecked());
    EXPECT_TRUE(block.Button(2084)->isChecked());

    block.OnColorChanged(409, 7);
    block.Button(2084)->click();  // "Transp." off
    m_bar.Choices().SetFillStyle(2);
    // The target starts with style bit 0x1 set, so finding it zero after the apply proves that the
    // bit was cleared, not merely left unset.
    CRectItem target(nullptr);
    target.SetStyle(0x1);
    block.ApplyToItem(target, true);
    // The fill was not touched after the load, so 20 travels from one item to the other, while the
    // background takes the edited 7 in place of 21.
    EXPECT_EQ(target.GetColorIndex(true), 20);
    EXPECT_EQ(target.GetColorIndex(false), 7);
    EXPECT_EQ(target.Style() & 0x1, 0);
    EXPECT_EQ(target.LineStyle(), 2);
    EXPECT_EQ(written.inner, 3);
    EXPECT_TRUE(written.useAlarmColours);
}

TEST_F(BlockTest, ABarsFormGivesAndTakesItsDirectionAndLimitColours) {
    CBarFillBlock& block = m_bar.BarFillBlock();  // with the bar's own hooks
    ASSERT_TRUE(block.CreateControls(CBarFillBlock::kTemplate, &m_parent));
    CBarCtl bar;
    bar.SetType(CBarCtl::kTypeHorizontal);
    bar.SetRangeColors(3, 4);
    block.LoadFromItem(bar, false);
    EXPECT_TRUE(block.values.horizontal);
    EXPECT_FALSE(block.values.useAlarmColours);
    EXPECT_FALSE(block.Button(1041)->isEnabled());
    // The inner colour is loaded even though its button is disabled, so it is there when "Check"
    // is switched on.
    EXPECT_EQ(block.values.inner, 3);

    block.Button(1043)->click();  // "Check"
    EXPECT_TRUE(block.Button(1042)->isEnabled());
    block.Button(2085)->click();  // "Vert."
    block.OnColorChanged(1042, 9);
    block.ApplyToItem(bar, false);
    // The type results from both clicks together: "Check" on and "Vert." chosen turn
    // kTypeHorizontal into kTypeRangeColors. Only the outer colour was edited, from 4 to 9, so the
    // inner one keeps its loaded 3.
    EXPECT_EQ(bar.Type(), CBarCtl::kTypeRangeColors);
    EXPECT_EQ(bar.OuterColor(), 9);
    EXPECT_EQ(bar.InnerColor(), 3);
}

}  // namespace
