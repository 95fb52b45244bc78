#include "forms/transctl.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "forms/movectl.h"
#include "forms/rotatectl.h"
#include "forms/scalectl.h"
#include "items/itemregistry.h"

CTransCtl::CTransCtl(IItemContext* ctx) : CCtl(ctx) {}

CTransCtl::~CTransCtl() = default;

void CTransCtl::SetHidden(WindowId, bool) {}

void CTransCtl::StoreRelativePos(const CRect&, int) {}

void CTransCtl::ApplyRelativePos(const CRect&) {}

void CTransCtl::SetEmulation(bool, WindowId, bool) {}

CPoint CTransCtl::GetExtent() const {
    if (!m_target) return {0, 0};
    const CRect& r = m_target->ItemRect();
    return {std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

void CTransCtl::WriteXml(XmlOut&, int, bool) const {}

std::optional<float> CTransCtl::TakeValue(uint32_t raw) const {
    const float v =
        IsIntValue() ? float(int32_t(ExtractMaskedValue(raw))) : std::bit_cast<float>(raw);
    if (std::isnan(v)) return std::nullopt;
    return v;
}

CPoint CTransCtl::TargetOrigin() const {
    if (!m_target) return {0, 0};
    return {m_target->ItemRect().left, m_target->ItemRect().top};
}

CPoint CTransCtl::TargetPoint(const CPoint& offset) const {
    const CPoint origin = TargetOrigin();
    return {SatClamp(int64_t(origin.x) + offset.x), SatClamp(int64_t(origin.y) + offset.y)};
}

void CTransCtl::MarkTargetRepaint() const {
    if (m_target) m_target->SetState(m_target->State() | kStateRepaint);
}

void CTransCtl::InvalidateTarget() const {
    if (!m_target) return;
    MarkTargetRepaint();
    m_target->RepaintChanged(false);
}

void CTransCtl::ClearTargetRepaint() const {
    if (m_target) m_target->SetState(m_target->State() & ~kStateRepaint);
}

void CTransCtl::StoreRelativePoint(const CPoint& absolute, const CRect& parent, int mode) {
    const int64_t w = int64_t(parent.right) - parent.left;
    const int64_t h = int64_t(parent.bottom) - parent.top;
    if (w != 0)
        m_relX = float(double(int64_t(absolute.x) - parent.left) / double(w));
    else
        m_relX = (mode == 1 || mode == 2 || mode == 5) ? 0.0f : 1.0f;
    if (h != 0)
        m_relY = float(double(int64_t(absolute.y) - parent.top) / double(h));
    else
        m_relY = (mode == 2 || mode == 3 || mode == 6) ? 1.0f : 0.0f;
}

CPoint CTransCtl::ApplyRelativePoint(const CRect& parent) const {
    const double w = double(int64_t(parent.right) - parent.left);
    const double h = double(int64_t(parent.bottom) - parent.top);
    const CPoint origin = TargetOrigin();
    return {SatClamp(int64_t(RoundToInt(w * m_relX)) + parent.left - origin.x),
            SatClamp(int64_t(RoundToInt(h * m_relY)) + parent.top - origin.y)};
}

void RegisterTransformDynamics() {
    ItemRegistry::Register(kKindMoving,
                           [](IItemContext* ctx) { return std::make_unique<CMoveCtl>(ctx); });
    ItemRegistry::Register(kKindScaling,
                           [](IItemContext* ctx) { return std::make_unique<CScaleCtl>(ctx); });
    ItemRegistry::Register(kKindRotating,
                           [](IItemContext* ctx) { return std::make_unique<CRotateCtl>(ctx); });
}
