/*
 * Animates a line or polyline with dashes that travel along it. In emulation AnimateTick counts
 * ticks, moves m_phase on when enough have passed and causes a redraw, which goes from Draw
 * through DrawRunning to DrawRunningSegment for each leg of the figure. Outside emulation Draw
 * shows the shape itself in the gap colour. The phase and tick counter are run-time state:
 * SetEmulation clears them and the record does not hold them.
 */
#include "forms/runlinectl.h"

#include <algorithm>
#include <cmath>

#include "items/itempainter.h"
#include "items/lineitem.h"
#include "items/polylineitem.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"

CRunLineCtl::CRunLineCtl(IItemContext* ctx) : CShapeCtl(ctx) {}

void CRunLineCtl::SetPattern(uint16_t unitLength, uint16_t ratio) {
    m_unitLength = std::max<uint16_t>(unitLength, 1);
    m_ratio = std::max<uint16_t>(ratio, 1);
    // A smaller ratio could leave the phase outside 0 to m_ratio - 1, the range the dash
    // arithmetic relies on: phase 5 becomes 2 when the ratio drops to 3.
    m_phase = uint16_t(m_phase % m_ratio);
}

// Splits the segment into n equal pieces counted from (x2, y2). A dash of the line colour takes
// one piece and a gap takes ratio pieces; the phase decides what the pattern opens with.
void CRunLineCtl::DrawRunningSegment(int x1, int y1, int x2, int y2) {
    CItemPainter* painter = Context().Painter();
    if (!painter || !painter->DC() || !Shape()) return;
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    const int64_t length = int64_t(std::sqrt(dx * dx + dy * dy));
    // A record may hold a unit or ratio of 0; the pattern takes 1 then.
    const int64_t ratio = std::max<int64_t>(m_ratio, 1);
    // Pieces beyond any screen's size would only draw the same pixels
    // again: a line from a file as long as the coordinates allow is cut
    // into at most this many.
    constexpr int64_t kMaxPieces = 1 << 14;
    const int64_t n = std::min(length / std::max<int64_t>(m_unitLength, 1), kMaxPieces);
    // A segment too short for one dash and one gap gets no pattern: with unit 9 and ratio 3, one
    // less than 36 long.
    if (n < ratio + 1) return;
    const uint16_t width = Shape()->LineWidth();
    uint16_t color;
    int64_t m;
    if (m_phase == 0) {
        color = m_lineColor;
        m = 1;
    } else {
        color = m_gapColor;
        // With ratio 3, phase 1 opens with a gap of 3 pieces and phase 2 with one of 2, so the
        // first dash comes nearer to (x2, y2) as the phase grows.
        m = ratio + 1 - m_phase;
    }
    // The point after k pieces: 0 gives (x2, y2) and n gives (x1, y1). Working from the two ends
    // each time keeps rounding errors from adding up along the line.
    const auto at = [&](int64_t k) {
        return CPoint(TruncToInt(x2 + (double(x1) - x2) * double(k) / double(n)),
                      TruncToInt(y2 + (double(y1) - y2) * double(k) / double(n)));
    };
    CPoint p(x2, y2);
    CPoint q = at(m);
    painter->SelectPen(color, width, 0);
    painter->LineWithEndPixel(p.x, p.y, q.x, q.y);
    // With ratio 3, phase 0 and n = 11 the pieces end at 1, 4, 5, 8, 9 and 12; the last passes n
    // and is cut back to (x1, y1) below.
    while (m < n) {
        p = q;
        if (color == m_gapColor) {
            color = m_lineColor;
            m += 1;
        } else {
            color = m_gapColor;
            m += ratio;
        }
        q = at(m);
        // The last piece ends at the far point, not beyond it.
        if ((x2 > x1 && q.x < x1) || (x2 < x1 && q.x > x1)) q.x = x1;
        if ((y2 > y1 && q.y < y1) || (y2 < y1 && q.y > y1)) q.y = y1;
        painter->SelectPen(color, width, 0);
        painter->LineWithEndPixel(p.x, p.y, q.x, q.y);
    }
    painter->ReleasePen();
}

void CRunLineCtl::DrawRunning(const CCtlGeometry* transform) {
    CItemPainter* painter = Context().Painter();
    CSkvItem* shape = Shape();
    const float v = ValueAsFloat();
    const bool repaint = !IsFullRepaint() && (State() & kStateRepaint);
    // The outer transform may be null, as when AnimateTick draws the form by itself.
    const CCtlGeometry* chain[2] = {Geometry(), transform};
    std::vector<CPoint> points;
    if (shape->GetKind() == kKindLine) {
        const CRect& r = ItemRect();
        // A line runs between two corners of this form's own rectangle, while a polyline's points
        // are taken from the shape.
        points = {CPoint(r.left, r.top), CPoint(r.right, r.bottom)};
    } else if (shape->GetKind() == kKindPolyline) {
        points = static_cast<const CPolylineItem&>(*shape).Points();
    } else {
        return;  // only lines and polylines run
    }
    RECT bounds = DisplayRect();
    TransformPoints(points.data(), points.data(), int(points.size()), chain, 2, &bounds);
    // Set before the visibility test, so that a hidden form's display rectangle still follows its
    // geometry.
    SetDisplayRect(bounds);
    if (!IsVisible()) return;
    // In a partial pass a form marked for repaint is handed to RepaintChanged and draws no dashes
    // here.
    if (repaint) {
        RepaintChanged(shape->GetKind() != kKindLine);
        return;
    }
    for (size_t i = 1; i < points.size(); ++i) {
        const CPoint& a = points[i - 1];
        const CPoint& b = points[i];
        if (v != 0.0f) {
            DrawRunningSegment(a.x, a.y, b.x, b.y);
        } else {
            painter->SelectPen(m_gapColor, shape->LineWidth(), 0);
            painter->LineWithEndPixel(a.x, a.y, b.x, b.y);
        }
    }
    // DrawRunningSegment releases its own pen; the still line selects one for each leg and lets go
    // of it once, here.
    if (v == 0.0f) painter->ReleasePen();
    if (shape->GetKind() == kKindLine || !(State() & kStateTakeDisplay))
        SetDrawnRect(DisplayRect());
}

void CRunLineCtl::Draw(CDC* dc, const CCtlGeometry* transform) {
    // A hidden form that has a geometry goes on, because DrawRunning still has to bring its
    // display rectangle up to date.
    if ((!IsVisible() && !Geometry()) || !Shape()) return;
    CItemPainter* painter = Context().Painter();
    if (!painter) return;
    CItemPainter::DCScope scope(*painter, dc ? dc : painter->DC());
    if (!painter->DC()) return;
    if (!Context().IsEmulating()) {
        // The still figure in the gap colour; the shape keeps its own
        // colour for the file.
        const uint16_t own = ShapeColor(true);
        SetShapeColor(true, m_gapColor);
        DrawShape(painter->DC(), transform);
        SetShapeColor(true, own);
    } else {
        DrawRunning(transform);
    }
    if (EditState() == kEditSelected) DrawBoundsFrame(painter->DC());
}

void CRunLineCtl::AnimateTick(CDC* dc, WindowId) {
    if (!IsVisible()) return;
    ++m_tickCounter;
    const float v = ValueAsFloat();
    // A negative value counts as its unsigned 16-bit pattern.
    const auto every = uint16_t(TruncToInt(v));
    // A value of 3 steps on every third tick, 0.5 is cut to 0 and steps on each tick, and -1 waits
    // for 65535 ticks. Only an exact 0 stops the pattern.
    if (m_tickCounter < every || v == 0.0f) return;
    m_tickCounter = 0;
    m_phase = uint16_t((m_phase + 1) % std::max<int>(m_ratio, 1));
    SetChanged();
    // The view's animation pass hands the DC of its own image.
    if (dc)
        Draw(dc, nullptr);
    else
        InvalidateRect(nullptr);
}

void CRunLineCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    CShapeCtl::SetEmulation(on, view, recalculate);
    m_phase = 0;
    m_tickCounter = 0;
}

void CRunLineCtl::Load(BinaryReader& r) {
    CShapeCtl::Load(r);
    // Kept as read, 0 included, so that Save writes the same numbers back; the drawing and tick
    // code apply the minimum of 1 where they use them.
    m_unitLength = r.U16();
    m_ratio = r.U16();
    m_lineColor = r.U16();
    m_gapColor = r.U16();
    m_phase = 0;
}

void CRunLineCtl::Save(BinaryWriter& w, ItemKind) const {
    // The base gets this form's own kind, whatever kind the caller passed.
    CShapeCtl::Save(w, kKindRunningLine);
    w.U16(m_unitLength);
    w.U16(m_ratio);
    w.U16(m_lineColor);
    w.U16(m_gapColor);
}

void CRunLineCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CShapeCtl::CopyFrom(source);
    // The phase and tick counter are not copied, so a clone starts its pattern from the beginning.
    if (const auto* other = dynamic_cast<const CRunLineCtl*>(&source)) {
        m_unitLength = other->m_unitLength;
        m_ratio = other->m_ratio;
        m_lineColor = other->m_lineColor;
        m_gapColor = other->m_gapColor;
    }
}

std::unique_ptr<CSkvItem> CRunLineCtl::Clone() const {
    auto copy = std::make_unique<CRunLineCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CRunLineCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Printf("<%s ", "RPTH");
    if (!(State() & kStateShow)) out.Printf("%s=\"%d\" ", "SV", 0);
    out.Printf("%s=\"%d\" %s=\"%d\" %s=\"%d\" ", "CH", int(Channel()), "ATTR", int(Attribute()),
               "ID", ItemId());
    out.Printf("%s=\"%d\" ", "LEN", int(m_unitLength));
    out.Printf("%s=\"%d\" ", "RTIO", int(m_ratio));
    // Palette colours go out as hexadecimal RGB; BKC takes the line colour and FGC the gap colour.
    out.Printf("%s=\"#%X\" ", "BKC", unsigned(out.PaletteRgb(m_lineColor)));
    out.Printf("%s=\"#%X\" ", "FGC", unsigned(out.PaletteRgb(m_gapColor)));
    // Ties this element to the shape, whose own element is written after this one is closed.
    if (Shape()) out.Printf("%s=\"%d\" ", "IDSL", Shape()->Id());
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "RPTH");
    else
        out.Raw("/>");
    if (Shape()) Shape()->WriteXml(out, pageHeight, true);
}
