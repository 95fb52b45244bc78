#pragma once
// The animation window of a Video form: it shows an AVI clip's first frame
// and plays the clip at its frame rate, a number of times or until it is
// stopped, telling its form when playing starts and when it stops. The
// window takes no mouse input: clicks on it go to the view under it.
//
// The frames are shown by an opaque child window covering the part of the
// window the frame fills, so that a new frame repaints that rectangle alone:
// neither the border nor the view under the window.

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "items/itemcontext.h"

class CAviClip;
class CWinCtl;

class CAnimateWnd : public QWidget {
    Q_OBJECT
public:
    CAnimateWnd(WindowId id, WindowId owner, QWidget* parent, CWinCtl& form, bool border);
    ~CAnimateWnd() override;

    WindowId Id() const { return m_id; }
    WindowId Owner() const { return m_owner; }
    // The form has let the window go: it reports nothing more.
    void Detach() { m_form = nullptr; }

    // The clip file, its first frame shown; an empty path closes the clip.
    bool Open(const QString& path, QString* error);
    bool HasClip() const { return m_clip != nullptr; }
    // From the first frame, repeat times (-1: until stopped).
    void Play(int repeat);
    void Stop(bool rewind);
    bool IsPlaying() const { return m_playing; }
    // The frame shown; null without a clip.
    const QImage& Frame() const { return m_frame; }
    // Frames shown since the clip was opened (tests follow the playing).
    int FramesShown() const { return m_framesShown; }
    // The next frame while playing, as the frame timer shows it.
    void ShowNextFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Picture;
    bool ShowFirstFrame();
    // The picture window placed over the frame's part of the window, and the
    // frame repainted.
    void FrameChanged();
    void Finish();

    WindowId m_id;
    WindowId m_owner;
    CWinCtl* m_form;  // observed; the form destroys its window before it goes
    bool m_border;
    std::unique_ptr<CAviClip> m_clip;
    QImage m_frame;
    Picture* m_picture;  // a child
    QTimer m_timer;
    int m_repeat = 0;
    bool m_playing = false;
    int m_framesShown = 0;
};
