/*
 * Drives the comment dialog once through its widget and once through the modal path of QtPrompts.
 * On OK the text passes to the CCommentDlg, and that object outlives the window, so both tests
 * read the result from it after closing.
 */
#include "blocks/commentdlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "blocks/commentdlgwidget.h"
#include "platform/ui/qtprompts.h"
#include "widgettest.h"

namespace {

TEST(CommentDlgTest, ACommentLongerThanFortyCannotBeTyped) {
    EnsureApp();
    CCommentDlg dlg;
    CCommentDlgWidget widget(dlg);
    widget.show();
    EXPECT_EQ(widget.windowTitle(), "Input comment");
    QTest::keyClicks(widget.Edit(), QString(45, QLatin1Char('c')));
    EXPECT_EQ(widget.Edit()->text(), QString(40, QLatin1Char('c')));
    ClickButton(&widget, QDialogButtonBox::Ok);
    EXPECT_EQ(widget.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Comment(), QString(40, QLatin1Char('c')));

    // Called directly, past the line edit, so the cut from 50 characters to kMaxLength has to come
    // from Accept itself.
    dlg.Accept(QString(50, QLatin1Char('d')));
    EXPECT_EQ(dlg.Comment().size(), CCommentDlg::kMaxLength);
}

TEST(CommentDlgTest, ModalDialogStartsEmptyAndCancelKeepsNothing) {
    EnsureApp();
    QtPrompts prompts;
    CCommentDlg dlg;
    EXPECT_EQ(dlg.DialogName(), "CCommentDlg");

    QTimer timer;
    QString shownAtStart = "?";
    // Set up before RunModal, which does not return until the dialog has been answered.
    WhenModal(timer, [&](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>("edit");
        shownAtStart = edit->text();
        edit->setText("pump stopped by hand");
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(prompts.RunModal(dlg));
    EXPECT_TRUE(shownAtStart.isEmpty());
    EXPECT_EQ(dlg.Comment(), "pump stopped by hand");

    QTimer again;
    WhenModal(again, [](QWidget* modal) {
        modal->findChild<QLineEdit*>("edit")->setText("other");
        ClickButton(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(prompts.RunModal(dlg));
    EXPECT_EQ(dlg.Comment(), "pump stopped by hand");
}

}  // namespace
