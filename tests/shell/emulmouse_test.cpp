// The screen view in emulation, in the real window: a click runs the
// commands of the form under it, a form may hold the mouse while dragged,
// the name of the form under the cursor shows as a tooltip, a right click
// jumps to the screen's jump target.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <bit>

#include "examples/plantexample.h"
#include "forms/command.h"
#include "forms/commandlist.h"
#include "items/ctl.h"
#include "items/hoverform.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "items/winctl.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "shell/objwnd.h"
#include "shell/servedclasses.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "suite/channelrecords.h"
#include "suite/channelserver.h"

namespace {

// Runs mouse handling in emulation through a real CSvApp, opened on the example project in a
// temporary folder. The fixture loads the Boiler node, opens its first screen and adds a button
// with a counting command and a Slider that records its drags. Tests turn screen points into
// viewport pixels with Client, send events there and read back the run count, tooltip, hover
// record or selected screen. The remaining tests cover an object's own window, focus stepping,
// jump percentages and the served classes. The QApplication is made on first need and kept until
// the process ends, since Qt allows only one at a time.
void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_emulmouse";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// A command that counts its runs.
class CountingCommand final : public CCommand {
public:
    explicit CountingCommand(int* runs) : CCommand(1), m_runs(runs) {}
    void Execute(CCtl&) override { ++*m_runs; }
    // The copy shares the counter, so runs add up in one place whether the original or a clone is
    // executed. The counter is not owned and must outlive them both.
    std::unique_ptr<CCommand> Clone() const override {
        return std::make_unique<CountingCommand>(m_runs);
    }

private:
    int* m_runs;
};

// A form that takes the mouse on a press and keeps it for two moves.
struct Slider : CCtl {
    using CCtl::CCtl;
    // Counts every move offered to the form, including the one it refuses.
    int drags = 0;
    int ends = 0;
    // A press outside the form is declined and leaves the hover record alone. Inside, the form
    // enters itself in the record together with the cursor to show while it is held, which the
    // tests see as SizeHorCursor. The context may have no record, hence the check.
    bool OnLButtonDown(WindowId, int x, int y, const CCtlGeometry* transform, uint32_t) override {
        if (!HitTestPoint(x, y, transform)) return false;
        if (CHoverForm* hover = Context().HoverRecord()) hover->Set(this, kIdcSizeWE);
        return true;
    }
    // The counter rises before the comparison, so moves one and two are accepted and the third is
    // refused with drags at 3. Setting drags back to 0 makes the form accept two more.
    bool OnMouseDrag(int, int) override { return ++drags <= 2; }
    void EndMouseDrag() override { ++ends; }
};

class EmulationMouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        SvAppOptions options;
        options.showSplash = false;
        options.prompts = &m_prompts;
        // The profile lies in the test's own temporary folder, so settings changed in one test do
        // not reach the next.
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));

        CProjectTree& tree = m_app->Doc()->NodeTree();
        for (const CProjectTree::Entry& e : tree.Entries())
            if (e.node->Name() == QStringLiteral("Boiler")) m_node = e.node.get();
        ASSERT_NE(m_node, nullptr);
        // The load command is sent without naming a node and works on the tree's selection, so the
        // node has to be selected first.
        ASSERT_TRUE(Frame().ProjectView()->SelectNode(m_node));
        m_app->Router().Dispatch(CPrjView::kCmdLoad);
        ASSERT_TRUE(m_node->IsLoaded());
        m_screen = m_node->Groups()[0].screens[0].get();
        ASSERT_TRUE(Frame().ProjectView()->SelectScreen(m_screen));
        m_view = Frame().OpenSelectedScreen();
        ASSERT_NE(m_view, nullptr);
        // A roomy window, so that the points used by the tests, which are measured from the
        // screen's lower edge, fall inside the viewport.
        m_view->window()->resize(1200, 900);

        CObjectCtl& root = m_screen->Root();
        auto button = std::make_unique<CCtl>(&root.Context());
        button->SetItemRect(CRect(100, 100, 200, 200));
        button->SetName(QStringLiteral("Feed pump"));
        auto list = std::make_unique<CCommandList>();
        list->SetFlags(CCommandList::kOnPress);
        list->Append(std::make_unique<CountingCommand>(&m_runs));
        button->SetCommands(std::move(list));
        // The root owns the form from here on. The pointer kept in the fixture is only borrowed.
        m_button = static_cast<CCtl*>(root.AddChild(std::move(button), false));
        m_slider =
            static_cast<Slider*>(root.AddChild(std::make_unique<Slider>(&root.Context()), false));
        m_slider->SetItemRect(CRect(300, 100, 400, 120));
        // Comes after both forms are added, because the view was opened before they existed.
        m_view->OwnScreenForms();
    }
    void TearDown() override {
        // Emulation is switched off before the application is destroyed, so it always closes from
        // the editing state.
        m_app->State().emulation = false;
        m_app.reset();
    }

    CSvFrame& Frame() { return *m_app->Frame(); }
    void StartEmulation() {
        m_app->State().emulation = true;
        Frame().SetEmulationMode(true);
    }
    // The client point of a screen point.
    QPoint Client(int x, int y) const {
        const ScreenMapping map = m_view->Mapping();
        // Screen y grows upwards from the lower edge while widget y grows downwards, so y is taken
        // from the screen height before the scroll offset. With a height of 600 and no scrolling,
        // (150, 150) becomes (150, 450); scrolled down by 100 it becomes (150, 350).
        return QPoint(x - map.scrollX, map.screenHeight - y - map.scrollY);
    }
    // The event goes straight to the viewport and is handled before the call returns, so results
    // can be checked at once. The real cursor does not move. No button is reported as held, so a
    // drag in these tests continues through the hover record and not through the event's buttons.
    void Move(QPoint client) {
        QWidget* vp = m_view->viewport();
        QMouseEvent move(QEvent::MouseMove, client, vp->mapToGlobal(client), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
    }
    template <typename Condition>
    static void WaitFor(Condition condition) {
        // At most 250 waits of 20 ms, about five seconds, with the event loop running so that
        // timers and posted work proceed. Running out of time is not reported, so callers check
        // the condition again afterwards.
        for (int i = 0; i < 250 && !condition(); ++i) QTest::qWait(20);
    }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    // This pointer and the ones below it are borrowed from the document and the frame, which end
    // with m_app in TearDown.
    CNode* m_node = nullptr;
    CScreen* m_screen = nullptr;
    CSvView* m_view = nullptr;
    CCtl* m_button = nullptr;
    Slider* m_slider = nullptr;
    int m_runs = 0;
};

TEST_F(EmulationMouseTest, AClickInEmulationRunsTheFormsCommands) {
    QWidget* vp = m_view->viewport();
    // Outside emulation a click selects; no command runs.
    QTest::mouseClick(vp, Qt::LeftButton, {}, Client(150, 150));
    EXPECT_EQ(m_runs, 0);

    StartEmulation();
    QTest::mouseClick(vp, Qt::LeftButton, {}, Client(150, 150));
    EXPECT_EQ(m_runs, 1);
    // Beside the form nothing runs.
    QTest::mouseClick(vp, Qt::LeftButton, {}, Client(250, 150));
    // The point at x 250 lies in the gap between the button, which ends at 200, and the slider,
    // which begins at 300.
    EXPECT_EQ(m_runs, 1);
}

TEST_F(EmulationMouseTest, TheFormNameShowsAsATooltipBesideTheCursor) {
    StartEmulation();
    CFormTooltip& tip = m_view->FormTooltip();
    const QPoint over = Client(150, 150);
    // Tooltips off: nothing shows.
    Move(over);
    EXPECT_FALSE(tip.IsShown());

    Frame().OnToggleTooltips();
    ASSERT_TRUE(Frame().TooltipsOn());
    // One pixel further on, so the result does not depend on whether the view remembered the point
    // while tooltips were off.
    Move(over + QPoint(1, 0));
    ASSERT_TRUE(tip.IsShown());
    EXPECT_EQ(tip.Text(), QStringLiteral("Feed pump"));
    EXPECT_EQ(tip.TipPosition(), m_view->viewport()->mapToGlobal(over + QPoint(1, 0)) +
                                     QPoint(CFormTooltip::kOffset, CFormTooltip::kOffset));

    // The same point again asks nothing: the tip stays as it is.
    tip.Hide(m_view->viewport());
    Move(over + QPoint(1, 0));
    EXPECT_FALSE(tip.IsShown());
    Move(over);
    EXPECT_TRUE(tip.IsShown());
    // Off any named form the tip goes.
    Move(Client(250, 250));
    EXPECT_FALSE(tip.IsShown());

    // A click takes it down.
    Move(over);
    ASSERT_TRUE(tip.IsShown());
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, Client(250, 250));
    EXPECT_FALSE(tip.IsShown());

    // The cursor gone from the view: the next tick of the hide timer.
    Move(over + QPoint(2, 2));
    ASSERT_TRUE(tip.IsShown());
    // Move leaves the real cursor where it was, so it has to be placed outside the viewport here
    // for the hide timer to find it gone.
    QCursor::setPos(m_view->viewport()->mapToGlobal(QPoint(-50, -50)));
    WaitFor([&] { return !tip.IsShown(); });
    EXPECT_FALSE(tip.IsShown());

    // Switched off: no more tips.
    Frame().OnToggleTooltips();
    Move(over + QPoint(3, 3));
    EXPECT_FALSE(tip.IsShown());
}

TEST_F(EmulationMouseTest, TheTipGoesWhileTheEditorIsInTheBackgroundAndComesBackAfter) {
    StartEmulation();
    Frame().OnToggleTooltips();
    CFormTooltip& tip = m_view->FormTooltip();
    const QPoint over = Client(150, 150);
    Move(over);
    ASSERT_TRUE(tip.IsShown());
    // What the desktop tells when another program takes the keyboard.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(tip.IsShown());
    Move(over + QPoint(1, 0));
    EXPECT_FALSE(tip.IsShown());
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    // Differs from the point before, since a move to the same point would not look for a form
    // again.
    Move(over);
    EXPECT_TRUE(tip.IsShown());
}

TEST_F(EmulationMouseTest, AFormHoldsTheMouseWhileItsDragAnswers) {
    StartEmulation();
    Frame().OnToggleTooltips();
    QWidget* vp = m_view->viewport();
    // The point lies inside the slider, which spans 300 to 400 across and 100 to 120 upwards.
    QTest::mousePress(vp, Qt::LeftButton, {}, Client(350, 110));
    ASSERT_EQ(m_view->HoverRecord().Form(), m_slider);
    Move(Client(360, 110));
    EXPECT_EQ(vp->cursor().shape(), Qt::SizeHorCursor);
    Move(Client(370, 110));
    // Both moves so far were accepted, which uses up what the slider allows. The next one will be
    // refused.
    EXPECT_EQ(m_slider->drags, 2);
    EXPECT_EQ(m_slider->ends, 0);
    // The first refused move ends the drag, once.
    Move(Client(380, 110));
    EXPECT_EQ(m_slider->ends, 1);
    EXPECT_EQ(m_view->HoverRecord().Form(), nullptr);
    // The next moves show tooltips again, and go to no form.
    Move(Client(150, 150));
    EXPECT_TRUE(m_view->FormTooltip().IsShown());
    // The third count is the refused move itself. The move to the button did not reach the slider,
    // or this would be 4.
    EXPECT_EQ(m_slider->drags, 3);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, Client(150, 150));
    // Releasing the button after the drag has already ended must not end it a second time.
    EXPECT_EQ(m_slider->ends, 1);

    // Released while held: the drag ends and the arrow comes back.
    m_slider->drags = 0;
    QTest::mousePress(vp, Qt::LeftButton, {}, Client(350, 110));
    Move(Client(355, 110));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, Client(355, 110));
    EXPECT_EQ(m_slider->ends, 2);
    EXPECT_EQ(vp->cursor().shape(), Qt::ArrowCursor);
}

TEST(JumpPercent, ClientPointsInPercentOfTheScreen) {
    struct Case {
        int x, y, scrollX, scrollY;
        QPoint expected;
    };
    // The scroll offset is added to the client point and the sum is taken as a whole percentage,
    // rounded down. For 799 of 800 that is 99.875, so 99. In the scrolled case 100 + 300 is 400 of
    // 800 and 50 + 250 is 300 of 600, so both give 50.
    const Case cases[] = {
        {400, 300, 0, 0, {50, 50}},
        {799, 599, 0, 0, {99, 99}},
        {0, 0, 0, 0, {0, 0}},
        {100, 50, 300, 250, {50, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSvView::JumpPercent(c.x, c.y, c.scrollX, c.scrollY, CSize(800, 600)), c.expected)
            << c.x << "," << c.y;
    // A screen without size gives the origin, where a plain percentage would divide by zero.
    EXPECT_EQ(CSvView::JumpPercent(10, 10, 0, 0, CSize(0, 0)), QPoint(0, 0));
}

TEST_F(EmulationMouseTest, ARightClickJumpsToTheScreensJumpTarget) {
    // Takes the second screen of the first group, or the first screen of the next group when the
    // first has only one. Either way it differs from the open screen.
    CScreen* target = m_node->Groups()[0].screens.size() > 1 ? m_node->Groups()[0].screens[1].get()
                                                             : m_node->Groups()[1].screens[0].get();
    ASSERT_NE(target, m_screen);
    StartEmulation();
    // Without a jump target nothing happens.
    m_screen->SetJumpTarget(-1);
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, QPoint(40, 30));
    // The condition never holds, so this waits the full five seconds or so and a jump that came
    // late would still be noticed.
    WaitFor([] { return false; });
    EXPECT_EQ(Frame().GetSelectedScreen(CPrjView::kNodeTree), m_screen);

    // The frame's jump selects the target screen.
    m_screen->SetJumpTarget(int32_t(target->Number()));
    m_app->State().screenRights = 0xFF;
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, QPoint(40, 30));
    // The selection may change only after the click has returned, so it is awaited and not checked
    // at once.
    WaitFor([&] { return Frame().GetSelectedScreen(CPrjView::kNodeTree) == target; });
    EXPECT_EQ(Frame().GetSelectedScreen(CPrjView::kNodeTree), target);
}

TEST_F(EmulationMouseTest, AnObjectsLocalWindowDrivesItsOwnTooltipAndMouseRecord) {
    CScreen* screen = m_node->Groups()[1].screens[1].get();
    CObjectCtl* object = nullptr;
    // Looks for an Object that has a window of its own. If several had one, the last would be
    // taken.
    for (const auto& child : screen->Root().DynamicChildren())
        if (auto* o = dynamic_cast<CObjectCtl*>(child.get()); o && o->HasWindow()) object = o;
    ASSERT_NE(object, nullptr);
    auto* slider =
        static_cast<Slider*>(object->AddChild(std::make_unique<Slider>(&object->Context()), false));
    // These coordinates are relative to the Object and not to the screen. The slider is added
    // before the screen is opened, so the window is created with the form already in place.
    slider->SetItemRect(CRect(10, 10, 60, 40));
    slider->SetName(QStringLiteral("Valve"));
    StartEmulation();
    Frame().OnToggleTooltips();
    ASSERT_TRUE(Frame().ProjectView()->SelectScreen(screen));
    CSvView* view = Frame().OpenSelectedScreen();
    ASSERT_NE(view, nullptr);
    const QList<CObjWnd*> made = view->viewport()->findChildren<CObjWnd*>();
    ASSERT_EQ(made.size(), 1);
    CObjWnd* w = made[0];
    const QRect client = w->ClientRect();
    const auto at = [&](int x, int y) {
        // Maps a point of the Object to its window: in from the left by the margin, and up from
        // the lower edge by the margin. QRect's bottom() is the last row inside, so 1 is added to
        // reach the edge. For a client area of 100 by 100 at the origin and a margin of 5, (20,
        // 20) becomes (25, 75).
        return QPoint(client.left() + object->Margin() + x,
                      client.bottom() + 1 - object->Margin() - y);
    };
    const auto move = [&](QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };

    move(at(20, 20));
    ASSERT_TRUE(w->FormTooltip().IsShown());
    EXPECT_EQ(w->FormTooltip().Text(), QStringLiteral("Valve"));
    // Outside the slider, which ends at 60 across and 40 upwards, so the window has no named form
    // to show there.
    move(at(80, 80));
    EXPECT_FALSE(w->FormTooltip().IsShown());

    QTest::mousePress(w, Qt::LeftButton, {}, at(20, 20));
    EXPECT_EQ(w->HoverRecord().Form(), slider);
    move(at(25, 20));
    EXPECT_EQ(slider->drags, 1);
    EXPECT_EQ(w->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at(25, 20));
    EXPECT_EQ(slider->ends, 1);
    EXPECT_EQ(w->HoverRecord().Form(), nullptr);
}

TEST(CycleWindowFormFocus, StepsToTheNeighbourWindowButNeverToTheView) {
    EnsureApp();
    QWidget parent;
    auto* view = new QWidget(&parent);
    auto* a = new QWidget(&parent);
    auto* b = new QWidget(&parent);
    auto* c = new QWidget(&parent);
    struct Case {
        QWidget* from;
        bool shift;
        QWidget* expected;
    };
    // A step that would leave the row turns back to the other neighbour. Forward from c, the last
    // window, gives b; backward from a gives b as well, and not the view that stands before it or
    // c at the far end.
    const Case cases[] = {
        {b, false, c}, {b, true, a}, {c, false, b}, {a, true, b}, {a, false, b},
    };
    for (const Case& k : cases) EXPECT_EQ(CycleWindowFormFocus(view, k.from, k.shift), k.expected);
    // Alone beside the view: nowhere to go.
    delete b;
    delete c;
    EXPECT_EQ(CycleWindowFormFocus(view, a, false), nullptr);
    EXPECT_EQ(CycleWindowFormFocus(view, nullptr, false), nullptr);
}

TEST_F(EmulationMouseTest, TheEditorsServedClassesReadItsServerAndWriteOnlyThroughItsSession) {
    // A node screen is selected: BaseSkv answers from the server.
    ComPtr<IChannelBase> base;
    ASSERT_EQ(ClassRegistry::Process().CreateInstance(BaseSkvClsid(), &base), S_OK);
    std::vector<ObjectRec> objects;
    EXPECT_EQ(base->GetObjects(&objects), S_OK);
    // Checked before the second entry is read below, since the index would otherwise run past the
    // end.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(RecordText(objects[1].name), QStringLiteral("Tank"));

    ComPtr<IDataLink> link;
    ASSERT_EQ(ClassRegistry::Process().CreateInstance(DataLinkClsid(), &link), S_OK);
    IChannelValue* values = m_app->ChannelValues();
    ASSERT_NE(values, nullptr);
    uint32_t before = 0;
    ASSERT_EQ(values->ReadValue(20, 0, &before), S_OK);
    // The record carries the float as its raw 32 bits, so 42.0 is passed by bit pattern and not
    // converted to the integer 42.
    const DataLinkValueRec write{std::bit_cast<uint32_t>(42.0f), 20, 0, 0};
    // Outside emulation the link answers kServedNothing, and the same record is sent again below
    // once the flag is set. The value was read beforehand, so the comparison at the end covers
    // both attempts.
    EXPECT_EQ(link->ForwardChannelValues(1, &write), kServedNothing);
    // In emulation, but nobody is logged in: the server refuses the write.
    m_app->State().emulation = true;
    EXPECT_EQ(link->ForwardChannelValues(1, &write), CHANNELBASE_E_NOSESSION);
    uint32_t after = 0;
    ASSERT_EQ(values->ReadValue(20, 0, &after), S_OK);
    // Compares raw bits, so even the smallest change to the stored value would show.
    EXPECT_EQ(after, before);
}

}  // namespace
