// The application's style with the bars' extension pictures read when first
// drawn: every picture, size and mode is the style's own, in either layout
// direction, and so is a narrow menu bar's extension button on the screen;
// everything else stays the style's.

#include "platform/ui/deferredstyle.h"

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "uitest.h"

namespace {

QImage Picture(const QIcon& icon, int size, QIcon::Mode mode) {
    return icon.pixmap(QSize(size, size), mode).toImage();
}

}  // namespace

TEST(DeferredStyle, TheBarsExtensionPicturesAreTheStylesOwn) {
    EnsureApp();
    const QString name = QApplication::style()->name();
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(name));
    ASSERT_NE(plain, nullptr);
    const QPalette palette = QApplication::palette();

    DeferBarExtensionIcons();
    QStyle* style = QApplication::style();
    DeferBarExtensionIcons();  // once only
    EXPECT_EQ(QApplication::style(), style);
    EXPECT_EQ(QApplication::palette(), palette);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_ToolBarExtensionExtent),
              plain->pixelMetric(QStyle::PM_ToolBarExtensionExtent));

    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
          QStyle::SP_TitleBarCloseButton}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(int(which) * 10 + int(direction));
            QStyleOption option;
            option.direction = direction;
            const QIcon ours = style->standardIcon(which, &option, nullptr);
            const QIcon own = plain->standardIcon(which, &option, nullptr);
            ASSERT_FALSE(ours.isNull());
            EXPECT_EQ(ours.availableSizes(), own.availableSizes());
            for (const int size : {8, 16, 24, 32})
                for (const QIcon::Mode mode :
                     {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                    EXPECT_EQ(ours.actualSize(QSize(size, size), mode),
                              own.actualSize(QSize(size, size), mode));
                    EXPECT_EQ(Picture(ours, size, mode), Picture(own, size, mode))
                        << size << " " << int(mode);
                }
        }
    }
    // Asked without an option, the application's direction counts.
    EXPECT_EQ(Picture(style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), 16,
                      QIcon::Normal),
              Picture(plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), 16,
                      QIcon::Normal));

    // A menu bar too narrow for its menus shows its extension button.
    QMenuBar bar;
    for (int i = 0; i < 12; ++i) bar.addMenu(QStringLiteral("Menu %1").arg(i));
    bar.resize(140, bar.sizeHint().height());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    auto* extension = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    ASSERT_NE(extension, nullptr);
    ASSERT_TRUE(extension->isVisible());
    const QImage shown = extension->grab().toImage();
    extension->setIcon(
        plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &bar));
    EXPECT_EQ(shown, extension->grab().toImage());
    extension->setIcon(QIcon());
    EXPECT_NE(shown, extension->grab().toImage());  // the picture is there
}
