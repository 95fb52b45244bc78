#pragma once
// Help > About Program: the program's icon, name and version in a small
// modal box with an OK button. Nothing in it changes while it runs.

#include <QString>

#include "platform/ui/prompts.h"

class CStringTable;

class CAboutDlg : public IModalDialog {
public:
    static constexpr uint32_t kIdsCaption = 23010;
    static constexpr uint32_t kIdsProgram = 23011;
    static constexpr uint32_t kIdsVersion = 23012;

    // strings may be null: the English texts stand.
    explicit CAboutDlg(const CStringTable* strings);

    QString DialogName() const override { return QStringLiteral("CAboutDlg"); }
    bool ExecWidget(QWidget* parent) override;

    const QString& Caption() const { return m_caption; }
    // The lines of the box, in order: the program, then its version.
    const QString& ProgramText() const { return m_program; }
    const QString& VersionText() const { return m_version; }

private:
    QString m_caption;
    QString m_program;
    QString m_version;
};
