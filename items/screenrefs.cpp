/*
 * Keeps a per-thread stack of the screen roots being counted; a guard pushes its root unless
 * already present and pops only what it pushed.
 */
#include "items/screenrefs.h"

#include <algorithm>
#include <vector>

namespace {
thread_local std::vector<const CObjectCtl*> t_counting;
}

ScreenCountGuard::ScreenCountGuard(const CObjectCtl* root) : m_entered(!IsCounting(root)) {
    if (m_entered) t_counting.push_back(root);
}

ScreenCountGuard::~ScreenCountGuard() {
    if (m_entered) t_counting.pop_back();
}

bool ScreenCountGuard::IsCounting(const CObjectCtl* root) {
    return std::find(t_counting.begin(), t_counting.end(), root) != t_counting.end();
}
