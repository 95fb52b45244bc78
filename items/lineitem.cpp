/*
 * Implements a form that is one straight segment between two opposite corners of its item
 * rectangle. The corners are never swapped into order here, since their order holds the direction
 * of the line. Drawing and tooltips work on transformed end points, while the plain hit test uses
 * the stored ones.
 */
#include "items/lineitem.h"

#include "items/itempainter.h"
#include "items/itemregistry.h"
#include "items/rectitem.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"

CLineItem::CLineItem(IItemContext* ctx) : CSkvItem(ctx) {
    SetInitialColors(15, 27);
    SetLineWidth(0);
}

void CLineItem::GetRect(RECT& out) const {
    out = InflateOutward(LineWidth(), ItemRect());
}

void CLineItem::Draw(CDC*, const CCtlGeometry* transform) {
    const CRect& r = ItemRect();
    CPoint ends[2] = {{r.left, r.top}, {r.right, r.bottom}};
    DrawStaticForm(*this, transform, ends, std::nullopt,
                   [](CItemPainter& painter, CDC&, std::span<const CPoint> p) {
                       painter.LineWithEndPixel(p[0].x, p[0].y, p[1].x, p[1].y);
                   });
}

CSkvItem* CLineItem::HitTest(int x, int y, bool precise, const CCtlGeometry* transform) {
    // All three conditions are needed for the base's test; in any other case transform is ignored
    // and the point is compared with the stored corners.
    if (precise && Context().IsEmulating() && (Geometry() || transform))
        return CSkvItem::HitTest(x, y, precise, transform);
    const CRect& r = ItemRect();
    return HitTestSegment(Context(), r.left, r.top, r.right, r.bottom, x, y) ? this : nullptr;
}

bool CLineItem::GetToolTip(WindowId window, QString& text, int x, int y,
                           const CCtlGeometry* transform) {
    if (window != OwnerWnd() || !(Style() & kStyleHasName) || !HasName() || !IsVisible())
        return false;
    const CRect& r = ItemRect();
    CPoint ends[2] = {{r.left, r.top}, {r.right, r.bottom}};
    // Moves the end points in place, so it must come before the segment test. The text is written
    // only after a hit.
    TransformCorners(ends, 2, transform);
    if (!HitTestSegment(Context(), ends[0].x, ends[0].y, ends[1].x, ends[1].y, x, y)) return false;
    text = Name();
    return true;
}

// A derived form needs its own Save and Clone: these would store it under the line's kind and copy
// it as a plain CLineItem.
void CLineItem::Save(BinaryWriter& w, ItemKind) const {
    CSkvItem::Save(w, kKindLine);
}

std::unique_ptr<CSkvItem> CLineItem::Clone() const {
    auto copy = std::make_unique<CLineItem>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CLineItem::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Literal("<LINE ");
    CSkvItem::WriteXml(out, pageHeight, false);
    out.Attr("WDTH", int(LineWidth()));
    // The start tag is still open here, so every attribute must be written before this call. Its
    // result tells whether children were written and an end tag is due.
    if (WriteXmlChildren(out, pageHeight))
        out.Literal("</LINE> ");
    else
        out.Literal("/>");
}
