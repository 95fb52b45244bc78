/*
 * Recolours a linked shape by the value range that holds the current value, and blinks it between
 * two shades where the range asks for that. UpdateColors applies range, blink and acknowledgement
 * together, while UpdateShapeColors sets the plain colour alone. Draw, outside a full repaint, and
 * AnimateTick both call UpdateColors(true), so either can step the blink, and m_drawing keeps
 * ticks out of a running draw. The default colours are stored in the shape's own record, which
 * ties Load and Save together.
 */
#include "forms/multialarmctl.h"

#include <algorithm>

#include "items/itempainter.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"

// Rounds the index down to a multiple of 16 and adds 7, with the blink bit masked off first: 35
// gives 32 + 7 = 39, while 300 gives 295 and is cut to 255.
uint16_t BlinkShade(uint16_t color) {
    const int c = color & 0x7FFF;
    return uint16_t(std::min(c - (c & 0xF) + 7, 255));
}

CMultiAlarmCtl::CMultiAlarmCtl(IItemContext* ctx) : CShapeCtl(ctx) {}

int CMultiAlarmCtl::FindRange(float v) const {
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        const ColorRange& r = m_ranges[i];
        if ((r.minimum <= v && v < r.maximum) || (r.minimum == r.maximum && r.maximum == v))
            return int(i);
    }
    return -1;
}

bool CMultiAlarmCtl::HasBlinkingRange() const {
    return std::any_of(m_ranges.begin(), m_ranges.end(),
                       [](const ColorRange& r) { return r.color & ColorRange::kBlinks; });
}

// An acknowledged range keeps m_currentColor as it was. Moving to another range, or out of all of
// them, clears the acknowledgement.
bool CMultiAlarmCtl::UpdateColors(bool blink) {
    bool changed = false;
    const int i = FindRange(ValueAsFloat());
    if (i != m_currentRange) {
        m_acknowledged = false;
        changed = true;
    }
    m_currentRange = i;
    if (i >= 0 && !m_acknowledged) {
        m_currentColor = m_ranges[size_t(i)].color;
        if (blink && (m_currentColor & ColorRange::kBlinks)) {
            changed = true;
            m_currentColor &= ~ColorRange::kBlinks;
            m_blinkPhase = !m_blinkPhase;
            if (m_blinkPhase) m_currentColor = BlinkShade(m_currentColor);
        }
    }
    // Needed even when no blink step was taken, since the colour copied from the range still
    // carries the blink bit, which is no part of a palette index.
    m_currentColor &= ~ColorRange::kBlinks;
    const auto apply = [&](bool foreground, uint16_t fallback) {
        const uint16_t c = i >= 0 ? m_currentColor : fallback;
        if (ShapeColor(foreground) != c) changed = true;
        SetShapeColor(foreground, c);
    };
    if (m_options & kColorOutline) apply(true, m_defaultOutline);
    if (m_options & kColorFilling) apply(false, m_defaultFilling);
    return changed;
}

void CMultiAlarmCtl::UpdateShapeColors() {
    // Storing the range here means that the next UpdateColors sees no change of range and leaves
    // m_acknowledged alone.
    m_currentRange = FindRange(ValueAsFloat());
    const auto plain = [&](uint16_t fallback) {
        return m_currentRange >= 0
                   ? uint16_t(m_ranges[size_t(m_currentRange)].color & ~ColorRange::kBlinks)
                   : fallback;
    };
    if (m_options & kColorOutline) SetShapeColor(true, plain(m_defaultOutline));
    if (m_options & kColorFilling) SetShapeColor(false, plain(m_defaultFilling));
}

void CMultiAlarmCtl::Draw(CDC* dc, const CCtlGeometry* transform) {
    if (!IsVisible() && !Geometry()) return;
    // A tick that comes while the form draws leaves it alone.
    const bool outer = m_drawing;
    m_drawing = true;
    // Puts the outer value back on every return path, so a nested Draw does not clear the flag for
    // the one around it.
    struct Reset {
        bool& flag;
        bool value;
        ~Reset() { flag = value; }
    } reset{m_drawing, outer};
    CSkvItem* shape = Shape();
    if (!shape) return;
    if (IsFullRepaint()) {
        CopyGeometryToShape();
        DrawShape(dc, transform);
        return;
    }
    const bool transformed = Geometry() || transform;
    if (transformed && (State() & kStateRepaint)) {
        shape->SetState(shape->State() | kStateRepaint);
        CopyGeometryToShape();
    }
    // UpdateColors stands first in the condition so that it runs for a transformed shape too,
    // which is drawn even if its colours are unchanged.
    if (UpdateColors(true) || transformed) DrawShape(dc, transform);
    if (State() & kStateRepaint) {
        shape->SetState(shape->State() | kStateRepaint);
        shape->RepaintChanged(false);
        SetState(State() & ~kStateRepaint);
        if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
    }
    if (EditState() == kEditSelected) DrawBoundsFrame(dc);
}

void CMultiAlarmCtl::AnimateTick(CDC* dc, WindowId window) {
    if (!IsVisible() || m_drawing || FindRange(ValueAsFloat()) < 0) return;
    // Counts from 0 to 5 and acts on the sixth tick. The counter stands still while the item is
    // hidden, drawing or outside every range.
    if (m_tickCounter < kTicksPerBlink - 1) {
        ++m_tickCounter;
        return;
    }
    m_tickCounter = 0;
    if (!UpdateColors(true)) return;
    // Into the given DC when the form is shown in that window; a form of
    // another window (a local window) is repainted there.
    const WindowId owner = OwnerWnd();
    if (!owner || owner == window || Context().WindowKindOf(owner) == WindowKind::ScreenView) {
        DrawShape(dc, nullptr);
    } else {
        InvalidateRect(nullptr);
    }
}

void CMultiAlarmCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    CShapeCtl::SetEmulation(on, view, recalculate);
    if (on && recalculate) {
        m_acknowledged = false;
        SetChanged();
    }
    m_blinkPhase = false;
    m_tickCounter = 0;
    if (!on) {
        Acknowledge(false);
        if (Geometry()) Geometry()->Reset();
        if (Shape() && Shape()->Geometry()) Shape()->Geometry()->Reset();
        UpdateShapeColors();
        InvalidateRect(nullptr);
    }
}

// With flag false the range becomes acknowledged and its colour is held; with true the
// acknowledgement is cleared. The colours are updated before the assignment, because UpdateColors
// skips the colour of an acknowledged range.
void CMultiAlarmCtl::Acknowledge(bool flag) {
    if (!m_acknowledged) {
        // Back to the plain colour of the range.
        m_blinkPhase = true;
        // This step flips the phase from true to false, which selects the plain colour and not the
        // shade.
        UpdateColors(true);
        InvalidateRect(nullptr);
    }
    m_acknowledged = !flag;
}

void CMultiAlarmCtl::Load(BinaryReader& r) {
    CShapeCtl::Load(r);
    m_options = r.U8();
    const uint32_t count = r.CheckCount(r.U32(), kRangeRecordSize, "colour range");
    // Read into a local list, so m_ranges is replaced only after the last record.
    std::vector<ColorRange> ranges(count);
    for (ColorRange& range : ranges) {
        range.minimum = r.F32();
        range.maximum = r.F32();
        range.color = r.U16();
        r.Skip(2);
    }
    m_ranges = std::move(ranges);
    // The file holds the shape with the default colours; without a shape
    // the defaults stay as constructed.
    if (Shape()) SetDefaultColors(ShapeColor(true), ShapeColor(false));
    // Must come after the defaults are taken, since it overwrites the shape's colours with those
    // of the current range.
    UpdateShapeColors();
}

void CMultiAlarmCtl::Save(BinaryWriter& w, ItemKind) const {
    {
        CSkvItem* shape = Shape();
        const uint16_t fg = ShapeColor(true), bg = ShapeColor(false);
        if (shape) {
            shape->SetColorIndex(true, m_defaultOutline, false);
            shape->SetColorIndex(false, m_defaultFilling, false);
        }
        // The shape wears its default colours while the base class writes it, because Load takes
        // the defaults from there. The destructor puts the live colours back at the end of the
        // block, also when writing throws.
        struct Restore {
            CSkvItem* shape;
            uint16_t fg, bg;
            ~Restore() {
                if (!shape) return;
                shape->SetColorIndex(true, fg, false);
                shape->SetColorIndex(false, bg, false);
            }
        } restore{shape, fg, bg};
        CShapeCtl::Save(w, kKindMulticolorAlarms);
    }
    w.U8(m_options);
    w.U32(uint32_t(m_ranges.size()));
    for (const ColorRange& range : m_ranges) {
        w.F32(range.minimum);
        w.F32(range.maximum);
        w.U16(range.color);
        w.U16(0);
    }
}

// Blink phase, tick counter and acknowledgement are not copied; the shape is recoloured for the
// range of the value this item now has.
void CMultiAlarmCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CShapeCtl::CopyFrom(source);
    if (const auto* other = dynamic_cast<const CMultiAlarmCtl*>(&source)) {
        m_defaultOutline = other->m_defaultOutline;
        m_defaultFilling = other->m_defaultFilling;
        m_options = other->m_options;
        m_ranges = other->m_ranges;
    }
    UpdateShapeColors();
}

std::unique_ptr<CSkvItem> CMultiAlarmCtl::Clone() const {
    auto copy = std::make_unique<CMultiAlarmCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CMultiAlarmCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Printf("<%s ", "CLRR");
    if (!(State() & kStateShow)) out.Printf("%s=\"%d\" ", "SV", 0);
    out.Printf("%s=\"%d\" %s=\"%d\" %s=\"%d\" ", "CH", int(Channel()), "ATTR", int(Attribute()),
               "ID", ItemId());
    if (Mask() != kNoMask) out.Printf("%s=\"%x\" ", "MASK", unsigned(Mask()));
    out.Printf("%s=\"%d\" ", "CLTP", 4);
    out.Printf("%s=\"%d\" ", "CWH", int(m_options));
    out.Printf("%s=\"%d\" ", "ISFLT", IsIntValue() ? 0 : 1);
    if (Shape()) out.Printf("%s=\"%d\" ", "IDSL", Shape()->Id());
    out.Printf("%s=\"#%X\" ", "DEFC", unsigned(out.PaletteRgb(m_defaultOutline)));
    for (size_t k = 0; k < m_ranges.size(); ++k) {
        const ColorRange& r = m_ranges[k];
        const int n = int(k) + 1;
        out.Printf("%s%d=\"#%X\" ", "RCOL", n,
                   unsigned(out.PaletteRgb(uint16_t(r.color & ~ColorRange::kBlinks))));
        out.Printf("%s%d=\"%f\" %s%d=\"%f\" ", "RMIN", n, double(r.minimum), "RMAX", n,
                   double(r.maximum));
        out.Printf("%s%d=\"%d\" ", "RBLU", n, (r.color & ColorRange::kBlinks) ? 1 : 0);
        out.Printf("%s%d=\"#%X\" ", "RBLC", n, unsigned(out.PaletteRgb(BlinkShade(r.color))));
    }
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "CLRR");
    else
        out.Raw("/>");
    // The shape follows as an element of its own after this one is closed; IDSL refers to it by
    // id.
    if (Shape()) Shape()->WriteXml(out, pageHeight, true);
}
