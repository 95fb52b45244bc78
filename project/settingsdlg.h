#pragma once
// The file choosers of the tree's import and export commands; prompts show
// them (tests answer them by name without a widget).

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

// The save dialog of the exports: a file to write, with an overwrite
// question, the filter's extension added to a name without one.
class CFileSaveDlg : public IModalDialog {
public:
    // filter: "Graphic bases (*.dbg)|*.dbg||"; defaultExtension without its dot.
    CFileSaveDlg(QString filter, QString defaultExtension, QString folder)
        : m_filter(std::move(filter)),
          m_extension(std::move(defaultExtension)),
          m_folder(std::move(folder)) {}
    QString DialogName() const override { return QStringLiteral("CFileSaveDlg"); }
    bool ExecWidget(QWidget* parent) override;
    QString QtFilter() const;
    const QString& DefaultExtension() const { return m_extension; }
    const QString& Folder() const { return m_folder; }
    // The chosen file; a name without an extension gets the default one.
    QString Path() const;
    void SetPath(const QString& path) { m_path = path; }

private:
    QString m_filter;
    QString m_extension;
    QString m_folder;
    QString m_path;
};
