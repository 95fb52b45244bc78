#pragma once
// The two axes of a trend's plot. The value axis of an analogue trend
// (CValueScale) has "nice" steps of 1, 2 or 5 times a power of ten; that of
// a discrete trend (CLabelScale) one band per curve; the time axis
// (CTimeScale) whole-second steps with hh:mm:ss labels. Each maps its axis
// values to pixel offsets from its origin, fits itself to a length in
// pixels, draws its strip of labels, ticks and grid lines, and zooms or
// moves its window. Limits that are not finite, or whose high is not above
// the low, are refused and the scale keeps the ones it has; every division
// by a factor or a count is guarded.

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/core/rect.h"

class CDC;
class CTrendCtl;

// Scroll codes of the plot's scroll bars.
enum TrendScrollCode : int {
    kScrollLineBack = 0,   // line left, line up
    kScrollLineAhead = 1,  // line right, line down
    kScrollPageBack = 2,   // page left, page up
    kScrollPageAhead = 3,  // page right, page down
    kScrollToStart = 6,    // left end
    kScrollToEnd = 7,      // right end
};

// The value axis step: between fewest and most steps over low .. high, a
// step of 1, 2 or 5 times a power of ten and the highest tick ("top") it
// reaches. Falls back to the range's high and (high - low) / most when no
// such step is found. Returns 1.
int NiceAxisStep(double low, double high, int fewest, int most, double* top, double* step);

// Where the plot lies in its window, as the scales draw it.
struct TrendPlotGeometry {
    CRect client;  // y down, the window's client rectangle (or the printed one)
    int leftMargin = 5;
    int textHeight = 5;  // the bottom margin: the time labels' strip
    int PlotBottom() const { return client.bottom - textHeight; }
};

// The value axis: a value scale or a label scale.
class CTrendScale {
public:
    virtual ~CTrendScale() = default;

    virtual bool IsLabelScale() const = 0;
    // The strip left of the plot with its labels, ticks and grid lines.
    virtual void DrawValueAxis(const CTrendCtl& trend, CDC& dc,
                               const TrendPlotGeometry& g) const = 0;
    // Pixels from the axis origin; -1 when the scale is empty (high = low).
    // Values that are not finite, or far outside, are clamped first.
    virtual int ToPixel(double value) const = 0;
    virtual bool Contains(double) const { return true; }
    virtual void SetExtent(int pixels) = 0;
    // False (the trend beeps) when the zoom is refused.
    virtual bool Zoom(bool zoomIn, int pixels) {
        (void)zoomIn;
        (void)pixels;
        return true;
    }
    virtual void OnVScroll(int code) { (void)code; }

    double Low() const { return m_low; }
    double High() const { return m_high; }
    double HomeLow() const { return m_homeLow; }
    double HomeHigh() const { return m_homeHigh; }
    // False (nothing changes) for limits that are not finite or not
    // ascending.
    bool SetRange(double low, double high);
    bool SetHome(double low, double high);
    // Both the window and its zoom home.
    bool SetLimits(double low, double high);
    double Step() const { return m_step; }
    double ScaleFactor() const { return m_scaleFactor; }

    uint8_t Divisions() const { return m_divisions; }
    void SetDivisions(uint8_t n) { m_divisions = n; }
    uint8_t RequestedDivisions() const { return m_requested; }
    void SetRequestedDivisions(uint8_t n) { m_requested = n; }
    bool IsHidden() const { return m_hidden; }
    void SetHidden(bool on) { m_hidden = on; }
    int HalfTextHeight() const { return m_halfTextHeight; }
    void SetHalfTextHeight(int h) { m_halfTextHeight = h < 1 ? 1 : h; }

protected:
    double m_low = 0.0;
    double m_high = 100.0;
    double m_homeLow = 0.0;
    double m_homeHigh = 100.0;
    uint8_t m_divisions = 5;
    uint8_t m_requested = 5;
    double m_step = 20.0;
    double m_scaleFactor = 0.0;
    bool m_hidden = false;
    int m_halfTextHeight = 1;
};

class CValueScale : public CTrendScale {
public:
    bool IsLabelScale() const override { return false; }
    // Ticks from the top tick downward, every tick step, while above the
    // plot's bottom (a tick at exactly the low is not drawn): grid lines
    // with grid and labels, labels "%*.*f" right-aligned before the margin.
    void DrawValueAxis(const CTrendCtl& trend, CDC& dc, const TrendPlotGeometry& g) const override;
    int ToPixel(double value) const override;
    bool Contains(double value) const override { return m_low <= value && value < m_high; }
    // The nice step for the requested divisions (80 % to 120 % of them), at
    // least two divisions; pixels per axis unit.
    void SetExtent(int pixels) override;
    // Anchored at the home low: in by a fifth, out by a quarter; refused at
    // a thousandth and a thousand times the home span.
    bool Zoom(bool zoomIn, int pixels) override;
    // A step (line) or the span (page) up or down.
    void OnVScroll(int code) override;

    double TopTick() const { return m_topTick; }
    double TickStep() const { return m_tickStep; }

private:
    double m_topTick = 100.0;
    double m_tickStep = 20.0;
};

class CLabelScale : public CTrendScale {
public:
    CLabelScale() {
        m_high = 1.0;
        m_divisions = 1;
    }
    bool IsLabelScale() const override { return true; }
    // One band per curve: its label right-aligned before the margin.
    void DrawValueAxis(const CTrendCtl& trend, CDC& dc, const TrendPlotGeometry& g) const override;
    int ToPixel(double index) const override;
    // Axis units per pixel.
    void SetExtent(int pixels) override;
    // The curves 0 .. count, one division each (at least one band).
    void SetCurves(int count);
};

// The time axis: seconds since 1970. A new scale holds a duration in its
// end and no start; it becomes a window from the current time when it
// first gets its extent.
// Where the time labels go: each tick of ticks (x of divisions, left to
// right) that gets a label has a box of width centred on it, moved inside
// [left, right) where it would pass an edge, so that every label drawn is
// whole. A box closer than gap to the one before it is left out, unless it
// is the last, which is kept (the newest time) in place of the one before.
struct TimeLabelBox {
    int division;
    int left;
};
std::vector<TimeLabelBox> LayTimeLabels(const std::vector<int>& ticks, int stride, int width,
                                        int left, int right, int gap);

class CTimeScale {
public:
    // Labels, ticks and, with grid and labels, a grid line per division.
    void DrawTimeAxis(const CTrendCtl& trend, CDC& dc, const TrendPlotGeometry& g) const;
    // Pixels from the window's start; -1 when the window is empty.
    int ToPixel(int64_t time) const;
    bool Contains(int64_t time) const { return 0 < time && time <= m_end; }
    // Whole-second steps rounded down to the quantum (the trend's period),
    // at least 1 s; the end moves to start + divisions x step.
    void SetExtent(int pixels, int quantum, int64_t now);
    // In or out by one step; false (the trend beeps) when refused.
    bool Zoom(bool zoomIn, int pixels, int quantum, int64_t now);
    // The window moves by seconds.
    void MoveBy(int64_t seconds) {
        m_start += seconds;
        m_end += seconds;
    }

    int64_t Start() const { return m_start; }
    int64_t End() const { return m_end; }
    void SetWindow(int64_t start, int64_t end) {
        m_start = start;
        m_end = end;
    }
    int64_t HomeStart() const { return m_homeStart; }
    int64_t HomeEnd() const { return m_homeEnd; }
    void SetHome(int64_t start, int64_t end) {
        m_homeStart = start;
        m_homeEnd = end;
    }
    int64_t Step() const { return m_step; }
    double ScaleFactor() const { return m_scaleFactor; }
    // The divisions stored with the trend; 0 counts as one.
    uint8_t Divisions() const { return m_divisions; }
    int UsedDivisions() const { return m_divisions ? m_divisions : 1; }
    void SetDivisions(uint8_t n) { m_divisions = n; }
    bool EndGuard() const { return m_endGuard; }
    void SetEndGuard(bool on) { m_endGuard = on; }

private:
    int64_t m_start = 0;
    int64_t m_end = 60;
    int64_t m_homeStart = 0;
    int64_t m_homeEnd = 60;
    uint8_t m_divisions = 5;
    int64_t m_step = 12;
    double m_scaleFactor = 0.0;
    bool m_endGuard = true;
};

// "hh:mm:ss" of a time's local clock, and its local date as "%x" gives it.
QString TrendClockText(int64_t time);
QString TrendDateText(int64_t time);
// A pixel offset from a double, clamped into what a drawing can take.
int ClampPixel(double pixels);
