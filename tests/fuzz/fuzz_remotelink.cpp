// The Channel Base Server's TCP link: the first byte picks the side.
//   0: a request to the server's service (over a loaded channel base);
//   1..: the server's reply to one of the client's calls (the byte picks it).
// Neither side may use a part of what does not decode. Calls that need a
// session are answered a good login first, then the input.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>

#include "suite/channelbasefile.h"
#include "suite/channelbaseserver.h"
#include "suite/passwordhash.h"
#include "suite/remoteclient.h"
#include "suite/remoteserver.h"
#include "suite/remotewire.h"
#include "tests/fuzz/fuzzcommon.h"

namespace {

QTemporaryDir* g_folder = nullptr;
CRemoteChannelService* g_service = nullptr;

// Answers with the scripted replies in turn, then with the last one.
class ScriptedReplies final : public IRemoteTransport {
public:
    std::deque<QByteArray> replies;
    std::optional<QByteArray> Call(const QByteArray&) override {
        if (replies.empty()) return std::nullopt;
        QByteArray reply = replies.front();
        if (replies.size() > 1) replies.pop_front();
        return reply;
    }
    void SetTickHandler(std::function<void()>) override {}
};

// A good login reply, so that a session-bearing call reaches the wire.
QByteArray LoginReply() {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(remotewire::kStreamVersion);
    out << qint32(0) << qint32(7) << quint16(0xFFFF)
        << QByteArray(remotewire::kTokenSize, '\x5A');
    return bytes;
}

// The client's calls, one of which needs a session and logs in first.
constexpr int kClientCalls = 22;
constexpr int kAcknowledgeCall = 21;

void ClientCall(CRemoteChannelClient& c, int which) {
    uint32_t raw = 0;
    int32_t n = 0;
    int64_t seconds = 0;
    QString text;
    ChannelSlot table[3];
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
    switch (which % kClientCalls) {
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
            c.Login(&n, &rights, QStringLiteral("a"), QStringLiteral("b"));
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
        default:
            if (c.Login(&n, &rights, QStringLiteral("a"), QStringLiteral("b")) == S_OK)
                c.AcknowledgeUserMessage(n, 1700000000, 1);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    g_folder = new QTemporaryDir;
    QFile file(QDir(g_folder->path()).filePath(QStringLiteral("Plant.chb")));
    if (file.open(QIODevice::WriteOnly)) {
        const QString text =
            QStringLiteral(
                "channelbase 1\nobject 1 \"Plant\"\n"
                "channel 10 \"Level\" analog value=1\n"
                "channel 11 \"Pump\" discrete value=0\n") +
            ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("pw"), 0xFF, 0xFF,
                                          kMinPasswordIterations) +
            u'\n';
        file.write(text.toUtf8());
        file.close();
    }
    ComPtr<CChannelBaseServer> server = MakeCom<CChannelBaseServer>();
    int32_t code = 0;
    server->LoadChannelBase(1, g_folder->path(), QStringLiteral("Plant"), &code);
    g_service = new CRemoteChannelService(server, g_folder->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] == 0) {
        const QByteArray reply = g_service->Handle(rest);
        // A reply always starts with its result.
        if (!reply.isEmpty() && reply.size() < 4) __builtin_trap();
        // A base load from the input replaced the base: put it back.
        if (rest.size() >= 2 && uint8_t(rest[0]) == 0 &&
            uint8_t(rest[1]) == uint8_t(remotewire::Op::LoadChannelBase)) {
            int32_t code = 0;
            g_service->Server().LoadChannelBase(1, g_folder->path(), QStringLiteral("Plant"),
                                                &code);
        }
        return 0;
    }
    auto transport = std::make_unique<ScriptedReplies>();
    if ((data[0] - 1) % kClientCalls == kAcknowledgeCall) transport->replies.push_back(LoginReply());
    transport->replies.push_back(rest);
    ComPtr<CRemoteChannelClient> client = MakeCom<CRemoteChannelClient>(std::move(transport));
    ClientCall(*client, data[0] - 1);
    return 0;
}
