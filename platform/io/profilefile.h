#pragma once
// A profile (ini) file with the semantics of the Windows profile functions:
// sections and keys are case-insensitive, values are raw text, and an update
// changes only the line it concerns, so comments, unknown lines and the order
// of everything else survive a rewrite.
//
// Reading: "[name]" starts a section; "key=value" lines inside a section are
// keys (the first of equal keys counts; the first of equal sections counts);
// ';' lines are comments; lines before the first section and lines without
// '=' are kept but hold no key. A value is the text after the first '=',
// without blanks around it and without one pair of surrounding double or
// single quotes.
//
// The file text is in the ANSI code page (a file that starts with a UTF-16
// little-endian byte order mark is read and written as UTF-16). Lines may end
// with LF or CRLF; they are written with CRLF.

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/io/codepage.h"

class ProfileFile {
public:
    // Larger files are refused as unreadable.
    static constexpr qint64 kMaxFileSize = qint64(16) << 20;

    ProfileFile() = default;
    // An empty profile that Save writes to path.
    explicit ProfileFile(QString path, CodePage codePage = CodePage());

    // A missing file reads as empty. A file that exists but cannot be read
    // also reads as empty, with LoadError set, and Save then refuses to
    // replace it.
    static ProfileFile Load(const QString& path, const CodePage& codePage = CodePage());
    // A profile from file text (no file behind it until Save gets a path).
    static ProfileFile FromText(const QString& text, const CodePage& codePage = CodePage());
    // A profile from the bytes of a file, decoded as Load decodes them.
    static ProfileFile FromBytes(const QByteArray& data, const CodePage& codePage = CodePage());

    const QString& Path() const { return m_path; }
    void SetPath(const QString& path) { m_path = path; }
    const CodePage& GetCodePage() const { return m_codePage; }
    const QString& LoadError() const { return m_loadError; }
    bool IsModified() const { return m_modified; }

    // The value of a key, nullopt when the section or the key is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    // GetPrivateProfileString: the value, or the default without its
    // trailing blanks.
    QString GetString(const QString& section, const QString& key,
                      const QString& defaultValue = QString()) const;
    // GetPrivateProfileInt: the leading decimal digits of the value with an
    // optional sign ("12ab" gives 12, "ab" gives 0, out of range saturates);
    // the default when the key is missing or its value is empty.
    int GetInt(const QString& section, const QString& key, int defaultValue) const;

    // WritePrivateProfileString: replaces the value of an existing key on its
    // line, adds a new key after the last key of its section, and a new
    // section at the end of the file. A null value deletes the key. Line
    // breaks in the value become blanks. Refused (false): an empty key, a key
    // with '=' or starting with ';' or '[', a section with ']', line breaks
    // in either.
    bool WriteString(const QString& section, const QString& key,
                     const std::optional<QString>& value);
    // Removes the section, its keys and the lines inside it.
    bool DeleteSection(const QString& section);

    bool HasSection(const QString& section) const;
    // Names as written, in file order, each once.
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;

    // The whole text with CRLF line ends, and its bytes as Save writes them.
    QString Text() const;
    QByteArray Bytes() const;

    // Writes the file through AtomicSave.
    bool Save(QString* error = nullptr);

private:
    struct Range {
        qsizetype header = -1;  // line of "[name]"
        qsizetype end = -1;     // first line after the section
    };
    std::optional<Range> FindSection(const QString& section) const;
    qsizetype FindKey(const Range& range, const QString& key) const;

    QString m_path;
    CodePage m_codePage;
    QStringList m_lines;
    QString m_loadError;
    bool m_utf16 = false;
    bool m_modified = false;
};

// The profile functions on a file named by its path; each call loads the
// file, and the writer saves it at once.
QString GetPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& path,
                                const CodePage& codePage = CodePage());
int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue,
                         const QString& path, const CodePage& codePage = CodePage());
// A null key deletes the section; a null value deletes the key.
bool WritePrivateProfileString(const QString& section, const std::optional<QString>& key,
                               const std::optional<QString>& value, const QString& path,
                               const CodePage& codePage = CodePage(), QString* error = nullptr);
