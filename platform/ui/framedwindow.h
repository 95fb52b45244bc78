#pragma once
// A framed child window: a child widget that draws a window frame of its
// own (outer frame, caption bar with the window text and its buttons, client
// edge) after a window style, since a child widget gets no frame from the
// window system. The frame and the client area are each drawn into an
// off-screen image; paintEvent only copies them.
//
// Buttons and double clicks on the caption become system commands
// (OnSysCommand), which by default minimise and restore the window; a
// greyed button gives none.

#include <QImage>
#include <QWidget>

#include "platform/core/winstyle.h"

class CFramedChildWindow : public QWidget {
    Q_OBJECT
public:
    enum class Button { None, Minimize, Maximize, Close };

    explicit CFramedChildWindow(QWidget* parent = nullptr);

    // The frame parts and the window text.
    void SetFrameStyle(uint32_t style, uint32_t exStyle);
    const WindowFrameLook& Look() const { return m_look; }
    void SetCaption(const QString& caption);
    const QString& Caption() const { return m_caption; }
    // The active caption colours while set, the inactive ones otherwise.
    void SetActiveLook(bool active);
    // Greys buttons beyond what the style says (a window that takes no close
    // or no maximise).
    void SetCloseEnabled(bool on);
    void SetMaximizeEnabled(bool on);
    bool IsButtonEnabled(Button button) const;

    // The window's size when not minimised, from the size of its client area.
    void SetClientSize(QSize client);
    QSize ClientSize() const { return m_clientSize; }
    // The client area in widget coordinates; empty while minimised.
    QRect ClientRect() const;
    // Minimised: only the caption bar shows, kMinimizedWidth wide, at the same
    // top-left corner.
    void SetMinimized(bool minimized);
    bool IsMinimized() const { return m_minimized; }

    // Where a button is drawn, in widget coordinates; empty when not shown.
    QRect ButtonRect(Button button) const;
    QRect CaptionRect() const;

    // Draws the frame and the client area again.
    void Redraw();
    // Draws the client area again and shows it.
    void RedrawClient();
    const QImage& FrameImage() const { return m_frame; }
    const QImage& ClientImage() const { return m_client; }

protected:
    // The client area's picture; the image has the client size.
    virtual void DrawClient(QImage& image) = 0;
    // SC_MINIMIZE, SC_RESTORE, SC_MAXIMIZE, SC_CLOSE from the caption.
    virtual void OnSysCommand(uint32_t command);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ApplySize();
    void DrawFrame();
    void DrawButton(QPainter& p, Button button, const QRect& r) const;
    Button ButtonAt(QPoint pos) const;

    WindowFrameLook m_look;
    QString m_caption;
    bool m_active = false;
    bool m_closeEnabled = true;
    bool m_maximizeEnabled = true;
    bool m_minimized = false;
    QSize m_clientSize{0, 0};
    Button m_pressed = Button::None;
    QImage m_frame;
    QImage m_client;
};
