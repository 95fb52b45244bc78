/*
 * Shows the value dialog on screen and lets OK close it only once the dialog object has taken the
 * text; a refused text goes back into the edit to be corrected.
 */
#include "blocks/valuedlgwidget.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "blocks/valuedlg.h"

CValueDlgWidget::CValueDlgWidget(CValueDlg& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog), m_edit(new QLineEdit(this)) {
    setWindowTitle(dialog.Title());
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setMaxLength(CValueDlg::kMaxTextLength);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CValueDlgWidget::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CValueDlgWidget::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    m_edit->setFocus();
}

void CValueDlgWidget::accept() {
    const QString text = m_edit->text();
    if (m_dialog.Accept(text)) {
        // Calls the base class, which closes the dialog; a plain accept() here would run this
        // check again without end.
        QDialog::accept();
        return;
    }
    m_edit->setText(CValueDlg::Normalized(text));
    m_dialog.Beep();
    m_edit->setFocus();
}
