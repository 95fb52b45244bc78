#include "suite/remoteserver.h"

#include <QDateTime>
#include <QEventLoop>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "suite/channelbaseserver.h"
#include "suite/controlkey.h"

using linkwire::Kind;
using linkwire::Message;
using linkwire::Op;

// Forwards the calculation's ticks; lives as long as the server holds it.
class CRemoteChannelService::CTickSink final : public ComObject<IChannelValueEvents> {
public:
    HRESULT OnEmulationTick(int32_t) override {
        // Under the lock, so that once SetHandler({}) returns no tick is
        // still being handed on.
        std::lock_guard lock(m_mutex);
        if (m_handler) m_handler();
        return S_OK;
    }
    HRESULT OnServerEvent(int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
    void SetHandler(std::function<void()> handler) {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }

private:
    std::mutex m_mutex;
    std::function<void()> m_handler;
};

CRemoteChannelService::CRemoteChannelService(ComPtr<CChannelBaseServer> server, QString folder,
                                             QByteArray controlKey)
    : m_server(std::move(server)),
      m_folder(std::move(folder)),
      m_controlKey(std::move(controlKey)),
      m_sink(MakeCom<CTickSink>()) {
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(m_server->FindConnectionPoint(IChannelValueEvents::Iid(), point.Put())) && point)
        point->Advise(m_sink->Identity(), &m_cookie);
}

CRemoteChannelService::~CRemoteChannelService() {
    m_sink->SetHandler({});
    ComPtr<IConnectionPoint> point;
    if (m_cookie &&
        SUCCEEDED(m_server->FindConnectionPoint(IChannelValueEvents::Iid(), point.Put())) && point)
        point->Unadvise(m_cookie);
    m_controlKey.fill('\0');
}

void CRemoteChannelService::SetTickHandler(std::function<void()> handler) {
    m_sink->SetHandler(std::move(handler));
}

namespace {

QByteArray RandomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

linkwire::Writer Reply(int64_t call, HRESULT hr) {
    linkwire::Writer w(int64_t(Kind::Reply), call);
    w << int64_t(hr);
    return w;
}

}  // namespace

QByteArray CRemoteChannelService::Hello(LinkPeer& peer, bool encrypted) const {
    peer.nonce = RandomBytes(linkwire::kNonceSize);
    return (linkwire::Writer(int64_t(Kind::Hello), 0)
            << linkwire::kVersion << peer.nonce << int64_t(encrypted ? 1 : 0))
        .Body();
}

QByteArray CRemoteChannelService::NewToken(int32_t session, uint64_t peer, uint16_t rights) {
    // A session held before under another token is that token's no more.
    for (auto it = m_tokens.begin(); it != m_tokens.end();)
        it = it->second.session == session ? m_tokens.erase(it) : std::next(it);
    QByteArray token;
    do {
        token = RandomBytes(linkwire::kTokenSize);
    } while (m_tokens.contains(token));
    m_tokens[token] = SessionToken{session, peer, rights};
    return token;
}

int32_t CRemoteChannelService::SessionOf(const QByteArray& token, const LinkPeer& peer) const {
    if (token.size() != linkwire::kTokenSize) return -1;
    const auto it = m_tokens.find(token);
    return it == m_tokens.end() || it->second.peer != peer.id ? -1 : it->second.session;
}

size_t CRemoteChannelService::TokensOf(uint64_t peer) const {
    size_t count = 0;
    for (const auto& [token, entry] : m_tokens) count += entry.peer == peer ? 1 : 0;
    return count;
}

bool CRemoteChannelService::MayControl(const LinkPeer& peer) const {
    if (peer.owner) return true;
    for (const auto& [token, entry] : m_tokens)
        if (entry.peer == peer.id && ((entry.rights >> 8) & kControlRight)) return true;
    return false;
}

void CRemoteChannelService::PeerGone(const LinkPeer& peer) {
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (it->second.peer == peer.id) {
            m_server->EndSession(it->second.session);
            it = m_tokens.erase(it);
        } else {
            ++it;
        }
    }
}

std::set<uint64_t> CRemoteChannelService::SessionHolders() const {
    std::set<uint64_t> peers;
    for (const auto& [token, entry] : m_tokens) peers.insert(entry.peer);
    return peers;
}

void CRemoteChannelService::LoginRequest::Wipe() {
    password.fill(QChar(0));
    password.clear();
}

bool CRemoteChannelService::IsLogin(const Message& request) {
    return request.kind == int64_t(Op::Login) || request.kind == int64_t(Op::Relogin);
}

std::optional<CRemoteChannelService::LoginRequest> CRemoteChannelService::ParseLogin(
    const Message& request) {
    LoginRequest login;
    login.relogin = request.kind == int64_t(Op::Relogin);
    login.call = request.call;
    if (!IsLogin(request) || request.Count() != 2 ||
        !request.Text(0, linkwire::kMaxTextLength, &login.name) ||
        !request.Text(1, linkwire::kMaxTextLength, &login.password)) {
        login.Wipe();
        return std::nullopt;
    }
    return login;
}

CRemoteChannelService::LoginResult CRemoteChannelService::Derive(LoginRequest& request) const {
    LoginResult result;
    result.hr =
        request.relogin
            ? m_server->Relogin(request.name, request.password, 0, &result.session)
            : m_server->Login(&result.session, &result.rights, request.name, request.password);
    request.Wipe();
    if (ServerSucceeded(result.hr) && request.relogin)
        m_server->SessionRights(result.session, &result.rights);
    return result;
}

QByteArray CRemoteChannelService::LoginReply(LinkPeer& peer, const LoginRequest& request,
                                             LoginResult result) {
    QByteArray token;
    if (ServerSucceeded(result.hr) && result.session >= 0) {
        if (TokensOf(peer.id) >= kMaxSessionsPerPeer) {
            m_server->EndSession(result.session);
            result = {CHANNELBASE_E_TOOMANYSESSIONS, -1, 0};
        } else {
            token = NewToken(result.session, peer.id, result.rights);
        }
    } else {
        result.session = -1;
        result.rights = 0;
    }
    return (Reply(request.call, result.hr)
            << int64_t(result.session) << int64_t(result.rights) << token)
        .Body();
}

QByteArray CRemoteChannelService::BusyReply(const LoginRequest& request) {
    return (Reply(request.call, CHANNELBASE_E_BUSY) << int64_t(-1) << int64_t(0) << QByteArray())
        .Body();
}

void CRemoteChannelService::Discard(const LoginResult& result) {
    if (ServerSucceeded(result.hr) && result.session >= 0) m_server->EndSession(result.session);
}

std::optional<QByteArray> CRemoteChannelService::Handle(LinkPeer& peer, const Message& m) {
    if (m.kind < 1 || m.kind > int64_t(Op::Last)) return std::nullopt;
    if (IsLogin(m)) {
        std::optional<LoginRequest> login = ParseLogin(m);
        if (!login) return std::nullopt;
        return LoginReply(peer, *login, Derive(*login));
    }
    const Op op = Op(m.kind);
    const size_t n = m.Count();
    CChannelBaseServer& s = *m_server;
    const int64_t call = m.call;
    const auto session = [&](size_t index, int32_t* out) {
        QByteArray token;
        if (!m.Bytes(index, linkwire::kTokenSize, &token)) return false;
        *out = SessionOf(token, peer);
        return true;
    };
    // Each case checks the count and every argument, then calls the server.
    std::optional<QByteArray> reply;
    switch (op) {
        case Op::StartCalculation: {
            int32_t mode = 0;
            if (n != 1 || !m.Int(0, &mode)) return std::nullopt;
            if (!MayControl(peer)) {
                reply = (Reply(call, E_ACCESSDENIED) << kCalcDenied).Body();
                break;
            }
            int32_t code = 0;
            const HRESULT hr = s.StartCalculation(mode, &code);
            reply = (Reply(call, hr) << code).Body();
            break;
        }
        case Op::StopCalculation: {
            int32_t mode = 0;
            if (n != 1 || !m.Int(0, &mode)) return std::nullopt;
            reply = Reply(call, MayControl(peer) ? s.StopCalculation(mode) : E_ACCESSDENIED).Body();
            break;
        }
        case Op::ReadValues: {
            QByteArray bytes;
            std::vector<ChannelSlot> table;
            if (n != 1 ||
                !m.Bytes(0, qsizetype(linkwire::kMaxSlots * sizeof(ChannelSlot)), &bytes) ||
                !linkwire::ParseRecords(bytes, &table, linkwire::kMaxSlots))
                return std::nullopt;
            int64_t seconds = 0;
            int32_t ms = 0;
            const HRESULT hr = s.ReadValues(table, &seconds, &ms);
            QByteArray values;
            values.reserve(qsizetype(table.size() * 8));
            for (const ChannelSlot& slot : table) {
                values.append(reinterpret_cast<const char*>(&slot.value), 4);
                values.append(reinterpret_cast<const char*>(&slot.flags), 4);
            }
            reply = (Reply(call, hr) << seconds << ms << values).Body();
            break;
        }
        case Op::LoadChannelBase: {
            int32_t mode = 0;
            QString name;
            if (n != 2 || !m.Int(0, &mode) || !m.Text(1, linkwire::kMaxTextLength, &name))
                return std::nullopt;
            if (!MayControl(peer)) {
                reply = (Reply(call, E_ACCESSDENIED) << kLoadDenied).Body();
                break;
            }
            int32_t code = 0;
            // The served folder, whatever the client's project folder is.
            const HRESULT hr = s.LoadChannelBase(mode, m_folder, name, &code);
            // The base's sessions ended with it, unless the request was
            // refused and nothing changed.
            if (ServerSucceeded(hr) || code != kLoadBadArguments) m_tokens.clear();
            reply = (Reply(call, hr) << code).Body();
            break;
        }
        case Op::WriteValue: {
            int32_t id = -1;
            uint16_t channel = 0;
            uint8_t attribute = 0;
            uint32_t value = 0;
            if (n != 4 || !session(0, &id) || !m.Int(1, &channel) || !m.Int(2, &attribute) ||
                !m.Int(3, &value))
                return std::nullopt;
            reply = Reply(call, id < 0 ? CHANNELBASE_E_NOSESSION
                                       : s.WriteValue(id, channel, attribute, value))
                        .Body();
            break;
        }
        case Op::ReadValue: {
            uint16_t channel = 0;
            uint8_t attribute = 0;
            if (n != 2 || !m.Int(0, &channel) || !m.Int(1, &attribute)) return std::nullopt;
            uint32_t value = 0;
            const HRESULT hr = s.ReadValue(channel, attribute, &value);
            reply = (Reply(call, hr) << value).Body();
            break;
        }
        case Op::ReadChannelText: {
            uint16_t channel = 0;
            uint8_t attribute = 0;
            if (n != 2 || !m.Int(0, &channel) || !m.Int(1, &attribute)) return std::nullopt;
            QString text;
            const HRESULT hr = s.ReadChannelText(channel, attribute, &text);
            reply = (Reply(call, hr) << text.left(linkwire::kMaxTextLength)).Body();
            break;
        }
        case Op::WriteChannelComment: {
            int32_t id = -1;
            int64_t time = 0;
            QString text;
            if (n != 3 || !session(0, &id) || !m.Int(1, &time) ||
                !m.Text(2, linkwire::kMaxTextLength, &text))
                return std::nullopt;
            reply = Reply(call,
                          id < 0 ? CHANNELBASE_E_NOSESSION : s.WriteChannelComment(id, time, text))
                        .Body();
            break;
        }
        case Op::GetResultNames: {
            if (n != 0) return std::nullopt;
            ComPtr<IUnknown> object;
            HRESULT hr = s.GetResultObject(object.Put());
            QString name;
            if (ServerSucceeded(hr)) {
                ComPtr<IChannelBaseResult> result = object.As<IChannelBaseResult>();
                if (result)
                    result->GetChannelBaseName(&name);
                else
                    hr = E_NOINTERFACE;
            }
            // The served folder is the server's business: its place is
            // never told, the client keeps the folder it named itself.
            reply = (Reply(call, hr) << name.left(linkwire::kMaxTextLength)).Body();
            break;
        }
        case Op::GetState: {
            if (n != 0) return std::nullopt;
            int32_t state = 0;
            const HRESULT hr = s.GetState(&state);
            reply = (Reply(call, hr) << state).Body();
            break;
        }
        case Op::GetObjectRecord: {
            int32_t number = 0;
            if (n != 1 || !m.Int(0, &number)) return std::nullopt;
            ObjectRec rec;
            const HRESULT hr = s.GetObjectRecord(number, &rec);
            reply = (Reply(call, hr) << linkwire::RecordBytes(&rec, 1)).Body();
            break;
        }
        case Op::GetChannelCount: {
            int32_t number = 0;
            if (n != 1 || !m.Int(0, &number)) return std::nullopt;
            int32_t count = 0;
            const HRESULT hr = s.GetChannelCount(number, &count);
            reply = (Reply(call, hr) << count).Body();
            break;
        }
        case Op::GetChannelRecords: {
            int32_t number = 0;
            int64_t count = 0;
            if (n != 2 || !m.Int(0, &number) ||
                !m.Int(1, 0, int64_t(linkwire::kMaxRecords), &count))
                return std::nullopt;
            std::vector<ObjChannelRec> records(static_cast<size_t>(count));
            const HRESULT hr = s.GetChannelRecords(number, records);
            reply =
                (Reply(call, hr) << linkwire::RecordBytes(records.data(), records.size())).Body();
            break;
        }
        case Op::GetObjects: {
            if (n != 0) return std::nullopt;
            std::vector<ObjectRec> records;
            const HRESULT hr = s.GetObjects(&records);
            if (records.size() > linkwire::kMaxRecords) records.resize(linkwire::kMaxRecords);
            reply =
                (Reply(call, hr) << linkwire::RecordBytes(records.data(), records.size())).Body();
            break;
        }
        case Op::GetObjectChannels: {
            QByteArray bytes;
            ObjectRec object;
            if (n != 1 || !m.BytesOfSize(0, sizeof(ObjectRec), &bytes) ||
                !linkwire::ParseRecord(bytes, &object))
                return std::nullopt;
            std::vector<ObjChannelRec> records;
            const HRESULT hr = s.GetObjectChannels(object, &records);
            if (records.size() > linkwire::kMaxRecords) records.resize(linkwire::kMaxRecords);
            reply =
                (Reply(call, hr) << linkwire::RecordBytes(records.data(), records.size())).Body();
            break;
        }
        case Op::GetAttributes: {
            int32_t reserved = 0;
            QByteArray bytes;
            ObjChannelRec channel;
            if (n != 2 || !m.Int(0, &reserved) ||
                !m.BytesOfSize(1, sizeof(ObjChannelRec), &bytes) ||
                !linkwire::ParseRecord(bytes, &channel))
                return std::nullopt;
            std::vector<AttributeRec> records;
            const HRESULT hr = s.GetAttributes(reserved, channel, &records);
            if (records.size() > linkwire::kMaxRecords) records.resize(linkwire::kMaxRecords);
            reply =
                (Reply(call, hr) << linkwire::RecordBytes(records.data(), records.size())).Body();
            break;
        }
        case Op::GetObjectName: {
            QByteArray bytes;
            ObjectRec rec;
            if (n != 1 || !m.BytesOfSize(0, sizeof(ObjectRec), &bytes) ||
                !linkwire::ParseRecord(bytes, &rec))
                return std::nullopt;
            const HRESULT hr = s.GetObjectName(&rec);
            reply = (Reply(call, hr) << linkwire::RecordBytes(&rec, 1)).Body();
            break;
        }
        case Op::GetChannelById: {
            QByteArray bytes;
            ObjChannelRec rec;
            if (n != 1 || !m.BytesOfSize(0, sizeof(ObjChannelRec), &bytes) ||
                !linkwire::ParseRecord(bytes, &rec))
                return std::nullopt;
            const HRESULT hr = s.GetChannelById(&rec);
            reply = (Reply(call, hr) << linkwire::RecordBytes(&rec, 1)).Body();
            break;
        }
        case Op::GetAttributeName: {
            QByteArray bytes;
            AttributeRec rec;
            if (n != 1 || !m.BytesOfSize(0, sizeof(AttributeRec), &bytes) ||
                !linkwire::ParseRecord(bytes, &rec))
                return std::nullopt;
            const HRESULT hr = s.GetAttributeName(&rec);
            reply = (Reply(call, hr) << linkwire::RecordBytes(&rec, 1)).Body();
            break;
        }
        case Op::Operation8: {
            int32_t a = 0, c = 0, d = 0;
            uint16_t b = 0;
            if (n != 4 || !m.Int(0, &a) || !m.Int(1, &b) || !m.Int(2, &c) || !m.Int(3, &d))
                return std::nullopt;
            reply = Reply(call, s.Operation8(a, b, c, d)).Body();
            break;
        }
        case Op::Operation12: {
            uint16_t a = 0;
            int32_t b = 0;
            if (n != 2 || !m.Int(0, &a) || !m.Int(1, &b)) return std::nullopt;
            int32_t value = 0;
            const HRESULT hr = s.Operation12(a, b, &value);
            reply = (Reply(call, hr) << value).Body();
            break;
        }
        case Op::Operation13: {
            uint16_t a = 0;
            if (n != 1 || !m.Int(0, &a)) return std::nullopt;
            int32_t value = 0;
            const HRESULT hr = s.Operation13(a, &value);
            reply = (Reply(call, hr) << value).Body();
            break;
        }
        case Op::FindChannels: {
            QString text;
            int32_t object = 0;
            if (n != 2 || !m.Text(0, linkwire::kMaxTextLength, &text) || !m.Int(1, &object))
                return std::nullopt;
            std::vector<ObjChannelRec> records;
            const HRESULT hr = s.FindChannels(text, object, &records);
            if (records.size() > linkwire::kMaxRecords) records.resize(linkwire::kMaxRecords);
            reply =
                (Reply(call, hr) << linkwire::RecordBytes(records.data(), records.size())).Body();
            break;
        }
        case Op::Logout: {
            int32_t id = -1;
            QString name;
            QByteArray token;
            if (n != 2 || !m.Bytes(0, linkwire::kTokenSize, &token) ||
                !m.Text(1, linkwire::kMaxTextLength, &name))
                return std::nullopt;
            id = SessionOf(token, peer);
            HRESULT hr = CHANNELBASE_E_NOSESSION;
            QString owner;
            if (id >= 0 && ServerSucceeded(hr = s.GetSessionOperator(id, &owner))) {
                if (owner != name) {
                    hr = CHANNELBASE_E_LOGINREFUSED;
                } else {
                    hr = s.EndSession(id);
                    m_tokens.erase(token);
                }
            }
            reply = Reply(call, hr).Body();
            break;
        }
        case Op::GetSessionOperator: {
            int32_t id = -1;
            if (n != 1 || !session(0, &id)) return std::nullopt;
            QString name;
            const HRESULT hr = id < 0 ? CHANNELBASE_E_NOSESSION : s.GetSessionOperator(id, &name);
            reply = (Reply(call, hr) << name).Body();
            break;
        }
        case Op::ExchangeBlock: {
            if (n != 0) return std::nullopt;
            QByteArray block(qsizetype(IChannelExtension::kBlockSize), '\0');
            const HRESULT hr = s.ExchangeBlock(
                std::span(reinterpret_cast<uint8_t*>(block.data()), size_t(block.size())));
            reply = (Reply(call, hr) << block).Body();
            break;
        }
        case Op::GetUserMessages: {
            // Any client may read the list, as in process.
            if (n != 0) return std::nullopt;
            std::vector<UserMessageRec> records;
            const HRESULT hr = s.GetUserMessages(&records);
            if (records.size() > linkwire::kMaxRecords) records.resize(linkwire::kMaxRecords);
            reply =
                (Reply(call, hr) << linkwire::RecordBytes(records.data(), records.size())).Body();
            break;
        }
        case Op::AcknowledgeUserMessage: {
            int32_t id = -1;
            int64_t time = 0;
            int32_t number = 0;
            if (n != 3 || !session(0, &id) || !m.Int(1, &time) || !m.Int(2, &number))
                return std::nullopt;
            reply = Reply(call, id < 0 ? CHANNELBASE_E_NOSESSION
                                       : s.AcknowledgeUserMessage(id, time, number))
                        .Body();
            break;
        }
        case Op::Owner: {
            QByteArray proof;
            // One try per connection: each has a nonce of its own.
            if (n != 1 || peer.ownerTried || !m.BytesOfSize(0, linkwire::kProofSize, &proof))
                return std::nullopt;
            peer.ownerTried = true;
            peer.owner = !m_controlKey.isEmpty() && !peer.nonce.isEmpty() &&
                         controlkey::Verify(m_controlKey, peer.nonce, proof);
            reply = Reply(call, peer.owner ? S_OK : E_ACCESSDENIED).Body();
            break;
        }
        case Op::Login:
        case Op::Relogin:
            return std::nullopt;  // answered above
    }
    // Nothing the client could not take.
    if (reply && reply->size() > linkwire::kMaxReplyFrame)
        reply = Reply(call, E_OUTOFMEMORY).Body();
    return reply;
}

// ----- the TCP host -----

// One connection: its frames in, one request at a time, replies and ticks out.
class CRemoteChannelServer::CPeer final : public QObject {
public:
    CPeer(CRemoteChannelServer& host, QTcpSocket* socket, uint64_t id)
        : QObject(&host), m_host(host), m_socket(socket), m_reader(linkwire::kMaxRequestFrame) {
        m_state.id = id;
        socket->setParent(this);
        m_address = AddressKey(socket->peerAddress());
        // Qt reads no more than one whole frame ahead; the rest waits in the
        // system's buffers, so a fast sender gains nothing.
        socket->setReadBufferSize(linkwire::kMaxRequestFrame + linkwire::kHeaderSize);
        m_frameTimer.setSingleShot(true);
        connect(&m_frameTimer, &QTimer::timeout, this, [this] { m_host.Drop(this); });
        // A connection that sends nothing is no client.
        m_firstRequestTimer.setSingleShot(true);
        connect(&m_firstRequestTimer, &QTimer::timeout, this, [this] { m_host.Drop(this); });
        m_firstRequestTimer.start(m_host.m_limits.firstRequestTimeoutMs);
        connect(socket, &QIODevice::readyRead, this, &CPeer::Pump);
        connect(socket, &QIODevice::bytesWritten, this, &CPeer::Pump);
        connect(socket, &QAbstractSocket::disconnected, this, [this] { m_host.Drop(this); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this] { m_host.Drop(this); });
    }

    static QString AddressKey(const QHostAddress& address) {
        bool v4 = false;
        const quint32 ip4 = address.toIPv4Address(&v4);
        if (v4) return QHostAddress(ip4).toString();
        if (address.isLoopback()) return address.toString();
        // Whoever holds one address of an IPv6 network holds its whole /64.
        Q_IPV6ADDR bytes = address.toIPv6Address();
        for (int i = 8; i < 16; ++i) bytes[i] = 0;
        return QHostAddress(bytes).toString() + QStringLiteral("/64");
    }

    void Send(const QByteArray& body) {
        if (!m_gone) m_socket->write(linkwire::Framed(body));
    }
    void SendTick(const QByteArray& frame) {
        // A peer that lags behind misses ticks rather than piling them up.
        if (!m_gone && !m_busy && m_socket->bytesToWrite() < 64 * 1024) m_socket->write(frame);
    }
    void SetBusy(bool busy) {
        m_busy = busy;
        if (!busy) QTimer::singleShot(0, this, &CPeer::Pump);
    }
    void Pump() {
        while (!m_gone && !m_busy && m_socket->bytesToWrite() < m_host.m_limits.maxUnsentBytes) {
            QByteArray body;
            const linkwire::FrameReader::Status status = m_reader.Read(*m_socket, &body);
            if (status == linkwire::FrameReader::Status::Bad) {
                m_host.Drop(this);
                return;
            }
            if (status == linkwire::FrameReader::Status::Incomplete) {
                if (m_reader.InFrame() && !m_frameTimer.isActive())
                    m_frameTimer.start(m_host.m_limits.frameTimeoutMs);
                return;
            }
            m_frameTimer.stop();
            m_firstRequestTimer.stop();
            std::optional<linkwire::Message> request = linkwire::Parse(body);
            // A login's password lives no longer than its request.
            body.fill('\0');
            if (!request) {
                m_host.Drop(this);
                return;
            }
            m_host.Dispatch(this, *request);
            if (CRemoteChannelService::IsLogin(*request))
                for (linkwire::Value& v : request->args)
                    if (auto* text = std::get_if<QString>(&v)) text->fill(QChar(0));
        }
    }
    void Close() {
        m_gone = true;
        m_frameTimer.stop();
        m_firstRequestTimer.stop();
        m_socket->disconnect(this);
        m_socket->abort();
    }

    LinkPeer& State() { return m_state; }
    const LinkPeer& State() const { return m_state; }
    const QString& Address() const { return m_address; }
    bool Gone() const { return m_gone; }
    bool Busy() const { return m_busy; }

private:
    CRemoteChannelServer& m_host;
    QTcpSocket* m_socket;  // a child
    linkwire::FrameReader m_reader;
    LinkPeer m_state;
    QString m_address;
    QTimer m_frameTimer;
    QTimer m_firstRequestTimer;
    bool m_busy = false;
    bool m_gone = false;
};

CRemoteChannelServer::CRemoteChannelServer(ComPtr<CChannelBaseServer> server, QString folder,
                                           QByteArray controlKey, LinkLimits limits,
                                           QObject* parent)
    : QObject(parent),
      m_service(std::make_unique<CRemoteChannelService>(std::move(server), std::move(folder),
                                                        std::move(controlKey))),
      m_limits(limits) {
    m_pool.setMaxThreadCount(std::max(1, limits.derivationThreads));
    m_turnTimer.setSingleShot(true);
    connect(&m_turnTimer, &QTimer::timeout, this, &CRemoteChannelServer::ScheduleLogins);
    // Ticks come on the calculation's thread; they are sent from this one.
    connect(this, &CRemoteChannelServer::TickPending, this, &CRemoteChannelServer::Broadcast,
            Qt::QueuedConnection);
    m_service->SetTickHandler([this] { emit TickPending(QPrivateSignal()); });
}

CRemoteChannelServer::~CRemoteChannelServer() {
    m_service->SetTickHandler({});
    // Derivations under way end before the service they read goes.
    m_pool.clear();
    m_pool.waitForDone();
    for (AddressLogins& logins : m_logins)
        for (WaitingLogin& login : logins.waiting) login.request->Wipe();
    if (m_listener) m_listener->close();
    for (auto& [id, peer] : m_peers) {
        peer->Close();
        m_service->PeerGone(peer->State());
    }
    m_peers.clear();
}

namespace {

QSslConfiguration TlsConfiguration(const QSslCertificate& certificate, const QSslKey& key) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients prove themselves inside
    return config;
}

// A key of the same kind as the certificate's may still be another key,
// and then every handshake fails: one handshake on loopback, bounded in
// time, tells before any client has to find out. Empty when it went
// through, else the reason.
QString TryHandshake(const QSslConfiguration& config) {
    QSslServer server;
    server.setSslConfiguration(config);
    server.setHandshakeTimeout(5000);
    if (!server.listen(QHostAddress::LocalHost, 0))
        return QStringLiteral("no loopback port to try the certificate on: %1")
            .arg(server.errorString());
    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool encrypted = false;
    QString why;
    QObject::connect(&client, &QSslSocket::encrypted, &loop, [&] {
        encrypted = true;
        loop.quit();
    });
    QObject::connect(&client, &QAbstractSocket::errorOccurred, &loop, [&] {
        if (why.isEmpty()) why = client.errorString();
        loop.quit();
    });
    QObject::connect(&server, &QSslServer::errorOccurred, &loop,
                     [&](QSslSocket* socket, QAbstractSocket::SocketError) {
                         why = socket->errorString();
                         loop.quit();
                     });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        why = QStringLiteral("the handshake did not end in time");
        loop.quit();
    });
    client.connectToHostEncrypted(QHostAddress(QHostAddress::LocalHost).toString(),
                                  server.serverPort());
    timer.start(10000);
    if (!encrypted) loop.exec();
    client.abort();
    server.close();
    return encrypted ? QString() : why.isEmpty() ? QStringLiteral("the handshake failed") : why;
}

// Hands each connection over at once, its handshake begun, so that one in
// its handshake holds a place like any other that has proved nothing yet,
// and gives way like one (QSslServer keeps such connections apart until
// their handshake ends or times out, where newcomers cannot push them out).
class CTlsListener final : public QTcpServer {
public:
    explicit CTlsListener(QSslConfiguration config) : m_config(std::move(config)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(m_config);
        socket->startServerEncryption();
        addPendingConnection(socket);
    }

private:
    const QSslConfiguration m_config;
};

}  // namespace

bool CRemoteChannelServer::SetTls(const QSslCertificate& certificate, const QSslKey& key,
                                  QString* error) {
    const QString mismatch = QStringLiteral("the certificate and the key do not belong together");
    if (certificate.isNull() || key.isNull() || key.type() != QSsl::PrivateKey ||
        certificate.publicKey().algorithm() != key.algorithm()) {
        if (error) *error = mismatch;
        return false;
    }
    const QString why = TryHandshake(TlsConfiguration(certificate, key));
    if (!why.isEmpty()) {
        if (error) *error = QStringLiteral("%1 (a trial handshake failed: %2)").arg(mismatch, why);
        return false;
    }
    m_certificate = certificate;
    m_key = key;
    return true;
}

bool CRemoteChannelServer::Listen(const QHostAddress& address, uint16_t port, QString* error) {
    if (!HasTls() && !address.isLoopback()) {
        if (error)
            *error = QStringLiteral(
                         "without a certificate the server listens on a loopback address only; "
                         "give --cert and --key to serve %1")
                         .arg(address.toString());
        return false;
    }
    if (HasTls()) {
        m_listener = std::make_unique<CTlsListener>(TlsConfiguration(m_certificate, m_key));
    } else {
        m_listener = std::make_unique<QTcpServer>();
    }
    connect(m_listener.get(), &QTcpServer::pendingConnectionAvailable, this,
            &CRemoteChannelServer::Accept);
    if (!m_listener->listen(address, port)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(address.toString())
                         .arg(port)
                         .arg(m_listener->errorString());
        m_listener.reset();
        return false;
    }
    return true;
}

uint16_t CRemoteChannelServer::Port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

void CRemoteChannelServer::Accept() {
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket* socket = m_listener->nextPendingConnection();
        if (!socket) break;
        if (!MakeRoom(CPeer::AddressKey(socket->peerAddress()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        const uint64_t id = m_nextPeer++;
        auto* peer = new CPeer(*this, socket, id);
        m_peers[id] = peer;
        // Over TLS the hello waits in the socket until the handshake is done.
        const auto* tls = qobject_cast<QSslSocket*>(socket);
        peer->Send(m_service->Hello(peer->State(), tls != nullptr));
        if (tls)
            QTimer::singleShot(m_limits.handshakeTimeoutMs, peer, [this, peer, tls] {
                if (!tls->isEncrypted()) Drop(peer);
            });
        peer->Pump();
    }
}

bool CRemoteChannelServer::MakeRoom(const QString& address) {
    const std::set<uint64_t> holders = m_service->SessionHolders();
    // A login under way holds its place too (the logins waiting are few).
    const auto anonymous = [&](const CPeer* peer) {
        return !peer->State().owner && !peer->Busy() && !holders.contains(peer->State().id);
    };
    QHash<QString, int> counts;
    int all = 0;
    for (const auto& [id, peer] : m_peers) {
        if (!anonymous(peer)) continue;
        ++counts[peer->Address()];
        ++all;
    }
    // The peers are in the order they came: the first of an address is its
    // oldest.
    CPeer* victim = nullptr;
    if (counts.value(address) >= m_limits.maxAnonymousPerAddress) {
        for (const auto& [id, peer] : m_peers)
            if (anonymous(peer) && peer->Address() == address) {
                victim = peer;
                break;
            }
    } else if (int(m_peers.size()) >= m_limits.maxPeers ||
               all >= m_limits.maxPeers - m_limits.reservedPeers) {
        int most = 0;
        for (const int count : std::as_const(counts)) most = std::max(most, count);
        for (const auto& [id, peer] : m_peers)
            if (anonymous(peer) && counts.value(peer->Address()) == most) {
                victim = peer;
                break;
            }
        // Every place is held by a connection that proved itself.
        if (!victim) return int(m_peers.size()) < m_limits.maxPeers;
    } else {
        return true;
    }
    if (!victim) return false;
    Drop(victim);
    return true;
}

void CRemoteChannelServer::Drop(CPeer* peer) {
    if (peer->Gone()) return;
    peer->Close();
    m_service->PeerGone(peer->State());
    // Its login waiting, if any, waits no more.
    if (const auto logins = m_logins.find(peer->Address()); logins != m_logins.end()) {
        auto& waiting = logins->waiting;
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (it->peer == peer->State().id) {
                it->request->Wipe();
                it = waiting.erase(it);
                --m_pendingLogins;
            } else {
                ++it;
            }
        }
        if (waiting.empty()) {
            const auto turn = std::find(m_turns.begin(), m_turns.end(), logins.key());
            if (turn != m_turns.end()) m_turns.erase(turn);
            if (!logins->deriving) m_logins.erase(logins);
        }
    }
    m_peers.erase(peer->State().id);
    peer->deleteLater();
}

void CRemoteChannelServer::Dispatch(CPeer* peer, const Message& request) {
    if (CRemoteChannelService::IsLogin(request)) {
        std::optional<CRemoteChannelService::LoginRequest> login =
            CRemoteChannelService::ParseLogin(request);
        if (!login) {
            Drop(peer);
            return;
        }
        StartLogin(peer, std::move(*login));
        return;
    }
    const std::optional<QByteArray> reply = m_service->Handle(peer->State(), request);
    if (!reply) {
        Drop(peer);
        return;
    }
    peer->Send(*reply);
}

qint64 CRemoteChannelServer::FailureWait(const QString& address, qint64 now) {
    const auto it = m_failures.find(address);
    if (it == m_failures.end()) return 0;
    if (now - it->lastMs > m_limits.failureMemoryMs) {
        m_failures.erase(it);
        return 0;
    }
    const int shift = std::min(it->failures - 1, 20);
    const qint64 delay =
        std::min<qint64>(qint64(m_limits.failureDelayMs) << shift, m_limits.maxFailureDelayMs);
    return std::max<qint64>(0, it->lastMs + delay - now);
}

void CRemoteChannelServer::Refuse(uint64_t peerId, CRemoteChannelService::LoginRequest& request) {
    // Not tried: the client may ask again later.
    if (const auto it = m_peers.find(peerId); it != m_peers.end()) {
        it->second->Send(CRemoteChannelService::BusyReply(request));
        it->second->SetBusy(false);
    }
    request.Wipe();
}

void CRemoteChannelServer::StartLogin(CPeer* peer, CRemoteChannelService::LoginRequest request) {
    const QString address = peer->Address();
    const uint64_t peerId = peer->State().id;
    const int mine = m_logins.value(address).Count();
    // An address that waits after its refusals has one login waiting at
    // most: the others would only wait longer.
    const int most = FailureWait(address, QDateTime::currentMSecsSinceEpoch()) > 0
                         ? 1
                         : m_limits.maxPendingLoginsPerAddress;
    if (mine >= most) {
        Refuse(peerId, request);
        return;
    }
    if (m_pendingLogins >= m_limits.maxPendingLogins) {
        // All places are taken: the address waiting most gives up its
        // newest, when it waits more than this one.
        QString heaviest;
        int count = mine + 1;
        for (auto it = m_logins.cbegin(); it != m_logins.cend(); ++it)
            if (!it->waiting.empty() && it->Count() > count) {
                count = it->Count();
                heaviest = it.key();
            }
        if (heaviest.isEmpty()) {
            Refuse(peerId, request);
            return;
        }
        AddressLogins& other = m_logins[heaviest];
        WaitingLogin pushed = std::move(other.waiting.back());
        other.waiting.pop_back();
        --m_pendingLogins;
        if (other.waiting.empty()) {
            m_turns.erase(std::find(m_turns.begin(), m_turns.end(), heaviest));
            if (!other.deriving) m_logins.remove(heaviest);
        }
        Refuse(pushed.peer, *pushed.request);
    }
    AddressLogins& logins = m_logins[address];
    if (logins.waiting.empty()) m_turns.push_back(address);
    logins.waiting.push_back(
        {peerId, std::make_shared<CRemoteChannelService::LoginRequest>(std::move(request))});
    request.Wipe();
    ++m_pendingLogins;
    peer->SetBusy(true);
    ScheduleLogins();
}

void CRemoteChannelServer::ScheduleLogins() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 nextWait = -1;
    // One pass gives every address waiting at most one derivation.
    for (size_t n = m_turns.size(); n > 0 && m_deriving < m_pool.maxThreadCount(); --n) {
        const QString address = m_turns.front();
        m_turns.pop_front();
        AddressLogins& logins = m_logins[address];
        const qint64 wait = logins.deriving ? 0 : FailureWait(address, now);
        if (logins.deriving || wait > 0) {
            if (wait > 0 && (nextWait < 0 || wait < nextWait)) nextWait = wait;
            m_turns.push_back(address);
            continue;
        }
        WaitingLogin login = std::move(logins.waiting.front());
        logins.waiting.pop_front();
        if (!logins.waiting.empty()) m_turns.push_back(address);
        logins.deriving = true;
        ++m_deriving;
        CRemoteChannelService* service = m_service.get();
        const uint64_t peerId = login.peer;
        std::shared_ptr<CRemoteChannelService::LoginRequest> job = std::move(login.request);
        m_pool.start([this, service, peerId, address, job] {
            const CRemoteChannelService::LoginResult result = service->Derive(*job);
            QMetaObject::invokeMethod(
                this,
                [this, peerId, address, job, result] {
                    FinishLogin(peerId, address, *job, result);
                },
                Qt::QueuedConnection);
        });
    }
    if (nextWait >= 0 && m_deriving < m_pool.maxThreadCount())
        m_turnTimer.start(int(std::min<qint64>(nextWait, INT_MAX)));
}

void CRemoteChannelServer::FinishLogin(uint64_t peerId, const QString& address,
                                       const CRemoteChannelService::LoginRequest& request,
                                       CRemoteChannelService::LoginResult result) {
    --m_pendingLogins;
    --m_deriving;
    if (const auto logins = m_logins.find(address); logins != m_logins.end()) {
        logins->deriving = false;
        if (logins->waiting.empty()) m_logins.erase(logins);
    }
    if (result.hr == CHANNELBASE_E_LOGINREFUSED) {
        // Forgetting the oldest address keeps the table small under a flood
        // of addresses.
        if (m_failures.size() >= 4096 && !m_failures.contains(address)) m_failures.clear();
        AddressFailures& f = m_failures[address];
        f.failures = std::min(f.failures + 1, 64);
        f.lastMs = QDateTime::currentMSecsSinceEpoch();
    } else if (ServerSucceeded(result.hr)) {
        m_failures.remove(address);
    }
    // The next turn goes on after this reply.
    QTimer::singleShot(0, this, &CRemoteChannelServer::ScheduleLogins);
    const auto it = m_peers.find(peerId);
    if (it == m_peers.end()) {
        m_service->Discard(result);
        return;
    }
    CPeer* peer = it->second;
    if (ServerSucceeded(result.hr) && !peer->State().owner) {
        // The reserved places stay for owning editors.
        std::set<uint64_t> holders = m_service->SessionHolders();
        if (!holders.contains(peerId)) {
            int logged = 0;
            for (uint64_t holder : holders) {
                const auto h = m_peers.find(holder);
                logged += h != m_peers.end() && !h->second->State().owner ? 1 : 0;
            }
            if (logged >= m_limits.maxPeers - m_limits.reservedPeers) {
                m_service->Discard(result);
                peer->Send(CRemoteChannelService::BusyReply(request));
                peer->SetBusy(false);
                return;
            }
        }
    }
    peer->Send(m_service->LoginReply(peer->State(), request, result));
    peer->SetBusy(false);
}

void CRemoteChannelServer::Broadcast() {
    static const QByteArray tick = linkwire::Writer(int64_t(Kind::Tick), 0).Frame();
    for (auto& [id, peer] : m_peers) peer->SendTick(tick);
}
