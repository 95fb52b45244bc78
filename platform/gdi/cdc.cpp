#include "platform/gdi/cdc.h"

#include <QStringList>
#include <algorithm>
#include <array>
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

// num / den rounded to the nearest integer, halves upwards; den != 0.
Wide RoundDiv(Wide num, Wide den) {
    if (den < 0) num = -num, den = -den;
    const Wide n = 2 * num + den;
    const Wide d = 2 * den;
    Wide q = n / d;
    if (n % d != 0 && n < 0) --q;  // floor
    return q;
}

// d * ext / windowExt rounded as RoundDiv does, for the offset d of a point
// from an origin (the difference of two ints). Drawing maps every point of
// every figure, so the common cases stay in 64 bits: a window extent of 1
// (or -1), or one of the viewport's size (a view at 1:1 with the y axis
// up), needs no division at all, and an offset within the int range times
// an extent keeps 2 * d * ext + windowExt below 2^63.
int64_t MapOffset(int64_t d, int ext, int windowExt) {
    if (windowExt == 1) return d * ext;
    if (windowExt == -1) return -d * ext;
    if (ext == windowExt) return d;
    if (int64_t(ext) == -int64_t(windowExt)) return -d;
    if (d > std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()) {
        int64_t num = d * ext, den = windowExt;
        if (den < 0) num = -num, den = -den;
        const int64_t n = 2 * num + den;
        const int64_t q = n / (2 * den);
        return n % (2 * den) != 0 && n < 0 ? q - 1 : q;
    }
    const Wide q = RoundDiv(Wide(d) * ext, windowExt);
    // Far beyond the int range either way: clamped by the caller.
    if (q > std::numeric_limits<int64_t>::max() / 2) return std::numeric_limits<int64_t>::max() / 2;
    if (q < std::numeric_limits<int64_t>::min() / 2) return std::numeric_limits<int64_t>::min() / 2;
    return int64_t(q);
}

int ClampToInt(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int(v);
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
    const int64_t dx = int64_t(p.x) - m_windowOrg.x;
    const int64_t dy = int64_t(p.y) - m_windowOrg.y;
    if (m_mapMode == MM_TEXT)
        return {ClampToInt(dx + m_viewportOrg.x), ClampToInt(dy + m_viewportOrg.y)};
    return {ClampToInt(MapOffset(dx, m_viewportExt.cx, m_windowExt.cx) + m_viewportOrg.x),
            ClampToInt(MapOffset(dy, m_viewportExt.cy, m_windowExt.cy) + m_viewportOrg.y)};
}

CPoint CDC::DPtoLP(CPoint p) const {
    const int64_t dx = int64_t(p.x) - m_viewportOrg.x;
    const int64_t dy = int64_t(p.y) - m_viewportOrg.y;
    if (m_mapMode == MM_TEXT)
        return {ClampToInt(dx + m_windowOrg.x), ClampToInt(dy + m_windowOrg.y)};
    return {ClampToInt(MapOffset(dx, m_windowExt.cx, m_viewportExt.cx) + m_windowOrg.x),
            ClampToInt(MapOffset(dy, m_windowExt.cy, m_viewportExt.cy) + m_windowOrg.y)};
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

std::vector<CPoint> CDC::FlattenBezier(const std::vector<CPoint>& points) {
    std::vector<CPoint> out;
    if (points.empty()) return out;
    out.push_back(points[0]);
    for (size_t i = 0; i + 3 < points.size(); i += 3) {
        const double x0 = points[i].x, y0 = points[i].y;
        const double x1 = points[i + 1].x, y1 = points[i + 1].y;
        const double x2 = points[i + 2].x, y2 = points[i + 2].y;
        const double x3 = points[i + 3].x, y3 = points[i + 3].y;
        // About one step per 4 units of the control polygon, 1..64 steps.
        const double length = std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) +
                              std::hypot(x3 - x2, y3 - y2);
        const int steps = int(std::clamp(length / 4.0, 1.0, 64.0));
        for (int k = 1; k <= steps; ++k) {
            const double t = double(k) / steps, u = 1.0 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            const double x = a * x0 + b * x1 + c * x2 + d * x3;
            const double y = a * y0 + b * y1 + c * y2 + d * y3;
            const CPoint p(int32_t(std::lround(std::clamp(x, -2147483648.0, 2147483647.0))),
                           int32_t(std::lround(std::clamp(y, -2147483648.0, 2147483647.0))));
            if (!(p == out.back()) || k == steps) out.push_back(p);
        }
    }
    return out;
}

void CDC::PolyBezier(const std::vector<CPoint>& points) {
    if (points.size() < 4) return;
    Polyline(FlattenBezier(points));
}

void CDC::StrokeAndFillBezierPath(const std::vector<CPoint>& points) {
    if (points.size() < 4) return;
    Polygon(FlattenBezier(points), false);
}

// ----- text layout -----

namespace {

// Character height of a font that asks for the default (height 0).
constexpr int kNominalCharHeight = 13;

// The text without its mnemonic prefixes: "&&" is one ampersand, a single
// "&" marks the next character and is dropped.
QString StripPrefixes(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

QStringList SplitLines(const QString& text) {
    // Most texts are one line: shared as they are, not copied character by character.
    if (!text.contains(u'\r') && !text.contains(u'\n')) return {text};
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << line;
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            continue;
        }
        line += c;
    }
    lines << line;
    return lines;
}

}  // namespace

TEXTMETRIC CDC::GetTextMetrics() const {
    TEXTMETRIC tm;
    const int64_t h =
        m_font.lfHeight == 0 ? kNominalCharHeight : std::llabs(int64_t(m_font.lfHeight));
    tm.tmHeight = int(std::min<int64_t>(h, std::numeric_limits<int>::max()));
    tm.tmDescent = tm.tmHeight / 5;
    tm.tmAscent = tm.tmHeight - tm.tmDescent;
    tm.tmAveCharWidth = std::max(1, tm.tmHeight / 2);
    return tm;
}

int CDC::GetTextExtent(const QString& text) const {
    const int64_t w = int64_t(GetTextMetrics().tmAveCharWidth) * text.size();
    return int(std::min<int64_t>(w, std::numeric_limits<int>::max()));
}

int CDC::DrawText(const QString& text, const RECT& rect, uint32_t format) {
    QString s = (format & DT_NOPREFIX) ? text : StripPrefixes(text);
    if (format & DT_EXPANDTABS) s.replace(u'\t', QStringLiteral("        "));
    QStringList lines;
    if (format & DT_SINGLELINE) {
        s.remove(u'\r');
        s.remove(u'\n');
        lines << s;
    } else {
        lines = SplitLines(s);
    }
    const int64_t h = GetTextMetrics().tmHeight;
    // Lines run downwards as seen: towards smaller y when y points up.
    const bool up = IsYFlipped();
    const int64_t dir = up ? -1 : 1;
    const int64_t upper = up ? std::max(rect.top, rect.bottom) : std::min(rect.top, rect.bottom);
    const int64_t lower = up ? std::min(rect.top, rect.bottom) : std::max(rect.top, rect.bottom);
    const int64_t left = std::min(rect.left, rect.right);
    const int64_t right = std::max(rect.left, rect.right);
    int64_t y = upper;
    if (format & DT_SINGLELINE) {
        const int64_t room = std::llabs(lower - upper);
        if (format & DT_BOTTOM)
            y = upper + dir * (room - h);
        else if (format & DT_VCENTER)
            y = upper + dir * ((room - h) / 2);
    }
    int64_t x = left;
    int align = TA_TOP | TA_LEFT;
    if (format & DT_CENTER) {
        x = (left + right) / 2;
        align = TA_TOP | TA_CENTER;
    } else if (format & DT_RIGHT) {
        x = right;
        align = TA_TOP | TA_RIGHT;
    }
    const auto clampInt = [](int64_t v) {
        return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max()));
    };
    // Only the clip and the alignment change: they are put back as they were.
    const bool hadClip = m_hasClip;
    const CRect clip = m_clip;
    const int oldAlign = m_textAlign;
    if (!(format & DT_NOCLIP)) IntersectClipRect(CRect(rect).Normalized());
    SetTextAlign(align);
    for (const QString& line : lines) {
        if (!line.isEmpty()) TextOut(clampInt(x), clampInt(y), line);
        y += dir * h;
    }
    m_hasClip = hadClip;
    m_clip = clip;
    m_textAlign = oldAlign;
    return clampInt(h * lines.size());
}

// ----- regions and system colours -----

void CDC::FillPolygonRgn(const std::vector<CPoint>& points, bool winding, const CBrush& brush) {
    if (points.size() < 3 || brush.kind == CBrush::Kind::Null) return;
    // A region fill is the interior of the figure without an outline and
    // with the brush copied as it is, whatever the selected objects and mode.
    const CPen pen = SelectPen(CPen::Stock(NULL_PEN));
    const CBrush previous = SelectBrush(brush);
    const int rop = SetROP2(R2_COPYPEN);
    Polygon(points, winding);
    SetROP2(rop);
    SelectBrush(previous);
    SelectPen(pen);
}

COLORREF GetSysColor(int index) {
    switch (index) {
        case COLOR_ACTIVECAPTION:
            return RGB(10, 36, 106);
        case COLOR_INACTIVECAPTION:
            return RGB(128, 128, 128);
        case COLOR_CAPTIONTEXT:
            return RGB(255, 255, 255);
        case COLOR_INACTIVECAPTIONTEXT:
            return RGB(212, 208, 200);
        case COLOR_GRAYTEXT:
            return RGB(109, 109, 109);
        case COLOR_WINDOW:
            return RGB(255, 255, 255);
        case COLOR_WINDOWTEXT:
        case COLOR_BTNTEXT:
            return RGB(0, 0, 0);
        case COLOR_BTNFACE:
            return RGB(240, 240, 240);
        case COLOR_BTNSHADOW:
            return RGB(160, 160, 160);
        case COLOR_BTNHIGHLIGHT:
            return RGB(255, 255, 255);
        case COLOR_3DDKSHADOW:
            return RGB(105, 105, 105);
        case COLOR_3DLIGHT:
            return RGB(227, 227, 227);
        default:
            return 0;
    }
}

// ----- arcs and rounded rectangles -----

namespace {

// A device point, rounded, back in logical coordinates; consecutive
// duplicates are dropped.
void AddDevicePoint(const CDC& dc, std::vector<CPoint>& out, double x, double y) {
    const auto clampRound = [](double v) {
        return int32_t(std::lround(std::clamp(v, -2147483648.0, 2147483647.0)));
    };
    const CPoint p = dc.DPtoLP(CPoint(clampRound(x), clampRound(y)));
    if (out.empty() || !(out.back() == p)) out.push_back(p);
}

// The directions of the points of a rounded rectangle's four corners, n + 1
// a corner, each quarter starting at its own angle. A figure drawn as
// rings of rounded rectangles asks for the same n again and again, so the
// last few tables are kept.
struct CornerStep {
    double cos, sin;
};

const std::vector<CornerStep>& CornerSteps(int n) {
    struct Table {
        int n = 0;
        std::vector<CornerStep> steps;
    };
    thread_local std::array<Table, 8> tables;
    thread_local size_t next = 0;
    for (const Table& t : tables)
        if (t.n == n) return t.steps;
    Table& t = tables[next];
    next = (next + 1) % tables.size();
    t.n = n;
    t.steps.clear();
    for (const double from : {-M_PI / 2, 0.0, M_PI / 2, M_PI})
        for (int i = 0; i <= n; ++i) {
            const double a = from + (M_PI / 2) * i / n;
            t.steps.push_back({std::cos(a), std::sin(a)});
        }
    return t.steps;
}

}  // namespace

std::vector<CPoint> CDC::FlattenArc(int left, int top, int right, int bottom, int x1, int y1,
                                    int x2, int y2) const {
    std::vector<CPoint> out;
    const CRect d = LPtoDP(CRect(left, top, right, bottom));
    const double w = double(d.right) - d.left;
    const double h = double(d.bottom) - d.top;
    if (w <= 0 || h <= 0) return out;
    // The ellipse through the pixel centres of the bounding rectangle, as
    // Ellipse and Pie draw it; the arc runs counter-clockwise on the device.
    const double rx = (w - 1) / 2;
    const double ry = (h - 1) / 2;
    const double cx = d.left + rx;
    const double cy = d.top + ry;
    const auto angleOf = [&](CPoint logical) {
        const CPoint p = LPtoDP(logical);
        return std::atan2(-(p.y - cy) * rx, (p.x - cx) * ry);
    };
    const double a1 = angleOf(CPoint(x1, y1));
    double sweep = angleOf(CPoint(x2, y2)) - a1;
    constexpr double kTurn = 2 * M_PI;
    if (sweep <= 0) sweep += kTurn;
    const int n = int(std::clamp(std::ceil(sweep * std::max(rx, ry) / 2), 2.0, 2048.0));
    for (int i = 0; i <= n; ++i) {
        const double a = a1 + sweep * i / n;
        AddDevicePoint(*this, out, cx + rx * std::cos(a), cy - ry * std::sin(a));
    }
    return out;
}

std::vector<CPoint> CDC::FlattenRoundRect(int left, int top, int right, int bottom, int width,
                                          int height) const {
    std::vector<CPoint> out;
    const CRect d = LPtoDP(CRect(left, top, right, bottom));
    const double w = double(d.right) - d.left;
    const double h = double(d.bottom) - d.top;
    if (w <= 0 || h <= 0) return out;
    // Outline through the pixel centres, right and bottom edges left out.
    const double l = d.left, t = d.top, r = d.right - 1.0, b = d.bottom - 1.0;
    const double ew = std::min(std::fabs(double(width) * ScaleX()), w);
    const double eh = std::min(std::fabs(double(height) * ScaleY()), h);
    const double rx = std::max(0.0, (ew - 1) / 2);
    const double ry = std::max(0.0, (eh - 1) / 2);
    if (rx < 0.5 || ry < 0.5) {
        AddDevicePoint(*this, out, l, t);
        AddDevicePoint(*this, out, r, t);
        AddDevicePoint(*this, out, r, b);
        AddDevicePoint(*this, out, l, b);
        return out;
    }
    const int n = int(std::clamp(std::ceil(std::max(rx, ry) * M_PI / 4), 1.0, 512.0));
    // Corner centres clockwise on the device from the upper right one (y
    // grows downwards).
    const struct {
        double cx, cy;
    } corners[4] = {{r - rx, t + ry}, {r - rx, b - ry}, {l + rx, b - ry}, {l + rx, t + ry}};
    const std::vector<CornerStep>& steps = CornerSteps(n);
    out.reserve(steps.size());
    for (size_t k = 0; k < steps.size(); ++k) {
        const auto& c = corners[k / size_t(n + 1)];
        AddDevicePoint(*this, out, c.cx + rx * steps[k].cos, c.cy + ry * steps[k].sin);
    }
    if (out.size() > 1 && out.front() == out.back()) out.pop_back();
    return out;
}

void CDC::Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    const std::vector<CPoint> points = FlattenArc(left, top, right, bottom, x1, y1, x2, y2);
    if (points.size() >= 2) Polyline(points);
}

void CDC::RoundRect(int left, int top, int right, int bottom, int width, int height) {
    const std::vector<CPoint> points = FlattenRoundRect(left, top, right, bottom, width, height);
    if (!points.empty()) Polygon(points, false);
}

void CDC::PlgBlt(const CPoint points[3], const QImage& image) {
    // The fourth corner completes the parallelogram.
    const int64_t x3 = int64_t(points[1].x) + points[2].x - points[0].x;
    const int64_t y3 = int64_t(points[1].y) + points[2].y - points[0].y;
    const auto clampInt = [](int64_t v) {
        return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max()));
    };
    int left = std::min({points[0].x, points[1].x, points[2].x, clampInt(x3)});
    int right = std::max({points[0].x, points[1].x, points[2].x, clampInt(x3)});
    int top = std::min({points[0].y, points[1].y, points[2].y, clampInt(y3)});
    int bottom = std::max({points[0].y, points[1].y, points[2].y, clampInt(y3)});
    DrawImage(CRect(left, top, right, bottom), image);
}

void CDC::StretchBlt(int x, int y, int width, int height, const QImage& image) {
    const auto clampInt = [](int64_t v) {
        return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max()));
    };
    const CPoint points[3] = {
        {x, y}, {clampInt(int64_t(x) + width), y}, {x, clampInt(int64_t(y) + height)}};
    PlgBlt(points, image);
}
