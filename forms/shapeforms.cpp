#include "forms/shapeforms.h"

#include "forms/coloralarmctl.h"
#include "forms/freebarctl.h"
#include "forms/freeforms.h"
#include "forms/graphalarmctl.h"
#include "forms/multialarmctl.h"
#include "forms/runlinectl.h"
#include "items/itemregistry.h"

namespace {
template <class Form>
void Add(ItemKind kind) {
    ItemRegistry::Register(kind, [](IItemContext* ctx) { return std::make_unique<Form>(ctx); });
}
}  // namespace

void RegisterShapeForms() {
    Add<CFreeBarCtl>(kKindFreeShapedBar);
    Add<CColorAlarmCtl>(kKindColorAlarms);
    Add<CMultiAlarmCtl>(kKindMulticolorAlarms);
    Add<CGraphAlarmCtl>(kKindGraphicAlarms);
    Add<CRunLineCtl>(kKindRunningLine);
    Add<CFreeHiderCtl>(kKindFreeHider);
    Add<CFreeLinkCtl>(kKindFreeLink);
    Add<CFreeWalkCtl>(kKindFreeWalk);
}
