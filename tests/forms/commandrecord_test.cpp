// The command-list record: every command type read and written byte for
// byte, the older layouts and what their value bodies take from the form,
// and records that are short, oversized or name no command.

#include <gtest/gtest.h>

#include <functional>

#include "commandfixtures.h"
#include "forms/ackcommand.h"
#include "forms/hideshowcommand.h"
#include "forms/jumpcommand.h"
#include "forms/relinkcommand.h"
#include "forms/runprogramcommand.h"
#include "forms/sendvaluecommand.h"

namespace {

RecordFormat Format(uint16_t version, FileEncoding encoding = FileEncoding::Ansi) {
    RecordFormat f;
    f.version = version;
    f.encoding = encoding;
    return f;
}

QByteArray WriteList(const CCommandList& list, RecordFormat format = {}) {
    BinaryWriter w(format);
    list.Write(w);
    return w.Take();
}

class CommandRecordTest : public ::testing::Test {
protected:
    CommandRecordTest() : form(&ctx) {
        form.SetBinding({9, 4, 1, 0}, false);
        form.SetMask(0x00F0);
    }

    // Reads a list record as a form's record does: the form's count first.
    std::unique_ptr<CCommandList> Read(const QByteArray& bytes, RecordFormat format = {}) {
        BinaryReader r(bytes, QStringLiteral("node.dbg"), format);
        const uint32_t count = r.CheckCount(r.U32(), 4, "command");
        auto list = std::make_unique<CCommandList>();
        list->Read(r, form, count);
        EXPECT_TRUE(r.AtEnd());
        return list;
    }

    CommandContext ctx;
    TestForm form;
};

template <typename T>
const T& As(const CCommandList& list, size_t i = 0) {
    const T* c = dynamic_cast<const T*>(list.At(i));
    if (!c) throw std::runtime_error("unexpected command class");
    return *c;
}

struct BodyCase {
    const char* name;
    const char* body;  // type code and body
    std::function<void(const CCommand&)> check;
};

const std::vector<BodyCase>& BodyCases() {
    static const std::vector<BodyCase> cases = {
        {"direct with restore", "01 00 00 10  00 00 a0 40  07 00  02  10 00  03 00",
         [](const CCommand& c) {
             const auto& v = dynamic_cast<const CSendValueCommand&>(c);
             EXPECT_TRUE(v.RestoresValue());
             EXPECT_EQ(v.Type(), kCmdSendValue);
             EXPECT_EQ(v.Operand(), Bits(5.0f));
             EXPECT_EQ(v.Channel(), 7);
             EXPECT_EQ(v.Attribute(), 2);
             EXPECT_EQ(v.Mask(), 0x0010);
             EXPECT_EQ(v.BitIndex(), 4);
             EXPECT_EQ(v.SourceId(), 3);
         }},
        {"xor", "03 00 00 00  04 00 00 00  07 00  00  ff ff  00 00", nullptr},
        {"add", "04 00 00 00  05 00 00 00  08 00  01  ff ff  01 00", nullptr},
        {"add 1", "05 00 00 00  07 00  02  ff ff  00 00",
         [](const CCommand& c) {
             const auto& v = dynamic_cast<const CAddOneCommand&>(c);
             EXPECT_EQ(v.Channel(), 7);
             EXPECT_EQ(v.Operand(), 0u);
         }},
        {"subtract", "06 00 00 00  ff ff ff ff  07 00  02  ff ff  00 00", nullptr},
        {"subtract 1", "07 00 00 00  07 00  02  ff ff  00 00", nullptr},
        {"multiply", "08 00 00 00  00 00 00 40  07 00  02  ff ff  00 00", nullptr},
        {"divide", "09 00 00 00  00 00 00 40  07 00  02  ff ff  00 00", nullptr},
        {"or", "0a 00 00 00  01 00 00 00  07 00  02  00 0f  00 00", nullptr},
        {"and", "0b 00 00 00  01 00 00 00  07 00  02  00 80  00 00",
         [](const CCommand& c) { EXPECT_EQ(dynamic_cast<const CAndCommand&>(c).BitIndex(), 15); }},
        {"hide show", "0c 00 00 00  02 00 00 00  0b 00 00 00  0c 00 00 00",
         [](const CCommand& c) {
             EXPECT_EQ(dynamic_cast<const CHideShowCommand&>(c).Targets(),
                       (std::vector<int32_t>{11, 12}));
         }},
        {"comment", "15 00 00 00", nullptr},
        {"jump", "19 00 00 00  2a 00 00 00",
         [](const CCommand& c) { EXPECT_EQ(dynamic_cast<const CJumpCommand&>(c).Screen(), 42); }},
        {"add scale", "1b 00 00 00  00 00 20 41  07 00  02  ff ff  00 00", nullptr},
        {"enter and send", "1c 00 00 00  07 00  02  00 0f  05 00", nullptr},
        {"relink",
         "1d 00 00 00  02 00  01 00 05 00 03 00 01 00  02 00 06 00 04 00 00 00  0d 00 00 00",
         [](const CCommand& c) {
             const auto& r = dynamic_cast<const CRelinkCommand&>(c);
             ASSERT_EQ(r.Entries().size(), 2u);
             EXPECT_EQ(r.Entries()[0].sourceId, 1);
             EXPECT_EQ(r.Entries()[0].channel, 5);
             EXPECT_EQ(r.Entries()[0].attribute, 3);
             EXPECT_EQ(r.Entries()[0].valueFlags, 1);
             EXPECT_EQ(r.Entries()[1].channel, 6);
             EXPECT_EQ(r.Target(), 13);
         }},
        {"relink without target", "1d 00 00 00  00 00  00 00 00 00",
         [](const CCommand& c) { EXPECT_EQ(dynamic_cast<const CRelinkCommand&>(c).Target(), 0); }},
        {"clear buffer", "1e 00 00 00", nullptr},
        {"send buffer", "1f 00 00 00  07 00  02  ff ff  00 00", nullptr},
        {"ack user message", "20 00 00 00  05 00 00 00",
         [](const CCommand& c) {
             EXPECT_EQ(dynamic_cast<const CAckUserMsgCommand&>(c).MessageNumber(), 5);
         }},
        {"ack", "21 00 00 00", nullptr},
        {"ack last alarm", "22 00 00 00", nullptr},
        {"run program", "23 00 00 00  09 00 6e 6f 74 65 2e 65 78 65 00  04 00 61 20 62 00",
         [](const CCommand& c) {
             const auto& p = dynamic_cast<const CRunProgramCommand&>(c);
             EXPECT_EQ(p.Program(), QStringLiteral("note.exe"));
             EXPECT_EQ(p.Parameters(), QStringLiteral("a b"));
         }},
        {"run program without texts", "23 00 00 00  00 00  00 00",
         [](const CCommand& c) {
             const auto& p = dynamic_cast<const CRunProgramCommand&>(c);
             EXPECT_FALSE(p.Program());
             EXPECT_FALSE(p.Parameters());
         }},
        {"run program with empty text", "23 00 00 00  01 00 00  00 00",
         [](const CCommand& c) {
             EXPECT_EQ(dynamic_cast<const CRunProgramCommand&>(c).Program(), QString());
         }},
    };
    return cases;
}

}  // namespace

TEST_F(CommandRecordTest, EveryTypeRoundTripsByteForByte) {
    for (const BodyCase& c : BodyCases()) {
        SCOPED_TRACE(c.name);
        const QByteArray record = Hex("05 00  0f  01 00 00 00") + Hex(c.body);
        auto list = Read(Hex("01 00 00 00") + record);
        ASSERT_EQ(list->Count(), 1u);
        EXPECT_EQ(list->Flags(), 0x0005);
        EXPECT_EQ(list->AccessMask(), 0x0F);
        EXPECT_EQ(ToHex(WriteList(*list)), ToHex(record));
        if (c.check) c.check(*list->At(0));
    }
}

TEST_F(CommandRecordTest, WholeListOfEveryTypeRoundTrips) {
    QByteArray bodies;
    for (const BodyCase& c : BodyCases()) bodies += Hex(c.body);
    const uint32_t n = uint32_t(BodyCases().size());
    BinaryWriter header;
    header.U16(0x8003);  // unknown flag bits are kept
    header.U8(0x81);
    header.U32(n);
    const QByteArray record = header.Data() + bodies;
    BinaryWriter counted;
    counted.U32(n);
    auto list = Read(counted.Data() + record);
    EXPECT_EQ(list->Count(), n);
    EXPECT_EQ(ToHex(WriteList(*list)), ToHex(record));

    // Clone and copy keep every byte.
    EXPECT_EQ(ToHex(WriteList(static_cast<CCommandList&>(*list->Clone()))), ToHex(record));
    CCommandList copy;
    copy.Append(std::make_unique<CAckCommand>());
    copy.CopyFrom(*list);
    EXPECT_EQ(ToHex(WriteList(copy)), ToHex(record));
}

TEST_F(CommandRecordTest, RunProgramTextsInUtf16Files) {
    const RecordFormat utf16 = Format(0x5008, FileEncoding::Utf16);
    const QByteArray record =
        Hex("00 00 ff 01 00 00 00  23 00 00 00  03 00 61 00 62 00 00 00  00 00");
    auto list = Read(Hex("01 00 00 00") + record, utf16);
    EXPECT_EQ(As<CRunProgramCommand>(*list).Program(), QStringLiteral("ab"));
    EXPECT_EQ(ToHex(WriteList(*list, utf16)), ToHex(record));
}

TEST_F(CommandRecordTest, RunProgramTextCountsBytesInMultibyteCodePages) {
    // Each of these characters takes two bytes in the Chinese code page: the
    // count must cover the bytes, or the text would be cut.
    RecordFormat gbk = Format(0x5008);
    gbk.codePage = CodePage("GBK");
    ASSERT_TRUE(gbk.codePage.IsValid());
    CCommandList list;
    auto run = std::make_unique<CRunProgramCommand>();
    run->SetProgram(QString::fromUtf8("\xe8\xae\xb0\xe4\xba\x8b.exe"));
    list.Append(std::move(run));
    const QByteArray bytes = WriteList(list, gbk);
    BinaryWriter counted(gbk);
    counted.U32(1);
    auto back = Read(counted.Data() + bytes, gbk);
    EXPECT_EQ(As<CRunProgramCommand>(*back).Program(),
              QString::fromUtf8("\xe8\xae\xb0\xe4\xba\x8b.exe"));
}

// Value bodies of older graphic bases, and what they take from the form
// (source 9, channel 4, attribute 1, mask 0x00F0) when written anew.
TEST_F(CommandRecordTest, OlderLayoutsTakeMissingFieldsFromTheForm) {
    struct Case {
        uint16_t version;
        const char* in;   // the list record after the form's count
        const char* out;  // written in the newest layout
    };
    const Case cases[] = {
        // Before 0x5000 there is no access mask; value bodies hold the operand only.
        {0x4FFF, "05 00  01 00 00 00  01 00 00 00  05 00 00 00",
         "05 00 ff 01 00 00 00  01 00 00 00  05 00 00 00  04 00 01 f0 00 09 00"},
        {0x5005, "05 00 0f  01 00 00 00  01 00 00 00  05 00 00 00",
         "05 00 0f 01 00 00 00  01 00 00 00  05 00 00 00  04 00 01 f0 00 09 00"},
        {0x5005, "00 00 0f  01 00 00 00  1c 00 00 00",
         "00 00 0f 01 00 00 00  1c 00 00 00  04 00 01 f0 00 09 00"},
        {0x5005, "00 00 0f  01 00 00 00  05 00 00 00",
         "00 00 0f 01 00 00 00  05 00 00 00  04 00 01 f0 00 09 00"},
        // Channel and attribute from 0x5006 on.
        {0x5006, "00 00 0f  01 00 00 00  01 00 00 00  05 00 00 00  07 00 02",
         "00 00 0f 01 00 00 00  01 00 00 00  05 00 00 00  07 00 02 f0 00 09 00"},
        // The mask from 0x5007 on.
        {0x5007, "00 00 0f  01 00 00 00  01 00 00 00  05 00 00 00  07 00 02 10 00",
         "00 00 0f 01 00 00 00  01 00 00 00  05 00 00 00  07 00 02 10 00 09 00"},
        {0x5007, "00 00 0f  01 00 00 00  1f 00 00 00  07 00 02 10 00",
         "00 00 0f 01 00 00 00  1f 00 00 00  07 00 02 10 00 09 00"},
        // The source id from 0x5008 on.
        {0x5008, "00 00 0f  01 00 00 00  01 00 00 00  05 00 00 00  07 00 02 10 00 03 00",
         "00 00 0f 01 00 00 00  01 00 00 00  05 00 00 00  07 00 02 10 00 03 00"},
        // The version word is compared masked with 0xF2FF.
        {0x5106, "00 00 0f  01 00 00 00  01 00 00 00  05 00 00 00  07 00 02",
         "00 00 0f 01 00 00 00  01 00 00 00  05 00 00 00  07 00 02 f0 00 09 00"},
        // Other bodies do not depend on the version.
        {0x4FFF, "00 00  01 00 00 00  0c 00 00 00  01 00 00 00  0b 00 00 00",
         "00 00 ff 01 00 00 00  0c 00 00 00  01 00 00 00  0b 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " " << c.in);
        auto list = Read(Hex("01 00 00 00") + Hex(c.in), Format(c.version));
        EXPECT_EQ(ToHex(WriteList(*list)), ToHex(Hex(c.out)));
    }
}

TEST_F(CommandRecordTest, ListOlderThan5000RunsForEveryOperator) {
    auto list = Read(Hex("01 00 00 00  02 00  01 00 00 00  21 00 00 00"), Format(0x4FFF));
    EXPECT_EQ(list->AccessMask(), 255);
    ctx.emulating = true;
    ctx.operatorRights = 0x01;
    EXPECT_TRUE(list->Execute(form));
    EXPECT_EQ(form.acknowledged.size(), 1u);
}

TEST_F(CommandRecordTest, UnknownTypeStopsTheReadAtItsCode) {
    for (uint32_t code : {2u, 13u, 20u, 22u, 24u, 26u, 36u, 0xFFFFu, 0x10000002u}) {
        SCOPED_TRACE(code);
        BinaryWriter w;
        w.U32(2);
        w.U16(0);
        w.U8(0xFF);
        w.U32(2);
        w.Bytes(Hex("21 00 00 00"));
        w.U32(code);
        w.Bytes(Hex("00 00 00 00 00 00 00 00"));
        try {
            Read(w.Data());
            ADD_FAILURE() << "read past an unknown command";
        } catch (const ReadError& e) {
            EXPECT_EQ(e.Position(), 15);
            EXPECT_TRUE(
                e.What().contains(QStringLiteral("unknown command type %1").arg(code & 0xFFFF)))
                << e.What().toStdString();
        }
    }
}

TEST_F(CommandRecordTest, FormCountMustMatchTheListCount) {
    EXPECT_THROW(Read(Hex("02 00 00 00  00 00 ff  01 00 00 00  21 00 00 00  21 00 00 00")),
                 ReadError);
    EXPECT_THROW(Read(Hex("01 00 00 00  00 00 ff  00 00 00 00")), ReadError);
}

TEST_F(CommandRecordTest, OversizedCountsFailBeforeAnythingIsMade) {
    const char* records[] = {
        "01 00 00 00  00 00 ff  ff ff ff ff",  // command count
        "01 00 00 00  00 00 ff  01 00 00 00  0c 00 00 00  00 00 00 40  01 00 00 00",  // targets
        "01 00 00 00  00 00 ff  01 00 00 00  1d 00 00 00  ff ff  00 00 00 00",     // relink entries
        "01 00 00 00  00 00 ff  01 00 00 00  23 00 00 00  ff ff 61 62 00  00 00",  // program text
    };
    for (const char* hex : records) {
        SCOPED_TRACE(hex);
        EXPECT_THROW(Read(Hex(hex)), ReadError);
    }
}

TEST_F(CommandRecordTest, EveryTruncationIsAReadError) {
    QByteArray bodies;
    for (const BodyCase& c : BodyCases()) bodies += Hex(c.body);
    BinaryWriter w;
    w.U32(uint32_t(BodyCases().size()));
    w.U16(0);
    w.U8(0xFF);
    w.U32(uint32_t(BodyCases().size()));
    const QByteArray full = w.Data() + bodies;
    for (qsizetype n = 4; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_THROW(Read(full.left(n)), ReadError);
    }
}

TEST_F(CommandRecordTest, FailedReadLeavesTheListAsItWas) {
    // The list holds other flags, another access mask and other commands
    // than the record, which fails at its second command.
    CCommandList list;
    list.SetFlags(0x2);
    list.SetAccessMask(0x30);
    auto jump = std::make_unique<CJumpCommand>();
    jump->SetScreen(9);
    list.Append(std::move(jump));
    auto run = std::make_unique<CRunProgramCommand>();
    run->SetProgram(QStringLiteral("calc.exe"));
    list.Append(std::move(run));
    list.Append(std::make_unique<CJumpCommand>());
    const QByteArray before = WriteList(list);

    BinaryReader r(Hex("04 00 07  02 00 00 00  21 00 00 00  02 00 00 00"), QStringLiteral("x"));
    EXPECT_THROW(list.Read(r, form, 2), ReadError);
    EXPECT_EQ(ToHex(WriteList(list)), ToHex(before));
    EXPECT_EQ(list.Flags(), 0x2);
    EXPECT_EQ(list.AccessMask(), 0x30);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(As<CJumpCommand>(list, 0).Screen(), 9);
}

TEST_F(CommandRecordTest, UserMenuEntryRecordHasNoFormCount) {
    BinaryReader r(Hex("01 00 ff  01 00 00 00  19 00 00 00  03 00 00 00"), QStringLiteral("x"));
    CCommandList list;
    list.ReadRecord(r, nullptr);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(As<CJumpCommand>(list).Screen(), 3);
}

TEST_F(CommandRecordTest, ValueBodyWithoutFormKeepsDefaults) {
    BinaryReader r(Hex("00 00 ff  01 00 00 00  01 00 00 00  05 00 00 00"), QStringLiteral("x"),
                   Format(0x5005));
    CCommandList list;
    list.ReadRecord(r, nullptr);
    const auto& c = As<CSendValueCommand>(list);
    EXPECT_EQ(c.Channel(), 0xFFFF);
    EXPECT_EQ(c.Mask(), 0xFFFF);
}

// The form's record carries the list through the installed factory.
TEST_F(CommandRecordTest, FormRecordCarriesItsList) {
    CommandListFactory factory;
    auto list = std::make_unique<CCommandList>();
    list->SetFlags(0x4);
    list->SetAccessMask(0x3);
    auto jump = std::make_unique<CJumpCommand>();
    jump->SetScreen(7);
    list->Append(std::move(jump));
    form.SetCommands(std::move(list));

    BinaryWriter w;
    form.Save(w, 0);
    const QByteArray saved = w.Take();
    BinaryReader r(saved, QStringLiteral("node.dbg"));
    r.U16();
    TestForm back(&ctx);
    back.Load(r);
    EXPECT_TRUE(r.AtEnd());
    auto* read = dynamic_cast<CCommandList*>(back.Commands());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Flags(), 0x4);
    EXPECT_EQ(read->AccessMask(), 0x3);
    BinaryWriter again;
    back.Save(again, 0);
    EXPECT_EQ(ToHex(again.Data()), ToHex(saved));

    // A list without commands is not stored: read back, the form has none.
    static_cast<CCommandList*>(form.Commands())->RemoveAll();
    BinaryWriter empty;
    form.Save(empty, 0);
    BinaryReader er(empty.Data(), QStringLiteral("node.dbg"));
    er.U16();
    TestForm none(&ctx);
    none.Load(er);
    EXPECT_FALSE(none.Commands());
}
