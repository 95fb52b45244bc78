// The value blocks in the running editor on the example project: a form is
// selected, its blocks show its values, a change in a block is applied with
// "Apply" as one undo step, and Ctrl+Z takes it back.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <bit>

#include "blocks/bindingblock.h"
#include "blocks/blinkcolorblock.h"
#include "blocks/condblocks.h"
#include "blocks/dynformblocks.h"
#include "blocks/freeformsblock.h"
#include "blocks/multialarmblock.h"
#include "blocks/multibarblock.h"
#include "blocks/rangesblock.h"
#include "blocks/runlineblock.h"
#include "blocks/scaleblocks.h"
#include "blocks/thresholdblock.h"
#include "blocks/toolstylebar.h"
#include "editorwindow.h"
#include "examples/plantexample.h"
#include "forms/barctl.h"
#include "forms/coloralarmctl.h"
#include "forms/dyntextctl.h"
#include "forms/freeforms.h"
#include "forms/graphalarmctl.h"
#include "forms/multialarmctl.h"
#include "forms/multibarctl.h"
#include "forms/runlinectl.h"
#include "items/frameitem.h"
#include "items/itemfactory.h"
#include "items/lineitem.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/undolist.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "widgettest.h"

namespace {

// Drives the style bar's value blocks against real forms on the open screen. A typical test builds
// a form with known values, hands it over with Add, selects it with Select so that the bar places
// its blocks, edits controls found by their numeric ids, and commits with Apply. Apply and Undo
// both work on the undo list of m_screen, and Undo needs the selection gone before it sends its
// key. The free forms test differs: it starts from a tool command and commits with the block's own
// OK button.
class ValueBlockWindowTest : public EditorWindowTest {
protected:
    IItemContext* Context() { return &m_screen->Root().Context(); }

    // The form moves into the screen's root, so the pointer returned does not own it. The
    // rectangle set here replaces whatever the caller gave the form. toStatic is passed for the
    // items that carry no channel, such as the frame and the plain text.
    template <typename T>
    T* Add(std::unique_ptr<T> form, bool toStatic = false) {
        form->SetItemRect(CRect(300, 300, 380, 330));
        return static_cast<T*>(m_screen->Root().AddChild(std::move(form), toStatic, m_screen));
    }
    // Control widgets carry their id in decimal as object name, so an id of 5 is looked up as "5".
    // The result is null when the name is absent or belongs to a widget of another type.
    template <typename T>
    T* Control(CStyleBlock& block, int id) {
        return block.findChild<T*>(QString::number(id));
    }
    // Selects the form; its blocks show with an Apply button.
    void Select(CSkvItem* form) {
        m_view->SelectForm(form);
        // A failed ASSERT leaves only this helper; the test body that called it goes on.
        ASSERT_NE(m_bar->ApplyButton(), nullptr);
    }
    void Apply() {
        // Taken before the click, so that the check below demands exactly one new step however
        // many blocks were changed.
        const int steps = m_screen->UndoList().Count();
        QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
        EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);
        EXPECT_TRUE(m_prompts.ShownMessages().empty());
    }
    // Undo waits until the bar is gone: Escape leaves the selection first.
    void Undo() {
        m_view->setFocus();
        QTest::keyClick(m_view, Qt::Key_Escape);
        ASSERT_FALSE(m_bar->isVisible());
        // Brings the actions up to date after the selection has gone; Qt does not trigger a
        // disabled action by its shortcut.
        Frame().Actions()->UpdateAll();
        QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    }
    // Sends real key events instead of setText, so the edit reports the change as the user's own.
    // Selecting everything first makes the keys replace the old text, not join it.
    void Type(QLineEdit* edit, const QString& text) {
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

using Names = std::vector<std::string>;

TEST_F(ValueBlockWindowTest, ADynamicTextTakesAnotherChannelAndDisplayAndUndoRestoresThem) {
    auto text = std::make_unique<CCtlText>(Context());
    // The first number is the source and the second the channel; the binding block shows them
    // below as "Boiler" and "Temp".
    text->SetBinding({1, 10, 0, 0}, false);
    text->SetMask(0x00F0);
    CCtlText* form = Add(std::move(text));
    Select(form);
    // The comparison covers the order of the blocks as well as which ones are there.
    EXPECT_EQ(Placed(), (Names{"PenBlock", "BlinkColorBlock", "BindBlock", "MaskBlock",
                               "ActionsBlock", "DynBlock", "TooltipBlock"}));
    CBindBlock& bind = m_bar->BindBlock();
    auto* channels = Control<QComboBox>(bind, CBindBlock::kChannelList);
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(Control<QComboBox>(bind, CBindBlock::kObjectList)->currentText(),
              QStringLiteral("Boiler"));
    EXPECT_EQ(channels->currentText(), QStringLiteral("Temp"));
    // The mask is shown in lower-case hex without prefix or leading zeros: 0x00F0 reads "f0".
    EXPECT_EQ(Control<QLineEdit>(m_bar->MaskBlock(), CMaskBlock::kEdit)->text(),
              QStringLiteral("f0"));

    channels->setFocus();
    QTest::keyClick(channels, Qt::Key_Down);  // "Pump", a discrete channel
    auto* display = Control<QComboBox>(m_bar->BlinkColorBlock(), CBlinkColorBlock::kDisplayCombo);
    display->setFocus();
    QTest::keyClick(display, Qt::Key_Down);  // "Value (HEX)"
    // Two edits in two different blocks reach the form together, as the single step that Apply
    // checks for.
    Apply();
    EXPECT_EQ(form->Channel(), 11);
    EXPECT_TRUE(form->IsIntValue());
    EXPECT_EQ(form->PresentationCode(), CCtlText::kShowHex);
    EXPECT_EQ(form->Mask(), 0x00F0);  // the mask shown was the form's
    // Once applied, the block's contents no longer count as a pending change.
    EXPECT_FALSE(m_bar->BindBlock().IsModified());

    Undo();
    EXPECT_EQ(form->Channel(), 10);
    EXPECT_FALSE(form->IsIntValue());
    EXPECT_EQ(form->PresentationCode(), CCtlText::kShowNumber);
}

TEST_F(ValueBlockWindowTest, AColorAlarmTakesTheConditionBlocksValueAndUndoRestoresIt) {
    auto alarm = std::make_unique<CColorAlarmCtl>(Context());
    alarm->SetAlarmKind(CColorAlarmCtl::kEqual);
    alarm->SetBinding({1, 10, 0, 0}, false);
    alarm->SetThreshold(3.0f);
    CColorAlarmCtl* form = Add(std::move(alarm));
    Select(form);
    CCondBlock& cond = m_bar->CondBlock();
    ASSERT_TRUE(cond.HasControls());
    // The tabs name the states of the form's own kind.
    EXPECT_EQ(cond.Tabs()->tabText(1), QStringLiteral("Equal"));
    auto* value = Control<QLineEdit>(cond, CCondBlock::kValueEdit);
    ASSERT_NE(value, nullptr);
    // A whole threshold is shown without decimals: 3.0f reads "3".
    EXPECT_EQ(value->text(), QStringLiteral("3"));
    Type(value, QStringLiteral("42.5"));
    // Adds to the options instead of replacing them: the outline the alarm starts with stays set
    // beside the filling.
    cond.Button(CCondBlock::kFilling)->click();
    Apply();
    // 42.5 has an exact float form, so plain equality is enough here.
    EXPECT_EQ(form->Threshold(), 42.5f);
    EXPECT_EQ(form->Options(), CColorAlarmCtl::kColorOutline | CColorAlarmCtl::kColorFilling);
    EXPECT_EQ(form->Channel(), 10);  // the binding shown was the form's

    Undo();
    EXPECT_EQ(form->Threshold(), 3.0f);
    EXPECT_EQ(form->Options(), CColorAlarmCtl::kColorOutline);
}

TEST_F(ValueBlockWindowTest, ABarTakesTheScaleRangeAndUndoRestoresIt) {
    auto bar = std::make_unique<CBarCtl>(Context());
    bar->SetBinding({2, 20, 0, 0}, false);
    CBarCtl* form = Add(std::move(bar));
    Select(form);
    EXPECT_EQ(Placed(), (Names{"BindBlock", "MaskBlock", "ScaleRangeBlock", "DynBlock",
                               "BarFillBlock", "TooltipBlock"}));
    CScaleRangeBlock& scale = m_bar->ScaleRangeBlock();
    EXPECT_EQ(Control<QLineEdit>(scale, CScaleRangeBlock::kMaxEdit)->text(), QStringLiteral("100"));
    Type(Control<QLineEdit>(scale, CScaleRangeBlock::kMinEdit), QStringLiteral("-20"));
    // The number is read only as far as the comma, so "80,5" is applied as 80 without a message.
    Type(Control<QLineEdit>(scale, CScaleRangeBlock::kMaxEdit), QStringLiteral("80,5"));
    Type(Control<QLineEdit>(m_bar->MaskBlock(), CMaskBlock::kEdit), QStringLiteral("ff"));
    Apply();
    EXPECT_EQ(form->Minimum(), -20.0f);
    EXPECT_EQ(form->Maximum(), 80.0f);
    EXPECT_EQ(form->Mask(), 0x00FF);
    // The binding block was not touched, so applying the scale and the mask must leave source and
    // channel alone.
    EXPECT_EQ(form->SourceId(), 2);
    EXPECT_EQ(form->Channel(), 20);

    Undo();
    EXPECT_EQ(form->Minimum(), 0.0f);
    EXPECT_EQ(form->Maximum(), 100.0f);
    // The bar never got a mask of its own, so undo has to bring back the "no mask" value, not
    // zero.
    EXPECT_EQ(form->Mask(), CCtl::kNoMask);
}

TEST_F(ValueBlockWindowTest, AFrameTurnsConcaveAndUndoRestoresIt) {
    auto frame = std::make_unique<CFrameItem>(Context());
    frame->SetFrameFlags(CFrameItem::kFlagWideBevel | CFrameItem::kFlagConvex);
    CFrameItem* bevelled = Add(std::move(frame), true);
    Select(bevelled);
    // A frame has no channel, so neither the binding nor the mask block is placed.
    EXPECT_EQ(Placed(), (Names{"BevelBlock", "DynBlock", "TooltipBlock"}));
    CBevelBlock& bevel = m_bar->BevelBlock();
    EXPECT_TRUE(bevel.Button(CBevelBlock::kConvex)->isChecked());
    // Choosing concave clears the convex flag; there is no separate flag for concave.
    bevel.Button(CBevelBlock::kConcave)->click();
    Apply();
    // Concave now; the wide bevel stays whatever the frame choice of new
    // forms is.
    EXPECT_EQ(bevelled->FrameFlags(), CFrameItem::kFlagWideBevel);
    Undo();
    EXPECT_EQ(bevelled->FrameFlags(), CFrameItem::kFlagWideBevel | CFrameItem::kFlagConvex);
}

TEST_F(ValueBlockWindowTest, AStaticTextTurnsVerticalAndUndoRestoresIt) {
    auto text = std::make_unique<CText>(Context());
    text->SetText(QStringLiteral("Boiler"));
    CText* title = Add(std::move(text), true);
    Select(title);
    ASSERT_TRUE(m_bar->OrientBlock().HasControls());
    // The block starts from the form's own orientation, so the click on the other button is a real
    // change.
    EXPECT_TRUE(m_bar->OrientBlock().Button(COrientBlock::kHorizontal)->isChecked());
    m_bar->OrientBlock().Button(COrientBlock::kVertical)->click();
    Apply();
    EXPECT_TRUE(title->IsVertical());
    // Applying the orientation must not disturb the text itself.
    EXPECT_EQ(title->Text(), QStringLiteral("Boiler"));
    Undo();
    EXPECT_FALSE(title->IsVertical());
}

}  // namespace

TEST_F(ValueBlockWindowTest, ARunningLineTakesItsPatternAndUndoRestoresIt) {
    auto run = std::make_unique<CRunLineCtl>(Context());
    auto line = std::make_unique<CLineItem>(Context());
    // The inner shape gets the same rectangle that Add gives the running line, so the two cover
    // the same area.
    line->SetItemRect(CRect(300, 300, 380, 330));
    run->SetShape(std::move(line));
    run->SetPattern(12, 4);
    CRunLineCtl* form = Add(std::move(run));
    Select(form);
    CRunLineBlock& block = m_bar->DynFormBlocks().RunLine();
    ASSERT_TRUE(block.HasControls());
    auto* length = Control<QSpinBox>(block, CRunLineBlock::kLengthEdit);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->value(), 12);
    length->setFocus();
    // Without this the typed 25 would join the 12 already in the box.
    length->selectAll();
    QTest::keyClicks(length, QStringLiteral("25"));
    Apply();
    EXPECT_EQ(form->UnitLength(), 25);
    // Only the length was typed; the second half of the pattern is written back as it was shown.
    EXPECT_EQ(form->Ratio(), 4);

    Undo();
    EXPECT_EQ(form->UnitLength(), 12);
}

TEST_F(ValueBlockWindowTest, AMulticolorAlarmTakesANewRangeAndUndoRemovesIt) {
    auto multi = std::make_unique<CMultiAlarmCtl>(Context());
    auto rect = std::make_unique<CRectItem>(Context());
    rect->SetItemRect(CRect(300, 300, 380, 330));
    multi->SetShape(std::move(rect));
    multi->SetBinding({1, 10, 0, 0}, false);
    multi->SetRanges({ColorRange{0.0f, 20.0f, 4}});
    CMultiAlarmCtl* form = Add(std::move(multi));
    Select(form);
    CMultiAlarmBlock& block = m_bar->DynFormBlocks().MultiAlarm();
    ASSERT_TRUE(block.HasControls());
    // The answer has to be in place before the click on Add, because that click runs the dialog.
    // It accepts the limits the dialog proposes and only picks colour 6.
    m_prompts.OnDialog(QStringLiteral("CSetRangeDlg"), [](IModalDialog& d) {
        auto& s = static_cast<CSetRangeDlg&>(d).State();
        return s.Accept(s.MinimumText(), s.MaximumText(), 6, false);
    });
    QTest::mouseClick(block.Button(CMultiAlarmBlock::kAdd), Qt::LeftButton);
    // The block's list already holds both ranges before Apply is pressed.
    EXPECT_EQ(block.findChild<QListWidget*>()->count(), 2);
    Apply();
    // The proposed range starts where the last one ends: after 0 to 20 comes 20 to 30.
    EXPECT_EQ(form->Ranges(), (std::vector<ColorRange>{{0.0f, 20.0f, 4}, {20.0f, 30.0f, 6}}));

    Undo();
    EXPECT_EQ(form->Ranges(), (std::vector<ColorRange>{{0.0f, 20.0f, 4}}));
}

TEST_F(ValueBlockWindowTest, TheFreeFormsToolMakesAFormWithOkAndUndoRemovesIt) {
    // Counts the forms of this kind on the screen itself, not in the block's list, so it shows
    // what was really committed.
    const auto hiders = [this] {
        int n = 0;
        for (const auto& f : m_screen->Root().DynamicChildren())
            n += f->GetKind() == kKindFreeHider;
        return n;
    };
    const int before = hiders();
    m_app->Router().Dispatch(237);
    CFreeFormsBlock& block = m_bar->DynFormBlocks().FreeForms();
    ASSERT_TRUE(block.HasControls());
    EXPECT_EQ(Placed(), (Names{"BindBlock", "MaskBlock", "FreeFormsBlock"}));
    QTest::mouseClick(block.Button(CFreeFormsBlock::kAdd), Qt::LeftButton);
    // The block lists the forms already on the screen plus the new one, which it also selects.
    ASSERT_EQ(block.State().Count(), before + 1);
    EXPECT_EQ(block.State().Selected()->FreeName(), QStringLiteral("New"));
    // Read after Add, so the one step expected below comes from OK alone.
    const int steps = m_screen->UndoList().Count();
    QTest::mouseClick(block.Button(CFreeFormsBlock::kOk), Qt::LeftButton);
    EXPECT_EQ(hiders(), before + 1);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);
    // The frame goes back to the Select Item tool.
    for (int i = 0; i < 50 && Frame().CurrentTool() == 237; ++i) QTest::qWait(10);
    // The loop above waits at most 50 times 10 ms, so a tool that stays chosen fails here after
    // about half a second instead of hanging.
    EXPECT_NE(Frame().CurrentTool(), 237);

    Frame().Actions()->UpdateAll();
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(hiders(), before);
}

TEST_F(ValueBlockWindowTest, AMultilevelBarTurnsHorizontalAndUndoRestoresIt) {
    auto bar = std::make_unique<CMultiBarCtl>(Context());
    // One default layer gives the check after Apply something to lose: turning the bar must keep
    // its layers.
    bar->Layers().push_back(CMultiBarLayer{});
    CMultiBarCtl* form = Add(std::move(bar));
    // Makes sure that choosing horizontal is a change; otherwise Apply would have nothing to
    // prove.
    ASSERT_TRUE(form->IsVertical());
    Select(form);
    CMultiBarBlock& block = m_bar->DynFormBlocks().MultiBar();
    ASSERT_TRUE(block.HasControls());
    block.Button(CMultiBarBlock::kHorizontal)->click();
    Apply();
    EXPECT_FALSE(form->IsVertical());
    EXPECT_EQ(form->Layers().size(), 1u);

    Undo();
    EXPECT_TRUE(form->IsVertical());
}

// The writer of a graphic alarm asks for the ranges block; a threshold
// alarm shows the threshold block instead, which must be the one applied.
TEST_F(ValueBlockWindowTest, AThresholdAlarmTakesTheTypedThresholdAndText) {
    // kModeTwoStates is what brings up the threshold block; the next test leaves it out and gets
    // the ranges block.
    auto alarm = std::make_unique<CGraphAlarmCtl>(
        uint16_t(CGraphAlarmCtl::kModeTwoStates | CGraphAlarmCtl::kModeDirectText), Context());
    alarm->SetTextStates({{"off", 0, 0}, {"on", 0, 0}}, {});
    alarm->SetThreshold(5);
    CGraphAlarmCtl* form = Add(std::move(alarm));
    Select(form);
    CThresholdBlock& block = m_bar->DynFormBlocks().Threshold();
    ASSERT_TRUE(block.HasControls());
    auto* text = Control<QLineEdit>(block, CThresholdBlock::kTextEdit);
    ASSERT_NE(text, nullptr);
    // The edit opens on the first state, so the text typed below lands in entry 0.
    EXPECT_EQ(text->text(), QStringLiteral("off"));
    Type(Control<QLineEdit>(block, CThresholdBlock::kThreshold), QStringLiteral("7.5"));
    Type(text, QStringLiteral("cold"));
    Apply();
    EXPECT_EQ(form->Threshold(), 7.5f);
    // Guards the index on the next line; reading entry 0 of an empty vector is undefined.
    ASSERT_FALSE(form->TextRanges().empty());
    EXPECT_EQ(form->TextRanges()[0].text, QStringLiteral("cold"));
}

TEST_F(ValueBlockWindowTest, ARangesAlarmJoinsItsRangesAndUndoRestoresThem) {
    auto alarm =
        std::make_unique<CGraphAlarmCtl>(uint16_t(CGraphAlarmCtl::kModeDirectText), Context());
    // The gap between 10 and 15 is what Join has to close.
    alarm->SetTextStates({{"low", 0, 10}, {"high", 15, 20}}, {});
    CGraphAlarmCtl* form = Add(std::move(alarm));
    Select(form);
    CRangesBlock& block = m_bar->DynFormBlocks().Ranges();
    ASSERT_TRUE(block.HasControls());
    QTest::mouseClick(block.Button(CRangesBlock::kJoin), Qt::LeftButton);
    Apply();
    // Joining does not merge: both ranges stay, and the second now begins at 10, where the first
    // ends, instead of at 15.
    ASSERT_EQ(form->TextRanges().size(), 2u);
    EXPECT_EQ(form->TextRanges()[1].minimum, 10.0f);

    Undo();
    EXPECT_EQ(form->TextRanges()[1].minimum, 15.0f);
}
