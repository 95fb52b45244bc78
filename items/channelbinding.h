#pragma once
// The records through which channel-bound forms exchange their bindings:
// the binding given to a form, the binding record it reports, the object
// channel record of an Object's argument table and the binding groups of the
// emulation channel table.

#include <cstddef>
#include <cstdint>
#include <vector>

// ObjChannelRec: one channel of an object, 44 bytes, as the channel base
// exchanges it and the bases store it.
#include "suite/channelrecords.h"

class CCtl;

// A binding handed to a form (SetBinding).
struct ChannelBinding {
    uint16_t sourceId = 0;
    uint16_t channel = 0xFFFF;
    uint8_t attribute = 0;
    uint16_t valueFlags = 0;  // bit 0: integer value
};

// One binding as a form reports it, 12 bytes as COM callers receive it.
struct ItemBindingRec {
    uint32_t sourceId = 0;
    uint32_t channel = 0;
    uint16_t attribute = 0;
    uint16_t reserved = 0;  // always 0
    friend bool operator==(const ItemBindingRec&, const ItemBindingRec&) = default;
};
static_assert(sizeof(ItemBindingRec) == 12);


// An entry of the emulation channel table as the forms fill it: the forms
// that show one channel attribute.
struct BindingGroup {
    uint16_t channel = 0xFFFF;
    uint8_t attribute = 255;
    std::vector<CCtl*> forms;  // not owned
};

// An animated form and the value its animation started with.
struct ItemValueRef {
    CCtl* form = nullptr;  // not owned
    uint32_t value = 0;
};
