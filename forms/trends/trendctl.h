#pragma once
// The Trends form (kind 202): the recent history of channel attributes as
// curves over time, in a window of its own on the screen, an Analogue
// Trend (curves against a value axis) or a Discrete Trend (one band per
// curve, high where the value is not 0). It owns its curves, the ring of
// sample times, its plot (scales and drawing, CTrendPlotWnd) and the model
// of its values panel; its frame window is made through the editor's child
// windows while a view shows the screen.
//
// Values read from a file are kept as stored and written back unchanged;
// what the form does with them is bounded: the buffer holds 100 .. 32767
// samples, the period is at least 1 s, the range and the divisions at
// least 1. Times are 64-bit inside.

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "forms/trends/trendcurve.h"
#include "forms/trends/trendplot.h"
#include "items/winctl.h"
#include "platform/gdi/cdc.h"

class CTrendCtl;

// The trend's "TRND" element is written by whoever knows the suite's trend
// control (the hosted components set the writer); until one is set, a
// trend writes nothing into the node's XML.
using TrendXmlWriter = std::function<void(const CTrendCtl&, XmlOut&, int pageHeight)>;
void SetTrendXmlWriter(TrendXmlWriter writer);

// The values panel: one cell per curve with its value at the cursor, in
// rows of as many cells as fit.
class CTrendValuesWnd {
public:
    explicit CTrendValuesWnd(const CTrendCtl& trend) : m_trend(trend) {}

    // Cells measured on dc for a client area of size.
    void Layout(CDC& dc, CSize size);
    // The visible rows at (x, y) on a background of that colour; nothing
    // without curves or a sample at or after the cursor. Each value is a
    // swatch of its curve's colour and the number in black or white,
    // whichever reads on the background: a dark curve colour on a dark
    // background would not.
    void Draw(CDC& dc, int x, int y, COLORREF background) const;
    // Line up (0) and line down (1) move the first visible row.
    bool OnVScroll(int code);

    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    // The side of a value's swatch, for a cell of that height.
    static int SwatchSide(int cellHeight) { return std::max(4, cellHeight - 8); }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    int FirstRow() const { return m_firstRow; }

private:
    const CTrendCtl& m_trend;
    int m_cellWidth = 40;
    int m_cellHeight = 12;
    int m_columns = 0;
    int m_rows = 1;
    int m_firstRow = 0;
};

// Where the frame's controls go for a client size, with the cursor texts
// of textSize ("00/00/0000" in the window font).
struct TrendFrameLayout {
    bool cursorShown = false;
    bool valuesShown = false;
    CRect time;
    CRect date;
    CRect values;
    CRect plot;
};
TrendFrameLayout LayoutTrendFrame(const CTrendCtl& trend, CSize client, CSize textSize,
                                  CPoint plotTopLeft = CPoint(5, 3));

class CTrendCtl : public CWinCtl {
public:
    static constexpr ItemKind kKind = 202;
    static constexpr uint16_t kIdsAnalogue = 541;
    static constexpr uint16_t kIdsDiscrete = 542;

    // Options.
    static constexpr uint16_t kOptTimeLabels = 0x1;
    static constexpr uint16_t kOptGrid = 0x2;
    static constexpr uint16_t kOptPointer = 0x4;
    static constexpr uint16_t kOptUnused = 0x8;
    static constexpr uint16_t kOptBridge = 0x10;
    static constexpr uint16_t kOptDiscrete = 0x20;
    static constexpr uint16_t kOptValueLabels = 0x40;
    static constexpr uint16_t kOptCaption = 0x100;
    static constexpr uint16_t kOptResizable = 0x200;
    static constexpr uint16_t kDefaultOptions = 0x47;

    // What the form does with the stored values.
    static constexpr int kMinBuffer = 100;
    static constexpr int kMaxBuffer = 32767;
    static constexpr int kMaxPeriod = 32000;
    // A slot never written, and one cut off when the clock went back.
    static constexpr int64_t kSlotEmpty = 0;
    static constexpr int64_t kSlotCut = -1;
    static constexpr int kNoSample = -1;

    explicit CTrendCtl(IItemContext* ctx = nullptr);
    ~CTrendCtl() override;

    // ----- CSkvItem and CCtl operations -----
    const char* GetRuntimeClass() const override { return "CTrendCtl"; }
    ItemKind GetKind() const override { return kKind; }
    uint16_t GetIconId() const override { return DisplayNameId(); }
    // A dropped binding moves every curve when they all share one channel.
    void SetBinding(const ChannelBinding& binding, bool keepAttribute) override;
    void MapChannelsToIndex(std::span<const ObjChannelRec> table) override;
    void MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                            std::span<const ObjChannelRec> channelTable) override;
    // The dynamics' bindings, then one per curve.
    bool CollectBindings(std::vector<ItemBindingRec>& out) override;
    // The curves join the permanent part of the emulation channel table:
    // their value, and with trace scale on an analogue channel its limits.
    void CollectBindingGroups(std::vector<BindingGroup>& groups, int& count, bool ordinaryPass,
                              std::vector<CCtl*>* textForms) override;
    // Takes a sample of every curve when one is due.
    void SetValue(uint32_t raw, uint16_t flags) override;
    // 3 for a curve with trace scale, 1 for others, counted apart.
    void CountBindings(int& count, int& apartCount) override;
    bool CountsApart() const override { return true; }
    void FitToRect(const CRect& parent) override;
    // Makes the frame window in the view (or moves the one there is): 0
    // when none can be made, 2 when it was only moved, 1 when made.
    int SetOwnerWnd(WindowId window) override;
    void DetachWnd() override;
    void Offset(int dx, int dy) override;
    // On paper the plot itself, drawn into the printer's DC.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    // The view never handles a click on a trend: its window does.
    bool OnLButtonDown(WindowId, int, int, const CCtlGeometry*, uint32_t) override { return false; }
    bool OnLButtonUp(WindowId, int, int, const CCtlGeometry*, uint32_t) override { return false; }
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void OnTimeChange() override;
    void RefreshBinding() override;
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;

    // ----- settings -----
    uint16_t DisplayNameId() const { return IsDiscrete() ? kIdsDiscrete : kIdsAnalogue; }
    uint16_t Options() const { return m_options; }
    void SetOptions(uint16_t options) { m_options = options; }
    bool HasOption(uint16_t bit) const { return (m_options & bit) != 0; }
    void SetOption(uint16_t bit, bool on) { m_options = on ? m_options | bit : m_options & ~bit; }
    bool IsDiscrete() const { return HasOption(kOptDiscrete); }
    bool ShowsPointer() const { return HasOption(kOptPointer); }
    bool HasCaption() const { return HasOption(kOptCaption); }
    bool IsResizable() const { return HasOption(kOptResizable); }
    void SetCaption(bool on) { SetOption(kOptCaption, on); }
    void SetResizable(bool on) { SetOption(kOptResizable, on); }
    // The cursor keeps its own time (state bit 0x10).
    bool PointerActive() const { return State() & kStateTrend; }

    int32_t Period() const { return m_period; }
    void SetPeriod(int32_t seconds) { m_period = seconds; }
    // The period sampling uses: at least 1 s.
    int EffectivePeriod() const { return m_period < 1 ? 1 : m_period; }
    int16_t BufferLength() const { return m_bufferLength; }
    void SetBufferLength(int16_t length) { m_bufferLength = length; }
    // The slots the ring holds: 100 .. 32767.
    int EffectiveBufferLength() const;
    uint8_t RangeUnit() const { return m_rangeUnit; }
    void SetRangeUnit(uint8_t unit) { m_rangeUnit = unit; }
    int32_t Range() const { return m_range; }
    void SetRange(int32_t range) { m_range = range; }
    // The range in seconds (at least 1): range x 1, 60, 3600 or 86400.
    int64_t RangeSeconds() const;
    uint8_t LabelWidth() const { return m_labelWidth; }
    void SetLabelWidth(uint8_t width) { m_labelWidth = width; }
    uint8_t Decimals() const { return m_decimals; }
    void SetDecimals(uint8_t decimals) { m_decimals = decimals; }
    uint16_t GridStyle() const { return m_gridStyle; }
    void SetGridStyle(uint16_t style) { m_gridStyle = style; }
    // The window font as the plot draws with it: its size bounded, so that
    // a stored size cannot take the plot off any window.
    LOGFONT DrawingFont() const;
    // The grid's pen: the foreground colour, one pixel, the grid style.
    CPen GridPen() const;
    // A value as the axis ("-" widened) or the values panel show it.
    QString ValueLabel(double value, bool widened) const;

    // Copies the display settings of another trend: font, colours, period,
    // options, range, scales' windows and divisions, label width, decimals,
    // grid style, buffer length and state flags; not its curves, window
    // text or samples.
    void CopySettings(const CTrendCtl& source);
    // The scales made when missing and set up from the trend.
    void BuildScales();
    void InitTimeScale(CTimeScale& scale);
    void InitValueScale(CTrendScale& scale);
    // The label scale over the curves.
    void InitLabelScale();
    // Re-styles the frame after the caption or resizable option changed.
    void UpdateWindowStyle();
    // Each curve's limits from its channel's attributes 27 and 26 (analogue).
    void ApplyChannelLimits();
    void BuildTooltips();
    // The plot into a printer's (or any) DC over the form's rectangle.
    void PrintPlot(CDC& dc);

    // ----- curves -----
    const std::vector<std::unique_ptr<CTrendCurve>>& Curves() const { return m_curves; }
    std::vector<std::unique_ptr<CTrendCurve>>& Curves() { return m_curves; }
    // Copies of other curves (without samples) in place of these; with
    // buffers each gets a sample ring and the time ring is cleared.
    void SetCurves(const std::vector<std::unique_ptr<CTrendCurve>>& curves, bool withBuffers);

    // ----- the sample ring -----
    // Every sample slot emptied.
    void ClearSamples();
    // The time ring (and every curve's ring) sized to the buffer length and
    // emptied; the positions go back to 0.
    void ResetBuffers();
    // Whether the time ring and every curve's ring have the buffer length.
    bool BuffersReady() const;
    const std::vector<int64_t>& Times() const { return m_times; }
    bool HasTimeBuffer() const { return !m_times.empty(); }
    int WritePosition() const { return m_writePos; }
    int DrawnPosition() const { return m_drawnPos; }
    void SetDrawnPosition(int pos) { m_drawnPos = pos; }
    int64_t NewestTime() const { return m_newestTime; }
    int64_t LastSampleTime() const { return m_lastSampleTime; }
    int64_t CursorTime() const { return m_cursorTime; }
    void SetCursorTime(int64_t t) { m_cursorTime = t; }
    int64_t SavedViewStart() const { return m_savedViewStart; }
    bool SkipsNextSample() const { return m_skipNext; }
    bool NewestVisible() const { return m_newestVisible; }
    // The slot after which new samples come: wrapped once the last slot has
    // been written.
    bool HasWrapped() const;
    // The oldest slot in ring order.
    int OldestSlot() const;
    // The first slot at or after a time, scanning from the oldest; kNoSample
    // when there is none. Empty and cut slots never match.
    int FindSample(int64_t time) const;
    // The oldest and the newest time stamp; both 0 without samples.
    void GetTimeSpan(int64_t& first, int64_t& last) const;
    // The time window placed from the samples (unless the user scrolled
    // or zoomed); enable: the frame takes the mouse.
    void UpdateTimeAxis(bool enable, bool moveCursor);
    // A sample as the running emulation takes it, at a given time (tests
    // and the plot's printing do without the channel table).
    void TakeSample(int64_t now, const std::vector<uint32_t>& values);

    CTrendPlotWnd& Plot() { return *m_plot; }
    const CTrendPlotWnd& Plot() const { return *m_plot; }
    CTrendValuesWnd& ValuesPanel() { return m_values; }
    const CTrendValuesWnd& ValuesPanel() const { return m_values; }
    // The clock: the current time.
    int64_t Now() const { return Context().CurrentTime(); }

private:
    void Store(int64_t now);
    // The run-time windows' view, null without windows.
    ITrendView* View() const { return m_plot->View(); }
    void CutAfter(int slot, int oldWrite);
    // The start of the time window to keep while the trend is not shown:
    // -1 (follow the newest samples) unless the user looks at older ones.
    int64_t ViewStartToKeep(const CTimeScale& time) const;

    std::vector<std::unique_ptr<CTrendCurve>> m_curves;
    std::vector<int64_t> m_times;
    bool m_limitsChanged = false;
    bool m_newestVisible = false;
    int64_t m_savedViewStart = -1;
    bool m_skipNext = false;
    int16_t m_bufferLength = 500;
    int m_writePos = 0;
    int m_drawnPos = 0;
    int64_t m_newestTime = 0;
    int64_t m_lastSampleTime = 0;
    int64_t m_cursorTime = 0;
    int32_t m_period = 1;
    uint16_t m_options = kDefaultOptions;
    uint8_t m_rangeUnit = 0;
    uint8_t m_labelWidth = 6;
    uint8_t m_decimals = 2;
    int32_t m_range = 60;
    uint16_t m_gridStyle = PS_DOT;
    std::unique_ptr<CTrendPlotWnd> m_plot;
    CTrendValuesWnd m_values{*this};
};
