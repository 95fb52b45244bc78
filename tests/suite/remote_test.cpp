// The Channel Base Server's TCP link: the service answering the wire format
// (driven directly, without a network), the client checking its replies,
// and clients and servers meeting over loopback TCP.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <bit>
#include <deque>
#include <mutex>
#include <set>

#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "suite/channelbasefile.h"
#include "suite/channelbaseserver.h"
#include "suite/controlkey.h"
#include "suite/linkwire.h"
#include "suite/remoteclient.h"
#include "suite/remoteserver.h"
#include "tests/common/linkservers.h"

namespace {

using linktest::EnsureApp;
using linkwire::Kind;
using linkwire::Op;
using linkwire::Writer;

// The tests below depend on these values: channel 10 starts at 1.5, channel 11 is the one found by
// "Pu", and there are exactly two messages, the second of 45 characters. The chief's two rights
// bytes are full; the viewer's 0x01 and 0x02 let it log in and acknowledge messages but not
// control the server.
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

// Takes the name without its extension, as LoadChannelBase does in the tests. The result is false
// if the file can't be opened or takes no bytes; the QFile's destructor closes it, so the base is
// on disk once this returns.
bool WriteBase(const QString& folder, const QString& name) {
    QFile file(QDir(folder).filePath(name + QStringLiteral(".chb")));
    return file.open(QIODevice::WriteOnly) && file.write(BaseText().toUtf8()) > 0;
}

// Analog values cross the interface as the raw bits of a float, not as a converted number: 1.5f is
// 0x3FC00000.
uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// Hands requests straight to a service as one peer, keeping each one.
class DirectTransport final : public IRemoteTransport {
public:
    // Keeps references to the service and to the request list, so both must outlive the transport;
    // tests declare the list before the client that uses it. The peer is the transport's own copy.
    DirectTransport(CRemoteChannelService& service, LinkPeer peer,
                    std::vector<QByteArray>& requests)
        : m_service(service), m_peer(std::move(peer)), m_requests(requests) {}
    // Stands for the connection's end: releasing the client destroys its transport, and the
    // service then ends the sessions this peer had.
    ~DirectTransport() override { m_service.PeerGone(m_peer); }
    // The request is decoded and the reply encoded and decoded as on a real link, so both sides'
    // wire code runs. A body that doesn't parse, or a request the service won't answer, gives
    // nullopt, which the client sees as a failed call.
    std::optional<linkwire::Message> Call(const QByteArray& body, int64_t) override {
        // Recorded before parsing, so tests that search for a password or a folder see each body
        // the client sent, refused ones too.
        m_requests.push_back(body);
        const std::optional<linkwire::Message> request = linkwire::Parse(body);
        if (!request) return std::nullopt;
        // Handle gets the same peer object for each call, since it changes it: a proven control
        // key, for one, sets its owner flag.
        const std::optional<QByteArray> reply = m_service.Handle(m_peer, *request);
        if (!reply) return std::nullopt;
        return linkwire::Parse(*reply);
    }
    // The handlers are dropped, so a client on this transport hears of no ticks and no lost link;
    // the tests that need them use real TCP.
    void SetHandlers(std::function<void()>, std::function<void(const QString&)>) override {}

private:
    CRemoteChannelService& m_service;
    LinkPeer m_peer;
    std::vector<QByteArray>& m_requests;
};

// Answers each request with the next scripted reply, made for its call.
class ScriptedTransport final : public IRemoteTransport {
public:
    using Reply = std::function<std::optional<QByteArray>(int64_t call)>;
    // Used from the front, one for each call. An entry is a function and not finished bytes
    // because the call number it must carry is known only when the client asks.
    std::deque<Reply> replies;
    // Counts requests even when no reply is left, so a test can show that a client sent nothing.
    int calls = 0;
    bool closed = false;
    // The request itself is ignored. With the script empty, or when an entry returns nullopt, the
    // call fails as if no answer had come.
    std::optional<linkwire::Message> Call(const QByteArray&, int64_t call) override {
        ++calls;
        if (replies.empty()) return std::nullopt;
        const std::optional<QByteArray> body = replies.front()(call);
        replies.pop_front();
        if (!body) return std::nullopt;
        return linkwire::Parse(*body);
    }
    void SetHandlers(std::function<void()>, std::function<void(const QString&)>) override {}
    // Only noted; the object goes on living with its client, so the test can read the flag
    // afterwards.
    void Close() override { closed = true; }
};

// A reply of the server: its result, then the out-values.
template <class... T>
ScriptedTransport::Reply ReplyOf(HRESULT hr, const T&... values) {
    // Captures the values by copy, because the reply is built long after ReplyOf has returned.
    // ReplyOf(S_OK, 1, 0) gives the arguments result, 1, 0.
    return [=](int64_t call) -> std::optional<QByteArray> {
        Writer w(int64_t(Kind::Reply), call);
        // The result is argument 0 in a reply, so the first out-value is argument 1.
        w << int64_t(hr);
        (w << ... << values);
        return w.Body();
    };
}

// The reply to one request of a peer, decoded; the result in *hr.
std::optional<linkwire::Message> Ask(CRemoteChannelService& service, LinkPeer& peer,
                                     const Writer& request, HRESULT* hr = nullptr) {
    // Goes round the client and its transport, so a test can choose the peer, the call number and
    // arguments such as a token that the client would fill in itself.
    const std::optional<linkwire::Message> m = linkwire::Parse(request.Body());
    if (!m) return std::nullopt;
    const std::optional<QByteArray> reply = service.Handle(peer, *m);
    if (!reply) return std::nullopt;
    std::optional<linkwire::Message> decoded = linkwire::Parse(*reply);
    int32_t result = 0;
    // *hr is left alone when there is no reply or no result in it. Callers therefore set it
    // beforehand to a value that would fail their check, or assert that a reply came.
    if (hr && decoded && decoded->Int(0, &result)) *hr = result;
    return decoded;
}

// Runs a real server and the service in front of it in one process, with no sockets. The service
// serves m_served, while clients name m_elsewhere as their folder; a base found in the wrong one,
// or a path that crosses the link, shows up as a difference between the two.
class RemoteLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_served.isValid());
        ASSERT_TRUE(m_elsewhere.isValid());
        // Plant exists in the served folder only, so a client that names m_elsewhere and still
        // loads it must have got it from the server's side.
        ASSERT_TRUE(WriteBase(m_served.path(), QStringLiteral("Plant")));
        // Only the client's folder has this one.
        ASSERT_TRUE(WriteBase(m_elsewhere.path(), QStringLiteral("Private")));
        // The test keeps its own pointer to the server the service uses, to check through it what
        // a request really changed.
        m_server = MakeCom<CChannelBaseServer>();
        m_service =
            std::make_unique<CRemoteChannelService>(m_server, m_served.path(), m_controlKey);
    }
    // A test may leave the calculation running, for example after a failed assertion, so it is
    // stopped before the members go.
    void TearDown() override { m_server->StopCalculation(1); }

    // A client of its own connection; an owner's may load bases.
    ComPtr<CRemoteChannelClient> NewClient(std::vector<QByteArray>& requests, bool owner = true) {
        // Each client gets a number of its own, counted from 1. The peers that tests make by hand
        // use 500 and 999 to stay clear of these.
        LinkPeer peer;
        peer.id = ++m_peers;
        // Set directly, without the proof of the control key that a real connection has to give;
        // that proof has its own test.
        peer.owner = owner;
        return MakeCom<CRemoteChannelClient>(
            std::make_unique<DirectTransport>(*m_service, peer, requests));
    }
    // The client must be an owner, or the load is refused. A failed ASSERT here leaves only this
    // helper, so the test that called it still goes on.
    void LoadBase(IChannelValue& client) {
        int32_t code = -1;
        ASSERT_EQ(client.LoadChannelBase(1, m_elsewhere.path(), QStringLiteral("Plant"), &code),
                  S_OK);
        ASSERT_EQ(code, kLoadOk);
    }

    QTemporaryDir m_served;
    QTemporaryDir m_elsewhere;
    // A fixed key, so that a test can compute the same proof as an owner would.
    QByteArray m_controlKey = QByteArray(controlkey::kKeySize, '\x11');
    ComPtr<CChannelBaseServer> m_server;
    std::unique_ptr<CRemoteChannelService> m_service;
    // A member, so it outlives the clients that tests hold as locals and whose transports write to
    // it.
    std::vector<QByteArray> m_requests;
    uint64_t m_peers = 0;
};

}  // namespace

// Follows one session from load to logout through the client, and then searches the recorded
// requests for the password.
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
    // The client was given -1, so a positive number must come from the login's reply.
    EXPECT_GT(session, 0);
    // Both of the chief's rights bytes are 0xFF, and together they make 0xFFFF.
    EXPECT_EQ(rights, 0xFFFF);
    // The login was the last request so far, so it sits at afterLogin - 1, and all that follows it
    // starts at afterLogin.
    const size_t afterLogin = m_requests.size();

    uint32_t raw = 0;
    ASSERT_EQ(client->ReadValue(10, 0, &raw), S_OK);
    EXPECT_EQ(raw, Bits(1.5f));
    // The caller passes the session's number, but the request carries the token that the client
    // keeps for it.
    ASSERT_EQ(client->WriteValue(session, 10, 0, Bits(2.5f)), S_OK);
    ASSERT_EQ(client->ReadValue(10, 0, &raw), S_OK);
    EXPECT_EQ(raw, Bits(2.5f));

    ObjChannelRec channel;
    // The number in the record is the key for the search; the call fills in the rest.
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
    // A marker value: the server has no use for this field, so the reply must not overwrite it.
    table[0].forms = 77;
    table[1].channel = 11;
    table[1].attribute = 0;
    int64_t seconds = 0;
    int32_t ms = 0;
    // One call reads both entries. The values and flags are written back into the same table, and
    // the time comes through the two out-values.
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
    // The block was all zeros before the call, so this letter can only have come from the reply.
    EXPECT_EQ(block[0], 'P');

    // The password is handed to the client here too, yet the check below shows that it doesn't go
    // on to the server.
    ASSERT_EQ(client->Logout(session, QStringLiteral("chief"), QStringLiteral("s3cret")), S_OK);
    // The number is dead once logged out, though the connection is still up.
    EXPECT_EQ(client->WriteValue(session, 10, 0, Bits(3.0f)), CHANNELBASE_E_NOSESSION);
    // Only the login carried the password.
    const QByteArray password("s3cret");
    ASSERT_TRUE(m_requests[afterLogin - 1].contains(password));
    // Covers each request after the login, the logout included.
    for (size_t i = afterLogin; i < m_requests.size(); ++i)
        EXPECT_FALSE(m_requests[i].contains(password)) << "request " << i;
}

// Operations 8, 12 and 13 cross the link as their own messages: the client
// gets what the server answers in process, out-value included.
TEST_F(RemoteLinkTest, ObjectChannelOperations8To13AnswerAsInProcess) {
    ComPtr<CRemoteChannelClient> client = NewClient(m_requests);
    LoadBase(*client);
    // Runs the same calls first on the server itself and then through the link, so a difference
    // between the two fails in one of the rounds.
    for (IChannelBase* base :
         {static_cast<IChannelBase*>(m_server.Get()), static_cast<IChannelBase*>(client.Get())}) {
        SCOPED_TRACE(base == client.Get() ? "over the link" : "in process");
        // The extremes show that the arguments' full ranges get through: a value the service can't
        // take would get no reply and so a link failure instead of E_NOTIMPL.
        EXPECT_EQ(base->Operation8(-1, 0xFFFF, INT32_MAX, INT32_MIN), E_NOTIMPL);
        // 77 shows that the failing call really writes 0 and doesn't just leave the variable as it
        // was.
        int32_t out = 77;
        EXPECT_EQ(base->Operation12(0xFFFF, -5, &out), E_NOTIMPL);
        EXPECT_EQ(out, 0);
        out = 77;
        EXPECT_EQ(base->Operation13(3, &out), E_NOTIMPL);
        EXPECT_EQ(out, 0);
        // A missing out-pointer must give the same error on both sides as well.
        EXPECT_EQ(base->Operation12(1, 1, nullptr), E_POINTER);
        EXPECT_EQ(base->Operation13(1, nullptr), E_POINTER);
    }
}

// A session number is small and easy to repeat, so the service goes by the token and by the
// connection that logged in. This test tries each without the other.
TEST_F(RemoteLinkTest, ASessionIsItsTokensOnItsOwnConnectionOnly) {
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

    // Forged requests at the service: a guessed token, none, and the
    // owner's real token replayed from another connection.
    ASSERT_EQ(owner->WriteValue(session, 10, 0, Bits(1.5f)), S_OK);
    QByteArray token;
    ASSERT_TRUE(linkwire::Parse(m_requests.back())->BytesOfSize(0, linkwire::kTokenSize, &token));
    LinkPeer stranger;
    // A peer that no client has, and that never logged in.
    stranger.id = 999;
    // All three are well formed, so the service must answer them, and answer with a refusal. Even
    // the empty token gets a reply, unlike one of the wrong length, such as 17 bytes.
    for (const QByteArray& forged :
         {QByteArray(linkwire::kTokenSize, '\x01'), QByteArray(), token}) {
        // Starts as success, so the check below passes only if a refusal was really read from the
        // reply.
        HRESULT hr = S_OK;
        ASSERT_TRUE(Ask(*m_service, stranger,
                        Writer(int64_t(Op::WriteValue), 1)
                            << forged << uint16_t(10) << uint8_t(0) << Bits(9.0f),
                        &hr));
        EXPECT_EQ(hr, CHANNELBASE_E_NOSESSION);
        ASSERT_TRUE(Ask(*m_service, stranger,
                        Writer(int64_t(Op::Logout), 2) << forged << QStringLiteral("chief"), &hr));
        EXPECT_EQ(hr, CHANNELBASE_E_NOSESSION);
        ASSERT_TRUE(Ask(*m_service, stranger,
                        Writer(int64_t(Op::AcknowledgeUserMessage), 3)
                            << forged << int64_t(1) << int32_t(0),
                        &hr));
        EXPECT_EQ(hr, CHANNELBASE_E_NOSESSION);
    }
    // Asks the server itself: none of the refused acknowledgements left a record.
    EXPECT_TRUE(m_server->Acknowledgements().empty());
    uint32_t raw = 0;
    ASSERT_EQ(owner->ReadValue(10, 0, &raw), S_OK);
    // The refused writes all carried 9.0, so 1.5 shows that none of them reached the channel.
    EXPECT_EQ(raw, Bits(1.5f));
    // The owner's token still works, and a logout in another name does not.
    EXPECT_EQ(owner->Logout(session, QStringLiteral("viewer"), QString()),
              CHANNELBASE_E_LOGINREFUSED);
    // The refused logout must not have ended the session.
    EXPECT_EQ(owner->WriteValue(session, 10, 0, Bits(4.0f)), S_OK);

    // The connection's sessions end with it.
    owner.Reset();
    // Asked of the server by number, since the client that knew the token no longer exists.
    EXPECT_EQ(m_server->GetSessionOperator(session, &name), CHANNELBASE_E_NOSESSION);
}

// Logs in through the service directly, because the client keeps its tokens to itself.
TEST_F(RemoteLinkTest, SessionTokensAreFresh128BitRandomValues) {
    ComPtr<CRemoteChannelClient> client = NewClient(m_requests);
    // There must be a base with its operators before anyone can log in.
    LoadBase(*client);
    LinkPeer peer;
    peer.id = 500;
    std::set<QByteArray> tokens;
    int ones = 0;
    constexpr int kLogins = 32;
    for (int i = 0; i < kLogins; ++i) {
        const std::optional<linkwire::Message> reply =
            Ask(*m_service, peer,
                Writer(int64_t(Op::Login), i + 1)
                    << QStringLiteral("chief") << QStringLiteral("s3cret"));
        ASSERT_TRUE(reply);
        QByteArray token;
        // A login's reply holds the result, the session, the rights and then the token, so the
        // token is argument 3.
        ASSERT_TRUE(reply->BytesOfSize(3, linkwire::kTokenSize, &token));
        // A set keeps equal tokens once, so the size check after the loop finds any repeat.
        tokens.insert(token);
        // Counts set bits over 32 logins of 16 bytes each, 4096 bits in all. The cast gives
        // popcount the unsigned type it requires.
        for (char byte : token) ones += std::popcount(uint8_t(byte));
        // Each login's session ends again, so that the peer's cap is not met.
        int32_t session = -1;
        ASSERT_TRUE(reply->Int(1, &session));
        // Ask leaves this alone if no reply comes, so a missing reply fails the check below.
        HRESULT hr = E_FAIL;
        Ask(*m_service, peer,
            Writer(int64_t(Op::Logout), 100 + i) << token << QStringLiteral("chief"), &hr);
        ASSERT_EQ(hr, S_OK);
    }
    EXPECT_EQ(tokens.size(), size_t(kLogins));
    // 4096 random bits: half of them set, give or take far more than six
    // standard deviations (32); a counter or a constant is far outside.
    EXPECT_GT(ones, 2048 - 200);
    EXPECT_LT(ones, 2048 + 200);
}

TEST_F(RemoteLinkTest, ControlCallsNeedTheOwnerOrAnOperatorWithTheControlRight) {
    ComPtr<CRemoteChannelClient> owner = NewClient(m_requests);
    LoadBase(*owner);
    // The order gives the numbers that failures print: 0 for Nobody up to 3 for Owner.
    enum class Who { Nobody, Viewer, Chief, Owner };
    const struct {
        Who who;
        bool allowed;
    } cases[] = {
        {Who::Nobody, false}, {Who::Viewer, false}, {Who::Chief, true}, {Who::Owner, true}};
    for (const auto& c : cases) {
        std::vector<QByteArray> requests;
        // A new connection for each case, so that no login or owner flag carries over from the one
        // before. Only the last has the owner flag.
        ComPtr<CRemoteChannelClient> client = NewClient(requests, c.who == Who::Owner);
        int32_t session = -1;
        uint16_t rights = 0;
        // The control calls take no session. What counts is whether a session with the control
        // right is open on the same connection, so logging in is all these cases need to do.
        if (c.who == Who::Viewer) {
            ASSERT_EQ(
                client->Login(&session, &rights, QStringLiteral("viewer"), QStringLiteral("look")),
                S_OK);
        }
        if (c.who == Who::Chief) {
            ASSERT_EQ(
                client->Login(&session, &rights, QStringLiteral("chief"), QStringLiteral("s3cret")),
                S_OK);
        }
        const int who = int(c.who);
        int32_t code = -1;
        // A refusal shows twice, as the call's result and as a code of its own in the out-value.
        EXPECT_EQ(client->StartCalculation(1, &code), c.allowed ? S_OK : E_ACCESSDENIED) << who;
        EXPECT_EQ(code, c.allowed ? kCalcOk : kCalcDenied) << who;
        // Looks at the server itself: a refused start must not have started anything.
        EXPECT_EQ(m_server->IsCalculating(), c.allowed) << who;
        EXPECT_EQ(client->StopCalculation(1), c.allowed ? S_OK : E_ACCESSDENIED) << who;
        // Keeps a start that went through against expectation from spoiling the cases that follow.
        if (!c.allowed) m_server->StopCalculation(1);
        // A load ends every session, the caller's too: it comes last.
        EXPECT_EQ(client->LoadChannelBase(1, QString(), QStringLiteral("Plant"), &code),
                  c.allowed ? S_OK : E_ACCESSDENIED)
            << who;
        EXPECT_EQ(code, c.allowed ? kLoadOk : kLoadDenied) << who;
        // A refused load left the base as it was.
        int32_t state = 0;
        // Asked through the first client, which stays connected during all four cases.
        EXPECT_EQ(owner->GetState(&state), S_OK);
        EXPECT_NE(state, 0);
    }

    // The result names the base; its folder is the one the client named,
    // never the served one.
    int32_t code = -1;
    ASSERT_EQ(
        owner->LoadChannelBase(1, QStringLiteral("/my/project"), QStringLiteral("Plant"), &code),
        S_OK);
    // The result object is put together on the client's side from the name the server reports and
    // the folder the client remembered.
    ComPtr<IUnknown> object;
    ASSERT_EQ(owner->GetResultObject(object.Put()), S_OK);
    ComPtr<IChannelBaseResult> result = object.As<IChannelBaseResult>();
    ASSERT_TRUE(result);
    QString name, folder;
    result->GetChannelBaseName(&name);
    result->GetProjectFolder(&folder);
    EXPECT_EQ(name, QStringLiteral("Plant"));
    EXPECT_EQ(folder, QStringLiteral("/my/project"));
    // The folder must not appear in any request, the load's included.
    for (const QByteArray& body : m_requests) EXPECT_FALSE(body.contains("/my/project"));
    // No owner and no login: asking for the result's names is open to any connection, so this gets
    // a reply.
    LinkPeer peer;
    const std::optional<QByteArray> raw =
        m_service->Handle(peer, *linkwire::Parse(Writer(int64_t(Op::GetResultNames), 1).Body()));
    ASSERT_TRUE(raw);
    // Searches the encoded reply, so the served path would be found in whatever argument it stood.
    EXPECT_FALSE(raw->contains(m_served.path().toUtf8()));
}

// The proof is computed from the shared key and the nonce of this connection's hello, so a proof
// seen on one connection is of no use on another.
TEST_F(RemoteLinkTest, TheOwnerIsTheConnectionThatProvesTheControlKeyOnce) {
    LinkPeer peer;
    // Hello puts a new nonce into the peer and returns the greeting that carries it; the proof has
    // to be made over that nonce.
    const QByteArray hello = m_service->Hello(peer, false);
    ASSERT_EQ(peer.nonce.size(), linkwire::kNonceSize);
    ASSERT_TRUE(linkwire::Parse(hello));
    // A proof over another nonce, or by another key, is refused; the one
    // try a connection has is then spent.
    HRESULT hr = S_OK;
    // The key is right here and the nonce is not. The request is well formed, so it gets a reply,
    // with a refusal in it.
    ASSERT_TRUE(
        Ask(*m_service, peer,
            Writer(int64_t(Op::Owner), 1) << controlkey::Proof(m_controlKey, QByteArray(16, '\0')),
            &hr));
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_FALSE(peer.owner);
    // The proof is correct this time, but the one try is used up: there is no reply at all, not
    // just a refusal.
    EXPECT_FALSE(Ask(*m_service, peer,
                     Writer(int64_t(Op::Owner), 2) << controlkey::Proof(m_controlKey, peer.nonce)));

    // A new peer has its own nonce and its own try, so the right proof goes through.
    LinkPeer other;
    m_service->Hello(other, false);
    ASSERT_TRUE(Ask(*m_service, other,
                    Writer(int64_t(Op::Owner), 1) << controlkey::Proof(m_controlKey, other.nonce),
                    &hr));
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(other.owner);

    // Without a key of its own the service has no owner at all.
    CRemoteChannelService keyless(m_server, m_served.path());
    LinkPeer third;
    keyless.Hello(third, false);
    // The proof has the right length of 32 bytes, so it is answered and refused. One of 31 bytes
    // would get no reply.
    ASSERT_TRUE(Ask(keyless, third, Writer(int64_t(Op::Owner), 1) << QByteArray(32, '\0'), &hr));
    EXPECT_EQ(hr, E_ACCESSDENIED);
}

TEST_F(RemoteLinkTest, BasesComeFromTheServedFolderOnly) {
    // The client is an owner, so a refusal here is about the name and not about its rights.
    ComPtr<CRemoteChannelClient> client = NewClient(m_requests);
    // In turn, a base only the client's folder has, a name that climbs out of the served folder,
    // and a full path, which is refused even though it leads to a base that is served.
    for (const QString& name : {QStringLiteral("Private"), QStringLiteral("../Plant"),
                                m_served.filePath(QStringLiteral("Plant"))}) {
        // Starts as success, so the call has to write a failure code for the check to pass.
        int32_t code = kLoadOk;
        client->LoadChannelBase(1, m_elsewhere.path(), name, &code);
        EXPECT_NE(code, kLoadOk) << name.toStdString();
    }
    // The client's folder never reaches the server.
    for (const QByteArray& request : m_requests)
        EXPECT_FALSE(request.contains(m_elsewhere.path().toUtf8()));
}

TEST_F(RemoteLinkTest, RequestsThatBreakTheRulesGetNoReply) {
    LinkPeer peer;
    // With the owner flag set, no request below can fail for want of rights; what remains is its
    // form.
    peer.owner = true;
    const QByteArray slot(16, '\0');
    const QByteArray token(linkwire::kTokenSize, 'a');
    // Shows first that a correct request from this peer is answered, so that the missing replies
    // below mean something.
    ASSERT_TRUE(Ask(*m_service, peer, Writer(int64_t(Op::ReadValue), 1) << 10 << 0));
    // The cases break one rule each: the operation, the number of arguments, their type, range or
    // size. 65536 is the first number over 16 bits, int64_t(1) << 32 the first over 32, and the
    // 17-byte token and the 31-byte proof are off by one.
    const struct {
        const char* what;
        Writer request;
    } cases[] = {
        {"unknown operation", Writer(999, 1)},
        {"a reply kind", Writer(int64_t(Kind::Reply), 1) << 0},
        {"no arguments", Writer(int64_t(Op::ReadValue), 1)},
        {"one argument too many", Writer(int64_t(Op::ReadValue), 1) << 10 << 0 << 0},
        {"bytes for a number", Writer(int64_t(Op::ReadValue), 1) << QByteArray("ab") << 0},
        {"a channel beyond 16 bits", Writer(int64_t(Op::ReadValue), 1) << 65536 << 0},
        {"a negative attribute", Writer(int64_t(Op::ReadValue), 1) << 10 << -1},
        {"a number for a table", Writer(int64_t(Op::ReadValues), 1) << 5},
        {"half a slot", Writer(int64_t(Op::ReadValues), 1) << slot.left(9)},
        {"too big a table", Writer(int64_t(Op::ReadValues), 1)
                                << slot.repeated(int(linkwire::kMaxSlots) + 1)},
        {"a record of the wrong size", Writer(int64_t(Op::GetChannelById), 1)
                                           << QByteArray(43, '\0')},
        {"too many channel records", Writer(int64_t(Op::GetChannelRecords), 1)
                                         << 1 << int64_t(linkwire::kMaxRecords + 1)},
        {"an overlong token", Writer(int64_t(Op::WriteValue), 1)
                                  << QByteArray(17, 'a') << 10 << 0 << 0},
        {"a text for a token", Writer(int64_t(Op::GetSessionOperator), 1) << QStringLiteral("t")},
        {"a login without its password", Writer(int64_t(Op::Login), 1) << QStringLiteral("chief")},
        {"a login with bytes", Writer(int64_t(Op::Login), 1) << QByteArray("a") << QByteArray("b")},
        {"a message list with an argument", Writer(int64_t(Op::GetUserMessages), 1) << 0},
        {"an acknowledgement without its number", Writer(int64_t(Op::AcknowledgeUserMessage), 1)
                                                      << token << 1},
        {"a mode beyond 32 bits", Writer(int64_t(Op::StartCalculation), 1) << int64_t(1) << 32},
        {"a short proof", Writer(int64_t(Op::Owner), 1) << QByteArray(31, 'p')},
        {"operation 8 beyond 16 bits", Writer(int64_t(Op::Operation8), 1) << 1 << 65536 << 1 << 1},
        {"operation 12 without its number", Writer(int64_t(Op::Operation12), 1) << 1},
        {"operation 13 with text", Writer(int64_t(Op::Operation13), 1) << QStringLiteral("1")},
    };
    for (const auto& c : cases) {
        const std::optional<linkwire::Message> m = linkwire::Parse(c.request.Body());
        // Every body is valid as such, so it is the service that turns the request down and not
        // the parser.
        ASSERT_TRUE(m) << c.what;
        EXPECT_FALSE(m_service->Handle(peer, *m)) << c.what;
    }
}

// The client checks a reply as strictly as the service checks a request. The first bad one ends
// the link for good, since nothing more from that server can be relied on.
TEST(RemoteClient, RepliesThatBreakTheRulesCloseTheLink) {
    EnsureApp();
    const QByteArray token(linkwire::kTokenSize, 'z');
    // A record whose text is filled to its last place, so that reading it as a string would run
    // past its end.
    UserMessageRec unended;
    unended.messageClass = u'A';
    std::fill(std::begin(unended.text), std::end(unended.text), u'x');
    // Each bad reply closes a client of its own.
    const struct {
        const char* what;
        ScriptedTransport::Reply reply;
        std::function<HRESULT(CRemoteChannelClient&)> call;
    } cases[] = {
        {"no result", [](int64_t call) { return Writer(int64_t(Kind::Reply), call).Body(); },
         [](CRemoteChannelClient& c) {
             uint32_t v = 0;
             return c.ReadValue(10, 0, &v);
         }},
        {"a reply to another call",
         [](int64_t call) { return (Writer(int64_t(Kind::Reply), call + 1) << 0 << 1).Body(); },
         [](CRemoteChannelClient& c) {
             uint32_t v = 0;
             return c.ReadValue(10, 0, &v);
         }},
        {"a tick for a reply", [](int64_t) { return Writer(int64_t(Kind::Tick), 0).Body(); },
         [](CRemoteChannelClient& c) {
             int32_t s = 0;
             return c.GetState(&s);
         }},
        {"a value too many", ReplyOf(S_OK, 1, 0),
         [](CRemoteChannelClient& c) {
             uint32_t v = 0;
             return c.ReadValue(10, 0, &v);
         }},
        {"bytes for a value", ReplyOf(S_OK, QByteArray("1234")),
         [](CRemoteChannelClient& c) {
             uint32_t v = 0;
             return c.ReadValue(10, 0, &v);
         }},
        {"a value beyond 32 bits", ReplyOf(S_OK, int64_t(1) << 32),
         [](CRemoteChannelClient& c) {
             uint32_t v = 0;
             return c.ReadValue(10, 0, &v);
         }},
        {"values for one entry of two", ReplyOf(S_OK, 1, 0, QByteArray(8, '\x01')),
         [](CRemoteChannelClient& c) {
             // The reply holds eight bytes, enough for one entry, while the table asks for two.
             ChannelSlot table[2];
             int64_t s = 0;
             int32_t ms = 0;
             return c.ReadValues(table, &s, &ms);
         }},
        {"part of a record", ReplyOf(S_OK, QByteArray(43, 'x')),
         [](CRemoteChannelClient& c) {
             std::vector<ObjectRec> objects;
             return c.GetObjects(&objects);
         }},
        {"more records than the buffer holds",
         ReplyOf(S_OK, QByteArray(2 * sizeof(ObjChannelRec), 'y')),
         [](CRemoteChannelClient& c) {
             // Two whole records come back for a buffer of one: each is valid, but copying both
             // would write past the array.
             ObjChannelRec buffer[1];
             return c.GetChannelRecords(1, buffer);
         }},
        {"a login without a whole token", ReplyOf(S_OK, 3, 0xFFFF, token.left(4)),
         [](CRemoteChannelClient& c) {
             // Both start at odd values, so the client has to reset them to -1 and 0. Session 3
             // from the reply must not be kept either: using it gives NOSESSION, the answer for a
             // number the client doesn't know, and not the link's failure.
             int32_t s = 5;
             uint16_t r = 9;
             const HRESULT hr = c.Login(&s, &r, QStringLiteral("a"), QStringLiteral("b"));
             return s == -1 && r == 0 && c.WriteValue(3, 10, 0, 1) == CHANNELBASE_E_NOSESSION
                        ? hr
                        : E_UNEXPECTED;
         }},
        {"a message without its NUL", ReplyOf(S_OK, linkwire::RecordBytes(&unended, 1)),
         [](CRemoteChannelClient& c) {
             // Starts with one entry, so the failing call must empty the list.
             std::vector<UserMessageRec> messages(1);
             const HRESULT hr = c.GetUserMessages(&messages);
             return messages.empty() ? hr : E_UNEXPECTED;
         }},
        {"a short block", ReplyOf(S_OK, QByteArray(10, 'q')),
         [](CRemoteChannelClient& c) {
             std::array<uint8_t, IChannelExtension::kBlockSize> block{};
             return c.ExchangeBlock(block);
         }},
        {"a negative count", ReplyOf(S_OK, -1),
         [](CRemoteChannelClient& c) {
             // The number fits an int32_t, so it is refused for its sign alone.
             int32_t n = 0;
             return c.GetChannelCount(1, &n);
         }},
    };
    for (const auto& c : cases) {
        auto transport = std::make_unique<ScriptedTransport>();
        // Taken before the move: the client owns the transport from then on, and this reference
        // stays valid as long as the client lives.
        ScriptedTransport& script = *transport;
        ComPtr<CRemoteChannelClient> client = MakeCom<CRemoteChannelClient>(std::move(transport));
        QString told;
        client->SetLinkLostHandler([&](const QString& reason) { told = reason; });
        script.replies.push_back(c.reply);
        // Only the call that got the bad reply returns this code; later ones report a failed link.
        EXPECT_EQ(c.call(*client), CHANNELBASE_E_BADREPLY) << c.what;
        EXPECT_TRUE(script.closed) << c.what;
        EXPECT_FALSE(client->LinkAlive()) << c.what;
        // The handler was told why, and the same text stays available through LinkFailure.
        EXPECT_FALSE(told.isEmpty()) << c.what;
        EXPECT_EQ(client->LinkFailure(), told) << c.what;
        // Nothing more goes to that server.
        script.replies.push_back(ReplyOf(S_OK, 1));
        const int calls = script.calls;
        int32_t state = 0;
        EXPECT_EQ(client->GetState(&state), CHANNELBASE_E_LINKFAILED) << c.what;
        EXPECT_EQ(script.calls, calls) << c.what;
    }

    // A good reply keeps the link; a failed call on its own is no bad reply.
    auto transport = std::make_unique<ScriptedTransport>();
    ScriptedTransport& script = *transport;
    ComPtr<CRemoteChannelClient> client = MakeCom<CRemoteChannelClient>(std::move(transport));
    // A failure from the server still carries its out-value, so the reply is complete and the link
    // stays up.
    script.replies.push_back(ReplyOf(CHANNELBASE_E_NOCHANNEL, 0));
    uint32_t raw = 7;
    EXPECT_EQ(client->ReadValue(10, 0, &raw), CHANNELBASE_E_NOCHANNEL);
    // The transport gives no answer but doesn't report the link as lost, so this one call fails
    // and the next ones still go out.
    script.replies.push_back([](int64_t) { return std::nullopt; });
    EXPECT_EQ(client->ReadValue(10, 0, &raw), CHANNELBASE_E_LINKFAILED);
    UserMessageRec ended = unended;
    // Ends the text after 45 characters, indexes 0 to 44; with the NUL in place the same record is
    // accepted.
    ended.text[45] = 0;
    std::vector<UserMessageRec> messages;
    script.replies.push_back(ReplyOf(S_OK, linkwire::RecordBytes(&ended, 1)));
    ASSERT_EQ(client->GetUserMessages(&messages), S_OK);
    EXPECT_EQ(RecordText(messages.at(0).text), QString(45, u'x'));
    // Neither failure above has closed the link.
    EXPECT_TRUE(client->LinkAlive());
}

TEST(RemoteClient, APasswordCrossesNoLinkThatIsNotConfidential) {
    EnsureApp();
    // A transport that says it isn't confidential. It would answer nothing, so a login that did go
    // out would end in a link failure and not in E_ACCESSDENIED.
    class Open final : public IRemoteTransport {
    public:
        int calls = 0;
        std::optional<linkwire::Message> Call(const QByteArray&, int64_t) override {
            ++calls;
            return std::nullopt;
        }
        void SetHandlers(std::function<void()>, std::function<void(const QString&)>) override {}
        // The other transports here leave this to the interface's own answer, under which logins
        // are sent.
        bool Confidential() const override { return false; }
    };
    auto transport = std::make_unique<Open>();
    Open& open = *transport;
    ComPtr<CRemoteChannelClient> client = MakeCom<CRemoteChannelClient>(std::move(transport));
    int32_t session = 0;
    uint16_t rights = 0;
    EXPECT_EQ(client->Login(&session, &rights, QStringLiteral("chief"), QStringLiteral("s3cret")),
              E_ACCESSDENIED);
    // Relogin carries the password as well and needs the same check.
    EXPECT_EQ(client->Relogin(QStringLiteral("chief"), QStringLiteral("s3cret"), 0, &session),
              E_ACCESSDENIED);
    // The refusal comes before any message is sent, not after a reply.
    EXPECT_EQ(open.calls, 0);
}

TEST(RemoteClient, HostNamesTakeAnOptionalPort) {
    // Covers spaces around the text, the default port, brackets that set an IPv6 address apart
    // from its port, and ports outside 1 to 65535. The host comes back without brackets and with
    // its case kept. All of 127.x.x.x counts as loopback; an IPv4 address mapped into IPv6 counts
    // as what it maps.
    const struct {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
        bool loopback;
    } cases[] = {
        {"plant-server", true, "plant-server", linkwire::kDefaultPort, false},
        {" 10.0.0.5:2001 ", true, "10.0.0.5", 2001, false},
        {"127.0.0.1:2001", true, "127.0.0.1", 2001, true},
        {"127.1.2.3", true, "127.1.2.3", linkwire::kDefaultPort, true},
        {"LocalHost:9", true, "LocalHost", 9, true},
        {"[::1]:2002", true, "::1", 2002, true},
        {"[::1]", true, "::1", linkwire::kDefaultPort, true},
        {"[::ffff:10.0.0.1]", true, "::ffff:10.0.0.1", linkwire::kDefaultPort, false},
        {"", false, "", 0, false},
        {":2001", false, "", 0, false},
        {"host:0", false, "", 0, false},
        {"host:65536", false, "", 0, false},
        {"host:12x", false, "", 0, false},
        {"[::1", false, "", 0, false},
    };
    for (const auto& c : cases) {
        QString host;
        uint16_t port = 0;
        EXPECT_EQ(ParseServerHost(QString::fromLatin1(c.text), &host, &port), c.ok) << c.text;
        // A refused text is checked for its refusal only, not for what the out-values hold.
        if (!c.ok) continue;
        EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        EXPECT_EQ(IsLoopbackHost(host), c.loopback) << c.text;
    }
}

namespace {

// A server of the test's own that sends a hello of the link without TLS to
// every client at once and keeps what they send.
class PlainHelloServer {
public:
    PlainHelloServer() {
        // The thread has to run first, because the blocking call below waits for its event loop.
        m_thread.start();
        m_context = new QObject;
        // Code invoked on this object runs in the server's thread, so the sockets are made in the
        // thread that will use them.
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                auto* server = new QTcpServer(m_context);
                // The test sets a proxy for the whole application, and the server has to stay out
                // of it.
                server->setProxy(QNetworkProxy::NoProxy);
                // Port 0 lets the system choose a free one. It is read back below, and since the
                // constructor waits for this code, port is set by the time it returns.
                server->listen(QHostAddress::LocalHost, 0);
                port = server->serverPort();
                QObject::connect(server, &QTcpServer::newConnection, m_context, [this, server] {
                    // One signal may stand for several waiting connections, so the loop takes them
                    // all.
                    while (QTcpSocket* socket = server->nextPendingConnection()) {
                        // Moves the socket under the context, so that deleting the context ends it
                        // together with the server.
                        socket->setParent(m_context);
                        // Sent without waiting for the client to speak. A client on the plain link
                        // accepts it and is connected; one that speaks TLS can't make a handshake
                        // of it.
                        socket->write((Writer(int64_t(Kind::Hello), 0)
                                       << linkwire::kVersion << QByteArray(16, 'n') << 0)
                                          .Frame());
                        QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] {
                            // This runs in the server's thread while the test reads from its own,
                            // hence the lock.
                            std::lock_guard lock(m_mutex);
                            m_received += socket->readAll();
                        });
                        QObject::connect(socket, &QAbstractSocket::disconnected, socket,
                                         &QObject::deleteLater);
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~PlainHelloServer() {
        // Sockets must be deleted in the thread they live in, so the context goes there first.
        // Only then may the thread end, and it must have ended before the QThread is destroyed.
        QMetaObject::invokeMethod(
            m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    // Returns a copy made under the lock, so the caller's bytes don't change while more arrive.
    QByteArray Received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_received.clear();
    }
    uint16_t port = 0;

private:
    QThread m_thread;
    QObject* m_context = nullptr;
    std::mutex m_mutex;
    QByteArray m_received;
};

}  // namespace

TEST(RemoteClient, ConnectUsesTlsForEveryHostButALoopbackOne) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(linktest::MakeCertificate(folder.path(), QStringLiteral("server")));
    // Hosts other than loopback ones are reached through a proxy of the
    // test's own, and both end at a server that greets without TLS: a
    // client that speaks TLS opens with its handshake and fails.
    PlainHelloServer server;
    // Passes every connection on to the test's server, whatever host was asked for, and keeps the
    // names. That way hosts which don't exist here can be tested without a resolver.
    linktest::Socks5Relay proxy(server.port);
    linktest::ScopedApplicationProxy useProxy(proxy.port);
    // A loopback host goes without TLS unless the profile names a certificate, and is reached
    // directly either way. Every other host gets TLS, with or without a certificate, and goes
    // through the proxy, which sees an IPv6 address without its brackets.
    const struct {
        const char* host;
        bool certificate;  // the profile names the server's
        bool tls;
        const char* proxied;  // the host the proxy was asked for
    } cases[] = {
        {"127.0.0.1", false, false, nullptr},         {"localhost", false, false, nullptr},
        {"LocalHost", false, false, nullptr},         {"127.0.0.1", true, true, nullptr},
        {"localhost", true, true, nullptr},           {"plant-server", false, true, "plant-server"},
        {"192.0.2.7", false, true, "192.0.2.7"},      {"[2001:db8::7]", false, true, "2001:db8::7"},
        {"plant-server", true, true, "plant-server"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.host) + (c.certificate ? " with" : " without");
        // Otherwise a handshake left from the case before could pass for this one's.
        server.Clear();
        // The proxy's list only grows, so its length now marks where this case's entries begin.
        const QStringList before = proxy.Targets();
        RemoteLinkOptions options;
        options.connectTimeoutMs = 3000;
        if (c.certificate)
            options.trustedCertificate = folder.filePath(QStringLiteral("server.crt"));
        ComPtr<IChannelValue> values;
        QString why;
        const HRESULT hr = CRemoteChannelClient::Connect(
            QStringLiteral("%1:%2").arg(QString::fromLatin1(c.host)).arg(server.port), options,
            &values, &why);
        if (c.tls) {
            EXPECT_EQ(hr, CHANNELBASE_E_LINKFAILED) << what;
            // A TLS handshake record.
            bool handshake = false;
            // The server's thread may not have read the bytes yet when Connect returns, so this
            // waits for up to 250 times 20 ms, 5 seconds.
            for (int i = 0; i < 250 && !handshake; ++i) {
                handshake = server.Received().startsWith('\x16');
                if (!handshake) QThread::msleep(20);
            }
            EXPECT_TRUE(handshake) << what;
        } else {
            // The server sends nothing beyond its hello, so without a control key the hello alone
            // is enough for Connect.
            EXPECT_EQ(hr, S_OK) << what << ": " << why.toStdString();
        }
        const QStringList asked = proxy.Targets().mid(before.size());
        if (c.proxied)
            EXPECT_EQ(
                asked,
                QStringList{
                    QStringLiteral("%1:%2").arg(QString::fromLatin1(c.proxied)).arg(server.port)})
                << what;
        else
            EXPECT_TRUE(asked.isEmpty()) << what;
    }
}

// Choosing a plain link goes by the host's name, but the password goes by the address actually
// reached. This test makes the two disagree.
TEST(RemoteClient, APlainLinkWhosePeerIsNoLoopbackAddressSendsNoPassword) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path(), QStringLiteral("Plant")));
    ComPtr<CChannelBaseServer> base = MakeCom<CChannelBaseServer>();
    int32_t code = -1;
    ASSERT_EQ(base->LoadChannelBase(1, folder.path(), QStringLiteral("Plant"), &code), S_OK);
    const uint16_t port = linktest::FreeLoopbackPort();
    // Serves the base from a thread of its own, so the blocking calls below can wait for its
    // answers.
    linktest::ServedOnThread served(base, folder.path(), port);
    ASSERT_TRUE(served.Listening()) << served.Error().toStdString();
    // To the client the other end of the connection is now the proxy's affair, and no longer known
    // to be a loopback address.
    linktest::Socks5Relay proxy(port);
    linktest::ScopedApplicationProxy useProxy(proxy.port);
    // The client takes the name for this host, as if a resolver had it
    // so, and the link goes without TLS, but through the proxy to
    // wherever the name leads.
    SetLoopbackNamesForTests({QStringLiteral("plant-alias")});
    ComPtr<IChannelValue> values;
    QString why;
    const HRESULT hr = CRemoteChannelClient::Connect(QStringLiteral("plant-alias:%1").arg(port), {},
                                                     &values, &why);
    // Put back before the first assertion, so that a failure can't leave the name set for later
    // tests.
    SetLoopbackNamesForTests({});
    ASSERT_EQ(hr, S_OK) << why.toStdString();
    // Shows that the connection really took the way through the proxy, without which the refusals
    // below would prove nothing.
    EXPECT_EQ(proxy.Targets(), QStringList{QStringLiteral("plant-alias:%1").arg(port)});
    ComPtr<IChannelLogin> login = values.As<IChannelLogin>();
    ASSERT_TRUE(login);
    int32_t session = -1;
    uint16_t rights = 0;
    EXPECT_EQ(login->Login(&session, &rights, QStringLiteral("chief"), QStringLiteral("s3cret")),
              E_ACCESSDENIED);
    EXPECT_EQ(login->Relogin(QStringLiteral("chief"), QStringLiteral("s3cret"), 0, &session),
              E_ACCESSDENIED);
    // The link itself works; only the password stays.
    uint32_t raw = 0;
    EXPECT_EQ(values->ReadValue(10, 0, &raw), S_OK);
    // Straight to the loopback address, the same login goes through.
    ComPtr<IChannelValue> direct;
    // The application's proxy is still set, but a loopback address is reached without it.
    ASSERT_EQ(CRemoteChannelClient::Connect(QStringLiteral("127.0.0.1:%1").arg(port), {}, &direct),
              S_OK);
    EXPECT_EQ(direct.As<IChannelLogin>()->Login(&session, &rights, QStringLiteral("chief"),
                                                QStringLiteral("s3cret")),
              S_OK);
}

namespace {

class CountingSink final : public ComObject<IChannelValueEvents> {
public:
    // Atomic, so the count is right whichever thread delivers the ticks.
    std::atomic<int> ticks{0};
    HRESULT OnEmulationTick(int32_t) override {
        ++ticks;
        return S_OK;
    }
    HRESULT OnServerEvent(int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
};

}  // namespace

// Runs the real server program as a process and goes through the whole life of a link: start,
// proof of ownership, load, login, values, ticks and the server's end.
TEST(ChannelServerProgram, ServesLoginValuesAndTicksOverLoopbackTcp) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path(), QStringLiteral("Plant")));
    const QString keyFile = folder.filePath(QStringLiteral("control.key"));
    const uint16_t port = linktest::FreeLoopbackPort();
    ASSERT_NE(port, 0);
    QProcess server;
    // Passes the program's errors on to the test's own output, where they help to explain a failed
    // start.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(SKENVAR_CHSERVER),
                 {QStringLiteral("serve"), QStringLiteral("--port"), QString::number(port),
                  QStringLiteral("--control-key"), keyFile, folder.path()});
    ASSERT_TRUE(server.waitForStarted());
    // Loopback unless told otherwise, and it says so.
    EXPECT_EQ(linktest::WaitForBanner(server), QByteArray("listening on 127.0.0.1:") +
                                                   QByteArray::number(port) +
                                                   " without TLS (loopback only)");
    // The key it made is its owner's alone.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_TRUE(QFile::permissions(keyFile) & QFileDevice::ReadOwner);
    EXPECT_FALSE(QFile::permissions(keyFile) & others);

    RemoteLinkOptions options;
    // With the key file, Connect proves the control key by itself, and the load and the start
    // below depend on that.
    options.controlKeyFile = keyFile;
    ComPtr<IChannelValue> values;
    QString why;
    ASSERT_EQ(CRemoteChannelClient::Connect(QStringLiteral("127.0.0.1:%1").arg(port), options,
                                            &values, &why),
              S_OK)
        << why.toStdString();
    EXPECT_TRUE(values.As<IRemoteLinkState>()->IsOwner());
    int32_t code = -1;
    // The base comes from the folder the program was given, so the client needn't name one.
    ASSERT_EQ(values->LoadChannelBase(1, QString(), QStringLiteral("Plant"), &code), S_OK);
    ASSERT_EQ(code, kLoadOk);
    ComPtr<IChannelLogin> login = values.As<IChannelLogin>();
    ASSERT_TRUE(login);
    int32_t session = -1;
    uint16_t rights = 0;
    // A refused login leaves the connection usable: the next one succeeds on it.
    EXPECT_EQ(login->Login(&session, &rights, QStringLiteral("viewer"), QStringLiteral("wrong")),
              CHANNELBASE_E_LOGINREFUSED);
    ASSERT_EQ(login->Login(&session, &rights, QStringLiteral("chief"), QStringLiteral("s3cret")),
              S_OK);
    // Channel 11 is discrete, so its raw value is the plain number 1 and not the bits of a float.
    ASSERT_EQ(values->WriteValue(session, 11, 0, 1), S_OK);
    uint32_t raw = 0;
    ASSERT_EQ(values->ReadValue(11, 0, &raw), S_OK);
    EXPECT_EQ(raw, 1u);
    int32_t out = 77;
    EXPECT_EQ(values.As<IChannelBase>()->Operation13(1, &out), E_NOTIMPL);
    EXPECT_EQ(out, 0);

    ComPtr<CountingSink> sink = MakeCom<CountingSink>();
    ComPtr<IConnectionPointContainer> container = values.As<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IChannelValueEvents::Iid(), point.Put()), S_OK);
    uint32_t cookie = 0;
    // Ticks reach the sink only between this and Unadvise, so it comes before the calculation
    // starts.
    ASSERT_EQ(point->Advise(sink->Identity(), &cookie), S_OK);
    int32_t started = -1;
    ASSERT_EQ(values->StartCalculation(1, &started), S_OK);
    EXPECT_EQ(started, 0);
    // qWait keeps the test's event loop running while it waits, up to 5 seconds. Two ticks are
    // asked for, so that a single event at the start isn't enough.
    for (int i = 0; i < 250 && sink->ticks < 2; ++i) QTest::qWait(20);
    EXPECT_GE(sink->ticks, 2);
    EXPECT_EQ(values->StopCalculation(1), S_OK);
    point->Unadvise(cookie);

    // Another client of the same server: no owner, so no control.
    ComPtr<IChannelValue> stranger;
    // Connects without a key file and logs in as nobody, so neither way to the control right is
    // open to it.
    ASSERT_EQ(
        CRemoteChannelClient::Connect(QStringLiteral("127.0.0.1:%1").arg(port), {}, &stranger),
        S_OK);
    EXPECT_EQ(stranger->StartCalculation(1, &started), E_ACCESSDENIED);
    EXPECT_EQ(started, kCalcDenied);

    QString lost;
    std::atomic<bool> told{false};
    values.As<IRemoteLinkState>()->SetLinkLostHandler([&](const QString& reason) {
        // The text is written before the flag, so once told is seen as true the reason is
        // complete.
        lost = reason;
        told = true;
    });
    // Ends the process while the client is connected and idle, so the loss has to be noticed
    // without a call being made.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(5000));
    // The link reports a server that went instead of hanging.
    for (int i = 0; i < 250 && !told; ++i) QTest::qWait(20);
    EXPECT_TRUE(told);
    EXPECT_FALSE(lost.isEmpty());
    EXPECT_EQ(values->ReadValue(11, 0, &raw), CHANNELBASE_E_LINKFAILED);
    // Nothing listens on the port any more; the short limit keeps the failing attempt from holding
    // up the test.
    options.connectTimeoutMs = 300;
    EXPECT_EQ(CRemoteChannelClient::Connect(QStringLiteral("127.0.0.1:%1").arg(port), options,
                                            &values, &why),
              CHANNELBASE_E_LINKFAILED);
    EXPECT_FALSE(why.isEmpty());
}

TEST(ChannelServerProgram, ServesAnotherAddressThanLoopbackOnlyWithTls) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess server;
    server.start(
        QStringLiteral(SKENVAR_CHSERVER),
        {QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("0.0.0.0"),
         QStringLiteral("--control-key"), folder.filePath(QStringLiteral("k")), folder.path()});
    // A server that had begun to serve would not end by itself, so finishing in time is part of
    // the proof.
    ASSERT_TRUE(server.waitForFinished(10000));
    EXPECT_NE(server.exitCode(), 0);
    // The message names the two options that would allow this address.
    EXPECT_TRUE(server.readAllStandardError().contains("--cert and --key"));
}

TEST(ChannelServerProgram, SaysWhatIsWrongWithTheCertificateOrKeyItIsGiven) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path(), QStringLiteral("Plant")));
    ASSERT_TRUE(linktest::MakeCertificate(folder.path(), QStringLiteral("server")));
    // A second pair, needed for a key that is valid in itself but belongs to another certificate.
    ASSERT_TRUE(linktest::MakeCertificate(folder.path(), QStringLiteral("other")));
    // A folder where a file is expected; it serves as the wrong value for both options.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("keys")));
    const auto at = [&](const char* name) { return folder.filePath(QString::fromLatin1(name)); };
    // Each case must get a message of its own that names the path at fault: a pair that doesn't
    // match, a folder, a missing file, and a file of the wrong kind.
    const struct {
        const char* cert;
        const char* key;
        QString said;
    } cases[] = {
        {"server.crt", "other.key",
         QStringLiteral("the key in %1 does not belong to the certificate in %2")
             .arg(at("other.key"), at("server.crt"))},
        {"server.crt", "keys",
         QStringLiteral("--key names a folder, not a key file: %1").arg(at("keys"))},
        {"keys", "server.key",
         QStringLiteral("--cert names a folder, not a certificate file: %1").arg(at("keys"))},
        {"server.crt", "lost.key",
         QStringLiteral("--key names a file that is not there: %1").arg(at("lost.key"))},
        {"server.key", "server.key",
         QStringLiteral("%1 holds no certificate (PEM)").arg(at("server.key"))},
        {"server.crt", "server.crt",
         QStringLiteral("%1 holds no private key (PEM, RSA or EC, without a passphrase)")
             .arg(at("server.crt"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " " + c.key);
        QProcess server;
        server.start(QStringLiteral(SKENVAR_CHSERVER),
                     {QStringLiteral("serve"), QStringLiteral("--port"),
                      QString::number(linktest::FreeLoopbackPort()), QStringLiteral("--cert"),
                      at(c.cert), QStringLiteral("--key"), at(c.key),
                      QStringLiteral("--control-key"), at("control.key"), folder.path()});
        // Still running after 30 seconds means that the program accepted the files. It is killed
        // and waited for, and the loop goes on so that the other cases are still tried.
        if (!server.waitForFinished(30000)) {
            server.kill();
            server.waitForFinished(5000);
            ADD_FAILURE() << "the server took them and served";
            continue;
        }
        EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(server.exitCode(), 0);
        EXPECT_FALSE(server.readAllStandardOutput().contains("listening"));
        // Compares the whole output, so any extra line beside the one message fails too.
        EXPECT_EQ(server.readAllStandardError().trimmed().toStdString(),
                  "skenvar-chserver: " + c.said.toStdString());
    }
}

TEST(ChannelServerLink, UserMessagesAndTheirAcknowledgementsOverLoopbackTcp) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path(), QStringLiteral("Plant")));
    // The test holds the served base itself and can compare what clients get with what the server
    // has.
    ComPtr<CChannelBaseServer> base = MakeCom<CChannelBaseServer>();
    int32_t code = -1;
    ASSERT_EQ(base->LoadChannelBase(1, folder.path(), QStringLiteral("Plant"), &code), S_OK);
    const uint16_t port = linktest::FreeLoopbackPort();
    ASSERT_NE(port, 0);
    linktest::ServedOnThread served(base, folder.path(), port);
    ASSERT_TRUE(served.Listening()) << served.Error().toStdString();

    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
    // Two connections to one server: one logs in, and the other shows what works without that.
    ComPtr<IChannelValue> values, other;
    ASSERT_EQ(CRemoteChannelClient::Connect(host, {}, &values), S_OK);
    ASSERT_EQ(CRemoteChannelClient::Connect(host, {}, &other), S_OK);
    ComPtr<IUserMessages> messages = values.As<IUserMessages>();
    ComPtr<IUserMessages> otherMessages = other.As<IUserMessages>();
    ASSERT_TRUE(messages && otherMessages);

    // Any connected client reads the list the server holds, without a login.
    std::vector<UserMessageRec> expected, listed;
    ASSERT_EQ(base->GetUserMessages(&expected), S_OK);
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(otherMessages->GetUserMessages(&listed), S_OK);
    // Compares the records byte for byte, which also covers fields that the test doesn't name.
    EXPECT_EQ(linkwire::RecordBytes(listed.data(), listed.size()),
              linkwire::RecordBytes(expected.data(), expected.size()));
    // The long message arrives at its full 45 characters.
    EXPECT_EQ(RecordText(listed.at(1).text), QString(45, u'w'));

    // Acknowledging needs the session's login, on this connection.
    EXPECT_EQ(messages->AcknowledgeUserMessage(1, 1700000000, 0), CHANNELBASE_E_NOSESSION);
    ComPtr<IChannelLogin> login = values.As<IChannelLogin>();
    ASSERT_TRUE(login);
    int32_t session = -1;
    uint16_t rights = 0;
    // The viewer has no control right, so its success further down shows that acknowledging needs
    // a login and nothing more.
    ASSERT_EQ(login->Login(&session, &rights, QStringLiteral("viewer"), QStringLiteral("look")),
              S_OK);
    // The session number is the right one, but it was opened on the other connection.
    EXPECT_EQ(otherMessages->AcknowledgeUserMessage(session, 1700000000, 0),
              CHANNELBASE_E_NOSESSION);
    EXPECT_TRUE(base->Acknowledgements().empty());
    // Messages are counted from 0, so 1 is the second and last of the two, and the 2 below is out
    // of range.
    ASSERT_EQ(messages->AcknowledgeUserMessage(session, 1700000000, 1), S_OK);
    EXPECT_EQ(messages->AcknowledgeUserMessage(session, 1700000001, 2), E_INVALIDARG);
    const std::vector<CChannelBaseServer::Acknowledgement> acks = base->Acknowledgements();
    // Of the attempts so far only the accepted one is recorded, under the name of the operator who
    // logged in.
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].operatorName, QStringLiteral("viewer"));
    EXPECT_EQ(acks[0].timeSeconds, 1700000000);
    EXPECT_EQ(acks[0].messageNumber, 1);

    ASSERT_EQ(login->Logout(session, QStringLiteral("viewer"), QString()), S_OK);
    // The list still reads without a login, but acknowledging ends with the session.
    EXPECT_EQ(messages->AcknowledgeUserMessage(session, 1700000002, 0), CHANNELBASE_E_NOSESSION);
    EXPECT_EQ(base->Acknowledgements().size(), 1u);
}
