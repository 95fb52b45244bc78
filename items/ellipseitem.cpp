#include "items/ellipseitem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "items/ctlgeometry.h"
#include "items/xmlout.h"

namespace {

// Elliptic regions are built row by row and kept within this distance of
// the origin, far beyond any screen, so that a hostile record cannot make
// one of billions of rows.
constexpr int64_t kEllipseRegionLimit = 1 << 15;

// 2a - b: the far edge of an edge mirrored about a.
int32_t Mirror(int32_t a, int32_t b) {
    return SatClamp(2 * int64_t(a) - b);
}

void DrawPie(CItemPainter& painter, std::span<const CPoint> box, int angle1, int angle2) {
    painter.PieByAngles(box[0].x, box[0].y, box[1].x, box[1].y, angle1, angle2);
}

}  // namespace

QRegion EllipseRegion(const CRect& rect) {
    const CRect n = rect.Normalized();
    if (n.right <= n.left || n.bottom <= n.top) return QRegion();
    // A pixel belongs to the region when its centre lies inside the ellipse
    // inscribed in the rectangle; runs of rows with the same span make one
    // rectangle each, which keeps the bands in order.
    const double cx = (double(n.left) + n.right) / 2, cy = (double(n.top) + n.bottom) / 2;
    const double rx = (double(n.right) - n.left) / 2, ry = (double(n.bottom) - n.top) / 2;
    const int64_t top = std::max<int64_t>(n.top, -kEllipseRegionLimit);
    const int64_t bottom = std::min<int64_t>(n.bottom, kEllipseRegionLimit);
    std::vector<QRect> rects;
    int64_t runTop = 0, runLeft = 0, runRight = -1;  // runRight < runLeft: no run
    const auto closeRun = [&](int64_t end) {
        if (runRight >= runLeft)
            rects.push_back(
                QRect(QPoint(int(runLeft), int(runTop)), QPoint(int(runRight), int(end - 1))));
    };
    for (int64_t y = top; y < bottom; ++y) {
        const double dy = (double(y) + 0.5 - cy) / ry;
        int64_t left = 0, right = -1;
        if (std::fabs(dy) < 1) {
            const double half = rx * std::sqrt(1 - dy * dy);
            left = int64_t(std::max(std::ceil(cx - half - 0.5), double(-kEllipseRegionLimit)));
            right = int64_t(std::min(std::floor(cx + half - 0.5), double(kEllipseRegionLimit - 1)));
        }
        if (left == runLeft && right == runRight) continue;
        closeRun(y);
        runTop = y;
        runLeft = left;
        runRight = right;
    }
    closeRun(bottom);
    QRegion region;
    if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
    return region;
}

CEllipseItem::CEllipseItem(IItemContext* ctx) : CLineItem(ctx) {
    SetLineWidth(1);
}

uint16_t CEllipseItem::GetIconId() const {
    switch (m_arcType) {
        case kArcWhole:
            return kIconWhole;
        case kArcHalf:
            return kIconHalf;
        default:
            return kIconQuarter;
    }
}

uint16_t CEllipseItem::CanRotate() const {
    if (m_arcType != kArcWhole) return 0;
    const CRect& r = ItemRect();
    const int64_t w = std::llabs(int64_t(r.right) - r.left);
    const int64_t h = std::llabs(int64_t(r.top) - r.bottom);
    return w == h ? 2 : 1;
}

void CEllipseItem::Draw(CDC*, const CCtlGeometry* transform) {
    const CRect& r = ItemRect();
    switch (m_arcType) {
        case kArcWhole: {
            CPoint box[2] = {{r.left, r.top}, {r.right, r.bottom}};
            DrawStaticForm(*this, transform, box, m_fillStyle,
                           [](CItemPainter&, CDC& dc, std::span<const CPoint> p) {
                               const CRect n = CRect(p[0].x, p[0].y, p[1].x, p[1].y).Normalized();
                               dc.Ellipse(n.left, n.top, n.right, n.bottom);
                           });
            return;
        }
        case kArcHalf: {
            // The item rectangle and its mirror image about the top edge.
            CPoint box[2] = {{r.left, Mirror(r.top, r.bottom)}, {r.right, r.bottom}};
            const bool up = r.bottom > r.top;
            DrawStaticForm(*this, transform, box, m_fillStyle,
                           [up](CItemPainter& painter, CDC&, std::span<const CPoint> p) {
                               DrawPie(painter, p, up ? 0 : 1800, up ? 1800 : 3600);
                           });
            return;
        }
        case kArcQuarter: {
            // The box centred on the first corner.
            CPoint box[2] = {{Mirror(r.left, r.right), Mirror(r.top, r.bottom)},
                             {r.right, r.bottom}};
            const bool up = r.bottom > r.top;
            const bool right = r.right > r.left;
            const int from = up ? (right ? 0 : 900) : (right ? 2700 : 1800);
            DrawStaticForm(*this, transform, box, m_fillStyle,
                           [from](CItemPainter& painter, CDC&, std::span<const CPoint> p) {
                               DrawPie(painter, p, from, from + 900);
                           });
            return;
        }
        default: {
            // An unknown arc type draws nothing but keeps its rectangles.
            CPoint corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
            DrawStaticForm(*this, transform, corners, m_fillStyle, nullptr);
            return;
        }
    }
}

std::optional<QRegion> CEllipseItem::CreateRegion(const CCtlGeometry* transform) {
    if (m_arcType != kArcWhole) return std::nullopt;
    const CRect& item = ItemRect();
    RECT r{item.left, item.bottom, item.right, item.top};
    TransformRect(r, transform);
    return EllipseRegion(CRect(r));
}

bool CEllipseItem::GetToolTip(WindowId window, QString& text, int x, int y,
                              const CCtlGeometry* transform) {
    return CSkvItem::GetToolTip(window, text, x, y, transform);
}

CSkvItem* CEllipseItem::HitTest(int x, int y, bool precise, const CCtlGeometry* transform) {
    return CSkvItem::HitTest(x, y, precise, transform);
}

void CEllipseItem::Load(BinaryReader& r) {
    CSkvItem::Load(r);
    m_fillStyle = r.U8();
    m_arcType = r.U8();
}

void CEllipseItem::Save(BinaryWriter& w, ItemKind) const {
    CSkvItem::Save(w, kKindEllipse);
    w.U8(m_fillStyle);
    w.U8(m_arcType);
}

void CEllipseItem::CopyFrom(const CSkvItem& source) {
    CSkvItem::CopyFrom(source);
    if (const auto* ellipse = dynamic_cast<const CEllipseItem*>(&source)) {
        m_fillStyle = ellipse->m_fillStyle;
        m_arcType = ellipse->m_arcType;
    }
}

std::unique_ptr<CSkvItem> CEllipseItem::Clone() const {
    auto copy = std::make_unique<CEllipseItem>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CEllipseItem::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Literal("<ELLP ");
    CSkvItem::WriteXml(out, pageHeight, false);
    const int type = m_arcType + (m_fillStyle != kFillNone ? 4 : 0);
    if (type != 0) out.Attr("TYPE", type);
    if (WriteXmlChildren(out, pageHeight))
        out.Literal("</ELLP> ");
    else
        out.Literal("/>");
}
