/*
 * Keeps a hosted pane stretched over the client area of a floating tool window, and works out
 * where a toolbar floats in full screen. Every resize refits the pane, and closing runs the hook
 * and then hides the window.
 */
#include "shell/boatframe.h"

#include <QCloseEvent>
#include <QResizeEvent>

CBoatFrame::CBoatFrame(const QString& caption, QWidget* frame) : QWidget(frame, Qt::Tool) {
    setObjectName(QStringLiteral("CBoatFrame"));
    setWindowTitle(caption);
}

void CBoatFrame::SetHostedWindow(QWidget* window) {
    m_hosted = window;
    if (!window) return;
    // Reparenting hides a widget in Qt, so the caller has to show the pane afterwards.
    if (window->parentWidget() != this) window->setParent(this);
    FitHostedWindow();
}

void CBoatFrame::FitHostedWindow() {
    if (m_hosted) m_hosted->setGeometry(0, 0, width(), height());
}

void CBoatFrame::OnSize(int cx, int cy) {
    if (m_hosted) m_hosted->setGeometry(0, 0, cx, cy);
}

void CBoatFrame::OnClose() {
    if (m_beforeClose) m_beforeClose();
    hide();
}

void CBoatFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

void CBoatFrame::closeEvent(QCloseEvent* event) {
    // Never destroyed: the frame shows it again.
    event->ignore();
    OnClose();
}

QPoint FullScreenFloatPosition(const std::optional<QPoint>& last, const QSize& display,
                               int& stack) {
    QPoint p = last.value_or(QPoint(-1, -1));
    if (p.x() < 0 || p.x() > display.width()) p.setX(0);
    if (!last || p.y() < 0 || p.y() > display.height()) {
        // With no last position and a stack of 40 the result is (0, 40), and the stack becomes 60.
        p.setY(stack);
        stack += 20;
    }
    return p;
}
