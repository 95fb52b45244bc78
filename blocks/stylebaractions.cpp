// The style bar's ties of the actions and menu blocks: the screens of the
// node for jumps, the user menu of the node selected in the project view,
// and what follows OK or Cancel of the menu block.

#include <algorithm>

#include "blocks/buttonactblock.h"
#include "blocks/menublock.h"
#include "blocks/toolstylebar.h"
#include "items/ctl.h"
#include "items/objectctl.h"
#include "project/node.h"
#include "project/projecttree.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "shell/controlleditemsdlg.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "suite/channelrecords.h"

void CToolStyleBar::SetUpActionBlocks() {
    m_actions = std::make_unique<CButtonActBlock>(this);
    m_menu = std::make_unique<CMenuBlock>(this, *m_actions);
    CSvFrame* frame = m_frame;
    m_actions->screenName = [frame](uint32_t number) {
        const CNode* node = frame ? frame->GetSelectedNode(0) : nullptr;
        if (!node) return QString();
        for (const CScreenGroup& group : node->Groups())
            for (const auto& screen : group.screens)
                if (screen->Number() == number) return screen->Name();
        return QString();
    };
    m_actions->fillJumpDialog = [frame](CScreenJumpDlg& dialog) {
        const CNode* node = frame ? frame->GetSelectedNode(0) : nullptr;
        if (!node) return;
        for (const CScreenGroup& group : node->Groups()) {
            std::vector<JumpScreenChoice> screens;
            for (const auto& screen : group.screens)
                screens.push_back({screen->Number(), screen->Name(), node});
            dialog.groups.emplace_back(group.name, std::move(screens));
        }
        // Without an active view there is no screen to check against.
        const CSvView* view = frame->ActiveView();
        dialog.activeNode = view ? view->Node() : nullptr;
    };
    m_actions->channelIsDiscrete = [frame](uint16_t, uint16_t channel) -> std::optional<bool> {
        const CSvView* view = frame ? frame->ActiveView() : nullptr;
        if (!view || !view->GetEditServices().channelById) return std::nullopt;
        ObjChannelRec record;
        record.channel = channel;
        if (!view->GetEditServices().channelById(record)) return std::nullopt;
        return (record.flags & kChannelDiscrete) != 0;
    };
    m_actions->channelName = [frame](uint16_t, uint16_t channel, int which) {
        // The channel base names the channel; objects and attributes have
        // no names here.
        const CSvView* view = frame ? frame->ActiveView() : nullptr;
        if (which != 1 || !view || !view->GetEditServices().channelById) return QString();
        ObjChannelRec record;
        record.channel = channel;
        if (!view->GetEditServices().channelById(record)) return QString();
        qsizetype length = 0;
        while (length < qsizetype(std::size(record.name)) && record.name[length]) ++length;
        return QString::fromUtf16(record.name, length);
    };
    m_actions->pickControlledItems = [frame](
                                         const std::vector<int32_t>& current,
                                         std::function<void(const std::vector<int32_t>&)> done) {
        CSvView* view = frame ? frame->ActiveView() : nullptr;
        if (!view || !view->Screen()) return;
        CControlledItemsDlg::PickRequest request;
        // The commands name their forms by the identifiers stored with them.
        for (const auto& form : view->Screen()->Root().DynamicChildren())
            if (auto* ctl = dynamic_cast<CCtl*>(form.get());
                ctl && std::find(current.begin(), current.end(), ctl->ItemId()) != current.end())
                request.current.push_back(ctl);
        request.done = [done](uint8_t, const std::vector<CSkvItem*>& chosen) {
            std::vector<int32_t> ids;
            for (const CSkvItem* form : chosen)
                if (auto* ctl = dynamic_cast<const CCtl*>(form)) ids.push_back(ctl->ItemId());
            done(ids);
        };
        view->ControlledItems().TogglePick(std::move(request));
    };
    m_menu->nodeAlive = [frame](const CNode* node) {
        if (!frame || !frame->Document()) return false;
        for (const CProjectTree::Entry& e : frame->Document()->NodeTree().Entries())
            if (e.node.get() == node) return true;
        return false;
    };
    m_menu->finished = [this] {
        HideStyleBar();
        if (m_frame) m_frame->OnCommand(CSvFrame::kCmdSelectItem);
    };
}

void CToolStyleBar::LoadActionBlocks(const BlockLayout& layout, CSkvItem* form, bool loading) {
    if (!layout.Has(BlockId::Actions)) return;
    m_actions->allowAllValueKinds = layout.actionsAllowAllValueKinds;
    m_actions->allowPress = layout.actionsAllowPress;
    if (layout.Has(BlockId::Menu)) {
        m_menu->LoadFromNode(m_frame ? m_frame->GetSelectedNode(0) : nullptr);
        return;
    }
    m_actions->SetTarget(nullptr);
    if (loading)
        if (auto* ctl = dynamic_cast<CCtl*>(form)) m_actions->LoadFrom(*ctl);
}
