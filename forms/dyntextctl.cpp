/*
 * Shows one bound channel as a single text: its value as a number, hex or text, its name, units or
 * coding, or a date or time. SetValue stores the value and the range level taken from the flags,
 * and Draw then picks the colours, has BuildText make the string and paints it, rotated and scaled
 * when a transform applies. Blinking swaps the form's real background colour index in AnimateTick,
 * so SetEmulation first keeps the configured colour in m_savedBackground, and the other methods
 * restore it from there. Load and Save handle the same fields in the same order, which fixes the
 * record layout.
 */
#include "forms/dyntextctl.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "forms/command.h"
#include "forms/commandlist.h"
#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/textdraw.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"
#include "platform/io/recordstrings.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The descriptors of the format list and the printf formats they stand
// for. Only these formats ever reach printf: the stored descriptor picks an
// entry, it never becomes part of a format.
struct NumberFormat {
    // At most three characters, so it fits the 4-byte field of the record.
    const char* descriptor;
    const char* format;
};
// The %d entry serves only for matching: BuildText prints a "d" value through an integer format,
// because its values are doubles and %d with a double is undefined behaviour.
constexpr std::array<NumberFormat, 11> kNumberFormats = {{
    {"g", "%g"},
    {"d", "%d"},
    {".1f", "%.1f"},
    {".2f", "%.2f"},
    {".3f", "%.3f"},
    {".4f", "%.4f"},
    {"e", "%e"},
    {".1e", "%.1e"},
    {".2e", "%.2e"},
    {".3e", "%.3e"},
    {".4e", "%.4e"},
}};

// Matches the whole descriptor, so "f" or ".5f" finds nothing. The result points into the constant
// table and stays valid; an empty descriptor gives nullptr.
const NumberFormat* FindFormat(std::string_view descriptor) {
    for (const NumberFormat& f : kNumberFormats)
        if (descriptor == f.descriptor) return &f;
    return nullptr;
}

// A time of the value as strftime writes it in the C locale, whatever the
// user's locale; false when the time has no local time.
bool FormatTime(uint32_t seconds, const char* format, QString& out) {
    const time_t t = time_t(seconds);
    struct tm local {};
    if (!localtime_r(&t, &local)) return false;
    // Created once at the first call and kept for the life of the program. If it can't be created,
    // plain strftime with the current locale takes over.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char buffer[512];
    const size_t n = cLocale ? strftime_l(buffer, sizeof buffer, format, &local, cLocale)
                             : strftime(buffer, sizeof buffer, format, &local);
    out = QString::fromLatin1(buffer, qsizetype(n));
    return true;
}

QString FormatNumber(const char* format, double value) {
    char buffer[512];
    // snprintf returns the length the text would have had, or a negative number on error. The
    // clamp turns these into the characters really in the buffer, 511 at most, or none.
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer, std::clamp(n, 0, int(sizeof buffer) - 1));
}

// The format must take a long long, as %lld and %llx do; any other conversion would misread the
// argument.
QString FormatInteger(const char* format, long long value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer, std::clamp(n, 0, int(sizeof buffer) - 1));
}

}  // namespace

bool CCtlText::IsKnownDescriptor(std::string_view descriptor) {
    return FindFormat(descriptor) != nullptr;
}

CCtlText::CCtlText(IItemContext* ctx) : CCtl(ctx) {
    // True selects the text colour and false the background, here and in GetColorIndex.
    SetColorIndex(true, 0, false);
    SetColorIndex(false, 25, false);
}

CCtlText::~CCtlText() = default;

void CCtlText::SetDescriptor(std::string_view descriptor) {
    // Cleared first so that a shorter descriptor leaves no rest of a longer one: "g" after ".2f"
    // must not keep "2f". An unknown descriptor leaves the field empty.
    std::memset(m_descriptor, 0, sizeof m_descriptor);
    if (const NumberFormat* f = FindFormat(descriptor))
        std::memcpy(m_descriptor, f->descriptor, std::strlen(f->descriptor));
}

bool CCtlText::TakesProperty(uint32_t kind) {
    return kind == kPropForeground || kind == kPropBackground || kind == kPropFont ||
           kind == kPropTag;
}

uint32_t CCtlText::Now() const {
    // The 4 bytes of the value, read unsigned: good until 2106.
    return uint32_t(uint64_t(Context().CurrentTime()));
}

void CCtlText::StoreTime(uint32_t seconds) {
    // An unchanged time causes no redraw, except in the first distribution pass, where the form
    // has to be drawn even if the value equals the stored one.
    if (seconds != m_timeValue || Context().IsFirstDistributionPass()) SetChanged();
    m_timeValue = seconds;
}

// ----- values -----

void CCtlText::SetValue(uint32_t raw, uint16_t flags) {
    // A date or time form bypasses the base class. The raw value counts only when the bound
    // attribute is itself a time; for another attribute the form shows the moment the value
    // arrived.
    if (m_presentation == kShowDate || m_presentation == kShowTime)
        StoreTime(Attribute() == kAttrTime ? raw : Now());
    else
        CCtl::SetValue(raw, flags);

    // The range level sits in bits 3 to 5 of the flags: 0x18 gives level 3. Level 0 means no range
    // colour, 1 and 2 the inner colour, 3 and above the outer one.
    const auto level = uint8_t((flags & 0x38) >> 3);
    if (RangeColors()) {
        if (m_blinkOn) {
            bool active = level != 0;
            // An acknowledged level stays quiet while it lasts, and a change to another non-zero
            // level blinks again. This counts only if the form has an acknowledge command.
            if (m_hasAcknowledge && m_acknowledged) active = level != 0 && level != m_rangeLevel;
            m_blinking = active;
            if (!active) SetColorIndex(false, m_savedBackground, false);
            if (level != m_rangeLevel) m_acknowledged = false;
        } else if (level != m_rangeLevel) {
            SetChanged();
        }
        if (level == 0) SetColorIndex(false, m_savedBackground, false);
    }
    // Stored last, because the tests above compare the new level with the previous one.
    m_rangeLevel = level;
}

void CCtlText::SetEmulation(bool on, WindowId view, bool recalculate) {
    CCtl::SetEmulation(on, view, recalculate);
    SetChanged();
    // While the form blinks, the current background may be the blink colour, so it is not taken as
    // the one to restore.
    if (on && !m_blinking) m_savedBackground = GetColorIndex(false);
    if (on) {
        m_passCounter = 0;
        m_textColor = GetColorIndex(true);
        // Looked up again at each start of emulation: one command of the three acknowledge types
        // is enough for SetValue to honour an acknowledgement.
        m_hasAcknowledge = false;
        if (const auto* list = dynamic_cast<const CCommandList*>(Commands())) {
            for (const auto& command : list->Commands()) {
                const uint16_t type = command->Type();
                if (type == kCmdAckUserMsg || type == kCmdAck || type == kCmdAckLastAlarm) {
                    m_hasAcknowledge = true;
                    break;
                }
            }
        }
    } else if (RangeColors()) {
        SetColorIndex(false, m_savedBackground, false);
    }
    if (on && recalculate) m_acknowledged = false;
    if (recalculate && (m_presentation == kShowDate || m_presentation == kShowTime) &&
        Attribute() != kAttrTime)
        m_timeValue = Now();
}

// Sets m_textColor from the range level and, with toggle set, swaps the background between the
// saved and the blink colour. Returns true if the text colour differs from the form's own or the
// background was changed, so a steady range colour also reports true at each call.
bool CCtlText::UpdateColors(bool toggle) {
    m_textColor = GetColorIndex(true);
    const uint16_t background = GetColorIndex(false);
    if (!RangeColors()) return false;
    if (m_rangeLevel >= 3)
        m_textColor = m_outerColor;
    else if (m_rangeLevel >= 1)
        m_textColor = m_innerColor;
    if (m_blinking && toggle)
        SetColorIndex(false, background == m_savedBackground ? m_blinkColor : m_savedBackground,
                      false);
    return m_textColor != GetColorIndex(true) || GetColorIndex(false) != background;
}

void CCtlText::AnimateTick(CDC* dc, WindowId window) {
    if (!IsVisible()) return;
    // Five calls only count and the sixth does the work, which slows the blinking to a sixth of
    // the tick rate. Calls on a hidden form don't count.
    if (m_passCounter < 5) {
        ++m_passCounter;
        return;
    }
    m_passCounter = 0;
    if (!UpdateColors(true)) return;
    // The next update pass draws the form again; a view that asks for its
    // area draws it at once.
    SetChanged();
    const WindowId owner = OwnerWnd();
    CItemPainter* painter = Context().Painter();
    if (dc && painter &&
        (!owner || owner == window || Context().WindowKindOf(owner) == WindowKind::ScreenView)) {
        // Draw ignores its dc argument and paints on the painter's DC, hence the scope. It calls
        // UpdateColors without toggling, so the swap just made is not undone.
        CItemPainter::DCScope scope(*painter, dc);
        Draw(dc, nullptr);
    }
    InvalidateRect(nullptr);
}

// Stops the blinking at once and restores the background. Undo only drops the mark: blinking
// starts again when SetValue next brings a non-zero level.
void CCtlText::Acknowledge(bool undo) {
    m_acknowledged = !undo;
    if (m_acknowledged && RangeColors()) {
        SetColorIndex(false, m_savedBackground, false);
        m_blinking = false;
        InvalidateRect(nullptr);
    }
}

// ----- drawing -----

void CCtlText::BuildText() {
    IChannelAccess* channels = Context().Channels();
    const uint32_t value = ShownValue();
    switch (m_presentation) {
        case kShowName: {
            ObjChannelRec record;
            // Cleared before the request, here and in the next three cases, so that a failed call
            // or an absent channel access shows nothing instead of an old text.
            m_shownText.clear();
            if (channels && ServerSucceeded(channels->GetChannelInfo(Channel(), record)))
                m_shownText = RecordText(record.name);
            return;
        }
        case kShowUnits: {
            QString text;
            m_shownText.clear();
            if (channels && ServerSucceeded(channels->GetChannelUnits(Channel(), text)))
                m_shownText = text.left(31);
            return;
        }
        case kShowCoding: {
            QString text;
            m_shownText.clear();
            if (channels &&
                ServerSucceeded(channels->GetAttributeCoding(Channel(), Attribute(), text)))
                m_shownText = text.left(39);
            return;
        }
        case kShowValueText: {
            QString text;
            m_shownText.clear();
            if (channels && ServerSucceeded(channels->ReadValueText(Channel(), Attribute(), text)))
                m_shownText = text.left(31);
            return;
        }
        case kShowDate:
        case kShowTime: {
            QString text;
            if (FormatTime(m_timeValue, m_presentation == kShowDate ? "%x" : "%X", text))
                m_shownText = text;
            return;
        }
        case kShowHex: {
            const int32_t v =
                IsIntValue() ? int32_t(value) : TruncToInt(double(std::bit_cast<float>(value)));
            // The step through uint32_t keeps a negative value at 32 bits: -1 prints as ffffffff,
            // not as sixteen digits.
            m_shownText = FormatInteger("%llx", (long long)uint32_t(v));
            return;
        }
        default: {
            const NumberFormat* format = FindFormat(m_descriptor);
            if (!format) return;
            // An integer value ignores the decimals of the descriptor, so 5 with ".2f" shows as 5.
            // The descriptor must still be a known one.
            if (IsIntValue()) {
                m_shownText = FormatInteger("%lld", (long long)int32_t(value));
                return;
            }
            const double v = double(std::bit_cast<float>(value));
            if (m_descriptor[0] == 'd')
                m_shownText = FormatInteger("%lld", (long long)TruncToInt(v));
            else
                m_shownText = FormatNumber(format->format, v);
            return;
        }
    }
}

void CCtlText::Draw(CDC*, const CCtlGeometry* parent) {
    CItemPainter* painter = Context().Painter();
    if (!painter || !painter->DC()) return;
    const int pass = painter->DrawingMode();
    if (pass == 1) return;
    CDC& dc = *painter->DC();
    const bool repaint = pass != kDrawingModeFullRepaint && (State() & kStateRepaint);
    // Outside a full repaint, a form that is neither changed, blinking nor marked for repaint
    // costs nothing more than this test.
    if (pass != kDrawingModeFullRepaint && !(State() & kStateChanged) && !m_blinking && !repaint)
        return;
    if (!IsVisible()) return;
    if (repaint) {
        RepaintChanged(true);
    } else {
        // Without the toggle, so that extra paints don't disturb the blink rhythm, which belongs
        // to AnimateTick.
        if (RangeColors())
            UpdateColors(false);
        else
            m_textColor = GetColorIndex(true);
        const CCtlGeometry* own = Geometry();
        const bool transformed = own || parent;
        const CRect r = ItemRect().Normalized();
        // (left, top), (right, top), (right, bottom), (left, bottom); y up.
        CPoint p[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        if (transformed) {
            const CCtlGeometry* chain[2] = {own, parent};
            RECT bounds = DisplayRect();
            // Works in place on the corners, with the form's own transform ahead of the parent's;
            // either may be null. The resulting bounds become the display rectangle, which serves
            // below for clipping and invalidation.
            TransformPoints(p, p, 4, chain, 2, &bounds);
            SetDisplayRect(bounds);
        } else {
            SetDisplayRect(r);
        }

        if (!(m_flags & kFlagTransparent)) {
            painter->SetFillStyle(kFillSolid);
            const CBrush previous = dc.GetBrush();
            painter->SelectBrush(true, &dc, GetColorIndex(false), false, true);
            if (transformed)
                dc.Polygon(std::vector<CPoint>(p, p + 4), false);
            else
                dc.Rectangle(r.left, SatSub(r.top, 1), r.right, r.bottom);
            painter->ReleasePen();
            dc.SelectBrush(previous);
        } else if (pass != kDrawingModeFullRepaint) {
            // What lies behind shows through: the view draws it again.
            CRect behind = DisplayRect().Normalized();
            InvalidateRect(&behind);
        }

        const COLORREF oldText = dc.SetTextColor(PALETTEINDEX(m_textColor));
        const LOGFONT savedFont = dc.GetFont();
        BuildText();
        if (transformed) {
            // Scales of the two transforms multiply and their angles add; a missing transform
            // counts as scale 1 and angle 0.
            const double sy =
                (own ? double(own->m_scaleY) : 1.0) * (parent ? double(parent->m_scaleY) : 1.0);
            const double sx =
                (own ? double(own->m_scaleX) : 1.0) * (parent ? double(parent->m_scaleX) : 1.0);
            const double angle =
                (own ? double(own->m_angle) : 0.0) + (parent ? double(parent->m_angle) : 0.0);
            LOGFONT font = m_font;
            font.lfHeight = TruncToInt(m_font.lfHeight * sy);
            // The width comes from the unscaled height, so it follows the horizontal scale alone:
            // height 20 with sx 2 gives 18, whatever sy is.
            font.lfWidth = TruncToInt(m_font.lfHeight * 0.45 * sx);
            // The angle is in radians and the font wants tenths of a degree: pi/2 becomes 900.
            font.lfEscapement = font.lfOrientation = TruncToInt(angle * 1800.0 / kPi);
            font.lfOutPrecision = 7;
            SelectFormFont(dc, font);
            // Reference point by justification; p[3] and p[2] are the
            // transformed corners of the larger y.
            int x = p[3].x, y = p[3].y, align = TA_LEFT | TA_BASELINE;
            if (m_justification == 1) {
                x = p[2].x, y = p[2].y, align = TA_RIGHT | TA_BASELINE;
            } else if (m_justification == 2) {
                x = SatMid(p[2].x, p[3].x), y = SatMid(p[2].y, p[3].y);
                align = TA_CENTER | TA_BASELINE;
            }
            const int oldAlign = dc.SetTextAlign(align);
            // The DC clips to rectangles: the bounding box of the corners.
            dc.SaveDC();
            dc.IntersectClipRect(DisplayRect().Normalized());
            // A strongly reduced form can truncate to height 0, for example 14 at scale 0.05. GDI
            // takes 0 as a request for a default height, so no text is drawn then.
            if (font.lfHeight != 0) {
                const TEXTMETRIC tm = dc.GetTextMetrics();
                DrawRotatedLines(dc, m_shownText, angle, x, y, tm.tmDescent, tm.tmHeight);
            }
            // Lifts the clip set above, which would otherwise cut off whatever is drawn next.
            dc.RestoreDC(-1);
            dc.SetTextAlign(oldAlign);
        } else {
            SelectFormFont(dc, m_font);
            uint32_t format = 0;
            if (m_justification == 1)
                format = DT_RIGHT;
            else if (m_justification == 2)
                format = DT_CENTER;
            // Top and bottom are exchanged because y grows upwards: the upper edge of the text is
            // the larger y.
            DrawTextClipped(dc, m_shownText, CRect(r.left, r.bottom, r.right, r.top), format,
                            m_font.lfItalic != 0);
        }
        dc.SelectFont(savedFont);
        dc.SetTextColor(oldText);
        SetState(State() & ~kStateRepaint);
        if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
        // A full repaint leaves the changed mark set, so the next update pass still draws the
        // form.
        if (pass != kDrawingModeFullRepaint) ClearChanged();
    }
    if (EditState() == kEditSelected) DrawBoundsFrame(&dc);
}

// ----- record -----

void CCtlText::Load(BinaryReader& r) {
    CCtl::Load(r);
    const CRect rect = ItemRect();
    // Keeps top at or below bottom for rectangles stored the other way round.
    if (rect.top > rect.bottom) SetItemRect(CRect(rect.left, rect.bottom, rect.right, rect.top));
    m_font = ReadLogFont(r);
    m_justification = r.U16();
    // Going through SetDescriptor drops a stored string that is not in the format list.
    SetDescriptor(ReadFixedString(r, 4).toStdString());
    m_innerColor = r.U16();
    m_outerColor = r.U16();
    m_presentation = r.I8();
    m_flags = r.U8();
    m_reserved1 = r.U8();
    m_reserved2 = r.U8();
    // Records before format 0x5005 end at the reserved bytes. Reading the blink fields from them
    // would consume bytes of whatever follows, so they get blinking off and colour 25.
    if (r.Format().AtLeast(0x5005)) {
        m_blinkOn = r.U8() != 0;
        m_blinkColor = r.U16();
    } else {
        m_blinkOn = false;
        m_blinkColor = 25;
    }
    m_rangeLevel = 0;
}

void CCtlText::Save(BinaryWriter& w, ItemKind) const {
    CCtl::Save(w, kKind);
    WriteLogFont(w, m_font);
    w.U16(m_justification);
    WriteFixedString(w, QString::fromLatin1(m_descriptor), 4);
    w.U16(m_innerColor);
    w.U16(m_outerColor);
    w.U8(uint8_t(m_presentation));
    w.U8(m_flags);
    w.U8(m_reserved1);
    w.U8(m_reserved2);
    // The blink fields are written unconditionally, so the record has the layout Load expects from
    // format 0x5005 on.
    w.U8(m_blinkOn ? 1 : 0);
    w.U16(m_blinkColor);
}

void CCtlText::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CCtl::CopyFrom(source);
    const auto* other = dynamic_cast<const CCtlText*>(&source);
    // A source of another class passes on only what the base class copies. Blinking,
    // acknowledgement and the stored time are not copied by the lines below.
    if (!other) return;
    m_justification = other->m_justification;
    m_font = other->m_font;
    std::memcpy(m_descriptor, other->m_descriptor, sizeof m_descriptor);
    m_innerColor = other->m_innerColor;
    m_outerColor = other->m_outerColor;
    m_presentation = other->m_presentation;
    m_rangeLevel = other->m_rangeLevel;
    m_flags = other->m_flags;
    m_reserved1 = other->m_reserved1;
    m_reserved2 = other->m_reserved2;
    m_blinkOn = other->m_blinkOn;
    m_blinkColor = other->m_blinkColor;
}

std::unique_ptr<CSkvItem> CCtlText::Clone() const {
    auto copy = std::make_unique<CCtlText>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- XML -----

void CCtlText::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Printf("<%s ", "TXTD");
    CCtl::WriteXml(out, pageHeight, true);
    if (m_justification != 0) out.Printf("%s=\"%d\" ", "JST", int(int16_t(m_justification)));
    out.Printf("%s=\"%d\" ", "PRS", int(m_presentation));
    out.Printf("%s=\"%d\" ", "RNGD", RangeColors() ? 1 : 0);
    out.Printf("%s=\"%d\" ", "TRSP", (m_flags & kFlagTransparent) ? 1 : 0);
    if (m_presentation == kShowNumber) {
        if (std::strcmp(m_descriptor, "d") == 0) {
            // Only plain decimal formats give digit counts: "d" writes 0 decimals and ".2f" writes
            // 2, taken from its second character. The "g" and exponent formats write neither
            // attribute.
            out.Printf("%s=\"%d\" %s=\"%d\" ", "INTR", 20, "FRCT", 0);
        } else if (m_descriptor[0] == '.' && m_descriptor[2] != 'e') {
            out.Printf("%s=\"%d\" %s=\"%d\" ", "INTR", 20, "FRCT", m_descriptor[1] - '0');
        }
    }
    if (RangeColors()) {
        out.Printf("%s=\"#%X\" ", "LOC", unsigned(out.PaletteRgb(m_innerColor)));
        out.Printf("%s=\"#%X\" ", "HIC", unsigned(out.PaletteRgb(m_outerColor)));
        out.Printf("%s=\"%d\" ", "RBLU", m_blinkOn ? 1 : 0);
        if (m_blinkOn) out.Printf("%s=\"#%X\" ", "RBLC", unsigned(out.PaletteRgb(m_blinkColor)));
    }
    WriteXmlFont(out, m_font);
    // The start tag is still open here, so attributes must be written before this call. Without
    // children it is closed as an empty element.
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "TXTD");
    else
        out.Raw("/>");
}
