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

// The file to open, chosen by the user: the filter is a string-table filter
// ("Graphic bases (*.dbg)|*.dbg||"), the folder where the choice starts.
class CFileChooserDlg : public IModalDialog {
public:
    CFileChooserDlg(QString filter, QString folder)
        : m_filter(std::move(filter)), m_folder(std::move(folder)) {}
    QString DialogName() const override { return QStringLiteral("CFileChooser"); }
    bool ExecWidget(QWidget* parent) override;
    // The Qt form of the filter: "Graphic bases (*.dbg)".
    QString QtFilter() const;
    const QString& Path() const { return m_path; }
    void SetPath(const QString& path) { m_path = path; }

private:
    QString m_filter;
    QString m_folder;
    QString m_path;
};
