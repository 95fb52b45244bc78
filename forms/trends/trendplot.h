#pragma once
// The plot of a trend: its two axis scales, the layout of its margins from
// the trend's font and options, the drawing of axes, grid and curves into a
// device context, the incremental drawing of new samples, and the cursor,
// keys, zooms and scrolls of the operator. Nothing here needs a window:
// Draw paints the plot of any trend (its curves' sample rings) into any
// CDC rectangle, printer or image; while the trend has run-time windows,
// the plot reaches them through ITrendView.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "forms/trends/trendscale.h"
#include "platform/core/rect.h"

class CDC;
class CTrendCtl;
class CTrendCurve;

// The trend's run-time windows as its plot sees them: the frame with the
// cursor's date and time, the plot window with its scroll bars and image,
// and the values panel. The windows side implements it while the frame
// exists.
class ITrendView {
public:
    virtual ~ITrendView() = default;

    // The plot window's client area without its scroll bars.
    virtual CSize PlotClientSize() const = 0;
    // Runs draw on a DC of the plot window's image (its client area, y
    // down) and shows the result; also for measuring texts.
    virtual void DrawOnPlot(const std::function<void(CDC&)>& draw) = 0;
    // The plot is drawn anew at once, or soon.
    virtual void RepaintPlot() = 0;
    virtual void InvalidatePlot() = 0;
    // Queued: the new samples are drawn once the current work is done.
    virtual void PostNewSamples() = 0;
    virtual void PostHScroll(int code) = 0;
    virtual void PostVScroll(int code) = 0;
    // The plot window's scroll bars: shown or not, range and position.
    virtual void ShowScrollBars(bool horizontal, bool vertical) = 0;
    virtual void SetScrollBar(bool horizontal, int64_t minimum, int64_t maximum,
                              int64_t position) = 0;
    // The texts of the frame's date (1008) and time (1009) controls.
    virtual void SetCursorTexts(const QString& date, const QString& time) = 0;
    // The values panel lays itself out again, or is repainted.
    virtual void LayoutValuesPanel() = 0;
    virtual void RepaintValuesPanel() = 0;
    // The frame lays out its controls, is repainted, enabled or disabled,
    // and takes the trend's caption and resizable options.
    virtual void LayoutFrame() = 0;
    virtual void RepaintFrame() = 0;
    virtual void EnableFrame(bool on) = 0;
    virtual void UpdateFrameStyle() = 0;
    virtual bool PlotHasFocus() const = 0;
    virtual void FocusPlot() = 0;
    // The next (or previous) window form of the same screen takes the
    // keyboard; false when there is none.
    virtual bool FocusNextWindowForm(bool backwards) = 0;
};

// What a key does to the plot, by the key, the control key's state and
// the pointer option.
enum class TrendKeyAction : uint8_t {
    None,
    CursorBack,   // the cursor one period earlier
    CursorAhead,  // one period later
    ZoomTimeOut,
    ZoomTimeIn,
    ScrollUp,  // the value window one step up (posted)
    ScrollDown,
    ZoomValuesIn,
    ZoomValuesOut,
    PageBack,  // the time window a page earlier (posted)
    PageAhead,
    ToOldest,        // to the oldest samples (posted)
    ToNewest,        // to the newest samples (posted)
    NextWindowForm,  // the keyboard to the next window form of the screen
};
// The virtual-key codes the plot takes.
enum TrendKey : int {
    kVkTab = 0x09,
    kVkPageUp = 0x21,
    kVkPageDown = 0x22,
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
};
TrendKeyAction TrendKeyFor(int virtualKey, bool control, bool pointerOption);

class CTrendPlotWnd {
public:
    // Flags.
    static constexpr uint16_t kFlagDiscrete = 0x1;
    static constexpr uint16_t kFlagAlways = 0x2;
    static constexpr uint16_t kFlagFollowing = 0x4;
    // At most this many points of one curve are drawn incrementally; a
    // longer segment is completed by a full repaint.
    static constexpr int kIncrementalPoints = 500;

    explicit CTrendPlotWnd(CTrendCtl& trend);
    ~CTrendPlotWnd();
    CTrendPlotWnd(const CTrendPlotWnd&) = delete;
    CTrendPlotWnd& operator=(const CTrendPlotWnd&) = delete;

    CTrendCtl& Trend() const { return m_trend; }

    // ----- scales -----
    CTimeScale* TimeScale() const { return m_time.get(); }
    CTrendScale* ValueScale() const { return m_value.get(); }
    void SetTimeScale(std::unique_ptr<CTimeScale> scale) { m_time = std::move(scale); }
    void SetValueScale(std::unique_ptr<CTrendScale> scale) { m_value = std::move(scale); }

    // ----- the window side -----
    ITrendView* View() const { return m_view; }
    // The windows attach their view while they exist.
    void AttachView(ITrendView* view);
    void DetachView(ITrendView* view);
    bool HasWindow() const { return m_view != nullptr; }
    // The client size the plot lays itself out and draws in; the view's
    // while there is one.
    CSize ClientSize() const;
    void SetClientSize(CSize size) { m_client = size; }

    // ----- layout -----
    // Margins from the trend's font (measured on dc) and options, the scale
    // extents and scroll bars, the time window moved to the newest samples,
    // the value axis fitted unless the user scaled. Nothing without scales.
    void RecalcLayout(CDC& measure);
    // Only the margins and the scales' extents for the client size.
    void FitToClient(CDC& measure);
    // RecalcLayout on the view's DC; nothing without a view.
    void RecalcLayout();
    // The value axis fitted to the curves (unless the user scaled it) and
    // to the client height.
    void RescaleValueAxis();
    // The plot window got a new size.
    void OnSize(CSize size);
    int LeftMargin() const { return m_leftMargin; }
    int TextHeight() const { return m_textHeight; }
    TrendPlotGeometry Geometry(const CRect* rect = nullptr) const;

    // ----- drawing -----
    // Axes, grid, curves and the cursor into dc, in the given rectangle (the
    // client area when null). Nothing while the trend takes a sample.
    void Draw(CDC& dc, const CRect* rect = nullptr);
    // The whole plot laid out for and drawn into a rectangle of dc (y
    // down, the DC's own units), without a window: what a hosted trend
    // control or any other drawing of a trend's samples calls. The client
    // size and margins of the plot's window are back afterwards.
    void DrawInto(CDC& dc, const CRect& rect);
    // The samples taken since the last drawing, onto what is drawn.
    void DrawNewSamples(CDC& dc);
    // The drawn samples: up to the write position.
    void DrawNewSamples();
    // The cursor line, inverting: drawn twice it leaves no trace.
    void DrawCursor(CDC& dc);

    // ----- operator -----
    void MoveCursor(int64_t seconds);
    void UpdateValues();
    void ZoomTime(bool zoomIn);
    void ZoomValues(bool zoomIn);
    void OnHScroll(int code);
    void OnVScroll(int code);
    // A key by its virtual-key code; true when the plot used it.
    bool OnKeyDown(int virtualKey, bool control);
    // A click at client (x, y): the cursor moves to the first sample at or
    // after the clicked time.
    void OnLButtonDown(int x, int y);
    // The scroll bars with the scales' windows; repaint: at once.
    void UpdateScrollBars(bool horizontal, bool vertical, bool repaint);

    // ----- flags -----
    uint16_t Flags() const { return m_flags; }
    bool IsFollowing() const { return m_flags & kFlagFollowing; }
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool on) { m_busy = on; }
    bool IsUserScaled() const { return m_userScaled; }
    bool HasHorizontalBar() const { return m_hScroll; }
    bool HasVerticalBar() const { return m_vScroll; }
    // Whether a thin solid curve of more points than pixels is drawn through
    // the points that change its pixels only (on by default).
    void SetThinning(bool on) { m_thinning = on; }

private:
    void DrawCurves(CDC& dc, const TrendPlotGeometry& g, int start, int budget, bool incremental,
                    bool* cutShort);
    // The y of an analogue value of a curve against the first curve's range.
    int AnalogueY(const CTrendCurve& curve, float value, const TrendPlotGeometry& g) const;
    // The oldest real time stamp; 0 when none.
    int64_t OldestTime() const;
    void MoveWindow(int64_t seconds);
    void Beep() const;

    CTrendCtl& m_trend;
    ITrendView* m_view = nullptr;  // observed while the windows exist
    uint16_t m_flags = kFlagAlways | kFlagFollowing;
    std::unique_ptr<CTimeScale> m_time;
    std::unique_ptr<CTrendScale> m_value;
    bool m_busy = false;
    bool m_userScaled = false;
    bool m_hScroll = false;
    bool m_vScroll = true;
    bool m_thinning = true;
    CSize m_client{0, 0};
    int m_leftMargin = 5;
    int m_textHeight = 5;
};
