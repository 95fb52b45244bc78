/*
 * Draws, hit-tests and edits the markers of the transform dynamics, all in coordinates of the
 * screen document. A press runs HitTransMarker, which picks the path vertex, then BeginTransEdit;
 * DragTransTo follows for each move and EndTransEdit closes the edit. Since XOR drawing toggles
 * the figure, each change of geometry stands between two Redraw calls. The highlighted vertex
 * records which circle is on the image, while the current vertex is the one being edited, and the
 * two may differ for a while.
 */
#include "shell/transmarkers.h"

#include <algorithm>

#include "forms/movectl.h"
#include "forms/rotatectl.h"
#include "forms/scalectl.h"
#include "items/skvitem.h"
#include "platform/core/saturate.h"
#include "platform/gdi/cdc.h"
#include "platform/ui/prompts.h"

namespace {

constexpr int kM = CTransCtl::kMarkerSize;

void Cross(CDC& dc, int x, int y) {
    // LineTo leaves out its end point, as in GDI, so the extra 1 makes both arms of the cross
    // equally long.
    dc.MoveTo(x - kM, y);
    dc.LineTo(x + kM + 1, y);
    dc.MoveTo(x, y - kM);
    dc.LineTo(x, y + kM + 1);
}

void Circle(CDC& dc, int x, int y, int r) {
    dc.Ellipse(x - r, y - r, x + r, y + r);
}

// The centre of Rotating and Scaling, absolute.
CPoint CentreOf(const CTransCtl& d) {
    const CSkvItem* t = d.Target();
    return {t->ItemRect().left + d.ItemRect().left, t->ItemRect().top + d.ItemRect().top};
}

// With the centre at 100, x from 92 to 107 hits and 108 misses.
bool Near(const CPoint& c, int x, int y) {
    // The normalised square of +-8, right and bottom edges excluded.
    return x >= c.x - kM && x < c.x + kM && y >= c.y - kM && y < c.y + kM;
}

// Path points are stored relative to the target's top left corner. Of neighbouring vertices at the
// same place only the last gets a circle, because two equal circles under XOR would cancel out; a
// freshly inserted copy is such a case. The current vertex's second circle is one pixel smaller in
// radius for the same reason.
void DrawMove(CDC& dc, const CMoveCtl& m, int current) {
    const std::vector<CPathPoint>& path = m.Path();
    if (path.empty()) return;
    const CSkvItem* t = m.Target();
    const int ox = t->ItemRect().left, oy = t->ItemRect().top;
    std::vector<CPoint> points;
    for (const CPathPoint& p : path) points.push_back({ox + p.x, oy + p.y});
    dc.Polyline(points);
    Cross(dc, points[0].x, points[0].y);
    for (size_t i = 0; i < points.size(); ++i)
        if (i + 1 == points.size() || !(points[i] == points[i + 1]))
            Circle(dc, points[i].x, points[i].y, kM);
    if (current >= 0 && size_t(current) < points.size())
        Circle(dc, points[size_t(current)].x, points[size_t(current)].y, kM - 1);
}

template <typename Fn>
void Xor(CDC& dc, Fn&& fn) {
    const CPen pen = dc.GetPen();
    const CBrush brush = dc.GetBrush();
    const int rop = dc.SetROP2(R2_XORPEN);
    // White under XOR inverts what lies below, and the null brush keeps the ellipses from
    // inverting their inside too.
    dc.SelectStockObject(WHITE_PEN);
    dc.SelectStockObject(NULL_BRUSH);
    fn();
    dc.SelectBrush(brush);
    dc.SelectPen(pen);
    dc.SetROP2(rop);
}

// Toggles the marker: the call erases it when it is shown and draws it when it is not. Calls must
// therefore come in pairs around a change.
void Redraw(const TransMarkerHost& host, const CTransCtl& d) {
    if (host.draw) host.draw([&d](CDC& dc) { DrawTransMarker(dc, d); });
}

void SetMarkerState(CTransCtl& d) {
    d.SetState(d.State() | kMarkerState);
}

}  // namespace

void DrawTransMarker(CDC& dc, const CTransCtl& d) {
    if (!d.Target()) return;
    Xor(dc, [&] {
        if (const auto* m = dynamic_cast<const CMoveCtl*>(&d)) {
            // The highlighted vertex is used, not the current one, because a hit may already have
            // moved the current vertex while the old circle is still on the image.
            DrawMove(dc, *m, m->HighlightedVertex());
            return;
        }
        const CPoint c = CentreOf(d);
        Cross(dc, c.x, c.y);
        if (d.GetKind() == kKindScaling) {
            dc.Polyline({{c.x - kM, c.y},
                         {c.x, c.y + kM},
                         {c.x + kM, c.y},
                         {c.x, c.y - kM},
                         {c.x - kM, c.y}});
        } else {
            dc.Ellipse(c.x - kM, c.y - kM, c.x + kM + 1, c.y + kM);
        }
    });
}

void DrawMoveMarker(CDC& dc, const CMoveCtl& move, int currentVertex) {
    if (!move.Target()) return;
    Xor(dc, [&] { DrawMove(dc, move, currentVertex); });
}

// This is not a pure query: a hit on a path changes its current vertex, so a caller that only
// wants to look must restore it. Where several vertices lie under the point, the one with the
// lowest index wins.
CTransCtl* HitTransMarker(CTransCtl& d, int x, int y) {
    if (!d.Target()) return nullptr;
    if (auto* m = dynamic_cast<CMoveCtl*>(&d)) {
        const std::vector<CPathPoint>& path = m->Path();
        const CPoint o{d.Target()->ItemRect().left, d.Target()->ItemRect().top};
        for (size_t i = 0; i < path.size(); ++i) {
            if (m->IsEditing() && int(i) != m->CurrentVertex()) continue;
            if (Near({o.x + path[i].x, o.y + path[i].y}, x, y)) {
                m->SetCurrentVertex(int32_t(i));
                return m;
            }
        }
        return nullptr;
    }
    return Near(CentreOf(d), x, y) ? &d : nullptr;
}

void HighlightCurrentVertex(CMoveCtl& m, const TransMarkerHost& host) {
    if (m.CurrentVertex() == m.HighlightedVertex()) return;
    if (host.draw && m.Target())
        host.draw([&m](CDC& dc) {
            // The old circle goes, the new one comes; the rest draws twice.
            DrawMoveMarker(dc, m, m.HighlightedVertex());
            DrawMoveMarker(dc, m, m.CurrentVertex());
        });
    // The index changes only after the drawing, which needs the old value to erase the old circle.
    // It changes even when there is nothing to draw on.
    m.SetHighlightedVertex(m.CurrentVertex());
}

// Only a path uses insert and remove; other dynamics just enter editing. When both are set and the
// path is not empty, insert wins.
void BeginTransEdit(CTransCtl& d, const TransMarkerHost& host, int x, int y, bool insert,
                    bool remove) {
    (void)x;
    (void)y;
    auto* m = dynamic_cast<CMoveCtl*>(&d);
    if (!m) {
        d.SetEditing(true);
        return;
    }
    std::vector<CPathPoint> path = m->Path();
    // An index outside the path is brought into it; for an empty path the result is 0.
    const int current =
        std::clamp<int>(m->CurrentVertex(), 0, std::max<int>(0, int(path.size()) - 1));
    if (insert && !path.empty()) {
        HighlightCurrentVertex(*m, host);
        Redraw(host, d);
        // With vertices A, B, C and B current, the path becomes A, B, B, C and the second B is
        // current, so the drag that follows pulls the copy away from the original.
        path.insert(path.begin() + current + 1, path[size_t(current)]);
        m->SetPath(std::move(path));
        m->SetCurrentVertex(current + 1);
        m->SetHighlightedVertex(current + 1);
        Redraw(host, d);
    } else if (remove) {
        // A path keeps at least two vertices. Leaving editing off tells the view not to start a
        // drag.
        if (path.size() <= 2) {
            if (host.prompts)
                host.prompts->Message(host.refusalText, QString(), PromptButtons::Ok,
                                      PromptIcon::None);
            d.SetEditing(false);
            return;
        }
        HighlightCurrentVertex(*m, host);
        Redraw(host, d);
        path.erase(path.begin() + current);
        m->SetPath(std::move(path));
        // Removing vertex 2 makes vertex 1 current; removing vertex 0 leaves index 0, now the
        // former second vertex.
        const int previous = current > 0 ? current - 1 : 0;
        m->SetCurrentVertex(previous);
        m->SetHighlightedVertex(previous);
        Redraw(host, d);
    } else {
        HighlightCurrentVertex(*m, host);
    }
    const std::vector<CPathPoint>& now = m->Path();
    // A negative index becomes a huge size_t and fails this test as well.
    if (host.showVertexValue && size_t(m->CurrentVertex()) < now.size())
        host.showVertexValue(now[size_t(m->CurrentVertex())].value);
    d.SetEditing(true);
    SetMarkerState(d);
}

void DragTransTo(CTransCtl& d, const TransMarkerHost& host, int x, int y) {
    if (!d.Target()) return;
    // The marker must be erased before the geometry changes, as afterwards its old place is no
    // longer known.
    Redraw(host, d);
    const CPoint o{d.Target()->ItemRect().left, d.Target()->ItemRect().top};
    // The subtraction runs in 64 bits and is then saturated, so extreme coordinates cannot
    // overflow. A point at 300 over a target whose left is 120 gives 180.
    const CPoint offset{SatClamp(int64_t(x) - o.x), SatClamp(int64_t(y) - o.y)};
    if (auto* m = dynamic_cast<CMoveCtl*>(&d)) {
        std::vector<CPathPoint> path = m->Path();
        const int current = m->CurrentVertex();
        if (current >= 0 && size_t(current) < path.size()) {
            path[size_t(current)].x = offset.x;
            path[size_t(current)].y = offset.y;
            m->SetPath(std::move(path));
        }
    } else if (auto* r = dynamic_cast<CRotateCtl*>(&d)) {
        r->SetCentre(offset);
    }
    Redraw(host, d);
    SetMarkerState(d);
}

void EndTransEdit(CTransCtl& d) {
    SetMarkerState(d);
    d.SetEditing(false);
}

// Only the exact default path is replaced, so other paths stay as they are. With a marker size of
// 8, a target 100 by 50 moves the second vertex to (116, 66); the vertices' other data is kept.
void FitDefaultPath(CMoveCtl& m, const CSkvItem& target) {
    const std::vector<CPathPoint>& path = m.Path();
    if (path.size() != 2 || path[0].x != 0 || path[0].y != 0 || path[1].x != 20 || path[1].y != 20)
        return;
    std::vector<CPathPoint> fitted = path;
    const CRect& r = target.ItemRect();
    fitted[1].x = SatClamp(int64_t(r.right) - r.left + 2 * CTransCtl::kMarkerSize);
    fitted[1].y = SatClamp(int64_t(r.bottom) - r.top + 2 * CTransCtl::kMarkerSize);
    m.SetPath(std::move(fitted));
}
