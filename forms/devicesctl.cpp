/*
 * Draws a channel's value as a ruled scale with an optional strip of coloured ranges and a slider,
 * and in emulation lets the slider write to a channel. Drawing and hit testing place things from
 * m_axis and m_layoutRect, which ComputeLayout fills, and from m_sliderScale, the axis length per
 * unit of value. LoadMarks sets the range and then the scale. SetValue notes deliveries as bits of
 * m_changedParts, the update pass of Draw turns the bits into invalid areas, and the full pass
 * paints and clears them. A change of rect, range or orientation needs UpdateSliderScale before
 * the slider is placed again.
 */
#include "forms/devicesctl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "forms/valueforms.h"
#include "items/ctlgeometry.h"
#include "items/hoverform.h"
#include "items/itempainter.h"
#include "items/propertylist.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"
#include "platform/io/recordstrings.h"

namespace {

// Property ids of the form's own table.
enum : int32_t {
    kIdBackground = 2,
    kIdVertical = 100,
    kIdMarks = 102,
    kIdMarkColor = 103,
    kIdMarkWidth = 104,
    kIdFont = 106,
    kIdFaceName = 107,
    kIdItalic = 108,
    kIdUnderline = 109,
    kIdStrikeOut = 110,
    kIdJustification = 111,
    kIdBaseBind = 117,
    kIdObject = 118,
    kIdChannel = 119,
    kIdMinMark = 120,
    kIdMaxMark = 121,
    // Ids marked "+ mark" or "+ level" are the first of a run, and ApplyProperty subtracts this
    // base to get the array index. A new id must therefore stay out of the runs: 122 and 123 are
    // taken here, 132 to 134 by kIdLevelUse.
    kIdUseBind = 122,        // + mark (0 minimum, 1 maximum)
    kIdMarkAttribute = 124,  // + mark
    kIdConstant = 126,       // + mark
    kIdLevels = 128,
    kIdLevel = 129,  // + level
    kIdLevelUse = 132,
    kIdPartition = 135,
    kIdMarkSize = 138,
    kIdBold = 141,
    kIdFontSize = 144,
    kIdRanges = 147,
    kIdRangeCheck = 148,
    kIdInner = 149,
    kIdOuter = 150,
    kIdSlider = 151,
    kIdSliderShow = 152,
    kIdSliderSize = 153,
    kIdSliderControl = 154,
    kIdSliderBind = 155,
    kIdSliderObject = 156,
    kIdSliderChannel = 157,
    kIdSliderAttribute = 158,
    // The three format ids are interleaved with a stride of 3, so level 2 has 165, 166 and 167.
    // ApplyProperty recovers both the level and the field from that arithmetic.
    kIdFormat = 159,      // + 3 level
    kIdIntDigits = 160,   // + 3 level
    kIdFracDigits = 161,  // + 3 level
    kIdAttribute = 169,
    kIdRangesWidth = 170,
    kIdNumbers = 171,  // + level
    kIdVisible = 174,
};

// Editor kinds and flags of the property list.
enum : int32_t {
    kEditGroup = 0,
    kEditNumber = 1,
    kEditSize = 2,
    kEditFontNumber = 3,
    kEditFloat = 4,
    kEditColour = 5,
    kEditText = 6,
    kEditCheck = 7,
    kEditObjectList = 9,
    kEditChannelList = 10,
    kEditAttributeList = 11,
};
constexpr int32_t kFlagsGroup = 4;
constexpr int32_t kFlagsItem = 5;

// Starting levels from coarse to fine. The constructor copies them into m_levels, and Load
// replaces them with those of the record.
const DeviceMarkLevel kDefaultLevels[3] = {
    {1, 5, 12, 1, 1, 14, 4, 1},
    {1, 2, 7, 1, 0, 14, 4, 1},
    {1, 5, 4, 0, 0, 8, 5, 1},
};

// An OLE colour as the property list sends it to a palette index.
std::optional<uint16_t> ColourIndex(IItemContext& ctx, uint32_t ole) {
    // The top byte tells the kind of colour. Plain and palette-relative RGB go to the nearest
    // palette entry, while 0x01 carries the index itself in the low word, so 0x0100001B gives 27.
    // Other kinds, such as the system colours with 0x80, give no index, and ApplyProperty then
    // answers E_INVALIDARG.
    switch (ole >> 24) {
        case 0x00:
        case 0x02:
            return ctx.NearestPaletteIndex(ole & 0x00FFFFFFu);
        case 0x01:
            return uint16_t(ole & 0xFFFFu);
        default:
            return std::nullopt;
    }
}

// Packs a palette index in the form that ColourIndex unpacks without a search, so a colour shown
// in the list and sent back unchanged keeps its index: 27 becomes 0x0100001B and returns as 27.
uint32_t OleIndex(uint16_t index) {
    return 0x01000000u | index;
}

// Builds one row with object, channel and attribute at -1, meaning none; the rows that choose a
// binding fill them in afterwards. Check rows also get their own value code.
PropertyItem Item(int32_t id, int32_t parent, const char* caption, int32_t editor, uint32_t value,
                  int32_t flags = kFlagsItem) {
    PropertyItem item;
    item.editor = editor;
    item.flags = flags;
    item.value = value;
    item.object = -1;
    item.channel = -1;
    item.attribute = -1;
    item.propertyId = id;
    item.parentId = parent;
    item.caption = QString::fromLatin1(caption);
    if (editor == kEditCheck) item.valueCode = -3;
    return item;
}

// For a group the value is the number of direct child rows, so the count passed here must change
// whenever a row is added to or taken from the group.
PropertyItem Group(int32_t id, int32_t parent, const char* caption, uint32_t children) {
    return Item(id, parent, caption, kEditGroup, children, kFlagsGroup);
}

// Gives the sign for offsets from an edge, so one formula serves both a rect and its mirror image.
// Equal edges count as not reversed.
int32_t Direction(bool reversed) {
    return reversed ? -1 : 1;
}

}  // namespace

CDeviceCtl::CDeviceCtl(IItemContext* ctx) : CCtl(ctx) {
    for (int i = 0; i < 3; ++i) m_levels[size_t(i)] = kDefaultLevels[i];
    // Both ends start bound to the limit attributes of the channel. The constants 0 and 100 come
    // into use once the binding is switched off.
    m_marks[0] = {1, 0.0f, kAttrLLimit};
    m_marks[1] = {1, 100.0f, kAttrHLimit};
    // The true slot is the colour of lines, marks and numbers, and the false slot is the
    // background; the drawing code and the property table read them the same way.
    SetColorIndex(true, 0, false);
    SetColorIndex(false, 27, false);
    SetLineWidth(1);
}

CDeviceCtl::~CDeviceCtl() = default;

// Maps an attribute to its slot in m_limitValues, with -1 for an attribute that has none.
// LimitValue and SetLimitValue both go through here, so they cannot disagree on the slot.
int CDeviceCtl::LimitIndex(uint8_t attribute) {
    switch (attribute) {
        case kAttrHWarning:
            return 0;
        case kAttrHAlarm:
            return 1;
        case kAttrLWarning:
            return 2;
        case kAttrLAlarm:
            return 3;
        case kAttrLLimit:
            return 4;
        case kAttrHLimit:
            return 5;
        default:
            return -1;
    }
}

// An attribute without a slot reads as 0, the same as a limit whose value is 0.
float CDeviceCtl::LimitValue(uint8_t attribute) const {
    const int i = LimitIndex(attribute);
    return i < 0 ? 0.0f : m_limitValues[size_t(i)];
}

// An attribute without a slot is ignored, so a caller may pass on whatever was delivered.
void CDeviceCtl::SetLimitValue(uint8_t attribute, float value) {
    const int i = LimitIndex(attribute);
    if (i >= 0) m_limitValues[size_t(i)] = value;
}

// Decodes raw bits by the type and mask of the form's own channel, so it must not be used for a
// slider bound to another channel. An integer is masked and taken as signed. A float is the bit
// pattern itself, 0x3F800000 being 1.0, unless there is a mask: then it is cut to an integer
// first, because the mask picks bits of a whole number.
float CDeviceCtl::ValueAsFloat(uint32_t raw) const {
    if (IsIntValue()) return float(int32_t(ExtractMaskedValue(raw)));
    const float v = std::bit_cast<float>(raw);
    if (Mask() == kNoMask) return v;
    return float(int32_t(ExtractMaskedValue(uint32_t(TruncToInt(v)))));
}

// ----- scale -----

void CDeviceCtl::LoadMarks() {
    IChannelAccess* channels = Context().Channels();
    // Starting from the present range means that an end which is bound but cannot be read keeps
    // its old value.
    float limits[2] = {Minimum(), Maximum()};
    for (size_t j = 0; j < 2; ++j) {
        const DeviceBoundMark& mark = m_marks[j];
        uint32_t raw = 0;
        if (!mark.useBind)
            limits[j] = mark.constant;
        else if (channels && ServerSucceeded(channels->ReadValue(Channel(), mark.attribute, raw)))
            limits[j] = ValueAsFloat(raw);
    }
    // Both ends are set together and before UpdateSliderScale, which divides the axis length by
    // their difference.
    SetRange(limits[0], limits[1]);
    uint32_t raw = 0;
    // The slider may sit on another channel than the form, so its value is decoded by that
    // channel's own flag and not by ValueAsFloat. If the read fails, m_sliderValue stays as it
    // was.
    if (channels && IsSliderControl() &&
        ServerSucceeded(
            channels->ReadValue(uint16_t(m_slider.channel), uint8_t(m_slider.attribute), raw)))
        m_sliderValue = QueryChannelFlag(uint16_t(m_slider.channel)) ? float(int32_t(raw))
                                                                     : std::bit_cast<float>(raw);
    UpdateSliderScale();
    InvalidateRect(nullptr);
}

// Places the axis, the strip and the outer rect for one chain of transforms. The results stay in
// members, so whoever needs them under a parent transform must call this again after
// UpdateSliderScale, which lays out without a parent.
void CDeviceCtl::ComputeLayout(const CCtlGeometry* parent) {
    const CRect& item = ItemRect();
    // The signs come from the item rect as stored, before it is normalized. They are what
    // remembers that the form is mirrored, since r below has lost it.
    const int dx = Direction(item.right < item.left);
    const int dy = Direction(item.bottom < item.top);
    CPoint corners[2] = {{item.left, item.top}, {item.right, item.bottom}};
    // The points pass through the form's own geometry and then through the parent's.
    const CCtlGeometry* chain[2] = {Geometry(), parent};
    RECT bounds{};
    TransformPoints(corners, corners, 2, chain, 2, &bounds);
    const CRect r = CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y).Normalized();
    m_layoutRect = r;

    // Half the tallest number, so that the end numbers fit inside.
    int tallest = 0;
    // Only levels in use count, so a large font in a level that is switched off does not shorten
    // the axis.
    for (const DeviceMarkLevel& level : m_levels)
        if (level.used) tallest = std::max<int>(tallest, level.fontSize);
    int half = tallest / 2;
    if (IsSliderShown()) {
        half = std::max(half, (m_sliderSize / 4 + 1) / 2);
        // The slider is centred on its value and hangs over the axis end by half its size. With a
        // tallest number of 14 and a slider of 20, half goes from 7 to 11.
        half = std::max(half, m_sliderSize / 2 + 1);
    }
    const int lw = LineWidth();
    const int mark = m_levels[0].markSize;
    // A hidden slider takes no room, so switching it on or off moves the base line and calls for a
    // new layout.
    const int slider = IsSliderShown() ? m_sliderSize : 0;
    // p1 to p2 is the base line, from minimum to maximum; p0 and p3 are the outer tips of the
    // marks at its two ends.
    CPoint p0, p1, p2, p3;
    if (IsVertical()) {
        const bool reversed = item.right < item.left;
        p1.x = reversed ? SatAdd(SatAdd(r.left, lw * dx), 1) : SatSub(r.right, lw * dx);
        p1.x = SatSub(p1.x, slider * dx);
        p2.x = p1.x;
        p1.y = SatAdd(r.top, half * dy);
        p2.y = SatSub(r.bottom, half * dy);
        p0 = {SatSub(p1.x, mark * dx), p1.y};
        p3 = {p0.x, p2.y};
        if (IsRangeCheck()) {
            // The strip goes between the base line and the marks, pushing the marks outward.
            // Continuing the example with a strip of 10, p0.x becomes 57, the marks begin at 69,
            // and the strip runs from 69 to 79.
            p0.x = SatSub(p0.x, m_rangesWidth * dx);
            p3.x = p0.x;
            const int x = SatAdd(p0.x, mark * dx);
            m_stripRect = CRect(x, p0.y, p1.x, p3.y);
        }
    } else {
        const bool reversed = item.right < item.left;
        p1.y = SatAdd(r.top, lw * dy + slider * dy);
        p2.y = p1.y;
        // A mirrored form has its minimum at the right, so p2.x is less than p1.x and the scale
        // comes out negative.
        p1.x = SatAdd(reversed ? r.right : r.left, half * dx);
        p2.x = SatSub(reversed ? r.left : r.right, half * dx);
        p0 = {p1.x, SatAdd(p1.y, mark * dy)};
        p3 = {p2.x, p0.y};
        if (IsRangeCheck()) {
            p0.y = SatAdd(p0.y, m_rangesWidth * dy);
            p3.y = p0.y;
            const int y = SatSub(p0.y, mark * dy);
            m_stripRect = CRect(p0.x, p1.y, p2.x, y);
        }
    }
    // The order matters: Draw joins the four points into a bracket, and the other methods take
    // entries 1 and 2 as the ends of the base line.
    m_axis = {p0, p1, p2, p3};
}

// Derives the scale from a fresh layout, so it has to run after a change of the rect, the range,
// the orientation, the fonts or the slider size. It leaves the members laid out without a parent.
void CDeviceCtl::UpdateSliderScale() {
    ComputeLayout(nullptr);
    const double length =
        IsVertical() ? double(m_axis[2].y) - m_axis[1].y : double(m_axis[2].x) - m_axis[1].x;
    const double span = double(Maximum()) - Minimum();
    // An axis of 200 over a range of 0 to 100 gives 2 units per unit of value, and -2 when
    // mirrored. An empty range gives 1, which avoids a division by zero.
    m_sliderScale = span != 0.0 ? float(length / span) : 1.0f;
}

// ----- bindings -----

void CDeviceCtl::SetBinding(const ChannelBinding& binding, bool keepAttribute) {
    // The old channel is kept before the base call can replace it. A slider that shared the form's
    // channel follows it to the new one: with both on 5 and a new channel 9, both end on 9, while
    // a slider on 7 stays there.
    const uint16_t oldChannel = Channel();
    CCtl::SetBinding(binding, keepAttribute);
    if (m_slider.channel == oldChannel) m_slider.channel = binding.channel;
    // The limits and the slider value belong to the channel, so they are read again after the
    // change.
    LoadMarks();
}

// Turns the slider's channel number into its position in the table, as the base does its part for
// the form's own binding. With channels 12, 40 and 41, a slider on 40 becomes 1. A channel that is
// not found becomes 0.
void CDeviceCtl::MapChannelsToIndex(std::span<const ObjChannelRec> table) {
    CCtl::MapChannelsToIndex(table);
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const auto& e) { return e.channel == m_slider.channel; });
    m_slider.channel = it == table.end() ? 0 : uint32_t(it - table.begin());
}

// The way back from MapChannelsToIndex: the slider's index is looked up in the object's table, so
// 1 becomes 40 again for channels 12, 40 and 41. An index past the end is left as it is. The
// slider's object becomes the given source.
void CDeviceCtl::MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                                    std::span<const ObjChannelRec> channelTable) {
    CCtl::MapIndexToChannels(sourceId, objectTable, channelTable);
    m_slider.object = sourceId;
    if (m_slider.channel < objectTable.size())
        m_slider.channel = objectTable[m_slider.channel].channel;
}

bool CDeviceCtl::CollectBindings(std::vector<ItemBindingRec>& out) {
    if (!CCtl::CollectBindings(out)) return false;
    // The slider's binding counts only while the slider controls a channel; a slider that merely
    // shows the form's value has no binding of its own to report.
    if (IsSliderControl())
        out.push_back({m_slider.object, m_slider.channel, m_slider.attribute, 0});
    return true;
}

// Registers each attribute that SetValue knows how to take. It calls CSkvItem directly, not CCtl,
// so the form's own value is joined here. A new kind of delivery needs a line here, in
// CountBindings and in SetValue.
void CDeviceCtl::CollectBindingGroups(std::vector<BindingGroup>& groups, int& count,
                                      bool ordinaryPass, std::vector<CCtl*>* textForms) {
    CSkvItem::CollectBindingGroups(groups, count, ordinaryPass, textForms);
    if (!ordinaryPass) return;
    JoinBindingGroup(groups, count, this, Channel(), Attribute());
    for (const DeviceBoundMark& mark : m_marks)
        if (mark.useBind) JoinBindingGroup(groups, count, this, Channel(), mark.attribute);
    if (IsSliderControl())
        JoinBindingGroup(groups, count, this, uint16_t(m_slider.channel),
                         uint8_t(m_slider.attribute));
    if (IsRangeCheck())
        for (uint8_t attribute : {kAttrHAlarm, kAttrLAlarm, kAttrHWarning, kAttrLWarning})
            JoinBindingGroup(groups, count, this, Channel(), attribute);
}

// Counts one for each JoinBindingGroup call that CollectBindingGroups makes in the ordinary pass,
// under the same conditions. With both marks bound, slider control and range check on, the form
// adds 1 + 2 + 1 + 4 = 8.
void CDeviceCtl::CountBindings(int& count, int& apartCount) {
    CSkvItem::CountBindings(count, apartCount);
    count += 1;
    for (const DeviceBoundMark& mark : m_marks)
        if (mark.useBind) ++count;
    if (IsSliderControl()) ++count;
    if (IsRangeCheck()) count += 4;
}

// Takes one delivery and works out which parts it concerns. The tests are not exclusive, because
// one channel and attribute may feed the slider, a limit and the value at once.
void CDeviceCtl::SetValue(uint32_t raw, uint16_t flags) {
    // The slot says which binding the value belongs to. Without one it is taken as the form's own
    // channel and attribute.
    const ChannelSlot* slot = Context().DeliveredSlot();
    const uint16_t channel = slot ? slot->channel : Channel();
    const uint8_t attribute = slot ? slot->attribute : Attribute();
    const float v = ValueAsFloat(raw);
    const uint16_t before = m_changedParts;
    // Deliveries are not taken while the user drags, or the slider would jump between the cursor
    // and the values coming back.
    if (!m_dragging && IsSliderControl() && channel == m_slider.channel &&
        attribute == m_slider.attribute) {
        const float slider =
            QueryChannelFlag(channel) ? float(int32_t(raw)) : std::bit_cast<float>(raw);
        if (slider != m_sliderValue) m_changedParts |= kPartSlider;
        m_sliderValue = slider;
    }
    if (channel == Channel()) {
        // The four alarm and warning values are kept for the strip whether or not they changed,
        // but only a real change asks for a repaint.
        if (IsRangeCheck() && (attribute == kAttrHAlarm || attribute == kAttrHWarning ||
                               attribute == kAttrLWarning || attribute == kAttrLAlarm)) {
            if (LimitValue(attribute) != v) m_changedParts |= kPartLimitValues;
            SetLimitValue(attribute, v);
        }
        // Both marks are tested, since both ends may be bound to the same attribute.
        for (size_t j = 0; j < 2; ++j) {
            if (!m_marks[j].useBind || attribute != m_marks[j].attribute) continue;
            const float limit = j == 0 ? Minimum() : Maximum();
            if (limit != v) {
                // Only the end that was delivered is replaced. The scale depends on the range, so
                // it is renewed at once, before the slider is next placed.
                SetRange(j == 0 ? v : Minimum(), j == 0 ? Maximum() : v);
                UpdateSliderScale();
                m_changedParts |= kPartLimits;
            }
        }
        if (attribute == Attribute()) {
            // The comparison is on the shown value before and after the base call, so a delivery
            // that leaves the shown value alone causes no repaint.
            const uint32_t shown = ShownValue();
            CCtl::SetValue(raw, flags);
            if (ShownValue() != shown) m_changedParts |= kPartValue;
        }
    }
    // Only a newly raised bit reports a change; a bit already waiting for paint has been reported
    // before. The first distribution pass reports in any case, even when the values equal the ones
    // held.
    if (m_changedParts != before || Context().IsFirstDistributionPass()) SetChanged();
}

// ----- windows, emulation, geometry -----

int CDeviceCtl::SetOwnerWnd(WindowId window) {
    // Without a window the active view is used. If there is none either, nothing is attached and 0
    // is returned.
    if (!window) window = Context().ActiveViewId();
    if (!window) return 0;
    const int result = CCtl::SetOwnerWnd(window);
    LoadMarks();
    // This comes after LoadMarks, which sets the minimum and may also have read a live slider
    // value. Outside emulation the slider rests at the low end.
    if (!Context().IsEmulating()) m_sliderValue = Minimum();
    return result;
}

// Attaching the form to the screen's view also loads its marks, through SetOwnerWnd.
void CDeviceCtl::AssignNewId(IItemScreen& screen) {
    CCtl::AssignNewId(screen);
    SetOwnerWnd(screen.ViewId());
}

void CDeviceCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    CCtl::SetEmulation(on, view, recalculate);
    if (on && recalculate) {
        // Everything is read afresh, so change bits left from before the start are dropped.
        LoadMarks();
        m_changedParts = 0;
    } else if (!on && IsVisible() && !DrawnRect().Normalized().IsRectEmpty()) {
        // On leaving emulation the area last painted is invalidated, so that the picture of the
        // run is replaced.
        const CRect drawn = DrawnRect().Normalized();
        InvalidateRect(&drawn);
    }
}

// Accepts a drag in any direction. The item is first collapsed to the lowest corner and the base
// then gets the opposite one: from (50, 80) to (10, 20), the item starts at (10, 20) and the end
// point is (50, 80). A form sized this way is therefore not mirrored.
int CDeviceCtl::SetEndPoint(int x, int y) {
    const CRect n = CRect(ItemRect().left, ItemRect().top, x, y).Normalized();
    SetItemRect(CRect(n.left, n.top, n.left, n.top));
    const int result = CCtl::SetEndPoint(n.right, n.bottom);
    if (OwnerWnd()) UpdateSliderScale();
    return result;
}

void CDeviceCtl::FitToRect(const CRect& parent) {
    CCtl::FitToRect(parent);
    const CRect& r = ItemRect();
    // A vertical form is kept with top not above bottom, so that the direction in ComputeLayout is
    // 1 and both axis ends move inward by half.
    if (IsVertical() && r.bottom < r.top) SetItemRect(CRect(r.left, r.bottom, r.right, r.top));
    InvalidateRect(nullptr);
    // The fit changed the rect, and the scale comes from the axis length.
    UpdateSliderScale();
}

// ----- drawing -----

CRect CDeviceCtl::SliderRectFor(float value) const {
    const CRect& item = ItemRect();
    const int dx = Direction(item.right < item.left);
    const int dy = Direction(item.bottom < item.top);
    const double span = double(Maximum()) - Minimum();
    double offset = double(value) - Minimum();
    // The value is held within the range, so the slider stops at the axis ends. The range may run
    // downward, and clamp needs its bounds in order: with minimum 100, maximum 0 and value 30, the
    // offset is -70, held between -100 and 0. On an axis of 200 the scale is -2, which puts the
    // slider 140 from the start.
    offset = span >= 0 ? std::clamp(offset, 0.0, span) : std::clamp(offset, span, 0.0);
    const int start = IsVertical() ? m_axis[1].y : m_axis[1].x;
    const int pos = SatAdd(start, TruncToInt(offset * double(m_sliderScale)));
    const CRect& r = m_layoutRect;
    if (IsVertical()) {
        const bool reversed = item.right < item.left;
        // The slider fills the room between the base line and the form's edge on the side away
        // from the marks.
        const int x = reversed ? m_axis[2].x : SatAdd(m_axis[2].x, 1);
        return CRect(x, SatSub(pos, m_sliderSize / 2), reversed ? r.left : r.right,
                     SatAdd(pos, m_sliderSize / 2));
    }
    // The edges may come out in reverse order: with r.top 0 and the base line at 21, top is 20 and
    // bottom is 1. Callers normalize the rect before using its sides.
    return CRect(SatSub(pos, m_sliderSize * dx / 2), SatSub(m_axis[1].y, dy),
                 SatAdd(pos, m_sliderSize * dx / 2), SatAdd(r.top, dy));
}

// Gives the band along which the slider moves: its thickness from m_sliderRect, its length from
// the axis. The position stored in m_sliderRect does not matter here, but the rect must have been
// computed once.
CRect CDeviceCtl::SliderTrack() const {
    CRect track = m_sliderRect.Normalized();
    if (IsVertical()) {
        track.top = std::min(m_axis[1].y, m_axis[2].y);
        track.bottom = std::max(m_axis[1].y, m_axis[2].y);
    } else {
        track.left = std::min(m_axis[1].x, m_axis[2].x);
        track.right = std::max(m_axis[1].x, m_axis[2].x);
    }
    return track;
}

// Asks for the whole track and not just the slider, so the old position is cleared together with
// the drawing of the new one.
void CDeviceCtl::RepaintSlider() {
    CRect track = SliderTrack();
    track.InflateRect(1, 1);
    InvalidateRect(&track);
}

// Paints the strip as adjoining bands from minimum to maximum, each coloured by the limit that
// ends it.
void CDeviceCtl::DrawRangeStrip(CDC& dc) {
    IChannelAccess* channels = Context().Channels();
    if (channels) {
        std::vector<uint8_t> attributes = {kAttrHLimit, kAttrLLimit};
        // In emulation the alarm and warning values arrive through SetValue, so only the two
        // limits, which SetValue does not store, are read here. Outside emulation the six are read
        // together. A failed read keeps the value held.
        if (!Context().IsEmulating())
            attributes.insert(attributes.end(),
                              {kAttrHAlarm, kAttrLAlarm, kAttrHWarning, kAttrLWarning});
        for (uint8_t attribute : attributes) {
            uint32_t raw = 0;
            if (ServerSucceeded(channels->ReadValue(Channel(), attribute, raw)))
                SetLimitValue(attribute, ValueAsFloat(raw));
        }
    }
    // The order from low to high is required by the loop below, which only moves forward. The
    // colours mirror around the normal band: background, outer, inner, normal, inner, outer,
    // background.
    const struct {
        float end;
        uint16_t colour;
    } bands[] = {
        {LimitValue(kAttrLLimit), GetColorIndex(false)},
        {LimitValue(kAttrLAlarm), m_outerColor},
        {LimitValue(kAttrLWarning), m_innerColor},
        {LimitValue(kAttrHWarning), GetColorIndex(true)},
        {LimitValue(kAttrHAlarm), m_innerColor},
        {LimitValue(kAttrHLimit), m_outerColor},
        {Maximum(), GetColorIndex(false)},
    };
    const bool vertical = IsVertical();
    const int axisEnd = vertical ? m_axis[2].y : m_axis[2].x;
    int from = vertical ? m_axis[1].y : m_axis[1].x;
    double current = Minimum();
    for (const auto& band : bands) {
        // A band that ends at or before the present position is skipped, which covers limits below
        // the minimum and limits out of order. The negated test also skips a NaN.
        if (!(band.end > current)) continue;
        const bool last = band.end >= Maximum();
        // For a range of 0 to 100, scale 2 and limits 0, 10, 20, 80, 90 and 100, the first band is
        // empty and the next ones end at 20, 40, 160 and 180. The band that reaches the maximum
        // goes to the axis end itself, so rounding leaves no gap there.
        const int to =
            last ? axisEnd : SatAdd(from, RoundToInt((double(band.end) - current) * m_sliderScale));
        CRect part = vertical ? CRect(m_stripRect.left, from, m_stripRect.right, to)
                              : CRect(from, m_stripRect.top, to, m_stripRect.bottom);
        // On a mirrored form the bands run toward lower coordinates, hence the normalizing.
        dc.FillRect(part.Normalized(), CBrush::Solid(PALETTEINDEX(band.colour)));
        if (last) break;
        from = to;
        current = band.end;
    }
}

void CDeviceCtl::DrawMarks(CDC& dc) {
    const DeviceMarkLevel& l1 = m_levels[0];
    // The finer levels divide the first one, so without it there are no marks, whatever the others
    // say.
    if (!l1.used) return;
    bool use2 = m_levels[1].used, use3 = m_levels[2].used;
    const auto countOf = [&] {
        // The product is taken in 64 bits. A level that is off counts as 1, so levels 1 and 3 may
        // be used without level 2.
        return int64_t(l1.partition) * (use2 ? m_levels[1].partition : 1) *
               (use3 ? m_levels[2].partition : 1);
    };
    // A hostile record may ask for millions of marks: finer levels go first.
    if (countOf() > kMaxMarks) use3 = false;
    // The count is worked out again after each level is dropped, so level 2 goes only if leaving
    // out level 3 was not enough.
    if (countOf() > kMaxMarks) use2 = false;
    const int64_t count = std::min<int64_t>(countOf(), kMaxMarks);
    // A used level with a partition of 0 makes the product 0. Leaving here also keeps the loop
    // from dividing by it.
    if (count == 0) return;
    // per2 is the number of steps from one second-level mark to the next, and per1 the same for
    // the first level. Partitions of 5, 2 and 5 give 50 steps, per2 = 5 and per1 = 10.
    const int64_t per2 = use3 && m_levels[2].partition ? m_levels[2].partition : 1;
    const int64_t per1 = (use2 && m_levels[1].partition ? m_levels[1].partition : 1) * per2;

    const CRect& item = ItemRect();
    const int dx = Direction(item.right < item.left);
    const int dy = Direction(item.bottom < item.top);
    const bool vertical = IsVertical();
    const int start = vertical ? m_axis[1].y : m_axis[1].x;
    const int end = vertical ? m_axis[2].y : m_axis[2].x;
    // With a strip the marks start on its far side, not on the base line.
    const int away = IsRangeCheck() ? m_rangesWidth : 0;
    const double span = double(Maximum()) - Minimum();
    // The loop changes the font for each number, so the font and text colour are saved here and
    // put back at the end.
    const LOGFONT savedFont = dc.GetFont();
    const COLORREF oldText = dc.SetTextColor(PALETTEINDEX(GetColorIndex(true)));
    // Runs to count inclusive, because n intervals have n + 1 marks.
    for (int64_t d = 0; d <= count; ++d) {
        // The coarsest level that fits wins. With per1 = 10 and per2 = 5, step 20 is a first-level
        // mark, 15 a second-level one and 17 a third-level one; on a range of 0 to 100 with 50
        // steps, step 15 stands for 30.
        const int levelIndex = d % per1 == 0 ? 0 : d % per2 == 0 ? 1 : 2;
        if ((levelIndex == 1 && !use2) || (levelIndex == 2 && !use3)) continue;
        const DeviceMarkLevel& level = m_levels[size_t(levelIndex)];
        const double value = Minimum() + span / double(count) * double(d);
        int pos = SatAdd(start, TruncToInt((value - Minimum()) * m_sliderScale));
        // Truncation can leave the last mark just short, say at 199 of 200, so a mark within two
        // units is moved onto the end. The difference is taken in 64 bits so that it cannot
        // overflow.
        if (std::abs(int64_t(pos) - end) <= 2) pos = end;
        CPoint from, to;
        if (vertical) {
            from = {SatSub(m_axis[1].x, away * dx), pos};
            to = {SatSub(from.x, level.markSize * dx), pos};
        } else {
            from = {pos, SatAdd(m_axis[1].y, away * dy)};
            to = {pos, SatAdd(from.y, level.markSize * dy)};
        }
        dc.MoveTo(from.x, from.y);
        dc.LineTo(to.x, to.y);
        if (!level.numbers) continue;
        char buffer[128];
        // Width and precision are arguments of a fixed format, bounded.
        const int width = std::min<int>(level.intDigits, kMaxNumberWidth);
        // Together with the width this keeps a record or the property list from asking for a field
        // of up to 255 places.
        const int precision = std::min<int>(level.fracDigits, kMaxNumberWidth);
        const int n = std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, value);
        // snprintf returns the length it wanted, which may exceed the buffer, or a negative number
        // on error. The clamp keeps the length within the 127 characters that can have been
        // stored.
        const QString text = QString::fromLatin1(buffer, std::clamp(n, 0, int(sizeof buffer) - 1));
        LOGFONT font = m_font;
        font.lfHeight = level.fontSize;
        font.lfWeight = level.bold ? FW_BOLD : FW_NORMAL;
        // The angles are in tenths of a degree, so 900 is a quarter turn. On a horizontal scale
        // the numbers run away from the axis, and neighbours need only their height in room.
        if (!vertical) font.lfEscapement = font.lfOrientation = item.top < item.bottom ? 900 : 2700;
        dc.SelectFont(font);
        const int h = level.fontSize;
        if (vertical) {
            const int edge = dx > 0 ? m_layoutRect.left : m_layoutRect.right;
            // The box reaches from the tip of the mark to the form's edge and is centred on the
            // mark. Its top is the larger y, as y runs up.
            const CRect box(std::min(edge, to.x), SatAdd(pos, h / 2), std::max(edge, to.x),
                            SatSub(pos, h / 2));
            dc.DrawText(text, box, DT_RIGHT | DT_NOCLIP);
        } else {
            // The text is measured with the font just selected, and the box extends by that length
            // from the tip of the mark.
            const CRect box(SatSub(pos, h / 2), SatAdd(to.y, dy * dc.GetTextExtent(text)),
                            SatAdd(pos, h / 2), to.y);
            dc.DrawText(text, box, DT_NOCLIP);
        }
    }
    dc.SelectFont(savedFont);
    dc.SetTextColor(oldText);
}

// A controlling slider shows the value of its own binding; otherwise it serves as a pointer to the
// form's value. The rect is kept for later repaints of the track.
void CDeviceCtl::DrawSlider(CDC& dc) {
    const float v = IsSliderControl() ? m_sliderValue : ValueAsFloat(ShownValue());
    m_sliderRect = SliderRectFor(v);
    const CRect r = m_sliderRect.Normalized();
    dc.FillRect(r, CBrush::Solid(GetSysColor(COLOR_BTNFACE)));
    // The two edge colours change places during a drag, so the slider looks pressed.
    const COLORREF light = GetSysColor(m_dragging ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    const COLORREF dark = GetSysColor(m_dragging ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    // Two-pixel edges; y up, so the upper edge is the larger y.
    for (int i = 0; i < 2; ++i) {
        const CRect e(r.left + i, r.top + i, r.right - i, r.bottom - i);
        // A slider too thin for a second ring gets only the first.
        if (e.IsRectEmpty()) break;
        dc.FillRect(CRect(e.left, e.bottom - 1, e.right, e.bottom), CBrush::Solid(light));
        dc.FillRect(CRect(e.left, e.top, e.left + 1, e.bottom), CBrush::Solid(light));
        dc.FillRect(CRect(e.left, e.top, e.right, e.top + 1), CBrush::Solid(dark));
        dc.FillRect(CRect(e.right - 1, e.top, e.right, e.bottom), CBrush::Solid(dark));
    }
    // The index line from the middle of the edge that faces the scale.
    dc.SelectPen(CPen{PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT)});
    if (IsVertical()) {
        // A quarter of the slider's width, but not more than 4: a width of 12 gives 3, and 40
        // gives 4.
        const int length = std::min(r.Width() / 4, 4);
        // The base line's place relative to the slider tells which edge faces the scale, so
        // mirrored forms need no case of their own.
        const bool scaleLeft = m_axis[2].x <= r.left;
        const int x = scaleLeft ? r.left : r.right - 1;
        const int y = SatMid(r.top, r.bottom);
        dc.MoveTo(x, y);
        dc.LineTo(scaleLeft ? x + length : x - length, y);
    } else {
        const int length = std::min(r.Height() / 4, 4);
        const bool scaleBelow = m_axis[1].y <= r.top;
        const int y = scaleBelow ? r.top : r.bottom - 1;
        const int x = SatMid(r.left, r.right);
        dc.MoveTo(x, y);
        dc.LineTo(x, scaleBelow ? y + length : y - length);
    }
}

// Serves two passes. Any mode but the full repaint only invalidates what changed, and the full
// repaint paints and clears the change bits. Without a painter, a device context or an owner
// window nothing happens.
void CDeviceCtl::Draw(CDC*, const CCtlGeometry* parent) {
    CItemPainter* painter = Context().Painter();
    if (!painter || !painter->DC() || !OwnerWnd()) return;
    CDC& dc = *painter->DC();
    const int pass = painter->DrawingMode();
    ComputeLayout(parent);
    if (!IsVisible()) return;
    if (pass != kDrawingModeFullRepaint) {
        // A form marked for repaint goes through RepaintChanged as a whole, so its separate change
        // bits are no longer needed.
        if (State() & kStateRepaint) {
            RepaintChanged(true);
            m_changedParts = 0;
            return;
        }
        // The update pass only asks for the changed parts; the full paint
        // that follows draws them.
        if (((m_changedParts & kPartValue) && !IsSliderControl()) ||
            (!m_dragging && IsSliderControl() && (m_changedParts & kPartSlider)))
            RepaintSlider();
        // New limits move numbers and slider alike, so the whole form is asked for, while new
        // alarm values touch only the strip. The bits stay set until the full paint.
        if (m_changedParts & kPartLimits) InvalidateRect(&m_layoutRect);
        if (m_changedParts & kPartLimitValues) {
            const CRect strip = m_stripRect.Normalized();
            InvalidateRect(&strip);
        }
        return;
    }
    SetDisplayRect(m_layoutRect);
    dc.FillRect(m_layoutRect, CBrush::Solid(PALETTEINDEX(GetColorIndex(false))));
    const CPen oldPen = dc.SelectPen(
        CPen{PS_SOLID, std::max<int>(LineWidth(), 1), COLORREF(PALETTEINDEX(GetColorIndex(true)))});
    // A scale of 0 means it has not been worked out since Load. UpdateSliderScale lays out without
    // the parent, so the layout is done again before anything is drawn from it.
    if (m_sliderScale == 0.0f) UpdateSliderScale(), ComputeLayout(parent);
    dc.SaveDC();
    // Numbers are drawn without clipping to their boxes, so the form's own rect has to hold them.
    // The slider is drawn after RestoreDC and is not bound by this clip.
    dc.IntersectClipRect(m_layoutRect);
    dc.Polyline({m_axis[0], m_axis[1], m_axis[2], m_axis[3]});
    if (IsRangeCheck()) {
        // With a strip, a second line is drawn on its far side, where the marks begin. It is found
        // by going back from the mark tips by the length of a first-level mark.
        const int mark = m_levels[0].markSize;
        const CRect& item = ItemRect();
        if (IsVertical()) {
            const int x = SatAdd(m_axis[0].x, mark * Direction(item.right < item.left));
            dc.MoveTo(x, m_axis[0].y);
            dc.LineTo(x, m_axis[3].y);
        } else {
            const int y = SatSub(m_axis[0].y, mark * Direction(item.bottom < item.top));
            dc.MoveTo(m_axis[0].x, y);
            dc.LineTo(m_axis[3].x, y);
        }
        DrawRangeStrip(dc);
    }
    DrawMarks(dc);
    dc.RestoreDC(-1);
    // The slider comes last so that it lies over the scale. It selects its own pen, which is why
    // the old one is put back only after it.
    if (IsSliderShown()) DrawSlider(dc);
    dc.SelectPen(oldPen);
    // The rect is remembered for SetEmulation, which invalidates it when the run ends.
    if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
    m_changedParts = 0;
    if (EditState() == kEditSelected) DrawBoundsFrame(&dc);
}

// ----- the slider in emulation -----

CSkvItem* CDeviceCtl::HitTest(int x, int y, bool precise, const CCtlGeometry* transform) {
    // Outside emulation, or without slider control, the form is hit like any other. Otherwise only
    // the slider's track counts, and the rest of the form reports no hit.
    if (!Context().IsEmulating() || !IsSliderControl())
        return CCtl::HitTest(x, y, precise, transform);
    if (!IsVisible()) return nullptr;
    ComputeLayout(transform);
    // The layout and then the slider rect must be renewed first, since SliderTrack takes its
    // thickness from this rect.
    m_sliderRect = SliderRectFor(m_sliderValue);
    const CRect track = SliderTrack();
    const bool inside = track.left <= x && x <= track.right && track.top <= y && y <= track.bottom;
    return inside ? this : nullptr;
}

// Starts a drag if the press lands on the track. The value does not change yet; the first
// OnMouseDrag sets it.
bool CDeviceCtl::OnLButtonDown(WindowId window, int x, int y, const CCtlGeometry* transform,
                               uint32_t flags) {
    if (!Context().IsEmulating() || !IsSliderControl())
        return CCtl::OnLButtonDown(window, x, y, transform, flags);
    if (!HitTest(x, y, true, transform)) return false;
    // The window sends the moves of the drag from here, with the cursor
    // of the axis.
    m_dragging = true;
    if (CHoverForm* hover = Context().HoverRecord())
        hover->Set(this, IsVertical() ? kIdcSizeNS : kIdcSizeWE);
    RepaintSlider();
    return true;
}

bool CDeviceCtl::OnMouseDrag(int x, int y) {
    if (!m_dragging) return false;
    // Without a scale the position cannot be turned into a value. The move still counts as
    // handled, so the drag goes on.
    if (m_sliderScale == 0.0f) return true;
    // Entry 0 has the same coordinate along the axis as entry 1, so this is the distance from the
    // minimum. With minimum 0, scale 2 and a distance of 60, the value is 30.
    const double along = IsVertical() ? double(y) - m_axis[0].y : double(x) - m_axis[0].x;
    m_sliderValue = float(Minimum() + along / m_sliderScale);
    const uint16_t channel = uint16_t(m_slider.channel);
    // The reverse of the decoding in SetValue: a channel with the flag gets a rounded signed
    // integer, any other the bits of the float. The two must change together.
    const uint32_t raw = QueryChannelFlag(channel) ? uint32_t(RoundToInt(double(m_sliderValue)))
                                                   : std::bit_cast<uint32_t>(m_sliderValue);
    EmulateWrite(raw, channel, uint8_t(m_slider.attribute), false, kNoMask);
    RepaintSlider();
    return true;
}

// The flag is cleared before the repaint, so the slider is painted raised again and deliveries
// move it once more.
void CDeviceCtl::EndMouseDrag() {
    if (!m_dragging) return;
    m_dragging = false;
    RepaintSlider();
}

// ----- record -----

void CDeviceCtl::Load(BinaryReader& r) {
    CCtl::Load(r);
    // The record has a fixed layout that Save must match byte for byte. A level takes 20 bytes: 4
    // for used, 2 small fields, 2 skipped, 4 and 4 for the switches, 3 small fields and 1 skipped.
    for (DeviceMarkLevel& level : m_levels) {
        level.used = r.U32();
        level.partition = r.U8();
        level.markSize = r.U8();
        r.Skip(2);
        level.numbers = r.U32();
        level.bold = r.U32();
        level.fontSize = r.U8();
        level.intDigits = r.U8();
        level.fracDigits = r.U8();
        r.Skip(1);
    }
    // Each mark takes 12 bytes, the last 3 of them padding.
    for (DeviceBoundMark& mark : m_marks) {
        mark.useBind = r.U32();
        mark.constant = r.F32();
        mark.attribute = r.U8();
        r.Skip(3);
    }
    m_reserved1 = r.U8();
    m_reserved2 = r.U8();
    m_justification = r.U16();
    m_font = ReadLogFont(r);
    m_flags = r.U8();
    m_innerColor = r.U16();
    m_outerColor = r.U16();
    m_rangesWidth = r.U8();
    m_slider.object = r.U32();
    m_slider.channel = r.U32();
    m_slider.attribute = r.U16();
    r.Skip(2);
    m_sliderSize = r.I16();
    // The scale is not stored. Zero marks it as unknown, so that Draw computes it if nothing has
    // done so earlier.
    m_sliderScale = 0.0f;
}

// Writes the fields in the order Load reads them. The kind passed in is not used; the form's own
// kKind goes into the record.
void CDeviceCtl::Save(BinaryWriter& w, ItemKind) const {
    CCtl::Save(w, kKind);
    for (const DeviceMarkLevel& level : m_levels) {
        w.U32(level.used);
        w.U8(level.partition);
        w.U8(level.markSize);
        // Bytes that Load skips are written as zero, which keeps the sizes equal and the output
        // the same for equal forms.
        w.U16(0);
        w.U32(level.numbers);
        w.U32(level.bold);
        w.U8(level.fontSize);
        w.U8(level.intDigits);
        w.U8(level.fracDigits);
        w.U8(0);
    }
    for (const DeviceBoundMark& mark : m_marks) {
        w.U32(mark.useBind);
        w.F32(mark.constant);
        w.U8(mark.attribute);
        w.U8(0);
        w.U16(0);
    }
    w.U8(m_reserved1);
    w.U8(m_reserved2);
    w.U16(m_justification);
    WriteLogFont(w, m_font);
    w.U8(m_flags);
    w.U16(m_innerColor);
    w.U16(m_outerColor);
    w.U8(m_rangesWidth);
    w.U32(m_slider.object);
    w.U32(m_slider.channel);
    w.U16(m_slider.attribute);
    w.U16(0);
    w.I16(m_sliderSize);
}

// Copies the settings, not the state of a run such as a drag or pending change bits. A source of
// another class gives only what CCtl can take from it.
void CDeviceCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CCtl::CopyFrom(source);
    const auto* other = dynamic_cast<const CDeviceCtl*>(&source);
    if (!other) return;
    m_levels = other->m_levels;
    m_marks = other->m_marks;
    m_reserved1 = other->m_reserved1;
    m_reserved2 = other->m_reserved2;
    m_justification = other->m_justification;
    m_font = other->m_font;
    m_flags = other->m_flags;
    m_innerColor = other->m_innerColor;
    m_outerColor = other->m_outerColor;
    m_rangesWidth = other->m_rangesWidth;
    m_slider = other->m_slider;
    m_sliderSize = other->m_sliderSize;
    // The scale follows from the copied flags, fonts and sizes, so it is worked out again here
    // rather than copied.
    UpdateSliderScale();
}

// The copy shares the context of the original, and its settings come through CopyFrom, so a new
// field needs adding only there.
std::unique_ptr<CSkvItem> CDeviceCtl::Clone() const {
    auto copy = std::make_unique<CDeviceCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- XML -----

void CDeviceCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    // The tag stays open while the base and the lines below add attributes; the end of the method
    // closes it.
    out.Printf("<%s ", "SLDR");
    CCtl::WriteXml(out, pageHeight, true);
    out.Printf("%s=\"%d\" ", "TYPE", int(m_flags));
    out.Printf("%s=\"#%X\" ", "LOC", unsigned(out.PaletteRgb(m_innerColor)));
    out.Printf("%s=\"#%X\" ", "HIC", unsigned(out.PaletteRgb(m_outerColor)));
    out.Printf("%s=\"%d\" ", "WDTH", int(m_rangesWidth));
    out.Printf("%s=\"%u\" %s=\"%u\" ", "CH_O", unsigned(m_slider.channel), "AT_O",
               unsigned(m_slider.attribute));
    out.Printf("%s=\"%d\" ", "SZ", int(m_sliderSize));
    if (m_justification != 0) out.Printf("%s=\"%d\" ", "JST", int(int16_t(m_justification)));
    out.Printf("%s=\"%s\" ", "FNM", XmlEscape(m_font.FaceName()).constData());
    for (int i = 0; i < 3; ++i) {
        const DeviceMarkLevel& level = m_levels[size_t(i)];
        // Stops at the first level not in use, so a finer level behind it is not written even if
        // it is on.
        if (!level.used) break;
        out.Printf("%s%d=\"%d\" ", "USED", i, 1);
        out.Printf("%s%d=\"%d\" ", "INTR", i, int(level.intDigits));
        out.Printf("%s%d=\"%d\" ", "FRCT", i, int(level.fracDigits));
        out.Printf("%s%d=\"%d\" ", "FSZ", i, int(level.fontSize));
        if (level.bold) out.Printf("%s%d=\"%d\" ", "FBLD", i, 1);
        out.Printf("%s%d=\"%d\" ", "CNT", i, int(level.partition));
        out.Printf("%s%d=\"%d\" ", "SZ", i, int(level.markSize));
        out.Printf("%s%d=\"%d\" ", "MRK", i, level.numbers ? 1 : 0);
    }
    for (int j = 0; j < 2; ++j) {
        const DeviceBoundMark& mark = m_marks[size_t(j)];
        if (mark.useBind) {
            out.Printf("%s%d=\"%d\" ", "AT_B", j, int(mark.attribute));
        } else {
            // -1 says that the end is not bound. The value written is the end of the present
            // range, into which LoadMarks puts the constant.
            out.Printf("%s%d=\"-1\" ", "AT_B", j);
            out.Printf("%s%d=\"%f\" ", "VAL", j, double(j == 0 ? Minimum() : Maximum()));
        }
    }
    // The result decides between a closing tag and an element that closes itself.
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "SLDR");
    else
        out.Raw("/>");
}

// ----- property table -----

HRESULT CDeviceCtl::GetPropertyTable(std::vector<PropertyItem>* table) {
    if (!table) return E_POINTER;
    std::vector<PropertyItem>& t = *table;
    t.clear();
    t.push_back(Item(kIdVisible, 0, "Visible", kEditCheck, (State() & kStateShow) ? 1 : 0));
    t.push_back(Item(kIdVertical, 0, "Vertical", kEditCheck, IsVertical() ? 1 : 0));
    t.push_back(
        Item(kIdBackground, 0, "Background color", kEditColour, OleIndex(GetColorIndex(false))));
    // Rows are listed with each parent before its children, and the 2 here is the number of rows
    // that name kIdMarks as parent.
    t.push_back(Group(kIdMarks, 0, "Marks", 2));
    t.push_back(Item(kIdMarkColor, kIdMarks, "Color", kEditColour, OleIndex(GetColorIndex(true))));
    t.push_back(Item(kIdMarkWidth, kIdMarks, "Width", kEditNumber, LineWidth()));
    t.push_back(Group(kIdFont, 0, "Font", 4));
    PropertyItem face = Item(kIdFaceName, kIdFont, "Name", kEditText, 0);
    face.text = m_font.FaceName();
    face.listCode = -1;
    face.valueCode = -1;
    t.push_back(face);
    t.push_back(Item(kIdItalic, kIdFont, "Italic", kEditCheck, m_font.lfItalic ? 1 : 0));
    t.push_back(Item(kIdUnderline, kIdFont, "Underline", kEditCheck, m_font.lfUnderline ? 1 : 0));
    t.push_back(Item(kIdStrikeOut, kIdFont, "Strikeout", kEditCheck, m_font.lfStrikeOut ? 1 : 0));

    // Adds a row that picks from a list. Object, channel and attribute tell what is chosen so far,
    // and -1 marks what that row does not settle.
    const auto list = [&](int32_t id, int32_t parent, const char* caption, int32_t editor,
                          int32_t flags, int32_t listCode, int32_t object, int32_t channel,
                          int32_t attribute) {
        PropertyItem item = Item(id, parent, caption, editor, 0, flags);
        item.listCode = listCode;
        item.object = object;
        item.channel = channel;
        item.attribute = attribute;
        t.push_back(item);
    };
    t.push_back(Group(kIdBaseBind, 0, "Base bind", 3));
    list(kIdObject, kIdBaseBind, "Object", kEditObjectList, 6, -5, SourceId(), -1, -1);
    list(kIdChannel, kIdBaseBind, "Channel", kEditChannelList, 4, -6, SourceId(), Channel(), -1);
    list(kIdAttribute, kIdBaseBind, "Attribute", kEditAttributeList, 4, -7, SourceId(), Channel(),
         Attribute());
    for (int j = 0; j < 2; ++j) {
        const DeviceBoundMark& mark = m_marks[size_t(j)];
        const int32_t group = j == 0 ? kIdMinMark : kIdMaxMark;
        t.push_back(Group(group, 0, j == 0 ? "Min mark" : "Max mark", 3));
        t.push_back(Item(kIdUseBind + j, group, "Use bind", kEditCheck, mark.useBind ? 1 : 0));
        list(kIdMarkAttribute + j, group, "Attribute", kEditAttributeList, 4, -7, SourceId(),
             Channel(), mark.attribute);
        // The float travels as its bit pattern in the integer value, and ApplyProperty turns it
        // back the same way.
        t.push_back(Item(kIdConstant + j, group, "Constant", kEditFloat,
                         std::bit_cast<uint32_t>(mark.constant)));
    }
    t.push_back(Group(kIdLevels, 0, "Marks levels", 3));
    static const char* const kLevelNames[3] = {"Level 1", "Level 2", "Level 3"};
    for (int k = 0; k < 3; ++k) {
        const DeviceMarkLevel& level = m_levels[size_t(k)];
        const int32_t group = kIdLevel + k;
        // Seven direct children: six plain rows and the Format group, whose own two rows are not
        // counted here.
        t.push_back(Group(group, kIdLevels, kLevelNames[k], 7));
        t.push_back(Item(kIdLevelUse + k, group, "Use", kEditCheck, level.used ? 1 : 0));
        t.push_back(Item(kIdPartition + k, group, "Partition", kEditNumber, level.partition));
        t.push_back(Item(kIdMarkSize + k, group, "Mark size", kEditNumber, level.markSize));
        t.push_back(Item(kIdNumbers + k, group, "Numbers", kEditCheck, level.numbers ? 1 : 0));
        t.push_back(Item(kIdBold + k, group, "Bold font", kEditCheck, level.bold ? 1 : 0));
        t.push_back(Item(kIdFontSize + k, group, "Font size", kEditFontNumber, level.fontSize));
        t.push_back(Group(kIdFormat + 3 * k, group, "Format", 2));
        t.push_back(Item(kIdIntDigits + 3 * k, kIdFormat + 3 * k, "Integer part", kEditNumber,
                         level.intDigits));
        t.push_back(Item(kIdFracDigits + 3 * k, kIdFormat + 3 * k, "Fractional part", kEditNumber,
                         level.fracDigits));
    }
    t.push_back(Group(kIdRanges, 0, "Ranges", 4));
    t.push_back(Item(kIdRangeCheck, kIdRanges, "Check", kEditCheck, IsRangeCheck() ? 1 : 0));
    t.push_back(Item(kIdRangesWidth, kIdRanges, "Ranges width", kEditNumber, m_rangesWidth));
    t.push_back(Item(kIdInner, kIdRanges, "Inner", kEditColour, OleIndex(m_innerColor)));
    t.push_back(Item(kIdOuter, kIdRanges, "Outer", kEditColour, OleIndex(m_outerColor)));
    t.push_back(Group(kIdSlider, 0, "Slider", 4));
    t.push_back(Item(kIdSliderShow, kIdSlider, "Show", kEditCheck, IsSliderShown() ? 1 : 0));
    // The size's caption is string 1170 of the string tables.
    t.push_back(Item(kIdSliderSize, kIdSlider, "Size", kEditSize, uint16_t(m_sliderSize)));
    t.push_back(
        Item(kIdSliderControl, kIdSlider, "Control", kEditCheck, IsSliderControl() ? 1 : 0));
    t.push_back(Group(kIdSliderBind, kIdSlider, "Bind", 3));
    // The slider has its own object and channel, so its lists are not tied to the form's source.
    const auto object = int32_t(m_slider.object), channel = int32_t(m_slider.channel);
    list(kIdSliderObject, kIdSliderBind, "Object", kEditObjectList, 7, -5, object, -1, -1);
    list(kIdSliderChannel, kIdSliderBind, "Channel", kEditChannelList, 5, -6, object, channel, -1);
    list(kIdSliderAttribute, kIdSliderBind, "Attribute", kEditAttributeList, 5, -7, object, channel,
         m_slider.attribute);
    return S_OK;
}

// Stores one edited value by its id. Settings handled here share the refresh at the end, while an
// unusable colour returns early and leaves the field untouched.
HRESULT CDeviceCtl::ApplyProperty(const PropertyItem& item) {
    const int32_t id = item.propertyId;
    const uint32_t value = item.value;
    // Only the low byte of a check value counts, so 0x100 reads as off.
    const bool on = (value & 0xFF) != 0;
    const auto colour = [&](uint16_t& field) {
        const std::optional<uint16_t> index = ColourIndex(Context(), value);
        if (!index) return false;
        field = *index;
        return true;
    };
    bool applied = true;
    if (id == kIdBackground || id == kIdMarkColor) {
        uint16_t index = 0;
        if (!colour(index)) return E_INVALIDARG;
        // The same branch serves both colours: true selects the mark colour, false the background.
        SetColorIndex(id == kIdMarkColor, index, true);
    } else if (id == kIdVertical) {
        SetFlag(kFlagVertical, on);
        InvalidateRect(nullptr);
        UpdateSliderScale();
    } else if (id == kIdMarkWidth) {
        SetLineWidth(uint8_t(value));
    } else if (id == kIdFaceName) {
        m_font.SetFaceName(item.text);
    } else if (id == kIdItalic) {
        m_font.lfItalic = on;
    } else if (id == kIdUnderline) {
        m_font.lfUnderline = on;
    } else if (id == kIdStrikeOut) {
        m_font.lfStrikeOut = on;
    } else if (id == kIdJustification) {
        m_justification = uint16_t(value);
    } else if (id == kIdObject) {
        SetSourceId(uint16_t(item.object));
    } else if (id == kIdChannel) {
        // The base knows the channel under its own id, so it gets a copy of the item with the id
        // replaced.
        PropertyItem channel = item;
        channel.propertyId = kPropChannel;
        CCtl::ApplyProperty(channel);
    } else if (id == kIdAttribute) {
        SetAttribute(uint8_t(item.attribute));
    } else if (id == kIdUseBind || id == kIdUseBind + 1) {
        m_marks[size_t(id - kIdUseBind)].useBind = on;
    } else if (id == kIdMarkAttribute || id == kIdMarkAttribute + 1) {
        m_marks[size_t(id - kIdMarkAttribute)].attribute = uint8_t(item.attribute);
    } else if (id == kIdConstant || id == kIdConstant + 1) {
        m_marks[size_t(id - kIdConstant)].constant = std::bit_cast<float>(value);
    } else if (id >= kIdLevelUse && id < kIdLevelUse + 3) {
        m_levels[size_t(id - kIdLevelUse)].used = on;
    } else if (id >= kIdPartition && id < kIdPartition + 3) {
        m_levels[size_t(id - kIdPartition)].partition = uint8_t(value);
    } else if (id >= kIdMarkSize && id < kIdMarkSize + 3) {
        m_levels[size_t(id - kIdMarkSize)].markSize = uint8_t(value);
    } else if (id >= kIdBold && id < kIdBold + 3) {
        m_levels[size_t(id - kIdBold)].bold = on;
    } else if (id >= kIdFontSize && id < kIdFontSize + 3) {
        m_levels[size_t(id - kIdFontSize)].fontSize = uint8_t(value);
    } else if (id >= kIdNumbers && id < kIdNumbers + 3) {
        m_levels[size_t(id - kIdNumbers)].numbers = on;
    } else if (id >= kIdIntDigits && id <= kIdFracDigits + 6 && (id - kIdIntDigits) % 3 != 2) {
        // Offsets from 160 repeat every 3: id 164 has offset 4, which is level 1 and its
        // fractional digits. Offsets 2 and 5 are the Format groups of the next levels and are kept
        // out by the condition.
        DeviceMarkLevel& level = m_levels[size_t((id - kIdIntDigits) / 3)];
        ((id - kIdIntDigits) % 3 == 0 ? level.intDigits : level.fracDigits) = uint8_t(value);
    } else if (id == kIdRangeCheck) {
        SetFlag(kFlagRangeCheck, on);
    } else if (id == kIdInner || id == kIdOuter) {
        if (!colour(id == kIdInner ? m_innerColor : m_outerColor)) return E_INVALIDARG;
    } else if (id == kIdSliderShow) {
        SetFlag(kFlagSliderShown, on);
    } else if (id == kIdSliderSize) {
        // At most half the form's extent across the axis when larger than
        // it, and at least 1.
        const CRect r = ItemRect().Normalized();
        const int extent = IsVertical() ? r.Width() : r.Height();
        // The low word is read as signed. With an extent of 40, a size of 60 becomes 20, 30 stays,
        // and -3 becomes 1.
        int size = int16_t(value & 0xFFFF);
        if (size > extent) size = extent / 2;
        m_sliderSize = int16_t(std::max(size, 1));
        InvalidateRect(nullptr);
        UpdateSliderScale();
    } else if (id == kIdSliderControl) {
        SetFlag(kFlagSliderControls, on);
    } else if (id == kIdSliderObject) {
        m_slider.object = uint32_t(item.object);
    } else if (id == kIdSliderChannel) {
        m_slider.channel = uint32_t(uint16_t(item.channel));
    } else if (id == kIdSliderAttribute) {
        m_slider.attribute = uint16_t(uint8_t(item.attribute));
    } else if (id == kIdRangesWidth) {
        m_rangesWidth = uint8_t(value);
    } else if (id == kIdVisible) {
        SetShowAtStart(on);
    } else {
        applied = false;
    }
    // The form's own ids are tried first. What is left goes to the base if it lies in the base's
    // range of ids, and the base's answer is returned without the refresh below.
    if (!applied) return id <= int32_t(kPropFillStyle) ? CCtl::ApplyProperty(item) : S_FALSE;
    InvalidateRect(nullptr);
    // The new setting may have changed a binding, a constant or the room for the axis, so range
    // and scale are renewed. Without a window this waits for SetOwnerWnd, which loads the marks.
    if (OwnerWnd()) {
        LoadMarks();
        UpdateSliderScale();
    }
    return S_OK;
}

// Enables or greys the rows that depend on the check just changed. S_FALSE means that no row
// depends on the item, or that it could not be read.
HRESULT CDeviceCtl::UpdateDependentProperties(IPropertySource* source, IPropertyList* list) {
    if (!source || !list) return S_FALSE;
    PropertyItem item;
    if (FAILED(source->GetData(item))) return S_FALSE;
    const int32_t id = item.propertyId;
    const bool on = (item.value & 0xFF) != 0;
    const auto enable = [&](std::initializer_list<int32_t> ids, bool state) {
        for (int32_t i : ids) list->EnableItem(i, state);
    };
    if (id == kIdUseBind || id == kIdUseBind + 1) {
        const int j = id - kIdUseBind;
        // The attribute and the constant exclude each other, as in LoadMarks, where the binding
        // decides which one is used.
        enable({kIdMarkAttribute + j}, on);
        enable({kIdConstant + j}, !on);
    } else if (id >= kIdLevelUse && id < kIdLevelUse + 3) {
        const int k = id - kIdLevelUse;
        enable({kIdPartition + k, kIdMarkSize + k, kIdBold + k, kIdFontSize + k, kIdFormat + 3 * k,
                kIdIntDigits + 3 * k, kIdFracDigits + 3 * k, kIdNumbers + k},
               on);
    } else if (id >= kIdNumbers && id < kIdNumbers + 3) {
        const int k = id - kIdNumbers;
        // Font and format serve only the numbers; the mark itself is drawn without them, so
        // partition and size stay enabled.
        enable({kIdBold + k, kIdFontSize + k, kIdFormat + 3 * k}, on);
    } else if (id == kIdRangeCheck) {
        enable({kIdInner, kIdOuter, kIdRangesWidth}, on);
    } else if (id == kIdSliderShow) {
        enable({kIdSliderSize, kIdSliderControl, kIdSliderObject, kIdSliderChannel,
                kIdSliderAttribute},
               on);
    } else if (id == kIdSliderControl) {
        // Without control the slider shows the form's own value, so the rows of its binding have
        // no effect.
        enable({kIdSliderObject, kIdSliderChannel, kIdSliderAttribute}, on);
    } else {
        return S_FALSE;
    }
    return S_OK;
}
