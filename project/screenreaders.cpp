#include "project/screenreaders.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "items/formpool.h"
#include "platform/io/recordstrings.h"

namespace {
// Below this a node loads in a few milliseconds, and what the threads hold
// besides its forms (their allocator arenas and the buffers they read from,
// some 1 MB) weighs too much against its memory.
constexpr qint64 kMinParallelBytes = qint64(3) << 20;
// More threads only wait for the memory and the kernel's page faults of
// the forms (measured on a shared 15-core machine: three beside the reading
// thread gave the shortest loads, seven were slower than one when the
// machine was busy).
constexpr unsigned kMaxThreads = 3;
// A screen's root below this size (some 80 forms) costs less to read than
// to hand on and take back: a node of many small screens read beside took
// twice as long as read in order.
constexpr qint64 kMinRootBytesApart = 8 << 10;
std::atomic<int> g_threadCount{-1};  // set for tests; -1: by size
std::atomic<qint64> g_minRootBytes{kMinRootBytesApart};
std::atomic<uint64_t> g_readBeside{0};
}  // namespace

ScreenReaders::ScreenReaders(unsigned threads, bool hugePages) {
    m_threads.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this, hugePages] { Run(hugePages); });
    } catch (const std::system_error&) {
        // Fewer threads, or none: the posting thread runs the rest.
    }
    m_maxWaiting = 4 * std::max<size_t>(m_threads.size(), 1);
}

ScreenReaders::~ScreenReaders() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads) t.join();
    // Without threads the tasks still waiting are this thread's.
    while (std::function<void()> task = Take()) task();
}

std::function<void()> ScreenReaders::Take() {
    if (m_tasks.empty()) return {};
    std::function<void()> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    return task;
}

void ScreenReaders::Post(std::function<void()> task) {
    std::unique_lock lock(m_mutex);
    while (m_tasks.size() >= m_maxWaiting) {
        std::function<void()> waiting = Take();
        lock.unlock();
        waiting();
        lock.lock();
    }
    m_tasks.push_back(std::move(task));
    // Threads busy with a task take the next one without being woken.
    const bool wake = m_idle > 0;
    lock.unlock();
    if (wake) m_work.notify_one();
}

void ScreenReaders::WaitUntil(const std::function<bool()>& done) {
    std::unique_lock lock(m_mutex);
    while (!done()) {
        if (std::function<void()> waiting = Take()) {
            lock.unlock();
            waiting();
            lock.lock();
        } else {
            m_ended.wait(lock);
        }
    }
}

void ScreenReaders::TaskEnded() {
    { const std::lock_guard lock(m_mutex); }
    m_ended.notify_all();
}

void ScreenReaders::Run(bool hugePages) {
    const FormPool::Scope pool(hugePages);
    const SharedTexts::Scope texts;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            ++m_idle;
            m_work.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
            --m_idle;
            task = Take();
            if (!task) return;
        }
        task();
    }
}

uint64_t ScreenReaders::ScreensReadBeside() {
    return g_readBeside.load(std::memory_order_relaxed);
}

void ScreenReaders::NoteScreenReadBeside() {
    g_readBeside.fetch_add(1, std::memory_order_relaxed);
}

void ScreenReaders::SetThreadCount(std::optional<unsigned> threads) {
    g_threadCount.store(threads ? int(*threads) : -1, std::memory_order_relaxed);
}

qint64 ScreenReaders::MinRootBytesApart() {
    return g_minRootBytes.load(std::memory_order_relaxed);
}

void ScreenReaders::SetMinRootBytesApart(std::optional<qint64> bytes) {
    g_minRootBytes.store(bytes ? *bytes : kMinRootBytesApart, std::memory_order_relaxed);
}

unsigned ScreenReaders::ThreadsFor(qint64 fileBytes, uint32_t screens) {
    if (const int set = g_threadCount.load(std::memory_order_relaxed); set >= 0)
        return unsigned(set);
    if (fileBytes < kMinParallelBytes) return 0;
    return ThreadsFor(fileBytes, screens, CpuBudget::OfThisProcess());
}

unsigned ScreenReaders::ThreadsFor(qint64 fileBytes, uint32_t screens, const CpuBudget& cpus) {
    if (fileBytes < kMinParallelBytes) return 0;
    // Roots that small are all read by the thread reading the file, and
    // stepping over each first made such a node slower than read in order.
    if (screens > 0 && fileBytes / screens < kMinRootBytesApart) return 0;
    // The machine's count would name every core under taskset or in a
    // container: the threads then wait for each other on the few CPUs
    // there are. Measured pinned to two and four cores and unpinned, the
    // threads won with CPUs idle and lost on a busy machine: as many as
    // there are CPUs free beside the reading thread.
    return unsigned(std::clamp(cpus.free - 1, 0, int(kMaxThreads)));
}
