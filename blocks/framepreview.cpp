#include "blocks/framepreview.h"

#include <QPainter>

CFramePreview::CFramePreview(QWidget* parent) : QWidget(parent) {
    setMinimumSize(80, 24);
}

void CFramePreview::SetPicture(const QImage& picture) {
    m_picture = picture;
    m_text.clear();
    update();
}

void CFramePreview::SetText(const QString& text) {
    m_picture = QImage();
    m_text = text;
    update();
}

void CFramePreview::Clear() {
    m_picture = QImage();
    m_text.clear();
    update();
}

void CFramePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    if (!m_picture.isNull()) {
        // From the top-left corner, no larger than the picture.
        p.setClipRect(rect().intersected(QRect(QPoint(0, 0), m_picture.size())));
        p.drawImage(QPoint(0, 0), m_picture);
        return;
    }
    if (m_text.isEmpty()) return;
    if (QWidget* page = parentWidget()) p.setFont(page->font());
    p.setPen(palette().buttonText().color());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, m_text);
}
