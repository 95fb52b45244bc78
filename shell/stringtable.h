#pragma once
// The string table lives with the other resources in platform/ui.
#include "platform/ui/stringtable.h"
