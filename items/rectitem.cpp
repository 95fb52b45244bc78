/*
 * Draws, hit-tests, stores and exports a filled rectangle. It derives from the line form but goes
 * to CSkvItem directly for hit tests, tool tips, loading, saving and copying, and adds the fill
 * style as one byte after the common record. Once a geometry is involved, drawing and regions work
 * on transformed corners instead of the item rectangle.
 */
#include "items/rectitem.h"

#include <algorithm>
#include <vector>

#include "items/ctlgeometry.h"
#include "items/xmlout.h"

namespace {
// Regions keep far from the ends of the int range, where QRect's
// arithmetic would overflow; no screen comes near.
constexpr int32_t kRegionLimit = 1 << 29;

int32_t RegionCoord(int32_t v) {
    return std::clamp(v, -kRegionLimit, kRegionLimit);
}
}  // namespace

QRegion RectangleRegion(const CRect& rect) {
    const CRect n = rect.Normalized();
    const int32_t l = RegionCoord(n.left), t = RegionCoord(n.top);
    const int32_t r = RegionCoord(n.right), b = RegionCoord(n.bottom);
    // Tested after clamping, so a rectangle wholly beyond the limit collapses to an empty region.
    // QRect's second point is inclusive, hence the - 1: edges 10 and 20 cover pixels 10 to 19.
    if (r <= l || b <= t) return QRegion();
    return QRegion(QRect(QPoint(l, t), QPoint(r - 1, b - 1)));
}

CRectItem::CRectItem(IItemContext* ctx) : CLineItem(ctx) {
    SetLineWidth(1);
}

void CRectItem::Draw(CDC*, const CCtlGeometry* transform) {
    const CRect r = ItemRect();
    if (Geometry() || transform) {
        // The corners go round the outline in turn; in another order the polygon's sides would
        // cross.
        CPoint corners[4] = {
            {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        DrawStaticForm(*this, transform, corners, m_fillStyle,
                       [](CItemPainter&, CDC& dc, std::span<const CPoint> p) {
                           dc.Polygon(std::vector<CPoint>(p.begin(), p.end()), false);
                       });
        return;
    }
    // Untransformed (also while drawn out with the mouse): the display
    // rectangle stays as it is.
    DrawStaticForm(*this, nullptr, {}, m_fillStyle,
                   [r](CItemPainter&, CDC& dc, std::span<const CPoint>) { dc.Rectangle(r); });
}

std::optional<QRegion> CRectItem::CreateRegion(const CCtlGeometry* transform) {
    const CRect& r = ItemRect();
    if (!Geometry() && !transform) return RectangleRegion(r);
    // Two opposite corners suffice for an upright result. Under a rotation the region is therefore
    // the rectangle between the moved corners, not the tilted polygon that Draw shows.
    CPoint corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    const CCtlGeometry* chain[2] = {Geometry(), transform};
    TransformPoints(corners, corners, 2, chain, 2, nullptr);
    return RectangleRegion(CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y));
}

bool CRectItem::GetToolTip(WindowId window, QString& text, int x, int y,
                           const CCtlGeometry* transform) {
    // Steps past CLineItem, so that the whole area answers and not just a line.
    return CSkvItem::GetToolTip(window, text, x, y, transform);
}

CSkvItem* CRectItem::HitTest(int x, int y, bool precise, const CCtlGeometry* transform) {
    return CSkvItem::HitTest(x, y, precise, transform);
}

void CRectItem::Load(BinaryReader& r) {
    CSkvItem::Load(r);
    m_fillStyle = r.U8();
}

void CRectItem::Save(BinaryWriter& w, ItemKind) const {
    CSkvItem::Save(w, kKindRectangle);
    w.U8(m_fillStyle);
}

void CRectItem::CopyFrom(const CSkvItem& source) {
    CSkvItem::CopyFrom(source);
    // A source of another class leaves the fill style as it was.
    if (const auto* rect = dynamic_cast<const CRectItem*>(&source)) m_fillStyle = rect->m_fillStyle;
}

std::unique_ptr<CSkvItem> CRectItem::Clone() const {
    auto copy = std::make_unique<CRectItem>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CRectItem::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Literal("<RC ");
    CSkvItem::WriteXml(out, pageHeight, true);
    out.Attr("FSTY", int(m_fillStyle));
    out.Attr("WDTH", int(LineWidth()));
    // A true answer means the start tag was already closed and children written, so an end tag
    // must follow.
    if (WriteXmlChildren(out, pageHeight))
        out.Literal("</RC> ");
    else
        out.Literal("/>");
}
