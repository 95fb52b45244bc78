// The Trends form without windows: its record over the versions and
// encodings, the axis scales, the sample ring with an injected clock, the
// plot as recorded drawing calls, the cursor keys and the frame's layout.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "forms/trends/trendctl.h"
#include "forms/trends/trendforms.h"
#include "items/itemfactory.h"
#include "items/objectctl.h"
#include "items/xmlout.h"
#include "platform/gdi/painterdc.h"
#include "platform/gdi/recordingdc.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "tests/items/fakeitemcontext.h"

namespace {

// Samples and table entries are plain 32-bit words, so the tests hand floats over as bit patterns.
// Copying with memcpy is defined behaviour in C++, whereas reading the float through a uint32_t
// pointer would break the aliasing rules.
uint32_t Bits(float f) {
    uint32_t b = 0;
    std::memcpy(&b, &f, 4);
    return b;
}

// Inverse of Bits(): Float(Bits(x)) gives x back, which lets a stored sample word be compared as a
// number.
float Float(uint32_t b) {
    float f = 0.0f;
    std::memcpy(&f, &b, 4);
    return f;
}

RecordFormat Format(uint16_t version, FileEncoding encoding) {
    RecordFormat f;
    f.version = version;
    f.encoding = encoding;
    return f;
}

// The record begins with the form's kind as a 16-bit value, followed by its fields. LoadRecord()
// reads that value first, so the two helpers have to be changed together.
QByteArray SaveRecord(const CSkvItem& form, const RecordFormat& format) {
    BinaryWriter w(format);
    form.Save(w, form.GetKind());
    return w.Data();
}

// A record through the factory, as an Object's reader meets it.
std::unique_ptr<CSkvItem> LoadRecord(const QByteArray& record, const RecordFormat& format,
                                     IItemContext* ctx = nullptr) {
    // Reading the kind here moves the reader past it, and Load() then starts at the first field.
    // The check for the end afterwards catches a loader that reads too little, which comparing
    // fields alone might not show.
    BinaryReader r(record, QStringLiteral("trend.dbg"), format);
    std::unique_ptr<CSkvItem> form = CreateItemByKind(r.U16(), ctx);
    form->Load(r);
    EXPECT_TRUE(r.AtEnd());
    return form;
}

std::unique_ptr<CTrendCurve> Curve(uint16_t channel, uint8_t attribute, float low, float high,
                                   uint16_t colour = 12) {
    // Only the five arguments are set; pen style and width, mark, name and trace scale keep the
    // defaults of CTrendCurve. Tests that need them set the fields before moving the curve into a
    // trend.
    auto c = std::make_unique<CTrendCurve>();
    c->channel = channel;
    c->attribute = attribute;
    c->low = low;
    c->high = high;
    c->colour = colour;
    return c;
}

// A trend of two curves with everything set that the record holds.
std::unique_ptr<CTrendCtl> RichTrend(IItemContext* ctx = nullptr) {
    auto t = std::make_unique<CTrendCtl>(ctx);
    t->SetItemRect(CRect(10, 20, 310, 220));
    t->SetPeriod(5);
    t->SetBufferLength(1200);
    // The caption bit has to be set along with the window text below. A record stored without it
    // loads with no text at all, and the round trip would then lose "Boiler".
    t->SetOptions(CTrendCtl::kDefaultOptions | CTrendCtl::kOptCaption);
    t->SetRangeUnit(1);
    t->SetLabelWidth(8);
    t->SetDecimals(1);
    // Together with range unit 1 this makes RangeSeconds() 600: ten units of sixty seconds.
    t->SetRange(10);
    t->SetGridStyle(PS_DASH);
    t->SetWindowText(QStringLiteral("Boiler"));
    auto first = Curve(3, 0, 0.0f, 150.0f);
    first->sourceId = 2;
    first->penStyle = 1;
    first->penWidth = 2;
    first->mark = CTrendCurve::kMarkCircle;
    first->SetName(QStringLiteral("Дым"));
    first->traceScale = true;
    t->Curves().push_back(std::move(first));
    t->Curves().push_back(Curve(4, 5, -1.0f, 1.0f, 47));
    // The scales are built once the curves are in place, and the division counts are then set on
    // the scales that BuildScales() leaves in the plot. The counts 6 and 7 differ from each other,
    // so a record that swapped the two bytes would be noticed.
    t->BuildScales();
    t->Plot().TimeScale()->SetDivisions(6);
    t->Plot().ValueScale()->SetRequestedDivisions(7);
    return t;
}

class TrendTest : public ::testing::Test {
protected:
    // CreateItemByKind() can make a trend only once the trend forms are registered. Fixtures
    // derived from this one that override SetUp() have to call it first.
    void SetUp() override { RegisterTrendForms(); }
};

}  // namespace

// ----- record -----

TEST_F(TrendTest, NewTrendHasItsDefaultsAndNamesItsKind) {
    CTrendCtl t;
    EXPECT_EQ(t.GetKind(), 202);
    EXPECT_EQ(t.Options(), 0x47);
    EXPECT_EQ(t.Period(), 1);
    EXPECT_EQ(t.BufferLength(), 500);
    EXPECT_EQ(t.RangeSeconds(), 60);
    EXPECT_EQ(t.GridStyle(), PS_DOT);
    EXPECT_EQ(t.LabelWidth(), 6);
    EXPECT_EQ(t.Decimals(), 2);
    // Masking with 0x19 checks that these three state bits are all set and leaves the other bits
    // open.
    EXPECT_EQ(t.State() & 0x19, 0x19);
    EXPECT_EQ(t.GetColorIndex(true), 15);
    EXPECT_EQ(t.GetColorIndex(false), 0);
    EXPECT_EQ(t.WindowFont().lfHeight, -10);
    EXPECT_EQ(t.GetIconId(), 541);
    // The icon is worked out from the options when it is asked for: the same trend answers 541
    // before the discrete bit is set and 542 after.
    t.SetOption(CTrendCtl::kOptDiscrete, true);
    EXPECT_EQ(t.GetIconId(), 542);
}

namespace {

// The record of a trend as a base of version 0x5004 stores it: no bit mask
// in the channel-bound part, curves without name and trace scale.
QByteArray OldRecord(const CTrendCtl& t, FileEncoding encoding) {
    const RecordFormat current = Format(kCurrentFileVersion, encoding);
    QByteArray record = SaveRecord(t, current);
    // These are the bytes of the mask 0x5A3C in little-endian order, so the caller must have set
    // exactly that mask on the trend. The count check makes sure the pattern occurs once; a second
    // match elsewhere in the record could make the removal below take the wrong two bytes.
    const QByteArray mask("\x3C\x5A", 2);
    EXPECT_EQ(record.count(mask), 1);
    record.remove(record.indexOf(mask), 2);
    // A clone without curves shows where the curves begin, without this helper having to know the
    // size of each field before them.
    auto bare = t.Clone();
    dynamic_cast<CTrendCtl&>(*bare).Curves().clear();
    // The bare record still holds the mask, while the record cut from has lost it: two bytes off
    // for that and two for the division bytes at the end. What remains ends just behind the curve
    // count, so the left part keeps the count of the real trend and the curves can follow
    // directly.
    const qsizetype curvesAt = SaveRecord(*bare, current).size() - 2 - 2;
    BinaryWriter w(Format(0x5004, encoding));
    w.Bytes(record.left(curvesAt));
    for (const auto& c : t.Curves()) {
        // Seven 16-bit fields, the mark as one byte and two floats make 14 + 1 + 8 = 23 bytes for
        // a curve. The order must match what the loader reads for version 0x5004.
        for (uint16_t v : {c->sourceId, c->channel, c->attribute, c->valueFlags, c->penStyle,
                           c->penWidth, c->colour})
            w.U16(v);
        w.U8(c->mark);
        w.F32(c->low);
        w.F32(c->high);
    }
    // The last two bytes of a trend's record are the division counts of its scales. They follow
    // the curves, so they are taken over from the end of the current record.
    w.Bytes(record.right(2));
    return w.Data();
}

}  // namespace

TEST_F(TrendTest, RecordRoundTripsOverVersionsAndEncodings) {
    struct Case {
        uint16_t version;
        FileEncoding encoding;
    };
    for (const Case c : {Case{0x5004, FileEncoding::Ansi}, Case{0x5004, FileEncoding::Utf16},
                         Case{0x5005, FileEncoding::Ansi}, Case{0x5008, FileEncoding::Utf16}}) {
        // Version 0x5005 is the first whose curves carry a name and a trace scale. The cases take
        // the last version before that limit, the limit itself and a later version, with both
        // encodings on the old side.
        const bool named = c.version >= 0x5005;
        SCOPED_TRACE(QString::number(c.version, 16).toStdString() +
                     (c.encoding == FileEncoding::Ansi ? " ansi" : " utf16"));
        auto rich = RichTrend();
        // A mask other than kNoMask shows whether the mask itself is stored and read. Its value is
        // also the byte pattern that OldRecord() searches for.
        rich->SetMask(0x5A3C);
        const RecordFormat format = Format(c.version, c.encoding);
        const RecordFormat current = Format(kCurrentFileVersion, c.encoding);
        // Saving produces the current layout whatever version the format names, so a real 0x5004
        // record cannot come from Save() and is put together by OldRecord().
        const QByteArray stored = named ? SaveRecord(*rich, format) : OldRecord(*rich, c.encoding);
        std::unique_ptr<CSkvItem> loaded = LoadRecord(stored, format);
        auto* t = dynamic_cast<CTrendCtl*>(loaded.get());
        ASSERT_NE(t, nullptr);
        // Written again (always in the current layout): the same bytes, or
        // for the old record each curve with an empty name and no trace
        // scale, and no mask.
        if (!named) {
            for (const auto& curve : rich->Curves()) {
                curve->ClearName();
                curve->traceScale = false;
            }
            rich->SetMask(CCtl::kNoMask);
        }
        // Comparing saved bytes covers each stored field at once, including those not checked one
        // by one below. Both sides are written with the same format, so only the contents can
        // differ.
        EXPECT_EQ(SaveRecord(*t, current), SaveRecord(*rich, current));
        ASSERT_EQ(t->Curves().size(), 2u);
        const CTrendCurve& first = *t->Curves()[0];
        EXPECT_EQ(first.channel, 3);
        EXPECT_EQ(first.mark, CTrendCurve::kMarkCircle);
        EXPECT_EQ(first.high, 150.0f);
        EXPECT_EQ(t->Curves()[1]->low, -1.0f);
        // The name and trace scale exist from 0x5005 on, in UTF-16 always.
        EXPECT_EQ(first.Name(), named ? QStringLiteral("Дым") : QString());
        EXPECT_EQ(first.traceScale, named);
        EXPECT_EQ(t->Period(), 5);
        EXPECT_EQ(t->BufferLength(), 1200);
        // Period, buffer length and range come before the curves and are the same in each version.
        // The range of 10 with unit 1 reads back as 10 * 60 = 600 seconds.
        EXPECT_EQ(t->RangeSeconds(), 600);
        EXPECT_EQ(t->WindowText(), QStringLiteral("Boiler"));
        // The requested divisions, not the count the nice step chose.
        EXPECT_EQ(t->Plot().ValueScale()->RequestedDivisions(), 7);
        EXPECT_EQ(t->Plot().TimeScale()->Divisions(), 6);
    }
}

TEST_F(TrendTest, NameIsStoredWithItsTerminatingZero) {
    CTrendCurve c;
    c.SetName(QStringLiteral("Pump"));
    // The format asks for ANSI on purpose: the name is still written in two bytes per character,
    // as the expected bytes show.
    BinaryWriter w(Format(0x5008, FileEncoding::Ansi));
    c.Save(w);
    const QByteArray bytes = w.Data();
    // 27 bytes come before the name: the 23 of the fixed fields and a four-byte length. "Pump"
    // with its zero is five characters of two bytes, and one byte follows it, which makes 38.
    ASSERT_EQ(bytes.size(), 27 + 2 * 5 + 1);
    EXPECT_EQ(uint8_t(bytes[23]), 5);
    // The length 10 is passed explicitly because the literal contains zero bytes; without it the
    // array would end after "P".
    EXPECT_EQ(bytes.mid(27, 10), QByteArray("P\0u\0m\0p\0\0\0", 10));
}

TEST_F(TrendTest, LoadingNormalisesTheCaptionAndTheBridgeBit) {
    auto t = RichTrend();
    // The text "Boiler" is still set while its option bit is cleared, and the bridge bit is
    // switched on. Loading has to settle both: the text is dropped because its bit is missing, and
    // the bridge bit does not come back.
    t->SetOptions(uint16_t((t->Options() & ~CTrendCtl::kOptCaption) | CTrendCtl::kOptBridge));
    const RecordFormat format = Format(0x5008, FileEncoding::Utf16);
    std::unique_ptr<CSkvItem> loaded = LoadRecord(SaveRecord(*t, format), format);
    auto& back = dynamic_cast<CTrendCtl&>(*loaded);
    EXPECT_FALSE(back.WindowText().has_value());
    EXPECT_FALSE(back.HasOption(CTrendCtl::kOptBridge));
}

TEST_F(TrendTest, HostileRecordsAreRefused) {
    const RecordFormat format = Format(0x5008, FileEncoding::Utf16);
    const QByteArray good = SaveRecord(*RichTrend(), format);
    // The same trend without curves gives the offset of the curve count: its record ends with two
    // bytes of count and two of divisions, hence the length less four.
    auto bare = RichTrend();
    bare->Curves().clear();
    // The curve count ends the trend's fields, before the two division bytes.
    const qsizetype count = SaveRecord(*bare, format).size() - 4;
    // From the count it is two bytes to the first curve and 23 more over its fixed fields to the
    // length of its name. The assertion below proves the offset by finding 4 there: three letters
    // and the zero.
    const qsizetype nameLength = count + 2 + 23;
    ASSERT_EQ(uint8_t(good[nameLength]), 4);  // "Дым" and its zero
    QByteArray longName = good;
    // This is the highest byte of the little-endian length, so the name now claims 0x40000004
    // characters. The loader must throw instead of reserving or reading that much.
    longName[nameLength + 3] = char(0x40);
    QByteArray manyCurves = good;
    // A count of 0xFFFF curves where the record holds two: the loader runs out of data and must
    // report it.
    manyCurves[count] = char(0xFF);
    manyCurves[count + 1] = char(0xFF);
    for (const QByteArray& bad : {longName, manyCurves, good.left(good.size() - 1)}) {
        BinaryReader r(bad, QStringLiteral("trend.dbg"), format);
        // The kind at the front is untouched in all three records, so the factory makes a real
        // trend and the error has to come out of Load().
        std::unique_ptr<CSkvItem> form = CreateItemByKind(r.U16(), nullptr);
        EXPECT_THROW(form->Load(r), ReadError);
    }
}

TEST_F(TrendTest, TrendInsideAnObjectOfAnOldBaseLoads) {
    // Before 0x5005 an Object's children carry no lengths: a form that has
    // no class cannot be stepped over, and the whole screen would fail.
    const RecordFormat old = Format(0x5004, FileEncoding::Ansi);
    CObjectCtl empty;
    BinaryWriter body(Format(kCurrentFileVersion, FileEncoding::Ansi));
    // The body of an empty Object is written in the current format and read back below as 0x5004.
    // This works as long as that part is laid out alike in both; a change to the Object's body has
    // to be checked here too.
    empty.WriteBody(body, false);
    BinaryWriter w(old);
    // The last eight bytes are two 32-bit counts, replaced here by 0 and 1. The reader takes the
    // second as the number of dynamic children and expects one record to follow.
    w.Bytes(body.Data().chopped(8));
    w.U32(0);
    w.U32(1);
    auto rich = RichTrend();
    rich->SetMask(0x5A3C);
    w.Bytes(OldRecord(*rich, FileEncoding::Ansi));
    CObjectCtl read;
    BinaryReader r(w.Data(), QStringLiteral("node.dbg"), old);
    read.ReadBody(r);
    // Without stored lengths a child that reads one byte too many or too few shifts all that
    // follows it. Reaching the exact end proves that the trend consumed its own record and no
    // more.
    EXPECT_TRUE(r.AtEnd());
    ASSERT_EQ(read.DynamicChildren().size(), 1u);
    const auto* t = dynamic_cast<const CTrendCtl*>(read.DynamicChildren()[0].get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Curves().size(), 2u);
    EXPECT_EQ(t->Curves()[1]->channel, 4);
}

TEST_F(TrendTest, CopyKeepsSamplesAndSettingsButNotTheTimeRing) {
    auto t = RichTrend();
    // The rings are sized here; the sample after it fills slot 0 of the time ring and of both
    // curves, one word for each curve in the curves' order.
    t->ResetBuffers();
    t->TakeSample(1000, {Bits(1.5f), Bits(2.5f)});
    std::unique_ptr<CSkvItem> clone = t->Clone();
    auto& copy = dynamic_cast<CTrendCtl&>(*clone);
    EXPECT_EQ(copy.Curves()[0]->samples[0], Bits(1.5f));
    // The copy has sample values but no times for them. Code that walks a copy must therefore not
    // use the index of a sample in its time ring before the buffers are set up again.
    EXPECT_TRUE(copy.Times().empty());
    EXPECT_EQ(copy.Curves()[0]->Name(), QStringLiteral("Дым"));
    EXPECT_EQ(copy.Plot().ValueScale()->RequestedDivisions(), 7);
    const RecordFormat format = Format(0x5008, FileEncoding::Utf16);
    // The two trends differ in their time rings and still save to the same bytes, so the ring is
    // no part of the record.
    EXPECT_EQ(SaveRecord(copy, format), SaveRecord(*t, format));
    // A curve copied without samples has none.
    CTrendCurve bare;
    // The second argument decides about the samples alone: with false the settings are taken and
    // the sample buffer stays empty.
    bare.CopyFrom(*t->Curves()[0], false);
    EXPECT_TRUE(bare.samples.empty());
}

// The node XML's "TRND" comes from the writer the hosted components set:
// without one nothing is written; with one it is handed the trend and the
// page height, and what it writes is the trend's element.
TEST_F(TrendTest, XmlIsWrittenByTheWriterThatIsSet) {
    auto t = RichTrend();
    XmlOut none;
    t->WriteXml(none, 600, false);
    EXPECT_TRUE(none.Take().isEmpty());

    const CTrendCtl* handed = nullptr;
    int height = 0;
    // The writer is global and this one holds references to the locals above, so it must be taken
    // out again before the test returns. Otherwise a later WriteXml() would write through dangling
    // references.
    SetTrendXmlWriter([&](const CTrendCtl& trend, XmlOut& out, int pageHeight) {
        handed = &trend;
        height = pageHeight;
        out.Printf("<TRND NP=\"%d\" />", trend.EffectiveBufferLength());
    });
    XmlOut out;
    t->WriteXml(out, 600, false);
    SetTrendXmlWriter({});
    EXPECT_EQ(handed, t.get());
    EXPECT_EQ(height, 600);
    EXPECT_EQ(out.Take().toStdString(),
              "<TRND NP=\"" + std::to_string(t->EffectiveBufferLength()) + "\" />");
}

// ----- scales -----

TEST_F(TrendTest, NiceAxisStepFindsOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        double low, high, top, step;
        int divisions;
    };
    for (const Case c :
         {Case{0, 100, 100, 20, 5}, Case{0, 1, 1, 0.2, 5}, Case{-1, 1, 1, 0.5, 4},
          Case{10, 20, 20, 2, 5}, Case{0, 37, 35, 5, 7}, Case{0, 0.001, 0.001, 0.0002, 5},
          // No nice step: the range's high and a sixth of it.
          Case{-250, -50, -50, 200.0 / 6, 6}}) {
        // Example for the range 0 to 37: a step of 5 fits, the last multiple within the range is
        // 35, and 35 / 5 gives seven divisions. The axis ends at 37 all the same; only its top
        // tick lies lower.
        SCOPED_TRACE(std::to_string(c.low) + " .. " + std::to_string(c.high));
        CValueScale s;
        ASSERT_TRUE(s.SetRange(c.low, c.high));
        s.SetExtent(200);
        EXPECT_NEAR(s.TopTick(), c.top, 1e-9 * std::fabs(c.top) + 1e-12);
        EXPECT_NEAR(s.TickStep(), c.step, 1e-9 * c.step);
        EXPECT_EQ(s.Divisions(), c.divisions);
        // Pixels for one unit of value, taken over the full range and not up to the top tick: 200
        // / 37 for the range 0 to 37.
        EXPECT_NEAR(s.ScaleFactor(), 200 / (c.high - c.low), 1e-9);
    }
}

TEST_F(TrendTest, ValueScaleRefusesBadLimitsAndKeepsTwoDivisions) {
    CValueScale s;
    ASSERT_TRUE(s.SetLimits(20, 120));
    // Reversed, empty, not a number and infinite: each pair is turned down with false and leaves
    // the limits of 20 and 120 as they were, so a caller can ignore the result without ending up
    // with half a change.
    for (const auto& [low, high] :
         {std::pair{120.0, 20.0}, {5.0, 5.0}, {NAN, 10.0}, {0.0, INFINITY}})
        EXPECT_FALSE(s.SetRange(low, high));
    EXPECT_EQ(s.Low(), 20);
    EXPECT_EQ(s.High(), 120);
    // One requested division: the nice step leaves one, two are drawn.
    s.SetRequestedDivisions(1);
    s.SetExtent(100);
    // With two divisions forced, the top tick is the high limit of 120 itself.
    EXPECT_EQ(s.Divisions(), 2);
    EXPECT_EQ(s.TopTick(), 120);
    // Values that are no numbers still land on the plot's pixels.
    EXPECT_EQ(s.ToPixel(NAN), 0);
    EXPECT_GT(s.ToPixel(INFINITY), 100);
    EXPECT_LT(s.ToPixel(-INFINITY), 0);
}

TEST_F(TrendTest, ValueZoomStopsAtAThousandthAndAThousandTimes) {
    CValueScale s;
    s.SetLimits(0, 100);
    s.SetExtent(200);
    int zoomsIn = 0;
    while (s.Zoom(true, 200) && zoomsIn < 100) ++zoomsIn;
    // The loop also ends after 100 rounds, so a count below that proves that Zoom() itself
    // refused.
    EXPECT_LT(zoomsIn, 100);
    EXPECT_LE(s.High() - s.Low(), 0.1);
    // The home range is 100, so the limit is 0.1. Zoom() goes on until the range is at or below
    // it, and the last step may undershoot by a fifth at most: above 0.1 * 0.8, with one percent
    // left for rounding.
    EXPECT_GT(s.High() - s.Low(), 0.1 * 0.8 * 0.99);
    EXPECT_EQ(s.Low(), 0);  // anchored at the home low
    int zoomsOut = 0;
    while (s.Zoom(false, 200) && zoomsOut < 200) ++zoomsOut;
    EXPECT_LT(zoomsOut, 200);
    // The other end is a thousand times the home range: 100 * 1000. The loop starts from the
    // smallest range reached above, which is why its cap is higher.
    EXPECT_GE(s.High() - s.Low(), 100000);
}

TEST_F(TrendTest, TimeScaleStepsFollowTheQuantum) {
    struct Case {
        int64_t duration;
        int divisions, quantum;
        int64_t step, end;
    };
    for (const Case c : {Case{60, 5, 1, 12, 60}, Case{60, 5, 5, 10, 50}, Case{3, 5, 1, 1, 5},
                         Case{0, 5, 1, 1, 5}, Case{60, 0, 1, 60, 60}}) {
        SCOPED_TRACE(std::to_string(c.duration) + "/" + std::to_string(c.divisions) + "/" +
                     std::to_string(c.quantum));
        CTimeScale s;
        s.SetDivisions(uint8_t(c.divisions));
        s.SetWindow(0, c.duration);
        // The step is the duration divided by the divisions, rounded down to a multiple of the
        // quantum but never below one quantum. 60 / 5 = 12 becomes 10 at quantum 5, so the window
        // ends at 50; 3 / 5 = 0 becomes 1 and the window grows to 5. Zero divisions count as one.
        // The window set to begin at 0 begins at the 1000 given here.
        s.SetExtent(600, c.quantum, 1000);
        EXPECT_EQ(s.Start(), 1000);
        EXPECT_EQ(s.Step(), c.step);
        EXPECT_EQ(s.End(), 1000 + c.end);
    }
    CTimeScale empty;
    // A window of no length has no pixel for any time; -1 says so, where 0 would be a valid
    // position.
    empty.SetWindow(500, 500);
    EXPECT_EQ(empty.ToPixel(600), -1);
    CLabelScale labels;
    EXPECT_EQ(labels.ToPixel(0), 0);  // no extent yet: no division by zero
}

TEST_F(TrendTest, TimeZoomOutDoublesTheStepWhenRoundingGivesTheEndBack) {
    // Step 10 at quantum 10: one step more is 60 / 5 = 12, rounded to 10.
    CTimeScale s;
    // 50 seconds in five divisions give a step of 10, which is exactly one quantum. Adding a
    // single step to the span would round back to the same 10 and the key would seem dead, so the
    // step is doubled: 1000 + 5 * 20 = 1100.
    s.SetWindow(1000, 1050);
    s.SetExtent(500, 10, 0);
    ASSERT_EQ(s.Step(), 10);
    ASSERT_TRUE(s.Zoom(false, 500, 10, 0));
    EXPECT_EQ(s.Step(), 20);
    EXPECT_EQ(s.End(), 1100);
    // In: refused once the span is no more than (divisions + 1) quanta.
    CTimeScale narrow;
    // The span is 5 and the limit (5 + 1) * 1 = 6, so zooming in is refused at once.
    narrow.SetWindow(1000, 1005);
    narrow.SetExtent(500, 1, 0);
    EXPECT_FALSE(narrow.Zoom(true, 500, 1, 0));
}

// ----- the sample ring -----

namespace {

// A trend sampling through a fake context: the emulation table holds one
// entry per curve, the clock is the test's.
class SamplingTest : public TrendTest {
protected:
    void SetUp() override {
        TrendTest::SetUp();
        ctx.emulating = true;
        ctx.clock = 5000;
        ctx.emulationTime = 100;
        trend = std::make_unique<CTrendCtl>(&ctx);
        // 100 is also the smallest length a trend uses, so the ring has exactly 100 slots and the
        // wrap tests can count on it.
        trend->SetBufferLength(100);
        trend->Curves().push_back(Curve(1, 0, 0, 100));
        trend->Curves().push_back(Curve(2, 0, 0, 10));
        ctx.channels.channels[1] = {};
        // Channel 2 holds integers while channel 1 keeps the default and is treated as analogue.
        // The pair shows the conversion of integer samples and which channels get limit entries.
        ctx.channels.channels[2] = {CCtl::kValueInteger, {}};
        std::vector<BindingGroup> groups;
        int count = 0;
        // Collecting gives each curve its slot in the value table and counts the entries needed.
        // The table is sized from that count, and only then is the trend switched to emulation,
        // since sampling reads the table through those slots.
        trend->CollectBindingGroups(groups, count, false, nullptr);
        ctx.tableEntries.resize(size_t(count));
        trend->SetEmulation(true, 0, true);
    }
    void Deliver(int64_t time, float first, int32_t second) {
        // Sets the sample's time, puts one word into the table for each curve and lets SetValue()
        // run the trend's own sampling, period check included. The second value goes in as an
        // integer, as its channel type demands.
        ctx.emulationTime = time;
        ctx.tableEntries[trend->Curves()[0]->tableSlots[0]].value = Bits(first);
        ctx.tableEntries[trend->Curves()[1]->tableSlots[0]].value = uint32_t(second);
        trend->SetValue(0, 0);
    }
    std::vector<int64_t> StoredTimes() const {
        // The times come in slot order. That is also time order only while the ring has not
        // wrapped and the clock has not gone back; unused slots hold 0 and are left out.
        std::vector<int64_t> out;
        for (int64_t t : trend->Times())
            if (t != 0) out.push_back(t);
        return out;
    }

    FakeItemContext ctx;
    std::unique_ptr<CTrendCtl> trend;
};

}  // namespace

TEST_F(SamplingTest, SamplesArePeriodicAndIntegerValuesBecomeFloats) {
    trend->SetPeriod(5);
    // With period 5 the sample at 100 is taken, 102 and 104 come too early, and 105 is exactly one
    // period later and is taken.
    for (int64_t t : {100, 102, 104, 105}) Deliver(t, float(t), 7);
    EXPECT_EQ(StoredTimes(), (std::vector<int64_t>{100, 105}));
    EXPECT_EQ(Float(trend->Curves()[0]->samples[1]), 105.0f);
    // The integer 7 was converted when it was stored, so an analogue plot can read each slot as a
    // float.
    EXPECT_EQ(Float(trend->Curves()[1]->samples[1]), 7.0f);
    // The emulation time went back: a sample at once.
    Deliver(95, 1, 7);
    // 95 goes into the next free slot although it is older than its neighbours. Waiting until the
    // time passed 105 + 5 again would leave a gap.
    EXPECT_EQ(StoredTimes(), (std::vector<int64_t>{100, 105, 95}));
    // A discrete trend keeps the raw bits.
    trend->SetOption(CTrendCtl::kOptDiscrete, true);
    Deliver(200, 1, 7);
    EXPECT_EQ(trend->Curves()[1]->samples[3], 7u);
}

TEST_F(SamplingTest, RingWrapsAndFindSampleScansFromTheOldest) {
    // Sample i goes into slot i until i = 100, time 1100, overwrites slot 0.
    for (int i = 0; i < 101; ++i) Deliver(1000 + i, float(i), i);
    // The 101st sample went into slot 0; slot 1 is the oldest now.
    EXPECT_EQ(trend->Times()[0], 1100);
    EXPECT_EQ(trend->WritePosition(), 1);
    EXPECT_TRUE(trend->HasWrapped());
    EXPECT_EQ(trend->OldestSlot(), 1);
    // FindSample() returns the slot of the first sample at or after the given time, starting at
    // the oldest slot. Time 0 therefore finds slot 1 with 1001, and 1101 finds nothing because the
    // newest is 1100.
    EXPECT_EQ(trend->FindSample(0), 1);
    EXPECT_EQ(trend->FindSample(1050), 50);
    EXPECT_EQ(trend->FindSample(1100), 0);
    EXPECT_EQ(trend->FindSample(1101), CTrendCtl::kNoSample);
    int64_t first = 0, last = 0;
    trend->GetTimeSpan(first, last);
    // The sample at 1000 was overwritten, so the span starts with the second one delivered.
    EXPECT_EQ(first, 1001);
    EXPECT_EQ(last, 1100);
}

TEST_F(SamplingTest, ClockSetBackCutsTheLaterSamplesAndSkipsTheNextOne) {
    for (int i = 0; i < 10; ++i) Deliver(1000 + 10 * i, 1, 1);
    // OnTimeChange() measures the samples against the context's clock, not the emulation time that
    // stamped them. 1045 lies between two samples, so 1040 stays and 1050 to 1090 go.
    ctx.clock = 1045;
    trend->OnTimeChange();
    // 1040 is the newest now; what came later is no longer in the ring.
    EXPECT_EQ(StoredTimes(), (std::vector<int64_t>{1000, 1010, 1020, 1030, 1040}));
    EXPECT_EQ(trend->NewestTime(), 1040);
    // The five kept samples fill slots 0 to 4, so writing goes on at slot 5 over the samples that
    // were cut.
    EXPECT_EQ(trend->WritePosition(), 5);
    EXPECT_TRUE(trend->SkipsNextSample());
    Deliver(1050, 1, 1);  // skipped
    Deliver(1051, 1, 1);
    EXPECT_EQ(StoredTimes().back(), 1051);
    EXPECT_EQ(StoredTimes().size(), 6u);
}

TEST_F(SamplingTest, ClockSetBackOnAWrappedRingCutsUpToTheOldWritePosition) {
    // The 130 samples leave 1100 to 1129 in slots 0 to 29 and 1030 to 1099 in slots 30 to 99;
    // writing would go on at slot 30.
    for (int i = 0; i < 130; ++i) Deliver(1000 + i, 1, 1);
    ASSERT_EQ(trend->WritePosition(), 30);
    // The drawn position lies inside the stretch to be cut. A cut that stopped there would leave
    // slots 10 to 29 with times later than the new clock.
    trend->SetDrawnPosition(10);  // the plot has drawn less than was taken
    ctx.clock = 1100;
    trend->OnTimeChange();
    // Kept: 1030 .. 1100 (slots 30 .. 99 and 0); cut: slots 1 .. 29.
    EXPECT_EQ(trend->WritePosition(), 1);
    for (int i = 1; i < 30; ++i) EXPECT_EQ(trend->Times()[size_t(i)], CTrendCtl::kSlotCut) << i;
    EXPECT_EQ(trend->Times()[0], 1100);
    // Slots 1 to 29 are marked as cut, so the search for the oldest sample has to pass over them
    // to slot 30, although the write position is 1.
    EXPECT_EQ(trend->FindSample(0), 30);
    EXPECT_EQ(trend->FindSample(1101), CTrendCtl::kNoSample);
    // Samples after the cut stay in time order.
    Deliver(1101, 1, 1);
    Deliver(1102, 1, 1);
    EXPECT_EQ(trend->Times()[1], 1102);
    EXPECT_EQ(trend->FindSample(1102), 1);
}

TEST_F(SamplingTest, ClockSetBackBeforeEverySampleClearsTheRing) {
    for (int i = 0; i < 5; ++i) Deliver(1000 + i, 1, 1);
    ctx.clock = 900;
    trend->OnTimeChange();
    // Each of the five samples is later than 900, so nothing is left and writing starts again at
    // slot 0.
    EXPECT_TRUE(StoredTimes().empty());
    EXPECT_EQ(trend->WritePosition(), 0);
}

TEST_F(SamplingTest, TraceScaleRegistersTheLimitsOfAnalogueChannelsOnly) {
    trend->Curves()[0]->traceScale = true;
    trend->Curves()[1]->traceScale = true;  // an integer channel
    int count = 0, apart = 0;
    trend->CountBindings(count, apart);
    // Two curves with trace scale are counted with three entries each: the value and its two
    // limits. This count does not look at the channel type, so it is an upper bound for what is
    // collected below.
    EXPECT_EQ(apart, 6);
    std::vector<BindingGroup> groups;
    int used = 0;
    trend->CollectBindingGroups(groups, used, false, nullptr);
    // Channel 1 takes three entries and the integer channel 2 only its value: four of the six
    // counted.
    EXPECT_EQ(used, 4);
    EXPECT_EQ(groups[1].attribute, CTrendCurve::kAttrLowLimit);
    EXPECT_EQ(groups[2].attribute, CTrendCurve::kAttrHighLimit);
    // A second trend on the same channel shares the entry.
    CTrendCtl other(&ctx);
    other.Curves().push_back(Curve(1, 0, 0, 100));
    // The same groups and counter are passed on, as when a whole page is collected. Channel 1
    // already has an entry, so the second trend is added to it and the counter stays at 4.
    other.CollectBindingGroups(groups, used, false, nullptr);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(groups[0].forms.size(), 2u);
    // The ordinary pass registers nothing of a trend.
    int ordinary = 0;
    std::vector<BindingGroup> none;
    other.CollectBindingGroups(none, ordinary, true, nullptr);
    EXPECT_EQ(ordinary, 0);
    // The limits follow the server unless they are refused.
    ctx.tableEntries.assign(4, ChannelSlot{});
    const auto limits = [&](float low, float high) {
        ctx.tableEntries[1].value = Bits(low);
        ctx.tableEntries[2].value = Bits(high);
        // The time moves on by ten on each call, more than the period of 1, so a sample is due
        // each time.
        ctx.emulationTime = *ctx.emulationTime + 10;
        trend->SetValue(0, 0);
        return std::pair(trend->Curves()[0]->low, trend->Curves()[0]->high);
    };
    EXPECT_EQ(limits(10, 50), std::pair(10.0f, 50.0f));
    // Low above high, and NaN in the next check, would give a range the scale refuses. The curve
    // then keeps its last good pair of 10 and 50 as a whole; the valid 20 is not taken alone.
    EXPECT_EQ(limits(60, 20), std::pair(10.0f, 50.0f));
    EXPECT_EQ(limits(NAN, 20), std::pair(10.0f, 50.0f));
    // The first curve sets the value axis, so its new limits must reach the scale as well as the
    // curve.
    EXPECT_EQ(trend->Plot().ValueScale()->High(), 50);
}

TEST_F(TrendTest, FileValuesAreBoundedBeforeUse) {
    CTrendCtl t;
    for (const auto& [stored, used] : {std::pair{-5, 100}, {0, 100}, {99, 100}, {32767, 32767}}) {
        // The stored value is kept as it is and bounded only where it is used: anything below 100
        // counts as 100, and 32767 is the most a 16-bit field can hold.
        t.SetBufferLength(int16_t(stored));
        EXPECT_EQ(t.EffectiveBufferLength(), used);
    }
    t.SetPeriod(-3);
    EXPECT_EQ(t.EffectivePeriod(), 1);
    t.SetRange(-10);
    EXPECT_EQ(t.RangeSeconds(), 1);
    t.SetRange(0x7FFFFFFF);
    t.SetRangeUnit(3);
    // The largest range in days is about 1.9 * 10^14 seconds. The product has to be formed in 64
    // bits; in 32 it would overflow.
    EXPECT_EQ(t.RangeSeconds(), int64_t(0x7FFFFFFF) * 86400);
}

// ----- the plot -----

namespace {

class PlotTest : public TrendTest {
protected:
    void SetUp() override {
        TrendTest::SetUp();
        NewTrend();
    }
    // Also called in the middle of a test to start over. The clock is set before the trend is
    // made, and replacing the pointer drops the old trend, so pointers into its plot are no longer
    // valid.
    void NewTrend() {
        ctx.clock = 10000;
        trend = std::make_unique<CTrendCtl>(&ctx);
        trend->SetBufferLength(100);
        trend->SetRange(100);
        trend->SetOptions(CTrendCtl::kOptTimeLabels | CTrendCtl::kOptValueLabels);
    }
    // Lays the plot out on a recording DC at 400 x 300 with the time window
    // from 10000 to 10100.
    void Layout(int width = 400) {
        // Curves and options must be set before the layout, because the scales are built from
        // them. ResetBuffers() empties the ring, so samples are taken only after this call.
        // FitToClient() measures the labels on the recording DC to find the margins, and the value
        // axis is scaled to what they leave.
        trend->BuildScales();
        trend->Plot().SetClientSize(CSize(width, 300));
        trend->ResetBuffers();
        trend->UpdateTimeAxis(true, false);
        trend->Plot().FitToClient(dc);
        trend->Plot().RescaleValueAxis();
    }
    std::vector<DrawCall> Calls(const char* op) const {
        // The calls keep their drawing order, so an index can stand for a curve or a point. They
        // pile up over several draws, hence the Clear() before each Draw().
        std::vector<DrawCall> out;
        for (const DrawCall& c : dc.Calls())
            if (c.op == op) out.push_back(c);
        return out;
    }

    FakeItemContext ctx;
    RecordingDC dc;
    std::unique_ptr<CTrendCtl> trend;
};

}  // namespace

TEST_F(PlotTest, CurvesAreDrawnAgainstTheFirstCurvesRange) {
    for (const auto& [low, high, expected] :
         {std::tuple{0.0f, 100.0f, 50.0}, {20.0f, 120.0f, 70.0}}) {
        // In the second round the first curve runs from 20 to 120 and its value 70 is the middle,
        // (70 - 20) / 100. The second curve's 5 of 0 to 10 is the middle too, so both lines must
        // coincide although neither value nor range agrees.
        trend->Curves().clear();
        trend->Curves().push_back(Curve(1, 0, low, high));
        trend->Curves().push_back(Curve(2, 0, 0, 10));
        Layout();
        for (int i = 0; i < 3; ++i)
            trend->TakeSample(10010 + 10 * i, {Bits(float(expected)), Bits(5)});
        dc.Clear();
        trend->Plot().Draw(dc);
        const std::vector<DrawCall> lines = Calls("Polyline");
        ASSERT_EQ(lines.size(), 2u);
        // The second curve's 5 of 0 .. 10 lies where the first curve's value is.
        EXPECT_EQ(lines[1].points, lines[0].points);
        const CTrendScale& s = *trend->Plot().ValueScale();
        // The label strip at the foot is taken off the client height. ToPixel() counts upwards
        // from the low limit, while y grows downwards, so the value is subtracted from the bottom.
        const int bottom = 300 - trend->Plot().TextHeight();
        EXPECT_EQ(lines[0].points[0].y, bottom - s.ToPixel(expected) - 2);
        EXPECT_EQ(lines[0].points.size(), 3u);
    }
}

TEST_F(PlotTest, DiscreteCurveIsAStepLineFilledWhereHigh) {
    trend->SetOption(CTrendCtl::kOptDiscrete, true);
    trend->Curves().push_back(Curve(1, 0, 0, 1));
    Layout();
    const std::vector<uint32_t> values = {0, 0, 1, 1, 0};
    for (size_t i = 0; i < values.size(); ++i) trend->TakeSample(10010 + 10 * int(i), {values[i]});
    dc.Clear();
    trend->Plot().Draw(dc);
    const std::vector<DrawCall> lines = Calls("Polyline");
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<CPoint>& p = lines[0].points;
    // Five samples give five points, and each of the two edges adds one at the same x: 5 + 2 = 7.
    ASSERT_EQ(p.size(), 7u);
    const int base = p[0].y, high = p[3].y;
    EXPECT_LT(high, base);
    // A rising edge at the third sample, a falling one at the fifth.
    EXPECT_EQ(p[2], CPoint(p[2].x, base));
    EXPECT_EQ(p[3].x, p[2].x);
    EXPECT_EQ(p[5], CPoint(p[5].x, high));
    EXPECT_EQ(p[6], CPoint(p[5].x, base));
    const std::vector<DrawCall> fills = Calls("Polygon");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].brush.kind, CBrush::Kind::Solid);
    // The outline ends at the base below its first point, which closes the area under the steps.
    EXPECT_EQ(fills[0].points.back(), CPoint(p[0].x, base));
}

TEST_F(PlotTest, MarksStandOnEveryPointButTheEndsAndIncrementsMarkNewPoints) {
    auto curve = Curve(1, 0, 0, 100);
    curve->mark = CTrendCurve::kMarkSquare;
    curve->penWidth = 5;
    trend->Curves().push_back(std::move(curve));
    Layout();
    for (int i = 0; i < 4; ++i) trend->TakeSample(10010 + 10 * i, {Bits(10.0f * i)});
    dc.Clear();
    trend->Plot().Draw(dc);
    const std::vector<DrawCall> marks = Calls("Rectangle");
    const std::vector<CPoint> points = Calls("Polyline")[0].points;
    // Four samples and two marks: the first and the last point of the line get none.
    ASSERT_EQ(marks.size(), 2u);
    // Half size 5 / 2 + 2 = 4: x - 4 .. x + 4 inclusive.
    EXPECT_EQ(marks[0].rect,
              CRect(points[1].x - 4, points[1].y - 4, points[1].x + 5, points[1].y + 5));
    // The next sample is drawn alone, its new point marked.
    trend->SetDrawnPosition(trend->WritePosition());
    trend->TakeSample(10050, {Bits(50.0f)});
    dc.Clear();
    trend->Plot().DrawNewSamples(dc);
    ASSERT_EQ(Calls("Polyline").size(), 1u);
    EXPECT_EQ(Calls("Polyline")[0].points.size(), 2u);
    EXPECT_EQ(Calls("Rectangle").size(), 1u);
    EXPECT_EQ(trend->DrawnPosition(), trend->WritePosition());
}

TEST_F(PlotTest, MarginsFollowTheLabelsAndABusyPlotDrawsNothing) {
    trend->Curves().push_back(Curve(1, 0, 0, 100));
    trend->SetOptions(0);
    Layout();
    // Without labels a fixed margin of 5 pixels remains on both axes.
    EXPECT_EQ(trend->Plot().LeftMargin(), 5);
    EXPECT_EQ(trend->Plot().TextHeight(), 5);
    trend->SetOptions(CTrendCtl::kOptValueLabels | CTrendCtl::kOptTimeLabels);
    Layout();
    // "-100.00" in the nominal font, and 4 pixels more.
    EXPECT_EQ(trend->Plot().LeftMargin(), dc.GetTextExtent(QStringLiteral("-100.00")) + 4);
    // Two samples would give a line, and the labels would be drawn in any case, so an empty list
    // of calls can only come from the busy flag.
    trend->TakeSample(10010, {Bits(1)});
    trend->TakeSample(10020, {Bits(2)});
    trend->Plot().SetBusy(true);
    dc.Clear();
    trend->Plot().Draw(dc);
    EXPECT_TRUE(dc.Calls().empty());
}

TEST_F(PlotTest, PointBufferIsBoundedByTheSamplesNotByTheRange) {
    trend->Curves().push_back(Curve(1, 0, 0, 100));
    trend->SetRange(0x7FFFFFFF);
    trend->SetRangeUnit(3);
    Layout();
    // The range covers about 1.9 * 10^14 seconds, so a buffer sized from it could never be
    // allocated. 250 samples went into a ring of 100 slots, and the line can have no more points
    // than that.
    for (int i = 0; i < 250; ++i) trend->TakeSample(10001 + i, {Bits(float(i % 100))});
    dc.Clear();
    trend->Plot().Draw(dc);
    const std::vector<DrawCall> lines = Calls("Polyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].points.size(), 100u);
}

namespace {

// Real fonts and images need a QGuiApplication; it lives until exit.
void EnsureGuiApp() {
    if (QCoreApplication::instance()) return;
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // must be static. The object is never deleted, and the check above keeps a second call from
    // making another one.
    static int argc = 1;
    static char name[] = "test_forms_trends";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

}  // namespace

// However narrow the plot, the time labels stand apart; a wide one labels
// every division.
TEST_F(PlotTest, TimeLabelsThatWouldOverlapAreLeftOut) {
    trend->Curves().push_back(Curve(1, 0, 0, 100));
    trend->BuildScales();
    // Layout() calls BuildScales() again for each width; the ten divisions set here outlast that,
    // as the eleven labels at width 900 show.
    trend->Plot().TimeScale()->SetDivisions(10);
    for (const int width : {900, 300, 160, 90}) {
        SCOPED_TRACE(width);
        Layout(width);
        dc.Clear();
        trend->Plot().Draw(dc);
        // Picks out the clock times, since the value labels are drawn with the same operation.
        static const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
        std::vector<int> centres;
        int textWidth = 0;
        for (const DrawCall& c : Calls("TextOut"))
            if (clock.match(c.text).hasMatch()) {
                centres.push_back(c.points.at(0).x);
                textWidth = std::max(textWidth, dc.GetTextExtent(c.text));
            }
        ASSERT_FALSE(centres.empty());
        // The labels are equally wide in effect, so they stand apart when neighbouring positions
        // differ by more than the widest text.
        for (size_t i = 1; i < centres.size(); ++i)
            EXPECT_GT(centres[i] - centres[i - 1], textWidth) << centres[i];
        if (width == 900) {
            // Ten divisions have eleven ticks, counting both ends.
            EXPECT_EQ(centres.size(), 11u);
        }
    }
}

TEST_F(PlotTest, DrawnIntoARectangleWithoutAWindow) {
    EnsureGuiApp();
    trend->Curves().push_back(Curve(1, 0, 0, 100, 9));
    Layout();
    trend->TakeSample(10010, {Bits(20)});
    trend->TakeSample(10050, {Bits(80)});
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    PainterDC painter(&image);
    // The plot is moved to (100, 50) and must clip or offset everything it draws; the two pixels
    // checked below lie outside opposite corners.
    trend->Plot().DrawInto(painter, CRect(100, 50, 500, 350));
    // Nothing outside the rectangle; its value strip at its left edge.
    EXPECT_EQ(image.pixel(50, 25), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(550, 375), qRgb(255, 255, 255));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // COLORREF and QRgb keep red and blue in different places, so the colour is taken apart and
    // put together again before comparing.
    EXPECT_EQ(image.pixel(101, 51), qRgb(GetRValue(face), GetGValue(face), GetBValue(face)));
    // The window's layout is back.
    EXPECT_EQ(trend->Plot().ClientSize(), CSize(400, 300));
}

TEST_F(PlotTest, AThinnedLineDrawsTheSamePixels) {
    EnsureGuiApp();
    // About 4900 samples over a plot 400 pixels wide give more than twelve to a pixel column,
    // enough for thinning to have an effect.
    trend->SetBufferLength(5000);
    trend->SetRange(5000);
    trend->SetOptions(0);
    trend->Curves().push_back(Curve(1, 0, 0, 100));
    Layout();
    // A walk of many samples to a pixel column, with spikes.
    uint32_t state = 7;
    float v = 50;
    for (int i = 0; i < 4900; ++i) {
        // The fixed seed and the unsigned wrap-around give the same walk on each run. The top byte
        // less 128, divided by 16, moves the value by -8 to just under +8 for a sample.
        state = state * 1664525u + 1013904223u;
        v = std::clamp(v + float(int(state >> 24) - 128) / 16.0f, 0.0f, 100.0f);
        // A spike replaces one stored sample without disturbing the walk. Thinning that kept only
        // the first and last sample of a column would lose it, and the images would differ.
        trend->TakeSample(10001 + i, {Bits(i % 777 == 0 ? 100.0f : v)});
    }
    const auto draw = [&](bool thinning) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::black);
        trend->Plot().SetThinning(thinning);
        PainterDC painter(&image);
        trend->Plot().Draw(painter);
        return image;
    };
    const QImage thinned = draw(true), full = draw(false);
    EXPECT_TRUE(thinned == full);
    dc.Clear();
    // The last of the two images was drawn without thinning, so it has to be switched on again
    // before points are counted. The bound allows four points for each of the 400 columns.
    trend->Plot().SetThinning(true);
    trend->Plot().Draw(dc);
    ASSERT_EQ(Calls("Polyline").size(), 1u);
    EXPECT_LE(Calls("Polyline")[0].points.size(), 4u * 400);
}

TEST_F(PlotTest, ValueAxisTicksStopAboveTheLow) {
    trend->SetOptions(CTrendCtl::kOptValueLabels | CTrendCtl::kOptTimeLabels);
    trend->Curves().push_back(Curve(1, 0, 0, 100));
    Layout();
    dc.Clear();
    trend->Plot().Draw(dc);
    QStringList labels;
    // The decimal point tells value labels from clock times. With a step of 20 the labels run down
    // from 100.00 to 20.00, and the low limit itself gets none.
    for (const DrawCall& c : Calls("TextOut"))
        if (c.text.contains(u'.')) labels << c.text.trimmed();
    EXPECT_EQ(labels, (QStringList{"100.00", "80.00", "60.00", "40.00", "20.00"}));
}

// ----- cursor and keys -----

TEST_F(TrendTest, CursorKeysAsATable) {
    using A = TrendKeyAction;
    struct Case {
        int key;
        bool ctrl, pointer;
        A action;
    };
    for (const Case c :
         {Case{kVkLeft, false, true, A::CursorBack}, Case{kVkLeft, false, false, A::None},
          Case{kVkLeft, true, false, A::ZoomTimeOut}, Case{kVkRight, false, true, A::CursorAhead},
          Case{kVkRight, true, true, A::ZoomTimeIn}, Case{kVkUp, false, true, A::ScrollUp},
          Case{kVkUp, true, true, A::ZoomValuesIn}, Case{kVkDown, false, false, A::ScrollDown},
          Case{kVkDown, true, false, A::ZoomValuesOut}, Case{kVkPageUp, true, true, A::PageBack},
          Case{kVkPageDown, false, true, A::PageAhead}, Case{kVkHome, false, true, A::ToOldest},
          Case{kVkEnd, true, true, A::ToNewest}, Case{kVkTab, true, true, A::NextWindowForm},
          Case{kVkTab, false, true, A::None}, Case{0x41, false, true, A::None}}) {
        // The plain Left and Right keys act only while the pointer is shown; with Ctrl they zoom
        // the time with or without it. Ctrl likewise turns Up and Down from scrolling into zooming
        // the values, and Tab does something only with Ctrl.
        SCOPED_TRACE(c.key);
        EXPECT_EQ(TrendKeyFor(c.key, c.ctrl, c.pointer), c.action);
    }
}

TEST_F(PlotTest, CursorMovesByThePeriodAndOnlyToSamples) {
    trend->SetOptions(CTrendCtl::kDefaultOptions);
    trend->SetPeriod(5);
    trend->Curves().push_back(Curve(1, 0, 0, 100));
    Layout();
    // Ten samples from 10005 to 10050, one for each period, so a cursor move of one period lands
    // on a sample.
    for (int i = 0; i < 10; ++i) trend->TakeSample(10005 + 5 * i, {Bits(1)});
    trend->SetCursorTime(10020);
    EXPECT_TRUE(trend->Plot().OnKeyDown(kVkRight, false));
    EXPECT_EQ(trend->CursorTime(), 10025);
    trend->Plot().OnKeyDown(kVkLeft, false);
    trend->Plot().OnKeyDown(kVkLeft, false);
    EXPECT_EQ(trend->CursorTime(), 10015);
    // After the newest sample there is nowhere to go.
    trend->SetCursorTime(10050);
    trend->Plot().OnKeyDown(kVkRight, false);
    EXPECT_EQ(trend->CursorTime(), 10050);
    // A click with no sample at or after its time leaves the cursor.
    const int right = 399;
    trend->Plot().OnLButtonDown(right, 10);
    EXPECT_EQ(trend->CursorTime(), 10050);
    // Ctrl+Up on a discrete trend changes nothing but beeps; zooming time
    // makes the plot the user's.
    trend->SetOption(CTrendCtl::kOptDiscrete, true);
    trend->BuildScales();
    trend->Plot().RecalcLayout(dc);
    const int beeps = ctx.beeps;
    // Checks that the key leaves both the scaling flag and the count of beeps as they were. The
    // zoom of the time axis with Ctrl+Left that follows does set the flag.
    trend->Plot().OnKeyDown(kVkUp, true);
    EXPECT_FALSE(trend->Plot().IsUserScaled());
    EXPECT_EQ(ctx.beeps, beeps);  // a discrete trend has no vertical bar: nothing
    trend->Plot().OnKeyDown(kVkLeft, true);
    EXPECT_TRUE(trend->Plot().IsUserScaled());
}

TEST_F(PlotTest, ScrollToOldestIsComputedFromTheOldestRealSample) {
    trend->Curves().push_back(Curve(1, 0, 0, 100));
    Layout();
    // The samples lie 100 seconds apart, so the ring covers 10001 to 19901, about a hundred times
    // the range shown.
    for (int i = 0; i < 100; ++i) trend->TakeSample(10001 + 100 * i, {Bits(1)});
    trend->Plot().OnHScroll(kScrollToEnd);
    const CTimeScale& time = *trend->Plot().TimeScale();
    EXPECT_GE(time.End(), trend->NewestTime());
    trend->Plot().OnHScroll(kScrollToStart);
    EXPECT_LE(time.Start(), 10001);
    // The oldest sample must lie within the first division: the window starts at or before it, but
    // by less than one step.
    EXPECT_GT(time.Start(), 10001 - time.Step());
}

TEST_F(PlotTest, AStoppedTrendKeepsItsWindowOnlyWhileItsNewestSampleLiesBeyondIt) {
    // Stopped with the newest sample at a place of the window laid out
    // (10000 to 10100), then run on to 10600: inside it, the window follows
    // the samples of the next run; at its very end or past it, the user
    // looks at older samples and the window stays where it was.
    const struct {
        int64_t stoppedAt;
        int64_t start;
    } cases[] = {{10050, 10500}, {10090, 10500}, {10100, 10010}, {10200, 10010}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stoppedAt);
        // Each case needs a fresh trend, since stopping and the samples of the case before would
        // affect where the window goes.
        NewTrend();
        trend->Curves().push_back(Curve(1, 0, 0, 100));
        Layout();
        const CTimeScale& time = *trend->Plot().TimeScale();
        ASSERT_EQ(time.Start(), 10000);
        ASSERT_EQ(time.End(), 10100);
        for (int64_t t = 10010; t <= c.stoppedAt; t += 10) trend->TakeSample(t, {Bits(1)});
        // The end of the run is where the newest sample is compared with the window. The samples
        // after it are handed in directly, as if a next run had delivered them.
        trend->SetEmulation(false, 0, true);
        for (int64_t t = c.stoppedAt + 10; t <= 10600; t += 10) trend->TakeSample(t, {Bits(1)});
        trend->UpdateTimeAxis(true, false);
        // 10500 is the newest sample at 10600 less the range of 100. 10010 is the time of the
        // oldest sample, at which a window that does not follow comes to start.
        EXPECT_EQ(time.Start(), c.start);
    }
}

// ----- frame and values panel -----

TEST_F(TrendTest, FrameLayoutFollowsThePointerOptionAndTheKind) {
    CTrendCtl t;
    const CSize text(60, 12);  // "00/00/0000"
    t.SetOptions(0);
    TrendFrameLayout l = LayoutTrendFrame(t, CSize(400, 200), text);
    EXPECT_FALSE(l.cursorShown);
    // The frame leaves 5 pixels at the left, right and bottom and 3 at the top.
    EXPECT_EQ(l.plot, CRect(5, 3, 395, 195));
    t.SetOptions(CTrendCtl::kOptPointer);
    l = LayoutTrendFrame(t, CSize(400, 200), text);
    EXPECT_TRUE(l.valuesShown);
    // The box is the text plus 6 pixels in width and 1 in height: 5 + 66 = 71 and 195 - 13 = 182.
    // The date stands two pixels above it, the values begin 5 to the right at 76, and the plot
    // ends 5 above the date at 162.
    EXPECT_EQ(l.time, CRect(5, 182, 71, 195));
    EXPECT_EQ(l.date, CRect(5, 167, 71, 180));
    EXPECT_EQ(l.values, CRect(76, 167, 395, 195));
    EXPECT_EQ(l.plot.bottom, 162);
    t.SetOptions(CTrendCtl::kOptPointer | CTrendCtl::kOptDiscrete);
    l = LayoutTrendFrame(t, CSize(400, 200), text);
    EXPECT_FALSE(l.valuesShown);
    // A discrete trend has no values panel, so time and date fit side by side in one row and leave
    // the plot more height.
    EXPECT_EQ(l.date.top, l.time.top);
    EXPECT_GT(l.date.left, l.time.right);
}

TEST_F(TrendTest, ValuesPanelRowsAndTheValuesAtTheCursor) {
    FakeItemContext ctx;
    CTrendCtl t(&ctx);
    for (int i = 0; i < 4; ++i)
        t.Curves().push_back(Curve(uint16_t(i), 0, 0, 100, uint16_t(10 + i)));
    t.BuildScales();
    RecordingDC dc;
    dc.SelectFont(t.WindowFont());
    // The first layout only serves to learn the width of a cell, from which the width for the
    // second one is made up.
    t.ValuesPanel().Layout(dc, CSize(1000, 40));
    const int cell = t.ValuesPanel().CellWidth();
    EXPECT_GT(cell, dc.GetTextExtent(t.ValueLabel(100, true)) + 4);  // and the swatch
    // Room for three and a half cells gives three columns, as a cell is not cut. Four curves then
    // need a second row.
    t.ValuesPanel().Layout(dc, CSize(3 * cell + cell / 2, 40));
    EXPECT_EQ(t.ValuesPanel().Columns(), 3);
    EXPECT_EQ(t.ValuesPanel().Rows(), 2);
    t.TakeSample(1000, {Bits(1), Bits(2), Bits(3), Bits(4.5f)});
    // The cursor lies one second before the only sample. The panel shows the first sample at or
    // after the cursor, so all four values appear, in curve order and with two decimals.
    t.SetCursorTime(999);
    dc.Clear();
    t.ValuesPanel().Draw(dc, 0, 0, RGB(0, 0, 0));
    QStringList texts;
    for (const DrawCall& c : dc.Calls())
        if (c.op == "TextOut") texts << c.text.trimmed();
    EXPECT_EQ(texts, (QStringList{"1.00", "2.00", "3.00", "4.50"}));
    // After the newest sample the panel shows nothing.
    t.SetCursorTime(1001);
    dc.Clear();
    t.ValuesPanel().Draw(dc, 0, 0, RGB(0, 0, 0));
    EXPECT_TRUE(dc.Calls().empty());
}

TEST(TimeLabels, EveryLabelIsWholeAndTheNewestTimeIsKept) {
    struct Case {
        const char* what;
        std::vector<int> ticks;
        int stride;
        std::vector<TimeLabelBox> expected;
    };
    // Boxes 40 wide in [0, 200), 4 apart at least.
    const Case cases[] = {
        {"room for all: centred on the ticks", {30, 100, 170}, 1, {{0, 10}, {1, 80}, {2, 150}}},
        {"the last tick at the right edge: its box moves left",
         {20, 100, 200},
         1,
         {{0, 0}, {1, 80}, {2, 160}}},
        {"the first at the left edge: it moves right", {0, 100}, 1, {{0, 0}, {1, 80}}},
        {"the moved last box runs into the one before: that one goes",
         {40, 150, 200},
         1,
         {{0, 20}, {2, 160}}},
        {"every second tick, the last one labelled and moved",
         {0, 50, 100, 150, 200},
         2,
         {{0, 0}, {2, 80}, {4, 160}}},
        {"a box that would touch the one before is left out", {20, 50, 120}, 1, {{0, 0}, {2, 100}}},
    };
    for (const Case& c : cases) {
        // Boxes are centred on their ticks, then moved to fit: tick 30 gives 10, while tick 200
        // would give 180 to 220 and is moved to 160. Tick 150 would then cover 130 to 170 and
        // gives way to that last box. Elsewhere the earlier box wins: after 0 to 40 a box needs a
        // left edge of at least 44, so tick 50 with 30 is left out.
        const std::vector<TimeLabelBox> got = LayTimeLabels(c.ticks, c.stride, 40, 0, 200, 4);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            // The division is the index into the ticks, not into the labels that remain, so a
            // caller can still tell which time belongs to a box after others were left out.
            EXPECT_EQ(got[i].division, c.expected[i].division) << c.what;
            EXPECT_EQ(got[i].left, c.expected[i].left) << c.what;
            EXPECT_GE(got[i].left, 0) << c.what;
            EXPECT_LE(got[i].left + 40, 200) << c.what;
        }
    }
    // A window narrower than one label has none.
    EXPECT_TRUE(LayTimeLabels({0, 10}, 1, 40, 0, 30, 4).empty());
}
