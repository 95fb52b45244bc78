#pragma once
// The forms a command shows, hides or re-binds, held by their screen-unique
// identifiers: a form that is deleted, restored or copied never leaves a
// command holding a pointer to it. The forms are looked up through the
// command host when the command runs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CCtl;
class CSkvItem;

class FormTargets {
public:
    // single: at most one target, and a deletion without undo forgets the
    // one kept for undo.
    explicit FormTargets(bool single = false) : m_single(single) {}

    const std::vector<int32_t>& Ids() const { return m_ids; }
    bool Empty() const { return m_ids.empty(); }
    void Add(int32_t id);
    void Clear();
    // The same targets, without the deleted forms kept for undo.
    FormTargets CopyTargets() const;

    // The form with that identifier on the screen of `within`; null when
    // there is no host or no such form.
    static CCtl* Find(const CSkvItem& within, int32_t id);

    // After a screen is loaded: identifiers no dynamic child of the root
    // Object has are dropped. A root that is no Object asks the host (without
    // a host nothing can be told, and all stay).
    void Resolve(const CSkvItem& root);
    // A target deleted from its screen leaves the targets; with keep it is
    // remembered with its place and comes back there on restore.
    void OnItemRemoved(CSkvItem& form, bool keep);
    void OnItemRestored(CSkvItem& form);
    // An Object was duplicated: a target among the source's dynamic children
    // becomes the child at the same place in the copy.
    void MapToCopy(const CSkvItem& source, const CSkvItem& copy);
    // Forms were copied: a target among sources becomes the copy at the same
    // place; any other target is dropped.
    void RetargetCopies(std::span<CSkvItem* const> sources, std::span<CSkvItem* const> copies);

private:
    struct Removed {
        int32_t id;
        size_t index;
    };

    bool m_single;
    std::vector<int32_t> m_ids;
    std::vector<Removed> m_removed;
};
