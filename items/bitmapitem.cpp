#include "items/bitmapitem.h"

#include <algorithm>

#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/mediareference.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"
#include "platform/io/recordstrings.h"

CBitmapItem::CBitmapItem(IItemContext* ctx) : CSkvItem(ctx) {}

IBitmapMediaSet* CBitmapItem::MediaSet() const {
    return Context().BitmapMedia();
}

bool CBitmapItem::SetSource(const QString& name, uint32_t resourceId) {
    m_sourceName = name.left(kMaxSourceName);
    m_resourceId = resourceId;
    m_entry.Reset();
    if (IBitmapMediaSet* set = MediaSet())
        m_entry = BitmapMediaRef::Adopt(set->AcquireBitmap(m_sourceName, m_resourceId));
    return bool(m_entry);
}

void CBitmapItem::SizeToBitmap() {
    if (!m_entry) return;
    const QImage image = m_entry.Get()->Image();
    if (image.isNull()) return;
    CRect r = ItemRect();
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
    SizeToBitmap();
    return 1;
}

void CBitmapItem::Draw(CDC*, const CCtlGeometry* parent) {
    CItemPainter* painter = Context().Painter();
    if (!painter || !painter->DC()) return;
    CDC& dc = *painter->DC();
    const CCtlGeometry* own = Geometry();
    const CRect& r = ItemRect();
    const QImage image = m_entry ? m_entry.Get()->Image() : QImage();

    if (!own && !parent) {
        // A hidden form is not drawn on this path either.
        if (!IsVisible()) return;
        if (!image.isNull())
            DrawMediaBitmap(dc, image, CRect(r.left, r.bottom, r.right, r.top), true, nullptr,
                            nullptr);
        return;
    }

    const bool deferred =
        painter->DrawingMode() != kDrawingModeFullRepaint && (State() & kStateRepaint);
    CPoint corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    const CCtlGeometry* chain[2] = {own, parent};
    RECT bounds = DisplayRect();
    TransformPoints(corners, corners, 2, chain, 2, &bounds);
    SetDisplayRect(bounds);
    if (!IsVisible()) return;
    if (deferred) {
        RepaintChanged(true);
    } else {
        if (!image.isNull())
            DrawMediaBitmap(dc, image,
                            CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y), true,
                            own, parent);
        if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
        SetState(State() & ~kStateRepaint);
    }
    if (EditState() == kEditSelected) DrawBoundsFrame(&dc);
}

void CBitmapItem::Load(BinaryReader& r) {
    CSkvItem::Load(r);
    ReadMediaReference(r, m_sourceName, m_resourceId);
    m_entry.Reset();
    if (IBitmapMediaSet* set = MediaSet())
        m_entry = BitmapMediaRef::Adopt(set->AcquireBitmap(m_sourceName, m_resourceId));
    if (!m_entry) Context().Warn(MediaNotFoundText(m_sourceName, m_resourceId));
}

void CBitmapItem::Save(BinaryWriter& w, ItemKind) const {
    // The reference is written back even when its entry is missing now, so
    // that saving a screen never drops the form.
    if (!HasReference()) return;
    CSkvItem::Save(w, kKindBitmapImage);
    WriteMediaReference(w, m_sourceName, m_resourceId);
}

void CBitmapItem::CopyFrom(const CSkvItem& source) {
    CSkvItem::CopyFrom(source);
    if (const auto* bitmap = dynamic_cast<const CBitmapItem*>(&source)) {
        m_sourceName = bitmap->m_sourceName;
        m_resourceId = bitmap->m_resourceId;
        m_entry = bitmap->m_entry;
    }
}

std::unique_ptr<CSkvItem> CBitmapItem::Clone() const {
    auto copy = std::make_unique<CBitmapItem>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CBitmapItem::WriteXml(XmlOut& out, int pageHeight, bool) const {
    IBitmapMediaSet* set = Context().BitmapMedia();
    if (!m_entry || !set) return;
    const int index = set->IndexOfBitmap(m_entry.Get());
    if (index < 0) return;
    const CRect& rc = ItemRect();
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
