#pragma once
// The project view: two tabs, the node tree (nodes, their groups and
// screens) and the library tree (libraries and their objects), shown over
// the records of the document's two project trees. Records are never owned
// here; the trees are rebuilt from the document after every change.
// Loaded nodes and open screens are shown bold.

#include <QPointer>
#include <QTabWidget>
#include <functional>

#include "platform/ui/commands.h"
#include "project/projecttree.h"
#include "project/screen.h"

class CCommandActions;
class CNode;
class CSvDoc;
class IPrompts;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
struct MenuEntry;

// The save question of a changed record put to the user, and the message
// that names a record whose save failed; the project view and the frame's
// close both ask through these.
CProjectTree::AskSaveFn AskSaveThroughPrompts(IPrompts& prompts, const CProjectTree& tree);
void ReportSaveFailure(IPrompts& prompts, const QString& caption, const CNode& node,
                       const QString& error);

class CPrjView : public QTabWidget {
    Q_OBJECT
public:
    // Which tree a lookup uses: the active tab's, the node tree's, the
    // library tree's.
    enum Which { kActiveTree = 0, kNodeTree = 1, kLibraryTree = 2 };
    enum ItemKind { kNodeItem = 1, kGroupItem, kScreenItem };
    static constexpr int kKindRole = Qt::UserRole + 1;
    static constexpr int kHandleRole = Qt::UserRole + 2;
    static constexpr int kScreenRole = Qt::UserRole + 3;
    // Command ids of the tree's menus.
    static constexpr CommandId kCmdOpen = 32776;
    static constexpr CommandId kCmdCloseScreen = 32779;
    static constexpr CommandId kCmdLoad = 1030;
    static constexpr CommandId kCmdUnload = 1031;
    static constexpr CommandId kCmdSave = 1028;

    CPrjView(CSvDoc& doc, IPrompts& prompts, QWidget* parent = nullptr);
    ~CPrjView() override;

    // The context menus (resource 1024) and the actions they are built from.
    void SetMenus(CCommandActions* actions, const MenuEntry* contextMenus);
    // Run before a node's screens go away (its views are closed).
    void SetBeforeUnload(std::function<void(CNode&)> hook) { m_beforeUnload = std::move(hook); }
    // Routes a command of the tree (double click opens a screen).
    void SetCommandSink(std::function<void(CommandId)> sink) { m_commandSink = std::move(sink); }

    // Shows the records of the document's trees again, keeping the selection.
    void Rebuild();

    CNode* GetSelectedRecord(int which = kActiveTree) const;
    CScreen* GetSelectedScreen(int which = kActiveTree) const;
    // The group name of the selected screen; empty without one.
    QString GetSelectedGroupName() const;
    // Selects the screen's item in the node tree; false when it has none.
    bool SelectScreen(const CScreen* screen);
    bool SelectNode(const CNode* node);
    // Shows a screen's item bold while its view is open.
    void SetScreenBold(const CScreen* screen, bool bold);

    // The node menu's commands on the selected node. False when nothing
    // changed (cancelled, failed, nothing selected); failures are told.
    bool LoadSelectedNode();
    bool UnloadSelectedNode();
    bool SaveSelectedNode();

    // Ends a label edit of the selected tab's tree, keeping the text.
    // Labels are not edited in the tree yet: nothing to end.
    void EndLabelEditNow() {}

    QTreeView* NodeTreeView() const { return m_nodeView; }
    QTreeView* LibraryTreeView() const { return m_libraryView; }
    // The item of a screen in the node tree; null when not shown.
    QStandardItem* ItemOf(const CScreen* screen) const;

private:
    void Fill(QStandardItemModel* model, bool library);
    QTreeView* TreeOf(int which) const;
    QStandardItem* SelectedItem(int which) const;
    void OnDoubleClicked(const QModelIndex& index);
    void OnContextMenu(QTreeView* view, const QPoint& pos);

    CSvDoc& m_doc;
    IPrompts& m_prompts;
    QTreeView* m_nodeView;
    QTreeView* m_libraryView;
    QStandardItemModel* m_nodeModel;
    QStandardItemModel* m_libraryModel;
    QPointer<CCommandActions> m_actions;
    const MenuEntry* m_contextMenus = nullptr;
    std::function<void(CNode&)> m_beforeUnload;
    std::function<void(CommandId)> m_commandSink;
    std::vector<const CScreen*> m_boldScreens;
};
