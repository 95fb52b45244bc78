#include "shell/animatewnd.h"

#include <qdrawutil.h>

#include <QPainter>

#include "items/winctl.h"
#include "platform/avi/aviclip.h"

CAnimateWnd::CAnimateWnd(WindowId id, WindowId owner, QWidget* parent, CWinCtl& form, bool border)
    : QWidget(parent), m_id(id), m_owner(owner), m_form(&form), m_border(border) {
    setObjectName(QStringLiteral("AnimationWindow"));
    // Transparent: the view shows where the clip has no frame.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CAnimateWnd::Tick);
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
    update();
    return m_clip != nullptr || path.isEmpty();
}

bool CAnimateWnd::ShowFirstFrame() {
    if (!m_clip || !m_clip->Rewind()) return false;
    const std::optional<AviFrame> frame = m_clip->NextFrame();
    if (!frame) return false;
    m_frame = frame->ToImage();
    ++m_framesShown;
    update();
    return true;
}

void CAnimateWnd::Play(int repeat) {
    if (!m_clip || repeat == 0) return;
    m_timer.stop();
    if (!ShowFirstFrame()) return;
    m_repeat = repeat;
    m_playing = true;
    m_timer.start(int(std::max<uint32_t>(1, m_clip->FrameTimeMs())));
    if (m_form) m_form->OnWindowEvent(CWinCtl::WindowEvent::ClipStarted);
}

void CAnimateWnd::Tick() {
    if (!m_clip || !m_playing) return;
    std::optional<AviFrame> frame = m_clip->NextFrame();
    if (!frame) {
        // The end of one pass: again from the start while passes are left.
        if (m_repeat > 0) --m_repeat;
        if (m_repeat != 0 && m_clip->Rewind()) frame = m_clip->NextFrame();
        if (!frame) {
            Finish();
            return;
        }
    }
    m_frame = frame->ToImage();
    ++m_framesShown;
    update();
}

void CAnimateWnd::Finish() {
    m_timer.stop();
    if (!m_playing) return;
    m_playing = false;
    if (m_form) m_form->OnWindowEvent(CWinCtl::WindowEvent::ClipStopped);
}

void CAnimateWnd::Stop(bool rewind) {
    Finish();
    if (rewind) ShowFirstFrame();
}

void CAnimateWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int edge = m_border ? kChildWindowBorder : 0;
    if (m_border) qDrawShadePanel(&p, rect(), palette(), true, kChildWindowBorder);
    if (!m_frame.isNull()) {
        p.setClipRect(rect().adjusted(edge, edge, -edge, -edge));
        p.drawImage(QPoint(edge, edge), m_frame);
    }
}
