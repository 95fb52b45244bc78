// The trend blocks without their windows: the curves list's duplicate
// rule, the curve dialog's limits, and the settings page's period check.

#include <gtest/gtest.h>

#include "blocks/trends/trendcurvesblock.h"
#include "blocks/trends/trendsettingsblock.h"
#include "forms/trends/trendctl.h"

namespace {

// Sets only what identifies and colours a curve; its range keeps the type's defaults unless a test
// sets low and high itself.
CTrendCurve Curve(uint16_t channel, uint16_t attribute, uint16_t colour = 12) {
    CTrendCurve c;
    c.channel = channel;
    c.attribute = attribute;
    c.colour = colour;
    return c;
}

}  // namespace

TEST(TrendCurveList, AChannelAttributeIsInTheListOnce) {
    CTrendCurveList list;
    EXPECT_TRUE(list.Add(Curve(20, 0)));
    EXPECT_TRUE(list.Add(Curve(20, 26)));  // another attribute of the channel
    EXPECT_TRUE(list.Add(Curve(10, 0)));
    // Only the colour differs from the first entry, so this shows that colour plays no part in the
    // duplicate rule: channel and attribute alone decide.
    EXPECT_FALSE(list.Add(Curve(20, 0, 47)));
    ASSERT_EQ(list.Items().size(), 3u);
    EXPECT_EQ(list.FindCurve(10, 0), 2);
    EXPECT_EQ(list.FindCurve(10, 1), -1);
    // Edited onto another curve's channel attribute, a curve keeps its own
    // binding but takes the rest.
    CTrendCurve onto = Curve(20, 0, 47);
    onto.low = -5;
    onto.high = 5;
    // The clash with entry 0 is no failure: Edit still returns true, and only channel and
    // attribute stay at 10 and 0.
    EXPECT_TRUE(list.Edit(2, onto));
    const CTrendCurve& edited = *list.Items()[2];
    EXPECT_EQ(edited.channel, 10);
    EXPECT_EQ(edited.attribute, 0);
    EXPECT_EQ(edited.colour, 47);
    EXPECT_EQ(edited.high, 5.0f);
    // Onto a free one it moves.
    EXPECT_TRUE(list.Edit(2, Curve(30, 0)));
    EXPECT_EQ(list.Items()[2]->channel, 30);
    EXPECT_TRUE(list.Remove(0));
    // Two curves are left after the removal, so index 5 is past the end and must be refused
    // without changing the list.
    EXPECT_FALSE(list.Remove(5));
    EXPECT_EQ(list.Items().size(), 2u);
}

TEST(TrendCurveList, ApplyingGivesEveryCurveARingOfTheBufferLength) {
    CTrendCurveList list;
    for (uint16_t c : {1, 2, 3}) list.Add(Curve(c, 0));
    CTrendCtl trend;
    trend.ResetBuffers();
    trend.TakeSample(1000, {});
    // One sample was taken before the curves arrive. Afterwards no sample may be found, and each
    // curve's ring has 500 places even though nothing has been recorded for it.
    list.ApplyToTrend(trend, true);
    ASSERT_EQ(trend.Curves().size(), 3u);
    for (const auto& c : trend.Curves()) EXPECT_EQ(c->samples.size(), 500u);
    EXPECT_EQ(trend.FindSample(0), CTrendCtl::kNoSample);
}

TEST(TrendCurveDlg, LimitsAreReadAsScanfReadsThem) {
    struct Case {
        const char* yMin;
        const char* yMax;
        bool accepted;
        float low, high;
    };
    // An empty maximum means the minimum plus 100, so 20 gives 120. Reading stops at the first
    // character that doesn't fit: "1.5e1x" is 15 and "1e2,5" is 100, while "abc" as a minimum
    // counts as 0. The maximum must be above the minimum, so -3 with -3 is refused, and 1e39 is
    // too large for a float.
    for (const Case c :
         {Case{"20", "", true, 20, 120}, Case{"", "", true, 0, 100}, Case{"20", "10", false, 0, 0},
          Case{"1.5e1x", "1e2,5", true, 15, 100}, Case{"abc", "50", true, 0, 50},
          Case{"-3", "-3", false, 0, 0}, Case{"0", "1e39", false, 0, 0}}) {
        SCOPED_TRACE(std::string(c.yMin) + " .. " + c.yMax);
        CTrendCurveDlgState s;
        // One object and one channel, both selected, so that the limits are the only thing left
        // for Accept to refuse.
        s.objects.resize(1);
        s.objects[0].number = 2;
        s.channels.resize(1);
        s.channels[0].channel = 20;
        s.object = s.channel = 0;
        s.yMin = QString::fromLatin1(c.yMin);
        s.yMax = QString::fromLatin1(c.yMax);
        EXPECT_EQ(s.Accept(), c.accepted);
        EXPECT_EQ(s.RefusedLimits(), !c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(s.curve.low, c.low);
        EXPECT_EQ(s.curve.high, c.high);
        EXPECT_EQ(s.curve.channel, 20);
        EXPECT_EQ(s.curve.sourceId, 2);
    }
    // Leading blanks are skipped and an exponent without digits is dropped, leaving 2. A lone
    // point has no digit at all and yields no value.
    EXPECT_EQ(ParseCurveLimit(QStringLiteral(" 2e")), 2.0);
    EXPECT_EQ(ParseCurveLimit(QStringLiteral("-.5")), -0.5);
    EXPECT_FALSE(ParseCurveLimit(QStringLiteral(".")).has_value());
    // Without a channel the dialog ends as cancelled, not for its limits.
    CTrendCurveDlgState none;
    EXPECT_FALSE(none.Accept());
    EXPECT_FALSE(none.RefusedLimits());
}

TEST(TrendCurveDlg, TraceScaleTakesAnAnalogueChannelsLimits) {
    CTrendCurveDlgState s;
    s.channels.resize(2);
    s.channels[0].minimum = -50;
    s.channels[0].maximum = 150;
    s.channels[1].flags = 1;  // discrete
    s.channel = 0;
    s.SetTrace(true);
    EXPECT_TRUE(s.trace);
    EXPECT_EQ(s.yMin, QStringLiteral("-50"));
    EXPECT_EQ(s.yMax, QStringLiteral("150"));
    s.channel = 1;
    EXPECT_FALSE(s.TraceAllowed());
    // Trace is still on from the first channel, so asking for it on a discrete channel has to
    // switch it off, not just leave it alone.
    s.SetTrace(true);
    EXPECT_FALSE(s.trace);
}

TEST(TrendPeriodCheck, PeriodRangeAndDivisionsStayConsistent) {
    struct Case {
        int period, range, divisions, unit;
        int wantPeriod, wantPeriodMax, wantDivisions, wantDivisionsMax, wantRange;
    };
    // With unit 0 the range is in seconds, with 1 in minutes. 60 s in 5 divisions gives 12 s each:
    // the period may reach 11, and 20 becomes 6, not 11. The most divisions is half the range but
    // at least 2, so 3 s cuts 5 divisions to 2, leaving 1 s each and a period of 1. In the 2 min
    // case the count stays 5 although the maximum reported is 2.
    for (const Case c : {
             Case{20, 60, 5, 0, 6, 11, 5, 30, 60},      // 12 s divisions
             Case{5, 60, 10, 1, 5, 32767, 10, 30, 60},  // 60 min: 2 .. 30 divisions
             Case{5, 2, 5, 1, 5, 32767, 5, 2, 2},       // 2 min: only 2 .. 2
             Case{1, 3, 5, 0, 1, 1, 2, 2, 3},           // 3 s with 5 divisions
             Case{1, 1, 5, 0, 1, 1, 2, 2, 2},           // a range below 2 is 2
         }) {
        SCOPED_TRACE(std::to_string(c.period) + "/" + std::to_string(c.range) + "/" +
                     std::to_string(c.divisions) + "/" + std::to_string(c.unit));
        TrendPeriodCheck k;
        k.period = c.period;
        k.range = c.range;
        k.divisions = c.divisions;
        k.unit = c.unit;
        CheckTrendPeriod(k);
        EXPECT_EQ(k.period, c.wantPeriod);
        EXPECT_EQ(k.periodMax, c.wantPeriodMax);
        EXPECT_EQ(k.divisions, c.wantDivisions);
        EXPECT_EQ(k.divisionsMax, c.wantDivisionsMax);
        EXPECT_EQ(k.range, c.wantRange);
    }
    // A period that is no number leaves everything.
    TrendPeriodCheck invalid;
    invalid.period = 99;
    // Both flags are needed to describe the state: the field was edited, and its text was no
    // number.
    invalid.periodChanged = invalid.periodInvalid = true;
    CheckTrendPeriod(invalid);
    EXPECT_EQ(invalid.period, 99);
}
