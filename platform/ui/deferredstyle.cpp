#include "platform/ui/deferredstyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <map>
#include <memory>
#include <utility>

namespace {

// The style's icon, asked of it when the icon is first used.
class DeferredIconEngine final : public QIconEngine {
public:
    DeferredIconEngine(QPointer<QStyle> style, QStyle::StandardPixmap which,
                       Qt::LayoutDirection dir)
        : m_shared(std::make_shared<Shared>(std::move(style), which, dir)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    // The style's pictures for these exist; a null one is known once read.
    bool isNull() override { return m_shared->read && m_shared->icon.isNull(); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    // Shared by the copies of the engine that a QIcon makes.
    struct Shared {
        Shared(QPointer<QStyle> s, QStyle::StandardPixmap w, Qt::LayoutDirection d)
            : style(std::move(s)), which(w), direction(d) {}
        QPointer<QStyle> style;
        QStyle::StandardPixmap which;
        Qt::LayoutDirection direction;
        bool read = false;
        QIcon icon;
    };
    const QIcon& Icon() const {
        Shared& s = *m_shared;
        if (!s.read) {
            s.read = true;
            if (s.style) {
                // The direction the bar asked in, as the style would have
                // taken it then.
                QStyleOption option;
                option.direction = s.direction;
                s.icon = s.style->standardIcon(s.which, &option, nullptr);
            }
        }
        return s.icon;
    }
    std::shared_ptr<Shared> m_shared;
};

class CDeferredIconStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which != SP_ToolBarHorizontalExtensionButton &&
            which != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(which, option, widget);
        const Qt::LayoutDirection direction =
            option ? option->direction : QGuiApplication::layoutDirection();
        QIcon& icon = m_icons[{which, direction}];
        if (icon.isNull())
            icon = QIcon(new DeferredIconEngine(QPointer<QStyle>(baseStyle()), which, direction));
        return icon;
    }

private:
    // One per picture, so that every bar shares one read.
    mutable std::map<std::pair<StandardPixmap, Qt::LayoutDirection>, QIcon> m_icons;
};

}  // namespace

void DeferBarExtensionIcons() {
    if (!qApp || dynamic_cast<CDeferredIconStyle*>(QApplication::style())) return;
    // A style of the same kind under the proxy; the application lets the
    // one it had go.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (!base) return;
    QApplication::setStyle(new CDeferredIconStyle(base));
}
