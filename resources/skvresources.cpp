#include "resources/skvresources.h"

#include <QtCore/qglobal.h>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitSkenvarResources() {
    Q_INIT_RESOURCE(skenvar);
}

void SkvInitResources() {
    static std::once_flag once;
    std::call_once(once, InitSkenvarResources);
}
