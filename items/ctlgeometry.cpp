#include "items/ctlgeometry.h"

#include <algorithm>
#include <cmath>

void CCtlGeometry::Reset() {
    m_offset = {0, 0};
    m_rotationCentre = {0, 0};
    m_angle = 0.0f;
    m_firstRect.SetRectEmpty();
    m_secondRect.SetRectEmpty();
    m_flags = 0;
    m_scaleX = 1.0f;
    m_scaleY = 1.0f;
}

void CCtlGeometry::CopyFrom(const CCtlGeometry* other) {
    if (other) *this = *other;
}

void ApplyGeometry(const CPoint* source, CPoint* result, int count, const CCtlGeometry* g) {
    if (!g) return;
    for (int i = 0; i < count; ++i) {
        double x = source[i].x;
        double y = source[i].y;
        if (g->m_flags & CCtlGeometry::kScaleX)
            x = TruncToInt(g->m_scaleCentre.x + double(int64_t(source[i].x) - g->m_scaleCentre.x) * g->m_scaleX);
        if (g->m_flags & CCtlGeometry::kScaleY)
            y = TruncToInt(g->m_scaleCentre.y + double(int64_t(source[i].y) - g->m_scaleCentre.y) * g->m_scaleY);
        const double dx = x - g->m_rotationCentre.x;
        const double dy = y - g->m_rotationCentre.y;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r == 0) {
            result[i] = {TruncToInt(x + g->m_offset.x), TruncToInt(y + g->m_offset.y)};
            continue;
        }
        double a = std::asin(std::clamp(dy / r, -1.0, 1.0));
        if (x < g->m_rotationCentre.x) a = 3.14159265359 - a;
        a -= g->m_angle;
        result[i] = {TruncToInt(double(g->m_offset.x) + RoundToInt(g->m_rotationCentre.x + r * std::cos(a))),
                     TruncToInt(double(g->m_offset.y) + RoundToInt(g->m_rotationCentre.y + r * std::sin(a)))};
    }
}

int TransformPoints(CPoint* source, CPoint* result, int count, const CCtlGeometry* const* chain,
                    int chainLength, RECT* bounds) {
    bool applied = false;
    // The last entry that will be applied, so that intermediate results are
    // copied back only between entries.
    int last = -1;
    for (int i = 0; i < chainLength; ++i)
        if (chain && chain[i]) last = i;
    for (int i = 0; i <= last; ++i) {
        if (!chain[i]) continue;
        ApplyGeometry(source, result, count, chain[i]);
        applied = true;
        if (i != last && source != result) std::copy(result, result + count, source);
    }
    if (!applied && count > 0 && source != result) std::copy(source, source + count, result);
    if (count <= 0 || !bounds) return 1;
    bounds->left = bounds->right = result[0].x;
    bounds->top = bounds->bottom = result[0].y;
    for (int i = 1; i < count; ++i) {
        bounds->left = std::min(bounds->left, result[i].x);
        bounds->right = std::max(bounds->right, result[i].x);
        bounds->top = std::min(bounds->top, result[i].y);
        bounds->bottom = std::max(bounds->bottom, result[i].y);
    }
    return 1;
}

void ItemRectToWindow(const ItemWindowFrame& frame, RECT* rect) {
    if (!rect) return;
    const int64_t h = frame.client.bottom;
    const int64_t ref = frame.reference.top;
    CRect out;
    out.left = SatSub(rect->left, frame.reference.left);
    out.right = SatSub(rect->right, frame.reference.left);
    out.top = SatClamp(h - rect->bottom + ref);
    out.bottom = SatClamp(h - rect->top + ref);
    out.NormalizeRect();
    *rect = out;
}
