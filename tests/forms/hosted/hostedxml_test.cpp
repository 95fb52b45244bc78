// The node XML of hosted controls: "TRND" and "ALVW" from fixture settings,
// the colour order they write, and the forms that write nothing.

#include <gtest/gtest.h>

#include "../../blocks/widgettest.h"
#include "forms/hosted/activexctl.h"
#include "forms/hosted/trendbridge.h"
#include "forms/trends/trendctl.h"
#include "forms/trends/trendcurve.h"
#include "items/xmlout.h"
#include "tests/forms/hosted/fakehosted.h"

namespace {

// The expected strings in the first tests take their place from this rectangle: CX is 210 - 10 =
// 200, CY is 300 - 100 = 200, and Y="100" agrees with the 400 handed to the writers less the upper
// edge of 300.
std::unique_ptr<CCtl> PlacedForm() {
    auto form = std::make_unique<CCtl>();
    form->SetItemId(17);
    form->SetItemRect(CRect(10, 300, 210, 100));  // y up: the upper edge is 300
    return form;
}

// Only the options differ between callers. The grid, cursor and axis values are filled in
// regardless, so when GRST, CRSTP or AXE_W is absent from the output, the option bits left it out
// and not a missing value.
TrendControlSettings Settings(uint16_t options) {
    TrendControlSettings s;
    s.points = 600;
    s.timeRange = 10;
    s.hDivisions = 6;
    s.vDivisions = 4;
    s.gridStyle = 2;
    s.gridWidth = 1;
    s.gridColor = 0x00123456;  // blue 0x12, green 0x34, red 0x56
    s.background = 0x00FFEEDD;
    // The negative height comes out as FSZ="12" and the weight of 700 as FBLD="1". The Trends
    // form's test sets no weight and expects no FBLD at all.
    s.font.lfHeight = -12;
    s.font.lfWeight = 700;
    s.font.SetFaceName(QStringLiteral("DejaVu Sans"));
    s.timeUnit = 1;
    s.labelWidth = 8;
    s.decimals = 2;
    s.options = options;
    s.cursorStep = 1.0f;
    s.axisWidth = 50;
    return s;
}

// An empty name leaves out that curve's NAME attribute only: the second curve of the first case
// has no NAME2 but still writes CH2 and the rest. TSCL and PAN are expected as 0 because this
// helper leaves their fields at the defaults.
TrendControlCurve Curve(const QString& name) {
    TrendControlCurve c;
    c.channel = 20;
    c.attribute = 0;
    c.minimum = -10;
    c.maximum = 90;
    c.flags = 0x3;
    c.penStyle = 0;
    c.penWidth = 2;
    c.color = 0x000000FF;  // red
    c.marker = 4;
    c.name = name;
    return c;
}

}  // namespace

TEST(HostedXml, SwapRedBlueExchangesTheOuterBytesAndDropsTheTop) {
    // In the first pair the top byte 0x12 is dropped, 0x34 and 0x78 change places and 0x56 stays
    // in the middle, which gives 0x785634. The third pair has only its green byte left after the
    // top one is gone.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x12345678, 0x785634}, {0x000000FF, 0xFF0000}, {0xFF00FF00, 0x00FF00}, {0, 0}};
    for (const auto& [in, out] : cases) EXPECT_EQ(SwapRedBlue(in), out) << std::hex << in;
}

// The elements are compared as whole strings, so attribute order, spacing and number formats such
// as "-10.000000" are part of what is tested. A new attribute in the writer has to be added to
// these strings too.
TEST(HostedXml, TrendElementFollowsItsOptions) {
    const auto form = PlacedForm();
    struct Case {
        const char* what;
        TrendControlSettings settings;
        std::vector<TrendControlCurve> curves;
        // Tells unread curves from an empty list. False passes a null pointer and NCUR is left
        // out; true with no curves writes NCUR="0".
        bool curvesRead;
        const char* expected;
    } cases[] = {
        {"grid, cursor, name and two curves",
         [] {
             // 0x2 | 0x4 gives TYPE="6". The grid bit 0x2 brings GRST, GRW and FGC, the cursor bit
             // 0x4 brings CRSTP. DGT and FDGT appear with the cursor here and with the axis bit
             // 0x40 in the next case, but not when both are off.
             TrendControlSettings s = Settings(0x2 | 0x4);
             s.hasName = true;
             s.name = QStringLiteral("Temp & level");
             return s;
         }(),
         {Curve(QStringLiteral("T1")), Curve(QString())},
         true,
         "<TRND ID=\"17\" X=\"10\" Y=\"100\" CX=\"200\" CY=\"200\" TYPE=\"6\" NP=\"600\" "
         "TMU=\"1\" TRNG=\"10\" NHM=\"6\" NVM=\"4\" GRST=\"2\" GRW=\"1\" FGC=\"#563412\" "
         "DGT=\"8\" FDGT=\"2\" CRSTP=\"1.000000\" NAME=\"Temp &amp; level\" BKC=\"#DDEEFF\" "
         "FNM=\"DejaVu Sans\" FSZ=\"12\" FBLD=\"1\" NCUR=\"2\" NAME1=\"T1\" CH1=\"20\" "
         "ATTR1=\"0\" VMIN1=\"-10.000000\" VMAX1=\"90.000000\" TSCL1=\"0\" FLG1=\"3\" "
         "LNST1=\"0\" LNW1=\"2\" MRK1=\"4\" PAN1=\"0\" CUC1=\"#FF0000\" CH2=\"20\" ATTR2=\"0\" "
         "VMIN2=\"-10.000000\" VMAX2=\"90.000000\" TSCL2=\"0\" FLG2=\"3\" LNST2=\"0\" "
         "LNW2=\"2\" MRK2=\"4\" PAN2=\"0\" CUC2=\"#FF0000\" />"},
        {"axis only, no grid, no name, curves unread",
         Settings(0x40),
         {},
         false,
         "<TRND ID=\"17\" X=\"10\" Y=\"100\" CX=\"200\" CY=\"200\" TYPE=\"64\" NP=\"600\" "
         "TMU=\"1\" TRNG=\"10\" NHM=\"6\" NVM=\"4\" AXE_W=\"50\" DGT=\"8\" FDGT=\"2\" "
         "BKC=\"#DDEEFF\" FNM=\"DejaVu Sans\" FSZ=\"12\" FBLD=\"1\" />"},
        {"neither axis nor cursor",
         Settings(0),
         {},
         true,
         "<TRND ID=\"17\" X=\"10\" Y=\"100\" CX=\"200\" CY=\"200\" TYPE=\"0\" NP=\"600\" "
         "TMU=\"1\" TRNG=\"10\" NHM=\"6\" NVM=\"4\" BKC=\"#DDEEFF\" FNM=\"DejaVu Sans\" "
         "FSZ=\"12\" FBLD=\"1\" NCUR=\"0\" />"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmlOut out;
        WriteTrendXml(out, 400, *form, c.settings, c.curvesRead ? &c.curves : nullptr);
        EXPECT_EQ(out.Data().toStdString(), std::string(c.expected));
    }
}

TEST(HostedXml, AlarmViewerElementListsItsFilters) {
    const auto form = PlacedForm();
    // Clearing the show bit is what brings SV="0" into the element; the form at the end of this
    // test keeps its state and writes no SV.
    form->SetState(form->State() & ~CSkvItem::kStateShow);
    AlarmViewerGeneral general;
    // Wider than 16 bits on purpose: only the low word is written, 0x2345, which is 9029 in
    // decimal.
    general.flags = 0x12345;
    AlarmFilterRec first;
    first.options = 3;
    SetRecordText(first.filterName, QStringLiteral("Boiler <1>"));
    first.flags = AlarmFilterRec::kFrom;
    // 2024-01-02 03:04:05 as a FILETIME.
    first.from = (uint64_t(1704164645) + 11644473600ull) * 10000000ull;
    SetRecordText(first.namePattern, QStringLiteral("B*"));
    first.lowSeverity = 1;
    first.highSeverity = 9;
    AlarmFilterRec second;  // no times, no texts
    // Without the from flag no FLT_T0 is expected for this filter, and the empty texts are left
    // out as well, while its flags and severities are still written as 0.
    second.flags = 0;
    const std::vector<AlarmFilterRec> filters = {first, second};
    XmlOut out;
    WriteAlarmViewerXml(out, 400, *form, &general, &filters);
    // The time is filled in by calling FilterTimeSeconds, because the seconds depend on the time
    // zone of the machine that runs the test. The call alone would prove nothing about the value,
    // so it is checked against QDateTime below.
    const std::string expected =
        "<ALVW ID=\"17\" X=\"10\" Y=\"100\" CX=\"200\" CY=\"200\" SV=\"0\" FLG=\"9029\" CNT=\"2\" "
        "FLG1=\"3\" FLT_NAME1=\"Boiler &lt;1&gt;\" FLT_FLG1=\"2\" FLT_T01=\"" +
        std::to_string(FilterTimeSeconds(first.from)) +
        "\" NAME_PAT1=\"B*\" LO_SV1=\"1\" HI_SV1=\"9\" FLG2=\"0\" FLT_FLG2=\"0\" LO_SV2=\"0\" "
        "HI_SV2=\"0\" />";
    EXPECT_EQ(out.Data().toStdString(), expected);
    // The time's fields read as local time.
    const QDateTime local(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    EXPECT_EQ(FilterTimeSeconds(first.from), local.toSecsSinceEpoch());

    // Settings that could not be read leave their attributes out.
    XmlOut bare;
    WriteAlarmViewerXml(bare, 400, *PlacedForm(), nullptr, nullptr);
    EXPECT_EQ(bare.Data().toStdString(),
              std::string("<ALVW ID=\"17\" X=\"10\" Y=\"100\" CX=\"200\" CY=\"200\" />"));
}

// Two different cases must both give no output at all, not even an empty element: a control that
// exists but is neither a trend nor an alarm viewer, and forms whose control could not be created.
TEST(HostedXml, OnlyTrendControlsAndAlarmViewersWriteAnElement) {
    EnsureApp();
    RegisterHostedForms();
    FakeHostedContext ctx;
    const CLSID classes[] = {testcomponent::FormKeptClsid(), ProfileTrendClsid(),
                             UniversalTrendClsid(), AlarmViewerClsid()};
    for (const CLSID& clsid : classes) {
        CActiveXCtl form(&ctx);
        form.SetClassId(clsid);
        form.CreateControl();  // only the test's own class is there
        XmlOut out;
        form.WriteXml(out, 400, true);
        EXPECT_TRUE(out.Data().isEmpty()) << clsid.ToString().toStdString();
    }
}

// The Trends form's element is the trend control's, written from the form
// by the bridge's mapping: no temporary control, no message.
TEST(HostedXml, ATrendsFormWritesTheTrendControlsElementFromItsOwnSettings) {
    RegisterHostedForms();
    CTrendCtl trend;
    trend.SetItemId(9);
    trend.SetItemRect(CRect(10, 300, 210, 100));
    trend.SetColorIndex(true, 1, false);   // grid
    trend.SetColorIndex(false, 2, false);  // background
    trend.SetBufferLength(500);
    trend.SetRange(30);
    trend.SetRangeUnit(0);
    // The expected TYPE="130" is the grid bit 0x2 plus 0x80; the bridge bit set here must not
    // reach the element.
    trend.SetOptions(CTrendCtl::kOptGrid | CTrendCtl::kOptBridge);
    trend.SetGridStyle(2);
    trend.SetLabelWidth(5);
    trend.SetDecimals(1);
    LOGFONT font;
    font.lfHeight = -10;
    font.SetFaceName(QStringLiteral("DejaVu Sans"));
    trend.SetWindowFont(font);
    for (const char16_t* name : {u"Level", u""}) {
        auto curve = std::make_unique<CTrendCurve>();
        curve->sourceId = 2;
        curve->channel = 20;
        curve->low = 0;
        curve->high = 90;
        curve->penWidth = 1;
        // A palette index and not a colour: entry 3 of the palette below is RGB(0xC0, 0, 0), hence
        // CUC1="#C00000". The grid and background indices 1 and 2 are resolved the same way.
        curve->colour = 3;
        // The named curve gets 0 and is expected as FLG1="2", the unnamed one gets 1 and is
        // expected as FLG2="3".
        curve->valueFlags = name[0] ? 0 : 1;
        curve->SetName(QString::fromUtf16(name));
        trend.Curves().push_back(std::move(curve));
    }
    trend.BuildScales();
    const COLORREF palette[] = {0, RGB(0x10, 0x20, 0x30), RGB(0xFF, 0xFF, 0xFF), RGB(0xC0, 0, 0)};
    // The lambda holds the palette by reference, so the array must outlive the writer. An index
    // past the four entries gives black instead of reading beyond the array.
    XmlOut out([&palette](uint16_t i) { return i < 4 ? palette[i] : COLORREF(0); });
    trend.WriteXml(out, 400, true);
    const std::string xml = out.Data().toStdString();
    // Bridge bit cleared, shown at start: 0x80 set.
    EXPECT_EQ(
        xml.rfind("<TRND ID=\"9\" X=\"10\" Y=\"100\" CX=\"200\" CY=\"200\" TYPE=\"130\" NP=\"500\" "
                  "TMU=\"0\" TRNG=\"30\" ",
                  0),
        0u)
        << xml;
    EXPECT_NE(xml.find("GRST=\"2\" GRW=\"1\" FGC=\"#102030\" "), std::string::npos) << xml;
    // NCUR directly after FSZ also shows that no FBLD was written, as the font was given no
    // weight.
    EXPECT_NE(xml.find("BKC=\"#FFFFFF\" FNM=\"DejaVu Sans\" FSZ=\"10\" NCUR=\"2\" NAME1=\"Level\" "
                       "CH1=\"20\""),
              std::string::npos)
        << xml;
    // Without window text no "NAME"; the unnamed curve has no "NAME2".
    EXPECT_EQ(xml.find(" NAME=\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("NAME2="), std::string::npos) << xml;
    EXPECT_NE(xml.find("FLG1=\"2\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("FLG2=\"3\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("CUC1=\"#C00000\""), std::string::npos) << xml;
}
