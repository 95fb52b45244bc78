/*
 * Turns trend values, curve indexes and times into pixel offsets and paints the strips beside and
 * below the plot. SetExtent comes first: from the current window it derives the step and the scale
 * factor that ToPixel and the drawing methods then read. NiceAxisStep picks the round steps of the
 * value axis, while the time axis rounds whole seconds to a quantum. Zooming changes the window
 * and fits it again, whereas scrolling the value axis shifts it and keeps the factor. ClampPixel
 * is the common last stage that makes a double fit for an int coordinate.
 */
#include "forms/trends/trendscale.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "forms/trends/trendctl.h"
#include "forms/trends/trendcurve.h"
#include "platform/core/colorref.h"
#include "platform/gdi/cdc.h"

namespace {

// floor and trunc that forgive the last bits of a quotient that should
// have come out whole (1 / 0.2 is not always 5 in binary).
double Floor(double x) {
    // The 1e-9 lifts a quotient of 4.9999999999 to 5 but leaves 4.99 at 4. Without it a tick that
    // falls exactly on the high could be lost.
    return std::floor(x + 1e-9);
}
double Trunc(double x) {
    return std::trunc(x + (x < 0 ? -1e-9 : 1e-9));
}

struct Decomposed {
    double mantissa = 0.0;
    int exponent = 0;
};

// Zero has no logarithm and infinity no exponent, so both come back as 0 and 0.
Decomposed Decompose(double x) {
    if (x == 0.0 || !std::isfinite(x)) return {};
    const int e = int(std::floor(std::log10(std::fabs(x))));
    return {x / std::pow(10.0, e), e};
}

CPen SysPen(int index) {
    return CPen{PS_SOLID, 1, GetSysColor(index)};
}

// The two ticks of a value axis label at y.
void DrawAxisTicks(CDC& dc, int margin, int y) {
    dc.SelectPen(SysPen(COLOR_BTNHIGHLIGHT));
    dc.MoveTo(margin - 1, y);
    dc.LineTo(margin - 3, y);
    dc.SelectPen(SysPen(COLOR_BTNSHADOW));
    dc.MoveTo(margin - 1, y + 1);
    dc.LineTo(margin - 2, y + 1);
}

// The strip runs down the whole client height, the corner under the value axis included. The first
// time label may reach into that corner, so the value axis has to be painted before the time axis.
void FillValueStrip(CDC& dc, const TrendPlotGeometry& g) {
    dc.FillRect(CRect(g.client.left, g.client.top, g.client.left + g.leftMargin, g.client.bottom),
                CBrush::Solid(GetSysColor(COLOR_BTNFACE)));
}

// At most this many ticks or bands are drawn, whatever the step says.
constexpr int kMostTicks = 512;

}  // namespace

// NaN is tested first because std::clamp would let it through, and converting it to int is
// undefined. The limit of a million leaves room to add margins without an overflow.
int ClampPixel(double pixels) {
    if (std::isnan(pixels)) return 0;
    return int(std::clamp(pixels, -1.0e6, 1.0e6));
}

// Tries 5, 2 and 1 in turn, each made ten times smaller until it gives enough steps. For 0 to 95
// with 4 to 6 steps, 5 jumps from one step of 50 to 19 steps of 5, too many; 2 gives four steps of
// 20 with the top tick at 80, which is taken.
int NiceAxisStep(double low, double high, int fewest, int most, double* top, double* step) {
    fewest = std::max(fewest, 1);
    most = std::max(most, fewest);
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low)) {
        *top = high;
        *step = (high - low) / most;
        return 1;
    }
    const Decomposed h = Decompose(high);
    Decomposed l = Decompose(low);
    // Zero has no magnitude of its own. Left at exponent 0 it would raise E to 0 for a high such
    // as 0.05, whose own exponent is -2.
    if (low == 0.0) l.exponent = h.exponent;
    const int E = std::max(h.exponent, l.exponent);
    const int F = std::min(h.exponent, l.exponent);
    const double pE = std::pow(10.0, E);
    const double pH = std::pow(10.0, h.exponent);
    const double span = high - low;
    const int most0 = most;
    bool widenHigh = true;
    static constexpr double kMantissas[] = {5.0, 2.0, 1.0};
    for (;;) {
        // The top tick has to lie above this, in the uppermost of the fewest parts: over 0 to 100
        // with 4 parts, above 75.
        const double target = low + span / fewest * (fewest - 1);
        for (const double m : kMantissas) {
            double count = 0.0, topTick = 0.0, r = 0.0;
            for (int k = F;; ++k) {
                r = m * std::pow(10.0, E - k);
                // Ends the search when even a tiny step does not satisfy both conditions.
                if (r < 1e-11) break;
                double first = 0.0;
                if (E >= 0) {
                    count = Trunc(span / (pH * r));
                    first = Floor(h.mantissa / r) * r;
                } else {
                    count = Trunc(span / r);
                    first = Floor(pE * h.mantissa / r) * r / pE;
                }
                topTick = pE * first;
                if (topTick > target && count >= fewest) break;
            }
            double found = r * pH;
            if (count >= fewest && count <= most) {
                // With E below zero r is already the step in axis units, so the factor just
                // applied is taken out again.
                if (E < 0) found /= pH;
                *top = topTick;
                *step = found;
                return 1;
            }
        }
        // Each failed round loosens one bound, in turn: 4 to 6 becomes 4 to 7, then 3 to 7, then 3
        // to 8. Once fewest is down to 2 the search gives up, so a caller that starts with 2 or
        // less gets a single round.
        if (widenHigh) {
            ++most;
            widenHigh = false;
        } else {
            if (fewest > 1) --fewest;
            widenHigh = true;
        }
        if (fewest <= 2) {
            *top = high;
            *step = span / most0;
            return 1;
        }
    }
}

// ----- CTrendScale -----

bool CTrendScale::SetRange(double low, double high) {
    // Scrolling and zooming pass computed limits through here and rely on the refusal when the sum
    // is no longer finite.
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low)) return false;
    m_low = low;
    m_high = high;
    return true;
}

// Home sets the low that CValueScale::Zoom starts from and the span its limits are measured by;
// the visible window does not change.
bool CTrendScale::SetHome(double low, double high) {
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low)) return false;
    m_homeLow = low;
    m_homeHigh = high;
    return true;
}

bool CTrendScale::SetLimits(double low, double high) {
    // SetRange has checked the same two numbers, so SetHome cannot refuse them and its result is
    // not needed.
    if (!SetRange(low, high)) return false;
    SetHome(low, high);
    return true;
}

// ----- CValueScale -----

int CValueScale::ToPixel(double value) const {
    if (m_high == m_low) return -1;
    const double span = m_high - m_low;
    // Far outside values still draw as lines leaving the plot.
    if (!std::isfinite(value)) value = std::isnan(value) ? m_low : (value > 0 ? 1e300 : -1e300);
    // A thousand spans either way keeps the line leaving the plot without huge numbers: in a
    // window of 0 to 100 at 3 pixels a unit, 1e9 becomes 100100 and lands at 300300. NaN has
    // become the low, pixel 0.
    value = std::clamp(value, m_low - 1000 * span, m_high + 1000 * span);
    return ClampPixel(std::trunc((value - m_low) * m_scaleFactor));
}

// Five requested divisions search for 4 to 6 steps. For 0 to 95 that stores a top tick of 80, a
// step of 20 and four divisions, so the count may differ from the one asked for.
void CValueScale::SetExtent(int pixels) {
    double top = m_high, step = 0.0;
    NiceAxisStep(m_low, m_high, int(m_requested * 0.8), int(m_requested * 1.2), &top, &step);
    int divisions = 0;
    // A quotient that is not finite must not reach the cast to int, and 255 is the most that
    // m_divisions can hold.
    if (step > 0 && std::isfinite(step) && std::isfinite(top))
        divisions = int(std::clamp(Trunc((top - m_low) / step), 0.0, 255.0));
    // The found step survives here if it is usable, so two divisions do not always mean a step of
    // half the span. The axis is drawn from the top tick and the step, not from this count.
    if (divisions < 2) {
        divisions = 2;
        top = m_high;
        if (!(step > 0) || !std::isfinite(step)) step = (m_high - m_low) / 2;
    }
    m_divisions = uint8_t(divisions);
    m_topTick = top;
    m_tickStep = step;
    m_step = step;
    m_scaleFactor = m_high > m_low ? pixels / (m_high - m_low) : 0.0;
}

// Out undoes in: 100 shrinks to 80, and 80 grows back to 100. The new window starts at the home
// low, so a scrolled window returns there.
bool CValueScale::Zoom(bool zoomIn, int pixels) {
    const double span = m_high - m_low;
    const double home = m_homeHigh - m_homeLow;
    if (zoomIn ? span <= home / 1000 : span >= home * 1000) return false;
    const double low = m_homeLow;
    const double high = low + span + (zoomIn ? -span / 5 : span / 4);
    if (!SetRange(low, high)) return false;
    // Labels are centred on their ticks, so half a text height is held back for one at the high.
    SetExtent(pixels - m_halfTextHeight);
    return true;
}

void CValueScale::OnVScroll(int code) {
    double move = 0.0;
    switch (code) {
        case kScrollLineBack:
            move = m_step;
            break;
        case kScrollLineAhead:
            move = -m_step;
            break;
        case kScrollPageBack:
            move = m_high - m_low;
            break;
        case kScrollPageAhead:
            move = -(m_high - m_low);
            break;
        default:
            return;
    }
    // The span is unchanged, so factor and step stay valid. The top tick moves along only if the
    // window did: a line up turns 0 to 95 with top 80 into 20 to 115 with top 100.
    if (SetRange(m_low + move, m_high + move)) m_topTick += move;
}

void CValueScale::DrawValueAxis(const CTrendCtl& trend, CDC& dc, const TrendPlotGeometry& g) const {
    if (m_hidden) return;
    FillValueStrip(dc, g);
    const bool labels = trend.HasOption(CTrendCtl::kOptValueLabels);
    const bool grid = labels && trend.HasOption(CTrendCtl::kOptGrid);
    const int plotBottom = g.PlotBottom();
    const int fontHeight = dc.GetTextMetrics().tmHeight;
    // Tested after the strip has been filled, so that old labels disappear even when there is
    // nothing to draw.
    if (!(m_tickStep > 0) || !std::isfinite(m_tickStep) || !std::isfinite(m_topTick)) return;
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    for (int k = 0; k < kMostTicks; ++k) {
        // Multiplied from the top each time, so that rounding errors do not add up from tick to
        // tick.
        const double value = m_topTick - k * m_tickStep;
        const int y = plotBottom - ClampPixel(std::trunc((value - m_low) * m_scaleFactor));
        // y grows downward and the values fall, so the first tick at or under the bottom ends the
        // axis.
        if (y >= plotBottom) break;
        if (grid) {
            dc.SelectPen(trend.GridPen());
            dc.MoveTo(g.client.left + g.leftMargin, y);
            dc.LineTo(g.client.right, y);
        }
        if (labels) {
            const CRect box(g.client.left, y - fontHeight / 2, g.client.left + g.leftMargin - 4,
                            y - fontHeight / 2 + fontHeight);
            dc.DrawText(trend.ValueLabel(value, false), box, DT_RIGHT | DT_NOCLIP | DT_SINGLELINE);
        }
        DrawAxisTicks(dc, g.client.left + g.leftMargin, y);
    }
}

// ----- CLabelScale -----

int CLabelScale::ToPixel(double index) const {
    if (m_scaleFactor == 0.0) return 0;
    return ClampPixel(std::trunc((index - m_low) / m_scaleFactor));
}

void CLabelScale::SetExtent(int pixels) {
    // Here the factor is units per pixel, the reverse of CValueScale, which is why ToPixel
    // divides: four curves over 200 pixels give 0.02, and index 1 lands at 50. A length of zero
    // keeps the old factor.
    if (pixels != 0) m_scaleFactor = (m_high - m_low) / pixels;
    m_step = (m_high - m_low) / (m_divisions ? m_divisions : 1);
}

// Leaves the scale factor as it was, so SetExtent has to follow before anything is mapped. A count
// of 0 still gives one band.
void CLabelScale::SetCurves(int count) {
    const int bands = std::clamp(count, 1, 255);
    m_low = m_homeLow = 0.0;
    m_high = m_homeHigh = bands;
    m_divisions = uint8_t(bands);
}

void CLabelScale::DrawValueAxis(const CTrendCtl& trend, CDC& dc, const TrendPlotGeometry& g) const {
    if (m_hidden) return;
    FillValueStrip(dc, g);
    const bool labels = trend.HasOption(CTrendCtl::kOptValueLabels);
    const bool grid = trend.HasOption(CTrendCtl::kOptGrid);
    const int plotBottom = g.PlotBottom();
    const int h = dc.GetTextMetrics().tmHeight;
    const int box = int(2.2 * h);
    const auto& curves = trend.Curves();
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    for (int k = 0; k < m_divisions && k < kMostTicks; ++k) {
        const int y = plotBottom - ToPixel(k);
        if (grid) {
            dc.SelectPen(trend.GridPen());
            dc.MoveTo(g.client.left + g.leftMargin, y);
            dc.LineTo(g.client.right, y);
        }
        // There is at least one band even without curves, so k has to be checked against the list.
        if (labels && k < int(curves.size())) {
            // Half a band in pixels, which lifts the label from the band's lower edge to its
            // middle: 25 for a band of 50.
            const double half = m_scaleFactor != 0.0 ? 0.5 / m_scaleFactor : 0.0;
            const int top = ClampPixel(std::trunc(y - box / 2.0 - half));
            const CRect r(g.client.left, top, g.client.left + g.leftMargin - 4,
                          top + int(2.5 * box));
            dc.DrawText(curves[size_t(k)]->Label(), r, DT_RIGHT | DT_NOCLIP);
        }
        DrawAxisTicks(dc, g.client.left + g.leftMargin, y);
    }
}

// ----- CTimeScale -----

int CTimeScale::ToPixel(int64_t time) const {
    if (m_end == m_start) return -1;
    return ClampPixel(std::trunc(double(time - m_start) * m_scaleFactor));
}

// With 5 divisions, a quantum of 5 and a new scale of 60 seconds, the raw step 12 becomes 10 and
// the window ends 50 seconds after now.
void CTimeScale::SetExtent(int pixels, int quantum, int64_t now) {
    if (m_start == 0) {
        const int64_t duration = m_end;
        m_start = now;
        m_end = m_start + duration;
    }
    if (m_end <= m_start) m_end = m_start + 2;
    quantum = std::max(quantum, 1);
    const int divisions = UsedDivisions();
    int64_t step = (m_end - m_start) / divisions;
    step -= step % quantum;
    // A quantum larger than the raw step rounds it to 0; the step is then 1 second and no multiple
    // of the quantum.
    if (step <= 0) step = 1;
    m_step = step;
    m_end = m_start + divisions * step;
    m_scaleFactor = double(pixels) / double(divisions * step);
}

bool CTimeScale::Zoom(bool zoomIn, int pixels, int quantum, int64_t now) {
    quantum = std::max(quantum, 1);
    const int64_t span = m_end - m_start;
    if (zoomIn ? span <= int64_t(UsedDivisions() + 1) * quantum
               : span >= int64_t(pixels) * 10 * quantum)
        return false;
    const int64_t before = m_end;
    m_end += zoomIn ? -m_step : m_step;
    SetExtent(pixels, quantum, now);
    // With 5 divisions and a quantum of 10, a 50 second window grows to 60, but the step 12 rounds
    // to 10 and the end is back at 50. Doubling the step makes it 100.
    if (!zoomIn && m_end == before) {
        // The rounding gave the old end back: the step doubles instead.
        m_step *= 2;
        m_end = m_start + UsedDivisions() * m_step;
        m_scaleFactor = double(pixels) / double(m_end - m_start);
    }
    return true;
}

std::vector<TimeLabelBox> LayTimeLabels(const std::vector<int>& ticks, int stride, int width,
                                        int left, int right, int gap) {
    std::vector<TimeLabelBox> out;
    // Also ensures that left is not above right - width, which std::clamp requires.
    if (width <= 0 || right - left < width) return out;
    stride = std::max(stride, 1);
    const int count = int(ticks.size());
    for (int d = 0; d < count; d += stride) {
        const int box = std::clamp(ticks[size_t(d)] - width / 2, left, right - width);
        // Looks at the last box afresh on each call, so the loop below stops as soon as enough
        // labels are gone. With width 40, gap 4, edges 0 and 200 and ticks at 10, 60, 110, 160 and
        // 200, divisions 0, 2 and 4 remain.
        const auto touches = [&] { return !out.empty() && box < out.back().left + width + gap; };
        if (touches()) {
            if (d + stride < count) continue;
            // The newest time goes before the labels it would run into.
            while (touches()) out.pop_back();
        }
        out.push_back({d, box});
    }
    return out;
}

void CTimeScale::DrawTimeAxis(const CTrendCtl& trend, CDC& dc, const TrendPlotGeometry& g) const {
    const int plotBottom = g.PlotBottom();
    const int left = g.client.left + g.leftMargin;
    dc.FillRect(CRect(left, plotBottom, g.client.right, g.client.bottom),
                CBrush::Solid(GetSysColor(COLOR_BTNFACE)));
    const bool labels = trend.HasOption(CTrendCtl::kOptTimeLabels);
    const int divisions = std::min(UsedDivisions(), kMostTicks);
    const auto tickX = [&](int d) {
        return ClampPixel(std::trunc(left + double(d) * double(m_step) * m_scaleFactor));
    };
    if (labels && trend.HasOption(CTrendCtl::kOptGrid)) {
        dc.SelectPen(trend.GridPen());
        // Division 0 is the left edge of the plot, which gets the axis line below instead of a
        // grid line.
        for (int d = 1; d <= divisions; ++d) {
            dc.MoveTo(tickX(d), g.client.top);
            dc.LineTo(tickX(d), plotBottom);
        }
    }
    dc.SelectPen(SysPen(COLOR_BTNHIGHLIGHT));
    dc.MoveTo(left, plotBottom);
    dc.LineTo(g.client.right, plotBottom);
    dc.SelectPen(SysPen(COLOR_BTNSHADOW));
    dc.MoveTo(left, plotBottom - 1);
    dc.LineTo(left, g.client.top);
    const int boxWidth = dc.GetTextExtent(QStringLiteral("22:22:22"));
    const int boxHeight = dc.GetTextMetrics().tmHeight;
    // A narrow plot labels every stride-th division only, the fewest that
    // leave a gap between the labels (a pixel more for the rounded ticks).
    constexpr int kLabelGap = 4;
    // Pixels per division. At 30 pixels and a box of 50 the stride is 55 / 30 rounded up, 2; the
    // cap keeps a tiny division from overflowing the int.
    const double division = double(m_step) * m_scaleFactor;
    int stride = 1;
    if (division > 0 && division < boxWidth + kLabelGap + 1)
        stride = int(std::min(double(kMostTicks + 1),
                              std::ceil(double(boxWidth + kLabelGap + 1) / division)));
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    std::vector<int> ticks;
    for (int d = 0; d <= divisions; ++d) {
        const int x = tickX(d);
        ticks.push_back(x);
        dc.SelectPen(CPen{PS_SOLID, 1, PALETTEINDEX(0)});
        dc.MoveTo(x, plotBottom);
        dc.LineTo(x, plotBottom + 2);
        dc.SelectPen(SysPen(COLOR_BTNHIGHLIGHT));
        dc.MoveTo(x + 1, plotBottom);
        dc.LineTo(x + 1, plotBottom + 3);
    }
    // The labels only with the time axis shown: its strip is then tall
    // enough for them. Each is whole: the last one moves left into the
    // plot rather than run past the window's edge.
    if (!labels) return;
    for (const TimeLabelBox& label :
         LayTimeLabels(ticks, stride, boxWidth, g.client.left, g.client.right, kLabelGap)) {
        const CRect box(label.left, plotBottom + 2, label.left + boxWidth,
                        plotBottom + 2 + boxHeight);
        dc.DrawText(TrendClockText(m_start + int64_t(label.division) * m_step), box,
                    DT_CENTER | DT_NOCLIP | DT_SINGLELINE);
    }
}

QString TrendClockText(int64_t time) {
    const std::time_t t = std::time_t(time);
    std::tm local{};
    // A time whose year does not fit std::tm gives an empty text.
    if (!localtime_r(&t, &local)) return QString();
    return QString::asprintf("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

QString TrendDateText(int64_t time) {
    const std::time_t t = std::time_t(time);
    std::tm local{};
    if (!localtime_r(&t, &local)) return QString();
    char text[37] = {};
    // strftime returns 0 when the date does not fit, and the buffer is then unspecified; passing
    // the length yields an empty text in that case.
    const size_t n = std::strftime(text, sizeof text, "%x", &local);
    return QString::fromLocal8Bit(text, qsizetype(n));
}
