#include "items/staticforms.h"

#include <memory>

#include "items/itemregistry.h"
#include "items/lineitem.h"
#include "items/rectitem.h"

void RegisterStaticForms() {
    ItemRegistry::Register(kKindLine, [](IItemContext* ctx) { return std::make_unique<CLineItem>(ctx); });
    ItemRegistry::Register(kKindRectangle,
                           [](IItemContext* ctx) { return std::make_unique<CRectItem>(ctx); });
}
