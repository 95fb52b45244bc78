// The Bars form: the filled part for value, limits and direction, range
// colours, the limits taken from the channel, a transparent bar that gives
// back what it leaves, its record, its XML and one picture in pixels.

#include <gtest/gtest.h>

#include "forms/barctl.h"
#include "items/xmlout.h"
#include "tests/forms/valueformfixtures.h"
#include "tests/items/pixeltestkit.h"

namespace {

constexpr WindowId kView = 7;

class BarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
        ctx.windows[kView] = WindowKind::ScreenView;
        ctx.painter.SetViewWindow(kView);
        MapYUp(dc, 400);
        bar.SetItemRect(CRect(0, 10, 200, 40));
        bar.SetType(CBarCtl::kTypeHorizontal);
        bar.SetChannel(3);
        bar.SetOwnerWnd(kView);
        bar.UpdateScale();
    }
    void Draw() {
        dc.Clear();
        CItemPainter::DCScope scope(ctx.painter, &dc);
        bar.Draw(&dc, nullptr);
    }
    // The fills drawn: the background part first, then the filled part.
    std::vector<CRect> Fills() {
        std::vector<CRect> out;
        for (const DrawCall& c : CallsOf(dc, "FillRect")) out.push_back(c.rect);
        return out;
    }

    ValueContext ctx;
    RecordingDC dc;
    CBarCtl bar{&ctx};
};

TEST_F(BarTest, FillFollowsValueLimitsAndDirection) {
    struct Case {
        CRect rect;
        bool horizontal;
        float minimum, maximum, value;
        CRect empty, filled;
    } cases[] = {
        // 200 wide, 0..100, 25: 50 units from the left.
        {{0, 10, 200, 40}, true, 0, 100, 25, {50, 10, 200, 40}, {0, 10, 50, 40}},
        // Right before left: the fill starts at the right-hand edge.
        {{200, 10, 0, 40}, true, 0, 100, 25, {0, 10, 150, 40}, {150, 10, 200, 40}},
        // Vertical, from the top field toward the bottom field.
        {{0, 0, 30, 100}, false, 0, 50, 10, {0, 20, 30, 100}, {0, 0, 30, 20}},
        // Equal limits: one unit per value unit from the minimum.
        {{0, 10, 200, 40}, true, 20, 20, 50, {30, 10, 200, 40}, {0, 10, 30, 40}},
    };
    for (const Case& c : cases) {
        bar.SetItemRect(c.rect);
        bar.SetType(c.horizontal ? CBarCtl::kTypeHorizontal : 0);
        bar.SetRange(c.minimum, c.maximum);
        bar.UpdateScale();
        bar.SetValue(FloatBits(c.value), 0);
        Draw();
        const auto fills = Fills();
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(fills[0], c.empty);
        EXPECT_EQ(fills[1], c.filled);
    }
}

TEST_F(BarTest, ValuesPastTheLimitsStayInsideTheBar) {
    bar.SetValue(FloatBits(250.0f), 0);
    Draw();
    auto fills = Fills();
    ASSERT_EQ(fills.size(), 1u);  // nothing is left empty
    EXPECT_EQ(fills[0], CRect(0, 10, 200, 40));
    bar.SetValue(FloatBits(-50.0f), 0);
    Draw();
    fills = Fills();
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0], CRect(0, 10, 200, 40));
}

TEST_F(BarTest, RangeLevelPicksTheFillColour) {
    CPalette palette;
    for (int i = 0; i < 256; ++i) palette.colors.push_back(RGB(i, 0, 0));
    dc.SelectPalette(std::make_shared<CPalette>(palette));
    bar.SetColorIndex(true, 15, false);
    bar.SetValue(FloatBits(50.0f), 3 << 3);
    Draw();
    EXPECT_EQ(CallsOf(dc, "FillRect").back().brush.color, RGB(15, 0, 0));
    bar.SetType(CBarCtl::kTypeHorizontal | CBarCtl::kTypeRangeColors);
    for (const auto& [level, index] : {std::pair{0, 15}, std::pair{2, 127}, std::pair{5, 47}}) {
        bar.SetValue(FloatBits(50.0f), uint16_t(level << 3));
        Draw();
        EXPECT_EQ(CallsOf(dc, "FillRect").back().brush.color, RGB(index, 0, 0)) << level;
    }
}

TEST_F(BarTest, TransparentBarGivesBackWhatItLeaves) {
    bar.SetTransparent();
    ctx.painter.SetDrawingMode(2);
    bar.SetValue(FloatBits(80.0f), 0);
    Draw();
    ctx.invalidations.clear();
    bar.SetValue(FloatBits(30.0f), 0);
    Draw();
    ASSERT_EQ(ctx.invalidations.size(), 1u);
    EXPECT_EQ(ctx.invalidations[0].rect, CRect(60, 10, 160, 40));
    const auto fills = Fills();
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0], CRect(0, 10, 60, 40));
    // An unchanged value draws nothing in the update pass.
    Draw();
    EXPECT_TRUE(dc.Calls().empty());
}

TEST_F(BarTest, LimitsFromTheChannel) {
    ctx.values.AddChannel(3, QStringLiteral("Level"), 0, 10.0f, 60.0f);
    ctx.values.AddChannel(4, QStringLiteral("Switch"), kChannelDiscrete, 0.0f, 1.0f);
    ctx.values.AddChannel(5, QStringLiteral("Odd"), 0, 70.0f, 60.0f);
    // Only a bar that takes its range from the channel.
    bar.SetBinding({0, 3, 1, 0}, false);
    EXPECT_EQ(bar.Maximum(), 100.0f);
    bar.SetStyle(bar.Style() | CSkvItem::kStyleChannelRange);
    bar.SetBinding({0, 3, 1, 0}, false);
    EXPECT_EQ(bar.Minimum(), 10.0f);
    EXPECT_EQ(bar.Maximum(), 60.0f);
    EXPECT_FLOAT_EQ(bar.Scale(), 4.0f);
    // A discrete channel or a range upside down keeps the form's own.
    for (uint16_t channel : {4, 5}) {
        bar.SetRange(0.0f, 100.0f);
        bar.SetBinding({0, channel, 1, 0}, false);
        EXPECT_EQ(bar.Minimum(), 0.0f) << channel;
        EXPECT_EQ(bar.Maximum(), 100.0f) << channel;
    }

    // In emulation the limits arrive as values of attributes 26 and 27.
    bar.SetBinding({0, 3, 1, 0}, false);
    ctx.Deliver(bar, 3, CBarCtl::kAttrHighLimit, FloatBits(110.0f));
    ctx.Deliver(bar, 3, CBarCtl::kAttrLowLimit, FloatBits(10.0f));
    EXPECT_EQ(bar.Minimum(), 10.0f);
    EXPECT_EQ(bar.Maximum(), 110.0f);
    EXPECT_FLOAT_EQ(bar.Scale(), 2.0f);
    ctx.Deliver(bar, 3, 1, FloatBits(35.0f));
    EXPECT_FLOAT_EQ(bar.ValueAsFloat(), 35.0f);
    // The range attributes of another channel are no limits of this bar:
    // what it is handed is its value.
    ctx.Deliver(bar, 9, CBarCtl::kAttrHighLimit, FloatBits(40.0f));
    ctx.Deliver(bar, 9, CBarCtl::kAttrLowLimit, FloatBits(30.0f));
    EXPECT_EQ(bar.Minimum(), 10.0f);
    EXPECT_EQ(bar.Maximum(), 110.0f);
    EXPECT_FLOAT_EQ(bar.ValueAsFloat(), 30.0f);
    int count = 0, apart = 0;
    bar.CountBindings(count, apart);
    EXPECT_EQ(count, 3);
}

TEST_F(BarTest, ChangedOnceAfterBindingOrEmulationSwitch) {
    bar.SetValue(FloatBits(5.0f), 0);
    bar.SetState(bar.State() & ~CSkvItem::kStateChanged);
    bar.SetValue(FloatBits(5.0f), 0);
    EXPECT_FALSE(bar.State() & CSkvItem::kStateChanged);
    bar.SetEmulation(true, kView, true);
    bar.SetState(bar.State() & ~CSkvItem::kStateChanged);
    bar.SetValue(FloatBits(5.0f), 0);
    EXPECT_TRUE(bar.State() & CSkvItem::kStateChanged);
    EXPECT_FALSE(bar.RedrawPending());
}

TEST_F(BarTest, RecordHoldsRangeColoursOnlyWhenUsed) {
    CCtl plain(&ctx);
    plain.SetItemRect(bar.ItemRect());
    const RecordFormat format = FormatOf(FileEncoding::Ansi);
    const qsizetype common = RecordOf(plain, format).size();
    bar.SetRangeColors(5, 6);
    for (const auto& [type, extra] : {std::pair{0x01, 1}, std::pair{0x03, 5}}) {
        bar.SetType(uint8_t(type));
        const QByteArray bytes = RecordOf(bar, format);
        EXPECT_EQ(bytes.size(), common + extra) << type;
        CBarCtl read(&ctx);
        ReadRecord(read, bytes, format);
        EXPECT_EQ(RecordOf(read, format), bytes);
        EXPECT_EQ(read.Type(), type);
        EXPECT_THROW(ReadRecord(read, bytes.chopped(1), format), ReadError);
    }
}

TEST_F(BarTest, XmlTellsTypeDirectionAndColours) {
    const auto xml = [&] {
        XmlOut out([](uint16_t index) { return COLORREF(index); });
        bar.WriteXml(out, 400, false);
        return QString::fromUtf8(out.Data());
    };
    bar.SetType(CBarCtl::kTypeRangeColors);
    bar.SetStyle(bar.Style() | CSkvItem::kStyleChannelRange);
    QString x = xml();
    EXPECT_TRUE(x.startsWith(u"<HSTM "));
    EXPECT_TRUE(x.contains(u"VMIN=\"0.000000\" VMAX=\"100.000000\" HMTP=\"6\" "));
    EXPECT_TRUE(x.contains(u"LOC=\"#7F\" HIC=\"#2F\" "));
    EXPECT_FALSE(x.contains(u"REV"));
    EXPECT_FALSE(x.contains(u"TRSP"));
    bar.SetItemRect(CRect(0, 40, 200, 10));
    bar.SetTransparent();
    x = xml();
    EXPECT_TRUE(x.contains(u"REV=\"1\" "));
    EXPECT_TRUE(x.contains(u"TRSP=\"1\" "));
    EXPECT_TRUE(x.endsWith(u"/>"));
}

TEST_F(BarTest, FillStyleIsThePenStyleByte) {
    struct Source : IPropertySource {
        PropertyItem item;
        HRESULT GetData(PropertyItem& out) override {
            out = item;
            return S_OK;
        }
    } source;
    source.item.propertyId = kPropFillStyle;
    source.item.value = 4;
    bool takes = false;
    ASSERT_EQ(bar.SupportsProperty(kPropFillStyle, &takes), S_OK);
    EXPECT_TRUE(takes);
    EXPECT_EQ(bar.SetProperty(&source), S_OK);
    EXPECT_EQ(bar.LineStyle(), 4);
    EXPECT_EQ(bar.CanRotate(), 0);
}

TEST_F(BarTest, PixelsOfABarOverItsBackground) {
    CPalette palette;
    palette.colors = {pixelkit::kWhite, pixelkit::kRed, pixelkit::kBlue};
    pixelkit::PixelCanvas canvas(12, 4, std::make_shared<CPalette>(palette));
    bar.SetItemRect(CRect(1, 0, 11, 3));
    bar.SetColorIndex(true, 1, false);
    bar.SetColorIndex(false, 2, false);
    bar.SetRange(0.0f, 10.0f);
    bar.UpdateScale();
    bar.SetValue(FloatBits(4.0f), 0);
    {
        CItemPainter::DCScope scope(ctx.painter, &canvas.dc);
        bar.Draw(&canvas.dc, nullptr);
    }
    // Device pixels as GDI fills them: the edge of the larger device y
    // (screen y 0) stays out.
    EXPECT_EQ(pixelkit::Art(canvas.image), pixelkit::Rows({
                                               ".RRRRBBBBBB.",
                                               ".RRRRBBBBBB.",
                                               ".RRRRBBBBBB.",
                                               "............",
                                           }));
}

TEST_F(BarTest, GapsOfAHatchedFillShowTheBackground) {
    CPalette palette;
    palette.colors = {pixelkit::kWhite, pixelkit::kRed, pixelkit::kBlue};
    pixelkit::PixelCanvas canvas(40, 20, std::make_shared<CPalette>(palette));
    canvas.dc.SetBkMode(TRANSPARENT);
    bar.SetItemRect(CRect(0, 0, 40, 20));
    bar.SetColorIndex(true, 1, false);
    bar.SetColorIndex(false, 2, false);
    bar.SetFillStyle(kFillHatchFirst + HS_CROSS);
    bar.SetRange(0.0f, 10.0f);
    bar.UpdateScale();
    bar.SetValue(FloatBits(10.0f), 0);
    {
        CItemPainter::DCScope scope(ctx.painter, &canvas.dc);
        bar.Draw(&canvas.dc, nullptr);
    }
    const std::string art = pixelkit::Art(canvas.image);
    EXPECT_NE(art.find('R'), std::string::npos);
    EXPECT_NE(art.find('B'), std::string::npos);
    // Nothing of the white page shows through the filled bar (screen row 0
    // is the edge a GDI fill leaves out).
    for (int y = 1; y < 20; ++y) {
        for (int x = 0; x < 40; ++x)
            ASSERT_NE(canvas.At(x, y), pixelkit::Rgb(pixelkit::kWhite)) << x << "," << y;
    }
    // The DC's own background mode is given back.
    EXPECT_EQ(canvas.dc.GetBkMode(), TRANSPARENT);
}

}  // namespace
