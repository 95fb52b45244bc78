// The editor's link to the Channel Base Server: forms clicked in emulation
// write through CServerChannelAccess into the stand-in server, made through
// the class registry from a channel base file; the server's events reach the
// test's thread through CChannelEventRelay, coalesced.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "forms/commandlist.h"
#include "forms/sendvaluecommand.h"
#include "items/ctl.h"
#include "platform/com/classregistry.h"
#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "shell/channeleventrelay.h"
#include "shell/serverchannelaccess.h"
#include "suite/channelbasefile.h"
#include "suite/channelbaseserver.h"
#include "tests/items/fakeitemcontext.h"

namespace {

// These numbers must match the channel lines in BaseText; kMissing must stay out of them.
constexpr uint16_t kAnalog = 10;
constexpr uint16_t kDiscrete = 11;
constexpr uint16_t kGuarded = 12;  // writes need command right 0x04
constexpr uint16_t kMissing = 99;
constexpr WindowId kView = 1;
// All 16 bits set means that a command works on the whole value instead of a bit field.
constexpr uint16_t kNoMask = 0xFFFF;

// Values travel as raw 32-bit patterns, so an analog value is its float's bits: the number 1 and
// 1.0f are different raw values.
uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}
uint32_t I(int32_t v) {
    return uint32_t(v);
}

// Uses an application that already exists, since Qt allows only one per process. A new one keeps
// references to argc and argv for its whole life, which is why they are static, and it is never
// deleted.
void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

// Handles every posted event, also those posted while handling.
void DrainEvents() {
    // The number of rounds is fixed, so an event that keeps posting itself cannot hang the test.
    for (int i = 0; i < 10; ++i) QCoreApplication::sendPostedEvents();
}

// A base with one object, three channels and two operators. The chief has all eight bits in both
// masks; neither of the viewer's masks contains 0x04, which channel 12 asks for. The lowest
// iteration count the format allows keeps the logins quick.
QString BaseText() {
    return QStringLiteral(
               "channelbase 1\n"
               "interval 10\n"
               "object 1 \"Plant\"\n"
               "channel 10 \"Level\" analog min=-1000 max=1000 value=0\n"
               "channel 11 \"Pump\" discrete value=0\n"
               "channel 12 \"Guarded\" discrete value=5 access=0x04\n") +
           ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("s3cret"), 0xFF,
                                         0xFF, kMinPasswordIterations) +
           u'\n' +
           ChannelBaseFile::OperatorLine(QStringLiteral("viewer"), QStringLiteral("look"), 0x01,
                                         0x02, kMinPasswordIterations) +
           u'\n';
}

// A form context in emulation whose channel base is the server.
class ServerContext : public FakeItemContext {
public:
    // Emulation is on and kView is known as a screen view, so a mouse event a form receives with
    // kView runs its commands.
    explicit ServerContext(CServerChannelAccess& access) : m_access(access) {
        emulating = true;
        windows[kView] = WindowKind::ScreenView;
    }
    IChannelAccess* Channels() override { return &m_access; }
    // Forms hand over the access object's current session as their operator, so a login or logout
    // is seen without rebuilding the context.
    int32_t OperatorId() const override { return m_access.Session(); }

private:
    CServerChannelAccess& m_access;
};

// Takes a command code, which may carry flags such as kRestoreValue. Returns null when the code
// does not create a value command; otherwise the command owns what the value pointer only borrows.
std::unique_ptr<CCommand> MakeValueCommand(uint32_t code, uint16_t channel, uint32_t operand,
                                           uint16_t mask) {
    std::unique_ptr<CCommand> command = CCommand::Create(code);
    auto* value = dynamic_cast<CSendValueCommand*>(command.get());
    if (!value) return nullptr;
    value->SetChannel(channel);
    value->SetAttribute(0);
    value->SetOperand(operand);
    value->SetMask(mask);
    return command;
}

// Each test gets a server of its own, created through a registry of its own and loaded from a
// freshly written file. Forms reach it through m_context and m_access, while the checks read
// m_values directly, so that they see what the server really holds.
class ChannelLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        // Lets forms build and use command lists; TearDown takes the factory away again.
        RegisterCommandLists();
        ASSERT_TRUE(m_dir.isValid());
        QFile file(m_dir.filePath(QStringLiteral("Plant.chb")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(BaseText().toUtf8()), 0);
        // Closing writes out what is still buffered, so it has to come before the server reads the
        // file.
        file.close();
        ASSERT_TRUE(RegisterChannelBaseServer(m_registry));
        ASSERT_EQ(m_registry.CreateInstance(ChannelBaseServerClsid(), &m_values), S_OK);
        int32_t code = -1;
        // Two answers are checked: the result says that the call went through, the code that the
        // base was loaded. The name "Plant" stands for Plant.chb in the folder.
        ASSERT_EQ(m_values->LoadChannelBase(1, m_dir.path(), QStringLiteral("Plant"), &code), S_OK);
        ASSERT_EQ(code, kLoadOk);
        // Both interfaces belong to the same server object, one for values and one for the base
        // itself.
        m_access = std::make_unique<CServerChannelAccess>(m_values, m_values.As<IChannelBase>());
        m_context = std::make_unique<ServerContext>(*m_access);
    }
    void TearDown() override {
        // A test may leave the calculation running, so it is stopped here before the members go.
        // The pointer is null if SetUp failed early.
        if (m_values) m_values->StopCalculation(1);
        ICommandList::SetFactory(nullptr);
    }

    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
    // without a session.
    void LoginAs(const QString& name, const QString& password) {
        uint16_t rights = 0;
        ASSERT_EQ(m_access->Login(name, password, &rights), S_OK);
        ASSERT_TRUE(m_access->HasSession());
    }

    // Bypasses m_access, so a value the access layer merely believed it had written would be
    // noticed.
    uint32_t ServerValue(uint16_t channel) {
        uint32_t raw = 0;
        EXPECT_EQ(m_values->ReadValue(channel, 0, &raw), S_OK);
        return raw;
    }
    // Writes with the current session, so a test has to log in before it calls this.
    void SetServerValue(uint16_t channel, uint32_t raw) {
        ASSERT_EQ(m_values->WriteValue(m_access->Session(), channel, 0, raw), S_OK);
    }

    // A form bound to the channel with one command, checked against the
    // loaded base and showing the server's current value, as after the
    // document's distribution.
    std::unique_ptr<CCtl> MakeForm(uint16_t channel, std::unique_ptr<CCommand> command,
                                   uint16_t listFlags = 0) {
        // The order counts: the binding is set first, RefreshBinding then checks it against the
        // base and learns the channel's kind, and only after that is the server's value given to
        // the form.
        auto form = std::make_unique<CCtl>(m_context.get());
        form->SetBinding({0, channel, 0, 0}, false);
        form->SetItemRect(CRect(0, 0, 100, 100));
        auto list = std::make_unique<CCommandList>();
        list->SetFlags(listFlags);
        list->Append(std::move(command));
        form->SetCommands(std::move(list));
        form->RefreshBinding();
        form->SetValue(ServerValue(channel), 0);
        return form;
    }

    // The point (10, 10) lies inside the form's 100 by 100 rectangle. Sending both press and
    // release runs the list whichever of the two its flags choose.
    void Click(CCtl& form) {
        EXPECT_TRUE(form.OnLButtonDown(kView, 10, 10, nullptr, 0));
        EXPECT_TRUE(form.OnLButtonUp(kView, 10, 10, nullptr, 0));
    }

    QTemporaryDir m_dir;
    ClassRegistry m_registry;
    ComPtr<IChannelValue> m_values;
    std::unique_ptr<CServerChannelAccess> m_access;
    std::unique_ptr<ServerContext> m_context;
};

}  // namespace

TEST_F(ChannelLinkTest, ChannelRecordsComeFromTheServer) {
    ChannelRecordInfo record;
    EXPECT_EQ(m_access->GetChannelRecord(kDiscrete, record), S_OK);
    EXPECT_TRUE(record.exists);
    // The flag tells the two kinds apart: 1 for the discrete channel, 0 for the analog one.
    EXPECT_EQ(record.valueFlags, 1);
    record = {};
    EXPECT_EQ(m_access->GetChannelRecord(kAnalog, record), S_OK);
    EXPECT_TRUE(record.exists);
    EXPECT_EQ(record.valueFlags, 0);

    // The record is cleared before each request, so that a leftover exists flag cannot pass for an
    // answer.
    record = {};
    EXPECT_EQ(m_access->GetChannelRecord(kMissing, record), kChannelNotFound);
    EXPECT_FALSE(record.exists);

    // A base that cannot answer is no missing channel: the form keeps its
    // binding and only warns.
    ComPtr<IChannelValue> empty;
    // This second server never loads a base, so it answers "not loaded", which is a different
    // result from "channel not found".
    ASSERT_EQ(m_registry.CreateInstance(ChannelBaseServerClsid(), &empty), S_OK);
    CServerChannelAccess unloaded(empty, empty.As<IChannelBase>());
    EXPECT_EQ(unloaded.GetChannelRecord(kDiscrete, record), CHANNELBASE_E_NOTLOADED);
    ServerContext context(unloaded);
    CCtl form(&context);
    form.SetBinding({0, kDiscrete, 0, 0}, false);
    // The error produces one general warning and no missing-channel warning, and the channel
    // number is still in place afterwards.
    form.RefreshBinding();
    EXPECT_EQ(form.Channel(), kDiscrete);
    EXPECT_EQ(context.missingChannelWarnings, 0);
    EXPECT_EQ(context.warnings.size(), 1u);

    // Against the loaded base a missing channel drops the binding.
    CCtl missing(m_context.get());
    missing.SetBinding({0, kMissing, 0, 0}, false);
    // Here the server does know that the channel is absent, so the form falls back to kNoChannel
    // and the other kind of warning is counted.
    missing.RefreshBinding();
    EXPECT_EQ(missing.Channel(), CCtl::kNoChannel);
    EXPECT_EQ(m_context->missingChannelWarnings, 1);

    // Without the interfaces nothing is asked.
    CServerChannelAccess none(nullptr, nullptr);
    // A recognisable value, to show further down that the refused read leaves the caller's
    // variable alone.
    uint32_t raw = 0x1234;
    EXPECT_EQ(none.GetChannelRecord(kDiscrete, record), E_NOINTERFACE);
    EXPECT_EQ(none.ReadValue(kDiscrete, 0, raw), E_NOINTERFACE);
    EXPECT_EQ(none.WriteValue(kDiscrete, 0, 1, 0), E_NOINTERFACE);
    EXPECT_EQ(none.Login(QStringLiteral("chief"), QStringLiteral("s3cret")), E_NOINTERFACE);
    EXPECT_EQ(raw, 0x1234u);
}

TEST_F(ChannelLinkTest, ValueCommandsClickedInEmulationChangeTheServersValue) {
    LoginAs(QStringLiteral("chief"), QStringLiteral("s3cret"));
    // The operand, current and expected fields are raw values: integers for the discrete channel,
    // float bits for the analog one. The mask picks the bits a command works on.
    struct Case {
        const char* name;
        uint16_t channel;
        uint16_t type;
        uint16_t mask;
        uint32_t operand;
        uint32_t current;
        uint32_t expected;
    };
    // Close to the largest float, about 3.4e38, so ten times it cannot be represented.
    const float big = 3e38f;
    // A masked operand is shifted to the mask's lowest bit: 3 under 0x0F00 becomes 0x0300, and
    // with 0x0001 the result is 0x0301. For the analog channel the field holds the whole number:
    // 2.0 under 0x00F0 gives 2 * 16 = 32.0. Bit operations on floats also use whole numbers, so
    // 5.0 xor 3.0 is 6.0. Integer division truncates toward zero, -7 / 2 = -3, and dividing by
    // zero leaves the value as it was.
    const Case cases[] = {
        {"discrete direct", kDiscrete, kCmdSendValue, kNoMask, 7, 0, 7},
        {"discrete direct bit", kDiscrete, kCmdSendValue, 0x0010, 1, 0xFF0F, 0xFF1F},
        {"discrete direct bit clear", kDiscrete, kCmdSendValue, 0x0010, 0, 0xFF1F, 0xFF0F},
        {"discrete add", kDiscrete, kCmdAdd, kNoMask, 3, 5, 8},
        {"discrete add wraps", kDiscrete, kCmdAdd, kNoMask, 1,
         I(std::numeric_limits<int32_t>::max()), I(std::numeric_limits<int32_t>::min())},
        {"discrete subtract", kDiscrete, kCmdSubtract, kNoMask, 7, 5, I(-2)},
        {"discrete multiply", kDiscrete, kCmdMultiply, kNoMask, 6, I(-4), I(-24)},
        {"discrete divide", kDiscrete, kCmdDivide, kNoMask, 2, I(-7), I(-3)},
        {"discrete divide by zero", kDiscrete, kCmdDivide, kNoMask, 0, 9, 9},
        {"discrete xor", kDiscrete, kCmdXor, kNoMask, 4, 6, 2},
        {"discrete xor bit", kDiscrete, kCmdXor, 0x0010, 1, 0x00F0, 0x00E0},
        {"discrete or in field", kDiscrete, kCmdOr, 0x0F00, 3, 0x0001, 0x0301},
        {"discrete and", kDiscrete, kCmdAnd, kNoMask, 0x0C, 0x0A, 0x08},
        {"discrete add 1", kDiscrete, kCmdAddOne, kNoMask, 0, 41, 42},
        {"analog direct", kAnalog, kCmdSendValue, kNoMask, Bits(2.5f), Bits(0.0f), Bits(2.5f)},
        {"analog direct field", kAnalog, kCmdSendValue, 0x00F0, Bits(2.0f), Bits(0.0f),
         Bits(32.0f)},
        {"analog add", kAnalog, kCmdAdd, kNoMask, Bits(2.25f), Bits(1.5f), Bits(3.75f)},
        {"analog subtract", kAnalog, kCmdSubtract, kNoMask, Bits(0.5f), Bits(3.0f), Bits(2.5f)},
        {"analog multiply", kAnalog, kCmdMultiply, kNoMask, Bits(4.0f), Bits(-1.5f), Bits(-6.0f)},
        {"analog divide", kAnalog, kCmdDivide, kNoMask, Bits(4.0f), Bits(1.0f), Bits(0.25f)},
        {"analog divide by zero", kAnalog, kCmdDivide, kNoMask, Bits(0.0f), Bits(4.0f), Bits(4.0f)},
        {"analog xor", kAnalog, kCmdXor, kNoMask, Bits(3.0f), Bits(5.0f), Bits(6.0f)},
        {"analog or", kAnalog, kCmdOr, kNoMask, Bits(2.0f), Bits(5.0f), Bits(7.0f)},
        {"analog and", kAnalog, kCmdAnd, kNoMask, Bits(6.0f), Bits(7.0f), Bits(6.0f)},
        {"analog add 1", kAnalog, kCmdAddOne, kNoMask, 0, Bits(1.5f), Bits(2.5f)},
        // The product is no f32: the server refuses it and keeps its value.
        {"analog overflow refused", kAnalog, kCmdMultiply, kNoMask, Bits(10.0f), Bits(big),
         Bits(big)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before MakeForm, which reads this value from the server into the form.
        SetServerValue(c.channel, c.current);
        std::unique_ptr<CCtl> form =
            MakeForm(c.channel, MakeValueCommand(c.type, c.channel, c.operand, c.mask));
        // The kind comes from the server's record by way of RefreshBinding; it decides whether
        // operand and value are taken as integers or floats.
        EXPECT_EQ(form->IsIntValue(), c.channel == kDiscrete);
        Click(*form);
        EXPECT_EQ(ServerValue(c.channel), c.expected)
            << std::hex << ServerValue(c.channel) << " " << c.expected;
    }
}

// Press writes, release writes back the value the press found.
TEST_F(ChannelLinkTest, ReleaseRestoresTheValueBeforeThePress) {
    LoginAs(QStringLiteral("chief"), QStringLiteral("s3cret"));
    // The pressed field is the server's value between press and release; after the release it must
    // be current again.
    struct Case {
        const char* name;
        uint16_t channel;
        uint16_t type;
        uint16_t mask;
        uint32_t operand;
        uint32_t current;
        uint32_t pressed;
    };
    // In the bit case the press turns 0xAB00 into 0xAB04, and the release has to bring back 0xAB00
    // as a whole.
    const Case cases[] = {
        {"discrete direct", kDiscrete, kCmdSendValue, kNoMask, 1, 0, 1},
        {"discrete bit", kDiscrete, kCmdSendValue, 0x0004, 1, 0xAB00, 0xAB04},
        {"discrete add", kDiscrete, kCmdAdd, kNoMask, 10, 5, 15},
        {"analog direct", kAnalog, kCmdSendValue, kNoMask, Bits(9.5f), Bits(-2.0f), Bits(9.5f)},
        {"analog add 1", kAnalog, kCmdAddOne, kNoMask, 0, Bits(0.5f), Bits(1.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetServerValue(c.channel, c.current);
        // Two settings work together: kRestoreValue, combined with the command's code, asks for
        // the value to be put back, and kOnPress makes the list run on the press, so that the
        // release is left for restoring.
        std::unique_ptr<CCtl> form = MakeForm(
            c.channel,
            MakeValueCommand(c.type | CCommand::kRestoreValue, c.channel, c.operand, c.mask),
            CCommandList::kOnPress);
        ASSERT_TRUE(form->OnLButtonDown(kView, 10, 10, nullptr, 0));
        EXPECT_EQ(ServerValue(c.channel), c.pressed);
        ASSERT_TRUE(form->OnLButtonUp(kView, 10, 10, nullptr, 0));
        EXPECT_EQ(ServerValue(c.channel), c.current);
        // The kept value is written back once: a value set meanwhile stays.
        SetServerValue(c.channel, c.pressed);
        // A release without a press before it. Were the old value still kept, it would overwrite
        // the one just set.
        form->OnLButtonUp(kView, 10, 10, nullptr, 0);
        EXPECT_EQ(ServerValue(c.channel), c.pressed);
    }
}

TEST_F(ChannelLinkTest, WritesTheServerRefusesLeaveTheValue) {
    // Nobody logged in: the server knows no session.
    std::unique_ptr<CCtl> form =
        MakeForm(kDiscrete, MakeValueCommand(kCmdSendValue, kDiscrete, 7, kNoMask));
    // The click itself is accepted by the form; only the server's refusal keeps the value at 0.
    // The direct write below shows which error stands behind it.
    Click(*form);
    EXPECT_EQ(ServerValue(kDiscrete), 0u);
    EXPECT_EQ(m_access->WriteValue(kDiscrete, 0, 7, 0), CHANNELBASE_E_NOSESSION);

    // The viewer lacks the channel's command right.
    LoginAs(QStringLiteral("viewer"), QStringLiteral("look"));
    std::unique_ptr<CCtl> guarded =
        MakeForm(kGuarded, MakeValueCommand(kCmdAdd, kGuarded, 1, kNoMask));
    // An accepted add would have made 6 of the 5.
    Click(*guarded);
    EXPECT_EQ(ServerValue(kGuarded), 5u);
    EXPECT_EQ(m_access->WriteValue(kGuarded, 0, 9, 0), E_ACCESSDENIED);
    // ...but may write the others, as its own session.
    Click(*form);
    EXPECT_EQ(ServerValue(kDiscrete), 7u);

    // A refused login leaves no session behind: the viewer's was ended, and
    // nothing is written as anybody.
    EXPECT_EQ(m_access->Login(QStringLiteral("chief"), QStringLiteral("wrong")),
              CHANNELBASE_E_LOGINREFUSED);
    // The viewer had a session until this attempt, so a failed login also ends the one before it.
    EXPECT_FALSE(m_access->HasSession());
    EXPECT_EQ(m_access->WriteValue(kDiscrete, 0, 1, 0), CHANNELBASE_E_NOSESSION);
    EXPECT_EQ(ServerValue(kDiscrete), 7u);

    // The session is what the server checks, not the operator number a form
    // hands over.
    LoginAs(QStringLiteral("chief"), QStringLiteral("s3cret"));
    const int32_t session = m_access->Session();
    // The last argument is deliberately not the session's number; the write succeeds because the
    // access object uses its own session.
    EXPECT_EQ(m_access->WriteValue(kGuarded, 0, 9, session + 1), S_OK);
    EXPECT_EQ(ServerValue(kGuarded), 9u);
    EXPECT_EQ(m_access->Logout(), S_OK);
    EXPECT_FALSE(m_access->HasSession());
    // Handing over the old session number does not bring it back after the logout.
    EXPECT_EQ(m_access->WriteValue(kGuarded, 0, 1, session), CHANNELBASE_E_NOSESSION);
    EXPECT_EQ(ServerValue(kGuarded), 9u);
}

// ----- events -----

namespace {

// A source of events that the test fires itself, from any thread.
class CTestEventSource : public ComObject<IConnectionPointContainer> {
public:
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override {
        // Follows COM's rules: the out pointer is cleared before any failure is returned, and a
        // point handed out carries a reference for the caller to release.
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IChannelValueEvents::Iid()) return CONNECT_E_NOCONNECTION;
        m_point.AddRef();
        *out = &m_point;
        return S_OK;
    }
    // The sinks are called on the thread that calls Fire, so a test chooses the firing thread
    // simply by where it makes the call.
    void Fire(int times) {
        for (int i = 0; i < times; ++i)
            m_point.Fire([](IChannelValueEvents& sink) { sink.OnEmulationTick(0); });
    }
    // Shows whether a relay has really gone from the source's list, whatever the relay says about
    // itself.
    size_t Connections() const { return m_point.ConnectionCount(); }

private:
    CConnectionPoint<IChannelValueEvents> m_point{*this};
};

// Counts the server's own ticks, to know that events came while the test's
// thread did not look.
class CTickCounter : public ComObject<IChannelValueEvents> {
public:
    // Called on the server's thread. The lock is released before the notification, so the woken
    // thread does not run straight into a held mutex.
    HRESULT OnEmulationTick(int32_t) override {
        {
            std::lock_guard lock(m_mutex);
            ++m_ticks;
        }
        m_changed.notify_all();
        return S_OK;
    }
    HRESULT OnServerEvent(int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
    int Ticks() {
        std::lock_guard lock(m_mutex);
        return m_ticks;
    }
    // Waits for a total, not for a number of further ticks; callers that want more add Ticks() to
    // it. Returns false after 30 seconds, so a silent server fails the test instead of hanging it.
    bool WaitFor(int ticks) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_ticks >= ticks; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_ticks = 0;
};

// Connects a sink in the usual COM way, from container to connection point to Advise. Returns 0 if
// one of these steps fails, so callers check for a cookie other than 0.
uint32_t AdviseOn(IChannelValue& values, IUnknown* sink) {
    ComPtr<IConnectionPointContainer> container =
        ComPtr<IChannelValue>(&values).As<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    uint32_t cookie = 0;
    if (container &&
        container->FindConnectionPoint(IChannelValueEvents::Iid(), point.Put()) == S_OK)
        point->Advise(sink, &cookie);
    return cookie;
}

}  // namespace

TEST_F(ChannelLinkTest, ServerEventsAreDeliveredOnTheRelaysThread) {
    CChannelEventRelay relay;
    int deliveries = 0;
    bool elsewhere = false;
    QEventLoop loop;
    QObject::connect(&relay, &CChannelEventRelay::EmulationTick, [&] {
        // The flag stays set once a single delivery has come on another thread, even if later ones
        // are right.
        elsewhere = elsewhere || QThread::currentThread() != QCoreApplication::instance()->thread();
        // Deliveries are counted, not ticks: several ticks may be merged into one, so the loop
        // runs until the third delivery, however many ticks that takes.
        if (++deliveries == 3) loop.quit();
    });
    ASSERT_EQ(relay.Advise(m_values.Get()), S_OK);
    EXPECT_TRUE(relay.IsAdvised());
    int32_t code = -1;
    ASSERT_EQ(m_values->StartCalculation(1, &code), S_OK);
    // Only guards against a hang should the server never raise an event.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(30000);
    // The relay's deliveries need this thread to handle events, so they arrive while the loop
    // runs.
    loop.exec();
    EXPECT_GE(deliveries, 3);
    EXPECT_FALSE(elsewhere);
}

TEST_F(ChannelLinkTest, AFloodOfEventsBringsOneDelivery) {
    ComPtr<CTestEventSource> source = MakeCom<CTestEventSource>();
    CChannelEventRelay relay;
    int deliveries = 0;
    bool refire = false;
    QObject::connect(&relay, &CChannelEventRelay::EmulationTick, [&] {
        ++deliveries;
        // Events while a delivery is handled bring one more, not one each.
        if (std::exchange(refire, false)) source->Fire(50);
    });
    ASSERT_EQ(relay.Advise(source->Identity()), S_OK);

    std::thread server([&] { source->Fire(10000); });
    // After the join all 10000 events have been raised, so the zero below means that they are
    // waiting, not that they are still to come.
    server.join();
    EXPECT_EQ(deliveries, 0);  // nothing ran on the firing thread
    DrainEvents();
    EXPECT_EQ(deliveries, 1);

    refire = true;
    source->Fire(1);
    DrainEvents();
    // One delivery from before, one for the single event and one for the 50 raised while that was
    // handled.
    EXPECT_EQ(deliveries, 3);

    // After the unadvise nothing is delivered, not even what was waiting.
    source->Fire(1);
    EXPECT_EQ(relay.Unadvise(), S_OK);
    EXPECT_FALSE(relay.IsAdvised());
    EXPECT_EQ(source->Connections(), 0u);
    // Calls the sink directly, as a source may that was already going through its list when the
    // connection ended.
    relay.Sink()->OnEmulationTick(0);  // a fire that had copied the sink list
    DrainEvents();
    EXPECT_EQ(deliveries, 3);

    // Advised again, it delivers again.
    ASSERT_EQ(relay.Advise(source->Identity()), S_OK);
    source->Fire(5);
    DrainEvents();
    // The delivery dropped by Unadvise must not still count as waiting, or these five events would
    // bring nothing.
    EXPECT_EQ(deliveries, 4);
}

TEST_F(ChannelLinkTest, DeliveriesStayBoundedWhileTheServerRunsFast) {
    CChannelEventRelay relay;
    int deliveries = 0;
    QObject::connect(&relay, &CChannelEventRelay::EmulationTick, [&] { ++deliveries; });
    // Connected to the same server beside the relay, it shows from outside how many ticks were
    // raised while this thread handled no events.
    ComPtr<CTickCounter> counter = MakeCom<CTickCounter>();
    ASSERT_NE(AdviseOn(*m_values, counter->Identity()), 0u);
    ASSERT_EQ(relay.Advise(m_values.Get()), S_OK);
    int32_t code = -1;
    ASSERT_EQ(m_values->StartCalculation(1, &code), S_OK);

    ASSERT_TRUE(counter->WaitFor(2));
    // Clears what has gathered since the start, so that the count below begins with nothing old
    // waiting.
    DrainEvents();
    const int before = deliveries;
    // Many events while the test's thread does not handle any...
    ASSERT_TRUE(counter->WaitFor(counter->Ticks() + 20));
    // The server is stopped before the events are handled; a tick arriving between the rounds of
    // DrainEvents would add a second delivery.
    ASSERT_EQ(m_values->StopCalculation(1), S_OK);
    // ...are one delivery.
    DrainEvents();
    EXPECT_EQ(deliveries, before + 1);
}

TEST_F(ChannelLinkTest, RelayGoesWhileEventsAreRaised) {
    // The test's own source, fired without pause from another thread.
    ComPtr<CTestEventSource> source = MakeCom<CTestEventSource>();
    // Read by the firing thread and written by this one, hence atomic.
    std::atomic<bool> stop{false};
    std::thread firing([&] {
        while (!stop.load()) source->Fire(1);
    });
    // Many short lives make it likely that a relay is destroyed in the middle of a fire, which a
    // single round would rarely hit.
    for (int i = 0; i < 200; ++i) {
        auto relay = std::make_unique<CChannelEventRelay>();
        int deliveries = 0;
        QObject::connect(relay.get(), &CChannelEventRelay::EmulationTick, [&] { ++deliveries; });
        ASSERT_EQ(relay->Advise(source->Identity()), S_OK);
        // Odd rounds handle events first, even rounds destroy the relay with its delivery probably
        // still waiting, so both ways of ending are covered.
        if (i % 2) QCoreApplication::sendPostedEvents();
        // Done before the deliveries counter leaves its scope, since the connected lambda refers
        // to it.
        relay.reset();  // with a delivery waiting, often
    }
    stop.store(true);
    // Joined first, so that no fire is still running when the connections are counted.
    firing.join();
    EXPECT_EQ(source->Connections(), 0u);
    // A delivery left behind for a destroyed relay would come out here.
    DrainEvents();

    // The server, calculating fast.
    int32_t code = -1;
    ASSERT_EQ(m_values->StartCalculation(1, &code), S_OK);
    ComPtr<CTickCounter> counter = MakeCom<CTickCounter>();
    ASSERT_NE(AdviseOn(*m_values, counter->Identity()), 0u);
    for (int i = 0; i < 20; ++i) {
        auto relay = std::make_unique<CChannelEventRelay>();
        ASSERT_EQ(relay->Advise(m_values.Get()), S_OK);
        // Waits for one further tick, so that the server has raised an event before the relay goes
        // again.
        ASSERT_TRUE(counter->WaitFor(counter->Ticks() + 1));
        relay.reset();
    }
    DrainEvents();
}

TEST_F(ChannelLinkTest, RelayAdviseFailures) {
    CChannelEventRelay relay;
    EXPECT_EQ(relay.Advise(nullptr), E_POINTER);
    // An object without connection points.
    ComPtr<CTickCounter> plain = MakeCom<CTickCounter>();
    // CTickCounter offers only the event interface, so asking it for a connection point container
    // fails.
    EXPECT_EQ(relay.Advise(plain->Identity()), E_NOINTERFACE);
    EXPECT_FALSE(relay.IsAdvised());
    // Unadvise without a connection counts as success, so callers need not check IsAdvised first.
    EXPECT_EQ(relay.Unadvise(), S_OK);

    // Destruction unadvises.
    ComPtr<CTestEventSource> source = MakeCom<CTestEventSource>();
    {
        CChannelEventRelay advised;
        ASSERT_EQ(advised.Advise(source->Identity()), S_OK);
        EXPECT_EQ(source->Connections(), 1u);
        // The relay leaves its scope with this event waiting, and the DrainEvents after the block
        // must find nothing to deliver to it.
        source->Fire(1);
    }
    EXPECT_EQ(source->Connections(), 0u);
    DrainEvents();
}

TEST_F(ChannelLinkTest, ChannelNamesRangesTextsAndObjectListsComeFromTheServer) {
    ObjChannelRec record;
    ASSERT_EQ(m_access->GetChannelInfo(kAnalog, record), S_OK);
    // The name and both limits are those of the "Level" line in BaseText.
    EXPECT_EQ(RecordText(record.name), u"Level");
    EXPECT_EQ(record.minimum, -1000.0f);
    EXPECT_EQ(record.maximum, 1000.0f);
    EXPECT_EQ(m_access->GetChannelInfo(kMissing, record), kChannelNotFound);

    std::vector<ObjChannelRec> channels;
    ASSERT_EQ(m_access->GetObjectChannels(1, channels), S_OK);
    // Object 1 holds the three channels of the file in its order, so index 1 is channel 11.
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[1].channel, kDiscrete);
    // Only the discrete bit is compared, so other flags in the record do not matter.
    EXPECT_EQ(channels[1].flags & kChannelDiscrete, kChannelDiscrete);

    QString text;
    // ServerSucceeded is asked instead of comparing with S_OK, so the test does not depend on one
    // particular success code.
    EXPECT_TRUE(ServerSucceeded(m_access->ReadValueText(kGuarded, 0, text)));
    EXPECT_EQ(text, u"5");
    // The server has no units or coding texts.
    EXPECT_EQ(m_access->GetChannelUnits(kAnalog, text), E_NOTIMPL);
    CServerChannelAccess none(nullptr, nullptr);
    // With null interfaces these calls report a missing interface instead of using the pointers.
    EXPECT_EQ(none.GetChannelInfo(kAnalog, record), E_NOINTERFACE);
    EXPECT_EQ(none.GetObjectChannels(1, channels), E_NOINTERFACE);
    EXPECT_EQ(none.ReadValueText(kAnalog, 0, text), E_NOINTERFACE);
}
