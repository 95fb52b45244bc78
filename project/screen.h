#pragma once
// The record of one screen of a node, or of one object or block of a
// library: its number, name, kind, access rights, screen block (start
// screen, hot key, jump target), alarm-report settings, the identifiers it
// hands out to its dynamic forms and the root Object that holds its forms.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "items/icommandlist.h"
#include "items/itemcontext.h"
#include "items/objectctl.h"

class CNode;
class CUndoList;
class IScreenWindows;

// A project-tree item, named by a stable number so that a record never
// keeps a widget; 0 is no item.
using TreeItemHandle = uint64_t;

class CScreen : public IObjectScreen, public IItemScreen {
public:
    static constexpr int kMaxNameLength = 15;
    static constexpr int kBlockSize = 32;
    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 600;
    static constexpr uint8_t kDefaultAccess = 255;
    // Kind codes.
    static constexpr uint8_t kKindScreen = 0;
    static constexpr uint8_t kKindObject = 1;
    static constexpr uint8_t kKindBlock = 2;
    // Bits of block byte 0.
    static constexpr uint8_t kBlockStartScreen = 0x01;
    static constexpr uint8_t kBlockJumpTarget = 0x02;

    using ScreenBlock = std::array<uint8_t, kBlockSize>;

    // Alarm-report bytes: filter character, use filter, not acknowledged
    // only, show on jump.
    struct AlarmReport {
        uint8_t filterChar = ' ';
        uint8_t useFilter = 0;
        uint8_t notAcknowledgedOnly = 0;
        uint8_t showOnJump = 0;
        friend bool operator==(const AlarmReport&, const AlarmReport&) = default;
    };

    // Null means the stateless default context for the forms.
    explicit CScreen(IItemContext* ctx = nullptr);
    ~CScreen() override;
    CScreen(const CScreen&) = delete;
    CScreen& operator=(const CScreen&) = delete;

    // ----- IObjectScreen, IItemScreen -----
    // The root's own size when it has one, else the size of the node or
    // library that holds the screen, else 800 x 600.
    CSize GetScreenSize() const override;
    std::optional<uint16_t> NodeBackgroundIndex() const override;
    IBitmapMediaEntry* NodeBackgroundEntry() const override;
    uint32_t HotKeyCode() const override { return HotKey(); }
    // The first identifier below the counter that no form of the screen
    // uses; when all are used, the counter, which then grows by one.
    int32_t NewItemId() override;
    WindowId ViewId() const override { return m_view; }

    // Whether a form of the screen (the root, its dynamic forms and those of
    // nested Objects) has the identifier.
    bool IsItemIdUsed(int32_t id) const;

    // ----- fields -----
    const QString& Name() const { return m_name; }
    void SetName(const QString& name);
    uint32_t Number() const { return m_number; }
    void SetNumber(uint32_t number) { m_number = number; }
    int32_t SecondNumber() const { return m_secondNumber; }
    void SetSecondNumber(int32_t number) { m_secondNumber = number; }
    uint32_t ItemIdCounter() const { return m_itemIdCounter; }
    void SetItemIdCounter(uint32_t counter) { m_itemIdCounter = counter; }
    uint8_t Kind() const { return m_kind; }
    void SetKind(uint8_t kind) { m_kind = kind; }
    uint8_t Access() const { return m_access; }
    void SetAccess(uint8_t access) { m_access = access; }

    const ScreenBlock& Block() const { return m_block; }
    void SetBlock(const ScreenBlock& block) { m_block = block; }
    // The virtual-key code of the hot key (block bytes 1-4), 0 for none.
    uint32_t HotKey() const { return BlockU32(1); }
    void SetHotKey(uint32_t vk) { SetBlockU32(1, vk); }
    // The second word of the block (bytes 5-8).
    uint32_t SecondWord() const { return BlockU32(5); }
    void SetSecondWord(uint32_t value) { SetBlockU32(5, value); }
    bool IsStartScreen() const { return m_block[0] & kBlockStartScreen; }
    void SetStartScreen(bool on);
    // A stored target of -1 (written as all ones with the bit set) counts
    // as none.
    bool HasJumpTarget() const {
        return (m_block[0] & kBlockJumpTarget) && int32_t(BlockU32(28)) >= 0;
    }
    // Block bytes 28-31 when a jump target is stored, else -1.
    int32_t GetJumpTarget() const { return HasJumpTarget() ? int32_t(BlockU32(28)) : -1; }
    // Stores the target and sets the bit, -1 included, as the files hold it.
    void SetJumpTarget(int32_t target);

    const AlarmReport& Alarms() const { return m_alarms; }
    void SetAlarms(const AlarmReport& alarms) { m_alarms = alarms; }

    bool NoWalk() const { return m_noWalk; }
    void SetNoWalk(bool on) { m_noWalk = on; }
    bool ClosingMark() const { return m_closing; }
    void SetClosingMark(bool on) { m_closing = on; }
    bool IsNumbered() const { return m_numbered; }
    void SetNumbered(bool on) { m_numbered = on; }

    // Screens shown inside this one while emulation runs; observed.
    const std::vector<CScreen*>& LinkedScreens() const { return m_linked; }
    void AddLinkedScreen(CScreen* screen);
    void RemoveLinkedScreen(const CScreen* screen);
    void ClearLinkedScreens() { m_linked.clear(); }
    // While shown inside a Screens Reference: whether its window is shown
    // in the host (the form may be hidden).
    bool IsShownInHost() const { return m_shownInHost; }
    void SetShownInHost(bool on) { m_shownInHost = on; }

    void SetView(WindowId view) { m_view = view; }
    WindowId HostView() const { return m_hostView; }
    void SetHostView(WindowId view) { m_hostView = view; }
    TreeItemHandle TreeItem() const { return m_treeItem; }
    void SetTreeItem(TreeItemHandle item) { m_treeItem = item; }

    // The node or library that holds the screen; set by the node.
    CNode* Node() const { return m_node; }
    void SetNode(CNode* node) { m_node = node; }

    CObjectCtl& Root() { return *m_root; }
    const CObjectCtl& Root() const { return *m_root; }
    // Replaces the root (a freshly read one); it points back to this record.
    void SetRoot(std::unique_ptr<CObjectCtl> root);

    // The screen's undo history, made on first use with the context's undo
    // depth; its steps hold forms of this root.
    CUndoList& UndoList();
    bool HasUndoList() const { return m_undo != nullptr; }

    // Emulation: the views of this node screen and of the screens shown
    // inside it collect their animated forms, or draw one step of them; a
    // library object or block has none.
    void PrepareViews(IScreenWindows& windows);
    void RedrawViews(IScreenWindows& windows);

    // Whether the root's dynamic list holds a Screens Reference form.
    bool HasScreensReference() const;

    // Renumbering after a merge: the jump target, the dynamic forms'
    // screen numbers and, with renumberSelf, the screen's own number take
    // the new number of the first pair whose old number they hold.
    void RemapScreenNumbers(std::span<const ScreenRenumber> pairs, bool renumberSelf);
    // Moves the forms of another screen into this one; a dynamic form whose
    // identifier this screen already uses gets a new one (CScreenMerge).
    void MergeChildrenFrom(CScreen& other);

private:
    uint32_t BlockU32(int at) const;
    void SetBlockU32(int at, uint32_t value);

    IItemContext* m_ctx;
    QString m_name;
    uint32_t m_number = 0;
    int32_t m_secondNumber = -1;
    uint32_t m_itemIdCounter = 0;
    uint8_t m_kind = kKindScreen;
    uint8_t m_access = kDefaultAccess;
    ScreenBlock m_block{};
    AlarmReport m_alarms;
    bool m_noWalk = false;
    bool m_closing = false;
    bool m_numbered = true;
    bool m_shownInHost = true;
    std::vector<CScreen*> m_linked;
    WindowId m_view = 0;
    WindowId m_hostView = 0;
    std::unique_ptr<CObjectCtl> m_root;
    // After the root: the steps go before the forms they hold.
    std::unique_ptr<CUndoList> m_undo;
    TreeItemHandle m_treeItem = 0;
    CNode* m_node = nullptr;
};

// The forms of other screens moved into one screen, one screen after
// another: a dynamic form whose identifier the screen already uses gets the
// one NewItemId would give at that point. The identifiers in use are
// collected at the first merge and kept for the next ones, so nothing else
// may change the screen's forms while the merge lives.
class CScreenMerge {
public:
    // Forms moved between two looks at the step callback of TakeFormsOf.
    static constexpr size_t kStepForms = 256;

    explicit CScreenMerge(CScreen& into);
    ~CScreenMerge();
    CScreenMerge(CScreenMerge&&) noexcept;
    CScreenMerge(const CScreenMerge&) = delete;
    CScreenMerge& operator=(const CScreenMerge&) = delete;

    // Moves the dynamic, then the static forms of other into the screen.
    // step, when given, is told the forms moved so far after every
    // kStepForms of them; false stops the move there and is answered: the
    // screen keeps the forms moved, the rest are not (other is to be
    // dropped then).
    bool TakeFormsOf(CScreen& other, const std::function<bool(size_t moved)>& step = {});

private:
    class UsedIds;
    CScreen* m_into;
    std::unique_ptr<UsedIds> m_ids;
};
