/*
 * Gathers the registration functions of the separate form families behind one call, so that the
 * code which sets up the factory needs to include none of the family headers itself.
 */
#include "forms/registerforms.h"

#include "forms/buttonforms.h"
#include "forms/commandlist.h"
#include "forms/hosted/activexctl.h"
#include "forms/screenrefctl.h"
#include "forms/shapeforms.h"
#include "forms/transctl.h"
#include "forms/trends/trendforms.h"
#include "forms/valueforms.h"
#include "forms/videowin.h"
#include "items/itemfactory.h"

void RegisterEditorForms() {
    RegisterItemForms();
    RegisterTransformDynamics();
    RegisterValueForms();
    RegisterShapeForms();
    RegisterButtonForms();
    RegisterTrendForms();
    RegisterScreenRefForm();
    RegisterVideoForm();
    RegisterHostedForms();
    RegisterCommandLists();
}
