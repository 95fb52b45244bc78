// The editing half of the screen view: the selection and its tracker,
// mouse and keyboard editing, the editing commands and undo.

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "forms/commandlist.h"
#include "items/itempainter.h"
#include "items/objectctl.h"
#include "platform/ui/prompts.h"
#include "platform/ui/stringtable.h"
#include "project/node.h"
#include "project/screen.h"
#include "project/undolist.h"
#include "shell/appstate.h"
#include "shell/controlleditemsdlg.h"
#include "shell/copylist.h"
#include "shell/formcreation.h"
#include "shell/svview.h"

namespace {

// The kind that the Properties command applies to: both the context menu and kCmdProperties call
// ShowProperties on a single selected form of this kind and do nothing for others.
constexpr ItemKind kKindActiveX = 240;
// The two ends of a closed range of mouse modes (4, 5 and 6) in which KeyboardNudge ignores the
// arrow keys.
constexpr int kFirstDialogMode = 4;
constexpr int kLastDialogMode = 6;

// Both ends of the kind range count. SelectInRect passes over such forms among the dynamic ones,
// so a rubber band does not pick them up; SelectAll makes no such exception.
bool IsFree(const CSkvItem& f) {
    return f.GetKind() >= kKindFreeFirst && f.GetKind() <= kKindFreeLast;
}

// What a form covers on the screen, its pen included.
CRect ExtentOf(const CSkvItem& f) {
    // Normalized because Inside compares left with left and right with right, which means nothing
    // for a rectangle with swapped edges.
    RECT r;
    f.GetRect(r);
    return CRect(r).Normalized();
}

// Edges that touch count as inside: an inner rectangle from 10 to 20 lies in an outer one from 10
// to 20. Both rectangles must be normalized by the caller.
bool Inside(const CRect& outer, const CRect& inner) {
    return outer.left <= inner.left && inner.right <= outer.right && outer.top <= inner.top &&
           inner.bottom <= outer.bottom;
}

// The commands of pasted or copied forms name the copies in place of
// their sources.
void RetargetCommands(const std::vector<CSkvItem*>& sources, const std::vector<CSkvItem*>& copies) {
    // The two lists run in parallel: the form at index i of copies was made from the one at index
    // i of sources. Each copy gets both complete lists, since a command in one form may name
    // another form of the same group. Forms without a CCommandList are passed over.
    for (CSkvItem* copy : copies)
        if (auto* ctl = dynamic_cast<CCtl*>(copy))
            if (auto* list = dynamic_cast<CCommandList*>(ctl->Commands()))
                list->RetargetCopies(sources, copies);
}

}  // namespace

// Gives the shift for pasted forms: 20 units each way, or whatever brings the upper left corner to
// the paste point. The shift is then cut so that the right and bottom edges stay on the screen.
// With edges at 700 and 790 on a screen 800 wide, 790 + 20 is 810, so dx becomes 800 - 790 = 10.
// The left and top edges are not checked: bounds larger than the screen would end up at negative
// coordinates, which is why OnPaste refuses them first.
CPoint PasteOffset(const CRect& bounds, CSize screen, const std::optional<CPoint>& pastePoint) {
    const CRect b = bounds.Normalized();
    int dx = 20, dy = 20;
    if (pastePoint) {
        dx = SatSub(pastePoint->x, b.left);
        dy = SatSub(pastePoint->y, b.top);
    }
    // The sum is made in 64 bits so that a right edge near the int limit cannot wrap round and
    // pass the test.
    if (int64_t(b.right) + dx > screen.cx) dx = SatSub(screen.cx, b.right);
    if (int64_t(b.bottom) + dy > screen.cy) dy = SatSub(screen.cy, b.bottom);
    return CPoint(dx, dy);
}

// ----- helpers -----

bool CSvView::Emulating() const {
    // A view that was given no application state counts as editing, not as emulating.
    return m_edit.state && m_edit.state->emulation;
}

// Null when the view has no screen. Methods that test this result may use m_screen afterwards
// without a test of its own.
CObjectCtl* CSvView::Root() const {
    return m_screen ? &m_screen->Root() : nullptr;
}

CUndoList* CSvView::UndoList() const {
    return m_screen ? &m_screen->UndoList() : nullptr;
}

void CSvView::SetNodeModified() {
    if (m_node) m_node->SetModified(true);
}

// The fallback serves both a missing string table and an id whose text comes back empty.
QString CSvView::String(uint32_t id, const char* fallback) const {
    const QString text = m_edit.strings ? m_edit.strings->Text(id) : QString();
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

// Snapping follows the conversion, so the grid belongs to the screen and does not shift with the
// scroll position.
CPoint CSvView::SnappedScreenPoint(QPoint client) const {
    CPoint p = Mapping().ClientToScreen(client.x(), client.y());
    if (m_edit.state) m_edit.state->SnapPointToGrid(p);
    return p;
}

// Gathers what AdjustTrackerRect needs to hold a dragged rectangle to the screen and the grid. The
// scroll position is copied, so the result is good for one step and has to be made again after
// scrolling. The snap function keeps a pointer to the application state, which must outlive it.
TrackLimits CSvView::Limits() const {
    const ScreenMapping map = Mapping();
    TrackLimits l;
    l.screenWidth = ScreenSize().cx;
    l.screenHeight = map.screenHeight;
    l.scrollX = map.scrollX;
    l.scrollY = map.scrollY;
    if (const CSvAppState* st = m_edit.state)
        l.snap = [st](CRect& r, bool both) { st->SnapRectToGrid(r, both); };
    return l;
}

// Listeners of FormRectShown get screen coordinates, while the tracker works in client ones, hence
// the conversion here.
void CSvView::ShowFormRect(const CRect& clientRect) {
    const ScreenMapping map = Mapping();
    emit FormRectShown(ClientToScreenRect(clientRect, map.screenHeight, map.scrollX, map.scrollY));
}

// Static children are asked before dynamic ones and the first hit wins, so where vertices coincide
// the earlier form in that order is taken.
CSkvItem* CSvView::VertexHit(CPoint p) const {
    CObjectCtl* root = Root();
    if (!root) return nullptr;
    // The root's vertex test, asked child by child to learn whose vertex it is.
    for (const CObjectCtl::ChildList* list : {&root->StaticChildren(), &root->DynamicChildren()})
        for (const auto& child : *list)
            if (child->HitVertex(p.x, p.y)) return child.get();
    return nullptr;
}

// ----- the selection -----

void CSvView::AddToSelection(CSkvItem* form) {
    if (CObjectCtl* root = Root()) m_selection.Add(form, *root);
}

// Selects the form at p, or takes it out of the selection when it is there already and keep is
// false. A caller that knows the form passes it and p is then not used, as GroupToObject does with
// (0, 0). The result is 1 when a form was found, even if nothing changed, and 0 otherwise;
// OnSelectMouseDown starts a rubber band on 0.
int CSvView::SelectAt(CPoint p, bool keep, bool vertex, CSkvItem* form) {
    CObjectCtl* root = Root();
    if (!root) return 0;
    if (!form) {
        m_painter.SetViewWindow(m_id);
        form = vertex ? VertexHit(p) : root->HitTest(p.x, p.y, false, nullptr);
        if (!form) return 0;
    }
    // Without Shift the new form replaces the old selection, with Shift it joins it. The Shift
    // state comes from m_mods, which the mouse handlers store before they get here.
    if (!form->IsFormSelected()) {
        emit SelectionAboutToChange();
        if (!(m_mods & Qt::ShiftModifier)) ClearSelection(false);
        if (vertex) {
            if (!form->CanEditVertices()) return 0;
            form->SetEditState(CSkvItem::kEditVertices);
            m_vertexEditing = true;
            m_vertexDrag = false;
        } else {
            form->SetEditState(CSkvItem::kEditSelected);
        }
        // Asked before the form is added: the toolbar follows the first form of a selection, not
        // the ones that join it later.
        if (m_selection.Empty()) SyncToolbarToForm(form);
        AddToSelection(form);
        OnSelectionChanged(true, true);
        if (!hasFocus()) setFocus();
    } else if (!keep && (form->EditState() == CSkvItem::kEditSelected ||
                         (form->EditState() == CSkvItem::kEditVertices && vertex))) {
        emit SelectionAboutToChange();
        m_vertexEditing = false;
        form->SetEditState(CSkvItem::kEditIdle);
        m_selection.Remove(form);
        OnSelectionChanged(true, true);
    }
    return 1;
}

// Walks the dynamic forms from the end, because the end of the list is the front of the drawing
// order and the form on top must win. The edges of the rectangle count as hits. Forms that are
// hidden or show no child window are passed over, and in emulation there is no answer at all.
CSkvItem* CSvView::WindowFormAt(CPoint p) const {
    CObjectCtl* root = Root();
    if (!root || Emulating()) return nullptr;
    const CObjectCtl::ChildList& forms = root->DynamicChildren();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        auto* form = dynamic_cast<CCtl*>(it->get());
        if (!form || !form->ShowsChildWindow() || !form->IsVisible()) continue;
        const CRect r = form->ItemRect().Normalized();
        if (r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom) return form;
    }
    return nullptr;
}

// Drops the selection and, with deleteForms, takes its forms off the screen through an undo step.
// A drag under way is forgotten even when nothing is selected, but the signals are sent just when
// there was something to clear. There is no test for emulation here: commands that delete must
// make it themselves, as OnCut and OnEditCommand do.
void CSvView::ClearSelection(bool deleteForms) {
    m_drag = Drag::None;
    m_tracking = false;
    if (m_selection.Empty()) return;
    emit SelectionAboutToChange();
    CObjectCtl* root = Root();
    // A copy, so that the loop and the undo step work on a list that does not depend on
    // m_selection.
    const std::vector<CSkvItem*> forms = m_selection.Items();
    for (CSkvItem* f : forms) {
        f->SetEditState(CSkvItem::kEditIdle);
        f->InvalidateRect(nullptr);
    }
    if (deleteForms && root) {
        // The step takes the forms off the screen and keeps them.
        m_screen->UndoList().AddUndoAction(CUndoList::kDelete, root, nullptr, forms);
        root->ClearLastAdded();
        SetNodeModified();
    }
    m_selection.Clear();
    m_selCount = 0;
    InvalidateScreenRect(m_bounds);
    m_vertexEditing = false;
    m_vertexDrag = false;
    emit FormRectShown(std::nullopt);
    emit SelectionChanged();
}

// One form that cannot be resized fixes the size of the whole selection. An empty selection gives
// true, so callers check for that case themselves.
bool CSvView::CanResizeSelection() const {
    const auto& items = m_selection.Items();
    return std::all_of(items.begin(), items.end(),
                       [](const CSkvItem* f) { return f->CanResize(false); });
}

// Brings everything derived from the selection up to date: the bounds, the count, the tracker's
// rectangle and whether it can be resized. It has to follow a change of the selected forms or of
// their rectangles, because BeginTrack stores the forms' positions relative to m_bounds and would
// otherwise start from old ones.
void CSvView::OnSelectionChanged(bool, bool) {
    if (m_selection.Empty()) {
        InvalidateScreenRect(m_bounds);
        m_selCount = 0;
        emit FormRectShown(std::nullopt);
        emit SelectionChanged();
        return;
    }
    m_tracker.m_resizable = CanResizeSelection();
    CRect bounds;
    CFormSelection::GetSelectionBounds(m_selection.Items(), bounds);
    // The old bounds must be invalidated before m_bounds is overwritten, or the marks round the
    // former place would not be repainted.
    InvalidateScreenRect(m_bounds);
    InvalidateScreenRect(bounds);
    m_bounds = bounds;
    m_selCount = m_selection.Count();
    const ScreenMapping map = Mapping();
    m_tracker.m_rect = ScreenToClientRect(bounds, map.screenHeight, map.scrollX, map.scrollY);
    emit FormRectShown(bounds);
    emit SelectionChanged();
}

// Replaces the selection with the forms that lie wholly inside the rectangle; Shift plays no part
// here. Static forms are measured by their item rectangle, dynamic ones by their outline with the
// pen, and an Object with a window again by its item rectangle. Statics are appended before
// dynamics, so the anchor is the first static form if there is one.
void CSvView::SelectInRect(const CRect& screenRect) {
    emit SelectionAboutToChange();
    CObjectCtl* root = Root();
    ClearSelection(false);
    if (!root) return;
    const CRect area = screenRect.Normalized();
    for (const auto& f : root->StaticChildren())
        if (Inside(area, f->ItemRect().Normalized())) {
            f->SetEditState(CSkvItem::kEditSelected);
            m_selection.Append(f.get());
        }
    for (const auto& f : root->DynamicChildren()) {
        if (IsFree(*f)) continue;
        const auto* object = dynamic_cast<const CObjectCtl*>(f.get());
        const CRect r = object && object->HasWindow() ? f->ItemRect().Normalized() : ExtentOf(*f);
        if (!Inside(area, r)) continue;
        f->SetEditState(CSkvItem::kEditSelected);
        // The state is read back because a dynamic form may not have taken it; such a form stays
        // out of the selection.
        if (f->IsFormSelected()) m_selection.Append(f.get());
    }
    m_selection.SetAnchor(m_selection.First());
    if (m_selection.Count() == 1) SyncToolbarToForm(m_selection.First());
    OnSelectionChanged(false, true);
    if (!hasFocus()) setFocus();
}

// Adds whole lists to the selection; forms of the other list that were selected before stay
// selected. The vector starts with the old selection, so a form that was selected already appears
// in it twice when it is handed to SetInListOrder.
void CSvView::SelectAll(bool statics, bool dynamics) {
    CObjectCtl* root = Root();
    if (!root) return;
    AbandonNewForm();
    emit SelectionAboutToChange();
    // One pass over the lists, however many forms the screen holds.
    std::vector<CSkvItem*> forms = m_selection.Items();
    const auto take = [&](const CObjectCtl::ChildList& list) {
        for (const auto& f : list) {
            // A form that is selected already keeps its state, for example vertex editing.
            if (!f->IsFormSelected()) f->SetEditState(CSkvItem::kEditSelected);
            forms.push_back(f.get());
        }
    };
    if (dynamics) take(root->DynamicChildren());
    if (statics) take(root->StaticChildren());
    // Has to be read before SetInListOrder fills the selection, since the anchor is chosen here
    // just for a selection that was empty.
    const bool wasEmpty = m_selection.Empty();
    m_selection.SetInListOrder(forms, *root);
    if (wasEmpty && !forms.empty()) {
        // The first form added to an empty selection: the first dynamic one
        // when those were asked for.
        m_selection.SetAnchor(dynamics && !root->DynamicChildren().empty()
                                  ? root->DynamicChildren().front().get()
                                  : m_selection.First());
    }
    OnSelectionChanged(false, false);
    OnSelectionChanged(false, true);
    if (!hasFocus()) setFocus();
}

void CSvView::SyncToolbarToForm(const CSkvItem* form) {
    if (!form) return;
    if (const std::optional<ToolbarChoice> choice = ToolbarChoiceOf(*form))
        emit ToolVariantChosen(*choice);
}

// ----- tracking -----

void CSvView::BeginTrack(int handle) {
    // Starts a move or a resize: the forms store their positions relative to m_bounds, and
    // FitToRect in ApplyTrackerRect later places them from that. m_bounds must therefore be
    // current. Each BeginTrack needs an EndTrack, which puts the forms back from kEditTracked to
    // kEditSelected.
    m_tracking = true;
    for (CSkvItem* f : m_selection.Items()) {
        f->SetEditState(CSkvItem::kEditTracked);
        f->StoreRelativePos(m_bounds, handle);
    }
    // From the bounds to the same bounds, so the first outlines drawn fall where the forms are
    // now.
    m_trackGeometry = TrackingGeometry(m_bounds, m_bounds);
}

// Moves the outlines one step while the forms themselves stay put. The order matters: DrawMarks
// inverts pixels, so the first call must run with the old m_dragRect and m_trackGeometry to take
// away exactly what the last step drew.
void CSvView::TrackTo(const CRect& clientRect) {
    if (clientRect == m_dragRect) return;
    FlushImage();
    DrawMarks();  // the outlines of the last step go
    m_dragRect = clientRect;
    const ScreenMapping map = Mapping();
    // Computed from the bounds at the start of the drag and not from the last step, so rounding
    // does not build up over a long drag.
    m_trackGeometry = TrackingGeometry(
        m_bounds, ClientToScreenRect(clientRect, map.screenHeight, map.scrollX, map.scrollY));
    DrawMarks();
    viewport()->update();
    ShowFormRect(clientRect);
}

// Ends what BeginTrack began. With apply the forms go to m_dragRect, which the caller must have
// set; without it nothing needs to be put back, since a drag moves outlines and not forms.
void CSvView::EndTrack(bool apply) {
    m_tracking = false;
    for (CSkvItem* f : m_selection.Items()) f->SetEditState(CSkvItem::kEditSelected);
    if (apply) {
        m_tracker.m_rect = m_dragRect;
        ApplyTrackerRect();
    }
    // The image is rebuilt rather than cleared of its marks by another inversion, because the
    // forms below may have moved.
    m_imageDirty = true;
    viewport()->update();
}

// Fits the selected forms into the tracker's rectangle. It relies on the relative positions that
// BeginTrack stored, so it cannot be called without that step.
void CSvView::ApplyTrackerRect() {
    CObjectCtl* root = Root();
    if (!root || m_selection.Empty()) return;
    const ScreenMapping map = Mapping();
    const CRect r =
        ClientToScreenRect(m_tracker.m_rect, map.screenHeight, map.scrollX, map.scrollY);
    // Recorded before the first form moves, so that the step holds the old positions.
    m_screen->UndoList().AddUndoAction(CUndoList::kProps, root, nullptr, m_selection.Items());
    for (CSkvItem* f : m_selection.Items()) {
        // Invalidated before and after the fit: the first call covers the place the form leaves,
        // the second the place it reaches.
        f->InvalidateRect(nullptr);
        f->FitToRect(r);
        f->InvalidateRect(nullptr);
    }
    InvalidateScreenRect(m_bounds);
    m_bounds = r;
    InvalidateScreenRect(m_bounds);
    SetNodeModified();
    emit FormRectShown(r);
}

// Draws the tracker, the drag outlines and the rubber band into the image by inverting it. Calls
// work in pairs: whoever changes the drag state calls it once before the change to erase and once
// after it to draw.
void CSvView::DrawMarks() {
    if (!m_screen || m_image.isNull()) return;
    // Every mark goes on one mask first, which then inverts the image once:
    // marks that meet (a single form's outline on the tracker's frame) do
    // not cancel each other, and a second call takes them all away again.
    QImage mask(m_image.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    bool any = false;
    {
        QPainter p(&mask);
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen makes drawRect cover one pixel more than the given size, hence the minus
        // one: a rectangle at 5 that is 10 wide covers pixels 5 to 14. An empty one is held at
        // size 0 and does not turn negative.
        const auto outline = [&](const CRect& c) {
            p.drawRect(
                QRect(c.left, c.top, std::max(0, c.Width() - 1), std::max(0, c.Height() - 1)));
            any = true;
        };
        const ScreenMapping map = Mapping();
        if (m_tracking && m_drag == Drag::Tracker) {
            outline(m_dragRect.Normalized());
            // Each form's rectangle where the tracker would put it.
            for (CSkvItem* f : m_selection.Items()) {
                const CRect r = f->ItemRect().Normalized();
                // Mapping two opposite corners is enough, because the result is shown as an
                // upright rectangle.
                CPoint corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
                ApplyGeometry(corners, corners, 2, &m_trackGeometry);
                const CRect moved(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
                outline(ScreenToClientRect(moved, map.screenHeight, map.scrollX, map.scrollY));
            }
        } else if (!m_selection.Empty() &&
                   !(m_selection.Count() == 1 &&
                     m_selection.First()->EditState() == CSkvItem::kEditVertices)) {
            // A form in vertex editing shows its vertices instead.
            m_tracker.Draw(p);
            any = true;
        }
        if (m_controlled && m_controlled->DrawTrackers(p, Mapping())) any = true;
        if (m_drag == Drag::RubberBand) {
            p.setPen(QPen(Qt::white, 1, Qt::DotLine));
            const CRect c = m_dragRect.Normalized();
            // A band without size draws nothing. Right after the press m_dragRect is such a band,
            // so the erasing call of the first mouse move leaves no stray mark. A band with one
            // side only is still shown as a line.
            if (c.Width() > 0 || c.Height() > 0) outline(c);
        }
    }
    if (!any) return;
    QPainter p(&m_image);
    // White inverts a pixel and transparent black leaves it alone: 102030 becomes EFDFCF, and a
    // second pass turns that back into 102030.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.drawImage(0, 0, mask);
}

// ----- mouse -----

void CSvView::mousePressEvent(QMouseEvent* event) {
    // The placement band goes before anything else can draw. A form tool that takes the press ends
    // the handling, and m_mods then keeps the value of the last event that got past the tool.
    ErasePlacementBand();
    if (event->button() == Qt::LeftButton && m_screen && !Emulating() && m_edit.bringScreenForward)
        m_edit.bringScreenForward();
    if (m_creation && m_creation->MousePress(event)) return;
    m_mods = event->modifiers();
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(pos, event->modifiers());
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(pos, event->globalPosition().toPoint());
    event->accept();
}

void CSvView::mouseMoveEvent(QMouseEvent* event) {
    TrackPlacementBand(event->position().toPoint());
    if (m_creation && m_creation->MouseMove(event)) return;
    m_mods = event->modifiers();
    OnMouseMove(event->position().toPoint(), event->buttons(), event->modifiers());
    event->accept();
}

void CSvView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_creation && m_creation->MouseRelease(event)) return;
    m_mods = event->modifiers();
    if (event->button() == Qt::LeftButton) OnLButtonUp(event->position().toPoint());
    event->accept();
}

void CSvView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Form tools count the second press of a double click as a click.
    if (m_creation && m_creation->MousePress(event)) return;
    m_mods = event->modifiers();
    if (event->button() == Qt::LeftButton) OnLButtonDblClk(event->position().toPoint());
    event->accept();
}

void CSvView::OnLButtonDown(QPoint client, Qt::KeyboardModifiers mods) {
    // Form tools take the click first (their part), then the selection.
    if (!m_screen) return;
    // m_lastClick is a snapped screen point and serves hit tests, also the one on release.
    // m_lastMouse stays in client coordinates, because the Ctrl key handlers replay it as a mouse
    // move.
    m_lastClick = SnappedScreenPoint(client);
    m_lastMouse = client;
    emit FormRectShown(CRect(m_lastClick.x, m_lastClick.y, m_lastClick.x, m_lastClick.y));
    m_formTip.Hide(viewport());
    if (Emulating()) {  // clicks in emulation go to the forms' commands
        EmulLButtonDown(m_lastClick);
        return;
    }
    // Ctrl with a press scrolls that point to the middle, but just while nothing is selected; with
    // a selection Ctrl belongs to the drag constraints.
    if ((mods & Qt::ControlModifier) && m_mouseMode == kModeSelect && m_selection.Empty()) {
        CenterOnPoint(client.x(), client.y());
        return;
    }
    switch (m_mouseMode) {
        case kModeSelect:
            OnSelectMouseDown(client, mods);
            break;
        case kModePick:
            PickControlledItem(m_lastClick);
            break;
        default:
            if (IsEditingMode()) OnTransformMouseDown(client, mods);
            break;
    }
}

// Decides what the press starts, in this order: a drag of the tracker, a drag of a vertex, a
// change of the selection, a rubber band. The tracker comes first so that pressing on a selected
// form can move it. Whether that form should be deselected instead is settled in OnSelectMouseUp,
// once it is known that nothing moved.
void CSvView::OnSelectMouseDown(QPoint client, Qt::KeyboardModifiers mods) {
    const int x = client.x(), y = client.y();
    if (!m_vertexEditing && !m_selection.Empty() && m_tracker.IsGrab(x, y)) {
        m_drag = Drag::Tracker;
        m_dragHandle = m_tracker.HitTest(x, y);
        m_dragStart = client;
        // Both rectangles start equal; on release a difference between them tells a drag from a
        // click.
        m_dragStartRect = m_dragRect = m_tracker.m_rect;
        FlushImage();
        BeginTrack(m_dragHandle);
        RedrawImage();
        return;
    }
    if (m_vertexEditing && m_selection.Count() == 1) {
        // The vertex under the press is the one a drag moves.
        CSkvItem* f = m_selection.First();
        if (f->HitVertex(m_lastClick.x, m_lastClick.y)) {
            m_drag = Drag::Vertex;
            // Cleared so that the first move of this drag records the undo step. A press without a
            // move then leaves no step behind.
            m_vertexDrag = false;
            return;
        }
    }
    // A form's child window lies over whatever the view draws there: a
    // click on it selects that form, not one whose outline runs beneath.
    const bool vertex = mods & Qt::AltModifier;
    // Takes the unsnapped point, because a window covers exact pixels and snapping could carry the
    // point across its edge. With Alt the press is about vertices, so windows are not asked.
    CSkvItem* window = vertex ? nullptr : WindowFormAt(Mapping().ClientToScreen(x, y));
    if (SelectAt(m_lastClick, false, vertex, window)) {
        if (m_vertexEditing && m_selection.Count() == 1 &&
            m_selection.First()->HitVertex(m_lastClick.x, m_lastClick.y)) {
            m_drag = Drag::Vertex;
            m_vertexDrag = false;
        }
        return;
    }
    // The old selection stays until a band with an area is released, so a plain click on an empty
    // spot does not clear it.
    m_drag = Drag::RubberBand;
    m_dragStart = client;
    m_dragRect = CRect(x, y, x, y);
}

void CSvView::OnMouseMove(QPoint client, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    m_lastMouse = client;
    if (m_screen && Emulating()) {
        EmulMouseMove(client);
        return;
    }
    if (!m_screen) return;
    if (m_mouseMode == kModeSelect) OnSelectMouseMove(client, mods);
    if (IsEditingMode()) {
        OnTransformMouseMove(client, buttons);
        return;
    }
    // With a button down or a drag under way the shape stays as it was when the drag began.
    if (!(buttons & Qt::LeftButton) && m_drag == Drag::None) {
        // The cursor tells what a press would do.
        const int hit = m_selection.Empty() ? CFormTracker::kHitNothing
                                            : m_tracker.HitTest(client.x(), client.y());
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (hit == CFormTracker::kTopLeft || hit == CFormTracker::kBottomRight)
            shape = Qt::SizeFDiagCursor;
        else if (hit == CFormTracker::kTopRight || hit == CFormTracker::kBottomLeft)
            shape = Qt::SizeBDiagCursor;
        else if (hit == CFormTracker::kTop || hit == CFormTracker::kBottom)
            shape = Qt::SizeVerCursor;
        else if (hit == CFormTracker::kLeft || hit == CFormTracker::kRight)
            shape = Qt::SizeHorCursor;
        else if (hit == CFormTracker::kMiddle && m_tracker.IsGrab(client.x(), client.y()))
            shape = Qt::SizeAllCursor;
        viewport()->setCursor(shape);
    }
}

void CSvView::OnSelectMouseMove(QPoint client, Qt::KeyboardModifiers mods) {
    switch (m_drag) {
        case Drag::Tracker: {
            const QPoint d = client - m_dragStart;
            // Uses the rectangle at the press and the whole distance since then. Adding small
            // steps to the last rectangle could lose them to the grid: on a grid of 10, three
            // moves of 3 add up to 9, while each 3 alone might snap back to nothing.
            CRect r = CFormTracker::DragRect(m_dragStartRect, m_dragHandle, d.x(), d.y());
            r = AdjustTrackerRect(m_dragHandle, r, mods & Qt::ControlModifier, Limits());
            TrackTo(r);
            break;
        }
        case Drag::RubberBand: {
            // The same pair of DrawMarks calls as in TrackTo, round the change of m_dragRect. The
            // band may have swapped edges here; it is normalized where it is drawn and where it is
            // used.
            FlushImage();
            DrawMarks();
            m_dragRect = CRect(m_dragStart.x(), m_dragStart.y(), client.x(), client.y());
            DrawMarks();
            viewport()->update();
            break;
        }
        case Drag::Vertex: {
            CSkvItem* f = m_selection.First();
            if (!f) break;
            const CPoint p = SnappedScreenPoint(client);
            // One step for the whole drag, taken before the first MoveVertex so that it holds the
            // old shape. OnLButtonUp clears the flag again.
            if (!m_vertexDrag) {
                m_screen->UndoList().AddUndoAction(CUndoList::kProps, Root(), nullptr,
                                                   m_selection.Items());
                SetNodeModified();
                m_vertexDrag = true;
            }
            if (f->MoveVertex(p.x, p.y)) OnSelectionChanged(false, false);
            break;
        }
        case Drag::None:
            if (m_vertexEditing && m_selection.Count() == 1) {
                const CPoint p = SnappedScreenPoint(client);
                // The result is dropped: the call is made for its effect on the form under the
                // pointer, not for the answer.
                m_selection.First()->HitVertex(p.x, p.y);
            }
            break;
    }
}

void CSvView::OnLButtonUp(QPoint client) {
    if (m_screen && Emulating()) {
        EmulLButtonUp(client);
        return;
    }
    if (m_mouseMode == kModeSelect) OnSelectMouseUp(client);
    if (IsEditingMode()) OnTransformMouseUp(client);
    m_vertexDrag = false;
}

void CSvView::OnSelectMouseUp(QPoint) {
    // m_drag is cleared first so that the code run from here finds no drag. The tracker case sets
    // it again while EndTrack runs, for the marks that are still on the image.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    switch (drag) {
        case Drag::Tracker: {
            // A drag that comes back to its starting rectangle counts as a click: it records no
            // undo step and goes to SelectAt, which takes the form under the press out of the
            // selection.
            const bool changed = !(m_dragRect == m_dragStartRect);
            m_drag = Drag::Tracker;  // the outlines are still on the image
            EndTrack(changed);
            m_drag = Drag::None;
            if (changed)
                OnSelectionChanged(false, false);  // the bounds of where the forms went
            else
                SelectAt(m_lastClick, false, false, nullptr);
            RedrawImage();
            break;
        }
        case Drag::RubberBand: {
            m_imageDirty = true;
            viewport()->update();
            const CRect c = m_dragRect.Normalized();
            // Both sides must be longer than zero; a band that is just a line selects nothing and
            // leaves the old selection alone.
            if (c.Width() > 0 && c.Height() > 0) {
                const ScreenMapping map = Mapping();
                SelectInRect(ClientToScreenRect(c, map.screenHeight, map.scrollX, map.scrollY));
            }
            break;
        }
        default:
            break;
    }
}

void CSvView::OnRButtonDown(QPoint client, QPoint global) {
    if (m_screen && Emulating()) {
        RightClickJump(client);
        return;
    }
    if (!m_screen || m_mouseMode == kModePick) return;
    // Taken before the menu opens, so a paste goes to where the button was pressed and not to
    // where the pointer ended up on the menu.
    const CPoint p = Mapping().ClientToScreen(client.x(), client.y());
    if (!m_edit.contextMenu) return;
    const CommandId id = m_edit.contextMenu(global);
    if (id == 0) return;
    if (id == kCmdProperties) {
        if (m_selection.Count() == 1 && m_selection.First()->GetKind() == kKindActiveX)
            m_selection.First()->ShowProperties(m_id);
        return;
    }
    // Kept until OnPaste runs, which uses the point once and forgets it.
    if (id == kCmdPaste) m_pastePoint = p;
    // Handed on from the event loop, not from inside this handler.
    QTimer::singleShot(0, this, [this, id] {
        if (m_edit.postCommand) m_edit.postCommand(id);
    });
}

// ----- keyboard -----

void CSvView::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Escape:
            AbandonNewForm();
            event->accept();
            return;
        case Qt::Key_Control:
            // The Ctrl constraints apply at once, not at the next mouse move.
            // (Whether a Ctrl press carries its own modifier is the platform's.)
            if (m_drag == Drag::Tracker)
                OnSelectMouseMove(m_lastMouse, event->modifiers() | Qt::ControlModifier);
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // In emulation the arrows go on to the base class, which scrolls the view with them.
            if (Emulating()) break;
            KeyboardNudge(event->key() == Qt::Key_Left    ? -1
                          : event->key() == Qt::Key_Right ? 1
                                                          : 0,
                          event->key() == Qt::Key_Up     ? -1
                          : event->key() == Qt::Key_Down ? 1
                                                         : 0,
                          shift);
            event->accept();
            return;
        default:
            break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CSvView::keyReleaseEvent(QKeyEvent* event) {
    // Ctrl is masked out of the modifiers because the release event may still carry it; the
    // constraint then ends at once and not at the next mouse move.
    if (event->key() == Qt::Key_Control && m_drag == Drag::Tracker)
        OnSelectMouseMove(m_lastMouse, event->modifiers() & ~Qt::ControlModifier);
    QAbstractScrollArea::keyReleaseEvent(event);
}

// Moves or resizes the selection by one unit, or by one grid step when snapping is on. With
// nothing selected the arrows move the mouse pointer instead. With the pointer on a handle they
// drag that handle, with Shift they change the size, and otherwise they move the forms.
void CSvView::KeyboardNudge(int dx, int dy, bool shift) {
    if (!m_screen || Emulating() || m_drag != Drag::None ||
        (m_mouseMode >= kFirstDialogMode && m_mouseMode <= kLastDialogMode))
        return;
    if (const CSvAppState* st = m_edit.state; st && st->snapOn && st->snapStep > 0) {
        dx *= st->snapStep;
        dy *= st->snapStep;
    }
    if (m_selection.Empty()) {
        QCursor::setPos(QCursor::pos() + QPoint(dx, dy));
        return;
    }
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    const int hit = m_tracker.HitTest(cursor.x(), cursor.y());
    // Relies on the handle constants running without a gap from kTopLeft to kLeft, with the middle
    // outside that range.
    const bool onHandle = hit >= CFormTracker::kTopLeft && hit <= CFormTracker::kLeft;
    const TrackLimits limits = Limits();
    const auto offScreen = [&](const CRect& c) {
        const CRect s = ClientToScreenRect(c, limits.screenHeight, limits.scrollX, limits.scrollY);
        return s.left < 0 || s.top < 0 || s.right > limits.screenWidth ||
               s.bottom > limits.screenHeight;
    };
    CRect r = m_tracker.m_rect;
    int handle = CFormTracker::kMiddle;
    if (onHandle) {
        handle = hit;
        r = AdjustTrackerRect(CFormTracker::kTopLeft, CFormTracker::DragRect(r, hit, dx, dy), false,
                              limits);
    } else if (shift) {
        // Shift: the right and upper edges move.
        if (!CanResizeSelection()) return;
        r.right = SatAdd(r.right, dx);
        r.top = SatAdd(r.top, dy);
        // A step that would leave nothing of the rectangle is dropped: with a width of 1, Shift
        // and Left would give 0.
        if (r.Width() < 1 || r.Height() < 1) return;
        handle = CFormTracker::kTopRight;
        r = AdjustTrackerRect(CFormTracker::kTopLeft, r, false, limits);
    } else {
        // A move keeps the size; a step past the screen's edge is dropped.
        r.OffsetRect(dx, dy);
        // Dropped whole, not shortened: with a grid step of 10 and 4 units left to the edge, the
        // forms stay where they are.
        if (offScreen(r)) return;
        r = AdjustTrackerRect(CFormTracker::kMiddle, r, false, limits);
    }
    // Leaves before BeginTrack, so a key press that changes nothing adds no undo step.
    if (r == m_tracker.m_rect) return;
    // The same path as a mouse drag, done in one go. m_dragRect must be set between the two calls
    // because EndTrack applies it. m_drag stays None, so no outlines are drawn.
    BeginTrack(handle);
    m_dragRect = r;
    EndTrack(true);
    OnSelectionChanged(false, false);
    // The pointer follows the handle it was on, so that the next key press finds it there again.
    if (onHandle) QCursor::setPos(QCursor::pos() + QPoint(dx, dy));
}

void CSvView::SendToBack() {
    CObjectCtl* root = Root();
    if (!root || m_selection.Empty() || Emulating()) return;
    // Just the first form of the selection is moved, however many are selected.
    CSkvItem* f = m_selection.First();
    // The step moves the form to the start of its list.
    if (m_screen->UndoList().AddUndoAction(CUndoList::kZOrderToStart, root, f)) SetNodeModified();
    f->InvalidateRect(nullptr);
}

void CSvView::BringToFront() {
    CObjectCtl* root = Root();
    if (!root || m_selection.Empty() || Emulating()) return;
    CSkvItem* f = m_selection.First();
    // The end of the list is drawn last and so lies on top, which is also why WindowFormAt
    // searches backwards.
    if (m_screen->UndoList().AddUndoAction(CUndoList::kZOrderToEnd, root, f)) SetNodeModified();
    f->InvalidateRect(nullptr);
}

void CSvView::CenterOnPoint(int x, int y) {
    // In a viewport 800 wide a point at x = 500 scrolls by 500 - 400 = 100, which OnScrollBy then
    // passes through RoundScrollStep.
    OnScrollBy(x - viewport()->width() / 2, y - viewport()->height() / 2);
}

// The scroll bars hold the value to their range, so the result is read back from them: false means
// that neither bar moved, for instance at the end of the range.
bool CSvView::OnScrollBy(int dx, int dy) {
    const int oldX = horizontalScrollBar()->value(), oldY = verticalScrollBar()->value();
    horizontalScrollBar()->setValue(oldX + RoundScrollStep(dx));
    verticalScrollBar()->setValue(oldY + RoundScrollStep(dy));
    return horizontalScrollBar()->value() != oldX || verticalScrollBar()->value() != oldY;
}

// ----- editing commands -----

void CSvView::OnCopy() {
    if (m_selection.Empty() || !m_edit.copyList) return;
    // clones owns the forms and copies names them in the order of the selection. The plain
    // pointers are needed because RetargetCommands wants parallel lists.
    std::vector<std::unique_ptr<CSkvItem>> clones;
    std::vector<CSkvItem*> copies;
    for (CSkvItem* f : m_selection.Items()) {
        clones.push_back(f->Clone());
        // A clone keeps its source's identifier while it is in the list, so
        // that commands naming a copied form can be told from those naming
        // another; a paste gives every form a new one.
        if (auto* ctl = dynamic_cast<CCtl*>(clones.back().get()))
            if (const auto* source = dynamic_cast<const CCtl*>(f)) ctl->SetItemId(source->ItemId());
        clones.back()->SetEditState(CSkvItem::kEditIdle);
        clones.back()->DetachWnd();
        copies.push_back(clones.back().get());
    }
    // Done before the list is handed over, while both sides are at hand: commands among the copied
    // forms then name the copies, which live on if the sources are deleted.
    RetargetCommands(m_selection.Items(), copies);
    m_edit.copyList->Set(std::move(clones), m_id);
}

int CSvView::WarnUpsizeScreen() {
    if (m_prompts)
        m_prompts->Message(String(1083, "Upsize Screen!"), String(1092, "Error!"),
                           PromptButtons::Ok, PromptIcon::Warning);
    return 0;
}

// Clones the forms of the copy list into the root, selects them and records one undo step for
// them. Commands and bindings are set right at the end, because a command can name a form that is
// pasted later than its own.
void CSvView::OnPaste() {
    CObjectCtl* root = Root();
    if (!root || Emulating() || !m_edit.copyList || !m_edit.copyList->CanPaste()) return;
    const std::vector<CSkvItem*> sources = m_edit.copyList->Items();
    CRect bounds;
    if (!CFormSelection::GetSelectionBounds(sources, bounds)) return;
    const CSize size = ScreenSize();
    if (bounds.Width() > size.cx || bounds.Height() > size.cy) {
        // A refused paste forgets its point too, so it cannot turn up in a later paste. The
        // selection has not been touched yet and stays.
        m_pastePoint.reset();
        WarnUpsizeScreen();
        return;
    }
    ClearSelection(false);
    const CPoint d = PasteOffset(bounds, size, m_pastePoint);
    m_pastePoint.reset();
    const bool library = m_screen->Kind() != CScreen::kKindScreen;
    // Sources and the forms made of them, for the commands that name them.
    std::vector<CSkvItem*> from, to;
    const auto place = [&](std::unique_ptr<CSkvItem> form, CSkvItem* source) {
        // Read ahead of the call: C++ leaves open in which order arguments are evaluated, and form
        // is moved from in the same call.
        const bool isStatic = form->IsStatic();
        CSkvItem* added = root->AddChild(std::move(form), isStatic, m_screen);
        if (added->GetKind() == kKindObject) added->AssignNewId(*m_screen);
        added->SetOwnerWnd(m_id);
        added->RecalcRects();
        added->InvalidateRect(nullptr);
        added->SetEditState(CSkvItem::kEditSelected);
        m_selection.Append(added);
        from.push_back(source);
        to.push_back(added);
    };
    for (CSkvItem* source : sources) {
        std::unique_ptr<CSkvItem> clone = source->Clone();
        clone->Offset(d.x, d.y);
        // The source in the copy list moves along, so repeated pastes step across the screen: a
        // form at 100 is pasted at 120, then at 140. Once PasteOffset reaches the screen's edge
        // the shift becomes 0 and further copies land on the last one.
        source->Offset(d.x, d.y);
        // Blocks hold no dynamics. The style bit goes together with them, or the form would still
        // claim to have some.
        if (m_screen->Kind() == CScreen::kKindBlock && clone->HasDynamics()) {
            clone->DeleteDynamics();
            clone->SetStyle(clone->Style() & ~CSkvItem::kStyleHasDynamics);
        }
        auto* object = dynamic_cast<CObjectCtl*>(clone.get());
        if (!library || !object) {
            place(std::move(clone), source);
            continue;
        }
        // An Object pasted into a library object or block gives its forms
        // to the root and goes.
        if (object->HasWindow()) object->OffsetChildren(true);
        auto* sourceObject = dynamic_cast<CObjectCtl*>(source);
        // Statics first, then dynamics, the same order in which the loop below empties the clone,
        // so that index i pairs a child with its source. A child beyond the end of this list gets
        // a null source.
        std::vector<CSkvItem*> sourceChildren;
        if (sourceObject)
            for (const CObjectCtl::ChildList* list :
                 {&sourceObject->StaticChildren(), &sourceObject->DynamicChildren()})
                for (const auto& c : *list) sourceChildren.push_back(c.get());
        size_t i = 0;
        for (const bool st : {true, false}) {
            const auto& list = st ? object->StaticChildren() : object->DynamicChildren();
            // list refers to the Object's own list, which RemoveChild shortens each time round;
            // taking the front until it is empty therefore ends and keeps the order.
            while (!list.empty()) {
                std::unique_ptr<CSkvItem> child = object->RemoveChild(list.front().get());
                place(std::move(child), i < sourceChildren.size() ? sourceChildren[i] : nullptr);
                ++i;
            }
        }
    }
    OnSelectionChanged(true, true);
    m_mouseMode = kModeSelect;
    SetNodeModified();
    m_screen->UndoList().AddUndoAction(CUndoList::kInsert, root, nullptr, m_selection.Items());
    if (!hasFocus()) setFocus();
    m_selection.SetAnchor(m_selection.First());
    // Channel-bound forms take this root's arguments; commands name the
    // pasted forms in place of the copied ones.
    bool rebound = false;
    for (CSkvItem* f : to)
        if (!f->IsStatic())
            if (auto* ctl = dynamic_cast<CCtl*>(f)) {
                ctl->RebindToObject(*root);
                rebound = true;
            }
    std::vector<CSkvItem*> fromKnown, toKnown;
    // Forms without a known source are left out in both lists at once, which keeps them parallel.
    for (size_t i = 0; i < from.size(); ++i)
        if (from[i]) fromKnown.push_back(from[i]), toKnown.push_back(to[i]);
    RetargetCommands(fromKnown, toKnown);
    if (rebound && library) OnSelectionChanged(true, true);
}

void CSvView::OnCut() {
    if (m_selection.Empty() || Emulating()) return;
    // The copies must be made first, because ClearSelection empties the selection that OnCopy
    // reads.
    OnCopy();
    ClearSelection(true);
    SetNodeModified();
}

bool CSvView::SelectionHasObject() const {
    const auto& items = m_selection.Items();
    return std::any_of(items.begin(), items.end(),
                       [](const CSkvItem* f) { return f->GetKind() == kKindObject; });
}

// Turns the selection into one Object in three stages: the bindings of the forms are collected, a
// table with one argument per source and channel is built from them, and the forms move from the
// root into the new Object. The undo step comes last and is given the forms with their former
// places.
void CSvView::GroupToObject() {
    CObjectCtl* root = Root();
    if (!root || Emulating() || m_screen->Kind() != CScreen::kKindScreen) return;
    if (m_selection.Empty() ||
        (m_selection.Count() == 1 && m_selection.First()->GetKind() == kKindObject))
        return;
    const std::vector<CSkvItem*> forms = m_selection.Items();
    int n = 0;
    for (CSkvItem* f : forms) {
        int count = 0, apart = 0;
        f->CountBindings(count, apart);
        n += count + apart;
    }
    // Sized for the sum of both counts before collecting, since the collecting calls fill entries
    // of this array and advance used. The clamp further down keeps used within it.
    std::vector<BindingGroup> groups(size_t(std::max(n, 0)));
    int used = 0;
    std::vector<CCtl*> scratch;
    for (CSkvItem* f : forms) {
        f->CollectBindingGroups(groups, used, false, &scratch);
        f->CollectBindingGroups(groups, used, true, &scratch);
    }
    used = std::clamp(used, 0, int(groups.size()));
    // One argument per channel of a source object: the same channel number
    // bound through two sources gives two arguments.
    std::vector<std::pair<uint16_t, uint16_t>> channels;  // source, channel
    for (int i = 0; i < used; ++i) {
        const BindingGroup& g = groups[size_t(i)];
        if (g.channel == CCtl::kNoChannel) continue;
        for (const CCtl* f : g.forms) {
            // Two forms on channel 5 of source 1 give one entry, while channel 5 through sources 1
            // and 2 gives two. The order of first appearance is kept and becomes the order of the
            // arguments. Source 0 stands in where no form is known.
            const std::pair<uint16_t, uint16_t> key(f ? f->SourceId() : 0, g.channel);
            if (std::find(channels.begin(), channels.end(), key) == channels.end())
                channels.push_back(key);
        }
        if (g.forms.empty()) {
            const std::pair<uint16_t, uint16_t> key(0, g.channel);
            if (std::find(channels.begin(), channels.end(), key) == channels.end())
                channels.push_back(key);
        }
    }
    std::vector<ObjChannelRec> table;
    for (const auto& [source, channel] : channels) {
        ObjChannelRec rec;
        rec.channel = channel;
        const int k = int(table.size());
        if (!m_edit.channelById || !m_edit.channelById(rec)) {
            // Starts afresh, since a failed lookup may have left something in the record. The
            // argument then gets a made-up name from its index, such as Ch0, a maximum of 100 and
            // that index as its channel.
            rec = ObjChannelRec{};
            const std::u16string name = QStringLiteral("Ch%1").arg(k).toStdU16String();
            std::copy_n(name.begin(), std::min<size_t>(name.size(), 13), rec.name);
            rec.maximum = 100.0f;
            rec.channel = uint16_t(k);
        }
        rec.name[13] = 0;  // a name from the server is cut to 13 units
        table.push_back(rec);
    }
    auto group = std::make_unique<CObjectCtl>(&root->Context());
    group->SetObjectKind(CObjectCtl::kObject);
    group->SetOwnerWnd(m_id);
    // Where each form was, so that undoing puts it back in the drawing order.
    std::vector<int> places;
    for (CSkvItem* f : forms) {
        const auto& list = f->IsStatic() ? root->StaticChildren() : root->DynamicChildren();
        const auto it =
            std::find_if(list.begin(), list.end(), [f](const auto& c) { return c.get() == f; });
        // Found for all the forms before one is removed, because a removal shifts those behind it:
        // of forms at 2 and 3, the second would be found at 2 as well. The index counts within the
        // static or the dynamic list, whichever holds the form.
        places.push_back(int(it - list.begin()));
    }
    for (CSkvItem* f : forms) {
        f->SetEditState(CSkvItem::kEditIdle);
        f->InvalidateRect(nullptr);
        const bool isStatic = f->IsStatic();
        // Ownership goes straight from the root to the group, so the pointers in forms stay good
        // for the undo step.
        group->AddChild(root->RemoveChild(f), isStatic);
    }
    if (!table.empty()) group->SetArguments(std::move(table));
    RECT r;
    // Measured after the children are in, since the rectangle of an Object is that of its
    // children.
    group->GetRect(r);
    group->SetItemRect(CRect(r));
    group->SetEditState(CSkvItem::kEditIdle);
    auto* added = static_cast<CObjectCtl*>(root->AddChild(std::move(group), false, m_screen));
    m_screen->UndoList().AddGroupUndo(root, added, forms, places);
    // The plain Clear is enough, as the forms are idle already. SelectAt then finds an empty
    // selection and selects the new Object, whatever the last modifiers were.
    m_selection.Clear();
    SelectAt(CPoint(0, 0), false, false, added);
    SetNodeModified();
}

void CSvView::BreakObject() {
    CObjectCtl* root = Root();
    if (!root || Emulating() || m_selection.Count() != 1) return;
    auto* object = dynamic_cast<CObjectCtl*>(m_selection.First());
    if (!object || object->GetKind() != kKindObject) return;
    object->SetEditState(CSkvItem::kEditIdle);
    std::vector<CSkvItem*> dynamics;
    // Noted down before the step, which moves the children out of the Object and leaves this list
    // without them.
    for (const auto& c : object->DynamicChildren()) dynamics.push_back(c.get());
    // The step moves the children to the root and keeps the Object.
    if (!m_screen->UndoList().AddUndoAction(CUndoList::kUngroup, root, object)) return;
    object->DetachWnd();
    // Once on the screen itself, the former children need identifiers of the screen's own
    // numbering; static forms and others that are not a CCtl get none.
    for (CSkvItem* c : dynamics)
        if (auto* ctl = dynamic_cast<CCtl*>(c)) ctl->SetItemId(m_screen->NewItemId());
    m_selection.Clear();
    OnSelectionChanged(false, true);
    SetNodeModified();
    m_imageDirty = true;
    viewport()->update();
}

// ----- undo -----

bool CSvView::CanUndo() const {
    return m_screen && m_screen->UndoList().CanUndo();
}

bool CSvView::CanRedo() const {
    return m_screen && m_screen->UndoList().CanRedo();
}

void CSvView::GetUndoName(QString& text) const {
    if (!m_screen) return;
    const CUndoList& list = m_screen->UndoList();
    list.GetUndoName(text);
    // The step's name in the chosen language, when the table has it.
    if (list.CanUndo()) text = String(list.UndoNameId(), text.toUtf8().constData());
}

void CSvView::GetRedoName(QString& text) const {
    if (!m_screen) return;
    const CUndoList& list = m_screen->UndoList();
    list.GetRedoName(text);
    if (list.CanRedo()) text = String(list.RedoNameId(), text.toUtf8().constData());
}

void CSvView::Undo() {
    if (!CanUndo()) return;
    // The step may take selected forms off the screen.
    ClearSelection(false);
    // Undoing is a change as well: the node is marked modified even if the screen is back in the
    // state it was loaded in.
    if (m_screen->UndoList().Undo()) SetNodeModified();
    m_imageDirty = true;
    viewport()->update();
}

void CSvView::Redo() {
    if (!CanRedo()) return;
    // Redoing can take forms away just as undoing can, so no selected form may be held across the
    // step.
    ClearSelection(false);
    if (m_screen->UndoList().Redo()) SetNodeModified();
    m_imageDirty = true;
    viewport()->update();
}

// ----- command map -----

bool CSvView::HasEditCommand(CommandId id) const {
    // The frame has the first claim. A command it takes is reported as not handled here, which
    // keeps both OnEditCommand and OnEditUpdate away from it. The ids below must match the cases
    // in OnEditCommand: one listed here without a case there would be swallowed without effect.
    if (m_edit.frameTakes && m_edit.frameTakes(id)) return false;
    switch (id) {
        case kCmdPaste:
        case kCmdCut:
        case kCmdCopy:
        case kCmdDelete:
        case kCmdSendToBack:
        case kCmdBringToFront:
        case kCmdSelectAll:
        case kCmdSelectStatics:
        case kCmdSelectDynamics:
        case kCmdFlushSelection:
        case kCmdGroupToObject:
        case kCmdBreakObject:
        case kCmdProperties:
            return true;
        default:
            return false;
    }
}

// True means that the command belongs to this view, not that it did something: a command that
// finds nothing selected or runs in emulation still gives true, and the caller should look no
// further.
bool CSvView::OnEditCommand(CommandId id) {
    if (!HasEditCommand(id)) return false;
    switch (id) {
        case kCmdPaste:
            OnPaste();
            break;
        case kCmdCut:
            OnCut();
            break;
        case kCmdCopy:
            OnCopy();
            break;
        case kCmdDelete:
            // The test is made here because ClearSelection itself also runs in emulation.
            if (!Emulating()) ClearSelection(true);
            break;
        case kCmdSendToBack:
            SendToBack();
            break;
        case kCmdBringToFront:
            BringToFront();
            break;
        case kCmdSelectAll:
            SelectAll(true, true);
            break;
        case kCmdSelectStatics:
            SelectAll(true, false);
            break;
        case kCmdSelectDynamics:
            SelectAll(false, true);
            break;
        case kCmdFlushSelection:
            ClearSelection(false);
            break;
        case kCmdGroupToObject:
            GroupToObject();
            break;
        case kCmdBreakObject:
            BreakObject();
            break;
        case kCmdProperties:
            if (m_selection.Count() == 1 && m_selection.First()->GetKind() == kKindActiveX)
                m_selection.First()->ShowProperties(m_id);
            break;
        default:
            break;
    }
    return true;
}

bool CSvView::OnEditUpdate(CommandId id, CCmdUI& state) {
    if (!HasEditCommand(id)) return false;
    // Holds the test for the screen as well, so the cases below may use m_screen once editing or
    // selected is known to be true.
    const bool editing = m_screen && !Emulating();
    const bool selected = editing && !m_selection.Empty();
    switch (id) {
        case kCmdPaste:
            state.Enable(editing && m_edit.copyList && m_edit.copyList->CanPaste());
            break;
        case kCmdGroupToObject:
            state.Enable(selected && m_screen->Kind() == CScreen::kKindScreen &&
                         !SelectionHasObject());
            break;
        case kCmdBreakObject: {
            // First is asked just for a selection of one; otherwise the null pointer turns the
            // command off.
            const auto* object = m_selection.Count() == 1
                                     ? dynamic_cast<const CObjectCtl*>(m_selection.First())
                                     : nullptr;
            state.Enable(editing && m_screen->Kind() == CScreen::kKindScreen && object &&
                         !object->HasWindow());
            break;
        }
        case kCmdSelectAll:
        case kCmdSelectStatics:
        case kCmdSelectDynamics:
            state.Enable(editing);
            break;
        case kCmdProperties:
            state.Enable(editing && m_selection.Count() == 1 &&
                         m_selection.First()->GetKind() == kKindActiveX);
            break;
        default:
            // Cut, copy, delete, the two drawing order commands and dropping the selection: they
            // need a selected form and nothing more.
            state.Enable(selected);
            break;
    }
    return true;
}
