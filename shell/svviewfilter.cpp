// The screen view's scrolling requests, its placement band and the
// handling of events before the view's own handlers: the hosted child
// windows' keys and clicks, the frame window's position and size, Tab
// among windowed forms and the loss of focus.

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "items/itempainter.h"
#include "platform/gdi/cdc.h"
#include "project/screen.h"
#include "shell/appstate.h"
#include "shell/svframe.h"
#include "shell/formcreation.h"
#include "shell/svview.h"

int ScrollToPercent(int percent, int screenSize, int clientSize) {
    int x = int(double(percent) * 0.01 * screenSize - clientSize / 2);
    if (screenSize < clientSize + x) x = screenSize - clientSize;
    return std::max(0, x);
}

void CSvView::ConnectScrollSteps() {
    // What the scroll bars ask for (arrows, pages, the thumb, the wheel)
    // goes in whole 8-pixel steps from where the view stands.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(bar, &QAbstractSlider::actionTriggered, this, [bar](int) {
            const int from = bar->value();
            const int to = from + RoundScrollStep(bar->sliderPosition() - from);
            if (to != bar->sliderPosition()) bar->setSliderPosition(to);
        });
    }
}

void CSvView::RequestScroll(int percentX, int percentY) {
    m_pendingScroll = CPoint(percentX, percentY);
    ApplyPendingScroll();
}

void CSvView::ApplyPendingScroll() {
    const QSize client = viewport()->size();
    if (!m_pendingScroll || !m_screen || client.isEmpty()) return;
    const CSize size = ScreenSize();
    UpdateScrollBars();
    horizontalScrollBar()->setValue(ScrollToPercent(m_pendingScroll->x, size.cx, client.width()));
    verticalScrollBar()->setValue(ScrollToPercent(m_pendingScroll->y, size.cy, client.height()));
    m_pendingScroll.reset();
}

void CSvView::RightClickJump(QPoint client) {
    if (!m_screen) return;
    const int32_t target = m_screen->GetJumpTarget();
    if (target < 0) return;
    const ScreenMapping map = Mapping();
    // Percent of the screen, from the left and from the top.
    const QPoint at = JumpPercent(client.x(), client.y(), map.scrollX, map.scrollY, ScreenSize());
    if (m_edit.jumpToScreen) {
        m_edit.jumpToScreen(uint32_t(target), CPoint(at.x(), at.y()));
        return;
    }
    if (auto* frame = qobject_cast<CSvFrame*>(window())) frame->JumpToScreen(uint32_t(target));
}

// ----- the placement band -----

void CSvView::ShowPlacementBand(const CRect& screenRect) {
    if (!m_screen || m_image.isNull()) return;
    const CRect band = screenRect.Normalized();
    if (band == m_placementBand) return;
    // Drawn inverted: the old frame goes, the new one comes.
    DrawPlacementBand();
    m_placementBand = band;
    DrawPlacementBand();
    emit FormRectShown(band);
}

void CSvView::ErasePlacementBand() {
    if (m_placementBand.IsRectEmpty()) return;
    DrawPlacementBand();
    m_placementBand.SetRectEmpty();
    emit FormRectShown(std::nullopt);
}

void CSvView::DrawPlacementBand() {
    if (m_placementBand.IsRectEmpty()) return;
    const CRect r = m_placementBand;
    DrawOnImage([r](CDC& dc, CItemPainter&) { InvertBand(dc, r); });
}

void CSvView::InvertBand(CDC& dc, const CRect& r) {
    const CPen pen = dc.GetPen();
    const CBrush brush = dc.GetBrush();
    const int rop = dc.SetROP2(R2_NOT);
    dc.SelectStockObject(NULL_BRUSH);
    dc.SelectStockObject(WHITE_PEN);
    dc.Rectangle(r.left, r.bottom, r.right, r.top);
    dc.SelectBrush(brush);
    dc.SelectPen(pen);
    dc.SetROP2(rop);
}

void CSvView::TrackPlacementBand(QPoint client) {
    // Only while a form tool waits for its first click and knows the size
    // of the form it would make.
    const bool tool =
        m_creation && m_creation->WantsMouse() && !m_creation->FormBeingCreated() && !Emulating();
    const std::optional<CSize> size =
        tool && m_edit.newFormSize && hasFocus() ? m_edit.newFormSize() : std::nullopt;
    const CPoint p = SnappedScreenPoint(client);
    if (!size || size->cx <= 0 || size->cy <= 0)
        ErasePlacementBand();
    else
        ShowPlacementBand(CRect(p.x, p.y, SatAdd(p.x, size->cx), SatAdd(p.y, size->cy)));
    // The point a click would place the form at, as the screen counts it.
    if (tool) emit CursorPosShown(p);
}

void CSvView::AbandonNewForm() {
    if (m_creation) m_creation->CancelNewForm();
    m_mouseMode = kModeSelect;
    ErasePlacementBand();
    RedrawImage();
}

// ----- events before the view's handlers -----

bool CSvView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        if (m_frameWindow) m_frameWindow->removeEventFilter(this);
        m_frameWindow = parentWidget();
        if (m_frameWindow) m_frameWindow->installEventFilter(this);
    }
    return QAbstractScrollArea::event(event);
}

bool CSvView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded: {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) WatchHostedWindow(static_cast<QWidget*>(child));
            break;
        }
        case QEvent::Leave:
            // The band only shows while the mouse is over the screen.
            ErasePlacementBand();
            break;
        default:
            break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CSvView::WatchHostedWindow(QWidget* window) {
    window->removeEventFilter(this);
    window->installEventFilter(this);
    for (QWidget* inner : window->findChildren<QWidget*>()) {
        inner->removeEventFilter(this);
        inner->installEventFilter(this);
    }
}

bool CSvView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_frameWindow) {
        GuardFrameWindow(m_frameWindow, event);
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget != viewport() && viewport()->isAncestorOf(widget))
        return FilterHostedEvent(widget, event);
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool CSvView::FilterHostedEvent(QWidget* window, QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded: {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) WatchHostedWindow(static_cast<QWidget*>(child));
            return false;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods = key->modifiers();
            // Ctrl+Del is the editor's Delete (the application's keys run
            // it), never the hosted control's.
            if (key->key() == Qt::Key_Delete && (mods & Qt::ControlModifier) && !Emulating())
                return true;
            if (key->key() == Qt::Key_Escape) {
                AbandonNewForm();
                return false;
            }
            if (!Emulating()) {
                const bool shift = mods & Qt::ShiftModifier;
                switch (key->key()) {
                    case Qt::Key_Left:
                        KeyboardNudge(-1, 0, shift);
                        break;
                    case Qt::Key_Right:
                        KeyboardNudge(1, 0, shift);
                        break;
                    case Qt::Key_Up:
                        KeyboardNudge(0, -1, shift);
                        break;
                    case Qt::Key_Down:
                        KeyboardNudge(0, 1, shift);
                        break;
                    default:
                        break;
                }
            }
            return false;
        }
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A right click on a hosted window in emulation jumps as one on
            // the screen does; the window has the click as well.
            if (mouse->button() == Qt::RightButton && Emulating())
                RightClickJump(window->mapTo(viewport(), mouse->position().toPoint()));
            return false;
        }
        default:
            return false;
    }
}

void CSvView::GuardFrameWindow(QWidget* frame, QEvent* event) {
    if (!m_node || event->type() != QEvent::Move) return;
    if (frame->isMaximized() || frame->isMinimized()) return;
    const QPoint at = frame->pos();
    if (at.x() < 1 || at.y() < 1) frame->move(std::max(1, at.x()), std::max(1, at.y()));
}

void CSvView::LimitFrameWindowSize() {
    // A maximised window is the pane's to size.
    if (!m_node || !m_screen || !m_frameWindow || m_frameWindow->isMaximized()) return;
    // The client area without scroll bars is never larger than the screen.
    const QSize inner = maximumViewportSize();
    const CSize screen = ScreenSize();
    const int dx = std::max(0, inner.width() - int(screen.cx));
    const int dy = std::max(0, inner.height() - int(screen.cy));
    if (dx == 0 && dy == 0) return;
    m_frameWindow->resize(std::max(1, m_frameWindow->width() - dx),
                          std::max(1, m_frameWindow->height() - dy));
}

void CSvView::focusOutEvent(QFocusEvent* event) {
    ErasePlacementBand();
    QAbstractScrollArea::focusOutEvent(event);
}

bool CSvView::focusNextPrevChild(bool next) {
    if (!Emulating()) return QAbstractScrollArea::focusNextPrevChild(next);
    // In emulation Tab goes round the windowed forms of the screen, as in a
    // dialog; when there is nowhere else to go it beeps.
    QList<QWidget*> chain;
    for (QWidget* w : viewport()->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain.push_back(w);
    QWidget* current = QApplication::focusWidget();
    const qsizetype at = chain.indexOf(current);
    if (chain.isEmpty() || (chain.size() == 1 && at == 0)) {
        if (m_edit.beep) m_edit.beep();
        return true;
    }
    const qsizetype n = chain.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
