#pragma once
// How many CPUs the process can put to work at once. The machine's count
// (std::thread::hardware_concurrency) is the wrong one under taskset or in a
// container limited to a few cores: it names every core of the machine.
// Here the count is the CPUs the affinity mask allows, bounded by the CPU
// quota of the process's cgroup and of its parents, and of those the ones
// that no other task is running on at the moment.

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <optional>
#include <vector>

struct CpuBudget {
    // What the count is taken from, as read from the system.
    struct Sources {
        // CPUs in the affinity mask (sched_getaffinity); 0 when unknown.
        int affinityCpus = 0;
        // The CPU quotas (in CPUs, 1.5 for 150 ms a 100 ms period) of the
        // process's cgroup and of its parents that set one.
        std::vector<double> quotas;
        // CPUs online; 0 when unknown.
        int onlineCpus = 0;
        // Tasks running or waiting to run on the machine now, the caller
        // included; 0 when unknown.
        int runnable = 0;
    };

    // CPUs the process may run on at once; at least 1.
    int usable = 1;
    // Of those, about how many no other task would take from it now (the
    // other tasks running taken as spread over the machine); at least 1,
    // the caller's own.
    int free = 1;

    static CpuBudget From(const Sources& sources);
    // From this process and the system now (a few small files of /proc and
    // /sys are read).
    static CpuBudget OfThisProcess();
    static Sources ReadSources();
    // The same from the affinity and online counts given and the files that
    // read gives for a path (/proc/self/cgroup, /proc/self/mountinfo, the
    // cgroups' cpu.max or cpu.cfs_quota_us and cpu.cfs_period_us,
    // /proc/loadavg); empty for a file that is not there.
    using FileReader = std::function<QByteArray(const QByteArray& path)>;
    static Sources ReadSources(int affinityCpus, int onlineCpus, const FileReader& read);

    // The file formats, read defensively (nullopt for anything else):
    // cgroup v2 cpu.max ("max 100000", "150000 100000"),
    static std::optional<double> ParseCpuMax(QByteArrayView text);
    // cgroup v1 cpu.cfs_quota_us and cpu.cfs_period_us (a quota of -1 is none),
    static std::optional<double> ParseCfsQuota(QByteArrayView quota, QByteArrayView period);
    // /proc/loadavg's fourth field ("0.52 0.61 0.70 3/1024 4242"): running tasks.
    static std::optional<int> ParseRunnable(QByteArrayView loadavg);
};
