// Running a list (rights, confirmation, sound, state) and the commands that
// do not compute a value: hide/show, jump, relink, comment, acknowledgments
// and starting a program; and the forms the commands name through removal,
// restore and copies.

#include <gtest/gtest.h>

#include "commandfixtures.h"
#include "forms/ackcommand.h"
#include "forms/commentcommand.h"
#include "forms/hideshowcommand.h"
#include "forms/jumpcommand.h"
#include "forms/relinkcommand.h"
#include "forms/runprogramcommand.h"
#include "forms/sendvaluecommand.h"
#include "items/objectctl.h"

namespace {

constexpr WindowId kView = 1;

// Holds one form on channel 5 that runs the commands, in emulation and inside a screen view, plus
// further forms for commands to name by identifier. Tests change ctx to set rights, answers and
// failures, then read back what the fakes in it recorded.
class FormCommandTest : public ::testing::Test {
protected:
    FormCommandTest() : form(&ctx) {
        ctx.windows[kView] = WindowKind::ScreenView;
        ctx.emulating = true;
        form.SetItemRect(CRect(0, 0, 100, 100));
        form.SetOwnerWnd(kView);
        // The integer flag lets the tests hand plain numbers to SetValue; without it the same bits
        // would be read as a float.
        form.SetBinding({0, 5, 0, CCtl::kValueInteger}, false);
    }

    // A form of the screen with an identifier the host finds it by.
    TestForm& AddForm(int32_t id) {
        auto f = std::make_unique<TestForm>(&ctx);
        f->SetItemId(id);
        f->SetOwnerWnd(kView);
        // The host holds a plain pointer while others owns the form. A test that deletes a form
        // has to take it out of this map as well.
        ctx.host.forms[id] = f.get();
        others.push_back(std::move(f));
        return *others.back();
    }

    // Replaces the list of the form and hands over ownership. The returned reference stays usable
    // as long as the form keeps this list.
    CCommandList& GiveList(uint16_t flags, uint8_t access = 0xFF) {
        auto list = std::make_unique<CCommandList>();
        list->SetFlags(flags);
        list->SetAccessMask(access);
        CCommandList& raw = *list;
        form.SetCommands(std::move(list));
        return raw;
    }

    // Declared first because the forms are built with its address; members are destroyed in
    // reverse order, so it also outlives them.
    CommandContext ctx;
    TestForm form;
    std::vector<std::unique_ptr<TestForm>> others;
};

// Makes a command that sends the given operand to the channel; tests use the resulting write as
// the sign that a list ran.
std::unique_ptr<CCommand> Direct(uint16_t channel, uint32_t operand) {
    auto c = std::make_unique<CSendValueCommand>();
    c->SetChannel(channel);
    c->SetOperand(operand);
    return c;
}

}  // namespace

// ----- running a list -----

TEST_F(FormCommandTest, RefusedRightsRunNothingAndAskNothing) {
    // Rights 0x01 and access mask 0x02 share no bit, so the list has to refuse. Confirmation and
    // sound are both switched on so that a check made too late would show as a prompt or a beep.
    ctx.operatorRights = 0x01;
    ctx.channels.channels[5].valueFlags = 1;
    CCommandList& list = GiveList(CCommandList::kConfirm | CCommandList::kSound, 0x02);
    list.Append(Direct(5, 1));
    EXPECT_FALSE(list.Execute(form));
    EXPECT_TRUE(ctx.channels.writes.empty());
    EXPECT_TRUE(ctx.host.prompts.ShownMessages().empty());
    EXPECT_EQ(ctx.beeps, 0);
    // The form's own click beeps for the refused right.
    EXPECT_FALSE(form.RunCommands());
    EXPECT_EQ(ctx.beeps, 1);
}

// The same click is made twice, first answered with Cancel and then with OK, so the answer is the
// only difference between the two results.
TEST_F(FormCommandTest, CancelledConfirmationRunsNothingAndDoesNotBeep) {
    ctx.channels.channels[5].valueFlags = 1;
    CCommandList& list = GiveList(CCommandList::kConfirm | CCommandList::kSound);
    list.Append(Direct(5, 1));
    ctx.host.prompts.QueueAnswer(PromptAnswer::Cancel);
    // The click counts as handled even though the operator cancels. A refused right, in contrast,
    // makes the click return false.
    ASSERT_TRUE(form.OnLButtonUp(kView, 10, 10, nullptr, 0));
    ASSERT_EQ(ctx.host.prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(ctx.host.prompts.ShownMessages()[0].text, QStringLiteral("Confirm The Action!"));
    EXPECT_EQ(ctx.host.prompts.ShownMessages()[0].buttons, PromptButtons::OkCancel);
    EXPECT_TRUE(ctx.channels.writes.empty());
    EXPECT_EQ(ctx.beeps, 0);

    // OK runs the commands, then the sound.
    ctx.host.prompts.QueueAnswer(PromptAnswer::Ok);
    ASSERT_TRUE(form.OnLButtonUp(kView, 10, 10, nullptr, 0));
    EXPECT_EQ(ctx.channels.writes.size(), 1u);
    EXPECT_EQ(ctx.beeps, 1);

    // Without prompts nothing can confirm.
    ctx.host.hasPrompts = false;
    EXPECT_FALSE(list.Execute(form));
    // Still the one write from the OK run: a list that needs confirmation refuses when it cannot
    // ask.
    EXPECT_EQ(ctx.channels.writes.size(), 1u);
}

TEST_F(FormCommandTest, CommandsRunInOrderAndAFailureDoesNotStopThem) {
    CCommandList& list = GiveList(0);
    list.Append(Direct(5, 1));
    list.Append(std::make_unique<CAckCommand>());
    // The first command's write fails. The entry in acknowledged then proves that the second
    // command ran all the same, and Execute still reports true because the list itself was allowed
    // to run.
    ctx.channels.writeResult = E_FAIL;
    EXPECT_TRUE(list.Execute(form));
    EXPECT_EQ(form.acknowledged, std::vector<bool>{false});
}

// The jump command has no state to offer (-1), so the list passes on to the next command. That
// one, with operand 3, gives 0 while the form's value is 3 and 1 when it is 4. A list with no
// opinion at all answers -1.
TEST_F(FormCommandTest, ListStateIsTheFirstOpinion) {
    CCommandList& list = GiveList(0);
    list.Append(std::make_unique<CJumpCommand>());
    list.Append(Direct(5, 3));
    form.SetValue(3, 0);
    EXPECT_EQ(list.GetState(form), 0);
    form.SetValue(4, 0);
    EXPECT_EQ(list.GetState(form), 1);
    CCommandList none;
    none.Append(std::make_unique<CJumpCommand>());
    EXPECT_EQ(none.GetState(form), -1);
}

// ----- hide and show -----

TEST_F(FormCommandTest, HideShowSwapsEveryTarget) {
    TestForm& shown = AddForm(11);
    TestForm& hidden = AddForm(12);
    // One target starts hidden and the other shown, so the test tells flipping each target by its
    // own state from setting both alike.
    hidden.SetHidden(kView, true);
    CHideShowCommand command;
    command.SetTargets({11, 12, 99});  // 99 is on no screen
    command.Execute(form);
    EXPECT_TRUE(shown.State() & CSkvItem::kStateHidden);
    EXPECT_FALSE(hidden.State() & CSkvItem::kStateHidden);
    command.Execute(form);
    EXPECT_FALSE(shown.State() & CSkvItem::kStateHidden);
    EXPECT_TRUE(hidden.State() & CSkvItem::kStateHidden);
}

TEST_F(FormCommandTest, HideShowSkipsTargetsWithoutWindowAndFreedForms) {
    TestForm& windowless = AddForm(11);
    windowless.DetachWnd();
    AddForm(12);
    CHideShowCommand command;
    command.SetTargets({11, 12});
    // The second target is deleted: the screen no longer finds it.
    ctx.host.forms.erase(12);
    // The form is really freed here, after its host entry is gone. The command has to look up
    // identifiers when it runs; a kept pointer would now dangle.
    others.pop_back();
    command.Execute(form);
    EXPECT_FALSE(windowless.State() & CSkvItem::kStateHidden);
}

// The steps build on each other: the target list left by one is the starting point of the next, so
// moving or removing a step changes the expected lists after it.
TEST_F(FormCommandTest, TargetsThroughRemovalRestoreAndCopies) {
    TestForm& a = AddForm(11);
    TestForm& b = AddForm(12);
    TestForm& c = AddForm(13);
    CCommandList& list = GiveList(0);
    auto hider = std::make_unique<CHideShowCommand>();
    hider->SetTargets({11, 12, 13});
    CHideShowCommand& h = *hider;
    list.Append(std::move(hider));

    // Deleted with undo kept, then undone: back in its place.
    form.OnItemRemoved(b, true);
    // Place matters as well as presence: 12 has to return between 11 and 13, not at the end.
    EXPECT_EQ(h.Targets(), (std::vector<int32_t>{11, 13}));
    form.OnItemRestored(b);
    EXPECT_EQ(h.Targets(), (std::vector<int32_t>{11, 12, 13}));
    // Deleted for good: a restore of it changes nothing.
    form.OnItemRemoved(a, false);
    form.OnItemRestored(a);
    EXPECT_EQ(h.Targets(), (std::vector<int32_t>{12, 13}));
    // Forms that are no target, and static forms, are ignored.
    CSkvItem plain(&ctx);
    form.OnItemRemoved(plain, true);
    EXPECT_EQ(h.Targets(), (std::vector<int32_t>{12, 13}));

    // Copies: 12 was copied as 22; 13 was not copied and is dropped.
    TestForm& copyOfB = AddForm(22);
    // Sources and copies pair up by position. 12 belongs to b at position 1, so it becomes 22, the
    // identifier at position 1 of the copies. 13 has no source here. 11 is already off the list,
    // so the first pair has no effect.
    CSkvItem* sources[] = {&a, &b};
    CSkvItem* copies[] = {&copyOfB, &copyOfB};
    list.RetargetCopies(sources, copies);
    EXPECT_EQ(h.Targets(), (std::vector<int32_t>{22}));

    // An Object duplicated: the target at the same place in the copy.
    TestForm source(&ctx), copy(&ctx);
    TestForm& inCopy = AddForm(31);
    // Target 22 is the second child of source, and the second child of copy is 31, so 31 is
    // expected. The first children, 13 and 12, are there to catch a match by the wrong position.
    ctx.host.children[&source] = {&c, &copyOfB};
    ctx.host.children[&copy] = {&b, &inCopy};
    form.RemapBetweenObjects(&source, &copy);
    EXPECT_EQ(h.Targets(), (std::vector<int32_t>{31}));

    // After loading, identifiers no form has are dropped.
    h.SetTargets({31, 40});
    form.ResolveReferences(&form);
    EXPECT_EQ(h.Targets(), (std::vector<int32_t>{31}));

    // A clone names the same forms but not the ones kept for undo.
    form.OnItemRemoved(inCopy, true);
    auto clone = h.Clone();
    // The removal took 31 off the original's list but kept it for undo. The clone was made after
    // that, so it starts empty and has nothing to bring back.
    clone->OnItemRestored(inCopy);
    EXPECT_TRUE(static_cast<CHideShowCommand&>(*clone).Targets().empty());

    // A screen's root just read: its children are not yet among the forms
    // the host knows, and are found in the Object itself.
    CObjectCtl root(&ctx);
    auto child = std::make_unique<TestForm>(&ctx);
    child->SetItemId(50);
    // The root takes ownership, and the child is deliberately not put in ctx.host.forms, so the
    // lookup through the host cannot find it.
    root.AddChild(std::move(child), false);
    h.SetTargets({50, 31});
    form.ResolveReferences(&root);
    // 31 is still known to the host but is no child of root, so resolving against root drops it.
    EXPECT_EQ(h.Targets(), (std::vector<int32_t>{50}));
}

// ----- jump -----

TEST_F(FormCommandTest, JumpOpensAScreenTheOperatorMaySee) {
    // Each screen has a rights mask. The operator's 0x01 shares no bit with 0x04 of screen 3, but
    // matches 0x01 of screen 4.
    ctx.host.screens = {{3, 0x04}, {4, 0x01}};
    ctx.host.screenRights = 0x01;
    CJumpCommand jump;
    jump.SetScreen(3);
    jump.Execute(form);
    EXPECT_TRUE(ctx.host.opened.empty());
    jump.SetScreen(4);
    jump.Execute(form);
    jump.SetScreen(5);  // no such screen
    jump.Execute(form);
    // Three jumps were tried, and one opened: screen 3 is refused by rights and screen 5 does not
    // exist.
    EXPECT_EQ(ctx.host.opened, std::vector<int32_t>{4});
}

TEST_F(FormCommandTest, JumpFollowsScreenRenumbering) {
    CJumpCommand jump;
    jump.SetScreen(3);
    // 3 is listed twice and the first pair wins, giving 30 rather than 31.
    const ScreenRenumber pairs[] = {{2, 20}, {3, 30}, {3, 31}};
    jump.RenumberScreens(pairs);
    EXPECT_EQ(jump.Screen(), 30);
    // An empty list means nothing was renumbered, so the screen stays. In a list with pairs, a
    // screen that is not among the old numbers is taken as gone: 30 is not there, so the second
    // pass ends at -1.
    jump.RenumberScreens({});
    EXPECT_EQ(jump.Screen(), 30);
    jump.RenumberScreens(pairs);
    EXPECT_EQ(jump.Screen(), -1);
    jump.Execute(form);
    EXPECT_TRUE(ctx.host.opened.empty());
}

// ----- relink -----

TEST_F(FormCommandTest, RelinkBindsTheTargetToTheEntryTheValuePicks) {
    TestForm& target = AddForm(20);
    CRelinkCommand relink;
    // Each entry holds source, channel, attribute and value flags. The form's value is the
    // zero-based index, so 2 picks the last entry: source 2, channel 102, attribute 4.
    relink.SetEntries({{1, 100, 2, 1}, {1, 101, 3, 0}, {2, 102, 4, 1}});
    relink.SetTarget(20);
    // -1 stands for no entry picked yet, so the first value is not taken for a repeat.
    relink.SetCurrentIndex(-1);
    form.SetValue(2, 0);
    relink.Execute(form);
    EXPECT_EQ(target.Channel(), 102);
    EXPECT_EQ(target.Attribute(), 4);
    EXPECT_EQ(target.SourceId(), 2);
    EXPECT_EQ(ctx.host.tableRefreshes, 1);
    // The same value again, or one outside the table, does nothing.
    target.SetChannel(7);
    // Channel 7 is a marker that any new binding would overwrite. The values tried are 2 again, 3
    // as the first index past the table, and -1 as an unsigned number far beyond it.
    relink.Execute(form);
    form.SetValue(3, 0);
    relink.Execute(form);
    form.SetValue(uint32_t(-1), 0);
    relink.Execute(form);
    EXPECT_EQ(target.Channel(), 7);
    EXPECT_EQ(ctx.host.tableRefreshes, 1);
    // A float value is truncated.
    form.SetValueFlags(0);
    // With the integer flag off, the bits are read as a float. 1.9 gives index 1 and channel 101;
    // rounding would give 2 and channel 102.
    form.SetValue(Bits(1.9f), 0);
    relink.Execute(form);
    EXPECT_EQ(target.Channel(), 101);
}

TEST_F(FormCommandTest, RelinkTargetThroughDeletionAndUndo) {
    TestForm& target = AddForm(20);
    CRelinkCommand relink;
    relink.SetEntries({{0, 1, 0, 0}, {0, 2, 0, 0}});
    relink.SetTarget(20);
    relink.OnItemRemoved(target, true);
    // 0 means no target. A removal with undo remembers the identifier for the restore, while a
    // final removal forgets it.
    EXPECT_EQ(relink.Target(), 0);
    relink.OnItemRestored(target);
    EXPECT_EQ(relink.Target(), 20);
    relink.OnItemRemoved(target, false);
    relink.OnItemRestored(target);
    EXPECT_EQ(relink.Target(), 0);
    form.SetValue(1, 0);
    relink.Execute(form);
    // The host still finds form 20 and value 1 names a valid entry, so it is the command's own
    // empty target that keeps the channel at 0.
    EXPECT_EQ(target.Channel(), 0);
}

TEST_F(FormCommandTest, RelinkEntriesInLibraryObjects) {
    CRelinkCommand relink;
    relink.SetEntries({{0, 9, 0, 0}, {0, 55, 0, 0}});
    ObjChannelRec object[2];
    object[0].channel = 30;
    object[1].channel = 9;
    // Channels become positions in the Object's table: 9 is at position 1. 55 is not in the table
    // and becomes 0, the position of channel 30, which is why it comes back as 30 below.
    relink.ChannelsToIndexes(object);
    EXPECT_EQ(relink.Entries()[0].channel, 1);
    EXPECT_EQ(relink.Entries()[1].channel, 0);
    ObjChannelRec channels[1];
    channels[0].channel = 9;
    channels[0].flags = 1;
    // The way back reads the channel at each position and sets the source to 6. Flags come from
    // the channel record with the same number: 9 has one with flag 1, while 30 has none and ends
    // with 0.
    relink.IndexesToChannels(6, object, channels);
    EXPECT_EQ(relink.Entries()[0].channel, 9);
    EXPECT_EQ(relink.Entries()[0].valueFlags, 1);
    EXPECT_EQ(relink.Entries()[0].sourceId, 6);
    EXPECT_EQ(relink.Entries()[1].channel, 30);
    EXPECT_EQ(relink.Entries()[1].valueFlags, 0);
}

// ----- operator commands -----

TEST_F(FormCommandTest, CommentIsAskedAndWrittenWithTimeAndClient) {
    ctx.operatorId = 17;
    CCommentCommand comment;
    // The answer is optional: a text is sent, an empty text is not, and no value at all stands for
    // a cancelled question.
    ctx.host.commentAnswer = QStringLiteral("Valve checked");
    comment.Execute(form);
    ASSERT_EQ(ctx.host.comments.size(), 1u);
    EXPECT_EQ(ctx.host.comments[0].client, 17);
    EXPECT_EQ(ctx.host.comments[0].time, ctx.host.now);
    EXPECT_EQ(ctx.host.comments[0].text, QStringLiteral("Valve checked"));
    EXPECT_EQ(ctx.host.commentParents, std::vector<WindowId>{kView});

    // Empty or cancelled: nothing sent; outside emulation or without a
    // channel base nothing is asked.
    ctx.host.commentAnswer = QString();
    comment.Execute(form);
    ctx.host.commentAnswer.reset();
    comment.Execute(form);
    EXPECT_EQ(ctx.host.comments.size(), 1u);
    // Each question adds a parent window to this list, so an unchanged size shows that the
    // operator was not even asked, not just that nothing was sent.
    const size_t asked = ctx.host.commentParents.size();
    ctx.emulating = false;
    comment.Execute(form);
    ctx.emulating = true;
    ctx.connected = false;
    comment.Execute(form);
    EXPECT_EQ(ctx.host.commentParents.size(), asked);
}

TEST_F(FormCommandTest, Acknowledgments) {
    CAckCommand().Execute(form);
    EXPECT_EQ(form.acknowledged, std::vector<bool>{false});

    CAckUserMsgCommand message;
    message.Execute(form);  // no message number
    EXPECT_TRUE(ctx.host.acks.empty());
    message.SetMessageNumber(8);
    // The host refuses, so the form must not be acknowledged: its count stays at 1, from the first
    // command.
    ctx.host.ackResult = E_NOINTERFACE;
    message.Execute(form);
    EXPECT_EQ(form.acknowledged.size(), 1u);
    ctx.host.ackResult = S_OK;
    message.Execute(form);
    // The host records refused attempts too, so the accepted one is at index 1.
    ASSERT_EQ(ctx.host.acks.size(), 2u);
    EXPECT_EQ(ctx.host.acks[1].number, 8);
    EXPECT_EQ(ctx.host.acks[1].time, ctx.host.now);
    EXPECT_EQ(form.acknowledged.size(), 2u);

    CAckLastAlarmCommand alarm;
    alarm.Execute(form);  // the channel base lacks the form's channel
    EXPECT_EQ(ctx.host.attributeTextQueries, 0);
    // Indexing alone creates the entry with default values, and that is enough for the command to
    // find the channel and go on to the host query.
    ctx.channels.channels[5];
    ctx.host.attributeTextResult = E_FAIL;
    alarm.Execute(form);
    // The query failed, so the count stays at 2; the form is acknowledged only after the query
    // succeeds.
    EXPECT_EQ(form.acknowledged.size(), 2u);
    ctx.host.attributeTextResult = S_OK;
    alarm.Execute(form);
    EXPECT_EQ(form.acknowledged.size(), 3u);
}

TEST_F(FormCommandTest, RunProgramStartsWithAnArgumentList) {
    CRunProgramCommand run;
    run.SetProgram(QStringLiteral("C:\\Tools\\report.exe"));
    // Spaces separate the arguments, and quotes hold a path with a space together and are then
    // removed. The semicolon and $HOME have to arrive as ordinary text, as no shell reads them.
    run.SetParameters(QStringLiteral("\"C:\\My Data\\day.txt\" /q; rm -rf $HOME"));
    // No answer is queued in this test, so it relies on the default answer of the prompts letting
    // the program start.
    run.Execute(form);
    ASSERT_EQ(ctx.host.started.size(), 1u);
    EXPECT_EQ(ctx.host.started[0].program, QStringLiteral("C:\\Tools\\report.exe"));
    EXPECT_EQ(ctx.host.started[0].arguments,
              (QStringList{QStringLiteral("C:\\My Data\\day.txt"), QStringLiteral("/q;"),
                           QStringLiteral("rm"), QStringLiteral("-rf"), QStringLiteral("$HOME")}));

    run.SetParameters(std::nullopt);
    run.Execute(form);
    EXPECT_TRUE(ctx.host.started[1].arguments.isEmpty());

    // Nothing without a program, and nothing outside emulation.
    run.SetProgram(QString());
    run.Execute(form);
    run.SetProgram(QStringLiteral("report.exe"));
    ctx.emulating = false;
    run.Execute(form);
    // Only the first two runs are counted; the run with an empty program name and the one outside
    // emulation add nothing.
    EXPECT_EQ(ctx.host.started.size(), 2u);
}

TEST_F(FormCommandTest, RunProgramAsksNamingTheProgramFirst) {
    CRunProgramCommand run;
    run.SetProgram(QStringLiteral("report.exe"));
    ctx.host.prompts.QueueAnswer(PromptAnswer::Cancel);
    run.Execute(form);
    EXPECT_TRUE(ctx.host.started.empty());
    ASSERT_EQ(ctx.host.prompts.ShownMessages().size(), 1u);
    EXPECT_TRUE(ctx.host.prompts.ShownMessages()[0].text.contains(QStringLiteral("report.exe")));
    // With no way to ask, the program must not start, just as when the operator cancels.
    ctx.host.hasPrompts = false;
    run.Execute(form);
    EXPECT_TRUE(ctx.host.started.empty());
}

TEST_F(FormCommandTest, RunProgramRunsOnlyUnderTheAccessMask) {
    // Mask 0x08 shares no bit with rights 0x07, so both the click and the direct call are refused.
    // With rights 0x08 the same click starts the program.
    CCommandList& list = GiveList(0, 0x08);
    auto run = std::make_unique<CRunProgramCommand>();
    run->SetProgram(QStringLiteral("report.exe"));
    list.Append(std::move(run));
    ctx.operatorRights = 0x07;
    EXPECT_FALSE(form.OnLButtonUp(kView, 10, 10, nullptr, 0));
    EXPECT_FALSE(list.Execute(form));
    ctx.operatorRights = 0x08;
    EXPECT_TRUE(form.OnLButtonUp(kView, 10, 10, nullptr, 0));
    EXPECT_EQ(ctx.host.started.size(), 1u);
}

TEST_F(FormCommandTest, CommandsThatNeedTheHostDoNothingWithoutIt) {
    ctx.withHost = false;
    // The form is still entered in ctx.host.forms, so withHost alone is what keeps the command
    // from reaching it.
    AddForm(11);
    CHideShowCommand hider;
    hider.SetTargets({11});
    hider.Execute(form);
    EXPECT_FALSE(others[0]->State() & CSkvItem::kStateHidden);
    // Nothing is asserted after these calls; the point is that they return without a host to call.
    CJumpCommand().Execute(form);
    CCommentCommand().Execute(form);
    CRunProgramCommand run;
    run.SetProgram(QStringLiteral("x"));
    run.Execute(form);
    // Confirmation needs the prompts of the host, so the list refuses and its acknowledgment does
    // not run.
    CCommandList& list = GiveList(CCommandList::kConfirm);
    list.Append(std::make_unique<CAckCommand>());
    EXPECT_FALSE(list.Execute(form));
    EXPECT_TRUE(form.acknowledged.empty());
}
