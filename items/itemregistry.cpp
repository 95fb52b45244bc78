#include "items/itemregistry.h"

#include <array>
#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

namespace {
// Creation looks its kind up without a lock or a copy of the creator: one
// slot per kind code, each pointing at a creator that is never freed while
// the program runs, so that a creation under way when the kind is replaced
// still calls a live one.
struct Table {
    std::mutex mutex;  // registrations
    std::array<std::atomic<const ItemRegistry::Creator*>,
               size_t(std::numeric_limits<ItemKind>::max()) + 1>
        creators{};
    std::vector<std::unique_ptr<const ItemRegistry::Creator>> kept;
};

// Made before any code runs: a look-up needs no guard.
constinit Table g_table;

Table& TheTable() {
    return g_table;
}
}  // namespace

void ItemRegistry::Register(ItemKind kind, Creator creator) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    const ItemRegistry::Creator* entry = nullptr;
    if (creator) {
        t.kept.push_back(std::make_unique<const Creator>(std::move(creator)));
        entry = t.kept.back().get();
    }
    t.creators[kind].store(entry, std::memory_order_release);
}

void ItemRegistry::Unregister(ItemKind kind) {
    Register(kind, nullptr);
}

bool ItemRegistry::IsRegistered(ItemKind kind) {
    return TheTable().creators[kind].load(std::memory_order_acquire) != nullptr;
}

std::unique_ptr<CSkvItem> ItemRegistry::Create(ItemKind kind, IItemContext* ctx) {
    const Creator* creator = TheTable().creators[kind].load(std::memory_order_acquire);
    // Called outside any lock: a creator may itself create forms.
    return creator ? (*creator)(ctx) : nullptr;
}
