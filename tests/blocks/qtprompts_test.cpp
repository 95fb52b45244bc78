/*
 * Checks how QtPrompts turns a click or key into a PromptAnswer, and which parent widget it hands
 * to a dialog. Message does not return until its box is answered, so both message tests arm
 * WhenModal first and answer from its callback while Message is still running. RunModal needs no
 * callback, as the stub dialog returns its preset answer at once and records the parent it got.
 */
#include "platform/ui/qtprompts.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include "widgettest.h"

namespace {

// A dialog whose widget closes itself with the answer it was given.
class SelfClosingDialog : public IModalDialog {
public:
    explicit SelfClosingDialog(bool ok) : m_ok(ok) {}
    QString DialogName() const override { return "SelfClosing"; }
    bool ExecWidget(QWidget* parent) override {
        m_parent = parent;
        return m_ok;
    }
    // Starts as a non-null marker that is never dereferenced, so the later nullptr check passes
    // only if ExecWidget ran and stored a null parent.
    QWidget* m_parent = reinterpret_cast<QWidget*>(1);

private:
    bool m_ok;
};

TEST(QtPromptsTest, MessageBoxAnswersByButton) {
    EnsureApp();
    struct Case {
        PromptButtons buttons;
        QMessageBox::StandardButton click;  // NoButton: Escape
        PromptAnswer expected;
    };
    // Escape gives Ok when Ok is the only button, and Cancel where the box has a Cancel button.
    const Case cases[] = {
        {PromptButtons::Ok, QMessageBox::Ok, PromptAnswer::Ok},
        {PromptButtons::Ok, QMessageBox::NoButton, PromptAnswer::Ok},
        {PromptButtons::OkCancel, QMessageBox::Ok, PromptAnswer::Ok},
        {PromptButtons::OkCancel, QMessageBox::Cancel, PromptAnswer::Cancel},
        {PromptButtons::OkCancel, QMessageBox::NoButton, PromptAnswer::Cancel},
        {PromptButtons::YesNo, QMessageBox::Yes, PromptAnswer::Yes},
        {PromptButtons::YesNo, QMessageBox::No, PromptAnswer::No},
        {PromptButtons::YesNoCancel, QMessageBox::No, PromptAnswer::No},
        {PromptButtons::YesNoCancel, QMessageBox::NoButton, PromptAnswer::Cancel},
    };
    QtPrompts prompts;
    for (const Case& c : cases) {
        QTimer timer;
        // Copied out in the callback and compared after Message returns, when the box may no
        // longer exist.
        QString text, caption;
        WhenModal(timer, [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            caption = box->windowTitle();
            if (c.click == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(c.click)->click();
        });
        EXPECT_EQ(prompts.Message("Save changes?", "Editor", c.buttons, PromptIcon::Question),
                  c.expected)
            << int(c.buttons) << " " << int(c.click);
        EXPECT_EQ(text, "Save changes?");
        EXPECT_EQ(caption, "Editor");
    }
}

TEST(QtPromptsTest, EnterAnswersTheDefaultButton) {
    EnsureApp();
    // Return goes to the box and not to a chosen button, so the default decides: the same two
    // buttons give Ok or Cancel.
    const std::pair<PromptButtons, PromptAnswer> cases[] = {
        {PromptButtons::OkCancel, PromptAnswer::Ok},
        {PromptButtons::OkCancelDefaultCancel, PromptAnswer::Cancel},
        {PromptButtons::YesNo, PromptAnswer::Yes},
    };
    QtPrompts prompts;
    for (const auto& [buttons, expected] : cases) {
        QTimer timer;
        WhenModal(timer, [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
        EXPECT_EQ(prompts.Message("Replace it?", "Editor", buttons, PromptIcon::Question), expected)
            << int(buttons);
    }
}

TEST(QtPromptsTest, DialogsRunOverTheParent) {
    EnsureApp();
    QWidget parent;
    QtPrompts prompts(&parent);
    SelfClosingDialog yes(true);
    EXPECT_TRUE(prompts.RunModal(yes));
    EXPECT_EQ(yes.m_parent, &parent);

    // The parent is observed: once it is gone dialogs have none.
    auto* gone = new QWidget;
    prompts.SetParentWidget(gone);
    // Deleted between SetParentWidget and RunModal: a plain stored pointer would still hold the
    // old address, and m_parent would not be null.
    delete gone;
    SelfClosingDialog no(false);
    EXPECT_FALSE(prompts.RunModal(no));
    EXPECT_EQ(no.m_parent, nullptr);
}

}  // namespace
