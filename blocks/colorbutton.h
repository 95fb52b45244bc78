#pragma once
// Picking palette colours in the style blocks: the colour button (named
// apart from the settings dialogs' simpler CColorButton of project/) shows
// one palette index as the fill of its picture, knows its control id and
// opens the "Select a color" dialog; the dialog shows the 256 colours of a
// palette in a swatch of cells, a click selects one and a double click
// confirms it.

#include <QPushButton>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <memory>

#include "platform/ui/prompts.h"

struct CPalette;
using PaletteRef = std::shared_ptr<const CPalette>;

// The swatch's record, shared by the dialog and its swatch.
struct PalViewRecord {
    int count = 256;
    PaletteRef palette;
    int selected = 0;
};

// The grid of a swatch: columns the integer square root of the count, rows
// count / columns; cells of fractional size with truncated bounds.
class PalViewGrid {
public:
    PalViewGrid(int count, QSize client);
    bool Valid() const { return m_columns > 0 && m_rows > 0; }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    // Cell of an index (row index / columns, column index % columns).
    QRect CellRect(int index) const;
    // The index of the cell under a point; -1 beside the grid.
    int IndexAt(int x, int y) const;

private:
    int m_columns = 0;
    int m_rows = 0;
    double m_w = 0;
    double m_h = 0;
};

// The colour of a palette index; white without a palette or beyond it.
QRgb PaletteColor(const PaletteRef& palette, int index);

// The swatch window.
class CPalView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 1033;
    CPalView(PalViewRecord& record, QWidget* parent = nullptr);
    const PalViewRecord& Record() const { return m_record; }

signals:
    // A double click chose the colour.
    void Confirmed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Select(const QPoint& p);
    PalViewRecord& m_record;
};

// The modal "Select a color" dialog (its state is the record).
class CSelectColorDlg : public IModalDialog {
public:
    CSelectColorDlg(PaletteRef palette, uint16_t colour);
    QString DialogName() const override { return QStringLiteral("CSelectColorDlg"); }
    bool ExecWidget(QWidget* parent) override;
    PalViewRecord& Record() { return m_record; }
    int Selected() const { return m_record.selected; }

private:
    PalViewRecord m_record;
};

class CStyleColorButton : public QPushButton {
    Q_OBJECT
public:
    CStyleColorButton(int controlId, QWidget* parent = nullptr);
    int ControlId() const { return m_controlId; }
    uint16_t Color() const { return m_color; }
    void SetColor(uint16_t colour) { m_color = colour; }
    // Opens the colour dialog; on OK the colour is taken, the swatch
    // repainted and ColorChosen queued to the parent. False on Cancel.
    bool ChooseColor(const PaletteRef& palette, IPrompts& prompts);
    // Fills the button's picture with the colour; nothing without a
    // palette or a picture.
    void PaintSwatch(const PaletteRef& palette);

signals:
    void ColorChosen(int controlId, uint16_t colour);

private:
    int m_controlId;
    uint16_t m_color = 0;
};
