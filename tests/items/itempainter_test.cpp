/*
 * Drives the item painter, its pen and brush helpers and the drawing sequence of a static form,
 * and compares the outcome with exact GDI state, recorded calls or pixels. Tests that care about
 * calls use the fixture's RecordingDC, whose log holds colours already resolved through the
 * palette, while its GetPen and GetBrush still give palette indices. Tests that care about
 * coverage point the same painter at a PainterDC over a small QImage and read it back as rows of
 * letters. The painter belongs to the fake context, so a form built on that context draws through
 * whichever DC a test set last. Colours therefore need a palette selected into that DC first.
 */
#include "items/itempainter.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <memory>
#include <string>

#include "fakeitemcontext.h"
#include "items/ctlgeometry.h"
#include "items/skvitem.h"
#include "platform/gdi/painterdc.h"
#include "platform/gdi/recordingdc.h"

// These overloads stand outside the unnamed namespace so that googletest finds them by
// argument-dependent lookup when it prints a failed comparison. The stream is put back to decimal
// after each hexadecimal field, or the width would print in hex.
static void PrintTo(const CPen& p, std::ostream* os) {
    *os << "pen(0x" << std::hex << p.style << std::dec << ',' << p.width << ",0x" << std::hex
        << p.color << std::dec << ')';
}
static void PrintTo(const CRect& r, std::ostream* os) {
    *os << '(' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ')';
}
static void PrintTo(const CPoint& p, std::ostream* os) {
    *os << '(' << p.x << ',' << p.y << ')';
}

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// A node palette of 32 greys in which 15 is red, 27 blue and 3 green.
std::shared_ptr<const CPalette> TestPalette() {
    auto p = std::make_shared<CPalette>();
    // The unmarked entries differ from one another and from the marked colours, so a wrong index
    // shows as '?' in Art. With 32 entries, indices 0 to 31 are valid; the tests of undefined
    // colours rely on 40 and 200 lying outside.
    for (int i = 0; i < 32; ++i) p->colors.push_back(RGB(uint8_t(100 + i), 100, 100));
    p->colors[15] = kRed;
    p->colors[27] = kBlue;
    p->colors[3] = kGreen;
    return p;
}

QRgb Rgb(COLORREF c) {
    // A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the two can't be
    // compared as plain numbers. The result has alpha 255.
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// '.' white, 'R' red, 'B' blue, 'G' green, '?' anything else.
std::string Art(const QImage& img) {
    std::string s;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Alpha is forced to 255 to match what Rgb returns, so only the colour decides the
            // letter.
            const QRgb c = img.pixel(x, y) | 0xFF000000u;
            s += c == Rgb(kWhite)   ? '.'
                 : c == Rgb(kRed)   ? 'R'
                 : c == Rgb(kBlue)  ? 'B'
                 : c == Rgb(kGreen) ? 'G'
                                    : '?';
        }
        s += '\n';
    }
    return s;
}

std::string Rows(std::initializer_list<const char*> rows) {
    std::string s;
    // Each row gets a trailing newline, the last one too, because Art ends its rows the same way.
    for (const char* r : rows) (s += r) += '\n';
    return s;
}

QImage Canvas(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the fill is needed before anything is compared.
    img.fill(Rgb(kWhite));
    return img;
}

// Screen coordinates with y up on an image of height h, as the views map them.
void MapYUp(CDC& dc, int h) {
    // The mode comes first because GDI ignores extents set under a fixed mode such as MM_TEXT. The
    // result is device y = h - y: with h 21, logical 17 lands on row 4 and logical 0 just below
    // the last row.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportOrg(0, h);
    dc.SetViewportExt(1, -1);
}

// Gives a test a painter that is initialised and aimed at a recording DC with the marked palette.
// The painter is a reference into ctx, so forms constructed on ctx share its pen, fill style and
// DC with the test.
class PainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dc.SelectPalette(TestPalette());
        painter.Init();
        painter.SetDC(&dc);
    }

    FakeItemContext ctx;
    CItemPainter& painter = ctx.painter;
    RecordingDC dc;
};

// ----- pens -----

TEST_F(PainterTest, SelectPenMakesCosmeticOrGeometricPensFromTheStyleByte) {
    struct Case {
        uint16_t width;
        uint16_t style;
        CPen pen;
    };
    // The low nibble of the style byte is the dash and the high nibble the cap: 0x12 is dash 2
    // (dot) with cap 1 (square), 0x21 is dash 1 with cap 2 (flat). Cap 0 is round, and so is cap
    // 7. The cap and the miter join appear only in pens wider than 1.
    const Case cases[] = {
        {0, 0x00, {PS_SOLID, 1, PALETTEINDEX(15)}},  // width 0 draws as 1
        {1, 0x12, {PS_DOT, 1, PALETTEINDEX(15)}},    // cosmetic: dash style only
        {3, 0x12, {PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_SQUARE | PS_DOT, 3, PALETTEINDEX(15)}},
        {2, 0x21, {PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_FLAT | PS_DASH, 2, PALETTEINDEX(15)}},
        {4,
         0x03,
         {PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_ROUND | PS_DASHDOT, 4, PALETTEINDEX(15)}},
        {2, 0x70, {PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_ROUND, 2, PALETTEINDEX(15)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "width " << c.width << " style 0x" << std::hex << c.style);
        painter.SelectPen(15, c.width, c.style);
        EXPECT_EQ(dc.GetPen(), c.pen);
        EXPECT_EQ(painter.PenStyle(), c.style);
        // The painter remembers the width as it was asked for: 0 stays 0 here although the pen
        // made from it is 1 wide.
        EXPECT_EQ(painter.PenWidth(), c.width);
        EXPECT_EQ(painter.PenColour(), 15);
    }
    // Releasing selects the null pen; it does not bring back the pen that was there before.
    painter.ReleasePen();
    EXPECT_EQ(dc.GetPen(), CPen::Stock(NULL_PEN));
}

TEST_F(PainterTest, DashAndCapReachThePixels) {
    QImage img = Canvas(16, 9);
    PainterDC pdc(&img);
    pdc.SelectPalette(TestPalette());
    painter.SetDC(&pdc);
    // Width 3, flat ends: the line stops at its end points.
    painter.SelectPen(15, 3, 0x20);
    // The body covers x 3 to 11 on rows 0 to 2. The end pixel is a single dot at (12,1), so only
    // the middle row is one longer.
    painter.LineWithEndPixel(3, 1, 12, 1);
    // Square ends reach half the width beyond them.
    painter.SelectPen(27, 3, 0x10);
    // The square ends widen the body to x 2 to 13. That already covers the end pixel at 12, so the
    // three rows come out equal.
    painter.LineWithEndPixel(3, 5, 12, 5);
    // One pixel, dotted: three on, three off.
    painter.SelectPen(3, 1, 0x22);
    pdc.SetBkMode(TRANSPARENT);
    // Dots cover x 0 to 2 and 6 to 8. Column 11 falls into a gap of the dash, yet it is green
    // because the end pixel is set whatever the dash pattern says there.
    painter.LineWithEndPixel(0, 8, 11, 8);
    // The end pixel is the one pixel past a flat end.
    EXPECT_EQ(Art(img), Rows({"...RRRRRRRRR....", "...RRRRRRRRRR...", "...RRRRRRRRR....",
                              "................", "..BBBBBBBBBBBB..", "..BBBBBBBBBBBB..",
                              "..BBBBBBBBBBBB..", "................", "GGG...GGG..G...."}));
}

TEST_F(PainterTest, NothingHappensWithoutADeviceContext) {
    painter.SelectPen(15, 3, 0x12);
    const CPen pen = dc.GetPen();
    painter.SetDC(nullptr);
    // Width, style and colour all differ from the first SelectPen, so the checks below would
    // notice if the painter stored the values before finding that it has no DC.
    painter.SelectPen(27, 5, 0x01);
    painter.ReleasePen();
    painter.LineWithEndPixel(0, 0, 10, 0);
    painter.PieByAngles(0, 0, 10, 10, 0, 900);
    EXPECT_EQ(painter.PenStyle(), 0x12);
    EXPECT_EQ(painter.PenWidth(), 3);
    EXPECT_EQ(painter.PenColour(), 15);
    EXPECT_EQ(dc.GetPen(), pen);
    EXPECT_TRUE(dc.Calls().empty());

    // A form's drawing does nothing either, not even its geometry.
    CSkvItem form(&ctx);
    form.SetItemRect(CRect(0, 0, 10, 10));
    // A marker unlike the item rectangle: had the geometry step run, the display rectangle would
    // have become (0,0,10,10).
    form.SetDisplayRect(CRect(1, 2, 3, 4));
    CPoint outline[2] = {{0, 0}, {10, 10}};
    bool drawn = false;
    DrawStaticForm(form, nullptr, outline, kFillSolid,
                   [&](CItemPainter&, CDC&, std::span<const CPoint>) { drawn = true; });
    EXPECT_FALSE(drawn);
    EXPECT_EQ(form.DisplayRect(), CRect(1, 2, 3, 4));

    // Scopes put back the DC they found.
    {
        CItemPainter::DCScope scope(painter, &dc);
        EXPECT_EQ(painter.DC(), &dc);
    }
    EXPECT_EQ(painter.DC(), nullptr);
}

TEST(CreateItemPen, PaletteOrRgbColourAndStyle) {
    // With the palette flag only the low 16 bits count as the index, so 0x12340005 gives entry 5.
    // A solid pen of width 0 is raised to 1.
    EXPECT_EQ(CreateItemPen(0x12340005, 0, PS_SOLID, true), (CPen{PS_SOLID, 1, PALETTEINDEX(5)}));
    EXPECT_EQ(CreateItemPen(RGB(1, 2, 3), 1, PS_SOLID, false), (CPen{PS_SOLID, 1, RGB(1, 2, 3)}));
    EXPECT_EQ(CreateItemPen(RGB(1, 2, 3), 3, PS_SOLID, false), (CPen{PS_SOLID, 3, RGB(1, 2, 3)}));
    // A dashed pen keeps its width of 0, unlike the solid one above.
    EXPECT_EQ(CreateItemPen(7, 0, PS_DASH, true), (CPen{PS_DASH, 0, PALETTEINDEX(7)}));
    // The cap nibble of a style byte is not a pen style of its own.
    EXPECT_EQ(CreateItemPen(7, 1, 0x12, true), (CPen{PS_DOT, 1, PALETTEINDEX(7)}));
}

TEST_F(PainterTest, PaletteIndexOutsideThePaletteHasItsDefinedColour) {
    painter.SelectPen(200, 1, 0);
    painter.SetFillStyle(kFillSolid);
    painter.SelectBrush(true, &dc, 40, false, false);
    dc.Rectangle(0, 0, 5, 5);
    painter.LineWithEndPixel(0, 0, 3, 0);
    // The three calls are the rectangle, then the LineTo and the SetPixel of the one line, so
    // index 2 is the end pixel with its own colour.
    ASSERT_EQ(dc.Calls().size(), 3u);
    EXPECT_EQ(dc.Calls()[0].pen.color, kInvalidPaletteColor);
    EXPECT_EQ(dc.Calls()[0].brush.color, kInvalidPaletteColor);
    EXPECT_EQ(dc.Calls()[2].color, kInvalidPaletteColor);
    // Inside the palette the same calls resolve.
    dc.Clear();
    painter.SelectPen(27, 1, 0);
    dc.Rectangle(0, 0, 5, 5);
    EXPECT_EQ(dc.Calls()[0].pen.color, kBlue);
}

// ----- brushes -----

TEST_F(PainterTest, FillStylesMakeTheirBrushes) {
    uint8_t pattern[8];
    // The brush carries the complement of kFillPatternBits. A monochrome pattern shows its 0 bits
    // in the text colour, so the bits set in the table end up in the fill colour.
    for (int i = 0; i < 8; ++i) pattern[i] = uint8_t(~kFillPatternBits[i]);
    struct Case {
        uint8_t style;
        CBrush brush;
    };
    // Styles 2 to 7 are the hatches in the order of their HS_ values: style 6 is 2 + HS_CROSS,
    // which is 4.
    const Case cases[] = {
        {0, CBrush::Null()},
        {1, CBrush::Solid(PALETTEINDEX(27))},
        {2, CBrush::Hatch(HS_HORIZONTAL, PALETTEINDEX(27))},
        {3, CBrush::Hatch(HS_VERTICAL, PALETTEINDEX(27))},
        {4, CBrush::Hatch(HS_FDIAGONAL, PALETTEINDEX(27))},
        {5, CBrush::Hatch(HS_BDIAGONAL, PALETTEINDEX(27))},
        {6, CBrush::Hatch(HS_CROSS, PALETTEINDEX(27))},
        {7, CBrush::Hatch(HS_DIAGCROSS, PALETTEINDEX(27))},
        {8, CBrush::Pattern(pattern)},
        {9, CBrush::Null()},  // never produced by the editor: no fill
        {255, CBrush::Null()},
    };
    // The pen has to be chosen before the brushes: SelectBrush takes no background argument and
    // uses the pen's colour, 15, behind the pattern.
    painter.SelectPen(15, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fill style " << int(c.style));
        // A brush that none of the cases produces, so a null brush in the DC afterwards proves
        // that it was selected and not just left over.
        dc.SelectBrush(CBrush::Solid(RGB(9, 9, 9)));
        painter.SetFillStyle(c.style);
        EXPECT_EQ(painter.SelectBrush(true, &dc, 27, false, false), c.brush);
        EXPECT_EQ(painter.FillBrush(), c.brush);
        EXPECT_EQ(dc.GetBrush(), c.brush);
        // The free helper must agree with the painter, and with selection off it makes its brush
        // without a DC.
        EXPECT_EQ(CreateFillBrush(false, nullptr, 27, 15, c.style), c.brush);
    }
    // The pattern's 0 bits show the fill colour (text colour), its 1 bits the pen colour.
    EXPECT_EQ(dc.GetTextColor(), PALETTEINDEX(27));
    EXPECT_EQ(dc.GetBkColor(), PALETTEINDEX(15));
}

// In the SelectBrush calls below, the first flag selects the brush and the last one selects a pen.
// The flag before the last chooses that pen: a one-pixel pen in the fill colour when true, the
// null pen when false.
TEST_F(PainterTest, SelectBrushLeavesTheRequestedPenAndBrushSelected) {
    painter.SelectPen(15, 2, 0);
    const CPen formPen = dc.GetPen();
    const CBrush viewBrush = CBrush::Solid(RGB(9, 9, 9));
    dc.SelectBrush(viewBrush);
    painter.SetFillStyle(kFillSolid);

    // Made only: the DC keeps its brush and pen.
    const CBrush fill = painter.SelectBrush(false, &dc, 27, false, false);
    EXPECT_EQ(fill, CBrush::Solid(PALETTEINDEX(27)));
    EXPECT_EQ(dc.GetBrush(), viewBrush);
    EXPECT_EQ(dc.GetPen(), formPen);

    // Outline pen: one pixel, solid, in the fill colour.
    painter.SelectBrush(true, &dc, 27, true, true);
    EXPECT_EQ(dc.GetBrush(), fill);
    EXPECT_EQ(dc.GetPen(), (CPen{PS_SOLID, 1, PALETTEINDEX(27)}));

    // The brush made here in colour 3 is not selected, so the DC still holds the one in colour 27;
    // only the pen changes.
    painter.SelectBrush(false, &dc, 3, false, true);
    EXPECT_EQ(dc.GetPen(), CPen::Stock(NULL_PEN));
    EXPECT_EQ(dc.GetBrush(), fill);

    // With its own style: for this call only, and with the null pen.
    painter.SelectPen(15, 1, 0);
    painter.SetFillStyle(kFillSolid);
    EXPECT_EQ(painter.SelectBrushWithStyle(true, &dc, 3, false, kFillHatchFirst + HS_CROSS),
              CBrush::Hatch(HS_CROSS, PALETTEINDEX(3)));
    EXPECT_EQ(painter.FillStyle(), kFillSolid);
    EXPECT_EQ(dc.GetPen(), CPen::Stock(NULL_PEN));
    EXPECT_EQ(dc.GetBrush(), CBrush::Hatch(HS_CROSS, PALETTEINDEX(3)));
    // A pattern with a background of its own; the pen colour stays.
    painter.SelectBrushWithStyle(true, &dc, 3, false, 27, kFillPattern);
    EXPECT_EQ(dc.GetTextColor(), PALETTEINDEX(3));
    EXPECT_EQ(dc.GetBkColor(), PALETTEINDEX(27));
    EXPECT_EQ(painter.PenColour(), 15);

    // The free helper selects only when asked and takes the background given.
    dc.SelectBrush(viewBrush);
    CreateFillBrush(false, &dc, 27, 3, kFillSolid);
    EXPECT_EQ(dc.GetBrush(), viewBrush);
    CreateFillBrush(true, &dc, 15, 3, kFillPattern);
    EXPECT_EQ(dc.GetBrush().kind, CBrush::Kind::Pattern);
    EXPECT_EQ(dc.GetTextColor(), PALETTEINDEX(15));
    EXPECT_EQ(dc.GetBkColor(), PALETTEINDEX(3));
}

// ----- lines and pies -----

TEST_F(PainterTest, LineWithEndPixelSetsTheEndPoint) {
    painter.SelectPen(15, 1, 0);
    painter.LineWithEndPixel(0, 0, 10, 0);
    // GDI's LineTo leaves out its last point, so the painter adds it with a SetPixel in the pen's
    // colour after the line.
    EXPECT_EQ(dc.Dump(),
              "LineTo(0,0 10,0) pen=PS_SOLID/1/#FF0000 rop=13\n"
              "SetPixel(10,0) color=#FF0000 rop=13");

    QImage img = Canvas(13, 3);
    PainterDC pdc(&img);
    pdc.SelectPalette(TestPalette());
    painter.SetDC(&pdc);
    painter.SelectPen(15, 1, 0);
    painter.LineWithEndPixel(0, 1, 10, 1);
    // With both ends equal LineTo covers nothing; the one red pixel comes from the end pixel
    // alone.
    painter.LineWithEndPixel(12, 0, 12, 0);  // a point
    EXPECT_EQ(Art(img), Rows({"............R", "RRRRRRRRRRR..", "............."}));
    // Inverted twice the end pixel is back too.
    pdc.SetROP2(R2_NOT);
    painter.LineWithEndPixel(0, 1, 10, 1);
    painter.LineWithEndPixel(0, 1, 10, 1);
    EXPECT_EQ(Art(img), Rows({"............R", "RRRRRRRRRRR..", "............."}));
}

TEST_F(PainterTest, PieByAnglesOrdersItsAnglesAndAimsItsRadii) {
    painter.PieByAngles(0, 0, 101, 100, 900, 0);
    painter.PieByAngles(0, 0, 101, 100, 0, 900);
    // The smaller angle is used as the first ray whichever way round the two are passed, so both
    // calls record the same points.
    ASSERT_EQ(dc.Calls().size(), 2u);
    EXPECT_EQ(dc.Calls()[0].points, dc.Calls()[1].points);
    EXPECT_EQ(dc.Calls()[0].rect, CRect(0, 0, 101, 100));
    // Centre (50, 50) truncated; angles in tenths of a degree over 573.
    EXPECT_EQ(dc.Calls()[0].points, (std::vector<CPoint>{{1050, 50}, {50, 1049}}));
    dc.Clear();
    // The centre is -11 / 2 = -5. At 1800 / 573 radians the cosine times 1000 is about -999.99997
    // and the sine times 1000 about 0.23. The sums -1004.99997 and -4.77 truncate to -1004 and -4;
    // rounding down would give -1005 and -5.
    painter.PieByAngles(-10, -10, -1, -1, 1800, 2700);
    // Each coordinate of the sum truncated toward zero.
    EXPECT_EQ(dc.Calls()[0].points[0], CPoint(-1004, -4));
}

TEST_F(PainterTest, QuarterPieCoversItsQuadrantWithYUp) {
    QImage img = Canvas(21, 21);
    PainterDC pdc(&img);
    pdc.SelectPalette(TestPalette());
    MapYUp(pdc, 21);
    painter.SetDC(&pdc);
    // Without an outline only the filled pie itself marks pixels, so the white checks are about
    // the brush alone.
    pdc.SelectStockObject(NULL_PEN);
    painter.SetFillStyle(kFillSolid);
    painter.SelectBrush(true, &pdc, 15, false, false);
    painter.PieByAngles(0, 0, 21, 21, 0, 900);  // the upper right quarter as seen
    EXPECT_EQ(img.pixel(15, 4), Rgb(kRed));
    EXPECT_EQ(img.pixel(11, 9), Rgb(kRed));
    EXPECT_EQ(img.pixel(5, 4), Rgb(kWhite));
    EXPECT_EQ(img.pixel(15, 16), Rgb(kWhite));
    EXPECT_EQ(img.pixel(5, 16), Rgb(kWhite));
    EXPECT_EQ(img.pixel(20, 0), Rgb(kWhite));  // outside the ellipse
}

// ----- target window -----

TEST_F(PainterTest, TargetWindowPrefersTheObjectWindowWhileItLives) {
    constexpr WindowId kView = 7, kLocal = 9;
    // The fake context treats a window as live while it has an entry in this map; erasing the
    // entry stands for destroying the window.
    ctx.windows[kView] = WindowKind::ScreenView;
    ctx.windows[kLocal] = WindowKind::LocalWindow;
    EXPECT_EQ(painter.GetTargetWnd(), 0u);
    painter.SetViewWindow(kView);
    EXPECT_EQ(painter.GetTargetWnd(), kView);
    painter.SetObjectWindow(kLocal);
    EXPECT_EQ(painter.GetTargetWnd(), kLocal);
    ctx.windows.erase(kLocal);  // destroyed: no target, even with a live view
    EXPECT_EQ(painter.GetTargetWnd(), 0u);
    painter.SetObjectWindow(0);
    ctx.windows.erase(kView);
    EXPECT_EQ(painter.GetTargetWnd(), 0u);
    // Without windows to ask, no window counts as live.
    CItemPainter alone;
    alone.SetViewWindow(kView);
    EXPECT_EQ(alone.GetTargetWnd(), 0u);
}

// ----- shade pens -----

TEST(VolumeShadePens, RampRepeatsItsLastPenAndKeepsTheNullPen) {
    CItemPainter painter;
    CVolumeShadePens& pens = painter.ShadePens();
    EXPECT_EQ(pens.Entry(CVolumeShadePens::kNullPenEntry), nullptr);  // before Init
    painter.Init();
    ASSERT_NE(pens.Entry(CVolumeShadePens::kNullPenEntry), nullptr);
    EXPECT_EQ(*pens.Entry(CVolumeShadePens::kNullPenEntry), (CPen{PS_NULL, 1, 0}));
    EXPECT_EQ(pens.Entry(0), nullptr);  // no base yet
    EXPECT_FALSE(pens.Base());
    pens.EnsureBase(0xFFF8);
    EXPECT_EQ(pens.Base(), 0xFFF8);
    // Entry n is the pen for palette index base + n, held to 16 bits: 0xFFF8 + 15 = 0x10007
    // becomes 0x0007.
    EXPECT_EQ(*pens.Entry(0), (CPen{PS_SOLID, 1, PALETTEINDEX(0xFFF8)}));
    EXPECT_EQ(*pens.Entry(15), (CPen{PS_SOLID, 1, PALETTEINDEX(0x0007)}));  // 16 bits wrap
    // Entries are pointers, so equality here means that 16 and 17 share the very pen of 15 and not
    // merely an equal one.
    EXPECT_EQ(pens.Entry(16), pens.Entry(15));
    EXPECT_EQ(pens.Entry(17), pens.Entry(15));
    EXPECT_EQ(pens.Entry(CVolumeShadePens::kNoPenEntry), nullptr);
    EXPECT_EQ(pens.Entry(20), nullptr);
    EXPECT_EQ(pens.Entry(-1), nullptr);
    // A different base rebuilds the ramp, so entry 2 is now 40 + 2.
    pens.EnsureBase(40);
    EXPECT_EQ(*pens.Entry(2), (CPen{PS_SOLID, 1, PALETTEINDEX(42)}));
}

// ----- the drawing sequence of a static form -----

class StaticFormTest : public PainterTest {
protected:
    void SetUp() override {
        PainterTest::SetUp();
        // In a full repaint a form with a pending repaint flag is drawn at once; in other modes it
        // only invalidates its area.
        painter.SetDrawingMode(kDrawingModeFullRepaint);
        ctx.windows[kView] = WindowKind::ScreenView;
        form.SetOwnerWnd(kView);
        form.SetItemRect(CRect(10, 20, 30, 40));
        form.SetLineWidth(2);
        // Dash 1 with a flat cap. At width 2 this makes a geometric pen, and 0x12200 in the
        // expected dump is PS_GEOMETRIC, PS_JOIN_MITER and PS_ENDCAP_FLAT together.
        form.SetLineStyle(0x21);
        form.SetColorIndex(true, 15, false);
        form.SetColorIndex(false, 27, false);
        // Cleared last, so that the tests see only the invalidations they cause themselves.
        ctx.invalidations.clear();
    }

    // Draws the item rectangle as a rectangle figure; true when the figure ran.
    bool Draw(std::optional<uint8_t> fill, const CCtlGeometry* parent = nullptr) {
        // Only two corners go in, and the callback draws from the points it is handed. These have
        // been through the geometry: with a parent offset of (5,-5) the rectangle (10,20,30,40)
        // arrives as (15,15,35,35).
        const CRect r = form.ItemRect();
        CPoint outline[2] = {{r.left, r.top}, {r.right, r.bottom}};
        bool ran = false;
        DrawStaticForm(form, parent, outline, fill,
                       [&](CItemPainter&, CDC& d, std::span<const CPoint> pts) {
                           ran = true;
                           d.Rectangle(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
                       });
        return ran;
    }

    static constexpr WindowId kView = 4;
    CSkvItem form{&ctx};
    const CBrush viewBrush = CBrush::Solid(RGB(9, 9, 9));
};

TEST_F(StaticFormTest, DrawsWithTheFormsPenAndFillThenPutsTheBrushBack) {
    dc.SelectBrush(viewBrush);
    // The pending flag must not stop the drawing in a full repaint: it is cleared along the way
    // and nothing is invalidated.
    form.SetState(form.State() | CSkvItem::kStateRepaint);
    CCtlGeometry parent;
    parent.m_offset = CPoint(5, -5);
    ASSERT_TRUE(Draw(kFillHatchFirst + HS_CROSS, &parent));
    EXPECT_EQ(dc.Dump(),
              "Rectangle(15,15,35,35) pen=PS_DASH|0x12200/2/#FF0000 brush=Hatch/4/#0000FF "
              "bk=#FFFFFF/OPAQUE rop=13");
    EXPECT_EQ(dc.GetPen(), CPen::Stock(NULL_PEN));
    EXPECT_EQ(dc.GetBrush(), viewBrush);
    EXPECT_EQ(form.DisplayRect(), CRect(15, 15, 35, 35));
    EXPECT_EQ(form.DrawnRect(), CRect(15, 15, 35, 35));
    EXPECT_FALSE(form.State() & CSkvItem::kStateRepaint);
    EXPECT_TRUE(ctx.invalidations.empty());

    // Without a fill the DC's brush is left alone; a form that takes its
    // display rectangle later keeps the drawn one.
    dc.Clear();
    form.SetState(form.State() | CSkvItem::kStateTakeDisplay);
    ASSERT_TRUE(Draw(std::nullopt));
    EXPECT_EQ(dc.Calls()[0].brush, viewBrush);
    EXPECT_EQ(form.DisplayRect(), CRect(10, 20, 30, 40));
    EXPECT_EQ(form.DrawnRect(), CRect(15, 15, 35, 35));
}

TEST_F(StaticFormTest, PendingRepaintOutsideAFullRepaintInvalidatesInstead) {
    form.SetDrawnRect(CRect(0, 0, 5, 5));
    form.SetState(form.State() | CSkvItem::kStateRepaint | CSkvItem::kStateTakeDisplay);
    painter.SetDrawingMode(1);
    const CPen pen = dc.GetPen();
    EXPECT_FALSE(Draw(kFillSolid));
    EXPECT_TRUE(dc.Calls().empty());
    EXPECT_EQ(dc.GetPen(), pen);
    // The old and the new area, each grown by the line width + 4.
    ASSERT_EQ(ctx.invalidations.size(), 2u);
    // The margin is 2 + 4 = 6: (0,0,5,5) grows to (-6,-6,11,11) and (10,20,30,40) to (4,14,36,46).
    // The old area comes first.
    EXPECT_EQ(ctx.invalidations[0].rect, CRect(-6, -6, 11, 11));
    EXPECT_EQ(ctx.invalidations[1].rect, CRect(4, 14, 36, 46));
    // The drawn rectangle moves on to the new area even though kStateTakeDisplay was set, whereas
    // a form that is actually drawn with that flag keeps its old one.
    EXPECT_EQ(form.DrawnRect(), CRect(10, 20, 30, 40));
    EXPECT_FALSE(form.State() & (CSkvItem::kStateRepaint | CSkvItem::kStateTakeDisplay));
    // Nothing pending: it draws in a partial redraw too.
    EXPECT_TRUE(Draw(kFillSolid));
}

TEST_F(StaticFormTest, HiddenCreatingAndSelectedForms) {
    form.SetState(form.State() | CSkvItem::kStateHidden);
    EXPECT_FALSE(Draw(kFillSolid));
    EXPECT_EQ(form.DisplayRect(), CRect(10, 20, 30, 40));  // the geometry still runs
    EXPECT_TRUE(dc.Calls().empty());
    // The DC still has its initial pen, so a hidden form stops before any pen is selected, not
    // after.
    EXPECT_EQ(dc.GetPen(), CPen::Stock(BLACK_PEN));
    form.SetState(form.State() & ~CSkvItem::kStateHidden);

    // Being drawn out: inverted, then back to copying.
    form.BeginCreate(10, 20, kView);
    form.SetItemRect(CRect(10, 20, 30, 40));
    ASSERT_TRUE(Draw(std::nullopt));
    EXPECT_EQ(dc.Calls()[0].rop2, R2_NOT);
    EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);

    // Selected: the bounds frame follows the figure.
    dc.Clear();
    form.SetEditState(CSkvItem::kEditSelected);
    ASSERT_TRUE(Draw(std::nullopt));
    ASSERT_EQ(dc.Calls().size(), 2u);
    // The bounds frame lies one unit outside the item rectangle on each side.
    EXPECT_EQ(dc.Calls()[1].rect, CRect(9, 19, 31, 41));
}

TEST_F(StaticFormTest, HatchAndPatternFillsOnThePixels) {
    QImage img = Canvas(10, 6);
    PainterDC pdc(&img);
    pdc.SelectPalette(TestPalette());
    pdc.SetBkMode(TRANSPARENT);
    MapYUp(pdc, 6);
    painter.SetDC(&pdc);
    form.SetLineWidth(1);
    form.SetLineStyle(0);
    form.SetItemRect(CRect(0, 0, 10, 6));
    // The hatch repeats after eight pixels, at columns 0 and 8. Column 0 lies under the red
    // outline, so only column 8 shows blue.
    ASSERT_TRUE(Draw(kFillHatchFirst + HS_VERTICAL));
    // Red outline, blue vertical hatch aligned to the device origin, gaps left.
    EXPECT_EQ(Art(img), Rows({"RRRRRRRRRR", "R.......BR", "R.......BR", "R.......BR", "R.......BR",
                              "RRRRRRRRRR"}));

    // A pattern fill of foreground 15 and background 27 shows both colours.
    img.fill(Rgb(kWhite));
    // No white remains inside: the pattern paints both of its colours even though the background
    // mode is TRANSPARENT, unlike the gaps of the hatch.
    ASSERT_TRUE(Draw(kFillPattern));
    EXPECT_EQ(Art(img), Rows({"RRRRRRRRRR", "RRBRBRBRBR", "RBRBRBRBRR", "RRBRBRBRBR", "RBRBRBRBRR",
                              "RRRRRRRRRR"}));
}

TEST_F(StaticFormTest, ImagesAndTextStayUprightWithYUp) {
    if (!QCoreApplication::instance()) {
        // Text needs a QGuiApplication, and Qt allows one application object per process, so it is
        // made only if none exists. It keeps references to argc and argv, which must therefore
        // live as long as it does; hence the statics.
        static int argc = 1;
        static char name[] = "test_items";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);  // lives until exit, for the fonts
    }
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Rgb(kBlue));
    for (int x = 0; x < 4; ++x) picture.setPixel(x, 0, Rgb(kRed));  // top row red
    LOGFONT font;
    // A negative height asks GDI for the character height rather than the cell height.
    font.lfHeight = -20;
    font.SetFaceName(QStringLiteral("DejaVu Sans"));

    const auto drawInto = [&](QImage& img, bool yUp) {
        PainterDC pdc(&img);
        pdc.SetBkMode(TRANSPARENT);
        if (yUp) MapYUp(pdc, img.height());
        painter.SetDC(&pdc);
        // The same device rows 3..6 either way.
        form.SetItemRect(yUp ? CRect(2, 37, 6, 33) : CRect(2, 3, 6, 7));
        const CRect r = form.ItemRect();
        CPoint outline[2] = {{r.left, r.top}, {r.right, r.bottom}};
        DrawStaticForm(form, nullptr, outline, std::nullopt,
                       [&](CItemPainter&, CDC& d, std::span<const CPoint> pts) {
                           d.DrawImage(CRect(pts[0].x, pts[0].y, pts[1].x, pts[1].y), picture);
                           d.SelectFont(font);
                           // On the 40-pixel canvas logical 32 with y up is device row 40 - 32 =
                           // 8, the same row as in the plain case.
                           d.TextOut(10, yUp ? 32 : 8, QStringLiteral("T"));
                       });
        // The PainterDC is local to the lambda, so the painter must let go of it before it is
        // destroyed.
        painter.SetDC(nullptr);
    };
    QImage plain = Canvas(40, 40);
    QImage flipped = Canvas(40, 40);
    drawInto(plain, false);
    drawInto(flipped, true);
    // These two pixels show that the plain image really holds the picture with its red row on top.
    // Without them the comparison below would also pass if both images were blank or both upside
    // down.
    EXPECT_EQ(plain.pixel(3, 3), Rgb(kRed));
    EXPECT_EQ(plain.pixel(3, 4), Rgb(kBlue));
    EXPECT_EQ(flipped, plain);
}

}  // namespace
