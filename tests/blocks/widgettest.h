#pragma once
// What the widget tests share: one QApplication for the whole run, and a way
// to act on a dialog while its modal loop runs.

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

inline void EnsureApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_blocks";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Runs action once on the active modal widget, from inside its modal loop.
// The timer belongs to the caller, so nothing outlives the test.
inline void WhenModal(QTimer& timer, std::function<void(QWidget*)> action) {
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer.stop();
            action(modal);
        }
    });
    timer.start();
}

inline void ClickButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    dialog->findChild<QDialogButtonBox*>()->button(which)->click();
}

// Notches of the mouse wheel (positive: away from the user) at a point of
// a widget, delivered as Qt delivers them from the mouse: the widget under
// the point, or the first of its parents whose policy takes the focus from
// the wheel, gets the focus; then the event goes to the widget under the
// point and up its parents while they ignore it. Qt passes no wheel event
// that a program sends on to the parents, so the walk is done here. The
// widget that took it, or null.
inline QWidget* TurnWheel(QWidget* widget, QPoint at, int notches) {
    QWidget* under = widget->childAt(at);
    if (!under) under = widget;
    const QPoint global = widget->mapToGlobal(at);
    for (QWidget* w = under; w; w = w->parentWidget()) {
        const QWidget* proxy = w->focusProxy() ? w->focusProxy() : w;
        if (w->isEnabled() && (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus &&
            (proxy->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
            w->setFocus(Qt::MouseFocusReason);
            break;
        }
        if (w->isWindow() || proxy->hasFocus()) break;
    }
    for (QWidget* w = under; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        QWheelEvent e(QPointF(w->mapFromGlobal(global)), QPointF(global), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(w, &e);
        if (e.isAccepted()) return w;
    }
    return nullptr;
}
