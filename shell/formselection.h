#pragma once
// The selected forms of a screen view, in one order: the static forms
// first, then the dynamic ones, each group in the order of the root's
// child lists (drawing order). The anchor is the form that alignment
// measures the others against.

#include <vector>

#include "items/objectctl.h"
#include "platform/core/rect.h"

// Free forms (kinds 237..239) never join a rubber-band selection and do not
// widen the selection's bounds (237, 238).
constexpr ItemKind kKindFreeFirst = 237;
constexpr ItemKind kKindFreeRelink = 238;
constexpr ItemKind kKindFreeLast = 239;

class CFormSelection {
public:
    const std::vector<CSkvItem*>& Items() const { return m_items; }
    bool Empty() const { return m_items.empty(); }
    int Count() const { return int(m_items.size()); }
    CSkvItem* First() const { return m_items.empty() ? nullptr : m_items.front(); }
    bool Contains(const CSkvItem* form) const;
    CSkvItem* Anchor() const { return m_anchor; }
    void SetAnchor(CSkvItem* form) { m_anchor = form; }

    // Inserts the form at its place by the root's lists; the first form of
    // an empty selection becomes the anchor.
    void Add(CSkvItem* form, const CObjectCtl& root);
    // The forms (children of root) in the selection's order; the anchor
    // stays when it is among them, else the first form.
    void SetInListOrder(const std::vector<CSkvItem*>& forms, const CObjectCtl& root);
    // Appends without looking for the place (callers that walk the root's
    // lists in order).
    void Append(CSkvItem* form) { m_items.push_back(form); }
    // False when the form was not selected; the anchor goes with it.
    bool Remove(const CSkvItem* form);
    void Clear() {
        m_items.clear();
        m_anchor = nullptr;
    }

    // True when b lies at or before a in the list (a missing form counts as
    // lying past the end).
    static bool FormPrecedes(const CObjectCtl::ChildList& list, const CSkvItem* a,
                             const CSkvItem* b);
    // The normalised item rectangle of the first form widened by the others',
    // leaving out free forms 237 and 238; false for an empty list.
    static bool GetSelectionBounds(const std::vector<CSkvItem*>& list, CRect& out,
                                   CSkvItem** first = nullptr);

private:
    std::vector<CSkvItem*> m_items;  // observed; children of the view's root
    CSkvItem* m_anchor = nullptr;
};
