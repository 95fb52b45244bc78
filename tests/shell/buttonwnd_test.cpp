// Buttons in the running editor under the offscreen platform: placing one
// with its tool, its push-button window over the form, what a click on the
// window does outside and inside emulation.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "forms/buttonctl.h"
#include "forms/buttonforms.h"
#include "forms/commandlist.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "shell/childwnd.h"
#include "shell/formcreation.h"
#include "shell/formtooltip.h"
#include "shell/objwnd.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svitemcontext.h"

namespace {

// A command that counts its runs.
class CountingCommand : public CCommand {
public:
    // The base gets an ordinary command type, but Execute is replaced, so a run only raises the
    // counter and writes to no channel.
    explicit CountingCommand(int* runs) : CCommand(kCmdSendValue), m_runs(runs) {}
    void Execute(CCtl&) override { ++*m_runs; }
    std::unique_ptr<CCommand> Clone() const override {
        // A clone shares the counter, so runs are counted whether the original or a copy is
        // executed.
        return std::make_unique<CountingCommand>(m_runs);
    }

private:
    // Not owned: the test's counter has to outlive the command's last run.
    int* m_runs;
};

// A COLORREF keeps red in its lowest byte, unlike Qt's packed colours, so the parts are taken out
// one by one.
QColor Sys(int index) {
    const COLORREF c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Runs the whole application on an example project written to a temporary folder, with the first
// screen of the "Boiler" node open. The tests then send events to real widgets and look at the
// forms, windows and pixels that result.
class ButtonWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        SvAppOptions options;
        // No splash, scripted prompts and a profile inside the temporary folder keep a run from
        // depending on a user or on settings stored outside the test.
        options.showSplash = false;
        options.prompts = &m_prompts;
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        ASSERT_NE(m_app->Frame(), nullptr);
        m_view = OpenScreen();
        ASSERT_NE(m_view, nullptr);
    }
    void TearDown() override {
        // State belongs to the application, so the flag has to be cleared before the reset
        // destroys it.
        m_app->State().emulation = false;
        m_app.reset();
    }

    CSvFrame& Frame() { return *m_app->Frame(); }

    // Selects the node, loads it, then selects and opens the first screen of its first group.
    // Returns null when the node is not found or has no such screen, which SetUp turns into a
    // failure.
    CSvView* OpenScreen() {
        CPrjView& tree = *Frame().ProjectView();
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == QStringLiteral("Boiler")) {
                EXPECT_TRUE(tree.SelectNode(e.node.get()));
                // The load command works on the tree's selection, so the node must be selected
                // first; its groups are read only after the load.
                m_app->Router().Dispatch(CPrjView::kCmdLoad);
                m_node = e.node.get();
            }
        if (!m_node || m_node->Groups().empty() || m_node->Groups()[0].screens.empty())
            return nullptr;
        m_screen = m_node->Groups()[0].screens[0].get();
        EXPECT_TRUE(tree.SelectScreen(m_screen));
        CSvView* view = Frame().OpenSelectedScreen();
        // Brings the actions up to date with the view that has just been opened.
        Frame().Actions()->UpdateAll();
        return view;
    }

    static void Send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button,
                     Qt::MouseButtons buttons) {
        // The event goes straight to the widget and is handled before Send returns. As in Qt's own
        // events, button is the one that changed and buttons the state afterwards: a move passes
        // NoButton for the first, a release NoButton for the second.
        QMouseEvent e(type, QPointF(at), to->mapToGlobal(QPointF(at)), button, buttons, {});
        QApplication::sendEvent(to, &e);
    }
    // A button drawn out with its tool from client point a to b.
    CButtonWin* PlaceButton(QPoint a, QPoint b) {
        // The tool must be active before the press, and the select tool is put back afterwards so
        // that later clicks do not draw another form.
        m_app->Router().Dispatch(kToolButton);
        QWidget* vp = m_view->viewport();
        Send(vp, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        Send(vp, QEvent::MouseMove, (a + b) / 2, Qt::NoButton, Qt::LeftButton);
        Send(vp, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
        Send(vp, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
        m_app->Router().Dispatch(kToolSelectItem);
        // A new form is appended to the root's dynamic children, so the last one is the button
        // just drawn. The result is null if nothing was added or the last form is of another
        // class.
        const auto& dynamics = m_screen->Root().DynamicChildren();
        return dynamics.empty() ? nullptr : dynamic_cast<CButtonWin*>(dynamics.back().get());
    }
    // The form and its window are tied only by the window id, so the view's push-button windows
    // are searched for it. Null means that the button has no window in this view.
    CPushButtonWnd* WindowOf(const CButtonWin& button) {
        for (CPushButtonWnd* w : m_view->viewport()->findChildren<CPushButtonWnd*>())
            if (w->Id() == button.ChildWindow()) return w;
        return nullptr;
    }

    // The folder and the prompts are declared before the application, which uses both, and so
    // would be destroyed after it.
    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    // The node, the screen and the view are borrowed from the application and must not be used
    // once it is reset.
    CNode* m_node = nullptr;
    CScreen* m_screen = nullptr;
    CSvView* m_view = nullptr;
};

TEST_F(ButtonWindowTest, ToolMakesTextButtonsFromTheStyle) {
    m_app->State().channelBaseLoaded = true;
    // The actions are evaluated again here, so the channel base flag has to be set before this
    // call.
    Frame().Actions()->UpdateAll();
    EXPECT_TRUE(Frame().Actions()->Find(kToolButton)->isEnabled());
    NewFormStyle style;
    style.text = QStringLiteral("Open valve");
    style.font.lfHeight = -15;
    style.penColor = 9;
    // The variant chosen for the tool decides the button's type: 533 gives a latching text button,
    // 534 below an image button.
    style.variants[kToolButton] = 533;
    const auto form = MakeFormForTool(kToolButton, style, nullptr);
    const auto* button = dynamic_cast<const CButtonWin*>(form.get());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Type(), CButtonWin::kTypeTextLatching);
    EXPECT_EQ(button->WindowText(), std::optional<QString>(style.text));
    EXPECT_EQ(button->WindowFont().lfHeight, -15);
    EXPECT_EQ(button->GetColorIndex(true), 9);
    // An image button takes the bitmap block's picture, which is not there.
    style.variants[kToolButton] = 534;
    // Without a picture no form is made at all, rather than an image button with nothing to show.
    EXPECT_EQ(MakeFormForTool(kToolButton, style, nullptr), nullptr);
    // With a picture chosen the button refers to it.
    style.media[int(MediaKind::Bitmap)] = MediaChoice{QStringLiteral("pump.dll"), 7};
    const auto image = MakeFormForTool(kToolButton, style, nullptr);
    const auto* imageButton = dynamic_cast<const CButtonWin*>(image.get());
    ASSERT_NE(imageButton, nullptr);
    EXPECT_EQ(imageButton->Type(), CButtonWin::kTypeImage);
    EXPECT_EQ(imageButton->PictureName(), QStringLiteral("pump.dll"));
    EXPECT_EQ(imageButton->PictureId(), 7u);
}

TEST_F(ButtonWindowTest, ToolPlacesAButtonWithItsWindowOverTheForm) {
    CButtonWin* button = PlaceButton(QPoint(20, 30), QPoint(120, 70));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Type(), CButtonWin::kTypeText);
    EXPECT_TRUE(button->WindowText().has_value());
    CPushButtonWnd* window = WindowOf(*button);
    ASSERT_NE(window, nullptr);
    // The drag from (20, 30) to (120, 70) gives a window of 100 by 40, the end point being
    // exclusive.
    EXPECT_EQ(window->geometry(), QRect(20, 30, 100, 40));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Face().size(), QSize(100, 40));

    // The window is drawn as a raised button with the text face inside.
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The first and the last pixel of the 100 by 40 window lie on its outer edges, light at the
    // top left and dark at the bottom right. Pixel (5, 5) is already inside the border and left of
    // the text.
    EXPECT_EQ(shown.pixelColor(0, 0), Sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(shown.pixelColor(99, 39), Sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(shown.pixelColor(5, 5), Sys(COLOR_BTNFACE));
    // Text is detected without tying the test to a font: in the middle area of 80 by 16 pixels,
    // more than 20 have to differ from the face colour.
    int textPixels = 0;
    for (int x = 10; x < 90; ++x)
        for (int y = 12; y < 28; ++y)
            if (shown.pixelColor(x, y) != Sys(COLOR_BTNFACE)) ++textPixels;
    EXPECT_GT(textPixels, 20);

    // The window follows the screen when the view scrolls.
    m_view->horizontalScrollBar()->setRange(0, 64);
    m_view->horizontalScrollBar()->setValue(16);
    EXPECT_EQ(window->geometry(), QRect(4, 30, 100, 40));
    m_view->horizontalScrollBar()->setValue(0);

    // Closing the screen's view takes the window with it.
    m_view->SetScreen(nullptr, nullptr);
    EXPECT_EQ(button->GetChildHwnd(), 0u);
}

TEST_F(ButtonWindowTest, OutsideEmulationAClickSelectsTheFormAndNeverPressesTheButton) {
    CButtonWin* button = PlaceButton(QPoint(20, 30), QPoint(120, 70));
    ASSERT_NE(button, nullptr);
    // Clears whatever the placing left selected, so that a selection found later can only come
    // from the click.
    m_view->ClearSelection(false);
    int runs = 0;
    auto list = std::make_unique<CCommandList>();
    list->Append(std::make_unique<CountingCommand>(&runs));
    button->SetCommands(std::move(list));
    CPushButtonWnd* window = WindowOf(*button);
    ASSERT_NE(window, nullptr);
    Send(window, QEvent::MouseButtonPress, QPoint(30, 20), Qt::LeftButton, Qt::LeftButton);
    // Checked between press and release, because a button that had gone down would be up again
    // after the release.
    EXPECT_FALSE(window->isDown());
    Send(window, QEvent::MouseButtonRelease, QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    // The selection may come after the events have been handled, so the loop waits for it, at most
    // 100 times 10 ms.
    for (int i = 0; i < 100 && m_view->Selection().Items().empty(); ++i) QTest::qWait(10);
    ASSERT_EQ(m_view->Selection().Items().size(), 1u);
    EXPECT_EQ(m_view->Selection().Items()[0], button);
    // Keys on the window go to the view: Delete removes the selected form.
    const size_t before = m_screen->Root().DynamicChildren().size();
    window->setFocus();
    // The key is sent to the button's window, not to the view, with Ctrl held; the form disappears
    // only if the window passes the key on.
    QTest::keyClick(window, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(m_screen->Root().DynamicChildren().size(), before - 1);
    EXPECT_EQ(runs, 0);
}

TEST_F(ButtonWindowTest, InEmulationTheWindowRunsTheCommandsOncePerClick) {
    CButtonWin* button = PlaceButton(QPoint(20, 30), QPoint(120, 70));
    ASSERT_NE(button, nullptr);
    int runs = 0;
    auto list = std::make_unique<CCommandList>();
    list->Append(std::make_unique<CountingCommand>(&runs));
    button->SetCommands(std::move(list));
    m_view->ClearSelection(false);
    // From here the same mouse events press the button instead of selecting its form.
    m_app->State().emulation = true;
    CPushButtonWnd* window = WindowOf(*button);
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(runs, 1);
    // A widget has the focus only while its top-level window is active, which the platform does
    // not guarantee in a test.
    EXPECT_TRUE(window->hasFocus() || !window->window()->isActiveWindow());
    // A double click presses once: its second press comes as a double click.
    const QPoint at(50, 20);
    Send(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Send(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    Send(window, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    Send(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // One run from the first click and one from this press make two; the second press of the pair
    // adds none.
    EXPECT_EQ(runs, 2);
    // Gives a selection made with a delay time to appear before it is ruled out.
    QTest::qWait(20);
    // The view never selects it.
    EXPECT_TRUE(m_view->Selection().Items().empty());
}

// The button's window shows the form's name as its tooltip, cut to what a
// child window's tip carries, while the Tooltips button is on.
TEST_F(ButtonWindowTest, TheWindowsTooltipIsTheFormsNameWhileTooltipsAreOn) {
    CButtonWin* button = PlaceButton(QPoint(20, 30), QPoint(120, 70));
    ASSERT_NE(button, nullptr);
    // Longer than the tip's limit, so that the cut becomes visible.
    button->SetName(QString(100, u'x'));
    m_view->ClearSelection(false);
    m_app->State().emulation = true;
    CPushButtonWnd* window = WindowOf(*button);
    ASSERT_NE(window, nullptr);
    // The tip's text once the tip is shown; empty when none shows.
    const auto hover = [window] {
        // Hiding a tip takes effect with a delay, and a tip still on screen from the last call
        // would be taken for a new one. The loop waits at most 200 times 5 ms for it to go.
        QToolTip::hideText();
        for (int i = 0; i < 200 && QToolTip::isVisible(); ++i) QTest::qWait(5);
        QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), window->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(window, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QAction* tooltips = Frame().Actions()->Find(CSvFrame::kCmdToggleTooltips);
    ASSERT_NE(tooltips, nullptr);
    // The action toggles, so the sequence below depends on starting with tooltips off: the first
    // trigger turns them on, the second off.
    ASSERT_FALSE(Frame().TooltipsOn());
    EXPECT_TRUE(hover().isEmpty());
    tooltips->trigger();
    ASSERT_TRUE(Frame().TooltipsOn());
    EXPECT_EQ(hover(), QString(CFormTooltip::kNeedTextLength, u'x'));
    tooltips->trigger();
    EXPECT_TRUE(hover().isEmpty());
}

// Printing a screen shows its Button's window where the form is, upright,
// with a face rendered for paper; the view's next drawing renders it again.
TEST_F(ButtonWindowTest, PrintedScreenShowsTheButtonsWindowUpright) {
    CButtonWin* button = PlaceButton(QPoint(20, 30), QPoint(120, 70));
    ASSERT_NE(button, nullptr);
    m_view->ClearSelection(false);
    const CSize size = m_screen->GetScreenSize();
    QImage page(size.cx, size.cy, QImage::Format_RGB32);
    // Black is unlike the edge colours looked for, so a button that was not printed cannot pass.
    page.fill(Qt::black);
    auto& ctx = dynamic_cast<CSvItemContext&>(m_screen->Root().Context());
    const PrintLayout layout =
        CSvView::PrintScreen(page, ctx.DrawingKit(), m_node, *m_screen, PrintMargins{}, true);
    EXPECT_TRUE(button->FaceIsForPrinting());
    const float scale = layout.MinScale();
    // The edges checked below are thin, and a strong reduction could merge them with their
    // neighbours.
    ASSERT_GT(scale, 0.5f);
    // Turns a point of the screen into a page pixel: scaled, truncated, then moved by the layout's
    // offset.
    const auto at = [&](int x, int y) {
        return page.pixelColor(layout.left + int(x * scale), layout.top + int(y * scale));
    };
    // The window's corners as the view shows them at client (20, 30) - (120, 70).
    EXPECT_EQ(at(21, 31), Sys(COLOR_3DLIGHT));
    EXPECT_EQ(at(118, 68), Sys(COLOR_BTNSHADOW));
    // Drawing for the view renders the face for the screen once more, which clears the printing
    // mark.
    m_view->RedrawImage();
    EXPECT_FALSE(button->FaceIsForPrinting());
}

// A Button among the children of a windowed Object has its window in the
// Object's local window, placed as the window shows its children.
TEST_F(ButtonWindowTest, ButtonOfAWindowedObjectLivesInItsLocalWindow) {
    ASSERT_GT(m_node->Groups().size(), 1u);
    CScreen* screen = m_node->Groups()[1].screens[1].get();
    CObjectCtl* object = nullptr;
    // The loop does not stop at the first match, so the last windowed Object of the screen is the
    // one used.
    for (const auto& child : screen->Root().DynamicChildren())
        if (auto* o = dynamic_cast<CObjectCtl*>(child.get()); o && o->HasWindow()) object = o;
    ASSERT_NE(object, nullptr);
    auto made = std::make_unique<CButtonWin>(&object->Context());
    made->SetWindowText(QStringLiteral("Pump"));
    // The item's y axis points up: top 30 is above bottom 10, which makes the button 40 wide and
    // 20 high.
    made->SetItemRect(CRect(10, 30, 50, 10));
    // The Object takes ownership and returns the child, whose class is known here. The button is
    // added before the screen is opened, so its window is made together with the view's other
    // windows.
    auto* button = static_cast<CButtonWin*>(object->AddChild(std::move(made), false, nullptr));
    ASSERT_TRUE(Frame().ProjectView()->SelectScreen(screen));
    CSvView* view = Frame().OpenSelectedScreen();
    ASSERT_NE(view, nullptr);
    const QList<CObjWnd*> locals = view->viewport()->findChildren<CObjWnd*>();
    ASSERT_EQ(locals.size(), 1);
    const QList<CPushButtonWnd*> windows = locals[0]->findChildren<CPushButtonWnd*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->Id(), button->ChildWindow());
    const QRect client = locals[0]->ClientRect();
    const int margin = object->Margin();
    // The y axis is turned over: the button's top lies 30 above the lower margin. With a client
    // height of 100 and a margin of 2, that is 100 - 2 - 30 = 68 below the client's top.
    EXPECT_EQ(windows[0]->geometry(), QRect(client.left() + margin + 10,
                                            client.top() + client.height() - margin - 30, 40, 20));
}

}  // namespace
