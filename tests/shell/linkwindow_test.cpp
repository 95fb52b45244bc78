// The channel link in the real window: the Login dialog typed into, the
// Emulation button pressed, a channel-bound form of the example project
// moving with the server's values, a click command writing back, and the
// screen rights of the operator; the editor's services to the forms'
// commands (comments, acknowledgements, an Object's buffer) over the link.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <bit>
#include <set>

#include "../blocks/widgettest.h"
#include "linkwindow.h"
#include "examples/plantexample.h"
#include "forms/barctl.h"
#include "forms/buttonctl.h"
#include "forms/commandlist.h"
#include "forms/dyntextctl.h"
#include "forms/hosted/hostedenvironment.h"
#include "forms/movectl.h"
#include "forms/sendvaluecommand.h"
#include "items/ctl.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "items/rectitem.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "shell/applink.h"
#include "shell/appstate.h"
#include "shell/channeleventrelay.h"
#include "shell/childwnd.h"
#include "shell/formtools.h"
#include "shell/logindlg.h"
#include "shell/servedclasses.h"
#include "shell/serverchannelaccess.h"
#include "shell/svapp.h"
#include "shell/svcommandhost.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "suite/channelbasefile.h"
#include "suite/channelbaseserver.h"
#include "suite/remotelink.h"

namespace {

using linkwindow::WaitFor;

// Runs the editor's main window against an in-process channel server and checks what passes
// between them in both directions. The fixture writes the example project to a temporary folder,
// replaces its channel base with TestBase(), starts the application with scripted prompts, loads a
// node and opens a screen holding two bound forms. The tests then log in, switch emulation on and
// act through commands, mouse clicks or a command host, comparing what the forms show with what
// the server holds. Emulation is a toggle under one command, so a test that starts it either stops
// it or leaves that to TearDown. Two tests of the login dialog need no application and stand
// outside the fixture.
constexpr uint16_t kLevel = 20;     // moves on its own
constexpr uint16_t kSetpoint = 30;  // written by the click command
constexpr CommandId kCmdEmulation = CAppLink::kCmdEmulation;

// On Linux /proc/self/maps lists the files mapped into the running process, so a loaded shared
// library shows up there by its file name. Where the file cannot be opened the answer is false.
bool MapsQtNetwork() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Network");
}

// The example's channels with a quick ramp, a channel the click writes and
// two operators.
QString TestBase() {
    // The tests rely on these numbers: Temp stands at 20.5, Level ramps between 0 and 100, and
    // Setpoint starts at 0, so a later value there comes from a write. The base has one message,
    // which the acknowledgement test addresses as number 0. The viewer's masks are both 0x01, so a
    // screen that needs 0x02 is closed to that operator, while chief has all eight bits of both.
    // The smallest permitted iteration count keeps the logins quick.
    return QStringLiteral(
               "channelbase 1\n"
               "interval 20\n"
               "object 1 \"Boiler\"\n"
               "channel 10 \"Temp\" analog value=20.5\n"
               "channel 11 \"Pump\" discrete value=1 access=0x04\n"
               "object 2 \"Tank\"\n"
               "channel 20 \"Level\" analog\n"
               "    rule ramp period=2 low=0 high=100\n"
               "channel 30 \"Setpoint\" analog value=0\n") +
           ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("boiler"), 0xFF,
                                         0xFF, kMinPasswordIterations) +
           u'\n' +
           ChannelBaseFile::OperatorLine(QStringLiteral("viewer"), QStringLiteral("look"), 0x01,
                                         0x01, kMinPasswordIterations) +
           u'\n' + QStringLiteral("message A \"Pump failure\"\n");
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// temporary project, profile and application, and nobody is logged in yet.
class LinkWindowTest : public ::testing::Test {
protected:
    // The order matters. The base file must be replaced before the node is loaded, because that
    // load also brings in the channel base. The screens can be reached after the load, and the
    // bound forms are added before the screen is opened, so the view starts out with them.
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        QFile base(QDir(m_dir.path()).filePath(QStringLiteral("plant/plant.chb")));
        ASSERT_TRUE(base.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(base.write(TestBase().toUtf8()), 0);
        // Closing flushes what QFile still buffers, so the application reads the complete base
        // when the node is loaded.
        base.close();
        SvAppOptions options;
        options.showSplash = false;
        options.prompts = &m_prompts;
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        // Answers in place of the comment question. An empty m_comment stands for the user
        // cancelling, and the counter lets a test tell a cancelled question from one that was
        // never asked.
        options.askComment = [this](IPrompts&) {
            ++m_commentAsks;
            return m_comment;
        };
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == "Boiler") m_node = e.node.get();
        ASSERT_NE(m_node, nullptr);
        Tree().SelectNode(m_node);
        Dispatch(CPrjView::kCmdLoad);
        ASSERT_TRUE(m_node->IsLoaded());
        // Emulation depends on a loaded channel base, so a refused base stops the setup here
        // instead of showing up later as a disabled command.
        ASSERT_TRUE(m_app->State().channelBaseLoaded);
        // These fixed positions need the Boiler node's first group to hold at least two screens.
        // The first is opened below, and the second stays closed for the tests that open it
        // themselves.
        m_screen = m_node->Groups()[0].screens[0].get();
        m_other = m_node->Groups()[0].screens[1].get();
        AddBoundForms();
        Tree().SelectScreen(m_screen);
        Dispatch(CPrjView::kCmdOpen);
        m_view = Frame().ActiveView();
        ASSERT_NE(m_view, nullptr);
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when an assertion in SetUp failed, so the application may
        // not exist yet. Dispatching the command a second time switches emulation off, which is
        // done while the frame and the link are still alive.
        if (m_app && m_app->State().emulation) Dispatch(kCmdEmulation);
        m_app.reset();
    }

    // A rectangle that a Moving dynamic on the Level channel carries to the
    // right, and a form whose click writes 42.5 into the Setpoint channel.
    void AddBoundForms() {
        CObjectCtl& root = m_screen->Root();
        auto rect = std::make_unique<CRectItem>(&root.Context());
        rect->SetItemRect(CRect(100, 300, 160, 340));
        rect->SetLineWidth(3);
        auto move = std::make_unique<CMoveCtl>(&root.Context());
        move->SetBinding({0, kLevel, 0, 0}, false);
        // The path's values run from 0 to 100, the same range as the Level ramp, so any value the
        // ramp gives falls between the two points and moves the rectangle somewhere from 0 to 300
        // to the right.
        move->SetPath({{0, 0, 0.0f}, {300, 0, 100.0f}});
        move->SetPathFlags(CMoveCtl::kPathSmooth | CMoveCtl::kPathKeepValues);
        // The pointer is taken before ownership moves into the rectangle. It stays good as long as
        // the screen keeps that rectangle, and the tests read the current value through it.
        m_move = move.get();
        rect->AddDynamic(std::move(move));
        root.AddChild(std::move(rect), true, m_screen);

        auto button = std::make_unique<CCtl>(&root.Context());
        // A test clicks at (530, 120), the middle of this rectangle, so moving the form means
        // changing that point too.
        button->SetItemRect(CRect(500, 100, 560, 140));
        button->SetBinding({0, kSetpoint, 0, 0}, false);
        std::unique_ptr<CCommand> command = CCommand::Create(kCmdSendValue);
        auto* send = dynamic_cast<CSendValueCommand*>(command.get());
        ASSERT_NE(send, nullptr);
        send->SetChannel(kSetpoint);
        send->SetAttribute(0);
        // The operand is the raw 32-bit pattern of the float, not a converted integer: 42.5f
        // travels as 0x422A0000.
        send->SetOperand(std::bit_cast<uint32_t>(42.5f));
        auto list = std::make_unique<CCommandList>();
        list->Append(std::move(command));
        button->SetCommands(std::move(list));
        root.AddChild(std::move(button), false, m_screen);
    }

    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }
    bool Dispatch(CommandId id) { return m_app->Router().Dispatch(id); }
    bool Enabled(CommandId id) { return m_app->Router().Update(id).Enabled(); }
    // Form coordinates have y growing upwards, while viewport pixels grow downwards, hence the
    // subtraction from the screen height. With a screen height of 600 and no scrolling, (530, 120)
    // becomes (530, 480). The mapping is read on each call, so the current scroll position counts.
    QPoint At(int x, int y) const {
        const ScreenMapping map = m_view->Mapping();
        return QPoint(x - map.scrollX, map.screenHeight - y - map.scrollY);
    }
    QToolButton* EmulationButton() { return linkwindow::EmulationButton(Frame()); }
    void LoginThroughDialog(const QString& name, const QString& password) {
        linkwindow::LoginThroughDialog(m_prompts, *m_app, name, password);
    }
    // Reads attribute 0 of the channel from the server itself, past the forms and their buffers.
    // The result is a bit pattern, so it has to be compared with std::bit_cast<uint32_t> of a
    // float and not with the float.
    uint32_t ServerValue(uint16_t channel) {
        uint32_t raw = 0;
        m_app->ChannelLink().Link().Values()->ReadValue(channel, 0, &raw);
        return raw;
    }

    // The stand-in server behind the link, for what it keeps.
    CChannelBaseServer* Server() {
        // The cast gives null when the link's values come from some other kind of server, so
        // callers assert the pointer first. The link keeps ownership.
        return dynamic_cast<CChannelBaseServer*>(m_app->ChannelLink().Link().Values());
    }
    // A host over the application's link, as the running editor makes it.
    std::unique_ptr<CSvCommandHost> MakeHost(bool withLink = true) {
        CSvCommandHost::Services services;
        services.doc = m_app->Doc();
        // Without this line the services carry no link, which is the case where the host answers
        // E_NOINTERFACE.
        if (withLink) services.link = &m_app->ChannelLink();
        return std::make_unique<CSvCommandHost>(std::move(services));
    }

    // The folder and the prompts are declared before the application that uses them. Members are
    // destroyed in reverse order, so both outlive it even if TearDown did not reset it first.
    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    std::optional<QString> m_comment;
    int m_commentAsks = 0;
    // This pointer and the ones below are borrowed from the open document and its window. They
    // dangle once m_app is reset or the node is unloaded.
    CNode* m_node = nullptr;
    CScreen* m_screen = nullptr;
    CScreen* m_other = nullptr;
    CSvView* m_view = nullptr;
    CMoveCtl* m_move = nullptr;
};

}  // namespace

TEST_F(LinkWindowTest, AWrongPasswordIsToldAndLogsNobodyIn) {
    // The command is available before anybody has logged in, so it is the refused attempt, not the
    // mere lack of a session, that disables it further down.
    ASSERT_TRUE(Enabled(kCmdEmulation));
    LoginThroughDialog(QStringLiteral("chief"), QStringLiteral("wrong"));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_TRUE(m_prompts.ShownMessages()[0].text.contains(QStringLiteral("refused")));
    EXPECT_FALSE(m_app->State().accessGranted);
    EXPECT_EQ(m_app->State().loginSession, -1);
    EXPECT_EQ(m_screen->Root().Context().OperatorId(), -1);
    // A refused login takes the Emulation command away.
    EXPECT_FALSE(Enabled(kCmdEmulation));
    QToolButton* button = EmulationButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(LinkWindowTest, EmulationMovesTheBoundFormAndAClickWritesBack) {
    LoginThroughDialog(QStringLiteral("chief"), QStringLiteral("boiler"));
    ASSERT_TRUE(m_app->State().accessGranted);
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    EXPECT_GT(m_app->State().loginSession, 0);
    // The forms write as the operator logged in.
    EXPECT_EQ(m_screen->Root().Context().OperatorId(), m_app->State().loginSession);

    QToolButton* button = EmulationButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    // A deep copy is needed, because the view goes on painting and the comparison below must hold
    // the pixels from before the first value.
    const QImage before = m_view->Image().copy();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(m_app->State().emulation);
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(Frame().IsEmulationTimerActive());

    // The ramp carries the rectangle along its path: values come and the
    // view's pixels change.
    std::set<float> seen;
    // Three different values are asked for because two could be just the starting value and a
    // single update. The set grows over repeated calls of the predicate, so the values need not be
    // seen in one pass.
    ASSERT_TRUE(WaitFor([&] {
        seen.insert(m_move->CurrentValue());
        return seen.size() >= 3 && m_view->Image() != before;
    }));

    // A click on the form in emulation runs its command, in the
    // operator's session.
    EXPECT_EQ(ServerValue(kSetpoint), std::bit_cast<uint32_t>(0.0f));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, At(530, 120));
    EXPECT_TRUE(WaitFor([&] { return ServerValue(kSetpoint) == std::bit_cast<uint32_t>(42.5f); }));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(m_app->State().emulation);
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(Frame().IsEmulationTimerActive());
    EXPECT_FALSE(m_app->ChannelLink().Emulation().Relay().IsAdvised());
    // No more values reach the form.
    const float stopped = m_move->CurrentValue();
    // qWait keeps the event loop running, so a value still on its way would get the chance to
    // arrive and change the form.
    QTest::qWait(100);
    EXPECT_EQ(m_move->CurrentValue(), stopped);

    // A session on the in-process server, its login and emulation too,
    // loads neither the link client module nor Qt Network.
    EXPECT_FALSE(remotelink::ModuleLoaded());
    EXPECT_FALSE(MapsQtNetwork());
}

// Hosted components get the editor's own DataLink, which passes the values
// they forward on to the server in the operator's session while the screens
// run, and its BaseSkv, which lists the node's objects from the server.
TEST_F(LinkWindowTest, HostedComponentsGetTheEditorsDataLinkAndBaseSkv) {
    // The screen's item context also implements the hosted environment, so a cast from one
    // interface to the other reaches it. A context without that side would give null.
    auto* env = dynamic_cast<IHostedEnvironment*>(&m_screen->Root().Context());
    ASSERT_NE(env, nullptr);
    ComPtr<IChannelBase> base = env->ChannelBase().As<IChannelBase>();
    ASSERT_TRUE(base);
    EXPECT_FALSE(base.As<IChannelValue>());  // the editor's BaseSkv, not the server itself
    std::vector<ObjectRec> objects;
    ASSERT_TRUE(ServerSucceeded(base->GetObjects(&objects)));
    std::vector<ObjectRec> served;
    ASSERT_TRUE(ServerSucceeded(m_app->ChannelLink().Link().Access()->Base()->GetObjects(&served)));
    EXPECT_EQ(objects.size(), served.size());
    EXPECT_FALSE(objects.empty());
    ComPtr<IDataLink> link = env->DataLink().As<IDataLink>();
    ASSERT_TRUE(link);
    const DataLinkValueRec value{std::bit_cast<uint32_t>(17.5f), kSetpoint, 0, 0};
    // The link object is fetched once, before login and emulation, and used again below. The same
    // record is refused now and accepted later, so the link has to judge the state at the time of
    // each call.
    EXPECT_FALSE(ServerSucceeded(link->ForwardChannelValues(1, &value)));  // not running

    LoginThroughDialog(QStringLiteral("chief"), QStringLiteral("boiler"));
    ASSERT_TRUE(m_app->State().accessGranted);
    QTest::mouseClick(EmulationButton(), Qt::LeftButton);
    ASSERT_TRUE(m_app->State().emulation);
    EXPECT_EQ(link->ForwardChannelValues(1, &value), S_OK);
    // The value is read at once, without WaitFor, so the write must have reached the server by the
    // time ForwardChannelValues returns.
    EXPECT_EQ(ServerValue(kSetpoint), std::bit_cast<uint32_t>(17.5f));
    QTest::mouseClick(EmulationButton(), Qt::LeftButton);
}

TEST_F(LinkWindowTest, AScreenTheOperatorHasNoRightToIsRefusedInEmulation) {
    // The viewer's screen rights are 0x01. They share a bit with this screen, which is already
    // open when emulation starts, and none with the other: 0x01 & 0x02 is 0, so that one is
    // refused.
    m_screen->SetAccess(0x01);
    m_other->SetAccess(0x02);
    LoginThroughDialog(QStringLiteral("viewer"), QStringLiteral("look"));
    ASSERT_TRUE(m_app->State().accessGranted);
    EXPECT_EQ(m_app->State().screenRights, 0x01);
    ASSERT_TRUE(Dispatch(kCmdEmulation));
    ASSERT_TRUE(m_app->State().emulation);
    EXPECT_FALSE(m_app->ChannelLink().Link().HasScreenRight(m_other->Access()));

    Tree().SelectScreen(m_other);
    Dispatch(CPrjView::kCmdOpen);
    // Two things are checked: no view was created for the refused screen, and the view that was
    // active before has stayed active.
    EXPECT_EQ(Frame().FindView(m_other->ViewId()), nullptr);
    EXPECT_EQ(Frame().ActiveView(), m_view);

    // Outside emulation every screen opens.
    Dispatch(kCmdEmulation);
    ASSERT_FALSE(m_app->State().emulation);
    Tree().SelectScreen(m_other);
    Dispatch(CPrjView::kCmdOpen);
    ASSERT_NE(Frame().ActiveView(), nullptr);
    EXPECT_EQ(Frame().ActiveView()->Screen(), m_other);
}

TEST_F(LinkWindowTest, AScreenOpenedDuringEmulationGetsItsValues) {
    // The fixture's moving form sits on the first screen, so the second gets one of its own. It is
    // added while the screen is still closed, and emulation starts before the screen opens, so the
    // new view has to join a run already going on.
    auto rect = std::make_unique<CRectItem>(&m_other->Root().Context());
    rect->SetItemRect(CRect(100, 300, 160, 340));
    auto move = std::make_unique<CMoveCtl>(&m_other->Root().Context());
    move->SetBinding({0, kLevel, 0, 0}, false);
    move->SetPath({{0, 0, 0.0f}, {300, 0, 100.0f}});
    move->SetPathFlags(CMoveCtl::kPathSmooth | CMoveCtl::kPathKeepValues);
    CMoveCtl* otherMove = move.get();
    rect->AddDynamic(std::move(move));
    m_other->Root().AddChild(std::move(rect), true, m_other);

    // Nobody logs in here: showing values in emulation does not need an operator's session.
    ASSERT_TRUE(Dispatch(kCmdEmulation));
    ASSERT_TRUE(m_app->State().emulation);
    Tree().SelectScreen(m_other);
    Dispatch(CPrjView::kCmdOpen);
    ASSERT_NE(Frame().ActiveView(), nullptr);
    ASSERT_EQ(Frame().ActiveView()->Screen(), m_other);
    std::set<float> seen;
    EXPECT_TRUE(WaitFor([&] {
        seen.insert(otherMove->CurrentValue());
        return seen.size() >= 3;
    }));
    EXPECT_TRUE(m_app->State().emulation);
}

// The example's Levels screen: its texts and its bar follow the channel
// base once emulation runs, each form given the value of its own binding.
TEST_F(LinkWindowTest, TheLevelsScreenFollowsTheChannelBaseInEmulation) {
    CNode* tanks = nullptr;
    for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
        if (e.node->Name() == "Tanks") tanks = e.node.get();
    ASSERT_NE(tanks, nullptr);
    Tree().SelectNode(tanks);
    Dispatch(CPrjView::kCmdLoad);
    ASSERT_TRUE(tanks->IsLoaded());
    CScreen* levels = tanks->Groups()[0].screens[1].get();
    Tree().SelectScreen(levels);
    Dispatch(CPrjView::kCmdOpen);
    ASSERT_NE(Frame().ActiveView(), nullptr);
    ASSERT_EQ(Frame().ActiveView()->Screen(), levels);
    std::vector<CCtlText*> texts;
    CBarCtl* bar = nullptr;
    // The texts are collected in the order of the screen's children, and the checks below depend
    // on it: the first shows the level, the second the temperature.
    for (const auto& form : levels->Root().DynamicChildren()) {
        if (auto* text = dynamic_cast<CCtlText*>(form.get())) texts.push_back(text);
        if (auto* b = dynamic_cast<CBarCtl*>(form.get())) bar = b;
    }
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_NE(bar, nullptr);
    LoginThroughDialog(QStringLiteral("chief"), QStringLiteral("boiler"));
    ASSERT_TRUE(Dispatch(kCmdEmulation));
    ASSERT_TRUE(m_app->State().emulation);
    // The temperature stands at 20.5; the level ramps, and the bar with it.
    EXPECT_TRUE(WaitFor([&] { return texts[1]->ShownText() == QLatin1String("20.5"); }))
        << texts[1]->ShownText().toStdString();
    std::set<QString> levelsShown;
    std::set<float> barValues;
    // Both sets must reach three different entries, so neither a text that follows alone nor a bar
    // that follows alone is enough.
    EXPECT_TRUE(WaitFor([&] {
        levelsShown.insert(texts[0]->ShownText());
        barValues.insert(bar->ValueAsFloat());
        return levelsShown.size() >= 3 && barValues.size() >= 3;
    }));

    // Its button jumps to the tank farm through the editor's command host.
    QAbstractButton* farm = nullptr;
    for (QAbstractButton* b : Frame().ActiveView()->findChildren<QAbstractButton*>())
        if (b->text() == QLatin1String("Tank farm")) farm = b;
    ASSERT_NE(farm, nullptr);
    QTest::mouseClick(farm, Qt::LeftButton);
    CScreen* tankFarm = tanks->Groups()[0].screens[0].get();
    // The predicate tests for an active view before asking for its screen, so a moment without one
    // during the jump counts as not yet.
    EXPECT_TRUE(WaitFor([&] {
        return Frame().ActiveView() && Frame().ActiveView()->Screen() == tankFarm;
    }));
}

TEST_F(LinkWindowTest, AProjectThatCannotBeReadKeepsTheServerLink) {
    // Comparing this pointer afterwards shows that the failed open did not swap the link for
    // another one, and the read through it shows that the server still answers.
    IChannelValue* before = m_app->ChannelLink().Link().Values();
    QFile bad(m_dir.filePath(QStringLiteral("bad.cvl")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a project\n");
    bad.close();
    EXPECT_FALSE(m_app->Doc()->OnOpenDocument(bad.fileName()));
    EXPECT_EQ(m_app->ChannelLink().Link().Values(), before);
    EXPECT_TRUE(m_app->State().channelBaseLoaded);
    uint32_t raw = 0;
    EXPECT_EQ(before->ReadValue(kSetpoint, 0, &raw), S_OK);
    EXPECT_TRUE(Enabled(kCmdEmulation));
}

TEST_F(LinkWindowTest, TheCalculationCycleShowsOneSetOfValuesWithoutEmulation) {
    EXPECT_TRUE(Enabled(CAppLink::kCmdCalculationCycle));
    CServerLink& link = m_app->ChannelLink().Link();
    ASSERT_TRUE(link.LoginToServer(QStringLiteral("chief"), QStringLiteral("boiler"), true));
    // Level moves on its own, so the write and the calculation cycle must stay close together. A
    // wait between them could let the ramp replace 50 before the form takes it.
    ASSERT_EQ(link.Values()->WriteValue(m_app->State().loginSession, kLevel, 0,
                                        std::bit_cast<uint32_t>(50.0f)),
              S_OK);
    ASSERT_TRUE(Dispatch(CAppLink::kCmdCalculationCycle));
    EXPECT_FALSE(m_app->State().emulation);
    EXPECT_EQ(m_move->CurrentValue(), 50.0f);
    EXPECT_FALSE(Frame().IsEmulationTimerActive());
}
TEST(LoginDlgState, ButtonsTakeTheEditsCutTo31Characters) {
    // The buffers belong to the dialog object, not to a widget, so this test can pass the edits'
    // texts straight to End. OnInitDialog takes the stored operator and empties a password left
    // from an earlier use.
    CLoginDlg dialog;
    dialog.password = QStringLiteral("left over");
    dialog.OnInitDialog(QStringLiteral("chief"));
    EXPECT_EQ(dialog.operatorName, QStringLiteral("chief"));
    EXPECT_TRUE(dialog.password.isEmpty());

    const QString longName(40, u'n');
    dialog.End(CLoginDlg::kIdOk, longName, QStringLiteral("pw"));
    EXPECT_EQ(dialog.Result(), CLoginDlg::kIdOk);
    EXPECT_EQ(dialog.operatorName, longName.left(31));
    EXPECT_EQ(dialog.password, QStringLiteral("pw"));

    // A surrogate pair is never cut in half.
    const QString pairs = QString(30, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80");
    dialog.End(CLoginDlg::kIdExit, pairs, QString());
    EXPECT_EQ(dialog.Result(), CLoginDlg::kIdExit);
    EXPECT_EQ(dialog.operatorName, QString(30, u'a'));

    // Close and command 8 keep what the buffers hold.
    dialog.End(CLoginDlg::kIdClose, QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(dialog.Result(), CLoginDlg::kIdClose);
    EXPECT_EQ(dialog.operatorName, QString(30, u'a'));
    dialog.WipePassword();
    EXPECT_TRUE(dialog.password.isEmpty());
}

TEST(LoginDlgWidget, ShowsTheStoredOperatorAndHidesThePassword) {
    EnsureApp();
    CLoginDlg dialog;
    dialog.OnInitDialog(QStringLiteral("chief"));
    {
        // The inner block destroys the widget before the result is checked, so what was typed must
        // have been copied into the dialog, which outlives it.
        CLoginDlgWidget widget(dialog);
        widget.show();
        EXPECT_EQ(widget.OperatorEdit()->text(), QStringLiteral("chief"));
        EXPECT_TRUE(widget.PasswordEdit()->text().isEmpty());
        EXPECT_EQ(widget.PasswordEdit()->echoMode(), QLineEdit::Password);
        // The edits accept 32 characters while End keeps 31, so the last cut is made by the dialog
        // and not by the edit.
        EXPECT_EQ(widget.OperatorEdit()->maxLength(), 32);
        EXPECT_EQ(widget.PasswordEdit()->maxLength(), 32);
        QTest::keyClicks(widget.PasswordEdit(), QStringLiteral("boiler"));
        QTest::mouseClick(widget.ExitButton(), Qt::LeftButton);
    }
    EXPECT_EQ(dialog.Result(), CLoginDlg::kIdExit);
    EXPECT_EQ(dialog.password, QStringLiteral("boiler"));
    {
        // A second widget on the same dialog is closed with Close: the newly typed text is dropped
        // and the password taken by the earlier Exit remains.
        CLoginDlgWidget widget(dialog);
        widget.show();
        QTest::keyClicks(widget.PasswordEdit(), QStringLiteral("other"));
        QTest::mouseClick(widget.CloseButton(), Qt::LeftButton);
    }
    EXPECT_EQ(dialog.Result(), CLoginDlg::kIdClose);
    EXPECT_EQ(dialog.password, QStringLiteral("boiler"));
}

TEST_F(LinkWindowTest, CommentsAndAcknowledgementsGoInTheOperatorsSessionOnly) {
    CChannelBaseServer* server = Server();
    ASSERT_NE(server, nullptr);
    const QString text = QStringLiteral("pump noisy");

    // Neither without a link, nor before anybody logs in.
    std::unique_ptr<CSvCommandHost> unlinked = MakeHost(false);
    EXPECT_EQ(unlinked->WriteChannelComment(0, 1000, text), E_NOINTERFACE);
    EXPECT_EQ(unlinked->AcknowledgeUserMessage(0, 1000, 0), E_NOINTERFACE);
    // This one host serves the whole test, before the login, during the session and after the
    // logout. Its answers change with the link's state, so it must not hold on to a session
    // number.
    std::unique_ptr<CSvCommandHost> host = MakeHost();
    EXPECT_FALSE(ServerSucceeded(host->WriteChannelComment(0, 1000, text)));
    EXPECT_FALSE(ServerSucceeded(host->AcknowledgeUserMessage(0, 1000, 0)));
    EXPECT_TRUE(server->Comments().empty());
    EXPECT_TRUE(server->Acknowledgements().empty());

    LoginThroughDialog(QStringLiteral("viewer"), QStringLiteral("look"));
    ASSERT_GT(m_app->State().loginSession, 0);
    // The client number the command passes does not choose the operator.
    ASSERT_EQ(host->WriteChannelComment(77, 1234, text), S_OK);
    ASSERT_EQ(host->AcknowledgeUserMessage(77, 1235, 0), S_OK);
    // Messages the dictionary lacks are refused.
    EXPECT_FALSE(ServerSucceeded(host->AcknowledgeUserMessage(0, 1236, 1)));
    EXPECT_FALSE(ServerSucceeded(host->AcknowledgeUserMessage(0, 1236, -1)));

    // The text goes as it stands, however it looks, cut to what the server
    // keeps without splitting a character of two units.
    const QString odd = QStringLiteral("50% \"full\"\n<b>%1</b>;rm -rf");
    const QString pair = QString::fromUtf16(u"\U0001F525");
    // The text is two units longer than the limit, and the pair straddles the cut: its first unit
    // would be the last one kept. The whole pair is dropped, leaving kMaxCommentLength - 1
    // letters. The 1000 letters sent later have no pair at the cut and fill the limit exactly.
    const QString longText = QString(CSvCommandHost::kMaxCommentLength - 1, u'a') + pair + u'b';
    ASSERT_EQ(host->WriteChannelComment(0, 1237, odd), S_OK);
    ASSERT_EQ(host->WriteChannelComment(0, 1238, longText), S_OK);
    ASSERT_EQ(host->WriteChannelComment(0, 1239, QString(1000, u'x')), S_OK);

    const auto comments = server->Comments();
    ASSERT_EQ(comments.size(), 4u);
    EXPECT_EQ(comments[0].operatorName, QStringLiteral("viewer"));
    EXPECT_EQ(comments[0].timeSeconds, 1234);
    EXPECT_EQ(comments[0].text, text);
    EXPECT_EQ(comments[1].text, odd);
    EXPECT_EQ(comments[2].text, longText.left(CSvCommandHost::kMaxCommentLength - 1));
    EXPECT_EQ(comments[3].text, QString(CSvCommandHost::kMaxCommentLength, u'x'));
    const auto acks = server->Acknowledgements();
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].operatorName, QStringLiteral("viewer"));
    EXPECT_EQ(acks[0].timeSeconds, 1235);
    EXPECT_EQ(acks[0].messageNumber, 0);

    // After the logout nothing more goes in the operator's name.
    ASSERT_TRUE(m_app->ChannelLink().Link().LogoutFromServer());
    EXPECT_FALSE(ServerSucceeded(host->WriteChannelComment(0, 1240, text)));
    EXPECT_FALSE(ServerSucceeded(host->AcknowledgeUserMessage(0, 1240, 0)));
    EXPECT_EQ(server->Comments().size(), 4u);
    EXPECT_EQ(server->Acknowledgements().size(), 1u);
}

TEST_F(LinkWindowTest, FormsInAWindowedObjectChangeItsBufferAndSendIt) {
    LoginThroughDialog(QStringLiteral("chief"), QStringLiteral("boiler"));
    ASSERT_GT(m_app->State().loginSession, 0);
    IItemContext& ctx = m_screen->Root().Context();
    // The children share one rectangle and one binding and differ in the buffer flag alone, so a
    // difference in behaviour comes from that flag or from the parent.
    auto MakeChild = [&](bool usesBuffer) {
        auto form = std::make_unique<CCtl>(&ctx);
        form->SetItemRect(CRect(10, 10, 40, 40));
        form->SetBinding({0, kSetpoint, 0, 0}, false);
        form->SetUsesBuffer(usesBuffer);
        return form;
    };
    auto object = std::make_unique<CObjectCtl>(&ctx);
    object->SetObjectKind(CObjectCtl::kBlock);
    CCtl* buffered = static_cast<CCtl*>(object->AddChild(MakeChild(true), false, m_screen));
    CCtl* plain = static_cast<CCtl*>(object->AddChild(MakeChild(false), false, m_screen));
    // Done after both children are in the block, since a child added later would not be covered by
    // this call.
    object->LinkChildWindows();
    CObjectCtl* block = object.get();
    m_screen->Root().AddChild(std::move(object), false, m_screen);
    CCtl* outside = static_cast<CCtl*>(m_screen->Root().AddChild(MakeChild(true), false, m_screen));
    // A "Use Buffer" form of an Object that is not a block has no buffer.
    auto group = std::make_unique<CObjectCtl>(&ctx);
    group->SetObjectKind(CObjectCtl::kObject);
    CCtl* grouped = static_cast<CCtl*>(group->AddChild(MakeChild(true), false, m_screen));
    // The owner is set by hand, so the missing buffer below is due to the kind of the object and
    // not to a form without an owner.
    grouped->SetBufferOwner(group.get());
    m_screen->Root().AddChild(std::move(group), false, m_screen);

    ICommandHost* host = ctx.CommandHost();
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host->ObjectBuffer(*buffered), nullptr);
    // Three ways to have no buffer: a form in a block without the flag, a flagged form directly on
    // the screen, and a flagged form in an object that is not a block.
    for (CCtl* form : {plain, outside, grouped}) EXPECT_EQ(host->ObjectBuffer(*form), nullptr);

    // A value command changes the buffer and the forms showing it, not the
    // channel; "Send Buffer" then writes the buffer into the channel.
    const uint32_t value = std::bit_cast<uint32_t>(7.5f);
    std::unique_ptr<CCommand> send = CCommand::Create(kCmdSendValue);
    auto* direct = dynamic_cast<CSendValueCommand*>(send.get());
    ASSERT_NE(direct, nullptr);
    direct->SetChannel(kSetpoint);
    direct->SetAttribute(0);
    direct->SetOperand(value);
    direct->Execute(*buffered);
    EXPECT_EQ(block->BlockValue(), value);
    EXPECT_TRUE(block->ValueChanged());
    EXPECT_EQ(buffered->ShownValue(), value);
    EXPECT_EQ(ServerValue(kSetpoint), std::bit_cast<uint32_t>(0.0f));

    std::unique_ptr<CCommand> sendBuffer = CCommand::Create(kCmdSendBuffer);
    ASSERT_NE(sendBuffer, nullptr);
    // No channel is set on this command directly. It takes its target from the form's binding,
    // which is Setpoint, so this has to come before Execute.
    sendBuffer->AdoptBinding(*buffered);
    sendBuffer->Execute(*buffered);
    EXPECT_EQ(ServerValue(kSetpoint), value);

    // "Clear Buffer" takes the channel's value back into the buffer.
    ASSERT_EQ(m_app->ChannelLink().Link().Values()->WriteValue(m_app->State().loginSession,
                                                               kSetpoint, 0,
                                                               std::bit_cast<uint32_t>(3.0f)),
              S_OK);
    std::unique_ptr<CCommand> clear = CCommand::Create(kCmdClearBuffer);
    ASSERT_NE(clear, nullptr);
    clear->Execute(*buffered);
    EXPECT_EQ(block->BlockValue(), std::bit_cast<uint32_t>(3.0f));
    EXPECT_FALSE(block->ValueChanged());
}

TEST_F(LinkWindowTest, AButtonsCommentCommandAsksTheCommentAndTheServerKeepsIt) {
    LoginThroughDialog(QStringLiteral("chief"), QStringLiteral("boiler"));
    ASSERT_GT(m_app->State().loginSession, 0);
    CChannelBaseServer* server = Server();
    ASSERT_NE(server, nullptr);

    // A Button drawn out with its tool, given a "Comment" command.
    Dispatch(kToolButton);
    QWidget* viewport = m_view->viewport();
    // The points are viewport pixels. The drag goes from (20, 30) to (120, 70), and the tool is
    // then switched back to selection so that later clicks do not draw another form.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(20, 30));
    QTest::mouseMove(viewport, QPoint(70, 50));
    QTest::mouseMove(viewport, QPoint(120, 70));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(120, 70));
    Dispatch(kToolSelectItem);
    const auto& dynamics = m_screen->Root().DynamicChildren();
    ASSERT_FALSE(dynamics.empty());
    // A newly drawn form is appended to the screen's children, so the last one is the button. The
    // cast confirms the tool made the expected kind.
    auto* button = dynamic_cast<CButtonWin*>(dynamics.back().get());
    ASSERT_NE(button, nullptr);
    auto list = std::make_unique<CCommandList>();
    list->Append(CCommand::Create(kCmdComment));
    button->SetCommands(std::move(list));
    m_view->ClearSelection(false);

    ASSERT_TRUE(Dispatch(kCmdEmulation));
    ASSERT_TRUE(m_app->State().emulation);
    // Finds the button's real child window by the id the form holds. It is looked up again on
    // every use instead of keeping a pointer that could go stale.
    auto Window = [&]() -> CPushButtonWnd* {
        for (CPushButtonWnd* w : viewport->findChildren<CPushButtonWnd*>())
            if (w->Id() == button->ChildWindow()) return w;
        return nullptr;
    };
    ASSERT_NE(Window(), nullptr);

    // Cancelled, nothing is written; answered, the comment is the operator's.
    QTest::mouseClick(Window(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(m_commentAsks, 1);
    EXPECT_TRUE(server->Comments().empty());
    m_comment = QStringLiteral("valve sticks");
    QTest::mouseClick(Window(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(m_commentAsks, 2);
    const auto comments = server->Comments();
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].operatorName, QStringLiteral("chief"));
    EXPECT_EQ(comments[0].text, QStringLiteral("valve sticks"));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
}
