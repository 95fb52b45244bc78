#include "forms/movectl.h"

#include <algorithm>
#include <cmath>

namespace {
// A vertex record: i32 x, i32 y, f32 value.
constexpr qint64 kPathPointSize = 12;
}  // namespace

CMoveCtl::CMoveCtl(IItemContext* ctx) : CTransCtl(ctx), m_path{{0, 0, 0.0f}, {20, 20, 100.0f}} {}

CMoveCtl::~CMoveCtl() = default;

float CMoveCtl::RestValue() const {
    return m_path.empty() ? 0.0f : m_path.front().value;
}

// ----- values -----

void CMoveCtl::SetValue(uint32_t raw, uint16_t) {
    const std::optional<float> value = TakeValue(raw);
    if (!value) return;
    float v = *value;
    const size_t n = m_path.size();
    const std::vector<CPathPoint>& p = m_path;
    if (n > 1) {
        if (v < p[0].value)
            v = p[0].value;
        else if (v > p[n - 1].value)
            v = p[n - 1].value;
    }
    CSkvItem* target = Target();
    if (!target || v == CurrentValue() || n <= 1) return;
    CCtlGeometry& g = target->EnsureGeometry();
    size_t i = 0;
    while (i + 1 < n && !(p[i].value <= v && v < p[i + 1].value)) ++i;
    if (i + 1 >= n) i = v >= p[n - 1].value ? n - 2 : 0;
    m_currentVertex = int32_t(i);
    const CPathPoint& a = p[i];
    const CPathPoint& b = p[i + 1];
    const CPathPoint& first = p[0];
    if (m_pathFlags & kPathSmooth) {
        // A segment whose two values are equal is reached at once: its end
        // once the value gets there, else its start. The fraction stays
        // within the segment, so the target never leaves its path.
        const float span = b.value - a.value;
        float t = span == 0.0f ? (v >= b.value ? 1.0f : 0.0f) : (v - a.value) / span;
        if (!(t >= 0.0f))
            t = 0.0f;
        else if (t > 1.0f)
            t = 1.0f;
        const float x = float(double(a.x) + double(t) * (double(b.x) - a.x));
        const float y = float(double(a.y) + double(t) * (double(b.y) - a.y));
        g.m_offset = CPoint(TruncToInt(double(x) - first.x), TruncToInt(double(y) - first.y));
        MarkTargetRepaint();
        SetCurrentValue(v);
        return;
    }
    // Jumps: the nearer end of the segment; a tie keeps its start.
    const CPathPoint& k = std::fabs(v - b.value) < std::fabs(v - a.value) ? b : a;
    const CPoint offset(SatClamp(int64_t(k.x) - first.x), SatClamp(int64_t(k.y) - first.y));
    if (offset == g.m_offset) return;
    g.m_offset = offset;
    MarkTargetRepaint();
    SetCurrentValue(v);
}

void CMoveCtl::DistributePathValues() {
    const size_t n = m_path.size();
    if (n < 3) return;
    std::vector<double> lengths(n - 1);
    double total = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const double dx = double(m_path[i + 1].x) - m_path[i].x;
        const double dy = double(m_path[i + 1].y) - m_path[i].y;
        lengths[i] = std::trunc(std::sqrt(dx * dx + dy * dy));
        total += lengths[i];
    }
    const float first = m_path.front().value;
    const float span = m_path.back().value - first;
    if (total == 0) {
        // Every vertex at one place: the values are spread by vertex number,
        // so that they still rise from the first to the last in order.
        for (size_t j = 1; j + 1 < n; ++j) m_path[j].value = first + float(j) * span / float(n - 1);
        return;
    }
    double along = 0;
    for (size_t j = 1; j + 1 < n; ++j) {
        along += lengths[j - 1];
        m_path[j].value = first + float(along) * span / float(total);
    }
}

// ----- emulation -----

void CMoveCtl::SetEmulation(bool on, WindowId, bool recalculate) {
    CSkvItem* target = Target();
    if (!target || !recalculate) return;
    if (on) {
        CCtlGeometry& g = target->EnsureGeometry();
        SetCurrentValue(RestValue());
        m_currentVertex = 0;
        g.m_offset = CPoint(0, 0);
        if (!(m_pathFlags & kPathKeepValues)) DistributePathValues();
        target->RecalcRects();
        InvalidateTarget();
    } else if (CCtlGeometry* g = target->Geometry()) {
        // The moved area is repainted, then the rest position, whose
        // rectangles are recomputed once the offset is gone.
        InvalidateTarget();
        SetCurrentValue(RestValue());
        m_currentVertex = 0;
        g->m_offset = CPoint(0, 0);
        target->RecalcRects();
        InvalidateTarget();
    }
    ClearTargetRepaint();
}

// ----- relative positions and extent -----

void CMoveCtl::StoreRelativePos(const CRect& parent, int mode) {
    if (!Target() || m_path.empty()) return;
    StoreRelativePoint(TargetPoint(CPoint(m_path[0].x, m_path[0].y)), parent, mode);
}

void CMoveCtl::ApplyRelativePos(const CRect& parent) {
    if (!Target() || m_path.empty()) return;
    const CPoint p = ApplyRelativePoint(parent);
    m_path[0].x = p.x;
    m_path[0].y = p.y;
}

CPoint CMoveCtl::GetExtent() const {
    const CPoint own = CTransCtl::GetExtent();
    if (!Target() || m_path.empty()) return own;
    int64_t dx = 0;
    int64_t dy = 0;
    for (const CPathPoint& v : m_path) {
        dx = std::max(dx, int64_t(v.x) - m_path[0].x);
        dy = std::max(dy, int64_t(v.y) - m_path[0].y);
    }
    return {SatClamp(own.x + dx), SatClamp(own.y + dy)};
}

// ----- record -----

void CMoveCtl::Load(BinaryReader& r) {
    CTransCtl::Load(r);
    m_pathFlags = r.U16();
    const uint32_t count = r.CheckCount(r.U32(), kPathPointSize, "path vertex");
    std::vector<CPathPoint> path;
    path.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        CPathPoint v;
        v.x = r.I32();
        v.y = r.I32();
        v.value = r.F32();
        path.push_back(v);
    }
    m_path = std::move(path);
    m_currentVertex = 0;
    m_highlightedVertex = 0;
}

void CMoveCtl::Save(BinaryWriter& w, ItemKind kind) const {
    CTransCtl::Save(w, kind);
    w.U16(m_pathFlags);
    w.U32(uint32_t(m_path.size()));
    for (const CPathPoint& v : m_path) {
        w.I32(v.x);
        w.I32(v.y);
        w.F32(v.value);
    }
}

void CMoveCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CTransCtl::CopyFrom(source);
    if (const auto* other = dynamic_cast<const CMoveCtl*>(&source)) {
        m_pathFlags = other->m_pathFlags;
        m_path = other->m_path;
    }
}

std::unique_ptr<CSkvItem> CMoveCtl::Clone() const {
    auto copy = std::make_unique<CMoveCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- XML -----

void CMoveCtl::WriteXml(XmlOut& out, int, bool) const {
    out.Printf("%s=\"%d\" ", "MVCH", int(Channel()));
    out.Printf("%s=\"%d\" ", "MVAT", int(Attribute()));
    out.Printf("%s=\"%d\" ", "MVFL", int(m_pathFlags));
    out.Printf("%s=\"%d\" ", "CNT", int(m_path.size()));
    int number = 1;
    for (const CPathPoint& v : m_path) {
        out.Printf("%s%d=\"%d\" ", "MVX", number, int(v.x));
        out.Printf("%s%d=\"%d\" ", "MVY", number, int(v.y));
        out.Printf("%s%d=\"%f\" ", "MVV", number, double(v.value));
        ++number;
    }
}
