#include "platform/io/appprofile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const CodePage& ProfileCodePage() {
    static const CodePage utf8("UTF-8");
    return utf8;
}

// The profile file trims blanks and strips one pair of quotes when reading;
// quoting such a value keeps it as it was written.
QString Protect(const QString& value) {
    if (value.isEmpty()) return value;
    const QChar first = value.front();
    const QChar last = value.back();
    const bool quoted = value.size() >= 2 && first == last &&
                        (first == QLatin1Char('"') || first == QLatin1Char('\''));
    if (first.isSpace() || last.isSpace() || quoted)
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

}  // namespace

AppProfile::AppProfile(QString path) : m_profile(ProfileFile::Load(path, ProfileCodePage())) {}

AppProfile::AppProfile(const QString& company, const QString& application)
    : AppProfile(DefaultPath(company, application)) {}

AppProfile AppProfile::AtPath(const QString& path) {
    return AppProfile(path);
}

QString AppProfile::DefaultPath(const QString& company, const QString& application) {
    QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without a config folder there is nowhere to keep settings: Save will say so.
    if (path.isEmpty()) return {};
    // Only plain names become folders: nothing may climb out of the config folder.
    const auto parts = QString(company)
                           .replace(QLatin1Char('\\'), QLatin1Char('/'))
                           .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (part != QLatin1String(".") && part != QLatin1String(".."))
            path += QLatin1Char('/') + part;
    QString name = application;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("profile");
    return path + QLatin1Char('/') + name + QLatin1String(".ini");
}

void AppProfile::Reload() {
    m_profile = ProfileFile::Load(m_profile.Path(), ProfileCodePage());
}

QString AppProfile::GetProfileString(const QString& section, const QString& key,
                                     const QString& defaultValue) const {
    if (std::optional<QString> value = m_profile.Value(section, key)) return *value;
    return defaultValue;
}

int AppProfile::GetProfileInt(const QString& section, const QString& key, int defaultValue) const {
    return m_profile.GetInt(section, key, defaultValue);
}

std::optional<QByteArray> AppProfile::GetProfileBinary(const QString& section,
                                                       const QString& key) const {
    const std::optional<QString> value = m_profile.Value(section, key);
    if (!value || value->size() % 2 != 0) return std::nullopt;
    for (QChar c : *value) {
        const char16_t u = c.unicode();
        const bool hex =
            (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex) return std::nullopt;
    }
    return QByteArray::fromHex(value->toLatin1());
}

bool AppProfile::WriteProfileString(const QString& section, const QString& key,
                                    const std::optional<QString>& value) {
    // Apply the change to the file as it is now, not as it was at start.
    Reload();
    if (!m_profile.WriteString(section, key, value ? std::optional(Protect(*value)) : value)) {
        m_lastError = QStringLiteral("invalid profile section or key name");
        return false;
    }
    if (!m_profile.IsModified()) return true;
    QDir().mkpath(QFileInfo(m_profile.Path()).absolutePath());
    if (!m_profile.Save(&m_lastError)) return false;
    m_lastError.clear();
    return true;
}

bool AppProfile::WriteProfileInt(const QString& section, const QString& key, int value) {
    return WriteProfileString(section, key, QString::number(value));
}

bool AppProfile::WriteProfileBinary(const QString& section, const QString& key,
                                    const QByteArray& value) {
    return WriteProfileString(section, key, QString::fromLatin1(value.toHex().toUpper()));
}

CodePage AppProfile::AnsiCodePage() const {
    return CodePage(GetProfileString(QLatin1String(kGeneralSection), QLatin1String(kCodePageKey),
                                     QLatin1String(CodePage::kDefaultName))
                        .trimmed()
                        .toLatin1());
}

bool AppProfile::SetAnsiCodePage(const QByteArray& name) {
    return WriteProfileString(QLatin1String(kGeneralSection), QLatin1String(kCodePageKey),
                              QString::fromLatin1(name));
}
