// Behaviour of the item base: hit tests, relative positions, names, the
// emulation states with their repaints, copying and the tracking outline.

#include "items/skvitem.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

#include "fakeforms.h"
#include "fakeitemcontext.h"

namespace {

// The fixture registers the first two ids with the fake context. kDeadWindow is left out, so an
// item owned by it has an owner the context does not know. Id 0 is used further down for "no
// window".
constexpr WindowId kView = 1;
constexpr WindowId kLocalWindow = 2;
constexpr WindowId kDeadWindow = 3;

// gtest builds a new fixture for every TEST_F, so recorded invalidations, the emulation flag and
// the active view never leak from one test into the next. The items are locals of the test bodies
// and hold a pointer to ctx; as ctx is a fixture member, it outlives them.
class ItemTest : public ::testing::Test {
protected:
    ItemTest() {
        ctx.windows[kView] = WindowKind::ScreenView;
        ctx.windows[kLocalWindow] = WindowKind::LocalWindow;
    }
    FakeItemContext ctx;
};

using Inv = FakeItemContext::Invalidation;

// Changes nothing but the reported kind, so that a branch of the base code that depends on the
// kind can be reached without a real derived form.
class ObjectLikeItem : public CSkvItem {
public:
    using CSkvItem::CSkvItem;
    ItemKind GetKind() const override { return kKindObject; }
};

}  // namespace

TEST_F(ItemTest, EditingHitsOnlyTheOutlineBand) {
    CSkvItem item(&ctx);
    item.SetItemRect(CRect(10, 100, 110, 20));  // y up: top above bottom
    struct Case {
        int x, y;
        bool hit;
    };
    // Across an edge the distance must be below the tolerance: x = 14 is 4 from the left edge and
    // hits, x = 15 is 5 away and misses. Along an edge the tolerance itself still counts: y = 105
    // is 5 past the corner at 100 and hits, 106 misses. That is why (115, 100) hits through the
    // top edge although (115, 60) misses the right one.
    const Case cases[] = {
        {60, 60, false},                                        // interior of a large form
        {10, 60, true},    {14, 60, true},    {15, 60, false},  // left edge, tolerance 5
        {6, 60, true},     {5, 60, false},                      // outside the left edge
        {114, 60, true},   {115, 60, false},                    // right edge
        {60, 100, true},   {60, 96, true},    {60, 95, false},  // top edge
        {60, 24, true},    {60, 25, false},                     // bottom edge
        {10, 105, true},   {10, 106, false},   // along the left edge past the corner
        {115, 100, true},  {116, 100, false},  // along the top edge past the corner
        {500, 500, false},
    };
    for (bool emulating : {false, true}) {
        ctx.emulating = emulating;  // without the precise flag emulation tests the band too
        for (const Case& c : cases)
            EXPECT_EQ(item.HitTest(c.x, c.y, false, nullptr) != nullptr, c.hit)
                << c.x << "," << c.y << " emulating " << emulating;
    }
    ctx.emulating = false;
    // (60, 60) lies inside the form but far from its outline, so a miss shows that the band test
    // was used despite the flag.
    EXPECT_EQ(item.HitTest(60, 60, true, nullptr), nullptr)
        << "the precise flag counts only in emulation";
}

// With the precise flag in emulation the whole area counts, not the outline, and the test point is
// judged against the form as moved or turned by the geometry.
TEST_F(ItemTest, PreciseHitInEmulationFollowsTheGeometry) {
    ctx.emulating = true;
    CSkvItem item(&ctx);
    item.SetItemRect(CRect(10, 100, 110, 20));
    struct Case {
        int x, y;
        bool plain, shifted, turned;
    };
    // plain: [10,110) x [20,100); shifted by (5, 0); turned a quarter about
    // (60, 60): [20,100) x [10,110). Right and top (larger y) edges stay out.
    const Case cases[] = {
        {10, 20, true, false, false},  {60, 60, true, true, true},
        {109, 99, true, true, false},  {110, 60, false, true, false},
        {60, 100, false, false, true}, {9, 60, false, false, false},
        {114, 60, false, true, false}, {115, 60, false, false, false},
        {20, 60, true, true, true},    {15, 60, true, true, false},
        {60, 15, false, false, true},  {99, 109, false, false, true},
        {100, 60, true, true, false},
    };
    // The offset moves the form, not the point: x = 114 hits because 114 - 5 = 109 is still left
    // of 110, while x = 10 now lies before the shifted left edge at 15.
    CCtlGeometry shift;
    shift.m_offset = {5, 0};
    CCtlGeometry turn;
    turn.m_rotationCentre = {60, 60};
    // The form is 100 wide and 80 high around its centre (60, 60), so a quarter turn swaps the
    // half extents 50 and 40. The float angle is not exactly a quarter; rows on or next to the
    // turned edges, such as (20, 60), (100, 60) and (99, 109), would show it if that error moved
    // an edge.
    turn.m_angle = float(std::numbers::pi / 2);
    for (const Case& c : cases) {
        EXPECT_EQ(item.HitTest(c.x, c.y, true, nullptr) != nullptr, c.plain) << c.x << "," << c.y;
        EXPECT_EQ(item.HitTest(c.x, c.y, true, &shift) != nullptr, c.shifted) << c.x << "," << c.y;
        EXPECT_EQ(item.HitTest(c.x, c.y, true, &turn) != nullptr, c.turned) << c.x << "," << c.y;
    }
    // The own geometry counts as a transform does.
    item.EnsureGeometry() = turn;
    EXPECT_NE(item.HitTest(60, 15, true, nullptr), nullptr);
    EXPECT_EQ(item.HitTest(15, 60, true, nullptr), nullptr);
}

// Without a geometry the rectangle is closed, so its right edge x = 110 and its top y = 100 belong
// to it. With one, the larger edges drop out and the smaller ones stay in.
TEST_F(ItemTest, HitTestPointIncludesEdgesOnlyWithoutGeometry) {
    CSkvItem item(&ctx);
    item.SetItemRect(CRect(10, 100, 110, 20));
    EXPECT_TRUE(item.HitTestPoint(110, 60, nullptr));
    EXPECT_TRUE(item.HitTestPoint(10, 100, nullptr));
    EXPECT_FALSE(item.HitTestPoint(111, 60, nullptr));
    // A default geometry neither moves nor turns anything, yet passing it is enough to switch to
    // the half-open test. Replacing a null transform by an identity one therefore changes results
    // at the edges.
    CCtlGeometry identity;
    EXPECT_FALSE(item.HitTestPoint(110, 60, &identity));
    EXPECT_TRUE(item.HitTestPoint(10, 20, &identity));
    // The base click is the same test.
    EXPECT_TRUE(item.OnLButtonDown(kView, 110, 60, nullptr, 0));
    // The base does not take the button release, not even in the middle of the form.
    EXPECT_FALSE(item.OnLButtonUp(kView, 60, 60, nullptr, 0));
}

// StoreRelativePos turns the current item rectangle into fractions of the parent, and
// ApplyRelativePos lays those fractions over another rectangle. The mode matters where the parent
// has no width or height and a fraction cannot be computed.
TEST_F(ItemTest, RelativePositions) {
    struct Case {
        CRect parent;
        int mode;
        CRect rect;
        CRect into;
        CRect expected;
    };
    // In the first row left is 50 / 200 = 0.25, giving 100 + 0.25 * 200 = 150, and top is 80 / 100
    // = 0.8, giving 0.8 * 50 = 40. In the last row the scaled distance is rounded before the
    // origin is added: 0.5 * -3 = -1.5 becomes -2 and 10 - 2 = 8, whereas rounding the sum 8.5
    // away from zero would give 9.
    const Case cases[] = {
        // fractions 0.25 / 0.75 across, 0.8 / 0.2 up
        {CRect(0, 0, 200, 100), 0, CRect(50, 80, 150, 20), CRect(100, 0, 300, 50),
         CRect(150, 40, 250, 10)},
        // zero width, modes 1, 2, 5 stretch over the new width
        {CRect(50, 0, 50, 100), 1, CRect(50, 0, 50, 100), CRect(0, 0, 200, 100),
         CRect(0, 0, 200, 100)},
        {CRect(50, 0, 50, 100), 5, CRect(50, 0, 50, 100), CRect(0, 0, 200, 100),
         CRect(0, 0, 200, 100)},
        // any other mode puts the left edge right and the right edge left
        {CRect(50, 0, 50, 100), 3, CRect(50, 0, 50, 100), CRect(0, 0, 200, 100),
         CRect(200, 0, 0, 100)},
        // zero height: modes 2, 3, 6 turn top and bottom over
        {CRect(0, 7, 100, 7), 2, CRect(0, 7, 100, 7), CRect(0, 0, 100, 50), CRect(0, 50, 100, 0)},
        {CRect(0, 7, 100, 7), 1, CRect(0, 7, 100, 7), CRect(0, 0, 100, 50), CRect(0, 0, 100, 50)},
        // half-way values round away from zero, also for a negative width
        {CRect(0, 0, 2, 2), 0, CRect(1, 1, 2, 2), CRect(0, 0, 3, 3), CRect(2, 2, 3, 3)},
        {CRect(0, 0, 2, 2), 0, CRect(1, 1, 2, 2), CRect(10, 10, 7, 7), CRect(8, 8, 7, 7)},
    };
    for (const Case& c : cases) {
        CSkvItem item(&ctx);
        // The rectangle has to be set before the position is stored, since the fractions are taken
        // from it at that moment.
        item.SetItemRect(c.rect);
        item.StoreRelativePos(c.parent, c.mode);
        item.ApplyRelativePos(c.into);
        EXPECT_EQ(item.ItemRect(), c.expected)
            << "mode " << c.mode << " into " << c.into.left << "," << c.into.right;
    }
    // FitToRect re-places the form and selects it.
    CSkvItem item(&ctx);
    item.SetItemRect(CRect(50, 80, 150, 20));
    item.StoreRelativePos(CRect(0, 0, 200, 100), 0);
    // The stored fractions 0.25 / 0.75 and 0.8 / 0.2 scale to 100 / 300 and 160 / 40. Unlike
    // SetItemRect, this call also brings the display rectangle along.
    item.FitToRect(CRect(0, 0, 400, 200));
    EXPECT_EQ(item.ItemRect(), CRect(100, 160, 300, 40));
    EXPECT_EQ(item.DisplayRect(), item.ItemRect());
    EXPECT_EQ(item.EditState(), CSkvItem::kEditSelected);
}

// Names keep at most 79 characters, and kStyleHasName is maintained by the name setters rather
// than by the caller.
TEST_F(ItemTest, NamesAreCutAndTheFlagFollows) {
    CSkvItem item(&ctx);
    item.SetName(QString(90, QChar('a')));
    EXPECT_EQ(item.Name().size(), 79);
    EXPECT_TRUE(item.Style() & CSkvItem::kStyleHasName);
    QString out = QStringLiteral("unchanged");
    item.GetName(out);
    EXPECT_EQ(out.size(), 79);

    item.SetName(QString());
    EXPECT_FALSE(item.HasName());
    EXPECT_FALSE(item.Style() & CSkvItem::kStyleHasName);
    // GetName leaves its output alone when there is no name, so a caller must initialise the
    // string or ask HasName first.
    out = QStringLiteral("unchanged");
    item.GetName(out);
    EXPECT_EQ(out, QStringLiteral("unchanged"));

    // Without a name an empty text leaves the flag as it is.
    item.SetStyle(CSkvItem::kStyleHasName);
    item.SetName(QString());
    EXPECT_TRUE(item.Style() & CSkvItem::kStyleHasName);
    item.ClearName();
    EXPECT_FALSE(item.Style() & CSkvItem::kStyleHasName);
}

// The steps build on each other: each block starts from the state the one before left, and the
// recorded invalidations are cleared so that the next check sees just the call under test.
TEST_F(ItemTest, EmulationStatesAndTheirRepaints) {
    CSkvItem item(&ctx);
    item.SetItemRect(CRect(0, 10, 20, 0));
    item.SetShowAtStart(false);
    ctx.emulating = true;

    item.SetEmulation(true, kView, true);  // hidden at start: repaint where it was
    // The whole state word is compared, so this also shows that no repaint request is left pending
    // after the form was hidden.
    EXPECT_EQ(item.State(),
              CSkvItem::kStateHidden | CSkvItem::kStateEmulation | CSkvItem::kStateChanged);
    EXPECT_FALSE(item.IsVisible());
    EXPECT_EQ(item.OwnerWnd(), kView);
    EXPECT_EQ(ctx.invalidations, (std::vector<Inv>{{kView, CRect(0, 10, 20, 0), false}}));

    ctx.invalidations.clear();
    item.SetEmulation(true, kView, false);  // hiding again changes nothing
    EXPECT_TRUE(ctx.invalidations.empty());

    item.SetHidden(kView, false);
    item.SetHidden(kView, false);  // every show repaints
    EXPECT_EQ(ctx.invalidations.size(), 2u);
    EXPECT_TRUE(item.IsVisible());

    ctx.invalidations.clear();
    ctx.emulating = false;
    // The hide request is ignored outside emulation, but the window passed with it still becomes
    // the owner.
    item.SetHidden(kLocalWindow, true);  // no hiding outside emulation
    EXPECT_TRUE(item.IsVisible());
    EXPECT_EQ(item.OwnerWnd(), kLocalWindow);
    EXPECT_TRUE(ctx.invalidations.empty());

    ctx.emulating = true;
    // Hides the form again so that leaving emulation has something to show. The clear that follows
    // drops the repaint caused by this hide.
    item.SetHidden(kView, true);
    ctx.invalidations.clear();
    item.SetEmulation(false, kView, true);  // leaving shows every form again
    EXPECT_TRUE(item.IsVisible());
    EXPECT_EQ(item.State() & CSkvItem::kStateEmulation, 0);
    EXPECT_EQ(ctx.invalidations.size(), 1u);

    item.SetState(CSkvItem::kStateHidden | CSkvItem::kStateEmulation);
    ctx.invalidations.clear();
    item.EnterEmulation(false, 0);  // no view: bits cleared, nothing repainted
    EXPECT_EQ(item.State(), 0);
    EXPECT_TRUE(ctx.invalidations.empty());
}

// A form without geometry is repainted at its item rectangle as it stands. With a geometry the
// display rectangle is used, put in order and grown by the line width: (30, 40, 10, 20) becomes
// (10, 20, 30, 40) and, with width 2, (8, 18, 32, 42).
TEST_F(ItemTest, HiddenFormWithGeometryRepaintsItsDisplayRect) {
    ctx.emulating = true;
    CSkvItem item(&ctx);
    item.SetLineWidth(2);
    item.SetDisplayRect(CRect(30, 40, 10, 20));
    item.EnsureGeometry();
    item.SetHidden(kView, true);
    EXPECT_EQ(ctx.invalidations, (std::vector<Inv>{{kView, CRect(8, 18, 32, 42), false}}));
}

TEST_F(ItemTest, SetEmulationWithDynamicsRepaintsAndForwards) {
    FakeItemContext& c = ctx;
    c.emulating = true;
    CSkvItem item(&c);
    // The owner is set while the item still has its default rectangle. SetItemRect leaves the
    // display rectangle alone, so the match checked below must come from SetEmulation.
    item.SetOwnerWnd(kView);
    item.SetItemRect(CRect(0, 0, 10, 10));
    item.AddDynamic(std::make_unique<FakeDynamic>(&c));
    item.SetEmulation(true, kView, true);
    EXPECT_EQ(item.DisplayRect(), CRect(0, 0, 10, 10));
    // The repaint was made and is no longer pending; the display rectangle
    // is still to be taken over by the drawn one.
    EXPECT_EQ(item.State() & CSkvItem::kStateRepaint, 0);
    EXPECT_TRUE(item.State() & CSkvItem::kStateTakeDisplay);
    EXPECT_EQ(c.invalidations.size(), 2u);
    EXPECT_TRUE(item.Dynamics()[0]->State() & CSkvItem::kStateEmulation);
}

// Repainting is driven by state bits: kStateRepaint asks for it, and kStateTakeDisplay makes the
// display rectangle the drawn one afterwards. Both bits are used up by the call.
TEST_F(ItemTest, RepaintChanged) {
    CSkvItem item(&ctx);
    item.SetOwnerWnd(kView);
    item.SetLineWidth(2);
    item.SetDrawnRect(CRect(10, 10, 0, 0));
    item.SetDisplayRect(CRect(20, 20, 30, 30));

    item.RepaintChanged(true);  // nothing pending
    EXPECT_TRUE(ctx.invalidations.empty());

    item.SetState(item.State() | CSkvItem::kStateRepaint | CSkvItem::kStateTakeDisplay);
    item.RepaintChanged(true);
    // The old place is invalidated first, then the new one, so the form is wiped where it was and
    // painted where it goes. Each rectangle is put in order and grown by 6 at line width 2: (10,
    // 10, 0, 0) becomes (-6, -6, 16, 16).
    EXPECT_EQ(ctx.invalidations, (std::vector<Inv>{{kView, CRect(-6, -6, 16, 16), false},
                                                   {kView, CRect(14, 14, 36, 36), false}}));
    EXPECT_EQ(item.DrawnRect(), CRect(20, 20, 30, 30));
    EXPECT_EQ(item.State() & (CSkvItem::kStateRepaint | CSkvItem::kStateTakeDisplay), 0);

    // Hidden in emulation: no repaint, the request is dropped.
    ctx.emulating = true;
    ctx.invalidations.clear();
    item.SetState(CSkvItem::kStateRepaint | CSkvItem::kStateHidden);
    item.RepaintChanged(false);
    EXPECT_TRUE(ctx.invalidations.empty());
    EXPECT_EQ(item.State() & CSkvItem::kStateRepaint, 0);

    // An Object form's line width is 0 after its first pending repaint.
    ObjectLikeItem object(&ctx);
    object.SetLineWidth(7);
    object.SetState(CSkvItem::kStateRepaint);
    object.RepaintChanged(false);
    EXPECT_EQ(object.LineWidth(), 0);
}

// A known owner gets the repaint itself; an unknown or missing one is replaced by the active view.
// Nothing is recorded if there is no active view either, or if the frame is closing.
TEST_F(ItemTest, InvalidateReachesTheOwnerOrFallsBackToTheActiveView) {
    CSkvItem item(&ctx);
    const CRect r(1, 2, 3, 4);
    struct Case {
        WindowId owner;
        WindowId active;
        bool closing;
        std::vector<Inv> expected;
    };
    const Case cases[] = {
        {kView, 9, false, {{kView, r, false}}},
        {kLocalWindow, 9, false, {{kLocalWindow, CRect(), true}}},
        {kDeadWindow, 9, false, {{9, r, false}}},
        {0, 9, false, {{9, r, false}}},
        {0, 0, false, {}},
        {kDeadWindow, 9, true, {}},
    };
    for (const Case& c : cases) {
        // Cleared before the owner is set, so the expected lists also show that changing the owner
        // causes no repaint of its own.
        ctx.invalidations.clear();
        ctx.activeView = c.active;
        ctx.frameClosing = c.closing;
        item.SetOwnerWnd(c.owner);
        item.InvalidateRect(&r);
        EXPECT_EQ(ctx.invalidations, c.expected) << "owner " << c.owner;
    }
    // Without a rectangle the item's own is repainted; edit state changes
    // repaint, repeating one does not.
    ctx.invalidations.clear();
    // The last row left frameClosing set. The repaint still arrives, because that flag stops the
    // fallback and not a known owner.
    item.SetOwnerWnd(kView);
    item.SetEditState(CSkvItem::kEditSelected);
    item.SetEditState(CSkvItem::kEditSelected);
    EXPECT_EQ(ctx.invalidations, (std::vector<Inv>{{kView, CRect(0, 0, 1, 1), false}}));
}

// The first argument picks one of two independent colours. An RGB value is not stored as such: the
// context is asked for a palette index, and that index is kept. The last argument decides whether
// the change repaints.
TEST_F(ItemTest, ColoursGoThroughTheNodePalette) {
    CSkvItem item(&ctx);
    EXPECT_EQ(item.GetColorIndex(true), 15);
    EXPECT_EQ(item.GetColorIndex(false), 27);
    item.SetOwnerWnd(kView);
    ctx.paletteIndex = 42;
    item.SetColorRgb(false, RGB(1, 2, 3), true);
    EXPECT_EQ(ctx.lastPaletteQuery, RGB(1, 2, 3));
    EXPECT_EQ(item.GetColorIndex(false), 42);
    EXPECT_EQ(ctx.invalidations.size(), 1u);
    item.SetColorIndex(true, 5, false);
    EXPECT_EQ(item.GetColorIndex(true), 5);
    EXPECT_EQ(ctx.invalidations.size(), 1u);
}

// A tip needs a name, the window that owns the form, a visible form and a point inside it. The
// area is half-open here even without a transform: x = 20 is out, (0, 0) is in.
TEST_F(ItemTest, ToolTipShowsTheNameOverTheForm) {
    CSkvItem item(&ctx);
    item.SetItemRect(CRect(0, 10, 20, 0));
    item.SetOwnerWnd(kView);
    QString text;
    EXPECT_FALSE(item.GetToolTip(kView, text, 5, 5, nullptr)) << "no name";
    item.SetName(QStringLiteral("Pump"));
    EXPECT_FALSE(item.GetToolTip(kLocalWindow, text, 5, 5, nullptr)) << "other window";
    EXPECT_FALSE(item.GetToolTip(kView, text, 20, 5, nullptr)) << "right edge";
    EXPECT_TRUE(item.GetToolTip(kView, text, 0, 0, nullptr));
    EXPECT_EQ(text, QStringLiteral("Pump"));
    CCtlGeometry shift;
    shift.m_offset = {100, 0};
    EXPECT_FALSE(item.GetToolTip(kView, text, 5, 5, &shift));
    // The transform moves the form by 100, so 105 corresponds to 5 in its own coordinates, while
    // the untransformed point (5, 5) now misses.
    EXPECT_TRUE(item.GetToolTip(kView, text, 105, 5, &shift));
    ctx.emulating = true;
    item.SetHidden(kView, true);
    EXPECT_FALSE(item.GetToolTip(kView, text, 5, 5, nullptr)) << "hidden";
}

// Copying takes over content and state but not identity or placement in a window: the target keeps
// its own id, gets no owner from the source and no geometry.
TEST_F(ItemTest, CopyFromAndClone) {
    CSkvItem source(&ctx);
    source.SetStyle(CSkvItem::kStyleTransparent);
    source.SetName(QStringLiteral("Tank"));
    source.SetItemRect(CRect(1, 2, 3, 4));
    source.SetLineStyle(0x11);
    source.SetLineWidth(4);
    source.SetColorIndex(true, 3, false);
    source.SetState(0x0109);
    source.SetEditState(CSkvItem::kEditVertices);
    source.EnsureGeometry().m_offset = {9, 9};
    source.SetOwnerWnd(kView);
    auto dynamic = std::make_unique<FakeDynamic>(&ctx);
    dynamic->tag = 77;
    source.AddDynamic(std::move(dynamic));

    CSkvItem target(&ctx);
    target.SetName(QStringLiteral("Old"));
    target.CopyFrom(source);
    EXPECT_EQ(target.Style(), source.Style());
    EXPECT_EQ(target.Name(), QStringLiteral("Tank"));
    EXPECT_EQ(target.ItemRect(), CRect(1, 2, 3, 4));
    EXPECT_EQ(target.LineStyle(), 0x11);
    EXPECT_EQ(target.LineWidth(), 4);
    EXPECT_EQ(target.GetColorIndex(true), 3);
    EXPECT_EQ(target.State(), 0x0109);
    EXPECT_EQ(target.EditState(), CSkvItem::kEditSelected);  // vertex editing becomes selection
    EXPECT_EQ(target.Geometry(), nullptr);
    EXPECT_EQ(target.OwnerWnd(), 0u);
    EXPECT_NE(target.Id(), source.Id());
    ASSERT_EQ(target.Dynamics().size(), 1u);
    // The cast fails unless the dynamic was copied with its real type, and the ASSERT stops the
    // test before a null pointer is used. The copy must be a separate object that points at its
    // new form; one still aimed at the source would act on the wrong item.
    auto* copied = dynamic_cast<FakeDynamic*>(target.Dynamics()[0].get());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, source.Dynamics()[0].get());
    EXPECT_EQ(copied->tag, 77u);
    EXPECT_EQ(copied->target, &target);

    // A source without name or dynamics clears them.
    CSkvItem plain(&ctx);
    target.CopyFrom(plain);
    EXPECT_FALSE(target.HasName());
    EXPECT_FALSE(target.HasDynamics());

    const std::unique_ptr<CSkvItem> clone = source.Clone();
    EXPECT_EQ(clone->Name(), QStringLiteral("Tank"));
    EXPECT_EQ(clone->Dynamics().size(), 1u);
}

// Ids are positive and grow in order of construction. An item built without a context falls back
// to the shared default one, which reports a tolerance of 5, no emulation, and grants the command
// right asked for.
TEST_F(ItemTest, IdentifiersAreUniqueAndNotAddresses) {
    CSkvItem a(&ctx);
    CSkvItem b;
    EXPECT_GT(a.Id(), 0);
    EXPECT_GT(b.Id(), a.Id());
    EXPECT_EQ(&b.Context(), IItemContext::Default());
    EXPECT_EQ(b.Context().HitTolerance(), 5);
    EXPECT_FALSE(b.Context().IsEmulating());
    EXPECT_TRUE(b.Context().HasCommandRight(0));
}

// Each coordinate is a maximum taken separately. For the plain rectangle that is max(50, 20) and
// max(10, 80). With dynamics it is max(5, 12) and max(30, 3), and the item's own 50 and 80 no
// longer count.
TEST_F(ItemTest, ExtentComesFromTheDynamicsWhenThereAreAny) {
    CSkvItem item(&ctx);
    item.SetItemRect(CRect(50, 10, 20, 80));
    EXPECT_EQ(item.GetExtent(), CPoint(50, 80));
    auto a = std::make_unique<FakeDynamic>(&ctx);
    a->extent = {5, 30};
    auto b = std::make_unique<FakeDynamic>(&ctx);
    b->extent = {12, 3};
    item.AddDynamic(std::move(a));
    item.AddDynamic(std::move(b));
    EXPECT_EQ(item.GetExtent(), CPoint(12, 30));
    // The search returns the first match in list order, or null if no dynamic has that kind.
    EXPECT_EQ(item.FindDynamic(kKindMoving), item.Dynamics()[0].get());
    EXPECT_EQ(item.FindDynamic(kKindRotating), nullptr);
}

TEST_F(ItemTest, DynamicsListKeepsTheFlagInStep) {
    CSkvItem item(&ctx);
    auto owned = std::make_unique<FakeDynamic>(&ctx);
    // The raw pointer is taken before the move, since owned is null afterwards.
    FakeDynamic* dynamic = owned.get();
    item.AddDynamic(std::move(owned));
    EXPECT_EQ(dynamic->target, &item);
    EXPECT_TRUE(item.Style() & CSkvItem::kStyleHasDynamics);
    // Ownership comes back to the caller. Holding the result keeps the object alive for the check
    // of its target below; ignoring it would destroy the dynamic at once.
    const std::unique_ptr<CSkvItem> back = item.RemoveDynamic(dynamic);
    EXPECT_EQ(back.get(), dynamic);
    EXPECT_EQ(dynamic->target, nullptr);
    EXPECT_FALSE(item.Style() & CSkvItem::kStyleHasDynamics);
}

// The first point stays as left and top, the pointer supplies right and bottom. The corners are
// not sorted, so ending at (60, 0) leaves a rectangle whose bottom value is below its top value.
TEST_F(ItemTest, CreationByMouseFollowsThePointer) {
    CSkvItem item(&ctx);
    EXPECT_EQ(item.BeginCreate(10, 10, kView), 2);
    EXPECT_EQ(item.EditState(), CSkvItem::kEditCreating);
    item.DrawTracking(kView, 50, 40);
    EXPECT_EQ(item.ItemRect(), CRect(10, 10, 50, 40));
    // The view draws the outline; the form draws nothing itself.
    EXPECT_TRUE(ctx.dc.Calls().empty());

    EXPECT_EQ(item.SetEndPoint(60, 0), 1);
    EXPECT_EQ(item.EditState(), CSkvItem::kEditIdle);
    EXPECT_EQ(item.ItemRect(), CRect(10, 10, 60, 0));
    EXPECT_EQ(item.DrawnRect(), item.ItemRect());
}

TEST_F(ItemTest, BoundsFrameAndVertexHandles) {
    CSkvItem item(&ctx);
    item.SetItemRect(CRect(20, 30, 10, 5));
    const CBrush brush = CBrush::Solid(RGB(9, 9, 9));
    // A brush of its own colour is selected first, so the later GetBrush checks prove that both
    // drawing calls put the caller's brush back.
    ctx.dc.SelectBrush(brush);
    item.DrawBoundsFrame(&ctx.dc);
    ASSERT_EQ(ctx.dc.Calls().size(), 1u);
    // The frame lies one unit outside the sorted bounds: (20, 30, 10, 5) becomes (10, 5, 20, 30),
    // then (9, 4, 21, 31). The null brush keeps the form's interior from being painted over.
    EXPECT_EQ(ctx.dc.Calls()[0].rect, CRect(9, 4, 21, 31));
    EXPECT_EQ(ctx.dc.Calls()[0].pen, CPen::Stock(WHITE_PEN));
    EXPECT_EQ(ctx.dc.Calls()[0].brush.kind, CBrush::Kind::Null);
    EXPECT_EQ(ctx.dc.GetBrush(), brush);

    ctx.dc.Clear();
    item.DrawVertexHandle(&ctx.dc, 5, 5);  // only while vertices are edited
    EXPECT_TRUE(ctx.dc.Calls().empty());
    item.SetEditState(CSkvItem::kEditVertices);
    item.DrawVertexHandle(&ctx.dc, 5, 5);
    ASSERT_EQ(ctx.dc.Calls().size(), 1u);
    // The handle reaches 3 units to each side of the vertex, from 5 - 3 = 2 to 5 + 3 = 8.
    EXPECT_EQ(ctx.dc.Calls()[0].rect, CRect(2, 2, 8, 8));
    EXPECT_EQ(ctx.dc.Calls()[0].brush.color, CBrush::Stock(GRAY_BRUSH).color);
    EXPECT_EQ(ctx.dc.GetBrush(), brush);
}

TEST_F(ItemTest, OffsetAndTransformRect) {
    CSkvItem item(&ctx);
    item.SetItemRect(CRect(1, 2, 3, 4));
    item.Offset(10, -1);
    EXPECT_EQ(item.ItemRect(), CRect(11, 1, 13, 3));
    item.EnsureGeometry().m_offset = {100, 0};
    CCtlGeometry transform;
    transform.m_offset = {0, 50};
    RECT r = CRect(0, 0, 5, 5);
    item.TransformRect(r, &transform);
    // Both geometries apply: the 100 in x comes from the item's own, the 50 in y from the one
    // passed in.
    EXPECT_EQ(CRect(r), CRect(100, 50, 105, 55));

    // Showing the form in a window gives it its rectangles once.
    item.SetOwnerWnd(kView);
    EXPECT_EQ(item.DisplayRect(), item.ItemRect());
}

// The drawn and display rectangles are the form's own: moving, resizing,
// loading or copying the item rectangle leaves them where they are, however
// far from it (up to the ends of the coordinate range).
TEST_F(ItemTest, DrawnAndDisplayRectsStayPutWhenTheItemRectChanges) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    CSkvItem item(&ctx);
    EXPECT_EQ(item.DrawnRect(), CRect());
    EXPECT_EQ(item.DisplayRect(), CRect());
    // Empty at the origin until drawn, wherever the form is placed.
    item.SetItemRect(CRect(900, 700, 950, 720));
    EXPECT_EQ(item.DrawnRect(), CRect());
    EXPECT_EQ(item.DisplayRect(), CRect());
    const CRect drawn(10, 20, 30, 40);
    const CRect display(5, 15, 35, 45);
    item.SetItemRect(CRect(12, 22, 28, 38));
    item.SetDrawnRect(drawn);
    item.SetDisplayRect(display);
    // The places lie at growing distances: 12 to 140 is a step of 128, 40000 exceeds a signed
    // 16-bit value, and kMin to kMax spans 4294967295, more than 32-bit signed arithmetic can
    // hold. Any way of keeping the other rectangles relative to this one would have to survive
    // them all.
    const CRect places[] = {{12, 22, 28, 38},         {140, 22, 156, 38},
                            {40000, 22, 40010, 38},
                            {kMin, kMax, kMax, kMin}, {-32768, 32767, 0, 0},
                            {kMax, kMax, kMax, kMax}, {0, 0, 1, 1}};
    for (const CRect& place : places) {
        item.SetItemRect(place);
        EXPECT_EQ(item.ItemRect(), place);
        EXPECT_EQ(item.DrawnRect(), drawn);
        EXPECT_EQ(item.DisplayRect(), display);
    }
    // The loop ends on (0, 0, 1, 1), so this shift stays well within the integer range; after one
    // of the extreme places it would overflow.
    item.Offset(70000, -70000);
    EXPECT_EQ(item.DrawnRect(), drawn);
    EXPECT_EQ(item.DisplayRect(), display);

    // Rectangles far from the item rectangle, then near it again.
    const CRect far(kMin, kMin, kMax, kMax);
    item.SetDrawnRect(far);
    item.SetDisplayRect(display);
    item.SetItemRect(CRect(1, 1, 2, 2));
    EXPECT_EQ(item.DrawnRect(), far);
    EXPECT_EQ(item.DisplayRect(), display);
    // This is the explicit way to bring both rectangles back to the item rectangle, here after one
    // was far away and the other near.
    item.RecalcRects();
    EXPECT_EQ(item.DrawnRect(), CRect(1, 1, 2, 2));
    EXPECT_EQ(item.DisplayRect(), CRect(1, 1, 2, 2));

    CSkvItem copy(&ctx);
    copy.SetDrawnRect(far);
    // The target's drawn rectangle survives the copy, as it describes where the target itself was
    // painted.
    copy.CopyFrom(item);
    EXPECT_EQ(copy.ItemRect(), item.ItemRect());
    EXPECT_EQ(copy.DrawnRect(), far);
}
