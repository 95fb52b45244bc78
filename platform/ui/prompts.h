#pragma once
// Message boxes, questions and modal dialogs go through IPrompts, so that the
// code that asks never depends on a user being there: the editor answers
// through Qt widgets (QtPrompts), tests through ScriptedPrompts.

#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <vector>

class QWidget;

// OkCancelDefaultCancel: a question whose OK destroys something; Enter
// answers Cancel.
enum class PromptButtons { Ok, OkCancel, OkCancelDefaultCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };
enum class PromptIcon { None, Information, Warning, Error, Question };

// A modal dialog: its state lives in the object, the widget is made only when
// the dialog is shown on screen.
class IModalDialog {
public:
    virtual ~IModalDialog() = default;
    // Stable name by which a scripted answer finds the dialog ("CValueDlg").
    virtual QString DialogName() const = 0;
    // Shows the dialog modally over parent; true when it closed with OK.
    virtual bool ExecWidget(QWidget* parent) = 0;
};

class IPrompts {
public:
    virtual ~IPrompts() = default;
    virtual PromptAnswer Message(const QString& text, const QString& caption, PromptButtons buttons,
                                 PromptIcon icon) = 0;
    // True when the dialog closed with OK.
    virtual bool RunModal(IModalDialog& dialog) = 0;
    virtual void Beep() = 0;
};

// Answers prompts from a script: queued answers for messages (Ok when the
// queue is empty), and per dialog name a handler that fills the dialog's
// state and tells whether it closed with OK (Cancel when none is set).
class ScriptedPrompts : public IPrompts {
public:
    struct Shown {
        QString text;
        QString caption;
        PromptButtons buttons;
    };

    void QueueAnswer(PromptAnswer a) { m_answers.push_back(a); }
    void OnDialog(const QString& name, std::function<bool(IModalDialog&)> handler) {
        m_dialogs[name] = std::move(handler);
    }

    PromptAnswer Message(const QString& text, const QString& caption, PromptButtons buttons,
                         PromptIcon) override {
        m_shown.push_back({text, caption, buttons});
        if (m_answers.empty()) return PromptAnswer::Ok;
        const PromptAnswer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    bool RunModal(IModalDialog& dialog) override {
        m_dialogsRun.push_back(dialog.DialogName());
        auto it = m_dialogs.find(dialog.DialogName());
        return it != m_dialogs.end() && it->second(dialog);
    }
    void Beep() override { ++m_beeps; }

    const std::vector<Shown>& ShownMessages() const { return m_shown; }
    const std::vector<QString>& DialogsRun() const { return m_dialogsRun; }
    int Beeps() const { return m_beeps; }

private:
    std::deque<PromptAnswer> m_answers;
    std::map<QString, std::function<bool(IModalDialog&)>> m_dialogs;
    std::vector<Shown> m_shown;
    std::vector<QString> m_dialogsRun;
    int m_beeps = 0;
};
