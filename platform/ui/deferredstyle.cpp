#include "platform/ui/deferredstyle.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <map>
#include <utility>

#include "platform/ui/lazyicon.h"

namespace {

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
            icon = LazyIcon(
                [style = QPointer<QStyle>(baseStyle()), which, direction]() -> QIcon {
                    if (!style) return {};
                    // The direction the bar asked in, as the style would
                    // have taken it then.
                    QStyleOption option;
                    option.direction = direction;
                    return style->standardIcon(which, &option, nullptr);
                },
                true);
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
