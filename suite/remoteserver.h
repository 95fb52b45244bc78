#pragma once
// The Channel Base Server served over TCP (skenvar-chserver serve): one
// in-process server holds the channel bases of a folder, and clients reach
// it through Qt Remote Objects.
//
// CRemoteChannelService answers the requests of the wire format
// (remotewire.h) without any network, so tests and the fuzz target drive it
// directly. Its safety rules:
//  - channel bases are loaded from the served folder only; the folder a
//    client names is ignored, and base names that leave it are refused;
//  - every session-bearing request carries the session's token, handed out
//    with the login: a session number alone, guessed or seen, is refused;
//  - logging out needs the token, not the password, so the password
//    travels only with a login.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "platform/com/comptr.h"

class CChannelBaseServer;
class QRemoteObjectHost;
class ChannelLinkSourceImpl;

class CRemoteChannelService {
public:
    // folder: the served folder, an absolute path.
    CRemoteChannelService(ComPtr<CChannelBaseServer> server, QString folder);
    ~CRemoteChannelService();
    CRemoteChannelService(const CRemoteChannelService&) = delete;
    CRemoteChannelService& operator=(const CRemoteChannelService&) = delete;

    // One request in, its reply out; an empty reply for a request that
    // does not decode.
    QByteArray Handle(const QByteArray& request);

    // Called on the server's calculation thread at every tick.
    void SetTickHandler(std::function<void()> handler);

    CChannelBaseServer& Server() const { return *m_server; }
    const QString& Folder() const { return m_folder; }

private:
    class CTickSink;
    struct SessionToken {
        int32_t session = -1;
    };

    QByteArray NewToken(int32_t session);
    // The session of a token; -1 when the token is unknown.
    int32_t SessionOf(const QByteArray& token) const;

    ComPtr<CChannelBaseServer> m_server;
    QString m_folder;
    std::map<QByteArray, SessionToken> m_tokens;
    ComPtr<CTickSink> m_sink;
    uint32_t m_cookie = 0;
};

// The TCP host of a service.
class CRemoteChannelServer : public QObject {
    Q_OBJECT
public:
    explicit CRemoteChannelServer(ComPtr<CChannelBaseServer> server, QString folder,
                                  QObject* parent = nullptr);
    ~CRemoteChannelServer() override;

    // Starts listening; false with the reason in *error.
    bool Listen(const QHostAddress& address, uint16_t port, QString* error);

    CRemoteChannelService& Service() { return *m_service; }

signals:
    void TickPending(QPrivateSignal);

private:
    std::unique_ptr<CRemoteChannelService> m_service;
    std::unique_ptr<ChannelLinkSourceImpl> m_source;
    std::unique_ptr<QRemoteObjectHost> m_host;
};
