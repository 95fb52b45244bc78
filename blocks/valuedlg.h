#pragma once
// The value input dialog that an "Enter & Send" command opens in emulation:
// the operator types the value that is written to the channel. This is the
// dialog's state and its check of the typed text; CValueDlgWidget shows it.

#include <QString>
#include <cstdint>

#include "platform/ui/prompts.h"

class CValueDlg : public IModalDialog {
public:
    // The edit takes at most this many characters.
    static constexpr int kMaxTextLength = 127;

    // prompts (observed, may be null) gives the beep of a refused text.
    explicit CValueDlg(IPrompts* prompts = nullptr) : m_prompts(prompts) {}

    QString DialogName() const override { return QStringLiteral("CValueDlg"); }
    bool ExecWidget(QWidget* parent) override;

    // Integer mode for a discrete channel, else float mode.
    bool IsIntegerMode() const { return m_integerMode; }
    void SetIntegerMode(bool on) { m_integerMode = on; }
    // The caption: the channel's name.
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }

    // The 32 bits of the result: an integer in integer mode, an f32 in float
    // mode.
    uint32_t RawValue() const { return m_value; }
    int32_t IntValue() const { return int32_t(m_value); }
    float FloatValue() const;

    // Checks a typed text and, when it is good, takes its value; a refused
    // text leaves the value as it was.
    // Integer mode: "0x" and one to four hex digits, or decimal digits
    // without sign up to 4294967295. Float mode: "0x" and one to eight hex
    // digits, or a decimal number in the C locale, blanks around it allowed,
    // within the f32 range (no infinities, no NaN, nothing that rounds to
    // zero unless it is zero). Case does not matter.
    bool Accept(const QString& text);
    // The text as the check sees it (and as the edit shows it again when it
    // is refused): at most kMaxTextLength characters, lower case.
    static QString Normalized(const QString& text);

    // A refused text beeps: through the prompts, else the desktop's beep.
    void Beep();

private:
    IPrompts* m_prompts;
    uint32_t m_value = 0;
    bool m_integerMode = false;
    QString m_title;
};
