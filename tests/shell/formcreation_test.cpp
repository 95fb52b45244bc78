// Choosing tools on the form toolbars and drawing forms with the mouse in
// the running editor, under the offscreen platform: what the screen's lists,
// the undo history, the view's pixels and the saved node hold afterwards.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "../blocks/widgettest.h"
#include "../common/palettecolour.h"
#include "examples/plantexample.h"
#include "forms/graphalarmctl.h"
#include "items/frameitem.h"
#include "items/itemfactory.h"
#include "items/lineitem.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/icons.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/undolist.h"
#include "shell/popupgrid.h"
#include "shell/svapp.h"
#include "shell/svframe.h"

namespace {

// Runs the whole application on an example project written to a temporary folder and drives it as
// a user would, through toolbar buttons, dispatched commands and mouse events sent to the view. A
// test opens a screen first, chooses a tool, sends its clicks or drags, then compares the screen's
// child lists, the undo list, the shown picture or the reloaded node with what the gesture should
// give. OpenScreen fills the shared node and screen pointers, which the counting helpers
// dereference without a check, so it has to come before them.
class FormCreationTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so tests may use the application
    // and its frame without checking them again. TearDown still runs, and resetting an empty
    // pointer does nothing.
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        SvAppOptions options;
        options.showSplash = false;
        // The application gets a plain pointer, so the prompts must outlive it. They are a member
        // declared before m_app, and TearDown destroys the application first anyway.
        options.prompts = &m_prompts;
        // Settings live in the temporary folder, so one test's choices cannot carry over into the
        // next.
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        ASSERT_NE(m_app->Frame(), nullptr);
    }
    void TearDown() override { m_app.reset(); }

    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }

    // Goes through the tree as a user does: the load command takes no node, so the node is
    // selected before it is dispatched. Returns null if no entry has the name. The result says
    // nothing about whether loading worked, so callers check the groups or IsLoaded themselves.
    CNode* LoadNode(const QString& name) {
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == name) {
                // EXPECT, since the ASSERT macros return without a value and do not compile in a
                // function that returns one.
                EXPECT_TRUE(Tree().SelectNode(e.node.get()));
                m_app->Router().Dispatch(CPrjView::kCmdLoad);
                return e.node.get();
            }
        return nullptr;
    }

    // Loads the node and opens its first screen; the view is active.
    CSvView* OpenScreen() {
        m_node = LoadNode("Boiler");
        // Both levels are checked before they are indexed. The null result is what each test's
        // first assertion catches.
        if (!m_node || m_node->Groups().empty() || m_node->Groups()[0].screens.empty())
            return nullptr;
        m_screen = m_node->Groups()[0].screens[0].get();
        EXPECT_TRUE(Tree().SelectScreen(m_screen));
        CSvView* view = Frame().OpenSelectedScreen();
        // Brings the actions' enabled state in line with the newly opened screen, so a test can
        // read it at once.
        Frame().Actions()->UpdateAll();
        return view;
    }

    // Clicks the tool's button on its form toolbar.
    void ClickTool(CommandId tool) {
        // A disabled button ignores clicks, so the actions are refreshed first in case the test
        // has just changed the state.
        Frame().Actions()->UpdateAll();
        QAction* action = Frame().Actions()->Find(tool);
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
        // tool it had before.
        ASSERT_NE(action, nullptr) << tool;
        QToolBar* bar = Frame().FormToolBar(IsDynamicTool(tool));
        ASSERT_NE(bar, nullptr);
        // Gives null when the action is not on that bar, so the next check also proves that the
        // tool sits on the static or dynamic bar it belongs to.
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr) << tool;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Mouse events sent straight to the view's viewport, in client pixels.
    static void Send(CSvView* view, QEvent::Type type, QPoint at, Qt::MouseButton button,
                     Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {}) {
        // sendEvent delivers before it returns and does not take ownership, so the event can live
        // on the stack and the test can check results on the next line.
        QMouseEvent e(type, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)), button,
                      buttons, mods);
        QApplication::sendEvent(view->viewport(), &e);
    }
    static void Press(CSvView* v, QPoint at, Qt::MouseButton b = Qt::LeftButton,
                      Qt::KeyboardModifiers mods = {}) {
        Send(v, QEvent::MouseButtonPress, at, b, b, mods);
    }
    static void Release(CSvView* v, QPoint at, Qt::MouseButton b = Qt::LeftButton,
                        Qt::KeyboardModifiers mods = {}) {
        // Qt reports the buttons still held after the event, so a release names its button but
        // holds none, while a press has its button in both places.
        Send(v, QEvent::MouseButtonRelease, at, b, Qt::NoButton, mods);
    }
    static void Move(CSvView* v, QPoint at, Qt::MouseButtons held = Qt::NoButton,
                     Qt::KeyboardModifiers mods = {}) {
        Send(v, QEvent::MouseMove, at, Qt::NoButton, held, mods);
    }
    static void Drag(CSvView* v, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
        Press(v, from, Qt::LeftButton, mods);
        // Two moves with the button held, the first halfway, so the form is redrawn at least once
        // before its final size. From (20, 20) to (80, 80) the stop is at (50, 50).
        Move(v, (from + to) / 2, Qt::LeftButton, mods);
        Move(v, to, Qt::LeftButton, mods);
        Release(v, to, Qt::LeftButton, mods);
    }
    static void Click(CSvView* v, QPoint at) {
        // The pointer arrives with no button held before it presses, so a form in progress has
        // followed it to the point that is clicked.
        Move(v, at);
        Press(v, at);
        Release(v, at);
    }
    static CPoint ToScreen(CSvView* v, QPoint p) {
        // Events are in client pixels but items keep screen coordinates. Expected values pass
        // through the view's own mapping, so they do not assume that the two are equal.
        return v->Mapping().ClientToScreen(p.x(), p.y());
    }
    static QImage Shown(CSvView* v) {
        // grab renders the widget directly, without waiting for a paint event. The one pixel
        // format lets images be compared as a whole and pixels be compared with an opaque QRgb.
        return v->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    size_t StaticCount() const { return m_screen->Root().StaticChildren().size(); }
    // Needs at least one static child, as back() on an empty list is undefined. New forms are
    // expected at the end of the list, and callers check the type with a dynamic_cast.
    CSkvItem* LastStatic() const { return m_screen->Root().StaticChildren().back().get(); }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    // Borrowed, like the screen below: both belong to the project's tree and must not be used once
    // the application is gone.
    CNode* m_node = nullptr;
    CScreen* m_screen = nullptr;
};

TEST_F(FormCreationTest, ToolsAreEnabledWithAScreenAndTheButtonsFollowTheTool) {
    Frame().Actions()->UpdateAll();
    QAction* line = Frame().Actions()->Find(kToolLine);
    QAction* select = Frame().Actions()->Find(kToolSelectItem);
    ASSERT_TRUE(line && select);
    EXPECT_FALSE(line->isEnabled());
    EXPECT_TRUE(select->isEnabled());
    EXPECT_TRUE(select->isChecked());

    CSvView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(line->isEnabled());
    EXPECT_TRUE(Frame().Actions()->Find(kToolTrends)->isEnabled());
    EXPECT_TRUE(Frame().Actions()->Find(kToolLinkedFile)->isEnabled());

    ClickTool(kToolLine);
    EXPECT_EQ(Frame().CurrentTool(), int(kToolLine));
    // The mark tells the two toolbars apart: 1 for a static tool such as the line, 2 for a dynamic
    // one such as 201 further down.
    EXPECT_EQ(Frame().ToolGroupMark(), 1);
    EXPECT_TRUE(line->isChecked());
    EXPECT_FALSE(select->isChecked());
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::CrossCursor);
    // The line has no variants: a second click opens no picker.
    ClickTool(kToolLine);
    EXPECT_FALSE(Frame().VariantPicker()->IsOpen());
    EXPECT_TRUE(line->isChecked());

    // A dynamic tool that arrives anyway still sets the tool; the static
    // bar's button is released.
    m_app->Router().Dispatch(201);
    Frame().Actions()->UpdateAll();
    EXPECT_EQ(Frame().CurrentTool(), 201);
    EXPECT_EQ(Frame().ToolGroupMark(), 2);
    EXPECT_FALSE(line->isChecked());
    EXPECT_TRUE(Frame().Actions()->Find(201)->isChecked());

    // Escape in the view returns to the selection tool.
    Frame().show();
    // Keyboard focus takes effect only in an active window, so the frame is shown and activated
    // before the view asks for it.
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Escape);
    Frame().Actions()->UpdateAll();
    EXPECT_EQ(Frame().CurrentTool(), kNoTool);
    EXPECT_TRUE(select->isChecked());
    EXPECT_FALSE(Frame().Actions()->Find(201)->isChecked());
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FormCreationTest, NothingIsDrawnWhileEmulationRuns) {
    CSvView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    const size_t before = StaticCount();
    // The tool is chosen before emulation starts, because its button is disabled afterwards. The
    // drag below therefore tests the drawing code itself, not just the button.
    ClickTool(kToolRectangle);
    m_app->State().emulation = true;
    Frame().Actions()->UpdateAll();
    EXPECT_FALSE(Frame().Actions()->Find(kToolRectangle)->isEnabled());
    EXPECT_TRUE(Frame().Actions()->Find(kToolSelectItem)->isEnabled());
    Drag(view, QPoint(20, 20), QPoint(80, 80));
    EXPECT_EQ(view->FormCreation()->FormBeingCreated(), nullptr);
    EXPECT_EQ(StaticCount(), before);
    EXPECT_EQ(view->UndoList()->Count(), 0);
    m_app->State().emulation = false;
}

TEST_F(FormCreationTest, DraggedLineIsAddedDrawnSelectedAndUndone) {
    CSvView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    // Shown from the start: the view has its size before the pictures are compared.
    Frame().show();
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    const size_t before = StaticCount();
    // Taken before anything is drawn, as the picture that undo must bring back pixel for pixel.
    const QImage empty = Shown(view);
    ClickTool(kToolLine);
    const QPoint from(40, 50), to(200, 50);
    Drag(view, from, to);

    ASSERT_EQ(StaticCount(), before + 1);
    auto* line = dynamic_cast<CLineItem*>(LastStatic());
    ASSERT_NE(line, nullptr);
    // A line's rectangle runs from its start to its end: left and top hold the first point, right
    // and bottom the second.
    EXPECT_EQ(CPoint(line->ItemRect().left, line->ItemRect().top), ToScreen(view, from));
    EXPECT_EQ(CPoint(line->ItemRect().right, line->ItemRect().bottom), ToScreen(view, to));
    EXPECT_EQ(line->EditState(), CSkvItem::kEditSelected);
    EXPECT_EQ(view->FormCreation()->FormBeingCreated(), nullptr);
    ASSERT_NE(view->UndoList(), nullptr);
    EXPECT_EQ(view->UndoList()->Count(), 1);
    EXPECT_TRUE(m_node->IsModified());
    // The pane shows the extent of the drag: 200 - 40 = 160 across and 50 - 50 = 0 down.
    EXPECT_EQ(Frame().PaneText(2), QStringLiteral("160 x 0"));
    // Drawn in the pen colour of the frame's drawing attributes.
    const QImage drawn = Shown(view);
    const QRgb pen = ShownPaletteColour(m_node, Frame().DrawAttr().foreground);
    // The selection's white bounds frame lies on the line's rows; the line
    // itself shows once the selection is cleared.
    view->SelectForm(nullptr);
    // (120, 50) is the middle of the line, well away from both ends.
    EXPECT_EQ(Shown(view).pixel(120, 50), pen);
    EXPECT_NE(drawn, empty);

    // Ctrl+Z takes it off the screen and off the picture.
    view->setFocus();
    Frame().Actions()->UpdateAll();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(StaticCount(), before);
    EXPECT_EQ(view->UndoList()->DoneCount(), 0);
    EXPECT_EQ(Shown(view), empty);
    // Redo puts it back, once the undo guard has let the queued input pass.
    for (int i = 0; i < 200 && Frame().IsUndoGuardSet(); ++i) QTest::qWait(5);
    ASSERT_FALSE(Frame().IsUndoGuardSet());
    m_app->Router().Dispatch(57644);
    EXPECT_EQ(StaticCount(), before + 1);
}

TEST_F(FormCreationTest, LineTakesTwoClicksAndAClickOnItsStartIsNoEnd) {
    CSvView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    const size_t before = StaticCount();
    const QImage empty = Shown(view);
    ClickTool(kToolLine);
    Click(view, QPoint(30, 30));
    ASSERT_NE(view->FormCreation()->FormBeingCreated(), nullptr);
    EXPECT_EQ(view->FormCreation()->MouseMode(), CFormCreation::kModeCreating);
    EXPECT_FALSE(m_node->IsModified());  // nothing was added yet
    // The second point equals the first, so the line would have no length. The click is ignored
    // and the line stays in progress, as the moves below show.
    Click(view, QPoint(30, 30));
    EXPECT_EQ(StaticCount(), before);
    // While drawn out the line shows inverted on the image, each move
    // erasing the last drawing: the picture is the one a full redraw makes.
    for (QPoint p : {QPoint(60, 80), QPoint(150, 10), QPoint(90, 30)}) Move(view, p);
    const QImage tracking = Shown(view);
    // Inverting the same pixels twice restores them. If a move failed to erase the previous line,
    // its marks would be missing from the full redraw and the two pictures would differ.
    view->RedrawImage();
    EXPECT_EQ(Shown(view), tracking);
    EXPECT_NE(tracking, empty);
    Click(view, QPoint(90, 30));
    ASSERT_EQ(StaticCount(), before + 1);
    // One undo step for the finished line, however many clicks and moves went into it.
    EXPECT_EQ(view->UndoList()->Count(), 1);

    // Choosing another tool while a line is half made leaves nothing.
    Click(view, QPoint(30, 100));
    ASSERT_NE(view->FormCreation()->FormBeingCreated(), nullptr);
    ClickTool(kToolRectangle);
    EXPECT_EQ(view->FormCreation()->FormBeingCreated(), nullptr);
    EXPECT_EQ(StaticCount(), before + 1);
    EXPECT_EQ(view->UndoList()->Count(), 1);
}

TEST_F(FormCreationTest, PolylineTakesClicksAndARightClickEndsItWithItsPoints) {
    CSvView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    const size_t before = StaticCount();
    ClickTool(kToolPolylines);
    const QPoint a(20, 20), b(120, 30), c(140, 120), d(60, 150);
    Click(view, a);
    Click(view, b);
    Click(view, c);
    Move(view, d);
    // The right press both ends the polyline and adds its own position, so three left clicks give
    // four points.
    Press(view, d, Qt::RightButton);
    Release(view, d, Qt::RightButton);
    ASSERT_EQ(StaticCount(), before + 1);
    auto* poly = dynamic_cast<CPolylineItem*>(LastStatic());
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->Points(), (std::vector<CPoint>{ToScreen(view, a), ToScreen(view, b),
                                                   ToScreen(view, c), ToScreen(view, d)}));
    EXPECT_NE(poly->EditState(), CSkvItem::kEditCreating);
    EXPECT_EQ(view->UndoList()->Count(), 1);

    // A right click on the first point leaves a polyline without a figure:
    // dropped, without an undo step.
    Click(view, QPoint(200, 200));
    // The press alone finishes the form, and no release is needed. Its point matches the only one
    // clicked, so there is no segment to keep.
    Press(view, QPoint(200, 200), Qt::RightButton);
    EXPECT_EQ(StaticCount(), before + 1);
    EXPECT_EQ(view->UndoList()->Count(), 1);
    EXPECT_EQ(view->FormCreation()->FormBeingCreated(), nullptr);
}

TEST_F(FormCreationTest, PipeSegmentsAreHorizontalOrVerticalAndCtrlStraightensALine) {
    CSvView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    ClickTool(kToolPolylines);
    // The variant decides which class is created: with 525 the polyline tool makes a CPipeItem.
    Frame().ApplyVariant(kToolPolylines, 525);
    Click(view, QPoint(20, 20));
    // From (20, 20) the pointer is 100 across and 10 down, so the segment runs horizontally and
    // ends at (120, 20).
    Click(view, QPoint(120, 30));  // nearer horizontal
    // Measured from the straightened point (120, 20), this is 5 across and 110 down, so x stays
    // 120 and the pipe ends at (120, 130).
    Move(view, QPoint(125, 130));  // nearer vertical
    Press(view, QPoint(125, 130), Qt::RightButton);
    auto* pipe = dynamic_cast<CPipeItem*>(LastStatic());
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->Points(),
              (std::vector<CPoint>{ToScreen(view, {20, 20}), ToScreen(view, {120, 20}),
                                   ToScreen(view, {120, 130})}));

    ClickTool(kToolLine);
    Click(view, QPoint(200, 200));
    // From (200, 200) this is 60 across and 15 down, so Ctrl makes the line horizontal: it keeps
    // the start's y and takes the pointer's x.
    Move(view, QPoint(260, 215), Qt::NoButton, Qt::ControlModifier);
    Press(view, QPoint(260, 215), Qt::LeftButton, Qt::ControlModifier);
    auto* line = dynamic_cast<CLineItem*>(LastStatic());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->ItemRect().top, line->ItemRect().bottom);
    EXPECT_EQ(line->ItemRect().right, ToScreen(view, {260, 215}).x);
}

TEST_F(FormCreationTest, RectangleVariantFromThePickerAndCtrlSquareOnTheGrid) {
    CSvView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    ClickTool(kToolRectangle);
    EXPECT_FALSE(Frame().VariantPicker()->IsOpen());
    // The first click only chooses the tool. Clicking a tool that is already chosen opens its
    // variants.
    ClickTool(kToolRectangle);
    CPopupGrid* picker = Frame().VariantPicker();
    ASSERT_TRUE(picker->IsOpen());
    EXPECT_EQ(picker->State().Cells(), (std::vector<uint16_t>{3039, 3040, 3041}));
    EXPECT_EQ(picker->State().Rows(), 1);
    // Cells count from zero, so cell 2 is the third one, 3041.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->State().CellRect(2).center());
    EXPECT_FALSE(picker->IsOpen());
    EXPECT_EQ(Frame().ToolVariant(kToolRectangle), 3041);
    // The button shows the chosen variant.
    EXPECT_EQ(Frame().Actions()->Find(kToolRectangle)->icon().pixmap(24).toImage(),
              LoadBitmapIcon(3041).pixmap(24).toImage());

    // A filled rectangle drawn out inverted leaves no trace of where it was.
    ClickTool(kToolRectangle);
    EXPECT_TRUE(picker->IsOpen());
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_EQ(Frame().ToolVariant(kToolRectangle), 3041);
    // Dispatching the rectangle while it is the current tool would open the picker again, so the
    // selection tool is chosen in between.
    m_app->Router().Dispatch(kToolSelectItem);
    m_app->Router().Dispatch(kToolRectangle);
    Frame().ApplyVariant(kToolRectangle, 3039);
    // Left without a release, so the rectangle is still in progress when the variant changes
    // below.
    Press(view, QPoint(300, 300));
    for (QPoint p : {QPoint(340, 320), QPoint(320, 360), QPoint(380, 330)})
        Move(view, p, Qt::LeftButton);
    const QImage tracking = Shown(view);
    view->RedrawImage();
    EXPECT_EQ(Shown(view), tracking);
    Frame().ApplyVariant(kToolRectangle, 3041);  // gives up the rectangle
    EXPECT_EQ(view->FormCreation()->FormBeingCreated(), nullptr);

    m_app->State().snapOn = true;
    m_app->State().snapStep = 10;
    // The drag covers 89 across and 61 down. Ctrl takes the smaller for both sides, and the snap
    // step of 10 brings it to 60.
    Drag(view, QPoint(42, 38), QPoint(131, 99), Qt::ControlModifier);
    auto* frame = dynamic_cast<CFrameItem*>(LastStatic());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->FrameFlags() & CFrameItem::kFlagWideBevel);
    const CRect r = frame->ItemRect().Normalized();
    EXPECT_EQ(r.left % 10, 0);
    EXPECT_EQ(r.top % 10, 0);
    EXPECT_EQ(r.Width(), r.Height());  // the smaller displacement, both ways
    EXPECT_EQ(r.Width(), 60);
}

TEST_F(FormCreationTest, DrawnFormsAreInTheSavedNode) {
    CSvView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    const size_t before = StaticCount();
    ClickTool(kToolEllipse);
    Drag(view, QPoint(300, 40), QPoint(360, 90));
    ClickTool(kToolStaticText);
    Drag(view, QPoint(300, 120), QPoint(400, 150));
    ClickTool(kToolPolylines);
    Click(view, QPoint(20, 200));
    Click(view, QPoint(80, 220));
    // The third point comes from the right press itself, so the saved polyline must have three
    // points after two left clicks.
    Press(view, QPoint(80, 260), Qt::RightButton);
    ASSERT_EQ(StaticCount(), before + 3);
    std::vector<ItemKind> kinds;
    for (size_t i = before; i < StaticCount(); ++i)
        kinds.push_back(m_screen->Root().StaticChildren()[i]->GetKind());
    // The new children stand in the order they were drawn: ellipse, static text, polyline.
    EXPECT_EQ(kinds, (std::vector<ItemKind>{144, 132, 142}));

    // Save and unload act on the tree's selection, and OpenScreen left a screen selected, so the
    // node is selected again first.
    ASSERT_TRUE(Tree().SelectNode(m_node));
    m_app->Router().Dispatch(CPrjView::kCmdSave);
    EXPECT_FALSE(m_node->IsModified());
    m_app->Router().Dispatch(CPrjView::kCmdUnload);
    // The node must really be unloaded, or the checks below would read the forms still in memory
    // instead of those that were saved.
    ASSERT_FALSE(m_node->IsLoaded());
    CNode* again = LoadNode("Boiler");
    ASSERT_TRUE(again && again->IsLoaded());
    // Reached through the reloaded node, because m_screen was taken before the unload.
    const CScreen& screen = *again->Groups()[0].screens[0];
    ASSERT_EQ(screen.Root().StaticChildren().size(), before + 3);
    const auto* poly =
        dynamic_cast<const CPolylineItem*>(screen.Root().StaticChildren().back().get());
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->Points().size(), 3u);
}

TEST_F(FormCreationTest, GraphicAlarmTakesTwoCornersAndItsVariantsMode) {
    CSvView* view = OpenScreen();
    ASSERT_NE(view, nullptr);
    const size_t before = m_screen->Root().DynamicChildren().size();
    // Set before the tool is chosen, and it must still hold when the form is made, as the mode
    // check shows.
    Frame().ApplyVariant(kToolGraphicAlarms, 3015);
    ClickTool(kToolGraphicAlarms);
    Click(view, QPoint(150, 120));
    // The second corner lies above and to the left of the first, so normalising has to swap both
    // axes.
    Click(view, QPoint(40, 60));
    ASSERT_EQ(m_screen->Root().DynamicChildren().size(), before + 1);
    const auto* alarm =
        dynamic_cast<const CGraphAlarmCtl*>(m_screen->Root().DynamicChildren().back().get());
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->Mode(), 0xC004);  // "Bit Text Alarm"
    // The corners as clicked, normalised.
    const CPoint a = ToScreen(view, QPoint(150, 120)), b = ToScreen(view, QPoint(40, 60));
    EXPECT_EQ(alarm->ItemRect(), CRect(a.x, a.y, b.x, b.y).Normalized());
    EXPECT_GT(alarm->ItemId(), 0);
}

TEST_F(FormCreationTest, PickerOfADynamicToolAndFreeFormsOnALibraryObject) {
    ASSERT_NE(OpenScreen(), nullptr);
    // Graphic Alarms: three rows of two, in the order of the bar's table.
    m_app->Router().Dispatch(208);
    // As on the static bar, the first dispatch chooses the tool and the second opens its variants.
    EXPECT_FALSE(Frame().VariantPicker()->IsOpen());
    m_app->Router().Dispatch(208);
    CPopupGrid* picker = Frame().VariantPicker();
    ASSERT_TRUE(picker->IsOpen());
    // Read row by row, two at a time: 3009 and 3010, then 3015 and 3016, then 3012 and 3013.
    EXPECT_EQ(picker->State().Cells(), (std::vector<uint16_t>{3009, 3010, 3015, 3016, 3012, 3013}));
    EXPECT_EQ(picker->State().Columns(), 2);
    // While it is open it is not opened again.
    EXPECT_FALSE(Frame().ShowVariants(208));
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(picker->IsOpen());

    // A jump chosen for Free Forms goes back to the first variant when a
    // library object becomes active, and its picker offers two cells.
    Frame().ApplyVariant(kToolFreeForms, 539);
    CNode& library = *m_app->Doc()->LibraryTree().Entries()[0].node;
    // The library's objects are on the project view's second tab, which is brought up before one
    // is selected. An object is then opened just like a screen.
    Tree().setCurrentIndex(1);
    ASSERT_TRUE(Tree().SelectScreen(library.Objects()[0].get()));
    ASSERT_NE(Frame().OpenSelectedScreen(), nullptr);
    EXPECT_EQ(Frame().ToolVariant(kToolFreeForms), 537);
    m_app->Router().Dispatch(kToolFreeForms);
    m_app->Router().Dispatch(kToolFreeForms);
    ASSERT_TRUE(picker->IsOpen());
    // 539, the variant given up above, is not offered while a library object is active.
    EXPECT_EQ(picker->State().Cells(), (std::vector<uint16_t>{537, 538}));
    // Free Forms leaves the arrow here, where the line tool shows a cross.
    EXPECT_EQ(Frame().ActiveView()->viewport()->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
