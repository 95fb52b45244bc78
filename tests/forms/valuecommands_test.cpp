// The value commands against a fake channel service: the new value by
// command, channel kind, form kind, mask, operand and current value; the
// previous value kept on press and written back on release; the buffer of a
// windowed Object; the typed value; following the form's binding.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "commandfixtures.h"
#include "forms/sendvaluecommand.h"

namespace {

// The form is bound to channel 5, while 6 gives a command a target that is not the form's own, so
// a test can tell which of the two was read or written.
constexpr uint16_t kFormChannel = 5;
constexpr uint16_t kOtherChannel = 6;
constexpr WindowId kView = 1;

// Carries a signed value in the raw 32 bits of a channel: I(-2) is 0xFFFFFFFE.
uint32_t I(int32_t v) {
    return uint32_t(v);
}

// Returns null when the code creates a command of another class; the tests use the result
// unchecked, so pass codes of value commands. The default mask 0xFFFF stands for the whole 32-bit
// value, not its low half: the "direct whole value" case below writes 0x12345678 through it.
std::unique_ptr<CSendValueCommand> MakeValue(uint32_t code, uint16_t channel, uint8_t attribute,
                                             uint32_t operand, uint16_t mask = 0xFFFF) {
    std::unique_ptr<CCommand> c = CCommand::Create(code);
    auto* v = dynamic_cast<CSendValueCommand*>(c.get());
    if (!v) return nullptr;
    // Ownership is given up after the cast has succeeded, so on the null return above the
    // unique_ptr still frees the command.
    c.release();
    v->SetChannel(channel);
    v->SetAttribute(attribute);
    v->SetOperand(operand);
    v->SetMask(mask);
    return std::unique_ptr<CSendValueCommand>(v);
}

class ValueCommandTest : public ::testing::Test {
protected:
    ValueCommandTest() : form(&ctx) {
        ctx.windows[kView] = WindowKind::ScreenView;
        // The binding lists source, channel and attribute first. The second argument says whether
        // the attribute is kept; false takes the one given here.
        form.SetBinding({0, kFormChannel, 0, 0}, false);
        // Covers the point (10, 10) at which the press tests click.
        form.SetItemRect(CRect(0, 0, 100, 100));
    }

    // The form's channel: discrete or analog, with the form's value flags
    // following it and its current raw value.
    void SetChannel(uint16_t channel, bool discrete, uint32_t current, uint8_t attribute = 0) {
        // Indexing creates the channel on first use, so calling this is also what makes a channel
        // known to the fake base.
        ctx.channels.channels[channel].valueFlags = discrete ? 1 : 0;
        ctx.channels.channels[channel].values[attribute] = current;
    }
    // Sets what the form shows without touching the channel. The two can therefore differ, which
    // reveals whether a command started from the shown value or from the channel's current one.
    void Show(uint32_t raw, bool integer) {
        form.SetValueFlags(integer ? CCtl::kValueInteger : 0);
        form.SetValue(raw, 0);
    }
    uint32_t Value(uint16_t channel, uint8_t attribute = 0) {
        return ctx.channels.channels[channel].values[attribute];
    }

    // Must stay ahead of the form, which is constructed with its address and destroyed before it.
    CommandContext ctx;
    TestForm form;
};

}  // namespace

// Arithmetic and bitwise commands start from the form's value and the direct command from the
// operand; bits outside the mask come from the channel's current value.
TEST_F(ValueCommandTest, NewValueByCommandChannelAndOperand) {
    struct Case {
        const char* name;
        uint16_t type;
        bool discrete;  // the channel base marks the channel discrete
        // Kept apart from the channel's kind because mixed pairs calculate in float: an integer
        // form showing 2 plus 0.5 writes 2.5 to an analog channel.
        bool formInt;   // the form's value flags
        uint16_t mask;
        uint32_t operand;
        uint32_t formValue;
        uint32_t current;
        std::optional<uint32_t> written;  // nullopt: nothing written
    };
    const float inf = std::numeric_limits<float>::infinity();
    // In "direct bit", operand 1 moves up to mask 0x0010 and joins 0xFF0F as 0xFF1F. In "direct
    // analog field", 2.0 becomes 2 << 4, written as 32.0. In "direct analog negative", -3.0 fills
    // the field with ones: 100 is 0x64, keeps 0x04 outside the mask and ends as 0xF4, which is
    // 244. A float result for a discrete channel is truncated (1.75 + 2 gives 3), limited to
    // INT_MAX, or 0 for NaN. In "xor analog nan operand", the NaN counts as 0 and 5 stays 5.
    const Case cases[] = {
        // "Direct": placed in the bit field, merged with the other bits.
        {"direct bit", kCmdSendValue, true, true, 0x0010, 1, 0, 0xFF0F, 0xFF1F},
        {"direct bit clear", kCmdSendValue, true, true, 0x0010, 0, 0, 0xFF1F, 0xFF0F},
        {"direct whole value", kCmdSendValue, true, true, 0xFFFF, 0x12345678, 0, 0xFFFFFFFF,
         0x12345678},
        {"direct analog field", kCmdSendValue, false, false, 0x00F0, Bits(2.0f), 0, Bits(0.0f),
         Bits(32.0f)},
        {"direct analog negative", kCmdSendValue, false, false, 0x00F0, Bits(-3.0f), 0,
         Bits(100.0f), Bits(244.0f)},
        {"direct analog", kCmdSendValue, false, false, 0xFFFF, Bits(2.5f), 0, 0, Bits(2.5f)},
        // Arithmetic: integer when both sides are, wrapping in 32 bits.
        {"add", kCmdAdd, true, true, 0xFFFF, 3, 5, 0, 8},
        {"add wraps", kCmdAdd, true, true, 0xFFFF, 1, I(INT_MAX), 0, I(INT_MIN)},
        {"add analog", kCmdAdd, false, false, 0xFFFF, Bits(2.25f), Bits(1.5f), 0, Bits(3.75f)},
        {"add int form analog channel", kCmdAdd, false, true, 0xFFFF, Bits(0.5f), 2, 0, Bits(2.5f)},
        {"add float form discrete channel", kCmdAdd, true, false, 0xFFFF, 2, Bits(1.75f), 0, 3},
        {"add nan on discrete", kCmdAdd, true, false, 0xFFFF, 1,
         Bits(std::numeric_limits<float>::quiet_NaN()), 7, 0},
        {"subtract", kCmdSubtract, true, true, 0xFFFF, 7, 5, 0, I(-2)},
        {"subtract wraps", kCmdSubtract, true, true, 0xFFFF, 1, I(INT_MIN), 0, I(INT_MAX)},
        {"multiply wraps", kCmdMultiply, true, true, 0xFFFF, 0x10000, 0x10000, 0, 0},
        {"multiply overflows to infinity", kCmdMultiply, false, false, 0xFFFF, Bits(10.0f),
         Bits(3e38f), 0, Bits(inf)},
        {"multiply saturates on discrete", kCmdMultiply, true, false, 0xFFFF, 2, Bits(1e10f), 0,
         I(INT_MAX)},
        {"divide truncates", kCmdDivide, true, true, 0xFFFF, 2, I(-7), 0, I(-3)},
        {"divide INT_MIN by -1", kCmdDivide, true, true, 0xFFFF, I(-1), I(INT_MIN), 0, I(INT_MIN)},
        {"divide by zero", kCmdDivide, true, true, 0xFFFF, 0, 9, 4, std::nullopt},
        {"divide by 0.0", kCmdDivide, false, false, 0xFFFF, Bits(0.0f), Bits(1.0f), 4,
         std::nullopt},
        {"divide by -0.0", kCmdDivide, false, false, 0xFFFF, Bits(-0.0f), Bits(1.0f), 4,
         std::nullopt},
        {"divide analog", kCmdDivide, false, false, 0xFFFF, Bits(4.0f), Bits(1.0f), 0, Bits(0.25f)},
        {"add 1", kCmdAddOne, true, true, 0xFFFF, 0, 41, 0, 42},
        {"add 1 analog", kCmdAddOne, false, false, 0xFFFF, 0, Bits(1.5f), 0, Bits(2.5f)},
        {"subtract 1 wraps", kCmdSubtractOne, true, true, 0xFFFF, 0, I(INT_MIN), 0, I(INT_MAX)},
        // Bitwise: the form's bits and the operand's bits in its field.
        {"xor", kCmdXor, true, true, 0xFFFF, 4, 6, 0, 2},
        {"or in field", kCmdOr, true, true, 0x0F00, 3, 0x0001, 0x0001, 0x0301},
        {"and analog", kCmdAnd, false, false, 0xFFFF, Bits(3.0f), Bits(7.0f), 0, Bits(3.0f)},
        {"xor analog nan operand", kCmdXor, false, false, 0xFFFF,
         Bits(std::numeric_limits<float>::quiet_NaN()), Bits(5.0f), 0, Bits(5.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded writes pile up across cases, and the checks below expect exactly one.
        ctx.channels.writes.clear();
        SetChannel(kFormChannel, c.discrete, c.current);
        Show(c.formValue, c.formInt);
        auto command = MakeValue(c.type, kFormChannel, 0, c.operand, c.mask);
        command->Execute(form);
        // A refused division must leave no write at all; writing the current value back unchanged
        // would fail here.
        if (!c.written) {
            EXPECT_TRUE(ctx.channels.writes.empty());
            continue;
        }
        // A fatal check, because the next line indexes the first write. A failure ends the whole
        // test, so later cases do not run.
        ASSERT_EQ(ctx.channels.writes.size(), 1u);
        EXPECT_EQ(ctx.channels.writes[0].raw, *c.written)
            << std::hex << ctx.channels.writes[0].raw << " " << *c.written;
    }
}

// Shown value 5 goes back to 0x50 and operand 1 goes to 0x10 by the command's own mask, so XOR
// gives 0x40. Using the shown 5 as it is would give 0x15.
TEST_F(ValueCommandTest, BitwiseUsesTheFormsOwnField) {
    // The form shows bits 4..7 of its channel; XOR works on the value put
    // back into that field.
    form.SetMask(0x00F0);
    SetChannel(kFormChannel, true, 0x0050);
    form.SetValueFlags(CCtl::kValueInteger);
    form.SetValue(0x0050, 0);
    // Confirms that the form has already shifted the raw 0x50 down, without which the XOR below
    // would prove nothing.
    ASSERT_EQ(form.ShownValue(), 5u);
    MakeValue(kCmdXor, kFormChannel, 0, 0x1, 0x0010)->Execute(form);
    ASSERT_EQ(ctx.channels.writes.size(), 1u);
    EXPECT_EQ(ctx.channels.writes[0].raw, 0x0040u);
}

// The operand is a percentage of the span between the channel's two limits, added to the form's
// value.
TEST_F(ValueCommandTest, AddScaleUsesTheChannelRange) {
    SetChannel(kFormChannel, false, 0);
    ctx.channels.channels[kFormChannel].values[27] = Bits(0.0f);    // lower
    ctx.channels.channels[kFormChannel].values[26] = Bits(200.0f);  // upper
    Show(Bits(10.0f), false);
    // 5 percent of 0..200 is 10, and 10 + 10 gives 20.
    MakeValue(kCmdAddScale, kFormChannel, 0, Bits(5.0f))->Execute(form);
    ASSERT_EQ(ctx.channels.writes.size(), 1u);
    EXPECT_EQ(Float(ctx.channels.writes[0].raw), 20.0f);

    // An integer form gets the truncated sum.
    ctx.channels.writes.clear();
    ctx.channels.channels[kFormChannel].values[26] = Bits(50.0f);
    Show(3, true);
    // 9 percent of 50 is 4.5, so 3 + 4.5 = 7.5 is cut to 7. The raw result is an integer although
    // the channel is still analog: here the form's kind decides.
    MakeValue(kCmdAddScale, kFormChannel, 0, Bits(9.0f))->Execute(form);
    ASSERT_EQ(ctx.channels.writes.size(), 1u);
    EXPECT_EQ(ctx.channels.writes[0].raw, 7u);

    // A limit that cannot be read writes nothing.
    ctx.channels.writes.clear();
    // Makes the reads fail while writes would still succeed, so an empty list means the command
    // gave up before writing.
    ctx.channels.readResult = E_FAIL;
    MakeValue(kCmdAddScale, kFormChannel, 0, Bits(9.0f))->Execute(form);
    EXPECT_TRUE(ctx.channels.writes.empty());
}

// Takes away one condition at a time: the connection, the form's channel, then the command's
// channel. Each is put back before the next, except the last, so no case hides behind another.
TEST_F(ValueCommandTest, NothingWithoutChannelsOrBinding) {
    SetChannel(kFormChannel, true, 0);
    Show(1, true);
    auto command = MakeValue(kCmdAdd, kFormChannel, 0, 1);
    ctx.connected = false;
    command->Execute(form);
    ctx.connected = true;
    // 0xFFFF means no channel. The command still has its own valid channel 5 and yet must not
    // write.
    form.SetChannel(0xFFFF);
    command->Execute(form);
    form.SetChannel(kFormChannel);
    command->SetChannel(0xFFFF);
    command->Execute(form);
    // One check serves the three attempts, since a write by any of them would still be in the
    // list.
    EXPECT_TRUE(ctx.channels.writes.empty());
}

TEST_F(ValueCommandTest, FailedDirectWriteRepaintsTheForm) {
    SetChannel(kFormChannel, true, 0);
    Show(3, true);
    // Clears the flag that setting up the form may have left, so that the check below can only see
    // one raised by the failed write.
    form.ClearChanged();
    ctx.channels.writeResult = E_FAIL;
    MakeValue(kCmdSendValue, kFormChannel, 0, 9)->Execute(form);
    EXPECT_TRUE(form.State() & CSkvItem::kStateChanged);
    // The form keeps showing 3; the 9 that was never accepted must not appear.
    EXPECT_EQ(form.ShownValue(), 3u);
}

// Press writes, release writes back what the press changed: the value is
// kept from the channel and attribute the command writes, also when that is
// not the form's own.
TEST_F(ValueCommandTest, ReleaseRestoresTheAttributeThePressWrote) {
    const uint16_t types[] = {kCmdSendValue, kCmdXor,         kCmdAdd,      kCmdAddOne,
                              kCmdSubtract,  kCmdSubtractOne, kCmdMultiply, kCmdDivide,
                              kCmdOr,        kCmdAnd,         kCmdAddScale};
    ctx.emulating = true;
    for (uint16_t type : types) {
        SCOPED_TRACE(type);
        // Starts each command type from fresh channels, since the previous round has written to
        // them.
        ctx.channels.channels.clear();
        ctx.channels.writes.clear();
        SetChannel(kFormChannel, true, 100);
        // 0x77 sits on attribute 3 of the other channel, while the form's channel holds 100 and
        // the form shows 12. A value kept from the wrong place would therefore differ at release.
        SetChannel(kOtherChannel, true, 0x77, 3);
        // kCmdAddScale needs these two limits, and the clear above removed them.
        ctx.channels.channels[kFormChannel].values[27] = Bits(0.0f);
        ctx.channels.channels[kFormChannel].values[26] = Bits(100.0f);
        Show(12, true);
        auto list = std::make_unique<CCommandList>();
        // Makes the button press run the list; the release then undoes it through the restore
        // flag.
        list->SetFlags(CCommandList::kOnPress);
        // The restore flag is a bit of the command code itself, so it is combined with the type
        // before the command is created.
        list->Append(MakeValue(type | CCommand::kRestoreValue, kOtherChannel, 3, 2));
        form.SetCommands(std::move(list));

        ASSERT_TRUE(form.OnLButtonDown(kView, 10, 10, nullptr, 0));
        ASSERT_EQ(ctx.channels.writes.size(), 1u);
        EXPECT_EQ(ctx.channels.writes[0].channel, kOtherChannel);
        // With 12 shown and operand 2, add gives 14, multiply 24 and AND 0. A result equal to 0x77
        // would make the restore below impossible to see.
        EXPECT_NE(Value(kOtherChannel, 3), 0x77u);
        ASSERT_TRUE(form.OnLButtonUp(kView, 10, 10, nullptr, 0));
        ASSERT_EQ(ctx.channels.writes.size(), 2u);
        EXPECT_EQ(ctx.channels.writes[1].channel, kOtherChannel);
        EXPECT_EQ(ctx.channels.writes[1].attribute, 3);
        EXPECT_EQ(Value(kOtherChannel, 3), 0x77u);
        // The form's own channel took part in neither write.
        EXPECT_EQ(Value(kFormChannel), 100u);
        // The kept value is used once.
        form.OnLButtonUp(kView, 10, 10, nullptr, 0);
        EXPECT_EQ(ctx.channels.writes.size(), 2u);
    }
}

// The press changes one bit through mask 0x0001, but what is kept is the full 32-bit value, not
// the masked bit.
TEST_F(ValueCommandTest, RestoreWritesTheWholeValueBackWithoutMask) {
    SetChannel(kFormChannel, true, 0xABCD0000);
    Show(0, true);
    auto command = MakeValue(kCmdSendValue | CCommand::kRestoreValue, kFormChannel, 0, 1, 0x0001);
    command->Execute(form);
    EXPECT_EQ(Value(kFormChannel), 0xABCD0001u);
    EXPECT_EQ(command->SavedValue(), 0xABCD0000u);
    command->RestorePrevious(form);
    EXPECT_EQ(Value(kFormChannel), 0xABCD0000u);
    // Restoring empties the kept value, which is why a second release has nothing to write.
    EXPECT_FALSE(command->SavedValue());
}

// The write count runs on through the steps: one from the plain command, a second from the press
// whose read failed, and no more from the releases in between.
TEST_F(ValueCommandTest, NothingToRestoreWithoutAKeptValue) {
    SetChannel(kFormChannel, true, 5);
    Show(0, true);
    // Without the flag nothing is kept.
    auto plain = MakeValue(kCmdSendValue, kFormChannel, 0, 1);
    plain->Execute(form);
    plain->RestorePrevious(form);
    EXPECT_EQ(ctx.channels.writes.size(), 1u);
    // A release with no press before it writes nothing.
    auto restoring = MakeValue(kCmdSendValue | CCommand::kRestoreValue, kFormChannel, 0, 1);
    restoring->RestorePrevious(form);
    EXPECT_EQ(ctx.channels.writes.size(), 1u);
    // Nor does one whose press could not read the old value (the unmasked
    // write itself needs no read).
    ctx.channels.readResult = E_FAIL;
    restoring->Execute(form);
    EXPECT_EQ(ctx.channels.writes.size(), 2u);
    // Reads work again before the release, so the missing write is due to the absent kept value
    // and not to a failing channel.
    ctx.channels.readResult = S_OK;
    restoring->RestorePrevious(form);
    EXPECT_EQ(ctx.channels.writes.size(), 2u);
    // A clone starts without a kept value.
    restoring->Execute(form);
    // The original must hold a value here, otherwise an empty clone would show nothing.
    ASSERT_TRUE(restoring->SavedValue());
    auto clone = restoring->Clone();
    EXPECT_FALSE(static_cast<CSendValueCommand&>(*clone).SavedValue());
}

TEST_F(ValueCommandTest, FailedRestoreRepaintsTheForm) {
    SetChannel(kFormChannel, true, 5);
    Show(5, true);
    auto command = MakeValue(kCmdSendValue | CCommand::kRestoreValue, kFormChannel, 0, 1);
    command->Execute(form);
    form.ClearChanged();
    // Set after the press, which has to succeed first so that there is a value to write back. The
    // changed flag is cleared in between for the same reason: it must come from the restore.
    ctx.channels.writeResult = E_FAIL;
    command->RestorePrevious(form);
    EXPECT_TRUE(form.State() & CSkvItem::kStateChanged);
}

TEST_F(ValueCommandTest, GetStateOfDirectAndXor) {
    struct Case {
        uint16_t type;
        bool formInt;
        uint32_t operand;
        uint32_t shown;
        int state;
    };
    const Case cases[] = {
        {kCmdXor, true, 4, 6, 0},
        {kCmdXor, true, 0, 0, 0},
        {kCmdXor, true, 4, 1, 1},
        {kCmdSendValue, true, 3, 3, 0},
        {kCmdSendValue, true, 3, 4, 1},
        {kCmdSendValue, false, Bits(1.5f), Bits(1.5f), 0},
        {kCmdXor, false, Bits(2.0f), Bits(3.0f), 1},
        {kCmdAdd, true, 3, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.operand << " " << c.shown);
        Show(c.shown, c.formInt);
        EXPECT_EQ(MakeValue(c.type, kFormChannel, 0, c.operand)->GetState(form), c.state);
    }
}

// ----- the buffer of a windowed Object -----

class BufferCommandTest : public ValueCommandTest {
protected:
    BufferCommandTest() {
        // The buffer is made known twice, as the form's owner and in the host's table by form. The
        // tests at the end take away one or the other.
        form.SetBufferOwner(&buffer);
        ctx.host.buffers[&form] = &buffer;
        SetChannel(kFormChannel, false, 0);
    }
    // Creates a new command for every run, so no kept value passes from one run to the next.
    void Run(uint32_t code, uint32_t operand) {
        MakeValue(code, kFormChannel, 0, operand)->Execute(form);
    }
    FakeObjectBuffer buffer;
};

TEST_F(BufferCommandTest, CommandsChangeTheBufferNotTheChannel) {
    Show(Bits(4.0f), false);
    // 4.0 + 1.5 starts from the form's value. The result goes to the buffer, is marked as changed
    // and delivered once, and the channel sees no write.
    Run(kCmdAdd, Bits(1.5f));
    EXPECT_EQ(Float(buffer.value), 5.5f);
    EXPECT_TRUE(buffer.changed);
    EXPECT_EQ(buffer.delivered, 1);
    EXPECT_TRUE(ctx.channels.writes.empty());

    Run(kCmdSendValue, Bits(9.0f));
    EXPECT_EQ(Float(buffer.value), 9.0f);
    EXPECT_FALSE(form.State() & CSkvItem::kStateChanged);

    // Integer form: the bitwise commands work on integers.
    Show(6, true);
    // The channel is made discrete together with the integer form, as the bitwise commands work on
    // integers when both sides are: 6 ^ 4 = 2.
    ctx.channels.channels[kFormChannel].valueFlags = 1;
    Run(kCmdXor, 4);
    EXPECT_EQ(buffer.value, 2u);
}

TEST_F(BufferCommandTest, AddOneStartsAnEmptyBufferFromTheFormValue) {
    Show(Bits(4.0f), false);
    // 0xFFFFFFFF marks the buffer as empty, so the first step counts from the form's 4.0 to 5.0.
    // The second continues from the buffer to 6.0.
    buffer.value = 0xFFFFFFFF;
    Run(kCmdAddOne, 0);
    EXPECT_EQ(Float(buffer.value), 5.0f);
    Run(kCmdAddOne, 0);
    EXPECT_EQ(Float(buffer.value), 6.0f);
}

// The refusal to divide holds for a buffer as for a channel: its value stays and nothing is
// delivered.
TEST_F(BufferCommandTest, DivideByZeroLeavesTheBuffer) {
    Show(Bits(4.0f), false);
    buffer.value = Bits(1.0f);
    Run(kCmdDivide, Bits(0.0f));
    EXPECT_EQ(Float(buffer.value), 1.0f);
    EXPECT_EQ(buffer.delivered, 0);
}

// 50 percent of 0..10 is 5, so 1.0 becomes 6.0. Unlike add, this command neither delivers the
// buffer nor marks it as changed, even with the restore flag.
TEST_F(BufferCommandTest, AddScaleChangesTheBufferQuietly) {
    ctx.channels.channels[kFormChannel].values[27] = Bits(0.0f);
    ctx.channels.channels[kFormChannel].values[26] = Bits(10.0f);
    Show(Bits(1.0f), false);
    Run(kCmdAddScale | CCommand::kRestoreValue, Bits(50.0f));
    EXPECT_EQ(Float(buffer.value), 6.0f);
    EXPECT_EQ(buffer.delivered, 0);
    EXPECT_FALSE(buffer.changed);
}

TEST_F(BufferCommandTest, PressAndReleaseOnTheBuffer) {
    Show(Bits(4.0f), false);
    // Differs from the form's 4.0, so getting 3.0 back shows that the kept value came from the
    // buffer and not from the form.
    buffer.value = Bits(3.0f);
    auto command = MakeValue(kCmdSendValue | CCommand::kRestoreValue, kFormChannel, 0, Bits(8.0f));
    command->Execute(form);
    EXPECT_EQ(Float(buffer.value), 8.0f);
    // Raised by hand so that the last check can see the restore clear it.
    form.SetChanged();
    command->RestorePrevious(form);
    EXPECT_EQ(Float(buffer.value), 3.0f);
    EXPECT_EQ(buffer.delivered, 2);
    EXPECT_FALSE(form.State() & CSkvItem::kStateChanged);
}

TEST_F(BufferCommandTest, SendAndClearBuffer) {
    buffer.value = Bits(7.5f);
    // The form shows 0 and the operand below is 0, so the 7.5 written can have come from the
    // buffer alone.
    Show(0, false);
    MakeValue(kCmdSendBuffer, kFormChannel, 0, 0)->Execute(form);
    ASSERT_EQ(ctx.channels.writes.size(), 1u);
    EXPECT_EQ(ctx.channels.writes[0].raw, Bits(7.5f));

    buffer.changed = true;
    // What the fake buffer takes as its value when it is reloaded. Clearing means dropping the
    // change and reloading, not setting zero.
    buffer.reloadValue = Bits(1.0f);
    CCommand::Create(kCmdClearBuffer)->Execute(form);
    EXPECT_FALSE(buffer.changed);
    EXPECT_EQ(buffer.reloads, 1);
    EXPECT_EQ(buffer.value, Bits(1.0f));

    // Without a buffer neither does anything.
    form.SetBufferOwner(nullptr);
    MakeValue(kCmdSendBuffer, kFormChannel, 0, 0)->Execute(form);
    CCommand::Create(kCmdClearBuffer)->Execute(form);
    EXPECT_EQ(ctx.channels.writes.size(), 1u);
    EXPECT_EQ(buffer.reloads, 1);
}

// The form still names its buffer, but without a host the command writes nowhere; it does not fall
// back to the channel.
TEST_F(BufferCommandTest, NoHostNoBufferWrite) {
    ctx.withHost = false;
    Show(Bits(4.0f), false);
    Run(kCmdAdd, Bits(1.0f));
    EXPECT_EQ(buffer.value, 0u);
    EXPECT_TRUE(ctx.channels.writes.empty());
}

// ----- "Enter & Send" -----

TEST_F(ValueCommandTest, EnterAndSendWritesTheTypedValue) {
    SetChannel(kFormChannel, true, 0xF0FF);
    form.SetValueFlags(CCtl::kValueInteger);
    ctx.host.channelNames[kFormChannel] = QStringLiteral("Pump");
    ctx.host.valueAnswer = 0x1A;
    // The typed 0x1A moves up to mask 0x0F00, where only 0xA fits. Merged with 0xF0FF that gives
    // 0xFAFF.
    auto command = MakeValue(kCmdEnterSend, kFormChannel, 0, 0, 0x0F00);
    command->Execute(form);
    ASSERT_EQ(ctx.host.asked.size(), 1u);
    EXPECT_EQ(ctx.host.asked[0].title, QStringLiteral("Pump"));
    EXPECT_TRUE(ctx.host.asked[0].integerMode);
    ASSERT_EQ(ctx.channels.writes.size(), 1u);
    EXPECT_EQ(ctx.channels.writes[0].raw, 0xFAFFu);

    // Float mode on an analog channel; cancel writes nothing.
    SetChannel(kFormChannel, false, 0);
    ctx.host.valueAnswer = Bits(-2.5f);
    MakeValue(kCmdEnterSend, kFormChannel, 0, 0)->Execute(form);
    // The form is still flagged as integer, so the mode follows the channel's kind and not the
    // form's.
    EXPECT_FALSE(ctx.host.asked.back().integerMode);
    EXPECT_EQ(ctx.channels.writes.back().raw, Bits(-2.5f));
    // An empty answer is how the fake host reports a cancelled dialog.
    ctx.host.valueAnswer.reset();
    MakeValue(kCmdEnterSend, kFormChannel, 0, 0)->Execute(form);
    EXPECT_EQ(ctx.channels.writes.size(), 2u);

    // An unknown channel asks nothing.
    const size_t asked = ctx.host.asked.size();
    // Channel 77 was never set up in the base. The check counts questions rather than writes,
    // because the answer is empty by now and no write would follow anyway.
    MakeValue(kCmdEnterSend, 77, 0, 0)->Execute(form);
    EXPECT_EQ(ctx.host.asked.size(), asked);
}

// ----- following the form's binding -----

TEST_F(ValueCommandTest, AdoptBindingConvertsTheOperandToTheChannelKind) {
    struct Case {
        bool discrete;
        uint32_t operand;
        uint32_t adopted;
    };
    // The operand carries no kind of its own, so its bit pattern decides: 5 becomes 5.0 for an
    // analog channel and the bits of 5.0 become 5 for a discrete one. A pattern that already fits
    // stays. -2.5 is cut toward zero to -2.
    const Case cases[] = {
        {false, 5, Bits(5.0f)},
        {true, Bits(5.0f), 5},
        {true, 5, 5},
        {false, Bits(5.0f), Bits(5.0f)},
        // A negative integer is no float pattern worth truncating.
        {true, I(-1), I(-1)},
        {true, Bits(-2.5f), I(-2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.operand);
        SetChannel(kOtherChannel, c.discrete, 0);
        // The command sits on the other channel, so the conversion follows the kind of the
        // command's channel, not of the form's.
        auto command = MakeValue(kCmdSendValue, kOtherChannel, 0, c.operand);
        command->AdoptBinding(form);
        EXPECT_EQ(command->Operand(), c.adopted);
    }
    // A channel the base does not have leaves the operand alone.
    auto unknown = MakeValue(kCmdSendValue, 99, 0, 5);
    unknown->AdoptBinding(form);
    EXPECT_EQ(unknown->Operand(), 5u);
}

TEST_F(ValueCommandTest, RecordWithoutMaskTakesTheFormsMaskOnce) {
    form.SetMask(0x0020);
    for (bool discrete : {true, false}) {
        SCOPED_TRACE(discrete);
        SetChannel(7, discrete, 0);
        BinaryReader r(Hex("00 00 ff 01 00 00 00  01 00 00 00  09 00 00 00  07 00 02"),
                       QStringLiteral("x"), RecordFormat{FileEncoding::Ansi, 0x5006, {}});
        CCommandList list;
        list.Read(r, form, 1);
        list.RefreshBinding(form);
        const auto& c = static_cast<const CSendValueCommand&>(*list.At(0));
        EXPECT_EQ(c.Mask(), 0x0020);
        // Bit 5 is the one bit set in the adopted mask 0x0020.
        EXPECT_EQ(c.BitIndex(), 5);
        EXPECT_EQ(c.Operand(), discrete ? 1u : Bits(1.0f));
        // A later refresh leaves an edited operand alone.
        const_cast<CSendValueCommand&>(c).SetOperand(discrete ? 0u : Bits(0.0f));
        list.RefreshBinding(form);
        EXPECT_EQ(c.Operand(), discrete ? 0u : Bits(0.0f));
    }
}

// 0xFFFF makes the command take the form's attribute along with its channel: 4 replaces the 0
// given here.
TEST_F(ValueCommandTest, CommandWithoutChannelTakesTheForms) {
    form.SetAttribute(4);
    auto command = MakeValue(kCmdSendValue, 0xFFFF, 0, 1);
    command->AdoptBinding(form);
    EXPECT_EQ(command->Channel(), kFormChannel);
    EXPECT_EQ(command->Attribute(), 4);
}

TEST_F(ValueCommandTest, RebindAndRemapFollowTheForm) {
    auto list = std::make_unique<CCommandList>();
    list->Append(MakeValue(kCmdSendValue, kFormChannel, 0, 1));
    list->Append(MakeValue(kCmdSendValue, kOtherChannel, 3, 1));
    // The list moves into the form below; this pointer stays valid as long as the form keeps that
    // list.
    CCommandList* raw = list.get();
    form.SetCommands(std::move(list));
    auto at = [&](size_t i) { return static_cast<CSendValueCommand*>(raw->At(i)); };

    // Only the command on the form's channel follows; keep keeps the attribute.
    form.SetBinding({2, 8, 1, 0}, true);
    EXPECT_EQ(at(0)->Channel(), 8);
    EXPECT_EQ(at(0)->SourceId(), 2);
    EXPECT_EQ(at(0)->Attribute(), 0);
    EXPECT_EQ(at(1)->Channel(), kOtherChannel);
    // Command 0 still follows, because the first rebinding had moved it to channel 8 with the
    // form. Passing false now takes over attribute 1 too.
    form.SetBinding({2, 9, 1, 0}, false);
    EXPECT_EQ(at(0)->Channel(), 9);
    EXPECT_EQ(at(0)->Attribute(), 1);
    // One command elsewhere is enough for false: command 1 is still on the other channel. It has
    // to agree in source, channel and attribute before the result turns true.
    EXPECT_FALSE(raw->CommandsMatchBinding(2, 9, 1));
    at(1)->SetChannel(9);
    at(1)->SetAttribute(1);
    at(1)->SetSourceId(2);
    EXPECT_TRUE(raw->CommandsMatchBinding(2, 9, 1));

    // Library objects: channels to indexes and back.
    ObjChannelRec table[3];
    table[0].channel = 20;
    table[1].channel = 9;
    table[2].channel = 30;
    // 55 is not in the table and so maps to index 0, while channel 9 maps to its position 1. On
    // the way back index 0 becomes channel 20; the 55 is lost.
    at(1)->SetChannel(55);
    raw->MapChannelsToIndex(table);
    EXPECT_EQ(at(0)->Channel(), 1);
    EXPECT_EQ(at(1)->Channel(), 0);
    raw->MapIndexToChannels(4, table, {});
    EXPECT_EQ(at(0)->Channel(), 9);
    EXPECT_EQ(at(0)->SourceId(), 4);
    EXPECT_EQ(at(1)->Channel(), 20);

    // A channel missing from a table becomes the table's first.
    at(1)->SetChannel(77);
    // Works on channel numbers directly: 9 is in the table and stays, 77 becomes 20.
    raw->RemapToTable(table);
    EXPECT_EQ(at(0)->Channel(), 9);
    EXPECT_EQ(at(1)->Channel(), 20);
}
