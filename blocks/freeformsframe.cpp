// The free-forms block's ties to the frame: the controlled forms of an
// open/close or relink form are picked on the view of the block's screen,
// screens are looked up in the document, and the screens list borrows the
// project view's node tree.

#include <algorithm>
#include <utility>

#include "blocks/freeformsblock.h"
#include "items/ctl.h"
#include "items/objectctl.h"
#include "project/node.h"
#include "project/projecttree.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "shell/controlleditemsdlg.h"
#include "shell/svframe.h"
#include "shell/svview.h"

namespace {

bool HoldsScreen(const CProjectTree& tree, const CScreen* screen) {
    for (const CProjectTree::Entry& e : tree.Entries()) {
        if (!e.node) continue;
        for (const CScreenGroup& group : e.node->Groups())
            for (const auto& s : group.screens)
                if (s.get() == screen) return true;
        // The objects and blocks of a library.
        for (const auto& s : std::as_const(*e.node).Objects())
            if (s.get() == screen) return true;
    }
    return false;
}

}  // namespace

void CFreeFormsBlock::ConnectFrame(CSvFrame* frame) {
    QPointer<CSvFrame> owner(frame);
    FrameHooks hooks;
    hooks.pick = [owner](CScreen& screen, const std::vector<int32_t>& current, bool oneForm,
                         std::function<void(const std::vector<int32_t>&)> done) {
        // The view that shows the block's screen picks: the ids name forms
        // of that screen only.
        CSvView* view = owner ? owner->ActiveView() : nullptr;
        if (!view || view->Screen() != &screen)
            view = owner ? owner->FindView(screen.ViewId()) : nullptr;
        if (!view || view->Screen() != &screen) return false;
        CControlledItemsDlg& dialog = view->ControlledItems();
        if (dialog.IsPicking()) {
            dialog.TogglePick({});
            return false;
        }
        CControlledItemsDlg::PickRequest request =
            CControlledItemsDlg::ByItemIds(screen.Root(), current, std::move(done));
        request.targetKind = CControlledItemsDlg::kTargetFreeForm;
        request.singleForm = oneForm;
        dialog.StartPick(std::move(request));
        return dialog.IsPicking();
    };
    hooks.screenAlive = [owner](const CScreen* screen) {
        CSvDoc* doc = owner ? owner->Document() : nullptr;
        return doc &&
               (HoldsScreen(doc->NodeTree(), screen) || HoldsScreen(doc->LibraryTree(), screen));
    };
    hooks.projectView = [owner]() -> CPrjView* { return owner ? owner->ProjectView() : nullptr; };
    SetFrameHooks(std::move(hooks));
}
