#pragma once
// The Channel Base Server on another host, reached over TCP through Qt
// Remote Objects (the server is skenvar-chserver serve). The client answers
// the same interfaces as the in-process stand-in, so callers never know
// which one they hold.
//
// Sessions: the server hands each login a token, which the client keeps
// beside the session number and sends with every session-bearing call; the
// logout sends the token and never the password.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "suite/channelserver.h"

// The link to the server failed or timed out (the server may be gone).
constexpr HRESULT CHANNELBASE_E_LINKFAILED = HRESULT(0x8004A009u);
// The server's reply does not decode.
constexpr HRESULT CHANNELBASE_E_BADREPLY = HRESULT(0x8004A00Au);

// Carries requests to the server and its ticks back.
class IRemoteTransport {
public:
    virtual ~IRemoteTransport() = default;
    // The reply; nullopt when the link failed or the reply did not come in time.
    virtual std::optional<QByteArray> Call(const QByteArray& request) = 0;
    // Called on any thread at each tick of the server's calculation.
    virtual void SetTickHandler(std::function<void()> handler) = 0;
};

// "name", "name:port" or "[v6 address]:port"; the port defaults to the
// link's own. False for an empty name or a bad port.
bool ParseServerHost(const QString& text, QString* host, uint16_t* port);

class CRemoteChannelClient final
    : public ComObject<IChannelValue, IChannelBase, IChannelLookup, IChannelLogin,
                       IChannelSessionInfo, IChannelExtension, IUserMessages,
                       IConnectionPointContainer> {
public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kCallTimeoutMs = 15000;

    explicit CRemoteChannelClient(std::unique_ptr<IRemoteTransport> transport);
    ~CRemoteChannelClient() override;

    // Connects to the server on host (ParseServerHost); E_INVALIDARG for a
    // bad host text, CHANNELBASE_E_LINKFAILED when no server answers.
    static HRESULT Connect(const QString& host, ComPtr<IChannelValue>* out,
                           int timeoutMs = kConnectTimeoutMs);

    // IChannelValue
    HRESULT StartCalculation(int32_t mode, int32_t* code) override;
    HRESULT StopCalculation(int32_t mode) override;
    HRESULT ReadValues(std::span<ChannelSlot> table, int64_t* seconds,
                       int32_t* milliseconds) override;
    // The server loads from the folder it serves; projectFolder is not sent.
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

    // IChannelLookup
    HRESULT FindChannels(const QString& text, int32_t objectNumber,
                         std::vector<ObjChannelRec>* out) override;

    // IChannelLogin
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

private:
    struct SessionKey {
        QByteArray token;
        QString operatorName;
    };
    // The reply of one request; false when the link failed.
    bool Roundtrip(const QByteArray& request, QByteArray* reply);
    QByteArray TokenOf(int32_t session) const;
    // The session's token, taken under the lock; empty for an unknown one.
    QByteArray SessionToken(int32_t session);
    // A request whose reply is the server's result alone.
    HRESULT ResultCall(const QByteArray& request);
    HRESULT LoginCall(bool relogin, const QString& operatorName, const QString& password,
                      int32_t* session, uint16_t* rights);
    template <class T>
    HRESULT RecordsCall(const QByteArray& request, std::vector<T>* out, size_t max);
    template <class T>
    HRESULT RecordCall(const QByteArray& request, T* inOut);

    std::unique_ptr<IRemoteTransport> m_transport;
    std::mutex m_mutex;  // the session keys
    std::map<int32_t, SessionKey> m_sessions;
    CConnectionPoint<IChannelValueEvents> m_events{*this};
};
