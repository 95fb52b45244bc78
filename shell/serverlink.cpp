/*
 * Opens the link to a channel server, in process or on a remote host, and runs the operator's
 * login over it. ConnectChannelServer obtains the values, base and lookup interfaces;
 * QueryLoginInterfaces has to follow before LoginToServer can reach the server, whereas Reconnect
 * fetches the login interfaces itself. The session number, operator name and rights live in the
 * shared application state and the password lives here. The forms' access object reads the session
 * from that state at each write. News of a lost link is queued to the thread of m_ui and carries a
 * generation number, by which news from an earlier connection is recognised and dropped.
 */
#include "shell/serverlink.h"

#include "platform/com/classregistry.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "shell/appstate.h"
#include "shell/serverchannelaccess.h"
#include "suite/channelbaseserver.h"
#include "suite/remotelink.h"

void WipeText(QString& text) {
    // fill() writes into the text's own buffer once it is detached.
    text.fill(QChar(0));
    // The order counts: clearing first would let the buffer go with its characters still in it.
    text.clear();
}

namespace {

class CChannelServerFactory final : public IChannelServerFactory {
public:
    explicit CChannelServerFactory(RemoteLinkOptions options) : m_options(std::move(options)) {}
    HRESULT CreateLocal(ComPtr<IChannelValue>* out) override {
        ClassRegistry& registry = ClassRegistry::Process();
        // The registry is shared by the process, so a later call finds the class already
        // registered and skips this.
        if (!registry.IsRegistered(ChannelBaseServerClsid())) RegisterChannelBaseServer(registry);
        return registry.CreateInstance(ChannelBaseServerClsid(), out);
    }
    HRESULT CreateRemote(const QString& host, ComPtr<IChannelValue>* values,
                         ComPtr<IChannelBase>* base, QString* why) override {
        const HRESULT hr = remotelink::Connect(host, m_options, values, why);
        if (FAILED(hr)) return hr;
        *base = values->As<IChannelBase>();
        // When the base is missing, *values is already set although the call fails, so callers
        // have to test the code or both pointers.
        return *base ? S_OK : E_NOINTERFACE;
    }

private:
    const RemoteLinkOptions m_options;
};

// The whole trimmed text is compared: " local " is the in-process server, while "Local:5000"
// counts as a remote host.
bool IsLocalName(const QString& host) {
    return host.trimmed().isEmpty() ||
           host.trimmed().compare(CServerLink::kLocalHost, Qt::CaseInsensitive) == 0;
}

}  // namespace

std::unique_ptr<IChannelServerFactory> MakeChannelServerFactory(RemoteLinkOptions options) {
    return std::make_unique<CChannelServerFactory>(std::move(options));
}

CServerLink::CServerLink(CSvAppState& state, IServerLinkHost& host,
                         std::unique_ptr<IChannelServerFactory> factory)
    : m_state(state), m_host(host), m_factory(std::move(factory)) {}

// The release comes first because the lost-link handler captures this object and m_ui. It does not
// touch the password, which is wiped separately. The host and the state are still used here, so
// both must outlive the link.
CServerLink::~CServerLink() {
    ReleaseServerInterfaces();
    ForgetPassword();
}

// Substitution is skipped only when both arguments are null; an empty but non-null argument still
// replaces its placeholder with nothing.
void CServerLink::Message(uint32_t id, const QString& english, int icon, const QString& arg,
                          const QString& arg2) {
    QString text = m_host.LoadString(id);
    if (text.isEmpty()) text = english;
    // Both at once, so that a host name holding "%2" stays as it is.
    if (!arg.isNull() || !arg2.isNull()) {
        QString filled;
        // A single pass over the template, in which inserted text is not scanned again. With "%1:
        // %2", a host "a%2" and a reason "down" the result is "a%2: down"; two replacements in a
        // row would give "adown: down".
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'%' && i + 1 < text.size() &&
                (text[i + 1] == u'1' || text[i + 1] == u'2')) {
                filled += text[i + 1] == u'1' ? arg : arg2;
                ++i;
            } else {
                filled += text[i];
            }
        }
        text = filled;
    }
    m_host.Prompts().Message(text, QStringLiteral("skenvar"), PromptButtons::Ok, PromptIcon(icon));
}

bool CServerLink::ConnectChannelServer() {
    // Cleared before the attempt, so that a failed connect does not leave the former server's name
    // behind.
    m_state.connectedHost.clear();
    // A session on the server let go would stay open there until its next load.
    if (m_values && m_state.loginSession >= 0) LogoutFromServer();
    // Has to follow the logout, which still needs m_login. If the server refused that logout, the
    // session number is reset here all the same.
    ReleaseServerInterfaces();
    m_host.SetWaitCursor(true);
    QString host;
    // The command-line host wins over the list. With two hosts listed, index 1 is used, while -1
    // or 2 falls through to the in-process server.
    const bool remote =
        m_state.commandLineHostPending || (hostIndex >= 0 && hostIndex < int(hostList.size()));
    if (remote)
        host = m_state.commandLineHostPending ? m_state.commandLineHost
                                              : hostList[qsizetype(hostIndex)];
    const bool ok = remote && !IsLocalName(host) ? ConnectRemote(host.trimmed()) : ConnectLocal();
    m_host.SetWaitCursor(false);
    return ok;
}

bool CServerLink::ConnectRemote(const QString& host) {
    ComPtr<IChannelValue> values;
    ComPtr<IChannelBase> base;
    // Opened into locals, so a server that fails the checks never reaches the members and the link
    // stays unconnected.
    if (!OpenRemote(host, &values, &base)) return false;
    m_values = std::move(values);
    m_base = std::move(base);
    m_lookup = m_base.As<IChannelLookup>();
    m_state.connectedHost = host;
    // Needs m_values in place, since the link's state is queried from it.
    WatchLink();
    MakeAccess();
    return true;
}

bool CServerLink::OpenRemote(const QString& host, ComPtr<IChannelValue>* values,
                             ComPtr<IChannelBase>* base) {
    QString why;
    const HRESULT hr = m_factory->CreateRemote(host, values, base, &why);
    // Both interfaces or none: a server without channel base is no server.
    if (!ServerSucceeded(hr) || !*values || !*base) {
        // Turned off before a message opens, so the user does not face it with a wait cursor. The
        // callers turn it off again, so a failed open tells the host twice.
        m_host.SetWaitCursor(false);
        // A reason text is there when the link itself failed. Without one the code is shown, and a
        // success code that came with an interface missing is shown as E_NOINTERFACE.
        if (!why.isEmpty())
            Message(kIdsServerUnreachable,
                    QStringLiteral("The Channel Base Server on %1 cannot be reached: %2"), 3, host,
                    why);
        else
            m_host.ShowSystemError(ServerSucceeded(hr) ? E_NOINTERFACE : hr);
        return false;
    }
    // Starts at 0, so a server that answers without writing a state counts as not ready.
    int32_t ready = 0;
    if (!ServerSucceeded((*base)->GetState(&ready)) || ready == 0) {
        m_host.SetWaitCursor(false);
        Message(kIdsServerNotReady, QStringLiteral("The Channel Base Server on %1 is not ready."),
                2, host);
        return false;
    }
    return true;
}

void CServerLink::WatchLink() {
    m_linkLost = false;
    const uint64_t generation = ++m_generation;
    ComPtr<IRemoteLinkState> state = m_values.As<IRemoteLinkState>();
    // An object without this interface is simply not watched, and its loss is not reported.
    if (!state) return;
    // Copied so that the handler, which runs on the client's thread, does not read m_ui. Qt
    // discards calls still queued for an object when it is destroyed, so none runs after the link
    // is gone.
    QObject* ui = m_ui.get();
    // Cleared before the link or this object goes (ReleaseServerInterfaces).
    state->SetLinkLostHandler([this, ui, generation](const QString& reason) {
        QMetaObject::invokeMethod(
            ui, [this, generation, reason] { OnLinkLost(generation, reason); },
            Qt::QueuedConnection);
    });
    // A link that went before the handler was set.
    if (!state->LinkAlive()) {
        // The link may break between setting the handler and this test, and then both queue the
        // news. OnLinkLost lets only the first through.
        const QString reason = state->LinkFailure();
        QMetaObject::invokeMethod(
            ui, [this, generation, reason] { OnLinkLost(generation, reason); },
            Qt::QueuedConnection);
    }
}

void CServerLink::OnLinkLost(uint64_t generation, const QString& reason) {
    // Drops news of an earlier connection, a second report of the same loss, and news that arrives
    // when no interfaces are held.
    if (generation != m_generation || m_linkLost || !m_values) return;
    // Marked before the host and the user are told, so that code run from either already finds the
    // link lost.
    m_linkLost = true;
    // Kept apart from connectedHost for Reconnect, which goes back to this server whatever the
    // host list says by then.
    m_lostHost = m_state.connectedHost;
    // The server's sessions went with the link; the operator's login is
    // made again on the next connection.
    m_state.loginSession = -1;
    m_host.LinkLost();
    Message(kIdsLinkLost,
            QStringLiteral("The link to the Channel Base Server on %1 was lost: %2\n"
                           "Start emulation again to reconnect."),
            2, m_lostHost, reason);
}

bool CServerLink::Reconnect() {
    // With no loss to repair nothing is opened; the answer only tells whether a server is held.
    if (!m_linkLost) return IsConnected();
    const QString host = m_lostHost;
    ComPtr<IChannelValue> values;
    ComPtr<IChannelBase> base;
    m_host.SetWaitCursor(true);
    // The new connection is opened beside the dead one, whose interfaces are replaced only once
    // this has succeeded.
    const bool ok = OpenRemote(host, &values, &base);
    m_host.SetWaitCursor(false);
    // Still lost: the dead link stays, and the next try goes to the same
    // server.
    if (!ok) return false;
    // Must come before the assignments, since it would reset the new pointers too. It clears the
    // lost flag and takes the old access object from the host. The operator's name and password
    // survive, so ReloginAfterBaseLoad can use them.
    ReleaseServerInterfaces();
    m_values = std::move(values);
    m_base = std::move(base);
    m_lookup = m_base.As<IChannelLookup>();
    m_login = m_values.As<IChannelLogin>();
    m_sessionInfo = m_values.As<IChannelSessionInfo>();
    m_state.connectedHost = host;
    WatchLink();
    MakeAccess();
    return true;
}

bool CServerLink::ConnectLocal() {
    // Until an open has gone through, the next try takes the command-line
    // host again (the document clears the flag after a good open).
    m_state.commandLineHostPending = true;
    ComPtr<IChannelValue> values;
    const HRESULT hr = m_factory->CreateLocal(&values);
    if (!ServerSucceeded(hr) || !values) {
        m_host.SetWaitCursor(false);
        m_host.ShowSystemError(ServerSucceeded(hr) ? E_NOINTERFACE : hr);
        return false;
    }
    m_values = std::move(values);
    m_state.connectedHost = kLocalHost;
    m_base = m_values.As<IChannelBase>();
    // Unlike a remote server, a local one without the channel base is accepted; base and lookup
    // then stay null.
    if (m_base) m_lookup = m_base.As<IChannelLookup>();
    MakeAccess();
    return true;
}

void CServerLink::QueryLoginInterfaces() {
    if (m_values) {
        m_login = m_values.As<IChannelLogin>();
        m_sessionInfo = m_values.As<IChannelSessionInfo>();
    }
    // Cleared even when no server is held.
    m_state.commandLineHostPending = false;
}

void CServerLink::ReleaseServerInterfaces() {
    m_linkLost = false;
    // Counted before the early return, so news still queued turns stale even if there is nothing
    // to release.
    ++m_generation;
    if (!m_values) return;
    if (ComPtr<IRemoteLinkState> state = m_values.As<IRemoteLinkState>())
        state->SetLinkLostHandler({});
    if (m_access) {
        // The host is told first, so that it can drop its pointer before the access object is
        // destroyed.
        m_host.ChannelAccessChanged(nullptr);
        m_access.reset();
    }
    m_lookup.Reset();
    m_base.Reset();
    m_login.Reset();
    m_sessionInfo.Reset();
    // Let go last: the handler was removed through it, and IsConnected() goes by this pointer.
    m_values.Reset();
    // The session belonged to that server.
    m_state.loginSession = -1;
}

bool CServerLink::LoginToServer(const QString& operatorName, const QString& password,
                                bool logoutFirst) {
    m_host.ShowSnapPane();
    if (m_values && m_login) {
        // The result is not looked at: a refused logout does not stop the new login.
        if (m_state.loginSession >= 0 && logoutFirst) LogoutFromServer();
        int32_t session = -1;
        uint16_t rights = 0;
        const HRESULT hr = m_login->Login(&session, &rights, operatorName, password);
        if (hr == CHANNELBASE_E_BUSY) {
            // Not tried is no refusal: nothing changes, and the user tries
            // again rather than another password.
            Message(kIdsServerBusy,
                    QStringLiteral("The Channel Base Server is busy and could not check the "
                                   "login now. Try again in a moment."),
                    2);
            return false;
        }
        CNode* node = m_host.SelectedNode();
        if (ServerSucceeded(hr)) {
            m_state.loginSession = session;
            QueryServerExtension();
            m_state.operatorName = operatorName;
            // Overwritten before the assignment, which by itself would drop the old buffer with
            // its characters intact.
            WipeText(m_password);
            m_password = password;
            // The low byte holds the screen rights and the high byte the command rights: 0x0305
            // gives 0x05 for screens and 0x03 for commands.
            m_state.screenRights = uint8_t(rights & 0xFF);
            m_state.commandRights = uint8_t(rights >> 8);
            if (m_state.screenRights == 0)
                Message(kIdsNoScreenRights,
                        QStringLiteral("You are logged in, but you have no right to any screen."),
                        1);
            m_state.accessGranted = true;
            if (node) node->ApplyLoginToScreens(rights, m_state.operatorName);
            QString note = m_host.LoadString(kIdsLoggedIn);
            if (note.isEmpty()) note = QStringLiteral("Logged in as %1.");
            m_host.ShowStatus(note.replace(QStringLiteral("%1"), operatorName));
            return true;
        }
        m_state.loginSession = -1;
        m_state.accessGranted = false;
        // Nobody holds a session now: nothing is kept to log in again with.
        ForgetPassword();
        // Packs the two bytes back into the layout of the login's rights word: 0x05 and 0x03 give
        // 0x0305.
        if (node)
            node->ApplyLoginToScreens(
                uint32_t(m_state.screenRights) | (uint32_t(m_state.commandRights) << 8),
                m_state.operatorName);
    }
    // An empty name together with an empty password fails without a message.
    if (!m_state.accessGranted && (!operatorName.isEmpty() || !password.isEmpty()))
        Message(kIdsLoginRefused,
                QStringLiteral("Login refused: unknown operator or wrong password."), 3);
    return false;
}

bool CServerLink::LogoutFromServer() {
    if (!m_login || !m_state.accessGranted) return false;
    const HRESULT hr =
        m_login->Logout(m_state.loginSession & 0xFFFF, m_state.operatorName, m_password);
    // After a refusal the session, rights and password all stay, so the logout can be tried again.
    if (!ServerSucceeded(hr)) return false;
    m_state.screenRights = 0;
    m_state.commandRights = 0;
    m_state.accessGranted = false;
    m_state.loginSession = -1;
    ForgetPassword();
    return true;
}

bool CServerLink::LogoutWithPassword(const QString& operatorName, const QString& password) {
    // Only the password is compared here, before the server is asked; the operator name goes to
    // the server as given.
    if (password != m_password || !m_login || !m_state.accessGranted) return false;
    const HRESULT hr = m_login->Logout(m_state.loginSession & 0xFFFF, operatorName, password);
    if (!ServerSucceeded(hr)) return false;
    m_state.screenRights = 0;
    m_state.commandRights = 0;
    m_state.accessGranted = false;
    m_state.loginSession = -1;
    ForgetPassword();
    return true;
}

bool CServerLink::ReloginAfterBaseLoad() {
    if (!m_login) return false;
    // Reset before the attempt, so each early return below leaves no session behind.
    m_state.loginSession = -1;
    // Either one is enough to try: an operator with a name but an empty password is logged in
    // again.
    if (m_password.isEmpty() && m_state.operatorName.isEmpty()) return false;
    int32_t session = -1;
    const HRESULT hr = m_login->Relogin(m_state.operatorName, m_password, 0, &session);
    if (!ServerSucceeded(hr)) return false;
    // Only the session is renewed; the rights in the state stay those of the last full login.
    m_state.loginSession = session;
    QueryServerExtension();
    return true;
}

// One shared bit is enough: mask 0x06 passes with rights 0x04. During emulation a mask of 0 never
// passes.
bool CServerLink::HasScreenRight(uint8_t mask) const {
    return !m_state.emulation || (mask & m_state.screenRights) != 0;
}

bool CServerLink::HasCommandRight(uint8_t mask) const {
    return !m_state.emulation || (mask & m_state.commandRights) != 0;
}

void CServerLink::QueryServerExtension() {
    if (!m_values) return;
    // A server without this interface leaves the block as it was.
    if (ComPtr<IChannelExtension> extension = m_values.As<IChannelExtension>())
        extension->ExchangeBlock(m_extensionBlock);
}

void CServerLink::WarnMissingChannels(bool show) {
    if (m_state.channelReferenceWarning && show)
        Message(kIdsMissingChannels,
                QStringLiteral("It were found references to channels which not exist at the "
                               "current loaded channels base!\nOn saving it will be set to "
                               "undefined.\n"),
                2);
    // A warning held back with show false is dropped, not put off until the next call.
    m_state.channelReferenceWarning = false;
}

// Call it once m_values and m_base are set, since both are handed over here. The session source
// captures this object, which owns the access object. It is set before the host is told, so the
// forms' first write already uses the operator's session.
void CServerLink::MakeAccess() {
    m_access = std::make_unique<CServerChannelAccess>(m_values, m_base);
    m_access->SetSessionSource([this] { return m_state.loginSession; });
    m_host.ChannelAccessChanged(m_access.get());
}
