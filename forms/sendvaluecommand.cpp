/*
 * Computes a 32-bit value and sends it to a channel or, when the form belongs to a buffer owner,
 * into that object's buffer. The base Execute picks the route and does the saving, writing and
 * delivering, while the derived arithmetic, bitwise and scale commands supply only the value, or
 * none to refuse. Raw words carry no type of their own: whether one is a signed integer or an f32
 * follows from the form or the target channel, so each step must ask the right one. A value saved
 * by Execute is put back by RestorePrevious. After Read, AdoptBinding settles what depends on the
 * form and the channel base.
 */
#include "forms/sendvaluecommand.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "items/commandhost.h"
#include "items/ctl.h"
#include "items/ctlgeometry.h"
#include "platform/io/recordstrings.h"

namespace {

float AsFloat(uint32_t raw) {
    return std::bit_cast<float>(raw);
}

// An f32 of a double; values beyond the f32 range become infinities rather
// than undefined conversions.
uint32_t FloatBits(double value) {
    float f;
    if (std::isnan(value))
        f = std::numeric_limits<float>::quiet_NaN();
    else if (value > std::numeric_limits<float>::max())
        f = std::numeric_limits<float>::infinity();
    else if (value < -std::numeric_limits<float>::max())
        f = -std::numeric_limits<float>::infinity();
    else
        f = float(value);
    return std::bit_cast<uint32_t>(f);
}

uint32_t IntBits(double value) {
    return uint32_t(TruncToInt(value));
}

// The raw value as a number: a signed integer or an f32.
double NumberOf(uint32_t raw, bool integer) {
    // The same word differs widely by type: 0x3F800000 is 1065353216 as an integer and 1.0 as an
    // f32.
    return integer ? double(int32_t(raw)) : double(AsFloat(raw));
}

// The raw value truncated to an integer.
uint32_t IntegerOf(uint32_t raw, bool integer) {
    return integer ? raw : IntBits(AsFloat(raw));
}

// Integer arithmetic with defined results: wrap-around in 32 bits,
// INT_MIN / -1 gives INT_MIN; division by zero is refused by the callers.
int32_t Combine(uint16_t type, int32_t a, int32_t b) {
    // Computed unsigned because signed overflow is undefined in C++; 2147483647 + 1 becomes
    // -2147483648.
    const uint32_t ua = uint32_t(a), ub = uint32_t(b);
    switch (type) {
        case kCmdAdd:
        case kCmdAddOne:
            return int32_t(ua + ub);
        case kCmdSubtract:
        case kCmdSubtractOne:
            return int32_t(ua - ub);
        case kCmdMultiply:
            return int32_t(ua * ub);
        case kCmdDivide:
            // The true quotient, 2^31, does not fit an int32_t, and the division would be
            // undefined.
            if (a == std::numeric_limits<int32_t>::min() && b == -1) return a;
            return a / b;
    }
    // A type that is not arithmetic returns the left operand unchanged.
    return a;
}

double Combine(uint16_t type, double a, double b) {
    switch (type) {
        case kCmdAdd:
        case kCmdAddOne:
            return a + b;
        case kCmdSubtract:
        case kCmdSubtractOne:
            return a - b;
        case kCmdMultiply:
            return a * b;
        case kCmdDivide:
            return a / b;
    }
    return a;
}

uint32_t CombineBits(uint16_t type, uint32_t a, uint32_t b) {
    switch (type) {
        case kCmdXor:
            return a ^ b;
        case kCmdOr:
            return a | b;
        case kCmdAnd:
            return a & b;
    }
    return a;
}

// These types work with a fixed 1 and ignore m_operand.
bool UsesOne(uint16_t type) {
    return type == kCmdAddOne || type == kCmdSubtractOne;
}

// The form's value as a number.
double FormNumber(const CCtl& form) {
    return NumberOf(form.ShownValue(), form.IsIntValue());
}

// Attributes of a channel's scale limits.
constexpr uint8_t kAttrScaleHigh = 26;
constexpr uint8_t kAttrScaleLow = 27;

// Upper minus lower scale limit of the form's channel, read as f32 values.
std::optional<double> ScaleRange(const CCtl& form, IChannelAccess& channels) {
    // Read from the form's own channel, which may differ from the channel the command writes. Both
    // limits must be readable, or there is no range.
    uint32_t lower = 0, upper = 0;
    if (!ServerSucceeded(channels.ReadValue(form.Channel(), kAttrScaleLow, lower)) ||
        !ServerSucceeded(channels.ReadValue(form.Channel(), kAttrScaleHigh, upper)))
        return std::nullopt;
    return double(AsFloat(upper)) - double(AsFloat(lower));
}

// Whether the channel base knows the channel and marks it discrete; nullopt
// when it cannot tell.
std::optional<bool> ChannelDiscrete(IChannelAccess& channels, uint16_t channel) {
    // A failed call and a missing record both give nullopt, so callers can tell an unknown channel
    // from one that is not discrete.
    ChannelRecordInfo record;
    const HRESULT hr = channels.GetChannelRecord(channel, record);
    if (!ServerSucceeded(hr) || !record.exists) return std::nullopt;
    return record.valueFlags != 0;
}

// A value typed or stored for a field under a mask: integers are placed in
// the field; a non-negative float is truncated, placed and made a float
// again; anything else goes as it is.
uint32_t PlaceInMask(uint32_t raw, bool discrete, uint16_t mask, uint8_t shift) {
    // Under mask 0x00F0 with shift 4, the float 3.7 is truncated to 3, placed as 0x30 and returned
    // as 48.0. Negative floats and NaN fail the comparison and pass unchanged.
    if (discrete) return ShiftIntoMask(raw, mask, shift);
    if (mask != CCtl::kNoMask && AsFloat(raw) >= 0.0f)
        return FloatBits(double(int32_t(ShiftIntoMask(IntBits(AsFloat(raw)), mask, shift))));
    return raw;
}

}  // namespace

// ----- CSendValueCommand -----

CSendValueCommand::CSendValueCommand(const CSendValueCommand& other)
    : CCommand(other),
      m_operand(other.m_operand),
      m_channel(other.m_channel),
      m_attribute(other.m_attribute),
      m_sourceId(other.m_sourceId),
      m_mask(other.m_mask),
      m_bitIndex(other.m_bitIndex),
      m_maskFromForm(other.m_maskFromForm) {}

// A copy takes the binding and the operand but not a saved value: what the source changed is for
// the source to put back.
std::unique_ptr<CCommand> CSendValueCommand::Clone() const {
    return CloneAs<CSendValueCommand>();
}

// Mask and bit index must change together, because PlaceInMask shifts by the index; for 0x0030 it
// is 4. New masks are therefore set through here.
void CSendValueCommand::SetMask(uint16_t mask) {
    m_mask = mask;
    m_bitIndex = LowestBitIndex(mask);
}

// The target channel decides, not the form, as the command may write elsewhere. Without channel
// access the form's own type stands in.
bool CSendValueCommand::OperandIsInteger(const CCtl& form) const {
    if (!form.Context().Channels()) return form.IsIntValue();
    return form.QueryChannelFlag(m_channel);
}

void CSendValueCommand::SaveFromChannel(IChannelAccess& channels) {
    if (!RestoresValue()) return;
    // Kept from the attribute the command writes, so that the release puts
    // back exactly what the press changed. A failed read keeps nothing.
    m_hasSaved = ServerSucceeded(channels.ReadValue(m_channel, m_attribute, m_savedValue));
}

// Must run before the buffer receives the new value, or the new value would be what gets restored.
void CSendValueCommand::SaveFromBuffer(const IObjectBuffer& buffer) {
    if (!RestoresValue()) return;
    m_savedValue = buffer.Value();
    m_hasSaved = true;
}

// EmulateWrite is also told whether the target is the form's own channel.
bool CSendValueCommand::WriteToChannel(CCtl& form, uint32_t value) const {
    return form.EmulateWrite(value, m_channel, m_attribute, m_channel == form.Channel(), m_mask);
}

std::optional<uint32_t> CSendValueCommand::ChannelValue(CCtl&, IChannelAccess&,
                                                        bool discrete) const {
    return PlaceInMask(m_operand, discrete, m_mask, m_bitIndex);
}

// The buffer receives the operand as it is, without being placed in the mask.
std::optional<uint32_t> CSendValueCommand::NewBufferValue(CCtl&, IObjectBuffer&, bool&) const {
    return m_operand;
}

void CSendValueCommand::Execute(CCtl& form) {
    // A form without a channel does nothing, even if the command has a channel of its own.
    if (form.Channel() == kNoChannel) return;
    IItemContext& ctx = form.Context();
    if (form.BufferOwner()) {
        ICommandHost* host = ctx.CommandHost();
        IObjectBuffer* buffer = host ? host->ObjectBuffer(form) : nullptr;
        if (!buffer) return;
        // NewBufferValue may clear this flag. The value is then left in the buffer without being
        // saved for a restore, marked as changed or delivered.
        bool deliver = true;
        const std::optional<uint32_t> value = NewBufferValue(form, *buffer, deliver);
        if (!value) return;
        if (deliver) SaveFromBuffer(*buffer);
        buffer->SetValue(*value);
        if (!deliver) return;
        buffer->SetChanged(true);
        buffer->Deliver();
        if (Type() == kCmdSendValue) form.ClearChanged();
        return;
    }
    IChannelAccess* channels = ctx.Channels();
    if (!channels || m_channel == kNoChannel) return;
    const bool discrete = form.QueryChannelFlag(m_channel);
    // No value means the command refuses, as for a division by zero or unreadable scale limits.
    // Nothing has been saved or written by then.
    const std::optional<uint32_t> value = ChannelValue(form, *channels, discrete);
    if (!value) return;
    // Saved after the value is known and before the write, so a refused command leaves an earlier
    // saved value alone.
    SaveFromChannel(*channels);
    const bool written = WriteToChannel(form, *value);
    // The form shows its old value again on the next repaint.
    if (!written && Type() == kCmdSendValue) form.SetChanged();
}

// Gives back a saved value once. If the buffer, the channel access or the channel is missing, it
// returns with the value still held, so a later call can try again.
void CSendValueCommand::RestorePrevious(CCtl& form) {
    if (!RestoresValue() || !m_hasSaved) return;
    IItemContext& ctx = form.Context();
    if (form.BufferOwner()) {
        if (form.Channel() == kNoChannel) return;
        ICommandHost* host = ctx.CommandHost();
        IObjectBuffer* buffer = host ? host->ObjectBuffer(form) : nullptr;
        if (!buffer) return;
        m_hasSaved = false;
        buffer->SetValue(m_savedValue);
        buffer->SetChanged(true);
        buffer->Deliver();
        form.ClearChanged();
        return;
    }
    IChannelAccess* channels = ctx.Channels();
    if (!channels || m_channel == kNoChannel) return;
    // Cleared before the write, so a second release does nothing, and a failed write is not
    // repeated.
    m_hasSaved = false;
    // The whole value as it was read, without a mask.
    if (!ServerSucceeded(
            channels->WriteValue(m_channel, m_attribute, m_savedValue, ctx.OperatorId())))
        form.SetChanged();
}

int CSendValueCommand::GetState(const CCtl& form) const {
    const uint16_t type = Type();
    // -1 means that this type has no state to show; otherwise 0 stands for a match and 1 for none.
    if (type != kCmdSendValue && type != kCmdXor) return -1;
    const uint32_t value = form.ShownValue();
    // Compared as floats, so 0.0 matches -0.0 and NaN matches nothing, not even itself. This holds
    // for the xor type too.
    if (!form.IsIntValue()) return AsFloat(value) == AsFloat(m_operand) ? 0 : 1;
    if (type == kCmdSendValue) return value == m_operand ? 0 : 1;
    // For xor a single common bit is enough: the value 6 matches operand 2, while 4 does not. An
    // operand of 0 has no bits to share and matches only the value 0.
    return (value & m_operand) != 0 || (value == 0 && m_operand == 0) ? 0 : 1;
}

// ----- record -----

void CSendValueCommand::TakeMissingFromForm(const RecordFormat& format, const CCtl* form) {
    // A 0x5005 record takes channel, attribute, source and mask from the form, 0x5006 source and
    // mask, 0x5007 only the source, and 0x5008 nothing. The flag is set even without a form, so
    // that AdoptBinding can fetch the mask later.
    m_maskFromForm = !format.AtLeast(0x5007);
    if (!form) return;
    if (!format.AtLeast(0x5006)) {
        m_channel = form->Channel();
        m_attribute = form->Attribute();
    }
    if (!format.AtLeast(0x5008)) m_sourceId = form->SourceId();
    // The form's mask is read before its commands.
    if (m_maskFromForm) SetMask(form->Mask());
}

// Each version appended its field to the one before, so the reads must stay in this order.
// Whatever the record lacks is filled in afterwards.
void CSendValueCommand::Read(BinaryReader& r, CCtl* form) {
    if (HasOperand()) m_operand = r.U32();
    const RecordFormat& format = r.Format();
    if (format.AtLeast(0x5006)) {
        m_channel = r.U16();
        m_attribute = r.U8();
        if (format.AtLeast(0x5007)) SetMask(r.U16());
        if (format.AtLeast(0x5008)) m_sourceId = r.U16();
    }
    TakeMissingFromForm(format, form);
}

// Writes the full layout that Read expects from version 0x5008 on, in the same order. A field
// added here needs a version test there.
void CSendValueCommand::WriteBody(BinaryWriter& w) const {
    if (HasOperand()) w.U32(m_operand);
    w.U16(m_channel);
    w.U8(m_attribute);
    w.U16(m_mask);
    w.U16(m_sourceId);
}

void CSendValueCommand::WriteXml(XmlOut& out, const CCtl* form) const {
    bool discrete = false;
    // Without a form the type cannot be asked, and the operand is written as a float.
    if (form) discrete = OperandIsInteger(*form);
    out.Printf("<%s ", "SENDER");
    WriteXmlType(out);
    out.Printf("%s=\"%d\" %s=\"%d\" %s=\"%d\" ", "ISFLT", discrete ? 0 : 1, "CH", int(m_channel),
               "ATTR", int(m_attribute));
    if (discrete)
        out.Printf("%s=\"%d\" ", "VAL", int32_t(m_operand));
    else
        out.Printf("%s=\"%f\" ", "VAL", double(AsFloat(m_operand)));
    if (m_mask != kNoMask) out.Printf("%s=\"%x\" ", "MASK", unsigned(m_mask));
    out.Raw("/> ");
}

// FromParams finds the binding by counting from the end, so these four must stay last and in this
// order.
void CSendValueCommand::ToParams(std::vector<ActionParam>& params) const {
    if (HasOperand()) params.push_back(ActionParam::Number(m_operand));
    params.push_back(ActionParam::Number(m_sourceId));
    params.push_back(ActionParam::Number(m_channel));
    params.push_back(ActionParam::Number(m_attribute));
    params.push_back(ActionParam::Number(m_mask));
}

void CSendValueCommand::FromParams(std::span<const ActionParam> params) {
    // The last four are the binding, whatever the count; the operand, when
    // the type has one, comes first.
    const size_t n = params.size();
    // Exactly four parameters are a binding without an operand. Five are the operand and the
    // binding; one to three set only the operand and leave the binding as it was.
    if (HasOperand() && n > 0 && n != 4) m_operand = params[0].number;
    if (n >= 4) {
        m_sourceId = uint16_t(params[n - 4].number);
        m_channel = uint16_t(params[n - 3].number);
        m_attribute = uint8_t(params[n - 2].number);
        SetMask(uint16_t(params[n - 1].number));
    }
}

// ----- bindings -----

void CSendValueCommand::ChannelsToIndexes(std::span<const ObjChannelRec> table) {
    // From here until IndexesToChannels, m_channel holds a position in the table. With channels
    // {7, 12, 30}, channel 12 becomes 1, and an unlisted 99 becomes 0, the first entry.
    const auto it = std::find_if(table.begin(), table.end(),
                                 [this](const ObjChannelRec& e) { return e.channel == m_channel; });
    m_channel = it == table.end() ? 0 : uint16_t(it - table.begin());
}

void CSendValueCommand::IndexesToChannels(uint16_t sourceId,
                                          std::span<const ObjChannelRec> objectTable,
                                          std::span<const ObjChannelRec>) {
    // An index past the object's table leaves both the channel and the source unchanged. Otherwise
    // index 1 in a table of channels {40, 41} gives channel 41.
    if (m_channel >= objectTable.size()) return;
    m_channel = objectTable[m_channel].channel;
    m_sourceId = sourceId;
}

// A channel that the table does not list falls back to the first entry. An empty table offers no
// replacement, so the channel stays.
void CSendValueCommand::CheckChannel(std::span<const ObjChannelRec> table) {
    if (table.empty()) return;
    const bool known = std::any_of(table.begin(), table.end(), [this](const ObjChannelRec& e) {
        return e.channel == m_channel;
    });
    if (!known) m_channel = table.front().channel;
}

// A command follows the form only if it addressed the form's channel, unless bit 0x2 of mode
// forces it. The form must therefore still hold its old channel when this runs. The attribute
// changes in mode 0 alone.
void CSendValueCommand::Rebind(const CCtl& form, const ChannelBinding& binding, int mode) {
    if (m_channel != form.Channel() && !(mode & 0x2)) return;
    m_channel = binding.channel;
    m_sourceId = binding.sourceId;
    if (mode == 0) m_attribute = binding.attribute;
}

std::optional<ChannelBinding> CSendValueCommand::GetBinding() const {
    ChannelBinding b;
    b.sourceId = m_sourceId;
    b.channel = m_channel;
    b.attribute = m_attribute;
    return b;
}

void CSendValueCommand::AdoptBinding(CCtl& form) {
    IChannelAccess* channels = form.Context().Channels();
    if (m_channel != kNoChannel) {
        // With no channel access or an unknown channel the type stays open, and the operand is
        // left as stored.
        const std::optional<bool> discrete =
            channels ? ChannelDiscrete(*channels, m_channel) : std::nullopt;
        if (HasOperand() && discrete) {
            // An operand with its upper half clear holds an integer. A NaN or
            // infinite pattern is no float an operator typed: it is a
            // negative integer and stays one.
            const bool integer = (m_operand >> 16) == 0 || !std::isfinite(AsFloat(m_operand));
            // On a discrete channel 1.5 (0x3FC00000) becomes 1. On any other, 42 (0x0000002A)
            // becomes 42.0, and 0xFFFFFFFB, a NaN pattern, is taken as -5 and becomes -5.0.
            if (*discrete && !integer)
                m_operand = IntBits(AsFloat(m_operand));
            else if (!*discrete && integer)
                m_operand = FloatBits(double(int32_t(m_operand)));
        }
    } else {
        // A command without a channel of its own takes over the form's, and its operand is not
        // converted.
        m_channel = form.Channel();
        m_attribute = form.Attribute();
    }
    if (!m_maskFromForm) return;
    // Cleared so that the form's mask is taken once and a mask set later is not overwritten.
    m_maskFromForm = false;
    SetMask(form.Mask());
    // A mask of one bit makes the command a bit setter, so the operand becomes 1 in the channel's
    // type. With mask 0x0008 ChannelValue then places it at bit 3 and sends 8.
    if (HasOperand() && m_mask != kNoMask && std::popcount(m_mask) == 1) {
        const std::optional<bool> discrete =
            channels ? ChannelDiscrete(*channels, m_channel) : std::nullopt;
        m_operand = discrete.value_or(form.IsIntValue()) ? 1u : FloatBits(1.0);
    }
}

// ----- arithmetic -----

std::optional<uint32_t> CArithmeticCommand::ChannelValue(CCtl& form, IChannelAccess&,
                                                         bool discrete) const {
    // Works from the value the form shows, not from a fresh read of the channel. If form and
    // operand are both integers, the result is exact with 32-bit wrap-around; otherwise doubles
    // are used. 7 divided by 2 gives 3 between integers. With a float form it gives 3.5, cut to 3
    // for a discrete channel.
    const uint16_t type = Type();
    const bool one = UsesOne(type);
    const bool operandInteger = one || discrete;
    const uint32_t operand = one ? 1u : m_operand;
    if (form.IsIntValue() && operandInteger) {
        const int32_t b = int32_t(operand);
        // Combine divides without checking, and an integer division by zero is undefined.
        if (type == kCmdDivide && b == 0) return std::nullopt;
        const int32_t r = Combine(type, int32_t(form.ShownValue()), b);
        return discrete ? uint32_t(r) : FloatBits(double(r));
    }
    const double b = NumberOf(operand, operandInteger);
    // Also refuses -0.0, which compares equal to 0.0.
    if (type == kCmdDivide && b == 0.0) return std::nullopt;
    const double r = Combine(type, FormNumber(form), b);
    return discrete ? IntBits(r) : FloatBits(r);
}

std::optional<uint32_t> CArithmeticCommand::NewBufferValue(CCtl& form, IObjectBuffer& buffer,
                                                           bool&) const {
    const uint16_t type = Type();
    // These two step what the buffer holds, so repeated presses add up: 4.0 becomes 5.0, then 6.0.
    // The other types start from the form's value and replace the buffer's content.
    if (type == kCmdAddOne || type == kCmdSubtractOne) {
        // 0xFFFFFFFF marks the empty buffer. With the form at 10, the first add-one press gives
        // 11.0.
        uint32_t start = buffer.Value();
        // An empty buffer starts from the form's value.
        if (type == kCmdAddOne && start == 0xFFFFFFFFu) start = FloatBits(FormNumber(form));
        return FloatBits(double(AsFloat(start)) + (type == kCmdAddOne ? 1.0 : -1.0));
    }
    // The operand's type follows the target channel, but the result goes into the buffer as an
    // f32.
    const double b = NumberOf(m_operand, OperandIsInteger(form));
    if (type == kCmdDivide && b == 0.0) return std::nullopt;
    return FloatBits(Combine(type, FormNumber(form), b));
}

// ----- bitwise -----

std::optional<uint32_t> CBitwiseCommand::ChannelValue(CCtl& form, IChannelAccess&,
                                                      bool discrete) const {
    // Both sides are brought to their bit positions in the channel before they are combined, the
    // form's value through the form and the operand through the command's own mask. Operand 1
    // under mask 0x0008 therefore acts on bit 3.
    const uint32_t formBits =
        form.InsertMaskedValue(IntegerOf(form.ShownValue(), form.IsIntValue()));
    const uint32_t operandBits = ShiftIntoMask(IntegerOf(m_operand, discrete), m_mask, m_bitIndex);
    const uint32_t r = CombineBits(Type(), formBits, operandBits);
    return discrete ? r : FloatBits(double(int32_t(r)));
}

std::optional<uint32_t> CBitwiseCommand::NewBufferValue(CCtl& form, IObjectBuffer&, bool&) const {
    // Here the values are combined as they are, without any shift into a mask, and the result
    // takes the form's type. 6 xor 3 gives 5 for an integer form and 5.0 for a float form.
    const bool integerForm = form.IsIntValue();
    const uint32_t operand = IntegerOf(m_operand, OperandIsInteger(form));
    const uint32_t r = CombineBits(Type(), IntegerOf(form.ShownValue(), integerForm), operand);
    return integerForm ? r : FloatBits(double(int32_t(r)));
}

// ----- add scale -----

std::optional<uint32_t> CAddScaleCommand::ChannelValue(CCtl& form, IChannelAccess& channels,
                                                       bool discrete) const {
    const std::optional<double> range = ScaleRange(form, channels);
    if (!range) return std::nullopt;
    // The operand is a percentage of the scale range. With limits 0 and 200, operand 5 adds 10, so
    // a form showing 50 sends 60.
    const double r = FormNumber(form) + *range / 100.0 * NumberOf(m_operand, discrete);
    return form.IsIntValue() ? IntBits(r) : FloatBits(r);
}

std::optional<uint32_t> CAddScaleCommand::NewBufferValue(CCtl& form, IObjectBuffer&,
                                                         bool& deliver) const {
    IChannelAccess* channels = form.Context().Channels();
    if (!channels) return std::nullopt;
    const std::optional<double> range = ScaleRange(form, *channels);
    if (!range) return std::nullopt;
    // Makes Execute stop once the buffer holds the new value: it is not delivered, and no old
    // value is saved. CSendBufferCommand can write it to a channel later.
    deliver = false;
    return FloatBits(FormNumber(form) +
                     *range / 100.0 * NumberOf(m_operand, OperandIsInteger(form)));
}

// ----- enter and send -----

void CEnterSendCommand::Execute(CCtl& form) {
    // Replaces the base Execute completely and saves nothing, so a release has nothing from here
    // to restore.
    IItemContext& ctx = form.Context();
    ICommandHost* host = ctx.CommandHost();
    IChannelAccess* channels = ctx.Channels();
    if (!host || !channels || m_channel == kNoChannel) return;
    const std::optional<bool> discrete = ChannelDiscrete(*channels, m_channel);
    // The prompt needs to know whether to take an integer or a float, so an unknown channel ends
    // the command before anything is asked.
    if (!discrete) return;
    const std::optional<uint32_t> typed = host->AskValue(host->ChannelName(m_channel), *discrete);
    // No answer from the prompt leaves buffer and channel untouched.
    if (!typed) return;
    if (form.BufferOwner()) {
        IObjectBuffer* buffer = host->ObjectBuffer(form);
        if (!buffer) return;
        // The buffer gets the value as typed; only the direct channel write below places it in the
        // mask.
        buffer->SetValue(*typed);
        buffer->SetChanged(true);
        buffer->Deliver();
        return;
    }
    WriteToChannel(form, PlaceInMask(*typed, *discrete, m_mask, m_bitIndex));
}

// Writes no value attribute, as the value is not known until the operator types it.
void CEnterSendCommand::WriteXml(XmlOut& out, const CCtl* form) const {
    const bool discrete = form && OperandIsInteger(*form);
    out.Printf("<%s ", "INPSNDR");
    WriteXmlType(out);
    out.Printf("%s=\"%d\" %s=\"%d\" %s=\"%d\" ", "ISFLT", discrete ? 0 : 1, "CH", int(m_channel),
               "ATTR", int(m_attribute));
    if (m_mask != kNoMask) out.Printf("%s=\"%x\" ", "MASK", unsigned(m_mask));
    out.Raw("/> ");
}

// ----- buffer -----

void CSendBufferCommand::Execute(CCtl& form) {
    // Needs a buffer owner even though the target is a channel: the buffer is the source of the
    // value.
    if (form.Channel() == kNoChannel || !form.BufferOwner()) return;
    IItemContext& ctx = form.Context();
    ICommandHost* host = ctx.CommandHost();
    IObjectBuffer* buffer = host ? host->ObjectBuffer(form) : nullptr;
    IChannelAccess* channels = ctx.Channels();
    if (!buffer || !channels || m_channel == kNoChannel) return;
    SaveFromChannel(*channels);
    // The buffer's raw word is passed on without converting its type or placing it in the mask;
    // the mask goes along as an argument of the write.
    WriteToChannel(form, buffer->Value());
}

// Replaces the base version because there is no operand to convert: what is sent comes from the
// buffer. Only a missing channel is filled in, together with its attribute.
void CSendBufferCommand::AdoptBinding(CCtl& form) {
    if (m_channel != kNoChannel) return;
    m_channel = form.Channel();
    m_attribute = form.Attribute();
}

// Discards the pending entry without writing to a channel: the changed mark goes first, then the
// buffer reloads its content.
void CClearBufferCommand::Execute(CCtl& form) {
    if (!form.BufferOwner()) return;
    ICommandHost* host = form.Context().CommandHost();
    IObjectBuffer* buffer = host ? host->ObjectBuffer(form) : nullptr;
    if (!buffer) return;
    buffer->SetChanged(false);
    buffer->Reload();
}
