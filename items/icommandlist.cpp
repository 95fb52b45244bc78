/*
 * Keeps one factory pointer for the whole program; Create returns null while none is installed.
 */
#include "items/icommandlist.h"

namespace {
ICommandList::Factory g_factory = nullptr;
}

void ICommandList::SetFactory(Factory factory) {
    g_factory = factory;
}

std::unique_ptr<ICommandList> ICommandList::Create() {
    return g_factory ? g_factory() : nullptr;
}
