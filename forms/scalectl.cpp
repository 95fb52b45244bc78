/*
 * Turns a channel value into a scale factor on the target's geometry. Switching emulation on hands
 * over the directions and the centre and makes the next value count; SetValue interpolates between
 * the two percentages, and switching emulation off returns both factors to 1. The limits, the
 * centre and the first part of the record are those of CRotateCtl.
 */
#include "forms/scalectl.h"

#include <cmath>

// By default the target grows from 100 percent at the minimum to 120 percent at the maximum.
CScaleCtl::CScaleCtl(IItemContext* ctx) : CRotateCtl(ctx, 100, 120) {}

CScaleCtl::~CScaleCtl() = default;

// ----- values -----

void CScaleCtl::SetValue(uint32_t raw, uint16_t) {
    const std::optional<float> value = TakeValue(raw);
    CSkvItem* target = Target();
    if (!value || !target) return;
    const float v = *value;
    // The current value counts once a value has been applied since the
    // emulation switch, so that the first one is always applied.
    if (m_valueApplied && v == CurrentValue()) return;
    const float minimum = Minimum();
    const float maximum = Maximum();
    // Equal limits would divide by zero below, and an infinite one leaves no share to compute.
    if (minimum == maximum || !std::isfinite(minimum) || !std::isfinite(maximum)) return;
    CCtlGeometry& g = target->EnsureGeometry();
    // With 100 to 120 percent over values 0 to 50, the value 25 gives 1.0 + 25 * 0.01 * 20 / 50 =
    // 1.1; a value outside the limits takes the nearer end.
    double s;
    if (v < minimum)
        s = m_start * 0.01;
    else if (v > maximum)
        s = m_end * 0.01;
    else
        s = m_start * 0.01 +
            (double(v) - minimum) * 0.01 * (double(m_end) - m_start) / (double(maximum) - minimum);
    // A factor whose direction bit is clear stays untouched, so the width can follow the value
    // while the height does not.
    if (m_directions & kHorizontal) g.m_scaleX = float(s);
    if (m_directions & kVertical) g.m_scaleY = float(s);
    MarkTargetRepaint();
    SetCurrentValue(v);
    m_valueApplied = true;
}

// ----- emulation -----

void CScaleCtl::SetEmulation(bool on, WindowId, bool recalculate) {
    CSkvItem* target = Target();
    if (!target) return;
    if (on) {
        CCtlGeometry& g = target->EnsureGeometry();
        g.m_flags = m_directions;
        g.m_scaleCentre = TargetPoint(Centre());
        m_valueApplied = false;
        if (recalculate) {
            target->RecalcRects();
            InvalidateTarget();
        }
    } else if (CCtlGeometry* g = target->Geometry()) {
        // As for Rotating: the neutral geometry comes before the rectangles
        // are recomputed.
        InvalidateTarget();
        g->m_scaleX = 1.0f;
        g->m_scaleY = 1.0f;
        g->m_flags = 0;
        m_valueApplied = false;
        target->RecalcRects();
        InvalidateTarget();
    }
    ClearTargetRepaint();
}

// ----- record -----

void CScaleCtl::Load(BinaryReader& r) {
    CRotateCtl::Load(r);
    // The directions follow the whole base record, so they can be read only after it.
    m_directions = r.U16();
}

void CScaleCtl::Save(BinaryWriter& w, ItemKind kind) const {
    CRotateCtl::Save(w, kind);
    w.U16(m_directions);
}

void CScaleCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CRotateCtl::CopyFrom(source);
    // A plain Rotating source fails this cast and leaves the directions as they were.
    if (const auto* other = dynamic_cast<const CScaleCtl*>(&source))
        m_directions = other->m_directions;
}

std::unique_ptr<CSkvItem> CScaleCtl::Clone() const {
    auto copy = std::make_unique<CScaleCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- XML -----

void CScaleCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    WriteBindingAndCentre(out, pageHeight, "SCCH", "SCAT", "SCX0", "SCY0");
    out.Printf("%s=\"%d\" ", "SCK0", int(m_start));
    out.Printf("%s=\"%d\" ", "SCK1", int(m_end));
    out.Printf("%s=\"%f\" ", "SCMN", double(Minimum()));
    out.Printf("%s=\"%f\" ", "SCMX", double(Maximum()));
    out.Printf("%s=\"%d\" ", "SCFL", int(m_directions));
}
