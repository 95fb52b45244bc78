// The Channel Base Server client's socket layer: a server of this target's
// own, on the loopback address, answers the client's connection with the
// input. The first byte picks the client's calls; the rest is the server's
// byte stream, cut where its frames' lengths say: the first piece (the
// hello) goes at once, each further piece when a request has come, and the
// link is closed after the last. Neither a crash nor a hang may follow,
// whatever the stream holds, and a link that broke a rule stays closed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QByteArray>
#include <QtEndian>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "suite/linkwire.h"
#include "suite/remoteclient.h"
#include "tests/fuzz/fuzzcommon.h"

namespace {

int g_listener = -1;
uint16_t g_port = 0;

// The stream in pieces of one frame each, as far as the lengths go.
std::vector<QByteArray> Pieces(const QByteArray& stream) {
    std::vector<QByteArray> pieces;
    qsizetype at = 0;
    while (at < stream.size()) {
        qsizetype size = stream.size() - at;
        if (size >= 4) {
            const quint32 length = qFromBigEndian<quint32>(stream.constData() + at);
            size = std::min<qsizetype>(size, qsizetype(std::min<quint32>(length, 1u << 24)) + 4);
        }
        pieces.push_back(stream.mid(at, size));
        at += size;
    }
    return pieces;
}

bool SendAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Reads one request frame of the client; false when the link ended.
bool ReadRequest(int fd) {
    char header[4];
    for (size_t got = 0; got < 4;) {
        const ssize_t n = ::recv(fd, header + got, 4 - got, 0);
        if (n <= 0) return false;
        got += size_t(n);
    }
    quint32 length = qFromBigEndian<quint32>(header);
    char buffer[4096];
    while (length > 0) {
        const ssize_t n = ::recv(fd, buffer, std::min<size_t>(length, sizeof buffer), 0);
        if (n <= 0) return false;
        length -= quint32(n);
    }
    return true;
}

void Serve(std::vector<QByteArray> pieces) {
    const int fd = ::accept(g_listener, nullptr, nullptr);
    if (fd < 0) return;
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0 && !ReadRequest(fd)) break;
        if (!SendAll(fd, pieces[i])) break;
    }
    ::shutdown(fd, SHUT_WR);
    char drain[4096];
    while (::recv(fd, drain, sizeof drain, 0) > 0) {
    }
    ::close(fd);
}

class CountingSink final : public ComObject<IChannelValueEvents> {
public:
    HRESULT OnEmulationTick(int32_t) override {
        ++ticks;
        return S_OK;
    }
    HRESULT OnServerEvent(int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
    std::atomic<int> ticks{0};
};

constexpr int kCalls = 24;

// One of the client's calls; a call that needs a session logs in first.
void ClientCall(CRemoteChannelClient& c, int which) {
    uint32_t raw = 0;
    int32_t n = 0;
    int64_t seconds = 0;
    QString text;
    ChannelSlot table[3];
    table[0].channel = 10;
    ObjChannelRec channel;
    ObjChannelRec buffer[4];
    ObjectRec object;
    AttributeRec attribute;
    std::vector<ObjectRec> objects;
    std::vector<ObjChannelRec> channels;
    std::vector<AttributeRec> attributes;
    std::array<uint8_t, IChannelExtension::kBlockSize> block{};
    uint16_t rights = 0;
    IUnknown* result = nullptr;
    std::vector<UserMessageRec> messages;
    const auto login = [&] {
        return c.Login(&n, &rights, QStringLiteral("a"), QStringLiteral("b")) == S_OK;
    };
    switch (which % kCalls) {
        case 0:
            c.StartCalculation(1, &n);
            break;
        case 1:
            c.ReadValues(table, &seconds, &n);
            break;
        case 2:
            c.LoadChannelBase(1, QString(), QStringLiteral("a"), &n);
            break;
        case 3:
            c.ReadValue(1, 0, &raw);
            break;
        case 4:
            c.ReadChannelText(1, 0, &text);
            break;
        case 5:
            if (ServerSucceeded(c.GetResultObject(&result)) && result) result->Release();
            break;
        case 6:
            c.GetState(&n);
            break;
        case 7:
            c.GetObjectRecord(1, &object);
            break;
        case 8:
            c.GetChannelCount(1, &n);
            break;
        case 9:
            c.GetChannelRecords(1, buffer);
            break;
        case 10:
            c.GetObjects(&objects);
            break;
        case 11:
            c.GetObjectChannels(object, &channels);
            break;
        case 12:
            c.GetAttributes(0, channel, &attributes);
            break;
        case 13:
            c.GetObjectName(&object);
            break;
        case 14:
            c.GetChannelById(&channel);
            break;
        case 15:
            c.GetAttributeName(&attribute);
            break;
        case 16:
            c.FindChannels(QString(), -1, &channels);
            break;
        case 17:
            login();
            break;
        case 18:
            c.Relogin(QStringLiteral("a"), QStringLiteral("b"), 0, &n);
            break;
        case 19:
            c.ExchangeBlock(block);
            break;
        case 20:
            c.GetUserMessages(&messages);
            break;
        case 21:
            if (login()) c.AcknowledgeUserMessage(n, 1700000000, 1);
            break;
        case 22:
            if (login()) c.WriteValue(n, 10, 0, 1);
            break;
        default:
            if (login()) {
                c.GetSessionOperator(n, &text);
                c.Logout(n, QStringLiteral("a"), QString());
            }
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    g_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (g_listener < 0 || ::bind(g_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(g_listener, 4) != 0 ||
        ::getsockname(g_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        __builtin_trap();
    g_port = ntohs(address.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    std::thread server(Serve, Pieces(stream));
    {
        RemoteLinkOptions options;
        options.connectTimeoutMs = 2000;
        options.callTimeoutMs = 2000;
        ComPtr<IChannelValue> values;
        if (ServerSucceeded(CRemoteChannelClient::Connect(
                QStringLiteral("127.0.0.1:%1").arg(g_port), options, &values))) {
            ComPtr<CRemoteChannelClient> client(dynamic_cast<CRemoteChannelClient*>(values.Get()));
            ComPtr<CountingSink> sink = MakeCom<CountingSink>();
            ComPtr<IConnectionPoint> point;
            uint32_t cookie = 0;
            if (SUCCEEDED(client->FindConnectionPoint(IChannelValueEvents::Iid(), point.Put())))
                point->Advise(sink->Identity(), &cookie);
            ClientCall(*client, data[0]);
            ClientCall(*client, data[0] / kCalls);
            // A link that broke a rule lets no call through any more.
            if (!client->LinkAlive()) {
                int32_t state = 0;
                if (client->GetState(&state) != CHANNELBASE_E_LINKFAILED) __builtin_trap();
            }
            if (point) point->Unadvise(cookie);
        }
    }
    server.join();
    return 0;
}
