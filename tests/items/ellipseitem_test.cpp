// The Ellipse/Arc form: the whole ellipse and the half and quarter pies as
// recorded calls and as pixels, rotation support, hit tests, its region, its
// record, copying, drawing out with the mouse, and its XML.

#include "items/ellipseitem.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "formtestkit.h"
#include "items/ctlgeometry.h"
#include "items/itemfactory.h"
#include "items/itempainter.h"
#include "items/lineitem.h"
#include "items/xmlout.h"
#include "pixeltestkit.h"

namespace {

using namespace formkit;
using namespace pixelkit;

struct Canvas : PixelCanvas {
    Canvas(int w, int h) : PixelCanvas(w, h, LinePalette()) {}
};

class EllipseTest : public FormTest<> {
protected:
    void SetUp() override {
        ShowOnScreen(LinePalette());
        ellipse.SetItemRect(CRect(10, 40, 30, 20));
        ellipse.RecalcRects();
    }

    CEllipseItem ellipse{&ctx};
};

TEST_F(EllipseTest, ConstructionAndSmallAnswers) {
    CEllipseItem fresh(&ctx);
    EXPECT_EQ(fresh.GetKind(), 144);
    EXPECT_EQ(fresh.GetColorIndex(true), 15);
    EXPECT_EQ(fresh.GetColorIndex(false), 27);
    EXPECT_EQ(fresh.LineWidth(), 1);
    EXPECT_EQ(fresh.FillStyle(), kFillSolid);
    EXPECT_EQ(fresh.ArcType(), CEllipseItem::kArcWhole);
    // Line-like as the Line it derives from: Ctrl while drawing it out keeps
    // the drag horizontal or vertical.
    EXPECT_TRUE(fresh.IsLineLike());
    ASSERT_NE(fresh.GetStyleByte(), nullptr);
    *fresh.GetStyleByte() = 6;
    EXPECT_EQ(fresh.FillStyle(), 6);
    // The outward rectangle is the Line's.
    fresh.SetItemRect(CRect(10, 20, 30, 5));
    fresh.SetLineWidth(4);
    RECT out{};
    fresh.GetRect(out);
    EXPECT_EQ(CRect(out), CRect(7, 23, 33, 2));

    struct Case {
        uint8_t arc;
        CRect rect;
        uint16_t icon;
        uint16_t rotate;
    };
    const Case cases[] = {
        {0, CRect(0, 20, 20, 0), 529, 2},  // a circle turns by any angle
        {0, CRect(20, 0, 0, 20), 529, 2},  // however it was drawn
        {0, CRect(0, 20, 30, 0), 529, 1},  // other ellipses by quarter turns
        {1, CRect(0, 20, 20, 0), 530, 0},  // arcs not at all
        {2, CRect(0, 20, 20, 0), 531, 0}, {9, CRect(0, 20, 20, 0), 531, 0},
    };
    for (const Case& c : cases) {
        fresh.SetArcType(c.arc);
        fresh.SetItemRect(c.rect);
        EXPECT_EQ(fresh.GetIconId(), c.icon) << int(c.arc);
        EXPECT_EQ(fresh.CanRotate(), c.rotate) << int(c.arc);
    }

    const std::unique_ptr<CSkvItem> made = CreateItemByKind(kKindEllipse, &ctx);
    ASSERT_NE(dynamic_cast<CEllipseItem*>(made.get()), nullptr);
}

// ----- drawing -----

TEST_F(EllipseTest, WholeEllipseOutlinedAndFilled) {
    const CBrush viewBrush = CBrush::Solid(RGB(9, 9, 9));
    dc.SelectBrush(viewBrush);
    EXPECT_EQ(Draw(ellipse),
              "Ellipse(10,20,30,40) pen=PS_SOLID/1/#FF0000 brush=Solid/#0000FF rop=13");
    EXPECT_EQ(ellipse.DisplayRect(), CRect(10, 20, 30, 40));
    EXPECT_EQ(ellipse.DrawnRect(), CRect(10, 20, 30, 40));
    EXPECT_EQ(dc.GetPen(), CPen::Stock(NULL_PEN));
    EXPECT_EQ(dc.GetBrush(), viewBrush);

    ellipse.SetFillStyle(kFillNone);
    ellipse.SetLineWidth(3);
    ellipse.SetLineStyle(0x12);
    CCtlGeometry parent;
    parent.m_offset = CPoint(5, -5);
    EXPECT_EQ(Draw(ellipse, &parent),
              "Ellipse(15,15,35,35) pen=PS_DOT|0x12100/3/#FF0000 brush=Null rop=13");
    EXPECT_EQ(ellipse.DisplayRect(), CRect(15, 15, 35, 35));

    // An unknown arc type draws nothing and leaves the null pen.
    ellipse.SetArcType(7);
    EXPECT_EQ(Draw(ellipse), "");
    EXPECT_EQ(dc.GetPen(), CPen::Stock(NULL_PEN));
    EXPECT_EQ(dc.GetBrush(), viewBrush);
}

TEST_F(EllipseTest, HalfAndQuarterPies) {
    struct Case {
        uint8_t arc;
        CRect rect;
        CRect box;   // the pie's bounding rectangle as passed
        int a1, a2;  // its angles in tenths of a degree
    };
    const Case cases[] = {
        // The lower half of the ellipse with box (0, 150)-(200, 50).
        {1, CRect(0, 100, 200, 50), CRect(0, 150, 200, 50), 1800, 3600},
        // Drawn upwards: the upper half.
        {1, CRect(0, 50, 200, 100), CRect(0, 0, 200, 100), 0, 1800},
        // Quarters centred on the first corner, by direction.
        {2, CRect(0, 0, 40, 20), CRect(-40, -20, 40, 20), 0, 900},
        {2, CRect(0, 0, -40, 20), CRect(40, -20, -40, 20), 900, 1800},
        {2, CRect(0, 0, -40, -20), CRect(40, 20, -40, -20), 1800, 2700},
        {2, CRect(0, 0, 40, -20), CRect(-40, 20, 40, -20), 2700, 3600},
    };
    for (const Case& c : cases) {
        ellipse.SetArcType(c.arc);
        ellipse.SetItemRect(c.rect);
        RecordingDC expected;
        expected.SelectPalette(LinePalette());
        {
            CItemPainter::DCScope scope(ctx.painter, &expected);
            ctx.painter.SelectPen(15, 1, 0);
            expected.SelectBrush(CBrush::Solid(PALETTEINDEX(27)));
            ctx.painter.PieByAngles(c.box.left, c.box.top, c.box.right, c.box.bottom, c.a1, c.a2);
        }
        EXPECT_EQ(Draw(ellipse), expected.Dump()) << int(c.arc) << ' ' << c.a1;
        EXPECT_EQ(ellipse.DisplayRect(), c.box.Normalized());
    }
    // The lower half in full: from the radius on the left of the centre
    // (100, 100) counter-clockwise to the one on its right.
    ellipse.SetArcType(1);
    ellipse.SetItemRect(CRect(0, 100, 200, 50));
    EXPECT_EQ(Draw(ellipse),
              "Pie(0,150,200,50 -899,100 1099,99) pen=PS_SOLID/1/#FF0000 "
              "brush=Solid/#0000FF rop=13");
}

TEST_F(EllipseTest, FiguresOnThePixels) {
    struct Case {
        uint8_t arc;
        CRect rect;
        // Screen points and whether they are filled (blue).
        struct Probe {
            int x, y;
            bool filled;
        } probes[4];
    };
    const Case cases[] = {
        {0, CRect(2, 22, 22, 2), {{12, 12, true}, {3, 3, false}, {20, 20, false}, {12, 19, true}}},
        // The lower half below the top edge (y 22); nothing above it.
        {1,
         CRect(2, 22, 22, 12),
         {{12, 17, true}, {12, 26, false}, {3, 13, false}, {18, 20, true}}},
        // The quarter to the upper right of its first corner (4, 4).
        {2, CRect(4, 4, 24, 24), {{8, 8, true}, {2, 8, false}, {8, 2, false}, {22, 22, false}}},
    };
    for (const Case& c : cases) {
        Canvas canvas(30, 30);
        CItemPainter::DCScope scope(ctx.painter, &canvas.dc);
        ellipse.SetArcType(c.arc);
        ellipse.SetItemRect(c.rect);
        ellipse.Draw(&canvas.dc, nullptr);
        for (const auto& p : c.probes)
            EXPECT_EQ(canvas.At(p.x, p.y) == Rgb(kBlue), p.filled)
                << int(c.arc) << " (" << p.x << ',' << p.y << ')';
    }
}

TEST_F(EllipseTest, TrackingLeavesOnlyTheLatestFigure) {
    Canvas canvas(30, 30);
    FakeItemContext track;
    track.painter.SetDrawingMode(kDrawingModeFullRepaint);
    CEllipseItem drawn(&track);
    drawn.SetFillStyle(kFillNone);
    drawn.BeginCreate(2, 2, kView);
    TrackAsTheView(drawn, track.painter, canvas.dc, {{28, 28}, {12, 12}});
    // Only the latest, small figure shows; the one up to (28, 28) was erased.
    bool inked = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (canvas.At(x, y) != Rgb(kWhite)) {
                inked = true;
                EXPECT_TRUE(x >= 2 && x < 13 && y >= 2 && y < 13) << x << ',' << y;
            }
    EXPECT_TRUE(inked);
    // The same figure drawn once more in XOR leaves the image white again.
    {
        CItemPainter::DCScope scope(track.painter, &canvas.dc);
        drawn.Draw(&canvas.dc, nullptr);
    }
    QImage white(30, 30, QImage::Format_RGB32);
    white.fill(Rgb(kWhite));
    EXPECT_EQ(canvas.image, white);
    ASSERT_EQ(drawn.SetEndPoint(12, 12), 1);
    EXPECT_EQ(drawn.ItemRect(), CRect(2, 2, 12, 12));
    EXPECT_EQ(drawn.EditState(), CSkvItem::kEditIdle);
}

// ----- hit tests, tooltips and regions -----

TEST_F(EllipseTest, HitsTheRectangleOutlineAndToolTipInside) {
    ellipse.SetItemRect(CRect(10, 110, 110, 10));
    const PointHit cases[] = {{60, 60, false}, {12, 60, true}, {60, 114, true}, {115, 115, false}};
    ExpectHits(ellipse, cases);
    ctx.emulating = true;
    EXPECT_EQ(ellipse.HitTest(60, 60, true, nullptr), &ellipse);
    ctx.emulating = false;

    ellipse.SetOwnerWnd(kView);
    ellipse.SetName(QStringLiteral("Tank"));
    QString text;
    EXPECT_TRUE(ellipse.GetToolTip(kView, text, 12, 12, nullptr));  // a corner, off the figure
    EXPECT_EQ(text, QStringLiteral("Tank"));
    EXPECT_FALSE(ellipse.GetToolTip(kView, text, 110, 60, nullptr));
}

TEST_F(EllipseTest, RegionOfAWholeEllipseOnly) {
    ellipse.SetItemRect(CRect(0, 40, 60, 0));
    std::optional<QRegion> region = ellipse.CreateRegion(nullptr);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->boundingRect(), QRect(0, 0, 60, 40));
    EXPECT_TRUE(region->contains(QPoint(30, 20)));
    EXPECT_TRUE(region->contains(QPoint(1, 20)));
    EXPECT_FALSE(region->contains(QPoint(2, 2)));
    EXPECT_FALSE(region->contains(QPoint(58, 38)));

    // The parent geometry first (moved by 10), then the own one (x doubled).
    ellipse.SetItemRect(CRect(0, 10, 10, 0));
    CCtlGeometry& own = ellipse.EnsureGeometry();
    own.m_flags = CCtlGeometry::kScaleX;
    own.m_scaleX = 2.0f;
    CCtlGeometry parent;
    parent.m_offset = CPoint(10, 0);
    region = ellipse.CreateRegion(&parent);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->boundingRect().left(), 20);
    EXPECT_EQ(region->boundingRect().right(), 39);
    ellipse.ClearGeometry();

    // Arcs have none, so no shape form can take them over.
    for (uint8_t arc : {1, 2, 5}) {
        ellipse.SetArcType(arc);
        EXPECT_FALSE(ellipse.CreateRegion(nullptr)) << int(arc);
    }

    // Empty and hostile rectangles give defined, bounded regions.
    ellipse.SetArcType(0);
    ellipse.SetItemRect(CRect(5, 5, 5, 9));
    EXPECT_TRUE(ellipse.CreateRegion(nullptr)->isEmpty());
    ExpectWholeRangeRegion(ellipse);
}

// ----- record, copy, clone -----

// The named common part, hatched fill 4, quarter arc.
QByteArray EllipseRecord(bool utf16) {
    return NamedCommonPart(kKindEllipse, utf16) + QByteArray::fromHex("04 02");
}

TEST_F(EllipseTest, RecordRoundTripsInBothEncodings) {
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "ANSI");
        const RecordFormat format = Format(utf16);
        const QByteArray bytes = EllipseRecord(utf16);
        CEllipseItem loaded(&ctx);
        ASSERT_NO_FATAL_FAILURE(LoadRecord(loaded, bytes, format, 144));
        EXPECT_EQ(loaded.FillStyle(), 4);
        EXPECT_EQ(loaded.ArcType(), 2);
        EXPECT_EQ(loaded.ItemRect(), CRect(10, 100, 60, 40));
        EXPECT_EQ(loaded.Name(), QStringLiteral("Ab"));
        const QByteArray saved = SaveRecord(loaded, format, 130);  // its own kind whatever is asked
        EXPECT_EQ(saved.toHex(), bytes.toHex());
        // Two bytes longer than the Line with the same common fields.
        ExpectLineRecordAndMore(ctx, loaded, saved, format, 2);
    }
    for (int cut : {1, 2}) {
        SCOPED_TRACE(cut);
        ExpectReadError<CEllipseItem>(ctx, EllipseRecord(false).chopped(cut));
    }
}

TEST_F(EllipseTest, CopyAndCloneCarryFillAndArc) {
    ellipse.SetFillStyle(kFillPattern);
    ellipse.SetArcType(CEllipseItem::kArcHalf);
    ellipse.SetLineWidth(5);
    const std::unique_ptr<CSkvItem> clone = ellipse.Clone();
    auto* copy = dynamic_cast<CEllipseItem*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FillStyle(), kFillPattern);
    EXPECT_EQ(copy->ArcType(), CEllipseItem::kArcHalf);
    ExpectSameRecord(ellipse, *copy, 144);

    CLineItem line(&ctx);
    ExpectCommonPartCopied(*copy, line, CRect(1, 2, 3, 4));
    EXPECT_EQ(copy->FillStyle(), kFillPattern);
    EXPECT_EQ(copy->ArcType(), CEllipseItem::kArcHalf);
}

// ----- XML -----

COLORREF Palette(uint16_t index) {
    switch (index) {
        case 15:
            return RGB(255, 0, 0);
        case 27:
            return RGB(0, 0, 255);
        default:
            return 0;
    }
}

TEST_F(EllipseTest, XmlTypeOnlyWhenNotZero) {
    // Drawn right to left and upwards: written as drawn.
    ellipse.SetItemRect(CRect(30, 10, 5, 40));
    const std::string common = "<ELLP ID2=\"" + std::to_string(ellipse.Id()) +
                               "\" X=\"30\" Y=\"90\" CX=\"-25\" CY=\"-30\" BKC=\"#FF0000\" "
                               "FGC=\"#FF\" ";
    struct Case {
        uint8_t fill, arc;
        const char* type;
    };
    const Case cases[] = {
        {kFillNone, 0, ""},
        {kFillNone, 1, "TYPE=\"1\" "},
        {kFillNone, 2, "TYPE=\"2\" "},
        {kFillSolid, 0, "TYPE=\"4\" "},
        {kFillPattern, 1, "TYPE=\"5\" "},
        {kFillHatchFirst, 2, "TYPE=\"6\" "},
    };
    for (const Case& c : cases) {
        ellipse.SetFillStyle(c.fill);
        ellipse.SetArcType(c.arc);
        XmlOut out(&Palette);
        ellipse.WriteXml(out, 100, true);
        EXPECT_EQ(out.Data().toStdString(), common + c.type + "/>") << int(c.fill) << int(c.arc);
    }
    ellipse.AddDynamic(std::make_unique<TagDynamic>(&ctx));
    XmlOut out(&Palette);
    ellipse.WriteXml(out, 100, false);
    EXPECT_EQ(out.Data().toStdString(), common + "TYPE=\"6\" > <TRSF N=\"1\" /> </ELLP> ");
}

}  // namespace
