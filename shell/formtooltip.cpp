/*
 * Manages one small label that is a child of the owner window and shows a text near a given point.
 * Create makes the label and its timer, ShowAt and Hide work on them, and Destroy removes both.
 * Both are held through QPointer, so they read as null once the owner has deleted its children.
 */
#include "shell/formtooltip.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>


CFormTooltip::~CFormTooltip() {
    Destroy();
}

// Only forgets the label without deleting it, so a live tip needs Destroy first.
void CFormTooltip::Init() {
    m_tip.clear();
    m_ownerWord = 0;
    m_shown = false;
}

void CFormTooltip::Create(QWidget* owner) {
    m_last = QPoint(-1, -1);
    if (!owner) return;
    Destroy();
    auto* tip = new QLabel(owner, Qt::ToolTip | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    tip->setObjectName(QStringLiteral("FormTooltip"));
    tip->setAttribute(Qt::WA_ShowWithoutActivating);
    tip->setAttribute(Qt::WA_TransparentForMouseEvents);
    tip->setForegroundRole(QPalette::ToolTipText);
    tip->setBackgroundRole(QPalette::ToolTipBase);
    tip->setAutoFillBackground(true);
    tip->setMargin(2);
    tip->setFrameStyle(QFrame::Box | QFrame::Plain);
    tip->hide();
    m_tip = tip;
    // A child of the label, so it is deleted together with it. The timeout hides the label but
    // leaves m_shown as it was.
    auto* pop = new QTimer(tip);
    pop->setSingleShot(true);
    pop->setInterval(kAutoPopMs);
    QObject::connect(pop, &QTimer::timeout, tip, &QWidget::hide);
    m_autoPop = pop;
}

void CFormTooltip::ShowAt(QWidget* owner, const QString& text, int x, int y) {
    if (!m_tip || !owner || !m_active) {
        m_shown = false;
        return;
    }
    // The label is a top-level window, so move() needs global coordinates.
    const QPoint at = owner->mapToGlobal(QPoint(x, y)) + QPoint(kOffset, kOffset);
    m_tip->setText(text);
    m_tip->adjustSize();
    m_tip->move(at);
    m_tip->show();
    // Starting a running timer restarts it, so each showing gets the full time.
    if (m_autoPop) m_autoPop->start();
    m_shown = true;
}

void CFormTooltip::Hide(QWidget*) {
    if (m_autoPop) m_autoPop->stop();
    if (m_tip) m_tip->hide();
    m_shown = false;
}

void CFormTooltip::Activate(QWidget* owner, bool on) {
    m_active = on;
    if (!on) Hide(owner);
}

void CFormTooltip::Destroy() {
    m_shown = false;
    delete m_tip.data();
    m_tip.clear();
    m_autoPop.clear();
}

QString CFormTooltip::Text() const {
    return m_tip ? m_tip->text() : QString();
}

QPoint CFormTooltip::TipPosition() const {
    return m_tip ? m_tip->pos() : QPoint();
}

