// The style bar's ties of the actions and menu blocks: the screens of the
// node for jumps, the user menu of the node selected in the project view,
// and what follows OK or Cancel of the menu block.

#include <algorithm>

#include "blocks/bindingblock.h"
#include "blocks/buttonactblock.h"
#include "blocks/menublock.h"
#include "blocks/relinkdlgs.h"
#include "blocks/toolstylebar.h"
#include "forms/freeforms.h"
#include "items/ctl.h"
#include "items/objectctl.h"
#include "project/node.h"
#include "project/projecttree.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "shell/controlleditemsdlg.h"
#include "shell/serverchannelaccess.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "suite/channelrecords.h"

namespace {

// The channel access of the screen in the active view.
CServerChannelAccess* ActiveChannelAccess(CSvFrame* frame) {
    // Any link may be missing: the frame, its active view, the view's screen. The cast also gives
    // null when the screen's channels are of another class, so callers have a single null to test.
    const CSvView* view = frame ? frame->ActiveView() : nullptr;
    if (!view || !view->Screen()) return nullptr;
    return dynamic_cast<CServerChannelAccess*>(view->Screen()->Root().Context().Channels());
}

// The pointer is looked up anew on each call and so follows the active view; callers here use it
// at once and don't keep it.
IChannelBase* ActiveChannelBase(CSvFrame* frame) {
    CServerChannelAccess* access = ActiveChannelAccess(frame);
    return access ? access->Base() : nullptr;
}

IChannelValue* ActiveChannelValues(CSvFrame* frame) {
    CServerChannelAccess* access = ActiveChannelAccess(frame);
    return access ? access->Values() : nullptr;
}

}  // namespace

// Makes the two blocks and fills in their callbacks. It has to run before LoadActionBlocks, which
// uses both blocks without a null test. The actions block comes first because the menu block is
// given a reference to it. The callbacks look up the node, view or document when they are called,
// so a change of selection needs no new set-up.
void CToolStyleBar::SetUpActionBlocks() {
    m_actions = std::make_unique<CButtonActBlock>(this);
    m_menu = std::make_unique<CMenuBlock>(this, *m_actions);
    // Lambdas that capture this copy keep the frame known at set-up, while those that capture the
    // bar read m_frame at the time of the call.
    CSvFrame* frame = m_frame;
    m_actions->screenName = [frame](uint32_t number) {
        const CNode* node = frame ? frame->GetSelectedNode(0) : nullptr;
        if (!node) return QString();
        // Groups are searched in order and the first screen with the number wins; an unknown
        // number gives an empty name.
        for (const CScreenGroup& group : node->Groups())
            for (const auto& screen : group.screens)
                if (screen->Number() == number) return screen->Name();
        return QString();
    };
    m_actions->fillJumpDialog = [frame](CScreenJumpDlg& dialog) {
        const CNode* node = frame ? frame->GetSelectedNode(0) : nullptr;
        if (!node) return;
        // Groups without screens are added too. A node was found, so frame is known to be non-null
        // from here on.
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
    // An empty optional means the answer is unknown, which differs from false, a channel found
    // without the discrete flag. The source id plays no part in the lookup.
    m_actions->channelIsDiscrete = [frame](uint16_t, uint16_t channel) -> std::optional<bool> {
        const CSvView* view = frame ? frame->ActiveView() : nullptr;
        if (!view || !view->GetEditServices().channelById) return std::nullopt;
        ObjChannelRec record;
        record.channel = channel;
        if (!view->GetEditServices().channelById(record)) return std::nullopt;
        return (record.flags & kChannelDiscrete) != 0;
    };
    // The argument which picks the name: 0 the object, 1 the channel, 2 the attribute. Each case
    // fills in one key field, lets the base complete the record and turns a failed call into an
    // empty string.
    m_actions->channelName = [frame](uint16_t sourceId, uint16_t channel, uint8_t attribute,
                                     int which) {
        IChannelBase* base = ActiveChannelBase(frame);
        if (!base) return QString();
        switch (which) {
            case 0: {
                ObjectRec object;
                object.number = sourceId;
                return ServerSucceeded(base->GetObjectName(&object)) ? RecordText(object.name)
                                                                     : QString();
            }
            case 1: {
                ObjChannelRec record;
                record.channel = channel;
                return ServerSucceeded(base->GetChannelById(&record)) ? RecordText(record.name)
                                                                      : QString();
            }
            case 2: {
                AttributeRec record;
                record.code = attribute;
                return ServerSucceeded(base->GetAttributeName(&record)) ? RecordText(record.name)
                                                                        : QString();
            }
            default:
                return QString();
        }
    };
    m_actions->userMessages = [frame] {
        // The dictionary of the channel base the active screen works with;
        // none without it, or when the server cannot give it.
        std::vector<UserMessage> out;
        // Stays null without a values object; the test below covers that case together with a
        // missing interface.
        ComPtr<IUserMessages> messages;
        if (IChannelValue* values = ActiveChannelValues(frame))
            messages = ComPtr<IChannelValue>(values).As<IUserMessages>();
        std::vector<UserMessageRec> records;
        if (!messages || !ServerSucceeded(messages->GetUserMessages(&records))) return out;
        for (const UserMessageRec& r : records)
            out.push_back({QChar(r.messageClass), RecordText(r.text)});
        return out;
    };
    // The binding block is lent to "Select a Channel" only while the bar
    // shows it (node screens); elsewhere the chooser is not offered.
    m_actions->canChooseChannel = [this] {
        return m_bind && m_bind->HasControls() &&
               std::find(m_placed.begin(), m_placed.end(), m_bind.get()) != m_placed.end();
    };
    // Returns true only after the dialog was accepted; otherwise the caller's binding is left as
    // it was.
    m_actions->chooseChannel = [this](ChannelBinding& binding) {
        // "Select a Channel" with the binding block, as the free forms do.
        if (!m_actions->canChooseChannel()) return false;
        CBindBlock* block = m_bind.get();
        CSelectChannelDlg::Hooks hooks;
        hooks.block = block;
        // The block reads and writes its binding through a form, so a temporary free link form
        // carries the value out here, and in again in the show hook.
        hooks.read = [block] {
            CFreeLinkCtl temp;
            block->StoreBinding(temp);
            return temp.Binding();
        };
        hooks.show = [block](const ChannelBinding& b) {
            CFreeLinkCtl temp;
            temp.SetBinding(b, false);
            block->LoadFromItem(temp);
            // The object list is filled after the binding is loaded and before the controls are
            // refreshed, so the refresh comes last.
            block->State().FillObjects();
            block->RefreshControls();
        };
        CSelectChannelDlg select(hooks, 0);
        select.editing = true;
        select.Binding() = binding;
        if (!Prompts().RunModal(select)) return false;
        binding = select.Binding();
        return true;
    };
    // The choice comes back through done, which is handed on with the request. Without an active
    // screen the function returns and done is not called.
    m_actions->pickControlledItems = [frame](
                                         const std::vector<int32_t>& current,
                                         std::function<void(const std::vector<int32_t>&)> done) {
        CSvView* view = frame ? frame->ActiveView() : nullptr;
        if (!view || !view->Screen()) return;
        CControlledItemsDlg::PickRequest request =
            CControlledItemsDlg::ByItemIds(view->Screen()->Root(), current, std::move(done));
        view->ControlledItems().TogglePick(std::move(request));
    };
    // Compares addresses only and doesn't look into node, so a pointer to a node that has since
    // been deleted can be asked about.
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

// A layout without the Actions block leaves both blocks untouched, even if it has a Menu block.
// The two permissions are set before the branch, so they hold for the menu as well as for a single
// form.
void CToolStyleBar::LoadActionBlocks(const BlockLayout& layout, CSkvItem* form, bool loading) {
    if (!layout.Has(BlockId::Actions)) return;
    m_actions->allowAllValueKinds = layout.actionsAllowAllValueKinds;
    m_actions->allowPress = layout.actionsAllowPress;
    if (layout.Has(BlockId::Menu)) {
        // The menu's content comes from the selected node and not from form, hence the early
        // return; without a frame the block is given a null node.
        m_menu->LoadFromNode(m_frame ? m_frame->GetSelectedNode(0) : nullptr);
        return;
    }
    m_actions->SetTarget(nullptr);
    // When loading is false the block keeps the action values it has. The cast skips a null form
    // and forms that are not a CCtl.
    if (loading)
        if (auto* ctl = dynamic_cast<CCtl*>(form)) m_actions->LoadFrom(ctl->ActionFace());
}
