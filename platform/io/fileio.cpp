#include "platform/io/fileio.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// Installed fault sources; the count lets a file operation skip the lock
// when there are none, which is always so outside tests.
std::atomic<int> g_faultCount{0};
std::mutex g_faultMutex;
std::vector<FileFaults*> g_faults;

FileReadResult Failed(FileReadStatus status, const QString& path, const QString& why) {
    FileReadResult out;
    out.status = status;
    out.reason = why;
    out.error = QStringLiteral("%1: %2").arg(path, why);
    return out;
}

// Whether the system gives huge pages only to memory that asks for them.
bool HugePagesOnRequest() {
    static const bool onRequest = [] {
        QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("[madvise]");
    }();
    return onRequest;
}

// A large buffer is filled with far fewer page faults on huge pages. It may
// lie in the allocator's heap, so its range is set back afterwards to what
// the system gives unasked (no huge pages) for what the heap puts there later.
class HugePagesWhileFilling {
public:
    HugePagesWhileFilling(char* data, qint64 size) {
        constexpr std::uintptr_t kHuge = std::uintptr_t(1) << 21;
        if (size < qint64(2 * kHuge) || !HugePagesOnRequest()) return;
        const auto start = reinterpret_cast<std::uintptr_t>(data);
        const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
        const std::uintptr_t last = (start + std::uintptr_t(size)) & ~(kHuge - 1);
        if (last <= first) return;
        if (madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0)
            m_start = reinterpret_cast<void*>(first), m_length = last - first;
    }
    ~HugePagesWhileFilling() {
        if (m_length) madvise(m_start, m_length, MADV_NOHUGEPAGE);
    }
    HugePagesWhileFilling(const HugePagesWhileFilling&) = delete;
    HugePagesWhileFilling& operator=(const HugePagesWhileFilling&) = delete;

private:
    void* m_start = nullptr;
    std::size_t m_length = 0;
};

FileReadResult Read(const QString& path, qint64 maxBytes, bool wholeFile, bool hugePages = true) {
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return Failed(FileReadStatus::Missing, path, QStringLiteral("no such file"));
    if (FileFaultInjected(FileOp::Read, path))
        return Failed(FileReadStatus::Unreadable, path, InjectedFaultText());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failed(FileReadStatus::Unreadable, path, file.errorString());
    const qint64 bound = std::max<qint64>(maxBytes, 0);
    if (wholeFile && file.size() > bound)
        return Failed(
            FileReadStatus::TooLarge, path,
            QStringLiteral("%1 bytes are more than the %2 allowed").arg(file.size()).arg(bound));
    // Read to the end, which may lie past the size seen at the start for a
    // file that grows meanwhile; one byte more than allowed tells that.
    // Straight into one buffer of the size seen at the start: no chunk is
    // allocated and copied again.
    QByteArray data;
    const qint64 limit = wholeFile ? bound + 1 : bound;
    data.resize(qsizetype(std::min(limit, file.size())));
    // Ends before the buffer can move.
    std::optional<HugePagesWhileFilling> huge;
    if (hugePages) huge.emplace(data.data(), data.size());
    qint64 got = 0;
    while (got < limit) {
        if (got == data.size()) {
            // As much as the size said: one more byte tells whether it grew.
            char probe = 0;
            const qint64 n = file.read(&probe, 1);
            if (n < 0 || file.error() != QFileDevice::NoError)
                return Failed(FileReadStatus::Unreadable, path, file.errorString());
            if (n == 0) break;
            huge.reset();
            data.resize(qsizetype(std::min(limit, std::max<qint64>(got * 2, got + 65536))));
            data.data()[got++] = probe;
            continue;
        }
        const qint64 want = std::min<qint64>(data.size() - got, qint64(1) << 24);
        const qint64 n = file.read(data.data() + got, want);
        if (n < 0 || file.error() != QFileDevice::NoError)
            return Failed(FileReadStatus::Unreadable, path, file.errorString());
        if (n == 0) break;
        got += n;
    }
    huge.reset();
    data.resize(qsizetype(got));
    if (wholeFile && data.size() > bound)
        return Failed(FileReadStatus::TooLarge, path,
                      QStringLiteral("more than the %1 bytes allowed").arg(bound));
    FileReadResult out;
    out.status = FileReadStatus::Ok;
    out.data = std::move(data);
    return out;
}

}  // namespace

ScopedFileFaults::ScopedFileFaults(FileFaults* faults) : m_faults(faults) {
    std::lock_guard lock(g_faultMutex);
    g_faults.push_back(faults);
    ++g_faultCount;
}

ScopedFileFaults::~ScopedFileFaults() {
    std::lock_guard lock(g_faultMutex);
    g_faults.erase(std::find(g_faults.begin(), g_faults.end(), m_faults));
    --g_faultCount;
}

bool FileFaultInjected(FileOp op, const QString& path) {
    if (g_faultCount.load() == 0) return false;
    std::lock_guard lock(g_faultMutex);
    bool fail = false;
    // Every source hears of the operation, so that their counts are right.
    for (FileFaults* faults : g_faults) fail = faults->Fail(op, path) || fail;
    return fail;
}

QString InjectedFaultText() {
    return QStringLiteral("input/output error (injected)");
}

FileReadResult ReadWholeFile(const QString& path, qint64 maxBytes) {
    return Read(path, maxBytes, true);
}

namespace {

class FileSource final : public BinaryReader::Source {
public:
    explicit FileSource(std::unique_ptr<QFile> file) : m_file(std::move(file)) {}
    qint64 ReadAt(qint64 offset, char* dst, qint64 n) override {
        for (;;) {
            const ssize_t got = ::pread(m_file->handle(), dst, size_t(n), off_t(offset));
            if (got >= 0) return qint64(got);
            if (errno == EINTR) continue;
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return -1;
        }
    }
    QString ErrorText() const override {
        return QStringLiteral("cannot read %1: %2").arg(m_file->fileName(), m_error);
    }

private:
    std::unique_ptr<QFile> m_file;
    QString m_error;
};

}  // namespace

FileStreamResult OpenFileStream(const QString& path, qint64 maxBytes, const QString& name,
                                const RecordFormat& format) {
    FileStreamResult out;
    const auto failed = [&](FileReadStatus status, const QString& why) {
        static_cast<FileReadResult&>(out) = Failed(status, path, why);
        return out;
    };
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return failed(FileReadStatus::Missing, QStringLiteral("no such file"));
    if (FileFaultInjected(FileOp::Read, path))
        return failed(FileReadStatus::Unreadable, InjectedFaultText());
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return failed(FileReadStatus::Unreadable, file->errorString());
    const qint64 size = file->size();
    const qint64 bound = std::max<qint64>(maxBytes, 0);
    if (size > bound)
        return failed(FileReadStatus::TooLarge,
                      QStringLiteral("%1 bytes are more than the %2 allowed").arg(size).arg(bound));
    out.status = FileReadStatus::Ok;
    out.reader.emplace(std::make_shared<FileSource>(std::move(file)), size, name, format);
    return out;
}

FileReadResult ReadFileHead(const QString& path, qint64 maxBytes) {
    return Read(path, maxBytes, false);
}

bool IsExistingFile(const QString& path) {
    return QFileInfo(path).isFile();
}
