/*
 * Does the geometry of the selection frame: where its handles lie, what a point hits, and which
 * rectangle a drag produces. DragRect gives the raw rectangle in client coordinates,
 * AdjustTrackerRect applies the square, grid and edge rules to such a rectangle, and
 * TrackingGeometry expresses the change from one rectangle to another as a scale and an offset.
 * Client y grows downwards and screen y upwards, so top and bottom swap roles in each conversion.
 * The Sat helpers stand in for plain arithmetic on coordinates.
 */
#include "shell/formtracker.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

CRect CFormTracker::InnerRect() const {
    CRect r = m_rect.Normalized();
    r.DeflateRect(kBand, kBand);
    return r;
}

// For a frame from (100, 50) to (200, 80) the top-left handle covers x 95 to 99 and y 45 to 49,
// and the top handle starts at x 148. An unknown code gives an empty rectangle.
CRect CFormTracker::HandleRect(int handle) const {
    const CRect r = m_rect.Normalized();
    const int s = kHandleSize;
    const int midX = SatMid(r.left, r.right) - s / 2;
    const int midY = SatMid(r.top, r.bottom) - s / 2;
    // Outside the rectangle, touching it.
    const int left = r.left - s, right = r.right, top = r.top - s, bottom = r.bottom;
    int x = 0, y = 0;
    switch (handle) {
        case kTopLeft:
            x = left, y = top;
            break;
        case kTopRight:
            x = right, y = top;
            break;
        case kBottomRight:
            x = right, y = bottom;
            break;
        case kBottomLeft:
            x = left, y = bottom;
            break;
        case kTop:
            x = midX, y = top;
            break;
        case kRight:
            x = right, y = midY;
            break;
        case kBottom:
            x = midX, y = bottom;
            break;
        case kLeft:
            x = left, y = midY;
            break;
        default:
            return CRect();
    }
    return CRect(x, y, x + s, y + s);
}

int CFormTracker::HitTest(int x, int y) const {
    // Handles go first because the band, reaching 3 pixels outwards, overlaps them: in a frame
    // starting at (100, 50), the point (98, 48) lies in both and must resize, not move.
    if (GetHandleMask())
        for (int h = kTopLeft; h <= kLeft; ++h) {
            const CRect r = HandleRect(h);
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return h;
        }
    CRect band = m_rect.Normalized();
    band.InflateRect(kBand, kBand);
    if (x >= band.left && x < band.right && y >= band.top && y < band.bottom) return kMiddle;
    return kHitNothing;
}

bool CFormTracker::IsGrab(int x, int y) const {
    const int hit = HitTest(x, y);
    if (hit == kHitNothing) return false;
    if (hit != kMiddle) return true;
    // kMiddle also covers the interior, so the inner rectangle is what separates a grab on the
    // edge from a click on a form.
    const CRect inner = InnerRect();
    return !(x >= inner.left && x < inner.right && y >= inner.top && y < inner.bottom);
}

CRect CFormTracker::DragRect(const CRect& start, int handle, int dx, int dy) {
    CRect r = start.Normalized();
    if (handle == kMiddle) {
        r.OffsetRect(dx, dy);
        return r;
    }
    const bool left = handle == kTopLeft || handle == kBottomLeft || handle == kLeft;
    const bool right = handle == kTopRight || handle == kBottomRight || handle == kRight;
    const bool top = handle == kTopLeft || handle == kTopRight || handle == kTop;
    const bool bottom = handle == kBottomLeft || handle == kBottomRight || handle == kBottom;
    // The opposite edge stays fixed and limits the moving one: with left 100 and right 150, a dx
    // of 60 stops at 142, not 160. A start narrower than kMinSize is widened to it even by a dx of
    // 0.
    if (left) r.left = std::min(SatAdd(r.left, dx), SatSub(r.right, kMinSize));
    if (right) r.right = std::max(SatAdd(r.right, dx), SatAdd(r.left, kMinSize));
    if (top) r.top = std::min(SatAdd(r.top, dy), SatSub(r.bottom, kMinSize));
    if (bottom) r.bottom = std::max(SatAdd(r.bottom, dy), SatAdd(r.top, kMinSize));
    return r;
}

void CFormTracker::MakeSquare(int handle, CRect& r) {
    // Relies on the four corners having the codes 0 to 3; edges and kMiddle leave the rectangle
    // alone.
    if (handle < kTopLeft || handle > kBottomLeft) return;
    // Widened to 64 bits so that the difference of two far-apart coordinates cannot overflow.
    const int64_t w = std::llabs(int64_t(r.right) - r.left);
    const int64_t h = std::llabs(int64_t(r.bottom) - r.top);
    const int side = int(std::min(w, h));
    const bool leftSide = handle == kTopLeft || handle == kBottomLeft;
    const bool topSide = handle == kTopLeft || handle == kTopRight;
    // Only the longer dimension changes. Dragging the top-left corner of a 100 by 60 frame with
    // right at 110 moves left to 50.
    if (h < w) {
        if (leftSide)
            r.left = SatSub(r.right, side);
        else
            r.right = SatAdd(r.left, side);
    } else {
        if (topSide)
            r.top = SatSub(r.bottom, side);
        else
            r.bottom = SatAdd(r.top, side);
    }
}

void CFormTracker::Draw(QPainter& p) const {
    const CRect r = m_rect.Normalized();
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the given size, hence the minus 1.
    p.drawRect(QRect(r.left, r.top, std::max(0, r.Width() - 1), std::max(0, r.Height() - 1)));
    if (!GetHandleMask()) return;
    for (int h = kTopLeft; h <= kLeft; ++h) {
        const CRect hr = HandleRect(h);
        p.fillRect(QRect(hr.left, hr.top, hr.Width(), hr.Height()), Qt::white);
    }
}

// With h 600 and sy 10, client y 100 to 150 becomes screen y 440 to 490. ScreenToClientRect undoes
// this with the same y formula, but subtracts sx.
CRect ClientToScreenRect(const CRect& c, int h, int sx, int sy) {
    const CRect n = c.Normalized();
    return CRect(SatAdd(n.left, sx), SatSub(SatSub(h, n.bottom), sy), SatAdd(n.right, sx),
                 SatSub(SatSub(h, n.top), sy));
}

CRect ScreenToClientRect(const CRect& s, int h, int sx, int sy) {
    const CRect n = s.Normalized();
    return CRect(SatSub(n.left, sx), SatSub(SatSub(h, n.bottom), sy), SatSub(n.right, sx),
                 SatSub(SatSub(h, n.top), sy));
}

CRect AdjustTrackerRect(int handle, const CRect& client, bool ctrl, const TrackLimits& l) {
    CRect c = client.Normalized();
    // Must happen before the conversion, because the handle codes name corners as seen with y
    // down.
    if (ctrl) CFormTracker::MakeSquare(handle, c);
    const bool moving = handle == CFormTracker::kMiddle;
    CRect s = ClientToScreenRect(c, l.screenHeight, l.scrollX, l.scrollY);
    const auto snap = [&] {
        if (l.snap) l.snap(s, !moving);
    };
    snap();
    // With a limit of 800, a move to 780..830 becomes 750..800, while a resize to the same place
    // is cut to 780..800. A moved rectangle longer than the limit ends up as 0..limit.
    const auto clamp = [&](int32_t& low, int32_t& high, int limit) {
        bool changed = false;
        if (low < 0) {
            if (moving) high = SatSub(high, low);
            low = 0;
            changed = true;
        }
        if (high > limit) {
            if (moving) low = std::max(0, SatSub(low, SatSub(high, limit)));
            high = limit;
            changed = true;
        }
        return changed;
    };
    // Two separate calls, so that a change in one axis does not skip the other.
    const bool cx = clamp(s.left, s.right, l.screenWidth);
    const bool cy = clamp(s.top, s.bottom, l.screenHeight);
    if (cx || cy) snap();
    return ScreenToClientRect(s, l.screenHeight, l.scrollX, l.scrollY);
}

CCtlGeometry TrackingGeometry(const CRect& bounds, const CRect& rect) {
    CCtlGeometry g;
    const CRect b = bounds.Normalized();
    const CRect r = rect.Normalized();
    // In screen coordinates top is the lower y. This corner stays put under the scaling, so the
    // offset is simply the distance between the two corners.
    g.m_scaleCentre = CPoint(b.left, b.top);
    g.m_rotationCentre = CPoint(b.left, b.top);
    g.m_flags = CCtlGeometry::kScaleX | CCtlGeometry::kScaleY;
    // Bounds 10..30 onto 20..60 give scale 2 and offset 10, taking 30 to 10 + 20 * 2 + 10 = 60.
    // The test keeps a zero width out of the division.
    g.m_scaleX = b.Width() ? float(r.Width()) / float(b.Width()) : float(r.Width());
    g.m_scaleY = b.Height() ? float(r.Height()) / float(b.Height()) : float(r.Height());
    g.m_offset = CPoint(SatSub(r.left, b.left), SatSub(r.top, b.top));
    return g;
}
