// The Object form as a container: drawing its children through its
// geometry, finding the child under the mouse, passing emulation, values and
// bindings on to its children, placing them, and its XML element.

#include <gtest/gtest.h>

#include "fakeforms.h"
#include "fakeitemcontext.h"
#include "items/lineitem.h"
#include "items/objectctl.h"
#include "items/rawitem.h"
#include "items/rectitem.h"
#include "items/xmlout.h"

namespace {

class ObjectChildrenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Hit testing in emulation answers nothing without a live window, so the view is
        // registered for the whole fixture.
        ctx.windows[kView] = WindowKind::ScreenView;
        ctx.painter.SetViewWindow(kView);
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
    }

    // Rectangles in these tests are left, top, right, bottom with y growing upward, so top is
    // usually the larger number.
    std::unique_ptr<CLineItem> Line(const CRect& r) {
        auto line = std::make_unique<CLineItem>(&ctx);
        line->SetItemRect(r);
        return line;
    }
    std::unique_ptr<CRectItem> Box(const CRect& r) {
        auto box = std::make_unique<CRectItem>(&ctx);
        box->SetItemRect(r);
        return box;
    }
    std::unique_ptr<CObjectCtl> Object(uint8_t kind) {
        auto object = std::make_unique<CObjectCtl>(&ctx);
        object->SetObjectKind(kind);
        return object;
    }
    // A channel-bound child with one command, so that emulation hits it.
    std::unique_ptr<CCtl> Button(const CRect& r, uint16_t channel = 1) {
        auto button = std::make_unique<CCtl>(&ctx);
        button->SetItemRect(r);
        button->SetChannel(channel);
        button->SetValueFlags(CCtl::kValueInteger);
        button->SetCommands(MakeCommands(0, 255, {7}));
        return button;
    }
    // The drawing calls as "op:points" lines, without pens.
    std::vector<std::string> Drawn() const {
        std::vector<std::string> out;
        for (const DrawCall& c : ctx.dc.Calls()) {
            if (c.op == "SetPixel") continue;  // the end pixel of a line
            std::string line = c.op.toStdString() + ":";
            if (c.op == "Rectangle" || c.op == "Ellipse")
                line += std::to_string(c.rect.left) + "," + std::to_string(c.rect.top) + "," +
                        std::to_string(c.rect.right) + "," + std::to_string(c.rect.bottom);
            for (const CPoint& p : c.points)
                line += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
            out.push_back(line);
        }
        return out;
    }

    static constexpr WindowId kView = 1;
    FakeCommandFactory commandFactory;
    FakeItemContext ctx;
};

TEST_F(ObjectChildrenTest, DrawsStaticThenDynamicChildrenThroughItsGeometry) {
    auto root = Object(CObjectCtl::kScreenRoot);
    auto inner = Object(CObjectCtl::kObject);
    // The second argument of AddChild picks the list: true for the static children, false for the
    // dynamic ones.
    inner->AddChild(Line(CRect(100, 100, 110, 100)), true);
    inner->EnsureGeometry().m_offset = CPoint(1000, 0);
    root->AddChild(std::move(inner), false);
    // Added after the Object, drawn before it: static forms come first.
    root->AddChild(Box(CRect(0, 10, 20, 0)), true);
    root->AddChild(Line(CRect(5, 5, 15, 5)), true);
    root->EnsureGeometry().m_offset = CPoint(0, 50);

    // The box's y values 10 and 0 become 60 and 50, and the line at 5,5 goes to 5,55. The nested
    // line ends up at 1100,100: the inner offset of 1000 is applied without the root's 50, because
    // geometries replace each other and do not add up.
    root->Draw(&ctx.dc, nullptr);
    const std::vector<std::string> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 3u) << ctx.dc.Dump().toStdString();
    // The root's geometry moves its own children; the nested Object's
    // geometry replaces it for the nested children.
    EXPECT_EQ(drawn[0], "Polygon:(0,60)(20,60)(20,50)(0,50)");
    EXPECT_NE(drawn[1].find("(5,55)"), std::string::npos) << drawn[1];
    EXPECT_NE(drawn[2].find("(1100,100)"), std::string::npos) << drawn[2];
    EXPECT_EQ(ctx.painter.DC(), nullptr);  // the painter's DC is put back
}

TEST_F(ObjectChildrenTest, PartialRedrawVisitsPendingChildrenAndMarksItsGeometry) {
    // In a partial redraw a form waiting for its repaint takes its new place
    // and leaves the drawing to the repaint; the Object only chooses whom to
    // visit.
    auto object = Object(CObjectCtl::kObject);
    CSkvItem* plain = object->AddChild(Line(CRect(0, 0, 10, 0)), true);
    auto animated = Line(CRect(0, 20, 10, 20));
    // This line gets a dynamic and the repaint state, which the plain line lacks; that difference
    // decides which of them a partial redraw visits.
    animated->AddDynamic(std::make_unique<FakeDynamic>(&ctx));
    animated->SetState(animated->State() | CSkvItem::kStateRepaint);
    CSkvItem* moving = object->AddChild(std::move(animated), true);
    ctx.painter.SetDrawingMode(0);
    CCtlGeometry parent;
    parent.m_offset = CPoint(0, 100);

    // With no geometry of its own the object passes the parent's on, so the pending line moves
    // from y 20 to 120. A visited form stores its new place in DisplayRect even when it draws
    // nothing, so the plain line's empty rectangle shows that it was left out.
    object->Draw(&ctx.dc, &parent);
    EXPECT_TRUE(ctx.dc.Calls().empty());
    EXPECT_EQ(moving->DisplayRect(), CRect(0, 120, 10, 120));
    EXPECT_EQ(plain->DisplayRect(), CRect());  // not visited

    // An Object with geometry that waits for a repaint visits every child,
    // marks its geometry and repaints itself.
    object->EnsureGeometry().m_offset = CPoint(0, 50);
    object->SetState(object->State() | CSkvItem::kStateRepaint);
    // The object's own offset of 50 now replaces the parent's 100, so the lines land at y 50 and
    // 70. The plain line has to be visited too, because the changed geometry moves it as well.
    object->Draw(&ctx.dc, &parent);
    EXPECT_EQ(object->Geometry()->m_marker, 1);
    EXPECT_FALSE(object->State() & CSkvItem::kStateRepaint);
    EXPECT_EQ(plain->DisplayRect(), CRect(0, 50, 10, 50));
    EXPECT_EQ(moving->DisplayRect(), CRect(0, 70, 10, 70));
}

TEST_F(ObjectChildrenTest, FullRepaintSkipsHiddenAndWindowedObjects) {
    auto root = Object(CObjectCtl::kScreenRoot);
    auto windowed = Object(CObjectCtl::kBlock);
    // The children of a windowed object are kept in its window's own coordinates, so drawing them
    // as part of the parent would put them in the wrong place.
    windowed->SetWindowOptions(CObjectCtl::kWindowShown);
    windowed->AddChild(Line(CRect(0, 0, 10, 0)), true);
    root->AddChild(std::move(windowed), false);
    auto hidden = Object(CObjectCtl::kObject);
    hidden->AddChild(Line(CRect(0, 0, 10, 0)), true);
    hidden->SetState(hidden->State() | CSkvItem::kStateHidden);
    root->AddChild(std::move(hidden), false);

    root->Draw(&ctx.dc, nullptr);
    EXPECT_TRUE(ctx.dc.Calls().empty()) << ctx.dc.Dump().toStdString();
}

TEST_F(ObjectChildrenTest, SelectedObjectDrawsItsBoundsFrame) {
    auto object = Object(CObjectCtl::kObject);
    object->AddChild(Line(CRect(0, 0, 10, 0)), true);
    object->SetItemRect(CRect(0, 10, 10, 0));
    object->SetEditState(CSkvItem::kEditIdle);
    // The override passes the state on to the children, so the selection is set through the base
    // class: the object alone is selected and its line stays idle. That leaves two drawing calls,
    // the line and the frame.
    object->CSkvItem::SetEditState(CSkvItem::kEditSelected);
    object->Draw(&ctx.dc, nullptr);
    const std::vector<std::string> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    // The frame lies one unit outside the item rectangle 0,10,10,0 on each side.
    EXPECT_EQ(drawn[1], "Rectangle:-1,-1,11,11");
}

TEST_F(ObjectChildrenTest, HitTests) {
    // A screen root with a static line, an object holding a button, and a
    // button straight on the screen.
    auto root = Object(CObjectCtl::kScreenRoot);
    root->AddChild(Line(CRect(0, 0, 100, 0)), true);
    auto object = Object(CObjectCtl::kObject);
    object->SetItemRect(CRect(200, 300, 300, 200));
    auto inner = Object(CObjectCtl::kObject);
    inner->AddChild(Button(CRect(220, 280, 240, 260)), false);
    // Taken before inner is moved: moving a unique_ptr changes the owner and leaves the form where
    // it is, so the pointer stays good.
    CSkvItem* innerButton = inner->DynamicChildren()[0].get();
    object->AddChild(std::move(inner), false);
    CSkvItem* objectForm = root->AddChild(std::move(object), false);
    CSkvItem* button = root->AddChild(Button(CRect(400, 400, 450, 350)), false);
    CSkvItem* line = root->StaticChildren()[0].get();

    struct Case {
        bool emulating;
        int x, y;
        CSkvItem* expected;
    };
    // The nested button covers x 220 to 240 and y 260 to 280, so 230,270 hits it in emulation; in
    // editing the object counts as a whole and the point is far from its edge. 425,375 is the
    // middle of the outer button, which is hit by area in emulation and by outline in editing.
    const Case cases[] = {
        // Editing: the outline band of each form.
        {false, 50, 2, line},
        {false, 200, 250, objectForm},  // the object as a whole, on its edge
        {false, 230, 270, nullptr},     // inside the object, away from its edge
        {false, 400, 375, button},
        {false, 425, 375, nullptr},
        // Emulation: static forms are not tried; buttons inside their area,
        // through nested Objects.
        {true, 50, 0, nullptr},
        {true, 230, 270, innerButton},
        {true, 210, 210, nullptr},
        {true, 425, 375, button},
    };
    for (const Case& c : cases) {
        ctx.emulating = c.emulating;
        EXPECT_EQ(root->HitTest(c.x, c.y, c.emulating, nullptr), c.expected)
            << (c.emulating ? "emulation " : "editing ") << c.x << "," << c.y;
    }

    // Without a live window to answer for, nothing is hit.
    ctx.emulating = true;
    // The same point hit the nested button in the table above, so the null answer comes from the
    // missing window alone.
    ctx.windows.clear();
    EXPECT_EQ(root->HitTest(230, 270, true, nullptr), nullptr);
}

TEST_F(ObjectChildrenTest, HitTestFollowsTheObjectsGeometry) {
    ctx.emulating = true;
    auto object = Object(CObjectCtl::kObject);
    CSkvItem* button = object->AddChild(Button(CRect(0, 10, 10, 0)), false);
    object->EnsureGeometry().m_offset = CPoint(100, 0);
    // The button at x 0 to 10 is shown 100 further right, and the hit test looks where it is
    // shown: 5 misses and 105 hits. HitTestPoint has to agree with it.
    EXPECT_EQ(object->HitTest(5, 5, true, nullptr), nullptr);
    EXPECT_EQ(object->HitTest(105, 5, true, nullptr), button);
    EXPECT_TRUE(object->HitTestPoint(105, 5, nullptr));
    EXPECT_FALSE(object->HitTestPoint(5, 5, nullptr));
}

TEST_F(ObjectChildrenTest, EmulationHidesAndShowsTheChildren) {
    auto root = Object(CObjectCtl::kScreenRoot);
    auto object = Object(CObjectCtl::kObject);
    object->SetShowAtStart(false);  // not shown at start
    object->AddChild(Line(CRect(0, 0, 10, 0)), true);
    object->AddChild(Button(CRect(0, 10, 10, 0)), false);
    CObjectCtl* hiddenObject = static_cast<CObjectCtl*>(root->AddChild(std::move(object), false));
    CSkvItem* shown = root->AddChild(Button(CRect(50, 10, 60, 0)), false);

    ctx.emulating = true;
    // An object not shown at start hides itself and the children in both its lists. Its button at
    // 5,5 is then out of reach of the hit test, while its sibling in the root stays visible.
    root->SetEmulation(true, kView, true);
    EXPECT_TRUE(hiddenObject->State() & CSkvItem::kStateHidden);
    for (const auto* list : {&hiddenObject->StaticChildren(), &hiddenObject->DynamicChildren()})
        for (const auto& child : *list) EXPECT_FALSE(child->IsVisible());
    EXPECT_TRUE(shown->IsVisible());
    EXPECT_EQ(root->HitTest(5, 5, true, nullptr), nullptr);

    ctx.dc.Clear();
    root->Draw(&ctx.dc, nullptr);
    EXPECT_TRUE(ctx.dc.Calls().empty());

    // Ending emulation undoes the hiding for the children as well, or they would be missing when
    // editing goes on.
    root->SetEmulation(false, kView, true);
    ctx.emulating = false;
    EXPECT_FALSE(hiddenObject->State() & CSkvItem::kStateHidden);
    for (const auto* list : {&hiddenObject->StaticChildren(), &hiddenObject->DynamicChildren()})
        for (const auto& child : *list) EXPECT_TRUE(child->IsVisible());
}

TEST_F(ObjectChildrenTest, ValuesReachChildrenAndBufferChildrenShowTheBlockValue) {
    auto block = Object(CObjectCtl::kBlock);
    auto bound = Button(CRect(0, 10, 10, 0), 5);
    // This marks the block's bound child: the block value is read from its channel, 5, when
    // emulation starts, and the child shows that value instead of one passed down to it.
    bound->SetUsesBuffer(true);
    auto* boundForm = static_cast<CCtl*>(block->AddChild(std::move(bound), false));
    auto* later = static_cast<CCtl*>(block->AddChild(Button(CRect(0, 10, 10, 0), 6), false));
    auto* unbound =
        static_cast<CCtl*>(block->AddChild(Button(CRect(0, 10, 10, 0), CCtl::kNoChannel), false));
    block->LinkChildWindows();

    // The block value comes from the channel of its bound child.
    ctx.channels.channels[5].values[0] = 77;
    block->SetEmulation(true, kView, true);
    EXPECT_EQ(block->BlockValue(), 77u);

    // The bound child keeps showing the block value 77, the one on channel 6 takes 12, and the one
    // without a channel ignores the call and stays at 0.
    block->SetValue(12, 0);
    EXPECT_EQ(boundForm->ShownValue(), 77u);
    EXPECT_EQ(later->ShownValue(), 12u);  // not bound: keeps its own value
    EXPECT_EQ(unbound->ShownValue(), 0u);

    // A failed read leaves the block value 0.
    ctx.channels.readResult = E_FAIL;
    // The second start reads again, and the failure replaces the earlier 77 with 0, so no stale
    // value is left.
    block->SetEmulation(true, kView, true);
    EXPECT_EQ(block->BlockValue(), 0u);
}

TEST_F(ObjectChildrenTest, BindingsAreCountedAndCollectedOverNestedChildren) {
    auto root = Object(CObjectCtl::kScreenRoot);
    auto object = Object(CObjectCtl::kObject);
    object->AddChild(Button(CRect(0, 1, 1, 0), 1), false);
    auto inner = Object(CObjectCtl::kObject);
    inner->AddChild(Button(CRect(0, 1, 1, 0), 2), false);
    inner->AddChild(Button(CRect(0, 1, 1, 0), 1), false);
    inner->AddChild(Object(CObjectCtl::kObject), false);  // empty
    object->AddChild(std::move(inner), false);
    auto* objectForm = static_cast<CObjectCtl*>(root->AddChild(std::move(object), false));
    root->AddChild(Button(CRect(0, 1, 1, 0), 3), false);
    root->AddChild(Line(CRect(0, 0, 1, 0)), true);

    int count = 0, apart = 0;
    // The bound forms are on channel 1 in the object, 2 and 1 in the inner one and 3 in the root.
    // A channel used twice counts twice; the empty object and the static line add nothing.
    root->CountBindings(count, apart);
    EXPECT_EQ(count, 4);  // the Objects themselves are not bound to anything
    EXPECT_EQ(apart, 0);

    std::vector<BindingGroup> groups;
    int used = 0;
    // Forms are grouped by binding across the levels: channel 1 gathers a form of the object and
    // one of the object nested in it, which leaves three groups for four forms.
    root->CollectBindingGroups(groups, used, true, nullptr);
    ASSERT_EQ(used, 3);
    EXPECT_EQ(groups[0].channel, 1);
    EXPECT_EQ(groups[0].forms.size(), 2u);

    std::vector<ItemBindingRec> records;
    EXPECT_TRUE(objectForm->CollectBindings(records));
    EXPECT_EQ(records.size(), 3u);
    // An object reports the bindings of its own forms and those nested below; the screen root
    // answers false.
    EXPECT_FALSE(root->CollectBindings(records));
}

TEST_F(ObjectChildrenTest, PlacingMovesTheChildrenOfAnOrdinaryObjectOnly) {
    auto object = Object(CObjectCtl::kObject);
    object->SetItemRect(CRect(0, 10, 20, 0));
    object->AddChild(Line(CRect(0, 0, 10, 0)), true);
    object->AddChild(Button(CRect(10, 10, 20, 0)), false);
    object->Offset(5, 7);
    EXPECT_EQ(object->ItemRect(), CRect(5, 17, 25, 7));
    EXPECT_EQ(object->StaticChildren()[0]->ItemRect(), CRect(5, 7, 15, 7));
    EXPECT_EQ(object->DynamicChildren()[0]->ItemRect(), CRect(15, 17, 25, 7));

    // Fitting into a rectangle twice as large doubles the children too.
    const CRect parent(5, 17, 25, 7);
    // The relative positions have to be stored before the fit, which works from them. In the old
    // 20 by 10 rectangle the button begins halfway across; halfway in the new 40 by 20 one is 5 +
    // 20 = 25, and its width goes from 10 to 20.
    object->StoreRelativePos(parent, 0);
    object->FitToRect(CRect(5, 27, 45, 7));
    EXPECT_EQ(object->ItemRect(), CRect(5, 27, 45, 7));
    EXPECT_EQ(object->StaticChildren()[0]->ItemRect(), CRect(5, 7, 25, 7));
    EXPECT_EQ(object->DynamicChildren()[0]->ItemRect(), CRect(25, 27, 45, 7));

    // A windowed Object's children stay in its window's coordinates.
    auto windowed = Object(CObjectCtl::kBlock);
    windowed->SetWindowOptions(CObjectCtl::kWindowShown);
    windowed->AddChild(Line(CRect(0, 0, 10, 0)), true);
    windowed->Offset(5, 7);
    EXPECT_EQ(windowed->StaticChildren()[0]->ItemRect(), CRect(0, 0, 10, 0));

    // OffsetChildren to the screen and back.
    object->SetItemRect(CRect(100, 200, 150, 150));
    // The left and top of the object, 100 and 200, are added: the line at 5,7 goes to 105,207, and
    // false takes them off again. SetItemRect before it moved the object alone and left the
    // children in place.
    object->OffsetChildren(true);
    EXPECT_EQ(object->StaticChildren()[0]->ItemRect(), CRect(105, 207, 125, 207));
    object->OffsetChildren(false);
    EXPECT_EQ(object->StaticChildren()[0]->ItemRect(), CRect(5, 7, 25, 7));
}

TEST_F(ObjectChildrenTest, CapabilitiesAndExtentComeFromTheChildren) {
    auto object = Object(CObjectCtl::kObject);
    EXPECT_EQ(object->CanRotate(), 2);
    EXPECT_EQ(object->GetExtent(), CPoint(0, 0));
    object->AddChild(Line(CRect(0, 0, 10, 40)), true);
    object->AddChild(Button(CRect(30, 10, 20, 0)), false);
    // The extent is the farthest x and y over both lists, 30 from the button and 40 from the line.
    // The button's rectangle is given with its left side larger than its right and still counts
    // with the larger one.
    EXPECT_EQ(object->GetExtent(), CPoint(30, 40));

    class Turnless : public CCtl {
    public:
        using CCtl::CCtl;
        uint16_t CanRotate() const override { return 1; }
        bool CanMove() const override { return false; }
    };
    // One child is enough to restrict the whole object: the lower CanRotate answer wins, here 1,
    // and a child that cannot move pins the object.
    object->AddChild(std::make_unique<Turnless>(&ctx), false);
    EXPECT_EQ(object->CanRotate(), 1);
    EXPECT_FALSE(object->CanMove());
    // As a window the object can move in spite of that child, while turning and resizing are
    // refused.
    object->SetWindowOptions(CObjectCtl::kWindowShown);
    EXPECT_EQ(object->CanRotate(), 0);
    EXPECT_TRUE(object->CanMove());
    EXPECT_FALSE(object->CanResize(false));
}

TEST_F(ObjectChildrenTest, IdentifiersAndWindowStyle) {
    auto object = Object(CObjectCtl::kObject);
    object->SetItemId(3);
    auto button = Button(CRect(0, 1, 1, 0));
    button->SetItemId(9);
    CSkvItem* child = object->AddChild(std::move(button), false);
    // HasId covers the object and its children, FindChildById the children only, which is why 3 is
    // found by one and not by the other.
    EXPECT_TRUE(object->HasId(3));
    EXPECT_TRUE(object->HasId(9));
    EXPECT_FALSE(object->HasId(4));
    EXPECT_EQ(object->FindChildById(9), child);
    EXPECT_EQ(object->FindChildById(3), nullptr);

    struct Case {
        uint16_t options;
        bool emulating;
        uint32_t style, exStyle;
    };
    // Option 0x2 adds 0x00020000 to the style and takes 0x80 out of the extended style; 0x4 on top
    // changes nothing while editing. In emulation the same 0x7 adds 0x20000000.
    const Case cases[] = {
        {0x1, false, 0x46C90000, 0x380},
        {0x3, false, 0x46CB0000, 0x300},
        {0x7, false, 0x46CB0000, 0x300},
        {0x7, true, 0x66CB0000, 0x300},
    };
    for (const Case& c : cases) {
        uint32_t style = 0, exStyle = 0;
        CObjectCtl::GetObjectWindowStyle(c.options, c.emulating, style, exStyle);
        EXPECT_EQ(style, c.style) << c.options;
        EXPECT_EQ(exStyle, c.exStyle) << c.options;
    }

    RECT r{10, 20, 30, 0};
    object->AdjustForMargin(r);  // not windowed: unchanged
    EXPECT_EQ(CRect(r), CRect(10, 20, 30, 0));
    object->SetWindowOptions(CObjectCtl::kWindowShown);
    object->SetMargin(4);
    // The margin shifts the rectangle 4 to the right and 4 down and keeps its size. The first call
    // left r alone, so this one starts from 10,20,30,0.
    object->AdjustForMargin(r);
    EXPECT_EQ(CRect(r), CRect(14, 16, 34, -4));
}

TEST_F(ObjectChildrenTest, ChildStatesAreCopiedPairwiseByKind) {
    auto object = Object(CObjectCtl::kObject);
    object->AddChild(Line(CRect(0, 0, 10, 0)), true);
    object->AddChild(Box(CRect(0, 10, 10, 0)), true);
    auto saved = Object(CObjectCtl::kObject);
    saved->AddChild(Line(CRect(5, 5, 15, 5)), true);  // same kind: copied
    saved->AddChild(Line(CRect(7, 7, 17, 7)), true);  // other kind: left alone
    saved->AddChild(Line(CRect(9, 9, 19, 9)), true);  // no counterpart
    // Children are paired by position in their lists and copied only where the kinds match. The
    // box at position 1 faces a line and is left as it is, and the third saved line is ignored
    // instead of adding a child.
    object->CopyChildStates(*saved);
    EXPECT_EQ(object->StaticChildren()[0]->ItemRect(), CRect(5, 5, 15, 5));
    EXPECT_EQ(object->StaticChildren()[1]->ItemRect(), CRect(0, 10, 10, 0));
    EXPECT_EQ(object->StaticChildren().size(), 2u);

    // The edit state reaches every child.
    object->SetEditState(CSkvItem::kEditSelected);
    for (const auto& child : object->StaticChildren())
        EXPECT_EQ(child->EditState(), CSkvItem::kEditSelected);
}

// The index goes into red, the low byte of a COLORREF, so a colour in the XML reads as its index
// in hexadecimal: 27 appears as #1B.
COLORREF Palette(uint16_t index) {
    return RGB(index, 0, 0);
}

// ID2 carries the form's Id(), asked of the form at run time. It is not the number set with
// SetItemId, which the XML writes as ID.
std::string Id2(const CSkvItem& form) {
    return "ID2=\"" + std::to_string(form.Id()) + "\" ";
}

TEST_F(ObjectChildrenTest, XmlOfAnObjectWithALineAndARectangle) {
    auto object = Object(CObjectCtl::kObject);
    object->SetCaption("A<B");
    object->SetItemRect(CRect(10, 90, 60, 40));
    object->SetItemId(12);
    // The first argument chooses the colour: false is the one written as BKC, true the one written
    // as FGC.
    object->SetColorIndex(false, 2, false);
    object->SetColorIndex(true, 1, false);
    CSkvItem* line = object->AddChild(Line(CRect(10, 50, 60, 50)), true);
    auto box = Box(CRect(20, 90, 40, 60));
    box->SetColorIndex(false, 3, false);
    box->SetColorIndex(true, 4, false);
    CSkvItem* rect = object->AddChild(std::move(box), true);
    // A form kept only as its stored bytes has no XML form.
    object->AddChild(
        std::make_unique<CRawItem>(QByteArray(), RecordFormat{}, true, QString(), &ctx), true);

    XmlOut out(&Palette);
    // 100 is the height used to turn y over, since y in the XML grows downward: the object's top
    // 90 becomes Y 10, the line's 50 stays 50, and the box from 90 to 60 gets Y 10 and CY 30.
    object->WriteXml(out, 100, false);
    EXPECT_EQ(out.Data().toStdString(),
              "<OBJ NAME=\"A&lt;B\" TYPE=\"1\" " + Id2(*object) +
                  "X=\"10\" Y=\"10\" CX=\"50\" CY=\"50\" BKC=\"#2\" FGC=\"#1\" "
                  "SV=\"1\" WND=\"0\" ID=\"12\" MRG=\"5\" > "
                  "<LINE " +
                  Id2(*line) +
                  "X=\"10\" Y=\"50\" CX=\"50\" CY=\"0\" BKC=\"#1B\" FGC=\"#F\" WDTH=\"0\" />"
                  "<RC " +
                  Id2(*rect) +
                  "X=\"20\" Y=\"10\" CX=\"20\" CY=\"30\" BKC=\"#3\" FGC=\"#4\" FSTY=\"1\" "
                  "WDTH=\"1\" />"
                  "</OBJ> ");
}

TEST_F(ObjectChildrenTest, XmlOfAScreenRoot) {
    struct Screen : IObjectScreen {
        CSize GetScreenSize() const override { return {800, 600}; }
    } screen;
    auto root = Object(CObjectCtl::kScreenRoot);
    root->SetPatternName("Main");
    root->SetScreenNumber(4);
    root->SetAccessByte(2);
    // The root is given the address of screen, which is declared first and so outlives it. CX and
    // CY come from this screen's size, as the root's own rectangle is never set here.
    root->SetOwningScreen(&screen);
    XmlOut out(&Palette);
    root->WriteXml(out, 600, false);
    EXPECT_EQ(out.Data().toStdString(),
              "<SKV TYPE=\"0\" SCR=\"Main\" ID=\"4\" ACCS=\"2\" CX=\"800\" CY=\"600\" "
              "BKC=\"#1B\" > </SKV> ");
}

}  // namespace
