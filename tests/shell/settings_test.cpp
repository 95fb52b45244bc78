// The general settings sheet (its pages' limits, what OK changes and what
// it leaves alone), full screen with its tool windows, and the Service
// Windows dialog, in the running editor under the offscreen platform.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "items/itemfactory.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/prjview.h"
#include "project/screensettingsdlg.h"
#include "project/undolist.h"
#include "shell/servicewindowsdlg.h"
#include "shell/settssheet.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svitemcontext.h"

namespace {

// ----- the pages' limits -----

TEST(SettingsPages, TypedNumbersAreLimitedToTheirRanges) {
    // Values outside a range come back as its nearest limit: 31 for the undo depth gives 30, -7
    // for the zone gives 1. The 7 lies inside the snap range and passes unchanged, and an empty
    // optional gives the upper limit, 10.
    struct Case {
        std::optional<int> typed;
        CDrawPage::Range range;
        int expected;
    } cases[] = {
        {2, CDrawPage::kUndoRange, 3},
        {31, CDrawPage::kUndoRange, 30},
        {60, CDrawPage::kGridRange, 50},
        {4, CDrawPage::kGridRange, 5},
        {0, CDrawPage::kSnapRange, 1},
        {-7, CDrawPage::kSensZoneRange, 1},
        {7, CDrawPage::kSnapRange, 7},
        // Not a number: above the range.
        {std::nullopt, CDrawPage::kSnapRange, 10},
    };
    // An empty optional has nothing to print, so -999 stands in for it in the failure message.
    for (const Case& c : cases)
        EXPECT_EQ(CDrawPage::Limit(c.typed, c.range), c.expected) << c.typed.value_or(-999);
}

TEST(SettingsPages, MarginsReadAsTheirLeadingNumberWithinZeroToFour) {
    // Parsing skips leading blanks and stops at the first character that can't belong to the
    // number, so " 2.5cm" gives 2.5. Text without a number gives 0, as does "nan", while "1e400",
    // too large for a float, ends at the upper limit of 4.
    struct Case {
        const char* text;
        float expected;
    } cases[] = {
        {"1.25", 1.25f},  {"5.5", 4.0f}, {"-1", 0.0f},    {"word", 0.0f}, {"", 0.0f},
        {" 2.5cm", 2.5f}, {"+3", 3.0f},  {"1e400", 4.0f}, {"nan", 0.0f},  {"4", 4.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CPrintPage::ParseMargin(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Two decimals always appear, which is why the sheet test below finds "1.00" in the field for
    // a margin of 1.0f.
    EXPECT_EQ(CPrintPage::FormatMargin(1.5f), QStringLiteral("1.50"));
}

TEST(SettingsPages, OnlyTheUndoDepthGridAndBufferCountAsChanges) {
    EditorSettings a;
    EditorSettings b = a;
    // These four fields differ from a, yet none of the three flags may rise. They stay different
    // in the second comparison, where only the grid, the depth and the buffer are new.
    b.snapValue = 9;
    b.sensZone = 2;
    b.useSnap = true;
    b.print.leftMargin = 1;
    SettingsChanges c = CompareSettings(a, b);
    EXPECT_FALSE(c.undoDepth || c.grid || c.bufferSize);
    b.useGrid = true;
    b.undoDepth = 10;
    b.alarmBufferSize = 99;
    c = CompareSettings(a, b);
    EXPECT_TRUE(c.undoDepth && c.grid && c.bufferSize);
}

// The sheet as the user fills it: typed numbers out of range and margins
// that are no numbers are limited on OK; Cancel gives nothing back.
TEST(SettingsSheetWidget, TypedValuesAreLimitedOnOkAndCancelKeepsThem) {
    EnsureApp();
    EditorSettings start;
    start.print.leftMargin = 1.0f;
    start.alarmBufferSize = 200;
    // Both passes type the same things into a fresh sheet and differ only in the button pressed,
    // so a difference in the results comes from OK or Cancel alone.
    for (const bool ok : {true, false}) {
        CSettsSheet sheet(QStringLiteral("General settings"));
        sheet.Load(start);
        QTimer timer;
        // The handler has to be armed before ExecWidget, which returns only once the dialog has
        // closed. It fills the fields while the sheet is up and then clicks the button that ends
        // it.
        WhenModal(timer, [ok](QWidget* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("General settings"));
            auto* tabs = d->findChild<QTabWidget*>();
            ASSERT_NE(tabs, nullptr);
            ASSERT_EQ(tabs->count(), 3);
            EXPECT_EQ(tabs->tabText(0), QStringLiteral("Draw"));
            EXPECT_EQ(tabs->tabText(2), QStringLiteral("Alarms"));
            // The keys go to the spin box's inner line edit, as a user's would; setValue would
            // skip the handling of typed text. Selecting everything first makes the new digits
            // replace the old ones instead of joining them.
            const auto type = [d](const char* name, const char* text) {
                auto* spin = d->findChild<QSpinBox*>(QString::fromLatin1(name));
                ASSERT_NE(spin, nullptr) << name;
                auto* edit = spin->findChild<QLineEdit*>();
                edit->selectAll();
                QTest::keyClicks(edit, QString::fromLatin1(text));
            };
            type("UndoDepth", "2");
            type("GridStep", "60");
            auto* useGrid = d->findChild<QCheckBox*>("UseGrid");
            // A check box reacts only to clicks on its indicator and label. The point near the
            // left edge hits the indicator even when the layout has stretched the widget, where
            // its centre could miss.
            QTest::mouseClick(useGrid, Qt::LeftButton, {}, QPoint(4, useGrid->height() / 2));
            const auto margin = [d](const char* name, const char* text) {
                auto* edit = d->findChild<QLineEdit*>(QString::fromLatin1(name));
                ASSERT_NE(edit, nullptr) << name;
                edit->selectAll();
                QTest::keyClicks(edit, QString::fromLatin1(text));
            };
            EXPECT_EQ(d->findChild<QLineEdit*>("Left")->text(), QStringLiteral("1.00"));
            // One margin for each kind of input: above the range, below it, not a number, and a
            // valid one that must come through as typed.
            margin("Left", "5.5");
            margin("Right", "-1");
            margin("Top", "word");
            margin("Bottom", "0.75");
            d->findChild<QSpinBox*>("BufferSize")->setValue(500);
            ClickButton(d, ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(sheet.ExecWidget(nullptr), ok);
        // After OK the result holds the limited values: 2 became 3, 60 became 50 and 5.5 became 4.
        // After Cancel it still equals what Load was given.
        const EditorSettings got = sheet.Result();
        EXPECT_EQ(got.undoDepth, ok ? 3 : start.undoDepth);
        EXPECT_EQ(got.gridStep, ok ? 50 : start.gridStep);
        EXPECT_EQ(got.useGrid, ok);
        EXPECT_FLOAT_EQ(got.print.leftMargin, ok ? 4.0f : 1.0f);
        // Zero is right in both passes: OK limits -1 to 0, and Cancel returns the starting margin,
        // which was 0 already. The top margin works the same way with "word".
        EXPECT_FLOAT_EQ(got.print.rightMargin, 0.0f);
        EXPECT_FLOAT_EQ(got.print.topMargin, 0.0f);
        EXPECT_FLOAT_EQ(got.print.bottomMargin, ok ? 0.75f : 0.0f);
        EXPECT_EQ(got.alarmBufferSize, ok ? 500 : 200);
        // The handler never touches the snap value, so OK must hand it back as loaded.
        EXPECT_EQ(got.snapValue, start.snapValue);
    }
}

TEST(FullScreenRules, FloatingBarsStackWhereTheirPlaceIsOffTheDisplay) {
    const QSize display(1024, 768);
    // The stack counter is passed along from call to call and moves on by 20 only when a bar takes
    // its height from it. It goes from 10 to 30 on the first call, stays there for the next two,
    // whose heights fit the display, then goes to 50 and 70. Each coordinate is judged alone:
    // (2000, 200) loses its x but keeps its y.
    int stack = 10;
    EXPECT_EQ(FullScreenFloatPosition(std::nullopt, display, stack), QPoint(0, 10));
    EXPECT_EQ(FullScreenFloatPosition(QPoint(300, 200), display, stack), QPoint(300, 200));
    EXPECT_EQ(FullScreenFloatPosition(QPoint(2000, 200), display, stack), QPoint(0, 200));
    EXPECT_EQ(FullScreenFloatPosition(QPoint(50, -5), display, stack), QPoint(50, 30));
    EXPECT_EQ(FullScreenFloatPosition(QPoint(-1, 900), display, stack), QPoint(0, 50));
    EXPECT_EQ(stack, 70);
}

TEST(ServiceWindowsRules, BoxesEnabledByFullScreen) {
    using D = CServiceWindowsDlg;
    // The project and contents boxes matter only in full screen, where those panes have windows of
    // their own; the status box is the reverse. The four bars can be switched in both modes.
    for (const bool full : {false, true}) {
        EXPECT_EQ(D::IsEnabled(D::kProject, full), full);
        EXPECT_EQ(D::IsEnabled(D::kContents, full), full);
        EXPECT_EQ(D::IsEnabled(D::kStatus, full), !full);
        for (D::Box b : {D::kDynamics, D::kStatics, D::kSystem, D::kService})
            EXPECT_TRUE(D::IsEnabled(b, full));
    }
}

// ----- in the running editor -----

class SettingsEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        // The example project has to be on disk before the application starts, since InitInstance
        // below is given its path.
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        SvAppOptions options;
        options.showSplash = false;
        // The application gets a plain pointer, so m_prompts must outlive it. Dialogs the commands
        // open are answered by the handlers the tests register here, with no user present.
        options.prompts = &m_prompts;
        // The profile lies in the temporary folder, so each test starts without stored settings
        // and leaves none behind.
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        ASSERT_NE(m_app->Frame(), nullptr);
        // m_node only borrows the node; the document's tree owns it, so the pointer is good only
        // while the application lives.
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == QStringLiteral("Boiler")) m_node = e.node.get();
        ASSERT_NE(m_node, nullptr);
        // The load command works on the tree's selection, so the node is selected first. The tests
        // then reach into its groups and screens, which is why loading is asserted here.
        ASSERT_TRUE(Tree().SelectNode(m_node));
        m_app->Router().Dispatch(CPrjView::kCmdLoad);
        ASSERT_TRUE(m_node->IsLoaded());
    }
    // The application goes first, while the prompts it points to and the folder with its files
    // still exist; the fixture's members are destroyed only after TearDown.
    void TearDown() override { m_app.reset(); }

    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }
    // The group and index must exist, as neither is checked. The result can be null, so callers
    // assert on it before use.
    CSvView* OpenScreen(size_t group, size_t index) {
        CScreen* screen = m_node->Groups()[group].screens[index].get();
        // EXPECT is needed here because the ASSERT macros return without a value and so don't
        // compile in a function that returns one.
        EXPECT_TRUE(Tree().SelectScreen(screen));
        return Frame().OpenSelectedScreen();
    }
    // The sheet answered with a change of the loaded settings.
    void AnswerSheet(std::function<void(CSettsSheet&)> change) {
        // The handler is stored and runs later, when a command opens the sheet, so it holds its
        // own copy of the change. Returning true answers the sheet with OK. The cast relies on the
        // dialog's name matching its class.
        m_prompts.OnDialog("CSettsSheet", [change](IModalDialog& d) {
            change(static_cast<CSettsSheet&>(d));
            return true;
        });
    }
    bool Enabled(CommandId id) { return m_app->Router().Update(id).Enabled(); }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    CNode* m_node = nullptr;
};

TEST_F(SettingsEditorTest, SheetStoresWhatChangedAndRedrawsOnlyForTheGrid) {
    CSvView* view = OpenScreen(0, 0);
    ASSERT_NE(view, nullptr);
    CSvAppState& st = m_app->State();
    // The hit tolerance lives in the context of the screen's items, so this is where a new
    // sensitivity zone must arrive.
    auto* ctx = dynamic_cast<CSvItemContext*>(&view->Screen()->Root().Context());
    ASSERT_NE(ctx, nullptr);
    // The flag is cleared so that the later checks speak only of what the sheet did.
    m_app->Doc()->SetModified(false);
    const int buffer = m_app->Doc()->AlarmBufferSize();

    // Cancel keeps every setting.
    m_app->Router().Dispatch(CSvFrame::kCmdSettings);
    // No answer is registered for the sheet yet, so this run counts as cancelled. Checking the
    // name shows that the sheet did open, without which the unchanged settings would prove
    // nothing.
    EXPECT_EQ(m_prompts.DialogsRun().back(), QStringLiteral("CSettsSheet"));
    EXPECT_EQ(st.snapStep, 5);
    EXPECT_FALSE(m_app->Doc()->IsModified());

    // A mark on the view's picture tells whether it was drawn again.
    const auto mark = [view] { const_cast<QImage&>(view->Image()).setPixel(0, 0, qRgb(1, 2, 3)); };
    // A redraw paints over the corner pixel, so finding the colour still there means the picture
    // was left alone.
    const auto marked = [view] { return view->Image().pixel(0, 0) == qRgb(1, 2, 3); };
    mark();
    // None of these fields belongs to the three compared as changes. They must still be stored,
    // but without a redraw and without marking the document modified, even though the margins and
    // background are kept in the document.
    AnswerSheet([](CSettsSheet& s) {
        s.Draw().snapValue = 8;
        s.Draw().useSnap = true;
        s.Draw().sensZone = 3;
        s.Print().left = 2.5f;
        s.Print().background = false;
    });
    m_app->Router().Dispatch(CSvFrame::kCmdSettings);
    EXPECT_EQ(st.snapStep, 8);
    EXPECT_TRUE(st.snapOn);
    EXPECT_EQ(ctx->HitTolerance(), 3);
    EXPECT_EQ(Frame().PaneText(3), QStringLiteral("SNAP"));
    EXPECT_FLOAT_EQ(m_app->Doc()->Print().leftMargin, 2.5f);
    EXPECT_FALSE(m_app->Doc()->Print().background);
    EXPECT_TRUE(marked());  // not drawn again
    EXPECT_EQ(m_app->Doc()->AlarmBufferSize(), buffer);
    EXPECT_FALSE(m_app->Doc()->IsModified());

    // The values are written straight into the pages, past the input fields, and two are out of
    // range. They must still arrive limited, with 60 as 50 and 2 as 3.
    AnswerSheet([](CSettsSheet& s) {
        s.Draw().gridStep = 60;
        s.Draw().undoDepth = 2;
        s.Alarms().bufferSize = 1000;
    });
    m_app->Router().Dispatch(CSvFrame::kCmdSettings);
    EXPECT_EQ(Frame().Grid().step, 50);
    EXPECT_FALSE(marked());  // the grid change redrew the view
    EXPECT_EQ(st.undoDepth, 3);
    EXPECT_EQ(m_app->Doc()->AlarmBufferSize(), 1000);
    EXPECT_TRUE(m_app->Doc()->IsModified());
    m_app->Doc()->SetModified(false);
}

TEST_F(SettingsEditorTest, ANewUndoDepthReachesEveryScreensHistory) {
    CSvView* view = OpenScreen(0, 0);
    ASSERT_NE(view, nullptr);
    CScreen* screen = view->Screen();
    // The screen is already open, so its history exists before the depth changes. The new depth
    // must reach that history as well as the application's state, which holds the value for
    // general use.
    AnswerSheet([](CSettsSheet& s) { s.Draw().undoDepth = 12; });
    m_app->Router().Dispatch(CSvFrame::kCmdSettings);
    EXPECT_EQ(m_app->State().undoDepth, 12);
    ASSERT_TRUE(screen->HasUndoList());
    EXPECT_EQ(screen->UndoList().MaxSteps(), 12);
}

TEST_F(SettingsEditorTest, FullScreenMovesThePanesIntoToolWindowsAndBack) {
    EXPECT_FALSE(Enabled(CSvFrame::kCmdFullScreen));  // no screen open
    ASSERT_NE(OpenScreen(0, 0), nullptr);
    ASSERT_TRUE(Enabled(CSvFrame::kCmdFullScreen));
    // The splitter, the table's parent and the static bar's area are noted before the switch,
    // because the way back is checked against these same objects and places.
    QSplitter* main = qobject_cast<QSplitter*>(Frame().centralWidget());
    ASSERT_NE(main, nullptr);
    QWidget* table = Frame().findChild<QWidget*>("FormTable");
    ASSERT_NE(table, nullptr);
    QWidget* tableParent = table->parentWidget();
    QToolBar* bars[CSvFrame::kBarCount];
    for (int i = 0; i < CSvFrame::kBarCount; ++i) {
        bars[i] = Frame().Bar(i);
        ASSERT_NE(bars[i], nullptr) << i;
    }
    const Qt::ToolBarArea staticArea = Frame().toolBarArea(bars[CSvFrame::kStaticBar]);

    m_app->Router().Dispatch(CSvFrame::kCmdFullScreen);
    ASSERT_TRUE(Frame().IsFullScreen());
    EXPECT_TRUE(Frame().menuBar()->isHidden());
    EXPECT_TRUE(Frame().statusBar()->isHidden());
    EXPECT_TRUE(main->isHidden());
    // In full screen the screen pane itself becomes the central widget, taken out of the splitter,
    // which stays hidden until the return.
    EXPECT_EQ(Frame().centralWidget(), Frame().ScreenPane());
    EXPECT_TRUE(Frame().windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(Frame().Actions()->Find(CSvFrame::kCmdFullScreen)->isChecked());
    CBoatFrame* project = Frame().ToolWindow(CSvFrame::kProjectWindow);
    CBoatFrame* style = Frame().ToolWindow(CSvFrame::kStyleWindow);
    CBoatFrame* contents = Frame().ToolWindow(CSvFrame::kContentsWindow);
    ASSERT_TRUE(project && style && contents);
    EXPECT_EQ(project->windowTitle(), QStringLiteral("Project"));
    EXPECT_EQ(contents->windowTitle(), QStringLiteral("Screen contents"));
    // The tree is moved, not copied: the same widget becomes a child of the tool window, so its
    // selection and state go with it.
    EXPECT_EQ(project->HostedWindow(), &Tree());
    EXPECT_EQ(Tree().parentWidget(), project);
    EXPECT_EQ(table->parentWidget(), contents);
    EXPECT_TRUE(project->isVisible());
    EXPECT_TRUE(contents->isVisible());
    // The style bar was hidden, and so stays its window.
    EXPECT_TRUE(style->isHidden());
    // Every bar floats, stacked from the top.
    int y = 10;
    // No bar has a remembered place yet, so each takes the next step of the stack in index order:
    // (0, 10), (0, 30), (0, 50) and so on.
    for (QToolBar* bar : bars) {
        EXPECT_TRUE(bar->isWindow());
        EXPECT_EQ(bar->pos(), QPoint(0, y)) << bar->objectName().toStdString();
        y += 20;
    }
    // The hosted pane fills its window.
    project->resize(300, 250);
    // A child's geometry is relative to its parent, so a pane that fills the window starts at (0,
    // 0) and has the window's new size.
    EXPECT_EQ(Tree().geometry(), QRect(0, 0, 300, 250));
    // Where the user puts a bar is where it floats next time.
    bars[CSvFrame::kMainBar]->move(200, 100);

    m_app->Router().Dispatch(CSvFrame::kCmdFullScreen);
    EXPECT_FALSE(Frame().IsFullScreen());
    EXPECT_FALSE(Frame().menuBar()->isHidden());
    EXPECT_FALSE(Frame().statusBar()->isHidden());
    // The very same splitter must return. QMainWindow deletes a central widget that is replaced
    // without being taken out first, so the switch has to keep it alive.
    EXPECT_EQ(Frame().centralWidget(), main);
    EXPECT_FALSE(main->isHidden());
    EXPECT_FALSE(Frame().windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(Frame().Actions()->Find(CSvFrame::kCmdFullScreen)->isChecked());
    // isAncestorOf accepts any depth, so the check doesn't depend on how the panes are nested
    // inside the splitter.
    EXPECT_TRUE(main->isAncestorOf(&Tree()));
    EXPECT_TRUE(main->isAncestorOf(Frame().ScreenPane()));
    EXPECT_EQ(table->parentWidget(), tableParent);
    EXPECT_FALSE(Tree().isHidden());
    EXPECT_TRUE(project->isHidden());
    EXPECT_TRUE(contents->isHidden());
    // The emptied window must let go of the tree, which now belongs to the splitter again.
    EXPECT_EQ(project->HostedWindow(), nullptr);
    for (QToolBar* bar : bars) EXPECT_FALSE(bar->isWindow());
    EXPECT_EQ(Frame().toolBarArea(bars[CSvFrame::kStaticBar]), staticArea);
    // The screen's view stays open and usable.
    ASSERT_EQ(Frame().Views().size(), 1u);
    EXPECT_TRUE(Frame().ScreenPane()->isAncestorOf(Frame().Views()[0]));

    m_app->Router().Dispatch(CSvFrame::kCmdFullScreen);
    // The moved bar comes back where the user left it, while the static bar stands at (0, 30), one
    // step down the stack.
    EXPECT_EQ(bars[CSvFrame::kMainBar]->pos(), QPoint(200, 100));
    EXPECT_EQ(bars[CSvFrame::kStaticBar]->pos(), QPoint(0, 30));
    EXPECT_EQ(Tree().parentWidget(), project);
    EXPECT_TRUE(project->isVisible());
    // Closing the editor leaves full screen before the bars' layout is kept.
    Frame().close();
    EXPECT_FALSE(Frame().IsFullScreen());
    for (QToolBar* bar : bars) EXPECT_FALSE(bar->isWindow());
}

TEST_F(SettingsEditorTest, ClosedToolWindowOnlyHidesAndServiceWindowsShowsItAgain) {
    ASSERT_NE(OpenScreen(0, 0), nullptr);
    m_app->Router().Dispatch(CSvFrame::kCmdFullScreen);
    CBoatFrame* project = Frame().ToolWindow(CSvFrame::kProjectWindow);
    ASSERT_NE(project, nullptr);
    // close() returns false when the close event is refused. The window hides instead and stays
    // the tree's parent, so the pane is still there when the window is shown again.
    EXPECT_FALSE(project->close());
    EXPECT_TRUE(project->isHidden());
    EXPECT_EQ(Tree().parentWidget(), project);

    using D = CServiceWindowsDlg;
    D::State seen;
    // The state is copied before it is changed, so seen keeps what the dialog was opened with. It
    // is captured by reference, which works because the command runs the dialog before Dispatch
    // returns.
    m_prompts.OnDialog("CServiceWindowsDlg", [&seen](IModalDialog& d) {
        D::State& s = static_cast<D&>(d).Values();
        seen = s;
        s.checked[D::kProject] = true;
        s.checked[D::kStatics] = false;
        s.checked[D::kStatus] = true;  // disabled in full screen: no effect
        return true;
    });
    m_app->Router().Dispatch(CSvFrame::kCmdServiceWindows);
    EXPECT_TRUE(seen.fullScreen);
    // The boxes start from what is visible: the project window was just closed, the contents
    // window is still up, and full screen hides the status bar.
    EXPECT_FALSE(seen.checked[D::kProject]);
    EXPECT_TRUE(seen.checked[D::kContents]);
    EXPECT_TRUE(seen.checked[D::kSystem]);
    EXPECT_FALSE(seen.checked[D::kStatus]);
    EXPECT_TRUE(project->isVisible());
    EXPECT_TRUE(Frame().Bar(CSvFrame::kStaticBar)->isHidden());
    EXPECT_TRUE(Frame().statusBar()->isHidden());

    // Leaving full screen docks the bars as they were before it.
    m_app->Router().Dispatch(CSvFrame::kCmdFullScreen);
    // The static bar was hidden through the dialog while floating, but that choice ends with full
    // screen.
    EXPECT_FALSE(Frame().Bar(CSvFrame::kStaticBar)->isHidden());

    // Outside full screen the status bar follows its box; the tool windows'
    // boxes change nothing.
    m_prompts.OnDialog("CServiceWindowsDlg", [](IModalDialog& d) {
        D::State& s = static_cast<D&>(d).Values();
        EXPECT_FALSE(s.fullScreen);
        s.checked[D::kStatus] = false;
        s.checked[D::kService] = false;
        s.checked[D::kProject] = false;
        return true;
    });
    m_app->Router().Dispatch(CSvFrame::kCmdServiceWindows);
    EXPECT_TRUE(Frame().statusBar()->isHidden());
    // The service bar follows its box here too, since the bars can be switched in both modes.
    EXPECT_TRUE(Frame().Bar(CSvFrame::kServiceBar)->isHidden());
    EXPECT_FALSE(Tree().isHidden());
    EXPECT_TRUE(project->isHidden());
}

TEST_F(SettingsEditorTest, ServiceWindowsBoxesShowTheBarsAndTheirEnabledState) {
    for (const bool full : {false, true}) {
        // The pass without full screen runs first and switches the frame over at its end. This
        // makes sure the second pass really starts in full screen.
        ASSERT_TRUE(Frame().IsFullScreen() || !full);
        CServiceWindowsDlg::State state;
        state.fullScreen = full;
        state.checked[CServiceWindowsDlg::kDynamics] = true;
        // The dialog is built directly from a state, not through the command, so the enabled boxes
        // depend on the fullScreen value given here.
        CServiceWindowsDlg dialog(state);
        QTimer timer;
        WhenModal(timer, [full](QWidget* d) {
            EXPECT_EQ(d->findChild<QCheckBox*>("ProjectStructure")->isEnabled(), full);
            EXPECT_EQ(d->findChild<QCheckBox*>("ScreenContents")->isEnabled(), full);
            EXPECT_EQ(d->findChild<QCheckBox*>("Status")->isEnabled(), !full);
            auto* dynamics = d->findChild<QCheckBox*>("Dynamics");
            EXPECT_TRUE(dynamics->isChecked());
            // The box starts ticked, so one click clears it, and Values() must show that after OK.
            QTest::mouseClick(dynamics, Qt::LeftButton, {}, QPoint(4, dynamics->height() / 2));
            ClickButton(d, QDialogButtonBox::Ok);
        });
        ASSERT_TRUE(dialog.ExecWidget(&Frame()));
        EXPECT_FALSE(dialog.Values().checked[CServiceWindowsDlg::kDynamics]);
        // The command is disabled until a screen is open, so one is opened before switching.
        if (!full) {
            ASSERT_NE(OpenScreen(0, 0), nullptr);
            m_app->Router().Dispatch(CSvFrame::kCmdFullScreen);
        }
    }
}

TEST_F(SettingsEditorTest, TheTreeTabStaysWhileEmulationRuns) {
    QTabBar* tabs = Tree().tabBar();
    const QPoint library = tabs->tabRect(1).center();
    ASSERT_EQ(Tree().currentIndex(), 0);
    m_app->State().emulation = true;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, library);
    EXPECT_EQ(Tree().currentIndex(), 0);
    m_app->State().emulation = false;
    // The same click now changes the tab. That proves the point hits the tab, so the earlier click
    // was held back by emulation and didn't simply miss.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, library);
    EXPECT_EQ(Tree().currentIndex(), 1);
}

// The tree's screen settings reach the node's other screens for the
// duplicate key and its screens' names for the jump target.
TEST_F(SettingsEditorTest, ScreenSettingsLookUpTheNodesOtherScreens) {
    // The two screens sit in different groups of one node, so the duplicate check has to look
    // beyond the edited screen's own group.
    CScreen* edited = m_node->Groups()[0].screens[0].get();
    CScreen* other = m_node->Groups()[1].screens[0].get();
    other->SetHotKey(116);
    edited->SetHotKey(117);
    ASSERT_TRUE(Tree().SelectScreen(edited));
    // The checks sit inside the handler and would pass unnoticed if the dialog never opened, so
    // ran records that it did.
    bool ran = false;
    m_prompts.OnDialog("CScreenSettingsDlg", [&](IModalDialog& d) {
        auto& dialog = static_cast<CScreenSettingsDlg&>(d);
        ran = true;
        ScreenSettings s = dialog.State();
        EXPECT_EQ(s.hotKey, 117u);
        EXPECT_TRUE(dialog.CheckHotKey(s));  // its own key
        s.hotKey = 116;
        // A key held by another screen is refused, and the check also resets it to 0 in the
        // settings passed in. Only the local copy s is changed, not the screen.
        EXPECT_FALSE(dialog.CheckHotKey(s));
        EXPECT_EQ(s.hotKey, 0u);
        EXPECT_EQ(dialog.JumpTargetName(int32_t(other->Number()), "x"), other->Name());
        // A number that no screen has gives back the fallback text passed in.
        EXPECT_EQ(dialog.JumpTargetName(9999, "x"), QStringLiteral("x"));
        // Answering with false cancels the dialog, so the edited screen must still have key 117
        // afterwards.
        return false;
    });
    m_app->Router().Dispatch(treecmd::kScreenSettings);
    ASSERT_TRUE(ran);
    // Exactly one message: the duplicate key 116 raised it, while the screen's own key and the
    // name lookups stayed silent.
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text,
              QStringLiteral("This key is used by %1 screen!").arg(other->Name()));
    EXPECT_EQ(edited->HotKey(), 117u);
    other->SetHotKey(0);
    edited->SetHotKey(0);
}

}  // namespace
