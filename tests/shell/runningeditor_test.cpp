// The running editor around its screen views: animated forms on the
// emulation timer, the status panes, jumps that scroll to a point, the
// node's window style on open views and the view's own message handling.
// Each test starts the editor on the example project under the offscreen
// platform.

#include <gtest/gtest.h>

#include <QAction>
#include <QPaintEvent>
#include <bit>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "forms/dyntextctl.h"
#include "items/ctl.h"
#include "items/itemfactory.h"
#include "items/itempainter.h"
#include "items/rectitem.h"
#include "platform/core/winstyle.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "platform/ui/uiresources.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/screensettingsdlg.h"
#include "project/treerules.h"
#include "project/undolist.h"
#include "shell/appstate.h"
#include "shell/formtools.h"
#include "shell/screenwindowstyle.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"

namespace {

// A form that animates: each step is counted with the drawing mode it met.
class BlinkingCtl : public CCtl {
public:
    using CCtl::CCtl;
    // The view takes a form into AnimatedForms() at the start of emulation when this answers true;
    // before that its list stays empty.
    bool Animates() const override { return true; }
    void AnimateTick(CDC* dc, WindowId window) override {
        ++ticks;
        // A missing painter is logged as -1, so the test's mode check fails on that step instead
        // of crashing inside the timer.
        CItemPainter* painter = Context().Painter();
        modes.push_back(painter ? painter->DrawingMode() : -1);
        windows.push_back(window);
        // Marks the corner given by left and top of the form's rectangle, so the test can look for
        // one red pixel in the view's image.
        if (dc) dc->SetPixel(ItemRect().left, ItemRect().top, RGB(255, 0, 0));
    }
    int ticks = 0;
    std::vector<int> modes;
    std::vector<WindowId> windows;
};

// Opens the example's "Boiler" node and its first screen for each test. The raw pointers to node,
// screen and view belong to the application and are dead once TearDown has reset it.
class RunningEditorTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs. Language()
    // is asked here and not in a constructor, where a derived fixture's override would not yet be
    // reached.
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        // The profile has to be on disk before CSvApp is built with its path, or the chosen
        // language would come too late.
        if (!Language().isEmpty()) {
            QFile profile(m_dir.filePath("profile.ini"));
            ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
            profile.write("[General]\r\nLanguage=" + Language().toLatin1() + "\r\n");
        }
        SvAppOptions options;
        options.showSplash = false;
        options.prompts = &m_prompts;
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        ASSERT_NE(m_app->Frame(), nullptr);
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == "Boiler") m_node = e.node.get();
        ASSERT_NE(m_node, nullptr);
        // The load command carries no argument, so the node is selected in the tree first. Groups
        // and screens are touched only after IsLoaded() has been confirmed.
        Tree().SelectNode(m_node);
        m_app->Router().Dispatch(CPrjView::kCmdLoad);
        ASSERT_TRUE(m_node->IsLoaded());
        m_screen = m_node->Groups()[0].screens[0].get();
        m_view = Open(m_screen);
        ASSERT_NE(m_view, nullptr);
        // The fake target reads its app pointer on the first command, so the pointer is set before
        // the router learns of the target.
        m_emulation.app = m_app.get();
        m_app->Router().SetTarget(RouteStage::Document, &m_emulation);
    }
    void TearDown() override {
        // Stops a running emulation while the frame, the document and the fake target still exist.
        // The null check covers a SetUp that gave up before the application was made.
        if (m_app && m_app->State().emulation) m_app->Router().Dispatch(CSvFrame::kCmdEmulation);
        // Members go in reverse order, so m_emulation would be destroyed before m_app. Resetting
        // the application here means its router never outlives the target it points to.
        m_app.reset();
    }

    // The language the editor starts in; empty: the user's.
    virtual QString Language() const { return {}; }
    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }
    // Opens a screen the way the user does, by tree selection and command. The result is null when
    // the active view shows some other screen, so a failed open is not mistaken for the view that
    // was active before.
    CSvView* Open(CScreen* screen) {
        Tree().SelectScreen(screen);
        m_app->Router().Dispatch(CPrjView::kCmdOpen);
        CSvView* view = Frame().ActiveView();
        return view && view->Screen() == screen ? view : nullptr;
    }
    // Turns a screen point, y counted upwards, into a client point, y counted downwards.
    // Unscrolled on a screen 600 high, (650, 30) becomes (650, 570).
    QPoint At(const CSvView* view, int x, int y) const {
        const ScreenMapping map = view->Mapping();
        return QPoint(x - map.scrollX, map.screenHeight - y - map.scrollY);
    }
    // Polls every 20 ms for at most 250 rounds, about five seconds, while events keep running. It
    // returns silently when time runs out, so the caller has to check the condition again.
    template <typename Condition>
    static void WaitFor(Condition condition) {
        for (int i = 0; i < 250 && !condition(); ++i) QTest::qWait(20);
    }
    // Goes through the router like the menu would. It switches both ways and may leave the state
    // unchanged when no node is selected, so tests assert State().emulation afterwards.
    void ToggleEmulation() { m_app->Router().Dispatch(CSvFrame::kCmdEmulation); }

    // The Emulation command as the channel link runs it, without a server.
    struct FakeEmulation : ICommandTarget {
        CSvApp* app = nullptr;
        // Flips the emulation state. The state flag is set before the document starts or stops its
        // screens, and the frame is switched last, when the screens have already followed.
        bool OnCommand(CommandId id) override {
            if (id != CSvFrame::kCmdEmulation) return false;
            const bool on = !app->State().emulation;
            if (on) {
                CNode* node = app->Frame()->GetSelectedNode(1);
                // Without a selected node the command counts as handled but nothing is switched
                // on.
                if (!node) return true;
                // The node's screens are collected before StartScreensEmulation() is called; on
                // the way out no collecting is needed.
                app->Doc()->CollectNodeScreens(*node);
            }
            app->State().emulation = on;
            if (on)
                app->Doc()->StartScreensEmulation();
            else
                app->Doc()->StopScreensEmulation();
            app->Frame()->SetEmulationMode(on);
            return true;
        }
        // Reports the command as available at all times, so Dispatch is not held back by a
        // disabled command.
        bool OnUpdate(CommandId id, CCmdUI& ui) override {
            if (id != CSvFrame::kCmdEmulation) return false;
            ui.Enable(true);
            return true;
        }
        bool HasCommand(CommandId id) const override { return id == CSvFrame::kCmdEmulation; }
    };

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    FakeEmulation m_emulation;
    CNode* m_node = nullptr;
    CScreen* m_screen = nullptr;
    CSvView* m_view = nullptr;
};

// ----- animated forms -----

TEST_F(RunningEditorTest, EmulationTimerStepsTheAnimatedFormsUntilEmulationStops) {
    // The form is made with the context of the screen it will join; that context is where
    // AnimateTick later finds its painter.
    IItemContext* ctx = &m_screen->Root().Context();
    auto made = std::make_unique<BlinkingCtl>(ctx);
    made->SetItemRect({20, 30, 40, 50});
    // AddChild takes over ownership, so only a plain pointer is kept for reading the counters. The
    // form joins an open view, and the list of animated forms does not pick it up until emulation
    // starts.
    auto* blink = static_cast<BlinkingCtl*>(m_screen->Root().AddChild(std::move(made), false));
    EXPECT_TRUE(m_view->AnimatedForms().empty());

    ToggleEmulation();
    ASSERT_TRUE(m_app->State().emulation);
    ASSERT_EQ(m_view->AnimatedForms().size(), 1u);
    EXPECT_EQ(m_view->AnimatedForms()[0].form, blink);
    // Two steps are awaited and not one, since a single step could come from the start itself and
    // would not show that the timer repeats.
    WaitFor([&] { return blink->ticks >= 2; });
    ASSERT_GE(blink->ticks, 2);
    // Each step is an animation pass drawn into this view.
    for (size_t i = 0; i < blink->modes.size(); ++i) {
        EXPECT_EQ(blink->modes[i], kDrawingModeAnimation);
        EXPECT_EQ(blink->windows[i], m_view->Id());
    }
    // The red pixel must be in the view's own image at screen point (20, 30), which shows that the
    // device context passed to the step draws there.
    EXPECT_EQ(m_view->Image().pixel(At(m_view, 20, 30)), qRgb(255, 0, 0));

    ToggleEmulation();
    EXPECT_TRUE(m_view->AnimatedForms().empty());
    EXPECT_FALSE(Frame().IsEmulationTimerActive());
    // With the timer off, a pass is asked for by hand. The count must stay as it was, so the stop
    // has emptied the list and not merely silenced the timer.
    const int ticks = blink->ticks;
    m_view->DrawAnimatedForms();
    EXPECT_EQ(blink->ticks, ticks);
}

// The rectangles a pass drew, as the view hands them to the window: joined
// where they touch, never leaving a drawn pixel out.
TEST(ViewDamage, MergedRectanglesCoverWhatWasDrawnAndJoinRowsOfForms) {
    // The limit is an upper bound: merging further than expected is fine, falling apart into more
    // rectangles is not.
    struct Case {
        const char* what;
        std::vector<QRect> rects;
        size_t atMost;  // rectangles after joining
    };
    // Cell 0 fills x 1 to 38 and cell 1 starts at 41, so pixels 39 and 40 lie between them; rows
    // have the same gap at 19 and 20. The second rectangle of each cell lies inside the first. All
    // 200 must still come out as one.
    std::vector<QRect> grid;  // 10 x 10 cells two pixels apart, fill and text each
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col) {
            grid.emplace_back(col * 40 + 1, row * 20 + 1, 38, 18);
            grid.emplace_back(col * 40 + 2, row * 20 + 3, 30, 12);
        }
    // In the last case the first rectangle spans x -30 to -19 and the second begins at -18: they
    // touch without overlapping, left of zero, and have to join all the same.
    const std::vector<Case> cases = {
        {"empty", {}, 0},
        {"one", {QRect(5, 5, 10, 10)}, 1},
        {"empty ones dropped", {QRect(), QRect(3, 3, 0, 5), QRect(1, 1, 2, 2)}, 1},
        {"inside another", {QRect(0, 0, 100, 100), QRect(10, 10, 5, 5), QRect(90, 90, 10, 10)}, 1},
        {"far apart", {QRect(0, 0, 8, 8), QRect(500, 0, 8, 8), QRect(0, 500, 8, 8)}, 3},
        {"grid of forms", grid, 1},
        {"negative", {QRect(-30, -7, 12, 9), QRect(-18, -7, 10, 9)}, 1},
    };
    for (const Case& c : cases) {
        const std::vector<QRect> merged = CSvView::MergeDamage(c.rects);
        const QRegion region = CSvView::RegionOf(merged);
        EXPECT_LE(merged.size(), c.atMost) << c.what;
        for (const QRect& r : c.rects) {
            // Empty rectangles cover no pixel and are dropped by the merge, so there is nothing to
            // look for in the region.
            if (!r.isEmpty()) {
                EXPECT_TRUE(region.contains(r)) << c.what;
            }
        }
        // The region of many is their union.
        QRegion united;
        // Builds the plain union one rectangle at a time as the reference for RegionOf, which here
        // gets the unmerged list.
        for (const QRect& r : c.rects) united += r;
        EXPECT_EQ(CSvView::RegionOf(c.rects), united) << c.what;
    }
}

// In emulation a changed form draws itself over the view's image, and only
// what it drew is painted on the window again; a pass where nothing
// changed paints nothing.
TEST_F(RunningEditorTest, ChangedFormsRepaintOnlyWhatTheyDrew) {
    auto made = std::make_unique<CCtlText>(&m_screen->Root().Context());
    // Screen y grows upwards, so the top of 300 lies above the bottom of 280: the form is 100 wide
    // and 20 high.
    made->SetItemRect({600, 300, 700, 280});
    made->SetDescriptor(".1f");
    made->SetColorIndex(true, 0, false);
    made->SetColorIndex(false, 11, false);
    auto* text = static_cast<CCtlText*>(m_screen->Root().AddChild(std::move(made), false));
    // Ties the form to this view by its window id, since it was added after the view had been
    // opened.
    text->SetOwnerWnd(m_view->Id());
    ToggleEmulation();
    ASSERT_TRUE(m_app->State().emulation);
    // Brings the image up to date and lets the waiting paint events out before the log is
    // installed, so the log starts with nothing left over.
    m_view->RedrawImage();
    QApplication::processEvents();

    struct PaintLog : QObject {
        QRegion painted;
        int paints = 0;
        // Returning false passes the event on, so the viewport still paints while the log only
        // listens. Regions add up over several paints.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(e)->region();
                ++paints;
            }
            return false;
        }
    } log;
    m_view->viewport()->installEventFilter(&log);
    // The value is handed over as the raw 32 bits of a float: 42.5f travels as 0x422A0000, not as
    // the integer 42.
    text->SetValue(std::bit_cast<uint32_t>(42.5f), 0);
    // The pass draws into the image at once, but the window is painted from the event loop, hence
    // the wait that follows.
    m_view->DrawChangedForms();
    WaitFor([&] { return log.paints > 0; });
    ASSERT_GT(log.paints, 0);
    const QRect form = m_view->Mapping().ScreenToClient(text->ItemRect());
    // The form's pixels, out to the few pixels the repaint rounds to.
    EXPECT_TRUE(form.adjusted(-5, -5, 5, 5).contains(log.painted.boundingRect()))
        << log.painted.boundingRect().x() << "," << log.painted.boundingRect().y() << " "
        << log.painted.boundingRect().width() << "x" << log.painted.boundingRect().height();
    // What the form drew is what a whole redraw draws there.
    const QImage partial = m_view->Image().copy(form);
    // The part drawn by the form alone was copied out beforehand, because this redraw replaces the
    // whole image it is compared with.
    m_view->RedrawImage();
    EXPECT_TRUE(m_view->Image().copy(form) == partial);

    // The full redraw has asked for a paint of its own. It is delivered before the counter goes
    // back to zero, or it would be blamed on the pass below.
    QApplication::processEvents();
    log.paints = 0;
    m_view->DrawChangedForms();
    // A paint that must not happen cannot be waited for, so the event loop gets a fixed time in
    // which one would show up.
    QTest::qWait(50);
    EXPECT_EQ(log.paints, 0);
    // The log is a local object, so the viewport lets go of it before it goes out of scope.
    m_view->viewport()->removeEventFilter(&log);
}

}  // namespace

namespace {

// ----- status panes -----

TEST_F(RunningEditorTest, FormPanesShowTheLeftAndUpperEdgeAsTheScreenCountsThem) {
    auto made = std::make_unique<CRectItem>(&m_screen->Root().Context());
    made->SetItemRect({600, 100, 700, 160});  // stored lower edge first
    CSkvItem* form = m_screen->Root().AddChild(std::move(made), true);
    form->SetOwnerWnd(m_view->Id());
    m_view->RedrawImage();
    // Placed where the example's forms leave room.
    m_view->SelectForm(form);
    // The rectangle holds 100 as top and 160 as bottom. With y counted upwards the upper edge is
    // the larger value, so 160 is shown; the size is 700 - 600 by 160 - 100.
    EXPECT_EQ(Frame().PaneText(1), QStringLiteral("600, 160"));
    EXPECT_EQ(Frame().PaneText(2), QStringLiteral("100 x 60"));

    // A click shows the point clicked, y counted upwards.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, At(m_view, 650, 30));
    EXPECT_EQ(Frame().PaneText(1), QStringLiteral("650, 30"));

    // With a form tool the mouse shows where a click would place the form.
    Frame().Actions()->UpdateAll();
    m_app->Router().Dispatch(kToolLine);
    // Confirms that the tool was really taken, since without one a moving mouse would not have to
    // change the pane.
    ASSERT_EQ(Frame().CurrentTool(), int(kToolLine));
    QWidget* vp = m_view->viewport();
    const QPoint over = At(m_view, 250, 120);
    // A move with no button held, built by hand and sent directly, so it has been handled when
    // sendEvent returns and no real pointer is involved.
    QMouseEvent move(QEvent::MouseMove, over, vp->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    EXPECT_EQ(Frame().PaneText(1), QStringLiteral("250, 120"));
}

}  // namespace

namespace {

// ----- the tree's questions in the chosen language -----

class RussianEditorTest : public RunningEditorTest {
protected:
    // Read by SetUp, which writes it into the profile before the application starts.
    QString Language() const override { return QStringLiteral("ru"); }
    // Fetches the expected text from the running application's own table, so the tests need no
    // translated wording of their own.
    QString String(uint32_t id) const { return m_app->Resources().Strings().Text(id); }
};

// Works through three questions in turn: unloading, deleting a screen, deleting a group. None is
// answered with consent, so the node and its contents stay for the next one.
TEST_F(RussianEditorTest, TreeQuestionsAndCaptionsComeFromTheStringTable) {
    ASSERT_EQ(m_app->Resources().Language(), QStringLiteral("ru"));
    const QString notice = String(CPrjView::kIdsNotice);
    ASSERT_FALSE(notice.isEmpty());
    // If the table had fallen back to English, the later comparisons would pass without proving
    // anything.
    ASSERT_NE(notice, QStringLiteral("Notice"));

    // Unloading a changed node asks in Russian, with the node's name.
    m_app->Router().Dispatch(CPrjView::kCmdCloseScreen);
    // The mark of change is what makes unloading ask at all.
    m_node->SetModified(true);
    Tree().SelectNode(m_node);
    // The answer is queued before the command, because the prompt takes it while Dispatch is still
    // running. Cancel leaves the node loaded for the deletions further down.
    m_prompts.QueueAnswer(PromptAnswer::Cancel);
    m_app->Router().Dispatch(CPrjView::kCmdUnload);
    ASSERT_FALSE(m_prompts.ShownMessages().empty());
    // Copied by value, since later prompts are added to the same list and could move its elements.
    const ScriptedPrompts::Shown save = m_prompts.ShownMessages().back();
    EXPECT_EQ(save.text, QString(String(CProjectTree::kIdsAskSaveNode)).replace("%s", "Boiler"));
    EXPECT_EQ(save.caption, String(CProjectTree::kIdsClosingNode));
    EXPECT_TRUE(save.text.contains(QStringLiteral("Boiler")));
    // Takes the mark back so that no further save question mixes with the delete questions.
    m_node->SetModified(false);

    // Deleting a screen and a group: the table's questions under its notice.
    struct Case {
        CommandId command;
        uint32_t question;
    } cases[] = {{treecmd::kDeleteScreen, CPrjView::kIdsDeleteScreen},
                 {treecmd::kDeleteGroup, CPrjView::kIdsDeleteGroup}};
    // Deletion acts on what is selected in the tree, so each command first gets a selection of its
    // own kind.
    for (const Case& c : cases) {
        if (c.command == treecmd::kDeleteGroup)
            Tree().SelectGroup(m_node, 0);
        else
            Tree().SelectScreen(m_node->Groups()[0].screens[0].get());
        m_prompts.QueueAnswer(PromptAnswer::No);
        m_app->Router().Dispatch(c.command);
        ASSERT_FALSE(m_prompts.ShownMessages().empty());
        const QString expected = String(c.question);
        // An id without a text would be empty on both sides of the comparison and pass unnoticed.
        ASSERT_FALSE(expected.isEmpty()) << c.question;
        EXPECT_EQ(m_prompts.ShownMessages().back().text, expected);
        EXPECT_EQ(m_prompts.ShownMessages().back().caption, notice);
    }
}

}  // namespace

namespace {

// ----- jumps to a point -----

TEST(ScrollRules, PointInPercentComesToTheMiddleWithinTheScreen) {
    // The rule under test is percent of the screen less half the client, kept between 0 and screen
    // less client. For 100 percent that is 2000 - 300 = 1700, cut to 2000 - 600 = 1400; for a
    // screen of 800 in a view of 900, 400 - 450 is below zero and gives 0.
    struct Case {
        int percent, screen, client, expected;
    } cases[] = {
        {50, 2000, 600, 700},    // the middle of the screen in the middle
        {100, 2000, 600, 1400},  // the far edge is not passed
        {0, 2000, 600, 0},       // nor the near one
        {10, 2000, 601, 0},      // 200 - 300 (half the client, whole pixels)
        {50, 800, 900, 0},       // a screen smaller than the view
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollToPercent(c.percent, c.screen, c.client), c.expected)
            << c.percent << " " << c.screen << " " << c.client;
}

TEST_F(RunningEditorTest, RightClickInEmulationJumpsAndTheTargetShowsTheClickedPoint) {
    CScreen* target = nullptr;
    // Looks for a screen that no view shows yet, so the jump has to open a new view. With several
    // candidates the last one is used.
    for (CScreen* s : m_node->AllScreens())
        if (s != m_screen && !s->ViewId()) target = s;
    ASSERT_NE(target, nullptr);
    // The target gets a size of its own, far larger than any view here, so there is room to scroll
    // in both directions.
    target->Root().SetOwnSize(true);
    target->Root().SetObjectSize(CSize(4000, 3000));
    m_screen->SetJumpTarget(int32_t(target->Number()));
    const CSize size = m_view->ScreenSize();

    // Outside emulation a right click is the context menu's, never a jump.
    Frame().SetViewMenuRunner([](const QPoint&) { return CommandId(0); });
    // Half across and a quarter down. On the large target this asks for about 2000 and 750, which
    // leaves both scroll positions above zero after half the client is taken off.
    const QPoint click(size.cx / 2, size.cy / 4);
    ASSERT_LT(click.x(), m_view->viewport()->width());
    ASSERT_LT(click.y(), m_view->viewport()->height());
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, click);
    // Gives a jump posted by mistake the chance to happen before the active view is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame().ActiveView(), m_view);

    ToggleEmulation();
    ASSERT_TRUE(m_app->State().emulation);
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, click);
    // The jump need not be finished when the click returns, so the wait is for the target's view
    // to become the active one.
    WaitFor([&] { return Frame().ActiveView() && Frame().ActiveView()->Screen() == target; });
    CSvView* opened = Frame().ActiveView();
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->Screen(), target);
    // The scroll asked for by the jump must have been carried out, not just stored for later.
    EXPECT_FALSE(opened->HasPendingScroll());
    const QSize client = opened->viewport()->size();
    // Whole-number percentages, rounded down: a click at 512 on a screen 1025 wide gives 51200 /
    // 1025 = 49. The target therefore scrolls by percent steps and not to the exact pixel.
    const int px = click.x() * 100 / size.cx, py = click.y() * 100 / size.cy;
    EXPECT_EQ(opened->Mapping().scrollX, ScrollToPercent(px, 4000, client.width()));
    EXPECT_EQ(opened->Mapping().scrollY, ScrollToPercent(py, 3000, client.height()));
    EXPECT_GT(opened->Mapping().scrollX, 0);
    EXPECT_GT(opened->Mapping().scrollY, 0);
}

}  // namespace

namespace {

// ----- the node's window style -----

QMdiSubWindow* SubWindowOf(CSvView* view) {
    // Null for a null view and also for a view whose parent is no QMdiSubWindow, so callers check
    // the result before using it.
    return view ? qobject_cast<QMdiSubWindow*>(view->parentWidget()) : nullptr;
}

TEST(ScreenWindowStyle, CaptionBitsGiveTheTitleBar) {
    // WS_CAPTION is 0x00C00000, two bits together. The maximize button comes along with the
    // caption, while minimizing needs WS_MINIMIZEBOX as well.
    EXPECT_TRUE(ScreenWindowFlags(WS_CAPTION) & Qt::WindowTitleHint);
    EXPECT_TRUE(ScreenWindowFlags(WS_CAPTION) & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(ScreenWindowFlags(WS_CAPTION) & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(ScreenWindowFlags(WS_CAPTION | WS_MINIMIZEBOX) & Qt::WindowMinimizeButtonHint);
    // One of the two bits alone is a border, not a caption.
    EXPECT_FALSE(ScreenWindowFlags(0x00800000) & Qt::WindowTitleHint);
    // A style of 0 must give no title, which is the value the node settings test below works with.
    EXPECT_FALSE(ScreenWindowFlags(0) & Qt::WindowTitleHint);
}

// Runs the node settings twice, first taking the caption away and then giving it back. Between the
// two a second view is opened, so both the change to open windows and the style given to new ones
// are seen.
TEST_F(RunningEditorTest, NodeSettingsChangeTheFrameOfTheOpenViewsAndOfViewsOpenedLater) {
    QMdiSubWindow* sub = SubWindowOf(m_view);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->windowFlags() & Qt::WindowTitleHint);  // the default style has a caption

    // Stands in for the user: the handler edits the dialog's state and returns true as if OK had
    // been pressed. It has to be set before the command that opens the dialog.
    m_prompts.OnDialog("CNodeScreenDlg", [](IModalDialog& d) {
        static_cast<CNodeScreenDlg&>(d).State().windowStyle = 0;
        return true;
    });
    Tree().SelectNode(m_node);
    m_app->Router().Dispatch(treecmd::kNodeSettings);
    ASSERT_EQ(m_node->WindowStyle(), 0u);
    // The same sub-window must still hold the view: its frame is changed in place, not by opening
    // the view again.
    ASSERT_EQ(SubWindowOf(m_view), sub);
    EXPECT_FALSE(sub->windowFlags() & Qt::WindowTitleHint);
    // Changing the window flags of a Qt widget can hide it, so being visible afterwards is checked
    // on its own.
    EXPECT_TRUE(sub->isVisible());

    CScreen* other = nullptr;
    for (CScreen* s : m_node->AllScreens())
        if (s != m_screen && !s->ViewId()) other = s;
    ASSERT_NE(other, nullptr);
    CSvView* later = Open(other);
    ASSERT_NE(SubWindowOf(later), nullptr);
    EXPECT_FALSE(SubWindowOf(later)->windowFlags() & Qt::WindowTitleHint);

    m_prompts.OnDialog("CNodeScreenDlg", [](IModalDialog& d) {
        static_cast<CNodeScreenDlg&>(d).State().windowStyle = WS_CAPTION | WS_MINIMIZEBOX;
        return true;
    });
    // Opening the second screen moved the tree's selection to it, so the node is selected again
    // before its settings are asked for.
    Tree().SelectNode(m_node);
    m_app->Router().Dispatch(treecmd::kNodeSettings);
    for (CSvView* v : {m_view, later}) {
        EXPECT_TRUE(SubWindowOf(v)->windowFlags() & Qt::WindowTitleHint);
        EXPECT_TRUE(SubWindowOf(v)->windowFlags() & Qt::WindowMinimizeButtonHint);
    }
    m_node->SetModified(false);
}

}  // namespace

namespace {

// ----- the view's own handling of events -----

TEST_F(RunningEditorTest, HostedWindowsLeaveCtrlDelToTheEditorAndJumpOnRightClickInEmulation) {
    auto made = std::make_unique<CRectItem>(&m_screen->Root().Context());
    made->SetItemRect({600, 100, 700, 160});
    CSkvItem* form = m_screen->Root().AddChild(std::move(made), true);
    form->SetOwnerWnd(m_view->Id());
    // Counted after the form has been added, so a successful delete leaves exactly one less.
    const size_t statics = m_screen->Root().StaticChildren().size();
    m_view->SelectForm(form);
    ASSERT_EQ(m_view->Selection().Count(), 1);

    // A window hosted in the view, holding the focus.
    auto* hosted = new QLineEdit(QStringLiteral("hello"), m_view->viewport());
    hosted->setGeometry(20, 20, 120, 24);
    hosted->show();
    // Qt gives keyboard focus only within the active window, so the frame has to be active before
    // the line edit can hold it.
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    hosted->setFocus();
    // With the cursor in front of the word, a Ctrl+Del that reached the line edit would delete
    // "hello". At the end of the text it would change nothing and the check below would mean
    // little.
    hosted->setCursorPosition(0);
    ASSERT_TRUE(hosted->hasFocus());

    // The arrows move the selection as they do in the view.
    QTest::keyClick(hosted, Qt::Key_Right);
    // One press of the arrow moves the form by one, from 600 to 601.
    EXPECT_EQ(form->ItemRect().Normalized().left, 601);
    // Ctrl+Del deletes the selection, and the control does not see it.
    QTest::keyClick(hosted, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(hosted->text(), QStringLiteral("hello"));
    EXPECT_EQ(m_screen->Root().StaticChildren().size(), statics - 1);
    EXPECT_TRUE(m_view->Selection().Empty());

    // In emulation a right click on the hosted window jumps.
    CScreen* target = nullptr;
    for (CScreen* s : m_node->AllScreens())
        if (s != m_screen && !s->ViewId()) target = s;
    ASSERT_NE(target, nullptr);
    m_screen->SetJumpTarget(int32_t(target->Number()));
    ToggleEmulation();
    ASSERT_TRUE(m_app->State().emulation);
    // The click lands on the hosted control and not on the viewport, so the view has to notice it
    // on the child's behalf.
    QTest::mouseClick(hosted, Qt::RightButton, {}, QPoint(5, 5));
    WaitFor([&] { return Frame().ActiveView() && Frame().ActiveView()->Screen() == target; });
    ASSERT_NE(Frame().ActiveView(), nullptr);
    EXPECT_EQ(Frame().ActiveView()->Screen(), target);
    delete hosted;
}

TEST_F(RunningEditorTest, FrameWindowStaysOnThePaneAndNoLargerThanItsScreen) {
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(m_view->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_GE(sub->pos().x(), 1);
    EXPECT_GE(sub->pos().y(), 1);
    sub->move(-30, -10);
    // Each coordinate is held at 1 or more by itself: (-30, -10) becomes (1, 1), while (40, 0)
    // keeps its 40 and becomes (40, 1).
    EXPECT_EQ(sub->pos(), QPoint(1, 1));
    sub->move(40, 0);
    EXPECT_EQ(sub->pos(), QPoint(40, 1));

    const CSize screen = m_view->ScreenSize();
    sub->resize(int(screen.cx) + 500, int(screen.cy) + 400);
    // maximumViewportSize() is the viewport without scroll bars. It stops at the screen's size
    // although the window was asked to be 500 wider and 400 higher.
    EXPECT_EQ(m_view->maximumViewportSize(), QSize(screen.cx, screen.cy));
    sub->resize(200, 150);  // smaller stays as asked
    EXPECT_EQ(sub->size(), QSize(200, 150));
}

TEST_F(RunningEditorTest, PlacementBandIsInvertedOnTheImageAndGoesWhenTheFocusLeaves) {
    // The band goes away when the view loses focus, so the view must truly hold it first;
    // otherwise the later loss would never happen.
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    m_view->setFocus();
    ASSERT_TRUE(m_view->hasFocus());
    m_view->RedrawImage();
    // Kept as the reference without a band. QImage shares its pixels only until one copy is
    // written to, so drawing the band does not alter this one.
    const QImage before = m_view->Image();
    const QPoint corner = At(m_view, 300, 230);  // on the left edge
    m_view->ShowPlacementBand(CRect(300, 200, 380, 260));
    ASSERT_TRUE(m_view->HasPlacementBand());
    // The mask flips red, green and blue and leaves alpha alone: black 0xFF000000 turns into white
    // 0xFFFFFFFF.
    EXPECT_EQ(m_view->Image().pixel(corner), before.pixel(corner) ^ 0x00FFFFFF);
    // The size pane follows the band: 380 - 300 by 260 - 200.
    EXPECT_EQ(Frame().PaneText(2), QStringLiteral("80 x 60"));

    // A full redraw keeps it, and the focus leaving takes it away.
    m_view->RedrawImage();
    // The redraw must apply the inversion exactly once. Inverting twice would bring back the
    // original pixel and the band would vanish.
    EXPECT_EQ(m_view->Image().pixel(corner), before.pixel(corner) ^ 0x00FFFFFF);
    Tree().NodeTreeView()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_view->HasPlacementBand());
    // Removing the band restores the exact pixel, and the size pane is emptied with it.
    EXPECT_EQ(m_view->Image().pixel(corner), before.pixel(corner));
    EXPECT_TRUE(Frame().PaneText(2).isEmpty());
}

}  // namespace

namespace {

TEST_F(RussianEditorTest, UndoMenuNamesTheStepFromTheStringTable) {
    auto made = std::make_unique<CRectItem>(&m_screen->Root().Context());
    made->SetItemRect({600, 100, 700, 160});
    CSkvItem* form = m_screen->Root().AddChild(std::move(made), true);
    form->SetOwnerWnd(m_view->Id());
    m_view->SelectForm(form);
    // Sending the form to the back records one step, whose name the rest of the test follows from
    // undo to redo.
    m_app->Router().Dispatch(CSvView::kCmdSendToBack);
    ASSERT_TRUE(m_screen->UndoList().CanUndo());

    const QString step = String(1145);
    ASSERT_FALSE(step.isEmpty());
    // Being different from the English name shows that the step's text was really translated.
    ASSERT_NE(step, QStringLiteral("Z-order changing"));
    QString name;
    m_view->GetUndoName(name);
    EXPECT_EQ(name, step);
    const CCmdUI undo = m_app->Router().Update(CSvFrame::kCmdUndo);
    ASSERT_TRUE(undo.Text().has_value());
    // Only contained, not equal, since the menu text may have more around the step's name.
    EXPECT_TRUE(undo.Text()->contains(step));

    // Undoing moves the same step over to the redo side, where it has to keep its name.
    m_view->Undo();
    m_view->GetRedoName(name);
    EXPECT_EQ(name, step);
    m_node->SetModified(false);
}

}  // namespace

namespace {

// Uses an enlarged screen so that both bars have a range to move in, then runs the same positions
// through each bar.
TEST_F(RunningEditorTest, ScrollBarsMoveTheViewInWholeEightPixelSteps) {
    CScreen* big = nullptr;
    for (CScreen* s : m_node->AllScreens())
        if (s != m_screen && !s->ViewId()) big = s;
    ASSERT_NE(big, nullptr);
    big->Root().SetOwnSize(true);
    big->Root().SetObjectSize(CSize(4000, 3000));
    CSvView* view = Open(big);
    ASSERT_NE(view, nullptr);
    for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
        ASSERT_GT(bar->maximum(), 100);
        struct Step {
            // The steps build on each other: the distance from the last value is cut to whole
            // eights. From 0 to 13 gives 8; from 8 to 15 or to 3 is less than eight away and stays
            // at 8; from 8 to -5 ends at 0; from 0 to 29 gives 24.
            int position, expected;
        } steps[] = {{13, 8}, {15, 8}, {3, 8}, {-5, 0}, {29, 24}};
        for (const Step& s : steps) {
            bar->setSliderPosition(s.position);
            EXPECT_EQ(bar->value(), s.expected) << s.position;
        }
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // One single step is eight pixels, 24 + 8.
        EXPECT_EQ(bar->value(), 32);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // How far a page goes depends on the size of the view, so only the multiple of eight is
        // checked.
        EXPECT_EQ(bar->value() % 8, 0);
    }
    // The view draws from where the bars stand.
    EXPECT_EQ(view->Mapping().scrollX % 8, 0);
    EXPECT_EQ(view->Mapping().scrollY % 8, 0);
}

}  // namespace

namespace {

TEST_F(RunningEditorTest, TabInEmulationGoesRoundTheWindowedFormsAndBeepsWhenAlone) {
    // Plain line edits on the viewport take the place of windowed forms, made and shown before
    // emulation starts.
    auto* first = new QLineEdit(m_view->viewport());
    first->setGeometry(20, 20, 80, 24);
    auto* second = new QLineEdit(m_view->viewport());
    second->setGeometry(20, 60, 80, 24);
    first->show();
    second->show();
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    ToggleEmulation();
    ASSERT_TRUE(m_app->State().emulation);

    first->setFocus();
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Tab);  // round again, the focus stays in the screen
    EXPECT_TRUE(first->hasFocus());
    // Qt reports Shift+Tab as Key_Backtab. Going back from the first control wraps round to the
    // last one.
    QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(m_prompts.Beeps(), 0);

    // With one control left, Tab has nowhere to go: the focus stays put and a single beep says so.
    delete second;
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_EQ(m_prompts.Beeps(), 1);
    delete first;
}

}  // namespace
