// The animation window of a Video form over a view: each frame shows the
// clip's pixels inside the border, and a new frame repaints the frame's
// rectangle alone, neither the border nor the view under the window.

#include "shell/animatewnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include "forms/videowin.h"
#include "items/childwindows.h"
#include "tests/blocks/widgettest.h"
#include "tests/common/testclips.h"

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The view under the window: a plain grey picture.
class View : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::gray); }
};

// The pixels shown inside the window's border.
QImage Shown(QWidget& view, CAnimateWnd& window) {
    const int edge = kChildWindowBorder;
    return view.grab(window.geometry())
        .toImage()
        .convertToFormat(QImage::Format_RGB32)
        .copy(edge, edge, window.width() - 2 * edge, window.height() - 2 * edge);
}

QImage Expected(int i, int bitCount) {
    return testclips::Frame(9, 7, i, bitCount).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(AnimateWnd, FramesShowTheClipsPixelsAndRepaintOnlyTheirRectangle) {
    EnsureApp();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.avi"));
    for (const int bitCount : {8, 24}) {
        SCOPED_TRACE(bitCount);
        ASSERT_TRUE(testclips::WriteClip(path, testclips::Clip(9, 7, 3, bitCount)));
        View view;
        view.resize(120, 90);
        CVideoWin form;
        auto* window = new CAnimateWnd(1, 0, &view, form, true);
        window->setGeometry(20, 10, 9 + 2 * kChildWindowBorder, 7 + 2 * kChildWindowBorder);
        QString error;
        ASSERT_TRUE(window->Open(path, &error)) << error.toStdString();
        view.show();
        window->show();
        QApplication::processEvents();
        EXPECT_EQ(Shown(view, *window), Expected(0, bitCount));

        PaintCounter viewPaints, borderPaints;
        view.installEventFilter(&viewPaints);
        window->installEventFilter(&borderPaints);
        window->Play(-1);
        QApplication::processEvents();
        for (int i = 1; i < 3; ++i) {
            window->ShowNextFrame();
            QApplication::processEvents();
        }
        EXPECT_EQ(viewPaints.paints, 0);
        EXPECT_EQ(borderPaints.paints, 0);
        view.removeEventFilter(&viewPaints);
        window->removeEventFilter(&borderPaints);
        EXPECT_EQ(Shown(view, *window), Expected(2, bitCount));
        window->Stop(false);
    }
}
