// The Devices form: the levels of marks and their numbers, the range strip,
// the slider and dragging it in emulation, values by channel attribute, the
// property table, its record and its XML.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "forms/devicesctl.h"
#include "items/propertylist.h"
#include "items/xmlout.h"
#include "tests/forms/valueformfixtures.h"

namespace {

constexpr WindowId kView = 5;
constexpr uint16_t kChannel = 4;
constexpr uint16_t kSliderChannel = 9;

// A test changes the device, lets it paint into a recording DC and reads the result back from the
// recorded calls. Channel values reach the device in two ways: it loads them from ctx.values, or
// ctx.Deliver hands it a single new value.
class DevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Marks and bands are recorded in a full repaint only; in the update mode Draw merely asks
        // for invalidations.
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
        ctx.windows[kView] = WindowKind::ScreenView;
        ctx.activeView = kView;
        CPalette palette;
        // Palette entry i is a red of strength i, so the red part of a recorded brush gives back
        // the palette index that the device chose.
        for (int i = 0; i < 256; ++i) palette.colors.push_back(RGB(i, 0, 0));
        dc.SelectPalette(std::make_shared<CPalette>(palette));
        MapYUp(dc, 400);
        ctx.values.AddChannel(kChannel, QStringLiteral("Flow"));
        ctx.values.AddChannel(kSliderChannel, QStringLiteral("Setpoint"));
        device.SetChannel(kChannel);
        device.SetAttribute(1);
        // Both ends of the scale are constants here, 0 and 100 by default, so the marks do not
        // depend on channel values until a test turns a binding on.
        device.BoundMarks()[0].useBind = 0;
        device.BoundMarks()[1].useBind = 0;
        device.SetItemRect(CRect(0, 0, 60, 220));
        device.SetOwnerWnd(kView);
    }
    void Draw() {
        // Earlier calls are dropped first, so counts taken afterwards belong to one pass.
        dc.Clear();
        CItemPainter::DCScope scope(ctx.painter, &dc);
        device.Draw(&dc, nullptr);
    }
    // Mark lines by their length (across a vertical axis).
    std::map<int, int> MarksByLength() {
        // Lines whose two points share a y are the marks; anything drawn along the vertical axis
        // is left out. A horizontal scale needs the opposite test, on equal x.
        std::map<int, int> out;
        for (const DrawCall& c : CallsOf(dc, "LineTo"))
            if (c.points[0].y == c.points[1].y) ++out[std::abs(c.points[1].x - c.points[0].x)];
        return out;
    }
    std::vector<QString> Labels() {
        std::vector<QString> out;
        for (const DrawCall& c : CallsOf(dc, "TextOut")) out.push_back(c.text);
        return out;
    }

    ValueContext ctx;
    RecordingDC dc;
    CDeviceCtl device{&ctx};
};

// On 0 to 100, steps of 2 give 51 places. Level 1 takes 6 of them (0, 20, up to 100) and level 2
// takes 5 (10, 30, up to 90), which leaves 40 short marks: a place belongs to the coarsest level
// that reaches it.
TEST_F(DevicesTest, ThreeLevelsOfMarksOverTheDefaultScale) {
    device.SetFlags(CDeviceCtl::kFlagVertical);
    Draw();
    // Every 20 (level 1), the 10s between (level 2), every 2 else (level 3).
    EXPECT_EQ(MarksByLength(), (std::map<int, int>{{4, 40}, {7, 5}, {12, 6}}));
    const std::vector<QString> labels = Labels();
    // Levels 1 and 2 carry numbers, 6 + 5, and level 3 has none. A number is padded on the left to
    // 4 characters with one decimal, so 0 gains a space, while 100.0 is longer than that and is
    // not cut.
    ASSERT_EQ(labels.size(), 11u);
    EXPECT_EQ(labels.front(), u" 0.0");
    EXPECT_EQ(labels[1], u"10.0");
    EXPECT_EQ(labels.back(), u"100.0");
    // The first and last marks sit on the axis ends.
    const auto lines = CallsOf(dc, "LineTo");
    EXPECT_EQ(device.AxisPoints()[1], CPoint(59, 7));
    EXPECT_EQ(device.AxisPoints()[2], CPoint(59, 213));

    // Without level 2 the third level still divides level 1.
    device.Levels()[1].used = 0;
    Draw();
    // Level 3 cuts the interval above it into five parts. With level 2 that interval was 10 and
    // the step 2; now it is 20 and the step 4, giving 26 places, less the 6 of level 1.
    EXPECT_EQ(MarksByLength(), (std::map<int, int>{{4, 20}, {12, 6}}));
    // A partition of 0 draws no marks.
    device.Levels()[0].partition = 0;
    Draw();
    // Level 3 is still in use but disappears too, as it has no intervals of level 1 left to
    // divide.
    EXPECT_TRUE(MarksByLength().empty());
}

TEST_F(DevicesTest, HorizontalScaleTurnsItsNumbers) {
    device.SetFlags(0);
    // A margin of 7 at both ends leaves an axis of 200, from 7 to 207.
    device.SetItemRect(CRect(0, 0, 214, 60));
    device.UpdateSliderScale();
    Draw();
    // Marks across a horizontal axis, from its start to its end.
    int marks = 0;
    // The comparison adds 0 or 1, so this counts the vertical lines. All three levels together
    // give the 51 places of a step of 2.
    for (const DrawCall& c : CallsOf(dc, "LineTo")) marks += c.points[0].x == c.points[1].x;
    EXPECT_EQ(marks, 51);
    EXPECT_EQ(device.AxisPoints()[1], CPoint(7, 1));
    EXPECT_EQ(device.AxisPoints()[2], CPoint(207, 1));
    const auto outs = CallsOf(dc, "TextOut");
    ASSERT_FALSE(outs.empty());
    // Escapement is in tenths of a degree: 900 is a quarter turn, and the 2700 expected below is
    // three quarters.
    EXPECT_EQ(outs[0].font.lfEscapement, 900);
    EXPECT_EQ(outs[0].font.lfWeight, FW_BOLD);
    // Stored upside down, the numbers turn the other way.
    device.SetItemRect(CRect(0, 60, 214, 0));
    Draw();
    EXPECT_EQ(CallsOf(dc, "TextOut")[0].font.lfEscapement, 2700);
}

TEST_F(DevicesTest, MarksAndLabelsStayBounded) {
    device.SetFlags(CDeviceCtl::kFlagVertical);
    for (DeviceMarkLevel& level : device.Levels()) {
        // Three nested levels of 255 parts would ask for over 16 million marks, so the number has
        // to be capped before drawing.
        level.partition = 255;
        level.numbers = 0;
    }
    Draw();
    int marks = 0;
    for (const auto& [length, count] : MarksByLength()) marks += count;
    // One mark more than the cap is allowed, since n intervals have n + 1 ends. The lower bound
    // shows that the cap thins the marks out without dropping the scale.
    EXPECT_LE(marks, CDeviceCtl::kMaxMarks + 1);
    EXPECT_GT(marks, 200);

    // A label is at most 20 wide with at most 20 decimals, whatever is stored.
    device.Levels() = {};
    device.Levels()[0] = {1, 1, 12, 1, 0, 14, 255, 255};
    device.Levels()[1].used = 0;
    device.Levels()[2].used = 0;
    Draw();
    const std::vector<QString> labels = Labels();
    // A single interval has two ends, so there is one label at 0 and one at 100.
    ASSERT_EQ(labels.size(), 2u);
    // The text has 22 characters, "0." and 20 decimals. The width is a minimum for padding, so it
    // does not shorten the number.
    EXPECT_EQ(labels[0], u"0.00000000000000000000");
}

TEST_F(DevicesTest, RangeStripShowsTheBandsInOrder) {
    device.SetFlags(CDeviceCtl::kFlagVertical | CDeviceCtl::kFlagRangeCheck);
    // Listed by rising value. The odd attributes are the lower limits and the even ones the upper
    // limits; six limits between the ends of the axis make seven bands.
    const std::pair<uint8_t, float> limits[] = {{27, 10}, {29, 20}, {31, 30},
                                                {30, 70}, {28, 80}, {26, 90}};
    for (const auto& [attribute, value] : limits)
        ctx.values.channels[kChannel].values[attribute] = FloatBits(value);
    Draw();
    const auto fills = CallsOf(dc, "FillRect");
    ASSERT_EQ(fills.size(), 8u);  // the background, then seven bands
    std::vector<int> colours;
    for (size_t i = 1; i < fills.size(); ++i) colours.push_back(GetRValue(fills[i].brush.color));
    // The colours mirror around the middle band, 0: next to it lies 127, then 47, and 27 is
    // outermost.
    EXPECT_EQ(colours, (std::vector<int>{27, 47, 127, 0, 127, 47, 27}));
    // The bands tile the strip from the axis start to its end.
    EXPECT_EQ(fills[1].rect.top, device.AxisPoints()[1].y);
    for (size_t i = 2; i < fills.size(); ++i)
        EXPECT_EQ(fills[i].rect.top, fills[i - 1].rect.bottom);
    EXPECT_EQ(fills.back().rect.bottom, device.AxisPoints()[2].y);
}

TEST_F(DevicesTest, SliderStaysOnTheAxis) {
    device.SetFlags(CDeviceCtl::kFlagVertical | CDeviceCtl::kFlagSliderShown);
    device.SetItemRect(CRect(0, 0, 60, 214));  // an axis of 200: two units per value unit
    device.UpdateSliderScale();
    // The second number is the index of the axis point where the slider must stop: 150 is above
    // the maximum of 100 and ends at point 2, -20 is below the minimum and ends at point 1.
    for (const auto& [value, end] : {std::pair{150.0f, 2}, std::pair{-20.0f, 1}}) {
        device.SetValue(FloatBits(value), 0);
        Draw();
        const CRect slider = device.SliderRect();
        EXPECT_EQ(slider.top + slider.Height() / 2, device.AxisPoints()[size_t(end)].y) << value;
        // The slider extends half its size to both sides of its centre in whole units, so an odd
        // size loses one: 13 would give 12.
        EXPECT_EQ(slider.Height(), device.SliderSize() / 2 * 2);
        EXPECT_EQ(slider.right, 60);  // out to the far edge
    }
}

TEST_F(DevicesTest, SliderSizeIsKeptWithinTheForm) {
    device.SetItemRect(CRect(0, 0, 30, 200));
    // SetProperty receives no value directly; it fetches the item through GetData, which this stub
    // answers with whatever the test put in.
    struct Source : IPropertySource {
        PropertyItem item;
        HRESULT GetData(PropertyItem& out) override {
            out = item;
            return S_OK;
        }
    } source;
    source.item.propertyId = 153;
    // 40 does not fit a form 30 wide and becomes half that width, 15. 20 fits and stays, and 0 is
    // raised to 1 so that the slider does not vanish.
    for (const auto& [asked, kept] : {std::pair{40, 15}, std::pair{20, 20}, std::pair{0, 1}}) {
        source.item.value = uint32_t(asked);
        EXPECT_EQ(device.SetProperty(&source), S_OK);
        EXPECT_EQ(device.SliderSize(), kept) << asked;
    }
}

TEST_F(DevicesTest, DraggingAControllingSliderWritesItsChannel) {
    device.SetFlags(CDeviceCtl::kFlagVertical | CDeviceCtl::kFlagSliderShown |
                    CDeviceCtl::kFlagSliderControls);
    device.SliderBinding() = {0, kSliderChannel, 2};
    ctx.values.channels[kSliderChannel].values[2] = FloatBits(50.0f);
    // Fetches the slider's current value from its own channel, 9, and not from the channel of the
    // device.
    device.LoadMarks();
    EXPECT_EQ(device.SliderValue(), 50.0f);
    Draw();
    const CRect slider = device.SliderRect();
    const int x = slider.left + 2, y = slider.top + 2;

    // Outside emulation the slider is not dragged.
    EXPECT_FALSE(device.OnLButtonDown(kView, x, y, nullptr, 0));
    ctx.emulating = true;
    EXPECT_EQ(device.HitTest(x, y, true, nullptr), &device);
    // The same height but left of the slider: the rest of the form does not react to the mouse in
    // emulation.
    EXPECT_EQ(device.HitTest(5, y, true, nullptr), nullptr);
    ASSERT_TRUE(device.OnLButtonDown(kView, x, y, nullptr, 0));
    EXPECT_TRUE(device.IsDragging());
    // The drag position is measured from this point. An offset of 103 at a scale of 2.06 units per
    // value unit, for instance, stands for 50.
    const int y0 = device.AxisPoints()[0].y;
    EXPECT_TRUE(device.OnMouseDrag(x, y0 + 103));
    // Pressing the button and moving once make a single write together.
    ASSERT_EQ(ctx.values.writes.size(), 1u);
    EXPECT_EQ(ctx.values.writes[0].channel, kSliderChannel);
    EXPECT_EQ(ctx.values.writes[0].attribute, 2);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(ctx.values.writes[0].raw), 103.0f / device.SliderScale());
    // Values from the channel wait while the operator drags.
    ctx.Deliver(device, kSliderChannel, 2, FloatBits(5.0f));
    EXPECT_NE(device.SliderValue(), 5.0f);
    device.EndMouseDrag();
    EXPECT_FALSE(device.IsDragging());
    // The value is delivered a second time because the one sent during the drag was not taken
    // over.
    ctx.Deliver(device, kSliderChannel, 2, FloatBits(5.0f));
    EXPECT_EQ(device.SliderValue(), 5.0f);

    // An integer channel takes the rounded position.
    ctx.values.AddChannel(kSliderChannel, QStringLiteral("Steps"), 1);
    // The slider has moved since the first press, so its rectangle is asked for again.
    ASSERT_TRUE(device.OnLButtonDown(kView, device.SliderRect().left + 1,
                                     device.SliderRect().top + 1, nullptr, 0));
    device.OnMouseDrag(x, y0 + 2 * 103);
    // For an integer channel raw holds the number itself and not float bits, so it is read back
    // with a plain conversion.
    EXPECT_EQ(int32_t(ctx.values.writes.back().raw),
              RoundToInt(2 * 103.0 / double(device.SliderScale())));
}

TEST_F(DevicesTest, ValuesGoToTheirPartsAndAskForThoseRepaints) {
    device.SetFlags(CDeviceCtl::kFlagVertical | CDeviceCtl::kFlagRangeCheck |
                    CDeviceCtl::kFlagSliderShown);
    // The maximum now follows attribute 26, while the minimum keeps its constant. This is why the
    // 200 delivered below is taken and the -5 for attribute 27 is ignored.
    device.BoundMarks()[1].useBind = 1;
    ctx.Deliver(device, kChannel, 28, FloatBits(80.0f));
    EXPECT_EQ(device.LimitValue(28), 80.0f);
    EXPECT_EQ(device.ChangedParts(), CDeviceCtl::kPartLimitValues);
    ctx.Deliver(device, kChannel, 26, FloatBits(200.0f));
    EXPECT_EQ(device.Maximum(), 200.0f);
    ctx.Deliver(device, kChannel, 27, FloatBits(-5.0f));  // the minimum is a constant
    EXPECT_EQ(device.Minimum(), 0.0f);
    ctx.Deliver(device, kChannel, 1, FloatBits(42.0f));
    // The parts add up over several deliveries until a full paint, so a later value does not lose
    // an earlier request.
    EXPECT_EQ(device.ChangedParts(),
              CDeviceCtl::kPartLimitValues | CDeviceCtl::kPartLimits | CDeviceCtl::kPartValue);
    EXPECT_TRUE(device.State() & CSkvItem::kStateChanged);

    // The update pass only asks for the parts; the full paint clears them.
    ctx.painter.SetDrawingMode(2);
    ctx.invalidations.clear();
    Draw();
    EXPECT_TRUE(dc.Calls().empty());
    // One request for each changed part: limit values, scale limits and value.
    EXPECT_EQ(ctx.invalidations.size(), 3u);
    ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
    Draw();
    EXPECT_EQ(device.ChangedParts(), 0);
}

TEST_F(DevicesTest, BindingsOfEveryPart) {
    device.SetFlags(CDeviceCtl::kFlagRangeCheck | CDeviceCtl::kFlagSliderControls);
    device.BoundMarks()[0].useBind = 1;
    device.SliderBinding() = {0, kSliderChannel, 3};
    int count = 0, apart = 0;
    device.CountBindings(count, apart);
    // The device's own value, the bound minimum, the slider and the four limits 28 to 31. The
    // maximum is still a constant, so attribute 26 is missing.
    EXPECT_EQ(count, 1 + 1 + 1 + 4);
    std::vector<BindingGroup> groups;
    int used = 0;
    device.CollectBindingGroups(groups, used, true, nullptr);
    ASSERT_EQ(used, 7);
    std::vector<std::pair<int, int>> keys;
    for (int i = 0; i < used; ++i)
        keys.emplace_back(groups[size_t(i)].channel, groups[size_t(i)].attribute);
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{
                        {4, 1}, {4, 27}, {9, 3}, {4, 28}, {4, 29}, {4, 30}, {4, 31}}));
}

TEST_F(DevicesTest, ANewBindingTakesTheSliderAlongAndLoadsTheLimits) {
    // The slider shares the device's channel but not its attribute. The channel alone decides
    // whether it moves along with a new binding.
    device.SliderBinding() = {0, kChannel, 2};
    device.BoundMarks()[1].useBind = 1;
    ctx.values.AddChannel(12, QStringLiteral("Other"));
    ctx.values.channels[12].values[26] = FloatBits(250.0f);
    device.SetBinding({0, 12, 1, 0}, false);
    EXPECT_EQ(device.SliderBinding().channel, 12u);
    EXPECT_EQ(device.Maximum(), 250.0f);
    // A slider bound elsewhere stays there.
    device.SliderBinding().channel = kSliderChannel;
    device.SetBinding({0, kChannel, 1, 0}, false);
    EXPECT_EQ(device.SliderBinding().channel, kSliderChannel);
}

TEST_F(DevicesTest, PropertyTableGroupsItsItems) {
    std::vector<PropertyItem> table;
    ASSERT_EQ(device.GetPropertyTable(&table), S_OK);
    ASSERT_EQ(table.size(), size_t(CDeviceCtl::kPropertyCount));
    const std::vector<int> first = {174, 100, 2, 102, 103, 104, 106, 107, 108, 109, 110, 117};
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(table[i].propertyId, first[i]) << i;
    EXPECT_EQ(table.back().propertyId, 158);
    std::map<int, int> children;
    // Children are counted over the whole table before any group is checked, so the check does not
    // depend on where the children stand.
    for (const PropertyItem& item : table) ++children[item.parentId];
    for (const PropertyItem& item : table) {
        // A row with editor 0 is a group heading, and its value must be the number of rows that
        // name it as their parent.
        if (item.editor == 0) {
            EXPECT_EQ(int(item.value), children[item.propertyId]) << item.propertyId;
        }
        EXPECT_FALSE(item.caption.isEmpty()) << item.propertyId;
    }
    EXPECT_EQ(device.GetPropertyTable(nullptr), E_POINTER);
}

TEST_F(DevicesTest, PropertiesReachTheFormAndTheirDependants) {
    struct Source : IPropertySource {
        PropertyItem item;
        HRESULT GetData(PropertyItem& out) override {
            out = item;
            return S_OK;
        }
    } source;
    struct List : IPropertyList {
        std::map<int32_t, bool> enabled;
        HRESULT EnableItem(int32_t id, bool on) override {
            enabled[id] = on;
            return S_OK;
        }
    } list;
    source.item.propertyId = 126;  // minimum constant
    source.item.value = FloatBits(-10.0f);
    EXPECT_EQ(device.SetProperty(&source), S_OK);
    EXPECT_EQ(device.Minimum(), -10.0f);
    source.item.propertyId = 160 + 3;  // level 2's integer part
    source.item.value = 7;
    device.SetProperty(&source);
    EXPECT_EQ(device.Levels()[1].intDigits, 7);

    source.item.propertyId = 122;
    source.item.value = 1;
    EXPECT_EQ(device.UpdateDependentProperties(&source, &list), S_OK);
    // Property 122 switches the minimum between binding and constant: with 1 the binding's row 124
    // opens and the constant's row 126 closes.
    EXPECT_EQ(list.enabled, (std::map<int32_t, bool>{{124, true}, {126, false}}));
    // Emptied so that the size checked next counts just the rows touched by property 152.
    list.enabled.clear();
    source.item.propertyId = 152;
    source.item.value = 0;
    device.UpdateDependentProperties(&source, &list);
    EXPECT_EQ(list.enabled.size(), 5u);
    EXPECT_FALSE(list.enabled[158]);
}

TEST_F(DevicesTest, RecordRoundTripsInBothEncodings) {
    device.SetFlags(0x0F);
    device.SliderBinding() = {2, kSliderChannel, 6};
    // The setter stores the size as given, without the bounds of the property path, so even a
    // negative number has to survive the record.
    device.SetSliderSize(-3);
    device.Levels()[2].bold = 1;
    device.BoundMarks()[1].constant = 12.5f;
    // A plain control with the same rectangle measures the common part of the record. The
    // difference, 168 or 200 bytes, is what the device adds to it.
    CCtl plain(&ctx);
    plain.SetItemRect(device.ItemRect());
    for (FileEncoding encoding : {FileEncoding::Ansi, FileEncoding::Utf16}) {
        const RecordFormat format = FormatOf(encoding);
        const QByteArray bytes = RecordOf(device, format);
        EXPECT_EQ(bytes.size(),
                  RecordOf(plain, format).size() + (encoding == FileEncoding::Ansi ? 168 : 200));
        CDeviceCtl read(&ctx);
        ReadRecord(read, bytes, format);
        EXPECT_EQ(RecordOf(read, format), bytes);
        EXPECT_EQ(read.SliderBinding().attribute, 6);
        EXPECT_EQ(read.SliderSize(), -3);
        EXPECT_THROW(ReadRecord(read, bytes.chopped(2), format), ReadError);
    }
}

TEST_F(DevicesTest, XmlStopsAtTheFirstLevelNotInUse) {
    const auto xml = [&] {
        // The colour function returns the index itself, so #7F in the output means palette entry
        // 127.
        XmlOut out([](uint16_t index) { return COLORREF(index); });
        device.WriteXml(out, 400, false);
        return QString::fromUtf8(out.Data());
    };
    device.Levels()[1].used = 0;
    QString x = xml();
    EXPECT_TRUE(x.startsWith(u"<SLDR "));
    EXPECT_TRUE(x.contains(
        u"TYPE=\"11\" LOC=\"#7F\" HIC=\"#2F\" WDTH=\"3\" CH_O=\"0\" AT_O=\"0\" SZ=\"12\" "));
    EXPECT_TRUE(
        x.contains(u"USED0=\"1\" INTR0=\"4\" FRCT0=\"1\" FSZ0=\"14\" FBLD0=\"1\" CNT0=\"5\" "
                   u"SZ0=\"12\" MRK0=\"1\" "));
    EXPECT_FALSE(x.contains(u"USED1"));
    // Level 3 is still in use, but writing ends at level 2 instead of skipping it.
    EXPECT_FALSE(x.contains(u"USED2"));
    // An attribute of -1 marks a constant end, which is followed by its value. A bound end gives
    // its attribute and no value, as the last check shows.
    EXPECT_TRUE(x.contains(u"AT_B0=\"-1\" VAL0=\"0.000000\" AT_B1=\"-1\" VAL1=\"100.000000\" "));
    device.BoundMarks()[0].useBind = 1;
    EXPECT_TRUE(xml().contains(u"AT_B0=\"27\" AT_B1"));
}

}  // namespace
