// The editor on a Channel Base Server over TCP, in the real window: a
// server that goes away during emulation is told by name and emulation
// stops; once it is back, the Emulation button reaches it again, loads the
// node's channel base and logs the operator in again. A server that breaks
// the link's rules ends the link, never the editor. The document and its
// unsaved edit stay through all of it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "items/rectitem.h"
#include "linkwindow.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "shell/applink.h"
#include "shell/appstate.h"
#include "shell/logindlg.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "suite/channelbasefile.h"
#include "suite/controlkey.h"
#include "suite/linkwire.h"
#include "suite/remotelink.h"
#include "tests/common/linkservers.h"

namespace {

using linkwindow::WaitFor;

constexpr CommandId kCmdEmulation = CAppLink::kCmdEmulation;

QString TestBase() {
    return QStringLiteral(
               "channelbase 1\n"
               "interval 20\n"
               "object 2 \"Tank\"\n"
               "channel 20 \"Level\" analog\n"
               "    rule ramp period=2 low=0 high=100\n") +
           ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("boiler"), 0xFF,
                                         0xFF, kMinPasswordIterations) +
           u'\n';
}

class RemoteWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        m_served = QDir(m_dir.path()).filePath(plantexample::kProjectFolder);
        QFile base(QDir(m_served).filePath(QStringLiteral("plant.chb")));
        ASSERT_TRUE(base.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(base.write(TestBase().toUtf8()), 0);
        base.close();
        const QString keyFile = m_dir.filePath(QStringLiteral("control.key"));
        ASSERT_TRUE(controlkey::Create(keyFile, &m_key, &error)) << error.toStdString();
        m_port = linktest::FreeLoopbackPort();
        StartServer();
    }
    void TearDown() override {
        if (m_app && m_app->State().emulation) Dispatch(kCmdEmulation);
        m_app.reset();
        m_relay.reset();
        m_server.reset();
    }

    // loaded: the server holds the channel base already.
    void StartServer(const LinkLimits& limits = {}, bool loaded = false) {
        linktest::ServedOnThread::Setup setup;
        setup.controlKey = m_key;
        setup.limits = limits;
        ComPtr<CChannelBaseServer> base = MakeCom<CChannelBaseServer>();
        int32_t code = -1;
        if (loaded) {
            ASSERT_EQ(base->LoadChannelBase(1, m_served, QStringLiteral("plant"), &code), S_OK);
        }
        m_server = std::make_unique<linktest::ServedOnThread>(base, m_served, m_port, setup);
        ASSERT_TRUE(m_server->Listening()) << m_server->Error().toStdString();
    }

    // The editor, its profile naming the server (or a relay in front of it)
    // and the control key; the node loaded, a screen open, the operator in,
    // and an edit not saved. Without owner, the profile names no control
    // key, and the operator is not in.
    void StartEditor(uint16_t port, bool owner = true) {
        m_host = QStringLiteral("127.0.0.1:%1").arg(port);
        QFile profile(m_dir.filePath(QStringLiteral("profile.ini")));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        QString text = QStringLiteral("[General]\r\nServer host=%1\r\n").arg(m_host);
        if (owner)
            text += QStringLiteral("Server control key=%1\r\n")
                        .arg(m_dir.filePath(QStringLiteral("control.key")));
        profile.write(text.toUtf8());
        profile.close();
        SvAppOptions options;
        options.showSplash = false;
        options.prompts = &m_prompts;
        options.profilePath = profile.fileName();
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        ASSERT_EQ(m_app->State().connectedHost, m_host);
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == "Boiler") m_node = e.node.get();
        ASSERT_NE(m_node, nullptr);
        Tree().SelectNode(m_node);
        // Without the control key the server keeps the base it holds.
        Dispatch(CPrjView::kCmdLoad);
        ASSERT_EQ(m_app->State().channelBaseLoaded, owner);
        m_screen = m_node->Groups()[0].screens[0].get();
        Tree().SelectScreen(m_screen);
        Dispatch(CPrjView::kCmdOpen);
        ASSERT_NE(Frame().ActiveView(), nullptr);
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        if (owner) {
            LoginThroughDialog(QStringLiteral("chief"), QStringLiteral("boiler"));
            ASSERT_GT(m_app->State().loginSession, 0);
        }

        CObjectCtl& root = m_screen->Root();
        auto rect = std::make_unique<CRectItem>(&root.Context());
        rect->SetItemRect(CRect(10, 10, 50, 40));
        root.AddChild(std::move(rect), true, m_screen);
        m_node->SetModified(true);
        m_forms = root.StaticChildren().size();
        m_messages = m_prompts.ShownMessages().size();
    }

    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }
    bool Dispatch(CommandId id) { return m_app->Router().Dispatch(id); }
    QToolButton* EmulationButton() { return linkwindow::EmulationButton(Frame()); }
    // Clicks the Emulation button as the user does, once it is offered.
    void ClickEmulation() {
        QToolButton* button = EmulationButton();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void LoginThroughDialog(const QString& name, const QString& password) {
        linkwindow::LoginThroughDialog(m_prompts, *m_app, name, password);
    }
    // Messages shown since the editor was ready.
    std::vector<QString> NewMessages() const {
        std::vector<QString> texts;
        const auto& shown = m_prompts.ShownMessages();
        for (size_t i = m_messages; i < shown.size(); ++i) texts.push_back(shown[i].text);
        return texts;
    }
    bool Told(const QString& part) const {
        for (const QString& text : NewMessages())
            if (text.contains(part)) return true;
        return false;
    }
    // The edit and the document as they were.
    void ExpectEditKept() {
        EXPECT_TRUE(m_node->IsModified());
        EXPECT_EQ(m_screen->Root().StaticChildren().size(), m_forms);
        EXPECT_TRUE(Frame().isVisible());
    }
    // The server calculates for the editor's session, which it knows.
    void ExpectEmulationRuns() {
        EXPECT_TRUE(m_app->State().emulation);
        EXPECT_TRUE(EmulationButton()->isChecked());
        ASSERT_GT(m_app->State().loginSession, 0);
        IChannelValue* values = m_app->ChannelLink().Link().Values();
        ASSERT_NE(values, nullptr);
        uint32_t first = 0, later = 0;
        ASSERT_EQ(values->ReadValue(20, 0, &first), S_OK);
        EXPECT_TRUE(
            WaitFor([&] { return values->ReadValue(20, 0, &later) == S_OK && later != first; }));
        QString name;
        EXPECT_EQ(m_app->ChannelLink().Link().SessionInfo()->GetSessionOperator(
                      m_app->State().loginSession, &name),
                  S_OK);
        EXPECT_EQ(name, QStringLiteral("chief"));
    }

    QTemporaryDir m_dir;
    QString m_served;
    QByteArray m_key;
    uint16_t m_port = 0;
    QString m_host;
    std::unique_ptr<linktest::ServedOnThread> m_server;
    std::unique_ptr<linktest::Relay> m_relay;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    CNode* m_node = nullptr;
    CScreen* m_screen = nullptr;
    size_t m_forms = 0;
    size_t m_messages = 0;
};

}  // namespace

TEST_F(RemoteWindowTest, AServerGoneDuringEmulationIsToldAndEmulationRestartsOnceItIsBack) {
    StartEditor(m_port);
    ClickEmulation();
    ExpectEmulationRuns();

    m_server.reset();
    ASSERT_TRUE(WaitFor([&] { return Told(m_host); }));
    EXPECT_FALSE(m_app->State().emulation);
    EXPECT_FALSE(EmulationButton()->isChecked());
    ExpectEditKept();
    // Without the server, starting again says so and changes nothing.
    const size_t before = NewMessages().size();
    ClickEmulation();
    EXPECT_EQ(NewMessages().size(), before + 1);
    EXPECT_TRUE(NewMessages().back().contains(m_host));
    EXPECT_FALSE(m_app->State().emulation);

    // Back, as a new server that holds no base and no session.
    StartServer();
    ClickEmulation();
    ExpectEmulationRuns();
    ExpectEditKept();
}

// The link's client is a module of the program's own: the editor loads it
// with its first connection to a named host, and one missing or broken is
// told by name when the user starts emulation, which then stays off.
TEST_F(RemoteWindowTest, TheLinkClientModuleMissingOrBrokenIsToldByName) {
    StartEditor(m_port);
    EXPECT_TRUE(remotelink::ModuleLoaded());
    ClickEmulation();
    ExpectEmulationRuns();
    m_server.reset();
    ASSERT_TRUE(WaitFor([&] { return Told(m_host); }));
    StartServer();

    QTemporaryDir empty, broken;
    QFile junk(QDir(broken.path()).filePath(remotelink::ModuleFileName()));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a module");
    junk.close();
    struct Case {
        QString folder;
        QString says;
    };
    for (const Case& c : {Case{empty.path(), QStringLiteral("is missing")},
                          Case{broken.path(), QStringLiteral("cannot be loaded")}}) {
        SCOPED_TRACE(c.says.toStdString());
        remotelink::SetFolders({c.folder});
        const size_t before = NewMessages().size();
        ClickEmulation();
        ASSERT_EQ(NewMessages().size(), before + 1);
        const QString told = NewMessages().back();
        EXPECT_TRUE(told.contains(m_host)) << told.toStdString();
        EXPECT_TRUE(told.contains(remotelink::ModuleFileName())) << told.toStdString();
        EXPECT_TRUE(told.contains(c.says)) << told.toStdString();
        EXPECT_FALSE(m_app->State().emulation);
        EXPECT_FALSE(EmulationButton()->isChecked());
        ExpectEditKept();
    }
    remotelink::SetFolders({});
    ClickEmulation();
    ExpectEmulationRuns();
}

TEST_F(RemoteWindowTest, AServerThatBreaksTheLinksRulesEndsTheLinkAndNeverTheEditor) {
    m_relay = std::make_unique<linktest::Relay>(m_port);
    StartEditor(m_relay->port);
    ClickEmulation();
    ExpectEmulationRuns();

    // A frame announcing 256 MiB, then garbage, as if from the server.
    QByteArray hostile(4, '\0');
    hostile[0] = 0x10;
    m_relay->Inject(hostile + QByteArray(64, '\xFF'));
    ASSERT_TRUE(WaitFor([&] { return Told(m_host); }));
    EXPECT_FALSE(m_app->State().emulation);
    EXPECT_FALSE(EmulationButton()->isChecked());
    ExpectEditKept();

    // The next start makes a new link, and it works.
    ClickEmulation();
    ExpectEmulationRuns();
    ExpectEditKept();
}

TEST_F(RemoteWindowTest, ABusyServerIsToldApartFromAWrongPassword) {
    // Logins from the editor's address wait long after one refusal, and
    // one of them may wait at a time. The editor holds neither the control
    // key nor a session, whose logins never wait for a place.
    LinkLimits limits;
    limits.failureDelayMs = 600000;
    limits.maxFailureDelayMs = 600000;
    m_server.reset();
    StartServer(limits, true);
    StartEditor(m_port, false);
    const auto login = [&](linktest::RawPeer& peer, const char* password) {
        peer.SendFrame(linkwire::Writer(int64_t(linkwire::Op::Login), 1)
                       << QStringLiteral("chief") << QString::fromLatin1(password));
    };
    linktest::RawPeer guesser, waiting;
    ASSERT_TRUE(guesser.Connect(m_port) && guesser.Next());
    ASSERT_TRUE(waiting.Connect(m_port) && waiting.Next());
    login(guesser, "guess");
    const std::optional<linkwire::Message> refused = guesser.NextReply();
    int32_t hr = 0;
    ASSERT_TRUE(refused && refused->Int(0, &hr));
    ASSERT_EQ(HRESULT(hr), CHANNELBASE_E_LOGINREFUSED);
    login(waiting, "boiler");

    // The right password, and the server could not try it: the operator is
    // told so, not that the password was wrong.
    LoginThroughDialog(QStringLiteral("chief"), QStringLiteral("boiler"));
    EXPECT_TRUE(Told(QStringLiteral("busy"))) << NewMessages().back().toStdString();
    EXPECT_FALSE(Told(QStringLiteral("wrong password")));
    EXPECT_LT(m_app->State().loginSession, 0);
    ExpectEditKept();
}
