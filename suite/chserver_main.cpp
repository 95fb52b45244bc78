// skenvar-chserver: the Channel Base Server stand-in as a program of its own.
//
//   skenvar-chserver serve [--port N] [--listen ADDR] [--cert FILE --key FILE]
//                          [--control-key FILE] FOLDER
//
// serves the channel bases of FOLDER over TCP (loopback unless --listen
// names another address; port 17345 unless --port names one) and prints
// "listening on ADDR:PORT with TLS" or "... without TLS (loopback only)"
// once it does. Without a certificate and its key the server listens on a
// loopback address only; a key that is not the certificate's is refused at
// start. The control key (made on first use, readable by
// its owner alone) lets the owning editor load bases and run the
// calculation without an operator's login.
//
//   skenvar-chserver operator-line NAME [--screens MASK] [--commands MASK]
//
// reads the password from the first line of standard input (so that it
// never shows in the process list or the shell's history) and prints the
// whole "operator" line with a fresh salted hash.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/io/cnumbers.h"
#include "platform/io/fileio.h"
#include "suite/channelbasefile.h"
#include "suite/channelbaseserver.h"
#include "suite/controlkey.h"
#include "suite/linkwire.h"
#include "suite/remoteserver.h"
#include "suite/servertlsfiles.h"

namespace {

int Usage() {
    std::fputs(
        "usage: skenvar-chserver serve [--port N] [--listen ADDR] [--cert FILE --key FILE]\n"
        "                              [--control-key FILE] FOLDER\n"
        "  serves the channel bases of FOLDER over TCP (127.0.0.1:17345 by default);\n"
        "  another address than loopback needs the TLS certificate and key (PEM)\n"
        "       skenvar-chserver operator-line NAME [--screens MASK] [--commands MASK]\n"
        "  reads the password from standard input and prints the channel-base file's\n"
        "  operator line; MASK is a number from 0 to 255 (0xFF by default)\n",
        stderr);
    return 2;
}

bool ParseMask(const QString& text, uint8_t& out) {
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const auto value = ParseIntC(text, hex ? 16 : 10);
    if (!value || *value < 0 || *value > 255) return false;
    out = uint8_t(*value);
    return true;
}

void Quit(int) {
    QCoreApplication::quit();
}

int Serve(const QStringList& args) {
    QHostAddress address(QHostAddress::LocalHost);
    uint16_t port = linkwire::kDefaultPort;
    QString folder, certPath, keyPath, controlKeyPath = controlkey::DefaultPath();
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool valued = a == QLatin1String("--port") || a == QLatin1String("--listen") ||
                            a == QLatin1String("--cert") || a == QLatin1String("--key") ||
                            a == QLatin1String("--control-key");
        if (valued && i + 1 < args.size()) {
            const QString value = args[++i];
            if (a == QLatin1String("--port")) {
                const auto n = ParseIntC(value, 10);
                if (!n || *n < 1 || *n > 65535) return Usage();
                port = uint16_t(*n);
            } else if (a == QLatin1String("--listen")) {
                if (!address.setAddress(value)) {
                    std::fputs("skenvar-chserver: --listen takes an IP address\n", stderr);
                    return 2;
                }
            } else if (a == QLatin1String("--cert")) {
                certPath = value;
            } else if (a == QLatin1String("--key")) {
                keyPath = value;
            } else {
                controlKeyPath = value;
            }
        } else if (folder.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            folder = a;
        } else {
            return Usage();
        }
    }
    if (folder.isEmpty() || certPath.isEmpty() != keyPath.isEmpty()) return Usage();
    const QFileInfo info(folder);
    if (!info.isDir()) {
        std::fprintf(stderr, "skenvar-chserver: %s is no folder\n", qPrintable(folder));
        return 2;
    }
    QByteArray key;
    QString error;
    if (!controlkey::Load(controlKeyPath, &key, &error)) {
        if (IsExistingFile(controlKeyPath) || !controlkey::Create(controlKeyPath, &key, &error)) {
            std::fprintf(stderr, "skenvar-chserver: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("made the control key %s\n", qPrintable(controlKeyPath));
    }
    ComPtr<CChannelBaseServer> server = MakeCom<CChannelBaseServer>();
    CRemoteChannelServer host(server, QDir::cleanPath(info.absoluteFilePath()), key);
    key.fill('\0');
    if (!certPath.isEmpty()) {
        QSslCertificate certificate;
        QSslKey privateKey;
        if (!ReadServerTlsFiles(certPath, keyPath, &certificate, &privateKey, &error) ||
            !host.SetTls(certificate, privateKey, &error)) {
            std::fprintf(stderr, "skenvar-chserver: %s\n", qPrintable(error));
            return 1;
        }
    }
    if (!host.Listen(address, port, &error)) {
        std::fprintf(stderr, "skenvar-chserver: %s\n", qPrintable(error));
        return 1;
    }
    std::signal(SIGINT, Quit);
    std::signal(SIGTERM, Quit);
    const QString shown = address.protocol() == QAbstractSocket::IPv6Protocol
                              ? QStringLiteral("[%1]").arg(address.toString())
                              : address.toString();
    std::printf("listening on %s:%u %s\n", qPrintable(shown), unsigned(port),
                host.HasTls() ? "with TLS" : "without TLS (loopback only)");
    std::fflush(stdout);
    const int result = QCoreApplication::exec();
    server->StopCalculation(1);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args[0] == QLatin1String("serve")) return Serve(args.mid(1));
    if (args.size() < 2 || args[0] != QLatin1String("operator-line")) return Usage();
    const QString name = args[1];
    if (name.isEmpty() || name.size() > 31) {
        std::fputs("skenvar-chserver: an operator name has 1 to 31 characters\n", stderr);
        return 2;
    }
    uint8_t screens = 0xFF, commands = 0xFF;
    for (qsizetype i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return Usage();
        uint8_t* mask = args[i] == QLatin1String("--screens")    ? &screens
                        : args[i] == QLatin1String("--commands") ? &commands
                                                                 : nullptr;
        if (!mask || !ParseMask(args[i + 1], *mask)) return Usage();
    }
    std::string line;
    std::getline(std::cin, line);
    QString password = QString::fromStdString(line);
    if (password.endsWith(QLatin1Char('\r'))) password.chop(1);
    // An empty line (or none, when standard input is empty or closed) is
    // no password to give an operator.
    if (password.isEmpty()) {
        std::fputs("skenvar-chserver: no password: give it as the first line of standard input\n",
                   stderr);
        return 1;
    }
    const QString out = ChannelBaseFile::OperatorLine(name, password, screens, commands);
    password.fill(QChar(0));
    if (out.isEmpty()) {
        std::fputs("skenvar-chserver: the password cannot be hashed (too long)\n", stderr);
        return 1;
    }
    QTextStream(stdout) << out << '\n';
    return 0;
}
