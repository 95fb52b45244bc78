// Emulation control without a window: when the command is offered, start
// and stop against the stand-in server, the tick's guards and the button's
// blink, a failed advise, the server's error code and the single cycle.

#include "shell/emulation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/ui/prompts.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "shell/appstate.h"
#include "shell/channeleventrelay.h"
#include "suite/channelbaseserver.h"

namespace {

// Drives CEmulation against a real CChannelBaseServer and a fake host, so that start, stop, tick,
// restart and single cycle run without a window. The fixture hands CEmulation two lambdas, one
// returning m_values and one returning m_now, so a test swaps the server or moves the time by
// assigning a member. FakeHost answers CEmulation's questions from plain fields and records what
// it is told in modes, resets and blinks. The tests call CEmulation's public methods and then
// compare those records with the state flag, the relay and the server.
class DocHost final : public ISvDocHost {
public:
    IPrompts& Prompts() override { return prompts; }
    bool IsEmulating() const override { return false; }
    void MessageBeep() override {}
    IChannelValue* ChannelValues() override { return nullptr; }
    void SetPrompt(const QString&) override {}
    void ChannelBaseLoaded(bool) override {}
    ScriptedPrompts prompts;
};

// The defaults meet every host condition of the command except the current screen, which SetUp
// fills in. A test therefore breaks one field at a time, and assigning a fresh FakeHost clears
// fields, records and hook together.
class FakeHost final : public IEmulationHost {
public:
    bool HasFrame() const override { return frame; }
    bool IsClosing() const override { return closing; }
    bool IsOpeningScreen() const override { return opening; }
    void SetOpeningScreen(bool on) override { opening = on; }
    bool HasOpenScreen() const override { return openScreen; }
    CScreen* CurrentScreen() const override { return current; }
    CScreen* ActiveViewScreen() const override { return nullptr; }
    bool NodeTabShown() const override { return nodeTab; }
    CNode* EmulatedNode() const override { return nullptr; }
    void SelectScreenInTree(CScreen&) override {}
    // The hook lets a test run code in the middle of a restart, at the moment CEmulation asks the
    // host to flush.
    void FlushSelection() override {
        if (onFlush) onFlush();
    }
    void SetEmulationMode(bool on) override { modes.push_back(on); }
    // One call serves both uses of the button: true counts as a reset and false as a blink, so a
    // test can tell them apart.
    void SetEmulationButton(bool reset) override { (reset ? resets : blinks)++; }
    void PostValuesArrived() override {}
    void PostRestartEmulation(bool) override {}
    IPrompts& Prompts() override { return prompts; }
    QString LoadString(uint32_t) const override { return {}; }

    bool frame = true, closing = false, opening = false, openScreen = true, nodeTab = true;
    CScreen* current = nullptr;
    std::function<void()> onFlush;
    std::vector<bool> modes;
    int resets = 0, blinks = 0;
    ScriptedPrompts prompts;
};

// A values interface that raises no events: the advise fails.
class NoEvents final : public ComObject<IChannelValue> {
public:
    // Would succeed with code 0 if it were called. A count of zero therefore shows that the start
    // gave up before it asked for a calculation.
    HRESULT StartCalculation(int32_t, int32_t* code) override {
        ++starts;
        *code = 0;
        return S_OK;
    }
    HRESULT StopCalculation(int32_t) override { return S_OK; }
    HRESULT ReadValues(std::span<ChannelSlot>, int64_t*, int32_t*) override { return E_NOTIMPL; }
    HRESULT LoadChannelBase(int32_t, const QString&, const QString&, int32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT WriteValue(int32_t, uint16_t, uint8_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT ReadValue(uint16_t, uint8_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetResultObject(IUnknown**) override { return E_NOTIMPL; }
    HRESULT ReadChannelText(uint16_t, uint8_t, QString*) override { return E_NOTIMPL; }
    HRESULT WriteChannelComment(int32_t, int64_t, const QString&) override { return E_NOTIMPL; }
    int starts = 0;
};

class EmulationTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_state.channelBaseLoaded = true;
        m_host.current = &m_screen;
        m_server = MakeCom<CChannelBaseServer>();
        m_values = m_server.Get();
        // The server is looked up through the lambda and not passed once, so a test may replace
        // m_values after the emulation has been built.
        m_emulation =
            std::make_unique<CEmulation>(m_state, m_doc, m_host, [this] { return m_values; });
        m_emulation->SetClock([this] { return m_now; });
    }
    void TearDown() override {
        // The emulation goes first, while the host, the document and the server it works with
        // still exist. The stop then ends a calculation left running by a test that never toggles
        // emulation off.
        m_emulation.reset();
        m_server->StopCalculation(1);
    }

    CSvAppState m_state;
    DocHost m_docHost;
    CSvDoc m_doc{m_docHost, nullptr, QString()};
    FakeHost m_host;
    CScreen m_screen;
    ComPtr<CChannelBaseServer> m_server;
    IChannelValue* m_values = nullptr;
    std::unique_ptr<CEmulation> m_emulation;
    // Milliseconds, starting far from zero on purpose. The first tick at 101000 must not blink,
    // which holds only if the six seconds are counted from the start of emulation and not from
    // zero.
    uint32_t m_now = 100000;
};

}  // namespace

TEST_F(EmulationTest, OfferedOnlyWhenEveryConditionHolds) {
    EXPECT_TRUE(m_emulation->IsEmulationEnabled());
    CScreen window;
    window.SetKind(1);
    // Each case breaks a single condition, and its text names the case when a check fails.
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"no server", [&] { m_values = nullptr; }},
        {"no open screen", [&] { m_host.openScreen = false; }},
        {"channel base not loaded", [&] { m_state.channelBaseLoaded = false; }},
        {"login refused", [&] { m_state.accessGranted = false; }},
        {"no current screen", [&] { m_host.current = nullptr; }},
        {"a window screen", [&] { m_host.current = &window; }},
        {"the library tab", [&] { m_host.nodeTab = false; }},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_FALSE(m_emulation->IsEmulationEnabled()) << c.what;
        m_values = m_server.Get();
        // The emulation refers to this same host object, so assigning over it restores the fields
        // in place. The check that follows proves that the refusal came from this case's change
        // alone.
        m_host = FakeHost();
        m_host.current = &m_screen;
        m_state.channelBaseLoaded = true;
        m_state.accessGranted = true;
        EXPECT_TRUE(m_emulation->IsEmulationEnabled()) << c.what;
    }
    // The single cycle needs the channel base alone.
    m_host.openScreen = false;
    EXPECT_TRUE(m_emulation->IsCalculationCycleEnabled());
    m_state.channelBaseLoaded = false;
    EXPECT_FALSE(m_emulation->IsCalculationCycleEnabled());
}

TEST_F(EmulationTest, StartAndStopRunTheServersCalculationAndTellItsCode) {
    m_emulation->ToggleEmulation();
    EXPECT_TRUE(m_state.emulation);
    EXPECT_TRUE(m_emulation->Relay().IsAdvised());
    // The whole history is compared, so a second or a wrong mode call would fail here too.
    EXPECT_EQ(m_host.modes, std::vector<bool>{true});
    // No base is loaded: the server's code is told and emulation goes on.
    ASSERT_EQ(m_host.prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_host.prompts.ShownMessages()[0].text,
              QStringLiteral("Math server error code: %1").arg(kCalcNoBase));

    m_emulation->ToggleEmulation();
    EXPECT_FALSE(m_state.emulation);
    EXPECT_FALSE(m_emulation->Relay().IsAdvised());
    EXPECT_FALSE(m_server->IsCalculating());
    EXPECT_EQ(m_host.modes, (std::vector<bool>{true, false}));
}

TEST_F(EmulationTest, AFailedAdviseLeavesEmulationOff) {
    ComPtr<NoEvents> values = MakeCom<NoEvents>();
    m_values = values.Get();
    m_emulation->ToggleEmulation();
    EXPECT_FALSE(m_state.emulation);
    EXPECT_EQ(m_host.resets, 1);
    EXPECT_EQ(values->starts, 0);
    // The host is told that the mode is off although it was never told on, and the button is put
    // back once.
    EXPECT_EQ(m_host.modes, std::vector<bool>{false});
}

TEST_F(EmulationTest, TicksReadEveryTimeButBlinkAtMostOnceInSixSeconds) {
    m_emulation->ToggleEmulation();
    ASSERT_TRUE(m_state.emulation);
    const struct {
        uint32_t after;  // ms since emulation start
        int blinks;
        int reads;
    } ticks[] = {
        {1000, 0, 1}, {5999, 0, 2}, {6000, 1, 3}, {11999, 1, 4}, {12000, 2, 5}, {12001, 2, 6},
    };
    // The offsets count from here because m_now is overwritten on each turn. Blinks and reads are
    // running totals: 5999 is one short of the first blink, 6000 reaches it, 11999 is again one
    // short and 12000 gives the second.
    const uint32_t start = m_now;
    for (const auto& t : ticks) {
        m_now = start + t.after;
        m_emulation->OnEmulationTick();
        EXPECT_EQ(m_host.blinks, t.blinks) << t.after;
        EXPECT_EQ(m_emulation->TickReads(), t.reads) << t.after;
        EXPECT_EQ(m_emulation->LastTickStamp(), m_now);
    }

    // While a screen opens or the frame closes a tick does nothing at all.
    for (bool* flag : {&m_host.opening, &m_host.closing}) {
        *flag = true;
        // Ten seconds is more than the blink interval, so an unchanged count comes from the guard
        // and not from a blink that was not yet due.
        m_now += 10000;
        m_emulation->OnEmulationTick();
        EXPECT_EQ(m_host.blinks, 2);
        EXPECT_EQ(m_emulation->TickReads(), 6);
        EXPECT_NE(m_emulation->LastTickStamp(), m_now);
        *flag = false;
    }
}

TEST_F(EmulationTest, ATickDuringARestartReadsNoValues) {
    m_emulation->ToggleEmulation();
    ASSERT_TRUE(m_state.emulation);
    // Taken before the restart, so a read made by the tick inside it would show as one too many.
    const int reads = m_emulation->TickReads();
    int ticksInRestart = 0;
    m_host.onFlush = [&] {
        ++ticksInRestart;
        m_emulation->OnEmulationTick();
    };
    m_emulation->RestartEmulation(true);
    // The hook refers to locals of this test, so it is cleared before they go out of scope and
    // TearDown destroys the emulation.
    m_host.onFlush = nullptr;
    EXPECT_EQ(ticksInRestart, 1);
    EXPECT_EQ(m_emulation->TickReads(), reads);
    EXPECT_TRUE(m_state.emulation);
    // The light restart leaves the calculation and the frame's mode alone.
    EXPECT_EQ(m_host.modes, std::vector<bool>{true});
    // The one message is the server's code from the first start. Starting the calculation again
    // would have added a second.
    EXPECT_EQ(m_host.prompts.ShownMessages().size(), 1u);
    m_emulation->OnEmulationTick();
    EXPECT_EQ(m_emulation->TickReads(), reads + 1);
}

TEST_F(EmulationTest, TheCalculationCycleIsAMomentaryEmulation) {
    m_emulation->OnCalculationCycle();
    EXPECT_FALSE(m_state.emulation);
    EXPECT_FALSE(m_emulation->Relay().IsAdvised());
    EXPECT_FALSE(m_server->IsCalculating());
    // The frame is not told of the cycle at all, neither on nor off, unlike a toggle, which
    // records both.
    EXPECT_TRUE(m_host.modes.empty());
}
