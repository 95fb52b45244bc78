// Editing in a screen view: the rule tables of the selection, the tracker,
// scrolling and pasting as tables, and a real view under the offscreen
// platform driven by mouse and key events, whose screen record is compared
// byte for byte around every undo step.

#include <gtest/gtest.h>

#include <QCursor>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "forms/movectl.h"
#include "items/ellipseitem.h"
#include "items/frameitem.h"
#include "items/itemfactory.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/volumeitem.h"
#include "platform/io/binarywriter.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/undolist.h"
#include "shell/appstate.h"
#include "shell/copylist.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svitemcontext.h"
#include "shell/svview.h"

namespace {

// A form of any kind code (free forms and the like).
class KindCtl : public CCtl {
public:
    // The kind code is fixed at construction and reported as given, so a test can pose as a free
    // form with 237 or 238 without building a real one.
    KindCtl(IItemContext* ctx, ItemKind kind) : CCtl(ctx), m_kind(kind) {}
    ItemKind GetKind() const override { return m_kind; }

private:
    ItemKind m_kind;
};

// The rectangle is stored as passed, so callers can hand in one with swapped sides to test
// normalizing. The form has no item context.
std::unique_ptr<CSkvItem> RectForm(const CRect& r) {
    auto f = std::make_unique<CRectItem>();
    f->SetItemRect(r);
    return f;
}

// ----- rule tables -----

TEST(SelectionRules, StaticFormsFirstEachInListOrder) {
    CObjectCtl root;
    std::vector<CSkvItem*> s, d;
    // The second argument of AddChild picks the list: true for static, false for dynamic. The root
    // owns the forms, and the vectors only borrow them.
    for (int i = 0; i < 3; ++i) s.push_back(root.AddChild(RectForm({i, i, i + 5, i + 5}), true));
    for (int i = 0; i < 2; ++i) d.push_back(root.AddChild(std::make_unique<CCtl>(), false));

    CFormSelection sel;
    // The first form added becomes the anchor and stays it, although sorting puts that form last
    // in Items().
    sel.Add(d[1], root);  // a dynamic form, then statics from lower in the list up
    sel.Add(s[2], root);
    sel.Add(s[0], root);
    sel.Add(d[0], root);
    sel.Add(s[1], root);
    sel.Add(s[1], root);  // twice changes nothing
    // The order of adding was d1, s2, s0, d0, s1. The selection sorts by list and then by place in
    // the list, so commands that walk it meet the forms in drawing order.
    EXPECT_EQ(sel.Items(), (std::vector<CSkvItem*>{s[0], s[1], s[2], d[0], d[1]}));
    EXPECT_EQ(sel.Anchor(), d[1]);

    // The result is true when the first form stands at or after the second in the list: s2 against
    // s0 is true, s1 against itself is true, and s0 against s2 is false.
    EXPECT_TRUE(CFormSelection::FormPrecedes(root.StaticChildren(), s[2], s[0]));
    EXPECT_TRUE(CFormSelection::FormPrecedes(root.StaticChildren(), s[1], s[1]));
    EXPECT_FALSE(CFormSelection::FormPrecedes(root.StaticChildren(), s[0], s[2]));
    EXPECT_TRUE(sel.Remove(d[1]));
    // Removing the anchor hands the role to the first form left, here s0 at the head of the sorted
    // list.
    EXPECT_EQ(sel.Anchor(), s[0]);  // never a form that left the selection
    EXPECT_FALSE(sel.Remove(d[1]));
}

TEST(SelectionRules, BoundsWidenedByAllButFreeForms) {
    CObjectCtl root;
    // The sides of the first rectangle are swapped. Normalized it spans 10..50 by 20..80, and
    // joined with 100..120 by 30..40 it gives the expected 10, 20, 120, 80.
    std::vector<CSkvItem*> list = {root.AddChild(RectForm({50, 80, 10, 20}), true),
                                   root.AddChild(RectForm({100, 30, 120, 40}), true)};
    auto free237 = std::make_unique<KindCtl>(nullptr, 237);
    // Large enough that counting this form would push the bounds to 500 and fail the checks below.
    free237->SetItemRect({0, 0, 500, 500});
    list.push_back(root.AddChild(std::move(free237), false));
    CRect bounds;
    CSkvItem* first = nullptr;
    ASSERT_TRUE(CFormSelection::GetSelectionBounds(list, bounds, &first));
    EXPECT_EQ(first, list[0]);
    EXPECT_EQ(bounds.left, 10);
    EXPECT_EQ(bounds.top, 20);
    EXPECT_EQ(bounds.right, 120);
    EXPECT_EQ(bounds.bottom, 80);
    // An empty list has no bounds, so the result is false and the rectangle must not be used.
    EXPECT_FALSE(CFormSelection::GetSelectionBounds({}, bounds));
}

TEST(TrackerRules, HandlesBandAndInnerRectangle) {
    // The tracker works in client coordinates, with y growing downwards. Handles lie just outside
    // the rectangle: x = 97 is 3 pixels left of the edge at 100, and x = 202 is 2 pixels right of
    // the edge at 200.
    CFormTracker t;
    t.m_rect = CRect(100, 100, 200, 160);
    struct Case {
        int x, y, hit;
        bool grab;
    } cases[] = {
        {97, 97, CFormTracker::kTopLeft, true},       {202, 97, CFormTracker::kTopRight, true},
        {202, 162, CFormTracker::kBottomRight, true}, {97, 162, CFormTracker::kBottomLeft, true},
        {150, 97, CFormTracker::kTop, true},          {202, 130, CFormTracker::kRight, true},
        {150, 162, CFormTracker::kBottom, true},      {97, 130, CFormTracker::kLeft, true},
        {101, 120, CFormTracker::kMiddle, true},   // band
        {150, 130, CFormTracker::kMiddle, false},  // inner rectangle: a click
        {90, 130, CFormTracker::kHitNothing, false},
    };
    // HitTest and IsGrab are checked apart because they differ inside: (150, 130) hits the middle,
    // yet a press there does not start a drag.
    for (const Case& c : cases) {
        EXPECT_EQ(t.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(t.IsGrab(c.x, c.y), c.grab) << c.x << "," << c.y;
    }
    // A selection that cannot be resized shows no handles; the band stays.
    t.m_resizable = false;
    // Without handles the same point (97, 97) falls to the band, which reaches at least 3 pixels
    // outwards, while (95, 95), 5 pixels out, already misses.
    EXPECT_EQ(t.GetHandleMask(), 0u);
    EXPECT_EQ(t.HitTest(97, 97), CFormTracker::kMiddle);
    EXPECT_EQ(t.HitTest(95, 95), CFormTracker::kHitNothing);
}

TEST(TrackerRules, DragKeepsTheMinimumSizeAndMakesSquares) {
    // The start is 100 wide and 60 high. A side never shrinks below 8: moving the left edge by 500
    // stops at 200 - 8 = 192, and moving the top edge by 100 stops at 160 - 8 = 152.
    const CRect start(100, 100, 200, 160);
    struct Case {
        int handle, dx, dy;
        CRect expected;
    } drags[] = {
        {CFormTracker::kMiddle, 5, -7, {105, 93, 205, 153}},
        {CFormTracker::kBottomRight, 10, 20, {100, 100, 210, 180}},
        {CFormTracker::kLeft, 500, 0, {192, 100, 200, 160}},  // never turned over
        {CFormTracker::kTop, 0, 100, {100, 152, 200, 160}},
        {CFormTracker::kTopLeft, -10, -10, {90, 90, 200, 160}},
    };
    // Each case starts again from the same rectangle, so the results do not build on one another.
    for (const Case& c : drags) {
        const CRect r = CFormTracker::DragRect(start, c.handle, c.dx, c.dy);
        EXPECT_EQ(r.left, c.expected.left) << c.handle;
        EXPECT_EQ(r.top, c.expected.top) << c.handle;
        EXPECT_EQ(r.right, c.expected.right) << c.handle;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.handle;
    }
    // Ctrl at a corner: the smaller side wins, the opposite corner stays.
    struct Square {
        // The smaller side is 60. For the top-left handle the corner (200, 160) is fixed, so left
        // becomes 200 - 60 = 140; for the bottom-right handle (100, 100) is fixed and right
        // becomes 160.
        int handle;
        CRect expected;
    } squares[] = {
        {CFormTracker::kTopLeft, {140, 100, 200, 160}},
        {CFormTracker::kTopRight, {100, 100, 160, 160}},
        {CFormTracker::kBottomRight, {100, 100, 160, 160}},
        {CFormTracker::kBottomLeft, {140, 100, 200, 160}},
        {CFormTracker::kTop, {100, 100, 200, 160}},  // not a corner
    };
    for (const Square& c : squares) {
        // MakeSquare changes its argument in place, so each case needs its own copy.
        CRect r = start;
        CFormTracker::MakeSquare(c.handle, r);
        EXPECT_EQ(r.left, c.expected.left) << c.handle;
        EXPECT_EQ(r.right, c.expected.right) << c.handle;
        EXPECT_EQ(r.top, c.expected.top) << c.handle;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.handle;
    }
    // Here the width of 50 is the smaller side. The bottom stays at 80, so the top moves to 80 -
    // 50 = 30.
    CRect tall(0, 0, 50, 80);
    CFormTracker::MakeSquare(CFormTracker::kTopLeft, tall);
    EXPECT_EQ(tall.top, 30);  // the top edge moves for a tall rectangle
}

TEST(TrackerRules, AdjustRectSnapsAndKeepsToTheScreen) {
    CSvAppState snap;
    snap.snapOn = true;
    snap.snapStep = 5;
    TrackLimits l;
    // The limits that moves are pushed back into and resizes are cut at. A move from -10 shifts
    // right by 10 and keeps its width of 50; a resize to 450 is cut to 400 and becomes narrower.
    l.screenWidth = 400;
    l.screenHeight = 300;
    struct Case {
        int handle;
        CRect client;
        bool snapping;
        CRect expected;  // client
    } cases[] = {
        // A move past the left edge shifts back whole; past the bottom too.
        {CFormTracker::kMiddle, {-10, 100, 40, 150}, false, {0, 100, 50, 150}},
        {CFormTracker::kMiddle, {10, 280, 60, 330}, false, {10, 250, 60, 300}},
        // A resize past the right edge is clipped.
        {CFormTracker::kRight, {300, 10, 450, 60}, false, {300, 10, 400, 60}},
        // Snapping (screen coordinates): a move keeps the size and puts the
        // lower-left corner on the grid, a resize snaps both corners.
        {CFormTracker::kMiddle, {12, 13, 52, 53}, true, {10, 15, 50, 55}},
        {CFormTracker::kBottomRight, {12, 13, 53, 54}, true, {10, 15, 50, 55}},
    };
    for (const Case& c : cases) {
        // An empty callback means no snapping, so it is cleared before each case or a snapping
        // case would carry over into the next.
        l.snap = {};
        // Snapping happens in screen coordinates. Client y 13..53 is screen y 247..287 at height
        // 300; the lower edge snaps to 245, the height of 40 is kept, and 245..285 is client
        // 15..55. In the resize case 53 goes down to 50 and not to the nearer 55.
        if (c.snapping) l.snap = [&](CRect& r, bool both) { snap.SnapRectToGrid(r, both); };
        const CRect r = AdjustTrackerRect(c.handle, c.client, false, l);
        EXPECT_EQ(r.left, c.expected.left) << c.client.left;
        EXPECT_EQ(r.top, c.expected.top) << c.client.left;
        EXPECT_EQ(r.right, c.expected.right) << c.client.left;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.client.left;
    }
    // Client and screen rectangles, with scrolling.
    const CRect s = ClientToScreenRect({10, 20, 30, 50}, 300, 8, 16);
    // The x values gain the scroll of 8. For y the edges trade places: the client bottom 50 gives
    // the screen top 300 - 50 - 16 = 234, and the client top 20 gives the bottom 264.
    EXPECT_EQ(s.left, 18);
    EXPECT_EQ(s.top, 234);
    EXPECT_EQ(s.right, 38);
    EXPECT_EQ(s.bottom, 264);
    // Converting back with the same height and scrolling must give the starting rectangle, since
    // every tracker drag goes both ways.
    const CRect back = ScreenToClientRect(s, 300, 8, 16);
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.top, 20);
    EXPECT_EQ(back.bottom, 50);
}

TEST(TrackerRules, TrackingGeometryTakesTheBoundsOntoTheRectangle) {
    // The width goes from 100 to 200 and the height from 50 to 100, so both axes scale by 2
    // besides the shift of the corner.
    const CCtlGeometry g = TrackingGeometry({10, 20, 110, 70}, {30, 40, 230, 140});
    CPoint p[2] = {{10, 20}, {110, 70}};
    // Source and destination are the same array, so this also covers the transform in place.
    ApplyGeometry(p, p, 2, &g);
    EXPECT_EQ(p[0], CPoint(30, 40));
    EXPECT_EQ(p[1], CPoint(230, 140));
    // A bounds side of 0 scales by the new length, on both axes alike.
    const CCtlGeometry line = TrackingGeometry({10, 20, 10, 70}, {10, 20, 30, 70});
    // The width was 0 and becomes 20. A quotient is impossible there, so the new length 20 itself
    // is the factor; likewise the flat bounds below become 15 high and scale by 15.
    EXPECT_FLOAT_EQ(line.m_scaleX, 20.0f);
    const CCtlGeometry flat = TrackingGeometry({10, 20, 60, 20}, {10, 20, 60, 35});
    EXPECT_FLOAT_EQ(flat.m_scaleY, 15.0f);
}

TEST(ViewRules, ScrollStepsAndPastePlacement) {
    // Steps are cut towards zero to multiples of 8, the same for both signs: 13 gives 8, -13 gives
    // -8, and anything shorter than 8 gives no scrolling.
    for (auto [in, out] : {std::pair{13, 8}, {-13, -8}, {7, 0}, {-7, 0}, {16, 16}, {0, 0}})
        EXPECT_EQ(RoundScrollStep(in), out) << in;

    struct Case {
        CRect bounds;
        std::optional<CPoint> point;
        CPoint offset;
    } cases[] = {
        {{100, 100, 300, 200}, std::nullopt, {20, 20}},
        {{500, 100, 790, 200}, std::nullopt, {10, 20}},  // pulled back to the right edge
        {{100, 450, 300, 590}, std::nullopt, {20, 10}},
        {{100, 100, 300, 200}, CPoint(10, 30), {-90, -70}},
        {{100, 100, 300, 200}, CPoint(700, 550), {500, 400}},  // point too far right: edge
    };
    // Without a point the offset is 20 on both axes, cut at the 800 by 600 screen: 790 + 20 would
    // pass 800, so 10 is left. With a point the lower-left corner goes there: 10 - 100 = -90. For
    // (700, 550) the right edge would reach 900, so 600 is cut to 500, and 450 likewise to 400.
    for (const Case& c : cases) {
        const CPoint d = PasteOffset(c.bounds, {800, 600}, c.point);
        EXPECT_EQ(d, c.offset) << c.bounds.left << "," << c.bounds.bottom;
    }
}

TEST(ViewRules, ToolbarFollowsTheFormKind) {
    // The kind alone does not decide the variant: the same class gives different choices by its
    // frame flags, fill style or arc type, so both states are built where they matter.
    CFrameItem frame;
    frame.SetFrameFlags(1);
    CFrameItem frameOff;
    frameOff.SetFrameFlags(0);
    CPolylineItem open;
    open.SetFillStyle(255);
    CPolylineItem closed;
    closed.SetFillStyle(1);
    CEllipseItem pie;
    pie.SetArcType(2);
    CEllipseItem odd;
    // An arc type outside the known ones must give no choice at all, instead of sending a
    // meaningless variant to the toolbar.
    odd.SetArcType(9);
    CRectItem rect;
    CCtl other;
    struct Case {
        const CSkvItem* form;
        std::optional<ToolbarChoice> choice;
    } cases[] = {
        {&rect, ToolbarChoice{false, 157, 3039}},
        {&frame, ToolbarChoice{false, 157, 3040}},
        {&frameOff, ToolbarChoice{false, 157, 3041}},
        {&open, ToolbarChoice{false, 142, 523}},
        {&closed, ToolbarChoice{false, 142, 524}},
        {&pie, ToolbarChoice{false, 144, 531}},
        {&odd, std::nullopt},  // variant 0 sends nothing
        {&other, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ToolbarChoiceOf(*c.form), c.choice) << c.form->GetKind();
}

// ----- a real view -----

constexpr WindowId kViewId = 0xE901;
// The size of the test screen. At() uses the height to flip y, so the node must be given the same
// size.
constexpr int kW = 400, kH = 300;

// A view with its services but without the application or the frame. Tests put forms straight into
// the screen's root, send real events to the viewport and compare the serialized root before and
// after. Forms reach the view through the window lookup, so it has to be set before they are used.
class ViewEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        m_ctx = std::make_unique<CSvItemContext>(m_state);
        m_node.SetSize(kW, kH);
        auto palette = std::make_shared<CPalette>();
        palette->colors.assign(256, RGB(0, 0, 0));
        // Entries 0, 15 and 27 get colors that differ from the black of the rest, so drawn forms
        // and the background can be told apart.
        palette->colors[0] = RGB(192, 192, 192);
        palette->colors[15] = RGB(255, 0, 0);
        palette->colors[27] = RGB(0, 0, 255);
        m_node.SetPalette(palette);
        m_screen = std::make_unique<CScreen>(m_ctx.get());
        m_screen->SetNode(&m_node);
        m_view = std::make_unique<CSvView>(kViewId, m_ctx->DrawingKit());
        // Forms know their view only by window id, and this lookup turns the id back into the
        // view. It captures the fixture, so TearDown clears it before the view goes.
        m_ctx->SetViewLookup([this](WindowId id) { return id == kViewId ? m_view.get() : nullptr; },
                             [] { return kViewId; });
        CSvView::EditServices s;
        s.state = &m_state;
        s.copyList = &m_copies;
        // Stands in for the popup menu and answers at once with the command the test stored, so no
        // modal loop runs.
        s.contextMenu = [this](const QPoint&) { return m_menuChoice; };
        // Runs the command directly. The delay after a right click comes from the view, which
        // makes this call only once events are processed.
        s.postCommand = [this](CommandId id) { m_view->OnCommand(id); };
        m_view->SetEditServices(std::move(s));
        // The scripted prompts collect the view's messages, which the test of a too large paste
        // reads.
        m_view->SetPrintSettings(&m_prompts, {}, true);
        // The extra 40 pixels leave room around the screen so that it fits without scrolling; At()
        // relies on that, and the two checks below confirm it.
        m_view->resize(kW + 40, kH + 40);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->SetScreen(&m_node, m_screen.get());
        ASSERT_GE(m_view->viewport()->width(), kW);
        ASSERT_GE(m_view->viewport()->height(), kH);
    }
    void TearDown() override {
        // The view lets go of the screen first, then the lookup is emptied, and only then are the
        // view and the screen destroyed. Another order would leave one of them with a pointer to
        // something gone.
        m_view->SetScreen(nullptr, nullptr);
        m_ctx->SetViewLookup({}, {});
        m_view.reset();
        m_screen.reset();
    }

    CObjectCtl& Root() { return m_screen->Root(); }
    // Adds the form directly to the root, so no undo step is made and the history starts empty.
    // The owner window ties the form to the view for redrawing.
    CSkvItem* AddRect(const CRect& r) {
        auto f = std::make_unique<CRectItem>(m_ctx.get());
        f->SetItemRect(r);
        f->SetOwnerWnd(kViewId);
        return Root().AddChild(std::move(f), true);
    }
    // Puts a form in the dynamic list. It gets an identifier from the screen, as placed forms do;
    // channel, attribute and source matter to the tests that group forms into an Object.
    CCtl* AddCtl(const CRect& r, uint16_t channel = CCtl::kNoChannel, uint8_t attribute = 0,
                 uint16_t source = 0) {
        auto f = std::make_unique<CCtl>(m_ctx.get());
        f->SetItemRect(r);
        f->SetChannel(channel);
        f->SetAttribute(attribute);
        f->SetSourceId(source);
        f->SetItemId(m_screen->NewItemId());
        f->SetOwnerWnd(kViewId);
        return static_cast<CCtl*>(Root().AddChild(std::move(f), false));
    }
    // The client point of a screen point (nothing is scrolled).
    static QPoint At(int x, int y) { return QPoint(x, kH - y); }
    // Takes screen coordinates, with y upwards. Drag below takes client points instead, so its
    // callers convert with At() themselves.
    void Click(int x, int y, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, mods, At(x, y));
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
        QWidget* vp = m_view->viewport();
        QTest::mousePress(vp, Qt::LeftButton, mods, from);
        // Moves with the button and the keys held, as a user makes them.
        for (const QPoint p : {(from + to) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                             mods);
            QApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, mods, to);
    }
    // The stored form of the whole root. Two equal results mean the same forms, in the same order,
    // with the same stored properties; the selection and edit states are not part of it.
    QByteArray Bytes() {
        BinaryWriter w;
        Root().WriteBody(w, false);
        return w.Take();
    }
    QImage Shown() {
        return m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    std::vector<CSkvItem*> Statics() {
        std::vector<CSkvItem*> out;
        for (const auto& c : Root().StaticChildren()) out.push_back(c.get());
        return out;
    }
    // A failed null check ends only this helper, so the test that called it continues.
    static void ExpectRect(const CSkvItem* f, const CRect& r) {
        ASSERT_NE(f, nullptr);
        const CRect got = f->ItemRect();
        EXPECT_EQ(got.left, r.left);
        EXPECT_EQ(got.top, r.top);
        EXPECT_EQ(got.right, r.right);
        EXPECT_EQ(got.bottom, r.bottom);
    }

    // The context is built on this state and the screen points to the node, so both are declared
    // ahead of their users and destroyed after them.
    CSvAppState m_state;
    std::unique_ptr<CSvItemContext> m_ctx;
    CNode m_node;
    std::unique_ptr<CScreen> m_screen;
    std::unique_ptr<CSvView> m_view;
    CCopyList m_copies;
    ScriptedPrompts m_prompts;
    CommandId m_menuChoice = 0;
};

TEST_F(ViewEditTest, ClickSelectsAndDrawsTheTrackerShiftAddsAClickDeselects) {
    CSkvItem* a = AddRect({100, 100, 200, 160});
    CSkvItem* b = AddRect({250, 50, 300, 90});
    m_view->RedrawImage();
    // Taken with nothing selected, as the base for the inverted pixels.
    const QImage before = Shown();

    std::vector<ToolbarChoice> toolbar;
    QObject::connect(m_view.get(), &CSvView::ToolVariantChosen,
                     [&](ToolbarChoice c) { toolbar.push_back(c); });
    Click(100, 130);  // on the left edge
    ASSERT_EQ(m_view->Selection().Items(), std::vector<CSkvItem*>{a});
    EXPECT_EQ(a->EditState(), CSkvItem::kEditSelected);
    ASSERT_EQ(toolbar.size(), 1u);
    EXPECT_EQ(toolbar[0].variant, 3039);
    // The tracker inverts the image: its top-left handle just outside the
    // form's corner, its dotted frame on the form's edge.
    const QImage shown = Shown();
    const QPoint handle = At(100, 160) + QPoint(-3, -3);
    // The exclusive or flips the three color bytes and leaves the alpha byte alone, which is what
    // inverting means for an RGB32 pixel.
    EXPECT_EQ(shown.pixel(handle), before.pixel(handle) ^ 0x00FFFFFF);
    const QPoint far = At(150, 250);
    // A point away from both forms must keep its color, so that an image inverted as a whole would
    // not pass.
    EXPECT_EQ(shown.pixel(far), before.pixel(far));

    Click(250, 70, Qt::ShiftModifier);
    EXPECT_EQ(m_view->Selection().Items(), (std::vector<CSkvItem*>{a, b}));
    EXPECT_EQ(toolbar.size(), 1u);  // only for the first form of a selection
    Click(275, 50);                 // b again, without Shift: it leaves the selection
    EXPECT_EQ(m_view->Selection().Items(), std::vector<CSkvItem*>{a});
    EXPECT_EQ(b->EditState(), CSkvItem::kEditIdle);
    Click(275, 90);  // an unselected form without Shift replaces the selection
    EXPECT_EQ(m_view->Selection().Items(), std::vector<CSkvItem*>{b});
    EXPECT_EQ(a->EditState(), CSkvItem::kEditIdle);
    Click(20, 20);  // nowhere: the selection stays
    EXPECT_EQ(m_view->Selection().Count(), 1);
    // Selecting and deselecting are not edits and must leave no step behind.
    EXPECT_FALSE(m_screen->UndoList().CanUndo());
}

TEST_F(ViewEditTest, DraggingTheBandMovesAndUndoRedoGiveTheSameBytes) {
    CSkvItem* a = AddRect({100, 100, 200, 160});
    const QByteArray start = Bytes();
    Click(100, 130);
    ASSERT_EQ(m_view->Selection().Count(), 1);
    EXPECT_EQ(Bytes(), start);  // selecting changes nothing stored

    // While the mouse moves, the form's outline follows it on the image.
    m_view->RedrawImage();
    // A copy of the image before the drag, needed to recognize the outline by its inverted pixels.
    const QImage still = m_view->Image();
    QWidget* vp = m_view->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, At(100, 130));
    QMouseEvent move(QEvent::MouseMove, At(130, 150), vp->mapToGlobal(At(130, 150)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(vp, &move);
    ExpectRect(a, {100, 100, 200, 160});  // not moved before the release
    int inverted = 0;
    // x = 130 is where the form's left edge will land, and y 125..174 lies within its new height
    // of 120..180. The outline is dotted, so more than 10 of the 50 pixels is enough.
    for (int y = 125; y < 175; ++y)
        inverted += m_view->Image().pixel(At(130, y)) == (still.pixel(At(130, y)) ^ 0x00FFFFFF);
    EXPECT_GT(inverted, 10);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, At(130, 150));
    // The mouse went 30 right and 20 up, and both corners moved by the same amount, so the size
    // stays 100 by 60.
    ExpectRect(a, {130, 120, 230, 180});
    EXPECT_TRUE(m_node.IsModified());
    const QByteArray moved = Bytes();
    EXPECT_NE(moved, start);
    EXPECT_EQ(a->EditState(), CSkvItem::kEditSelected);
    // The tracker's bounds must follow the move, or the next press would test against the old
    // place.
    EXPECT_EQ(m_view->SelectionBounds().left, 130);

    m_view->Undo();
    EXPECT_EQ(Bytes(), start);
    // Undo empties the selection, because a step may take away forms that the selection still
    // points to.
    EXPECT_TRUE(m_view->Selection().Empty());
    m_view->Redo();
    EXPECT_EQ(Bytes(), moved);
    QString name;
    m_view->GetUndoName(name);
    EXPECT_EQ(name, QStringLiteral("Propetries changing"));

    // Pressing the band and letting go without moving toggles the form.
    Click(130, 150);
    ASSERT_EQ(m_view->Selection().Count(), 1);
    Click(130, 150);
    EXPECT_TRUE(m_view->Selection().Empty());
    // Still the single step of the drag: a press without movement must not record a move by zero.
    EXPECT_EQ(m_screen->UndoList().Count(), 1);
}

TEST_F(ViewEditTest, ResizingByAHandleAndCtrlSquares) {
    CSkvItem* a = AddRect({100, 100, 200, 160});
    Click(100, 130);
    // The bottom-right handle, outside the corner (200, 100).
    const QPoint handle = At(200, 100) + QPoint(2, 2);
    Drag(handle, handle + QPoint(40, 20));
    // 40 to the right takes the right edge from 200 to 240. 20 down in client coordinates lowers
    // the screen's lower edge, held in top, from 100 to 80.
    ExpectRect(a, {100, 80, 240, 160});
    // With Ctrl the same handle makes a square of the smaller side.
    const QPoint next = At(240, 80) + QPoint(2, 2);
    Drag(next, next + QPoint(10, 0), Qt::ControlModifier);
    const CRect r = a->ItemRect().Normalized();
    // The drag offers 150 by 80, so the square takes 80 and the form spans 100..180 by 80..160.
    EXPECT_EQ(r.Width(), r.Height());
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 160);  // the opposite corner stays
    EXPECT_EQ(m_screen->UndoList().Count(), 2);

    // Pressing Ctrl during a drag squares the rectangle at once.
    QWidget* vp = m_view->viewport();
    // In screen coordinates the smaller y is the lower edge, so (right, top) is the corner under
    // the bottom-right handle.
    const QPoint grab = At(r.right, r.top) + QPoint(2, 2);
    QTest::mousePress(vp, Qt::LeftButton, {}, grab);
    const QPoint to = grab + QPoint(60, 0);
    QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(vp, &move);
    // No mouse move follows the key press, so the key event itself has to square the tracked
    // rectangle.
    QTest::keyPress(m_view.get(), Qt::Key_Control, Qt::ControlModifier);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::ControlModifier, to);

    QTest::keyRelease(m_view.get(), Qt::Key_Control);
    const CRect squared = a->ItemRect().Normalized();
    EXPECT_EQ(squared.Width(), squared.Height());
    // The drag widened 80 to 140 while the height stayed 80, so squaring by the smaller side leads
    // back to the earlier size.
    EXPECT_EQ(squared.Width(), r.Width());
}

TEST_F(ViewEditTest, RubberBandTakesWhollyInsideFormsButNoFreeForms) {
    CSkvItem* inside = AddRect({50, 50, 100, 100});
    AddRect({150, 150, 350, 250});  // only partly inside
    CCtl* dynamic = AddCtl({60, 150, 90, 180});
    auto free = std::make_unique<KindCtl>(m_ctx.get(), 238);
    // Wholly inside the band, so only its kind can keep this form out of the selection.
    free->SetItemRect({70, 70, 80, 80});
    Root().AddChild(std::move(free), false);

    // The band spans x 20..250 and y 20..220. The second rectangle reaches x = 350 and y = 250 and
    // is therefore left out.
    Drag(At(20, 220), At(250, 20));
    EXPECT_EQ(m_view->Selection().Items(), (std::vector<CSkvItem*>{inside, dynamic}));
    EXPECT_EQ(m_view->Selection().Anchor(), inside);
    // The band is gone from the image once it was let go.
    m_view->RedrawImage();
    const QImage clean = m_view->Image();
    EXPECT_EQ(Shown(), clean);
}

TEST_F(ViewEditTest, ArrowKeysNudgeStopAtTheEdgeAndShiftResizes) {
    CSkvItem* a = AddRect({100, 100, 200, 160});
    Click(100, 130);
    QCursor::setPos(m_view->viewport()->mapToGlobal(At(5, 5)));  // off the tracker
    // The steps build on each other: each expected rectangle starts from the one before. In the
    // last, y goes 101 - 5 = 96 and snaps to 95, x snaps from 101 to 100, and the size of 99 by 61
    // is kept.
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        bool snap;
        CRect expected;
    } steps[] = {
        {Qt::Key_Right, {}, false, {101, 100, 201, 160}},
        {Qt::Key_Up, {}, false, {101, 101, 201, 161}},
        {Qt::Key_Left, Qt::ShiftModifier, false, {101, 101, 200, 161}},  // narrower
        {Qt::Key_Up, Qt::ShiftModifier, false, {101, 101, 200, 162}},    // taller
        // A snap step; the size is kept and the lower-left corner goes on the grid.
        {Qt::Key_Down, {}, true, {100, 95, 199, 156}},
    };
    int undoSteps = 0;
    for (const Step& s : steps) {
        m_state.snapOn = s.snap;
        QTest::keyClick(m_view.get(), Qt::Key(s.key), s.mods);
        ExpectRect(a, s.expected);
        // Each key press is one step, but the history holds 3 here, so from the fourth press on
        // the oldest step drops out and the count stands still.
        EXPECT_EQ(m_screen->UndoList().Count(), std::min(++undoSteps, 3));
    }
    m_state.snapOn = false;
    // At the screen's edge the step is dropped, without an undo step.
    CSkvItem* edge = AddRect({350, 10, 400, 40});
    Click(350, 20);
    ASSERT_EQ(m_view->Selection().Items(), std::vector<CSkvItem*>{edge});
    // The history is already full, so its total could not show an extra step as growth; the number
    // of done steps is compared along with the unmoved rectangle.
    const int done = m_screen->UndoList().DoneCount();
    QTest::keyClick(m_view.get(), Qt::Key_Right);
    // The right edge is already at 400, the screen's width. The form must be neither moved nor
    // made narrower.
    ExpectRect(edge, {350, 10, 400, 40});
    EXPECT_EQ(m_screen->UndoList().DoneCount(), done);
}

TEST_F(ViewEditTest, ZOrderMovesOnlyTheFirstSelectedForm) {
    CSkvItem* a = AddRect({10, 10, 50, 50});
    CSkvItem* b = AddRect({60, 10, 100, 50});
    CSkvItem* c = AddRect({110, 10, 150, 50});
    m_view->SelectAll(true, false);
    ASSERT_EQ(m_view->Selection().Count(), 3);
    m_view->OnCommand(CSvView::kCmdBringToFront);
    // The list is the drawing order, so the front is its end. Had all three forms moved, the order
    // would have stayed a, b, c.
    EXPECT_EQ(Statics(), (std::vector<CSkvItem*>{b, c, a}));
    m_view->Undo();
    EXPECT_EQ(Statics(), (std::vector<CSkvItem*>{a, b, c}));
    // Undo emptied the selection, so c has to be picked again, here by its right edge.
    Click(150, 30);
    m_view->OnCommand(CSvView::kCmdSendToBack);
    EXPECT_EQ(Statics(), (std::vector<CSkvItem*>{c, a, b}));
    QString name;
    m_view->GetUndoName(name);
    EXPECT_EQ(name, QStringLiteral("Z-order changing"));
}

TEST_F(ViewEditTest, CutPasteCascadeAndUndoBackToTheStart) {
    CSkvItem* a = AddRect({100, 100, 200, 160});
    AddRect({10, 10, 20, 20});
    const QByteArray start = Bytes();
    Click(100, 130);
    m_view->OnCommand(CSvView::kCmdCut);
    EXPECT_EQ(Root().StaticChildren().size(), 1u);
    EXPECT_TRUE(m_copies.CanPaste());
    EXPECT_TRUE(m_view->Selection().Empty());
    (void)a;  // held by the undo step now

    m_view->OnCommand(CSvView::kCmdPaste);
    ASSERT_EQ(Root().StaticChildren().size(), 2u);
    // A paste without a click point shifts the copies by 20 on both axes.
    ExpectRect(Root().StaticChildren()[1].get(), {120, 120, 220, 180});
    EXPECT_EQ(m_view->Selection().Items(),
              std::vector<CSkvItem*>{Root().StaticChildren()[1].get()});
    m_view->OnCommand(CSvView::kCmdPaste);  // the copy list moved on
    // The second paste shifts from the place of the first, 120 + 20 = 140; otherwise the copies
    // would lie exactly on top of each other.
    ExpectRect(Root().StaticChildren()[2].get(), {140, 140, 240, 200});
    const QByteArray pasted = Bytes();

    // Two pastes and one cut make three steps. Equal bytes afterwards show that the cut form is
    // back at its old place in the list, ahead of the small rectangle.
    m_view->Undo();
    m_view->Undo();
    m_view->Undo();
    EXPECT_EQ(Bytes(), start);
    EXPECT_FALSE(m_view->CanUndo());
    m_view->Redo();
    m_view->Redo();
    m_view->Redo();
    // Redo has to bring back the same placement, without shifting the copies once more.
    EXPECT_EQ(Bytes(), pasted);
}

TEST_F(ViewEditTest, ContextMenuPasteLandsAtTheClickAndTooLargeAPasteWarns) {
    AddRect({100, 100, 200, 160});
    Click(100, 130);
    m_view->OnCommand(CSvView::kCmdCopy);
    m_menuChoice = CSvView::kCmdPaste;
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, At(30, 40));
    // Running the paste inside the mouse handler would change the forms while the view still
    // handles the click.
    EXPECT_EQ(Root().StaticChildren().size(), 1u);  // handed on, not run inside the click
    QCoreApplication::processEvents();
    ASSERT_EQ(Root().StaticChildren().size(), 2u);
    // The lower-left corner of the copy lands on the clicked point (30, 40), and the size of 100
    // by 60 is kept.
    ExpectRect(Root().StaticChildren()[1].get(), {30, 40, 130, 100});
    m_view->OnCommand(CSvView::kCmdPaste);  // the point was used up
    // With the click point gone, the paste falls back to the shift of 20 from the last place.
    ExpectRect(Root().StaticChildren()[2].get(), {50, 60, 150, 120});

    // Forms wider than the screen: told, and nothing changes.
    std::vector<std::unique_ptr<CSkvItem>> wide;
    // 500 wide on a screen of 400: no offset can make this fit, so the paste has to be refused
    // before anything is added.
    wide.push_back(RectForm({0, 0, kW + 100, 50}));
    m_copies.Set(std::move(wide), kViewId);
    const QByteArray before = Bytes();
    const int steps = m_screen->UndoList().Count();
    m_view->OnCommand(CSvView::kCmdPaste);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("Upsize Screen!"));
    EXPECT_EQ(m_prompts.ShownMessages()[0].caption, QStringLiteral("Error!"));
    EXPECT_EQ(Bytes(), before);
    // A refused paste must not leave an empty step that the user would have to undo.
    EXPECT_EQ(m_screen->UndoList().Count(), steps);
}

TEST_F(ViewEditTest, GroupToObjectAndBreakItWithUndo) {
    CSkvItem* r1 = AddRect({10, 10, 50, 50});
    CSkvItem* r2 = AddRect({60, 10, 100, 50});
    CSkvItem* r3 = AddRect({110, 10, 150, 50});
    // Two forms on channel 7 with other attributes give one argument; the
    // same channel of another source object is another argument.
    CCtl* t1 = AddCtl({10, 100, 50, 120}, 7, 1);
    CCtl* t2 = AddCtl({60, 100, 100, 120}, 7, 2);
    CCtl* t3 = AddCtl({110, 100, 150, 120}, 7, 1, 3);
    const QByteArray start = Bytes();

    m_view->SelectAll(true, true);
    m_view->Selection();                // r1, r2, r3, t1, t2, t3
    // The right edge of r2 is clicked with Shift, which takes one form out of a selection of six.
    Click(100, 30, Qt::ShiftModifier);  // r2 leaves: r1 and r3 stay with the texts
    ASSERT_EQ(m_view->Selection().Count(), 5);
    m_view->OnCommand(CSvView::kCmdGroupToObject);
    // The Object itself is a dynamic form and takes the place of the three texts, so the root's
    // dynamic list shrinks to one.
    ASSERT_EQ(Root().DynamicChildren().size(), 1u);
    auto* group = dynamic_cast<CObjectCtl*>(Root().DynamicChildren()[0].get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Statics(), std::vector<CSkvItem*>{r2});
    EXPECT_EQ(group->StaticChildren().size(), 2u);
    EXPECT_EQ(group->DynamicChildren().size(), 3u);
    // t1 and t2 share channel 7 and source 0, whatever their attributes; t3 has source 3. That
    // makes two arguments for three forms.
    ASSERT_EQ(group->Arguments().size(), 2u);
    EXPECT_EQ(QString::fromStdU16String(group->Arguments()[0].name), QStringLiteral("Ch0"));
    EXPECT_EQ(QString::fromStdU16String(group->Arguments()[1].name), QStringLiteral("Ch1"));
    // Without a channel name the argument is numbered by its position, so the second one holds 1
    // and not the original 7.
    EXPECT_EQ(group->Arguments()[1].channel, 1);
    EXPECT_FLOAT_EQ(group->Arguments()[1].maximum, 100.0f);
    EXPECT_EQ(group->ObjectKind(), CObjectCtl::kObject);
    EXPECT_EQ(m_view->Selection().Items(), std::vector<CSkvItem*>{group});
    EXPECT_TRUE(m_view->SelectionHasObject());
    const QByteArray grouped = Bytes();

    // Undo puts every form back at its place in the drawing order.
    m_view->Undo();
    // The pointers are compared, not just the contents: grouping moves the forms and undo returns
    // the same objects, so t1 stays usable below.
    EXPECT_EQ(Statics(), (std::vector<CSkvItem*>{r1, r2, r3}));
    EXPECT_EQ(Bytes(), start);
    m_view->Redo();
    EXPECT_EQ(Bytes(), grouped);

    // Breaking: the children back in the root, the dynamic ones with new
    // identifiers; undo gives the Object back.
    Click(10, 30);
    ASSERT_EQ(m_view->Selection().Items(), std::vector<CSkvItem*>{group});
    const int32_t oldId = t1->ItemId();
    m_view->OnCommand(CSvView::kCmdBreakObject);
    EXPECT_EQ(Root().StaticChildren().size(), 3u);
    EXPECT_EQ(Root().DynamicChildren().size(), 3u);
    // A dynamic form coming back to the root needs an identifier that is unique on the screen, so
    // the one it had before is replaced.
    EXPECT_NE(t1->ItemId(), oldId);
    EXPECT_TRUE(m_view->Selection().Empty());
    QString name;
    m_view->GetUndoName(name);
    EXPECT_EQ(name, QStringLiteral("breaking object"));
    m_view->Undo();
    ASSERT_EQ(Root().DynamicChildren().size(), 1u);
    // The undo step keeps the broken Object itself, so the same pointer returns.
    EXPECT_EQ(Root().DynamicChildren()[0].get(), group);
    (void)t2;
    (void)t3;
}

TEST_F(ViewEditTest, AltClickEditsVerticesAndTheDragIsOneUndoStep) {
    auto line = std::make_unique<CPolylineItem>(m_ctx.get());
    line->SetPoints({{50, 50}, {150, 50}, {150, 150}});
    // Setting points does not adjust the form's rectangle, so it is recomputed before the form is
    // used.
    line->UpdateRectFromPoints();
    line->SetOwnerWnd(kViewId);
    auto* poly = static_cast<CPolylineItem*>(Root().AddChild(std::move(line), true));
    const QByteArray start = Bytes();

    Click(150, 50, Qt::AltModifier);
    ASSERT_EQ(m_view->Selection().Items(), std::vector<CSkvItem*>{poly});
    EXPECT_EQ(poly->EditState(), CSkvItem::kEditVertices);
    // Starts on the vertex that was clicked. Only this point may move; its neighbor is checked to
    // show that the line was not shifted as a whole.
    Drag(At(150, 50), At(170, 60));
    EXPECT_EQ(poly->Points()[1], CPoint(170, 60));
    EXPECT_EQ(poly->Points()[0], CPoint(50, 50));
    EXPECT_EQ(m_screen->UndoList().Count(), 1);
    EXPECT_TRUE(m_node.IsModified());
    m_view->Undo();
    // The whole drag, with its moves in between, comes back in a single undo.
    EXPECT_EQ(Bytes(), start);

    // A form that cannot edit vertices is not taken by Alt+click.
    CSkvItem* rect = AddRect({250, 100, 300, 150});
    Click(250, 120, Qt::AltModifier);
    EXPECT_FALSE(m_view->Selection().Contains(rect));
}

TEST_F(ViewEditTest, SelectAllCommandsAndTheirEnabling) {
    CSkvItem* a = AddRect({10, 10, 50, 50});
    CCtl* d = AddCtl({60, 60, 90, 90});
    CSkvItem* b = AddRect({100, 10, 150, 50});
    // The update handler reports through this object whether a command can be used; with nothing
    // selected there is nothing to cut.
    CCmdUI cut(CSvView::kCmdCut);
    ASSERT_TRUE(m_view->OnUpdate(CSvView::kCmdCut, cut));
    EXPECT_FALSE(cut.Enabled());
    m_view->OnCommand(CSvView::kCmdSelectDynamics);
    EXPECT_EQ(m_view->Selection().Items(), std::vector<CSkvItem*>{d});
    m_view->OnCommand(CSvView::kCmdSelectAll);
    // d was added between a and b but comes last, because the statics go first in a selection.
    EXPECT_EQ(m_view->Selection().Items(), (std::vector<CSkvItem*>{a, b, d}));
    CCmdUI cutNow(CSvView::kCmdCut), group(CSvView::kCmdGroupToObject),
        breaking(CSvView::kCmdBreakObject), paste(CSvView::kCmdPaste);
    m_view->OnUpdate(CSvView::kCmdCut, cutNow);
    m_view->OnUpdate(CSvView::kCmdGroupToObject, group);
    m_view->OnUpdate(CSvView::kCmdBreakObject, breaking);
    m_view->OnUpdate(CSvView::kCmdPaste, paste);
    // Cutting needs a selection and grouping accepts these three forms. Breaking needs an Object
    // in the selection, and there is none.
    EXPECT_TRUE(cutNow.Enabled());
    EXPECT_TRUE(group.Enabled());
    EXPECT_FALSE(breaking.Enabled());
    EXPECT_FALSE(paste.Enabled());  // nothing copied yet
    m_view->OnCommand(CSvView::kCmdFlushSelection);
    EXPECT_TRUE(m_view->Selection().Empty());
    EXPECT_EQ(a->EditState(), CSkvItem::kEditIdle);
    // In emulation nothing is edited.
    m_state.emulation = true;
    m_view->OnCommand(CSvView::kCmdSelectAll);
    CCmdUI del(CSvView::kCmdDelete);
    m_view->OnUpdate(CSvView::kCmdDelete, del);
    EXPECT_FALSE(del.Enabled());
    // Called past the disabled menu entry on purpose: in emulation the command must leave both
    // static forms in place.
    m_view->OnCommand(CSvView::kCmdDelete);
    EXPECT_EQ(Root().StaticChildren().size(), 2u);
}

TEST_F(ViewEditTest, AnObjectPastedIntoALibraryObjectGivesItsFormsToTheRoot) {
    m_screen->SetKind(CScreen::kKindObject);
    ObjChannelRec argument;
    argument.channel = 5;
    // The library object's only argument is channel 5, the one channel its forms can be bound to.
    Root().SetArguments({argument});
    // The copy list: an Object holding a rectangle and a form bound to a
    // channel the library object does not have.
    auto object = std::make_unique<CObjectCtl>(m_ctx.get());
    object->SetObjectKind(CObjectCtl::kObject);
    object->AddChild(RectForm({10, 10, 40, 40}), true);
    auto bound = std::make_unique<CCtl>(m_ctx.get());
    bound->SetItemRect({50, 10, 80, 40});
    bound->SetChannel(9);
    object->AddChild(std::move(bound), false);
    object->SetItemRect({10, 10, 80, 40});
    std::vector<std::unique_ptr<CSkvItem>> list;
    list.push_back(std::move(object));
    // A different source window, so the copies count as coming from another view.
    m_copies.Set(std::move(list), kViewId + 1);

    m_view->OnCommand(CSvView::kCmdPaste);
    ASSERT_EQ(Root().StaticChildren().size(), 1u);
    ASSERT_EQ(Root().DynamicChildren().size(), 1u);
    // The Object is dissolved and its children shift by the usual 20, from 10..40 to 30..60.
    ExpectRect(Root().StaticChildren()[0].get(), {30, 30, 60, 60});
    auto* ctl = dynamic_cast<CCtl*>(Root().DynamicChildren()[0].get());
    ASSERT_NE(ctl, nullptr);
    // Channel 9 means nothing among the library object's arguments, so the paste replaces it.
    EXPECT_EQ(ctl->Channel(), 5);  // rebound to the library object's argument
    EXPECT_EQ(m_view->Selection().Count(), 2);
    // One undo takes out both forms, so dissolving the Object and adding its children is a single
    // step.
    m_view->Undo();
    EXPECT_TRUE(Root().StaticChildren().empty());
    EXPECT_TRUE(Root().DynamicChildren().empty());
    // Grouping is for node screens only.
    AddRect({10, 10, 40, 40});
    AddRect({50, 10, 80, 40});
    m_view->SelectAll(true, true);
    // Called directly, without asking whether the command is enabled, so the function itself has
    // to refuse.
    m_view->GroupToObject();
    EXPECT_TRUE(Root().DynamicChildren().empty());
}

TEST_F(ViewEditTest, APasteIntoABlockDropsTheDynamics) {
    m_screen->SetKind(CScreen::kKindBlock);
    auto rect = RectForm({10, 10, 40, 40});
    // These dynamics are attached to the rectangle itself; the form still goes into the static
    // list.
    rect->AddDynamic(std::make_unique<CMoveCtl>(m_ctx.get()));
    ASSERT_TRUE(rect->HasDynamics());
    std::vector<std::unique_ptr<CSkvItem>> list;
    list.push_back(std::move(rect));
    m_copies.Set(std::move(list), 0);
    m_view->OnCommand(CSvView::kCmdPaste);
    ASSERT_EQ(Root().StaticChildren().size(), 1u);
    EXPECT_FALSE(Root().StaticChildren()[0]->HasDynamics());
    // The style bit must be cleared together with the dynamics, or the form would be stored as
    // having some.
    EXPECT_FALSE(Root().StaticChildren()[0]->Style() & CSkvItem::kStyleHasDynamics);
    // The paste must strip a clone, so that the copy list can still be pasted with its dynamics
    // into another kind of screen.
    EXPECT_TRUE(m_copies.Items()[0]->HasDynamics());  // the copy keeps them
}

// An animated form that draws a pixel per step and, once, asks for a paint
// pass while the step draws.
class BlinkingCtl : public CCtl {
public:
    using CCtl::CCtl;
    // Makes CollectAnimatedForms pick the form up.
    bool Animates() const override { return true; }
    // The redraw is requested after the pixel is drawn. If the view carried it out at once, the
    // pixel would be painted over, and that is what the test looks for.
    void AnimateTick(CDC* dc, WindowId) override {
        ++ticks;
        if (dc) dc->SetPixel(ItemRect().left, ItemRect().top, RGB(255, 0, 0));
        if (view) view->RedrawImage();
    }
    int ticks = 0;
    CSvView* view = nullptr;
};

TEST_F(ViewEditTest, AnimationStepDrawsIntoTheImageAndAPaintMeanwhileWaits) {
    auto form = std::make_unique<BlinkingCtl>(m_ctx.get());
    form->SetItemRect({20, 30, 40, 50});
    auto* blink = static_cast<BlinkingCtl*>(Root().AddChild(std::move(form), false));
    m_view->CollectAnimatedForms();
    ASSERT_EQ(m_view->AnimatedForms().size(), 1u);
    m_view->RedrawImage();
    // The color of the plain screen at the pixel, needed later to recognize a full redraw.
    const QRgb before = m_view->Image().pixel(At(20, 30));

    m_view->DrawAnimatedForms();
    EXPECT_EQ(blink->ticks, 1);
    EXPECT_EQ(m_view->Image().pixel(At(20, 30)), qRgb(255, 0, 0));
    EXPECT_NE(before, qRgb(255, 0, 0));

    // A redraw asked for during the step is not drawn over it, and not
    // lost: the next paint draws the screen again.
    blink->view = m_view.get();
    m_view->DrawAnimatedForms();
    EXPECT_EQ(m_view->Image().pixel(At(20, 30)), qRgb(255, 0, 0));
    blink->view = nullptr;
    QCoreApplication::processEvents();
    // The postponed paint ran with the events. The red pixel comes only from the animation step,
    // so a redraw of the screen brings the old color back.
    EXPECT_EQ(Shown().pixel(At(20, 30)), before);
    m_view->FreeAnimatedForms();
    m_view->DrawAnimatedForms();
    // After freeing, a step finds no form to draw, so the count stays at 2.
    EXPECT_EQ(blink->ticks, 2);
}

// ----- the editor -----

class EditorEditTest : public ::testing::Test {
protected:
    // Opens the first screen of the Boiler node by commands through the router, so these tests
    // also cover the frame, its actions and its shortcuts. Each command acts on what the tree has
    // selected, so the selection comes before it.
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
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
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == "Boiler") m_node = e.node.get();
        ASSERT_NE(m_node, nullptr);
        Tree().SelectNode(m_node);
        m_app->Router().Dispatch(CPrjView::kCmdLoad);
        ASSERT_TRUE(m_node->IsLoaded());
        m_screen = m_node->Groups()[0].screens[0].get();
        Tree().SelectScreen(m_screen);
        m_app->Router().Dispatch(CPrjView::kCmdOpen);
        m_view = Frame().ActiveView();
        ASSERT_NE(m_view, nullptr);
        ASSERT_EQ(m_view->Screen(), m_screen);
        // Starts from an unmodified node, so that a set flag later can only come from the test's
        // own edit.
        m_node->SetModified(false);
        // Accelerators act in the active window.
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        m_view->setFocus();
    }
    void TearDown() override { m_app.reset(); }

    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }
    // What the idle update does: the actions take their enabled states.
    void Idle() { Frame().Actions()->UpdateAll(); }
    // Unlike the fixture with the bare view, the window here may be scrolled, so the point also
    // depends on the current mapping.
    QPoint At(int x, int y) const {
        const ScreenMapping map = m_view->Mapping();
        return QPoint(x - map.scrollX, map.screenHeight - y - map.scrollY);
    }
    QByteArray Bytes() {
        BinaryWriter w;
        m_screen->Root().WriteBody(w, false);
        return w.Take();
    }
    // A static form of the screen selected by a click on its left edge.
    CSkvItem* SelectAStaticForm() {
        for (const auto& f : m_screen->Root().StaticChildren()) {
            const CRect r = f->ItemRect().Normalized();
            // Forms under 20 on either side are passed over as too small to click at the middle of
            // the left edge.
            if (r.Width() < 20 || r.Height() < 20) continue;
            QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                              At(r.left, (r.top + r.bottom) / 2));
            // The form returned is the one the view selected, which under overlapping forms need
            // not be the one aimed at. Callers should use the result and not assume the first
            // form.
            if (m_view->Selection().Count() == 1) return m_view->Selection().First();
        }
        return nullptr;
    }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    CNode* m_node = nullptr;
    CScreen* m_screen = nullptr;
    CSvView* m_view = nullptr;
};

TEST_F(EditorEditTest, DragAFormAndCtrlZPutsItBackThroughTheFrame) {
    const QByteArray start = Bytes();
    CSkvItem* form = SelectAStaticForm();
    ASSERT_NE(form, nullptr);
    const CRect r = form->ItemRect().Normalized();
    EXPECT_FALSE(Frame().PaneText(2).isEmpty());  // the size pane shows the selection

    const QPoint from = At(r.left, (r.top + r.bottom) / 2);
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(m_view->viewport(), from + QPoint(8, 4));
    QTest::mouseMove(m_view->viewport(), from + QPoint(16, 8));
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, from + QPoint(16, 8));
    EXPECT_EQ(form->ItemRect().Normalized().left, r.left + 16);
    // 8 down in client coordinates is 8 less in screen coordinates, while x keeps its sign.
    EXPECT_EQ(form->ItemRect().Normalized().top, r.top - 8);
    EXPECT_TRUE(m_node->IsModified());
    const QByteArray moved = Bytes();

    // The menu item names the step; Ctrl+Z and Ctrl+Y reach the view.
    const CCmdUI undo = m_app->Router().Update(CSvFrame::kCmdUndo);
    EXPECT_TRUE(undo.Enabled());
    ASSERT_TRUE(undo.Text().has_value());
    EXPECT_TRUE(undo.Text()->contains("Propetries changing"));
    // A disabled action does not react to its shortcut, and no idle update runs inside the test,
    // so the states are refreshed before the key is sent.
    Idle();
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Bytes(), start);
    // The drag was the only step, so after one undo there is nothing left to take back.
    EXPECT_FALSE(m_app->Router().Update(CSvFrame::kCmdUndo).Enabled());
    // The guard holds only while a step runs: the redo is there at once.
    EXPECT_FALSE(Frame().IsUndoGuardSet());
    EXPECT_TRUE(m_app->Router().Update(CSvFrame::kCmdRedo).Enabled());
    // The redo action became available only through the undo, so its state needs refreshing again.
    Idle();
    QTest::keyClick(m_view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Bytes(), moved);

    // A lower depth trims the open screen's history.
    Frame().ApplyUndoDepth(5);
    // With the redone move in the history, these four steps bring the count to exactly 5, the
    // depth just set.
    for (int i = 0; i < 4; ++i) {
        SelectAStaticForm();
        m_app->Router().Dispatch(CSvView::kCmdBringToFront);
    }
    EXPECT_EQ(m_screen->UndoList().Count(), 5);
    Frame().ApplyUndoDepth(3);
    // The new depth must act on the history at once, not only when the next step is added.
    EXPECT_EQ(m_screen->UndoList().Count(), 3);
    EXPECT_EQ(m_app->State().undoDepth, 3);
}

TEST_F(EditorEditTest, CutAndPasteFromTheContextMenuAtTheClick) {
    CSkvItem* form = SelectAStaticForm();
    ASSERT_NE(form, nullptr);
    const CRect r = form->ItemRect().Normalized();
    const size_t count = m_screen->Root().StaticChildren().size();
    // Selecting the form makes Cut available, but the action learns of it only in an update.
    Idle();
    QTest::keyClick(m_view, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(m_screen->Root().StaticChildren().size(), count - 1);
    EXPECT_TRUE(m_app->Router().Update(CSvView::kCmdPaste).Enabled());

    std::vector<bool> pasteEnabled;
    // Takes the place of the popup: it notes whether Paste is enabled at the moment the menu would
    // open, then chooses it.
    Frame().SetViewMenuRunner([&](const QPoint&) {
        pasteEnabled.push_back(m_app->Router().Update(CSvView::kCmdPaste).Enabled());
        return CSvView::kCmdPaste;
    });
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, At(40, 50));
    // The chosen command is handed on by the view and runs only with the next events.
    QCoreApplication::processEvents();
    ASSERT_EQ(pasteEnabled, std::vector<bool>{true});
    ASSERT_EQ(m_screen->Root().StaticChildren().size(), count);
    const CRect pasted = m_screen->Root().StaticChildren().back()->ItemRect().Normalized();
    // The copy's lower-left corner is at the click and its width is unchanged, so the paste moved
    // the form without scaling it.
    EXPECT_EQ(pasted.left, 40);
    EXPECT_EQ(pasted.top, 50);
    EXPECT_EQ(pasted.Width(), r.Width());
    EXPECT_EQ(m_view->Selection().Count(), 1);
}

TEST_F(EditorEditTest, GroupingNamesTheArgumentsFromTheChannelBase) {
    ASSERT_TRUE(m_app->State().channelBaseLoaded);
    CObjectCtl& root = m_screen->Root();
    std::vector<CCtl*> forms;
    // One channel that the example's channel base has and one that it lacks, to get both kinds of
    // argument from a single grouping.
    for (const uint16_t channel : {uint16_t(10), uint16_t(99)}) {
        auto f = std::make_unique<CCtl>(&root.Context());
        // Channel 10 gives x 610..630 and channel 99 gives 699..719, so the forms do not overlap
        // and both lie inside the selection rectangle 590..780 used below.
        f->SetItemRect({600 + channel, 500, 620 + channel, 520});
        f->SetChannel(channel);
        forms.push_back(static_cast<CCtl*>(root.AddChild(std::move(f), false, m_screen)));
    }
    m_view->OwnScreenForms();
    m_view->SelectInRect({590, 490, 780, 530});
    ASSERT_EQ(m_view->Selection().Count(), 2);
    m_app->Router().Dispatch(CSvView::kCmdGroupToObject);
    auto* group = dynamic_cast<CObjectCtl*>(root.DynamicChildren().back().get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Arguments().size(), 2u);
    EXPECT_EQ(QString::fromStdU16String(group->Arguments()[0].name), QStringLiteral("Temp"));
    // A channel found in the base keeps its own number, unlike the second argument, which falls
    // back to its position.
    EXPECT_EQ(group->Arguments()[0].channel, 10);
    // A channel the base does not have keeps the default name and number.
    EXPECT_EQ(QString::fromStdU16String(group->Arguments()[1].name), QStringLiteral("Ch1"));
    EXPECT_EQ(group->Arguments()[1].channel, 1);
    EXPECT_TRUE(m_node->IsModified());
}

}  // namespace
