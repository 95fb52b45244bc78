#pragma once
// Emulation control: whether the Emulation command (1046) is offered, its
// start and stop (the channel table, the screens' emulation, the server's
// calculation and its tick events), the tick with the button's blink, the
// light restart after a login or a change of the shown screen, and the
// single Calculation Cycle (32810).
//
// The server raises its ticks on a thread of its own; the event relay hands
// them to the user-interface thread, so the tick, the value read and the
// forms' drawing never meet on two threads. Ticks that pile up while one
// is handled come as one.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "project/channeltable.h"

class CChannelEventRelay;
class CNode;
class CScreen;
class CSvAppState;
class CSvDoc;
class IChannelValue;
class IPrompts;

// What emulation needs of the main frame; tests hand a fake.
class IEmulationHost {
public:
    virtual ~IEmulationHost() = default;
    virtual bool HasFrame() const = 0;
    virtual bool IsClosing() const = 0;
    // Set while a screen opens or emulation restarts: ticks skip their work.
    virtual bool IsOpeningScreen() const = 0;
    virtual void SetOpeningScreen(bool on) = 0;
    virtual bool HasOpenScreen() const = 0;
    // The active view's screen, else the screen selected in the project
    // view's active tab; null for none.
    virtual CScreen* CurrentScreen() const = 0;
    // The active view's screen; null without an active view.
    virtual CScreen* ActiveViewScreen() const = 0;
    // The project view shows the node tree (not the library tree).
    virtual bool NodeTabShown() const = 0;
    // The node selected in the node tree, whose screens are emulated.
    virtual CNode* EmulatedNode() const = 0;
    virtual void SelectScreenInTree(CScreen& screen) = 0;
    virtual void FlushSelection() = 0;
    // Timer, menu, accelerators and the Emulation button follow on.
    virtual void SetEmulationMode(bool on) = 0;
    // Reset: normal image, released; else the image alternates.
    virtual void SetEmulationButton(bool reset) = 0;
    // Changed values reached forms: their views draw them soon.
    virtual void PostValuesArrived() = 0;
    // A rebuild of the table during emulation, once the current event is done.
    virtual void PostRestartEmulation(bool rebuild) = 0;
    virtual void SetWaitCursor(bool on) { (void)on; }
    virtual IPrompts& Prompts() = 0;
    virtual QString LoadString(uint32_t id) const = 0;
    // The screens went into emulation (their views collect their animated
    // forms here) or left it (the views free them).
    virtual void ScreensEmulationStarted() {}
    virtual void ScreensEmulationStopped() {}
};

class CEmulation : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t kIdsMathServerError = 1121;
    // The button blinks at most once in this time while ticks arrive.
    static constexpr uint32_t kBlinkSeconds = 5;

    // values: the server's values interface now, null without a server.
    CEmulation(CSvAppState& state, CSvDoc& doc, IEmulationHost& host,
               std::function<IChannelValue*()> values, QObject* parent = nullptr);
    ~CEmulation() override;

    // The update of command 1046.
    bool IsEmulationEnabled() const;
    // Command 1046: starts or stops.
    void ToggleEmulation();
    // One tick of the server, on the user-interface thread.
    void OnEmulationTick();
    // Stops and starts again without touching the server's calculation or
    // the screens' emulation; rebuild: the channel table is built again.
    void RestartEmulation(bool rebuild);
    // Command 32810 and its update.
    void OnCalculationCycle();
    bool IsCalculationCycleEnabled() const;
    void ShowMathServerError(int32_t code);
    // A form asked for the table to be rebuilt.
    void RefreshChannels();

    // ----- the document's side: the table and the screens -----
    void BuildChannelTable();
    void FreeChannelTable();
    void RefreshActiveScreenChannels();
    // True when any form received a value.
    bool ReadChannelValues();
    void StartScreensEmulation();
    void StopScreensEmulation();
    // The clock was set: the screens' forms start their times again.
    void OnTimeChange();

    CChannelTable& Table() { return m_table; }
    CChannelEventRelay& Relay() { return *m_relay; }
    bool IsRestarting() const { return m_restartGuard; }
    // Millisecond tick count; tests set their own.
    void SetClock(std::function<uint32_t()> clock) { m_clock = std::move(clock); }
    uint32_t LastTickStamp() const { return m_lastTick; }
    // Reads done by ticks (for the tests of the guards).
    int TickReads() const { return m_tickReads; }

private:
    void Start();
    void Stop();

    CSvAppState& m_state;
    CSvDoc& m_doc;
    IEmulationHost& m_host;
    std::function<IChannelValue*()> m_values;
    std::function<uint32_t()> m_clock;
    CChannelTable m_table;
    std::unique_ptr<CChannelEventRelay> m_relay;
    bool m_fullToggle = true;
    bool m_restartRebuild = false;
    bool m_restartGuard = false;
    uint32_t m_lastToggle = 0;
    uint32_t m_lastTick = 0;
    int m_tickReads = 0;
};
