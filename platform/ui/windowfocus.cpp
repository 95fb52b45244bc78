#include "platform/ui/windowfocus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Where a window was opened from: the window active when it was shown and
// the widget that had the keys in it.
const char* const kOpenerProperty = "skvFocusOpener";
const char* const kOpenerFocusProperty = "skvFocusOpenerWidget";

}  // namespace

CWindowFocusKeeper::CWindowFocusKeeper(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool CWindowFocusKeeper::Watched(const QWidget* window) {
    if (!window || !window->isWindow()) return false;
    switch (window->windowType()) {
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Window:
            return true;
        default:  // menus, tooltips, the splash, tool windows
            return false;
    }
}

bool CWindowFocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!Watched(window)) return false;
    if (type == QEvent::Show) {
        QWidget* opener = QApplication::activeWindow();
        if (opener == window) return false;
        if (!opener) opener = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        QWidget* focus = opener ? opener->focusWidget() : nullptr;
        window->setProperty(kOpenerProperty, QVariant::fromValue(QPointer<QObject>(opener)));
        window->setProperty(kOpenerFocusProperty, QVariant::fromValue(QPointer<QObject>(focus)));
    } else if (QWidget* active = QApplication::activeWindow(); !active || active == window) {
        GiveBack(window);
    }
    return false;
}

void CWindowFocusKeeper::GiveBack(QWidget* closed) {
    const auto opener =
        qobject_cast<QWidget*>(closed->property(kOpenerProperty).value<QPointer<QObject>>());
    const auto focus =
        qobject_cast<QWidget*>(closed->property(kOpenerFocusProperty).value<QPointer<QObject>>());
    QPointer<QWidget> to(opener);
    QPointer<QWidget> keys(focus);
    // After the hide is done, and after whatever the closing code shows next
    // (a message box after a dialog) has had its turn.
    QTimer::singleShot(0, this, [to, keys] {
        QWidget* active = QApplication::activeWindow();
        if (active && active->isVisible()) return;  // the keys went somewhere
        QWidget* target = QApplication::activeModalWidget();
        if (!target || !target->isVisible()) target = to;
        if (!target || !target->isVisible()) return;
        target->activateWindow();
        if (target == to && keys && keys->isVisible() && target->isAncestorOf(keys))
            keys->setFocus(Qt::ActiveWindowFocusReason);
    });
}
