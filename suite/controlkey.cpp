/*
 * Makes, stores and checks a secret shared by two processes through a file. Create writes it once
 * as hex text, Load reads it back and accepts just that form. Proof turns the key and a nonce into
 * an HMAC, and Verify recomputes that HMAC to compare it with the one received.
 */
#include "suite/controlkey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "platform/io/fileio.h"

namespace controlkey {

QString DefaultPath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The empty path is passed on as it is; Create refuses it with its own message.
    if (config.isEmpty()) return {};
    return config + QStringLiteral("/Velmora/skenvar-chserver.key");
}

bool Load(const QString& path, QByteArray* key, QString* error) {
    const FileReadResult read = ReadWholeFile(path, 1024);
    if (!read.Ok()) {
        if (error) *error = read.error;
        return false;
    }
    const QByteArray text = read.data.trimmed();
    const QByteArray bytes = QByteArray::fromHex(text);
    // fromHex skips characters that are not hex digits, so sizes alone prove too little: 63 digits
    // and one stray character still give 32 bytes. Turning the bytes back into hex exposes the
    // difference, while toLower lets upper-case digits pass.
    if (text.size() != kKeySize * 2 || bytes.size() != kKeySize ||
        bytes.toHex() != text.toLower()) {
        if (error) *error = QStringLiteral("%1: not a control key (64 hex digits)").arg(path);
        return false;
    }
    *key = bytes;
    return true;
}

bool Create(const QString& path, QByteArray* key, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    if (path.isEmpty()) return fail(QStringLiteral("no folder for the control key"));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot make its folder"));
    if (FileFaultInjected(FileOp::Create, path)) return fail(InjectedFaultText());
    QByteArray bytes(kKeySize, Qt::Uninitialized);
    // Filled as 32 / 4 = 8 words of 32 bits, so kKeySize must stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), kKeySize / 4);
    QFile file(path);
    // Made with its owner's rights only, so no one else ever sees it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(file.errorString());
    const QByteArray text = bytes.toHex() + '\n';
    if (FileFaultInjected(FileOp::Write, path) || file.write(text) != text.size() ||
        !file.flush()) {
        // A partial file must go: NewOnly would refuse the path at the next Create, and Load would
        // reject its text.
        file.close();
        file.remove();
        return fail(QStringLiteral("cannot be written"));
    }
    file.close();
    *key = bytes;
    return true;
}

QByteArray Proof(const QByteArray& key, const QByteArray& nonce) {
    // The fixed label ahead of the nonce ties the HMAC to this use of the key; both ends must use
    // the same bytes, newline included.
    return QMessageAuthenticationCode::hash(QByteArrayLiteral("skenvar-chserver owner\n") + nonce,
                                            key, QCryptographicHash::Sha256);
}

bool Verify(const QByteArray& key, const QByteArray& nonce, const QByteArray& proof) {
    const QByteArray expected = Proof(key, nonce);
    if (proof.size() != expected.size()) return false;
    unsigned char diff = 0;
    // Differences are gathered over the whole length with no early exit, so the time taken does
    // not tell where the first wrong byte is.
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ proof[i]);
    return diff == 0;
}

}  // namespace controlkey
