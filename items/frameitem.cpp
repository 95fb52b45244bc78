/*
 * Draws a bevelled frame from two nested rectangles and also stores, copies, hit-tests and exports
 * it. Draw insets the item rectangle before any transform and sends both sets of corners through
 * the same geometries, so the bands painted between them turn and scale with the item. The frame
 * flags choose the bevel's width, the lit sides, the source of the colours and whether the face is
 * filled; drawing and XML output both read them. Load and Save must keep the same field order
 * after the base part.
 */
#include "items/frameitem.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/rectitem.h"
#include "items/xmlout.h"

namespace {

CPen GroovePen(COLORREF colour) {
    return CPen{PS_SOLID, 1, colour};
}

}  // namespace

CFrameItem::CFrameItem(IItemContext* ctx) : CSkvItem(ctx) {
    SetLineWidth(2);
    SetInitialColors(29, 24);
}

// PALETTEINDEX names an entry of the DC's palette and is no RGB value, so WriteXml looks its
// colours up separately instead of calling these three functions.
COLORREF CFrameItem::LightColor() const {
    if (m_frameFlags & kFlagSystemColors) return GetSysColor(COLOR_BTNHIGHLIGHT);
    return PALETTEINDEX(GetColorIndex(true));
}

COLORREF CFrameItem::DarkColor() const {
    if (m_frameFlags & kFlagSystemColors) return GetSysColor(COLOR_BTNSHADOW);
    return PALETTEINDEX(m_shadowColor);
}

COLORREF CFrameItem::FaceColor() const {
    if (m_frameFlags & kFlagSystemColors) return GetSysColor(COLOR_BTNFACE);
    return PALETTEINDEX(GetColorIndex(false));
}

uint16_t CFrameItem::GetIconId() const {
    return (m_frameFlags & kFlagWideBevel) ? kIconWideBevel : kIconGroove;
}

void CFrameItem::Draw(CDC* dc, const CCtlGeometry* transform) {
    CItemPainter* painter = Context().Painter();
    if (!dc || !painter) return;
    // Outside full-repaint mode a pending repaint is left to RepaintChanged at the end; this call
    // then paints neither face nor bevel.
    const bool deferred =
        painter->DrawingMode() != kDrawingModeFullRepaint && (State() & kStateRepaint);

    // Normalised: top is the lower edge on the screen, bottom the upper one.
    const CRect r = ItemRect().Normalized();
    const CCtlGeometry* chain[2] = {Geometry(), transform};
    CPoint outer[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    RECT bounds = DisplayRect();
    TransformPoints(outer, outer, 4, chain, 2, &bounds);
    // Stored before the visibility test, so that a hidden or deferred frame still gets a current
    // display rectangle.
    SetDisplayRect(bounds);
    if (!IsVisible()) return;

    if (!deferred) {
        const int w = (m_frameFlags & kFlagWideBevel) ? LineWidth() : 1;
        // A wide bevel of line width 2 on edges 0 and 100 gives inner edges 2 and 98; the
        // saturating sums keep extreme coordinates from wrapping round.
        CPoint inner[4] = {{SatAdd(r.left, w), SatAdd(r.top, w)},
                           {SatSub(r.right, w), SatAdd(r.top, w)},
                           {SatSub(r.right, w), SatSub(r.bottom, w)},
                           {SatAdd(r.left, w), SatSub(r.bottom, w)}};
        TransformPoints(inner, inner, 4, chain, 2, nullptr);

        const COLORREF light = LightColor();
        const COLORREF dark = DarkColor();
        if (m_frameFlags & kFlagFilling) {
            const CBrush face = CBrush::Solid(FaceColor());
            // FillRect covers only an upright rectangle, so with a geometry the face must be a
            // polygon of the transformed corners.
            if (Geometry() || transform) {
                // The face has no outline of its own, whatever pen the DC
                // was left with.
                dc->SelectStockObject(NULL_PEN);
                const CBrush previous = dc->SelectBrush(face);
                dc->Polygon({outer[0], outer[1], outer[2], outer[3]}, false);
                dc->SelectBrush(previous);
            } else {
                dc->FillRect(r, face);
            }
        }

        // Band A: the left and upper sides; band B: the lower and right ones.
        const bool convex = m_frameFlags & kFlagConvex;
        // Each band is a hexagon: out along three outer corners and back along the matching inner
        // ones. The two meet in diagonal joints at the lower left and upper right.
        dc->FillPolygonRgn({outer[0], outer[3], outer[2], inner[2], inner[3], inner[0]}, false,
                           CBrush::Solid(convex ? light : dark));
        dc->FillPolygonRgn({outer[0], outer[1], outer[2], inner[2], inner[1], inner[0]}, false,
                           CBrush::Solid(convex ? dark : light));

        if (!(m_frameFlags & kFlagWideBevel)) DrawGroove(*dc, r, transform, light, dark);

        dc->SelectStockObject(NULL_PEN);
        // Cleared only after real painting; in a deferred call RepaintChanged still finds the flag
        // set.
        SetState(State() & ~kStateRepaint);
        if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
    }
    if (deferred) RepaintChanged(true);
    if (EditState() == kEditSelected) DrawBoundsFrame(dc);
}

void CFrameItem::DrawGroove(CDC& dc, const CRect& r, const CCtlGeometry* transform, COLORREF light,
                            COLORREF dark) const {
    // The groove sits inside by the line width, which the geometries scale.
    int64_t sx = 1, sy = 1;
    if (const CCtlGeometry* own = Geometry()) {
        sx = TruncToInt(own->m_scaleX);
        sy = TruncToInt(own->m_scaleY);
    }
    if (transform) {
        sx = TruncToInt(double(sx) * transform->m_scaleX);
        sy = TruncToInt(double(sy) * transform->m_scaleY);
    }
    const int64_t left = r.left, top = r.top;
    const int64_t right = int64_t(r.right) - 1, bottom = int64_t(r.bottom) - 1;
    int64_t d = LineWidth();
    const int64_t smaller = std::min(right - left, bottom - top);
    // A small frame gets a smaller inset: 4 units a side leave 3 between first and last
    // coordinate, less than twice a line width of 2, so d becomes 3 / 2 = 1. An empty one gives -1
    // / 2, which truncates to 0.
    if (smaller < 2 * d) d = smaller / 2;
    CPoint c[4];
    // With unit scales, line width 2 and a rectangle from 0,0 to 100,50 the groove runs from 3,4
    // to 96,47.
    const int32_t gl = SatClamp(left + d * sx + 1);
    const int32_t gt = SatClamp(top + d * sy + 2);
    const int32_t gr = SatClamp(right - (d * sx + 1));
    const int32_t gb = SatClamp(bottom - d * sy);
    c[0] = {gl, gt};
    c[1] = {gr, gt};
    c[2] = {gr, gb};
    c[3] = {gl, gb};
    const CCtlGeometry* chain[2] = {Geometry(), transform};
    TransformPoints(c, c, 4, chain, 2, nullptr);

    // Shaded opposite to the bevel, which gives the etched look.
    const bool convex = m_frameFlags & kFlagConvex;
    // The first pen draws the lower and right sides, the second the upper and left; LineTo goes on
    // from the current position, so the change of pen needs no MoveTo.
    dc.SelectPen(GroovePen(convex ? light : dark));
    dc.MoveTo(c[0].x, c[0].y);
    dc.LineTo(c[1].x, c[1].y);
    dc.LineTo(c[2].x, c[2].y);
    dc.SelectPen(GroovePen(convex ? dark : light));
    dc.LineTo(c[3].x, c[3].y);
    dc.LineTo(c[0].x, c[0].y);
}

std::optional<QRegion> CFrameItem::CreateRegion(const CCtlGeometry* transform) {
    const CRect& item = ItemRect();
    // Top and bottom change places because the item's y axis points up: top 80 and bottom 20
    // become 20 and 80.
    RECT r{item.left, item.bottom, item.right, item.top};
    TransformRect(r, transform);
    return RectangleRegion(CRect(r));
}

CSkvItem* CFrameItem::HitTest(int x, int y, bool precise, const CCtlGeometry* transform) {
    if (Context().IsEmulating() && !Geometry() && !transform) return IsPointInRect(x, y);
    return CSkvItem::HitTest(x, y, precise, transform);
}

void CFrameItem::Load(BinaryReader& r) {
    CSkvItem::Load(r);
    m_frameFlags = r.U16();
    m_shadowColor = r.U16();
}

// The kind passed in is ignored; the record is written as a frame.
void CFrameItem::Save(BinaryWriter& w, ItemKind) const {
    CSkvItem::Save(w, kKindFrames);
    w.U16(m_frameFlags);
    w.U16(m_shadowColor);
}

void CFrameItem::CopyFrom(const CSkvItem& source) {
    CSkvItem::CopyFrom(source);
    if (const auto* frame = dynamic_cast<const CFrameItem*>(&source)) {
        m_frameFlags = frame->m_frameFlags;
        m_shadowColor = frame->m_shadowColor;
    }
}

std::unique_ptr<CSkvItem> CFrameItem::Clone() const {
    auto copy = std::make_unique<CFrameItem>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CFrameItem::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Literal("<FRAM ");
    // The common attributes, normalised, with the bevel's two colours in
    // place of the foreground and background. 64-bit, so that extreme edges
    // of a hostile record cannot overflow.
    const CRect& rect = ItemRect();
    const int64_t l = rect.left, r = rect.right, t = rect.top, b = rect.bottom;
    const long long x = std::min(l, r);
    // XML counts y downwards from the page's top: on a page 600 high, edges 80 and 20 give y 520
    // and height 60.
    const long long y = pageHeight - std::max(t, b);
    const long long cx = std::llabs(r - l);
    const long long cy = std::llabs(t - b);
    uint16_t fleck = GetColorIndex(true);
    uint16_t shadow = m_shadowColor;
    COLORREF face = out.PaletteRgb(GetColorIndex(false));
    if (m_frameFlags & kFlagSystemColors) {
        fleck = Context().NearestPaletteIndex(GetSysColor(COLOR_BTNHIGHLIGHT));
        shadow = Context().NearestPaletteIndex(GetSysColor(COLOR_BTNSHADOW));
        face = GetSysColor(COLOR_BTNFACE);
    }
    WriteXmlCommon(out, Id(), x, y, cx, cy, out.PaletteRgb(shadow), out.PaletteRgb(fleck));
    out.Attr("WDTH", int(LineWidth()));
    out.Attr("TYPE", int(m_frameFlags));
    out.HexAttr("FACE", unsigned(face));
    // False means that the start tag is still open, so it is closed as an empty element.
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "FRAM");
    else
        out.Raw("/>");
}
