// The actions block, the menu block and the dialogs they open: the rules as
// tables without widgets, the key dialogs on screen, and the blocks in the
// running editor (apply and undo, the user menu written back to its node,
// the emulation "Commands" menu running an entry by its key).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <climits>
#include <cmath>

#include "blocks/actiondlgs.h"
#include "blocks/bindingblock.h"
#include "blocks/buttonactblock.h"
#include "blocks/menublock.h"
#include "blocks/menudlgs.h"
#include "blocks/toolstylebar.h"
#include "editorwindow.h"
#include "examples/plantexample.h"
#include "forms/buttonctl.h"
#include "forms/command.h"
#include "forms/commandlist.h"
#include "forms/keynames.h"
#include "forms/usermenuctl.h"
#include "forms/valueforms.h"
#include "items/itemfactory.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/screensettingsdlg.h"
#include "project/undolist.h"
#include "shell/applink.h"
#include "shell/childwnd.h"
#include "shell/controlleditemsdlg.h"
#include "shell/emulationmenu.h"
#include "shell/formtools.h"
#include "shell/serverlink.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "suite/channelbasefile.h"
#include "suite/passwordhash.h"
#include "widgettest.h"

using namespace actionids;

namespace {

// Builds a record without a dialog. The numbers become number parameters in the order given, so
// their place in the braces is the parameter index: Rec(5, 0, {4, 12, 3, 0xFF}) has 4 in params[0]
// and 0xFF in params[3]. Text parameters, such as those of "Run program", cannot be made this way.
ActionRecord Rec(uint16_t type, uint16_t flags = 0, std::vector<uint32_t> numbers = {}) {
    ActionRecord r;
    r.type = type;
    r.flags = flags;
    for (uint32_t n : numbers) r.params.push_back(ActionParam::Number(n));
    return r;
}

// Reduces the list to its type codes in list order, so one comparison checks both which actions
// are there and how they stand. Parameters and flags are left out of that comparison.
std::vector<uint16_t> Types(const CActionListState& list) {
    std::vector<uint16_t> out;
    for (const ActionRecord& r : list.records) out.push_back(r.type);
    return out;
}

// ----- the action table and the list -----

TEST(ActionTable, EveryTypeGoesToItsGroupAndEntryAndBack) {
    // The types are listed by hand and have gaps, so a type newly given a group is not covered
    // until it is added here.
    const uint16_t types[] = {1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                              21, 25, 27, 28, 30, 31, 32, 33, 34, 35};
    for (uint16_t type : types) {
        // The trip goes from the type to its group and entry and back to the type. Two types that
        // shared one group and entry would fail here, because the way back can give only one of
        // them. Group 0 stands for "no group".
        const ActionKind kind = ActionKindOfType(type);
        EXPECT_NE(kind.group, 0u) << type;
        EXPECT_EQ(ActionTypeOf(kind.group, kind.entry), type) << type;
    }
    // An entry number the group does not know still gives a type: the group's plain one, not a
    // failure.
    EXPECT_EQ(ActionTypeOf(kAcknowledge, 9999), kCmdAck);
    EXPECT_EQ(ActionTypeOf(kSendValue, 9999), kCmdSendValue);
    EXPECT_EQ(ActionKindOfType(29).group, 0u);  // the free form's relink has no group
}

TEST(ActionTable, ABindingIsReadOnlyFromFourParameters) {
    EXPECT_FALSE(RecordBinding(Rec(25, 0, {7})));
    // This record and the next differ only in the number of parameters, three against four, so the
    // limit itself is what is tested. The result is an empty optional, which a caller has to check
    // before reading it.
    EXPECT_FALSE(RecordBinding(Rec(5, 0, {1, 2, 3})));
    // The order inside a binding is source, channel, attribute, mask. RecordBinding counts it from
    // the end of the parameters, so an operand in front does not shift it.
    const std::optional<ActionBinding> four = RecordBinding(Rec(5, 0, {4, 12, 3, 0xFF}));
    ASSERT_TRUE(four);
    EXPECT_EQ(four->sourceId, 4);
    EXPECT_EQ(four->channel, 12);
    EXPECT_EQ(four->attribute, 3);
    EXPECT_EQ(four->mask, 0xFF);
    // With an operand the binding is still the last four.
    EXPECT_EQ(RecordBinding(Rec(1, 0, {99, 4, 12, 3, 0xFF}))->sourceId, 4);
}

TEST(ActionList, OneJumpAtMostAndItStaysLast) {
    CActionListState list;
    ASSERT_TRUE(list.AddAction(kJump));
    EXPECT_FALSE(list.AddAction(kJump));
    ASSERT_TRUE(list.AddAction(kComment));
    // The call is needed after each addition, since the jump was there first. The selection has to
    // follow the record and not the index, or the user would go on editing the jump instead of the
    // comment just added.
    list.KeepJumpLast();
    EXPECT_EQ(Types(list), (std::vector<uint16_t>{kCmdComment, kCmdJump}));
    EXPECT_EQ(list.selected, 0);  // the comment stays selected

    ASSERT_TRUE(list.AddAction(kSendValue));
    list.KeepJumpLast();
    EXPECT_EQ(Types(list), (std::vector<uint16_t>{kCmdComment, kCmdSendValue, kCmdJump}));
    // Moving the jump up puts it back at the end, and the selection follows.
    list.selected = 2;
    // Moving the jump from index 2 to 1 gives comment, jump, value for a moment, and then the jump
    // goes back behind the value. The order ends as it began, yet the result is true: it says that
    // the line could be moved, not that the list looks different.
    EXPECT_TRUE(list.Move(true));
    EXPECT_EQ(Types(list), (std::vector<uint16_t>{kCmdComment, kCmdSendValue, kCmdJump}));
    EXPECT_EQ(list.selected, 2);
    list.selected = 0;
    // The first line has nothing above it, so Move reports false and changes nothing. The move
    // down that follows swaps it with the value, and the selection goes with it to index 1, which
    // is why RemoveSelected then takes out the comment.
    EXPECT_FALSE(list.Move(true));
    EXPECT_TRUE(list.Move(false));
    EXPECT_EQ(Types(list), (std::vector<uint16_t>{kCmdSendValue, kCmdComment, kCmdJump}));
    list.RemoveSelected();
    EXPECT_EQ(Types(list), (std::vector<uint16_t>{kCmdSendValue, kCmdJump}));

    // A new "Send Value" has five parameters: the operand and, behind it, the four of the binding.
    // Until a channel is chosen the binding already has attribute 2 and a full mask.
    const ActionRecord value = list.records[0];
    EXPECT_EQ(value.params.size(), 5u);
    EXPECT_EQ(RecordBinding(value)->attribute, 2);
    EXPECT_EQ(RecordBinding(value)->mask, 0xFFFF);
}

TEST(ActionList, LineTexts) {
    CActionListState list;
    list.records = {Rec(1), Rec(33), Rec(25, 0, {5}), Rec(25, 0, {0}), Rec(25, 0, {6}), Rec(35)};
    // Only number 5 has a name here. For 0 and 6 the function gives an empty string, and LineText
    // must then leave out the " - " as well, so both lines read just "Jump".
    auto name = [](uint32_t n) { return n == 5 ? QStringLiteral("Boiler") : QString(); };
    const QString expected[] = {
        "Send Value - Direct", "Acknowledg. - dummy", "Jump - Boiler", "Jump", "Jump",
        "Run program..."};
    // The loop is bounded by the records and indexes the expected texts with the same number, so
    // both lists must be kept equally long.
    for (size_t i = 0; i < list.records.size(); ++i)
        EXPECT_EQ(list.LineText(i, name), expected[i]) << i;
}

TEST(ActionList, PressControls) {
    // The first three flags go in, the last four are expected out. allowPress and runOnPress
    // appear on both sides because EvaluatePress gets them by reference and may clear them.
    struct Case {
        const char* name;
        std::vector<ActionRecord> records;
        bool allowAll, allowPress, runOnPress;
        bool choiceEnabled, confirmAllowed, allowPressAfter, runOnPressAfter;
    };
    // The fifth and sixth rows use the same type. With allowAll false the choice is disabled, with
    // allowAll true it stays enabled, but neither leaves allowPress set. In the third row the
    // record flag 2 takes away only the confirmation: allowPress stays true.
    const Case cases[] = {
        {"plain value", {Rec(1)}, true, true, true, true, true, true, true},
        {"enter and send", {Rec(28)}, true, true, true, false, true, false, false},
        {"restore disables confirm", {Rec(1, 2)}, true, true, false, true, false, true, false},
        {"latching button", {Rec(21)}, false, true, true, false, true, false, false},
        {"value without press", {Rec(3)}, true, false, false, false, true, false, false},
        {"comment only", {Rec(21)}, true, false, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        CActionListState list;
        list.records = c.records;
        // Working copies, because the call writes into both variables while the table row is const
        // and still holds the values to compare with.
        bool allowPress = c.allowPress, runOnPress = c.runOnPress;
        const CActionListState::Press p = list.EvaluatePress(c.allowAll, allowPress, runOnPress);
        EXPECT_EQ(p.choiceEnabled, c.choiceEnabled) << c.name;
        EXPECT_EQ(p.confirmAllowed, c.confirmAllowed) << c.name;
        EXPECT_EQ(allowPress, c.allowPressAfter) << c.name;
        EXPECT_EQ(runOnPress, c.runOnPressAfter) << c.name;
    }
}

// ----- "Sending to channel" -----

TEST(SendChanDlg, TypedValuesAreHexOnlyWithThePrefix) {
    // value is always the raw 32-bit pattern: for kFloat the bits of the float, for the other
    // modes the integer itself, so -3 is held as 0xFFFFFFFD. For a row with ok false, mode and
    // value are not looked at.
    struct Case {
        bool discrete;
        const char* text;
        bool ok;
        int mode;
        uint32_t value;
    };
    // The typed text can override the kind of the channel. "12" is decimal on a discrete channel
    // and a float on an analog one, while "1.5" is a float even on a discrete channel. "0x"
    // without digits and "x12" without the zero are refused, not read as 0 or 12.
    const Case cases[] = {
        {true, "12", true, CSendChanDlg::kDecimal, 12},
        {false, "12", true, CSendChanDlg::kFloat, std::bit_cast<uint32_t>(12.0f)},
        {true, "0x12", true, CSendChanDlg::kHex, 0x12},
        {true, "0X1f", true, CSendChanDlg::kHex, 0x1F},
        {true, "1.5", true, CSendChanDlg::kFloat, std::bit_cast<uint32_t>(1.5f)},
        {true, "-3", true, CSendChanDlg::kDecimal, uint32_t(-3)},
        {true, "x12", false, 0, 0},
        {true, "0x", false, 0, 0},
        {false, "pump", false, 0, 0},
    };
    for (const Case& c : cases) {
        CSendChanDlg d;
        // The answer is the same for every source and channel. Capturing the row by reference is
        // fine because the dialog lives no longer than the loop pass.
        d.channelIsDiscrete = [&](uint16_t, uint16_t) { return std::optional<bool>(c.discrete); };
        // The flags are set to agree with the callback, so the dialog gets one consistent picture
        // of the channel before Open chooses the starting mode.
        d.valueFlags = c.discrete ? 1 : 0;
        d.Open();
        // This is the mode before anything is typed. Accept may change it: a discrete channel
        // opens in hex, and "12" without a prefix then turns it to decimal.
        EXPECT_EQ(d.valueMode, c.discrete ? CSendChanDlg::kHex : CSendChanDlg::kFloat) << c.text;
        ASSERT_EQ(d.Accept(QString::fromLatin1(c.text), false), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(d.valueMode, c.mode) << c.text;
        EXPECT_EQ(d.value, c.value) << c.text;
    }
}

TEST(SendChanDlg, AnotherChannelConvertsTheValueToItsKind) {
    // Reinterprets the bits and does not convert: f(2.7f) is the pattern the dialog stores for
    // 2.7, not the integer 2.
    const auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
    struct Case {
        int mode;
        uint32_t value;
        bool integerChannel;
        int mode2;
        uint32_t value2;
    };
    // Fractions are cut towards zero, so -2.7 becomes -2 and not -3. When the kind already fits,
    // mode and bits stay as they were: hex remains hex on an integer channel, where a float would
    // have become decimal.
    const Case cases[] = {
        {CSendChanDlg::kFloat, f(2.7f), true, CSendChanDlg::kDecimal, 2},
        {CSendChanDlg::kFloat, f(-2.7f), true, CSendChanDlg::kDecimal, uint32_t(-2)},
        // Beyond the integer range or not a number: held, never undefined.
        {CSendChanDlg::kFloat, f(1e20f), true, CSendChanDlg::kDecimal, uint32_t(INT32_MAX)},
        {CSendChanDlg::kFloat, f(-1e20f), true, CSendChanDlg::kDecimal, uint32_t(INT32_MIN)},
        {CSendChanDlg::kFloat, f(std::nanf("")), true, CSendChanDlg::kDecimal, 0},
        {CSendChanDlg::kDecimal, uint32_t(-5), false, CSendChanDlg::kFloat, f(-5.0f)},
        {CSendChanDlg::kHex, 0xFFu, false, CSendChanDlg::kFloat, f(255.0f)},
        {CSendChanDlg::kHex, 0x12u, true, CSendChanDlg::kHex, 0x12u},
        {CSendChanDlg::kFloat, f(1.5f), false, CSendChanDlg::kFloat, f(1.5f)},
    };
    for (const Case& c : cases) {
        CSendChanDlg d;
        d.valueMode = c.mode;
        d.value = c.value;
        // The fields are source, channel, attribute and flags, where flag 1 marks an integer
        // channel. Mode and value have to be set before the call, since it converts what the
        // dialog holds at that moment.
        d.TakeChannel({2, 20, 7, uint16_t(c.integerChannel ? 1 : 0)});
        EXPECT_EQ(d.valueMode, c.mode2) << c.value;
        EXPECT_EQ(d.value, c.value2) << c.value;
        EXPECT_EQ(d.sourceId, 2);
        EXPECT_EQ(d.channel, 20);
        EXPECT_EQ(d.attribute, 7);
    }
}

TEST(SendChanDlg, EntriesOfferedValueMaskAndRestore) {
    CSendChanDlg d;
    d.allowAllValueKinds = false;
    d.entry = kAdd;
    // Open is what corrects an entry that is not offered, here kAdd to kDirect. allowAllValueKinds
    // therefore has to be set before it.
    d.Open();
    EXPECT_EQ(d.entry, kDirect);  // a latching button: Direct and XOR only
    EXPECT_TRUE(d.EntryEnabled(kXor));
    EXPECT_FALSE(d.EntryEnabled(kSendBuffer));

    CSendChanDlg add;
    add.mask = 0x0F;
    add.ChooseEntry(kAddOne);
    EXPECT_FALSE(CSendChanDlg::EntryHasValue(kAddOne));
    EXPECT_FALSE(CSendChanDlg::EntryHasMask(kAddOne));
    // An entry without a value accepts any text, because the field is hidden and its content must
    // not block OK. The mask is reset too: 0x0F set earlier becomes 0xFFFF, so no mask stays
    // behind that the user cannot see.
    ASSERT_TRUE(add.Accept(QStringLiteral("garbage is not read"), false));
    EXPECT_FALSE(add.hasValue);
    EXPECT_EQ(add.mask, 0xFFFF);

    CSendChanDlg enter;
    enter.restore = true;
    enter.restoreAllowed = true;
    // Choosing the entry already drops a restore that was set before. Accept is then given true
    // for it and must still end with false, so a tick left in the box cannot bring it back.
    enter.ChooseEntry(kEnterSend);
    EXPECT_FALSE(enter.restore);
    EXPECT_FALSE(enter.RestoreEnabled());
    ASSERT_TRUE(enter.Accept(QString(), true));
    EXPECT_FALSE(enter.restore);
    EXPECT_FALSE(enter.restoreAllowed);

    CSendChanDlg direct;
    direct.restoreAllowed = true;
    // The second argument is the state of the restore box. This dialog and the next get the same
    // call and differ only in restoreAllowed, which alone decides whether the tick counts.
    ASSERT_TRUE(direct.Accept(QStringLiteral("1"), true));
    EXPECT_TRUE(direct.restore);
    CSendChanDlg refused;  // Restore value is taken only where it is offered
    ASSERT_TRUE(refused.Accept(QStringLiteral("1"), true));
    EXPECT_FALSE(refused.restore);
}

TEST(SendChanDlg, OnScreenADiscreteChannelShowsHexAndAdd1HidesValueAndMask) {
    EnsureApp();
    CSendChanDlg d;
    d.channelIsDiscrete = [](uint16_t, uint16_t) { return std::optional<bool>(true); };
    d.value = 0x12;
    d.mask = 0x00F0;
    QTimer timer;
    // The callback has to be armed before ExecWidget, because that call does not return until the
    // dialog is closed. The callback itself must close the dialog, as the button click at its end
    // does. The timer is a local of the test so that it lives through the whole call.
    WhenModal(timer, [](QWidget* w) {
        // The controls are found by object name, which is the control number written as text.
        auto* value = w->findChild<QLineEdit*>(QStringLiteral("2050"));
        EXPECT_EQ(value->text(), QStringLiteral("0x12"));
        // The mask field shows plain hex digits without a prefix, unlike the value field above,
        // which shows 0x because typed text needs it to be read as hex.
        EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("2086"))->text(), QStringLiteral("f0"));
        EXPECT_TRUE(w->findChild<QCheckBox*>(QStringLiteral("2035"))->isChecked());  // bit 4
        // The radio button must act at once, so the two checks that follow run before OK is
        // clicked.
        w->findChild<QRadioButton*>(QStringLiteral("1050"))->click();
        EXPECT_TRUE(value->isHidden());
        EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("2361"))->isHidden());
        ClickButton(w, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(d.ExecWidget(nullptr));
    // The dialog started with the mask 0x00F0 and a value. After OK with "Add 1" both are gone, as
    // in the test of Accept without widgets.
    EXPECT_EQ(d.entry, kAddOne);
    EXPECT_FALSE(d.hasValue);
    EXPECT_EQ(d.mask, 0xFFFF);
}

TEST(ScreenJumpDlg, AScreenOfAnotherNodeIsRefused) {
    // Only the two addresses matter. They are not nodes at all, so Accept may compare the pointers
    // but must not read through them.
    int nodeA = 0, nodeB = 0;
    ScriptedPrompts prompts;
    CScreenJumpDlg d;
    d.prompts = &prompts;
    d.value = 3;
    d.activeNode = &nodeA;
    d.selected = JumpScreenChoice{7, QStringLiteral("Other"), &nodeB};
    // A refusal shows one message and leaves value at 3. The number of the chosen screen, 7, is
    // taken over only after the check has passed.
    EXPECT_FALSE(d.Accept());
    ASSERT_EQ(prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(prompts.ShownMessages()[0].text, QStringLiteral("Don't use this screen here!"));
    EXPECT_EQ(d.value, 3u);
    // Without an active view nothing is checked.
    d.activeNode = nullptr;
    EXPECT_TRUE(d.Accept());
    EXPECT_EQ(d.value, 7u);
    // No choice keeps the number.
    d.selected.reset();
    d.value = 4;
    EXPECT_TRUE(d.Accept());
    EXPECT_EQ(d.value, 4u);
}

TEST(AckDlg, TheMessageTextFollowsTheEntryAndTheNumber) {
    ScriptedPrompts prompts;
    CAckDlg d;
    d.prompts = &prompts;
    // The list is fetched through a function, so the dialog needs no channel base here.
    // messageNumber is an index into this list, not the letter: 1 is the entry with the letter B.
    d.messageSource = [] {
        return std::vector<UserMessage>{{u'A', QStringLiteral("Pump on")},
                                        {u'B', QStringLiteral("Valve shut")}};
    };
    d.entry = kAckUserMsg;
    d.messageNumber = 1;
    EXPECT_EQ(d.MessageText(), QStringLiteral("Valve shut"));
    // One past the end and -1, which means nothing chosen, both give an empty text and must not
    // index the list.
    d.messageNumber = 2;
    EXPECT_EQ(d.MessageText(), QString());
    d.messageNumber = -1;
    EXPECT_EQ(d.MessageText(), QString());
    // The handler is found by the dialog's class name and plays the user. Its result stands for OK
    // or Cancel. The static_cast relies on the name being that of the class cast to, so the two
    // must be changed together.
    prompts.OnDialog(QStringLiteral("CUserMsgDlg"), [](IModalDialog& m) {
        auto& list = static_cast<CUserMsgDlg&>(m);
        EXPECT_EQ(list.CellText(0, 0), QStringLiteral("<A>"));
        list.selected = 0;
        return true;
    });
    // Change opens the list dialog and takes its selected row as the new number, so the -1 from
    // before becomes 0 and the text is that of the first message.
    EXPECT_TRUE(d.Change());
    EXPECT_EQ(d.MessageText(), QStringLiteral("Pump on"));
    d.entry = kAckDummy;
    EXPECT_EQ(d.MessageText(), QString());
    EXPECT_FALSE(d.ChangeEnabled());
}

// ----- key dialogs -----

TEST(MenuItemDlg, AKeyNeedsAModifierAndATableKey) {
    ScriptedPrompts prompts;
    CMenuItemDlg d(&prompts);
    d.virtualKey = 0x74;  // F5
    // The 70 characters are there for the successful Accept below, which cuts them to 63. The
    // first Accept fails because of the key alone.
    d.text = QString(70, u'a');
    EXPECT_FALSE(d.Accept());
    ASSERT_EQ(prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(prompts.ShownMessages()[0].text, QStringLiteral("Don't use this key!"));
    d.ctrl = true;
    EXPECT_TRUE(d.Accept());
    EXPECT_EQ(d.text.size(), 63);
    // Ctrl is still set from the step before, so this refusal comes from the key missing in the
    // table and not from a missing modifier.
    d.virtualKey = 27;  // Escape is no hot key
    EXPECT_FALSE(d.Accept());

    // Every line carries its own key.
    for (const CMenuItemDlg::KeyLine& line : CMenuItemDlg::KeyLines())
        EXPECT_EQ(HotKeyTable()[size_t(FindVirtualKey(line.virtualKey))], line.virtualKey);
    // CurrentLine looks the line up by the key, so the test compares the key of the line found and
    // does not depend on the order of the lines.
    d.virtualKey = 0x41;
    EXPECT_EQ(CMenuItemDlg::KeyLines()[size_t(d.CurrentLine())].virtualKey, 0x41);

    // Direct typing refuses a key outside the table.
    prompts.OnDialog(QStringLiteral("CKeyPressDlg"), [](IModalDialog& m) {
        static_cast<CKeyPressDlg&>(m).OnKeyDown(27, true, false, false);
        return true;
    });
    // The refused key leaves the earlier 0x41 in place. The count of three messages is F5 without
    // a modifier, Escape in Accept and Escape typed here.
    EXPECT_FALSE(d.DirectTyping());
    EXPECT_EQ(d.virtualKey, 0x41);
    EXPECT_EQ(prompts.ShownMessages().size(), 3u);
}

TEST(KeyPressDlg, TakesAKeyWithItsModifiersAndCloseCancels) {
    EnsureApp();
    CKeyPressDlg d;
    QTimer timer;
    // Shift alone must leave the dialog open, or the second key would have no dialog to go to. The
    // modifiers come from the key that closes it, so shift ends false although it was pressed
    // first.
    WhenModal(timer, [](QWidget* w) {
        QTest::keyClick(w, Qt::Key_Shift, Qt::ShiftModifier);  // alone: nothing
        QTest::keyClick(w, Qt::Key_Q, Qt::AltModifier);
    });
    ASSERT_TRUE(d.ExecWidget(nullptr));
    EXPECT_EQ(d.virtualKey, 81);
    EXPECT_TRUE(d.alt);
    EXPECT_FALSE(d.shift);

    CKeyPressDlg closed;
    QTimer timer2;
    // The button named "1" closes the dialog without a key. ExecWidget then returns false, which
    // tells the caller to keep the key it had.
    WhenModal(timer2, [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("1"))->click(); });
    EXPECT_FALSE(closed.ExecWidget(nullptr));
}

// ----- the menu state -----

TEST(MenuEditState, EntriesKeysAndTheSelectedEntrysCommands) {
    CMenuEditState state;
    std::vector<ActionRecord> records;
    // Without an entry there is nothing selected to read from. The call has to report that as a
    // failure, so that a caller can tell it from an entry with no actions.
    EXPECT_EQ(state.EntryCommands().GetActionRecords(&records), E_FAIL);
    state.Add(QStringLiteral("Start"), 0x74, CUserMenuItem::kCtrl);
    state.Add(QStringLiteral("Stop"), 0x41, CUserMenuItem::kAlt | CUserMenuItem::kShift);
    EXPECT_EQ(state.KeyText(0), QStringLiteral("Ctrl+F5"));
    EXPECT_EQ(state.KeyText(1), QStringLiteral("Alt+Shift+A"));

    const ActionRecord comment = Rec(kCmdComment);
    // Add selects the entry it makes, so the records go to the second entry, "Stop". EntryCommands
    // stands for whichever entry is selected at the time of the call.
    ASSERT_EQ(state.EntryCommands().SetActionRecords(&comment, 1), S_OK);
    EXPECT_EQ(state.items[1]->Commands().Count(), 1u);
    // It starts as true so that the false checked below can only have been written by the call.
    // The next query then starts from false and has to write true.
    bool allowed = true;
    state.EntryCommands().IsActionAllowed(kAcknowledge, &allowed);
    EXPECT_FALSE(allowed);
    state.EntryCommands().IsActionAllowed(kJump, &allowed);
    EXPECT_TRUE(allowed);

    // Moving keeps the index: it now stands for the neighbour.
    EXPECT_TRUE(state.Move(true));
    EXPECT_EQ(state.selected, 1);
    EXPECT_EQ(state.NameText(0), QStringLiteral("Stop"));
    // The selection is at index 1, the last of two, so there is nowhere further down to go.
    EXPECT_FALSE(state.Move(false));
    // Removing the last line moves the selection to the line above, 1 to 0. Removing the only one
    // leaves -1, the mark for no selection.
    state.RemoveSelected();
    EXPECT_EQ(state.selected, 0);
    state.RemoveSelected();
    EXPECT_EQ(state.selected, -1);
}

// ----- the actions block on its own -----

class ActionsBlockTest : public ::testing::Test {
protected:
    // The registrations come first because the tests create forms by their kind and expect the
    // command list type behind them. The block's controls are made last, since they need both the
    // bar that owns the block and a host widget as parent.
    void SetUp() override {
        EnsureApp();
        RegisterItemForms();
        RegisterValueForms();
        RegisterCommandLists();
        m_host = std::make_unique<QWidget>();
        m_bar = std::make_unique<CToolStyleBar>(nullptr, nullptr, &m_prompts, nullptr);
        ASSERT_TRUE(Block().CreateControls(CButtonActBlock::kFormTemplate, m_host.get()));
    }
    CButtonActBlock& Block() { return m_bar->ActionsBlock(); }
    // Declared before the bar, which gets its address, and so destroyed after it.
    ScriptedPrompts m_prompts;
    // The bar goes first and takes its blocks back from the host.
    std::unique_ptr<QWidget> m_host;
    std::unique_ptr<CToolStyleBar> m_bar;
};

TEST_F(ActionsBlockTest, ApplyGivesAFormAListAndDropsConfirmWhereARestoreForbidsIt) {
    std::unique_ptr<CSkvItem> item = CreateItemByKind(kKindDynamicText, nullptr);
    auto* form = dynamic_cast<CCtl*>(item.get());
    ASSERT_NE(form, nullptr);
    // The form starts without a command list, so the list found after ApplyToItem must have been
    // created by it.
    ASSERT_EQ(form->Commands(), nullptr);
    Block().List().records = {Rec(1, ActionRecord::kFlagRestore, {5, 0, 3, 2, 0xFFFF})};
    Block().flags = 0x2 | 0x1;
    Block().accessMask = 0x0C;
    // The record was put into the list directly, past OnAdd, so the press and confirm controls
    // have to be brought up to date by hand. The record's restore flag is what disables the button
    // checked next.
    Block().UpdatePressControls();
    EXPECT_FALSE(Block().Button(2045)->isEnabled());
    Block().ApplyToItem(*form);
    const auto* list = dynamic_cast<const CCommandList*>(form->Commands());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 1u);
    EXPECT_TRUE(list->At(0)->RestoresValue());
    // Of the flags 0x3 only 0x1 arrives. The bit 0x2 is dropped because a list with a restoring
    // action may not ask for confirmation. The access mask goes through unchanged.
    EXPECT_EQ(list->Flags() & 0x2, 0);
    EXPECT_EQ(list->Flags() & 0x1, 0x1);
    EXPECT_EQ(list->AccessMask(), 0x0C);
}

TEST_F(ActionsBlockTest, EditorsRebuildTheRecords) {
    // A second jump only beeps.
    m_prompts.OnDialog(QStringLiteral("CScreenJumpDlg"), [](IModalDialog& m) {
        static_cast<CScreenJumpDlg&>(m).value = 4;
        return true;
    });
    // The first call runs the handler and stores its value 4 as the jump's only parameter. The
    // second adds no record and leaves the first one as it is.
    Block().OnAdd(kJump);
    Block().OnAdd(kJump);
    EXPECT_EQ(m_prompts.Beeps(), 1);
    ASSERT_EQ(Block().List().records.size(), 1u);
    EXPECT_EQ(Block().List().records[0].params[0].number, 4u);

    m_prompts.OnDialog(QStringLiteral("CSendChanDlg"), [](IModalDialog& m) {
        auto& d = static_cast<CSendChanDlg&>(m);
        // A newly added action starts as kDirect. The handler then does what a user would: open,
        // choose another entry, accept. The entry chosen decides the record's type, kCmdEnterSend
        // and not the group's plain type.
        EXPECT_EQ(d.entry, kDirect);
        d.Open();
        d.ChooseEntry(kEnterSend);
        return d.Accept(QString(), false);
    });
    Block().OnAdd(kSendValue);
    ASSERT_EQ(Block().List().records.size(), 2u);
    EXPECT_EQ(Block().List().records[1].type, kCmdJump);  // the jump went last
    // This refers into the vector of records. Adding another action may move the records, so all
    // that is needed from it is read before the next OnAdd.
    const ActionRecord& value = Block().List().records[0];
    EXPECT_EQ(value.type, kCmdEnterSend);
    // Four parameters and not five: the value is typed by the operator at run time, so there is no
    // operand and only the binding is stored.
    EXPECT_EQ(value.params.size(), 4u);
    // The block runs the same press rules as the table test above. An entry with input rules out
    // running on press, so the flag is cleared and its control disabled.
    EXPECT_FALSE(Block().allowPress);
    EXPECT_FALSE(Block().Button(2269)->isEnabled());

    m_prompts.OnDialog(QStringLiteral("CAckDlg"), [](IModalDialog& m) {
        static_cast<CAckDlg&>(m).entry = kAckUserMsg;  // no message chosen: -1
        return true;
    });
    Block().OnAdd(kAcknowledge);
    // Index 1 and not 2, because the jump has again moved behind the new action.
    const ActionRecord& ack = Block().List().records[1];
    EXPECT_EQ(ack.type, kCmdAckUserMsg);
    ASSERT_EQ(ack.params.size(), 1u);
    // Parameters are unsigned, so the -1 for "no message chosen" is stored as 0xFFFFFFFF and has
    // to be cast back to be read.
    EXPECT_EQ(int32_t(ack.params[0].number), -1);

    m_prompts.OnDialog(QStringLiteral("CRunProgDlg"), [](IModalDialog& m) {
        auto& d = static_cast<CRunProgDlg&>(m);
        d.program = QStringLiteral("C:\\Tools\\report.exe");
        d.parameters = QStringLiteral("\"a b\" ; rm -rf x");
        return true;
    });
    Block().OnAdd(kRunProgram);
    const ActionRecord& run = Block().List().records[2];
    ASSERT_EQ(run.params.size(), 2u);
    EXPECT_EQ(run.params[0].text, QStringLiteral("C:\\Tools\\report.exe"));
    EXPECT_EQ(run.params[1].text, QStringLiteral("\"a b\" ; rm -rf x"));  // kept as typed

    m_prompts.OnDialog(QStringLiteral("CAccessRightsDlg"), [](IModalDialog& m) {
        static_cast<CAccessRightsDlg&>(m).SetAccess(0);
        return true;
    });
    Block().OnAccessRights();
    EXPECT_EQ(Block().accessMask, 0);
    EXPECT_TRUE(Block().IsModified());
}

TEST_F(ActionsBlockTest, ChangingTheMenuEntryKeepsTheActionsOfTheOneBefore) {
    CMenuBlock& menu = m_bar->MenuBlock();
    ASSERT_TRUE(menu.CreateControls(CMenuBlock::kTemplate, m_host.get()));
    // The counter gives each entry its own name and key: the first is "Entry 0" with 0x70, the
    // second "Entry 1" with 0x71. It goes up only after the name has been set from it. The handler
    // sets Alt because Accept refuses a key without a modifier.
    int next = 0;
    m_prompts.OnDialog(QStringLiteral("CMenuItemDlg"), [&next](IModalDialog& m) {
        auto& d = static_cast<CMenuItemDlg&>(m);
        d.text = QStringLiteral("Entry %1").arg(next);
        d.virtualKey = uint8_t(0x70 + next++);
        d.alt = true;
        return d.Accept();
    });
    menu.OnAdd();
    // The action goes into the block's working list first. It reaches the menu entry only when the
    // menu block changes its selection, as the next line makes it do.
    Block().OnAdd(kComment);
    menu.OnAdd();  // the comment goes into the first entry before the second is made
    EXPECT_TRUE(Block().List().records.empty());
    Block().OnAdd(kComment);
    Block().OnAdd(kComment);
    // Selecting has two steps whose order matters: the two comments on screen are stored in entry
    // 1, then the one comment of entry 0 is loaded. The other way round the two would be lost.
    menu.Select(0);
    EXPECT_EQ(Block().List().records.size(), 1u);
    EXPECT_EQ(menu.State().items[1]->Commands().Count(), 2u);
    // Up keeps the index: the line now shows the other entry.
    menu.Select(1);
    menu.OnMove(true);
    EXPECT_EQ(menu.State().selected, 1);
    EXPECT_EQ(menu.State().NameText(1), QStringLiteral("Entry 0"));
    // Entry 0 with its one comment has come down to index 1, so the block must load again although
    // the index has not changed. Without that it would still hold the two comments of the other
    // entry and store them in the wrong one later.
    EXPECT_EQ(Block().List().records.size(), 1u);
    menu.OnCancel();
}

// ----- in the running editor -----

class ActionBlocksWindowTest : public EditorWindowTest {
protected:
    CButtonActBlock& Actions() { return m_bar->ActionsBlock(); }
    void AddByMenu(uint32_t group) { AddActionByMenu(group); }
    // Opens the "add action" menu with a real click and gives the enabled state of its lines in
    // menu order. The vector is empty if the menu never shows up, so a comparison then fails
    // instead of crashing.
    std::vector<bool> MenuGroupsEnabled() {
        QTest::mouseClick(Actions().Button(1037), Qt::LeftButton);
        QMenu* menu = nullptr;
        // The menu is looked up again on each try, because it may not exist yet right after the
        // click.
        EXPECT_TRUE(WaitFor([&] {
            menu = Actions().findChild<QMenu*>(QStringLiteral("ActionsAddMenu"));
            return menu && menu->isVisible();
        }));
        std::vector<bool> out;
        if (!menu) return out;
        for (QAction* a : menu->actions()) out.push_back(a->isEnabled());
        menu->close();
        QTest::qWait(1);
        return out;
    }
};

TEST_F(ActionBlocksWindowTest, AnActionAddedAndAppliedReachesTheFormAndCtrlZTakesItBack) {
    auto made = CreateItemByKind(kKindDynamicText, m_node->Context());
    made->SetItemRect(CRect(40, 300, 160, 260));
    // This raw pointer stays good after the form is handed to the screen below: only the ownership
    // moves, the object stays where it is.
    auto* ctl = static_cast<CCtl*>(made.get());
    {
        auto list = std::make_unique<CCommandList>();
        list->Append(CCommand::Create(kCmdAck));
        ctl->SetCommands(std::move(list));
    }
    CSkvItem* form = m_screen->Root().AddChild(std::move(made), false, m_screen);
    // Selecting the form is what brings up the bar with its blocks, so the test waits for the
    // Apply button before it looks for any control.
    m_view->SelectForm(form);
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    ASSERT_TRUE(Actions().HasControls());
    auto* lines = Actions().findChild<QListWidget*>(QStringLiteral("2044"));
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->count(), 1);  // loaded from the form
    EXPECT_EQ(lines->item(0)->text(), QStringLiteral("Acknowledg. - dummy"));

    AddByMenu(kComment);
    ASSERT_EQ(lines->count(), 2);
    EXPECT_EQ(lines->item(1)->text(), QStringLiteral("Comment"));
    EXPECT_TRUE(Actions().IsModified());
    EXPECT_EQ(ctl->Commands()->Count(), 1u);  // nothing before Apply

    // The count is taken just before Apply, so the steps from setting up the form do not matter.
    // Apply must add exactly one, however many actions changed, so that one Ctrl+Z takes it back
    // whole.
    const int steps = m_screen->UndoList().Count();
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    ASSERT_NE(ctl->Commands(), nullptr);
    EXPECT_EQ(ctl->Commands()->Count(), 2u);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);

    // The last click was in the bar, so the view needs the focus back to get the keys. The actions
    // are updated before Ctrl+Z so that undo reflects the step just made.
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Escape);
    Frame().Actions()->UpdateAll();
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    const auto& dynamics = m_screen->Root().DynamicChildren();
    ASSERT_FALSE(dynamics.empty());
    // The form is read from the screen again and not through ctl, because undo may put another
    // object in its place.
    const auto* back = static_cast<const CCtl*>(dynamics.back().get());
    ASSERT_NE(back->Commands(), nullptr);
    EXPECT_EQ(back->Commands()->Count(), 1u);
}

TEST_F(ActionBlocksWindowTest, OpenClosePicksItsTargetsOnTheView) {
    CSkvItem* forms[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto made = CreateItemByKind(kKindDynamicText, m_node->Context());
        // The second form is 200 further right: the first spans 40 to 160, the second 240 to 360,
        // so they do not overlap.
        made->SetItemRect(CRect(40 + 200 * i, 300, 160 + 200 * i, 260));
        forms[i] = m_screen->Root().AddChild(std::move(made), false, m_screen);
    }
    m_view->SelectForm(forms[0]);
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    // This action has no dialog of its own here. Adding it puts the view into picking mode, and
    // the action gets its targets when picking ends with OK.
    AddByMenu(kHideShow);
    CControlledItemsDlg& pick = m_view->ControlledItems();
    ASSERT_TRUE(pick.IsPicking());
    ASSERT_TRUE(pick.Pick(forms[1]));
    pick.OnOK();
    // Named by the identifier stored with the form.
    const int32_t target = static_cast<const CCtl*>(forms[1])->ItemId();
    EXPECT_EQ(Actions().GetControlledItems(), std::vector<int32_t>{target});
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    const auto* ctl = static_cast<const CCtl*>(forms[0]);
    ASSERT_NE(ctl->Commands(), nullptr);
    ASSERT_EQ(ctl->Commands()->Count(), 1u);
    std::vector<ActionRecord> records;
    // The action is checked in both shapes, as a command on the form and as a record turned back
    // from it, since the block loads its list from the records.
    ASSERT_EQ(forms[0]->GetActionRecords(&records), S_OK);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, kCmdHideShow);
    ASSERT_EQ(records[0].params.size(), 1u);
    EXPECT_EQ(int32_t(records[0].params[0].number), target);
}

TEST_F(ActionBlocksWindowTest, TheMenuBlockWritesItsEntriesIntoTheNodeItLoaded) {
    m_prompts.OnDialog(QStringLiteral("CMenuItemDlg"), [](IModalDialog& m) {
        auto& d = static_cast<CMenuItemDlg&>(m);
        d.text = QStringLiteral("Go to trends");
        d.virtualKey = 0x74;
        d.ctrl = true;
        return d.Accept();
    });
    m_prompts.OnDialog(QStringLiteral("CScreenJumpDlg"), [](IModalDialog& m) {
        static_cast<CScreenJumpDlg&>(m).value = 2;
        return true;
    });
    // Clears the mark first, so that the IsModified check after OK can only be met by the menu
    // block writing to the node.
    m_node->SetModified(false);
    m_app->Router().Dispatch(kToolFreeForms);
    Frame().ApplyVariant(kToolFreeForms, kVariantUserMenu);
    ASSERT_TRUE(WaitFor([&] { return m_bar->MenuBlock().HasControls(); }));
    ASSERT_TRUE(Actions().HasControls());
    EXPECT_FALSE(Actions().isEnabled());         // no entry yet
    EXPECT_EQ(Actions().Button(2269), nullptr);  // entries have no press choice

    QTest::mouseClick(m_bar->MenuBlock().Button(1037), Qt::LeftButton);
    auto* list = m_bar->MenuBlock().findChild<QTableWidget*>(QStringLiteral("2328"));
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("Ctrl+F5"));
    EXPECT_TRUE(Actions().isEnabled());
    // An entry offers "Send Value", "Comment" and "Jump" only.
    EXPECT_EQ(MenuGroupsEnabled(), (std::vector<bool>{true, false, true, false, true, false}));
    AddByMenu(kJump);
    ASSERT_EQ(Actions().List().records.size(), 1u);

    // Button 1 is OK: it writes the entries into the node and closes the bar. The actions of the
    // selected entry have not been stored by any change of selection, so OK must collect them as
    // well.
    QTest::mouseClick(m_bar->MenuBlock().Button(1), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return !m_bar->isVisible(); }));
    EXPECT_TRUE(m_node->IsModified());
    const auto* menu = dynamic_cast<const CUserMenuCtl*>(m_node->UserMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Items().size(), 1u);
    EXPECT_EQ(menu->Items()[0]->Text(), QStringLiteral("Go to trends"));
    ASSERT_EQ(menu->Items()[0]->Commands().Count(), 1u);
    EXPECT_EQ(menu->Items()[0]->Commands().At(0)->Type(), kCmdJump);

    // Cancel leaves the form as it is.
    m_app->Router().Dispatch(kToolFreeForms);  // the user menu is its variant now
    ASSERT_TRUE(WaitFor([&] { return m_bar->MenuBlock().HasControls(); }));
    // The table is looked up again because the bar was closed and its controls were made anew. The
    // old pointer must not be used.
    list = m_bar->MenuBlock().findChild<QTableWidget*>(QStringLiteral("2328"));
    ASSERT_EQ(list->rowCount(), 1);  // loaded again from the node
    // Removing the entry empties only the block's own copy. The node is untouched until OK, so
    // after Cancel the menu read earlier still has its entry and the action in it.
    QTest::mouseClick(m_bar->MenuBlock().Button(1039), Qt::LeftButton);
    EXPECT_EQ(list->rowCount(), 0);
    QTest::mouseClick(m_bar->MenuBlock().Button(2), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return !m_bar->isVisible(); }));
    EXPECT_EQ(menu->Items().size(), 1u);
    ASSERT_EQ(menu->Items()[0]->Commands().Count(), 1u);
}

TEST_F(ActionBlocksWindowTest, TheMenuItemDialogsModifiersStandUnderTheirLabel) {
    // "+" of the menu block opens "Menu item": Ctrl, Shift and Alt in the
    // "Modificators" box; Alt ticked there gives the entry its modifier.
    QString title, box;
    // Filled inside the dialog and compared after it has closed, so that a failed lookup shows up
    // as an empty value here.
    std::vector<std::string> inBox;
    m_prompts.OnDialog(QStringLiteral("CMenuItemDlg"), [&](IModalDialog& d) {
        // A local timer is enough: ExecWidget below returns only when the dialog is closed, so the
        // timer outlives its use.
        QTimer timer;
        WhenModal(timer, [&](QWidget* w) {
            title = w->windowTitle();
            if (auto* group = w->findChild<QGroupBox*>()) {
                box = group->title();
                for (QCheckBox* c : group->findChildren<QCheckBox*>())
                    inBox.push_back(c->objectName().toStdString());
            }
            w->findChild<QLineEdit*>(QStringLiteral("2329"))->setText(QStringLiteral("Stop"));
            // The first key line is taken, whichever key that is. The test checks only that the
            // text begins with "Alt+", so it holds if the key list changes.
            Child<QComboBox>(w, 2330)->setCurrentIndex(0);
            QTest::mouseClick(Child<QCheckBox>(w, 2333), Qt::LeftButton);
            ClickButton(w, QDialogButtonBox::Ok);
            // A refused entry leaves the dialog up: the test fails below.
            if (w->isVisible()) static_cast<QDialog*>(w)->reject();
        });
        return d.ExecWidget(&Frame());
    });
    ChooseVariant(kToolFreeForms, kVariantUserMenu);
    ASSERT_TRUE(WaitFor([&] { return m_bar->MenuBlock().HasControls(); }));
    QTest::mouseClick(m_bar->MenuBlock().Button(1037), Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("Menu item"));
    EXPECT_EQ(box, QStringLiteral("Modificators"));
    EXPECT_EQ(inBox, (std::vector<std::string>{"2331", "2332", "2333"}));
    auto* list = m_bar->MenuBlock().findChild<QTableWidget*>(QStringLiteral("2328"));
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_TRUE(list->item(0, 1)->text().startsWith(QStringLiteral("Alt+")));
}

// A command that counts its runs and the form it ran for.
class CountingCommand : public CCommand {
public:
    // Keeps a reference to the caller's vector, which must therefore outlive every run of the
    // command.
    CountingCommand(std::vector<const CCtl*>& runs) : CCommand(kCmdComment), m_runs(runs) {}
    void Execute(CCtl& form) override { m_runs.push_back(&form); }
    // A copy writes to the same vector, so a run is counted even if the menu executes a clone and
    // not the command the test made.
    std::unique_ptr<CCommand> Clone() const override {
        return std::make_unique<CountingCommand>(m_runs);
    }

private:
    std::vector<const CCtl*>& m_runs;
};

TEST_F(ActionBlocksWindowTest, InEmulationTheCommandsMenuRunsTheUserMenuEntryByItsKey) {
    std::vector<const CCtl*> runs;
    auto menu = std::make_unique<CUserMenuCtl>(m_node->Context());
    // 0x74 and 0x75 are F5 and F6, so Ctrl+F6 below belongs to the second entry.
    const std::pair<const char*, uint32_t> entries[] = {{"Start pump", 0x74}, {"Stop pump", 0x75}};
    for (const auto& [text, key] : entries) {
        auto item = std::make_unique<CUserMenuItem>();
        item->SetText(QString::fromLatin1(text));
        item->SetVirtualKey(key);
        item->SetModifiers(CUserMenuItem::kCtrl);
        item->Commands().Append(std::make_unique<CountingCommand>(runs));
        menu->AddItem(std::move(item));
    }
    // The address is kept before the menu is moved into the node. It is what Execute is expected
    // to be given: the user menu itself is the form its commands run for.
    const CUserMenuCtl* form = menu.get();
    m_node->SetUserMenu(std::move(menu));

    // The application state and the frame are switched separately, and both have to be switched
    // back below for the keys to lose their effect.
    m_app->State().emulation = true;
    Frame().SetEmulationMode(true);
    QMenuBar* bar = Frame().menuBar();
    EXPECT_EQ(bar->actions().back()->text(), QStringLiteral("Commands"));
    QMenu* popup = Frame().EmulationMenu()->Popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->actions().size(), 2);
    // Only the beginning is compared, which leaves room for the key shown behind the name.
    EXPECT_TRUE(popup->actions()[1]->text().startsWith(QStringLiteral("Stop pump")));

    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_F6, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !runs.empty(); }));
    EXPECT_EQ(runs, std::vector<const CCtl*>{form});
    popup->actions()[0]->trigger();
    EXPECT_EQ(runs.size(), 2u);
    m_app->State().emulation = false;
    Frame().SetEmulationMode(false);
    // Outside emulation the same key must no longer run the entry, so the count stays at the two
    // runs from before: one by key, one from the menu.
    QTest::keyClick(m_view, Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(runs.size(), 2u);
}

}  // namespace

// ----- the parameter dialogs on screen, opened from the block -----

class ActionDialogsWindowTest : public ActionBlocksWindowTest {
protected:
    // A Dynamic Text form on the screen, selected, with the blocks shown.
    CCtl* SelectNewForm() {
        auto made = CreateItemByKind(kKindDynamicText, m_node->Context());
        made->SetItemRect(CRect(40, 300, 160, 260));
        CSkvItem* form = m_screen->Root().AddChild(std::move(made), false, m_screen);
        m_view->SelectForm(form);
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in
        // a function that returns one. Callers check the pointer they get instead.
        EXPECT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
        EXPECT_TRUE(Actions().HasControls());
        return static_cast<CCtl*>(form);
    }
    // Clicks Apply and reads the records back from the form. What it returns has thus gone the
    // whole way from the dialog through the block into commands and back.
    std::vector<ActionRecord> Applied(CCtl& form) {
        QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
        std::vector<ActionRecord> records;
        EXPECT_EQ(form.GetActionRecords(&records), S_OK);
        return records;
    }
    template <class T>
    static T* Child(QWidget* w, int id) {
        // Object names are the control numbers in decimal. A missing control is reported with its
        // number and null is returned, so callers test the pointer before using it. Being static,
        // it can be called from handlers that capture nothing.
        T* found = w->findChild<T*>(QString::number(id));
        EXPECT_NE(found, nullptr) << id;
        return found;
    }
    // Two timers, because the dialogs nest: a click in the outer dialog opens the inner one while
    // the outer is still running, and each wait needs a timer of its own.
    QTimer m_outer;
    QTimer m_inner;
};

TEST_F(ActionDialogsWindowTest, SendingToChannelTakesAChannelChosenInTheBorrowedBindingBlock) {
    CCtl* form = SelectNewForm();
    ASSERT_NE(form, nullptr);
    QString shown[3];
    m_prompts.OnDialog(QStringLiteral("CSelectChannelDlg"), [this](IModalDialog& m) {
        WhenModal(m_inner, [](QWidget* w) {
            // The binding block sits in the dialog: its last object.
            auto* objects = Child<QComboBox>(w, CBindBlock::kObjectList);
            if (!objects) return;
            // End selects the last object as a user would. A key press also emits the combo box's
            // activated signal, which setCurrentIndex does not.
            objects->setFocus();
            QTest::keyClick(objects, Qt::Key_End);
            ClickButton(w, QDialogButtonBox::Ok);
        });
        return m.ExecWidget(&Frame());
    });
    m_prompts.OnDialog(QStringLiteral("CSendChanDlg"), [this, &shown](IModalDialog& m) {
        WhenModal(m_outer, [&shown](QWidget* w) {
            auto* choose = Child<QPushButton>(w, 2148);
            if (!choose) return;
            EXPECT_TRUE(choose->isEnabled());
            // This click returns only when the inner dialog has been closed, so the labels can be
            // read straight after it.
            choose->click();
            const int ids[] = {1006, 1007, 2245};
            for (int i = 0; i < 3; ++i)
                if (auto* label = Child<QLabel>(w, ids[i])) shown[i] = label->text();
            auto* value = Child<QLineEdit>(w, 2050);
            // Cleared first, because typed keys would otherwise be added to the value already
            // shown.
            value->clear();
            QTest::keyClicks(value, QStringLiteral("7"));
            ClickButton(w, QDialogButtonBox::Ok);
        });
        return m.ExecWidget(&Frame());
    });
    AddByMenu(kSendValue);
    EXPECT_EQ(shown[0], QStringLiteral("Tank"));
    EXPECT_EQ(shown[1], QStringLiteral("Level"));
    EXPECT_FALSE(shown[2].isEmpty());
    // The binding block is back in the bar.
    EXPECT_EQ(m_bar->BindBlock().parentWidget()->window(), m_bar->window());

    // The five parameters are the value and the binding: 7 as float bits, then source 2 and
    // channel 20. The numbers of the chosen channel are stored, not its names.
    const std::vector<ActionRecord> records = Applied(*form);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, kCmdSendValue);
    ASSERT_EQ(records[0].params.size(), 5u);
    EXPECT_EQ(std::bit_cast<float>(records[0].params[0].number), 7.0f);  // analog: a float
    EXPECT_EQ(records[0].params[1].number, 2u);                          // "Tank"
    EXPECT_EQ(records[0].params[2].number, 20u);                         // "Level"
}

TEST_F(ActionDialogsWindowTest, AcknowledgmentShowsTheChannelBasesDictionary) {
    CCtl* form = SelectNewForm();
    ASSERT_NE(form, nullptr);
    QString cells[2];
    m_prompts.OnDialog(QStringLiteral("CUserMsgDlg"), [this, &cells](IModalDialog& m) {
        WhenModal(m_inner, [&cells](QWidget* w) {
            auto* list = Child<QTableWidget>(w, 2297);
            if (!list) return;
            EXPECT_EQ(list->rowCount(), 1);
            for (int c = 0; c < 2; ++c)
                if (list->item(0, c)) cells[c] = list->item(0, c)->text();
            list->setCurrentCell(0, 1);
            ClickButton(w, QDialogButtonBox::Ok);
        });
        return m.ExecWidget(&Frame());
    });
    m_prompts.OnDialog(QStringLiteral("CAckDlg"), [this](IModalDialog& m) {
        WhenModal(m_outer, [](QWidget* w) {
            auto* change = Child<QPushButton>(w, 2148);
            auto* text = Child<QLabel>(w, 2304);
            if (!change || !text) return;
            EXPECT_FALSE(change->isEnabled());
            Child<QRadioButton>(w, 2055)->click();  // "msg from UD"
            EXPECT_TRUE(change->isEnabled());
            EXPECT_EQ(text->text(), QString());  // no message chosen yet
            change->click();
            EXPECT_EQ(text->text(), QStringLiteral("Pump failure"));
            Child<QRadioButton>(w, 2054)->click();  // "Dummy" empties the text
            EXPECT_EQ(text->text(), QString());
            EXPECT_FALSE(change->isEnabled());
            // Going to "Dummy" only hides the text. The message number is kept, so coming back
            // shows the message without choosing again.
            Child<QRadioButton>(w, 2055)->click();
            EXPECT_EQ(text->text(), QStringLiteral("Pump failure"));
            ClickButton(w, QDialogButtonBox::Ok);
        });
        return m.ExecWidget(&Frame());
    });
    AddByMenu(kAcknowledge);
    EXPECT_EQ(cells[0], QStringLiteral("<A>"));
    EXPECT_EQ(cells[1], QStringLiteral("Pump failure"));
    const std::vector<ActionRecord> records = Applied(*form);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, kCmdAckUserMsg);
    ASSERT_EQ(records[0].params.size(), 1u);
    // The record holds the index of the message in the dictionary, 0 for the first, and not its
    // letter A.
    EXPECT_EQ(records[0].params[0].number, 0u);
}

TEST_F(ActionDialogsWindowTest, AccessRightsTurnAllOffAndOn) {
    CCtl* form = SelectNewForm();
    ASSERT_NE(form, nullptr);
    AddByMenu(kComment);
    std::vector<bool> afterOn;
    m_prompts.OnDialog(QStringLiteral("CAccessRightsDlg"), [this, &afterOn](IModalDialog& m) {
        WhenModal(m_outer, [&afterOn](QWidget* w) {
            auto* on = Child<QPushButton>(w, 2149);
            auto* off = Child<QPushButton>(w, 2148);
            if (!on || !off) return;
            // One box is cleared first, so that the "on" button has something to change and the
            // result does not just show the starting state.
            Child<QCheckBox>(w, 2039)->setChecked(false);  // bit 0
            on->click();
            // The numbers run backwards: bit 0 is control 2039 and bit 7 is control 2032.
            for (int bit = 0; bit < 8; ++bit)
                afterOn.push_back(Child<QCheckBox>(w, 2039 - bit)->isChecked());
            off->click();
            ClickButton(w, QDialogButtonBox::Ok);
        });
        return m.ExecWidget(&Frame());
    });
    QTest::mouseClick(Actions().findChild<QPushButton*>(QStringLiteral("2052")), Qt::LeftButton);
    EXPECT_EQ(afterOn, std::vector<bool>(8, true));
    EXPECT_EQ(Actions().accessMask, 0);
    Applied(*form);
    // It starts as 255, so that the 0 checked below must have been written by the call.
    uint8_t mask = 255;
    uint32_t flags = 0;
    ASSERT_EQ(form->GetActionOptions(&mask, &flags), S_OK);
    EXPECT_EQ(mask, 0);  // the list then runs for no operator
}

TEST_F(ActionDialogsWindowTest, OnALibraryObjectTheChannelChooserIsNotOffered) {
    // There the channel attributes block stands for the binding block.
    CNode& library = *m_app->Doc()->LibraryTree().Entries()[0].node;
    CScreen* pump = library.Objects()[0].get();
    Tree().setCurrentIndex(1);
    ASSERT_TRUE(Tree().SelectScreen(pump));
    // The fixture's view, screen and node are all pointed at the library object, because
    // SelectNewForm and the helpers work through these members and would otherwise still use the
    // project's screen.
    m_view = Frame().OpenSelectedScreen();
    ASSERT_NE(m_view, nullptr);
    m_screen = pump;
    m_node = &library;
    ASSERT_NE(SelectNewForm(), nullptr);
    // It starts as true, so a dialog that never opened or lacks the button fails the check at the
    // end.
    bool offered = true;
    m_prompts.OnDialog(QStringLiteral("CSendChanDlg"), [this, &offered](IModalDialog& m) {
        WhenModal(m_outer, [&offered](QWidget* w) {
            if (auto* choose = Child<QPushButton>(w, 2148)) offered = choose->isEnabled();
            ClickButton(w, QDialogButtonBox::Cancel);
        });
        return m.ExecWidget(&Frame());
    });
    AddByMenu(kSendValue);
    EXPECT_FALSE(offered);
}

// ----- a Button's commands from the blocks to the server -----

namespace {

// Must match the number given to "Setpoint" in the channel base text below.
constexpr uint16_t kSetpoint = 30;

// The example's objects with a channel no rule moves, which only the
// button writes, and an operator who may run every command.
class ButtonCommandsWindowTest : public ActionBlocksWindowTest {
protected:
    // "Setpoint" has to stay the last channel of the last object, because the test reaches it with
    // the End key in both lists. Its starting value 0 makes the 7 written later visible.
    void BeforeStart() override {
        WriteChannelBase(
            QStringLiteral("object 1 \"Boiler\"\n"
                           "channel 10 \"Temp\" analog value=20.5\n"
                           "object 2 \"Tank\"\n"
                           "channel 20 \"Level\" analog value=50\n"
                           "channel 30 \"Setpoint\" analog value=0\n"));
    }
    // A failed ASSERT can end the test while emulation is still on. The command that switches it
    // on also switches it off, so it is sent only when the state says it is needed. The
    // application may be missing if the setup failed.
    void TearDown() override {
        if (m_app && m_app->State().emulation) m_app->Router().Dispatch(CAppLink::kCmdEmulation);
        ActionBlocksWindowTest::TearDown();
    }
    // The button form and the widget drawn for it are separate objects joined by an id. The widget
    // has to be looked up again after the screen is reopened, and the result is null when none has
    // that id.
    CPushButtonWnd* WindowOf(const CButtonWin& button) {
        for (CPushButtonWnd* w : m_view->viewport()->findChildren<CPushButtonWnd*>())
            if (w->Id() == button.ChildWindow()) return w;
        return nullptr;
    }
    // Gives the raw 32 bits as the server holds them, so analog values have to be compared through
    // bit_cast and not as numbers.
    uint32_t ServerValue(uint16_t channel) {
        uint32_t raw = 0;
        m_app->ChannelLink().Link().Values()->ReadValue(channel, 0, &raw);
        return raw;
    }
    QTimer m_outer;
    QTimer m_inner;
};

TEST_F(ButtonCommandsWindowTest, CommandsGivenThroughTheBlocksSurviveASaveAndRunInEmulation) {
    // The target: a Dynamic Text form beside the place of the button.
    auto made = CreateItemByKind(kKindDynamicText, m_node->Context());
    made->SetItemRect(CRect(300, 300, 420, 260));
    auto* target = static_cast<CCtl*>(m_screen->Root().AddChild(std::move(made), false, m_screen));
    target->SetOwnerWnd(m_view->Id());
    // The id is kept because it is saved with the form, while the pointer is of no use once the
    // node has been unloaded.
    const int32_t targetId = target->ItemId();

    // A Button drawn out with its tool, then selected with a click.
    ClickTool(kToolButton);
    Drag(At(40, 300), At(160, 260));
    m_app->Router().Dispatch(kToolSelectItem);
    CButtonWin* button = dynamic_cast<CButtonWin*>(LastDynamic());
    ASSERT_NE(button, nullptr);
    m_view->ClearSelection(false);
    CPushButtonWnd* window = WindowOf(*button);
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    ASSERT_TRUE(Actions().HasControls());

    // "Sending to channel": Tank's Setpoint chosen in the binding block, 7 typed.
    m_prompts.OnDialog(QStringLiteral("CSelectChannelDlg"), [this](IModalDialog& m) {
        WhenModal(m_inner, [](QWidget* w) {
            auto* objects = w->findChild<QComboBox*>(QString::number(CBindBlock::kObjectList));
            ASSERT_NE(objects, nullptr);
            objects->setFocus();
            QTest::keyClick(objects, Qt::Key_End);
            // The object comes first, since it decides which channels are listed. Tank has "Level"
            // and then "Setpoint", so End takes "Setpoint".
            auto* channels = w->findChild<QComboBox*>(QString::number(CBindBlock::kChannelList));
            ASSERT_NE(channels, nullptr);
            channels->setFocus();
            QTest::keyClick(channels, Qt::Key_End);
            ClickButton(w, QDialogButtonBox::Ok);
        });
        return m.ExecWidget(&Frame());
    });
    QString shown[2];
    m_prompts.OnDialog(QStringLiteral("CSendChanDlg"), [this, &shown](IModalDialog& m) {
        WhenModal(m_outer, [&shown](QWidget* w) {
            auto* choose = w->findChild<QPushButton*>(QStringLiteral("2148"));
            ASSERT_NE(choose, nullptr);
            choose->click();
            const int ids[] = {1006, 1007};
            for (int i = 0; i < 2; ++i)
                if (auto* label = w->findChild<QLabel*>(QString::number(ids[i])))
                    shown[i] = label->text();
            auto* value = w->findChild<QLineEdit*>(QStringLiteral("2050"));
            ASSERT_NE(value, nullptr);
            value->clear();
            QTest::keyClicks(value, QStringLiteral("7"));
            ClickButton(w, QDialogButtonBox::Ok);
        });
        return m.ExecWidget(&Frame());
    });
    AddByMenu(kSendValue);
    EXPECT_EQ(shown[0], QStringLiteral("Tank"));
    EXPECT_EQ(shown[1], QStringLiteral("Setpoint"));

    // "Open/Close": the target clicked on the view, then OK.
    AddByMenu(kHideShow);
    CControlledItemsDlg& pick = m_view->ControlledItems();
    ASSERT_TRUE(pick.IsPicking());
    // In editing only a form's outline takes the click.
    Click(At(300, 280));
    // The click at x 300 hits the target's left edge, halfway between its y values 260 and 300.
    EXPECT_EQ(pick.Chosen(), std::vector<CSkvItem*>{target});
    ASSERT_NE(pick.Window(), nullptr);
    auto* ok = pick.Window()->findChild<QPushButton*>(QStringLiteral("ok"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(Actions().GetControlledItems(), std::vector<int32_t>{targetId});
    ASSERT_EQ(Actions().List().records.size(), 2u);
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    ASSERT_NE(button->Commands(), nullptr);
    ASSERT_EQ(button->Commands()->Count(), 2u);

    // Saved with the editor's command, unloaded and loaded again.
    Tree().SelectNode(m_node);
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdSave));
    EXPECT_FALSE(m_node->IsModified());
    // Unloading right after saving must ask nothing, as there are no changes left to lose. The
    // check for shown messages below relies on that.
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdUnload));
    ASSERT_FALSE(m_node->IsLoaded());
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdLoad));
    ASSERT_TRUE(m_node->IsLoaded());
    // Screen, view, button and target are all taken anew from here on, because the earlier
    // pointers belong to the node as it was before unloading.
    m_screen = m_node->Groups()[0].screens[0].get();
    Tree().SelectScreen(m_screen);
    m_view = Frame().OpenSelectedScreen();
    ASSERT_NE(m_view, nullptr);
    button = nullptr;
    target = nullptr;
    for (const auto& form : m_screen->Root().DynamicChildren()) {
        // The button is known by its class, the target by the id kept from before the save
        // together with its kind. Finding it shows that the id survived, which the "Open/Close"
        // action depends on.
        if (auto* b = dynamic_cast<CButtonWin*>(form.get())) button = b;
        auto* ctl = dynamic_cast<CCtl*>(form.get());
        if (ctl && ctl->ItemId() == targetId && ctl->GetKind() == kKindDynamicText) target = ctl;
    }
    ASSERT_NE(button, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(target->State() & CSkvItem::kStateHidden);

    // In emulation a click on the button writes 7 into Setpoint and hides the target.
    ASSERT_TRUE(m_app->ChannelLink().Link().LoginToServer(QStringLiteral("chief"),
                                                          QStringLiteral("boiler"), true));
    ASSERT_TRUE(m_app->Router().Dispatch(CAppLink::kCmdEmulation));
    ASSERT_TRUE(m_app->State().emulation);
    // Checked before the click, so that the wait below cannot be met by a value that was there
    // already.
    EXPECT_EQ(ServerValue(kSetpoint), std::bit_cast<uint32_t>(0.0f));
    window = WindowOf(*button);
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 20));
    // The value is written through the server link, so it is waited for and not read at once.
    EXPECT_TRUE(WaitFor([&] { return ServerValue(kSetpoint) == std::bit_cast<uint32_t>(7.0f); }));
    EXPECT_TRUE(target->State() & CSkvItem::kStateHidden);
}

}  // namespace
