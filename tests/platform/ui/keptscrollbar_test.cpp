// A scroll bar painting the picture of its last painting shows exactly the
// pixels the plain bar shows, in every state it can be in, and takes the
// picture again whenever anything it is painted from changes.

#include "platform/ui/keptscrollbar.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>

#include "tests/platform/ui/uitest.h"

namespace {

QImage Shown(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct Bars {
    QWidget window;
    QScrollBar* plain;
    CKeptScrollBar* kept;
    explicit Bars(Qt::Orientation o) {
        plain = new QScrollBar(o, &window);
        kept = new CKeptScrollBar(o, &window);
    }
    void Both(const std::function<void(QScrollBar&)>& set) {
        set(*plain);
        set(*kept);
    }
};

}  // namespace

TEST(KeptScrollBar, PaintsThePlainBarsPixelsInEveryState) {
    EnsureApp();
    struct Case {
        const char* what;
        Qt::Orientation orientation;
        QSize size;
        int minimum, maximum, pageStep, value;
        std::function<void(QScrollBar&)> more;
    };
    const auto none = [](QScrollBar&) {};
    const Case cases[] = {
        {"a view's bar", Qt::Horizontal, {346, 14}, 0, 294, 344, 0, none},
        {"its upright bar", Qt::Vertical, {14, 186}, 0, 294, 184, 0, none},
        {"scrolled to the end", Qt::Horizontal, {346, 14}, 0, 294, 344, 294, none},
        {"in the middle", Qt::Vertical, {14, 186}, 0, 294, 184, 150, none},
        {"a long page", Qt::Vertical, {17, 400}, 0, 10000, 10, 3333, none},
        {"no range", Qt::Horizontal, {200, 14}, 0, 0, 200, 0, none},
        {"tiny", Qt::Horizontal, {17, 17}, 0, 50, 10, 20, none},
        {"odd sizes", Qt::Vertical, {15, 101}, -40, 77, 13, -5, none},
        {"upside down",
         Qt::Vertical,
         {14, 186},
         0,
         294,
         184,
         40,
         [](QScrollBar& b) { b.setInvertedAppearance(true); }},
        {"right to left",
         Qt::Horizontal,
         {346, 14},
         0,
         294,
         344,
         100,
         [](QScrollBar& b) { b.setLayoutDirection(Qt::RightToLeft); }},
        {"disabled",
         Qt::Horizontal,
         {346, 14},
         0,
         294,
         344,
         100,
         [](QScrollBar& b) { b.setEnabled(false); }},
        {"own colours",
         Qt::Vertical,
         {14, 186},
         0,
         294,
         184,
         100,
         [](QScrollBar& b) {
             QPalette colours = b.palette();
             colours.setColor(QPalette::Button, QColor(200, 40, 40));
             colours.setColor(QPalette::Window, QColor(10, 90, 200));
             b.setPalette(colours);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bars bars(c.orientation);
        bars.Both([&](QScrollBar& b) {
            b.setRange(c.minimum, c.maximum);
            b.setPageStep(c.pageStep);
            b.setValue(c.value);
            b.resize(c.size);
            c.more(b);
        });
        bars.window.show();
        const QImage expected = Shown(*bars.plain);
        const int before = CKeptScrollBar::KeptPaints();
        EXPECT_EQ(Shown(*bars.kept), expected);
        // Again from the kept picture.
        EXPECT_EQ(Shown(*bars.kept), expected);
        EXPECT_GT(CKeptScrollBar::KeptPaints(), before);
        // Anything the bar is painted from changes its picture.
        const std::function<void(QScrollBar&)> changes[] = {
            [](QScrollBar& b) { b.setValue(b.value() + 7); },
            [](QScrollBar& b) { b.setMaximum(b.maximum() + 50); },
            [](QScrollBar& b) { b.setPageStep(b.pageStep() / 2 + 1); },
            [](QScrollBar& b) { b.setMinimum(b.minimum() - 20); },
            [](QScrollBar& b) { b.resize(b.size() + QSize(3, 5)); },
            [](QScrollBar& b) { b.setInvertedAppearance(!b.invertedAppearance()); },
            [](QScrollBar& b) {
                b.setLayoutDirection(b.layoutDirection() == Qt::LeftToRight ? Qt::RightToLeft
                                                                            : Qt::LeftToRight);
            },
            // The handle where it was dragged to, the value not following.
            [](QScrollBar& b) {
                b.setTracking(false);
                b.setSliderPosition(b.value() + 11);
            },
            [](QScrollBar& b) { b.setEnabled(!b.isEnabled()); },
            [](QScrollBar& b) {
                QPalette colours = b.palette();
                colours.setColor(QPalette::Button, QColor(30, 160, 30));
                b.setPalette(colours);
            },
        };
        int step = 0;
        for (const auto& change : changes) {
            SCOPED_TRACE(step++);
            bars.Both(change);
            EXPECT_EQ(Shown(*bars.kept), Shown(*bars.plain));
        }
    }
}

TEST(KeptScrollBar, AWindowShownAgainPaintsItsBarsAsBefore) {
    EnsureApp();
    // Through the window's own backing store, as the screen shows it.
    QWidget window;
    window.resize(400, 240);
    auto* layout = new QHBoxLayout(&window);
    auto* plain = new QScrollBar(Qt::Vertical);
    QScrollBar* kept = new CKeptScrollBar(Qt::Vertical);
    for (QScrollBar* b : {plain, kept}) {
        b->setRange(0, 500);
        b->setPageStep(120);
        b->setValue(230);
        layout->addWidget(b);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto screenPixels = [&](QWidget* w) {
        QApplication::processEvents();
        const QPoint at = w->mapTo(&window, QPoint(0, 0));
        return window.screen()
            ->grabWindow(window.winId(), at.x(), at.y(), w->width(), w->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const QImage expected = screenPixels(plain);
    ASSERT_EQ(expected.size(), plain->size());
    // The bar itself: its groove, handle and arrows.
    QSet<QRgb> colours;
    for (int y = 0; y < expected.height(); ++y) colours.insert(expected.pixel(6, y));
    ASSERT_GT(colours.size(), 4);
    EXPECT_EQ(screenPixels(kept), expected);
    const int before = CKeptScrollBar::KeptPaints();
    for (int i = 0; i < 3; ++i) {
        kept->hide();
        plain->hide();
        QApplication::processEvents();
        kept->show();
        plain->show();
        EXPECT_EQ(screenPixels(kept), screenPixels(plain)) << i;
    }
    EXPECT_GE(CKeptScrollBar::KeptPaints(), before + 3);
}
