// The shape forms (Free Shaped Bar, Color and Multicolor Alarms, Running
// Line): records that round-trip byte for byte, broken records refused,
// geometry passed on to the linked shape, values followed in emulation and
// drawing on the recording backend and on pixels.

#include "forms/shapeforms.h"

#include <gtest/gtest.h>

#include <bit>

#include "forms/coloralarmctl.h"
#include "forms/commandlist.h"
#include "forms/freebarctl.h"
#include "forms/multialarmctl.h"
#include "forms/runlinectl.h"
#include "forms/sendvaluecommand.h"
#include "forms/transctl.h"
#include "items/exttextitem.h"
#include "items/itemfactory.h"
#include "items/itemregistry.h"
#include "items/lineitem.h"
#include "items/polylineitem.h"
#include "items/rawitem.h"
#include "items/rectitem.h"
#include "items/xmlout.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "tests/items/fakeitemcontext.h"
#include "tests/items/pixeltestkit.h"

namespace {

RecordFormat Format(bool utf16, uint16_t version = kCurrentFileVersion) {
    RecordFormat f;
    f.encoding = utf16 ? FileEncoding::Utf16 : FileEncoding::Ansi;
    f.version = version;
    return f;
}

// The form is saved under its own kind, and the kind code comes first in the record. LoadForm
// relies on this when it picks the class to create.
QByteArray SaveForm(const CSkvItem& form, const RecordFormat& format = Format(false)) {
    BinaryWriter w(format);
    form.Save(w, form.GetKind());
    return w.Take();
}

// Reads a whole record (kind code first) through the factory.
std::unique_ptr<CSkvItem> LoadForm(const QByteArray& bytes, IItemContext* ctx,
                                   const RecordFormat& format = Format(false)) {
    // The kind code has to be taken off the reader before Load, which expects to start just behind
    // it.
    BinaryReader r(bytes, QStringLiteral("node.dbg"), format);
    std::unique_ptr<CSkvItem> form = CreateItemByKind(r.U16(), ctx);
    EXPECT_NE(form, nullptr);
    if (!form) return nullptr;
    form->Load(r);
    // A reader that takes fewer bytes than the writer wrote would go unnoticed without this check,
    // since the fields it did read may all be right.
    EXPECT_TRUE(r.AtEnd());
    return form;
}

// A 256-entry palette in which index i is RGB(i, 255 - i, 7).
std::shared_ptr<const CPalette> TestPalette() {
    auto p = std::make_shared<CPalette>();
    for (int i = 0; i < 256; ++i) p->colors.push_back(RGB(i, 255 - i, 7));
    return p;
}

// Must use the same formula as TestPalette, since tests compare recorded brush and pen colours
// with it. Index 50, for example, is RGB(50, 205, 7).
COLORREF Pal(int i) {
    return RGB(i, 255 - i, 7);
}

// Shapes share the context of their form (as the reader makes them).
IItemContext* g_ctx = nullptr;

// Usable only while g_ctx is set, that is between SetUp and TearDown. The default indices 15 and
// 27 are what later checks expect from a shape whose colours were not chosen.
std::unique_ptr<CRectItem> Rect(const CRect& r, uint16_t fg = 15, uint16_t bg = 27) {
    auto rect = std::make_unique<CRectItem>(g_ctx);
    rect->SetItemRect(r);
    rect->SetColorIndex(true, fg, false);
    rect->SetColorIndex(false, bg, false);
    return rect;
}

// The points are the same either way; closed only adds a solid fill. The rectangle is worked out
// from the points last, so it covers (0, 0) to (100, 100).
std::unique_ptr<CPolylineItem> Triangle(bool closed) {
    auto poly = std::make_unique<CPolylineItem>(g_ctx);
    poly->SetPoints({{0, 0}, {100, 0}, {0, 100}});
    if (closed) poly->SetFillStyle(kFillSolid);
    poly->UpdateRectFromPoints();
    return poly;
}

class ShapeFormsTest : public ::testing::Test {
protected:
    // The context is a member of the fixture and dies with it, so the global pointer must not
    // outlast the test.
    void TearDown() override { g_ctx = nullptr; }
    void SetUp() override {
        // The registrations come first because LoadForm and ItemRegistry::Create make objects by
        // kind code.
        RegisterTransformDynamics();
        RegisterCommandLists();
        RegisterShapeForms();
        g_ctx = &ctx;
        // With this palette selected, a drawn colour tells which index it came from, so Pal(i) can
        // be compared with it.
        ctx.dc.SelectPalette(TestPalette());
        ctx.painter.SetDC(&ctx.dc);
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
        ctx.windows[7] = WindowKind::ScreenView;
    }
    // The calls of one kind the last drawing made.
    std::vector<DrawCall> CallsOf(const char* op) const {
        // Takes every call recorded since the last Clear, so a test that draws more than once has
        // to clear the context between drawings.
        std::vector<DrawCall> out;
        for (const DrawCall& c : ctx.dc.Calls())
            if (c.op == op) out.push_back(c);
        return out;
    }
    // Passes the bits of the float as the raw 32-bit value, which suits forms without the integer
    // flag. Tests of integer forms call SetValue themselves.
    static void Value(CCtl& form, float v, uint16_t status = 0) {
        form.SetValue(std::bit_cast<uint32_t>(v), status);
    }

    FakeItemContext ctx;
};

}  // namespace

// ----- records -----

TEST_F(ShapeFormsTest, RecordsRoundTripByteForByte) {
    std::vector<std::unique_ptr<CSkvItem>> forms;
    {
        auto bar = std::make_unique<CFreeBarCtl>(&ctx);
        // The second y is smaller than the first on purpose: the order of the corners has to
        // survive the round trip, because the bar fills from the first one.
        bar->SetShape(Rect(CRect(10, 50, 110, 0)));
        // The extra bit 0x80 is set beside the two named options to show that the whole option
        // byte is kept.
        bar->SetOptions(CFreeBarCtl::kOptionHorizontal | CFreeBarCtl::kOptionLimitColors | 0x80);
        bar->SetLimitColors(120, 40);
        bar->SetName(QStringLiteral("Tank level"));
        forms.push_back(std::move(bar));
    }
    {
        auto bar = std::make_unique<CFreeBarCtl>(&ctx);  // limit colours off: not written
        bar->SetShape(Triangle(true));
        forms.push_back(std::move(bar));
    }
    {
        auto alarm = std::make_unique<CColorAlarmCtl>(&ctx);
        alarm->SetShape(Rect(CRect(0, 0, 20, 20), 3, 4));
        // Has to come before UpdateShapeColors, which paints over the shape's own colours 3 and 4.
        // These are the ones the record must hold.
        alarm->KeepShapeColors();
        alarm->SetAlarmKind(CColorAlarmCtl::kEqual);
        alarm->SetOptions(CColorAlarmCtl::kColorOutline | CColorAlarmCtl::kColorFilling);
        alarm->SetThreshold(2.5f);
        alarm->SetBlink(1, true, 99);
        alarm->SetDefaultColor(5);
        alarm->UpdateShapeColors();  // the shape now shows an alarm colour
        auto list = std::make_unique<CCommandList>();
        list->SetFlags(ICommandList::kRunOnPress);
        list->Append(std::make_unique<CSendValueCommand>());
        alarm->SetCommands(std::move(list));
        forms.push_back(std::move(alarm));
    }
    {
        auto multi = std::make_unique<CMultiAlarmCtl>(&ctx);
        multi->SetShape(Triangle(true));
        multi->SetOptions(CMultiAlarmCtl::kColorFilling);
        multi->SetDefaultColors(11, 12);
        // The blink flag shares the 16-bit colour word with the index, so the second range stores
        // 50 with the flag added.
        multi->SetRanges({{0, 10, 40}, {10, 20, uint16_t(50 | ColorRange::kBlinks)}});
        multi->AddDynamic(ItemRegistry::Create(kKindMoving, &ctx));
        forms.push_back(std::move(multi));
    }
    {
        auto run = std::make_unique<CRunLineCtl>(&ctx);
        auto line = std::make_unique<CLineItem>(&ctx);
        line->SetItemRect(CRect(0, 0, 200, 40));
        run->SetShape(std::move(line));
        run->SetPattern(12, 4);
        run->SetColors(60, 61);
        forms.push_back(std::move(run));
    }
    forms.push_back(std::make_unique<CRunLineCtl>(&ctx));  // no shape: flag byte 0

    // Both encodings are tried because text such as the bar's name is stored differently in each.
    for (const bool utf16 : {false, true}) {
        for (const auto& form : forms) {
            SCOPED_TRACE(testing::Message() << form->GetKind() << (utf16 ? " UTF-16" : " ANSI"));
            const QByteArray bytes = SaveForm(*form, Format(utf16));
            auto read = LoadForm(bytes, &ctx, Format(utf16));
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->GetKind(), form->GetKind());
            // Comparing hex text instead of raw bytes makes a failure show which byte differs.
            EXPECT_EQ(SaveForm(*read, Format(utf16)).toHex(' '), bytes.toHex(' '));
            // And a clone writes the same record.
            EXPECT_EQ(SaveForm(*read->Clone(), Format(utf16)).toHex(' '), bytes.toHex(' '));
        }
    }
}

TEST_F(ShapeFormsTest, FormWithoutShapeReadsBackWithoutShape) {
    CFreeBarCtl bar(&ctx);
    // The record holds a flag for the shape. With none set, the flag is 0 and the reader leaves
    // Shape() null.
    const QByteArray bytes = SaveForm(bar);
    auto read = LoadForm(bytes, &ctx);
    auto* back = dynamic_cast<CFreeBarCtl*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Shape(), nullptr);
    // Without a shape it draws nothing, hits nothing and completes no placing.
    ctx.dc.Clear();
    back->Draw(&ctx.dc, nullptr);
    EXPECT_TRUE(ctx.dc.Calls().empty());
    EXPECT_EQ(back->HitTest(0, 0, true, nullptr), nullptr);
    EXPECT_EQ(back->BeginCreate(0, 0, 7), 0);
}

// The figure is written whole even where a list would leave it out (a
// picture or text reference that names nothing), so that the record reads
// back; a figure that would write nothing at all fails the save instead of
// leaving a record its reader refuses.
TEST_F(ShapeFormsTest, AFigureThatNamesNothingIsWrittenWholeOrTheSaveFails) {
    for (ItemKind kind : {kKindExternalText, ItemKind(159), ItemKind(161)}) {
        CFreeBarCtl bar(&ctx);
        std::unique_ptr<CSkvItem> figure = CreateItemByKind(kind, &ctx);
        ASSERT_NE(figure, nullptr) << kind;
        figure->SetItemRect(CRect(1, 2, 30, 40));
        // Makes sure the case is a real one: saved by itself in a list, this figure produces no
        // bytes. The bar below must therefore write it by another route for the shape to come
        // back.
        ASSERT_TRUE(SaveForm(*figure).isEmpty()) << kind << " writes a record in a list";
        bar.SetShape(std::move(figure));
        for (const bool utf16 : {false, true}) {
            const QByteArray bytes = SaveForm(bar, Format(utf16));
            auto read = LoadForm(bytes, &ctx, Format(utf16));
            auto* back = dynamic_cast<CFreeBarCtl*>(read.get());
            ASSERT_NE(back, nullptr) << kind;
            ASSERT_NE(back->Shape(), nullptr) << kind;
            EXPECT_EQ(back->Shape()->GetKind(), kind);
            EXPECT_EQ(back->Shape()->ItemRect(), CRect(1, 2, 30, 40)) << kind;
            EXPECT_EQ(SaveForm(*back, Format(utf16)), bytes) << kind;
        }
    }
    class Silent : public CSkvItem {
    public:
        using CSkvItem::CSkvItem;
        // Overriding SaveWhole with an empty body imitates a figure that writes nothing even when
        // it is asked for its full record.
        void SaveWhole(BinaryWriter&) const override {}
    };
    CFreeBarCtl bar(&ctx);
    bar.SetShape(std::make_unique<Silent>(&ctx));
    EXPECT_THROW(SaveForm(bar), RecordWriteError);
}

TEST_F(ShapeFormsTest, SavedAlarmKeepsTheShapesOwnColours) {
    CColorAlarmCtl alarm(&ctx);
    alarm.SetShape(Rect(CRect(0, 0, 20, 20), 3, 4));
    alarm.KeepShapeColors();
    alarm.SetOptions(CColorAlarmCtl::kColorOutline | CColorAlarmCtl::kColorFilling);
    alarm.UpdateShapeColors();  // value 0 < threshold 0? no: state 1, colour 27
    ASSERT_EQ(alarm.Shape()->GetColorIndex(true), 27);
    // The live shape shows 27 at this point, so finding 3 and 4 after loading proves that the
    // record took the kept colours and not the displayed ones.
    auto read = LoadForm(SaveForm(alarm), &ctx);
    auto& back = static_cast<CColorAlarmCtl&>(*read);
    EXPECT_EQ(back.KeptShapeColor(true), 3);
    EXPECT_EQ(back.KeptShapeColor(false), 4);
    // Loading evaluates the value again and recolours the shape.
    EXPECT_EQ(back.Shape()->GetColorIndex(true), 27);
    // Saving did not leave the kept colours on the live shape.
    EXPECT_EQ(alarm.Shape()->GetColorIndex(true), 27);

    CMultiAlarmCtl multi(&ctx);
    multi.SetShape(Rect(CRect(0, 0, 20, 20), 3, 4));
    multi.SetDefaultColors(8, 9);
    // A value that was never set is 0, which lies in the range from -1 to 1, so the shape turns to
    // colour 70 without any delivery.
    multi.SetRanges({{-1, 1, 70}});
    multi.UpdateShapeColors();
    ASSERT_EQ(multi.Shape()->GetColorIndex(true), 70);
    auto readMulti = LoadForm(SaveForm(multi), &ctx);
    auto& multiBack = static_cast<CMultiAlarmCtl&>(*readMulti);
    // The record carries the default colours 8 and 9 although the shape was showing 70 when it was
    // saved.
    EXPECT_EQ(multiBack.DefaultOutlineColor(), 8);
    EXPECT_EQ(multiBack.DefaultFillingColor(), 9);
    EXPECT_EQ(multiBack.Shape()->GetColorIndex(true), 70);

    // Read without a shape it keeps the layout's default colours 1 and 2.
    CMultiAlarmCtl bare(&ctx);
    bare.SetRanges({{-1, 1, 70}});
    auto readBare = LoadForm(SaveForm(bare), &ctx);
    auto& bareBack = static_cast<CMultiAlarmCtl&>(*readBare);
    ASSERT_EQ(bareBack.Shape(), nullptr);
    EXPECT_EQ(bareBack.DefaultOutlineColor(), 1);
    EXPECT_EQ(bareBack.DefaultFillingColor(), 2);
}

TEST_F(ShapeFormsTest, OlderColorAlarmTakesItsBitMaskFromTheThreshold) {
    CColorAlarmCtl alarm(&ctx);
    alarm.SetShape(Rect(CRect(0, 0, 10, 10)));
    alarm.SetAlarmKind(CColorAlarmCtl::kBit);
    // In the older layout the bit mask sits in the bits of the threshold float, so the float is
    // built from the pattern 0x0004 and its numeric value does not matter.
    alarm.SetThreshold(std::bit_cast<float>(uint32_t(0x0004)));
    alarm.SetBinding({0x5678, 0x1234, 0x9A, 0x0001}, false);
    // This mask and the blink colour 0x77 below are set only to show that neither reaches the form
    // when the older layout is read.
    alarm.SetMask(0xBEEF);
    alarm.SetBlink(0, true, 0x77);
    QByteArray bytes = SaveForm(alarm);
    // The layout of version 0x5000: no mask in the CCtl part, no blink fields.
    const QByteArray binding = QByteArray::fromHex(
        "78563412"
        "9a"
        "0100"
        "efbe");
    const qsizetype at = bytes.indexOf(binding);
    // The pattern must be found behind the kind code. If the layout changed and it were missing,
    // the cuts below would hit the wrong bytes.
    ASSERT_GT(at, 0);
    // Drops the last two of the nine matched bytes, which are the mask.
    bytes.remove(at + binding.size() - 2, 2);
    // The blink fields of both states are the last six bytes of the record, so chopping the end
    // removes just them.
    bytes.chop(6);
    auto read = LoadForm(bytes, &ctx, Format(false, 0x5000));
    auto& old = static_cast<CColorAlarmCtl&>(*read);
    EXPECT_EQ(old.Mask(), 0x0004);
    EXPECT_FALSE(old.BlinkFlag(0));
    // With no blink fields in the record, state 0 gets the built-in blink colour 27 and not the
    // 0x77 set above.
    EXPECT_EQ(old.BlinkColor(0), 27);
}

TEST_F(ShapeFormsTest, BrokenRecordsAreRefused) {
    CMultiAlarmCtl multi(&ctx);
    multi.SetShape(Triangle(true));
    multi.SetRanges({{0, 10, 40}});
    const QByteArray bytes = SaveForm(multi);
    // Every cut of the record breaks it.
    for (qsizetype n = 2; n < bytes.size(); ++n) {
        BinaryReader r(bytes.left(n), QStringLiteral("cut.dbg"), Format(false));
        auto form = CreateItemByKind(r.U16(), &ctx);
        EXPECT_THROW(form->Load(r), ReadError) << n;
    }
    // A range count beyond the data.
    QByteArray huge = bytes;
    // The range count begins 16 bytes before the end of the record. With all its bits set it asks
    // for far more ranges than the bytes behind it can hold.
    huge.replace(huge.size() - 16, 4, QByteArray::fromHex("ffffffff"));
    {
        BinaryReader r(huge, QStringLiteral("huge.dbg"), Format(false));
        auto form = CreateItemByKind(r.U16(), &ctx);
        EXPECT_THROW(form->Load(r), ReadError);
    }
    // A channel-bound form as the shape of another is refused.
    CFreeBarCtl inner(&ctx);
    inner.SetShape(Rect(CRect(0, 0, 5, 5)));
    CFreeBarCtl outer(&ctx);
    QByteArray nested = SaveForm(outer);
    // A bar without a shape ends with the shape flag and then the option byte. Taking the option
    // byte off leaves the flag last, so it can be set to 1, the inner bar's record appended and a
    // new option byte put behind it.
    nested.chop(1);                    // the option byte
    nested[nested.size() - 1] = 1;     // a shape follows...
    nested += SaveForm(inner) + '\0';  // ...and it is a bar
    {
        BinaryReader r(nested, QStringLiteral("nested.dbg"), Format(false));
        auto form = CreateItemByKind(r.U16(), &ctx);
        EXPECT_THROW(form->Load(r), ReadError);
    }
}

// ----- the shape base -----

TEST_F(ShapeFormsTest, GeometryIsPassedToTheShape) {
    CColorAlarmCtl alarm(&ctx);
    alarm.SetShape(Rect(CRect(0, 0, 20, 10)));
    alarm.Offset(5, 7);
    // The shape started at (0, 0, 20, 10), and the offset of 5 and 7 applies to both corners.
    EXPECT_EQ(alarm.Shape()->ItemRect(), CRect(5, 7, 25, 17));
    EXPECT_EQ(alarm.ItemRect(), alarm.Shape()->ItemRect());
    alarm.StoreRelativePos(CRect(0, 0, 100, 100), 0);
    alarm.ApplyRelativePos(CRect(0, 0, 200, 200));
    // The position is remembered relative to a 100 by 100 area and applied to one twice as large,
    // so each coordinate doubles: 5 becomes 10, 7 becomes 14, 25 becomes 50 and 17 becomes 34.
    EXPECT_EQ(alarm.Shape()->ItemRect(), CRect(10, 14, 50, 34));
    EXPECT_EQ(alarm.ItemRect(), alarm.Shape()->ItemRect());
    alarm.FitToRect(CRect(0, 0, 100, 100));
    EXPECT_EQ(alarm.ItemRect(), alarm.Shape()->ItemRect());

    CFreeBarCtl bar(&ctx);
    bar.SetShape(Triangle(true));
    // Vertex editing is switched on at the shape itself, while the hits and moves below go through
    // the bar, which passes them on.
    bar.Shape()->SetEditState(CSkvItem::kEditVertices);
    ASSERT_NE(bar.HitVertex(100, 0), nullptr);
    // Moves the vertex picked by the HitVertex call before it, so the two calls belong together.
    // The corner goes from x 100 to 150, and the bar's own rectangle has to follow.
    ASSERT_NE(bar.MoveVertex(150, 0), nullptr);
    EXPECT_EQ(bar.ItemRect(), bar.Shape()->ItemRect());
    EXPECT_EQ(bar.ItemRect().right, 150);

    alarm.SetName(QStringLiteral("Pump"));
    QString name;
    alarm.GetName(name);
    EXPECT_EQ(name, QStringLiteral("Pump"));
}

TEST_F(ShapeFormsTest, CopyGivesTheTargetItsOwnShape) {
    CColorAlarmCtl source(&ctx);
    source.SetShape(Rect(CRect(0, 0, 20, 10), 9, 9));
    CColorAlarmCtl bare(&ctx);
    bare.CopyFrom(source);
    ASSERT_NE(bare.Shape(), nullptr);
    // Two forms sharing one shape would both change when either is moved or recoloured, so the
    // copy must own a separate one.
    EXPECT_NE(bare.Shape(), source.Shape());
    EXPECT_EQ(bare.Shape()->ItemRect(), CRect(0, 0, 20, 10));

    CColorAlarmCtl shaped(&ctx);
    shaped.SetShape(Rect(CRect(50, 50, 60, 60)));
    // Remembered to show that a target which already has a shape keeps the same object and only
    // takes over its contents.
    CSkvItem* own = shaped.Shape();
    shaped.CopyFrom(source);
    EXPECT_EQ(shaped.Shape(), own);  // overwritten in place
    EXPECT_EQ(own->ItemRect(), CRect(0, 0, 20, 10));
}

TEST_F(ShapeFormsTest, ClickFollowsTheExactFigureAndRunsOnPressOnly) {
    ctx.emulating = true;
    CColorAlarmCtl alarm(&ctx);
    alarm.SetShape(Triangle(true));
    auto list = std::make_unique<CCommandList>();
    list->Append(std::make_unique<CSendValueCommand>());
    alarm.SetCommands(std::move(list));
    // Inside the bounding box, outside the triangle.
    EXPECT_EQ(alarm.HitTest(90, 90, true, nullptr), nullptr);
    EXPECT_EQ(alarm.HitTest(10, 10, true, nullptr), &alarm);
    // Without the run-on-press flag a press is handled but runs nothing.
    EXPECT_TRUE(alarm.OnLButtonDown(7, 10, 10, nullptr, 0));
    EXPECT_TRUE(ctx.channels.writes.empty());
    EXPECT_FALSE(alarm.OnLButtonDown(7, 90, 90, nullptr, 0));
}

// ----- Free Shaped Bar -----

TEST_F(ShapeFormsTest, BarScaleAndFill) {
    struct Case {
        const char* name;
        float minimum, maximum, value;
        // Computed as (value - minimum) times the scale, before any clipping. The scale is the
        // width divided by the span, 100 / 100 = 1 here; with equal limits it is also 1, so 23 -
        // 20 gives 3.
        int fillTo;  // the x where the filled part ends (left edge 0)
    } cases[] = {
        {"half", 0, 100, 50, 50},
        {"min equals max: one unit per value unit", 20, 20, 23, 3},
        {"below min: nothing filled", 0, 100, -10, -10},
        {"above max: cut by the figure", 0, 100, 150, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFreeBarCtl bar(&ctx);
        bar.SetRange(c.minimum, c.maximum);
        bar.SetOptions(CFreeBarCtl::kOptionHorizontal);
        bar.SetFillStyle(kFillSolid);
        bar.SetShape(Rect(CRect(0, 0, 100, 40), 30, 31));
        // The bar's own colours 50 and 60 paint the filled part and the rest. They differ from the
        // shape's 30 and 31, so a fill in a shape colour would fail the check below.
        bar.SetColorIndex(true, 50, false);
        bar.SetColorIndex(false, 60, false);
        Value(bar, c.value);
        ctx.dc.Clear();
        bar.Draw(&ctx.dc, nullptr);
        const auto fills = CallsOf("FillRect");
        // Start values for the case where a part is missing: at 150 the whole figure is filled and
        // no rest is drawn, so restLeft stays at 100, which is the expected edge.
        int filledRight = 0, restLeft = 100;
        bool filled = false;
        for (const DrawCall& f : fills) {
            if (f.brush.color == Pal(50)) {
                filled = true;
                filledRight = std::max(filledRight, int(f.rect.right));
            } else {
                EXPECT_EQ(f.brush.color, Pal(60));
                restLeft = std::min(restLeft, int(f.rect.left));
            }
        }
        // The figure cuts the fill on both sides, so -10 ends at 0 with nothing filled and 150
        // ends at 100.
        const int expected = std::clamp(c.fillTo, 0, 100);
        EXPECT_EQ(filled, expected > 0);
        if (expected > 0) {
            EXPECT_EQ(filledRight, expected);
        }
        EXPECT_EQ(restLeft, expected);
    }
}

TEST_F(ShapeFormsTest, VerticalBarFillsFromTheFirstCorner) {
    CFreeBarCtl bar(&ctx);
    bar.SetFillStyle(kFillSolid);
    bar.SetShape(Rect(CRect(0, 100, 40, 0)));  // first corner on top
    bar.SetColorIndex(true, 50, false);
    Value(bar, 25);
    // The scale carries the direction. The vertical extent runs from 100 to 0, so it is (0 - 100)
    // / 100 = -1 and growing values move the edge towards smaller y.
    EXPECT_FLOAT_EQ(bar.Scale(), -1.0f);
    ctx.dc.Clear();
    bar.Draw(&ctx.dc, nullptr);
    for (const DrawCall& f : CallsOf("FillRect")) {
        if (f.brush.color != Pal(50)) continue;
        // The edge lies at 100 + 25 * -1 = 75, so the filled strip reaches from 75 to 100. The
        // rectangle is normalized first because its corners may come in either order.
        EXPECT_EQ(f.rect.Normalized().top, 75);
        EXPECT_EQ(f.rect.Normalized().bottom, 100);
    }
}

TEST_F(ShapeFormsTest, BarLimitsAndLevelsFromTheChannel) {
    CFreeBarCtl bar(&ctx);
    bar.SetShape(Rect(CRect(0, 0, 100, 40)));
    bar.SetOptions(CFreeBarCtl::kOptionHorizontal | CFreeBarCtl::kOptionLimitColors);
    bar.SetStyle(bar.Style() | CSkvItem::kStyleChannelRange);
    // The attribute being delivered decides what SetValue means: 26 sets the maximum, 27 the
    // minimum and 0 the shown value.
    ctx.deliveredAttribute = 26;
    Value(bar, 50);
    EXPECT_FLOAT_EQ(bar.Maximum(), 50.0f);
    // 100 units over a span of 50 - 0 give 2. Once the minimum is 25 the span halves and the scale
    // becomes 4.
    EXPECT_FLOAT_EQ(bar.Scale(), 2.0f);
    ctx.deliveredAttribute = 27;
    Value(bar, 25);
    EXPECT_FLOAT_EQ(bar.Minimum(), 25.0f);
    EXPECT_FLOAT_EQ(bar.Scale(), 4.0f);
    EXPECT_EQ(bar.ShownValue(), 0u);  // limits are no value

    ctx.deliveredAttribute = 0;
    bar.ClearChanged();
    // The alarm level sits in the status word from bit 3 upwards, so 3 << 3 is level 3 with the
    // outer limit colour 47, and 1 << 3 is level 1 with the inner colour 127.
    Value(bar, 0, 3 << 3);  // outer range
    EXPECT_EQ(bar.AlarmLevel(), 3);
    EXPECT_EQ(bar.CurrentFillColor(), 47);
    // Clears the mark left by the delivery before. The value stays 0 in the next one, so the flag
    // can only come back through the new level.
    bar.ClearChanged();
    Value(bar, 0, 1 << 3);
    EXPECT_TRUE(bar.State() & CSkvItem::kStateChanged);  // level change alone
    EXPECT_EQ(bar.CurrentFillColor(), 127);
    // Switching the limit colours off keeps them; they are just not written.
    bar.SetOptions(CFreeBarCtl::kOptionHorizontal);
    // Without the limit colour option the level is ignored and the ordinary fill colour is used.
    EXPECT_EQ(bar.CurrentFillColor(), 15);
    EXPECT_EQ(bar.InnerLimitColor(), 127);
}

TEST_F(ShapeFormsTest, TransparentBarFallingInvalidatesTheOldStrip) {
    CFreeBarCtl bar(&ctx);
    bar.SetTransparent();
    bar.SetOptions(CFreeBarCtl::kOptionHorizontal);
    bar.SetShape(Rect(CRect(0, 0, 100, 40)));
    bar.SetOwnerWnd(7);
    ctx.painter.SetViewWindow(7);
    ctx.painter.SetDrawingMode(2);
    Value(bar, 60);
    // The first drawing is needed for the bar to know how far it was filled. The later drop to 20
    // is measured against it.
    bar.Draw(&ctx.dc, nullptr);
    // Throws away what the setup and the first drawing invalidated, so that the one entry expected
    // below belongs to the fall.
    ctx.invalidations.clear();
    Value(bar, 20);
    bar.Draw(&ctx.dc, nullptr);
    ASSERT_EQ(ctx.invalidations.size(), 1u);
    // The strip from 20 to 60 grown by one unit, cut by the figure.
    EXPECT_EQ(ctx.invalidations[0].rect, CRect(19, 0, 61, 40));
}

TEST_F(ShapeFormsTest, BarPixels) {
    pixelkit::PixelCanvas canvas(12, 6, TestPalette());
    // The painter is switched from the recording context of the fixture to the canvas, where real
    // pixels are set.
    ctx.painter.SetDC(&canvas.dc);
    auto palette = std::make_shared<CPalette>();
    // Indices 0, 1 and 2 are white, red and blue, so the bar's colours 1 and 2 appear as R and B
    // in the picture.
    palette->colors = {pixelkit::kWhite, pixelkit::kRed, pixelkit::kBlue};
    canvas.dc.SelectPalette(palette);
    CFreeBarCtl bar(&ctx);
    bar.SetOptions(CFreeBarCtl::kOptionHorizontal);
    bar.SetFillStyle(kFillSolid);
    bar.SetShape(Rect(CRect(1, 1, 11, 5)));
    bar.SetColorIndex(true, 1, false);   // red fill
    bar.SetColorIndex(false, 2, false);  // blue rest
    // The figure is 10 units wide and the range runs from 0 to 100, so a value of 30 fills 3
    // columns.
    Value(bar, 30);
    bar.Draw(&canvas.dc, nullptr);
    // Four rows of the figure: three columns filled, seven left.
    EXPECT_EQ(pixelkit::Art(canvas.image), pixelkit::Rows({
                                               ".RRRBBBBBBB.",
                                               ".RRRBBBBBBB.",
                                               ".RRRBBBBBBB.",
                                               ".RRRBBBBBBB.",
                                               "............",
                                               "............",
                                           }));
}

// ----- Color Alarms -----

TEST_F(ShapeFormsTest, ColorAlarmStates) {
    struct Case {
        uint8_t kind;
        bool integer;
        uint16_t mask;
        uint32_t raw;
        int state;
    } cases[] = {
        {CColorAlarmCtl::kTrigger, false, 0xFFFF, std::bit_cast<uint32_t>(49.9f), 0},
        {CColorAlarmCtl::kTrigger, false, 0xFFFF, std::bit_cast<uint32_t>(50.0f), 1},
        {CColorAlarmCtl::kEqual, false, 0xFFFF, std::bit_cast<uint32_t>(50.0f), 1},
        {CColorAlarmCtl::kEqual, false, 0xFFFF, std::bit_cast<uint32_t>(50.01f), 0},
        {CColorAlarmCtl::kBit, true, 0x0004, 0x4, 0},
        {CColorAlarmCtl::kBit, true, 0x0004, 0xB, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.raw);
        CColorAlarmCtl alarm(&ctx);
        alarm.SetShape(Rect(CRect(0, 0, 10, 10)));
        alarm.SetAlarmKind(c.kind);
        alarm.SetThreshold(50);
        // The bit cases pass plain integers, the others the bits of a float. The flag has to
        // match, or the raw value would be read as something else.
        alarm.SetValueFlags(c.integer ? CCtl::kValueInteger : 0);
        alarm.SetMask(c.mask);
        alarm.SetStateColor(0, 70);
        alarm.SetStateColor(1, 80);
        alarm.SetValue(c.raw, 0);
        alarm.UpdateShapeColors();
        // The state cannot be seen in the rectangle, so it is read off the outline colour: 70 for
        // state 0 and 80 for state 1.
        EXPECT_EQ(alarm.Shape()->GetColorIndex(true), c.state ? 80 : 70);
    }
}

TEST_F(ShapeFormsTest, ColorAlarmBlinksUntilAcknowledged) {
    CColorAlarmCtl alarm(&ctx);
    alarm.SetShape(Rect(CRect(0, 0, 10, 10)));
    alarm.SetStateColor(1, 80);
    alarm.SetBlink(1, true, 90);
    alarm.SetDefaultColor(5);
    ctx.emulating = true;
    alarm.SetEmulation(true, 7, true);
    // Entering emulation shows the default colour, since no value has arrived yet to choose a
    // state.
    EXPECT_EQ(alarm.Shape()->GetColorIndex(true), 5);  // until the first value
    ctx.painter.SetDrawingMode(2);
    Value(alarm, 60);  // state 1
    std::vector<int> shown;
    // Each drawing moves the blink on by one phase, so three drawings show the state colour, the
    // blink colour and the state colour again.
    for (int i = 0; i < 3; ++i) {
        alarm.Draw(&ctx.dc, nullptr);
        shown.push_back(alarm.Shape()->GetColorIndex(true));
    }
    EXPECT_EQ(shown, (std::vector<int>{80, 90, 80}));
    alarm.Acknowledge(false);
    alarm.Draw(&ctx.dc, nullptr);
    alarm.Draw(&ctx.dc, nullptr);
    EXPECT_EQ(alarm.Shape()->GetColorIndex(true), 80);
    EXPECT_FALSE(alarm.IsBlinking());
}

TEST_F(ShapeFormsTest, TransparentColorAlarmDrawsInXor) {
    CColorAlarmCtl alarm(&ctx);
    alarm.SetTransparent();
    alarm.SetShape(Rect(CRect(0, 0, 10, 10)));
    alarm.Draw(&ctx.dc, nullptr);
    const auto rects = CallsOf("Rectangle");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rop2, R2_XORPEN);
    // The drawing mode has to be put back afterwards, or whatever is drawn next in this context
    // would be combined with XOR as well.
    EXPECT_EQ(ctx.dc.GetROP2(), R2_COPYPEN);
}

// ----- Multicolor Alarms -----

TEST_F(ShapeFormsTest, MulticolorRanges) {
    CMultiAlarmCtl multi(&ctx);
    multi.SetRanges({{0, 10, 1}, {10, 20, 2}, {5, 5, 3}, {15, 30, 4}});
    struct Case {
        // The lower limit belongs to a range and the upper one does not, and the first match wins.
        // So 10 falls into range 1 and not 0, 20 into range 3, and 15 into range 1 although range
        // 3 holds it too. A value outside all of them gives -1.
        float v;
        int range;
    } cases[] = {{10, 1}, {9.99f, 0}, {20, 3}, {15, 1}, {-1, -1}, {30, -1}};
    for (const Case& c : cases) EXPECT_EQ(multi.FindRange(c.v), c.range) << c.v;
    // The degenerate range holds exactly its value, after the ranges before it.
    multi.SetRanges({{5, 5, 3}});
    EXPECT_EQ(multi.FindRange(5), 0);
    EXPECT_EQ(multi.FindRange(5.5f), -1);
    // The flag in the top bit does not disturb the shade: 0x8023 gives 0x27, the same shade that
    // the timer test below sees for 0x23. The index 0x1FF gives 255.
    EXPECT_EQ(BlinkShade(0x8000 | 0x23), 0x27);
    EXPECT_EQ(BlinkShade(0xFF), 0xF7);
    EXPECT_EQ(BlinkShade(0x1FF), 255);
}

TEST_F(ShapeFormsTest, MulticolorBlinksOnTheTimerUntilAcknowledged) {
    CMultiAlarmCtl multi(&ctx);
    multi.SetShape(Rect(CRect(0, 0, 10, 10)));
    multi.SetRanges({{0, 10, uint16_t(ColorRange::kBlinks | 0x23)}, {10, 20, 0x40}});
    multi.UpdateShapeColors();
    EXPECT_EQ(multi.Shape()->GetColorIndex(true), 0x23);  // plain outside emulation
    std::vector<ItemValueRef> animated;
    // A form with a blinking range has to enter itself in the list to be animated, and it does so
    // once.
    multi.RegisterAnimation(animated, 0);
    EXPECT_EQ(animated.size(), 1u);

    ctx.emulating = true;
    multi.SetEmulation(true, 7, true);
    Value(multi, 5);
    std::vector<int> shades;
    for (int tick = 0; tick < 18; ++tick) {
        multi.AnimateTick(&ctx.dc, 7);
        shades.push_back(multi.Shape()->GetColorIndex(true));
    }
    // A step on every sixth tick.
    EXPECT_EQ(shades[4], 0x23);
    EXPECT_EQ(shades[5], 0x27);
    EXPECT_EQ(shades[10], 0x27);
    EXPECT_EQ(shades[11], 0x23);
    EXPECT_EQ(shades[17], 0x27);
    multi.Acknowledge(false);
    // Acknowledging during the shaded phase brings the plain colour back at once, without waiting
    // for the next step.
    EXPECT_EQ(multi.Shape()->GetColorIndex(true), 0x23);
    // Twelve ticks would be two steps of the blink, so a shape still blinking would have changed
    // in between.
    for (int tick = 0; tick < 12; ++tick) multi.AnimateTick(&ctx.dc, 7);
    EXPECT_EQ(multi.Shape()->GetColorIndex(true), 0x23);
    // Another range ends the acknowledgement.
    Value(multi, 12);
    multi.UpdateColors(true);
    EXPECT_EQ(multi.Shape()->GetColorIndex(true), 0x40);
    EXPECT_FALSE(multi.IsAcknowledged());
}

// ----- Running Line -----

TEST_F(ShapeFormsTest, RunningSegmentPhases) {
    CRunLineCtl run(&ctx);
    auto line = std::make_unique<CLineItem>(&ctx);
    line->SetItemRect(CRect(0, 0, 100, 0));
    run.SetShape(std::move(line));
    run.SetPattern(10, 3);
    run.SetColors(50, 60);
    run.SetValueFlags(CCtl::kValueInteger);
    ctx.emulating = true;
    run.SetEmulation(true, 7, true);
    run.SetValue(1, 0);
    // The first dash (line colour) of each step, counted in units from (100, 0).
    std::vector<int> firstDash;
    for (int step = 0; step < 3; ++step) {
        ctx.dc.Clear();
        run.DrawRunningSegment(0, 0, 100, 0);
        for (const DrawCall& c : CallsOf("LineTo")) {
            if (c.pen.color == Pal(50)) {
                // The pattern is measured from the second point, so the distance is taken from x =
                // 100 and divided by the unit length of 10.
                firstDash.push_back((100 - c.points[0].x) / 10);
                break;
            }
        }
        run.AnimateTick(&ctx.dc, 7);
    }
    EXPECT_EQ(firstDash, (std::vector<int>{0, 3, 2}));
    // A segment shorter than ratio + 1 units draws nothing.
    ctx.dc.Clear();
    // One full pattern needs (3 + 1) * 10 = 40, so a length of 39 is just too short.
    run.DrawRunningSegment(0, 0, 39, 0);
    EXPECT_TRUE(ctx.dc.Calls().empty());
}

// A unit length of 0, which a record may hold, counts as 1; a segment
// longer than any screen is cut into at most 16384 units, so that the
// pieces drawn stay few however long the line is.
TEST_F(ShapeFormsTest, RunningSegmentOfUnitZeroAndOfAnEndlessLine) {
    struct Case {
        uint16_t unit;
        int length;
        size_t pieces;
    } cases[] = {{0, 40, 20}, {1, 40, 20}, {1, 100000, 8192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.length);
        CRunLineCtl made(&ctx);
        auto line = std::make_unique<CLineItem>(&ctx);
        line->SetItemRect(CRect(0, 0, c.length, 0));
        made.SetShape(std::move(line));
        made.SetPattern(5, 3);
        made.SetColors(50, 60);
        // The unit length as the record holds it: the four settings end it.
        QByteArray bytes = SaveForm(made);
        // The four settings take two bytes each, with the unit length first and its low byte in
        // front. Patching the record sends the value, 0 included, through the reader.
        bytes[bytes.size() - 8] = char(c.unit & 0xFF);
        bytes[bytes.size() - 7] = char(c.unit >> 8);
        auto read = LoadForm(bytes, &ctx);
        auto& run = static_cast<CRunLineCtl&>(*read);
        ctx.emulating = true;
        run.SetEmulation(true, 7, true);
        Value(run, 1);
        ctx.dc.Clear();
        run.DrawRunningSegment(0, 0, c.length, 0);
        const auto pieces = CallsOf("LineTo");
        ASSERT_EQ(pieces.size(), c.pieces);
        // From the second point to the first, without a gap.
        EXPECT_EQ(pieces.front().points[0], CPoint(c.length, 0));
        EXPECT_EQ(pieces.back().points[1], CPoint(0, 0));
    }
}

TEST_F(ShapeFormsTest, RunningLineStepsByTheValue) {
    CRunLineCtl run(&ctx);
    auto line = std::make_unique<CLineItem>(&ctx);
    line->SetItemRect(CRect(0, 0, 100, 0));
    run.SetShape(std::move(line));
    ctx.emulating = true;
    run.SetEmulation(true, 7, true);
    struct Case {
        float value;
        int ticks;  // ticks for three steps
    } cases[] = {{3, 9}, {1, 3}, {0.5f, 3}, {-65534, 6}};
    for (const Case& c : cases) {
        // Started anew for each case, so that no count left over from the previous value shifts
        // the ticks measured here.
        run.SetEmulation(true, 7, true);
        Value(run, c.value);
        int ticks = 0, steps = 0;
        uint16_t phase = run.Phase();
        // The limit of 1000 ends the loop with a failed check if the phase never changes.
        while (steps < 3 && ticks < 1000) {
            run.AnimateTick(&ctx.dc, 7);
            ++ticks;
            if (run.Phase() != phase) ++steps, phase = run.Phase();
        }
        EXPECT_EQ(ticks, c.ticks) << c.value;
        EXPECT_EQ(run.Phase(), 0) << c.value;
    }
    // Value 0 stops the pattern: the figure is drawn solid in the gap colour.
    Value(run, 0);
    // Ten ticks would be plenty for a step at any small value, so a phase still at 0 shows that
    // the pattern stands still.
    for (int i = 0; i < 10; ++i) run.AnimateTick(&ctx.dc, 7);
    EXPECT_EQ(run.Phase(), 0);
    ctx.dc.Clear();
    run.Draw(&ctx.dc, nullptr);
    const auto lines = CallsOf("LineTo");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].pen.color, Pal(27));
}

TEST_F(ShapeFormsTest, RunningLineOfAnotherFigureDrawsNothingInEmulation) {
    CRunLineCtl run(&ctx);
    run.SetShape(Rect(CRect(0, 0, 50, 50)));
    ctx.emulating = true;
    Value(run, 1);
    // A running line can only follow a line or polyline. With a rectangle nothing at all is
    // recorded while emulating, not even the solid figure.
    run.Draw(&ctx.dc, nullptr);
    EXPECT_TRUE(ctx.dc.Calls().empty());
    // Outside emulation the shape is drawn in the gap colour and keeps its own.
    ctx.emulating = false;
    run.Draw(&ctx.dc, nullptr);
    const auto rects = CallsOf("Rectangle");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].pen.color, Pal(27));
    // The gap colour is used for the drawing only; afterwards the shape has its own outline index
    // 15 again.
    EXPECT_EQ(run.Shape()->GetColorIndex(true), 15);
}

// ----- XML -----

TEST_F(ShapeFormsTest, XmlOfTheAlarmsAndTheRunningLineIsFollowedByTheShape) {
    // Returns the index itself as the colour, so the XML shows indices in hex: #2F is 47, #1B is
    // 27 and #19 is 25.
    XmlOut::PaletteLookup palette = [](uint16_t i) { return COLORREF(i); };
    CColorAlarmCtl alarm(&ctx);
    alarm.SetShape(Rect(CRect(0, 0, 10, 10)));
    alarm.SetItemId(3);
    alarm.SetChannel(5);
    alarm.SetThreshold(2.5f);
    XmlOut out(palette);
    alarm.WriteXml(out, 100, true);
    // The shape's id is not chosen by the test, so it is read from the shape and put into the
    // expected text.
    const QByteArray shapeId = QByteArray::number(alarm.Shape()->Id());
    const QByteArray expected =
        "<CLRR CH=\"5\" ATTR=\"0\" ID=\"3\" CLTP=\"1\" CWH=\"1\" ISFLT=\"1\" "
        "DEFC=\"#0\" RMIN=\"2.500000\" RCOL1=\"#2F\" RBLU1=\"0\" RBLC1=\"#1B\" "
        "RCOL2=\"#1B\" RBLU2=\"0\" RBLC2=\"#19\" IDSL=\"" +
        shapeId + "\" /><RC ";
    EXPECT_TRUE(out.Data().startsWith(expected)) << out.Data().constData();

    CMultiAlarmCtl multi(&ctx);
    multi.SetShape(Rect(CRect(0, 0, 10, 10)));
    // The flag must not leak into the exported colour: RCOL1 is #123, blinking is told by RBLU1,
    // and RBLC1 holds the shade, which is 255 for this index.
    multi.SetRanges({{0, 1, uint16_t(ColorRange::kBlinks | 0x123)}});
    XmlOut multiOut(palette);
    multi.WriteXml(multiOut, 100, true);
    EXPECT_TRUE(multiOut.Data().contains("CLTP=\"4\" "));
    EXPECT_TRUE(multiOut.Data().contains(
        "RCOL1=\"#123\" RMIN1=\"0.000000\" RMAX1=\"1.000000\" RBLU1=\"1\" RBLC1=\"#FF\" "));

    CRunLineCtl run(&ctx);
    auto line = std::make_unique<CLineItem>(&ctx);
    line->SetItemRect(CRect(0, 0, 50, 0));
    run.SetShape(std::move(line));
    XmlOut runOut(palette);
    run.WriteXml(runOut, 100, true);
    EXPECT_TRUE(runOut.Data().startsWith(
        "<RPTH CH=\"0\" ATTR=\"0\" ID=\"0\" LEN=\"9\" RTIO=\"3\" BKC=\"#2F\" FGC=\"#1B\" IDSL="));
    EXPECT_TRUE(runOut.Data().contains("/><LINE "));

    // The node export leaves the bar out.
    CFreeBarCtl bar(&ctx);
    bar.SetShape(Rect(CRect(0, 0, 10, 10)));
    XmlOut barOut(palette);
    bar.WriteXml(barOut, 100, true);
    // Nothing is written for the shape either, so the output stays empty.
    EXPECT_TRUE(barOut.Data().isEmpty());
}

TEST_F(ShapeFormsTest, RunningPolylineRunsSegmentBySegmentFromItsFirstPoint) {
    CRunLineCtl run(&ctx);
    auto poly = std::make_unique<CPolylineItem>(&ctx);
    poly->SetPoints({{0, 0}, {100, 0}, {100, 100}});
    poly->UpdateRectFromPoints();
    run.SetShape(std::move(poly));
    run.SetPattern(10, 3);
    run.SetColors(50, 60);
    ctx.emulating = true;
    Value(run, 1);
    run.Draw(&ctx.dc, nullptr);
    // Each segment's pattern starts at its second point.
    std::vector<CPoint> starts;
    for (const DrawCall& c : CallsOf("LineTo"))
        if (c.points[0] == CPoint(100, 0) || c.points[0] == CPoint(100, 100))
            starts.push_back(c.points[0]);
    EXPECT_EQ(starts, (std::vector<CPoint>{{100, 0}, {100, 100}}));
    // Still: one solid piece per segment in the gap colour.
    Value(run, 0);
    ctx.dc.Clear();
    run.Draw(&ctx.dc, nullptr);
    const auto lines = CallsOf("LineTo");
    // A stopped line is not cut into units: the two segments give two pieces, drawn in 60, the
    // second of the colours set above.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].pen.color, Pal(60));
}
