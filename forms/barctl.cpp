/*
 * Draws a bar whose filled part ends where the bound value falls between the minimum and the
 * maximum. m_scale turns a value into a distance from the near edge, so the methods here that
 * reshape the rectangle or set new limits recompute it. Limits arrive either together from the
 * channel record or singly as delivered values, which SetValue keeps apart from the measured
 * value. SetBinding and SetEmulation only raise m_redrawPending; the next SetValue turns it into a
 * changed mark. On partial passes Draw compares the value with m_lastDrawn to skip work or to
 * uncover what a shrinking transparent bar gives up.
 */
#include "forms/barctl.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"

namespace {

// The part of a span along the bar, across the whole of R, inside R.
CRect Strip(const CRect& r, bool horizontal, int from, int to) {
    // A reversed bar passes from greater than to, hence the normalising; the intersection then
    // clips values outside the limits. In a horizontal bar from 0 to 200, a position of 250 fills
    // 0 to 200, and one of -20 leaves an empty strip.
    CRect strip = horizontal ? CRect(from, r.top, to, r.bottom) : CRect(r.left, from, r.right, to);
    CRect inside;
    inside.IntersectRect(strip.Normalized(), r.Normalized());
    return inside;
}

}  // namespace

CBarCtl::CBarCtl(IItemContext* ctx) : CCtl(ctx) {
    SetLineStyle(kFillSolid);
}

CBarCtl::~CBarCtl() = default;

// The pointer leads to a copy refreshed on each call, so writing through it does not change the
// stored style. Changes have to go through SetLineStyle, as ApplyProperty does.
uint8_t* CBarCtl::GetStyleByte() {
    m_styleView = LineStyle();
    return &m_styleView;
}

HRESULT CBarCtl::ApplyProperty(const PropertyItem& item) {
    if (uint32_t(item.propertyId) == kPropFillStyle) {
        // Only the low byte counts: a value of 0x105 sets style 5.
        SetLineStyle(uint8_t(item.value & 0xFF));
        InvalidateRect(nullptr);
        return S_OK;
    }
    return CCtl::ApplyProperty(item);
}

// Relies on the stored corners not being normalised; their order is the only record of the
// direction.
bool CBarCtl::IsReversed() const {
    const CRect& r = ItemRect();
    return IsHorizontal() ? r.right < r.left : r.bottom < r.top;
}

float CBarCtl::ValueAsFloat() const {
    // The raw 32 bits are either a signed integer or the bit pattern of a float. Integers beyond
    // 24 bits lose their lowest digits here, which is the precision the bar is drawn with.
    return IsIntValue() ? float(int32_t(ShownValue())) : std::bit_cast<float>(ShownValue());
}

void CBarCtl::UpdateScale() {
    const CRect& r = ItemRect();
    // Subtracting as doubles avoids integer overflow, and the sign is kept for reversed bars. With
    // left 300, right 100 and limits 0 to 50 the scale is -200 / 50 = -4, so a value of 10 lies 40
    // units left of 300.
    const double length = IsHorizontal() ? double(r.right) - r.left : double(r.bottom) - r.top;
    const double span = double(Maximum()) - Minimum();
    // Equal limits would divide by zero; the scale falls back to 1.
    m_scale = span != 0.0 ? float(length / span) : 1.0f;
}

void CBarCtl::LoadRangeFromChannel() {
    IChannelAccess* channels = Context().Channels();
    if (!channels || !UsesChannelRange()) return;
    ObjChannelRec record;
    if (!ServerSucceeded(channels->GetChannelInfo(Channel(), record))) return;
    // Written as a negated comparison so that a NaN limit is refused too, as are equal or swapped
    // limits. A refused record leaves the present range and scale in place.
    if (!(record.minimum < record.maximum) || (record.flags & kChannelDiscrete)) return;
    SetRange(record.minimum, record.maximum);
    UpdateScale();
}

void CBarCtl::SetBinding(const ChannelBinding& binding, bool keepAttribute) {
    // The base class goes first because LoadRangeFromChannel asks for Channel() and
    // UsesChannelRange().
    CCtl::SetBinding(binding, keepAttribute);
    LoadRangeFromChannel();
    m_redrawPending = true;
}

void CBarCtl::FitToRect(const CRect& parent) {
    CCtl::FitToRect(parent);
    UpdateScale();
}

int CBarCtl::SetEndPoint(int x, int y) {
    const int result = CCtl::SetEndPoint(x, y);
    UpdateScale();
    return result;
}

void CBarCtl::SetValue(uint32_t raw, uint16_t flags) {
    const ChannelSlot* slot = Context().DeliveredSlot();
    // The limits come as values of the two range attributes, which only a
    // bar that takes its range from the channel is bound to.
    const bool limit = slot && UsesChannelRange() && slot->channel == Channel() &&
                       (slot->attribute == kAttrHighLimit || slot->attribute == kAttrLowLimit);
    if (limit) {
        const float v = std::bit_cast<float>(raw);
        // A NaN limit is dropped, since it would spoil the scale and with it each position
        // computed from it.
        if (!std::isnan(v)) {
            const bool high = slot->attribute == kAttrHighLimit;
            if (v != (high ? Maximum() : Minimum())) {
                // One limit is replaced and the other kept: with 0 to 100, a delivered high limit
                // of 80 gives 0 to 80. The value itself is untouched, because this branch does not
                // reach CCtl::SetValue.
                SetRange(high ? Minimum() : v, high ? v : Maximum());
                UpdateScale();
                SetChanged();
            }
        }
    } else {
        CCtl::SetValue(raw, flags);
        // Bits 3 to 5 of the flags hold the level, so 0x10 gives 2 and 0x18 gives 3. Draw takes
        // the inner colour for 1 and 2 and the outer one from 3 up. The level is compared before
        // it is stored, so a change of level alone also causes a redraw.
        const auto level = uint8_t((flags & 0x38) >> 3);
        if (UsesLimitColors() && level != m_rangeLevel) SetChanged();
        m_rangeLevel = level;
    }
    // A delivered limit uses up the pending redraw just as a value does.
    if (m_redrawPending) {
        m_redrawPending = false;
        SetChanged();
    }
}

void CBarCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    CCtl::SetEmulation(on, view, recalculate);
    m_redrawPending = true;
    // A transparent bar does not paint its unfilled part, so the area has to be invalidated for
    // the background to return.
    if (IsTransparent()) InvalidateRect(nullptr);
    if (on && recalculate) LoadRangeFromChannel();
}

void CBarCtl::Draw(CDC*, const CCtlGeometry* parent) {
    CItemPainter* painter = Context().Painter();
    if (!painter || !painter->DC() || !IsVisible()) return;
    CDC& dc = *painter->DC();
    const int pass = painter->DrawingMode();
    const bool repaint = pass != kDrawingModeFullRepaint && (State() & kStateRepaint);

    uint16_t fill = GetColorIndex(true);
    // The higher level is tested first, since a level of 3 or more would also pass the second
    // test.
    if (UsesLimitColors() && m_rangeLevel >= 3)
        fill = m_outerColor;
    else if (UsesLimitColors() && m_rangeLevel >= 1)
        fill = m_innerColor;

    const CCtlGeometry* own = Geometry();
    CPoint corners[2] = {{ItemRect().left, ItemRect().top}, {ItemRect().right, ItemRect().bottom}};
    const CCtlGeometry* chain[2] = {own, parent};
    RECT bounds{};
    TransformPoints(corners, corners, 2, chain, 2, &bounds);
    // The corners keep their order through the transformation, so r still tells the direction;
    // only the display rectangle is normalised.
    const CRect r(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    SetDisplayRect(r.Normalized());

    const float value = ValueAsFloat();
    // Comes after SetDisplayRect, so the display rectangle is current even when nothing is drawn.
    // A NaN value equals nothing and is therefore never skipped here.
    if (pass != kDrawingModeFullRepaint && value == m_lastDrawn && !(State() & kStateRepaint))
        return;

    const bool horizontal = IsHorizontal();
    // The scale is taken anew in display units from the zoom of both geometries. A bar 200 long
    // with limits 0 to 50 and a zoom of 0.5 gets 100 / 50 = 2 units per value unit.
    if (State() & kStateRepaint) {
        const double sx = (own ? double(own->m_scaleX) : 1.0) * (parent ? parent->m_scaleX : 1.0);
        const double sy = (own ? double(own->m_scaleY) : 1.0) * (parent ? parent->m_scaleY : 1.0);
        const int length = horizontal
                               ? TruncToInt((double(ItemRect().right) - ItemRect().left) * sx)
                               : TruncToInt((double(ItemRect().bottom) - ItemRect().top) * sy);
        const double span = double(Maximum()) - Minimum();
        m_scale = span != 0.0 ? float(length / span) : 1.0f;
    }
    const int near = horizontal ? r.left : r.top;
    const int far = horizontal ? r.right : r.bottom;
    const auto at = [&](float v) {
        // The minimum falls on the near edge. The saturating sum keeps a value far outside the
        // limits from wrapping round to the other side; Strip then clips it.
        return SatAdd(near, TruncToInt((double(v) - Minimum()) * double(m_scale)));
    };
    const int pos = at(value);

    bool draw = true;
    if (!IsTransparent()) {
        const CRect empty = Strip(r, horizontal, pos, far);
        if (!empty.IsRectEmpty())
            dc.FillRect(empty, CBrush::Solid(PALETTEINDEX(GetColorIndex(false))));
    } else if (!painter->GetTargetWnd()) {
        // Without a target window a transparent bar draws nothing, and m_lastDrawn stays as it
        // was.
        draw = false;
    } else if (pass != kDrawingModeFullRepaint && value < m_lastDrawn) {
        // What lies behind the part given up shows again.
        CRect behind = Strip(r, horizontal, pos, at(m_lastDrawn));
        if (!behind.IsRectEmpty()) InvalidateRect(&behind);
    }
    if (draw) {
        const CRect filled = Strip(r, horizontal, near, pos);
        if (!filled.IsRectEmpty()) {
            const int oldMode = dc.GetBkMode();
            const COLORREF oldBk = dc.GetBkColor();
            const COLORREF oldText = dc.GetTextColor();
            if (!IsTransparent()) {
                // With an opaque background the gaps of a patterned brush take the bar's
                // background colour; a transparent bar leaves the mode as it finds it. Mode and
                // colours are put back below because the painter's device context is shared.
                dc.SetBkMode(OPAQUE);
                dc.SetBkColor(PALETTEINDEX(GetColorIndex(false)));
            }
            const CBrush brush = painter->SelectBrushWithStyle(false, &dc, fill, false,
                                                               GetColorIndex(false), LineStyle());
            dc.FillRect(filled, brush);
            dc.SetBkMode(oldMode);
            dc.SetBkColor(oldBk);
            dc.SetTextColor(oldText);
        }
        painter->ReleasePen();
        // Other passes leave m_lastDrawn alone, so later comparisons refer to the last pass of
        // mode 2.
        if (pass == 2) m_lastDrawn = value;
    }

    if (repaint)
        RepaintChanged(true);
    else if (!(State() & kStateTakeDisplay))
        SetDrawnRect(DisplayRect());
    if (EditState() == kEditSelected) DrawBoundsFrame(&dc);
}

// ----- record -----

void CBarCtl::Load(BinaryReader& r) {
    CCtl::Load(r);
    // The type byte has to be read before the colours, since its bit tells whether they follow.
    // Without the bit the colours keep their present values. The scale is not stored but derived
    // at the end.
    m_type = r.U8();
    if (m_type & kTypeRangeColors) {
        m_innerColor = r.U16();
        m_outerColor = r.U16();
    }
    UpdateScale();
}

void CBarCtl::Save(BinaryWriter& w, ItemKind) const {
    CCtl::Save(w, kKind);
    w.U8(m_type);
    if (m_type & kTypeRangeColors) {
        w.U16(m_innerColor);
        w.U16(m_outerColor);
    }
}

void CBarCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CCtl::CopyFrom(source);
    // A source of another kind passes on only the base class's part. The scale is recomputed in
    // either case, since the rectangle or limits may have changed.
    if (const auto* other = dynamic_cast<const CBarCtl*>(&source)) {
        m_type = other->m_type;
        m_innerColor = other->m_innerColor;
        m_outerColor = other->m_outerColor;
    }
    UpdateScale();
}

std::unique_ptr<CSkvItem> CBarCtl::Clone() const {
    auto copy = std::make_unique<CBarCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CBarCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Printf("<%s ", "HSTM");
    CCtl::WriteXml(out, pageHeight, true);
    out.Printf("%s=\"%f\" %s=\"%f\" ", "VMIN", double(Minimum()), "VMAX", double(Maximum()));
    // The two type bits are joined by 4 for a range taken from the channel: a horizontal bar with
    // range colours and channel limits gives 1 + 2 + 4 = 7.
    out.Printf("%s=\"%d\" ", "HMTP", int(m_type) | (UsesChannelRange() ? 4 : 0));
    if (IsReversed()) out.Printf("%s=\"1\" ", "REV");
    if (UsesLimitColors()) {
        out.Printf("%s=\"#%X\" ", "LOC", unsigned(out.PaletteRgb(m_innerColor)));
        out.Printf("%s=\"#%X\" ", "HIC", unsigned(out.PaletteRgb(m_outerColor)));
    }
    if (IsTransparent()) out.Printf("%s=\"%d\" ", "TRSP", 1);
    // The start tag is still open here; the result of writing the children decides between an end
    // tag and closing the element in place.
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "HSTM");
    else
        out.Raw("/>");
}
