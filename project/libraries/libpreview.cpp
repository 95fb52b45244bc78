/*
 * Lays out, draws and scrolls a grid of object pictures, and runs it in a modal dialog that
 * returns the chosen index. The geometry struct does the arithmetic; the widget passes it the
 * viewport size, the mouse points and the scroll bar's requests, and paints from the rectangles it
 * returns. Root, picture and cell share one index, which is also what the dialog hands back. The
 * roots are only pointed to, so they must outlive the widget and the dialog run.
 */
#include "project/libraries/libpreview.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "items/itemcontext.h"
#include "items/itempainter.h"
#include "items/objectctl.h"
#include "platform/gdi/painterdc.h"
#include "project/node.h"
#include "project/screen.h"

void LibViewGrid::Layout(int width, int height) {
    if (width <= 0 || height <= 0) return;
    // Without cells there are no columns, and the other methods test for that before they divide
    // by the count.
    if (cells <= 0) {
        columns = rows = 0;
    } else {
        // A width of 345 holds 345 / 69 = 5 columns; 7 cells then need 7 / 5 = 1 full row plus one
        // for the remainder, so 2 rows.
        columns = std::clamp(width / kPitch, 1, cells);
        rows = cells / columns + (cells % columns ? 1 : 0);
    }
    // Only whole rows count: a height of 200 gives a page of 2, although part of a third row can
    // be seen.
    page = std::max(1, height / kPitch);
    firstRow = 0;
}

int LibViewGrid::HitTest(int x, int y) const {
    if (cells <= 0 || columns <= 0 || x < 0 || y < 0) return -1;
    const int column = x / kPitch;
    if (column >= columns) return -1;
    // The point is moved down by the rows scrolled away. With 5 columns and firstRow 1, the point
    // (150, 10) lies in column 2 and row (10 + 69) / 69 = 1, so it hits index 7. The gap left of
    // and above a picture counts as part of its cell.
    const int index = column + ((y + kPitch * firstRow) / kPitch) * columns;
    return index < cells ? index : -1;
}

QRect LibViewGrid::CellRect(int index) const {
    if (index < 0 || index >= cells || columns <= 0) return {};
    // Index 7 of 5 columns with firstRow 1 lies at x = 2 * 69 + 5 = 143, y = 5. Cells above the
    // first row get a negative y, which painting relies on to skip them.
    return QRect((index % columns) * kPitch + kGap, (index / columns - firstRow) * kPitch + kGap,
                 kCell, kCell);
}

QRect LibViewGrid::FrameRect(int index) const {
    if (index < 0 || index >= cells || columns <= 0) return {};
    // The pen is centred on this rectangle: in cell 0 the left edge at 2 with a width of 5 covers
    // pixels 0 to 4, just short of the picture that starts at 5.
    return QRect((index % columns) * kPitch + kFrameInset,
                 (index / columns - firstRow) * kPitch + kFrameInset, kFrameSide, kFrameSide);
}

int LibViewGrid::MaxFirstRow() const {
    // 8 rows with a page of 3 stop at first row 5, which shows rows 5 to 7; when all rows fit, the
    // result is 0.
    return std::max(0, rows - std::max(1, page));
}

int LibViewGrid::ClampFirstRow(int row) const {
    return std::clamp(row, 0, MaxFirstRow());
}

int LibViewGrid::Scrolled(Scroll request, int to) const {
    switch (request) {
        case Scroll::LineUp:
            return ClampFirstRow(firstRow - 1);
        case Scroll::LineDown:
            return ClampFirstRow(firstRow + 1);
        case Scroll::PageUp:
            return ClampFirstRow(firstRow - std::max(1, page));
        case Scroll::PageDown:
            return ClampFirstRow(firstRow + std::max(1, page));
        case Scroll::To:
            return ClampFirstRow(to);
    }
    return firstRow;
}

QImage LibraryObjectPicture(const CObjectCtl& root, const CNode* library) {
    QImage image(LibViewGrid::kCell, LibViewGrid::kCell, QImage::Format_RGB32);
    image.fill(QColor(0, 155, 155));
    RECT r;
    root.GetRect(r);
    // The height is taken as an absolute value because top may be above or below bottom in a
    // system with y up.
    const int w = r.right - r.left, h = std::abs(r.bottom - r.top);
    if (w <= 0 || h <= 0) return image;
    PainterDC dc(&image);
    if (library) dc.SelectPalette(library->Palette());
    // The larger side fills the cell, y up, the figure centred.
    const int side = std::max(w, h);
    dc.SetMapMode(MM_ISOTROPIC);
    // In isotropic mode the window extent has to be set before the viewport extent, because the
    // latter is adjusted to keep the scale equal on both axes. The negative height turns y
    // upwards.
    dc.SetWindowExt(side, side);
    dc.SetViewportExt(LibViewGrid::kCell, -LibViewGrid::kCell);
    // The shorter side gets half the difference as margin at each end. For left 100, right 300,
    // top 150, bottom 50 the side is 200 and the origin (100, 200), so y runs from 200 down to 0
    // and the figure fills 150 to 50.
    dc.SetWindowOrg(std::min(r.left, r.right) - (side - w) / 2,
                    std::max(r.top, r.bottom) + (side - h) / 2);
    dc.SetViewportOrg(0, 0);
    dc.SetBkMode(TRANSPARENT);
    CItemPainter* painter = root.Context().Painter();
    if (!painter) return image;
    // Declared after dc, so the scope ends before the dc it refers to is destroyed.
    CItemPainter::DCScope scope(*painter, &dc);
    // The painter belongs to the object's context and not to this picture, so its drawing mode is
    // put back afterwards.
    const int previousMode = painter->DrawingMode();
    painter->SetDrawingMode(kDrawingModeFullRepaint);
    const_cast<CObjectCtl&>(root).Draw(&dc, nullptr);
    painter->SetDrawingMode(previousMode);
    return image;
}

// ----- the grid widget -----

CLibView::CLibView(std::vector<const CObjectCtl*> roots, const CNode* library, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_roots(std::move(roots)),
      m_library(library),
      m_pictures(m_roots.size()) {
    // m_pictures starts with one null image per root; a null image means not drawn yet.
    m_grid.cells = int(m_roots.size());
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(1);
    // Rows and pages move through the grid's one clamp.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        LibViewGrid::Scroll request;
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                request = LibViewGrid::Scroll::LineUp;
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                request = LibViewGrid::Scroll::LineDown;
                break;
            case QAbstractSlider::SliderPageStepSub:
                request = LibViewGrid::Scroll::PageUp;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                request = LibViewGrid::Scroll::PageDown;
                break;
            default:
                // Dragging and the remaining actions keep the position the bar has worked out
                // itself.
                return;
        }
        // Qt emits actionTriggered before the slider position becomes the value, so the row set
        // here replaces the bar's own step. The change of value then arrives in scrollContentsBy.
        verticalScrollBar()->setSliderPosition(m_grid.Scrolled(request));
    });
}

void CLibView::Relayout() {
    m_grid.Layout(viewport()->width(), viewport()->height());
    QScrollBar* bar = verticalScrollBar();
    // Layout has put the grid back to its first row, so a resize returns to the top; the range is
    // set first because it bounds the value.
    bar->setRange(0, m_grid.MaxFirstRow());
    bar->setPageStep(m_grid.page);
    bar->setValue(0);
    viewport()->update();
}

void CLibView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    Relayout();
}

void CLibView::scrollContentsBy(int, int) {
    // The bar's range is the grid's one clamp, so line and page requests
    // end at the same row.
    m_grid.firstRow = m_grid.Scrolled(LibViewGrid::Scroll::To, verticalScrollBar()->value());
    viewport()->update();
}

void CLibView::Select(int index) {
    // -1 is accepted and clears the selection; an index out of range or unchanged does nothing,
    // not even a repaint.
    if (index < -1 || index >= m_grid.cells || index == m_selected) return;
    m_selected = index;
    viewport()->update();
}

QString CLibView::NameAt(QPoint at) const {
    const int index = m_grid.HitTest(at.x(), at.y());
    if (index < 0) return {};
    const CObjectCtl* root = m_roots[size_t(index)];
    const auto* screen = dynamic_cast<const CScreen*>(root->OwningScreen());
    // The screen's name comes first; the root's pattern name serves when its owner is not a
    // CScreen.
    return screen ? screen->Name() : root->PatternName();
}

void CLibView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(0, 155, 155));
    for (int i = 0; i < m_grid.cells; ++i) {
        const QRect cell = m_grid.CellRect(i);
        // Cells out of view are passed over before their picture is made, so a large library is
        // drawn bit by bit as the user scrolls.
        if (!cell.intersects(viewport()->rect())) continue;
        // Each object is drawn once, into its picture, on its first paint.
        QImage& picture = m_pictures[size_t(i)];
        if (picture.isNull()) picture = LibraryObjectPicture(*m_roots[size_t(i)], m_library);
        painter.drawImage(cell.topLeft(), picture);
    }
    if (m_selected >= 0) {
        QPen pen(Qt::white, LibViewGrid::kFrameWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_grid.FrameRect(m_selected));
    }
}

void CLibView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The viewport's events come here in its own coordinates.
    const QPoint at = e->position().toPoint();
    const int index = m_grid.HitTest(at.x(), at.y());
    if (index >= 0) Select(index);
}

void CLibView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The viewport's events come here in its own coordinates.
    const QPoint at = e->position().toPoint();
    const int index = m_grid.HitTest(at.x(), at.y());
    if (index >= 0) {
        // The selection is set before the signal, because the dialog closes on Chosen and its
        // caller then reads Selected().
        Select(index);
        emit Chosen();
    } else {
        emit Cancelled();
    }
}

bool CLibView::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString name = NameAt(help->pos());
        if (name.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), name, viewport(), m_grid.CellRect(
                                   m_grid.HitTest(help->pos().x(), help->pos().y())));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

// ----- the dialog -----

void CLibPreviewDlg::SetObjects(std::vector<const CObjectCtl*> list, const CNode* node, int first) {
    roots = std::move(list);
    library = node;
    // An index outside the list becomes -1, so the grid opens with nothing selected.
    selected = first >= 0 && first < int(roots.size()) ? first : -1;
}

bool CLibPreviewDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(library ? library->Name() : QString());
    auto* column = new QVBoxLayout(&dialog);
    auto* grid = new CLibView(roots, library, &dialog);
    grid->setObjectName(QString::number(kGrid));
    grid->Select(selected);
    column->addWidget(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(grid, &CLibView::Chosen, &dialog, &QDialog::accept);
    QObject::connect(grid, &CLibView::Cancelled, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog.resize(5 * LibViewGrid::kPitch + 40, 3 * LibViewGrid::kPitch + 80);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Read while the dialog, which owns the grid, still exists. After a cancel the member keeps
    // the initial selection; after OK it can still be -1 when no cell was picked.
    selected = grid->Selected();
    return true;
}
