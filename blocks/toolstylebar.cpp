/*
 * Builds the column of setting blocks and moves values between these blocks, the tool choices in
 * m_choices and the selected form. A tool, a popup choice or a selection ends in
 * ShowBlocksForType, which gets a layout for the type, fills the blocks and stacks them into
 * m_placed. Apply goes the other way through the frame, and ApplyToItem, ApplyBinding and the
 * small getters hand out what the blocks hold. Blocks live as long as the bar; only their controls
 * come and go. The flags m_applying, m_asking and m_converting change what a call does while one
 * of these paths is still under way.
 */
#include "blocks/toolstylebar.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <algorithm>

#include "blocks/bindingblock.h"
#include "blocks/blinkcolorblock.h"
#include "blocks/buttonactblock.h"
#include "blocks/condblocks.h"
#include "blocks/dynblock.h"
#include "blocks/dynformblocks.h"
#include "blocks/formsteps.h"
#include "blocks/lineblocks.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/menublock.h"
#include "blocks/propgridblock.h"
#include "blocks/scaleblocks.h"
#include "blocks/shapeconversion.h"
#include "blocks/styleblock.h"
#include "blocks/trends/trendblocks.h"
#include "forms/buttonctl.h"
#include "forms/coloralarmctl.h"
#include "forms/devicesctl.h"
#include "forms/dyntextctl.h"
#include "forms/graphalarmctl.h"
#include "forms/trends/trendctl.h"
#include "items/frameitem.h"
#include "items/metafileitem.h"
#include "items/objectctl.h"
#include "items/polylineitem.h"
#include "items/skvitem.h"
#include "items/textitem.h"
#include "items/winctl.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "platform/ui/retirewidget.h"
#include "platform/ui/stringtable.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "shell/boatframe.h"
#include "shell/formtools.h"
#include "shell/popupgrid.h"
#include "shell/serverchannelaccess.h"
#include "shell/svframe.h"
#include "shell/svview.h"

namespace {

// The table that String() reads, shared by all bars and not owned here. The constructor sets it
// and the destructor of a bar with the same table clears it.
const CStringTable* g_strings = nullptr;

// Prompts that answer nothing, for a bar made without any.
class SilentPrompts : public IPrompts {
public:
    // The answer No means that the question in ApplyOrAskChanges drops the changes instead of
    // applying them.
    PromptAnswer Message(const QString&, const QString&, PromptButtons, PromptIcon) override {
        return PromptAnswer::No;
    }
    bool RunModal(IModalDialog&) override { return false; }
    void Beep() override {}
};

// Selecting a single form of this kind leaves the blocks as they are, since SelectionChanged skips
// the rebuild for it.
constexpr ItemKind kKindActiveX = 240;

}  // namespace

// Collects what the layout needs to know about a form, so that the layout function can work
// without the form classes. The tests are separate and not an else chain; a fact whose cast fails
// keeps the default of BlockFormFacts.
BlockFormFacts FormFactsOf(const CSkvItem& form) {
    BlockFormFacts f;
    if (const auto* poly = dynamic_cast<const CPolylineItem*>(&form))
        f.fillStyleByte = poly->FillStyle();
    if (const auto* object = dynamic_cast<const CObjectCtl*>(&form)) {
        f.objectType = object->ObjectKind();
        f.objectArguments = int(object->Arguments().size());
    }
    if (const auto* alarm = dynamic_cast<const CColorAlarmCtl*>(&form))
        f.alarmKind = alarm->AlarmKind();
    // The mode word decides between the ranges and threshold blocks.
    if (const auto* graph = dynamic_cast<const CGraphAlarmCtl*>(&form))
        f.graphicAlarmFlags = graph->Mode();
    f.activeX = form.GetKind() == kKindActiveX;
    // The class alone is not enough: a metafile item without an entry counts as having no media.
    if (const auto* metafile = dynamic_cast<const CEmfRefItem*>(&form))
        f.hasMedia = metafile->Entry() != nullptr;
    if (const auto* button = dynamic_cast<const CButtonWin*>(&form))
        f.textButton = !CButtonWin::IsImageType(button->Type());
    // A discrete trend gives 2 and any other trend 0; forms that are no trend keep the default.
    if (const auto* trend = dynamic_cast<const CTrendCtl*>(&form))
        f.trendKind = trend->IsDiscrete() ? 2 : 0;
    return f;
}

// The bar keeps only the addresses of the prompts and the string table, so both must outlive it.
// The bar is made as a child of the frame's host widget, and the form style steps get a pointer to
// the same bar.
CToolStyleBar* AttachStyleBar(CSvFrame& frame, IPrompts& prompts, const CStringTable& strings) {
    auto* bar =
        new CToolStyleBar(&frame, &frame.DrawAttrStore(), &prompts, &strings, frame.StyleBarHost());
    frame.SetStyleBar(bar, bar);
    frame.SetFormStyleSteps(new CFormStyleSteps(bar));
    return bar;
}

// Makes the blocks once and without controls; PlaceBlock builds the controls each time a type is
// shown. The frame, prompts and strings may be null, and the methods check for that or fall back.
CToolStyleBar::CToolStyleBar(CSvFrame* frame, DrawAttributes* attributes, IPrompts* prompts,
                             const CStringTable* strings, QWidget* parent)
    : QScrollArea(parent),
      m_frame(frame),
      m_prompts(prompts),
      m_strings(strings),
      m_choices(attributes) {
    setObjectName(QStringLiteral("CToolStyleBar"));
    // Set before the blocks are made, so a block that asks String() for a text in its constructor
    // already gets it from this table.
    if (strings) g_strings = strings;
    setFrameShape(QFrame::NoFrame);
    // Room for one block plus the vertical scroll bar, so that a long column does not also need a
    // horizontal one.
    setMinimumWidth(kBlockWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) +
                    2 * frameWidth());
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("StyleBarBlocks"));
    setWidget(m_content);
    // The content keeps the size that ShowBlocksForType gives it from the summed block sizes; a
    // resizable widget would be stretched to the viewport instead.
    setWidgetResizable(false);
    m_popup = new CPopupGrid(this);
    m_popup->setObjectName(QStringLiteral("StylePopup"));
    // Popup pictures are drawn at twice their size, so 16 by 16 becomes 32 by 32. A missing
    // picture is passed on as it is, since there is nothing to scale.
    m_popup->SetImageProvider([](uint16_t id) {
        const QImage picture = ButtonPicture(StyleBitmap(id));
        return picture.isNull() ? picture : picture.scaled(picture.size() * 2);
    });
    // A choice goes to the block that opened the popup. When the bar itself is the owner the cast
    // gives null, and the choice is handled as a style command.
    connect(m_popup, &CPopupGrid::Chosen, this, [this](uint16_t button, uint16_t cell) {
        if (auto* block = qobject_cast<CStyleBlock*>(m_popupOwner.data()))
            block->OnPopupChoice(button, cell);
        else
            OnStyleCommand(button, cell);
    });
    m_line = std::make_unique<CLineBlock>(this);
    m_pen = std::make_unique<CPenBlock>(this);
    m_fill = std::make_unique<CFillBlock>(CFillBlock::kTemplate, this);
    m_text = std::make_unique<CTextBlock>(CTextBlock::kOneLine, this);
    m_tooltip = std::make_unique<CTextBlock>(CTextBlock::kTooltip, this);
    m_barFill = std::make_unique<CBarFillBlock>(this);
    m_barFill->SetHooks(BarsFillHooks());
    m_line->setObjectName(QStringLiteral("LineBlock"));
    m_pen->setObjectName(QStringLiteral("PenBlock"));
    m_fill->setObjectName(QStringLiteral("FillBlock"));
    m_text->setObjectName(QStringLiteral("TextBlock"));
    m_tooltip->setObjectName(QStringLiteral("TooltipBlock"));
    m_barFill->setObjectName(QStringLiteral("BarFillBlock"));
    m_bind = std::make_unique<CBindBlock>(this);
    // The base is looked up at each call and not stored, because the selected screen changes while
    // the block lives on.
    m_bind->SetChannelBaseSource([this] { return SelectedChannelBase(); });
    m_blink = std::make_unique<CBlinkColorBlock>(this);
    m_cond = std::make_unique<CCondBlock>(this);
    m_condEx = std::make_unique<CCondBlockEx>(this);
    m_scale = std::make_unique<CScaleRangeBlock>(this);
    m_bevel = std::make_unique<CBevelBlock>(this);
    m_mask = std::make_unique<CMaskBlock>(this);
    m_orient = std::make_unique<COrientBlock>(this);
    m_bind->setObjectName(QStringLiteral("BindBlock"));
    m_blink->setObjectName(QStringLiteral("BlinkColorBlock"));
    m_cond->setObjectName(QStringLiteral("CondBlock"));
    m_condEx->setObjectName(QStringLiteral("CondBlockEx"));
    m_scale->setObjectName(QStringLiteral("ScaleRangeBlock"));
    m_bevel->setObjectName(QStringLiteral("BevelBlock"));
    m_mask->setObjectName(QStringLiteral("MaskBlock"));
    m_orient->setObjectName(QStringLiteral("OrientBlock"));
    SetUpActionBlocks();
    m_props = std::make_unique<CPropsBlock>(this);
    m_props->setObjectName(QStringLiteral("PropsBlock"));
    m_dyn = std::make_unique<CDynBlock>(this);
    m_dyn->setObjectName(QStringLiteral("DynBlock"));
    m_mediaObject = std::make_unique<CMediaObjectBlocks>(this, frame);
    m_dynForms = std::make_unique<CDynFormBlocks>(this);
    m_dynForms->SetChannelBaseSource([this] { return SelectedChannelBase(); });
    m_dynForms->SetFrameHooks(
        [this] { return m_frame ? m_frame->GetSelectedScreen(0) : nullptr; },
        [this] {
            if (!m_frame) return;
            QPointer<CSvFrame> frame(m_frame);
            // Queued, so the command starts only after the calling block's handler has returned
            // and may then take that block's controls away. Qt drops the call if the bar is gone
            // by then, and the QPointer covers a frame that is gone.
            QMetaObject::invokeMethod(
                this,
                [frame] {
                    if (frame) frame->Actions()->Action(CSvFrame::kCmdSelectItem)->trigger();
                },
                Qt::QueuedConnection);
        });
    m_trends = std::make_unique<CTrendBlocks>(this);
    m_trends->SetSources([this] { return SelectedChannelBase(); },
                         [this] { return m_frame ? m_frame->GetSelectedScreen(0) : nullptr; });
    hide();
}

// If a later bar has put its own table into g_strings, the comparison fails and that table stays
// in use.
CToolStyleBar::~CToolStyleBar() {
    // The table goes with the application that made this bar.
    if (m_strings && g_strings == m_strings) g_strings = nullptr;
    // The blocks are children of the content while shown: they go first,
    // as objects of the bar, not as widgets.
    for (CStyleBlock* b :
         {static_cast<CStyleBlock*>(m_line.get()), static_cast<CStyleBlock*>(m_pen.get()),
          static_cast<CStyleBlock*>(m_fill.get()), static_cast<CStyleBlock*>(m_text.get()),
          static_cast<CStyleBlock*>(m_tooltip.get()), static_cast<CStyleBlock*>(m_barFill.get()),
          static_cast<CStyleBlock*>(m_bind.get()), static_cast<CStyleBlock*>(m_blink.get()),
          static_cast<CStyleBlock*>(m_cond.get()), static_cast<CStyleBlock*>(m_condEx.get()),
          static_cast<CStyleBlock*>(m_scale.get()), static_cast<CStyleBlock*>(m_bevel.get()),
          static_cast<CStyleBlock*>(m_mask.get()), static_cast<CStyleBlock*>(m_orient.get()),
          static_cast<CStyleBlock*>(m_props.get()), static_cast<CStyleBlock*>(m_dyn.get())})
        b->setParent(nullptr);
    // These two are made in SetUpActionBlocks and are taken out of the content for the same reason
    // as the blocks above.
    m_actions->setParent(nullptr);
    m_menu->setParent(nullptr);
    m_dynForms->Detach();
    m_trends->Detach();
}

// Works without any bar: when no table is set, a default one is built on first use and kept for
// the rest of the run.
QString CToolStyleBar::String(uint32_t id) {
    static const CStringTable english;
    return (g_strings ? g_strings : &english)->Text(id);
}

// Gives a usable object even when the bar was made without prompts, so callers need no null check.
IPrompts& CToolStyleBar::Prompts() const {
    static SilentPrompts silent;
    return m_prompts ? *m_prompts : silent;
}

// Finds the block object for an id, whether or not it has controls now. Ids not named here, such
// as Alarms, are passed to the media and object blocks. The result can be null, and
// ShowBlocksForType then asks the dynamic forms and the trends.
CStyleBlock* CToolStyleBar::Block(BlockId id) const {
    switch (id) {
        case BlockId::Line:
            return m_line.get();
        case BlockId::Pen:
            return m_pen.get();
        case BlockId::Fill:
            return m_fill.get();
        case BlockId::Text:
            return m_text.get();
        case BlockId::Tooltip:
            return m_tooltip.get();
        case BlockId::BarFill:
            return m_barFill.get();
        case BlockId::Binding:
            // On library objects and blocks the channel attributes block binds.
            if (ScreenKind() != 0) return m_mediaObject->Block(id);
            return m_bind.get();
        case BlockId::BlinkColor:
            return m_blink.get();
        case BlockId::ScaleRange:
            return m_scale.get();
        case BlockId::Bevel:
            return m_bevel.get();
        case BlockId::Mask:
            return m_mask.get();
        case BlockId::Orientation:
            return m_orient.get();
        case BlockId::Actions:
            return m_actions.get();
        case BlockId::Menu:
            return m_menu.get();
        case BlockId::PropertyGrid:
            return m_props.get();
        case BlockId::Dynamics:
            return m_dyn.get();
        default:
            return m_mediaObject->Block(id);
    }
}

// ----- choices and popups -----

void CToolStyleBar::OnStyleCommand(uint16_t id, uint16_t command) {
    // The choice is stored in any case; an empty result means that the shown blocks need no
    // rebuild.
    const std::optional<uint16_t> type = m_choices.OnStyleCommand(id, command);
    // The variant of a tool that is not the current one (the frame sets the
    // free-form choice back for library screens) is only stored.
    if (!type || !m_frame) return;
    if (IsFormTool(CommandId(id)) && m_frame->CurrentTool() != int(id)) return;
    // No form and no Apply button: these are settings for a form still to be drawn.
    ShowBlocksForType(*type, false, nullptr);
}

// Opens the grid of variants for a button unless a popup is already open. The point is in screen
// coordinates and the popup opens 30 pixels below it, so (100, 200) becomes (100, 230). Without a
// point the bar's own top left corner is used.
void CToolStyleBar::ShowStylePopup(uint16_t buttonId, QWidget* owner, const QPoint* at) {
    if (m_popup->IsOpen()) return;
    if (const std::optional<StylePopupCells> cells = PopupCellsOf(buttonId)) {
        m_popupCells = *cells;
        m_popupButton = buttonId;
    } else {
        m_popupCells.rows = 1;
    }
    QPoint topLeft = at ? *at : mapToGlobal(QPoint(0, 0));
    topLeft.ry() += 30;
    // Must be set before Open, because the Chosen handler uses it to decide who gets the choice.
    // Without an owner the bar takes it.
    m_popupOwner = owner ? owner : this;
    m_popup->Open(m_popupButton, m_popupCells.cells, m_popupCells.rows, topLeft);
}

// Asks the placed blocks from top to bottom; the first one with a default size decides, and the
// size is also kept in m_newFormSize. False means that no block has a size to offer, or that tool
// 203 is active.
bool CToolStyleBar::GetNewFormSize(int size[2]) {
    if (m_frame && m_frame->CurrentTool() == 203) return false;
    for (CStyleBlock* b : m_placed)
        if (b->GetDefaultSize(size)) {
            m_newFormSize[0] = size[0];
            m_newFormSize[1] = size[1];
            return true;
        }
    return false;
}

std::optional<CSize> CToolStyleBar::NewFormSize() {
    int size[2] = {0, 0};
    if (!GetNewFormSize(size)) return std::nullopt;
    return CSize(size[0], size[1]);
}

// ----- blocks -----

int CToolStyleBar::ScreenKind() const {
    // Without a selected screen the answer is 0, the same as for a node screen, so Block() then
    // picks the ordinary binding block.
    const CScreen* screen = m_frame ? m_frame->GetSelectedScreen(0) : nullptr;
    return screen ? screen->Kind() : 0;
}

// Null when no screen is selected or when its channels are not reached through
// CServerChannelAccess, so callers must be ready for null.
IChannelBase* CToolStyleBar::SelectedChannelBase() const {
    CScreen* screen = m_frame ? m_frame->GetSelectedScreen(0) : nullptr;
    if (!screen) return nullptr;
    auto* access = dynamic_cast<CServerChannelAccess*>(screen->Root().Context().Channels());
    return access ? access->Base() : nullptr;
}

// ShowBlocksForType places at most one of the two for the Alarms id, so the one with controls is
// the one in use. Null when neither is shown.
CCondBlock* CToolStyleBar::ShownCondBlock() const {
    if (m_cond->HasControls()) return m_cond.get();
    if (m_condEx->HasControls()) return m_condEx.get();
    return nullptr;
}

// Fills the value blocks before their controls are built. With a null form they are prepared for a
// new form. With a form they read its values, except while Apply runs: loading is then false, so
// the old values of the form are not read over the user's edits.
void CToolStyleBar::LoadValueBlocks(const BlockLayout& layout, const BlockFormFacts* facts,
                                    CSkvItem* form) {
    const bool loading = form && !m_applying;
    auto* ctl = loading ? dynamic_cast<CCtl*>(form) : nullptr;
    if (layout.Has(BlockId::Binding)) {
        CBindState& bind = m_bind->State();
        bind.showShowCheck = layout.bindingShowsCheck;
        // Only a loaded form whose layout also has the Object block restricts the binding; in
        // every other case a restriction left from an earlier form is reset to 0.
        bind.restriction = loading && facts && layout.Has(BlockId::Object) ? facts->objectType : 0;
        if (ctl && layout.bindingTemplate == CBindBlock::kTemplate)
            m_bind->LoadFromItem(*ctl);
        else if (!loading)
            bind.ForNewForm();
        // The mask shown is the form's: applying writes it back.
        if (ctl && layout.Has(BlockId::Mask)) m_mask->LoadFromItem(*ctl);
    }
    if (layout.Has(BlockId::BlinkColor)) {
        auto* text = loading ? dynamic_cast<CCtlText*>(form) : nullptr;
        if (text)
            m_blink->LoadFromItem(*text);
        else if (!form) {
            // Only a new form starts from the tool's fill colour. When a form is given but not
            // loaded, as during Apply, the block keeps its own background.
            m_blink->State().background = m_choices.GetFillColor();
            m_blink->State().ForNewForm();
        }
    }
    // Template 3008 is neither of the two condition blocks, so nothing is loaded into them for it.
    if (layout.Has(BlockId::Alarms) && layout.alarmsTemplate != 3008) {
        CCondBlock& cond = layout.conditionExtended ? *m_condEx : *m_cond;
        auto* alarm = loading ? dynamic_cast<CColorAlarmCtl*>(form) : nullptr;
        // The tabs follow the kind of the alarm being edited.
        if (!layout.conditionExtended)
            cond.State().alarmKind = alarm ? alarm->AlarmKind() : m_choices.GetColorAlarmKind();
        if (alarm) cond.LoadFromItem(*alarm);
    }
    // ctl is null for a new form, so nothing is reset here and the block keeps the values it last
    // held.
    if (layout.Has(BlockId::ScaleRange) && ctl) m_scale->LoadFromItem(*ctl);
    if (layout.Has(BlockId::Bevel)) {
        if (auto* frame = loading ? dynamic_cast<CFrameItem*>(form) : nullptr)
            m_bevel->LoadFromItem(*frame);
        // The frame variant is the tool's choice for a new form only: a
        // frame being edited keeps its own.
        if (!form) m_bevel->State().SetFlag(CBevelState::kFlagVariant, layout.bevelFlag0);
    }
    if (layout.Has(BlockId::Orientation) && loading) m_orient->LoadFromItem(*form);
    // Both groups are called for a new form, with null, and for a form being loaded. They are
    // skipped only when a form is given during Apply, so that its values do not replace the edited
    // ones.
    if (!form || loading) m_dynForms->Load(layout, loading ? form : nullptr);
    if (!form || loading) m_trends->Load(layout, loading ? form : nullptr);
}

// Removes the controls but not the block objects. Emptying m_placed matters too, since the checks
// for changed and invalid blocks and the menu test go by this list.
void CToolStyleBar::DestroyBlocks() {
    for (CStyleBlock* b : m_placed) b->DestroyControls();
    m_placed.clear();
    // Apply itself shows the blocks anew.
    RetireWidget(m_applyButton);
    // ApplyOrAskChanges takes a button that is not null as a sign that the blocks can be applied.
    m_applyButton = nullptr;
}

// Builds one block under those already placed. totals holds the widest width and the height so
// far: after blocks of 180 by 60 and 200 by 40 it is 200 and 100, and the second block sits at y
// 60. On failure totals and m_placed are left untouched.
bool CToolStyleBar::PlaceBlock(CStyleBlock* block, uint16_t templateId, int totals[2]) {
    // The palette goes in before CreateControls, so the controls are built with the colours of the
    // selected node.
    if (m_frame)
        if (const CNode* node = m_frame->GetSelectedNode(0)) block->SetPalette(node->Palette());
    if (!block->CreateControls(templateId, m_content)) return false;
    block->move(0, totals[1]);
    totals[0] = std::max(totals[0], block->width());
    totals[1] += block->height();
    // Building and filling controls may count as a change. A block starts clean here, so that
    // later questions concern only what the user did.
    block->ClearModified();
    m_placed.push_back(block);
    return true;
}

// Copies the attributes named by layout.loads out of the form. Most go into the shared tool
// choices, so looking at a form also changes them: the pen colour read here is what
// ShowBlocksForType later gives the pen block for a new form.
void CToolStyleBar::LoadFromForm(const BlockLayout& layout, CSkvItem& form) {
    const uint32_t loads = layout.loads;
    if (loads & kLoadPenColor) {
        m_choices.SetPenColor(form.GetColorIndex(true));
        m_pen->SetColor(form.GetColorIndex(true));
    }
    // This flag changes the pen block alone and leaves the tool's pen colour as it was.
    if (loads & kLoadPenBlockColor) m_pen->SetColor(form.GetColorIndex(true));
    if (loads & kLoadFillColor) m_choices.SetFillColor(form.GetColorIndex(false));
    if (loads & kLoadPen) {
        m_choices.LineWidthToCommand(form.LineWidth());
        m_choices.SetPenStyle(form.LineStyle());
    }
    // The getters here and below return null for a form without that attribute, and the choice
    // then keeps its value.
    if (loads & kLoadFillStyle)
        if (uint8_t* fill = form.GetStyleByte()) m_choices.SetFillStyle(*fill);
    if (loads & kLoadFont)
        if (LOGFONT* font = form.GetFontRecord()) m_choices.GetFontRecord() = *font;
    if (loads & kLoadJustify)
        if (uint16_t* justify = form.GetJustification()) m_choices.SetTextJustify(*justify);
    // A form that is neither a text nor a window with a caption leaves the text empty, as
    // ShowBlocksForType has cleared it before.
    if (loads & kLoadText) {
        if (auto* text = dynamic_cast<CText*>(&form))
            m_text->SetText(text->Text());
        else if (auto* win = dynamic_cast<CWinCtl*>(&form); win && win->WindowText())
            m_text->SetText(*win->WindowText());  // a text button's caption
    }
}

// Rebuilds the whole column for a type. A null form means a tool or several forms; withApply adds
// the button. It does nothing without a frame, a selected screen and its view. The order counts:
// get the layout, remove the old controls, set switches and values, then build the new controls
// from them.
void CToolStyleBar::ShowBlocksForType(uint16_t type, bool withApply, CSkvItem* form) {
    if (!m_frame) return;
    CScreen* screen = m_frame->GetSelectedScreen(0);
    CSvView* view = screen ? m_frame->FindView(screen->ViewId()) : nullptr;
    if (!screen || !view) return;
    const bool loading = form && !m_applying;

    BlockQuery query;
    query.type = type;
    BlockFormFacts facts;
    if (form) {
        facts = FormFactsOf(*form);
        // The query only points at the local facts, so they must live until the layout has been
        // worked out below.
        query.form = &facts;
    }
    query.applying = m_applying;
    query.screenKind = screen->Kind();
    query.viewHasSelection = !view->Selection().Empty();
    // The leading colons call the free function that works out the layout; without them this
    // method would be meant.
    const BlockLayout layout = ::ShowBlocksForType(query, m_choices);

    // Every block goes; the objects keep their values.
    m_text->SetMultiLine(false);
    // The text is the exception: if it stayed, the caption of the form shown before would turn up
    // in the next one.
    m_text->SetText(QString());
    // Notes what the blocks belong to. SelectionChanged compares the view and forms to skip
    // needless rebuilds, and ApplyOrAskChanges compares the screen and view before it offers to
    // apply.
    m_screenKey = screen;
    m_shownView = view;
    m_shownForms.clear();
    if (form) m_shownForms.push_back(form);
    DestroyBlocks();
    m_converting = false;
    // A type without blocks empties the column but still reports BlocksShown, so listeners hear of
    // each rebuild that gets this far.
    if (!layout.shown) {
        m_shownMask = 0;
        m_content->resize(0, 0);
        emit BlocksShown();
        return;
    }
    m_converting = layout.converting;
    // A prompt of 0 clears the prompt line, while a layout without a prompt leaves the line as it
    // is.
    if (layout.prompt) m_frame->SetPromptText(*layout.prompt ? String(*layout.prompt) : QString());
    // ConvertToShapeForm reads this later to know which shape form to make from the clicked
    // figure.
    m_shownType = layout.type;
    m_line->SetPenStyleEnabled(layout.linePenStyleEnabled);
    m_fill->SetShowStyle(layout.fillShowsStyle);
    m_barFill->SetShowStyle(layout.barFillShowsStyle);
    m_pen->SetHideJustify(layout.penHidesJustify);
    m_text->SetMultiLine(layout.textMultiLine);
    if (!form) m_pen->SetColor(m_choices.GetPenColor());
    LoadValueBlocks(layout, form ? &facts : nullptr, form);
    if (loading) LoadFromForm(layout, *form);
    m_mediaObject->Prepare(layout, loading ? form : nullptr);
    // When no form is loaded the name stays empty, which also removes the name left from an
    // earlier form.
    if (layout.Has(BlockId::Tooltip)) {
        QString name;
        if (loading) form->GetName(name);
        m_tooltip->SetText(name);
    }
    if (loading && layout.Has(BlockId::BarFill)) m_barFill->LoadFromItem(*form, layout.type == 205);
    LoadActionBlocks(layout, form, loading);
    m_shownMask = layout.mask;

    int totals[2] = {0, 0};
    m_dyn->SetView(view);
    m_dyn->SetSourceMode(uint8_t(screen->Kind()));
    // The layout's order is the order from top to bottom. A block is looked for in the bar and its
    // media blocks first, then in the dynamic forms, then in the trends, and the first one found
    // is used.
    for (BlockId id : layout.place) {
        CStyleBlock* block = Block(id);
        // The binding block serves node screens only; library screens have
        // the channel attributes block in its place.
        if (id == BlockId::Binding && block == m_bind.get() &&
            layout.bindingTemplate != CBindBlock::kTemplate)
            continue;
        // Block() cannot tell the alarm blocks apart by id, so the template decides: one of the
        // two condition blocks, or else a block of the dynamic forms.
        if (id == BlockId::Alarms)
            block = layout.alarmsTemplate == CCondBlock::kTemplateEx
                        ? static_cast<CCondBlock*>(m_condEx.get())
                    : layout.alarmsTemplate == CCondBlock::kTemplate
                        ? m_cond.get()
                        : m_dynForms->Block(id, layout);
        if (!block) block = m_dynForms->Block(id, layout);
        if (!block) block = m_trends->Block(id, layout);
        // Blocks not built yet take no room.
        if (!block) continue;
        // PlaceBlock adds the block's size to the totals, so the old values are needed to take a
        // hidden binding out again.
        const int before[2] = {totals[0], totals[1]};
        if (!PlaceBlock(block, layout.TemplateOf(id), totals)) continue;
        // Beside the user-menu block the binding is kept out of sight and
        // takes no room.
        if (id == BlockId::Binding && layout.bindingHidden) {
            // Only hidden: the block stays in m_placed with its controls, so it is still validated
            // and asked for changes.
            block->hide();
            totals[0] = before[0];
            totals[1] = before[1];
        }
        // The loading above wrote mostly to the tool choices, so the controls of these three are
        // brought in line with them now.
        if (id == BlockId::Line || id == BlockId::Pen || id == BlockId::Fill)
            block->RefreshControls();
    }
    // Placed after the loop with the same totals, so these two come below the other blocks.
    if (layout.Has(BlockId::PropertyGrid) || layout.Has(BlockId::Dynamics))
        PlaceGridAndDynamics(layout, *view, loading ? form : nullptr, totals);
    if (QWidget* host = parentWidget()) host->show();
    show();
    ShowStyleWindow(layout.type);
    // With the property grid there is no button here; ApplyOrAskChanges goes through the grid's
    // own OnApply when that is applicable.
    if (withApply && !layout.Has(BlockId::PropertyGrid)) {
        m_applyButton = new QPushButton(String(kIdsApply), m_content);
        m_applyButton->setObjectName(QString::number(kApplyId));
        // Under the blocks, in the middle of what the bar shows of them.
        const int shown = std::min(totals[0], viewport()->width());
        // Blocks 200 wide in a viewport of 240 put the 80 wide button at 200 / 2 - 40 = 60. For 60
        // wide blocks the sum is -10, and max keeps the button at the left edge.
        m_applyButton->setGeometry(std::max(0, shown / 2 - 40), totals[1] + 2, 80, 20);
        connect(m_applyButton, &QPushButton::clicked, this, &CToolStyleBar::Apply);
        m_applyButton->show();
        // 2 pixels above the button, 20 for the button and 4 below it.
        totals[1] += 26;
    }
    // The panes stay where the user left them: blocks wider than the column
    // scroll inside the bar.
    m_content->resize(totals[0], totals[1]);
    // Another set of blocks is seen from its top.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    // The tabs of the project tree stay locked while blocks are shown; HideStyleBar unlocks them.
    if (CPrjView* tree = m_frame->ProjectView()) tree->tabBar()->setEnabled(false);
    emit BlocksShown();
}

// Only the first line of the type's text is used: "Settings" and "Line\nDraws a line" give
// "Settings - Line".
QString StyleWindowCaption(const QString& settings, const QString& typeName) {
    return settings + QStringLiteral(" - ") + typeName.section(u'\n', 0, 0);
}

// Does nothing unless the frame is in full screen mode, where the bar sits in a tool window that
// has to be titled, shown and fitted after each rebuild.
void CToolStyleBar::ShowStyleWindow(uint16_t type) {
    if (!m_frame || !m_frame->IsFullScreen()) return;
    CBoatFrame* boat = m_frame->ToolWindow(CSvFrame::kStyleWindow);
    if (!boat) return;
    const QString caption = StyleWindowCaption(String(kIdsSettings), String(type));
    if (QWidget* host = parentWidget()) host->setWindowTitle(caption);
    boat->setWindowTitle(caption);
    // The window keeps the callback and may call it after the bar is gone, hence the guarded
    // pointer instead of a plain this.
    QPointer<CToolStyleBar> self(this);
    // Closing the window settles the changes first.
    boat->SetBeforeClose([self] {
        if (self) self->ApplyOrAskChanges(false);
    });
    if (boat->isHidden()) boat->show();
    boat->raise();
    boat->FitHostedWindow();
}

// The sign is tested before the casts, because a negative number cast to uint16_t would turn into
// another id: -1 becomes 65535.
void CToolStyleBar::ShowBlocksForTool(int tool) {
    if (tool <= 0 || !IsFormTool(CommandId(tool))) return;
    ShowBlocksForType(uint16_t(tool), false, nullptr);
}

// Brings the blocks in line with the selection: none shows the current form tool's blocks or hides
// the bar, one form shows its own, several share one common type. Calls during Apply are ignored,
// so the blocks are not rebuilt from here while their values are being written.
void CToolStyleBar::SelectionChanged(CSvView* view) {
    if (!m_frame || !view || m_applying) return;
    const std::vector<CSkvItem*>& items = view->Selection().Items();
    // Kept as bare addresses, which are only compared and not followed, so a form deleted since
    // does no harm in the list.
    const std::vector<const void*> forms(items.begin(), items.end());
    // While a shape form waits for its figure, the one form clicked is it;
    // a figure that will not do leaves the tool waiting for another.
    if (m_converting && items.size() == 1) {
        // ConvertToShapeForm has cleared m_converting when it returns a form, so if this selection
        // leads back here it takes the normal path below.
        if (CSkvItem* made = ConvertToShapeForm(view, items.front())) view->SelectForm(made);
        return;
    }
    // A repeated report of the same selection must not rebuild the blocks, as that would throw
    // away what the user has typed.
    if (view == m_shownView && forms == m_shownForms && isVisible()) return;
    if (forms.empty()) {
        const int tool = m_frame->CurrentTool();
        if (tool > 0 && IsFormTool(CommandId(tool)))
            ShowBlocksForType(uint16_t(tool), false, nullptr);
        else
            HideStyleBar();
        m_shownForms.clear();
        return;
    }
    if (forms.size() == 1) {
        if (items.front()->GetKind() != kKindActiveX)
            ShowBlocksForType(items.front()->GetKind(), true, items.front());
    } else {
        ShowBlocksForType(kTypeSeveralForms, false, nullptr);
    }
    // ShowBlocksForType records at most one form. The full list is stored here, so that a
    // selection of several forms is also recognised when it is reported again.
    m_shownView = view;
    m_shownForms = forms;
}

// ----- applying, asking, converting -----

bool CToolStyleBar::ValidateBlocks() {
    // Stops at the first block that refuses, so the user gets one message for each attempt,
    // however many blocks are wrong.
    for (CStyleBlock* b : m_placed)
        if (!b->Validate()) {
            Prompts().Message(String(kIdsInvalid), String(kIdsError), PromptButtons::Ok,
                              PromptIcon::Error);
            return false;
        }
    return true;
}

// Writes the block values to the selection, or the menu entries to their node. Nothing is written
// unless every placed block is valid.
void CToolStyleBar::Apply() {
    if (!ValidateBlocks()) {
        Prompts().Beep();
        return;
    }
    // While this is set, SelectionChanged and ApplyOrAskChanges return at once, and a rebuild does
    // not load the form's values over those being applied.
    m_applying = true;
    // The user menu's entries go to the node the block loaded.
    if (MenuShown())
        m_menu->WriteToNode();
    else if (m_frame)
        m_frame->ApplyStyleToSelection();
    m_applying = false;
}

// Settles pending changes before the blocks go away or change owner. With clearOnly the changes
// are just forgotten. Otherwise the user is asked once, and Yes applies them.
void CToolStyleBar::ApplyOrAskChanges(bool clearOnly) {
    if (!isVisible() || m_asking || m_applying) return;
    bool modified = false;
    // Blocks shown for a tool get no Apply button. Unless the grid or the menu can apply, changes
    // there raise no question.
    const bool applicable = m_applyButton != nullptr || m_props->Applicable() || MenuShown();
    for (CStyleBlock* b : m_placed) {
        if (clearOnly)
            b->ClearModified();
        else if (!modified && b->IsModified())
            modified = true;
    }
    if (clearOnly || !modified || !applicable || !m_frame || !m_frame->ActiveView()) return;
    // The question is modal and events still arrive while it is open; this keeps them from opening
    // a second one.
    m_asking = true;
    const CScreen* screen = m_frame->GetSelectedScreen(0);
    // The blocks still belong to what is selected: the tree's screen, or
    // the active view they were shown for even when the tree has just
    // chosen another item (Apply works on that view's selection).
    const bool ours =
        (screen && screen == m_screenKey) || (m_shownView && m_shownView == m_frame->ActiveView() &&
                                              m_shownView->Screen() == m_screenKey);
    // If the blocks belong to something else by now, there is no question and the changes are
    // dropped below.
    if (ours) {
        if (Prompts().Message(String(kIdsAskApply), String(kIdsNotice), PromptButtons::YesNo,
                              PromptIcon::Question) == PromptAnswer::Yes) {
            if (m_props->Applicable())
                m_props->OnApply();
            else
                Apply();
        }
    }
    // Cleared after No as well, so the same changes are not asked about twice. The list is read
    // anew, since applying may have placed other blocks.
    for (CStyleBlock* b : m_placed) b->ClearModified();
    m_asking = false;
}

bool CToolStyleBar::MenuShown() const {
    return std::find(m_placed.begin(), m_placed.end(), m_menu.get()) != m_placed.end();
}

// The question comes first, because ApplyOrAskChanges returns at once for a hidden bar, and
// applying needs the blocks still in m_placed.
void CToolStyleBar::HideStyleBar() {
    ApplyOrAskChanges(false);
    hide();
    if (QWidget* host = parentWidget()) host->hide();
    if (m_frame && m_frame->IsFullScreen())
        if (CBoatFrame* boat = m_frame->ToolWindow(CSvFrame::kStyleWindow)) boat->hide();
    DestroyBlocks();
    m_shownMask = 0;
    m_shownForms.clear();
    m_shownView = nullptr;
    // No shape tool waits for its figure any more: the next form clicked
    // is selected, not turned into a shape form.
    m_converting = false;
    if (m_frame)
        if (CPrjView* tree = m_frame->ProjectView()) tree->tabBar()->setEnabled(true);
}

// Turns the clicked figure into the shape form of the waiting tool. Null means that the figure
// does not fit; m_converting then stays set, and the user can click another one.
CSkvItem* CToolStyleBar::ConvertToShapeForm(CSvView* view, CSkvItem* form) {
    if (!view || !form || !view->Screen()) return nullptr;
    const auto& statics = view->Screen()->Root().StaticChildren();
    // Compares addresses, so only a figure directly among the screen's static children passes, not
    // one nested deeper or of another screen.
    const bool inStatics = std::any_of(statics.begin(), statics.end(),
                                       [form](const auto& f) { return f.get() == form; });
    if (!inStatics) return nullptr;
    switch (m_shownType) {
        case 205:
            // A bar needs a closed outline.
            if (!form->CreateRegion(nullptr)) {
                Prompts().Message(String(kIdsSelectClosedLine), QString(), PromptButtons::Ok,
                                  PromptIcon::None);
                return nullptr;
            }
            break;
        // These two types take any static figure, whereas 211 below accepts only kinds 130 and
        // 142.
        case 206:
        case 207:
            break;
        case 211:
            if (form->GetKind() != 130 && form->GetKind() != 142) {
                Prompts().Beep();
                return nullptr;
            }
            break;
        default:
            return nullptr;
    }
    CScreen* screen = view->Screen();
    ShapeConversionHost host;
    // Gives MakeShapeForm a way to put the shown settings on a form through the frame without
    // knowing the bar.
    host.applyStyle = [this](CSkvItem& f) {
        if (m_frame) m_frame->ApplyStyleToForm(&f);
    };
    host.colorAlarmKind = m_choices.GetColorAlarmKind();
    CSkvItem* made =
        MakeShapeForm(m_shownType, screen->Root(), screen, *form, &screen->UndoList(), host);
    if (!made) return nullptr;
    made->SetOwnerWnd(view->Id());
    m_converting = false;
    if (m_frame) m_frame->SetPromptText(QString());
    // The node is marked as changed and the view redrawn only after a form was made; the refusals
    // above leave both alone.
    if (CNode* node = view->Node()) node->SetModified(true);
    view->RedrawImage();
    return made;
}

// ----- IStyleSource -----

QString CToolStyleBar::BlockText() const {
    return m_text->Text();
}

// The colour of the pen block doubles as the text colour.
uint16_t CToolStyleBar::TextColor() const {
    return m_pen->Color();
}

// No value means that the tooltip block is not shown, which is different from an empty text that
// the user left in it.
std::optional<QString> CToolStyleBar::TooltipText() const {
    if (!m_tooltip->HasControls()) return std::nullopt;
    return m_tooltip->Text();
}

uint16_t CToolStyleBar::BlinkBackground() const {
    return m_blink->State().background;
}

// Tells whether a block has controls now. The dynamic forms and the trends are asked first: an
// empty answer means the block is not theirs, while false is final. Condition and ConditionEx give
// the same answer, since either stands for whichever condition block is shown.
bool CToolStyleBar::HasBlock(StyleBlock block) const {
    if (const std::optional<bool> shown = m_dynForms->HasBlock(block)) return *shown;
    if (const std::optional<bool> shown = m_trends->HasBlock(block)) return *shown;
    switch (block) {
        case StyleBlock::BarFill:
            return m_barFill->HasControls();
        case StyleBlock::Orientation:
            return m_orient->HasControls();
        case StyleBlock::Bevel:
            return m_bevel->HasControls();
        case StyleBlock::BlinkColor:
            return m_blink->HasControls();
        case StyleBlock::ScaleRange:
            return m_scale->HasControls();
        case StyleBlock::Mask:
            return m_mask->HasControls();
        case StyleBlock::Condition:
        case StyleBlock::ConditionEx:
            return ShownCondBlock() != nullptr;
        case StyleBlock::Actions:
            return m_actions->HasControls();
        case StyleBlock::Dynamics:
            return m_dyn->HasControls();
        default:
            return m_mediaObject->HasBlock(block);
    }
}

// Writes one shown block into a form. The dynamic forms and the trends get the first chance and
// return true when they have handled it. argument is passed to the trends as a number, but for the
// bar fill only zero or not zero counts.
void CToolStyleBar::ApplyToItem(StyleBlock block, CSkvItem& form, int argument) {
    // A block that is not shown has nothing to say about the form.
    if (!HasBlock(block)) return;
    if (m_dynForms->ApplyToItem(block, form)) return;
    if (m_trends->ApplyToItem(block, form, argument)) return;
    // Null for a form that is no CCtl; the cases that need one then leave the form unchanged.
    auto* ctl = dynamic_cast<CCtl*>(&form);
    switch (block) {
        case StyleBlock::BarFill:
            m_barFill->ApplyToItem(form, argument != 0);
            break;
        case StyleBlock::Orientation:
            m_orient->ApplyToItem(form);
            break;
        case StyleBlock::Bevel:
            if (auto* frame = dynamic_cast<CFrameItem*>(&form)) m_bevel->ApplyToItem(*frame);
            break;
        case StyleBlock::BlinkColor:
            if (auto* text = dynamic_cast<CCtlText*>(&form)) m_blink->State().ApplyToItem(*text);
            break;
        case StyleBlock::ScaleRange:
            if (ctl) m_scale->ApplyToItem(*ctl);
            break;
        case StyleBlock::Mask:
            if (ctl) m_mask->StoreMask(*ctl);
            break;
        case StyleBlock::Condition:
        case StyleBlock::ConditionEx:
            // The shown condition block, whichever of the two it is.
            if (auto* alarm = dynamic_cast<CColorAlarmCtl*>(&form))
                ShownCondBlock()->ApplyToItem(*alarm);
            break;
        case StyleBlock::Actions:
            if (ctl) m_actions->ApplyToItem(*ctl);
            break;
        case StyleBlock::Dynamics:
            m_dyn->ApplyToItem(form);
            break;
        default:
            m_mediaObject->ApplyToItem(block, form);
            break;
    }
}

std::optional<MediaChoice> CToolStyleBar::CurrentMedia(MediaKind kind) const {
    return m_mediaObject->CurrentMedia(kind);
}

bool CToolStyleBar::MetafileToScreenSize() const {
    return m_mediaObject->MetafileToScreenSize();
}

bool CToolStyleBar::HasTrendCurves() const {
    return m_trends->HasCurves();
}

// Gives the grid's device only while the grid is shown in new form mode 1; in every other case the
// result is null.
const CSkvItem* CToolStyleBar::DevicePrototype() const {
    return m_props->HasControls() && m_props->NewFormMode() == 1 ? m_gridDevice.get() : nullptr;
}

void CToolStyleBar::ApplyBinding(CSkvItem& form) {
    // On library objects and blocks the channel attributes block binds.
    if (m_mediaObject->ApplyBinding(form)) return;
    // The ordinary binding block is not placed on such screens, so its old values must not reach
    // the form.
    if (ScreenKind() != 0) return;
    if (auto* ctl = dynamic_cast<CCtl*>(&form)) m_bind->ApplyToItem(*ctl);
}

void CToolStyleBar::ClearModified() {
    for (CStyleBlock* b : m_placed) b->ClearModified();
}

// Without a call to the base class the scroll area does not scroll on the arrow keys, and an
// accepted event is not passed on to the parent widget.
void CToolStyleBar::keyPressEvent(QKeyEvent* event) {
    // The bar keeps the keys while it has the focus.
    event->accept();
}
