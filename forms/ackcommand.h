/*
 * Declares three commands that run against the form passed to Execute and differ in what they
 * carry. Only the user message command has data of its own, a message number that travels through
 * the binary stream and through the action parameters. The other two add no fields. Clone uses the
 * copy constructor, so a copy keeps the number too.
 */
#pragma once
// The acknowledgment commands: of the form itself ("dummy"), of a message of
// the user-defined dictionary, and of the last alarm of the form's channel.
// Each ends in the form's Acknowledge, where blinking forms stop.

#include "forms/command.h"

class CAckCommand final : public CCommand {
public:
    CAckCommand() : CCommand(kCmdAck) {}
    void Execute(CCtl& form) override;
    void WriteXml(XmlOut& out, const CCtl* form) const override;
    std::unique_ptr<CCommand> Clone() const override {
        return std::unique_ptr<CCommand>(new CAckCommand(*this));
    }
};

class CAckUserMsgCommand final : public CCommand {
public:
    CAckUserMsgCommand() : CCommand(kCmdAckUserMsg) {}
    void Execute(CCtl& form) override;
    // Must mirror WriteBody: one signed 32-bit value, or whatever follows in the stream is
    // misread.
    void Read(BinaryReader& r, CCtl*) override { m_messageNumber = r.I32(); }
    void WriteBody(BinaryWriter& w) const override { w.I32(m_messageNumber); }
    void WriteXml(XmlOut& out, const CCtl* form) const override;
    // The parameter is unsigned, so -1 goes out as 4294967295; FromParams casts back to signed.
    void ToParams(std::vector<ActionParam>& params) const override {
        params.push_back(ActionParam::Number(uint32_t(m_messageNumber)));
    }
    // An empty list keeps the present number; parameters after the first are ignored.
    void FromParams(std::span<const ActionParam> params) override {
        if (!params.empty()) m_messageNumber = int32_t(params[0].number);
    }
    std::unique_ptr<CCommand> Clone() const override {
        return std::unique_ptr<CCommand>(new CAckUserMsgCommand(*this));
    }

    int32_t MessageNumber() const { return m_messageNumber; }
    void SetMessageNumber(int32_t number) { m_messageNumber = number; }

private:
    int32_t m_messageNumber = -1;
};

class CAckLastAlarmCommand final : public CCommand {
public:
    CAckLastAlarmCommand() : CCommand(kCmdAckLastAlarm) {}
    void Execute(CCtl& form) override;
    void WriteXml(XmlOut& out, const CCtl* form) const override;
    std::unique_ptr<CCommand> Clone() const override {
        return std::unique_ptr<CCommand>(new CAckLastAlarmCommand(*this));
    }
};
