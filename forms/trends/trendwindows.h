#pragma once
// The run-time windows of a trend: the frame (a child widget over the
// form's rectangle, with a border, and a caption bar and a sizing border
// when the trend's options ask), the plot window with its scroll bars, the
// cursor's date and time, and the values panel. The plot and the panel draw
// into images of their own through the trend's model; paintEvent only
// copies them. Outside emulation the frame hands the mouse to the window
// it lies in (the screen view), which selects and moves the form.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "forms/trends/trendplot.h"
#include "items/itemcontext.h"

class CTrendCtl;
class QLabel;
class QScrollBar;
struct CPalette;

class CTrendFrameWnd;

// The plot window: the plot's image over its client area, and its two
// scroll bars.
class CTrendPlotView : public QWidget {
    Q_OBJECT
public:
    explicit CTrendPlotView(CTrendFrameWnd& frame);

    // The client area without the scroll bars.
    QSize ClientSize() const;
    const QImage& Image() const { return m_image; }
    QScrollBar* HorizontalBar() const { return m_hBar; }
    QScrollBar* VerticalBar() const { return m_vBar; }
    void ShowBars(bool horizontal, bool vertical);
    // The whole plot drawn anew into the image, and shown.
    void Redraw();
    // Soon, once.
    void ScheduleRedraw();
    void DrawOnImage(const std::function<void(CDC&)>& draw);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void PlaceBars();
    bool EnsureImage();

    CTrendFrameWnd& m_frame;
    QScrollBar* m_hBar;
    QScrollBar* m_vBar;
    QImage m_image;
    bool m_redrawPending = false;
};

// The values panel: each curve's value at the cursor.
class CTrendValuesView : public QWidget {
    Q_OBJECT
public:
    explicit CTrendValuesView(CTrendFrameWnd& frame);
    void Relayout();
    void Redraw();
    const QImage& Image() const { return m_image; }
    QScrollBar* VerticalBar() const { return m_bar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CTrendFrameWnd& m_frame;
    QScrollBar* m_bar;
    QImage m_image;
};

class CTrendFrameWnd : public QWidget, public ITrendView {
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 16;
    static constexpr int kSizingBorder = 4;

    // A child of parent, hidden; it attaches itself to the trend's plot
    // and reports to it until Detach. palette: the node palette of the
    // window it lies in.
    CTrendFrameWnd(WindowId id, WindowId owner, QWidget* parent, CTrendCtl& trend,
                   std::function<std::shared_ptr<const CPalette>()> palette);
    ~CTrendFrameWnd() override;

    WindowId Id() const { return m_id; }
    WindowId Owner() const { return m_owner; }
    // The trend lets the window go: it reports nothing more.
    void Detach();
    CTrendCtl* Trend() const { return m_trend; }
    bool IsEmulating() const;
    bool IsInputEnabled() const { return m_enabled; }
    // The widget whose mouse events the view handles.
    void SetMouseTarget(QWidget* target) { m_mouseTarget = target; }
    std::shared_ptr<const CPalette> Palette() const { return m_palette ? m_palette() : nullptr; }

    CTrendPlotView* PlotView() const { return m_plot; }
    CTrendValuesView* ValuesView() const { return m_values; }
    QLabel* DateLabel() const { return m_date; }
    QLabel* TimeLabel() const { return m_time; }
    // The area inside the border, below the caption.
    QRect ClientRect() const;

    // ----- ITrendView -----
    CSize PlotClientSize() const override;
    void DrawOnPlot(const std::function<void(CDC&)>& draw) override;
    void RepaintPlot() override;
    void InvalidatePlot() override;
    void PostNewSamples() override;
    void PostHScroll(int code) override;
    void PostVScroll(int code) override;
    void ShowScrollBars(bool horizontal, bool vertical) override;
    void SetScrollBar(bool horizontal, int64_t minimum, int64_t maximum, int64_t position) override;
    void SetCursorTexts(const QString& date, const QString& time) override;
    void LayoutValuesPanel() override;
    void RepaintValuesPanel() override;
    void LayoutFrame() override;
    void RepaintFrame() override;
    void EnableFrame(bool on) override;
    void UpdateFrameStyle() override;
    bool PlotHasFocus() const override;
    void FocusPlot() override;
    bool FocusNextWindowForm(bool backwards) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The event posted to the view at the same place, with the same keys.
    void Forward(QWidget* from, QMouseEvent* event);
    // Which edges a point on the sizing border drags: bit 0 right, bit 1
    // bottom.
    int SizingEdges(QPoint pos) const;

    WindowId m_id;
    WindowId m_owner;
    CTrendCtl* m_trend;  // observed; the trend destroys its window before it goes
    std::function<std::shared_ptr<const CPalette>()> m_palette;
    QPointer<QWidget> m_mouseTarget;
    CTrendPlotView* m_plot;
    CTrendValuesView* m_values;
    QLabel* m_date;
    QLabel* m_time;
    bool m_enabled = false;
    bool m_layingOut = false;
    int m_sizing = 0;
    QPoint m_sizingFrom;
    QSize m_sizingStart;
};

// Windows virtual-key code of a Qt key; 0 for keys the plot does not take.
int TrendVirtualKey(int qtKey);
