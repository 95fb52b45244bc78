// The Layout commands of the screen view: aligning and sizing the selected
// forms to the anchor, centring the selection in the screen, spacing forms
// evenly and cloning the selection into rows and columns of copies.

#include <QApplication>
#include <algorithm>

#include "items/ctl.h"
#include "items/objectctl.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/screen.h"
#include "project/undolist.h"
#include "shell/alignment.h"
#include "shell/clonedlg.h"
#include "shell/serverchannelaccess.h"
#include "shell/svview.h"

namespace {

constexpr ItemKind kKindTrends = 202;
constexpr ItemKind kKindActiveXForm = 240;
constexpr ItemKind kKindMultilevelBar = 241;
// More copies than this in one clone are refused: a typo in the counts must
// not fill the memory with forms.
constexpr size_t kMaxClones = 65536;

CRect FormRect(const CSkvItem& f) {
    RECT r;
    f.GetRect(r);
    return CRect(r);
}

// The copies of one form can follow its binding: a channel-bound form whose
// binding is its own (not a trend's curves, a bar's levels, a hosted
// control's or an Object's channels).
bool CanAutoBind(const CSkvItem& f) {
    if (f.IsStatic() || !dynamic_cast<const CCtl*>(&f)) return false;
    const ItemKind kind = f.GetKind();
    return kind != kKindTrends && kind != kKindMultilevelBar && kind != kKindActiveXForm &&
           kind != kKindObject;
}

// The item rectangle whose outline (GetRect) is `outline`: each edge keeps
// its distance to the outline's edge. An axis whose pen is wider than the
// new outline collapses to its middle instead of turning over.
CRect ItemRectFor(const CSkvItem& f, const CRect& outline) {
    const CRect now = FormRect(f);
    const CRect& item = f.ItemRect();
    const auto axis = [](int32_t lo, int32_t hi, int32_t itemLo, int32_t itemHi, int32_t toLo,
                         int32_t toHi, int32_t& outLo, int32_t& outHi) {
        const int64_t newLo = int64_t(toLo) + (int64_t(itemLo) - lo);
        const int64_t newHi = int64_t(toHi) + (int64_t(itemHi) - hi);
        const bool wasUp = int64_t(itemHi) - itemLo >= 0;
        const bool isUp = newHi - newLo >= 0;
        if (wasUp == isUp || newHi == newLo) {
            outLo = SatClamp(newLo);
            outHi = SatClamp(newHi);
        } else {
            outLo = outHi = SatClamp((int64_t(toLo) + toHi) / 2);
        }
    };
    CRect r;
    axis(now.left, now.right, item.left, item.right, outline.left, outline.right, r.left, r.right);
    axis(now.top, now.bottom, item.top, item.bottom, outline.top, outline.bottom, r.top, r.bottom);
    return r;
}

}  // namespace

void CSvView::ApplyLayout(const std::vector<std::pair<CSkvItem*, CRect>>& moves) {
    CObjectCtl* root = Root();
    if (!root || moves.empty()) return;
    m_screen->UndoList().AddUndoAction(CUndoList::kProps, root, nullptr, m_selection.Items());
    InvalidateScreenRect(m_bounds);
    for (const auto& [form, rect] : moves) {
        form->InvalidateRect(nullptr);
        const CRect& item = form->ItemRect();
        if (form->GetKind() == kKindObject || item.left == item.right || item.top == item.bottom) {
            // An Object's rectangle is its children's: they are fitted into
            // it. A straight line stays straight in the middle of its outline.
            form->StoreRelativePos(FormRect(*form), -1);
            form->FitToRect(rect);
        } else {
            // The form's own rectangle goes where its outline must be, so
            // that the pen around it keeps its width instead of scaling.
            form->StoreRelativePos(form->ItemRect(), -1);
            form->FitToRect(ItemRectFor(*form, rect));
        }
        form->InvalidateRect(nullptr);
    }
    SetNodeModified();
    OnSelectionChanged(false, false);
}

void CSvView::AlignSelection(int code) {
    CSkvItem* anchor = m_selection.Anchor();
    if (!Root() || Emulating() || !anchor || !IsAlignCode(code)) return;
    const CRect a = FormRect(*anchor);
    std::vector<std::pair<CSkvItem*, CRect>> moves;
    for (CSkvItem* f : m_selection.Items()) {
        if (f == anchor) continue;
        const CRect r = FormRect(*f);
        const CRect to = AlignRect(code, a, r);
        if (!(to == r)) moves.emplace_back(f, to);
    }
    // Forms that are aligned already give no step.
    ApplyLayout(moves);
}

void CSvView::CenterSelection(int code) {
    if (!Root() || Emulating() || m_selection.Empty()) return;
    const CPoint d = CenterShift(code, ScreenSize(), m_bounds);
    if (d.x == 0 && d.y == 0) return;
    std::vector<std::pair<CSkvItem*, CRect>> moves;
    for (CSkvItem* f : m_selection.Items()) {
        CRect r = FormRect(*f);
        r.OffsetRect(d.x, d.y);
        moves.emplace_back(f, r);
    }
    ApplyLayout(moves);
}

void CSvView::SpaceSelectionEvenly(int code) {
    if (!Root() || Emulating() || m_selection.Count() < 2) return;
    const std::vector<CSkvItem*>& items = m_selection.Items();
    std::vector<CRect> rects;
    for (const CSkvItem* f : items) rects.push_back(FormRect(*f));
    const std::optional<std::vector<CRect>> spaced = SpaceEvenly(code, rects);
    if (!spaced) return;
    std::vector<std::pair<CSkvItem*, CRect>> moves;
    for (size_t i = 1; i < items.size(); ++i)
        if (!((*spaced)[i] == rects[i])) moves.emplace_back(items[i], (*spaced)[i]);
    ApplyLayout(moves);
}

bool CSvView::CloneSelection(const CScreen* treeScreen) {
    CObjectCtl* root = Root();
    if (!root || Emulating() || m_selection.Empty()) return false;
    const std::vector<CSkvItem*> items = m_selection.Items();
    CSkvItem* anchor = m_selection.Anchor() ? m_selection.Anchor() : items.front();

    CCloneDlg dialog(m_prompts);
    dialog.autoBindingAllowed = items.size() == 1 && CanAutoBind(*items.front());
    dialog.byChannelsAllowed = treeScreen && treeScreen->Kind() != CScreen::kKindBlock;
    if (!m_prompts || !m_prompts->RunModal(dialog)) return false;

    const auto* anchorCtl = dynamic_cast<const CCtl*>(anchor);
    const int mode = dialog.autoBindingAllowed && anchorCtl ? dialog.autoBindingMode : 0;
    const ChannelBinding anchorBinding = anchorCtl ? anchorCtl->Binding() : ChannelBinding{};

    std::vector<CRect> rects;
    for (const CSkvItem* f : items) rects.push_back(FormRect(*f));
    CloneGrid grid;
    grid.columns = dialog.columns;
    grid.rows = dialog.rows;
    grid.horizontalSpace = dialog.horizontalSpace;
    grid.verticalSpace = dialog.verticalSpace;
    grid.up = dialog.up;
    const std::optional<std::vector<ClonePlacement>> placements =
        ClonePlacements(rects, m_bounds, ScreenSize(), grid, kMaxClones);

    // Every copy is made before any reaches the screen: one that cannot be
    // made takes the others with it.
    std::vector<std::unique_ptr<CSkvItem>> clones;
    if (placements) {
        clones.reserve(placements->size());
        for (const ClonePlacement& p : *placements) {
            std::unique_ptr<CSkvItem> clone = items[p.form]->Clone();
            if (!clone) return false;
            clone->Offset(p.dx, p.dy);
            clones.push_back(std::move(clone));
        }
    }
    if (clones.empty()) {
        if (m_prompts) m_prompts->Beep();
        return false;
    }
    SetNodeModified();

    std::optional<CAutoBinder> binder;
    if (mode != CAutoBinder::kNone) {
        auto* access = dynamic_cast<CServerChannelAccess*>(root->Context().Channels());
        if (IChannelBase* base = access ? access->Base() : nullptr) {
            if (mode == CAutoBinder::kByChannels) {
                ObjectRec object;
                object.number = anchorBinding.sourceId;
                std::vector<ObjChannelRec> list;
                std::optional<std::vector<ObjChannelRec>> channels;
                if (ServerSucceeded(base->GetObjectChannels(object, &list)))
                    channels = std::move(list);
                binder = CAutoBinder::ByChannels(anchorBinding, std::move(channels));
            } else {
                ObjChannelRec channel;
                channel.channel = anchorBinding.channel;
                std::vector<AttributeRec> list;
                std::optional<std::vector<AttributeRec>> attributes;
                if (ServerSucceeded(base->GetAttributes(0, channel, &list)))
                    attributes = std::move(list);
                binder = CAutoBinder::ByAttributes(anchorBinding, std::move(attributes));
            }
        }
    }

    std::vector<CSkvItem*> added;
    added.reserve(clones.size());
    for (std::unique_ptr<CSkvItem>& clone : clones) {
        if (binder && !binder->Stopped())
            if (auto* ctl = dynamic_cast<CCtl*>(clone.get())) binder->BindNext(*ctl);
        clone->SetEditState(CSkvItem::kEditSelected);
        const bool isStatic = clone->IsStatic();
        CSkvItem* form = root->AddChild(std::move(clone), isStatic, m_screen);
        // The forms inside a copied Object take identifiers of their own too.
        if (form->GetKind() == kKindObject) form->AssignNewId(*m_screen);
        form->SetOwnerWnd(m_id);
        form->InvalidateRect(nullptr);
        added.push_back(form);
    }
    // The copies join the selection at their places by the lists, at once
    // rather than one by one.
    std::vector<CSkvItem*> selected = items;
    selected.insert(selected.end(), added.begin(), added.end());
    m_selection.SetInListOrder(selected, *root);
    m_selection.SetAnchor(anchor);
    OnSelectionChanged(false, false);
    m_screen->UndoList().AddUndoAction(CUndoList::kInsert, root, nullptr, added);
    return true;
}
