#pragma once
// The frame around the selection of a screen view: a dotted rectangle with
// eight handles outside it and a 3-pixel band on its edge. Grabbing a
// handle resizes the selection, grabbing the band moves it; a click inside
// the inner rectangle goes to the form under it. The rectangle is kept in
// client coordinates (y down), normalised; AdjustRect works on the screen
// rectangle (y up) so that snapping and the screen's edges use one
// convention with the forms.

#include <functional>

#include "items/ctlgeometry.h"
#include "platform/core/rect.h"

class QPainter;

class CFormTracker {
public:
    // Handle codes (visual: 0 is the top-left corner on the screen).
    static constexpr int kHitNothing = -1;
    static constexpr int kTopLeft = 0;
    static constexpr int kTopRight = 1;
    static constexpr int kBottomRight = 2;
    static constexpr int kBottomLeft = 3;
    static constexpr int kTop = 4;
    static constexpr int kRight = 5;
    static constexpr int kBottom = 6;
    static constexpr int kLeft = 7;
    static constexpr int kMiddle = 8;

    static constexpr int kHandleSize = 5;
    static constexpr int kBand = 3;
    static constexpr int kMinSize = 8;
    // Dotted line, handles outside.
    static constexpr int kStyle = 0x12;

    CRect m_rect;  // client coordinates, normalised
    bool m_resizable = true;

    // All eight handles when every selected form can be resized, else none.
    unsigned GetHandleMask() const { return m_resizable ? 0xFFu : 0u; }
    // The rectangle shrunk by the band on every side.
    CRect InnerRect() const;
    CRect HandleRect(int handle) const;
    // A handle, kMiddle on the band (or inside the rectangle), or nothing.
    int HitTest(int x, int y) const;
    // On the tracker but outside the inner rectangle: a grab, not a click.
    bool IsGrab(int x, int y) const;

    // The rectangle a drag of the handle by (dx, dy) gives from start; a
    // resize never turns the rectangle over and keeps the minimum size.
    static CRect DragRect(const CRect& start, int handle, int dx, int dy);
    // With Ctrl at a corner: the side becomes the smaller of |width| and
    // |height|, the corner opposite the handle stays (client coordinates).
    static void MakeSquare(int handle, CRect& rect);

    // Draws the dotted frame and the handles in white on a mask that the
    // view inverts its image with.
    void Draw(QPainter& mask) const;
};

// What AdjustRect needs of the view and the settings.
struct TrackLimits {
    int screenWidth = 0;
    int screenHeight = 0;
    int scrollX = 0;
    int scrollY = 0;
    // Snaps a screen rectangle (both corners, or keeping its size); may be
    // empty when snapping is off.
    std::function<void(CRect&, bool bothCorners)> snap;
};

// A client rectangle of the tracker through the editing rules: the Ctrl
// square at a corner, the grid (keeping the size for a move, kMiddle),
// the screen's edges (a move shifts, a resize clips), the grid again.
CRect AdjustTrackerRect(int handle, const CRect& client, bool ctrl, const TrackLimits& limits);

// Client and screen rectangles of a view (screen rectangles normalised,
// top holding the lower y).
CRect ClientToScreenRect(const CRect& client, int screenHeight, int scrollX, int scrollY);
CRect ScreenToClientRect(const CRect& screen, int screenHeight, int scrollX, int scrollY);

// The geometry that takes the bounds onto the rectangle (screen
// coordinates): scale about the bounds' lower-left corner, then offset. A
// side of 0 scales by the new length itself.
CCtlGeometry TrackingGeometry(const CRect& bounds, const CRect& rect);
