/*
 * Compares successive distances between two clocks; the first check only records a distance.
 */
#include "shell/clockwatch.h"

#include <cstdlib>

#include "shell/appstate.h"

bool CClockWatch::Check() {
    const int64_t offset = m_state.wallClock() - m_state.steadyClock();
    const bool set = m_offset && std::llabs(offset - *m_offset) > kSlackMs;
    m_offset = offset;
    return set;
}
