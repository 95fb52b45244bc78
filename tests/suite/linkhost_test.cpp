// The TCP host of the Channel Base Server against peers that break the
// link's rules: each bad peer is dropped alone, half frames and silence do
// not hold a connection, the peers are capped and those that prove nothing
// give way to newcomers, newest first, and logins wait off the server's
// thread by rank, longer after refusals, within caps, so that a right
// login gets in whatever number of hosts guess meanwhile.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>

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

// Operators whose logins the derivations tell apart by their iterations.
struct Operator {
    const char* name;
    int iterations;
};
constexpr Operator kChief{"chief", kMinPasswordIterations};
constexpr Operator kAlpha{"alpha", kMinPasswordIterations + 1};
constexpr Operator kBravo{"bravo", kMinPasswordIterations + 2};
constexpr Operator kCharlie{"charlie", kMinPasswordIterations + 3};
constexpr Operator kDelta{"delta", kMinPasswordIterations + 4};

QHostAddress Loopback(const char* text) {
    return QHostAddress(QString::fromLatin1(text));
}

class LinkHostTest : public ::testing::Test {
protected:
    // extra: more lines of the base, before its operators (whose password
    // is "pw").
    void Serve(LinkLimits limits = {}, QByteArray controlKey = {}, const QString& extra = {},
               std::vector<Operator> operators = {kChief, kAlpha, kBravo, kCharlie, kDelta}) {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        m_served.reset();
        QFile file(QDir(m_dir.path()).filePath(QStringLiteral("Plant.chb")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QString text = QStringLiteral(
                           "channelbase 1\nobject 1 \"Plant\"\n"
                           "channel 10 \"Level\" analog value=1\n") +
                       extra;
        for (const Operator& op : operators)
            text += ChannelBaseFile::OperatorLine(QString::fromLatin1(op.name),
                                                  QStringLiteral("pw"), 0xFF, 0xFF, op.iterations) +
                    u'\n';
        file.write(text.toUtf8());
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
    static void SendLogin(RawPeer& peer, int64_t call, const char* password = "pw",
                          const Operator& op = kChief) {
        peer.SendFrame(Writer(int64_t(Op::Login), call)
                       << QString::fromLatin1(op.name) << QString::fromLatin1(password));
    }
    // The result of the next reply; E_UNEXPECTED when none came in time.
    static HRESULT Result(RawPeer& peer, int timeoutMs = 5000) {
        const std::optional<linkwire::Message> reply = peer.NextReply(timeoutMs);
        int32_t hr = 0;
        return reply && reply->Int(0, &hr) ? HRESULT(hr) : E_UNEXPECTED;
    }
    // The answer to a login.
    static HRESULT LogIn(RawPeer& peer, int64_t call, const char* password = "pw",
                         const Operator& op = kChief) {
        SendLogin(peer, call, password, op);
        return Result(peer);
    }
    // The peer proves the control key with its hello's nonce.
    static bool Prove(RawPeer& peer, const QByteArray& key, const QByteArray& nonce) {
        peer.SendFrame(Writer(int64_t(Op::Owner), 1) << controlkey::Proof(key, nonce));
        return Result(peer) == S_OK;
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
    int Pending() {
        int count = -1;
        m_served->Run([&](CRemoteChannelServer& s) { count = s.PendingLogins(); });
        return count;
    }
    // Waits until the server holds count logins.
    bool WaitPending(int count) {
        for (int i = 0; i < 500; ++i) {
            if (Pending() == count) return true;
            QThread::msleep(10);
        }
        return false;
    }

    QTemporaryDir m_dir;
    ComPtr<CChannelBaseServer> m_server;
    uint16_t m_port = 0;
    std::unique_ptr<linktest::ServedOnThread> m_served;
};

// Records each key derivation's iterations as it begins, and holds it there
// while told to, so that a test sees which logins the server takes next.
class HeldDerivations final : public KeyDerivationObserver {
public:
    explicit HeldDerivations(bool hold = true) : m_hold(hold) {}
    void OnDerive(int iterations, qsizetype, int) override {
        std::unique_lock lock(m_mutex);
        m_started.push_back(iterations);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_hold; });
    }
    // Waits until count derivations began.
    bool WaitStarted(size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return m_started.size() >= count; });
    }
    std::vector<int> Started() {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_hold = false;
        m_changed.notify_all();
    }
    ~HeldDerivations() override { Release(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_started;
    bool m_hold;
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
    // No silence lets a connection go here: only the cap does.
    limits.firstRequestTimeoutMs = 600000;
    const QByteArray key(controlkey::kKeySize, 'k');
    Serve(limits, key);
    // Owning editors, which no newcomer pushes out.
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 3; ++i) {
        QByteArray nonce;
        peers.push_back(Peer({}, &nonce));
        ASSERT_TRUE(peers.back());
        ASSERT_TRUE(Prove(*peers.back(), key, nonce));
    }
    // The extra one is closed before its hello.
    RawPeer extra;
    ASSERT_TRUE(extra.Connect(m_port));
    EXPECT_FALSE(extra.Next());
    EXPECT_EQ(extra.Socket().state(), QAbstractSocket::UnconnectedState);
    // One goes, and there is room again.
    peers.pop_back();
    for (int i = 0; i < 250 && Peers() != 2; ++i) QThread::msleep(20);
    std::unique_ptr<RawPeer> again = Peer();
    ASSERT_TRUE(again);
    EXPECT_TRUE(Answers(*again, 1));
    for (auto& peer : peers) EXPECT_TRUE(Answers(*peer, 2));
}

TEST(LinkHostKeys, AHostIsAnIpv4AddressOrAnIpv6NetworkAndTheLoopbackIsThreeHosts) {
    const struct {
        const char* address;
        bool loopbackAsHosts;
        const char* host;
        const char* network;
    } cases[] = {
        {"192.0.2.7", false, "192.0.2.7", "192.0.2.0/24"},
        {"192.0.2.200", false, "192.0.2.200", "192.0.2.0/24"},
        {"198.51.100.1", false, "198.51.100.1", "198.51.100.0/24"},
        {"::ffff:192.0.2.7", false, "192.0.2.7", "192.0.2.0/24"},
        // Two addresses of one /64, and another /64.
        {"2001:db8:1:2:aaaa::1", false, "2001:db8:1:2::/64", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:bbbb:cccc:dddd:eeee", false, "2001:db8:1:2::/64", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", false, "2001:db8:1:3::/64", "2001:db8:1:3::/64"},
        {"::1", false, "::1", "::1"},
        {"127.0.0.1", false, "127.0.0.1", "127.0.0.1"},
        {"127.0.0.2", false, "127.0.0.0/8", "127.0.0.0/8"},
        {"127.9.8.7", false, "127.0.0.0/8", "127.0.0.0/8"},
        {"::ffff:127.0.0.5", false, "127.0.0.0/8", "127.0.0.0/8"},
        // As the tests take them.
        {"127.0.0.2", true, "127.0.0.2", "127.0.0.0/24"},
        {"127.0.1.1", true, "127.0.1.1", "127.0.1.0/24"},
        {"::1", true, "::1", "::1"},
    };
    for (const auto& c : cases) {
        const QHostAddress address(QString::fromLatin1(c.address));
        ASSERT_FALSE(address.isNull()) << c.address;
        EXPECT_EQ(CRemoteChannelServer::HostKey(address, c.loopbackAsHosts),
                  QString::fromLatin1(c.host))
            << c.address;
        EXPECT_EQ(CRemoteChannelServer::NetworkKey(address, c.loopbackAsHosts),
                  QString::fromLatin1(c.network))
            << c.address;
    }
}

TEST_F(LinkHostTest, ConnectionsThatProveNothingFillAllPlacesButTheReserveNewestGivingWay) {
    LinkLimits limits;
    limits.maxPeers = 4;
    limits.reservedPeers = 2;
    limits.firstRequestTimeoutMs = 600000;
    limits.loopbackAsHosts = true;
    Serve(limits);
    // Three hosts of three networks, each asking once and then idle: the
    // third finds the two places of its kind taken, and the newest of the
    // networks holding most gives way.
    std::unique_ptr<RawPeer> first = Peer(Loopback("127.0.0.2"));
    ASSERT_TRUE(first && Answers(*first, 1));
    std::unique_ptr<RawPeer> second = Peer(Loopback("127.0.1.2"));
    ASSERT_TRUE(second && Answers(*second, 2));
    std::unique_ptr<RawPeer> third = Peer(Loopback("127.0.2.2"));
    ASSERT_TRUE(third && Answers(*third, 3));
    EXPECT_TRUE(second->WaitClosed());
    EXPECT_TRUE(Answers(*first, 4));
    EXPECT_TRUE(Answers(*third, 5));
    // Logins never take the reserved places: two operators in, a third
    // login is answered busy.
    ASSERT_EQ(LogIn(*first, 6), S_OK);
    ASSERT_EQ(LogIn(*third, 7), S_OK);
    std::unique_ptr<RawPeer> fourth = Peer(Loopback("127.0.3.2"));
    ASSERT_TRUE(fourth);
    EXPECT_EQ(LogIn(*fourth, 8), CHANNELBASE_E_BUSY);
    EXPECT_TRUE(Answers(*first, 9));
}

TEST_F(LinkHostTest, AHostAtItsBoundGivesUpItsOwnNewestPlace) {
    LinkLimits limits;
    limits.maxAnonymousPerAddress = 2;
    limits.firstRequestTimeoutMs = 600000;
    Serve(limits);
    std::unique_ptr<RawPeer> oldest = Peer();
    ASSERT_TRUE(oldest && Answers(*oldest, 1));
    std::unique_ptr<RawPeer> newer = Peer();
    ASSERT_TRUE(newer && Answers(*newer, 2));
    // Another host's connections are no part of it.
    std::unique_ptr<RawPeer> other = Peer(Loopback("127.0.0.2"));
    ASSERT_TRUE(other && Answers(*other, 3));
    std::unique_ptr<RawPeer> newest = Peer();
    ASSERT_TRUE(newest && Answers(*newest, 4));
    EXPECT_TRUE(newer->WaitClosed());
    for (RawPeer* peer : {oldest.get(), other.get(), newest.get()}) EXPECT_TRUE(Answers(*peer, 5));
}

TEST_F(LinkHostTest, AConnectionThatAsksNothingGoesOnceItsTimeIsUp) {
    LinkLimits limits;
    limits.firstRequestTimeoutMs = 300;
    Serve(limits);
    std::unique_ptr<RawPeer> asking = Peer();
    ASSERT_TRUE(asking && Answers(*asking, 1));
    std::unique_ptr<RawPeer> silent = Peer();
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->WaitClosed(5000));
    EXPECT_TRUE(Answers(*asking, 2));
}

TEST_F(LinkHostTest, ALoneConnectionWaitingForItsPasswordKeepsItsPlaceThroughChurn) {
    // Connections opened from many addresses faster than the lone ones'
    // users type, and held: the lone ones, of the churn's network and even
    // of its host, and of another network, keep their places and log in.
    for (const bool loopbackAsHosts : {true, false}) {
        SCOPED_TRACE(loopbackAsHosts ? "the loopback addresses as hosts"
                                     : "as a local user has them");
        LinkLimits limits;
        limits.maxPeers = 40;
        limits.reservedPeers = 8;
        limits.maxAnonymousPerAddress = 16;
        limits.firstRequestTimeoutMs = 600000;
        limits.loopbackAsHosts = loopbackAsHosts;
        Serve(limits);
        std::unique_ptr<RawPeer> lone = Peer();
        // Two editors of one host of another network: their host holds
        // more places than any of the churn's, their network fewer.
        std::unique_ptr<RawPeer> elsewhere = Peer(Loopback("127.0.1.1"));
        std::unique_ptr<RawPeer> beside = Peer(Loopback("127.0.1.1"));
        ASSERT_TRUE(lone && elsewhere && beside);
        std::vector<std::unique_ptr<RawPeer>> churn;
        // 240 addresses, then the lone one's own.
        for (int i = 0; i < 340; ++i) {
            auto peer = std::make_unique<RawPeer>();
            const int host = i < 300 ? 1 + i % 240 : 1;
            ASSERT_TRUE(
                peer->Connect(m_port, 5000, QHostAddress(QStringLiteral("127.0.0.%1").arg(host))))
                << i;
            // Its hello came before any newcomer could push it out.
            ASSERT_TRUE(peer->Next()) << i;
            churn.push_back(std::move(peer));
        }
        // Those that prove nothing hold all places but the reserve.
        EXPECT_EQ(Peers(), limits.maxPeers - limits.reservedPeers);
        EXPECT_EQ(LogIn(*lone, 1), S_OK);
        EXPECT_EQ(LogIn(*elsewhere, 2), S_OK);
        EXPECT_EQ(LogIn(*beside, 3), S_OK);
        EXPECT_TRUE(Answers(*lone, 4));
    }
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

TEST_F(LinkHostTest, AReplyAboveTheLimitIsAnsweredWithItsErrorAndTheLinkStays) {
    LinkLimits limits;
    limits.maxReplyBytes = 4096;
    // A channel list of 200 channels, 8800 bytes: more than the limit.
    QString extra = QStringLiteral("object 2 \"Big\"\n");
    for (int i = 0; i < 200; ++i)
        extra += QStringLiteral("channel %1 \"C%1\" analog\n").arg(100 + i);
    Serve(limits, {}, extra);
    ComPtr<IChannelValue> values;
    QString why;
    ASSERT_EQ(CRemoteChannelClient::Connect(QStringLiteral("127.0.0.1:%1").arg(m_port), {}, &values,
                                            &why),
              S_OK)
        << why.toStdString();
    ComPtr<IChannelBase> base = values.As<IChannelBase>();
    ASSERT_TRUE(base);
    ObjectRec big;
    SetRecordText(big.name, QStringLiteral("Big"));
    big.number = 2;
    std::vector<ObjChannelRec> channels;
    EXPECT_EQ(base->GetObjectChannels(big, &channels), E_OUTOFMEMORY);
    EXPECT_TRUE(channels.empty());
    EXPECT_TRUE(values.As<IRemoteLinkState>()->LinkAlive());
    ObjectRec plant;
    SetRecordText(plant.name, QStringLiteral("Plant"));
    plant.number = 1;
    ASSERT_EQ(base->GetObjectChannels(plant, &channels), S_OK);
    EXPECT_EQ(channels.size(), 1u);
}

TEST_F(LinkHostTest, APeerThatTakesNoRepliesIsReadNoFurther) {
    // 4096 objects: each list of them is 172,032 bytes.
    QString extra;
    for (int i = 2; i <= 4096; ++i) extra += QStringLiteral("object %1 \"O%1\"\n").arg(i);
    Serve({}, {}, extra);
    std::unique_ptr<RawPeer> greedy = Peer();
    std::unique_ptr<RawPeer> watcher = Peer();
    ASSERT_TRUE(greedy && watcher);
    greedy->SendFrame(Writer(int64_t(Op::Login), 1)
                      << QStringLiteral("chief") << QStringLiteral("pw"));
    const std::optional<linkwire::Message> login = greedy->NextReply();
    QByteArray token;
    ASSERT_TRUE(login && login->Bytes(3, linkwire::kTokenSize, &token));
    // 43 MB of lists asked for, and then a write; none of it read.
    QByteArray frames;
    for (int i = 0; i < 250; ++i) frames += Writer(int64_t(Op::GetObjects), 10 + i).Frame();
    frames +=
        (Writer(int64_t(Op::WriteValue), 999) << token << 10 << 0 << std::bit_cast<uint32_t>(7.0f))
            .Frame();
    greedy->Send(frames);
    const auto level = [&](int64_t call) {
        watcher->SendFrame(Writer(int64_t(Op::ReadValue), call) << 10 << 0);
        const std::optional<linkwire::Message> reply = watcher->NextReply();
        uint32_t value = 0;
        return reply && reply->Int(1, &value) ? value : 0u;
    };
    // The server stops reading the greedy peer long before its write: the
    // level stays as it was while the others are answered.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(level(i), std::bit_cast<uint32_t>(1.0f)) << i;
        QThread::msleep(20);
    }
    // Taken, the replies make room, and the rest of its requests are read.
    int replies = 0;
    while (replies < 251) {
        const std::optional<linkwire::Message> reply = greedy->NextReply();
        if (!reply) break;
        ++replies;
    }
    EXPECT_EQ(replies, 251);
    EXPECT_EQ(level(1000), std::bit_cast<uint32_t>(7.0f));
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

TEST_F(LinkHostTest, LoginsWaitByRankTrustedKnownFreshPenalised) {
    LinkLimits limits;
    limits.derivationThreads = 1;
    // The penalised wait nothing here: only their rank keeps them back.
    limits.failureDelayMs = 0;
    limits.maxFailureDelayMs = 0;
    limits.loopbackAsHosts = true;
    const QByteArray key(controlkey::kKeySize, 'k');
    Serve(limits, key);
    // Twenty hosts refused once, and one that logged in.
    std::vector<std::unique_ptr<RawPeer>> guessers;
    for (int a = 2; a <= 21; ++a) {
        guessers.push_back(Peer(QHostAddress(QStringLiteral("127.0.0.%1").arg(a))));
        ASSERT_TRUE(guessers.back());
        ASSERT_EQ(LogIn(*guessers.back(), 1, "wrong"), CHANNELBASE_E_LOGINREFUSED);
    }
    {
        std::unique_ptr<RawPeer> known = Peer(Loopback("127.0.2.1"));
        ASSERT_TRUE(known);
        ASSERT_EQ(LogIn(*known, 1), S_OK);
    }

    // The only thread held by another host's login while the others come.
    HeldDerivations held;
    ScopedKeyDerivationObserver observe(&held);
    std::unique_ptr<RawPeer> first = Peer(Loopback("127.0.3.1"));
    ASSERT_TRUE(first);
    SendLogin(*first, 2);
    ASSERT_TRUE(held.WaitStarted(1));
    for (auto& guesser : guessers) SendLogin(*guesser, 2, "wrong", kAlpha);
    // The penalised hold 16 places at most, one per host.
    ASSERT_TRUE(WaitPending(1 + limits.maxPenalisedLogins));
    std::unique_ptr<RawPeer> fresh = Peer(Loopback("127.0.1.1"));
    std::unique_ptr<RawPeer> known = Peer(Loopback("127.0.2.1"));
    // The owning editor, on a host refused like the others.
    QByteArray nonce;
    std::unique_ptr<RawPeer> owner = Peer(Loopback("127.0.0.2"), &nonce);
    ASSERT_TRUE(fresh && known && owner);
    ASSERT_TRUE(Prove(*owner, key, nonce));
    SendLogin(*fresh, 3, "pw", kBravo);
    SendLogin(*known, 3, "pw", kCharlie);
    SendLogin(*owner, 3, "pw", kDelta);
    ASSERT_TRUE(WaitPending(1 + limits.maxPenalisedLogins + 3));

    held.Release();
    EXPECT_EQ(Result(*owner), S_OK);
    EXPECT_EQ(Result(*known), S_OK);
    EXPECT_EQ(Result(*fresh), S_OK);
    int busy = 0, refused = 0;
    for (auto& guesser : guessers) {
        const HRESULT hr = Result(*guesser);
        busy += hr == CHANNELBASE_E_BUSY ? 1 : 0;
        refused += hr == CHANNELBASE_E_LOGINREFUSED ? 1 : 0;
    }
    EXPECT_EQ(busy, 20 - limits.maxPenalisedLogins);
    EXPECT_EQ(refused, limits.maxPenalisedLogins);
    ASSERT_TRUE(WaitPending(0));
    const std::vector<int> order = held.Started();
    ASSERT_EQ(order.size(), size_t(1 + 3 + limits.maxPenalisedLogins));
    EXPECT_EQ(order[1], kDelta.iterations);
    EXPECT_EQ(order[2], kCharlie.iterations);
    EXPECT_EQ(order[3], kBravo.iterations);
    for (size_t i = 4; i < order.size(); ++i) EXPECT_EQ(order[i], kAlpha.iterations) << i;
}

TEST_F(LinkHostTest, PenalisedHostsNeverTakeTheLastThread) {
    LinkLimits limits;
    limits.derivationThreads = 2;
    limits.failureDelayMs = 0;
    limits.maxFailureDelayMs = 0;
    limits.loopbackAsHosts = true;
    Serve(limits);
    std::unique_ptr<RawPeer> p = Peer(Loopback("127.0.0.2"));
    std::unique_ptr<RawPeer> q = Peer(Loopback("127.0.0.3"));
    ASSERT_TRUE(p && q);
    ASSERT_EQ(LogIn(*p, 1, "wrong"), CHANNELBASE_E_LOGINREFUSED);
    ASSERT_EQ(LogIn(*q, 1, "wrong"), CHANNELBASE_E_LOGINREFUSED);
    HeldDerivations held;
    ScopedKeyDerivationObserver observe(&held);
    SendLogin(*p, 2, "wrong", kAlpha);
    ASSERT_TRUE(held.WaitStarted(1));
    // The other thread is free, and q's login may go at once, but it
    // waits: the thread is kept for hosts never refused.
    SendLogin(*q, 2, "wrong", kAlpha);
    ASSERT_TRUE(WaitPending(2));
    std::unique_ptr<RawPeer> fresh = Peer(Loopback("127.0.1.1"));
    ASSERT_TRUE(fresh);
    SendLogin(*fresh, 2, "pw", kBravo);
    ASSERT_TRUE(held.WaitStarted(2));
    EXPECT_EQ(held.Started()[1], kBravo.iterations);
    held.Release();
    EXPECT_EQ(Result(*fresh), S_OK);
    EXPECT_EQ(Result(*p), CHANNELBASE_E_LOGINREFUSED);
    EXPECT_EQ(Result(*q), CHANNELBASE_E_LOGINREFUSED);
}

TEST_F(LinkHostTest, AConnectionHoldingASessionIsTrustedUntilALoginOfItsIsRefused) {
    LinkLimits limits;
    limits.derivationThreads = 1;
    limits.failureDelayMs = 0;
    limits.maxFailureDelayMs = 0;
    limits.loopbackAsHosts = true;
    Serve(limits);
    std::unique_ptr<RawPeer> holder = Peer(Loopback("127.0.0.2"));
    std::unique_ptr<RawPeer> blocker = Peer(Loopback("127.0.0.3"));
    ASSERT_TRUE(holder && blocker);
    // (Each operator has a session of its own.)
    ASSERT_EQ(LogIn(*holder, 1, "pw", kCharlie), S_OK);
    // The holder's login and that of a host never seen, while the thread
    // is held: the order they go in.
    const auto next = [&](const char* host) {
        std::unique_ptr<RawPeer> fresh = Peer(Loopback(host));
        EXPECT_TRUE(fresh);
        if (!fresh) return std::vector<int>();
        HeldDerivations held;
        ScopedKeyDerivationObserver observe(&held);
        SendLogin(*blocker, 2, "pw", kDelta);
        EXPECT_TRUE(held.WaitStarted(1));
        SendLogin(*fresh, 2, "pw", kBravo);
        EXPECT_TRUE(WaitPending(2));
        SendLogin(*holder, 2, "wrong", kAlpha);
        EXPECT_TRUE(WaitPending(3));
        held.Release();
        EXPECT_EQ(Result(*blocker), S_OK);
        EXPECT_EQ(Result(*fresh), S_OK);
        EXPECT_EQ(Result(*holder), CHANNELBASE_E_LOGINREFUSED);
        EXPECT_TRUE(WaitPending(0));
        return held.Started();
    };
    // Holding a session, its guess goes first; refused, it waits behind.
    EXPECT_EQ(next("127.0.0.4").at(1), kAlpha.iterations);
    EXPECT_EQ(next("127.0.0.5").at(1), kBravo.iterations);
}

TEST_F(LinkHostTest, OnlyAHostThatWouldStillWaitMoreThanTheNewcomersGivesUpAPlace) {
    LinkLimits limits;
    limits.derivationThreads = 1;
    limits.maxPendingLogins = 4;
    limits.loopbackAsHosts = true;
    Serve(limits);
    // The logins of hosts, as many from each as counts say, the first of
    // them deriving and held there and the others waiting: every place
    // taken. Then a newcomer from another host.
    const auto round = [&](const std::vector<std::pair<const char*, int>>& hosts,
                           const char* newcomerHost, HRESULT newcomerResult,
                           const char* pushedHost) {
        HeldDerivations held;
        ScopedKeyDerivationObserver observe(&held);
        std::vector<std::pair<const char*, std::unique_ptr<RawPeer>>> peers;
        for (const auto& [host, count] : hosts)
            for (int i = 0; i < count; ++i) {
                peers.emplace_back(host, Peer(Loopback(host)));
                ASSERT_TRUE(peers.back().second);
                SendLogin(*peers.back().second, 1);
                if (peers.size() == 1) {
                    ASSERT_TRUE(held.WaitStarted(1));
                }
            }
        ASSERT_TRUE(WaitPending(limits.maxPendingLogins));
        std::unique_ptr<RawPeer> newcomer = Peer(Loopback(newcomerHost));
        ASSERT_TRUE(newcomer);
        SendLogin(*newcomer, 1);
        // The newest of the host that gives way is answered at once.
        RawPeer* pushed = nullptr;
        for (auto& [host, peer] : peers)
            if (pushedHost && std::string(host) == pushedHost) pushed = peer.get();
        EXPECT_EQ(pushed != nullptr, pushedHost != nullptr);
        if (pushed) {
            EXPECT_EQ(Result(*pushed), CHANNELBASE_E_BUSY) << pushedHost;
        }
        // A newcomer refused is answered at once, one let in once its turn
        // comes.
        if (newcomerResult == CHANNELBASE_E_BUSY) {
            EXPECT_EQ(Result(*newcomer), newcomerResult);
        }
        held.Release();
        if (newcomerResult != CHANNELBASE_E_BUSY) {
            EXPECT_EQ(Result(*newcomer), newcomerResult);
        }
        for (auto& [host, peer] : peers) {
            if (peer.get() != pushed) {
                EXPECT_EQ(Result(*peer), S_OK) << host;
            }
        }
        ASSERT_TRUE(WaitPending(0));
    };
    // Each holds one more than the newcomer's: all keep their places.
    round({{"127.0.0.2", 1}, {"127.0.0.3", 1}, {"127.0.0.4", 1}, {"127.0.0.5", 1}}, "127.0.0.6",
          CHANNELBASE_E_BUSY, nullptr);
    // One holds two more: its newest gives way.
    round({{"127.0.1.2", 1}, {"127.0.1.3", 2}, {"127.0.1.4", 1}}, "127.0.1.5", S_OK, "127.0.1.3");
}

TEST_F(LinkHostTest, AHostAnsweredBusyForWantOfAPlaceGivesWayToANewcomer) {
    LinkLimits limits;
    limits.derivationThreads = 1;
    limits.maxPendingLogins = 2;
    limits.loopbackAsHosts = true;
    Serve(limits);
    HeldDerivations held;
    ScopedKeyDerivationObserver observe(&held);
    std::unique_ptr<RawPeer> first = Peer(Loopback("127.0.0.2"));
    std::unique_ptr<RawPeer> waiting = Peer(Loopback("127.0.0.3"));
    std::unique_ptr<RawPeer> again = Peer(Loopback("127.0.0.3"));
    std::unique_ptr<RawPeer> newcomer = Peer(Loopback("127.0.0.4"));
    ASSERT_TRUE(first && waiting && again && newcomer);
    SendLogin(*first, 1);
    ASSERT_TRUE(held.WaitStarted(1));
    SendLogin(*waiting, 1);
    ASSERT_TRUE(WaitPending(2));
    // The places are full: the host presses with another login.
    SendLogin(*again, 1);
    EXPECT_EQ(Result(*again), CHANNELBASE_E_BUSY);
    // A host that waits its turn goes before one that presses.
    SendLogin(*newcomer, 1);
    EXPECT_EQ(Result(*waiting), CHANNELBASE_E_BUSY);
    held.Release();
    EXPECT_EQ(Result(*first), S_OK);
    EXPECT_EQ(Result(*newcomer), S_OK);
}

TEST_F(LinkHostTest, AHostHasOneDerivationAtATime) {
    LinkLimits limits;
    limits.derivationThreads = 2;
    limits.loopbackAsHosts = true;
    Serve(limits);
    HeldDerivations held;
    ScopedKeyDerivationObserver observe(&held);
    std::vector<std::unique_ptr<RawPeer>> many;
    for (int i = 0; i < 4; ++i) {
        many.push_back(Peer(Loopback("127.0.0.2")));
        ASSERT_TRUE(many.back());
        SendLogin(*many.back(), 1, "pw", kAlpha);
    }
    ASSERT_TRUE(WaitPending(4));
    ASSERT_TRUE(held.WaitStarted(1));
    // The other thread is free, yet the host's second login waits for its
    // first: another host's login takes the thread.
    std::unique_ptr<RawPeer> other = Peer(Loopback("127.0.0.3"));
    ASSERT_TRUE(other);
    SendLogin(*other, 1, "pw", kBravo);
    ASSERT_TRUE(held.WaitStarted(2));
    const std::vector<int> order = held.Started();
    EXPECT_EQ(order[0], kAlpha.iterations);
    EXPECT_EQ(order[1], kBravo.iterations);
    held.Release();
    EXPECT_EQ(Result(*other), S_OK);
    for (auto& peer : many) EXPECT_EQ(Result(*peer), S_OK);
}

TEST_F(LinkHostTest, EachFurtherRefusalMakesTheHostWaitLongerUntilAQuietWhileForgetsThem) {
    LinkClock clock;
    LinkLimits limits;
    limits.clock = &clock;
    limits.failureDelayMs = 1000;
    limits.maxFailureDelayMs = 64000;
    limits.failureMemoryMs = 5000;
    Serve(limits);
    std::unique_ptr<RawPeer> peer = Peer();
    ASSERT_TRUE(peer);
    clock.Set(100000);
    ASSERT_EQ(LogIn(*peer, 1, "wrong"), CHANNELBASE_E_LOGINREFUSED);
    qint64 last = 100000;
    int64_t call = 2;
    for (const qint64 wait : {1000, 2000, 4000}) {
        SCOPED_TRACE(wait);
        // Not a millisecond before the wait is over (whatever the time it
        // takes here: the host's clock stands still).
        clock.Set(last + wait - 1);
        SendLogin(*peer, ++call, "wrong");
        EXPECT_EQ(Result(*peer, 300), E_UNEXPECTED);
        clock.Set(last + wait);
        EXPECT_EQ(Result(*peer), CHANNELBASE_E_LOGINREFUSED);
        last += wait;
    }
    // The next wait would be 8 s; after 5 s without a refusal the host's
    // refusals are forgotten.
    clock.Set(last + limits.failureMemoryMs + 1);
    EXPECT_EQ(LogIn(*peer, ++call), S_OK);
}

TEST_F(LinkHostTest, FiveRightLoginsAtOnceFromOneHostAllGetIn) {
    Serve();
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 5; ++i) {
        peers.push_back(Peer());
        ASSERT_TRUE(peers.back());
    }
    for (auto& peer : peers) SendLogin(*peer, 1);
    for (auto& peer : peers) EXPECT_EQ(Result(*peer), S_OK);
}

namespace {

// Hosts 127.0.0.2 on that guess an operator's password as fast as the
// server answers: each of their connections has one wrong login under way
// all the time.
class LoginFlood {
public:
    LoginFlood(uint16_t port, int hosts, int perHost, const QString& name) : m_name(name) {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context,
            [&] {
                for (int host = 0; host < hosts; ++host)
                    for (int i = 0; i < perHost; ++i)
                        Open(port, QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + host)), host);
            },
            Qt::BlockingQueuedConnection);
    }
    ~LoginFlood() {
        QMetaObject::invokeMethod(
            m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    int RefusedHosts() {
        std::lock_guard lock(m_mutex);
        return int(m_refused.size());
    }
    int Answers() {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }

private:
    void Open(uint16_t port, const QHostAddress& from, int host) {
        auto* socket = new QTcpSocket(m_context);
        if (!socket->bind(from, 0)) return;
        auto reader = std::make_shared<linkwire::FrameReader>(linkwire::kMaxReplyFrame);
        auto call = std::make_shared<int64_t>(0);
        QObject::connect(socket, &QIODevice::readyRead, socket, [=, this] {
            for (;;) {
                QByteArray body;
                if (reader->Read(*socket, &body) != linkwire::FrameReader::Status::Complete) return;
                const std::optional<linkwire::Message> m = linkwire::Parse(body);
                if (!m) return;
                int32_t hr = 0;
                if (m->kind == int64_t(Kind::Reply) && m->Int(0, &hr)) {
                    std::lock_guard lock(m_mutex);
                    ++m_answers;
                    if (hr == CHANNELBASE_E_LOGINREFUSED) m_refused.insert(host);
                } else if (m->kind != int64_t(Kind::Hello)) {
                    continue;
                }
                socket->write((Writer(int64_t(Op::Login), ++*call)
                               << m_name << QStringLiteral("guess%1").arg(*call))
                                  .Frame());
            }
        });
        socket->connectToHost(QHostAddress::LocalHost, port);
    }

    const QString m_name;
    QThread m_thread;
    QObject* m_context = nullptr;
    std::mutex m_mutex;
    std::set<int> m_refused;
    int m_answers = 0;
};

qint64 Median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

TEST_F(LinkHostTest, ARightLoginGetsInDuringAFloodOfGuessesFromAnyNumberOfHosts) {
    // The guessed operator's hash costs something, so that the guesses
    // keep the derivation threads busy.
    const Operator guard{"guard", 5000};
    QTemporaryDir keys;
    ASSERT_TRUE(keys.isValid());
    const QString keyFile = keys.filePath(QStringLiteral("control.key"));
    QByteArray key;
    ASSERT_TRUE(controlkey::Create(keyFile, &key, nullptr));
    RemoteLinkOptions owner;
    owner.controlKeyFile = keyFile;
    // The time each right login took, per case and flood.
    std::map<std::string, std::map<int, std::vector<qint64>>> took;
    const auto timed = [&](const std::string& what, int hosts,
                           const std::function<HRESULT()>& login) {
        QElapsedTimer timer;
        timer.start();
        const HRESULT hr = login();
        took[what][hosts].push_back(timer.elapsed());
        return hr;
    };
    const auto raw = [&](const char* from) {
        return [this, from, &guard] {
            std::unique_ptr<RawPeer> peer = Peer(Loopback(from));
            return peer ? LogIn(*peer, 1, "pw", guard) : E_UNEXPECTED;
        };
    };
    for (const int hosts : {1, 4, 16, 20, 64}) {
        SCOPED_TRACE(hosts);
        LinkLimits limits;
        limits.loopbackAsHosts = true;
        Serve(limits, key, {}, {kChief, guard});
        // A host that logged in before the flood.
        ASSERT_EQ(timed("known, before the flood", hosts, raw("127.0.2.1")), S_OK);
        LoginFlood flood(m_port, hosts, 2, QString::fromLatin1(guard.name));
        for (int i = 0; i < 500 && flood.Answers() == 0; ++i) QThread::msleep(10);
        ASSERT_GT(flood.Answers(), 0);
        // A host never seen, while the guessers are not all refused yet.
        EXPECT_EQ(timed("new host, first wave", hosts, raw("127.0.1.1")), S_OK);
        for (int i = 0; i < 6000 && flood.RefusedHosts() < hosts; ++i) QThread::msleep(10);
        ASSERT_EQ(flood.RefusedHosts(), hosts);
        const char* fresh[] = {"127.0.1.2", "127.0.1.3", "127.0.1.4"};
        for (const char* from : fresh) {
            ComPtr<IChannelValue> values;
            ASSERT_EQ(CRemoteChannelClient::Connect(QStringLiteral("127.0.0.1:%1").arg(m_port),
                                                    owner, &values),
                      S_OK);
            ASSERT_TRUE(values.As<IRemoteLinkState>()->IsOwner());
            EXPECT_EQ(timed("owning editor", hosts,
                            [&] {
                                int32_t session = -1;
                                uint16_t rights = 0;
                                return values.As<IChannelLogin>()->Login(
                                    &session, &rights, QString::fromLatin1(guard.name),
                                    QStringLiteral("pw"));
                            }),
                      S_OK);
            EXPECT_EQ(timed("known host", hosts, raw("127.0.2.1")), S_OK);
            EXPECT_EQ(timed("new host", hosts, raw(from)), S_OK);
        }
    }
    // What it took, for the record: no verdict rests on a time.
    for (const auto& [what, floods] : took) {
        std::string line = what + ": median ms by guessing hosts";
        qint64 best = -1, worst = -1;
        for (const auto& [hosts, ms] : floods) {
            line += " " + std::to_string(hosts) + ":" + std::to_string(Median(ms));
            for (const qint64 t : ms) {
                best = best < 0 ? t : std::min(best, t);
                worst = std::max(worst, t);
            }
        }
        std::printf("%s; best %lld, worst %lld\n", line.c_str(), qlonglong(best), qlonglong(worst));
    }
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
