#include "items/itemregistry.h"

#include <mutex>
#include <unordered_map>

namespace {
struct Table {
    std::mutex mutex;
    std::unordered_map<ItemKind, ItemRegistry::Creator> creators;
};

Table& TheTable() {
    static Table table;
    return table;
}
}  // namespace

void ItemRegistry::Register(ItemKind kind, Creator creator) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    if (creator)
        t.creators[kind] = std::move(creator);
    else
        t.creators.erase(kind);
}

void ItemRegistry::Unregister(ItemKind kind) {
    Register(kind, nullptr);
}

bool ItemRegistry::IsRegistered(ItemKind kind) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    return t.creators.count(kind) != 0;
}

std::unique_ptr<CSkvItem> ItemRegistry::Create(ItemKind kind, IItemContext* ctx) {
    Creator creator;
    {
        Table& t = TheTable();
        std::lock_guard lock(t.mutex);
        const auto it = t.creators.find(kind);
        if (it == t.creators.end()) return nullptr;
        creator = it->second;
    }
    // Called outside the lock: a creator may itself create forms.
    return creator(ctx);
}
