// The frame's side of the library tree while Objects are placed: the
// Object block hears of the tree's new selection, the Object tool's copy
// is filled by the style bar, and the library preview's view (the
// auxiliary window) opens and closes.

#include <QItemSelectionModel>
#include <QMdiSubWindow>
#include <QTreeView>

#include "items/objectctl.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "shell/svframe.h"
#include "shell/svview.h"

void CSvFrame::ConnectLibraryTree() {
    QTreeView* tree = m_prjView ? m_prjView->LibraryTreeView() : nullptr;
    if (!tree || !tree->selectionModel()) return;
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { NotifyObjectSelBlock(); });
}

void CSvFrame::NotifyObjectSelBlock() {
    if (m_closing) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_closing) emit LibraryObjectChosen();
        },
        Qt::QueuedConnection);
}

CScreen* CSvFrame::ChosenLibraryObject() const {
    return GetSelectedScreen(CPrjView::kLibraryTree);
}

CNode* CSvFrame::ChosenLibrary() const {
    return GetSelectedNode(CPrjView::kLibraryTree);
}

void CSvFrame::FillNewObject(CObjectCtl& form) {
    StyleSource().ApplyToItem(StyleBlock::ObjectSelection, form);
    // A block shows one channel, the one chosen in the binding block.
    if (form.ObjectKind() == CObjectCtl::kBlock) StyleSource().ApplyBinding(form);
}

void CSvFrame::Beep() {
    m_s.prompts->Beep();
}

CSvView* CSvFrame::OpenLibraryPreview() {
    CNode* library = GetSelectedNode(CPrjView::kLibraryTree);
    CScreen* object = GetSelectedScreen(CPrjView::kLibraryTree);
    if (m_closing || !library || !object || !library->IsLibrary()) return nullptr;
    const bool hadView = FindView(object->ViewId()) != nullptr;
    const bool opening = m_openingScreen;
    m_openingScreen = true;
    CSvView* view = OpenSelectedScreenNow(library);
    m_openingScreen = opening;
    // A view the user opened stays the user's.
    if (!view || hadView) return view;
    m_auxView = view;
    view->setEnabled(false);
    return view;
}

void CSvFrame::CloseAuxWindow() {
    CSvView* view = m_auxView;
    m_auxView = nullptr;
    if (!view) return;
    CloseScreenView(view);
}
