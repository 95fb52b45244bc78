#pragma once
// The "Menu item" dialog, which edits one user-menu entry's text and hot
// key, and the key dialog, which takes a hot key by its being pressed. The
// classes hold the state and the rules; their widgets are made when they run.

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/ui/prompts.h"

class CKeyPressDlg : public IModalDialog {
public:
    QString DialogName() const override { return QStringLiteral("CKeyPressDlg"); }
    bool ExecWidget(QWidget* parent) override;

    QString name;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    uint8_t virtualKey = 0;

    // A key went down with the modifiers held: true when it was taken (the
    // dialog then closes with OK). Shift, Ctrl and Alt alone are not taken.
    bool OnKeyDown(uint32_t virtualKey, bool altDown, bool ctrlDown, bool shiftDown);
};

class CMenuItemDlg : public IModalDialog {
public:
    static constexpr uint32_t kIdsBadKey = 3151;
    // A menu text holds 63 characters (64 with its terminator).
    static constexpr int kMaxText = 63;

    explicit CMenuItemDlg(IPrompts* prompts = nullptr) : m_prompts(prompts) {}

    QString DialogName() const override { return QStringLiteral("CMenuItemDlg"); }
    bool ExecWidget(QWidget* parent) override;

    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    uint8_t virtualKey = 0;
    QString text;

    // One line per table key that has a name, in table order; each line
    // carries its key, so no line is matched to the table by position.
    struct KeyLine {
        QString name;
        uint8_t virtualKey = 0;
    };
    static std::vector<KeyLine> KeyLines();
    // The line of the current key; -1 when it has none.
    int CurrentLine() const;

    // "Direct typing...": the key dialog; a key outside the table is refused
    // with a warning. True when a key was taken.
    bool DirectTyping();
    // OK: the text cut to 63 characters; true when the key is in the table
    // and a modifier is set, else a warning and false (the dialog stays).
    bool Accept();
    // Modifier bits as a menu entry keeps them (bit 0 Alt, 1 Shift, 2 Ctrl).
    uint32_t Modifiers() const { return (alt ? 1u : 0u) | (shift ? 2u : 0u) | (ctrl ? 4u : 0u); }
    void SetModifiers(uint32_t m) {
        alt = m & 1;
        shift = m & 2;
        ctrl = m & 4;
    }

private:
    void Refuse();
    IPrompts* m_prompts;
};
