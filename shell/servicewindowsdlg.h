#pragma once
// The "Service Windows" dialog (command 32771): which toolbars, the status
// bar and, in full screen, the tool windows of the project view and the
// form table are shown. The caller fills the state from the frame, and
// after OK shows and hides what the boxes say.

#include "platform/ui/prompts.h"

class CServiceWindowsDlg : public IModalDialog {
public:
    enum Box { kProject, kDynamics, kStatics, kSystem, kService, kStatus, kContents, kBoxCount };

    struct State {
        bool checked[kBoxCount] = {};
        bool fullScreen = false;
    };

    explicit CServiceWindowsDlg(State state) : m_state(state) {}
    QString DialogName() const override { return QStringLiteral("CServiceWindowsDlg"); }
    bool ExecWidget(QWidget* parent) override;

    State& Values() { return m_state; }
    // The project and contents boxes only in full screen, the status box
    // only outside it.
    static bool IsEnabled(Box box, bool fullScreen);
    // The boxes' object names and texts, in Box order.
    static const char* BoxName(Box box);
    static QString BoxText(Box box);

private:
    State m_state;
};
