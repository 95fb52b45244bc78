#include "items/staticforms.h"

#include <memory>

#include "items/bitmapitem.h"
#include "items/ellipseitem.h"
#include "items/exttextitem.h"
#include "items/frameitem.h"
#include "items/itemregistry.h"
#include "items/lineitem.h"
#include "items/metafileitem.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "items/volumeitem.h"

void RegisterStaticForms() {
    ItemRegistry::Register(kKindLine, [](IItemContext* ctx) { return std::make_unique<CLineItem>(ctx); });
    ItemRegistry::Register(kKindRectangle,
                           [](IItemContext* ctx) { return std::make_unique<CRectItem>(ctx); });
    ItemRegistry::Register(kKindPolyline, [](IItemContext* ctx) { return std::make_unique<CPolylineItem>(ctx); });
    ItemRegistry::Register(kKindCurve, [](IItemContext* ctx) { return std::make_unique<CCurveItem>(ctx); });
    ItemRegistry::Register(kKindPipe, [](IItemContext* ctx) { return std::make_unique<CPipeItem>(ctx); });
    ItemRegistry::Register(kKindDoubleLine, [](IItemContext* ctx) { return std::make_unique<CDoubleLineItem>(ctx); });
    ItemRegistry::Register(kKindStaticText, [](IItemContext* ctx) { return std::make_unique<CText>(ctx); });
    ItemRegistry::Register(kKindExternalText, [](IItemContext* ctx) { return std::make_unique<CExtTextItem>(ctx); });
    ItemRegistry::Register(kKindFrames, [](IItemContext* ctx) { return std::make_unique<CFrameItem>(ctx); });
    ItemRegistry::Register(kKindEllipse, [](IItemContext* ctx) { return std::make_unique<CEllipseItem>(ctx); });
    ItemRegistry::Register(kKindVolume, [](IItemContext* ctx) { return std::make_unique<CVolumeItem>(ctx); });
    ItemRegistry::Register(kKindBitmapImage, [](IItemContext* ctx) { return std::make_unique<CBitmapItem>(ctx); });
    ItemRegistry::Register(kKindMetafileRef, [](IItemContext* ctx) { return std::make_unique<CEmfRefItem>(ctx); });
}
