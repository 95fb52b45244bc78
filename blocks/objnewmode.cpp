#include <QPointer>
#include <QTreeView>

#include "blocks/bindingblock.h"
#include "blocks/objselblock.h"
#include "blocks/toolstylebar.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "shell/svframe.h"

void SetUpNewObjectMode(CObjSelBlock& block, CToolStyleBar* bar, CSvFrame* frame) {
    if (!frame) return;
    QPointer<CSvFrame> f(frame);
    // The project view may go before the block (the frame's panes go
    // first): it is asked for only while it exists.
    QPointer<CPrjView> view(frame->ProjectView());
    ObjSelLibraryHooks hooks;
    hooks.tree = [view]() -> QTreeView* { return view ? view->LibraryTreeView() : nullptr; };
    hooks.selectedObject = [f, view]() -> CScreen* {
        return f && view ? f->GetSelectedScreen(CPrjView::kLibraryTree) : nullptr;
    };
    // The view keeps the tree's tab (a blank page) and leaves the tree's
    // clicks, keys and menus aside while the block shows it.
    hooks.setLent = [view](bool lent) {
        if (!view) return;
        if (lent)
            view->BorrowTree(CPrjView::kLibraryTree);
        else
            view->GiveBackTree(view->LibraryTreeView());
    };
    hooks.showActiveTree = [view] {
        if (view) view->ShowActiveTree();
    };
    hooks.closeAuxWindow = [f] {
        if (f && !f->IsClosing()) f->CloseAuxWindow();
    };
    hooks.openPreview = [f] {
        if (f) f->OpenLibraryPreview();
    };
    hooks.previewCommand = [view] {
        if (view) view->OnCommand(treecmd::kLibraryPreview);
    };
    hooks.librariesChanged = [view] {
        if (view) view->Rebuild();
    };
    QPointer<CToolStyleBar> b(bar);
    hooks.binding = [b]() -> CBindBlock* { return b ? &b->BindBlock() : nullptr; };
    block.SetLibraryHooks(std::move(hooks));
    QObject::connect(frame, &CSvFrame::LibraryObjectChosen, &block,
                     &CObjSelBlock::OnLibraryObjectChosen);
}
