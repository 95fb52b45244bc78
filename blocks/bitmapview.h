#pragma once
// A small scrollable pane that shows a bitmap at its natural size, used as
// the preview of the bitmap picker. Sending a new bitmap starts again at
// the top-left corner. The pane keeps a shared copy of the picture, so the
// sender may drop its own at any time.
//
// BmpViewAxis is the scrolling of one direction without widgets.

#include <QAbstractScrollArea>
#include <QImage>

struct BmpViewAxis {
    enum Code { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb };

    // The furthest position that line down and page down reach: the bitmap
    // extent plus the other scroll bar's thickness less the client extent.
    int Limit() const { return extent + otherBar - client; }
    // Applies a scroll code; returns the pixels the view moves (old - new
    // position); false in *refused for a line down at the limit.
    int Scroll(Code code, int thumb = 0, bool* refused = nullptr);

    int position = 0;
    int extent = 0;    // bitmap width or height
    int client = 0;    // client width or height
    int otherBar = 0;  // the thickness of the other direction's scroll bar
};

class CBmpView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kShowBitmap = 100;

    explicit CBmpView(QWidget* parent = nullptr);

    // The command of control id 100: shows the bitmap from (0, 0).
    void OnCommand(int controlId, const QImage& bitmap);
    void ShowBitmap(const QImage& bitmap) { OnCommand(kShowBitmap, bitmap); }
    const QImage& Bitmap() const { return m_bitmap; }
    QPoint Position() const { return {m_h.position, m_v.position}; }
    // A scroll code on one axis, as the scroll bars send them.
    void ScrollBy(Qt::Orientation orientation, BmpViewAxis::Code code, int thumb = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateBars();

    QImage m_bitmap;
    BmpViewAxis m_h;
    BmpViewAxis m_v;
    bool m_syncing = false;
};
