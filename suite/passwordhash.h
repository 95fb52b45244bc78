#pragma once
// Operator passwords are kept only as salted PBKDF2-SHA256 hashes, written
// "pbkdf2-sha256:<iterations>:<salt hex>:<key hex>". Clear text is never
// stored, compared or logged.

#include <QByteArray>
#include <QString>

constexpr int kPasswordIterations = 100000;  // for new hashes
constexpr int kMinPasswordIterations = 1000;
constexpr int kMaxPasswordIterations = 10000000;
constexpr int kMinPasswordSaltSize = 8;
constexpr int kMaxPasswordSaltSize = 64;
constexpr int kPasswordKeySize = 32;
// Longer passwords are refused unhashed.
constexpr int kMaxPasswordLength = 256;

// 16 bytes from the system's random generator.
QByteArray NewPasswordSalt();
// The hash text of password; empty when salt or iterations are out of the
// ranges above or the password is too long.
QString HashPassword(const QString& password, const QByteArray& salt,
                     int iterations = kPasswordIterations);
// Whether text is a hash this module can check; the reason in *error.
bool IsValidPasswordHash(const QString& text, QString* error = nullptr);
// The iteration count of a valid hash, else 0.
int PasswordHashIterations(const QString& text);
// Derives the key of password with the hash's salt and iterations and
// compares it in constant time. False for a malformed hash.
bool VerifyPassword(const QString& password, const QString& hash);

// PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes: the derivation that
// HashPassword and VerifyPassword run, without their range checks. Empty
// for fewer than 1 iteration or key byte.
QByteArray DerivePasswordKey(const QString& password, const QByteArray& salt, int iterations,
                             int keySize = kPasswordKeySize);

// Told of every key derivation, so that a test can see which derivations a
// login runs (a refused login must cost the same whether or not its
// operator exists) without measuring time.
class KeyDerivationObserver {
public:
    virtual ~KeyDerivationObserver() = default;
    // Called from the deriving thread before the derivation.
    virtual void OnDerive(int iterations, qsizetype saltSize, int keySize) = 0;
};

// Installs an observer for the lifetime of the object; one at a time.
class ScopedKeyDerivationObserver {
public:
    explicit ScopedKeyDerivationObserver(KeyDerivationObserver* observer);
    ~ScopedKeyDerivationObserver();
    ScopedKeyDerivationObserver(const ScopedKeyDerivationObserver&) = delete;
    ScopedKeyDerivationObserver& operator=(const ScopedKeyDerivationObserver&) = delete;

private:
    KeyDerivationObserver* m_previous;
};
