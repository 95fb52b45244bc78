#include "items/ctl.h"

#include <algorithm>
#include <bit>

#include "items/isolatedread.h"
#include "items/xmlout.h"
#include "platform/io/recordstrings.h"

uint32_t ShiftIntoMask(uint32_t value, uint16_t mask, uint8_t shift) {
    if (mask == CCtl::kNoMask) return value;
    return (value << (shift & 31)) & mask;
}

uint32_t ExtractBits(uint32_t value, uint16_t mask, uint8_t shift) {
    if (mask == CCtl::kNoMask) return value;
    return (value & mask) >> (shift & 31);
}

CCtl::CCtl(IItemContext* ctx) : CSkvItem(ctx) {
    SetState(State() | kStateChannelBound);
}

CCtl::~CCtl() = default;

// ----- bindings -----

void CCtl::SetBinding(const ChannelBinding& binding, bool keepAttribute) {
    if (m_commands) m_commands->SetBinding(*this, binding, keepAttribute);
    m_sourceId = binding.sourceId;
    m_channel = binding.channel;
    m_valueFlags = binding.valueFlags;
    if (!keepAttribute) m_attribute = binding.attribute;
}

void CCtl::MapChannelsToIndex(std::span<const ObjChannelRec> table) {
    CSkvItem::MapChannelsToIndex(table);
    const auto it = std::find_if(table.begin(), table.end(),
                                 [this](const ObjChannelRec& e) { return e.channel == m_channel; });
    m_channel = it == table.end() ? 0 : uint16_t(it - table.begin());
    if (m_commands) m_commands->MapChannelsToIndex(table);
}

void CCtl::MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                              std::span<const ObjChannelRec> channelTable) {
    CSkvItem::MapIndexToChannels(sourceId, objectTable, channelTable);
    m_sourceId = sourceId;
    if (m_channel < objectTable.size()) {
        m_channel = objectTable[m_channel].channel;
        for (const ObjChannelRec& e : channelTable) {
            if (e.channel == m_channel) {
                m_valueFlags = e.flags;
                break;
            }
        }
    }
    if (m_commands) m_commands->MapIndexToChannels(sourceId, objectTable, channelTable);
}

bool CCtl::CollectBindings(std::vector<ItemBindingRec>& out) {
    if (!CSkvItem::CollectBindings(out)) return false;
    out.push_back({m_sourceId, m_channel, m_attribute, 0});
    return true;
}

void CCtl::JoinGroupOf(std::vector<BindingGroup>& groups, int& count, uint16_t channel,
                       uint8_t attribute) {
    count = std::clamp<int>(count, 0, int(groups.size()));
    BindingGroupIndex* index = BindingGroupIndex::For(groups);
    const uint32_t key = BindingGroupIndex::Key(channel, attribute);
    if (index) {
        if (const int at = index->Find(key, count); at >= 0) {
            BindingGroup& g = groups[size_t(at)];
            if (g.channel == channel && g.attribute == attribute) {
                g.forms.push_back(this);
                return;
            }
        }
    } else {
        for (int i = 0; i < count; ++i) {
            BindingGroup& g = groups[size_t(i)];
            if (g.channel == channel && g.attribute == attribute) {
                g.forms.push_back(this);
                return;
            }
        }
    }
    // A full array grows rather than being written past its end.
    if (size_t(count) == groups.size()) groups.emplace_back();
    BindingGroup& g = groups[size_t(count)];
    g.channel = channel;
    g.attribute = attribute;
    g.forms.push_back(this);
    if (index) index->Add(key, count);
    ++count;
}

void CCtl::CollectBindingGroups(std::vector<BindingGroup>& groups, int& count, bool ordinaryPass,
                                std::vector<CCtl*>* textForms) {
    CSkvItem::CollectBindingGroups(groups, count, ordinaryPass, textForms);
    if (ordinaryPass == CountsApart()) return;
    JoinGroup(groups, count, m_attribute);
    if (ordinaryPass && UsesChannelRange()) {
        JoinGroup(groups, count, kAttrRangeMin);
        JoinGroup(groups, count, kAttrRangeMax);
    }
}

void CCtl::CountBindings(int& count, int& apartCount) {
    CSkvItem::CountBindings(count, apartCount);
    if (CountsApart())
        ++apartCount;
    else
        count += UsesChannelRange() ? 3 : 1;
}

void CCtl::RefreshBinding() {
    IChannelAccess* channels = Context().Channels();
    if (!channels) return;
    ChannelRecordInfo record;
    const HRESULT hr = channels->GetChannelRecord(m_channel, record);
    if (IsChannelMissing(hr, record)) {
        if (m_channel != kNoChannel) {
            m_channel = kNoChannel;
            Context().WarnMissingChannels();
        }
        return;
    }
    if (!ServerSucceeded(hr)) {
        // The base could not answer: the binding may well be right.
        Context().Warn(QStringLiteral("Channel %1 could not be checked (%2)")
                           .arg(m_channel)
                           .arg(DescribeHResult(hr)));
        return;
    }
    m_valueFlags = record.valueFlags;
    if (m_commands) m_commands->RefreshBinding(*this);
}

void CCtl::RemapToTable(std::span<const ObjChannelRec> table) {
    if (table.empty()) return;
    auto it = std::find_if(table.begin(), table.end(),
                           [this](const ObjChannelRec& e) { return e.channel == m_channel; });
    if (it == table.end()) {
        it = table.begin();
        m_channel = it->channel;
    }
    if (m_valueFlags != it->flags) {
        m_valueFlags = it->flags;
        m_attribute = 0;
    }
    if (m_commands) m_commands->RemapToTable(table);
}

void CCtl::RebindToObject(const CCtl& object) {
    const std::span<const ObjChannelRec> table = object.ArgumentTable();
    if (!table.empty()) RemapToTable(table);
}

void CCtl::RemapBetweenObjects(const CSkvItem* from, const CSkvItem* to) {
    if (m_commands) m_commands->RemapBetweenObjects(from, to);
}

void CCtl::RemapScreens(std::span<const ScreenRenumber> table) {
    if (!table.empty() && m_commands) m_commands->RemapScreens(table);
}

void CCtl::ResolveReferences(CSkvItem* root) {
    if (m_commands) m_commands->ResolveReferences(root);
}

void CCtl::OnItemRemoved(CSkvItem& form, bool keepForUndo) {
    if (m_commands) m_commands->OnItemRemoved(form, keepForUndo);
}

void CCtl::OnItemRestored(CSkvItem& form) {
    if (m_commands) m_commands->OnItemRestored(form);
}

bool CCtl::CommandsRunOnPress() const {
    return m_commands && (m_commands->Flags() & ICommandList::kRunOnPress);
}

bool CCtl::CommandsRunOnRelease() const {
    return m_commands && !(m_commands->Flags() & ICommandList::kRunOnPress);
}

bool CCtl::CommandsMatchBinding() const {
    return !m_commands || m_commands->CommandsMatchBinding(m_sourceId, m_channel, m_attribute);
}

bool CCtl::QueryChannelFlag(uint16_t channel) const {
    IChannelAccess* channels = Context().Channels();
    if (!channels) return false;
    ChannelRecordInfo record;
    const HRESULT hr = channels->GetChannelRecord(channel, record);
    return ServerSucceeded(hr) && record.exists && record.valueFlags != 0;
}

// ----- values -----

void CCtl::UpdateMaskShift() {
    m_shift = LowestBitIndex(m_mask);
}

void CCtl::SetMask(uint16_t mask) {
    m_mask = mask;
    UpdateMaskShift();
}

uint32_t CCtl::ExtractMaskedValue(uint32_t value) const {
    return ExtractBits(value, m_mask, m_shift);
}

uint32_t CCtl::InsertMaskedValue(uint32_t value) const {
    return ShiftIntoMask(value, m_mask, m_shift);
}

void CCtl::SetValue(uint32_t raw, uint16_t) {
    uint32_t value = raw;
    if (IsIntValue()) {
        value = ExtractMaskedValue(raw);
    } else if (m_mask != kNoMask) {
        const uint32_t bits = uint32_t(TruncToInt(std::bit_cast<float>(raw)));
        value = std::bit_cast<uint32_t>(float(ExtractMaskedValue(bits)));
    }
    if (UsesBuffer() && m_bufferOwner) value = m_bufferOwner->BufferValue();
    // Integers are compared on their bits: as floats, large or NaN-shaped
    // integer values would hide changes.
    const bool differs = IsIntValue()
                             ? value != m_shownValue
                             : std::bit_cast<float>(value) != std::bit_cast<float>(m_shownValue);
    if (differs || Context().IsFirstDistributionPass()) SetState(State() | kStateChanged);
    m_shownValue = value;
}

bool CCtl::EmulateWrite(uint32_t value, uint16_t channel, uint8_t attribute, bool typeKnown,
                        uint16_t mask) {
    IChannelAccess* channels = Context().Channels();
    if (!channels) return false;
    bool integer = IsIntValue();
    if (!typeKnown) {
        ChannelRecordInfo record;
        const HRESULT hr = channels->GetChannelRecord(channel, record);
        if (ServerSucceeded(hr) && record.exists) integer = record.valueFlags & kValueInteger;
    }
    uint32_t written = value;
    if (mask != kNoMask) {
        uint32_t current = 0;
        if (!ServerSucceeded(channels->ReadValue(channel, attribute, current))) return false;
        // The value arrives already placed in the bit field (the callers
        // shift it); only the bits under the mask are merged.
        if (integer) {
            written = (current & ~uint32_t(mask)) | (value & mask);
        } else {
            const uint32_t v = uint32_t(TruncToInt(std::bit_cast<float>(value)));
            const uint32_t c = uint32_t(TruncToInt(std::bit_cast<float>(current)));
            const uint32_t merged = (c & ~uint32_t(mask)) | (v & mask);
            written = std::bit_cast<uint32_t>(float(int32_t(merged)));
        }
    }
    // Without a mask the value goes out whole, integer or float, unread.
    return ServerSucceeded(
        channels->WriteValue(channel, attribute, written, Context().OperatorId()));
}

// ----- emulation -----

bool CCtl::IsVisible() const {
    return !Context().IsEmulating() || CSkvItem::IsVisible();
}

CSkvItem* CCtl::HitTest(int x, int y, bool precise, const CCtlGeometry* transform) {
    if (Context().IsEmulating()) {
        if (!IsVisible() || !HasCommands()) return nullptr;
        return CSkvItem::HitTest(x, y, true, transform);
    }
    return CSkvItem::HitTest(x, y, precise, transform);
}

bool CCtl::ClickReachesCommands(int x, int y, const CCtlGeometry* transform) {
    return CommandsAllowed() && m_commands && HitTest(x, y, true, transform) && IsVisible() &&
           Context().HasCommandRight(m_commands->AccessMask());
}

bool CCtl::OnLButtonDown(WindowId, int x, int y, const CCtlGeometry* transform, uint32_t) {
    if (!Context().IsEmulating() || !ClickReachesCommands(x, y, transform)) return false;
    if (CommandsRunOnPress()) m_commands->Execute(*this);
    return true;
}

bool CCtl::OnLButtonUp(WindowId, int x, int y, const CCtlGeometry* transform, uint32_t) {
    if (!Context().IsEmulating() || !ClickReachesCommands(x, y, transform)) return false;
    if (CommandsRunOnRelease())
        RunCommands();
    else
        ApplyCommands();
    return true;
}

bool CCtl::RunCommands() {
    if (m_commands && Context().HasCommandRight(m_commands->AccessMask()))
        return m_commands->Execute(*this);
    Context().MessageBeep();
    return false;
}

void CCtl::ApplyCommands() {
    if (m_commands && Context().HasCommandRight(m_commands->AccessMask()))
        m_commands->ApplyToItem(*this);
}

void CCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    CSkvItem::SetEmulation(on, view, recalculate);
    SetState(State() | kStateChanged);
    if (recalculate && !on) Acknowledge(false);
}

void CCtl::RegisterAnimation(std::vector<ItemValueRef>& animated, uint32_t value) {
    if (GetKind() == kKindRunningLine || Animates()) animated.push_back({this, value});
}

uint32_t CCtl::ObjectChildQuery(uint32_t) {
    return 0;
}

void CCtl::AnimateTick(CDC*, WindowId) {}

void CCtl::SetUsesBuffer(bool on) {
    SetStyle(on ? Style() | kStyleUseBuffer : Style() & ~kStyleUseBuffer);
}

void CCtl::OnLogin(uint32_t, const QString&) {}

void CCtl::Acknowledge(bool) {}

void CCtl::WriteCeData(BinaryWriter&, CAviCache*) {}

void CCtl::RedrawInView(WindowId, bool) {}

// ----- copying -----

void CCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CSkvItem::CopyFrom(source);
    const auto* other = dynamic_cast<const CCtl*>(&source);
    if (!other) return;
    m_sourceId = other->m_sourceId;
    m_channel = other->m_channel;
    m_attribute = other->m_attribute;
    m_valueFlags = other->m_valueFlags;
    m_mask = other->m_mask;
    m_shift = other->m_shift;
    m_minimum = other->m_minimum;
    m_maximum = other->m_maximum;
    m_text = other->m_text;
    // A source without commands leaves the own commands in place.
    if (other->m_commands) m_commands = other->m_commands->Clone();
}

std::unique_ptr<CSkvItem> CCtl::Clone() const {
    auto copy = std::make_unique<CCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CCtl::AssignNewId(IItemScreen& screen) {
    m_itemId = screen.NewItemId();
    SetOwner(screen.ViewId());
}

// ----- binary record -----

void CCtl::Save(BinaryWriter& w, ItemKind kind) const {
    CSkvItem::Save(w, kind);
    w.I32(m_itemId);
    w.U16(m_sourceId);
    w.U16(m_channel);
    w.U8(m_attribute);
    w.U16(m_valueFlags);
    w.U16(m_mask);
    WriteFixedString(w, m_text, 28);
    w.F32(m_minimum);
    w.F32(m_maximum);
    const uint32_t count = m_commands ? m_commands->Count() : 0;
    w.U32(count);
    if (count) m_commands->Write(w);
}

void CCtl::Load(BinaryReader& r) {
    CSkvItem::Load(r);
    if (r.Format().AtLeast(0x5000)) m_itemId = r.I32();
    m_sourceId = r.U16();
    m_channel = r.U16();
    m_attribute = r.U8();
    m_valueFlags = r.U16();
    if (r.Format().AtLeast(0x5005)) {
        m_mask = r.U16();
        UpdateMaskShift();
    }
    m_text = ReadFixedString(r, 28).left(kMaxTextLength);
    m_minimum = r.F32();
    m_maximum = r.F32();
    const qint64 countAt = r.Pos();
    const uint32_t count = r.CheckCount(r.U32(), 4, "command");
    if (count == 0) {
        m_commands.reset();
        return;
    }
    IsolatedRead::Decline();
    std::unique_ptr<ICommandList> commands = ICommandList::Create();
    if (!commands) r.FailAt(countAt, QStringLiteral("command lists are not available"));
    commands->Read(r, *this, count);
    m_commands = std::move(commands);
}

// ----- XML -----

void CCtl::WriteXml(XmlOut& out, int pageHeight, bool normalise) const {
    CSkvItem::WriteXml(out, pageHeight, normalise);
    if (!(State() & kStateShow)) out.Printf("%s=\"%s\" ", "SV", "0");
    out.Printf("%s=\"%u\" %s=\"%u\" %s=\"%d\" ", "CH", unsigned(m_channel), "ATTR",
               unsigned(m_attribute), "ID", m_itemId);
    if (m_mask != kNoMask) out.Printf("%s=\"%x\" ", "MASK", unsigned(m_mask));
}

bool CCtl::WriteXmlChildren(XmlOut& out, int pageHeight) const {
    if (!HasCommands()) return CSkvItem::WriteXmlChildren(out, pageHeight);
    m_commands->WriteXmlAccess(out);
    if (!CSkvItem::WriteXmlChildren(out, pageHeight)) out.Raw("> ");
    m_commands->WriteXml(out, *this);
    return true;
}
