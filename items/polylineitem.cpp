#include "items/polylineitem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/volumerenderer.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"

namespace {

constexpr qint64 kStoredPointSize = 8;

// Polygon regions are built here row by row, within this distance of the
// origin (far beyond any screen): QRegion's own polygon scan takes time that
// grows with the square of the rows, which a hostile record would make into
// minutes, and overflows near the ends of the int range.
constexpr int64_t kRegionLimit = 1 << 15;

// The pixels of the polygon (odd-even rule) as QRegion gives them: pixel
// (x, y) is in when the point (x, y) lies inside or on a left edge, and a
// row takes the edges with top <= y < bottom. Rows with the same spans make
// one band.
QRegion PolygonRegion(const std::vector<CPoint>& points) {
    struct Edge {
        int64_t x0, y0, dx, dy;  // from its lower end, dy > 0
        int64_t top, bottom;     // rows it crosses: top <= y < bottom
        // The smallest x at or right of the edge in row y, exactly.
        int64_t CeilX(int64_t y) const {
            const __int128 num = __int128(y - y0) * dx;
            __int128 q = num / dy;
            if (num % dy != 0 && num > 0) ++q;
            return x0 + int64_t(q);
        }
    };
    std::vector<Edge> edges;
    int64_t top = kRegionLimit, bottom = -kRegionLimit;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const CPoint& a = points[i];
        const CPoint& b = points[(i + 1) % n];
        if (a.y == b.y) continue;
        const CPoint& lo = a.y < b.y ? a : b;
        const CPoint& hi = a.y < b.y ? b : a;
        const int64_t from = std::max<int64_t>(lo.y, -kRegionLimit);
        const int64_t to = std::min<int64_t>(hi.y, kRegionLimit);
        if (from >= to) continue;
        edges.push_back({lo.x, lo.y, int64_t(hi.x) - lo.x, int64_t(hi.y) - lo.y, from, to});
        top = std::min(top, from);
        bottom = std::max(bottom, to);
    }
    std::vector<QRect> rects;
    std::vector<std::pair<int64_t, int64_t>> run, spans;
    std::vector<int64_t> xs;
    int64_t runTop = top;
    const auto closeRun = [&](int64_t end) {
        for (const auto& [l, r] : run)
            rects.push_back(QRect(QPoint(int(l), int(runTop)), QPoint(int(r), int(end - 1))));
    };
    // Only the edges that cross a row are looked at in it.
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return a.top < b.top; });
    std::vector<const Edge*> active;
    size_t next = 0;
    for (int64_t y = top; y < bottom; ++y) {
        while (next < edges.size() && edges[next].top <= y) active.push_back(&edges[next++]);
        std::erase_if(active, [y](const Edge* e) { return e->bottom <= y; });
        xs.clear();
        for (const Edge* e : active) xs.push_back(e->CeilX(y));
        std::sort(xs.begin(), xs.end());
        spans.clear();
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Pixel x is in when it lies on or right of one crossing and
            // left of the next.
            const int64_t l = std::max(xs[k], -kRegionLimit);
            const int64_t r = std::min(xs[k + 1] - 1, kRegionLimit - 1);
            if (r < l) continue;
            if (!spans.empty() && spans.back().second + 1 >= l)
                spans.back().second = std::max(spans.back().second, r);
            else
                spans.emplace_back(l, r);
        }
        if (spans == run) continue;
        closeRun(y);
        runTop = y;
        run = spans;
    }
    closeRun(bottom);
    QRegion region;
    if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
    return region;
}

// ----- curve construction -----

// A line as slope and intercept, horizontal (y = c) or vertical (x = c).
struct Line {
    enum Kind { Sloped, Horizontal, Vertical } kind = Sloped;
    double k = 0.0;
    double b = 0.0;  // intercept, or c
};

Line PerpBisector(const CPoint& a, const CPoint& b) {
    if (a.x == b.x) return {Line::Horizontal, 0.0, (double(a.y) + b.y) * 0.5};
    if (a.y == b.y) return {Line::Vertical, 0.0, (double(a.x) + b.x) * 0.5};
    const double mx = (double(a.x) + b.x) * 0.5, my = (double(a.y) + b.y) * 0.5;
    const double k = -(mx - a.x) / (my - a.y);
    return {Line::Sloped, k, my - mx * k};
}

Line ParallelThrough(const CPoint& a, const CPoint& b, const CPoint& c) {
    if (a.x == b.x) return {Line::Vertical, 0.0, double(c.x)};
    if (a.y == b.y) return {Line::Horizontal, 0.0, double(c.y)};
    const double k = (double(b.y) - a.y) / (double(b.x) - a.x);
    return {Line::Sloped, k, c.y - c.x * k};
}

std::optional<CPoint> IntersectLines(const Line& f, const Line& s) {
    auto point = [](double x, double y) -> std::optional<CPoint> {
        return CPoint(TruncToInt(x), TruncToInt(y));
    };
    if (f.kind == Line::Sloped && s.kind == Line::Sloped) {
        if (f.k == s.k) return std::nullopt;
        const double d = s.k - f.k;
        return point((f.b - s.b) / d, (f.b * s.k - s.b * f.k) / d);
    }
    if (f.kind == Line::Sloped || s.kind == Line::Sloped) {
        const Line& sl = f.kind == Line::Sloped ? f : s;
        const Line& ax = f.kind == Line::Sloped ? s : f;
        if (ax.kind == Line::Horizontal) {
            // A sloped line of slope 0 never meets another horizontal one.
            if (sl.k == 0.0) return std::nullopt;
            return point((ax.b - sl.b) / sl.k, ax.b);
        }
        return point(ax.b, sl.k * ax.b + sl.b);
    }
    return std::nullopt;
}

double ChordSlope(const CPoint& a, const CPoint& b) {
    if (a.x == b.x) return b.y > a.y ? DBL_MAX : -DBL_MAX;
    return (double(b.y) - a.y) / (double(b.x) - a.x);
}

CPoint Midpoint(const CPoint& a, const CPoint& b) {
    return CPoint(TruncToInt((double(a.x) + b.x) * 0.5), TruncToInt((double(a.y) + b.y) * 0.5));
}

}  // namespace

void ComputeCurveControls(std::vector<CPoint>& pts) {
    const size_t count = pts.size();
    if (count < 4) return;
    auto A = [&pts](size_t j) -> const CPoint& { return pts[3 * j]; };
    Line start;
    for (size_t j = 0; 3 * j + 3 < count; ++j) {
        const bool first = j == 0;
        const bool last = 3 * j + 3 + 3 >= count;  // no whole segment after this one
        if (first) start = PerpBisector(A(0), A(1));
        const Line end =
            last ? PerpBisector(A(j), A(j + 1)) : ParallelThrough(A(j), A(j + 2), A(j + 1));
        bool turns = false;
        if (!first && !last) {
            const double p = ChordSlope(A(j - 1), A(j));
            const double c = ChordSlope(A(j), A(j + 1));
            const double n = ChordSlope(A(j + 1), A(j + 2));
            turns = (p > c) != (c > n);
        }
        const CPoint a0 = A(j), a1 = A(j + 1);
        if (turns) {
            const Line m = PerpBisector(a0, a1);
            const std::optional<CPoint> x1 = IntersectLines(start, m);
            const std::optional<CPoint> x2 = IntersectLines(m, end);
            pts[3 * j + 1] = x1 ? Midpoint(a0, *x1) : a1;
            pts[3 * j + 2] = x2 ? Midpoint(a1, *x2) : a1;
        } else if (const std::optional<CPoint> x = IntersectLines(start, end)) {
            pts[3 * j + 1] = Midpoint(a0, *x);
            pts[3 * j + 2] = Midpoint(a1, *x);
        } else {
            pts[3 * j + 1] = pts[3 * j + 2] = a1;
        }
        start = end;
    }
}

// ----- CPolylineItem -----

CPolylineItem::CPolylineItem(IItemContext* ctx) : CSkvItem(ctx) {
    SetInitialColors(15, 27);
    SetLineWidth(0);
}

void CPolylineItem::SetPoints(std::vector<CPoint> points) {
    if (points.size() > size_t(kMaxPolylinePoints)) points.resize(kMaxPolylinePoints);
    m_points = std::move(points);
    m_capacity = uint16_t(m_points.size());
    if (m_selected != kNoVertex && m_selected >= m_points.size()) m_selected = kNoVertex;
}

uint8_t* CPolylineItem::GetStyleByte() {
    return IsClosed() ? &m_fillStyle : nullptr;
}

bool CPolylineItem::AppendPoints(const CPoint& p, int copies) {
    if (m_points.size() + size_t(copies) > size_t(kMaxPolylinePoints)) return false;
    const size_t needed = m_points.size() + size_t(copies);
    while (needed > m_capacity)
        m_capacity = uint16_t(std::min<int>(int(m_capacity) + GrowStep(), kMaxPolylinePoints));
    m_points.reserve(m_capacity);
    m_points.insert(m_points.end(), size_t(copies), p);
    return true;
}

void CPolylineItem::UpdateRectFromPoints() {
    if (m_points.empty()) return;
    CRect r(m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y);
    for (const CPoint& p : m_points) {
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.top = std::min(r.top, p.y);
        r.bottom = std::max(r.bottom, p.y);
    }
    SetItemRect(r);
}

void CPolylineItem::GetRect(RECT& out) const {
    out = InflateOutward(LineWidth(), ItemRect());
}

void CPolylineItem::FitToRect(const CRect& parent) {
    const CRect old = ItemRect();
    CSkvItem::FitToRect(parent);
    const CRect& now = ItemRect();
    const double ow = double(int64_t(old.right) - old.left);
    const double oh = double(int64_t(old.bottom) - old.top);
    const double sx = ow != 0.0 ? double(int64_t(now.right) - now.left) / ow : 1.0;
    const double sy = oh != 0.0 ? double(int64_t(now.bottom) - now.top) / oh : 1.0;
    for (CPoint& p : m_points) {
        p.x = SatClamp(int64_t(RoundToInt((double(p.x) - old.left) * sx)) + now.left);
        p.y = SatClamp(int64_t(RoundToInt((double(p.y) - old.top) * sy)) + now.top);
    }
}

void CPolylineItem::Offset(int dx, int dy) {
    CSkvItem::Offset(dx, dy);
    for (CPoint& p : m_points) {
        p.x = SatClamp(int64_t(p.x) + dx);
        p.y = SatClamp(int64_t(p.y) + dy);
    }
}

// ----- creation and vertex editing -----

int CPolylineItem::BeginCreate(int x, int y, WindowId) {
    SetEditStateSilently(kEditCreating);
    SetItemRect(CRect(x, y, x, y));
    m_points.assign(2, CPoint(x, y));
    m_capacity = 4;
    m_points.reserve(m_capacity);
    m_selected = kNoVertex;
    return 2;
}

int CPolylineItem::SetEndPoint(int x, int y) {
    AppendPoints(CPoint(x, y), 1);
    return 2;
}

void CPolylineItem::DrawTracking(WindowId, int x, int y) {
    // The view draws the figure inverted around this; the last point only
    // follows the mouse.
    if (m_points.empty() || m_points.back() == CPoint(x, y)) return;
    m_points.back() = CPoint(x, y);
    UpdateRectFromPoints();
}

CPoint* CPolylineItem::HitVertex(int x, int y) {
    m_selected = kNoVertex;
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (!IsEditableVertex(i)) continue;
        if (PointsNear(Context(), m_points[i].x, m_points[i].y, x, y)) {
            m_selected = uint16_t(i);
            return &m_points[i];
        }
    }
    return nullptr;
}

CPoint* CPolylineItem::MoveVertex(int x, int y) {
    // A selection left over from before a reload or a copy may point past the end.
    if (m_selected == kNoVertex || m_selected >= m_points.size()) return nullptr;
    CPoint& p = m_points[m_selected];
    if (p == CPoint(x, y)) return nullptr;
    InvalidateRect(nullptr);
    p = CPoint(x, y);
    UpdateRectFromPoints();
    InvalidateRect(nullptr);
    return &p;
}

// ----- hit tests and tool tips -----

CSkvItem* CPolylineItem::HitTest(int x, int y, bool precise, const CCtlGeometry* transform) {
    if (Context().IsEmulating()) {
        if (Geometry() || transform) return CSkvItem::HitTest(x, y, precise, transform);
        return IsPointInRect(x, y);
    }
    if (EditState() == kEditVertices) {
        for (size_t i = 0; i < m_points.size(); ++i)
            if (IsEditableVertex(i) && PointsNear(Context(), m_points[i].x, m_points[i].y, x, y))
                return this;
        return nullptr;
    }
    for (size_t i = 1; i < m_points.size(); ++i) {
        const CPoint& a = m_points[i - 1];
        const CPoint& b = m_points[i];
        if (HitTestSegment(Context(), a.x, a.y, b.x, b.y, x, y)) return this;
    }
    return nullptr;
}

bool CPolylineItem::GetToolTip(WindowId window, QString& text, int x, int y,
                               const CCtlGeometry* transform) {
    if (window != OwnerWnd() || !(Style() & kStyleHasName) || !HasName() || !IsVisible())
        return false;
    std::vector<CPoint> p = m_points;
    TransformCorners(p.data(), int(p.size()), transform);
    for (size_t i = 1; i < p.size(); ++i) {
        if (HitTestSegment(Context(), p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, x, y)) {
            text = Name();
            return true;
        }
    }
    return false;
}

std::optional<QRegion> CPolylineItem::CreateRegion(const CCtlGeometry* transform) {
    if (!IsClosed()) return std::nullopt;
    if (!Geometry() && !transform) return PolygonRegion(m_points);
    std::vector<CPoint> p = m_points;
    const CCtlGeometry* chain[2] = {Geometry(), transform};
    RECT bounds = DisplayRect();
    TransformPoints(p.data(), p.data(), int(p.size()), chain, 2, &bounds);
    SetDisplayRect(bounds);
    return PolygonRegion(p);
}

// ----- drawing -----

std::vector<CPoint> CPolylineItem::PreparePoints(const CCtlGeometry* transform) {
    std::vector<CPoint> p = m_points;
    if (Geometry() || transform) {
        const CCtlGeometry* chain[2] = {Geometry(), transform};
        RECT bounds = DisplayRect();
        TransformPoints(p.data(), p.data(), int(p.size()), chain, 2, &bounds);
        SetDisplayRect(bounds);
    } else {
        RecalcRects();
    }
    return p;
}

void CPolylineItem::DrawSequence(const CCtlGeometry* transform, std::optional<uint8_t> fill,
                                 bool geometryDefers, const Figure& figure, bool markStored) {
    CItemPainter* painter = Context().Painter();
    if (!painter || !painter->DC()) return;
    CDC& dc = *painter->DC();
    const bool pending = State() & kStateRepaint;
    const bool deferred = geometryDefers
                              ? pending && (Geometry() || transform)
                              : pending && painter->DrawingMode() != kDrawingModeFullRepaint;
    const std::vector<CPoint> points = PreparePoints(transform);
    // Hidden forms draw nothing, with or without a geometry.
    if (!IsVisible()) return;

    BeginXorMode(&dc);
    if (!deferred) {
        painter->SelectPen(GetColorIndex(true), LineWidth(), LineStyle());
        std::optional<CBrush> previous;
        if (fill) {
            painter->SetFillStyle(*fill);
            const CBrush brush =
                painter->SelectBrush(false, &dc, GetColorIndex(false), false, false);
            previous = dc.SelectBrush(brush);
        }
        if (figure) figure(*painter, dc, points);
        if (EditState() == kEditVertices) {
            // Curves mark their stored anchors, the others what was drawn.
            const std::vector<CPoint>& marks = markStored ? m_points : points;
            dc.SetROP2(R2_XORPEN);
            for (size_t i = 0; i < marks.size(); ++i)
                if (!markStored || IsEditableVertex(i))
                    DrawVertexHandle(&dc, marks[i].x, marks[i].y);
            dc.SetROP2(R2_COPYPEN);
        }
        painter->ReleasePen();
        if (previous) dc.SelectBrush(*previous);
        SetState(State() & ~kStateRepaint);
        if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
    }
    EndXorMode(&dc);
    if (deferred) RepaintChanged(true);
    if (EditState() == kEditSelected) DrawBoundsFrame(&dc);
}

void CPolylineItem::DrawOpenLine(CItemPainter& painter, CDC& dc, const std::vector<CPoint>& p) {
    if (p.size() > 2)
        dc.Polyline(p);
    else if (p.size() == 2)
        painter.LineWithEndPixel(p[0].x, p[0].y, p[1].x, p[1].y);
    else if (p.size() == 1)
        // A lone point (never stored by the editor) shows as one pixel.
        painter.LineWithEndPixel(p[0].x, p[0].y, p[0].x, p[0].y);
}

void CPolylineItem::Draw(CDC*, const CCtlGeometry* transform) {
    const bool filled = IsClosed() && m_points.size() > 2;
    DrawSequence(
        transform, filled ? std::optional<uint8_t>(m_fillStyle) : std::nullopt, false,
        [filled](CItemPainter& painter, CDC& dc, const std::vector<CPoint>& p) {
            if (filled)
                dc.Polygon(p, false);
            else
                DrawOpenLine(painter, dc, p);
        },
        false);
}

// ----- record -----

void CPolylineItem::Load(BinaryReader& r) {
    CSkvItem::Load(r);
    m_points.clear();
    m_selected = kNoVertex;
    m_fillStyle = r.U8();
    const uint32_t count = r.CheckCount(r.U16(), kStoredPointSize, "points");
    // The count is checked against the bytes left: the points are there.
    const uint8_t* p = r.Take(qint64(count) * kStoredPointSize);
    std::vector<CPoint> points;
    points.reserve(count);
    for (uint32_t i = 0; i < count; ++i, p += kStoredPointSize)
        points.emplace_back(int32_t(BinaryReader::LE32(p)), int32_t(BinaryReader::LE32(p + 4)));
    m_points = std::move(points);
    m_capacity = uint16_t(count);
}

void CPolylineItem::Save(BinaryWriter& w, ItemKind) const {
    CSkvItem::Save(w, GetKind());
    w.U8(m_fillStyle);
    w.U16(uint16_t(m_points.size()));
    for (const CPoint& p : m_points) {
        w.I32(p.x);
        w.I32(p.y);
    }
}

// ----- copying -----

void CPolylineItem::CopyFrom(const CSkvItem& source) {
    CSkvItem::CopyFrom(source);
    const auto* other = dynamic_cast<const CPolylineItem*>(&source);
    if (!other || other == this) return;
    m_points = other->m_points;
    m_capacity = other->m_capacity;
    m_fillStyle = other->m_fillStyle;
    m_selected = kNoVertex;
}

std::unique_ptr<CSkvItem> CPolylineItem::Clone() const {
    auto copy = std::make_unique<CPolylineItem>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- XML -----

void CPolylineItem::WriteXmlPoints(XmlOut& out, int pageHeight) const {
    out.Attr("CNT", int(m_points.size()));
    for (size_t i = 0; i < m_points.size(); ++i) {
        const long long n = (long long)(i) + 1;
        // 'X<n>="<x>" Y<n>="<y>" ': 10 bytes and four numbers.
        char* w = out.Begin(96);
        *w++ = 'X';
        w = XmlOut::PutDecimal(w, n);
        w = XmlOut::Put(w, "=\"");
        w = XmlOut::PutDecimal(w, m_points[i].x);
        w = XmlOut::Put(w, "\" Y");
        w = XmlOut::PutDecimal(w, n);
        w = XmlOut::Put(w, "=\"");
        w = XmlOut::PutDecimal(w, int64_t(pageHeight) - m_points[i].y);
        w = XmlOut::Put(w, "\" ");
        out.End(w);
    }
}

void CPolylineItem::FinishXml(XmlOut& out, int pageHeight, const char* name) const {
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", name);
    else
        out.Literal("/>");
}

void CPolylineItem::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Printf("<PLYL ID2=\"%d\" BKC=\"#%X\" FGC=\"#%X\" FSTY=\"%d\" WDTH=\"%d\" ", Id(),
               unsigned(out.PaletteRgb(GetColorIndex(false))),
               unsigned(out.PaletteRgb(GetColorIndex(true))), int(m_fillStyle), int(LineWidth()));
    WriteXmlPoints(out, pageHeight);
    FinishXml(out, pageHeight, "PLYL");
}

// ----- CCurveItem -----

CCurveItem::CCurveItem(IItemContext* ctx) : CPolylineItem(ctx) {}

int CCurveItem::BeginCreate(int x, int y, WindowId view) {
    CPolylineItem::BeginCreate(x, y, view);
    AppendPoints(CPoint(x, y), 2);
    return 2;
}

int CCurveItem::SetEndPoint(int x, int y) {
    if (AppendPoints(CPoint(x, y), 3)) {
        ComputeCurveControls(MutablePoints());
        UpdateRectFromPoints();
    }
    return 2;
}

void CCurveItem::Draw(CDC*, const CCtlGeometry* transform) {
    std::vector<CPoint>& stored = MutablePoints();
    const CItemPainter* painter = Context().Painter();
    if (painter && painter->DC() && stored.size() > 4) ComputeCurveControls(stored);
    const bool closed = IsClosed() && stored.size() > 4;
    DrawSequence(
        transform, closed ? std::optional<uint8_t>(FillStyle()) : std::nullopt, false,
        [closed](CItemPainter& painter, CDC& dc, const std::vector<CPoint>& p) {
            if (p.size() > 4) {
                // Only whole segments: a stored count that is not 3m + 1
                // leaves its odd points out.
                std::vector<CPoint> chain(p.begin(), p.begin() + ((p.size() - 1) / 3 * 3 + 1));
                if (closed)
                    dc.StrokeAndFillBezierPath(chain);
                else
                    dc.PolyBezier(chain);
            } else if (!p.empty()) {
                // Up to the fourth point: the straight line from the first
                // to the end anchor (the last point of a short record).
                const CPoint& e = p[std::min<size_t>(3, p.size() - 1)];
                painter.LineWithEndPixel(p[0].x, p[0].y, e.x, e.y);
            }
        },
        true);
}

std::unique_ptr<CSkvItem> CCurveItem::Clone() const {
    auto copy = std::make_unique<CCurveItem>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- CPipeItem -----

CPipeItem::CPipeItem(IItemContext* ctx) : CPolylineItem(ctx) {
    SetColorIndex(true, 16, false);
    SetLineWidth(10);
}

void CPipeItem::GetRect(RECT& out) const {
    const CRect n = ItemRect().Normalized();
    const int64_t g = int64_t(LineWidth()) + 2;
    out = RECT{SatClamp(n.left - g), SatClamp(n.top - g), SatClamp(n.right + g),
               SatClamp(n.bottom + g)};
}

CPoint* CPipeItem::HitVertex(int, int) {
    return nullptr;
}

void CPipeItem::Draw(CDC*, const CCtlGeometry* transform) {
    DrawSequence(
        transform, std::nullopt, true,
        [this](CItemPainter& painter, CDC& dc, const std::vector<CPoint>& p) {
            // A shaded pipe of the line width, on the ramp from the foreground.
            DrawVolumePolyline(dc, painter.ShadePens(), GetColorIndex(true), LineWidth(), p);
        },
        false);
}

void CPipeItem::WriteXml(XmlOut& out, int pageHeight, bool) const {
    const uint16_t fg = GetColorIndex(true);
    const uint16_t shade = fg >= 241 ? 255 : uint16_t(fg + 15);
    out.Printf("<%s ", "PLYT");
    out.Printf("%s=\"%d\" ", "ID2", Id());
    out.Printf("%s=\"#%X\" ", "BKC", unsigned(out.PaletteRgb(shade)));
    out.Printf("%s=\"#%X\" ", "FGC", unsigned(out.PaletteRgb(fg)));
    out.Printf("%s=\"%d\" ", "WDTH", int(LineWidth()));
    WriteXmlPoints(out, pageHeight);
    FinishXml(out, pageHeight, "PLYT");
}

std::unique_ptr<CSkvItem> CPipeItem::Clone() const {
    auto copy = std::make_unique<CPipeItem>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- CDoubleLineItem -----

CDoubleLineItem::CDoubleLineItem(IItemContext* ctx) : CPolylineItem(ctx) {
    SetColorIndex(true, 0, false);
    SetColorIndex(false, 16, false);
    SetLineWidth(10);
}

int CDoubleLineItem::Inset(int width) {
    if (width <= 2) return 0;
    return width <= 4 ? 2 : 4;
}

void CDoubleLineItem::Draw(CDC*, const CCtlGeometry* transform) {
    const int width = LineWidth();
    const int inset = Inset(width);
    const uint8_t style = LineStyle();
    const uint16_t inner = GetColorIndex(false);
    const uint16_t outer = GetColorIndex(true);
    DrawSequence(
        transform, std::nullopt, false,
        [=](CItemPainter& painter, CDC& dc, const std::vector<CPoint>& p) {
            // The outer line is solid under an inner line, keeping its end cap.
            if (inset != 0)
                painter.SelectPen(outer, uint16_t(width), uint16_t(style & kPenCapMask));
            DrawOpenLine(painter, dc, p);
            if (inset == 0) return;
            painter.SelectPen(inner, uint16_t(width - inset), style);
            DrawOpenLine(painter, dc, p);
        },
        false);
}

std::unique_ptr<CSkvItem> CDoubleLineItem::Clone() const {
    auto copy = std::make_unique<CDoubleLineItem>(&Context());
    copy->CopyFrom(*this);
    return copy;
}
