#pragma once
// The project view: two tabs, the node tree (nodes, their groups and
// screens) and the library tree (libraries and their objects), shown over
// the records of the document's two project trees. Records are never owned
// here; the trees are rebuilt from the document after every change of
// their structure. Loaded nodes and open screens are shown bold.
//
// The view takes the tree commands (groups and screens added, deleted,
// renamed in place, moved by dragging, their settings) and reaches the rest
// of the editor through hooks that the frame sets.

#include <QHash>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTabWidget>
#include <functional>
#include <optional>

#include "platform/core/rect.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompts.h"
#include "project/projecttree.h"
#include "project/screen.h"
#include "project/treerules.h"

class AppProfile;
class CCommandActions;
class CJoinedProject;
class CJoinProgress;
class CNode;
class CStringTable;
class CSvDoc;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
struct MenuEntry;
struct SettingsDlgServices;
struct SettingsEffect;

// The save question of a changed record put to the user, and the message
// that names a record whose save failed; the project view and the frame's
// close both ask through these.
CProjectTree::AskSaveFn AskSaveThroughPrompts(IPrompts& prompts, const CProjectTree& tree);
void ReportSaveFailure(IPrompts& prompts, const QString& caption, const CNode& node,
                       const QString& error);

class CPrjView : public QTabWidget, public ICommandTarget {
    Q_OBJECT
public:
    // Which tree a lookup uses: the active tab's, the node tree's, the
    // library tree's.
    enum Which { kActiveTree = 0, kNodeTree = 1, kLibraryTree = 2 };
    enum ItemKind { kNodeItem = 1, kGroupItem, kScreenItem };
    static constexpr int kKindRole = Qt::UserRole + 1;
    static constexpr int kHandleRole = Qt::UserRole + 2;
    static constexpr int kScreenRole = Qt::UserRole + 3;
    static constexpr int kGroupRole = Qt::UserRole + 4;
    // Command ids of the tree's menus.
    static constexpr CommandId kCmdOpen = treecmd::kOpen;
    static constexpr CommandId kCmdCloseScreen = treecmd::kClose;
    static constexpr CommandId kCmdLoad = treecmd::kLoad;
    static constexpr CommandId kCmdUnload = treecmd::kUnload;
    static constexpr CommandId kCmdSave = treecmd::kSave;
    // Clears the active screen view's selection.
    static constexpr CommandId kCmdFlushSelection = 32920;

    // String ids of the tree's questions and captions.
    static constexpr uint32_t kIdsDeleteGroup = 20100;
    static constexpr uint32_t kIdsDeleteScreen = 20101;
    static constexpr uint32_t kIdsDeleteObject = 20102;
    static constexpr uint32_t kIdsHierarchyQuestion = 20103;
    static constexpr uint32_t kIdsHierarchyCaption = 20104;
    static constexpr uint32_t kIdsLoadingCaption = 20105;
    static constexpr uint32_t kIdsSameIndexes = 1032;
    static constexpr uint32_t kIdsSavingCaption = 20106;
    static constexpr uint32_t kIdsNotice = 123;
    static inline const QString kLoadingCaption = QStringLiteral("Loading of Node");
    static inline const QString kSavingCaption = QStringLiteral("Saving of Node");
    static inline const QString kDeleteGroupQuestion = QStringLiteral("Delete Screen Group?");
    static inline const QString kDeleteScreenQuestion =
        QStringLiteral("Are you shure to delete this screen?");
    static inline const QString kDeleteObjectQuestion =
        QStringLiteral("Are you shure to delete this object?");

    // What the view asks of the editor around it; any hook may be empty.
    struct Hooks {
        std::function<bool()> isEmulating;
        // The frame is closing: label edits change nothing.
        std::function<bool()> isClosing;
        std::function<bool(uint8_t access)> hasScreenRight;
        // Before a screen is deleted: its view closes.
        std::function<void(CScreen&)> screenGoes;
        // A screen got a new name (its view's caption follows).
        std::function<void(CScreen&, const QString& oldName)> screenRenamed;
        // Settings were applied to a node's screens (or one screen).
        std::function<void(CNode&, CScreen*, const SettingsEffect&)> settingsApplied;
        // A jump selected its target screen in the tree; the point is where
        // the screen is to be shown from.
        std::function<void(CPoint)> jumpTo;
        // A line for the status bar (what an export wrote).
        std::function<void(const QString&)> showStatus;
    };

    // What the exports and the join need of the editor around the view.
    struct ExportServices {
        // The application profile: the web export's settings; null: the
        // defaults each time.
        AppProfile* profile = nullptr;
        // The names of hot keys in the node XML.
        std::function<QString(uint32_t virtualKey)> keyNames;
    };

    CPrjView(CSvDoc& doc, IPrompts& prompts, QWidget* parent = nullptr);
    ~CPrjView() override;

    // ----- ICommandTarget: the tree commands -----
    bool OnCommand(CommandId id) override;
    bool OnUpdate(CommandId id, CCmdUI& state) override;
    bool HasCommand(CommandId id) const override;

    // The context menus (resource 1024) and the actions they are built from.
    void SetMenus(CCommandActions* actions, const MenuEntry* contextMenus);
    // Texts of the string table (tab titles, new labels, captions).
    void SetStrings(const CStringTable* strings);
    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    void SetExportServices(ExportServices services) { m_export = std::move(services); }
    // Run before a node's screens go away (its views are closed).
    void SetBeforeUnload(std::function<void(CNode&)> hook) { m_beforeUnload = std::move(hook); }
    // Routes a command of the tree (double click opens a screen).
    void SetCommandSink(std::function<void(CommandId)> sink) { m_commandSink = std::move(sink); }

    // Shows the records of the document's trees again, keeping the selection.
    void Rebuild();

    CNode* GetSelectedRecord(int which = kActiveTree) const;
    CScreen* GetSelectedScreen(int which = kActiveTree) const;
    // The kind of the selected item of a tree; None without a selection.
    TreeItemKind SelectedKind(int which = kActiveTree) const;
    // The group index of the selected group or screen; nullopt otherwise.
    std::optional<size_t> GetSelectedGroup() const;
    // The group name of the selected screen; empty without one.
    QString GetSelectedGroupName() const;
    // Selects the screen's item in the node tree; false when it has none.
    bool SelectScreen(const CScreen* screen);
    bool SelectNode(const CNode* node);
    bool SelectGroup(const CNode* node, size_t group);
    // Shows a screen's item bold while its view is open.
    void SetScreenBold(const CScreen* screen, bool bold);

    // The node menu's commands on the selected node. False when nothing
    // changed (cancelled, failed, nothing selected); failures are told.
    bool LoadSelectedNode();
    bool UnloadSelectedNode();
    bool SaveSelectedNode();

    // The tree commands. False when nothing changed.
    bool AddGroup();
    bool AddScreen();
    // Deletes the selected group, screen or library object of a tree after
    // its question; in emulation only a beep.
    bool DeleteSelected(int which);
    bool ScreenSettingsCommand();
    bool NodeSettingsCommand();
    // Inserts a graphic base file into the selected node (into the selected
    // group without hierarchy). False when nothing was read; told.
    bool ImportIntoSelectedNode(const QString& path, bool hierarchy);
    // A library file into the selected library, or a graphic base into the
    // selected node.
    bool ImportIntoSelected(int which, const QString& path, bool hierarchy);
    // The import commands: the file is chosen, and for a node or a group
    // the user says whether its groups come along. Scope 0 the node (the
    // library), 1 the selected group, 2 the selected screen's group.
    bool ImportCommand(int which, int scope);

    static inline const QString kHierarchyQuestion = QStringLiteral("Insert With Hierarchy?");
    static inline const QString kHierarchyCaption = QStringLiteral("Insert mode");

    // Selects the screen of the selected node with the number (screens an
    // import did not number yet included) and, with the operator's right to
    // it, has it shown from the point. True when the screen exists.
    bool JumpToScreen(uint32_t number, CPoint point);

    // ----- exports and the join (prjviewexport.cpp) -----
    // A node (scope 0), its selected group (1) or screen (2), or a library
    // (0) or its selected object (2), written to a file the user chooses.
    // False when nothing was written; a failure is told.
    bool ExportNodePart(int which, int scope);
    // Every node of the tree converted for the Windows CE runtime, each
    // beside its graphic base; what could not be is told.
    bool WinCeExportCommand();
    // The selected node for the web viewer: its XML file chosen, then the
    // web export dialog.
    bool WebExportCommand();
    // Joins the project file to the open project: each node of the other
    // project with the graphic base file of one of this project's nodes is
    // merged into it in the mode the user chooses, saved and unloaded.
    // False when nothing was merged.
    bool JoinProject(const QString& path);
    // The mode of the last merge confirmed with OK (0 at start).
    int MergeMode() const { return m_mergeMode; }
    // How long a node's merge runs before its progress window appears.
    void SetJoinProgressDelay(int ms) { m_joinProgressDelay = ms; }

    static constexpr uint32_t kIdsNoNodesToMerge = 1225;
    static constexpr uint32_t kIdsExportFailed = 22100;
    static constexpr uint32_t kIdsReplaceJoinedFile = 22101;
    static constexpr uint32_t kIdsReplacePicture = 22102;
    static constexpr uint32_t kIdsNotConverted = 22103;
    static constexpr uint32_t kIdsJoinFailed = 22104;
    static constexpr uint32_t kIdsClipsLeftOut = 22105;
    static constexpr uint32_t kIdsConvertedForCe = 24102;
    static constexpr uint32_t kIdsExportedTo = 24103;
    static constexpr uint32_t kIdsMergeUnsaved = 24104;
    static constexpr uint32_t kIdsMergeLost = 24105;
    static constexpr uint32_t kIdsMergingNode = 22160;
    static constexpr uint32_t kIdsJoinCancelled = 22161;
    static constexpr uint32_t kIdsCancel = 22162;
    static constexpr uint32_t kIdsMergeWhich = 22163;
    static constexpr uint32_t kIdsJoinMerged = 22164;
    static constexpr uint32_t kIdsBaseReplaced = 22165;
    static constexpr uint32_t kIdsScreensReplaced = 22166;
    static constexpr uint32_t kIdsScreensCombined = 22167;
    static constexpr uint32_t kIdsFileTaken = 22168;
    static constexpr uint32_t kIdsNodeLeft = 22169;
    static inline const QString kNoNodesToMerge = QStringLiteral("No nodes to merging not found!");

    // Label editing: whether an edit is open, and ends it keeping the text.
    bool IsEditingLabel() const { return m_labelEditing; }
    void EndLabelEditNow();
    // Starts editing the label of the selected item.
    void EditSelectedLabel();

    QTreeView* NodeTreeView() const { return m_nodeView; }
    QTreeView* LibraryTreeView() const { return m_libraryView; }
    // A dialog shows a tree in a window of its own: the tree leaves its tab
    // (a blank page keeps the tab's place), and the view leaves clicks,
    // menus and drags of its trees aside until GiveBackTree puts the tree
    // back in its tab with the selection it had. Null while one is out.
    QTreeView* BorrowTree(int which);
    void GiveBackTree(QTreeView* tree);
    bool IsTreeBorrowed() const { return m_borrowed != nullptr; }
    QTreeView* BorrowedTree() const { return m_borrowed; }
    // The tree of the current tab is shown again (after a lent tree came
    // back).
    void ShowActiveTree();
    // ----- the library tree's commands (libraries/librarycommands.cpp) -----
    // The preview of the selected library's objects (command 32935): the
    // chosen object is selected in the library tree and, from the tree's
    // own tab, opened. False when nothing was chosen.
    bool LibraryPreviewCommand();
    // New (32792): a library after the selected one, with the size,
    // background, window style and palette of the node selected in the node
    // tree, named in place. False (a beep) without a node.
    bool NewLibraryCommand();
    // Save (32793): the "Save library" dialog names the file in the ini
    // folder. False when cancelled or failed (told).
    bool SaveLibraryCommand();
    // Load (32794): a library file of the ini folder, chosen, read and
    // appended. False when cancelled or not read (told).
    bool LoadLibraryCommand();
    // Unload (32795): the selected library goes (asked about first when
    // changed), its views closed. False when it stays.
    bool UnloadLibraryCommand();
    // New Object (32796, kind 1) and New Block (32801, kind 2) at the end
    // of the selected library, named in place; naming a new object opens
    // its channel list.
    bool NewLibraryObjectCommand(uint8_t kind);
    // Settings... (3049) of the selected library object or block.
    bool ObjectSettingsCommand();
    // The "Save library" dialog for a library's file name; nullopt when
    // cancelled. Offered is the name proposed.
    std::optional<QString> ChooseLibraryFileName(const CNode& library);
    // The item of a screen in the node tree; null when not shown.
    QStandardItem* ItemOf(const CScreen* screen) const;
    QStandardItem* GroupItemOf(const CNode* node, size_t group) const;

    // ----- called by the tree widgets -----
    void OnBeginLabelEdit(const QModelIndex& index);
    // text is nullopt when the edit was cancelled (the old label is kept).
    void OnEndLabelEdit(const QModelIndex& index, const std::optional<QString>& text);
    void OnTreeKey(QTreeView* view, int key);
    // The user chose another item in one of the trees.
    void OnTreeSelectionChanged(QTreeView* view);
    bool CanDrag(const QModelIndex& index) const;
    bool CanDropOn(const QModelIndex& dragged, const QModelIndex& target) const;
    void Drop(const QModelIndex& dragged, const QModelIndex& target);

private:
    struct Selection {
        TreeItemHandle node = 0;
        std::optional<size_t> group;
        const CScreen* screen = nullptr;
    };
    void Fill(QStandardItemModel* model, bool library);
    void Rebuild(const Selection& nodeSelection, const Selection& librarySelection);
    Selection CurrentSelection(int which) const;
    void Restore(int which, const Selection& selection);
    QTreeView* TreeOf(int which) const;
    int WhichOf(const QTreeView* view) const;
    CProjectTree& ModelOf(int which) const;
    QStandardItem* SelectedItem(int which) const;
    QStandardItem* ItemAt(const QModelIndex& index) const;
    TreeItemKind KindOf(const QModelIndex& index) const;
    CNode* RecordOf(const QModelIndex& index) const;
    CScreen* ScreenOf(const QModelIndex& index) const;
    void OnDoubleClicked(const QModelIndex& index);
    void OnContextMenu(QTreeView* view, const QPoint& pos);
    bool Emulating() const { return m_hooks.isEmulating && m_hooks.isEmulating(); }
    QString Text(uint32_t id, const QString& fallback) const;
    void Post(CommandId id);
    bool CanAddGroupTo(const CNode* node) const;
    void RegisterLibraryCommands();
    // What the settings dialogs of the node's records reach.
    SettingsDlgServices DialogServices(CNode& node, const CScreen* edited);
    void RegisterExportCommands();
    // One node of a joined project into the node of the same file.
    enum class MergeOutcome { Merged, LeftOut, Cancelled };
    // Appends to *summary the line that tells what became of the node.
    MergeOutcome MergeJoinedNode(CNode& own, CJoinedProject& joined, TreeItemHandle other,
                                 CJoinProgress& progress, QStringList* summary);
    // The view's own Unload without the questions after them: views close,
    // the records go. False when the user keeps a changed node (Cancel).
    bool UnloadForJoin(CNode& node);
    // A merged node whose save failed: kept loaded and modified, its forms
    // made anew in this project; false when it could not be kept.
    bool KeepUnsavedMerge(CNode& own, const QString& path);
    void ShowStatus(const QString& text) {
        if (m_hooks.showStatus) m_hooks.showStatus(text);
    }
    void ReportErrors(uint32_t leadId, const QString& lead, const QStringList& errors,
                      PromptIcon icon);

    CSvDoc& m_doc;
    IPrompts& m_prompts;
    QTreeView* m_nodeView;
    QTreeView* m_libraryView;
    QStandardItemModel* m_nodeModel;
    QStandardItemModel* m_libraryModel;
    QPointer<CCommandActions> m_actions;
    const MenuEntry* m_contextMenus = nullptr;
    const CStringTable* m_strings = nullptr;
    Hooks m_hooks;
    CCommandMap m_commands;
    std::function<void(CNode&)> m_beforeUnload;
    std::function<void(CommandId)> m_commandSink;
    std::vector<const CScreen*> m_boldScreens;
    // The row of each screen and library object, made with the rows.
    QHash<const CScreen*, QStandardItem*> m_screenRows;
    QHash<const CScreen*, QStandardItem*> m_objectRows;
    QIcon m_unloadedNodeIcon;
    bool m_labelEditing = false;
    ExportServices m_export;
    int m_mergeMode = 0;
    int m_joinProgressDelay = 500;
    QTreeView* m_borrowed = nullptr;  // one of the two trees above
    QPointer<QWidget> m_borrowedPlace;
    QPersistentModelIndex m_borrowedSelection;
};
