// The application's link to the Channel Base Server: which path a
// connection takes, what a failed connection tells, the operator's login,
// logout and rights, the login again after a base load, and the Login
// dialog's state.

#include "shell/serverlink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <bit>
#include <thread>
#include <vector>

#include "platform/ui/prompts.h"
#include "shell/appstate.h"
#include "shell/serverchannelaccess.h"
#include "suite/channelbasefile.h"
#include "suite/channelbaseserver.h"
#include "suite/linkwire.h"
#include "suite/remoteclient.h"
#include "suite/remoteserver.h"
#include "tests/common/linkservers.h"

namespace {

// One analog channel and two operators. The two numbers after each password are the screen rights
// and the command rights: "chief" has 0x03 and 0x81, "blind" has no screen rights but all the
// command rights. The tests below check these values.
QString BaseText() {
    return QStringLiteral(
               "channelbase 1\n"
               "object 1 \"Plant\"\n"
               "channel 10 \"Level\" analog value=0\n") +
           ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("s3cret"), 0x03,
                                         0x81, kMinPasswordIterations) +
           u'\n' +
           ChannelBaseFile::OperatorLine(QStringLiteral("blind"), QStringLiteral("pw"), 0x00, 0xFF,
                                         kMinPasswordIterations) +
           u'\n';
}

// A remote server that answers every call with "not ready".
class NotReadyTransport final : public IRemoteTransport {
public:
    // The reply carries the number of the call it answers, then S_OK, then 0: the call itself went
    // through, and the zero is what says "not ready". This differs from a link that gives no reply
    // at all.
    std::optional<linkwire::Message> Call(const QByteArray&, int64_t call) override {
        return linkwire::Parse(
            (linkwire::Writer(int64_t(linkwire::Kind::Reply), call) << int64_t(S_OK) << 0).Body());
    }
    // The handlers are dropped, so this transport cannot report a lost link.
    void SetHandlers(std::function<void()>, std::function<void(const QString&)>) override {}
};

// A link to a service in process, which the test can end as a network would.
class ServiceTransport final : public IRemoteTransport {
public:
    explicit ServiceTransport(CRemoteChannelService& service) : m_service(service) {
        // Each transport gets the next number, beginning with 1, so the service sees a link made
        // after a loss as a new peer and not as the old one come back.
        m_peer.id = ++s_peers;
        m_peer.owner = true;
    }
    // Also runs for a link already ended by Lose, so the service can be told twice about the same
    // peer.
    ~ServiceTransport() override { m_service.PeerGone(m_peer); }
    std::optional<linkwire::Message> Call(const QByteArray& body, int64_t) override {
        // Once the link is lost, each call ends here without reaching the service, and the client
        // gets no reply to work with.
        if (m_gone) return std::nullopt;
        // The service handles the request at once and on the caller's thread. The body has to be a
        // well-formed message, because the result of parsing it is used without a check.
        const std::optional<QByteArray> reply = m_service.Handle(m_peer, *linkwire::Parse(body));
        return reply ? linkwire::Parse(*reply) : std::nullopt;
    }
    void SetHandlers(std::function<void()>, std::function<void(const QString&)> lost) override {
        // Only the second handler, the one for a lost link, is kept; the first is ignored.
        m_lost = std::move(lost);
    }
    // The server went.
    void Lose(const QString& reason) {
        // Set before anyone is told, so that a call made while the service or the handler deals
        // with the loss already fails.
        m_gone = true;
        m_service.PeerGone(m_peer);
        // The handler runs on the thread that called Lose. A test can thus deliver the news from a
        // thread other than the link's own.
        if (m_lost) m_lost(reason);
    }

private:
    static inline uint64_t s_peers = 0;
    // Held by reference, and the destructor calls into it, so the service must outlive each
    // transport made for it.
    CRemoteChannelService& m_service;
    LinkPeer m_peer;
    bool m_gone = false;
    std::function<void(const QString&)> m_lost;
};

// Hands out stand-in servers and tells which path asked.
class FakeFactory final : public IChannelServerFactory {
public:
    // The outcome CreateRemote plays. Whole gives both interfaces and Served does so over a link
    // to the test's own service; NotReady also succeeds, but its calls are answered "not ready".
    // WithoutBase, Unreachable and Refused fail, and of these only Refused supplies a text saying
    // why.
    enum class Remote { Whole, WithoutBase, NotReady, Unreachable, Refused, Served };

    explicit FakeFactory(const QString& folder) : m_folder(folder) {}
    HRESULT CreateLocal(ComPtr<IChannelValue>* out) override {
        ++locals;
        *out = NewServer().As<IChannelValue>();
        return S_OK;
    }
    HRESULT CreateRemote(const QString& host, ComPtr<IChannelValue>* values,
                         ComPtr<IChannelBase>* base, QString* why) override {
        // Recorded before the outcome is chosen, so the list shows failed attempts as well as
        // connections made.
        hosts.push_back(host);
        if (remote == Remote::Served) {
            auto transport = std::make_unique<ServiceTransport>(*service);
            // Taken before the move below hands the transport to the client. The pointer is good
            // only as long as that client lives.
            lastTransport = transport.get();
            auto client = MakeCom<CRemoteChannelClient>(std::move(transport));
            *values = client.As<IChannelValue>();
            *base = client.As<IChannelBase>();
            return S_OK;
        }
        if (remote == Remote::Refused) {
            *why = QStringLiteral("Connection refused");
            return CHANNELBASE_E_LINKFAILED;
        }
        // Fails with a code and no text, which leaves the link only the code to show.
        if (remote == Remote::Unreachable) return HRESULT(0x800706BAu);
        if (remote == Remote::NotReady) {
            auto client = MakeCom<CRemoteChannelClient>(std::make_unique<NotReadyTransport>());
            *values = client.As<IChannelValue>();
            *base = client.As<IChannelBase>();
            return S_OK;
        }
        ComPtr<CChannelBaseServer> server = NewServer();
        *values = server.As<IChannelValue>();
        // The values interface has already been handed out when this fails, so the link must give
        // it up again and not count as half connected.
        if (remote == Remote::WithoutBase) return E_NOINTERFACE;
        *base = server.As<IChannelBase>();
        return S_OK;
    }

    Remote remote = Remote::Whole;
    int locals = 0;
    QStringList hosts;
    // Served: clients of this service, each over a link the test can end.
    CRemoteChannelService* service = nullptr;
    ServiceTransport* lastTransport = nullptr;

private:
    // Makes a new server for each connection, with the base "Plant" loaded from the folder. The
    // fixture therefore has to write Plant.chb before it connects.
    ComPtr<CChannelBaseServer> NewServer() {
        ComPtr<CChannelBaseServer> server = MakeCom<CChannelBaseServer>();
        int32_t code = -1;
        server->LoadChannelBase(1, m_folder, QStringLiteral("Plant"), &code);
        return server;
    }
    QString m_folder;
};

// Records what the link reports to its host, so that tests can check both the calls and their
// order.
class FakeHost final : public IServerLinkHost {
public:
    IPrompts& Prompts() override { return prompts; }
    // Answers an empty string for each id, so the words that tests look for in messages don't come
    // from here.
    QString LoadString(uint32_t) const override { return {}; }
    void ShowSystemError(HRESULT code) override { systemErrors.push_back(code); }
    CNode* SelectedNode() override { return nullptr; }
    void ChannelAccessChanged(IChannelAccess* access) override {
        // Keeps the latest access, which is null once the link withdraws it; accessChanges keeps
        // the whole sequence, nulls included.
        this->access = access;
        accessChanges.push_back(access);
    }
    void LinkLost() override { ++lostLinks; }

    ScriptedPrompts prompts;
    int lostLinks = 0;
    std::vector<HRESULT> systemErrors;
    IChannelAccess* access = nullptr;
    std::vector<IChannelAccess*> accessChanges;
};

// A link with a fake factory and a fake host over a real base file. The members are destroyed in
// reverse order, so m_link goes first and the state and host it was given are still there while it
// shuts down.
class ServerLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            // Static because Qt goes on using argc and argv for the life of the application, which
            // is left alive on purpose for the tests that follow.
            static int argc = 1;
            static char name[] = "test_shell";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        ASSERT_TRUE(m_dir.isValid());
        QFile file(QDir(m_dir.path()).filePath(QStringLiteral("Plant.chb")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(BaseText().toUtf8()), 0);
        file.close();
        auto factory = std::make_unique<FakeFactory>(m_dir.path());
        // Taken before ownership moves to the link; tests use it to choose the remote outcome and
        // to read which hosts were asked for.
        m_factory = factory.get();
        m_link = std::make_unique<CServerLink>(m_state, m_host, std::move(factory));
    }
    // The steps that have to come before a login: connect first, then fetch the login interfaces
    // from the server reached.
    void Connect() {
        ASSERT_TRUE(m_link->ConnectChannelServer());
        m_link->QueryLoginInterfaces();
    }
    size_t Messages() const { return m_host.prompts.ShownMessages().size(); }

    QTemporaryDir m_dir;
    CSvAppState m_state;
    FakeHost m_host;
    FakeFactory* m_factory = nullptr;
    std::unique_ptr<CServerLink> m_link;
};

}  // namespace

TEST_F(ServerLinkTest, TheCommandLineHostIsUsedOnceAndTheHostListAfterIt) {
    // Nothing named: in process.
    Connect();
    EXPECT_EQ(m_factory->locals, 1);
    EXPECT_EQ(m_state.connectedHost, QStringLiteral("Local"));
    EXPECT_FALSE(m_state.commandLineHostPending);
    ASSERT_NE(m_host.access, nullptr);

    // The S switch's host, once; then the host list's entry.
    m_state.commandLineHost = QStringLiteral("plant:2001");
    // The host name alone is not enough; this flag makes the next connection prefer it to the host
    // list.
    m_state.commandLineHostPending = true;
    m_link->hostList = {QStringLiteral("backup")};
    m_link->hostIndex = 0;
    // The first call uses "plant:2001" and clears the flag. The second, with nothing else changed,
    // falls through to entry 0 of the host list, "backup".
    Connect();
    Connect();
    EXPECT_EQ(m_factory->hosts, (QStringList{"plant:2001", "backup"}));
    EXPECT_EQ(m_state.connectedHost, QStringLiteral("backup"));

    // "Local", in any case, or an empty name is the in-process server.
    m_link->hostList = {QStringLiteral("LOCAL")};
    Connect();
    m_link->hostList = {QString()};
    Connect();
    // The first connection, "LOCAL" and the empty name make three. The remote list stays at two,
    // so neither name was passed on as a host.
    EXPECT_EQ(m_factory->locals, 3);
    EXPECT_EQ(m_factory->hosts.size(), 2);
}

TEST_F(ServerLinkTest, ARemoteServerWithoutChannelBaseOrNotReadyIsNoConnection) {
    m_link->hostList = {QStringLiteral("far")};
    m_link->hostIndex = 0;
    // A failure is told in exactly one of two ways: as a system error with its code, or as a
    // message that names the server. The second column says which one to expect. Refused stands
    // last because the check after the loop reads the last message shown.
    const struct {
        FakeFactory::Remote remote;
        HRESULT systemError;  // 0: a message instead
    } cases[] = {
        {FakeFactory::Remote::WithoutBase, E_NOINTERFACE},
        {FakeFactory::Remote::Unreachable, HRESULT(0x800706BAu)},
        {FakeFactory::Remote::NotReady, 0},
        {FakeFactory::Remote::Refused, 0},
    };
    for (const auto& c : cases) {
        m_host.systemErrors.clear();
        // The prompts keep their messages from case to case, so each case compares against the
        // count at its start.
        const size_t messages = Messages();
        m_factory->remote = c.remote;
        // NotReady fails here too, although its factory call succeeds: getting the interfaces is
        // not enough, the server must also say that it is ready.
        EXPECT_FALSE(m_link->ConnectChannelServer());
        EXPECT_FALSE(m_link->IsConnected());
        EXPECT_EQ(m_link->Base(), nullptr);
        EXPECT_TRUE(m_state.connectedHost.isEmpty());
        if (c.systemError) {
            EXPECT_EQ(m_host.systemErrors, std::vector<HRESULT>{c.systemError});
            EXPECT_EQ(Messages(), messages);
        } else {
            EXPECT_TRUE(m_host.systemErrors.empty());
            ASSERT_EQ(Messages(), messages + 1);
            // The message names the server.
            EXPECT_TRUE(m_host.prompts.ShownMessages().back().text.contains(QStringLiteral("far")));
        }
    }
    // The reason the factory gave for the refusal is part of the message shown to the user.
    EXPECT_TRUE(
        m_host.prompts.ShownMessages().back().text.contains(QStringLiteral("Connection refused")));
}

TEST_F(ServerLinkTest, ARefusedLoginAndALogoutEachWipeTheStoredPassword) {
    Connect();
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"a refused login",
         [&] {
             EXPECT_FALSE(
                 m_link->LoginToServer(QStringLiteral("chief"), QStringLiteral("wrong"), false));
         }},
        {"a logout", [&] { EXPECT_TRUE(m_link->LogoutFromServer()); }},
    };
    for (const auto& c : cases) {
        // Each case begins with a new login, because the one before ended with the password wiped.
        ASSERT_TRUE(m_link->LoginToServer(QStringLiteral("chief"), QStringLiteral("s3cret"), true))
            << c.what;
        ASSERT_TRUE(m_link->HasStoredPassword()) << c.what;
        c.act();
        EXPECT_FALSE(m_link->HasStoredPassword()) << c.what;
        // Nothing is left to log in again with after a base load.
        int32_t code = -1;
        m_link->Values()->LoadChannelBase(1, m_dir.path(), QStringLiteral("Plant"), &code);
        // The base load has ended any session, so the write could succeed only if a kept password
        // had logged the operator in again. The condition fails if any one of its three parts
        // does.
        EXPECT_FALSE(m_link->ReloginAfterBaseLoad() && m_state.loginSession > 0 &&
                     m_link->Access()->WriteValue(10, 0, 0, 0) == S_OK)
            << c.what;
    }
}

TEST_F(ServerLinkTest, ALostLinkIsToldOnceAndReconnectingGoesToTheSameServer) {
    ComPtr<CChannelBaseServer> server = MakeCom<CChannelBaseServer>();
    int32_t code = -1;
    ASSERT_EQ(server->LoadChannelBase(1, m_dir.path(), QStringLiteral("Plant"), &code), S_OK);
    // Local to this test, while m_link belongs to the fixture and lives longer. Both the link's
    // interfaces and oldValues have to be let go before the service is destroyed, because a
    // transport calls it from its destructor.
    CRemoteChannelService service(server, m_dir.path());
    m_factory->service = &service;
    m_factory->remote = FakeFactory::Remote::Served;
    m_link->hostList = {QStringLiteral("plant-server:2001")};
    m_link->hostIndex = 0;
    Connect();
    ASSERT_TRUE(m_link->LoginToServer(QStringLiteral("chief"), QStringLiteral("s3cret"), true));
    ASSERT_NE(m_host.access, nullptr);
    // Forgets the changes made while connecting, so that the list holds only what follows the
    // loss.
    m_host.accessChanges.clear();
    // Held here, so that the old link's values interface outlives the link's
    // hold on it.
    const ComPtr<IChannelValue> oldValues(m_link->Values());

    // The news comes on another thread; it is handled on this one, once.
    std::thread([&] {
        m_factory->lastTransport->Lose(QStringLiteral("the server closed the link"));
    }).join();
    // The other thread has finished, but nothing has changed yet: the news waits for this thread's
    // event loop, so the state is changed and the message shown here and not on the reporting
    // thread.
    EXPECT_FALSE(m_link->IsLinkLost());
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_link->IsLinkLost());
    EXPECT_EQ(m_host.lostLinks, 1);
    ASSERT_EQ(Messages(), 1u);
    const QString told = m_host.prompts.ShownMessages().back().text;
    EXPECT_TRUE(told.contains(QStringLiteral("plant-server:2001")));
    EXPECT_TRUE(told.contains(QStringLiteral("the server closed the link")));
    EXPECT_EQ(m_state.loginSession, -1);
    // Kept to log in again on the server when it is back; the interfaces
    // stay (dead) so that nothing above them changes.
    EXPECT_TRUE(m_link->HasStoredPassword());
    EXPECT_TRUE(m_link->IsConnected());
    EXPECT_TRUE(m_host.accessChanges.empty());
    uint32_t raw = 0;
    // The dead interface can still be called; it answers with an error.
    EXPECT_EQ(m_link->Values()->ReadValue(10, 0, &raw), CHANNELBASE_E_LINKFAILED);
    // The session went with the link.
    EXPECT_EQ(m_host.access->WriteValue(10, 0, std::bit_cast<uint32_t>(2.0f), 0),
              CHANNELBASE_E_NOSESSION);

    // Goes back to the host of the lost link, which the factory then records a second time. The
    // new transport joins the same service as a new peer.
    ASSERT_TRUE(m_link->Reconnect());
    EXPECT_FALSE(m_link->IsLinkLost());
    EXPECT_EQ(m_factory->hosts.back(), QStringLiteral("plant-server:2001"));
    EXPECT_EQ(m_factory->hosts.size(), 2);
    // The host dropped the dead access and took the new link's.
    ASSERT_EQ(m_host.accessChanges.size(), 2u);
    EXPECT_EQ(m_host.accessChanges[0], nullptr);
    ASSERT_NE(m_host.accessChanges[1], nullptr);
    EXPECT_EQ(m_host.access, m_link->Access());
    // The comparison means something because oldValues is still held: a freed object's address
    // could have been used again for the new one.
    EXPECT_NE(m_link->Values(), oldValues.Get());
    ASSERT_EQ(m_link->Values()->LoadChannelBase(1, m_dir.path(), QStringLiteral("Plant"), &code),
              S_OK);
    // Works without asking the operator, because the loss of the link left the password stored. A
    // logout would have wiped it.
    ASSERT_TRUE(m_link->ReloginAfterBaseLoad());
    // The new link answers; the old one stays dead.
    EXPECT_EQ(m_host.access->WriteValue(10, 0, std::bit_cast<uint32_t>(2.0f), 0), S_OK);
    // Values travel as raw 32-bit patterns, so the 2.0 written above must be turned back into a
    // float to be compared.
    EXPECT_EQ(m_link->Values()->ReadValue(10, 0, &raw), S_OK);
    EXPECT_EQ(std::bit_cast<float>(raw), 2.0f);
    EXPECT_EQ(oldValues->ReadValue(10, 0, &raw), CHANNELBASE_E_LINKFAILED);
    // A link let go on purpose tells nothing.
    m_link->ReleaseServerInterfaces();
    // Gives any late news of a lost link the chance to arrive, so the unchanged count really shows
    // that none was sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_host.lostLinks, 1);
}

TEST_F(ServerLinkTest, RefusedLoginsWithdrawAccessAndTellUnlessBothFieldsWereEmpty) {
    Connect();
    // With both fields empty the login fails without a message, but access is withdrawn as for any
    // other refusal.
    EXPECT_FALSE(m_link->LoginToServer(QString(), QString(), true));
    EXPECT_FALSE(m_state.accessGranted);
    EXPECT_EQ(Messages(), 0u);
    // Rights stay as they were.
    EXPECT_EQ(m_state.screenRights, 0xFF);

    EXPECT_FALSE(m_link->LoginToServer(QStringLiteral("chief"), QStringLiteral("wrong"), true));
    EXPECT_FALSE(m_state.accessGranted);
    EXPECT_EQ(Messages(), 1u);
    // -1 stands for no session; a successful login gives a number above zero.
    EXPECT_EQ(m_state.loginSession, -1);
    EXPECT_FALSE(m_link->HasStoredPassword());

    ASSERT_TRUE(m_link->LoginToServer(QStringLiteral("chief"), QStringLiteral("s3cret"), true));
    EXPECT_TRUE(m_state.accessGranted);
    // These are the rights in the base file's line for "chief", and they replace the 0xFF that
    // stood there while nobody was logged in.
    EXPECT_EQ(m_state.screenRights, 0x03);
    EXPECT_EQ(m_state.commandRights, 0x81);
    EXPECT_GT(m_state.loginSession, 0);
    EXPECT_EQ(m_state.operatorName, QStringLiteral("chief"));
    // Still the one message from the wrong password: this login succeeded without telling the
    // operator anything.
    EXPECT_EQ(Messages(), 1u);
    // The server's extension block came back into a buffer of its size.
    EXPECT_EQ(m_link->ExtensionBlock()[0], 'P');
}

TEST_F(ServerLinkTest, ALoginWithoutScreenRightsKeepsAccessButNoScreenPasses) {
    Connect();
    ASSERT_TRUE(m_link->LoginToServer(QStringLiteral("blind"), QStringLiteral("pw"), true));
    // The login succeeds, but an operator without screen rights is told about it once.
    EXPECT_EQ(Messages(), 1u);
    EXPECT_TRUE(m_state.accessGranted);
    // Rights are tested only in emulation, so it has to be on for the refusals below to appear.
    m_state.emulation = true;
    // With screen rights of 0 there is no bit for a mask to meet, so even 0xFF is refused.
    for (const uint8_t mask : {0x00, 0x01, 0x80, 0xFF}) EXPECT_FALSE(m_link->HasScreenRight(mask));
    EXPECT_TRUE(m_link->HasCommandRight(0x10));
    m_state.emulation = false;
    // The same operator and the same rights, but outside emulation the answer is yes.
    EXPECT_TRUE(m_link->HasScreenRight(0x01));
}

TEST_F(ServerLinkTest, RightsTestsWithNobodyLoggedIn) {
    // Before any login the rights are 0xFF, and in emulation a mask passes if it shares a bit with
    // them: 0x80 meets 0xFF in 0x80, while a mask of 0x00 meets nothing and fails. Outside
    // emulation even 0x00 passes.
    const struct {
        bool emulation;
        uint8_t mask;
        bool expected;
    } cases[] = {
        {false, 0x00, true},
        {true, 0x00, false},
        {true, 0x01, true},
        {true, 0x80, true},
    };
    for (const auto& c : cases) {
        m_state.emulation = c.emulation;
        // The mask is turned into an int because a uint8_t would be printed as a character.
        EXPECT_EQ(m_link->HasScreenRight(c.mask), c.expected) << int(c.mask) << c.emulation;
        EXPECT_EQ(m_link->HasCommandRight(c.mask), c.expected) << int(c.mask) << c.emulation;
    }
}

TEST_F(ServerLinkTest, ExitLogsOutOnlyWithTheStoredPassword) {
    Connect();
    ASSERT_TRUE(m_link->LoginToServer(QStringLiteral("chief"), QStringLiteral("s3cret"), true));
    const int32_t session = m_state.loginSession;
    // The password is wrong, so nothing may change: access, session number and rights stay as the
    // login set them.
    EXPECT_FALSE(m_link->LogoutWithPassword(QStringLiteral("chief"), QStringLiteral("other")));
    EXPECT_TRUE(m_state.accessGranted);
    EXPECT_EQ(m_state.loginSession, session);
    EXPECT_EQ(m_state.screenRights, 0x03);

    EXPECT_TRUE(m_link->LogoutWithPassword(QStringLiteral("chief"), QStringLiteral("s3cret")));
    // A real logout sets both rights to 0, unlike the failed login with empty fields, which leaves
    // them as they were.
    EXPECT_FALSE(m_state.accessGranted);
    EXPECT_EQ(m_state.screenRights, 0);
    EXPECT_EQ(m_state.commandRights, 0);
    EXPECT_FALSE(m_link->HasStoredPassword());
    // Nothing more to log out, and nobody to log in again after a base load.
    EXPECT_FALSE(m_link->LogoutFromServer());
    EXPECT_FALSE(m_link->ReloginAfterBaseLoad());
}

TEST_F(ServerLinkTest, ABaseLoadLogsTheOperatorInAgainWithAUsableSession) {
    Connect();
    ASSERT_TRUE(m_link->LoginToServer(QStringLiteral("chief"), QStringLiteral("s3cret"), true));
    int32_t code = -1;
    // Loading a base ends the sessions on the server, even when it is the same base again. The
    // stored password is what makes the new login possible.
    ASSERT_EQ(m_link->Values()->LoadChannelBase(1, m_dir.path(), QStringLiteral("Plant"), &code),
              S_OK);
    // The load ended the session: a write in it is refused.
    EXPECT_EQ(m_link->Access()->WriteValue(10, 0, std::bit_cast<uint32_t>(1.0f), 0),
              CHANNELBASE_E_NOSESSION);
    ASSERT_TRUE(m_link->ReloginAfterBaseLoad());
    EXPECT_GT(m_state.loginSession, 0);
    // The same write that was refused before now succeeds, which shows that the access uses the
    // new session and not the number it had before.
    EXPECT_EQ(m_link->Access()->WriteValue(10, 0, std::bit_cast<uint32_t>(1.0f), 0), S_OK);
}

// Runs the real server program as a separate process and goes through the whole path over the
// loopback address: connect, load, login, write, read and logout.
TEST(ServerLinkProgram, TheConnectionToANamedHostReachesTheServerProgram) {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_shell";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(QDir(folder.path()).filePath(QStringLiteral("Plant.chb")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write(BaseText().toUtf8()), 0);
    file.close();
    const QString key = folder.filePath(QStringLiteral("control.key"));
    // The port is found before the server starts, because both the server's arguments and the host
    // name below need it; 0 means that none was found.
    const uint16_t port = linktest::FreeLoopbackPort();
    ASSERT_NE(port, 0);
    QProcess server;
    server.start(QStringLiteral(SKENVAR_CHSERVER),
                 {QStringLiteral("serve"), QStringLiteral("--port"), QString::number(port),
                  QStringLiteral("--control-key"), key, folder.path()});
    ASSERT_TRUE(server.waitForStarted());
    // The banner is the sign that the program is up. Connecting straight after the process has
    // started could come too early.
    ASSERT_FALSE(linktest::WaitForBanner(server).isEmpty());

    // The S switch's host, as the command line gives it.
    CSvAppState state;
    FakeHost host;
    state.commandLineHost = QStringLiteral("127.0.0.1:%1").arg(port);
    state.commandLineHostPending = true;
    {
        // The inner block ends the link before the server is told to stop, so the shutdown at the
        // end doesn't meet an open connection.
        RemoteLinkOptions options;
        // The same file is given to the server on its command line, so both sides work with one
        // key.
        options.controlKeyFile = key;
        CServerLink link(state, host, MakeChannelServerFactory(options));
        ASSERT_TRUE(link.ConnectChannelServer());
        link.QueryLoginInterfaces();
        EXPECT_EQ(state.connectedHost, state.commandLineHost);
        int32_t code = -1;
        // No folder is passed: the server finds "Plant" in the folder it was started with. The
        // load comes before the login because a load ends the session.
        ASSERT_EQ(link.Values()->LoadChannelBase(1, QString(), QStringLiteral("Plant"), &code),
                  S_OK);
        ASSERT_EQ(code, kLoadOk);
        // A refused login must not spoil the connection: the right password works over the same
        // link straight after.
        EXPECT_FALSE(link.LoginToServer(QStringLiteral("chief"), QStringLiteral("bad"), true));
        ASSERT_TRUE(link.LoginToServer(QStringLiteral("chief"), QStringLiteral("s3cret"), true));
        EXPECT_EQ(state.screenRights, 0x03);
        ASSERT_NE(host.access, nullptr);
        // 7.5 is sent as its float bit pattern and compared in that form below, so the check is
        // exact.
        ASSERT_EQ(host.access->WriteValue(10, 0, std::bit_cast<uint32_t>(7.5f), 0), S_OK);
        uint32_t raw = 0;
        ASSERT_EQ(host.access->ReadValue(10, 0, raw), S_OK);
        EXPECT_EQ(raw, std::bit_cast<uint32_t>(7.5f));
        ChannelRecordInfo record;
        EXPECT_EQ(host.access->GetChannelRecord(10, record), S_OK);
        EXPECT_TRUE(record.exists);
        EXPECT_TRUE(link.LogoutFromServer());
        // The access object is still there after the logout and can be called, but without a
        // session the server's channels can't be written through it.
        EXPECT_EQ(host.access->WriteValue(10, 0, 0, 0), CHANNELBASE_E_NOSESSION);
    }
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(5000));
}
