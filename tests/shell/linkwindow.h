#pragma once
// What the window tests of the channel link share: the Emulation button as
// the user sees it, and a login typed into the Login dialog on screen.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "../blocks/widgettest.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "shell/applink.h"
#include "shell/logindlg.h"
#include "shell/svapp.h"
#include "shell/svframe.h"

namespace linkwindow {

// Waits for the queued work of the link (server threads, ticks), up to five
// seconds.
template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 250 && !condition(); ++i) QTest::qWait(20);
    return condition();
}

// The visible toolbar button of command 1046, its state brought up to date.
inline QToolButton* EmulationButton(CSvFrame& frame) {
    frame.Actions()->UpdateAll();
    QAction* action = frame.Actions()->Find(CAppLink::kCmdEmulation);
    if (!action) return nullptr;
    for (QObject* o : action->associatedObjects())
        if (auto* button = qobject_cast<QToolButton*>(o); button && button->isVisible())
            return button;
    return nullptr;
}

// The example's operator logs in and the enabled Emulation button is
// pressed: the screens run.
inline void StartEmulation(CSvApp& app) {
    ASSERT_TRUE(app.ChannelLink().Link().LoginToServer(QStringLiteral("chief"),
                                                       QStringLiteral("boiler"), true));
    QToolButton* button = EmulationButton(*app.Frame());
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(app.State().emulation);
}

// Logs in through the dialog on screen, typing into its edits.
inline void LoginThroughDialog(ScriptedPrompts& prompts, CSvApp& app, const QString& name,
                               const QString& password) {
    prompts.OnDialog(QStringLiteral("CLoginDlg"), [&](IModalDialog& dialog) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            auto* widget = qobject_cast<CLoginDlgWidget*>(modal);
            ASSERT_NE(widget, nullptr);
            widget->OperatorEdit()->selectAll();
            QTest::keyClicks(widget->OperatorEdit(), name);
            QTest::keyClicks(widget->PasswordEdit(), password);
            QTest::mouseClick(widget->OkButton(), Qt::LeftButton);
        });
        return dialog.ExecWidget(app.Frame());
    });
    app.Router().Dispatch(CAppLink::kCmdLogin);
}

}  // namespace linkwindow
