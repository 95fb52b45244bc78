/*
 * Turns a command list into plain records and rebuilds a list from them, keeping the order both
 * ways. Type, restore flag and parameters pass through the record. Relink commands also depend on
 * the target list, which must still hold the old ones when the records come back.
 */
#include "forms/actionrecord.h"

#include "forms/commandlist.h"
#include "forms/relinkcommand.h"
#include "items/ctl.h"

std::vector<ActionRecord> CommandsToRecords(const CCommandList* list) {
    std::vector<ActionRecord> records;
    if (!list) return records;
    records.reserve(list->Commands().size());
    for (const auto& command : list->Commands()) {
        ActionRecord record;
        record.type = command->Type();
        record.flags = command->RestoresValue() ? ActionRecord::kFlagRestore : 0;
        command->ToParams(record.params);
        records.push_back(std::move(record));
    }
    return records;
}

void RecordsToCommands(CCommandList& list, std::span<const ActionRecord> records) {
    // A relink table has no parameters in a record; the list's own relink
    // commands carry theirs over, in order, rather than losing them.
    std::vector<std::unique_ptr<CCommand>> relinks;
    // The clones have to be taken before RemoveAll empties the list.
    for (const auto& command : list.Commands())
        if (command->Type() == kCmdRelink) relinks.push_back(command->Clone());
    size_t nextRelink = 0;

    list.RemoveAll();
    for (const ActionRecord& record : records) {
        const uint32_t code =
            record.type | (record.flags & ActionRecord::kFlagRestore ? CCommand::kRestoreValue : 0);
        std::unique_ptr<CCommand> command;
        // Pairing is by position: with two old relinks and three relink records, the third is made
        // new by Create. Clones left over are dropped.
        if (record.type == kCmdRelink && nextRelink < relinks.size()) {
            command = std::move(relinks[nextRelink++]);
            command->SetTypeCode(code);
        } else {
            command = CCommand::Create(code);
            // A code that yields no command is skipped, so the list can end up shorter than the
            // records.
            if (!command) continue;
            command->FromParams(record.params);
        }
        list.Append(std::move(command));
    }
}

void RecordsToCommands(CCtl& form, std::span<const ActionRecord> records) {
    auto* list = dynamic_cast<CCommandList*>(form.Commands());
    // The cast gives null for a missing list and for one of another type; both get a new list.
    if (!list) {
        form.SetCommands(std::make_unique<CCommandList>());
        list = static_cast<CCommandList*>(form.Commands());
    }
    RecordsToCommands(*list, records);
}
