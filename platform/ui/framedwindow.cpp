#include "platform/ui/framedwindow.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "platform/gdi/cdc.h"

namespace {

QColor Sys(int index) {
    const COLORREF c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// A 3D edge one pixel wide: light on the top and left, dark on the bottom
// and right (the other way round for a sunken one).
void Edge(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

CFramedChildWindow::CFramedChildWindow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void CFramedChildWindow::SetFrameStyle(uint32_t style, uint32_t exStyle) {
    m_look = DescribeWindowFrame(style, exStyle);
    ApplySize();
    Redraw();
}

void CFramedChildWindow::SetCaption(const QString& caption) {
    m_caption = caption;
    setWindowTitle(caption);
    DrawFrame();
    update();
}

void CFramedChildWindow::SetActiveLook(bool active) {
    if (m_active == active) return;
    m_active = active;
    DrawFrame();
    update();
}

void CFramedChildWindow::SetCloseEnabled(bool on) {
    m_closeEnabled = on;
    DrawFrame();
    update();
}

void CFramedChildWindow::SetMaximizeEnabled(bool on) {
    m_maximizeEnabled = on;
    DrawFrame();
    update();
}

bool CFramedChildWindow::IsButtonEnabled(Button button) const {
    switch (button) {
        case Button::Minimize:
            // A minimised window's button restores it.
            return m_look.minimizeButton && (m_look.minimizeEnabled || m_minimized);
        case Button::Maximize:
            return m_look.maximizeButton && m_look.maximizeEnabled && m_maximizeEnabled;
        case Button::Close:
            return m_look.systemMenu && m_closeEnabled;
        case Button::None:
            break;
    }
    return false;
}

void CFramedChildWindow::SetClientSize(QSize client) {
    m_clientSize = client.expandedTo(QSize(0, 0));
    ApplySize();
}

void CFramedChildWindow::SetMinimized(bool minimized) {
    if (m_minimized == minimized) return;
    m_minimized = minimized;
    ApplySize();
    Redraw();
}

void CFramedChildWindow::ApplySize() {
    QSize size;
    if (m_minimized)
        size = QSize(kMinimizedWidth, m_look.frame * 2 + m_look.captionHeight);
    else
        size = QSize(m_clientSize.width() + m_look.Left() + m_look.Right(),
                     m_clientSize.height() + m_look.Top() + m_look.Bottom());
    if (size != this->size())
        resize(size);
    else
        Redraw();
}

QRect CFramedChildWindow::ClientRect() const {
    if (m_minimized) return QRect();
    return QRect(m_look.Left(), m_look.Top(), m_clientSize.width(), m_clientSize.height());
}

QRect CFramedChildWindow::CaptionRect() const {
    if (!m_look.caption) return QRect();
    return QRect(m_look.frame, m_look.frame, width() - 2 * m_look.frame, m_look.captionHeight);
}

QRect CFramedChildWindow::ButtonRect(Button button) const {
    const QRect caption = CaptionRect();
    if (caption.isEmpty() || !m_look.systemMenu) return QRect();
    const int h = m_look.captionHeight - 4;
    const int w = h + 2;
    const QRect close(caption.right() - 1 - w, caption.top() + 2, w, h);
    switch (button) {
        case Button::Close:
            return close;
        case Button::Maximize:
            return m_look.maximizeButton ? close.translated(-w - 2, 0) : QRect();
        case Button::Minimize:
            return m_look.minimizeButton ? close.translated(-2 * w - 2, 0) : QRect();
        case Button::None:
            break;
    }
    return QRect();
}

CFramedChildWindow::Button CFramedChildWindow::ButtonAt(QPoint pos) const {
    for (Button b : {Button::Close, Button::Maximize, Button::Minimize})
        if (ButtonRect(b).contains(pos)) return b;
    return Button::None;
}

void CFramedChildWindow::Redraw() {
    DrawFrame();
    RedrawClient();
}

void CFramedChildWindow::RedrawClient() {
    const QRect client = ClientRect();
    if (client.isEmpty()) {
        m_client = QImage();
    } else {
        if (m_client.size() != client.size())
            m_client = QImage(client.size(), QImage::Format_RGB32);
        m_client.fill(Qt::white);
        DrawClient(m_client);
    }
    update();
}

void CFramedChildWindow::DrawFrame() {
    if (size().isEmpty()) {
        m_frame = QImage();
        return;
    }
    if (m_frame.size() != size()) m_frame = QImage(size(), QImage::Format_RGB32);
    m_frame.fill(Sys(COLOR_BTNFACE));
    QPainter p(&m_frame);
    const QRect all = m_frame.rect();
    if (m_look.raisedEdge) {
        Edge(p, all, Sys(COLOR_3DLIGHT), Sys(COLOR_3DDKSHADOW));
        Edge(p, all.adjusted(1, 1, -1, -1), Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_BTNSHADOW));
    } else if (m_look.frame > 0) {
        p.setPen(Sys(COLOR_3DDKSHADOW));
        p.drawRect(all.adjusted(0, 0, -1, -1));
    }
    const QRect caption = CaptionRect();
    if (!caption.isEmpty()) {
        p.fillRect(caption, Sys(m_active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        QFont font = p.font();
        font.setPixelSize(std::max(8, m_look.captionHeight - 6));
        font.setBold(!m_look.toolWindow);
        p.setFont(font);
        p.setPen(Sys(m_active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        int textRight = caption.right() - 2;
        for (Button b : {Button::Close, Button::Maximize, Button::Minimize}) {
            const QRect r = ButtonRect(b);
            if (r.isEmpty()) continue;
            textRight = std::min(textRight, r.left() - 2);
            DrawButton(p, b, r);
        }
        p.setPen(Sys(m_active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        const QRect text(caption.left() + 3, caption.top(), textRight - caption.left() - 3,
                         caption.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_caption, Qt::ElideRight, text.width()));
    }
    const QRect client = ClientRect();
    if (m_look.edge > 0 && !client.isEmpty()) {
        const QRect outer =
            client.adjusted(-m_look.edge, -m_look.edge, m_look.edge - 1, m_look.edge - 1);
        Edge(p, outer, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT));
        if (m_look.edge > 1)
            Edge(p, outer.adjusted(1, 1, -1, -1), Sys(COLOR_3DDKSHADOW), Sys(COLOR_3DLIGHT));
    }
}

void CFramedChildWindow::DrawButton(QPainter& p, Button button, const QRect& r) const {
    const bool enabled = IsButtonEnabled(button);
    const bool pressed = m_pressed == button && enabled;
    p.fillRect(r, Sys(COLOR_BTNFACE));
    if (pressed) {
        Edge(p, r.adjusted(0, 0, -1, -1), Sys(COLOR_3DDKSHADOW), Sys(COLOR_BTNHIGHLIGHT));
    } else {
        Edge(p, r.adjusted(0, 0, -1, -1), Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_3DDKSHADOW));
        Edge(p, r.adjusted(1, 1, -2, -2), Sys(COLOR_3DLIGHT), Sys(COLOR_BTNSHADOW));
    }
    // The glyph, in the middle, greyed for a button that gives no command.
    const QRect g = r.adjusted(4, 3, -5, -4).translated(pressed ? 1 : 0, pressed ? 1 : 0);
    p.setPen(QPen(Sys(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT), 1));
    switch (button) {
        case Button::Close:
            p.drawLine(g.topLeft(), g.bottomRight());
            p.drawLine(g.topLeft() + QPoint(1, 0), g.bottomRight() + QPoint(0, -1));
            p.drawLine(g.bottomLeft(), g.topRight());
            p.drawLine(g.bottomLeft() + QPoint(1, 0), g.topRight() + QPoint(0, 1));
            break;
        case Button::Maximize:
            p.drawRect(g);
            p.drawLine(g.topLeft() + QPoint(0, 1), g.topRight() + QPoint(0, 1));
            break;
        case Button::Minimize:
            if (m_minimized) {
                // Restore: two overlapping windows.
                const QRect back(g.left() + 2, g.top(), g.width() - 2, g.height() - 3);
                p.drawRect(back);
                p.drawRect(back.translated(-2, 3));
            } else {
                p.drawLine(g.bottomLeft(), QPoint(g.left() + g.width() / 2 + 2, g.bottom()));
                p.drawLine(g.bottomLeft() + QPoint(0, -1),
                           QPoint(g.left() + g.width() / 2 + 2, g.bottom() - 1));
            }
            break;
        case Button::None:
            break;
    }
}

void CFramedChildWindow::OnSysCommand(uint32_t command) {
    switch (command) {
        case SC_MINIMIZE:
            SetMinimized(true);
            break;
        case SC_RESTORE:
            SetMinimized(false);
            break;
        case SC_CLOSE:
            close();
            break;
        default:
            break;
    }
}

void CFramedChildWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect r = event->rect();
    p.drawImage(r.topLeft(), m_frame, r);
    const QRect client = ClientRect();
    if (!m_client.isNull() && client.intersects(r)) {
        const QRect part = client.intersected(r);
        p.drawImage(part.topLeft(), m_client, part.translated(-client.topLeft()));
    }
}

void CFramedChildWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Redraw();
}

void CFramedChildWindow::mousePressEvent(QMouseEvent* event) {
    const Button b = ButtonAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && b != Button::None && IsButtonEnabled(b)) {
        m_pressed = b;
        DrawFrame();
        update();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CFramedChildWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pressed == Button::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Button pressed = m_pressed;
    m_pressed = Button::None;
    DrawFrame();
    update();
    if (ButtonAt(event->position().toPoint()) != pressed || !IsButtonEnabled(pressed)) return;
    switch (pressed) {
        case Button::Minimize:
            OnSysCommand(m_minimized ? SC_RESTORE : SC_MINIMIZE);
            break;
        case Button::Maximize:
            OnSysCommand(SC_MAXIMIZE);
            break;
        case Button::Close:
            OnSysCommand(SC_CLOSE);
            break;
        case Button::None:
            break;
    }
}

void CFramedChildWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && CaptionRect().contains(pos) &&
        ButtonAt(pos) == Button::None) {
        if (m_minimized)
            OnSysCommand(SC_RESTORE);
        else if (IsButtonEnabled(Button::Maximize))
            OnSysCommand(SC_MAXIMIZE);
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
