#pragma once
// The application's side of the channel link: the server link and the
// emulation control joined to the main frame, the document's hooks around
// a project and a channel base load, and the commands Emulation (1046),
// Calculation Cycle (32810) and Login (3048).

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/commands.h"
#include "shell/emulation.h"
#include "shell/serverlink.h"

class CSvAppState;
class CSvDoc;
class CSvFrame;
class CUiResources;
class IPrompts;

class CAppLink final : public IServerLinkHost, public IEmulationHost {
public:
    static constexpr CommandId kCmdEmulation = 1046;
    static constexpr CommandId kCmdCalculationCycle = 32810;
    static constexpr CommandId kCmdLogin = 3048;
    static constexpr uint32_t kIdsStoppedForBase = 24100;

    CAppLink(CSvAppState& state, CSvDoc& doc, IPrompts& prompts, const CUiResources& resources,
             std::function<void(HRESULT)> showSystemError,
             std::unique_ptr<IChannelServerFactory> factory = MakeChannelServerFactory());
    ~CAppLink() override;

    // The frame the link works with; null when it goes.
    void AttachFrame(CSvFrame* frame);
    // Told when the forms' channel access changes (null: none).
    void SetAccessChangedHandler(std::function<void(IChannelAccess*)> handler) {
        m_accessChanged = std::move(handler);
    }
    // The application's commands of the link.
    void RegisterCommands(CCommandMap& commands);

    CServerLink& Link() { return *m_link; }
    CEmulation& Emulation() { return *m_emulation; }

    // ----- the document's hooks -----
    bool ConnectChannelServer();
    // A running emulation stops; the status bar says why once the base is in.
    void ChannelBaseLoading(const CNode& node);
    void ChannelBaseLoaded(bool ok);
    void ProjectClosing();

    // Command 3048: the Login dialog.
    void OnLogin();
    // Command 1046. After a lost link, starting emulation reaches the
    // server again, loads the node's channel base and logs the operator in
    // again first.
    void OnEmulation();

private:
    // ----- IServerLinkHost -----
    IPrompts& Prompts() override { return m_prompts; }
    QString LoadString(uint32_t id) const override;
    void ShowSystemError(HRESULT code) override;
    CNode* SelectedNode() override;
    void ShowSnapPane() override;
    void SetWaitCursor(bool on) override;
    void ChannelAccessChanged(IChannelAccess* access) override {
        if (m_accessChanged) m_accessChanged(access);
    }
    void LinkLost() override;
    void ShowStatus(const QString& text) override;
    // The server of a lost link again, with the channel base it had.
    bool Reconnect();

    // ----- IEmulationHost -----
    bool HasFrame() const override;
    bool IsClosing() const override;
    bool IsOpeningScreen() const override;
    void SetOpeningScreen(bool on) override;
    bool HasOpenScreen() const override;
    CScreen* CurrentScreen() const override;
    CScreen* ActiveViewScreen() const override;
    bool NodeTabShown() const override;
    CNode* EmulatedNode() const override;
    void SelectScreenInTree(CScreen& screen) override;
    void FlushSelection() override;
    void SetEmulationMode(bool on) override;
    void SetEmulationButton(bool reset) override;
    void PostValuesArrived() override;
    void PostRestartEmulation(bool rebuild) override;
    void ScreensEmulationStarted() override;
    void ScreensEmulationStopped() override;

    CSvAppState& m_state;
    CSvDoc& m_doc;
    IPrompts& m_prompts;
    const CUiResources& m_resources;
    std::function<void(HRESULT)> m_showSystemError;
    std::function<void(IChannelAccess*)> m_accessChanged;
    QPointer<CSvFrame> m_frame;
    std::unique_ptr<CServerLink> m_link;
    std::unique_ptr<CEmulation> m_emulation;
    int m_waitCursors = 0;
    // The node whose channel base load stopped emulation, until it is in.
    std::optional<QString> m_stoppedFor;
};
