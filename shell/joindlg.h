#pragma once
// The file-open dialog of "Join with": a project file to join to the open
// project. Shown through the prompts, so that tests choose the file.

#include <QString>

#include "platform/ui/prompts.h"

class CJoinProjectDlg : public IModalDialog {
public:
    // filter: a Qt file filter ("Velmora projects (*.cvl)").
    CJoinProjectDlg(QString title, QString filter, QString folder)
        : m_title(std::move(title)), m_filter(std::move(filter)), m_folder(std::move(folder)) {}
    QString DialogName() const override { return QStringLiteral("CJoinProjectDlg"); }
    bool ExecWidget(QWidget* parent) override;
    const QString& Title() const { return m_title; }
    const QString& Filter() const { return m_filter; }
    const QString& Path() const { return m_path; }
    void SetPath(const QString& path) { m_path = path; }

private:
    QString m_title;
    QString m_filter;
    QString m_folder;
    QString m_path;
};
