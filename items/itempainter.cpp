/*
 * Turns palette colours, widths and style bytes into pens and brushes and selects them into the
 * painter's current DC. The painter remembers the last pen and fill style, and later calls depend
 * on them: a pattern brush takes its background from the pen colour, so the pen comes first.
 * DrawStaticForm runs the whole sequence for a form, from transforming its outline to restoring
 * the brush. The shade pens are a separate cache, rebuilt when the base colour changes.
 */
#include "items/itempainter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "items/ctlgeometry.h"
#include "items/skvitem.h"

namespace {

// Radians per tenth of a degree, as the forms' arcs have always used it.
constexpr double kTenthsPerRadian = 573.0;
// Length of the radii handed to Pie; only their direction counts.
constexpr double kRadialLength = 1000.0;

// Reads the cap from the high four bits: style 0x21 gives 0x20 >> 4 = 2, a flat cap, and leaves 1,
// dash, in the low bits.
int EndCapBits(uint16_t style) {
    switch ((style & kPenCapMask) >> kPenCapShift) {
        case 1:
            return PS_ENDCAP_SQUARE;
        case 2:
            return PS_ENDCAP_FLAT;
        default:
            return PS_ENDCAP_ROUND;
    }
}

// The pen SelectPen makes (CreateStyledPen).
CPen StyledPen(uint16_t colour, uint16_t width, uint16_t style) {
    const int dash = style & kPenDashMask;
    const int w = std::max<int>(width, 1);
    // One-pixel pens drop the cap bits and take the dash style alone; width 0 has already been
    // raised to 1.
    if (w == 1) return CPen{dash, 1, PALETTEINDEX(colour)};
    return CPen{PS_GEOMETRIC | PS_JOIN_MITER | EndCapBits(style) | dash, w, PALETTEINDEX(colour)};
}

CBrush MakeFillBrush(CDC* dc, uint16_t fillColour, uint16_t patternBackground, uint8_t fillStyle) {
    const COLORREF c = PALETTEINDEX(fillColour);
    if (fillStyle == kFillSolid) return CBrush::Solid(c);
    if (fillStyle >= kFillHatchFirst && fillStyle <= kFillHatchLast)
        return CBrush::Hatch(fillStyle - kFillHatchFirst, c);
    if (fillStyle == kFillPattern) {
        // The pattern bitmap carries no colours, so they go on the DC. With a null dc they are not
        // set, and whoever selects the brush later has to set them.
        if (dc) {
            dc->SetTextColor(c);
            dc->SetBkColor(PALETTEINDEX(patternBackground));
        }
        return CBrush::PatternFromBitmap(kFillPatternBits);
    }
    // 0, and anything the editor never produces: no fill.
    return CBrush::Null();
}

}  // namespace

// ----- free helpers -----

CPen CreateItemPen(uint32_t colour, uint16_t width, uint16_t style, bool palette) {
    // An RGB colour loses its top byte, which in a COLORREF would mark it as a palette reference.
    const COLORREF c = palette ? PALETTEINDEX(uint16_t(colour & 0xFFFF)) : (colour & 0x00FFFFFFu);
    // Width 0 becomes 1 only for the solid style; a dashed pen of width 0 keeps its 0.
    if (style == PS_SOLID && width <= 1) return CPen{PS_SOLID, 1, c};
    return CPen{style & PS_STYLE_MASK, width, c};
}

CBrush CreateFillBrush(bool select, CDC* dc, uint16_t fillColour, uint16_t patternBackground,
                       uint8_t fillStyle) {
    const CBrush brush = MakeFillBrush(dc, fillColour, patternBackground, fillStyle);
    if (select && dc) dc->SelectBrush(brush);
    return brush;
}

// ----- shade pens -----

void CVolumeShadePens::Create() {
    m_null = CPen{PS_NULL, 1, 0};
    // Forgetting the base makes the next EnsureBase rebuild the ramp.
    m_base.reset();
    m_created = true;
}

void CVolumeShadePens::Destroy() {
    m_base.reset();
    m_created = false;
}

void CVolumeShadePens::ForceBase(uint16_t base) {
    // Has to come before the base is stored, because Create resets it.
    if (!m_created) Create();
    m_base = base;
    ++m_buildCount;
    // The cast wraps past 65535: base 65530 with i = 10 gives index 4.
    for (int i = 0; i < kRampSize; ++i)
        m_ramp[size_t(i)] = CPen{PS_SOLID, 1, PALETTEINDEX(uint16_t(base + i))};
}

void CVolumeShadePens::EnsureBase(uint16_t base) {
    // An empty base differs from every number, 0 included, so the first call builds the ramp.
    if (m_base != base) ForceBase(base);
}

const CPen* CVolumeShadePens::Entry(int entry) const {
    if (!m_created) return nullptr;
    // Tested before the base, since the null pen exists as soon as Create has run.
    if (entry == kNullPenEntry) return &m_null;
    if (!m_base || entry < 0 || entry > 17) return nullptr;
    // Entries 16 and 17 are clamped to 15, the last pen of the ramp.
    return &m_ramp[size_t(std::min(entry, kRampSize - 1))];
}

// ----- painter -----

CItemPainter::CItemPainter(const IItemContext* windows)
    : m_windows(windows ? windows : IItemContext::Default()) {}

CItemPainter::~CItemPainter() {
    m_shadePens.Destroy();
}

void CItemPainter::Init() {
    m_shadePens.Create();
}

void CItemPainter::SelectPen(uint16_t colour, uint16_t width, uint16_t style) {
    // Without a DC the remembered style, colour and width also stay as they were.
    if (!m_dc) return;
    m_penStyle = style;
    m_penColour = colour;
    m_penWidth = width;
    m_dc->SelectPen(StyledPen(colour, width, style));
}

void CItemPainter::ReleasePen() {
    if (!m_dc) return;
    m_dc->SelectStockObject(NULL_PEN);
}

CBrush CItemPainter::SelectBrush(bool select, CDC* dc, uint16_t fillColour, bool outlinePen,
                                 bool nullPen) {
    // The pen colour serves as the pattern background here. The brush is stored even when dc is
    // null.
    m_fillBrush = MakeFillBrush(dc, fillColour, m_penColour, m_fillStyle);
    if (!dc) return m_fillBrush;
    if (select) dc->SelectBrush(m_fillBrush);
    // The outline pen wins when both flags are set. Either one replaces the pen that SelectPen
    // chose, so a form that still needs its own pen passes false for both.
    if (outlinePen)
        dc->SelectPen(CPen{PS_SOLID, 1, PALETTEINDEX(fillColour)});
    else if (nullPen)
        dc->SelectStockObject(NULL_PEN);
    return m_fillBrush;
}

CBrush CItemPainter::SelectBrushWithStyle(bool select, CDC* dc, uint16_t fillColour,
                                          bool outlinePen, uint8_t fillStyle) {
    const uint8_t saved = std::exchange(m_fillStyle, fillStyle);
    const CBrush brush = SelectBrush(select, dc, fillColour, outlinePen, true);
    // Only the fill style goes back; FillBrush() keeps the brush just made.
    m_fillStyle = saved;
    return brush;
}

CBrush CItemPainter::SelectBrushWithStyle(bool select, CDC* dc, uint16_t fillColour,
                                          bool outlinePen, uint16_t patternBackground,
                                          uint8_t fillStyle) {
    // SelectBrush reads the pattern background from m_penColour, so the colour is swapped in for
    // the call and restored for later pattern fills and end pixels.
    const uint16_t savedColour = std::exchange(m_penColour, patternBackground);
    const CBrush brush = SelectBrushWithStyle(select, dc, fillColour, outlinePen, fillStyle);
    m_penColour = savedColour;
    return brush;
}

void CItemPainter::LineWithEndPixel(int x1, int y1, int x2, int y2) {
    if (!m_dc) return;
    m_dc->MoveTo(x1, y1);
    m_dc->LineTo(x2, y2);
    m_dc->SetPixel(x2, y2, PALETTEINDEX(m_penColour));
}

void CItemPainter::PieByAngles(int left, int top, int right, int bottom, int angle1, int angle2) {
    if (!m_dc) return;
    // The centre is cut to whole pixels: left 10 and right 21 give 15.5, then 15.
    const double cx = std::trunc((double(left) + right) * 0.5);
    const double cy = std::trunc((double(top) + bottom) * 0.5);
    // Sorting the angles makes their order irrelevant: 900 and 0 start at angle 0, the point (cx +
    // 1000, cy).
    const double a1 = std::min(angle1, angle2) / kTenthsPerRadian;
    const double a2 = std::max(angle1, angle2) / kTenthsPerRadian;
    const auto radial = [&](double a) {
        return CPoint(TruncToInt(cx + kRadialLength * std::cos(a)),
                      TruncToInt(cy + kRadialLength * std::sin(a)));
    };
    const CPoint start = radial(a1);
    const CPoint end = radial(a2);
    m_dc->Pie(left, top, right, bottom, start.x, start.y, end.x, end.y);
}

bool CItemPainter::IsLive(WindowId window) const {
    return window != 0 && m_windows->WindowKindOf(window) != WindowKind::None;
}

WindowId CItemPainter::GetTargetWnd() const {
    if (m_objectWindow != 0) return IsLive(m_objectWindow) ? m_objectWindow : 0;
    return IsLive(m_viewWindow) ? m_viewWindow : 0;
}

// ----- drawing sequence of the static forms -----

void DrawStaticForm(CSkvItem& form, const CCtlGeometry* parent, std::span<CPoint> outline,
                    std::optional<uint8_t> fillStyle, const StaticFigure& figure) {
    CItemPainter* painter = form.Context().Painter();
    if (!painter || !painter->DC()) return;
    CDC& dc = *painter->DC();
    // With the repaint flag set, mode 2 defers the form while mode 3 draws it at once.
    const bool deferred = painter->DrawingMode() != kDrawingModeFullRepaint &&
                          (form.State() & CSkvItem::kStateRepaint);

    // The form's own geometry comes first and the parent's second; either entry may be null only
    // if TransformPoints accepts it.
    const CCtlGeometry* chain[2] = {form.Geometry(), parent};
    RECT bounds = form.DisplayRect();
    TransformPoints(outline.data(), outline.data(), int(outline.size()), chain, 2, &bounds);
    // Stored before the visibility test, so a hidden form's display rectangle still follows its
    // geometry.
    form.SetDisplayRect(bounds);
    if (!form.IsVisible()) return;

    // No return lies between this and EndXorMode; an early exit added here would leave the mode
    // unbalanced.
    form.BeginXorMode(&dc);
    if (!deferred) {
        // Must precede SelectBrush, which takes a pattern's background from this pen colour.
        painter->SelectPen(form.GetColorIndex(true), form.LineWidth(), form.LineStyle());
        std::optional<CBrush> previous;
        if (fillStyle) {
            painter->SetFillStyle(*fillStyle);
            // Made without being selected, so that the SelectBrush call below can return the
            // displaced brush for restoring.
            const CBrush fill =
                painter->SelectBrush(false, &dc, form.GetColorIndex(false), false, false);
            previous = dc.SelectBrush(fill);
        }
        if (figure) figure(*painter, dc, outline);
        painter->ReleasePen();
        if (previous) dc.SelectBrush(*previous);
        form.SetState(form.State() & ~CSkvItem::kStateRepaint);
        // With kStateTakeDisplay set, the drawn rectangle keeps its earlier value.
        if (!(form.State() & CSkvItem::kStateTakeDisplay)) form.SetDrawnRect(form.DisplayRect());
    }
    form.EndXorMode(&dc);
    if (deferred) form.RepaintChanged(true);
    if (form.EditState() == CSkvItem::kEditSelected) form.DrawBoundsFrame(&dc);
}
