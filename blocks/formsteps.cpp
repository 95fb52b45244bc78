/*
 * Answers yes-or-no questions about a form and runs single style operations on it, for a caller
 * that holds it only as a CSkvItem. Ask and Run switch on a code and find the concrete class with
 * dynamic_cast, so a mismatch ends as false or as no change. Nothing is kept between calls; what a
 * button takes from the bar comes through the IStyleSource given to Run.
 */
#include "blocks/formsteps.h"

#include "forms/barctl.h"
#include "forms/buttonctl.h"
#include "forms/coloralarmctl.h"
#include "forms/freebarctl.h"
#include "forms/graphalarmctl.h"
#include "forms/multialarmctl.h"
#include "forms/screenrefctl.h"
#include "forms/trends/trendctl.h"

namespace {

// Null has two causes: the form is neither of the two alarm kinds, or it is one of them without a
// shape. HasOutline treats both alike.
CSkvItem* OutlineOf(const CSkvItem& form) {
    if (auto* alarm = dynamic_cast<const CColorAlarmCtl*>(&form)) return alarm->Shape();
    if (auto* alarm = dynamic_cast<const CMultiAlarmCtl*>(&form)) return alarm->Shape();
    return nullptr;
}

// The first argument of SetColorIndex picks the colour: true for the foreground, false for the
// background.
void ColorsInto(CSkvItem& item, uint16_t fg, uint16_t bg) {
    item.SetColorIndex(true, fg, false);
    item.SetColorIndex(false, bg, false);
}

}  // namespace

bool CFormStyleSteps::Ask(FormQuery query, const CSkvItem& form) {
    switch (query) {
        case FormQuery::ExtendedCondition:
            if (auto* alarm = dynamic_cast<const CColorAlarmCtl*>(&form))
                return alarm->AlarmKind() == CColorAlarmCtl::kBit;
            return false;
        case FormQuery::ThresholdMode:
            // The mode is a set of bits, so the two-state bit is tested alone, whatever the others
            // hold.
            if (auto* alarm = dynamic_cast<const CGraphAlarmCtl*>(&form))
                return (alarm->Mode() & CGraphAlarmCtl::kModeTwoStates) != 0;
            return false;
        case FormQuery::TextMode:
            if (auto* alarm = dynamic_cast<const CGraphAlarmCtl*>(&form))
                return alarm->IsTextMode();
            return false;
        case FormQuery::HasOutline:
            return OutlineOf(form) != nullptr;
        case FormQuery::TextButton:
            // By type, as the bar chooses its blocks: a text button whose
            // text was emptied can still be given one.
            if (auto* button = dynamic_cast<const CButtonWin*>(&form))
                return !CButtonWin::IsImageType(button->Type());
            return false;
    }
    return false;
}

void CFormStyleSteps::Run(FormStep step, CSkvItem& form, IStyleSource& source) {
    switch (step) {
        case FormStep::UpdateBarScale:
            if (auto* bar = dynamic_cast<CBarCtl*>(&form)) bar->UpdateScale();
            break;
        case FormStep::UpdateFreeBarScale:
            if (auto* bar = dynamic_cast<CFreeBarCtl*>(&form)) bar->UpdateScale(1.0f, 1.0f);
            break;
        case FormStep::AlarmColorsToOutline:
            // An alarm without a shape is skipped as a whole, so its own colours stay as they were
            // too.
            if (auto* alarm = dynamic_cast<CColorAlarmCtl*>(&form); alarm && alarm->Shape()) {
                const uint16_t fg = alarm->StateColor(0), bg = alarm->StateColor(1);
                ColorsInto(*alarm, fg, bg);
                // The outline takes them where the alarm colours it; a part
                // it leaves alone keeps the shape's own colour.
                const uint8_t parts = alarm->Options();
                // The two parts are decided apart. With only kColorOutline set, the shape's
                // foreground becomes the colour of state 0 while its background goes back to
                // KeptShapeColor(false).
                ColorsInto(
                    *alarm->Shape(),
                    parts & CColorAlarmCtl::kColorOutline ? fg : alarm->KeptShapeColor(true),
                    parts & CColorAlarmCtl::kColorFilling ? bg : alarm->KeptShapeColor(false));
            }
            break;
        // Here the colours are the form's own current pair, not those of its alarm states, and
        // both go to the outline unconditionally.
        case FormStep::CurrentColorsToOutline:
            if (auto* alarm = dynamic_cast<CMultiAlarmCtl*>(&form))
                if (CSkvItem* outline = alarm->Shape())
                    ColorsInto(*outline, alarm->GetColorIndex(true), alarm->GetColorIndex(false));
            break;
        case FormStep::UpdateShapeColors:
            if (auto* alarm = dynamic_cast<CColorAlarmCtl*>(&form))
                alarm->UpdateShapeColors();
            else if (auto* multi = dynamic_cast<CMultiAlarmCtl*>(&form))
                multi->UpdateShapeColors();
            break;
        case FormStep::FitToPictures:
            if (auto* alarm = dynamic_cast<CGraphAlarmCtl*>(&form)) alarm->FitToPictures();
            break;
        case FormStep::SetTextFromBlock:
            // A picture button would pass this cast as well; the TextButton query is what tells
            // the two apart. The text is set before the two Apply calls so that they run with the
            // new one in place.
            if (auto* button = dynamic_cast<CButtonWin*>(&form)) {
                button->SetWindowText(source.BlockText());
                button->ApplyWindowFont();
                button->ApplyWindowText();
            }
            break;
        case FormStep::SetPictureFromBlock:
            // Without a chosen entry the button keeps its picture.
            if (auto* button = dynamic_cast<CButtonWin*>(&form))
                if (const std::optional<MediaChoice> media =
                        source.CurrentMedia(MediaKind::Bitmap)) {
                    // A picture the set lacks leaves an empty face, not the old picture.
                    if (button->SetPicture(media->name, media->resourceId))
                        button->ApplyPictureFace();
                    // Runs whether or not SetPicture succeeded; only the picture face depends on
                    // its result.
                    button->BuildTextFace(false);
                }
            break;
        case FormStep::FitToScreenSize:
            if (auto* reference = dynamic_cast<CScreenRefCtl*>(&form)) reference->FitToScreenSize();
            break;
        case FormStep::RefreshTrend:
            // A trend given new settings and curves starts its samples anew.
            if (auto* trend = dynamic_cast<CTrendCtl*>(&form)) {
                trend->ClearSamples();
                trend->UpdateWindowStyle();
                trend->ApplyWindowFont();
                // Layout needs a window and the repaint needs a view, so each has its own check.
                if (trend->Plot().HasWindow()) trend->Plot().RecalcLayout();
                if (ITrendView* view = trend->Plot().View()) view->RepaintFrame();
            }
            break;
    }
}
