#pragma once
// Re-binds its target form to the entry of its table that the clicked
// form's value picks.

#include "forms/command.h"
#include "forms/formtargets.h"

class CRelinkCommand final : public CCommand {
public:
    CRelinkCommand() : CCommand(kCmdRelink), m_target(true) {}

    void Execute(CCtl& form) override;
    void Read(BinaryReader& r, CCtl* form) override;
    void WriteBody(BinaryWriter& w) const override;
    void WriteXml(XmlOut& out, const CCtl* form) const override;
    std::unique_ptr<CCommand> Clone() const override;

    void ChannelsToIndexes(std::span<const ObjChannelRec> table) override;
    void IndexesToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                           std::span<const ObjChannelRec> channelTable) override;

    void ResolveTargets(const CSkvItem& root) override { m_target.Resolve(root); }
    void MapToCopy(const CSkvItem& source, const CSkvItem& copy) override {
        m_target.MapToCopy(source, copy);
    }
    void OnItemRemoved(CSkvItem& form, bool keep) override { m_target.OnItemRemoved(form, keep); }
    void OnItemRestored(CSkvItem& form) override { m_target.OnItemRestored(form); }
    void RetargetCopies(std::span<CSkvItem* const> sources,
                        std::span<CSkvItem* const> copies) override {
        m_target.RetargetCopies(sources, copies);
    }

    // The table holds at most 65535 entries, as the record counts them.
    const std::vector<ChannelBinding>& Entries() const { return m_entries; }
    void SetEntries(std::vector<ChannelBinding> entries);
    // Identifier of the target form; 0 when there is none.
    int32_t Target() const { return m_target.Empty() ? 0 : m_target.Ids().front(); }
    void SetTarget(int32_t id);
    // The entry last applied; -1 makes the next value apply whatever it is.
    int32_t CurrentIndex() const { return m_currentIndex; }
    void SetCurrentIndex(int32_t index) { m_currentIndex = index; }

private:
    int32_t m_currentIndex = 0;
    std::vector<ChannelBinding> m_entries;
    FormTargets m_target;
};
