#pragma once
// The menu block: the entries of a node's user menu, edited beside the
// actions block, which edits the commands of the entry selected here.
// CMenuEditState holds the working copies and the command face of the
// selected entry, without widgets; CMenuBlock shows them. The block writes
// back only into the menu form of the node it loaded, and only on OK.

#include <QString>
#include <functional>
#include <vector>

#include "blocks/styleblock.h"
#include "forms/usermenuctl.h"
#include "items/itemcommands.h"

class CButtonActBlock;
class CNode;
class QTableWidget;

class CMenuEditState {
public:
    CMenuEditState();

    UserMenuEntries items;
    int selected = -1;

    // The command face of entry `selected`; it fails while none is.
    IItemCommands& EntryCommands() { return m_face; }
    CUserMenuItem* Selected() const {
        return selected >= 0 && size_t(selected) < items.size() ? items[size_t(selected)].get()
                                                                : nullptr;
    }

    // Copies of the form's entries (none for a null form).
    void LoadFromForm(const CUserMenuCtl* form);
    void ApplyToForm(CUserMenuCtl& form) const;
    // Appends an entry and selects it.
    void Add(const QString& text, uint32_t key, uint32_t modifiers);
    // Removes the selected entry; the selection moves to the previous one.
    void RemoveSelected();
    // Moves the selected entry one line; the index stays, so it now stands
    // for the neighbour. False at the end.
    bool Move(bool up);
    // The "Name" and "Key" columns of an entry.
    QString NameText(size_t index) const;
    QString KeyText(size_t index) const;

private:
    class EntryFace : public IItemCommands {
    public:
        explicit EntryFace(CMenuEditState& state) : m_state(state) {}
        HRESULT QueryInterface(const IID& iid, void** out) override;
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        HRESULT GetActionRecords(std::vector<ActionRecord>* records) override;
        HRESULT SetActionRecords(const ActionRecord* records, uint32_t count) override;
        HRESULT SetActionOptions(uint8_t accessMask, uint16_t flags) override;
        HRESULT GetActionOptions(uint8_t* accessMask, uint32_t* flags) override;
        HRESULT IsActionAllowed(uint32_t actionNameId, bool* allowed) override;

    private:
        CMenuEditState& m_state;
    };
    EntryFace m_face;
};

class CMenuBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3181;

    CMenuBlock(CToolStyleBar* bar, CButtonActBlock& actions);

    // Loads the node's menu form (null: the node has none yet) and keeps
    // both; OK writes back there.
    void LoadFromNode(CNode* node);
    CNode* LoadedNode() const { return m_node; }
    CMenuEditState& State() { return m_state; }
    void ClearItems();

    // Whether the node loaded is still in the project; set by the bar.
    std::function<bool(const CNode*)> nodeAlive;
    // After OK or Cancel, once the click is done: the bar goes and the
    // Select Item tool comes back.
    std::function<void()> finished;

    // ----- user actions -----
    void Select(int index);
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMove(bool up);
    // False when nothing could be written (the node is gone).
    bool OnOk();
    // What OK writes, without leaving the block: the entries go into the
    // node's menu form, both blocks' modified flags are cleared.
    bool WriteToNode();
    void OnCancel();

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    void Refill();
    void Retarget();
    void Finish();

    CButtonActBlock& m_actions;
    CMenuEditState m_state;
    CNode* m_node = nullptr;
    CUserMenuCtl* m_form = nullptr;
    QTableWidget* m_list = nullptr;
};
