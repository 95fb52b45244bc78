/*
 * Shows an AVI clip in a child widget and steps through it on a timer. Open decodes the first
 * frame; Play shows that frame again and starts the timer, whose ticks decode the following frames
 * into m_frame. Each new frame goes through FrameChanged, which fits the picture widget to it and
 * has it repainted. Finish tells the form that playing ended, whether through Stop or at the end
 * of the last pass.
 */
#include "shell/animatewnd.h"

#include <qdrawutil.h>

#include <QPaintEvent>
#include <QPainter>

#include "items/winctl.h"
#include "platform/avi/aviclip.h"

// Paints every pixel it covers from the frame, which is in the format of
// the window's backing store, so Qt draws nothing under it and converts
// nothing.
class CAnimateWnd::Picture : public QWidget {
public:
    explicit Picture(CAnimateWnd& window) : QWidget(&window), m_window(window) {
        setObjectName(QStringLiteral("AnimationPicture"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const QRect r = event->rect();
        // The picture's top left corner is also the frame's, so one rectangle serves as target and
        // source and nothing is scaled.
        p.drawImage(r.topLeft(), m_window.m_frame, r);
    }

private:
    CAnimateWnd& m_window;
};

CAnimateWnd::CAnimateWnd(WindowId id, WindowId owner, QWidget* parent, CWinCtl& form, bool border)
    : QWidget(parent),
      m_id(id),
      m_owner(owner),
      m_form(&form),
      m_border(border),
      m_picture(new Picture(*this)) {
    setObjectName(QStringLiteral("AnimationWindow"));
    // Transparent: the view shows where the clip has no frame.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CAnimateWnd::ShowNextFrame);
}

CAnimateWnd::~CAnimateWnd() = default;

bool CAnimateWnd::Open(const QString& path, QString* error) {
    m_timer.stop();
    m_playing = false;
    m_clip.reset();
    m_frame = QImage();
    if (!path.isEmpty()) {
        m_clip = CAviClip::OpenFile(path, error);
        if (m_clip && !ShowFirstFrame()) {
            if (error) *error = QStringLiteral("its first frame cannot be decoded");
            m_clip.reset();
        }
    }
    FrameChanged();
    // Having no clip is a success only when the path was empty, which is the way to close one.
    return m_clip != nullptr || path.isEmpty();
}

bool CAnimateWnd::ShowFirstFrame() {
    if (!m_clip || !m_clip->Rewind()) return false;
    if (!m_clip->NextImage(m_frame)) {
        m_frame = QImage();
        return false;
    }
    ++m_framesShown;
    FrameChanged();
    return true;
}

void CAnimateWnd::Play(int repeat) {
    if (!m_clip || repeat == 0) return;
    m_timer.stop();
    if (!ShowFirstFrame()) return;
    m_repeat = repeat;
    m_playing = true;
    // A zero interval would fire on every turn of the event loop, so the timer waits at least 1
    // ms.
    m_timer.start(int(std::max<uint32_t>(1, m_clip->FrameTimeMs())));
    if (m_form) m_form->OnWindowEvent(CWinCtl::WindowEvent::ClipStarted);
}

void CAnimateWnd::ShowNextFrame() {
    if (!m_clip || !m_playing) return;
    // Decoded into the frame shown: the last frame stays when there is none.
    QImage next = std::move(m_frame);
    bool shown = m_clip->NextImage(next);
    if (!shown) {
        // The end of one pass: again from the start while passes are left.
        if (m_repeat > 0) --m_repeat;
        // With a repeat of 2, the first end of the clip counts down to 1 and rewinds, the second
        // reaches 0 and finishes. A repeat of -1 is not counted down, so it rewinds each time.
        if (m_repeat != 0 && m_clip->Rewind()) shown = m_clip->NextImage(next);
    }
    m_frame = std::move(next);
    if (!shown) {
        Finish();
        return;
    }
    ++m_framesShown;
    FrameChanged();
}

void CAnimateWnd::FrameChanged() {
    const int edge = m_border ? kChildWindowBorder : 0;
    const QRect inside = rect().adjusted(edge, edge, -edge, -edge);
    // The frame is cut, not scaled: without a border, a 160x60 frame in a 100x80 window shows its
    // left 100x60.
    const QRect shown = QRect(inside.topLeft(), m_frame.size()) & inside;
    if (m_frame.isNull() || shown.isEmpty()) {
        m_picture->hide();
        return;
    }
    if (m_picture->geometry() != shown) m_picture->setGeometry(shown);
    m_picture->show();
    m_picture->update();
}

void CAnimateWnd::Finish() {
    m_timer.stop();
    if (!m_playing) return;
    // Cleared before the form is told, so that a Stop made from its handler finds nothing to
    // finish and sends no second notice.
    m_playing = false;
    if (m_form) m_form->OnWindowEvent(CWinCtl::WindowEvent::ClipStopped);
}

void CAnimateWnd::Stop(bool rewind) {
    Finish();
    if (rewind) ShowFirstFrame();
}

void CAnimateWnd::resizeEvent(QResizeEvent*) {
    FrameChanged();
}

void CAnimateWnd::paintEvent(QPaintEvent*) {
    if (!m_border) return;
    QPainter p(this);
    qDrawShadePanel(&p, rect(), palette(), true, kChildWindowBorder);
}
