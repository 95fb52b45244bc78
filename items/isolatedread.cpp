/*
 * Keeps a per-thread flag that a Scope raises while it lives, and lists the form kinds that may be
 * made while it is up.
 */
#include "items/isolatedread.h"

#include "items/ellipseitem.h"
#include "items/frameitem.h"
#include "items/lineitem.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/skvitem.h"
#include "items/textitem.h"

constinit thread_local bool IsolatedRead::t_isolated = false;

IsolatedRead::Scope::Scope() : m_previous(t_isolated) {
    t_isolated = true;
}

IsolatedRead::Scope::~Scope() {
    // Restores the saved value, not false, so an inner scope that ends leaves an outer one still
    // isolated.
    t_isolated = m_previous;
}

bool IsolatedRead::AllowsKind(uint16_t kind) {
    switch (kind) {
        case kKindLine:
        case kKindStaticText:
        case kKindFrames:
        case kKindPolyline:
        case kKindCurve:
        case kKindEllipse:
        case kKindRectangle:
        case kKindPipe:
        case kKindDoubleLine:
        case kKindObject:
            return true;
        default:
            return false;
    }
}
