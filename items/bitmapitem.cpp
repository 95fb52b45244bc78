/*
 * Shows a picture from the media set as a form whose size comes from the image. Placing the form
 * sets its corner and then its size; drawing goes straight to the painter or through the geometry
 * of the form or its parent. The XML export refers to the picture by its index in the set.
 */
#include "items/bitmapitem.h"

#include <algorithm>

#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"

CBitmapItem::CBitmapItem(IItemContext* ctx) : CMediaFormItem(ctx) {}

// Without an entry or a readable image the rectangle stays as it was.
void CBitmapItem::SizeToBitmap() {
    if (!Entry()) return;
    const QImage image = Entry()->Image();
    if (image.isNull()) return;
    CRect r = ItemRect();
    // The sum is formed in 64 bits and capped, so a form near the coordinate limit does not wrap
    // to a negative edge.
    r.right = int32_t(std::min<int64_t>(int64_t(r.left) + image.width(), INT32_MAX));
    r.bottom = int32_t(std::min<int64_t>(int64_t(r.top) + image.height(), INT32_MAX));
    SetItemRect(r);
}

int CBitmapItem::BeginCreate(int x, int y, WindowId) {
    SetEditStateSilently(kEditIdle);
    CRect r = ItemRect();
    r.left = x;
    r.top = y;
    SetItemRect(r);
    // Has to follow the placing, because the size is measured from the new left and top.
    SizeToBitmap();
    return 1;
}

void CBitmapItem::Draw(CDC*, const CCtlGeometry* parent) {
    const CCtlGeometry* own = Geometry();
    const CRect& r = ItemRect();
    const QImage image = Entry() ? Entry()->Image() : QImage();

    // The direct path applies only when neither the form nor its parent has a geometry.
    if (!own && !parent) {
        CItemPainter* painter = Context().Painter();
        if (!painter || !painter->DC()) return;
        // A hidden form is not drawn on this path either.
        if (!IsVisible()) return;
        if (!image.isNull())
            DrawMediaBitmap(*painter->DC(), image, CRect(r.left, r.bottom, r.right, r.top), true,
                            nullptr, nullptr);
        return;
    }

    DrawThroughGeometry(parent, {r.left, r.top}, {r.right, r.bottom},
                        [&](CDC& dc, CItemPainter&, const CPoint* corners) {
                            if (image.isNull()) return;
                            DrawMediaBitmap(
                                dc, image,
                                CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y), true,
                                own, parent);
                        });
}

void CBitmapItem::WriteXml(XmlOut& out, int pageHeight, bool) const {
    const IBitmapMediaSet* set = MediaSet();
    if (!Entry() || !set) return;
    const int index = set->IndexOfBitmap(Entry());
    // A picture that is not in the set has no index to refer to, so the form and its children are
    // left out.
    if (index < 0) return;
    const CRect& rc = ItemRect();
    // With page height 600, top 100 and bottom 150 the height is 50 and Y becomes 450.
    const int64_t height = std::llabs(int64_t(rc.bottom) - rc.top);
    out.Printf("<%s ", "IMG");
    out.Printf("%s=\"%lld\" %s=\"%lld\" ", "X", (long long)rc.left, "Y",
               (long long)(pageHeight - int64_t(rc.top) - height));
    out.Printf("%s=\"%lld\" %s=\"%lld\" ", "CX", (long long)(int64_t(rc.right) - rc.left), "CY",
               (long long)height);
    out.Printf("%s=\"%d\" ", "RSIND", index);
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "IMG");
    else
        out.Raw("/>");
}
