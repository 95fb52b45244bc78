// The volume renderer and the Volume Graphics form: the shade tables, the
// figures as recorded calls and on the pixels, the shaded polyline, the
// form's drawing sequence, hit test, record, copying, drawing out with the
// mouse and XML.

#include "items/volumeitem.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formtestkit.h"
#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/itemregistry.h"
#include "items/staticforms.h"
#include "items/volumerenderer.h"
#include "items/xmlout.h"
#include "platform/gdi/painterdc.h"
#include "platform/gdi/recordingdc.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

namespace {

using namespace formkit;

constexpr uint16_t kBase = 32;
constexpr int kNull = CVolumeShadePens::kNullPenEntry;

// Palette index i is RGB(i, 100, 200), so a pen's red tells its index.
COLORREF RampColour(uint16_t index) {
    return RGB(uint8_t(index), 100, 200);
}

std::shared_ptr<const CPalette> RampPalette() {
    auto p = std::make_shared<CPalette>();
    for (int i = 0; i < 256; ++i) p->colors.push_back(RampColour(uint16_t(i)));
    return p;
}

// The ramp entry (0..15) of a recorded call's pen, kNull for the null pen.
int EntryOf(const DrawCall& c, uint16_t base = kBase) {
    if ((c.pen.style & PS_STYLE_MASK) == PS_NULL) return kNull;
    return int(GetRValue(c.pen.color)) - base;
}

// The entries of every other call: one per line pair of a pipe.
std::vector<int> PairEntries(const RecordingDC& dc) {
    std::vector<int> out;
    for (size_t i = 0; i < dc.Calls().size(); i += 2) out.push_back(EntryOf(dc.Calls()[i]));
    return out;
}

std::string Line(const DrawCall& c) {
    return std::to_string(c.points[0].x) + ',' + std::to_string(c.points[0].y) + '-' +
           std::to_string(c.points[1].x) + ',' + std::to_string(c.points[1].y);
}

std::vector<std::string> Lines(const RecordingDC& dc) {
    std::vector<std::string> out;
    for (const DrawCall& c : dc.Calls())
        out.push_back(c.op == u"LineTo" ? Line(c) : c.op.toStdString());
    return out;
}

// A white image drawn on with screen coordinates, y up.
struct Canvas {
    Canvas(int w, int h) : image(w, h, QImage::Format_RGB32), dc(&image) {
        image.fill(qRgb(255, 255, 255));
        dc.SelectPalette(RampPalette());
        pixelkit::MapYUp(dc, h);
    }
    // The palette index drawn at a logical point, -1 for white.
    int IndexAt(int x, int y) const {
        const QRgb c = image.pixel(x, image.height() - 1 - y);
        if ((c & 0xFFFFFF) == 0xFFFFFF) return -1;
        return qRed(c);
    }
    bool Painted(int x, int y) const { return IndexAt(x, y) >= 0; }

    QImage image;
    PainterDC dc;
};

class VolumeTest : public FormTest<> {
protected:
    void SetUp() override {
        ShowOnScreen(RampPalette());
        form.SetColorIndex(true, kBase, false);
    }

    // Into the DC it is given: the painter's DC stays as it is.
    void Draw(CVolumeItem& item, const CCtlGeometry* parent = nullptr) {
        dc.Clear();
        item.Draw(&dc, parent);
    }

    // One figure straight through the renderer.
    void Figure(int figure, const CRect& rect, uint8_t variant = 0, uint8_t shadeType = 0,
                bool horizontal = true) {
        dc.Clear();
        DrawVolumeFigure(dc, pens, figure, VolumeStyle{kBase, variant, shadeType, horizontal},
                         rect);
    }

    CVolumeShadePens pens;
    CVolumeItem form{&ctx};
};

// ----- shade tables -----

TEST(VolumeShade, StepTables) {
    struct Case {
        int t;
        VolumeShadeStep figure, pipe;
    };
    const Case cases[] = {
        {0, {1, 0}, {1, 0}},  {1, {1, 0}, {1, 0}},  {2, {15, 0}, {15, 0}}, {3, {15, 0}, {15, 0}},
        {4, {7, 1}, {7, 1}},  {5, {7, 1}, {7, 1}},  {6, {5, 1}, {5, 1}},   {7, {5, 1}, {5, 1}},
        {8, {4, 0}, {4, 0}},  {9, {4, 0}, {4, 0}},  {10, {3, 1}, {3, 1}},  {11, {3, 1}, {3, 1}},
        {12, {3, 2}, {3, 2}}, {13, {3, 2}, {3, 2}}, {14, {2, 1}, {2, 2}},  {15, {2, 1}, {2, 2}},
        {16, {2, 1}, {2, 1}}, {17, {2, 1}, {2, 1}}, {18, {1, 0}, {1, 0}},  {31, {1, 0}, {1, 0}},
        {32, {1, 0}, {1, 0}}, {-4, {1, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VolumeShadeSteps(c.t), c.figure) << c.t;
        EXPECT_EQ(VolumePipeShadeSteps(c.t), c.pipe) << c.t;
    }
}

TEST(VolumeShade, IndexTable) {
    struct Case {
        int type;
        std::vector<int> entries;  // for s = 0..17
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16}},
        {11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16}},
        {1, {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 16, 16}},
        {2, {15, 15, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16}},
        {4, {15, 15, 15, 15, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16}},
        {5, {0, 1, 2, 3, 4, 5, 6, 7, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {6,
         {0, 1, 2, 3, 4, 5, 6, 7, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull,
          kNull}},
        {7, {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 16, 16}},
        {8,
         {kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, 8, 9, 10, 11, 12, 13, 14, 15, 16,
          16}},
        {9, {8, 7, 6, 5, 10, 9, 8, 7, 6, 5, 10, 11, 12, 13, 14, 15, 16, 16}},
        // Only types 6 and 8 leave parts undrawn; s^18 of 1 is 19 but draws.
        {10, {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 2, 3}},
    };
    for (const Case& c : cases)
        for (int s = 0; s < int(c.entries.size()); ++s)
            EXPECT_EQ(VolumeShadeIndex(c.type, s), c.entries[size_t(s)])
                << "type " << c.type << " s " << s;
    EXPECT_EQ(VolumeShadeIndex(0, -3), 0);
    EXPECT_EQ(VolumeShadeIndex(0, 1000), 16);
}

// ----- figures as recorded calls -----

TEST_F(VolumeTest, PipeEightThickDrawsFivePairsFromBothEdges) {
    const CPen viewPen{PS_DASH, 1, RGB(1, 2, 3)};
    const CBrush viewBrush = CBrush::Solid(RGB(4, 5, 6));
    dc.SelectPen(viewPen);
    dc.SelectBrush(viewBrush);
    Figure(kVolumePipe, CRect(10, 0, 50, 8));
    EXPECT_EQ(Lines(dc), (std::vector<std::string>{
                             "10,0-50,0", "10,8-50,8", "10,1-50,1", "10,7-50,7", "10,2-50,2",
                             "10,6-50,6", "10,3-50,3", "10,5-50,5", "10,4-50,4", "10,4-50,4"}));
    // Shades 0, 4, 8, 12 and 16, the last one pen 15.
    EXPECT_EQ(PairEntries(dc), (std::vector<int>{0, 4, 8, 12, 15}));
    EXPECT_EQ(dc.Calls()[0].pen, (CPen{PS_SOLID, 1, RampColour(kBase)}));
    EXPECT_EQ(dc.GetPen(), viewPen);
    EXPECT_EQ(dc.GetBrush(), viewBrush);

    // Vertical: lines across x, from left and right to the middle.
    Figure(kVolumePipe, CRect(0, 10, 8, 50), 0, 0, false);
    ASSERT_EQ(dc.Calls().size(), 10u);
    EXPECT_EQ(Line(dc.Calls()[0]), "0,10-0,50");
    EXPECT_EQ(Line(dc.Calls()[1]), "8,10-8,50");
    EXPECT_EQ(Line(dc.Calls()[9]), "4,10-4,50");
}

TEST_F(VolumeTest, ThickPipeRisesOneShadeEveryTwoPairs) {
    Figure(kVolumePipe, CRect(0, 0, 100, 64));
    std::vector<int> expected;
    for (int n = 0; n <= 32; ++n) expected.push_back(std::min(n / 2, 15));
    EXPECT_EQ(PairEntries(dc), expected);
    EXPECT_EQ(Line(dc.Calls().back()), "0,32-100,32");

    // Thin pipes between 18 and 31 rise one more during their first steps.
    Figure(kVolumePipe, CRect(0, 0, 100, 20));
    EXPECT_EQ(PairEntries(dc), (std::vector<int>{0, 2, 4, 6, 8, 10, 11, 12, 13, 14, 15}));
}

TEST_F(VolumeTest, ShadeTypesSixAndEightLeaveHalvesUndrawn) {
    Figure(kVolumePipe, CRect(0, 0, 100, 64), 0, 6);
    std::vector<int> entries = PairEntries(dc);
    for (int n = 0; n <= 32; ++n) EXPECT_EQ(entries[size_t(n)], n < 16 ? n / 2 : kNull) << n;
    Figure(kVolumePipe, CRect(0, 0, 100, 64), 0, 8);
    entries = PairEntries(dc);
    for (int n = 0; n <= 32; ++n)
        EXPECT_EQ(entries[size_t(n)], n < 16 ? kNull : std::min(n / 2, 15)) << n;
}

TEST_F(VolumeTest, PipeEnds) {
    // Pointed right end: the outer lines start T / 2 shorter.
    Figure(kVolumePipe, CRect(0, 0, 40, 8), 1);
    EXPECT_EQ(Lines(dc)[0], "0,0-36,0");
    EXPECT_EQ(Lines(dc)[2], "0,1-37,1");
    EXPECT_EQ(Lines(dc)[8], "0,4-40,4");
    // Pointed left end.
    Figure(kVolumePipe, CRect(0, 0, 40, 8), 2);
    EXPECT_EQ(Lines(dc)[0], "4,0-40,0");
    EXPECT_EQ(Lines(dc)[8], "0,4-40,4");
    // Thick pipes point by 16 per 32 pixels of thickness.
    Figure(kVolumePipe, CRect(0, 0, 200, 70), 1);
    EXPECT_EQ(Lines(dc)[0], "0,0-168,0");
    // Broken end: out four pixels, back four.
    Figure(kVolumePipe, CRect(0, 0, 40, 20), 3);
    std::vector<int> ends;
    for (size_t i = 0; i < dc.Calls().size(); i += 2) ends.push_back(dc.Calls()[i].points[1].x);
    EXPECT_EQ(ends, (std::vector<int>{40, 41, 42, 43, 44, 43, 42, 41, 40, 41, 42}));
    // Vertical: variant 1 acts on the top (smaller y), variant 2 on the bottom.
    Figure(kVolumePipe, CRect(0, 0, 8, 40), 1, 0, false);
    EXPECT_EQ(Lines(dc)[0], "0,4-0,40");
    Figure(kVolumePipe, CRect(0, 0, 8, 40), 2, 0, false);
    EXPECT_EQ(Lines(dc)[0], "0,0-0,36");

    // A shaped pipe thicker than it is long is not drawn; a square one is.
    Figure(kVolumePipe, CRect(0, 0, 10, 12), 1);
    EXPECT_TRUE(dc.Calls().empty());
    Figure(kVolumePipe, CRect(0, 0, 12, 10), 1, 0, false);
    EXPECT_TRUE(dc.Calls().empty());
    Figure(kVolumePipe, CRect(0, 0, 10, 12), 0);
    EXPECT_FALSE(dc.Calls().empty());
    // Empty rectangles are not drawn; drawn from either corner it is the same pipe.
    Figure(kVolumePipe, CRect(5, 0, 5, 12));
    EXPECT_TRUE(dc.Calls().empty());
    Figure(kVolumePipe, CRect(50, 8, 10, 0));
    EXPECT_EQ(Lines(dc)[0], "10,0-50,0");
}

TEST_F(VolumeTest, ReducerNarrowsToItsRatio) {
    // Variant 2 keeps a quarter of 32 at the narrow end, meeting in the middle.
    Figure(kVolumeReducer, CRect(0, 0, 100, 32), 2);
    std::vector<std::string> lines = Lines(dc);
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[0], "0,0-100,12");
    EXPECT_EQ(lines[1], "0,32-100,20");
    EXPECT_EQ(lines[6], "0,3-100,12");
    EXPECT_EQ(lines[8], "0,4-100,13");
    EXPECT_EQ(lines[32], "0,16-100,16");
    EXPECT_EQ(lines[33], "0,16-100,16");
    // Variant 0 keeps half, narrowing every second step; variant 1 a third.
    Figure(kVolumeReducer, CRect(0, 0, 100, 8), 0);
    EXPECT_EQ(Lines(dc), (std::vector<std::string>{
                             "0,0-100,2", "0,8-100,6", "0,1-100,2", "0,7-100,6", "0,2-100,3",
                             "0,6-100,5", "0,3-100,4", "0,5-100,4", "0,4-100,4", "0,4-100,4"}));
    Figure(kVolumeReducer, CRect(0, 0, 100, 30), 1);
    EXPECT_EQ(Lines(dc)[0], "0,0-100,10");

    // Drawn right to left the wide end is on the right.
    Figure(kVolumeReducer, CRect(100, 32, 0, 0), 2);
    EXPECT_EQ(Lines(dc)[0], "100,0-0,12");
    // Vertical: from the narrow end at the larger y to the wide one.
    Figure(kVolumeReducer, CRect(0, 0, 32, 100), 2, 0, false);
    EXPECT_EQ(Lines(dc)[0], "12,100-0,0");
    EXPECT_EQ(Lines(dc)[1], "20,100-32,0");
}

TEST_F(VolumeTest, DoubleReducerStaysInsideItsRectangleEitherWay) {
    Figure(kVolumeDoubleReducer, CRect(0, 0, 100, 8));
    const std::vector<std::string> forward = Lines(dc);
    ASSERT_EQ(forward.size(), 20u);
    EXPECT_EQ(forward[0], "0,0-51,2");     // wide at the left end
    EXPECT_EQ(forward[10], "100,0-49,2");  // and at the right end
    for (const DrawCall& c : dc.Calls())
        for (const CPoint& p : c.points) EXPECT_TRUE(p.x >= 0 && p.x <= 100) << Line(c);
    Figure(kVolumeDoubleReducer, CRect(100, 8, 0, 0));
    EXPECT_EQ(Lines(dc), forward);
}

TEST_F(VolumeTest, SphereRingsWithoutAFill) {
    dc.SelectBrush(CBrush::Solid(RGB(9, 9, 9)));
    Figure(kVolumeSphere, CRect(0, 0, 8, 8));
    const std::vector<DrawCall>& calls = dc.Calls();
    ASSERT_FALSE(calls.empty());
    // The small frame of tiny spheres (4 from the centre), corners open.
    ASSERT_EQ(calls.size(), 4u + 4 * 2 + 1);
    EXPECT_EQ(Line(calls[0]), "0,6-0,2");
    EXPECT_EQ(Line(calls[2]), "2,8-6,8");
    // Each step: the ellipse, again one pixel lower and higher, then narrower.
    EXPECT_EQ(calls[4].op, "Ellipse");
    EXPECT_EQ(calls[4].rect, CRect(0, 0, 8, 8));
    EXPECT_EQ(calls[5].rect, CRect(0, 1, 8, 7));
    EXPECT_EQ(calls[6].rect, CRect(1, 1, 7, 7));
    EXPECT_EQ(calls[4].brush.kind, CBrush::Kind::Null);
    // Ends with a short line through the centre.
    EXPECT_EQ(calls.back().op, "LineTo");
    EXPECT_EQ(Line(calls.back()), "3,4-5,4");
    EXPECT_EQ(dc.GetBrush(), CBrush::Solid(RGB(9, 9, 9)));
    // Shades from 1 on for thick spheres.
    Figure(kVolumeSphere, CRect(0, 0, 64, 64));
    EXPECT_EQ(EntryOf(dc.Calls()[0]), 1);

    // Caps: arcs between the table's points; too small or unknown variants
    // draw nothing.
    Figure(kVolumeSphere, CRect(0, 0, 40, 40), 1);
    ASSERT_EQ(dc.Calls()[0].op, "Arc");
    EXPECT_EQ(dc.Calls()[0].points, (std::vector<CPoint>{{40, 20}, {1, 20}}));
    Figure(kVolumeSphere, CRect(0, 0, 40, 40), 4);
    EXPECT_EQ(dc.Calls()[0].points, (std::vector<CPoint>{{20, 0}, {21, 40}}));
    Figure(kVolumeSphere, CRect(0, 0, 2, 40), 1);
    EXPECT_TRUE(dc.Calls().empty());
    Figure(kVolumeSphere, CRect(0, 0, 2, 40), 0);
    EXPECT_FALSE(dc.Calls().empty());
    Figure(kVolumeSphere, CRect(0, 0, 40, 40), 5);
    EXPECT_TRUE(dc.Calls().empty());
}

TEST_F(VolumeTest, ElbowCapsuleAndBox) {
    // Elbow: the quarter's points stay fixed while the rectangle shrinks.
    Figure(kVolumeElbow, CRect(0, 0, 20, 20), 2);
    ASSERT_GE(dc.Calls().size(), 2u);
    EXPECT_EQ(dc.Calls()[0].op, "Arc");
    EXPECT_EQ(dc.Calls()[0].points, (std::vector<CPoint>{{0, 10}, {10, 0}}));
    EXPECT_EQ(dc.Calls()[1].rect, CRect(0, 1, 20, 19));
    EXPECT_EQ(dc.Calls()[2].rect, CRect(1, 1, 19, 19));
    EXPECT_EQ(dc.Calls()[2].points, (std::vector<CPoint>{{0, 10}, {10, 0}}));
    // A thick elbow stops at the lightest shade: 64 wide and horizontal, its
    // thickness is 32, one shade per step.
    Figure(kVolumeElbow, CRect(0, 0, 64, 200), 0, 0, true);
    EXPECT_EQ(dc.Calls().size(), 32u);
    Figure(kVolumeElbow, CRect(0, 0, 40, 40), 4);
    EXPECT_TRUE(dc.Calls().empty());

    // Capsule: rounded rectangles with the smaller side as corner, no fill.
    Figure(kVolumeCapsule, CRect(0, 0, 10, 5));
    EXPECT_EQ(RecordingDC::DumpCall(dc.Calls()[0]).toStdString(),
              "RoundRect(0,0,10,5 5,5) pen=PS_SOLID/1/#2164C8 brush=Null rop=13");
    EXPECT_EQ(dc.Calls()[1].rect, CRect(1, 0, 9, 5));
    EXPECT_EQ(dc.Calls()[2].rect, CRect(1, 1, 9, 4));
    // Once too low for round corners, plain rectangles.
    ASSERT_EQ(dc.Calls().size(), 7u);
    EXPECT_EQ(dc.Calls()[4].op, "Rectangle");
    EXPECT_EQ(dc.Calls()[4].rect, CRect(2, 2, 8, 3));
    EXPECT_EQ(dc.Calls()[6].rect, CRect(4, 2, 6, 3));

    // Box variant 1 open at the smaller y, variant 2 at the larger.
    const auto firstThree = [&] {
        const std::vector<std::string> lines = Lines(dc);
        return std::vector<std::string>(lines.begin(),
                                        lines.begin() + std::min<size_t>(3, lines.size()));
    };
    Figure(kVolumeBox, CRect(0, 0, 4, 10), 1);
    EXPECT_EQ(firstThree(), (std::vector<std::string>{"0,0-0,10", "0,10-4,10", "4,10-4,0"}));
    EXPECT_EQ(Lines(dc)[3], "1,0-1,9");
    Figure(kVolumeBox, CRect(0, 0, 4, 10), 2);
    EXPECT_EQ(firstThree(), (std::vector<std::string>{"0,10-0,0", "0,0-4,0", "4,0-4,10"}));
    EXPECT_EQ(Lines(dc)[3], "1,10-1,1");
    Figure(kVolumeBox, CRect(0, 0, 4, 10), 0);
    EXPECT_EQ(dc.Calls()[0].op, "Rectangle");
    EXPECT_EQ(dc.Calls()[1].rect, CRect(1, 1, 3, 9));
    EXPECT_EQ(dc.Calls()[0].brush.kind, CBrush::Kind::Null);
    Figure(kVolumeBox, CRect(0, 0, 4, 10), 3);
    EXPECT_TRUE(dc.Calls().empty());
}

TEST_F(VolumeTest, FlangeOfVariantThreeIsFourteenWideInEightPairs) {
    Figure(kVolumeFlange, CRect(10, 0, 24, 40), 3);
    const std::vector<std::string> lines = Lines(dc);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "10,0-10,40");
    EXPECT_EQ(lines[1], "24,0-24,40");
    EXPECT_EQ(lines[14], "17,0-17,40");
    EXPECT_EQ(lines[15], "17,0-17,40");
    // Shades from 1 in steps of 2, as VolumeShadeSteps(14) says.
    EXPECT_EQ(PairEntries(dc), (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15}));
    // Variant 0 is 5 wide in 3 pairs; a line drawn downwards moves along y.
    Figure(kVolumeFlange, CRect(0, 40, 30, 20), 0);
    ASSERT_EQ(dc.Calls().size(), 6u);
    EXPECT_EQ(Lines(dc)[0], "0,35-30,20");
    EXPECT_EQ(Lines(dc)[1], "0,40-30,25");
    EXPECT_EQ(Lines(dc)[2], "0,36-30,21");
}

TEST_F(VolumeTest, PensAreRebuiltOnlyWhenTheBaseChanges) {
    EXPECT_FALSE(pens.Base().has_value());
    const auto draw = [&](uint16_t base) {
        DrawVolumeFigure(dc, pens, kVolumePipe, VolumeStyle{base, 0, 0, true}, CRect(0, 0, 10, 4));
    };
    draw(0);  // the very first figure builds them, also for base 0
    EXPECT_EQ(pens.BuildCount(), 1);
    EXPECT_EQ(pens.Base(), uint16_t(0));
    draw(0);
    EXPECT_EQ(pens.BuildCount(), 1);
    draw(48);
    draw(48);
    EXPECT_EQ(pens.BuildCount(), 2);
    draw(0);
    EXPECT_EQ(pens.BuildCount(), 3);
    // base + i is taken as 16 bits.
    dc.Clear();
    DrawVolumeFigure(dc, pens, kVolumePipe, VolumeStyle{0xFFFF, 0, 0, true}, CRect(0, 0, 10, 30));
    EXPECT_EQ(dc.Calls()[2].pen.color, RampColour(1));
}

TEST_F(VolumeTest, DamagedRectanglesAreNotDrawn) {
    // Unknown figure numbers and extreme rectangles draw nothing.
    Figure(8, CRect(0, 0, 10, 10));
    EXPECT_TRUE(dc.Calls().empty());
    Figure(kVolumePipe, CRect(INT32_MIN, 0, INT32_MAX, 10));
    EXPECT_TRUE(dc.Calls().empty());
    Figure(kVolumeSphere, CRect(0, 0, 100000, 100000));
    EXPECT_TRUE(dc.Calls().empty());
    Figure(kVolumeFlange, CRect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN), 255);
    EXPECT_TRUE(dc.Calls().empty());
    // A long but thin pipe is fine.
    Figure(kVolumePipe, CRect(0, 0, 30000, 4));
    EXPECT_EQ(dc.Calls().size(), 6u);
}

// ----- figures on the pixels -----

TEST_F(VolumeTest, PipeRowsOnThePixels) {
    Canvas canvas(12, 9);
    DrawVolumeFigure(canvas.dc, pens, kVolumePipe, VolumeStyle{kBase, 0, 0, true},
                     CRect(1, 0, 11, 8));
    const int expected[9] = {0, 4, 8, 12, 15, 12, 8, 4, 0};
    for (int y = 0; y <= 8; ++y) {
        EXPECT_EQ(canvas.IndexAt(1, y), kBase + expected[y]) << y;
        EXPECT_EQ(canvas.IndexAt(10, y), kBase + expected[y]) << y;
        EXPECT_FALSE(canvas.Painted(0, y));
        EXPECT_FALSE(canvas.Painted(11, y)) << y;  // the end pixel is left out
    }
}

TEST_F(VolumeTest, CapsAndElbowsStayInTheirPart) {
    // Up (variant 1) paints only above the centre line, down (3) only below.
    struct Case {
        int figure, variant;
        bool (*allowed)(int x, int y);
    };
    const Case cases[] = {
        {kVolumeSphere, 1, [](int, int y) { return y >= 19; }},
        {kVolumeSphere, 3, [](int, int y) { return y <= 21; }},
        {kVolumeSphere, 2, [](int x, int) { return x <= 21; }},
        {kVolumeSphere, 4, [](int x, int) { return x >= 19; }},
        {kVolumeElbow, 0, [](int x, int y) { return x >= 19 && y >= 19; }},
        {kVolumeElbow, 2, [](int x, int y) { return x <= 21 && y <= 21; }},
    };
    for (const Case& c : cases) {
        Canvas canvas(41, 41);
        DrawVolumeFigure(canvas.dc, pens, c.figure,
                         VolumeStyle{kBase, uint8_t(c.variant), 0, false}, CRect(0, 0, 40, 40));
        int painted = 0;
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 41; ++x)
                if (canvas.Painted(x, y)) {
                    ++painted;
                    EXPECT_TRUE(c.allowed(x, y))
                        << c.figure << '/' << c.variant << " at " << x << ',' << y;
                }
        EXPECT_GT(painted, 200) << c.figure << '/' << c.variant;
    }
}

TEST_F(VolumeTest, CapsuleOnThePixelsIsShadedToTheMiddle) {
    Canvas canvas(32, 16);
    DrawVolumeFigure(canvas.dc, pens, kVolumeCapsule, VolumeStyle{kBase, 0, 0, true},
                     CRect(1, 1, 31, 15));
    // Dark at the rim, lighter towards the middle, nothing at the rounded
    // corners.
    int lowest = -1;
    for (int y = 0; y < 16 && lowest < 0; ++y)
        if (canvas.Painted(16, y)) lowest = y;
    ASSERT_GE(lowest, 1);
    EXPECT_EQ(canvas.IndexAt(16, lowest), kBase);
    EXPECT_GT(canvas.IndexAt(16, 8), kBase + 5);
    EXPECT_FALSE(canvas.Painted(1, 1));
    EXPECT_FALSE(canvas.Painted(30, 14));
}

// ----- shaded polyline -----

TEST(VolumePolyline, SegmentClasses) {
    const std::vector<CPoint> points = {{0, 0}, {0, 5}, {0, 2}, {0, 2}, {4, 2},
                                        {1, 2}, {3, 4}, {5, 1}, {2, 3}, {0, 0}};
    EXPECT_EQ(ClassifyPipeSegments(points),
              (std::vector<uint8_t>{2, 2, 3, 1, 5, 6, 9, 10, 11, 12}));
    EXPECT_EQ(ClassifyPipeSegments(std::vector<CPoint>{{1, 1}}), (std::vector<uint8_t>{1}));
    EXPECT_TRUE(ClassifyPipeSegments({}).empty());
}

TEST(VolumePolyline, CornerPipeMovesItsLinesApart) {
    RecordingDC dc;
    dc.SelectPalette(RampPalette());
    CVolumeShadePens pens;
    const std::vector<CPoint> points = {{0, 0}, {20, 0}, {20, 20}};
    DrawVolumePolyline(dc, pens, kBase, 1, points);
    EXPECT_EQ(Lines(dc),
              (std::vector<std::string>{"0,0-20,0", "0,0-20,0", "0,1-19,1", "0,-1-21,-1",
                                        "20,0-20,20", "20,0-20,20", "19,1-19,20", "21,-1-21,20"}));
    // Four lines: light (16, pen 15) in the middle, 9 outside.
    std::vector<int> entries;
    for (const DrawCall& c : dc.Calls()) entries.push_back(EntryOf(c));
    EXPECT_EQ(entries, (std::vector<int>{15, 15, 9, 9, 15, 15, 9, 9}));

    // Classes that do not belong to the points draw nothing; nor does one point.
    dc.Clear();
    const std::vector<uint8_t> wrong = {1, 5};
    DrawVolumePolyline(dc, pens, kBase, 1, points, wrong);
    DrawVolumePolyline(dc, pens, kBase, 1, std::vector<CPoint>{{3, 3}});
    EXPECT_TRUE(dc.Calls().empty());

    // Width 6: 14 lines, shades from 17 down by 2.
    DrawVolumePolyline(dc, pens, kBase, 6, std::vector<CPoint>{{0, 0}, {0, 30}});
    ASSERT_EQ(dc.Calls().size(), 14u);
    EXPECT_EQ(Line(dc.Calls()[12]), "-6,0--6,30");
    EXPECT_EQ(EntryOf(dc.Calls()[12]), 5);
}

// ----- the form -----

TEST_F(VolumeTest, ConstructionAndSmallAnswers) {
    CVolumeItem fresh(&ctx);
    EXPECT_EQ(fresh.GetKind(), 160);
    EXPECT_EQ(fresh.Figure(), 0);
    EXPECT_EQ(fresh.Variant(), 0);
    EXPECT_EQ(fresh.Vertical(), 0);
    EXPECT_EQ(fresh.ShadeType(), 0);
    EXPECT_EQ(fresh.GetColorIndex(true), 15);
    EXPECT_EQ(fresh.GetColorIndex(false), 27);
    EXPECT_EQ(fresh.CanRotate(), 1);
    EXPECT_FALSE(fresh.CreateRegion(nullptr).has_value());
    for (uint8_t figure = 0; figure < 8; ++figure) {
        fresh.SetFigure(figure);
        EXPECT_EQ(fresh.GetIconId(), 3028 + figure);
    }
    fresh.SetFigure(8);
    EXPECT_EQ(fresh.GetIconId(), 0);
    fresh.SetShadeType(9);
    EXPECT_EQ(fresh.LineStyle(), 9);

    RegisterStaticForms();
    const std::unique_ptr<CSkvItem> made = ItemRegistry::Create(kKindVolume, &ctx);
    EXPECT_NE(dynamic_cast<CVolumeItem*>(made.get()), nullptr);
}

TEST_F(VolumeTest, FormDrawsItsFigureWithItsColourAndShadeType) {
    form.SetItemRect(CRect(10, 0, 50, 8));
    form.SetShadeType(7);
    form.SetDisplayRect(CRect(1, 2, 3, 4));
    form.SetState(form.State() | CSkvItem::kStateRepaint);
    Draw(form);
    ASSERT_EQ(dc.Calls().size(), 10u);
    EXPECT_EQ(PairEntries(dc), (std::vector<int>{2, 6, 10, 14, 15}));  // s ^ 2
    EXPECT_EQ(dc.Calls()[0].rop2, R2_COPYPEN);
    EXPECT_EQ(form.DisplayRect(), CRect(10, 0, 50, 8));
    EXPECT_EQ(form.DrawnRect(), CRect(10, 0, 50, 8));
    EXPECT_FALSE(form.State() & CSkvItem::kStateRepaint);

    // The vertical flag; an unknown figure draws nothing.
    form.SetVertical(1);
    form.SetItemRect(CRect(0, 10, 8, 50));
    Draw(form);
    EXPECT_EQ(Line(dc.Calls()[0]), "0,10-0,50");
    form.SetFigure(8);
    Draw(form);
    EXPECT_TRUE(dc.Calls().empty());

    // Selected: the bounds frame after the figure.
    form.SetFigure(kVolumeBox);
    form.SetEditState(CSkvItem::kEditSelected);
    Draw(form);
    EXPECT_EQ(RecordingDC::DumpCall(dc.Calls().back()).toStdString(),
              "Rectangle(-1,9,9,51) pen=PS_SOLID/1/#FFFFFF brush=Null rop=13");
}

TEST_F(VolumeTest, DrawsWithoutThePaintersDCButNotWhileCreating) {
    // The painter's DC stays null: the form draws into the DC it is given.
    ASSERT_EQ(ctx.painter.DC(), nullptr);
    form.SetItemRect(CRect(0, 0, 40, 8));
    Draw(form);
    EXPECT_EQ(dc.Calls().size(), 10u);
    // No XOR of its own while being drawn out.
    form.BeginCreate(0, 0, kView);
    form.SetItemRect(CRect(0, 0, 40, 8));
    Draw(form);
    EXPECT_EQ(dc.Calls()[0].rop2, R2_COPYPEN);
    // A form of no document (the volume block's preview) brings its own pens.
    CVolumeItem preview;
    preview.SetColorIndex(true, kBase, false);
    preview.SetItemRect(CRect(0, 0, 40, 8));
    Draw(preview);
    EXPECT_EQ(PairEntries(dc), (std::vector<int>{0, 4, 8, 12, 15}));
    // No DC: nothing happens.
    preview.Draw(nullptr, nullptr);
}

TEST_F(VolumeTest, DeferredAndHiddenForms) {
    form.SetItemRect(CRect(0, 0, 40, 8));
    form.RecalcRects();
    ctx.painter.SetDrawingMode(0);
    form.SetState(form.State() | CSkvItem::kStateRepaint);
    form.SetOwnerWnd(kView);
    Draw(form);
    EXPECT_TRUE(dc.Calls().empty());
    EXPECT_FALSE(ctx.invalidations.empty());
    EXPECT_FALSE(form.State() & CSkvItem::kStateRepaint);

    ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
    ctx.emulating = true;
    form.SetShowAtStart(false);
    form.SetEmulation(true, kView, false);
    ASSERT_FALSE(form.IsVisible());
    Draw(form);
    EXPECT_TRUE(dc.Calls().empty());
}

TEST_F(VolumeTest, QuarterTurnsSwapTheDirection) {
    form.SetItemRect(CRect(0, 0, 100, 20));
    struct Case {
        float own;
        float parent;
        bool vertical;
    };
    const Case cases[] = {
        {0.0f, 0.0f, false},
        {float(M_PI / 2), 0.0f, true},
        {0.0f, float(-M_PI / 2), true},
        {float(M_PI / 4), float(M_PI / 4), true},
        {float(M_PI), 0.0f, false},
        {float(3 * M_PI / 2), 0.0f, true},
        {0.4f, 0.0f, false},
    };
    for (const Case& c : cases) {
        CCtlGeometry& own = form.EnsureGeometry();
        own.m_rotationCentre = CPoint(50, 10);
        own.m_angle = c.own;
        CCtlGeometry parent;
        parent.m_angle = c.parent;
        parent.m_rotationCentre = CPoint(50, 10);
        Draw(form, &parent);
        ASSERT_FALSE(dc.Calls().empty()) << c.own << ' ' << c.parent;
        const DrawCall& first = dc.Calls()[0];
        EXPECT_EQ(first.points[0].x == first.points[1].x, c.vertical) << c.own << ' ' << c.parent;
    }
    // A quarter turn of a horizontal pipe: vertical lines over the turned
    // rectangle, 11 pairs across its 20 pixels.
    form.EnsureGeometry().m_angle = float(M_PI / 2);
    Draw(form);
    EXPECT_EQ(dc.Calls().size(), 22u);
    const CRect shown = form.DisplayRect();
    EXPECT_EQ(shown.Width(), 20);
    EXPECT_EQ(shown.Height(), 100);
}

TEST_F(VolumeTest, HitTests) {
    form.SetItemRect(CRect(10, 110, 110, 10));
    const ModeHit cases[] = {
        // Editing: the outline band of the item base.
        {false, true, false, 60, 60, false},
        {false, false, false, 12, 60, true},
        // Emulation without a geometry: anywhere inside, precise or not.
        {true, false, false, 60, 60, true},
        {true, true, false, 60, 60, true},
        {true, true, false, 110, 60, false},
        // With a geometry it is the item base's again.
        {true, false, true, 60, 60, false},
        {true, true, true, 60, 60, true},
    };
    ExpectHits(ctx, form, cases);
}

TEST_F(VolumeTest, FittingRepaintsTheActiveView) {
    ctx.activeView = kView;
    form.SetItemRect(CRect(0, 0, 10, 10));
    form.StoreRelativePos(CRect(0, 0, 100, 100), 0);
    form.FitToRect(CRect(0, 0, 200, 200));
    EXPECT_EQ(form.ItemRect(), CRect(0, 0, 20, 20));
    ASSERT_FALSE(ctx.invalidations.empty());
    EXPECT_EQ(ctx.invalidations.back(), (FakeItemContext::Invalidation{kView, CRect(), true}));
}

// ----- record, copy, clone -----

// Named form from (10, 100) to (60, 40), state 0x0101, shade type 5,
// colours 0x20 and 0x1B, name "Ab", variant 2, vertical, figure 6.
QByteArray VolumeRecord(bool utf16, uint8_t figure = 6) {
    QByteArray b = QByteArray::fromHex(
        "A000 0000 0800"
        "0101 05 00 2000 1B00"
        "0A000000 3C000000 64000000 28000000"
        "0200");
    b += QByteArray::fromHex(utf16 ? "4100 6200 0000" : "41 62 00");
    b += QByteArray::fromHex("02 01");
    b += char(figure);
    return b;
}

TEST_F(VolumeTest, RecordRoundTripsInBothEncodings) {
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "ANSI");
        const RecordFormat format = Format(utf16);
        for (const uint8_t figure : {uint8_t(6), uint8_t(200)}) {
            const QByteArray bytes = VolumeRecord(utf16, figure);
            CVolumeItem loaded(&ctx);
            ASSERT_NO_FATAL_FAILURE(LoadRecord(loaded, bytes, format, 160));
            EXPECT_EQ(loaded.Variant(), 2);
            EXPECT_EQ(loaded.Vertical(), 1);
            EXPECT_EQ(loaded.Figure(), figure);  // kept as read, drawn as nothing
            EXPECT_EQ(loaded.ShadeType(), 5);
            EXPECT_EQ(loaded.GetColorIndex(true), 0x20);
            EXPECT_EQ(loaded.ItemRect(), CRect(10, 100, 60, 40));
            EXPECT_EQ(loaded.Name(), QStringLiteral("Ab"));
            EXPECT_EQ(SaveRecord(loaded, format, 0).toHex(), bytes.toHex());
        }
    }
    // Short records are read errors.
    for (int cut = 1; cut <= 3; ++cut) {
        SCOPED_TRACE(cut);
        ExpectReadError<CVolumeItem>(ctx, VolumeRecord(false).chopped(cut));
    }
}

TEST_F(VolumeTest, CopyAndClone) {
    form.SetFigure(kVolumeElbow);
    form.SetVariant(3);
    form.SetVertical(1);
    form.SetShadeType(4);
    form.SetItemRect(CRect(1, 2, 30, 40));
    form.SetName(QStringLiteral("V"));
    const std::unique_ptr<CSkvItem> clone = form.Clone();
    auto* copy = dynamic_cast<CVolumeItem*>(clone.get());
    ASSERT_NE(copy, nullptr);
    ExpectSameRecord(form, *copy, 160);
    // From another kind only the common part comes.
    CVolumeItem other(&ctx);
    CSkvItem plain(&ctx);
    ExpectCommonPartCopied(*copy, plain, CRect(5, 6, 7, 8));
    EXPECT_EQ(copy->Figure(), kVolumeElbow);
    EXPECT_EQ(copy->Variant(), 3);
}

TEST_F(VolumeTest, DrawnOutWithTheMouse) {
    ExpectDrawnOut<CVolumeItem>(ctx);
}

// ----- XML -----

TEST(VolumeXml, LightEndOfTheRamp) {
    const std::pair<uint16_t, uint16_t> cases[] = {{0, 15},    {14, 15},   {15, 30},
                                                   {32, 45},   {239, 240}, {240, 255},
                                                   {250, 255}, {255, 255}, {1000, 255}};
    for (const auto& [base, light] : cases) EXPECT_EQ(CVolumeItem::LightEndIndex(base), light);
}

TEST(VolumeXml, FormsOfAScreen) {
    FakeItemContext ctx;
    // A vertical pipe drawn downwards: written normalised, FORW 0.
    CVolumeItem pipe(&ctx);
    pipe.SetItemRect(CRect(10, 40, 50, 20));
    pipe.SetColorIndex(true, kBase, false);
    pipe.SetColorIndex(false, 3, false);  // not exported
    pipe.SetVertical(1);
    pipe.SetVariant(2);
    pipe.SetShadeType(9);
    // A flange drawn right to left and upwards (FORW 2), with a dynamic.
    CVolumeItem flange(&ctx);
    flange.SetFigure(kVolumeFlange);
    flange.SetItemRect(CRect(50, 20, 10, 40));
    flange.AddDynamic(std::make_unique<TagDynamic>(&ctx));
    // A horizontal elbow drawn left to right (FORW 1).
    CVolumeItem elbow(&ctx);
    elbow.SetFigure(kVolumeElbow);
    elbow.SetItemRect(CRect(0, 0, 5, 5));

    XmlOut out(&RampColour);
    for (const CVolumeItem* form : {&pipe, &flange, &elbow}) form->WriteXml(out, 100, false);
    EXPECT_EQ(out.Data().toStdString(),
              "<D3 " + Id2(pipe) +
                  "X=\"10\" Y=\"60\" CX=\"40\" CY=\"20\" BKC=\"#C8642D\" FGC=\"#C86420\" "
                  "EDGE=\"2\" VERT=\"1\" TYPE=\"0\" STY=\"9\" FORW=\"0\" />"
                  "<D3 " +
                  Id2(flange) +
                  "X=\"10\" Y=\"60\" CX=\"40\" CY=\"20\" BKC=\"#C8641E\" FGC=\"#C8640F\" "
                  "EDGE=\"0\" VERT=\"0\" TYPE=\"6\" STY=\"0\" FORW=\"2\" > <TRSF N=\"1\" /> "
                  "</D3> "
                  "<D3 " +
                  Id2(elbow) +
                  "X=\"0\" Y=\"95\" CX=\"5\" CY=\"5\" BKC=\"#C8641E\" FGC=\"#C8640F\" "
                  "EDGE=\"0\" VERT=\"0\" TYPE=\"3\" STY=\"0\" FORW=\"1\" />");
}

}  // namespace
