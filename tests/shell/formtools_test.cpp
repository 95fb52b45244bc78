// The tool tables and rules of the form toolbars, the picker's state and
// the geometry and forms of drawing out new forms.

#include "shell/formtools.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include "../blocks/widgettest.h"
#include "items/ellipseitem.h"
#include "items/frameitem.h"
#include "items/lineitem.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "items/volumeitem.h"
#include "shell/formcreation.h"
#include "shell/popupgrid.h"

namespace {

std::vector<CommandId> ToolsOf(std::span<const ToolButtonDef> bar) {
    std::vector<CommandId> out;
    for (const ToolButtonDef& b : bar) out.push_back(b.tool);
    return out;
}

TEST(ToolTables, ButtonsInToolbarOrderWithTheirVariants) {
    EXPECT_EQ(ToolsOf(StaticFormsBar()),
              (std::vector<CommandId>{130, 132, 157, 142, 143, 144, 163, 160}));
    EXPECT_EQ(ToolsOf(DynamicFormsBar()), (std::vector<CommandId>{200, 201, 203, 202, 206, 208, 211,
                                                                  212, 210, 213, 237, 240, 242}));
    struct Case {
        CommandId tool;
        std::vector<uint16_t> variants;
        int rows;
        uint16_t first;
    } cases[] = {
        {130, {}, 1, 154},
        {132, {}, 1, 132},
        {200, {}, 1, 200},
        {157, {3039, 3040, 3041}, 1, 3039},
        {160, {3028, 3029, 3030, 3031, 3032, 3033, 3034, 3035}, 2, 3028},
        {208, {3009, 3010, 3015, 3016, 3012, 3013}, 3, 3009},
        {213, {}, 1, 3057},
        {240, {}, 1, 240},
        {242, {139, 140}, 1, 139},
    };
    for (const Case& c : cases) {
        const ToolButtonDef* b = FindToolButton(c.tool);
        ASSERT_NE(b, nullptr) << c.tool;
        EXPECT_EQ(PickerVariants(c.tool, false), c.variants) << c.tool;
        EXPECT_EQ(b->rows, c.rows) << c.tool;
        EXPECT_EQ(FirstVariant(c.tool), c.first) << c.tool;
    }
    EXPECT_EQ(FindToolButton(133), nullptr);
    EXPECT_EQ(FirstVariant(133), 0);
}

TEST(ToolTables, FreeFormsOnALibraryObjectOffersNoJumpNorUserMenu) {
    EXPECT_EQ(PickerVariants(237, false), (std::vector<uint16_t>{537, 538, 539, 540}));
    EXPECT_EQ(PickerVariants(237, true), (std::vector<uint16_t>{537, 538}));
    // Other tools are the same in a library.
    EXPECT_EQ(PickerVariants(201, true), PickerVariants(201, false));
}

TEST(ToolRules, StaticDynamicAndNotTools) {
    for (CommandId id : {130u, 132u, 142u, 143u, 144u, 157u, 158u, 159u, 160u, 161u, 163u, 169u})
        EXPECT_TRUE(IsStaticTool(id) && !IsDynamicTool(id)) << id;
    for (CommandId id : {200u, 243u, 400u}) EXPECT_TRUE(IsDynamicTool(id)) << id;
    for (CommandId id : {133u, 138u, 170u, 199u, 401u, 402u}) EXPECT_FALSE(IsFormTool(id)) << id;
    EXPECT_TRUE(PickerWantsTooltips(208));
    EXPECT_FALSE(PickerWantsTooltips(157));
}

TEST(ToolRules, CommandEnablingTable) {
    ToolEnableState none;
    ToolEnableState open;
    open.viewOpen = open.screenSelected = open.nodeTabShown = open.topViewIsNodeScreen = true;
    ToolEnableState loaded = open;
    loaded.channelBaseLoaded = true;
    ToolEnableState emulating = loaded;
    emulating.emulation = true;
    ToolEnableState library = open;
    library.topViewIsLibrary = true;
    library.topViewIsNodeScreen = false;
    library.nodeTabShown = false;

    struct Case {
        CommandId id;
        const ToolEnableState& state;
        bool enabled;
    } cases[] = {
        // The selection tool and Apply are always enabled.
        {138, none, true},
        {138, emulating, true},
        {1043, none, true},
        // Static tools with a view, a selected screen and no emulation.
        {130, none, false},
        {130, open, true},
        {157, library, true},
        {130, emulating, false},
        // Not a tool, but in the static row of the table.
        {133, open, true},
        // Linked files are made on the file pickers' entries.
        {163, open, true},
        // Tools whose forms the mouse cannot make yet stay disabled.
        {200, loaded, true},
        {200, open, false},
        // The Object tool places library objects on node screens only.
        {210, open, true},
        {210, library, false},
        {210, emulating, false},
        // Screens Reference: node screens with their channel base only.
        {213, loaded, true},
        {213, open, false},
        {213, library, false},
        {213, emulating, false},
        {212, loaded, true},
        // Style buttons and the user menu.
        {402, none, true},
        {700, none, true},
        {5000, loaded, false},
        {5999, emulating, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsToolCommandEnabled(c.id, c.state), c.enabled) << c.id;
    bool covered = true;
    EXPECT_FALSE(IsToolCommandEnabled(57600, open, &covered));
    EXPECT_FALSE(covered);
    IsToolCommandEnabled(401, open, &covered);
    EXPECT_FALSE(covered);
}

// Every button of both form toolbars by the rows of the enabling table:
// static tools need a screen, dynamic ones also the channel base (or a
// library screen), the Object tool a node screen on the node tab.
TEST(ToolRules, EveryToolbarToolByItsRow) {
    ToolEnableState loaded;
    loaded.viewOpen = loaded.screenSelected = loaded.nodeTabShown = true;
    loaded.topViewIsNodeScreen = loaded.channelBaseLoaded = true;
    ToolEnableState unloaded = loaded;
    unloaded.channelBaseLoaded = false;
    ToolEnableState library = unloaded;
    library.topViewIsLibrary = true;
    library.topViewIsNodeScreen = library.nodeTabShown = false;
    ToolEnableState emulating = loaded;
    emulating.emulation = true;

    struct Row {
        bool loaded, unloaded, library;
    };
    const Row staticRow = {true, true, true}, dynamicRow = {true, false, true},
              objectRow = {true, true, false}, referenceRow = {true, false, false};
    for (const auto bar : {StaticFormsBar(), DynamicFormsBar()})
        for (const ToolButtonDef& b : bar) {
            const Row& row = IsStaticTool(b.tool)                 ? staticRow
                             : b.tool == kToolObject              ? objectRow
                             : b.tool == kToolScreensReference    ? referenceRow
                                                                  : dynamicRow;
            EXPECT_EQ(IsToolCommandEnabled(b.tool, loaded), row.loaded) << b.tool;
            EXPECT_EQ(IsToolCommandEnabled(b.tool, unloaded), row.unloaded) << b.tool;
            EXPECT_EQ(IsToolCommandEnabled(b.tool, library), row.library) << b.tool;
            EXPECT_FALSE(IsToolCommandEnabled(b.tool, emulating)) << b.tool;
        }
}

TEST(ToolRules, CursorPerTool) {
    EXPECT_EQ(ToolCursorShape(kNoTool), Qt::ArrowCursor);
    EXPECT_EQ(ToolCursorShape(237), Qt::ArrowCursor);
    for (int tool : {130, 157, 200, 240}) EXPECT_EQ(ToolCursorShape(tool), Qt::CrossCursor) << tool;
}

// ----- the picker's state -----

TEST(PopupGridState, ColumnsFromCountAndRowsAndCellGeometry) {
    struct Case {
        int count, rows, columns;
    } cases[] = {{6, 3, 2}, {8, 2, 4}, {5, 1, 5}, {7, 2, 4}, {1, 0, 1}};
    for (const Case& c : cases) {
        PopupGridState s;
        ASSERT_TRUE(s.Setup(std::vector<uint16_t>(size_t(c.count), 1), c.rows, QSize(20, 10)));
        EXPECT_EQ(s.Columns(), c.columns) << c.count << "/" << c.rows;
    }
    PopupGridState s;
    ASSERT_TRUE(s.Setup({1, 2, 3, 4, 5, 6}, 3, QSize(20, 10)));
    const int b = PopupGridState::kBorder;
    // 6-pixel margin and gaps; cells row by row.
    EXPECT_EQ(s.CellRect(0), QRect(b + 6, b + 6, 20, 10));
    EXPECT_EQ(s.CellRect(1), QRect(b + 32, b + 6, 20, 10));
    EXPECT_EQ(s.CellRect(2), QRect(b + 6, b + 22, 20, 10));
    EXPECT_EQ(s.WindowSize(), QSize(2 * 26 + 6 + 2 * b, 3 * 16 + 6 + 2 * b));
    EXPECT_TRUE(s.CellRect(6).isEmpty());
    EXPECT_EQ(s.CellAt(QPoint(b + 6, b + 6)), 0);
    EXPECT_EQ(s.CellAt(QPoint(b + 32 + 19, b + 22 + 9)), 3);
    EXPECT_EQ(s.CellAt(QPoint(b + 28, b + 8)), -1);  // the gap between two cells

    PopupGridState empty;
    EXPECT_FALSE(empty.Setup({}, 1, QSize(20, 10)));
    PopupGridState many;
    ASSERT_TRUE(many.Setup(std::vector<uint16_t>(40, 7), 4, QSize(8, 8)));
    EXPECT_EQ(many.Count(), PopupGridState::kMaxCells);
}

TEST(PopupGridState, HoverPressAndKeys) {
    PopupGridState s;
    ASSERT_TRUE(s.Setup({3009, 3010, 3015, 3016, 3012, 3013}, 3, QSize(20, 10)));
    const QPoint cell3 = s.CellRect(3).center();
    EXPECT_TRUE(s.MouseMove(cell3));
    EXPECT_EQ(s.FramedCell(), 3);
    EXPECT_FALSE(s.MouseMove(cell3 + QPoint(1, 0)));  // same cell: no repaint
    EXPECT_TRUE(s.MouseMove(QPoint(1, 1)));           // off every cell: the frame goes
    EXPECT_EQ(s.FramedCell(), -1);
    EXPECT_EQ(s.Press(QPoint(1, 1)), std::nullopt);
    EXPECT_EQ(s.Press(cell3), std::optional<uint16_t>(3016));

    // Keys: the first arrow picks cell 0, then they move within the grid.
    PopupGridState k;
    ASSERT_TRUE(k.Setup({1, 2, 3, 4, 5}, 2, QSize(8, 8)));  // 3 columns, the last row short
    EXPECT_EQ(k.KeyPress(Qt::Key_Return), PopupGridState::Key::None);
    k.KeyPress(Qt::Key_Down);
    EXPECT_EQ(k.HotCell(), 0);
    k.KeyPress(Qt::Key_Left);
    EXPECT_EQ(k.HotCell(), 0);
    k.KeyPress(Qt::Key_Right);
    k.KeyPress(Qt::Key_Right);
    k.KeyPress(Qt::Key_Right);
    EXPECT_EQ(k.HotCell(), 2);
    k.KeyPress(Qt::Key_Down);
    EXPECT_EQ(k.HotCell(), 4);  // below the last column is no cell: the last one
    EXPECT_EQ(k.KeyPress(Qt::Key_Return), PopupGridState::Key::Choose);
    EXPECT_EQ(k.HotId(), std::optional<uint16_t>(5));
    EXPECT_EQ(k.KeyPress(Qt::Key_Escape), PopupGridState::Key::Cancel);
}

TEST(PopupGridState, FitOnDisplay) {
    const QRect display(0, 0, 800, 600);
    EXPECT_EQ(PopupGridState::FitOnDisplay(QRect(100, 100, 50, 40), display),
              QRect(100, 100, 50, 40));
    EXPECT_EQ(PopupGridState::FitOnDisplay(QRect(780, 590, 50, 40), display),
              QRect(750, 560, 50, 40));
    EXPECT_EQ(PopupGridState::FitOnDisplay(QRect(-20, -5, 50, 40), display), QRect(0, 0, 50, 40));
    // Wider than the display: the left edge wins.
    EXPECT_EQ(PopupGridState::FitOnDisplay(QRect(10, 0, 900, 40), display).left(), 0);
}

// ----- the picker's window -----

class PopupGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        m_grid = std::make_unique<CPopupGrid>();
        grid = m_grid.get();
        grid->SetImageProvider([](uint16_t id) {
            // 8 x 8 for the pattern cell 9, else a 20 x 10 picture.
            QImage image(id == 9 ? QSize(8, 8) : QSize(20, 10), QImage::Format_RGB32);
            image.fill(Qt::black);
            if (id == 9)
                for (int i = 0; i < 8; ++i) image.setPixel(i, i, qRgb(255, 0, 0));
            return image;
        });
    }
    std::unique_ptr<CPopupGrid> m_grid;
    CPopupGrid* grid = nullptr;
};

TEST_F(PopupGridTest, ClickOnACellChoosesOnceAndClosesAGapDoesNothing) {
    QSignalSpy chosen(grid, &CPopupGrid::Chosen);
    ASSERT_TRUE(grid->Open(157, {3039, 3040, 3041}, 1, QPoint(10, 10)));
    EXPECT_TRUE(grid->IsOpen());
    EXPECT_EQ(grid->State().Columns(), 3);
    const QRect c0 = grid->State().CellRect(0), c1 = grid->State().CellRect(1);
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(c0.right() + 3, c0.center().y()));
    EXPECT_TRUE(grid->IsOpen());
    EXPECT_EQ(chosen.count(), 0);
    QTest::mouseClick(grid, Qt::LeftButton, {}, c1.center());
    EXPECT_FALSE(grid->IsOpen());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].value<uint16_t>(), 157);
    EXPECT_EQ(chosen[0][1].value<uint16_t>(), 3040);
}

TEST_F(PopupGridTest, EscapeAndAClickElsewhereCloseWithoutAChoice) {
    QSignalSpy chosen(grid, &CPopupGrid::Chosen);
    ASSERT_TRUE(grid->Open(1, {1, 2}, 1, QPoint(10, 10)));
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(grid->IsOpen());
    ASSERT_TRUE(grid->Open(1, {1, 2}, 1, QPoint(10, 10)));
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_FALSE(grid->IsOpen());
    EXPECT_EQ(chosen.count(), 0);
    // Nothing to show: no window.
    EXPECT_FALSE(grid->Open(1, {}, 1, QPoint(0, 0)));
    grid->SetImageProvider([](uint16_t) { return QImage(); });
    EXPECT_FALSE(grid->Open(1, {1}, 1, QPoint(0, 0)));
    EXPECT_FALSE(grid->IsOpen());
}

TEST_F(PopupGridTest, PatternCellFillsTheCellAndHoverFramesTheCell) {
    ASSERT_TRUE(grid->Open(402, {1, 9}, 1, QPoint(10, 10)));
    // The first cell sets the cell size; the 8 x 8 pattern repeats over its cell.
    const QRect pattern = grid->State().CellRect(1);
    EXPECT_EQ(pattern.size(), QSize(20, 10));
    QImage shown = grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(pattern.left() + 9, pattern.top() + 1), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(pattern.left() + 17, pattern.top() + 1), qRgb(255, 0, 0));
    // Hovering the first cell frames it; the frame goes to the next one.
    const QRect c0 = grid->State().CellRect(0);
    const QRgb face = shown.pixel(c0.left() - 3, c0.top() - 3);
    // Sent straight to the picker: where the pointer is belongs to the run.
    auto hover = [this](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), grid->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &move);
    };
    hover(c0.center());
    shown = grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(shown.pixel(c0.left() - 3, c0.top() - 3), face);
    hover(pattern.center());
    shown = grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(c0.left() - 3, c0.top() - 3), face);
    EXPECT_NE(shown.pixel(pattern.left() - 3, pattern.top() - 3), face);
}

// ----- drawing out forms -----

TEST(CreationGeometry, CtrlConstraints) {
    const CPoint a(100, 100);
    struct Case {
        CPoint p, square, axis;
    } cases[] = {
        {{130, 110}, {110, 110}, {130, 100}},  // wider than high
        {{110, 130}, {110, 110}, {100, 130}},
        {{70, 110}, {90, 110}, {70, 100}},  // to the left: the sign is kept
        {{110, 60}, {110, 90}, {100, 60}},
        {{80, 80}, {80, 80}, {100, 80}},  // equal: x kept, y adjusted; axis vertical
        {{100, 100}, {100, 100}, {100, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConstrainToSquare(c.p, a), c.square) << c.p.x << "," << c.p.y;
        EXPECT_EQ(ConstrainToAxis(c.p, a), c.axis) << c.p.x << "," << c.p.y;
    }
}

TEST(CreationGeometry, FormsWithoutAFigureAreRefused) {
    CLineItem line;
    line.BeginCreate(10, 20, 0);
    EXPECT_TRUE(EndsWithoutFigure(line, CPoint(10, 20)));
    EXPECT_FALSE(EndsWithoutFigure(line, CPoint(10, 40)));  // a vertical line
    CRectItem rect;
    rect.BeginCreate(10, 20, 0);
    EXPECT_TRUE(EndsWithoutFigure(rect, CPoint(10, 40)));  // no width
    EXPECT_TRUE(EndsWithoutFigure(rect, CPoint(30, 20)));  // no height
    EXPECT_FALSE(EndsWithoutFigure(rect, CPoint(30, 40)));
    EXPECT_FALSE(IsCreatedFormValid(rect));
    rect.SetEndPoint(30, 40);
    EXPECT_TRUE(IsCreatedFormValid(rect));

    CPolylineItem poly;
    poly.BeginCreate(5, 5, 0);
    EXPECT_FALSE(EndsWithoutFigure(poly, CPoint(5, 5)));  // clicks only add points
    EXPECT_FALSE(IsCreatedFormValid(poly));               // two equal points
    poly.SetPoints({{5, 5}, {5, 5}, {9, 5}});
    EXPECT_TRUE(IsCreatedFormValid(poly));
}

TEST(CreationForms, EachToolAndVariantMakesItsForm) {
    NewFormStyle style;
    style.penColor = 3;
    style.fillColor = 4;
    style.fillStyle = 2;
    style.lineWidth = 2;
    style.text = "Hello";
    auto make = [&](CommandId tool, uint16_t variant) {
        style.variants[tool] = variant;
        return MakeFormForTool(tool, style, nullptr);
    };

    auto line = make(130, 154);
    ASSERT_TRUE(dynamic_cast<CLineItem*>(line.get()));
    EXPECT_EQ(line->GetColorIndex(true), 3);
    EXPECT_EQ(line->LineWidth(), 2);

    auto text = make(132, 132);
    ASSERT_TRUE(dynamic_cast<CText*>(text.get()));
    EXPECT_EQ(static_cast<CText*>(text.get())->Text(), QStringLiteral("Hello"));

    auto rect = make(157, 3039);
    ASSERT_EQ(rect->GetKind(), 157);
    EXPECT_EQ(static_cast<CRectItem*>(rect.get())->FillStyle(), 2);
    auto bevel = make(157, 3040);
    ASSERT_EQ(bevel->GetKind(), kKindFrames);
    EXPECT_TRUE(static_cast<CFrameItem*>(bevel.get())->FrameFlags() & CFrameItem::kFlagWideBevel);
    auto groove = make(157, 3041);
    ASSERT_EQ(groove->GetKind(), kKindFrames);
    EXPECT_FALSE(static_cast<CFrameItem*>(groove.get())->FrameFlags() & CFrameItem::kFlagWideBevel);

    struct PolyCase {
        CommandId tool;
        uint16_t variant;
        ItemKind kind;
        bool closed;
    } polys[] = {{142, 523, 142, false}, {142, 524, 142, true},  {142, 525, 169, false},
                 {142, 526, 170, false}, {143, 527, 143, false}, {143, 528, 143, true}};
    for (const PolyCase& c : polys) {
        auto form = make(c.tool, c.variant);
        auto* poly = dynamic_cast<CPolylineItem*>(form.get());
        ASSERT_NE(poly, nullptr) << c.variant;
        EXPECT_EQ(poly->GetKind(), c.kind) << c.variant;
        EXPECT_EQ(poly->IsClosed(), c.closed) << c.variant;
    }
    for (uint16_t v : {529, 530, 531}) {
        auto form = make(144, v);
        ASSERT_EQ(form->GetKind(), 144);
        EXPECT_EQ(static_cast<CEllipseItem*>(form.get())->ArcType(), v - 529);
    }
    EXPECT_EQ(make(170, 0)->GetKind(), kKindDoubleLine);
    auto volume = make(160, 3033);
    ASSERT_EQ(volume->GetKind(), 160);
    EXPECT_EQ(static_cast<CVolumeItem*>(volume.get())->Figure(), 5);

    // Tools without a form made here.
    for (CommandId tool : {163u, 210u, 138u}) EXPECT_EQ(make(tool, 0), nullptr) << tool;
    // The value forms; variants of other form classes make none here.
    EXPECT_EQ(make(200, 0)->GetKind(), 200);
    EXPECT_EQ(make(201, 701)->GetKind(), 201);
    EXPECT_EQ(make(201, 703)->GetKind(), 241);
    EXPECT_EQ(make(242, 139)->GetKind(), 242);
    EXPECT_EQ(make(201, 702), nullptr);
    // The Pointer device and the suite's trend controls are hosted
    // controls, as is every form of the ActiveX tool.
    for (const auto& [tool, variant] : {std::pair{242u, 140}, {202u, 543}, {202u, 544}, {240u, 0}})
        EXPECT_EQ(make(tool, uint16_t(variant))->GetKind(), 240) << tool << " " << variant;
    // The Analogue and Discrete Trends are the Trends form.
    for (const uint16_t variant : {541, 542}) {
        auto trend = make(202, variant);
        ASSERT_EQ(trend->GetKind(), 202);
        EXPECT_EQ(trend->GetIconId(), variant);
    }
    // Without a chosen variant a tool takes its first one.
    NewFormStyle plain;
    EXPECT_EQ(plain.Variant(157), 3039);
    EXPECT_EQ(MakeFormForTool(157, plain, nullptr)->GetKind(), 157);
}

}  // namespace
