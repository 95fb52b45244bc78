#pragma once
// The drawing kit of the forms: the device context of the screen being
// painted, pens and brushes made from palette-index colours, the pen style
// byte, the line width and the fill style, and the window the drawing goes
// into. One painter per document; forms reach it through their item context.
//
// Pens and brushes are values (CPen, CBrush): a pen or brush that a selection
// displaces is simply dropped, so nothing is ever deleted while selected and
// nothing leaks when a drawing stops half way.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "items/itemcontext.h"
#include "platform/core/rect.h"
#include "platform/gdi/cdc.h"

class CSkvItem;
class CCtlGeometry;

// Pen style byte of the line-drawing forms.
constexpr uint8_t kPenDashMask = 0x0F;  // 0 solid, 1 dash, 2 dot, 3 dash-dot
constexpr uint8_t kPenCapMask = 0xF0;   // end cap << 4: 0 round, 1 square, 2 flat
constexpr int kPenCapShift = 4;

// Fill style byte.
constexpr uint8_t kFillNone = 0;
constexpr uint8_t kFillSolid = 1;
constexpr uint8_t kFillHatchFirst = 2;  // 2..7: hatch style + 2
constexpr uint8_t kFillHatchLast = 7;
constexpr uint8_t kFillPattern = 8;

// The 8 x 8 monochrome fill pattern, rows top to bottom, bit 7 leftmost,
// 1 = white: a checker board. Its 0 bits show the fill colour and its 1 bits
// the pen colour.
constexpr uint8_t kFillPatternBits[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

// The document's drawing mode during a full repaint of a view; other values
// are partial redraws (immediate redraws, animation steps).
constexpr int kDrawingModeFullRepaint = 3;
// The drawing mode of an animation step of the emulation timer.
constexpr int kDrawingModeAnimation = 1;
// The drawing mode of the pass that draws the forms whose values changed.
constexpr int kDrawingModeChanged = 2;

// A pen of a colour (a palette index when palette is set, else RGB), width
// and dash style, without touching any painter. Dash style 0 with width 0 or
// 1 is the one-pixel solid pen; other styles keep their dash style (bits 0..3).
CPen CreateItemPen(uint32_t colour, uint16_t width, uint16_t style, bool palette);

// The brush of a fill style in a palette colour; a pattern fill shows the
// background colour in its 1 bits and sets the DC's text and background
// colours for that. Selected into dc when select is set. A fill style above 8
// fills with nothing, like 0. A null dc only makes the brush.
CBrush CreateFillBrush(bool select, CDC* dc, uint16_t fillColour, uint16_t patternBackground,
                       uint8_t fillStyle);

// The pens of the shaded volume figures: 16 one-pixel solid pens of a ramp of
// consecutive palette indexes, entries 16 and 17 repeat entry 15, entry 18 is
// no pen and entry 19 the null pen.
class CVolumeShadePens {
public:
    static constexpr int kRampSize = 16;
    static constexpr int kEntryCount = 20;
    static constexpr int kNoPenEntry = 18;
    static constexpr int kNullPenEntry = 19;

    // The null pen, and no ramp until a base is set.
    void Create();
    void Destroy();
    bool IsCreated() const { return m_created; }
    // Rebuilds the ramp for a base index (base + i taken as 16 bits).
    void ForceBase(uint16_t base);
    // ForceBase unless the ramp is already built for base.
    void EnsureBase(uint16_t base);
    std::optional<uint16_t> Base() const { return m_base; }
    // How many times the ramp was built; a figure with the current base reuses it.
    int BuildCount() const { return m_buildCount; }
    // The pen of a table entry; null for entry 18, outside the table, for the
    // ramp before a base is set, and before Create.
    const CPen* Entry(int entry) const;
    // The sphere figure keeps the look of the NT family of the platform.
    bool IsNtPlatform() const { return true; }

private:
    bool m_created = false;
    std::optional<uint16_t> m_base;
    int m_buildCount = 0;
    std::array<CPen, kRampSize> m_ramp{};
    CPen m_null;
};

class CItemPainter {
public:
    // windows answers whether a window still exists and must outlive the
    // painter; null: the default context, which has none.
    explicit CItemPainter(const IItemContext* windows = nullptr);
    ~CItemPainter();
    CItemPainter(const CItemPainter&) = delete;
    CItemPainter& operator=(const CItemPainter&) = delete;

    // Once, before any screen is drawn: the shade pens of the volume figures.
    void Init();

    // The DC of the screen being painted; null while nothing is painted, and
    // then every drawing operation of the painter does nothing.
    CDC* DC() const { return m_dc; }
    void SetDC(CDC* dc) { m_dc = dc; }

    // Sets the DC for a scope and puts the previous one back at its end.
    class DCScope {
    public:
        DCScope(CItemPainter& painter, CDC* dc) : m_painter(painter), m_previous(painter.DC()) {
            painter.SetDC(dc);
        }
        ~DCScope() { m_painter.SetDC(m_previous); }
        DCScope(const DCScope&) = delete;
        DCScope& operator=(const DCScope&) = delete;

    private:
        CItemPainter& m_painter;
        CDC* m_previous;
    };

    // Selects a pen of a palette colour, width and pen style byte into the DC:
    // one pixel wide (width 0 or 1) a cosmetic pen of the dash style; wider a
    // geometric pen with mitred joins and the byte's end cap (an unknown cap
    // is round). Remembers style, colour and width.
    void SelectPen(uint16_t colour, uint16_t width, uint16_t style);
    // Selects the stock null pen.
    void ReleasePen();
    // Makes the brush of the painter's fill style in a palette colour and
    // keeps it as the fill brush; selects it into dc when select is set. Then
    // selects a one-pixel solid pen of the colour into dc when outlinePen is
    // set, else the null pen when nullPen is set. A pattern fill sets dc's text
    // colour to the fill colour and its background to the pen colour of the
    // last SelectPen, so a form selects its pen first. Returns the brush; a
    // null dc only makes it.
    CBrush SelectBrush(bool select, CDC* dc, uint16_t fillColour, bool outlinePen, bool nullPen);
    // SelectBrush with null pen, the fill style (and, in the second form, the
    // pattern's background colour) replaced for this call only.
    CBrush SelectBrushWithStyle(bool select, CDC* dc, uint16_t fillColour, bool outlinePen,
                                uint8_t fillStyle);
    CBrush SelectBrushWithStyle(bool select, CDC* dc, uint16_t fillColour, bool outlinePen,
                                uint16_t patternBackground, uint8_t fillStyle);
    // A line with the selected pen that also sets its end pixel, which LineTo
    // leaves out, in the pen colour.
    void LineWithEndPixel(int x1, int y1, int x2, int y2);
    // A pie of the bounding rectangle between two angles in tenths of a
    // degree, counter-clockwise from the smaller to the larger.
    void PieByAngles(int left, int top, int right, int bottom, int angle1, int angle2);

    // The window the drawing goes into: the object window when one is set and
    // still exists, else none; without an object window the view window when
    // it still exists, else none (0).
    WindowId GetTargetWnd() const;

    // The screen view being painted or edited.
    WindowId ViewWindow() const { return m_viewWindow; }
    void SetViewWindow(WindowId view) { m_viewWindow = view; }
    // The local window of an Object while it paints, takes values or
    // invalidates; takes precedence over the view window. 0 otherwise.
    WindowId ObjectWindow() const { return m_objectWindow; }
    void SetObjectWindow(WindowId window) { m_objectWindow = window; }

    // The document's drawing mode as the forms see it (kDrawingModeFullRepaint
    // during a full repaint); set by whoever sets up the pass.
    int DrawingMode() const { return m_drawingMode; }
    void SetDrawingMode(int mode) { m_drawingMode = mode; }

    // What the last SelectPen stored.
    uint16_t PenStyle() const { return m_penStyle; }
    uint16_t PenWidth() const { return m_penWidth; }
    uint16_t PenColour() const { return m_penColour; }
    // The fill style SelectBrush makes; forms store theirs before calling it.
    uint8_t FillStyle() const { return m_fillStyle; }
    void SetFillStyle(uint8_t style) { m_fillStyle = style; }
    // The brush the last SelectBrush made.
    const CBrush& FillBrush() const { return m_fillBrush; }

    CVolumeShadePens& ShadePens() { return m_shadePens; }
    const CVolumeShadePens& ShadePens() const { return m_shadePens; }

private:
    bool IsLive(WindowId window) const;

    const IItemContext* m_windows;
    CDC* m_dc = nullptr;
    CBrush m_fillBrush;
    uint16_t m_penStyle = 0;
    uint16_t m_penWidth = 0;
    uint8_t m_fillStyle = kFillNone;
    uint16_t m_penColour = 0;
    WindowId m_viewWindow = 0;
    WindowId m_objectWindow = 0;
    int m_drawingMode = 0;
    CVolumeShadePens m_shadePens;
};

// The figure of a static form, drawn with the pen (and fill brush) selected;
// points are the form's outline points after its geometry and the parent's.
using StaticFigure =
    std::function<void(CItemPainter& painter, CDC& dc, std::span<const CPoint> points)>;

// The drawing sequence of every static form's Draw, on the painter's DC:
//  - nothing without a painter or its DC;
//  - a form with a repaint pending (state 0x400) outside a full repaint is
//    deferred: it invalidates its area so that the full repaint draws it;
//  - outline through {own geometry, parent geometry}; the bounding box
//    becomes the display rectangle;
//  - nothing more for an invisible form;
//  - XOR while being created; not deferred: SelectPen (foreground, line
//    width, pen style byte), with a fill style the fill brush of the
//    background colour selected, the figure, ReleasePen, the previous brush
//    back; repaint flag cleared and, unless 0x800, drawn := display rectangle;
//  - deferred: RepaintChanged(take over);
//  - selected (edit state 2): the bounds frame.
// outline is transformed in place. fillStyle is null for forms without a fill.
void DrawStaticForm(CSkvItem& form, const CCtlGeometry* parent, std::span<CPoint> outline,
                    std::optional<uint8_t> fillStyle, const StaticFigure& figure);
