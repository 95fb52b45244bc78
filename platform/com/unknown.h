#pragma once
// The root of every COM-style interface: identity by interface id and
// reference counting. Interfaces are abstract classes; an object is freed by
// its last Release, never by delete from outside.

#include <cstdint>

#include "platform/core/guid.h"
#include "platform/core/hresult.h"

// Results of class creation.
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);

class IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{00000000-0000-0000-C000-000000000046}");
        return id;
    }

    // On success *out holds the interface with one reference for the caller;
    // otherwise *out is null. E_POINTER when out is null.
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    // Both return the new count, for diagnostics only.
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};
