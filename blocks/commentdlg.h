#pragma once
// The "Input comment" dialog of a "Comment" command: the operator types a
// comment of at most 40 characters. This is its state; CCommentDlgWidget
// shows it.

#include <QString>

#include "platform/ui/prompts.h"

class CCommentDlg : public IModalDialog {
public:
    static constexpr int kMaxLength = 40;

    QString DialogName() const override { return QStringLiteral("CCommentDlg"); }
    bool ExecWidget(QWidget* parent) override;

    const QString& Comment() const { return m_comment; }
    // The text of OK, cut to kMaxLength characters.
    void Accept(const QString& text) { m_comment = text.left(kMaxLength); }

private:
    QString m_comment;
};
