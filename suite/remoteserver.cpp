#include "suite/remoteserver.h"

#include <QDir>
#include <QIODevice>
#include <QRandomGenerator>
#include <QRemoteObjectHost>
#include <QUrl>

#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "rep_channellink_source.h"
#include "suite/channelbaseserver.h"
#include "suite/remotewire.h"

using remotewire::Op;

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

CRemoteChannelService::CRemoteChannelService(ComPtr<CChannelBaseServer> server, QString folder)
    : m_server(std::move(server)), m_folder(std::move(folder)), m_sink(MakeCom<CTickSink>()) {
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
}

void CRemoteChannelService::SetTickHandler(std::function<void()> handler) {
    m_sink->SetHandler(std::move(handler));
}

QByteArray CRemoteChannelService::NewToken(int32_t session) {
    // A session held before under another token is that token's no more.
    for (auto it = m_tokens.begin(); it != m_tokens.end();)
        it = it->second.session == session ? m_tokens.erase(it) : std::next(it);
    QByteArray token(remotewire::kTokenSize, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()),
                                          remotewire::kTokenSize / 4);
    m_tokens[token] = SessionToken{session};
    return token;
}

int32_t CRemoteChannelService::SessionOf(const QByteArray& token) const {
    if (token.size() != remotewire::kTokenSize) return -1;
    const auto it = m_tokens.find(token);
    return it == m_tokens.end() ? -1 : it->second.session;
}

namespace {

bool TextOk(const QString& text) {
    return text.size() <= remotewire::kMaxTextLength;
}

}  // namespace

QByteArray CRemoteChannelService::Handle(const QByteArray& request) {
    QDataStream in(request);
    in.setVersion(remotewire::kStreamVersion);
    quint16 code = 0;
    in >> code;
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    out.setVersion(remotewire::kStreamVersion);
    // Each case reads its arguments, checks them, then calls the server.
    const auto bad = [&] { return in.status() != QDataStream::Ok || !in.atEnd(); };
    CChannelBaseServer& s = *m_server;
    switch (Op(code)) {
        case Op::StartCalculation: {
            qint32 mode = 0;
            in >> mode;
            if (bad()) return {};
            int32_t result = 0;
            const HRESULT hr = s.StartCalculation(mode, &result);
            out << qint32(hr) << qint32(result);
            break;
        }
        case Op::StopCalculation: {
            qint32 mode = 0;
            in >> mode;
            if (bad()) return {};
            out << qint32(s.StopCalculation(mode));
            break;
        }
        case Op::ReadValues: {
            QByteArray bytes;
            in >> bytes;
            std::vector<ChannelSlot> table;
            if (bad() || !remotewire::ParseRecords(bytes, &table, remotewire::kMaxSlots)) return {};
            int64_t seconds = 0;
            int32_t ms = 0;
            const HRESULT hr = s.ReadValues(table, &seconds, &ms);
            QByteArray values;
            values.reserve(qsizetype(table.size() * 8));
            for (const ChannelSlot& slot : table) {
                values.append(reinterpret_cast<const char*>(&slot.value), 4);
                values.append(reinterpret_cast<const char*>(&slot.flags), 4);
            }
            out << qint32(hr) << qint64(seconds) << qint32(ms) << values;
            break;
        }
        case Op::LoadChannelBase: {
            qint32 mode = 0;
            QString name;
            in >> mode >> name;
            if (bad() || !TextOk(name)) return {};
            int32_t result = 0;
            // The served folder, whatever the client's project folder is.
            const HRESULT hr = s.LoadChannelBase(mode, m_folder, name, &result);
            // The base's sessions ended with it.
            m_tokens.clear();
            out << qint32(hr) << qint32(result);
            break;
        }
        case Op::WriteValue: {
            QByteArray token;
            quint16 channel = 0;
            quint8 attribute = 0;
            quint32 value = 0;
            in >> token >> channel >> attribute >> value;
            if (bad()) return {};
            const int32_t session = SessionOf(token);
            out << qint32(session < 0 ? CHANNELBASE_E_NOSESSION
                                      : s.WriteValue(session, channel, attribute, value));
            break;
        }
        case Op::ReadValue: {
            quint16 channel = 0;
            quint8 attribute = 0;
            in >> channel >> attribute;
            if (bad()) return {};
            uint32_t value = 0;
            const HRESULT hr = s.ReadValue(channel, attribute, &value);
            out << qint32(hr) << quint32(value);
            break;
        }
        case Op::ReadChannelText: {
            quint16 channel = 0;
            quint8 attribute = 0;
            in >> channel >> attribute;
            if (bad()) return {};
            QString text;
            const HRESULT hr = s.ReadChannelText(channel, attribute, &text);
            out << qint32(hr) << text;
            break;
        }
        case Op::WriteChannelComment: {
            QByteArray token;
            qint64 time = 0;
            QString text;
            in >> token >> time >> text;
            if (bad() || !TextOk(text)) return {};
            const int32_t session = SessionOf(token);
            out << qint32(session < 0 ? CHANNELBASE_E_NOSESSION
                                      : s.WriteChannelComment(session, time, text));
            break;
        }
        case Op::GetResultNames: {
            if (bad()) return {};
            ComPtr<IUnknown> object;
            HRESULT hr = s.GetResultObject(object.Put());
            QString name, folder;
            if (ServerSucceeded(hr)) {
                ComPtr<IChannelBaseResult> result = object.As<IChannelBaseResult>();
                if (result) {
                    result->GetChannelBaseName(&name);
                    result->GetProjectFolder(&folder);
                } else {
                    hr = E_NOINTERFACE;
                }
            }
            out << qint32(hr) << name << folder;
            break;
        }
        case Op::GetState: {
            if (bad()) return {};
            int32_t state = 0;
            const HRESULT hr = s.GetState(&state);
            out << qint32(hr) << qint32(state);
            break;
        }
        case Op::GetObjectRecord: {
            qint32 number = 0;
            in >> number;
            if (bad()) return {};
            ObjectRec rec;
            const HRESULT hr = s.GetObjectRecord(number, &rec);
            out << qint32(hr) << remotewire::RecordBytes(&rec, 1);
            break;
        }
        case Op::GetChannelCount: {
            qint32 number = 0;
            in >> number;
            if (bad()) return {};
            int32_t count = 0;
            const HRESULT hr = s.GetChannelCount(number, &count);
            out << qint32(hr) << qint32(count);
            break;
        }
        case Op::GetChannelRecords: {
            qint32 number = 0;
            quint32 count = 0;
            in >> number >> count;
            if (bad() || count > remotewire::kMaxRecords) return {};
            std::vector<ObjChannelRec> records(count);
            const HRESULT hr = s.GetChannelRecords(number, records);
            out << qint32(hr) << remotewire::RecordBytes(records.data(), records.size());
            break;
        }
        case Op::GetObjects: {
            if (bad()) return {};
            std::vector<ObjectRec> records;
            const HRESULT hr = s.GetObjects(&records);
            out << qint32(hr) << remotewire::RecordBytes(records.data(), records.size());
            break;
        }
        case Op::GetObjectChannels: {
            QByteArray bytes;
            in >> bytes;
            ObjectRec object;
            if (bad() || !remotewire::ParseRecord(bytes, &object)) return {};
            std::vector<ObjChannelRec> records;
            const HRESULT hr = s.GetObjectChannels(object, &records);
            out << qint32(hr) << remotewire::RecordBytes(records.data(), records.size());
            break;
        }
        case Op::GetAttributes: {
            qint32 reserved = 0;
            QByteArray bytes;
            in >> reserved >> bytes;
            ObjChannelRec channel;
            if (bad() || !remotewire::ParseRecord(bytes, &channel)) return {};
            std::vector<AttributeRec> records;
            const HRESULT hr = s.GetAttributes(reserved, channel, &records);
            out << qint32(hr) << remotewire::RecordBytes(records.data(), records.size());
            break;
        }
        case Op::GetObjectName: {
            QByteArray bytes;
            in >> bytes;
            ObjectRec rec;
            if (bad() || !remotewire::ParseRecord(bytes, &rec)) return {};
            const HRESULT hr = s.GetObjectName(&rec);
            out << qint32(hr) << remotewire::RecordBytes(&rec, 1);
            break;
        }
        case Op::GetChannelById: {
            QByteArray bytes;
            in >> bytes;
            ObjChannelRec rec;
            if (bad() || !remotewire::ParseRecord(bytes, &rec)) return {};
            const HRESULT hr = s.GetChannelById(&rec);
            out << qint32(hr) << remotewire::RecordBytes(&rec, 1);
            break;
        }
        case Op::GetAttributeName: {
            QByteArray bytes;
            in >> bytes;
            AttributeRec rec;
            if (bad() || !remotewire::ParseRecord(bytes, &rec)) return {};
            const HRESULT hr = s.GetAttributeName(&rec);
            out << qint32(hr) << remotewire::RecordBytes(&rec, 1);
            break;
        }
        case Op::FindChannels: {
            QString text;
            qint32 object = 0;
            in >> text >> object;
            if (bad() || !TextOk(text)) return {};
            std::vector<ObjChannelRec> records;
            const HRESULT hr = s.FindChannels(text, object, &records);
            out << qint32(hr) << remotewire::RecordBytes(records.data(), records.size());
            break;
        }
        case Op::Login:
        case Op::Relogin: {
            QString name, password;
            in >> name >> password;
            if (bad() || !TextOk(name) || !TextOk(password)) {
                password.fill(QChar(0));
                return {};
            }
            int32_t session = -1;
            uint16_t rights = 0;
            const HRESULT hr = Op(code) == Op::Login ? s.Login(&session, &rights, name, password)
                                                     : s.Relogin(name, password, 0, &session);
            password.fill(QChar(0));
            const QByteArray token =
                ServerSucceeded(hr) && session >= 0 ? NewToken(session) : QByteArray();
            out << qint32(hr) << qint32(session) << quint16(rights) << token;
            break;
        }
        case Op::Logout: {
            QByteArray token;
            QString name;
            in >> token >> name;
            if (bad() || !TextOk(name)) return {};
            const int32_t session = SessionOf(token);
            HRESULT hr = CHANNELBASE_E_NOSESSION;
            QString owner;
            if (session >= 0 && ServerSucceeded(hr = s.GetSessionOperator(session, &owner))) {
                if (owner != name) {
                    hr = CHANNELBASE_E_LOGINREFUSED;
                } else {
                    hr = s.EndSession(session);
                    m_tokens.erase(token);
                }
            }
            out << qint32(hr);
            break;
        }
        case Op::GetSessionOperator: {
            QByteArray token;
            in >> token;
            if (bad()) return {};
            const int32_t session = SessionOf(token);
            QString name;
            const HRESULT hr =
                session < 0 ? CHANNELBASE_E_NOSESSION : s.GetSessionOperator(session, &name);
            out << qint32(hr) << name;
            break;
        }
        case Op::ExchangeBlock: {
            if (bad()) return {};
            QByteArray block(qsizetype(IChannelExtension::kBlockSize), '\0');
            const HRESULT hr = s.ExchangeBlock(
                std::span(reinterpret_cast<uint8_t*>(block.data()), size_t(block.size())));
            out << qint32(hr) << block;
            break;
        }
        case Op::GetUserMessages: {
            // Any client may read the list, as in process.
            if (bad()) return {};
            std::vector<UserMessageRec> records;
            const HRESULT hr = s.GetUserMessages(&records);
            if (records.size() > remotewire::kMaxRecords) records.resize(remotewire::kMaxRecords);
            out << qint32(hr) << remotewire::RecordBytes(records.data(), records.size());
            break;
        }
        case Op::AcknowledgeUserMessage: {
            QByteArray token;
            qint64 time = 0;
            qint32 number = 0;
            in >> token >> time >> number;
            if (bad()) return {};
            const int32_t session = SessionOf(token);
            out << qint32(session < 0 ? CHANNELBASE_E_NOSESSION
                                      : s.AcknowledgeUserMessage(session, time, number));
            break;
        }
        default:
            return {};
    }
    return reply;
}

// ----- the TCP host -----

class ChannelLinkSourceImpl final : public ChannelLinkSource {
public:
    explicit ChannelLinkSourceImpl(CRemoteChannelService& service) : m_service(service) {}
    QByteArray Call(QByteArray request) override { return m_service.Handle(request); }

private:
    CRemoteChannelService& m_service;
};

CRemoteChannelServer::CRemoteChannelServer(ComPtr<CChannelBaseServer> server, QString folder,
                                           QObject* parent)
    : QObject(parent),
      m_service(std::make_unique<CRemoteChannelService>(std::move(server), std::move(folder))),
      m_source(std::make_unique<ChannelLinkSourceImpl>(*m_service)) {
    // Ticks come on the calculation's thread; the source emits on its own.
    connect(this, &CRemoteChannelServer::TickPending, m_source.get(), &ChannelLinkSource::Tick,
            Qt::QueuedConnection);
    m_service->SetTickHandler([this] { emit TickPending(QPrivateSignal()); });
}

CRemoteChannelServer::~CRemoteChannelServer() {
    m_service->SetTickHandler({});
    m_host.reset();
    m_source.reset();
}

bool CRemoteChannelServer::Listen(const QHostAddress& address, uint16_t port, QString* error) {
    QUrl url;
    url.setScheme(QStringLiteral("tcp"));
    url.setHost(address.toString());
    url.setPort(port);
    m_host = std::make_unique<QRemoteObjectHost>(url);
    if (m_host->lastError() != QRemoteObjectNode::NoError ||
        !m_host->enableRemoting(m_source.get(), QStringLiteral("ChannelLink"))) {
        if (error)
            *error = QStringLiteral("cannot listen on %1 (error %2)")
                         .arg(url.toString())
                         .arg(int(m_host->lastError()));
        m_host.reset();
        return false;
    }
    return true;
}
