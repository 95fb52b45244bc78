#pragma once
// The records through which channel-bound forms exchange their bindings:
// the binding given to a form, the binding record it reports, the object
// channel record of an Object's argument table and the binding groups of the
// emulation channel table.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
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

// Finds the binding group of a channel attribute without searching the
// groups, while a table is collected into one groups array. Forms joining
// groups of that array on this thread use it for as long as it lives; the
// array must only grow through them meanwhile.
class BindingGroupIndex {
public:
    explicit BindingGroupIndex(const std::vector<BindingGroup>& groups)
        : m_groups(&groups), m_previous(t_current) {
        t_current = this;
    }
    ~BindingGroupIndex() { t_current = m_previous; }
    BindingGroupIndex(const BindingGroupIndex&) = delete;
    BindingGroupIndex& operator=(const BindingGroupIndex&) = delete;

    // The index over this array, if one is collecting into it.
    static BindingGroupIndex* For(const std::vector<BindingGroup>& groups) {
        for (BindingGroupIndex* i = t_current; i; i = i->m_previous)
            if (i->m_groups == &groups) return i;
        return nullptr;
    }
    static uint32_t Key(uint16_t channel, uint8_t attribute) {
        return uint32_t(channel) << 8 | attribute;
    }
    // The position of the group of a key among the first count, or -1.
    int Find(uint32_t key, int count) const {
        const auto it = m_positions.find(key);
        return it != m_positions.end() && it->second < count ? it->second : -1;
    }
    void Add(uint32_t key, int position) { m_positions[key] = position; }

private:
    const std::vector<BindingGroup>* m_groups;
    BindingGroupIndex* m_previous;
    std::unordered_map<uint32_t, int> m_positions;
    static inline thread_local BindingGroupIndex* t_current = nullptr;
};

// An animated form and the value its animation started with.
struct ItemValueRef {
    CCtl* form = nullptr;  // not owned
    uint32_t value = 0;
};
