#pragma once
// The threads that read the screens of a node beside the thread reading the
// file. Each runs the tasks handed to it in turn, its forms placed in a form
// pool of its own (items/formpool.h) for its whole life. The threads end
// with the object, once every task handed on has run.

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/cpubudget.h"

class ScreenReaders {
public:
    // hugePages as FormPool::Scope. Threads the system refuses are not
    // made; the tasks then run on the thread that posts or waits.
    ScreenReaders(unsigned threads, bool hugePages);
    ~ScreenReaders();
    ScreenReaders(const ScreenReaders&) = delete;
    ScreenReaders& operator=(const ScreenReaders&) = delete;

    // Hands a task on. While more than the threads can soon take are
    // waiting, the caller runs waiting tasks itself first (what the tasks
    // read stays a little ahead only, and a busy machine that leaves the
    // threads no time still gets the work done).
    void Post(std::function<void()> task);
    // Until done() holds (looked at under the lock that TaskEnded takes),
    // runs waiting tasks, else waits for a task to tell its end.
    void WaitUntil(const std::function<bool()>& done);
    // Tells waiters that a task's state changed; a task calls it last.
    void TaskEnded();

    // How many threads a load of a file of this size holding about this
    // many screens (0: not known) should use beside the one reading it, on
    // the CPUs the process has free now: 0 for a small file, a node of
    // small screens or no CPU free beside the reading thread.
    static unsigned ThreadsFor(qint64 fileBytes, uint32_t screens = 0);
    static unsigned ThreadsFor(qint64 fileBytes, uint32_t screens, const CpuBudget& cpus);
    // For tests and the benchmarks: the threads every load uses beside its
    // own, whatever its size; nullopt: by the file's size again.
    static void SetThreadCount(std::optional<unsigned> threads);
    // The size from which a screen's root is handed on; smaller ones are
    // read by the thread reading the file. For tests and the fuzz target:
    // nullopt gives the size chosen for speed again.
    static qint64 MinRootBytesApart();
    static void SetMinRootBytesApart(std::optional<qint64> bytes);
    // Screens whose roots were read on these threads, since the start.
    static uint64_t ScreensReadBeside();
    static void NoteScreenReadBeside();

private:
    void Run(bool hugePages);
    // Takes the next waiting task, if any; the caller holds the lock.
    std::function<void()> Take();

    std::mutex m_mutex;
    std::condition_variable m_work;   // a task waits, or the end
    std::condition_variable m_ended;  // a task ended
    std::deque<std::function<void()>> m_tasks;
    size_t m_maxWaiting = 1;
    unsigned m_idle = 0;  // threads waiting for a task
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
