#include "items/metafileitem.h"

#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "platform/gdi/cdc.h"

CEmfRefItem::CEmfRefItem(IItemContext* ctx) : CMediaFormItem(ctx) {}

void CEmfRefItem::Draw(CDC*, const CCtlGeometry* parent) {
    const CRect& r = ItemRect();
    DrawThroughGeometry(
        parent, {r.left, r.top}, {r.right, r.bottom},
        [&](CDC& dc, CItemPainter& painter, const CPoint* corners) {
            if (!Entry() || painter.GetTargetWnd() == 0) return;
            Entry()->Play(
                dc, CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y).Normalized());
        });
}
