#pragma once
// What the commands of a form need from the editor beyond the item context:
// prompts and the operator's dialogs, the screens of the current node and the
// screen rights, the clock, the comment and message services of the channel
// base, starting programs, the value buffer of a windowed Object and the
// forms of a screen by identifier. Commands never hold another form by
// pointer; they name it by its identifier and look it up here when they run.
// Tests hand a fake.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "items/itemcontext.h"
#include "platform/core/hresult.h"

class CCtl;
class CSkvItem;
class IPrompts;

// The value cell of a windowed Object as the value commands change it.
class IObjectBuffer {
public:
    virtual ~IObjectBuffer() = default;
    // The raw 32 bits of the buffer (an integer or an f32).
    virtual uint32_t Value() const = 0;
    virtual void SetValue(uint32_t raw) = 0;
    virtual void SetChanged(bool changed) = 0;
    // The Object takes the buffer as its value (its SetValue).
    virtual void Deliver() = 0;
    // Reloads the buffer from the channel of the Object's first buffered
    // child; 0 when that read fails.
    virtual void Reload() = 0;
};

class ICommandHost {
public:
    virtual ~ICommandHost() = default;

    // Message boxes and beeps; null when nothing can ask the operator.
    virtual IPrompts* Prompts() = 0;
    // A text of the string table in the current language; empty when the
    // table has none.
    virtual QString LoadString(uint32_t id) {
        (void)id;
        return {};
    }
    // The clock, in seconds since 1 January 1970.
    virtual uint32_t CurrentTime() = 0;

    // Screens of the current node: the access byte of the screen with that
    // number, nullopt when there is none.
    virtual std::optional<uint8_t> ScreenAccess(int32_t number) = 0;
    // Outside emulation every screen right is granted.
    virtual bool HasScreenRight(uint8_t access) = 0;
    // Selects the screen in the node tree and has the frame open it.
    virtual void OpenScreen(int32_t number) = 0;

    // The operator's dialogs; nullopt when cancelled or when there is no
    // window to show them over. The value is the raw 32 bits: a signed
    // integer in integer mode, an f32 otherwise.
    virtual std::optional<uint32_t> AskValue(const QString& title, bool integerMode) = 0;
    virtual std::optional<QString> AskComment(WindowId parent) = 0;
    // The channel's name in the channel base; empty when unknown.
    virtual QString ChannelName(uint16_t channel) = 0;

    // Channel-base services beyond values. Without the interface behind them
    // they return E_NOINTERFACE.
    virtual HRESULT WriteChannelComment(int32_t client, uint32_t time, const QString& text) = 0;
    virtual HRESULT AcknowledgeUserMessage(int32_t client, uint32_t time, int32_t number) = 0;
    virtual HRESULT GetAttributeText(uint16_t channel, uint8_t attribute, QString& text) = 0;
    // The next emulation update rebuilds the channel table (a form's binding
    // changed while emulating).
    virtual void RequestChannelTableRefresh() = 0;

    // Starts a program with an argument list, never through a shell.
    virtual bool StartProgram(const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    }

    // The writable buffer of the Object whose buffer the form uses; null
    // when it uses none.
    virtual IObjectBuffer* ObjectBuffer(CCtl& form) = 0;

    // The channel-bound form with that identifier on the screen that holds
    // `within` (or whose root `within` is); null when there is none.
    virtual CCtl* FindForm(const CSkvItem& within, int32_t id) = 0;
    // The dynamic children of an Object in list order; empty for other forms.
    virtual std::vector<CCtl*> DynamicChildren(const CSkvItem& object) = 0;
};
