// The frame's tools: the current tool and its group, the form toolbars'
// buttons and variants, the variant picker, the tool cursor, the creation of
// forms in the views and the undo of what they did.

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QScopedValueRollback>
#include <QToolBar>

#include "forms/screenrefctl.h"
#include "forms/videowin.h"
#include "items/frameitem.h"
#include "items/metafileitem.h"
#include "items/textitem.h"
#include "items/volumeitem.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/icons.h"
#include "platform/ui/prompts.h"
#include "platform/ui/uiresources.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "project/undolist.h"
#include "shell/appstate.h"
#include "shell/formtools.h"
#include "shell/popupgrid.h"
#include "shell/svframe.h"

namespace {

constexpr ItemKind kKindBars = 201;
constexpr ItemKind kKindTrends = 202;
constexpr ItemKind kKindButton = 203;
// "Minimum One Curve Needed!"
constexpr uint32_t kIdsMinimumOneCurve = 114;
constexpr ItemKind kKindActiveX = 240;
constexpr ItemKind kKindMultilevelBar = 241;
constexpr uint32_t kIdsEnterOneScreen = 1224;

}  // namespace

void CSvFrame::RegisterToolCommands() {
    m_variantPicker = new CPopupGrid(this);
    connect(m_variantPicker, &CPopupGrid::Chosen, this,
            [this](uint16_t tool, uint16_t variant) { ApplyVariant(tool, variant); });

    m_commands.On(kToolSelectItem, [this] { OnSelectTool(); })
        .OnUpdate(kToolSelectItem,
                  [this](CCmdUI& ui) {
                      ui.Enable(true);
                      ui.SetCheck(m_currentTool == kNoTool);
                  })
        .OnRange(200, 400, [this](CommandId id) { OnToolCommand(id); });
    // Only the static tools: other ids of their range keep their own routing.
    for (CommandId id : StaticToolIds())
        m_commands.On(id, [this, id] { OnToolCommand(id); }).OnUpdate(id, [this](CCmdUI& ui) {
            ui.Enable(IsToolCommandEnabled(ui.Id(), ToolState()));
            ui.SetCheck(int(ui.Id()) == m_currentTool);
        });
    m_commands.OnUpdateRange(200, 400, [this](CCmdUI& ui) {
        ui.Enable(IsToolCommandEnabled(ui.Id(), ToolState()));
        ui.SetCheck(int(ui.Id()) == m_currentTool);
    });
}

ToolEnableState CSvFrame::ToolState() const {
    ToolEnableState s;
    s.viewOpen = HasOpenScreen();
    s.screenSelected = GetSelectedScreen(0) != nullptr;
    s.emulation = m_s.state->emulation;
    s.channelBaseLoaded = m_s.state->channelBaseLoaded;
    if (const CSvView* top = m_activeView.data(); top && top->Screen()) {
        const bool library = top->Node() && top->Node()->IsLibrary();
        s.topViewIsLibrary = library || top->Screen()->Kind() != CScreen::kKindScreen;
        s.topViewIsNodeScreen = !s.topViewIsLibrary;
    }
    s.nodeTabShown = m_prjView && m_prjView->currentIndex() == 0;
    return s;
}

QToolBar* CSvFrame::FormToolBar(bool dynamic) const {
    return findChild<QToolBar*>(dynamic ? QStringLiteral("toolbar-ID_DYNBAR")
                                        : QStringLiteral("toolbar-145"));
}

uint16_t CSvFrame::ToolVariant(CommandId tool) const {
    const auto it = m_toolVariants.find(tool);
    return it != m_toolVariants.end() ? it->second : FirstVariant(tool);
}

void CSvFrame::OnToolCommand(CommandId id) {
    StyleSource().ApplyOrAskChanges(false);
    const bool again = int(id) == m_currentTool;
    m_currentTool = int(id);
    SetToolCursor(true);
    SetToolGroup(IsStaticTool(id));
    CancelNewFormInActiveView();
    UpdateToolButtons();
    StyleSource().ShowBlocksForTool(int(id));
    // The ActiveX tool chooses its control class instead of a variant.
    if (id == kToolActiveX) {
        ChooseActiveXClass();
        return;
    }
    // A click on the button of the current tool offers its variants.
    if (again) ShowVariants(id);
}

void CSvFrame::OnSelectTool() {
    StyleSource().HideStyleBar();
    if (m_currentTool != kNoTool) {
        m_currentTool = kNoTool;
        SetToolGroup(m_toolGroupMark != 1);
        CancelNewFormInActiveView();
        SetToolCursor(true);
    }
    m_panes[1]->clear();
    m_panes[2]->clear();
    UpdateToolButtons();
}

void CSvFrame::SetToolGroup(bool isStatic) {
    // The checked buttons follow the current tool; only the mark is kept.
    m_toolGroupMark = isStatic ? 1 : 2;
}

void CSvFrame::UpdateToolButtons() {
    QList<QAction*> actions;
    if (QAction* select = m_actions->Find(kToolSelectItem)) actions.append(select);
    for (bool dynamic : {false, true})
        if (QToolBar* bar = FormToolBar(dynamic)) actions += bar->actions();
    m_actions->UpdateActions(actions);
}

void CSvFrame::SetToolCursor(bool clearSelection) {
    const Qt::CursorShape shape = ToolCursorShape(m_currentTool);
    // The cursor belongs to every screen view alike.
    for (CSvView* v : Views()) v->viewport()->setCursor(shape);
    if (clearSelection && m_activeView) m_activeView->SelectForm(nullptr);
}

bool CSvFrame::ShowVariants(CommandId tool) {
    if (int(tool) != m_currentTool || m_variantPicker->IsOpen()) return false;
    const CSvView* view = m_activeView.data();
    const bool library = view && view->Screen() &&
                         ((view->Node() && view->Node()->IsLibrary()) ||
                          view->Screen()->Kind() != CScreen::kKindScreen);
    const std::vector<uint16_t> variants = PickerVariants(tool, library);
    const ToolButtonDef* button = FindToolButton(tool);
    if (variants.empty() || !button) return false;
    if (PickerWantsTooltips(tool)) {
        const CStringTable* strings = &m_s.resources->Strings();
        m_variantPicker->SetTooltips([strings](uint16_t id) { return strings->Text(id); });
    } else {
        m_variantPicker->SetTooltips({});
    }
    // Under the button of a horizontal bar, beside it on a vertical one,
    // inside the main window.
    QRect at(mapToGlobal(QPoint(0, 0)), QSize(0, 0));
    bool below = true;
    QToolBar* bar = FormToolBar(IsDynamicTool(tool));
    QAction* action = m_actions->Find(tool);
    if (QWidget* w = bar && action ? bar->widgetForAction(action) : nullptr) {
        at = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        below = bar->orientation() == Qt::Horizontal;
    }
    return m_variantPicker->Open(uint16_t(tool), variants, button->rows, at, below,
                                 QRect(mapToGlobal(QPoint(0, 0)), size()));
}

void CSvFrame::ApplyVariant(CommandId tool, uint16_t variant) {
    if (m_s.state->emulation || m_closing) return;
    if (m_activeView)
        if (CFormCreation* c = m_activeView->FormCreation()) c->AbandonNewForm();
    m_toolVariants[tool] = variant;
    StyleSource().OnStyleCommand(uint16_t(tool), variant);
    if (QAction* action = m_actions->Find(tool))
        if (HasBitmap(variant)) action->setIcon(LoadBitmapIcon(variant));
}

void CSvFrame::UpdateObjectTool(const CSvView* view) {
    if (!view || !view->Screen()) return;
    const bool library = (view->Node() && view->Node()->IsLibrary()) ||
                         view->Screen()->Kind() != CScreen::kKindScreen;
    const uint16_t freeForm = ToolVariant(kToolFreeForms);
    // A library object has no jumps nor user menus of its own.
    if (library && (freeForm == kVariantFreeFormJump || freeForm == kVariantUserMenu))
        ApplyVariant(kToolFreeForms, kVariantOpenClose);
}

void CSvFrame::AttachFormCreation(CSvView* view) {
    if (!view) return;
    view->SetFormCreation(std::make_unique<CFormCreation>(*view, *this));
    if (CUndoList* undo = view->UndoList()) undo->SetMaxSteps(m_s.state->undoDepth);
    view->viewport()->setCursor(ToolCursorShape(m_currentTool));
    UpdateObjectTool(view);
}

void CSvFrame::CancelNewFormInActiveView() {
    if (m_activeView)
        if (CFormCreation* c = m_activeView->FormCreation()) c->CancelNewForm();
}

void CSvFrame::UndoInActiveView(bool redo) {
    CSvView* view = m_activeView.data();
    if (!view || m_s.state->emulation || IsUndoGuardSet()) return;
    // A form being drawn out is given up before the history moves.
    if (CFormCreation* c = view->FormCreation()) c->CancelNewForm();
    {
        const QScopedValueRollback guard(m_undoGuard, true);
        redo ? view->Redo() : view->Undo();
        FlushSelection();
        RefreshFormTable(m_activeView);
    }
    // Both keys work at once on the history as it is now, before the next
    // idle update: a Ctrl+Y right after a Ctrl+Z redoes.
    m_actions->Update(kCmdUndo);
    m_actions->Update(kCmdRedo);
}

bool CSvFrame::IsEmulating() const {
    return m_s.state->emulation;
}

void CSvFrame::SnapPoint(CPoint& p) const {
    m_s.state->SnapPointToGrid(p);
}

NewFormStyle CSvFrame::CurrentStyle() const {
    NewFormStyle s;
    const IStyleSource& style = StyleSource();
    s.penStyle = style.GetPenStyle();
    s.lineWidth = style.GetLineWidth();
    s.fillStyle = style.GetFillStyle();
    s.penColor = style.GetPenColor();
    s.fillColor = style.GetFillColor();
    s.justification = style.GetTextJustify();
    s.font = style.GetFontRecord();
    // Without a text in the text block a new text shows the tool's name.
    s.text = style.BlockText();
    if (s.text.isEmpty())
        s.text = m_s.resources->Strings().Text(kToolStaticText).section(u'\n', 0, 0);
    s.variants = m_toolVariants;
    for (MediaKind kind : {MediaKind::Text, MediaKind::Bitmap, MediaKind::Metafile})
        s.media[int(kind)] = style.CurrentMedia(kind);
    s.activeXClass = m_activeXClass;
    s.devicePrototype = style.DevicePrototype();
    return s;
}

bool CSvFrame::PrepareNewForm(CSkvItem& form) {
    IStyleSource& style = StyleSource();
    if (!style.ValidateBlocks()) return false;
    // The Video and Screens Reference blocks make the form; without a clip
    // or a screen there is none.
    if (auto* video = dynamic_cast<CVideoWin*>(&form)) {
        style.ApplyToItem(StyleBlock::Video, form);
        if (video->FileName().isEmpty()) {
            Beep();
            return false;
        }
    } else if (auto* reference = dynamic_cast<CScreenRefCtl*>(&form)) {
        style.ApplyToItem(StyleBlock::ScreenRef, form);
        if (reference->Screens().empty()) {
            QString text = m_s.resources->Strings().Text(kIdsEnterOneScreen);
            if (text.isEmpty()) text = QStringLiteral("Enter at least one screen to the list!");
            m_s.prompts->Message(text, windowTitle(), PromptButtons::Ok, PromptIcon::Error);
            return false;
        }
    }
    // What the blocks of the form's kind hold (layers, ranges, state texts,
    // commands, scale, orientation, bevel) goes into it as into a form they
    // are applied to; the binding comes after, so that a block's copy does
    // not undo it.
    switch (form.GetKind()) {
        case kKindStaticText:
            style.ApplyToItem(StyleBlock::Orientation, form);
            break;
        case kKindFrames:
            style.ApplyToItem(StyleBlock::Bevel, form);
            break;
        case kKindDynamicText:
            style.ApplyToItem(StyleBlock::BlinkColor, form);
            style.ApplyToItem(StyleBlock::Actions, form);
            break;
        case kKindBars:
            style.ApplyToItem(StyleBlock::BarFill, form, 0);
            style.ApplyToItem(StyleBlock::ScaleRange, form);
            if (m_formStyleSteps) m_formStyleSteps->Run(FormStep::UpdateBarScale, form, style);
            break;
        case kKindButton:
            style.ApplyToItem(StyleBlock::Actions, form);
            break;
        case kKindGraphicAlarms:
            // The shown one of the threshold and ranges blocks answers.
            style.ApplyToItem(StyleBlock::Threshold, form);
            style.ApplyToItem(StyleBlock::Actions, form);
            form.SetColorIndex(true, style.GetPenColor(), false);
            form.SetColorIndex(false, style.GetFillColor(), false);
            break;
        case kKindMultilevelBar:
            style.ApplyToItem(StyleBlock::MultiBar, form);
            style.ApplyToItem(StyleBlock::ScaleRange, form);
            break;
        default:
            break;
    }
    if (!form.IsStatic()) {
        // An ActiveX control keeps its own binding; Trends and the
        // Multilevel bar take no mask.
        if (form.GetKind() != kKindActiveX) style.ApplyBinding(form);
        if (form.GetKind() != kKindTrends && form.GetKind() != kKindMultilevelBar)
            style.ApplyToItem(StyleBlock::Mask, form);
    }
    // A trend placed with the tool takes the two trend pages; one loaded
    // from a file keeps what it has.
    if (form.GetKind() == kKindTrends) {
        style.ApplyToItem(StyleBlock::Trend, form);
        style.ApplyToItem(StyleBlock::TrendCurves, form, 1);
    }
    if (const std::optional<QString> tip = style.TooltipText()) form.SetName(*tip);
    return true;
}

bool CSvFrame::AllowsNewForm(CommandId tool) {
    if (tool != kToolTrends) return true;
    const uint16_t variant = CurrentStyle().Variant(tool);
    if (variant != kVariantAnalogueTrend && variant != kVariantDiscreteTrend) return true;
    if (StyleSource().HasTrendCurves()) return true;
    m_s.prompts->Message(m_s.resources->Strings().Text(kIdsMinimumOneCurve), windowTitle(),
                         PromptButtons::Ok, PromptIcon::None);
    return false;
}

void CSvFrame::ShowFormSize(CSize size) {
    // The size of a form being drawn out, at position (0, 0).
    m_panes[1]->setText(QStringLiteral("0, 0"));
    m_panes[2]->setText(QStringLiteral("%1 x %2").arg(size.cx).arg(size.cy));
}

void CSvFrame::FormAdded(CSvView& view, CSkvItem& form) {
    // A new volume figure takes the shown volume block's shading.
    if (form.GetKind() == kKindVolume && StyleSource().HasBlock(StyleBlock::Volume))
        StyleSource().ApplyToItem(StyleBlock::Volume, form);
    // With "Align to screen size" a new metafile reference fills the screen.
    if (form.GetKind() == kKindMetafileRef && StyleSource().MetafileToScreenSize() &&
        view.Screen()) {
        const CSize size = view.Screen()->GetScreenSize();
        form.SetItemRect(CRect(0, 0, size.cx, size.cy));
        form.RecalcRects();
    }
    // The node is changed only once a form is really added.
    if (CNode* node = view.Node()) node->SetModified(true);
}
