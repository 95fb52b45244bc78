/*
 * Turns a channel value into a rotation angle on the target's geometry and asks for a repaint.
 * Switching emulation on sets the centre and clears m_valueApplied so that the first value gets
 * through; SetValue then interpolates between the two limit fields, and switching emulation off
 * puts the angle back to 0. Targets whose CanRotate() is 1 move only by quarter turns, with the
 * one on show kept in m_lastAngle.
 */
#include "forms/rotatectl.h"

#include <cmath>

namespace {
constexpr double kPi = 3.14159265359;
constexpr double kQuarterTurn = kPi / 2;
}  // namespace

CRotateCtl::CRotateCtl(IItemContext* ctx) : CRotateCtl(ctx, 0, 360) {}

CRotateCtl::CRotateCtl(IItemContext* ctx, int16_t start, int16_t end)
    : CTransCtl(ctx), m_start(start), m_end(end) {}

CRotateCtl::~CRotateCtl() = default;

void CRotateCtl::SetCentre(const CPoint& centre) {
    CRect r = ItemRect();
    r.left = centre.x;
    r.top = centre.y;
    SetItemRect(r);
}

// ----- values -----

void CRotateCtl::SetValue(uint32_t raw, uint16_t) {
    const std::optional<float> value = TakeValue(raw);
    CSkvItem* target = Target();
    if (!value || !target) return;
    const float v = *value;
    // A repeated value is dropped only when one has been applied since the switch to emulation; a
    // first value equal to the stored one still has to set the angle.
    if (v == CurrentValue() && m_valueApplied) return;
    const float minimum = Minimum();
    const float maximum = Maximum();
    // An empty or unbounded range has no angle to give.
    if (minimum == maximum || !std::isfinite(minimum) || !std::isfinite(maximum)) return;
    CCtlGeometry& g = target->EnsureGeometry();
    const double range = double(maximum) - minimum;
    // The distance from the minimum, held between 0 and range, so that a value outside the limits
    // shows the nearer end angle.
    double a = double(v) - minimum;
    if (v < minimum)
        a = 0;
    else if (v > maximum)
        a = range;
    m_valueApplied = true;
    // 0 means the target does not turn at all, 1 that it takes quarter turns only; any other
    // answer gets the free angle.
    const uint16_t support = target->CanRotate();
    if (support == 0) return;
    // Degrees per unit of value, negative when the end angle is below the start. With 0 to 360
    // degrees over values 0 to 100 it is 3.6, so 25 gives 90 degrees, stored as about 1.5708
    // radians.
    const double k = (double(m_end) - m_start) / range;
    const float angle = float((m_start + a * k) / (180.0 / kPi));
    g.m_angle = angle;
    g.m_rotationCentre = TargetPoint(Centre());
    if (support == 1) {
        // Quarter turns: the shown angle changes only once the computed one
        // is a quarter turn away from it.
        const double d = std::fabs(std::fabs(angle) - std::fabs(m_lastAngle));
        // The small margin lets a quarter turn that rounding has left a hair short still count as
        // one.
        if (d < kQuarterTurn - 0.00001) {
            // The free angle has already been stored in the geometry above, so the quarter turn on
            // show is put back before leaving.
            g.m_angle = m_lastAngle;
            return;
        }
        // The part turn is cut off: 100 degrees becomes 90 and 200 becomes 180.
        float snapped = float(kQuarterTurn * std::trunc(angle / kQuarterTurn));
        // When the angle falls as the value rises, the quarter above is taken instead: 100 degrees
        // becomes 180, and 90 is shown only once it has been reached.
        if (k < 0 && snapped < angle) snapped = float(double(snapped) + kQuarterTurn);
        g.m_angle = snapped;
        if (snapped != m_lastAngle) {
            m_lastAngle = snapped;
            MarkTargetRepaint();
        }
        return;
    }
    SetCurrentValue(v);
    MarkTargetRepaint();
}

// ----- emulation -----

void CRotateCtl::SetEmulation(bool on, WindowId, bool recalculate) {
    CSkvItem* target = Target();
    if (!target) return;
    if (on) {
        m_valueApplied = false;
        target->EnsureGeometry().m_rotationCentre = TargetPoint(Centre());
        if (recalculate) {
            target->SetState(target->State() | kStateChanged);
            target->RecalcRects();
            InvalidateTarget();
        }
    } else if (CCtlGeometry* g = target->Geometry()) {
        // The turned area is repainted, then the neutral one: the rectangles
        // are recomputed after the angle is reset so that they describe the
        // form as it is drawn from now on.
        InvalidateTarget();
        g->m_angle = 0.0f;
        g->m_rotationCentre = TargetPoint(Centre());
        SetCurrentValue(0.0f);
        m_valueApplied = false;
        target->RecalcRects();
        InvalidateTarget();
    }
    // Reached on both paths, so that a repaint asked for by values before the switch is dropped.
    ClearTargetRepaint();
}

// ----- relative positions -----

void CRotateCtl::StoreRelativePos(const CRect& parent, int mode) {
    // The centre is an offset from the target's origin, so without a target there is no point to
    // store, and none to apply below.
    if (Target()) StoreRelativePoint(TargetPoint(Centre()), parent, mode);
}

void CRotateCtl::ApplyRelativePos(const CRect& parent) {
    if (Target()) SetCentre(ApplyRelativePoint(parent));
}

// ----- record -----

void CRotateCtl::Load(BinaryReader& r) {
    // The base record comes first, then the two limits; Save keeps the same order, and the derived
    // class appends its own field after them.
    CTransCtl::Load(r);
    m_start = r.I16();
    m_end = r.I16();
}

void CRotateCtl::Save(BinaryWriter& w, ItemKind kind) const {
    CTransCtl::Save(w, kind);
    w.I16(m_start);
    w.I16(m_end);
}

void CRotateCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CTransCtl::CopyFrom(source);
    // The two fields mean angles or percentages by the kind.
    if (source.GetKind() != GetKind()) return;
    if (const auto* other = dynamic_cast<const CRotateCtl*>(&source)) {
        m_start = other->m_start;
        m_end = other->m_end;
    }
}

std::unique_ptr<CSkvItem> CRotateCtl::Clone() const {
    auto copy = std::make_unique<CRotateCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- XML -----

void CRotateCtl::WriteBindingAndCentre(XmlOut& out, int pageHeight, const char* channelName,
                                       const char* attributeName, const char* xName,
                                       const char* yName) const {
    const CPoint origin = TargetOrigin();
    const CPoint centre = Centre();
    // The sums are made in 64 bits so that an extreme origin plus offset does not overflow.
    const long long x = (long long)origin.x + centre.x;
    // The XML counts y upwards from the bottom of the page: with a page height of 600, a centre at
    // 150 is written as 450.
    const long long y = (long long)pageHeight - ((long long)origin.y + centre.y);
    out.Printf("%s=\"%d\" ", channelName, int(Channel()));
    out.Printf("%s=\"%d\" ", attributeName, int(Attribute()));
    out.Printf("%s=\"%lld\" ", xName, x);
    out.Printf("%s=\"%lld\" ", yName, y);
}

void CRotateCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    WriteBindingAndCentre(out, pageHeight, "ROCH", "ROAT", "ROX0", "ROY0");
    out.Printf("%s=\"%d\" ", "ANG0", int(m_start));
    out.Printf("%s=\"%d\" ", "ANG1", int(m_end));
    out.Printf("%s=\"%f\" ", "ROMN", double(Minimum()));
    out.Printf("%s=\"%f\" ", "ROMX", double(Maximum()));
}
