#pragma once
// The popup picker: a small window of bitmap cells in a grid from which the
// user picks one with the mouse (or the arrow keys and Enter). A cell's
// bitmap id is also the command id of the value it stands for; a choice is
// reported with the id of the button that opened the picker and closes it,
// Escape or a click elsewhere closes it without one.

#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The picker's state, apart from the window: cells, geometry, hover and keys.
class PopupGridState {
public:
    static constexpr int kMaxCells = 32;
    static constexpr int kGap = 6;
    // The drawn frame of the window, inside its rectangle.
    static constexpr int kBorder = 3;

    enum class Key { None, Choose, Cancel };

    // False without cells or with an empty cell size; more than kMaxCells
    // cells are cut. Rows below 1 count as 1.
    bool Setup(std::vector<uint16_t> cells, int rows, QSize cellSize);

    const std::vector<uint16_t>& Cells() const { return m_cells; }
    int Count() const { return int(m_cells.size()); }
    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    QSize CellSize() const { return m_cell; }

    // The window's size: the cells with their gaps and margins, and the border.
    QSize WindowSize() const;
    // The cell's rectangle in window coordinates; empty for no cell.
    QRect CellRect(int index) const;
    // The cell under a window point, -1 for a gap or outside.
    int CellAt(const QPoint& p) const;

    // The cell under the mouse; the frame shows on it (none over a gap).
    int HotCell() const { return m_hot; }
    int FramedCell() const { return m_hot; }
    // True when the frame moved (the window repaints).
    bool MouseMove(const QPoint& p);
    // The chosen cell's id for a press on a cell; nothing for a gap.
    std::optional<uint16_t> Press(const QPoint& p);
    // Arrows move the hot cell (from the first one when none is hot),
    // Enter and Space choose it, Escape cancels.
    Key KeyPress(int qtKey);
    std::optional<uint16_t> HotId() const;

    // A window rectangle moved, keeping its size, so that it lies on the
    // display: left by what passes the right edge, then right when its left
    // is negative; the same vertically.
    static QRect FitOnDisplay(const QRect& wanted, const QRect& display);
    // Where a window of a size opens at the button that opened it (global
    // rectangles): under it (below) or right of it, and left of it when the
    // window leaves no room on the right; then moved to lie inside the
    // window when it fits there.
    static QRect PlaceAtButton(QSize size, const QRect& button, bool below, const QRect& window);

private:
    std::vector<uint16_t> m_cells;
    int m_rows = 1;
    int m_columns = 0;
    QSize m_cell;
    int m_hot = -1;
};

class CPopupGrid : public QWidget {
    Q_OBJECT
public:
    using ImageProvider = std::function<QImage(uint16_t id)>;
    using TextProvider = std::function<QString(uint16_t id)>;

    explicit CPopupGrid(QWidget* parent = nullptr);

    // Pictures of the cells; by default the compiled-in bitmaps at 24 pixels.
    void SetImageProvider(ImageProvider images) { m_images = std::move(images); }
    // Tooltips of the cells; none by default.
    void SetTooltips(TextProvider texts) { m_texts = std::move(texts); }

    // Shows the picker with its top left corner at a global point (moved
    // onto the display); false when there is nothing to show (no cells, or
    // the first cell has no picture).
    bool Open(uint16_t controlId, std::vector<uint16_t> cells, int rows, const QPoint& topLeft);
    // The same at the button that opens it, kept inside the main window.
    bool Open(uint16_t controlId, std::vector<uint16_t> cells, int rows, const QRect& button,
              bool below, const QRect& window);
    bool IsOpen() const { return isVisible(); }
    uint16_t ControlId() const { return m_controlId; }
    const PopupGridState& State() const { return m_state; }

signals:
    // Once per choice, after the picker closed.
    void Chosen(uint16_t controlId, uint16_t cellId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QImage CellImage(uint16_t id) const;
    void Choose(uint16_t id);
    bool Setup(uint16_t controlId, std::vector<uint16_t> cells, int rows);
    void ShowAt(QRect wanted);

    PopupGridState m_state;
    ImageProvider m_images;
    TextProvider m_texts;
    uint16_t m_controlId = 0;
};
