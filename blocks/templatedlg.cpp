/*
 * Lets the user edit the stored template in a modal dialog built for each call, its edit limited
 * to the length the mode allows.
 */
#include "blocks/templatedlg.h"
#include "platform/ui/stringtable.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

bool CStringTemplateDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(UiText(u"String template"));
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QString::number(kEditId));
    // m_text already fits this limit, because SetMode and SetText both cut to it.
    edit->setMaxLength(MaxLength());
    edit->setText(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    edit->setFocus();
    if (dialog.exec() != QDialog::Accepted) return false;
    // Reached only on OK; Cancel returns earlier and leaves m_text as it was.
    SetText(edit->text());
    return true;
}
