#pragma once
// The base of every command a form runs when it is clicked in emulation.
// A command keeps its whole 32-bit type code: the low 16 bits name the
// command, bit 28 asks a value command to keep the previous value and write
// it back on release.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "forms/actionrecord.h"
#include "items/channelbinding.h"
#include "items/icommandlist.h"
#include "items/xmlout.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

class CCtl;
class CSkvItem;
class ICommandHost;

// Command types (low 16 bits of the type code).
enum CommandType : uint16_t {
    kCmdSendValue = 1,
    kCmdXor = 3,
    kCmdAdd = 4,
    kCmdAddOne = 5,
    kCmdSubtract = 6,
    kCmdSubtractOne = 7,
    kCmdMultiply = 8,
    kCmdDivide = 9,
    kCmdOr = 10,
    kCmdAnd = 11,
    kCmdHideShow = 12,
    kCmdComment = 21,
    kCmdJump = 25,
    kCmdAddScale = 27,
    kCmdEnterSend = 28,
    kCmdRelink = 29,
    kCmdClearBuffer = 30,
    kCmdSendBuffer = 31,
    kCmdAckUserMsg = 32,
    kCmdAck = 33,
    kCmdAckLastAlarm = 34,
    kCmdRunProgram = 35,
};

class CCommand {
public:
    static constexpr uint32_t kRestoreValue = 0x10000000;

    explicit CCommand(uint32_t typeCode) : m_typeCode(typeCode) {}
    virtual ~CCommand() = default;

    // A command of the type the low 16 bits name, with its defaults and the
    // whole type code; null for a code that names no command.
    static std::unique_ptr<CCommand> Create(uint32_t typeCode);
    static bool IsKnownType(uint16_t type);

    uint32_t TypeCode() const { return m_typeCode; }
    void SetTypeCode(uint32_t code) { m_typeCode = code; }
    uint16_t Type() const { return uint16_t(m_typeCode & 0xFFFF); }
    bool RestoresValue() const { return m_typeCode & kRestoreValue; }

    // Running, for the form that was clicked (for a user-menu entry the user
    // menu form).
    virtual void Execute(CCtl& form) = 0;
    // Writes back the value the last run kept.
    virtual void RestorePrevious(CCtl& form) { (void)form; }
    // Whether the form already shows the state this command would produce:
    // 0 yes, 1 no, -1 no opinion.
    virtual int GetState(const CCtl& form) const {
        (void)form;
        return -1;
    }

    // Binary record: the body after the type code (form: the owning form,
    // which gives older records their binding), and the whole command.
    virtual void Read(BinaryReader& r, CCtl* form) {
        (void)r;
        (void)form;
    }
    void Write(BinaryWriter& w) const {
        w.U32(m_typeCode);
        WriteBody(w);
    }
    virtual void WriteBody(BinaryWriter& w) const { (void)w; }
    // The element of the node's XML export; nothing for commands without one.
    virtual void WriteXml(XmlOut& out, const CCtl* form) const {
        (void)out;
        (void)form;
    }
    // Action record parameters.
    virtual void ToParams(std::vector<ActionParam>& params) const { (void)params; }
    virtual void FromParams(std::span<const ActionParam> params) { (void)params; }

    virtual std::unique_ptr<CCommand> Clone() const = 0;

    // Bindings.
    virtual void ChannelsToIndexes(std::span<const ObjChannelRec> table) { (void)table; }
    virtual void IndexesToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                                   std::span<const ObjChannelRec> channelTable) {
        (void)sourceId;
        (void)objectTable;
        (void)channelTable;
    }
    // After the form's binding was checked against the channel base.
    virtual void AdoptBinding(CCtl& form) { (void)form; }
    // A channel that is not in the table becomes the table's first.
    virtual void CheckChannel(std::span<const ObjChannelRec> table) { (void)table; }
    // The form's binding is about to change (mode bit 0: keep the attribute,
    // bit 1: follow whatever the channel).
    virtual void Rebind(const CCtl& form, const ChannelBinding& binding, int mode) {
        (void)form;
        (void)binding;
        (void)mode;
    }
    // The source, channel and attribute the command writes to.
    virtual std::optional<ChannelBinding> GetBinding() const { return std::nullopt; }

    // Forms the command names.
    virtual void ResolveTargets(const CSkvItem& root) { (void)root; }
    virtual void MapToCopy(const CSkvItem& source, const CSkvItem& copy) {
        (void)source;
        (void)copy;
    }
    virtual void OnItemRemoved(CSkvItem& form, bool keep) {
        (void)form;
        (void)keep;
    }
    virtual void OnItemRestored(CSkvItem& form) { (void)form; }
    virtual void RetargetCopies(std::span<CSkvItem* const> sources,
                                std::span<CSkvItem* const> copies) {
        (void)sources;
        (void)copies;
    }
    virtual void RenumberScreens(std::span<const ScreenRenumber> table) { (void)table; }

protected:
    CCommand(const CCommand&) = default;
    CCommand& operator=(const CCommand&) = delete;

    // "ACT_T" with the whole type code.
    void WriteXmlType(XmlOut& out) const;

private:
    uint32_t m_typeCode;
};

// The command host of a form's context; null when the editor gives none.
ICommandHost* HostOf(const CSkvItem& form);
