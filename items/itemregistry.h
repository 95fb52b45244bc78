#pragma once
// Creation of forms by kind code: form classes register a creator for their
// kind, and readers create the form named by a record's kind code here.

#include <functional>
#include <memory>

#include "items/skvitem.h"

class ItemRegistry {
public:
    using Creator = std::function<std::unique_ptr<CSkvItem>(IItemContext*)>;

    // Registers (or replaces) the creator of a kind; an empty creator
    // removes the kind.
    static void Register(ItemKind kind, Creator creator);
    static void Unregister(ItemKind kind);
    static bool IsRegistered(ItemKind kind);
    // A new form of that kind, or null when no class has registered it.
    static std::unique_ptr<CSkvItem> Create(ItemKind kind, IItemContext* ctx);
};
