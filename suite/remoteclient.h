#pragma once
// The Channel Base Server on another host, reached over TCP in the link's
// own framed format (linkwire.h; the server is skenvar-chserver serve). The
// client answers the same interfaces as the in-process stand-in, so callers
// never know which one they hold. The editor reaches it through the link
// client module (remotelink.h), the server program and the tests directly.
//
// Sessions: the server hands each login a token, which the client keeps
// beside the session number and sends with every session-bearing call; the
// logout sends the token and never the password.
//
// A hostile or broken server can end the link, never the editor: every
// frame and every reply is checked whole before any of it is used, and the
// first that breaks a rule closes the link. From then on every call fails
// at once with CHANNELBASE_E_LINKFAILED, and the link's owner is told why
// (IRemoteLinkState).
//
// The password crosses only a link that is encrypted or that never leaves
// the host: TLS is used for every host but a loopback address, and a
// login over a plain link to another host is refused before it is sent.

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "suite/channelserver.h"
#include "suite/linkwire.h"
#include "suite/remotelink.h"

// Carries requests to the server and its ticks back.
class IRemoteTransport {
public:
    virtual ~IRemoteTransport() = default;
    // The reply to a request whose call number is call; nullopt when the
    // link failed or the reply did not come in time.
    virtual std::optional<linkwire::Message> Call(const QByteArray& body, int64_t call) = 0;
    // tick: at each tick of the server's calculation; lost: once, with the
    // reason, when the link goes. Both on any thread.
    virtual void SetHandlers(std::function<void()> tick,
                             std::function<void(const QString&)> lost) = 0;
    // Ends the link.
    virtual void Close() {}
    // The link is encrypted or never leaves this host, so a password may
    // cross it.
    virtual bool Confidential() const { return true; }
    // The nonce of the server's hello.
    virtual QByteArray Nonce() const { return {}; }
};

// "name", "name:port" or "[v6 address]:port"; the port defaults to the
// link's own. False for an empty name or a bad port.
bool ParseServerHost(const QString& text, QString* host, uint16_t* port);
// A loopback address, or "localhost": the link may go without TLS.
bool IsLoopbackHost(const QString& host);
// For tests: more names taken for loopback hosts as "localhost" is, as a
// resolver that maps such a name to another host would have it (the link
// then refuses to send a password, its peer being no loopback address).
void SetLoopbackNamesForTests(const QStringList& names);

class CRemoteChannelClient final
    : public ComObject<IChannelValue, IChannelBase, IChannelLookup, IChannelLogin,
                       IChannelSessionInfo, IChannelExtension, IUserMessages,
                       IConnectionPointContainer, IRemoteLinkState> {
public:
    explicit CRemoteChannelClient(std::unique_ptr<IRemoteTransport> transport);
    ~CRemoteChannelClient() override;

    // Connects to the server on host (ParseServerHost). E_INVALIDARG for a
    // bad host text, CHANNELBASE_E_LINKFAILED when no server answers as it
    // should; the reason in *why.
    static HRESULT Connect(const QString& host, const RemoteLinkOptions& options,
                           ComPtr<IChannelValue>* out, QString* why = nullptr);

    // Proves the control key over the link; S_OK when the server took it.
    HRESULT ProveOwner(const QByteArray& key);

    // IChannelValue
    HRESULT StartCalculation(int32_t mode, int32_t* code) override;
    HRESULT StopCalculation(int32_t mode) override;
    HRESULT ReadValues(std::span<ChannelSlot> table, int64_t* seconds,
                       int32_t* milliseconds) override;
    // The server loads from the folder it serves; projectFolder is not
    // sent, and the result object gives it back.
    HRESULT LoadChannelBase(int32_t mode, const QString& projectFolder,
                            const QString& channelBaseName, int32_t* code) override;
    HRESULT WriteValue(int32_t session, uint16_t channel, uint8_t attribute,
                       uint32_t value) override;
    HRESULT ReadValue(uint16_t channel, uint8_t attribute, uint32_t* value) override;
    HRESULT GetResultObject(IUnknown** out) override;
    HRESULT ReadChannelText(uint16_t channel, uint8_t attribute, QString* text) override;
    HRESULT WriteChannelComment(int32_t session, int64_t timeSeconds, const QString& text) override;

    // IChannelBase
    HRESULT GetState(int32_t* state) override;
    HRESULT GetObjectRecord(int32_t objectNumber, ObjectRec* out) override;
    HRESULT GetChannelCount(int32_t objectNumber, int32_t* count) override;
    HRESULT GetChannelRecords(int32_t objectNumber, std::span<ObjChannelRec> buffer) override;
    HRESULT GetObjects(std::vector<ObjectRec>* out) override;
    HRESULT GetObjectChannels(const ObjectRec& object, std::vector<ObjChannelRec>* out) override;
    HRESULT GetAttributes(int32_t reserved, const ObjChannelRec& channel,
                          std::vector<AttributeRec>* out) override;
    HRESULT GetObjectName(ObjectRec* object) override;
    HRESULT GetChannelById(ObjChannelRec* channel) override;
    HRESULT GetAttributeName(AttributeRec* attribute) override;
    HRESULT Operation8(int32_t a, uint16_t b, int32_t c, int32_t d) override;
    HRESULT Operation12(uint16_t a, int32_t b, int32_t* out) override;
    HRESULT Operation13(uint16_t a, int32_t* out) override;

    // IChannelLookup
    HRESULT FindChannels(const QString& text, int32_t objectNumber,
                         std::vector<ObjChannelRec>* out) override;

    // IChannelLogin: E_ACCESSDENIED, with nothing sent, over a link that
    // is not confidential.
    HRESULT Relogin(const QString& operatorName, const QString& password, int32_t reserved,
                    int32_t* session) override;
    HRESULT Login(int32_t* session, uint16_t* rights, const QString& operatorName,
                  const QString& password) override;
    // The password is not sent: the session's token proves it is ours.
    HRESULT Logout(int32_t session, const QString& operatorName, const QString& password) override;

    // IChannelSessionInfo
    HRESULT GetSessionOperator(int32_t session, QString* name) override;
    HRESULT EndSession(int32_t session) override;

    // IChannelExtension
    HRESULT ExchangeBlock(std::span<uint8_t> buffer) override;

    // IUserMessages
    HRESULT AcknowledgeUserMessage(int32_t session, int64_t timeSeconds,
                                   int32_t messageNumber) override;
    // A record whose text has no NUL within its first 46 characters is a
    // bad reply: the whole list is refused.
    HRESULT GetUserMessages(std::vector<UserMessageRec>* out) override;

    // IConnectionPointContainer
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override;

    // IRemoteLinkState
    bool LinkAlive() const override;
    QString LinkFailure() const override;
    void SetLinkLostHandler(std::function<void(const QString&)> handler) override;
    bool IsOwner() const override { return m_owner; }

private:
    class CReply;
    struct SessionKey {
        QByteArray token;
        QString operatorName;
    };
    linkwire::Writer Request(linkwire::Op op);
    // The reply of one request; nullopt when the link failed (*hr is then
    // CHANNELBASE_E_LINKFAILED), the reply is no reply to it (the link is
    // closed, *hr CHANNELBASE_E_BADREPLY), or it is a failure alone (*hr).
    std::optional<linkwire::Message> Roundtrip(const linkwire::Writer& request, HRESULT* hr);
    // Closes the link for a reply that broke the rules.
    HRESULT BadReply(linkwire::Op op);
    void LinkLost(const QString& reason);
    QByteArray TokenOf(int32_t session) const;
    // The session's token, taken under the lock; empty for an unknown one.
    QByteArray SessionToken(int32_t session);
    // A request whose reply is the server's result alone.
    HRESULT ResultCall(linkwire::Op op, const linkwire::Writer& request);
    HRESULT LoginCall(bool relogin, const QString& operatorName, const QString& password,
                      int32_t* session, uint16_t* rights);
    // A request whose reply is the result and one number.
    template <class T>
    HRESULT ValueCall(linkwire::Op op, const linkwire::Writer& request, T* out);
    template <class T>
    HRESULT RecordsCall(linkwire::Op op, const linkwire::Writer& request, std::vector<T>* out,
                        size_t max);
    template <class T>
    HRESULT RecordCall(linkwire::Op op, const linkwire::Writer& request, T* inOut);

    std::unique_ptr<IRemoteTransport> m_transport;
    std::atomic<int64_t> m_nextCall{1};
    mutable std::mutex m_mutex;  // the session keys, the link's state, the folder
    std::map<int32_t, SessionKey> m_sessions;
    bool m_lost = false;
    QString m_failure;
    QString m_projectFolder;
    std::atomic<bool> m_owner{false};
    std::mutex m_handlerMutex;  // held while the lost handler runs
    std::function<void(const QString&)> m_lostHandler;
    CConnectionPoint<IChannelValueEvents> m_events{*this};
};
