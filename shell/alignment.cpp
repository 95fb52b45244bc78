#include "shell/alignment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "items/ctl.h"

namespace {

// trunc(x / 2) of a 64-bit sum, as the floating-point half truncated.
int64_t Half(int64_t x) {
    return x / 2;  // integer division truncates towards zero too
}

// The centre along one axis, truncated.
int64_t Centre(int32_t a, int32_t b) {
    return Half(int64_t(a) + b);
}

// The edges of a rectangle along one axis.
struct Span {
    int64_t lo, hi;  // as stored (lo may be the larger)
};

Span XSpan(const CRect& r) {
    return {r.left, r.right};
}
Span YSpan(const CRect& r) {
    return {r.top, r.bottom};
}

void SetX(CRect& r, int64_t left, int64_t right) {
    r.left = SatClamp(left);
    r.right = SatClamp(right);
}
void SetY(CRect& r, int64_t top, int64_t bottom) {
    r.top = SatClamp(top);
    r.bottom = SatClamp(bottom);
}

// The edge that lies at the smaller coordinate goes to `to`; the size and
// the direction the form was drawn in stay.
Span MinEdgeTo(Span s, int64_t to) {
    const int64_t size = s.hi - s.lo;
    if (size >= 0) return {to, to + size};
    return {to - size, to};
}

// The edge that lies at the larger coordinate goes to `to`.
Span MaxEdgeTo(Span s, int64_t to) {
    const int64_t size = s.hi - s.lo;
    if (size >= 0) return {to - size, to};
    return {to, to + size};
}

// The centre goes to c (halves truncated, as the size's sign gives them).
Span CentreTo(Span s, int64_t c) {
    const int64_t size = s.hi - s.lo;
    // trunc(c - size / 2) and trunc(c + size / 2): the truncation is of the
    // whole edge, not of the half alone.
    if (size >= 0) {
        const int64_t lo = Half(2 * c - size);
        return {lo, lo + size};
    }
    const int64_t hi = Half(2 * c + size);
    return {hi - size, hi};
}

// The edge at the smaller coordinate stays, the other is put length past it.
Span SizeTo(Span s, int64_t length) {
    if (s.lo < s.hi) return {s.lo, s.lo + length};
    return {s.hi + length, s.hi};
}

}  // namespace

bool IsAlignCode(int code) {
    return (code >= kAlignLeft && code <= kAlignVertCenter) ||
           (code >= kSameWidth && code <= kSameSize);
}

const std::vector<LayoutCommand>& LayoutCommands() {
    using Op = LayoutCommand::Op;
    static const std::vector<LayoutCommand> table = {
        {32882, Op::Align, kAlignLeft, 2},       {32883, Op::Align, kAlignRight, 2},
        {32884, Op::Align, kAlignTop, 2},        {32885, Op::Align, kAlignBottom, 2},
        {32886, Op::Align, kAlignHorzCenter, 2}, {32887, Op::Align, kAlignVertCenter, 2},
        {32897, Op::Align, kSameWidth, 2},       {32898, Op::Align, kSameHeight, 2},
        {32899, Op::Align, kSameSize, 2},        {32894, Op::SpaceEvenly, kSpaceAcross, 3},
        {32895, Op::SpaceEvenly, kSpaceDown, 3}, {32903, Op::Center, kCenterHorizontal, 1},
        {32904, Op::Center, kCenterVertical, 1}, {32906, Op::Clone, -1, 1},
    };
    return table;
}

const LayoutCommand* FindLayoutCommand(uint32_t id) {
    for (const LayoutCommand& c : LayoutCommands())
        if (c.id == id) return &c;
    return nullptr;
}

bool IsLayoutCommandEnabled(const LayoutCommand& command, bool activeView, bool emulation,
                            int selectedCount) {
    return activeView && !emulation && selectedCount >= command.minSelected;
}

CRect AlignRect(int code, const CRect& anchorRect, const CRect& rect) {
    const int64_t cx = Centre(anchorRect.left, anchorRect.right);
    const int64_t cy = Centre(anchorRect.top, anchorRect.bottom);
    const CRect a = anchorRect.Normalized();
    CRect r = rect;
    const auto setX = [&r](Span s) { SetX(r, s.lo, s.hi); };
    const auto setY = [&r](Span s) { SetY(r, s.lo, s.hi); };
    switch (code) {
        case kAlignLeft:
            setX(MinEdgeTo(XSpan(r), a.left));
            break;
        case kAlignRight:
            setX(MaxEdgeTo(XSpan(r), a.right));
            break;
        case kAlignTop:
            setY(MaxEdgeTo(YSpan(r), a.bottom));
            break;
        case kAlignBottom:
            setY(MinEdgeTo(YSpan(r), a.top));
            break;
        case kAlignHorzCenter:
            setX(CentreTo(XSpan(r), cx));
            break;
        case kAlignVertCenter:
            setY(CentreTo(YSpan(r), cy));
            break;
        case kSameWidth:
            setX(SizeTo(XSpan(r), int64_t(a.right) - a.left));
            break;
        case kSameHeight:
            setY(SizeTo(YSpan(r), int64_t(a.bottom) - a.top));
            break;
        case kSameSize:
            setX(SizeTo(XSpan(r), int64_t(a.right) - a.left));
            setY(SizeTo(YSpan(r), int64_t(a.bottom) - a.top));
            break;
        default:
            break;
    }
    return r;
}

CPoint CenterShift(int code, CSize screen, const CRect& bounds) {
    if (code == kCenterHorizontal)
        return CPoint(SatClamp(Half(int64_t(screen.cx) - bounds.left - bounds.right)), 0);
    if (code == kCenterVertical)
        return CPoint(0, SatClamp(Half(int64_t(screen.cy) - bounds.top - bounds.bottom)));
    return CPoint(0, 0);
}

std::optional<std::vector<CRect>> SpaceEvenly(int code, const std::vector<CRect>& rects) {
    if ((code != kSpaceAcross && code != kSpaceDown) || rects.size() < 2) return std::nullopt;
    const bool across = code == kSpaceAcross;
    const auto span = [across](const CRect& r) { return across ? XSpan(r) : YSpan(r); };
    const auto centre = [](Span s) { return Half(s.lo + s.hi); };
    const auto size = [](Span s) { return s.hi - s.lo; };
    const auto normal = [](Span s) { return s.lo <= s.hi ? s : Span{s.hi, s.lo}; };

    // The sum of the gaps between neighbours in the given order.
    double gap = 0;
    Span p = normal(span(rects[0]));
    for (size_t i = 1; i < rects.size(); ++i) {
        const Span c = normal(span(rects[i]));
        gap = std::trunc(gap + double(centre(c) - centre(p)) - double(size(p) + size(c)) / 2.0);
        p = c;
    }
    const int64_t each = int64_t(gap) / int64_t(rects.size() - 1);
    if (each == 0) return std::nullopt;

    std::vector<CRect> out = rects;
    // The first form stays. Its size is taken normalised like every other
    // one: a first form drawn right to left must not pull the rest onto it.
    p = normal(span(rects[0]));
    int64_t pc = centre(p);
    for (size_t i = 1; i < out.size(); ++i) {
        CRect& r = out[i];
        const Span s = span(r);
        const int64_t c = centre(s);
        const int64_t nc = int64_t(
            std::trunc(double(pc) + double(each) + double(size(p) + std::llabs(size(s))) / 2.0));
        const int64_t d = nc - c;
        if (across)
            SetX(r, s.lo + d, s.hi + d);
        else
            SetY(r, s.lo + d, s.hi + d);
        p = normal(span(r));
        pc = nc;
    }
    return out;
}

std::optional<std::vector<ClonePlacement>> ClonePlacements(const std::vector<CRect>& rects,
                                                           const CRect& bounds, CSize screen,
                                                           const CloneGrid& grid, size_t limit,
                                                           uint64_t* cellsWalked) {
    uint64_t walked = 0;
    if (!cellsWalked) cellsWalked = &walked;
    *cellsWalked = 0;
    std::vector<ClonePlacement> out;
    if (rects.empty() || grid.rows < 1 || grid.columns < 1) return out;
    const int64_t fw = std::llabs(int64_t(bounds.right) - bounds.left);
    const int64_t fh = std::llabs(int64_t(bounds.bottom) - bounds.top);
    const int64_t stepX = fw + std::max(grid.horizontalSpace, 0);
    const int64_t stepY = fh + std::max(grid.verticalSpace, 0);
    // What each form reaches: its larger x, its smaller and larger y.
    int64_t nearestRight = INT64_MAX;
    for (const CRect& r : rects)
        nearestRight = std::min<int64_t>(nearestRight, std::max(r.left, r.right));
    for (int row = 0; row < grid.rows; ++row) {
        const int64_t dy = grid.up ? stepY * row : -stepY * row;
        bool rowFits = false;
        for (int col = 0; col < grid.columns; ++col) {
            const int64_t dx = stepX * col;
            ++*cellsWalked;
            // Columns only move right: past this one nothing fits either.
            if (nearestRight + dx > screen.cx) break;
            if (row == 0 && col == 0) {
                rowFits = true;
                continue;
            }
            for (size_t i = 0; i < rects.size(); ++i) {
                const CRect& r = rects[i];
                if (int64_t(std::max(r.left, r.right)) + dx > screen.cx) continue;
                if (!grid.up && int64_t(std::min(r.top, r.bottom)) + dy < 0) continue;
                if (grid.up && int64_t(screen.cy) - std::max(r.top, r.bottom) - dy < 0) continue;
                rowFits = true;
                if (out.size() >= limit) return std::nullopt;
                out.push_back({i, SatClamp(dx), SatClamp(dy)});
            }
        }
        // Rows only move away from the first (or all lie on it): once a
        // whole row is off the screen, so are the ones after it.
        if (!rowFits) break;
    }
    return out;
}

CAutoBinder CAutoBinder::ByChannels(const ChannelBinding& anchor,
                                    std::optional<std::vector<ObjChannelRec>> channels) {
    CAutoBinder b(kByChannels, anchor);
    if (!channels) {
        b.m_stopped = true;
        return b;
    }
    b.m_channels = std::move(*channels);
    const auto it =
        std::find_if(b.m_channels.begin(), b.m_channels.end(),
                     [&](const ObjChannelRec& e) { return e.channel == anchor.channel; });
    b.m_next = it == b.m_channels.end() ? 0 : size_t(it - b.m_channels.begin()) + 1;
    return b;
}

CAutoBinder CAutoBinder::ByAttributes(const ChannelBinding& anchor,
                                      std::optional<std::vector<AttributeRec>> attributes) {
    CAutoBinder b(kByAttributes, anchor);
    if (!attributes) {
        b.m_stopped = true;
        return b;
    }
    for (const AttributeRec& a : *attributes) b.m_attributes.push_back(uint8_t(a.code));
    const auto it = std::find(b.m_attributes.begin(), b.m_attributes.end(), anchor.attribute);
    b.m_next = it == b.m_attributes.end() ? 0 : size_t(it - b.m_attributes.begin()) + 1;
    return b;
}

bool CAutoBinder::BindNext(CCtl& copy) {
    if (m_stopped) return false;
    if (m_mode == kByChannels) {
        ChannelBinding b = m_anchor;
        if (m_next < m_channels.size()) {
            b.channel = m_channels[m_next].channel;
            b.valueFlags = m_channels[m_next].flags;
            ++m_next;
        }
        copy.SetBinding(b, true);
        return true;
    }
    if (m_next >= m_attributes.size()) {
        m_stopped = true;
        return false;
    }
    const uint8_t attribute = m_attributes[m_next++];
    if (copy.CommandsMatchBinding()) {
        ChannelBinding b = copy.Binding();
        b.attribute = attribute;
        copy.SetBinding(b, false);
    } else {
        copy.SetAttribute(attribute);
    }
    return true;
}
