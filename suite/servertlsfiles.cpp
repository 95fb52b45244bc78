#include "suite/servertlsfiles.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QFileInfo>
#include <memory>

#include "platform/io/fileio.h"

namespace {

// Certificate chains and keys are a few KiB.
constexpr qint64 kMaxTlsFileBytes = 1024 * 1024;

// The bytes of the file an option names; empty with *error set when the
// option names a folder, nothing or an unreadable file.
QByteArray ReadOptionFile(const QString& path, const char* option, const char* what,
                          QString* error) {
    const QFileInfo info(path);
    if (info.isDir()) {
        *error = QStringLiteral("%1 names a folder, not a %2 file: %3")
                     .arg(QLatin1String(option), QLatin1String(what), path);
        return {};
    }
    const FileReadResult read = ReadWholeFile(path, kMaxTlsFileBytes);
    if (read.Ok()) return read.data;
    if (read.status == FileReadStatus::Missing)
        *error = QStringLiteral("%1 names a file that is not there: %2")
                     .arg(QLatin1String(option), path);
    else
        *error = QStringLiteral("the %1 file %2 cannot be read: %3")
                     .arg(QLatin1String(what), path, read.reason);
    return {};
}

// Whether the private key is the one whose public half the certificate
// carries. Both come from Qt's own parse of the files, handed to OpenSSL in
// the forms Qt writes.
bool KeyBelongsTo(const QSslKey& key, const QSslCertificate& certificate) {
    const QByteArray der = certificate.toDer();
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    const std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &p, long(der.size())),
                                                           X509_free);
    const QByteArray pem = key.toPem();
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr,
        EVP_PKEY_free);
    const bool belongs = x509 && pkey && X509_check_private_key(x509.get(), pkey.get()) == 1;
    // A mismatch leaves its reason queued; Qt's own TLS calls read that queue.
    ERR_clear_error();
    return belongs;
}

}  // namespace

bool ReadServerTlsFiles(const QString& certPath, const QString& keyPath,
                        QSslCertificate* certificate, QSslKey* key, QString* error) {
    QString why;
    const QByteArray certBytes = ReadOptionFile(certPath, "--cert", "certificate", &why);
    if (!why.isEmpty()) {
        *error = why;
        return false;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(certBytes, QSsl::Pem);
    if (certificates.isEmpty() || certificates.front().isNull()) {
        *error = QStringLiteral("%1 holds no certificate (PEM)").arg(certPath);
        return false;
    }
    const QByteArray keyBytes = ReadOptionFile(keyPath, "--key", "key", &why);
    if (!why.isEmpty()) {
        *error = why;
        return false;
    }
    QSslKey privateKey;
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        privateKey = QSslKey(keyBytes, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!privateKey.isNull()) break;
    }
    if (privateKey.isNull()) {
        *error = QStringLiteral("%1 holds no private key (PEM, RSA or EC, without a passphrase)")
                     .arg(keyPath);
        return false;
    }
    if (!KeyBelongsTo(privateKey, certificates.front())) {
        *error = QStringLiteral("the key in %1 does not belong to the certificate in %2")
                     .arg(keyPath, certPath);
        return false;
    }
    *certificate = certificates.front();
    *key = privateKey;
    return true;
}
