/*
 * Shows and edits an ordered list of actions and writes it back to a form or another command
 * source. LoadFrom copies the records and options into the block; the buttons and dialogs change
 * that copy, and ApplyToItem or ApplyToTarget hands it over. The list widget and the edit methods
 * share m_list.selected as the current record, so code that changes the records refills the lines
 * afterwards and, where the choice of press or release may be affected, calls UpdatePressControls.
 * A list holds at most one jump added here, and it is kept at the end.
 */
#include "blocks/buttonactblock.h"

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "blocks/toolstylebar.h"
#include "forms/command.h"
#include "forms/commandlist.h"
#include "items/ctl.h"
#include "items/itemcommands.h"
#include "platform/ui/prompts.h"
#include "platform/ui/stringtable.h"
#include "project/screensettingsdlg.h"

using namespace actionids;

namespace {

struct TypeRow {
    uint16_t type;
    uint32_t group;
    uint32_t entry;
};
// Read in both directions: from a command type to its group and entry, and back. The first match
// wins. A literal 0 as entry means that the group has no finer choice.
constexpr TypeRow kTypes[] = {
    {kCmdSendValue, kSendValue, kDirect},
    {kCmdEnterSend, kSendValue, kEnterSend},
    {kCmdAddOne, kSendValue, kAddOne},
    {kCmdSubtractOne, kSendValue, kSubtractOne},
    {kCmdOr, kSendValue, kOr},
    {kCmdAnd, kSendValue, kAnd},
    {kCmdXor, kSendValue, kXor},
    {kCmdAdd, kSendValue, kAdd},
    {kCmdAddScale, kSendValue, kAddScale},
    {kCmdSubtract, kSendValue, kSubtract},
    {kCmdMultiply, kSendValue, kMultiply},
    {kCmdDivide, kSendValue, kDivide},
    {kCmdSendBuffer, kSendValue, kSendBuffer},
    {kCmdClearBuffer, kSendValue, kClearBuffer},
    {kCmdHideShow, kHideShow, 0},
    {kCmdComment, kComment, 0},
    {kCmdAck, kAcknowledge, kAckDummy},
    {kCmdAckUserMsg, kAcknowledge, kAckUserMsg},
    {kCmdAckLastAlarm, kAcknowledge, kAckLastAlarm},
    {kCmdJump, kJump, kJump},
    {kCmdRunProgram, kRunProgram, 0},
};

ActionParam Num(uint32_t v) {
    return ActionParam::Number(v);
}

// Gives an empty string when the parameter is absent or is a number, so a short or foreign record
// still opens in the dialog.
QString ParamText(const ActionRecord& r, size_t i) {
    return i < r.params.size() && r.params[i].kind == ActionParam::kText ? r.params[i].text
                                                                         : QString();
}

}  // namespace

ActionKind ActionKindOfType(uint16_t type) {
    for (const TypeRow& row : kTypes)
        if (row.type == type) return {row.group, row.entry};
    return {};
}

// A row whose entry is 0 matches whatever entry is passed, and so does the jump row, so for those
// groups the group alone decides. An unknown entry falls back to the group's basic command, while
// an unknown group gives 0.
uint16_t ActionTypeOf(uint32_t group, uint32_t entry) {
    for (const TypeRow& row : kTypes)
        if (row.group == group && (row.entry == entry || row.entry == 0 || group == kJump))
            return row.type;
    if (group == kAcknowledge) return kCmdAck;
    if (group == kSendValue) return kCmdSendValue;
    return 0;
}

bool IsValueAction(uint16_t type) {
    return ActionKindOfType(type).group == kSendValue;
}

// These types store their operand in front of the four binding numbers. Others in the group, such
// as kCmdAddOne, store the binding alone, so reading params[0] as an operand would yield the
// source id.
bool HasOperand(uint16_t type) {
    switch (type) {
        case kCmdSendValue:
        case kCmdXor:
        case kCmdAdd:
        case kCmdSubtract:
        case kCmdMultiply:
        case kCmdDivide:
        case kCmdOr:
        case kCmdAnd:
        case kCmdAddScale:
            return true;
        default:
            return false;
    }
}

// The start values of a newly added action. A send-value record has five numbers: operand 0,
// source 0, channel 0, attribute 2 and mask 0xFFFF. Groups without a case return an untouched
// record.
ActionRecord DefaultActionRecord(uint32_t group) {
    ActionRecord r;
    switch (group) {
        case kSendValue:
            r.type = kCmdSendValue;
            r.params = {Num(0), Num(0), Num(0), Num(2), Num(0xFFFF)};
            break;
        case kAcknowledge:
            r.type = kCmdAck;
            break;
        case kComment:
            r.type = kCmdComment;
            break;
        case kHideShow:
            r.type = kCmdHideShow;
            break;
        case kJump:
            r.type = kCmdJump;
            r.params = {Num(0)};
            break;
        case kRunProgram:
            r.type = kCmdRunProgram;
            r.params = {ActionParam::Text(QString()), ActionParam::Text(QString())};
            break;
        default:
            break;
    }
    return r;
}

// Counts from the end, so it works with or without a leading operand: with five parameters the
// source is params[1], with four it is params[0]. The record's type is not looked at, so the
// caller must pass a value action; a list of four item ids would be read as a binding too.
std::optional<ActionBinding> RecordBinding(const ActionRecord& record) {
    const size_t n = record.params.size();
    if (n < 4) return std::nullopt;
    ActionBinding b;
    b.sourceId = uint16_t(record.params[n - 4].number);
    b.channel = uint16_t(record.params[n - 3].number);
    b.attribute = uint8_t(record.params[n - 2].number);
    b.mask = uint16_t(record.params[n - 1].number);
    return b;
}

// ----- CActionListState -----

CActionListState::Press CActionListState::EvaluatePress(bool allowAllValueKinds, bool& allowPress,
                                                        bool& runOnPress) const {
    // Goes through all the records and collects what they rule out. One kCmdEnterSend, or
    // restricted value kinds, forces running on release and locks the choice; a value action that
    // restores rules out the confirmation. Because allowPress and runOnPress are references, the
    // caller's settings change along with the answer.
    Press press;
    for (const ActionRecord& r : records) {
        if (r.type == kCmdEnterSend || !allowAllValueKinds) {
            allowPress = false;
            runOnPress = false;
            press.choiceEnabled = false;
        } else if (IsValueAction(r.type) && (r.flags & ActionRecord::kFlagRestore)) {
            press.confirmAllowed = false;
        } else if (IsValueAction(r.type) && !allowPress) {
            press.choiceEnabled = false;
        }
    }
    return press;
}

bool CActionListState::HasJump() const {
    return std::any_of(records.begin(), records.end(),
                       [](const ActionRecord& r) { return r.type == kCmdJump; });
}

// Refuses a second jump and leaves the list as it was. Otherwise the new record goes to the end,
// even behind a jump, so the caller has to call KeepJumpLast when it is done with the record.
bool CActionListState::AddAction(uint32_t group) {
    if (group == kJump && HasJump()) return false;
    records.push_back(DefaultActionRecord(group));
    selected = int(records.size()) - 1;
    return true;
}

void CActionListState::RemoveSelected() {
    if (!Selected()) return;
    records.erase(records.begin() + selected);
    // The index stays and so points to the next record, unless the last one went: removing index 2
    // of three selects 1, and removing the only record gives 0 - 1 = -1, no selection.
    if (selected >= int(records.size())) selected = int(records.size()) - 1;
}

bool CActionListState::Move(bool up) {
    if (!Selected()) return false;
    const int other = up ? selected - 1 : selected + 1;
    if (other < 0 || other >= int(records.size())) return false;
    std::swap(records[size_t(selected)], records[size_t(other)]);
    selected = other;
    // Moving the record before the jump down, or the jump itself up, is undone here, as the jump
    // returns to the end and the selection follows its record.
    KeepJumpLast();
    return true;
}

// Moves the jump to the end without disturbing the order of the others, and keeps the same record
// selected. With A, Jump, B, C and C selected at 3, the result is A, B, C, Jump with 2 selected;
// had the jump been selected at 1, the selection would become 3.
void CActionListState::KeepJumpLast() {
    auto jump = std::find_if(records.begin(), records.end(),
                             [](const ActionRecord& r) { return r.type == kCmdJump; });
    // No jump, or one already at the end, needs no work. The first test must come first, since
    // stepping past end() is not allowed.
    if (jump == records.end() || jump + 1 == records.end()) return;
    const bool follow = selected == int(jump - records.begin());
    std::rotate(jump, jump + 1, records.end());
    if (follow)
        selected = int(records.size()) - 1;
    else if (selected > int(jump - records.begin()))
        --selected;
}

// The line is the group's name, followed by the entry's name where there is one. Jumps are handled
// first, because their entry equals their group and the name would otherwise appear twice; they
// show the screen's name instead, if the number is not 0 and a lookup is set.
QString CActionListState::LineText(size_t index,
                                   const std::function<QString(uint32_t)>& screenName) const {
    if (index >= records.size()) return QString();
    const ActionRecord& r = records[index];
    const ActionKind kind = ActionKindOfType(r.type);
    QString text = CToolStyleBar::String(kind.group);
    if (r.type == kCmdJump) {
        const uint32_t number = r.params.empty() ? 0 : r.params[0].number;
        const QString name = number != 0 && screenName ? screenName(number) : QString();
        if (!name.isEmpty()) text += QStringLiteral(" - ") + name;
    } else if (kind.entry != 0) {
        text += QStringLiteral(" - ") + CToolStyleBar::String(kind.entry);
    }
    return text;
}

// ----- CButtonActBlock -----

CButtonActBlock::CButtonActBlock(CToolStyleBar* bar) : CStyleBlock(kFormTemplate, bar) {
    setObjectName(QStringLiteral("ActionsBlock"));
}

// Replaces the block's copy with the source's records and selects the first. If the options cannot
// be read, the former access mask and flags stay. It also works before the controls exist, as
// BuildControls fills them from the same fields later.
void CButtonActBlock::LoadFrom(IItemCommands& source) {
    m_list.records.clear();
    source.GetActionRecords(&m_list.records);
    m_list.selected = m_list.records.empty() ? -1 : 0;
    uint32_t f = 0;
    uint8_t mask = 255;
    if (source.GetActionOptions(&mask, &f) == S_OK) {
        accessMask = mask;
        flags = uint16_t(f);
    }
    // Kept apart from flags from here on: the radio buttons change runOnPress alone, and the apply
    // methods merge it back into the bit.
    runOnPress = flags & CCommandList::kOnPress;
    if (HasControls()) {
        RefillLines();
        m_confirm->setChecked(flags & 0x2);
        m_sound->setChecked(flags & CCommandList::kSound);
        UpdatePressControls();
    }
}

// Keeps a plain pointer to the target, so the target must stay alive until another one, or null,
// is set. Null empties the list but leaves the access mask and flags as they were.
void CButtonActBlock::SetTarget(IItemCommands* target) {
    m_target = target;
    if (target) {
        LoadFrom(*target);
    } else {
        m_list.records.clear();
        m_list.selected = -1;
        if (HasControls()) RefillLines();
    }
}

// Writes the block's copy into the form. A command list already there is emptied first, so the old
// commands do not remain beside the new ones; if the form has no commands or another kind of them,
// the cast gives null and a new list takes their place.
void CButtonActBlock::ApplyToItem(CCtl& form) {
    if (auto* list = dynamic_cast<CCommandList*>(form.Commands()))
        list->RemoveAll();
    else
        form.SetCommands(std::make_unique<CCommandList>());
    RecordsToCommands(form, m_list.records);
    uint16_t f = flags;
    f = runOnPress ? (f | CCommandList::kOnPress) : (f & ~CCommandList::kOnPress);
    // UpdatePressControls takes this bit out of flags only when the controls exist, so it is
    // dropped here once more for a block without them.
    if (m_confirmDisabled) f &= ~0x2;
    form.SetActionOptions(accessMask, f);
}

// Sends the records and options to the target set by SetTarget, with the press bit taken from
// runOnPress, since flags may still hold the value it was loaded with.
void CButtonActBlock::ApplyToTarget() {
    if (!m_target) return;
    m_target->SetActionRecords(m_list.records.data(), uint32_t(m_list.records.size()));
    const uint16_t f =
        runOnPress ? (flags | CCommandList::kOnPress) : uint16_t(flags & ~CCommandList::kOnPress);
    m_target->SetActionOptions(accessMask, f);
}

// Without a target, or when the target cannot answer, the group counts as allowed; only a clear
// refusal disables it.
bool CButtonActBlock::GroupAllowed(uint32_t group) const {
    if (!m_target) return true;
    bool allowed = true;
    if (m_target->IsActionAllowed(group, &allowed) != S_OK) return true;
    return allowed;
}

// Brings the press, release and confirm controls in line with the records. The result is worked
// out before the test for controls, so runOnPress and m_confirmDisabled are also right without
// them. An empty list gives EvaluatePress nothing to go through, so restricted value kinds are
// handled separately.
void CButtonActBlock::UpdatePressControls() {
    CActionListState::Press press;
    if (!m_list.records.empty())
        press = m_list.EvaluatePress(allowAllValueKinds, allowPress, runOnPress);
    else if (!allowAllValueKinds)
        press.choiceEnabled = false;
    m_confirmDisabled = !press.confirmAllowed;
    if (!HasControls()) return;
    // These two buttons are made for the form template only and are null for the menu template.
    if (m_onPress) {
        m_onPress->setChecked(runOnPress);
        m_onRelease->setChecked(!runOnPress);
        m_onPress->setEnabled(press.choiceEnabled);
        m_onRelease->setEnabled(press.choiceEnabled);
    }
    if (!press.confirmAllowed) {
        m_confirm->setChecked(false);
        // The flag goes together with the check mark, or the next apply would still send the
        // confirmation that the disabled box no longer shows.
        flags &= ~0x2;
    }
    m_confirm->setEnabled(press.confirmAllowed);
}

// Builds the lines anew from the records and restores the current row; -1 leaves no row current.
// Before BuildControls has run there is no list, and the call does nothing.
void CButtonActBlock::RefillLines() {
    if (!m_lines) return;
    m_lines->clear();
    for (size_t i = 0; i < m_list.records.size(); ++i)
        m_lines->addItem(m_list.LineText(i, screenName));
    m_lines->setCurrentRow(m_list.selected);
}

// Makes the controls for one of two templates and refuses others before creating anything. y is
// the running top edge: the list starts at 2 for a form, or at 20 for a menu, where the heading
// takes 18 first. The signals are connected before the final refill, which then shows whatever was
// loaded earlier.
bool CButtonActBlock::BuildControls(uint16_t templateId) {
    if (templateId != kFormTemplate && templateId != kMenuTemplate) return false;
    const bool forForm = templateId == kFormTemplate;
    m_onPress = nullptr;
    m_onRelease = nullptr;
    int y = 2;
    if (!forForm) {
        auto* label = new QLabel(UiText(u"Actions:"), this);
        label->setGeometry(4, y, 120, 16);
        y += 18;
    }
    m_lines = new QListWidget(this);
    m_lines->setObjectName(QStringLiteral("2044"));
    m_lines->setGeometry(4, y, 150, 90);
    const std::pair<int, const char*> buttons[] = {
        {1037, "+"}, {1038, "..."}, {1039, "X"}, {2319, "Up"}, {2320, "Dn"}};
    int by = y;
    for (const auto& [id, text] : buttons) {
        auto* b = new QPushButton(UiText(QString::fromLatin1(text)), this);
        b->setObjectName(QString::number(id));
        // Five buttons of 18 pixels fill exactly the 90 pixels of the list's height.
        b->setGeometry(158, by, 30, 18);
        by += 18;
    }
    SetButtonBitmap(this, 2319, 32743);
    SetButtonBitmap(this, 2320, 32742);
    y += 94;
    // The pairs side by side, as wide as the longest language needs.
    const auto pair = [&y](QAbstractButton* left, QStringView leftText,
                                 QAbstractButton* right, QStringView rightText) {
        // The right control starts 2 pixels after the fitted width of the left one, so a longer
        // text pushes it along. The row is as high as its taller control but at least 18: heights
        // of 16 and 20 move y on by 22.
        const QSize a = FitEveryLanguage(left, leftText, 4, y, 90);
        const QSize b = FitEveryLanguage(right, rightText, 4 + a.width() + 2, y, 90);
        y += std::max({a.height(), b.height(), 18}) + 2;
    };
    m_confirm = new QCheckBox(UiText(u"Confirm"), this);
    m_confirm->setObjectName(QStringLiteral("2045"));
    m_sound = new QCheckBox(UiText(u"Sound"), this);
    m_sound->setObjectName(QStringLiteral("2046"));
    pair(m_confirm, u"Confirm", m_sound, u"Sound");
    if (forForm) {
        m_onPress = new QRadioButton(UiText(u"On press"), this);
        m_onPress->setObjectName(QStringLiteral("2269"));
        m_onRelease = new QRadioButton(UiText(u"On release"), this);
        m_onRelease->setObjectName(QStringLiteral("2270"));
        pair(m_onPress, u"On press", m_onRelease, u"On release");
        // The clicked signal comes from the user and not from setChecked, so UpdatePressControls
        // can set the buttons without marking the block modified. The same holds for the two check
        // boxes below.
        connect(m_onPress, &QRadioButton::clicked, this, [this] {
            runOnPress = true;
            SetModified();
        });
        connect(m_onRelease, &QRadioButton::clicked, this, [this] {
            runOnPress = false;
            SetModified();
        });
    }
    auto* rights = new QPushButton(UiText(u"Access Rights.."), this);
    rights->setObjectName(QStringLiteral("2052"));
    rights->setGeometry(4, y, std::max(184, WidestTextWidth(rights, u"Access Rights..")), 20);
    y += 22;
    resize(192, y);

    // Follows each change of the current row, including those made by code, so a refill can also
    // write to m_list.selected.
    connect(m_lines, &QListWidget::currentRowChanged, this,
            [this](int row) { m_list.selected = row; });
    connect(m_lines, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    connect(Button(1037), &QAbstractButton::clicked, this, [this] { ShowAddMenu(); });
    connect(Button(1038), &QAbstractButton::clicked, this, [this] { OnEdit(); });
    connect(Button(1039), &QAbstractButton::clicked, this, [this] { OnDelete(); });
    connect(Button(2319), &QAbstractButton::clicked, this, [this] { OnMove(true); });
    connect(Button(2320), &QAbstractButton::clicked, this, [this] { OnMove(false); });
    connect(rights, &QPushButton::clicked, this, [this] { OnAccessRights(); });
    connect(m_confirm, &QCheckBox::clicked, this, [this](bool on) {
        flags = on ? (flags | 0x2) : (flags & ~0x2);
        SetModified();
    });
    connect(m_sound, &QCheckBox::clicked, this, [this](bool on) {
        flags = on ? (flags | CCommandList::kSound) : (flags & ~CCommandList::kSound);
        SetModified();
    });
    RefillLines();
    m_confirm->setChecked(flags & 0x2);
    m_sound->setChecked(flags & CCommandList::kSound);
    UpdatePressControls();
    return true;
}

// popup returns at once while the menu is still open, so the menu lives on the heap and deletes
// itself on closing. Each entry captures its group by value, because the loop variable is gone by
// the time it is chosen.
void CButtonActBlock::ShowAddMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ActionsAddMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (uint32_t group : {kSendValue, kAcknowledge, kComment, kHideShow, kJump, kRunProgram}) {
        QAction* action = menu->addAction(CToolStyleBar::String(group));
        action->setData(int(group));
        action->setEnabled(GroupAllowed(group));
        connect(action, &QAction::triggered, this, [this, group] { OnAdd(group); });
    }
    menu->popup(QCursor::pos());
}

// Adds an action and opens its dialog straight away. Cancelling the dialog keeps the new record
// with its default values, and the block counts as modified either way.
void CButtonActBlock::OnAdd(uint32_t group) {
    if (!GroupAllowed(group)) return;
    if (!m_list.AddAction(group)) {
        if (Bar()) Bar()->Prompts().Beep();
        return;
    }
    // Shows the new line before the dialog opens, so that the user sees which action is being
    // edited.
    RefillLines();
    OnEdit();
    UpdatePressControls();
    // Done after editing, because the record was added behind an existing jump; the second refill
    // then shows the final order.
    m_list.KeepJumpLast();
    RefillLines();
    SetModified();
}

// Passes the selected record to the dialog of its group. The edit methods return true only when
// the dialog was accepted and the record rewritten, and just then are the lines refreshed and the
// block marked modified. Comments have nothing to edit.
void CButtonActBlock::OnEdit() {
    ActionRecord* record = m_list.Selected();
    if (!record) return;
    const uint32_t group = ActionKindOfType(record->type).group;
    bool changed = false;
    switch (group) {
        case kSendValue:
            changed = EditValue(*record);
            break;
        case kJump:
            changed = EditJump(*record);
            break;
        case kAcknowledge:
            changed = EditAck(*record);
            break;
        case kRunProgram:
            changed = EditRunProgram(*record);
            break;
        case kHideShow:
            if (pickControlledItems) {
                // The pick ends later: its answer goes to the action that
                // was selected when it started, if that is still there.
                const int index = m_list.selected;
                // The block may be deleted while the user is still picking; the QPointer then
                // turns null and the answer is dropped. changed stays false in this case, as
                // SetControlledItems marks the block modified itself.
                QPointer<CButtonActBlock> self(this);
                pickControlledItems(
                    GetControlledItems(), [self, index](const std::vector<int32_t>& ids) {
                        if (!self || index < 0 || size_t(index) >= self->m_list.records.size() ||
                            self->m_list.records[size_t(index)].type != kCmdHideShow)
                            return;
                        self->m_list.selected = index;
                        self->SetControlledItems(ids);
                    });
            }
            break;
        default:
            break;
    }
    if (!changed) return;
    // Refilling may move the current row, and the row handler would write that into
    // m_list.selected, so the index is held here and set again afterwards.
    const int keep = m_list.selected;
    RefillLines();
    m_list.selected = keep;
    if (m_lines) m_lines->setCurrentRow(keep);
    UpdatePressControls();
    SetModified();
}

// Copies the record into the dialog, runs it and rebuilds the record from the answer. When the
// dialog is cancelled or there is no bar to run it, the record is untouched.
bool CButtonActBlock::EditValue(ActionRecord& record) {
    CSendChanDlg dialog;
    dialog.entry = ActionKindOfType(record.type).entry;
    // Five numbers are the operand and the four of the binding. A shorter record leaves the
    // dialog's own default value in place.
    if (HasOperand(record.type) && record.params.size() >= 5)
        dialog.value = record.params[0].number;
    dialog.restore = record.flags & ActionRecord::kFlagRestore;
    dialog.allowBuffer = allowBuffer;
    dialog.allowAllValueKinds = allowAllValueKinds;
    dialog.restoreAllowed = dialog.entry != kEnterSend;
    if (const std::optional<ActionBinding> b = RecordBinding(record)) {
        dialog.sourceId = b->sourceId;
        dialog.channel = b->channel;
        dialog.attribute = b->attribute;
        dialog.mask = b->mask;
    }
    dialog.channelIsDiscrete = channelIsDiscrete;
    dialog.channelName = channelName;
    // Without a canChooseChannel callback, choosing is allowed; if the callback says no, the
    // dialog is left without a chooser.
    if (!canChooseChannel || canChooseChannel()) dialog.chooseChannel = chooseChannel;
    // An empty answer means that the kind of channel is not known, and the dialog's flags then
    // stay at their default.
    if (channelIsDiscrete)
        if (const std::optional<bool> discrete = channelIsDiscrete(dialog.sourceId, dialog.channel))
            dialog.valueFlags = *discrete ? 1 : 0;
    if (!Bar() || !Bar()->Prompts().RunModal(dialog)) return false;
    // The type comes first, since it decides the layout of the parameters written below.
    // Multiplying by 10 stores 10, source, channel, attribute, mask; adding one stores the last
    // four only; clearing the buffer stores nothing. RecordBinding relies on the binding being
    // last.
    record.type = ActionTypeOf(kSendValue, dialog.entry);
    record.flags = dialog.restore ? ActionRecord::kFlagRestore : 0;
    record.params.clear();
    if (record.type != kCmdClearBuffer) {
        if (HasOperand(record.type)) record.params.push_back(Num(dialog.value));
        for (uint32_t v : {uint32_t(dialog.sourceId), uint32_t(dialog.channel),
                           uint32_t(dialog.attribute), uint32_t(dialog.mask)})
            record.params.push_back(Num(v));
    }
    // Set before OnEdit calls UpdatePressControls, which passes it to EvaluatePress to decide
    // whether the press choice is open.
    allowPress = dialog.entry != kEnterSend;
    return true;
}

// The current screen number is put in before fillJumpDialog runs, so that callback can already see
// it. A record without parameters opens with 0, and accepting leaves exactly one parameter.
bool CButtonActBlock::EditJump(ActionRecord& record) {
    CScreenJumpDlg dialog;
    dialog.value = record.params.empty() ? 0 : record.params[0].number;
    if (Bar()) dialog.prompts = &Bar()->Prompts();
    if (fillJumpDialog) fillJumpDialog(dialog);
    if (!Bar() || !Bar()->Prompts().RunModal(dialog)) return false;
    record.params = {Num(dialog.value)};
    return true;
}

bool CButtonActBlock::EditAck(ActionRecord& record) {
    CAckDlg dialog;
    dialog.entry = ActionKindOfType(record.type).entry;
    // Only this type keeps a message number in its first parameter, so other types leave the
    // dialog's default alone.
    if (record.type == kCmdAckUserMsg && !record.params.empty())
        dialog.messageNumber = int32_t(record.params[0].number);
    dialog.messageSource = userMessages;
    if (Bar()) dialog.prompts = &Bar()->Prompts();
    if (!Bar() || !Bar()->Prompts().RunModal(dialog)) return false;
    // The old parameters and flags are cleared with the change of type; otherwise a message number
    // would linger after switching to an acknowledgement that has none.
    record.type = ActionTypeOf(kAcknowledge, dialog.entry);
    record.params.clear();
    record.flags = 0;
    if (record.type == kCmdAckUserMsg) {
        // -1 (no message chosen) is kept: the command does nothing with it.
        record.params.push_back(Num(uint32_t(dialog.messageNumber)));
        record.flags = 1;
    }
    return true;
}

// Both texts are replaced together, program first, in the order in which ParamText reads them
// back.
bool CButtonActBlock::EditRunProgram(ActionRecord& record) {
    CRunProgDlg dialog;
    dialog.program = ParamText(record, 0);
    dialog.parameters = ParamText(record, 1);
    if (!Bar() || !Bar()->Prompts().RunModal(dialog)) return false;
    record.params = {ActionParam::Text(dialog.program), ActionParam::Text(dialog.parameters)};
    return true;
}

// Returns the item ids of the selected hide/show action, or an empty list for no selection or
// another type. The ids are stored as unsigned numbers and cast back, so negative ones survive the
// round trip.
std::vector<int32_t> CButtonActBlock::GetControlledItems() const {
    std::vector<int32_t> ids;
    const int i = m_list.selected;
    if (i < 0 || size_t(i) >= m_list.records.size()) return ids;
    const ActionRecord& r = m_list.records[size_t(i)];
    if (r.type != kCmdHideShow) return ids;
    for (const ActionParam& p : r.params) ids.push_back(int32_t(p.number));
    return ids;
}

// Replaces the ids of the selected hide/show action; an empty list clears them. The current row is
// set as well, because an answer arriving late from a pick may have just changed m_list.selected.
void CButtonActBlock::SetControlledItems(const std::vector<int32_t>& ids) {
    ActionRecord* r = m_list.Selected();
    if (!r || r->type != kCmdHideShow) return;
    r->params.clear();
    for (int32_t id : ids) r->params.push_back(Num(uint32_t(id)));
    if (m_lines) m_lines->setCurrentRow(m_list.selected);
    SetModified();
}

void CButtonActBlock::OnDelete() {
    if (!m_list.Selected()) return;
    m_list.RemoveSelected();
    RefillLines();
    SetModified();
    // The removed record may have been the one that ruled out the confirmation, so the controls
    // are worked out again.
    UpdatePressControls();
}

// A move past either end, or without a selection, is refused by the list and does not mark the
// block modified.
void CButtonActBlock::OnMove(bool up) {
    if (!m_list.Move(up)) return;
    RefillLines();
    SetModified();
}

// The mask is taken over only when the dialog is accepted; it reaches the form or target with the
// next apply.
void CButtonActBlock::OnAccessRights() {
    CAccessRightsDlg dialog(accessMask);
    if (!Bar() || !Bar()->Prompts().RunModal(dialog)) return;
    accessMask = dialog.Access();
    SetModified();
}
