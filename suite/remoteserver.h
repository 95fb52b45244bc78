#pragma once
// The Channel Base Server served over TCP (skenvar-chserver serve): one
// in-process server holds the channel bases of a folder, and clients reach
// it through the link's own framed format (linkwire.h), over TLS when the
// server has a certificate and on the loopback address only when it has
// none.
//
// CRemoteChannelService answers the requests of the wire format without
// any network, so tests and the fuzz targets drive it directly. Its rules:
//  - every request is checked whole (its kind, the count, type and range
//    of each argument) before any of it is used; one that breaks a rule
//    gets no answer and its peer is dropped;
//  - channel bases are loaded from the served folder only; the folder a
//    client names is ignored, base names that leave it are refused, and no
//    answer names the served folder;
//  - a login hands out a random 128-bit token, bound to the connection that
//    logged in; every session-bearing request carries it, so a session
//    number alone, guessed or seen, is refused, and the sessions of a
//    connection end with it;
//  - loading a base and starting or stopping the calculation change the
//    server for every client: they need the owning editor's connection
//    (the control key's proof, controlkey.h) or a session of an operator
//    with the control right (kControlRight among the command rights);
//    else the answer is E_ACCESSDENIED with the code kLoadDenied or
//    kCalcDenied.
//
// CRemoteChannelServer is the TCP host. Logins derive the password's key
// on a small pool of worker threads, never on the server's own thread. The
// addresses take turns, one derivation of each at a time, and each refused
// login makes that address's next one wait longer; the logins waiting are
// capped per address and in all, and when all are taken a newcomer's login
// takes the place of the newest of the address waiting most. So a flood of
// guesses from some addresses costs the others no more than a turn.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/com/comptr.h"
#include "suite/linkwire.h"

class CChannelBaseServer;
class QTcpServer;

// The operators' command right that lets a session control the server.
constexpr uint8_t kControlRight = 0x80;
// Codes of a load or a start that the link refused for want of that right.
constexpr int32_t kLoadDenied = 5;
constexpr int32_t kCalcDenied = 3;

// What the service knows of one connection.
struct LinkPeer {
    uint64_t id = 0;
    QByteArray nonce;  // of the hello the peer was sent
    bool owner = false;
    bool ownerTried = false;
};

class CRemoteChannelService {
public:
    // The most sessions one connection may hold.
    static constexpr size_t kMaxSessionsPerPeer = 16;

    // folder: the served folder, an absolute path; controlKey: empty when
    // no connection may prove it owns the server.
    CRemoteChannelService(ComPtr<CChannelBaseServer> server, QString folder,
                          QByteArray controlKey = {});
    ~CRemoteChannelService();
    CRemoteChannelService(const CRemoteChannelService&) = delete;
    CRemoteChannelService& operator=(const CRemoteChannelService&) = delete;

    // The hello of a new connection (its nonce is kept in peer).
    QByteArray Hello(LinkPeer& peer, bool encrypted) const;
    // The reply to one request of peer; nullopt for a request that breaks
    // the link's rules. Logins are answered too, deriving on this thread.
    std::optional<QByteArray> Handle(LinkPeer& peer, const linkwire::Message& request);
    // The connection of peer ended: its sessions end with it.
    void PeerGone(const LinkPeer& peer);
    // The peers that hold a session.
    std::set<uint64_t> SessionHolders() const;

    // A login split for the TCP host: checked on the server's thread,
    // derived on any, answered on the server's.
    struct LoginRequest {
        bool relogin = false;
        int64_t call = 0;
        QString name;
        QString password;
        void Wipe();
    };
    struct LoginResult {
        HRESULT hr = E_FAIL;
        int32_t session = -1;
        uint16_t rights = 0;
    };
    static bool IsLogin(const linkwire::Message& request);
    // nullopt for a login that breaks the link's rules.
    static std::optional<LoginRequest> ParseLogin(const linkwire::Message& request);
    // Thread-safe: the in-process server's login alone. Wipes the password.
    LoginResult Derive(LoginRequest& request) const;
    QByteArray LoginReply(LinkPeer& peer, const LoginRequest& request, LoginResult result);
    // The answer to a login that was not tried.
    static QByteArray BusyReply(const LoginRequest& request);
    // A session a login gave to a peer that went meanwhile.
    void Discard(const LoginResult& result);

    // Called on the server's calculation thread at every tick.
    void SetTickHandler(std::function<void()> handler);

    CChannelBaseServer& Server() const { return *m_server; }
    const QString& Folder() const { return m_folder; }

private:
    class CTickSink;
    struct SessionToken {
        int32_t session = -1;
        uint64_t peer = 0;
        uint16_t rights = 0;
    };

    // A fresh token for session, which peer now holds.
    QByteArray NewToken(int32_t session, uint64_t peer, uint16_t rights);
    // The session of a token that peer holds; -1 otherwise.
    int32_t SessionOf(const QByteArray& token, const LinkPeer& peer) const;
    bool MayControl(const LinkPeer& peer) const;
    size_t TokensOf(uint64_t peer) const;

    ComPtr<CChannelBaseServer> m_server;
    QString m_folder;
    QByteArray m_controlKey;
    std::map<QByteArray, SessionToken> m_tokens;
    ComPtr<CTickSink> m_sink;
    uint32_t m_cookie = 0;
};

// The host's limits; tests and the fuzz targets set their own.
struct LinkLimits {
    int maxPeers = 256;
    // A connection that has neither proved the control key nor logged in
    // (nor has a login under way) holds its place only while there is
    // room: at most this many of them come from one address (an IPv6 /64
    // counts as one), and they fill at most maxPeers - reservedPeers
    // places. A newcomer beyond either bound takes the place of the oldest
    // of them (of its own address, else of the address holding most), so
    // connections held idle keep no client out; a connection proves itself
    // within a round trip of its hello.
    int maxAnonymousPerAddress = 32;
    // Places no login fills: an owning editor always finds one.
    int reservedPeers = 16;
    // A connection must send its first request within this time of its
    // hello.
    int firstRequestTimeoutMs = 5000;
    int derivationThreads = 2;
    // Logins waiting or deriving; beyond them a login is answered
    // CHANNELBASE_E_BUSY untried.
    int maxPendingLogins = 16;
    int maxPendingLoginsPerAddress = 4;
    // How long an address whose last logins were refused waits for its
    // next turn after its last refusal: the first delay, doubled at each
    // further refusal up to the most; forgotten after failureMemoryMs
    // without a refusal.
    int failureDelayMs = 250;
    int maxFailureDelayMs = 8000;
    int failureMemoryMs = 15 * 60 * 1000;
    // A frame begun must be whole within this time.
    int frameTimeoutMs = 10000;
    // A peer that does not take its replies is read no further meanwhile.
    qint64 maxUnsentBytes = 1024 * 1024;
    int handshakeTimeoutMs = 5000;
};

class CRemoteChannelServer : public QObject {
    Q_OBJECT
public:
    CRemoteChannelServer(ComPtr<CChannelBaseServer> server, QString folder,
                         QByteArray controlKey = {}, LinkLimits limits = {},
                         QObject* parent = nullptr);
    ~CRemoteChannelServer() override;

    // Every connection is encrypted with this certificate and key; false
    // with the reason when they do not belong together (tried by one
    // handshake on loopback, so it needs an event loop). Before Listen.
    bool SetTls(const QSslCertificate& certificate, const QSslKey& key, QString* error);
    bool HasTls() const { return !m_certificate.isNull(); }
    // Starts listening; false with the reason in *error. Without TLS only
    // a loopback address is accepted.
    bool Listen(const QHostAddress& address, uint16_t port, QString* error);
    uint16_t Port() const;
    int PeerCount() const { return int(m_peers.size()); }
    // Logins waiting or deriving.
    int PendingLogins() const { return m_pendingLogins; }

    CRemoteChannelService& Service() { return *m_service; }

signals:
    void TickPending(QPrivateSignal);

private:
    class CPeer;
    friend class CPeer;

    void Accept();
    // Whether a newcomer from address finds a place, making one if it may.
    bool MakeRoom(const QString& address);
    void Drop(CPeer* peer);
    void Dispatch(CPeer* peer, const linkwire::Message& request);
    void StartLogin(CPeer* peer, CRemoteChannelService::LoginRequest request);
    // Starts the logins whose turn it is, while derivation threads are free.
    void ScheduleLogins();
    void FinishLogin(uint64_t peerId, const QString& address,
                     const CRemoteChannelService::LoginRequest& request,
                     CRemoteChannelService::LoginResult result);
    // How long address still waits after its refusals; 0 for none.
    qint64 FailureWait(const QString& address, qint64 now);
    // Answers a waiting login busy and forgets it.
    void Refuse(uint64_t peerId, CRemoteChannelService::LoginRequest& request);
    void Broadcast();

    struct AddressFailures {
        int failures = 0;
        qint64 lastMs = 0;
    };
    struct WaitingLogin {
        uint64_t peer = 0;
        std::shared_ptr<CRemoteChannelService::LoginRequest> request;
    };
    struct AddressLogins {
        std::deque<WaitingLogin> waiting;
        bool deriving = false;
        int Count() const { return int(waiting.size()) + (deriving ? 1 : 0); }
    };

    std::unique_ptr<CRemoteChannelService> m_service;
    const LinkLimits m_limits;
    QSslCertificate m_certificate;
    QSslKey m_key;
    std::unique_ptr<QTcpServer> m_listener;
    std::map<uint64_t, CPeer*> m_peers;  // owned as children
    uint64_t m_nextPeer = 1;
    int m_pendingLogins = 0;
    int m_deriving = 0;
    QHash<QString, AddressLogins> m_logins;
    // The addresses with logins waiting, in the order of their turns.
    std::deque<QString> m_turns;
    QTimer m_turnTimer;  // the end of the next wait after refusals
    QHash<QString, AddressFailures> m_failures;
    QThreadPool m_pool;
};
