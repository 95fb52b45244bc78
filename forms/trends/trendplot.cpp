/*
 * Draws a trend's curves between a time axis and a value axis, and turns keys, clicks and scroll
 * codes into moves of the time window and the cursor. RecalcLayout builds the scales and buffers,
 * fits them to the client area and scrolls to the newest sample. Draw then paints the whole plot,
 * while DrawNewSamples adds what arrived since the drawn position. The samples lie in ring buffers
 * owned by the trend. The view is optional: without one, scroll codes are handled directly and
 * nothing is repainted.
 */
#include "forms/trends/trendplot.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "forms/trends/trendctl.h"
#include "forms/trends/trendcurve.h"
#include "items/itempainter.h"
#include "platform/core/colorref.h"
#include "platform/gdi/cdc.h"
#include "platform/gdi/painterdc.h"

namespace {

// Samples are kept as raw 32-bit words; memcpy reads the bits as a float without breaking the
// aliasing rules.
float AsFloat(uint32_t bits) {
    float f = 0.0f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// a / b rounded up and down, b > 0.
int64_t CeilDiv(int64_t a, int64_t b) {
    // Integer division truncates towards zero, which already rounds negative values up, so only
    // positive ones need the + 1: 7 / 3 gives 3 and -7 / 3 gives -2.
    const int64_t q = a / b;
    return (a % b != 0 && (a > 0)) ? q + 1 : q;
}
int64_t FloorDiv(int64_t a, int64_t b) {
    // The mirror case: truncation already rounds positive values down, so only negative ones need
    // the - 1. Here -7 / 3 gives -3.
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0)) ? q - 1 : q;
}

}  // namespace

// Depends on its arguments alone. None makes OnKeyDown return false, which reports the key as not
// handled.
TrendKeyAction TrendKeyFor(int virtualKey, bool control, bool pointerOption) {
    switch (virtualKey) {
        case kVkLeft:
            if (control) return TrendKeyAction::ZoomTimeOut;
            // Without the pointer option there is no cursor to move, so the plain arrow is left to
            // others.
            return pointerOption ? TrendKeyAction::CursorBack : TrendKeyAction::None;
        case kVkRight:
            if (control) return TrendKeyAction::ZoomTimeIn;
            return pointerOption ? TrendKeyAction::CursorAhead : TrendKeyAction::None;
        case kVkUp:
            return control ? TrendKeyAction::ZoomValuesIn : TrendKeyAction::ScrollUp;
        case kVkDown:
            return control ? TrendKeyAction::ZoomValuesOut : TrendKeyAction::ScrollDown;
        case kVkPageUp:
            return TrendKeyAction::PageBack;
        case kVkPageDown:
            return TrendKeyAction::PageAhead;
        case kVkHome:
            return TrendKeyAction::ToOldest;
        case kVkEnd:
            return TrendKeyAction::ToNewest;
        case kVkTab:
            return control ? TrendKeyAction::NextWindowForm : TrendKeyAction::None;
        default:
            return TrendKeyAction::None;
    }
}

CTrendPlotWnd::CTrendPlotWnd(CTrendCtl& trend) : m_trend(trend) {}

CTrendPlotWnd::~CTrendPlotWnd() = default;

void CTrendPlotWnd::AttachView(ITrendView* view) {
    m_view = view;
}

void CTrendPlotWnd::DetachView(ITrendView* view) {
    // The comparison keeps a late detach of an earlier view from dropping one attached since.
    if (m_view == view) m_view = nullptr;
}

CSize CTrendPlotWnd::ClientSize() const {
    return m_client;
}

TrendPlotGeometry CTrendPlotWnd::Geometry(const CRect* rect) const {
    TrendPlotGeometry g;
    g.client = rect ? *rect : CRect(0, 0, m_client.cx, m_client.cy);
    g.leftMargin = m_leftMargin;
    g.textHeight = m_textHeight;
    return g;
}

void CTrendPlotWnd::Beep() const {
    m_trend.Context().MessageBeep();
}

// ----- layout -----

void CTrendPlotWnd::FitToClient(CDC& measure) {
    if (!m_time || !m_value) return;
    // Both margins must be known before the extents are set below, since each extent is the client
    // size less its margin.
    measure.SelectFont(m_trend.DrawingFont());
    const TEXTMETRIC tm = measure.GetTextMetrics();
    m_textHeight = tm.tmHeight;
    if (m_trend.HasOption(CTrendCtl::kOptValueLabels)) {
        int widest = 0;
        if (m_trend.IsDiscrete()) {
            // A label may hold several lines, so each line is measured by itself and the widest
            // decides.
            for (const auto& curve : m_trend.Curves())
                for (const QString& line : curve->Label().split(u'\n'))
                    widest = std::max(widest, measure.GetTextExtent(line));
        } else {
            const double v = std::max(std::fabs(m_value->High()), std::fabs(m_value->Low()));
            widest = measure.GetTextExtent(m_trend.ValueLabel(v, true));
        }
        // A label far wider than any window still leaves a number.
        m_leftMargin = std::clamp(widest, 0, 1 << 20) + 4;
    } else {
        m_leftMargin = 5;
    }
    // Without time labels a strip of 5 pixels remains at the bottom. The half text height below
    // still comes from the font.
    if (!m_trend.HasOption(CTrendCtl::kOptTimeLabels)) m_textHeight = 5;
    m_value->SetHalfTextHeight(std::max(tm.tmHeight / 2, 1));
    const int height = m_client.cy - m_textHeight;
    // An analogue axis gives up a further half text height. With a client height of 200 and a text
    // height of 16, it gets 200 - 16 - 8 = 176 pixels and a discrete one 184.
    m_value->SetExtent(
        std::max(1, m_trend.IsDiscrete() ? height : height - m_value->HalfTextHeight()));
    m_time->SetExtent(std::max(1, m_client.cx - m_leftMargin), m_trend.EffectivePeriod(),
                      m_trend.Now());
}

void CTrendPlotWnd::RecalcLayout(CDC& measure) {
    // The scales come first, as FitToClient returns without measuring when either is absent.
    m_trend.BuildScales();
    if (!m_trend.BuffersReady()) m_trend.ResetBuffers();
    m_flags = m_trend.IsDiscrete() ? uint16_t(m_flags | kFlagDiscrete)
                                   : uint16_t(m_flags & ~kFlagDiscrete);
    m_hScroll = true;
    m_vScroll = !m_trend.IsDiscrete() && m_trend.HasOption(CTrendCtl::kOptValueLabels);
    if (m_view) {
        m_view->ShowScrollBars(m_hScroll, m_vScroll);
        m_view->LayoutFrame();
        // Read after the scroll bars and the frame are placed, because both can change the room
        // left for the plot.
        m_client = m_view->PlotClientSize();
    }
    FitToClient(measure);
    if (m_view && m_trend.ShowsPointer() && !m_trend.IsDiscrete()) m_view->LayoutValuesPanel();
    UpdateScrollBars(true, m_vScroll, false);
    // The time window to the newest samples, whether shown or not.
    m_time->SetEndGuard(false);
    // With the guard on, OnHScroll would return early for a window that already ends a step or
    // more past the newest sample. Switched off, the move is computed in that case too.
    OnHScroll(kScrollToEnd);
    m_time->SetEndGuard(true);
    m_flags |= kFlagFollowing;
    if (!m_userScaled) RescaleValueAxis();
}

void CTrendPlotWnd::RecalcLayout() {
    if (!m_view) return;
    // Measured apart from the window's image, which the layout may resize.
    QImage scratch(1, 1, QImage::Format_RGB32);
    PainterDC dc(&scratch);
    RecalcLayout(dc);
}

void CTrendPlotWnd::RescaleValueAxis() {
    if (!m_value) return;
    const int height = m_client.cy - m_textHeight;
    if (m_trend.IsDiscrete()) {
        if (auto* labels = dynamic_cast<CLabelScale*>(m_value.get()))
            labels->SetCurves(int(m_trend.Curves().size()));
        if (m_client.cy > 0) m_value->SetExtent(std::max(1, height));
    } else {
        // A range the user has zoomed or scrolled is kept; only its pixel extent follows the
        // window.
        if (!m_userScaled) m_trend.InitValueScale(*m_value);
        if (m_client.cy > 0) m_value->SetExtent(std::max(1, height - m_value->HalfTextHeight()));
    }
    if (m_view) m_view->InvalidatePlot();
}

// Both margins stay as FitToClient last measured them, since there is no device context here to
// measure text with.
void CTrendPlotWnd::OnSize(CSize size) {
    m_client = size;
    RescaleValueAxis();
    if (m_time)
        m_time->SetExtent(std::max(1, m_client.cx - m_leftMargin), m_trend.EffectivePeriod(),
                          m_trend.Now());
    if (m_view) m_view->InvalidatePlot();
}

// ----- drawing -----

int CTrendPlotWnd::AnalogueY(const CTrendCurve& curve, float value,
                             const TrendPlotGeometry& g) const {
    // All curves share the axis of the first one, so another curve's value is mapped from its own
    // range into the first's. With ranges 0 to 100 and 0 to 10, the value 5 has ratio 10 and lands
    // at 50.
    double mapped = value;
    const auto& curves = m_trend.Curves();
    if (!curves.empty() && curves.front().get() != &curve) {
        const CTrendCurve& first = *curves.front();
        const double span = double(curve.high) - curve.low;
        double ratio = 1.0;
        // An empty or non-finite range cannot be divided by. The ratio stays 1, so the value is
        // only shifted by the difference of the low limits.
        if (span != 0.0 && std::isfinite(span)) {
            ratio = (double(first.high) - first.low) / span;
            if (!std::isfinite(ratio)) ratio = 1.0;
        }
        mapped = double(first.low) + (double(value) - curve.low) * ratio;
    }
    // Scale pixels count upwards from the bottom of the plot, whereas y grows downwards.
    return g.PlotBottom() - m_value->ToPixel(mapped) - 2;
}

namespace {

// The slots a drawing walks, with their x: from the start slot in ring
// order up to the write position or the first empty slot, skipping cut
// slots, at most budget, and past the right edge only by one.
struct Walk {
    std::vector<int> indexes;
    std::vector<int> xs;
};

Walk WalkRing(const CTrendCtl& trend, const CTimeScale& time, int start, int budget, int left,
              int right) {
    Walk walk;
    const std::vector<int64_t>& times = trend.Times();
    const int len = int(times.size());
    if (len == 0 || start < 0 || start >= len || budget <= 0) return walk;
    const int write = trend.WritePosition();
    walk.indexes.reserve(size_t(std::min(budget, len)));
    walk.xs.reserve(size_t(std::min(budget, len)));
    int i = start;
    for (int steps = 0; steps < len; ++steps, i = (i + 1 == len ? 0 : i + 1)) {
        // The start itself may be the write position, so the test begins with the second step; the
        // step limit ends a full circle.
        if (steps > 0 && i == write) break;
        const int64_t t = times[size_t(i)];
        if (t == CTrendCtl::kSlotEmpty) break;
        // A cut slot uses up none of the budget, and the line joins the samples on either side of
        // it.
        if (t == CTrendCtl::kSlotCut) continue;
        const int x = left + time.ToPixel(t);
        walk.indexes.push_back(i);
        walk.xs.push_back(x);
        // The first point beyond the right edge is kept before stopping, so that the line runs on
        // to the edge.
        if (int(walk.indexes.size()) >= budget || x > right) break;
    }
    return walk;
}

// The points of a one-pixel solid line that change what it draws: of each
// run of points in one pixel column its first and last point and those
// with the smallest and the largest y, in their order. The line through
// them covers the same pixels as the line through all.
void ThinColumns(std::vector<CPoint>& points) {
    size_t out = 0;
    for (size_t i = 0; i < points.size();) {
        size_t end = i;
        size_t low = i, high = i;
        while (end < points.size() && points[end].x == points[i].x) {
            if (points[end].y < points[low].y) low = end;
            if (points[end].y > points[high].y) high = end;
            ++end;
        }
        // The four indexes are in ascending order, so comparing neighbours removes duplicates. For
        // y values 5, 9, 2, 7, 4 in one column, 5, 9, 2 and 4 stay and 7 goes. Writing in place
        // works because out never passes the index being read.
        size_t keep[4] = {i, std::min(low, high), std::max(low, high), end - 1};
        for (int k = 0; k < 4; ++k)
            if (k == 0 || keep[k] != keep[k - 1]) points[out++] = points[keep[k]];
        i = end;
    }
    points.resize(out);
}

}  // namespace

void CTrendPlotWnd::DrawCurves(CDC& dc, const TrendPlotGeometry& g, int start, int budget,
                               bool incremental, bool* cutShort) {
    const int left = g.client.left + g.leftMargin;
    const int len = int(m_trend.Times().size());
    const bool discrete = m_trend.IsDiscrete();
    const int analogueBudget = incremental ? budget : std::min(budget, len);
    const Walk walk =
        WalkRing(m_trend, *m_time, start, discrete ? budget : analogueBudget, left, g.client.right);
    // Using up the whole budget may mean that samples remain, so the caller is told and can ask
    // for a full repaint.
    if (cutShort && int(walk.indexes.size()) >= budget) *cutShort = true;
    if (walk.indexes.empty()) return;
    const auto& curves = m_trend.Curves();
    std::vector<CPoint> points;
    // A discrete curve can need a corner point for each change of state, plus the two base points
    // that close its area.
    points.reserve(walk.indexes.size() * (discrete ? 2 : 1) + 2);
    const int plotBottom = g.PlotBottom();
    const int bands = std::max<int>(1, m_value->Divisions());
    const int rectHeight = g.client.Height();
    const int high = int(0.5 * rectHeight / bands);
    const int lift = int(0.15 * rectHeight / bands);
    for (size_t k = 0; k < curves.size(); ++k) {
        const CTrendCurve& curve = *curves[k];
        // The walk's indexes are valid only for a buffer as long as the time ring; other curves
        // are passed over.
        if (int(curve.samples.size()) != len) continue;
        points.clear();
        if (discrete) {
            const int base = plotBottom - m_value->ToPixel(double(k)) - lift;
            const int top = base - high;
            int previous = 0;
            for (size_t j = 0; j < walk.indexes.size(); ++j) {
                const int y = curve.samples[size_t(walk.indexes[j])] != 0 ? top : base;
                // Repeats the old level at the new x, so that a change shows as a vertical step
                // and not as a slope.
                if (j > 0 && y != previous) points.emplace_back(walk.xs[j], previous);
                points.emplace_back(walk.xs[j], y);
                previous = y;
            }
            dc.SelectPen(CPen{PS_SOLID, 1, PALETTEINDEX(curve.colour)});
            // The line is drawn before the base points are added, so that it follows the signal
            // alone; with them the points enclose the area for the polygon.
            dc.Polyline(points);
            points.emplace_back(points.back().x, base);
            points.emplace_back(points.front().x, base);
            const CBrush previousBrush = dc.SelectBrush(CBrush::Solid(PALETTEINDEX(curve.colour)));
            dc.Polygon(points, false);
            dc.SelectBrush(previousBrush);
            continue;
        }
        for (size_t j = 0; j < walk.indexes.size(); ++j)
            points.emplace_back(
                walk.xs[j], AnalogueY(curve, AsFloat(curve.samples[size_t(walk.indexes[j])]), g));
        dc.SelectPen(CreateItemPen(curve.colour, curve.penWidth, curve.penStyle, true));
        const bool thin = curve.mark == CTrendCurve::kMarkNone && curve.penWidth <= 1 &&
                          curve.penStyle == PS_SOLID;
        // Thinning starts above two points per pixel column. Dashes, wide pens and marks depend on
        // the individual points, so those curves keep them all.
        if (thin && m_thinning && points.size() > 2 * size_t(std::max(1, g.client.Width())))
            ThinColumns(points);
        if (points.size() >= 2) dc.Polyline(points);
        if (curve.mark == CTrendCurve::kMarkNone) continue;
        // Marks stand on every point but the first and, in a full drawing,
        // the last.
        const size_t end = incremental ? points.size() : points.size() - 1;
        // An incremental drawing starts from a point drawn earlier, just to join the line, so its
        // first point is not marked again.
        for (size_t j = 1; j < end; ++j)
            DrawCurveMark(dc, points[j].x, points[j].y, curve.colour, curve.mark, curve.penWidth);
    }
}

void CTrendPlotWnd::Draw(CDC& dc, const CRect* rect) {
    if (m_busy || !m_time || !m_value) return;
    const TrendPlotGeometry g = Geometry(rect);
    const int saved = dc.SaveDC();
    dc.SetBkMode(TRANSPARENT);
    dc.SelectFont(m_trend.DrawingFont());
    const CRect plot(g.client.left + g.leftMargin, g.client.top, g.client.right, g.PlotBottom());
    // The background must come before the axes and the curves, which are painted over it.
    dc.FillRect(plot, CBrush::Solid(PALETTEINDEX(m_trend.GetColorIndex(false))));
    m_value->DrawValueAxis(m_trend, dc, g);
    m_time->DrawTimeAxis(m_trend, dc, g);
    const int len = int(m_trend.Times().size());
    int start = m_trend.FindSample(m_time->Start());
    if (start >= 0 && len > 0) {
        if (start == m_trend.WritePosition()) start = (start + 1) % len;
        // Enough points for every sample that can show, never more.
        const double factor = m_time->ScaleFactor();
        const double n = std::max<double>(g.client.Width() - 1, double(m_trend.RangeSeconds()));
        // ScaleFactor is pixels per second, so dividing by it gives the seconds in view. A width
        // of 801, a range of 600 and a factor of 0.5 give 800 / 0.5 + 2 = 1602 points, before the
        // limit set by the ring's length.
        double budget = factor > 0 ? n / factor + 2 : n;
        budget = std::min(budget, double(len) + 1);
        if (m_trend.IsDiscrete()) budget = 2 * budget + 2;
        if (!dc.IsPrinting()) dc.IntersectClipRect(plot);
        DrawCurves(dc, g, start, int(budget), false, nullptr);
    }
    dc.RestoreDC(saved);
    // The cursor goes on last, because it is XORed with the pixels beneath; painting over it would
    // keep a second XOR from removing it.
    DrawCursor(dc);
    if (m_trend.NewestTime() != 0) {
        // Following is decided anew at each full drawing once there is a sample: scrolling the
        // newest one out of the window clears the flag, and scrolling it back in sets it.
        const bool inside =
            m_time->Start() <= m_trend.NewestTime() && m_trend.NewestTime() <= m_time->End();
        m_flags = inside ? uint16_t(m_flags | kFlagFollowing) : uint16_t(m_flags & ~kFlagFollowing);
    }
}

void CTrendPlotWnd::DrawInto(CDC& dc, const CRect& rect) {
    if (!m_time || !m_value || rect.Width() <= 0 || rect.Height() <= 0) return;
    // The window's layout fields are borrowed for the target rectangle, so they are saved here and
    // put back after drawing.
    const CSize client = m_client;
    const int margin = m_leftMargin, text = m_textHeight;
    m_client = CSize(rect.Width(), rect.Height());
    FitToClient(dc);
    const int saved = dc.SaveDC();
    // Offset in device units: the plot draws from its own origin.
    const CPoint origin = dc.LPtoDP(CPoint(rect.left, rect.top));
    const CPoint zero = dc.LPtoDP(CPoint(0, 0));
    const CPoint vo = dc.GetViewportOrg();
    dc.SetViewportOrg(vo.x + origin.x - zero.x, vo.y + origin.y - zero.y);
    Draw(dc, nullptr);
    dc.RestoreDC(saved);
    // The fields must be back before the scales are refitted, since RescaleValueAxis and the time
    // extent are computed from them.
    m_client = client;
    m_leftMargin = margin;
    m_textHeight = text;
    if (client.cx > 0 && client.cy > 0) {
        RescaleValueAxis();
        m_time->SetExtent(std::max(1, m_client.cx - m_leftMargin), m_trend.EffectivePeriod(),
                          m_trend.Now());
    }
}

void CTrendPlotWnd::DrawNewSamples(CDC& dc) {
    if (!(m_trend.State() & CSkvItem::kStateChanged) || !m_time || !m_value) return;
    const std::vector<int64_t>& times = m_trend.Times();
    const int len = int(times.size());
    if (len == 0) return;
    const int write = m_trend.WritePosition();
    // Starts one slot before the drawn position to join the new line to the old one. A drawn
    // position of 0 wraps to the last slot, and if that is still empty the ring has not filled
    // yet, so slot 0 is used.
    int from = m_trend.DrawnPosition() - 1;
    if (from < 0 || from >= len) from = len - 1;
    if (times[size_t(from)] == CTrendCtl::kSlotEmpty) from = 0;
    // The distance in ring order: from 98 to a write position of 2 in 100 slots is (2 - 98 + 100)
    // % 100 = 4. A span of 1 holds only the point already drawn.
    const int span = (write - from + len) % len;
    if (span > 1) {
        const TrendPlotGeometry g = Geometry(nullptr);
        const int saved = dc.SaveDC();
        dc.SetBkMode(TRANSPARENT);
        dc.IntersectClipRect(
            CRect(g.client.left + g.leftMargin, g.client.top, g.client.right, g.PlotBottom()));
        bool cutShort = false;
        const int budget = m_trend.IsDiscrete() ? 2 * kIncrementalPoints : kIncrementalPoints;
        DrawCurves(dc, g, from, budget, true, &cutShort);
        dc.RestoreDC(saved);
        // More samples arrived than one incremental drawing takes, so a full repaint supplies the
        // rest.
        if (cutShort && m_view) m_view->InvalidatePlot();
    }
    // Near the right edge the window follows the newest samples.
    const int64_t newest = m_trend.NewestTime();
    const int newestX = m_leftMargin + m_time->ToPixel(newest);
    // The newest sample counts as near the edge within 5 percent of the width, which is 30 pixels
    // for a client of 600.
    const int extra = std::max(1, int(0.05 * m_client.cx));
    if (newestX + extra > m_client.cx && IsFollowing()) {
        const auto post = [this](int code) {
            if (m_view)
                m_view->PostHScroll(code);
            else
                OnHScroll(code);
        };
        if (m_trend.NewestVisible()) post(kScrollToEnd);
        if ((newest > m_time->Start() &&
             newest <= m_time->End() + 20 * int64_t(m_trend.EffectivePeriod())) ||
            m_trend.NewestVisible())
            post(kScrollLineAhead);
    }
    // Set even if nothing was drawn; otherwise the next call would go over the same slots again.
    m_trend.SetDrawnPosition(write);
    // While the pointer is inactive, the cursor time follows the newest sample, and so do the
    // date, clock and values shown.
    if (!m_trend.PointerActive()) {
        m_trend.SetCursorTime(newest);
        UpdateValues();
    }
}

void CTrendPlotWnd::DrawNewSamples() {
    if (!m_view) {
        // With nothing to draw on, the samples count as drawn, so that they do not pile up for a
        // later call.
        m_trend.SetDrawnPosition(m_trend.WritePosition());
        return;
    }
    m_view->DrawOnPlot([this](CDC& dc) { DrawNewSamples(dc); });
}

void CTrendPlotWnd::DrawCursor(CDC& dc) {
    if (!m_time || !m_trend.ShowsPointer() || !m_trend.PointerActive()) return;
    const int x = m_leftMargin + m_time->ToPixel(m_trend.CursorTime());
    // A cursor at or left of the margin is not drawn, which keeps it out of the value labels.
    if (x <= m_leftMargin) return;
    // In XOR mode a second drawing at the same place restores the pixels, and MoveCursor relies on
    // this.
    const int rop = dc.SetROP2(R2_XORPEN);
    const CPen pen = dc.SelectPen(CPen{PS_SOLID, 1, RGB(255, 255, 255)});
    dc.MoveTo(x, 0);
    dc.LineTo(x, m_client.cy - m_textHeight);
    dc.SelectPen(pen);
    dc.SetROP2(rop);
}

// ----- operator -----

int64_t CTrendPlotWnd::OldestTime() const {
    const std::vector<int64_t>& times = m_trend.Times();
    const int len = int(times.size());
    int i = m_trend.OldestSlot();
    // Looks for the first real time stamp from the oldest slot on, once round at most. The result
    // 0 means there is none, and callers test for it.
    for (int steps = 0; steps < len; ++steps, i = (i + 1 == len ? 0 : i + 1))
        if (times[size_t(i)] > 0) return times[size_t(i)];
    return 0;
}

void CTrendPlotWnd::MoveCursor(int64_t seconds) {
    if (!m_time || !m_trend.PointerActive()) return;
    // The target is fixed before scrolling, because the line codes of OnHScroll also shift the
    // cursor time; setting t below replaces that shift.
    const int64_t t = m_trend.CursorTime() + seconds;
    if (t >= m_time->End())
        OnHScroll(kScrollLineAhead);
    else if (t <= m_time->Start())
        OnHScroll(kScrollLineBack);
    if (m_trend.FindSample(t) < 0) return;
    if (m_view)
        m_view->DrawOnPlot([this, t](CDC& dc) {
            // The first call removes the line at the old time and the last one draws it at the
            // new, so the time has to change exactly between them.
            DrawCursor(dc);
            m_trend.SetCursorTime(t);
            DrawCursor(dc);
        });
    else
        m_trend.SetCursorTime(t);
    UpdateValues();
}

void CTrendPlotWnd::UpdateValues() {
    if (!m_view || !m_trend.ShowsPointer()) return;
    m_view->SetCursorTexts(TrendDateText(m_trend.CursorTime()),
                           TrendClockText(m_trend.CursorTime()));
    m_view->RepaintValuesPanel();
}

void CTrendPlotWnd::ZoomTime(bool zoomIn) {
    if (!m_hScroll || !m_time) return;
    if (!m_time->Zoom(zoomIn, std::max(1, m_client.cx - m_leftMargin), m_trend.EffectivePeriod(),
                      m_trend.Now()))
        Beep();
    // While this is set, RescaleValueAxis leaves the value range alone, even if only the time axis
    // was zoomed.
    m_userScaled = true;
    UpdateScrollBars(true, false, true);
}

void CTrendPlotWnd::ZoomValues(bool zoomIn) {
    if (!m_vScroll || !m_value) return;
    if (m_trend.IsDiscrete()) {
        Beep();
        return;
    }
    if (!m_value->Zoom(zoomIn, m_client.cy - m_textHeight)) Beep();
    m_userScaled = true;
    UpdateScrollBars(false, true, true);
}

void CTrendPlotWnd::OnVScroll(int code) {
    if (!m_vScroll || !m_value) return;
    m_value->OnVScroll(code);
    m_userScaled = true;
    UpdateScrollBars(false, true, true);
}

void CTrendPlotWnd::MoveWindow(int64_t seconds) {
    if (seconds == 0) return;
    // The window moves before the cursor. A cursor that was inside it is then inside again after
    // the same shift, and MoveCursor has no cause to scroll further.
    m_time->MoveBy(seconds);
    if (m_trend.PointerActive() && m_trend.ShowsPointer()) MoveCursor(seconds);
    UpdateScrollBars(true, false, true);
}

void CTrendPlotWnd::OnHScroll(int code) {
    if (!m_time) return;
    const int64_t oldest = OldestTime();
    const int64_t newest = m_trend.NewestTime();
    const int64_t start = m_time->Start(), end = m_time->End();
    const int64_t step = std::max<int64_t>(1, m_time->Step());
    // A page is one division short of the window, so some of the old view stays visible: a step of
    // 60 seconds and 10 divisions move by 540.
    const int64_t page = step * (m_time->UsedDivisions() - 1);
    const bool pointer = m_trend.PointerActive();
    switch (code) {
        case kScrollLineBack:
            // Refused when nothing older exists or when no sample is found at the new window
            // start.
            if (oldest == 0 || oldest >= start || m_trend.FindSample(start - step) < 0) return;
            m_time->MoveBy(-step);
            if (pointer) {
                m_trend.SetCursorTime(m_trend.CursorTime() - step);
                UpdateValues();
            }
            UpdateScrollBars(true, false, false);
            if (m_view) m_view->InvalidatePlot();
            return;
        case kScrollLineAhead:
            // The window may run ahead until its end is two steps past the newest sample, which
            // leaves room for samples to come.
            if (end >= newest + 2 * step || m_trend.FindSample(start + step) < 0) return;
            m_time->MoveBy(step);
            if (pointer) {
                // The cursor goes along only if it stays more than one step short of the window's
                // end after its own move.
                if (m_trend.CursorTime() + 2 * step < m_time->End())
                    m_trend.SetCursorTime(m_trend.CursorTime() + step);
                UpdateValues();
            }
            UpdateScrollBars(true, false, false);
            if (m_view) m_view->InvalidatePlot();
            return;
        case kScrollPageBack:
            if (oldest == 0 || oldest >= start) return;
            MoveWindow(-page);
            return;
        case kScrollPageAhead:
            if (newest == 0 || newest < end) return;
            MoveWindow(page);
            return;
        case kScrollToStart:
            // Computed from the oldest real time stamp, never stepped.
            if (oldest == 0 || oldest >= start) return;
            // Rounded up so that the oldest sample is inside: start 1000, oldest 790 and step 60
            // give 210 / 60, rounded up to 4, and a move of -240 to 760.
            MoveWindow(-CeilDiv(start - oldest, step) * step);
            return;
        case kScrollToEnd: {
            if (newest == 0) return;
            if (m_time->EndGuard() && end >= newest + step) return;
            // Whole steps that leave the end at or after the newest sample. With end 1000 and step
            // 60, a newest time of 1130 moves by 180, and one of 850 moves back by 120.
            int64_t move = CeilDiv(newest - end, step) * step;
            if (newest - end < 0) move = -FloorDiv(end - newest, step) * step;
            const int64_t period = m_trend.EffectivePeriod();
            // Rounds down to whole sample periods, so a move of 180 with a period of 50 becomes
            // 150. The period must be above zero.
            move = FloorDiv(move, period) * period;
            MoveWindow(move);
            return;
        }
        default:
            return;
    }
}

// A recognised key returns true even if its move is refused at a limit. Scroll codes go through
// the view's queue when there is one, while cursor moves and zooms run at once.
bool CTrendPlotWnd::OnKeyDown(int virtualKey, bool control) {
    const TrendKeyAction action = TrendKeyFor(virtualKey, control, m_trend.ShowsPointer());
    const auto postH = [this](int code) {
        if (m_view)
            m_view->PostHScroll(code);
        else
            OnHScroll(code);
    };
    const auto postV = [this](int code) {
        if (m_view)
            m_view->PostVScroll(code);
        else
            OnVScroll(code);
    };
    switch (action) {
        case TrendKeyAction::None:
            return false;
        case TrendKeyAction::CursorBack:
            MoveCursor(-int64_t(m_trend.EffectivePeriod()));
            break;
        case TrendKeyAction::CursorAhead:
            MoveCursor(m_trend.EffectivePeriod());
            break;
        case TrendKeyAction::ZoomTimeOut:
            ZoomTime(false);
            break;
        case TrendKeyAction::ZoomTimeIn:
            ZoomTime(true);
            break;
        case TrendKeyAction::ScrollUp:
            postV(kScrollLineBack);
            break;
        case TrendKeyAction::ScrollDown:
            postV(kScrollLineAhead);
            break;
        case TrendKeyAction::ZoomValuesIn:
            ZoomValues(true);
            break;
        case TrendKeyAction::ZoomValuesOut:
            ZoomValues(false);
            break;
        case TrendKeyAction::PageBack:
            postH(kScrollPageBack);
            break;
        case TrendKeyAction::PageAhead:
            postH(kScrollPageAhead);
            break;
        case TrendKeyAction::ToOldest:
            postH(kScrollToStart);
            break;
        case TrendKeyAction::ToNewest:
            postH(kScrollToEnd);
            break;
        case TrendKeyAction::NextWindowForm:
            if (!m_view) return false;
            return m_view->FocusNextWindowForm(false) || m_view->FocusNextWindowForm(true);
    }
    return true;
}

void CTrendPlotWnd::OnLButtonDown(int x, int y) {
    if (m_view) m_view->FocusPlot();
    if (!m_time || !m_trend.PointerActive() || !m_trend.ShowsPointer()) return;
    // Clicks on the value labels or the time strip do not move the cursor.
    if (x <= m_leftMargin || y >= m_client.cy - m_textHeight) return;
    const double factor = m_time->ScaleFactor();
    // Written as a negation so that NaN is rejected along with zero and negative factors.
    if (!(factor > 0)) return;
    // Reverses the time scale's mapping: x = 250, margin 50, factor 0.5 and start 1000 give 200 /
    // 0.5 + 1000 = 1400.
    const int64_t t = int64_t(std::llround((x - m_leftMargin) / factor)) + m_time->Start();
    const int slot = m_trend.FindSample(t);
    if (slot < 0) return;
    // The cursor goes to the time stamp of the sample found, not to the clicked time, so it stands
    // on real data.
    const int64_t move = m_trend.Times()[size_t(slot)] - m_trend.CursorTime();
    if (move != 0) MoveCursor(move);
}

void CTrendPlotWnd::UpdateScrollBars(bool horizontal, bool vertical, bool repaint) {
    if (!m_view) return;
    if (horizontal && m_time) {
        const int64_t oldest = OldestTime(), newest = m_trend.NewestTime();
        // Without a usable time range the bar gets a neutral 0 to 100 with its thumb in the
        // middle.
        if (oldest <= 0 || newest <= 0 || newest < oldest)
            m_view->SetScrollBar(true, 0, 100, 50);
        else
            m_view->SetScrollBar(true, oldest, newest, m_time->Start());
    }
    // The vertical bar shows no position: its thumb is put back to the middle, which leaves room
    // to move it either way.
    if (vertical) m_view->SetScrollBar(false, 0, 100, 50);
    if (repaint) m_view->RepaintPlot();
}
