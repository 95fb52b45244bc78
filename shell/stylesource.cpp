#include "shell/stylesource.h"

#include "forms/commandlist.h"
#include "items/bitmapitem.h"
#include "items/ctl.h"
#include "items/ellipseitem.h"
#include "items/exttextitem.h"
#include "items/frameitem.h"
#include "items/metafileitem.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "items/volumeitem.h"

uint8_t PenStyleOfChoice(uint16_t penChoice, uint16_t lineEndChoice) {
    uint8_t style = 0;
    switch (penChoice) {
        case 501:
            style = 0;
            break;
        case 502:
            style = 2;
            break;
        case 503:
            style = 1;
            break;
        case 504:
            style = 3;
            break;
        default:
            return 0;
    }
    if (lineEndChoice == 3132) style |= 0x10;
    if (lineEndChoice == 3133) style |= 0x20;
    return style;
}

uint8_t LineWidthOfChoice(uint16_t choice) {
    if (choice >= 505 && choice <= 507) return uint8_t(choice - 504);
    if (choice >= 3042 && choice <= 3050) return uint8_t(choice - 3038);
    return 0;
}

uint8_t FillStyleOfChoice(uint16_t choice) {
    if (choice >= 510 && choice <= 517) return uint8_t(choice - 510);
    return choice == 1036 ? 8 : 0;
}

uint16_t TextJustifyOfChoice(uint16_t choice) {
    switch (choice) {
        case 522:
            return kJustifyRight;
        case 521:
            return kJustifyCentre;
        default:
            return kJustifyLeft;
    }
}

const char* StyleBlockName(StyleBlock block) {
    switch (block) {
        case StyleBlock::Orientation:
            return "Orientation";
        case StyleBlock::Bevel:
            return "Bevel";
        case StyleBlock::BlinkColor:
            return "BlinkColor";
        case StyleBlock::Actions:
            return "Actions";
        case StyleBlock::BarFill:
            return "BarFill";
        case StyleBlock::ScaleRange:
            return "ScaleRange";
        case StyleBlock::MultiBar:
            return "MultiBar";
        case StyleBlock::Condition:
            return "Condition";
        case StyleBlock::ConditionEx:
            return "ConditionEx";
        case StyleBlock::MultiAlarm:
            return "MultiAlarm";
        case StyleBlock::RunningLine:
            return "RunningLine";
        case StyleBlock::Video:
            return "Video";
        case StyleBlock::ScreenRef:
            return "ScreenRef";
        case StyleBlock::Threshold:
            return "Threshold";
        case StyleBlock::Ranges:
            return "Ranges";
        case StyleBlock::Trend:
            return "Trend";
        case StyleBlock::TrendCurves:
            return "TrendCurves";
        case StyleBlock::ObjectSelection:
            return "ObjectSelection";
        case StyleBlock::Volume:
            return "Volume";
        case StyleBlock::Dynamics:
            return "Dynamics";
        case StyleBlock::Mask:
            return "Mask";
    }
    return "?";
}

const char* FormQueryName(FormQuery query) {
    switch (query) {
        case FormQuery::ExtendedCondition:
            return "ExtendedCondition?";
        case FormQuery::ThresholdMode:
            return "ThresholdMode?";
        case FormQuery::TextMode:
            return "TextMode?";
        case FormQuery::HasOutline:
            return "HasOutline?";
        case FormQuery::TextButton:
            return "TextButton?";
    }
    return "?";
}

const char* FormStepName(FormStep step) {
    switch (step) {
        case FormStep::UpdateBarScale:
            return "UpdateBarScale";
        case FormStep::UpdateFreeBarScale:
            return "UpdateFreeBarScale";
        case FormStep::AlarmColorsToOutline:
            return "AlarmColorsToOutline";
        case FormStep::CurrentColorsToOutline:
            return "CurrentColorsToOutline";
        case FormStep::UpdateShapeColors:
            return "UpdateShapeColors";
        case FormStep::FitToScreenSize:
            return "FitToScreenSize";
        case FormStep::FitToPictures:
            return "FitToPictures";
        case FormStep::SetTextFromBlock:
            return "SetTextFromBlock";
        case FormStep::SetPictureFromBlock:
            return "SetPictureFromBlock";
        case FormStep::RefreshTrend:
            return "RefreshTrend";
    }
    return "?";
}

namespace {

constexpr ItemKind kKindBars = 201;
constexpr ItemKind kKindTrends = 202;
constexpr ItemKind kKindButton = 203;
constexpr ItemKind kKindFreeBar = 205;
constexpr ItemKind kKindColorAlarms = 206;
constexpr ItemKind kKindPlayAvi = 212;
constexpr ItemKind kKindScreensReference = 213;
constexpr ItemKind kKindMultilevelBar = 241;

// One application: the source, the host and the form.
class Applier {
public:
    Applier(IStyleSource& source, const StyleApplyHost& host, CSkvItem& form)
        : m_src(source), m_host(host), m_form(form) {}

    void Run() {
        FirstStep();
        CommonSteps();
    }

private:
    bool Ask(FormQuery q) const { return m_host.formSteps && m_host.formSteps->Ask(q, m_form); }
    void Step(FormStep s) {
        if (m_host.formSteps) m_host.formSteps->Run(s, m_form, m_src);
    }
    void Block(StyleBlock b, int argument = 0) { m_src.ApplyToItem(b, m_form, argument); }
    void Binding() { m_src.ApplyBinding(m_form); }
    void Invalidate() { m_form.InvalidateRect(nullptr); }
    void Recompute() {
        if (m_host.recomputeSelection) m_host.recomputeSelection();
    }
    void Justify() {
        if (uint16_t* j = m_form.GetJustification()) *j = m_src.GetTextJustify();
    }
    void Font() {
        if (LOGFONT* f = m_form.GetFontRecord()) *f = m_src.GetFontRecord();
    }
    // The form's command list emptied (or made), then the actions block
    // writes its commands into it.
    void Actions() {
        if (auto* ctl = dynamic_cast<CCtl*>(&m_form)) {
            if (auto* list = dynamic_cast<CCommandList*>(ctl->Commands()))
                list->RemoveAll();
            else
                ctl->SetCommands(std::make_unique<CCommandList>());
        }
        Block(StyleBlock::Actions);
    }
    void Colors(uint16_t fg, uint16_t bg) {
        m_form.SetColorIndex(true, fg, false);
        m_form.SetColorIndex(false, bg, false);
    }

    void FirstStep() {
        switch (m_form.GetKind()) {
            case kKindStaticText:
                Justify();
                Block(StyleBlock::Orientation);
                Invalidate();
                Font();
                if (auto* text = dynamic_cast<CText*>(&m_form)) text->SetText(m_src.BlockText());
                Recompute();
                break;
            case kKindFrames:
                Block(StyleBlock::Bevel);
                break;
            case kKindDynamicText:
                Justify();
                Invalidate();
                Font();
                Block(StyleBlock::BlinkColor);
                Actions();
                Colors(m_src.GetPenColor(), m_src.BlinkBackground());
                Recompute();
                break;
            case kKindBars:
                Binding();
                Block(StyleBlock::BarFill, 0);
                Block(StyleBlock::ScaleRange);
                Step(FormStep::UpdateBarScale);
                break;
            case kKindMultilevelBar:
                Block(StyleBlock::MultiBar);
                Block(StyleBlock::ScaleRange);
                break;
            case kKindFreeBar:
                Binding();
                Block(StyleBlock::BarFill, 1);
                Block(StyleBlock::ScaleRange);
                Step(FormStep::UpdateFreeBarScale);
                break;
            case kKindColorAlarms:
                Binding();
                Block(Ask(FormQuery::ExtendedCondition) ? StyleBlock::ConditionEx
                                                        : StyleBlock::Condition);
                Actions();
                if (Ask(FormQuery::HasOutline)) {
                    Step(FormStep::AlarmColorsToOutline);
                    Step(FormStep::UpdateShapeColors);
                }
                break;
            case kKindMulticolorAlarms:
                if (Ask(FormQuery::HasOutline)) Step(FormStep::CurrentColorsToOutline);
                Binding();
                Block(StyleBlock::MultiAlarm);
                Actions();
                Step(FormStep::UpdateShapeColors);
                break;
            case kKindRunningLine:
                Block(StyleBlock::RunningLine);
                break;
            case kKindPlayAvi:
                Block(StyleBlock::Video);
                break;
            case kKindScreensReference:
                Block(StyleBlock::ScreenRef);
                Step(FormStep::FitToScreenSize);
                if (m_host.invalidateView) m_host.invalidateView();
                Recompute();
                break;
            case kKindGraphicAlarms:
                Binding();
                Block(Ask(FormQuery::ThresholdMode) ? StyleBlock::Threshold : StyleBlock::Ranges);
                Actions();
                if (!Ask(FormQuery::TextMode)) Step(FormStep::FitToPictures);
                break;
            case kKindButton:
                if (Ask(FormQuery::TextButton)) {
                    Font();
                    Step(FormStep::SetTextFromBlock);
                    m_form.SetColorIndex(true, m_src.TextColor(), false);
                    m_src.SetPenColor(m_src.TextColor());
                } else {
                    Step(FormStep::SetPictureFromBlock);
                }
                Block(StyleBlock::Actions);
                Recompute();
                break;
            case kKindTrends:
                Block(StyleBlock::Trend);
                Block(StyleBlock::TrendCurves, 1);
                Step(FormStep::RefreshTrend);
                break;
            case kKindObject:
                Block(StyleBlock::ObjectSelection);
                break;
            case kKindVolume:
                Block(StyleBlock::Volume);
                break;
            default:
                break;
        }
    }

    void CommonSteps() {
        const uint32_t shown = m_src.ShownBlocks();
        const ItemKind kind = m_form.GetKind();
        if (shown & IStyleSource::kLineBlock) {
            if (kind == kKindPipe) Invalidate();
            m_form.SetLineStyle(m_src.GetPenStyle());
            m_form.SetLineWidth(m_src.GetLineWidth());
            m_form.SetColorIndex(true, m_src.GetPenColor(), false);
        }
        if (shown & IStyleSource::kFillBlock) {
            m_form.SetColorIndex(false, m_src.GetFillColor(), false);
            const uint8_t fill = m_src.GetFillStyle();
            if (kind == kKindPolyline || kind == kKindCurve) {
                if (auto* p = dynamic_cast<CPolylineItem*>(&m_form)) p->SetFillStyle(fill);
            } else if (kind == kKindEllipse) {
                if (auto* e = dynamic_cast<CEllipseItem*>(&m_form)) e->SetFillStyle(fill);
            } else if (kind == kKindRectangle) {
                if (auto* r = dynamic_cast<CRectItem*>(&m_form)) r->SetFillStyle(fill);
            }
        }
        if (shown & IStyleSource::kTextFileBlock) {
            Justify();
            Invalidate();
            Font();
            // Without a chosen entry the form keeps its own: a form that
            // refers to nothing would not be stored.
            if (auto* t = dynamic_cast<CExtTextItem*>(&m_form))
                if (const auto media = m_src.CurrentMedia(MediaKind::Text))
                    t->SetSource(media->name, media->resourceId);
        }
        if (kind == kKindBitmapImage) {
            Invalidate();
            if (auto* b = dynamic_cast<CBitmapItem*>(&m_form))
                if (const auto media = m_src.CurrentMedia(MediaKind::Bitmap)) {
                    b->SetSource(media->name, media->resourceId);
                    b->SizeToBitmap();
                }
            Recompute();
        }
        if (kind == kKindMetafileRef) {
            Invalidate();
            if (auto* m = dynamic_cast<CEmfRefItem*>(&m_form))
                if (const auto media = m_src.CurrentMedia(MediaKind::Metafile)) {
                    m->SetSource(media->name, media->resourceId);
                    if (m_src.MetafileToScreenSize() && m_host.selectedScreenSize)
                        m->SetItemRect(CRect(0, 0, m_host.selectedScreenSize->cx,
                                             m_host.selectedScreenSize->cy));
                }
            Recompute();
        }
        if (dynamic_cast<CCtl*>(&m_form) && kind != kKindTrends && kind != kKindMultilevelBar) {
            Binding();
            Block(StyleBlock::Mask);
        }
        if (TakesSourceColors(kind)) Colors(m_src.GetPenColor(), m_src.GetFillColor());
        if (m_src.HasBlock(StyleBlock::Dynamics)) Block(StyleBlock::Dynamics);
        if (const std::optional<QString> tip = m_src.TooltipText()) m_form.SetName(*tip);
        Invalidate();
    }

    IStyleSource& m_src;
    const StyleApplyHost& m_host;
    CSkvItem& m_form;
};

}  // namespace

bool TakesSourceColors(uint16_t kind) {
    switch (kind) {
        case kKindTrends:
        case kKindBars:
        case kKindFreeBar:
        case kKindColorAlarms:
        case kKindMulticolorAlarms:
        case kKindDynamicText:
        case kKindVolume:
        case kKindRectangle:
        case kKindFrames:
        case kKindScreensReference:
        case kKindObject:
        case kKindMultilevelBar:
            return false;
        default:
            return true;
    }
}

void ApplyStyleToForm(IStyleSource& source, const StyleApplyHost& host, CSkvItem* form) {
    if (!form) return;
    Applier(source, host, *form).Run();
}

// ----- the style choices in memory -----

CMemoryStyleSource::CMemoryStyleSource() = default;

bool CMemoryStyleSource::HasBlock(StyleBlock block) const {
    return block == StyleBlock::Dynamics ? dynamicsBlock : true;
}

void CMemoryStyleSource::ApplyToItem(StyleBlock block, CSkvItem& form, int argument) {
    QString name = QString::fromLatin1(StyleBlockName(block));
    if (argument) name += QStringLiteral("(%1)").arg(argument);
    m_applied.push_back(name);
    switch (block) {
        case StyleBlock::Orientation:
            form.SetStyle(vertical ? form.Style() | CSkvItem::kStyleVertical
                                   : form.Style() & ~CSkvItem::kStyleVertical);
            break;
        case StyleBlock::Bevel:
            if (auto* frame = dynamic_cast<CFrameItem*>(&form)) {
                uint16_t flags = frame->FrameFlags() & CFrameItem::kFlagWideBevel;
                if (bevel.convex) flags |= CFrameItem::kFlagConvex;
                if (bevel.systemColors) flags |= CFrameItem::kFlagSystemColors;
                if (bevel.filling) flags |= CFrameItem::kFlagFilling;
                frame->SetFrameFlags(flags);
                frame->SetLineWidth(bevel.width);
                frame->SetColorIndex(true, bevel.fleck, false);
                frame->SetColorIndex(false, bevel.filler, false);
                frame->SetShadowColor(bevel.shadow);
            }
            break;
        case StyleBlock::Volume:
            if (auto* v = dynamic_cast<CVolumeItem*>(&form)) {
                v->SetFigure(volume.figure);
                v->SetVariant(volume.variant);
                v->SetVertical(volume.vertical);
                v->SetShadeType(volume.shade);
            }
            break;
        default:
            break;
    }
}

void CMemoryStyleSource::ApplyBinding(CSkvItem&) {
    m_applied.push_back(QStringLiteral("Binding"));
}

void CMemoryStyleSource::HideStyleBar() {
    ++m_hides;
    visible = false;
    shownBlocks = 0;
}
