#pragma once
// The free-forms block: free forms are never placed with the mouse; the
// block lists the free forms of one kind (open/close 237 and relink 238 of
// the current screen, screen jumps 239 of the current node), adds, names,
// orders and deletes them, gives them the bar's binding and mask, and on
// OK writes the list back as one undoable step. Escape drops the changes
// of the list; names and bindings edited in place stay.
//
// CFreeFormsState holds the list without widgets; the block shows it.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "blocks/relinkdlgs.h"
#include "blocks/styleblock.h"
#include "forms/freeforms.h"
#include "items/channelbinding.h"
#include "platform/ui/prompts.h"

class CNode;
class CObjectCtl;
class CPrjView;
class CScreen;
class CSvFrame;
class CUndoAction;
class QTreeWidget;

// The list a kind's free forms live in: the screen root's dynamic list or
// the node's list of node-level forms.
class IFreeFormTarget {
public:
    virtual ~IFreeFormTarget() = default;
    // Takes every form of the kind out of the list, in list order.
    virtual std::vector<std::unique_ptr<CSkvItem>> TakeKind(ItemKind kind) = 0;
    virtual void Append(std::unique_ptr<CSkvItem> form) = 0;
    virtual void MarkModified() = 0;
};

// The target of a screen (237, 238) or of its node (239).
std::unique_ptr<IFreeFormTarget> FreeFormTargetOf(CScreen& screen, ItemKind kind);

// The items of the "..." menu for a kind.
enum class FreeFormMenuItem {
    Name = 32823,
    FormSet = 32824,
    ChannelsList = 32825,
    ScreensList = 32826
};
std::vector<FreeFormMenuItem> FreeFormMenuItems(ItemKind kind);
// The tool variant's kind: 537 gives 237, 538 238, 539 239; 0 for others.
ItemKind FreeFormKindOfVariant(uint16_t variant);

class CFreeFormsState {
public:
    // The forms of the kind in the list, in list order; the backup copies
    // are made.
    void LoadForms(const std::vector<CSkvItem*>& list);
    int Count() const { return int(forms.size()); }
    CFreeFormCtl* Selected() const;
    // A new form named "New" after the selected one, which it becomes.
    CFreeFormCtl* Add(IItemContext* context, const QString& name);
    // Takes the selected form out of the list (the screen keeps it until OK).
    bool Remove();
    bool Move(bool up);
    // Names the selected form, cut to the 19 characters the field holds;
    // false for an empty text or no selection.
    bool Rename(const QString& name);
    // The numbers of the row's columns 1 and 2.
    int ControlledCount(const CFreeFormCtl& form) const;
    int LinkCount(const CFreeFormCtl& form) const;
    // The forms the selected open/close or relink form controls: the hide
    // command's forms, or the relink command's one form.
    std::vector<int32_t> ControlledItems() const;
    void SetControlledItems(const std::vector<int32_t>& ids);
    // Writes the list into the target: the kind's forms there are replaced
    // by the list. With a change, one undo step is returned, holding the
    // copies of the forms as they were and the forms taken out of the list,
    // which live on with it; else null.
    std::unique_ptr<CUndoAction> WriteBack(
        std::function<std::unique_ptr<IFreeFormTarget>()> target);
    // Escape: the copies and the new forms go.
    void Cancel();
    // Cancel, and the rows let go of the forms.
    void Release() {
        Cancel();
        forms.clear();
        selected = -1;
    }

    ItemKind kind = kKindFreeHider;
    std::vector<CFreeFormCtl*> forms;
    int selected = -1;
    bool modified = false;

private:
    void MakeBackup();

    std::vector<std::unique_ptr<CSkvItem>> m_backup;
    // The forms added here, until OK hands them to the target.
    std::vector<std::unique_ptr<CSkvItem>> m_created;
};

class CFreeFormsBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 237;
    static constexpr int kAccept = 2148;
    static constexpr int kList = 2149;
    static constexpr int kAdd = 1037;
    static constexpr int kMenu = 1038;
    static constexpr int kDelete = 1039;
    static constexpr int kUp = 2319;
    static constexpr int kDown = 2320;
    static constexpr int kOk = 1;
    static constexpr uint32_t kIdsNew = 1093;
    static constexpr uint32_t kIdsSelectAttribute = 1244;  // "Select an attribute"

    // What the block needs of the bar and the frame.
    struct Hooks {
        std::function<CScreen*()> screen;
        // The bar's binding and mask go into a form, and are shown from one.
        std::function<void(CCtl&)> storeBinding;
        std::function<void(const CCtl&)> showBinding;
        // The frame goes back to the Select Item tool.
        std::function<void()> selectItemTool;
        // The bar's binding block, to borrow in "Select a Channel", and
        // the texts of a relink entry's row.
        CStyleBlock* bindBlock = nullptr;
        // The channel base's names of a relink entry (the library flag and
        // the arguments come from the block's screen).
        std::function<RelinkNames()> relinkNames;
        IPrompts* prompts = nullptr;
    };
    // What the block needs of the frame: the view that picks the forms a
    // free form controls, whether a screen still exists, the project view
    // whose node tree the screens list borrows.
    struct FrameHooks {
        // Starts picking on the view of the screen with the current forms,
        // or ends the pick running there; true when a pick started. done
        // gets the chosen forms when the pick ends with OK (or Flush).
        std::function<bool(CScreen& screen, const std::vector<int32_t>& current, bool oneForm,
                           std::function<void(const std::vector<int32_t>&)> done)>
            pick;
        std::function<bool(const CScreen*)> screenAlive;
        std::function<CPrjView*()> projectView;
    };

    explicit CFreeFormsBlock(CToolStyleBar* bar);

    CFreeFormsState& State() { return m_state; }
    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    void SetFrameHooks(FrameHooks hooks) { m_frame = std::move(hooks); }
    // The frame hooks over the frame's views and project view.
    void ConnectFrame(CSvFrame* frame);
    // Loads the kind's forms of the selected screen or its node. The block
    // keeps to that screen until it is loaded again: OK writes there, even
    // when the tree's selection has moved on.
    void Load(ItemKind kind);
    // The screen the forms were loaded from, while it exists.
    CScreen* LoadedScreen() const;

    void OnAdd();
    void OnDelete();
    void OnMove(bool up);
    void OnAccept();
    void OnRename(const QString& name);
    void OnOK();
    void OnCancel();
    // The "..." menu's editors of the selected form.
    void OnFormSet();
    void OnChannelsList();
    void OnScreensList();

    void RefreshControls() override;
    // The block goes without OK: its changes of the list are dropped and it
    // lets go of the screen's forms.
    void ResetContents() override;

protected:
    bool BuildControls(uint16_t templateId) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillRows();
    void ShowBinding();
    RelinkNames RelinkNamesFor(const CScreen& screen) const;
    void OpenMenu();

    CFreeFormsState m_state;
    Hooks m_hooks;
    FrameHooks m_frame;
    CScreen* m_screen = nullptr;  // observed; checked through screenAlive
    QPointer<QTreeWidget> m_list;
};
