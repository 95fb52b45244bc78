/*
 * Turns the bound value into state 0 or 1 and gives the linked shape the colour of that state.
 * Evaluate puts the colour into the form's own colour indexes; Draw and UpdateShapeColors carry it
 * on to the shape. While a blinking alarm is not acknowledged, Draw swaps the shape between the
 * state's colour and its blink colour. Since the shape then holds alarm colours in memory,
 * m_shapeColors keeps its own pair, and Save puts that pair back while the base class writes.
 */
#include "forms/coloralarmctl.h"

#include <bit>

#include "items/xmlout.h"
#include "platform/gdi/cdc.h"

namespace {
constexpr uint16_t kVersionBlink = 0x5005;

// Puts the shape's own colours in place for the length of a scope.
class ShapeColorsScope {
public:
    ShapeColorsScope(CSkvItem* shape, uint16_t fg, uint16_t bg) : m_shape(shape) {
        if (!m_shape) return;
        // Both colours are read before either is replaced; the destructor gives them back.
        m_fg = m_shape->GetColorIndex(true);
        m_bg = m_shape->GetColorIndex(false);
        m_shape->SetColorIndex(true, fg, false);
        m_shape->SetColorIndex(false, bg, false);
    }
    ~ShapeColorsScope() {
        if (!m_shape) return;
        m_shape->SetColorIndex(true, m_fg, false);
        m_shape->SetColorIndex(false, m_bg, false);
    }
    ShapeColorsScope(const ShapeColorsScope&) = delete;
    ShapeColorsScope& operator=(const ShapeColorsScope&) = delete;

private:
    CSkvItem* m_shape;
    uint16_t m_fg = 0;
    uint16_t m_bg = 0;
};
}  // namespace

CColorAlarmCtl::CColorAlarmCtl(IItemContext* ctx) : CShapeCtl(ctx) {}

uint16_t CColorAlarmCtl::DisplayNameId() const {
    return m_kind == kTrigger ? 704 : m_kind == kEqual ? 705 : 706;
}

void CColorAlarmCtl::KeepShapeColors() {
    m_shapeColors = {ShapeColor(true), ShapeColor(false)};
}

// Besides returning the state, this changes the form's colour indexes for the parts chosen in
// m_options. With a threshold of 10, the trigger kind gives 0 for 9.5 and 1 for 10. Kinds other
// than trigger and equal take the bit path, which ignores the argument and reads ShownValue.
int CColorAlarmCtl::Evaluate(float value) {
    int state;
    switch (m_kind) {
        case kTrigger:
            state = value < Threshold() ? 0 : 1;
            break;
        case kEqual:
            state = value == Threshold() ? 1 : 0;
            break;
        default:
            state = ShownValue() != 0 ? 0 : 1;
            break;
    }
    if (m_options & kColorOutline) SetColorIndex(true, m_stateColors[size_t(state)], false);
    if (m_options & kColorFilling) SetColorIndex(false, m_stateColors[size_t(state)], false);
    return state;
}

void CColorAlarmCtl::UpdateShapeColors() {
    Evaluate(ValueAsFloat());
    if (m_options & kColorOutline) SetShapeColor(true, GetColorIndex(true));
    if (m_options & kColorFilling) SetShapeColor(false, GetColorIndex(false));
}

void CColorAlarmCtl::Draw(CDC* dc, const CCtlGeometry* transform) {
    // A hidden form still draws while Geometry() is set; without a linked shape there is nothing
    // to draw.
    if ((!IsVisible() && !Geometry()) || !Shape()) return;
    const bool xorMode = IsTransparent();
    // A full repaint shows the shape in the colours it already has: no evaluation and no blink
    // step.
    if (IsFullRepaint()) {
        CopyGeometryToShape();
        DrawShape(dc, transform, xorMode);
        return;
    }
    CSkvItem* shape = Shape();
    if (State() & kStateRepaint) {
        shape->SetState(shape->State() | kStateRepaint);
        CopyGeometryToShape();
        DrawShape(dc, transform, xorMode);
    }
    // Evaluate overwrites these indexes, so they are read first. A changed colour means a new
    // alarm situation, which cancels the acknowledgement and lets blinking start again.
    const uint16_t fgBefore = GetColorIndex(true);
    const uint16_t bgBefore = GetColorIndex(false);
    const int state = Evaluate(ValueAsFloat());
    if (((m_options & kColorOutline) && GetColorIndex(true) != fgBefore) ||
        ((m_options & kColorFilling) && GetColorIndex(false) != bgBefore))
        m_acknowledged = false;
    const bool blink = m_blinkFlags[size_t(state)] && !m_acknowledged;
    const uint16_t color = m_stateColors[size_t(state)];
    if (blink) {
        // In XOR mode a second drawing in the same colours removes the first, so this must come
        // before the colours change.
        if (xorMode) DrawShape(dc, transform, true);
        // The shape's current colour is the blink phase; no counter is kept. With state colour 27
        // and blink colour 25, successive calls give 25, 27, 25. A shape in some third colour goes
        // to the state's colour first.
        const auto toggle = [&](bool foreground) {
            const uint16_t own = GetColorIndex(foreground);
            SetShapeColor(foreground,
                          ShapeColor(foreground) == own ? m_blinkColors[size_t(state)] : own);
        };
        if (m_options & kColorOutline) toggle(true);
        if (m_options & kColorFilling) toggle(false);
        DrawShape(dc, transform, xorMode);
    } else {
        // A steady state redraws just when the shape has another colour, for example when an
        // acknowledge arrived during the blink colour's phase.
        const bool differs = ((m_options & kColorOutline) && ShapeColor(true) != color) ||
                             ((m_options & kColorFilling) && ShapeColor(false) != color);
        if (differs) {
            if (xorMode) DrawShape(dc, transform, true);
            if (m_options & kColorOutline) SetShapeColor(true, color);
            if (m_options & kColorFilling) SetShapeColor(false, color);
            DrawShape(dc, transform, xorMode);
        }
    }
    m_blinking = blink;
    // The flag was also tested near the top of this method, so it may be cleared only here, after
    // both uses.
    if (State() & kStateRepaint) {
        shape->SetState(shape->State() | kStateRepaint);
        shape->RepaintChanged(false);
        SetState(State() & ~kStateRepaint);
        if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
    }
    if (EditState() == kEditSelected) DrawBoundsFrame(dc);
}

void CColorAlarmCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    CShapeCtl::SetEmulation(on, view, recalculate);
    if (!recalculate) return;
    if (on) {
        m_acknowledged = false;
        // A transparent form keeps its shape colours, because Draw repeats them to remove the old
        // picture.
        if (!IsTransparent()) {
            if (m_options & kColorOutline) SetShapeColor(true, m_defaultColor);
            if (m_options & kColorFilling) SetShapeColor(false, m_defaultColor);
        }
    } else {
        UpdateShapeColors();
        InvalidateRect(nullptr);
    }
}

void CColorAlarmCtl::Load(BinaryReader& r) {
    CShapeCtl::Load(r);
    m_kind = r.U8();
    m_options = r.U8();
    m_threshold = r.U32();
    m_defaultColor = r.U16();
    m_stateColors[0] = r.U16();
    m_stateColors[1] = r.U16();
    // Records before this version end at the state colours, so the blink members keep their
    // present values. A bit alarm with a stored 0x00000004 gets mask 4; the other kinds get no
    // mask.
    if (r.Format().AtLeast(kVersionBlink)) {
        m_blinkFlags[0] = r.U8();
        m_blinkFlags[1] = r.U8();
        m_blinkColors[0] = r.U16();
        m_blinkColors[1] = r.U16();
    } else {
        // Older files keep the bit kind's mask in the threshold's low bytes.
        SetMask(m_kind == kBit ? uint16_t(m_threshold & 0xFFFF) : kNoMask);
    }
    // The order matters: UpdateShapeColors paints the alarm's colours over the pair that has to be
    // kept.
    KeepShapeColors();
    UpdateShapeColors();
}

void CColorAlarmCtl::Save(BinaryWriter& w, ItemKind) const {
    {
        // The file keeps the shape's own colours, not the alarm's.
        ShapeColorsScope own(Shape(), m_shapeColors[0], m_shapeColors[1]);
        // The own kind is passed on whatever kind the caller gave. The fields after it must stay
        // in the order Load reads them, and the blink fields are written every time.
        CShapeCtl::Save(w, kKindColorAlarms);
    }
    w.U8(m_kind);
    w.U8(m_options);
    w.U32(m_threshold);
    w.U16(m_defaultColor);
    w.U16(m_stateColors[0]);
    w.U16(m_stateColors[1]);
    w.U8(m_blinkFlags[0]);
    w.U8(m_blinkFlags[1]);
    w.U16(m_blinkColors[0]);
    w.U16(m_blinkColors[1]);
}

void CColorAlarmCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CShapeCtl::CopyFrom(source);
    // A source of another class gives just its base part. The acknowledged and blinking flags are
    // not copied, so a clone starts unacknowledged.
    const auto* other = dynamic_cast<const CColorAlarmCtl*>(&source);
    if (!other) return;
    m_kind = other->m_kind;
    m_options = other->m_options;
    m_threshold = other->m_threshold;
    m_stateColors = other->m_stateColors;
    m_shapeColors = other->m_shapeColors;
    m_blinkFlags = other->m_blinkFlags;
    m_blinkColors = other->m_blinkColors;
    m_defaultColor = other->m_defaultColor;
}

std::unique_ptr<CSkvItem> CColorAlarmCtl::Clone() const {
    auto copy = std::make_unique<CColorAlarmCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CColorAlarmCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Printf("<%s ", "CLRR");
    out.Printf("%s=\"%d\" %s=\"%d\" %s=\"%d\" ", "CH", int(Channel()), "ATTR", int(Attribute()),
               "ID", ItemId());
    if (!(State() & kStateShow)) out.Printf("%s=\"%d\" ", "SV", 0);
    out.Printf("%s=\"%d\" ", "CLTP", int(m_kind));
    out.Printf("%s=\"%d\" ", "CWH", int(m_options));
    out.Printf("%s=\"%d\" ", "ISFLT", IsIntValue() ? 0 : 1);
    out.Printf("%s=\"#%X\" ", "DEFC", unsigned(out.PaletteRgb(m_defaultColor)));
    if (m_kind == kTrigger || m_kind == kEqual) {
        if (IsIntValue())
            out.Printf("%s=\"%d\" ", "RMIN", TruncToInt(Threshold()));
        else
            out.Printf("%s=\"%f\" ", "RMIN", double(Threshold()));
    }
    if (Mask() != kNoMask) out.Printf("%s=\"%x\" ", "MASK", unsigned(Mask()));
    for (int s = 0; s < 2; ++s) {
        // Attribute names count from 1: state 0 becomes RCOL1 and state 1 becomes RCOL2. A nonzero
        // blink byte is written as 1.
        out.Printf("%s%d=\"#%X\" ", "RCOL", s + 1,
                   unsigned(out.PaletteRgb(m_stateColors[size_t(s)])));
        out.Printf("%s%d=\"%d\" ", "RBLU", s + 1, m_blinkFlags[size_t(s)] ? 1 : 0);
        out.Printf("%s%d=\"#%X\" ", "RBLC", s + 1,
                   unsigned(out.PaletteRgb(m_blinkColors[size_t(s)])));
    }
    if (Shape()) out.Printf("%s=\"%d\" ", "IDSL", Shape()->Id());
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "CLRR");
    else
        out.Raw("/>");
    // The shape's element follows the closed alarm element instead of nesting in it; IDSL carries
    // the id that ties the two together.
    if (Shape()) Shape()->WriteXml(out, pageHeight, true);
}
