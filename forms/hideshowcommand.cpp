/*
 * Switches the visibility of other forms and carries the list of them through binary records, XML
 * and action parameters. Execute looks each target up by identifier, starting from the form that
 * runs the command, while the remaining methods fill or write out the list in m_targets.
 */
#include "forms/hideshowcommand.h"

#include "items/ctl.h"

void CHideShowCommand::Execute(CCtl& form) {
    for (int32_t id : m_targets.Ids()) {
        CCtl* target = FormTargets::Find(form, id);
        // A target that is not found or has no owner window is passed over, and the rest are still
        // switched.
        if (!target || !target->OwnerWnd()) continue;
        const bool hidden = target->State() & CSkvItem::kStateHidden;
        target->SetHidden(target->OwnerWnd(), !hidden);
    }
}

void CHideShowCommand::Read(BinaryReader& r, CCtl*) {
    const uint32_t count = r.CheckCount(r.U32(), 4, "target");
    m_targets.Clear();
    for (uint32_t i = 0; i < count; ++i) m_targets.Add(r.I32());
}

void CHideShowCommand::WriteBody(BinaryWriter& w) const {
    w.U32(uint32_t(m_targets.Ids().size()));
    for (int32_t id : m_targets.Ids()) w.I32(id);
}

void CHideShowCommand::WriteXml(XmlOut& out, const CCtl*) const {
    out.Printf("<%s ", "HIDER");
    WriteXmlType(out);
    int n = 0;
    // Numbering starts at 1: identifiers 17 and 23 give HIDEID1="17" HIDEID2="23".
    for (int32_t id : m_targets.Ids()) out.Printf("%s%d=\"%d\" ", "HIDEID", ++n, id);
    out.Raw("/> ");
}

void CHideShowCommand::ToParams(std::vector<ActionParam>& params) const {
    for (int32_t id : m_targets.Ids()) params.push_back(ActionParam::Number(uint32_t(id)));
}

void CHideShowCommand::FromParams(std::span<const ActionParam> params) {
    m_targets.Clear();
    for (const ActionParam& p : params) m_targets.Add(int32_t(p.number));
}

void CHideShowCommand::SetTargets(const std::vector<int32_t>& ids) {
    m_targets.Clear();
    for (int32_t id : ids) m_targets.Add(id);
}

std::unique_ptr<CCommand> CHideShowCommand::Clone() const {
    auto copy = std::make_unique<CHideShowCommand>();
    copy->SetTypeCode(TypeCode());
    copy->m_targets = m_targets.CopyTargets();
    return copy;
}
