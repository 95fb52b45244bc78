#pragma once
// The item factory: readers of graphic bases and libraries meet a form
// record's kind code first and make an empty form of the right class here
// before the form reads the rest of its record.

#include <memory>
#include <span>

#include "items/skvitem.h"

// The kinds that have a form class of their own, in kind order.
std::span<const ItemKind> FormClassKinds();
bool HasFormClass(ItemKind kind);

// A new empty form for a kind code. A kind of the form table gives its class
// once that class has joined the item registry, and null while it has not
// (the caller keeps the record as it is); every other kind, the dynamics
// included, gives a plain form (CPlainItem) that reads the common part alone
// and keeps its kind. Dynamics are made by their owner's reader, never here.
std::unique_ptr<CSkvItem> CreateItemByKind(ItemKind kind, IItemContext* ctx);

// Enters the form classes of the item model into the item registry; the
// factory does so on first use, the forms layer registers its own.
void RegisterItemForms();
