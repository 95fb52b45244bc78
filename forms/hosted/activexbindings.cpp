// The bindings of an ActiveX Controls form and the values they carry: kept
// by the control (it has the suite's binding interface) or by the form (its
// own binding and its arrays of binding records), and the exchange of values
// in both directions while emulation runs.

#include <QStringEncoder>
#include <cmath>

#include "forms/hosted/activexctl.h"
#include "forms/hosted/hostedenvironment.h"

namespace {

// For this attribute SetValue passes the raw value to the control as the time too, in place of the
// emulation time.
constexpr uint8_t kAttrTime = 45;

// Null when there is no binding and also when the control offers only the single-binding
// interface, so callers test the result before using it.
ComPtr<IMultiBinding> MultiOf(IChannelBinding* binding) {
    return binding ? ComPtr<IChannelBinding>(binding).As<IMultiBinding>() : nullptr;
}

// Reinterprets the bits without converting the number: 0x3F800000 gives 1.0, not 1065353216.0.
float AsFloat(uint32_t raw) {
    float f;
    std::memcpy(&f, &raw, 4);
    return f;
}

// The inverse of AsFloat: 1.0 gives 0x3F800000.
uint32_t FloatBits(float f) {
    uint32_t raw;
    std::memcpy(&raw, &f, 4);
    return raw;
}

// A double as a channel value: rounded to an integer, or as a float.
uint32_t ChannelValueOf(double value, bool integer) {
    if (!integer) return FloatBits(float(value));
    // NaN and the infinities have no integer form and become 0.
    if (!std::isfinite(value)) return 0;
    // The clamp comes before the cast because converting a double outside the int32 range is
    // undefined. So 3e9 becomes 2147483647, 2.5 rounds away from zero to 3, and -1.0 ends as
    // 0xFFFFFFFF.
    const double rounded = std::round(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
    return uint32_t(int32_t(rounded));
}

}  // namespace

// Asks for the whole list first and falls back to the single binding, which then comes out as a
// list of one entry. The value in isList tells WriteControlBindings which interface to write back
// through; it is set only on success, so callers give it a starting value.
bool CActiveXCtl::ReadControlBindings(std::vector<ItemBindingRec>& out, bool* isList) const {
    out.clear();
    IChannelBinding* binding = m_item->Binding();
    if (!binding) return false;
    if (MultiOf(binding) && SUCCEEDED(binding->GetBindings(&out))) {
        if (isList) *isList = true;
        return true;
    }
    // The failed list call may have left entries behind, and the fallback must return exactly one.
    out.clear();
    ItemBindingRec one;
    if (FAILED(binding->GetBinding(&one))) return false;
    out.push_back(one);
    if (isList) *isList = false;
    return true;
}

// Expects isList as ReadControlBindings reported it, so that the bindings go back by the way they
// came. An empty list is written to a control with the list interface but does nothing for a
// single binding.
void CActiveXCtl::WriteControlBindings(const std::vector<ItemBindingRec>& bindings, bool isList) {
    IChannelBinding* binding = m_item->Binding();
    if (!binding) return;
    if (isList) {
        if (ComPtr<IMultiBinding> multi = MultiOf(binding)) multi->SetBindings(bindings);
    } else if (!bindings.empty()) {
        binding->SetBinding(&bindings.front());
    }
}

// Where the control keeps the bindings, its entries are read, changed and written back as a whole.
// With keepAttribute each entry keeps its own attribute and only source and channel move.
void CActiveXCtl::SetBinding(const ChannelBinding& b, bool keepAttribute) {
    if (!ControlKeepsBindings()) {
        CCtl::SetBinding(b, keepAttribute);
        return;
    }
    std::vector<ItemBindingRec> list;
    bool isList = false;
    if (!ReadControlBindings(list, &isList)) return;
    // A list bound to several channels is left alone: there is no one
    // channel to replace.
    for (const ItemBindingRec& e : list)
        if (e.channel != list.front().channel) return;
    for (ItemBindingRec& e : list) {
        e.sourceId = b.sourceId;
        e.channel = b.channel;
        if (!keepAttribute) e.attribute = b.attribute;
    }
    WriteControlBindings(list, isList);
}

// Replaces channel numbers by their positions in the table: with channels 12 and 40 in the table,
// channel 40 becomes 1. MapIndexToChannels goes the other way.
void CActiveXCtl::MapChannelsToIndex(std::span<const ObjChannelRec> table) {
    const auto indexOf = [&table](uint32_t channel) -> uint32_t {
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].channel == channel) return uint32_t(i);
        return 0;
    };
    if (ControlKeepsBindings()) {
        CSkvItem::MapChannelsToIndex(table);
        std::vector<ItemBindingRec> list;
        bool isList = false;
        if (ReadControlBindings(list, &isList)) {
            for (ItemBindingRec& e : list) e.channel = indexOf(e.channel);
            WriteControlBindings(list, isList);
        }
        if (Commands()) Commands()->MapChannelsToIndex(table);
        return;
    }
    if (m_options & (kOptArray1 | kOptArray2))
        for (auto* array : {&m_array1, &m_array2})
            for (ControlBindingRec& r : *array) r.receiveChannel = indexOf(r.receiveChannel);
    CSkvItem::MapChannelsToIndex(table);
}

// Turns table positions back into channel numbers and sets the new source: index 1 becomes the
// channel of objectTable[1].
void CActiveXCtl::MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                                     std::span<const ObjChannelRec> channelTable) {
    if (ControlKeepsBindings()) {
        CSkvItem::MapIndexToChannels(sourceId, objectTable, channelTable);
        std::vector<ItemBindingRec> list;
        bool isList = false;
        if (ReadControlBindings(list, &isList)) {
            bool inRange = true;
            for (ItemBindingRec& e : list) {
                e.sourceId = sourceId;
                // An index past the end of the table is left as it stands, while the other entries
                // of the list are still mapped.
                if (e.channel < objectTable.size())
                    e.channel = objectTable[e.channel].channel;
                else
                    inRange = false;
            }
            // A single binding whose index is out of range is not set.
            if (isList || inRange) WriteControlBindings(list, isList);
        }
        if (Commands()) Commands()->MapIndexToChannels(sourceId, objectTable, channelTable);
        return;
    }
    for (auto* array : {&m_array1, &m_array2})
        for (ControlBindingRec& r : *array) {
            r.receiveSource = sourceId;
            if (r.receiveChannel < objectTable.size())
                r.receiveChannel = objectTable[r.receiveChannel].channel;
        }
    CSkvItem::MapIndexToChannels(sourceId, objectTable, channelTable);
}

// Appends to out without clearing it. Bindings kept by the control come first, then the form's
// records, then the form's own value binding; the first of these that applies ends the search.
bool CActiveXCtl::CollectBindings(std::vector<ItemBindingRec>& out) {
    if (ControlKeepsBindings()) {
        std::vector<ItemBindingRec> list;
        if (!ReadControlBindings(list, nullptr)) return true;
        out.insert(out.end(), list.begin(), list.end());
        return true;
    }
    if (m_options & (kOptArray1 | kOptArray2)) {
        // Records that are switched off or that carry text are left out, since they take no
        // numeric value.
        for (const ControlBindingRec& r : m_array1)
            if ((r.flags & ControlBindingRec::kEnabled) && !(r.flags & ControlBindingRec::kText))
                out.push_back({r.receiveSource, r.receiveChannel, uint16_t(r.receiveAttribute), 0});
        return true;
    }
    if ((m_options & kOptValueBinding) && m_item->Dispatch().IsAttached())
        return CCtl::CollectBindings(out);
    return true;
}

// Adds to the two totals and does not reset them. For a control that keeps its bindings the number
// is also stored in m_bindingCount, which later limits CollectBindingGroups and lets
// OnBindingsChanged notice a different count.
void CActiveXCtl::CountBindings(int& count, int& apartCount) {
    if (ControlKeepsBindings()) {
        bool special = false;
        // A control that cannot answer is counted among the ordinary ones.
        if (FAILED(m_item->Binding()->GetSpecialFlag(&special))) special = false;
        std::vector<ItemBindingRec> list;
        if (!ReadControlBindings(list, nullptr)) {
            m_bindingCount = 0;
            return;
        }
        m_bindingCount = int32_t(list.size());
        (special ? apartCount : count) += m_bindingCount;
        return;
    }
    if (m_options & kOptArray1) {
        count += int(m_array1.size());
        return;
    }
    if ((m_options & kOptValueBinding) && m_item->Dispatch().IsAttached())
        CCtl::CountBindings(count, apartCount);
}

void CActiveXCtl::CollectBindingGroups(std::vector<BindingGroup>& groups, int& count,
                                       bool ordinaryPass, std::vector<CCtl*>* textForms) {
    // Adds the form to the text forms at most once, and only in the ordinary pass, so a second
    // call for the same form does no harm.
    const auto joinText = [&] {
        if (textForms && ordinaryPass && WantsText() &&
            std::find(textForms->begin(), textForms->end(), this) == textForms->end())
            textForms->push_back(this);
    };
    if (ControlKeepsBindings()) {
        bool special = false;
        if (FAILED(m_item->Binding()->GetSpecialFlag(&special))) return;
        // A special control joins only in the pass that is not ordinary, and the others only in
        // the ordinary one, so running both passes does not join a control twice.
        if (special == ordinaryPass) return;
        std::vector<ItemBindingRec> list;
        bool isList = false;
        if (!ReadControlBindings(list, &isList)) return;
        if (isList) {
            // CountBindings must have run before, as entries beyond its count are not joined: with
            // a count of 3 and a list that has grown to 5, the first 3 join. A negative count is
            // taken as 0.
            const size_t n = std::min(list.size(), size_t(std::max(0, m_bindingCount)));
            for (size_t i = 0; i < n; ++i)
                JoinGroupOf(groups, count, uint16_t(list[i].channel), uint8_t(list[i].attribute));
        } else if (!list.empty()) {
            // The control's one binding becomes the form's own.
            SetSourceId(uint16_t(list.front().sourceId));
            // SetValue falls back on the form's channel and attribute when no slot is delivered,
            // so they have to match the control's binding.
            SetChannel(uint16_t(list.front().channel));
            SetAttribute(uint8_t(list.front().attribute));
            JoinGroupOf(groups, count, Channel(), Attribute());
        }
        joinText();
        return;
    }
    if (!m_item->Dispatch().IsAttached()) return;
    if (m_options & (kOptArray1 | kOptArray2)) {
        if (ordinaryPass)
            for (const ControlBindingRec& r : m_array1)
                if ((r.flags & ControlBindingRec::kEnabled) &&
                    !(r.flags & ControlBindingRec::kText))
                    JoinGroupOf(groups, count, uint16_t(r.receiveChannel),
                                uint8_t(r.receiveAttribute));
    } else if (m_options & kOptValueBinding) {
        CCtl::CollectBindingGroups(groups, count, ordinaryPass, nullptr);
    }
    // A form with only its own value binding does not join the text forms, which is also why the
    // base call above gets no list.
    if ((m_options & kOptValueBinding) && !(m_options & (kOptArray1 | kOptArray2))) return;
    joinText();
}

// Replaces channels that no longer exist by kNoChannel. Entries already at kNoChannel are not
// looked up again, so they cause no further warning.
void CActiveXCtl::RefreshBinding() {
    IChannelAccess* channels = Context().Channels();
    if (!channels) return;
    const auto missing = [channels](uint32_t channel) {
        ChannelRecordInfo record;
        return IsChannelMissing(channels->GetChannelRecord(uint16_t(channel), record), record);
    };
    if (ControlKeepsBindings()) {
        std::vector<ItemBindingRec> list;
        bool isList = false;
        if (!ReadControlBindings(list, &isList)) return;
        bool changed = false;
        for (ItemBindingRec& e : list)
            if (e.channel != kNoChannel && missing(e.channel)) {
                e.channel = kNoChannel;
                changed = true;
            }
        // Without a change there is neither a warning nor a write to the control.
        if (!changed) return;
        Context().WarnMissingChannels();
        WriteControlBindings(list, isList);
        return;
    }
    if ((m_options & kOptValueBinding) && m_item->Dispatch().IsAttached()) CCtl::RefreshBinding();
}

// ----- values into the control -----

void CActiveXCtl::SetValue(uint32_t raw, uint16_t flags) {
    // The slot names the channel and attribute this value belongs to. A form with several bindings
    // cannot tell that from its own channel, which serves only when there is no slot.
    const ChannelSlot* slot = Context().DeliveredSlot();
    if (IChannelBinding* binding = m_item->Binding()) {
        const ItemBindingRec which{0, slot ? slot->channel : Channel(),
                                   uint16_t(slot ? slot->attribute : Attribute()), 0};
        ComponentValueTime time;
        if (IHostedEnvironment* env = Env()) time = env->EmulationTime();
        if (which.attribute == kAttrTime) time = {int64_t(raw), 0};
        // Bits 3 to 5 of the flags go to the control as a number from 0 to 7: flags of 0x28 give
        // 5.
        binding->OnValue(which, time, uint16_t((flags >> 3) & 0x7), raw);
        SetChanged();
        // The control takes the value itself, so the base class does not get it and the change is
        // marked here.
        return;
    }
    CDispatchDriver& dispatch = m_item->Dispatch();
    if (!m_array1.empty()) {
        const uint16_t channel = slot ? slot->channel : Channel();
        const int attribute = slot ? slot->attribute : Attribute();
        // The loop does not stop at the first match, because one channel value may feed several
        // properties.
        for (const ControlBindingRec& r : m_array1) {
            if (r.receiveChannel != channel || r.receiveAttribute != attribute ||
                !(r.flags & ControlBindingRec::kReceive))
                continue;
            // SetEmulation brings this flag up to date from the channel when emulation is
            // switched; it decides whether the raw bits are read as a whole number or as a float.
            if (r.flags & ControlBindingRec::kInteger)
                dispatch.PutProperty(r.property, QVariant(int32_t(raw)));
            else
                dispatch.PutProperty(r.property, QVariant(AsFloat(raw)));
        }
    }
    // Both options are needed: one says that the form has a value binding, the other that the
    // control receives it. The mask applies to integer values only.
    if ((m_options & kOptReceive) && (m_options & kOptValueBinding)) {
        const double value =
            IsIntValue() ? double(int32_t(ExtractMaskedValue(raw))) : double(AsFloat(raw));
        dispatch.PutProperty(DISPID_VALUE, QVariant(value));
    }
    CCtl::SetValue(raw, flags);
}

// ----- values out of the control -----

void CActiveXCtl::SendRecords(int32_t event) {
    IChannelAccess* channels = Context().Channels();
    if (!channels) return;
    CDispatchDriver& dispatch = m_item->Dispatch();
    // A record with event 0 is sent on whichever event arrives, the others only on their own. Both
    // the enabled and the send flag must be set. A property that cannot be read or is not a number
    // skips that record and the loop goes on.
    for (const ControlBindingRec& r : m_array1) {
        if ((r.event != 0 && r.event != event) ||
            (r.flags & (ControlBindingRec::kEnabled | ControlBindingRec::kSend)) !=
                (ControlBindingRec::kEnabled | ControlBindingRec::kSend))
            continue;
        QVariant value;
        if (FAILED(dispatch.GetProperty(r.property, &value))) continue;
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok) continue;
        channels->WriteValue(r.sendChannel, r.sendAttribute,
                             ChannelValueOf(d, r.flags & ControlBindingRec::kInteger),
                             Context().OperatorId());
    }
}

// Works only in emulation and tries the cases in order: an attached adapter reports only changed
// bindings, a control that keeps its bindings needs nothing from here, records are sent by
// SendRecords, and last comes the form's own value binding.
void CActiveXCtl::OnControlEvent(int32_t dispid) {
    if (!Context().IsEmulating()) return;
    if (m_item->AdapterAttached()) {
        if (dispid == DISPID_REFRESH) OnBindingsChanged();
        return;
    }
    if (ControlKeepsBindings()) return;
    if (!m_array1.empty()) {
        SendRecords(dispid);
        return;
    }
    // The own binding is written only on events 1 and 2, and only when sending is switched on.
    if (!(m_options & kOptValueBinding) || (dispid != 1 && dispid != 2) || !(m_options & kOptSend))
        return;
    QVariant value;
    if (FAILED(m_item->Dispatch().GetProperty(DISPID_VALUE, &value))) return;
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok) return;
    if (IChannelAccess* channels = Context().Channels())
        channels->WriteValue(Channel(), Attribute(), ChannelValueOf(d, IsIntValue()),
                             Context().OperatorId());
}

void CActiveXCtl::OnBindingsChanged() {
    if (!Context().IsEmulating()) return;
    bool changed = false;
    if (ControlKeepsBindings()) {
        // The old count has to be saved first, because CountBindings overwrites m_bindingCount.
        // The two totals it fills are not needed here.
        const int32_t before = m_bindingCount;
        int count = 0, apart = 0;
        CountBindings(count, apart);
        bool special = false;
        if (FAILED(m_item->Binding()->GetSpecialFlag(&special))) special = false;
        // A special control reports a change even when the count is the same.
        changed = special || before != m_bindingCount;
    }
    if (IHostedEnvironment* env = Env()) env->PostBindingsChanged(changed);
}

// ----- texts -----

bool CActiveXCtl::WantsText() {
    // The control's answer goes before the form's option, and a failed call counts as no.
    if (IChannelBinding* binding = m_item->Binding()) {
        bool wants = false;
        return SUCCEEDED(binding->WantsText(&wants)) && wants;
    }
    return m_options & kOptHasText;
}

void CActiveXCtl::SetText(const QString& text) {
    // The control's buffer holds 199 characters and the terminator; a
    // surrogate pair is never split.
    QString cut = text;
    // Lengths are in UTF-16 units. A longer text is cut to 199 units, or to 198 when the 199th is
    // the first half of a surrogate pair.
    if (cut.size() > kTextBufferSize - 1) {
        qsizetype n = kTextBufferSize - 1;
        if (cut[n - 1].isHighSurrogate()) --n;
        cut.truncate(n);
    }
    // A control with the binding interface gets the text at any time; the conditions below hold
    // only for one without it.
    if (IChannelBinding* binding = m_item->Binding()) {
        binding->SetText(cut);
        return;
    }
    if (!Context().IsEmulating() || !Context().Channels() || !WantsText()) return;
    m_item->PutText(cut);
}
