/*
 * Ties the trend kind to a creator that builds a new CTrendCtl for the context it is given.
 */
#include "forms/trends/trendforms.h"

#include "forms/trends/trendctl.h"
#include "items/itemregistry.h"

void RegisterTrendForms() {
    ItemRegistry::Register(CTrendCtl::kKind,
                           [](IItemContext* ctx) { return std::make_unique<CTrendCtl>(ctx); });
}
