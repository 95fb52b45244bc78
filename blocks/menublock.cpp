/*
 * Edits a node's user menu on a working copy. LoadFromNode copies the entries into m_state, the
 * list and buttons change that copy, and OnOk writes it to the node while OnCancel drops it. The
 * actions of the selected entry are edited in a separate action block, which reaches them through
 * one EntryFace that looks up the selected entry at each call. Handlers that keep the old entry
 * therefore call ApplyToTarget before they change the selection or the order, and Retarget
 * afterwards.
 */
#include "blocks/menublock.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "blocks/buttonactblock.h"
#include "blocks/menudlgs.h"
#include "blocks/toolstylebar.h"
#include "forms/actionrecord.h"
#include "forms/keynames.h"
#include "platform/ui/prompts.h"
#include "platform/ui/stringtable.h"
#include "project/node.h"

// ----- CMenuEditState -----

CMenuEditState::CMenuEditState() : m_face(*this) {}

// Here selected is an index into items, or -1 for none. A null form or an empty menu gives -1,
// otherwise the first entry is selected.
void CMenuEditState::LoadFromForm(const CUserMenuCtl* form) {
    items.clear();
    if (form) CopyMenuEntries(items, form->Items());
    selected = items.empty() ? -1 : 0;
}

void CMenuEditState::ApplyToForm(CUserMenuCtl& form) const {
    CopyMenuEntries(form.MutableItems(), items);
}

void CMenuEditState::Add(const QString& text, uint32_t key, uint32_t modifiers) {
    auto item = std::make_unique<CUserMenuItem>();
    item->SetText(text);
    item->SetVirtualKey(key);
    item->SetModifiers(modifiers);
    items.push_back(std::move(item));
    selected = int(items.size()) - 1;
}

// The selection goes to the entry before, or stays at 0 when the first is removed: of three
// entries, removing index 2 selects 1, and removing index 0 selects the former second. Removing
// the only entry gives -1.
void CMenuEditState::RemoveSelected() {
    if (!Selected()) return;
    items.erase(items.begin() + selected);
    if (selected > 0) --selected;
    if (items.empty()) selected = -1;
}

bool CMenuEditState::Move(bool up) {
    if (!Selected()) return false;
    // The first entry cannot go up nor the last down: of three entries, index 2 moved down would
    // become 3, so the result is false and nothing is swapped.
    const int other = up ? selected - 1 : selected + 1;
    if (other < 0 || other >= int(items.size())) return false;
    std::swap(items[size_t(selected)], items[size_t(other)]);
    return true;
}

QString CMenuEditState::NameText(size_t index) const {
    return index < items.size() ? items[index]->Text() : QString();
}

QString CMenuEditState::KeyText(size_t index) const {
    if (index >= items.size()) return QString();
    const CUserMenuItem& item = *items[index];
    const uint32_t m = item.Modifiers();
    return FormatHotKey(item.VirtualKey(), m & CUserMenuItem::kAlt, m & CUserMenuItem::kCtrl,
                        m & CUserMenuItem::kShift, 128);
}

HRESULT CMenuEditState::EntryFace::QueryInterface(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IItemCommands::Iid()) return E_NOINTERFACE;
    *out = static_cast<IItemCommands*>(this);
    return S_OK;
}

HRESULT CMenuEditState::EntryFace::GetActionRecords(std::vector<ActionRecord>* records) {
    CUserMenuItem* item = m_state.Selected();
    if (!item || !records) return E_FAIL;
    *records = CommandsToRecords(&item->Commands());
    return S_OK;
}

HRESULT CMenuEditState::EntryFace::SetActionRecords(const ActionRecord* records, uint32_t count) {
    CUserMenuItem* item = m_state.Selected();
    if (!item) return E_FAIL;
    // A null array is accepted only with a count of 0, which passes on an empty span. Otherwise
    // the entry keeps its commands.
    if (!records && count) return S_FALSE;
    RecordsToCommands(item->Commands(), std::span<const ActionRecord>(records, count));
    return S_OK;
}

HRESULT CMenuEditState::EntryFace::SetActionOptions(uint8_t accessMask, uint16_t flags) {
    CUserMenuItem* item = m_state.Selected();
    if (!item) return E_FAIL;
    item->Commands().SetAccessMask(accessMask);
    item->Commands().SetFlags(flags);
    return S_OK;
}

HRESULT CMenuEditState::EntryFace::GetActionOptions(uint8_t* accessMask, uint32_t* flags) {
    CUserMenuItem* item = m_state.Selected();
    if (!item) return E_FAIL;
    if (!accessMask || !flags) return S_FALSE;
    *accessMask = item->Commands().AccessMask();
    *flags = item->Commands().Flags();
    return S_OK;
}

// The answer depends on the id alone, though an entry must be selected. An id other than the three
// gives false in *allowed, and the call still succeeds.
HRESULT CMenuEditState::EntryFace::IsActionAllowed(uint32_t id, bool* allowed) {
    if (!m_state.Selected()) return E_FAIL;
    if (!allowed) return E_POINTER;
    *allowed = id == CUserMenuCtl::kActionSendValue || id == CUserMenuCtl::kActionComment ||
               id == CUserMenuCtl::kActionJump;
    return S_OK;
}

// ----- CMenuBlock -----

CMenuBlock::CMenuBlock(CToolStyleBar* bar, CButtonActBlock& actions)
    : CStyleBlock(kTemplate, bar), m_actions(actions) {
    setObjectName(QStringLiteral("MenuBlock"));
}

// Without controls the list is not filled here; BuildControls does it later from the state loaded
// now. A node without a CUserMenuCtl gives an empty list.
void CMenuBlock::LoadFromNode(CNode* node) {
    m_node = node;
    m_form = node ? dynamic_cast<CUserMenuCtl*>(node->UserMenu()) : nullptr;
    m_state.LoadFromForm(m_form);
    Retarget();
    if (HasControls()) Refill();
}

void CMenuBlock::ClearItems() {
    m_state.items.clear();
    m_state.selected = -1;
    m_actions.SetTarget(nullptr);
}

void CMenuBlock::Retarget() {
    m_actions.SetTarget(m_state.Selected() ? &m_state.EntryCommands() : nullptr);
    m_actions.setEnabled(m_state.Selected() != nullptr);
}

void CMenuBlock::Refill() {
    if (!m_list) return;
    m_list->setRowCount(int(m_state.items.size()));
    for (int r = 0; r < int(m_state.items.size()); ++r) {
        m_list->setItem(r, 0, new QTableWidgetItem(m_state.NameText(size_t(r))));
        m_list->setItem(r, 1, new QTableWidgetItem(m_state.KeyText(size_t(r))));
    }
    // Without the blocker, setCurrentCell could emit currentCellChanged and reach Select, which
    // would write the action block's choices to its target in the middle of a refill.
    const QSignalBlocker quiet(m_list);
    m_list->setCurrentCell(m_state.selected, 0);
}

bool CMenuBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    auto* label = new QLabel(UiText(u"Items:"), this);
    label->setGeometry(4, 2, 120, 16);
    m_list = new QTableWidget(0, 2, this);
    m_list->setObjectName(QStringLiteral("2328"));
    m_list->setGeometry(4, 20, 150, 100);
    m_list->setHorizontalHeaderLabels({CToolStyleBar::String(1119), CToolStyleBar::String(3150)});
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_list->verticalHeader()->hide();
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const std::pair<int, const char*> buttons[] = {
        {1037, "+"}, {1038, "..."}, {1039, "X"}, {2319, "Up"}, {2320, "Dn"}};
    // The five buttons are 18 high and stacked without gaps at 20, 38, 56, 74 and 92, ending at
    // 110, within the list's bottom edge at 120.
    int y = 20;
    for (const auto& [id, text] : buttons) {
        auto* b = new QPushButton(UiText(QString::fromLatin1(text)), this);
        b->setObjectName(QString::number(id));
        b->setGeometry(158, y, 30, 18);
        y += 18;
    }
    SetButtonBitmap(this, 2319, 32743);
    SetButtonBitmap(this, 2320, 32742);
    auto* ok = new QPushButton(UiText(u"OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(4, 124, 90, 20);
    auto* cancel = new QPushButton(UiText(u"Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(98, 124, 90, 20);
    resize(192, 148);
    connect(m_list, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { Select(row); });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { OnEdit(); });
    connect(Button(1037), &QAbstractButton::clicked, this, [this] { OnAdd(); });
    connect(Button(1038), &QAbstractButton::clicked, this, [this] { OnEdit(); });
    connect(Button(1039), &QAbstractButton::clicked, this, [this] { OnDelete(); });
    connect(Button(2319), &QAbstractButton::clicked, this, [this] { OnMove(true); });
    connect(Button(2320), &QAbstractButton::clicked, this, [this] { OnMove(false); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    Refill();
    m_actions.setEnabled(m_state.Selected() != nullptr);
    return true;
}

// The shown actions are written first, while the old entry is still selected. With three entries
// and 0 selected, Select(2) writes them to entry 0, then sets 2 and retargets. A row outside the
// list, such as the -1 that the table reports for no current cell, clears the selection and
// disables the action block.
void CMenuBlock::Select(int index) {
    if (m_state.Selected()) m_actions.ApplyToTarget();
    const bool changed = index != m_state.selected;
    m_state.selected = index >= 0 && index < int(m_state.items.size()) ? index : -1;
    if (changed) Retarget();
    m_actions.setEnabled(m_state.Selected() != nullptr);
}

void CMenuBlock::OnAdd() {
    if (!Bar()) return;
    CMenuItemDlg dialog(&Bar()->Prompts());
    if (!Bar()->Prompts().RunModal(dialog)) return;
    // Add selects the new entry, so the old entry's actions must be written before it.
    if (m_state.Selected()) m_actions.ApplyToTarget();
    m_state.Add(dialog.text, dialog.virtualKey, dialog.Modifiers());
    Retarget();
    Refill();
    SetModified();
}

// The entry changes only when the dialog is confirmed. Its commands and the selection stay the
// same, so no Retarget is needed.
void CMenuBlock::OnEdit() {
    CUserMenuItem* item = m_state.Selected();
    if (!item || !Bar()) return;
    CMenuItemDlg dialog(&Bar()->Prompts());
    dialog.text = item->Text();
    dialog.virtualKey = uint8_t(item->VirtualKey());
    dialog.SetModifiers(item->Modifiers());
    if (!Bar()->Prompts().RunModal(dialog)) return;
    item->SetText(dialog.text);
    item->SetVirtualKey(dialog.virtualKey);
    item->SetModifiers(dialog.Modifiers());
    Refill();
    SetModified();
}

void CMenuBlock::OnDelete() {
    if (!m_state.Selected()) return;
    // The action block's choices are not applied first, since they belong to the entry being
    // removed.
    m_state.RemoveSelected();
    Retarget();
    Refill();
    SetModified();
}

void CMenuBlock::OnMove(bool up) {
    if (!m_state.Selected()) return;
    // Written before the swap, while the selected position still holds the entry that the choices
    // belong to.
    m_actions.ApplyToTarget();
    if (!m_state.Move(up)) return;
    Retarget();
    Refill();
    SetModified();
}

bool CMenuBlock::OnOk() {
    // WriteToNode reads the entries and m_node, so it must run before both are dropped. The block
    // finishes even when nothing could be written; only the result tells.
    const bool written = WriteToNode();
    ClearItems();
    m_node = nullptr;
    m_form = nullptr;
    Finish();
    return written;
}

bool CMenuBlock::WriteToNode() {
    if (m_state.Selected()) m_actions.ApplyToTarget();
    // Read before the flags are cleared at the end. OK without a change still copies the entries
    // but does not mark the node as modified.
    const bool modified = IsModified() || m_actions.IsModified();
    bool written = false;
    // When nodeAlive is set, it is asked before the stored pointer is used. If the node is gone,
    // the entries are not written and the bar beeps.
    if (m_node && (!nodeAlive || nodeAlive(m_node))) {
        // The form may have gone since the block loaded it: the node's own
        // form is taken, or made.
        auto* form = dynamic_cast<CUserMenuCtl*>(m_node->UserMenu());
        // The cast gives null for a missing form and for one of another type; a new form takes its
        // place. The node receives ownership, so the pointer is fetched back from it.
        if (!form) {
            m_node->SetUserMenu(std::make_unique<CUserMenuCtl>(m_node->Context()));
            form = static_cast<CUserMenuCtl*>(m_node->UserMenu());
        }
        m_state.ApplyToForm(*form);
        if (modified) m_node->SetModified(true);
        written = true;
    } else if (Bar()) {
        Bar()->Prompts().Beep();
    }
    ClearModified();
    m_actions.ClearModified();
    return written;
}

// Because this block is the context of the queued call, Qt drops the call if the block is
// destroyed first.
void CMenuBlock::Finish() {
    // The bar takes the block's controls away: not while one of them is
    // still in its click.
    if (finished) QMetaObject::invokeMethod(this, finished, Qt::QueuedConnection);
}

// Only the working copy is dropped; the node and its form are not touched.
void CMenuBlock::OnCancel() {
    ClearModified();
    m_actions.ClearModified();
    ClearItems();
    m_node = nullptr;
    m_form = nullptr;
    Finish();
}
