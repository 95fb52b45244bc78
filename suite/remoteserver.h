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
// on a small pool of worker threads, never on the server's own thread, one
// derivation of each host at a time. A login waits in a rank: first that
// of a connection that proved the control key or holds a session (never
// refused for want of a place); then the open ranks, of a host whose last
// login went through, of a host never seen (the newest first), of a host
// answered busy for want of a place; and last that of a host whose logins
// were refused lately, which waits longer after each refusal, has one
// login waiting at most, and of two threads or more never takes the last
// one. So
// guesses from any number of hosts cost a right login no more than the
// derivations under way.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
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
    // Replies above this size (at most the link's limit) are answered
    // E_OUTOFMEMORY.
    void SetMaxReply(qsizetype bytes);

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
    qsizetype m_maxReply = linkwire::kMaxReplyFrame;
};

// A clock of a test's own for the host's waits after refusals; Set makes
// the host look at it again.
class LinkClock : public QObject {
    Q_OBJECT
public:
    qint64 Now() const { return m_now.load(); }
    void Set(qint64 ms) {
        m_now = ms;
        emit Moved();
    }

signals:
    void Moved();

private:
    std::atomic<qint64> m_now{0};
};

// The host's limits; tests and the fuzz targets set their own.
struct LinkLimits {
    int maxPeers = 256;
    // A connection that has neither proved the control key nor logged in
    // (nor has a login under way) holds its place only while there is
    // room: at most this many of them come from one host (HostKey), and
    // they fill at most maxPeers - reservedPeers places. A newcomer beyond
    // either bound takes the place of the newest of them, of its own host
    // when that host is at its bound, else of the network (NetworkKey)
    // holding most, so connections held idle keep no client out and the
    // one waiting for its user's password keeps its place.
    int maxAnonymousPerAddress = 32;
    // Places no login fills: an owning editor always finds one.
    int reservedPeers = 16;
    // A connection must send its first request within this time of its
    // hello.
    int firstRequestTimeoutMs = 5000;
    int derivationThreads = 2;
    // Logins waiting or deriving of the open ranks; beyond them a login is
    // answered CHANNELBASE_E_BUSY untried, unless it takes the place of
    // the newest login of a lower rank, or of a host of its own rank
    // holding at least two more than its own.
    int maxPendingLogins = 64;
    // Logins waiting or deriving of hosts refused lately, one of each;
    // beyond them one takes the place of a host refused more often.
    int maxPenalisedLogins = 16;
    // How long a host whose last logins were refused waits for its next
    // turn after its last refusal: the first delay, doubled at each
    // further refusal up to the most; forgotten after failureMemoryMs
    // without a refusal, as are a login that went through and the busy
    // answers.
    int failureDelayMs = 250;
    int maxFailureDelayMs = 8000;
    int failureMemoryMs = 15 * 60 * 1000;
    // A frame begun must be whole within this time.
    int frameTimeoutMs = 10000;
    // A peer that does not take its replies is read no further meanwhile.
    qint64 maxUnsentBytes = 1024 * 1024;
    // The largest reply sent (at most the link's own limit); a larger one
    // is answered E_OUTOFMEMORY.
    qsizetype maxReplyBytes = linkwire::kMaxReplyFrame;
    int handshakeTimeoutMs = 5000;
    // Tests: the loopback addresses stand for hosts of their own, keyed as
    // any other address; and the clock of the waits (null: the system's).
    bool loopbackAsHosts = false;
    LinkClock* clock = nullptr;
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
    int PendingLogins() const { return int(m_waiting.size()) + m_deriving; }

    CRemoteChannelService& Service() { return *m_service; }

    // Whose a connection is, for its logins and for the bound on places
    // per host: an IPv4 address alone, an IPv6 address by its /64, and of
    // the loopback addresses 127.0.0.1 and ::1 each alone and the rest of
    // 127/8 as one (a local user has all of them).
    static QString HostKey(const QHostAddress& address, bool loopbackAsHosts = false);
    // The network whose connections give way first when the places are
    // full: IPv4 by /24, IPv6 by /64, the loopback addresses as HostKey.
    static QString NetworkKey(const QHostAddress& address, bool loopbackAsHosts = false);

signals:
    void TickPending(QPrivateSignal);

private:
    class CPeer;
    friend class CPeer;

    // The ranks of a login waiting, first served first: the open ranks
    // (of hosts without a recent refusal) are Known to Pressing.
    enum class LoginRank { Trusted, Known, Fresh, Pressing, Penalised };
    static bool Open(LoginRank rank) {
        return rank == LoginRank::Known || rank == LoginRank::Fresh || rank == LoginRank::Pressing;
    }
    struct WaitingLogin {
        uint64_t peer = 0;
        QString host;
        LoginRank rank = LoginRank::Fresh;
        uint64_t order = 0;  // of arrival
        std::shared_ptr<CRemoteChannelService::LoginRequest> request;
    };
    // What a host's last logins did.
    struct HostRecord {
        int failures = 0;
        qint64 lastFailureMs = 0;
        bool succeeded = false;
        qint64 lastSuccessMs = 0;
        // Logins of the host were answered busy for want of a place.
        bool pressing = false;
        qint64 lastBusyMs = 0;
    };

    qint64 Now() const;
    void Accept();
    // Whether a newcomer from address finds a place, making one if it may.
    bool MakeRoom(const QHostAddress& address);
    void Drop(CPeer* peer);
    void Dispatch(CPeer* peer, const linkwire::Message& request);
    void StartLogin(CPeer* peer, CRemoteChannelService::LoginRequest request);
    // Where a login from host waits now (for one that is not trusted).
    LoginRank RankOf(const QString& host, qint64 now);
    // The waiting login whose place a newcomer of rank and host may take;
    // -1 for none.
    int PoolVictim(LoginRank rank, const QString& host) const;
    int PenalisedVictim(const QString& host) const;
    // Moves the logins of a host refused just now to the penalised rank.
    void Penalise(const QString& host);
    // A login of host was answered busy for want of a place: the host's
    // logins wait behind those of hosts that wait their turn.
    void Pressed(const QString& host);
    HostRecord& RecordOf(const QString& host);
    // Starts the logins whose turn it is, while derivation threads are free.
    void ScheduleLogins();
    void FinishLogin(uint64_t peerId, const QString& host, LoginRank rank,
                     const CRemoteChannelService::LoginRequest& request,
                     CRemoteChannelService::LoginResult result);
    // How long host still waits after its refusals; 0 for none.
    qint64 FailureWait(const QString& host, qint64 now) const;
    int Failures(const QString& host) const;
    // Answers a login busy untried, and the peer reads on.
    void Refuse(uint64_t peerId, CRemoteChannelService::LoginRequest& request);
    // Takes a waiting login out of its place and answers it busy.
    void RefuseWaiting(size_t index);
    void Counted(LoginRank rank, int delta);
    // Forgets the turns of a host with no login left.
    void Idle(const QString& host);
    void Broadcast();

    std::unique_ptr<CRemoteChannelService> m_service;
    const LinkLimits m_limits;
    QSslCertificate m_certificate;
    QSslKey m_key;
    std::unique_ptr<QTcpServer> m_listener;
    std::map<uint64_t, CPeer*> m_peers;  // owned as children, oldest first
    uint64_t m_nextPeer = 1;
    // The logins waiting, oldest first, and those deriving by host.
    std::vector<WaitingLogin> m_waiting;
    QHash<QString, LoginRank> m_derivingHosts;
    int m_deriving = 0;
    int m_derivingPenalised = 0;
    // Places taken (waiting or deriving) of the open ranks and of the
    // penalised one.
    int m_poolLogins = 0;
    int m_penalisedLogins = 0;
    uint64_t m_arrivals = 0;
    // The turn each host had last: hosts that had none, or an older one,
    // go first.
    QHash<QString, uint64_t> m_lastTurn;
    uint64_t m_turn = 0;
    QTimer m_turnTimer;  // the end of the next wait after refusals
    QHash<QString, HostRecord> m_hosts;
    QThreadPool m_pool;
};
