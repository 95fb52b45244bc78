/*
 * Turns scroll codes and scroll bar movements into one pixel position per direction and paints the
 * bitmap shifted by them. The positions in m_h and m_v are shared by both routes: ScrollBy and
 * UpdateBars push them into the bars, while scrollContentsBy reads them back when a bar moves by
 * itself. m_syncing separates the two, so a position being pushed is not read back halfway.
 */
#include "blocks/bitmapview.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

int BmpViewAxis::Scroll(Code code, int thumb, bool* refused) {
    const int old = position;
    if (refused) *refused = false;
    switch (code) {
        case LineUp:
            position = position > 0 ? position - 1 : 0;
            break;
        case LineDown:
            // With a bitmap extent of 300, a client of 200 and an other bar of 16, Limit() is 116:
            // a line down at 115 moves to 116, the next one is refused.
            if (position < Limit())
                ++position;
            else if (refused)
                *refused = true;
            break;
        case PageUp:
            position = std::max(position - client, 0);
            break;
        case PageDown:
            position = std::min(position + client, Limit());
            break;
        case Top:
            position = 0;
            break;
        case Bottom:
            position = extent;
            break;
        case Thumb:
            position = thumb;
            break;
    }
    // Positive when the view moves towards the start: from 10 to 0 gives 10, from 0 to 1 gives -1.
    return old - position;
}

CBmpView::CBmpView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("Z_BmpView"));
    setFrameShape(QFrame::StyledPanel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(true);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));
    viewport()->setPalette(p);
}

void CBmpView::OnCommand(int controlId, const QImage& bitmap) {
    if (controlId != kShowBitmap) return;
    m_bitmap = bitmap;
    // Zeroed before UpdateBars, which copies the positions into the bars.
    m_h.position = 0;
    m_v.position = 0;
    UpdateBars();
    viewport()->update();
}

void CBmpView::UpdateBars() {
    // setRange and setValue can call scrollContentsBy at once, which would overwrite both
    // positions while the second bar still holds its old value.
    m_syncing = true;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_h.extent = m_bitmap.width();
    m_v.extent = m_bitmap.height();
    m_h.client = viewport()->width();
    m_v.client = viewport()->height();
    m_h.otherBar = bar;
    m_v.otherBar = bar;
    for (auto [scroll, axis] :
         {std::pair{horizontalScrollBar(), &m_h}, std::pair{verticalScrollBar(), &m_v}}) {
        // Disabled, not hidden, when everything fits.
        scroll->setRange(0, std::max(0, axis->extent - axis->client));
        scroll->setPageStep(axis->client);
        scroll->setEnabled(axis->extent > axis->client);
        scroll->setValue(axis->position);
    }
    m_syncing = false;
}

void CBmpView::ScrollBy(Qt::Orientation orientation, BmpViewAxis::Code code, int thumb) {
    BmpViewAxis& axis = orientation == Qt::Horizontal ? m_h : m_v;
    bool refused = false;
    axis.Scroll(code, thumb, &refused);
    if (refused) return;
    m_syncing = true;
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    // The bar's own range stops short of the bottom that Bottom reaches.
    if (axis.position > bar->maximum()) bar->setMaximum(axis.position);
    bar->setValue(axis.position);
    m_syncing = false;
    // scrollContentsBy returned early under m_syncing, so the repaint has to come from here.
    viewport()->repaint();
}

void CBmpView::scrollContentsBy(int, int) {
    if (m_syncing) return;
    m_h.position = horizontalScrollBar()->value();
    m_v.position = verticalScrollBar()->value();
    viewport()->update();
}

void CBmpView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateBars();
}

void CBmpView::paintEvent(QPaintEvent*) {
    if (m_bitmap.isNull()) return;
    QPainter p(viewport());
    // Position (30, 10) draws the image at (-30, -10), which puts that pixel in the viewport's
    // corner.
    p.drawImage(QPoint(-m_h.position, -m_v.position), m_bitmap);
}
