#include "platform/ui/keptscrollbar.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace {

bool g_keeping = true;
int g_keptPaints = 0;

// Whether every pixel of the picture is opaque: then laying it over what is
// under the bar gives what the style's painting over it gives.
bool Opaque(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(row[x]) != 255) return false;
    }
    return true;
}

}  // namespace

CKeptScrollBar::CKeptScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

void CKeptScrollBar::SetKeeping(bool on) {
    g_keeping = on;
}

int CKeptScrollBar::KeptPaints() {
    return g_keptPaints;
}

void CKeptScrollBar::paintEvent(QPaintEvent* event) {
    // Hovered or held, the bar shows which part the mouse is on.
    const bool quiet = g_keeping && !underMouse() && !isSliderDown() && mouseGrabber() != this;
    QPainter p(this);
    QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    if (!quiet || !target || target->devType() != QInternal::Image || devicePixelRatio() != 1 ||
        !p.transform().isAffine() || p.transform().type() > QTransform::TxTranslate) {
        p.end();
        m_picture = QImage();
        QScrollBar::paintEvent(event);
        return;
    }
    // As QScrollBar paints itself with no part hovered or pressed.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_All;
    opt.activeSubControls = QStyle::SC_None;
    Key key;
    key.size = opt.rect.size();
    key.state = int(opt.state);
    key.direction = int(opt.direction);
    key.palette = opt.palette.cacheKey();
    key.colourGroup = int(opt.palette.currentColorGroup());
    key.minimum = opt.minimum;
    key.maximum = opt.maximum;
    key.position = opt.sliderPosition;
    key.value = opt.sliderValue;
    key.singleStep = opt.singleStep;
    key.pageStep = opt.pageStep;
    key.upsideDown = opt.upsideDown;
    key.orientation = int(opt.orientation);
    key.style = style();
    key.format = int(static_cast<QImage*>(target)->format());
    if (m_picture.isNull() || !(key == m_key)) {
        m_key = key;
        m_picture = QImage(opt.rect.size(), QImage::Format_ARGB32_Premultiplied);
        m_picture.fill(Qt::transparent);
        {
            QPainter picture(&m_picture);
            picture.setRenderHints(p.renderHints());
            picture.setFont(p.font());
            opt.rect.moveTopLeft(QPoint(0, 0));
            style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &picture, this);
        }
        if (!Opaque(m_picture)) {
            p.end();
            m_picture = QImage();
            QScrollBar::paintEvent(event);
            return;
        }
    } else {
        ++g_keptPaints;
    }
    p.drawImage(QPoint(0, 0), m_picture);
}
