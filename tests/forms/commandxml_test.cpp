// The XML elements of the commands and the list's part of the form's
// start tag.

#include <gtest/gtest.h>

#include "commandfixtures.h"
#include "forms/ackcommand.h"
#include "forms/commentcommand.h"
#include "forms/hideshowcommand.h"
#include "forms/jumpcommand.h"
#include "forms/relinkcommand.h"
#include "forms/runprogramcommand.h"
#include "forms/sendvaluecommand.h"

namespace {

// The tests compare whole strings, so attribute order, number format and the trailing space are
// fixed as well. The form goes along with a command because the channel base or, without one, the
// form's flags decide whether an operand is an integer or a float.
class CommandXmlTest : public ::testing::Test {
protected:
    // Flag 1 makes channel 7 an integer channel, so its operands print as whole numbers with ISFLT
    // 0. Channel 8 is left alone and its operands are read as float bits.
    CommandXmlTest() : form(&ctx) { ctx.channels.channels[7].valueFlags = 1; }

    std::string Xml(const CCommand& command) {
        XmlOut out;
        command.WriteXml(out, &form);
        return out.Data().toStdString();
    }
    // The operand is the raw 32 bits, whichever type they hold. The default mask 0xFFFF produces
    // no MASK attribute.
    static std::unique_ptr<CSendValueCommand> Value(uint32_t code, uint16_t channel,
                                                    uint32_t operand, uint16_t mask = 0xFFFF) {
        // release() passes ownership to the new pointer. The cast is unchecked, so the code must
        // be one for which Create builds a CSendValueCommand.
        auto c = std::unique_ptr<CSendValueCommand>(
            static_cast<CSendValueCommand*>(CCommand::Create(code).release()));
        c->SetChannel(channel);
        c->SetAttribute(2);
        c->SetOperand(operand);
        c->SetMask(mask);
        return c;
    }

    CommandContext ctx;
    TestForm form;
};

}  // namespace

TEST_F(CommandXmlTest, ValueCommands) {
    // ACT_T is the whole code in decimal: the restore flag 0x10000000 plus 1 for the send command.
    // The mask is hexadecimal without leading zeros.
    EXPECT_EQ(
        Xml(*Value(kCmdSendValue | CCommand::kRestoreValue, 7, uint32_t(-5), 0x00F0)),
        "<SENDER ACT_T=\"268435457\" ISFLT=\"0\" CH=\"7\" ATTR=\"2\" VAL=\"-5\" MASK=\"f0\" /> ");
    EXPECT_EQ(Xml(*Value(kCmdAdd, 8, Bits(2.5f))),
              "<SENDER ACT_T=\"4\" ISFLT=\"1\" CH=\"8\" ATTR=\"2\" VAL=\"2.500000\" /> ");
    EXPECT_EQ(Xml(*Value(kCmdAddOne, 7, 0)),
              "<SENDER ACT_T=\"5\" ISFLT=\"0\" CH=\"7\" ATTR=\"2\" VAL=\"0\" /> ");
    EXPECT_EQ(Xml(*Value(kCmdAddScale, 8, Bits(-0.125f))),
              "<SENDER ACT_T=\"27\" ISFLT=\"1\" CH=\"8\" ATTR=\"2\" VAL=\"-0.125000\" /> ");
    EXPECT_EQ(Xml(*Value(kCmdEnterSend, 7, 0, 0x0F00)),
              "<INPSNDR ACT_T=\"28\" ISFLT=\"0\" CH=\"7\" ATTR=\"2\" MASK=\"f00\" /> ");
    EXPECT_EQ(Xml(*Value(kCmdSendBuffer, 7, 0)), "");
    EXPECT_EQ(Xml(*CCommand::Create(kCmdClearBuffer)), "");
}

TEST_F(CommandXmlTest, WithoutChannelBaseTheFormsValueFlagsDecide) {
    ctx.connected = false;
    form.SetValueFlags(CCtl::kValueInteger);
    EXPECT_EQ(Xml(*Value(kCmdSendValue, 8, 3)),
              "<SENDER ACT_T=\"1\" ISFLT=\"0\" CH=\"8\" ATTR=\"2\" VAL=\"3\" /> ");
    form.SetValueFlags(0);
    // Channel 7 carries the integer flag, yet without a connection the form's flags win and 0.5 is
    // written as a float.
    EXPECT_EQ(Xml(*Value(kCmdSendValue, 7, Bits(0.5f))),
              "<SENDER ACT_T=\"1\" ISFLT=\"1\" CH=\"7\" ATTR=\"2\" VAL=\"0.500000\" /> ");
    EXPECT_EQ(Xml(*Value(kCmdEnterSend, 7, 0)),
              "<INPSNDR ACT_T=\"28\" ISFLT=\"1\" CH=\"7\" ATTR=\"2\" /> ");
}

TEST_F(CommandXmlTest, FormAndOperatorCommands) {
    CHideShowCommand hider;
    hider.SetTargets({11, 12});
    EXPECT_EQ(Xml(hider), "<HIDER ACT_T=\"12\" HIDEID1=\"11\" HIDEID2=\"12\" /> ");
    CJumpCommand jump;
    jump.SetScreen(42);
    EXPECT_EQ(Xml(jump), "<WLK VAL=\"42\" /> ");
    CRelinkCommand relink;
    relink.SetEntries({{0, 5, 3, 0}, {0, 6, 4, 0}});
    EXPECT_EQ(Xml(relink), "<REB ACT_T=\"29\" CH1=\"5\" ATTR1=\"3\" CH2=\"6\" ATTR2=\"4\" /> ");
    // IDSL appears once there is a target, ahead of the numbered channel pairs.
    relink.SetTarget(13);
    EXPECT_EQ(Xml(relink),
              "<REB ACT_T=\"29\" IDSL=\"13\" CH1=\"5\" ATTR1=\"3\" CH2=\"6\" ATTR2=\"4\" /> ");
    // The three acknowledge commands share one element and differ by ACT_T alone.
    EXPECT_EQ(Xml(CAckCommand()), "<ACKN ACT_T=\"33\" /> ");
    EXPECT_EQ(Xml(CAckUserMsgCommand()), "<ACKN ACT_T=\"32\" /> ");
    EXPECT_EQ(Xml(CAckLastAlarmCommand()), "<ACKN ACT_T=\"34\" /> ");
    EXPECT_EQ(Xml(CCommentCommand()), "");
    CRunProgramCommand run;
    run.SetProgram(QStringLiteral("a.exe"));
    EXPECT_EQ(Xml(run), "");
}

TEST_F(CommandXmlTest, ListWritesAccessAndOneElementPerCommand) {
    CCommandList list;
    XmlOut empty;
    list.WriteXmlAccess(empty);
    list.WriteXml(empty, &form);
    EXPECT_TRUE(empty.Data().isEmpty());

    list.SetFlags(0x5);
    list.SetAccessMask(0x0F);
    list.Append(std::make_unique<CAckCommand>());
    // Writes nothing, not even a space, so it leaves no gap between its neighbours.
    list.Append(std::make_unique<CCommentCommand>());
    auto jump = std::make_unique<CJumpCommand>();
    jump->SetScreen(2);
    list.Append(std::move(jump));
    XmlOut out;
    list.WriteXmlAccess(out);
    // The access attributes belong inside the start tag, so the caller closes it before the
    // elements follow.
    out.Raw("> ");
    list.WriteXml(out, &form);
    EXPECT_EQ(out.Data().toStdString(),
              "ACCS=\"15\" ACTA=\"5\" > <ACKN ACT_T=\"33\" /> <WLK VAL=\"2\" /> ");
}
