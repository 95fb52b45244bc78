#include "platform/ui/qtprompts.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon ToQtIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Error:
            return QMessageBox::Critical;
        case PromptIcon::Question:
            return QMessageBox::Question;
        case PromptIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton first;
    PromptAnswer cancelled;  // the answer of a box closed without a button
};

ButtonSet ToQtButtons(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok:
            return {QMessageBox::Ok, QMessageBox::Ok, PromptAnswer::Ok};
        case PromptButtons::OkCancel:
            return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, PromptAnswer::Cancel};
        case PromptButtons::OkCancelDefaultCancel:
            return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
                    PromptAnswer::Cancel};
        case PromptButtons::YesNo:
            return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, PromptAnswer::No};
        case PromptButtons::YesNoCancel:
            return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                    PromptAnswer::Cancel};
    }
    return {QMessageBox::Ok, QMessageBox::Ok, PromptAnswer::Ok};
}

}  // namespace

PromptAnswer QtPrompts::Message(const QString& text, const QString& caption, PromptButtons buttons,
                                PromptIcon icon) {
    const ButtonSet set = ToQtButtons(buttons);
    const QString title = caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
    QMessageBox box(ToQtIcon(icon), title, text, set.buttons, m_parent);
    box.setDefaultButton(set.first);
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Ok:
            return PromptAnswer::Ok;
        case QMessageBox::Cancel:
            return PromptAnswer::Cancel;
        case QMessageBox::Yes:
            return PromptAnswer::Yes;
        case QMessageBox::No:
            return PromptAnswer::No;
        default:
            return set.cancelled;
    }
}

bool QtPrompts::RunModal(IModalDialog& dialog) {
    return dialog.ExecWidget(m_parent);
}

void QtPrompts::Beep() {
    QApplication::beep();
}
