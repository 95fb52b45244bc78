#pragma once
// The records through which channel-bound forms exchange their bindings:
// the binding given to a form, the binding record it reports, the object
// channel record of an Object's argument table and the binding groups of the
// emulation channel table.

#include <cstddef>
#include <cstdint>
#include <vector>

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

// One channel of an object, 44 bytes; stored byte for byte in the bases and
// exchanged byte for byte with the channel base.
struct ObjChannelRec {
    char16_t name[14] = {};  // UTF-16, NUL-terminated, at most 13 characters
    uint16_t channel = 0;    // unique within one list
    uint16_t flags = 0;      // bit 0: discrete channel
    uint32_t reserved = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
};
static_assert(sizeof(ObjChannelRec) == 44);
static_assert(offsetof(ObjChannelRec, channel) == 28);
static_assert(offsetof(ObjChannelRec, flags) == 30);
static_assert(offsetof(ObjChannelRec, minimum) == 36);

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
