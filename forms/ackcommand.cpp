/*
 * Runs the acknowledgment commands and writes their XML. The two that need the command host check
 * it and the server's answers first and call the form's Acknowledge last, so a failed step leaves
 * the form as it was. All three write the same ACKN element, told apart by the type code alone.
 */
#include "forms/ackcommand.h"

#include "items/commandhost.h"
#include "items/ctl.h"

namespace {
void WriteAckn(XmlOut& out, uint32_t typeCode) {
    out.Printf("<%s %s=\"%d\" /> ", "ACKN", "ACT_T", int32_t(typeCode));
}
}  // namespace

void CAckCommand::Execute(CCtl& form) {
    form.Acknowledge(false);
}

void CAckCommand::WriteXml(XmlOut& out, const CCtl*) const {
    WriteAckn(out, TypeCode());
}

void CAckUserMsgCommand::Execute(CCtl& form) {
    IItemContext& ctx = form.Context();
    ICommandHost* host = ctx.CommandHost();
    // A negative number, the default, stands for no message, so the server isn't asked.
    if (!host || m_messageNumber < 0) return;
    const HRESULT hr =
        host->AcknowledgeUserMessage(ctx.OperatorId(), host->CurrentTime(), m_messageNumber);
    if (ServerSucceeded(hr)) form.Acknowledge(false);
}

void CAckUserMsgCommand::WriteXml(XmlOut& out, const CCtl*) const {
    WriteAckn(out, TypeCode());
}

void CAckLastAlarmCommand::Execute(CCtl& form) {
    IItemContext& ctx = form.Context();
    ICommandHost* host = ctx.CommandHost();
    IChannelAccess* channels = ctx.Channels();
    if (!host || !channels) return;
    ChannelRecordInfo record;
    const HRESULT hr = channels->GetChannelRecord(form.Channel(), record);
    // A call that succeeds can still report that no record exists, so both are tested.
    if (!ServerSucceeded(hr) || !record.exists) return;
    QString text;
    if (!ServerSucceeded(host->GetAttributeText(form.Channel(), form.Attribute(), text))) return;
    form.Acknowledge(false);
}

void CAckLastAlarmCommand::WriteXml(XmlOut& out, const CCtl*) const {
    WriteAckn(out, TypeCode());
}
