/*
 * Makes command objects from numeric type codes. One switch decides which types exist, and both
 * Create and IsKnownType go through it, so they cannot disagree.
 */
#include "forms/command.h"

#include "forms/ackcommand.h"
#include "forms/commentcommand.h"
#include "forms/hideshowcommand.h"
#include "forms/jumpcommand.h"
#include "forms/relinkcommand.h"
#include "forms/runprogramcommand.h"
#include "forms/sendvaluecommand.h"
#include "items/skvitem.h"

namespace {

// A new command type needs a case here. Without one, Create returns null and
// CCommandList::ReadBody rejects the whole record that contains it.
std::unique_ptr<CCommand> MakeCommand(uint16_t type) {
    switch (type) {
        case kCmdSendValue:
            return std::make_unique<CSendValueCommand>();
        case kCmdXor:
            return std::make_unique<CXorCommand>();
        case kCmdAdd:
            return std::make_unique<CAddCommand>();
        case kCmdAddOne:
            return std::make_unique<CAddOneCommand>();
        case kCmdSubtract:
            return std::make_unique<CSubtractCommand>();
        case kCmdSubtractOne:
            return std::make_unique<CSubtractOneCommand>();
        case kCmdMultiply:
            return std::make_unique<CMultiplyCommand>();
        case kCmdDivide:
            return std::make_unique<CDivideCommand>();
        case kCmdOr:
            return std::make_unique<COrCommand>();
        case kCmdAnd:
            return std::make_unique<CAndCommand>();
        case kCmdHideShow:
            return std::make_unique<CHideShowCommand>();
        case kCmdComment:
            return std::make_unique<CCommentCommand>();
        case kCmdJump:
            return std::make_unique<CJumpCommand>();
        case kCmdAddScale:
            return std::make_unique<CAddScaleCommand>();
        case kCmdEnterSend:
            return std::make_unique<CEnterSendCommand>();
        case kCmdRelink:
            return std::make_unique<CRelinkCommand>();
        case kCmdClearBuffer:
            return std::make_unique<CClearBufferCommand>();
        case kCmdSendBuffer:
            return std::make_unique<CSendBufferCommand>();
        case kCmdAckUserMsg:
            return std::make_unique<CAckUserMsgCommand>();
        case kCmdAck:
            return std::make_unique<CAckCommand>();
        case kCmdAckLastAlarm:
            return std::make_unique<CAckLastAlarmCommand>();
        case kCmdRunProgram:
            return std::make_unique<CRunProgramCommand>();
    }
    return nullptr;
}

}  // namespace

// The switch sees the low 16 bits, and the full code is stored afterwards so that the high bits
// survive. For example, 0x10000004 makes a CAddCommand (type 4), and RestoresValue then reports
// true.
std::unique_ptr<CCommand> CCommand::Create(uint32_t typeCode) {
    std::unique_ptr<CCommand> command = MakeCommand(uint16_t(typeCode & 0xFFFF));
    if (command) command->SetTypeCode(typeCode);
    return command;
}

// Builds a command and drops it at once, which spares a second list of types.
bool CCommand::IsKnownType(uint16_t type) {
    return MakeCommand(type) != nullptr;
}

// The code is printed as a signed number, so a code with the top bit set comes out negative:
// 0x80000001 is written as -2147483647.
void CCommand::WriteXmlType(XmlOut& out) const {
    out.Printf("%s=\"%d\" ", "ACT_T", int32_t(m_typeCode));
}

ICommandHost* HostOf(const CSkvItem& form) {
    return form.Context().CommandHost();
}
