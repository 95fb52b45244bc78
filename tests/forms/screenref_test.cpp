// The Screens Reference form against a fake editor: its record over the
// version rules, its XML, the switching rules of the channel value, the
// screens it never shows, placing and resizing, renumbering, and the
// bindings of the screens it shows.

#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "forms/screenrefctl.h"
#include "items/objectctl.h"
#include "items/xmlout.h"
#include "tests/items/fakeitemcontext.h"

namespace {

// SetUp ties the two together: the view with this id shows the screen with this number, which
// makes it the screen the form lies on.
constexpr WindowId kHostView = 7;
constexpr int32_t kHostScreen = 1;

class FakeScreenRefs : public IScreenReferences {
public:
    struct Screen {
        QString name;
        CSize size{300, 200};
        uint8_t access = 0xFF;
        bool embedded = false;
        WindowId host = 0;
        bool shown = true;
        // Not owned; a test that sets it keeps the object alive itself.
        CObjectCtl* root = nullptr;
    };
    std::map<int32_t, Screen> screens;
    std::map<WindowId, int32_t> views;  // the screen each view shows
    std::optional<int32_t> selected = kHostScreen;
    // A bit mask. A screen is allowed when its access value shares at least one bit with it: 0x02
    // against 0x01 gives 0, which refuses it.
    uint8_t rights = 0xFF;
    std::vector<ScreenOpenRequest> opened;
    std::vector<int32_t> closed;

    std::optional<RefScreenInfo> Info(int32_t number) const {
        const auto it = screens.find(number);
        if (it == screens.end()) return std::nullopt;
        RefScreenInfo info;
        info.number = number;
        info.name = it->second.name;
        info.size = it->second.size;
        info.access = it->second.access;
        info.embedded = it->second.embedded;
        info.hostView = it->second.host;
        info.root = it->second.root;
        return info;
    }
    std::optional<RefScreenInfo> FindScreen(WindowId, int32_t number) const override {
        return Info(number);
    }
    // Two lookups, from view to number and from number to screen. Either one failing gives no
    // screen.
    std::optional<RefScreenInfo> ScreenInWindow(WindowId window) const override {
        const auto it = views.find(window);
        return it == views.end() ? std::nullopt : Info(it->second);
    }
    std::optional<int32_t> SelectedScreen() const override { return selected; }
    bool HasScreenRight(uint8_t access) const override { return (access & rights) != 0; }
    bool OpenInside(const ScreenOpenRequest& request) override {
        // An unknown number throws here, so a form that tried to open a missing screen would fail
        // its test loudly.
        Screen& s = screens.at(request.screen);
        if (s.embedded) return false;
        s.embedded = true;
        s.host = request.host;
        s.shown = request.shown;
        opened.push_back(request);
        return true;
    }
    void CloseInside(int32_t screen, WindowId host) override {
        Screen& s = screens.at(screen);
        // Only the host that opened a screen can close it. A call from another host changes
        // nothing and is not logged.
        if (!s.embedded || s.host != host) return;
        s.embedded = false;
        s.host = 0;
        closed.push_back(screen);
    }
    void ShowInside(int32_t screen, WindowId host, bool show) override {
        Screen& s = screens.at(screen);
        if (s.embedded && s.host == host) s.shown = show;
    }
    void PlaceInside(int32_t, WindowId, const CRect&) override {}

    // The screen shown inside the host now.
    std::optional<int32_t> Shown() const {
        // The map is walked in rising order, so the lowest number wins if several screens are open
        // in the host. It asks only whether a screen is open there, not whether it is visible.
        for (const auto& [number, s] : screens)
            if (s.embedded && s.host == kHostView) return number;
        return std::nullopt;
    }
};

class RefContext : public FakeItemContext {
public:
    FakeScreenRefs refs;
    IScreenReferences* ScreenReferences() override { return &refs; }
};

// The version can be set apart from the encoding, which lets one record be read under the rules of
// older files.
RecordFormat Layout(bool utf16, uint16_t version = kCurrentFileVersion) {
    RecordFormat f;
    f.encoding = utf16 ? FileEncoding::Utf16 : FileEncoding::Ansi;
    f.version = version;
    return f;
}

class ScreenRefTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.windows[kHostView] = WindowKind::ScreenView;
        auto& s = ctx.refs.screens;
        // Members left out take their defaults, so the first three screens have access 0xFF and
        // pass any nonzero rights. Screen 4, with 0x02, is the one that a narrower mask can
        // refuse.
        s[kHostScreen] = {QStringLiteral("Main"), {800, 600}};
        s[2] = {QStringLiteral("Pumps"), {320, 240}};
        s[3] = {QStringLiteral("Valves"), {400, 300}};
        s[4] = {QStringLiteral("Secret"), {400, 300}, 0x02};
        ctx.refs.views[kHostView] = kHostScreen;
    }
    std::unique_ptr<CScreenRefCtl> Form(std::vector<int32_t> screens, uint32_t options = 0) {
        auto form = std::make_unique<CScreenRefCtl>(&ctx);
        form->SetScreens(std::move(screens));
        form->SetOptions(options);
        form->SetItemRect(CRect(10, 20, 330, 262));
        // Makes SetValue take its raw argument as an integer. Without this flag the same 32 bits
        // are read as a float.
        form->SetValueFlags(CCtl::kValueInteger);
        return form;
    }
    // The form's view opens and emulation starts.
    void Start(CScreenRefCtl& form) {
        // The window comes first, since the form finds its own screen through it. The context flag
        // is raised before the call, so the form and its context agree on the state while it runs.
        form.SetOwnerWnd(kHostView);
        ctx.emulating = true;
        form.SetEmulation(true, kHostView, true);
    }
    QByteArray Saved(const CSkvItem& form, const RecordFormat& f) {
        BinaryWriter w(f);
        form.Save(w, form.GetKind());
        return w.Take();
    }
    std::unique_ptr<CScreenRefCtl> Read(const QByteArray& record, const RecordFormat& f) {
        BinaryReader r(record, QStringLiteral("node.dbg"), f);
        // Save puts the kind in front of the record, and Load starts behind it, so the two bytes
        // have to be consumed here.
        EXPECT_EQ(r.U16(), CScreenRefCtl::kKind);
        auto form = std::make_unique<CScreenRefCtl>(&ctx);
        form->Load(r);
        EXPECT_TRUE(r.AtEnd());
        return form;
    }

    RefContext ctx;
};

}  // namespace

TEST_F(ScreenRefTest, RecordRoundTripsOverTheCaptionVersionRule) {
    // The stored and loaded options are kept apart because the caption bit depends on the version:
    // a 0x5003 file with 0 stored loads with kCaption set, while a 0x5004 file with 0 stored stays
    // at 0.
    struct Case {
        bool utf16;
        uint16_t version;
        uint32_t stored;
        uint32_t loaded;
    };
    const uint32_t kOther = 0x00010007;  // bits the form keeps as read
    const std::vector<Case> cases = {
        {false, 0x5003, CScreenRefCtl::kKeepSize,
         CScreenRefCtl::kKeepSize | CScreenRefCtl::kCaption},
        {true, 0x5003, 0, CScreenRefCtl::kCaption},
        {false, 0x5004, 0, 0},
        {true, 0x5004, CScreenRefCtl::kCaption, CScreenRefCtl::kCaption},
        {false, kCurrentFileVersion, CScreenRefCtl::kUseChannelValue | kOther,
         CScreenRefCtl::kUseChannelValue | kOther},
        {true, kCurrentFileVersion, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.version, 0, 16).arg(c.utf16).toStdString());
        auto form = Form({5, -1, 12}, c.stored);
        form->SetChannel(9);
        form->SetName(QStringLiteral("Inset"));
        const RecordFormat f = Layout(c.utf16, c.version);
        // Written in the current layout whatever the case's version is. The older layout is then
        // made by cutting bytes out, and only the reading uses the old version.
        QByteArray record = Saved(*form, Layout(c.utf16));
        // Before 0x5005 the channel-bound part stores no bit mask.
        if (!f.AtLeast(0x5005)) {
            // The pattern starts with channel 9, low byte first, and ends with the two mask bytes
            // FF FF. Those lie at offset 5, so removing two bytes there leaves the rest of the
            // part in place.
            const qsizetype mask = record.indexOf(QByteArray::fromHex("0900000100ffff"));
            ASSERT_GT(mask, 0);
            record.remove(mask + 5, 2);
        }
        // The option word, the count and the numbers end the record.
        BinaryWriter tail;
        // Five values of 4 bytes each make the 20 bytes compared below: the options, the count 3,
        // then 5, -1 and 12.
        for (uint32_t v : {c.stored, 3u, 5u, uint32_t(-1), 12u}) tail.U32(v);
        EXPECT_EQ(record.right(20), tail.Data());
        const auto read = Read(record, f);
        EXPECT_EQ(read->Options(), c.loaded);
        EXPECT_EQ(read->Screens(), (std::vector<int32_t>{5, -1, 12}));
        EXPECT_EQ(read->Channel(), 9);
        EXPECT_EQ(read->Name(), QStringLiteral("Inset"));
        EXPECT_EQ(read->CurrentIndex(), 0);
        // A layout that keeps the option word writes the same bytes again.
        if (c.loaded == c.stored && f.AtLeast(0x5005)) {
            EXPECT_EQ(Saved(*read, f), record);
        }
    }
}

TEST_F(ScreenRefTest, ARecordWithALongerListThanItsBytesIsRefused) {
    auto form = Form({5, 6});
    QByteArray record = Saved(*form, Layout(true));
    // Four bytes are one screen number, so the count still says 2 while only the first number is
    // left.
    record.chop(4);
    EXPECT_THROW(Read(record, Layout(true)), ReadError);
}

TEST_F(ScreenRefTest, ARectangleStoredUpsideDownIsNormalisedOnLoad) {
    auto form = Form({2});
    // Top and bottom are exchanged while left and right are in order, so only the vertical pair
    // should change on loading.
    form->SetItemRect(CRect(10, 262, 330, 20));
    const auto read = Read(Saved(*form, Layout(false)), Layout(false));
    EXPECT_EQ(read->ItemRect(), CRect(10, 20, 330, 262));
}

TEST_F(ScreenRefTest, XmlNamesTheScreensAndTheOptionsWithoutColours) {
    auto form = Form({2, 3}, CScreenRefCtl::kUseChannelValue | CScreenRefCtl::kCaption);
    form->SetItemId(4);
    form->SetChannel(11);
    // Clearing this bit is what makes the SV attribute below come out as 0.
    form->SetState(form->State() & ~CSkvItem::kStateShow);
    XmlOut out;
    form->WriteXml(out, 600, true);
    const QString xml = QString::fromUtf8(out.Data());
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<ANCH ID2=\""))) << xml.toStdString();
    // Y is counted from the bottom edge of the 600 high screen: 600 - 262 = 338. The width is 330
    // - 10 = 320 and the height 262 - 20 = 242.
    EXPECT_TRUE(xml.contains(QStringLiteral(
        "SV=\"0\" X=\"10\" Y=\"338\" CX=\"320\" CY=\"242\" CH=\"11\" ATTR=\"0\" ID=\"4\" ")));
    // "Use Channel Value" is the sign bit.
    EXPECT_TRUE(xml.contains(QStringLiteral("TYPE=\"-1073741824\" IDSL1=\"2\" IDSL2=\"3\" />")))
        << xml.toStdString();
    EXPECT_FALSE(xml.contains(QStringLiteral("BKC")));
    EXPECT_FALSE(xml.contains(QStringLiteral("MASK")));
}

TEST_F(ScreenRefTest, EmulationShowsTheFirstScreenAndStopClosesIt) {
    auto form = Form({2, 3}, CScreenRefCtl::kCaption);
    Start(*form);
    ASSERT_EQ(ctx.refs.opened.size(), 1u);
    const ScreenOpenRequest& r = ctx.refs.opened[0];
    EXPECT_EQ(r.screen, 2);
    EXPECT_EQ(r.host, kHostView);
    EXPECT_EQ(r.itemRect, form->ItemRect());
    EXPECT_TRUE(r.caption);
    EXPECT_TRUE(r.shown);
    EXPECT_EQ(form->ShownScreen(), 2);
    // Without "Use Channel Value" values change nothing.
    form->SetValue(1, 0);
    // With the option set, value 1 would have picked the second entry, screen 3.
    EXPECT_EQ(ctx.refs.Shown(), 2);
    ctx.emulating = false;
    form->SetEmulation(false, kHostView, true);
    // The list must hold exactly one entry, so the screen is closed once and not again by a later
    // step of the stop.
    EXPECT_EQ(ctx.refs.closed, std::vector<int32_t>{2});
    EXPECT_EQ(ctx.refs.Shown(), std::nullopt);
    EXPECT_EQ(form->ShownScreen(), std::nullopt);
}

TEST_F(ScreenRefTest, TheChannelValuePicksTheEntryShown) {
    // The entries by index are 0 for screen 2, 1 for screen 3, 2 for a lost screen and 3 for
    // screen 4. The value is an index into this list, not a screen number.
    auto form = Form({2, 3, CScreenRefCtl::kLostScreen, 4}, CScreenRefCtl::kUseChannelValue);
    ctx.refs.rights = 0x01;  // screen 4 is not for this operator
    Start(*form);
    ASSERT_EQ(ctx.refs.Shown(), 2);
    // Each step starts from the state the previous one left, so their order matters. The last
    // member is the total of openings so far, counting the one made by Start.
    struct Step {
        const char* what;
        uint32_t raw;
        bool floating;
        int index;
        std::optional<int32_t> shown;
        size_t opens;
    };
    const float oneSeven = 1.7f;
    const float minusZero = -0.0f;
    // A lost entry, an index past the end, a negative value and NaN all leave the index and the
    // screen as they were. Index 3 is accepted but refused by the rights, so screen 3 closes and
    // nothing replaces it. That is why 1.7, cut to 1, has to open screen 3 again and raises the
    // total to 3. The bits of -0.0 would be negative as an integer, but as a float they give index
    // 0.
    const std::vector<Step> steps = {
        {"the same entry", 0, false, 0, 2, 1},
        {"the second", 1, false, 1, 3, 2},
        {"again the second", 1, false, 1, 3, 2},
        {"a lost entry", 2, false, 1, 3, 2},
        {"past the end", 4, false, 1, 3, 2},
        {"negative", uint32_t(-1), false, 1, 3, 2},
        {"no right: closed, nothing opens", 3, false, 3, std::nullopt, 2},
        {"a float truncated", std::bit_cast<uint32_t>(oneSeven), true, 1, 3, 3},
        {"-0.0 is the first", std::bit_cast<uint32_t>(minusZero), true, 0, 2, 4},
        {"not a number", 0x7FC00000u, true, 0, 2, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Set before the value, because it decides how the raw bits of this step are read.
        form->SetValueFlags(s.floating ? 0 : CCtl::kValueInteger);
        form->SetValue(s.raw, 0);
        EXPECT_EQ(form->CurrentIndex(), s.index);
        EXPECT_EQ(ctx.refs.Shown(), s.shown);
        // The screen shown is the same whether it was left open or closed and reopened; only this
        // total tells the two apart.
        EXPECT_EQ(ctx.refs.opened.size(), s.opens);
    }
}

TEST_F(ScreenRefTest, OneEntryStaysWhateverTheValue) {
    auto form = Form({3}, CScreenRefCtl::kUseChannelValue);
    Start(*form);
    // Values 1 and 5 lie past the end of a list of one, and 0 is the entry already shown, so none
    // of them may close or reopen the screen.
    for (uint32_t value : {0u, 1u, 5u, 0u}) form->SetValue(value, 0);
    EXPECT_EQ(ctx.refs.opened.size(), 1u);
    EXPECT_TRUE(ctx.refs.closed.empty());
    EXPECT_EQ(ctx.refs.Shown(), 3);
}

TEST_F(ScreenRefTest, ScreensThatAreNeverShown) {
    struct Case {
        const char* what;
        std::vector<int32_t> list;
        // Changes the fake editor before the form starts, so that each case breaks a single
        // condition of an otherwise working setup.
        std::function<void(FakeScreenRefs&)> arrange;
    };
    const std::vector<Case> cases = {
        {"the form lies on a screen shown inside a reference",
         {2},
         [](FakeScreenRefs& r) { r.screens[kHostScreen].embedded = true; }},
        {"the screen is selected in the node tree", {2}, [](FakeScreenRefs& r) { r.selected = 2; }},
        {"nothing is selected in the node tree",
         {2},
         [](FakeScreenRefs& r) { r.selected.reset(); }},
        {"the screen is the form's own", {kHostScreen}, [](FakeScreenRefs&) {}},
        {"the screen is missing", {9}, [](FakeScreenRefs&) {}},
        {"the operator may not see it", {4}, [](FakeScreenRefs& r) { r.rights = 0x01; }},
        {"it is shown inside another reference",
         {2},
         [](FakeScreenRefs& r) {
             r.screens[2].embedded = true;
             // Any window other than the form's view will do. The fake also refuses to open a
             // screen that is already embedded, so the list of openings stays empty even if the
             // form asks.
             r.screens[2].host = 99;
         }},
        {"the list is empty", {}, [](FakeScreenRefs&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new context for each case keeps one arrangement from leaking into the next. The form
        // is built by hand below because the fixture's helpers are bound to the shared context.
        RefContext fresh;
        fresh.windows[kHostView] = WindowKind::ScreenView;
        fresh.refs.screens = ctx.refs.screens;
        fresh.refs.views = ctx.refs.views;
        c.arrange(fresh.refs);
        auto form = std::make_unique<CScreenRefCtl>(&fresh);
        form->SetScreens(c.list);
        form->SetOwnerWnd(kHostView);
        fresh.emulating = true;
        form->SetEmulation(true, kHostView, true);
        EXPECT_TRUE(fresh.refs.opened.empty());
        EXPECT_EQ(form->ShownScreen(), std::nullopt);
    }
}

TEST_F(ScreenRefTest, AHiddenFormOpensItsScreenHidden) {
    auto form = Form({2});
    // Has to come before Start, since the screen is opened when emulation begins and takes its
    // visibility from the form at that moment.
    form->SetShowAtStart(false);
    Start(*form);
    ASSERT_EQ(ctx.refs.Shown(), 2);
    // The screen is open inside the host, as checked above, but not visible. Showing the form
    // later only flips this flag on the screen that is already open.
    EXPECT_FALSE(ctx.refs.screens[2].shown);
    form->SetHidden(kHostView, false);
    EXPECT_TRUE(ctx.refs.screens[2].shown);
}

TEST_F(ScreenRefTest, ALoginThatLosesTheRightClosesTheScreen) {
    auto form = Form({4});
    Start(*form);
    ASSERT_EQ(ctx.refs.Shown(), 4);
    // Screen 4 needs bit 0x02, so the new mask leaves no bit in common. The fake is changed before
    // the login call so that a form asking it during the call gets the new answer.
    ctx.refs.rights = 0x01;
    form->OnLogin(0x01, QStringLiteral("guest"));
    EXPECT_EQ(ctx.refs.Shown(), std::nullopt);
    // Emulation applied again for an operator with the right shows it again.
    ctx.refs.rights = 0xFF;
    form->SetEmulation(true, kHostView, false);
    EXPECT_EQ(ctx.refs.Shown(), 4);
}

TEST_F(ScreenRefTest, KeepSizePlacesWithOneClickAtTheFirstScreensSize) {
    for (const bool caption : {false, true}) {
        auto form =
            Form({2, 3}, CScreenRefCtl::kKeepSize | (caption ? CScreenRefCtl::kCaption : 0));
        // The result tells how placing goes on: 1 when the single click finished it, 2 when the
        // rectangle is still to be drawn out, and -1 when the form is given up.
        EXPECT_EQ(form->BeginCreate(40, 50, kHostView), 1);
        EXPECT_EQ(form->EditState(), CSkvItem::kEditIdle);
        const int frame = 2 * kRefWindowEdge;
        // The size comes from screen 2, the first in the list, which is 320 by 240. The window
        // edge is added on both sides, and the caption height only when there is a caption.
        EXPECT_EQ(form->ItemRect(), CRect(40, 50, 40 + 320 + frame,
                                          50 + 240 + frame + (caption ? kRefWindowCaption : 0)));
        EXPECT_FALSE(form->CanResize(false));
        EXPECT_FALSE(form->CanResize(true));
    }
    // A missing first screen gives the form up; without "Keep Size" it is drawn out.
    EXPECT_EQ(Form({9}, CScreenRefCtl::kKeepSize)->BeginCreate(40, 50, kHostView), -1);
    auto drawn = Form({2});
    EXPECT_EQ(drawn->BeginCreate(40, 50, kHostView), 2);
    EXPECT_TRUE(drawn->CanResize(false));
    EXPECT_FALSE(drawn->CanResize(true));
    EXPECT_FALSE(drawn->CanMove());
    EXPECT_EQ(drawn->CanRotate(), 0);
}

TEST_F(ScreenRefTest, RenumberingFollowsTheScreensAndLosesTheDeletedOnes) {
    auto form = Form({5, 9, 3, CScreenRefCtl::kLostScreen, 5});
    // Screen 5 became 7; screen 9 was deleted; 3 stays.
    ctx.refs.screens[7] = {QStringLiteral("Moved")};
    // A pair is the old number, then the new one. Screen 5 is in a pair and becomes 7 at both
    // places. Neither 9 nor 3 is in one, but the fake knows a screen 3 and no screen 9, so 3 is
    // kept and 9 becomes -1. The entry that was already lost stays lost.
    const ScreenRenumber pairs[] = {{5, 7}, {8, 5}};
    form->RemapScreens(pairs);
    EXPECT_EQ(form->Screens(), (std::vector<int32_t>{7, -1, 3, -1, 7}));
}

TEST_F(ScreenRefTest, TheScreenThatReceivesTheFormDropsOutOfItsList) {
    struct Screen : IItemScreen {
        int32_t NewItemId() override { return 12; }
        WindowId ViewId() const override { return kHostView; }
    } screen;
    // The receiving view shows screen 1, so both entries for it must go, not just the first. A
    // form that kept one would refer to the screen it lies on.
    auto form = Form({kHostScreen, 2, kHostScreen});
    form->AssignNewId(screen);
    EXPECT_EQ(form->Screens(), std::vector<int32_t>{2});
    EXPECT_EQ(form->ItemId(), 12);
}

TEST_F(ScreenRefTest, BindingsOfTheScreensShownAreCountedOnceEach) {
    // Screen 2 shows screen 3, which shows screen 2 again.
    CObjectCtl host(&ctx), two(&ctx), three(&ctx);
    // The fake borrows these local objects, which stay alive until the count below is done.
    ctx.refs.screens[kHostScreen].root = &host;
    ctx.refs.screens[2].root = &two;
    ctx.refs.screens[3].root = &three;
    const auto bound = [&] {
        auto ctl = std::make_unique<CCtl>(&ctx);
        return ctl;
    };
    two.AddChild(bound(), false);
    two.AddChild(bound(), false);
    three.AddChild(bound(), false);
    // Screen 2 is listed twice and the host's own screen once, so both a repeated entry and a
    // reference back to the start are covered.
    host.AddChild(Form({2, 2, kHostScreen}), false);
    two.AddChild(Form({3}), false);
    // Closes the circle between screens 2 and 3. A count that did not remember the screens it had
    // visited would never end.
    three.AddChild(Form({2}), false);
    int count = 0, apart = 0;
    host.CountBindings(count, apart);
    // The host's form, screen 2 (two forms and its reference), screen 3
    // (one form and its reference); the host and screen 2 are not counted again.
    EXPECT_EQ(count, 1 + 3 + 2);
    EXPECT_EQ(apart, 0);
}

TEST_F(ScreenRefTest, CopiesTakeTheListAndOptionsFromTheFirstEntry) {
    auto form = Form({2, 3}, CScreenRefCtl::kCaption);
    // Moved off 0 so that a copy taking over the index would show up in the last check.
    form->SetCurrentIndex(1);
    const std::unique_ptr<CSkvItem> copy = form->Clone();
    auto* ref = dynamic_cast<CScreenRefCtl*>(copy.get());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->Screens(), form->Screens());
    EXPECT_EQ(ref->Options(), form->Options());
    EXPECT_EQ(ref->CurrentIndex(), 0);
}
