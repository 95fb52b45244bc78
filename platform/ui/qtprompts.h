#pragma once
// The editor's prompts: Qt message boxes, dialogs shown by their own widget,
// the desktop's beep.

#include <QPointer>
#include <QWidget>

#include "platform/ui/prompts.h"

class QtPrompts : public IPrompts {
public:
    // Message boxes and dialogs are shown over parent (observed; none is
    // fine).
    explicit QtPrompts(QWidget* parent = nullptr) : m_parent(parent) {}

    void SetParentWidget(QWidget* parent) { m_parent = parent; }
    QWidget* ParentWidget() const { return m_parent; }

    // An empty caption shows the application's name. A box closed without
    // a button (Escape, the close box) answers as its cancelling button:
    // Cancel, No, or Ok for a box with Ok alone.
    PromptAnswer Message(const QString& text, const QString& caption, PromptButtons buttons,
                         PromptIcon icon) override;
    bool RunModal(IModalDialog& dialog) override;
    void Beep() override;

private:
    QPointer<QWidget> m_parent;
};
