#pragma once
// What the widget tests share: one QApplication for the whole run, and a way
// to act on a dialog while its modal loop runs.

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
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
