// The CPUs the process may put to work: from its affinity mask, the CPU
// quotas of its cgroup and its parents, and the tasks already running.

#include "platform/core/cpubudget.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <thread>

namespace {

// A quota divided by its period gives a number of CPUs: 150000 over 100000 is 1.5. Surrounding
// blanks are accepted; a missing period, a zero or negative number, an exponent or a number too
// large to hold is not.
TEST(CpuBudgetTest, QuotaFilesAreReadAsTheKernelWritesThemAndNothingElse) {
    struct Case {
        const char* text;
        // Empty both when the kernel sets no limit ("max") and when the text cannot be read, so a
        // caller treats the two alike.
        std::optional<double> cpus;
    };
    for (const Case& c :
         {Case{"max 100000\n", std::nullopt}, Case{"200000 100000\n", 2.0},
          Case{"150000 100000", 1.5}, Case{"  400000   100000  \n", 4.0}, Case{"", std::nullopt},
          Case{"100000", std::nullopt}, Case{"0 100000", std::nullopt},
          Case{"-5 100000", std::nullopt}, Case{"100000 0", std::nullopt},
          Case{"abc def", std::nullopt}, Case{"1e5 100000", std::nullopt},
          Case{"99999999999999999999999 1", std::nullopt}})
        EXPECT_EQ(CpuBudget::ParseCpuMax(c.text), c.cpus) << c.text;

    // The older cgroup interface keeps quota and period in separate files and writes -1 for no
    // limit. Both texts must be valid, so an empty period gives no quota.
    EXPECT_EQ(CpuBudget::ParseCfsQuota("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(CpuBudget::ParseCfsQuota("300000\n", "100000\n"), 3.0);
    EXPECT_EQ(CpuBudget::ParseCfsQuota("50000", "100000"), 0.5);
    EXPECT_EQ(CpuBudget::ParseCfsQuota("50000", ""), std::nullopt);
    EXPECT_EQ(CpuBudget::ParseCfsQuota("x", "100000"), std::nullopt);

    // The fourth field of loadavg is running tasks over existing tasks, and the number before the
    // slash is wanted: 3 from "3/1024".
    EXPECT_EQ(CpuBudget::ParseRunnable("0.52 0.61 0.70 3/1024 4242\n"), 3);
    EXPECT_EQ(CpuBudget::ParseRunnable("28.93 24.85 15.65 31/2211 90123"), 31);
    EXPECT_EQ(CpuBudget::ParseRunnable("0.52 0.61 0.70"), std::nullopt);
    EXPECT_EQ(CpuBudget::ParseRunnable("0.52 0.61 0.70 /1024 1"), std::nullopt);
    EXPECT_EQ(CpuBudget::ParseRunnable("0.52 0.61 0.70 x/1024 1"), std::nullopt);
    EXPECT_EQ(CpuBudget::ParseRunnable(""), std::nullopt);
}

TEST(CpuBudgetTest, TheCountIsTheMaskBoundedByTheQuotasLessTheBusyCpus) {
    struct Case {
        const char* what;
        // The values below are, in order, the CPUs in the affinity mask, the quotas found, the
        // CPUs of the machine and the runnable tasks. The last includes the task that is asking,
        // so 15 runnable means 14 others.
        CpuBudget::Sources sources;
        // The mask count, lowered to the smallest quota rounded down, but at least 1: quotas of 6,
        // 3 and 8 give 3, and a quota of 0.2 still gives 1.
        int usable;
        // The share of the idle CPUs that falls to the mask, rounded to the nearest whole number
        // and at least 1. With 4 of 15 CPUs and 8 others running, 7 are idle and 4 * 7 / 15 = 1.9
        // gives 2; with 10 others, 4 * 5 / 15 = 1.3 gives 1. If the size of the machine is
        // unknown, free equals usable.
        int free;
    };
    const Case cases[] = {
        {"taskset to 4 of 15, quiet", {4, {}, 15, 1}, 4, 4},
        {"taskset to 2 of 15, quiet", {2, {}, 15, 1}, 2, 2},
        {"taskset to 1", {1, {}, 15, 1}, 1, 1},
        {"a container of 15 with a quota of 4", {15, {4.0}, 15, 1}, 4, 4},
        {"a quota of 1.5: one whole CPU", {15, {1.5}, 15, 1}, 1, 1},
        {"a quota below one CPU", {15, {0.2}, 15, 1}, 1, 1},
        {"the tightest of the cgroup and its parents", {15, {6.0, 3.0, 8.0}, 15, 1}, 3, 3},
        {"unpinned, 14 others running on 15", {15, {}, 15, 15}, 15, 1},
        {"unpinned, 28 others running on 15", {15, {}, 15, 29}, 15, 1},
        {"unpinned, 5 others running on 15", {15, {}, 15, 6}, 15, 10},
        {"taskset to 4 of 16, 8 others running", {4, {}, 16, 9}, 4, 2},
        {"taskset to 4 of 15, 7 others: 2.1 idle", {4, {}, 15, 8}, 4, 2},
        {"taskset to 4 of 15, 8 others: 1.9 idle", {4, {}, 15, 9}, 4, 2},
        {"taskset to 4 of 15, 10 others: 1.3 idle", {4, {}, 15, 11}, 4, 1},
        {"taskset to 4 of 15, the machine full", {4, {}, 15, 20}, 4, 1},
        {"nothing known", {0, {}, 0, 0}, 1, 1},
        {"no load known", {8, {}, 0, 0}, 8, 8},
    };
    for (const Case& c : cases) {
        const CpuBudget budget = CpuBudget::From(c.sources);
        EXPECT_EQ(budget.usable, c.usable) << c.what;
        EXPECT_EQ(budget.free, c.free) << c.what;
    }
}

TEST(CpuBudgetTest, TheQuotasAreFoundThroughTheProcessesCgroupAndItsParents) {
    // In a mountinfo line the fifth field is the mount point, and the file system type follows the
    // lone dash. Joining that mount point with the path from /proc/self/cgroup gives the directory
    // to search.
    const QByteArray mountsV2 =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "30 1 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec shared:4 - cgroup2 cgroup2 "
        "rw,nsdelegate\n";
    // The process's own cgroup has no limit but its parent allows 3 CPUs, so the quota is found
    // only by walking upwards.
    std::map<QByteArray, QByteArray> files = {
        {"/proc/self/cgroup", "0::/machine.slice/build.scope\n"},
        {"/proc/self/mountinfo", mountsV2},
        {"/sys/fs/cgroup/machine.slice/build.scope/cpu.max", "max 100000\n"},
        {"/sys/fs/cgroup/machine.slice/cpu.max", "300000 100000\n"},
        {"/proc/loadavg", "1.00 1.00 1.00 2/300 77\n"},
    };
    // Stands in for the file system. A path that is not in the map reads as empty, like a missing
    // file, and because files is captured by reference, changing the map changes what the next
    // ReadSources sees.
    const auto read = [&](const QByteArray& path) {
        const auto it = files.find(path);
        return it == files.end() ? QByteArray() : it->second;
    };
    CpuBudget::Sources s = CpuBudget::ReadSources(16, 16, read);
    EXPECT_EQ(s.quotas, std::vector<double>{3.0});
    EXPECT_EQ(s.runnable, 2);
    EXPECT_EQ(CpuBudget::From(s).usable, 3);
    EXPECT_EQ(CpuBudget::From(s).free, 3);

    // A cgroup namespace shows the container's own cgroup at the top.
    files["/proc/self/cgroup"] = "0::/\n";
    files["/sys/fs/cgroup/cpu.max"] = "200000 100000\n";
    // The cpu.max files of the first case are still in the map. Getting 2.0 alone shows that
    // cgroups off the process's own path are not consulted.
    s = CpuBudget::ReadSources(16, 16, read);
    EXPECT_EQ(s.quotas, std::vector<double>{2.0});

    // The first version of cgroups, the cpu controller mounted with cpuacct.
    files = {
        {"/proc/self/cgroup", "12:pids:/docker/abc\n4:cpu,cpuacct:/docker/abc\n"},
        {"/proc/self/mountinfo",
         "35 25 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid - cgroup cgroup rw,cpu,cpuacct\n"
         "36 25 0:31 / /sys/fs/cgroup/pids rw,nosuid - cgroup cgroup rw,pids\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "250000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/docker/cpu.cfs_period_us", "100000\n"},
    };
    s = CpuBudget::ReadSources(16, 16, read);
    // The path must come from the line that lists the cpu controller, not from the pids line
    // before it. 250000 over 100000 gives 2.5, and the parent's -1 adds no entry.
    EXPECT_EQ(s.quotas, std::vector<double>{2.5});
    // This map has no loadavg, and an unreadable load is reported as 0.
    EXPECT_EQ(s.runnable, 0);
    EXPECT_EQ(CpuBudget::From(s).usable, 2);

    // A mount point with a space in it, as mountinfo escapes it.
    files = {
        {"/proc/self/cgroup", "0::/a\n"},
        {"/proc/self/mountinfo", "30 1 0:26 / /sys/fs/my\\040cgroup rw - cgroup2 cgroup2 rw\n"},
        {"/sys/fs/my cgroup/a/cpu.max", "100000 100000\n"}};
    // \040 is the octal code of a space. The map holds the path with a real space, so the quota is
    // found only if the escape was decoded.
    EXPECT_EQ(CpuBudget::ReadSources(16, 16, read).quotas, std::vector<double>{1.0});

    // Damaged or foreign files give no quota rather than a wrong one.
    for (const char* mountinfo : {"", "garbage", "- cgroup2", "1 2 3 4 5 6 - ext4 /dev/x rw\n"}) {
        // The cpu.max file is present and valid at the usual place, so falling back to a guessed
        // mount point would produce a quota and fail the test.
        files = {{"/proc/self/cgroup", "0::/a\n"},
                 {"/proc/self/mountinfo", mountinfo},
                 {"/sys/fs/cgroup/a/cpu.max", "100000 100000\n"}};
        EXPECT_TRUE(CpuBudget::ReadSources(16, 16, read).quotas.empty()) << mountinfo;
    }
}

TEST(CpuBudgetTest, AThreadPinnedToOneCpuMayUseOne) {
    // On a thread of its own, so that the test's process keeps its mask.
    std::thread([] {
        cpu_set_t one;
        CPU_ZERO(&one);
        cpu_set_t mask;
        // Process id 0 means the calling thread, so both affinity calls leave the other threads
        // alone. The CPU to pin to is picked from the current mask, because the kernel may refuse
        // one the process is not allowed to use.
        ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
        int first = 0;
        while (!CPU_ISSET(first, &mask)) ++first;
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        const CpuBudget budget = CpuBudget::OfThisProcess();
        // Holds whatever the load or quotas of the test machine: the one-CPU mask caps both values
        // at 1, and neither goes below 1.
        EXPECT_EQ(budget.usable, 1);
        EXPECT_EQ(budget.free, 1);
        EXPECT_EQ(CpuBudget::ReadSources().affinityCpus, 1);
    }).join();
}

}  // namespace
