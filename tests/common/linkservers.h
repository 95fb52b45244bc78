#pragma once
// Channel Base Servers over TCP for the tests: one served from a thread of
// the test program (so that the test's thread may block in a client's
// calls), the server program's banner, and throwaway TLS certificates.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>
#include <memory>
#include <mutex>
#include <optional>

#include "suite/channelbaseserver.h"
#include "suite/linkwire.h"
#include "suite/remoteserver.h"

namespace linktest {

// A QCoreApplication for the whole run.
inline void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_link";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

inline uint16_t FreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// A CRemoteChannelServer on a thread of its own, listening on loopback.
class ServedOnThread {
public:
    struct Setup {
        QByteArray controlKey;
        LinkLimits limits;
        QSslCertificate certificate;
        QSslKey key;
    };

    ServedOnThread(ComPtr<CChannelBaseServer> server, const QString& folder, uint16_t port,
                   const Setup& setup = Setup()) {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context,
            [&] {
                m_server = new CRemoteChannelServer(server, folder, setup.controlKey, setup.limits);
                if (!setup.certificate.isNull())
                    m_server->SetTls(setup.certificate, setup.key, &m_error);
                m_listening = m_server->Listen(QHostAddress::LocalHost, port, &m_error);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServedOnThread() {
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                delete m_server;
                delete m_context;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool Listening() const { return m_listening; }
    const QString& Error() const { return m_error; }
    // Runs on the server's thread and waits for it.
    template <class F>
    void Run(F f) {
        QMetaObject::invokeMethod(
            m_context, [&] { f(*m_server); }, Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    QObject* m_context = nullptr;
    CRemoteChannelServer* m_server = nullptr;
    bool m_listening = false;
    QString m_error;
};

// A client that speaks the wire format by hand, with the blocking calls of
// its socket, so that a test can send what no real client would.
class RawPeer {
public:
    // from: the loopback address to connect from (127.0.0.1 when null).
    bool Connect(uint16_t port, int timeoutMs = 5000, const QHostAddress& from = {}) {
        if (!from.isNull() && !m_socket.bind(from, 0)) return false;
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(timeoutMs);
    }
    void Send(const QByteArray& bytes) {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(1000);
    }
    void SendFrame(const linkwire::Writer& message) { Send(message.Frame()); }
    // The next message from the server; nullopt when none came in time or
    // the link closed.
    std::optional<linkwire::Message> Next(int timeoutMs = 5000) {
        for (int waited = 0; waited <= timeoutMs; waited += 20) {
            QByteArray body;
            const auto status = m_reader.Read(m_socket, &body);
            if (status == linkwire::FrameReader::Status::Complete) return linkwire::Parse(body);
            if (status == linkwire::FrameReader::Status::Bad) return std::nullopt;
            if (m_socket.state() != QAbstractSocket::ConnectedState &&
                m_socket.bytesAvailable() == 0)
                return std::nullopt;
            m_socket.waitForReadyRead(20);
        }
        return std::nullopt;
    }
    // The next reply, passing ticks by.
    std::optional<linkwire::Message> NextReply(int timeoutMs = 5000) {
        for (;;) {
            std::optional<linkwire::Message> m = Next(timeoutMs);
            if (!m || m->kind != int64_t(linkwire::Kind::Tick)) return m;
        }
    }
    // The server closed the link within the time.
    bool WaitClosed(int timeoutMs = 5000) {
        for (int waited = 0; waited <= timeoutMs; waited += 20) {
            m_socket.readAll();
            if (m_socket.state() == QAbstractSocket::UnconnectedState) return true;
            m_socket.waitForReadyRead(20);
        }
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    }
    QTcpSocket& Socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    linkwire::FrameReader m_reader{linkwire::kMaxReplyFrame};
};

// Passes bytes between clients and a server on loopback, keeping all of
// them; the test may slip bytes of its own to the clients.
class Relay {
public:
    explicit Relay(uint16_t upstream) {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context,
            [this, upstream] {
                auto* server = new QTcpServer(m_context);
                server->listen(QHostAddress::LocalHost, 0);
                port = server->serverPort();
                QObject::connect(server, &QTcpServer::newConnection, m_context,
                                 [this, server, upstream] {
                                     while (QTcpSocket* down = server->nextPendingConnection())
                                         Join(down, upstream);
                                 });
            },
            Qt::BlockingQueuedConnection);
    }
    ~Relay() {
        QMetaObject::invokeMethod(
            m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QByteArray Recorded() {
        std::lock_guard lock(m_mutex);
        return m_recorded;
    }
    // Sends bytes to every client, as if the server had.
    void Inject(const QByteArray& bytes) {
        QMetaObject::invokeMethod(
            m_context,
            [this, bytes] {
                for (QTcpSocket* down : m_context->findChildren<QTcpSocket*>(
                         QStringLiteral("down"), Qt::FindDirectChildrenOnly))
                    down->write(bytes);
            },
            Qt::BlockingQueuedConnection);
    }
    uint16_t port = 0;

private:
    void Join(QTcpSocket* down, uint16_t upstream) {
        down->setParent(m_context);
        down->setObjectName(QStringLiteral("down"));
        auto* up = new QTcpSocket(down);
        up->connectToHost(QHostAddress::LocalHost, upstream);
        const auto pass = [this](QTcpSocket* from, QTcpSocket* to) {
            const QByteArray bytes = from->readAll();
            {
                std::lock_guard lock(m_mutex);
                m_recorded += bytes;
            }
            to->write(bytes);
        };
        QObject::connect(down, &QIODevice::readyRead, down, [=] {
            if (up->state() == QAbstractSocket::ConnectedState) pass(down, up);
        });
        QObject::connect(up, &QIODevice::readyRead, down, [=] { pass(up, down); });
        QObject::connect(up, &QAbstractSocket::connected, down, [=] { pass(down, up); });
        QObject::connect(up, &QAbstractSocket::disconnected, down,
                         &QAbstractSocket::disconnectFromHost);
        QObject::connect(down, &QAbstractSocket::disconnected, down, &QObject::deleteLater);
    }

    QThread m_thread;
    QObject* m_context = nullptr;
    std::mutex m_mutex;
    QByteArray m_recorded;
};

// A SOCKS5 proxy on loopback that takes every CONNECT, keeping the target
// it was asked for, and passes the bytes to a server of the test's own
// (upstream, on loopback) and back. Made before a test names it the
// application's proxy: Qt would listen through it too.
class Socks5Relay {
public:
    explicit Socks5Relay(uint16_t upstream) {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context,
            [this, upstream] {
                auto* server = new QTcpServer(m_context);
                server->setProxy(QNetworkProxy::NoProxy);
                server->listen(QHostAddress::LocalHost, 0);
                port = server->serverPort();
                QObject::connect(server, &QTcpServer::newConnection, m_context,
                                 [this, server, upstream] {
                                     while (QTcpSocket* down = server->nextPendingConnection())
                                         Join(down, upstream);
                                 });
            },
            Qt::BlockingQueuedConnection);
    }
    ~Socks5Relay() {
        QMetaObject::invokeMethod(
            m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    // "host:port" of each CONNECT, as the clients asked.
    QStringList Targets() {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }
    uint16_t port = 0;

private:
    struct Link {
        QByteArray in;
        int stage = 0;  // greeting, request, passing
    };
    void Join(QTcpSocket* down, uint16_t upstream) {
        down->setParent(m_context);
        auto link = std::make_shared<Link>();
        auto* up = new QTcpSocket(down);
        up->setProxy(QNetworkProxy::NoProxy);
        const auto pass = [link, up] {
            if (link->stage == 2 && up->state() == QAbstractSocket::ConnectedState &&
                !link->in.isEmpty()) {
                up->write(link->in);
                link->in.clear();
            }
        };
        QObject::connect(down, &QIODevice::readyRead, down, [=, this] {
            link->in += down->readAll();
            QByteArray& in = link->in;
            if (link->stage == 0) {
                if (in.size() < 2 || in.size() < 2 + uchar(in[1])) return;
                in.remove(0, 2 + uchar(in[1]));
                down->write(QByteArray("\x05\x00", 2));
                link->stage = 1;
            }
            if (link->stage == 1) {
                if (in.size() < 5) return;
                const int type = uchar(in[3]);
                const int length = type == 1 ? 4 : type == 4 ? 16 : uchar(in[4]) + 1;
                if (in.size() < 4 + length + 2) return;
                QString host;
                if (type == 3) {
                    host = QString::fromLatin1(in.mid(5, length - 1));
                } else {
                    QByteArray bytes = in.mid(4, length);
                    host = type == 1
                               ? QHostAddress(qFromBigEndian<quint32>(bytes.constData())).toString()
                               : QHostAddress(reinterpret_cast<const quint8*>(bytes.constData()))
                                     .toString();
                }
                const int port = (uchar(in[4 + length]) << 8) | uchar(in[5 + length]);
                {
                    std::lock_guard lock(m_mutex);
                    m_targets << QStringLiteral("%1:%2").arg(host).arg(port);
                }
                in.remove(0, 4 + length + 2);
                down->write(QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
                link->stage = 2;
                up->connectToHost(QHostAddress::LocalHost, upstream);
            }
            pass();
        });
        QObject::connect(up, &QAbstractSocket::connected, down, pass);
        QObject::connect(up, &QIODevice::readyRead, down, [=] { down->write(up->readAll()); });
        QObject::connect(up, &QAbstractSocket::disconnected, down,
                         &QAbstractSocket::disconnectFromHost);
        QObject::connect(down, &QAbstractSocket::disconnected, down, &QObject::deleteLater);
    }

    QThread m_thread;
    QObject* m_context = nullptr;
    std::mutex m_mutex;
    QStringList m_targets;
};

// Makes a Socks5Relay the application's proxy while it lives; Qt takes
// no proxy for a loopback host whatever this says.
class ScopedApplicationProxy {
public:
    explicit ScopedApplicationProxy(uint16_t port) {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), port));
    }
    ~ScopedApplicationProxy() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
};

// The line of the server program that starts "listening on"; empty when
// it did not come within the time.
inline QByteArray WaitForBanner(QProcess& server, int timeoutMs = 10000) {
    QByteArray out;
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        server.waitForReadyRead(50);
        out += server.readAllStandardOutput();
        const qsizetype at = out.indexOf("listening on");
        if (at >= 0) {
            const qsizetype end = out.indexOf('\n', at);
            if (end >= 0) return out.mid(at, end - at);
        }
        if (server.state() == QProcess::NotRunning) break;
    }
    return {};
}

// A self-signed certificate for 127.0.0.1 and its key, made by the openssl
// program into folder as NAME.crt and NAME.key; false when it failed.
inline bool MakeCertificate(const QString& folder, const QString& name) {
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   QDir(folder).filePath(name + QStringLiteral(".key")), QStringLiteral("-out"),
                   QDir(folder).filePath(name + QStringLiteral(".crt"))});
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

inline QSslCertificate ReadCertificate(const QString& path) {
    const QList<QSslCertificate> list = QSslCertificate::fromPath(path, QSsl::Pem);
    return list.isEmpty() ? QSslCertificate() : list.front();
}

inline QSslKey ReadKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QSslKey(file.readAll(), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
}

}  // namespace linktest
