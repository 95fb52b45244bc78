#include "platform/io/atomicsave.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool Fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

// Opens the temporary file and writes the whole content into it.
bool Begin(QSaveFile& file, const QByteArray& data, QString* error) {
    if (!file.open(QIODevice::WriteOnly))
        return Fail(
            error, QStringLiteral("cannot create %1: %2").arg(file.fileName(), file.errorString()));
    if (file.write(data) != data.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(file.fileName(), why));
    }
    return true;
}

bool Commit(QSaveFile& file, QString* error) {
    if (file.commit()) return true;
    return Fail(error,
                QStringLiteral("cannot replace %1: %2").arg(file.fileName(), file.errorString()));
}

}  // namespace

bool AtomicSave(const QString& path, const QByteArray& data, QString* error,
                const std::optional<QString>& backupPath) {
    if (path.isEmpty()) return Fail(error, QStringLiteral("no file name given"));
    QSaveFile file(path);
    if (!Begin(file, data, error)) return false;
    // The backup is made only once the new content is complete, and a backup
    // that cannot be made stops the save: the previous file must not be lost.
    if (backupPath && QFileInfo::exists(path)) {
        QFile previous(path);
        if (!previous.open(QIODevice::ReadOnly)) {
            const QString why = previous.errorString();
            file.cancelWriting();
            return Fail(error, QStringLiteral("cannot read %1 for its backup: %2").arg(path, why));
        }
        const QByteArray old = previous.readAll();
        if (previous.error() != QFileDevice::NoError) {
            const QString why = previous.errorString();
            file.cancelWriting();
            return Fail(error, QStringLiteral("cannot read %1 for its backup: %2").arg(path, why));
        }
        QSaveFile backup(*backupPath);
        QString why;
        if (!Begin(backup, old, &why) || !Commit(backup, &why)) {
            file.cancelWriting();
            return Fail(error, QStringLiteral("backup failed, %1 not replaced: %2").arg(path, why));
        }
    }
    return Commit(file, error);
}

QString UnderscoreBackupPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.left(slash + 1) + QLatin1Char('_') + path.mid(slash + 1);
}
