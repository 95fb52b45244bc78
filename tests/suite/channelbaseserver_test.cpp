/*
 * Drives a channel-base server through its interfaces, against a small text base written to a
 * temporary folder. SetUp writes that file, registers the class and creates a server, but loading
 * is left to the tests. Reads need a loaded base; writes, comments and acknowledgements also need
 * a session from a login, and since a new load ends the sessions the order is load, log in, write.
 * Calculation ticks reach sinks advised through a connection point and arrive on the server's own
 * thread, so the sinks guard what they record with a mutex and the tests wait on a condition
 * variable.
 */
#include "suite/channelbaseserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/connectionpoint.h"
#include "suite/attributenames.h"

namespace {

// The fixture's operator lines are made with this count, and a login derives its key with the
// count stored for the operator, so a higher value would slow down the logins of nearly every test
// here.
constexpr int kTestIterations = kMinPasswordIterations;

// Two objects; Pump needs command right 0x04 for writes, which the viewer
// lacks. Valve and Temp move while the calculation runs.
QString FixtureText() {
    // The tests repeat these numbers, so a change here must be followed there. The viewer's
    // command rights are 0x02, and 0x02 & 0x04 is 0, which is why Pump refuses that operator.
    // Level has neither a range nor an access mask, so any session may write it. Messages are
    // addressed by their order: "Pump failure" is 0 and "Level high" is 1.
    return QStringLiteral(
               "channelbase 1\n"
               "interval 10\n"
               "object 1 \"Boiler\"\n"
               "channel 10 \"Temp\" analog min=-50 max=150 value=20.5\n"
               "  attribute 28 140\n"
               "  rule sine period=0.2\n"
               "channel 11 \"Pump\" discrete value=5 access=0x04\n"
               "object 2 \"Tank\"\n"
               "channel 20 \"Level\" analog\n"
               "channel 21 \"Valve\" discrete value=0\n"
               "  rule toggle period=0.05\n"
               "message A \"Pump failure\"\n"
               "message W \"Level high\"\n") +
           ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("s3cret"), 0xFF,
                                         0xFF, kTestIterations) +
           u'\n' +
           ChannelBaseFile::OperatorLine(QStringLiteral("viewer"), QStringLiteral("look"), 0x01,
                                         0x02, kTestIterations) +
           u'\n';
}

// WriteOnly truncates an existing file, and write() gives -1 on failure, so an empty text still
// counts as written. The QFile closes as it leaves this scope, which flushes the text to disk
// before the caller asks a server to load it.
bool WriteFile(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// Values travel as 32 raw bits: an integer for a discrete channel, a float's bit pattern for an
// analog one. The cast keeps the bits, so 0x41A40000 becomes 20.5; an ordinary conversion would
// give about 1.1e9 instead.
float AsFloat(uint32_t raw) {
    return std::bit_cast<float>(raw);
}

// Five interfaces of one server object. Each filled pointer holds a reference, so a test that
// wants the server to end must drop them together, which assigning Server{} does.
struct Server {
    ComPtr<IChannelValue> values;
    ComPtr<IChannelBase> base;
    ComPtr<IChannelLookup> lookup;
    ComPtr<IChannelLogin> login;
    ComPtr<IUserMessages> messages;
};

class ChannelBaseServerTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body. The base is written
    // but not loaded here, because some tests need a server that has none.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(WriteFile(m_dir.filePath(QStringLiteral("Base1.chb")), FixtureText()));
        ASSERT_TRUE(RegisterChannelBaseServer(m_registry));
        m_server = Create();
    }

    // Made as the editor makes it: through the class registry, by interface.
    Server Create() {
        // The lookup interface is asked from base and not from values, so moving on from a
        // secondary interface is exercised too. The checks are EXPECT because ASSERT can't be used
        // in a function that returns a value.
        Server s;
        EXPECT_EQ(m_registry.CreateInstance(ChannelBaseServerClsid(), &s.values), S_OK);
        s.base = s.values.As<IChannelBase>();
        s.lookup = s.base.As<IChannelLookup>();
        s.login = s.values.As<IChannelLogin>();
        s.messages = s.values.As<IUserMessages>();
        EXPECT_TRUE(s.base && s.lookup && s.login && s.messages);
        return s;
    }

    // ASSERT leaves just this helper, not the test that called it: after a failed load the test
    // still runs on, and its later failures follow from this one.
    void Load(const Server& s) {
        int32_t code = -1;
        ASSERT_EQ(s.values->LoadChannelBase(1, m_dir.path(), QStringLiteral("Base1"), &code), S_OK);
        ASSERT_EQ(code, kLoadOk);
    }

    // For logins that should succeed: a refusal is recorded as a failure here, so tests of refused
    // logins call Login themselves. Pass null for the rights when they don't matter.
    int32_t LoginAs(const QString& name, const QString& password, uint16_t* rights = nullptr) {
        int32_t session = 0;
        uint16_t r = 0;
        EXPECT_EQ(m_server.login->Login(&session, &r, name, password), S_OK);
        if (rights) *rights = r;
        return session;
    }

    QTemporaryDir m_dir;
    ClassRegistry m_registry;
    // Declared last and so destroyed first: the server goes before the registry that made it and
    // before the folder its base was loaded from.
    Server m_server;
};

TEST_F(ChannelBaseServerTest, AnswersNothingBeforeALoad) {
    int32_t state = 0;
    EXPECT_EQ(m_server.base->GetState(&state), S_OK);
    EXPECT_NE(state, 0);  // ready to be asked, even with no base
    std::vector<ObjectRec> objects;
    EXPECT_EQ(m_server.base->GetObjects(&objects), CHANNELBASE_E_NOTLOADED);
    ObjChannelRec rec;
    // Channel 10 exists in the file on disk, so the answer must come from the missing load and not
    // from an unknown number.
    rec.channel = 10;
    EXPECT_EQ(m_server.base->GetChannelById(&rec), CHANNELBASE_E_NOTLOADED);
    uint32_t value = 0;
    EXPECT_EQ(m_server.values->ReadValue(10, 0, &value), CHANNELBASE_E_NOTLOADED);
    int32_t session = 0;
    uint16_t rights = 0;
    EXPECT_EQ(
        m_server.login->Login(&session, &rights, QStringLiteral("chief"), QStringLiteral("s3cret")),
        CHANNELBASE_E_NOTLOADED);
    int32_t code = -1;
    EXPECT_EQ(m_server.values->StartCalculation(1, &code), CHANNELBASE_E_NOTLOADED);
    // The code is written even though the call fails, so a caller can tell the reason from it.
    EXPECT_EQ(code, kCalcNoBase);
    ComPtr<IUnknown> result;
    EXPECT_EQ(m_server.values->GetResultObject(result.Put()), CHANNELBASE_E_NOTLOADED);
    EXPECT_FALSE(result);
}

TEST_F(ChannelBaseServerTest, ObjectsChannelsAndAttributes) {
    Load(m_server);
    IChannelBase& base = *m_server.base;

    std::vector<ObjectRec> objects;
    ASSERT_EQ(base.GetObjects(&objects), S_OK);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(RecordText(objects[1].name), QStringLiteral("Tank"));
    EXPECT_EQ(objects[1].number, 2);
    ObjectRec object;
    ASSERT_EQ(base.GetObjectRecord(1, &object), S_OK);
    EXPECT_EQ(RecordText(object.name), QStringLiteral("Boiler"));
    EXPECT_EQ(base.GetObjectRecord(7, &object), CHANNELBASE_E_NOOBJECT);
    ObjectRec byNumber;
    // The record is both input and output: the number goes in and the name comes back in the same
    // record.
    byNumber.number = 2;
    ASSERT_EQ(base.GetObjectName(&byNumber), S_OK);
    EXPECT_EQ(RecordText(byNumber.name), QStringLiteral("Tank"));

    int32_t count = -1;
    ASSERT_EQ(base.GetChannelCount(1, &count), S_OK);
    EXPECT_EQ(count, 2);
    // A failed count also sets the output to 0, replacing the 2 left by the call before, so a
    // caller that sizes a buffer by it gets an empty one.
    EXPECT_EQ(base.GetChannelCount(9, &count), CHANNELBASE_E_NOOBJECT);
    EXPECT_EQ(count, 0);
    // A buffer larger than the list: the rest is zeroed, nothing is overrun.
    std::vector<ObjChannelRec> buffer(3);
    // A planted number: Boiler has two channels, so the third record must come back as 0 and not
    // keep the 77.
    buffer[2].channel = 77;
    ASSERT_EQ(base.GetChannelRecords(1, buffer), S_OK);
    EXPECT_EQ(RecordText(buffer[0].name), QStringLiteral("Temp"));
    EXPECT_EQ(buffer[0].channel, 10);
    EXPECT_EQ(buffer[0].flags, 0);
    EXPECT_EQ(buffer[0].minimum, -50.0f);
    EXPECT_EQ(buffer[0].maximum, 150.0f);
    EXPECT_EQ(buffer[1].flags, kChannelDiscrete);
    EXPECT_EQ(buffer[2].channel, 0);
    // One record for an object with two channels: the first is copied and the shorter buffer is no
    // error.
    std::vector<ObjChannelRec> one(1);
    ASSERT_EQ(base.GetChannelRecords(2, one), S_OK);
    EXPECT_EQ(one[0].channel, 20);

    // Channels of an object by name, or by number when the name is empty.
    std::vector<ObjChannelRec> channels;
    SetRecordText(object.name, QStringLiteral("Tank"));
    // Number 1 belongs to Boiler while the name says Tank. Getting channel 21 back shows that the
    // name wins when both are given.
    object.number = 1;
    ASSERT_EQ(base.GetObjectChannels(object, &channels), S_OK);
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[1].channel, 21);
    ObjectRec numbered;
    numbered.number = 1;
    ASSERT_EQ(base.GetObjectChannels(numbered, &channels), S_OK);
    EXPECT_EQ(channels[0].channel, 10);
    // The number is still 1 here, a valid object, so the failure shows that an unknown name does
    // not fall back to the number.
    SetRecordText(object.name, QStringLiteral("Nowhere"));
    EXPECT_EQ(base.GetObjectChannels(object, &channels), CHANNELBASE_E_NOOBJECT);

    // A missing channel is told apart from every other failure.
    ObjChannelRec rec;
    rec.channel = 21;
    ASSERT_EQ(base.GetChannelById(&rec), S_OK);
    EXPECT_EQ(RecordText(rec.name), QStringLiteral("Valve"));
    EXPECT_EQ(rec.flags, kChannelDiscrete);
    rec = ObjChannelRec{};
    rec.channel = 999;
    EXPECT_EQ(base.GetChannelById(&rec), CHANNELBASE_E_NOCHANNEL);
    EXPECT_FALSE(ServerSucceeded(CHANNELBASE_E_NOCHANNEL));
    EXPECT_EQ(base.GetChannelById(nullptr), E_POINTER);

    std::vector<AttributeRec> attributes;
    // GetAttributes is given the channel through the record. Channel 10 lists its value (0), the
    // codes 26 and 27 that no attribute line sets, and 28 from its attribute line. The comparison
    // also fixes the ascending order that attributes[3] relies on below.
    rec.channel = 10;
    ASSERT_EQ(base.GetAttributes(0, rec, &attributes), S_OK);
    std::vector<uint32_t> codes;
    for (const AttributeRec& a : attributes) codes.push_back(a.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{0, 26, 27, 28}));
    EXPECT_EQ(RecordText(attributes[3].name), QStringLiteral("HAlarm"));
    rec.channel = 11;
    ASSERT_EQ(base.GetAttributes(0, rec, &attributes), S_OK);
    EXPECT_EQ(attributes.size(), 17u);  // the value and its sixteen bits
    EXPECT_EQ(RecordText(attributes.back().name), QStringLiteral("Bit 16"));
    rec.channel = 12;
    EXPECT_EQ(base.GetAttributes(0, rec, &attributes), CHANNELBASE_E_NOCHANNEL);

    AttributeRec attribute;
    // Names belong to the codes, not to a channel: no channel is given, and none in the fixture
    // sets 44.
    attribute.code = 44;
    ASSERT_EQ(base.GetAttributeName(&attribute), S_OK);
    EXPECT_EQ(RecordText(attribute.name), QStringLiteral("Attributes"));
    attribute.code = 300;
    EXPECT_EQ(base.GetAttributeName(&attribute), CHANNELBASE_E_NOATTRIBUTE);

    std::vector<ObjChannelRec> found;
    // An object number of -1 searches the whole base; a real number narrows the search to that
    // object, which leaves Level and Valve for object 2.
    ASSERT_EQ(m_server.lookup->FindChannels(QStringLiteral("e"), -1, &found), S_OK);
    EXPECT_EQ(found.size(), 3u);  // Temp, Level, Valve; not Pump
    ASSERT_EQ(m_server.lookup->FindChannels(QStringLiteral("e"), 2, &found), S_OK);
    EXPECT_EQ(found.size(), 2u);
    ASSERT_EQ(m_server.lookup->FindChannels(QStringLiteral("temp"), -1, &found), S_OK);
    EXPECT_TRUE(found.empty());  // case-sensitive
    // An empty text matches any name, so this lists both channels of object 1. An unknown object
    // is still an error and not an empty list.
    ASSERT_EQ(m_server.lookup->FindChannels(QString(), 1, &found), S_OK);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(m_server.lookup->FindChannels(QString(), 5, &found), CHANNELBASE_E_NOOBJECT);

    ComPtr<IUnknown> result;
    // The result comes back as a plain IUnknown and has to be asked for the interface that knows
    // the base's name.
    ASSERT_EQ(m_server.values->GetResultObject(result.Put()), S_OK);
    ComPtr<IChannelBaseResult> info = result.As<IChannelBaseResult>();
    ASSERT_TRUE(info);
    QString name;
    EXPECT_EQ(info->GetChannelBaseName(&name), S_OK);
    EXPECT_EQ(name, QStringLiteral("Base1"));
}

TEST_F(ChannelBaseServerTest, LoadFailuresAreReportedWithACode) {
    ASSERT_TRUE(
        WriteFile(m_dir.filePath(QStringLiteral("broken.chb")),
                  QStringLiteral("channelbase 1\nobject 1 \"A\"\nchannel x \"B\" analog\n")));
    // Made as the class and not through the registry, since LastLoadError and IsCalculating are
    // called on the class itself.
    ComPtr<CChannelBaseServer> server = MakeCom<CChannelBaseServer>();
    struct Case {
        QString folder, name;
        int32_t code;
    };
    // Bad arguments are a name with a path in it, an empty name and a folder that isn't absolute.
    // The other two cases have sound arguments and fail on the file: one is absent, the other
    // can't be parsed.
    const Case cases[] = {
        {m_dir.path(), QStringLiteral("missing"), kLoadNotFound},
        {m_dir.path(), QStringLiteral("..\\Base1"), kLoadBadArguments},
        {m_dir.path(), QString(), kLoadBadArguments},
        {QStringLiteral("relative/folder"), QStringLiteral("Base1"), kLoadBadArguments},
        {m_dir.path(), QStringLiteral("broken"), kLoadInvalid},
    };
    for (const Case& c : cases) {
        int32_t code = -1;
        EXPECT_EQ(server->LoadChannelBase(1, c.folder, c.name, &code), CHANNELBASE_E_LOADFAILED)
            << c.name.toStdString();
        EXPECT_EQ(code, c.code) << c.name.toStdString();
    }
    // The message names the file and the line: "channel x" is the third line of broken.chb, where
    // a number is expected.
    EXPECT_TRUE(server->LastLoadError().contains(QStringLiteral("broken.chb:3:")))
        << server->LastLoadError().toStdString();

    // The name is matched against the disk without regard to case.
    int32_t code = -1;
    ASSERT_EQ(server->LoadChannelBase(1, m_dir.path(), QStringLiteral("BASE1"), &code), S_OK);
    EXPECT_EQ(code, kLoadOk);
    // A refused request changes nothing: the base, its sessions and the
    // calculation stay.
    int32_t session = -1;
    uint16_t rights = 0;
    ASSERT_EQ(server->Login(&session, &rights, QStringLiteral("chief"), QStringLiteral("s3cret")),
              S_OK);
    ASSERT_EQ(server->StartCalculation(1, &code), S_OK);
    for (const Case& c : cases) {
        // The missing and the broken file are left out because they fail on the file rather than
        // on the request, and such a load does not keep the old base, as the end of this test
        // shows.
        if (c.code != kLoadBadArguments) continue;
        EXPECT_EQ(server->LoadChannelBase(1, c.folder, c.name, &code), CHANNELBASE_E_LOADFAILED);
        EXPECT_EQ(code, kLoadBadArguments);
        EXPECT_TRUE(server->IsCalculating()) << c.name.toStdString();
        // One write proves two things at once: the base is still loaded, and the session from
        // before the refused request is still valid.
        EXPECT_EQ(server->WriteValue(session, 10, 0, std::bit_cast<uint32_t>(7.0f)), S_OK)
            << c.name.toStdString();
    }
    EXPECT_EQ(server->StopCalculation(1), S_OK);
    // A load that fails on the file leaves no base behind.
    EXPECT_EQ(server->LoadChannelBase(1, m_dir.path(), QStringLiteral("broken"), &code),
              CHANNELBASE_E_LOADFAILED);
    std::vector<ObjectRec> objects;
    EXPECT_EQ(server->GetObjects(&objects), CHANNELBASE_E_NOTLOADED);
}

TEST_F(ChannelBaseServerTest, ValuesCarryChangeBits) {
    Load(m_server);
    std::vector<ChannelSlot> table(6);
    // The reader fills in channel and attribute, the server the value and the change bit. A change
    // is judged against the value already in the slot, here 0, so a first read marks the slots
    // whose value isn't 0. Pump is 5, binary 101: attribute 10 is bit 1 and reads 1, attribute 11
    // is bit 2 and reads 0.
    table[0].channel = 10, table[0].attribute = 0;
    table[1].channel = 11, table[1].attribute = 0;
    table[2].channel = 11, table[2].attribute = 10;  // bit 1 of 5
    table[3].channel = 11, table[3].attribute = 11;  // bit 2 of 5
    table[4].channel = 500, table[4].attribute = 0;  // no such channel
    // Not 0, so that it shows whether the server touches the slot of an unknown channel. It must
    // leave both value and flags alone, and the read as a whole still succeeds.
    table[4].value = 42;
    // table[5] stays unused

    int64_t seconds = 0;
    int32_t ms = -1;
    ASSERT_EQ(m_server.values->ReadValues(table, &seconds, &ms), S_OK);
    EXPECT_GT(seconds, 0);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(AsFloat(table[0].value), 20.5f);
    EXPECT_EQ(table[1].value, 5u);
    EXPECT_EQ(table[2].value, 1u);
    EXPECT_EQ(table[3].value, 0u);
    for (int i : {0, 1, 2}) EXPECT_EQ(table[i].flags, kSlotChanged) << i;
    EXPECT_EQ(table[3].flags, 0u);  // 0 and unchanged
    EXPECT_EQ(table[4].value, 42u);
    EXPECT_EQ(table[4].flags, 0u);
    EXPECT_EQ(table[5].flags, 0u);

    // The reader clears the bits after its dispatch; a second read with no
    // change sets none.
    for (ChannelSlot& slot : table) slot.flags &= ~kSlotChanged;
    // Any bit other than kSlotChanged would do; it must come through the read unaltered.
    table[1].flags |= 0x100;  // the reader's own bits are kept
    ASSERT_EQ(m_server.values->ReadValues(table, &seconds, &ms), S_OK);
    for (const ChannelSlot& slot : table) EXPECT_EQ(slot.flags & kSlotChanged, 0u);
    EXPECT_EQ(table[1].flags, 0x100u);

    const int32_t chief = LoginAs(QStringLiteral("chief"), QStringLiteral("s3cret"));
    ASSERT_EQ(m_server.values->WriteValue(chief, 11, 11, 1), S_OK);  // sets bit 2: 5 -> 7
    ASSERT_EQ(m_server.values->ReadValues(table, &seconds, &ms), S_OK);
    // Temp has a sine rule, but no calculation was started, so its value stands still and its slot
    // stays unmarked.
    EXPECT_EQ(table[0].flags & kSlotChanged, 0u);
    EXPECT_EQ(table[1].value, 7u);
    EXPECT_NE(table[1].flags & kSlotChanged, 0u);
    EXPECT_EQ(table[2].flags & kSlotChanged, 0u);  // bit 1 stayed
    // The write to attribute 11 shows in two slots: the bit itself goes from 0 to 1, and the whole
    // value from 5 to 7.
    EXPECT_EQ(table[3].value, 1u);
    EXPECT_NE(table[3].flags & kSlotChanged, 0u);

    uint32_t value = 0;
    EXPECT_EQ(m_server.values->ReadValue(10, 28, &value), S_OK);
    EXPECT_EQ(AsFloat(value), 140.0f);
    EXPECT_EQ(m_server.values->ReadValue(10, 26, &value), S_OK);  // HLimit from the range
    EXPECT_EQ(AsFloat(value), 150.0f);
    // The fixture gives channel 10 an attribute 28 but no 29, and an attribute that isn't set is
    // an error, not a 0.
    EXPECT_EQ(m_server.values->ReadValue(10, 29, &value), CHANNELBASE_E_NOATTRIBUTE);
    EXPECT_EQ(m_server.values->ReadValue(12, 0, &value), CHANNELBASE_E_NOCHANNEL);

    QString text;
    EXPECT_EQ(m_server.values->ReadChannelText(10, 0, &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("20.5"));
    EXPECT_EQ(m_server.values->ReadChannelText(11, 0, &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("7"));
    EXPECT_EQ(m_server.values->ReadChannelText(99, 0, &text), CHANNELBASE_E_NOCHANNEL);
}

TEST_F(ChannelBaseServerTest, WritesNeedASessionAndTheRights) {
    Load(m_server);
    IChannelValue& values = *m_server.values;
    const float f = 12.5f;
    // WriteValue takes the same raw bits that reads return, so an analog value is passed as its
    // float pattern.
    const uint32_t raw = std::bit_cast<uint32_t>(f);
    // Asked before any login, so none of these numbers can be in use: -1 is what a refused login
    // returns, 0 is below the range of sessions, and 12345 lies within it.
    EXPECT_EQ(values.WriteValue(-1, 20, 0, raw), CHANNELBASE_E_NOSESSION);
    EXPECT_EQ(values.WriteValue(0, 20, 0, raw), CHANNELBASE_E_NOSESSION);
    EXPECT_EQ(values.WriteValue(12345, 20, 0, raw), CHANNELBASE_E_NOSESSION);

    const int32_t viewer = LoginAs(QStringLiteral("viewer"), QStringLiteral("look"));
    EXPECT_EQ(values.WriteValue(viewer, 20, 0, raw), S_OK);          // Level needs no right
    EXPECT_EQ(values.WriteValue(viewer, 11, 0, 1), E_ACCESSDENIED);  // Pump needs 0x04
    EXPECT_EQ(values.WriteValue(viewer, 999, 0, 1), CHANNELBASE_E_NOCHANNEL);
    EXPECT_EQ(values.WriteValue(viewer, 20, 30, raw), CHANNELBASE_E_NOATTRIBUTE);
    // NaN is refused even though the session, the channel and the rights are in order. The read
    // below must then still give the 12.5 written before.
    EXPECT_EQ(values.WriteValue(viewer, 20, 0, std::bit_cast<uint32_t>(std::nanf(""))),
              E_INVALIDARG);
    uint32_t value = 0;
    ASSERT_EQ(values.ReadValue(20, 0, &value), S_OK);
    EXPECT_EQ(AsFloat(value), 12.5f);
    ASSERT_EQ(values.ReadValue(11, 0, &value), S_OK);
    EXPECT_EQ(value, 5u);  // the refused write changed nothing

    const int32_t chief = LoginAs(QStringLiteral("chief"), QStringLiteral("s3cret"));
    // 9 is binary 1001, so clearing bit 1 leaves 1000, which is 8. Writing one bit keeps the
    // others of the word.
    EXPECT_EQ(values.WriteValue(chief, 11, 0, 9), S_OK);
    EXPECT_EQ(values.WriteValue(chief, 11, kAttrFirstBit, 0), S_OK);  // clears bit 1: 9 -> 8
    ASSERT_EQ(values.ReadValue(11, 0, &value), S_OK);
    EXPECT_EQ(value, 8u);

    // Comments and acknowledgements are writes as well.
    EXPECT_EQ(values.WriteChannelComment(-1, 100, QStringLiteral("no one")),
              CHANNELBASE_E_NOSESSION);
    EXPECT_EQ(values.WriteChannelComment(viewer, 100, QStringLiteral("pump noisy")), S_OK);
    // The same session and time as the accepted comment above, so the length of 300 characters is
    // what gets it refused.
    EXPECT_EQ(values.WriteChannelComment(viewer, 100, QString(300, u'x')), E_INVALIDARG);
    std::vector<UserMessageRec> messages;
    ASSERT_EQ(m_server.messages->GetUserMessages(&messages), S_OK);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].messageClass, u'W');
    EXPECT_EQ(RecordText(messages[1].text), QStringLiteral("Level high"));
    // Messages count from 0: with two of them 1 is the last, and 2 is out of range.
    EXPECT_EQ(m_server.messages->AcknowledgeUserMessage(chief, 200, 1), S_OK);
    EXPECT_EQ(m_server.messages->AcknowledgeUserMessage(chief, 200, 2), E_INVALIDARG);
    EXPECT_EQ(m_server.messages->AcknowledgeUserMessage(-1, 200, 0), CHANNELBASE_E_NOSESSION);
}

TEST_F(ChannelBaseServerTest, CommentsAndAcknowledgementsNameTheOperator) {
    ComPtr<CChannelBaseServer> server = MakeCom<CChannelBaseServer>();
    int32_t code = -1;
    ASSERT_EQ(server->LoadChannelBase(1, m_dir.path(), QStringLiteral("Base1"), &code), S_OK);
    int32_t session = 0;
    uint16_t rights = 0;
    ASSERT_EQ(server->Login(&session, &rights, QStringLiteral("viewer"), QStringLiteral("look")),
              S_OK);
    ASSERT_EQ(server->WriteChannelComment(session, 1234, QStringLiteral("pump noisy")), S_OK);
    ASSERT_EQ(server->AcknowledgeUserMessage(session, 1235, 0), S_OK);
    // The calls pass a session number but no name, so "viewer" must have been looked up from the
    // session. The time is the caller's own, kept as given.
    const auto comments = server->Comments();
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].operatorName, QStringLiteral("viewer"));
    EXPECT_EQ(comments[0].timeSeconds, 1234);
    EXPECT_EQ(comments[0].text, QStringLiteral("pump noisy"));
    const auto acks = server->Acknowledgements();
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].messageNumber, 0);
}

TEST_F(ChannelBaseServerTest, LoginLogoutAndSessions) {
    Load(m_server);
    IChannelLogin& login = *m_server.login;
    uint16_t rights = 0;
    const int32_t chief = LoginAs(QStringLiteral("chief"), QStringLiteral("s3cret"), &rights);
    EXPECT_GT(chief, 0);
    EXPECT_LE(chief, 0x7FFF);  // the low 16 bits are the whole session
    EXPECT_EQ(rights, 0xFFFF);
    const int32_t viewer = LoginAs(QStringLiteral("viewer"), QStringLiteral("look"), &rights);
    EXPECT_NE(viewer, chief);
    // The viewer's line has screens 0x01 and commands 0x02, packed as 0x02 << 8 | 0x01. The
    // chief's 0xFF and 0xFF give 0xFFFF in the same way.
    EXPECT_EQ(rights, 0x0201);  // screens in the low byte, commands in the high

    struct Refused {
        const char* name;
        const char* password;
    };
    // Names and passwords are both compared with regard to case, unlike the name of a base. Both
    // kinds of mistake must give the same error, so the answer doesn't tell an unknown name from a
    // wrong password.
    for (const Refused& r :
         {Refused{"chief", "S3cret"}, Refused{"chief", ""}, Refused{"nobody", "s3cret"},
          Refused{"", ""}, Refused{"Chief", "s3cret"}}) {
        // Both outputs start at 7, so the checks below show that a refusal overwrites them and
        // leaves no old session or rights with the caller.
        int32_t session = 7;
        uint16_t got = 7;
        EXPECT_EQ(
            login.Login(&session, &got, QString::fromUtf8(r.name), QString::fromUtf8(r.password)),
            CHANNELBASE_E_LOGINREFUSED)
            << r.name << "/" << r.password;
        EXPECT_EQ(session, -1);
        EXPECT_EQ(got, 0);
    }

    // A logout needs the session's own operator and password.
    EXPECT_EQ(login.Logout(chief, QStringLiteral("chief"), QStringLiteral("wrong")),
              CHANNELBASE_E_LOGINREFUSED);
    // These are valid credentials, but of another operator; they must not end the chief's session.
    EXPECT_EQ(login.Logout(chief, QStringLiteral("viewer"), QStringLiteral("look")),
              CHANNELBASE_E_LOGINREFUSED);
    EXPECT_EQ(m_server.values->WriteValue(chief, 11, 0, 1), S_OK);  // still logged in
    EXPECT_EQ(login.Logout(chief, QStringLiteral("chief"), QStringLiteral("s3cret")), S_OK);
    EXPECT_EQ(m_server.values->WriteValue(chief, 11, 0, 1), CHANNELBASE_E_NOSESSION);
    EXPECT_EQ(login.Logout(chief, QStringLiteral("chief"), QStringLiteral("s3cret")),
              CHANNELBASE_E_NOSESSION);
    // The viewer logged in beside the chief and is still in: a logout ends one session, not the
    // rest.
    EXPECT_EQ(m_server.values->WriteValue(viewer, 20, 0, 0), S_OK);

    // Loading a base ends every session; the editor then logs in again.
    Load(m_server);
    EXPECT_EQ(m_server.values->WriteValue(viewer, 20, 0, 0), CHANNELBASE_E_NOSESSION);
    int32_t again = -1;
    ASSERT_EQ(login.Relogin(QStringLiteral("viewer"), QStringLiteral("look"), 0, &again), S_OK);
    EXPECT_GT(again, 0);
    EXPECT_EQ(m_server.values->WriteValue(again, 20, 0, 0), S_OK);
    EXPECT_EQ(login.Relogin(QStringLiteral("viewer"), QStringLiteral("nope"), 0, &again),
              CHANNELBASE_E_LOGINREFUSED);
    EXPECT_EQ(again, -1);
}

// Notes the parameters of every key derivation.
class DerivationLog : public KeyDerivationObserver {
public:
    // What decides the cost of a derivation. The defaulted comparison lets whole lists be
    // compared, so a missing or an extra derivation shows up as well as a different parameter.
    struct Derivation {
        int iterations;
        qsizetype saltSize;
        int keySize;
        friend bool operator==(const Derivation&, const Derivation&) = default;
    };
    void OnDerive(int iterations, qsizetype saltSize, int keySize) override {
        std::lock_guard lock(m_mutex);
        m_derivations.push_back({iterations, saltSize, keySize});
    }
    std::vector<Derivation> Take() {
        std::lock_guard lock(m_mutex);
        // Hands over the list and leaves an empty one, so a call returns just the derivations
        // since the call before.
        return std::exchange(m_derivations, {});
    }

private:
    std::mutex m_mutex;
    std::vector<Derivation> m_derivations;
};

// A refused login runs the same key derivation whether the operator is
// unknown or known with a wrong password, so that neither its answer nor
// the work behind it tells which operators exist.
TEST_F(ChannelBaseServerTest, UnknownOperatorCostsTheSameDerivation) {
    // Iterations above the minimum, so that a stand-in hash of its own cost
    // would show.
    constexpr int kIterations = kMinPasswordIterations + 234;
    ASSERT_TRUE(WriteFile(
        m_dir.filePath(QStringLiteral("Costly.chb")),
        QStringLiteral("channelbase 1\nobject 1 \"A\"\nchannel 1 \"X\" analog\n") +
            ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("s3cret"), 0xFF,
                                          0xFF, kIterations) +
            u'\n'));
    int32_t code = -1;
    ASSERT_EQ(m_server.values->LoadChannelBase(1, m_dir.path(), QStringLiteral("Costly"), &code),
              S_OK);
    ASSERT_EQ(code, kLoadOk);

    DerivationLog log;
    // Set after the load, so that work done while making or loading the base isn't noted. The log
    // is declared first and therefore outlives the observer's scope.
    ScopedKeyDerivationObserver observe(&log);
    // Makes one refused login and returns the derivations that this attempt caused, ready to
    // compare with those of another name.
    const auto refused = [&](const char* name, const char* password) {
        int32_t session = 0;
        uint16_t rights = 0;
        EXPECT_EQ(m_server.login->Login(&session, &rights, QString::fromUtf8(name),
                                        QString::fromUtf8(password)),
                  CHANNELBASE_E_LOGINREFUSED)
            << name;
        return log.Take();
    };
    // A known name with a wrong password sets the measure: one derivation, with the count stored
    // in the file.
    const std::vector<DerivationLog::Derivation> known = refused("chief", "wrong");
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0].iterations, kIterations);
    // "Chief" and "chief " count as unknown too, since names are neither folded nor trimmed; they
    // must cost as much as a name that is nothing like an operator's.
    for (const char* name : {"nobody", "", "Chief", "chief "})
        EXPECT_EQ(refused(name, "wrong"), known) << name;
    // The right password costs the same too.
    EXPECT_GT(LoginAs(QStringLiteral("chief"), QStringLiteral("s3cret")), 0);
    EXPECT_EQ(log.Take(), known);
}

// Session numbers come from the random generator: a client cannot guess
// another operator's session from its own.
TEST_F(ChannelBaseServerTest, SessionNumbersAreNotACount) {
    Load(m_server);
    std::vector<int32_t> sessions;
    for (int i = 0; i < 16; ++i) {
        const int32_t session = LoginAs(QStringLiteral("viewer"), QStringLiteral("look"));
        ASSERT_GT(session, 0);
        ASSERT_LE(session, 0x7FFF);
        sessions.push_back(session);
        // Logged out at once: the lowest free number would be the same each time.
        EXPECT_EQ(m_server.login->Logout(session, QStringLiteral("viewer"), QStringLiteral("look")),
                  S_OK);
    }
    // A counter of any start and step gives equal differences; sixteen
    // draws from 32767 numbers do so with a chance below 1e-60, and repeat
    // more than four times with a chance below 1e-12.
    std::set<int32_t> steps;
    // Sessions 5, 6, 7 would give the steps 1 and 1, a set of one element. Random numbers give
    // differing steps, so the set must hold more than one.
    for (size_t i = 1; i < sessions.size(); ++i) steps.insert(sessions[i] - sessions[i - 1]);
    EXPECT_GT(steps.size(), 1u) << "session numbers follow a count";
    EXPECT_GE(std::set<int32_t>(sessions.begin(), sessions.end()).size(), 12u)
        << "session numbers repeat";
}

// Counts the ticks and where they arrive; optionally reads a value in each,
// as the editor's sink does.
class CTickSink : public ComObject<IChannelValueEvents> {
public:
    HRESULT OnEmulationTick(int32_t) override {
        // The reader is tested first, so the flag isn't used up without one. exchange() clears the
        // flag as it reads it, so one event stops the calculation and the events of a later run
        // don't.
        if (m_reader && m_stopOnce.exchange(false)) m_reader->StopCalculation(1);
        uint32_t value = 0;
        // Both calls into the server are made before the sink's own mutex is taken, so no server
        // call runs while a test thread waits for that lock. Channel 21 is the valve that toggles
        // between 0 and 1.
        const bool read = m_reader && m_reader->ReadValue(21, 0, &value) == S_OK;
        std::lock_guard lock(m_mutex);
        ++m_ticks;
        m_threads.insert(std::this_thread::get_id());
        if (read) m_values.insert(value);
        m_changed.notify_all();
        return S_OK;
    }
    HRESULT OnServerEvent(int32_t, int32_t, int32_t, int32_t) override { return S_OK; }

    // Waits for the condition; gives up after a long while so that a fault
    // fails the test instead of hanging it.
    template <class Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock lock(m_mutex);
        // The condition runs with m_mutex held, so it must read the members directly. Calling
        // Ticks() or Values() from it would lock the same mutex twice on one thread, which
        // std::mutex does not allow. A condition that is already true returns at once.
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return pred(*this); });
    }
    int Ticks() {
        std::lock_guard lock(m_mutex);
        return m_ticks;
    }
    std::set<std::thread::id> Threads() {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    std::set<uint32_t> Values() {
        std::lock_guard lock(m_mutex);
        return m_values;
    }

    // A plain pointer, without a lock: the tests set it before a start and clear it after a stop,
    // while no event can be reading it.
    IChannelValue* m_reader = nullptr;    // observed, not held: the server holds the sink
    std::atomic<bool> m_stopOnce{false};  // stop the calculation from within the next event
    // This count and the two sets below are written under m_mutex. Read them through the getters
    // or in a WaitFor condition, not directly from a test.
    int m_ticks = 0;
    std::set<std::thread::id> m_threads;
    std::set<uint32_t> m_values;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Connects a sink the way a client does: ask the server for its container, find the point for the
// event interface, advise. The returned cookie is what Unadvise needs to end that one connection.
uint32_t Advise(IChannelValue& values, IUnknown* sink) {
    ComPtr<IConnectionPointContainer> container =
        ComPtr<IChannelValue>(&values).As<IConnectionPointContainer>();
    EXPECT_TRUE(container);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(IChannelValueEvents::Iid(), point.Put()), S_OK);
    uint32_t cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    return cookie;
}

TEST_F(ChannelBaseServerTest, CalculationRaisesEventsOnItsOwnThread) {
    Load(m_server);
    ComPtr<CTickSink> sink = MakeCom<CTickSink>();
    sink->m_reader = m_server.values.Get();
    const uint32_t cookie = Advise(*m_server.values, sink->Identity());

    int32_t code = -1;
    ASSERT_EQ(m_server.values->StartCalculation(1, &code), S_OK);
    EXPECT_EQ(code, kCalcOk);
    ASSERT_EQ(m_server.values->StartCalculation(1, &code),
              S_OK);  // running already: no second thread
    // The toggling valve is seen both closed and open.
    ASSERT_TRUE(sink->WaitFor([](CTickSink& s) { return s.m_values.size() >= 2; }));
    ASSERT_EQ(m_server.values->StopCalculation(1), S_OK);

    // Read after StopCalculation has returned, so the count is final and can be compared again
    // after the pause below.
    const int ticks = sink->Ticks();
    EXPECT_GT(ticks, 0);
    const std::set<std::thread::id> threads = sink->Threads();
    // One thread id proves that the second StartCalculation added no thread, and a count of 0 for
    // this thread's id that no event was raised on the caller's.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(sink->Values(), (std::set<uint32_t>{0, 1}));
    // Stopped means stopped: the thread is joined, no event follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sink->Ticks(), ticks);

    // The analog sine moved too.
    uint32_t temp = 0;
    ASSERT_EQ(m_server.values->ReadValue(10, 0, &temp), S_OK);
    EXPECT_NE(AsFloat(temp), 20.5f);

    // It starts again after a stop.
    const int before = sink->Ticks();
    ASSERT_EQ(m_server.values->StartCalculation(1, &code), S_OK);
    // The sink keeps counting across runs, so the wait is for more ticks than before the restart;
    // waiting for at least one would succeed at once.
    ASSERT_TRUE(sink->WaitFor([&](CTickSink& s) { return s.m_ticks > before; }));
    ASSERT_EQ(m_server.values->StopCalculation(1), S_OK);
    ASSERT_EQ(m_server.values->StopCalculation(1), S_OK);  // twice is harmless

    ComPtr<IConnectionPointContainer> container = m_server.values.As<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IChannelValueEvents::Iid(), point.Put()), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    ComPtr<IConnectionPoint> none;
    // The container offers a point for the event interface; asking with the id of an ordinary
    // interface must be refused.
    EXPECT_EQ(container->FindConnectionPoint(IChannelBase::Iid(), none.Put()),
              CONNECT_E_NOCONNECTION);
}

TEST_F(ChannelBaseServerTest, StoppedFromWithinAnEventAndStartedAgain) {
    Load(m_server);
    ComPtr<CTickSink> sink = MakeCom<CTickSink>();
    sink->m_reader = m_server.values.Get();
    sink->m_stopOnce = true;
    Advise(*m_server.values, sink->Identity());
    int32_t code = -1;
    ASSERT_EQ(m_server.values->StartCalculation(1, &code), S_OK);
    // The sink counts a tick after its StopCalculation call has returned, so once one tick is seen
    // the stop has already been requested.
    ASSERT_TRUE(sink->WaitFor([](CTickSink& s) { return s.m_ticks >= 1; }));
    // The thread ends by itself after that event; a new start joins it first.
    ASSERT_EQ(m_server.values->StartCalculation(1, &code), S_OK);
    EXPECT_EQ(code, kCalcOk);
    // The flag was used up in the first run, so the calculation now goes on until the test stops
    // it. The count includes the first run's ticks.
    ASSERT_TRUE(sink->WaitFor([](CTickSink& s) { return s.m_ticks >= 3; }));
    ASSERT_EQ(m_server.values->StopCalculation(1), S_OK);
    sink->m_reader = nullptr;
}

TEST_F(ChannelBaseServerTest, ReleasedWhileCalculating) {
    Load(m_server);
    // This sink gets no reader, so its events make no calls into the server and hold nothing that
    // could keep it alive.
    ComPtr<CTickSink> sink = MakeCom<CTickSink>();
    Advise(*m_server.values, sink->Identity());
    int32_t code = -1;
    ASSERT_EQ(m_server.values->StartCalculation(1, &code), S_OK);
    ASSERT_TRUE(sink->WaitFor([](CTickSink& s) { return s.m_ticks >= 2; }));
    // The last reference goes while the thread runs: the destructor stops
    // and joins it, and lets the sink go.
    m_server = Server{};
    const int ticks = sink->Ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sink->Ticks(), ticks);
    // AddRef returns the new count: the test's own reference and this one make 2. A server that
    // still held the sink would make it 3. The Release below takes the extra one back.
    EXPECT_EQ(sink->AddRef(), 2u);  // ours and this one: the server let it go
    sink->Release();
}

// Holds the only reference to the server and drops it from within an event,
// so that the server ends on its own calculation thread.
std::atomic<bool> g_lastSinkGone{false};

class CReleasingSink : public ComObject<IChannelValueEvents> {
public:
    // The flag is a global because it has to be read after the sink is gone, when none of its
    // members may be touched.
    ~CReleasingSink() override { g_lastSinkGone.store(true); }
    HRESULT OnEmulationTick(int32_t) override {
        ComPtr<IChannelValue> server;
        {
            std::lock_guard lock(m_mutex);
            // The pointer is moved out under the lock, and the server is stopped and released
            // without it. Later events find m_server empty and do nothing.
            server = std::move(m_server);
        }
        if (server) {
            // Stopping from within the event must not wait for itself.
            server->StopCalculation(1);
            server.Reset();  // the server ends here, on this thread
            // The sink's members are still used after it has let the server go. The test's own
            // reference keeps them valid: it is given up only after WaitReleased has seen
            // m_released.
            std::lock_guard lock(m_mutex);
            m_released = true;
            m_done.notify_all();
        }
        return S_OK;
    }
    HRESULT OnServerEvent(int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
    // From here the server holds the sink and the sink holds the server, a cycle that would keep
    // both alive. The first event breaks it by moving the pointer out.
    void Hold(ComPtr<IChannelValue> server) {
        std::lock_guard lock(m_mutex);
        m_server = std::move(server);
    }
    bool WaitReleased() {
        std::unique_lock lock(m_mutex);
        // m_released stays true once set, so an event that came before this wait isn't missed.
        return m_done.wait_for(lock, std::chrono::seconds(30), [&] { return m_released; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    ComPtr<IChannelValue> m_server;
    bool m_released = false;
};

TEST_F(ChannelBaseServerTest, ReleasedFromWithinItsOwnEvent) {
    Load(m_server);
    // Set back before the sink exists, since the global keeps its value from any earlier run in
    // the same process.
    g_lastSinkGone.store(false);
    ComPtr<CReleasingSink> sink = MakeCom<CReleasingSink>();
    Advise(*m_server.values, sink->Identity());
    // This reference bridges the handover: it keeps the server alive while the fixture's pointers
    // are dropped and until the sink holds one, and it must last through StartCalculation, as the
    // first event may come before that call returns.
    ComPtr<IChannelValue> values = m_server.values;
    m_server = Server{};
    sink->Hold(values);
    int32_t code = -1;
    ASSERT_EQ(values->StartCalculation(1, &code), S_OK);
    values.Reset();
    ASSERT_TRUE(sink->WaitReleased());
    // The test's last reference to the sink. If the server's side still holds one, the sink ends a
    // little later on another thread, so the flag is waited for and not checked once.
    sink.Reset();
    // Whichever thread lets the sink go last, it goes.
    while (!g_lastSinkGone.load()) std::this_thread::yield();
}

}  // namespace
