#pragma once
// Notices that the system clock was set. The wall clock and a clock that
// only runs forwards keep the same distance while nobody sets the time; a
// setting moves the wall clock alone. Checked on the emulation timer, so a
// setting made while emulation was stopped is noticed at its first tick.

#include <cstdint>
#include <optional>

class CSvAppState;

class CClockWatch {
public:
    // A setting smaller than this is taken for the jitter of reading two
    // clocks one after the other.
    static constexpr int64_t kSlackMs = 1000;

    explicit CClockWatch(const CSvAppState& state) : m_state(state) {}
    // True when the wall clock was set since the last check (either way).
    bool Check();

private:
    const CSvAppState& m_state;
    std::optional<int64_t> m_offset;
};
