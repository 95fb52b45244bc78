// The link client module: the TCP/TLS client of a Channel Base Server on
// another host, loaded by the editor at its first connection to one.

#include <QObject>

#include "suite/remoteclient.h"

class CLinkClientPlugin : public QObject, public IRemoteLinkConnector {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SKENVAR_LINK_CLIENT_IID)
    Q_INTERFACES(IRemoteLinkConnector)
public:
    HRESULT Connect(const QString& host, const RemoteLinkOptions& options,
                    ComPtr<IChannelValue>* out, QString* why) override {
        return CRemoteChannelClient::Connect(host, options, out, why);
    }
};

#include "linkclientplugin.moc"
