/*
 * Turns a delivered channel value into an action on other forms or screens. SetValue in each form
 * converts the raw value, compares it with the last one and acts on a change or when the changed
 * state is already set: the hider hides or shows its targets, the link form runs its relink
 * command, and the walk form uses the value as an index into its command list. Each then clears
 * the changed state, so a repeated value does nothing.
 */
#include "forms/freeforms.h"

#include <QUuid>
#include <bit>
#include <cmath>

#include "forms/commandlist.h"
#include "forms/countedtext.h"
#include "forms/formtargets.h"
#include "forms/hideshowcommand.h"
#include "forms/jumpcommand.h"
#include "forms/relinkcommand.h"
#include "items/xmlout.h"
#include "platform/io/recordstrings.h"

namespace {
// The name buffer: 19 characters and the NUL.
constexpr int kNameCapacity = CFreeFormCtl::kMaxFreeName + 1;

std::unique_ptr<CCommandList> ListWith(std::unique_ptr<CCommand> command) {
    auto list = std::make_unique<CCommandList>();
    if (command) list->Append(std::move(command));
    return list;
}

void WriteBindingXml(XmlOut& out, const CCtl& form, int actionType) {
    out.Printf("%s=\"%d\" ", "ACT_T", actionType);
    out.Printf("%s=\"%d\" %s=\"%d\" ", "CH", int(form.Channel()), "ATTR", int(form.Attribute()));
    if (form.Mask() != CCtl::kNoMask) out.Printf("%s=\"%x\" ", "MASK", unsigned(form.Mask()));
}
}  // namespace

CFreeFormCtl::CFreeFormCtl(IItemContext* ctx) : CCtl(ctx) {
    NewGuid();
}

// Runs in the constructor and again in Load, so a loaded form gets a fresh identifier.
void CFreeFormCtl::NewGuid() {
    const QUuid uuid = QUuid::createUuid();
    m_guid.Data1 = uuid.data1;
    m_guid.Data2 = uuid.data2;
    m_guid.Data3 = uuid.data3;
    for (size_t i = 0; i < 8; ++i) m_guid.Data4[i] = uuid.data4[i];
}

// Null when the form has no commands or holds something other than a list, so callers have to test
// it.
CCommandList* CFreeFormCtl::List() const {
    return dynamic_cast<CCommandList*>(Commands());
}

float CFreeFormCtl::ConvertValue(uint32_t raw) const {
    if (IsIntValue()) return float(int32_t(ExtractMaskedValue(raw)));
    // The raw bits are the float itself: 0x40B00000 is 5.5. A mask works on whole numbers, so with
    // one the value is first cut to 5 and the mask is applied to that.
    const float f = std::bit_cast<float>(raw);
    if (Mask() == kNoMask) return f;
    return float(int32_t(ExtractMaskedValue(uint32_t(TruncToInt(f)))));
}

void CFreeFormCtl::Load(BinaryReader& r) {
    CCtl::Load(r);
    QString name;
    ReadBoundedText(r, name, kNameCapacity);
    m_name = name;
    // Whatever rectangle the base part has read is replaced by one of 1 by 1.
    SetItemRect(CRect(0, 0, 1, 1));
    NewGuid();
}

void CFreeFormCtl::Save(BinaryWriter& w, ItemKind kind) const {
    CCtl::Save(w, kind);
    WriteCountedString(w, m_name, true, false);
}

void CFreeFormCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CCtl::CopyFrom(source);
    if (const auto* other = dynamic_cast<const CFreeFormCtl*>(&source)) m_name = other->m_name;
}

// ----- hider -----

CFreeHiderCtl::CFreeHiderCtl(IItemContext* ctx) : CFreeFormCtl(ctx) {
    // HideCommand looks for the command at index 0, so it has to be the first in the list.
    SetCommands(ListWith(std::make_unique<CHideShowCommand>()));
}

CHideShowCommand* CFreeHiderCtl::HideCommand() const {
    CCommandList* list = List();
    return list ? dynamic_cast<CHideShowCommand*>(list->At(0)) : nullptr;
}

void CFreeHiderCtl::SetValue(uint32_t raw, uint16_t) {
    const float v = ConvertValue(raw);
    if (v == m_value && !(State() & kStateChanged)) return;
    // Any value other than zero hides, negative ones included; zero shows the targets again.
    const bool hide = v != 0.0f;
    const WindowId view = OwnerWnd();
    if (CHideShowCommand* command = HideCommand(); command && view) {
        // Targets are looked up anew for each change, and an identifier that finds no form is
        // passed over. Hiding applies to the owner window given here.
        for (int32_t id : command->Targets())
            if (CCtl* target = FormTargets::Find(*this, id)) target->SetHidden(view, hide);
    }
    m_value = v;
    ClearChanged();
}

void CFreeHiderCtl::WriteXml(XmlOut& out, int, bool) const {
    out.Printf("<%s ", "FHIDER");
    WriteBindingXml(out, *this, kXmlActionType);
    if (const CHideShowCommand* command = HideCommand()) {
        int n = 0;
        for (int32_t id : command->Targets()) out.Printf("%s%d=\"%d\" ", "HIDEID", ++n, id);
    }
    out.Raw("/>");
}

std::unique_ptr<CSkvItem> CFreeHiderCtl::Clone() const {
    auto copy = std::make_unique<CFreeHiderCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- link form -----

CFreeLinkCtl::CFreeLinkCtl(IItemContext* ctx) : CFreeFormCtl(ctx) {
    SetCommands(ListWith(std::make_unique<CRelinkCommand>()));
}

CRelinkCommand* CFreeLinkCtl::RelinkCommand() const {
    CCommandList* list = List();
    return list ? dynamic_cast<CRelinkCommand*>(list->At(0)) : nullptr;
}

void CFreeLinkCtl::SetValue(uint32_t raw, uint16_t flags) {
    const float v = ConvertValue(raw);
    if (v != m_value) SetChanged();
    m_value = v;
    // Kept even when the converted value is the same, because bits outside the mask may differ and
    // SetEmulation saves and restores the raw form.
    m_raw = raw;
    if (!(State() & kStateChanged)) return;
    // The command reads the value as the form keeps it.
    CCtl::SetValue(raw, flags);
    if (CRelinkCommand* command = RelinkCommand()) command->Execute(*this);
    ClearChanged();
}

void CFreeLinkCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    CCtl::SetEmulation(on, view, recalculate);
    // Without recalculate nothing is saved or restored, so a start and its stop have to agree on
    // it; otherwise the stop would bring back an older value.
    if (!recalculate) return;
    CRelinkCommand* command = RelinkCommand();
    if (on) {
        if (command) command->SetCurrentIndex(-1);
        m_saved = m_raw;
    } else {
        // The value from before the emulation returns in every form it is kept in, and the command
        // runs directly, without SetValue's test for a change, so that it acts on that value.
        m_raw = m_saved;
        m_value = ConvertValue(m_saved);
        CCtl::SetValue(m_saved, 0);
        if (command) command->Execute(*this);
        ClearChanged();
    }
}

void CFreeLinkCtl::CopyFrom(const CSkvItem& source) {
    CFreeFormCtl::CopyFrom(source);
}

void CFreeLinkCtl::WriteXml(XmlOut& out, int, bool) const {
    out.Printf("<%s ", "FREB");
    WriteBindingXml(out, *this, kCmdRelink);
    if (const CRelinkCommand* command = RelinkCommand()) {
        // A target of 0 counts as none and is left out.
        if (command->Target()) out.Printf("%s=\"%d\" ", "IDSL", command->Target());
        int n = 0;
        for (const ChannelBinding& e : command->Entries()) {
            ++n;
            out.Printf("%s%d=\"%d\" %s%d=\"%d\" ", "CH", n, int(e.channel), "ATTR", n,
                       int(e.attribute));
        }
    }
    out.Raw("/>");
}

std::unique_ptr<CSkvItem> CFreeLinkCtl::Clone() const {
    auto copy = std::make_unique<CFreeLinkCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- walk form -----

CFreeWalkCtl::CFreeWalkCtl(IItemContext* ctx) : CFreeFormCtl(ctx) {}

void CFreeWalkCtl::SetValue(uint32_t raw, uint16_t) {
    const float v = ConvertValue(raw);
    if (v != m_value) SetChanged();
    m_value = v;
    m_raw = raw;
    // The fraction is dropped toward zero: 2.9 picks index 2, the third command, and -0.5 picks
    // the first. The range is tested on the double, so a negative, too large or NaN value is never
    // cast to an index.
    const double position = std::trunc(double(v));
    CCommandList* list = List();
    if ((State() & kStateChanged) && list && position >= 0 &&
        position < double(list->Commands().size())) {
        if (CCommand* command = list->At(size_t(position))) command->Execute(*this);
    }
    // Cleared even when the value picked no command, so that the same value is not tried again.
    ClearChanged();
}

void CFreeWalkCtl::WriteXml(XmlOut& out, int, bool) const {
    out.Printf("<%s ", "FWALK");
    WriteBindingXml(out, *this, kCmdJump);
    if (CCommandList* list = List()) {
        // Numbers count the jump commands, not list positions: jumps at 0 and 2 with another
        // command between them become SCR1 and SCR2.
        int n = 0;
        for (const auto& command : list->Commands())
            if (const auto* jump = dynamic_cast<const CJumpCommand*>(command.get()))
                out.Printf("%s%d=\"%d\" ", "SCR", ++n, jump->Screen());
    }
    out.Raw("/>");
}

std::unique_ptr<CSkvItem> CFreeWalkCtl::Clone() const {
    auto copy = std::make_unique<CFreeWalkCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}
