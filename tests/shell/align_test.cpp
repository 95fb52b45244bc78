// The Layout commands: the rectangle arithmetic and the bindings of copies
// as tables of cases, the Clone dialog's state and widget, a real view
// whose forms are aligned, spaced and cloned with one undo step each, and
// the running editor where forms selected with the mouse are aligned from
// the frame and put back with Ctrl+Z.

#include <gtest/gtest.h>

#include <climits>

#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "forms/commandlist.h"
#include "forms/sendvaluecommand.h"
#include "items/itemfactory.h"
#include "items/rectitem.h"
#include "platform/io/binarywriter.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/undolist.h"
#include "shell/alignment.h"
#include "shell/appstate.h"
#include "shell/clonedlg.h"
#include "shell/copylist.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svitemcontext.h"
#include "shell/svview.h"

namespace {

::testing::AssertionResult SameRect(const CRect& got, const CRect& want) {
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got {" << got.left << ", " << got.top << ", " << got.right << ", " << got.bottom
           << "} want {" << want.left << ", " << want.top << ", " << want.right << ", "
           << want.bottom << "}";
}

// ----- rectangles -----

TEST(AlignRules, EachEdgeKeepsTheSideOfTheFormItWasOn) {
    // The anchor is stored turned over on both axes; its centre (105, 52)
    // is truncated from (105.5, 52.5).
    const CRect anchor(121, 70, 90, 35);  // normalised: 90..121 across, 35..70 up
    struct Case {
        int code;
        CRect form, expected;
    } cases[] = {
        {kAlignLeft, {10, 0, 30, 5}, {90, 0, 110, 5}},
        {kAlignLeft, {30, 0, 10, 5}, {110, 0, 90, 5}},  // drawn right to left: smaller x on 90
        {kAlignRight, {10, 0, 30, 5}, {101, 0, 121, 5}},
        {kAlignRight, {30, 0, 10, 5}, {121, 0, 101, 5}},
        {kAlignTop, {0, 10, 5, 20}, {0, 60, 5, 70}},  // the larger y on the anchor's upper y
        {kAlignTop, {0, 20, 5, 10}, {0, 70, 5, 60}},
        {kAlignBottom, {0, 10, 5, 20}, {0, 35, 5, 45}},
        {kAlignBottom, {0, 20, 5, 10}, {0, 45, 5, 35}},
        {kAlignHorzCenter, {0, 0, 11, 5}, {99, 0, 110, 5}},  // 105 - 5.5 truncated
        {kAlignHorzCenter, {11, 0, 0, 5}, {110, 0, 99, 5}},  // 105 + (-5.5) truncated
        {kAlignVertCenter, {0, 0, 5, 9}, {0, 47, 5, 56}},
        {kAlignVertCenter, {0, 9, 5, 0}, {0, 56, 5, 47}},
        // Sizes: the edge at the smaller coordinate stays.
        {kSameWidth, {10, 0, 20, 5}, {10, 0, 41, 5}},
        {kSameWidth, {20, 0, 10, 5}, {41, 0, 10, 5}},
        {kSameHeight, {0, 10, 5, 20}, {0, 10, 5, 45}},
        {kSameHeight, {0, 20, 5, 10}, {0, 45, 5, 10}},  // the lower edge (10) stays
        {kSameSize, {20, 20, 10, 10}, {41, 45, 10, 10}},
        {kCenterHorizontal, {1, 2, 3, 4}, {1, 2, 3, 4}},  // not an align code
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameRect(AlignRect(c.code, anchor, c.form), c.expected)) << "code " << c.code;
    // Far edges saturate instead of wrapping.
    const CRect far =
        AlignRect(kSameWidth, CRect(-2000000000, 0, 2000000000, 1), CRect(1, 0, 2, 1));
    EXPECT_EQ(far.right, kSatMax);
}

TEST(AlignRules, CentringInTheScreen) {
    struct Case {
        int code;
        CRect bounds;
        CPoint shift;
    } cases[] = {
        {kCenterHorizontal, {10, 10, 60, 40}, {165, 0}},
        {kCenterVertical, {10, 10, 60, 40}, {0, 125}},
        {kCenterHorizontal, {175, 0, 225, 1}, {0, 0}},     // centred already
        {kCenterHorizontal, {300, 0, 351, 1}, {-125, 0}},  // -125.5 truncated
        {kAlignLeft, {10, 10, 60, 40}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CenterShift(c.code, {400, 300}, c.bounds), c.shift) << c.bounds.left;
}

TEST(SpaceRules, TheSelectionOrderDecidesNotTheScreenOrder) {
    // Listed a, c, b with b lying between a and c on the screen: the gaps
    // are measured and applied in the list's order (90, then -70 - 10), so
    // c moves to 5 after a and b, last in the list, stays where it is.
    const std::vector<CRect> listed = {{0, 0, 10, 5}, {100, 0, 110, 5}, {30, 0, 40, 5}};
    const auto spaced = SpaceEvenly(kSpaceAcross, listed);
    ASSERT_TRUE(spaced);
    EXPECT_TRUE(SameRect((*spaced)[0], listed[0]));
    EXPECT_TRUE(SameRect((*spaced)[1], {15, 0, 25, 5}));
    EXPECT_TRUE(SameRect((*spaced)[2], listed[2]));
    // In the screen's order the same forms space differently.
    const auto onScreen = SpaceEvenly(kSpaceAcross, {listed[0], listed[2], listed[1]});
    ASSERT_TRUE(onScreen);
    EXPECT_TRUE(SameRect((*onScreen)[1], {50, 0, 60, 5}));

    // In screen order the middle form goes midway; sizes may differ and a
    // form may be drawn turned over.
    const auto down = SpaceEvenly(kSpaceDown, {{0, 0, 5, 10}, {0, 40, 5, 20}, {0, 70, 5, 90}});
    ASSERT_TRUE(down);
    EXPECT_TRUE(SameRect((*down)[1], {0, 50, 5, 30}));
    EXPECT_TRUE(SameRect((*down)[2], {0, 70, 5, 90}));

    // Evenly spaced already: the same rectangles; forms that touch have a
    // gap of 0, and too few forms nothing to space: nothing to do.
    const std::vector<CRect> even = {{0, 0, 10, 5}, {20, 0, 30, 5}, {40, 0, 50, 5}};
    EXPECT_EQ(SpaceEvenly(kSpaceAcross, even), even);
    EXPECT_FALSE(SpaceEvenly(kSpaceAcross, {{0, 0, 10, 5}, {10, 0, 20, 5}, {20, 0, 30, 5}}));
    EXPECT_FALSE(SpaceEvenly(kSpaceAcross, {{0, 0, 10, 5}}));
    EXPECT_FALSE(SpaceEvenly(kAlignLeft, listed));
}

TEST(SpaceRules, AFirstFormDrawnRightToLeftCountsWithItsSize) {
    // The same three forms, the first once drawn each way: the same result.
    const std::vector<CRect> ltr = {{0, 0, 20, 5}, {30, 0, 40, 5}, {80, 0, 90, 5}};
    std::vector<CRect> rtl = ltr;
    rtl[0] = {20, 0, 0, 5};
    const auto a = SpaceEvenly(kSpaceAcross, ltr);
    const auto b = SpaceEvenly(kSpaceAcross, rtl);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(SameRect((*a)[1], {45, 0, 55, 5}));
    EXPECT_TRUE(SameRect((*b)[1], (*a)[1]));
    EXPECT_TRUE(SameRect((*b)[2], (*a)[2]));
}

TEST(CloneRules, CopiesGoRightAndDownAndStayOnTheScreen) {
    const CSize screen(400, 300);
    const std::vector<CRect> one = {{10, 250, 60, 280}};
    const CRect bounds(10, 250, 60, 280);
    using P = ClonePlacement;
    const auto placed = [&](const std::vector<CRect>& rects, const CRect& b, CloneGrid g) {
        return ClonePlacements(rects, b, screen, g, 1000).value();
    };
    // 1 row of 3: two copies to the right, (width + space) apart.
    EXPECT_EQ(placed(one, bounds, {3, 1, 5, 0, false}), (std::vector<P>{{0, 55, 0}, {0, 110, 0}}));
    // 2 rows down: the second row lies (height + space) lower.
    EXPECT_EQ(placed(one, bounds, {2, 2, 0, 7, false}),
              (std::vector<P>{{0, 50, 0}, {0, 0, -37}, {0, 50, -37}}));
    // Up from near the top: the row above does not fit.
    EXPECT_EQ(placed(one, bounds, {1, 2, 0, 0, true}), std::vector<P>{});
    EXPECT_EQ(placed({{10, 10, 60, 40}}, {10, 10, 60, 40}, {1, 3, 0, 0, true}),
              (std::vector<P>{{0, 0, 30}, {0, 0, 60}}));
    // Copies past the right edge are left out form by form.
    const std::vector<CRect> two = {{300, 100, 340, 120}, {345, 100, 355, 120}};
    EXPECT_EQ(placed(two, {300, 100, 355, 120}, {3, 1, 0, 0, false}), (std::vector<P>{{0, 55, 0}}));
    // A copy may end on the right edge itself.
    EXPECT_EQ(placed({{0, 0, 200, 10}}, {0, 0, 200, 10}, {3, 1, 0, 0, false}),
              (std::vector<P>{{0, 200, 0}}));
    // Going down below y = 0 ends the rows.
    EXPECT_EQ(placed({{0, 20, 10, 30}}, {0, 20, 10, 30}, {1, 5, 0, 0, false}),
              (std::vector<P>{{0, 0, -10}, {0, 0, -20}}));
}

TEST(CloneRules, HugeCountsEndQuicklyOrAreRefused) {
    // Walked cell by cell, a grid this large would never end: the walk
    // stops at the first column, and the first row, past the screen.
    const CloneGrid huge{INT_MAX, INT_MAX, 0, 0, false};
    // Wide forms: only a few columns fit; the rest is never walked. Four
    // columns and one past the edge, in three rows and one below the screen.
    uint64_t walked = 0;
    const auto few =
        ClonePlacements({{0, 200, 100, 300}}, {0, 200, 100, 300}, {400, 300}, huge, 1000, &walked);
    ASSERT_TRUE(few);
    EXPECT_EQ(few->size(), 4u * 3u - 1u);
    EXPECT_EQ(walked, 5u * 4u);
    // A vertical line cloned without spaces would stack copies forever.
    EXPECT_FALSE(ClonePlacements({{5, 0, 5, 10}}, {5, 0, 5, 10}, {400, 300}, huge, 1000));
}

// ----- bindings of copies -----

std::vector<ObjChannelRec> Channels(std::initializer_list<std::pair<uint16_t, uint16_t>> list) {
    std::vector<ObjChannelRec> out;
    for (auto [channel, flags] : list) {
        ObjChannelRec r;
        r.channel = channel;
        r.flags = flags;
        out.push_back(r);
    }
    return out;
}

std::unique_ptr<CCtl> Bound(uint16_t source, uint16_t channel, uint8_t attribute) {
    auto f = std::make_unique<CCtl>();
    f->SetBinding({source, channel, attribute, 0}, false);
    return f;
}

TEST(AutoBinding, ByChannelsWalksOnFromTheAnchorThenRepeatsIt) {
    const ChannelBinding anchor{3, 5, 7, 0};
    CAutoBinder binder =
        CAutoBinder::ByChannels(anchor, Channels({{2, 0}, {5, 0}, {8, 1}, {9, 0}}));
    std::vector<std::tuple<uint16_t, uint16_t, uint8_t, uint16_t>> got;
    for (int i = 0; i < 4; ++i) {
        auto copy = Bound(3, 5, 7);
        copy->SetAttribute(12);  // the copy's attribute is kept
        EXPECT_TRUE(binder.BindNext(*copy));
        got.emplace_back(copy->SourceId(), copy->Channel(), copy->Attribute(), copy->ValueFlags());
    }
    EXPECT_EQ(got, (std::vector<std::tuple<uint16_t, uint16_t, uint8_t, uint16_t>>{
                       {3, 8, 12, 1}, {3, 9, 12, 0}, {3, 5, 12, 0}, {3, 5, 12, 0}}));

    // An anchor channel missing from the list starts at the list's head.
    CAutoBinder fromStart = CAutoBinder::ByChannels({3, 99, 0, 0}, Channels({{2, 0}, {5, 0}}));
    auto copy = Bound(3, 99, 0);
    fromStart.BindNext(*copy);
    EXPECT_EQ(copy->Channel(), 2);
    // No list from the server: the copies keep the anchor's binding.
    CAutoBinder none = CAutoBinder::ByChannels(anchor, std::nullopt);
    auto untouched = Bound(3, 5, 7);
    EXPECT_FALSE(none.BindNext(*untouched));
    EXPECT_EQ(untouched->Channel(), 5);
}

TEST(AutoBinding, ByAttributesMovesTheCommandsOnlyWhenTheyFollowTheForm) {
    std::vector<AttributeRec> attributes(4);
    for (uint32_t i = 0; i < 4; ++i) attributes[i].code = 20 + i;
    CAutoBinder binder = CAutoBinder::ByAttributes({1, 10, 21, 0}, attributes);

    // A copy whose command writes its own channel: the command follows.
    auto own = Bound(1, 10, 21);
    auto ownList = std::make_unique<CCommandList>();
    auto send = std::make_unique<CSendValueCommand>();
    send->SetSourceId(1);
    send->SetChannel(10);
    send->SetAttribute(21);
    CSendValueCommand* ownCommand = send.get();
    ownList->Append(std::move(send));
    own->SetCommands(std::move(ownList));
    ASSERT_TRUE(binder.BindNext(*own));
    EXPECT_EQ(own->Attribute(), 22);
    EXPECT_EQ(ownCommand->Attribute(), 22);

    // A copy whose command writes another channel: only its attribute.
    auto other = Bound(1, 10, 21);
    auto otherList = std::make_unique<CCommandList>();
    auto elsewhere = std::make_unique<CSendValueCommand>();
    elsewhere->SetSourceId(1);
    elsewhere->SetChannel(11);
    elsewhere->SetAttribute(21);
    CSendValueCommand* otherCommand = elsewhere.get();
    otherList->Append(std::move(elsewhere));
    other->SetCommands(std::move(otherList));
    ASSERT_TRUE(binder.BindNext(*other));
    EXPECT_EQ(other->Attribute(), 23);
    EXPECT_EQ(otherCommand->Channel(), 11);
    EXPECT_EQ(otherCommand->Attribute(), 21);

    // The list is used up: the binding stops for good.
    auto last = Bound(1, 10, 21);
    EXPECT_FALSE(binder.BindNext(*last));
    EXPECT_EQ(last->Attribute(), 21);
    EXPECT_TRUE(binder.Stopped());
}

// ----- the frame's table -----

TEST(LayoutCommandRules, EnabledByTheSelectionCountOutsideEmulation) {
    struct Case {
        uint32_t id;
        int enoughFrom;
    } cases[] = {{32882, 2}, {32887, 2}, {32899, 2}, {32894, 3},
                 {32895, 3}, {32903, 1}, {32904, 1}, {32906, 1}};
    for (const Case& c : cases) {
        const LayoutCommand* command = FindLayoutCommand(c.id);
        ASSERT_NE(command, nullptr) << c.id;
        EXPECT_FALSE(IsLayoutCommandEnabled(*command, true, false, c.enoughFrom - 1)) << c.id;
        EXPECT_TRUE(IsLayoutCommandEnabled(*command, true, false, c.enoughFrom)) << c.id;
        EXPECT_FALSE(IsLayoutCommandEnabled(*command, true, true, 10)) << c.id;
        EXPECT_FALSE(IsLayoutCommandEnabled(*command, false, false, 10)) << c.id;
    }
    EXPECT_EQ(LayoutCommands().size(), 14u);
    EXPECT_EQ(FindLayoutCommand(32900), nullptr);
    EXPECT_EQ(FindLayoutCommand(32898)->code, kSameHeight);
}

// ----- the dialog -----

TEST(CloneDialog, OkTakesTheCountsAndARefusedCountCancelsWithABeep) {
    ScriptedPrompts prompts;
    CCloneDlg dialog(&prompts);
    EXPECT_EQ(dialog.columns, 2);
    EXPECT_EQ(dialog.rows, 1);
    dialog.autoBindingAllowed = true;
    EXPECT_TRUE(dialog.OnOK(" 3 ", "1,200", "4", "0", 2, true));
    EXPECT_EQ(dialog.columns, 3);
    EXPECT_EQ(dialog.rows, 1200);
    EXPECT_EQ(dialog.horizontalSpace, 4);
    EXPECT_EQ(dialog.autoBindingMode, 2);
    EXPECT_TRUE(dialog.up);
    EXPECT_EQ(prompts.Beeps(), 0);

    for (const char* rows : {"two", "", "0", "32768", "-1", "99999999999999999999"}) {
        CCloneDlg refused(&prompts);
        EXPECT_FALSE(refused.OnOK("2", QString::fromLatin1(rows), "0", "0", 0, false)) << rows;
        EXPECT_EQ(refused.rows, 1) << rows;
    }
    EXPECT_EQ(prompts.Beeps(), 6);
    EXPECT_FALSE(dialog.OnOK("2", "1", "x", "0", 0, false));

    // A mode that cannot be chosen is none.
    CCloneDlg block(&prompts);
    block.autoBindingAllowed = true;
    block.byChannelsAllowed = false;
    EXPECT_FALSE(block.ModeEnabled(1));
    EXPECT_TRUE(block.ModeEnabled(2));
    ASSERT_TRUE(block.OnOK("2", "1", "0", "0", 1, false));
    EXPECT_EQ(block.autoBindingMode, 0);
    CCloneDlg single(&prompts);
    EXPECT_FALSE(single.ModeEnabled(2));
}

TEST(CloneDialog, TheWidgetShowsTheStateAndHandsBackWhatWasTyped) {
    EnsureApp();
    CCloneDlg dialog;
    dialog.autoBindingAllowed = true;
    dialog.byChannelsAllowed = false;
    dialog.autoBindingMode = 2;  // not kept: the dialog opens on "None"
    QTimer timer;
    bool seen = false;
    WhenModal(timer, [&](QWidget* w) {
        auto* widget = qobject_cast<CCloneDlgWidget*>(w);
        ASSERT_NE(widget, nullptr);
        seen = true;
        EXPECT_EQ(widget->windowTitle(), QStringLiteral("Clone"));
        EXPECT_EQ(widget->Columns()->value(), 2);
        EXPECT_EQ(widget->Rows()->minimum(), 1);
        EXPECT_EQ(widget->Rows()->maximum(), 0x7FFF);
        EXPECT_TRUE(widget->ModeButton(0)->isChecked());
        EXPECT_FALSE(widget->ModeButton(1)->isEnabled());
        EXPECT_TRUE(widget->ModeButton(2)->isEnabled());
        EXPECT_TRUE(widget->DownButton()->isChecked());
        widget->Columns()->setValue(4);
        widget->Rows()->setValue(3);
        widget->VerticalSpace()->setValue(6);
        widget->UpButton()->click();
        widget->ModeButton(2)->click();
        ClickButton(widget, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(dialog.ExecWidget(nullptr));
    EXPECT_TRUE(seen);
    EXPECT_EQ(dialog.columns, 4);
    EXPECT_EQ(dialog.rows, 3);
    EXPECT_EQ(dialog.verticalSpace, 6);
    EXPECT_TRUE(dialog.up);
    EXPECT_EQ(dialog.autoBindingMode, 2);

    // Rows the spin cannot read: the dialog closes as cancelled.
    ScriptedPrompts prompts;
    CCloneDlg refused(&prompts);
    QTimer second;
    WhenModal(second, [&](QWidget* w) {
        auto* widget = qobject_cast<CCloneDlgWidget*>(w);
        ASSERT_NE(widget, nullptr);
        QLineEdit* edit = widget->Rows()->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->clear();
        ClickButton(widget, QDialogButtonBox::Ok);
    });
    EXPECT_FALSE(refused.ExecWidget(nullptr));
    EXPECT_EQ(prompts.Beeps(), 1);
}

// ----- a real view -----

constexpr WindowId kViewId = 0xE901;
constexpr int kW = 400, kH = 300;

class AlignViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        m_ctx = std::make_unique<CSvItemContext>(m_state);
        m_node.SetSize(kW, kH);
        auto palette = std::make_shared<CPalette>();
        palette->colors.assign(256, RGB(0, 0, 0));
        m_node.SetPalette(palette);
        m_screen = std::make_unique<CScreen>(m_ctx.get());
        m_screen->SetNode(&m_node);
        m_view = std::make_unique<CSvView>(kViewId, m_ctx->DrawingKit());
        m_ctx->SetViewLookup([this](WindowId id) { return id == kViewId ? m_view.get() : nullptr; },
                             [] { return kViewId; });
        CSvView::EditServices s;
        s.state = &m_state;
        s.copyList = &m_copies;
        m_view->SetEditServices(std::move(s));
        m_view->SetPrintSettings(&m_prompts, {}, true);
        m_view->resize(kW + 40, kH + 40);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->SetScreen(&m_node, m_screen.get());
    }
    void TearDown() override {
        m_view->SetScreen(nullptr, nullptr);
        m_ctx->SetViewLookup({}, {});
        m_view.reset();
        m_screen.reset();
    }

    CObjectCtl& Root() { return m_screen->Root(); }
    CSkvItem* AddRect(const CRect& r) {
        auto f = std::make_unique<CRectItem>(m_ctx.get());
        f->SetItemRect(r);
        f->SetOwnerWnd(kViewId);
        return Root().AddChild(std::move(f), true);
    }
    // A form whose rectangle is its item rectangle (no pen around it).
    CSkvItem* AddCtl(const CRect& r) {
        auto f = std::make_unique<CCtl>(m_ctx.get());
        f->SetItemRect(r);
        f->SetOwnerWnd(kViewId);
        return Root().AddChild(std::move(f), false, m_screen.get());
    }
    // Selected in this order: the first is the anchor.
    void Select(std::initializer_list<CSkvItem*> forms) {
        m_view->ClearSelection(false);
        for (CSkvItem* f : forms) {
            f->SetEditState(CSkvItem::kEditSelected);
            m_view->AddToSelection(f);
        }
        m_view->OnSelectionChanged(false, true);
    }
    QByteArray Bytes() {
        BinaryWriter w;
        Root().WriteBody(w, false);
        return w.Take();
    }
    int Steps() const { return m_screen->UndoList().Count(); }
    // The next Clone dialog is answered with these texts.
    void AnswerClone(QString columns, QString rows, QString h = "0", QString v = "0",
                     bool up = false) {
        m_prompts.OnDialog("CCloneDlg", [=](IModalDialog& d) {
            auto& clone = static_cast<CCloneDlg&>(d);
            clone.OnInitDialog();
            return clone.OnOK(columns, rows, h, v, 0, up);
        });
    }

    CSvAppState m_state;
    std::unique_ptr<CSvItemContext> m_ctx;
    CNode m_node;
    std::unique_ptr<CScreen> m_screen;
    std::unique_ptr<CSvView> m_view;
    CCopyList m_copies;
    ScriptedPrompts m_prompts;
};

TEST_F(AlignViewTest, AlignIsOneUndoStepAndNoneWhenNothingMoves) {
    CSkvItem* b = AddCtl({50, 50, 80, 70});
    CSkvItem* a = AddCtl({100, 100, 200, 160});
    CSkvItem* c = AddCtl({140, 20, 120, 40});  // drawn right to left
    const QByteArray start = Bytes();
    Select({a, b, c});
    ASSERT_EQ(m_view->Selection().Anchor(), a);

    m_view->AlignSelection(kAlignLeft);
    EXPECT_TRUE(SameRect(a->ItemRect(), {100, 100, 200, 160}));
    EXPECT_TRUE(SameRect(b->ItemRect(), {100, 50, 130, 70}));
    EXPECT_TRUE(SameRect(c->ItemRect(), {120, 20, 100, 40}));
    EXPECT_EQ(Steps(), 1);
    EXPECT_TRUE(m_node.IsModified());
    // The tracker's bounds follow the forms.
    EXPECT_TRUE(SameRect(m_view->SelectionBounds(), {100, 20, 200, 160}));
    m_view->AlignSelection(kAlignLeft);
    EXPECT_EQ(Steps(), 1);

    m_view->AlignSelection(kSameHeight);
    EXPECT_TRUE(SameRect(b->ItemRect(), {100, 50, 130, 110}));
    EXPECT_TRUE(SameRect(c->ItemRect(), {120, 20, 100, 80}));
    EXPECT_EQ(Steps(), 2);
    m_view->Undo();
    m_view->Undo();
    EXPECT_EQ(Bytes(), start);

    // Without an anchor nothing happens.
    m_view->ClearSelection(false);
    m_view->AlignSelection(kAlignRight);
    EXPECT_EQ(m_screen->UndoList().DoneCount(), 0);
}

TEST_F(AlignViewTest, CentringAndSpacingRecordNoStepWhenThereIsNothingToDo) {
    // The screen's lists hold p, q, r; across the screen they lie p, r, q.
    CSkvItem* p = AddCtl({10, 50, 30, 70});
    CSkvItem* q = AddCtl({175, 10, 225, 30});
    CSkvItem* r = AddCtl({100, 100, 110, 110});
    Select({q});
    m_view->CenterSelection(kCenterHorizontal);  // centred already
    EXPECT_EQ(Steps(), 0);
    m_view->CenterSelection(kCenterVertical);
    EXPECT_TRUE(SameRect(q->ItemRect(), {175, 140, 225, 160}));
    EXPECT_EQ(Steps(), 1);

    // Spaced in the lists' order, whichever form was clicked first: q comes
    // to lie between p and r, 10 from each.
    Select({r, q, p});
    m_view->SpaceSelectionEvenly(kSpaceAcross);
    EXPECT_EQ(Steps(), 2);
    EXPECT_TRUE(SameRect(p->ItemRect(), {10, 50, 30, 70}));
    EXPECT_TRUE(SameRect(q->ItemRect(), {40, 140, 90, 160}));
    EXPECT_TRUE(SameRect(r->ItemRect(), {100, 100, 110, 110}));
    m_view->SpaceSelectionEvenly(kSpaceAcross);
    EXPECT_EQ(Steps(), 2);
}

TEST_F(AlignViewTest, CloneMakesTheCopiesAsOneStepAndBeepsWhenNoneFits) {
    CSkvItem* a = AddRect({10, 250, 60, 280});
    const QByteArray start = Bytes();
    Select({a});
    AnswerClone("3", "1", "5");
    ASSERT_TRUE(m_view->CloneSelection(nullptr));
    ASSERT_EQ(Root().StaticChildren().size(), 3u);
    EXPECT_TRUE(SameRect(Root().StaticChildren()[1]->ItemRect(), {65, 250, 115, 280}));
    EXPECT_TRUE(SameRect(Root().StaticChildren()[2]->ItemRect(), {120, 250, 170, 280}));
    // The copies join the selection; the anchor stays.
    EXPECT_EQ(m_view->Selection().Count(), 3);
    EXPECT_EQ(m_view->Selection().Anchor(), a);
    EXPECT_EQ(Root().StaticChildren()[2]->EditState(), CSkvItem::kEditSelected);
    EXPECT_EQ(Steps(), 1);
    EXPECT_TRUE(m_node.IsModified());
    m_view->Undo();
    EXPECT_EQ(Bytes(), start);

    // Up from near the top: nothing fits, a beep and no step.
    Select({a});
    AnswerClone("1", "2", "0", "0", true);
    EXPECT_FALSE(m_view->CloneSelection(nullptr));
    EXPECT_EQ(m_prompts.Beeps(), 1);
    EXPECT_EQ(m_screen->UndoList().DoneCount(), 0);
    // Cancelled, or a count the spin cannot read: nothing at all.
    m_prompts.OnDialog("CCloneDlg", [](IModalDialog&) { return false; });
    EXPECT_FALSE(m_view->CloneSelection(nullptr));
    AnswerClone("2", "lots");
    EXPECT_FALSE(m_view->CloneSelection(nullptr));
    EXPECT_EQ(Root().StaticChildren().size(), 1u);
    EXPECT_EQ(m_prompts.Beeps(), 2);
}

// A form that cannot be copied.
class UncopiableCtl : public CCtl {
public:
    using CCtl::CCtl;
    std::unique_ptr<CSkvItem> Clone() const override { return nullptr; }
};

TEST_F(AlignViewTest, AFormThatCannotBeCopiedTakesTheWholeCloneBack) {
    CSkvItem* a = AddRect({10, 250, 60, 280});
    auto f = std::make_unique<UncopiableCtl>(m_ctx.get());
    f->SetItemRect({20, 200, 30, 210});
    CSkvItem* b = Root().AddChild(std::move(f), false, m_screen.get());
    const QByteArray start = Bytes();
    Select({a, b});
    AnswerClone("3", "1");
    EXPECT_FALSE(m_view->CloneSelection(nullptr));
    EXPECT_EQ(Bytes(), start);
    EXPECT_EQ(m_view->Selection().Count(), 2);
    EXPECT_EQ(Steps(), 0);
    EXPECT_EQ(m_prompts.Beeps(), 0);
    EXPECT_FALSE(m_node.IsModified());
}

TEST_F(AlignViewTest, PensKeepTheirWidthAndAThickOneNeverTurnsAFormOver) {
    CSkvItem* anchor = AddRect({10, 10, 12, 20});  // pen 1: outline 9..13
    auto thick = std::make_unique<CRectItem>(m_ctx.get());
    thick->SetItemRect({50, 10, 80, 20});
    thick->SetLineWidth(9);  // outline 45..85
    CSkvItem* b = Root().AddChild(std::move(thick), true);
    CSkvItem* c = AddRect({100, 10, 140, 20});
    Select({anchor, b, c});
    m_view->AlignSelection(kSameWidth);
    EXPECT_TRUE(SameRect(c->ItemRect(), {100, 10, 102, 20}));
    // Four pixels of outline leave no room inside a pen of 9: the form
    // narrows to its outline's middle.
    EXPECT_EQ(b->ItemRect().left, 47);
    EXPECT_EQ(b->ItemRect().right, 47);
    // A vertical stroke made wider stays upright in its outline's middle.
    CSkvItem* stroke = AddRect({200, 10, 200, 40});  // outline 199..201
    Select({c, stroke});
    m_view->AlignSelection(kSameWidth);  // c's outline is 4 wide: 99..103
    EXPECT_EQ(stroke->ItemRect().left, stroke->ItemRect().right);
    EXPECT_EQ(stroke->ItemRect().left, 201);
}

TEST_F(AlignViewTest, TheDialogOffersAutoBindingForOneBoundFormOnly) {
    auto ctl = std::make_unique<CCtl>(m_ctx.get());
    ctl->SetItemRect({10, 10, 40, 30});
    CSkvItem* bound = Root().AddChild(std::move(ctl), false, m_screen.get());
    CSkvItem* rect = AddRect({100, 100, 120, 120});
    CScreen block(m_ctx.get());
    block.SetKind(CScreen::kKindBlock);
    struct Case {
        std::vector<CSkvItem*> selected;
        const CScreen* tree;
        bool allowed, byChannels;
    } cases[] = {
        {{bound}, m_screen.get(), true, true},
        {{bound}, &block, true, false},
        {{bound}, nullptr, true, false},
        {{rect}, m_screen.get(), false, true},
        {{bound, rect}, m_screen.get(), false, true},
    };
    for (const Case& c : cases) {
        m_view->ClearSelection(false);
        for (CSkvItem* f : c.selected) m_view->AddToSelection(f);
        m_view->OnSelectionChanged(false, true);
        bool allowed = false, byChannels = false;
        m_prompts.OnDialog("CCloneDlg", [&](IModalDialog& d) {
            auto& clone = static_cast<CCloneDlg&>(d);
            allowed = clone.autoBindingAllowed;
            byChannels = clone.ModeEnabled(1);
            return false;
        });
        m_view->CloneSelection(c.tree);
        EXPECT_EQ(allowed, c.allowed) << c.selected.size();
        EXPECT_EQ(byChannels, c.allowed && c.byChannels) << c.selected.size();
    }
}

// ----- the running editor -----

class AlignEditorTest : public ::testing::Test {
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
        m_node->SetModified(false);
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        m_view->setFocus();
    }
    void TearDown() override { m_app.reset(); }

    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }
    QPoint At(int x, int y) const {
        const ScreenMapping map = m_view->Mapping();
        return QPoint(x - map.scrollX, map.screenHeight - y - map.scrollY);
    }
    QByteArray Bytes() {
        BinaryWriter w;
        m_screen->Root().WriteBody(w, false);
        return w.Take();
    }
    // A rectangle on a free part of the screen, drawn last.
    CSkvItem* AddRect(const CRect& r) {
        auto f = std::make_unique<CRectItem>(&m_screen->Root().Context());
        f->SetItemRect(r);
        f->SetOwnerWnd(m_view->Id());
        return m_screen->Root().AddChild(std::move(f), true);
    }
    bool Enabled(CommandId id) { return m_app->Router().Update(id).Enabled(); }
    QImage Shown() {
        return m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    CNode* m_node = nullptr;
    CScreen* m_screen = nullptr;
    CSvView* m_view = nullptr;
};

TEST_F(AlignEditorTest, FormsSelectedWithTheMouseAlignFromTheMenuAndCtrlZPutsThemBack) {
    CSkvItem* a = AddRect({620, 500, 700, 540});
    CSkvItem* b = AddRect({650, 420, 690, 450});
    m_view->RedrawImage();
    const QByteArray start = Bytes();

    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, At(620, 520));
    EXPECT_FALSE(Enabled(32882));  // Left needs two forms
    EXPECT_TRUE(Enabled(32906));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ShiftModifier, At(650, 435));
    ASSERT_EQ(m_view->Selection().Count(), 2);
    ASSERT_EQ(m_view->Selection().Anchor(), a);
    EXPECT_TRUE(Enabled(32882));
    EXPECT_FALSE(Enabled(32894));  // spacing needs three

    // Inside where b goes, outside where it was.
    const QPoint spot = At(630, 435);
    const QRgb empty = Shown().pixel(spot);
    m_app->Router().Dispatch(32882);
    EXPECT_TRUE(SameRect(b->ItemRect(), {620, 420, 660, 450}));
    EXPECT_TRUE(SameRect(a->ItemRect(), {620, 500, 700, 540}));
    EXPECT_TRUE(m_node->IsModified());
    const QRgb covered = Shown().pixel(spot);
    EXPECT_NE(covered, empty);
    // Same size from the service toolbar's button, pens included.
    auto* service = Frame().findChild<QToolBar*>(QStringLiteral("toolbar-3130"));
    ASSERT_NE(service, nullptr);
    QAction* sameSize = Frame().Actions()->Find(32899);
    ASSERT_NE(sameSize, nullptr);
    EXPECT_TRUE(service->actions().contains(sameSize));
    Frame().Actions()->UpdateAll();
    ASSERT_TRUE(sameSize->isEnabled());
    sameSize->trigger();
    RECT ra, rb;
    a->GetRect(ra);
    b->GetRect(rb);
    EXPECT_EQ(CRect(rb).Width(), CRect(ra).Width());
    EXPECT_EQ(CRect(rb).Height(), CRect(ra).Height());
    EXPECT_EQ(rb.left, ra.left);

    Frame().Actions()->UpdateAll();
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(SameRect(b->ItemRect(), {620, 420, 660, 450}));
    for (int i = 0; i < 200 && Frame().IsUndoGuardSet(); ++i) QTest::qWait(5);
    ASSERT_FALSE(Frame().IsUndoGuardSet());
    Frame().Actions()->UpdateAll();
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Bytes(), start);
    EXPECT_EQ(Shown().pixel(spot), empty);

    // In emulation the family is off.
    m_app->State().emulation = true;
    EXPECT_FALSE(Enabled(32906));
    m_app->State().emulation = false;
}

TEST_F(AlignEditorTest, CopiesOfABoundFormTakeTheNextChannelsOfItsObject) {
    ASSERT_TRUE(m_app->State().channelBaseLoaded);
    auto f = std::make_unique<CCtl>(&m_screen->Root().Context());
    f->SetItemRect({600, 500, 620, 520});
    f->SetBinding({1, 10, 0, 0}, false);  // "Boiler": channels 10 and 11
    CCtl* anchor = static_cast<CCtl*>(m_screen->Root().AddChild(std::move(f), false, m_screen));
    m_view->OwnScreenForms();
    m_view->SelectForm(anchor);
    m_prompts.OnDialog("CCloneDlg", [](IModalDialog& d) {
        auto& clone = static_cast<CCloneDlg&>(d);
        clone.OnInitDialog();
        return clone.OnOK("4", "1", "2", "0", CAutoBinder::kByChannels, false);
    });
    const size_t before = m_screen->Root().DynamicChildren().size();
    m_app->Router().Dispatch(32906);
    const auto& list = m_screen->Root().DynamicChildren();
    ASSERT_EQ(list.size(), before + 3);
    std::vector<uint16_t> channels;
    std::vector<int32_t> ids;
    for (size_t i = before; i < list.size(); ++i) {
        auto* copy = dynamic_cast<CCtl*>(list[i].get());
        ASSERT_NE(copy, nullptr);
        channels.push_back(copy->Channel());
        ids.push_back(copy->ItemId());
        EXPECT_EQ(copy->SourceId(), 1);
        EXPECT_EQ(copy->ItemRect().left, 600 + 22 * int(i - before + 1));
    }
    // 11 follows 10 in the object's list; then the anchor's own channel.
    EXPECT_EQ(channels, (std::vector<uint16_t>{11, 10, 10}));
    EXPECT_EQ(dynamic_cast<CCtl*>(list[before].get())->ValueFlags(), kChannelDiscrete);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), anchor->ItemId()), 0);
}

}  // namespace
