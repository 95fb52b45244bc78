/*
 * Works out a CPU count in two stages: ReadSources gathers the affinity mask, the online count,
 * the cgroup quotas and the load, and From turns those numbers into a result without touching the
 * system. The /proc and cgroup files are read through a FileReader, so the same parsing runs on
 * supplied text. A source that cannot be read becomes 0 or adds no quota, which From takes as
 * unknown or as no limit, so a failure gives a rougher count and not an error.
 */
#include "platform/core/cpubudget.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QList>
#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// The files read here are a line or a few dozen; anything longer is cut.
constexpr qsizetype kMaxFileBytes = qsizetype(1) << 20;

// A file that cannot be opened gives empty bytes, the same as an empty file; a read error keeps
// what came before it.
QByteArray ReadSmallFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, n);
        // Tested after the append, so the result may pass the limit by less than one buffer.
        if (out.size() >= kMaxFileBytes) break;
    }
    ::close(fd);
    return out;
}

// The whole text must be one decimal number, apart from white space such as the newline that ends
// kernel files; a value too large for 64 bits also gives nullopt.
std::optional<qint64> ParseInteger(QByteArrayView text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

int AffinityCpus() {
    // The mask may be wider than cpu_set_t on a machine of many CPUs.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) return 0;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int got = sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0) return count;
        // EINVAL means the buffer is narrower than the kernel's mask, so only that error goes
        // round again at double the width; others leave the count unknown.
        if (errno != EINVAL) return 0;
    }
    return 0;
}

// A mount point of /proc/self/mountinfo: octal escapes (\040 a space) undone.
QByteArray Unescaped(QByteArrayView field) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape needs three octal digits within the field: \040 gives 0*64 + 4*8 + 0 = 32. A
        // backslash without them is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
            octal(field[i + 2]) && octal(field[i + 3])) {
            out.append(
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.append(field[i]);
    }
    return out;
}

struct CgroupMount {
    QByteArray root;  // the cgroup path the mount shows at its top
    QByteArray mountPoint;
};

// The mount of the unified hierarchy (v2), or of the v1 hierarchy holding
// the cpu controller.
std::optional<CgroupMount> FindMount(const QByteArray& mountinfo, bool v2) {
    for (const QByteArray& line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // A varying number of optional fields precedes the lone dash, so the type and the options
        // are found relative to it, while root and mount point keep the fixed places 3 and 4.
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        if (dash < 5 || dash + 1 >= fields.size()) continue;
        const QByteArray& type = fields[dash + 1];
        if (v2 ? type != "cgroup2" : type != "cgroup") continue;
        if (!v2) {
            const QByteArray& options = fields.size() > dash + 3 ? fields[dash + 3] : QByteArray();
            // Whole names are compared, so cpuset or cpuacct does not pass for cpu.
            if (!options.split(',').contains(QByteArray("cpu"))) continue;
        }
        return CgroupMount{Unescaped(fields[3]), Unescaped(fields[4])};
    }
    return std::nullopt;
}

// The folder of the process's cgroup under the mount, and of each parent
// up to the mount's top, the process's own first.
std::vector<QByteArray> CgroupFolders(const CgroupMount& mount, QByteArray path) {
    // With root /box/a, the path /box/a/job becomes /job and /box/a itself becomes empty, the
    // mount's top. The added slash keeps /box/ab from matching.
    if (mount.root != "/" && (path == mount.root || path.startsWith(mount.root + '/')))
        path = path.mid(mount.root.size());
    else if (mount.root != "/")
        path.clear();  // outside what the mount shows: its top is ours
    std::vector<QByteArray> folders;
    for (;;) {
        while (path.endsWith('/')) path.chop(1);
        // For /a/b this adds the mount point with /a/b, then with /a, then alone. The push comes
        // before the test for an empty path, so the top is included; the size test bounds a very
        // deep path.
        folders.push_back(mount.mountPoint + path);
        if (path.isEmpty() || folders.size() > 64) break;
        const qsizetype slash = path.lastIndexOf('/');
        path = slash < 0 ? QByteArray() : path.left(slash);
    }
    return folders;
}

std::vector<double> CgroupQuotas(const CpuBudget::FileReader& read) {
    std::vector<double> quotas;
    const QByteArray cgroups = read("/proc/self/cgroup");
    if (cgroups.isEmpty()) return quotas;
    const QByteArray mountinfo = read("/proc/self/mountinfo");
    for (const QByteArray& line : cgroups.split('\n')) {
        // "hierarchy:controllers:path"; the unified hierarchy is "0::path".
        const qsizetype first = line.indexOf(':');
        // Only the first two colons divide the line, since the path may hold colons of its own.
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0) continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const QByteArray path = line.mid(second + 1);
        const bool v2 = line.left(first) == "0" && controllers.isEmpty();
        if (!v2 && !controllers.split(',').contains(QByteArray("cpu"))) continue;
        const std::optional<CgroupMount> mount = FindMount(mountinfo, v2);
        if (!mount) continue;
        for (const QByteArray& folder : CgroupFolders(*mount, path)) {
            // A folder without these files reads as empty text, parses to nullopt and adds no
            // quota.
            const std::optional<double> quota =
                v2 ? CpuBudget::ParseCpuMax(read(folder + "/cpu.max"))
                   : CpuBudget::ParseCfsQuota(read(folder + "/cpu.cfs_quota_us"),
                                              read(folder + "/cpu.cfs_period_us"));
            if (quota) quotas.push_back(*quota);
        }
    }
    return quotas;
}

}  // namespace

std::optional<double> CpuBudget::ParseCpuMax(QByteArrayView text) {
    const QList<QByteArray> fields = QByteArray(text.data(), text.size()).simplified().split(' ');
    // "max" means no limit; "150000 100000" gives 1.5.
    if (fields.size() != 2 || fields[0] == "max") return std::nullopt;
    const std::optional<qint64> quota = ParseInteger(fields[0]);
    const std::optional<qint64> period = ParseInteger(fields[1]);
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    return double(*quota) / double(*period);
}

std::optional<double> CpuBudget::ParseCfsQuota(QByteArrayView quotaText,
                                               QByteArrayView periodText) {
    const std::optional<qint64> quota = ParseInteger(quotaText);
    const std::optional<qint64> period = ParseInteger(periodText);
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    return double(*quota) / double(*period);
}

std::optional<int> CpuBudget::ParseRunnable(QByteArrayView loadavg) {
    const QList<QByteArray> fields =
        QByteArray(loadavg.data(), loadavg.size()).simplified().split(' ');
    if (fields.size() < 4) return std::nullopt;
    const qsizetype slash = fields[3].indexOf('/');
    // For "3/1024" the slash is at 1 and the part before it is 3; a slash at 0 leaves no number to
    // read.
    if (slash <= 0) return std::nullopt;
    const std::optional<qint64> running = ParseInteger(QByteArrayView(fields[3]).first(slash));
    // The upper bound keeps the conversion to int in range.
    if (!running || *running < 0 || *running > (1 << 24)) return std::nullopt;
    return int(*running);
}

CpuBudget CpuBudget::From(const Sources& s) {
    CpuBudget budget;
    // Without a mask the online count stands in, and without either the count is 1.
    const int span = s.affinityCpus > 0 ? s.affinityCpus : std::max(s.onlineCpus, 1);
    int usable = span;
    // The tightest quota wins. Each is rounded down but not below one CPU: 2.5 gives 2 and 0.5
    // gives 1. The small addition keeps a quotient just under a whole number from losing a CPU.
    for (const double quota : s.quotas)
        if (quota > 0) usable = std::min(usable, std::max(1, int(std::floor(quota + 1e-9))));
    budget.usable = std::max(usable, 1);
    budget.free = budget.usable;
    if (s.runnable > 0 && s.onlineCpus > 0) {
        // The other tasks running now are taken as spread over the machine:
        // of the CPUs the mask allows, a share as large as the mask's is busy.
        const int others = s.runnable - 1;
        const int idle = std::max(0, s.onlineCpus - others);
        // With 16 online, a mask of 4 and 7 runnable, 6 others leave 10 idle; the share is 40, and
        // (40 + 8) / 16 rounds 2.5 to 3. The product is taken in 64 bits so that large counts
        // cannot overflow.
        const qint64 share = qint64(idle) * std::min(span, s.onlineCpus);
        const int idleInSpan = int((share + s.onlineCpus / 2) / s.onlineCpus);
        // A quota may have put usable below the idle CPUs of the mask, so the result is capped by
        // it.
        budget.free = std::clamp(idleInSpan, 1, budget.usable);
    }
    return budget;
}

CpuBudget::Sources CpuBudget::ReadSources(int affinityCpus, int onlineCpus,
                                          const FileReader& read) {
    Sources s;
    s.affinityCpus = std::max(affinityCpus, 0);
    s.onlineCpus = std::max(onlineCpus, 0);
    s.quotas = CgroupQuotas(read);
    s.runnable = ParseRunnable(read("/proc/loadavg")).value_or(0);
    return s;
}

CpuBudget::Sources CpuBudget::ReadSources() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which is passed on as 0, unknown.
    return ReadSources(AffinityCpus(), online > 0 && online < (1 << 20) ? int(online) : 0,
                       ReadSmallFile);
}

CpuBudget CpuBudget::OfThisProcess() {
    return From(ReadSources());
}
