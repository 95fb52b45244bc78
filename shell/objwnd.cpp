/*
 * Runs the framed windows that show an object on top of a screen view, and the table that finds
 * them by id. Positions come in as screen rectangles with y growing upwards and are turned into
 * viewport pixels; mouse points go the opposite way before they reach the object. A window can end
 * in two ways: its view deletes it as a child, or the host detaches it from its object and leaves
 * the deletion to the event loop. The host therefore holds guarded pointers, and an id whose
 * window has gone finds nothing.
 */
#include "shell/objwnd.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "items/itempainter.h"
#include "items/objectctl.h"
#include "platform/gdi/painterdc.h"
#include "project/node.h"
#include "shell/svview.h"

// As a child of the viewport the window is deleted along with it, and m_view turns null by itself
// if the view goes first. It stays hidden until ShowLocalWindow shows it.
CObjWnd::CObjWnd(WindowId id, CSvView& view, CObjectCtl& object, CItemPainter& painter)
    : CFramedChildWindow(view.viewport()),
      m_id(id),
      m_view(&view),
      m_object(object),
      m_painter(painter) {
    setObjectName(QStringLiteral("CObjWnd"));
    hide();
    // The window takes no close, and maximise is not among its commands.
    SetCloseEnabled(false);
    SetMaximizeEnabled(false);
    // Moves without a button ask for the form tooltips in emulation.
    setMouseTracking(true);
    m_formTip.Create(this);
}

// With a screen height of 600, no scrolling and an item from 40 to 140 across and 100 to 250 up,
// the result starts at (40, 350) and measures 100 by 150. The answer is a null rectangle once the
// view has gone.
QRect CObjWnd::ShownRect(const CRect& itemRect) const {
    if (!m_view) return QRect();
    const ScreenMapping map = m_view->Mapping();
    const CRect r = itemRect.Normalized();
    // Screen y grows upwards: the upper edge is the larger value.
    return QRect(r.left - map.scrollX, map.screenHeight - r.bottom - map.scrollY, r.Width(),
                 r.Height());
}

void CObjWnd::InitialUpdate() {
    // The scroll bar bits are masked out of the object's style, whatever it asks for. The style is
    // set before Look is read for the frame widths below.
    SetFrameStyle(m_object.WindowStyle() & ~(WS_HSCROLL | WS_VSCROLL), m_object.WindowExStyle());
    SetCaption(m_object.Caption());
    const QRect shown = ShownRect(m_object.ItemRect());
    const WindowFrameLook& look = Look();
    // The item rectangle covers the whole window, frame included, so the frame is taken off to get
    // the client size. For 200 by 100 with borders of 3 and a top of 22, the client area is 194 by
    // 75.
    SetClientSize(QSize(shown.width() - look.Left() - look.Right(),
                        shown.height() - look.Top() - look.Bottom()));
    move(shown.topLeft());
    Redraw();
}

void CObjWnd::PlaceAt(const CRect& itemRect) {
    move(ShownRect(itemRect).topLeft());
}

void CObjWnd::PlaceOverObject() {
    if (!m_detached) PlaceAt(m_object.ItemRect());
}

// The attribute concerns mouse events only; keys still arrive while the window has the focus.
void CObjWnd::SetInputEnabled(bool on) {
    m_inputEnabled = on;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

void CObjWnd::DrawClient(QImage& image) {
    if (m_detached) return;
    PainterDC dc(&image);
    CNode* node = m_view ? m_view->Node() : nullptr;
    // The palette must be selected before the background is resolved, because PALETTEINDEX is only
    // an index into it.
    if (node) dc.SelectPalette(node->Palette());
    uint16_t background = m_object.GetColorIndex(false);
    // An answer of 0xFFFF is replaced by palette entry 0.
    if (background == 0xFFFF) background = 0;
    const COLORREF fill = dc.ResolveColor(PALETTEINDEX(background));
    image.fill(QColor(GetRValue(fill), GetGValue(fill), GetBValue(fill)));
    m_object.PrepareObjWndDC(dc, CSize(image.width(), image.height()));
    CItemPainter::DCScope scope(m_painter, &dc);
    // The painter is shared with other drawing, so its mode is put back after this full repaint.
    // The scope is declared after dc and so ends before it, which means the painter's scope never
    // outlasts the DC.
    const int previousMode = m_painter.DrawingMode();
    m_painter.SetDrawingMode(kDrawingModeFullRepaint);
    m_object.Draw(&dc, nullptr);
    m_painter.SetDrawingMode(previousMode);
}

void CObjWnd::OnSysCommand(uint32_t command) {
    switch (command) {
        case SC_MINIMIZE:
        case SC_RESTORE:
            // The object hears of the command before the base class carries it out. A detached
            // window still minimises and restores, but no longer tells the object.
            if (!m_detached) m_object.SetLastSysCommand(command);
            CFramedChildWindow::OnSysCommand(command);
            break;
        default:
            // Maximise and close are not for this window.
            break;
    }
}

// With a client height of 200 and a margin of 4, a point 10 right of and 30 below the client's
// upper left corner becomes (6, 166). Points inside the margin count as client area and can give
// negative coordinates.
std::optional<CPoint> CObjWnd::ChildPoint(QPoint pos) const {
    const QRect client = ClientRect();
    if (!client.contains(pos)) return std::nullopt;
    const QPoint p = pos - client.topLeft();
    const int32_t margin = m_object.Margin();
    return CPoint(p.x() - margin, client.height() - margin - p.y());
}

namespace {

// Mouse key flags as the forms take them with a click.
uint32_t MouseFlags(const QMouseEvent& event, bool buttonDown) {
    constexpr uint32_t kLeftButton = 0x0001, kShift = 0x0004, kControl = 0x0008;
    uint32_t flags = buttonDown ? kLeftButton : 0;
    if (event.modifiers() & Qt::ShiftModifier) flags |= kShift;
    if (event.modifiers() & Qt::ControlModifier) flags |= kControl;
    return flags;
}

}  // namespace

void CObjWnd::mousePressEvent(QMouseEvent* event) {
    const std::optional<CPoint> at = ChildPoint(event->position().toPoint());
    if (m_detached || !at || event->button() != Qt::LeftButton) {
        CFramedChildWindow::mousePressEvent(event);
        return;
    }
    // Remembers that the press began in the client area; without it mouseReleaseEvent leaves the
    // release to the base class.
    m_clickInClient = true;
    m_formTip.Hide(this);
    IItemContext& ctx = m_object.Context();
    if (ctx.IsEmulating()) {
        // A form that wants the moves of a drag takes them from here.
        m_hover.Release();
        // The context holds one hover record at a time. This window's own is put in for the length
        // of the click, so a form that takes the drag registers in m_hover, and the previous one
        // is then restored. The click may destroy this window by id, but the deletion is deferred,
        // so the members are still valid afterwards.
        CHoverForm* previous = ctx.HoverRecord();
        ctx.SetHoverRecord(&m_hover);
        m_object.OnLButtonDown(m_id, at->x, at->y, nullptr, MouseFlags(*event, true));
        ctx.SetHoverRecord(previous);
        if (!m_hover.Form()) m_hover.ClearCursor();
    } else {
        m_object.OnLButtonDown(m_id, at->x, at->y, nullptr, MouseFlags(*event, true));
    }
    event->accept();
}

void CObjWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_clickInClient || event->button() != Qt::LeftButton) {
        CFramedChildWindow::mouseReleaseEvent(event);
        return;
    }
    m_clickInClient = false;
    // The drag ends before the release is passed on, and it ends even when the button comes up
    // outside the client area, where the object gets no release.
    if (m_hover.Form()) {
        m_hover.Release();
        unsetCursor();
    }
    const std::optional<CPoint> at = ChildPoint(event->position().toPoint());
    if (!m_detached && at)
        m_object.OnLButtonUp(m_id, at->x, at->y, nullptr, MouseFlags(*event, false));
    event->accept();
}

void CObjWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const std::optional<CPoint> at = ChildPoint(pos);
    if (m_detached || !m_object.Context().IsEmulating()) {
        CFramedChildWindow::mouseMoveEvent(event);
        return;
    }
    if (CSkvItem* held = m_hover.Form()) {
        const CPoint p = at ? *at : CPoint(pos.x(), pos.y());
        // The form decides with each move whether the drag goes on. On false it is let go, and
        // later moves take the tooltip path below.
        if (held->OnMouseDrag(p.x, p.y)) {
            setCursor(m_hover.Cursor() == kIdcSizeNS   ? Qt::SizeVerCursor
                      : m_hover.Cursor() == kIdcSizeWE ? Qt::SizeHorCursor
                                                       : Qt::ArrowCursor);
        } else {
            m_hover.Release();
        }
        event->accept();
        return;
    }
    // A move reported at the point handled last is not looked up again.
    if (!at || !m_view || !m_view->FormTooltipsWanted() || pos == m_formTip.LastPoint()) {
        CFramedChildWindow::mouseMoveEvent(event);
        return;
    }
    QString text;
    bool named = false;
    // The first child that answers true ends the search, even with an empty text, which then hides
    // the tip.
    for (const auto& form : m_object.DynamicChildren())
        if ((named = form->GetToolTip(m_id, text, at->x, at->y, nullptr))) break;
    if (named && !text.isEmpty())
        m_formTip.ShowAt(this, text, pos.x(), pos.y());
    else
        m_formTip.Hide(this);
    m_formTip.SetLastPoint(pos);
    event->accept();
}

void CObjWnd::keyPressEvent(QKeyEvent* event) {
    // Qt reports Shift+Tab as Key_Backtab, so both keys count, and either Backtab or Shift sets
    // the direction argument. If no window takes the focus the key goes on to the base class.
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier) && !m_detached &&
        m_object.Context().IsEmulating() &&
        CycleWindowFormFocus(m_view.data(), this,
                             event->key() == Qt::Key_Backtab ||
                                 (event->modifiers() & Qt::ShiftModifier)) != nullptr) {
        event->accept();
        return;
    }
    CFramedChildWindow::keyPressEvent(event);
}

// ----- the windows by name -----

CObjWndHost::~CObjWndHost() {
    // Windows deleted with their views are null here, and deleting null does nothing.
    for (const auto& [id, window] : m_windows) delete window.data();
}

CObjWnd* CObjWndHost::Find(WindowId id) const {
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second.data();
}

std::vector<CObjWnd*> CObjWndHost::Windows() const {
    std::vector<CObjWnd*> out;
    for (const auto& [id, window] : m_windows)
        if (window) out.push_back(window);
    return out;
}

WindowId CObjWndHost::CreateLocalWindow(WindowId viewId, CObjectCtl& object) {
    CSvView* view = m_findView ? m_findView(viewId) : nullptr;
    if (!view) return 0;
    // Names of windows that went with their views are dropped here.
    std::erase_if(m_windows, [](const auto& entry) { return entry.second.isNull(); });
    // Ids count up from 0x20000 and are not handed out again, so a stale id cannot reach a newer
    // window. The 0 returned above for a missing view is never a window's id.
    const WindowId id = m_nextId++;
    m_windows[id] = new CObjWnd(id, *view, object, m_painter);
    return id;
}

void CObjWndHost::DestroyLocalWindow(WindowId id) {
    const auto it = m_windows.find(id);
    if (it == m_windows.end()) return;
    QPointer<CObjWnd> window = it->second;
    // The entry goes first, so code run by the focus change or the hiding below no longer finds
    // this id.
    m_windows.erase(it);
    if (!window) return;
    // Its view takes the focus back; the window may be in one of its own
    // handlers, so it goes once they have returned.
    if (CSvView* view = window->View(); view && window->hasFocus()) view->setFocus();
    // Detached before it is hidden, so that events still to come before the deletion draw nothing
    // from the object.
    window->Detach();
    window->hide();
    window->deleteLater();
}

void CObjWndHost::UpdateLocalWindow(WindowId id) {
    if (CObjWnd* w = Find(id)) w->InitialUpdate();
}

void CObjWndHost::MoveLocalWindow(WindowId id, const CRect& itemRect) {
    if (CObjWnd* w = Find(id)) w->PlaceAt(itemRect);
}

// The minimised state is set before show, so the window appears in its final form. Both minimised
// variants are treated alike.
void CObjWndHost::ShowLocalWindow(WindowId id, LocalWindowShow how) {
    CObjWnd* w = Find(id);
    if (!w) return;
    switch (how) {
        case LocalWindowShow::Hide:
            w->hide();
            return;
        case LocalWindowShow::Normal:
            w->SetMinimized(false);
            break;
        case LocalWindowShow::Minimized:
        case LocalWindowShow::MinimizedNoActivate:
            w->SetMinimized(true);
            break;
    }
    w->show();
}

void CObjWndHost::RaiseLocalWindow(WindowId id) {
    if (CObjWnd* w = Find(id)) w->raise();
}

void CObjWndHost::EnableLocalWindow(WindowId id, bool on) {
    if (CObjWnd* w = Find(id)) w->SetInputEnabled(on);
}

bool CObjWndHost::IsLocalWindowVisible(WindowId id) const {
    const CObjWnd* w = Find(id);
    // isHidden looks at the window's own state, so a shown window counts as visible even while its
    // view is hidden.
    return w && !w->isHidden();
}

std::optional<CSize> CObjWndHost::LocalWindowClientSize(WindowId id) const {
    const CObjWnd* w = Find(id);
    if (!w) return std::nullopt;
    return CSize(w->ClientSize().width(), w->ClientSize().height());
}

WindowId CObjWndHost::LocalWindowParent(WindowId id) const {
    const CObjWnd* w = Find(id);
    return w && w->View() ? w->View()->Id() : 0;
}
