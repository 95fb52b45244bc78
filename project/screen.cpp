/*
 * Implements the screen record and the merging of one screen's forms into another. Each screen
 * owns a root Object holding its forms, and that root points back to the screen for size,
 * background and new identifiers. Free identifiers are found by scanning the forms under the root
 * and comparing them with a counter that the undo history also reads and writes. The merge uses
 * the same search but keeps its scan between screens. Jump target, hot key and start flag live in
 * a raw byte block.
 */
#include "project/screen.h"

#include <algorithm>
#include <unordered_set>

#include "project/node.h"
#include "project/svdoc.h"
#include "project/undolist.h"

namespace {

constexpr ItemKind kKindScreensReference = 213;

// Stops at the first hit. A form that is not a CCtl has no identifier, and nested Objects are
// searched through their dynamic children only.
bool UsesId(const CSkvItem& form, int32_t id) {
    const auto* ctl = dynamic_cast<const CCtl*>(&form);
    if (!ctl) return false;
    if (ctl->HasId(id)) return true;
    if (const auto* object = dynamic_cast<const CObjectCtl*>(ctl))
        for (const auto& child : object->DynamicChildren())
            if (UsesId(*child, id)) return true;
    return false;
}

// The identifiers the form has, as UsesId sees them: its own and those of
// the dynamic forms of nested Objects.
void CollectIds(const CSkvItem& form, std::unordered_set<int32_t>& ids) {
    if (const auto* ctl = dynamic_cast<const CCtl*>(&form)) ctl->AddIdsTo(ids);
}

// The identifiers of a screen and the lowest that may be free, for giving
// many in a row: identifiers are only added while it lives, so no id below
// the lowest candidate becomes free again.
class FreeItemIds {
public:
    explicit FreeItemIds(const CObjectCtl& root) { CollectIds(root, m_used); }
    bool IsUsed(int32_t id) const { return m_used.contains(id); }
    void Add(const CSkvItem& form) { CollectIds(form, m_used); }
    // What CScreen::NewItemId gives: the first identifier below the counter
    // that is not used, else the counter, which then grows by one.
    int32_t Take(uint32_t& counter) {
        while (m_next < counter && m_used.contains(int32_t(m_next))) ++m_next;
        // The identifier is not recorded as used: until a form carrying it goes through Add, the
        // next Take gives the same one again.
        if (m_next < counter) return int32_t(m_next);
        return int32_t(counter++);
    }

private:
    std::unordered_set<int32_t> m_used;
    uint32_t m_next = 0;
};

// Null when no pair matches; with duplicate old numbers the first pair wins.
const ScreenRenumber* FindPair(std::span<const ScreenRenumber> pairs, uint32_t oldNumber) {
    for (const ScreenRenumber& p : pairs)
        if (p.oldNumber == oldNumber) return &p;
    return nullptr;
}

}  // namespace

// m_ctx is declared before m_root, so the root is built with the context already replaced by the
// default when ctx is null.
CScreen::CScreen(IItemContext* ctx)
    : m_ctx(ctx ? ctx : IItemContext::Default()), m_root(std::make_unique<CObjectCtl>(m_ctx)) {
    m_root->SetObjectKind(CObjectCtl::kScreenRoot);
    m_root->SetOwningScreen(this);
}

// Defined here because the header only forward-declares CUndoList, which the unique_ptr must see
// complete to delete.
CScreen::~CScreen() = default;

// The root's pattern name gets the cut name, so both hold the same 15 characters at most.
void CScreen::SetName(const QString& name) {
    m_name = name.left(kMaxNameLength);
    m_root->SetPatternName(m_name);
}

CSize CScreen::GetScreenSize() const {
    if (m_root->HasOwnSize()) return m_root->ObjectSize();
    if (m_node) return {m_node->Width(), m_node->Height()};
    return {kDefaultWidth, kDefaultHeight};
}

std::optional<uint16_t> CScreen::NodeBackgroundIndex() const {
    if (!m_node) return std::nullopt;
    return m_node->BackgroundColorIndex();
}

IBitmapMediaEntry* CScreen::NodeBackgroundEntry() const {
    return m_node && m_node->UsesSharedBackground() ? m_node->WallpaperEntry() : nullptr;
}

bool CScreen::IsItemIdUsed(int32_t id) const {
    return UsesId(*m_root, id);
}

// Scans all forms on every call. With counter 5 and 0, 1, 3 in use it gives 2 and the counter
// stays; with 0 to 4 in use it gives 5 and the counter becomes 6.
int32_t CScreen::NewItemId() {
    return FreeItemIds(*m_root).Take(m_itemIdCounter);
}

// Least significant byte first, put together bytewise because the words start at odd offsets such
// as 1 and 5. The offset must be at most 28.
uint32_t CScreen::BlockU32(int at) const {
    return uint32_t(m_block[at]) | uint32_t(m_block[at + 1]) << 8 |
           uint32_t(m_block[at + 2]) << 16 | uint32_t(m_block[at + 3]) << 24;
}

void CScreen::SetBlockU32(int at, uint32_t value) {
    for (int i = 0; i < 4; ++i) m_block[at + i] = uint8_t(value >> (8 * i));
}

// Changes this screen's bit alone; keeping a single start screen per node is up to the caller.
void CScreen::SetStartScreen(bool on) {
    m_block[0] = on ? m_block[0] | kBlockStartScreen : m_block[0] & ~kBlockStartScreen;
}

void CScreen::SetJumpTarget(int32_t target) {
    m_block[0] |= kBlockJumpTarget;
    SetBlockU32(28, uint32_t(target));
}

// Null and repeated screens are ignored. The pointers are not owned, so a screen must be removed
// here before it is destroyed.
void CScreen::AddLinkedScreen(CScreen* screen) {
    if (screen && std::find(m_linked.begin(), m_linked.end(), screen) == m_linked.end())
        m_linked.push_back(screen);
}

void CScreen::RemoveLinkedScreen(const CScreen* screen) {
    std::erase(m_linked, screen);
}

CUndoList& CScreen::UndoList() {
    if (!m_undo) {
        m_undo = std::make_unique<CUndoList>(m_ctx->UndoDepth());
        m_undo->SetIdCounter({[this] { return m_itemIdCounter; },
                              [this](uint32_t counter) { m_itemIdCounter = counter; },
                              [this](uint32_t from, uint32_t to) {
                                  // Collected afresh on each call, since the forms change between
                                  // calls.
                                  std::unordered_set<int32_t> ids;
                                  CollectIds(*m_root, ids);
                                  return std::any_of(ids.begin(), ids.end(), [&](int32_t id) {
                                      // The range excludes its end. Negative identifiers are
                                      // skipped first, as -1 would turn into 4294967295 when cast.
                                      return id >= 0 && uint32_t(id) >= from && uint32_t(id) < to;
                                  });
                              }});
    }
    return *m_undo;
}

// A null root is ignored, so Root() can always dereference. References to the old root or its undo
// list end here.
void CScreen::SetRoot(std::unique_ptr<CObjectCtl> root) {
    if (!root) return;
    // The history speaks of the forms of the old root.
    m_undo.reset();
    m_root = std::move(root);
    m_root->SetOwningScreen(this);
}

bool CScreen::HasScreensReference() const {
    const auto& list = m_root->DynamicChildren();
    return std::any_of(list.begin(), list.end(),
                       [](const auto& form) { return form->GetKind() == kKindScreensReference; });
}

// Each number is looked up once, so pairs 1 to 2 and 2 to 3 turn 1 into 2, not 3.
void CScreen::RemapScreenNumbers(std::span<const ScreenRenumber> pairs, bool renumberSelf) {
    if (HasJumpTarget())
        if (const ScreenRenumber* p = FindPair(pairs, BlockU32(28))) SetBlockU32(28, p->newNumber);
    for (const auto& form : m_root->DynamicChildren())
        if (auto* ctl = dynamic_cast<CCtl*>(form.get())) ctl->RemapScreens(pairs);
    if (renumberSelf)
        if (const ScreenRenumber* p = FindPair(pairs, m_number)) m_number = p->newNumber;
}

// The identifiers are collected for this one call; for several screens in a row, one CScreenMerge
// kept alive scans the target only once.
void CScreen::MergeChildrenFrom(CScreen& other) {
    CScreenMerge(*this).TakeFormsOf(other);
}

class CScreenMerge::UsedIds : public FreeItemIds {
public:
    using FreeItemIds::FreeItemIds;
};

CScreenMerge::CScreenMerge(CScreen& into) : m_into(&into) {}
CScreenMerge::~CScreenMerge() = default;
CScreenMerge::CScreenMerge(CScreenMerge&&) noexcept = default;

// Works on a local copy of the counter, which has to be stored back before every exit that follows
// a move.
bool CScreenMerge::TakeFormsOf(CScreen& other, const std::function<bool(size_t moved)>& step) {
    if (&other == m_into) return true;
    CObjectCtl& from = other.Root();
    CObjectCtl& root = m_into->Root();
    if (!m_ids) m_ids = std::make_unique<UsedIds>(root);
    uint32_t counter = m_into->ItemIdCounter();
    size_t moved = 0;
    // Told once the forms of a step are in, with the counter stored first.
    const auto goOn = [&] {
        // Forms are counted across both loops, so step hears 256, 512 and so on; a smaller
        // remainder is not reported.
        if (!step || ++moved % kStepForms != 0) return true;
        m_into->SetItemIdCounter(counter);
        return step(moved);
    };
    for (std::unique_ptr<CSkvItem>& form : from.TakeChildren(false)) {
        // With 0 to 2 in use and counter 3, an incoming 1 becomes 3 and the counter 4; an unused
        // identifier is kept.
        if (auto* ctl = dynamic_cast<CCtl*>(form.get()); ctl && m_ids->IsUsed(ctl->ItemId()))
            ctl->SetItemId(m_ids->Take(counter));
        // Must follow the renumbering, so that the set holds the final identifier and the next
        // Take moves past it.
        m_ids->Add(*form);
        root.AddChild(std::move(form), false);
        if (!goOn()) return false;
    }
    m_into->SetItemIdCounter(counter);
    for (std::unique_ptr<CSkvItem>& form : from.TakeChildren(true)) {
        root.AddChild(std::move(form), true);
        if (!goOn()) return false;
    }
    return true;
}

namespace {

// A screen shown inside another one whose view animates: a node screen (a
// library object is never emulated) with a view.
bool IsAnimatedView(const CScreen* linked, const CScreen& host) {
    return linked && linked != &host && linked->Kind() == CScreen::kKindScreen && linked->ViewId();
}

}  // namespace

void CScreen::PrepareViews(IScreenWindows& windows) {
    if (m_kind != kKindScreen) return;
    if (m_view) windows.CollectAnimatedForms(*this);
    // The flag holds back only the linked screens; the screen's own view has already collected.
    // Links are followed one level deep.
    if (m_noWalk) return;
    for (CScreen* linked : m_linked)
        if (IsAnimatedView(linked, *this)) windows.CollectAnimatedForms(*linked);
}

void CScreen::RedrawViews(IScreenWindows& windows) {
    if (m_kind != kKindScreen) return;
    if (m_view) windows.DrawAnimatedForms(*this);
    for (CScreen* linked : m_linked)
        if (IsAnimatedView(linked, *this)) windows.DrawAnimatedForms(*linked);
}
