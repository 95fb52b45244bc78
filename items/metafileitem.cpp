#include "items/metafileitem.h"

#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "platform/gdi/cdc.h"

CEmfRefItem::CEmfRefItem(IItemContext* ctx) : CMediaFormItem(ctx) {}

void CEmfRefItem::Draw(CDC*, const CCtlGeometry* parent) {
    CItemPainter* painter = Context().Painter();
    if (!painter || !painter->DC()) return;
    CDC& dc = *painter->DC();
    const bool deferred =
        painter->DrawingMode() != kDrawingModeFullRepaint && (State() & kStateRepaint);
    const CRect& r = ItemRect();
    CPoint corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    const CCtlGeometry* chain[2] = {Geometry(), parent};
    RECT bounds = DisplayRect();
    TransformPoints(corners, corners, 2, chain, 2, &bounds);
    SetDisplayRect(bounds);
    if (!IsVisible()) return;

    if (deferred) {
        RepaintChanged(true);
    } else {
        if (Entry() && painter->GetTargetWnd() != 0) {
            const CRect target =
                CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y).Normalized();
            Entry()->Play(dc, target);
        }
        SetState(State() & ~kStateRepaint);
        if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
    }
    if (EditState() == kEditSelected) DrawBoundsFrame(&dc);
}
