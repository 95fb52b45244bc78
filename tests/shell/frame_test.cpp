// The running editor under the offscreen platform: start-up on a copy of
// the example project, screens opened through the tree's own command and
// drawn as the forms draw themselves, the node commands' questions and
// failures, projects that cannot be read; and the rule tables of the frame,
// the view mapping, the keyboard and the document.

#include <gtest/gtest.h>

#include "../common/palettecolour.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplashScreen>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <thread>

#include "../blocks/widgettest.h"
#include "../common/filefaults.h"
#include "examples/plantexample.h"
#include "forms/barctl.h"
#include "forms/buttonctl.h"
#include "forms/coloralarmctl.h"
#include "forms/dyntextctl.h"
#include "forms/freebarctl.h"
#include "forms/multibarctl.h"
#include "forms/screenrefctl.h"
#include "items/bitmapitem.h"
#include "items/exttextitem.h"
#include "items/itemfactory.h"
#include "items/itempainter.h"
#include "items/metafileitem.h"
#include "items/rectitem.h"
#include "platform/core/winstyle.h"
#include "platform/gdi/painterdc.h"
#include "platform/io/appprofile.h"
#include "platform/io/profilefile.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/prjview.h"
#include "project/projectmedia.h"
#include "shell/objwnd.h"
#include "shell/screenrefhost.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svitemcontext.h"

namespace {

// ----- rule tables -----

TEST(FrameRules, FitScreenWindowSize) {
    // Each side is worked out by itself: the screen side plus the two frame margins of that axis,
    // cut to the pane. QMargins runs left, top, right, bottom, so {0, 0, 20, 30} adds 20 to the
    // width and 30 to the height: 800 + 20 = 820 and 600 + 30 = 630. In the second row the pane
    // cuts the width alone, from 820 to 810. An empty screen still gets its frame, 2 + 2 = 4.
    struct Case {
        CSize pane, screen;
        QMargins frame;
        CSize expected;
    } cases[] = {
        {{1000, 800}, {800, 600}, {0, 0, 20, 30}, {820, 630}},  // fits with its frame
        {{810, 800}, {800, 600}, {0, 0, 20, 30}, {810, 630}},   // frame cut by the pane
        {{500, 400}, {800, 600}, {0, 0, 20, 30}, {500, 400}},   // larger than the pane
        {{0, 0}, {800, 600}, {0, 0, 20, 30}, {0, 0}},
        {{1000, 800}, {0, 0}, {2, 2, 2, 2}, {4, 4}},
    };
    for (const Case& c : cases) {
        const CSize got = FitScreenWindowSize(c.pane, c.screen, c.frame);
        EXPECT_EQ(got.cx, c.expected.cx) << c.pane.cx << "x" << c.pane.cy;
        EXPECT_EQ(got.cy, c.expected.cy) << c.pane.cx << "x" << c.pane.cy;
    }
}

TEST(FrameRules, TitleAndViewMapping) {
    // Without a document title the program name stands alone, with no separator in front. The
    // title passed next ends in a blank, which has to be gone before " - " and the name are added.
    EXPECT_EQ(FrameTitle(QString(), "skenvar"), QStringLiteral("skenvar"));
    EXPECT_EQ(FrameTitle("Plant (/p/plant.cvl) ", "skenvar"),
              QStringLiteral("Plant (/p/plant.cvl) - skenvar"));

    // The three numbers are the screen's height and the horizontal and vertical scroll offsets.
    // Screen y runs upwards, so a client row is subtracted from the height: with {600, 30, 40} the
    // client point (5, 5) becomes x = 5 + 30 = 35 and y = 600 - (5 + 40) = 555.
    const ScreenMapping map{600, 0, 0};
    EXPECT_EQ(map.ClientToScreen(0, 0), CPoint(0, 600));
    EXPECT_EQ(map.ClientToScreen(10, 600), CPoint(10, 0));
    const ScreenMapping scrolled{600, 30, 40};
    EXPECT_EQ(scrolled.ClientToScreen(5, 5), CPoint(35, 555));
    // The client rectangle of a screen rectangle holds the client points
    // that map back into it.
    const QRect r = scrolled.ScreenToClient(CRect(40, 500, 60, 520));
    // QRect's right() and bottom() name the last pixel inside, so both corners must map back
    // exactly. Here x 40 to 60 becomes client 10 to 30, and y 520 to 500 becomes 600 - 520 - 40 =
    // 40 to 600 - 500 - 40 = 60. That is 21 pixels each way, one more than the CRect's own width
    // of 20.
    EXPECT_EQ(scrolled.ClientToScreen(r.left(), r.top()), CPoint(40, 520));
    EXPECT_EQ(scrolled.ClientToScreen(r.right(), r.bottom()), CPoint(60, 500));
}

TEST(KeyRules, ByEmulationState) {
    // The emulation flag decides between two sets of rules: function keys count while it is up,
    // the editing keys while it is down. Modifiers matter as well. Alt+F4 must stay free for
    // closing the window although F4 alone is a hot key, Delete needs Ctrl, and the keypad's Enter
    // arrives with KeypadModifier and must still match Return.
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool emulation;
        KeyRule expected;
    } cases[] = {
        {Qt::Key_F2, Qt::NoModifier, true, KeyRule::HotKey},
        {Qt::Key_F12, Qt::NoModifier, true, KeyRule::HotKey},
        {Qt::Key_F1, Qt::NoModifier, true, KeyRule::None},
        {Qt::Key_F4, Qt::AltModifier, true, KeyRule::None},
        {Qt::Key_F4, Qt::NoModifier, true, KeyRule::HotKey},
        {Qt::Key_F5, Qt::NoModifier, false, KeyRule::None},
        {Qt::Key_Escape, Qt::NoModifier, true, KeyRule::None},
        {Qt::Key_Escape, Qt::NoModifier, false, KeyRule::ResetTool},
        {Qt::Key_Return, Qt::NoModifier, false, KeyRule::EndLabelEdit},
        {Qt::Key_Enter, Qt::KeypadModifier, false, KeyRule::EndLabelEdit},
        {Qt::Key_Delete, Qt::ControlModifier, false, KeyRule::DeleteSelected},
        {Qt::Key_Delete, Qt::NoModifier, false, KeyRule::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyKey(c.key, c.mods, c.emulation), c.expected) << c.key;
    // The first element alone spells out the pair, and the type of the whole list is deduced from
    // it, hence its cast to int. The codes count up from F1 = 0x70, so F12 = 0x70 + 11 = 0x7B; a
    // key that is no function key gives 0. F1 has a code even though the table above gives it no
    // hot key rule.
    for (auto [key, vk] : {std::pair{int(Qt::Key_F1), 0x70u},
                           {Qt::Key_F2, 0x71u},
                           {Qt::Key_F12, 0x7Bu},
                           {Qt::Key_A, 0u},
                           {Qt::Key_Escape, 0u}})
        EXPECT_EQ(VirtualKeyOf(key), vk) << key;
}

TEST(DocumentRules, AlarmBufferClampAndIniPath) {
    // The limits 10 and 32767 come back unchanged and values beyond them land on the nearer one.
    // INT_MAX checks that the limit is applied to the full int: cut to 16 bits first it would
    // become -1 and come out as 10.
    for (auto [in, out] : {std::pair{-5, 10},
                           {0, 10},
                           {10, 10},
                           {200, 200},
                           {32767, 32767},
                           {32768, 32767},
                           {INT_MAX, 32767}})
        EXPECT_EQ(CSvDoc::ClampAlarmBufferSize(in), out) << in;
    // The ini file takes its name from the last folder of the path. A trailing slash must not
    // count as one more, empty folder name, so both spellings give the same file.
    EXPECT_EQ(CProjectFile::ProjectIniPath("/p/plant"), QStringLiteral("/p/plant/plant.ini"));
    EXPECT_EQ(CProjectFile::ProjectIniPath("/p/plant/"), QStringLiteral("/p/plant/plant.ini"));
}

TEST(PrintRules, LayoutKeepsTheProportionsAtTheTopLeftMargin) {
    // The margins are centimetres in the order left, right, top, bottom; the page's pixels and
    // millimetres turn them into pixels. One scale, the smaller of the two axes, serves both
    // sides. Third row: 2000 - 100 - 200 = 1700 and 1000 - 100 - 200 = 700 pixels remain for a
    // square screen, so it prints at 700 x 700. Sizes are cut to whole pixels: 800 * 827 / 600 =
    // 1102.67 gives 1102.
    struct Case {
        QSize pixels;
        QSizeF mm;
        PrintMargins margins;
        CSize screen;
        int left, top, outWidth, outHeight;
    } cases[] = {
        // A4 at 100 dpi, no margins: the width limits, the height shrinks.
        {{827, 1169}, {210, 297}, {}, {800, 600}, 0, 0, 827, 620},
        // Landscape page wider than the screen: the width shrinks.
        {{1169, 827}, {297, 210}, {}, {800, 600}, 0, 0, 1102, 827},
        // 1 cm margins left and top, 2 cm right and bottom on 10 px/mm.
        {{2000, 1000}, {200, 100}, {1, 2, 1, 2}, {100, 100}, 100, 100, 700, 700},
        // A root without a size prints at one unit, never divides by zero.
        {{100, 100}, {10, 10}, {}, {0, 0}, 0, 0, 100, 100},
    };
    for (const Case& c : cases) {
        // The layout is computed from plain sizes, without a printer or a painter, so the rounding
        // can be checked here to the pixel.
        const PrintLayout l = ComputePrintLayout(c.pixels, c.mm, c.margins, c.screen);
        EXPECT_EQ(l.left, c.left) << c.pixels.width();
        EXPECT_EQ(l.top, c.top) << c.pixels.width();
        EXPECT_EQ(l.outWidth, c.outWidth) << c.pixels.width();
        EXPECT_EQ(l.outHeight, c.outHeight) << c.pixels.width();
    }
}

TEST(FrameRules, DrawAttributesInTheProfile) {
    QTemporaryDir dir;
    // Nothing has been written to this file yet, so the first Read shows the built-in values for
    // every setting.
    AppProfile profile = AppProfile::AtPath(dir.filePath("p.ini"));
    const DrawAttributes defaults = DrawAttributes::Read(profile);
    EXPECT_EQ(defaults.font.lfHeight, -13);
    EXPECT_EQ(defaults.font.lfCharSet, 204);
    EXPECT_EQ(defaults.font.FaceName(), QStringLiteral("Arial"));
    EXPECT_EQ(defaults.foreground, 14);
    EXPECT_EQ(defaults.fill, 1);
    // Formatting the default record must give the default text back character for character. It
    // ties the parser and the formatter to the same field order.
    EXPECT_EQ(DrawAttributes::FormatFont(defaults.font), DrawAttributes::kDefaultFont);

    // A LOGFONT has 13 numeric members in front of its face name. The first text ends after three
    // of them, the second has twelve numbers and a letter in the last place; both are refused
    // instead of being filled up with zeros.
    EXPECT_FALSE(DrawAttributes::ParseFont("-13 0 0", "Arial"));
    EXPECT_FALSE(DrawAttributes::ParseFont("-13 0 0 0 400 0 0 0 204 1 2 1 x", "Arial"));
    // The face name of a LOGFONT has room for 32 characters with the closing zero, so a 40
    // character name is cut to 31 and the record is still accepted.
    const auto cut = DrawAttributes::ParseFont(DrawAttributes::kDefaultFont, QString(40, u'F'));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->FaceName(), QString(31, u'F'));

    // Starting from a copy of the defaults, the changes reach each part that Write stores. The two
    // colours share one key, foreground first. The value 300 is above 255, so reading it back
    // shows that the index is not squeezed into a byte.
    DrawAttributes a = defaults;
    a.font.lfWeight = 700;
    a.font.SetFaceName("DejaVu Sans");
    a.textJustification = 2;
    a.foreground = 200;
    a.fill = 300;
    a.Write(profile);
    EXPECT_EQ(profile.GetProfileString("DrawAttr", "Colors"), QStringLiteral("200 300"));
    const DrawAttributes back = DrawAttributes::Read(profile);
    EXPECT_EQ(back.font, a.font);
    EXPECT_EQ(back.textJustification, 2);
    EXPECT_EQ(back.fill, 300);
    // A font text that cannot be parsed does not make Read fail: the default font takes its place.
    // Code that calls Read therefore has no error to handle.
    profile.WriteProfileString("DrawAttr", "Font", QStringLiteral("garbage"));
    EXPECT_EQ(DrawAttributes::Read(profile).font, defaults.font);
}

// The style bar's default face and the faces Windows projects name most come
// out in faces of the same metrics (scripts/setup installs them), in the
// font the forms draw with: the default record's family bits ask for a
// serif face wherever the named one is missing.
TEST(FrameRules, TheFacesFormsNameDrawInMetricCompatibleFaces) {
    // Qt needs its application object before fonts can be matched, so it has to exist before the
    // first LOGFONT is selected.
    EnsureApp();
    QTemporaryDir dir;
    const DrawAttributes defaults = DrawAttributes::Read(AppProfile::AtPath(dir.filePath("p.ini")));
    ASSERT_EQ(defaults.font.FaceName(), QStringLiteral("Arial"));
    const struct {
        const char* face;
        const char* family;
    } cases[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    for (const auto& c : cases) {
        // Starting from the default record and changing the face alone keeps its other members,
        // the family bits included, the same for all three faces.
        LOGFONT font = defaults.font;
        font.SetFaceName(QString::fromLatin1(c.face));
        // The small image is there to give the DC a device; nothing is drawn on it.
        QImage image(8, 8, QImage::Format_RGB32);
        PainterDC dc(&image);
        dc.SelectFont(font);
        // QFontInfo reports the font that the system really found, while the family of the QFont
        // itself would just repeat the requested name. The result depends on the fonts installed
        // on the machine.
        EXPECT_EQ(QFontInfo(dc.DeviceFont()).family().toStdString(), c.family) << c.face;
    }
}

// ----- the running editor -----

class EditorTest : public ::testing::Test {
protected:
    // Each test gets a new temporary folder with a freshly written example project, so a test may
    // cut, overwrite or remove the files without touching another test. A failed ASSERT here keeps
    // the test body from running.
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
    }
    // The editor goes down here, while the folder, the prompts and the emulation target that it
    // was given are still there.
    void TearDown() override { m_app.reset(); }

    QString ProjectPath() const { return m_dir.filePath(plantexample::kProjectFile); }
    QString NodeFile(const QString& stem) const {
        return m_dir.filePath(plantexample::kProjectFolder + u'/' + stem + ".dbg");
    }

    // Runs the complete start-up with the project on the command line. make_unique builds the new
    // editor before the assignment would destroy an old one, so a test that starts again resets
    // m_app first and never has two at a time. A failed ASSERT in here leaves this function only;
    // the test itself goes on.
    void Start(const QString& project) {
        SvAppOptions options;
        options.showSplash = false;
        // The editor asks its questions through this object instead of opening message boxes.
        // Tests queue the answers beforehand and read the texts afterwards. Replacing the scripted
        // prompts by assignment keeps the address, so the pointer stays good.
        options.prompts = &m_prompts;
        // The profile lies in the test's own folder. Settings therefore carry over from one Start
        // to the next within a test, as the language and the print margins need, and do not reach
        // another test or the user's settings.
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({project}));
        ASSERT_NE(m_app->Frame(), nullptr);
    }
    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }

    // Selects the node by name and runs the node menu's Load.
    CNode* LoadNode(const QString& name) {
        CProjectTree& tree = m_app->Doc()->NodeTree();
        for (const CProjectTree::Entry& e : tree.Entries())
            if (e.node->Name() == name) {
                // The Load command works on the tree's selection and takes no node, so the
                // selection has to come first. The node is returned whether or not its load went
                // well: a test has to ask IsLoaded() itself. Null means that no node has this
                // name.
                EXPECT_TRUE(Tree().SelectNode(e.node.get()));
                m_app->Router().Dispatch(CPrjView::kCmdLoad);
                return e.node.get();
            }
        return nullptr;
    }

    // Double-clicks the screen's item in the node tree.
    void DoubleClickScreen(const CScreen* screen) {
        QStandardItem* item = Tree().ItemOf(screen);
        ASSERT_NE(item, nullptr);
        QTreeView* view = Tree().NodeTreeView();
        // An item outside the visible part of the tree, or under a closed branch, has no place to
        // click. Scrolling brings it into view first, and the rectangle read afterwards is in
        // viewport coordinates.
        view->scrollTo(item->index());
        const QRect r = view->visualRect(item->index());
        ASSERT_FALSE(r.isEmpty());
        // A plain click goes ahead of the double click, as it does with a real mouse, so the item
        // is selected by the time the double click opens it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }

    // The Emulation command as the channel link runs it, without a server:
    // the node's screens and the frame switch, nothing is calculated.
    struct FakeEmulation : ICommandTarget {
        CSvApp* app = nullptr;
        // Counts every emulation command that arrives, starts and stops alike: one run from start
        // to end counts 2. It also counts a command that finds no node.
        int toggles = 0;
        // False hands a command on to the rest of the route, true ends it here. With no node
        // selected the command is still taken, but the state stays as it was.
        bool OnCommand(CommandId id) override {
            if (id != CSvFrame::kCmdEmulation) return false;
            ++toggles;
            const bool on = !app->State().emulation;
            // The screens to be emulated come from the node selected in the tree, and they have to
            // be collected before the flag goes up and the document starts them. Stopping needs no
            // selection.
            if (on) {
                CNode* node = app->Frame()->GetSelectedNode(1);
                if (!node) return true;
                app->Doc()->CollectNodeScreens(*node);
            }
            // The flag changes first, so that what the document and the frame do next already sees
            // the new state. The frame comes last and switches its timer, button and form toolbar
            // to match.
            app->State().emulation = on;
            if (on)
                app->Doc()->StartScreensEmulation();
            else
                app->Doc()->StopScreensEmulation();
            app->Frame()->SetEmulationMode(on);
            return true;
        }
        bool OnUpdate(CommandId id, CCmdUI& ui) override {
            if (id != CSvFrame::kCmdEmulation) return false;
            ui.Enable(true);
            return true;
        }
        // Must name the same command that OnCommand and OnUpdate take, or the router would be told
        // something different from what this target does.
        bool HasCommand(CommandId id) const override { return id == CSvFrame::kCmdEmulation; }
    };
    // Call this after Start, as both the editor and its router must exist. The count of toggles is
    // not reset here, so it runs on through the whole test.
    void InstallEmulation() {
        m_emulation.app = m_app.get();
        m_app->Router().SetTarget(RouteStage::Document, &m_emulation);
    }
    // Runs queued calls and timers until the condition holds (or a while
    // has passed, which the caller's expectation then reports).
    template <typename Condition>
    static void WaitFor(Condition condition) {
        // At most 250 rounds of 20 ms, about five seconds. The condition is tested before each
        // wait, so one that already holds costs no time. qWait runs the event loop, which lets
        // timers and queued calls do their work in between.
        for (int i = 0; i < 250 && !condition(); ++i) QTest::qWait(20);
    }

    // Members are destroyed in reverse order, so the order here matters: m_app goes first, then
    // the emulation target and the prompts it has pointers to, and the folder with its files last.
    // Keep m_app at the end.
    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    FakeEmulation m_emulation;
    std::unique_ptr<CSvApp> m_app;
};

// The same screen drawn straight into an image: y up from the bottom row,
// the node's background, the root's forms.
QImage DrawDirectly(CSvItemContext& ctx, CNode& node, CScreen& screen, QSize size) {
    // The caller passes the size of the picture it will compare with. QImage's comparison needs
    // equal sizes and formats as well as equal pixels, hence RGB32 on both sides.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    PainterDC dc(&image);
    // PALETTEINDEX colours are looked up in the palette selected into the DC, so the node's
    // palette has to be in place before the background is filled and the forms are drawn.
    dc.SelectPalette(node.Palette());
    // The extents take effect in the anisotropic mode, so the mode is set before them. With the
    // origin at the screen's height and a vertical extent of -1, logical y = 0 lies at the lower
    // edge; on a screen 600 high, y = 590 comes out at row 600 - 590 = 10.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportOrg(0, screen.GetScreenSize().cy);
    dc.SetViewportExt(1, -1);
    dc.SetBkMode(TRANSPARENT);
    const int h = screen.GetScreenSize().cy;
    // The fill starts at the screen's upper edge and goes down by the height of the image, not of
    // the screen. For a 600 high screen in a 700 high image it runs from y = 600 to y = -100, so
    // the area below the screen gets the node's background too.
    dc.FillRect(CRect(0, h, size.width(), h - size.height()),
                CBrush::Solid(PALETTEINDEX(node.BackgroundColorIndex())));
    CItemPainter& painter = ctx.DrawingKit();
    // Binds the painter to this DC until the function ends. The forms draw through the painter, so
    // without it they would not reach the image.
    CItemPainter::DCScope scope(painter, &dc);
    painter.SetDrawingMode(kDrawingModeFullRepaint);
    screen.Root().Draw(&dc, nullptr);
    // The drawing kit belongs to the screen's context and the editor's own views draw with it too,
    // so the mode must not stay at full repaint after this picture.
    painter.SetDrawingMode(0);
    return image;
}

TEST_F(EditorTest, OpensTheExampleAndDrawsAScreenAsItsFormsDo) {
    Start(ProjectPath());
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    EXPECT_TRUE(Frame().windowTitle().startsWith("Plant ("));
    EXPECT_EQ(m_app->Doc()->NodeTree().Entries().size(), 2u);
    EXPECT_EQ(m_app->Doc()->AlarmBufferSize(), 200);

    CNode* node = LoadNode("Boiler");
    ASSERT_NE(node, nullptr);
    // A node that was found may still have failed to load, so both are asserted before its groups
    // are indexed.
    ASSERT_TRUE(node->IsLoaded());
    EXPECT_TRUE(m_app->State().channelBaseLoaded);
    // The tree nests node, group and screen, so the node's item is two parents above the item of
    // one of its screens. Its bold font marks a loaded node, as a bold screen marks an open view.
    QStandardItem* nodeItem = Tree().ItemOf(node->Groups()[0].screens[0].get())->parent()->parent();
    EXPECT_TRUE(nodeItem->font().bold());

    CScreen* screen = node->Groups()[1].screens[0].get();
    DoubleClickScreen(screen);
    CSvView* view = Frame().ActiveView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Screen(), screen);
    // Ids are given out in rising order, and the first view opened after the start gets the number
    // after kFirstViewId.
    EXPECT_EQ(view->Id(), CSvFrame::kFirstViewId + 1);
    EXPECT_TRUE(Tree().ItemOf(screen)->font().bold());

    // A second double click brings the same view forward.
    DoubleClickScreen(screen);
    EXPECT_EQ(Frame().Views().size(), 1u);

    const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    auto* ctx = dynamic_cast<CSvItemContext*>(&screen->Root().Context());
    ASSERT_NE(ctx, nullptr);
    // The view's picture and the directly drawn one come from different paths, the widget with its
    // own image and the plain DC above. Pixel equality shows that the view adds nothing, shifts
    // nothing and leaves nothing out.
    const QImage expected = DrawDirectly(*ctx, *node, *screen, shown.size());
    EXPECT_EQ(shown, expected);
    // The media set's pictures and text are among them, each form with its
    // entry loaded: the pump bitmap's yellow, the tank's blue, the valve's
    // green, and the notes' lines.
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    // Counts the bitmap and both metafiles of the screen, 1 + 2 = 3. The text is checked but not
    // counted.
    int pictures = 0;
    for (const auto& child : screen->Root().StaticChildren()) {
        if (const auto* b = dynamic_cast<const CBitmapItem*>(child.get())) {
            ASSERT_NE(b->Entry(), nullptr);
            EXPECT_FALSE(b->Entry()->Image().isNull());
            ++pictures;
        } else if (const auto* m = dynamic_cast<const CEmfRefItem*>(child.get())) {
            ASSERT_NE(m->Entry(), nullptr);
            EXPECT_TRUE(m->Entry()->IsLoaded());
            ++pictures;
        } else if (const auto* t = dynamic_cast<const CExtTextItem*>(child.get())) {
            ASSERT_NE(t->Entry(), nullptr);
            EXPECT_TRUE(t->Entry()->Text().startsWith("Boiler house notes"));
        }
    }
    EXPECT_EQ(pictures, 3);
    QSet<QRgb> all;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) all.insert(shown.pixel(x, y));
    EXPECT_TRUE(all.contains(qRgb(255, 220, 0)));
    EXPECT_TRUE(all.contains(qRgb(0, 0x60, 0xC0)));
    EXPECT_TRUE(all.contains(qRgb(0, 255, 0)));
    // Not a blank picture: the forms left several colours.
    QSet<QRgb> colours;
    for (int y = 0; y < shown.height(); y += 3)
        for (int x = 0; x < shown.width(); x += 3) colours.insert(shown.pixel(x, y));
    EXPECT_GT(colours.size(), 5);
}

// A key as the user presses it: to the focused widget of the frame.
void PressKey(CSvFrame& frame, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The key goes to the frame itself when no widget has the focus or when the focus is in
    // another window. Otherwise the focused child gets it first, so the frame has to catch the key
    // on its way.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &frame ? focus : &frame, Qt::Key(key), mods);
}

TEST_F(EditorTest, HotKeysJumpToTheirScreensOnlyInEmulation) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    std::vector<CScreen*> screens = node->AllScreens();
    ASSERT_GE(screens.size(), 2u);
    CScreen* target = screens[1];
    target->SetHotKey(VirtualKeyOf(Qt::Key_F5));
    screens[0]->SetHotKey(VirtualKeyOf(Qt::Key_F10));
    // The lookup itself does not ask about emulation. That check belongs to the key handling,
    // which the next step shows with the same key and no jump.
    EXPECT_EQ(Frame().FindScreenByHotKey(VirtualKeyOf(Qt::Key_F5)), target);

    // Outside emulation a function key is no jump.
    PressKey(Frame(), Qt::Key_F5);
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame().ActiveView(), nullptr);

    // The flag is raised directly, without the Emulation command: the key rule asks for nothing
    // more, and no screens are started.
    m_app->State().emulation = true;
    // Without the screen's right the jump finds the screen but opens nothing.
    target->SetAccess(0x02);
    // The screen's access bits and the user's rights have to share a bit: 0x02 & 0x01 is 0, so the
    // jump is refused. With rights 0xFF below, 0x02 & 0xFF is 0x02 and the screen opens.
    m_app->State().screenRights = 0x01;
    PressKey(Frame(), Qt::Key_F5);
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame().ActiveView(), nullptr);

    m_app->State().screenRights = 0xFF;
    PressKey(Frame(), Qt::Key_F5);
    QCoreApplication::processEvents();
    ASSERT_NE(Frame().ActiveView(), nullptr);
    EXPECT_EQ(Frame().ActiveView()->Screen(), target);
    EXPECT_EQ(Frame().GetSelectedScreen(1), target);

    // F10 jumps and is taken: the menu bar never sees it.
    PressKey(Frame(), Qt::Key_F10);
    QCoreApplication::processEvents();
    ASSERT_NE(Frame().ActiveView(), nullptr);
    EXPECT_EQ(Frame().ActiveView()->Screen(), screens[0]);
    // A jump opens its screen beside the views already there; it does not replace the one it came
    // from.
    EXPECT_EQ(Frame().Views().size(), 2u);
    // The flag was raised by hand, so it is lowered by hand as well before the editor is taken
    // down.
    m_app->State().emulation = false;
}

TEST(AppRules, SystemErrorBoxText) {
    const QString unknown = QStringLiteral("Unknown error (%X)");
    // The code is printed in upper case hex without leading zeros, which is why 5 stays "(5)".
    // 0x80070005 is Win32 error 5 wrapped in an HRESULT, so both give the same words with
    // different codes. The pattern passed in is used when no text is known for the code.
    EXPECT_EQ(SystemErrorMessage(E_FAIL, unknown), QStringLiteral("Unspecified error (80004005)"));
    EXPECT_EQ(SystemErrorMessage(HRESULT(0x80070005u), unknown),
              QStringLiteral("Access is denied. (80070005)"));
    EXPECT_EQ(SystemErrorMessage(5, unknown), QStringLiteral("Access is denied. (5)"));
    EXPECT_EQ(SystemErrorMessage(HRESULT(0x8004DEADu), unknown),
              QStringLiteral("Unknown error (8004DEAD)"));
    // The translated text keeps its own words around the code.
    EXPECT_EQ(SystemErrorMessage(HRESULT(0x8004DEADu), QStringLiteral("Ошибка %X?")),
              QStringLiteral("Ошибка 8004DEAD?"));
}

TEST_F(EditorTest, LoadingANodeShowsItsProgressInTheFirstPane) {
    Start(ProjectPath());
    QStringList shown;
    // Connected after Start, because the frame does not exist earlier, and before the load, whose
    // messages are collected.
    QObject::connect(&Frame(), &CSvFrame::PromptTextShown,
                     [&](const QString& text) { shown << text; });
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    // The two blanks after the colon are part of the text. Other messages of the load, such as the
    // one for the channel base, do not match and are skipped.
    const QRegularExpression step(QStringLiteral("^Screens loading:  (\\d+) %$"));
    // Starting at -1 lets a first step of 0 % pass. The steps may repeat a value but not fall
    // back, and at least two of them must be seen, so a single jump to the end would not do.
    int last = -1, steps = 0;
    for (const QString& text : shown) {
        const QRegularExpressionMatch m = step.match(text);
        if (!m.hasMatch()) continue;
        const int percent = m.captured(1).toInt();
        EXPECT_GE(percent, last) << text.toStdString();
        EXPECT_LE(percent, 100);
        last = percent;
        ++steps;
    }
    EXPECT_GE(steps, 2) << shown.join(u'|').toStdString();
    EXPECT_GT(last, 50);
    EXPECT_TRUE(Frame().PaneText(0).isEmpty());

    // Saving the node shows its own progress the same way.
    shown.clear();
    node->SetModified(true);
    m_app->Router().Dispatch(CPrjView::kCmdSave);
    EXPECT_TRUE(shown.contains(QStringLiteral("Screens saving:  100 %")))
        << shown.join(u'|').toStdString();
    EXPECT_TRUE(Frame().PaneText(0).isEmpty());
}

TEST_F(EditorTest, EmulationModePressesTheButtonAndRedrawsTheChangedForms) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    CScreen* screen = node->Groups()[0].screens[0].get();
    DoubleClickScreen(screen);
    ASSERT_NE(Frame().ActiveView(), nullptr);
    // The fake target is put in after the screen is open, and before the first Emulation command.
    InstallEmulation();
    QWidget* formTable = Frame().findChild<QWidget*>("FormTable");
    ASSERT_NE(formTable, nullptr);
    QAction* button = Frame().Actions()->Action(CSvFrame::kCmdEmulation);

    m_app->Router().Dispatch(CSvFrame::kCmdEmulation);
    ASSERT_TRUE(m_app->State().emulation);
    EXPECT_TRUE(Frame().IsEmulationTimerActive());
    EXPECT_TRUE(button->isChecked());
    EXPECT_FALSE(formTable->isEnabled());

    // The tick blinks the button, from its own thread too.
    Frame().SetEmulationButton(false);
    EXPECT_TRUE(Frame().EmulationButtonAlternate());
    Frame().SetEmulationButton(false);
    EXPECT_FALSE(Frame().EmulationButtonAlternate());
    std::thread tick([&] { Frame().SetEmulationButton(false); });
    // After the join the other thread's call has surely returned, and still nothing has changed:
    // off the GUI thread the change is queued and is carried out when events are processed. This
    // keeps widgets in the hands of their own thread.
    tick.join();
    EXPECT_FALSE(Frame().EmulationButtonAlternate());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Frame().EmulationButtonAlternate());
    EXPECT_TRUE(button->isChecked());

    // The redraw timer repaints a form that changed.
    ASSERT_FALSE(screen->Root().StaticChildren().empty());
    CSkvItem& form = *screen->Root().StaticChildren().front();
    // A form keeps its repaint bit until it has been drawn, so the bit tells whether the redraw
    // has happened.
    const auto pending = [&] { return (form.State() & CSkvItem::kStateRepaint) != 0; };
    form.SetState(form.State() | CSkvItem::kStateRepaint);
    WaitFor([&] { return !pending(); });
    EXPECT_FALSE(pending());

    // Values that arrive are drawn after the event that brought them, once.
    Frame().SetEmulationMode(true);  // the timer starts again: not due yet
    // With the timer just restarted, a repaint seen right after this can be put down to the posted
    // arrival. Two arrivals are posted before any event runs, and both must leave the form pending
    // until then.
    form.SetState(form.State() | CSkvItem::kStateRepaint);
    Frame().PostValuesArrived();
    Frame().PostValuesArrived();
    EXPECT_TRUE(pending());
    QCoreApplication::processEvents();
    EXPECT_FALSE(pending());

    // A restart runs after the event that asked, with the opening flag up.
    std::vector<std::pair<bool, bool>> restarts;  // rebuild, opening
    // The handler notes the rebuild flag it is given and the opening flag at the time of the call.
    // One recorded pair {true, true} shows that it ran once, with the flag up; the flag is down
    // again after the event.
    Frame().SetRestartEmulationHandler(
        [&](bool rebuild) { restarts.emplace_back(rebuild, Frame().IsOpeningScreen()); });
    Frame().PostRestartEmulation(true);
    EXPECT_TRUE(restarts.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(restarts, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_FALSE(Frame().IsOpeningScreen());
    // The handler refers to the local list, so it is taken out again before the list goes away.
    Frame().SetRestartEmulationHandler({});

    m_app->Router().Dispatch(CSvFrame::kCmdEmulation);
    EXPECT_FALSE(m_app->State().emulation);
    EXPECT_FALSE(Frame().IsEmulationTimerActive());
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(Frame().EmulationButtonAlternate());
    EXPECT_TRUE(formTable->isEnabled());
    // Outside emulation values change nothing on the screen (the view's own
    // redraw after leaving emulation is done first).
    QCoreApplication::processEvents();
    // The same steps as during emulation, but now the bit has to stay: an arrival outside
    // emulation draws nothing.
    form.SetState(form.State() | CSkvItem::kStateRepaint);
    Frame().PostValuesArrived();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pending());
}

TEST_F(EditorTest, TooltipsFollowTheirSettingOnlyWhileEmulationRuns) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    CScreen* screen = node->Groups()[0].screens[0].get();
    DoubleClickScreen(screen);
    ASSERT_NE(Frame().ActiveView(), nullptr);
    InstallEmulation();
    QAction* item = Frame().Actions()->Action(CSvFrame::kCmdToggleTooltips);

    EXPECT_FALSE(Frame().TooltipsOn());
    m_app->Router().Dispatch(CSvFrame::kCmdToggleTooltips);
    EXPECT_TRUE(Frame().TooltipsOn());
    EXPECT_TRUE(item->isChecked());
    // The setting alone is not enough. A view shows tooltips when the setting is on and emulation
    // runs, so the answers below go true with emulation, false with the setting off, true again,
    // and false when emulation ends although the setting is still on.
    EXPECT_FALSE(Frame().ViewTooltipsOn(*screen));

    m_app->Router().Dispatch(CSvFrame::kCmdEmulation);
    EXPECT_TRUE(Frame().ViewTooltipsOn(*screen));
    m_app->Router().Dispatch(CSvFrame::kCmdToggleTooltips);
    EXPECT_FALSE(Frame().ViewTooltipsOn(*screen));
    EXPECT_FALSE(item->isChecked());
    m_app->Router().Dispatch(CSvFrame::kCmdToggleTooltips);
    EXPECT_TRUE(Frame().ViewTooltipsOn(*screen));
    m_app->Router().Dispatch(CSvFrame::kCmdEmulation);
    EXPECT_FALSE(Frame().ViewTooltipsOn(*screen));
}

TEST_F(EditorTest, ClosingDuringEmulationStopsItFirstAndThenCloses) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    DoubleClickScreen(node->Groups()[0].screens[0].get());
    InstallEmulation();
    int closed = 0;
    QObject::connect(&Frame(), &CSvFrame::Closed, [&] { ++closed; });

    // Cancelled at the settings question: emulation stays stopped, the
    // window open.
    m_app->Router().Dispatch(CSvFrame::kCmdEmulation);
    // The modified flag makes closing ask about the project settings. The cancelled close leaves
    // it set, so the second close asks again and needs an answer of its own.
    m_app->Doc()->SetModified(true);
    m_prompts.QueueAnswer(PromptAnswer::Cancel);
    Frame().close();
    EXPECT_TRUE(m_app->State().emulation);  // stopped after this event
    EXPECT_EQ(closed, 0);
    // Waits for both effects, since the stop and the question come in later events. The count
    // reaches 2 with the start above and the stop that the close asked for.
    WaitFor([&] { return m_emulation.toggles == 2 && !m_prompts.ShownMessages().empty(); });
    EXPECT_EQ(m_emulation.toggles, 2);
    EXPECT_FALSE(m_app->State().emulation);
    EXPECT_EQ(closed, 0);
    // A cancelled close must take the closing state back, or the next close request would not
    // start from the beginning.
    EXPECT_FALSE(Frame().IsClosing());
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);

    // Again, answered: one request closes the window after emulation.
    m_app->Router().Dispatch(CSvFrame::kCmdEmulation);
    m_prompts.QueueAnswer(PromptAnswer::No);
    Frame().close();
    WaitFor([&] { return closed > 0; });
    EXPECT_EQ(closed, 1);
    // Two more toggles than before: the second start and the stop that came before the window
    // closed.
    EXPECT_EQ(m_emulation.toggles, 4);
    EXPECT_FALSE(m_app->State().emulation);
    EXPECT_TRUE(Frame().IsClosing());
}

TEST_F(EditorTest, AScreenShownInsideAnotherOpensInAWindowOverTheFormOnceTheEventIsDone) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    CScreen* host = node->Groups()[0].screens[0].get();
    CScreen* referenced = node->Groups()[1].screens[0].get();
    CScreen* framed = node->Groups()[0].screens[1].get();
    ASSERT_TRUE(Tree().SelectScreen(host));
    CSvView* hostView = Frame().OpenSelectedScreen();
    ASSERT_NE(hostView, nullptr);
    // One view per screen: a view the user opened stays, and the screen is
    // not shown inside while it is open.
    ASSERT_TRUE(Tree().SelectScreen(referenced));
    CSvView* own = Frame().OpenSelectedScreen();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(Tree().SelectScreen(host));

    ScreenOpenRequest request;
    // A request names the wanted screen by its number and the host by the id of its view. The same
    // request object is changed and reused for the other screens below.
    request.screen = int32_t(referenced->Number());
    request.host = hostView->Id();
    // Screen coordinates with y upwards: the form reaches from x 10 to 210 and from y 400 to 550.
    request.itemRect = CRect(10, 400, 210, 550);
    EXPECT_FALSE(Frame().ScreenRefs().OpenInside(request));
    EXPECT_EQ(Frame().FindView(referenced->ViewId()), own);
    EXPECT_FALSE(referenced->NoWalk());
    Frame().CloseScreenView(own);
    ASSERT_TRUE(Tree().SelectScreen(host));
    // The answer is true at once, but the window is made in a later event. The mark on the screen
    // and the link to the host are set already, and because of them a second request is refused
    // before the window exists.
    ASSERT_TRUE(Frame().ScreenRefs().OpenInside(request));
    EXPECT_EQ(Frame().FindView(referenced->ViewId()), nullptr);
    EXPECT_TRUE(referenced->NoWalk());
    EXPECT_EQ(host->LinkedScreens(), std::vector<CScreen*>{referenced});
    // Asked once more while it is shown inside: refused.
    EXPECT_FALSE(Frame().ScreenRefs().OpenInside(request));
    QApplication::processEvents();
    CSvView* inside = Frame().FindView(referenced->ViewId());
    ASSERT_NE(inside, nullptr);
    auto* window = qobject_cast<CRefScreenWindow*>(inside->parentWidget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), hostView->viewport());
    const int screenHeight = hostView->ScreenSize().cy;
    // The window's top row comes from the rectangle's larger y, 550, as y points up. The size is
    // 210 - 10 = 200 by 550 - 400 = 150.
    EXPECT_EQ(window->geometry(), QRect(10, screenHeight - 550, 200, 150));
    EXPECT_FALSE(window->HasCaption());
    // The host stays the active view and the tree keeps its selection.
    EXPECT_EQ(Frame().ActiveView(), hostView);
    EXPECT_EQ(Frame().GetSelectedScreen(1), host);

    request.screen = int32_t(framed->Number());
    request.caption = true;
    ASSERT_TRUE(Frame().ScreenRefs().OpenInside(request));
    QApplication::processEvents();
    CSvView* withCaption = Frame().FindView(framed->ViewId());
    ASSERT_NE(withCaption, nullptr);
    EXPECT_TRUE(qobject_cast<CRefScreenWindow*>(withCaption->parentWidget())->HasCaption());

    // A jump to a screen shown inside brings it out into the screen pane.
    ASSERT_TRUE(Frame().JumpToScreen(framed->Number()));
    // The jump moves the screen from the host's window to one of the screen pane: its mark is
    // cleared and its link leaves the host's list, while the other referenced screen stays linked.
    QApplication::processEvents();
    CSvView* jumped = Frame().FindView(framed->ViewId());
    ASSERT_NE(jumped, nullptr);
    EXPECT_NE(qobject_cast<QMdiSubWindow*>(jumped->parentWidget()), nullptr);
    EXPECT_FALSE(framed->NoWalk());
    EXPECT_EQ(host->LinkedScreens(), std::vector<CScreen*>{referenced});
    Frame().CloseScreenView(jumped);
    ASSERT_TRUE(Tree().SelectScreen(host));

    // A screen that holds a Screens Reference of its own shows in the pane
    // at the form's place; none of its references opens.
    CScreen* holder = node->Groups()[1].screens[1].get();
    // The reference is added to the model alone, before the holder is shown, so the holder already
    // counts as a screen with a reference when the request comes.
    auto inner = std::make_unique<CScreenRefCtl>(&holder->Root().Context());
    inner->SetScreens({int32_t(framed->Number())});
    holder->Root().AddChild(std::move(inner), false, holder);
    request.screen = int32_t(holder->Number());
    request.caption = false;
    ASSERT_TRUE(Frame().ScreenRefs().OpenInside(request));
    QApplication::processEvents();
    CSvView* holding = Frame().FindView(holder->ViewId());
    ASSERT_NE(holding, nullptr);
    EXPECT_NE(qobject_cast<QMdiSubWindow*>(holding->parentWidget()), nullptr);
    EXPECT_TRUE(holder->NoWalk());
    // CloseInside also closes a screen that was shown in the pane in place of a window over the
    // form.
    Frame().ScreenRefs().CloseInside(int32_t(holder->Number()), hostView->Id());
    EXPECT_EQ(Frame().FindView(holder->ViewId()), nullptr);
    request.caption = true;
    request.screen = int32_t(framed->Number());
    // Opens the framed screen inside once more, so that one screen is left for the closing host to
    // take along.
    ASSERT_TRUE(Frame().ScreenRefs().OpenInside(request));
    QApplication::processEvents();

    // Closed inside: unmarked and unlinked; closing the host closes the rest.
    Frame().ScreenRefs().CloseInside(int32_t(referenced->Number()), hostView->Id());
    EXPECT_FALSE(referenced->NoWalk());
    EXPECT_EQ(Frame().FindView(referenced->ViewId()), nullptr);
    EXPECT_EQ(host->LinkedScreens(), std::vector<CScreen*>{framed});
    Frame().CloseScreenView(hostView);
    EXPECT_FALSE(framed->NoWalk());
    EXPECT_EQ(Frame().FindView(framed->ViewId()), nullptr);
}

TEST(FrameRules, FileFiltersOfTheStringTable) {
    // The string table's format is pairs of description and pattern divided by bars, with two bars
    // at the end. Qt wants "description (patterns)" and ";;" between entries. A description that
    // already carries its pattern in brackets is taken as it is, so "All (*.*)" does not get it
    // twice. Text without a full pair gives an empty filter.
    EXPECT_EQ(QtFileFilter("Velmora projects (*.cvl)|*.cvl||"),
              QStringLiteral("Velmora projects (*.cvl)"));
    EXPECT_EQ(QtFileFilter("Pictures|*.bmp;*.jpg|All (*.*)|*.*||"),
              QStringLiteral("Pictures (*.bmp;*.jpg);;All (*.*)"));
    EXPECT_EQ(QtFileFilter(""), QString());
    EXPECT_EQ(QtFileFilter("odd"), QString());
}

TEST_F(EditorTest, MessagesAndPromptsComeInTheChosenLanguage) {
    {
        // Written before Start, in a block of its own, so this profile object is gone by the time
        // the editor opens the same file.
        AppProfile profile = AppProfile::AtPath(m_dir.filePath("profile.ini"));
        profile.WriteProfileString("General", "Language", "ru");
    }
    Start(ProjectPath());
    // The refusal goes by the kind of file: this test creates no plant.txt, and the message still
    // speaks of the format and not of a missing file.
    EXPECT_FALSE(m_app->Doc()->OnOpenDocument(m_dir.filePath("plant.txt")));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("Неверный формат файла!"));
    QStringList shown;
    QObject::connect(&Frame(), &CSvFrame::PromptTextShown,
                     [&](const QString& text) { shown << text; });
    ASSERT_NE(LoadNode("Boiler"), nullptr);
    EXPECT_TRUE(shown.contains(QStringLiteral("Загрузка базы каналов ...")))
        << shown.join(u'|').toStdString();

    m_app->Doc()->SetModified(true);
    m_prompts.QueueAnswer(PromptAnswer::Cancel);
    Frame().close();
    // The message of the refused file is the first of the two, so the question about the settings
    // is at index 1.
    ASSERT_EQ(m_prompts.ShownMessages().size(), 2u);
    EXPECT_EQ(m_prompts.ShownMessages()[1].text,
              QStringLiteral("Настройки проекта изменены! Сохранить?"));
}

TEST_F(EditorTest, MediaSetsComeWithTheProjectAndGoWithIt) {
    Start(ProjectPath());
    CProjectMedia& media = m_app->Doc()->Media();
    // Adds up the entries over all groups of a set, so the result does not depend on which group
    // holds them.
    const auto entries = [](const CMediaSet& set) {
        size_t n = 0;
        for (const auto& g : set.Groups()) n += g->Items().size();
        return n;
    };
    // Read from the project ini before any node: the metafiles loaded at once.
    EXPECT_EQ(entries(media.Texts()), 1u);
    EXPECT_EQ(entries(media.Bitmaps()), 1u);
    ASSERT_EQ(media.Metafiles().Groups()[0]->Items().size(), 1u);
    ASSERT_EQ(media.Metafiles().Groups()[1]->Items().size(), 1u);
    EXPECT_TRUE(media.Metafiles().Groups()[1]->Items()[0]->IsLoaded());

    // The frame's lookup by kind, name and key counts a use.
    CMediaItem* pump = Frame().GetMediaEntry(1, "PUMP.BMP", 0);
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(pump, media.Bitmaps().Groups()[0]->Items()[0]);
    EXPECT_TRUE(pump->IsLoaded());
    EXPECT_EQ(pump->RefCount(), 1);
    pump->ReleaseUse();
    CMediaItem* notes = Frame().GetMediaEntry(0, "notes.txt", 0);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->GetKind(), CMediaItem::Kind::Text);
    notes->ReleaseUse();
    EXPECT_EQ(Frame().GetMediaEntry(3, "pump.bmp", 0), nullptr);
    EXPECT_EQ(Frame().GetMediaEntry(1, QString(), 0), nullptr);  // no style bar choice

    // Saving the settings writes the sets back; closing the project empties them.
    const QString ini = m_app->Doc()->ProjectIniPath();
    // The old ini is removed first, so the names read below can have come from this save alone.
    QFile::remove(ini);
    m_app->Router().Dispatch(CSvFrame::kCmdFileSave);
    const ProfileFile saved = ProfileFile::Load(ini, CodePage());
    EXPECT_EQ(saved.GetString("Files *.BMP", "F0"), QStringLiteral("pump.bmp"));
    EXPECT_EQ(saved.GetString("Files *.TXT", "F0"), QStringLiteral("notes.txt"));
    EXPECT_EQ(saved.GetString("Files *.EMF", "F0"), QStringLiteral("tank.emf"));
    EXPECT_EQ(saved.GetString("Files *.WMF", "F0"), QStringLiteral("valve.wmf"));
    m_app->Doc()->OnCloseDocument();
    EXPECT_EQ(entries(media.Texts()) + entries(media.Bitmaps()) + entries(media.Metafiles()), 0u);
    // Closing empties the groups but keeps them in place, so the next project finds the same two
    // bitmap groups to fill.
    EXPECT_EQ(media.Bitmaps().Groups().size(), 2u);
}

TEST_F(EditorTest, MissingOrCorruptMediaFileIsToldOnceAndTheScreenOpens) {
    struct Case {
        const char* file;
        QByteArray content;  // empty: the file is removed
    } cases[] = {
        {"pump.bmp", {}},  {"pump.bmp", QByteArray("BM") + QByteArray(40, '\x7f')},
        {"notes.txt", {}}, {"tank.emf", plantexample::TankEmf().first(60)},
        {"valve.wmf", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.content.isEmpty() ? " missing" : " corrupt"));
        QString error;
        // The whole example is written again in each round, which repairs the file damaged in the
        // round before. So exactly one file is missing or cut at a time. The cut metafile ends
        // inside its header, which takes at least 88 bytes.
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error));
        const QString path = m_dir.filePath(plantexample::kProjectFolder + u'/' + c.file);
        if (c.content.isEmpty()) {
            ASSERT_TRUE(QFile::remove(path));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.content);
        }
        // Forgets the messages of the round before, since the counts below are for one start. This
        // is done while no editor is running.
        m_prompts = ScriptedPrompts();
        Start(ProjectPath());
        CNode* node = LoadNode("Boiler");
        ASSERT_TRUE(node && node->IsLoaded());
        // Every screen refers to the file; it is told about once, by name.
        ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
        EXPECT_TRUE(m_prompts.ShownMessages()[0].text.contains(c.file))
            << m_prompts.ShownMessages()[0].text.toStdString();

        CScreen* screen = node->Groups()[0].screens[0].get();
        DoubleClickScreen(screen);
        ASSERT_NE(Frame().ActiveView(), nullptr);
        EXPECT_EQ(Frame().ActiveView()->Screen(), screen);
        // The forms keep their references and are written back with them.
        size_t withReference = 0;
        for (const auto& child : screen->Root().StaticChildren()) {
            if (const auto* b = dynamic_cast<const CBitmapItem*>(child.get()))
                withReference += b->SourceName() == plantexample::kBitmapFile;
            if (const auto* m = dynamic_cast<const CEmfRefItem*>(child.get()))
                withReference += m->HasReference();
            if (const auto* t = dynamic_cast<const CExtTextItem*>(child.get()))
                withReference += t->SourceName() == plantexample::kNotesFile;
        }
        EXPECT_EQ(withReference, 4u);
        // Opening and drawing the screen has added no second message to the one from the load.
        EXPECT_EQ(m_prompts.ShownMessages().size(), 1u);
        m_app.reset();
    }
}

// Buttons whose pictures are gone (a file and a resource library): a load
// of their node tells both in one message, and saving the project leaves
// them out of its ini, so that later starts say nothing of them.
TEST_F(EditorTest, MissingButtonPicturesAreToldOnceAndStayOutOfTheProjectIni) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    CScreen* screen = node->Groups()[0].screens[0].get();
    // The name decides how the number is used: 0 for a picture file, and a resource number for a
    // picture inside a library.
    for (const auto& [name, id] : {std::pair{"gone.bmp", 0u}, std::pair{"gone.dll", 7u}}) {
        auto button = std::make_unique<CButtonWin>(&screen->Root().Context());
        button->SetType(CButtonWin::kTypeImage);
        button->SetPicture(QString::fromLatin1(name), id);
        button->SetItemRect(CRect(10, 100, 60, 50));
        screen->Root().AddChild(std::move(button), false, screen);
    }
    // Save works on the selected node, just as Load does.
    Tree().SelectNode(node);
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdSave));
    // The open changes to the media sets and settings are dropped, so the node's own file is what
    // carries the two buttons into the next start.
    m_app->Doc()->Media().ClearModified();
    m_app->Doc()->SetModified(false);
    m_app.reset();

    m_prompts = ScriptedPrompts();
    Start(ProjectPath());
    // The start itself is silent: the pictures are named by the node's forms, so they are missed
    // when the node is loaded.
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    QCoreApplication::processEvents();
    // (The buttons' channel 0 is told apart, as any missing channel is.)
    QStringList told;
    for (const auto& m : m_prompts.ShownMessages())
        if (m.text.contains(QStringLiteral("gone"))) told << m.text;
    ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("gone.bmp")) &&
                told[0].contains(QStringLiteral("gone.dll")))
        << told[0].toStdString();
    m_app->Router().Dispatch(CSvFrame::kCmdFileSave);
    QFile ini(m_app->Doc()->ProjectIniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Compared in lower case, so that a name written in another case would be found too.
    EXPECT_FALSE(ini.readAll().toLower().contains("gone")) << "the ini names a missing picture";
    ini.close();
    m_app.reset();

    m_prompts = ScriptedPrompts();
    Start(ProjectPath());
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
}

// Pictures and metafiles the project ini names but the disk lacks are told
// at the start in one message.
TEST_F(EditorTest, MissingMediaOfTheProjectIniAreToldInOneMessageAtTheStart) {
    QFile ini(m_dir.filePath(plantexample::kProjectFolder + u'/' + plantexample::kProjectFolder +
                             QStringLiteral(".ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly)) << ini.fileName().toStdString();
    QByteArray text = ini.readAll();
    ini.close();
    // The new lines go in right behind the section's head, in front of the entry it already has,
    // and the count rises from 1 to 3. If the searched text were not in the file, replace would
    // change nothing and the check for lost1.emf below would fail.
    text.replace("[Files *.EMF]\r\nCount=1\r\n",
                 "[Files *.EMF]\r\nCount=3\r\nF1=lost1.emf\r\nF2=lost2.emf\r\n");
    text.append("[Libraries for *.BMP]\r\nCount=2\r\nL0=lost1.dll\r\nL1=lost2.dll\r\n");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(text);
    ini.close();
    Start(ProjectPath());
    QCoreApplication::processEvents();
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    const QString told = m_prompts.ShownMessages()[0].text;
    for (const char* name : {"lost1.emf", "lost2.emf", "lost1.dll", "lost2.dll"})
        EXPECT_TRUE(told.contains(QLatin1String(name))) << name << ": " << told.toStdString();
}

TEST_F(EditorTest, BackgroundPicturesTileTheScreenFromItsTopLeft) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    const QImage pump = QImage::fromData(plantexample::PumpBitmap(), "BMP");
    ASSERT_FALSE(pump.isNull());
    const auto grab = [&] {
        CSvView* view = Frame().ActiveView();
        // The backgrounds are changed directly in the model, which does not tell the view. It has
        // to draw its image anew before the picture is taken.
        view->RedrawImage();
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Two empty places of the screen: a tile's sky, and a tile's centre
    // three rows down.
    const QPoint sky(5, 300), centre(24, 78);

    // The node's shared wallpaper.
    node->SetUsesSharedBackground(true);
    node->SetWallpaper(ObjectBackground{plantexample::kBitmapFile, 0});
    DoubleClickScreen(node->Groups()[0].screens[0].get());
    ASSERT_NE(Frame().ActiveView(), nullptr);
    QImage shown = grab();
    // The tile is 48 x 32 pixels and repeats from the top left corner. The sky point (5, 300)
    // falls on the tile's pixel (5, 300 % 32 = 12). The centre point (24, 78) falls on (24, 78 - 2
    // * 32 = 14), which is inside the yellow part.
    EXPECT_EQ(shown.pixel(sky), pump.pixel(sky.x() % 48, sky.y() % 32));
    EXPECT_EQ(shown.pixel(centre), qRgb(255, 220, 0));

    // A root's own picture, in place of the node's.
    CScreen* second = node->Groups()[0].screens[1].get();
    second->Root().SetUsesNodeBackground(false);
    second->Root().SetUsesOwnBackground(true);
    second->Root().SetBackground(ObjectBackground{"PUMP.BMP", 0});
    // With the node's wallpaper switched off, the yellow in the second screen can come from its
    // own picture alone.
    node->SetUsesSharedBackground(false);
    DoubleClickScreen(second);
    ASSERT_EQ(Frame().ActiveView()->Screen(), second);
    shown = grab();
    EXPECT_EQ(shown.pixel(centre), qRgb(255, 220, 0));

    // A picture that is not there: told once, however often the screen is
    // drawn, and the area is left unfilled.
    second->Root().SetBackground(ObjectBackground{"nothere.bmp", 0});
    grab();
    shown = grab();
    // White is what the view's image holds before a background is drawn, so the missing picture
    // leaves neither old pixels nor the node's colour behind.
    EXPECT_EQ(shown.pixel(sky), qRgb(255, 255, 255));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_TRUE(m_prompts.ShownMessages()[0].text.contains("nothere.bmp"));
}

// The windowed Object of the example's "Circulation" screen.
CObjectCtl* WindowedObject(CScreen& screen) {
    // Gives the first Object that has a window, or null when the screen has none, so callers
    // assert the result.
    for (const auto& child : screen.Root().DynamicChildren())
        if (auto* object = dynamic_cast<CObjectCtl*>(child.get()); object && object->HasWindow())
            return object;
    return nullptr;
}

QRgb Rgb(COLORREF c) {
    // The two types keep their bytes in opposite order: a COLORREF has red in the lowest byte, a
    // QRgb has blue there. The parts have to be taken out one by one; a plain cast would swap red
    // and blue.
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The page content of a PDF: its streams, inflated where they are
// compressed, as text.
QString PdfContent(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = file.readAll();
    QString out;
    qsizetype at = 0;
    while ((at = bytes.indexOf("stream", at)) >= 0) {
        // Steps over the six letters of the keyword. The data begin after the line end that
        // follows it, which may be CR LF or LF alone.
        qsizetype start = at + 6;
        if (bytes.mid(start, 2) == "\r\n")
            start += 2;
        else if (bytes.mid(start, 1) == "\n")
            start += 1;
        else {
            at = start;
            continue;  // "endstream"
        }
        const qsizetype end = bytes.indexOf("endstream", start);
        if (end < 0) break;
        const QByteArray data = bytes.mid(start, end - start);
        const qsizetype dict = bytes.lastIndexOf("<<", at);
        // A stream whose dictionary does not name /FlateDecode is taken over as plain text. In
        // both cases the search goes on behind "endstream", which is nine letters long.
        if (dict < 0 || !bytes.mid(dict, at - dict).contains("/FlateDecode")) {
            out += QString::fromLatin1(data);
            at = end + 9;
            continue;
        }
        // qUncompress wants the expected size in front.
        QByteArray framed(4, 0);
        // The four bytes hold a rough size, highest byte first. For 100 bytes of data the guess is
        // 100 * 20 + 1024 = 3024 = 0x0BD0, so the bytes are 00 00 0B D0 and the compressed data
        // follow them.
        const quint32 guess = quint32(data.size()) * 20 + 1024;
        for (int i = 0; i < 4; ++i) framed[i] = char(guess >> (24 - 8 * i));
        out += QString::fromLatin1(qUncompress(framed + data));
        at = end + 9;
    }
    return out;
}

TEST_F(EditorTest, WindowedObjectShowsItsLocalWindowWhereTheScreenHasIt) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    CScreen* screen = node->Groups()[1].screens[1].get();
    CObjectCtl* object = WindowedObject(*screen);
    ASSERT_NE(object, nullptr);
    DoubleClickScreen(screen);
    CSvView* view = Frame().ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Screen(), screen);
    auto& ctx = dynamic_cast<CSvItemContext&>(screen->Root().Context());

    const QList<CObjWnd*> made = view->viewport()->findChildren<CObjWnd*>();
    ASSERT_EQ(made.size(), 1);
    CObjWnd* w = made[0];
    // The Object and the view's child window have to agree on the id, because the Object reaches
    // its window through it.
    EXPECT_EQ(object->GetChildHwnd(), w->Id());
    EXPECT_EQ(w->Caption(), QStringLiteral("Drum level"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->IsButtonEnabled(CFramedChildWindow::Button::Close));
    EXPECT_TRUE(w->IsButtonEnabled(CFramedChildWindow::Button::Minimize));
    // Outside emulation the view gets the mouse, to select the Object.
    EXPECT_EQ(view->viewport()->childAt(w->geometry().center()), nullptr);

    // Over the Object's rectangle as the view shows it (y up, scrolled).
    const auto expectedGeometry = [&] {
        const ScreenMapping map = view->Mapping();
        const CRect r = object->ItemRect().Normalized();
        // After Normalized the bottom is the larger y, which is the upper edge on the screen. The
        // first row is therefore the screen's height less that value, less what is scrolled away.
        return QRect(r.left - map.scrollX, map.screenHeight - r.bottom - map.scrollY, r.Width(),
                     r.Height());
    };
    EXPECT_EQ(w->geometry(), expectedGeometry());

    // What the view shows there: the caption bar, and the children on the
    // Object's background, their origin the margin away from the client
    // area's lower left corner; the view's own picture leaves them out.
    const auto childPixel = [&](int x, int y) {
        const QRect client = w->ClientRect().translated(w->pos());
        // The children count from the lower left corner with y upwards. bottom() is the last row
        // inside the client area, so one is added to reach the edge itself. With a margin of 5 and
        // y = 65 the pixel lies 70 rows above that edge.
        return QPoint(client.left() + object->Margin() + x,
                      client.bottom() + 1 - object->Margin() - y);
    };
    const auto grab = [&] {
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QImage shown = grab();
    const QRgb caption = Rgb(GetSysColor(COLOR_INACTIVECAPTION));
    // Ten rows below the top and 60 pixels from the right end: inside the caption bar, clear of
    // its text and buttons.
    EXPECT_EQ(shown.pixel(w->pos() + QPoint(w->width() - 60, 10)), caption);
    const QRgb yellow = ShownPaletteColour(node, 11);
    const QRgb blue = ShownPaletteColour(node, 12);
    const QRgb white = ShownPaletteColour(node, 15);
    EXPECT_EQ(shown.pixel(childPixel(15, 65)), yellow);
    EXPECT_EQ(shown.pixel(childPixel(15, 25)), blue);
    EXPECT_EQ(shown.pixel(childPixel(40, 70)), white);
    EXPECT_NE(view->Image().pixel(childPixel(15, 65)), yellow);

    // Scrolled, the window moves with the screen.
    view->parentWidget()->resize(400, 300);
    QCoreApplication::processEvents();
    view->horizontalScrollBar()->setValue(400);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    ASSERT_GT(view->Mapping().scrollY, 0);
    EXPECT_EQ(w->geometry(), expectedGeometry());
    shown = grab();
    EXPECT_EQ(shown.pixel(childPixel(15, 65)), yellow);

    // Printed: the caption bar and the children in place on the page (the
    // same code prints to PDF), 1.25 page pixels per screen pixel from the
    // margin.
    QImage page(1200, 1000, QImage::Format_RGB32);
    page.fill(Qt::white);
    // 10000 dots per metre are 10 pixels per millimetre, so the margins of 1 cm take 100 pixels on
    // each side. That leaves 1000 x 800 for a screen of 800 x 600: the smaller of 1.25 and 1.33 is
    // the scale, and 1.25 is what onPage uses.
    page.setDotsPerMeterX(10000);
    page.setDotsPerMeterY(10000);
    CSvView::PrintScreen(page, ctx.DrawingKit(), node, *screen, {1, 1, 1, 1}, true);
    const CRect r = object->ItemRect().Normalized();
    const auto onPage = [&](int x, int y) {
        return QPoint(100 + int(x * 1.25), 100 + int((600 - y) * 1.25));
    };
    EXPECT_EQ(page.pixel(onPage(r.right - 30, r.bottom - 12)), caption);
    // In screen coordinates r.top is the lower edge. The first 5 pixels are the window's frame,
    // and the further 5 in the checks below are the margin in front of the children's origin.
    const int clientLeft = r.left + 5, clientLow = r.top + 5;
    EXPECT_EQ(page.pixel(onPage(clientLeft + 5 + 15, clientLow + 5 + 65)), yellow);
    EXPECT_EQ(page.pixel(onPage(clientLeft + 5 + 15, clientLow + 5 + 25)), blue);

    // In a PDF the caption bar is one fill in the caption colour, which
    // the screens without a windowed Object do not have.
    const auto captionFills = [&](CScreen& printed) {
        const QString pdf = m_dir.filePath("windowed.pdf");
        {
            // The block ends before the file is read: the printer completes the PDF when it is
            // destroyed.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            CSvView::PrintScreen(printer, ctx.DrawingKit(), node, printed, {1, 1, 1, 1}, true);
        }
        const QString content = PdfContent(pdf);
        const COLORREF c = GetSysColor(COLOR_INACTIVECAPTION);
        const auto part = [](int v) {
            // A PDF gives colour parts as numbers from 0 to 1. Five decimals are compared and any
            // further digits are let through; the escape keeps the decimal point from matching any
            // character.
            return QRegularExpression::escape(QString::number(v / 255.0, 'f', 5)) + "\\d*";
        };
        const QRegularExpression fill(part(GetRValue(c)) + ' ' + part(GetGValue(c)) + ' ' +
                                      part(GetBValue(c)) + " scn\\s+/GSa gs\\s+[-0-9. ]+ re\\s+f");
        return int(content.count(fill));
    };
    EXPECT_EQ(captionFills(*screen), 1);
    // The other screen is the cross-check: it shows that the pattern matches nothing that a screen
    // without such a window prints.
    EXPECT_EQ(captionFills(*node->Groups()[1].screens[0]), 0);

    // Closed: no window is left, and the Object has none.
    view->parentWidget()->close();
    QCoreApplication::processEvents();
    // processEvents does not carry out deleteLater here, as no event loop is running around the
    // test. The deferred deletions have to be sent by name before the windows can be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ctx.LocalWindowHost().Windows().empty());
    EXPECT_EQ(object->LocalWindow(), 0u);

    // Opened again, it has its window again.
    DoubleClickScreen(screen);
    ASSERT_NE(Frame().ActiveView(), nullptr);
    EXPECT_EQ(ctx.LocalWindowHost().Windows().size(), 1u);
    EXPECT_NE(object->GetChildHwnd(), 0u);
}

TEST_F(EditorTest, InEmulationALocalWindowTakesClicksInItsChildrensCoordinates) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    CScreen* screen = node->Groups()[1].screens[1].get();
    CObjectCtl* object = WindowedObject(*screen);
    ASSERT_NE(object, nullptr);
    // A form that notes where it was clicked.
    struct Clicked : CCtl {
        using CCtl::CCtl;
        std::vector<CPoint> at;
        // Notes the position in the children's coordinates and reports the click as handled.
        bool OnLButtonDown(WindowId, int x, int y, const CCtlGeometry*, uint32_t) override {
            at.push_back(CPoint(x, y));
            return true;
        }
    };
    // The Object owns the form from here on; the raw pointer is good as long as the Object keeps
    // it. It is added before the view opens.
    auto* clicked = static_cast<Clicked*>(
        object->AddChild(std::make_unique<Clicked>(&object->Context()), false));
    m_app->State().emulation = true;
    m_app->State().screenRights = 0xFF;
    DoubleClickScreen(screen);
    CSvView* view = Frame().ActiveView();
    ASSERT_NE(view, nullptr);
    const QList<CObjWnd*> made = view->viewport()->findChildren<CObjWnd*>();
    ASSERT_EQ(made.size(), 1);
    CObjWnd* w = made[0];
    EXPECT_TRUE(w->InputEnabled());
    // The same question gives null outside emulation. Now the local window itself takes the mouse.
    EXPECT_EQ(view->viewport()->childAt(w->geometry().center()), w);

    const QRect client = w->ClientRect();
    // The way back from the children's coordinates to a point in the window: 15 to the right of
    // the margin and 65 up from it. The form must then be told exactly (15, 65).
    const QPoint press(client.left() + object->Margin() + 15,
                       client.bottom() + 1 - object->Margin() - 65);
    QTest::mouseClick(w, Qt::LeftButton, {}, press);
    ASSERT_EQ(clicked->at.size(), 1u);
    EXPECT_EQ(clicked->at[0], CPoint(15, 65));
    // The caption bar is not the client area.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, 8));
    // Still the one click from before: the press on the caption was not passed on to the children.
    EXPECT_EQ(clicked->at.size(), 1u);
    // The minimise button is noted in the Object.
    QTest::mouseClick(w, Qt::LeftButton, {},
                      w->ButtonRect(CFramedChildWindow::Button::Minimize).center());
    EXPECT_TRUE(w->IsMinimized());
    EXPECT_EQ(object->LastSysCommand(), SC_MINIMIZE);
    m_app->State().emulation = false;
}

TEST_F(EditorTest, ClosingAViewFreesItsScreenForTheNextOne) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    CScreen* screen = node->Groups()[0].screens[0].get();
    DoubleClickScreen(screen);
    CSvView* view = Frame().ActiveView();
    ASSERT_NE(view, nullptr);
    const WindowId first = view->Id();
    EXPECT_EQ(screen->ViewId(), first);

    // The window's own close button.
    view->parentWidget()->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Frame().Views().empty());
    EXPECT_EQ(screen->ViewId(), 0u);
    EXPECT_FALSE(Tree().ItemOf(screen)->font().bold());
    EXPECT_EQ(Frame().ActiveView(), nullptr);

    DoubleClickScreen(screen);
    ASSERT_NE(Frame().ActiveView(), nullptr);
    // Numbers are not used again after a view has closed, so an id kept from the closed view
    // cannot name the new one.
    EXPECT_EQ(Frame().ActiveView()->Id(), first + 1);
    // The tree's Close command.
    Tree().SelectScreen(screen);
    m_app->Router().Dispatch(CPrjView::kCmdCloseScreen);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Frame().Views().empty());
    EXPECT_EQ(screen->ViewId(), 0u);
}

TEST_F(EditorTest, ActivatingAViewSelectsItsScreenAndLoadsItsChannelBase) {
    Start(ProjectPath());
    CNode* boiler = LoadNode("Boiler");
    ASSERT_TRUE(boiler && boiler->IsLoaded());
    CScreen* main = boiler->Groups()[0].screens[0].get();
    DoubleClickScreen(main);
    CSvView* boilerView = Frame().ActiveView();
    // Loading the second node leaves the first node's view open, which the test needs in order to
    // go back to it.
    CNode* tanks = LoadNode("Tanks");
    ASSERT_TRUE(tanks && tanks->IsLoaded());
    DoubleClickScreen(tanks->Groups()[0].screens[0].get());
    EXPECT_EQ(m_app->Doc()->ChannelBaseNode(), tanks);

    // Activates the window as a click on it would, without going through the tree. The selection
    // and the channel base have to follow by themselves. One channel base is loaded at a time, so
    // going back to the Boiler also unloads the base of Tanks.
    Frame().ScreenPane()->setActiveSubWindow(
        qobject_cast<QMdiSubWindow*>(boilerView->parentWidget()));
    EXPECT_EQ(Frame().ActiveView(), boilerView);
    EXPECT_EQ(Frame().GetSelectedScreen(0), main);
    EXPECT_EQ(m_app->Doc()->ChannelBaseNode(), boiler);
    EXPECT_TRUE(boiler->IsChannelBaseLoaded());
    EXPECT_FALSE(tanks->IsChannelBaseLoaded());
}

TEST_F(EditorTest, LibraryTabListsTheLibraryAndOpensItsObjects) {
    Start(ProjectPath());
    ASSERT_EQ(m_app->Doc()->LibraryTree().Entries().size(), 1u);
    CNode& library = *m_app->Doc()->LibraryTree().Entries()[0].node;
    ASSERT_EQ(library.Objects().size(), 3u);
    EXPECT_EQ(Tree().LibraryTreeView()->model()->rowCount(), 1);

    // Brings the library's page forward and opens all its branches. Items on a hidden page or
    // under a closed branch have an empty rectangle, and the clicks would miss them.
    Tree().setCurrentIndex(1);
    QStandardItem* item = Tree().ItemOf(library.Objects()[0].get());
    ASSERT_NE(item, nullptr);
    QTreeView* view = Tree().LibraryTreeView();
    view->expandAll();
    const QRect r = view->visualRect(item->index());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_NE(Frame().ActiveView(), nullptr);
    EXPECT_EQ(Frame().ActiveView()->Screen(), library.Objects()[0].get());
    EXPECT_EQ(Frame().ActiveView()->parentWidget()->windowTitle(), QStringLiteral("pumps: Pump"));
}

TEST_F(EditorTest, PrintsAScreenToPdfAndThroughThePrintCommand) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    CScreen* screen = node->Groups()[0].screens[0].get();
    DoubleClickScreen(screen);
    CSvView* view = Frame().ActiveView();
    ASSERT_NE(view, nullptr);
    auto& ctx = dynamic_cast<CSvItemContext&>(screen->Root().Context());

    const QString pdf = m_dir.filePath("screen.pdf");
    {
        // The printer lives in this block, so the PDF is complete when the file is opened below.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        const PrintLayout l =
            CSvView::PrintScreen(printer, ctx.DrawingKit(), node, *screen, {1, 1, 1, 1}, true);
        EXPECT_GT(l.outWidth, 0);
        EXPECT_GT(l.left, 0);
    }
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // A4 landscape in points.
    const QRegularExpressionMatch box =
        QRegularExpression(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])")
            .match(QString::fromLatin1(bytes));
    ASSERT_TRUE(box.hasMatch());
    // A point is 1/72 inch: 297 mm / 25.4 * 72 = 841.9 and 210 mm / 25.4 * 72 = 595.3. The
    // tolerance of 1 covers rounding to whole points.
    EXPECT_NEAR(box.captured(1).toDouble(), 842, 1);
    EXPECT_NEAR(box.captured(2).toDouble(), 595, 1);

    // The same code on an image: proportions kept, margins left white.
    QImage page(1200, 1000, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(10000);  // 10 px per mm
    page.setDotsPerMeterY(10000);
    // Kept to show that printing scales on the way to the page and does not resize the root
    // itself.
    const int rootWidthBefore = screen->Root().ObjectSize().cx;
    const PrintLayout l =
        CSvView::PrintScreen(page, ctx.DrawingKit(), node, *screen, {1, 1, 1, 1}, true);
    EXPECT_EQ(screen->Root().ObjectSize().cx, rootWidthBefore);  // nothing stored
    EXPECT_EQ(l.left, 100);
    // The page less 100 pixels on each side leaves 1000 x 800. Scaled by 1000 / 800 = 1.25, the
    // height is 600 * 1.25 = 750.
    EXPECT_EQ(l.outWidth, 1000);
    EXPECT_EQ(l.outHeight, 750);
    // The first point lies in the upper left margin. The second lies beyond the picture's right
    // edge at 100 + 1000 = 1100 and below its lower edge at 100 + 750 = 850.
    EXPECT_EQ(page.pixel(50, 50), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(1150, 950), qRgb(255, 255, 255));
    const QRgb background = qRgb(192, 192, 192);
    EXPECT_EQ(page.pixel(105, 105), background);
    QSet<QRgb> colours;
    for (int y = 100; y < 850; y += 5)
        for (int x = 100; x < 1100; x += 5) colours.insert(page.pixel(x, y));
    EXPECT_GT(colours.size(), 5);

    // The print command goes to the active view, whose dialog the prompts run.
    m_app->Router().Dispatch(CSvView::kCmdPrint);
    ASSERT_EQ(m_prompts.DialogsRun().size(), 1u);
    EXPECT_EQ(m_prompts.DialogsRun()[0], QStringLiteral("QPrintDialog"));
}

TEST_F(EditorTest, ClosingWritesTheProfileAndThePrintSettings) {
    Start(ProjectPath());
    // 12.5 has an exact float value, so neither the text with its two decimals nor the value read
    // back can differ by rounding.
    m_app->Doc()->Print().leftMargin = 12.5f;
    EXPECT_TRUE(Frame().close());
    // The editor is taken down before the file is read, so what is checked here is what it left
    // behind after its end.
    m_app.reset();
    AppProfile profile = AppProfile::AtPath(m_dir.filePath("profile.ini"));
    EXPECT_EQ(profile.GetProfileInt("General", "Version", 0), 5001);
    EXPECT_FALSE(profile.GetProfileString("Project View", "Sizes").isEmpty());
    EXPECT_EQ(profile.GetProfileString("Print", "Left margin"), QStringLiteral("12.50"));
    EXPECT_TRUE(profile.GetProfileBinary("ToolBars", "State").has_value());

    Start(ProjectPath());
    EXPECT_FLOAT_EQ(m_app->Doc()->Print().leftMargin, 12.5f);
}

TEST_F(EditorTest, StartUpShowsTheSplashWithoutWaitingAndEndsEarlyForRegistration) {
    // The splash setting is left at its default here, unlike in Start, which turns it off. That is
    // why this test builds its own options.
    SvAppOptions options;
    options.prompts = &m_prompts;
    options.profilePath = m_dir.filePath("profile.ini");
    {
        CSvApp app(options);
        ASSERT_TRUE(app.InitInstance({ProjectPath()}));
        bool splash = false;
        // The splash is a window of its own, not a child of the frame, so it is looked for among
        // the top level windows. It must be visible together with the frame and the open project,
        // which shows that the start did not wait for it.
        for (QWidget* w : QApplication::topLevelWidgets())
            splash = splash || (qobject_cast<QSplashScreen*>(w) && w->isVisible());
        EXPECT_TRUE(splash);
        EXPECT_TRUE(app.Frame()->isVisible());
        EXPECT_TRUE(app.Doc()->IsOpen());
    }
    // Registration writes under the data folder: the test's own.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", m_dir.filePath("data").toLocal8Bit());
    for (const char* sw : {"/RegServer", "-UnregServer"}) {
        CSvApp app(options);
        // Both ways of writing a switch are taken, with a slash and with a dash. InitInstance
        // answers false, so no frame is made although a project was named as well, and the note
        // tells how the registration went.
        EXPECT_FALSE(app.InitInstance({ProjectPath(), QString::fromLatin1(sw)}));
        EXPECT_EQ(app.Frame(), nullptr);
        EXPECT_FALSE(app.EndNote().isEmpty());
    }
    if (dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
}

TEST_F(EditorTest, UnloadCancelledKeepsTheNodeAndItsViews) {
    Start(ProjectPath());
    CNode* node = LoadNode("Tanks");
    ASSERT_TRUE(node && node->IsLoaded());
    CScreen* screen = node->Groups()[0].screens[0].get();
    DoubleClickScreen(screen);
    ASSERT_NE(Frame().ActiveView(), nullptr);
    node->SetModified(true);

    // Only the question that the unload asks counts here, not what loading
    // had to tell.
    const size_t shownBefore = m_prompts.ShownMessages().size();
    Tree().SelectNode(node);
    // The answer is queued before the command, since the question is asked while Dispatch runs.
    m_prompts.QueueAnswer(PromptAnswer::Cancel);
    m_app->Router().Dispatch(CPrjView::kCmdUnload);
    ASSERT_EQ(m_prompts.ShownMessages().size(), shownBefore + 1);
    EXPECT_TRUE(m_prompts.ShownMessages().back().text.contains("Tanks"));
    EXPECT_TRUE(node->IsLoaded());
    EXPECT_TRUE(node->IsModified());
    EXPECT_EQ(Frame().Views().size(), 1u);

    // No: the node goes without saving, and so do its views.
    const QByteArray before = QFile(NodeFile("tanks")).exists() ? QByteArray("x") : QByteArray();
    m_prompts.QueueAnswer(PromptAnswer::No);
    // The node is still selected after the cancelled attempt, so the same command can be given
    // again straight away.
    m_app->Router().Dispatch(CPrjView::kCmdUnload);
    EXPECT_FALSE(node->IsLoaded());
    EXPECT_TRUE(node->Groups().empty());
    EXPECT_TRUE(Frame().Views().empty());
    EXPECT_FALSE(before.isEmpty());
}

TEST_F(EditorTest, FailedSaveKeepsTheNodeModifiedAndNamesIt) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    node->SetModified(true);
    QFile original(NodeFile("boiler"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The file's bytes before the failed save, to be compared with those afterwards.
    const QByteArray bytes = original.readAll();
    original.close();
    {
        // The fault is in force until the end of the block, for paths that contain the node's file
        // name. Creating and renaming fail along with writing, so the save cannot succeed by way
        // of a second file either.
        InjectedFileFault fault({FileOp::Write, FileOp::Create, FileOp::Rename},
                                [](const QString& p) { return p.contains("boiler"); });
        Tree().SelectNode(node);
        m_app->Router().Dispatch(CPrjView::kCmdSave);
        // Shows that the save really met the fault; otherwise the checks below could pass without
        // a save having been tried.
        EXPECT_GT(fault.Hits(), 0);
    }
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_TRUE(m_prompts.ShownMessages()[0].text.startsWith("Boiler: "));
    EXPECT_TRUE(node->IsModified());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), bytes);
    original.close();

    // Closing asks about the node; a failed save there keeps the window open.
    {
        InjectedFileFault fault({FileOp::Write, FileOp::Create, FileOp::Rename},
                                [](const QString& p) { return p.contains("boiler"); });
        m_prompts.QueueAnswer(PromptAnswer::Yes);
        // The answer Yes starts a save, and since it fails, close() refuses. The node keeps its
        // modified flag, so the next close asks the same question again.
        EXPECT_FALSE(Frame().close());
    }
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_TRUE(node->IsModified());
    // Without the fault the save goes through and the frame closes.
    m_prompts.QueueAnswer(PromptAnswer::Yes);
    EXPECT_TRUE(Frame().close());
    EXPECT_TRUE(QFile::exists(m_dir.filePath(plantexample::kProjectFolder + "/_boiler.dbg")));
}

TEST_F(EditorTest, BadProjectOrGraphicBaseOpensNothingHalfBuilt) {
    // Each text breaks one rule of the project file: the second line gives the number of nodes, as
    // many node lines must follow (here 3 are promised and one comes), and a node's file may not
    // lead out of the project folder.
    struct Case {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"no node count", "Plant project\r\nPlant\r\n"},
        {"short node list", "Plant project\r\nPlant 3\r\n Boiler 0 plant boiler\r\n"},
        {"file outside the folder", "x\r\nPlant 1\r\n Boiler 0 plant ../boiler\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath("broken.cvl");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        m_prompts = ScriptedPrompts();
        Start(path);
        // One message for the whole failure, and it names the file. The document and the tree are
        // both checked, so nothing of the nodes read before the error may be left in either.
        ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
        EXPECT_TRUE(m_prompts.ShownMessages()[0].text.contains(path));
        EXPECT_FALSE(m_app->Doc()->IsOpen());
        EXPECT_TRUE(m_app->Doc()->NodeTree().Entries().empty());
        EXPECT_EQ(Tree().NodeTreeView()->model()->rowCount(), 0);
        m_app.reset();
    }

    // A path that exists, so that the command line takes it as the file.
    ASSERT_TRUE(QFile::copy(ProjectPath(), m_dir.filePath("plant.txt")));
    m_prompts = ScriptedPrompts();
    Start(m_dir.filePath("plant.txt"));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("Invalid file format !"));
    m_app.reset();

    // A cut graphic base: the node stays unloaded and empty, the file as it was.
    QFile base(NodeFile("boiler"));
    // ReadWrite keeps the content, which is needed for the size before the cut.
    ASSERT_TRUE(base.open(QIODevice::ReadWrite));
    const QByteArray whole = base.readAll();
    base.resize(whole.size() / 2);
    base.close();
    m_prompts = ScriptedPrompts();
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_TRUE(m_prompts.ShownMessages()[0].text.contains("boiler.dbg"));
    EXPECT_FALSE(node->IsLoaded());
    EXPECT_TRUE(node->Groups().empty());
    // The cut file still has its half length, so the failed load did not write to it.
    EXPECT_EQ(QFileInfo(NodeFile("boiler")).size(), whole.size() / 2);
}

}  // namespace

TEST_F(EditorTest, TheLevelsScreenShowsItsChannelBoundForms) {
    Start(ProjectPath());
    CNode* tanks = LoadNode("Tanks");
    ASSERT_TRUE(tanks && tanks->IsLoaded());
    CScreen* levels = tanks->Groups()[0].screens[1].get();
    DoubleClickScreen(levels);
    CSvView* view = Frame().ActiveView();
    ASSERT_NE(view, nullptr);
    // Read into live forms, not kept as raw records.
    const auto& dynamics = levels->Root().DynamicChildren();
    int texts = 0, bars = 0, buttons = 0;
    for (const auto& form : dynamics) {
        // Each comparison adds 0 or 1, so one pass counts all three kinds of form.
        texts += dynamic_cast<const CCtlText*>(form.get()) != nullptr;
        bars += dynamic_cast<const CBarCtl*>(form.get()) != nullptr;
        buttons += dynamic_cast<const CButtonWin*>(form.get()) != nullptr;
    }
    EXPECT_EQ(texts, 2);
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(buttons, 1);
    // The button is a window of its own over the screen.
    const QList<QAbstractButton*> windows = view->findChildren<QAbstractButton*>();
    // Visibility is asked for as well as the text, because a button that exists but is hidden
    // would not be seen over the screen.
    const auto farm = std::find_if(windows.begin(), windows.end(), [](QAbstractButton* b) {
        return b->text() == QLatin1String("Tank farm") && b->isVisible();
    });
    EXPECT_NE(farm, windows.end());
}

// The bar-like forms fill the same pixels of their rectangle in an Object's
// local window as in the screen view: all of it, no row or column short.
TEST_F(EditorTest, BarsFillTheirWholeRectangleInALocalWindowAsInTheView) {
    Start(ProjectPath());
    CNode* node = LoadNode("Boiler");
    ASSERT_TRUE(node && node->IsLoaded());
    CScreen* screen = node->Groups()[1].screens[1].get();
    CObjectCtl* object = WindowedObject(*screen);
    ASSERT_NE(object, nullptr);

    constexpr uint16_t kFill = 13, kRest = 14;
    // Returns a maker and not a form, because each case is built twice, once for the Object and
    // once for the screen, each with its own context. The settings are copied into the maker,
    // which is used after this call has ended.
    const auto multiBar = [](uint16_t flags, float value, uint16_t background) {
        return [=](IItemContext* c) -> std::unique_ptr<CSkvItem> {
            auto bar = std::make_unique<CMultiBarCtl>(c);
            bar->SetFlags(flags);
            bar->SetRange(0, 100);
            bar->SetColorIndex(false, background, false);
            CMultiBarLayer layer;
            layer.colour = kFill;
            // The value is measured against the range 0 to 100: 500 is past its end and fills the
            // bar, 50 fills 20 of the 40 rows, and 0 leaves the background alone, which then has
            // the fill colour itself.
            layer.value = value;
            bar->Layers().push_back(layer);
            return bar;
        };
    };
    const auto filledRect = [](IItemContext* c) {
        auto rect = std::make_unique<CRectItem>(c);
        rect->SetFillStyle(1);
        // Fill and outline get the same colour, so the shape has no border that would show up as a
        // different pixel at its edge.
        rect->SetColorIndex(false, kFill, false);
        rect->SetColorIndex(true, kFill, false);
        return rect;
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CSkvItem>(IItemContext*)> make;
        // Counted in rows of the 40 high form: 40 means that no pixel of the background colour is
        // left, 20 that the upper half shows it.
        int filledRows;  // from the lower edge; the rest in kRest
        bool isStatic = false;
    };
    const std::vector<Case> cases = {
        {"vertical multilevel bar, full", multiBar(CMultiBarCtl::kFlagVertical, 500, kFill), 40},
        {"horizontal multilevel bar, full", multiBar(0, 500, kFill), 40},
        {"multilevel bar, half and the rest", multiBar(CMultiBarCtl::kFlagVertical, 50, kRest), 20},
        {"multilevel bar, background only", multiBar(CMultiBarCtl::kFlagVertical, 0, kFill), 40},
        {"bar",
         [](IItemContext* c) -> std::unique_ptr<CSkvItem> {
             auto bar = std::make_unique<CBarCtl>(c);
             bar->SetColorIndex(false, kFill, false);
             return bar;
         },
         40},
        {"free shaped bar",
         [&](IItemContext* c) -> std::unique_ptr<CSkvItem> {
             auto bar = std::make_unique<CFreeBarCtl>(c);
             bar->SetShape(filledRect(c));
             bar->SetColorIndex(false, kFill, false);
             return bar;
         },
         40},
        {"colour alarm",
         [&](IItemContext* c) -> std::unique_ptr<CSkvItem> {
             auto alarm = std::make_unique<CColorAlarmCtl>(c);
             alarm->SetShape(filledRect(c));
             return alarm;
         },
         40},
        {"rectangle", filledRect, 40, true},
    };
    // Each form at (x, 10)-(x + 10, 50) in the Object and 400 right of and
    // 200 above that on the screen.
    const auto place = [](CSkvItem& form, int dx, int dy, size_t i) {
        // Each form is 10 wide and 40 high, and the next one starts 16 further on. The gap of 6
        // leaves room for the 2 pixels checked on either side. A form with a shape inside needs
        // the same rectangle set on the shape as well.
        const CRect r(dx + 4 + 16 * int(i), dy + 10, dx + 14 + 16 * int(i), dy + 50);
        form.SetItemRect(r);
        if (auto* shaped = dynamic_cast<CShapeCtl*>(&form)) shaped->Shape()->SetItemRect(r);
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const bool isStatic = cases[i].isStatic;
        // The forms are added before the screen is opened, so the view and the local window draw
        // them from the start.
        place(*object->AddChild(cases[i].make(&object->Context()), isStatic), 0, 0, i);
        place(*screen->Root().AddChild(cases[i].make(&screen->Root().Context()), isStatic), 400,
              200, i);
    }
    DoubleClickScreen(screen);
    CSvView* view = Frame().ActiveView();
    ASSERT_NE(view, nullptr);
    const QList<CObjWnd*> made = view->viewport()->findChildren<CObjWnd*>();
    ASSERT_EQ(made.size(), 1);
    CObjWnd* w = made[0];
    const QImage local = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect client = w->ClientRect();
    const ScreenMapping map = view->Mapping();
    const int margin = object->Margin();
    // Logical (x, y) with y up names the pixel row above the line y - 1.
    const auto inLocal = [&](int x, int y) {
        // y = 11 is the lowest row of a form that starts at y = 10. As in the other test, one is
        // added to the client area's last row to reach its lower edge.
        return local.pixel(client.left() + margin + x, client.bottom() + 1 - margin - y);
    };
    const auto inView = [&](int x, int y) {
        // Takes away the shift of 400 and 200 given to the forms on the screen, so both functions
        // can be asked with the same x and y.
        return shown.pixel(400 + x - map.scrollX, map.screenHeight - 200 - y - map.scrollY);
    };
    const QRgb fill = ShownPaletteColour(node, kFill), rest = ShownPaletteColour(node, kRest);
    // A column through the middle and a row across the filled part, from 2
    // outside the form to 2 beyond it: '#' the fill, '-' the rest, '.'
    // anything else.
    const auto profile = [&](const auto& pixel, int left) {
        const auto mark = [&](QRgb c) { return c == fill ? '#' : c == rest ? '-' : '.'; };
        std::string column, row;
        // The rows 9 to 52 are 44: two below the form, its 40 rows 11 to 50, and two above. The
        // columns from left - 2 to left + 11 are 14: two, the form's 10, and two. The row is taken
        // at y = 20, which lies in the filled part even when the bar is half full.
        for (int y = 9; y <= 52; ++y) column += mark(pixel(left + 5, y));
        for (int x = left - 2; x < left + 12; ++x) row += mark(pixel(x, 20));
        return column + " " + row;
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const int left = 4 + 16 * int(i);
        const int filled = cases[i].filledRows;
        // Read from the lower edge upwards, so the fill comes before the rest. For the half full
        // bar this is two dots, 20 '#', 20 '-', two dots, a blank, two dots, 10 '#' and two dots.
        // A missing or extra row or column moves a mark and shows up in the comparison.
        const std::string expected = ".." + std::string(size_t(filled), '#') +
                                     std::string(size_t(40 - filled), '-') + ".. .." +
                                     std::string(10, '#') + "..";
        EXPECT_EQ(profile(inView, left), expected);
        EXPECT_EQ(profile(inLocal, left), expected);
    }
}
