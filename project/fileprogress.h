#pragma once
// Progress of a long read or write of a graphic base, reported once per
// screen or library object. The reader and writer call it on the thread
// that reads; the receiver shows it (the status bar's first pane) without
// running an event loop.

#include <cstdint>

class IFileProgress {
public:
    enum class Operation { LoadNode, LoadLibrary, SaveNode, SaveLibrary };

    virtual ~IFileProgress() = default;
    virtual void BeginProgress(Operation operation) = 0;
    // done of total units of the file (bytes read, screens written).
    virtual void AdvanceProgress(uint64_t done, uint64_t total) = 0;
    // Also after a failed read or write.
    virtual void EndProgress() = 0;
};
