// The value forms placed with the mouse in a screen view of the running
// editor: the Dynamic Text tool and the slider of the Devices tool make
// their forms, which go into the screen's dynamic list and show on it.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "forms/devicesctl.h"
#include "forms/dyntextctl.h"
#include "items/itemfactory.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "shell/formcreation.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"

namespace {

// Opens the example project in a full editor and places forms with raw mouse events in client
// coordinates. OpenScreen has to run first in a test, since it loads the node and sets m_screen,
// which LastDynamic reads.
class ValueFormToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        SvAppOptions options;
        options.showSplash = false;
        options.prompts = &m_prompts;
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        ASSERT_NE(m_app->Frame(), nullptr);
    }
    void TearDown() override { m_app.reset(); }

    CSvFrame& Frame() { return *m_app->Frame(); }

    // Loading must precede the look at Groups(), and the screen must be selected before the frame
    // can open it. The final update refreshes the actions, so a test can rely on their enabled
    // state. Null means no such node or no screen in its first group.
    CSvView* OpenScreen() {
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries()) {
            if (e.node->Name() != "Boiler") continue;
            EXPECT_TRUE(Frame().ProjectView()->SelectNode(e.node.get()));
            m_app->Router().Dispatch(CPrjView::kCmdLoad);
            if (e.node->Groups().empty() || e.node->Groups()[0].screens.empty()) return nullptr;
            m_screen = e.node->Groups()[0].screens[0].get();
            EXPECT_TRUE(Frame().ProjectView()->SelectScreen(m_screen));
            CSvView* view = Frame().OpenSelectedScreen();
            Frame().Actions()->UpdateAll();
            return view;
        }
        return nullptr;
    }
    static void Send(CSvView* view, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
    // The stop halfway gives the view two moves, and the release reports no button held any more.
    static void Drag(CSvView* view, QPoint from, QPoint to) {
        Send(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
        Send(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Send(view, QEvent::MouseMove, to, Qt::LeftButton);
        Send(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // One fixed pixel format lets two pictures be compared value by value.
    static QImage Shown(CSvView* v) {
        return v->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Pixels that differ between two pictures inside a client rectangle.
    static int Changed(const QImage& a, const QImage& b, const QRect& r) {
        // QRect's bottom and right are inclusive, so QRect(50, 45, 100, 20) compares 100 * 20 =
        // 2000 pixels. The rectangle must lie inside both pictures.
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }
    // New forms go to the end of the list, which must not be empty here.
    CSkvItem* LastDynamic() const { return m_screen->Root().DynamicChildren().back().get(); }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    CScreen* m_screen = nullptr;
};

TEST_F(ValueFormToolsTest, DynamicTextAndSliderArePlacedAndShown) {
    CSvView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    QAction* textTool = Frame().Actions()->Find(200);
    ASSERT_NE(textTool, nullptr);
    ASSERT_TRUE(textTool->isEnabled());
    // The count and the picture are taken before the tool runs, as the base for the later
    // comparisons.
    const size_t before = m_screen->Root().DynamicChildren().size();
    const QImage empty = Shown(view);

    m_app->Router().Dispatch(200);
    Drag(view, QPoint(40, 40), QPoint(160, 70));
    ASSERT_EQ(m_screen->Root().DynamicChildren().size(), before + 1);
    auto* text = dynamic_cast<CCtlText*>(LastDynamic());
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->ItemId(), 0);
    // Deselecting removes the tracker, whose inverted pixels would otherwise count as changes.
    view->SelectForm(nullptr);
    const QImage withText = Shown(view);
    // The background of the text fills its rectangle.
    EXPECT_GT(Changed(empty, withText, QRect(50, 45, 100, 20)), 1500);

    m_app->Router().Dispatch(242);
    // The Devices tool makes several kinds of form, so the variant has to be set after the tool
    // and before the drag.
    Frame().ApplyVariant(242, 139);
    Drag(view, QPoint(220, 40), QPoint(280, 260));
    ASSERT_EQ(m_screen->Root().DynamicChildren().size(), before + 2);
    auto* device = dynamic_cast<CDeviceCtl*>(LastDynamic());
    ASSERT_NE(device, nullptr);
    EXPECT_NE(device->SliderScale(), 0.0f);
    view->SelectForm(nullptr);
    // The area has 60 * 220 = 13200 pixels; the limit of 500 asks only that a visible part of the
    // slider was drawn.
    EXPECT_GT(Changed(withText, Shown(view), QRect(220, 40, 60, 220)), 500);
}

// In emulation the slider's thumb follows a drag in the real window: the
// press makes the slider the form that holds the mouse.
TEST_F(ValueFormToolsTest, ASliderIsDraggedInEmulation) {
    CSvView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    m_app->Router().Dispatch(242);
    Frame().ApplyVariant(242, 139);
    Drag(view, QPoint(220, 40), QPoint(280, 260));
    auto* device = dynamic_cast<CDeviceCtl*>(LastDynamic());
    ASSERT_NE(device, nullptr);
    // A slider the operator moves.
    device->SetFlag(CDeviceCtl::kFlagSliderControls, true);
    view->SelectForm(nullptr);
    // Back to the selection tool, so that the next press does not start placing another form.
    m_app->Router().Dispatch(CSvFrame::kCmdSelectItem);

    m_app->State().emulation = true;
    // Emulation is switched on both for the application and for this screen, and both are switched
    // off again at the end.
    m_app->Doc()->SetScreenEmulation(*m_screen, true, true);
    view->RedrawImage();
    const float before = device->SliderValue();
    // The thumb: where the slider stands for its value.
    device->HitTest(0, 0, true, nullptr);
    const CRect r = device->SliderRect().Normalized();
    const CPoint thumb((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    const ScreenMapping map = view->Mapping();
    // Screen y grows upwards and client y downwards, hence the flip. With a height of 600 and no
    // scrolling, y = 450 becomes client y 150.
    const QPoint from(thumb.x - map.scrollX, map.screenHeight - thumb.y - map.scrollY);
    // The drag follows the slider's axis; a move across it could leave the value as it was. Minus
    // 80 in client coordinates is upwards.
    const QPoint along = device->IsVertical() ? QPoint(0, -80) : QPoint(80, 0);
    Send(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    EXPECT_EQ(view->HoverRecord().Form(), device);
    Send(view, QEvent::MouseMove, from + along / 2, Qt::LeftButton);
    Send(view, QEvent::MouseMove, from + along, Qt::LeftButton);
    EXPECT_NE(device->SliderValue(), before);
    Send(view, QEvent::MouseButtonRelease, from + along, Qt::NoButton);
    // The release must let go of the form, or later mouse events would still go to the slider.
    EXPECT_EQ(view->HoverRecord().Form(), nullptr);
    m_app->Doc()->SetScreenEmulation(*m_screen, false, true);
    m_app->State().emulation = false;
}

}  // namespace
