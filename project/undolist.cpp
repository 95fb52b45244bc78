/*
 * Keeps an undo history of edits to the forms of a root Object. AddUndoAction or AddGroupUndo
 * checks the forms, builds a step and hands it to Append; some steps carry out the edit themselves
 * while being built, others record one already made. The first m_done steps are done and the rest
 * are undone, so Undo and Redo move that border by one when the step reports success. A step owns
 * the forms it has taken off the screen and otherwise holds plain pointers, which it looks up in
 * the root before use. The list also moves the identifier counter back and forth with the steps.
 */
#include "project/undolist.h"

#include <QCoreApplication>
#include <algorithm>
#include <unordered_set>

#include "items/ctl.h"

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("CUndoList", text);
}

// The index counts within one of the two child lists, so it means something only together with
// isStatic.
struct Place {
    bool found = false;
    bool isStatic = false;
    int index = -1;
};

// Looks at direct children only and compares addresses without following the form pointer, so a
// form that has since been destroyed can still be asked about.
Place Find(const CObjectCtl& root, const CSkvItem* form) {
    for (const bool st : {true, false}) {
        const auto& list = st ? root.StaticChildren() : root.DynamicChildren();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == form) return {true, st, int(i)};
    }
    return {};
}

// An empty selection counts as present; callers that need at least one form check that themselves.
bool AllIn(const CObjectCtl& root, const std::vector<CSkvItem*>& forms) {
    if (forms.size() < 8)
        return std::all_of(forms.begin(), forms.end(),
                           [&](const CSkvItem* f) { return Find(root, f).found; });
    // One pass over the lists for a large selection.
    std::unordered_set<const CSkvItem*> children;
    // Below 8 forms a search per form is cheap enough; from 8 on the set avoids walking both lists
    // again for each form.
    children.reserve(root.StaticChildren().size() + root.DynamicChildren().size());
    for (const auto* list : {&root.StaticChildren(), &root.DynamicChildren()})
        for (const auto& c : *list) children.insert(c.get());
    return std::all_of(forms.begin(), forms.end(),
                       [&](const CSkvItem* f) { return children.count(f) != 0; });
}

// The lists only append, so the forms from index on are taken out and put
// back after the new one.
void InsertAt(CObjectCtl& root, std::unique_ptr<CSkvItem> form, bool toStatic, int index) {
    const auto& list = toStatic ? root.StaticChildren() : root.DynamicChildren();
    // An index beyond the end becomes an append: 5 in a list of three forms becomes 3.
    index = std::clamp(index, 0, int(list.size()));
    // The list is the root's live one, so each removal moves the next form to the same index and
    // the tail keeps its order. Inserting X at 1 into A B C takes out B and C, appends X, then B
    // and C: A X B C.
    std::vector<std::unique_ptr<CSkvItem>> tail;
    while (int(list.size()) > index) tail.push_back(root.RemoveChild(list[size_t(index)].get()));
    root.AddChild(std::move(form), toStatic);
    for (auto& f : tail) root.AddChild(std::move(f), toStatic);
}

// The window a form that returns to the screen belongs to: the view that
// shows the screen now (the one it left may have been closed meanwhile),
// else the one it had.
WindowId ReturnWindow(const CObjectCtl& root, WindowId had) {
    if (const IObjectScreen* screen = root.OwningScreen()) return screen->ViewId();
    return had;
}

// A form the step may take off the screen and own meanwhile.
struct Held {
    // Stays set while kept changes hands, so the form can be reached both on and off the screen.
    CSkvItem* form = nullptr;
    std::unique_ptr<CSkvItem> kept;  // set while the form is off the screen
    // Noted for dynamic forms only; a static form is not detached and still knows its own window.
    WindowId owner = 0;
    int index = -1;

    bool TakeOut(CObjectCtl& root) {
        // Refuses a form already held or no longer a direct child of this root, so kept is not
        // overwritten.
        if (kept || !Find(root, form).found) return false;
        // The area is invalidated while the form is still on the screen, and the window is noted
        // before DetachWnd lets it go.
        form->InvalidateRect(nullptr);
        if (!form->IsStatic()) {
            owner = form->OwnerWnd();
            form->DetachWnd();
        }
        kept = root.RemoveChild(form);
        return true;
    }
    // index -1 appends.
    bool PutBack(CObjectCtl& root, int at = -1) {
        if (!kept) return false;
        const bool st = form->IsStatic();
        if (at < 0)
            root.AddChild(std::move(kept), st);
        else
            InsertAt(root, std::move(kept), st, at);
        const WindowId window = ReturnWindow(root, st ? form->OwnerWnd() : owner);
        // A static form is told of its window only when that changed. A dynamic one was detached,
        // so it is attached again whenever there is a window. If it left window 7 and the screen's
        // view is now 12, it gets 12.
        if (st ? window != form->OwnerWnd() : window != 0) form->SetOwnerWnd(window);
        form->InvalidateRect(nullptr);
        return true;
    }
};

// A non-empty list wins over the single form. Null entries are dropped, so the result can be
// empty, which AddUndoAction refuses.
std::vector<Held> MakeHeld(CSkvItem* form, const std::vector<CSkvItem*>& forms) {
    std::vector<Held> out;
    if (forms.empty()) {
        if (form) out.emplace_back().form = form;
    } else {
        for (CSkvItem* f : forms)
            if (f) out.emplace_back().form = f;
    }
    return out;
}

// Records forms that are already on the screen, so building the step moves nothing. Undo takes
// them out and owns them; redo appends them to their lists in the step's order.
class CUndoInsert : public CUndoAction {
public:
    CUndoInsert(CObjectCtl& root, std::vector<Held> forms)
        : m_root(root), m_forms(std::move(forms)) {}
    ~CUndoInsert() override {
        // Forms that are off the screen die with the step; commands that
        // point at them must forget them first.
        for (auto& h : m_forms)
            if (h.kept) m_root.OnItemRemoved(*h.form, false);
    }
    QString GetName() const override { return Tr("Inserting"); }
    uint32_t NameId() const override { return 1142; }
    int Undo() override {
        // Every form is checked before the first one moves, so a refused undo leaves the screen as
        // it was.
        for (const auto& h : m_forms)
            if (h.kept || !Find(m_root, h.form).found) return 0;
        for (auto& h : m_forms) h.TakeOut(m_root);
        m_undone = true;
        return 1;
    }
    int Redo() override {
        for (const auto& h : m_forms)
            if (!h.kept) return 0;
        for (auto& h : m_forms) h.PutBack(m_root);
        m_undone = false;
        return 1;
    }

private:
    CObjectCtl& m_root;
    std::vector<Held> m_forms;
};

// Building the step performs the deletion. The forms live on inside the step until an undo returns
// them or the step itself is dropped, which is when they are destroyed.
class CUndoDelete : public CUndoAction {
public:
    CUndoDelete(CObjectCtl& root, std::vector<Held> forms)
        : m_root(root), m_forms(std::move(forms)) {
        // All places are noted before the first removal, since each removal shifts the forms
        // behind it. With B (1) and C (2) deleted from A B C D, undo puts B at 1, giving A B D,
        // then C at 2, giving A B C D. C first would land behind D. Static and dynamic forms may
        // be mixed in the sorting, because each list still sees its own places ascending.
        for (auto& h : m_forms) h.index = Find(m_root, h.form).index;
        // Put back in ascending order, so every form returns to its place.
        std::stable_sort(m_forms.begin(), m_forms.end(),
                         [](const Held& a, const Held& b) { return a.index < b.index; });
        for (auto& h : m_forms) m_root.OnItemRemoved(*h.form, true);
        for (auto& h : m_forms) h.TakeOut(m_root);
    }
    ~CUndoDelete() override {
        for (auto& h : m_forms)
            if (h.kept) m_root.OnItemRemoved(*h.form, false);
    }
    QString GetName() const override { return Tr("Deleting"); }
    uint32_t NameId() const override { return 1143; }
    int Undo() override {
        for (const auto& h : m_forms)
            if (!h.kept) return 0;
        for (auto& h : m_forms) {
            h.PutBack(m_root, h.index);
            // Reported once the form is back in the root, the counterpart of the OnItemRemoved
            // call with true; false is passed when the form dies with the step.
            m_root.OnItemRestored(*h.form);
        }
        m_undone = true;
        return 1;
    }
    int Redo() override {
        for (const auto& h : m_forms)
            if (h.kept || !Find(m_root, h.form).found) return 0;
        // Walks against the order of undo. The places noted at first are kept for the next undo
        // and not looked up again.
        for (auto it = m_forms.rbegin(); it != m_forms.rend(); ++it) {
            it->TakeOut(m_root);
            m_root.OnItemRemoved(*it->form, true);
        }
        m_undone = false;
        return 1;
    }

private:
    CObjectCtl& m_root;
    std::vector<Held> m_forms;
};

// Must be built before the properties change, since it clones the forms as they are at that
// moment. The forms stay where they are; undo and redo both swap each form's state with its copy.
class CUndoProps : public CUndoAction {
public:
    CUndoProps(CObjectCtl& root, std::vector<CSkvItem*> forms)
        : m_root(root), m_forms(std::move(forms)) {
        // The copies run parallel to m_forms: m_copies[i] belongs to m_forms[i].
        for (const CSkvItem* f : m_forms) m_copies.push_back(f->Clone());
    }
    QString GetName() const override { return Tr("Propetries changing"); }
    uint32_t NameId() const override { return 1144; }
    int Undo() override { return Exchange(true); }
    int Redo() override { return Exchange(false); }

private:
    static void CopyState(CSkvItem& to, const CSkvItem& from) {
        to.CopyFrom(from);
        // A copy keeps its own commands when the source has none; the step
        // puts back exactly what the form had, none included.
        auto* toCtl = dynamic_cast<CCtl*>(&to);
        auto* fromCtl = dynamic_cast<const CCtl*>(&from);
        if (toCtl && fromCtl && !fromCtl->Commands()) toCtl->SetCommands(nullptr);
        auto* toObj = dynamic_cast<CObjectCtl*>(&to);
        auto* fromObj = dynamic_cast<const CObjectCtl*>(&from);
        // An Object's children carry states of their own, which are carried over in a separate
        // call.
        if (toObj && fromObj) toObj->CopyChildStates(*fromObj);
    }
    int Exchange(bool undo) {
        // A form that left the screen outside this history cannot be touched.
        if (m_undone == undo || !AllIn(m_root, m_forms)) return 0;
        for (size_t i = 0; i < m_forms.size(); ++i) {
            CSkvItem& form = *m_forms[i];
            CSkvItem& copy = *m_copies[i];
            // The third copy makes the swap possible. If the form is blue and its copy red, undo
            // leaves the form red and the copy blue, and redo swaps them back.
            const std::unique_ptr<CSkvItem> before = form.Clone();
            // 0 stands for nothing to detach, so static forms skip both the detaching and the
            // attaching below.
            const WindowId owner = form.IsStatic() ? 0 : form.OwnerWnd();
            if (owner) form.DetachWnd();
            // Invalidated before and after the copying, because the new state may give the form
            // another place or size and both areas need drawing.
            form.InvalidateRect(nullptr);
            CopyState(form, copy);
            form.InvalidateRect(nullptr);
            CopyState(copy, *before);
            // Cleared on both sides, so that a later swap does not bring back an edit state that
            // was stored with the copy.
            form.SetEditState(0);
            copy.SetEditState(0);
            if (owner) form.SetOwnerWnd(owner);
        }
        m_undone = undo;
        return 1;
    }

    CObjectCtl& m_root;
    std::vector<CSkvItem*> m_forms;
    std::vector<std::unique_ptr<CSkvItem>> m_copies;
};

// Building the step performs the move. The form stays in its own list, static or dynamic, and
// changes only its place there.
class CUndoZOrder : public CUndoAction {
public:
    CUndoZOrder(CObjectCtl& root, CSkvItem* form, bool toStart)
        : m_root(root), m_form(form), m_toStart(toStart), m_index(Find(root, form).index) {
        Move(m_toStart ? 0 : -1);
    }
    QString GetName() const override { return Tr("Z-order changing"); }
    uint32_t NameId() const override { return 1145; }
    int Undo() override {
        if (m_undone || !Move(m_index)) return 0;
        m_undone = true;
        return 1;
    }
    int Redo() override {
        if (!m_undone || !Move(m_toStart ? 0 : -1)) return 0;
        m_undone = false;
        return 1;
    }

private:
    // A negative place appends. Other places count the list without the form, which is taken out
    // first. False means the form is no longer in the root and nothing was moved.
    bool Move(int at) {
        const Place p = Find(m_root, m_form);
        if (!p.found) return false;
        std::unique_ptr<CSkvItem> f = m_root.RemoveChild(m_form);
        if (at < 0)
            m_root.AddChild(std::move(f), p.isStatic);
        else
            InsertAt(m_root, std::move(f), p.isStatic, at);
        m_form->InvalidateRect(nullptr);
        return true;
    }

    CObjectCtl& m_root;
    CSkvItem* m_form;
    bool m_toStart;
    int m_index;
};

// Grouping and breaking are the same two moves in opposite order.
class CUndoGroup : public CUndoAction {
public:
    // For grouping, the children must already be inside the group and the group in the root. For
    // breaking, the group is still whole and the constructor breaks it. The former indexes run
    // parallel to the children; a list of another length is dropped, and an undo then appends the
    // children.
    CUndoGroup(CObjectCtl& root, CObjectCtl* group, std::vector<CSkvItem*> children, bool breaking,
               std::vector<int> formerIndexes = {})
        : m_root(root),
          m_children(std::move(children)),
          m_indexes(std::move(formerIndexes)),
          m_breaking(breaking) {
        m_group.form = group;
        // Noted while the group is in the root, for Join to put it back there.
        m_group.index = Find(m_root, group).index;
        if (m_indexes.size() != m_children.size()) m_indexes.clear();
        if (m_breaking) {
            // Read before Break, while the children still carry the identifiers they have inside
            // the Object.
            m_innerIds = ChildIds();
            Break();
        }
    }
    QString GetName() const override {
        return m_breaking ? Tr("breaking object") : Tr("grouping to object");
    }
    uint32_t NameId() const override { return m_breaking ? 1230 : 1229; }
    int Undo() override {
        if (m_undone) return 0;
        if (m_breaking) {
            // The freed forms got identifiers of the screen; inside the
            // Object they take back their own.
            const std::vector<int32_t> screenIds = ChildIds();
            // The screen identifiers were read before the forms moved, but they are stored only
            // after Join succeeded, so a refusal changes nothing.
            if (!Join()) return 0;
            m_screenIds = screenIds;
            SetChildIds(m_innerIds);
        } else if (!Break()) {
            return 0;
        }
        m_undone = true;
        return 1;
    }
    int Redo() override {
        if (!m_undone) return 0;
        // The mirror of Undo: a breaking step breaks again, a grouping step joins again. The
        // screen identifiers set next were stored by the undo that must have come before.
        if (!(m_breaking ? Break() : Join())) return 0;
        if (m_breaking) SetChildIds(m_screenIds);
        m_undone = false;
        return 1;
    }

private:
    // The cast holds because the constructor accepts only a CObjectCtl as the group.
    CObjectCtl& Group() const { return static_cast<CObjectCtl&>(*m_group.form); }
    // The identifiers of the channel-bound children, in the children's order.
    std::vector<int32_t> ChildIds() const {
        std::vector<int32_t> ids;
        for (const CSkvItem* f : m_children) {
            const auto* ctl = dynamic_cast<const CCtl*>(f);
            // A child that is no CCtl gets a 0 as placeholder, which keeps the identifiers
            // parallel to the children.
            ids.push_back(ctl ? ctl->ItemId() : 0);
        }
        return ids;
    }
    void SetChildIds(const std::vector<int32_t>& ids) {
        if (ids.size() != m_children.size()) return;
        for (size_t i = 0; i < ids.size(); ++i)
            if (auto* ctl = dynamic_cast<CCtl*>(m_children[i])) ctl->SetItemId(ids[i]);
    }
    // The children go to the root, the group Object leaves it (kept).
    bool Break() {
        if (m_group.kept || !Find(m_root, m_group.form).found) return false;
        CObjectCtl& group = Group();
        // Only a breaking step shifts the children, and Join undoes it with false; the two calls
        // must stay paired or the children drift with each undo and redo.
        if (m_breaking && group.HasWindow()) group.OffsetChildren(true);
        group.SetEditState(0);
        // Former places are used only if every child is still in the group; otherwise the forms
        // are appended as below.
        if (!m_indexes.empty() && AllIn(group, m_children)) {
            // Each form back at the place it had, lowest places first.
            m_group.TakeOut(m_root);
            // The group is out of the root by now, because the former places do not count it. With
            // A (0) and C (2) grouped out of A B C, only B is left: A goes to 0, then C to 2.
            // Positions are sorted here instead of the children, so m_children and m_indexes stay
            // parallel.
            std::vector<size_t> order(m_children.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return m_indexes[a] < m_indexes[b]; });
            for (const size_t i : order) {
                CSkvItem* f = m_children[i];
                // The list must be asked for before RemoveChild, after which the group no longer
                // knows the form.
                const bool st = Find(group, f).isStatic;
                InsertAt(m_root, group.RemoveChild(f), st, m_indexes[i]);
            }
            // Children of the group that are not among m_children follow at the end, so none stays
            // behind in the group.
            for (const bool st : {true, false}) {
                const auto& list = st ? group.StaticChildren() : group.DynamicChildren();
                while (!list.empty()) m_root.AddChild(group.RemoveChild(list.front().get()), st);
            }
            return true;
        }
        // Taking the front form each time from the live list keeps the drawing order within each
        // list.
        for (const bool st : {true, false}) {
            const auto& list = st ? group.StaticChildren() : group.DynamicChildren();
            while (!list.empty()) m_root.AddChild(group.RemoveChild(list.front().get()), st);
        }
        m_group.TakeOut(m_root);
        return true;
    }
    // The children go back into the group Object, which returns.
    bool Join() {
        if (!m_group.kept || !AllIn(m_root, m_children)) return false;
        CObjectCtl& group = Group();
        // The children leave the root before the group returns, because its place counts the list
        // without them. Breaking G in X G Y gives X Y c1 c2; joining takes c1 and c2 out and puts
        // G at 1 again: X G Y.
        for (CSkvItem* f : m_children) {
            const bool st = Find(m_root, f).isStatic;
            group.AddChild(m_root.RemoveChild(f), st);
        }
        if (m_breaking && group.HasWindow()) group.OffsetChildren(false);
        // The Object returns to its place in the drawing order.
        m_group.PutBack(m_root, m_group.index);
        return true;
    }

    CObjectCtl& m_root;
    Held m_group;  // owns the group Object while it is off the screen
    std::vector<CSkvItem*> m_children;
    std::vector<int> m_indexes;        // places in the root's lists; empty: appended
    std::vector<int32_t> m_innerIds;   // breaking: the children's identifiers in the Object
    std::vector<int32_t> m_screenIds;  // breaking: those they were given on the screen
    bool m_breaking;
};

}  // namespace

CUndoList::CUndoList(int depth) : m_maxSteps(ClampDepth(depth)) {}

// Steps go newest first. Insert and delete steps report the forms they still hold to their root as
// they die, so the root must outlive the list.
CUndoList::~CUndoList() {
    while (!m_steps.empty()) m_steps.pop_back();
}

int CUndoList::ClampDepth(int depth) {
    return std::clamp(depth, kMinDepth, kMaxDepth);
}

// A smaller depth takes effect at once and may drop steps.
void CUndoList::SetMaxSteps(int depth) {
    m_maxSteps = ClampDepth(depth);
    TrimUndoList();
}

// When to call depends on the kind: after the edit for kInsert and kGroup, before it for kProps,
// and in place of it for kDelete, the two z-order kinds and kUngroup, whose steps do the work.
// Null means that nothing was recorded; the undone steps then stay available for redo.
CUndoAction* CUndoList::AddUndoAction(int kind, CObjectCtl* root, CSkvItem* form,
                                      const std::vector<CSkvItem*>& forms) {
    if (!root) return nullptr;
    std::vector<Held> held = MakeHeld(form, forms);
    std::vector<CSkvItem*> items;
    // Collected now because held is moved into the step below.
    for (const auto& h : held) items.push_back(h.form);
    std::unique_ptr<CUndoAction> step;
    switch (kind) {
        case kInsert:
            if (held.empty() || !AllIn(*root, items)) return nullptr;
            step = std::make_unique<CUndoInsert>(*root, std::move(held));
            break;
        case kDelete:
            if (held.empty() || !AllIn(*root, items)) return nullptr;
            step = std::make_unique<CUndoDelete>(*root, std::move(held));
            break;
        case kProps:
            if (items.empty() || !AllIn(*root, items)) return nullptr;
            step = std::make_unique<CUndoProps>(*root, std::move(items));
            break;
        case kZOrderToStart:
        case kZOrderToEnd:
            if (!form || !Find(*root, form).found) return nullptr;
            step = std::make_unique<CUndoZOrder>(*root, form, kind == kZOrderToStart);
            break;
        case kGroup: {
            auto* group = dynamic_cast<CObjectCtl*>(form);
            if (!group || !Find(*root, group).found || forms.empty()) return nullptr;
            // Grouping must be finished by now: each form is looked for inside the group, not in
            // the root.
            for (CSkvItem* f : forms)
                if (!f || !Find(*group, f).found) return nullptr;
            step = std::make_unique<CUndoGroup>(*root, group, forms, false);
            break;
        }
        case kUngroup: {
            auto* group = dynamic_cast<CObjectCtl*>(form);
            if (!group || !Find(*root, group).found) return nullptr;
            // The forms argument is not used here; the group's own children are taken, static ones
            // first. Join adds them back in this order, so each list regains its drawing order.
            std::vector<CSkvItem*> children;
            for (const auto& c : group->StaticChildren()) children.push_back(c.get());
            for (const auto& c : group->DynamicChildren()) children.push_back(c.get());
            step = std::make_unique<CUndoGroup>(*root, group, std::move(children), true);
            break;
        }
        default:
            return nullptr;
    }
    return Append(std::move(step));
}

// Like kGroup, but with the place each form had in its root list before grouping, so that undo can
// return it there instead of appending it.
CUndoAction* CUndoList::AddGroupUndo(CObjectCtl* root, CObjectCtl* group,
                                     const std::vector<CSkvItem*>& forms,
                                     const std::vector<int>& formerIndexes) {
    if (!root || !group || !Find(*root, group).found || forms.empty()) return nullptr;
    for (CSkvItem* f : forms)
        if (!f || !Find(*group, f).found) return nullptr;
    return Append(std::make_unique<CUndoGroup>(*root, group, forms, false, formerIndexes));
}

void CUndoList::SetIdCounter(IdCounter counter) {
    m_ids = std::move(counter);
    // Starts from the present counter, so identifiers given out earlier are not charged to the
    // first step.
    if (m_ids.get) m_idsSeen = m_ids.get();
}

// For a step that moved the counter from 100 to 103, undo sets it back to 100. If the counter
// reads 105 by then, or an identifier of the step is in use, it stays.
void CUndoList::TakeBackIds(const CUndoAction& step) {
    if (!m_ids.get || !m_ids.set || !m_ids.anyUsed) return;
    // Only when nothing outside the history moved the counter since, and
    // every identifier the step gave is free again.
    if (m_ids.get() == step.m_idsAfter && step.m_idsBefore < step.m_idsAfter &&
        !m_ids.anyUsed(step.m_idsBefore, step.m_idsAfter))
        m_ids.set(step.m_idsBefore);
    m_idsSeen = m_ids.get();
}

void CUndoList::GiveAgainIds(const CUndoAction& step) {
    if (!m_ids.get || !m_ids.set) return;
    // The redone forms bring their identifiers along, so the counter must jump past them: from 100
    // to 103 again, provided it still stands at 100.
    if (m_ids.get() == step.m_idsBefore && step.m_idsBefore < step.m_idsAfter)
        m_ids.set(step.m_idsAfter);
    m_idsSeen = m_ids.get();
}

CUndoAction* CUndoList::Append(std::unique_ptr<CUndoAction> step) {
    if (m_ids.get) {
        // Identifiers given out since the last step belong to this one: 100 seen and 103 now give
        // the range 100 to 103. The minimum covers a counter that went back; 103 seen and 90 now
        // give 90 for both ends, which the two functions above ignore.
        step->m_idsBefore = std::min(m_idsSeen, m_ids.get());
        step->m_idsAfter = m_idsSeen = m_ids.get();
    }
    // A new step drops everything that was undone.
    while (int(m_steps.size()) > m_done) m_steps.pop_back();
    m_steps.push_back(std::move(step));
    ++m_done;
    // Only done steps are left here, so the oldest goes and m_done must follow it. Forms deleted
    // by a dropped step are destroyed with it.
    while (int(m_steps.size()) > m_maxSteps) {
        m_steps.erase(m_steps.begin());
        --m_done;
    }
    // The list keeps ownership; the pointer is good until the step is dropped.
    return m_steps.back().get();
}

int CUndoList::Undo() {
    if (m_done == 0) return 0;
    CUndoAction& step = *m_steps[size_t(m_done - 1)];
    const int result = step.Undo();
    // After a refusal the border stays, so the next call tries the same step again. The counter
    // comes after the step, because its identifiers must be free before they can be taken back.
    if (result) {
        --m_done;
        TakeBackIds(step);
    }
    return result;
}

int CUndoList::Redo() {
    if (m_done >= int(m_steps.size())) return 0;
    // The step at m_done is the oldest undone one, so redo runs in the order the edits were made.
    CUndoAction& step = *m_steps[size_t(m_done)];
    const int result = step.Redo();
    if (result) {
        ++m_done;
        GiveAgainIds(step);
    }
    return result;
}

bool CUndoList::CanUndo() const {
    return m_done > 0;
}

bool CUndoList::CanRedo() const {
    return m_done < int(m_steps.size());
}

void CUndoList::GetUndoName(QString& text) const {
    text = CanUndo() ? m_steps[size_t(m_done - 1)]->GetName() : QString();
}

uint32_t CUndoList::UndoNameId() const {
    return CanUndo() ? m_steps[size_t(m_done - 1)]->NameId() : 0;
}

uint32_t CUndoList::RedoNameId() const {
    return CanRedo() ? m_steps[size_t(m_done)]->NameId() : 0;
}

void CUndoList::GetRedoName(QString& text) const {
    text = CanRedo() ? m_steps[size_t(m_done)]->GetName() : QString();
}

// With 8 steps, 5 of them done, and a limit of 3, the four oldest done steps go first, leaving 1
// done and 3 undone; then the newest undone one goes, leaving 3. Done steps are not removed from
// the back.
void CUndoList::TrimUndoList() {
    // The oldest done steps first, keeping the one the next undo takes...
    while (int(m_steps.size()) > m_maxSteps && m_done > 1) {
        m_steps.erase(m_steps.begin());
        --m_done;
    }
    // ...then the newest undone ones.
    while (int(m_steps.size()) > m_maxSteps && int(m_steps.size()) > std::max(m_done, 1))
        m_steps.pop_back();
}
