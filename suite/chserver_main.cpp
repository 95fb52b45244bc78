// skenvar-chserver: the Channel Base Server stand-in as a program of its own.
// For now it makes the operator lines of channel-base files:
//
//   skenvar-chserver operator-line NAME [--screens MASK] [--commands MASK]
//
// reads the password from the first line of standard input (so that it
// never shows in the process list or the shell's history) and prints the
// whole "operator" line with a fresh salted hash.

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/io/cnumbers.h"
#include "suite/channelbasefile.h"

namespace {

int Usage() {
    std::fputs(
        "usage: skenvar-chserver operator-line NAME [--screens MASK] [--commands MASK]\n"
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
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
    const QString out = ChannelBaseFile::OperatorLine(name, password, screens, commands);
    password.fill(QChar(0));
    if (out.isEmpty()) {
        std::fputs("skenvar-chserver: the password cannot be hashed (too long)\n", stderr);
        return 1;
    }
    QTextStream(stdout) << out << '\n';
    return 0;
}
