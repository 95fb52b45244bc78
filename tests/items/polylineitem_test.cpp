// The polyline family: drawing as recorded calls, the curve's controls,
// creation point by point, vertex editing, refitting, hit tests, regions,
// records in both encodings and hostile counts, copying and XML.

#include "items/polylineitem.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "formtestkit.h"
#include "items/ctlgeometry.h"
#include "items/itemfactory.h"
#include "items/itempainter.h"
#include "items/itemregistry.h"
#include "items/staticforms.h"
#include "items/xmlout.h"

namespace {

using namespace formkit;

// 15 red, 27 blue, 16 green, 0 black, the rest greys.
std::shared_ptr<const CPalette> TestPalette() {
    // The marked entries are the default colour indices of the four classes: 15 and 27 for
    // polylines and curves, 16 and 27 for pipes, 0 and 16 for double lines. That is why the
    // expected dumps read #FF0000, #0000FF, #00FF00 and #000000; moving an entry changes nearly
    // all of them.
    return MarkedPalette(
        32, 100,
        {{0, RGB(0, 0, 0)}, {15, RGB(255, 0, 0)}, {16, RGB(0, 255, 0)}, {27, RGB(0, 0, 255)}});
}

// Fixture for the whole family. The tests build a form, let it act on the shared context ctx and
// then read what it left behind: calls recorded by a DC, queued invalidations, or the form's own
// points and rectangles.
class PolylineTest : public FormTest<> {
protected:
    // The expected pens and brushes are written as colours while the forms hold palette indices,
    // so the palette has to be in place before a test draws.
    void SetUp() override { ShowOnScreen(TestPalette()); }

    // Builds a form of class T in one step, open unless a fill style is given. The form keeps
    // working with the fixture's ctx, so changes a test makes there later, such as switching
    // emulation on, reach forms made earlier.
    template <typename T>
    std::unique_ptr<T> Make(std::vector<CPoint> points, uint8_t fill = kPolylineOpen) {
        auto form = std::make_unique<T>(&ctx);
        form->SetPoints(std::move(points));
        form->SetFillStyle(fill);
        // The rectangle comes last because it is derived from the points: (10,50), (30,5), (20,40)
        // give 10,5,30,50, with the smaller y as top.
        form->UpdateRectFromPoints();
        return form;
    }
};

TEST_F(PolylineTest, ConstructionDefaultsOfTheFourClasses) {
    struct Case {
        std::unique_ptr<CPolylineItem> form;
        ItemKind kind;
        uint16_t fg, bg;
        uint8_t width;
        uint16_t iconOpen, iconClosed, rotate;
    };
    // Pipes and double lines carry the same icon for open and closed, so the icon check after
    // closing the form shows a change for the first two classes alone.
    Case cases[] = {
        {std::make_unique<CPolylineItem>(&ctx), 142, 15, 27, 0, 523, 524, 2},
        {std::make_unique<CCurveItem>(&ctx), 143, 15, 27, 0, 527, 528, 2},
        {std::make_unique<CPipeItem>(&ctx), 169, 16, 27, 10, 525, 525, 1},
        {std::make_unique<CDoubleLineItem>(&ctx), 170, 0, 16, 10, 526, 526, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CPolylineItem& f = *c.form;
        EXPECT_EQ(f.GetKind(), c.kind);
        EXPECT_EQ(f.GetColorIndex(true), c.fg);
        EXPECT_EQ(f.GetColorIndex(false), c.bg);
        EXPECT_EQ(f.LineWidth(), c.width);
        EXPECT_EQ(f.CanRotate(), c.rotate);
        EXPECT_TRUE(f.IsLineLike());
        EXPECT_TRUE(f.CanEditVertices());
        EXPECT_TRUE(f.Points().empty());
        // Capacity is counted apart from the points: a new form has room for 4 while it holds
        // none. The creation tests below follow how this number grows.
        EXPECT_EQ(f.Capacity(), 4);
        EXPECT_EQ(f.FillStyle(), kPolylineOpen);
        EXPECT_EQ(f.SelectedVertex(), kNoVertex);
        EXPECT_EQ(f.GetIconId(), c.iconOpen);
        // Open: no style byte for the style bar.
        EXPECT_EQ(f.GetStyleByte(), nullptr);
        f.SetFillStyle(kFillSolid);
        EXPECT_EQ(f.GetIconId(), c.iconClosed);
        // An assertion that ends the test, because the next statement writes through the pointer.
        ASSERT_NE(f.GetStyleByte(), nullptr);
        *f.GetStyleByte() = 6;
        // GetStyleByte hands out the address of the form's own fill style and not a copy, so the 6
        // written through it is what FillStyle returns.
        EXPECT_EQ(f.FillStyle(), 6);
        // The factory makes the class.
        RegisterStaticForms();
        const std::unique_ptr<CSkvItem> made = CreateItemByKind(c.kind, &ctx);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->GetKind(), c.kind);
        // The factory returns the base type. The cast shows that the object belongs to this
        // family, and the kind compared just above tells which of the four it is.
        EXPECT_NE(dynamic_cast<CPolylineItem*>(made.get()), nullptr);
    }
}

TEST_F(PolylineTest, OuterRectangles) {
    auto line = Make<CPolylineItem>(Pts({{10, 50}, {30, 5}, {20, 40}}));
    EXPECT_EQ(line->ItemRect(), CRect(10, 5, 30, 50));
    line->SetLineWidth(4);
    RECT out{};
    line->GetRect(out);
    // Width 4 widens the rectangle of the points by 3 on each side: 10 - 3 = 7, 5 - 3 = 2, 30 + 3
    // = 33 and 50 + 3 = 53.
    EXPECT_EQ(CRect(out), CRect(7, 2, 33, 53));
    auto pipe = Make<CPipeItem>(Pts({{10, 50}, {30, 5}}));
    pipe->GetRect(out);
    // At its default width of 10 a pipe takes 12 on each side, more than a flat line would
    // suggest: 10 - 12 = -2, 5 - 12 = -7, 30 + 12 = 42, 50 + 12 = 62.
    EXPECT_EQ(CRect(out), CRect(-2, -7, 42, 62));
}

// ----- drawing -----

TEST_F(PolylineTest, OpenAndClosedPolylines) {
    // Two points: one line with its end pixel.
    auto two = Make<CPolylineItem>(Pts({{0, 0}, {10, 5}}));
    // GDI's LineTo leaves out its end point, so the form sets that pixel itself in the same
    // colour. Without the second call a two-point line would be one pixel short.
    EXPECT_EQ(Draw(*two),
              "LineTo(0,0 10,5) pen=PS_SOLID/1/#FF0000 rop=13\n"
              "SetPixel(10,5) color=#FF0000 rop=13");
    EXPECT_EQ(two->DisplayRect(), two->ItemRect());

    auto open = Make<CPolylineItem>(Pts({{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(Draw(*open), "Polyline(0,0 10,0 10,10) pen=PS_SOLID/1/#FF0000 rop=13");

    // Closed: the triangle filled in the background colour; the brush comes back.
    const CBrush viewBrush = CBrush::Solid(RGB(9, 9, 9));
    // A colour that the form does not use, so a brush left selected by the form could not be
    // mistaken for the view's own.
    dc.SelectBrush(viewBrush);
    auto closed = Make<CPolylineItem>(Pts({{0, 0}, {10, 0}, {10, 10}}), kFillSolid);
    EXPECT_EQ(Draw(*closed),
              "Polygon(0,0 10,0 10,10 alternate) pen=PS_SOLID/1/#FF0000 "
              "brush=Solid/#0000FF rop=13");
    EXPECT_EQ(dc.GetBrush(), viewBrush);
    // None of the form's pens stays selected after drawing: the DC is left with the stock null
    // pen.
    EXPECT_EQ(dc.GetPen(), CPen::Stock(NULL_PEN));

    // 101 points still draw, all of them.
    std::vector<CPoint> many;
    // The points zigzag between y 0 and 1 and no two are equal, so a dropped, doubled or reordered
    // point would show in the comparison.
    for (int i = 0; i < 101; ++i) many.emplace_back(i, i % 2);
    auto big = Make<CPolylineItem>(many);
    Draw(*big);
    ASSERT_EQ(dc.Calls().size(), 1u);
    EXPECT_EQ(dc.Calls()[0].points, many);

    // Short records: a lone point is a pixel, no points draw nothing.
    auto lone = Make<CPolylineItem>(Pts({{3, 4}}));
    // A lone point takes the same route as two points, with both ends of the line equal. The line
    // itself covers nothing, and the end pixel makes the point visible.
    EXPECT_EQ(Draw(*lone),
              "LineTo(3,4 3,4) pen=PS_SOLID/1/#FF0000 rop=13\n"
              "SetPixel(3,4) color=#FF0000 rop=13");
    CPolylineItem empty(&ctx);
    EXPECT_EQ(Draw(empty), "");
}

TEST_F(PolylineTest, TransformedPointsAndHiddenForms) {
    auto open = Make<CPolylineItem>(Pts({{0, 0}, {10, 0}, {10, 10}}));
    CCtlGeometry parent;
    parent.m_offset = CPoint(5, -3);
    // The geometry's offset is added to each point on the way to the DC: (0,0) becomes (5,-3) and
    // (10,10) becomes (15,7). The display rectangle follows the moved points, while the form's own
    // data stays as it was.
    EXPECT_EQ(Draw(*open, &parent), "Polyline(5,-3 15,-3 15,7) pen=PS_SOLID/1/#FF0000 rop=13");
    EXPECT_EQ(open->DisplayRect(), CRect(5, -3, 15, 7));
    EXPECT_EQ(open->Points()[0], CPoint(0, 0));  // the stored points stay

    // Hidden in emulation: nothing drawn, with and without a geometry.
    ctx.emulating = true;
    open->SetHidden(kView, true);
    EXPECT_EQ(Draw(*open, &parent), "");
    EXPECT_EQ(Draw(*open), "");
}

TEST_F(PolylineTest, DoubleLineInsetByWidth) {
    auto dl = Make<CDoubleLineItem>(Pts({{0, 0}, {10, 0}, {10, 10}}));
    dl->SetLineStyle(0x12);  // dotted, square caps
    dl->SetLineWidth(4);
    // Outer solid (cap kept) in the foreground, inner 2 narrower in the
    // background with the dash style.
    EXPECT_EQ(Draw(*dl),
              "Polyline(0,0 10,0 10,10) pen=PS_SOLID|0x12100/4/#000000 rop=13\n"
              "Polyline(0,0 10,0 10,10) pen=PS_DOT|0x12100/2/#00FF00 rop=13");
    // At width 2 there is a single pass, in the foreground colour and with the dash style, where
    // width 4 gave an outer and an inner line.
    dl->SetLineWidth(2);
    EXPECT_EQ(Draw(*dl), "Polyline(0,0 10,0 10,10) pen=PS_DOT|0x12100/2/#000000 rop=13");
    dl->SetLineWidth(7);
    dl->SetLineStyle(0);
    // With two points both passes turn into a line plus its end pixel. The outer pass, 7 wide, is
    // finished before the inner one, 3 wide, starts; the other way round the outer line would
    // cover the inner one.
    dl->SetPoints(Pts({{0, 0}, {10, 0}}));
    EXPECT_EQ(Draw(*dl),
              "LineTo(0,0 10,0) pen=PS_SOLID|0x12000/7/#000000 rop=13\n"
              "SetPixel(10,0) color=#000000 rop=13\n"
              "LineTo(0,0 10,0) pen=PS_SOLID|0x12000/3/#00FF00 rop=13\n"
              "SetPixel(10,0) color=#00FF00 rop=13");
    // The inset is how much narrower the inner line is than the outer. In the dumps above it was 2
    // at width 4 and 4 at width 7; here width 3 gives 2 and width 5 gives 4, so the steps are even
    // numbers and leave the same margin on both sides.
    EXPECT_EQ(CDoubleLineItem::Inset(0), 0);
    EXPECT_EQ(CDoubleLineItem::Inset(3), 2);
    EXPECT_EQ(CDoubleLineItem::Inset(5), 4);
}

TEST_F(PolylineTest, PipeDrawsItsPointsAndDefersWithAGeometry) {
    auto pipe = Make<CPipeItem>(Pts({{0, 0}, {50, 0}, {50, 40}}));
    pipe->SetLineWidth(3);
    // Drawn by the volume renderer: one-pixel lines of the shade ramp, 2 *
    // width + 2 per segment, centre line first.
    Draw(*pipe);
    // Two segments at width 3 make 2 * (2 * 3 + 2) = 16 one-pixel lines.
    ASSERT_EQ(dc.Calls().size(), 2u * (2 * 3 + 2));
    std::set<COLORREF> shades;
    for (const DrawCall& c : dc.Calls()) {
        EXPECT_EQ(c.op, u"LineTo");
        EXPECT_EQ(c.pen.width, 1);
        shades.insert(c.pen.color);
    }
    // More than two different pen colours are needed to prove a ramp; a pipe painted flat, or as a
    // plain two-coloured line, would fail here.
    EXPECT_GT(shades.size(), 2u);
    EXPECT_EQ(dc.Calls()[0].points, Pts({{0, 0}, {50, 0}}));
    // A pending repaint defers a transformed pipe even in a full repaint.
    ctx.activeView = kView;
    pipe->SetState(pipe->State() | CSkvItem::kStateRepaint);
    CCtlGeometry parent;
    EXPECT_EQ(Draw(*pipe, &parent), "");
    EXPECT_FALSE(ctx.invalidations.empty());
    // Deferring takes the flag off and leaves an invalidation in its place. The flag therefore has
    // to be set again before the untransformed draw, or that draw would not test a pending repaint
    // at all.
    EXPECT_FALSE(pipe->State() & CSkvItem::kStateRepaint);
    // Untransformed it draws in a full repaint.
    pipe->SetState(pipe->State() | CSkvItem::kStateRepaint);
    EXPECT_FALSE(Draw(*pipe).isEmpty());
}

TEST_F(PolylineTest, VertexHandlesInPointEditing) {
    auto open = Make<CPolylineItem>(Pts({{0, 0}, {10, 0}, {10, 10}}));
    open->SetEditState(CSkvItem::kEditVertices);
    // Each handle reaches 3 units to every side of its vertex, so (10,0) gives 7,-3,13,3. The
    // handles come after the line and use a different raster operation from it.
    EXPECT_EQ(Draw(*open),
              "Polyline(0,0 10,0 10,10) pen=PS_SOLID/1/#FF0000 rop=13\n"
              "Rectangle(-3,-3,3,3) pen=PS_SOLID/1/#FF0000 brush=Solid/#808080 rop=7\n"
              "Rectangle(7,-3,13,3) pen=PS_SOLID/1/#FF0000 brush=Solid/#808080 rop=7\n"
              "Rectangle(7,7,13,13) pen=PS_SOLID/1/#FF0000 brush=Solid/#808080 rop=7");
    // The handles were drawn with another raster operation; the DC must be back in copy mode, or
    // whatever is drawn next would be combined with the picture below it.
    EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);

    // Curves mark their anchors only.
    auto curve =
        Make<CCurveItem>(Pts({{0, 0}, {0, 0}, {0, 0}, {100, 100}, {0, 0}, {0, 0}, {200, 0}}));
    curve->SetEditState(CSkvItem::kEditVertices);
    Draw(*curve);
    std::vector<CPoint> marked;
    for (const DrawCall& c : dc.Calls())
        if (c.op == u"Rectangle") marked.push_back(c.rect.TopLeft());
    // Of the seven points, those at index 0, 3 and 6 are anchors and the rest are controls. The
    // recorded corner is the anchor less 3, so (100,100) shows up as (97,97).
    EXPECT_EQ(marked, Pts({{-3, -3}, {97, 97}, {197, -3}}));
}

// ----- curves -----

TEST_F(PolylineTest, CurveControlsFromTheAnchors) {
    struct Case {
        const char* what;
        std::vector<CPoint> anchors;
        std::vector<CPoint> expected;
    };
    // Points are stored as anchor, control, control, anchor and so on. In the first case the
    // controls on either side of (100,100) are (50,100) and (150,100): they lie on one line
    // through the anchor, which is what lets the curve pass it without a corner.
    const Case cases[] = {
        {"two segments", Pts({{0, 0}, {100, 100}, {200, 0}}),
         Pts({{0, 0}, {0, 50}, {50, 100}, {100, 100}, {150, 100}, {200, 50}, {200, 0}})},
        {"right angle: parallel start and end lines", Pts({{0, 0}, {100, 100}, {100, -100}}),
         Pts({{0, 0}, {100, 100}, {100, 100}, {100, 100}, {150, 50}, {150, -50}, {100, -100}})},
        {"a turn at the middle segment takes the bisector",
         Pts({{0, 0}, {100, 100}, {200, 0}, {300, 100}}),
         Pts({{0, 0},
              {0, 50},
              {50, 100},
              {100, 100},
              {150, 100},
              {150, 0},
              {200, 0},
              {250, 0},
              {300, 50},
              {300, 100}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CPoint> pts;
        for (size_t i = 0; i < c.anchors.size(); ++i) {
            pts.push_back(c.anchors[i]);
            // Two placeholders follow each anchor but the last, so n anchors give 3 * (n - 1) + 1
            // points, 10 for four anchors. The value (-1,-1) occurs in none of the expected lists,
            // so a control left uncomputed would be noticed.
            if (i + 1 < c.anchors.size()) pts.insert(pts.end(), 2, CPoint(-1, -1));
        }
        ComputeCurveControls(pts);
        EXPECT_EQ(pts, c.expected);
    }
    // Counts that are not 3m + 1 stay inside their points.
    std::vector<CPoint> odd = Pts({{0, 0}, {0, 0}, {0, 0}, {100, 100}, {5, 5}, {6, 6}});
    // Six points hold one whole segment, index 0 to 3, and two left over. The leftovers must keep
    // their values, and nothing may be written at index 6, where a second segment would end.
    ComputeCurveControls(odd);
    EXPECT_EQ(odd[4], CPoint(5, 5));
    std::vector<CPoint> tiny = Pts({{1, 1}, {2, 2}});
    ComputeCurveControls(tiny);
    EXPECT_EQ(tiny, Pts({{1, 1}, {2, 2}}));
}

TEST_F(PolylineTest, CurveCreatedClickByClick) {
    CCurveItem curve(&ctx);
    ASSERT_EQ(curve.BeginCreate(0, 0, kView), 2);
    // A curve starts with a whole segment of four equal points, so it already has the 3m + 1
    // layout before the mouse has moved.
    EXPECT_EQ(curve.Points(), Pts({{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(curve.EditState(), CSkvItem::kEditCreating);
    curve.DrawTracking(kView, 100, 100);
    EXPECT_EQ(curve.ItemRect(), CRect(0, 0, 100, 100));
    // Four points or fewer: drawn as a straight line from point 0 to point
    // 3, inverting.
    {
        // The curve is drawn directly on the context's DC, not through the Draw helper. The scope
        // object ties the painter to that DC, so the drawing has to happen while the scope lives.
        CItemPainter::DCScope scope(ctx.painter, &ctx.dc);
        curve.Draw(&ctx.dc, nullptr);
    }
    EXPECT_EQ(ctx.dc.Dump(),
              "LineTo(0,0 100,100) pen=PS_SOLID/1/#FF0000 rop=6\n"
              "SetPixel(100,100) color=#FF0000 rop=6");
    ctx.dc.Clear();
    ASSERT_EQ(curve.SetEndPoint(200, 0), 2);
    // The click appends a whole segment, two controls and an anchor, which takes the count from 4
    // to 7, and the controls of the first segment are computed along with it.
    EXPECT_EQ(curve.Points(),
              Pts({{0, 0}, {0, 50}, {50, 100}, {100, 100}, {150, 100}, {200, 50}, {200, 0}}));
    EXPECT_EQ(curve.Capacity(), 16);  // grown by 12
    EXPECT_EQ(curve.EditState(), CSkvItem::kEditCreating);
    EXPECT_EQ(curve.ItemRect(), CRect(0, 0, 200, 100));
    // A fourth anchor recomputes the controls of every segment.
    curve.SetEndPoint(300, 100);
    // The control before (200,0) moves from (200,50) to (150,0), because that anchor is no longer
    // the last and now needs controls on both sides. Computing the new segment alone would leave a
    // corner there.
    EXPECT_EQ(curve.Points(), Pts({{0, 0},
                                   {0, 50},
                                   {50, 100},
                                   {100, 100},
                                   {150, 100},
                                   {150, 0},
                                   {200, 0},
                                   {250, 0},
                                   {300, 50},
                                   {300, 100}}));
}

TEST_F(PolylineTest, CurveDrawsItsBezierChain) {
    auto curve =
        Make<CCurveItem>(Pts({{0, 0}, {9, 9}, {9, 9}, {100, 100}, {9, 9}, {9, 9}, {200, 0}}));
    // The controls are derived again before drawing.
    EXPECT_EQ(Draw(*curve),
              "PolyBezier(0,0 0,50 50,100 100,100 150,100 200,50 200,0) "
              "pen=PS_SOLID/1/#FF0000 rop=13");
    // The derived controls are written back into the form, so drawing changes the stored points:
    // the placeholder (9,9) is gone afterwards.
    EXPECT_EQ(curve->Points()[1], CPoint(0, 50));
    curve->SetFillStyle(kFillSolid);
    EXPECT_EQ(Draw(*curve),
              "StrokeAndFillBezierPath(0,0 0,50 50,100 100,100 150,100 200,50 "
              "200,0) pen=PS_SOLID/1/#FF0000 brush=Solid/#0000FF rop=13");
    // A stored count that is not 3m + 1 draws its whole segments only.
    curve->SetFillStyle(kPolylineOpen);
    // Six points make one whole segment. The expected call therefore has four points, and the last
    // two, (7,7) and (8,8), are not drawn.
    curve->SetPoints(Pts({{0, 0}, {9, 9}, {9, 9}, {100, 100}, {7, 7}, {8, 8}}));
    const QString dump = Draw(*curve);
    EXPECT_TRUE(dump.startsWith(u"PolyBezier(0,0 "));
    EXPECT_EQ(dc.Calls()[0].points.size(), 4u);

    // A short record draws the line to its last point, never past the end.
    curve->SetPoints(Pts({{0, 0}, {7, 8}}));
    EXPECT_EQ(Draw(*curve),
              "LineTo(0,0 7,8) pen=PS_SOLID/1/#FF0000 rop=13\n"
              "SetPixel(7,8) color=#FF0000 rop=13");

    // On pixels the default flattening draws the curve.
    QImage image(210, 110, QImage::Format_RGB32);
    image.fill(Qt::white);
    PainterDC painterDc(&image);
    painterDc.SelectPalette(TestPalette());
    curve->SetPoints(Pts({{0, 0}, {9, 9}, {9, 9}, {100, 100}, {9, 9}, {9, 9}, {200, 0}}));
    {
        CItemPainter::DCScope scope(ctx.painter, &painterDc);
        curve->Draw(&painterDc, nullptr);
    }
    // The curve runs through its anchors, so (100,100) must be red. The point (100,50) lies under
    // the arch and stays white because the curve is open. Setting the alpha byte makes the
    // comparison depend on the colour alone.
    EXPECT_EQ(image.pixel(100, 100) | 0xFF000000u, qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(100, 50) | 0xFF000000u, qRgb(255, 255, 255));
}

// ----- creation by mouse -----

TEST_F(PolylineTest, PolylineCreatedPointByPoint) {
    CPolylineItem line(&ctx);
    ASSERT_EQ(line.BeginCreate(10, 10, kView), 2);
    // The first click stores the point twice. The second copy is the loose end that tracking
    // moves, so the line is valid and can be drawn from the start.
    EXPECT_EQ(line.Points(), Pts({{10, 10}, {10, 10}}));
    EXPECT_EQ(line.ItemRect(), CRect(10, 10, 10, 10));
    line.DrawTracking(kView, 30, 0);
    EXPECT_EQ(line.Points(), Pts({{10, 10}, {30, 0}}));
    EXPECT_EQ(line.ItemRect(), CRect(10, 0, 30, 10));
    // It follows the mouse; the view draws it.
    EXPECT_TRUE(ctx.dc.Calls().empty());

    // Each further click appends a new loose end: three points after this one, then four, which
    // just fills the capacity of 4. The fifth point makes it grow to 8.
    ASSERT_EQ(line.SetEndPoint(30, 0), 2);
    EXPECT_EQ(line.EditState(), CSkvItem::kEditCreating);
    line.SetEndPoint(40, 0);
    EXPECT_EQ(line.Capacity(), 4);
    line.SetEndPoint(50, 0);  // the fifth point
    EXPECT_EQ(line.Points().size(), 5u);
    EXPECT_EQ(line.Capacity(), 8);
}

TEST_F(PolylineTest, AFullFormTakesNoMorePoints) {
    CPolylineItem line(&ctx);
    // One below the limit, so the next click fills the form and the one after it has to be turned
    // away.
    line.SetPoints(std::vector<CPoint>(kMaxPolylinePoints - 1, CPoint(1, 1)));
    line.SetEndPoint(2, 2);
    EXPECT_EQ(line.Points().size(), size_t(kMaxPolylinePoints));
    // A refused point returns the same value as an accepted one, so callers cannot tell from the
    // result. The unchanged count and last point are the evidence.
    EXPECT_EQ(line.SetEndPoint(3, 3), 2);
    EXPECT_EQ(line.Points().size(), size_t(kMaxPolylinePoints));
    EXPECT_EQ(line.Points().back(), CPoint(2, 2));
    BinaryWriter w;
    line.Save(w, 142);
    BinaryReader r(w.Data(), QStringLiteral("node.dbg"));
    // The kind comes first in the record and is read by the caller; Load begins with what follows
    // it. Leaving this read out would shift all later fields.
    ASSERT_EQ(r.U16(), 142);
    CPolylineItem loaded(&ctx);
    loaded.Load(r);
    EXPECT_EQ(loaded.Points().size(), size_t(kMaxPolylinePoints));

    CCurveItem curve(&ctx);
    // A curve grows by three points at a time. From two below the limit that would end one above
    // it, so nothing is added, not even the part that would fit.
    curve.SetPoints(std::vector<CPoint>(kMaxPolylinePoints - 2, CPoint(1, 1)));
    curve.SetEndPoint(5, 5);
    EXPECT_EQ(curve.Points().size(), size_t(kMaxPolylinePoints - 2));
}

// ----- vertex editing -----

TEST_F(PolylineTest, VertexPickingTable) {
    auto line = Make<CPolylineItem>(Pts({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
    auto curve = Make<CCurveItem>(
        Pts({{0, 0}, {0, 50}, {50, 100}, {100, 100}, {150, 100}, {200, 50}, {200, 0}}));
    auto pipe = Make<CPipeItem>(Pts({{0, 0}, {100, 0}}));
    struct Case {
        CPolylineItem* form;
        int x, y;
        uint16_t selected;
    };
    // The cases frame the tolerance: a point 4 away in both x and y still picks the vertex, one 5
    // away does not. Near (0,50) the curve picks nothing since that is a control, and a pipe picks
    // nothing even exactly on its point.
    const Case cases[] = {
        {line.get(), 2, -3, 0},          {line.get(), 104, 4, 1},  {line.get(), 105, 0, kNoVertex},
        {line.get(), 50, 50, kNoVertex}, {line.get(), -4, 98, 3},  {curve.get(), 1, 52, kNoVertex},
        {curve.get(), 98, 97, 3},        {curve.get(), 201, 1, 6}, {pipe.get(), 0, 0, kNoVertex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.form->GetKind() << " at " << c.x << "," << c.y);
        CPoint* v = c.form->HitVertex(c.x, c.y);
        // A miss also clears the selection. The third case shows it: vertex 1 is selected from the
        // case before, and the form must come out with kNoVertex.
        EXPECT_EQ(c.form->SelectedVertex(), c.selected);
        EXPECT_EQ(v != nullptr, c.selected != kNoVertex);
        if (v) {
            // The result points into the form's own list of points, so it holds good only as long
            // as that list is not replaced or grown.
            EXPECT_EQ(v, &c.form->Points()[c.selected]);
        }
    }
}

TEST_F(PolylineTest, MovingAVertexRefitsAndRepaints) {
    ctx.activeView = kView;
    auto line = Make<CPolylineItem>(Pts({{0, 0}, {100, 0}, {100, 100}}));
    EXPECT_EQ(line->MoveVertex(5, 5), nullptr);  // nothing selected
    ASSERT_NE(line->HitVertex(99, 99), nullptr);
    // Picking the vertex is not what is measured here; the list is emptied so that the count below
    // belongs to the move alone.
    ctx.invalidations.clear();
    CPoint* moved = line->MoveVertex(150, 120);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(*moved, CPoint(150, 120));
    EXPECT_EQ(line->ItemRect(), CRect(0, 0, 150, 120));
    // The old rectangle is invalidated as well as the new one. With the new one alone, parts of
    // the old line would stay on screen whenever a vertex moves inwards.
    ASSERT_EQ(ctx.invalidations.size(), 2u);
    EXPECT_EQ(ctx.invalidations[0].rect, CRect(0, 0, 100, 100));
    EXPECT_EQ(ctx.invalidations[1].rect, CRect(0, 0, 150, 120));
    EXPECT_EQ(line->MoveVertex(150, 120), nullptr);  // already there
    // A selection beyond the points after a reload of fewer points moves nothing.
    line->SetPoints(Pts({{0, 0}}));
    // Index 2 is still selected although one point is left, so the move has to check the index
    // against the current count before it touches the point.
    EXPECT_EQ(line->MoveVertex(1, 1), nullptr);
}

// ----- refitting -----

TEST_F(PolylineTest, FitToRectScalesThePoints) {
    auto line = Make<CPolylineItem>(Pts({{0, 0}, {10, 20}, {5, 10}}));
    line->StoreRelativePos(CRect(0, 0, 10, 20), 0);
    // The width goes from 10 to 15, factor 1.5, and the height from 20 to 10, factor 0.5. So
    // (10,20) lands on (115,110), and (5,10) on x 107.5 and y 105 before rounding.
    line->FitToRect(CRect(100, 100, 115, 110));
    EXPECT_EQ(line->ItemRect(), CRect(100, 100, 115, 110));
    // 5 * 1.5 = 7.5 rounds away from zero.
    EXPECT_EQ(line->Points(), Pts({{100, 100}, {115, 110}, {108, 105}}));
    EXPECT_EQ(line->EditState(), CSkvItem::kEditSelected);

    // An old width of 0 keeps the x offsets (factor 1).
    auto vertical = Make<CPolylineItem>(Pts({{5, 0}, {5, 10}}));
    vertical->StoreRelativePos(CRect(0, 0, 10, 10), 0);
    vertical->FitToRect(CRect(0, 0, 20, 20));
    // The parent doubles in size, so x 5 becomes 10 and the height 10 becomes 20. The width stays
    // 0; dividing the new width by the old one would be a division by zero, hence the fixed
    // factor.
    EXPECT_EQ(vertical->ItemRect(), CRect(10, 0, 10, 20));
    EXPECT_EQ(vertical->Points(), Pts({{10, 0}, {10, 20}}));

    // Offset moves the points with the rectangle; extremes saturate.
    line->Offset(-100, 5);
    EXPECT_EQ(line->Points()[1], CPoint(15, 115));
    line->SetPoints(Pts({{INT32_MAX, INT32_MIN}}));
    line->Offset(10, -10);
    // Adding 10 to the largest value, or taking 10 from the smallest, would overflow a signed
    // 32-bit number, so the coordinates stop at the ends of the range.
    EXPECT_EQ(line->Points()[0], CPoint(INT32_MAX, INT32_MIN));
}

// ----- hit tests, tool tips, regions -----

TEST_F(PolylineTest, HitTestTable) {
    auto open = Make<CPolylineItem>(Pts({{0, 0}, {100, 0}, {100, 100}}));
    auto closed = Make<CPolylineItem>(Pts({{0, 0}, {100, 0}, {100, 100}}), kFillSolid);
    auto curve = Make<CCurveItem>(Pts({{0, 0}, {0, 50}, {50, 100}, {100, 100}}));
    struct Case {
        const char* what;
        CPolylineItem* form;
        uint16_t editState;
        bool emulating;
        int x, y;
        bool hit;
    };
    // Segments are hit up to 4 away and missed at 5. The point (50,50) lies exactly on the closing
    // side of the triangle and still misses. In emulation the rectangle decides: (20,80) is far
    // from both segments but hits, while (100,50) is on the second segment and misses, because the
    // right edge does not belong to the rectangle.
    const Case cases[] = {
        {"on the first segment", open.get(), 0, false, 50, 4, true},
        {"beyond the tolerance", open.get(), 0, false, 50, 5, false},
        {"on the second segment", open.get(), 0, false, 96, 50, true},
        {"the closing side is not tested", closed.get(), 0, false, 50, 50, false},
        {"inside a polygon misses", closed.get(), 0, false, 80, 20, false},
        {"vertex in point editing", open.get(), 4, false, 103, 97, true},
        {"segment in point editing misses", open.get(), 4, false, 50, 0, false},
        {"curve: along its stored polygon", curve.get(), 0, false, 2, 25, true},
        {"curve: a control in point editing misses", curve.get(), 4, false, 0, 50, false},
        {"curve: an anchor in point editing", curve.get(), 4, false, 100, 100, true},
        {"emulation: inside the rectangle", open.get(), 0, true, 20, 80, true},
        {"emulation: right edge excluded", open.get(), 0, true, 100, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the forms and the context, so each one sets both the edit state and the
        // emulation flag and does not depend on the case before it.
        c.form->SetEditState(c.editState);
        ctx.emulating = c.emulating;
        EXPECT_EQ(c.form->HitTest(c.x, c.y, true, nullptr) != nullptr, c.hit);
    }
    // Emulation with a geometry: the base's transformed rectangle.
    ctx.emulating = true;
    CCtlGeometry parent;
    parent.m_offset = CPoint(1000, 0);
    open->SetEditState(0);
    // The offset moves the rectangle to x 1000 up to 1100, so 1020 is inside it and the old place
    // at 20 no longer counts.
    EXPECT_EQ(open->HitTest(1020, 80, true, &parent), open.get());
    EXPECT_EQ(open->HitTest(20, 80, true, &parent), nullptr);
}

TEST_F(PolylineTest, ToolTipOnTheTransformedSegments) {
    auto line = Make<CPolylineItem>(Pts({{0, 0}, {100, 0}, {100, 100}}));
    line->SetOwnerWnd(kView);
    QString text;
    EXPECT_FALSE(line->GetToolTip(kView, text, 50, 0, nullptr));  // no name
    line->SetName(QStringLiteral("Pipe 1"));
    EXPECT_TRUE(line->GetToolTip(kView, text, 50, 2, nullptr));
    EXPECT_EQ(text, QStringLiteral("Pipe 1"));
    EXPECT_FALSE(line->GetToolTip(kView, text, 50, 50, nullptr));
    EXPECT_FALSE(line->GetToolTip(kView + 1, text, 50, 2, nullptr));
    CCtlGeometry parent;
    parent.m_offset = CPoint(0, 500);
    // Moved down by 500, the second segment passes through (100,550), while the place that
    // answered before is now empty.
    EXPECT_TRUE(line->GetToolTip(kView, text, 100, 550, &parent));
    EXPECT_FALSE(line->GetToolTip(kView, text, 50, 2, &parent));
}

TEST_F(PolylineTest, RegionOfAClosedPolygonOnly) {
    auto open = Make<CPolylineItem>(Pts({{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_FALSE(open->CreateRegion(nullptr));
    auto closed = Make<CPolylineItem>(Pts({{0, 0}, {10, 0}, {10, 10}}), kFillSolid);
    std::optional<QRegion> region = closed->CreateRegion(nullptr);
    ASSERT_TRUE(region);
    // The filled triangle lies where x is greater than y, so (8,2) is inside and its mirror image
    // (2,8) is not. A region made from the bounding rectangle would contain both.
    EXPECT_TRUE(region->contains(QPoint(8, 2)));
    EXPECT_FALSE(region->contains(QPoint(2, 8)));
    CCtlGeometry parent;
    parent.m_offset = CPoint(100, 0);
    region = closed->CreateRegion(&parent);
    ASSERT_TRUE(region);
    EXPECT_TRUE(region->contains(QPoint(108, 2)));
    // Nothing was drawn here, so it is CreateRegion itself that brings the display rectangle up to
    // date with the geometry.
    EXPECT_EQ(closed->DisplayRect(), CRect(100, 0, 110, 10));
    // Curves: the polygon of all points, controls included; hostile points stay defined.
    closed->SetPoints(Pts({{INT32_MIN, INT32_MIN},
                           {INT32_MAX, INT32_MIN},
                           {INT32_MAX, INT32_MAX},
                           {INT32_MIN, INT32_MAX}}));
    // The points were replaced without refitting the rectangle, so the region must come from the
    // points. A side of this square is 2^32 - 1 long, more than a signed 32-bit difference can
    // hold.
    region = closed->CreateRegion(nullptr);
    ASSERT_TRUE(region);
    EXPECT_TRUE(region->contains(QPoint(0, 0)));
}

// The region is built row by row (QRegion's own polygon scan slows down
// with the square of the rows): ordinary polygons, convex, concave and
// crossing themselves, cover the pixels QRegion gives them; a hostile one
// reaching the ends of the range is done at once.
TEST_F(PolylineTest, RegionCoversThePixelsOfQRegionsPolygon) {
    const std::vector<CPoint> shapes[] = {
        Pts({{0, 0}, {10, 0}, {10, 10}}),
        Pts({{3, 1}, {40, 7}, {25, 33}, {-6, 20}}),
        Pts({{0, 0}, {30, 0}, {30, 30}, {15, 10}, {0, 30}}),
        Pts({{0, 0}, {20, 20}, {20, 0}, {0, 20}}),
        Pts({{10, 0}, {16, 30}, {0, 11}, {20, 11}, {4, 30}}),
        Pts({{-50, -40}, {-20, -45}, {-25, -10}}),
    };
    for (const std::vector<CPoint>& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape[1].x << "," << shape[1].y);
        auto closed = Make<CPolylineItem>(shape, kFillSolid);
        const std::optional<QRegion> region = closed->CreateRegion(nullptr);
        ASSERT_TRUE(region);
        QPolygon polygon;
        for (const CPoint& p : shape) polygon << QPoint(p.x, p.y);
        EXPECT_EQ(*region, QRegion(polygon, Qt::OddEvenFill));
    }
    // And polygons of every shape from a fixed sequence.
    std::mt19937 random(12345);
    // The engine's sequence is fixed by the standard, but how a distribution maps it to numbers is
    // left to the library. The shapes repeat from run to run yet may differ between standard
    // libraries, so a failing index means something only with the same one.
    std::uniform_int_distribution<int> coord(-40, 40), count(3, 9);
    for (int i = 0; i < 300; ++i) {
        std::vector<CPoint> shape(size_t(count(random)));
        for (CPoint& p : shape) p = CPoint(coord(random), coord(random));
        auto closed = Make<CPolylineItem>(shape, kFillSolid);
        QPolygon polygon;
        for (const CPoint& p : shape) polygon << QPoint(p.x, p.y);
        ASSERT_EQ(*closed->CreateRegion(nullptr), QRegion(polygon, Qt::OddEvenFill)) << i;
    }
    auto hostile = Make<CPolylineItem>(Pts({{INT32_MIN, INT32_MIN},
                                            {INT32_MAX, INT32_MAX},
                                            {INT32_MIN, INT32_MAX},
                                            {0, INT32_MIN}}),
                                       kFillSolid);
    const std::optional<QRegion> region = hostile->CreateRegion(nullptr);
    ASSERT_TRUE(region);
    // The side from the smallest to the largest corner is the line y = x, with the filled part to
    // its left at these heights. So (-100,200) is inside and (100,-200) outside.
    EXPECT_TRUE(region->contains(QPoint(-100, 200)));
    EXPECT_FALSE(region->contains(QPoint(100, -200)));
}

// ----- record -----

// A named form with kind k, fill style 3 and the points (10, 100), (-5, 40), (60, 40).
QByteArray PolyRecord(ItemKind kind, bool utf16) {
    // The four numbers are the rectangle of the points as smallest x, largest x, smallest y,
    // largest y, which is not the order CRect takes. They must match the points appended below.
    QByteArray b = NamedCommonPart(kind, utf16, {-5, 60, 40, 100});
    // After the common part come the fill style in one byte, the count in two and each point as x
    // and y in four bytes, low byte first: FBFFFFFF is -5 and 28000000 is 40.
    b += QByteArray::fromHex(
        "03 0300"
        "0A000000 64000000"
        "FBFFFFFF 28000000"
        "3C000000 28000000");
    return b;
}

TEST_F(PolylineTest, RecordsRoundTripInBothEncodings) {
    RegisterStaticForms();
    for (const ItemKind kind : {ItemKind(142), ItemKind(143), ItemKind(169), ItemKind(170)}) {
        for (const bool utf16 : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind << (utf16 ? " UTF-16" : " ANSI"));
            const RecordFormat format = Format(utf16);
            const QByteArray bytes = PolyRecord(kind, utf16);
            BinaryReader r(bytes, QStringLiteral("node.dbg"), format);
            std::unique_ptr<CSkvItem> made = CreateItemByKind(r.U16(), &ctx);
            auto* loaded = dynamic_cast<CPolylineItem*>(made.get());
            ASSERT_NE(loaded, nullptr);
            loaded->Load(r);
            EXPECT_TRUE(r.AtEnd());
            EXPECT_EQ(loaded->FillStyle(), 3);
            EXPECT_EQ(loaded->Points(), Pts({{10, 100}, {-5, 40}, {60, 40}}));
            // A loaded form gets room for just the points it read, not a multiple of the step by
            // which it grows during creation.
            EXPECT_EQ(loaded->Capacity(), 3);
            EXPECT_EQ(loaded->Name(), QStringLiteral("Ab"));
            // The form's own kind, whatever is asked.
            EXPECT_EQ(SaveRecord(*loaded, format, 0).toHex(), bytes.toHex());
        }
    }
    // No points: the count alone.
    CPolylineItem empty(&ctx);
    BinaryWriter w;
    empty.Save(w, 142);
    // FF is the fill style of an open polyline and 0000 the count, with nothing after it.
    EXPECT_TRUE(w.Data().endsWith(QByteArray::fromHex("FF 0000")));
    BinaryReader r(w.Data(), QStringLiteral("node.dbg"));
    r.U16();
    CPolylineItem loaded(&ctx);
    // A point put in beforehand shows that Load replaces the points, even when the record has none
    // to put in their place.
    loaded.SetPoints(Pts({{1, 1}}));
    loaded.Load(r);
    EXPECT_TRUE(loaded.Points().empty());
    EXPECT_TRUE(r.AtEnd());
}

TEST_F(PolylineTest, HostileOrShortRecordsAreReadErrors) {
    const QByteArray good = PolyRecord(142, false);
    // Counted back from the end: three points of 8 bytes each and the two bytes of the count
    // itself. Any field added after the points would move this position.
    const qsizetype countAt = good.size() - 3 * 8 - 2;
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray huge = good;
    huge[countAt] = char(0xFF);
    huge[countAt + 1] = char(0xFF);
    QByteArray oneMore = good;
    oneMore[countAt] = 4;
    // The first two records promise more than they hold: 65535 points would need 524280 bytes and
    // 4 points 32, while 24 are there. The last one is cut in the middle of the count, after its
    // first byte.
    const Case cases[] = {
        {"count 65535 with three points' bytes", huge},
        {"one point more than the bytes hold", oneMore},
        {"last byte missing", good.chopped(1)},
        {"no count", good.left(countAt + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectReadError<CPolylineItem>(ctx, c.bytes);
    }
}

// ----- copying -----

TEST_F(PolylineTest, CopyAndCloneKeepTheClassAndThePoints) {
    auto curve = Make<CCurveItem>(Pts({{0, 0}, {0, 50}, {50, 100}, {100, 100}}), kFillSolid);
    curve->SetName(QStringLiteral("C"));
    // Selecting a vertex and entering point editing give the original a state that differs from a
    // fresh form, so the checks below can tell that the clone starts without them.
    curve->HitVertex(0, 0);
    curve->SetEditState(CSkvItem::kEditVertices);
    const std::unique_ptr<CSkvItem> clone = curve->Clone();
    auto* copy = dynamic_cast<CCurveItem*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Points(), curve->Points());
    EXPECT_EQ(copy->FillStyle(), kFillSolid);
    EXPECT_EQ(copy->Capacity(), curve->Capacity());
    EXPECT_EQ(copy->EditState(), CSkvItem::kEditSelected);
    EXPECT_EQ(copy->SelectedVertex(), kNoVertex);
    ExpectSameRecord(*curve, *copy, 143);
    EXPECT_NE(dynamic_cast<CPipeItem*>(CPipeItem(&ctx).Clone().get()), nullptr);
    EXPECT_NE(dynamic_cast<CDoubleLineItem*>(CDoubleLineItem(&ctx).Clone().get()), nullptr);
    EXPECT_EQ(CPolylineItem(&ctx).Clone()->GetKind(), 142);

    // From a form of another family only the common part comes.
    CSkvItem plain(&ctx);
    ExpectCommonPartCopied(*copy, plain, CRect(1, 2, 3, 4));
    // A plain form has no points to give, so the curve keeps the four it had; copying must not
    // clear them.
    EXPECT_EQ(copy->Points().size(), 4u);
}

// ----- XML -----

COLORREF Palette(uint16_t index) {
    switch (index) {
        case 15:
            return RGB(255, 0, 0);
        case 27:
            return RGB(0, 0, 255);
        case 250:
            return RGB(0x12, 0x34, 0x56);
        case 255:
            return RGB(0xAB, 0xCD, 0xEF);
        case 31:
            return RGB(1, 2, 3);
        default:
            return 0;
    }
}

TEST_F(PolylineTest, XmlOfPolylinesAndPipes) {
    auto line = Make<CPolylineItem>(Pts({{10, 20}, {30, 90}}));
    line->SetLineWidth(2);
    auto curve = Make<CCurveItem>(Pts({{0, 0}, {0, 50}, {50, 100}, {100, 100}}), kFillSolid);
    curve->AddDynamic(std::make_unique<TagDynamic>(&ctx));
    auto pipe = Make<CPipeItem>(Pts({{0, 100}, {50, 100}}));
    pipe->SetColorIndex(true, 250, false);
    auto lowPipe = Make<CPipeItem>(Pts({{0, 100}}));
    XmlOut out(&Palette);
    for (const CSkvItem* form :
         {static_cast<const CSkvItem*>(line.get()), static_cast<const CSkvItem*>(curve.get()),
          static_cast<const CSkvItem*>(pipe.get()), static_cast<const CSkvItem*>(lowPipe.get())})
        form->WriteXml(out, 100, false);
    // Y is written as 100 - y, so 20 becomes 80. Colours are the COLORREF in hex without leading
    // zeros, red in the lowest byte: RGB(255, 0, 0) gives #FF and RGB(1, 2, 3) gives #30201. A
    // pipe's BKC is not its background index 27: foreground 16 gives the colour of 31, and 250
    // that of 255. The curve's dynamic becomes a child element, so its tag is closed separately.
    EXPECT_EQ(out.Data().toStdString(),
              "<PLYL " + Id2(*line) +
                  "BKC=\"#FF0000\" FGC=\"#FF\" FSTY=\"255\" WDTH=\"2\" CNT=\"2\" "
                  "X1=\"10\" Y1=\"80\" X2=\"30\" Y2=\"10\" />"
                  "<PLYL " +
                  Id2(*curve) +
                  "BKC=\"#FF0000\" FGC=\"#FF\" FSTY=\"1\" WDTH=\"0\" CNT=\"4\" "
                  "X1=\"0\" Y1=\"100\" X2=\"0\" Y2=\"50\" X3=\"50\" Y3=\"0\" X4=\"100\" "
                  "Y4=\"0\" > <TRSF N=\"1\" /> </PLYL> "
                  "<PLYT " +
                  Id2(*pipe) +
                  "BKC=\"#EFCDAB\" FGC=\"#563412\" WDTH=\"10\" CNT=\"2\" "
                  "X1=\"0\" Y1=\"0\" X2=\"50\" Y2=\"0\" />"
                  "<PLYT " +
                  Id2(*lowPipe) +
                  "BKC=\"#30201\" FGC=\"#0\" WDTH=\"10\" CNT=\"1\" X1=\"0\" Y1=\"0\" />");
}

}  // namespace
