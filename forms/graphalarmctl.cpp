/*
 * Shows one of several states of a form, as text or as a bitmap, chosen by comparing the form's
 * value with a threshold, a bit test or a list of ranges. Load or the Set...States methods fill
 * parallel lists of contents, fonts and blink data, which share one index. An update pass of Draw
 * runs EvaluateState, stores the result in m_current and paints it; a full repaint paints
 * m_current as it stands. AnimateTick flips the text colour between two values while m_blinking is
 * set. The form's text colour index holds the blink phase, so repaints between ticks must go
 * through UpdateTextColor(false) to keep it.
 */
#include "forms/graphalarmctl.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "forms/countedtext.h"
#include "items/itempainter.h"
#include "items/textdraw.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"

namespace {
// From this version each state of a text form has its own font record; older records hold one font
// ahead of all the states.
constexpr uint16_t kVersionStateFonts = 0x5004;
// From this version the blink flags and second colours follow the states, and Load no longer takes
// the mask of a bit test from the threshold.
constexpr uint16_t kVersionBlink = 0x5005;
// Radians to tenths of a degree.
constexpr double kTenthsPerRadian = 572.9577951307854888;
// The smallest state record: a name length and two limits.
constexpr qint64 kMinStateRecord = 4 + 8;

// Any value other than 1 and 2 falls back to left, so an unknown stored justification still draws.
uint32_t JustificationFormat(int justification) {
    return justification == 1 ? DT_RIGHT : justification == 2 ? DT_CENTER : DT_LEFT;
}

// A missing geometry counts as scale 1, so the factors of the form and of the caller can be
// multiplied without checks.
float ScaleY(const CCtlGeometry* g) {
    return g ? g->m_scaleY : 1.0f;
}
}  // namespace

CGraphAlarmCtl::CGraphAlarmCtl(IItemContext* ctx) : CCtl(ctx) {
    SetColorIndex(true, 3, false);
}

CGraphAlarmCtl::CGraphAlarmCtl(uint16_t mode, IItemContext* ctx) : CGraphAlarmCtl(ctx) {
    m_mode = mode;
}

// Only the low byte of the mode tells the kind of content; the two-state and bit-test flags are
// tested apart from it and must not affect this comparison.
bool CGraphAlarmCtl::IsTextMode() const {
    const int low = m_mode & 0xFF;
    return low == kModeResourceText || low == kModeDirectText;
}

// The bit-test flag counts only together with the two-state flag; a form with a range list gets
// 3013 or 3012 whatever that flag says.
uint16_t CGraphAlarmCtl::DisplayNameId() const {
    const bool two = m_mode & kModeTwoStates;
    const bool bit = m_mode & kModeBitTest;
    if (IsPictureMode()) return two ? (bit ? 3016 : 3010) : 3013;
    return two ? (bit ? 3015 : 3009) : 3012;
}

uint16_t CGraphAlarmCtl::CanRotate() const {
    const int low = m_mode & 0xFF;
    return low == kModePicture ? 1 : low == kModeResourceText ? 0 : 2;
}

// Takes its length from m_count, so the count must be set first. Existing entries keep their
// values and new ones start at 0, meaning no blinking. Forms without text hold no blink data at
// all.
void CGraphAlarmCtl::ResizeBlinkData() {
    if (!IsTextMode()) {
        m_blinkFlags.clear();
        m_auxColors.clear();
        return;
    }
    m_blinkFlags.resize(size_t(m_count), 0);
    m_auxColors.resize(size_t(m_count), 0);
}

// A form holds either texts or media, so the other list is emptied. The fonts are cut or padded
// with default records to one per text, because DrawStateText draws nothing for a state without a
// font.
void CGraphAlarmCtl::SetTextStates(std::vector<CTextRange> texts, std::vector<FontRecord> fonts) {
    m_texts = std::move(texts);
    m_media.clear();
    m_count = int32_t(m_texts.size());
    fonts.resize(m_texts.size());
    m_fonts = std::move(fonts);
    ResizeBlinkData();
}

// The references are acquired before FitToPictures runs, since it measures the loaded bitmaps.
// Fonts are kept only for text from a resource; pictures have none.
void CGraphAlarmCtl::SetMediaStates(std::vector<MediaState> states, std::vector<FontRecord> fonts) {
    m_media = std::move(states);
    m_texts.clear();
    m_count = int32_t(m_media.size());
    for (MediaState& s : m_media) AcquireMedia(s);
    if (IsTextMode()) {
        fonts.resize(m_media.size());
        m_fonts = std::move(fonts);
    } else {
        m_fonts.clear();
    }
    ResizeBlinkData();
    FitToPictures();
}

// Does nothing for an index outside the list, which includes every index on a picture form. Only
// m_blinkFlags is checked, so m_auxColors must be kept at the same length.
void CGraphAlarmCtl::SetBlink(int state, bool on, uint16_t auxColor) {
    if (state < 0 || size_t(state) >= m_blinkFlags.size()) return;
    m_blinkFlags[size_t(state)] = on ? 1 : 0;
    m_auxColors[size_t(state)] = auxColor;
}

// Drops the old references first, so a state whose source is empty, or whose media set is absent,
// ends up with none. DrawState then finds nothing to draw for it. Direct text needs no reference
// either.
void CGraphAlarmCtl::AcquireMedia(MediaState& state) const {
    state.bitmap.Reset();
    state.text.Reset();
    if (state.source.isEmpty()) return;
    if (IsPictureMode()) {
        if (IBitmapMediaSet* set = Context().BitmapMedia())
            state.bitmap = BitmapMediaRef::Adopt(set->AcquireBitmap(state.source, state.key));
    } else if ((m_mode & 0xFF) == kModeResourceText) {
        if (ITextMediaSet* set = Context().TextMedia())
            state.text = TextMediaRef::Adopt(set->AcquireText(state.source, state.key));
    }
}

// State -1, or a state without a font, gets the form's present text colour.
uint16_t CGraphAlarmCtl::StateTextColor(int state) const {
    return state >= 0 && size_t(state) < m_fonts.size() ? m_fonts[size_t(state)].color
                                                        : GetColorIndex(true);
}

int CGraphAlarmCtl::StateJustification(int state) const {
    return state >= 0 && size_t(state) < m_fonts.size() ? m_fonts[size_t(state)].justification : 0;
}

// ----- states -----

int CGraphAlarmCtl::EvaluateState(float v) {
    // With two states the first one stands for a bit test that is not 0, or for a value up to and
    // including the threshold: with a threshold of 50, 50 gives state 0 and 50.5 gives state 1.
    int s;
    if (m_mode & kModeTwoStates) {
        if (m_mode & kModeBitTest)
            s = TruncToInt(v) != 0 ? 0 : 1;
        else
            s = v <= Threshold() ? 0 : 1;
    } else {
        // Stays -1 when no range holds the value.
        s = -1;
        // The upper limit is excluded, so adjoining ranges do not overlap: with 0 to 10 and 10 to
        // 20, the value 10 picks the second. A range with equal limits would then hold nothing,
        // hence the second test, which lets 5 to 5 match exactly 5. The first matching range wins.
        const auto holds = [v](float lo, float hi) {
            return (lo <= v && v < hi) || (lo == hi && hi == v);
        };
        if ((m_mode & 0xFF) == kModeDirectText) {
            for (size_t i = 0; i < m_texts.size() && s < 0; ++i)
                if (holds(m_texts[i].minimum, m_texts[i].maximum)) s = int(i);
            // Makes the next update pass clear the background, also when the value falls into a
            // gap and no new text will cover the old one.
            if (s != m_current) m_textRangeChanged = true;
            // Looks only at the lower limit of the first range and the upper limit of the last.
            // Beyond them the current state is dropped here already, before the comparison below
            // reads m_current.
            if (!m_texts.empty() && (v < m_texts.front().minimum || v >= m_texts.back().maximum)) {
                m_current = -1;
                m_textRangeChanged = true;
            }
        } else {
            for (size_t i = 0; i < m_media.size() && s < 0; ++i)
                if (holds(m_media[i].minimum, m_media[i].maximum)) s = int(i);
        }
    }
    if (IsTextMode() && !m_blinkFlags.empty()) {
        // m_current is still the state of the last pass here, so an acknowledgement lasts until
        // the state changes; the new state may then blink again.
        if (s != m_current) m_acknowledged = false;
        m_blinking =
            s >= 0 && size_t(s) < m_blinkFlags.size() && m_blinkFlags[size_t(s)] && !m_acknowledged;
    }
    return s;
}

// Sets the form's text colour for m_current and tells whether it changed. With toggle the colour
// swaps between the state's own and its second one. Without it a blinking form keeps the colour it
// has, so an ordinary repaint does not disturb the rhythm. A form that is not blinking, or not in
// emulation, goes back to the state's own colour.
bool CGraphAlarmCtl::UpdateTextColor(bool toggle) {
    if (!IsTextMode() || m_fonts.empty()) return false;
    const uint16_t before = GetColorIndex(true);
    const int s = m_current;
    const uint16_t textColor = StateTextColor(s);
    uint16_t color = textColor;
    if (m_blinking && !m_auxColors.empty() && Context().IsEmulating()) {
        // A state without a second colour blinks to colour index 0.
        const uint16_t aux = s >= 0 && size_t(s) < m_auxColors.size() ? m_auxColors[size_t(s)] : 0;
        color = toggle ? (before == textColor ? aux : textColor) : before;
    }
    SetColorIndex(true, color, false);
    return color != before;
}

// Width and height are taken separately, so the rectangle holds every picture: 30 by 10 and 20 by
// 40 give 30 by 40. The left and top edges stay, and SatAdd forms the other two. Without any
// loaded bitmap the rectangle is left alone.
void CGraphAlarmCtl::FitToPictures() {
    if (!IsPictureMode()) return;
    int width = 0, height = 0;
    for (const MediaState& s : m_media) {
        if (!s.bitmap) continue;
        const QImage image = s.bitmap.Get()->Image();
        width = std::max(width, image.width());
        height = std::max(height, image.height());
    }
    if (width == 0 && height == 0) return;
    const CRect& r = ItemRect();
    SetItemRect(CRect(r.left, r.top, SatAdd(r.left, width), SatAdd(r.top, height)));
}

// ----- placing and geometry -----

int CGraphAlarmCtl::BeginCreate(int x, int y, WindowId view) {
    CSkvItem::BeginCreate(x, y, view);
    // A text form returns early and keeps its rectangle, which SetEndPoint can still change; a
    // picture form takes its size from its bitmaps at once.
    if (IsTextMode()) return 2;
    SetEditStateSilently(kEditIdle);
    FitToPictures();
    SetOwnerWnd(view);
    return 1;
}

int CGraphAlarmCtl::SetEndPoint(int x, int y) {
    CSkvItem::SetEndPoint(x, y);
    // The end point may lie left of or above the start, so the edges are put in order before the
    // other rectangles are worked out from them.
    SetItemRect(ItemRect().Normalized());
    RecalcRects();
    return 1;
}

void CGraphAlarmCtl::FitToRect(const CRect& parent) {
    // The base class gets a rectangle with ordered edges to fit into the parent.
    SetItemRect(ItemRect().Normalized());
    CSkvItem::FitToRect(parent);
}

// ----- drawing -----

void CGraphAlarmCtl::FillBackground(CDC& dc, const std::vector<CPoint>& polygon) {
    // Fewer than three points mean there is no turned outline, and the plain item rectangle is
    // filled instead. AnimateTick relies on this by passing an empty list.
    const CBrush brush = CBrush::Solid(PALETTEINDEX(GetColorIndex(false)));
    if (polygon.size() >= 3)
        dc.FillPolygonRgn(polygon, false, brush);
    else
        dc.FillRect(ItemRect().Normalized(), brush);
}

// Without any geometry the text is simply drawn into the rectangle. Otherwise the font itself is
// scaled and turned, and the rectangle serves only as the clip area.
void CGraphAlarmCtl::DrawStateText(CDC& dc, int state, const CRect& rect,
                                   const CCtlGeometry* transform, float fontScale) {
    if (state < 0 || size_t(state) >= m_texts.size() || size_t(state) >= m_fonts.size()) return;
    const QString& text = m_texts[size_t(state)].text;
    LOGFONT font = m_fonts[size_t(state)].font;
    const int justification = StateJustification(state);
    dc.SetTextColor(PALETTEINDEX(GetColorIndex(true)));
    const bool transformed = Geometry() || transform;
    if (!transformed) {
        SelectFormFont(dc, font);
        DrawTextClipped(dc, text, rect, JustificationFormat(justification), true);
        return;
    }
    font.lfHeight = TruncToInt(double(font.lfHeight) * fontScale);
    // The form's own angle wins over the caller's; the two are not added.
    const double angle = Geometry() ? Geometry()->m_angle : transform->m_angle;
    // GDI takes angles in tenths of a degree, so 0.5 radians becomes 286. Escapement and
    // orientation get the same value, which turns the letters together with their base line.
    font.lfEscapement = font.lfOrientation = TruncToInt(angle * kTenthsPerRadian);
    font.lfOutPrecision = 7;
    SelectFormFont(dc, font);
    // Anchored on the transformed lower edge.
    const CRect& r = ItemRect().Normalized();
    CPoint corners[2] = {{r.left, r.top}, {r.right, r.top}};
    TransformCorners(corners, 2, transform);
    CPoint anchor = corners[0];
    int align = TA_BASELINE | TA_LEFT;
    if (justification == 1) {
        anchor = corners[1];
        align = TA_BASELINE | TA_RIGHT;
    } else if (justification == 2) {
        // The middle is taken between the corners after they are transformed, so it lies on the
        // turned edge: (0, 0) and (80, 60) give (40, 30).
        anchor = CPoint((corners[0].x + corners[1].x) / 2, (corners[0].y + corners[1].y) / 2);
        align = TA_BASELINE | TA_CENTER;
    }
    // Kept inside the area the form repaints: the bounds of its turned
    // rectangle (the drawing kit clips to rectangles only).
    const int saved = dc.SaveDC();
    // The clip and the alignment set below last only until RestoreDC, so they do not reach the
    // forms drawn later on the same DC.
    dc.IntersectClipRect(rect);
    dc.SetTextAlign(align);
    // Scaling can truncate the height to 0, as a height of 12 does at a scale of 0.05. Such text
    // goes out in a single call instead of being laid out by the font's metrics.
    if (font.lfHeight != 0) {
        const TEXTMETRIC tm = dc.GetTextMetrics();
        DrawRotatedLines(dc, text, angle, anchor.x, anchor.y, tm.tmDescent, tm.tmHeight);
    } else {
        dc.TextOut(anchor.x, anchor.y, text);
    }
    dc.RestoreDC(saved);
}

void CGraphAlarmCtl::DrawState(CDC& dc, const CRect& rect, const CCtlGeometry* transform,
                               float fontScale) {
    // The state comes from m_current, so callers set that before they call. The index is checked
    // against the count and again against the list that is read.
    const int s = m_current;
    if (s < 0 || s >= m_count) return;
    if ((m_mode & 0xFF) == kModeDirectText) {
        DrawStateText(dc, s, rect, transform, fontScale);
        return;
    }
    if (size_t(s) >= m_media.size()) return;
    const MediaState& state = m_media[size_t(s)];
    if (IsPictureMode()) {
        const QImage image = state.bitmap ? state.bitmap.Get()->Image() : QImage();
        if (image.isNull()) {
            InvalidateRect(nullptr);
            return;
        }
        // Gets the untransformed item rectangle together with both geometries; passing the already
        // transformed rectangle would apply them twice.
        DrawMediaBitmap(dc, image, ItemRect(), dc.IsYFlipped(), Geometry(), transform);
        return;
    }
    if (!state.text) {
        InvalidateRect(nullptr);
        return;
    }
    // Takes the colour without toggling, because only AnimateTick may advance the blink.
    UpdateTextColor(false);
    dc.SetTextColor(PALETTEINDEX(GetColorIndex(true)));
    if (size_t(s) < m_fonts.size()) {
        LOGFONT font = m_fonts[size_t(s)].font;
        // Text from a resource is scaled but not turned: it is drawn upright inside the bounds
        // passed in.
        font.lfHeight = TruncToInt(double(font.lfHeight) * fontScale);
        SelectFormFont(dc, font);
    }
    dc.DrawText(state.text.Get()->Text(), rect, JustificationFormat(StateJustification(s)));
}

void CGraphAlarmCtl::Draw(CDC* dc, const CCtlGeometry* transform) {
    // A hidden form is still drawn when it has a geometry of its own.
    if (!IsVisible() && !Geometry()) return;
    CItemPainter* painter = Context().Painter();
    if (!painter) return;
    CItemPainter::DCScope scope(*painter, dc ? dc : painter->DC());
    // Read back from the painter after the scope has set it, so the caller's DC is used when there
    // is one and the painter's own otherwise.
    CDC* target = painter->DC();
    if (!target) return;
    const bool full = painter->DrawingMode() == kDrawingModeFullRepaint;
    const bool transformed = Geometry() || transform;
    const bool repaint = !full && (State() & kStateRepaint);
    const CRect r = ItemRect().Normalized();
    std::vector<CPoint> polygon;
    if (transformed) {
        // Text needs all four corners, because its background is filled as a turned polygon. For a
        // picture two opposite corners are passed just to get the display rectangle, and the list
        // is emptied afterwards.
        if (IsTextMode())
            polygon = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        else
            polygon = {{r.left, r.top}, {r.right, r.bottom}};
        const CCtlGeometry* chain[2] = {Geometry(), transform};
        RECT bounds = DisplayRect();
        TransformPoints(polygon.data(), polygon.data(), int(polygon.size()), chain, 2, &bounds);
        SetDisplayRect(bounds);
        if (!IsTextMode()) polygon.clear();
    } else {
        SetDisplayRect(ItemRect());
    }
    const CRect shown = transformed ? CRect(DisplayRect()).Normalized() : r;
    // Both scales apply to the font height: 2 from the form and 1.5 from the caller give 3.
    const float fontScale = ScaleY(Geometry()) * ScaleY(transform);
    const int bkMode = target->SetBkMode(TRANSPARENT);
    if (IsTextMode() && !repaint) UpdateTextColor(false);

    // A full repaint does not evaluate the value; it shows the state the last update pass stored.
    // The background of a text form is filled even when there is no state.
    if (full) {
        if (IsTextMode()) {
            FillBackground(*target, polygon);
        } else if (m_current < 0) {
            SetDrawnRect(DisplayRect());
            // This return skips the common end of the method, so the background mode has to be put
            // back here.
            target->SetBkMode(bkMode);
            return;
        }
        DrawState(*target, shown, transform, fontScale);
        SetDrawnRect(DisplayRect());
    } else {
        const bool moved = transformed && (State() & kStateRepaint);
        // Must run before m_current is updated, since the tests below compare the new state with
        // the one last shown.
        const int s = EvaluateState(ValueAsFloat());
        // Text is drawn transparently, so the old text must be wiped when the state, the place or
        // the blink colour may differ. Without a change the text is drawn over itself.
        if (m_textRangeChanged || s != m_current || moved || m_blinking) {
            if (IsTextMode()) {
                FillBackground(*target, polygon);
            } else if (s < 0) {
                // A picture form has no background of its own to fill, so losing its state
                // invalidates the form to get the old picture removed.
                m_current = -1;
                InvalidateRect(nullptr);
            }
        }
        // Cleared only by an update pass; a full repaint leaves the request standing.
        m_textRangeChanged = false;
        if (s >= 0 && s < m_count) {
            // A new state shows its own colour at once, blinking or not.
            if (s != m_current && IsTextMode()) SetColorIndex(true, StateTextColor(s), false);
            // Stored after the comparison above and before the calls below, because
            // UpdateTextColor and DrawState both read it.
            m_current = s;
            if (IsTextMode()) UpdateTextColor(false);
            DrawState(*target, shown, transform, fontScale);
        }
    }
    target->SetBkMode(bkMode);
    if (repaint)
        RepaintChanged(true);
    else if (!(State() & kStateTakeDisplay))
        SetDrawnRect(DisplayRect());
    SetState(State() & ~kStateRepaint);
    if (EditState() == kEditSelected) DrawBoundsFrame(target);
}

void CGraphAlarmCtl::AnimateTick(CDC* dc, WindowId window) {
    if (!IsVisible() || m_current < 0) return;
    // Only every kTicksPerBlink-th call acts: if that were 5, four calls would count up and the
    // fifth would flip the colour and start again at 0.
    if (m_tickCounter < kTicksPerBlink - 1) {
        ++m_tickCounter;
        return;
    }
    m_tickCounter = 0;
    // The colour is switched before it is known who paints. The branches that only invalidate rely
    // on this: the later Draw keeps the switched colour. A form that does not blink normally stops
    // here, as its colour stays the same, and a picture form does so in each case.
    if (!UpdateTextColor(true)) return;
    const WindowId owner = OwnerWnd();
    // The DC passed in belongs to the calling window, so a form owned by another local window is
    // left to that window's own painting.
    if (owner && owner != window && Context().WindowKindOf(owner) == WindowKind::LocalWindow) {
        InvalidateRect(nullptr);
        return;
    }
    if (!dc) {
        InvalidateRect(nullptr);
        return;
    }
    CItemPainter* painter = Context().Painter();
    if (!painter) return;
    // The blink step only: the state stays as the update pass left it.
    CItemPainter::DCScope scope(*painter, dc);
    const CRect r = ItemRect().Normalized();
    const int bkMode = dc->SetBkMode(TRANSPARENT);
    if (IsTextMode()) FillBackground(*dc, {});
    DrawState(*dc, r, nullptr, 1.0f);
    dc->SetBkMode(bkMode);
}

// ----- emulation -----

void CGraphAlarmCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    // The next EvaluateState decides anew whether the state blinks.
    if (IsTextMode()) m_blinking = false;
    CCtl::SetEmulation(on, view, recalculate);
    SetChanged();
    SetLineWidth(0);
    if (on) {
        // With -1 the first update pass sees whatever state it finds as new, so the background is
        // filled and the state's own colour set. At the stop the form goes back to showing its
        // first state.
        if (recalculate) m_current = -1;
        m_tickCounter = 0;
    } else {
        m_current = 0;
    }
    if (recalculate) m_acknowledged = false;
    InvalidateRect(nullptr);
}

void CGraphAlarmCtl::Acknowledge(bool flag) {
    // Note the sense of the flag: false acknowledges and true takes the acknowledgement back. Only
    // EvaluateState can start the blinking again.
    m_acknowledged = !flag;
    if (m_acknowledged && IsTextMode()) {
        m_blinking = false;
        // With m_blinking off the toggle has no effect and the state's own colour returns, even if
        // the second one was showing.
        UpdateTextColor(true);
        InvalidateRect(nullptr);
    }
}

// ----- copying -----

void CGraphAlarmCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CCtl::CopyFrom(source);
    // A source of another kind gives only what CCtl::CopyFrom takes from it.
    const auto* other = dynamic_cast<const CGraphAlarmCtl*>(&source);
    if (!other) return;
    // The blink phase, tick counter and acknowledgement are not copied; the shown state is.
    m_mode = other->m_mode;
    m_current = other->m_current;
    m_threshold = other->m_threshold;
    m_count = other->m_count;
    m_texts = other->m_texts;
    // The entries are shared with one more reference each.
    m_media = other->m_media;
    m_fonts = other->m_fonts;
    m_blinkFlags = other->m_blinkFlags;
    m_auxColors = other->m_auxColors;
}

std::unique_ptr<CSkvItem> CGraphAlarmCtl::Clone() const {
    auto copy = std::make_unique<CGraphAlarmCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- record -----

void CGraphAlarmCtl::Load(BinaryReader& r) {
    CCtl::Load(r);
    // Kept so that an unknown mode is reported at its own position, not at the one after it.
    const qint64 modeAt = r.Pos();
    m_mode = r.U16();
    const int low = m_mode & 0xFF;
    if (low != kModePicture && low != kModeResourceText && low != kModeDirectText)
        r.FailAt(modeAt, QStringLiteral("unknown graphic alarm mode %1").arg(m_mode));
    m_threshold = r.U32();
    // Older bit-test records keep the mask in the low 16 bits of the threshold, so 0x00010004
    // gives the mask 0x0004. It replaces the mask set so far, which is why this comes after
    // CCtl::Load.
    if (!r.Format().AtLeast(kVersionBlink) && (m_mode & kModeBitTest))
        SetMask(uint16_t(m_threshold & 0xFFFF));
    const bool text = IsTextMode();
    const bool stateFonts = r.Format().AtLeast(kVersionStateFonts);
    FontRecord shared;
    if (text && !stateFonts) {
        shared = ReadFontRecord(r);
        // The single font of an old record takes its colour from the form's text colour, and each
        // state then gets a copy.
        shared.color = GetColorIndex(true);
    }
    // The count drives the loop and the sizes below, so it goes through CheckCount first, with 12
    // bytes as the least a state can take.
    const uint32_t count = r.CheckCount(r.U32(), kMinStateRecord, "alarm state");
    // The states are read into local lists and moved into the members only after the last read.
    // The order of the fields must match Save.
    std::vector<CTextRange> texts;
    std::vector<MediaState> media;
    std::vector<FontRecord> fonts;
    for (uint32_t i = 0; i < count; ++i) {
        if (low == kModeDirectText) {
            CTextRange range;
            ReadBoundedText(r, range.text, kMaxStoredText);
            fonts.push_back(stateFonts ? ReadFontRecordEx(r) : shared);
            range.minimum = r.F32();
            range.maximum = r.F32();
            texts.push_back(std::move(range));
        } else {
            MediaState state;
            ReadBoundedText(r, state.source, kMaxStoredText);
            state.key = r.U32();
            if (text) fonts.push_back(stateFonts ? ReadFontRecordEx(r) : shared);
            state.minimum = r.F32();
            state.maximum = r.F32();
            media.push_back(std::move(state));
        }
    }
    std::vector<uint8_t> blinkFlags;
    std::vector<uint16_t> auxColors;
    if (text && count > 0 && r.Format().AtLeast(kVersionBlink)) {
        blinkFlags.resize(count);
        // All flags come first and then all colours, not in pairs per state.
        for (uint8_t& f : blinkFlags) f = r.U8();
        auxColors.resize(count);
        for (uint16_t& c : auxColors) c = r.U16();
    }
    m_count = int32_t(count);
    m_texts = std::move(texts);
    m_fonts = std::move(fonts);
    m_media = std::move(media);
    // Needs m_mode, which decides whether bitmaps or texts are acquired, and must come before
    // FitToPictures.
    for (MediaState& s : m_media) AcquireMedia(s);
    // Records with state fonts but no blink data get zeroed lists. Still older ones keep them
    // empty, and EvaluateState then leaves the blinking alone.
    if (text && r.Format().AtLeast(kVersionStateFonts)) {
        blinkFlags.resize(count, 0);
        auxColors.resize(count, 0);
    }
    m_blinkFlags = std::move(blinkFlags);
    m_auxColors = std::move(auxColors);
    m_current = 0;
    FitToPictures();
}

void CGraphAlarmCtl::Save(BinaryWriter& w, ItemKind) const {
    // The kind is fixed, whatever the caller passes.
    CCtl::Save(w, kKindGraphicAlarms);
    w.U16(m_mode);
    w.U32(m_threshold);
    const bool text = IsTextMode();
    const bool direct = (m_mode & 0xFF) == kModeDirectText;
    // The count written is the length of the list that is looped over, not m_count, so the two
    // cannot disagree in the record.
    const size_t n = direct ? m_texts.size() : m_media.size();
    w.U32(uint32_t(n));
    // A state without a font still writes a default record, since the reader expects one per text
    // state.
    const auto font = [&](size_t i) { return i < m_fonts.size() ? m_fonts[i] : FontRecord{}; };
    for (size_t i = 0; i < n; ++i) {
        if (direct) {
            WriteCountedString(w, m_texts[i].text, true, false);
            // Fonts are always written per state and blink data after them, which is the layout
            // Load reads from version 0x5005 on.
            WriteFontRecordEx(w, font(i));
            w.F32(m_texts[i].minimum);
            w.F32(m_texts[i].maximum);
        } else {
            WriteCountedString(w, m_media[i].source, true, false);
            w.U32(m_media[i].key);
            if (text) WriteFontRecordEx(w, font(i));
            w.F32(m_media[i].minimum);
            w.F32(m_media[i].maximum);
        }
    }
    // Written whenever the layout has them, so that the record reads back
    // (a form from an older file gets them zeroed).
    if (text && n > 0) {
        for (size_t i = 0; i < n; ++i) w.U8(i < m_blinkFlags.size() ? m_blinkFlags[i] : 0);
        for (size_t i = 0; i < n; ++i) w.U16(i < m_auxColors.size() ? m_auxColors[i] : 0);
    }
}

// ----- XML -----

void CGraphAlarmCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Printf("<%s ", "CIN");
    if (!(State() & kStateShow)) out.Printf("%s=\"%d\" ", "SV", 0);
    const CRect r = ItemRect().Normalized();
    // Y is measured from the other end of the page: with a page height of 1000, a rectangle from
    // 200 to 260 gives a Y of 740 and a CY of 60. The differences are formed in 64 bits so that
    // extreme coordinates do not overflow.
    out.Printf("%s=\"%d\" %s=\"%lld\" %s=\"%lld\" %s=\"%lld\" ", "X", r.left, "Y",
               (long long)pageHeight - r.bottom, "CX", (long long)r.right - r.left, "CY",
               (long long)r.bottom - r.top);
    out.Printf("%s=\"%d\" %s=\"%d\" %s=\"%d\" %s=\"%x\" ", "CH", int(Channel()), "ATTR",
               int(Attribute()), "ID", ItemId(), "MASK", unsigned(Mask()));
    out.Printf("%s=\"%d\" ", "TYPE", int(m_mode));
    out.Printf("%s=\"%d\" ", "ISFLT", IsIntValue() ? 0 : 1);
    // Only two-state forms have a single comparison value: the mask for a bit test, otherwise the
    // threshold, truncated for integer values. Range lists write their limits per state instead.
    if (m_mode & kModeTwoStates) {
        if (m_mode & kModeBitTest)
            out.Printf("%s=\"%d\" ", "VAL", int(Mask()));
        else if (IsIntValue())
            out.Printf("%s=\"%d\" ", "VAL", TruncToInt(Threshold()));
        else
            out.Printf("%s=\"%f\" ", "VAL", double(Threshold()));
    }
    const bool text = IsTextMode();
    if (text) {
        out.Printf("%s=\"#%X\" ", "FGC", unsigned(out.PaletteRgb(GetColorIndex(true))));
        out.Printf("%s=\"#%X\" ", "BKC", unsigned(out.PaletteRgb(GetColorIndex(false))));
    }
    // This part belongs among the attributes, so it must come before the tag is closed; the
    // commands themselves follow as content.
    if (HasCommands()) Commands()->WriteXmlAccess(out);
    out.Printf("%s=\"%d\" ", "CNT", m_count);
    const bool direct = (m_mode & 0xFF) == kModeDirectText;
    const bool ranges = IsTextRangeList();
    for (int k = 1; k <= m_count; ++k) {
        // Names count from 1 and lists from 0, so STR1 describes entry 0.
        const size_t i = size_t(k - 1);
        if (direct && i < m_texts.size()) {
            out.Printf("%s%d=\"%s\" ", "STR", k, XmlEscape(m_texts[i].text).constData());
            if (ranges)
                out.Printf("%s%d=\"%f\" %s%d=\"%f\" ", "VMIN", k, double(m_texts[i].minimum),
                           "VMAX", k, double(m_texts[i].maximum));
        } else if (!direct && i < m_media.size()) {
            const MediaState& s = m_media[i];
            // Stays -1 when the state has no loaded bitmap or text, or the set to look it up in is
            // absent.
            int index = -1;
            if (s.bitmap && Context().BitmapMedia())
                index = Context().BitmapMedia()->IndexOfBitmap(s.bitmap.Get());
            else if (s.text && Context().TextMedia())
                index = Context().TextMedia()->IndexOfText(s.text.Get());
            out.Printf("%s%d=\"%d\" ", "RSIND", k, index);
            if (ranges)
                out.Printf("%s%d=\"%f\" %s%d=\"%f\" ", "VMIN", k, double(s.minimum), "VMAX", k,
                           double(s.maximum));
        }
        if (text && i < m_blinkFlags.size() && i < m_auxColors.size())
            out.Printf("%s%d=\"%d\" %s%d=\"#%X\" ", "RBLU", k, int(m_blinkFlags[i]), "RBLC", k,
                       unsigned(out.PaletteRgb(m_auxColors[i])));
        if (text)
            out.Printf("%s%d=\"#%X\" ", "RCOL", k,
                       unsigned(out.PaletteRgb(StateTextColor(int(i)))));
    }
    // Text forms always get a closing tag, even without states or commands. Each state has its
    // TXTAT element so that the numbering stays complete, but the font goes in only when there is
    // content to go with it.
    if (text) {
        out.Raw(">");
        for (int k = 1; k <= m_count; ++k) {
            const size_t i = size_t(k - 1);
            out.Printf("<%s%d ", "TXTAT", k);
            const bool hasContent =
                direct ? i < m_texts.size() : (i < m_media.size() && m_media[i].text);
            if (hasContent && i < m_fonts.size()) WriteXmlFontJust(out, m_fonts[i]);
            out.Raw("/> ");
        }
        if (HasCommands()) Commands()->WriteXml(out, *this);
        WriteXmlDynamics(out, pageHeight);
        out.Printf("</%s> ", "CIN");
        return;
    }
    // A picture form has no text elements, so it closes itself unless commands or dynamics have to
    // be nested in it.
    if (HasCommands() || HasDynamics()) {
        out.Raw(">");
        if (HasCommands()) Commands()->WriteXml(out, *this);
        WriteXmlDynamics(out, pageHeight);
        out.Printf("</%s> ", "CIN");
    } else {
        out.Raw("/>");
    }
}
