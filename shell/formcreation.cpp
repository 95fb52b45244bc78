/*
 * Turns mouse presses, moves and releases in a screen view into new forms on the view's screen. A
 * press goes through CreateFormAt, which takes the form from MakeFormForTool or, for the Object
 * tool, copies a library object; m_form owns it until it is finished or dropped. While m_mode is
 * kModeCreating, each move and click passes through ConstrainedPoint, with m_lastClick as the
 * anchor, and changes the form inside ChangeDrawnForm so that the inverted drawing stays paired.
 * CompleteNewForm and FinishNewForm both end in AddToScreen, which hands ownership to the screen's
 * root, records the undo step and selects the form.
 */
#include "shell/formcreation.h"

#include <QMouseEvent>
#include <cstdlib>

#include "forms/barctl.h"
#include "forms/devicesctl.h"
#include "forms/dyntextctl.h"
#include "forms/multibarctl.h"
#include "forms/graphalarmctl.h"
#include "forms/hosted/activexctl.h"
#include "forms/buttonctl.h"
#include "forms/screenrefctl.h"
#include "forms/trends/trendctl.h"
#include "forms/videowin.h"
#include "items/bitmapitem.h"
#include "items/ellipseitem.h"
#include "items/exttextitem.h"
#include "items/metafileitem.h"
#include "items/objectctl.h"
#include "items/frameitem.h"
#include "items/itempainter.h"
#include "items/lineitem.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "items/volumeitem.h"
#include "platform/gdi/cdc.h"
#include "project/node.h"
#include "project/screen.h"
#include "project/undolist.h"
#include "shell/formtools.h"
#include "shell/svview.h"

// ----- geometry -----

CPoint ConstrainToSquare(CPoint p, CPoint anchor) {
    // The differences are taken in 64 bits because two int32 coordinates far apart could overflow
    // a 32-bit subtraction.
    const int64_t dx = int64_t(p.x) - anchor.x;
    const int64_t dy = int64_t(p.y) - anchor.y;
    const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    // The longer side is cut to the shorter one. With the anchor at (10,10) and p at (40,25), dx
    // is 30 and dy is 15, so x becomes 25 and the result is (25,25). If one displacement is 0, the
    // point falls back onto the anchor.
    if (ax > ay)
        p.x = int32_t(anchor.x + (dx >= 0 ? ay : -ay));
    else
        p.y = int32_t(anchor.y + (dy >= 0 ? ax : -ax));
    return p;
}

CPoint ConstrainToAxis(CPoint p, CPoint anchor) {
    const int64_t dx = std::llabs(int64_t(p.x) - anchor.x);
    const int64_t dy = std::llabs(int64_t(p.y) - anchor.y);
    // The axis with the smaller displacement is flattened: from the anchor (10,10), the point
    // (40,25) becomes (40,10). Equal displacements take the else branch and give a vertical
    // segment.
    if (dy < dx)
        p.y = anchor.y;
    else
        p.x = anchor.x;
    return p;
}

// Measures p against the left and top of the form's rectangle, which serve as the start point
// here. A line needs both coordinates equal to be empty, a box only one. Polylines are exempt, so
// a repeated click on one reaches SetEndPoint and any duplicate is removed later by FinishNewForm.
bool EndsWithoutFigure(const CSkvItem& form, CPoint p) {
    if (dynamic_cast<const CPolylineItem*>(&form)) return false;
    const CRect& r = form.ItemRect();
    if (form.IsLineLike()) return p.x == r.left && p.y == r.top;
    return p.x == r.left || p.y == r.top;
}

bool IsCreatedFormValid(const CSkvItem& form) {
    if (const auto* poly = dynamic_cast<const CPolylineItem*>(&form)) {
        const std::vector<CPoint>& pts = poly->Points();
        if (pts.size() < 2) return false;
        // One point that differs from the first is enough. Points (5,5), (5,5), (5,5) fail
        // although there are three of them, while (5,5), (5,5), (9,5) pass.
        for (const CPoint& q : pts)
            if (q != pts.front()) return true;
        return false;
    }
    const CRect& r = form.ItemRect();
    // A horizontal or vertical line has a rectangle without height or width and is still valid, so
    // only a line with both extents zero is rejected. Other forms need both extents.
    if (form.IsLineLike()) return r.left != r.right || r.top != r.bottom;
    return r.left != r.right && r.top != r.bottom;
}

// ----- the forms of the tools -----

uint16_t NewFormStyle::Variant(CommandId tool) const {
    const auto it = variants.find(tool);
    return it != variants.end() ? it->second : FirstVariant(tool);
}

namespace {

// The bool of SetColorIndex selects the colour: true for the pen, false for the fill.
void TakePen(CSkvItem& form, const NewFormStyle& s) {
    form.SetLineStyle(s.penStyle);
    form.SetLineWidth(s.lineWidth);
    form.SetColorIndex(true, s.penColor, false);
    form.SetColorIndex(false, s.fillColor, false);
}

// Forms whose figure itself is drawn inverted while they are drawn out;
// the others show an inverted outline of their rectangle.
bool TracksWithFigure(const CSkvItem& form) {
    // The casts also match derived classes, so curves, pipes and double lines count as polylines
    // here.
    return dynamic_cast<const CLineItem*>(&form) || dynamic_cast<const CRectItem*>(&form) ||
           dynamic_cast<const CPolylineItem*>(&form);
}

// The mode word of a Graphic Alarms variant; the first variant's for another.
uint16_t GraphicAlarmMode(uint16_t variant) {
    switch (variant) {
        case 3010:
            return 0x8001;  // "Trigger Bitmap  Alarm"
        case 3012:
            return 0x0004;  // "Range Text Alarm"
        case 3013:
            return 0x0001;  // "Bitmap Range  Alarm"
        case 3015:
            return 0xC004;  // "Bit Text Alarm"
        case 3016:
            return 0xC001;  // "Bit Bitmap  Alarm"
        default:
            return 0x8004;  // "Threshold Text Alarm"
    }
}

// A linked-file form of its variant: an external text, a bitmap or a
// metafile reference, on the entry chosen in the picker of its kind; null
// while none is chosen.
std::unique_ptr<CSkvItem> MakeLinkedFileForm(uint16_t variant, const NewFormStyle& s,
                                             IItemContext* ctx) {
    // Only the external text takes font, justification and colours from the style; the bitmap and
    // the metafile take just their source. A null result reaches CreateFormAt as kNoForm, so the
    // press is passed on instead of being consumed.
    switch (variant) {
        case 1088: {
            const auto& media = s.media[int(MediaKind::Bitmap)];
            if (!media) return nullptr;
            auto bitmap = std::make_unique<CBitmapItem>(ctx);
            bitmap->SetSource(media->name, media->resourceId);
            return bitmap;
        }
        case 1089: {
            const auto& media = s.media[int(MediaKind::Metafile)];
            if (!media) return nullptr;
            auto metafile = std::make_unique<CEmfRefItem>(ctx);
            metafile->SetSource(media->name, media->resourceId);
            return metafile;
        }
        case 1087:
        default: {
            // The default label shares this branch, so the variant is tested again: an unknown
            // variant gives null even when a text is chosen.
            const auto& media = s.media[int(MediaKind::Text)];
            if (!media || variant != 1087) return nullptr;
            auto text = std::make_unique<CExtTextItem>(ctx);
            text->SetSource(media->name, media->resourceId);
            text->SetFont(s.font);
            text->SetJustification(s.justification);
            text->SetColorIndex(true, s.penColor, false);
            text->SetColorIndex(false, s.fillColor, false);
            return text;
        }
    }
}

// Only the class is set here. The control itself is made later by CreateControl in CreateFormAt,
// which can still refuse the form.
std::unique_ptr<CSkvItem> MakeActiveXForm(const CLSID& clsid, IItemContext* ctx) {
    auto form = std::make_unique<CActiveXCtl>(ctx);
    form->SetClassId(clsid);
    return form;
}

}  // namespace

// The variant is resolved once, with the tool's first variant as fallback, and then picks the
// class or the options within the tool's case. The result has no position yet; BeginCreate gives
// it one. Null means that tool, variant and style together make no form.
std::unique_ptr<CSkvItem> MakeFormForTool(CommandId tool, const NewFormStyle& s,
                                          IItemContext* ctx) {
    const uint16_t variant = s.Variant(tool);
    switch (tool) {
        case kToolLine: {
            auto line = std::make_unique<CLineItem>(ctx);
            TakePen(*line, s);
            return line;
        }
        case kToolStaticText: {
            auto text = std::make_unique<CText>(ctx);
            text->SetJustification(s.justification);
            text->SetColorIndex(true, s.penColor, false);
            text->SetColorIndex(false, s.fillColor, false);
            text->SetFont(s.font);
            text->SetText(s.text);
            return text;
        }
        case kToolDoubleLine:
            // The kind of the double line, as the item factory makes it.
            return std::make_unique<CDoubleLineItem>(ctx);
        case kToolPolylines:
        case kToolCurves: {
            std::unique_ptr<CPolylineItem> poly;
            if (tool == kToolCurves)
                poly = std::make_unique<CCurveItem>(ctx);
            else if (variant == kVariantPipe)
                poly = std::make_unique<CPipeItem>(ctx);
            else if (variant == kVariantDoubleLine)
                poly = std::make_unique<CDoubleLineItem>(ctx);
            else
                poly = std::make_unique<CPolylineItem>(ctx);
            // Pipes and double lines keep the pen they were constructed with. The tool is tested
            // as well, so a curve takes the style's pen whatever its variant is.
            const bool pipeLike = variant == kVariantPipe || variant == kVariantDoubleLine;
            if (!pipeLike || tool == kToolCurves) TakePen(*poly, s);
            if (variant == kVariantPolygon || variant == kVariantClosedCurve)
                poly->SetFillStyle(s.fillStyle);
            return poly;
        }
        case kToolEllipse: {
            auto ellipse = std::make_unique<CEllipseItem>(ctx);
            TakePen(*ellipse, s);
            ellipse->SetFillStyle(s.fillStyle);
            // The three consecutive variants from kVariantEllipse map to the arc types 0, 1 and 2;
            // for example kVariantEllipse + 1 gives 1. A variant outside that range gives 0, so
            // the cast cannot wrap.
            ellipse->SetArcType(uint8_t(variant >= kVariantEllipse && variant <= kVariantEllipse + 2
                                            ? variant - kVariantEllipse
                                            : 0));
            return ellipse;
        }
        case kToolRectangle: {
            if (variant == kVariantFrameBevel || variant == kVariantFrameGroove) {
                auto frame = std::make_unique<CFrameItem>(ctx);
                // The groove is the frame whose bevel is not the line's width.
                uint16_t flags = frame->FrameFlags();
                // Only the bevel bit is changed; the other flags stay as the constructor set them.
                if (variant == kVariantFrameGroove)
                    flags &= ~CFrameItem::kFlagWideBevel;
                else
                    flags |= CFrameItem::kFlagWideBevel;
                frame->SetFrameFlags(flags);
                return frame;
            }
            auto rect = std::make_unique<CRectItem>(ctx);
            TakePen(*rect, s);
            rect->SetFillStyle(s.fillStyle);
            return rect;
        }
        case kToolVolume: {
            auto volume = std::make_unique<CVolumeItem>(ctx);
            // The subtraction is done in int, so a variant below the first volume turns negative
            // and is caught by the range test. Offsets 0 to 7 are kept and others become figure 0.
            const int figure = int(variant) - kVariantFirstVolume;
            volume->SetFigure(uint8_t(figure >= 0 && figure < 8 ? figure : 0));
            volume->SetColorIndex(true, s.penColor, false);
            return volume;
        }
        case kToolDynamicText: {
            auto text = std::make_unique<CCtlText>(ctx);
            text->SetJustification(int16_t(s.justification));
            text->SetFont(s.font);
            text->SetColorIndex(true, s.penColor, false);
            text->SetColorIndex(false, s.fillColor, false);
            // The first choice of the format list.
            text->SetDescriptor("g");
            return text;
        }
        case kToolBarForms: {
            if (variant == kVariantMultilevelBar) return std::make_unique<CMultiBarCtl>(ctx);
            if (variant != kVariantRectangleBar) return nullptr;
            auto bar = std::make_unique<CBarCtl>(ctx);
            bar->SetColorIndex(true, s.penColor, false);
            bar->SetColorIndex(false, s.fillColor, false);
            bar->SetFillStyle(s.fillStyle);
            return bar;
        }
        case kToolDevices:
            if (variant == kVariantPointerDevice) return MakeActiveXForm(PointerDeviceClsid(), ctx);
            if (variant != kVariantSlider) return nullptr;
            {
                auto device = std::make_unique<CDeviceCtl>(ctx);
                if (s.devicePrototype) device->CopyFrom(*s.devicePrototype);
                return device;
            }
        case kToolActiveX:
            return MakeActiveXForm(s.activeXClass, ctx);
        case kToolGraphicAlarms:
            return std::make_unique<CGraphAlarmCtl>(GraphicAlarmMode(variant), ctx);
        case kToolButton: {
            // An image button needs the bitmap block's current picture.
            const uint8_t type = CButtonWin::TypeOfChoice(variant);
            const std::optional<MediaChoice>& picture = s.media[int(MediaKind::Bitmap)];
            // This test comes before the button is made and also guards the dereference of picture
            // further down, which runs only for image types.
            if (CButtonWin::IsImageType(type) && !picture) return nullptr;
            auto button = std::make_unique<CButtonWin>(ctx);
            button->SetType(type);
            if (CButtonWin::IsImageType(type)) button->SetPicture(picture->name, picture->resourceId);
            button->SetWindowFont(s.font);
            button->SetWindowText(s.text);
            button->SetColorIndex(true, s.penColor, false);
            return button;
        }
        case kToolLinkedFile:
            return MakeLinkedFileForm(variant, s, ctx);
        case kToolTrends: {
            // The suite's trend controls; the Trends form makes the others.
            if (variant == kVariantUniversalTrend)
                return MakeActiveXForm(UniversalTrendClsid(), ctx);
            if (variant == kVariantProfileTrend) return MakeActiveXForm(ProfileTrendClsid(), ctx);
            if (variant != kVariantAnalogueTrend && variant != kVariantDiscreteTrend)
                return nullptr;
            auto trend = std::make_unique<CTrendCtl>(ctx);
            // Both remaining variants share one class and differ only in this option.
            trend->SetOption(CTrendCtl::kOptDiscrete, variant == kVariantDiscreteTrend);
            return trend;
        }
        // The style bar's Video and Screens Reference blocks fill them
        // (IFormCreationHost::PrepareNewForm).
        case kToolPlayAvi:
            return std::make_unique<CVideoWin>(ctx);
        case kToolScreensReference:
            return std::make_unique<CScreenRefCtl>(ctx);
        default:
            return nullptr;
    }
}

// ----- CFormCreation -----

CFormCreation::CFormCreation(CSvView& view, IFormCreationHost& host) : m_view(view), m_host(host) {}

CFormCreation::~CFormCreation() = default;

// Emulation is tested first and so wins even over a form in progress. The test for a tool above 0
// filters out the selection tool's -1 before the value is cast to a CommandId.
bool CFormCreation::WantsMouse() const {
    if (m_host.IsEmulating()) return false;
    if (m_form) return true;
    const int tool = m_host.CurrentTool();
    return tool > 0 && IsFormTool(CommandId(tool)) && CommandId(tool) != kToolFreeForms;
}

// Converts from the widget's client coordinates to those of the screen. The point is neither
// snapped nor constrained; m_lastClick, m_lastMove and the form's own coordinates are all in this
// space.
CPoint CFormCreation::EventPoint(QMouseEvent* event) const {
    const QPoint p = event->position().toPoint();
    return m_view.Mapping().ClientToScreen(p.x(), p.y());
}

CPoint CFormCreation::ConstrainedPoint(CPoint p, bool ctrl) const {
    // The order matters. The square is applied before snapping, but the axis after it, so that
    // snapping cannot shift the held coordinate away from m_lastClick and tilt the segment. A pipe
    // is held to an axis without Ctrl too.
    if (m_form && ctrl && !m_form->IsLineLike()) p = ConstrainToSquare(p, m_lastClick);
    m_host.SnapPoint(p);
    if (m_form && m_form->IsLineLike() &&
        ((ctrl && m_mode == kModeCreating) || m_form->GetKind() == kKindPipe))
        p = ConstrainToAxis(p, m_lastClick);
    return p;
}

// The return value decides who handles the press: true consumes it, false leaves it to the view's
// other handling. A right click without a form in progress is therefore passed on.
bool CFormCreation::MousePress(QMouseEvent* event) {
    if (!WantsMouse()) return false;
    if (event->button() == Qt::RightButton) {
        if (!m_form || m_mode != kModeCreating) return false;
        // The form first follows to the click, so that FinishNewForm ends it at this point and not
        // at the last move.
        TrackTo(ConstrainedPoint(EventPoint(event), event->modifiers() & Qt::ControlModifier));
        FinishNewForm();
        return true;
    }
    // Other buttons are swallowed while a form is in progress, so they cannot start anything else
    // in the view.
    if (event->button() != Qt::LeftButton) return m_form != nullptr;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (m_mode == kModeCreating && m_form) {
        ClickInCreation(ConstrainedPoint(EventPoint(event), ctrl));
        return true;
    }
    CPoint p = EventPoint(event);
    // A press on a form's child window selects that form, as with the
    // selection tool: a new form there would lie under or over the window.
    if (m_view.WindowFormAt(p)) {
        m_host.ChooseSelectionTool();
        return false;
    }
    // Snapping follows the window test, which needs the place really clicked; a snapped point
    // could lie outside the child window.
    m_host.SnapPoint(p);
    const int tool = m_host.CurrentTool();
    switch (CreateFormAt(CommandId(tool), p.x, p.y)) {
        case kMorePoints:
            m_mode = kModeCreating;
            m_lastMove = p;
            m_pressBegan = true;
            m_dragged = false;
            // This is the first inverted drawing. Each later change begins by drawing the same
            // figure again to erase it, so without this one the first move would leave a stray
            // figure behind.
            m_view.DrawOnImage(
                [this](CDC& dc, CItemPainter& painter) { DrawOverlay(dc, painter); });
            return true;
        case kComplete:
            CompleteNewForm();
            return true;
        case kNoForm:
            return false;
        // A refused creation still consumes the click; otherwise the same press would also act as
        // a selection.
        default:
            return true;
    }
}

bool CFormCreation::MouseMove(QMouseEvent* event) {
    if (!m_form || m_mode != kModeCreating || m_host.IsEmulating()) return false;
    const CPoint p = ConstrainedPoint(EventPoint(event), event->modifiers() & Qt::ControlModifier);
    // The point is already constrained and snapped, so small mouse jitter that lands on the same
    // grid point neither redraws nor counts as a drag.
    if (p != m_lastMove) {
        TrackTo(p);
        if (m_pressBegan && (event->buttons() & Qt::LeftButton) && p != m_lastClick)
            m_dragged = true;
    }
    // Drawing out to the left or upwards leaves right below left or bottom above top, so the
    // rectangle is normalized to show a positive size.
    const CRect r = m_form->ItemRect().Normalized();
    m_host.ShowFormSize(CSize(r.Width(), r.Height()));
    return true;
}

bool CFormCreation::MouseRelease(QMouseEvent* event) {
    if (!m_form) return false;
    if (event->button() == Qt::LeftButton && m_pressBegan) {
        // Cleared before the click is handled, so that one press can end a form only once. Without
        // a drag the form stays open and the next click sets its end point.
        m_pressBegan = false;
        // A drag ends the form (or its first segment) where it is let go.
        if (m_dragged && m_mode == kModeCreating)
            ClickInCreation(
                ConstrainedPoint(EventPoint(event), event->modifiers() & Qt::ControlModifier));
    }
    return true;
}

int CFormCreation::CreateFormAt(CommandId tool, int x, int y) {
    CScreen* selected = m_host.SelectedScreen();
    CScreen* screen = m_view.Screen();
    // The view's screen and the selected one may be different objects, but they must be of the
    // same kind.
    if (!selected || !screen || selected->Kind() != screen->Kind()) return kRefused;
    // Set before the form is made, because this point is the anchor for the Ctrl constraints and
    // the reference for detecting a drag.
    m_lastClick = CPoint(x, y);
    if (tool == kToolObject) return CreateObjectAt(x, y);
    if (!ToolMakesForm(tool)) return kNoForm;
    if (!m_host.AllowsNewForm(tool)) return kRefused;
    m_form = MakeFormForTool(tool, m_host.CurrentStyle(), &screen->Root().Context());
    if (!m_form) return kNoForm;
    // A hosted control is made at once; one that cannot be is refused.
    if (auto* activeX = dynamic_cast<CActiveXCtl*>(m_form.get());
        activeX && !activeX->CreateControl()) {
        DropForm();
        m_host.RefuseWithMessage(kIdsCannotCreateComponent);
        return kRefused;
    }
    if (!m_host.PrepareNewForm(*m_form)) {
        DropForm();
        return kRefused;
    }
    // Begun first, so that a window form makes its window only once it has
    // been drawn out.
    const int result = m_form->BeginCreate(x, y, m_view.Id());
    m_form->SetOwnerWnd(m_view.Id());
    // Every failure from here back to the making of the form goes through DropForm, so m_form is
    // null whenever the caller sees kRefused. Nothing has been drawn on the image yet, so no
    // redraw is needed.
    if (result != kComplete && result != kMorePoints) {
        DropForm();
        return kRefused;
    }
    return result;
}

int CFormCreation::CreateObjectAt(int x, int y) {
    CScreen* screen = m_view.Screen();
    if (!screen || screen->Kind() != CScreen::kKindScreen) return kRefused;
    CScreen* object = m_host.ChosenLibraryObject();
    CNode* library = m_host.ChosenLibrary();
    if (!object || !library) return kRefused;
    // The copy stays in a local until it is ready, so the early return below destroys it without
    // touching m_form.
    std::unique_ptr<CObjectCtl> copy = object->Root().Duplicate();
    CObjectCtl* form = copy.get();
    if (form->StaticChildren().empty() && form->DynamicChildren().empty()) {
        m_host.Beep();
        return kRefused;
    }
    // The copy, not the library's pattern, learns where it came from.
    const QString& file = library->GraphicBaseFile();
    // Names are filled in only where they are empty, so an object that already carries a library
    // file or pattern name keeps it.
    if (!file.isEmpty() && form->LibraryFileName().isEmpty()) form->SetNames(&file, nullptr);
    if (form->PatternName().isEmpty()) {
        const QString name = object->Name();
        form->SetNames(nullptr, &name);
    }
    form->SetObjectKind(object->Kind() == CObjectCtl::kBlock ? CObjectCtl::kBlock
                                                             : CObjectCtl::kObject);
    // Placed where the click is; until then it has no rectangle (and no
    // local window).
    form->SetItemRect(CRect(0, 0, 0, 0));
    m_host.FillNewObject(*form);
    if (form->ObjectKind() == CObjectCtl::kBlock) form->LinkChildWindows();
    m_form = std::move(copy);
    const int result = m_form->BeginCreate(x, y, m_view.Id());
    if (result != kComplete && result != kMorePoints) {
        DropForm();
        return kRefused;
    }
    return result;
}

void CFormCreation::ChangeDrawnForm(const std::function<void()>& change) {
    // Erased by drawing it once more, changed, drawn again; without an image
    // to draw on the form still changes.
    bool ran = false;
    // The lambda captures change and ran by reference, so it relies on DrawOnImage calling it
    // before returning. The ran flag keeps the change from being applied a second time below.
    m_view.DrawOnImage([this, &change, &ran](CDC& dc, CItemPainter& painter) {
        ran = true;
        DrawOverlay(dc, painter);
        change();
        DrawOverlay(dc, painter);
    });
    if (!ran) change();
}

void CFormCreation::TrackTo(CPoint p) {
    if (!m_form) return;
    // No window: the form only follows the point, the drawing is ours.
    ChangeDrawnForm([this, p] { m_form->DrawTracking(0, p.x, p.y); });
    m_lastMove = p;
}

void CFormCreation::ClickInCreation(CPoint p) {
    if (!m_form) return;
    TrackTo(p);
    // A click on the start point would leave no figure: the form waits for
    // another one.
    if (EndsWithoutFigure(*m_form, p)) return;
    int result = 0;
    ChangeDrawnForm([this, p, &result] { result = m_form->SetEndPoint(p.x, p.y); });
    // The accepted point becomes the anchor of the next segment. With kMorePoints neither branch
    // below runs and the creation goes on.
    m_lastClick = p;
    if (result == kComplete) {
        CompleteNewForm();
    } else if (result == kRefused) {
        // A window form whose window could not be made is dropped.
        DropForm();
        m_view.RedrawImage();
    }
}

void CFormCreation::CompleteNewForm() {
    if (!m_form) return;
    // The form leaves m_form before anything is redrawn. DrawOverlay, which the view calls after a
    // full redraw, then finds nothing and does not invert the finished form.
    std::unique_ptr<CSkvItem> form = std::move(m_form);
    m_mode = kModeIdle;
    m_pressBegan = false;
    form->RecalcRects();
    AddToScreen(std::move(form));
}

void CFormCreation::FinishNewForm() {
    if (!m_form) return;
    std::unique_ptr<CSkvItem> form = std::move(m_form);
    m_mode = kModeIdle;
    m_pressBegan = false;
    // Points (0,0), (50,0), (50,0), (50,0) shrink to (0,0), (50,0). The loop stops at two points,
    // so a pair of equal points survives it and is rejected by IsCreatedFormValid. Curves are left
    // out, and their points stay as they are.
    if (auto* poly = dynamic_cast<CPolylineItem*>(form.get());
        poly && !dynamic_cast<CCurveItem*>(poly)) {
        // A right click where the last click was repeats that point.
        std::vector<CPoint> points = poly->Points();
        while (points.size() > 2 && points.back() == points[points.size() - 2]) points.pop_back();
        if (points.size() != poly->Points().size()) poly->SetPoints(std::move(points));
        poly->UpdateRectFromPoints();
    }
    if (!IsCreatedFormValid(*form)) {
        form.reset();
        m_view.RedrawImage();
        return;
    }
    // The creation was cut short instead of being reported complete by the form, so its edit state
    // is set to idle here.
    form->SetEditState(CSkvItem::kEditIdle);
    form->RecalcRects();
    AddToScreen(std::move(form));
}

// Takes ownership: on each early return the form is lost and the redraw clears what was drawn of
// it.
void CFormCreation::AddToScreen(std::unique_ptr<CSkvItem> form) {
    CScreen* screen = m_view.Screen();
    if (!screen) {
        m_view.RedrawImage();
        return;
    }
    const int mark = m_host.ToolGroupMark();
    // Read before the form is moved into AddChild. Mark 0 lets the form decide, 1 puts it among
    // the static children, and another value among the dynamic ones.
    const bool toStatic = mark == 0 ? form->IsStatic() : mark == 1;
    CObjectCtl& root = screen->Root();
    CSkvItem* added = root.AddChild(std::move(form), toStatic, screen);
    if (!added) {
        m_view.RedrawImage();
        return;
    }
    added->SetOwnerWnd(m_view.Id());
    if (CUndoList* undo = m_view.UndoList()) undo->AddUndoAction(CUndoList::kInsert, &root, added);
    m_host.FormAdded(m_view, *added);
    m_view.SelectForm(added);
    m_view.RedrawImage();
}

// Resets the state without redrawing; callers that already have the form on the image must call
// RedrawImage afterwards.
void CFormCreation::DropForm() {
    m_form.reset();
    m_mode = kModeIdle;
    m_pressBegan = false;
    m_dragged = false;
}

void CFormCreation::CancelNewForm() {
    // With no form there is nothing to erase, so the redraw is skipped, unlike in AbandonNewForm.
    if (!m_form) {
        m_mode = kModeIdle;
        return;
    }
    DropForm();
    m_view.RedrawImage();
}

void CFormCreation::AbandonNewForm() {
    DropForm();
    m_view.RedrawImage();
}

void CFormCreation::DrawOverlay(CDC& dc, CItemPainter& painter) {
    if (!m_form) return;
    if (TracksWithFigure(*m_form)) {
        // The scope points the painter at this dc, and the drawing mode is put back afterwards
        // because the painter belongs to the caller.
        CItemPainter::DCScope scope(painter, &dc);
        const int mode = painter.DrawingMode();
        painter.SetDrawingMode(kDrawingModeFullRepaint);
        m_form->Draw(&dc, nullptr);
        painter.SetDrawingMode(mode);
        return;
    }
    const CPen pen = dc.GetPen();
    const CBrush brush = dc.GetBrush();
    // R2_NOT inverts the pixels already there, so drawing the same outline twice restores them.
    // The null brush keeps the interior untouched, and pen, brush and mode are restored for the
    // caller.
    const int rop = dc.SetROP2(R2_NOT);
    dc.SelectStockObject(NULL_BRUSH);
    dc.SelectStockObject(WHITE_PEN);
    const CRect& r = m_form->ItemRect();
    dc.Rectangle(r.left, r.top, r.right, r.bottom);
    dc.SelectBrush(brush);
    dc.SelectPen(pen);
    dc.SetROP2(rop);
}
