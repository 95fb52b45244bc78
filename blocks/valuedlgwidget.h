#pragma once
// The value input dialog on screen: the channel's name as caption, an edit,
// OK and Cancel. OK closes only when CValueDlg takes the text.

#include <QDialog>

class CValueDlg;
class QLineEdit;

class CValueDlgWidget : public QDialog {
    Q_OBJECT
public:
    // dialog must outlive the widget.
    explicit CValueDlgWidget(CValueDlg& dialog, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return m_edit; }

    // OK: a refused text stays in the edit in lower case, the dialog beeps
    // and stays open.
    void accept() override;

private:
    CValueDlg& m_dialog;
    QLineEdit* m_edit;
};
