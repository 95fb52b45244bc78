#pragma once
// The file chooser of the tree's import commands; prompts show it (tests
// answer it by name without a widget).

#include "platform/ui/prompts.h"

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
