/*
 * Owns the eight blocks that edit dynamic forms and routes the style bar's requests to them. The
 * constructor wires the screen reference and video blocks; SetFrameHooks and SetChannelBaseSource
 * supply the free-forms and multilevel bar blocks later. Load copies a form, or starting values
 * for a new one, into blocks the layout contains. ApplyToItem writes a shown block back, checking
 * the form's type by dynamic_cast so that no block writes into a form of another type. The player
 * process is shared by the play and stop hooks and the destructor.
 */
#include "blocks/dynformblocks.h"

#include "blocks/bindingblock.h"
#include "blocks/chattrblock.h"
#include "blocks/freeformsblock.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/multialarmblock.h"
#include "blocks/multibarblock.h"
#include "blocks/rangesblock.h"
#include "blocks/runlineblock.h"
#include "blocks/scaleblocks.h"
#include "blocks/screenrefblock.h"
#include "blocks/thresholdblock.h"
#include "blocks/toolstylebar.h"
#include "blocks/videoblock.h"
#include "forms/graphalarmctl.h"
#include "forms/multialarmctl.h"
#include "forms/multibarctl.h"
#include "forms/runlinectl.h"
#include "forms/screenrefctl.h"
#include "forms/videowin.h"
#include "platform/ui/desktopopen.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "shell/attributenames.h"
#include "shell/screenrefhost.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "suite/channelserver.h"

CDynFormBlocks::CDynFormBlocks(CToolStyleBar* bar)
    : m_multiAlarm(std::make_unique<CMultiAlarmBlock>(bar)),
      m_ranges(std::make_unique<CRangesBlock>(bar)),
      m_threshold(std::make_unique<CThresholdBlock>(bar)),
      m_runLine(std::make_unique<CRunLineBlock>(bar)),
      m_multiBar(std::make_unique<CMultiBarBlock>(bar)),
      m_freeForms(std::make_unique<CFreeFormsBlock>(bar)),
      m_screenRef(std::make_unique<CScreenRefBlock>(bar)),
      m_video(std::make_unique<CVideoBlock>(bar)),
      m_bar(bar) {
    m_screenRef->setObjectName(QStringLiteral("ScreenRefBlock"));
    m_video->setObjectName(QStringLiteral("VideoBlock"));
    SetUpRefVideoBlocks();
    m_freeForms->setObjectName(QStringLiteral("FreeFormsBlock"));
    m_multiBar->setObjectName(QStringLiteral("MultiBarBlock"));
    m_multiAlarm->setObjectName(QStringLiteral("MultiAlarmBlock"));
    m_ranges->setObjectName(QStringLiteral("RangesBlock"));
    m_threshold->setObjectName(QStringLiteral("ThresholdBlock"));
    m_runLine->setObjectName(QStringLiteral("RunLineBlock"));
}

CDynFormBlocks::~CDynFormBlocks() {
    // The body runs before the members are destroyed, so the player is asked to quit while the
    // blocks still exist. The QPointer is null once the process object has been deleted, which
    // skips a player already gone.
    if (m_player) m_player->terminate();
}

void CDynFormBlocks::SetUpRefVideoBlocks() {
    CToolStyleBar* bar = m_bar;
    // Asked for at each call and not stored, so a hook that runs without a bar or before the bar
    // has a frame gets null and gives its empty result.
    const auto frame = [bar]() -> CSvFrame* { return bar ? bar->Frame() : nullptr; };
    CScreenRefBlock::Hooks refs;
    // Screens of the node of the screen the bar edits.
    refs.lookup = [frame](int32_t number) -> std::optional<RefScreenInfo> {
        CSvFrame* f = frame();
        if (!f) return std::nullopt;
        // With no selected screen the search still runs, with 0 in place of the view id.
        const CScreen* selected = f->GetSelectedScreen(0);
        return f->ScreenRefs().FindScreen(selected ? selected->ViewId() : 0, number);
    };
    // Read once, while the hooks are built, whereas the lambdas around it ask for the frame at
    // each call.
    refs.tree = frame() ? frame()->ProjectView() : nullptr;
    refs.activeScreen = [frame]() -> const CScreen* {
        CSvFrame* f = frame();
        return f && f->ActiveView() ? f->ActiveView()->Screen() : nullptr;
    };
    m_screenRef->SetHooks(std::move(refs));
    CVideoBlock::Hooks video;
    video.folders = [frame] {
        CSvFrame* f = frame();
        return f ? ClipFolders{f->Document()->ProjectFolder(), f->Document()->IniFolder()}
                 : ClipFolders();
    };
    video.activeView = [frame]() -> WindowId {
        CSvFrame* f = frame();
        return f && f->ActiveView() ? f->ActiveView()->Id() : 0;
    };
    video.selectionChanged = [frame] {
        if (CSvFrame* f = frame(); f && f->ActiveView())
            f->ActiveView()->OnSelectionChanged(true, true);
    };
    // The desktop's player; the one started before is stopped first.
    video.play = [this](const QString& path, std::function<void()> noPlayer) {
        if (m_player) m_player->terminate();
        // Kept so that the next play, the stop hook and the destructor can reach the process. The
        // QPointer does not own it and turns null when the process is deleted.
        m_player = OpenWithDesktop(path, m_video.get(), std::move(noPlayer));
        return true;
    };
    video.stopPlayer = [this] {
        if (m_player) m_player->terminate();
    };
    m_video->SetHooks(std::move(video));
}

// The bar is dereferenced here and again inside the lambdas, so it must not be null and must
// outlive the hooks. The choice between attributes and binding is made anew at each call.
void CDynFormBlocks::SetFrameHooks(std::function<CScreen*()> screen,
                                   std::function<void()> selectItemTool) {
    CFreeFormsBlock::Hooks hooks;
    hooks.screen = std::move(screen);
    hooks.selectItemTool = std::move(selectItemTool);
    CToolStyleBar* bar = m_bar;
    // On a library object the bar shows the channel-attributes block where
    // the binding block would be.
    const auto attributes = [bar]() -> CAttrBlock* {
        CAttrBlock& attr = bar->MediaObjectBlocks().Attributes();
        return attr.HasControls() ? &attr : nullptr;
    };
    // Exactly one of the two blocks writes the channel data, chosen by the same test as in
    // showBinding, so a form is stored from the block that showed it. The mask is stored in both
    // cases.
    hooks.storeBinding = [bar, attributes](CCtl& form) {
        if (CAttrBlock* attr = attributes())
            attr->ApplyToItem(form);
        else
            bar->BindBlock().ApplyToItem(form);
        bar->MaskBlock().StoreMask(form);
    };
    hooks.showBinding = [bar, attributes](const CCtl& form) {
        if (CAttrBlock* attr = attributes()) {
            attr->LoadFromItem(form);
            attr->RefreshControls();
        } else {
            bar->BindBlock().LoadFromItem(form);
            bar->BindBlock().State().FillObjects();
            bar->BindBlock().RefreshControls();
        }
        bar->MaskBlock().LoadFromItem(form);
        bar->MaskBlock().RefreshControls();
    };
    hooks.bindBlock = &bar->BindBlock();
    // A relink row names the entry's object and channel while the channel
    // base answers, and its attribute from the attribute names.
    hooks.relinkNames = [this] {
        RelinkNames names;
        names.attribute = [](uint8_t code) { return AttrNames().GetAttrNameText(code); };
        // Without a channel base only the attribute names are given; the object and channel
        // functions stay unset.
        if (!m_channelBase || !m_channelBase()) return names;
        // A copy, so the two functions below do not depend on the member, which
        // SetChannelBaseSource can replace. Each asks the source again, because the base that
        // answered above may be gone when a name is looked up.
        const auto source = m_channelBase;
        names.object = [source](uint16_t id) -> std::optional<QString> {
            IChannelBase* base = source();
            ObjectRec object;
            object.number = id;
            if (!base || FAILED(base->GetObjectName(&object))) return std::nullopt;
            return RecordText(object.name);
        };
        names.channel = [source](uint16_t number) -> std::optional<QString> {
            IChannelBase* base = source();
            ObjChannelRec channel;
            channel.channel = number;
            if (!base || FAILED(base->GetChannelById(&channel))) return std::nullopt;
            return RecordText(channel.name);
        };
        return names;
    };
    hooks.prompts = &bar->Prompts();
    m_freeForms->SetHooks(std::move(hooks));
    m_freeForms->ConnectFrame(bar->Frame());
}

void CDynFormBlocks::SetChannelBaseSource(std::function<IChannelBase*()> source) {
    // Copied first and moved second: the other way round this member would be filled from an
    // emptied function and the relink names would lose the base.
    m_channelBase = source;
    m_multiBar->SetChannelBaseSource(std::move(source));
}

void CDynFormBlocks::Detach() {
    // The blocks are owned by unique_ptrs here, but a Qt parent deletes its children too. A block
    // still parented when the bar is destroyed would be deleted a second time by its unique_ptr.
    // The casts give the list one common element type.
    for (CStyleBlock* b :
         {static_cast<CStyleBlock*>(m_multiAlarm.get()), static_cast<CStyleBlock*>(m_ranges.get()),
          static_cast<CStyleBlock*>(m_threshold.get()), static_cast<CStyleBlock*>(m_runLine.get()),
          static_cast<CStyleBlock*>(m_multiBar.get()), static_cast<CStyleBlock*>(m_freeForms.get()),
          static_cast<CStyleBlock*>(m_screenRef.get()), static_cast<CStyleBlock*>(m_video.get())})
        b->setParent(nullptr);
}

CStyleBlock* CDynFormBlocks::Block(BlockId id, const BlockLayout& layout) const {
    switch (id) {
        case BlockId::Alarms:
            // The alarms entry can also be placed with another template. This block does not serve
            // that one, so the answer is null although the id matches.
            return layout.alarmsTemplate == CMultiAlarmBlock::kTemplate ? m_multiAlarm.get()
                                                                        : nullptr;
        case BlockId::Ranges:
            return m_ranges.get();
        case BlockId::Threshold:
            return m_threshold.get();
        case BlockId::RunningLine:
            return m_runLine.get();
        case BlockId::MultiBar:
            return m_multiBar.get();
        case BlockId::FreeForms:
            return m_freeForms.get();
        case BlockId::ScreenRef:
            return m_screenRef.get();
        case BlockId::Video:
            return m_video.get();
        default:
            return nullptr;
    }
}

// A null form stands for a new one. dynamic_cast of null gives null, so the alarm, running line,
// screen reference and video blocks are then not loaded, while the free forms, multilevel bar,
// ranges and threshold get starting values.
void CDynFormBlocks::Load(const BlockLayout& layout, CSkvItem* form) {
    if (layout.Has(BlockId::Alarms) && layout.alarmsTemplate == CMultiAlarmBlock::kTemplate)
        if (auto* alarm = dynamic_cast<CMultiAlarmCtl*>(form)) m_multiAlarm->LoadFromItem(*alarm);
    if (layout.Has(BlockId::RunningLine))
        if (auto* line = dynamic_cast<CRunLineCtl*>(form)) m_runLine->LoadFromItem(*line);
    if (layout.Has(BlockId::ScreenRef))
        if (auto* reference = dynamic_cast<CScreenRefCtl*>(form))
            m_screenRef->LoadFromItem(*reference);
    if (layout.Has(BlockId::Video))
        if (auto* video = dynamic_cast<CVideoWin*>(form)) m_video->LoadFromItem(*video);
    if (layout.Has(BlockId::FreeForms) && !form)
        m_freeForms->Load(FreeFormKindOfVariant(m_bar->Choices().freeFormKind));
    if (layout.Has(BlockId::MultiBar)) {
        if (auto* bar = dynamic_cast<CMultiBarCtl*>(form))
            m_multiBar->LoadFromItem(*bar);
        else if (!form) {
            // A new bar is bound through its layers alone: a binding of
            // its own would name channel 0, which the base may lack.
            CMultiBarCtl fresh;
            fresh.SetChannel(CCtl::kNoChannel);
            m_multiBar->LoadFromItem(fresh);
        }
    }
    // Ranges and threshold both edit the graphic alarm. The result is null for a new form and for
    // a form of another type, and in both cases the blocks start anew.
    auto* graph = dynamic_cast<CGraphAlarmCtl*>(form);
    if (layout.Has(BlockId::Ranges)) {
        m_ranges->SetSelectedForm(graph != nullptr);
        if (graph)
            m_ranges->LoadFromItem(*graph);
        else
            m_ranges->StartNew(layout.rangesTemplate == CRangesBlock::kPictures
                                   ? CGraphAlarmCtl::kModePicture
                                   : CGraphAlarmCtl::kModeDirectText);
    }
    if (layout.Has(BlockId::Threshold)) {
        if (graph) {
            m_threshold->LoadFromItem(*graph);
        } else {
            const uint16_t t = layout.thresholdTemplate;
            // The mode is combined from flags: two states first, then picture or direct text, then
            // the bit test for the two bit templates. kPicturesBits, for example, gives
            // kModeTwoStates | kModePicture | kModeBitTest.
            uint16_t mode = CGraphAlarmCtl::kModeTwoStates;
            mode |= (t == CThresholdBlock::kPictures || t == CThresholdBlock::kPicturesBits)
                        ? CGraphAlarmCtl::kModePicture
                        : CGraphAlarmCtl::kModeDirectText;
            if (t == CThresholdBlock::kPicturesBits || t == CThresholdBlock::kTextsBits)
                mode |= CGraphAlarmCtl::kModeBitTest;
            m_threshold->StartNew(mode);
        }
    }
}

// False and nullopt differ: false means that the block is kept here but has no controls at the
// moment, nullopt that the caller has to look elsewhere.
std::optional<bool> CDynFormBlocks::HasBlock(StyleBlock block) const {
    switch (block) {
        case StyleBlock::MultiAlarm:
            return m_multiAlarm->HasControls();
        // The graphic alarm's writer asks for one of the two by the form's
        // mode; the one shown answers for both.
        case StyleBlock::Ranges:
        case StyleBlock::Threshold:
            return m_ranges->HasControls() || m_threshold->HasControls();
        case StyleBlock::RunningLine:
            return m_runLine->HasControls();
        case StyleBlock::MultiBar:
            return m_multiBar->HasControls();
        case StyleBlock::ScreenRef:
            return m_screenRef->HasControls();
        case StyleBlock::Video:
            return m_video->HasControls();
        default:
            return std::nullopt;
    }
}

// The result tells whether the block belongs here, not whether anything was written: a form of the
// wrong type also gives true and stays unchanged.
bool CDynFormBlocks::ApplyToItem(StyleBlock block, CSkvItem& form) {
    switch (block) {
        case StyleBlock::MultiAlarm:
            if (auto* alarm = dynamic_cast<CMultiAlarmCtl*>(&form))
                m_multiAlarm->ApplyToItem(*alarm);
            return true;
        case StyleBlock::Ranges:
        case StyleBlock::Threshold:
            // Whichever of the two is shown writes the form; the other one
            // holds nothing of it.
            if (auto* graph = dynamic_cast<CGraphAlarmCtl*>(&form)) {
                // The controls decide and not the requested value: a request for Ranges is still
                // written by the threshold block when that is the one shown. With neither shown
                // the form stays as it was.
                if (m_threshold->HasControls())
                    m_threshold->ApplyToItem(*graph);
                else if (m_ranges->HasControls())
                    m_ranges->ApplyToItem(*graph);
            }
            return true;
        case StyleBlock::RunningLine:
            if (auto* line = dynamic_cast<CRunLineCtl*>(&form)) m_runLine->ApplyToItem(*line);
            return true;
        case StyleBlock::MultiBar:
            if (auto* bar = dynamic_cast<CMultiBarCtl*>(&form)) m_multiBar->ApplyToItem(*bar);
            return true;
        case StyleBlock::ScreenRef:
            if (auto* reference = dynamic_cast<CScreenRefCtl*>(&form))
                m_screenRef->ApplyToItem(*reference);
            return true;
        case StyleBlock::Video:
            if (auto* video = dynamic_cast<CVideoWin*>(&form)) m_video->ApplyToItem(*video);
            return true;
        default:
            return false;
    }
}
