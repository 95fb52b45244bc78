#pragma once
// The certificate and key files the server program is given (--cert and
// --key): read, and checked to belong together before the server takes them,
// so that what is wrong with them is told in the words of whoever started it.

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// The first certificate of certPath and the private key of keyPath (PEM; an
// RSA or EC key without a passphrase). False with *error set when a path names
// a folder or nothing, a file holds no certificate or key, or the key is not
// the certificate's.
bool ReadServerTlsFiles(const QString& certPath, const QString& keyPath,
                        QSslCertificate* certificate, QSslKey* key, QString* error);
