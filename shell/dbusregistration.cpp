/*
 * Builds, writes and removes the D-Bus activation file that lets the session bus start the program
 * on demand. RegisterServer gets its text from ServiceFileText, which quotes the path through
 * QuoteExecArgument, and saves it in the folder the caller passes. No state is kept between calls;
 * a refusal comes back as false or an empty string.
 */
#include "shell/dbusregistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/io/atomicsave.h"
#include "platform/io/fileio.h"
#include "shell/dbusadaptors.h"

namespace dbusregistration {

QString ServicesFolder(const QProcessEnvironment& env) {
    QString data = env.value(QStringLiteral("XDG_DATA_HOME"));
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) {
        const QString home = env.value(QStringLiteral("HOME"));
        // An empty result is refused by both RegisterServer and UnregisterServer, so a missing
        // home never turns into a relative path.
        if (home.isEmpty() || !QDir::isAbsolutePath(home)) return QString();
        data = home + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(data + QStringLiteral("/dbus-1/services"));
}

QString QuoteExecArgument(const QString& argument) {
    // Inside single quotes the bus's parser keeps every character as it is;
    // a single quote itself ends the quote, is escaped, and a new one begins.
    QString quoted = argument;
    // The backslash added here must itself be doubled, so the doubling comes last: /opt/it's
    // becomes '/opt/it'\''s' and then '/opt/it'\\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    quoted = u'\'' + quoted + u'\'';
    // The file is read as a key file first, where a backslash escapes the
    // character after it.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return quoted;
}

QString ServiceFileText(const QString& program) {
    if (program.isEmpty() || !QDir::isAbsolutePath(program)) return QString();
    // A line break in the path would end the Exec line early and leave the rest as a line of its
    // own.
    for (const QChar c : program)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return QString();
    return QStringLiteral("[D-BUS Service]\nName=") + servedbus::kService +
           QStringLiteral("\nExec=") + QuoteExecArgument(program) + u' ' + kActivationSwitch +
           u'\n';
}

bool RegisterServer(const QString& program, const QString& folder, QString* error) {
    const QString text = ServiceFileText(program);
    // Checked before the folder is made, so a refused path leaves nothing on disk.
    if (text.isEmpty()) {
        if (error) *error = QStringLiteral("the program's path cannot be named: %1").arg(program);
        return false;
    }
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    return AtomicSave(QDir(folder).filePath(kServiceFileName), text.toUtf8(), error);
}

bool UnregisterServer(const QString& folder, QString* error) {
    if (folder.isEmpty()) {
        if (error) *error = QStringLiteral("no services folder");
        return false;
    }
    const QString path = QDir(folder).filePath(kServiceFileName);
    if (!QFileInfo::exists(path)) return true;
    if (FileFaultInjected(FileOp::Remove, path) || !QFile::remove(path)) {
        if (error) *error = QStringLiteral("cannot remove %1").arg(path);
        return false;
    }
    return true;
}

}  // namespace dbusregistration
