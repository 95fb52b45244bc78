/*
 * Registers a maker for each of the two form kinds, so that the item registry can build them by
 * kind.
 */
#include "forms/buttonforms.h"

#include "forms/buttonctl.h"
#include "forms/usermenuctl.h"
#include "items/itemregistry.h"

void RegisterButtonForms() {
    ItemRegistry::Register(kKindButton,
                           [](IItemContext* ctx) { return std::make_unique<CButtonWin>(ctx); });
    ItemRegistry::Register(kKindUserMenu,
                           [](IItemContext* ctx) { return std::make_unique<CUserMenuCtl>(ctx); });
}
