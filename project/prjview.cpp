#include "project/prjview.h"

#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>

#include "platform/ui/commandactions.h"
#include "platform/ui/icons.h"
#include "platform/ui/prompts.h"
#include "project/svdoc.h"

namespace {

constexpr int kNodeMenu = 1;
constexpr int kScreenMenu = 0;
constexpr int kLibraryMenu = 2;
constexpr int kGroupMenu = 3;

QTreeView* MakeTree(QWidget* parent, QStandardItemModel* model) {
    auto* view = new QTreeView(parent);
    view->setModel(model);
    view->setHeaderHidden(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setExpandsOnDoubleClick(false);
    return view;
}

void SetBold(QStandardItem* item, bool bold) {
    QFont f = item->font();
    f.setBold(bold);
    item->setFont(f);
}

}  // namespace

CPrjView::CPrjView(CSvDoc& doc, IPrompts& prompts, QWidget* parent)
    : QTabWidget(parent), m_doc(doc), m_prompts(prompts) {
    m_nodeModel = new QStandardItemModel(this);
    m_libraryModel = new QStandardItemModel(this);
    m_nodeView = MakeTree(this, m_nodeModel);
    m_libraryView = MakeTree(this, m_libraryModel);
    addTab(m_nodeView, QStringLiteral("Nodes"));
    addTab(m_libraryView, QStringLiteral("Libraries"));
    for (QTreeView* view : {m_nodeView, m_libraryView}) {
        connect(view, &QTreeView::doubleClicked, this, &CPrjView::OnDoubleClicked);
        connect(view, &QTreeView::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { OnContextMenu(view, pos); });
    }
    Rebuild();
}

CPrjView::~CPrjView() = default;

void CPrjView::SetMenus(CCommandActions* actions, const MenuEntry* contextMenus) {
    m_actions = actions;
    m_contextMenus = contextMenus;
}

void CPrjView::Fill(QStandardItemModel* model, bool library) {
    model->clear();
    CProjectTree& tree = library ? m_doc.LibraryTree() : m_doc.NodeTree();
    const QIcon nodeIcon =
        LoadCommandIcon(library ? QStringLiteral("tool-object") : QStringLiteral("tool-devices"));
    const QIcon groupIcon = LoadCommandIcon(QStringLiteral("group"));
    const QIcon screenIcon = LoadCommandIcon(QStringLiteral("new-screen"));
    const auto addScreen = [&](QStandardItem* parent, const CScreen& screen) {
        auto* item = new QStandardItem(screenIcon, screen.Name());
        item->setData(kScreenItem, kKindRole);
        item->setData(QVariant::fromValue<quint64>(screen.Node()->TreeItem()), kHandleRole);
        item->setData(QVariant::fromValue<quintptr>(quintptr(&screen)), kScreenRole);
        SetBold(item, std::find(m_boldScreens.begin(), m_boldScreens.end(), &screen) !=
                          m_boldScreens.end());
        parent->appendRow(item);
    };
    for (const CProjectTree::Entry& e : tree.Entries()) {
        auto* nodeItem = new QStandardItem(nodeIcon, e.node->Name());
        nodeItem->setData(kNodeItem, kKindRole);
        nodeItem->setData(QVariant::fromValue<quint64>(e.item), kHandleRole);
        SetBold(nodeItem, e.bold);
        if (library) {
            for (const auto& object : e.node->Objects()) addScreen(nodeItem, *object);
        } else {
            for (const CScreenGroup& g : e.node->Groups()) {
                auto* groupItem = new QStandardItem(groupIcon, g.name);
                groupItem->setData(kGroupItem, kKindRole);
                groupItem->setData(QVariant::fromValue<quint64>(e.item), kHandleRole);
                for (const auto& screen : g.screens) addScreen(groupItem, *screen);
                nodeItem->appendRow(groupItem);
            }
        }
        model->appendRow(nodeItem);
    }
}

void CPrjView::Rebuild() {
    const CScreen* screen = GetSelectedScreen(kNodeTree);
    const CNode* node = GetSelectedRecord(kNodeTree);
    // Screens of records that are gone can no longer be bold.
    std::vector<const CScreen*> live;
    for (const CProjectTree::Entry& e : m_doc.NodeTree().Entries())
        for (CScreen* s : e.node->AllScreens())
            if (std::find(m_boldScreens.begin(), m_boldScreens.end(), s) != m_boldScreens.end())
                live.push_back(s);
    m_boldScreens = live;
    Fill(m_nodeModel, false);
    Fill(m_libraryModel, true);
    m_nodeView->expandAll();
    if (!SelectScreen(screen)) SelectNode(node);
}

QTreeView* CPrjView::TreeOf(int which) const {
    if (which == kNodeTree) return m_nodeView;
    if (which == kLibraryTree) return m_libraryView;
    return currentIndex() == 1 ? m_libraryView : m_nodeView;
}

QStandardItem* CPrjView::SelectedItem(int which) const {
    QTreeView* view = TreeOf(which);
    const QModelIndex index = view->currentIndex();
    if (!index.isValid()) return nullptr;
    return static_cast<QStandardItemModel*>(view->model())->itemFromIndex(index);
}

CNode* CPrjView::GetSelectedRecord(int which) const {
    const QStandardItem* item = SelectedItem(which);
    if (!item) return nullptr;
    const bool library = TreeOf(which) == m_libraryView;
    CProjectTree& tree = library ? m_doc.LibraryTree() : m_doc.NodeTree();
    return tree.Record(item->data(kHandleRole).value<quint64>());
}

CScreen* CPrjView::GetSelectedScreen(int which) const {
    const QStandardItem* item = SelectedItem(which);
    if (!item || item->data(kKindRole).toInt() != kScreenItem) return nullptr;
    return reinterpret_cast<CScreen*>(item->data(kScreenRole).value<quintptr>());
}

QString CPrjView::GetSelectedGroupName() const {
    const QStandardItem* item = SelectedItem(kNodeTree);
    if (!item || item->data(kKindRole).toInt() != kScreenItem || !item->parent()) return {};
    return item->parent()->text();
}

QStandardItem* CPrjView::ItemOf(const CScreen* screen) const {
    if (!screen) return nullptr;
    QStandardItemModel* model =
        screen->Node() && screen->Node()->IsLibrary() ? m_libraryModel : m_nodeModel;
    const QModelIndexList found = model->match(model->index(0, 0), kScreenRole,
                                               QVariant::fromValue<quintptr>(quintptr(screen)), 1,
                                               Qt::MatchRecursive | Qt::MatchExactly);
    return found.isEmpty() ? nullptr : model->itemFromIndex(found.first());
}

bool CPrjView::SelectScreen(const CScreen* screen) {
    QStandardItem* item = ItemOf(screen);
    if (!item) return false;
    QTreeView* view = item->model() == m_libraryModel ? m_libraryView : m_nodeView;
    view->setCurrentIndex(item->index());
    return true;
}

bool CPrjView::SelectNode(const CNode* node) {
    if (!node) return false;
    for (int row = 0; row < m_nodeModel->rowCount(); ++row) {
        QStandardItem* item = m_nodeModel->item(row);
        if (m_doc.NodeTree().Record(item->data(kHandleRole).value<quint64>()) == node) {
            m_nodeView->setCurrentIndex(item->index());
            return true;
        }
    }
    return false;
}

void CPrjView::SetScreenBold(const CScreen* screen, bool bold) {
    auto it = std::find(m_boldScreens.begin(), m_boldScreens.end(), screen);
    if (bold && it == m_boldScreens.end()) m_boldScreens.push_back(screen);
    if (!bold && it != m_boldScreens.end()) m_boldScreens.erase(it);
    if (QStandardItem* item = ItemOf(screen)) SetBold(item, bold);
}

bool CPrjView::LoadSelectedNode() {
    CNode* node = GetSelectedRecord(kNodeTree);
    if (!node || node->IsLoaded()) return false;
    QString error;
    if (!m_doc.NodeTree().LoadNode(node->TreeItem(), &error)) {
        m_prompts.Message(error, QStringLiteral("Loading of Node"), PromptButtons::Ok,
                          PromptIcon::Error);
        return false;
    }
    m_doc.LoadChannelBase(*node);
    Rebuild();
    SelectNode(node);
    m_nodeView->expand(m_nodeView->currentIndex());
    return true;
}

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

bool CPrjView::UnloadSelectedNode() {
    CNode* node = GetSelectedRecord(kNodeTree);
    if (!node || !node->IsLoaded()) return false;
    CProjectTree& tree = m_doc.NodeTree();
    QString error;
    if (!tree.AskSaveNode(node->TreeItem(), AskSaveThroughPrompts(m_prompts, tree), &error)) {
        if (!error.isEmpty()) ReportSaveFailure(m_prompts, tree.AskSaveCaption(), *node, error);
        return false;
    }
    if (m_beforeUnload) m_beforeUnload(*node);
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
        ReportSaveFailure(m_prompts, QStringLiteral("Saving of Node"), *node, error);
        return false;
    }
    return true;
}

void CPrjView::OnDoubleClicked(const QModelIndex& index) {
    if (index.data(kKindRole).toInt() == kScreenItem) {
        if (m_commandSink) m_commandSink(kCmdOpen);
    } else if (index.data(kKindRole).toInt() == kNodeItem) {
        CNode* node = GetSelectedRecord(kActiveTree);
        if (node && !node->IsLoaded() && !node->IsLibrary() && m_commandSink)
            m_commandSink(kCmdLoad);
    }
}

void CPrjView::OnContextMenu(QTreeView* view, const QPoint& pos) {
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid() || !m_actions || !m_contextMenus) return;
    view->setCurrentIndex(index);
    int which = kNodeMenu;
    if (view == m_libraryView)
        which = kLibraryMenu;
    else if (index.data(kKindRole).toInt() == kScreenItem)
        which = kScreenMenu;
    else if (index.data(kKindRole).toInt() == kGroupItem)
        which = kGroupMenu;
    if (which >= int(m_contextMenus->children.size())) return;
    QMenu* menu = m_actions->BuildMenu(m_contextMenus->children[size_t(which)], this);
    m_actions->UpdateActions(menu->actions());
    menu->exec(view->viewport()->mapToGlobal(pos));
    menu->deleteLater();
}
