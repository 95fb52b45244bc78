#include "items/formpool.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define SKV_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKV_POOL_ASAN 1
#endif
#endif
#ifndef SKV_POOL_ASAN
#define SKV_POOL_ASAN 0
#endif

#if SKV_POOL_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr std::size_t kChunkSize = FormPool::kChunkSize;
constexpr unsigned kChunkShift = 21;
static_assert(std::size_t(1) << kChunkShift == kChunkSize);
// Larger blocks would leave too much of a chunk unused.
constexpr std::size_t kMaxBlock = 16 * 1024;
constexpr std::size_t kPageSize = 4096;
// Under AddressSanitizer each block keeps its size in a poisoned header in
// front of it and a poisoned gap behind it: an overrun into a neighbour, a
// use after delete (the space is never reused) and a double delete are
// caught as they are with ::operator new.
constexpr std::size_t kGuard = SKV_POOL_ASAN ? 16 : 0;

void Poison(const void* p, std::size_t size) {
#if SKV_POOL_ASAN
    ASAN_POISON_MEMORY_REGION(p, size);
#else
    (void)p, (void)size;
#endif
}

void Unpoison(const void* p, std::size_t size) {
#if SKV_POOL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
    (void)p, (void)size;
#endif
}
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14; older kernels refuse it
#endif

// The chunks' start addresses, one bit per 2 MB of the 47-bit user address
// space (8 MB of address space, reserved without backing; only the pages
// near the chunks are ever touched). It tells a block of the pool from one
// of ::operator new without a header on each block.
constexpr std::size_t kSlots = std::size_t(1) << (47 - kChunkShift);
constexpr std::size_t kSlotWords = kSlots / 64;
std::atomic<std::uint64_t*> g_slots{nullptr};
std::once_flag g_slotsOnce;
std::atomic<std::size_t> g_chunkCount{0};

// While a chunk is open for placing, its count holds this bias on top of
// the blocks freed, so that frees on other threads cannot take it to zero;
// the blocks placed are added when it is sealed.
constexpr std::int64_t kOpenBias = std::int64_t(1) << 40;

struct alignas(64) ChunkHeader {
    std::atomic<std::int64_t> live;
};

struct Cursor {
    // What the placing of a block reads first, together.
    char* next = nullptr;
    // Blocks end at most here without more work: the chunk's end, or how
    // far it is filled; null without a chunk.
    char* ready = nullptr;
    std::int64_t placed = 0;
    int depth = 0;
    int chunksOpened = 0;    // by the outermost scope
    bool hugePages = false;  // the outermost scope's
    ChunkHeader* chunk = nullptr;
    char* end = nullptr;
    // Without huge pages a chunk is filled ahead of the blocks, a step at a
    // time; null: nothing left to fill (or a chunk filled whole).
    char* filled = nullptr;
    std::size_t filledTotal = 0;  // by the outermost scope, over its chunks
};
thread_local Cursor t_cursor;

// How far ahead a chunk is filled: a sixteenth of what the load filled
// before, from 16 KB up to 256 KB, so that a load makes one call for many
// pages rather than a fault for each, and holds little more than its
// blocks use while it runs (a small node's forms weigh most against it).
constexpr std::size_t kMinFillStep = std::size_t(16) << 10;
constexpr std::size_t kMaxFillStep = std::size_t(256) << 10;
constexpr std::size_t kFillShare = 16;

#if SKV_POOL_ASAN
// Chunks gone, oldest first, kept reserved and poisoned.
constexpr std::size_t kRetiredKept = 16;
std::mutex g_retiredMutex;
std::deque<char*> g_retired;
#endif

std::uint64_t* Slots() {
    std::call_once(g_slotsOnce, [] {
        void* p = mmap(nullptr, kSlotWords * sizeof(std::uint64_t), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED)
            g_slots.store(static_cast<std::uint64_t*>(p), std::memory_order_release);
    });
    return g_slots.load(std::memory_order_acquire);
}

std::atomic_ref<std::uint64_t> SlotWord(std::uint64_t* slots, std::size_t slot) {
    return std::atomic_ref<std::uint64_t>(slots[slot / 64]);
}

std::size_t SlotOf(const void* p) {
    return std::size_t(reinterpret_cast<std::uintptr_t>(p) >> kChunkShift);
}

ChunkHeader* ChunkOf(const void* p) {
    return reinterpret_cast<ChunkHeader*>(reinterpret_cast<std::uintptr_t>(p) &
                                          ~std::uintptr_t(kChunkSize - 1));
}

void Unmap(ChunkHeader* chunk) {
    const std::size_t slot = SlotOf(chunk);
    SlotWord(g_slots.load(std::memory_order_acquire), slot)
        .fetch_and(~(std::uint64_t(1) << (slot % 64)), std::memory_order_acq_rel);
    chunk->~ChunkHeader();
#if SKV_POOL_ASAN
    // The chunk waits poisoned, its pages given back, so that a form used
    // after its chunk went is still reported as such; the oldest waiting
    // chunk is taken again for a new one, which bounds the shadow memory.
    __lsan_unregister_root_region(chunk, kChunkSize);
    Poison(chunk, kChunkSize);
    madvise(chunk, kChunkSize, MADV_DONTNEED);
    const std::lock_guard lock(g_retiredMutex);
    g_retired.push_back(reinterpret_cast<char*>(chunk));
#else
    munmap(chunk, kChunkSize);
#endif
    g_chunkCount.fetch_sub(1, std::memory_order_relaxed);
}

// The chunk takes no more blocks; it goes when its blocks are gone.
void Seal(Cursor& c, bool trim) {
    if (!c.chunk) return;
    if (trim) {
        // The pages after the last block are given back at once.
        auto* tail = reinterpret_cast<char*>(
            (reinterpret_cast<std::uintptr_t>(c.next) + kPageSize - 1) & ~(kPageSize - 1));
        if (tail < c.end) madvise(tail, std::size_t(c.end - tail), MADV_DONTNEED);
    }
    const std::int64_t drop = kOpenBias - c.placed;
    if (c.chunk->live.fetch_sub(drop, std::memory_order_acq_rel) == drop) Unmap(c.chunk);
    c.chunk = nullptr;
    c.next = c.end = c.ready = nullptr;
    c.filled = nullptr;
    c.placed = 0;
}

void UpdateReady(Cursor& c) {
    c.ready = !c.chunk ? nullptr : c.filled ? std::min(c.filled, c.end) : c.end;
}

char* MapChunk() {
    // Twice the size, so that an aligned chunk lies inside; the rest is
    // unmapped again.
    void* raw =
        mmap(nullptr, 2 * kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kChunkSize - 1) & ~std::uintptr_t(kChunkSize - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t after = start + 2 * kChunkSize - (aligned + kChunkSize);
    if (after) munmap(reinterpret_cast<void*>(aligned + kChunkSize), after);
    return reinterpret_cast<char*>(aligned);
}

// A chunk that went long enough ago, under AddressSanitizer; null otherwise.
char* TakeRetired() {
#if SKV_POOL_ASAN
    const std::lock_guard lock(g_retiredMutex);
    if (g_retired.size() <= kRetiredKept) return nullptr;
    char* base = g_retired.front();
    g_retired.pop_front();
    return base;
#else
    return nullptr;
#endif
}

bool OpenChunk(Cursor& c) {
    std::uint64_t* slots = Slots();
    if (!slots) return false;
    char* base = TakeRetired();
    if (!base) base = MapChunk();
    if (!base) return false;
    if (SlotOf(base) >= kSlots) {
        munmap(base, kChunkSize);
        return false;
    }
    // A chunk is filled before the blocks reach it: for a large load the
    // chunks after its first whole, on huge pages where there are any (one
    // fault each); otherwise a growing step ahead of the blocks (one call
    // rather than one fault a page), as a chunk filled whole holds up to
    // 2 MB more than the load uses yet, much beside a node of a few
    // megabytes.
    const bool later = c.chunksOpened++ > 0;
    const bool whole = later && c.hugePages;
    if (whole) {
        madvise(base, kChunkSize, MADV_HUGEPAGE);
        madvise(base, kChunkSize, kPopulateWrite);
    }
    const bool fillAhead = !whole;
    Seal(c, false);
    Unpoison(base, sizeof(ChunkHeader));
    auto* chunk = new (base) ChunkHeader{};
    chunk->live.store(kOpenBias, std::memory_order_relaxed);
    const std::size_t slot = SlotOf(base);
    SlotWord(slots, slot).fetch_or(std::uint64_t(1) << (slot % 64), std::memory_order_acq_rel);
    g_chunkCount.fetch_add(1, std::memory_order_relaxed);
#if SKV_POOL_ASAN
    // What the forms in the chunk point to is reachable, not leaked.
    __lsan_register_root_region(base, kChunkSize);
#endif
    Poison(base + sizeof(ChunkHeader), kChunkSize - sizeof(ChunkHeader));
    c.chunk = chunk;
    c.next = base + sizeof(ChunkHeader);
    c.end = base + kChunkSize;
    c.placed = 0;
    c.filled = fillAhead ? base : nullptr;
    UpdateReady(c);
    return true;
}

void FillAhead(Cursor& c, const char* upTo) {
    while (c.filled && c.filled < upTo && c.filled < c.end) {
        // Whole multiples of the smallest step, so that every call starts
        // on a page.
        const std::size_t share = c.filledTotal / kFillShare & ~(kMinFillStep - 1);
        const std::size_t step = std::min(std::clamp(share, kMinFillStep, kMaxFillStep),
                                          std::size_t(c.end - c.filled));
        madvise(c.filled, step, kPopulateWrite);
        c.filled += step;
        c.filledTotal += step;
    }
    UpdateReady(c);
}

char* Place(Cursor& c, std::size_t size) {
    // A size that is a multiple of 16 may belong to a type aligned to 16;
    // any other size is of a type aligned to 8 at most.
    const std::uintptr_t align = size % 16 == 0 ? 16 : 8;
    auto* p = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(c.next) + kGuard + align - 1) & ~(align - 1));
    if (!c.chunk || p > c.end || std::size_t(c.end - p) < size + kGuard) return nullptr;
    c.next = p + size + kGuard;
    FillAhead(c, c.next);
    ++c.placed;
    if constexpr (kGuard > 0) {
        auto* header = reinterpret_cast<std::size_t*>(p - kGuard);
        Unpoison(header, sizeof(std::size_t));
        *header = size;
        Poison(header, sizeof(std::size_t));
        Unpoison(p, size);
    }
    return p;
}

// Outside a scope, a block too large, a chunk to fill on or to open.
[[gnu::noinline]] void* AllocateSlow(Cursor& c, std::size_t size) {
    if (c.depth == 0 || size == 0 || size > kMaxBlock) return ::operator new(size);
    if (char* p = Place(c, size)) return p;
    if (OpenChunk(c))
        if (char* p = Place(c, size)) return p;
    return ::operator new(size);
}

}  // namespace

FormPool::Scope::Scope(bool hugePages) {
    if (t_cursor.depth++ == 0) t_cursor.hugePages = hugePages;
}

FormPool::Scope::~Scope() {
    if (--t_cursor.depth == 0) {
        Seal(t_cursor, true);
        t_cursor.chunksOpened = 0;
        t_cursor.filledTotal = 0;
    }
}

void* FormPool::Allocate(std::size_t size) {
    Cursor& c = t_cursor;
    // Most blocks fit before the chunk's end and its fill: placed here.
    if (c.depth > 0 && size - 1 < kMaxBlock) [[likely]] {
        const std::uintptr_t align = size % 16 == 0 ? 16 : 8;
        const std::uintptr_t p =
            (reinterpret_cast<std::uintptr_t>(c.next) + kGuard + align - 1) & ~(align - 1);
        if (p + size + kGuard <= reinterpret_cast<std::uintptr_t>(c.ready)) [[likely]] {
            if constexpr (kGuard == 0) {
                c.next = reinterpret_cast<char*>(p + size);
                ++c.placed;
                return reinterpret_cast<char*>(p);
            }
        }
    }
    return AllocateSlow(c, size);
}

void FormPool::Deallocate(void* block) noexcept {
    if (!block) return;
    if (!Owns(block)) {
        ::operator delete(block);
        return;
    }
    if constexpr (kGuard > 0) {
        // A block deleted before is poisoned: touching it reports the
        // second delete.
        (void)*static_cast<volatile char*>(block);
        auto* header = reinterpret_cast<std::size_t*>(static_cast<char*>(block) - kGuard);
        Unpoison(header, sizeof(std::size_t));
        const std::size_t size = *header;
        Poison(header, sizeof(std::size_t));
        Poison(block, size);
    }
    ChunkHeader* chunk = ChunkOf(block);
    if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1) Unmap(chunk);
}

bool FormPool::Owns(const void* block) noexcept {
    std::uint64_t* slots = g_slots.load(std::memory_order_acquire);
    const std::size_t slot = SlotOf(block);
    if (!slots || slot >= kSlots) return false;
    return SlotWord(slots, slot).load(std::memory_order_acquire) &
           (std::uint64_t(1) << (slot % 64));
}

std::size_t FormPool::ChunkCount() noexcept {
    return g_chunkCount.load(std::memory_order_relaxed);
}
