#pragma once
// Makes chosen steps of the file layer fail, the same way for every user.

#include <QString>
#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/io/fileio.h"

// Fails every operation of the kinds given on a path for which `match`
// holds (any path without one), for as long as the object lives.
class InjectedFileFault : public FileFaults {
public:
    InjectedFileFault(std::initializer_list<FileOp> ops,
                      std::function<bool(const QString&)> match = {})
        : m_ops(ops), m_match(std::move(match)), m_scope(this) {}
    InjectedFileFault(FileOp op, std::function<bool(const QString&)> match = {})
        : InjectedFileFault({op}, std::move(match)) {}

    // Fails only paths that end in suffix ("main.dbg", "/Nodes/a.dbg").
    static std::function<bool(const QString&)> EndsWith(const QString& suffix) {
        return [suffix](const QString& path) { return path.endsWith(suffix); };
    }

    bool Fail(FileOp op, const QString& path) override {
        if (std::find(m_ops.begin(), m_ops.end(), op) == m_ops.end()) return false;
        std::lock_guard lock(m_mutex);
        if (m_match && !m_match(path)) return false;
        ++m_hits;
        return true;
    }
    // How many operations were made to fail.
    int Hits() const { return m_hits.load(); }

private:
    std::vector<FileOp> m_ops;
    std::function<bool(const QString&)> m_match;
    std::mutex m_mutex;
    std::atomic<int> m_hits{0};
    ScopedFileFaults m_scope;
};
