/*
 * Shows a popup grid of small images and reports the one picked. PopupGridState does the layout,
 * hit testing and key handling without touching a widget; CPopupGrid feeds it Qt events and paints
 * the result. Open sets up the cells, places the window on the screen and shows it, then mouse and
 * arrow keys move one shared hot cell. A click or a confirming key hides the popup and sends the
 * id of that cell with the id of the control it was opened for.
 */
#include "shell/popupgrid.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <algorithm>

#include "platform/ui/icons.h"

// ----- PopupGridState -----

bool PopupGridState::Setup(std::vector<uint16_t> cells, int rows, QSize cellSize) {
    // An old hot index could point past the new cells, so it is dropped first.
    m_hot = -1;
    if (cells.size() > size_t(kMaxCells)) cells.resize(kMaxCells);
    m_cells = std::move(cells);
    m_rows = std::max(1, rows);
    m_cell = cellSize;
    const int count = Count();
    // Rounds up, so that all cells fit: 10 cells in 3 rows make 4 columns, with 2 cells in the
    // last row.
    m_columns = count / m_rows + (count % m_rows ? 1 : 0);
    return count > 0 && !cellSize.isEmpty();
}

// There is one gap more than there are cells each way, as gaps also run along both edges: 4
// columns of 24 pixels need 96 + 5 * kGap + 2 * kBorder.
QSize PopupGridState::WindowSize() const {
    return QSize(m_columns * (m_cell.width() + kGap) + kGap + 2 * kBorder,
                 m_rows * (m_cell.height() + kGap) + kGap + 2 * kBorder);
}

// Cells run along the rows: with 4 columns, index 5 is column 1 of row 1. An index outside the
// grid gives an empty rectangle, which paintEvent takes as no frame to draw.
QRect PopupGridState::CellRect(int index) const {
    if (index < 0 || index >= Count() || m_columns <= 0) return {};
    const int c = index % m_columns;
    const int r = index / m_columns;
    return QRect(kBorder + c * (m_cell.width() + kGap) + kGap,
                 kBorder + r * (m_cell.height() + kGap) + kGap, m_cell.width(), m_cell.height());
}

// A point on a gap or the border belongs to no cell and gives -1.
int PopupGridState::CellAt(const QPoint& p) const {
    for (int i = 0; i < Count(); ++i)
        if (CellRect(i).contains(p)) return i;
    return -1;
}

// Answers true only when the hot cell changed, which spares a repaint for moves inside one cell.
// Moving onto a gap clears it.
bool PopupGridState::MouseMove(const QPoint& p) {
    const int hot = CellAt(p);
    if (hot == m_hot) return false;
    m_hot = hot;
    return true;
}

// The hot cell is taken from the click itself, so a press needs no mouse move before it, and one
// on a gap chooses nothing.
std::optional<uint16_t> PopupGridState::Press(const QPoint& p) {
    m_hot = CellAt(p);
    return HotId();
}

std::optional<uint16_t> PopupGridState::HotId() const {
    if (m_hot < 0 || m_hot >= Count()) return std::nullopt;
    return m_cells[size_t(m_hot)];
}

PopupGridState::Key PopupGridState::KeyPress(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Escape:
            return Key::Cancel;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            return HotId() ? Key::Choose : Key::None;
        default:
            break;
    }
    // An empty grid has no columns, so this return also protects the division below. Escape is
    // handled earlier and works regardless.
    if (Count() == 0) return Key::None;
    // With nothing hot yet, the first arrow key only marks cell 0, whichever direction it has.
    if (m_hot < 0) {
        if (qtKey == Qt::Key_Left || qtKey == Qt::Key_Right || qtKey == Qt::Key_Up ||
            qtKey == Qt::Key_Down)
            m_hot = 0;
        return Key::None;
    }
    int c = m_hot % m_columns, r = m_hot / m_columns;
    switch (qtKey) {
        case Qt::Key_Left:
            c = std::max(0, c - 1);
            break;
        case Qt::Key_Right:
            c = std::min(m_columns - 1, c + 1);
            break;
        case Qt::Key_Up:
            r = std::max(0, r - 1);
            break;
        case Qt::Key_Down:
            r = std::min(m_rows - 1, r + 1);
            break;
        default:
            return Key::None;
    }
    // The last row may be short: stay on its last cell.
    m_hot = std::min(r * m_columns + c, Count() - 1);
    return Key::None;
}

// Left and top are corrected after right and bottom, so a rectangle larger than the display keeps
// its upper left corner in view. On a display ending at x = 1919, a 200 wide popup wanted at 1900
// moves to 1720.
QRect PopupGridState::FitOnDisplay(const QRect& wanted, const QRect& display) {
    QRect r = wanted;
    if (r.right() > display.right()) r.moveRight(display.right());
    if (r.left() < display.left()) r.moveLeft(display.left());
    if (r.bottom() > display.bottom()) r.moveBottom(display.bottom());
    if (r.top() < display.top()) r.moveTop(display.top());
    return r;
}

QRect PopupGridState::PlaceAtButton(QSize size, const QRect& button, bool below,
                                    const QRect& window) {
    // QRect's right and bottom are the last pixels inside, so one more pixel puts the popup
    // directly beside the button: for a button over 100 to 119 it starts at 120.
    QRect r(below ? button.bottomLeft() + QPoint(0, 1) : button.topRight() + QPoint(1, 0), size);
    // A popup opened sideways that would cross the window's right edge flips to the left of the
    // button.
    if (!below && window.isValid() && r.right() > window.right()) r.moveRight(button.left() - 1);
    // A popup larger than the window is not pushed into it; ShowAt still fits it to the screen.
    if (window.isValid() && size.width() <= window.width() && size.height() <= window.height())
        r = FitOnDisplay(r, window);
    return r;
}

// ----- CPopupGrid -----

CPopupGrid::CPopupGrid(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("CPopupGrid"));
    // Without tracking, Qt sends moves only while a button is down, and the hot cell would not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_images = [](uint16_t id) { return RenderBitmap(id, 24); };
}

QImage CPopupGrid::CellImage(uint16_t id) const {
    return m_images ? m_images(id) : QImage();
}

bool CPopupGrid::Setup(uint16_t controlId, std::vector<uint16_t> cells, int rows) {
    if (isVisible()) hide();
    if (cells.empty()) return false;
    // The first image sets the cell size for the whole grid, and it must be fetched before cells
    // is moved away. If it is null the call fails and the earlier cells and control id stay,
    // though an open popup has already been hidden.
    const QImage first = CellImage(cells.front());
    if (first.isNull() || !m_state.Setup(std::move(cells), rows, first.size())) return false;
    m_controlId = controlId;
    return true;
}

void CPopupGrid::ShowAt(QRect wanted) {
    const QScreen* screen = QGuiApplication::screenAt(wanted.topLeft());
    // The screen is chosen by the upper left corner; a corner outside every screen falls back to
    // the primary one.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) wanted = PopupGridState::FitOnDisplay(wanted, screen->geometry());
    setGeometry(wanted);
    show();
    setFocus(Qt::PopupFocusReason);
}

bool CPopupGrid::Open(uint16_t controlId, std::vector<uint16_t> cells, int rows,
                      const QPoint& topLeft) {
    if (!Setup(controlId, std::move(cells), rows)) return false;
    ShowAt(QRect(topLeft, m_state.WindowSize()));
    return true;
}

bool CPopupGrid::Open(uint16_t controlId, std::vector<uint16_t> cells, int rows,
                      const QRect& button, bool below, const QRect& window) {
    if (!Setup(controlId, std::move(cells), rows)) return false;
    // The size is asked for only after Setup, since it depends on the new cells.
    ShowAt(PopupGridState::PlaceAtButton(m_state.WindowSize(), button, below, window));
    return true;
}

void CPopupGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.button());
    // A raised dialog frame.
    p.setPen(pal.light().color());
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(pal.dark().color());
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    for (int i = 0; i < m_state.Count(); ++i) {
        const QRect cell = m_state.CellRect(i);
        const QImage image = CellImage(m_state.Cells()[size_t(i)]);
        if (image.isNull()) continue;
        if (image.size() == QSize(8, 8)) {
            // A fill pattern: repeated over the whole cell.
            p.setBrushOrigin(cell.topLeft());
            p.fillRect(cell, QBrush(image));
        } else {
            // Only the upper left part up to the cell size is used, so an image larger than the
            // first one is cropped, not shrunk.
            p.drawImage(cell, image, QRect(QPoint(0, 0), m_state.CellSize()));
        }
    }
    const QRect framed = m_state.CellRect(m_state.FramedCell());
    if (!framed.isEmpty()) {
        // A sunken frame 3 pixels outside the cell.
        const QRect f = framed.adjusted(-3, -3, 2, 2);
        // Dark above and left with light below and right is the reverse of the outer frame, which
        // makes the cell look pressed in.
        p.setPen(pal.shadow().color());
        p.drawLine(f.topRight(), f.topLeft());
        p.drawLine(f.topLeft(), f.bottomLeft());
        p.setPen(pal.light().color());
        p.drawLine(f.bottomLeft(), f.bottomRight());
        p.drawLine(f.bottomRight(), f.topRight());
    }
}

void CPopupGrid::mouseMoveEvent(QMouseEvent* event) {
    if (m_state.MouseMove(event->position().toPoint())) update();
}

void CPopupGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (!rect().contains(p)) {
        // A click elsewhere closes the picker without a choice.
        hide();
        return;
    }
    // Other buttons inside the popup are ignored and leave it open.
    if (event->button() != Qt::LeftButton) return;
    if (const auto id = m_state.Press(p)) Choose(*id);
}

void CPopupGrid::keyPressEvent(QKeyEvent* event) {
    switch (m_state.KeyPress(event->key())) {
        case PopupGridState::Key::Cancel:
            hide();
            return;
        case PopupGridState::Key::Choose:
            if (const auto id = m_state.HotId()) Choose(*id);
            return;
        case PopupGridState::Key::None:
            // None also covers arrow keys that moved the hot cell, so the grid is repainted each
            // time.
            update();
            return;
    }
}

bool CPopupGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int cell = m_state.CellAt(help->pos());
        const QString text =
            m_texts && cell >= 0 ? m_texts(m_state.Cells()[size_t(cell)]) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this, m_state.CellRect(cell));
        return true;
    }
    return QWidget::event(event);
}

void CPopupGrid::Choose(uint16_t id) {
    // The control id is copied and the popup hidden before the signal, so a receiver may open the
    // grid again for another control without changing what is reported here.
    const uint16_t control = m_controlId;
    hide();
    emit Chosen(control, id);
}
