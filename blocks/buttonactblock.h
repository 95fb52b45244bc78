#pragma once
// The actions block: the commands a dynamic form (or a user-menu entry)
// runs, edited as a list of action records with "+", "...", "X", "Up" and
// "Dn", the "Confirm" and "Sound" options, the access rights and, for
// forms, whether the list runs on press or on release. CActionListState is
// the list and its rules without widgets; CButtonActBlock shows it. Nothing
// reaches the form before the block is applied.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "blocks/actiondlgs.h"
#include "blocks/styleblock.h"
#include "items/actionrecord.h"

class CCtl;
class IItemCommands;
class QListWidget;
class QCheckBox;
class QRadioButton;
class QPushButton;
class QLabel;

// The group and entry (string ids) by which an action is shown.
struct ActionKind {
    uint32_t group = 0;
    uint32_t entry = 0;
};
ActionKind ActionKindOfType(uint16_t type);
// The type of a group and entry; an unknown acknowledgment entry gives
// "dummy" (33), an unknown "Send Value" entry "Direct" (1); 0 for none.
uint16_t ActionTypeOf(uint32_t group, uint32_t entry);
// The value commands (the "Send Value" group).
bool IsValueAction(uint16_t type);
// Value actions that carry an operand before the binding.
bool HasOperand(uint16_t type);
// A new action of a group, with its default parameters.
ActionRecord DefaultActionRecord(uint32_t group);

// The binding and mask at the end of a value record.
struct ActionBinding {
    uint16_t sourceId = 0;
    uint16_t channel = 0;
    uint8_t attribute = 2;
    uint16_t mask = 0xFFFF;
};
// Read only from a record with at least four parameters.
std::optional<ActionBinding> RecordBinding(const ActionRecord& record);

class CActionListState {
public:
    std::vector<ActionRecord> records;
    int selected = -1;

    // The press controls of a form's list.
    struct Press {
        bool choiceEnabled = true;
        bool confirmAllowed = true;
    };
    // Evaluates the records; may clear allowPress and runOnPress.
    Press EvaluatePress(bool allowAllValueKinds, bool& allowPress, bool& runOnPress) const;

    bool HasJump() const;
    // Appends a default action of the group and selects it; false (nothing
    // added) for a second jump.
    bool AddAction(uint32_t group);
    void RemoveSelected();
    // Swaps the selected record with its neighbour; false at the end.
    bool Move(bool up);
    // A jump that is not last moves to the end; the selection follows it.
    void KeepJumpLast();
    // The text of a line: the group, and " - " with the entry or the jump's
    // screen name (screenName gives "" for a missing screen).
    QString LineText(size_t index, const std::function<QString(uint32_t)>& screenName) const;
    ActionRecord* Selected() {
        return selected >= 0 && size_t(selected) < records.size() ? &records[size_t(selected)]
                                                                  : nullptr;
    }
};

class CButtonActBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kFormTemplate = 3184;
    static constexpr uint16_t kMenuTemplate = 3180;

    explicit CButtonActBlock(CToolStyleBar* bar);

    // ----- what the bar sets -----
    bool allowBuffer = false;
    bool allowAllValueKinds = true;
    bool runOnPress = false;
    bool allowPress = true;
    uint16_t flags = 0;
    uint8_t accessMask = 255;
    // The screen name of a number in the current node ("" when none).
    std::function<QString(uint32_t)> screenName;
    // Whether a channel is discrete, for the value editor.
    std::function<std::optional<bool>(uint16_t sourceId, uint16_t channel)> channelIsDiscrete;
    // The names of object (0), channel (1) and attribute (2).
    std::function<QString(uint16_t sourceId, uint16_t channel, uint8_t attribute, int which)>
        channelName;
    // "..." of the value editor: another channel for a binding, offered
    // only while canChooseChannel says so (always when it is not set).
    std::function<bool(ChannelBinding&)> chooseChannel;
    std::function<bool()> canChooseChannel;
    // The screens a jump may go to, and the node of the active view.
    std::function<void(CScreenJumpDlg&)> fillJumpDialog;
    UserMessageSource userMessages;
    // "Open/Close PF": the view picks the forms; the ids of the targets
    // now, and what takes the chosen ones.
    std::function<void(const std::vector<int32_t>& current,
                       std::function<void(const std::vector<int32_t>&)> done)>
        pickControlledItems;

    // The target whose commands are edited (observed; the menu block's entry
    // face). Loads its records, mask and flags.
    void SetTarget(IItemCommands* target);
    IItemCommands* Target() const { return m_target; }
    // Loads from a form without keeping it.
    void LoadFrom(IItemCommands& source);
    // The records into a form (its list made or emptied), with the flags.
    void ApplyToItem(CCtl& form);
    // The records into the target.
    void ApplyToTarget();

    CActionListState& List() { return m_list; }
    const CActionListState& List() const { return m_list; }

    // ----- user actions -----
    void OnAdd(uint32_t group);
    void OnEdit();
    void OnDelete();
    void OnMove(bool up);
    void OnAccessRights();
    // The target forms of the selected "Open/Close PF" action, by id, and
    // new ones for it (its line is rebuilt, the block modified).
    std::vector<int32_t> GetControlledItems() const;
    void SetControlledItems(const std::vector<int32_t>& ids);
    // Which groups the "+" menu offers for the target.
    bool GroupAllowed(uint32_t group) const;
    // Updates the press controls from the records.
    void UpdatePressControls();
    void RefillLines();

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    bool EditValue(ActionRecord& record);
    bool EditJump(ActionRecord& record);
    bool EditAck(ActionRecord& record);
    bool EditRunProgram(ActionRecord& record);
    void ShowAddMenu();

    IItemCommands* m_target = nullptr;
    CActionListState m_list;
    bool m_confirmDisabled = false;
    QListWidget* m_lines = nullptr;
    QCheckBox* m_confirm = nullptr;
    QCheckBox* m_sound = nullptr;
    QRadioButton* m_onPress = nullptr;
    QRadioButton* m_onRelease = nullptr;
};
