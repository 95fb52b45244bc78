#pragma once
// The Login dialog: the operator's name and password, with OK (log in),
// Exit (log the operator out) and Close. CLoginDlg is its state; the widget
// CLoginDlgWidget shows it. The password never leaves the state except to
// the login, and the state wipes it when it goes.

#include <QDialog>
#include <QString>

#include "platform/ui/prompts.h"

class QLineEdit;
class QPushButton;

class CLoginDlg : public IModalDialog {
public:
    static constexpr int kTemplateId = 3048;
    static constexpr int kIdOperator = 2175;
    static constexpr int kIdPassword = 2176;
    static constexpr int kIdOk = 2177;
    static constexpr int kIdExit = 3;
    static constexpr int kIdClose = 2;
    static constexpr int kIdEnd = 8;
    // The edits take 32 characters; 31 of them are kept.
    static constexpr int kEditLimit = 32;
    static constexpr int kKeptLength = 31;

    CLoginDlg() = default;
    ~CLoginDlg() override;
    CLoginDlg(const CLoginDlg&) = delete;
    CLoginDlg& operator=(const CLoginDlg&) = delete;

    QString DialogName() const override { return QStringLiteral("CLoginDlg"); }
    // True when the dialog ended with OK or Exit (Result() tells which).
    bool ExecWidget(QWidget* parent) override;

    // The operator edit shows the stored name; the password starts empty.
    void OnInitDialog(const QString& storedOperator);
    // A button ends the dialog: OK and Exit take both edits' texts (each
    // cut to 31 characters); Close and command 8 take nothing.
    void End(int button, const QString& operatorText = QString(),
             const QString& passwordText = QString());
    // The button that ended the dialog; 0 while it is open.
    int Result() const { return m_result; }
    // Forgets the password typed (after it was used).
    void WipePassword();

    QString operatorName;
    QString password;

private:
    int m_result = 0;
};

class CLoginDlgWidget : public QDialog {
    Q_OBJECT
public:
    // dialog must outlive the widget.
    explicit CLoginDlgWidget(CLoginDlg& dialog, QWidget* parent = nullptr);
    ~CLoginDlgWidget() override;

    QLineEdit* OperatorEdit() const { return m_operator; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* ExitButton() const { return m_exit; }
    QPushButton* CloseButton() const { return m_close; }

private:
    void EndWith(int button);

    CLoginDlg& m_dialog;
    QLineEdit* m_operator;
    QLineEdit* m_password;
    QPushButton* m_ok;
    QPushButton* m_exit;
    QPushButton* m_close;
};
