#include "suite/remoteclient.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <future>

#include "suite/controlkey.h"

using linkwire::Kind;
using linkwire::Message;
using linkwire::Op;

// Reads a reply: the result first, then the out-values in order, each
// checked for its type and range; Complete only when every value was read
// and nothing is left over.
class CRemoteChannelClient::CReply {
public:
    explicit CReply(const Message& m) : m_m(m) {
        int32_t hr = 0;
        m_ok = m.Int(0, &hr);
        m_hr = hr;
    }
    template <class T>
    CReply& Int(T* out) {
        m_ok = m_ok && m_m.Int(m_next++, out);
        return *this;
    }
    CReply& Bytes(qsizetype max, QByteArray* out) {
        m_ok = m_ok && m_m.Bytes(m_next++, max, out);
        return *this;
    }
    CReply& Text(QString* out) {
        m_ok = m_ok && m_m.Text(m_next++, linkwire::kMaxTextLength, out);
        return *this;
    }
    bool Complete() const { return m_ok && m_next == m_m.Count(); }
    HRESULT Result() const { return m_hr; }

private:
    const Message& m_m;
    size_t m_next = 1;
    bool m_ok = false;
    HRESULT m_hr = E_FAIL;
};

namespace {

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

// The socket lives on a thread of its own: a call blocks the caller on a
// future and never spins an event loop on the caller's thread, so nothing
// of the editor runs in the middle of a server call.
class CSocketTransport final : public IRemoteTransport {
public:
    struct Target {
        QString host;
        uint16_t port = 0;
        bool tls = false;
        QSslCertificate trusted;  // null: the system's authorities
    };

    explicit CSocketTransport(int callTimeoutMs) : m_callTimeoutMs(callTimeoutMs) {
        m_thread.setObjectName(QStringLiteral("channel link"));
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
    }
    ~CSocketTransport() override {
        {
            std::lock_guard lock(m_handlerMutex);
            m_tick = {};
            m_lost = {};
        }
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                Fail(QStringLiteral("the link was closed"), false);
                delete m_socket;
                m_socket = nullptr;
                delete m_context;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool Open(const Target& target, int timeoutMs, QString* why) {
        std::future<bool> hello = m_hello.get_future();
        QMetaObject::invokeMethod(
            m_context, [this, target, timeoutMs] { Start(target, timeoutMs); },
            Qt::BlockingQueuedConnection);
        // The thread's own timer ends the wait; this one only guards it.
        const bool ok = hello.wait_for(std::chrono::milliseconds(timeoutMs + 2000)) ==
                            std::future_status::ready &&
                        hello.get();
        if (!ok) {
            Close();
            if (why) *why = Failure();
        }
        return ok;
    }

    std::optional<Message> Call(const QByteArray& body, int64_t call) override {
        if (QThread::currentThread() == &m_thread || m_dead) return std::nullopt;
        auto promise = std::make_shared<std::promise<std::optional<Message>>>();
        std::future<std::optional<Message>> future = promise->get_future();
        {
            std::lock_guard lock(m_mutex);
            if (m_dead) return std::nullopt;
            m_pending[call] = promise;
        }
        const QByteArray frame = linkwire::Framed(body);
        QMetaObject::invokeMethod(m_context, [this, frame] {
            if (m_socket && !m_dead) m_socket->write(frame);
        });
        if (future.wait_for(std::chrono::milliseconds(m_callTimeoutMs)) !=
            std::future_status::ready) {
            // A server that does not answer in this time is taken for gone.
            QMetaObject::invokeMethod(m_context, [this, seconds = m_callTimeoutMs / 1000] {
                Fail(QStringLiteral("no answer within %1 s").arg(seconds));
            });
            std::lock_guard lock(m_mutex);
            m_pending.erase(call);
            return std::nullopt;
        }
        return future.get();
    }

    void SetHandlers(std::function<void()> tick,
                     std::function<void(const QString&)> lost) override {
        std::lock_guard lock(m_handlerMutex);
        m_tick = std::move(tick);
        m_lost = std::move(lost);
        // A link that went before anyone listened is told now.
        if (m_dead && m_lost) m_lost(Failure());
    }

    void Close() override {
        QMetaObject::invokeMethod(m_context,
                                  [this] { Fail(QStringLiteral("the link was closed")); });
    }

    bool Confidential() const override { return m_confidential; }
    QByteArray Nonce() const override {
        std::lock_guard lock(m_mutex);
        return m_nonce;
    }
    QString Failure() const {
        std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    // ----- on the link's thread -----
    void Start(const Target& target, int timeoutMs) {
        QTcpSocket* socket = nullptr;
        if (target.tls) {
            auto* tls = new QSslSocket(m_context);
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setProtocol(QSsl::TlsV1_2OrLater);
            config.setPeerVerifyMode(QSslSocket::VerifyPeer);
            if (!target.trusted.isNull()) config.setCaCertificates({target.trusted});
            tls->setSslConfiguration(config);
            const QSslCertificate trusted = target.trusted;
            QObject::connect(
                tls, &QSslSocket::sslErrors, m_context,
                [this, tls, trusted](const QList<QSslError>& errors) {
                    // The certificate named in the profile is trusted
                    // as it is, whatever name it was made for.
                    if (!trusted.isNull() && tls->peerCertificate() == trusted) {
                        tls->ignoreSslErrors(errors);
                        return;
                    }
                    QStringList texts;
                    for (const QSslError& e : errors) texts << e.errorString();
                    Fail(QStringLiteral("TLS: %1").arg(texts.join(QStringLiteral("; "))));
                });
            socket = tls;
        } else {
            socket = new QTcpSocket(m_context);
        }
        m_socket = socket;
        // A frame is taken off as it comes, one at a time.
        socket->setReadBufferSize(linkwire::kMaxReplyFrame + linkwire::kHeaderSize);
        QObject::connect(socket, &QIODevice::readyRead, m_context, [this] { Read(); });
        QObject::connect(socket, &QAbstractSocket::disconnected, m_context,
                         [this] { Fail(QStringLiteral("the server closed the link")); });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, m_context,
                         [this, socket](QAbstractSocket::SocketError error) {
                             if (error == QAbstractSocket::RemoteHostClosedError)
                                 Fail(QStringLiteral("the server closed the link"));
                             else
                                 Fail(socket->errorString());
                         });
        auto* timer = new QTimer(m_context);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, m_context, [this, timer, timeoutMs] {
            timer->deleteLater();
            if (!m_helloDone) Fail(QStringLiteral("no answer within %1 ms").arg(timeoutMs));
        });
        timer->start(timeoutMs);
        m_tlsWanted = target.tls;
        if (target.tls)
            static_cast<QSslSocket*>(socket)->connectToHostEncrypted(target.host, target.port);
        else
            socket->connectToHost(target.host, target.port);
    }

    void Read() {
        while (m_socket && !m_dead) {
            QByteArray body;
            const linkwire::FrameReader::Status status = m_reader.Read(*m_socket, &body);
            if (status == linkwire::FrameReader::Status::Incomplete) return;
            if (status == linkwire::FrameReader::Status::Bad) {
                Fail(QStringLiteral("a frame of a size the link does not allow"));
                return;
            }
            std::optional<Message> message = linkwire::Parse(body);
            if (!message) {
                Fail(QStringLiteral("a frame that does not decode"));
                return;
            }
            Take(std::move(*message));
        }
    }

    void Take(Message message) {
        if (!m_helloDone) {
            int64_t version = 0, encrypted = 0;
            QByteArray nonce;
            auto* tls = qobject_cast<QSslSocket*>(m_socket);
            const bool isEncrypted = tls && tls->isEncrypted();
            if (message.kind != int64_t(Kind::Hello) || message.call != 0 || message.Count() != 3 ||
                !message.Int(0, 0, INT64_MAX, &version) || version != linkwire::kVersion ||
                !message.BytesOfSize(1, linkwire::kNonceSize, &nonce) ||
                !message.Int(2, 0, 1, &encrypted) || (encrypted != 0) != isEncrypted ||
                m_tlsWanted != isEncrypted) {
                Fail(QStringLiteral("no Channel Base Server of this version"));
                return;
            }
            {
                std::lock_guard lock(m_mutex);
                m_nonce = nonce;
            }
            m_confidential = isEncrypted || m_socket->peerAddress().isLoopback();
            m_helloDone = true;
            m_hello.set_value(true);
            return;
        }
        if (message.kind == int64_t(Kind::Tick) && message.call == 0 && message.Count() == 0) {
            std::lock_guard lock(m_handlerMutex);
            if (m_tick) m_tick();
            return;
        }
        if (message.kind == int64_t(Kind::Reply)) {
            std::shared_ptr<std::promise<std::optional<Message>>> promise;
            {
                std::lock_guard lock(m_mutex);
                const auto it = m_pending.find(message.call);
                if (it != m_pending.end()) {
                    promise = it->second;
                    m_pending.erase(it);
                }
            }
            if (promise) {
                promise->set_value(std::move(message));
                return;
            }
        }
        Fail(QStringLiteral("a message the link does not know"));
    }

    void Fail(const QString& reason, bool tell = true) {
        std::map<int64_t, std::shared_ptr<std::promise<std::optional<Message>>>> pending;
        {
            // The reason is there before anyone can see the link dead.
            std::lock_guard lock(m_mutex);
            if (m_dead) return;
            m_failure = reason;
            m_dead = true;
            pending.swap(m_pending);
        }
        if (m_socket) {
            m_socket->disconnect(m_context);
            m_socket->abort();
        }
        for (auto& [call, promise] : pending) promise->set_value(std::nullopt);
        if (!m_helloDone) {
            m_helloDone = true;
            m_hello.set_value(false);
        }
        if (!tell) return;
        std::lock_guard lock(m_handlerMutex);
        if (m_lost) m_lost(reason);
    }

    const int m_callTimeoutMs;
    QThread m_thread;
    QObject* m_context = nullptr;    // lives on m_thread
    QTcpSocket* m_socket = nullptr;  // lives on m_thread
    linkwire::FrameReader m_reader{linkwire::kMaxReplyFrame};
    bool m_helloDone = false;  // on m_thread
    bool m_tlsWanted = false;  // on m_thread
    std::promise<bool> m_hello;
    std::atomic<bool> m_dead{false};
    std::atomic<bool> m_confidential{false};
    mutable std::mutex m_mutex;  // the calls waiting, the nonce, the failure
    std::map<int64_t, std::shared_ptr<std::promise<std::optional<Message>>>> m_pending;
    QByteArray m_nonce;
    QString m_failure;
    std::mutex m_handlerMutex;
    std::function<void()> m_tick;
    std::function<void(const QString&)> m_lost;
};

bool TextOk(const QString& text) {
    return text.size() <= linkwire::kMaxTextLength;
}

}  // namespace

bool ParseServerHost(const QString& text, QString* host, uint16_t* port) {
    QString name = text.trimmed();
    uint16_t number = linkwire::kDefaultPort;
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

namespace {

std::mutex g_loopbackNamesMutex;
QStringList g_loopbackNames;

}  // namespace

bool IsLoopbackHost(const QString& host) {
    QHostAddress address;
    if (address.setAddress(host)) return address.isLoopback();
    std::lock_guard lock(g_loopbackNamesMutex);
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           g_loopbackNames.contains(host, Qt::CaseInsensitive);
}

void SetLoopbackNamesForTests(const QStringList& names) {
    std::lock_guard lock(g_loopbackNamesMutex);
    g_loopbackNames = names;
}

CRemoteChannelClient::CRemoteChannelClient(std::unique_ptr<IRemoteTransport> transport)
    : m_transport(std::move(transport)) {
    m_transport->SetHandlers(
        [this] { m_events.Fire([](IChannelValueEvents& sink) { sink.OnEmulationTick(0); }); },
        [this](const QString& reason) { LinkLost(reason); });
}

CRemoteChannelClient::~CRemoteChannelClient() {
    SetLinkLostHandler({});
    m_transport->SetHandlers({}, {});
    m_events.UnadviseAll();
}

HRESULT CRemoteChannelClient::Connect(const QString& hostText, const RemoteLinkOptions& options,
                                      ComPtr<IChannelValue>* out, QString* why) {
    if (!out) return E_POINTER;
    out->Reset();
    const auto fail = [&](HRESULT hr, const QString& reason) {
        if (why) *why = reason;
        return hr;
    };
    CSocketTransport::Target target;
    if (!ParseServerHost(hostText, &target.host, &target.port))
        return fail(E_INVALIDARG, QStringLiteral("not a host name: %1").arg(hostText));
    target.tls = !options.trustedCertificate.isEmpty() || !IsLoopbackHost(target.host);
    if (!options.trustedCertificate.isEmpty()) {
        const QList<QSslCertificate> certificates =
            QSslCertificate::fromPath(options.trustedCertificate, QSsl::Pem);
        if (certificates.isEmpty())
            return fail(CHANNELBASE_E_LINKFAILED,
                        QStringLiteral("%1: no certificate").arg(options.trustedCertificate));
        target.trusted = certificates.front();
    }
    auto transport = std::make_unique<CSocketTransport>(options.callTimeoutMs);
    QString reason;
    if (!transport->Open(target, options.connectTimeoutMs, &reason))
        return fail(CHANNELBASE_E_LINKFAILED, reason);
    ComPtr<CRemoteChannelClient> client = MakeCom<CRemoteChannelClient>(std::move(transport));
    QByteArray key;
    if (!options.controlKeyFile.isEmpty() &&
        controlkey::Load(options.controlKeyFile, &key, nullptr)) {
        client->ProveOwner(key);
        key.fill('\0');
    }
    *out = client.As<IChannelValue>();
    return S_OK;
}

// ----- the calls -----

linkwire::Writer CRemoteChannelClient::Request(Op op) {
    return linkwire::Writer(int64_t(op), m_nextCall++);
}

std::optional<Message> CRemoteChannelClient::Roundtrip(const linkwire::Writer& request,
                                                       HRESULT* hr) {
    *hr = CHANNELBASE_E_LINKFAILED;
    {
        std::lock_guard lock(m_mutex);
        if (m_lost) return std::nullopt;
    }
    std::optional<Message> reply = m_transport->Call(request.Body(), request.Call());
    if (!reply) return std::nullopt;
    if (reply->kind != int64_t(Kind::Reply) || reply->call != request.Call()) {
        *hr = BadReply(Op(request.MessageKind()));
        return std::nullopt;
    }
    // A failure may come as its result alone, without the values of the
    // call (a reply the server could not send whole).
    int32_t result = 0;
    if (reply->Count() == 1 && reply->Int(0, &result) && FAILED(HRESULT(result)) &&
        !ServerSucceeded(HRESULT(result))) {
        *hr = HRESULT(result);
        return std::nullopt;
    }
    return reply;
}

HRESULT CRemoteChannelClient::BadReply(Op op) {
    const QString reason =
        QStringLiteral("the server's answer to call %1 breaks the link's rules").arg(int(op));
    LinkLost(reason);
    m_transport->Close();
    return CHANNELBASE_E_BADREPLY;
}

void CRemoteChannelClient::LinkLost(const QString& reason) {
    {
        std::lock_guard lock(m_mutex);
        if (m_lost) return;
        m_lost = true;
        m_failure = reason;
        m_sessions.clear();
    }
    std::lock_guard lock(m_handlerMutex);
    if (m_lostHandler) m_lostHandler(reason);
}

bool CRemoteChannelClient::LinkAlive() const {
    std::lock_guard lock(m_mutex);
    return !m_lost;
}

QString CRemoteChannelClient::LinkFailure() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void CRemoteChannelClient::SetLinkLostHandler(std::function<void(const QString&)> handler) {
    std::lock_guard lock(m_handlerMutex);
    m_lostHandler = std::move(handler);
}

QByteArray CRemoteChannelClient::SessionToken(int32_t session) {
    std::lock_guard lock(m_mutex);
    return TokenOf(session);
}

QByteArray CRemoteChannelClient::TokenOf(int32_t session) const {
    const auto it = m_sessions.find(session);
    return it == m_sessions.end() ? QByteArray() : it->second.token;
}

HRESULT CRemoteChannelClient::ResultCall(Op op, const linkwire::Writer& request) {
    HRESULT hr = S_OK;
    const std::optional<Message> m = Roundtrip(request, &hr);
    if (!m) return hr;
    CReply reply(*m);
    return reply.Complete() ? reply.Result() : BadReply(op);
}

HRESULT CRemoteChannelClient::ProveOwner(const QByteArray& key) {
    const QByteArray nonce = m_transport->Nonce();
    if (nonce.size() != linkwire::kNonceSize) return E_ACCESSDENIED;
    const HRESULT hr = ResultCall(Op::Owner, Request(Op::Owner) << controlkey::Proof(key, nonce));
    m_owner = hr == S_OK;
    return hr;
}

// ----- IChannelValue -----

template <class T>
HRESULT CRemoteChannelClient::ValueCall(Op op, const linkwire::Writer& request, T* out) {
    HRESULT hr = S_OK;
    const std::optional<Message> m = Roundtrip(request, &hr);
    if (!m) return hr;
    CReply reply(*m);
    T value{};
    reply.Int(&value);
    if (!reply.Complete()) return BadReply(op);
    *out = value;
    return reply.Result();
}

HRESULT CRemoteChannelClient::StartCalculation(int32_t mode, int32_t* code) {
    if (!code) return E_POINTER;
    *code = 0;
    return ValueCall(Op::StartCalculation, Request(Op::StartCalculation) << mode, code);
}

HRESULT CRemoteChannelClient::StopCalculation(int32_t mode) {
    return ResultCall(Op::StopCalculation, Request(Op::StopCalculation) << mode);
}

HRESULT CRemoteChannelClient::ReadValues(std::span<ChannelSlot> table, int64_t* seconds,
                                         int32_t* milliseconds) {
    if (!seconds || !milliseconds) return E_POINTER;
    if (table.size() > linkwire::kMaxSlots) return E_INVALIDARG;
    // The forms field is the reader's own: it stays here.
    std::vector<ChannelSlot> sent(table.begin(), table.end());
    for (ChannelSlot& slot : sent) slot.forms = 0;
    HRESULT hr = S_OK;
    const std::optional<Message> m =
        Roundtrip(Request(Op::ReadValues) << linkwire::RecordBytes(sent.data(), sent.size()), &hr);
    if (!m) return hr;
    CReply reply(*m);
    int64_t s = 0;
    int32_t ms = 0;
    QByteArray values;
    reply.Int(&s).Int(&ms).Bytes(qsizetype(table.size() * 8), &values);
    if (!reply.Complete() || values.size() != qsizetype(table.size() * 8))
        return BadReply(Op::ReadValues);
    if (!ServerSucceeded(reply.Result())) return reply.Result();
    for (size_t i = 0; i < table.size(); ++i) {
        std::memcpy(&table[i].value, values.constData() + i * 8, 4);
        std::memcpy(&table[i].flags, values.constData() + i * 8 + 4, 4);
    }
    *seconds = s;
    *milliseconds = ms;
    return reply.Result();
}

HRESULT CRemoteChannelClient::LoadChannelBase(int32_t mode, const QString& projectFolder,
                                              const QString& channelBaseName, int32_t* code) {
    if (!code) return E_POINTER;
    *code = 0;
    if (!TextOk(channelBaseName)) return E_INVALIDARG;
    const HRESULT hr = ValueCall(Op::LoadChannelBase,
                                 Request(Op::LoadChannelBase) << mode << channelBaseName, code);
    if (ServerSucceeded(hr)) {
        // The base's sessions ended with the load.
        std::lock_guard lock(m_mutex);
        m_sessions.clear();
        m_projectFolder = projectFolder;
    }
    return hr;
}

HRESULT CRemoteChannelClient::WriteValue(int32_t session, uint16_t channel, uint8_t attribute,
                                         uint32_t value) {
    const QByteArray token = SessionToken(session);
    if (token.isEmpty()) return CHANNELBASE_E_NOSESSION;
    return ResultCall(Op::WriteValue, Request(Op::WriteValue)
                                          << token << channel << attribute << value);
}

HRESULT CRemoteChannelClient::ReadValue(uint16_t channel, uint8_t attribute, uint32_t* value) {
    if (!value) return E_POINTER;
    *value = 0;
    return ValueCall(Op::ReadValue, Request(Op::ReadValue) << channel << attribute, value);
}

HRESULT CRemoteChannelClient::GetResultObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT hr = S_OK;
    const std::optional<Message> m = Roundtrip(Request(Op::GetResultNames), &hr);
    if (!m) return hr;
    CReply reply(*m);
    QString name;
    reply.Text(&name);
    if (!reply.Complete()) return BadReply(Op::GetResultNames);
    if (!ServerSucceeded(reply.Result())) return reply.Result();
    QString folder;
    {
        std::lock_guard lock(m_mutex);
        folder = m_projectFolder;
    }
    ComPtr<CRemoteResult> result = MakeCom<CRemoteResult>(name, folder);
    *out = result->Identity();
    (*out)->AddRef();
    return S_OK;
}

HRESULT CRemoteChannelClient::ReadChannelText(uint16_t channel, uint8_t attribute, QString* text) {
    if (!text) return E_POINTER;
    text->clear();
    HRESULT hr = S_OK;
    const std::optional<Message> m =
        Roundtrip(Request(Op::ReadChannelText) << channel << attribute, &hr);
    if (!m) return hr;
    CReply reply(*m);
    QString t;
    reply.Text(&t);
    if (!reply.Complete()) return BadReply(Op::ReadChannelText);
    *text = t.left(31);
    return reply.Result();
}

HRESULT CRemoteChannelClient::WriteChannelComment(int32_t session, int64_t timeSeconds,
                                                  const QString& text) {
    const QByteArray token = SessionToken(session);
    if (token.isEmpty()) return CHANNELBASE_E_NOSESSION;
    if (!TextOk(text)) return E_INVALIDARG;
    return ResultCall(Op::WriteChannelComment, Request(Op::WriteChannelComment)
                                                   << token << timeSeconds << text);
}

// ----- IChannelBase and IChannelLookup -----

template <class T>
HRESULT CRemoteChannelClient::RecordsCall(Op op, const linkwire::Writer& request,
                                          std::vector<T>* out, size_t max) {
    out->clear();
    HRESULT hr = S_OK;
    const std::optional<Message> m = Roundtrip(request, &hr);
    if (!m) return hr;
    CReply reply(*m);
    QByteArray records;
    reply.Bytes(qsizetype(max * sizeof(T)), &records);
    std::vector<T> parsed;
    if (!reply.Complete() || !linkwire::ParseRecords(records, &parsed, max)) return BadReply(op);
    *out = std::move(parsed);
    return reply.Result();
}

template <class T>
HRESULT CRemoteChannelClient::RecordCall(Op op, const linkwire::Writer& request, T* inOut) {
    HRESULT hr = S_OK;
    const std::optional<Message> m = Roundtrip(request, &hr);
    if (!m) return hr;
    CReply reply(*m);
    QByteArray record;
    reply.Bytes(sizeof(T), &record);
    T parsed;
    if (!reply.Complete() || !linkwire::ParseRecord(record, &parsed)) return BadReply(op);
    *inOut = parsed;
    return reply.Result();
}

HRESULT CRemoteChannelClient::GetState(int32_t* state) {
    if (!state) return E_POINTER;
    *state = 0;
    return ValueCall(Op::GetState, Request(Op::GetState), state);
}

HRESULT CRemoteChannelClient::GetObjectRecord(int32_t objectNumber, ObjectRec* out) {
    if (!out) return E_POINTER;
    *out = ObjectRec{};
    return RecordCall(Op::GetObjectRecord, Request(Op::GetObjectRecord) << objectNumber, out);
}

HRESULT CRemoteChannelClient::GetChannelCount(int32_t objectNumber, int32_t* count) {
    if (!count) return E_POINTER;
    *count = 0;
    // A count is never negative: a negative one is a bad reply.
    uint32_t c = 0;
    const HRESULT hr =
        ValueCall(Op::GetChannelCount, Request(Op::GetChannelCount) << objectNumber, &c);
    if (c > uint32_t(INT32_MAX)) return BadReply(Op::GetChannelCount);
    *count = int32_t(c);
    return hr;
}

HRESULT CRemoteChannelClient::GetChannelRecords(int32_t objectNumber,
                                                std::span<ObjChannelRec> buffer) {
    if (buffer.size() > linkwire::kMaxRecords) return E_INVALIDARG;
    std::fill(buffer.begin(), buffer.end(), ObjChannelRec{});
    std::vector<ObjChannelRec> records;
    const HRESULT hr =
        RecordsCall(Op::GetChannelRecords,
                    Request(Op::GetChannelRecords) << objectNumber << int64_t(buffer.size()),
                    &records, buffer.size());
    std::copy(records.begin(), records.end(), buffer.begin());
    return hr;
}

HRESULT CRemoteChannelClient::GetObjects(std::vector<ObjectRec>* out) {
    if (!out) return E_POINTER;
    return RecordsCall(Op::GetObjects, Request(Op::GetObjects), out, linkwire::kMaxRecords);
}

HRESULT CRemoteChannelClient::GetObjectChannels(const ObjectRec& object,
                                                std::vector<ObjChannelRec>* out) {
    if (!out) return E_POINTER;
    return RecordsCall(Op::GetObjectChannels,
                       Request(Op::GetObjectChannels) << linkwire::RecordBytes(&object, 1), out,
                       linkwire::kMaxRecords);
}

HRESULT CRemoteChannelClient::GetAttributes(int32_t reserved, const ObjChannelRec& channel,
                                            std::vector<AttributeRec>* out) {
    if (!out) return E_POINTER;
    return RecordsCall(Op::GetAttributes,
                       Request(Op::GetAttributes) << reserved << linkwire::RecordBytes(&channel, 1),
                       out, linkwire::kMaxRecords);
}

HRESULT CRemoteChannelClient::GetObjectName(ObjectRec* object) {
    if (!object) return E_POINTER;
    return RecordCall(Op::GetObjectName,
                      Request(Op::GetObjectName) << linkwire::RecordBytes(object, 1), object);
}

HRESULT CRemoteChannelClient::GetChannelById(ObjChannelRec* channel) {
    if (!channel) return E_POINTER;
    return RecordCall(Op::GetChannelById,
                      Request(Op::GetChannelById) << linkwire::RecordBytes(channel, 1), channel);
}

HRESULT CRemoteChannelClient::GetAttributeName(AttributeRec* attribute) {
    if (!attribute) return E_POINTER;
    return RecordCall(Op::GetAttributeName,
                      Request(Op::GetAttributeName) << linkwire::RecordBytes(attribute, 1),
                      attribute);
}

HRESULT CRemoteChannelClient::Operation8(int32_t a, uint16_t b, int32_t c, int32_t d) {
    return ResultCall(Op::Operation8, Request(Op::Operation8) << a << b << c << d);
}

HRESULT CRemoteChannelClient::Operation12(uint16_t a, int32_t b, int32_t* out) {
    if (!out) return E_POINTER;
    *out = 0;
    return ValueCall(Op::Operation12, Request(Op::Operation12) << a << b, out);
}

HRESULT CRemoteChannelClient::Operation13(uint16_t a, int32_t* out) {
    if (!out) return E_POINTER;
    *out = 0;
    return ValueCall(Op::Operation13, Request(Op::Operation13) << a, out);
}

HRESULT CRemoteChannelClient::FindChannels(const QString& text, int32_t objectNumber,
                                           std::vector<ObjChannelRec>* out) {
    if (!out) return E_POINTER;
    if (!TextOk(text)) return E_INVALIDARG;
    return RecordsCall(Op::FindChannels, Request(Op::FindChannels) << text << objectNumber, out,
                       linkwire::kMaxRecords);
}

// ----- IChannelLogin and IChannelSessionInfo -----

HRESULT CRemoteChannelClient::LoginCall(bool relogin, const QString& operatorName,
                                        const QString& password, int32_t* session,
                                        uint16_t* rights) {
    if (!TextOk(operatorName) || !TextOk(password)) return E_INVALIDARG;
    // The password crosses no link in the clear.
    if (!m_transport->Confidential()) return E_ACCESSDENIED;
    const Op op = relogin ? Op::Relogin : Op::Login;
    HRESULT hr = S_OK;
    std::optional<Message> m;
    {
        linkwire::Writer request = Request(op);
        request << operatorName << password;
        m = Roundtrip(request, &hr);
    }
    if (!m) return hr;
    CReply reply(*m);
    int32_t s = -1;
    uint16_t r = 0;
    QByteArray token;
    reply.Int(&s).Int(&r).Bytes(linkwire::kTokenSize, &token);
    if (!reply.Complete()) return BadReply(op);
    if (!ServerSucceeded(reply.Result())) return reply.Result();
    if (s < 0 || token.size() != linkwire::kTokenSize) return BadReply(op);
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
    if (!TextOk(operatorName)) return E_INVALIDARG;
    const HRESULT hr = ResultCall(Op::Logout, Request(Op::Logout) << token << operatorName);
    if (ServerSucceeded(hr)) {
        std::lock_guard lock(m_mutex);
        m_sessions.erase(session);
    }
    return hr;
}

HRESULT CRemoteChannelClient::GetSessionOperator(int32_t session, QString* name) {
    if (!name) return E_POINTER;
    name->clear();
    const QByteArray token = SessionToken(session);
    if (token.isEmpty()) return CHANNELBASE_E_NOSESSION;
    HRESULT hr = S_OK;
    const std::optional<Message> m = Roundtrip(Request(Op::GetSessionOperator) << token, &hr);
    if (!m) return hr;
    CReply reply(*m);
    QString n;
    reply.Text(&n);
    if (!reply.Complete()) return BadReply(Op::GetSessionOperator);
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
    HRESULT hr = S_OK;
    const std::optional<Message> m = Roundtrip(Request(Op::ExchangeBlock), &hr);
    if (!m) return hr;
    CReply reply(*m);
    QByteArray block;
    reply.Bytes(qsizetype(kBlockSize), &block);
    if (!reply.Complete() || block.size() != qsizetype(kBlockSize))
        return BadReply(Op::ExchangeBlock);
    if (ServerSucceeded(reply.Result())) std::memcpy(buffer.data(), block.constData(), kBlockSize);
    return reply.Result();
}

// ----- IUserMessages -----

HRESULT CRemoteChannelClient::AcknowledgeUserMessage(int32_t session, int64_t timeSeconds,
                                                     int32_t messageNumber) {
    const QByteArray token = SessionToken(session);
    if (token.isEmpty()) return CHANNELBASE_E_NOSESSION;
    return ResultCall(Op::AcknowledgeUserMessage, Request(Op::AcknowledgeUserMessage)
                                                      << token << timeSeconds << messageNumber);
}

HRESULT CRemoteChannelClient::GetUserMessages(std::vector<UserMessageRec>* out) {
    if (!out) return E_POINTER;
    std::vector<UserMessageRec> records;
    HRESULT hr = RecordsCall(Op::GetUserMessages, Request(Op::GetUserMessages), &records,
                             linkwire::kMaxRecords);
    out->clear();
    if (hr == CHANNELBASE_E_LINKFAILED || hr == CHANNELBASE_E_BADREPLY) return hr;
    for (const UserMessageRec& rec : records) {
        const char16_t* end = rec.text + linkwire::kMaxUserMessageText + 1;
        if (std::find(rec.text, end, char16_t(0)) == end) return BadReply(Op::GetUserMessages);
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
