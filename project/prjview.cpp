/*
 * Shows the project as two trees on two tabs: nodes with their groups and screens, and libraries
 * with their objects. Fill copies the document's records into two item models whose rows carry a
 * record handle, a group position or a screen pointer. A command reads the current row, changes
 * the record and calls Rebuild, which clears both models and restores the selection from saved
 * values, so an index or item taken before it is dead afterwards. Label edits, drags and keys come
 * in from the delegate and the tree widget, and Post sends commands to the sink if one is set.
 */
#include "project/prjview.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTreeView>
#include <algorithm>

#include "items/loadnotes.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/icons.h"
#include "platform/ui/prompts.h"
#include "platform/ui/stringtable.h"
#include "project/nodeimport.h"
#include "project/screensettings.h"
#include "project/screensettingsdlg.h"
#include "project/settingsdlg.h"
#include "project/svdoc.h"

namespace {

// Labels are edited in place; the edited text goes to the view, which cuts
// and stores it, never straight into the model.
class LabelDelegate : public QStyledItemDelegate {
public:
    // closeEditor follows a commit as well as a cancel. After a commit setModelData has already
    // cleared m_index, so a valid index together with the revert hint means Escape.
    explicit LabelDelegate(CPrjView* owner) : QStyledItemDelegate(owner), m_owner(owner) {
        connect(this, &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                    // Taken over and reset before the view is told, so the delegate holds no trace
                    // of this edit if the call leads to another one.
                    const QPersistentModelIndex index = m_index;
                    m_index = QPersistentModelIndex();
                    m_editor = nullptr;
                    // Escape: the edit ends with the old label.
                    if (hint == QAbstractItemDelegate::RevertModelCache && index.isValid())
                        m_owner->OnEndLabelEdit(index, std::nullopt);
                });
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // Remembered because closeEditor hands over the editor widget but no index.
        m_index = index;
        m_editor = QStyledItemDelegate::createEditor(parent, option, index);
        m_owner->OnBeginLabelEdit(index);
        return m_editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        // An editor that is no line edit yields an empty text.
        const auto* line = qobject_cast<QLineEdit*>(editor);
        // Committed once: the close that follows is no cancel.
        m_index = QPersistentModelIndex();
        m_owner->OnEndLabelEdit(index, line ? line->text() : QString());
    }

    // Ends an open edit as Enter does.
    void CommitNow() {
        if (!m_editor) return;
        QWidget* editor = m_editor;
        // The order matters: the commit makes the tree call setModelData, which passes the text on
        // and clears m_index, and the close that follows is then not taken for a cancel.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

private:
    CPrjView* m_owner;
    // Mutable, as Qt's createEditor and setModelData are const. Being persistent, the index turns
    // invalid when a rebuild clears the model, and a late close then reports no cancel.
    mutable QPersistentModelIndex m_index;
    mutable QPointer<QWidget> m_editor;
};

// Refuses the tab bar's mouse, wheel and key input while the condition holds.
class TabSwitchGuard : public QObject {
public:
    // The condition is asked at the event, not at installation, so the guard can stay in place
    // while emulation starts and stops. A switch made in code with setCurrentIndex is no input
    // event and passes.
    TabSwitchGuard(std::function<bool()> refuse, QObject* parent)
        : QObject(parent), m_refuse(std::move(refuse)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseButtonRelease:
            case QEvent::Wheel:
            case QEvent::KeyPress:
                if (m_refuse()) return true;
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<bool()> m_refuse;
};

// The tree widget: Insert and Delete go to the view, and a screen or
// object dragged with the left button moves onto another item of its
// record at the same level.
class ProjectTreeView : public QTreeView {
public:
    ProjectTreeView(CPrjView* owner, QWidget* parent) : QTreeView(parent), m_owner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Ctrl+Delete is the screen view's, which deletes its selection.
        const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // While a label is edited, Insert and Delete belong to the editor. The keypad flag was
        // masked out above, so the keypad's own Insert and Delete work as well.
        if (plain && state() != EditingState &&
            (e->key() == Qt::Key_Insert || e->key() == Qt::Key_Delete))
            m_owner->OnTreeKey(this, e->key());
        // Created after OnTreeKey: a deletion there rebuilds the tree and moves the current row,
        // and that must not count as the user's own choice.
        const UserInput input(m_userInput);
        QTreeView::keyPressEvent(e);
    }

    // Besides the normal selection, a left press notes the row and the point where a drag could
    // begin; mouseMoveEvent decides later whether it becomes one.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            m_pressed = true;
            m_pressPos = e->position().toPoint();
            m_pressIndex = indexAt(m_pressPos);
        }
        const UserInput input(m_userInput);
        QTreeView::mousePressEvent(e);
    }

    // The user's own choice of another item (a click or a key, not the
    // editor following its views) leaves the screen view's selection.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QTreeView::currentChanged(current, previous);
        // The count is above zero while QTreeView handles a key or mouse event, so a row made
        // current by code outside these handlers passes without a report.
        if (m_userInput > 0 && current != previous) m_owner->OnTreeSelectionChanged(this);
    }

    // Has two phases. Before the drag it waits until the pointer has moved far enough. During it
    // the allowed row under the pointer becomes current and is remembered as the target, and
    // QTreeView gets no move events, so it cannot begin an action of its own.
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint pos = e->position().toPoint();
        if (m_dragging) {
            const QModelIndex target = indexAt(pos);
            if (m_owner->CanDropOn(m_pressIndex, target)) {
                m_dropTarget = target;
                // Done outside the user-input guard: showing a target must not clear the screen
                // view's selection.
                setCurrentIndex(target);
                viewport()->setCursor(Qt::DragMoveCursor);
            } else {
                // Forgotten over a forbidden row, so a release there moves nothing although an
                // allowed row was passed before.
                m_dropTarget = QPersistentModelIndex();
                viewport()->setCursor(Qt::ForbiddenCursor);
            }
            return;
        }
        // The distance adds both axes: 6 pixels right and 5 down count as 11. Below the system's
        // start distance the move stays an ordinary one.
        if (m_pressed && state() != EditingState &&
            (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance() &&
            m_owner->CanDrag(m_pressIndex)) {
            m_dragging = true;
            viewport()->setCursor(Qt::DragMoveCursor);
            return;
        }
        QTreeView::mouseMoveEvent(e);
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        m_pressed = false;
        if (!m_dragging) {
            const UserInput input(m_userInput);
            QTreeView::mouseReleaseEvent(e);
            return;
        }
        m_dragging = false;
        viewport()->unsetCursor();
        // QTreeView's release handler is skipped after a drag, so the state that the press left
        // behind is reset by hand.
        setState(NoState);
        const QPersistentModelIndex dragged = m_pressIndex;
        const QPersistentModelIndex target = m_dropTarget;
        m_dropTarget = QPersistentModelIndex();
        // Tested again at the release, as the answer can change after the last move, for example
        // when emulation has started. Without a target the current row goes back to the dragged
        // one, since the drag had moved it.
        if (target.isValid() && m_owner->CanDropOn(dragged, target))
            m_owner->Drop(dragged, target);
        else if (dragged.isValid())
            setCurrentIndex(dragged);
    }

private:
    // Counts instead of setting a flag: when one guarded handler runs inside another, the end of
    // the inner one leaves the outer one still counted. The destructor takes the count back
    // however the handler ends.
    struct UserInput {
        explicit UserInput(int& depth) : m_depth(depth) { ++m_depth; }
        ~UserInput() { --m_depth; }
        int& m_depth;
    };

    CPrjView* m_owner;
    int m_userInput = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    QPersistentModelIndex m_pressIndex;
    QPersistentModelIndex m_dropTarget;
};

// The menu position with which a rule says that no context menu is shown; OnContextMenu tests for
// it before it uses the position as an index.
constexpr int kNoMenu = -1;

// Each tree gets a delegate of its own, which EndLabelEditNow finds again through itemDelegate.
// Tree and delegate have Qt parents, so neither is deleted by hand. A double click does not
// expand, because OnDoubleClicked uses it to load, unload and open.
QTreeView* MakeTree(CPrjView* owner, QStandardItemModel* model) {
    auto* view = new ProjectTreeView(owner, owner);
    view->setModel(model);
    view->setHeaderHidden(true);
    // F2 starts an edit, as a click on the selected item would start a
    // timer that a double click does not stop.
    view->setEditTriggers(QAbstractItemView::EditKeyPressed);
    view->setItemDelegate(new LabelDelegate(owner));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setExpandsOnDoubleClick(false);
    // Every row is one line beside a 16-pixel icon, bold or not: its height
    // is measured once, not row by row, so a node of thousands of screens
    // is laid out at once.
    view->setUniformRowHeights(true);
    return view;
}

// A screen's row of a tree. A node holds thousands of screens: the row
// keeps its name, icon and record in members of its own instead of Qt's
// list of role values, which a new row would fill one value at a time.
class ScreenTreeItem final : public QStandardItem {
public:
    // The row does not own the screen. It must not be used after the screen is gone, which is why
    // code that removes screens rebuilds the tree.
    ScreenTreeItem(const QIcon& icon, const QString& name, quint64 handle, const CScreen* screen)
        : m_name(name), m_icon(icon), m_handle(handle), m_screen(screen) {}

    // Values the row holds itself are answered here; the rest, such as the font of a bold row,
    // comes from QStandardItem's list.
    QVariant data(int role) const override {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return m_name;
            case Qt::DecorationRole:
                return m_icon;
            case CPrjView::kKindRole:
                return int(CPrjView::kScreenItem);
            case CPrjView::kHandleRole:
                return QVariant::fromValue<quint64>(m_handle);
            case CPrjView::kScreenRole:
                return QVariant::fromValue<quintptr>(quintptr(m_screen));
            default:
                return QStandardItem::data(role);
        }
    }
    // QStandardItem's own version reads its value list and would miss the members, so a view that
    // asks for several roles at once is led through data().
    void multiData(QModelRoleDataSpan span) const override {
        for (QModelRoleData& roleData : span) roleData.setData(data(roleData.role()));
    }
    // An unchanged name sends no change signal. Kind, handle and screen are fixed when the row is
    // made, and attempts to set them are ignored without notice.
    void setData(const QVariant& value, int role) override {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (value.toString() == m_name) return;
            m_name = value.toString();
            emitDataChanged();
        } else if (role == Qt::DecorationRole) {
            m_icon = value.value<QIcon>();
            emitDataChanged();
        } else if (role != CPrjView::kKindRole && role != CPrjView::kHandleRole &&
                   role != CPrjView::kScreenRole) {
            QStandardItem::setData(value, role);
        }
    }
    QStandardItem* clone() const override { return new ScreenTreeItem(*this); }

private:
    ScreenTreeItem(const ScreenTreeItem&) = default;

    QString m_name;
    QIcon m_icon;
    quint64 m_handle;
    const CScreen* m_screen;
};

void SetBold(QStandardItem* item, bool bold) {
    QFont f = item->font();
    f.setBold(bold);
    item->setFont(f);
}

// Every action of a menu and its submenus.
void CollectActions(QMenu* menu, QList<QAction*>& out) {
    // The actions of a submenu come before the action that opens it, which is listed too.
    // OnContextMenu needs this flat list to update and disable entries at any depth.
    for (QAction* a : menu->actions()) {
        if (a->menu()) CollectActions(a->menu(), out);
        out << a;
    }
}

}  // namespace

// The order matters: the models exist before the views that show them, and the first Rebuild comes
// last, when both trees can be filled. Tab 0 is the node tree and tab 1 the library tree,
// positions that TreeOf and the calls of setCurrentIndex(0) rely on.
CPrjView::CPrjView(CSvDoc& doc, IPrompts& prompts, QWidget* parent)
    : QTabWidget(parent), m_doc(doc), m_prompts(prompts) {
    m_nodeModel = new QStandardItemModel(this);
    m_libraryModel = new QStandardItemModel(this);
    m_nodeView = MakeTree(this, m_nodeModel);
    m_libraryView = MakeTree(this, m_libraryModel);
    m_nodeView->setObjectName(QStringLiteral("NodeTree"));
    m_libraryView->setObjectName(QStringLiteral("LibraryTree"));
    addTab(m_nodeView, QStringLiteral("Screens"));
    addTab(m_libraryView, QStringLiteral("Objects"));
    // While emulation runs the user cannot switch trees; a switch the user
    // makes clears the selection of the active screen view.
    tabBar()->installEventFilter(new TabSwitchGuard([this] { return Emulating(); }, tabBar()));
    // The comparison leaves out a click on the tab already shown, and the test for zero leaves out
    // one beside the tabs.
    connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        if (!Emulating() && index >= 0 && index != currentIndex()) Post(kCmdFlushSelection);
    });
    for (QTreeView* view : {m_nodeView, m_libraryView}) {
        connect(view, &QTreeView::doubleClicked, this, &CPrjView::OnDoubleClicked);
        connect(view, &QTreeView::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { OnContextMenu(view, pos); });
    }
    using namespace treecmd;
    // Reads the node tree whichever tab is in front, so screen commands keep acting on its row
    // while the library tab is shown.
    const auto node = [this] { return SelectedKind(kNodeTree); };
    // The number given to ImportCommand is the scope: 0 for a node or library, 1 for a group, 2
    // for a single screen. Below 2 a node import asks about the hierarchy.
    m_commands.On(kAddGroup, [this] { AddGroup(); })
        .On(kAddScreen, [this] { AddScreen(); })
        .On(kDeleteScreen, [this] { DeleteSelected(kNodeTree); })
        .On(kDeleteGroup, [this] { DeleteSelected(kNodeTree); })
        .On(kDeleteObject, [this] { DeleteSelected(kLibraryTree); })
        .On(kScreenSettings, [this] { ScreenSettingsCommand(); })
        .On(kNodeSettings, [this] { NodeSettingsCommand(); })
        .On(kImportNode, [this] { ImportCommand(kNodeTree, 0); })
        .On(kInsertGroup, [this] { ImportCommand(kNodeTree, 1); })
        .On(kImportScreen, [this] { ImportCommand(kNodeTree, 2); })
        .On(kLibraryImport, [this] { ImportCommand(kLibraryTree, 0); })
        .OnUpdate(kLibraryImport,
                  [this](CCmdUI& ui) { ui.Enable(GetSelectedRecord(kLibraryTree) != nullptr); })
        .OnUpdate(kImportNode,
                  [this, node](CCmdUI& ui) {
                      // ImportCommand refuses a node that is not loaded, so the same test disables
                      // the command beforehand.
                      const CNode* n = GetSelectedRecord(kNodeTree);
                      ui.Enable(node() == TreeItemKind::Node && n && n->IsLoaded());
                  })
        .OnUpdate(kInsertGroup, [node](CCmdUI& ui) { ui.Enable(node() == TreeItemKind::Group); })
        .OnUpdate(kImportScreen, [node](CCmdUI& ui) { ui.Enable(node() == TreeItemKind::Screen); })
        .On(kNewScreenOrGroup,
            [this, node] {
                if (node() == TreeItemKind::Node)
                    AddGroup();
                else
                    AddScreen();
            })
        .OnUpdate(kAddGroup,
                  [this, node](CCmdUI& ui) {
                      const TreeItemKind k = node();
                      ui.Enable((k == TreeItemKind::Node || k == TreeItemKind::Group) &&
                                CanAddGroupTo(GetSelectedRecord(kNodeTree)));
                  })
        .OnUpdate(kAddScreen,
                  [node](CCmdUI& ui) {
                      ui.Enable(node() == TreeItemKind::Group || node() == TreeItemKind::Screen);
                  })
        .OnUpdate(kDeleteScreen, [node](CCmdUI& ui) { ui.Enable(node() == TreeItemKind::Screen); })
        .OnUpdate(kDeleteGroup, [node](CCmdUI& ui) { ui.Enable(node() == TreeItemKind::Group); })
        .OnUpdate(
            kDeleteObject,
            [this](CCmdUI& ui) { ui.Enable(SelectedKind(kLibraryTree) == TreeItemKind::Object); })
        .OnUpdate(kScreenSettings,
                  [node](CCmdUI& ui) { ui.Enable(node() == TreeItemKind::Screen); })
        .OnUpdate(kNodeSettings,
                  [this](CCmdUI& ui) {
                      const CNode* n = GetSelectedRecord(kNodeTree);
                      ui.Enable(n && n->IsLoaded());
                  })
        .OnUpdate(kNewScreenOrGroup, [this, node](CCmdUI& ui) {
            // Mirrors the handler: on a node the command adds a group, so that rule applies; on a
            // group or a screen it adds a screen.
            const TreeItemKind k = node();
            ui.Enable(k == TreeItemKind::Group || k == TreeItemKind::Screen ||
                      (k == TreeItemKind::Node && CanAddGroupTo(GetSelectedRecord(kNodeTree))));
        });
    RegisterLibraryCommands();
    RegisterExportCommands();
    Rebuild();
}

CPrjView::~CPrjView() = default;

void CPrjView::ShowActiveTree() {
    if (QWidget* tree = currentWidget()) tree->show();
}

bool CPrjView::OnCommand(CommandId id) {
    return m_commands.OnCommand(id);
}

bool CPrjView::OnUpdate(CommandId id, CCmdUI& state) {
    return m_commands.OnUpdate(id, state);
}

bool CPrjView::HasCommand(CommandId id) const {
    return m_commands.HasCommand(id);
}

// Both pointers are kept as they are, so what they point to must live as long as the view uses it.
// Until both are set, OnContextMenu shows nothing.
void CPrjView::SetMenus(CCommandActions* actions, const MenuEntry* contextMenus) {
    m_actions = actions;
    m_contextMenus = contextMenus;
}

// The tab titles are refreshed at once. Other texts are looked up through Text when they are
// needed, so a new table takes effect at their next use.
void CPrjView::SetStrings(const CStringTable* strings) {
    m_strings = strings;
    setTabText(0, Text(57348, QStringLiteral("Screens")));
    setTabText(1, Text(57349, QStringLiteral("Objects")));
}

// An unset table and an empty entry both lead to the fallback, so a caption or question is not
// left blank.
QString CPrjView::Text(uint32_t id, const QString& fallback) const {
    const QString text = m_strings ? m_strings->Text(id) : QString();
    return text.isEmpty() ? fallback : text;
}

void CPrjView::OnTreeSelectionChanged(QTreeView* view) {
    // A tree lent to a picking dialog chooses for the dialog.
    if (Emulating() || view == m_borrowed) return;
    // Once the click or key is done: leaving the selection may ask about
    // changed blocks.
    QPointer<CPrjView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // Tested again when the queued call runs, since emulation may have begun in the
            // meantime.
            if (self && !self->Emulating()) self->Post(kCmdFlushSelection);
        },
        Qt::QueuedConnection);
}

// With a sink set the command goes there, so it can reach handlers outside this view; otherwise
// the view tries its own command map.
void CPrjView::Post(CommandId id) {
    if (m_commandSink)
        m_commandSink(id);
    else
        OnCommand(id);
}

// Rewrites one model from the document: record, group and screen rows for nodes, record and object
// rows for libraries. Clearing the model deletes its items, so the lookup table of that tree is
// emptied with it and filled anew as the rows are made.
void CPrjView::Fill(QStandardItemModel* model, bool library) {
    model->clear();
    QHash<const CScreen*, QStandardItem*>& rows = library ? m_objectRows : m_screenRows;
    rows.clear();
    CProjectTree& tree = library ? m_doc.LibraryTree() : m_doc.NodeTree();
    const QIcon nodeIcon = LoadCommandIcon(library ? QStringLiteral("tool-linked-file")
                                                   : QStringLiteral("tool-devices"));
    // A node whose base is not read shows its icon greyed (drawn once).
    if (!library && m_unloadedNodeIcon.isNull())
        m_unloadedNodeIcon = QIcon(nodeIcon.pixmap(QSize(16, 16), QIcon::Disabled));
    const QIcon& unloadedIcon = library ? nodeIcon : m_unloadedNodeIcon;
    const QIcon objectIcon = LoadCommandIcon(QStringLiteral("tool-object"));
    const QIcon blockIcon = LoadCommandIcon(QStringLiteral("tool-free-forms"));
    const QIcon groupIcon = LoadCommandIcon(QStringLiteral("group"));
    const QIcon screenIcon = LoadCommandIcon(QStringLiteral("new-screen"));
    const auto addScreen = [&](QStandardItem* parent, const CScreen& screen) {
        const QIcon& icon = !library                               ? screenIcon
                            : screen.Kind() == CScreen::kKindBlock ? blockIcon
                                                                   : objectIcon;
        auto* item = new ScreenTreeItem(icon, screen.Name(), screen.Node()->TreeItem(), &screen);
        // ItemOf finds a screen's row through this table; a screen missing here could not be
        // selected or turned bold.
        rows.insert(&screen, item);
        // A new item has the view's font: only a bold one gets a font of its own.
        if (std::find(m_boldScreens.begin(), m_boldScreens.end(), &screen) != m_boldScreens.end())
            SetBold(item, true);
        parent->appendRow(item);
    };
    for (const CProjectTree::Entry& e : tree.Entries()) {
        auto* nodeItem = new QStandardItem(library || e.node->IsLoaded() ? nodeIcon : unloadedIcon,
                                           e.node->Name());
        nodeItem->setData(kNodeItem, kKindRole);
        // The handle, not a pointer, identifies the record. Callers ask the tree for it and can
        // notice when no record is found.
        nodeItem->setData(QVariant::fromValue<quint64>(e.item), kHandleRole);
        // Node names come from the project file; libraries may be renamed.
        nodeItem->setEditable(library);
        if (e.bold) SetBold(nodeItem, true);
        if (library) {
            for (const auto& object : e.node->Objects()) addScreen(nodeItem, *object);
        } else {
            const auto& groups = e.node->Groups();
            for (size_t g = 0; g < groups.size(); ++g) {
                auto* groupItem = new QStandardItem(groupIcon, groups[g].name);
                groupItem->setData(kGroupItem, kKindRole);
                groupItem->setData(QVariant::fromValue<quint64>(e.item), kHandleRole);
                // A position in Groups(), which shifts when groups are added or deleted; AddGroup
                // and DeleteSelected rebuild the rows for that reason.
                groupItem->setData(QVariant::fromValue<quint64>(g), kGroupRole);
                for (const auto& screen : groups[g].screens) addScreen(groupItem, *screen);
                nodeItem->appendRow(groupItem);
            }
        }
        model->appendRow(nodeItem);
    }
}

// Saves the choice as plain values, since items and indexes die in a rebuild. A group row fills
// group, a screen row fills screen, and a node row leaves both empty.
CPrjView::Selection CPrjView::CurrentSelection(int which) const {
    Selection s;
    const QStandardItem* item = SelectedItem(which);
    if (!item) return s;
    s.node = item->data(kHandleRole).value<quint64>();
    if (item->data(kKindRole).toInt() == kGroupItem)
        s.group = size_t(item->data(kGroupRole).value<quint64>());
    if (item->data(kKindRole).toInt() == kScreenItem)
        s.screen = reinterpret_cast<const CScreen*>(item->data(kScreenRole).value<quintptr>());
    return s;
}

// Goes from the finest to the coarsest: the screen, then the group, then the record's own row.
// FindScreen comes before SelectScreen because the saved pointer may be dead and SelectScreen
// looks into the screen. If the record is gone too, nothing is selected.
void CPrjView::Restore(int which, const Selection& s) {
    CProjectTree& tree = ModelOf(which);
    const CNode* node = tree.Record(s.node);
    if (!node) return;
    // Only a screen that its record still holds can be selected again.
    if (s.screen && CProjectTree::FindScreen(*node, s.screen) && SelectScreen(s.screen)) return;
    if (s.group && SelectGroup(node, *s.group)) return;
    QStandardItemModel* model = which == kLibraryTree ? m_libraryModel : m_nodeModel;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->item(row)->data(kHandleRole).value<quint64>() == s.node) {
            TreeOf(which)->setCurrentIndex(model->item(row)->index());
            return;
        }
}

void CPrjView::Rebuild() {
    // The selections are read while the old rows still exist; the overload clears them.
    Rebuild(CurrentSelection(kNodeTree), CurrentSelection(kLibraryTree));
}

void CPrjView::Rebuild(const Selection& nodeSelection, const Selection& librarySelection) {
    // Clearing the models closes an open editor, so no edit is left under way.
    m_labelEditing = false;
    // Screens of records that are gone can no longer be bold.
    std::vector<const CScreen*> live;
    // Old pointers are compared, not followed, as their screens may be gone. This has to precede
    // Fill, which reads the list to decide which rows are bold.
    for (CProjectTree* tree : {&m_doc.NodeTree(), &m_doc.LibraryTree()})
        for (const CProjectTree::Entry& e : tree->Entries())
            for (CScreen* s : e.node->AllScreens())
                if (std::find(m_boldScreens.begin(), m_boldScreens.end(), s) != m_boldScreens.end())
                    live.push_back(s);
    m_boldScreens = live;
    Fill(m_nodeModel, false);
    Fill(m_libraryModel, true);
    // The open rows are forgotten when the model is cleared, so the node tree is opened again in
    // full. Library rows are not expanded here.
    m_nodeView->expandAll();
    Restore(kNodeTree, nodeSelection);
    Restore(kLibraryTree, librarySelection);
}

// A value other than the two tree constants means the tree of the tab in front. This depends on
// the library being tab 1, which BorrowTree preserves with a placeholder.
QTreeView* CPrjView::TreeOf(int which) const {
    if (which == kNodeTree) return m_nodeView;
    if (which == kLibraryTree) return m_libraryView;
    return currentIndex() == 1 ? m_libraryView : m_nodeView;
}

int CPrjView::WhichOf(const QTreeView* view) const {
    return view == m_libraryView ? kLibraryTree : kNodeTree;
}

CProjectTree& CPrjView::ModelOf(int which) const {
    return TreeOf(which) == m_libraryView ? m_doc.LibraryTree() : m_doc.NodeTree();
}

// itemFromIndex is asked of the model that made the index; an index of a foreign model gives null.
QStandardItem* CPrjView::ItemAt(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    if (index.model() == m_nodeModel) return m_nodeModel->itemFromIndex(index);
    if (index.model() == m_libraryModel) return m_libraryModel->itemFromIndex(index);
    return nullptr;
}

QStandardItem* CPrjView::SelectedItem(int which) const {
    return ItemAt(TreeOf(which)->currentIndex());
}

// The stored kind tells the level alone. The model decides between Node and Library and between
// Screen and Object.
TreeItemKind CPrjView::KindOf(const QModelIndex& index) const {
    if (!index.isValid()) return TreeItemKind::None;
    const bool library = index.model() == m_libraryModel;
    switch (index.data(kKindRole).toInt()) {
        case kNodeItem:
            return library ? TreeItemKind::Library : TreeItemKind::Node;
        case kGroupItem:
            return TreeItemKind::Group;
        case kScreenItem:
            return library ? TreeItemKind::Object : TreeItemKind::Screen;
        default:
            return TreeItemKind::None;
    }
}

CNode* CPrjView::RecordOf(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    CProjectTree& tree = index.model() == m_libraryModel ? m_doc.LibraryTree() : m_doc.NodeTree();
    return tree.Record(index.data(kHandleRole).value<quint64>());
}

// The pointer comes back from the number stored in the row, unchecked. It is good while the rows
// match the records, hence the rebuilds after deletions, imports and unloads.
CScreen* CPrjView::ScreenOf(const QModelIndex& index) const {
    if (!index.isValid() || index.data(kKindRole).toInt() != kScreenItem) return nullptr;
    return reinterpret_cast<CScreen*>(index.data(kScreenRole).value<quintptr>());
}

CNode* CPrjView::GetSelectedRecord(int which) const {
    return RecordOf(TreeOf(which)->currentIndex());
}

CScreen* CPrjView::GetSelectedScreen(int which) const {
    return ScreenOf(TreeOf(which)->currentIndex());
}

TreeItemKind CPrjView::SelectedKind(int which) const {
    return KindOf(TreeOf(which)->currentIndex());
}

// A screen row answers with its parent group, so AddScreen works with a group or one of its
// screens selected. A node row gives nullopt.
std::optional<size_t> CPrjView::GetSelectedGroup() const {
    QModelIndex index = m_nodeView->currentIndex();
    if (KindOf(index) == TreeItemKind::Screen) index = index.parent();
    if (KindOf(index) != TreeItemKind::Group) return std::nullopt;
    return size_t(index.data(kGroupRole).value<quint64>());
}

// Gives a name when a screen is selected; a selected group row itself yields an empty text.
QString CPrjView::GetSelectedGroupName() const {
    const QStandardItem* item = SelectedItem(kNodeTree);
    if (!item || item->data(kKindRole).toInt() != kScreenItem || !item->parent()) return {};
    return item->parent()->text();
}

// Looks into the screen, so the screen must still exist. One without a node is sought among the
// node tree's rows, and an unknown one gives null.
QStandardItem* CPrjView::ItemOf(const CScreen* screen) const {
    if (!screen) return nullptr;
    // Looked up, not searched: a node holds thousands of rows, and opening
    // or closing a screen's view looks its row up.
    const bool library = screen->Node() && screen->Node()->IsLibrary();
    return (library ? m_objectRows : m_screenRows).value(screen, nullptr);
}

QStandardItem* CPrjView::GroupItemOf(const CNode* node, size_t group) const {
    if (!node) return nullptr;
    for (int row = 0; row < m_nodeModel->rowCount(); ++row) {
        QStandardItem* item = m_nodeModel->item(row);
        if (m_doc.NodeTree().Record(item->data(kHandleRole).value<quint64>()) != node) continue;
        // Fill appends the groups in order, so the child row number is the group's position. A
        // position past the end gives null.
        return group < size_t(item->rowCount()) ? item->child(int(group)) : nullptr;
    }
    return nullptr;
}

// Moves the current row but does not bring its tab to the front; JumpToScreen switches the tab
// itself. False means that the screen has no row.
bool CPrjView::SelectScreen(const CScreen* screen) {
    QStandardItem* item = ItemOf(screen);
    if (!item) return false;
    QTreeView* view = item->model() == m_libraryModel ? m_libraryView : m_nodeView;
    view->setCurrentIndex(item->index());
    return true;
}

bool CPrjView::SelectNode(const CNode* node) {
    if (!node) return false;
    const bool library = node->IsLibrary();
    QStandardItemModel* model = library ? m_libraryModel : m_nodeModel;
    CProjectTree& tree = library ? m_doc.LibraryTree() : m_doc.NodeTree();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem* item = model->item(row);
        if (tree.Record(item->data(kHandleRole).value<quint64>()) == node) {
            (library ? m_libraryView : m_nodeView)->setCurrentIndex(item->index());
            return true;
        }
    }
    return false;
}

bool CPrjView::SelectGroup(const CNode* node, size_t group) {
    QStandardItem* item = GroupItemOf(node, group);
    if (!item) return false;
    m_nodeView->setCurrentIndex(item->index());
    return true;
}

// The list, not the row, remembers which screens are bold, so Fill can mark them again after a
// rebuild. ItemOf looks into the screen, so it must still exist; DeleteSelected therefore calls
// this from a callback and not after the deletion has returned.
void CPrjView::SetScreenBold(const CScreen* screen, bool bold) {
    auto it = std::find(m_boldScreens.begin(), m_boldScreens.end(), screen);
    // Not shown bold: nothing to look up in the tree (a join or an unload
    // passes every screen of a large node through here).
    if (!bold && it == m_boldScreens.end()) return;
    if (bold && it == m_boldScreens.end()) m_boldScreens.push_back(screen);
    if (!bold && it != m_boldScreens.end()) m_boldScreens.erase(it);
    if (QStandardItem* item = ItemOf(screen)) SetBold(item, bold);
}

// True means that this call loaded the node, so one already loaded gives false. Duplicate numbers
// and load notes are reported but do not stop the work: the channel base and the rebuild follow.
bool CPrjView::LoadSelectedNode() {
    CNode* node = GetSelectedRecord(kNodeTree);
    if (!node || node->IsLoaded()) return false;
    QString error;
    if (!m_doc.NodeTree().LoadNode(node->TreeItem(), &error)) {
        m_prompts.Message(error, Text(kIdsLoadingCaption, kLoadingCaption), PromptButtons::Ok,
                          PromptIcon::Error);
        return false;
    }
    if (node->HasDuplicateNumbers())
        m_prompts.Message(
            Text(kIdsSameIndexes, QStringLiteral("Some screens have the same indexes!")),
            Text(kIdsLoadingCaption, kLoadingCaption), PromptButtons::Ok, PromptIcon::Error);
    // One message for the load, with what its forms noted.
    if (const QString notes = m_doc.NodeTree().LoadNotesText(); !notes.isEmpty())
        m_prompts.Message(notes, Text(kIdsLoadingCaption, kLoadingCaption), PromptButtons::Ok,
                          PromptIcon::Warning);
    // A load asked for again says again why the base cannot be loaded.
    m_doc.ForgetChannelBaseFailure();
    m_doc.LoadChannelBase(*node);
    Rebuild();
    SelectNode(node);
    m_nodeView->expand(m_nodeView->currentIndex());
    return true;
}

// The returned function holds references to the prompts and the tree, so both must outlive it. An
// answer other than Yes or No counts as Cancel.
CProjectTree::AskSaveFn AskSaveThroughPrompts(IPrompts& prompts, const CProjectTree& tree) {
    return [&prompts, &tree](const CNode& n) {
        switch (prompts.Message(tree.AskSaveText(n), tree.AskSaveCaption(),
                                PromptButtons::YesNoCancel, PromptIcon::Question)) {
            case PromptAnswer::Yes:
                return CProjectTree::SaveAnswer::Yes;
            case PromptAnswer::No:
                return CProjectTree::SaveAnswer::No;
            default:
                return CProjectTree::SaveAnswer::Cancel;
        }
    };
}

void ReportSaveFailure(IPrompts& prompts, const QString& caption, const CNode& node,
                       const QString& error) {
    prompts.Message(QStringLiteral("%1: %2").arg(node.Name(), error), caption, PromptButtons::Ok,
                    PromptIcon::Error);
}

// Asks about unsaved changes first and stops unless that succeeds. The hook and the document then
// let go of the node's screens while these still exist, and the record is unloaded after them.
bool CPrjView::UnloadSelectedNode() {
    CNode* node = GetSelectedRecord(kNodeTree);
    if (!node || !node->IsLoaded()) return false;
    CProjectTree& tree = m_doc.NodeTree();
    QString error;
    if (!tree.AskSaveNode(node->TreeItem(), AskSaveThroughPrompts(m_prompts, tree), &error)) {
        // A refusal without an error text is taken as the user's cancel and needs no message.
        if (!error.isEmpty()) ReportSaveFailure(m_prompts, tree.AskSaveCaption(), *node, error);
        return false;
    }
    if (m_beforeUnload) m_beforeUnload(*node);
    m_doc.ForgetNodeScreens(*node);
    // Answered above; the record goes without asking again.
    tree.UnloadNode(node->TreeItem());
    Rebuild();
    SelectNode(node);
    return true;
}

bool CPrjView::SaveSelectedNode() {
    CNode* node = GetSelectedRecord(kNodeTree);
    if (!node || !node->IsLoaded()) return false;
    QString error;
    if (!m_doc.NodeTree().SaveNode(node->TreeItem(), &error)) {
        if (!error.isEmpty())
            ReportSaveFailure(m_prompts, Text(kIdsSavingCaption, kSavingCaption), *node, error);
        return false;
    }
    return true;
}

// Passes on two facts, whether the node is loaded and whether its file exists, and leaves the rule
// to CanAddGroup. A library is refused at once. The file test reaches the disk, and update
// handlers call this too.
bool CPrjView::CanAddGroupTo(const CNode* node) const {
    if (!node || node->IsLibrary()) return false;
    const auto path = m_doc.NodeTree().ResolveRecordFile(*node);
    return CanAddGroup(node->IsLoaded(), path && QFileInfo::exists(*path));
}

bool CPrjView::AddGroup() {
    const TreeItemKind kind = SelectedKind(kNodeTree);
    CNode* node = GetSelectedRecord(kNodeTree);
    // The screens are not edited while emulation runs.
    if (Emulating() || (kind != TreeItemKind::Node && kind != TreeItemKind::Group) ||
        !CanAddGroupTo(node)) {
        m_prompts.Beep();
        return false;
    }
    // With a group selected the new one is placed relative to it; with the node selected no place
    // is given.
    const std::optional<size_t> after =
        kind == TreeItemKind::Group ? GetSelectedGroup() : std::nullopt;
    const size_t group =
        CProjectTree::AddGroup(*node, Text(1118, QStringLiteral("New group")), after);
    // The bold mark is set on the tree entry before the rebuild, as Fill reads it from there.
    if (!node->IsChannelBaseLoaded() && m_doc.LoadChannelBase(*node))
        if (CProjectTree::Entry* e = m_doc.NodeTree().Find(node->TreeItem())) e->bold = true;
    // The new group has no row until the rebuild, so it is selected by the position that AddGroup
    // returned.
    Rebuild(Selection{node->TreeItem(), group, nullptr}, CurrentSelection(kLibraryTree));
    // The tab switches first because EditSelectedLabel works on the tree in front.
    setCurrentIndex(0);
    EditSelectedLabel();
    return true;
}

bool CPrjView::AddScreen() {
    CNode* node = GetSelectedRecord(kNodeTree);
    const std::optional<size_t> group = GetSelectedGroup();
    if (Emulating() || !node || !group) {
        m_prompts.Beep();
        return false;
    }
    CScreen* screen =
        CProjectTree::AddScreen(*node, *group, Text(1117, QStringLiteral("New screen")));
    if (!screen) return false;
    // The group goes along as a fallback: Restore tries the screen first.
    Rebuild(Selection{node->TreeItem(), group, screen}, CurrentSelection(kLibraryTree));
    setCurrentIndex(0);
    EditSelectedLabel();
    return true;
}

// Asks, deletes and rebuilds with what held the deleted item selected. During emulation it beeps;
// on a node, a library or an empty selection it ends without a question.
bool CPrjView::DeleteSelected(int which) {
    if (Emulating()) {
        m_prompts.Beep();
        return false;
    }
    const TreeItemKind kind = SelectedKind(which);
    CNode* node = GetSelectedRecord(which);
    if (!node) return false;
    QString question;
    switch (kind) {
        case TreeItemKind::Group:
            question = Text(kIdsDeleteGroup, kDeleteGroupQuestion);
            break;
        case TreeItemKind::Screen:
            question = Text(kIdsDeleteScreen, kDeleteScreenQuestion);
            break;
        case TreeItemKind::Object:
            question = Text(kIdsDeleteObject, kDeleteObjectQuestion);
            break;
        default:
            return false;
    }
    if (m_prompts.Message(question, Text(kIdsNotice, QStringLiteral("Notice")),
                          PromptButtons::YesNo, PromptIcon::Warning) != PromptAnswer::Yes)
        return false;
    // Runs inside the deletion for a screen that goes, so its bold mark and whatever the hook
    // keeps for it can be cleared while the screen can still be read.
    const CProjectTree::ScreenGoesFn before = [this](CScreen& s) {
        SetScreenBold(&s, false);
        if (m_hooks.screenGoes) m_hooks.screenGoes(s);
    };
    Selection after{node->TreeItem(), std::nullopt, nullptr};
    if (kind == TreeItemKind::Group) {
        const std::optional<size_t> group = GetSelectedGroup();
        if (!group || !CProjectTree::DeleteGroup(*node, *group, before)) return false;
    } else {
        CScreen* screen = GetSelectedScreen(which);
        // Read before the deletion, while the selected row still leads to its group. A deleted
        // object leaves its library selected.
        if (kind == TreeItemKind::Screen) after.group = GetSelectedGroup();
        if (!CProjectTree::DeleteScreen(*node, screen, before)) return false;
    }
    if (which == kLibraryTree)
        Rebuild(CurrentSelection(kNodeTree), after);
    else
        Rebuild(after, CurrentSelection(kLibraryTree));
    return true;
}

// Collects what the settings dialogs need. The callbacks hold pointers to the node, this view and
// the edited screen, so the services must not be used after any of these is gone.
SettingsDlgServices CPrjView::DialogServices(CNode& node, const CScreen* edited) {
    SettingsDlgServices s;
    s.prompts = &m_prompts;
    s.palette = node.Palette();
    s.bitmaps = &m_doc.Media().Bitmaps();
    s.nodeTree = m_nodeModel;
    s.screenAt = [this](const QModelIndex& index) -> const CScreen* { return ScreenOf(index); };
    CNode* record = &node;
    // The first screen in the record's order wins when several share a number. An unused number
    // gives null, which indexOf turns into an invalid index.
    const auto byNumber = [record](uint32_t number) -> CScreen* {
        for (CScreen* screen : record->AllScreens())
            if (screen->Number() == number) return screen;
        return nullptr;
    };
    s.screenByNumber = byNumber;
    s.indexOf = [this, byNumber](uint32_t number) {
        QStandardItem* item = ItemOf(byNumber(number));
        return item ? item->index() : QModelIndex();
    };
    // The edited screen is left out, or its own present key would be reported as taken. Node
    // settings pass null here, so then all screens count.
    s.hotKeyUser = [record, edited](uint32_t key) -> const CScreen* {
        for (CScreen* screen : record->AllScreens())
            if (screen != edited && screen->HotKey() == key) return screen;
        return nullptr;
    };
    s.keyUsedFormat = Text(3156, s.keyUsedFormat);
    s.noticeCaption = Text(123, s.noticeCaption);
    return s;
}

bool CPrjView::ScreenSettingsCommand() {
    CNode* node = GetSelectedRecord(kNodeTree);
    CScreen* screen = GetSelectedScreen(kNodeTree);
    if (!node || !screen) return false;
    // The dialog gets settings taken from the screen, and they are applied after it is accepted; a
    // cancel returns before that.
    CScreenSettingsDlg dialog(ScreenSettings::From(*screen));
    dialog.SetServices(DialogServices(*node, screen));
    dialog.SetEditedNumber(screen->Number());
    if (!m_prompts.RunModal(dialog)) return false;
    const SettingsEffect effect = ApplyScreenSettings(*node, *screen, dialog.State());
    if (m_hooks.settingsApplied) m_hooks.settingsApplied(*node, screen, effect);
    return true;
}

bool CPrjView::NodeSettingsCommand() {
    CNode* node = GetSelectedRecord(kNodeTree);
    if (!node || !node->IsLoaded()) return false;
    CNodeScreenDlg dialog(NodeSettings::From(*node));
    dialog.SetServices(DialogServices(*node, nullptr));
    if (!m_prompts.RunModal(dialog)) return false;
    const SettingsEffect effect = ApplyNodeSettings(*node, dialog.State());
    // The null screen tells the hook that the change concerns the node and not one screen.
    if (m_hooks.settingsApplied) m_hooks.settingsApplied(*node, nullptr, effect);
    return true;
}

bool CPrjView::ImportIntoSelectedNode(const QString& path, bool hierarchy) {
    return ImportIntoSelected(kNodeTree, path, hierarchy);
}

// Without a hierarchy the screens need a target: the selected group, or SIZE_MAX when there is
// none, along with a name for a new group. For a library the hierarchy option is switched off. A
// failed import reports its message and returns before the rebuild.
bool CPrjView::ImportIntoSelected(int which, const QString& path, bool hierarchy) {
    CNode* node = GetSelectedRecord(which);
    if (!node || !node->IsLoaded()) return false;
    NodeImportOptions options;
    options.hierarchy = hierarchy && !node->IsLibrary();
    if (!options.hierarchy) {
        // With the node selected the screens go into its last group.
        options.targetGroup = GetSelectedGroup().value_or(SIZE_MAX);
        options.newGroupName = Text(1118, QStringLiteral("New group"));
    }
    const NodeImportResult result =
        CNodeImport::ImportFile(*node, path, m_doc.FileState(), options);
    if (!result.ok) {
        m_prompts.Message(result.message, Text(kIdsNotice, QStringLiteral("Notice")),
                          PromptButtons::Ok, PromptIcon::Error);
        return false;
    }
    Rebuild();
    const QString notes = LoadNotes::Compose(
        result.warnings, result.unloadableControls,
        Text(CProjectTree::kIdsControlNotLoaded, CProjectTree::kControlNotLoaded),
        Text(CProjectTree::kIdsMoreWarnings, CProjectTree::kMoreWarnings));
    if (!notes.isEmpty())
        m_prompts.Message(notes, Text(kIdsNotice, QStringLiteral("Notice")), PromptButtons::Ok,
                          PromptIcon::Warning);
    return true;
}

// Tests the node and emulation before the file dialog opens, so no file is chosen in vain.
// Libraries start in the ini folder, nodes in the project folder.
bool CPrjView::ImportCommand(int which, int scope) {
    const bool library = which == kLibraryTree;
    const CNode* node = GetSelectedRecord(which);
    if (!node || !node->IsLoaded()) return false;
    if (Emulating()) {
        m_prompts.Beep();
        return false;
    }
    CFileChooserDlg chooser(library ? Text(105, QStringLiteral("Object Libraries (*.dgl)|*.dgl||"))
                                    : Text(1086, QStringLiteral("Graphic bases (*.dbg)|*.dbg||")),
                            library ? m_doc.IniFolder() : m_doc.ProjectFolder());
    if (!m_prompts.RunModal(chooser) || chooser.Path().isEmpty()) return false;
    bool hierarchy = false;
    // Libraries and single screens are never asked.
    if (!library && scope < 2) {
        // No goes on without the hierarchy, while Cancel gives up the import.
        switch (m_prompts.Message(Text(kIdsHierarchyQuestion, kHierarchyQuestion),
                                  Text(kIdsHierarchyCaption, kHierarchyCaption),
                                  PromptButtons::YesNoCancel, PromptIcon::Warning)) {
            case PromptAnswer::Yes:
                hierarchy = true;
                break;
            case PromptAnswer::No:
                break;
            default:
                return false;
        }
    }
    return ImportIntoSelected(which, chooser.Path(), hierarchy);
}

// True means that the screen was found, even when the access check keeps it from being shown.
// Without a check installed, a screen that is found is shown.
bool CPrjView::JumpToScreen(uint32_t number, CPoint point) {
    CNode* node = GetSelectedRecord(kNodeTree);
    if (!node) return false;
    CScreen* screen = CProjectTree::FindScreenByNumber(*node, number, true);
    if (!screen) return false;
    if (!m_hooks.hasScreenRight || m_hooks.hasScreenRight(screen->Access())) {
        setCurrentIndex(0);
        SelectScreen(screen);
        if (m_hooks.jumpTo) m_hooks.jumpTo(point);
    }
    return true;
}

void CPrjView::EditSelectedLabel() {
    QTreeView* view = TreeOf(kActiveTree);
    const QModelIndex index = view->currentIndex();
    if (index.isValid() && CanEditLabel(KindOf(index))) {
        view->scrollTo(index);
        view->edit(index);
    }
}

// Both trees are asked, as the flag does not say which one has the editor; a delegate without one
// does nothing. A dynamic_cast is used because LabelDelegate declares no Q_OBJECT.
void CPrjView::EndLabelEditNow() {
    if (!m_labelEditing) return;
    for (QTreeView* view : {m_nodeView, m_libraryView})
        if (auto* delegate = dynamic_cast<LabelDelegate*>(view->itemDelegate()))
            delegate->CommitNow();
}

void CPrjView::OnBeginLabelEdit(const QModelIndex& index) {
    m_labelEditing = CanEditLabel(KindOf(index));
}

// Stores the label in the record and then shows it. A missing text, sent on Escape, stands for the
// label the row already has and takes the same path. Nothing is touched while the isClosing hook
// says so, and a label that CutLabel refuses changes nothing.
void CPrjView::OnEndLabelEdit(const QModelIndex& index, const std::optional<QString>& text) {
    if (m_hooks.isClosing && m_hooks.isClosing()) return;
    m_labelEditing = false;
    QStandardItem* item = ItemAt(index);
    CNode* node = RecordOf(index);
    if (!item || !node) return;
    const TreeItemKind kind = KindOf(index);
    const std::optional<QString> label = CutLabel(kind, text.value_or(item->text()));
    if (!label) return;
    switch (kind) {
        case TreeItemKind::Group: {
            const size_t group = size_t(index.data(kGroupRole).value<quint64>());
            if (group >= node->Groups().size()) return;
            node->Groups()[group].name = *label;
            break;
        }
        case TreeItemKind::Screen: {
            CScreen* screen = ScreenOf(index);
            if (!screen) return;
            const QString old = screen->Name();
            screen->SetName(*label);
            // The hook hears of a real change alone. It gets the old name separately, as the
            // screen already has the new one.
            if (old != screen->Name() && m_hooks.screenRenamed) m_hooks.screenRenamed(*screen, old);
            break;
        }
        case TreeItemKind::Object: {
            CScreen* screen = ScreenOf(index);
            if (!screen) return;
            const QString old = screen->Name();
            const bool askChannels = m_doc.LibraryTree().RenameLibraryObject(*screen, *label);
            if (old != screen->Name() && m_hooks.screenRenamed) m_hooks.screenRenamed(*screen, old);
            // Taken from the screen and not from the label, so the row shows the name that the
            // renaming settled on.
            item->setText(screen->Name());
            // A new object is named: its channel list follows, once the
            // edit is over.
            if (askChannels)
                QMetaObject::invokeMethod(
                    this, [this] { Post(treecmd::kObjectChannels); }, Qt::QueuedConnection);
            return;
        }
        case TreeItemKind::Library:
            node->SetName(*label);
            break;
        default:
            return;
    }
    node->SetModified(true);
    item->setText(*label);
}

// Insert adds a screen or group in the node tree; in the library tree it loads a library, but does
// nothing on an object. Delete unloads a library, deletes a group, screen or object, and leaves a
// node alone. Both are ignored while a tree is lent.
void CPrjView::OnTreeKey(QTreeView* view, int key) {
    if (m_borrowed) return;
    const int which = WhichOf(view);
    const TreeItemKind kind = SelectedKind(which);
    if (key == Qt::Key_Insert) {
        if (which == kNodeTree)
            Post(treecmd::kNewScreenOrGroup);
        else if (kind == TreeItemKind::Library || kind == TreeItemKind::None)
            Post(treecmd::kLibraryLoad);
    } else if (key == Qt::Key_Delete) {
        if (kind == TreeItemKind::Library)
            Post(treecmd::kLibraryUnload);
        else if (kind != TreeItemKind::Node && kind != TreeItemKind::None)
            DeleteSelected(which);
    }
}

// Takes a tree out of its tab for a dialog and leaves an empty page there. With tab 0 lent, the
// page goes in at 0, the tree moves to 1 and is removed there, and the other tree is back at 1, so
// tab numbers keep their meaning. A second request before GiveBackTree gives null.
QTreeView* CPrjView::BorrowTree(int which) {
    QTreeView* tree = which == kLibraryTree ? m_libraryView : m_nodeView;
    const int tab = indexOf(tree);
    if (m_borrowed || tab < 0) return nullptr;
    const int current = currentIndex();
    auto* place = new QWidget;
    insertTab(tab, place, tabText(tab));
    removeTab(tab + 1);
    // Inserting and removing pages can change the current tab, so the former one is set again.
    setCurrentIndex(current);
    m_borrowed = tree;
    m_borrowedPlace = place;
    // Kept so that a row picked in the dialog does not remain the view's selection.
    m_borrowedSelection = tree->currentIndex();
    return tree;
}

// Reverses the swap: the tree goes in at the placeholder's position, which pushes the placeholder
// one on, where it is removed. If the placeholder has no tab any more, the tree is appended
// without a title. A tree that is not the lent one is ignored.
void CPrjView::GiveBackTree(QTreeView* tree) {
    if (!tree || tree != m_borrowed) return;
    const int tab = indexOf(m_borrowedPlace);
    const int current = currentIndex();
    insertTab(tab < 0 ? count() : tab, tree, tab < 0 ? QString() : tabText(tab));
    if (tab >= 0) removeTab(tab + 1);
    delete m_borrowedPlace.data();
    setCurrentIndex(current);
    tree->setCurrentIndex(m_borrowedSelection);
    tree->show();
    m_borrowed = nullptr;
}

bool CPrjView::CanDrag(const QModelIndex& index) const {
    if (Emulating() || m_borrowed) return false;
    const TreeItemKind kind = KindOf(index);
    return kind == TreeItemKind::Screen || kind == TreeItemKind::Object;
}

// Both rows must belong to the same model and record before the screens are compared. A group or
// node row as target passes a null screen on to CProjectTree.
bool CPrjView::CanDropOn(const QModelIndex& dragged, const QModelIndex& target) const {
    if (!CanDrag(dragged) || !target.isValid() || dragged.model() != target.model()) return false;
    const CNode* node = RecordOf(dragged);
    return node && node == RecordOf(target) &&
           CProjectTree::CanDropOn(*node, ScreenOf(dragged), ScreenOf(target));
}

// The record and screen are read first, as both indexes are dead once Rebuild has run. The moved
// screen is then selected again through its pointer.
void CPrjView::Drop(const QModelIndex& dragged, const QModelIndex& target) {
    CNode* node = RecordOf(dragged);
    CScreen* screen = ScreenOf(dragged);
    if (!node || !CProjectTree::MoveScreenAfter(*node, screen, ScreenOf(target))) return;
    const Selection moved{node->TreeItem(), std::nullopt, screen};
    if (node->IsLibrary())
        Rebuild(CurrentSelection(kNodeTree), moved);
    else
        Rebuild(moved, CurrentSelection(kLibraryTree));
}

void CPrjView::OnDoubleClicked(const QModelIndex& index) {
    if (m_borrowed) return;
    const TreeItemKind kind = KindOf(index);
    // An unloaded node loads and a loaded one unloads, but a loaded node without groups stays as
    // it is.
    if (kind == TreeItemKind::Node) {
        CNode* node = RecordOf(index);
        if (!node) return;
        if (!node->IsLoaded())
            Post(kCmdLoad);
        else if (!node->Groups().empty())
            Post(kCmdUnload);
    } else if (kind == TreeItemKind::Screen || kind == TreeItemKind::Object) {
        // In emulation only the screens of the node whose channel base is
        // loaded open.
        const CNode* node = GetSelectedRecord(kNodeTree);
        if (Emulating() && (!node || m_doc.ChannelBaseNode() != node)) return;
        // An open screen only comes forward; its view closes through Close.
        if (ScreenOf(index)) Post(kCmdOpen);
    }
}

// Chooses the menu by the kind and state of the clicked row. A click on empty space gives a menu
// in the library tree but none in the node tree.
void CPrjView::OnContextMenu(QTreeView* view, const QPoint& pos) {
    if (!m_actions || !m_contextMenus || m_borrowed) return;
    const QModelIndex index = view->indexAt(pos);
    const bool library = view == m_libraryView;
    if (!index.isValid() && !library) return;
    // The commands act on the selected row, so the clicked one has to be selected before the menu
    // is built and updated.
    if (index.isValid()) view->setCurrentIndex(index);
    TreeMenuInput in;
    in.libraryTree = library;
    in.item = KindOf(index);
    in.emulation = Emulating();
    in.nodeSelected = GetSelectedRecord(kNodeTree) != nullptr;
    if (const CNode* node = RecordOf(index)) {
        in.loaded = node->IsLoaded();
        in.modified = node->IsModified();
        in.canAddGroup = CanAddGroupTo(node);
    }
    if (const CScreen* screen = ScreenOf(index)) in.objectKind = screen->Kind();
    const TreeMenuRule rule = ContextMenuRule(in);
    // Covers a rule without a menu and a position past the menus supplied.
    if (rule.submenu == kNoMenu || rule.submenu >= int(m_contextMenus->children.size())) return;
    QMenu* menu = m_actions->BuildMenu(m_contextMenus->children[size_t(rule.submenu)], this);
    // After the update handlers, which run again when the menu shows.
    const auto apply = [this, menu, rule] {
        // Collected anew on each run, because the first one may have removed entries.
        // UpdateActions comes before the rule, or it could enable again what the rule has
        // disabled.
        QList<QAction*> actions;
        CollectActions(menu, actions);
        m_actions->UpdateActions(actions);
        for (QAction* a : actions) {
            const CommandId id = CCommandActions::IdOf(a);
            if (std::find(rule.removed.begin(), rule.removed.end(), id) != rule.removed.end())
                menu->removeAction(a);
            else if (rule.Disables(id))
                a->setEnabled(false);
        }
    };
    apply();
    connect(menu, &QMenu::aboutToShow, this, apply);
    menu->exec(view->viewport()->mapToGlobal(pos));
    // Left to the event loop, so that work still using the menu's actions when exec returns can
    // finish.
    menu->deleteLater();
}
