// The transform half of the screen view: its three template dynamics and
// the mouse in the editing modes, in which the marker of the transform
// dialog's dynamic is dragged.

#include <QMouseEvent>
#include <algorithm>

#include "forms/movectl.h"
#include "forms/rotatectl.h"
#include "forms/scalectl.h"
#include "platform/ui/stringtable.h"
#include "shell/svview.h"
#include "shell/transmarkers.h"

namespace {

constexpr uint32_t kIdsPathTwoPoints = 1137;

// Zero means the mouse mode has no dynamic of its own; GetEditedDynamic then finds no index and
// returns null.
int KindOfMode(int mode) {
    switch (mode) {
        case CSvView::kModeMoving:
            return kKindMoving;
        case CSvView::kModeScaling:
            return kKindScaling;
        case CSvView::kModeRotating:
            return kKindRotating;
        default:
            return 0;
    }
}

}  // namespace

// Builds each template on first use and keeps it in the view, so later calls return the same
// object with the state earlier edits left in it. An index out of range is clamped: -1 gives the
// moving template, 5 the rotating one.
CTransCtl& CSvView::TransTemplate(int index) {
    index = std::clamp(index, 0, 2);
    if (!m_transTemplates[index]) {
        if (index == 0)
            m_transTemplates[0] = std::make_unique<CMoveCtl>();
        else if (index == 1)
            m_transTemplates[1] = std::make_unique<CScaleCtl>();
        else
            m_transTemplates[2] = std::make_unique<CRotateCtl>();
    }
    return *m_transTemplates[index];
}

// Kind 0 asks for the dynamic that belongs to the current mouse mode. The result is null outside
// the editing modes, with an empty selection or for another kind, so callers must check it.
CTransCtl* CSvView::GetEditedDynamic(uint16_t kind) {
    if (kind == 0) kind = uint16_t(KindOfMode(m_mouseMode));
    if (!IsEditingMode() || m_selection.Empty()) return nullptr;
    const int index = kind == kKindMoving     ? 0
                      : kind == kKindScaling  ? 1
                      : kind == kKindRotating ? 2
                                              : -1;
    if (index < 0) return nullptr;
    CTransCtl& t = TransTemplate(index);
    // The template is shared by all forms, so each call points it at the first selected one again;
    // a pointer kept from an earlier call follows to the new target.
    t.SetDynamicTarget(m_selection.First());
    return &t;
}

void CSvView::DrawTransformMarker(const CTransCtl& dynamic) {
    DrawOnImage([&dynamic](CDC& dc, CItemPainter&) { DrawTransMarker(dc, dynamic); });
}

void CSvView::OnTransformMouseDown(QPoint client, Qt::KeyboardModifiers mods) {
    CTransCtl* d = m_transHooks.dynamic ? m_transHooks.dynamic() : nullptr;
    if (!d || !d->Target()) return;
    const CPoint p = Mapping().ClientToScreen(client.x(), client.y());
    // The hit test has to come before BeginTransEdit: on a path it makes the hit vertex the
    // current one, which is the vertex that is then copied, removed or dragged.
    if (!HitTransMarker(*d, p.x, p.y)) return;
    TransMarkerHost host;
    host.draw = [this](const std::function<void(CDC&)>& draw) {
        DrawOnImage([&draw](CDC& dc, CItemPainter&) { draw(dc); });
    };
    host.prompts = m_prompts;
    if (m_edit.strings) host.refusalText = m_edit.strings->Text(kIdsPathTwoPoints);
    host.showVertexValue = m_transHooks.vertexValue;
    BeginTransEdit(*d, host, p.x, p.y, mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
    // Editing stays off when BeginTransEdit refuses to shorten a path, and then no drag starts and
    // the mouse is not grabbed.
    if (d->IsEditing()) {
        m_transDragged = d;
        viewport()->grabMouse();
    }
}

void CSvView::OnTransformMouseMove(QPoint client, Qt::MouseButtons buttons) {
    CTransCtl* d = m_transHooks.dynamic ? m_transHooks.dynamic() : nullptr;
    // A drag goes on only while the hook still returns the dynamic that was pressed; otherwise the
    // move is treated as plain hovering.
    if (d && m_transDragged == d && d->IsEditing() && (buttons & Qt::LeftButton)) {
        CPoint p = Mapping().ClientToScreen(client.x(), client.y());
        // The point stays on the page.
        const CSize page = ScreenSize();
        // On a page 800 wide, 812 becomes 800 and -5 becomes 0. The inner max keeps the upper
        // bound from falling below the lower one, which std::clamp does not allow.
        p.x = std::clamp(p.x, 0, std::max(0, page.cx));
        p.y = std::clamp(p.y, 0, std::max(0, page.cy));
        TransMarkerHost host;
        host.draw = [this](const std::function<void(CDC&)>& draw) {
            DrawOnImage([&draw](CDC& dc, CItemPainter&) { draw(dc); });
        };
        DragTransTo(*d, host, p.x, p.y);
        if (m_transHooks.dragged) m_transHooks.dragged();
        return;
    }
    // The cursor tells where a press would take the marker.
    bool over = false;
    if (d && d->Target()) {
        const CPoint p = Mapping().ClientToScreen(client.x(), client.y());
        auto* move = dynamic_cast<CMoveCtl*>(d);
        // HitTransMarker changes the current vertex on a hit, so hovering saves it here and puts
        // it back afterwards.
        const int32_t current = move ? move->CurrentVertex() : 0;
        over = HitTransMarker(*d, p.x, p.y) != nullptr;
        if (move) move->SetCurrentVertex(current);
    }
    viewport()->setCursor(over ? Qt::SizeAllCursor : Qt::ArrowCursor);
}

void CSvView::OnTransformMouseUp(QPoint) {
    CTransCtl* d = m_transHooks.dynamic ? m_transHooks.dynamic() : nullptr;
    if (d && m_transDragged == d && d->IsEditing()) EndTransEdit(*d);
    // The release depends on m_transDragged alone, so the grab ends even if the hook now returns
    // another dynamic or none.
    if (m_transDragged) viewport()->releaseMouse();
    m_transDragged = nullptr;
}
