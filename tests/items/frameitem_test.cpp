// The Frames form: bevels, groove and face as recorded calls and as pixels,
// system colours, deferred and hidden drawing, hit tests, its region, its
// record, copying, drawing out with the mouse, and its XML.

#include "items/frameitem.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "formtestkit.h"
#include "items/ctlgeometry.h"
#include "items/itemfactory.h"
#include "items/itempainter.h"
#include "items/rectitem.h"
#include "items/xmlout.h"
#include "pixeltestkit.h"

namespace {

using namespace formkit;
using namespace pixelkit;

// A node palette of greys in which the frame's default colours stand out:
// fleck 29 red, shadow 137 blue, filling 24 green.
std::shared_ptr<const CPalette> TestPalette() {
    return MarkedPalette(256, 0, {{29, kRed}, {137, kBlue}, {24, kGreen}});
}

struct Canvas : PixelCanvas {
    Canvas(int w, int h) : PixelCanvas(w, h, TestPalette()) {}
};

// The frame draws into the DC it is given, with the painter's DC set as a
// view's paint sets it (FormTest::Draw).
class FrameTest : public FormTest<> {
protected:
    void SetUp() override {
        ShowOnScreen(TestPalette());
        // Stored from its upper-left corner to its lower-right one.
        frame.SetItemRect(CRect(10, 40, 30, 20));
        frame.RecalcRects();
    }

    CFrameItem frame{&ctx};
};

TEST_F(FrameTest, ConstructionAndSmallAnswers) {
    CFrameItem fresh(&ctx);
    EXPECT_EQ(fresh.GetKind(), 133);
    EXPECT_EQ(fresh.LineWidth(), 2);
    EXPECT_EQ(fresh.GetColorIndex(true), 29);
    EXPECT_EQ(fresh.GetColorIndex(false), 24);
    EXPECT_EQ(fresh.ShadowColor(), 137);
    EXPECT_EQ(fresh.FrameFlags(), CFrameItem::kFlagWideBevel | CFrameItem::kFlagConvex);
    EXPECT_EQ(fresh.GetStyleByte(), nullptr);
    EXPECT_EQ(fresh.CanRotate(), 2);
    EXPECT_FALSE(fresh.IsLineLike());
    EXPECT_EQ(fresh.GetIconId(), 3040);
    fresh.SetFrameFlags(CFrameItem::kFlagConvex);
    EXPECT_EQ(fresh.GetIconId(), 3041);
    // The outward rectangle is the item rectangle itself.
    fresh.SetItemRect(CRect(10, 20, 30, 5));
    RECT out{};
    fresh.GetRect(out);
    EXPECT_EQ(CRect(out), CRect(10, 20, 30, 5));

    // The factory makes a frame of kind 133.
    const std::unique_ptr<CSkvItem> made = CreateItemByKind(kKindFrames, &ctx);
    ASSERT_NE(dynamic_cast<CFrameItem*>(made.get()), nullptr);
}

// ----- drawing -----

TEST_F(FrameTest, BevelBandsConvexConcaveAndFilled) {
    const CPen viewPen{PS_DASH, 1, RGB(9, 9, 9)};
    const CBrush viewBrush = CBrush::Solid(RGB(9, 9, 9));
    dc.SelectPen(viewPen);
    dc.SelectBrush(viewBrush);
    const QString bandA = "FillRgn(10,20 10,40 30,40 28,38 12,38 12,22 alternate) brush=Solid/";
    const QString bandB = "FillRgn(10,20 30,20 30,40 28,38 28,22 12,22 alternate) brush=Solid/";
    // Raised: the left and upper sides lit, the lower and right ones shaded;
    // no groove with the wide bevel and nothing inside without filling.
    EXPECT_EQ(Draw(frame), bandA + "#FF0000\n" + bandB + "#0000FF");
    EXPECT_EQ(frame.DisplayRect(), CRect(10, 20, 30, 40));
    EXPECT_EQ(frame.DrawnRect(), CRect(10, 20, 30, 40));
    // The frame leaves the null pen behind and the view's brush in place.
    EXPECT_EQ(dc.GetPen(), CPen::Stock(NULL_PEN));
    EXPECT_EQ(dc.GetBrush(), viewBrush);

    struct Case {
        uint16_t flags;
        const char* first;  // before the bands
        const char* lit;
        const char* shaded;
    };
    const Case cases[] = {
        {CFrameItem::kFlagWideBevel, "", "#0000FF", "#FF0000"},  // sunken
        {CFrameItem::kFlagWideBevel | CFrameItem::kFlagConvex | CFrameItem::kFlagFilling,
         "FillRect(10,20,30,40) brush=Solid/#00FF00\n", "#FF0000", "#0000FF"},
        // System button colours whatever the palette colours.
        {CFrameItem::kFlagWideBevel | CFrameItem::kFlagConvex | CFrameItem::kFlagSystemColors |
             CFrameItem::kFlagFilling,
         "FillRect(10,20,30,40) brush=Solid/#F0F0F0\n", "#FFFFFF", "#A0A0A0"},
        {CFrameItem::kFlagWideBevel | CFrameItem::kFlagSystemColors, "", "#A0A0A0", "#FFFFFF"},
    };
    for (const Case& c : cases) {
        frame.SetFrameFlags(c.flags);
        EXPECT_EQ(Draw(frame), QLatin1String(c.first) + bandA + QLatin1String(c.lit) + "\n" +
                                   bandB + QLatin1String(c.shaded))
            << c.flags;
        EXPECT_EQ(dc.GetBrush(), viewBrush);
    }

    // Transformed: the face is the polygon of the outer corners, without an
    // outline whatever pen the DC had; the bands follow the corners.
    frame.SetFrameFlags(CFrameItem::kFlagWideBevel | CFrameItem::kFlagConvex |
                        CFrameItem::kFlagFilling);
    dc.SelectPen(viewPen);
    CCtlGeometry parent;
    parent.m_offset = CPoint(5, -5);
    EXPECT_EQ(Draw(frame, &parent),
              "Polygon(15,15 35,15 35,35 15,35 alternate) pen=PS_NULL/1/#000000 "
              "brush=Solid/#00FF00 rop=13\n"
              "FillRgn(15,15 15,35 35,35 33,33 17,33 17,17 alternate) brush=Solid/#FF0000\n"
              "FillRgn(15,15 35,15 35,35 33,33 33,17 17,17 alternate) brush=Solid/#0000FF");
    EXPECT_EQ(frame.DisplayRect(), CRect(15, 15, 35, 35));
    EXPECT_EQ(dc.GetBrush(), viewBrush);

    // Never in XOR, not even while being created.
    frame.BeginCreate(10, 40, kView);
    frame.SetItemRect(CRect(10, 40, 30, 20));
    const QString creating = Draw(frame);
    EXPECT_FALSE(creating.contains(QStringLiteral("rop=6"))) << creating.toStdString();
    EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
}

TEST_F(FrameTest, GrooveInsideAOnePixelBevel) {
    frame.SetItemRect(CRect(0, 30, 40, 0));
    frame.SetFrameFlags(CFrameItem::kFlagConvex);
    // One-pixel bands, then the groove inset by the line width: the lower
    // and right inner sides lit, the upper and left ones shaded.
    EXPECT_EQ(Draw(frame),
              "FillRgn(0,0 0,30 40,30 39,29 1,29 1,1 alternate) brush=Solid/#FF0000\n"
              "FillRgn(0,0 40,0 40,30 39,29 39,1 1,1 alternate) brush=Solid/#0000FF\n"
              "LineTo(3,4 36,4) pen=PS_SOLID/1/#FF0000 rop=13\n"
              "LineTo(36,4 36,27) pen=PS_SOLID/1/#FF0000 rop=13\n"
              "LineTo(36,27 3,27) pen=PS_SOLID/1/#0000FF rop=13\n"
              "LineTo(3,27 3,4) pen=PS_SOLID/1/#0000FF rop=13");
    EXPECT_EQ(dc.GetPen(), CPen::Stock(NULL_PEN));

    // Sunken: both shadings turn round.
    frame.SetFrameFlags(0);
    const QString sunken = Draw(frame);
    EXPECT_TRUE(sunken.contains("LineTo(3,4 36,4) pen=PS_SOLID/1/#0000FF")) << sunken.toStdString();
    EXPECT_TRUE(sunken.contains("LineTo(3,27 3,4) pen=PS_SOLID/1/#FF0000")) << sunken.toStdString();

    // The inset is the line width, or half the smaller side when that is
    // less than twice the line width; a geometry's scale widens it.
    struct Case {
        CRect rect;
        uint8_t width;
        float scale;  // own geometry, both axes; 0: none
        const char* groove;
    };
    const Case cases[] = {
        {CRect(0, 10, 50, 0), 8, 0, "LineTo(5,6 44,6)"},  // 10 high: inset 4
        {CRect(0, 30, 40, 0), 0, 0, "LineTo(1,2 38,2)"},
        {CRect(0, 30, 40, 0), 2, 2.0f, "LineTo(10,12 68,12)"},
    };
    for (const Case& c : cases) {
        frame.SetItemRect(c.rect);
        frame.SetLineWidth(c.width);
        frame.ClearGeometry();
        if (c.scale != 0) {
            CCtlGeometry& own = frame.EnsureGeometry();
            own.m_flags = CCtlGeometry::kScaleX | CCtlGeometry::kScaleY;
            own.m_scaleX = own.m_scaleY = c.scale;
        }
        const QString drawn = Draw(frame);
        EXPECT_TRUE(drawn.contains(QLatin1String(c.groove))) << drawn.toStdString();
    }
}

TEST_F(FrameTest, BevelsAndFaceOnThePixels) {
    Canvas canvas(10, 8);
    frame.SetItemRect(CRect(1, 7, 9, 1));
    frame.SetFrameFlags(CFrameItem::kFlagWideBevel | CFrameItem::kFlagConvex);
    frame.Draw(&canvas.dc, nullptr);
    // Lit on the left and at the top, shaded at the bottom and on the right,
    // two pixels wide all round; the inside is left as it was. GDI leaves out
    // the edges that are lower and right on the device: y 1 and x 9.
    EXPECT_EQ(Art(canvas.image), Rows({".RRRRRRRR.", ".RRRRRRRB.", ".RR....BB.", ".RR....BB.",
                                       ".RRBBBBBB.", ".RBBBBBBB.", "..........", ".........."}));

    // Filled, sunken, in the system colours.
    canvas.image.fill(Rgb(kWhite));
    frame.SetFrameFlags(CFrameItem::kFlagWideBevel | CFrameItem::kFlagSystemColors |
                        CFrameItem::kFlagFilling);
    frame.Draw(&canvas.dc, nullptr);
    // The lit sides are white.
    EXPECT_EQ(Art(canvas.image), Rows({".ssssssss.", ".sssssss..", ".ssffff...", ".ssffff...",
                                       ".ss.......", ".s........", "..........", ".........."}));
}

TEST_F(FrameTest, DeferredHiddenAndSelected) {
    // A repaint pending outside a full repaint: nothing drawn, its area repainted.
    ctx.painter.SetDrawingMode(0);
    frame.SetOwnerWnd(kView);
    frame.SetState(frame.State() | CSkvItem::kStateRepaint);
    ctx.invalidations.clear();
    EXPECT_EQ(Draw(frame), "");
    EXPECT_FALSE(ctx.invalidations.empty());
    EXPECT_FALSE(frame.State() & CSkvItem::kStateRepaint);

    // Hidden in emulation: nothing at all, the DC untouched.
    ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
    const CPen pen{PS_DASH, 1, RGB(1, 2, 3)};
    dc.SelectPen(pen);
    ctx.emulating = true;
    frame.SetShowAtStart(false);
    frame.SetEmulation(true, kView, false);
    ASSERT_FALSE(frame.IsVisible());
    EXPECT_EQ(Draw(frame), "");
    EXPECT_EQ(dc.GetPen(), pen);
    frame.SetEmulation(false, kView, false);
    ctx.emulating = false;

    // Selected: the bounds frame after the bevels.
    frame.SetShowAtStart(true);
    frame.SetEditState(CSkvItem::kEditSelected);
    const QString selected = Draw(frame);
    EXPECT_TRUE(selected.endsWith(
        QStringLiteral("\nRectangle(9,19,31,41) pen=PS_SOLID/1/#FFFFFF brush=Null rop=13")))
        << selected.toStdString();

    // Without a DC there is nothing to draw into.
    frame.Draw(nullptr, nullptr);
}

// ----- hit tests and region -----

TEST_F(FrameTest, HitTable) {
    frame.SetItemRect(CRect(10, 110, 110, 10));
    const ModeHit cases[] = {
        // Editing: the outline band of the base.
        {false, false, false, 60, 60, false},
        {false, false, false, 12, 60, true},
        {false, true, false, 60, 60, false},
        // Emulation, untransformed: anywhere inside, precise or not.
        {true, false, false, 60, 60, true},
        {true, true, false, 60, 60, true},
        {true, false, false, 110, 60, false},  // the right edge is outside
        // Emulation with a geometry: the base's tests.
        {true, true, true, 60, 60, true},
        {true, false, true, 60, 60, false},
        {true, false, true, 12, 60, true},
    };
    ExpectHits(ctx, frame, cases);
}

TEST_F(FrameTest, RegionOfTheRectangle) {
    std::optional<QRegion> region = frame.CreateRegion(nullptr);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->boundingRect(), QRect(10, 20, 20, 20));
    EXPECT_TRUE(region->contains(QPoint(10, 20)));
    EXPECT_FALSE(region->contains(QPoint(30, 30)));

    // The parent geometry first (moved by 10), then the own one (x doubled).
    frame.SetItemRect(CRect(0, 10, 10, 0));
    CCtlGeometry& own = frame.EnsureGeometry();
    own.m_flags = CCtlGeometry::kScaleX;
    own.m_scaleX = 2.0f;
    CCtlGeometry parent;
    parent.m_offset = CPoint(10, 0);
    region = frame.CreateRegion(&parent);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->boundingRect(), QRect(20, 0, 20, 10));

    // Hostile edges stay defined.
    frame.ClearGeometry();
    ExpectWholeRangeRegion(frame);
    Draw(frame);
}

// ----- record, copy, clone -----

// The named common part, flags 0x0B, shadow 0x189.
QByteArray FrameRecord(bool utf16) {
    return NamedCommonPart(kKindFrames, utf16) + QByteArray::fromHex("0B00 8901");
}

TEST_F(FrameTest, RecordRoundTripsInBothEncodings) {
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "ANSI");
        const RecordFormat format = Format(utf16);
        const QByteArray bytes = FrameRecord(utf16);
        CFrameItem loaded(&ctx);
        ASSERT_NO_FATAL_FAILURE(LoadRecord(loaded, bytes, format, 133));
        EXPECT_EQ(loaded.FrameFlags(), 0x0B);
        EXPECT_EQ(loaded.ShadowColor(), 0x189);
        EXPECT_EQ(loaded.LineWidth(), 3);
        EXPECT_EQ(loaded.ItemRect(), CRect(10, 100, 60, 40));
        EXPECT_EQ(loaded.Name(), QStringLiteral("Ab"));
        EXPECT_EQ(SaveRecord(loaded, format, 0).toHex(), bytes.toHex());
    }
    // A record cut inside its own fields is a read error.
    for (int cut : {1, 3}) {
        SCOPED_TRACE(cut);
        ExpectReadError<CFrameItem>(ctx, FrameRecord(false).chopped(cut));
    }
}

TEST_F(FrameTest, CopyAndCloneCarryTheFrameFields) {
    frame.SetFrameFlags(0x0C);
    frame.SetShadowColor(77);
    frame.SetName(QStringLiteral("F"));
    const std::unique_ptr<CSkvItem> clone = frame.Clone();
    auto* copy = dynamic_cast<CFrameItem*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FrameFlags(), 0x0C);
    EXPECT_EQ(copy->ShadowColor(), 77);
    ExpectSameRecord(frame, *copy, 133);

    // From another form only the common part comes.
    CRectItem rect(&ctx);
    ExpectCommonPartCopied(*copy, rect, CRect(1, 2, 3, 4));
    EXPECT_EQ(copy->FrameFlags(), 0x0C);
    EXPECT_EQ(copy->ShadowColor(), 77);
}

// ----- drawing out with the mouse -----

TEST_F(FrameTest, DrawnOutWithTheMouse) {
    ExpectDrawnOut<CFrameItem>(ctx);
}

// ----- XML -----

// Index 29 red, 137 blue, 24 green, 3 a mixed colour.
COLORREF Palette(uint16_t index) {
    switch (index) {
        case 29:
            return RGB(255, 0, 0);
        case 137:
            return RGB(0, 0, 255);
        case 24:
            return RGB(0, 255, 0);
        case 3:
            return RGB(0x12, 0x34, 0x56);
        default:
            return 0;
    }
}

TEST_F(FrameTest, XmlWritesTheBevelColoursAndTheFace) {
    // Stored from its lower-right corner: written normalised.
    frame.SetItemRect(CRect(30, 10, 5, 40));
    frame.SetFrameFlags(0x0B);
    XmlOut out(&Palette);
    frame.WriteXml(out, 100, false);
    EXPECT_EQ(out.Data().toStdString(),
              "<FRAM " + Id2(frame) +
                  "X=\"5\" Y=\"60\" CX=\"25\" CY=\"30\" BKC=\"#FF0000\" FGC=\"#FF\" WDTH=\"2\" "
                  "TYPE=\"11\" FACE=\"#FF00\" />");

    // System colours: the nearest palette colours of the highlight and the
    // shadow, the system face; the form's own colours stay as they were.
    ctx.paletteIndex = 3;
    frame.SetFrameFlags(0x0F);
    frame.AddDynamic(std::make_unique<TagDynamic>(&ctx));
    XmlOut system(&Palette);
    frame.WriteXml(system, 100, true);
    EXPECT_EQ(system.Data().toStdString(),
              "<FRAM " + Id2(frame) +
                  "X=\"5\" Y=\"60\" CX=\"25\" CY=\"30\" BKC=\"#563412\" FGC=\"#563412\" "
                  "WDTH=\"2\" TYPE=\"15\" FACE=\"#F0F0F0\" > <TRSF N=\"1\" /> </FRAM> ");
    EXPECT_EQ(ctx.lastPaletteQuery, GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(frame.GetColorIndex(true), 29);
    EXPECT_EQ(frame.GetColorIndex(false), 24);
    EXPECT_EQ(frame.ShadowColor(), 137);
}

}  // namespace
