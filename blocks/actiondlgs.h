#pragma once
// The dialogs in which the button-actions block edits one action: sending a
// value to a channel, a screen jump, running a program, acknowledging, the
// user dictionary messages, and the access rights of the whole list. Each
// class holds the dialog's state and its rules; the widgets that show them
// are made only when the dialog runs on screen.

#include <QChar>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "items/channelbinding.h"
#include "platform/ui/prompts.h"

// String ids of the action groups and of their entries.
namespace actionids {
constexpr uint32_t kSendValue = 1047;
constexpr uint32_t kDirect = 1048;
constexpr uint32_t kEnterSend = 1049;
constexpr uint32_t kAddOne = 1050;
constexpr uint32_t kSubtractOne = 1051;
constexpr uint32_t kOr = 1052;
constexpr uint32_t kAnd = 1053;
constexpr uint32_t kXor = 1054;
constexpr uint32_t kAdd = 1055;
constexpr uint32_t kAddScale = 1056;
constexpr uint32_t kSubtract = 1057;
constexpr uint32_t kMultiply = 1058;
constexpr uint32_t kDivide = 1059;
constexpr uint32_t kSendBuffer = 1060;
constexpr uint32_t kClearBuffer = 1061;
constexpr uint32_t kHideShow = 1062;
constexpr uint32_t kComment = 1063;
constexpr uint32_t kAcknowledge = 1064;
constexpr uint32_t kJump = 1065;
constexpr uint32_t kAckDummy = 1181;
constexpr uint32_t kAckUserMsg = 1182;
constexpr uint32_t kAckLastAlarm = 1183;
constexpr uint32_t kRunProgram = 1231;
}  // namespace actionids

// ----- "Sending to channel" -----

class CSendChanDlg : public IModalDialog {
public:
    enum ValueMode { kDecimal = 0, kHex = 1, kFloat = 2 };

    QString DialogName() const override { return QStringLiteral("CSendChanDlg"); }
    bool ExecWidget(QWidget* parent) override;

    // ----- state -----
    uint32_t entry = actionids::kDirect;
    uint32_t value = 0;  // raw 32 bits: an integer, or an f32 in float mode
    int valueMode = kFloat;
    bool hasValue = true;
    bool restore = false;
    bool allowAllValueKinds = true;
    bool allowBuffer = false;
    bool restoreAllowed = false;
    uint16_t sourceId = 0;
    uint16_t channel = 0;
    uint8_t attribute = 2;
    uint16_t valueFlags = 0;  // bit 0: integer values
    uint16_t mask = 0xFFFF;
    // Whether the channel base marks a channel discrete; nullopt when it
    // cannot be read (the mode then stays).
    std::function<std::optional<bool>(uint16_t sourceId, uint16_t channel)> channelIsDiscrete;
    // The names of the source object (0), channel (1) and attribute (2),
    // empty when none can be had.
    std::function<QString(uint16_t sourceId, uint16_t channel, uint8_t attribute, int which)>
        channelName;
    // "...": another channel chosen for the binding given (false: cancelled).
    // Without it the button is disabled.
    std::function<bool(ChannelBinding&)> chooseChannel;

    // ----- rules -----
    static bool IsBufferEntry(uint32_t e) {
        return e == actionids::kSendBuffer || e == actionids::kClearBuffer;
    }
    bool EntryEnabled(uint32_t e) const;
    static bool EntryHasValue(uint32_t e);
    static bool EntryHasMask(uint32_t e);
    // Opening: the entry falls back to "Direct" where it is not offered, the
    // channel sets the mode.
    void Open();
    // The value as the edit shows it.
    QString ValueText() const;
    bool RestoreEnabled() const { return entry != actionids::kEnterSend && restoreAllowed; }
    // Another entry is chosen.
    void ChooseEntry(uint32_t e);
    // OK with the value text and the state of "Restore value". A value is
    // hexadecimal only with a "0x" prefix, a float with a '.', else decimal;
    // false for a text that is not a number.
    bool Accept(const QString& text, bool restoreChecked);
    // A name of the binding for the dialog (empty without channelName).
    QString Name(int which) const;
    ChannelBinding Binding() const { return {sourceId, channel, attribute, valueFlags}; }
    // Another channel is bound: an integer channel turns a float value into
    // a decimal one (truncated, held within the integer range), a float
    // channel turns an integer value into a float.
    void TakeChannel(const ChannelBinding& binding);
    // The typed text as the value, when it reads as a number (the mode
    // follows the text); false leaves value and mode as they were.
    bool ReadValue(const QString& text);

private:
    void ModeFromChannel();
};

// ----- "Screen Jump" -----

struct JumpScreenChoice {
    uint32_t number = 0;
    QString name;
    const void* node = nullptr;  // the node the screen belongs to
};

class CScreenJumpDlg : public IModalDialog {
public:
    static constexpr uint32_t kIdsWrongScreen = 1242;

    QString DialogName() const override { return QStringLiteral("CScreenJumpDlg"); }
    bool ExecWidget(QWidget* parent) override;

    // The screens offered, by group; the node of the screen in the active
    // view (null when there is no active view: nothing is checked then).
    std::vector<std::pair<QString, std::vector<JumpScreenChoice>>> groups;
    const void* activeNode = nullptr;
    IPrompts* prompts = nullptr;

    // The screen number chosen (kept as it was without a choice).
    uint32_t value = 0;
    std::optional<JumpScreenChoice> selected;

    // OK: false (after the error message) for a screen of another node than
    // the active view's; with a selected screen the value becomes its number.
    bool Accept();
};

// ----- "Select a program to run" -----

class CRunProgDlg : public IModalDialog {
public:
    static constexpr uint32_t kIdsSelectApplication = 3154;
    static constexpr uint32_t kIdsApplicationFilter = 3153;

    QString DialogName() const override { return QStringLiteral("CRunProgDlg"); }
    bool ExecWidget(QWidget* parent) override;

    // Kept as the user typed or chose them; the command that runs them
    // builds an argument list and asks before it starts the program.
    QString program;
    QString parameters;
};

// ----- "User dictionary messages" and "Acknowledgment" -----

struct UserMessage {
    QChar kind;  // the message's class character
    QString text;
};
using UserMessageSource = std::function<std::vector<UserMessage>()>;

class CUserMsgDlg : public IModalDialog {
public:
    QString DialogName() const override { return QStringLiteral("CUserMsgDlg"); }
    bool ExecWidget(QWidget* parent) override;

    int selected = -1;
    std::vector<UserMessage> messages;
    // Column 0 "<c>", column 1 the text; empty for a row out of range.
    QString CellText(int row, int column) const;
};

class CAckDlg : public IModalDialog {
public:
    QString DialogName() const override { return QStringLiteral("CAckDlg"); }
    bool ExecWidget(QWidget* parent) override;

    uint32_t entry = actionids::kAckDummy;
    int32_t messageNumber = -1;
    UserMessageSource messageSource;
    IPrompts* prompts = nullptr;

    bool ChangeEnabled() const { return entry == actionids::kAckUserMsg; }
    // The text of the message, for "msg from UD" with a number in the list;
    // otherwise empty.
    QString MessageText() const;
    // "Change..": the message list with the number as selection; true when
    // a new number was taken.
    bool Change();
};

// "Access rights" is the screen settings' dialog (project/screensettingsdlg.h).
