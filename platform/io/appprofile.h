#pragma once
// The application profile: the settings the editor keeps between runs, by
// section and key ("General", "DrawAttr", ...). It is a profile file at
// $XDG_CONFIG_HOME/<company>/<application>.ini, in UTF-8.
//
// Values behave as registry values: what is written is read back unchanged
// (a value with blanks at its ends or in quotes is written quoted), except
// that line breaks become blanks. Every write reloads the file, applies the
// change and saves it at once, so that two running editors do not undo each
// other's settings.

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/io/codepage.h"
#include "platform/io/profilefile.h"

class AppProfile {
public:
    static constexpr const char* kGeneralSection = "General";
    static constexpr const char* kCodePageKey = "CodePage";

    // company may name nested keys ("Maker\\Suite"); each part is a folder.
    AppProfile(const QString& company, const QString& application);
    // A profile kept in the given file.
    static AppProfile AtPath(const QString& path);
    static QString DefaultPath(const QString& company, const QString& application);

    const QString& Path() const { return m_profile.Path(); }
    // Why the last write failed to reach the disk.
    const QString& LastError() const { return m_lastError; }
    // Reads the file again.
    void Reload();

    QString GetProfileString(const QString& section, const QString& key,
                             const QString& defaultValue = QString()) const;
    int GetProfileInt(const QString& section, const QString& key, int defaultValue) const;
    // Bytes kept as hexadecimal text; nullopt when missing or not hexadecimal.
    std::optional<QByteArray> GetProfileBinary(const QString& section, const QString& key) const;

    // A null value deletes the key. False when the file could not be written.
    bool WriteProfileString(const QString& section, const QString& key,
                            const std::optional<QString>& value);
    bool WriteProfileInt(const QString& section, const QString& key, int value);
    bool WriteProfileBinary(const QString& section, const QString& key, const QByteArray& value);

    // The ANSI code page of the files: "General", "CodePage", windows-1251 by
    // default; an unknown name gives the default.
    CodePage AnsiCodePage() const;
    bool SetAnsiCodePage(const QByteArray& name);

private:
    explicit AppProfile(QString path);

    ProfileFile m_profile;
    QString m_lastError;
};
