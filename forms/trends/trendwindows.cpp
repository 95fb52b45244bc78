/*
 * Puts a trend on the screen with Qt widgets: a frame that holds the plot, the values panel and
 * the two cursor texts. Plot and panel are painted into images through a PainterDC, and their
 * paint events only copy these, so a change shows after a redraw of the image. The frame is the
 * view the trend's plot calls back; it attaches itself on construction, and after Detach its trend
 * pointer is null, which the child views check before using it. While emulating, mouse and keys
 * drive the plot and the sizing of the frame; otherwise the mouse goes on to the parent widget.
 */
#include "forms/trends/trendwindows.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "forms/trends/trendctl.h"
#include "platform/core/colorref.h"
#include "platform/gdi/painterdc.h"

namespace {

QColor SysColor(int index) {
    const COLORREF c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The plot's scroll codes of a scroll bar's action; -1 for a drag of the
// thumb, which moves nothing.
int ScrollCode(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            return kScrollLineBack;
        case QAbstractSlider::SliderSingleStepAdd:
            return kScrollLineAhead;
        case QAbstractSlider::SliderPageStepSub:
            return kScrollPageBack;
        case QAbstractSlider::SliderPageStepAdd:
            return kScrollPageAhead;
        case QAbstractSlider::SliderToMinimum:
            return kScrollToStart;
        case QAbstractSlider::SliderToMaximum:
            return kScrollToEnd;
        default:
            return -1;
    }
}

// The events that are taken from the children outside emulation. Wheel events are not among them
// and stay with the child.
bool IsMouseEvent(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

}  // namespace

// Returns 0 for a key the plot does not handle. Qt reports Shift+Tab as Backtab, so both map to
// the one Tab code.
int TrendVirtualKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Left:
            return kVkLeft;
        case Qt::Key_Right:
            return kVkRight;
        case Qt::Key_Up:
            return kVkUp;
        case Qt::Key_Down:
            return kVkDown;
        case Qt::Key_PageUp:
            return kVkPageUp;
        case Qt::Key_PageDown:
            return kVkPageDown;
        case Qt::Key_Home:
            return kVkHome;
        case Qt::Key_End:
            return kVkEnd;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return kVkTab;
        default:
            return 0;
    }
}

// ----- CTrendPlotView -----

CTrendPlotView::CTrendPlotView(CTrendFrameWnd& frame)
    : QWidget(&frame),
      m_frame(frame),
      m_hBar(new QScrollBar(Qt::Horizontal, this)),
      m_vBar(new QScrollBar(Qt::Vertical, this)) {
    setObjectName(QStringLiteral("1011"));
    // Qt does not clear the background with this attribute, so paintEvent has to cover everything
    // the bars leave free.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The plot cannot take the focus until EnableFrame turns it on.
    setFocusPolicy(Qt::NoFocus);
    m_vBar->hide();
    for (QScrollBar* bar : {m_hBar, m_vBar}) {
        bar->setFocusPolicy(Qt::NoFocus);
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
            CTrendCtl* trend = m_frame.Trend();
            const int code = ScrollCode(action);
            // The plot places the thumb; Qt's own move is taken back.
            const QSignalBlocker quiet(bar);
            // At this signal Qt has moved the slider position but not yet the value, so setting
            // the position back to the value cancels the move. It happens before the checks below,
            // so the thumb also stays put when the action is ignored.
            bar->setSliderPosition(bar->value());
            if (!trend || code < 0 || !m_frame.IsEmulating()) return;
            if (bar == m_hBar)
                trend->Plot().OnHScroll(code);
            else
                trend->Plot().OnVScroll(code);
        });
    }
}

// The area left for drawing: 300 by 200 with a horizontal bar 16 high leaves 300 by 184.
// isVisibleTo asks whether a bar would show with the plot, so the size is also right while the
// frame is still hidden.
QSize CTrendPlotView::ClientSize() const {
    const int w = width() - (m_vBar->isVisibleTo(this) ? m_vBar->sizeHint().width() : 0);
    const int h = height() - (m_hBar->isVisibleTo(this) ? m_hBar->sizeHint().height() : 0);
    return QSize(std::max(0, w), std::max(0, h));
}

// Visibility is set first because PlaceBars measures the client area by it. The image is not
// redrawn here, though its size may no longer match.
void CTrendPlotView::ShowBars(bool horizontal, bool vertical) {
    m_hBar->setVisible(horizontal);
    m_vBar->setVisible(vertical);
    PlaceBars();
}

void CTrendPlotView::PlaceBars() {
    const QSize client = ClientSize();
    // Each bar fills the strip beyond the client area, and a hidden one gets no thickness. With
    // both shown a corner is left over, which paintEvent fills.
    m_hBar->setGeometry(0, client.height(), client.width(), height() - client.height());
    m_vBar->setGeometry(client.width(), 0, width() - client.width(), client.height());
}

// Makes a black image when the size has changed and otherwise keeps the picture, so that partial
// drawing can add to it. False means there is nothing to draw on: the area is empty or the image
// could not be allocated.
bool CTrendPlotView::EnsureImage() {
    const QSize client = ClientSize();
    if (client.isEmpty()) return false;
    if (m_image.size() != client) {
        m_image = QImage(client, QImage::Format_RGB32);
        m_image.fill(Qt::black);
    }
    return !m_image.isNull();
}

void CTrendPlotView::Redraw() {
    // Cleared before drawing, so a redraw already queued finds nothing to do, while a request made
    // during the drawing is queued anew.
    m_redrawPending = false;
    CTrendCtl* trend = m_frame.Trend();
    if (!trend || !EnsureImage()) return;
    {
        PainterDC dc(&m_image);
        dc.SelectPalette(m_frame.Palette());
        trend->Plot().Draw(dc, nullptr);
    }
    update();
}

// Merges requests: however many arrive before the event loop runs again, the plot is drawn once.
void CTrendPlotView::ScheduleRedraw() {
    if (m_redrawPending) return;
    m_redrawPending = true;
    QPointer<CTrendPlotView> self(this);
    QTimer::singleShot(0, this, [self] {
        // The flag is tested again because a direct Redraw may have done the work in the meantime.
        if (self && self->m_redrawPending) self->Redraw();
    });
}

void CTrendPlotView::DrawOnImage(const std::function<void(CDC&)>& draw) {
    if (!m_frame.Trend()) return;
    // A new size is drawn whole first: the part drawn on must lie on it.
    if (m_image.size() != ClientSize()) Redraw();
    if (m_image.isNull()) return;
    {
        PainterDC dc(&m_image);
        dc.SelectPalette(m_frame.Palette());
        draw(dc);
    }
    update();
}

void CTrendPlotView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSize client = ClientSize();
    // An image of another size is not shown, neither stretched nor cut; the plot stays black until
    // it has been redrawn.
    if (m_image.size() == client)
        p.drawImage(0, 0, m_image);
    else
        p.fillRect(QRect(QPoint(0, 0), client), Qt::black);
    // The corner between the two bars.
    if (m_hBar->isVisibleTo(this) && m_vBar->isVisibleTo(this))
        p.fillRect(QRect(client.width(), client.height(), width() - client.width(),
                         height() - client.height()),
                   SysColor(COLOR_BTNFACE));
}

void CTrendPlotView::resizeEvent(QResizeEvent*) {
    // The order matters: the bars are placed, the trend learns the size without them, and only
    // then is the image drawn with scales that fit it.
    PlaceBars();
    if (CTrendCtl* trend = m_frame.Trend()) {
        const QSize client = ClientSize();
        trend->Plot().OnSize(CSize(client.width(), client.height()));
    }
    Redraw();
}

void CTrendPlotView::keyPressEvent(QKeyEvent* event) {
    CTrendCtl* trend = m_frame.Trend();
    const int key = TrendVirtualKey(event->key());
    // Keys that are not used go to the base class, which ignores them so that they can reach the
    // parent.
    if (!trend || !m_frame.IsEmulating() || !key) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Tab belongs to the plot only together with Control; a plain Tab is left to Qt.
    if (key == kVkTab && !control) {
        QWidget::keyPressEvent(event);
        return;
    }
    trend->Plot().OnKeyDown(key, control);
    event->accept();
}

void CTrendPlotView::mousePressEvent(QMouseEvent* event) {
    CTrendCtl* trend = m_frame.Trend();
    if (trend && m_frame.IsEmulating() && event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        trend->Plot().OnLButtonDown(at.x(), at.y());
    }
    // Accepted even when nothing was done with it. Otherwise the press would pass to the frame,
    // whose own handler deals with sizing.
    event->accept();
}

void CTrendPlotView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The frame paints the caption colours and the border around the plot according to the plot's
    // focus, so it has to be repainted on each change.
    m_frame.update();
}

void CTrendPlotView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_frame.update();
}

// ----- CTrendValuesView -----

CTrendValuesView::CTrendValuesView(CTrendFrameWnd& frame)
    : QWidget(&frame), m_frame(frame), m_bar(new QScrollBar(Qt::Vertical, this)) {
    setObjectName(QStringLiteral("1016"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bar->setFocusPolicy(Qt::NoFocus);
    connect(m_bar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        const QSignalBlocker quiet(m_bar);
        m_bar->setSliderPosition(m_bar->value());
        CTrendCtl* trend = m_frame.Trend();
        if (!trend) return;
        const int code = ScrollCode(action);
        // The panel moves by single rows only: page steps, jumps to the ends and thumb drags are
        // dropped. The bar follows the first row the panel reports, with its signals blocked.
        if ((code == 0 || code == 1) && trend->ValuesPanel().OnVScroll(code)) {
            m_bar->setValue(trend->ValuesPanel().FirstRow());
            Redraw();
        }
    });
}

void CTrendValuesView::Relayout() {
    CTrendCtl* trend = m_frame.Trend();
    const int barWidth = m_bar->sizeHint().width();
    m_bar->setGeometry(width() - barWidth, 0, barWidth, height());
    if (!trend) return;
    // Laying out needs a dc to measure text with, and the real image may not exist yet; a single
    // pixel is enough for that.
    QImage scratch(1, 1, QImage::Format_RGB32);
    PainterDC dc(&scratch);
    trend->ValuesPanel().Layout(dc, CSize(std::max(0, width() - barWidth), height()));
    const QSignalBlocker quiet(m_bar);
    // The bar counts rows, and each layout puts its thumb back to the top.
    m_bar->setRange(0, trend->ValuesPanel().Rows());
    m_bar->setValue(0);
    Redraw();
}

void CTrendValuesView::Redraw() {
    CTrendCtl* trend = m_frame.Trend();
    // The width without the bar, reckoned as in Relayout, so that the picture matches the size the
    // panel was laid out for.
    const QSize size(std::max(0, width() - m_bar->sizeHint().width()), height());
    if (!trend || size.isEmpty()) return;
    if (m_image.size() != size) m_image = QImage(size, QImage::Format_RGB32);
    {
        PainterDC dc(&m_image);
        dc.SelectPalette(m_frame.Palette());
        // A new QImage holds undefined pixels and an old one the previous rows, so the background
        // is filled before the panel is drawn.
        dc.FillRect(CRect(0, 0, size.width(), size.height()),
                    CBrush::Solid(PALETTEINDEX(trend->GetColorIndex(false))));
        trend->ValuesPanel().Draw(dc, 0, 0, PALETTEINDEX(trend->GetColorIndex(false)));
    }
    update();
}

void CTrendValuesView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Fills the whole widget, as the image does not reach under the bar and is missing before the
    // first redraw.
    p.fillRect(rect(), SysColor(COLOR_BTNFACE));
    if (!m_image.isNull()) p.drawImage(0, 0, m_image);
}

void CTrendValuesView::resizeEvent(QResizeEvent*) {
    Relayout();
}

// ----- CTrendFrameWnd -----

CTrendFrameWnd::CTrendFrameWnd(WindowId id, WindowId owner, QWidget* parent, CTrendCtl& trend,
                               std::function<std::shared_ptr<const CPalette>()> palette)
    : QWidget(parent),
      m_id(id),
      m_owner(owner),
      m_trend(&trend),
      m_palette(std::move(palette)),
      m_mouseTarget(parent) {
    setObjectName(QStringLiteral("CTrendFrameWnd"));
    // Marks this widget as a stop for FocusNextWindowForm, which searches the parent's children
    // for this property.
    setProperty("skvWindowForm", true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // An explicit hide keeps the frame from appearing along with its parent; it has to be shown by
    // its own call.
    hide();
    m_plot = new CTrendPlotView(*this);
    m_values = new CTrendValuesView(*this);
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("1008"));
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("1009"));
    for (QLabel* label : {m_date, m_time}) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAutoFillBackground(true);
    }
    // An event filter sees only the events of the object it is installed on, so the scroll bars
    // need it as well as the views that own them.
    for (QWidget* child :
         std::initializer_list<QWidget*>{m_plot, m_values, m_date, m_time, m_plot->HorizontalBar(),
                                         m_plot->VerticalBar(), m_values->VerticalBar()})
        child->installEventFilter(this);
    // Comes last because the view's methods use the child widgets without checking them.
    m_trend->Plot().AttachView(this);
}

CTrendFrameWnd::~CTrendFrameWnd() {
    Detach();
}

// Ends the tie in both directions. A second call does nothing, so the destructor may follow an
// earlier Detach, and calls still queued find a null trend.
void CTrendFrameWnd::Detach() {
    if (!m_trend) return;
    m_trend->Plot().DetachView(this);
    m_trend = nullptr;
}

bool CTrendFrameWnd::IsEmulating() const {
    return m_trend && m_trend->Context().IsEmulating();
}

// The area inside border and caption, in the frame's coordinates. The inset is 1 pixel, or
// kSizingBorder in all when the trend is resizable.
QRect CTrendFrameWnd::ClientRect() const {
    int inset = 1;
    if (m_trend && m_trend->IsResizable()) inset += kSizingBorder - 1;
    QRect r = rect().adjusted(inset, inset, -inset, -inset);
    if (m_trend && m_trend->HasCaption()) r.setTop(r.top() + kCaptionHeight);
    return r;
}

// ----- ITrendView -----

CSize CTrendFrameWnd::PlotClientSize() const {
    const QSize s = m_plot->ClientSize();
    return CSize(s.width(), s.height());
}

void CTrendFrameWnd::DrawOnPlot(const std::function<void(CDC&)>& draw) {
    m_plot->DrawOnImage(draw);
}

void CTrendFrameWnd::RepaintPlot() {
    m_plot->Redraw();
}

void CTrendFrameWnd::InvalidatePlot() {
    m_plot->ScheduleRedraw();
}

// Runs later, from the event loop, so the caller returns before anything is drawn. Frame and trend
// are checked at that time because either may be gone by then. Unlike ScheduleRedraw, posts are
// not merged.
void CTrendFrameWnd::PostNewSamples() {
    QPointer<CTrendFrameWnd> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->m_trend) self->m_trend->Plot().DrawNewSamples();
        },
        Qt::QueuedConnection);
}

void CTrendFrameWnd::PostHScroll(int code) {
    QPointer<CTrendFrameWnd> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, code] {
            // Looked up when the call runs, not when it was posted, so a scroll queued before
            // Detach has no effect.
            if (self && self->m_trend) self->m_trend->Plot().OnHScroll(code);
        },
        Qt::QueuedConnection);
}

void CTrendFrameWnd::PostVScroll(int code) {
    QPointer<CTrendFrameWnd> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, code] {
            if (self && self->m_trend) self->m_trend->Plot().OnVScroll(code);
        },
        Qt::QueuedConnection);
}

void CTrendFrameWnd::ShowScrollBars(bool horizontal, bool vertical) {
    m_plot->ShowBars(horizontal, vertical);
}

void CTrendFrameWnd::SetScrollBar(bool horizontal, int64_t minimum, int64_t maximum,
                                  int64_t position) {
    // A window from 1000000 to 1000600 with position 1000450 becomes a range of 0 to 600 with the
    // thumb at 450. A maximum below the minimum gives an empty range.
    QScrollBar* bar = horizontal ? m_plot->HorizontalBar() : m_plot->VerticalBar();
    // Seconds since 1970 do not fit a scroll bar's int: the range is kept
    // from its low end.
    const int64_t span = std::clamp<int64_t>(maximum - minimum, 0, 0x3FFFFFFF);
    const QSignalBlocker quiet(bar);
    // The range goes first, since Qt holds the value within the range in force. Signals are
    // blocked because this move comes from the trend, not from the user.
    bar->setRange(0, int(span));
    bar->setValue(int(std::clamp<int64_t>(position - minimum, 0, span)));
}

void CTrendFrameWnd::SetCursorTexts(const QString& date, const QString& time) {
    m_date->setText(date);
    m_time->setText(time);
}

void CTrendFrameWnd::LayoutValuesPanel() {
    m_values->Relayout();
}

void CTrendFrameWnd::RepaintValuesPanel() {
    // A hidden panel is not drawn, which saves the work while nobody can see it.
    if (m_values->isVisibleTo(this)) m_values->Redraw();
}

void CTrendFrameWnd::LayoutFrame() {
    // setGeometry can deliver resize events at once, and the plot's handler calls into the trend;
    // the flag stops a layout that would start within this one.
    if (!m_trend || m_layingOut) return;
    m_layingOut = true;
    const QRect client = ClientRect();
    const QFontMetrics metrics(font());
    // A sample date stands for the size of the cursor texts, so the layout does not shift with the
    // text they show.
    const QSize text(metrics.horizontalAdvance(QStringLiteral("00/00/0000")), metrics.height());
    const TrendFrameLayout l = LayoutTrendFrame(*m_trend, CSize(client.width(), client.height()),
                                                CSize(text.width(), text.height()));
    // The layout counts from the corner of the client area, so its rectangles are moved by that
    // corner. Negative sizes, as in a very small frame, become 0.
    const auto place = [&client](QWidget* w, const CRect& r) {
        w->setGeometry(client.left() + r.left, client.top() + r.top, std::max(0, r.Width()),
                       std::max(0, r.Height()));
    };
    m_time->setVisible(l.cursorShown);
    m_date->setVisible(l.cursorShown);
    m_values->setVisible(l.valuesShown);
    if (l.cursorShown) {
        place(m_time, l.time);
        place(m_date, l.date);
    }
    if (l.valuesShown) place(m_values, l.values);
    place(m_plot, l.plot);
    m_layingOut = false;
}

void CTrendFrameWnd::RepaintFrame() {
    // Repaints border, caption and values panel; the plot's image is not drawn again.
    update();
    RepaintValuesPanel();
}

void CTrendFrameWnd::EnableFrame(bool on) {
    m_enabled = on;
    // StrongFocus lets the plot take the focus by Tab and by click. When disabled it also gives up
    // a focus it has, and FocusPlot does nothing.
    m_plot->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    if (!on && m_plot->hasFocus()) m_plot->clearFocus();
}

void CTrendFrameWnd::UpdateFrameStyle() {
    LayoutFrame();
    update();
}

bool CTrendFrameWnd::PlotHasFocus() const {
    return m_plot->hasFocus();
}

void CTrendFrameWnd::FocusPlot() {
    if (m_enabled) m_plot->setFocus(Qt::MouseFocusReason);
}

// Moves the focus among the marked children of the parent, in the order the parent keeps them.
bool CTrendFrameWnd::FocusNextWindowForm(bool backwards) {
    QWidget* parent = parentWidget();
    if (!parent) return false;
    QList<QWidget*> forms;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->property("skvWindowForm").toBool())
            forms.push_back(w);
    const qsizetype at = forms.indexOf(this);
    const qsizetype to = at + (backwards ? -1 : 1);
    // There is no wrapping: going forward from the last of three forms gives index 3, and going
    // back from the first gives -1. Both return false and leave the focus where it is.
    if (at < 0 || to < 0 || to >= forms.size()) return false;
    QWidget* target = forms[to];
    // A frame has no use for the focus itself, so it is handed on to its plot.
    if (auto* trend = qobject_cast<CTrendFrameWnd*>(target))
        trend->FocusPlot();
    else
        target->setFocus(Qt::TabFocusReason);
    return true;
}

// ----- painting and the mouse -----

void CTrendFrameWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), SysColor(COLOR_BTNFACE));
    p.setPen(Qt::black);
    // With a one pixel pen drawRect reaches a pixel past the given width and height, hence the -1.
    // The highlight for a resizable trend lies one pixel further in.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_trend && m_trend->IsResizable()) {
        p.setPen(SysColor(COLOR_BTNHIGHLIGHT));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    const QRect client = ClientRect();
    if (m_trend && m_trend->HasCaption()) {
        const QRect caption(client.left(), client.top() - kCaptionHeight, client.width(),
                            kCaptionHeight);
        const bool active = m_plot->hasFocus();
        p.fillRect(caption, SysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        p.setPen(SysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        if (m_trend->WindowText())
            p.drawText(caption.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       *m_trend->WindowText());
    }
    // The focus frame around the plot: sunken with the keyboard, raised
    // without.
    if (m_trend && m_trend->ShowsPointer() && m_plot->HorizontalBar()->isVisibleTo(this)) {
        const bool focused = m_plot->hasFocus();
        const QColor topLeft = SysColor(focused ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
        const QColor bottomRight = SysColor(focused ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
        // Two rings, the second a pixel further out at the top left. They lie on the frame, not on
        // the plot, which is why the plot's focus events update the frame.
        for (int d = 1; d <= 2; ++d) {
            const QRect r = m_plot->geometry().adjusted(-d, -d, d - 1, d - 1);
            p.setPen(topLeft);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(bottomRight);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
    }
}

void CTrendFrameWnd::resizeEvent(QResizeEvent*) {
    // The layout goes first, so that the plot has its new size when the value axis is rescaled.
    LayoutFrame();
    if (m_trend) m_trend->Plot().RescaleValueAxis();
}

// Posts a copy, since Qt destroys the original after delivery and takes ownership of a posted
// event. mapTo needs the target to be an ancestor of the sender, which holds for the parent given
// at construction as long as the frame is not moved to another one.
void CTrendFrameWnd::Forward(QWidget* from, QMouseEvent* event) {
    QWidget* target = m_mouseTarget.data();
    if (!target) return;
    const QPointF at = from->mapTo(target, event->position().toPoint());
    QCoreApplication::postEvent(
        target, new QMouseEvent(event->type(), at, event->globalPosition(), event->button(),
                                event->buttons(), event->modifiers()));
}

bool CTrendFrameWnd::eventFilter(QObject* watched, QEvent* event) {
    // Outside emulation the screen view has the mouse, over every part.
    if (IsMouseEvent(event->type()) && !IsEmulating())
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            // A double click is swallowed and not passed on, though the release that follows it
            // is. Returning true keeps the event from the child in either case.
            if (event->type() != QEvent::MouseButtonDblClick)
                Forward(w, static_cast<QMouseEvent*>(event));
            return true;
        }
    return QWidget::eventFilter(watched, event);
}

// A bit mask: 1 for the right edge, 2 for the bottom edge, 3 in the corner where they meet. The
// left and top edges do not size, so the frame's position stays fixed.
int CTrendFrameWnd::SizingEdges(QPoint pos) const {
    if (!m_trend || !m_trend->IsResizable()) return 0;
    int edges = 0;
    if (pos.x() >= width() - kSizingBorder) edges |= 1;
    if (pos.y() >= height() - kSizingBorder) edges |= 2;
    return edges;
}

void CTrendFrameWnd::mousePressEvent(QMouseEvent* event) {
    if (!IsEmulating()) {
        // By default QWidget turns a double click into a call of this handler, so the type has to
        // be tested here as in eventFilter.
        if (event->type() != QEvent::MouseButtonDblClick) Forward(this, event);
        return;
    }
    // A press with another button, or away from the edges, sets 0, and the moves that follow are
    // ignored.
    m_sizing = event->button() == Qt::LeftButton ? SizingEdges(event->position().toPoint()) : 0;
    m_sizingFrom = event->globalPosition().toPoint();
    m_sizingStart = size();
}

void CTrendFrameWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!IsEmulating()) {
        Forward(this, event);
        return;
    }
    if (!m_sizing) return;
    // Measured from where the drag began, not from the last move, so the edge stays with the mouse
    // after the limit was reached: from width 200, a move of -180 stops at 40, and coming back to
    // -100 gives 100.
    const QPoint d = event->globalPosition().toPoint() - m_sizingFrom;
    QSize s = m_sizingStart;
    if (m_sizing & 1) s.setWidth(std::max(40, s.width() + d.x()));
    if (m_sizing & 2) s.setHeight(std::max(40, s.height() + d.y()));
    // Leads to resizeEvent, so the children are laid out again while the drag goes on.
    resize(s);
}

void CTrendFrameWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (!IsEmulating()) {
        Forward(this, event);
        return;
    }
    // The release of any button ends the sizing; the size reached is kept.
    m_sizing = 0;
}
