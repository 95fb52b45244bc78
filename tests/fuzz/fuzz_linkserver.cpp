// The Channel Base Server's socket layer: the input is what one client
// sends on its connection, byte for byte, to the TCP host listening on the
// loopback address of this process (a loaded base, a control key, the
// login delays off). Well-formed GetState requests follow the input until
// one is answered or the connection is closed: the host has then taken all
// of it. Whatever the host sends back must be frames of the link's rules.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "suite/channelbasefile.h"
#include "suite/channelbaseserver.h"
#include "suite/linkwire.h"
#include "suite/passwordhash.h"
#include "suite/remoteserver.h"
#include "tests/fuzz/fuzzcommon.h"

namespace {

using linkwire::Kind;

QTemporaryDir* g_folder = nullptr;
CChannelBaseServer* g_server = nullptr;
CRemoteChannelServer* g_host = nullptr;
constexpr int64_t kSentinelCall = 0x7FFFFFF0;

void LoadPlant() {
    int32_t code = 0;
    g_server->LoadChannelBase(1, g_folder->path(), QStringLiteral("Plant"), &code);
}

// The host's frames, checked as the client checks them.
void CheckFrames(QTcpSocket& socket, linkwire::FrameReader& reader, bool* sentinel) {
    for (;;) {
        QByteArray body;
        const linkwire::FrameReader::Status status = reader.Read(socket, &body);
        if (status == linkwire::FrameReader::Status::Incomplete) return;
        if (status == linkwire::FrameReader::Status::Bad) __builtin_trap();
        const std::optional<linkwire::Message> m = linkwire::Parse(body);
        if (!m) __builtin_trap();
        if (m->kind != int64_t(Kind::Hello) && m->kind != int64_t(Kind::Reply) &&
            m->kind != int64_t(Kind::Tick))
            __builtin_trap();
        if (m->kind == int64_t(Kind::Reply) && m->call == kSentinelCall) *sentinel = true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    g_folder = new QTemporaryDir;
    QFile file(QDir(g_folder->path()).filePath(QStringLiteral("Plant.chb")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write((QStringLiteral("channelbase 1\ninterval 10\nobject 1 \"Plant\"\n"
                                   "channel 10 \"Level\" analog value=1\n"
                                   "channel 11 \"Pump\" discrete value=0\n"
                                   "message A \"Pump failure\"\n") +
                    ChannelBaseFile::OperatorLine(QStringLiteral("chief"), QStringLiteral("pw"),
                                                  0xFF, 0xFF, kMinPasswordIterations) +
                    u'\n')
                       .toUtf8());
        file.close();
    }
    ComPtr<CChannelBaseServer> server = MakeCom<CChannelBaseServer>();
    g_server = server.Get();
    g_server->AddRef();
    LoadPlant();
    LinkLimits limits;
    limits.failureDelayMs = 0;
    limits.maxFailureDelayMs = 0;
    limits.frameTimeoutMs = 20;
    limits.derivationThreads = 1;
    g_host = new CRemoteChannelServer(server, g_folder->path(), QByteArray(32, 'k'), limits);
    if (!g_host->Listen(QHostAddress::LocalHost, 0, nullptr)) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, g_host->Port());
    if (!client.waitForConnected(2000)) __builtin_trap();
    client.write(reinterpret_cast<const char*>(data), qint64(size));
    linkwire::FrameReader reader(linkwire::kMaxReplyFrame);
    bool sentinel = false;
    QElapsedTimer timer;
    timer.start();
    qint64 lastSentinel = -1000;
    while (!sentinel && client.state() == QAbstractSocket::ConnectedState &&
           timer.elapsed() < 5000) {
        // Again and again: a sentinel may end a frame the input began.
        if (timer.elapsed() - lastSentinel >= 100) {
            client.write(linkwire::Writer(int64_t(linkwire::Op::GetState), kSentinelCall).Frame());
            lastSentinel = timer.elapsed();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        client.waitForReadyRead(1);
        CheckFrames(client, reader, &sentinel);
    }
    // An input is taken in far less than this; one that is not hangs the host.
    if (timer.elapsed() >= 5000) __builtin_trap();
    client.abort();
    while (g_host->PeerCount() > 0 || g_host->PendingLogins() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (timer.elapsed() > 10000) __builtin_trap();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // What the input changed for the next one: the calculation, the base.
    g_server->StopCalculation(1);
    int32_t state = 0;
    if (g_server->GetState(&state) != S_OK || state == 0) LoadPlant();
    return 0;
}
