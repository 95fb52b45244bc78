#pragma once
// The "Input comment" dialog on screen: an empty edit that takes at most 40
// characters, OK and Cancel.

#include <QDialog>

class CCommentDlg;
class QLineEdit;

class CCommentDlgWidget : public QDialog {
    Q_OBJECT
public:
    // dialog must outlive the widget.
    explicit CCommentDlgWidget(CCommentDlg& dialog, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return m_edit; }
    // OK: the edit's text becomes the comment.
    void accept() override;

private:
    CCommentDlg& m_dialog;
    QLineEdit* m_edit;
};
