// The TCP host of the Channel Base Server against peers that break the
// link's rules: each bad peer is dropped alone, half frames and silence do
// not hold a connection, the peers are capped and those that prove nothing
// give way to newcomers, and logins wait off the server's thread, longer
// after refusals, within caps.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>

#include "suite/channelbasefile.h"
#include "suite/channelbaseserver.h"
#include "suite/controlkey.h"
#include "suite/linkwire.h"
#include "suite/passwordhash.h"
#include "suite/remoteclient.h"
#include "tests/common/linkservers.h"

namespace {

using linktest::EnsureApp;
using linktest::RawPeer;
using linkwire::Kind;
using linkwire::Op;
using linkwire::Writer;

class LinkHostTest : public ::testing::Test {
protected:
    void Serve(LinkLimits limits = {}, QByteArray controlKey = {}) {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        QFile file(QDir(m_dir.path()).filePath(QStringLiteral("Plant.chb")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((QStringLiteral("channelbase 1\nobject 1 \"Plant\"\n"
                                   "channel 10 \"Level\" analog value=1\n") +
                    ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("pw"),
                                                  0xFF, 0xFF, kMinPasswordIterations) +
                    u'\n')
                       .toUtf8());
        file.close();
        m_server = MakeCom<CChannelBaseServer>();
        int32_t code = -1;
        ASSERT_EQ(m_server->LoadChannelBase(1, m_dir.path(), QStringLiteral("Plant"), &code), S_OK);
        m_port = linktest::FreeLoopbackPort();
        linktest::ServedOnThread::Setup setup;
        setup.limits = limits;
        setup.controlKey = controlKey;
        m_served =
            std::make_unique<linktest::ServedOnThread>(m_server, m_dir.path(), m_port, setup);
        ASSERT_TRUE(m_served->Listening()) << m_served->Error().toStdString();
    }
    // A peer past the hello, from a loopback address (127.0.0.1 when null);
    // the hello's nonce in *nonce.
    std::unique_ptr<RawPeer> Peer(const QHostAddress& from = {}, QByteArray* nonce = nullptr) {
        auto peer = std::make_unique<RawPeer>();
        if (!peer->Connect(m_port, 5000, from)) return nullptr;
        const std::optional<linkwire::Message> hello = peer->Next();
        if (!hello || hello->kind != int64_t(Kind::Hello)) return nullptr;
        if (nonce && !hello->Bytes(1, linkwire::kNonceSize, nonce)) return nullptr;
        return peer;
    }
    // The answer to a login of the chief.
    static HRESULT LogIn(RawPeer& peer, int64_t call, const char* password = "pw") {
        peer.SendFrame(Writer(int64_t(Op::Login), call)
                       << QStringLiteral("chief") << QString::fromLatin1(password));
        const std::optional<linkwire::Message> reply = peer.NextReply();
        int32_t hr = 0;
        return reply && reply->Int(0, &hr) ? HRESULT(hr) : E_UNEXPECTED;
    }
    // A read of the Level channel answers with its value.
    static bool Answers(RawPeer& peer, int64_t call) {
        peer.SendFrame(Writer(int64_t(Op::ReadValue), call) << 10 << 0);
        const std::optional<linkwire::Message> reply = peer.NextReply();
        int32_t hr = -1;
        return reply && reply->kind == int64_t(Kind::Reply) && reply->call == call &&
               reply->Int(0, &hr) && hr == S_OK;
    }
    int Peers() {
        int count = -1;
        m_served->Run([&](CRemoteChannelServer& s) { count = s.PeerCount(); });
        return count;
    }

    QTemporaryDir m_dir;
    ComPtr<CChannelBaseServer> m_server;
    uint16_t m_port = 0;
    std::unique_ptr<linktest::ServedOnThread> m_served;
};

QByteArray Header(quint32 length) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = char(length >> (24 - 8 * i));
    return bytes;
}

}  // namespace

TEST_F(LinkHostTest, APeerThatSendsOneBadFrameIsDroppedAndNoOtherIs) {
    Serve();
    std::unique_ptr<RawPeer> good = Peer();
    ASSERT_TRUE(good);
    ASSERT_TRUE(Answers(*good, 1));
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a length of 0", Header(0)},
        {"256 MiB announced", Header(256u << 20) + QByteArray(64, 'x')},
        {"one byte over the request limit", Header(linkwire::kMaxRequestFrame + 1)},
        {"no CBOR", linkwire::Framed("\xff\xff\xff")},
        {"an unknown operation", (Writer(0x7777, 1) << 1).Frame()},
        {"a reply sent to the server", (Writer(int64_t(Kind::Reply), 1) << 0).Frame()},
        {"no arguments", Writer(int64_t(Op::ReadValue), 1).Frame()},
        {"an integer for bytes", (Writer(int64_t(Op::ReadValues), 1) << 7).Frame()},
        {"bytes for an integer",
         (Writer(int64_t(Op::ReadValue), 1) << QByteArray("x") << 0).Frame()},
        {"a login with an empty argument list", Writer(int64_t(Op::Login), 1).Frame()},
        {"a second owner proof",
         (Writer(int64_t(Op::Owner), 1) << QByteArray(32, 'a')).Frame() +
             (Writer(int64_t(Op::Owner), 2) << QByteArray(32, 'a')).Frame()},
    };
    int call = 10;
    for (const auto& c : cases) {
        std::unique_ptr<RawPeer> bad = Peer();
        ASSERT_TRUE(bad) << c.what;
        bad->Send(c.bytes);
        EXPECT_TRUE(bad->WaitClosed()) << c.what;
        EXPECT_TRUE(Answers(*good, ++call)) << c.what;
    }
    EXPECT_EQ(Peers(), 1);
}

TEST_F(LinkHostTest, AFrameBegunMustBeWholeInTime) {
    LinkLimits limits;
    limits.frameTimeoutMs = 200;
    Serve(limits);
    std::unique_ptr<RawPeer> slow = Peer();
    std::unique_ptr<RawPeer> idle = Peer();
    ASSERT_TRUE(slow && idle);
    const QByteArray frame = (Writer(int64_t(Op::ReadValue), 1) << 10 << 0).Frame();
    slow->Send(frame.left(frame.size() - 1));
    EXPECT_TRUE(slow->WaitClosed(5000));
    // A peer that sends nothing at all is no slow sender: it stays.
    EXPECT_TRUE(Answers(*idle, 2));
}

TEST_F(LinkHostTest, PeersBeyondTheCapAreClosedAtOnceWhenEveryPlaceIsProved) {
    LinkLimits limits;
    limits.maxPeers = 3;
    const QByteArray key(controlkey::kKeySize, 'k');
    Serve(limits, key);
    // Owning editors, which no newcomer pushes out.
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 3; ++i) {
        QByteArray nonce;
        peers.push_back(Peer({}, &nonce));
        ASSERT_TRUE(peers.back());
        peers.back()->SendFrame(Writer(int64_t(Op::Owner), 1) << controlkey::Proof(key, nonce));
        const std::optional<linkwire::Message> reply = peers.back()->NextReply();
        int32_t hr = -1;
        ASSERT_TRUE(reply && reply->Int(0, &hr) && hr == S_OK);
    }
    RawPeer extra;
    ASSERT_TRUE(extra.Connect(m_port));
    EXPECT_TRUE(extra.WaitClosed());
    // One goes, and there is room again.
    peers.pop_back();
    for (int i = 0; i < 250 && Peers() != 2; ++i) QThread::msleep(20);
    std::unique_ptr<RawPeer> again = Peer();
    ASSERT_TRUE(again);
    EXPECT_TRUE(Answers(*again, 1));
    for (auto& peer : peers) EXPECT_TRUE(Answers(*peer, 2));
}

TEST_F(LinkHostTest, ConnectionsThatProveNothingGiveWayToNewcomers) {
    LinkLimits limits;
    limits.maxPeers = 4;
    limits.reservedPeers = 2;
    limits.maxAnonymousPerAddress = 2;
    limits.firstRequestTimeoutMs = 300;
    Serve(limits);
    const QHostAddress other(QStringLiteral("127.0.0.2"));
    // Two operators in; a third login would take a reserved place.
    std::unique_ptr<RawPeer> first = Peer();
    ASSERT_TRUE(first);
    ASSERT_EQ(LogIn(*first, 1), S_OK);
    std::unique_ptr<RawPeer> second = Peer();
    ASSERT_TRUE(second);
    ASSERT_EQ(LogIn(*second, 2), S_OK);
    std::unique_ptr<RawPeer> third = Peer();
    ASSERT_TRUE(third);
    EXPECT_EQ(LogIn(*third, 3), CHANNELBASE_E_BUSY);
    std::unique_ptr<RawPeer> a = Peer(other);
    ASSERT_TRUE(a && Answers(*a, 4));
    // The places are full: a newcomer takes the oldest place of those that
    // proved nothing (the third's, its address holding as many as any).
    std::unique_ptr<RawPeer> b = Peer(other);
    ASSERT_TRUE(b && Answers(*b, 5));
    EXPECT_TRUE(third->WaitClosed());
    // An address at its bound gives up its own oldest, and nobody else's.
    std::unique_ptr<RawPeer> c = Peer(other);
    ASSERT_TRUE(c && Answers(*c, 6));
    EXPECT_TRUE(a->WaitClosed());
    for (RawPeer* peer : {first.get(), second.get(), b.get(), c.get()})
        EXPECT_TRUE(Answers(*peer, 7));
    // A connection that sends nothing goes once its time is up; b and c,
    // which asked, stay.
    b.reset();
    for (int i = 0; i < 250 && Peers() != 3; ++i) QThread::msleep(20);
    std::unique_ptr<RawPeer> silent = Peer();
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->WaitClosed(5000));
    EXPECT_TRUE(Answers(*c, 8));
}

TEST_F(LinkHostTest, APeerWhoseLoginWaitsHoldsItsPlace) {
    LinkLimits limits;
    limits.maxAnonymousPerAddress = 1;
    limits.failureDelayMs = 600000;
    limits.maxFailureDelayMs = 600000;
    Serve(limits);
    const QHostAddress from(QStringLiteral("127.0.0.3"));
    std::unique_ptr<RawPeer> waiting = Peer(from);
    ASSERT_TRUE(waiting);
    ASSERT_EQ(LogIn(*waiting, 1, "wrong"), CHANNELBASE_E_LOGINREFUSED);
    // Its next login waits long after the refusal.
    waiting->SendFrame(Writer(int64_t(Op::Login), 2)
                       << QStringLiteral("chief") << QStringLiteral("pw"));
    int pending = 0;
    for (int i = 0; i < 250 && pending != 1; ++i) {
        QThread::msleep(10);
        m_served->Run([&](CRemoteChannelServer& s) { pending = s.PendingLogins(); });
    }
    ASSERT_EQ(pending, 1);
    // Newcomers from its address push out each other, never it.
    std::unique_ptr<RawPeer> first = Peer(from);
    ASSERT_TRUE(first && Answers(*first, 3));
    std::unique_ptr<RawPeer> second = Peer(from);
    ASSERT_TRUE(second && Answers(*second, 4));
    EXPECT_TRUE(first->WaitClosed());
    EXPECT_EQ(waiting->Socket().state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(Peers(), 2);
}

namespace {

// Records the thread of every key derivation.
class DerivationThreads final : public KeyDerivationObserver {
public:
    void OnDerive(int, qsizetype, int) override {
        std::lock_guard lock(mutex);
        threads.push_back(QThread::currentThread());
    }
    std::mutex mutex;
    std::vector<QThread*> threads;
};

}  // namespace

TEST_F(LinkHostTest, LoginsDeriveOffTheServersThreadAndWaitLongerAfterARefusal) {
    LinkLimits limits;
    // After one refusal the next login from the address waits far longer
    // than this test runs.
    limits.failureDelayMs = 600000;
    limits.maxFailureDelayMs = 600000;
    Serve(limits);
    DerivationThreads seen;
    ScopedKeyDerivationObserver observe(&seen);
    QThread* serverThread = nullptr;
    m_served->Run([&](CRemoteChannelServer& s) { serverThread = s.thread(); });

    std::unique_ptr<RawPeer> a = Peer();
    std::unique_ptr<RawPeer> b = Peer();
    std::unique_ptr<RawPeer> c = Peer();
    ASSERT_TRUE(a && b && c);
    const auto login = [](RawPeer& peer, int64_t call, const char* password) {
        peer.SendFrame(Writer(int64_t(Op::Login), call)
                       << QStringLiteral("chief") << QString::fromLatin1(password));
    };
    const auto result = [](RawPeer& peer) {
        const std::optional<linkwire::Message> reply = peer.NextReply();
        int32_t hr = 0;
        return reply && reply->Int(0, &hr) ? HRESULT(hr) : E_UNEXPECTED;
    };
    login(*a, 1, "wrong");
    EXPECT_EQ(result(*a), CHANNELBASE_E_LOGINREFUSED);
    {
        std::lock_guard lock(seen.mutex);
        ASSERT_FALSE(seen.threads.empty());
        for (QThread* t : seen.threads) EXPECT_NE(t, serverThread);
    }

    // The address's next login waits; one more from it is not even tried.
    login(*a, 2, "pw");
    login(*b, 3, "pw");
    EXPECT_EQ(result(*b), CHANNELBASE_E_BUSY);
    // Everyone else's calls go on meanwhile, the waiting peer's own after
    // its login.
    EXPECT_TRUE(Answers(*c, 4));
    EXPECT_TRUE(Answers(*b, 5));
}

TEST_F(LinkHostTest, AFloodOfLoginsFromSomeAddressesLeavesTheOthersATurn) {
    LinkLimits limits;
    limits.derivationThreads = 1;
    limits.maxPendingLogins = 8;
    // Refusals cost the flood nothing here, so it keeps the thread busy.
    limits.failureDelayMs = 0;
    limits.maxFailureDelayMs = 0;
    Serve(limits);
    std::vector<std::unique_ptr<RawPeer>> flood;
    for (int a = 2; a <= 5; ++a) {
        for (int i = 0; i < 4; ++i) {
            flood.push_back(Peer(QHostAddress(QStringLiteral("127.0.0.%1").arg(a))));
            ASSERT_TRUE(flood.back());
            QByteArray frames;
            for (int j = 0; j < 50; ++j)
                frames += (Writer(int64_t(Op::Login), j + 1)
                           << QStringLiteral("chief") << QStringLiteral("guess%1").arg(j))
                              .Frame();
            flood.back()->Send(frames);
        }
    }
    int pending = 0;
    for (int i = 0; i < 250 && pending < limits.maxPendingLogins; ++i) {
        m_served->Run([&](CRemoteChannelServer& s) { pending = s.PendingLogins(); });
        if (pending < limits.maxPendingLogins) QThread::msleep(2);
    }
    ASSERT_EQ(pending, limits.maxPendingLogins);
    // Every place is taken, and a login from a fifth address still gets
    // its turn, and a right one goes through.
    std::unique_ptr<RawPeer> good = Peer();
    ASSERT_TRUE(good);
    EXPECT_EQ(LogIn(*good, 1), S_OK);
}

TEST_F(LinkHostTest, ASessionOfAPeerThatGoesDuringItsLoginEnds) {
    Serve();
    std::unique_ptr<RawPeer> a = Peer();
    ASSERT_TRUE(a);
    a->SendFrame(Writer(int64_t(Op::Login), 1) << QStringLiteral("chief") << QStringLiteral("pw"));
    a.reset();
    // The peer went; whatever its login gave ends with it.
    std::unique_ptr<RawPeer> b = Peer();
    ASSERT_TRUE(b);
    int pending = -1;
    for (int i = 0; i < 250 && (Peers() != 1 || pending != 0); ++i) {
        QThread::msleep(20);
        m_served->Run([&](CRemoteChannelServer& s) { pending = s.PendingLogins(); });
    }
    ASSERT_EQ(pending, 0);
    ASSERT_TRUE(Answers(*b, 2));
    for (int32_t session = 1; session < 0x8000; ++session) {
        QString name;
        ASSERT_NE(m_server->GetSessionOperator(session, &name), S_OK) << session;
    }
}
