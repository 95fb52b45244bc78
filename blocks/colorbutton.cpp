/*
 * Lets the user pick a palette index and shows it as a filled picture on a button.
 * CStyleColorButton::ChooseColor runs CSelectColorDlg through the prompts, and the dialog puts a
 * CPalView on screen that paints and hit-tests its cells with a PalViewGrid. Dialog and swatch
 * share one PalViewRecord, so a click changes the dialog's result at once and Cancel has to put
 * the old index back. After OK the button takes the index, repaints its picture and queues
 * ColorChosen.
 */
#include "blocks/colorbutton.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "blocks/styleblock.h"
#include "platform/core/colorref.h"
#include "platform/gdi/cdc.h"
#include "platform/ui/stringtable.h"

// ----- the grid -----

PalViewGrid::PalViewGrid(int count, QSize client) {
    // An empty palette leaves columns and rows at 0, which Valid() reports.
    if (count <= 0) return;
    // The root is cut to an integer: 256 colours give 16 columns and 16 rows, and a client 300
    // pixels wide gives cells 18.75 wide.
    m_columns = int(std::sqrt(double(count)));
    if (m_columns <= 0) return;
    m_rows = count / m_columns;
    m_w = double(client.width()) / m_columns;
    m_h = double(client.height()) / std::max(1, m_rows);
}

// A cell's right bound comes from the formula of its neighbour's left one, so rounding leaves no
// gaps: with cells 18.75 wide, column 0 covers pixels 0 to 17 and column 1 covers 18 to 36. The
// corners of a QRect are inclusive, hence the - 1.
QRect PalViewGrid::CellRect(int index) const {
    if (!Valid()) return {};
    const int r = index / m_columns, c = index % m_columns;
    const int left = int(c * m_w), right = int((c + 1) * m_w);
    const int top = int(r * m_h), bottom = int((r + 1) * m_h);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int PalViewGrid::IndexAt(int x, int y) const {
    if (!Valid() || m_w <= 0 || m_h <= 0) return 0;
    // Left of or above the grid truncates towards its first cells: outside.
    if (x < 0 || y < 0) return -1;
    const int c = int(x / m_w), r = int(y / m_h);
    if (c >= m_columns || r >= m_rows) return -1;
    return r * m_columns + c;
}

QRgb PaletteColor(const PaletteRef& palette, int index) {
    if (!palette || index < 0 || size_t(index) >= palette->colors.size())
        return qRgb(255, 255, 255);
    // COLORREF has red in its low byte and QRgb has blue there, so the channels are moved one by
    // one.
    const COLORREF c = palette->colors[size_t(index)];
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// ----- the swatch -----

CPalView::CPalView(PalViewRecord& record, QWidget* parent) : QWidget(parent), m_record(record) {
    setObjectName(QString::number(kControlId));
    setMinimumSize(256, 256);
}

void CPalView::paintEvent(QPaintEvent*) {
    if (!m_record.palette || m_record.count <= 0) return;
    const PalViewGrid grid(m_record.count, size());
    if (!grid.Valid()) return;
    QPainter p(this);
    for (int i = 0; i < grid.Rows() * grid.Columns(); ++i)
        p.fillRect(grid.CellRect(i), i < m_record.count ? QColor(PaletteColor(m_record.palette, i))
                                                        : QColor(Qt::white));
    // The focus frame of the chosen cell, drawn inverted like a focus rect.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // White XORed onto a pixel gives its complement, so the frame needs no colour of its own.
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    // A one pixel pen draws one pixel past the rectangle's width and height; the adjustment keeps
    // the frame inside its cell.
    p.drawRect(grid.CellRect(m_record.selected).adjusted(0, 0, -1, -1));
}

void CPalView::Select(const QPoint& p) {
    if (!m_record.palette || m_record.count <= 0) return;
    const PalViewGrid grid(m_record.count, size());
    if (!grid.Valid()) return;
    const int index = grid.IndexAt(p.x(), p.y());
    // Only cells of the palette can be chosen.
    if (index < 0 || index >= m_record.count) return;
    m_record.selected = index;
    update();
}

void CPalView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Select(event->position().toPoint());
}

void CPalView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The choice is stored before Confirmed is emitted, as that signal closes the dialog with the
    // record as its result.
    Select(event->position().toPoint());
    emit Confirmed();
}

// ----- the dialog -----

CSelectColorDlg::CSelectColorDlg(PaletteRef palette, uint16_t colour) {
    m_record.palette = std::move(palette);
    m_record.selected = colour;
}

bool CSelectColorDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(UiText(u"Select a color"));
    auto* layout = new QVBoxLayout(&dialog);
    // Clicks write straight into m_record, so the index is kept here for Cancel.
    const int before = m_record.selected;
    auto* swatch = new CPalView(m_record, &dialog);
    layout->addWidget(swatch, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(swatch, &CPalView::Confirmed, &dialog, &QDialog::accept);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (!ok) m_record.selected = before;
    return ok;
}

// ----- the button -----

CStyleColorButton::CStyleColorButton(int controlId, QWidget* parent)
    : QPushButton(parent), m_controlId(controlId) {
    setObjectName(QString::number(controlId));
}

bool CStyleColorButton::ChooseColor(const PaletteRef& palette, IPrompts& prompts) {
    CSelectColorDlg dialog(palette, m_color);
    if (!prompts.RunModal(dialog)) return false;
    m_color = uint16_t(dialog.Selected());
    PaintSwatch(palette);
    // Posted, as the parent learns of it after the dialog has gone.
    QMetaObject::invokeMethod(
        this, [this, colour = m_color] { emit ColorChosen(m_controlId, colour); },
        Qt::QueuedConnection);
    // Color() already returns the new index here, while ColorChosen follows from the event loop
    // with its own copy of the colour.
    return true;
}

void CStyleColorButton::PaintSwatch(const PaletteRef& palette) {
    if (!palette) return;
    QImage image = ButtonBitmap(this);
    if (image.isNull()) return;
    // fill() works on this local image only, so the result must be handed back to the button.
    image.fill(QColor(PaletteColor(palette, m_color)));
    SetButtonImage(this, image);
}
