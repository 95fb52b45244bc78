// The server program (skenvar-chserver serve) under attack on 127.0.0.1
// while a well-behaved client works: crafted and garbage frames, frames
// announcing far more than the limit, control calls without a login, and a
// flood of wrong logins; a hostile server against the client; and the link
// over TLS, where no password crosses in the clear. Every attack is bounded
// in count and time.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <bit>
#include <mutex>
#include <thread>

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

// What a well-behaved client's call may take at most while the attacks run.
constexpr qint64 kLatencyBoundMs = 1000;
// What a good client's connection and login may take at most meanwhile
// (the login's key derivation costs what a real one does).
constexpr qint64 kLoginBoundMs = 5000;

// The operator's hash costs what a real one does.
bool WriteBase(const QString& folder) {
    // The base takes its name from the file, so the tests load it as "Plant". Channel 10 starts at
    // 1, which the TLS test reads back as 1.0f. The QFile closes on return, so the whole text is
    // on disk before a server is started on the folder.
    QFile file(QDir(folder).filePath(QStringLiteral("Plant.chb")));
    return file.open(QIODevice::WriteOnly) &&
           file.write((QStringLiteral("channelbase 1\nobject 1 \"Plant\"\n"
                                      "channel 10 \"Level\" analog value=1\n") +
                       ChannelBaseFile::OperatorLine(QStringLiteral("chief"),
                                                     QStringLiteral("s3cret"), 0xFF, 0xFF) +
                       u'\n')
                          .toUtf8()) > 0;
}

// Works on Linux only, from the VmRSS line of the process's status. "VmRSS:   12345 kB" loses its
// first 6 characters, is trimmed to "12345 kB", and the part before the space gives 12345. A
// process that is gone, or a status without that line, gives -1, which callers must check before
// subtracting.
qint64 ResidentKilobytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The calls of a client that knows the rules, timed, on a thread of their own.
class WellBehaved {
public:
    // The interface is held by reference, so the caller's pointer has to outlive this object. In
    // the test it is declared earlier and therefore released later, even when a fatal assertion
    // leaves the test half way.
    WellBehaved(IChannelValue& values, int32_t session) : m_values(values), m_session(session) {
        // Started in the body and not in the initializer list: the flag and the counters are
        // declared after m_thread, and Run() must not touch them before they are initialized.
        m_thread = std::thread([this] { Run(); });
    }
    // A std::thread destroyed while joinable terminates the whole test program, so an early return
    // from a test has to pass through Stop() as well.
    ~WellBehaved() { Stop(); }
    // May be called more than once, as the test does through the destructor: after the first join
    // the thread is no longer joinable. Once it returns the counters are final.
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    int Calls() const { return m_calls; }
    int Failures() const { return m_failures; }
    qint64 WorstMs() const { return m_worst; }

private:
    // One round is a write and then a read of channel 10. A failed write skips the read, yet the
    // round still counts as two calls and one failure.
    void Run() {
        uint32_t value = 0;
        while (!m_stop) {
            QElapsedTimer timer;
            timer.start();
            // Values travel as the raw 32 bits of a float, so 2.5f is sent as 0x40200000 and not
            // as the integer 2.
            const bool ok =
                m_values.WriteValue(m_session, 10, 0, std::bit_cast<uint32_t>(2.5f)) == S_OK &&
                m_values.ReadValue(10, 0, &value) == S_OK;
            // Half of the round's time stands for one call: a round of 300 ms is recorded as 150.
            // Loading and then storing loses no update, because only this thread writes the
            // counter.
            m_worst = std::max(m_worst.load(), timer.elapsed() / 2);
            m_calls += 2;
            if (!ok) ++m_failures;
            // The pause keeps this client a modest one and not a flood of its own.
            QThread::msleep(5);
        }
    }
    IChannelValue& m_values;
    const int32_t m_session;
    std::thread m_thread;
    // Written by the test's thread and read by the worker; the counters below go the other way.
    // All are atomic because they may be read while the worker runs.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_calls{0};
    std::atomic<int> m_failures{0};
    std::atomic<qint64> m_worst{0};
};

// Runs the real program as a child process for the length of a test. Declare it after the
// temporary folder, so that the process has ended before the folder it serves is removed.
class ServerProgram {
public:
    // True only once the process has started and its banner has been read, so a test may connect
    // right after it. The extra options go before the folder, which is the last argument.
    bool Start(const QStringList& extra, const QString& folder) {
        // The server's error output shows up in the test's own, while its standard output stays
        // readable here for the banner.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Freed memory goes back at once under AddressSanitizer, so that
        // the resident size shows what the server holds.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        // Options already set are kept and the new one is joined with a colon: "a=1" becomes
        // "a=1:quarantine_size_mb=0". With none set there is no leading colon.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("quarantine_size_mb=0"));
        m_process.setProcessEnvironment(env);
        m_process.start(
            QStringLiteral(SKENVAR_CHSERVER),
            QStringList{QStringLiteral("serve"), QStringLiteral("--port"), QString::number(port)} +
                extra + QStringList{folder});
        return m_process.waitForStarted() && !linktest::WaitForBanner(m_process).isEmpty();
    }
    // Asks politely first and kills after 5 seconds, so a hanging server cannot hang the suite.
    // The last wait collects a killed process, and returns at once if it has already finished.
    ~ServerProgram() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool Running() const { return m_process.state() == QProcess::Running; }
    qint64 Pid() const { return m_process.processId(); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(port); }

    // Chosen at construction, so Host() is valid even before Start(), and constant, so every
    // connection of a test goes to the same server.
    const uint16_t port = linktest::FreeLoopbackPort();

private:
    QProcess m_process;
};

// Connected as the owning editor, the base loaded and the operator in.
void OwnerLoggedIn(const QString& host, const RemoteLinkOptions& options,
                   ComPtr<IChannelValue>* values, int32_t* session) {
    // The order matters: loading a base ends the sessions, so the login comes last. The function
    // returns void because the ASSERT macros need that, and a failure here leaves only this
    // function; callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    QString why;
    ASSERT_EQ(CRemoteChannelClient::Connect(host, options, values, &why), S_OK)
        << why.toStdString();
    ASSERT_TRUE(values->As<IRemoteLinkState>()->IsOwner());
    int32_t code = -1;
    ASSERT_EQ((*values)->LoadChannelBase(1, QString(), QStringLiteral("Plant"), &code), S_OK);
    uint16_t rights = 0;
    ASSERT_EQ(values->As<IChannelLogin>()->Login(session, &rights, QStringLiteral("chief"),
                                                 QStringLiteral("s3cret")),
              S_OK);
}

// Takes the server's hello off the stream, so what a test reads next answers what it sent. Null
// when the connection fails, or when the first message is missing or of another kind; callers
// assert on it before use.
std::unique_ptr<RawPeer> Peer(uint16_t port) {
    auto peer = std::make_unique<RawPeer>();
    if (!peer->Connect(port)) return nullptr;
    const std::optional<linkwire::Message> hello = peer->Next();
    return hello && hello->kind == int64_t(Kind::Hello) ? std::move(peer) : nullptr;
}

}  // namespace

// The well-behaved client runs on its own thread through every phase below, so its failure count
// and worst time cover them all. They are judged only at the end, after it has been stopped.
TEST(LinkAttacks, TheServerProgramHoldsAndAWellBehavedClientKeepsItsLatency) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path()));
    // Nothing in the test writes this file. The server gets its path at the start and the owning
    // client the same path afterwards, which is what makes that client the owner.
    const QString keyFile = folder.filePath(QStringLiteral("control.key"));
    ServerProgram server;
    ASSERT_TRUE(server.Start({QStringLiteral("--control-key"), keyFile}, folder.path()));

    // The well-behaved client: the owning editor, logged in.
    RemoteLinkOptions options;
    options.controlKeyFile = keyFile;
    ComPtr<IChannelValue> values;
    int32_t session = -1;
    ASSERT_NO_FATAL_FAILURE(OwnerLoggedIn(server.Host(), options, &values, &session));
    WellBehaved client(*values, session);
    int32_t code = -1;

    // (The hostile server and the password in the clear are the two tests
    // below.)
    // One frame of each operation with no arguments, or a number where
    // bytes belong, and garbage frames: each ends its own connection.
    std::vector<QByteArray> frames;
    // Every operation number up to Op::Last is tried, so a new operation is covered by itself. One
    // that rightly takes no arguments has to join the exceptions below, or its empty frame is
    // answered and the count of dropped connections falls short.
    for (int op = 1; op <= int(Op::Last); ++op) {
        // Some ask nothing: for them an empty list is right.
        if (op != int(Op::GetResultNames) && op != int(Op::GetState) && op != int(Op::GetObjects) &&
            op != int(Op::ExchangeBlock) && op != int(Op::GetUserMessages))
            frames.push_back(Writer(op, 1).Frame());
        // Five plain numbers are too many for the operations that take nothing, and of the wrong
        // type where text or bytes are expected.
        frames.push_back((Writer(op, 1) << 7 << 7 << 7 << 7 << 7).Frame());
    }
    // A fixed seed gives the same garbage on each run, so a failure can be repeated.
    QRandomGenerator random(18);
    for (int i = 0; i < 150; ++i) {
        // bounded(200) yields 0 to 199, so a body has 1 to 200 bytes and is never empty.
        QByteArray body(1 + int(random.bounded(200)), Qt::Uninitialized);
        for (char& c : body) c = char(random.bounded(256));
        frames.push_back(linkwire::Framed(body));
    }
    int dropped = 0;
    for (const QByteArray& frame : frames) {
        // Each frame needs a connection of its own, since the one before it should have been
        // closed by the server.
        std::unique_ptr<RawPeer> peer = Peer(server.port);
        ASSERT_TRUE(peer);
        peer->Send(frame);
        dropped += peer->WaitClosed() ? 1 : 0;
    }
    EXPECT_EQ(dropped, int(frames.size()));
    ASSERT_TRUE(server.Running());

    // Frames announcing 256 MiB, each followed by 4 MiB, and connections
    // holding half of the largest request: the server holds no more than
    // the frames it takes.
    const qint64 rssBefore = ResidentKilobytes(server.Pid());
    // A failed reading of -1 would make the difference below meaningless, so the test stops here.
    ASSERT_GT(rssBefore, 0);
    std::vector<std::unique_ptr<RawPeer>> holding;
    // The oversized frames alone send 20 times 4 MiB, 80 MiB in all, while the growth allowed
    // below is 32 MiB. A server that kept what it was sent would go past the bound.
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<RawPeer> big = Peer(server.port);
        ASSERT_TRUE(big);
        // The length goes in front as four bytes, highest first: 10 00 00 00 is 268435456, or 256
        // MiB.
        QByteArray header(4, '\0');
        header[0] = 0x10;  // 0x10000000 bytes
        big->Socket().write(header + QByteArray(4 << 20, 'x'));
        // The connection has to end although the announced length never arrives: the server must
        // judge by the header and not wait for the rest.
        EXPECT_TRUE(big->WaitClosed()) << i;
        holding.push_back(Peer(server.port));
        ASSERT_TRUE(holding.back());
        // Only the two middle bytes are filled in, so this announces the limit exactly as long as
        // the limit is a multiple of 256 and below 16 MiB. Half of the body then follows and the
        // rest never does, which leaves the server waiting in the middle of a permitted frame.
        QByteArray half(4, '\0');
        half[1] = char((linkwire::kMaxRequestFrame >> 16) & 0xFF);
        half[2] = char((linkwire::kMaxRequestFrame >> 8) & 0xFF);
        holding.back()->Send(half + QByteArray(linkwire::kMaxRequestFrame / 2, 'y'));
    }
    // Measured while the half-sent requests are still open; they are let go only after the check,
    // or their share would be missing from it.
    const qint64 rssAfter = ResidentKilobytes(server.Pid());
    EXPECT_LT(rssAfter - rssBefore, 32 * 1024) << rssBefore << " kB before, " << rssAfter;
    holding.clear();

    // Control calls without a login: refused, and the base stays.
    ComPtr<IChannelValue> stranger;
    ASSERT_EQ(CRemoteChannelClient::Connect(server.Host(), {}, &stranger), S_OK);
    // These options name no control key, so this client is not the owner, and it has not logged in
    // either. Had the load gone through, the sessions would have ended and the well-behaved client
    // would report failures.
    EXPECT_EQ(stranger->LoadChannelBase(1, QString(), QStringLiteral("Plant"), &code),
              E_ACCESSDENIED);
    EXPECT_EQ(code, kLoadDenied);
    EXPECT_EQ(stranger->StartCalculation(1, &code), E_ACCESSDENIED);
    EXPECT_EQ(code, kCalcDenied);
    EXPECT_EQ(stranger->StopCalculation(1), E_ACCESSDENIED);
    std::unique_ptr<RawPeer> curious = Peer(server.port);
    ASSERT_TRUE(curious);
    // Asking for the names needs no login. Field 0 of a reply is the result code and field 1 here
    // the base's name, so a folder would show as a third field.
    curious->SendFrame(Writer(int64_t(Op::GetResultNames), 1));
    const std::optional<linkwire::Message> names = curious->NextReply();
    ASSERT_TRUE(names);
    QString name;
    EXPECT_TRUE(names->Text(1, 100, &name));
    EXPECT_EQ(name, QStringLiteral("Plant"));
    EXPECT_EQ(names->Count(), 2u);  // no folder
    curious.reset();

    // 60 wrong logins from 20 connections, all sent at once.
    std::vector<std::unique_ptr<RawPeer>> flood;
    // The guesses run from guess0 to guess59 (i * 3 + j), so no two are alike. The three frames of
    // a connection go out in one piece, before any of them can be answered.
    for (int i = 0; i < 20; ++i) {
        flood.push_back(Peer(server.port));
        ASSERT_TRUE(flood.back());
        QByteArray three;
        for (int j = 0; j < 3; ++j)
            three += (Writer(int64_t(Op::Login), j + 1)
                      << QStringLiteral("chief") << QStringLiteral("guess%1").arg(i * 3 + j))
                         .Frame();
        flood.back()->Send(three);
    }
    int refused = 0, busy = 0, answered = 0;
    for (auto& peer : flood) {
        for (int j = 0; j < 3; ++j) {
            // The long wait leaves time for the logins that are really tried, each of which costs
            // a key derivation. A missing reply ends the reading for this peer, and the total of
            // 60 then fails.
            const std::optional<linkwire::Message> reply = peer->NextReply(30000);
            int32_t hr = 0;
            if (!reply || !reply->Int(0, &hr)) break;
            ++answered;
            refused += hr == CHANNELBASE_E_LOGINREFUSED ? 1 : 0;
            busy += hr == CHANNELBASE_E_BUSY ? 1 : 0;
        }
    }
    EXPECT_EQ(answered, 60);
    // With 60 answers this also shows that no guess was let in: a success would count as answered
    // but as neither refused nor busy.
    EXPECT_EQ(refused + busy, 60);
    // Most were not even tried: the derivations waiting are capped.
    EXPECT_GT(busy, refused);

    // Stopped before the counters are read, and before the channel is read back, so that no write
    // is under way at that moment.
    client.Stop();
    EXPECT_TRUE(server.Running());
    // Without this a client that hardly ran would pass the two checks below for want of calls.
    // More than 20 calls means at least 11 rounds.
    EXPECT_GT(client.Calls(), 20);
    EXPECT_EQ(client.Failures(), 0);
    EXPECT_LT(client.WorstMs(), kLatencyBoundMs);
    // Its last write stands.
    uint32_t raw = 0;
    EXPECT_EQ(values->ReadValue(10, 0, &raw), S_OK);
    EXPECT_EQ(raw, std::bit_cast<uint32_t>(2.5f));
}

// Together 620 connections are held open here: 300 that have asked something and 320 that have
// not. Two editors then have to get in while they stand.
TEST(LinkAttacks, ConnectionsHeldIdleKeepNoEditorOut) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path()));
    const QString keyFile = folder.filePath(QStringLiteral("control.key"));
    ServerProgram server;
    ASSERT_TRUE(server.Start({QStringLiteral("--control-key"), keyFile}, folder.path()));
    RemoteLinkOptions owner;
    owner.controlKeyFile = keyFile;
    {
        // Loads the base once and drops the connection at the end of the block. The editors below
        // log in without loading, so they rely on the base staying loaded after its owner has
        // gone.
        ComPtr<IChannelValue> values;
        int32_t session = -1;
        ASSERT_NO_FATAL_FAILURE(OwnerLoggedIn(server.Host(), owner, &values, &session));
    }

    // More connections than the server has places, all from the editors'
    // own address, each asking once and then holding; and 8 more addresses
    // holding 40 each without a word.
    std::vector<std::unique_ptr<RawPeer>> asking, silent;
    for (int i = 0; i < 300; ++i) {
        asking.push_back(Peer(server.port));
        ASSERT_TRUE(asking.back()) << i;
        asking.back()->SendFrame(Writer(int64_t(Op::GetState), 1));
    }
    for (int a = 2; a <= 9; ++a) {
        for (int i = 0; i < 40; ++i) {
            auto peer = std::make_unique<RawPeer>();
            ASSERT_TRUE(peer->Connect(server.port, 5000,
                                      QHostAddress(QStringLiteral("127.0.0.%1").arg(a))));
            // Reading the hello proves that the server itself has taken the connection, and not
            // just the system's queue of waiting ones.
            ASSERT_TRUE(peer->Next()) << a << ' ' << i;
            silent.push_back(std::move(peer));
        }
    }

    // The owning editor and another editor's operator still get in, each
    // within a bounded time.
    for (const RemoteLinkOptions& options : {owner, RemoteLinkOptions()}) {
        // The time covers connecting, the login with its key derivation, and one write.
        QElapsedTimer timer;
        timer.start();
        ComPtr<IChannelValue> values;
        QString why;
        ASSERT_EQ(CRemoteChannelClient::Connect(server.Host(), options, &values, &why), S_OK)
            << why.toStdString();
        int32_t session = -1;
        uint16_t rights = 0;
        ASSERT_EQ(values.As<IChannelLogin>()->Login(&session, &rights, QStringLiteral("chief"),
                                                    QStringLiteral("s3cret")),
                  S_OK);
        EXPECT_EQ(values->WriteValue(session, 10, 0, std::bit_cast<uint32_t>(4.0f)), S_OK);
        EXPECT_LT(timer.elapsed(), kLoginBoundMs);
    }
    // Those that never asked anything are let go.
    int closed = 0;
    // Only the silent peers are counted. Those that asked for the state are still held, and
    // nothing is claimed about them.
    for (auto& peer : silent) closed += peer->WaitClosed(15000) ? 1 : 0;
    EXPECT_EQ(closed, int(silent.size()));
    EXPECT_TRUE(server.Running());
}

TEST(LinkAttacks, ALocalLoginFloodFromManyAddressesLeavesRightLoginsTheirTurn) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path()));
    const QString keyFile = folder.filePath(QStringLiteral("control.key"));
    ServerProgram server;
    ASSERT_TRUE(server.Start({QStringLiteral("--control-key"), keyFile}, folder.path()));
    RemoteLinkOptions owner;
    owner.controlKeyFile = keyFile;
    {
        ComPtr<IChannelValue> values;
        int32_t session = -1;
        ASSERT_NO_FATAL_FAILURE(OwnerLoggedIn(server.Host(), owner, &values, &session));
    }

    // 32 loopback addresses, as a local user has them, each with 10
    // guesses queued: more than the server lets wait in all.
    std::vector<std::unique_ptr<RawPeer>> flood;
    for (int a = 2; a <= 33; ++a) {
        auto peer = std::make_unique<RawPeer>();
        ASSERT_TRUE(
            peer->Connect(server.port, 5000, QHostAddress(QStringLiteral("127.0.0.%1").arg(a))));
        ASSERT_TRUE(peer->Next());
        QByteArray frames;
        for (int j = 0; j < 10; ++j)
            frames += (Writer(int64_t(Op::Login), j + 1)
                       << QStringLiteral("chief") << QStringLiteral("guess%1").arg(j))
                          .Frame();
        peer->Send(frames);
        flood.push_back(std::move(peer));
    }
    // Gives the server time to read the guesses and fill its queue. Without it the right logins
    // might arrive first and meet no flood at all.
    QThread::msleep(500);

    // Right logins from 127.0.0.1, of another editor and of the owning
    // one, go through, within a bounded time.
    for (const RemoteLinkOptions& options : {RemoteLinkOptions(), owner}) {
        QElapsedTimer timer;
        timer.start();
        ComPtr<IChannelValue> values;
        ASSERT_EQ(CRemoteChannelClient::Connect(server.Host(), options, &values), S_OK);
        int32_t session = -1;
        uint16_t rights = 0;
        EXPECT_EQ(values.As<IChannelLogin>()->Login(&session, &rights, QStringLiteral("chief"),
                                                    QStringLiteral("s3cret")),
                  S_OK);
        EXPECT_LT(timer.elapsed(), kLoginBoundMs);
    }
    // The flood was answered, busy or refused, and none got in.
    int answered = 0;
    for (auto& peer : flood) {
        // Only the first reply of each peer is looked at, so the count is compared with the 32
        // peers and not with the 320 guesses. A missing reply, or any other result, success
        // included, leaves the count short.
        const std::optional<linkwire::Message> reply = peer->NextReply();
        int32_t hr = 0;
        if (reply && reply->Int(0, &hr) &&
            (hr == CHANNELBASE_E_BUSY || hr == CHANNELBASE_E_LOGINREFUSED))
            ++answered;
    }
    EXPECT_EQ(answered, int(flood.size()));
    EXPECT_TRUE(server.Running());
}

// The second editor has every right it needs, so the refusals below come from the names alone.
TEST(LinkAttacks, AControlOperatorsRefusedLoadChangesNothing) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path()));
    const QString keyFile = folder.filePath(QStringLiteral("control.key"));
    ServerProgram server;
    ASSERT_TRUE(server.Start({QStringLiteral("--control-key"), keyFile}, folder.path()));
    RemoteLinkOptions options;
    options.controlKeyFile = keyFile;
    ComPtr<IChannelValue> owner;
    int32_t ownerSession = -1;
    ASSERT_NO_FATAL_FAILURE(OwnerLoggedIn(server.Host(), options, &owner, &ownerSession));
    int32_t code = -1;
    // Started so that there is a calculation which a wrongly accepted load could disturb; the stop
    // at the end has to succeed.
    ASSERT_EQ(owner->StartCalculation(1, &code), S_OK);

    // Another editor, its operator holding the control right.
    ComPtr<IChannelValue> other;
    ASSERT_EQ(CRemoteChannelClient::Connect(server.Host(), {}, &other), S_OK);
    int32_t session = -1;
    uint16_t rights = 0;
    ASSERT_EQ(other.As<IChannelLogin>()->Login(&session, &rights, QStringLiteral("chief"),
                                               QStringLiteral("s3cret")),
              S_OK);
    // A base the text before the NUL names: loading it would end the
    // sessions.
    ASSERT_TRUE(QFile::copy(folder.filePath(QStringLiteral("Plant.chb")),
                            folder.filePath(QStringLiteral("pl.chb"))));
    // Four names reach for another folder, with either kind of slash, and one hides a NUL. Its
    // length of 6 is given explicitly, because fromLatin1 would otherwise stop at the NUL and
    // leave the harmless "pl".
    const QString names[] = {QStringLiteral("../plant"), QStringLiteral("..\\Plant"),
                             QStringLiteral("/etc/passwd"), QStringLiteral("sub/../../Plant"),
                             QString::fromLatin1("pl\0ant", 6)};
    for (const QString& text : names) {
        // For the failure messages only: the NUL is spelled out so that it does not cut the
        // printed name short.
        const std::string name =
            QString(text).replace(QChar(0), QStringLiteral("\\0")).toStdString();
        // Reset in each round, so that a code left from the name before cannot pass for this
        // one's.
        code = -1;
        EXPECT_EQ(other->LoadChannelBase(1, QString(), text, &code), CHANNELBASE_E_LOADFAILED)
            << name;
        EXPECT_EQ(code, kLoadBadArguments) << name;
        // Both sessions, the base and the calculation are as they were.
        for (auto [values, id] : {std::pair{owner.Get(), ownerSession}, {other.Get(), session}})
            EXPECT_EQ(values->WriteValue(id, 10, 0, std::bit_cast<uint32_t>(3.0f)), S_OK) << name;
        // Asks the server which base it has now. Had the name been cut at the NUL, this would give
        // "pl".
        QString loaded;
        ComPtr<IUnknown> result;
        ASSERT_EQ(other->GetResultObject(result.Put()), S_OK) << name;
        result.As<IChannelBaseResult>()->GetChannelBaseName(&loaded);
        EXPECT_EQ(loaded, QStringLiteral("Plant")) << name;
    }
    EXPECT_EQ(owner->StopCalculation(1), S_OK);
    EXPECT_TRUE(server.Running());
}

namespace {

// A server of the test's own that sends what its script says to every
// client, then closes the link.
class HostileServer {
public:
    // The server needs a thread with an event loop of its own, since the test's thread is blocked
    // inside the client's Connect and could not accept anything. The blocking call makes the
    // constructor return only once the server listens and the port is known.
    explicit HostileServer(QByteArray script) : m_script(std::move(script)) {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                // Created inside the call, so that it and its sockets belong to the thread whose
                // event loop serves them.
                m_server = new QTcpServer(m_context);
                m_server->listen(QHostAddress::LocalHost, 0);
                port = m_server->serverPort();
                QObject::connect(m_server, &QTcpServer::newConnection, m_context, [this] {
                    // One signal may stand for several waiting connections, so all of them are
                    // taken.
                    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                        // The script is sent once, without waiting for the client to speak, and
                        // the socket then stays open. So it falls to the client to end the link
                        // over what it has read.
                        socket->write(m_script);
                        // What the client asks goes unanswered but read.
                        QObject::connect(socket, &QIODevice::readyRead, socket,
                                         [socket] { socket->readAll(); });
                        QObject::connect(socket, &QAbstractSocket::disconnected, socket,
                                         &QObject::deleteLater);
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~HostileServer() {
        // The context takes the server and its sockets with it, and they must be deleted in the
        // thread they live in. This has to come before quit(): with the event loop gone, the
        // blocking call would never return.
        QMetaObject::invokeMethod(
            m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    uint16_t port = 0;

private:
    QByteArray m_script;
    QThread m_thread;
    QObject* m_context = nullptr;
    QTcpServer* m_server = nullptr;
};

// A hello the client accepts, so that what follows it in a script is what gets tested. The last
// number tells whether the server claims TLS; it is 0 here because the link is plain.
QByteArray Hello() {
    return (Writer(int64_t(Kind::Hello), 0) << linkwire::kVersion << QByteArray(16, 'n') << 0)
        .Frame();
}

}  // namespace

TEST(LinkAttacks, AHostileServerEndsItsLinkAndNeverTheClient) {
    EnsureApp();
    QByteArray announce(4, '\0');
    announce[0] = 0x10;
    // The first three scripts fail in the hello, so Connect itself must fail. The others start
    // with a good hello and break a rule only afterwards. In the last one 0x9f opens a CBOR array
    // without a stated length, and the byte that should end it never comes.
    const struct {
        const char* what;
        QByteArray script;
        bool connects;  // the hello passes
    } cases[] = {
        {"garbage for a hello", QByteArray("HTTP/1.1 200 OK\r\n\r\n"), false},
        {"a hello of another version",
         (Writer(int64_t(Kind::Hello), 0) << 99 << QByteArray(16, 'n') << 0).Frame(), false},
        {"a hello that claims TLS",
         (Writer(int64_t(Kind::Hello), 0) << linkwire::kVersion << QByteArray(16, 'n') << 1)
             .Frame(),
         false},
        {"256 MiB announced", Hello() + announce + QByteArray(1000, 'x'), true},
        {"a second hello", Hello() + Hello(), true},
        {"a message kind it does not know", Hello() + (Writer(0x7FFF, 0) << 1).Frame(), true},
        {"a reply to no call", Hello() + (Writer(int64_t(Kind::Reply), 99) << 0).Frame(), true},
        {"a tick with an argument", Hello() + (Writer(int64_t(Kind::Tick), 0) << 1).Frame(), true},
        {"a frame that is no CBOR", Hello() + linkwire::Framed("\x9f\x01"), true},
    };
    for (const auto& c : cases) {
        HostileServer hostile(c.script);
        RemoteLinkOptions options;
        // Keeps a case short if the client should wait for something that never comes.
        options.connectTimeoutMs = 2000;
        options.callTimeoutMs = 2000;
        ComPtr<IChannelValue> values;
        QString why;
        const HRESULT hr = CRemoteChannelClient::Connect(
            QStringLiteral("127.0.0.1:%1").arg(hostile.port), options, &values, &why);
        // A refused hello must also leave a reason for the user, not only a result code.
        if (!c.connects) {
            EXPECT_EQ(hr, CHANNELBASE_E_LINKFAILED) << c.what;
            EXPECT_FALSE(why.isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(hr, S_OK) << c.what;
        ComPtr<IRemoteLinkState> state = values.As<IRemoteLinkState>();
        // Connect may return before the bad message behind the hello has been read, so the end of
        // the link is awaited for up to 100 times 20 ms, or 2 seconds.
        for (int i = 0; i < 100 && state->LinkAlive(); ++i) QThread::msleep(20);
        EXPECT_FALSE(state->LinkAlive()) << c.what;
        EXPECT_FALSE(state->LinkFailure().isEmpty()) << c.what;
        // Calls fail at once, without waiting for a reply.
        QElapsedTimer timer;
        timer.start();
        uint32_t raw = 0;
        EXPECT_EQ(values->ReadValue(10, 0, &raw), CHANNELBASE_E_LINKFAILED) << c.what;
        // The bound lies below the call timeout of 2000 ms, so a call that sat out its timeout
        // would be caught.
        EXPECT_LT(timer.elapsed(), 1000) << c.what;
    }
}

TEST(LinkTls, TheLinkIsEncryptedAndTheServerAuthenticated) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path()));
    // Throwaway certificates: the server's, and another one.
    ASSERT_TRUE(linktest::MakeCertificate(folder.path(), QStringLiteral("server")));
    ASSERT_TRUE(linktest::MakeCertificate(folder.path(), QStringLiteral("other")));
    const QString keyFile = folder.filePath(QStringLiteral("control.key"));
    ServerProgram server;
    ASSERT_TRUE(
        server.Start({QStringLiteral("--cert"), folder.filePath(QStringLiteral("server.crt")),
                      QStringLiteral("--key"), folder.filePath(QStringLiteral("server.key")),
                      QStringLiteral("--control-key"), keyFile},
                     folder.path()));
    // Stands between client and server and records what passes, so the client is given the relay's
    // port and not the server's.
    linktest::Relay relay(server.port);
    const QString host = QStringLiteral("127.0.0.1:%1").arg(relay.port);

    RemoteLinkOptions options;
    options.trustedCertificate = folder.filePath(QStringLiteral("server.crt"));
    options.controlKeyFile = keyFile;
    ComPtr<IChannelValue> values;
    int32_t session = -1;
    ASSERT_NO_FATAL_FAILURE(OwnerLoggedIn(host, options, &values, &session));
    uint32_t raw = 0;
    ASSERT_EQ(values->ReadValue(10, 0, &raw), S_OK);
    // Nothing has written to the channel yet, so this is the value from the base file, and it
    // shows that calls work over TLS.
    EXPECT_EQ(raw, std::bit_cast<uint32_t>(1.0f));
    // Closes the link before the recording is examined, and empties the pointer for the attempts
    // below.
    values.Reset();
    // All of it crossed the relay, none of it readable.
    const QByteArray recorded = relay.Recorded();
    // An empty recording would contain no password either, so the checks below mean something only
    // if traffic went through the relay.
    EXPECT_GT(recorded.size(), 1000);
    EXPECT_FALSE(recorded.contains("s3cret"));
    // The password as UTF-16 with the low byte first, as a QString holds it on common machines: 6
    // letters with 5 zero bytes between them are 11 bytes. The zeros are written with three octal
    // digits so that the "3" is not read as part of the escape.
    EXPECT_FALSE(recorded.contains(QByteArray("s\0003\000c\000r\000e\000t", 11)));
    EXPECT_FALSE(recorded.contains("chief"));
    EXPECT_FALSE(recorded.contains("Plant"));

    // A server that shows another certificate than the one trusted is no
    // server of ours; without TLS on our side the link does not come up.
    QString why;
    options.trustedCertificate = folder.filePath(QStringLiteral("other.crt"));
    EXPECT_EQ(CRemoteChannelClient::Connect(host, options, &values, &why),
              CHANNELBASE_E_LINKFAILED);
    // The reason has to name TLS; otherwise a relay that no longer answered would pass for a
    // rejected certificate.
    EXPECT_TRUE(why.startsWith(QStringLiteral("TLS"))) << why.toStdString();
    options.trustedCertificate.clear();
    // The client now speaks plainly to a server that expects a handshake, so the wait is cut short
    // in case neither gets an answer.
    options.connectTimeoutMs = 2000;
    EXPECT_EQ(CRemoteChannelClient::Connect(host, options, &values, &why),
              CHANNELBASE_E_LINKFAILED);
}

TEST(LinkTls, ConnectionsStalledInTheirHandshakeKeepNoEditorOut) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path()));
    ASSERT_TRUE(linktest::MakeCertificate(folder.path(), QStringLiteral("server")));
    const QString keyFile = folder.filePath(QStringLiteral("control.key"));
    ServerProgram server;
    ASSERT_TRUE(
        server.Start({QStringLiteral("--cert"), folder.filePath(QStringLiteral("server.crt")),
                      QStringLiteral("--key"), folder.filePath(QStringLiteral("server.key")),
                      QStringLiteral("--control-key"), keyFile},
                     folder.path()));
    RemoteLinkOptions options;
    options.trustedCertificate = folder.filePath(QStringLiteral("server.crt"));
    options.controlKeyFile = keyFile;
    {
        ComPtr<IChannelValue> values;
        int32_t session = -1;
        ASSERT_NO_FATAL_FAILURE(OwnerLoggedIn(server.Host(), options, &values, &session));
    }
    // More connections than the server has places, none of them beginning
    // its handshake.
    std::vector<std::unique_ptr<RawPeer>> stalled;
    for (int i = 0; i < 300; ++i) {
        // Connected directly and not through Peer(), which would wait for a hello; these only open
        // the connection and send nothing.
        stalled.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(stalled.back()->Connect(server.port)) << i;
    }
    // Leaves the server a moment to take in the connections before the editors try.
    QThread::msleep(200);
    // Two editors, the owner and one without the control key. The second is a copy of the same
    // options, so it still trusts the server's certificate and differs in the key alone.
    for (const RemoteLinkOptions& editor : {options, [&] {
                                                RemoteLinkOptions other = options;
                                                other.controlKeyFile.clear();
                                                return other;
                                            }()}) {
        QElapsedTimer timer;
        timer.start();
        ComPtr<IChannelValue> values;
        QString why;
        ASSERT_EQ(CRemoteChannelClient::Connect(server.Host(), editor, &values, &why), S_OK)
            << why.toStdString();
        int32_t session = -1;
        uint16_t rights = 0;
        EXPECT_EQ(values.As<IChannelLogin>()->Login(&session, &rights, QStringLiteral("chief"),
                                                    QStringLiteral("s3cret")),
                  S_OK);
        EXPECT_LT(timer.elapsed(), kLoginBoundMs);
    }
    EXPECT_TRUE(server.Running());
}

TEST(LinkTls, AKeyThatIsNotTheCertificatesIsRefusedAtStart) {
    EnsureApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(WriteBase(folder.path()));
    // Both keys of the same kind, so only the keys themselves differ.
    ASSERT_TRUE(linktest::MakeCertificate(folder.path(), QStringLiteral("server")));
    ASSERT_TRUE(linktest::MakeCertificate(folder.path(), QStringLiteral("other")));
    // Started directly and not through ServerProgram, which waits for a banner; this process is
    // expected to exit, and its error output must stay readable here.
    QProcess server;
    server.start(QStringLiteral(SKENVAR_CHSERVER),
                 {QStringLiteral("serve"), QStringLiteral("--port"),
                  QString::number(linktest::FreeLoopbackPort()), QStringLiteral("--cert"),
                  folder.filePath(QStringLiteral("server.crt")), QStringLiteral("--key"),
                  folder.filePath(QStringLiteral("other.key")), QStringLiteral("--control-key"),
                  folder.filePath(QStringLiteral("control.key")), folder.path()});
    // A server still running after 30 seconds has accepted the pair. It is killed first, because
    // FAIL() leaves the test at once.
    if (!server.waitForFinished(30000)) {
        server.kill();
        server.waitForFinished(5000);
        FAIL() << "the server took the pair and served";
    }
    // A crash would also end the process, so the exit has to be a normal one with a code other
    // than zero.
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(server.exitCode(), 0);
    EXPECT_FALSE(server.readAllStandardOutput().contains("listening"));
    const QByteArray why = server.readAllStandardError();
    EXPECT_TRUE(why.contains("does not belong to the certificate")) << why.data();
}
