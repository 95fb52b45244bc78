#pragma once
// What the editor knows of a Channel Base Server on another host. The link's
// client (remoteclient.h), with Qt Network and the TLS and Kerberos
// libraries it brings, lives in a module of the program's own
// (skv_linkclient.so, see platform/io/modules.h), loaded at the first
// connection to a named host: a session on the in-process server never
// loads it.

#include <QString>
#include <QStringList>
#include <QtPlugin>
#include <functional>

#include "platform/com/comptr.h"
#include "suite/channelserver.h"

// The link to the server failed or timed out (the server may be gone).
constexpr HRESULT CHANNELBASE_E_LINKFAILED = HRESULT(0x8004A009u);
// The server's reply does not decode: the link is closed.
constexpr HRESULT CHANNELBASE_E_BADREPLY = HRESULT(0x8004A00Au);

// How the editor reaches a remote server.
struct RemoteLinkOptions {
    // A PEM certificate the server must present (its own, or the one that
    // signed it); empty: the system's certificate authorities.
    QString trustedCertificate;
    // The control key file (controlkey.h) that makes this connection the
    // owning editor's; empty or missing: none.
    QString controlKeyFile;
    int connectTimeoutMs = 5000;
    int callTimeoutMs = 15000;
};

// The state of a remote link, queried from the channel-value object.
class IRemoteLinkState : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{6A0E5C2B-31D4-4F7E-9B58-0C2D7E41A9F3}");
        return id;
    }
    virtual bool LinkAlive() const = 0;
    // Why the link went; empty while it lives.
    virtual QString LinkFailure() const = 0;
    // Called once, on any thread, when the link goes. Once a later call has
    // returned (an empty handler clears it), the handler before runs no more.
    virtual void SetLinkLostHandler(std::function<void(const QString&)> handler) = 0;
    // The connection proved the control key.
    virtual bool IsOwner() const = 0;
};

// What the link client module offers.
class IRemoteLinkConnector {
public:
    virtual ~IRemoteLinkConnector() = default;
    // Connects to the server on host ("name", "name:port" or "[v6]:port").
    // E_INVALIDARG for a bad host text, CHANNELBASE_E_LINKFAILED when no
    // server answers as it should; the reason in *why.
    virtual HRESULT Connect(const QString& host, const RemoteLinkOptions& options,
                            ComPtr<IChannelValue>* out, QString* why) = 0;
};

#define SKENVAR_LINK_CLIENT_IID "org.skenvar.LinkClient/1"
Q_DECLARE_INTERFACE(IRemoteLinkConnector, SKENVAR_LINK_CLIENT_IID)

namespace remotelink {

// The module's file name.
QString ModuleFileName();
// The connector, the module loaded on the first call; null with a message
// naming the module when it cannot be found or loaded.
IRemoteLinkConnector* Connector(QString* error);
// Connects through the module's connector; CHANNELBASE_E_LINKFAILED with
// the module's message in *why when there is none.
HRESULT Connect(const QString& host, const RemoteLinkOptions& options, ComPtr<IChannelValue>* out,
                QString* why);
// A connector to use instead of the module (null: the module again), or
// other folders to look for the module in (empty: the default ones). For
// tests.
void SetConnector(IRemoteLinkConnector* connector);
void SetFolders(const QStringList& folders);
// Whether the module has been loaded into the process.
bool ModuleLoaded();

}  // namespace remotelink
