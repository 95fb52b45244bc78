#pragma once
// Small modal dialogs over the screen and node settings states. The state
// is filled by the caller and read back after OK; prompts show them (tests
// answer them by name without a widget).

#include "platform/ui/prompts.h"
#include "project/screensettings.h"

class CScreenSettingsDlg : public IModalDialog {
public:
    explicit CScreenSettingsDlg(ScreenSettings state) : m_state(std::move(state)) {}
    QString DialogName() const override { return QStringLiteral("CScreenSettingsDlg"); }
    bool ExecWidget(QWidget* parent) override;
    ScreenSettings& State() { return m_state; }

private:
    ScreenSettings m_state;
};

class CNodeScreenDlg : public IModalDialog {
public:
    explicit CNodeScreenDlg(NodeSettings state) : m_state(std::move(state)) {}
    QString DialogName() const override { return QStringLiteral("CNodeScreenDlg"); }
    bool ExecWidget(QWidget* parent) override;
    NodeSettings& State() { return m_state; }

private:
    NodeSettings m_state;
};
