// The Line form: its drawing as recorded calls and as pixels, the segment hit
// test, its record, copying, drawing out with the mouse and its XML element.

#include "items/lineitem.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "fakeforms.h"
#include "formtestkit.h"
#include "items/ctlgeometry.h"
#include "items/itemfactory.h"
#include "items/itempainter.h"
#include "items/itemregistry.h"
#include "items/rectitem.h"
#include "items/staticforms.h"
#include "items/xmlout.h"
#include "pixeltestkit.h"

namespace {

using namespace formkit;
using namespace pixelkit;

struct Canvas : PixelCanvas {
    Canvas(int w, int h) : PixelCanvas(w, h, LinePalette()) {}
};

class LineTest : public FormTest<> {
protected:
    void SetUp() override {
        ShowOnScreen(LinePalette());
        line.SetItemRect(CRect(10, 20, 30, 5));
    }

    CLineItem line{&ctx};
};

TEST_F(LineTest, ConstructionAndSmallAnswers) {
    const CLineItem fresh(&ctx);
    EXPECT_EQ(fresh.GetKind(), 130);
    EXPECT_EQ(fresh.GetIconId(), 154);
    EXPECT_TRUE(fresh.IsLineLike());
    EXPECT_EQ(fresh.CanRotate(), 2);
    EXPECT_EQ(fresh.GetColorIndex(true), 15);
    EXPECT_EQ(fresh.GetColorIndex(false), 27);
    EXPECT_EQ(fresh.LineWidth(), 0);
    EXPECT_EQ(line.GetStyleByte(), nullptr);
    EXPECT_FALSE(line.CreateRegion(nullptr));
    bool fill = true;
    ASSERT_EQ(line.SupportsProperty(kPropFillStyle, &fill), S_OK);
    EXPECT_FALSE(fill);
}

TEST_F(LineTest, GetRectGrowsOutwardByHalfTheWidthPlusOne) {
    struct Case {
        CRect rect;
        uint8_t width;
        CRect expected;
    };
    const Case cases[] = {
        {{10, 20, 30, 5}, 4, {7, 23, 33, 2}},
        {{10, 20, 30, 5}, 0, {9, 21, 31, 4}},
        {{10, 20, 30, 5}, 1, {9, 21, 31, 4}},
        {{30, 5, 10, 20}, 5, {33, 2, 7, 23}},  // drawn the other way: grows the other way
        {{0, 0, 0, 0}, 2, {-2, -2, 2, 2}},
    };
    for (const Case& c : cases) {
        line.SetItemRect(c.rect);
        line.SetLineWidth(c.width);
        RECT out{};
        line.GetRect(out);
        EXPECT_EQ(CRect(out), c.expected) << "width " << int(c.width);
    }
}

// ----- drawing -----

TEST_F(LineTest, DrawsTheSegmentWithItsEndPixelAndPutsThePenAway) {
    EXPECT_EQ(Draw(line),
              "LineTo(10,20 30,5) pen=PS_SOLID/1/#FF0000 rop=13\n"
              "SetPixel(30,5) color=#FF0000 rop=13");
    EXPECT_EQ(dc.GetPen(), CPen::Stock(NULL_PEN));
    EXPECT_EQ(line.DisplayRect(), CRect(10, 5, 30, 20));
    EXPECT_EQ(line.DrawnRect(), CRect(10, 5, 30, 20));

    // Style byte 0x12 at width 3: a geometric dotted pen with square ends;
    // the background colour plays no part. A parent geometry moves it.
    line.SetLineWidth(3);
    line.SetLineStyle(0x12);
    line.SetColorIndex(true, 27, false);
    CCtlGeometry parent;
    parent.m_offset = CPoint(100, -5);
    EXPECT_EQ(Draw(line, &parent),
              "LineTo(110,15 130,0) pen=PS_DOT|0x12100/3/#0000FF rop=13\n"
              "SetPixel(130,0) color=#0000FF rop=13");
    EXPECT_EQ(line.DisplayRect(), CRect(110, 0, 130, 15));

    // Selected: the bounds frame round the item rectangle follows.
    line.SetEditState(CSkvItem::kEditSelected);
    EXPECT_EQ(Draw(line),
              "LineTo(10,20 30,5) pen=PS_DOT|0x12100/3/#0000FF rop=13\n"
              "SetPixel(30,5) color=#0000FF rop=13\n"
              "Rectangle(9,4,31,21) pen=PS_SOLID/1/#FFFFFF brush=Null rop=13");
}

TEST_F(LineTest, HiddenOrPendingLinesDrawNothing) {
    const CPen pen = dc.GetPen();
    line.SetState(line.State() | CSkvItem::kStateHidden);
    EXPECT_EQ(Draw(line), "");
    EXPECT_EQ(dc.GetPen(), pen);
    line.SetState(line.State() & ~CSkvItem::kStateHidden);

    // A pending repaint outside a full repaint invalidates instead.
    line.SetOwnerWnd(kView);
    ctx.painter.SetDrawingMode(1);
    line.SetState(line.State() | CSkvItem::kStateRepaint);
    EXPECT_EQ(Draw(line), "");
    EXPECT_FALSE(ctx.invalidations.empty());
    EXPECT_FALSE(line.State() & CSkvItem::kStateRepaint);

    // Without the painter's DC nothing happens at all.
    dc.Clear();
    line.Draw(&dc, nullptr);
    EXPECT_TRUE(dc.Calls().empty());
}

TEST_F(LineTest, PixelsIncludeBothEndsWhateverTheDirection) {
    Canvas canvas(8, 5);
    CItemPainter::DCScope scope(ctx.painter, &canvas.dc);
    // Width 0 draws one pixel wide, end pixel included.
    line.SetItemRect(CRect(1, 4, 6, 4));
    line.Draw(nullptr, nullptr);
    // Drawn right to left and diagonally, in blue.
    CLineItem back(&ctx);
    back.SetColorIndex(true, 27, false);
    back.SetLineWidth(1);
    back.SetItemRect(CRect(6, 0, 3, 3));
    back.Draw(nullptr, nullptr);
    EXPECT_EQ(Art(canvas.image),
              Rows({".RRRRRR.", "...B....", "....B...", ".....B..", "......B."}));
}

// ----- hit tests and tooltips -----

TEST_F(LineTest, SegmentHitTable) {
    struct Case {
        CRect ends;  // (x1, y1, x2, y2)
        int x, y;
        bool hit;
    };
    const Case cases[] = {
        // Horizontal: within the tolerance across, ends included.
        {{10, 20, 50, 20}, 30, 24, true},
        {{10, 20, 50, 20}, 30, 16, true},
        {{10, 20, 50, 20}, 30, 25, false},
        {{10, 20, 50, 20}, 10, 20, true},
        {{50, 20, 10, 20}, 50, 22, true},
        {{10, 20, 50, 20}, 51, 20, false},
        {{10, 20, 50, 20}, 7, 20, false},
        // Vertical.
        {{10, 50, 10, 10}, 14, 30, true},
        {{10, 50, 10, 10}, 6, 10, true},
        {{10, 50, 10, 10}, 15, 30, false},
        {{10, 50, 10, 10}, 10, 51, false},
        // Diagonal: the distance truncated, only inside its rectangle.
        {{0, 0, 40, 40}, 20, 20, true},
        {{0, 0, 40, 40}, 20, 26, true},   // 4.24
        {{0, 0, 40, 40}, 20, 28, false},  // 5.66
        {{0, 0, 40, 40}, 0, 0, true},
        {{0, 0, 40, 40}, 40, 40, false},  // right and bottom edges are outside
        {{0, 0, 40, 40}, -1, -1, false},
        {{40, 0, 0, 40}, 20, 20, true},
        {{40, 0, 0, 40}, 10, 10, false},
        // A point-sized line is a vertical one.
        {{5, 5, 5, 5}, 9, 5, true},
        {{5, 5, 5, 5}, 5, 6, false},
    };
    for (const Case& c : cases) {
        line.SetItemRect(c.ends);
        EXPECT_EQ(line.HitTest(c.x, c.y, false, nullptr) == &line, c.hit)
            << "line (" << c.ends.left << ',' << c.ends.top << ")-(" << c.ends.right << ','
            << c.ends.bottom << ") point (" << c.x << ',' << c.y << ')';
    }
    ctx.tolerance = 2;
    line.SetItemRect(CRect(10, 20, 50, 20));
    EXPECT_EQ(line.HitTest(30, 21, false, nullptr), &line);
    EXPECT_EQ(line.HitTest(30, 22, false, nullptr), nullptr);
}

TEST_F(LineTest, PreciseTestInEmulationTakesTheTransformedRectangle) {
    line.SetItemRect(CRect(0, 0, 40, 40));
    line.EnsureGeometry().m_offset = CPoint(100, 0);
    // Editing: the untransformed segment, precise or not.
    EXPECT_EQ(line.HitTest(20, 20, true, nullptr), &line);
    EXPECT_EQ(line.HitTest(120, 10, true, nullptr), nullptr);
    ctx.emulating = true;
    EXPECT_EQ(line.HitTest(120, 10, true, nullptr), &line);  // anywhere in the moved box
    EXPECT_EQ(line.HitTest(20, 20, true, nullptr), nullptr);
    EXPECT_EQ(line.HitTest(20, 20, false, nullptr), &line);
    // Without any geometry even the precise test is the segment test.
    line.ClearGeometry();
    EXPECT_EQ(line.HitTest(20, 5, true, nullptr), nullptr);
    CCtlGeometry parent;
    parent.m_offset = CPoint(0, 100);
    EXPECT_EQ(line.HitTest(20, 105, true, &parent), &line);
}

TEST_F(LineTest, ToolTipOnlyOnTheTransformedSegment) {
    line.SetItemRect(CRect(0, 0, 40, 0));
    line.SetOwnerWnd(kView);
    QString text = QStringLiteral("old");
    EXPECT_FALSE(line.GetToolTip(kView, text, 20, 1, nullptr));  // no name
    line.SetName(QStringLiteral("Pipe"));
    EXPECT_TRUE(line.GetToolTip(kView, text, 20, 1, nullptr));
    EXPECT_EQ(text, QStringLiteral("Pipe"));
    text.clear();
    EXPECT_FALSE(line.GetToolTip(kView, text, 20, 10, nullptr));
    EXPECT_FALSE(line.GetToolTip(kView + 1, text, 20, 1, nullptr));
    EXPECT_TRUE(text.isEmpty());
    // The parent geometry, then the own one.
    CCtlGeometry parent;
    parent.m_offset = CPoint(0, 50);
    line.EnsureGeometry().m_offset = CPoint(0, 25);
    EXPECT_FALSE(line.GetToolTip(kView, text, 20, 1, &parent));
    EXPECT_TRUE(line.GetToolTip(kView, text, 20, 76, &parent));
    line.SetState(line.State() | CSkvItem::kStateHidden);
    EXPECT_FALSE(line.GetToolTip(kView, text, 20, 76, &parent));
}

// ----- record, copy, clone -----

TEST_F(LineTest, RecordRoundTripsInBothEncodings) {
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "ANSI");
        const RecordFormat format = Format(utf16);
        // The named common part alone.
        const QByteArray bytes = NamedCommonPart(kKindLine, utf16);
        CLineItem loaded(&ctx);
        ASSERT_NO_FATAL_FAILURE(LoadRecord(loaded, bytes, format, 130));
        EXPECT_EQ(loaded.ItemRect(), CRect(10, 100, 60, 40));
        EXPECT_EQ(loaded.LineStyle(), 0x12);
        EXPECT_EQ(loaded.LineWidth(), 3);
        EXPECT_EQ(loaded.GetColorIndex(false), 0x0102);
        EXPECT_EQ(loaded.Name(), QStringLiteral("Ab"));

        EXPECT_EQ(SaveRecord(loaded, format, loaded.GetKind()).toHex(), bytes.toHex());
        // The Line always writes its own kind.
        EXPECT_EQ(SaveRecord(loaded, format, 0).toHex(), bytes.toHex());
    }
}

TEST_F(LineTest, CloneIsALineWithTheSameRecord) {
    line.SetLineWidth(2);
    line.SetLineStyle(0x21);
    line.SetName(QStringLiteral("L"));
    line.SetEditState(CSkvItem::kEditVertices);
    const std::unique_ptr<CSkvItem> copy = line.Clone();
    ASSERT_NE(dynamic_cast<CLineItem*>(copy.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CRectItem*>(copy.get()), nullptr);
    EXPECT_EQ(copy->EditState(), CSkvItem::kEditSelected);
    EXPECT_NE(copy->Id(), line.Id());
    ExpectSameRecord(line, *copy, 130);
}

TEST(StaticFormRegistration, FactoryAndRegistryMakeTheFormClasses) {
    RegisterStaticForms();
    FakeItemContext ctx;
    for (const ItemKind kind : {ItemKind(130), ItemKind(157)}) {
        const std::unique_ptr<CSkvItem> made = ItemRegistry::Create(kind, &ctx);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->GetKind(), kind);
        const std::unique_ptr<CSkvItem> byFactory = CreateItemByKind(kind, &ctx);
        ASSERT_TRUE(byFactory);
        EXPECT_EQ(byFactory->GetKind(), kind);
        EXPECT_EQ(&byFactory->Context(), &ctx);
    }
    EXPECT_NE(dynamic_cast<CRectItem*>(CreateItemByKind(157, &ctx).get()), nullptr);
    EXPECT_EQ(dynamic_cast<CRectItem*>(CreateItemByKind(130, &ctx).get()), nullptr);
}

// ----- drawing out with the mouse -----

TEST_F(LineTest, DrawnOutWithTheMouseKeepingItsDirection) {
    ASSERT_EQ(line.BeginCreate(30, 20, kView), 2);
    EXPECT_EQ(line.EditState(), CSkvItem::kEditCreating);
    EXPECT_EQ(line.ItemRect(), CRect(30, 20, 30, 20));

    line.DrawTracking(kView, 10, 5);
    EXPECT_EQ(line.ItemRect(), CRect(30, 20, 10, 5));
    // The line follows the mouse; the view draws it.
    EXPECT_TRUE(ctx.dc.Calls().empty());
    line.DrawTracking(kView, 12, 6);
    EXPECT_EQ(line.ItemRect(), CRect(30, 20, 12, 6));

    ASSERT_EQ(line.SetEndPoint(8, 2), 1);
    EXPECT_EQ(line.EditState(), CSkvItem::kEditIdle);
    EXPECT_EQ(line.ItemRect(), CRect(30, 20, 8, 2));  // right to left, as drawn
    EXPECT_EQ(line.DisplayRect(), CRect(30, 20, 8, 2));
}

// Drawn out as the view draws it, the inverted line erases itself: only the
// latest one shows, and drawing that once more leaves the picture as it was.
TEST_F(LineTest, TrackingErasesTheOldFigureOnThePixels) {
    Canvas canvas(8, 4);
    FakeItemContext track;
    CLineItem drawn(&track);
    drawn.BeginCreate(1, 2, kView);
    TrackAsTheView(drawn, track.painter, canvas.dc, {{6, 2}, {4, 0}});
    EXPECT_EQ(Art(canvas.image), Rows({"........", ".K......", "..KK....", "....K..."}));
    CItemPainter::DCScope scope(track.painter, &canvas.dc);
    drawn.Draw(nullptr, nullptr);
    EXPECT_EQ(Art(canvas.image), Rows({"........", "........", "........", "........"}));
}

}  // namespace
