#pragma once
// The emulation channel table: one entry per channel attribute that the
// forms of the emulated node show, handed to the Channel Base Server, which
// fills in the values; changed values are then given to the forms bound to
// each entry.
//
// Layout: entries [0, SlotCount()) are the permanent part (forms that follow
// their channels on every screen, CountsApart), entries [SlotCount(),
// SlotCount() + WindowSize()) the active window (the ordinary forms of the
// shown screen), ActiveCount() of them in use.
//
// Lifetime of the forms: the table observes forms through its binding
// groups and never owns them. The groups are valid only as long as the
// screens they were collected from are unchanged. Whoever adds or removes a
// form of a registered screen, or deletes a screen, calls Build,
// RefreshActiveScreen or Free before the next ReadChannelValues, or at the
// least MarkFormsStale, which keeps every form unreached until the next
// rebuild.
// No pointer to a form survives a rebuild; nothing outside the table keeps
// one.
//
// All operations run on the user-interface thread: a server event is handed
// to it before it reads. A form that rebuilds, refreshes or frees the table
// while it is being given a value only requests it: the rebuild handler runs
// once the dispatch is over. Marking the forms stale stops the dispatch at
// once.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "items/channelbinding.h"
#include "suite/channelrecords.h"

class CCtl;
class CScreen;
class CSkvItem;
class IChannelValue;

class CChannelTable {
public:
    // The most entries handed to the server in one read; a longer table is
    // read in parts.
    static constexpr size_t kMaxEntriesPerRead = 4096;
    // The most entries the table ever holds: one per channel attribute.
    static constexpr size_t kMaxEntries = size_t(0xFFFF) * 255;
    static constexpr int kNoSlot = -1;

    CChannelTable() = default;
    CChannelTable(const CChannelTable&) = delete;
    CChannelTable& operator=(const CChannelTable&) = delete;

    // (Re)builds the table for the screens of a node and its node-level
    // forms: the permanent part is registered, the window sized for the
    // screen with the most ordinary bindings and left empty. The next
    // dispatch is a first distribution pass. Null screens and forms are
    // skipped; they are only read during the call.
    void Build(std::span<CScreen* const> screens, std::span<CSkvItem* const> nodeForms = {});
    // Frees the table; every counter becomes 0.
    void Free();
    // Registers the ordinary bindings of the shown screen (and the screens
    // shown inside it) into the window; null empties it. A screen with more
    // bindings than the window holds widens the window. The entries
    // registered are given to their forms at the next read, changed or not.
    void RefreshActiveScreen(CScreen* screen);
    // The forms may have changed: no form is reached until the table is
    // rebuilt; the rebuild is requested (the rebuild handler runs before the
    // next read, or after the dispatch under way).
    void MarkFormsStale();

    // Reads every entry from the server and gives the changed values to
    // their forms. Returns true when any form received a value; the
    // values-changed handler is then called too, unless redraws are held.
    bool ReadChannelValues(IChannelValue& server);

    // Called after a dispatch that gave values to forms (the frame redraws
    // the changed forms).
    void SetValuesChangedHandler(std::function<void()> handler) {
        m_valuesChanged = std::move(handler);
    }
    // While a view draws or the document prints no redraw is requested.
    void SetRedrawHeld(bool held) { m_redrawHeld = held; }

    // A form that needs the table rebuilt asks here; the dispatch serves the
    // request through the rebuild handler (the application rebuilds).
    void RequestRebuild() { m_rebuildRequested = true; }
    bool IsRebuildRequested() const { return m_rebuildRequested; }
    void ClearRebuildRequest() { m_rebuildRequested = false; }
    void SetRebuildHandler(std::function<void()> handler) { m_rebuild = std::move(handler); }

    // ----- state the forms read through their context -----
    // While the first dispatch after a build runs, every form counts as changed.
    bool IsFirstDistributionPass() const { return m_dispatching && m_firstPass; }
    // The index of the entry being dispatched, kNoSlot outside a dispatch.
    int CurrentSlotIndex() const { return m_currentSlot; }
    // The entry being dispatched; null outside a dispatch.
    const ChannelSlot* CurrentSlot() const;
    // Set by the first dispatch; a rebuild keeps it, emulation stop clears it
    // (ResetValuesArrived).
    bool ValuesArrived() const { return m_valuesArrived; }
    void ResetValuesArrived() { m_valuesArrived = false; }
    // Whether the last read succeeded.
    bool ValuesFresh() const { return m_valuesFresh; }
    // The time of the last values.
    int64_t TimeSeconds() const { return m_timeSeconds; }
    int32_t TimeMilliseconds() const { return m_timeMilliseconds; }
    void SetTime(int64_t seconds, int32_t milliseconds) {
        m_timeSeconds = seconds, m_timeMilliseconds = milliseconds;
    }

    // ----- layout -----
    int SlotCount() const { return m_slotCount; }
    int WindowSize() const { return m_windowSize; }
    int ActiveCount() const { return m_activeCount; }
    std::span<const ChannelSlot> Entries() const { return m_entries; }
    // The forms of an entry; empty for an index out of range.
    std::span<CCtl* const> FormsOf(int index) const;

private:
    const BindingGroup* GroupOf(int index) const;
    void ResetWindow();
    bool DeferDuringDispatch();

    std::vector<ChannelSlot> m_entries;
    std::vector<BindingGroup> m_groups;        // permanent part, by entry
    std::vector<BindingGroup> m_activeGroups;  // window, by entry - slot count
    int m_slotCount = 0;
    int m_windowSize = 0;
    int m_activeCount = 0;
    int m_currentSlot = kNoSlot;
    bool m_firstPass = false;
    bool m_dispatching = false;
    bool m_valuesFresh = false;
    bool m_valuesArrived = false;
    bool m_formsStale = false;
    bool m_redrawHeld = false;
    bool m_rebuildRequested = false;
    int64_t m_timeSeconds = 0;
    int32_t m_timeMilliseconds = 0;
    std::function<void()> m_valuesChanged;
    std::function<void()> m_rebuild;
};
