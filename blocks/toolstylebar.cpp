#include "blocks/toolstylebar.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>

#include "blocks/lineblocks.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/shapeconversion.h"
#include "blocks/styleblock.h"
#include "forms/buttonctl.h"
#include "items/metafileitem.h"
#include "items/objectctl.h"
#include "items/polylineitem.h"
#include "items/skvitem.h"
#include "items/textitem.h"
#include "platform/ui/prompts.h"
#include "platform/ui/stringtable.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "shell/boatframe.h"
#include "shell/formtools.h"
#include "shell/popupgrid.h"
#include "shell/svframe.h"
#include "shell/svview.h"

namespace {

const CStringTable* g_strings = nullptr;

// Prompts that answer nothing, for a bar made without any.
class SilentPrompts : public IPrompts {
public:
    PromptAnswer Message(const QString&, const QString&, PromptButtons, PromptIcon) override {
        return PromptAnswer::No;
    }
    bool RunModal(IModalDialog&) override { return false; }
    void Beep() override {}
};

constexpr ItemKind kKindActiveX = 240;

}  // namespace

BlockFormFacts FormFactsOf(const CSkvItem& form) {
    BlockFormFacts f;
    if (const auto* poly = dynamic_cast<const CPolylineItem*>(&form))
        f.fillStyleByte = poly->FillStyle();
    if (const auto* object = dynamic_cast<const CObjectCtl*>(&form)) {
        f.objectType = object->ObjectKind();
        f.objectArguments = int(object->Arguments().size());
    }
    f.activeX = form.GetKind() == kKindActiveX;
    if (const auto* metafile = dynamic_cast<const CEmfRefItem*>(&form))
        f.hasMedia = metafile->Entry() != nullptr;
    if (const auto* button = dynamic_cast<const CButtonWin*>(&form))
        f.textButton = !CButtonWin::IsImageType(button->Type());
    return f;
}

CToolStyleBar* AttachStyleBar(CSvFrame& frame, IPrompts& prompts, const CStringTable& strings) {
    auto* bar =
        new CToolStyleBar(&frame, &frame.DrawAttrStore(), &prompts, &strings, frame.StyleBarHost());
    frame.SetStyleBar(bar, bar);
    return bar;
}

CToolStyleBar::CToolStyleBar(CSvFrame* frame, DrawAttributes* attributes, IPrompts* prompts,
                             const CStringTable* strings, QWidget* parent)
    : QScrollArea(parent), m_frame(frame), m_prompts(prompts), m_choices(attributes) {
    setObjectName(QStringLiteral("CToolStyleBar"));
    if (strings) g_strings = strings;
    setFrameShape(QFrame::NoFrame);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("StyleBarBlocks"));
    setWidget(m_content);
    setWidgetResizable(false);
    m_popup = new CPopupGrid(this);
    m_popup->setObjectName(QStringLiteral("StylePopup"));
    m_popup->SetImageProvider([](uint16_t id) {
        const QImage picture = ButtonPicture(StyleBitmap(id));
        return picture.isNull() ? picture : picture.scaled(picture.size() * 2);
    });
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
    m_mediaObject = std::make_unique<CMediaObjectBlocks>(this, frame);
    hide();
}

CToolStyleBar::~CToolStyleBar() {
    // The strings belong to the application, which may go before the next bar.
    g_strings = nullptr;
    // The blocks are children of the content while shown: they go first,
    // as objects of the bar, not as widgets.
    for (CStyleBlock* b :
         {static_cast<CStyleBlock*>(m_line.get()), static_cast<CStyleBlock*>(m_pen.get()),
          static_cast<CStyleBlock*>(m_fill.get()), static_cast<CStyleBlock*>(m_text.get()),
          static_cast<CStyleBlock*>(m_tooltip.get()), static_cast<CStyleBlock*>(m_barFill.get())})
        b->setParent(nullptr);
}

QString CToolStyleBar::String(uint32_t id) {
    static const CStringTable english;
    return (g_strings ? g_strings : &english)->Text(id);
}

IPrompts& CToolStyleBar::Prompts() const {
    static SilentPrompts silent;
    return m_prompts ? *m_prompts : silent;
}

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
        default:
            return m_mediaObject->Block(id);
    }
}

// ----- choices and popups -----

void CToolStyleBar::OnStyleCommand(uint16_t id, uint16_t command) {
    const std::optional<uint16_t> type = m_choices.OnStyleCommand(id, command);
    // The variant of a tool that is not the current one (the frame sets the
    // free-form choice back for library screens) is only stored.
    if (!type || !m_frame) return;
    if (IsFormTool(CommandId(id)) && m_frame->CurrentTool() != int(id)) return;
    ShowBlocksForType(*type, false, nullptr);
}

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
    m_popupOwner = owner ? owner : this;
    m_popup->Open(m_popupButton, m_popupCells.cells, m_popupCells.rows, topLeft);
}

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

// ----- blocks -----

int CToolStyleBar::ScreenKind() const {
    const CScreen* screen = m_frame ? m_frame->GetSelectedScreen(0) : nullptr;
    return screen ? screen->Kind() : 0;
}

void CToolStyleBar::DestroyBlocks() {
    for (CStyleBlock* b : m_placed) b->DestroyControls();
    m_placed.clear();
    delete m_applyButton;
    m_applyButton = nullptr;
}

bool CToolStyleBar::PlaceBlock(CStyleBlock* block, uint16_t templateId, int totals[2]) {
    if (m_frame)
        if (const CNode* node = m_frame->GetSelectedNode(0)) block->SetPalette(node->Palette());
    if (!block->CreateControls(templateId, m_content)) return false;
    block->move(0, totals[1]);
    totals[0] = std::max(totals[0], block->width());
    totals[1] += block->height();
    block->ClearModified();
    m_placed.push_back(block);
    return true;
}

void CToolStyleBar::LoadFromForm(const BlockLayout& layout, CSkvItem& form) {
    const uint32_t loads = layout.loads;
    if (loads & kLoadPenColor) {
        m_choices.SetPenColor(form.GetColorIndex(true));
        m_pen->SetColor(form.GetColorIndex(true));
    }
    if (loads & kLoadPenBlockColor) m_pen->SetColor(form.GetColorIndex(true));
    if (loads & kLoadFillColor) m_choices.SetFillColor(form.GetColorIndex(false));
    if (loads & kLoadPen) {
        m_choices.LineWidthToCommand(form.LineWidth());
        m_choices.SetPenStyle(form.LineStyle());
    }
    if (loads & kLoadFillStyle)
        if (uint8_t* fill = form.GetStyleByte()) m_choices.SetFillStyle(*fill);
    if (loads & kLoadFont)
        if (LOGFONT* font = form.GetFontRecord()) m_choices.GetFontRecord() = *font;
    if (loads & kLoadJustify)
        if (uint16_t* justify = form.GetJustification()) m_choices.SetTextJustify(*justify);
    if (loads & kLoadText)
        if (auto* text = dynamic_cast<CText*>(&form)) m_text->SetText(text->Text());
}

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
        query.form = &facts;
    }
    query.applying = m_applying;
    query.screenKind = screen->Kind();
    query.viewHasSelection = !view->Selection().Empty();
    const BlockLayout layout = ::ShowBlocksForType(query, m_choices);

    // Every block goes; the objects keep their values.
    m_text->SetMultiLine(false);
    m_text->SetText(QString());
    m_screenKey = screen;
    m_shownView = view;
    m_shownForms.clear();
    if (form) m_shownForms.push_back(form);
    DestroyBlocks();
    m_converting = false;
    if (!layout.shown) {
        m_shownMask = 0;
        m_content->resize(0, 0);
        emit BlocksShown();
        return;
    }
    m_converting = layout.converting;
    if (layout.prompt) m_frame->SetPromptText(*layout.prompt ? String(*layout.prompt) : QString());
    m_shownType = layout.type;
    m_line->SetPenStyleEnabled(layout.linePenStyleEnabled);
    m_fill->SetShowStyle(layout.fillShowsStyle);
    m_barFill->SetShowStyle(layout.barFillShowsStyle);
    m_pen->SetHideJustify(layout.penHidesJustify);
    m_text->SetMultiLine(layout.textMultiLine);
    if (!form) m_pen->SetColor(m_choices.GetPenColor());
    if (layout.Has(BlockId::BlinkColor))
        m_blinkBackground = loading ? form->GetColorIndex(false) : m_choices.GetFillColor();
    if (loading) LoadFromForm(layout, *form);
    m_mediaObject->Prepare(layout, loading ? form : nullptr);
    if (layout.Has(BlockId::Tooltip)) {
        QString name;
        if (loading) form->GetName(name);
        m_tooltip->SetText(name);
    }
    if (loading && layout.Has(BlockId::BarFill)) m_barFill->LoadFromItem(*form, layout.type == 205);
    m_shownMask = layout.mask;

    int totals[2] = {0, 0};
    for (BlockId id : layout.place) {
        CStyleBlock* block = Block(id);
        // Blocks not built yet take no room.
        if (!block) continue;
        if (!PlaceBlock(block, layout.TemplateOf(id), totals)) continue;
        if (id == BlockId::Line || id == BlockId::Pen || id == BlockId::Fill)
            block->RefreshControls();
    }
    if (QWidget* host = parentWidget()) host->show();
    show();
    ShowStyleWindow(layout.type);
    if (withApply && !layout.Has(BlockId::PropertyGrid)) {
        m_applyButton = new QPushButton(String(kIdsApply), m_content);
        m_applyButton->setObjectName(QString::number(kApplyId));
        m_applyButton->setGeometry(totals[0] / 2 - 40, totals[1] + 2, 80, 20);
        connect(m_applyButton, &QPushButton::clicked, this, &CToolStyleBar::Apply);
        m_applyButton->show();
        totals[1] += 26;
    }
    m_content->resize(totals[0], totals[1]);
    if (CPrjView* tree = m_frame->ProjectView()) tree->tabBar()->setEnabled(false);
    emit BlocksShown();
}

QString StyleWindowCaption(const QString& settings, const QString& typeName) {
    return settings + QStringLiteral(" - ") + typeName.section(u'\n', 0, 0);
}

void CToolStyleBar::ShowStyleWindow(uint16_t type) {
    if (!m_frame || !m_frame->IsFullScreen()) return;
    CBoatFrame* boat = m_frame->ToolWindow(CSvFrame::kStyleWindow);
    if (!boat) return;
    const QString caption = StyleWindowCaption(String(kIdsSettings), String(type));
    if (QWidget* host = parentWidget()) host->setWindowTitle(caption);
    boat->setWindowTitle(caption);
    QPointer<CToolStyleBar> self(this);
    // Closing the window settles the changes first.
    boat->SetBeforeClose([self] {
        if (self) self->ApplyOrAskChanges(false);
    });
    if (boat->isHidden()) boat->show();
    boat->raise();
    boat->FitHostedWindow();
}

void CToolStyleBar::ShowBlocksForTool(int tool) {
    if (tool <= 0 || !IsFormTool(CommandId(tool))) return;
    ShowBlocksForType(uint16_t(tool), false, nullptr);
}

void CToolStyleBar::SelectionChanged(CSvView* view) {
    if (!m_frame || !view || m_applying) return;
    const std::vector<CSkvItem*>& items = view->Selection().Items();
    const std::vector<const void*> forms(items.begin(), items.end());
    // While a shape form waits for its figure, the one form clicked is it;
    // a figure that will not do leaves the tool waiting for another.
    if (m_converting && items.size() == 1) {
        if (CSkvItem* made = ConvertToShapeForm(view, items.front())) view->SelectForm(made);
        return;
    }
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
    m_shownView = view;
    m_shownForms = forms;
}

// ----- applying, asking, converting -----

bool CToolStyleBar::ValidateBlocks() {
    for (CStyleBlock* b : m_placed)
        if (!b->Validate()) {
            Prompts().Message(String(kIdsInvalid), String(kIdsError), PromptButtons::Ok,
                              PromptIcon::Error);
            return false;
        }
    return true;
}

void CToolStyleBar::Apply() {
    if (!ValidateBlocks()) {
        Prompts().Beep();
        return;
    }
    m_applying = true;
    if (m_frame) m_frame->ApplyStyleToSelection();
    m_applying = false;
}

void CToolStyleBar::ApplyOrAskChanges(bool clearOnly) {
    if (!isVisible() || m_asking || m_applying) return;
    bool modified = false;
    const bool applicable = m_applyButton != nullptr;
    for (CStyleBlock* b : m_placed) {
        if (clearOnly)
            b->ClearModified();
        else if (!modified && b->IsModified())
            modified = true;
    }
    if (clearOnly || !modified || !applicable || !m_frame || !m_frame->ActiveView()) return;
    m_asking = true;
    const CScreen* screen = m_frame->GetSelectedScreen(0);
    if (screen && screen == m_screenKey) {
        if (Prompts().Message(String(kIdsAskApply), String(kIdsNotice), PromptButtons::YesNo,
                              PromptIcon::Question) == PromptAnswer::Yes)
            Apply();
    }
    for (CStyleBlock* b : m_placed) b->ClearModified();
    m_asking = false;
}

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
    if (m_frame)
        if (CPrjView* tree = m_frame->ProjectView()) tree->tabBar()->setEnabled(true);
}

void CToolStyleBar::CancelShapeConversion() {
    if (m_shownType != 205 && m_shownType != 206 && m_shownType != 207 && m_shownType != 211)
        m_converting = false;
}

CSkvItem* CToolStyleBar::ConvertToShapeForm(CSvView* view, CSkvItem* form) {
    if (!view || !form || !view->Screen()) return nullptr;
    const auto& statics = view->Screen()->Root().StaticChildren();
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
    if (CNode* node = view->Node()) node->SetModified(true);
    view->RedrawImage();
    return made;
}

// ----- IStyleSource -----

QString CToolStyleBar::BlockText() const {
    return m_text->Text();
}

uint16_t CToolStyleBar::TextColor() const {
    return m_pen->Color();
}

std::optional<QString> CToolStyleBar::TooltipText() const {
    if (!m_tooltip->HasControls()) return std::nullopt;
    return m_tooltip->Text();
}

bool CToolStyleBar::HasBlock(StyleBlock block) const {
    return (block == StyleBlock::BarFill && m_barFill->HasControls()) ||
           m_mediaObject->HasBlock(block);
}

void CToolStyleBar::ApplyToItem(StyleBlock block, CSkvItem& form, int argument) {
    if (block == StyleBlock::BarFill && m_barFill->HasControls())
        m_barFill->ApplyToItem(form, argument != 0);
    else
        m_mediaObject->ApplyToItem(block, form);
}

std::optional<MediaChoice> CToolStyleBar::CurrentMedia(MediaKind kind) const {
    return m_mediaObject->CurrentMedia(kind);
}

bool CToolStyleBar::MetafileToScreenSize() const {
    return m_mediaObject->MetafileToScreenSize();
}

void CToolStyleBar::ApplyBinding(CSkvItem& form) {
    // On library screens the channel-attributes block binds the form.
    if (m_mediaObject->ApplyBinding(form)) return;
}

void CToolStyleBar::ClearModified() {
    for (CStyleBlock* b : m_placed) b->ClearModified();
}

void CToolStyleBar::keyPressEvent(QKeyEvent* event) {
    // The bar keeps the keys while it has the focus.
    event->accept();
}
