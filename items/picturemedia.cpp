#include "items/picturemedia.h"

#include <cmath>
#include <cstdlib>

#include "items/ctlgeometry.h"
#include "platform/gdi/cdc.h"

namespace {
constexpr double kPi = 3.14159265359;

int Extent(int32_t a, int32_t b) {
    const int64_t d = std::llabs(int64_t(a) - b);
    return d > INT32_MAX ? INT32_MAX : int(d);
}
}  // namespace

void DrawMediaBitmap(CDC& dc, const QImage& image, const CRect& rect, bool yUp,
                     const CCtlGeometry* a, const CCtlGeometry* b) {
    if (image.isNull()) return;
    const int w = Extent(rect.right, rect.left);
    const int h = Extent(rect.top, rect.bottom);
    if (!a && !b) {
        dc.StretchBlt(rect.left, rect.top, rect.right - rect.left, yUp ? -h : h, image);
        return;
    }
    const double angle = (a ? double(a->m_angle) : 0.0) + (b ? double(b->m_angle) : 0.0);
    if (!std::isfinite(angle)) return;
    const auto r = [&](double x) { return std::fmod(std::fabs(angle) + 0.01, x); };
    if (r(2 * kPi) < 0.1) {
        dc.StretchBlt(rect.left, rect.bottom, w, -h, image);
    } else if (r(kPi) < 0.1) {
        dc.StretchBlt(rect.left, rect.bottom, -w, h, image);
    } else if (r(kPi / 2) < 0.1) {
        const bool plus =
            (r(3 * kPi / 2) < 0.1 && angle > 0) || (r(3 * kPi / 2) >= 0.1 && angle <= 0);
        const int sh = plus ? h : -h;
        const int sw = plus ? w : -w;
        const CPoint points[3] = {{rect.right, rect.top},
                                  {rect.right, int(int64_t(rect.top) + sh)},
                                  {int(int64_t(rect.right) + sw), rect.top}};
        dc.PlgBlt(points, image);
    }
}
