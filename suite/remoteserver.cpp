/*
 * Answers framed requests from TCP clients by calling an in-process channel base server, and sends
 * its calculation ticks back to them. A connection's frames are read one at a time and dispatched:
 * an ordinary request is answered at once on the host's thread, while a login waits in a ranked
 * queue, is derived on a thread pool and comes back to the host's thread for its reply. Session
 * tokens, peers and login records belong to that one thread and have no lock. A request that
 * breaks the protocol yields no reply and costs the client its connection.
 */
#include "suite/remoteserver.h"

#include <QEventLoop>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <tuple>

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
    // Runs on whichever thread raises the tick. The handler is called with the lock held, so it
    // must be quick and must not call SetHandler, which would wait for the same lock.
    HRESULT OnEmulationTick(int32_t) override {
        // Under the lock, so that once SetHandler({}) returns no tick is
        // still being handed on.
        std::lock_guard lock(m_mutex);
        if (m_handler) m_handler();
        return S_OK;
    }
    // Only ticks cross the link; other events are accepted and go no further.
    HRESULT OnServerEvent(int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
    void SetHandler(std::function<void()> handler) {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }

private:
    std::mutex m_mutex;
    std::function<void()> m_handler;
};

// Subscribes the sink to the server's value events. When the connection point is not found the
// service still answers requests, but hands on no ticks.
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
    // The handler goes first: this waits for a tick being handed on, so none can reach the owner
    // while the subscription is being taken down.
    m_sink->SetHandler({});
    ComPtr<IConnectionPoint> point;
    if (m_cookie &&
        SUCCEEDED(m_server->FindConnectionPoint(IChannelValueEvents::Iid(), point.Put())) && point)
        point->Unadvise(m_cookie);
    // Overwrites the key's bytes before the array gives up its memory.
    m_controlKey.fill('\0');
}

void CRemoteChannelService::SetTickHandler(std::function<void()> handler) {
    m_sink->SetHandler(std::move(handler));
}

void CRemoteChannelService::SetMaxReply(qsizetype bytes) {
    // Kept between 0 and the largest frame the link allows, so a caller can lower the limit but
    // never raise it past kMaxReplyFrame. Handle replaces replies longer than this.
    m_maxReply = std::clamp<qsizetype>(bytes, 0, linkwire::kMaxReplyFrame);
}

namespace {

// Bytes from the system's random generator. The size must be a multiple of four, since it is
// filled in 32-bit words: 32 bytes take 8 words, while a remainder would stay uninitialized.
QByteArray RandomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// The start every reply shares: the kind, the number of the call it answers, and the result.
// Callers append the operation's own values in the order the client reads them.
linkwire::Writer Reply(int64_t call, HRESULT hr) {
    linkwire::Writer w(int64_t(Kind::Reply), call);
    w << int64_t(hr);
    return w;
}

}  // namespace

// Makes a fresh nonce, keeps it in the peer and sends it in the same message. The owner proof is
// checked against the kept copy, so this must run once per connection, before any request of the
// peer is handled.
QByteArray CRemoteChannelService::Hello(LinkPeer& peer, bool encrypted) const {
    peer.nonce = RandomBytes(linkwire::kNonceSize);
    return (linkwire::Writer(int64_t(Kind::Hello), 0)
            << linkwire::kVersion << peer.nonce << int64_t(encrypted ? 1 : 0))
        .Body();
}

// Binds a session to a new random token and to the connection that logged in, with the rights that
// MayControl reads later. Older tokens of the same session number are removed first, so at most
// one token names a session.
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

// Gives -1 for a token of the wrong size, for an unknown one, and for one issued to another
// connection. A token is therefore worth nothing outside the connection it was sent to, even if
// its bytes are known elsewhere.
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

// An owner may always control the calculation and load bases. Any other peer needs one live
// session whose rights carry kControlRight in the high byte: rights of 0x0100 give 1 after the
// shift, which is then tested against the mask.
bool CRemoteChannelService::MayControl(const LinkPeer& peer) const {
    if (peer.owner) return true;
    for (const auto& [token, entry] : m_tokens)
        if (entry.peer == peer.id && ((entry.rights >> 8) & kControlRight)) return true;
    return false;
}

// Ends every session the connection holds and forgets its tokens. Calling it again for the same
// peer finds nothing and does no harm.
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

// The ids of connections holding at least one session, each once however many sessions it has. The
// result is a copy and does not follow later logins or logouts.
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

// Takes a login request apart without trying it. Anything but exactly two texts within the length
// limit gives nullopt, which callers treat as a broken protocol; a password already read by then
// is wiped first.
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

// The slow part of a login, run on a pool thread by the TCP host. It touches the server and the
// request but not the token table, which is why the token is made later, in LoginReply, on the
// host's thread.
CRemoteChannelService::LoginResult CRemoteChannelService::Derive(LoginRequest& request) const {
    LoginResult result;
    result.hr =
        request.relogin
            ? m_server->Relogin(request.name, request.password, 0, &result.session)
            : m_server->Login(&result.session, &result.rights, request.name, request.password);
    // The password goes as soon as it has been tried, whatever the result. The name and the call
    // number stay, as the reply needs the call number.
    request.Wipe();
    // Relogin hands back no rights, so they are asked for here; without them the new token would
    // carry none and MayControl would refuse the session.
    if (ServerSucceeded(result.hr) && request.relogin)
        m_server->SessionRights(result.session, &result.rights);
    return result;
}

// Turns the result of Derive into a reply and, on success, into a token. It must run on the thread
// that owns the token table.
QByteArray CRemoteChannelService::LoginReply(LinkPeer& peer, const LoginRequest& request,
                                             LoginResult result) {
    QByteArray token;
    if (ServerSucceeded(result.hr) && result.session >= 0) {
        // The session already exists in the server at this point, so one over the limit has to be
        // ended before the client is told it was refused.
        if (TokensOf(peer.id) >= kMaxSessionsPerPeer) {
            m_server->EndSession(result.session);
            result = {CHANNELBASE_E_TOOMANYSESSIONS, -1, 0};
        } else {
            token = NewToken(result.session, peer.id, result.rights);
        }
    } else {
        // A failed login carries session -1, rights 0 and an empty token, whatever the server left
        // in the result.
        result.session = -1;
        result.rights = 0;
    }
    return (Reply(request.call, result.hr)
            << int64_t(result.session) << int64_t(result.rights) << token)
        .Body();
}

// Has the same four values as LoginReply, so the client decodes both alike: the result, session
// -1, rights 0 and an empty token.
QByteArray CRemoteChannelService::BusyReply(const LoginRequest& request) {
    return (Reply(request.call, CHANNELBASE_E_BUSY) << int64_t(-1) << int64_t(0) << QByteArray())
        .Body();
}

// Ends a session whose login succeeded but can no longer be handed to a client. Without this it
// would stay open in the server with no token naming it.
void CRemoteChannelService::Discard(const LoginResult& result) {
    if (ServerSucceeded(result.hr) && result.session >= 0) m_server->EndSession(result.session);
}

// Answers one request. A nullopt means the message broke the protocol, and the caller must close
// the connection; a request that is well formed but refused or failed still gets a reply with its
// error. It reads and changes the token table, so it belongs on the host's thread.
std::optional<QByteArray> CRemoteChannelService::Handle(LinkPeer& peer, const Message& m) {
    if (m.kind < 1 || m.kind > int64_t(Op::Last)) return std::nullopt;
    if (IsLogin(m)) {
        // A login handled here is derived on the calling thread and blocks it. The TCP host takes
        // logins out before calling Handle and uses its pool for them.
        std::optional<LoginRequest> login = ParseLogin(m);
        if (!login) return std::nullopt;
        return LoginReply(peer, *login, Derive(*login));
    }
    const Op op = Op(m.kind);
    const size_t n = m.Count();
    CChannelBaseServer& s = *m_server;
    const int64_t call = m.call;
    // Reads a token argument and looks up its session. False means the argument itself is
    // malformed, which ends the connection; a well-formed token that names no session of this peer
    // gives true with -1, which is answered with CHANNELBASE_E_NOSESSION.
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
                // A refusal keeps the shape of a success, a result and a code, so the client reads
                // both the same way.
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
            // Eight bytes for each slot, the value and then the flags, in the order of the
            // request's table. Three slots give 24 bytes; the channel fields are not sent back, as
            // the client has them.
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
            // The lookup gives -1 for a token that names no session here, and the server is then
            // not called at all.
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
            // Cut to the length limit of the link's texts, which the requests are held to as well.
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
                // The name is only reached through the result interface. An object without it
                // turns the success into E_NOINTERFACE, and the name goes out empty.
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
            // The client chooses how many records to ask for, so the count is held to 0 through
            // kMaxRecords before it sizes an allocation.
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
            // A longer list is cut to what one reply may hold; the result is sent as the server
            // gave it. The other lists below are cut in the same way.
            if (records.size() > linkwire::kMaxRecords) records.resize(linkwire::kMaxRecords);
            reply =
                (Reply(call, hr) << linkwire::RecordBytes(records.data(), records.size())).Body();
            break;
        }
        case Op::GetObjectChannels: {
            QByteArray bytes;
            ObjectRec object;
            // The bytes must be exactly one record long before they are taken for one.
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
            // The client's record is both input and output: the server works on the decoded copy,
            // and the whole record goes back.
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
            // Looked up directly rather than through the helper above, because the token itself is
            // needed again to erase its entry.
            id = SessionOf(token, peer);
            HRESULT hr = CHANNELBASE_E_NOSESSION;
            QString owner;
            // The name sent must match the operator the server has for the session. On a mismatch
            // the session and its token both stay, and the client may try again with the right
            // name.
            if (id >= 0 && ServerSucceeded(hr = s.GetSessionOperator(id, &owner))) {
                if (owner != name) {
                    hr = CHANNELBASE_E_LOGINREFUSED;
                } else {
                    hr = s.EndSession(id);
                    // The token goes even if ending the session reported an error, so it can never
                    // be used again.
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
            // The request carries no block, so the server is given a zeroed one of the fixed size
            // and what it leaves there is returned.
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
            // Set before the proof is checked, so a wrong proof uses up the try as well. A second
            // Owner request on the connection breaks the protocol and ends it.
            peer.ownerTried = true;
            // Without a control key, or without a nonce from Hello, nobody becomes owner, whatever
            // proof was sent.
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
    if (reply && reply->size() > m_maxReply) reply = Reply(call, E_OUTOFMEMORY).Body();
    return reply;
}

// ----- the TCP host -----

// One connection: its frames in, one request at a time, replies and ticks out.
class CRemoteChannelServer::CPeer final : public QObject {
public:
    // Takes over the socket and starts the limit on the first request. The peer is a child of the
    // host and the socket a child of the peer, so each is freed with its parent.
    CPeer(CRemoteChannelServer& host, QTcpSocket* socket, uint64_t id)
        : QObject(&host), m_host(host), m_socket(socket), m_reader(linkwire::kMaxRequestFrame) {
        m_state.id = id;
        socket->setParent(this);
        m_hostKey = HostKey(socket->peerAddress(), host.m_limits.loopbackAsHosts);
        m_network = NetworkKey(socket->peerAddress(), host.m_limits.loopbackAsHosts);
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
        // Pump stops reading while too much is unsent, so progress in writing has to wake it
        // again; no new input may ever arrive to do so.
        connect(socket, &QIODevice::bytesWritten, this, &CPeer::Pump);
        connect(socket, &QAbstractSocket::disconnected, this, [this] { m_host.Drop(this); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this] { m_host.Drop(this); });
    }

    // Frames and queues one message. After Close it does nothing, so callers need not ask whether
    // the peer is still connected.
    void Send(const QByteArray& body) {
        if (!m_gone) m_socket->write(linkwire::Framed(body));
    }
    // Takes a finished frame, unlike Send, because one tick goes to all peers. It is skipped while
    // a login is pending or 64 KiB or more are unsent; a lost tick is followed by the next.
    void SendTick(const QByteArray& frame) {
        // A peer that lags behind misses ticks rather than piling them up.
        if (!m_gone && !m_busy && m_socket->bytesToWrite() < 64 * 1024) m_socket->write(frame);
    }
    void SetBusy(bool busy) {
        m_busy = busy;
        // Frames that came while the peer was busy had their readyRead spent on a Pump that
        // returned at once, so one more run is needed. It is put off to the event loop, so that no
        // further request is handled inside the caller.
        if (!busy) QTimer::singleShot(0, this, &CPeer::Pump);
    }
    // Handles whole frames until input runs out, a login makes the peer busy, or too much is
    // unsent. The conditions are tested again on each pass, because Dispatch may drop the peer or
    // start a login. Dropping only schedules the deletion, so this object still exists when the
    // loop looks at it.
    void Pump() {
        while (!m_gone && !m_busy && m_socket->bytesToWrite() < m_host.m_limits.maxUnsentBytes) {
            QByteArray body;
            const linkwire::FrameReader::Status status = m_reader.Read(*m_socket, &body);
            if (status == linkwire::FrameReader::Status::Bad) {
                m_host.Drop(this);
                return;
            }
            if (status == linkwire::FrameReader::Status::Incomplete) {
                // Started only once per frame, at its first piece. A sender that trickles bytes
                // cannot push the limit further away.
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
    // Puts the peer out of use at once. The signals are cut before the abort, which would
    // otherwise report the disconnection back to Drop. The tables of the host are left alone; Drop
    // and the host's destructor take care of those.
    void Close() {
        m_gone = true;
        m_frameTimer.stop();
        m_firstRequestTimer.stop();
        m_socket->disconnect(this);
        m_socket->abort();
    }

    LinkPeer& State() { return m_state; }
    const LinkPeer& State() const { return m_state; }
    const QString& Host() const { return m_hostKey; }
    const QString& Network() const { return m_network; }
    bool Gone() const { return m_gone; }
    bool Busy() const { return m_busy; }
    // A login of this connection was refused: it is trusted no more.
    bool LoginRefused() const { return m_loginRefused; }
    void SetLoginRefused() { m_loginRefused = true; }

private:
    CRemoteChannelServer& m_host;
    QTcpSocket* m_socket;  // a child
    linkwire::FrameReader m_reader;
    // The peer's id, nonce and owner state, as the service sees them; the id ties session tokens
    // to this connection.
    LinkPeer m_state;
    QString m_hostKey;
    QString m_network;
    QTimer m_frameTimer;
    QTimer m_firstRequestTimer;
    // True while a login of this connection waits or is being derived. Nothing more is read
    // meanwhile, so a connection has at most one login under way and its replies keep the order of
    // its requests.
    bool m_busy = false;
    // Set once by Close and never cleared. It makes a second Drop harmless.
    bool m_gone = false;
    bool m_loginRefused = false;
};

CRemoteChannelServer::CRemoteChannelServer(ComPtr<CChannelBaseServer> server, QString folder,
                                           QByteArray controlKey, LinkLimits limits,
                                           QObject* parent)
    : QObject(parent),
      m_service(std::make_unique<CRemoteChannelService>(std::move(server), std::move(folder),
                                                        std::move(controlKey))),
      m_limits(limits) {
    // At least one thread, since with none no login would ever be derived.
    m_pool.setMaxThreadCount(std::max(1, limits.derivationThreads));
    m_service->SetMaxReply(limits.maxReplyBytes);
    m_turnTimer.setSingleShot(true);
    connect(&m_turnTimer, &QTimer::timeout, this, &CRemoteChannelServer::ScheduleLogins);
    // With a clock supplied from outside, time can jump without any timer running out, so each
    // move looks at the waiting logins again.
    if (limits.clock)
        connect(limits.clock, &LinkClock::Moved, this, &CRemoteChannelServer::ScheduleLogins,
                Qt::QueuedConnection);
    // Ticks come on the calculation's thread; they are sent from this one.
    connect(this, &CRemoteChannelServer::TickPending, this, &CRemoteChannelServer::Broadcast,
            Qt::QueuedConnection);
    m_service->SetTickHandler([this] { emit TickPending(QPrivateSignal()); });
}

CRemoteChannelServer::~CRemoteChannelServer() {
    // Returns only when no tick is being handed on, so the calculation's thread no longer reaches
    // this object afterwards.
    m_service->SetTickHandler({});
    // Derivations under way end before the service they read goes.
    m_pool.clear();
    m_pool.waitForDone();
    for (WaitingLogin& login : m_waiting) login.request->Wipe();
    if (m_listener) m_listener->close();
    for (auto& [id, peer] : m_peers) {
        // Close and PeerGone are used here rather than Drop, which would erase from the map during
        // the walk. Clearing the map frees no peer: they are children of this object and go with
        // it.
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
    // Port 0 lets the system choose a free port, which the client below then asks for.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return QStringLiteral("no loopback port to try the certificate on: %1")
            .arg(server.errorString());
    QSslSocket client;
    // Only whether the key fits the certificate is on trial here, so the client does not check who
    // issued it.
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
    // Longer than the server's own limit of 5 seconds, so that a stalled handshake is normally
    // reported by the server first, with its reason.
    timer.start(10000);
    // Events of this thread go on being handled while the loop waits. It is not entered if the
    // handshake has already ended, as its quit would then have come too early to stop it.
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
        // Belongs to the listener until a peer takes it over in Accept, so a connection never
        // accepted is freed with the listener.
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

// Checks the pair and keeps it for Listen. On a failure the certificate and key held before stay
// as they were. It has to come before Listen, which copies the configuration into the listener.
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

// Opens the listener, with TLS when a certificate was set. Without one only a loopback address is
// accepted, so that nothing crosses the network in the clear.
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
        // Removed again after a failure, so that Port answers 0 and not the port of a listener
        // that never opened.
        m_listener.reset();
        return false;
    }
    return true;
}

uint16_t CRemoteChannelServer::Port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

// Milliseconds for all login timing, either from the supplied clock or from the steady one. The
// steady clock never steps back when the system's time is changed, so waits keep their length.
// Only differences between values mean anything.
qint64 CRemoteChannelServer::Now() const {
    if (m_limits.clock) return m_limits.clock->Now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString CRemoteChannelServer::HostKey(const QHostAddress& address, bool loopbackAsHosts) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4) {
        if (!loopbackAsHosts && (ip4 >> 24) == 127 && ip4 != 0x7F000001u)
            return QStringLiteral("127.0.0.0/8");
        return QHostAddress(ip4).toString();
    }
    if (address.isLoopback()) return QStringLiteral("::1");
    // Whoever holds one address of an IPv6 network holds its whole /64.
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i) bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QString CRemoteChannelServer::NetworkKey(const QHostAddress& address, bool loopbackAsHosts) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (!v4 || (!loopbackAsHosts && (ip4 >> 24) == 127)) return HostKey(address, loopbackAsHosts);
    return QHostAddress(ip4 & 0xFFFFFF00u).toString() + QStringLiteral("/24");
}

void CRemoteChannelServer::Accept() {
    // One signal may stand for several connections, so all that are pending are taken.
    while (m_listener && m_listener->hasPendingConnections()) {
        QTcpSocket* socket = m_listener->nextPendingConnection();
        if (!socket) break;
        if (!MakeRoom(socket->peerAddress())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        const uint64_t id = m_nextPeer++;
        // Ids only grow and are not reused, so a login result that arrives late can never be
        // matched to a newer connection.
        auto* peer = new CPeer(*this, socket, id);
        m_peers[id] = peer;
        // Over TLS the hello waits in the socket until the handshake is done.
        const auto* tls = qobject_cast<QSslSocket*>(socket);
        peer->Send(m_service->Hello(peer->State(), tls != nullptr));
        if (tls)
            QTimer::singleShot(m_limits.handshakeTimeoutMs, peer, [this, peer, tls] {
                if (!tls->isEncrypted()) Drop(peer);
            });
        // Bytes that arrived before the peer connected its signals would raise no new one, so the
        // input is read once by hand.
        peer->Pump();
    }
}

// Decides whether a newcomer from this address may stay, dropping at most one connection to make
// room. Owners, session holders and peers with a login under way are never dropped. False means
// the newcomer itself has to go.
bool CRemoteChannelServer::MakeRoom(const QHostAddress& address) {
    const QString host = HostKey(address, m_limits.loopbackAsHosts);
    const std::set<uint64_t> holders = m_service->SessionHolders();
    // A login under way holds its place too (the logins waiting are few).
    const auto anonymous = [&](const CPeer* peer) {
        return !peer->State().owner && !peer->Busy() && !holders.contains(peer->State().id);
    };
    // Per network: the connections that proved nothing, and the newest.
    struct Network {
        int count = 0;
        CPeer* newest = nullptr;
    };
    QHash<QString, Network> networks;
    CPeer* newestOfHost = nullptr;
    int ofHost = 0, all = 0;
    // The peers are in the order they came: the last of a kind is its newest.
    for (const auto& [id, peer] : m_peers) {
        if (!anonymous(peer)) continue;
        ++all;
        Network& network = networks[peer->Network()];
        ++network.count;
        network.newest = peer;
        if (peer->Host() == host) {
            ++ofHost;
            newestOfHost = peer;
        }
    }
    // The newest gives way, so that the one waiting longest for its user
    // (an editor while its operator types the password) keeps its place.
    CPeer* victim = nullptr;
    // The address's own limit comes first, so a host that opens many connections pushes out its
    // own and not those of others.
    if (ofHost >= m_limits.maxAnonymousPerAddress) {
        victim = newestOfHost;
    } else if (int(m_peers.size()) >= m_limits.maxPeers ||
               all >= m_limits.maxPeers - m_limits.reservedPeers) {
        const Network* most = nullptr;
        for (const Network& network : std::as_const(networks))
            if (!most || network.count > most->count ||
                (network.count == most->count &&
                 network.newest->State().id > most->newest->State().id))
                most = &network;
        // Every place is held by a connection that proved itself.
        if (!most) return int(m_peers.size()) < m_limits.maxPeers;
        victim = most->newest;
    } else {
        return true;
    }
    if (!victim) return false;
    Drop(victim);
    return true;
}

// Takes a connection out of every table and ends its sessions. It may be called from the peer's
// own signals and more than once. A login already being derived is not stopped: FinishLogin then
// finds no peer and discards the result.
void CRemoteChannelServer::Drop(CPeer* peer) {
    if (peer->Gone()) return;
    peer->Close();
    m_service->PeerGone(peer->State());
    // Its login waiting, if any, waits no more.
    for (size_t i = m_waiting.size(); i-- > 0;) {
        if (m_waiting[i].peer != peer->State().id) continue;
        WaitingLogin login = std::move(m_waiting[i]);
        m_waiting.erase(m_waiting.begin() + qsizetype(i));
        login.request->Wipe();
        Counted(login.rank, -1);
        Idle(login.host);
    }
    m_peers.erase(peer->State().id);
    // Deleted later because the call may come from the peer's own Pump, which still uses the
    // object on its way out.
    peer->deleteLater();
}

// Sends a login to the queue and anything else straight to the service. A request that cannot be
// answered ends the connection.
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

int CRemoteChannelServer::Failures(const QString& host) const {
    const auto it = m_hosts.constFind(host);
    return it == m_hosts.cend() ? 0 : it->failures;
}

// Milliseconds until the host's next guess may be tried, 0 if it may be now. The delay doubles
// with each failure up to a cap: with a base of 1000 and a cap of 30000, one failure waits 1000,
// three wait 4000, and six would wait 32000 but wait 30000. The shift is bounded at 20, so many
// failures cannot overflow it.
qint64 CRemoteChannelServer::FailureWait(const QString& host, qint64 now) const {
    const auto it = m_hosts.constFind(host);
    if (it == m_hosts.cend() || it->failures == 0) return 0;
    const int shift = std::min(it->failures - 1, 20);
    const qint64 delay =
        std::min<qint64>(qint64(m_limits.failureDelayMs) << shift, m_limits.maxFailureDelayMs);
    return std::max<qint64>(0, it->lastFailureMs + delay - now);
}

// Ranks a host by what it did within failureMemoryMs; failures outweigh a success, and a success
// outweighs pressing. It also tidies up: what is too old is cleared, and a record with nothing
// left is erased, so a reference into the table may not survive this call.
CRemoteChannelServer::LoginRank CRemoteChannelServer::RankOf(const QString& host, qint64 now) {
    const auto it = m_hosts.find(host);
    if (it == m_hosts.end()) return LoginRank::Fresh;
    // A quiet while forgets what the host did.
    if (it->failures > 0 && now - it->lastFailureMs > m_limits.failureMemoryMs) it->failures = 0;
    if (it->succeeded && now - it->lastSuccessMs > m_limits.failureMemoryMs) it->succeeded = false;
    if (it->pressing && now - it->lastBusyMs > m_limits.failureMemoryMs) it->pressing = false;
    if (it->failures > 0) return LoginRank::Penalised;
    if (it->succeeded) return LoginRank::Known;
    if (it->pressing) return LoginRank::Pressing;
    m_hosts.erase(it);
    return LoginRank::Fresh;
}

// Finds or creates the host's record, holding the table to 4096 hosts. The reference is good only
// until the table changes next, so callers finish with it before calling anything that adds or
// erases records.
CRemoteChannelServer::HostRecord& CRemoteChannelServer::RecordOf(const QString& host) {
    if (!m_hosts.contains(host) && m_hosts.size() >= 4096) {
        // The table stays small under a flood of hosts: the one quiet
        // longest goes.
        const auto last = [](const HostRecord& r) {
            return std::max({r.lastFailureMs, r.succeeded ? r.lastSuccessMs : 0,
                             r.pressing ? r.lastBusyMs : 0});
        };
        auto oldest = m_hosts.begin();
        for (auto h = m_hosts.begin(); h != m_hosts.end(); ++h)
            if (last(*h) < last(*oldest)) oldest = h;
        m_hosts.erase(oldest);
    }
    return m_hosts[host];
}

// Notes that the host was turned away for want of a place, which lowers it below hosts never seen.
// Its logins still waiting as Fresh are lowered with it. A host that is Known or Penalised keeps
// that rank.
void CRemoteChannelServer::Pressed(const QString& host) {
    const qint64 now = Now();
    HostRecord& record = RecordOf(host);
    // Set before RankOf is asked, which would erase a record that has nothing to remember.
    record.pressing = true;
    record.lastBusyMs = now;
    if (RankOf(host, now) != LoginRank::Pressing) return;
    for (WaitingLogin& login : m_waiting)
        if (login.host == host && login.rank == LoginRank::Fresh) login.rank = LoginRank::Pressing;
}

// Keeps the two counts of places taken. A login is counted from entering the queue until its
// derivation has finished, so both counts cover waiting and deriving ones. A rank that is neither
// Penalised nor open takes no place in either.
void CRemoteChannelServer::Counted(LoginRank rank, int delta) {
    if (rank == LoginRank::Penalised)
        m_penalisedLogins += delta;
    else if (Open(rank))
        m_poolLogins += delta;
}

// Forgets the host's turn once it has no login waiting or deriving. The turn table thus covers
// only hosts with logins under way, and a host that returns counts as having had no turn.
void CRemoteChannelServer::Idle(const QString& host) {
    if (m_derivingHosts.contains(host)) return;
    for (const WaitingLogin& login : m_waiting)
        if (login.host == host) return;
    m_lastTurn.remove(host);
}

void CRemoteChannelServer::Refuse(uint64_t peerId, CRemoteChannelService::LoginRequest& request) {
    // Not tried: the client may ask again later.
    if (const auto it = m_peers.find(peerId); it != m_peers.end()) {
        it->second->Send(CRemoteChannelService::BusyReply(request));
        it->second->SetBusy(false);
    }
    request.Wipe();
}

// Takes a waiting login out of the queue and answers it as busy. Later entries move down by one,
// so an index a caller still holds must be looked up again.
void CRemoteChannelServer::RefuseWaiting(size_t index) {
    WaitingLogin login = std::move(m_waiting[index]);
    m_waiting.erase(m_waiting.begin() + qsizetype(index));
    Counted(login.rank, -1);
    Refuse(login.peer, *login.request);
    Idle(login.host);
}

// Picks the waiting login that gives way when the pool is full, or -1 when the newcomer has to be
// refused. Only waiting logins can be picked; those deriving merely count towards what their host
// holds.
int CRemoteChannelServer::PoolVictim(LoginRank rank, const QString& host) const {
    // The places of the open ranks per host, deriving included, and the
    // newest login waiting of each.
    struct Held {
        int count = 0;
        int newest = -1;
    };
    QHash<QString, Held> held;
    for (size_t i = 0; i < m_waiting.size(); ++i) {
        const WaitingLogin& login = m_waiting[i];
        if (!Open(login.rank)) continue;
        Held& h = held[login.host];
        ++h.count;
        h.newest = int(i);
    }
    for (auto it = m_derivingHosts.cbegin(); it != m_derivingHosts.cend(); ++it)
        if (Open(*it)) ++held[it.key()].count;
    // The newest login of the host of rank among holding most, if it holds
    // more than more.
    const auto newestOf = [&](LoginRank among, int more) {
        int victim = -1, most = more;
        for (auto it = held.cbegin(); it != held.cend(); ++it) {
            // Skips hosts with nothing waiting, the newcomer's own host, and hosts whose newest
            // waiting login has another rank than the one looked for.
            if (it->newest < 0 || it.key() == host || m_waiting[size_t(it->newest)].rank != among)
                continue;
            // The host holding most is chosen; between equals, the one whose waiting login came
            // later.
            if (it->count > most || (it->count == most && victim >= 0 && it->newest > victim)) {
                most = it->count;
                victim = it->newest;
            }
        }
        return victim;
    };
    // A login of a lower rank gives way first: a host that logged in lately
    // goes before one never seen, which goes before one that presses.
    for (const LoginRank lower : {LoginRank::Pressing, LoginRank::Fresh})
        if (int(lower) > int(rank))
            if (const int victim = newestOf(lower, 0); victim >= 0) return victim;
    // Within a rank only a host that would still wait more than the
    // newcomer's gives up a place.
    return newestOf(rank, held.value(host).count + 1);
}

// Picks a penalised login to give way, or -1 if no host waiting has more failures than the
// newcomer's. With 2 failures for the newcomer and waiting hosts at 3, 5 and 5, the later of the
// two with 5 goes.
int CRemoteChannelServer::PenalisedVictim(const QString& host) const {
    // The host refused most often gives way to one refused less.
    int victim = -1, most = Failures(host);
    for (size_t i = 0; i < m_waiting.size(); ++i) {
        const WaitingLogin& login = m_waiting[i];
        if (login.rank != LoginRank::Penalised) continue;
        const int failures = Failures(login.host);
        if (failures > most || (failures == most && victim >= 0)) {
            most = failures;
            victim = int(i);
        }
    }
    return victim;
}

// Ranks a login and either queues it or answers busy at once. Trusted logins skip both limits on
// places; as a busy connection is not read, there can be no more than one of them per connection.
void CRemoteChannelServer::StartLogin(CPeer* peer, CRemoteChannelService::LoginRequest request) {
    WaitingLogin login;
    login.peer = peer->State().id;
    login.host = peer->Host();
    // The owning editor, and a connection holding a session until it has
    // a login refused, never wait for a place behind anyone's guesses.
    if (peer->State().owner ||
        (!peer->LoginRefused() && m_service->SessionHolders().contains(login.peer)))
        login.rank = LoginRank::Trusted;
    else
        login.rank = RankOf(login.host, Now());
    if (login.rank == LoginRank::Penalised) {
        // One login of the host waits: the others would only wait longer.
        bool held = m_derivingHosts.value(login.host, LoginRank::Trusted) == LoginRank::Penalised;
        for (const WaitingLogin& other : m_waiting)
            held = held || (other.host == login.host && other.rank == LoginRank::Penalised);
        int victim = -1;
        if (!held && m_penalisedLogins >= m_limits.maxPenalisedLogins &&
            (victim = PenalisedVictim(login.host)) < 0)
            held = true;
        if (held) {
            Refuse(login.peer, request);
            return;
        }
        if (victim >= 0) RefuseWaiting(size_t(victim));
    } else if (login.rank != LoginRank::Trusted && m_poolLogins >= m_limits.maxPendingLogins) {
        const int victim = PoolVictim(login.rank, login.host);
        if (victim < 0) {
            Refuse(login.peer, request);
            Pressed(login.host);
            return;
        }
        // Copied before the refusal, which erases the entry that holds the name.
        const QString pushed = m_waiting[size_t(victim)].host;
        RefuseWaiting(size_t(victim));
        // The host that lost its place is marked as pressing, just as one turned away at the door
        // is.
        Pressed(pushed);
    }
    login.order = ++m_arrivals;
    // Shared, so that handing the login to the pool and back copies a pointer and not the
    // password.
    login.request = std::make_shared<CRemoteChannelService::LoginRequest>(std::move(request));
    request.Wipe();
    Counted(login.rank, 1);
    m_waiting.push_back(std::move(login));
    // Set before scheduling, so that no further request of this connection is read until its login
    // has been answered.
    peer->SetBusy(true);
    ScheduleLogins();
}

// Applies a refusal to the host's other waiting logins. With logins 4, 7 and 9 waiting, 4 moves to
// the penalised rank if there is a place, and 7 and 9 are answered busy. The failure must already
// be recorded, as PenalisedVictim compares counts.
void CRemoteChannelServer::Penalise(const QString& host) {
    // The oldest of its open logins waits on among the penalised; the
    // others are answered at once.
    std::vector<uint64_t> open;
    for (const WaitingLogin& login : m_waiting)
        if (login.host == host && Open(login.rank)) open.push_back(login.order);
    const auto indexOf = [&](uint64_t order) {
        for (size_t i = 0; i < m_waiting.size(); ++i)
            if (m_waiting[i].order == order) return i;
        return m_waiting.size();
    };
    for (size_t n = 0; n < open.size(); ++n) {
        // Only the oldest login may push out a penalised one of another host, and only when the
        // places are full. If none gives way, it is refused like the rest.
        if (n == 0 && m_penalisedLogins >= m_limits.maxPenalisedLogins)
            if (const int victim = PenalisedVictim(host); victim >= 0)
                RefuseWaiting(size_t(victim));
        const size_t i = indexOf(open[n]);
        if (n == 0 && m_penalisedLogins < m_limits.maxPenalisedLogins) {
            // The place moves from one count to the other together with the rank; otherwise
            // FinishLogin would later give back a place in the wrong count.
            Counted(m_waiting[i].rank, -1);
            m_waiting[i].rank = LoginRank::Penalised;
            Counted(LoginRank::Penalised, 1);
        } else {
            RefuseWaiting(i);
        }
    }
}

// Starts as many waiting logins as there are free threads, best first, and sets a timer if
// penalised ones still have to wait. It may be called at any time on the host's thread; with
// nothing to do it changes nothing.
void CRemoteChannelServer::ScheduleLogins() {
    const qint64 now = Now();
    qint64 nextWait = -1;
    // The guesses of penalised hosts leave a thread for everyone else.
    const int penalisedThreads = std::max(1, m_pool.maxThreadCount() - 1);
    while (m_deriving < m_pool.maxThreadCount()) {
        int best = -1;
        const auto rankKey = [&](const WaitingLogin& login) {
            // By rank, else in order of arrival; within the open ranks the
            // hosts take turns, and of those that had none the newest goes
            // first: a burst of guessing hosts, each waiting for its first
            // refusal, keeps no host that comes later waiting behind it.
            if (!Open(login.rank)) return std::tuple(int(login.rank), uint64_t(0), login.order);
            const uint64_t turn = m_lastTurn.value(login.host);
            // A host without a turn has 0 and sorts before those that had one. Among such hosts
            // the inverted number puts the later arrival first: of 5 and 8, ~8 is the smaller, so
            // 8 goes first. Hosts that had a turn go by the oldest turn.
            return std::tuple(int(login.rank), turn, turn == 0 ? ~login.order : login.order);
        };
        for (size_t i = 0; i < m_waiting.size(); ++i) {
            const WaitingLogin& login = m_waiting[i];
            // One login per host at a time. The table of deriving hosts has one entry for each,
            // which the first to finish would remove while a second still ran.
            if (m_derivingHosts.contains(login.host)) continue;
            if (login.rank == LoginRank::Penalised) {
                if (m_derivingPenalised >= penalisedThreads) continue;
                const qint64 wait = FailureWait(login.host, now);
                if (wait > 0) {
                    // Remembers the shortest wait, so the timer wakes for the first login that
                    // becomes due.
                    if (nextWait < 0 || wait < nextWait) nextWait = wait;
                    continue;
                }
            }
            if (best < 0 || rankKey(login) < rankKey(m_waiting[size_t(best)])) best = int(i);
        }
        if (best < 0) break;
        WaitingLogin login = std::move(m_waiting[size_t(best)]);
        m_waiting.erase(m_waiting.begin() + best);
        m_derivingHosts.insert(login.host, login.rank);
        m_lastTurn[login.host] = ++m_turn;
        ++m_deriving;
        if (login.rank == LoginRank::Penalised) ++m_derivingPenalised;
        // A plain pointer is enough, since the destructor waits for the pool before the service
        // goes.
        CRemoteChannelService* service = m_service.get();
        m_pool.start([this, service, login = std::move(login)] {
            const CRemoteChannelService::LoginResult result = service->Derive(*login.request);
            // The result returns to the host's thread through its event loop, so the pool threads
            // never touch the queue, the counts or the peers.
            QMetaObject::invokeMethod(
                this,
                [this, login, result] {
                    FinishLogin(login.peer, login.host, login.rank, *login.request, result);
                },
                Qt::QueuedConnection);
        });
    }
    // Without a free thread no timer is needed: the next login to finish schedules again anyway.
    if (nextWait >= 0 && m_deriving < m_pool.maxThreadCount())
        m_turnTimer.start(int(std::min<qint64>(nextWait, INT_MAX)));
}

// Ends a derivation on the host's thread: gives back its place, updates the host's record and
// answers the client if it is still there. The rank is the one the login started with, so the
// counts go down where they went up.
void CRemoteChannelServer::FinishLogin(uint64_t peerId, const QString& host, LoginRank rank,
                                       const CRemoteChannelService::LoginRequest& request,
                                       CRemoteChannelService::LoginResult result) {
    --m_deriving;
    if (rank == LoginRank::Penalised) --m_derivingPenalised;
    m_derivingHosts.remove(host);
    Counted(rank, -1);
    const auto it = m_peers.find(peerId);
    CPeer* peer = it == m_peers.end() ? nullptr : it->second;
    // Only a refused name or password counts as a failure. Other errors leave the record alone, as
    // they say nothing about guessing.
    if (result.hr == CHANNELBASE_E_LOGINREFUSED) {
        HostRecord& record = RecordOf(host);
        // Bounded at 64, far past the point where the delay stops growing in FailureWait.
        record.failures = std::min(record.failures + 1, 64);
        record.lastFailureMs = Now();
        record.succeeded = false;
        // From here on, holding a session no longer makes this connection's logins trusted. An
        // owner keeps its standing.
        if (peer && !peer->State().owner) peer->SetLoginRefused();
        Penalise(host);
    } else if (ServerSucceeded(result.hr) && rank != LoginRank::Trusted) {
        // A trusted connection's login tells nothing of its host.
        HostRecord& record = RecordOf(host);
        record.failures = 0;
        record.pressing = false;
        record.succeeded = true;
        record.lastSuccessMs = Now();
        // Logins of the host already waiting rise with it, so they need not compete as those of an
        // unknown host.
        for (WaitingLogin& login : m_waiting)
            if (login.host == host &&
                (login.rank == LoginRank::Fresh || login.rank == LoginRank::Pressing))
                login.rank = LoginRank::Known;
    }
    // Comes after Penalise, which may have left the host without any waiting login.
    Idle(host);
    // The next turn goes on after this reply.
    QTimer::singleShot(0, this, &CRemoteChannelServer::ScheduleLogins);
    if (!peer) {
        // The client left during the derivation, so the session just opened has nobody to use it.
        m_service->Discard(result);
        return;
    }
    if (ServerSucceeded(result.hr) && !peer->State().owner) {
        // The reserved places stay for owning editors.
        std::set<uint64_t> holders = m_service->SessionHolders();
        // A connection already holding a session takes no new place, so only a first login is
        // checked against the limit.
        if (!holders.contains(peerId)) {
            int logged = 0;
            for (uint64_t holder : holders) {
                const auto h = m_peers.find(holder);
                logged += h != m_peers.end() && !h->second->State().owner ? 1 : 0;
            }
            // With maxPeers 20 and reservedPeers 4, sixteen connections that are not owners may
            // hold sessions; the next one to log in is answered busy and its new session ended.
            if (logged >= m_limits.maxPeers - m_limits.reservedPeers) {
                m_service->Discard(result);
                peer->Send(CRemoteChannelService::BusyReply(request));
                peer->SetBusy(false);
                return;
            }
        }
    }
    // The reply is queued before the peer is released, so it goes out ahead of the answer to any
    // request that follows.
    peer->Send(m_service->LoginReply(peer->State(), request, result));
    peer->SetBusy(false);
}

// Sends one tick to each peer that can take it. The frame is the same for all and is built once;
// call number 0 marks it as answering no request.
void CRemoteChannelServer::Broadcast() {
    static const QByteArray tick = linkwire::Writer(int64_t(Kind::Tick), 0).Frame();
    for (auto& [id, peer] : m_peers) peer->SendTick(tick);
}
