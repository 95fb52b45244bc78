#include "shell/aboutdlg.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/ui/stringtable.h"

namespace {

QString TextOr(const CStringTable* strings, uint32_t id, const char* english) {
    const QString text = strings ? strings->Text(id) : QString();
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

}  // namespace

CAboutDlg::CAboutDlg(const CStringTable* strings)
    : m_caption(TextOr(strings, kIdsCaption, "Velmora")),
      m_program(TextOr(strings, kIdsProgram, "Data Presentation Editor")),
      m_version(TextOr(strings, kIdsVersion, "Version 5.15")) {}

bool CAboutDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(m_caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(&dialog);
    icon->setObjectName(QStringLiteral("Icon"));
    icon->setPixmap(QIcon(QStringLiteral(":/icons/skenvar.svg")).pixmap(48, 48));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    for (const QString& line : {m_program, m_version}) {
        auto* label = new QLabel(line, &dialog);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted;
}
