#pragma once
// The editor's link to the Channel Base Server: the connection made when a
// project opens (the in-process server, or a server on a named host over
// TCP), the interfaces it keeps, the operator's login and rights, and the
// warning about channels the loaded base lacks.
//
// Which server stands behind the interfaces (local or remote) is the link's
// business only: callers see the interfaces of suite/channelserver.h.
//
// The operator's password is kept only for logging in again on a newly
// loaded channel base (or a server reached again after its link was lost)
// and for the Exit button's check. It is never shown, written or logged, it
// goes to the server only with a login, and it is wiped when the operator
// logs out, a login fails or the link is let go.
//
// A remote server's link may be lost (the server went, or broke the link's
// rules): the window is told at once, naming the server, and the dead
// interfaces stay until Reconnect replaces them, so the document and the
// forms keep everything they hold.

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

#include "items/itemcontext.h"
#include "platform/com/comptr.h"
#include "suite/channelserver.h"
#include "suite/remotelink.h"

class CNode;
class CServerChannelAccess;
class CSvAppState;
class IPrompts;

// Overwrites a text's characters before it is let go.
void WipeText(QString& text);

// Makes the server objects; tests hand their own.
class IChannelServerFactory {
public:
    virtual ~IChannelServerFactory() = default;
    // The in-process server.
    virtual HRESULT CreateLocal(ComPtr<IChannelValue>* out) = 0;
    // A server on a host ("name" or "name:port"); on success both
    // interfaces are set. A server that lacks the channel-base interface
    // gives its values interface alone and a failure code. *why tells
    // what went wrong when the link itself failed.
    virtual HRESULT CreateRemote(const QString& host, ComPtr<IChannelValue>* values,
                                 ComPtr<IChannelBase>* base, QString* why) = 0;
};
// The class registry's stand-in locally, the link client module's TCP client
// remotely.
std::unique_ptr<IChannelServerFactory> MakeChannelServerFactory(RemoteLinkOptions options = {});

// What the link needs of the application.
class IServerLinkHost {
public:
    virtual ~IServerLinkHost() = default;
    virtual IPrompts& Prompts() = 0;
    // The string table's text, empty when there is none.
    virtual QString LoadString(uint32_t id) const = 0;
    virtual void ShowSystemError(HRESULT code) = 0;
    // The node selected in the project view's active tab; null for none.
    virtual CNode* SelectedNode() = 0;
    virtual void ShowSnapPane() {}
    virtual void SetWaitCursor(bool on) { (void)on; }
    // The forms' channel access changed (null: no server).
    virtual void ChannelAccessChanged(IChannelAccess* access) { (void)access; }
    // The remote server's link was lost: emulation stops before the user
    // is told.
    virtual void LinkLost() {}
    // A short note in the status bar (a good login).
    virtual void ShowStatus(const QString& text) { (void)text; }
};

class CServerLink final {
public:
    static constexpr uint32_t kIdsMissingChannels = 1033;
    static constexpr uint32_t kIdsServerNotReady = 20401;
    static constexpr uint32_t kIdsNoScreenRights = 20402;
    static constexpr uint32_t kIdsLoginRefused = 20403;
    static constexpr uint32_t kIdsLoggedIn = 20430;
    static constexpr uint32_t kIdsServerUnreachable = 20404;
    static constexpr uint32_t kIdsLinkLost = 20405;
    static constexpr uint32_t kIdsServerBusy = 20406;
    static inline const QString kLocalHost = QStringLiteral("Local");

    CServerLink(CSvAppState& state, IServerLinkHost& host,
                std::unique_ptr<IChannelServerFactory> factory = MakeChannelServerFactory());
    ~CServerLink();
    CServerLink(const CServerLink&) = delete;
    CServerLink& operator=(const CServerLink&) = delete;

    // ----- connection -----
    // Connects: to the command-line host while its one-shot flag is set,
    // else to the host list's entry at the index when one is chosen, else
    // to the in-process server. A host named "Local" (any case) or nothing
    // is the in-process server. Whatever was connected before is released
    // first. False, with the failure told, when no server answers.
    bool ConnectChannelServer();
    // The document's step after connecting: the login interfaces are
    // queried and the command-line host is used no more.
    void QueryLoginInterfaces();
    // Releases every interface (the operator's session ends with them).
    void ReleaseServerInterfaces();
    bool IsConnected() const { return bool(m_values); }
    // The remote server's link was lost and not made again since.
    bool IsLinkLost() const { return m_linkLost; }
    // After a lost link: connects to the same server again (the failure
    // told); the caller loads the channel base again, which logs the
    // operator in again.
    bool Reconnect();

    // Host names for remote connections; the index chooses one (-1 none).
    QStringList hostList;
    int hostIndex = -1;

    // ----- login -----
    // Logs the operator in (ending the session held first when logoutFirst);
    // false when refused, not tried because the server was busy (which
    // changes nothing and is told apart from a refusal), or not connected.
    bool LoginToServer(const QString& operatorName, const QString& password, bool logoutFirst);
    // Logs the stored operator out; false when nothing was done.
    bool LogoutFromServer();
    // The Exit button: only with the stored operator's password.
    bool LogoutWithPassword(const QString& operatorName, const QString& password);
    // After a channel base load, which ended every session: the stored
    // operator logs in again. False when nobody was logged in or the server
    // refused (the session is then none).
    bool ReloginAfterBaseLoad();
    // Outside emulation every right is granted.
    bool HasScreenRight(uint8_t mask) const;
    bool HasCommandRight(uint8_t mask) const;
    // Hands the server's extension block a buffer of the size it writes.
    void QueryServerExtension();
    const std::array<uint8_t, IChannelExtension::kBlockSize>& ExtensionBlock() const {
        return m_extensionBlock;
    }
    // The stored password matches (for the tests of its handling).
    bool HasStoredPassword() const { return !m_password.isEmpty(); }

    // Shows the missing-channels warning when its flag is set and show is
    // given; clears the flag always.
    void WarnMissingChannels(bool show);

    // ----- the interfaces -----
    IChannelValue* Values() const { return m_values.Get(); }
    IChannelBase* Base() const { return m_base.Get(); }
    IChannelLookup* Lookup() const { return m_lookup.Get(); }
    IChannelLogin* Login() const { return m_login.Get(); }
    IChannelSessionInfo* SessionInfo() const { return m_sessionInfo.Get(); }

    // The forms' reads and writes, in the operator's session; null when
    // not connected.
    CServerChannelAccess* Access() const { return m_access.get(); }

private:
    bool ConnectRemote(const QString& host);
    // A remote server's interfaces, ready; false with the failure told.
    bool OpenRemote(const QString& host, ComPtr<IChannelValue>* values, ComPtr<IChannelBase>* base);
    // Told by the client on its own thread; handled on this one.
    void WatchLink();
    void OnLinkLost(uint64_t generation, const QString& reason);
    bool ConnectLocal();
    // The string's text (else the English one), "%1" and "%2" replaced by
    // the arguments.
    void Message(uint32_t id, const QString& english, int icon, const QString& arg = QString(),
                 const QString& arg2 = QString());
    void ForgetPassword() { WipeText(m_password); }
    void MakeAccess();

    CSvAppState& m_state;
    IServerLinkHost& m_host;
    std::unique_ptr<IChannelServerFactory> m_factory;
    ComPtr<IChannelValue> m_values;
    ComPtr<IChannelBase> m_base;
    ComPtr<IChannelLookup> m_lookup;
    ComPtr<IChannelLogin> m_login;
    ComPtr<IChannelSessionInfo> m_sessionInfo;
    std::unique_ptr<CServerChannelAccess> m_access;
    QString m_password;
    std::array<uint8_t, IChannelExtension::kBlockSize> m_extensionBlock{};
    // Receives the lost-link news on this thread.
    std::unique_ptr<QObject> m_ui = std::make_unique<QObject>();
    uint64_t m_generation = 0;  // counts connections, so old news is dropped
    bool m_linkLost = false;
    QString m_lostHost;
};
