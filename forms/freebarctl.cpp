/*
 * Fills part of a linked shape in proportion to the form's value. SetValue takes either a new
 * range limit or a value with its level, UpdateScale turns rectangle and range into units per
 * value, and Draw uses that scale to cut the shape's region at the bar's end. The scale is
 * derived, so the methods here that change the rectangle or the range refresh it.
 */
#include "forms/freebarctl.h"

#include <bit>
#include <cmath>

#include "items/itempainter.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "platform/gdi/cdc.h"

namespace {

// Channel attributes of the scale limits.
constexpr int kAttrHighLimit = 26;
constexpr int kAttrLowLimit = 27;

// Fills every rectangle of a region (logical cells, right and bottom left
// out) with a brush.
void FillRegion(CDC& dc, const QRegion& region, const CBrush& brush) {
    // QRect's right() is the last cell inside, while FillRect stops before its right edge: left 10
    // with width 5 gives 14, and 15 is needed.
    for (const QRect& q : region)
        dc.FillRect(RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1}, brush);
}

float ScaleFactor(const CCtlGeometry* g, bool x) {
    return g ? (x ? g->m_scaleX : g->m_scaleY) : 1.0f;
}

}  // namespace

CFreeBarCtl::CFreeBarCtl(IItemContext* ctx) : CShapeCtl(ctx) {}

void CFreeBarCtl::UpdateScale(float sx, float sy) {
    const CRect& r = ItemRect();
    // The length is cut to whole units first: a width of 200 over a range from 0 to 50 gives a
    // scale of 4.
    const double length = IsHorizontal() ? std::trunc((double(r.right) - r.left) * sx)
                                         : std::trunc((double(r.bottom) - r.top) * sy);
    const float range = Maximum() - Minimum();
    m_scale = range != 0.0f ? float(length / range) : 1.0f;
}

uint16_t CFreeBarCtl::CurrentFillColor() const {
    // Levels 1 and 2 take the inner colour, 3 and above the outer one; level 0, or limit colours
    // switched off, leaves the normal colour.
    if (!GetFillSideFlag() || m_level == 0) return GetColorIndex(true);
    return m_level <= 2 ? m_innerColor : m_outerColor;
}

void CFreeBarCtl::SyncRectFromShape() {
    CShapeCtl::SyncRectFromShape();
    UpdateScale(1.0f, 1.0f);
}

void CFreeBarCtl::FitToRect(const CRect& parent) {
    CShapeCtl::FitToRect(parent);
    UpdateScale(1.0f, 1.0f);
}

bool CFreeBarCtl::CanMove() const {
    const CSkvItem* shape = Shape();
    return shape && shape->GetKind() != kKindPolyline && shape->GetKind() != kKindCurve;
}

bool CFreeBarCtl::CanResize(bool flag) const {
    if (!Shape() || flag) return false;
    return Shape()->CanResize(flag);
}

void CFreeBarCtl::SetValue(uint32_t raw, uint16_t flags) {
    const int attribute = Context().DeliveredAttribute();
    if (UsesChannelRange() && (attribute == kAttrHighLimit || attribute == kAttrLowLimit)) {
        const float v = IsIntValue() ? float(int32_t(raw)) : std::bit_cast<float>(raw);
        // A NaN differs from every number, so it would pass the tests below and spoil range and
        // scale.
        if (std::isnan(v)) return;
        if (attribute == kAttrHighLimit && v != Maximum()) {
            SetRange(Minimum(), v);
            UpdateScale(1.0f, 1.0f);
        } else if (attribute == kAttrLowLimit && v != Minimum()) {
            SetRange(v, Maximum());
            UpdateScale(1.0f, 1.0f);
        }
        // A limit ends here, changed or not, so it is not taken for the bar's value.
        return;
    }
    CCtl::SetValue(raw, flags);
    // The level sits in bits 3 to 5: flags of 0x18 give level 3. A new level can mean another
    // colour, so it marks the form changed even when the value stays the same.
    const auto level = uint8_t((flags & 0x38) >> 3);
    if (GetFillSideFlag() && level != m_level) SetChanged();
    m_level = level;
}

void CFreeBarCtl::Draw(CDC* dc, const CCtlGeometry* transform) {
    // A hidden form with a geometry goes on far enough to refresh its display rectangle, then
    // leaves before it paints.
    if (!IsVisible() && !Geometry()) return;
    CItemPainter* painter = Context().Painter();
    CSkvItem* shape = Shape();
    if (!shape || !painter) return;
    CItemPainter::DCScope scope(*painter, dc ? dc : painter->DC());
    CDC* target = painter->DC();
    if (!target) return;
    const bool full = IsFullRepaint();
    const bool repaint = !full && (State() & kStateRepaint);
    const uint16_t fill = CurrentFillColor();

    const CRect& sr = shape->ItemRect();
    CPoint corners[2] = {{sr.left, sr.top}, {sr.right, sr.bottom}};
    const CCtlGeometry* chain[2] = {Geometry(), transform};
    RECT bounds = DisplayRect();
    TransformPoints(corners, corners, 2, chain, 2, &bounds);
    SetDisplayRect(bounds);
    const CRect R(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    if (!IsVisible()) return;
    if (EditState() == kEditVertices && shape->CanEditVertices()) {
        DrawShape(target, transform);
        return;
    }

    const float value = ValueAsFloat();
    if (!full && value == m_lastDrawn && !(State() & kStateRepaint)) return;

    if (const std::optional<QRegion> whole = shape->CreateRegion(Geometry())) {
        if (State() & kStateRepaint)
            UpdateScale(ScaleFactor(Geometry(), true) * ScaleFactor(transform, true),
                        ScaleFactor(Geometry(), false) * ScaleFactor(transform, false));
        // Distance of the bar's end from the near edge: value 25 with minimum 0 and scale 4 gives
        // 100.
        const int pos = TruncToInt((double(value) - Minimum()) * m_scale);
        const bool horizontal = IsHorizontal();
        const auto along = [&](int from, int to) {
            return horizontal ? CRect(from, R.top, to, R.bottom) : CRect(R.left, from, R.right, to);
        };
        const int nearEdge = horizontal ? R.left : R.top;
        const int farEdge = horizontal ? R.right : R.bottom;
        if (!IsTransparent()) {
            const QRegion rest = *whole & RectangleRegion(along(SatAdd(nearEdge, pos), farEdge));
            FillRegion(*target, rest, CBrush::Solid(PALETTEINDEX(GetColorIndex(false))));
        } else {
            if (!painter->GetTargetWnd()) return;
            if (!full && value < m_lastDrawn) {
                // What lies behind shows again where the bar drew before.
                const int last =
                    TruncToInt(double(nearEdge) + (double(m_lastDrawn) - Minimum()) * m_scale);
                // With the near edge at 10 and a scale of 4, a fall from 30 to 20 gives a strip
                // from 90 to 130, then widened by one unit on each side.
                CRect strip = along(SatAdd(nearEdge, pos), last).Normalized();
                strip.InflateRect(1, 1);
                const QRect gone = (*whole & RectangleRegion(strip)).boundingRect();
                if (!gone.isEmpty()) {
                    const CRect r(gone.left(), gone.top(), gone.right() + 1, gone.bottom() + 1);
                    shape->InvalidateRect(&r);
                }
            }
        }
        const QRegion filled = *whole & RectangleRegion(along(nearEdge, SatAdd(nearEdge, pos)));
        const CBrush brush = painter->SelectBrushWithStyle(false, target, fill, false,
                                                           GetColorIndex(false), FillStyle());
        // GDI paints the gaps of a hatched brush by the background mode and colour, so both are
        // set for the fill and put back afterwards for the DC's next user.
        const int bkMode = target->GetBkMode();
        const COLORREF bkColor = target->GetBkColor();
        if (!IsTransparent()) {
            target->SetBkMode(OPAQUE);
            target->SetBkColor(PALETTEINDEX(GetColorIndex(false)));
        }
        FillRegion(*target, filled, brush);
        target->SetBkMode(bkMode);
        target->SetBkColor(bkColor);
        painter->ReleasePen();
        // Later draws compare with this value to skip an equal one and to find the strip that a
        // falling transparent bar gives up.
        m_lastDrawn = value;
    }

    if (repaint)
        RepaintChanged(true);
    else if (!(State() & kStateTakeDisplay))
        SetDrawnRect(DisplayRect());
    if (EditState() == kEditSelected) DrawBoundsFrame(target);
}

void CFreeBarCtl::Load(BinaryReader& r) {
    CShapeCtl::Load(r);
    m_options = r.U8();
    // The option byte has to come first, since its flag tells whether two colours follow in the
    // record; without them the current colours stay.
    if (m_options & kOptionLimitColors) {
        m_innerColor = r.U16();
        m_outerColor = r.U16();
    }
    UpdateScale(1.0f, 1.0f);
}

void CFreeBarCtl::Save(BinaryWriter& w, ItemKind) const {
    CShapeCtl::Save(w, kKindFreeShapedBar);
    w.U8(m_options);
    if (m_options & kOptionLimitColors) {
        w.U16(m_innerColor);
        w.U16(m_outerColor);
    }
}

void CFreeBarCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CShapeCtl::CopyFrom(source);
    if (const auto* other = dynamic_cast<const CFreeBarCtl*>(&source)) {
        // Only another Free Shaped Bar passes on options and colours. The level and the last drawn
        // value are run-time state and are not taken over.
        m_options = other->m_options;
        m_innerColor = other->m_innerColor;
        m_outerColor = other->m_outerColor;
    }
    UpdateScale(1.0f, 1.0f);
}

std::unique_ptr<CSkvItem> CFreeBarCtl::Clone() const {
    auto copy = std::make_unique<CFreeBarCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}
