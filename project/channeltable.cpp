#include "project/channeltable.h"

#include <algorithm>
#include <unordered_set>

#include "items/ctl.h"
#include "items/objectctl.h"
#include "project/screen.h"
#include "suite/channelserver.h"

namespace {

// A table entry that names no channel attribute yet.
ChannelSlot UnusedSlot(uint32_t index) {
    ChannelSlot slot;
    slot.forms = index;
    return slot;
}

// The ordinary bindings of a screen and of the screens shown inside it, each
// screen once (screens may show each other).
void CollectActive(CScreen* screen, std::vector<BindingGroup>& groups, int& count,
                   std::unordered_set<const CScreen*>& seen) {
    if (!screen || !seen.insert(screen).second) return;
    screen->Root().CollectBindingGroups(groups, count, true, nullptr);
    for (CScreen* linked : screen->LinkedScreens()) CollectActive(linked, groups, count, seen);
}

}  // namespace

void CChannelTable::Free() {
    if (DeferDuringDispatch()) return;
    m_entries.clear();
    m_groups.clear();
    m_activeGroups.clear();
    m_slotCount = m_windowSize = m_activeCount = 0;
    m_currentSlot = kNoSlot;
    m_firstPass = false;
    m_formsStale = false;
}

void CChannelTable::Build(std::span<CScreen* const> screens, std::span<CSkvItem* const> nodeForms) {
    if (DeferDuringDispatch()) return;
    Free();
    int slotCount = 0;
    int windowSize = 0;
    for (CScreen* screen : screens) {
        if (!screen) continue;
        int count = 0;
        int apart = 0;
        screen->Root().CountBindings(count, apart);
        slotCount += std::max(apart, 0);
        windowSize = std::max(windowSize, count);
    }
    for (CSkvItem* form : nodeForms)
        if (form) ++slotCount;

    m_groups.resize(size_t(slotCount));
    int index = 0;
    {
        // Joining a group finds it by its key rather than by a search.
        BindingGroupIndex groupIndex(m_groups);
        for (CScreen* screen : screens)
            if (screen) screen->Root().CollectBindingGroups(m_groups, index, false, nullptr);
        for (CSkvItem* form : nodeForms)
            if (form) form->CollectBindingGroups(m_groups, index, false, nullptr);
    }
    // The groups grow rather than overflow when a form counted fewer
    // bindings than it registered.
    index = std::clamp(index, 0, int(m_groups.size()));
    m_groups.resize(size_t(index));
    m_slotCount = index;
    m_windowSize = windowSize;
    m_activeGroups.resize(size_t(windowSize));

    m_entries.reserve(size_t(m_slotCount + m_windowSize));
    for (int i = 0; i < m_slotCount + m_windowSize; ++i)
        m_entries.push_back(UnusedSlot(uint32_t(i)));
    for (int i = 0; i < m_slotCount; ++i) {
        m_entries[size_t(i)].channel = m_groups[size_t(i)].channel;
        m_entries[size_t(i)].attribute = m_groups[size_t(i)].attribute;
    }
    m_firstPass = true;
}

void CChannelTable::ResetWindow() {
    for (int i = 0; i < m_activeCount; ++i) {
        ChannelSlot& slot = m_entries[size_t(m_slotCount + i)];
        slot.channel = 0xFFFF;
        slot.attribute = 255;
    }
    for (BindingGroup& g : m_activeGroups) g = BindingGroup();
    m_activeCount = 0;
}

void CChannelTable::RefreshActiveScreen(CScreen* screen) {
    if (DeferDuringDispatch()) return;
    ResetWindow();
    std::unordered_set<const CScreen*> seen;
    int count = 0;
    {
        BindingGroupIndex groupIndex(m_activeGroups);
        CollectActive(screen, m_activeGroups, count, seen);
    }
    count = std::clamp(count, 0, int(m_activeGroups.size()));
    if (count > m_windowSize) {
        // A screen not counted by the build: the window widens.
        for (int i = m_windowSize; i < count; ++i)
            m_entries.push_back(UnusedSlot(uint32_t(m_slotCount + i)));
        m_windowSize = count;
    }
    m_activeGroups.resize(size_t(m_windowSize));
    for (int i = 0; i < count; ++i) {
        ChannelSlot& slot = m_entries[size_t(m_slotCount + i)];
        slot.channel = m_activeGroups[size_t(i)].channel;
        slot.attribute = m_activeGroups[size_t(i)].attribute;
        // The entry's value belonged to another attribute: the forms just
        // registered get the current value at the next read, changed or not.
        slot.flags |= kSlotChanged;
    }
    m_activeCount = count;
}

bool CChannelTable::DeferDuringDispatch() {
    // The dispatch walks the groups: changing them under it would leave it
    // with forms that are gone. The rebuild handler does it afterwards.
    if (!m_dispatching) return false;
    m_rebuildRequested = true;
    return true;
}

void CChannelTable::MarkFormsStale() {
    m_formsStale = true;
    m_rebuildRequested = true;
}

const BindingGroup* CChannelTable::GroupOf(int index) const {
    if (index < 0) return nullptr;
    if (index < m_slotCount) return &m_groups[size_t(index)];
    const int window = index - m_slotCount;
    if (window < m_activeCount) return &m_activeGroups[size_t(window)];
    return nullptr;
}

std::span<CCtl* const> CChannelTable::FormsOf(int index) const {
    const BindingGroup* g = GroupOf(index);
    if (!g) return {};
    return g->forms;
}

const ChannelSlot* CChannelTable::CurrentSlot() const {
    if (m_currentSlot < 0 || size_t(m_currentSlot) >= m_entries.size()) return nullptr;
    return &m_entries[size_t(m_currentSlot)];
}

bool CChannelTable::ReadChannelValues(IChannelValue& server) {
    if (m_dispatching) return false;
    if (m_formsStale) {
        // Forms may be gone: only a rebuilt table is dispatched.
        if (m_rebuild) {
            m_rebuildRequested = false;
            m_rebuild();
        }
        if (m_formsStale) return false;
    }
    if (m_entries.empty()) {
        m_valuesFresh = false;
        return false;
    }
    // Parts of at most kMaxEntriesPerRead entries; the time of the last part
    // stands. Changed flags of parts read before a failure stay until a
    // successful read dispatches them.
    std::span<ChannelSlot> all(m_entries);
    int64_t seconds = m_timeSeconds;
    int32_t milliseconds = m_timeMilliseconds;
    for (size_t at = 0; at < all.size(); at += kMaxEntriesPerRead) {
        const auto part = all.subspan(at, std::min(kMaxEntriesPerRead, all.size() - at));
        if (!ServerSucceeded(server.ReadValues(part, &seconds, &milliseconds))) {
            m_valuesFresh = false;
            return false;
        }
    }
    m_timeSeconds = seconds;
    m_timeMilliseconds = milliseconds;
    m_valuesFresh = true;
    bool given = false;
    m_dispatching = true;
    const int used = m_slotCount + m_activeCount;
    for (int i = 0; i < used && !m_formsStale; ++i) {
        ChannelSlot& slot = m_entries[size_t(i)];
        if (!(slot.flags & kSlotChanged) && !m_firstPass) continue;
        m_currentSlot = i;
        // A copy: the forms receive the value as read, whatever they do.
        const uint32_t value = slot.value;
        const auto flags = uint16_t(slot.flags);
        const std::vector<CCtl*>& forms = GroupOf(i)->forms;
        for (size_t f = 0; f < forms.size() && !m_formsStale; ++f) {
            forms[f]->SetValue(value, flags);
            given = true;
        }
        // An entry cut short keeps its flag for the dispatch after the rebuild.
        if (!m_formsStale) slot.flags &= ~kSlotChanged;
    }
    m_currentSlot = kNoSlot;
    m_dispatching = false;
    if (!m_formsStale) m_firstPass = false;

    if (m_rebuildRequested) {
        m_rebuildRequested = false;
        // May rebuild this table: nothing of the old groups is used after.
        if (m_rebuild) m_rebuild();
    }
    if (!m_redrawHeld) {
        if (given && m_valuesChanged) m_valuesChanged();
        m_valuesArrived = true;
    }
    return given;
}
