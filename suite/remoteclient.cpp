#include "suite/remoteclient.h"

#include <QDataStream>
#include <QIODevice>
#include <QRemoteObjectNode>
#include <QRemoteObjectPendingCallWatcher>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <future>

#include "rep_channellink_replica.h"
#include "suite/remotewire.h"

using remotewire::Op;

namespace {

class CRequest {
public:
    explicit CRequest(Op op) : m_out(&m_bytes, QIODevice::WriteOnly) {
        m_out.setVersion(remotewire::kStreamVersion);
        m_out << quint16(op);
    }
    template <class T>
    CRequest& operator<<(const T& value) {
        m_out << value;
        return *this;
    }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QDataStream m_out;
};

// Reads a reply: the HRESULT first.
class CReply {
public:
    explicit CReply(const QByteArray& bytes) : m_in(bytes) {
        m_in.setVersion(remotewire::kStreamVersion);
        qint32 hr = 0;
        m_in >> hr;
        m_hr = HRESULT(hr);
    }
    template <class T>
    CReply& operator>>(T& value) {
        m_in >> value;
        return *this;
    }
    // Everything read and nothing left over.
    bool Complete() const { return m_in.status() == QDataStream::Ok && m_in.atEnd(); }
    HRESULT Result() const { return m_hr; }

private:
    QDataStream m_in;
    HRESULT m_hr = E_FAIL;
};

class CRemoteResult final : public ComObject<IChannelBaseResult> {
public:
    CRemoteResult(QString name, QString folder)
        : m_name(std::move(name)), m_folder(std::move(folder)) {}
    HRESULT GetChannelBaseName(QString* name) override {
        if (!name) return E_POINTER;
        *name = m_name;
        return S_OK;
    }
    HRESULT GetProjectFolder(QString* folder) override {
        if (!folder) return E_POINTER;
        *folder = m_folder;
        return S_OK;
    }

private:
    const QString m_name;
    const QString m_folder;
};

// The Qt Remote Objects node runs on a thread of its own: a call blocks the
// caller on a future and never spins an event loop on the caller's thread,
// so nothing of the editor runs in the middle of a server call.
class CTcpTransport final : public IRemoteTransport {
public:
    explicit CTcpTransport(int callTimeoutMs) : m_callTimeoutMs(callTimeoutMs) {
        m_thread.setObjectName(QStringLiteral("channel link"));
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
    }
    ~CTcpTransport() override {
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                delete m_replica;
                delete m_node;
                delete m_context;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool Open(const QUrl& url, int timeoutMs) {
        bool ok = false;
        QMetaObject::invokeMethod(
            m_context,
            [&] {
                m_node = new QRemoteObjectNode;
                if (!m_node->connectToNode(url)) return;
                m_replica = m_node->acquire<ChannelLinkReplica>(QStringLiteral("ChannelLink"));
                QObject::connect(m_replica, &ChannelLinkReplica::Tick, m_context, [this] {
                    std::lock_guard lock(m_tickMutex);
                    if (m_tick) m_tick();
                });
                ok = m_replica->waitForSource(timeoutMs);
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }

    std::optional<QByteArray> Call(const QByteArray& request) override {
        if (QThread::currentThread() == &m_thread) return std::nullopt;
        auto promise = std::make_shared<std::promise<std::optional<QByteArray>>>();
        std::future<std::optional<QByteArray>> future = promise->get_future();
        QMetaObject::invokeMethod(m_context, [this, promise, request] {
            if (!m_replica || !m_replica->isReplicaValid()) {
                promise->set_value(std::nullopt);
                return;
            }
            auto* watcher =
                new QRemoteObjectPendingCallWatcher(m_replica->Call(request), m_context);
            QObject::connect(watcher, &QRemoteObjectPendingCallWatcher::finished, m_context,
                             [promise, watcher] {
                                 if (watcher->error() == QRemoteObjectPendingCall::NoError)
                                     promise->set_value(watcher->returnValue().toByteArray());
                                 else
                                     promise->set_value(std::nullopt);
                                 watcher->deleteLater();
                             });
        });
        if (future.wait_for(std::chrono::milliseconds(m_callTimeoutMs)) !=
            std::future_status::ready)
            return std::nullopt;
        return future.get();
    }

    void SetTickHandler(std::function<void()> handler) override {
        std::lock_guard lock(m_tickMutex);
        m_tick = std::move(handler);
    }

private:
    const int m_callTimeoutMs;
    QThread m_thread;
    QObject* m_context = nullptr;             // lives on m_thread
    QRemoteObjectNode* m_node = nullptr;      // lives on m_thread
    ChannelLinkReplica* m_replica = nullptr;  // lives on m_thread
    std::mutex m_tickMutex;
    std::function<void()> m_tick;
};

bool TextOk(const QString& text) {
    return text.size() <= remotewire::kMaxTextLength;
}

}  // namespace

bool ParseServerHost(const QString& text, QString* host, uint16_t* port) {
    QString name = text.trimmed();
    uint16_t number = remotewire::kDefaultPort;
    QString portText;
    if (name.startsWith(u'[')) {
        const qsizetype close = name.indexOf(u']');
        if (close < 0) return false;
        const QString rest = name.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) return false;
            portText = rest.mid(1);
        }
        name = name.mid(1, close - 1);
    } else if (name.count(u':') == 1) {
        portText = name.section(u':', 1);
        name = name.section(u':', 0, 0);
    }
    if (!portText.isNull()) {
        bool ok = false;
        const uint value = portText.toUInt(&ok, 10);
        if (!ok || value == 0 || value > 65535) return false;
        number = uint16_t(value);
    }
    if (name.isEmpty()) return false;
    *host = name;
    *port = number;
    return true;
}

CRemoteChannelClient::CRemoteChannelClient(std::unique_ptr<IRemoteTransport> transport)
    : m_transport(std::move(transport)) {
    m_transport->SetTickHandler(
        [this] { m_events.Fire([](IChannelValueEvents& sink) { sink.OnEmulationTick(0); }); });
}

CRemoteChannelClient::~CRemoteChannelClient() {
    m_transport->SetTickHandler({});
    m_events.UnadviseAll();
}

HRESULT CRemoteChannelClient::Connect(const QString& hostText, ComPtr<IChannelValue>* out,
                                      int timeoutMs) {
    if (!out) return E_POINTER;
    out->Reset();
    QString host;
    uint16_t port = 0;
    if (!ParseServerHost(hostText, &host, &port)) return E_INVALIDARG;
    QUrl url;
    url.setScheme(QStringLiteral("tcp"));
    url.setHost(host);
    url.setPort(port);
    if (!url.isValid()) return E_INVALIDARG;
    auto transport = std::make_unique<CTcpTransport>(kCallTimeoutMs);
    if (!transport->Open(url, timeoutMs)) return CHANNELBASE_E_LINKFAILED;
    ComPtr<CRemoteChannelClient> client = MakeCom<CRemoteChannelClient>(std::move(transport));
    *out = client.As<IChannelValue>();
    return S_OK;
}

bool CRemoteChannelClient::Roundtrip(const QByteArray& request, QByteArray* reply) {
    std::optional<QByteArray> answer = m_transport->Call(request);
    if (!answer) return false;
    *reply = std::move(*answer);
    return true;
}

QByteArray CRemoteChannelClient::SessionToken(int32_t session) {
    std::lock_guard lock(m_mutex);
    return TokenOf(session);
}

HRESULT CRemoteChannelClient::ResultCall(const QByteArray& request) {
    QByteArray bytes;
    if (!Roundtrip(request, &bytes)) return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    return reply.Complete() ? reply.Result() : CHANNELBASE_E_BADREPLY;
}

QByteArray CRemoteChannelClient::TokenOf(int32_t session) const {
    const auto it = m_sessions.find(session);
    return it == m_sessions.end() ? QByteArray() : it->second.token;
}

// ----- IChannelValue -----

HRESULT CRemoteChannelClient::StartCalculation(int32_t mode, int32_t* code) {
    if (!code) return E_POINTER;
    *code = 0;
    QByteArray bytes;
    if (!Roundtrip((CRequest(Op::StartCalculation) << qint32(mode)).Bytes(), &bytes))
        return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    qint32 result = 0;
    reply >> result;
    if (!reply.Complete()) return CHANNELBASE_E_BADREPLY;
    *code = result;
    return reply.Result();
}

HRESULT CRemoteChannelClient::StopCalculation(int32_t mode) {
    return ResultCall((CRequest(Op::StopCalculation) << qint32(mode)).Bytes());
}

HRESULT CRemoteChannelClient::ReadValues(std::span<ChannelSlot> table, int64_t* seconds,
                                         int32_t* milliseconds) {
    if (!seconds || !milliseconds) return E_POINTER;
    if (table.size() > remotewire::kMaxSlots) return E_INVALIDARG;
    // The forms field is the reader's own: it stays here.
    std::vector<ChannelSlot> sent(table.begin(), table.end());
    for (ChannelSlot& slot : sent) slot.forms = 0;
    QByteArray bytes;
    if (!Roundtrip(
            (CRequest(Op::ReadValues) << remotewire::RecordBytes(sent.data(), sent.size())).Bytes(),
            &bytes))
        return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    qint64 s = 0;
    qint32 ms = 0;
    QByteArray values;
    reply >> s >> ms >> values;
    if (!reply.Complete() || values.size() != qsizetype(table.size() * 8))
        return CHANNELBASE_E_BADREPLY;
    if (!ServerSucceeded(reply.Result())) return reply.Result();
    for (size_t i = 0; i < table.size(); ++i) {
        std::memcpy(&table[i].value, values.constData() + i * 8, 4);
        std::memcpy(&table[i].flags, values.constData() + i * 8 + 4, 4);
    }
    *seconds = s;
    *milliseconds = ms;
    return reply.Result();
}

HRESULT CRemoteChannelClient::LoadChannelBase(int32_t mode, const QString&,
                                              const QString& channelBaseName, int32_t* code) {
    if (!code) return E_POINTER;
    *code = 0;
    QByteArray bytes;
    if (!Roundtrip((CRequest(Op::LoadChannelBase) << qint32(mode) << channelBaseName).Bytes(),
                   &bytes))
        return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    qint32 result = 0;
    reply >> result;
    if (!reply.Complete()) return CHANNELBASE_E_BADREPLY;
    // The base's sessions ended with the load.
    {
        std::lock_guard lock(m_mutex);
        m_sessions.clear();
    }
    *code = result;
    return reply.Result();
}

HRESULT CRemoteChannelClient::WriteValue(int32_t session, uint16_t channel, uint8_t attribute,
                                         uint32_t value) {
    const QByteArray token = SessionToken(session);
    if (token.isEmpty()) return CHANNELBASE_E_NOSESSION;
    return ResultCall((CRequest(Op::WriteValue)
                       << token << quint16(channel) << quint8(attribute) << quint32(value))
                          .Bytes());
}

HRESULT CRemoteChannelClient::ReadValue(uint16_t channel, uint8_t attribute, uint32_t* value) {
    if (!value) return E_POINTER;
    *value = 0;
    QByteArray bytes;
    if (!Roundtrip((CRequest(Op::ReadValue) << quint16(channel) << quint8(attribute)).Bytes(),
                   &bytes))
        return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    quint32 v = 0;
    reply >> v;
    if (!reply.Complete()) return CHANNELBASE_E_BADREPLY;
    *value = v;
    return reply.Result();
}

HRESULT CRemoteChannelClient::GetResultObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    QByteArray bytes;
    if (!Roundtrip(CRequest(Op::GetResultNames).Bytes(), &bytes)) return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    QString name, folder;
    reply >> name >> folder;
    if (!reply.Complete() || !TextOk(name) || !TextOk(folder)) return CHANNELBASE_E_BADREPLY;
    if (!ServerSucceeded(reply.Result())) return reply.Result();
    ComPtr<CRemoteResult> result = MakeCom<CRemoteResult>(name, folder);
    *out = result->Identity();
    (*out)->AddRef();
    return S_OK;
}

HRESULT CRemoteChannelClient::ReadChannelText(uint16_t channel, uint8_t attribute, QString* text) {
    if (!text) return E_POINTER;
    text->clear();
    QByteArray bytes;
    if (!Roundtrip((CRequest(Op::ReadChannelText) << quint16(channel) << quint8(attribute)).Bytes(),
                   &bytes))
        return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    QString t;
    reply >> t;
    if (!reply.Complete() || !TextOk(t)) return CHANNELBASE_E_BADREPLY;
    *text = t.left(31);
    return reply.Result();
}

HRESULT CRemoteChannelClient::WriteChannelComment(int32_t session, int64_t timeSeconds,
                                                  const QString& text) {
    const QByteArray token = SessionToken(session);
    if (token.isEmpty()) return CHANNELBASE_E_NOSESSION;
    if (!TextOk(text)) return E_INVALIDARG;
    return ResultCall(
        (CRequest(Op::WriteChannelComment) << token << qint64(timeSeconds) << text).Bytes());
}

// ----- IChannelBase and IChannelLookup -----

template <class T>
HRESULT CRemoteChannelClient::RecordsCall(const QByteArray& request, std::vector<T>* out,
                                          size_t max) {
    out->clear();
    QByteArray bytes;
    if (!Roundtrip(request, &bytes)) return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    QByteArray records;
    reply >> records;
    std::vector<T> parsed;
    if (!reply.Complete() || !remotewire::ParseRecords(records, &parsed, max))
        return CHANNELBASE_E_BADREPLY;
    *out = std::move(parsed);
    return reply.Result();
}

template <class T>
HRESULT CRemoteChannelClient::RecordCall(const QByteArray& request, T* inOut) {
    QByteArray bytes;
    if (!Roundtrip(request, &bytes)) return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    QByteArray record;
    reply >> record;
    T parsed;
    if (!reply.Complete() || !remotewire::ParseRecord(record, &parsed))
        return CHANNELBASE_E_BADREPLY;
    *inOut = parsed;
    return reply.Result();
}

HRESULT CRemoteChannelClient::GetState(int32_t* state) {
    if (!state) return E_POINTER;
    *state = 0;
    QByteArray bytes;
    if (!Roundtrip(CRequest(Op::GetState).Bytes(), &bytes)) return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    qint32 s = 0;
    reply >> s;
    if (!reply.Complete()) return CHANNELBASE_E_BADREPLY;
    *state = s;
    return reply.Result();
}

HRESULT CRemoteChannelClient::GetObjectRecord(int32_t objectNumber, ObjectRec* out) {
    if (!out) return E_POINTER;
    *out = ObjectRec{};
    return RecordCall((CRequest(Op::GetObjectRecord) << qint32(objectNumber)).Bytes(), out);
}

HRESULT CRemoteChannelClient::GetChannelCount(int32_t objectNumber, int32_t* count) {
    if (!count) return E_POINTER;
    *count = 0;
    QByteArray bytes;
    if (!Roundtrip((CRequest(Op::GetChannelCount) << qint32(objectNumber)).Bytes(), &bytes))
        return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    qint32 c = 0;
    reply >> c;
    if (!reply.Complete() || c < 0) return CHANNELBASE_E_BADREPLY;
    *count = c;
    return reply.Result();
}

HRESULT CRemoteChannelClient::GetChannelRecords(int32_t objectNumber,
                                                std::span<ObjChannelRec> buffer) {
    if (buffer.size() > remotewire::kMaxRecords) return E_INVALIDARG;
    std::fill(buffer.begin(), buffer.end(), ObjChannelRec{});
    std::vector<ObjChannelRec> records;
    const HRESULT hr = RecordsCall(
        (CRequest(Op::GetChannelRecords) << qint32(objectNumber) << quint32(buffer.size())).Bytes(),
        &records, buffer.size());
    std::copy(records.begin(), records.end(), buffer.begin());
    return hr;
}

HRESULT CRemoteChannelClient::GetObjects(std::vector<ObjectRec>* out) {
    if (!out) return E_POINTER;
    return RecordsCall(CRequest(Op::GetObjects).Bytes(), out, remotewire::kMaxRecords);
}

HRESULT CRemoteChannelClient::GetObjectChannels(const ObjectRec& object,
                                                std::vector<ObjChannelRec>* out) {
    if (!out) return E_POINTER;
    return RecordsCall(
        (CRequest(Op::GetObjectChannels) << remotewire::RecordBytes(&object, 1)).Bytes(), out,
        remotewire::kMaxRecords);
}

HRESULT CRemoteChannelClient::GetAttributes(int32_t reserved, const ObjChannelRec& channel,
                                            std::vector<AttributeRec>* out) {
    if (!out) return E_POINTER;
    return RecordsCall(
        (CRequest(Op::GetAttributes) << qint32(reserved) << remotewire::RecordBytes(&channel, 1))
            .Bytes(),
        out, remotewire::kMaxRecords);
}

HRESULT CRemoteChannelClient::GetObjectName(ObjectRec* object) {
    if (!object) return E_POINTER;
    return RecordCall((CRequest(Op::GetObjectName) << remotewire::RecordBytes(object, 1)).Bytes(),
                      object);
}

HRESULT CRemoteChannelClient::GetChannelById(ObjChannelRec* channel) {
    if (!channel) return E_POINTER;
    return RecordCall((CRequest(Op::GetChannelById) << remotewire::RecordBytes(channel, 1)).Bytes(),
                      channel);
}

HRESULT CRemoteChannelClient::GetAttributeName(AttributeRec* attribute) {
    if (!attribute) return E_POINTER;
    return RecordCall(
        (CRequest(Op::GetAttributeName) << remotewire::RecordBytes(attribute, 1)).Bytes(),
        attribute);
}

HRESULT CRemoteChannelClient::FindChannels(const QString& text, int32_t objectNumber,
                                           std::vector<ObjChannelRec>* out) {
    if (!out) return E_POINTER;
    if (!TextOk(text)) return E_INVALIDARG;
    return RecordsCall((CRequest(Op::FindChannels) << text << qint32(objectNumber)).Bytes(), out,
                       remotewire::kMaxRecords);
}

// ----- IChannelLogin and IChannelSessionInfo -----

HRESULT CRemoteChannelClient::LoginCall(bool relogin, const QString& operatorName,
                                        const QString& password, int32_t* session,
                                        uint16_t* rights) {
    if (!TextOk(operatorName) || !TextOk(password)) return E_INVALIDARG;
    QByteArray bytes;
    {
        CRequest request(relogin ? Op::Relogin : Op::Login);
        request << operatorName << password;
        if (!Roundtrip(request.Bytes(), &bytes)) return CHANNELBASE_E_LINKFAILED;
    }
    CReply reply(bytes);
    qint32 s = -1;
    quint16 r = 0;
    QByteArray token;
    reply >> s >> r >> token;
    if (!reply.Complete()) return CHANNELBASE_E_BADREPLY;
    if (!ServerSucceeded(reply.Result())) return reply.Result();
    if (s < 0 || token.size() != remotewire::kTokenSize) return CHANNELBASE_E_BADREPLY;
    {
        std::lock_guard lock(m_mutex);
        m_sessions[s] = SessionKey{token, operatorName};
    }
    *session = s;
    if (rights) *rights = r;
    return reply.Result();
}

HRESULT CRemoteChannelClient::Login(int32_t* session, uint16_t* rights, const QString& operatorName,
                                    const QString& password) {
    if (!session || !rights) return E_POINTER;
    *session = -1;
    *rights = 0;
    return LoginCall(false, operatorName, password, session, rights);
}

HRESULT CRemoteChannelClient::Relogin(const QString& operatorName, const QString& password, int32_t,
                                      int32_t* session) {
    if (!session) return E_POINTER;
    *session = -1;
    return LoginCall(true, operatorName, password, session, nullptr);
}

HRESULT CRemoteChannelClient::Logout(int32_t session, const QString& operatorName, const QString&) {
    const QByteArray token = SessionToken(session);
    if (token.isEmpty()) return CHANNELBASE_E_NOSESSION;
    QByteArray bytes;
    if (!Roundtrip((CRequest(Op::Logout) << token << operatorName).Bytes(), &bytes))
        return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    if (!reply.Complete()) return CHANNELBASE_E_BADREPLY;
    if (ServerSucceeded(reply.Result())) {
        std::lock_guard lock(m_mutex);
        m_sessions.erase(session);
    }
    return reply.Result();
}

HRESULT CRemoteChannelClient::GetSessionOperator(int32_t session, QString* name) {
    if (!name) return E_POINTER;
    name->clear();
    const QByteArray token = SessionToken(session);
    if (token.isEmpty()) return CHANNELBASE_E_NOSESSION;
    QByteArray bytes;
    if (!Roundtrip((CRequest(Op::GetSessionOperator) << token).Bytes(), &bytes))
        return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    QString n;
    reply >> n;
    if (!reply.Complete() || !TextOk(n)) return CHANNELBASE_E_BADREPLY;
    *name = n;
    return reply.Result();
}

HRESULT CRemoteChannelClient::EndSession(int32_t session) {
    QString name;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_sessions.find(session);
        if (it == m_sessions.end()) return CHANNELBASE_E_NOSESSION;
        name = it->second.operatorName;
    }
    return Logout(session, name, QString());
}

// ----- IChannelExtension -----

HRESULT CRemoteChannelClient::ExchangeBlock(std::span<uint8_t> buffer) {
    if (buffer.size() < kBlockSize) return E_INVALIDARG;
    QByteArray bytes;
    if (!Roundtrip(CRequest(Op::ExchangeBlock).Bytes(), &bytes)) return CHANNELBASE_E_LINKFAILED;
    CReply reply(bytes);
    QByteArray block;
    reply >> block;
    if (!reply.Complete() || block.size() != qsizetype(kBlockSize)) return CHANNELBASE_E_BADREPLY;
    if (ServerSucceeded(reply.Result())) std::memcpy(buffer.data(), block.constData(), kBlockSize);
    return reply.Result();
}

// ----- IUserMessages -----

HRESULT CRemoteChannelClient::AcknowledgeUserMessage(int32_t session, int64_t timeSeconds,
                                                     int32_t messageNumber) {
    const QByteArray token = SessionToken(session);
    if (token.isEmpty()) return CHANNELBASE_E_NOSESSION;
    return ResultCall((CRequest(Op::AcknowledgeUserMessage)
                       << token << qint64(timeSeconds) << qint32(messageNumber))
                          .Bytes());
}

HRESULT CRemoteChannelClient::GetUserMessages(std::vector<UserMessageRec>* out) {
    if (!out) return E_POINTER;
    std::vector<UserMessageRec> records;
    HRESULT hr =
        RecordsCall(CRequest(Op::GetUserMessages).Bytes(), &records, remotewire::kMaxRecords);
    out->clear();
    if (hr == CHANNELBASE_E_LINKFAILED || hr == CHANNELBASE_E_BADREPLY) return hr;
    for (const UserMessageRec& rec : records) {
        const char16_t* end = rec.text + remotewire::kMaxUserMessageText + 1;
        if (std::find(rec.text, end, char16_t(0)) == end) return CHANNELBASE_E_BADREPLY;
    }
    *out = std::move(records);
    return hr;
}

// ----- events -----

HRESULT CRemoteChannelClient::FindConnectionPoint(const IID& iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IChannelValueEvents::Iid()) return CONNECT_E_NOCONNECTION;
    m_events.AddRef();
    *out = &m_events;
    return S_OK;
}
