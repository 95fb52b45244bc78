/*
 * Forwards the item operations of a form to the single shape it owns, then brings the form's own
 * state into line with the result. Changes of position go to the shape first, and
 * SyncRectFromShape then copies its item rectangle back, so the shape leads and the form follows.
 * A shape is linked through SetShape, Load or CopyFrom; until then most operations do nothing or
 * answer null, false or 0. Drawing borrows the painter's device context for the length of one
 * call.
 */
#include "forms/shapectl.h"

#include <bit>

#include "items/itemfactory.h"
#include "items/itempainter.h"
#include "items/rawitem.h"
#include "platform/gdi/cdc.h"

CShapeCtl::CShapeCtl(IItemContext* ctx) : CCtl(ctx) {}

CShapeCtl::~CShapeCtl() = default;

// Takes ownership and destroys the shape linked before. With null the form keeps its last
// rectangle.
void CShapeCtl::SetShape(std::unique_ptr<CSkvItem> shape) {
    m_shape = std::move(shape);
    if (m_shape) SyncRectFromShape();
}

// Ownership passes to the caller and the form is left without a shape, though its rectangle stays
// as it was.
std::unique_ptr<CSkvItem> CShapeCtl::TakeShape() {
    return std::move(m_shape);
}

void CShapeCtl::SyncRectFromShape() {
    if (m_shape) SetItemRect(m_shape->ItemRect());
}

// ----- geometry -----

void CShapeCtl::StoreRelativePos(const CRect& parent, int mode) {
    if (m_shape) m_shape->StoreRelativePos(parent, mode);
}

void CShapeCtl::ApplyRelativePos(const CRect& parent) {
    if (!m_shape) return;
    m_shape->ApplyRelativePos(parent);
    SyncRectFromShape();
}

void CShapeCtl::FitToRect(const CRect& parent) {
    if (!m_shape) return;
    m_shape->FitToRect(parent);
    // Fitting replaces the drawn and display rectangles too, so all three are copied, not just the
    // item rectangle.
    SetDrawnRect(m_shape->DrawnRect());
    SetDisplayRect(m_shape->DisplayRect());
    SyncRectFromShape();
}

void CShapeCtl::Offset(int dx, int dy) {
    if (!m_shape) return;
    m_shape->Offset(dx, dy);
    SyncRectFromShape();
}

CPoint* CShapeCtl::HitVertex(int x, int y) {
    return m_shape ? m_shape->HitVertex(x, y) : nullptr;
}

CPoint* CShapeCtl::MoveVertex(int x, int y) {
    if (!m_shape) return nullptr;
    CPoint* moved = m_shape->MoveVertex(x, y);
    // A null result means no vertex moved, so the rectangles are recomputed only after a real
    // move.
    if (moved) UpdateRectFromPoints();
    return moved;
}

void CShapeCtl::UpdateRectFromPoints() {
    if (!m_shape) return;
    m_shape->UpdateRectFromPoints();
    SyncRectFromShape();
}

bool CShapeCtl::CanEditVertices() const {
    return m_shape && m_shape->CanEditVertices();
}

void CShapeCtl::DrawTracking(WindowId window, int x, int y) {
    if (m_shape) m_shape->DrawTracking(window, x, y);
}

void CShapeCtl::DrawTrackingOutline(CDC* dc, const CCtlGeometry* tracking) {
    if (m_shape) m_shape->DrawTrackingOutline(dc, tracking);
}

uint16_t CShapeCtl::CanRotate() const {
    return m_shape ? m_shape->CanRotate() : 0;
}

bool CShapeCtl::CanMove() const {
    return m_shape && m_shape->CanMove();
}

// ----- name, windows, editing -----

void CShapeCtl::SetName(const QString& text) {
    CSkvItem::SetName(text);
    if (m_shape) m_shape->SetName(text);
}

void CShapeCtl::GetName(QString& text) const {
    if (m_shape) m_shape->GetName(text);
}

void CShapeCtl::ClearName() {
    CSkvItem::ClearName();
    if (m_shape) m_shape->ClearName();
}

bool CShapeCtl::GetToolTip(WindowId window, QString& text, int x, int y,
                           const CCtlGeometry* transform) {
    if (!m_shape) return false;
    return m_shape->GetToolTip(window, text, x, y, Geometry() ? Geometry() : transform);
}

int CShapeCtl::SetOwnerWnd(WindowId window) {
    // The form records the window itself, even without a shape; the return value is the shape's.
    SetOwner(window);
    return m_shape ? m_shape->SetOwnerWnd(window) : 0;
}

void CShapeCtl::SetHidden(WindowId window, bool hide) {
    CSkvItem::SetHidden(window, hide);
    if (m_shape) m_shape->SetHidden(window, hide);
}

void CShapeCtl::InvalidateRect(const CRect* rect) {
    if (m_shape) m_shape->InvalidateRect(rect);
}

void CShapeCtl::AssignNewId(IItemScreen& screen) {
    if (m_shape) m_shape->AssignNewId(screen);
}

int CShapeCtl::BeginCreate(int, int, WindowId) {
    SetEditStateSilently(kEditIdle);
    if (!m_shape) return 0;
    SyncRectFromShape();
    return 1;
}

void CShapeCtl::SetEditState(uint16_t state) {
    if (!m_shape) return;
    m_shape->SetEditState(state);
    // The state is read back from the shape rather than taken from the argument, so the form
    // mirrors what the shape settled on.
    SetEditStateSilently(m_shape->EditState());
}

CSkvItem* CShapeCtl::HitTest(int x, int y, bool, const CCtlGeometry* transform) {
    if (!m_shape) return nullptr;
    if (Context().IsEmulating()) {
        // A click inside the bounding box but outside a closed figure
        // misses it.
        if (const std::optional<QRegion> area =
                m_shape->CreateRegion(Geometry() ? Geometry() : transform))
            return area->contains(QPoint(x, y)) ? this : nullptr;
    }
    // Reached outside emulation, and in emulation for a shape without a region. A hit returns the
    // form, not the shape, so callers deal with the channel-bound item.
    return m_shape->HitTest(x, y, true, transform) ? this : nullptr;
}

// ----- emulation -----

void CShapeCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    CCtl::SetEmulation(on, view, recalculate);
    SetChanged();
    if (!m_shape) return;
    SetLineWidth(m_shape->LineWidth());
    m_shape->SetEmulation(on, view, recalculate);
    // Switching on repaints the shape twice: first with kStateTakeDisplay, then again once it has
    // the form's drawn and display rectangles. Switching off makes only the second pass.
    if (recalculate && HasDynamics()) {
        if (on) {
            m_shape->SetState(m_shape->State() | kStateRepaint | kStateTakeDisplay);
            m_shape->RepaintChanged(false);
            m_shape->SetDrawnRect(DrawnRect());
            m_shape->SetDisplayRect(DisplayRect());
        }
        m_shape->SetState(m_shape->State() | kStateRepaint);
        m_shape->RepaintChanged(false);
    }
    // The tooltip of the figure is the form's name.
    if (on && HasName()) m_shape->SetName(Name());
}

// ----- drawing helpers -----

void CShapeCtl::CopyGeometryToShape() {
    if (m_shape && Geometry()) m_shape->EnsureGeometry().CopyFrom(Geometry());
}

int CShapeCtl::DrawingMode() const {
    const CItemPainter* painter = Context().Painter();
    return painter ? painter->DrawingMode() : 0;
}

bool CShapeCtl::IsFullRepaint() const {
    return DrawingMode() == kDrawingModeFullRepaint;
}

float CShapeCtl::ValueAsFloat() const {
    const uint32_t raw = ShownValue();
    // The same 32 bits are read in two ways: 0xFFFFFFFF as an integer gives -1.0, while 0x3F800000
    // as a float gives 1.0. Integers beyond 24 bits may be rounded.
    return IsIntValue() ? float(int32_t(raw)) : std::bit_cast<float>(raw);
}

void CShapeCtl::DrawShape(CDC* dc, const CCtlGeometry* transform, bool xorMode) {
    CItemPainter* painter = Context().Painter();
    if (!m_shape || !painter) return;
    CItemPainter::DCScope scope(*painter, dc ? dc : painter->DC());
    CDC* target = painter->DC();
    if (!target) return;
    // The mode is saved and put back after drawing, because the device context outlives this call
    // and later output would otherwise be inverted too.
    const int rop = target->GetROP2();
    if (xorMode) target->SetROP2(R2_XORPEN);
    m_shape->Draw(target, transform);
    target->SetROP2(rop);
    SetDisplayRect(m_shape->DisplayRect());
}

// ----- record -----

void CShapeCtl::Save(BinaryWriter& w, ItemKind kind) const {
    CCtl::Save(w, kind);
    w.U8(m_shape ? 1 : 0);
    if (!m_shape) return;
    // The flag promises a record: one the shape would leave out (an
    // External Text without a source, as a list drops it) is written whole.
    const qint64 at = w.Pos();
    m_shape->SaveWhole(w);
    // A flag of 1 with nothing after it would make Load take the next bytes of the stream for a
    // shape kind.
    if (w.Pos() == at)
        throw RecordWriteError(
            QStringLiteral("the figure of form %1 writes no record").arg(ItemId()));
}

void CShapeCtl::Load(BinaryReader& r) {
    CCtl::Load(r);
    // The old shape goes before the flag is read, so a record with flag 0 leaves the form without
    // one.
    m_shape.reset();
    if (r.U8() == 0) return;
    const qint64 at = r.Pos();
    const ItemKind kind = r.U16();
    std::unique_ptr<CSkvItem> shape = CreateItemByKind(kind, &Context());
    if (!shape) r.FailAt(at, QStringLiteral("shape kind %1 cannot be read").arg(kind));
    // The figure is a static form; a channel-bound one here would nest
    // forms without end.
    if (!shape->IsStatic())
        r.FailAt(at, QStringLiteral("kind %1 cannot be the shape of a form").arg(kind));
    shape->Load(r);
    // The form's own rectangle stays as stored, so that it saves back the same.
    m_shape = std::move(shape);
}

void CShapeCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CCtl::CopyFrom(source);
    const auto* other = dynamic_cast<const CShapeCtl*>(&source);
    if (!other || !other->m_shape) return;
    // Equal kinds are copied in place, which keeps pointers obtained from Shape() valid; otherwise
    // a clone replaces the old shape and destroys it.
    if (m_shape && m_shape->GetKind() == other->m_shape->GetKind())
        m_shape->CopyFrom(*other->m_shape);
    else
        m_shape = other->m_shape->Clone();
}
