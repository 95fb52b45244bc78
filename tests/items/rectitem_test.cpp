// The Rectangle form: outline and fill as recorded calls and as pixels, the
// outline hit test, its region, its record, copying, drawing out with the
// mouse, and the XML of a screen holding Lines and Rectangles.

#include "items/rectitem.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "formtestkit.h"
#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/lineitem.h"
#include "items/xmlout.h"
#include "pixeltestkit.h"

namespace {

using namespace formkit;
using namespace pixelkit;

struct Canvas : PixelCanvas {
    Canvas(int w, int h) : PixelCanvas(w, h, LinePalette(), true) {}
};

class RectTest : public FormTest<> {
protected:
    void SetUp() override {
        ShowOnScreen(LinePalette());
        rect.SetItemRect(CRect(10, 40, 30, 20));
        rect.RecalcRects();
    }

    CRectItem rect{&ctx};
};

TEST_F(RectTest, ConstructionAndSmallAnswers) {
    CRectItem fresh(&ctx);
    EXPECT_EQ(fresh.GetKind(), 157);
    EXPECT_EQ(fresh.GetIconId(), 3039);
    EXPECT_FALSE(fresh.IsLineLike());
    EXPECT_EQ(fresh.GetColorIndex(true), 15);
    EXPECT_EQ(fresh.GetColorIndex(false), 27);
    EXPECT_EQ(fresh.LineWidth(), 1);
    EXPECT_EQ(fresh.FillStyle(), kFillSolid);
    ASSERT_NE(fresh.GetStyleByte(), nullptr);
    *fresh.GetStyleByte() = 6;
    EXPECT_EQ(fresh.FillStyle(), 6);
    // The style bar sets the fill style through the style byte.
    bool fill = false;
    ASSERT_EQ(fresh.SupportsProperty(kPropFillStyle, &fill), S_OK);
    EXPECT_TRUE(fill);
    // The outward rectangle is the Line's.
    fresh.SetItemRect(CRect(10, 20, 30, 5));
    fresh.SetLineWidth(4);
    RECT out{};
    fresh.GetRect(out);
    EXPECT_EQ(CRect(out), CRect(7, 23, 33, 2));
}

// ----- drawing -----

TEST_F(RectTest, OutlineInTheForegroundFillInTheBackground) {
    const CBrush viewBrush = CBrush::Solid(RGB(9, 9, 9));
    dc.SelectBrush(viewBrush);
    // Untransformed: the rectangle of the item rectangle as stored.
    rect.SetDisplayRect(CRect(1, 2, 3, 4));
    EXPECT_EQ(Draw(rect),
              "Rectangle(10,40,30,20) pen=PS_SOLID/1/#FF0000 brush=Solid/#0000FF rop=13");
    EXPECT_EQ(rect.DisplayRect(), CRect(1, 2, 3, 4));  // not recomputed without a geometry
    EXPECT_EQ(rect.DrawnRect(), CRect(1, 2, 3, 4));
    EXPECT_EQ(dc.GetPen(), CPen::Stock(NULL_PEN));
    EXPECT_EQ(dc.GetBrush(), viewBrush);

    // Fill styles: none, hatch, pattern with both colours.
    struct Case {
        uint8_t fill;
        const char* brush;
    };
    const Case cases[] = {
        {kFillNone, "brush=Null"},
        {kFillHatchFirst + HS_DIAGCROSS, "brush=Hatch/5/#0000FF bk=#FFFFFF/OPAQUE"},
        {kFillPattern, "brush=Pattern/55AA55AA55AA55AA text=#0000FF bk=#FF0000"},
        {9, "brush=Null"},  // never made by the editor: no fill
    };
    for (const Case& c : cases) {
        rect.SetFillStyle(c.fill);
        EXPECT_EQ(Draw(rect), QStringLiteral("Rectangle(10,40,30,20) pen=PS_SOLID/1/#FF0000 ") +
                                  QLatin1String(c.brush) + QStringLiteral(" rop=13"))
            << int(c.fill);
        EXPECT_EQ(dc.GetBrush(), viewBrush);
    }

    // With a parent geometry: the polygon of the four corners, and the
    // display rectangle follows. Width and pen style reach the pen.
    rect.SetFillStyle(kFillSolid);
    rect.SetLineWidth(2);
    rect.SetLineStyle(0x21);
    CCtlGeometry parent;
    parent.m_offset = CPoint(5, -5);
    EXPECT_EQ(Draw(rect, &parent),
              "Polygon(15,35 35,35 35,15 15,15 alternate) pen=PS_DASH|0x12200/2/#FF0000 "
              "brush=Solid/#0000FF rop=13");
    EXPECT_EQ(rect.DisplayRect(), CRect(15, 15, 35, 35));
    EXPECT_EQ(rect.DrawnRect(), CRect(15, 15, 35, 35));
    EXPECT_EQ(dc.GetBrush(), viewBrush);

    // Selected: the bounds frame after the figure.
    rect.SetEditState(CSkvItem::kEditSelected);
    const QString selected = Draw(rect);
    EXPECT_TRUE(selected.endsWith(
        QStringLiteral("\nRectangle(9,19,31,41) pen=PS_SOLID/1/#FFFFFF brush=Null rop=13")))
        << selected.toStdString();
}

TEST_F(RectTest, HiddenInEmulationLeavesTheDCAlone) {
    dc.SelectPen(CPen{PS_DASH, 1, RGB(1, 2, 3)});
    dc.SelectBrush(CBrush::Hatch(HS_CROSS, RGB(4, 5, 6)));
    const CPen pen = dc.GetPen();
    const CBrush brush = dc.GetBrush();
    ctx.emulating = true;
    rect.SetShowAtStart(false);
    rect.SetEmulation(true, kView, false);
    ASSERT_FALSE(rect.IsVisible());
    for (const bool withGeometry : {false, true}) {
        CCtlGeometry parent;
        EXPECT_EQ(Draw(rect, withGeometry ? &parent : nullptr), "");
        EXPECT_EQ(dc.GetPen(), pen);
        EXPECT_EQ(dc.GetBrush(), brush);
    }
}

TEST_F(RectTest, EdgesAndFillOnThePixels) {
    Canvas canvas(10, 7);
    CItemPainter::DCScope scope(ctx.painter, &canvas.dc);
    // Drawn from its top-right corner to its bottom-left one. The edge that
    // GDI leaves out is the lower one on the device: y 1 and x 8.
    rect.SetItemRect(CRect(8, 6, 1, 1));
    rect.Draw(nullptr, nullptr);
    EXPECT_EQ(Art(canvas.image), Rows({".RRRRRRR..", ".RBBBBBR..", ".RBBBBBR..", ".RBBBBBR..",
                                       ".RRRRRRR..", "..........", ".........."}));

    // Fill style 0: the outline alone.
    canvas.image.fill(Rgb(kWhite));
    rect.SetFillStyle(kFillNone);
    rect.Draw(nullptr, nullptr);
    EXPECT_EQ(Art(canvas.image), Rows({".RRRRRRR..", ".R.....R..", ".R.....R..", ".R.....R..",
                                       ".RRRRRRR..", "..........", ".........."}));

    // Pattern: the background colour and the foreground colour both show.
    canvas.image.fill(Rgb(kWhite));
    rect.SetFillStyle(kFillPattern);
    rect.Draw(nullptr, nullptr);
    const std::string pattern = Art(canvas.image);
    EXPECT_EQ(pattern.substr(0, 10), ".RRRRRRR..");
    const std::string inside = pattern.substr(13, 5) + pattern.substr(24, 5);
    EXPECT_NE(inside.find('R'), std::string::npos) << pattern;
    EXPECT_NE(inside.find('B'), std::string::npos) << pattern;
    EXPECT_EQ(inside.find('.'), std::string::npos) << pattern;

    // Transformed, it is a polygon, whose outline runs through all four
    // corners.
    canvas.image.fill(Rgb(kWhite));
    rect.SetFillStyle(kFillSolid);
    rect.SetItemRect(CRect(0, 5, 7, 0));
    CCtlGeometry parent;
    parent.m_offset = CPoint(1, 1);
    rect.Draw(nullptr, &parent);
    EXPECT_EQ(Art(canvas.image), Rows({".RRRRRRRR.", ".RBBBBBBR.", ".RBBBBBBR.", ".RBBBBBBR.",
                                       ".RBBBBBBR.", ".RRRRRRRR.", ".........."}));
}

// ----- hit tests, tooltips and regions -----

TEST_F(RectTest, OutlineBandHitTable) {
    rect.SetItemRect(CRect(10, 110, 110, 10));
    const PointHit cases[] = {
        {60, 60, false},  // the middle of a large rectangle
        {12, 60, true},   {7, 60, true},     {5, 60, false}, {108, 60, true},
        {60, 114, true},  {60, 115, false},  {60, 6, true},  {10, 114, true},  // along the edge
        {10, 116, false}, {115, 115, false},
    };
    ExpectHits(rect, cases);

    // In emulation the precise test takes the whole area.
    ctx.emulating = true;
    EXPECT_EQ(rect.HitTest(60, 60, true, nullptr), &rect);
    EXPECT_EQ(rect.HitTest(60, 60, false, nullptr), nullptr);
}

TEST_F(RectTest, ToolTipAnywhereInside) {
    rect.SetOwnerWnd(kView);
    rect.SetName(QStringLiteral("Tank"));
    QString text;
    EXPECT_TRUE(rect.GetToolTip(kView, text, 20, 30, nullptr));
    EXPECT_EQ(text, QStringLiteral("Tank"));
    EXPECT_FALSE(rect.GetToolTip(kView, text, 30, 30, nullptr));  // right edge outside
}

TEST_F(RectTest, RegionOfTheRectangle) {
    std::optional<QRegion> region = rect.CreateRegion(nullptr);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->boundingRect(), QRect(10, 20, 20, 20));
    EXPECT_TRUE(region->contains(QPoint(10, 20)));
    EXPECT_TRUE(region->contains(QPoint(29, 39)));
    EXPECT_FALSE(region->contains(QPoint(30, 30)));
    EXPECT_FALSE(region->contains(QPoint(20, 40)));

    // Own geometry first (x doubled), then the parent's (moved by 10).
    rect.SetItemRect(CRect(0, 0, 10, 10));
    CCtlGeometry& own = rect.EnsureGeometry();
    own.m_flags = CCtlGeometry::kScaleX;
    own.m_scaleX = 2.0f;
    CCtlGeometry parent;
    parent.m_offset = CPoint(10, 0);
    region = rect.CreateRegion(&parent);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->boundingRect(), QRect(10, 0, 20, 10));
    rect.ClearGeometry();
    EXPECT_EQ(rect.CreateRegion(&parent)->boundingRect(), QRect(10, 0, 10, 10));

    // Without an area the region is empty; hostile edges stay defined.
    rect.SetItemRect(CRect(5, 5, 5, 9));
    region = rect.CreateRegion(nullptr);
    ASSERT_TRUE(region);
    EXPECT_TRUE(region->isEmpty());
    ExpectWholeRangeRegion(rect);
}

// ----- record, copy, clone -----

// The named common part, hatched fill 4.
QByteArray RectRecord(bool utf16) {
    return NamedCommonPart(kKindRectangle, utf16) + QByteArray::fromHex("04");
}

TEST_F(RectTest, RecordRoundTripsInBothEncodings) {
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "ANSI");
        const RecordFormat format = Format(utf16);
        const QByteArray bytes = RectRecord(utf16);
        CRectItem loaded(&ctx);
        ASSERT_NO_FATAL_FAILURE(LoadRecord(loaded, bytes, format, 157));
        EXPECT_EQ(loaded.FillStyle(), 4);
        EXPECT_EQ(loaded.ItemRect(), CRect(10, 100, 60, 40));
        EXPECT_EQ(loaded.Name(), QStringLiteral("Ab"));
        const QByteArray saved = SaveRecord(loaded, format, 0);
        EXPECT_EQ(saved.toHex(), bytes.toHex());
        // One byte longer than the Line with the same common fields.
        ExpectLineRecordAndMore(ctx, loaded, saved, format, 1);
    }
}

TEST_F(RectTest, ShortRecordIsAReadError) {
    ExpectReadError<CRectItem>(ctx, RectRecord(false).chopped(1));
}

TEST_F(RectTest, CopyAndCloneCarryTheFillStyle) {
    rect.SetFillStyle(kFillPattern);
    rect.SetLineWidth(5);
    rect.SetName(QStringLiteral("R"));
    const std::unique_ptr<CSkvItem> clone = rect.Clone();
    auto* copy = dynamic_cast<CRectItem*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FillStyle(), kFillPattern);
    ExpectSameRecord(rect, *copy, 157);

    // From a Line only the common part comes; the fill stays.
    CLineItem line(&ctx);
    ExpectCommonPartCopied(*copy, line, CRect(1, 2, 3, 4));
    EXPECT_EQ(copy->FillStyle(), kFillPattern);
}

// ----- drawing out with the mouse -----

TEST_F(RectTest, DrawnOutWithTheMouse) {
    ExpectDrawnOut<CRectItem>(ctx);
}

TEST_F(RectTest, TrackingLeavesOnlyTheLatestFigure) {
    Canvas canvas(8, 6);
    FakeItemContext track;
    CRectItem drawn(&track);
    drawn.SetFillStyle(kFillNone);
    drawn.BeginCreate(1, 5, kView);
    TrackAsTheView(drawn, track.painter, canvas.dc, {{7, 0}, {4, 2}});
    // Only the latest figure shows; the one at (7, 0) was erased again.
    EXPECT_EQ(Art(canvas.image),
              Rows({".KKK....", ".K.K....", ".KKK....", "........", "........", "........"}));
}

// ----- XML -----

// Index 15 red, 27 blue, 3 a mixed colour.
COLORREF Palette(uint16_t index) {
    switch (index) {
        case 15:
            return RGB(255, 0, 0);
        case 27:
            return RGB(0, 0, 255);
        case 3:
            return RGB(0x12, 0x34, 0x56);
        default:
            return 0;
    }
}

TEST(StaticFormXml, ScreenOfLinesAndRectangles) {
    FakeItemContext ctx;
    // A line drawn right to left and downward, one left to right with a dynamic.
    CLineItem back(&ctx);
    back.SetItemRect(CRect(50, 20, 10, 5));
    back.SetLineWidth(2);
    back.SetLineStyle(0x12);  // not exported
    CLineItem moving(&ctx);
    moving.SetItemRect(CRect(0, 0, 10, 10));
    moving.AddDynamic(std::make_unique<TagDynamic>(&ctx));
    // A rectangle drawn from its bottom-right corner: written normalised.
    CRectItem box(&ctx);
    box.SetItemRect(CRect(30, 10, 5, 40));
    box.SetColorIndex(false, 3, false);
    box.SetFillStyle(kFillHatchFirst + HS_CROSS);
    box.SetLineWidth(3);
    CRectItem moved(&ctx);
    moved.SetItemRect(CRect(0, 100, 20, 90));
    moved.AddDynamic(std::make_unique<TagDynamic>(&ctx));

    XmlOut out(&Palette);
    out.Raw("<SCR> ");
    for (const CSkvItem* form :
         {static_cast<const CSkvItem*>(&back), static_cast<const CSkvItem*>(&moving),
          static_cast<const CSkvItem*>(&box), static_cast<const CSkvItem*>(&moved)})
        form->WriteXml(out, 100, false);
    out.Raw("</SCR>");
    EXPECT_EQ(out.Data().toStdString(),
              "<SCR> "
              "<LINE " +
                  Id2(back) +
                  "X=\"50\" Y=\"80\" CX=\"-40\" CY=\"15\" BKC=\"#FF0000\" FGC=\"#FF\" WDTH=\"2\" />"
                  "<LINE " +
                  Id2(moving) +
                  "X=\"0\" Y=\"100\" CX=\"10\" CY=\"-10\" BKC=\"#FF0000\" FGC=\"#FF\" WDTH=\"0\" > "
                  "<TRSF N=\"1\" /> </LINE> "
                  "<RC " +
                  Id2(box) +
                  "X=\"5\" Y=\"60\" CX=\"25\" CY=\"30\" BKC=\"#563412\" FGC=\"#FF\" FSTY=\"6\" "
                  "WDTH=\"3\" />"
                  "<RC " +
                  Id2(moved) +
                  "X=\"0\" Y=\"0\" CX=\"20\" CY=\"10\" BKC=\"#FF0000\" FGC=\"#FF\" FSTY=\"1\" "
                  "WDTH=\"1\" > <TRSF N=\"1\" /> </RC> "
                  "</SCR>");
    // The normalise flag of the caller changes neither form.
    XmlOut again(&Palette);
    back.WriteXml(again, 100, true);
    box.WriteXml(again, 100, false);
    EXPECT_EQ(again.Data().toStdString(),
              "<LINE " + Id2(back) +
                  "X=\"50\" Y=\"80\" CX=\"-40\" CY=\"15\" BKC=\"#FF0000\" FGC=\"#FF\" WDTH=\"2\" />"
                  "<RC " +
                  Id2(box) +
                  "X=\"5\" Y=\"60\" CX=\"25\" CY=\"30\" BKC=\"#563412\" FGC=\"#FF\" FSTY=\"6\" "
                  "WDTH=\"3\" />");
}

}  // namespace
