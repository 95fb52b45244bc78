#include "platform/gdi/cdc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

CPen CPen::Stock(int stockObject) {
    switch (stockObject) {
        case WHITE_PEN:
            return {PS_SOLID, 1, RGB(255, 255, 255)};
        case NULL_PEN:
            return {PS_NULL, 1, RGB(0, 0, 0)};
        case BLACK_PEN:
        default:
            return {PS_SOLID, 1, RGB(0, 0, 0)};
    }
}

CBrush CBrush::Solid(COLORREF c) {
    CBrush b;
    b.kind = Kind::Solid;
    b.color = c;
    return b;
}

CBrush CBrush::Hatch(int style, COLORREF c) {
    CBrush b;
    b.kind = Kind::Hatch;
    b.color = c;
    b.hatch = style;
    return b;
}

CBrush CBrush::Pattern(const uint8_t rows[8]) {
    CBrush b;
    b.kind = Kind::Pattern;
    std::copy(rows, rows + 8, b.pattern);
    return b;
}

CBrush CBrush::PatternFromBitmap(const uint8_t bitmapRows[8]) {
    uint8_t rows[8];
    for (int i = 0; i < 8; ++i) rows[i] = uint8_t(~bitmapRows[i]);
    return Pattern(rows);
}

CBrush CBrush::Stock(int stockObject) {
    switch (stockObject) {
        case WHITE_BRUSH:
            return Solid(RGB(255, 255, 255));
        case LTGRAY_BRUSH:
            return Solid(RGB(0xC0, 0xC0, 0xC0));
        case GRAY_BRUSH:
            return Solid(RGB(0x80, 0x80, 0x80));
        case DKGRAY_BRUSH:
            return Solid(RGB(0x40, 0x40, 0x40));
        case BLACK_BRUSH:
            return Solid(RGB(0, 0, 0));
        case NULL_BRUSH:
        default:
            return Null();
    }
}

struct CDC::State {
    CPen pen;
    CBrush brush;
    int rop2;
    COLORREF textColor;
    COLORREF bkColor;
    int bkMode;
    std::shared_ptr<const CPalette> palette;
    int mapMode;
    CPoint windowOrg;
    CSize windowExt;
    CPoint viewportOrg;
    CSize viewportExt;
    bool hasClip;
    CRect clip;
    CPoint current;
    int textAlign;
    LOGFONT font;
};

CPen CDC::SelectPen(const CPen& pen) {
    return std::exchange(m_pen, pen);
}

CBrush CDC::SelectBrush(const CBrush& brush) {
    return std::exchange(m_brush, brush);
}

void CDC::SelectStockObject(int stockObject) {
    if (stockObject >= WHITE_BRUSH && stockObject <= NULL_BRUSH)
        m_brush = CBrush::Stock(stockObject);
    else if (stockObject >= WHITE_PEN && stockObject <= NULL_PEN)
        m_pen = CPen::Stock(stockObject);
}

int CDC::SetROP2(int rop) {
    // GDI refuses an unknown mode and reports 0.
    if (rop < R2_BLACK || rop > R2_WHITE) return 0;
    return std::exchange(m_rop2, rop);
}

COLORREF CDC::SetTextColor(COLORREF c) {
    return std::exchange(m_textColor, c);
}

COLORREF CDC::SetBkColor(COLORREF c) {
    return std::exchange(m_bkColor, c);
}

int CDC::SetBkMode(int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return std::exchange(m_bkMode, mode);
}

COLORREF CDC::ResolveColor(COLORREF c) const {
    if (IsPaletteIndex(c)) {
        const uint16_t i = PaletteIndexOf(c);
        if (!m_palette || i >= m_palette->colors.size()) return kInvalidPaletteColor;
        return m_palette->colors[i] & 0x00FFFFFFu;
    }
    return c & 0x00FFFFFFu;
}

int CDC::SetMapMode(int mode) {
    if (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) return 0;
    const int previous = std::exchange(m_mapMode, mode);
    if (mode == MM_TEXT) {
        m_windowExt = {1, 1};
        m_viewportExt = {1, 1};
    } else if (mode == MM_ISOTROPIC) {
        FixIsotropic();
    }
    return previous;
}

void CDC::SetWindowExt(int cx, int cy) {
    if (m_mapMode == MM_TEXT || cx == 0 || cy == 0) return;
    m_windowExt = {cx, cy};
    if (m_mapMode == MM_ISOTROPIC) FixIsotropic();
}

void CDC::SetViewportExt(int cx, int cy) {
    if (m_mapMode == MM_TEXT || cx == 0 || cy == 0) return;
    m_viewportExt = {cx, cy};
    if (m_mapMode == MM_ISOTROPIC) FixIsotropic();
}

namespace {

int ClampToInt(long double v) {
    if (std::isnan(v)) return 0;
    if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int(v);
}

// Wide enough for any product of 32-bit coordinates and extents.
using Wide = __int128;

int ClampToInt(Wide v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int(v);
}

// num / den rounded to the nearest integer, halves upwards; den != 0.
Wide RoundDiv(Wide num, Wide den) {
    if (den < 0) num = -num, den = -den;
    const Wide n = 2 * num + den;
    const Wide d = 2 * den;
    Wide q = n / d;
    if (n % d != 0 && n < 0) --q;  // floor
    return q;
}

}  // namespace

void CDC::FixIsotropic() {
    // Shrink the axis with the larger scale so that both scale alike.
    const long double sx = std::fabs((long double)m_viewportExt.cx / m_windowExt.cx);
    const long double sy = std::fabs((long double)m_viewportExt.cy / m_windowExt.cy);
    if (sx == sy) return;
    if (sx > sy) {
        const int v = std::max(
            1, ClampToInt(std::floor(std::fabs((long double)m_viewportExt.cx) * sy / sx + 0.5L)));
        m_viewportExt.cx = m_viewportExt.cx < 0 ? -v : v;
    } else {
        const int v = std::max(
            1, ClampToInt(std::floor(std::fabs((long double)m_viewportExt.cy) * sx / sy + 0.5L)));
        m_viewportExt.cy = m_viewportExt.cy < 0 ? -v : v;
    }
}

CPoint CDC::LPtoDP(CPoint p) const {
    const Wide dx = Wide(p.x) - m_windowOrg.x;
    const Wide dy = Wide(p.y) - m_windowOrg.y;
    if (m_mapMode == MM_TEXT)
        return {ClampToInt(dx + m_viewportOrg.x), ClampToInt(dy + m_viewportOrg.y)};
    return {ClampToInt(RoundDiv(dx * m_viewportExt.cx, m_windowExt.cx) + m_viewportOrg.x),
            ClampToInt(RoundDiv(dy * m_viewportExt.cy, m_windowExt.cy) + m_viewportOrg.y)};
}

CPoint CDC::DPtoLP(CPoint p) const {
    const Wide dx = Wide(p.x) - m_viewportOrg.x;
    const Wide dy = Wide(p.y) - m_viewportOrg.y;
    if (m_mapMode == MM_TEXT)
        return {ClampToInt(dx + m_windowOrg.x), ClampToInt(dy + m_windowOrg.y)};
    return {ClampToInt(RoundDiv(dx * m_windowExt.cx, m_viewportExt.cx) + m_windowOrg.x),
            ClampToInt(RoundDiv(dy * m_windowExt.cy, m_viewportExt.cy) + m_windowOrg.y)};
}

CRect CDC::LPtoDP(const CRect& r) const {
    const CPoint a = LPtoDP(CPoint(r.left, r.top));
    const CPoint b = LPtoDP(CPoint(r.right, r.bottom));
    return CRect(a.x, a.y, b.x, b.y).Normalized();
}

double CDC::ScaleX() const {
    return m_mapMode == MM_TEXT ? 1.0 : double(m_viewportExt.cx) / m_windowExt.cx;
}

double CDC::ScaleY() const {
    return m_mapMode == MM_TEXT ? 1.0 : double(m_viewportExt.cy) / m_windowExt.cy;
}

bool CDC::IsYFlipped() const {
    return ScaleY() < 0;
}

void CDC::IntersectClipRect(const CRect& r) {
    const CRect d = LPtoDP(r);
    if (!m_hasClip) {
        m_hasClip = true;
        m_clip = d.IsRectEmpty() ? CRect() : d;
        return;
    }
    CRect result;
    result.IntersectRect(m_clip, d);  // an empty overlap leaves all zero
    m_clip = result;
}

void CDC::SelectClipRect(const CRect* r) {
    if (!r) {
        m_hasClip = false;
        m_clip = CRect();
        return;
    }
    const CRect d = LPtoDP(*r);
    m_hasClip = true;
    m_clip = d.IsRectEmpty() ? CRect() : d;
}

int CDC::SetTextAlign(int align) {
    return std::exchange(m_textAlign, align);
}

int CDC::SaveDC() {
    auto s = std::make_shared<State>(State{m_pen, m_brush, m_rop2, m_textColor, m_bkColor, m_bkMode,
                                           m_palette, m_mapMode, m_windowOrg, m_windowExt,
                                           m_viewportOrg, m_viewportExt, m_hasClip, m_clip,
                                           m_current, m_textAlign, m_font});
    m_saved.push_back(std::move(s));
    return int(m_saved.size());
}

bool CDC::RestoreDC(int level) {
    const int depth = int(m_saved.size());
    const int target = level < 0 ? depth + level + 1 : level;
    if (level == 0 || target < 1 || target > depth) return false;
    const State s = *m_saved[size_t(target - 1)];
    m_saved.resize(size_t(target - 1));
    m_pen = s.pen;
    m_brush = s.brush;
    m_rop2 = s.rop2;
    m_textColor = s.textColor;
    m_bkColor = s.bkColor;
    m_bkMode = s.bkMode;
    m_palette = s.palette;
    m_mapMode = s.mapMode;
    m_windowOrg = s.windowOrg;
    m_windowExt = s.windowExt;
    m_viewportOrg = s.viewportOrg;
    m_viewportExt = s.viewportExt;
    m_hasClip = s.hasClip;
    m_clip = s.clip;
    m_current = s.current;
    m_textAlign = s.textAlign;
    m_font = s.font;
    // Backends that cache anything derived from the font see it again.
    SelectFont(s.font);
    return true;
}
