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
    ObjSelLibraryHooks hooks;
    hooks.tree = [f]() -> QTreeView* {
        return f && f->ProjectView() ? f->ProjectView()->LibraryTreeView() : nullptr;
    };
    hooks.selectedObject = [f]() -> CScreen* {
        return f ? f->GetSelectedScreen(CPrjView::kLibraryTree) : nullptr;
    };
    hooks.setLent = [f](bool lent) {
        if (f && f->ProjectView()) f->ProjectView()->SetLibraryTreeLent(lent);
    };
    hooks.showActiveTree = [f] {
        if (f && f->ProjectView()) f->ProjectView()->ShowActiveTree();
    };
    hooks.closeAuxWindow = [f] {
        if (f) f->CloseAuxWindow();
    };
    hooks.openPreview = [f] {
        if (f) f->OpenLibraryPreview();
    };
    hooks.previewCommand = [f] {
        if (f && f->ProjectView()) f->ProjectView()->OnCommand(treecmd::kLibraryPreview);
    };
    hooks.librariesChanged = [f] {
        if (f && f->ProjectView()) f->ProjectView()->Rebuild();
    };
    QPointer<CToolStyleBar> b(bar);
    hooks.binding = [b]() -> CBindBlock* { return b ? &b->BindBlock() : nullptr; };
    block.SetLibraryHooks(std::move(hooks));
    QObject::connect(frame, &CSvFrame::LibraryObjectChosen, &block,
                     &CObjSelBlock::OnLibraryObjectChosen);
}
