#include "platform/io/atomicsave.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "platform/io/fileio.h"

// A save goes through these steps, each of which may fail (or be made to fail
// through the file layer's fault seam) without touching the target:
//   1. the new content goes to a temporary file beside the target, which is
//      flushed to the disk;
//   2. with a backup asked for, the previous file becomes the backup: a hard
//      link to it (or, where the file system has none, a copy through a
//      temporary file of its own) is renamed over the old backup;
//   3. the temporary file is renamed over the target.
// Renames within a folder are atomic, so whenever the process dies the folder
// holds the old target or the new one, whole, and an old or new backup.
// Temporary files that a killed save left behind carry the machine and the
// process id in their name and are removed by the next save into the same
// folder, and by the loads that call RemoveStaleSaveTemps, once that
// process is gone.

namespace {

bool Fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

QString ErrnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

QString Why(const QString& path, int code) {
    return QStringLiteral("%1: %2").arg(path, ErrnoText(code));
}

// Where a save of this machine's writes its content before it replaces the
// target: ".<name>.skenvar-save.<machine>.<pid>.<8 hex digits>", hidden,
// tied to the target, the machine and the writer, and a name no user or
// other program makes.
const QRegularExpression& TempPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.skenvar-save\\.([0-9a-f]{16})\\.([0-9]{1,10})\\.[0-9a-f]{8}$"));
    return pattern;
}

QString TempPath(const QString& path) {
    const QFileInfo info(path);
    return info.dir().filePath(
        QStringLiteral(".%1.skenvar-save.%2.%3.%4")
            .arg(info.fileName(), SaveTempMachineId(), QString::number(qint64(::getpid())))
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

// The process that wrote a temporary file of a save on this machine; 0
// when the name is not of that pattern or names another machine.
qint64 TempWriterOf(const QString& fileName) {
    const QRegularExpressionMatch m = TempPattern().match(fileName);
    if (!m.hasMatch() || m.captured(1) != SaveTempMachineId()) return 0;
    bool ok = false;
    const qint64 pid = m.captured(2).toLongLong(&ok);
    return ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid : 0;
}

// Removes the temporary files of saves into the folder whose writer is gone:
// only a name of this machine's saves says whether its process lives, so a
// file of any other name, a link, and a save of another machine sharing the
// folder are left alone.
int RemoveStaleTemps(const QString& folder) {
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral(".*.skenvar-save.*")},
                                                  QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QFileInfo& file : files) {
        const qint64 pid = TempWriterOf(file.fileName());
        if (pid == 0 || file.isSymLink()) continue;
        if (pid == qint64(::getpid())) continue;  // a save of ours on another thread
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        const QString stale = file.absoluteFilePath();
        if (FileFaultInjected(FileOp::Remove, stale)) continue;
        if (::unlink(QFile::encodeName(stale).constData()) == 0) ++removed;
    }
    return removed;
}

class TempFile {
public:
    explicit TempFile(const QString& target) : m_path(TempPath(target)) {}
    ~TempFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_kept) ::unlink(QFile::encodeName(m_path).constData());
    }
    const QString& Path() const { return m_path; }

    // Creates the file with the mode given (the umask applies to a new file's
    // default), writes data and flushes it to the disk.
    bool Write(const QByteArray& data, std::optional<mode_t> mode, QString* error) {
        return Create(mode, error) && Append(data.constData(), data.size(), error) && Finish(error);
    }

    bool Create(std::optional<mode_t> mode, QString* error) {
        const QByteArray name = QFile::encodeName(m_path);
        if (FileFaultInjected(FileOp::Create, m_path))
            return Fail(error,
                        QStringLiteral("cannot create %1: %2").arg(m_path, InjectedFaultText()));
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return Fail(error, QStringLiteral("cannot create %1").arg(Why(m_path, errno)));
        if (mode && ::fchmod(m_fd, *mode) != 0)
            return Fail(error, QStringLiteral("cannot set the mode of %1").arg(Why(m_path, errno)));
        return true;
    }

    bool Append(const char* p, qint64 left, QString* error) {
        if (FileFaultInjected(FileOp::Write, m_path))
            return Fail(error,
                        QStringLiteral("cannot write %1: %2").arg(m_path, InjectedFaultText()));
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(std::min<qint64>(left, 1 << 30)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                return Fail(
                    error,
                    QStringLiteral("cannot write %1").arg(Why(m_path, n < 0 ? errno : ENOSPC)));
            p += n;
            left -= n;
            m_written += n;
        }
        // What is written goes on to the disk while the rest is made, so
        // that the flush at the end waits for the last piece only (the
        // flush tells any fault; this only starts the writing).
        if (m_written - m_writtenBack >= kWriteBackBytes) {
            ::sync_file_range(m_fd, m_writtenBack, m_written - m_writtenBack,
                              SYNC_FILE_RANGE_WRITE);
            m_writtenBack = m_written;
        }
        return true;
    }

    // Flushes the file to the disk and closes it.
    bool Finish(QString* error) {
        if (FileFaultInjected(FileOp::Sync, m_path))
            return Fail(error,
                        QStringLiteral("cannot write %1: %2").arg(m_path, InjectedFaultText()));
        if (::fsync(m_fd) != 0)
            return Fail(error, QStringLiteral("cannot write %1").arg(Why(m_path, errno)));
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            return Fail(error, QStringLiteral("cannot write %1").arg(Why(m_path, errno)));
        return true;
    }

    // Renames the finished file over target.
    bool RenameOver(const QString& target, QString* error) {
        if (FileFaultInjected(FileOp::Rename, target))
            return Fail(error,
                        QStringLiteral("cannot replace %1: %2").arg(target, InjectedFaultText()));
        if (::rename(QFile::encodeName(m_path).constData(),
                     QFile::encodeName(target).constData()) != 0)
            return Fail(error, QStringLiteral("cannot replace %1").arg(Why(target, errno)));
        // Renaming a link over another link to the same file does nothing
        // (a backup left linked to its target by a killed save): the name
        // renamed from may still be there.
        ::unlink(QFile::encodeName(m_path).constData());
        m_kept = true;
        return true;
    }

    // A hard link to source under this file's name, for a backup without a
    // copy. False when the file system cannot link (the caller copies then).
    bool LinkTo(const QString& source) {
        if (FileFaultInjected(FileOp::Link, m_path)) return false;
        return ::link(QFile::encodeName(source).constData(),
                      QFile::encodeName(m_path).constData()) == 0;
    }

private:
    static constexpr qint64 kWriteBackBytes = qint64(512) << 10;
    QString m_path;
    int m_fd = -1;
    bool m_kept = false;
    qint64 m_written = 0;
    qint64 m_writtenBack = 0;
};

void SyncFolder(const QString& path) {
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Makes backupPath hold what path holds now.
bool MakeBackup(const QString& path, const QString& backupPath, QString* error) {
    TempFile linked(backupPath);
    if (linked.LinkTo(path)) return linked.RenameOver(backupPath, error);
    const FileReadResult old = ReadWholeFile(path, std::numeric_limits<qint64>::max() - 1);
    if (!old.Ok())
        return Fail(error, QStringLiteral("cannot read %1 for its backup").arg(old.error));
    struct stat st;
    std::optional<mode_t> mode;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) mode = st.st_mode & 07777;
    TempFile copy(backupPath);
    return copy.Write(old.data, mode, error) && copy.RenameOver(backupPath, error);
}

}  // namespace

// ----- AtomicFileWriter -----

struct AtomicFileWriter::State {
    QString path;
    std::optional<QString> backupPath;
    std::optional<TempFile> file;
    bool exists = false;
    bool failed = false;
    QString error;
};

AtomicFileWriter::AtomicFileWriter(const QString& path, const std::optional<QString>& backupPath)
    : m_s(std::make_unique<State>()) {
    m_s->backupPath = backupPath;
    // A link is followed: the file it points to is replaced, not the link.
    const QFileInfo linkInfo(path);
    m_s->path = linkInfo.isSymLink() && linkInfo.exists() ? linkInfo.canonicalFilePath() : path;
    if (m_s->path.isEmpty()) {
        Fail(&m_s->error, QStringLiteral("no file name given"));
        m_s->failed = true;
        return;
    }
    const QFileInfo info(m_s->path);
    if (info.isDir()) {
        Fail(&m_s->error, QStringLiteral("cannot replace %1: it is a folder").arg(m_s->path));
        m_s->failed = true;
        return;
    }
    if (!info.dir().exists()) {
        Fail(&m_s->error,
             QStringLiteral("cannot create %1: the folder does not exist").arg(m_s->path));
        m_s->failed = true;
        return;
    }
    // The backup is written by a save of its own, whose leftovers go too.
    if (backupPath && QFileInfo(*backupPath).absolutePath() != info.absolutePath())
        RemoveStaleTemps(QFileInfo(*backupPath).absolutePath());
    RemoveStaleTemps(info.absolutePath());
    // A replaced file keeps its permissions.
    struct stat st;
    std::optional<mode_t> mode;
    m_s->exists = ::stat(QFile::encodeName(m_s->path).constData(), &st) == 0;
    if (m_s->exists) mode = st.st_mode & 07777;
    m_s->file.emplace(m_s->path);
    m_s->failed = !m_s->file->Create(mode, &m_s->error);
}

AtomicFileWriter::~AtomicFileWriter() = default;

bool AtomicFileWriter::Write(const char* data, qint64 size) {
    if (m_s->failed) return false;
    if (size > 0 && !m_s->file->Append(data, size, &m_s->error)) m_s->failed = true;
    return !m_s->failed;
}

bool AtomicFileWriter::Commit(QString* error) {
    const auto failed = [&] {
        if (error) *error = m_s->error;
        return false;
    };
    if (m_s->failed || !m_s->file->Finish(&m_s->error)) {
        m_s->failed = true;
        return failed();
    }
    // The backup is made only once the new content is complete, and a backup
    // that cannot be made stops the save: the previous file must not be lost.
    if (m_s->backupPath && m_s->exists) {
        QString why;
        if (!MakeBackup(m_s->path, *m_s->backupPath, &why)) {
            m_s->failed = true;
            m_s->error = QStringLiteral("backup failed, %1 not replaced: %2").arg(m_s->path, why);
            return failed();
        }
    }
    if (!m_s->file->RenameOver(m_s->path, &m_s->error)) {
        m_s->failed = true;
        return failed();
    }
    SyncFolder(m_s->path);
    return true;
}

bool AtomicSave(const QString& path, const QByteArray& data, QString* error,
                const std::optional<QString>& backupPath) {
    AtomicFileWriter writer(path, backupPath);
    writer.Write(data.constData(), data.size());
    return writer.Commit(error);
}

QString UnderscoreBackupPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.left(slash + 1) + QLatin1Char('_') + path.mid(slash + 1);
}

int RemoveStaleSaveTemps(const QString& folder) {
    return RemoveStaleTemps(folder);
}

const QString& SaveTempMachineId() {
    static const QString id = [] {
        // The machine id of systemd or D-Bus, else the host id; hashed, so
        // that a shared folder does not show the machine's own id, which
        // other uses keep confidential.
        QByteArray machine;
        for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            QFile f(QString::fromLatin1(file));
            if (f.open(QIODevice::ReadOnly)) machine = f.read(256).trimmed();
            if (!machine.isEmpty()) break;
        }
        if (machine.isEmpty())
            machine = QByteArray::number(qint64(::gethostid())) + ' ' +
                      QSysInfo::machineHostName().toUtf8();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(QByteArrayLiteral("skenvar save temporary\n"));
        hash.addData(machine);
        return QString::fromLatin1(hash.result().left(8).toHex());
    }();
    return id;
}
