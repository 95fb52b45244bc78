#pragma once
// The preview of a library's objects: a grid of 64 x 64 pictures, one per
// object in tree order, from which the user picks one. LibViewGrid is the
// grid's geometry without a widget; CLibPreviewDlg the dialog.

#include <QAbstractScrollArea>
#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

#include "platform/ui/prompts.h"

class CNode;
class CObjectCtl;

struct LibViewGrid {
    static constexpr int kCell = 64;
    static constexpr int kGap = 5;
    static constexpr int kPitch = kCell + kGap;
    // The selection frame: 5 pixels wide, around the cell and its gap.
    static constexpr int kFrameWidth = 5;
    static constexpr int kFrameInset = 2;
    static constexpr int kFrameSide = 70;

    int cells = 0;
    int columns = 0;
    int rows = 0;
    // Whole rows the client shows (at least 1 once laid out).
    int page = 1;
    int firstRow = 0;

    // Columns as many as fit in the width (at least 1, at most the cells),
    // rows enough for every cell, the first row shown the first; nothing
    // changes for an empty client.
    void Layout(int width, int height);
    // The cell under a client point; -1 over empty space (below the last
    // cell of a part-filled row, right of the last column).
    int HitTest(int x, int y) const;
    // Where a cell's picture and its selection frame lie in the client.
    QRect CellRect(int index) const;
    QRect FrameRect(int index) const;

    enum class Scroll { LineUp, LineDown, PageUp, PageDown, To };
    // The one clamp of every scroll: from the first row to the row that
    // shows the last row at the bottom.
    int MaxFirstRow() const;
    int ClampFirstRow(int row) const;
    // The first row after a scroll request (To: to the row given); the
    // request moves by a row or a page within the clamp.
    int Scrolled(Scroll request, int to = 0) const;
};

// The picture of an object's root drawn into a cell, its rectangle fitted
// and centred; only the background for an empty rectangle.
QImage LibraryObjectPicture(const CObjectCtl& root, const CNode* library);

// The grid of a library's objects: pictures made on first paint and kept,
// a vertical scroll bar by rows, the selected cell framed, the object's
// name as the tooltip. A double click on a cell chooses it, on empty
// space cancels.
class CLibView : public QAbstractScrollArea {
    Q_OBJECT
public:
    CLibView(std::vector<const CObjectCtl*> roots, const CNode* library, QWidget* parent);
    const LibViewGrid& Grid() const { return m_grid; }
    int Selected() const { return m_selected; }
    void Select(int index);
    // The object's name under a client point; empty over empty space.
    QString NameAt(QPoint at) const;

signals:
    void Chosen();
    void Cancelled();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Relayout();

    std::vector<const CObjectCtl*> m_roots;
    const CNode* m_library;
    std::vector<QImage> m_pictures;
    LibViewGrid m_grid;
    int m_selected = -1;
};

class CLibPreviewDlg : public IModalDialog {
public:
    static constexpr int kGrid = 2363;
    // roots: the library's objects in tree order (observed); first: the
    // object selected at the start, -1 for none.
    void SetObjects(std::vector<const CObjectCtl*> roots, const CNode* library, int first);
    QString DialogName() const override { return QStringLiteral("CLibPreviewDlg"); }
    bool ExecWidget(QWidget* parent) override;

    std::vector<const CObjectCtl*> roots;
    const CNode* library = nullptr;
    // The chosen object; -1 for none.
    int selected = -1;
};
