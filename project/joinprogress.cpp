/*
 * Reports the progress of a merge in a modal window that appears only when the merge outlasts the
 * delay. Begin restarts the clock, Advance creates or updates the dialog and pumps events, and End
 * hides it. Nothing clears the cancel flag, so after Cancel each later Advance returns false, also
 * for the next node.
 */
#include "project/joinprogress.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <algorithm>
#include <utility>

namespace {

// Events are looked at this often while the window shows, so that Cancel
// answers without the merge paying for it.
constexpr qint64 kPumpIntervalMs = 30;

}  // namespace

CJoinProgress::CJoinProgress(QWidget* parent, QString caption, QString cancelText, int delayMs)
    : m_parent(parent),
      m_caption(std::move(caption)),
      m_cancelText(std::move(cancelText)),
      m_delayMs(delayMs) {}

CJoinProgress::~CJoinProgress() {
    // Null when the parent window has already deleted the dialog.
    delete m_dialog.data();
}

void CJoinProgress::Begin(const QString& text) {
    m_text = text;
    m_started.start();
    if (m_dialog) m_dialog->setLabelText(text);
}

bool CJoinProgress::Advance(uint64_t done, uint64_t total) {
    if (m_cancelled) return false;
    if (!m_dialog && m_started.isValid() && m_started.elapsed() >= m_delayMs) {
        m_dialog = new QProgressDialog(m_text, m_cancelText, 0, 1000, m_parent);
        m_dialog->setObjectName(QStringLiteral("CJoinProgress"));
        m_dialog->setWindowTitle(m_caption);
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(0);
        // Reaching 1000 must neither hide nor reset the window; that is left to End.
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        QObject::connect(m_dialog, &QProgressDialog::canceled, [this] { m_cancelled = true; });
    }
    if (!m_dialog) return true;
    const bool first = !m_dialog->isVisible();
    if (first) {
        m_dialog->setLabelText(m_text);
        m_dialog->show();
    }
    // Scaled to 0..1000: 3 of 8 gives 375, and a zero total gives 0.
    m_dialog->setValue(total ? int(std::min<uint64_t>(done, total) * 1000 / total) : 0);
    if (first || !m_pumped.isValid() || m_pumped.elapsed() >= kPumpIntervalMs) {
        QCoreApplication::processEvents();
        m_pumped.start();
    }
    return !m_cancelled;
}

void CJoinProgress::End() {
    m_started.invalidate();
    if (m_dialog) m_dialog->hide();
}
