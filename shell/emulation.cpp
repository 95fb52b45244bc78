/*
 * Runs the emulation of a node's screens against the channel server. ToggleEmulation goes to Start
 * or Stop, which set up or take down the channel table, the screens and the relay's subscription;
 * after that the relay's ticks lead OnEmulationTick to read values into the table.
 * m_state.emulation is the on/off flag that the steps check, while m_fullToggle, m_restartRebuild
 * and m_restartGuard narrow a toggle to a light restart. The values interface is fetched through
 * m_values at each use because it can be null.
 */
#include "shell/emulation.h"

#include <QDateTime>
#include <QElapsedTimer>

#include "items/objectctl.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "shell/appstate.h"
#include "shell/channeleventrelay.h"
#include "suite/channelserver.h"

namespace {

// Counts from the first call. The 32-bit result wraps after about 49 days, which the unsigned
// subtraction in OnEmulationTick absorbs.
uint32_t SteadyMilliseconds() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return uint32_t(timer.elapsed());
}

}  // namespace

CEmulation::CEmulation(CSvAppState& state, CSvDoc& doc, IEmulationHost& host,
                       std::function<IChannelValue*()> values, QObject* parent)
    : QObject(parent),
      m_state(state),
      m_doc(doc),
      m_host(host),
      m_values(std::move(values)),
      m_clock(SteadyMilliseconds),
      m_relay(std::make_unique<CChannelEventRelay>()) {
    connect(m_relay.get(), &CChannelEventRelay::EmulationTick, this, &CEmulation::OnEmulationTick);
    m_table.SetValuesChangedHandler([this] { m_host.PostValuesArrived(); });
    m_table.SetRebuildHandler([this] { RefreshChannels(); });
}

// Ends the subscription while the table and the other members a tick uses still exist.
CEmulation::~CEmulation() {
    m_relay->Unadvise();
}

bool CEmulation::IsEmulationEnabled() const {
    if (!m_values || !m_values() || !m_host.HasOpenScreen()) return false;
    if (!m_state.channelBaseLoaded || !m_state.accessGranted) return false;
    const CScreen* screen = m_host.CurrentScreen();
    return screen && screen->Kind() == CScreen::kKindScreen && m_host.NodeTabShown();
}

bool CEmulation::IsCalculationCycleEnabled() const {
    return m_state.channelBaseLoaded;
}

void CEmulation::ToggleEmulation() {
    if (m_state.emulation)
        Stop();
    else
        Start();
    // Passes the flag as it stands after the toggle, so a Start that failed reports false. A light
    // restart leaves the frame's mode alone.
    if (m_fullToggle && !m_host.IsClosing()) m_host.SetEmulationMode(m_state.emulation);
}

void CEmulation::Start() {
    m_host.FlushSelection();
    // Set before the subscription is known to succeed, because RefreshActiveScreenChannels returns
    // at once while the flag is off; the failure path below clears it again.
    m_state.emulation = true;
    if (m_restartRebuild || m_fullToggle) BuildChannelTable();
    if (m_fullToggle) StartScreensEmulation();
    RefreshActiveScreenChannels();
    IChannelValue* values = m_values ? m_values() : nullptr;
    if (SUCCEEDED(m_relay->Advise(values))) {
        if (m_fullToggle) {
            int32_t code = 0;
            values->StartCalculation(1, &code);
            // The screens still show the values the server has.
            if (code != 0) ShowMathServerError(code);
        }
        m_lastToggle = m_lastTick = m_clock();
        return;
    }
    m_host.SetEmulationButton(true);
    m_state.emulation = false;
    if (m_fullToggle) {
        StopScreensEmulation();
        FreeChannelTable();
    }
}

void CEmulation::Stop() {
    // The subscription goes first, so that no new ticks are asked for while the calculation, the
    // screens and the table are taken down.
    m_relay->Unadvise();
    if (m_fullToggle) {
        if (IChannelValue* values = m_values ? m_values() : nullptr) {
            m_host.SetWaitCursor(true);
            values->StopCalculation(1);
            m_host.SetWaitCursor(false);
        }
    }
    m_state.emulation = false;
    if (m_fullToggle) {
        StopScreensEmulation();
        FreeChannelTable();
    }
}

void CEmulation::OnEmulationTick() {
    if (!m_host.HasFrame() || m_host.IsClosing() || m_host.IsOpeningScreen()) return;
    // Drops a tick that is delivered after Stop has cleared the flag.
    if (!m_state.emulation) return;
    const uint32_t now = m_clock();
    // Whole seconds are compared: 5999 ms gives 5 and does nothing, 6000 ms gives 6 and alternates
    // the button.
    if ((now - m_lastToggle) / 1000 > kBlinkSeconds) {
        m_lastToggle = now;
        m_host.SetEmulationButton(false);
    }
    m_lastTick = now;
    if (m_restartGuard) return;
    ++m_tickReads;
    ReadChannelValues();
}

void CEmulation::RestartEmulation(bool rebuild) {
    // The guard also turns away a nested call made while the two toggles below run.
    if (!m_state.emulation || m_restartGuard) return;
    m_restartGuard = true;
    m_fullToggle = false;
    m_restartRebuild = rebuild;
    // Emulation is on here, so the first call stops and the second starts. The flags must be set
    // before both and put back after both, or the next ordinary toggle would skip the screens and
    // the calculation.
    ToggleEmulation();
    ToggleEmulation();
    m_restartRebuild = false;
    m_fullToggle = true;
    m_restartGuard = false;
}

void CEmulation::OnCalculationCycle() {
    if (m_state.emulation) return;
    // The flag is raised just for this one pass, since RefreshActiveScreenChannels needs it; no
    // relay subscription or server calculation is started.
    m_state.emulation = true;
    BuildChannelTable();
    RefreshActiveScreenChannels();
    StartScreensEmulation();
    ReadChannelValues();
    StopScreensEmulation();
    m_state.emulation = false;
}

void CEmulation::ShowMathServerError(int32_t code) {
    QString text = m_host.LoadString(kIdsMathServerError);
    if (text.isEmpty()) text = QStringLiteral("Math server error code: %d");
    text.replace(QStringLiteral("%d"), QString::number(code));
    m_host.Prompts().Message(text, QStringLiteral("skenvar"), PromptButtons::Ok,
                             PromptIcon::Warning);
}

void CEmulation::RefreshChannels() {
    // BuildChannelTable frees the table first, and the request may come from a call still working
    // on it, so during emulation the rebuild is posted.
    if (m_state.emulation)
        m_host.PostRestartEmulation(true);
    else
        BuildChannelTable();
}

void CEmulation::BuildChannelTable() {
    // Freed before the node is checked, so no node or a library node leaves the table empty
    // instead of stale.
    m_table.Free();
    CNode* node = m_host.EmulatedNode();
    if (!node || node->IsLibrary()) return;
    // Has to precede NodeScreens below, which hands the collected screens to the table.
    m_doc.CollectNodeScreens(*node);
    std::vector<CSkvItem*> nodeForms;
    for (const auto& form : node->NodeItems()) nodeForms.push_back(form.get());
    m_table.Build(m_doc.NodeScreens(), nodeForms);
}

void CEmulation::FreeChannelTable() {
    m_table.Free();
}

void CEmulation::RefreshActiveScreenChannels() {
    CScreen* screen = m_host.ActiveViewScreen();
    if (!screen || screen->Kind() != CScreen::kKindScreen || !m_state.emulation) return;
    // The earlier state is put back afterwards, so a refresh made while a screen is opening does
    // not end that state too soon.
    const bool opening = m_host.IsOpeningScreen();
    m_host.SetOpeningScreen(true);
    m_table.RefreshActiveScreen(screen);
    m_host.SetOpeningScreen(opening);
}

bool CEmulation::ReadChannelValues() {
    IChannelValue* values = m_values ? m_values() : nullptr;
    if (!values) return false;
    return m_table.ReadChannelValues(*values);
}

void CEmulation::StartScreensEmulation() {
    if (CScreen* active = m_host.ActiveViewScreen()) m_host.SelectScreenInTree(*active);
    // Cleared before the screens start, so that a request raised during their start is kept.
    m_table.ClearRebuildRequest();
    m_table.SetTime(m_state.WallSeconds(), 0);
    m_doc.StartScreensEmulation();
    m_host.ScreensEmulationStarted();
}

void CEmulation::StopScreensEmulation() {
    m_host.ScreensEmulationStopped();
    m_doc.StopScreensEmulation();
    m_table.ResetValuesArrived();
}

void CEmulation::OnTimeChange() {
    m_table.SetTime(m_state.WallSeconds(), 0);
    for (CScreen* screen : m_doc.NodeScreens()) screen->Root().OnTimeChange();
}
