/*
 * Runs the comment dialog modally; only OK replaces the stored comment.
 */
#include "blocks/commentdlg.h"

#include "blocks/commentdlgwidget.h"

bool CCommentDlg::ExecWidget(QWidget* parent) {
    CCommentDlgWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted;
}
