// Picking controlled forms on a real screen view under the offscreen
// platform: clicks choose and un-choose forms, each chosen form is marked on
// the view, and OK, Flush and Cancel hand back the choice, nothing, or
// leave the targets alone.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "../blocks/widgettest.h"
#include "items/rectitem.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/screen.h"
#include "shell/appstate.h"
#include "shell/controlleditemsdlg.h"
#include "shell/svitemcontext.h"
#include "shell/svview.h"

namespace {

// Drives the pick dialog owned by a live view through mouse and button clicks and compares
// pictures of the viewport. The fixture builds context, node, screen and view, adds three dynamic
// forms and a static one, and stands in for the frame with hooks that keep the tool and the style
// bar state in members. Start opens a pick whose callback records what is handed back, ClickOn and
// Press act on it, and Shown with RingChanges detects the marks. The view has to be exposed before
// it gets its screen, and TearDown detaches the screen before destroying either.
constexpr WindowId kViewId = 31;
constexpr int kW = 400;
constexpr int kH = 300;

class ControlledItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        m_ctx = std::make_unique<CSvItemContext>(m_state);
        m_node.SetSize(kW, kH);
        auto palette = std::make_shared<CPalette>();
        palette->colors.assign(256, RGB(0, 0, 0));
        palette->colors[0] = RGB(192, 192, 192);
        m_node.SetPalette(palette);
        m_screen = std::make_unique<CScreen>(m_ctx.get());
        m_screen->SetNode(&m_node);
        m_view = std::make_unique<CSvView>(kViewId, m_ctx->DrawingKit());
        // The lookup captures the fixture and hands out a raw view pointer, so TearDown clears it
        // before the view is destroyed.
        m_ctx->SetViewLookup([this](WindowId id) { return id == kViewId ? m_view.get() : nullptr; },
                             [] { return kViewId; });
        // The 40 spare pixels each way leave room for the whole 400 x 300 screen, so the forms can
        // be clicked without scrolling first.
        m_view->resize(kW + 40, kH + 40);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->SetScreen(&m_node, m_screen.get());

        pump = AddCtl(CRect(20, 20, 60, 60));
        valve = AddCtl(CRect(100, 20, 140, 60));
        tank = AddCtl(CRect(200, 20, 240, 60));
        auto box = std::make_unique<CRectItem>(m_ctx.get());
        box->SetItemRect(CRect(20, 200, 80, 260));
        box->SetOwnerWnd(kViewId);
        label = m_screen->Root().AddChild(std::move(box), true);
        m_view->RedrawImage();

        Dialog().SetPrompts(&m_prompts);
        // The hooks read and write m_tool and m_styleBarEnabled, which lets the tests see what the
        // pick changes and what it restores.
        Dialog().SetFrameHooks({[this] { return m_tool; }, [this](int t) { m_tool = t; },
                                [this](bool on) { m_styleBarEnabled = on; }});
    }
    void TearDown() override {
        // The view lets go of the node and screen while both still exist; the view is then
        // destroyed before the screen it showed.
        m_view->SetScreen(nullptr, nullptr);
        m_ctx->SetViewLookup({}, {});
        m_view.reset();
        m_screen.reset();
    }

    // The root takes ownership, so the returned pointer is valid only until the form is removed or
    // the screen is destroyed.
    CCtl* AddCtl(const CRect& r) {
        auto f = std::make_unique<CCtl>(m_ctx.get());
        f->SetItemRect(r);
        f->SetItemId(m_screen->NewItemId());
        f->SetOwnerWnd(kViewId);
        return static_cast<CCtl*>(m_screen->Root().AddChild(std::move(f), false));
    }
    // The dialog belongs to the view, so this may only be called while m_view exists.
    CControlledItemsDlg& Dialog() { return m_view->ControlledItems(); }
    // Starts a pick whose answers land in handed (and count in calls).
    void Start(std::vector<CSkvItem*> current = {}, bool single = false) {
        CControlledItemsDlg::PickRequest r;
        r.targetKind = CControlledItemsDlg::kTargetFreeForm;
        r.current = std::move(current);
        r.singleForm = single;
        // The callback copies the list into the fixture, and calls tells a hand-back of an empty
        // list apart from no hand-back at all.
        r.done = [this](uint8_t kind, const std::vector<CSkvItem*>& chosen) {
            ++calls;
            handedKind = kind;
            handed = chosen;
        };
        // The same command ends a pick that is already open, so Start expects none to be running.
        Dialog().TogglePick(std::move(r));
        ASSERT_NE(Dialog().Window(), nullptr);
    }
    // A click on the left edge of a form's screen rectangle (editing hits
    // the outline).
    void ClickOn(const CRect& r) {
        // Screen y grows upwards and client y downwards, hence the subtraction from kH. With no
        // scrolling the pump (20, 20, 60, 60) is clicked at x 20, y 300 - 40 = 260.
        const QPoint at(r.left - m_view->horizontalScrollBar()->value(),
                        kH - (r.top + r.bottom) / 2 - m_view->verticalScrollBar()->value());
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, at);
    }
    void Press(const char* button) {
        QWidget* window = Dialog().Window();
        ASSERT_NE(window, nullptr);
        window->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }
    QImage Shown() {
        return m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The pixels of a one-pixel ring just outside a client rectangle that
    // differ between two pictures.
    static int RingChanges(const QImage& a, const QImage& b, const QRect& r) {
        // Only the rows above and below the rectangle are compared, and points outside either
        // picture are skipped. A rectangle 40 pixels wide gives rows of 43 pixels, so at most 86
        // changes.
        int n = 0;
        const QRect ring = r.adjusted(-2, -2, 1, 1);
        for (int x = ring.left(); x <= ring.right(); ++x)
            for (int y : {ring.top(), ring.bottom()})
                if (a.valid(x, y) && b.valid(x, y)) n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }
    QRect ClientOf(const CSkvItem* f) const {
        return m_view->Mapping().ScreenToClient(f->ItemRect());
    }

    CSvAppState m_state;
    std::unique_ptr<CSvItemContext> m_ctx;
    CNode m_node;
    std::unique_ptr<CScreen> m_screen;
    std::unique_ptr<CSvView> m_view;
    ScriptedPrompts m_prompts;
    // An arbitrary starting tool; the tests expect this same number back once a pick has ended.
    int m_tool = 139;
    bool m_styleBarEnabled = true;

    CCtl* pump = nullptr;
    CCtl* valve = nullptr;
    CCtl* tank = nullptr;
    CSkvItem* label = nullptr;
    int calls = 0;
    uint8_t handedKind = 255;
    std::vector<CSkvItem*> handed;
};

TEST_F(ControlledItemsTest, TwoFormsClickedAndOkAreHandedBack) {
    Start();
    EXPECT_EQ(m_view->MouseMode(), CSvView::kModePick);
    EXPECT_EQ(m_tool, CControlledItemsDlg::kNoTool);
    EXPECT_FALSE(m_styleBarEnabled);
    EXPECT_TRUE(Dialog().Window()->isVisible());
    EXPECT_EQ(Dialog().Window()->windowTitle(), QStringLiteral("Select Controlled Items"));

    // Taken after the pick has opened, so that later differences come from the clicks and not from
    // entering the pick mode.
    const QImage before = Shown();
    ClickOn(valve->ItemRect());
    ClickOn(pump->ItemRect());
    EXPECT_EQ(valve->EditState(), CSkvItem::kEditSelected);
    // Each chosen form is marked on the view.
    const QImage marked = Shown();
    EXPECT_GT(RingChanges(before, marked, ClientOf(valve)), 8);
    EXPECT_GT(RingChanges(before, marked, ClientOf(pump)), 8);
    // The tank was not clicked, so not one pixel around it may change.
    EXPECT_EQ(RingChanges(before, marked, ClientOf(tank)), 0);

    Press("ok");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handedKind, CControlledItemsDlg::kTargetFreeForm);
    // The list keeps the order of the clicks, valve before pump, not the order in the screen.
    EXPECT_EQ(handed, (std::vector<CSkvItem*>{valve, pump}));
    EXPECT_EQ(Dialog().Window(), nullptr);
    EXPECT_EQ(m_view->MouseMode(), CSvView::kModeSelect);
    EXPECT_EQ(m_tool, 139);
    EXPECT_TRUE(m_styleBarEnabled);
    EXPECT_EQ(valve->EditState(), CSkvItem::kEditIdle);
    // The marks are gone with the pick.
    EXPECT_EQ(RingChanges(before, Shown(), ClientOf(valve)), 0);
}

TEST_F(ControlledItemsTest, FlushHandsBackAnEmptyListAndCancelNothing) {
    Start({tank});
    EXPECT_EQ(Dialog().Chosen(), (std::vector<CSkvItem*>{tank}));
    ClickOn(pump->ItemRect());
    Press("flush");
    // The list starts out empty, so only the count proves that Flush really called back.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(tank->EditState(), CSkvItem::kEditIdle);
    EXPECT_EQ(Dialog().Window(), nullptr);

    Start({tank});
    ClickOn(pump->ItemRect());
    Press("cancel");
    // The count is still the one from the Flush above; Cancel must not add to it.
    EXPECT_EQ(calls, 1);  // the targets stay as they were
    EXPECT_EQ(pump->EditState(), CSkvItem::kEditIdle);
    EXPECT_EQ(m_view->MouseMode(), CSvView::kModeSelect);
    EXPECT_EQ(m_tool, 139);
}

TEST_F(ControlledItemsTest, ClicksTakeBackChosenFormsAndRefuseStaticOnes) {
    Start({pump, valve});
    ClickOn(label->ItemRect());  // a static form only beeps
    EXPECT_EQ(m_prompts.Beeps(), 1);
    ClickOn(pump->ItemRect());  // chosen: taken back
    EXPECT_EQ(Dialog().Chosen(), (std::vector<CSkvItem*>{valve}));
    ASSERT_EQ(Dialog().Trackers().size(), 1u);
    // Trackers hold screen rectangles, comparable directly with the form's own rectangle.
    EXPECT_EQ(Dialog().Trackers()[0], valve->ItemRect());
    EXPECT_EQ(pump->EditState(), CSkvItem::kEditIdle);

    // The pick command again ends the pick without handing anything back.
    Dialog().TogglePick({});
    EXPECT_EQ(Dialog().Window(), nullptr);
    EXPECT_EQ(valve->EditState(), CSkvItem::kEditIdle);
    EXPECT_EQ(calls, 0);
}

TEST_F(ControlledItemsTest, ARelinkingFormTakesOneFormOnly) {
    Start({}, true);
    ClickOn(pump->ItemRect());
    ClickOn(valve->ItemRect());
    // The refused second click neither replaces the first form nor clears it.
    EXPECT_EQ(Dialog().Chosen(), (std::vector<CSkvItem*>{pump}));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("Only 1 control can be rebinded!"));
    EXPECT_EQ(m_prompts.ShownMessages()[0].caption, QStringLiteral("Notice"));
}

TEST_F(ControlledItemsTest, MarksFollowTheFormsWhenTheViewScrolls) {
    // At half size the view is at most 200 pixels wide, so the tank at x 200 starts beyond its
    // right edge.
    m_view->resize(kW / 2, kH / 2);
    QScrollBar* vertical = m_view->verticalScrollBar();
    vertical->setValue(vertical->maximum());  // the forms' row in sight
    Start({tank});
    const QImage before = Shown();
    m_view->horizontalScrollBar()->setValue(80);
    // Stops here if the scroll range is too short for 80, since the position worked out below
    // depends on it.
    ASSERT_EQ(m_view->horizontalScrollBar()->value(), 80);
    const QImage scrolled = Shown();
    // The tank (x 200..240) is now at client x 120..160, still marked.
    const QRect now = ClientOf(tank);
    EXPECT_EQ(now.left(), 120);
    EXPECT_GT(RingChanges(before, scrolled, now), 8);
}

TEST_F(ControlledItemsTest, ThePickEndsWhenTheViewShowsAnotherScreen) {
    Start({pump});
    m_view->SetScreen(nullptr, nullptr);
    EXPECT_EQ(Dialog().Window(), nullptr);
    EXPECT_TRUE(Dialog().Chosen().empty());
    EXPECT_EQ(pump->EditState(), CSkvItem::kEditIdle);
    // Losing the screen acts like a cancel: the forms go idle and the tool returns, but nothing is
    // handed back.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(m_tool, 139);
}

TEST_F(ControlledItemsTest, AFormDeletedDuringThePickIsNotHandedBack) {
    Start({pump, valve});
    // The returned pointer is dropped at once, which destroys the form; pump dangles from here on
    // and must not be used again.
    m_screen->Root().RemoveChild(pump);  // gone with its unique_ptr
    Press("ok");
    EXPECT_EQ(handed, (std::vector<CSkvItem*>{valve}));
}

}  // namespace
