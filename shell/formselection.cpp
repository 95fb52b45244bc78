/*
 * Keeps the selected forms in drawing order and measures the area they cover. Add and
 * SetInListOrder take positions from the lists of the root passed in; Add splits m_items at the
 * first dynamic form, so it relies on the static forms already standing first. The pointers are
 * observed and get dereferenced later, so a form has to leave the selection before it is
 * destroyed.
 */
#include "shell/formselection.h"

#include <algorithm>
#include <unordered_set>

namespace {

// A missing form gets list.size(), one past the last real index.
size_t IndexIn(const CObjectCtl::ChildList& list, const CSkvItem* form) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == form) return i;
    return list.size();
}

}  // namespace

bool CFormSelection::Contains(const CSkvItem* form) const {
    return std::find(m_items.begin(), m_items.end(), form) != m_items.end();
}

bool CFormSelection::FormPrecedes(const CObjectCtl::ChildList& list, const CSkvItem* a,
                                  const CSkvItem* b) {
    return IndexIn(list, b) <= IndexIn(list, a);
}

void CFormSelection::Add(CSkvItem* form, const CObjectCtl& root) {
    if (!form || Contains(form)) return;
    if (m_items.empty()) {
        m_items.push_back(form);
        m_anchor = form;
        return;
    }
    const auto firstDynamic = std::find_if(m_items.begin(), m_items.end(),
                                           [](const CSkvItem* f) { return !f->IsStatic(); });
    const bool isStatic = form->IsStatic();
    const auto& list = isStatic ? root.StaticChildren() : root.DynamicChildren();
    const auto begin = isStatic ? m_items.begin() : firstDynamic;
    const auto end = isStatic ? firstDynamic : m_items.end();
    // Before the first form of its group that lies after it in the root's
    // list: as many places into the group as selected forms lie before it.
    const std::unordered_set<const CSkvItem*> group(begin, end);
    // With A, B, C, D in the root's list and A and D selected, adding C counts only A, so C goes
    // in between A and D. A form missing from the list lands at the end of its group.
    ptrdiff_t before = 0;
    const size_t at = IndexIn(list, form);
    for (size_t i = 0; i < at && i < list.size(); ++i) before += group.count(list[i].get());
    m_items.insert(begin + std::min(before, end - begin), form);
}

void CFormSelection::SetInListOrder(const std::vector<CSkvItem*>& forms, const CObjectCtl& root) {
    // Walking the root's lists against this set gives the order and drops duplicates in forms.
    const std::unordered_set<const CSkvItem*> wanted(forms.begin(), forms.end());
    std::vector<CSkvItem*> ordered;
    for (const CObjectCtl::ChildList* list : {&root.StaticChildren(), &root.DynamicChildren()})
        for (const auto& f : *list)
            if (wanted.count(f.get())) ordered.push_back(f.get());
    m_items = std::move(ordered);
    if (!m_anchor || !wanted.count(m_anchor)) m_anchor = First();
}

bool CFormSelection::Remove(const CSkvItem* form) {
    const auto it = std::find(m_items.begin(), m_items.end(), form);
    if (it == m_items.end()) return false;
    m_items.erase(it);
    // Runs after the erase, so front() is already the next remaining form.
    if (m_anchor == form) m_anchor = m_items.empty() ? nullptr : m_items.front();
    return true;
}

bool CFormSelection::GetSelectionBounds(const std::vector<CSkvItem*>& list, CRect& out,
                                        CSkvItem** first) {
    if (list.empty() || !list.front()) return false;
    // The item rectangles: what the tracker moves and a paste places.
    const auto rectOf = [](const CSkvItem& f) { return f.ItemRect().Normalized(); };
    out = rectOf(*list.front());
    if (first) *first = list.front();
    for (size_t i = 1; i < list.size(); ++i) {
        const CSkvItem* f = list[i];
        // Only later forms are filtered: a free form at the front still supplies the starting
        // rectangle.
        if (!f || f->GetKind() == kKindFreeFirst || f->GetKind() == kKindFreeRelink) continue;
        const CRect r = rectOf(*f);
        out.left = std::min(out.left, r.left);
        out.top = std::min(out.top, r.top);
        out.right = std::max(out.right, r.right);
        out.bottom = std::max(out.bottom, r.bottom);
    }
    return true;
}
