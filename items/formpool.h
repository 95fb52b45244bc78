#pragma once
// Memory for the forms of a load. A node file holds hundreds of thousands of
// small forms; taking each from malloc costs an allocation per form and a
// page fault per 4 KB of them. While a Scope lives on a thread, the forms it
// creates are placed one after another in chunks of 2 MB (on huge pages for
// a large load, where the system has them) instead.
//
// Ownership does not change: every form still has one owner that deletes it
// (a child list, an undo step, the clipboard, another node), on any thread, in
// any order. A chunk counts the forms alive in it and goes back to the system
// when the last of them is deleted and no Scope places forms in it any more;
// the space of a form deleted before that is not reused.

#include <cstddef>

class FormPool {
public:
    // Forms created on this thread while the outermost Scope lives come from
    // the pool; scopes nest.
    class Scope {
    public:
        // hugePages: a large load, whose chunks after the first lie on huge
        // pages, filled whole when opened (fewer faults, up to a chunk more
        // memory held while it loads); otherwise they are filled ahead of
        // the forms by an eighth of what the load filled so far (64 KB to a
        // chunk at a time). The outermost scope decides.
        explicit Scope(bool hugePages = false);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // From the open scope's chunk, else (no scope, too large, no memory
    // for a chunk) from ::operator new.
    static void* Allocate(std::size_t size);
    // Either kind of block that Allocate gave.
    static void Deallocate(void* block) noexcept;
    static bool Owns(const void* block) noexcept;

    // Chunks mapped now, for tests.
    static std::size_t ChunkCount() noexcept;
    static constexpr std::size_t kChunkSize = std::size_t(1) << 21;
};
