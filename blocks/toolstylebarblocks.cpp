// The style bar's part in the property grid and dynamics blocks: where the
// grid goes, what it loads, and the undo step of its changes.

#include "blocks/dynblock.h"
#include "blocks/propgridblock.h"
#include "blocks/toolstylebar.h"
#include "forms/devicesctl.h"
#include "items/objectctl.h"
#include "project/node.h"
#include "project/screen.h"
#include "project/undolist.h"
#include "shell/serverchannelaccess.h"
#include "shell/svview.h"

namespace {

IChannelBase* ChannelBaseOf(CSvView& view) {
    if (!view.Screen()) return nullptr;
    auto* access = dynamic_cast<CServerChannelAccess*>(view.Screen()->Root().Context().Channels());
    return access ? access->Base() : nullptr;
}

}  // namespace

void CToolStyleBar::PlaceGridAndDynamics(const BlockLayout& layout, CSvView& view, CSkvItem* form,
                                         int totals[2]) {
    IChannelBase* base = ChannelBaseOf(view);
    m_dyn->SetChannelBase(base);
    if (layout.Has(BlockId::Dynamics) && m_dyn->HasControls() && form) m_dyn->LoadFromItem(*form);
    if (!layout.Has(BlockId::PropertyGrid) || !m_props->HasControls() || !view.Screen()) return;

    // The grid fills the bar alone.
    const QSize area = viewport()->size().expandedTo(QSize(160, 160));
    m_props->move(0, 0);
    m_props->resize(area);
    m_props->FollowArea(viewport());
    totals[0] = area.width();
    totals[1] = area.height();
    m_props->SetChannelBase(base);
    const std::vector<CSkvItem*> selection = view.Selection().Items();
    // One undo step over the forms for every showing of the grid, before
    // its first change; each change marks the node and repaints.
    QPointer<CSvView> viewRef = &view;
    std::vector<CSkvItem*> targets = selection;
    if (selection.size() > 1) {
        m_props->ShowSelectionProperties(selection);
    } else if (form) {
        m_props->ShowFormProperties(form, 0);
    } else {
        m_gridDevice = std::make_unique<CDeviceCtl>(&view.Screen()->Root().Context());
        m_props->ShowFormProperties(m_gridDevice.get(), 1);
        targets.clear();
    }
    m_props->beforeFirstChange = [viewRef, targets] {
        if (!viewRef || !viewRef->Screen() || targets.empty()) return;
        viewRef->Screen()->UndoList().AddUndoAction(CUndoList::kProps, &viewRef->Screen()->Root(),
                                                    nullptr, targets);
    };
    m_props->afterChange = [viewRef, targets] {
        if (!viewRef || targets.empty()) return;
        if (CNode* node = viewRef->Node()) node->SetModified(true);
        viewRef->RedrawImage();
    };
    m_props->ClearModified();
}
