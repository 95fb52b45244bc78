/*
 * Edits the list of free forms of one kind that a screen or its node holds. Load hands the live
 * forms to CFreeFormsState, which lists them by raw pointer, clones them as a backup and owns the
 * forms added since. The handlers change that state and then refill the rows from it. OnOK has
 * WriteBack take the kind's forms out of their place and append the listed ones in list order; the
 * undo step it returns goes to the screen's undo list. Load has to run before the controls are
 * built, because the column headings depend on the kind.
 */
#include "blocks/freeformsblock.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "blocks/bindingblock.h"
#include "blocks/chattrblock.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/relinkdlgs.h"
#include "blocks/toolstylebar.h"
#include "forms/commandlist.h"
#include "forms/hideshowcommand.h"
#include "forms/relinkcommand.h"
#include "items/icommandlist.h"
#include "items/objectctl.h"
#include "platform/ui/stringtable.h"
#include "project/node.h"
#include "project/screen.h"
#include "project/undolist.h"
#include "suite/channelrecords.h"

namespace {

// Reaches the forms that are dynamic children of the screen's root. The screen is only referenced,
// so a target is made for one operation and then dropped.
class RootTarget : public IFreeFormTarget {
public:
    explicit RootTarget(CScreen& screen) : m_screen(screen) {}
    std::vector<std::unique_ptr<CSkvItem>> TakeKind(ItemKind kind) override {
        // Collected first and removed in a second pass, because RemoveChild changes the list this
        // loop walks. The forms come out in the order they had.
        std::vector<CSkvItem*> found;
        for (const auto& f : m_screen.Root().DynamicChildren())
            if (f->GetKind() == kind) found.push_back(f.get());
        std::vector<std::unique_ptr<CSkvItem>> out;
        for (CSkvItem* f : found) out.push_back(m_screen.Root().RemoveChild(f));
        return out;
    }
    void Append(std::unique_ptr<CSkvItem> form) override {
        // A hider reaches its forms through the view that shows them.
        form->SetOwnerWnd(m_screen.ViewId());
        m_screen.Root().AddChild(std::move(form), false, nullptr);
    }
    void MarkModified() override {
        // A screen without a node has nothing to mark.
        if (CNode* node = m_screen.Node()) node->SetModified(true);
    }

private:
    CScreen& m_screen;
};

// The same service for the forms a node holds itself; FreeFormTargetOf uses it for the walk kind.
class NodeTarget : public IFreeFormTarget {
public:
    explicit NodeTarget(CNode& node) : m_node(node) {}
    std::vector<std::unique_ptr<CSkvItem>> TakeKind(ItemKind kind) override {
        // Two passes here as well: TakeNodeItem must not shorten the list while it is being
        // walked.
        std::vector<CSkvItem*> found;
        for (const auto& f : m_node.NodeItems())
            if (f->GetKind() == kind) found.push_back(f.get());
        std::vector<std::unique_ptr<CSkvItem>> out;
        for (CSkvItem* f : found) out.push_back(m_node.TakeNodeItem(f));
        return out;
    }
    void Append(std::unique_ptr<CSkvItem> form) override { m_node.AddNodeItem(std::move(form)); }
    void MarkModified() override { m_node.SetModified(true); }

private:
    CNode& m_node;
};

// The step of a written-back list: undo and redo exchange the kind's
// forms in the target with the ones the step holds.
class CFreeFormsUndo : public CUndoAction {
public:
    // Takes a function that makes the target, not a target, so each undo or redo looks the place
    // up afresh and can find it gone.
    CFreeFormsUndo(std::function<std::unique_ptr<IFreeFormTarget>()> target, ItemKind kind,
                   std::vector<std::unique_ptr<CSkvItem>> before,
                   std::vector<std::unique_ptr<CSkvItem>> removed)
        : m_target(std::move(target)),
          m_kind(kind),
          m_held(std::move(before)),
          m_removed(std::move(removed)) {}
    QString GetName() const override { return QStringLiteral("Propetries changing"); }
    uint32_t NameId() const override { return 1144; }
    int Undo() override {
        m_undone = true;
        return Exchange();
    }
    int Redo() override {
        m_undone = false;
        return Exchange();
    }

private:
    // Undo and redo are the same swap. If the target holds A and C and the step holds the copies
    // A' and B', one call leaves A' and B' in the target and A and C in the step; the next call
    // reverses that. Returns 0 and changes nothing when there is no target.
    int Exchange() {
        std::unique_ptr<IFreeFormTarget> target = m_target();
        if (!target) return 0;
        // Must come before the appends: the held forms are of the same kind and would be taken
        // straight out again.
        std::vector<std::unique_ptr<CSkvItem>> out = target->TakeKind(m_kind);
        for (auto& f : m_held) target->Append(std::move(f));
        m_held = std::move(out);
        target->MarkModified();
        return 1;
    }

    std::function<std::unique_ptr<IFreeFormTarget>()> m_target;
    ItemKind m_kind;
    std::vector<std::unique_ptr<CSkvItem>> m_held;
    // The forms the list let go of: whatever still points at them finds
    // them alive while the step can be undone.
    std::vector<std::unique_ptr<CSkvItem>> m_removed;
};

}  // namespace

// Walk forms belong to the node, the other kinds to the screen's root. The result is null only for
// a walk form on a screen without a node, and callers have to check for it.
std::unique_ptr<IFreeFormTarget> FreeFormTargetOf(CScreen& screen, ItemKind kind) {
    if (kind == kKindFreeWalk) {
        if (CNode* node = screen.Node()) return std::make_unique<NodeTarget>(*node);
        return nullptr;
    }
    return std::make_unique<RootTarget>(screen);
}

// The order here is the order of the menu. A kind that is none of the three gets an empty list and
// so an empty menu.
std::vector<FreeFormMenuItem> FreeFormMenuItems(ItemKind kind) {
    switch (kind) {
        case kKindFreeHider:
            return {FreeFormMenuItem::Name, FreeFormMenuItem::FormSet};
        case kKindFreeLink:
            return {FreeFormMenuItem::Name, FreeFormMenuItem::FormSet,
                    FreeFormMenuItem::ChannelsList};
        case kKindFreeWalk:
            return {FreeFormMenuItem::Name, FreeFormMenuItem::ScreensList};
        default:
            return {};
    }
}

// Returns 0 for a variant that stands for none of the three kinds.
ItemKind FreeFormKindOfVariant(uint16_t variant) {
    switch (variant) {
        case 537:
            return kKindFreeHider;
        case 538:
            return kKindFreeLink;
        case 539:
            return kKindFreeWalk;
        default:
            return 0;
    }
}

// ----- CFreeFormsState -----

void CFreeFormsState::LoadForms(const std::vector<CSkvItem*>& list) {
    // Drops the unsaved forms and the backup of an earlier load before the rows are replaced.
    Cancel();
    forms.clear();
    for (CSkvItem* f : list)
        if (f && f->GetKind() == kind)
            if (auto* free = dynamic_cast<CFreeFormCtl*>(f)) forms.push_back(free);
    MakeBackup();
    // The last row starts out selected: three forms give index 2, and an empty list gives -1.
    selected = forms.empty() ? -1 : Count() - 1;
}

// Edits act on the live forms themselves, so their old state has to be cloned before the first
// one. The copies stand in row order, which lets undo bring back the order too.
void CFreeFormsState::MakeBackup() {
    m_backup.clear();
    modified = false;
    for (const CFreeFormCtl* f : forms) {
        std::unique_ptr<CSkvItem> copy = f->Clone();
        // The identifier is set on the copy explicitly, so that a form put back by undo answers to
        // the same one as the form it replaces.
        if (auto* free = dynamic_cast<CFreeFormCtl*>(copy.get()))
            free->SetIdentifier(f->Identifier());
        m_backup.push_back(std::move(copy));
    }
}

// An index of -1 or one past the end gives null, so the other methods use this as their test for a
// valid selection.
CFreeFormCtl* CFreeFormsState::Selected() const {
    return selected >= 0 && selected < Count() ? forms[size_t(selected)] : nullptr;
}

CFreeFormCtl* CFreeFormsState::Add(IItemContext* context, const QString& name) {
    std::unique_ptr<CFreeFormCtl> form;
    switch (kind) {
        case kKindFreeHider:
            form = std::make_unique<CFreeHiderCtl>(context);
            break;
        case kKindFreeLink:
            form = std::make_unique<CFreeLinkCtl>(context);
            break;
        case kKindFreeWalk:
            form = std::make_unique<CFreeWalkCtl>(context);
            break;
        default:
            return nullptr;
    }
    form->SetFreeName(name);
    CFreeFormCtl* raw = form.get();
    // The new row goes right below the selected one: with three rows and row 0 selected it becomes
    // row 1. Without a selection, -1 + 1 puts it first.
    const int at = forms.empty() ? 0 : std::clamp(selected + 1, 0, Count());
    forms.insert(forms.begin() + at, raw);
    // The state owns the form until WriteBack; the row keeps only the raw pointer, which stays
    // valid because moving the unique_ptr does not move the form.
    m_created.push_back(std::move(form));
    selected = at;
    modified = true;
    return raw;
}

bool CFreeFormsState::Remove() {
    if (!Selected()) return false;
    // Only the row goes. The form stays with its owner, the screen, the node or m_created, until
    // the list is written back. The selection then jumps to the first row.
    forms.erase(forms.begin() + selected);
    selected = forms.empty() ? -1 : 0;
    modified = true;
    return true;
}

// The selection follows the moved form. Moving row 0 up or the last row down is refused and leaves
// the modified flag alone.
bool CFreeFormsState::Move(bool up) {
    if (!Selected()) return false;
    const int other = up ? selected - 1 : selected + 1;
    if (other < 0 || other >= Count()) return false;
    std::swap(forms[size_t(selected)], forms[size_t(other)]);
    selected = other;
    modified = true;
    return true;
}

// An empty name is refused, and a longer one is cut to kMaxFreeName characters, so the kept name
// can differ from the one passed in.
bool CFreeFormsState::Rename(const QString& name) {
    CFreeFormCtl* form = Selected();
    if (!form || name.isEmpty()) return false;
    form->SetFreeName(name.left(CFreeFormCtl::kMaxFreeName));
    modified = true;
    return true;
}

// The number in the second column: target forms of a hider, 0 or 1 for a link, commands of a walk
// form. The static casts rely on the kind code matching the class.
int CFreeFormsState::ControlledCount(const CFreeFormCtl& form) const {
    switch (form.GetKind()) {
        case kKindFreeHider:
            if (auto* hide = static_cast<const CFreeHiderCtl&>(form).HideCommand())
                return int(hide->Targets().size());
            return 0;
        case kKindFreeLink:
            // A target id of 0 means that the link controls no form.
            if (auto* relink = static_cast<const CFreeLinkCtl&>(form).RelinkCommand())
                return relink->Target() != 0 ? 1 : 0;
            return 0;
        case kKindFreeWalk:
            return form.Commands() ? int(form.Commands()->Count()) : 0;
        default:
            return 0;
    }
}

int CFreeFormsState::LinkCount(const CFreeFormCtl& form) const {
    if (form.GetKind() != kKindFreeLink) return 0;
    auto* relink = static_cast<const CFreeLinkCtl&>(form).RelinkCommand();
    return relink ? int(relink->Entries().size()) : 0;
}

// A walk form controls no forms by id, so it gives an empty list, like a missing selection or a
// missing command.
std::vector<int32_t> CFreeFormsState::ControlledItems() const {
    const CFreeFormCtl* form = Selected();
    if (!form) return {};
    if (form->GetKind() == kKindFreeHider) {
        if (auto* hide = static_cast<const CFreeHiderCtl*>(form)->HideCommand())
            return hide->Targets();
    } else if (form->GetKind() == kKindFreeLink) {
        if (auto* relink = static_cast<const CFreeLinkCtl*>(form)->RelinkCommand())
            if (relink->Target() != 0) return {relink->Target()};
    }
    return {};
}

void CFreeFormsState::SetControlledItems(const std::vector<int32_t>& ids) {
    CFreeFormCtl* form = Selected();
    if (!form) return;
    if (form->GetKind() == kKindFreeHider) {
        if (auto* hide = static_cast<CFreeHiderCtl*>(form)->HideCommand()) hide->SetTargets(ids);
    } else if (form->GetKind() == kKindFreeLink) {
        // A link keeps one target: from ids 7 and 9 it takes 7, and an empty list resets it to 0.
        if (auto* relink = static_cast<CFreeLinkCtl*>(form)->RelinkCommand())
            relink->SetTarget(ids.empty() ? 0 : ids.front());
    }
    modified = true;
}

// Ends the editing session: afterwards the rows, the backup and the added forms are gone, and a
// new LoadForms is needed. Null comes back when there was no target or nothing changed, so the
// caller adds no step then.
std::unique_ptr<CUndoAction> CFreeFormsState::WriteBack(
    std::function<std::unique_ptr<IFreeFormTarget>()> makeTarget) {
    std::unique_ptr<IFreeFormTarget> target = makeTarget ? makeTarget() : nullptr;
    if (!target) {
        Cancel();
        return nullptr;
    }
    std::vector<std::unique_ptr<CSkvItem>> removed = target->TakeKind(kind);
    target->MarkModified();
    // Moves the matching form out and leaves a null slot behind; the slots are erased after the
    // loop. The comparison is by address only.
    const auto take = [](std::vector<std::unique_ptr<CSkvItem>>& from, const CSkvItem* form) {
        for (auto& f : from)
            if (f.get() == form) return std::move(f);
        return std::unique_ptr<CSkvItem>();
    };
    // Appending in row order is what stores a new order. If the target held A, B and C and the
    // rows are now C, N, A, with N added here, the target ends with C, N, A and B stays in
    // removed.
    for (CFreeFormCtl* f : forms) {
        std::unique_ptr<CSkvItem> owned = take(removed, f);
        if (!owned) owned = take(m_created, f);
        if (owned) target->Append(std::move(owned));
    }
    // Forms taken out of the list ("X") are left in removed: the step owns
    // them, beside its full copies of the old state.
    std::erase_if(removed, [](const auto& f) { return !f; });
    // What is left here was added and then deleted again before OK, so it is destroyed without
    // ever reaching the target.
    m_created.clear();
    forms.clear();
    selected = -1;
    std::vector<std::unique_ptr<CSkvItem>> before = std::move(m_backup);
    m_backup.clear();
    // The forms are already back in place at this point; only the undo step is left out.
    if (!modified && removed.empty()) return nullptr;
    modified = false;
    return std::make_unique<CFreeFormsUndo>(std::move(makeTarget), kind, std::move(before),
                                            std::move(removed));
}

void CFreeFormsState::Cancel() {
    // Forms added here and not written back are not in any list: drop them
    // from the rows before they go.
    for (const auto& f : m_created) std::erase(forms, static_cast<CFreeFormCtl*>(f.get()));
    m_created.clear();
    m_backup.clear();
    // Erasing rows can leave the index past the end: with two rows left, index 2 becomes 1, and
    // with none it becomes -1.
    if (selected >= Count()) selected = Count() - 1;
    modified = false;
}

// ----- CFreeFormsBlock -----

CFreeFormsBlock::CFreeFormsBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}

// Takes the forms from the same place FreeFormTargetOf writes them to. The whole list is passed
// on, since LoadForms picks out the kind.
void CFreeFormsBlock::Load(ItemKind kind) {
    m_state.kind = kind;
    std::vector<CSkvItem*> list;
    m_screen = m_hooks.screen ? m_hooks.screen() : nullptr;
    if (CScreen* screen = m_screen) {
        if (kind == kKindFreeWalk) {
            if (CNode* node = screen->Node())
                for (const auto& f : node->NodeItems()) list.push_back(f.get());
        } else {
            for (const auto& f : screen->Root().DynamicChildren()) list.push_back(f.get());
        }
    }
    m_state.LoadForms(list);
}

// The screen may have been closed since Load, so handlers get it here and never use m_screen
// directly. Without a screenAlive hook the stored pointer is taken as it is.
CScreen* CFreeFormsBlock::LoadedScreen() const {
    if (!m_screen) return nullptr;
    if (m_frame.screenAlive && !m_frame.screenAlive(m_screen)) return nullptr;
    return m_screen;
}

void CFreeFormsBlock::OnAdd() {
    CScreen* screen = LoadedScreen();
    if (!screen) return;
    CFreeFormCtl* form = m_state.Add(&screen->Root().Context(), CToolStyleBar::String(kIdsNew));
    if (!form) return;
    // Like a form placed with a tool, the new one takes the binding and
    // mask the bar shows, so that the blocks show what it holds.
    if (m_hooks.storeBinding) m_hooks.storeBinding(*form);
    SetModified();
    FillRows();
    // Add has selected the new form and FillRows made its row current, so this opens the editor on
    // it; the typed name comes back through itemChanged.
    if (m_list && m_list->currentItem()) m_list->editItem(m_list->currentItem(), 0);
}

void CFreeFormsBlock::OnDelete() {
    if (!m_state.Remove()) return;
    SetModified();
    FillRows();
}

void CFreeFormsBlock::OnMove(bool up) {
    if (!m_state.Move(up)) return;
    SetModified();
    FillRows();
}

// Stores the binding in the live form at once; OK later puts the change into an undo step.
void CFreeFormsBlock::OnAccept() {
    CFreeFormCtl* form = m_state.Selected();
    if (!form) return;
    if (m_hooks.storeBinding) m_hooks.storeBinding(*form);
    m_state.modified = true;
    SetModified();
}

void CFreeFormsBlock::OnRename(const QString& name) {
    if (m_state.Rename(name)) ShowBinding();
    // The edit is still closing: the row takes the name kept (or its old
    // one back) in place.
    if (!m_list || !m_state.Selected()) return;
    if (QTreeWidgetItem* item = m_list->topLevelItem(m_state.selected)) {
        // setText would fire itemChanged again and call OnRename from within itself.
        const QSignalBlocker quiet(m_list);
        item->setText(0, m_state.Selected()->FreeName());
    }
}

void CFreeFormsBlock::OnOK() {
    CScreen* screen = LoadedScreen();
    // Copied for the lambda: the undo step keeps that lambda after a later Load may have given the
    // state another kind.
    const ItemKind kind = m_state.kind;
    // With the screen gone an empty function is passed, which makes WriteBack cancel.
    std::unique_ptr<CUndoAction> step = m_state.WriteBack(
        screen ? std::function([screen, kind] { return FreeFormTargetOf(*screen, kind); })
               : std::function<std::unique_ptr<IFreeFormTarget>()>());
    if (step && screen) screen->UndoList().AddStep(std::move(step));
    ClearModified();
    if (m_hooks.selectItemTool) m_hooks.selectItemTool();
}

void CFreeFormsBlock::OnCancel() {
    m_state.Cancel();
    ClearModified();
    if (m_hooks.selectItemTool) m_hooks.selectItemTool();
}

void CFreeFormsBlock::ShowBinding() {
    if (CFreeFormCtl* form = m_state.Selected())
        if (m_hooks.showBinding) m_hooks.showBinding(*form);
}

bool CFreeFormsBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    // Each button's object name is its control id in decimal, so a control can be found by its id.
    const auto button = [this](int id, const QString& text, auto action) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    column->addWidget(button(kAccept, UiText(u"Accept Channel and Mask"), [this] { OnAccept(); }));
    auto* list = new QTreeWidget(this);
    list->setObjectName(QString::number(kList));
    list->setRootIsDecorated(false);
    list->setMinimumHeight(100);
    // Brings the list's key presses to eventFilter, which handles Insert and Delete.
    list->installEventFilter(this);
    QStringList headers{CToolStyleBar::String(1119),
                        CToolStyleBar::String(m_state.kind == kKindFreeWalk ? 57348 : 1103)};
    if (m_state.kind == kKindFreeLink) headers << CToolStyleBar::String(1104);
    list->setHeaderLabels(headers);
    column->addWidget(list);
    m_list = list;
    auto* row = new QHBoxLayout;
    row->addWidget(button(kAdd, QStringLiteral("+"), [this] { OnAdd(); }));
    row->addWidget(button(kMenu, QStringLiteral("..."), [this] { OpenMenu(); }));
    row->addWidget(button(kDelete, QStringLiteral("X"), [this] { OnDelete(); }));
    row->addWidget(button(kUp, UiText(u"Up"), [this] { OnMove(true); }));
    row->addWidget(button(kDown, UiText(u"Dn"), [this] { OnMove(false); }));
    row->addStretch(1);
    column->addLayout(row);
    FitListButtons(this, {kAdd, kMenu, kDelete, kUp, kDown}, kUp, kDown);
    column->addWidget(button(kOk, UiText(u"OK"), [this] { OnOK(); }));
    connect(list, &QTreeWidget::currentItemChanged, this, [this, list](QTreeWidgetItem* item) {
        const int row = item ? list->indexOfTopLevelItem(item) : -1;
        // Skips a row the state already has as selected, so the bar's binding is not loaded a
        // second time.
        if (row == m_state.selected) return;
        m_state.selected = row;
        ShowBinding();
    });
    connect(list, &QTreeWidget::itemChanged, this, [this, list](QTreeWidgetItem* item, int column) {
        // Only the name column of the selected row is a rename; the counts in the other columns
        // are computed.
        if (column != 0 || list->indexOfTopLevelItem(item) != m_state.selected) return;
        OnRename(item->text(0));
    });
    FillRows();
    ShowBinding();
    // Comes last, so that filling the rows and showing the binding do not leave a fresh block
    // marked as modified.
    ClearModified();
    return true;
}

void CFreeFormsBlock::FillRows() {
    if (!m_list) return;
    // Rebuilding the rows could otherwise reach the selection handler and overwrite
    // m_state.selected before the last line uses it.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const CFreeFormCtl* f : m_state.forms) {
        QStringList texts{f->FreeName(), QString::number(m_state.ControlledCount(*f))};
        if (m_state.kind == kKindFreeLink) texts << QString::number(m_state.LinkCount(*f));
        auto* item = new QTreeWidgetItem(m_list, texts);
        // Tree items are not editable by default, and renaming needs the flag.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // Rows are created in the order of forms, so a row number and an index into forms are the
    // same.
    if (m_state.selected >= 0) m_list->setCurrentItem(m_list->topLevelItem(m_state.selected));
}

void CFreeFormsBlock::RefreshControls() {
    FillRows();
}

void CFreeFormsBlock::ResetContents() {
    m_state.Release();
}

void CFreeFormsBlock::OpenMenu() {
    QMenu menu(this);
    static const std::pair<FreeFormMenuItem, const char*> kTexts[] = {
        {FreeFormMenuItem::Name, "Name"},
        {FreeFormMenuItem::FormSet, "Form Set"},
        {FreeFormMenuItem::ChannelsList, "Channels List"},
        {FreeFormMenuItem::ScreensList, "Screens List"}};
    for (FreeFormMenuItem item : FreeFormMenuItems(m_state.kind))
        for (const auto& [id, text] : kTexts)
            if (id == item) {
                QAction* action = menu.addAction(UiText(QString::fromLatin1(text)));
                action->setData(int(id));
                // Every command works on a selected form, so all are disabled while the list is
                // empty.
                action->setEnabled(m_state.Count() > 0);
            }
    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen) return;
    switch (FreeFormMenuItem(chosen->data().toInt())) {
        case FreeFormMenuItem::Name:
            if (!m_list) return;
            m_list->setFocus();
            if (QTreeWidgetItem* item = m_list->currentItem()) m_list->editItem(item, 0);
            break;
        case FreeFormMenuItem::FormSet:
            OnFormSet();
            break;
        case FreeFormMenuItem::ChannelsList:
            OnChannelsList();
            break;
        case FreeFormMenuItem::ScreensList:
            OnScreensList();
            break;
        default:
            break;
    }
}

// Starts a pick of the forms that the selected hider or link controls. Walk forms are turned away,
// as they control screens.
void CFreeFormsBlock::OnFormSet() {
    CFreeFormCtl* form = m_state.Selected();
    CScreen* screen = LoadedScreen();
    if (!form || !screen || !m_frame.pick || m_state.kind == kKindFreeWalk) return;
    // The answer comes when the pick ends; it goes to the form that was
    // selected when it started, while the block still lists it.
    const int index = m_state.selected;
    // The block may be destroyed before the pick ends; the guarded pointer then reads as null. The
    // captured form is only compared, never followed, so it may be gone as well.
    QPointer<CFreeFormsBlock> self(this);
    const bool started =
        m_frame.pick(*screen, m_state.ControlledItems(), form->GetKind() == kKindFreeLink,
                     [self, index, form](const std::vector<int32_t>& ids) {
                         if (!self || index < 0 || index >= self->m_state.Count() ||
                             self->m_state.forms[size_t(index)] != form)
                             return;
                         // SetControlledItems works on the selected row, and the selection may
                         // have moved during the pick.
                         self->m_state.selected = index;
                         self->m_state.SetControlledItems(ids);
                         self->SetModified();
                         self->FillRows();
                     });
    if (!started) return;
    m_state.modified = true;
    SetModified();
}

// Edits the channel replacements of the selected link. The dialog works on a copy of the entries,
// and the command receives them only when the dialog is accepted.
void CFreeFormsBlock::OnChannelsList() {
    auto* form = dynamic_cast<CFreeLinkCtl*>(m_state.Selected());
    CRelinkCommand* relink = form ? form->RelinkCommand() : nullptr;
    CScreen* screen = LoadedScreen();
    if (!relink || !m_hooks.prompts || !screen) return;
    // The command names its form by the identifier stored with it.
    const CSkvItem* target = nullptr;
    // An id of 0 skips the search. The target then stays null, as it does when no form on the
    // screen has the id, and ModeOf has to cope with that.
    if (const int32_t id = relink->Target())
        for (const auto& f : screen->Root().DynamicChildren())
            if (auto* ctl = dynamic_cast<const CCtl*>(f.get()); ctl && ctl->ItemId() == id)
                target = ctl;
    const int mode = CRelinkListState::ModeOf(target);
    IPrompts& prompts = *m_hooks.prompts;
    CToolStyleBar* bar = Bar();
    CSelectChannelDlg::Hooks pick;
    pick.block = m_hooks.bindBlock;
    // On a library object the bar shows the channel-attributes block in
    // place of the binding block: that one is borrowed.
    CAttrBlock* attr = bar ? &bar->MediaObjectBlocks().Attributes() : nullptr;
    const bool library = screen->Kind() != CScreen::kKindScreen;
    const bool blockScreen = screen->Kind() == CScreen::kKindBlock;
    if (library && attr && attr->HasControls()) {
        pick.block = attr;
        // The block can only write a binding into a form, so a temporary link form carries it; the
        // lambda returns it by value, because the form dies here.
        pick.read = [attr] {
            CFreeLinkCtl temp;
            attr->ApplyToItem(temp);
            return temp.Binding();
        };
        pick.show = [attr](const ChannelBinding& b) {
            CFreeLinkCtl temp;
            temp.SetBinding(b, false);
            attr->LoadFromItem(temp);
            attr->RefreshControls();
        };
    } else if (bar) {
        pick.read = [bar] {
            CFreeLinkCtl temp;
            bar->BindBlock().StoreBinding(temp);
            return temp.Binding();
        };
        // The way back uses a temporary form too. The object list is filled after the load and
        // before the controls are redrawn from the state.
        pick.show = [bar](const ChannelBinding& b) {
            CFreeLinkCtl temp;
            temp.SetBinding(b, false);
            bar->BindBlock().LoadFromItem(temp);
            bar->BindBlock().State().FillObjects();
            bar->BindBlock().RefreshControls();
        };
    }
    // The callback picks one channel for the dialog: add tells a new entry from an edited one, and
    // the binding changes only when the pick is accepted.
    CRelinkDlg dialog(
        mode,
        [&prompts, pick, mode, blockScreen](ChannelBinding& binding, bool add) {
            CSelectChannelDlg select(pick, mode);
            if (blockScreen) select.title = CToolStyleBar::String(kIdsSelectAttribute);
            select.editing = !add;
            select.Binding() = binding;
            if (!prompts.RunModal(select)) return false;
            binding = select.Binding();
            return true;
        },
        RelinkNamesFor(*screen));
    dialog.State().entries = relink->Entries();
    dialog.State().selected = relink->Entries().empty() ? -1 : 0;
    // Name filters set while picking in the dialog stay the dialog's: the
    // bar's binding block gets its own back, its lists filtered by them.
    const bool bindingBorrowed = bar && pick.block == &bar->BindBlock();
    if (bindingBorrowed) bar->BindBlock().State().SaveTemplates();
    const bool accepted = prompts.RunModal(dialog);
    // Done before the result is tested, so a cancelled dialog gives the block its filters back
    // too.
    if (bindingBorrowed) {
        bar->BindBlock().RestoreTemplates();
        if (pick.read && pick.show) pick.show(pick.read());
    }
    if (!accepted) return;
    relink->SetEntries(dialog.State().entries);
    m_state.modified = true;
    SetModified();
    FillRows();
}

RelinkNames CFreeFormsBlock::RelinkNamesFor(const CScreen& screen) const {
    RelinkNames names = m_hooks.relinkNames ? m_hooks.relinkNames() : RelinkNames();
    // On a library object the channels are the object's own arguments.
    names.library = screen.Kind() != CScreen::kKindScreen;
    // Arguments supplied by the hook are dropped; only a library object gets a list, built from
    // its root in the order they are stored.
    names.arguments.clear();
    if (names.library)
        for (const ObjChannelRec& argument : screen.Root().Arguments())
            names.arguments.push_back(RecordText(argument.name));
    return names;
}

void CFreeFormsBlock::OnScreensList() {
    auto* form = dynamic_cast<CFreeWalkCtl*>(m_state.Selected());
    CScreen* screen = LoadedScreen();
    if (!form || !m_hooks.prompts || !screen) return;
    // The dialog needs a list to fill, so a walk form without one gets an empty list first.
    if (!form->Commands()) form->SetCommands(std::make_unique<CCommandList>());
    auto* list = dynamic_cast<CCommandList*>(form->Commands());
    if (!list) return;
    CTargetScreensDlg dialog(screen->Node(), m_frame.projectView ? m_frame.projectView() : nullptr,
                             *m_hooks.prompts);
    dialog.State().SetScreens(*list);
    if (!m_hooks.prompts->RunModal(dialog)) return;
    // Only an accepted dialog writes its screens back into the form's command list.
    dialog.State().GetScreens(*list);
    m_state.modified = true;
    SetModified();
    FillRows();
}

void CFreeFormsBlock::keyPressEvent(QKeyEvent* event) {
    // Escape cancels the whole list, and accepting the event keeps it from going on to the parent
    // widget.
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        event->accept();
        return;
    }
    CStyleBlock::keyPressEvent(event);
}

// Returning true keeps the key from the list itself; other keys and events go on to the base
// class.
bool CFreeFormsBlock::eventFilter(QObject* watched, QEvent* event) {
    // The type first: while the list is being destroyed it is no list.
    if (event->type() == QEvent::KeyPress && watched == m_list) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Insert:
                OnAdd();
                return true;
            case Qt::Key_Delete:
                OnDelete();
                return true;
            default:
                break;
        }
    }
    return CStyleBlock::eventFilter(watched, event);
}
