/*
 * Keeps a command's targets as a list of form identifiers and adjusts it as forms are deleted,
 * restored or copied. A deletion with undo moves the identifier and its index to a second list,
 * which a restore plays back from its end. Lookups on a live screen go through the command host of
 * a given item.
 */
#include "forms/formtargets.h"

#include <algorithm>
#include <optional>

#include "forms/command.h"
#include "items/commandhost.h"
#include "items/ctl.h"
#include "items/objectctl.h"

namespace {

// Index of the first form of the list that answers to id.
template <typename List>
std::optional<size_t> IndexOf(const List& forms, int32_t id) {
    for (size_t i = 0; i < forms.size(); ++i) {
        const auto* ctl = dynamic_cast<const CCtl*>(forms[i]);
        if (ctl && ctl->HasId(id)) return i;
    }
    return std::nullopt;
}

}  // namespace

void FormTargets::Add(int32_t id) {
    // In single mode a new target replaces the old one, but a deleted one kept for undo stays;
    // Clear drops both.
    if (m_single) m_ids.clear();
    m_ids.push_back(id);
}

void FormTargets::Clear() {
    m_ids.clear();
    m_removed.clear();
}

FormTargets FormTargets::CopyTargets() const {
    FormTargets copy(m_single);
    copy.m_ids = m_ids;
    return copy;
}

CCtl* FormTargets::Find(const CSkvItem& within, int32_t id) {
    ICommandHost* host = HostOf(within);
    return host ? host->FindForm(within, id) : nullptr;
}

void FormTargets::Resolve(const CSkvItem& root) {
    // A screen being loaded is not yet among the screens the host searches:
    // the targets are the children of the Object just read.
    if (const auto* object = dynamic_cast<const CObjectCtl*>(&root)) {
        std::erase_if(m_ids, [&](int32_t id) { return !object->FindChildById(id); });
        return;
    }
    ICommandHost* host = HostOf(root);
    if (!host) return;
    std::erase_if(m_ids, [&](int32_t id) { return !host->FindForm(root, id); });
}

void FormTargets::OnItemRemoved(CSkvItem& form, bool keep) {
    const auto* ctl = dynamic_cast<const CCtl*>(&form);
    if (!ctl) return;
    bool found = false;
    // Walks from the end so that an erase leaves the lower indices valid. With targets 5, 7, 5,
    // deleting form 5 records index 2 and then 0; the restore takes 0 first and then 2, which
    // gives 5, 7, 5 again.
    for (size_t i = m_ids.size(); i-- > 0;) {
        if (!ctl->HasId(m_ids[i])) continue;
        if (!found && m_single) m_removed.clear();
        found = true;
        if (keep) m_removed.push_back({m_ids[i], i});
        m_ids.erase(m_ids.begin() + std::ptrdiff_t(i));
    }
}

void FormTargets::OnItemRestored(CSkvItem& form) {
    const auto* ctl = dynamic_cast<const CCtl*>(&form);
    if (!ctl) return;
    // Restored in the reverse order of their removal, so each finds its place.
    for (size_t i = m_removed.size(); i-- > 0;) {
        const Removed r = m_removed[i];
        if (!ctl->HasId(r.id)) continue;
        m_removed.erase(m_removed.begin() + std::ptrdiff_t(i));
        // A target chosen since the deletion gives way to the restored one.
        if (m_single) m_ids.clear();
        // The list may have become shorter meanwhile, so the index is capped: index 3 in a list of
        // one inserts at 1.
        m_ids.insert(m_ids.begin() + std::ptrdiff_t(std::min(r.index, m_ids.size())), r.id);
    }
}

void FormTargets::MapToCopy(const CSkvItem& source, const CSkvItem& copy) {
    ICommandHost* host = HostOf(source);
    if (!host) return;
    const std::vector<CCtl*> from = host->DynamicChildren(source);
    const std::vector<CCtl*> to = host->DynamicChildren(copy);
    if (from.empty() || to.empty()) return;
    // An identifier without a counterpart in the copy keeps its value, unlike in RetargetCopies.
    for (int32_t& id : m_ids) {
        const std::optional<size_t> i = IndexOf(from, id);
        if (i && *i < to.size() && to[*i]) id = to[*i]->ItemId();
    }
}

void FormTargets::RetargetCopies(std::span<CSkvItem* const> sources,
                                 std::span<CSkvItem* const> copies) {
    std::vector<int32_t> kept;
    for (int32_t id : m_ids) {
        const std::optional<size_t> i = IndexOf(sources, id);
        if (!i || *i >= copies.size()) continue;
        if (const auto* copy = dynamic_cast<const CCtl*>(copies[*i]))
            kept.push_back(copy->ItemId());
    }
    m_ids = std::move(kept);
}
