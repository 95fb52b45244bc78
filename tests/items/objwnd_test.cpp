// A windowed Object and its local window as the Object drives it through
// the item context: making it in a view, moving, showing and removing it,
// placing the Object, its children drawn and hit in the window, and the
// Object printed with its caption bar.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSet>
#include <map>

#include "fakeforms.h"
#include "fakeitemcontext.h"
#include "items/ellipseitem.h"
#include "items/lineitem.h"
#include "items/localwindows.h"
#include "items/objectctl.h"
#include "items/rectitem.h"
#include "platform/core/winstyle.h"
#include "platform/gdi/painterdc.h"

namespace {

// Local windows as records: what was asked of each.
class FakeLocalWindows : public ILocalWindows {
public:
    struct Window {
        WindowId parent = 0;
        CObjectCtl* object = nullptr;
        bool visible = false;
        bool minimized = false;
        bool enabled = true;
        int updates = 0;
        int raised = 0;
        std::optional<CRect> movedTo;
        std::vector<LocalWindowShow> shows;
    };

    explicit FakeLocalWindows(FakeItemContext& ctx) : m_ctx(ctx) { ctx.localWindows = this; }

    bool failCreate = false;
    std::map<WindowId, Window> windows;
    std::vector<WindowId> destroyed;
    CSize clientSize{130, 90};

    WindowId CreateLocalWindow(WindowId view, CObjectCtl& object) override {
        if (failCreate || m_ctx.WindowKindOf(view) != WindowKind::ScreenView) return 0;
        const WindowId id = m_next++;
        Window& w = windows[id];
        w.parent = view;
        w.object = &object;
        m_ctx.windows[id] = WindowKind::LocalWindow;
        return id;
    }
    void DestroyLocalWindow(WindowId window) override {
        destroyed.push_back(window);
        windows.erase(window);
        m_ctx.windows.erase(window);
    }
    void UpdateLocalWindow(WindowId window) override { ++At(window).updates; }
    void MoveLocalWindow(WindowId window, const CRect& itemRect) override {
        At(window).movedTo = itemRect;
    }
    void ShowLocalWindow(WindowId window, LocalWindowShow how) override {
        Window& w = At(window);
        w.shows.push_back(how);
        w.visible = how != LocalWindowShow::Hide;
        if (how != LocalWindowShow::Hide) w.minimized = how != LocalWindowShow::Normal;
    }
    void RaiseLocalWindow(WindowId window) override { ++At(window).raised; }
    void EnableLocalWindow(WindowId window, bool on) override { At(window).enabled = on; }
    bool IsLocalWindowVisible(WindowId window) const override {
        const auto it = windows.find(window);
        return it != windows.end() && it->second.visible;
    }
    std::optional<CSize> LocalWindowClientSize(WindowId window) const override {
        if (!windows.count(window)) return std::nullopt;
        return clientSize;
    }
    WindowId LocalWindowParent(WindowId window) const override {
        const auto it = windows.find(window);
        return it == windows.end() ? 0 : it->second.parent;
    }

    Window& At(WindowId window) {
        EXPECT_TRUE(windows.count(window)) << "no window " << window;
        return windows[window];
    }

private:
    FakeItemContext& m_ctx;
    WindowId m_next = 100;
};

// Fonts need a QGuiApplication; it lives until exit.
void EnsureGuiApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_items_object";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

class ObjWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.windows[kView] = WindowKind::ScreenView;
        ctx.windows[kOtherView] = WindowKind::ScreenView;
        ctx.activeView = kView;
        ctx.painter.SetViewWindow(kView);
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
    }

    // A windowed Object with a minimise button and children in its window's
    // coordinates, which take 122 x 82 with their outlines, placed with
    // margin 5 at (600, 20): the window is 142 x 120 (frame 5 on three
    // sides, 23 at the top).
    std::unique_ptr<CObjectCtl> Windowed(uint16_t options = CObjectCtl::kWindowShown |
                                                            CObjectCtl::kWindowMinimizeBox) {
        auto object = std::make_unique<CObjectCtl>(&ctx);
        object->SetObjectKind(CObjectCtl::kObject);
        object->SetWindowOptions(options);
        object->SetCaption(QStringLiteral("Drum level"));
        object->SetColorIndex(false, 15, false);
        auto box = std::make_unique<CRectItem>(&ctx);
        box->SetItemRect(CRect(0, 80, 30, 0));
        box->SetFillStyle(1);
        object->AddChild(std::move(box), true);
        auto lamp = std::make_unique<CEllipseItem>(&ctx);
        lamp->SetItemRect(CRect(50, 70, 120, 10));
        object->AddChild(std::move(lamp), true);
        auto button = std::make_unique<CCtl>(&ctx);
        button->SetItemRect(CRect(40, 20, 60, 0));
        object->AddChild(std::move(button), false);
        object->BeginCreate(600, 20, 0);
        return object;
    }

    static constexpr WindowId kView = 1;
    static constexpr WindowId kOtherView = 2;
    FakeCommandFactory commandFactory;
    FakeItemContext ctx;
    FakeLocalWindows windows{ctx};
};

TEST_F(ObjWndTest, PlacingAWindowedObjectTakesTheRoomOfItsFrameAndKeepsItsChildren) {
    auto object = Windowed();
    EXPECT_EQ(object->ItemRect(), CRect(600, 20, 742, 140));
    EXPECT_EQ(object->WindowStyle(), 0x46CB0000u);
    EXPECT_EQ(object->WindowExStyle(), 0x300u);
    EXPECT_EQ(object->StaticChildren()[0]->ItemRect(), CRect(0, 80, 30, 0));
    EXPECT_EQ(object->LocalWindow(), 0u);  // no view given

    // Without a minimise button the small caption bar takes less room; a
    // margin too large for the Object is cut down first.
    auto tool = Windowed(CObjectCtl::kWindowShown);
    EXPECT_EQ(tool->ItemRect(), CRect(600, 20, 742, 137));
    tool->SetMargin(500);
    tool->BeginCreate(0, 0, 0);
    EXPECT_EQ(tool->Margin(), 30);
    EXPECT_EQ(tool->ItemRect(), CRect(0, 0, 122 + 60 + 10, 82 + 60 + 25));

    // An ordinary Object's children move with it to where it is placed.
    CObjectCtl plain(&ctx);
    plain.SetObjectKind(CObjectCtl::kObject);
    auto line = std::make_unique<CLineItem>(&ctx);
    line->SetItemRect(CRect(0, 5, 10, 5));
    plain.AddChild(std::move(line), true);
    EXPECT_EQ(plain.BeginCreate(100, 200, kView), 1);
    EXPECT_EQ(plain.StaticChildren()[0]->ItemRect(), CRect(100, 205, 110, 205));
    EXPECT_EQ(plain.ItemRect(), CRect(100, 200, 112, 202));
}

TEST_F(ObjWndTest, SetOwnerWndAnswersAsTheWindowWasMadeMovedOrRefused) {
    // A screen root does nothing.
    CObjectCtl root(&ctx);
    EXPECT_EQ(root.SetOwnerWnd(kView), 0);
    EXPECT_TRUE(windows.windows.empty());

    auto object = Windowed();
    EXPECT_EQ(object->SetOwnerWnd(0), 0);
    // A window that is not a view, or a view in which no window can be made,
    // leaves the Object without one and the children with their window.
    EXPECT_EQ(object->SetOwnerWnd(77), 0);
    windows.failCreate = true;
    EXPECT_EQ(object->SetOwnerWnd(kView), 0);
    EXPECT_EQ(object->LocalWindow(), 0u);
    EXPECT_EQ(object->DynamicChildren()[0]->OwnerWnd(), 0u);
    windows.failCreate = false;

    // Made: a child of the view, updated, shown, disabled outside emulation,
    // brought to the top; its children draw and repaint in it.
    EXPECT_EQ(object->SetOwnerWnd(kView), 1);
    const WindowId local = object->LocalWindow();
    ASSERT_NE(local, 0u);
    const FakeLocalWindows::Window& w = windows.At(local);
    EXPECT_EQ(w.parent, kView);
    EXPECT_EQ(w.object, object.get());
    EXPECT_TRUE(w.visible);
    EXPECT_FALSE(w.minimized);
    EXPECT_FALSE(w.enabled);
    EXPECT_GE(w.updates, 1);
    EXPECT_EQ(w.raised, 1);
    EXPECT_EQ(object->GetChildHwnd(), local);
    EXPECT_EQ(object->OwnerWnd(), kView);
    EXPECT_EQ(object->DynamicChildren()[0]->OwnerWnd(), local);
    EXPECT_EQ(object->StaticChildren()[0]->OwnerWnd(), local);

    // Once made, the window is only moved to the Object's rectangle.
    object->Offset(10, -5);
    EXPECT_EQ(windows.At(local).movedTo, CRect(610, 15, 752, 135));
    EXPECT_EQ(object->StaticChildren()[0]->ItemRect(), CRect(0, 80, 30, 0));
    EXPECT_EQ(object->SetOwnerWnd(kOtherView), 2);
    EXPECT_EQ(object->LocalWindow(), local);
    EXPECT_EQ(windows.windows.size(), 1u);

    // An ordinary Object gives its children the view and answers 1.
    CObjectCtl plain(&ctx);
    plain.SetObjectKind(CObjectCtl::kObject);
    CSkvItem* child = plain.AddChild(std::make_unique<CLineItem>(&ctx), true);
    EXPECT_EQ(plain.SetOwnerWnd(kView), 1);
    EXPECT_EQ(child->OwnerWnd(), kView);
    EXPECT_EQ(plain.GetChildHwnd(), 0u);
}

TEST_F(ObjWndTest, EmulationShowsTheWindowMinimisedAsItsOptionsAndLastCommandSay) {
    ctx.emulating = true;
    const uint16_t minimisedAtStart = CObjectCtl::kWindowShown | CObjectCtl::kWindowMinimizeBox |
                                      CObjectCtl::kWindowMinimizedAtStart;
    auto object = Windowed(minimisedAtStart);
    EXPECT_EQ(object->WindowStyle() & WS_MINIMIZE, WS_MINIMIZE);
    ASSERT_EQ(object->SetOwnerWnd(kView), 1);
    const FakeLocalWindows::Window& w = windows.At(object->LocalWindow());
    ASSERT_FALSE(w.shows.empty());
    EXPECT_EQ(w.shows.front(), LocalWindowShow::MinimizedNoActivate);
    EXPECT_TRUE(w.minimized);
    EXPECT_TRUE(w.enabled);
    // The view repaints where the Object was.
    EXPECT_NE(std::find(ctx.invalidations.begin(), ctx.invalidations.end(),
                        FakeItemContext::Invalidation{kView, object->ItemRect(), false}),
              ctx.invalidations.end());

    // Restored by the user since: shown normally when placed again.
    object->DetachWnd();
    object->SetLastSysCommand(SC_RESTORE);
    ASSERT_EQ(object->SetOwnerWnd(kView), 1);
    EXPECT_FALSE(windows.At(object->LocalWindow()).minimized);

    // Hidden in emulation: the window hides, and comes back as it was.
    object->SetHidden(kView, true);
    EXPECT_FALSE(windows.At(object->LocalWindow()).visible);
    EXPECT_TRUE(object->State() & CSkvItem::kStateHidden);
    object->SetLastSysCommand(SC_MINIMIZE);
    object->SetHidden(kView, false);
    EXPECT_TRUE(windows.At(object->LocalWindow()).visible);
    EXPECT_TRUE(windows.At(object->LocalWindow()).minimized);

    // Emulation ends: shown normally and disabled again.
    ctx.emulating = false;
    object->SetEmulation(false, kView, true);
    EXPECT_FALSE(windows.At(object->LocalWindow()).minimized);
    EXPECT_FALSE(windows.At(object->LocalWindow()).enabled);
    EXPECT_EQ(ctx.painter.ObjectWindow(), 0u);
}

TEST_F(ObjWndTest, DetachRecreateAndDestructionLeaveNoWindowBehind) {
    auto object = Windowed();
    ASSERT_EQ(object->SetOwnerWnd(kView), 1);
    const WindowId first = object->LocalWindow();

    // Recreated in the active view after its options changed: the old
    // window goes, a new one is made for the new frame, the Object keeps its
    // place and edit state, and the view repaints the old area.
    object->SetEditState(CSkvItem::kEditSelected);
    object->SetWindowOptions(CObjectCtl::kWindowShown);
    ctx.activeView = kOtherView;
    ctx.invalidations.clear();
    object->RecreateWindow();
    EXPECT_EQ(windows.destroyed, std::vector<WindowId>{first});
    const WindowId second = object->LocalWindow();
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(windows.At(second).parent, kOtherView);
    EXPECT_EQ(object->ItemRect(), CRect(600, 20, 742, 137));
    EXPECT_EQ(object->EditState(), CSkvItem::kEditSelected);
    EXPECT_EQ(object->StaticChildren()[0]->ItemRect(), CRect(0, 80, 30, 0));
    EXPECT_EQ(ctx.invalidations.back(),
              (FakeItemContext::Invalidation{kOtherView, CRect(597, 17, 745, 143), false}));

    // Detached: the window goes and the children forget it.
    object->DetachWnd();
    EXPECT_EQ(object->LocalWindow(), 0u);
    EXPECT_EQ(object->GetChildHwnd(), 0u);
    EXPECT_EQ(object->DynamicChildren()[0]->OwnerWnd(), 0u);
    EXPECT_TRUE(windows.windows.empty());

    // Without a window, recreating makes one in the active view.
    object->RecreateWindow();
    ASSERT_NE(object->LocalWindow(), 0u);
    EXPECT_EQ(windows.At(object->LocalWindow()).parent, kOtherView);

    // A window whose view has gone is made again on the next placing.
    const WindowId stale = object->LocalWindow();
    ctx.windows.erase(stale);
    EXPECT_EQ(object->SetOwnerWnd(kView), 1);
    EXPECT_NE(object->LocalWindow(), stale);

    // The window goes with the Object, and with a parent that deletes it,
    // also when the window option was cleared meanwhile.
    const WindowId last = object->LocalWindow();
    object.reset();
    EXPECT_EQ(windows.destroyed.back(), last);
    auto parent = std::make_unique<CObjectCtl>(&ctx);
    parent->SetObjectKind(CObjectCtl::kObject);
    CObjectCtl* nested = static_cast<CObjectCtl*>(parent->AddChild(Windowed(), false));
    ASSERT_EQ(nested->SetOwnerWnd(kView), 1);
    nested->SetWindowOptions(0);
    parent.reset();
    EXPECT_TRUE(windows.windows.empty());
}

TEST_F(ObjWndTest, ChildrenAreHitAndDrawnOnlyInTheLocalWindow) {
    ctx.emulating = true;
    auto object = Windowed();
    auto* button = static_cast<CCtl*>(object->DynamicChildren()[0].get());
    button->SetChannel(1);
    button->SetValueFlags(CCtl::kValueInteger);
    button->SetCommands(MakeCommands(0, 255, {7}));
    // No window yet: nothing is hit and nothing drawn.
    EXPECT_EQ(object->HitTest(50, 10, true, nullptr), nullptr);
    object->Draw(&ctx.dc, nullptr);
    EXPECT_TRUE(ctx.dc.Calls().empty());

    ASSERT_EQ(object->SetOwnerWnd(kView), 1);
    const WindowId local = object->LocalWindow();
    // In the view the children are not there; in the window they are, in
    // the window's coordinates.
    EXPECT_EQ(object->HitTest(50, 10, true, nullptr), nullptr);
    ctx.painter.SetObjectWindow(local);
    EXPECT_EQ(object->HitTest(50, 10, true, nullptr), button);
    EXPECT_EQ(object->HitTest(650, 30, true, nullptr), nullptr);
    ctx.painter.SetObjectWindow(0);

    // The window's full repaint: every child, with the window as the
    // painter's object window.
    object->Draw(&ctx.dc, nullptr);
    EXPECT_FALSE(ctx.dc.Calls().empty());
    EXPECT_EQ(ctx.painter.ObjectWindow(), 0u);
    // A partial redraw asks the window to draw its picture again.
    ctx.dc.Clear();
    ctx.painter.SetDrawingMode(0);
    object->SetState(object->State() | CSkvItem::kStateRepaint);
    object->Draw(&ctx.dc, nullptr);
    EXPECT_TRUE(ctx.dc.Calls().empty());
    EXPECT_EQ(ctx.invalidations.back(), (FakeItemContext::Invalidation{local, CRect(), true}));
    EXPECT_EQ(windows.At(local).movedTo, object->ItemRect());
    EXPECT_FALSE(object->State() & CSkvItem::kStateRepaint);

    // Fitting moves the window, not the children.
    windows.At(local).movedTo.reset();
    object->FitToRect(CRect(0, 200, 140, 82));
    EXPECT_EQ(windows.At(local).movedTo, object->ItemRect());
    EXPECT_EQ(object->StaticChildren()[0]->ItemRect(), CRect(0, 80, 30, 0));
}

TEST_F(ObjWndTest, ClicksReachTheChildrenOnlyThroughTheLocalWindow) {
    ctx.emulating = true;
    auto object = Windowed();
    auto* button = static_cast<CCtl*>(object->DynamicChildren()[0].get());
    button->SetChannel(1);
    button->SetValueFlags(CCtl::kValueInteger);
    auto commands = MakeCommands(0, 255, {7});
    FakeCommandList* list = commands.get();
    button->SetCommands(std::move(commands));
    ASSERT_EQ(object->SetOwnerWnd(kView), 1);
    const WindowId local = object->LocalWindow();

    // Without a window the Object takes the click without asking anyone.
    EXPECT_TRUE(object->OnLButtonDown(0, 50, 10, nullptr, 1));
    // The view's clicks are in screen coordinates: not for the children.
    EXPECT_FALSE(object->OnLButtonDown(kView, 50, 10, nullptr, 1));
    EXPECT_FALSE(object->OnLButtonUp(kView, 50, 10, nullptr, 0));
    EXPECT_EQ(list->executed, 0);
    // The local window's clicks, in the children's coordinates.
    EXPECT_TRUE(object->OnLButtonDown(local, 50, 10, nullptr, 1));
    EXPECT_TRUE(object->OnLButtonUp(local, 50, 10, nullptr, 0));
    EXPECT_EQ(list->executed, 1);
    EXPECT_FALSE(object->OnLButtonUp(local, 90, 70, nullptr, 0));
    EXPECT_EQ(list->executed, 1);
    EXPECT_EQ(ctx.painter.ObjectWindow(), 0u);
}

TEST_F(ObjWndTest, PrintedWithItsCaptionBarBackgroundAndChildrenInPlace) {
    EnsureGuiApp();
    CObjectCtl root(&ctx);
    CObjectCtl* object = static_cast<CObjectCtl*>(root.AddChild(Windowed(), false));
    ASSERT_EQ(object->SetOwnerWnd(kView), 1);

    // On screen the root leaves the windowed Object to its window.
    root.Draw(&ctx.dc, nullptr);
    EXPECT_TRUE(ctx.dc.Calls().empty()) << ctx.dc.Dump().toStdString();

    // On paper: a 800 x 200 page showing the screen's lower part, y up.
    QImage page(800, 200, QImage::Format_RGB32);
    page.fill(qRgb(1, 2, 3));
    auto palette = std::make_shared<CPalette>();
    palette->colors.assign(256, RGB(0, 0, 0));
    palette->colors[11] = RGB(255, 255, 0);
    palette->colors[15] = RGB(255, 255, 255);
    object->StaticChildren()[0]->SetColorIndex(false, 11, false);
    {
        PainterDC dc(&page);
        dc.SetPrinting(true);
        dc.SelectPalette(palette);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(1, 1);
        dc.SetViewportOrg(0, 200);
        dc.SetViewportExt(1, -1);
        root.Draw(&dc, nullptr);
        EXPECT_EQ(dc.GetWindowOrg(), CPoint(0, 0));  // put back
    }
    const auto at = [&](int x, int y) { return page.pixel(x, 200 - y); };
    const auto sys = [](int index) {
        const COLORREF c = GetSysColor(index);
        return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    };
    // The window (600, 20)-(742, 140): its frame, the caption bar along its
    // upper edge with the caption at its left, the client area (605, 25)-
    // (737, 117) on the Object's background, and the children from the
    // client area's lower left corner plus the margin, (610, 30).
    EXPECT_EQ(at(601, 60), sys(COLOR_BTNFACE));
    EXPECT_EQ(at(720, 126), sys(COLOR_INACTIVECAPTION));
    QSet<QRgb> captionColours;
    for (int x = 606; x < 660; ++x)
        for (int y = 118; y < 134; ++y) captionColours.insert(at(x, y));
    EXPECT_TRUE(captionColours.contains(sys(COLOR_CAPTIONTEXT)));
    EXPECT_EQ(at(650, 70), qRgb(255, 255, 255));
    EXPECT_EQ(at(695, 70), qRgb(0, 0, 0));      // the lamp's fill, from 660 to 730
    EXPECT_EQ(at(620, 60), qRgb(255, 255, 0));  // the box, 10 right of the origin
    EXPECT_EQ(at(608, 60), qRgb(255, 255, 255));
    EXPECT_EQ(at(620, 112), qRgb(255, 255, 255));  // above the box (its top at 110)
    EXPECT_EQ(at(745, 60), qRgb(1, 2, 3));         // nothing outside the window
    EXPECT_EQ(ctx.painter.ObjectWindow(), 0u);
}

}  // namespace
