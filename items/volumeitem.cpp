#include "items/volumeitem.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>

#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/volumerenderer.h"
#include "items/xmlout.h"

namespace {

// Half a turn, as the quarter-turn test has always taken it.
constexpr double kHalfTurn = 3.14159265359;

}  // namespace

CVolumeItem::CVolumeItem(IItemContext* ctx) : CSkvItem(ctx) {
    SetLineStyle(0);
}

uint16_t CVolumeItem::LightEndIndex(uint16_t base) {
    return uint16_t(std::min(255, (base / 15 + 1) * 15));
}

uint16_t CVolumeItem::GetIconId() const {
    return m_figure < kVolumeFigureCount ? uint16_t(kFirstIconId + m_figure) : 0;
}

void CVolumeItem::FitToRect(const CRect& parent) {
    CSkvItem::FitToRect(parent);
    if (const WindowId view = Context().ActiveViewId()) Context().InvalidateWindow(view);
}

void CVolumeItem::Draw(CDC* dc, const CCtlGeometry* transform) {
    if (!dc) return;
    CItemPainter* painter = Context().Painter();
    // Without a document there is no later full repaint to defer to.
    const int mode = painter ? painter->DrawingMode() : kDrawingModeFullRepaint;
    const bool deferred = mode != kDrawingModeFullRepaint && (State() & kStateRepaint);

    const CRect& r = ItemRect();
    CPoint corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    const CCtlGeometry* chain[2] = {Geometry(), transform};
    RECT bounds = DisplayRect();
    TransformPoints(corners, corners, 2, chain, 2, &bounds);
    SetDisplayRect(bounds);
    if (!IsVisible()) return;

    bool horizontal = m_vertical == 0;
    if (Geometry() || transform) {
        double angle = transform ? transform->m_angle : 0.0;
        if (Geometry()) angle += Geometry()->m_angle;
        const double rest = std::fabs(std::fmod(angle, kHalfTurn));
        if (rest > 0.5 && rest < 2.0) horizontal = !horizontal;
    }

    if (!deferred) {
        // A form drawn outside a document (a preview) brings its own pens.
        CVolumeShadePens ownPens;
        CVolumeShadePens& pens = painter ? painter->ShadePens() : ownPens;
        const VolumeStyle style{GetColorIndex(true), m_variant, LineStyle(), horizontal};
        DrawVolumeFigure(*dc, pens, m_figure, style,
                         CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y));
        SetState(State() & ~kStateRepaint);
        if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
    } else {
        RepaintChanged(true);
    }
    if (EditState() == kEditSelected) DrawBoundsFrame(dc);
}

std::optional<QRegion> CVolumeItem::CreateRegion(const CCtlGeometry*) {
    return std::nullopt;
}

CSkvItem* CVolumeItem::HitTest(int x, int y, bool precise, const CCtlGeometry* transform) {
    if (Context().IsEmulating() && !Geometry() && !transform) return IsPointInRect(x, y);
    return CSkvItem::HitTest(x, y, precise, transform);
}

void CVolumeItem::Load(BinaryReader& r) {
    CSkvItem::Load(r);
    m_variant = r.U8();
    m_vertical = r.U8();
    m_figure = r.U8();
}

void CVolumeItem::Save(BinaryWriter& w, ItemKind) const {
    CSkvItem::Save(w, kKindVolume);
    w.U8(m_variant);
    w.U8(m_vertical);
    w.U8(m_figure);
}

void CVolumeItem::CopyFrom(const CSkvItem& source) {
    CSkvItem::CopyFrom(source);
    if (const auto* volume = dynamic_cast<const CVolumeItem*>(&source)) {
        m_variant = volume->m_variant;
        m_vertical = volume->m_vertical;
        m_figure = volume->m_figure;
    }
}

std::unique_ptr<CSkvItem> CVolumeItem::Clone() const {
    auto copy = std::make_unique<CVolumeItem>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CVolumeItem::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Printf("<%s ", "D3");
    // The common attributes, with the light end of the ramp in place of the
    // background colour, which the form does not use.
    XmlOut common([&out](uint16_t index) { return out.PaletteRgb(index); });
    CSkvItem::WriteXml(common, pageHeight, true);
    QByteArray attributes = common.Take();
    XmlOut light;
    light.Printf("%s=\"#%X\" ", "BKC",
                 unsigned(out.PaletteRgb(LightEndIndex(GetColorIndex(true)))));
    const qsizetype at = attributes.indexOf("BKC=\"");
    const qsizetype end = at < 0 ? -1 : attributes.indexOf("\" ", at);
    if (end >= 0) attributes.replace(at, end + 2 - at, light.Data());
    out.Raw(attributes);

    const CRect& r = ItemRect();
    int forward;
    if (m_figure == kVolumeFlange)
        forward = (r.right >= r.left ? 1 : 0) + (r.bottom >= r.top ? 2 : 0);
    else if (m_vertical)
        forward = r.bottom >= r.top ? 1 : 0;
    else
        forward = r.right >= r.left ? 1 : 0;
    out.Printf("%s=\"%d\" ", "EDGE", int(m_variant));
    out.Printf("%s=\"%d\" ", "VERT", int(m_vertical));
    out.Printf("%s=\"%d\" ", "TYPE", int(m_figure));
    out.Printf("%s=\"%d\" ", "STY", int(LineStyle()));
    out.Printf("%s=\"%d\" ", "FORW", forward);
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "D3");
    else
        out.Raw("/>");
}
