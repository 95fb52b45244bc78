#include "items/itemfactory.h"

#include <algorithm>
#include <array>

#include "items/isolatedread.h"
#include "items/itemregistry.h"
#include "items/objectctl.h"
#include "items/plainitem.h"
#include "items/staticforms.h"

namespace {
constexpr std::array<ItemKind, 32> kFormClassKinds = {
    130,  // Line
    132,  // Static Text
    133,  // Frames
    142,  // Polylines
    143,  // Curves
    144,  // Ellipse/Arc
    157,  // Rectangle
    158,  // External Text
    159,  // Bitmap Image
    160,  // Volume Graphics
    161,  // EMF-file reference
    169,  // pipe
    170,  // double line
    200,  // Dynamic Text
    201,  // Bars
    202,  // Trends
    203,  // Button
    205,  // Free Shaped Bar
    206,  // Color Alarms
    207,  // Multicolor Alarms
    208,  // Graphic Alarms
    210,  // Object
    211,  // Running Line
    212,  // Play AVI
    213,  // Screens Reference
    237,  // Free Forms
    238,  // free form that relinks
    239,  // free form that switches screens
    240,  // ActiveX Controls
    241,  // Multilevel bar
    242,  // Devices
    243,  // user menu
};
static_assert(std::is_sorted(kFormClassKinds.begin(), kFormClassKinds.end()));

// The same kinds as a table, looked up once per form read.
constexpr size_t kKindTableSize = 256;
static_assert(kFormClassKinds.back() < kKindTableSize);
constexpr std::array<bool, kKindTableSize> kHasFormClass = [] {
    std::array<bool, kKindTableSize> table{};
    for (ItemKind kind : kFormClassKinds) table[kind] = true;
    return table;
}();

}  // namespace

std::span<const ItemKind> FormClassKinds() {
    return kFormClassKinds;
}

namespace {
bool KnownKind(ItemKind kind) {
    return kind < kKindTableSize && kHasFormClass[kind];
}
}  // namespace

bool HasFormClass(ItemKind kind) {
    return KnownKind(kind);
}

void RegisterItemForms() {
    ItemRegistry::Register(kKindObject,
                           [](IItemContext* ctx) { return std::make_unique<CObjectCtl>(ctx); });
    RegisterStaticForms();
}

namespace {
// Apart, so that the look-up of a known kind saves no registers for it.
[[gnu::noinline]] std::unique_ptr<CSkvItem> CreatePlain(ItemKind kind, IItemContext* ctx) {
    return std::make_unique<CPlainItem>(kind, ctx);
}
}  // namespace

std::unique_ptr<CSkvItem> CreateItemByKind(ItemKind kind, IItemContext* ctx) {
    // Once, without a lock on every form a load makes.
    static const bool registered = (RegisterItemForms(), true);
    (void)registered;
    if (IsolatedRead::Active() && !IsolatedRead::AllowsKind(kind)) IsolatedRead::Decline();
    if (!KnownKind(kind)) [[unlikely]]
        return CreatePlain(kind, ctx);
    return ItemRegistry::Create(kind, ctx);
}
