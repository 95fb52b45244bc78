/*
 * Registers one creator per value form kind and sorts forms into groups by the channel and
 * attribute they are bound to. The group array and its count belong to the caller and pass from
 * one JoinBindingGroup call to the next; only the first count entries are groups in use. Where an
 * index exists for the array it replaces the linear search, so each group added has to be entered
 * there too.
 */
#include "forms/valueforms.h"

#include <algorithm>

#include "forms/barctl.h"
#include "forms/devicesctl.h"
#include "forms/dyntextctl.h"
#include "forms/multibarctl.h"
#include "items/itemregistry.h"

void RegisterValueForms() {
    ItemRegistry::Register(CCtlText::kKind,
                           [](IItemContext* ctx) { return std::make_unique<CCtlText>(ctx); });
    ItemRegistry::Register(CBarCtl::kKind,
                           [](IItemContext* ctx) { return std::make_unique<CBarCtl>(ctx); });
    ItemRegistry::Register(CMultiBarCtl::kKind,
                           [](IItemContext* ctx) { return std::make_unique<CMultiBarCtl>(ctx); });
    ItemRegistry::Register(CDeviceCtl::kKind,
                           [](IItemContext* ctx) { return std::make_unique<CDeviceCtl>(ctx); });
}

int JoinBindingGroup(std::vector<BindingGroup>& groups, int& count, CCtl* form, uint16_t channel,
                     uint8_t attribute) {
    // A negative or too large count is pulled into the array's range, and the caller gets the
    // corrected value back.
    count = std::clamp<int>(count, 0, int(groups.size()));
    BindingGroupIndex* index = BindingGroupIndex::For(groups);
    const uint32_t key = BindingGroupIndex::Key(channel, attribute);
    const auto matches = [&](const BindingGroup& g) {
        return g.channel == channel && g.attribute == attribute;
    };
    if (index) {
        // The group found is compared again, so a hit that holds another channel or attribute is
        // never joined.
        if (const int at = index->Find(key, count); at >= 0 && matches(groups[size_t(at)])) {
            groups[size_t(at)].forms.push_back(form);
            return at;
        }
    } else {
        for (int i = 0; i < count; ++i) {
            if (matches(groups[size_t(i)])) {
                groups[size_t(i)].forms.push_back(form);
                return i;
            }
        }
    }
    // Spare entries are used before the array grows: with 5 entries and a count of 3, the group
    // goes to slot 3. Growing can move the entries, so the reference is taken afterwards.
    if (size_t(count) == groups.size()) groups.emplace_back();
    BindingGroup& g = groups[size_t(count)];
    g.channel = channel;
    g.attribute = attribute;
    g.forms.push_back(form);
    if (index) index->Add(key, count);
    // Returns the slot just filled and then counts it: a count of 3 returns 3 and becomes 4.
    return count++;
}
