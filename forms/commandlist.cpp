/*
 * Stores, runs and copies an ordered list of commands, and passes binding and target changes on to
 * each command in turn. A record holds flags, an access mask and a count, then a type code and
 * body per command; a body's length is known just to the command that reads it. Execute checks
 * rights and confirmation before the first command runs, and RestorePrevious is the matching step
 * on release. RegisterCommandLists has to run before forms ask the factory for a list.
 */
#include "forms/commandlist.h"

#include "forms/actionrecord.h"
#include "items/commandhost.h"
#include "items/ctl.h"
#include "platform/ui/prompts.h"

namespace {

std::unique_ptr<ICommandList> MakeCommandList() {
    return std::make_unique<CCommandList>();
}

// Asks "Confirm The Action!"; without prompts nothing can confirm.
bool Confirmed(CCtl& form) {
    // A missing host or missing prompts counts as a refusal, so Execute then runs no command.
    ICommandHost* host = form.Context().CommandHost();
    IPrompts* prompts = host ? host->Prompts() : nullptr;
    if (!prompts) return false;
    QString text = host->LoadString(CCommandList::kIdsConfirmAction);
    // The built-in text stands in when the host has no string for the id.
    if (text.isEmpty()) text = QStringLiteral("Confirm The Action!");
    return prompts->Message(text, QString(), PromptButtons::OkCancel, PromptIcon::None) ==
           PromptAnswer::Ok;
}

}  // namespace

void RegisterCommandLists() {
    ICommandList::SetFactory(&MakeCommandList);
}

CCommandList::~CCommandList() = default;

// ----- binary record -----

void CCommandList::Read(BinaryReader& r, CCtl& form, uint32_t count) {
    ReadBody(r, &form, &count);
}

// No outer count precedes this record, so there is nothing to compare the list's count with.
void CCommandList::ReadRecord(BinaryReader& r, CCtl* form) {
    ReadBody(r, form, nullptr);
}

void CCommandList::ReadBody(BinaryReader& r, CCtl* form, const uint32_t* expected) {
    const uint16_t flags = r.U16();
    // Records before 0x5000 have no mask byte. They get 255, all bits set, which is also the
    // default of a new list.
    const uint8_t accessMask = r.Format().AtLeast(0x5000) ? r.U8() : uint8_t(255);
    // Taken before the count is read, so that a mismatch is reported at the count's own position.
    const qint64 countAt = r.Pos();
    // Each command needs at least the 4 bytes of its type code, which is the size given to the
    // check. The check comes before the count is used to reserve memory.
    const uint32_t count = r.CheckCount(r.U32(), 4, "command");
    if (expected && *expected != count)
        r.FailAt(countAt, QStringLiteral("command list holds %1 commands, its form counts %2")
                              .arg(count)
                              .arg(*expected));
    // Built aside, so that a record that fails leaves the list as it was.
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const qint64 at = r.Pos();
        const uint32_t code = r.U32();
        std::unique_ptr<CCommand> command = CCommand::Create(code);
        // Nothing tells how long the body of an unknown command is.
        if (!command)
            r.FailAt(at, QStringLiteral("unknown command type %1 (type code 0x%2)")
                             .arg(code & 0xFFFF)
                             .arg(code, 8, 16, QLatin1Char('0')));
        // The type code is already consumed here, so the command reads just its body and must stop
        // exactly where the next type code begins.
        command->Read(r, form);
        commands.push_back(std::move(command));
    }
    m_flags = flags;
    m_accessMask = accessMask;
    m_commands = std::move(commands);
}

// Writes the layout ReadBody expects from 0x5000 on, with the mask byte even if the list came from
// an older record.
void CCommandList::Write(BinaryWriter& w) const {
    w.U16(m_flags);
    w.U8(m_accessMask);
    w.U32(uint32_t(m_commands.size()));
    for (const auto& command : m_commands) command->Write(w);
}

// ----- copying -----

void CCommandList::CopyFrom(const CCommandList& other) {
    if (&other == this) return;
    m_flags = other.m_flags;
    m_accessMask = other.m_accessMask;
    // The clones are gathered aside, and the old commands are released once all of them exist.
    std::vector<std::unique_ptr<CCommand>> commands;
    commands.reserve(other.m_commands.size());
    for (const auto& command : other.m_commands) commands.push_back(command->Clone());
    m_commands = std::move(commands);
}

std::unique_ptr<ICommandList> CCommandList::Clone() const {
    auto copy = std::make_unique<CCommandList>();
    copy->CopyFrom(*this);
    return copy;
}

void CCommandList::Append(std::unique_ptr<CCommand> command) {
    // Null is dropped here because the loops in this class use each entry without testing it.
    if (command) m_commands.push_back(std::move(command));
}

// ----- running -----

bool CCommandList::Execute(CCtl& form) {
    IItemContext& ctx = form.Context();
    // Rights come first, so an operator without them is never asked to confirm.
    if (!ctx.HasCommandRight(m_accessMask)) return false;
    if ((m_flags & kConfirm) && !Confirmed(form)) return false;
    for (const auto& command : m_commands) command->Execute(form);
    // The beep follows the last command and also sounds for an empty list, which counts as a
    // successful run.
    if (m_flags & kSound) ctx.MessageBeep();
    return true;
}

// Goes through the commands in the order they ran, not in reverse. Commands that keep no value
// inherit an empty RestorePrevious.
bool CCommandList::RestorePrevious(CCtl& form) {
    for (const auto& command : m_commands) command->RestorePrevious(form);
    return true;
}

// Later commands are not asked once one has an opinion: answers of -1, 1 and 0 give 1.
int CCommandList::GetState(const CCtl& form) const {
    for (const auto& command : m_commands) {
        const int state = command->GetState(form);
        if (state != -1) return state;
    }
    return -1;
}

// ----- bindings -----

void CCommandList::SetBinding(CCtl& form, const ChannelBinding& binding, bool keepAttribute) {
    // Just mode bit 0 is used here; bit 1, which follows whatever the channel, stays clear.
    for (const auto& command : m_commands) command->Rebind(form, binding, keepAttribute ? 1 : 0);
}

void CCommandList::MapChannelsToIndex(std::span<const ObjChannelRec> table) {
    for (const auto& command : m_commands) command->ChannelsToIndexes(table);
}

void CCommandList::MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                                      std::span<const ObjChannelRec> channelTable) {
    for (const auto& command : m_commands)
        command->IndexesToChannels(sourceId, objectTable, channelTable);
}

void CCommandList::RemapToTable(std::span<const ObjChannelRec> table) {
    for (const auto& command : m_commands) command->CheckChannel(table);
}

void CCommandList::RemapBetweenObjects(const CSkvItem* from, const CSkvItem* to) {
    // MapToCopy takes references, so both forms must exist; otherwise the commands keep their
    // targets.
    if (!from || !to) return;
    for (const auto& command : m_commands) command->MapToCopy(*from, *to);
}

void CCommandList::RemapScreens(std::span<const ScreenRenumber> table) {
    for (const auto& command : m_commands) command->RenumberScreens(table);
}

void CCommandList::RefreshBinding(CCtl& form) {
    for (const auto& command : m_commands) command->AdoptBinding(form);
}

bool CCommandList::CommandsMatchBinding(uint16_t sourceId, uint16_t channel,
                                        uint8_t attribute) const {
    for (const auto& command : m_commands) {
        const std::optional<ChannelBinding> b = command->GetBinding();
        // Commands without a binding are passed over, so an empty list matches. All three parts
        // must agree: a command on channel 6 fails a query for channel 5 even with the same source
        // and attribute.
        if (b && (b->sourceId != sourceId || b->channel != channel || b->attribute != attribute))
            return false;
    }
    return true;
}

// ----- forms named by the commands -----

void CCommandList::ResolveReferences(CSkvItem* root) {
    if (!root) return;
    for (const auto& command : m_commands) command->ResolveTargets(*root);
}

void CCommandList::OnItemRemoved(CSkvItem& form, bool keepForUndo) {
    for (const auto& command : m_commands) command->OnItemRemoved(form, keepForUndo);
}

void CCommandList::OnItemRestored(CSkvItem& form) {
    for (const auto& command : m_commands) command->OnItemRestored(form);
}

void CCommandList::RetargetCopies(std::span<CSkvItem* const> sources,
                                  std::span<CSkvItem* const> copies) {
    for (const auto& command : m_commands) command->RetargetCopies(sources, copies);
}

// ----- XML -----

void CCommandList::WriteXmlAccess(XmlOut& out) const {
    if (m_commands.empty()) return;
    out.Printf("%s=\"%d\" %s=\"%d\" ", "ACCS", int(m_accessMask), "ACTA", int(m_flags));
}

void CCommandList::WriteXml(XmlOut& out, const CCtl* form) const {
    for (const auto& command : m_commands) command->WriteXml(out, form);
}

// ----- action records -----

bool CCommandList::ToActionRecords(std::vector<ActionRecord>& out) const {
    // Replaces whatever the caller's vector held; nothing is appended.
    out = CommandsToRecords(this);
    return true;
}

bool CCommandList::FromActionRecords(const ActionRecord* records, size_t count) {
    // A null pointer is accepted with a count of 0 and stands for no records. With any other count
    // it is refused before the list is touched.
    if (!records && count) return false;
    RecordsToCommands(*this, std::span<const ActionRecord>(records, records ? count : 0));
    return true;
}

// The flags are stored whole, including bits this class does not test, and Write puts them back
// unchanged.
bool CCommandList::SetOptions(uint16_t flags, uint8_t accessMask) {
    m_flags = flags;
    m_accessMask = accessMask;
    return true;
}
