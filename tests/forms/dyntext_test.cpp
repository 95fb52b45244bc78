// The Dynamic Text form: the text of each presentation, the descriptor that
// picks the number format, date and time of 4-byte times, range colours
// with blinking and acknowledging, drawing, its record and its XML.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "forms/command.h"
#include "forms/commandlist.h"
#include "forms/dyntextctl.h"
#include "items/ctlgeometry.h"
#include "items/xmlout.h"
#include "tests/forms/valueformfixtures.h"

namespace {

// A test sets up the form, paints it through Shown() and compares the text or the recorded calls.
// The status passed with a value carries the range level from bit 3 upwards, which drives the
// colours and the blinking.
class DynTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Dates and times are turned into text in the local time zone. With UTC the expected
        // strings hold on any machine, and tzset makes the C library take the change.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void SetUp() override {
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
        MapYUp(dc, 400);
        text.SetItemRect(CRect(10, 100, 110, 130));
        text.SetChannel(5);
        text.SetAttribute(1);
    }
    // Draws in a full paint and gives the text shown.
    QString Shown() {
        // The record then holds this pass alone, so an empty one proves that nothing was drawn.
        // The pass is a full paint unless a test has changed the drawing mode.
        dc.Clear();
        CItemPainter::DCScope scope(ctx.painter, &dc);
        text.Draw(&dc, nullptr);
        return text.ShownText();
    }
    void EnterEmulation() {
        // The context and the form both have to be told; the range levels are tested with both
        // set.
        ctx.emulating = true;
        text.SetEmulation(true, 0, true);
    }

    ValueContext ctx;
    RecordingDC dc;
    CCtlText text{&ctx};
};

TEST_F(DynTextTest, NumbersFollowTheDescriptorAndTheValueType) {
    // Whole-number output cuts a float towards zero: 2.5 with "d" gives 2, and -1.9 in hexadecimal
    // becomes -1, shown as ffffffff.
    struct Case {
        int8_t presentation;
        const char* descriptor;
        bool integer;
        uint32_t raw;
        const char* shown;
    } cases[] = {
        {CCtlText::kShowNumber, ".2f", false, FloatBits(2.5f), "2.50"},
        {CCtlText::kShowNumber, "d", false, FloatBits(2.5f), "2"},
        {CCtlText::kShowNumber, "g", false, FloatBits(2.5f), "2.5"},
        {CCtlText::kShowNumber, ".1e", false, FloatBits(1500.0f), "1.5e+03"},
        {CCtlText::kShowNumber, ".2f", true, 7, "7"},
        {CCtlText::kShowNumber, "g", true, uint32_t(-3), "-3"},
        // Code 6 and unknown codes show the number.
        {6, "g", false, FloatBits(1.25f), "1.25"},
        {CCtlText::kShowHex, "", false, FloatBits(-1.9f), "ffffffff"},
        {CCtlText::kShowHex, "", true, 255, "ff"},
    };
    for (const Case& c : cases) {
        text.SetPresentation(c.presentation);
        text.SetDescriptor(c.descriptor);
        // The flag decides how the same 32 bits are read. For an integer the decimals of the
        // descriptor do not count, so 7 with ".2f" stays 7.
        text.SetValueFlags(c.integer ? CCtl::kValueInteger : 0);
        text.SetValue(c.raw, 0);
        EXPECT_EQ(Shown(), QLatin1String(c.shown)) << c.descriptor << " " << c.raw;
    }
}

TEST_F(DynTextTest, WithoutAKnownDescriptorTheTextStays) {
    text.SetDescriptor("g");
    text.SetValue(FloatBits(4.0f), 0);
    // A known text is put in place first, so that a text left unchanged can be told from an empty
    // one below.
    ASSERT_EQ(Shown(), u"4");
    // A descriptor that is not in the format list never reaches printf.
    for (const char* hostile : {"%n", "s", "%s%s", "10d", ""}) {
        text.SetDescriptor(hostile);
        EXPECT_STREQ(text.Descriptor(), "") << hostile;
        text.SetValue(FloatBits(9.0f), 0);
        EXPECT_EQ(Shown(), u"4") << hostile;
    }
    // An integer-bound value keeps its text too while there is no descriptor.
    text.SetValueFlags(CCtl::kValueInteger);
    text.SetValue(12, 0);
    EXPECT_EQ(Shown(), u"4");
}

TEST_F(DynTextTest, ARecordedDescriptorOutsideTheListCountsAsNone) {
    text.SetDescriptor(".3f");
    QByteArray bytes = RecordOf(text, FormatOf(FileEncoding::Ansi));
    const qsizetype at = bytes.indexOf(".3f");
    // indexOf gives -1 when the bytes are not found; replacing at that position would test
    // nothing.
    ASSERT_GT(at, 0);
    // Four bytes for four, the three characters and their terminator, so the fields behind keep
    // their places. The record still loads, and the descriptor alone is dropped.
    bytes.replace(at, 4, QByteArray("%s%n", 4));
    CCtlText read(&ctx);
    ReadRecord(read, bytes, FormatOf(FileEncoding::Ansi));
    EXPECT_STREQ(read.Descriptor(), "");
}

TEST_F(DynTextTest, DateAndTimeOfTheReceivedOrTheCurrentTime) {
    text.SetPresentation(CCtlText::kShowDate);
    // Past 2038: the 4 bytes count as unsigned seconds.
    text.SetAttribute(CCtlText::kAttrTime);
    text.SetValue(4102444800u, 0);  // 1 January 2100
    EXPECT_EQ(Shown(), u"01/01/00");
    text.SetPresentation(CCtlText::kShowTime);
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds past midnight.
    text.SetValue(4102444800u + 3723, 0);
    EXPECT_EQ(Shown(), u"01:02:03");

    // Any other attribute: the clock at each value received.
    text.SetAttribute(1);
    // One day and one minute after the start of 1970. The value 12345 delivered next is not taken
    // as a time; its arrival just makes the form note the clock.
    ctx.now = 86400 + 60;
    text.SetValue(12345, 0);
    EXPECT_EQ(text.TimeValue(), 86460u);
    EXPECT_EQ(Shown(), u"00:01:00");
    text.SetPresentation(CCtlText::kShowDate);
    // The noted time outlasts a change of presentation. The month comes first, so this is 2
    // January.
    EXPECT_EQ(Shown(), u"01/02/70");
}

TEST_F(DynTextTest, ChannelTextsFromTheChannelBaseAndEmptyOnFailure) {
    ctx.values.AddChannel(5, QStringLiteral("Pressure"));
    ctx.values.units[5] = QStringLiteral("bar");
    // Coding and value text are kept by channel and attribute, name and units by channel alone.
    ctx.values.codings[{5, 1}] = QStringLiteral("0..10 V");
    ctx.values.texts[{5, 1}] = QStringLiteral("OPEN");
    const struct {
        int8_t presentation;
        const char* shown;
    } cases[] = {{CCtlText::kShowName, "Pressure"},
                 {CCtlText::kShowUnits, "bar"},
                 {CCtlText::kShowCoding, "0..10 V"},
                 {CCtlText::kShowValueText, "OPEN"}};
    for (const auto& c : cases) {
        text.SetPresentation(c.presentation);
        EXPECT_EQ(Shown(), QLatin1String(c.shown));
    }
    text.SetChannel(6);  // unknown to the base
    // The form still shows a text from the first loop, so a failed request has to clear it. A
    // missing descriptor, in contrast, leaves the old text standing.
    for (const auto& c : cases) {
        text.SetPresentation(c.presentation);
        EXPECT_EQ(Shown(), u"") << int(c.presentation);
    }
}

TEST_F(DynTextTest, RangeColoursOffNeverColourNorBlink) {
    text.SetBlinkOn(true);
    EnterEmulation();
    // Level 5 with blinking switched on would blink, but the flag for range colours is not set and
    // takes precedence.
    text.SetValue(FloatBits(1.0f), 5 << 3);
    EXPECT_FALSE(text.IsBlinking());
    EXPECT_FALSE(text.UpdateColors(true));
    EXPECT_EQ(text.TextColor(), text.GetColorIndex(true));
}

TEST_F(DynTextTest, RangeLevelsColourTheText) {
    text.SetFlags(CCtlText::kFlagRangeColors);
    text.SetDescriptor("g");
    EnterEmulation();
    // Level 0 keeps the form's own colour, 1 and 2 take the first range colour, and 3 and 7 take
    // the second. Level 3 arrives as status 24.
    for (const auto& [level, colour] : {std::pair{0, 0}, std::pair{1, 127}, std::pair{2, 127},
                                        std::pair{3, 47}, std::pair{7, 47}}) {
        text.SetValue(FloatBits(1.0f), uint16_t(level << 3));
        Shown();
        const auto outs = CallsOf(dc, "TextOut");
        ASSERT_FALSE(outs.empty());
        EXPECT_EQ(text.TextColor(), colour) << level;
    }
}

TEST_F(DynTextTest, BlinkingStepsEverySixthTickUntilAcknowledged) {
    text.SetFlags(CCtlText::kFlagRangeColors);
    text.SetBlinkOn(true);
    auto commands = std::make_unique<CCommandList>();
    commands->Append(CCommand::Create(kCmdAck));
    text.SetCommands(std::move(commands));
    EnterEmulation();
    const uint16_t background = text.GetColorIndex(false);

    text.SetValue(FloatBits(1.0f), 2 << 3);
    ASSERT_TRUE(text.IsBlinking());
    // Five ticks change nothing and the sixth swaps the background for the blink colour. Another
    // six bring the background back.
    for (int i = 0; i < 5; ++i) text.AnimateTick(nullptr, 0);
    EXPECT_EQ(text.GetColorIndex(false), background);
    text.AnimateTick(nullptr, 0);
    EXPECT_EQ(text.GetColorIndex(false), text.BlinkColor());
    for (int i = 0; i < 6; ++i) text.AnimateTick(nullptr, 0);
    EXPECT_EQ(text.GetColorIndex(false), background);
    // Leaves the form in its blink colour, so that acknowledging has to restore the background and
    // not merely stop the ticking.
    for (int i = 0; i < 6; ++i) text.AnimateTick(nullptr, 0);

    text.Acknowledge(false);
    EXPECT_FALSE(text.IsBlinking());
    EXPECT_EQ(text.GetColorIndex(false), background);
    // The acknowledged level does not blink again; another one does.
    text.SetValue(FloatBits(1.0f), 2 << 3);
    EXPECT_FALSE(text.IsBlinking());
    // The form remembers which level was acknowledged, 2, and not that it was acknowledged at all,
    // so level 4 starts blinking again.
    text.SetValue(FloatBits(1.0f), 4 << 3);
    EXPECT_TRUE(text.IsBlinking());
    // Back at level 0 the blinking ends without an acknowledgement.
    text.SetValue(FloatBits(1.0f), 0);
    EXPECT_FALSE(text.IsBlinking());
    EXPECT_EQ(text.GetColorIndex(false), background);
}

TEST_F(DynTextTest, OnlyABlinkingFormAnimates) {
    std::vector<ItemValueRef> animated;
    text.RegisterAnimation(animated, 0);
    EXPECT_TRUE(animated.empty());
    // Switching blinking on is enough to be registered; no value with a range level has arrived
    // yet.
    text.SetBlinkOn(true);
    text.RegisterAnimation(animated, 0);
    ASSERT_EQ(animated.size(), 1u);
    EXPECT_EQ(animated[0].form, &text);
}

TEST_F(DynTextTest, UprightFormFillsItsBackgroundAndDrawsItsText) {
    text.SetDescriptor("d");
    text.SetValue(FloatBits(42.0f), 0);
    Shown();
    const auto rects = CallsOf(dc, "Rectangle");
    ASSERT_EQ(rects.size(), 1u);
    // The smaller y lowered by one; no outline.
    EXPECT_EQ(rects[0].rect, CRect(10, 99, 110, 130));
    EXPECT_EQ(rects[0].pen.style, PS_NULL);
    const auto outs = CallsOf(dc, "TextOut");
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].text, u"42");

    // A transparent form leaves its background alone.
    text.SetFlags(CCtlText::kFlagTransparent);
    Shown();
    EXPECT_TRUE(CallsOf(dc, "Rectangle").empty());
}

TEST_F(DynTextTest, UpdatePassDrawsOnlyChangedForms) {
    text.SetDescriptor("g");
    text.SetValue(FloatBits(1.0f), 0);
    ctx.painter.SetDrawingMode(2);
    // The value set before counts as a change, so the form draws in the update pass.
    EXPECT_EQ(Shown(), u"1");
    EXPECT_FALSE(dc.Calls().empty());
    // Drawn: no longer changed, so the next update pass draws nothing.
    Shown();
    EXPECT_TRUE(dc.Calls().empty());
    // The same value and status once more are no change, and the form stays unmarked.
    text.SetValue(FloatBits(1.0f), 0);
    Shown();
    EXPECT_TRUE(dc.Calls().empty());
    // The animation pass never draws.
    text.SetValue(FloatBits(3.0f), 0);
    ctx.painter.SetDrawingMode(1);
    Shown();
    EXPECT_TRUE(dc.Calls().empty());
}

TEST_F(DynTextTest, RotatedFormWithAFontThatScalesToNothingDrawsNoText) {
    text.SetDescriptor("g");
    LOGFONT font;
    // Scaled by 0.25 this height comes to -0.5, which leaves no whole unit. A height of 0 would
    // make the font mapper choose a default size, so the text is left out instead.
    font.lfHeight = -2;
    text.SetFont(font);
    // The reference leads into the form's own geometry, so the changes to scale and angle below
    // act on the next paint.
    CCtlGeometry& g = text.EnsureGeometry();
    g.m_scaleY = 0.25f;
    g.m_angle = 0.5f;
    Shown();
    // A turned form fills its background as a polygon, since Rectangle cannot draw at an angle.
    EXPECT_EQ(CallsOf(dc, "Polygon").size(), 1u);
    EXPECT_TRUE(CallsOf(dc, "TextOut").empty());
    g.m_scaleY = 2.0f;
    Shown();
    const auto outs = CallsOf(dc, "TextOut");
    ASSERT_EQ(outs.size(), 1u);
    // The font height follows the vertical scale: -2 times 2.
    EXPECT_EQ(outs[0].font.lfHeight, -4);
    EXPECT_NE(outs[0].font.lfEscapement, 0);
}

TEST_F(DynTextTest, RecordRoundTripsInBothEncodings) {
    // The settings differ from one another, so a field that is skipped or swapped in the record
    // shows up in the comparison.
    text.SetDescriptor(".4e");
    text.SetPresentation(CCtlText::kShowTime);
    text.SetFlags(CCtlText::kFlagRangeColors | CCtlText::kFlagTransparent);
    text.SetRangeColors(3, 4);
    text.SetBlinkOn(true);
    text.SetBlinkColor(9);
    text.SetJustification(2);
    LOGFONT font;
    font.lfHeight = -16;
    font.SetFaceName(QStringLiteral("Arial"));
    text.SetFont(font);
    for (FileEncoding encoding : {FileEncoding::Ansi, FileEncoding::Utf16}) {
        const RecordFormat format = FormatOf(encoding);
        const QByteArray bytes = RecordOf(text, format);
        CCtlText read(&ctx);
        ReadRecord(read, bytes, format);
        EXPECT_EQ(RecordOf(read, format), bytes);
        EXPECT_STREQ(read.Descriptor(), ".4e");
        EXPECT_EQ(read.Font().FaceName(), u"Arial");
        // The UTF-16 form has 36 more bytes of its own (font face and
        // descriptor) and 28 of the text field of every bound form.
        if (encoding == FileEncoding::Utf16) {
            EXPECT_EQ(bytes.size(), RecordOf(text, FormatOf(FileEncoding::Ansi)).size() + 36 + 28);
        }
    }
}

TEST_F(DynTextTest, OlderRecordsHaveNoBlinkAndTopAndBottomAreOrdered) {
    text.SetBlinkOn(true);
    text.SetBlinkColor(9);
    QByteArray bytes = RecordOf(text, FormatOf(FileEncoding::Ansi));
    // A 0x5004 record has no bit mask (after the common part and the
    // binding) and ends before blink on and its colour.
    bytes.remove(30 + 11, 2);
    // The format number passed to the reader has to match these cuts, because it tells which
    // fields to expect.
    bytes.chop(3);
    CCtlText old(&ctx);
    ReadRecord(old, bytes, FormatOf(FileEncoding::Ansi, 0x5004));
    // The record was made with blinking on and colour 9, so off and 25 are the reader's own
    // defaults.
    EXPECT_FALSE(old.BlinkOn());
    EXPECT_EQ(old.BlinkColor(), 25);

    // The top is stored as the larger number here; reading swaps the two, so the rest of the form
    // can count on top being the smaller.
    text.SetItemRect(CRect(10, 130, 110, 100));
    CCtlText swapped(&ctx);
    ReadRecord(swapped, RecordOf(text, FormatOf(FileEncoding::Ansi)), FormatOf(FileEncoding::Ansi));
    EXPECT_EQ(swapped.ItemRect(), CRect(10, 100, 110, 130));
}

TEST_F(DynTextTest, TruncatedRecordIsRefused) {
    const QByteArray bytes = RecordOf(text, FormatOf(FileEncoding::Utf16));
    // The cuts end in different places of the record. A current record that is too short throws,
    // whereas an older one is accepted because its format number announces the missing fields.
    for (qsizetype cut : {1, 3, 40, 100}) {
        CCtlText read(&ctx);
        EXPECT_THROW(
            ReadRecord(read, bytes.left(bytes.size() - cut), FormatOf(FileEncoding::Utf16)),
            ReadError)
            << cut;
    }
}

TEST_F(DynTextTest, XmlGivesIntegerAndFractionOnlyForFixedFormats) {
    const auto xml = [&] {
        // Multiplying by 0x10101 repeats the index in all three colour bytes, so entry 0x7F
        // appears as #7F7F7F whatever the byte order.
        XmlOut out([](uint16_t index) { return COLORREF(index * 0x10101); });
        text.WriteXml(out, 400, false);
        return QString::fromUtf8(out.Data());
    };
    text.SetDescriptor(".3e");
    EXPECT_FALSE(xml().contains(u"INTR"));
    EXPECT_FALSE(xml().contains(u"FRCT"));
    text.SetDescriptor(".3f");
    // The fraction comes from the descriptor, 3 for ".3f" and 0 for "d"; the integer part is 20 in
    // both cases.
    EXPECT_TRUE(xml().contains(u"INTR=\"20\" FRCT=\"3\" "));
    text.SetDescriptor("d");
    EXPECT_TRUE(xml().contains(u"INTR=\"20\" FRCT=\"0\" "));
    EXPECT_TRUE(xml().startsWith(u"<TXTD "));
    EXPECT_TRUE(xml().endsWith(u"/>"));
    EXPECT_FALSE(xml().contains(u"LOC"));
    text.SetFlags(CCtlText::kFlagRangeColors);
    text.SetBlinkOn(true);
    // The range colours are written once their flag is set. 0x19 is 25, the default blink colour.
    EXPECT_TRUE(xml().contains(u"LOC=\"#7F7F7F\" HIC=\"#2F2F2F\" RBLU=\"1\" RBLC=\"#191919\" "));
}

TEST_F(DynTextTest, TakesColoursFontAndTag) {
    for (uint32_t kind = 1; kind <= 20; ++kind) {
        bool supported = false;
        // An unsupported kind is not an error: the call still succeeds and the answer is in the
        // flag, which is reset for each kind.
        ASSERT_EQ(text.SupportsProperty(kind, &supported), S_OK);
        EXPECT_EQ(supported, kind == 1 || kind == 2 || kind == 3 || kind == 12) << kind;
    }
    EXPECT_EQ(text.SupportsProperty(1, nullptr), E_POINTER);
}

}  // namespace
