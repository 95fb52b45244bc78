#pragma once
// Ticks at a fixed period from a thread of its own, as the server's events
// arrive, until it goes: each tick is stamped by the probe on that thread and
// handed to the UI thread as the editor's relay hands its events.

#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace bench {

template <typename Window, typename Probe>
class Ticker {
public:
    Ticker(Window* window, Probe* probe, int periodMs)
        : m_window(window), m_probe(probe), m_period(periodMs) {
        m_thread = std::thread([this] { Loop(); });
    }
    ~Ticker() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

private:
    void Loop() {
        auto next = std::chrono::steady_clock::now();
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            next += m_period;
            if (m_wake.wait_until(lock, next, [this] { return m_stop; })) break;
            m_probe->Tick();
            QMetaObject::invokeMethod(
                m_window, [w = m_window] { w->OnTick(); }, Qt::QueuedConnection);
        }
    }

    Window* m_window;
    Probe* m_probe;
    std::chrono::milliseconds m_period;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

}  // namespace bench
