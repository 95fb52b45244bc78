// The Channel Base Server's TCP link: the service answering the wire format
// (driven directly, without a network), the client decoding its replies,
// and the server program reached over loopback TCP.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <bit>
#include <deque>

#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "suite/channelbasefile.h"
#include "suite/channelbaseserver.h"
#include "suite/remoteclient.h"
#include "suite/remoteserver.h"
#include "suite/remotewire.h"

namespace {

using remotewire::Op;

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_suite_remote";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

QString BaseText() {
    return QStringLiteral(
               "channelbase 1\n"
               "interval 10\n"
               "object 1 \"Plant\"\n"
               "channel 10 \"Level\" analog min=-1000 max=1000 value=1.5\n"
               "channel 11 \"Pump\" discrete value=0\n"
               "message A \"Pump failure\"\n"
               "message W \"") +
           QString(45, u'w') + QStringLiteral("\"\n") +
           ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("s3cret"), 0xFF,
                                         0xFF, kMinPasswordIterations) +
           u'\n' +
           ChannelBaseFile::OperatorLine(QStringLiteral("viewer"), QStringLiteral("look"), 0x01,
                                         0x02, kMinPasswordIterations) +
           u'\n';
}

bool WriteBase(const QString& folder, const QString& name) {
    QFile file(QDir(folder).filePath(name + QStringLiteral(".chb")));
    return file.open(QIODevice::WriteOnly) && file.write(BaseText().toUtf8()) > 0;
}

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// The bytes a text takes in a request, without its length.
QByteArray Encoded(const QString& text) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(remotewire::kStreamVersion);
    out << text;
    return bytes.mid(4);
}

// Hands requests straight to a service, keeping each one.
class DirectTransport final : public IRemoteTransport {
public:
    DirectTransport(CRemoteChannelService& service, std::vector<QByteArray>& requests)
        : m_service(service), m_requests(requests) {}
    std::optional<QByteArray> Call(const QByteArray& request) override {
        m_requests.push_back(request);
        return m_service.Handle(request);
    }
    void SetTickHandler(std::function<void()>) override {}

private:
    CRemoteChannelService& m_service;
    std::vector<QByteArray>& m_requests;
};

// Answers every request with the next scripted reply.
class ScriptedTransport final : public IRemoteTransport {
public:
    std::deque<std::optional<QByteArray>> replies;
    std::optional<QByteArray> Call(const QByteArray&) override {
        if (replies.empty()) return std::nullopt;
        auto reply = replies.front();
        replies.pop_front();
        return reply;
    }
    void SetTickHandler(std::function<void()>) override {}
};

template <class... T>
QByteArray Stream(const T&... values) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(remotewire::kStreamVersion);
    (out << ... << values);
    return bytes;
}

class RemoteLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_served.isValid());
        ASSERT_TRUE(m_elsewhere.isValid());
        ASSERT_TRUE(WriteBase(m_served.path(), QStringLiteral("Plant")));
        // Only the client's folder has this one.
        ASSERT_TRUE(WriteBase(m_elsewhere.path(), QStringLiteral("Private")));
        m_server = MakeCom<CChannelBaseServer>();
        m_service = std::make_unique<CRemoteChannelService>(m_server, m_served.path());
    }
    void TearDown() override { m_server->StopCalculation(1); }

    ComPtr<CRemoteChannelClient> NewClient(std::vector<QByteArray>& requests) {
        return MakeCom<CRemoteChannelClient>(
            std::make_unique<DirectTransport>(*m_service, requests));
    }
    void LoadBase(IChannelValue& client) {
        int32_t code = -1;
        ASSERT_EQ(client.LoadChannelBase(1, m_elsewhere.path(), QStringLiteral("Plant"), &code),
                  S_OK);
        ASSERT_EQ(code, kLoadOk);
    }

    QTemporaryDir m_served;
    QTemporaryDir m_elsewhere;
    ComPtr<CChannelBaseServer> m_server;
    std::unique_ptr<CRemoteChannelService> m_service;
    std::vector<QByteArray> m_requests;
};

}  // namespace

TEST_F(RemoteLinkTest, LoginReadWriteAndLogoutGoThroughTheService) {
    ComPtr<CRemoteChannelClient> client = NewClient(m_requests);
    LoadBase(*client);
    int32_t state = 0;
    ASSERT_EQ(client->GetState(&state), S_OK);
    EXPECT_NE(state, 0);

    int32_t session = -1;
    uint16_t rights = 0;
    ASSERT_EQ(client->Login(&session, &rights, QStringLiteral("chief"), QStringLiteral("s3cret")),
              S_OK);
    EXPECT_GT(session, 0);
    EXPECT_EQ(rights, 0xFFFF);
    const size_t afterLogin = m_requests.size();

    uint32_t raw = 0;
    ASSERT_EQ(client->ReadValue(10, 0, &raw), S_OK);
    EXPECT_EQ(raw, Bits(1.5f));
    ASSERT_EQ(client->WriteValue(session, 10, 0, Bits(2.5f)), S_OK);
    ASSERT_EQ(client->ReadValue(10, 0, &raw), S_OK);
    EXPECT_EQ(raw, Bits(2.5f));

    ObjChannelRec channel;
    channel.channel = 10;
    ASSERT_EQ(client->GetChannelById(&channel), S_OK);
    EXPECT_EQ(RecordText(channel.name), QStringLiteral("Level"));
    std::vector<ObjChannelRec> found;
    ASSERT_EQ(client->FindChannels(QStringLiteral("Pu"), -1, &found), S_OK);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].channel, 11);

    // The table's own field stays on this side.
    ChannelSlot table[2];
    table[0].channel = 10;
    table[0].attribute = 0;
    table[0].forms = 77;
    table[1].channel = 11;
    table[1].attribute = 0;
    int64_t seconds = 0;
    int32_t ms = 0;
    ASSERT_EQ(client->ReadValues(table, &seconds, &ms), S_OK);
    EXPECT_EQ(table[0].value, Bits(2.5f));
    EXPECT_TRUE(table[0].flags & kSlotChanged);
    EXPECT_EQ(table[0].forms, 77u);
    EXPECT_GT(seconds, 0);

    QString name;
    ASSERT_EQ(client->GetSessionOperator(session, &name), S_OK);
    EXPECT_EQ(name, QStringLiteral("chief"));
    std::array<uint8_t, IChannelExtension::kBlockSize> block{};
    ASSERT_EQ(client->ExchangeBlock(block), S_OK);
    EXPECT_EQ(block[0], 'P');

    ASSERT_EQ(client->Logout(session, QStringLiteral("chief"), QStringLiteral("s3cret")), S_OK);
    EXPECT_EQ(client->WriteValue(session, 10, 0, Bits(3.0f)), CHANNELBASE_E_NOSESSION);
    // Only the login carried the password.
    const QByteArray password = Encoded(QStringLiteral("s3cret"));
    ASSERT_TRUE(m_requests[afterLogin - 1].contains(password));
    for (size_t i = afterLogin; i < m_requests.size(); ++i)
        EXPECT_FALSE(m_requests[i].contains(password)) << "request " << i;
}

TEST_F(RemoteLinkTest, ASessionNumberWithoutItsTokenIsRefused) {
    std::vector<QByteArray> otherRequests;
    ComPtr<CRemoteChannelClient> owner = NewClient(m_requests);
    ComPtr<CRemoteChannelClient> other = NewClient(otherRequests);
    LoadBase(*owner);
    int32_t session = -1;
    uint16_t rights = 0;
    ASSERT_EQ(owner->Login(&session, &rights, QStringLiteral("chief"), QStringLiteral("s3cret")),
              S_OK);

    // Another client that knows the number but not the token.
    EXPECT_EQ(other->WriteValue(session, 10, 0, Bits(9.0f)), CHANNELBASE_E_NOSESSION);
    QString name;
    EXPECT_EQ(other->GetSessionOperator(session, &name), CHANNELBASE_E_NOSESSION);
    EXPECT_EQ(other->Logout(session, QStringLiteral("chief"), QStringLiteral("s3cret")),
              CHANNELBASE_E_NOSESSION);
    EXPECT_EQ(other->AcknowledgeUserMessage(session, 1, 0), CHANNELBASE_E_NOSESSION);

    // Forged requests straight at the service: a guessed token, or none.
    for (const QByteArray& token : {QByteArray(remotewire::kTokenSize, '\x01'), QByteArray()}) {
        CRemoteChannelService& service = *m_service;
        QDataStream in(service.Handle(
            Stream(quint16(Op::WriteValue), token, quint16(10), quint8(0), quint32(Bits(9.0f)))));
        in.setVersion(remotewire::kStreamVersion);
        qint32 hr = 0;
        in >> hr;
        EXPECT_EQ(HRESULT(hr), CHANNELBASE_E_NOSESSION);
        QDataStream out(
            service.Handle(Stream(quint16(Op::Logout), token, QStringLiteral("chief"))));
        out.setVersion(remotewire::kStreamVersion);
        out >> hr;
        EXPECT_EQ(HRESULT(hr), CHANNELBASE_E_NOSESSION);
        QDataStream ack(service.Handle(
            Stream(quint16(Op::AcknowledgeUserMessage), token, qint64(1), qint32(0))));
        ack.setVersion(remotewire::kStreamVersion);
        ack >> hr;
        EXPECT_EQ(HRESULT(hr), CHANNELBASE_E_NOSESSION);
    }
    EXPECT_TRUE(m_server->Acknowledgements().empty());
    uint32_t raw = 0;
    ASSERT_EQ(owner->ReadValue(10, 0, &raw), S_OK);
    EXPECT_EQ(raw, Bits(1.5f));
    // The owner's token still works, and a logout in another name does not.
    EXPECT_EQ(owner->Logout(session, QStringLiteral("viewer"), QString()),
              CHANNELBASE_E_LOGINREFUSED);
    EXPECT_EQ(owner->WriteValue(session, 10, 0, Bits(4.0f)), S_OK);
}

TEST_F(RemoteLinkTest, BasesComeFromTheServedFolderOnly) {
    ComPtr<CRemoteChannelClient> client = NewClient(m_requests);
    for (const QString& name : {QStringLiteral("Private"), QStringLiteral("../Plant"),
                                m_served.filePath(QStringLiteral("Plant"))}) {
        int32_t code = kLoadOk;
        client->LoadChannelBase(1, m_elsewhere.path(), name, &code);
        EXPECT_NE(code, kLoadOk) << name.toStdString();
    }
    // The client's folder never reaches the server.
    for (const QByteArray& request : m_requests)
        EXPECT_FALSE(request.contains(Encoded(m_elsewhere.path())));
}

TEST_F(RemoteLinkTest, RequestsThatDoNotDecodeGetNoReply) {
    const QByteArray good = Stream(quint16(Op::ReadValue), quint16(10), quint8(0));
    ASSERT_FALSE(m_service->Handle(good).isEmpty());
    const QByteArray slot(16, '\0');
    const struct {
        const char* what;
        QByteArray request;
    } cases[] = {
        {"empty", QByteArray()},
        {"unknown operation", Stream(quint16(999))},
        {"truncated", good.left(good.size() - 1)},
        {"trailing byte", good + '\0'},
        {"half a slot", Stream(quint16(Op::ReadValues), slot.left(9))},
        {"too many table",
         Stream(quint16(Op::ReadValues), slot.repeated(int(remotewire::kMaxSlots) + 1))},
        {"record of the wrong size", Stream(quint16(Op::GetChannelById), QByteArray(43, '\0'))},
        {"too many channel records",
         Stream(quint16(Op::GetChannelRecords), qint32(1), quint32(remotewire::kMaxRecords + 1))},
        {"overlong login name",
         Stream(quint16(Op::Login), QString(remotewire::kMaxTextLength + 1, u'a'), QString())},
        {"length beyond the data", Stream(quint16(Op::ReadValues), quint32(0x7FFFFFF0))},
        {"message list with an argument", Stream(quint16(Op::GetUserMessages), qint32(0))},
        {"acknowledgement without its number",
         Stream(quint16(Op::AcknowledgeUserMessage), QByteArray(remotewire::kTokenSize, 'a'),
                qint64(1))},
    };
    for (const auto& c : cases) EXPECT_TRUE(m_service->Handle(c.request).isEmpty()) << c.what;
}

TEST(RemoteClient, RepliesThatDoNotDecodeAreRefused) {
    EnsureApp();
    auto transport = std::make_unique<ScriptedTransport>();
    ScriptedTransport& script = *transport;
    ComPtr<CRemoteChannelClient> client = MakeCom<CRemoteChannelClient>(std::move(transport));
    uint32_t raw = 0x55;

    script.replies.push_back(std::nullopt);
    EXPECT_EQ(client->ReadValue(10, 0, &raw), CHANNELBASE_E_LINKFAILED);
    script.replies.push_back(QByteArray());
    EXPECT_EQ(client->ReadValue(10, 0, &raw), CHANNELBASE_E_BADREPLY);
    script.replies.push_back(Stream(qint32(S_OK), quint32(1), quint8(0)));
    EXPECT_EQ(client->ReadValue(10, 0, &raw), CHANNELBASE_E_BADREPLY);
    EXPECT_EQ(raw, 0u);

    // Values for one entry of a table of two leave the table as it was.
    ChannelSlot table[2];
    table[0].value = 7;
    int64_t s = 0;
    int32_t ms = 0;
    script.replies.push_back(Stream(qint32(S_OK), qint64(1), qint32(0), QByteArray(8, '\x01')));
    EXPECT_EQ(client->ReadValues(table, &s, &ms), CHANNELBASE_E_BADREPLY);
    EXPECT_EQ(table[0].value, 7u);

    std::vector<ObjectRec> objects;
    script.replies.push_back(Stream(qint32(S_OK), QByteArray(43, 'x')));
    EXPECT_EQ(client->GetObjects(&objects), CHANNELBASE_E_BADREPLY);
    EXPECT_TRUE(objects.empty());

    // More channel records than the buffer holds.
    ObjChannelRec buffer[1];
    script.replies.push_back(Stream(qint32(S_OK), QByteArray(2 * sizeof(ObjChannelRec), 'y')));
    EXPECT_EQ(client->GetChannelRecords(1, buffer), CHANNELBASE_E_BADREPLY);

    // A login without a whole token holds no session.
    int32_t session = 5;
    uint16_t rights = 9;
    script.replies.push_back(Stream(qint32(S_OK), qint32(3), quint16(0xFFFF), QByteArray(4, 'z')));
    EXPECT_EQ(client->Login(&session, &rights, QStringLiteral("a"), QStringLiteral("b")),
              CHANNELBASE_E_BADREPLY);
    EXPECT_EQ(session, -1);
    EXPECT_EQ(client->WriteValue(3, 10, 0, 1), CHANNELBASE_E_NOSESSION);

    // A message text without its NUL, and a part of a record.
    std::vector<UserMessageRec> messages(1);
    UserMessageRec unended;
    unended.messageClass = u'A';
    std::fill(std::begin(unended.text), std::end(unended.text), u'x');
    UserMessageRec ended = unended;
    ended.text[45] = 0;
    script.replies.push_back(Stream(qint32(S_OK), remotewire::RecordBytes(&unended, 1)));
    EXPECT_EQ(client->GetUserMessages(&messages), CHANNELBASE_E_BADREPLY);
    EXPECT_TRUE(messages.empty());
    script.replies.push_back(
        Stream(qint32(S_OK), remotewire::RecordBytes(&ended, 1) + QByteArray(3, 'm')));
    EXPECT_EQ(client->GetUserMessages(&messages), CHANNELBASE_E_BADREPLY);
    script.replies.push_back(Stream(qint32(S_OK), remotewire::RecordBytes(&ended, 1)));
    ASSERT_EQ(client->GetUserMessages(&messages), S_OK);
    EXPECT_EQ(RecordText(messages.at(0).text), QString(45, u'x'));

    std::array<uint8_t, IChannelExtension::kBlockSize> block{};
    EXPECT_EQ(client->ExchangeBlock(std::span(block).first(899)), E_INVALIDARG);
    script.replies.push_back(Stream(qint32(S_OK), QByteArray(10, 'q')));
    EXPECT_EQ(client->ExchangeBlock(block), CHANNELBASE_E_BADREPLY);
}

TEST(RemoteClient, HostNamesTakeAnOptionalPort) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"plant-server", true, "plant-server", remotewire::kDefaultPort},
        {" 10.0.0.5:2001 ", true, "10.0.0.5", 2001},
        {"[::1]:2002", true, "::1", 2002},
        {"[::1]", true, "::1", remotewire::kDefaultPort},
        {"", false, "", 0},
        {":2001", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:12x", false, "", 0},
        {"[::1", false, "", 0},
    };
    for (const auto& c : cases) {
        QString host;
        uint16_t port = 0;
        EXPECT_EQ(ParseServerHost(QString::fromLatin1(c.text), &host, &port), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

namespace {

class CountingSink final : public ComObject<IChannelValueEvents> {
public:
    std::atomic<int> ticks{0};
    HRESULT OnEmulationTick(int32_t) override {
        ++ticks;
        return S_OK;
    }
    HRESULT OnServerEvent(int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
};

uint16_t FreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

}  // namespace

TEST(ChannelServerProgram, ServesLoginValuesAndTicksOverLoopbackTcp) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path(), QStringLiteral("Plant")));
    const uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(
        QStringLiteral(SKENVAR_CHSERVER),
        {QStringLiteral("serve"), QStringLiteral("--port"), QString::number(port), folder.path()});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray banner;
    for (int i = 0; i < 100 && !banner.contains('\n'); ++i) {
        server.waitForReadyRead(100);
        banner += server.readAllStandardOutput();
    }
    // Loopback unless told otherwise.
    EXPECT_EQ(banner.trimmed(), QByteArray("listening on 127.0.0.1:") + QByteArray::number(port));

    ComPtr<IChannelValue> values;
    ASSERT_EQ(CRemoteChannelClient::Connect(QStringLiteral("127.0.0.1:%1").arg(port), &values),
              S_OK);
    int32_t code = -1;
    ASSERT_EQ(values->LoadChannelBase(1, QString(), QStringLiteral("Plant"), &code), S_OK);
    ASSERT_EQ(code, kLoadOk);
    ComPtr<IChannelLogin> login = values.As<IChannelLogin>();
    ASSERT_TRUE(login);
    int32_t session = -1;
    uint16_t rights = 0;
    EXPECT_EQ(login->Login(&session, &rights, QStringLiteral("viewer"), QStringLiteral("wrong")),
              CHANNELBASE_E_LOGINREFUSED);
    ASSERT_EQ(login->Login(&session, &rights, QStringLiteral("chief"), QStringLiteral("s3cret")),
              S_OK);
    ASSERT_EQ(values->WriteValue(session, 11, 0, 1), S_OK);
    uint32_t raw = 0;
    ASSERT_EQ(values->ReadValue(11, 0, &raw), S_OK);
    EXPECT_EQ(raw, 1u);

    ComPtr<CountingSink> sink = MakeCom<CountingSink>();
    ComPtr<IConnectionPointContainer> container = values.As<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IChannelValueEvents::Iid(), point.Put()), S_OK);
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink->Identity(), &cookie), S_OK);
    int32_t started = -1;
    ASSERT_EQ(values->StartCalculation(1, &started), S_OK);
    EXPECT_EQ(started, 0);
    for (int i = 0; i < 250 && sink->ticks < 2; ++i) QTest::qWait(20);
    EXPECT_GE(sink->ticks, 2);
    EXPECT_EQ(values->StopCalculation(1), S_OK);
    point->Unadvise(cookie);

    server.terminate();
    ASSERT_TRUE(server.waitForFinished(5000));
    // The link reports a server that went instead of hanging.
    EXPECT_EQ(values->ReadValue(11, 0, &raw), CHANNELBASE_E_LINKFAILED);
    EXPECT_EQ(CRemoteChannelClient::Connect(QStringLiteral("127.0.0.1:%1").arg(port), &values, 300),
              CHANNELBASE_E_LINKFAILED);
}

namespace {

// A channel server listening on loopback from a thread of its own, so that
// the test's thread may block in the client's calls.
class ServedOnThread {
public:
    ServedOnThread(ComPtr<CChannelBaseServer> server, const QString& folder, uint16_t port) {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context,
            [&] {
                m_server = new CRemoteChannelServer(server, folder);
                m_listening = m_server->Listen(QHostAddress::LocalHost, port, nullptr);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServedOnThread() {
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                delete m_server;
                delete m_context;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool Listening() const { return m_listening; }

private:
    QThread m_thread;
    QObject* m_context = nullptr;
    CRemoteChannelServer* m_server = nullptr;
    bool m_listening = false;
};

}  // namespace

TEST(ChannelServerLink, UserMessagesAndTheirAcknowledgementsOverLoopbackTcp) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path(), QStringLiteral("Plant")));
    ComPtr<CChannelBaseServer> base = MakeCom<CChannelBaseServer>();
    const uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    ServedOnThread served(base, folder.path(), port);
    ASSERT_TRUE(served.Listening());

    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
    ComPtr<IChannelValue> values, other;
    ASSERT_EQ(CRemoteChannelClient::Connect(host, &values), S_OK);
    ASSERT_EQ(CRemoteChannelClient::Connect(host, &other), S_OK);
    int32_t code = -1;
    ASSERT_EQ(values->LoadChannelBase(1, QString(), QStringLiteral("Plant"), &code), S_OK);
    ASSERT_EQ(code, kLoadOk);
    ComPtr<IUserMessages> messages = values.As<IUserMessages>();
    ComPtr<IUserMessages> otherMessages = other.As<IUserMessages>();
    ASSERT_TRUE(messages && otherMessages);

    // Any connected client reads the list the server holds, without a login.
    std::vector<UserMessageRec> expected, listed;
    ASSERT_EQ(base->GetUserMessages(&expected), S_OK);
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(otherMessages->GetUserMessages(&listed), S_OK);
    EXPECT_EQ(remotewire::RecordBytes(listed.data(), listed.size()),
              remotewire::RecordBytes(expected.data(), expected.size()));
    EXPECT_EQ(RecordText(listed.at(1).text), QString(45, u'w'));

    // Acknowledging needs the session's login, on this connection.
    EXPECT_EQ(messages->AcknowledgeUserMessage(1, 1700000000, 0), CHANNELBASE_E_NOSESSION);
    ComPtr<IChannelLogin> login = values.As<IChannelLogin>();
    ASSERT_TRUE(login);
    int32_t session = -1;
    uint16_t rights = 0;
    ASSERT_EQ(login->Login(&session, &rights, QStringLiteral("viewer"), QStringLiteral("look")),
              S_OK);
    EXPECT_EQ(otherMessages->AcknowledgeUserMessage(session, 1700000000, 0),
              CHANNELBASE_E_NOSESSION);
    EXPECT_TRUE(base->Acknowledgements().empty());
    ASSERT_EQ(messages->AcknowledgeUserMessage(session, 1700000000, 1), S_OK);
    EXPECT_EQ(messages->AcknowledgeUserMessage(session, 1700000001, 2), E_INVALIDARG);
    const std::vector<CChannelBaseServer::Acknowledgement> acks = base->Acknowledgements();
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].operatorName, QStringLiteral("viewer"));
    EXPECT_EQ(acks[0].timeSeconds, 1700000000);
    EXPECT_EQ(acks[0].messageNumber, 1);

    ASSERT_EQ(login->Logout(session, QStringLiteral("viewer"), QString()), S_OK);
    EXPECT_EQ(messages->AcknowledgeUserMessage(session, 1700000002, 0), CHANNELBASE_E_NOSESSION);
    EXPECT_EQ(base->Acknowledgements().size(), 1u);
}
