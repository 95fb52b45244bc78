#pragma once
// Conversion between a command list and the action records of the style
// bar's editors (items/actionrecord.h).

#include <span>
#include <vector>

#include "items/actionrecord.h"

class CCommandList;
class CCtl;

// One record per command in list order; empty for a missing list. Value
// commands give operand (when stored), source id, channel, attribute and
// mask; hide/show one identifier per target; run-program its two texts.
std::vector<ActionRecord> CommandsToRecords(const CCommandList* list);
// Replaces the list's commands by one command per record of a known type;
// records of other types are skipped. Flags and access mask stay.
void RecordsToCommands(CCommandList& list, std::span<const ActionRecord> records);
// The same for a form's list, which is made when the form has none.
void RecordsToCommands(CCtl& form, std::span<const ActionRecord> records);
