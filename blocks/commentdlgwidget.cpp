/*
 * Lets the operator type a comment and hands it to the CCommentDlg state on OK; Cancel leaves that
 * state untouched.
 */
#include "blocks/commentdlgwidget.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "blocks/commentdlg.h"

CCommentDlgWidget::CCommentDlgWidget(CCommentDlg& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog), m_edit(new QLineEdit(this)) {
    setWindowTitle(tr("Input comment"));
    m_edit->setObjectName(QStringLiteral("edit"));
    // The edit stops typing at the same limit to which Accept cuts the text.
    m_edit->setMaxLength(CCommentDlg::kMaxLength);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCommentDlgWidget::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCommentDlgWidget::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    m_edit->setFocus();
}

void CCommentDlgWidget::accept() {
    // Stored before the base class ends exec(), so the caller finds the comment ready.
    m_dialog.Accept(m_edit->text());
    QDialog::accept();
}
