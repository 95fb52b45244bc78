/*
 * Puts real child windows (push buttons, trend frames and animations) over the view or local
 * window that owns them, and lets forms drive them by id. CChildWndHost maps each id to a guarded
 * pointer, because Qt deletes a child window together with its parent; calls for an id whose
 * window has gone then do nothing or give an empty answer. Buttons report to their form during
 * emulation, while outside it they pass the mouse to the owner so that the form can be edited. A
 * window is detached from its form before the host deletes it.
 */
#include "shell/childwnd.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "forms/trends/trendctl.h"
#include "forms/trends/trendwindows.h"
#include "items/objectctl.h"
#include "items/winctl.h"
#include "platform/gdi/cdc.h"
#include "project/node.h"
#include "shell/animatewnd.h"
#include "shell/objwnd.h"
#include "shell/svview.h"

namespace {

QColor SysColor(int index) {
    const COLORREF c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

// ----- CPushButtonWnd -----

CPushButtonWnd::CPushButtonWnd(WindowId id, WindowId owner, QWidget* parent, CWinCtl& form,
                               bool latching)
    : QAbstractButton(parent), m_id(id), m_owner(owner), m_form(&form), m_mouseTarget(parent) {
    setObjectName(QStringLiteral("CPushButtonWnd"));
    setProperty("skvWindowForm", true);
    setCheckable(latching);
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background for this attribute, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // An explicit hide also keeps the button hidden when its parent is shown; ShowChildWindow
    // brings it up.
    hide();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_form) m_form->OnWindowEvent(CWinCtl::WindowEvent::Clicked);
    });
}

void CPushButtonWnd::SetFace(const QImage& face) {
    m_face = face;
    update();
}

// Read from the form's context on every call, so a change of mode takes effect with the next
// event; without a form it is false.
bool CPushButtonWnd::Emulating() const {
    return m_form && m_form->Context().IsEmulating();
}

void CPushButtonWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, SysColor(COLOR_BTNFACE));
    const bool sunken = isDown() || isChecked();
    // The face centred, one pixel further right and down while pressed.
    if (!m_face.isNull()) {
        // A 16 by 16 face on a 60 by 30 button lands at (22, 7), or at (23, 8) while sunken. A
        // face larger than the button gets a negative origin, and the clip below keeps it off the
        // two-pixel edge.
        QPoint at((r.width() - m_face.width()) / 2, (r.height() - m_face.height()) / 2);
        if (sunken) at += QPoint(1, 1);
        p.save();
        p.setClipRect(r.adjusted(2, 2, -2, -2));
        p.drawImage(at, m_face);
        p.restore();
    }
    // Two-pixel edge: raised, or sunken while down or checked.
    const QColor outerLight = SysColor(sunken ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT);
    const QColor outerDark = SysColor(sunken ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW);
    const QColor innerLight = SysColor(sunken ? COLOR_BTNSHADOW : COLOR_3DLIGHT);
    const QColor innerDark = SysColor(sunken ? COLOR_3DLIGHT : COLOR_BTNSHADOW);
    // The dark lines are drawn last, so the lower left and upper right corners take the dark
    // colour. Boxes that the one-pixel inset leaves empty on a tiny button are skipped.
    const auto edge = [&p](QRect box, const QColor& light, const QColor& dark) {
        if (box.width() < 1 || box.height() < 1) return;
        p.setPen(light);
        p.drawLine(box.topLeft(), box.topRight());
        p.drawLine(box.topLeft(), box.bottomLeft());
        p.setPen(dark);
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomRight());
    };
    edge(r, outerLight, outerDark);
    edge(r.adjusted(1, 1, -1, -1), innerLight, innerDark);
}

bool CPushButtonWnd::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        QString text;
        // Without a hook tooltips count as wanted; the form still decides whether it has a text.
        const bool wanted = !m_tooltipsWanted || m_tooltipsWanted();
        if (wanted && m_form && m_form->ChildWindowToolTip(text)) {
            // Beside the cursor, as the views show their tooltips; a child
            // window's tip carries at most kNeedTextLength characters.
            const auto* help = static_cast<QHelpEvent*>(e);
            QToolTip::showText(help->globalPos() + QPoint(CFormTooltip::kOffset, CFormTooltip::kOffset),
                               text.left(CFormTooltip::kNeedTextLength), this);
        } else {
            QToolTip::hideText();
            // An ignored help event goes on to the parent widget, which may then show a tip of its
            // own.
            e->ignore();
        }
        return true;
    }
    return QAbstractButton::event(e);
}

void CPushButtonWnd::Forward(QMouseEvent* event) {
    QWidget* target = m_mouseTarget.data();
    if (!target) return;
    // mapTo needs the target to be an ancestor of the button, as the parent given at construction
    // is.
    const QPointF at = mapTo(target, event->position().toPoint());
    // Qt's event ends with the handler, so a heap copy is posted and the queue owns it. The target
    // handles it only after the button's own handler has returned.
    QCoreApplication::postEvent(
        target, new QMouseEvent(event->type(), at, event->globalPosition(), event->button(),
                                event->buttons(), event->modifiers()));
}

void CPushButtonWnd::mousePressEvent(QMouseEvent* event) {
    // Outside emulation the button never goes down: the view selects and
    // moves the form.
    if (!Emulating()) {
        Forward(event);
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
    // Reported after the base class has put the button down, and for the left button only.
    if (m_form && event->button() == Qt::LeftButton)
        m_form->OnWindowEvent(CWinCtl::WindowEvent::Pressed);
}

void CPushButtonWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (!Emulating()) {
        Forward(event);
        event->accept();
        return;
    }
    // The base handler emits clicked, so the form gets Clicked before Released. Letting go outside
    // the button gives Released alone.
    QPointer<CPushButtonWnd> self(this);
    QAbstractButton::mouseReleaseEvent(event);
    // The click's commands may have closed the screen and with it this window.
    if (self && m_form && event->button() == Qt::LeftButton)
        m_form->OnWindowEvent(CWinCtl::WindowEvent::Released);
}

void CPushButtonWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click gives no second press.
    event->accept();
}

void CPushButtonWnd::mouseMoveEvent(QMouseEvent* event) {
    if (Emulating()) QAbstractButton::mouseMoveEvent(event);
    // Moves reach the owner in both modes, unlike presses and releases, which are forwarded only
    // outside emulation.
    Forward(event);
}

void CPushButtonWnd::keyPressEvent(QKeyEvent* event) {
    if (Emulating())
        QAbstractButton::keyPressEvent(event);
    else
        event->ignore();
}

void CPushButtonWnd::keyReleaseEvent(QKeyEvent* event) {
    if (Emulating())
        QAbstractButton::keyReleaseEvent(event);
    else
        event->ignore();
}

// ----- CChildWndHost -----

namespace {

// The window reports nothing more to its form.
void DetachWindow(QWidget* window) {
    // Each cast gives null for the other classes, so a new window class that reports to its form
    // needs its own line here.
    if (auto* button = qobject_cast<CPushButtonWnd*>(window)) button->Detach();
    if (auto* trend = qobject_cast<CTrendFrameWnd*>(window)) trend->Detach();
    if (auto* animation = qobject_cast<CAnimateWnd*>(window)) animation->Detach();
}

}  // namespace

CChildWndHost::~CChildWndHost() {
    // Windows already deleted with their owner are null here and are skipped. The rest are deleted
    // at once, detached first so that their destruction reports nothing to a form.
    for (const auto& [id, window] : m_windows)
        if (window) {
            DetachWindow(window);
            delete window.data();
        }
}

// Null both for an unknown id and for a window that went with its owner. The typed finders add a
// cast, so they also give null for a window of another class.
QWidget* CChildWndHost::FindWindow(WindowId id) const {
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second.data();
}

CPushButtonWnd* CChildWndHost::Find(WindowId id) const {
    return qobject_cast<CPushButtonWnd*>(FindWindow(id));
}

CTrendFrameWnd* CChildWndHost::FindTrend(WindowId id) const {
    return qobject_cast<CTrendFrameWnd*>(FindWindow(id));
}

CAnimateWnd* CChildWndHost::FindAnimation(WindowId id) const {
    return qobject_cast<CAnimateWnd*>(FindWindow(id));
}

CObjWnd* CChildWndHost::LocalWindow(WindowId id) const {
    return m_localWindows ? m_localWindows->Find(id) : nullptr;
}

WindowId CChildWndHost::CreateChildWindow(WindowId owner, CWinCtl& form,
                                          const ChildWindowStyle& style, const CRect& rect) {
    QWidget* parent = nullptr;
    QWidget* mouseTarget = nullptr;
    CSvView* view = View(owner);
    // A view is tried before a local window, and a view's children sit on its viewport, the part
    // that scrolls. An owner that is neither gives id 0, which means failure.
    if (view) {
        parent = mouseTarget = view->viewport();
    } else if (CObjWnd* local = LocalWindow(owner)) {
        parent = mouseTarget = local;
    }
    if (!parent) return 0;
    // Names of windows that went with their owners are dropped here.
    std::erase_if(m_windows, [](const auto& entry) { return entry.second.isNull(); });
    // Taken before the trend check below, so a form that fails it uses up an id; a number is not
    // handed out again after its window is destroyed.
    const WindowId id = m_nextId++;
    QWidget* window = nullptr;
    if (style.windowClass == ChildWindowClass::TrendFrame) {
        auto* trend = dynamic_cast<CTrendCtl*>(&form);
        if (!trend) return 0;
        // The palette is looked up through the owner each time the frame asks, not fixed at
        // creation.
        auto* frame = new CTrendFrameWnd(id, owner, parent, *trend,
                                         [this, owner] { return OwnerPalette(owner); });
        frame->SetMouseTarget(mouseTarget);
        window = frame;
    } else if (style.windowClass == ChildWindowClass::Animation) {
        window = new CAnimateWnd(id, owner, parent, form, style.border);
    } else {
        auto* button = new CPushButtonWnd(id, owner, parent, form, style.latching);
        button->SetMouseTarget(mouseTarget);
        // A local window's buttons follow the tooltips of the view it lies on.
        const QPointer<CSvView> tipView = view ? view : LocalWindow(owner)->View();
        // The guarded pointer means no tips once the view has gone.
        button->SetTooltipsWanted([tipView] { return tipView && tipView->FormTooltipsWanted(); });
        window = button;
    }
    // An inverted rectangle gives size 0 instead of a negative one: left 50 and right 40 make a
    // width of 0.
    window->setGeometry(rect.left, rect.top, std::max(0, rect.right - rect.left),
                        std::max(0, rect.bottom - rect.top));
    if (view) {
        // The window follows the screen when the view scrolls.
        const QPointer<QWidget> guarded(window);
        CWinCtl* formPtr = &form;
        const auto follow = [this, guarded, formPtr, owner, id] {
            // A destroyed window lives on until its deferred deletion, but its id is erased at
            // once. This test therefore stops the handler before it reads the form, which may be
            // gone by then; a form must destroy its window before it goes itself.
            if (!guarded || FindWindow(id) != guarded) return;
            if (const auto r = OwnerClientRect(owner, formPtr->ItemRect()))
                guarded->move(r->left, r->top);
        };
        // The window is the context object of both connections, so they end when it is deleted.
        QObject::connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, window, follow);
        QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, window, follow);
    }
    m_windows[id] = window;
    return id;
}

void CChildWndHost::DestroyChildWindow(WindowId id) {
    const auto it = m_windows.find(id);
    if (it == m_windows.end()) return;
    QPointer<QWidget> window = it->second;
    // Erased before anything else happens to the window, so any call made from here on no longer
    // finds the id.
    m_windows.erase(it);
    if (!window) return;
    // The window may be in one of its own handlers: it goes once they return.
    DetachWindow(window);
    // Hidden now because the deletion waits for the event loop.
    window->hide();
    window->deleteLater();
}

std::optional<CRect> CChildWndHost::OwnerClientRect(WindowId owner, const CRect& itemRect) const {
    const CRect r = itemRect.Normalized();
    // Taken in 64 bits, since differences of extreme 32-bit coordinates would overflow.
    const int64_t width = int64_t(r.right) - r.left, height = int64_t(r.bottom) - r.top;
    int64_t left = 0, top = 0;
    if (const CSvView* view = View(owner)) {
        const ScreenMapping map = view->Mapping();
        left = int64_t(r.left) - map.scrollX;
        // Item coordinates run upwards, so the larger y, bottom after normalizing, becomes the top
        // edge. With a screen height of 600 and a scroll of (10, 20), an item from (100, 200) to
        // (180, 250) is placed at left 90 and top 600 - 250 - 20 = 330, still 80 by 50.
        top = int64_t(map.screenHeight) - r.bottom - map.scrollY;
    } else if (const CObjWnd* local = LocalWindow(owner)) {
        // The children's origin is the margin away from the client area's
        // lower left corner, y up.
        const QRect client = local->ClientRect();
        const int64_t margin = local->Object().Margin();
        left = client.left() + margin + r.left;
        // In a client area 100 high at the origin, with a margin of 4, an item with left 10 and
        // bottom 30 is placed at left 14 and top 100 - 4 - 30 = 66.
        top = client.top() + int64_t(client.height()) - margin - r.bottom;
    } else {
        return std::nullopt;
    }
    // Each edge is limited on its own, so a rectangle wholly beyond the limit collapses: left
    // 2000000 with width 50 gives both edges 1000000.
    const auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -1000000, 1000000)); };
    return CRect(clamp(left), clamp(top), clamp(left + width), clamp(top + height));
}

void CChildWndHost::MoveChildWindow(WindowId id, CPoint topLeft) {
    // The point is taken as pixels of the parent widget; item coordinates have to go through
    // OwnerClientRect first. The same holds for PlaceChildWindow.
    if (QWidget* w = FindWindow(id)) w->move(topLeft.x, topLeft.y);
}

void CChildWndHost::PlaceChildWindow(WindowId id, const CRect& rect) {
    if (QWidget* w = FindWindow(id))
        w->setGeometry(rect.left, rect.top, std::max(0, rect.right - rect.left),
                       std::max(0, rect.bottom - rect.top));
}

void CChildWndHost::ShowChildWindow(WindowId id, bool show) {
    if (QWidget* w = FindWindow(id)) w->setVisible(show);
}

bool CChildWndHost::IsChildWindowVisible(WindowId id) const {
    const QWidget* w = FindWindow(id);
    // isHidden looks at the window's own state, so a shown child counts as visible even while its
    // owner is not on screen.
    return w && !w->isHidden();
}

void CChildWndHost::InvalidateChildWindow(WindowId id) {
    // A trend frame needs both calls: one for its plot and one for the frame around it.
    if (CTrendFrameWnd* t = FindTrend(id)) t->RepaintPlot();
    if (QWidget* w = FindWindow(id)) w->update();
}

void CChildWndHost::SetChildWindowText(WindowId id, const QString& text) {
    // The text is stored on the button but not drawn, as paintEvent draws only the face.
    if (CPushButtonWnd* w = Find(id)) w->setText(text);
}

void CChildWndHost::SetChildWindowFont(WindowId id, const LOGFONT* font) {
    QWidget* w = FindWindow(id);
    if (!w) return;
    if (!font) {
        w->setFont(QApplication::font());
        return;
    }
    QFont f = QApplication::font();
    if (!font->FaceName().isEmpty()) f.setFamily(font->FaceName());
    // Negative and positive heights are treated alike: -13 and 13 both give 13 pixels. Height 0
    // keeps the application font's size.
    if (font->lfHeight != 0) f.setPixelSize(std::clamp<int>(std::abs(font->lfHeight), 1, 500));
    // Weights above 400 all become bold, so a medium 500 does too.
    f.setBold(font->lfWeight > 400);
    f.setItalic(font->lfItalic != 0);
    w->setFont(f);
}

void CChildWndHost::SetChildWindowImage(WindowId id, const QImage& image) {
    if (CPushButtonWnd* w = Find(id)) w->SetFace(image);
}

QImage CChildWndHost::ChildWindowImage(WindowId id) const {
    const CPushButtonWnd* w = Find(id);
    return w ? w->Face() : QImage();
}

void CChildWndHost::SetChildWindowChecked(WindowId id, bool checked) {
    // Only latching buttons hold a checked state. setChecked does not emit clicked, so the form
    // gets no event from this.
    if (CPushButtonWnd* w = Find(id); w && w->isCheckable()) w->setChecked(checked);
}

bool CChildWndHost::IsChildWindowChecked(WindowId id) const {
    const CPushButtonWnd* w = Find(id);
    return w && w->isChecked();
}

void CChildWndHost::FocusChildWindow(WindowId id) {
    // The frame hands the focus to its plot; other windows take it themselves.
    if (CTrendFrameWnd* t = FindTrend(id))
        t->FocusPlot();
    else if (QWidget* w = FindWindow(id))
        w->setFocus(Qt::MouseFocusReason);
}

QImage CChildWndHost::GrabChildWindow(WindowId id) {
    QWidget* w = FindWindow(id);
    // Also covers windows squeezed to size 0 by an inverted rectangle.
    if (!w || w->width() <= 0 || w->height() <= 0) return QImage();
    return w->grab().toImage();
}

std::shared_ptr<const CPalette> CChildWndHost::OwnerPalette(WindowId owner) const {
    const CSvView* view = View(owner);
    if (!view) {
        // A local window has no palette of its own here: it uses that of the view it lies on.
        // Without a view or its node the result is null.
        if (const CObjWnd* local = LocalWindow(owner)) view = local->View();
    }
    const CNode* node = view ? view->Node() : nullptr;
    return node ? node->Palette() : nullptr;
}

// ----- animation windows -----

bool CChildWndHost::OpenChildClip(WindowId id, const QString& path, QString* error) {
    CAnimateWnd* w = FindAnimation(id);
    // An id that belongs to a button or a trend ends here as well; error may be null.
    if (!w) {
        if (error) *error = QStringLiteral("the window is gone");
        return false;
    }
    return w->Open(path, error);
}

void CChildWndHost::PlayChildClip(WindowId id, int repeat) {
    if (CAnimateWnd* w = FindAnimation(id)) w->Play(repeat);
}

void CChildWndHost::StopChildClip(WindowId id, bool rewind) {
    // Posted: the stop comes once the event that asked for it is done.
    const QPointer<CAnimateWnd> w = FindAnimation(id);
    // Tested now because the call needs a context object, and again when it runs because the
    // window may go in between. A PlayChildClip made in the same event takes effect first, so the
    // posted stop then ends that playback.
    if (!w) return;
    QMetaObject::invokeMethod(
        w,
        [w, rewind] {
            if (w) w->Stop(rewind);
        },
        Qt::QueuedConnection);
}
