/*
 * Paints one picture or one text on the button face inside a sunken frame; the setter called last
 * decides which, as each drops the other's content.
 */
#include "blocks/framepreview.h"

#include <QPainter>

CFramePreview::CFramePreview(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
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

void CFramePreview::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before the base class paints, since Qt allows one
        // active painter on a widget at a time.
        QPainter p(this);
        const QRect area = contentsRect();
        p.fillRect(area, palette().button());
        // Keeps a larger picture or a long text off the frame.
        p.setClipRect(area);
        if (!m_picture.isNull()) {
            // From the top-left corner, no larger than the picture.
            p.drawImage(area.topLeft(), m_picture);
        } else if (!m_text.isEmpty()) {
            if (QWidget* page = parentWidget()) p.setFont(page->font());
            p.setPen(palette().buttonText().color());
            p.drawText(area, Qt::AlignLeft | Qt::AlignTop, m_text);
        }
    }
    QFrame::paintEvent(event);  // the frame
}
