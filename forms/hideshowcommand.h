/*
 * Declares a command whose own data is a single list of target forms. Calls that follow items
 * being resolved, copied, removed or restored go straight to that list, so the rules for them lie
 * in FormTargets and not here.
 */
#pragma once
// Shows the hidden and hides the shown among its target forms on each run.

#include "forms/command.h"
#include "forms/formtargets.h"

class CHideShowCommand final : public CCommand {
public:
    CHideShowCommand() : CCommand(kCmdHideShow) {}

    void Execute(CCtl& form) override;
    void Read(BinaryReader& r, CCtl* form) override;
    void WriteBody(BinaryWriter& w) const override;
    void WriteXml(XmlOut& out, const CCtl* form) const override;
    void ToParams(std::vector<ActionParam>& params) const override;
    void FromParams(std::span<const ActionParam> params) override;
    std::unique_ptr<CCommand> Clone() const override;

    void ResolveTargets(const CSkvItem& root) override { m_targets.Resolve(root); }
    void MapToCopy(const CSkvItem& source, const CSkvItem& copy) override {
        m_targets.MapToCopy(source, copy);
    }
    void OnItemRemoved(CSkvItem& form, bool keep) override { m_targets.OnItemRemoved(form, keep); }
    void OnItemRestored(CSkvItem& form) override { m_targets.OnItemRestored(form); }
    void RetargetCopies(std::span<CSkvItem* const> sources,
                        std::span<CSkvItem* const> copies) override {
        m_targets.RetargetCopies(sources, copies);
    }

    // Identifiers of the target forms, in order.
    const std::vector<int32_t>& Targets() const { return m_targets.Ids(); }
    // Replaces the whole list; an empty vector leaves the command without targets.
    void SetTargets(const std::vector<int32_t>& ids);

private:
    // Execute and the writers take the identifiers from here, and Clone fills it in the copy
    // through CopyTargets.
    FormTargets m_targets;
};
