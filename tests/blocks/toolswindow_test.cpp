// Every form tool of the two form toolbars in the running editor: its
// button enabled by the tool rules, its variant taken from the picker, and
// its form made the user's way (drawn out on the view, converted from a
// figure clicked on the view, or made in the tool's block) and shown.
//
// Tools whose forms are not made by the editor yet are left out of the
// tables; a case for such a tool is one line in the table of its kind.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeView>
#include <QTest>
#include <QToolBar>

#include "blocks/dynformblocks.h"
#include "blocks/freeformsblock.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/menublock.h"
#include "blocks/menudlgs.h"
#include "blocks/objselblock.h"
#include "blocks/rangesblock.h"
#include "editorwindow.h"
#include "forms/usermenuctl.h"
#include "project/undolist.h"
#include "shell/popupgrid.h"

namespace {

class ToolsWindowTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        // An empty screen, so that each form shows on its own.
        m_app->Router().Dispatch(kCmdSelectAll);
        m_app->Router().Dispatch(kCmdDeleteSelected);
        ASSERT_TRUE(m_screen->Root().StaticChildren().empty());
        ASSERT_TRUE(m_screen->Root().DynamicChildren().empty());
        m_view->RedrawImage();
    }

    static constexpr CommandId kCmdSelectAll = 32917;
    static constexpr CommandId kCmdDeleteSelected = 32877;

    QWidget* ToolButton(CommandId tool) {
        QAction* action = Frame().Actions()->Find(tool);
        if (!action) return nullptr;
        QToolBar* bar = Frame().FormToolBar(IsDynamicTool(tool));
        return bar ? bar->widgetForAction(action) : nullptr;
    }
    // The tool's button, then its variant from the picker, which opens when
    // the button of the current tool is clicked again.
    void ChooseTool(CommandId tool, uint16_t variant) {
        Frame().Actions()->UpdateAll();
        QWidget* button = ToolButton(tool);
        ASSERT_NE(button, nullptr) << tool;
        ASSERT_TRUE(button->isEnabled()) << tool;
        if (Frame().CurrentTool() != int(tool)) QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(Frame().CurrentTool(), int(tool));
        if (Frame().ToolVariant(tool) == variant) return;
        QTest::mouseClick(button, Qt::LeftButton);
        CPopupGrid* picker = Frame().VariantPicker();
        ASSERT_TRUE(picker->IsOpen()) << tool;
        const std::vector<uint16_t>& cells = picker->State().Cells();
        const auto at = std::find(cells.begin(), cells.end(), variant);
        ASSERT_NE(at, cells.end()) << variant;
        QTest::mouseClick(picker, Qt::LeftButton, {},
                          picker->State().CellRect(int(at - cells.begin())).center());
        ASSERT_EQ(Frame().ToolVariant(tool), variant);
    }
    QImage Shown() {
        return m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    int ChangedIn(const QImage& before, const CRect& form) {
        const QRect r = m_view->Mapping().ScreenToClient(form.Normalized()).adjusted(-1, -1, 1, 1) &
                        QRect(QPoint(0, 0), before.size());
        const QImage after = Shown();
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += before.pixel(x, y) != after.pixel(x, y);
        return n;
    }
    const CUndoAction* NewestStep() const {
        const CUndoList& undo = m_screen->UndoList();
        return undo.DoneCount() > 0 ? undo.StepAt(undo.DoneCount() - 1) : nullptr;
    }
    size_t Forms() const {
        return m_screen->Root().StaticChildren().size() + m_screen->Root().DynamicChildren().size();
    }
    void RightClick(QPoint at) {
        Send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        Send(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    }
    // A figure drawn with the Line tool, or a closed polygon with the
    // Polylines tool, for the tools that turn a figure into their form.
    CSkvItem* DrawFigure(bool closed) {
        if (closed) {
            ChooseTool(kToolPolylines, kVariantPolygon);
            for (QPoint p : {QPoint(100, 100), QPoint(260, 110), QPoint(220, 220)}) Click(p);
            RightClick(QPoint(120, 200));
        } else {
            ChooseTool(kToolLine, FirstVariant(kToolLine));
            Drag(QPoint(100, 150), QPoint(300, 150));
        }
        m_view->SelectForm(nullptr);
        return m_screen->Root().StaticChildren().empty() ? nullptr : LastStatic();
    }
};

// Every button of both bars with a screen of a node whose channel base is
// loaded: the forms the editor makes are enabled; during emulation none.
TEST_F(ToolsWindowTest, EveryToolButtonFollowsTheToolRules) {
    ASSERT_TRUE(m_node->IsChannelBaseLoaded());
    Frame().Actions()->UpdateAll();
    for (const auto bar : {StaticFormsBar(), DynamicFormsBar()})
        for (const ToolButtonDef& b : bar) {
            QWidget* button = ToolButton(b.tool);
            ASSERT_NE(button, nullptr) << b.tool;
            EXPECT_TRUE(button->isEnabled()) << b.tool;
        }
    m_app->State().emulation = true;
    Frame().Actions()->UpdateAll();
    for (const auto bar : {StaticFormsBar(), DynamicFormsBar()})
        for (const ToolButtonDef& b : bar) EXPECT_FALSE(ToolButton(b.tool)->isEnabled()) << b.tool;
    m_app->State().emulation = false;
}

// The forms drawn out on the view, each tool with each variant the editor
// makes: one more form of its kind in its list, one undo step, pixels.
TEST_F(ToolsWindowTest, EachToolDrawsItsForm) {
    enum class How { Drag, Clicks, OneClick };
    struct Case {
        CommandId tool;
        uint16_t variant;
        How how;
        ItemKind kind;
        bool isStatic;
    } cases[] = {
        {130, 154, How::Drag, 130, true},
        {132, 132, How::Drag, 132, true},
        {157, 3039, How::Drag, 157, true},
        {157, 3040, How::Drag, 133, true},
        {157, 3041, How::Drag, 133, true},
        {142, 523, How::Clicks, 142, true},
        {142, 524, How::Clicks, 142, true},
        {142, 525, How::Clicks, 169, true},
        {142, 526, How::Clicks, 170, true},
        {143, 527, How::Clicks, 143, true},
        {143, 528, How::Clicks, 143, true},
        {144, 529, How::Drag, 144, true},
        {144, 530, How::Drag, 144, true},
        {144, 531, How::Drag, 144, true},
        {163, 1087, How::Drag, 158, true},
        {163, 1088, How::OneClick, 159, true},
        {163, 1089, How::Drag, 161, true},
        {160, 3028, How::Drag, 160, true},
        {160, 3035, How::Drag, 160, true},
        {200, 200, How::Drag, 200, false},
        {201, 701, How::Drag, 201, false},
        {201, 703, How::Drag, 241, false},
        {203, 532, How::Drag, 203, false},
        {203, 533, How::Drag, 203, false},
        {203, 534, How::Drag, 203, false},
        {203, 535, How::Drag, 203, false},
        {208, 3009, How::Drag, 208, false},
        {208, 3015, How::Drag, 208, false},
        {242, 139, How::Drag, 242, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tool << "/" << c.variant);
        m_app->Router().Dispatch(kCmdSelectAll);
        m_app->Router().Dispatch(kCmdDeleteSelected);
        m_view->RedrawImage();
        const QImage empty = Shown();
        const size_t before = Forms();
        const CUndoAction* step = NewestStep();
        ChooseTool(c.tool, c.variant);
        switch (c.how) {
            case How::Drag:
                Drag(QPoint(100, 100), QPoint(260, 180));
                break;
            case How::OneClick:
                Click(QPoint(100, 100));
                break;
            case How::Clicks:
                for (QPoint p : {QPoint(100, 100), QPoint(260, 110), QPoint(220, 220)}) Click(p);
                RightClick(QPoint(120, 200));
                break;
        }
        ASSERT_EQ(Forms(), before + 1);
        CSkvItem* made = c.isStatic ? LastStatic() : LastDynamic();
        EXPECT_EQ(made->GetKind(), c.kind);
        EXPECT_NE(NewestStep(), step);
        EXPECT_TRUE(m_node->IsModified());
        m_view->SelectForm(nullptr);
        EXPECT_GT(ChangedIn(empty, made->ItemRect()), 20);
    }
}

// A range alarm needs a range first, a picture alarm its pictures: without
// them the bar refuses the form with its message; with a range typed in a
// range text alarm is drawn.
TEST_F(ToolsWindowTest, GraphicAlarmsAreRefusedUntilTheyHaveTheirStates) {
    for (uint16_t variant : {3012, 3013, 3010, 3016}) {
        SCOPED_TRACE(variant);
        ChooseTool(kToolGraphicAlarms, variant);
        const size_t shown = m_prompts.ShownMessages().size();
        Drag(QPoint(100, 100), QPoint(260, 180));
        EXPECT_EQ(Forms(), 0u);
        ASSERT_EQ(m_prompts.ShownMessages().size(), shown + 1);
        EXPECT_EQ(m_prompts.ShownMessages().back().text, QStringLiteral("Invalid parameters set!"));
    }
    ChooseTool(kToolGraphicAlarms, 3012);
    CRangesBlock& ranges = m_bar->DynFormBlocks().Ranges();
    ASSERT_TRUE(ranges.HasControls());
    QTest::mouseClick(Child<QWidget>(&ranges, CRangesBlock::kDirect), Qt::LeftButton);
    m_prompts.OnDialog(QStringLiteral("CRangeSetupDlg"), [](IModalDialog& d) {
        auto& s = static_cast<CRangeSetupDlg&>(d).State();
        s.entry.text = QStringLiteral("Hot");
        s.minimumText = QStringLiteral("0");
        s.maximumText = QStringLiteral("50");
        s.TakeLimits();
        return true;
    });
    QTest::mouseClick(ranges.Button(CRangesBlock::kAdd), Qt::LeftButton);
    ASSERT_EQ(ranges.State().Count(), 1);
    Drag(QPoint(100, 100), QPoint(260, 180));
    ASSERT_EQ(Forms(), 1u);
    EXPECT_EQ(LastDynamic()->GetKind(), 208);
}

// Color Alarms, Running Line and the Free Shaped Bar wait for a figure: a
// click on it turns it into the form, which takes the figure as its shape.
TEST_F(ToolsWindowTest, ShapeToolsTurnTheClickedFigureIntoTheirForm) {
    struct Case {
        CommandId tool;
        uint16_t variant;
        bool closed;
        ItemKind kind;
    } cases[] = {
        {206, 704, false, 206}, {206, 705, false, 206}, {206, 706, true, 206},
        {206, 707, true, 207},  {211, 710, false, 211}, {211, 710, true, 211},
        {201, 702, true, 205},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tool << "/" << c.variant);
        m_app->Router().Dispatch(kCmdSelectAll);
        m_app->Router().Dispatch(kCmdDeleteSelected);
        CSkvItem* figure = DrawFigure(c.closed);
        ASSERT_NE(figure, nullptr);
        const CRect r = figure->ItemRect().Normalized();
        const QImage drawn = Shown();
        const size_t dynamics = m_screen->Root().DynamicChildren().size();
        const CUndoAction* step = NewestStep();
        ChooseTool(c.tool, c.variant);
        ASSERT_TRUE(m_bar->IsConverting());
        EXPECT_TRUE(m_bar->PlacedBlocks().size() > 0);
        // On the figure's first segment.
        const QRect onScreen = m_view->Mapping().ScreenToClient(r);
        Click(c.closed ? QPoint(180, 105) : QPoint(200, onScreen.top()));
        ASSERT_EQ(m_screen->Root().DynamicChildren().size(), dynamics + 1);
        EXPECT_TRUE(m_screen->Root().StaticChildren().empty());
        EXPECT_EQ(LastDynamic()->GetKind(), c.kind);
        EXPECT_NE(NewestStep(), step);
        EXPECT_FALSE(m_bar->IsConverting());
        // A Running Line shows its figure in the gap colour, an alarm in its
        // state's colours.
        if (c.kind != 205 && c.kind != 207) {
            m_view->SelectForm(nullptr);
            EXPECT_GT(ChangedIn(drawn, r), 20);
        }
    }
    // Running Line takes only lines and polylines: a rectangle is refused
    // with a beep and the tool keeps waiting.
    m_app->Router().Dispatch(kCmdSelectAll);
    m_app->Router().Dispatch(kCmdDeleteSelected);
    ChooseTool(kToolRectangle, kVariantRectangle);
    Drag(QPoint(100, 100), QPoint(260, 180));
    m_view->SelectForm(nullptr);
    ChooseTool(kToolRunningLine, 710);
    const int beeps = m_prompts.Beeps();
    Click(QPoint(100, 140));  // on its edge
    EXPECT_EQ(m_prompts.Beeps(), beeps + 1);
    EXPECT_TRUE(m_screen->Root().DynamicChildren().empty());
    EXPECT_TRUE(m_bar->IsConverting());
}

// Free Forms: each of the first three variants shows the free-forms block,
// whose "+" and OK put a form of its kind into the screen (or, for the
// jump, the node); the fourth shows the menu block of the node's user menu.
TEST_F(ToolsWindowTest, FreeFormsToolMakesItsFormsAndTheNodesUserMenu) {
    CFreeFormsBlock& block = m_bar->DynFormBlocks().FreeForms();
    const auto count = [this](ItemKind kind, bool nodeLevel) {
        int n = 0;
        const auto& list = nodeLevel ? m_node->NodeItems() : m_screen->Root().DynamicChildren();
        for (const auto& f : list) n += f->GetKind() == kind;
        return n;
    };
    struct Case {
        uint16_t variant;
        ItemKind kind;
        bool nodeLevel;
    } cases[] = {{537, 237, false}, {538, 238, false}, {539, 239, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        const int before = count(c.kind, c.nodeLevel);
        ChooseTool(kToolFreeForms, c.variant);
        ASSERT_TRUE(WaitFor([&] { return block.HasControls(); }));
        EXPECT_EQ(m_view->viewport()->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(block.Button(CFreeFormsBlock::kAdd), Qt::LeftButton);
        QTest::mouseClick(block.Button(CFreeFormsBlock::kOk), Qt::LeftButton);
        EXPECT_EQ(count(c.kind, c.nodeLevel), before + 1);
        ASSERT_TRUE(WaitFor([&] { return Frame().CurrentTool() == kNoTool; }));
    }

    // The user menu: an entry added with "+" and the menu item dialog, kept
    // in the node's menu form by OK.
    constexpr uint8_t kF5 = 0x74;
    m_prompts.OnDialog(QStringLiteral("CMenuItemDlg"), [](IModalDialog& d) {
        auto& dialog = static_cast<CMenuItemDlg&>(d);
        dialog.text = QStringLiteral("Start pump");
        dialog.virtualKey = kF5;
        dialog.ctrl = true;
        return dialog.Accept();
    });
    ChooseTool(kToolFreeForms, kVariantUserMenu);
    ASSERT_TRUE(WaitFor([&] { return m_bar->MenuBlock().HasControls(); }));
    QWidget* menuBlock = &m_bar->MenuBlock();
    QTest::mouseClick(Child<QPushButton>(menuBlock, 1037), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(menuBlock, 1), Qt::LeftButton);
    const auto* menu = dynamic_cast<const CUserMenuCtl*>(m_node->UserMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Items().size(), 1u);
    EXPECT_EQ(menu->Items()[0]->Text(), QStringLiteral("Start pump"));
    EXPECT_EQ(menu->Items()[0]->VirtualKey(), uint32_t(kF5));
    EXPECT_TRUE(m_node->IsModified());
}

// A renamed user menu entry is not dropped when another tool is chosen:
// the bar asks, and Yes keeps the new name in the node's menu.
TEST_F(ToolsWindowTest, AnotherToolAsksAboutTheChangedUserMenu) {
    QString text = QStringLiteral("Start pump");
    m_prompts.OnDialog(QStringLiteral("CMenuItemDlg"), [&text](IModalDialog& d) {
        auto& dialog = static_cast<CMenuItemDlg&>(d);
        dialog.text = text;
        dialog.virtualKey = 0x74;
        dialog.ctrl = true;
        return dialog.Accept();
    });
    ChooseTool(kToolFreeForms, kVariantUserMenu);
    ASSERT_TRUE(WaitFor([&] { return m_bar->MenuBlock().HasControls(); }));
    QTest::mouseClick(Child<QPushButton>(&m_bar->MenuBlock(), 1037), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(&m_bar->MenuBlock(), 1), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Frame().CurrentTool() == kNoTool; }));
    const auto* menu = dynamic_cast<const CUserMenuCtl*>(m_node->UserMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Items().size(), 1u);

    for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        SCOPED_TRACE(answer == PromptAnswer::Yes ? "Yes" : "No");
        m_node->SetModified(false);
        ChooseTool(kToolFreeForms, kVariantUserMenu);
        ASSERT_TRUE(WaitFor([&] { return m_bar->MenuBlock().HasControls(); }));
        text = QStringLiteral("Stop pump");
        QTest::mouseClick(Child<QPushButton>(&m_bar->MenuBlock(), 1038), Qt::LeftButton);
        const size_t asked = m_prompts.ShownMessages().size();
        m_prompts.QueueAnswer(answer);
        ChooseTool(kToolRectangle, FirstVariant(kToolRectangle));
        ASSERT_EQ(m_prompts.ShownMessages().size(), asked + 1);
        EXPECT_EQ(m_prompts.ShownMessages().back().text,
                  QStringLiteral("Attributes changed! Apply?"));
        ASSERT_EQ(menu->Items().size(), 1u);
        EXPECT_EQ(menu->Items()[0]->Text(), answer == PromptAnswer::Yes
                                                ? QStringLiteral("Stop pump")
                                                : QStringLiteral("Start pump"));
        EXPECT_EQ(m_node->IsModified(), answer == PromptAnswer::Yes);
        // The tool chosen stays.
        EXPECT_EQ(Frame().CurrentTool(), int(kToolRectangle));
        QTest::qWait(1);
        EXPECT_EQ(Frame().CurrentTool(), int(kToolRectangle));
    }
}

// The Object tool places the library object picked in the library tree.
TEST_F(ToolsWindowTest, ObjectToolPlacesThePickedLibraryObject) {
    ChooseTool(kToolObject, FirstVariant(kToolObject));
    CObjSelBlock& block = m_bar->MediaObjectBlocks().ObjectBlock();
    ASSERT_TRUE(WaitFor([&] { return block.HasControls(); }));
    QTreeView* tree = Tree().LibraryTreeView();
    const QModelIndex library = tree->model()->index(0, 0);
    tree->expand(library);
    const QModelIndex object = tree->model()->index(0, 0, library);
    ASSERT_TRUE(object.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(object).center());
    const QImage empty = Shown();
    Click(QPoint(150, 150));
    ASSERT_EQ(Forms(), 1u);
    EXPECT_EQ(LastDynamic()->GetKind(), 210);
    m_view->SelectForm(nullptr);
    EXPECT_GT(ChangedIn(empty, LastDynamic()->ItemRect()), 20);
}

// The Boiler's node loaded while the server refuses its channel base (a
// channel number given twice), then a library object's screen opened: the
// buttons take the rows of the rules from the running editor's state.
class ToolsWithoutBaseTest : public ToolsWindowTest {
protected:
    void BeforeStart() override {
        QFile f(m_dir.filePath(plantexample::kProjectFolder + u'/' + plantexample::kChannelBase +
                               QStringLiteral(".chb")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray base = f.readAll();
        ASSERT_TRUE(base.contains("channel 11 \"Pump\""));
        base.replace("channel 11 \"Pump\"", "channel 10 \"Pump\"");
        f.resize(0);
        f.seek(0);
        f.write(base);
    }
    // Every button of both bars: a tool whose form the editor does not make
    // stays off, the others are on as their row says.
    void ExpectButtons(bool staticOn, bool dynamicOn, bool objectOn) {
        Frame().Actions()->UpdateAll();
        for (const auto bar : {StaticFormsBar(), DynamicFormsBar()})
            for (const ToolButtonDef& b : bar) {
                const bool made = ToolMakesForm(b.tool);
                const bool expected = !made                             ? false
                                      : IsStaticTool(b.tool)            ? staticOn
                                      : b.tool == kToolObject           ? objectOn
                                      : b.tool == kToolScreensReference ? false
                                                                        : dynamicOn;
                EXPECT_EQ(ToolButton(b.tool)->isEnabled(), expected) << b.tool;
            }
    }
};

TEST_F(ToolsWithoutBaseTest, DynamicToolsNeedTheChannelBaseOrALibraryScreen) {
    ASSERT_FALSE(m_node->IsChannelBaseLoaded());
    ASSERT_FALSE(m_prompts.ShownMessages().empty());
    ExpectButtons(true, false, true);

    CNode& library = *m_app->Doc()->LibraryTree().Entries()[0].node;
    ASSERT_FALSE(library.Objects().empty());
    Tree().setCurrentIndex(1);
    ASSERT_TRUE(Tree().SelectScreen(library.Objects()[0].get()));
    ASSERT_NE(Frame().OpenSelectedScreen(), nullptr);
    ExpectButtons(true, true, false);
}

}  // namespace
