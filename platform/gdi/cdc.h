#pragma once
// The drawing context of the editor, with the semantics of a GDI device
// context: selected pen and brush, raster operation (ROP2), text and background
// colours, mapping mode with window and viewport origins and extents (y up
// through a negative extent), clipping, and palette-index colours resolved
// through the selected palette. Backends draw with QPainter on an image or a
// printer (PainterDC) or record the calls for tests (RecordingDC).

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/colorref.h"
#include "platform/core/logfont.h"
#include "platform/core/rect.h"

// Pen styles (low 4 bits of a form's line-style byte).
enum : int {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6,
    PS_STYLE_MASK = 0x0000000F,
    // End caps and joins (ExtCreatePen); the defaults are round.
    PS_ENDCAP_ROUND = 0x00000000,
    PS_ENDCAP_SQUARE = 0x00000100,
    PS_ENDCAP_FLAT = 0x00000200,
    PS_ENDCAP_MASK = 0x00000F00,
    PS_JOIN_ROUND = 0x00000000,
    PS_JOIN_BEVEL = 0x00001000,
    PS_JOIN_MITER = 0x00002000,
    PS_JOIN_MASK = 0x0000F000,
    // A geometric pen wider than one pixel keeps its dash style; any other
    // pen wider than one pixel draws solid.
    PS_COSMETIC = 0x00000000,
    PS_GEOMETRIC = 0x00010000,
};

enum : int {
    HS_HORIZONTAL = 0,
    HS_VERTICAL = 1,
    HS_FDIAGONAL = 2,
    HS_BDIAGONAL = 3,
    HS_CROSS = 4,
    HS_DIAGCROSS = 5
};

// Binary raster operations.
enum : int {
    R2_BLACK = 1,
    R2_NOTMERGEPEN = 2,
    R2_MASKNOTPEN = 3,
    R2_NOTCOPYPEN = 4,
    R2_MASKPENNOT = 5,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOTMASKPEN = 8,
    R2_MASKPEN = 9,
    R2_NOTXORPEN = 10,
    R2_NOP = 11,
    R2_MERGENOTPEN = 12,
    R2_COPYPEN = 13,
    R2_MERGEPENNOT = 14,
    R2_MERGEPEN = 15,
    R2_WHITE = 16,
};

enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// MM_ISOTROPIC shrinks one viewport extent so that both axes scale alike
// (square device pixels), keeping its sign.
enum : int { MM_TEXT = 1, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8 };

// Text alignment: the reference point of TextOut.
enum : int {
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};

// DrawText format flags.
enum : uint32_t {
    DT_TOP = 0x0000,
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_SINGLELINE = 0x0020,
    DT_EXPANDTABS = 0x0040,
    DT_NOCLIP = 0x0100,
    DT_NOPREFIX = 0x0800,
};

// Metrics of the selected font, in logical units (heights along y, widths
// along x, all positive).
struct TEXTMETRIC {
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmAveCharWidth = 0;
};

// Stock objects.
enum : int {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
};

// A logical pen. Colours may be palette indexes (PALETTEINDEX). The style is
// a dash style, optionally with end cap, join and PS_GEOMETRIC bits. A width
// of 0 or 1 is one device pixel whatever the mapping; wider pens are logical
// units scaled by the mapping.
struct CPen {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;

    static CPen Stock(int stockObject);
    friend bool operator==(const CPen&, const CPen&) = default;
};

// A logical brush: solid, hatched (hatch lines in the brush colour, the gaps
// in the background colour when the background mode is OPAQUE), an 8 x 8
// two-colour pattern (set bits take the text colour, clear bits the
// background colour, both as set when drawing) or null.
struct CBrush {
    enum class Kind { Null, Solid, Hatch, Pattern };
    Kind kind = Kind::Null;
    COLORREF color = 0;
    int hatch = HS_HORIZONTAL;
    uint8_t pattern[8] = {};  // row i, bit 7 leftmost

    static CBrush Null() { return {}; }
    static CBrush Solid(COLORREF c);
    static CBrush Hatch(int style, COLORREF c);
    static CBrush Pattern(const uint8_t rows[8]);
    // From the rows of a monochrome bitmap (1 = white): GDI paints its 0 bits
    // in the text colour and its 1 bits in the background colour.
    static CBrush PatternFromBitmap(const uint8_t bitmapRows[8]);
    static CBrush Stock(int stockObject);
    friend bool operator==(const CBrush&, const CBrush&) = default;
};

// The colours of a node palette, by index.
struct CPalette {
    std::vector<COLORREF> colors;
};

// System colour indexes (GetSysColor).
enum : int {
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
};

// The colour of a system colour index in the standard desktop scheme, the
// same on every machine so that drawings and exports do not depend on the
// desktop theme; 0 (black) for an index without a colour, as GetSysColor.
COLORREF GetSysColor(int index);

// Colour of a palette index outside the selected palette (or without one):
// black, as GDI maps an invalid index to the palette's first system entry.
constexpr COLORREF kInvalidPaletteColor = RGB(0, 0, 0);

class CDC {
public:
    virtual ~CDC() = default;

    // --- state (common to every backend) ---
    // Set by whoever points the DC at a printer or a print preview page.
    bool IsPrinting() const { return m_printing; }
    void SetPrinting(bool printing) { m_printing = printing; }
    CPen SelectPen(const CPen& pen);          // returns the previous pen
    CBrush SelectBrush(const CBrush& brush);  // returns the previous brush
    // A stock pen or brush; returns nothing, the caller keeps what it needs.
    void SelectStockObject(int stockObject);
    const CPen& GetPen() const { return m_pen; }
    const CBrush& GetBrush() const { return m_brush; }

    int SetROP2(int rop);  // returns the previous mode
    int GetROP2() const { return m_rop2; }
    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const { return m_bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }

    // The palette that PALETTEINDEX colours are looked up in (shared; may be null).
    void SelectPalette(std::shared_ptr<const CPalette> palette) { m_palette = std::move(palette); }
    const CPalette* GetPalette() const { return m_palette.get(); }
    // RGB value of a colour: palette indexes through the selected palette.
    COLORREF ResolveColor(COLORREF c) const;

    // Mapping: logical = window coordinates, device = pixels of the target.
    int SetMapMode(int mode);
    int GetMapMode() const { return m_mapMode; }
    // Extents take effect in MM_ISOTROPIC and MM_ANISOTROPIC only; MM_TEXT
    // keeps 1:1 and ignores them, and a zero extent is refused, as in GDI.
    void SetWindowOrg(int x, int y) { m_windowOrg = {x, y}; }
    void SetWindowExt(int cx, int cy);
    void SetViewportOrg(int x, int y) { m_viewportOrg = {x, y}; }
    void SetViewportExt(int cx, int cy);
    CPoint GetWindowOrg() const { return m_windowOrg; }
    CPoint GetViewportOrg() const { return m_viewportOrg; }
    CSize GetWindowExt() const { return m_windowExt; }
    CSize GetViewportExt() const { return m_viewportExt; }
    CPoint LPtoDP(CPoint p) const;
    CPoint DPtoLP(CPoint p) const;
    // A logical rectangle in device pixels, normalised.
    CRect LPtoDP(const CRect& r) const;
    // True when the y axis points up on the device (negative y scale).
    bool IsYFlipped() const;
    // Device units per logical unit along each axis (signed).
    double ScaleX() const;
    double ScaleY() const;

    // Clipping rectangles are given in logical coordinates and kept in device
    // coordinates, so a later change of the mapping does not move them. An
    // empty clip (an empty rectangle, or no overlap) lets nothing through.
    void IntersectClipRect(const CRect& r);
    void SelectClipRect(const CRect* r);  // null removes clipping
    bool HasClip() const { return m_hasClip; }
    CRect GetClipBox() const { return m_clip; }  // device coordinates

    int SetTextAlign(int align);  // returns the previous alignment
    int GetTextAlign() const { return m_textAlign; }

    // Saves the whole state (objects, colours, modes, mapping, clip, current
    // position, font); returns the new depth, from 1.
    int SaveDC();
    // A positive level restores that save, a negative one counts back from the
    // latest (-1 = the latest); saves above it are discarded. False when there
    // is no such save.
    bool RestoreDC(int level);

    CPoint GetCurrentPosition() const { return m_current; }

    // --- drawing, in logical coordinates; GDI rules ---
    void MoveTo(int x, int y) { m_current = {x, y}; }
    // Line from the current position; the end pixel is not drawn.
    virtual void LineTo(int x, int y) = 0;
    virtual void Polyline(const std::vector<CPoint>& points) = 0;
    virtual void Polygon(const std::vector<CPoint>& points, bool winding) = 0;
    // Outline with the pen, interior with the brush; right and bottom
    // excluded as GDI's Rectangle does.
    virtual void Rectangle(int left, int top, int right, int bottom) = 0;
    void Rectangle(const RECT& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    // The part of the ellipse of the bounding rectangle cut off by two radii:
    // from the centre through (x1, y1) to the centre through (x2, y2), the arc
    // running counter-clockwise as seen on the device; equal directions give
    // the whole ellipse. Outline with the pen, interior with the brush.
    virtual void Pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) = 0;
    // The outline of the same part of the ellipse without the radii, drawn
    // with the pen only. Drawn as the flattened Polyline.
    virtual void Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
    // A rectangle whose corners are rounded by an ellipse of width x height
    // (at most the rectangle's own size), outlined with the pen and filled
    // with the brush. Drawn as the flattened Polygon.
    virtual void RoundRect(int left, int top, int right, int bottom, int width, int height);
    // The device-pixel outlines the two operations above draw, in logical
    // coordinates: the arc as an open chain, the rounded rectangle closed.
    std::vector<CPoint> FlattenArc(int left, int top, int right, int bottom, int x1, int y1, int x2,
                                   int y2) const;
    std::vector<CPoint> FlattenRoundRect(int left, int top, int right, int bottom, int width,
                                         int height) const;
    // Fills with the brush, no outline, right and bottom excluded; ROP2 ignored as in GDI.
    virtual void FillRect(const RECT& r, const CBrush& brush) = 0;
    // FillRgn of a polygon region (CreatePolygonRgn, alternate or winding):
    // the polygon's interior with the brush, no outline, as FillRect fills;
    // the selected pen, brush and ROP2 are neither used nor changed.
    virtual void FillPolygonRgn(const std::vector<CPoint>& points, bool winding,
                                const CBrush& brush);
    virtual void SetPixel(int x, int y, COLORREF c) = 0;
    // Text stays upright whatever the direction of the y axis; the reference
    // point follows SetTextAlign and the escapement turns the baseline
    // counter-clockwise as seen. The font's height is in logical units,
    // negative for the character height. ROP2 does not apply to text.
    virtual void SelectFont(const LOGFONT& font) { m_font = font; }
    const LOGFONT& GetFont() const { return m_font; }
    virtual void TextOut(int x, int y, const QString& text) = 0;
    // Metrics and advance width of the selected font. The base answers with
    // nominal metrics (cell height |lfHeight|, 13 for 0; descent a fifth of
    // it; characters half as wide), which a backend with real fonts replaces.
    virtual TEXTMETRIC GetTextMetrics() const;
    virtual int GetTextExtent(const QString& text) const;
    // Lines of text (split at CR LF, LF or CR; one line with DT_SINGLELINE)
    // laid out from the upper edge of the rectangle as seen, whichever way y
    // points, one text height apart, each left-aligned, centred or
    // right-aligned by the format; clipped to the rectangle unless DT_NOCLIP.
    // Without DT_NOPREFIX "&&" shows one ampersand and a single "&" is
    // dropped. Drawn through TextOut; the text alignment and clip are
    // restored afterwards. Returns the height of the text.
    int DrawText(const QString& text, const RECT& rect, uint32_t format);
    // An image drawn upright into the logical rectangle (ROP2 does not apply).
    virtual void DrawImage(const RECT& dest, const QImage& image) = 0;
    // An image mapped onto a parallelogram as PlgBlt maps it: the image's
    // upper-left corner to points[0], its upper-right corner to points[1] and
    // its lower-left corner to points[2], all logical, so that it may come out
    // mirrored or turned (ROP2 does not apply). The base draws it upright
    // into the bounding rectangle, for backends that cannot turn images.
    virtual void PlgBlt(const CPoint points[3], const QImage& image);
    // StretchBlt of a whole image: its upper-left corner at (x, y), extents
    // signed as in GDI (a negative one mirrors along that axis).
    void StretchBlt(int x, int y, int width, int height, const QImage& image);
    // A chain of cubic Bezier segments: the start point, then two controls and
    // an end point per segment; points beyond the last whole segment are left
    // out. Drawn with the pen as the flattened curve (Polyline).
    virtual void PolyBezier(const std::vector<CPoint>& points);
    // What the path BeginPath, PolyBezier, MoveTo(first), LineTo(last),
    // EndPath, StrokeAndFillPath draws: the Bezier chain closed by a straight
    // line back to its start, outlined with the pen and filled (alternate)
    // with the brush. Drawn as the flattened Polygon.
    virtual void StrokeAndFillBezierPath(const std::vector<CPoint>& points);
    // The flattened points of a Bezier chain, as the two operations above draw them.
    static std::vector<CPoint> FlattenBezier(const std::vector<CPoint>& points);

protected:
    struct State;
    void FixIsotropic();

    CPen m_pen = CPen::Stock(BLACK_PEN);
    CBrush m_brush = CBrush::Stock(WHITE_BRUSH);
    int m_rop2 = R2_COPYPEN;
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_bkColor = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
    std::shared_ptr<const CPalette> m_palette;
    int m_mapMode = MM_TEXT;
    CPoint m_windowOrg{0, 0};
    CSize m_windowExt{1, 1};
    CPoint m_viewportOrg{0, 0};
    CSize m_viewportExt{1, 1};
    bool m_hasClip = false;
    CRect m_clip;
    CPoint m_current{0, 0};
    int m_textAlign = TA_LEFT | TA_TOP;
    LOGFONT m_font;
    bool m_printing = false;

private:
    std::vector<std::shared_ptr<State>> m_saved;
};
