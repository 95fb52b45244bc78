/*
 * Runs a modal login prompt whose answers outlive its window. OnInitDialog prepares the state,
 * ExecWidget builds a widget over it, and the widget hands its edits' texts to End before it
 * closes. The shared m_result decides the outcome, so OnInitDialog has to come before each run:
 * leaving by Escape skips End and keeps the value set earlier.
 */
#include "shell/logindlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/textcut.h"
#include "shell/serverlink.h"

namespace {

// The edits accept one character more than is kept, so text of 32 characters loses its last one
// here.
QString Kept(const QString& text) {
    return LeftWhole(text, CLoginDlg::kKeptLength);
}

}  // namespace

CLoginDlg::~CLoginDlg() {
    WipePassword();
}

void CLoginDlg::OnInitDialog(const QString& storedOperator) {
    operatorName = storedOperator;
    WipePassword();
    m_result = 0;
}

void CLoginDlg::End(int button, const QString& operatorText, const QString& passwordText) {
    m_result = button;
    // Close leaves both fields as OnInitDialog set them.
    if (button != kIdOk && button != kIdExit) return;
    operatorName = Kept(operatorText);
    // The old text is wiped before the assignment, which would otherwise just let go of it.
    WipePassword();
    password = Kept(passwordText);
}

void CLoginDlg::WipePassword() {
    WipeText(password);
}

bool CLoginDlg::ExecWidget(QWidget* parent) {
    CLoginDlgWidget widget(*this, parent);
    widget.exec();
    // The answer comes from m_result, not from exec(), because Exit must count as success too.
    return m_result == kIdOk || m_result == kIdExit;
}

CLoginDlgWidget::CLoginDlgWidget(CLoginDlg& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog) {
    setWindowTitle(tr("Login"));
    m_operator = new QLineEdit(m_dialog.operatorName);
    m_operator->setObjectName(QStringLiteral("operator"));
    m_operator->setMaxLength(CLoginDlg::kEditLimit);
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setMaxLength(CLoginDlg::kEditLimit);
    m_password->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(tr("Operator:"), m_operator);
    form->addRow(tr("Password:"), m_password);
    m_ok = new QPushButton(tr("OK"));
    m_ok->setDefault(true);
    m_exit = new QPushButton(tr("Exit"));
    m_close = new QPushButton(tr("Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_exit);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { EndWith(CLoginDlg::kIdOk); });
    connect(m_exit, &QPushButton::clicked, this, [this] { EndWith(CLoginDlg::kIdExit); });
    connect(m_close, &QPushButton::clicked, this, [this] { EndWith(CLoginDlg::kIdClose); });
    m_operator->setFocus();
}

CLoginDlgWidget::~CLoginDlgWidget() {
    // The edit's own copy of the password.
    m_password->setText(QString(m_password->text().size(), QChar(0)));
    m_password->clear();
}

void CLoginDlgWidget::EndWith(int button) {
    // The state takes the texts while the edits still hold them; the widget's destructor blanks
    // the password edit.
    m_dialog.End(button, m_operator->text(), m_password->text());
    if (button == CLoginDlg::kIdClose)
        reject();
    else
        accept();
}
