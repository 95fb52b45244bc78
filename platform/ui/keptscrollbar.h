#pragma once
// A scroll bar that paints the picture of its last painting again while
// nothing it is painted from has changed. Fusion paints a bar with
// gradients at some 0.2 to 0.5 ms a paint, and a window shown again, or
// uncovered, paints its bars whole although they look as before. The
// picture is painted with the option the bar paints itself with, through
// the same style, and used only where the style covered every pixel, so it
// holds the bar's own pixels. While the mouse is over the bar or holds it,
// the bar paints itself (its parts light up and sink then).

#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>

class CKeptScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit CKeptScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Off, every paint is the bar's own (for tests comparing the two).
    static void SetKeeping(bool on);
    // How many paints took the kept picture, since the program started.
    static int KeptPaints();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the picture was painted from.
    struct Key {
        QSize size;
        int state = 0;
        int direction = 0;
        qint64 palette = 0;
        int colourGroup = 0;
        int minimum = 0, maximum = 0, position = 0, value = 0, singleStep = 0, pageStep = 0;
        bool upsideDown = false;
        int orientation = 0;
        const QStyle* style = nullptr;
        int format = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };

    QImage m_picture;
    Key m_key;
};
