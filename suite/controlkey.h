#pragma once
// The control key of a Channel Base Server served over TCP: a secret of 32
// random bytes, kept as hex text in a file only its owner may read, that the
// server and the editor which owns the project share. The editor proves it
// holds the key by an HMAC over the nonce of the server's hello, so the key
// itself never crosses the link; a connection that proved it may load bases
// and start or stop the calculation without an operator's login.

#include <QByteArray>
#include <QString>

namespace controlkey {

constexpr qsizetype kKeySize = 32;

// Where the server keeps its key and the editor looks for it when its
// profile names none: the same file for the same user on one host.
QString DefaultPath();
// The key in the file at path; false with the reason in *error.
bool Load(const QString& path, QByteArray* key, QString* error);
// Makes a new key in a new file that only its owner may read or write
// (the folder is made when missing); false when the file exists or cannot
// be written.
bool Create(const QString& path, QByteArray* key, QString* error);
// The proof of the key over a hello's nonce.
QByteArray Proof(const QByteArray& key, const QByteArray& nonce);
// Whether proof is the key's proof over nonce, compared in constant time.
bool Verify(const QByteArray& key, const QByteArray& nonce, const QByteArray& proof);

}  // namespace controlkey
