#include "items/metafileitem.h"

#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/mediareference.h"
#include "platform/gdi/cdc.h"
#include "platform/io/recordstrings.h"

CEmfRefItem::CEmfRefItem(IItemContext* ctx) : CSkvItem(ctx) {}

IMetafileMediaSet* CEmfRefItem::MediaSet() const {
    return Context().MetafileMedia();
}

bool CEmfRefItem::SetSource(const QString& name, uint32_t resourceId) {
    m_sourceName = name.left(kMaxSourceName);
    m_resourceId = resourceId;
    m_entry.Reset();
    if (IMetafileMediaSet* set = MediaSet())
        m_entry = MetafileMediaRef::Adopt(set->AcquireMetafile(m_sourceName, m_resourceId));
    return bool(m_entry);
}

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
        if (m_entry && painter->GetTargetWnd() != 0) {
            const CRect target =
                CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y).Normalized();
            m_entry.Get()->Play(dc, target);
        }
        SetState(State() & ~kStateRepaint);
        if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
    }
    if (EditState() == kEditSelected) DrawBoundsFrame(&dc);
}

void CEmfRefItem::Load(BinaryReader& r) {
    CSkvItem::Load(r);
    ReadMediaReference(r, m_sourceName, m_resourceId);
    m_entry.Reset();
    if (IMetafileMediaSet* set = MediaSet())
        m_entry = MetafileMediaRef::Adopt(set->AcquireMetafile(m_sourceName, m_resourceId));
    if (!m_entry) Context().Warn(MediaNotFoundText(m_sourceName, m_resourceId));
}

void CEmfRefItem::Save(BinaryWriter& w, ItemKind) const {
    if (!HasReference()) return;
    CSkvItem::Save(w, kKindMetafileRef);
    WriteMediaReference(w, m_sourceName, m_resourceId);
}

void CEmfRefItem::CopyFrom(const CSkvItem& source) {
    CSkvItem::CopyFrom(source);
    if (const auto* other = dynamic_cast<const CEmfRefItem*>(&source)) {
        m_sourceName = other->m_sourceName;
        m_resourceId = other->m_resourceId;
        m_entry = other->m_entry;
    }
}

std::unique_ptr<CSkvItem> CEmfRefItem::Clone() const {
    auto copy = std::make_unique<CEmfRefItem>(&Context());
    copy->CopyFrom(*this);
    return copy;
}
