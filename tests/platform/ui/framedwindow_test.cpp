// The window styles of a framed child window as the parts of its frame,
// the room the frame takes, and the widget that draws them.

#include "platform/ui/framedwindow.h"

#include <gtest/gtest.h>

#include <QTest>

#include "../../blocks/widgettest.h"
#include "platform/gdi/cdc.h"

namespace {

TEST(WindowFrame, StylesGiveTheFramePartsAndTheirRoom) {
    struct Case {
        const char* what;
        uint32_t style, exStyle;
        bool toolWindow, buttons, minimizeEnabled, minimized, clientEdge;
        int left, top, bottom;
    } cases[] = {
        // The local window styles: without, with a minimise button, and
        // minimised at start.
        {"tool window", 0x46C90000, 0x380, true, false, false, false, true, 5, 20, 5},
        {"minimise button", 0x46CB0000, 0x300, false, true, true, false, true, 5, 23, 5},
        {"minimised", 0x66CB0000, 0x300, false, true, true, true, true, 5, 23, 5},
        // Only the maximise box: both buttons show, minimise greyed.
        {"maximise box", WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX, 0, false, true, false,
         false, false, 3, 21, 3},
        // No system menu: no buttons at all.
        {"no system menu", WS_CHILD | WS_CAPTION | WS_MINIMIZEBOX, 0, false, false, false, false,
         false, 3, 21, 3},
        {"sizing frame", WS_CHILD | WS_CAPTION | WS_THICKFRAME, 0, false, false, false, false,
         false, 4, 22, 4},
        {"border only", WS_CHILD | WS_BORDER, WS_EX_TOOLWINDOW, false, false, false, false, false,
         1, 1, 1},
        {"bare", WS_CHILD, WS_EX_STATICEDGE, false, false, false, false, false, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowFrameLook look = DescribeWindowFrame(c.style, c.exStyle);
        EXPECT_EQ(look.toolWindow, c.toolWindow);
        EXPECT_EQ(look.minimizeButton, c.buttons);
        EXPECT_EQ(look.maximizeButton, c.buttons);
        EXPECT_EQ(look.minimizeEnabled, c.minimizeEnabled);
        EXPECT_EQ(look.minimized, c.minimized);
        EXPECT_EQ(look.clientEdge, c.clientEdge);
        EXPECT_EQ(look.Left(), c.left);
        EXPECT_EQ(look.Right(), c.left);
        EXPECT_EQ(look.Top(), c.top);
        EXPECT_EQ(look.Bottom(), c.bottom);

        RECT r{10, 20, 110, 70};
        AdjustWindowRectEx(r, c.style, false, c.exStyle);
        EXPECT_EQ(CRect(r), CRect(10 - c.left, 20 - c.top, 110 + c.left, 70 + c.bottom));
    }
    RECT withMenu{0, 0, 10, 10};
    AdjustWindowRectEx(withMenu, WS_CHILD | WS_BORDER, true, 0);
    EXPECT_EQ(CRect(withMenu), CRect(-1, -1 - kMenuHeight, 11, 11));
}

class TestWindow : public CFramedChildWindow {
public:
    std::vector<uint32_t> commands;
    int clientDraws = 0;

protected:
    void DrawClient(QImage& image) override {
        ++clientDraws;
        image.fill(Qt::green);
    }
    void OnSysCommand(uint32_t command) override {
        commands.push_back(command);
        CFramedChildWindow::OnSysCommand(command);
    }
};

TEST(FramedChildWindow, ButtonsGiveSystemCommandsAndMinimiseKeepsTheCaptionBar) {
    EnsureApp();
    QWidget parent;
    parent.resize(400, 300);
    TestWindow w;
    w.setParent(&parent);
    w.SetFrameStyle(0x46CB0000, 0x300);
    w.SetCaption(QStringLiteral("Drum level"));
    w.SetCloseEnabled(false);
    w.SetClientSize(QSize(130, 90));
    w.move(20, 30);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(w.size(), QSize(140, 118));
    EXPECT_EQ(w.ClientRect(), QRect(5, 23, 130, 90));
    EXPECT_EQ(w.ClientImage().size(), QSize(130, 90));
    EXPECT_EQ(w.ClientImage().pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_TRUE(w.IsButtonEnabled(CFramedChildWindow::Button::Minimize));
    EXPECT_FALSE(w.IsButtonEnabled(CFramedChildWindow::Button::Close));

    // What is shown is what the images hold: frame, caption bar, client.
    const QImage shown = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(70, 60), qRgb(0, 255, 0));
    const COLORREF caption = GetSysColor(COLOR_INACTIVECAPTION);
    EXPECT_EQ(shown.pixel(30, 5), qRgb(GetRValue(caption), GetGValue(caption), GetBValue(caption)));

    // A greyed Close does nothing; the minimise button minimises to the
    // caption bar at the same corner, and then restores.
    QTest::mouseClick(&w, Qt::LeftButton, {},
                      w.ButtonRect(CFramedChildWindow::Button::Close).center());
    EXPECT_TRUE(w.commands.empty());
    EXPECT_TRUE(w.isVisible());
    QTest::mouseClick(&w, Qt::LeftButton, {},
                      w.ButtonRect(CFramedChildWindow::Button::Minimize).center());
    ASSERT_EQ(w.commands, std::vector<uint32_t>{SC_MINIMIZE});
    EXPECT_TRUE(w.IsMinimized());
    EXPECT_EQ(w.size(), QSize(kMinimizedWidth, 3 * 2 + kCaptionHeight));
    EXPECT_EQ(w.pos(), QPoint(20, 30));
    EXPECT_TRUE(w.ClientRect().isEmpty());
    QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(w.commands.back(), SC_RESTORE);
    EXPECT_FALSE(w.IsMinimized());
    EXPECT_EQ(w.size(), QSize(140, 118));

    // A tool window has only its Close button.
    w.SetFrameStyle(0x46C90000, 0x380);
    EXPECT_TRUE(w.ButtonRect(CFramedChildWindow::Button::Minimize).isEmpty());
    EXPECT_FALSE(w.ButtonRect(CFramedChildWindow::Button::Close).isEmpty());
    EXPECT_EQ(w.size(), QSize(140, 115));
}

}  // namespace
