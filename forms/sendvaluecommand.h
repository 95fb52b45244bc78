#pragma once
// The value commands: they write into a channel attribute a fixed value, a
// value typed by the operator, the form's value changed by an arithmetic or
// bitwise operation, or the buffer of a windowed Object. A form inside such
// an Object that uses its buffer changes the buffer instead of the channel.
//
// With the Restore value flag a command keeps the value of the attribute it
// writes before it writes it, and RestorePrevious writes that value back to
// the same attribute, once.

#include <optional>

#include "forms/command.h"

class IChannelAccess;
class IObjectBuffer;

class CSendValueCommand : public CCommand {
public:
    static constexpr uint16_t kNoChannel = 0xFFFF;
    static constexpr uint16_t kNoMask = 0xFFFF;

    explicit CSendValueCommand(uint32_t typeCode = kCmdSendValue) : CCommand(typeCode) {}

    void Execute(CCtl& form) override;
    void RestorePrevious(CCtl& form) override;
    int GetState(const CCtl& form) const override;
    void Read(BinaryReader& r, CCtl* form) override;
    void WriteBody(BinaryWriter& w) const override;
    void WriteXml(XmlOut& out, const CCtl* form) const override;
    void ToParams(std::vector<ActionParam>& params) const override;
    void FromParams(std::span<const ActionParam> params) override;
    std::unique_ptr<CCommand> Clone() const override;

    void ChannelsToIndexes(std::span<const ObjChannelRec> table) override;
    void IndexesToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                           std::span<const ObjChannelRec> channelTable) override;
    void AdoptBinding(CCtl& form) override;
    void CheckChannel(std::span<const ObjChannelRec> table) override;
    void Rebind(const CCtl& form, const ChannelBinding& binding, int mode) override;
    std::optional<ChannelBinding> GetBinding() const override;

    // Whether the record body carries the operand.
    virtual bool HasOperand() const { return true; }

    // ----- fields -----
    uint32_t Operand() const { return m_operand; }
    void SetOperand(uint32_t raw) { m_operand = raw; }
    uint16_t Channel() const { return m_channel; }
    void SetChannel(uint16_t channel) { m_channel = channel; }
    uint8_t Attribute() const { return m_attribute; }
    void SetAttribute(uint8_t attribute) { m_attribute = attribute; }
    uint16_t SourceId() const { return m_sourceId; }
    void SetSourceId(uint16_t id) { m_sourceId = id; }
    uint16_t Mask() const { return m_mask; }
    // Sets the mask and its bit index.
    void SetMask(uint16_t mask);
    uint8_t BitIndex() const { return m_bitIndex; }
    // The value kept by the last run, while one is kept.
    std::optional<uint32_t> SavedValue() const {
        return m_hasSaved ? std::optional<uint32_t>(m_savedValue) : std::nullopt;
    }

protected:
    CSendValueCommand(const CSendValueCommand& other);

    template <typename T>
    std::unique_ptr<CCommand> CloneAs() const {
        return std::unique_ptr<CCommand>(new T(static_cast<const T&>(*this)));
    }

    // The value to write on the channel path; nullopt writes nothing.
    // discrete: the channel base marks the command's channel discrete.
    virtual std::optional<uint32_t> ChannelValue(CCtl& form, IChannelAccess& channels,
                                                 bool discrete) const;
    // The new buffer value; nullopt changes nothing. A command that changes
    // the buffer without delivering it clears *deliver.
    virtual std::optional<uint32_t> NewBufferValue(CCtl& form, IObjectBuffer& buffer,
                                                   bool& deliver) const;

    // Whether the operand holds an integer: the channel base's word on the
    // command's channel, or the form's value flags without a channel base.
    bool OperandIsInteger(const CCtl& form) const;
    // Keeps the current value of the written attribute when the Restore
    // value flag asks for it.
    void SaveFromChannel(IChannelAccess& channels);
    void SaveFromBuffer(const IObjectBuffer& buffer);
    // EmulateWrite into the command's channel under its mask.
    bool WriteToChannel(CCtl& form, uint32_t value) const;
    // Takes channel, attribute, source id and mask the record lacks from the
    // owning form.
    void TakeMissingFromForm(const RecordFormat& format, const CCtl* form);

    uint32_t m_operand = 0;
    uint32_t m_savedValue = 0;
    bool m_hasSaved = false;
    uint16_t m_channel = kNoChannel;
    uint8_t m_attribute = 0;
    uint16_t m_sourceId = 0;
    uint16_t m_mask = kNoMask;
    uint8_t m_bitIndex = 0;
    // The record had no mask: AdoptBinding completes it from the form once.
    bool m_maskFromForm = false;
};

// Form value combined with the operand. Integer arithmetic wraps around in
// 32 bits (INT_MIN / -1 gives INT_MIN); the float path goes through double.
class CArithmeticCommand : public CSendValueCommand {
public:
    using CSendValueCommand::CSendValueCommand;
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CArithmeticCommand>(); }

protected:
    std::optional<uint32_t> ChannelValue(CCtl& form, IChannelAccess& channels,
                                         bool discrete) const override;
    std::optional<uint32_t> NewBufferValue(CCtl& form, IObjectBuffer& buffer,
                                           bool& deliver) const override;
};

class CAddCommand final : public CArithmeticCommand {
public:
    CAddCommand() : CArithmeticCommand(kCmdAdd) {}
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CAddCommand>(); }
};

class CSubtractCommand final : public CArithmeticCommand {
public:
    CSubtractCommand() : CArithmeticCommand(kCmdSubtract) {}
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CSubtractCommand>(); }
};

class CMultiplyCommand final : public CArithmeticCommand {
public:
    CMultiplyCommand() : CArithmeticCommand(kCmdMultiply) {}
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CMultiplyCommand>(); }
};

class CDivideCommand final : public CArithmeticCommand {
public:
    CDivideCommand() : CArithmeticCommand(kCmdDivide) {}
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CDivideCommand>(); }
};

class CAddOneCommand final : public CArithmeticCommand {
public:
    CAddOneCommand() : CArithmeticCommand(kCmdAddOne) {}
    bool HasOperand() const override { return false; }
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CAddOneCommand>(); }
};

class CSubtractOneCommand final : public CArithmeticCommand {
public:
    CSubtractOneCommand() : CArithmeticCommand(kCmdSubtractOne) {}
    bool HasOperand() const override { return false; }
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CSubtractOneCommand>(); }
};

// Form bits combined with the operand bits.
class CBitwiseCommand : public CSendValueCommand {
public:
    using CSendValueCommand::CSendValueCommand;
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CBitwiseCommand>(); }

protected:
    std::optional<uint32_t> ChannelValue(CCtl& form, IChannelAccess& channels,
                                         bool discrete) const override;
    std::optional<uint32_t> NewBufferValue(CCtl& form, IObjectBuffer& buffer,
                                           bool& deliver) const override;
};

class CXorCommand final : public CBitwiseCommand {
public:
    CXorCommand() : CBitwiseCommand(kCmdXor) {}
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CXorCommand>(); }
};

class COrCommand final : public CBitwiseCommand {
public:
    COrCommand() : CBitwiseCommand(kCmdOr) {}
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<COrCommand>(); }
};

class CAndCommand final : public CBitwiseCommand {
public:
    CAndCommand() : CBitwiseCommand(kCmdAnd) {}
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CAndCommand>(); }
};

// Form value plus a percentage of the channel's scale range (attributes 27
// and 26 of the form's channel).
class CAddScaleCommand final : public CSendValueCommand {
public:
    CAddScaleCommand() : CSendValueCommand(kCmdAddScale) {}
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CAddScaleCommand>(); }

protected:
    std::optional<uint32_t> ChannelValue(CCtl& form, IChannelAccess& channels,
                                         bool discrete) const override;
    std::optional<uint32_t> NewBufferValue(CCtl& form, IObjectBuffer& buffer,
                                           bool& deliver) const override;
};

// Writes the value the operator types; keeps nothing.
class CEnterSendCommand final : public CSendValueCommand {
public:
    CEnterSendCommand() : CSendValueCommand(kCmdEnterSend) {}
    bool HasOperand() const override { return false; }
    void Execute(CCtl& form) override;
    void WriteXml(XmlOut& out, const CCtl* form) const override;
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CEnterSendCommand>(); }
};

// Writes the buffer of the form's Object into the channel.
class CSendBufferCommand final : public CSendValueCommand {
public:
    CSendBufferCommand() : CSendValueCommand(kCmdSendBuffer) {}
    bool HasOperand() const override { return false; }
    void Execute(CCtl& form) override;
    void AdoptBinding(CCtl& form) override;
    void WriteXml(XmlOut&, const CCtl*) const override {}
    std::unique_ptr<CCommand> Clone() const override { return CloneAs<CSendBufferCommand>(); }
};

// Reloads the buffer of the form's Object from its channel.
class CClearBufferCommand final : public CCommand {
public:
    CClearBufferCommand() : CCommand(kCmdClearBuffer) {}
    void Execute(CCtl& form) override;
    std::unique_ptr<CCommand> Clone() const override {
        return std::unique_ptr<CCommand>(new CClearBufferCommand(*this));
    }
};
