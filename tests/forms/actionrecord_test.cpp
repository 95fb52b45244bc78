// Commands to action records and back.

#include "forms/actionrecord.h"

#include <gtest/gtest.h>

#include "commandfixtures.h"
#include "forms/hideshowcommand.h"
#include "forms/jumpcommand.h"
#include "forms/relinkcommand.h"
#include "forms/runprogramcommand.h"
#include "forms/sendvaluecommand.h"

namespace {

ActionParam N(uint32_t v) {
    return ActionParam::Number(v);
}

// Two lists are compared through everything Write puts out, so a difference shows even in data
// that has no getter.
QByteArray Bytes(const CCommandList& list) {
    BinaryWriter w;
    list.Write(w);
    return w.Take();
}

// A list of every kind of parameter set.
void Fill(CCommandList& list) {
    // Flags and mask belong to the list, not to a command, and no record has a field for them.
    // Later tests use these values to see that a rebuild leaves them alone.
    list.SetFlags(0x3);
    list.SetAccessMask(0x21);
    // The restore option is a bit inside the type code. In a record it is split off: type 1 with
    // kFlagRestore.
    auto direct = std::make_unique<CSendValueCommand>(kCmdSendValue | CCommand::kRestoreValue);
    direct->SetOperand(5);
    direct->SetSourceId(3);
    direct->SetChannel(7);
    direct->SetAttribute(2);
    direct->SetMask(0x10);
    list.Append(std::move(direct));
    auto addOne = std::make_unique<CAddOneCommand>();
    // Only the channel is set, so the expected record also pins the defaults: source 0, attribute
    // 0 and mask 0xFFFF.
    addOne->SetChannel(8);
    list.Append(std::move(addOne));
    auto hider = std::make_unique<CHideShowCommand>();
    hider->SetTargets({11, 12});
    list.Append(std::move(hider));
    auto relink = std::make_unique<CRelinkCommand>();
    relink->SetEntries({{1, 2, 3, 0}});
    relink->SetTarget(9);
    list.Append(std::move(relink));
    list.Append(CCommand::Create(kCmdComment));
    auto run = std::make_unique<CRunProgramCommand>();
    run->SetProgram(QStringLiteral("note.exe"));
    list.Append(std::move(run));
    auto jump = std::make_unique<CJumpCommand>();
    jump->SetScreen(42);
    list.Append(std::move(jump));
}

}  // namespace

TEST(ActionRecordTest, CommandsGiveTheirParameters) {
    CCommandList list;
    Fill(list);
    const std::vector<ActionRecord> records = CommandsToRecords(&list);
    // One record per command, in list order, each holding type, flags and parameters. Send Value
    // gives operand, source, channel, attribute and mask; the add-one command has no operand, so
    // its channel 8 comes second, not third.
    const std::vector<ActionRecord> expected = {
        {1, ActionRecord::kFlagRestore, {N(5), N(3), N(7), N(2), N(0x10)}},
        {5, 0, {N(0), N(8), N(0), N(0xFFFF)}},
        {12, 0, {N(11), N(12)}},
        {29, 0, {}},
        {21, 0, {}},
        {35, 0, {ActionParam::Text(QStringLiteral("note.exe")), ActionParam::Text(QString())}},
        {25, 0, {N(42)}},
    };
    EXPECT_EQ(records, expected);
    EXPECT_TRUE(CommandsToRecords(nullptr).empty());
}

TEST(ActionRecordTest, RecordsRebuildTheSameList) {
    CCommandList list;
    Fill(list);
    // Taken before the rebuild, because RecordsToCommands changes the list in place.
    const QByteArray before = Bytes(list);
    const std::vector<ActionRecord> records = CommandsToRecords(&list);
    // The relink table, which records cannot carry, survives the round trip.
    RecordsToCommands(list, records);
    EXPECT_EQ(Bytes(list).toHex(' '), before.toHex(' '));
}

TEST(ActionRecordTest, UnknownRecordsAreSkippedAndTheListOptionsStay) {
    CCommandList list;
    Fill(list);
    const std::vector<ActionRecord> records = {
        {2, 0, {}},
        {10, ActionRecord::kFlagRestore, {N(1), N(0), N(4), N(0), N(0xFFFF)}},
        {32, 1, {N(6)}},
    };
    // The seven commands of Fill give way to two: type 2 builds nothing, while 10 and 32 each
    // build one.
    RecordsToCommands(list, records);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Flags(), 0x3);
    EXPECT_EQ(list.AccessMask(), 0x21);
    // The record's flag goes back into the type code as the restore bit.
    EXPECT_EQ(list.At(0)->TypeCode(), 10u | CCommand::kRestoreValue);
    EXPECT_EQ(static_cast<CSendValueCommand*>(list.At(0))->Channel(), 4);
    EXPECT_EQ(list.At(1)->TypeCode(), 32u);  // bit 0 builds nothing
}

TEST(ActionRecordTest, FormGetsAListWhenItHasNone) {
    CommandContext ctx;
    TestForm form(&ctx);
    const std::vector<ActionRecord> records = {{25, 0, {N(3)}}};
    RecordsToCommands(form, records);
    auto* list = dynamic_cast<CCommandList*>(form.Commands());
    ASSERT_TRUE(list);
    // The list made for the form gets mask 255, since the records supply none.
    EXPECT_EQ(list->AccessMask(), 255);
    EXPECT_EQ(static_cast<CJumpCommand*>(list->At(0))->Screen(), 3);

    // Through the list's seam too; an empty text is no text.
    const std::vector<ActionRecord> run = {
        {35, 0, {ActionParam::Text(QString()), ActionParam::Text(QStringLiteral("-v"))}}};
    // The form's list is refilled, not replaced, so the pointer fetched above still serves and
    // At(0) is now the run command.
    ASSERT_TRUE(form.Commands()->FromActionRecords(run.data(), run.size()));
    auto* program = static_cast<CRunProgramCommand*>(list->At(0));
    EXPECT_FALSE(program->Program());
    EXPECT_EQ(program->Parameters(), QStringLiteral("-v"));
    std::vector<ActionRecord> back;
    ASSERT_TRUE(form.Commands()->ToActionRecords(back));
    EXPECT_EQ(back.size(), 1u);
    // A null array with a count above zero is refused.
    EXPECT_FALSE(form.Commands()->FromActionRecords(nullptr, 1));
    ASSERT_TRUE(form.Commands()->SetOptions(0x4, 0x10));
    EXPECT_EQ(list->Flags(), 0x4);
    EXPECT_EQ(list->AccessMask(), 0x10);
}
