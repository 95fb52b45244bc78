#pragma once
// The ordered commands a form (or a user-menu entry) runs, with the flags
// that say when and how they run and the operator rights they need. The list
// owns its commands.

#include <memory>
#include <span>
#include <vector>

#include "forms/command.h"
#include "items/icommandlist.h"
#include "items/xmlout.h"

class CCommandList final : public ICommandList {
public:
    // Flags bits other than these are kept as read and written back.
    static constexpr uint16_t kSound = kBeepAfter;
    static constexpr uint16_t kOnPress = kRunOnPress;
    // The "Confirm The Action!" text.
    static constexpr uint32_t kIdsConfirmAction = 1070;

    CCommandList() = default;
    ~CCommandList() override;
    CCommandList(const CCommandList&) = delete;
    CCommandList& operator=(const CCommandList&) = delete;

    // ----- ICommandList -----
    // The form's record: the list after the form's own command count, which
    // must equal the list's count (the list's governs, a mismatch is a
    // corrupt record).
    void Read(BinaryReader& r, CCtl& form, uint32_t count) override;
    void Write(BinaryWriter& w) const override;
    uint32_t Count() const override { return uint32_t(m_commands.size()); }
    std::unique_ptr<ICommandList> Clone() const override;
    uint16_t Flags() const override { return m_flags; }
    uint8_t AccessMask() const override { return m_accessMask; }
    // Runs the commands in order when the operator has the rights and, with
    // "Confirm", says OK; beeps afterwards with "Sound". False when refused.
    bool Execute(CCtl& form) override;
    // The release after a list that runs on press: RestorePrevious.
    void ApplyToItem(CCtl& form) override { RestorePrevious(form); }
    void SetBinding(CCtl& form, const ChannelBinding& binding, bool keepAttribute) override;
    void MapChannelsToIndex(std::span<const ObjChannelRec> table) override;
    void MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                            std::span<const ObjChannelRec> channelTable) override;
    void RemapToTable(std::span<const ObjChannelRec> table) override;
    void RemapBetweenObjects(const CSkvItem* from, const CSkvItem* to) override;
    void RemapScreens(std::span<const ScreenRenumber> table) override;
    void RefreshBinding(CCtl& form) override;
    bool CommandsMatchBinding(uint16_t sourceId, uint16_t channel,
                              uint8_t attribute) const override;
    void ResolveReferences(CSkvItem* root) override;
    void OnItemRemoved(CSkvItem& form, bool keepForUndo) override;
    void OnItemRestored(CSkvItem& form) override;
    bool ToActionRecords(std::vector<ActionRecord>& out) const override;
    bool FromActionRecords(const ActionRecord* records, size_t count) override;
    bool SetOptions(uint16_t flags, uint8_t accessMask) override;

    // ----- the list's own operations -----
    // The record where it follows directly (a user-menu entry), form null or
    // the owning form.
    void ReadRecord(BinaryReader& r, CCtl* form);
    bool RestorePrevious(CCtl& form);
    // The first answer of a command that is not -1; -1 when none has one.
    int GetState(const CCtl& form) const;
    // Forms were copied: targets among sources become the copies.
    void RetargetCopies(std::span<CSkvItem* const> sources, std::span<CSkvItem* const> copies);
    // Flags, access mask and a clone of each command of the other list.
    void CopyFrom(const CCommandList& other);

    // XML: "ACCS" and "ACTA" of the form's start tag, then one element per
    // command; both write nothing for a list without commands. In the pointer
    // overload the form may be null.
    void WriteXmlAccess(XmlOut& out) const override;
    void WriteXml(XmlOut& out, const CCtl& form) const override { WriteXml(out, &form); }
    void WriteXml(XmlOut& out, const CCtl* form) const;

    void SetFlags(uint16_t flags) { m_flags = flags; }
    void SetAccessMask(uint8_t mask) { m_accessMask = mask; }
    const std::vector<std::unique_ptr<CCommand>>& Commands() const { return m_commands; }
    CCommand* At(size_t i) const { return i < m_commands.size() ? m_commands[i].get() : nullptr; }
    void Append(std::unique_ptr<CCommand> command);
    void RemoveAll() { m_commands.clear(); }

private:
    void ReadBody(BinaryReader& r, CCtl* form, const uint32_t* expected);

    uint16_t m_flags = 0;
    uint8_t m_accessMask = 255;
    std::vector<std::unique_ptr<CCommand>> m_commands;
};

// Installs the command-list factory through which forms make their lists
// when they are read. The application and the tests call it once.
void RegisterCommandLists();
