#include "suite/passwordhash.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>
#include <atomic>
#include <optional>

namespace {

const QLatin1StringView kScheme("pbkdf2-sha256");

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

std::optional<QByteArray> FromHex(QStringView text) {
    if (text.size() % 2 != 0) return std::nullopt;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

std::optional<ParsedHash> Parse(const QString& text, QString* error) {
    auto fail = [error](const char* why) -> std::optional<ParsedHash> {
        if (error) *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    const QStringList parts = text.split(u':');
    if (parts.size() != 4 || parts[0] != kScheme)
        return fail("the password hash is not of the form pbkdf2-sha256:<iterations>:<salt>:<key>");
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < kMinPasswordIterations || iterations > kMaxPasswordIterations)
        return fail("the password hash's iteration count is out of range");
    const auto salt = FromHex(parts[2]);
    if (!salt || salt->size() < kMinPasswordSaltSize || salt->size() > kMaxPasswordSaltSize)
        return fail("the password hash's salt is not 8 to 64 bytes of hex");
    const auto key = FromHex(parts[3]);
    if (!key || key->size() != kPasswordKeySize)
        return fail("the password hash's key is not 32 bytes of hex");
    return ParsedHash{iterations, *salt, *key};
}

std::atomic<KeyDerivationObserver*> g_observer{nullptr};

// PBKDF2 (RFC 8018) with HMAC-SHA256 as its pseudo-random function; Qt Core
// alone, so that the programs that only check passwords link no network
// library.
QByteArray Pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations,
                            int keySize) {
    constexpr int kBlockSize = 32;
    QMessageAuthenticationCode hmac(QCryptographicHash::Sha256, password);
    QByteArray key;
    key.reserve(keySize);
    for (quint32 block = 1; key.size() < keySize; ++block) {
        const char index[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
        hmac.reset();
        hmac.addData(salt);
        hmac.addData(index, 4);
        QByteArray u = hmac.result();
        QByteArray t = u;
        char* sum = t.data();
        for (int i = 1; i < iterations; ++i) {
            hmac.reset();
            hmac.addData(u);
            u = hmac.result();
            const char* next = u.constData();
            for (int j = 0; j < kBlockSize; ++j) sum[j] = char(sum[j] ^ next[j]);
        }
        key.append(t.constData(), qMin<qsizetype>(kBlockSize, keySize - key.size()));
        t.fill('\0');
        u.fill('\0');
    }
    return key;
}

bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

QByteArray NewPasswordSalt() {
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    return salt;
}

QString HashPassword(const QString& password, const QByteArray& salt, int iterations) {
    if (salt.size() < kMinPasswordSaltSize || salt.size() > kMaxPasswordSaltSize) return {};
    if (iterations < kMinPasswordIterations || iterations > kMaxPasswordIterations) return {};
    if (password.size() > kMaxPasswordLength) return {};
    const QByteArray key = DerivePasswordKey(password, salt, iterations);
    return QStringLiteral("%1:%2:%3:%4")
        .arg(kScheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(key.toHex()));
}

bool IsValidPasswordHash(const QString& text, QString* error) {
    return Parse(text, error).has_value();
}

int PasswordHashIterations(const QString& text) {
    const auto parsed = Parse(text, nullptr);
    return parsed ? parsed->iterations : 0;
}

bool VerifyPassword(const QString& password, const QString& hash) {
    const auto parsed = Parse(hash, nullptr);
    if (!parsed || password.size() > kMaxPasswordLength) return false;
    return ConstantTimeEqual(DerivePasswordKey(password, parsed->salt, parsed->iterations),
                             parsed->key);
}

QByteArray DerivePasswordKey(const QString& password, const QByteArray& salt, int iterations,
                             int keySize) {
    if (iterations < 1 || keySize < 1) return {};
    if (KeyDerivationObserver* observer = g_observer.load())
        observer->OnDerive(iterations, salt.size(), keySize);
    QByteArray utf8 = password.toUtf8();
    QByteArray key = Pbkdf2HmacSha256(utf8, salt, iterations, keySize);
    utf8.fill('\0');  // no copy of the clear text stays behind in our buffers
    return key;
}

ScopedKeyDerivationObserver::ScopedKeyDerivationObserver(KeyDerivationObserver* observer)
    : m_previous(g_observer.exchange(observer)) {}

ScopedKeyDerivationObserver::~ScopedKeyDerivationObserver() {
    g_observer.store(m_previous);
}
