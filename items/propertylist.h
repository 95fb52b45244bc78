#pragma once
// The property list control as a form sees it while it updates the items
// that depend on a changed one.

#include <cstdint>

#include "platform/core/hresult.h"

class IPropertyList {
public:
    // Enables or disables the item with that property id.
    virtual HRESULT EnableItem(int32_t propertyId, bool enable) = 0;

protected:
    ~IPropertyList() = default;
};
