/*
 * Maps a form's kind, and for some kinds its flags, fill style or figure, to the toolbar tool and
 * variant that show it. The switch only fills in two numbers, and the single check after it turns
 * variant 0 into an empty result. A kind without a case or a failed cast therefore needs no return
 * of its own.
 */
#include "shell/toolbarsync.h"

#include "items/ellipseitem.h"
#include "items/frameitem.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/volumeitem.h"

std::optional<ToolbarChoice> ToolbarChoiceOf(const CSkvItem& form) {
    int tool = 0, variant = 0;
    switch (form.GetKind()) {
        case kKindRectangle:
            tool = kKindRectangle, variant = 3039;
            break;
        case kKindFrames:
            if (const auto* f = dynamic_cast<const CFrameItem*>(&form))
                tool = kKindRectangle, variant = (f->FrameFlags() & 1) ? 3040 : 3041;
            break;
        case kKindPolyline:
        case kKindCurve:
            if (const auto* p = dynamic_cast<const CPolylineItem*>(&form)) {
                // Fill style 255 selects the open variant: such a polyline gives 523, with another
                // style 524.
                const bool open = p->FillStyle() == 255;
                tool = form.GetKind();
                variant = form.GetKind() == kKindPolyline ? (open ? 523 : 524) : (open ? 527 : 528);
            }
            break;
        case kKindPipe:
            tool = kKindPolyline, variant = 525;
            break;
        case kKindDoubleLine:
            tool = kKindPolyline, variant = 526;
            break;
        case kKindEllipse:
            if (const auto* e = dynamic_cast<const CEllipseItem*>(&form)) {
                tool = kKindEllipse;
                // Arc type 2 gives 531; type 3 gives 0 and so no choice.
                variant = e->ArcType() <= 2 ? 529 + e->ArcType() : 0;
            }
            break;
        case kKindVolume:
            if (const auto* v = dynamic_cast<const CVolumeItem*>(&form)) {
                tool = kKindVolume;
                variant = v->Figure() <= 7 ? 3028 + v->Figure() : 0;
            }
            break;
        default:
            break;
    }
    if (variant == 0) return std::nullopt;
    return ToolbarChoice{false, tool, variant};
}
