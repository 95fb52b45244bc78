#include "platform/io/profilefile.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

#include "platform/io/atomicsave.h"
#include "platform/io/fileio.h"

namespace {

constexpr char16_t kUtf16Bom = 0xFEFF;

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\v') || c == QLatin1Char('\f');
}

QStringView TrimBlanks(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.sliced(b, e - b);
}

QStringView TrimTrailingBlanks(QStringView s) {
    qsizetype e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    return s.first(e);
}

bool SameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QStringView name;   // section or key name, trimmed
    QStringView value;  // raw text after '=' (keys)
};

ParsedLine Parse(const QString& line) {
    ParsedLine out;
    const QStringView text = TrimBlanks(line);
    if (text.isEmpty() || text.front() == QLatin1Char(';')) return out;
    if (text.front() == QLatin1Char('[')) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        out.kind = LineKind::Section;
        out.name = TrimBlanks(text.sliced(1, (close < 0 ? text.size() : close) - 1));
        return out;
    }
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0) return out;
    const QStringView name = TrimBlanks(text.first(eq));
    if (name.isEmpty()) return out;
    out.kind = LineKind::Key;
    out.name = name;
    out.value = text.sliced(eq + 1);
    return out;
}

QString CookValue(QStringView raw) {
    QStringView v = TrimBlanks(raw);
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    return v.toString();
}

bool HasLineBreak(QStringView s) {
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

bool ValidSection(const QString& section) {
    return !HasLineBreak(section) && !section.contains(QLatin1Char(']'));
}

bool ValidKey(const QString& key) {
    const QStringView name = TrimBlanks(key);
    return !name.isEmpty() && !HasLineBreak(key) && !key.contains(QLatin1Char('=')) &&
           name.front() != QLatin1Char(';') && name.front() != QLatin1Char('[');
}

QStringList SplitLines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
}

}  // namespace

ProfileFile::ProfileFile(QString path, CodePage codePage)
    : m_path(std::move(path)), m_codePage(std::move(codePage)) {}

ProfileFile ProfileFile::Load(const QString& path, const CodePage& codePage) {
    ProfileFile profile(path, codePage);
    FileReadResult read = ReadWholeFile(path, kMaxFileSize);
    // A folder in the file's place is no file to read, but no file to
    // replace either.
    if (read.status == FileReadStatus::Missing && !QFileInfo(path).isDir()) return profile;
    if (!read.Ok()) {
        profile.m_loadError = QStringLiteral("cannot read %1").arg(read.error);
        return profile;
    }
    ProfileFile decoded = FromBytes(read.data, codePage);
    decoded.m_path = path;
    return decoded;
}

ProfileFile ProfileFile::FromBytes(const QByteArray& data, const CodePage& codePage) {
    ProfileFile profile(QString(), codePage);
    QString text;
    if (data.size() >= 2 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xFE) {
        profile.m_utf16 = true;
        const qsizetype units = (data.size() - 2) / 2;
        text.resize(units);
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(char16_t(uchar(data[2 + 2 * i]) | uchar(data[3 + 2 * i]) << 8));
    } else {
        text = codePage.Decode(data);
    }
    profile.m_lines = SplitLines(text);
    return profile;
}

ProfileFile ProfileFile::FromText(const QString& text, const CodePage& codePage) {
    ProfileFile profile(QString(), codePage);
    profile.m_lines = SplitLines(text);
    return profile;
}

std::optional<ProfileFile::Range> ProfileFile::FindSection(const QString& section) const {
    const QStringView wanted = TrimBlanks(section);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const ParsedLine line = Parse(m_lines[i]);
        if (line.kind != LineKind::Section || !SameName(line.name, wanted)) continue;
        Range range{i, i + 1};
        while (range.end < m_lines.size() && Parse(m_lines[range.end]).kind != LineKind::Section)
            ++range.end;
        return range;
    }
    return std::nullopt;
}

qsizetype ProfileFile::FindKey(const Range& range, const QString& key) const {
    const QStringView wanted = TrimBlanks(key);
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const ParsedLine line = Parse(m_lines[i]);
        if (line.kind == LineKind::Key && SameName(line.name, wanted)) return i;
    }
    return -1;
}

std::optional<QString> ProfileFile::Value(const QString& section, const QString& key) const {
    const std::optional<Range> range = FindSection(section);
    if (!range) return std::nullopt;
    const qsizetype at = FindKey(*range, key);
    if (at < 0) return std::nullopt;
    return CookValue(Parse(m_lines[at]).value);
}

QString ProfileFile::GetString(const QString& section, const QString& key,
                               const QString& defaultValue) const {
    if (std::optional<QString> value = Value(section, key)) return *value;
    return TrimTrailingBlanks(defaultValue).toString();
}

int ProfileFile::GetInt(const QString& section, const QString& key, int defaultValue) const {
    const std::optional<QString> value = Value(section, key);
    if (!value || value->isEmpty()) return defaultValue;
    QStringView s = *value;
    bool negative = false;
    if (!s.isEmpty() && (s.front() == QLatin1Char('-') || s.front() == QLatin1Char('+'))) {
        negative = s.front() == QLatin1Char('-');
        s = s.sliced(1);
    }
    long long magnitude = 0;
    constexpr long long kLimit = 1LL << 32;
    for (QChar c : s) {
        if (c.unicode() < u'0' || c.unicode() > u'9') break;
        magnitude = std::min(kLimit, magnitude * 10 + (c.unicode() - '0'));
    }
    const long long v = negative ? -magnitude : magnitude;
    return int(
        std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool ProfileFile::WriteString(const QString& section, const QString& key,
                              const std::optional<QString>& value) {
    if (!ValidSection(section) || !ValidKey(key)) return false;
    const QString name = TrimBlanks(key).toString();
    std::optional<Range> range = FindSection(section);
    if (!value) {
        if (!range) return true;
        // Equal keys would show through once the first is gone: remove them all.
        for (qsizetype at = FindKey(*range, name); at >= 0; at = FindKey(*range, name)) {
            m_lines.removeAt(at);
            --range->end;
            m_modified = true;
        }
        return true;
    }
    QString text = *value;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));

    if (!range) {
        if (!m_lines.isEmpty() && !TrimBlanks(m_lines.last()).isEmpty()) m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + TrimBlanks(section).toString() + QLatin1Char(']'));
        m_lines.append(name + QLatin1Char('=') + text);
        m_modified = true;
        return true;
    }
    const qsizetype at = FindKey(*range, name);
    if (at >= 0) {
        const QString line = Parse(m_lines[at]).name.toString() + QLatin1Char('=') + text;
        if (m_lines[at] != line) {
            m_lines[at] = line;
            m_modified = true;
        }
        return true;
    }
    qsizetype insertAt = range->header + 1;
    for (qsizetype i = range->header + 1; i < range->end; ++i)
        if (Parse(m_lines[i]).kind == LineKind::Key) insertAt = i + 1;
    m_lines.insert(insertAt, name + QLatin1Char('=') + text);
    m_modified = true;
    return true;
}

bool ProfileFile::DeleteSection(const QString& section) {
    if (!ValidSection(section)) return false;
    // Equal sections would show through once the first is gone: remove them all.
    while (std::optional<Range> range = FindSection(section)) {
        m_lines.remove(range->header, range->end - range->header);
        m_modified = true;
    }
    return true;
}

bool ProfileFile::HasSection(const QString& section) const {
    return FindSection(section).has_value();
}

QStringList ProfileFile::Sections() const {
    QStringList out;
    for (const QString& text : m_lines) {
        const ParsedLine line = Parse(text);
        if (line.kind != LineKind::Section) continue;
        const QString name = line.name.toString();
        if (!out.contains(name, Qt::CaseInsensitive)) out.append(name);
    }
    return out;
}

QStringList ProfileFile::Keys(const QString& section) const {
    QStringList out;
    const std::optional<Range> range = FindSection(section);
    if (!range) return out;
    for (qsizetype i = range->header + 1; i < range->end; ++i) {
        const ParsedLine line = Parse(m_lines[i]);
        if (line.kind != LineKind::Key) continue;
        const QString name = line.name.toString();
        if (!out.contains(name, Qt::CaseInsensitive)) out.append(name);
    }
    return out;
}

QString ProfileFile::Text() const {
    QString text;
    for (const QString& line : m_lines) text += line + QLatin1String("\r\n");
    return text;
}

QByteArray ProfileFile::Bytes() const {
    const QString text = Text();
    if (!m_utf16) return m_codePage.Encode(text);
    QByteArray out;
    out.reserve(2 + text.size() * 2);
    out.append(char(kUtf16Bom & 0xFF)).append(char(kUtf16Bom >> 8));
    for (QChar c : text) out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out;
}

bool ProfileFile::Save(QString* error) {
    if (!m_loadError.isEmpty()) {
        if (error) *error = m_loadError;
        return false;
    }
    if (m_path.isEmpty()) {
        if (error) *error = QStringLiteral("the profile has no file name");
        return false;
    }
    if (!AtomicSave(m_path, Bytes(), error)) return false;
    m_modified = false;
    return true;
}

QString GetPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& path,
                                const CodePage& codePage) {
    return ProfileFile::Load(path, codePage).GetString(section, key, defaultValue);
}

int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue,
                         const QString& path, const CodePage& codePage) {
    return ProfileFile::Load(path, codePage).GetInt(section, key, defaultValue);
}

bool WritePrivateProfileString(const QString& section, const std::optional<QString>& key,
                               const std::optional<QString>& value, const QString& path,
                               const CodePage& codePage, QString* error) {
    ProfileFile profile = ProfileFile::Load(path, codePage);
    const bool ok =
        key ? profile.WriteString(section, *key, value) : profile.DeleteSection(section);
    if (!ok) {
        if (error) *error = QStringLiteral("invalid section or key name");
        return false;
    }
    if (!profile.LoadError().isEmpty()) {
        if (error) *error = profile.LoadError();
        return false;
    }
    return !profile.IsModified() || profile.Save(error);
}
