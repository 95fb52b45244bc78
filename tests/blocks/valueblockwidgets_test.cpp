// The binding, dynamic-text colour, condition, scale range, 3-D frame and
// bit mask blocks on a bar without a frame: what their controls show and
// what clicking and typing in them changes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

#include "blocks/bindingblock.h"
#include "blocks/blinkcolorblock.h"
#include "blocks/colorbutton.h"
#include "blocks/colorpairdlg.h"
#include "blocks/condblocks.h"
#include "blocks/scaleblocks.h"
#include "blocks/templatedlg.h"
#include "blocks/toolstylebar.h"
#include "fakechannelbase.h"
#include "items/ctl.h"
#include "items/frameitem.h"
#include "widgettest.h"

namespace {

// Each test builds blocks of one bar against the same channel data, with dialogs answered by
// script instead of by a user. Most checks compare what a control shows with the block's State(),
// since the two have to agree after every click.
class ValueBlockTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so as the first one this calls
    // EnsureApp() before m_parent and m_bar. Qt widgets need the application object to exist
    // first; do not move it down.
    struct App {
        App() { EnsureApp(); }
    } m_app;
    void SetUp() override {
        m_base.AddObject(1, "Boiler", {{10, "Temp", 0}, {11, "Pump", kChannelDiscrete}});
        m_base.AddObject(2, "Tank", {{20, "Level", 0}});
        m_bar.BindBlock().SetChannelBaseSource([this] { return &m_base; });
        // The colour is read when the dialog opens, not when this answer is registered, so a test
        // sets m_nextColour just before it clicks. Returning true stands for OK.
        m_prompts.OnDialog(QStringLiteral("CSelectColorDlg"), [this](IModalDialog& d) {
            static_cast<CSelectColorDlg&>(d).Record().selected = m_nextColour;
            return true;
        });
    }
    template <typename T>
    T* Control(CStyleBlock& block, int id) {
        // Controls carry their id as object name, and a missing one gives a null pointer. The
        // search stays inside one block because ids repeat: 2148 is a template button in the
        // binding block and "Use scale" in the scale range block.
        return block.findChild<T*>(QString::number(id));
    }
    QStringList Items(QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }

    FakeChannelBase m_base;
    ScriptedPrompts m_prompts;
    uint16_t m_nextColour = 0;
    QWidget m_parent;
    // Declared after m_prompts, whose address it takes, so the bar is also destroyed before the
    // prompts.
    CToolStyleBar m_bar{nullptr, nullptr, &m_prompts, nullptr};
};

TEST_F(ValueBlockTest, TheBindingBlockShowsTheBoundEntriesAndFollowsTheLists) {
    CBindBlock& block = m_bar.BindBlock();
    // The binding is put into the state before the controls exist, because creating them looks up
    // the entries and selects the bound ones.
    block.State().objectId = 1;
    block.State().channel = 11;
    block.State().attribute = 3;
    ASSERT_TRUE(block.CreateControls(CBindBlock::kTemplate, &m_parent));
    auto* objects = Control<QComboBox>(block, 406);
    auto* channels = Control<QComboBox>(block, 407);
    auto* attributes = Control<QComboBox>(block, 408);
    EXPECT_EQ(Items(objects), (QStringList{"Boiler", "Tank"}));
    EXPECT_EQ(channels->currentText(), QStringLiteral("Pump"));
    EXPECT_EQ(attributes->currentText(), QStringLiteral("State"));
    // Filling the lists and selecting the bound entries does not count as a change by the user.
    EXPECT_FALSE(block.IsModified());

    objects->setFocus();
    // One step down goes from Boiler to Tank. The channel list has to follow at once, as channel
    // 11 does not exist there.
    QTest::keyClick(objects, Qt::Key_Down);
    EXPECT_EQ(block.State().objectId, 2);
    EXPECT_EQ(Items(channels), (QStringList{"Level"}));
    EXPECT_TRUE(block.IsModified());

    // The object template: Cancel changes nothing, OK filters the objects.
    const int calls = m_base.objectCalls;
    QPushButton* objectTemplate = Control<QPushButton>(block, 2148);
    // No answer is scripted for the template dialog yet, so it ends as cancelled. The unchanged
    // call count shows that the objects were not even read again.
    objectTemplate->click();
    EXPECT_EQ(m_base.objectCalls, calls);
    m_prompts.OnDialog(QStringLiteral("CStringTemplateDlg"), [](IModalDialog& d) {
        auto& dialog = static_cast<CStringTemplateDlg&>(d);
        EXPECT_EQ(dialog.GetMode(), CStringTemplateDlg::kObjectMode);
        dialog.SetText(QStringLiteral("oil"));
        return true;
    });
    // Tank is the bound object at this point and "oil" hides it, yet the filter holds and Boiler
    // alone is listed. A template is dropped for hiding the bound object in Init(), not after the
    // user has typed it.
    objectTemplate->click();
    EXPECT_EQ(objectTemplate->text(), QStringLiteral("oil"));
    EXPECT_EQ(Items(objects), (QStringList{"Boiler"}));
}

TEST_F(ValueBlockTest, TheBindingBlockNeedsAChannelBaseAndHonoursItsRestriction) {
    CBindBlock& block = m_bar.BindBlock();
    // The block asks this function for its channel base, so returning null is how a missing base
    // looks to it. Creation then fails and leaves no controls behind.
    block.SetChannelBaseSource([] { return nullptr; });
    EXPECT_FALSE(block.CreateControls(CBindBlock::kTemplate, &m_parent));
    EXPECT_FALSE(block.HasControls());
    // Not shown: a form keeps its binding.
    CCtl form;
    form.SetChannel(10);
    form.SetSourceId(1);
    // Without controls the store must do nothing at all. Writing the empty state instead would
    // wipe the channel and object set just above.
    block.StoreBinding(form);
    EXPECT_EQ(form.Channel(), 10);
    EXPECT_EQ(form.SourceId(), 1);

    block.SetChannelBaseSource([this] { return &m_base; });
    // Set before the controls are created, which is when the restriction and the hidden check box
    // are first taken into account.
    block.State().restriction = CBindState::kObjectOnly;
    block.State().showShowCheck = false;
    ASSERT_TRUE(block.CreateControls(CBindBlock::kTemplate, &m_parent));
    EXPECT_TRUE(Control<QComboBox>(block, 406)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(block, 407)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(block, 408)->isEnabled());
    // Asks isHidden() and not isVisible(), because the parent is never shown and every control in
    // it would count as not visible.
    EXPECT_TRUE(Control<QCheckBox>(block, 2014)->isHidden());
    block.State().restriction = CBindState::kObjectAndChannel;
    // Changing the state does not reach existing controls by itself; this call brings their
    // enabling up to date.
    block.RefreshControls();
    EXPECT_TRUE(Control<QComboBox>(block, 407)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(block, 408)->isEnabled());

    // Without the search face the template buttons are off.
    m_base.lookup = false;
    // The controls are created a second time so that the changed base is taken into account, and
    // have to be looked up anew afterwards.
    ASSERT_TRUE(block.CreateControls(CBindBlock::kTemplate, &m_parent));
    EXPECT_FALSE(Control<QPushButton>(block, 2148)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(block, 2149)->isEnabled());
}

// Display and format depend on each other as in the state tests; here the checks also form a
// chain, where "Check" enables "Blink" and "Blink" enables the blink colour 1044.
TEST_F(ValueBlockTest, TheDynamicTextColourListsAndChecksEnableEachOther) {
    CBlinkColorBlock& block = m_bar.BlinkColorBlock();
    ASSERT_TRUE(block.CreateControls(CBlinkColorBlock::kTemplate, &m_parent));
    auto* display = Control<QComboBox>(block, 1039);
    auto* format = Control<QComboBox>(block, 1040);
    EXPECT_EQ(Items(display),
              (QStringList{"Value (FLOAT)", "Value (HEX)", "Text", "Date", "Time"}));
    EXPECT_EQ(format->count(), 11);
    // Range checking is off: its colours and the blinking are too.
    for (int id : {1041, 1042, 1044, 2255}) EXPECT_FALSE(block.Button(id)->isEnabled()) << id;

    display->setFocus();
    QTest::keyClick(display, Qt::Key_Down);  // "Value (HEX)"
    EXPECT_EQ(block.State().displayCode, 1);
    EXPECT_EQ(format->count(), 0);
    // The hexadecimal display has an empty format list, so the box is turned off rather than left
    // open with nothing in it.
    EXPECT_FALSE(format->isEnabled());
    QTest::keyClick(display, Qt::Key_Down);  // "Text"
    EXPECT_TRUE(format->isEnabled());
    EXPECT_EQ(format->currentText(), QStringLiteral("Name"));
    format->setFocus();
    // Three steps down from "Name" at position 0 reach "UniSignal" at position 3. For text the
    // choice changes the display code and leaves the format empty.
    for (int i = 0; i < 3; ++i) QTest::keyClick(format, Qt::Key_Down);
    EXPECT_EQ(format->currentText(), QStringLiteral("UniSignal"));
    EXPECT_EQ(block.State().displayCode, 8);
    EXPECT_TRUE(block.State().format.isEmpty());

    block.Button(1043)->click();  // "Check"
    EXPECT_TRUE(block.Button(1041)->isEnabled());
    EXPECT_TRUE(block.Button(2255)->isEnabled());
    // "Check" alone is not enough for this button; it waits for "Blink" as well.
    EXPECT_FALSE(block.Button(1044)->isEnabled());
    block.Button(2255)->click();  // "Blink"
    EXPECT_TRUE(block.Button(1044)->isEnabled());
    block.Button(1043)->click();  // "Check" off ends the blinking
    EXPECT_FALSE(block.Button(2255)->isChecked());
    // The state has to be cleared along with the box, otherwise a blink that is no longer shown
    // would still be written to the form.
    EXPECT_FALSE(block.State().blink);
    for (int id : {1041, 1042, 1044, 2255}) EXPECT_FALSE(block.Button(id)->isEnabled()) << id;

    // Its background is also the bar's fill colour.
    EXPECT_TRUE(block.OnColorChanged(1024, 44));
    // One colour change has to be seen by three readers: the block's state, the bar's fill colour
    // and the bar's blink background.
    EXPECT_EQ(block.State().background, 44);
    EXPECT_EQ(m_bar.GetFillColor(), 44);
    EXPECT_EQ(m_bar.BlinkBackground(), 44);
}

TEST_F(ValueBlockTest, EachTabOfTheConditionBlockKeepsItsOwnColours) {
    CCondBlock& block = m_bar.CondBlock();
    // The kind has to be known before the controls are created, since the tab captions are chosen
    // by it.
    block.State().alarmKind = 2;
    ASSERT_TRUE(block.CreateControls(CCondBlock::kTemplate, &m_parent));
    QTabBar* tabs = block.Tabs();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Not equal"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Equal"));
    // Both tabs share this one pair of colour buttons, which shows the values of the selected tab.
    // Each change of tab therefore reloads it from the state.
    CColorPairDlg* pair = block.PairDialog();
    EXPECT_EQ(pair->BaseButton()->Color(), 33);
    EXPECT_FALSE(pair->AuxButton()->isEnabled());

    // Switching tabs twice changes nothing.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(pair->BaseButton()->Color(), 49);
    tabs->setCurrentIndex(0);
    // Loading the pair for another tab must not be taken for a choice by the user. Otherwise the
    // colour of one tab would be written over that of the other, and the block would count as
    // modified.
    EXPECT_EQ(block.State().baseColour, (std::array<uint16_t, 2>{33, 49}));
    EXPECT_FALSE(block.IsModified());

    // A colour and blinking chosen on the second tab go to its state.
    tabs->setCurrentIndex(1);
    // The scripted colour dialog hands out this value when the base button is clicked.
    m_nextColour = 70;
    pair->BaseButton()->click();
    pair->BlinkingBox()->click();
    EXPECT_TRUE(pair->AuxButton()->isEnabled());
    // Only the second entry changes, as tab 1 is selected; the first keeps its 33.
    EXPECT_EQ(block.State().baseColour, (std::array<uint16_t, 2>{33, 70}));
    EXPECT_EQ(block.State().blinks, (std::array<bool, 2>{false, true}));
    EXPECT_TRUE(block.IsModified());
    tabs->setCurrentIndex(0);
    EXPECT_FALSE(pair->BlinkingBox()->isChecked());
    EXPECT_EQ(pair->BaseButton()->Color(), 33);

    // Typing letters into "Value" stores 0; a number is read.
    auto* value = Control<QLineEdit>(block, 2086);
    // The state follows each key, so neither Enter nor leaving the field is needed before the
    // value is read.
    QTest::keyClicks(value, QStringLiteral("1.5"));
    EXPECT_EQ(block.State().Value(), 1.5f);
    // Typed keys are added to what the field holds, so it is emptied first.
    value->clear();
    QTest::keyClicks(value, QStringLiteral("xy"));
    EXPECT_EQ(block.State().Value(), 0.0f);

    // The bit alarm's block has no value.
    CCondBlockEx& ex = m_bar.CondBlockEx();
    ASSERT_TRUE(ex.CreateControls(CCondBlock::kTemplateEx, &m_parent));
    // This template is built without the field, so code shared by both blocks must be ready for a
    // null pointer here.
    EXPECT_EQ(Control<QLineEdit>(ex, 2086), nullptr);
    EXPECT_EQ(ex.Tabs()->tabText(0), QStringLiteral("TRUE"));
}

TEST_F(ValueBlockTest, TheMaskEditAndTheBitBoxesShowOneMask) {
    CMaskBlock& block = m_bar.MaskBlock();
    ASSERT_TRUE(block.CreateControls(CMaskBlock::kTemplate, &m_parent));
    auto* edit = Control<QLineEdit>(block, 2086);
    // A new block starts with all sixteen bits set.
    EXPECT_EQ(edit->text(), QStringLiteral("ffff"));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("1f"));
    // 0x1F is bits 0 to 4, so exactly the first five boxes have to be checked, and the boxes above
    // them have lost the check they had under ffff.
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(block.Button(CMaskBlock::BitBox(n))->isChecked(), n <= 4) << n;
    // The other direction: the box adds 0x8000 to the typed 0x001F, and the text is rewritten to
    // match.
    block.Button(CMaskBlock::BitBox(15))->click();
    EXPECT_EQ(edit->text(), QStringLiteral("801f"));
    EXPECT_EQ(block.State().mask, 0x801F);
    EXPECT_TRUE(block.IsModified());
}

TEST_F(ValueBlockTest, AFrameShowsItsFlagsAndApplyingReadsTheControls) {
    CBevelBlock& block = m_bar.BevelBlock();
    ASSERT_TRUE(block.CreateControls(CBevelBlock::kTemplate, &m_parent));
    CFrameItem frame;
    // 0x000A is 0x0002 and 0x0008 together, and two boxes show as checked for it.
    frame.SetFrameFlags(0x000A);
    frame.SetLineWidth(4);
    block.LoadFromItem(frame);
    EXPECT_TRUE(block.Button(2162)->isChecked());   // Convex
    EXPECT_FALSE(block.Button(2163)->isChecked());  // Concave
    EXPECT_TRUE(block.Button(2129)->isChecked());   // Filling
    EXPECT_FALSE(block.Button(2164)->isChecked());  // Use System Colors
    EXPECT_EQ(Control<QSpinBox>(block, 2165)->value(), 4);

    // Its colours are the frame's, not the bar's.
    const uint16_t pen = m_bar.GetPenColor();
    // The return value tells whether the block took the colour as its own. It accepts 2159, which
    // comes out below as the shadow colour, and refuses 409; in both cases the bar's pen stays as
    // it was.
    EXPECT_TRUE(block.OnColorChanged(2159, 90));
    EXPECT_FALSE(block.OnColorChanged(409, 91));
    EXPECT_EQ(m_bar.GetPenColor(), pen);

    block.Button(2163)->click();
    block.Button(2164)->click();
    // A spin box limits what setValue() is given, so 250 is already 100 before anything is applied
    // and needs no cut to a byte.
    Control<QSpinBox>(block, 2165)->setValue(250);  // the spin stops at 100
    EXPECT_TRUE(block.IsModified());
    CFrameItem target;
    block.ApplyToItem(target);
    // From 0x000A the two clicks take away 0x0002 and add 0x0004, while the 0x0008 for filling
    // stays: 0x000C.
    EXPECT_EQ(target.FrameFlags(), 0x000C);
    EXPECT_EQ(target.LineWidth(), 100);
    EXPECT_EQ(target.ShadowColor(), 90);
}

TEST_F(ValueBlockTest, UseScaleTakesTheRangeOfTheChannelChosenInTheBindingBlock) {
    CBindBlock& bind = m_bar.BindBlock();
    bind.State().objectId = 1;
    bind.State().channel = 11;  // discrete
    // The binding block has to be there with its channel chosen first, because "Use scale" asks it
    // for the current channel.
    ASSERT_TRUE(bind.CreateControls(CBindBlock::kTemplate, &m_parent));
    CScaleRangeBlock& block = m_bar.ScaleRangeBlock();
    ASSERT_TRUE(block.CreateControls(CScaleRangeBlock::kTemplate, &m_parent));
    block.Button(2148)->click();
    // "Pump" is discrete, so the fields get the fixed range from 0 to 256.
    EXPECT_EQ(Control<QLineEdit>(block, 2013)->text(), QStringLiteral("0"));
    EXPECT_EQ(Control<QLineEdit>(block, 2012)->text(), QStringLiteral("256"));
    EXPECT_TRUE(block.State().useScale);
    auto* max = Control<QLineEdit>(block, 2012);
    max->clear();
    // A comma ends the number here too, so the state gets 12 although the field shows "12,5".
    QTest::keyClicks(max, QStringLiteral("12,5"));
    EXPECT_EQ(block.State().maximum, 12.0f);

    // The Multilevel bar's template has no "Use scale".
    ASSERT_TRUE(block.CreateControls(CScaleRangeBlock::kTemplateNoCheck, &m_parent));
    // Button() gives a null pointer for an id that the chosen template does not contain, so
    // callers must check before using it.
    EXPECT_EQ(block.Button(2148), nullptr);
}

}  // namespace
