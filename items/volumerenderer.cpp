#include "items/volumerenderer.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Figures whose edges lie beyond this are not drawn; it keeps every sum of
// coordinates and offsets far inside the int range.
constexpr int64_t kCoordLimit = int64_t(1) << 28;
// Figures drawn across their thickness step once per pixel of it; a damaged
// record must not make a paint run for minutes.
constexpr int64_t kMaxExtent = 32768;

constexpr int kBulkyThickness = 32;
constexpr int kTopShade = 16;

// The shade number of a figure drawn from its outside inward.
class ShadeProgress {
public:
    // startAtOne: the sphere, the capsule and the box start thick figures
    // one shade lighter.
    ShadeProgress(int64_t thickness, bool startAtOne) {
        if (thickness >= kBulkyThickness) {
            m_perShade = thickness / kBulkyThickness;
            m_shade = startAtOne ? 1 : 0;
            return;
        }
        const VolumeShadeStep steps = VolumeShadeSteps(int(thickness));
        m_shade = steps.startIncrement;
        m_step = steps.step;
        if (thickness >= 28)
            m_extraSteps = 3;
        else if (thickness >= 24)
            m_extraSteps = 4;
        else if (thickness >= 20)
            m_extraSteps = 5;
        else if (thickness >= 18)
            m_extraSteps = 6;
    }

    int Shade() const { return m_shade; }

    void Advance() {
        if (m_perShade > 0) {
            if (++m_count >= m_perShade) {
                m_count = 0;
                ++m_shade;
            }
            return;
        }
        m_shade += m_step;
        if (m_extraSteps > 0) {
            ++m_shade;
            --m_extraSteps;
        }
    }

private:
    int64_t m_perShade = 0;  // thick figures: steps per shade
    int64_t m_count = 0;
    int m_shade = 0;
    int m_step = 1;
    int m_extraSteps = 0;
};

// Builds the ramp when needed and gives the DC back its pen (and its brush,
// when the figure selected the null brush) at the end.
class ShadeScope {
public:
    ShadeScope(CDC& dc, CVolumeShadePens& pens, uint16_t base)
        : m_dc(dc), m_pens(pens), m_pen(dc.GetPen()), m_brush(dc.GetBrush()) {
        pens.EnsureBase(base);
    }
    ~ShadeScope() {
        m_dc.SelectPen(m_pen);
        if (m_brushChanged) m_dc.SelectBrush(m_brush);
    }
    ShadeScope(const ShadeScope&) = delete;
    ShadeScope& operator=(const ShadeScope&) = delete;

    // Selects a pen entry of the table.
    void Select(int entry) {
        const CPen* pen = m_pens.Entry(entry);
        m_dc.SelectPen(pen ? *pen : CPen::Stock(NULL_PEN));
    }
    void SelectShade(int shadeType, int shade) { Select(VolumeShadeIndex(shadeType, shade)); }
    void SelectNullBrush() {
        m_dc.SelectStockObject(NULL_BRUSH);
        m_brushChanged = true;
    }

private:
    CDC& m_dc;
    CVolumeShadePens& m_pens;
    const CPen m_pen;
    const CBrush m_brush;
    bool m_brushChanged = false;
};

void Line(CDC& dc, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    dc.MoveTo(SatClamp(x1), SatClamp(y1));
    dc.LineTo(SatClamp(x2), SatClamp(y2));
}

// Edges of a rectangle in 64 bits, so that the steps inward cannot overflow.
struct Edges {
    int64_t l, t, r, b;
    explicit Edges(const CRect& rc) : l(rc.left), t(rc.top), r(rc.right), b(rc.bottom) {}
    int64_t W() const { return r - l; }
    int64_t H() const { return b - t; }
};

bool WithinCoordLimit(const CRect& r) {
    const auto ok = [](int64_t v) { return v >= -kCoordLimit && v <= kCoordLimit; };
    return ok(r.left) && ok(r.right) && ok(r.top) && ok(r.bottom);
}

bool IsEmptyFigure(const CRect& r) {
    return r.left == r.right || r.top == r.bottom;
}

// The reducer drawn in a prepared rectangle (one half of the double
// reducer, or the whole reducer).
void Constriction(CDC& dc, ShadeScope& scope, const VolumeStyle& style, const Edges& e) {
    const bool h = style.horizontal;
    const int64_t b0 = h ? e.t : e.l;  // across the axis, ordered
    const int64_t b1 = h ? e.b : e.r;
    const int64_t m = b1 - b0;
    int64_t d = m / 4;
    if (style.variant == 1)
        d = m / 3;
    else if (style.variant == 2)
        d = int64_t(double(m) * 0.375);
    int64_t inner0 = b0 + d;
    int64_t inner1 = b1 - d;
    const int64_t mid = (b0 + b1) / 2;
    ShadeProgress shade(m, false);
    int64_t counter = -1;
    for (int64_t i = b0, j = b1; i <= mid; ++i, --j) {
        scope.SelectShade(style.shadeType, shade.Shade());
        if (h) {
            Line(dc, e.l, i, e.r, inner0);
            Line(dc, e.l, j, e.r, inner1);
        } else {
            Line(dc, inner0, e.b, i, e.t);
            Line(dc, inner1, e.b, j, e.t);
        }
        ++counter;
        if (counter > style.variant || i + 1 == mid - 1) {
            counter = -1;
            ++inner0;
            --inner1;
        }
        shade.Advance();
    }
}

// The start and end points of a sphere's arc in the current rectangle, as
// the NT family of the platform draws them.
struct ArcEnds {
    int64_t x1, y1, x2, y2;
};

ArcEnds SphereArc(int variant, const Edges& e, int64_t cx, int64_t cy) {
    switch (variant) {
        case 1:
            return {e.r, cy, e.l + 1, cy};
        case 2:
            return {cx, e.b, cx - 1, e.t};
        case 3:
            return {e.l, cy, e.r, cy + 1};
        default:
            return {cx, e.t, cx + 1, e.b};
    }
}

// The small frame that helps tiny spheres look round: (X1, Y1, X2, Y2) in
// (l, t, r, b), X1 left of X2 and Y1 above Y2, around the half of the
// ellipse that the cap's arc covers.
Edges SphereFrame(int variant, const Edges& e, int64_t cx, int64_t cy) {
    Edges f = e;
    f.l = e.l, f.t = e.b, f.r = e.r, f.b = e.t;  // the whole sphere
    switch (variant) {
        case 1:  // up
            f.b = cy;
            break;
        case 2:  // left
            f.r = cx;
            break;
        case 3:  // down
            f.t = cy;
            break;
        case 4:  // right
            f.l = cx;
            break;
        default:
            break;
    }
    return f;
}

}  // namespace

// ----- shade tables -----

VolumeShadeStep VolumeShadeSteps(int thickness) {
    switch (thickness) {
        case 2:
        case 3:
            return {15, 0};
        case 4:
        case 5:
            return {7, 1};
        case 6:
        case 7:
            return {5, 1};
        case 8:
        case 9:
            return {4, 0};
        case 10:
        case 11:
            return {3, 1};
        case 12:
        case 13:
            return {3, 2};
        case 14:
        case 15:
        case 16:
        case 17:
            return {2, 1};
        default:
            return {1, 0};
    }
}

VolumeShadeStep VolumePipeShadeSteps(int lineCount) {
    if (lineCount == 14 || lineCount == 15) return {2, 2};
    if (lineCount == 16 || lineCount == 17) return {2, 1};
    return VolumeShadeSteps(lineCount);
}

int VolumeShadeIndex(int shadeType, int s) {
    if (s < 0) s = 0;
    int entry = s;
    switch (shadeType) {
        case 1:
            entry = s ^ 1;
            break;
        case 2:
        case 3:
        case 4:
            entry = s < shadeType ? 15 : s;
            break;
        case 5:
            entry = s < 8 ? s : 9;
            break;
        case 6:
            if (s >= 8) return CVolumeShadePens::kNullPenEntry;
            break;
        case 7:
            entry = s ^ 2;
            break;
        case 8:
            if (s < 8) return CVolumeShadePens::kNullPenEntry;
            break;
        case 9:
            entry = s < 4 ? 8 - s : s < 10 ? 14 - s : s;
            break;
        case 10:
            entry = s ^ 18;
            break;
        default:
            break;
    }
    return std::min(entry, kTopShade);
}

// ----- preparation -----

std::optional<CRect> PrepareVolumeFigure(int figure, const VolumeStyle& style, const CRect& rect) {
    if (!WithinCoordLimit(rect)) return std::nullopt;
    CRect r = rect;
    switch (figure) {
        case kVolumePipe:
            if (IsEmptyFigure(r)) return std::nullopt;
            r.NormalizeRect();
            if (style.variant > 0 &&
                (style.horizontal ? r.Width() < r.Height() : r.Height() < r.Width()))
                return std::nullopt;
            break;
        case kVolumeReducer:
        case kVolumeDoubleReducer:
            if (IsEmptyFigure(r)) return std::nullopt;
            if (style.horizontal) {
                if (r.top > r.bottom) std::swap(r.top, r.bottom);
            } else if (r.left > r.right) {
                std::swap(r.left, r.right);
            }
            break;
        case kVolumeSphere: {
            r.NormalizeRect();
            const int minimum = style.variant == 0 ? 1 : 2;
            if (r.Width() <= minimum || r.Height() <= minimum) return std::nullopt;
            break;
        }
        case kVolumeElbow:
        case kVolumeCapsule:
            r.NormalizeRect();
            if (r.Width() < 2 || r.Height() < 2) return std::nullopt;
            break;
        case kVolumeBox:
            if (IsEmptyFigure(r)) return std::nullopt;
            r.NormalizeRect();
            break;
        case kVolumeFlange:
            return r;
        default:
            return std::nullopt;
    }
    const CRect n = r.Normalized();
    if (n.Width() > kMaxExtent || n.Height() > kMaxExtent) return std::nullopt;
    return r;
}

bool DrawVolumeFigure(CDC& dc, CVolumeShadePens& pens, int figure, const VolumeStyle& style,
                      const CRect& rect) {
    const std::optional<CRect> r = PrepareVolumeFigure(figure, style, rect);
    if (!r) return false;
    switch (figure) {
        case kVolumePipe:
            DrawVolumePipe(dc, pens, style, *r);
            break;
        case kVolumeReducer:
            DrawVolumeConstriction(dc, pens, style, *r);
            break;
        case kVolumeSphere:
            DrawVolumeSphere(dc, pens, style, *r);
            break;
        case kVolumeElbow:
            DrawVolumeQuarter(dc, pens, style, *r);
            break;
        case kVolumeCapsule:
            DrawVolumeType(dc, pens, style, *r);
            break;
        case kVolumeBox:
            DrawVolumeSegment(dc, pens, style, *r);
            break;
        case kVolumeFlange:
            DrawVolumeFlange(dc, pens, style, *r);
            break;
        case kVolumeDoubleReducer:
            DrawVolumeDoubleReducer(dc, pens, style, *r);
            break;
        default:
            return false;
    }
    return true;
}

// ----- figures -----

void DrawVolumePipe(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style, const CRect& rect) {
    ShadeScope scope(dc, pens, style.base);
    const Edges e(rect);
    const bool h = style.horizontal;
    int64_t a0 = h ? e.l : e.t;  // along the axis
    int64_t a1 = h ? e.r : e.b;
    const int64_t b0 = h ? e.t : e.l;  // across it
    const int64_t b1 = h ? e.b : e.r;
    const int64_t thickness = b1 - b0;
    const int64_t pointed =
        thickness >= kBulkyThickness ? thickness / kBulkyThickness * 16 : thickness / 2;
    // Variant 1 shapes the far end horizontally and the near end vertically.
    int64_t* pointedEnd = nullptr;
    int64_t pointedDir = 0;  // how the end moves per step
    int64_t* brokenEnd = nullptr;
    switch (style.variant) {
        case 1:
            pointedEnd = h ? &a1 : &a0;
            pointedDir = h ? 1 : -1;
            break;
        case 2:
            pointedEnd = h ? &a0 : &a1;
            pointedDir = h ? -1 : 1;
            break;
        case 3:
            brokenEnd = h ? &a1 : &a0;
            break;
        default:
            break;
    }
    if (pointedEnd) *pointedEnd -= pointedDir * pointed;
    ShadeProgress shade(thickness, false);
    const int64_t mid = (b0 + b1) / 2;
    int step = 0;
    for (int64_t i = b0, j = b1; i <= mid; ++i, --j, ++step) {
        scope.SelectShade(style.shadeType, shade.Shade());
        if (h) {
            Line(dc, a0, i, a1, i);
            Line(dc, a0, j, a1, j);
        } else {
            Line(dc, i, a0, i, a1);
            Line(dc, j, a0, j, a1);
        }
        if (pointedEnd) *pointedEnd += pointedDir;
        if (brokenEnd) *brokenEnd += (step % 8) < 4 ? 1 : -1;
        shade.Advance();
    }
}

void DrawVolumeConstriction(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style,
                            const CRect& rect) {
    ShadeScope scope(dc, pens, style.base);
    Constriction(dc, scope, style, Edges(rect));
}

void DrawVolumeDoubleReducer(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style,
                             const CRect& rect) {
    ShadeScope scope(dc, pens, style.base);
    // Both halves are laid out on the normalised rectangle: the figure is
    // symmetric, and a rectangle drawn the other way round must not push
    // the first half out of it.
    const CRect n = rect.Normalized();
    Edges first(n);
    Edges second(n);
    if (style.horizontal) {
        first.r = int64_t(n.right) - n.Width() / 2 + 1;
        second.l = n.right;
        second.r = first.r - 2;
    } else {
        first.b = int64_t(n.bottom) - n.Height() / 2 + 1;
        second.t = n.bottom;
        second.b = first.b - 2;
    }
    Constriction(dc, scope, style, first);
    Constriction(dc, scope, style, second);
}

void DrawVolumeSphere(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style,
                      const CRect& rect) {
    const int variant = style.variant;
    // Variants above 4 name no half of the sphere.
    if (variant > 4) return;
    ShadeScope scope(dc, pens, style.base);
    // The outlines are stacked; a fill of the DC's brush would cover the
    // rings of the lighter shades drawn before.
    if (variant == 0) scope.SelectNullBrush();
    Edges e(rect);
    const int64_t thickness = std::max(e.W(), e.H());
    const int64_t cx = (e.l + e.r) / 2;
    const int64_t cy = (e.t + e.b) / 2;
    const bool nt = pens.IsNtPlatform();
    // One ellipse or arc of the current rectangle with its left and right
    // edges as given.
    const auto figure = [&](int64_t l, int64_t r) {
        Edges at = e;
        at.l = l;
        at.r = r;
        if (variant == 0) {
            dc.Ellipse(SatClamp(at.l), SatClamp(at.t), SatClamp(at.r), SatClamp(at.b));
            return;
        }
        const ArcEnds a = SphereArc(variant, at, cx, cy);
        dc.Arc(SatClamp(at.l), SatClamp(at.t), SatClamp(at.r), SatClamp(at.b), SatClamp(a.x1),
               SatClamp(a.y1), SatClamp(a.x2), SatClamp(a.y2));
    };
    ShadeProgress shade(thickness, true);
    while (e.W() > 1 && e.H() > 1) {
        scope.SelectShade(style.shadeType, shade.Shade());
        const int64_t fromCentre = cx - e.l;
        if (nt && fromCentre >= 4 && fromCentre <= 6) {
            const Edges f = SphereFrame(variant, e, cx, cy);
            Line(dc, f.l, f.t - 2, f.l, f.b + 2);
            Line(dc, f.r, f.t - 2, f.r, f.b + 2);
            Line(dc, f.l + 2, f.t, f.r - 2, f.t);
            Line(dc, f.l + 2, f.b, f.r - 2, f.b);
        }
        if (thickness >= kBulkyThickness && (!nt || fromCentre == 24)) figure(e.l + 1, e.r - 1);
        figure(e.l, e.r);
        ++e.t;
        --e.b;
        figure(e.l, e.r);
        ++e.l;
        --e.r;
        shade.Advance();
    }
    if (variant == 0) Line(dc, cx - 1, e.t, cx + 1, e.b);
}

void DrawVolumeQuarter(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style,
                       const CRect& rect) {
    // Variants above 3 name no quarter.
    if (style.variant > 3) return;
    ShadeScope scope(dc, pens, style.base);
    Edges e(rect);
    int64_t thickness = e.W();
    if (style.horizontal) thickness /= 2;
    const int64_t cx = (e.l + e.r) / 2;
    const int64_t cy = (e.t + e.b) / 2;
    ArcEnds a{};
    switch (style.variant) {
        case 0:
            a = {e.r, cy, cx, e.b};
            break;
        case 1:
            a = {cx, e.b, e.l, cy};
            break;
        case 2:
            a = {e.l, cy, cx, e.t};
            break;
        default:
            a = {cx, e.t, e.r, cy};
            break;
    }
    const auto arc = [&] {
        dc.Arc(SatClamp(e.l), SatClamp(e.t), SatClamp(e.r), SatClamp(e.b), SatClamp(a.x1),
               SatClamp(a.y1), SatClamp(a.x2), SatClamp(a.y2));
    };
    ShadeProgress shade(thickness, false);
    while (e.W() > 1 && e.H() > 1 &&
           !(thickness >= kBulkyThickness && shade.Shade() == kTopShade)) {
        scope.SelectShade(style.shadeType, shade.Shade());
        arc();
        ++e.t;
        --e.b;
        arc();
        ++e.l;
        --e.r;
        shade.Advance();
    }
}

void DrawVolumeType(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style, const CRect& rect) {
    ShadeScope scope(dc, pens, style.base);
    scope.SelectNullBrush();
    Edges e(rect);
    const int corner = SatClamp(std::min(e.W(), e.H()));
    ShadeProgress shade(e.W(), true);
    while (e.W() > 0 && e.H() > 0) {
        scope.SelectShade(style.shadeType, shade.Shade());
        if (e.W() >= 2 && e.H() >= 2) {
            dc.RoundRect(SatClamp(e.l), SatClamp(e.t), SatClamp(e.r), SatClamp(e.b), corner,
                         corner);
            ++e.l;
            --e.r;
            dc.RoundRect(SatClamp(e.l), SatClamp(e.t), SatClamp(e.r), SatClamp(e.b), corner,
                         corner);
            ++e.t;
            --e.b;
        } else {
            dc.Rectangle(SatClamp(e.l), SatClamp(e.t), SatClamp(e.r), SatClamp(e.b));
            ++e.l;
            --e.r;
        }
        shade.Advance();
    }
}

void DrawVolumeSegment(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style,
                       const CRect& rect) {
    const int variant = style.variant;
    if (variant > 2) return;
    ShadeScope scope(dc, pens, style.base);
    if (variant == 0) scope.SelectNullBrush();
    Edges e(rect);
    ShadeProgress shade(e.W(), true);
    while (e.W() > 0 && e.H() > 0) {
        scope.SelectShade(style.shadeType, shade.Shade());
        if (variant == 0) {
            dc.Rectangle(SatClamp(e.l), SatClamp(e.t), SatClamp(e.r), SatClamp(e.b));
            --e.b;
            ++e.t;
        } else if (variant == 1) {
            dc.MoveTo(SatClamp(e.l), SatClamp(e.t));
            dc.LineTo(SatClamp(e.l), SatClamp(e.b));
            dc.LineTo(SatClamp(e.r), SatClamp(e.b));
            dc.LineTo(SatClamp(e.r), SatClamp(e.t));
            --e.b;
        } else {
            dc.MoveTo(SatClamp(e.l), SatClamp(e.b));
            dc.LineTo(SatClamp(e.l), SatClamp(e.t));
            dc.LineTo(SatClamp(e.r), SatClamp(e.t));
            dc.LineTo(SatClamp(e.r), SatClamp(e.b));
            ++e.t;
        }
        ++e.l;
        --e.r;
        shade.Advance();
    }
}

void DrawVolumeFlange(CDC& dc, CVolumeShadePens& pens, const VolumeStyle& style,
                      const CRect& rect) {
    ShadeScope scope(dc, pens, style.base);
    const int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const int64_t size = int64_t(style.variant) * 3 + 5;
    const int64_t half = size / 2;
    int direction;
    if (r < l)
        direction = b < t ? 1 : 2;
    else
        direction = b < t ? 0 : 3;
    struct Segment {
        int64_t x1, y1, x2, y2;
    };
    Segment a{l, t, r, b};
    Segment s{l, t, r, b};
    switch (direction) {
        case 0:
        case 1:
            a.y1 = t - size;
            s.y2 = b + size;
            break;
        case 2:
            a.x1 = l - size;
            s.x2 = r + size;
            break;
        default:
            a.x2 = r - size;
            s.x1 = l + size;
            break;
    }
    const VolumeShadeStep steps = VolumeShadeSteps(int(size));
    int shade = steps.startIncrement;
    for (int64_t n = 0; n <= half; ++n) {
        scope.SelectShade(style.shadeType, shade);
        Line(dc, a.x1, a.y1, a.x2, a.y2);
        Line(dc, s.x1, s.y1, s.x2, s.y2);
        if (direction <= 1) {
            ++a.y1, ++a.y2;
            --s.y1, --s.y2;
        } else {
            ++a.x1, ++a.x2;
            --s.x1, --s.x2;
        }
        shade += steps.step;
    }
}

// ----- shaded polyline -----

std::vector<uint8_t> ClassifyPipeSegments(std::span<const CPoint> points) {
    std::vector<uint8_t> classes(points.size(), kPipeSamePoint);
    for (size_t i = 1; i < points.size(); ++i) {
        const CPoint a = points[i - 1];
        const CPoint b = points[i];
        uint8_t c;
        if (a.x == b.x)
            c = b.y > a.y ? kPipeUp : b.y < a.y ? kPipeDown : kPipeSamePoint;
        else if (a.y == b.y)
            c = b.x > a.x ? kPipeRight : kPipeLeft;
        else if (b.x > a.x)
            c = b.y > a.y ? kPipeRightUp : kPipeRightDown;
        else
            c = b.y > a.y ? kPipeLeftUp : kPipeLeftDown;
        classes[i] = c;
    }
    if (classes.size() > 1) classes[0] = classes[1];
    return classes;
}

namespace {

struct Move {
    int dx = 0, dy = 0;
};

bool IsVertical(uint8_t c) {
    return c == kPipeUp || c == kPipeDown;
}

// How the outer start point of a segment moves per pair, by the class of
// the segment before (p) and of this one (c).
Move StartMove(uint8_t p, uint8_t c) {
    switch (p) {
        case kPipeUp:
            if (c == kPipeRight) return {1, -1};
            if (c == kPipeLeft) return {-1, -1};
            return {1, 0};
        case kPipeDown:
            if (c == kPipeRight) return {-1, -1};
            if (c == kPipeLeft) return {1, -1};
            return {1, 0};
        case kPipeRight:
            if (c == kPipeUp) return {1, -1};
            if (c == kPipeDown) return {1, 1};
            return {0, -1};
        case kPipeLeft:
            if (c == kPipeUp) return {1, 1};
            if (c == kPipeDown) return {1, -1};
            return {0, -1};
        case kPipeRightUp:
            if (c == kPipeUp) return {1, 0};
            if (c == kPipeDown) return {1, 1};
            if (c == kPipeLeft) return {-1, -1};
            return {0, -1};
        case kPipeRightDown:
            if (c == kPipeUp || c == kPipeLeft) return {1, -1};
            if (c == kPipeDown) return {1, 0};
            return {0, -1};
        case kPipeLeftUp:
            if (c == kPipeUp) return {1, 0};
            if (c == kPipeDown || c == kPipeRight) return {1, -1};
            return {0, -1};
        case kPipeLeftDown:
            if (c == kPipeUp || c == kPipeRight) return {1, -1};
            if (c == kPipeDown) return {1, 0};
            return {0, -1};
        default:
            return {};
    }
}

// How the outer end point moves, by this segment's class (c) and the next
// one's (n).
Move EndMove(uint8_t c, uint8_t n) {
    switch (c) {
        case kPipeUp:
            if (n == kPipeRight || n == kPipeRightDown) return {1, -1};
            if (n == kPipeLeft || n == kPipeLeftDown) return {1, 1};
            return {1, 0};
        case kPipeDown:
            if (n == kPipeRight || n == kPipeRightUp) return {1, 1};
            if (n == kPipeLeft || n == kPipeLeftUp) return {1, -1};
            return {1, 0};
        case kPipeRight:
            if (n == kPipeUp) return {1, -1};
            if (n == kPipeDown) return {-1, -1};
            return {0, -1};
        case kPipeLeft:
            if (n == kPipeUp) return {-1, -1};
            if (n == kPipeDown) return {1, -1};
            return {0, -1};
        case kPipeRightUp:
        case kPipeRightDown:
        case kPipeLeftDown:
            if (IsVertical(n)) return {0, 1};
            if (n == kPipeRight || n == kPipeLeft) return {0, -1};
            return {};
        case kPipeLeftUp:
            if (IsVertical(n)) return {0, 1};
            if (n == kPipeRight) return {-1, 0};
            if (n == kPipeLeft) return {0, -1};
            return {};
        default:
            return {};
    }
}

// The move of a segment's end of the pipe when it has no neighbour there.
Move OpenEndMove(uint8_t c) {
    return IsVertical(c) ? Move{1, 0} : Move{0, -1};
}

}  // namespace

void DrawVolumePolyline(CDC& dc, CVolumeShadePens& pens, uint16_t base, int width,
                        std::span<const CPoint> points, std::span<const uint8_t> classes) {
    const size_t count = points.size();
    if (count < 2 || classes.size() != count) return;
    ShadeScope scope(dc, pens, base);
    const int lines = 2 * std::clamp(width, 0, 0xFFFF) + 2;
    const VolumeShadeStep steps = VolumePipeShadeSteps(lines);
    for (size_t i = 1; i < count; ++i) {
        const uint8_t c = classes[i];
        const Move start = i == 1 ? OpenEndMove(c) : StartMove(classes[i - 1], c);
        const Move end = i + 1 == count ? OpenEndMove(c) : EndMove(c, classes[i + 1]);
        int64_t s1x = points[i - 1].x, s1y = points[i - 1].y;
        int64_t s2x = s1x, s2y = s1y;
        int64_t e1x = points[i].x, e1y = points[i].y;
        int64_t e2x = e1x, e2y = e1y;
        int shade = 15 + steps.startIncrement;
        for (int n = 0; n < lines / 2; ++n) {
            scope.Select(shade);
            Line(dc, s1x, s1y, e1x, e1y);
            Line(dc, s2x, s2y, e2x, e2y);
            s2x += start.dx, s2y += start.dy;
            s1x -= start.dx, s1y -= start.dy;
            e2x += end.dx, e2y += end.dy;
            e1x -= end.dx, e1y -= end.dy;
            shade = std::max(0, shade - steps.step);
        }
    }
}

void DrawVolumePolyline(CDC& dc, CVolumeShadePens& pens, uint16_t base, int width,
                        std::span<const CPoint> points) {
    const std::vector<uint8_t> classes = ClassifyPipeSegments(points);
    DrawVolumePolyline(dc, pens, base, width, points, classes);
}
