// The Multilevel bar form: the stacked layers and the background after
// them, values by channel attribute, the scale in emulation, moving the
// layers to another object, the bindings, its record and its XML.

#include <gtest/gtest.h>

#include "forms/multibarctl.h"
#include "items/xmlout.h"
#include "tests/forms/valueformfixtures.h"

namespace {

constexpr WindowId kView = 3;

class MultiBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.painter.SetDrawingMode(kDrawingModeFullRepaint);
        ctx.windows[kView] = WindowKind::ScreenView;
        MapYUp(dc, 400);
        // Vertical, 200 units along the axis.
        bar.SetItemRect(CRect(10, 0, 40, 200));
        bar.SetOwnerWnd(kView);
        for (uint16_t i = 0; i < 3; ++i) {
            CMultiBarLayer layer;
            layer.colour = uint16_t(1 + i);
            layer.source = 1;
            layer.channel = uint16_t(10 + i);
            layer.attribute = 2;
            bar.Layers().push_back(layer);
        }
    }
    void SetValues(std::initializer_list<float> values) {
        size_t i = 0;
        for (float v : values) bar.Layers()[i++].value = v;
    }
    // The spans along the axis of the fills drawn, in order.
    std::vector<std::pair<int, int>> Spans() {
        dc.Clear();
        {
            CItemPainter::DCScope scope(ctx.painter, &dc);
            bar.Draw(&dc, nullptr);
        }
        std::vector<std::pair<int, int>> out;
        for (const DrawCall& c : CallsOf(dc, "FillRect"))
            out.emplace_back(c.rect.top, c.rect.bottom);
        return out;
    }

    ValueContext ctx;
    RecordingDC dc;
    CMultiBarCtl bar{&ctx};
};

using SpanList = std::vector<std::pair<int, int>>;

TEST_F(MultiBarTest, LayersStackThenTheBackgroundFillsTheRest) {
    CPalette palette;
    for (int i = 0; i < 256; ++i) palette.colors.push_back(RGB(i, 0, 0));
    dc.SelectPalette(std::make_shared<CPalette>(palette));
    SetValues({10, 20, 30});
    // Each span edge to edge, the next one from where the last ended.
    EXPECT_EQ(Spans(), (SpanList{{0, 20}, {20, 60}, {60, 120}, {120, 200}}));
    EXPECT_EQ(bar.LastLength(), 120);
    const auto rects = CallsOf(dc, "FillRect");
    EXPECT_EQ(rects[0].brush.color, RGB(1, 0, 0));
    EXPECT_EQ(rects[3].brush.color, RGB(27, 0, 0));
    EXPECT_TRUE(rects[0].hasClip);
    EXPECT_EQ(rects[0].rect.left, 10);
    EXPECT_EQ(rects[0].rect.right, 40);

    // The second layer is cut at the end; nothing of the background stays.
    SetValues({60, 60, 0});
    EXPECT_EQ(Spans(), (SpanList{{0, 120}, {120, 200}}));
    // A negative layer is skipped: the next one starts where the last ended.
    SetValues({10, -5, 30});
    EXPECT_EQ(Spans(), (SpanList{{0, 20}, {20, 80}, {80, 200}}));
    // Nothing to draw: the background alone.
    SetValues({0, 0, 0});
    EXPECT_EQ(Spans(), (SpanList{{0, 200}}));
}

// Equal limits leave no span to divide by: a value unit takes one unit of
// the bar, and the layers stack as with any other range.
TEST_F(MultiBarTest, EqualLimitsGiveOneUnitAValue) {
    bar.SetRange(50.0f, 50.0f);
    SetValues({10, 20, 30});
    EXPECT_EQ(Spans(), (SpanList{{0, 10}, {10, 30}, {30, 60}, {60, 200}}));
    bar.SetTransparent();
    ctx.painter.SetDrawingMode(2);
    SetValues({10, 20, 0});
    ctx.invalidations.clear();
    EXPECT_EQ(Spans(), (SpanList{{0, 10}, {10, 30}}));
    ASSERT_EQ(ctx.invalidations.size(), 1u);
    EXPECT_EQ(ctx.invalidations[0].rect, CRect(10, 30, 40, 60));
}

TEST_F(MultiBarTest, TransparentBarGivesBackWhatItNoLongerCovers) {
    bar.SetTransparent();
    for (CMultiBarLayer& layer : bar.Layers()) layer.fillStyle = 1;
    SetValues({10, 20, 30});
    ASSERT_EQ(Spans(), (SpanList{{0, 20}, {20, 60}, {60, 120}}));  // no background
    ctx.painter.SetDrawingMode(2);
    SetValues({10, 20, 0});
    ctx.invalidations.clear();
    EXPECT_EQ(Spans(), (SpanList{{0, 20}, {20, 60}}));
    ASSERT_EQ(ctx.invalidations.size(), 1u);
    EXPECT_EQ(ctx.invalidations[0].rect, CRect(10, 60, 40, 120));
    // A patterned layer is drawn again only after what lies behind it.
    bar.Layers()[0].fillStyle = 3;
    ctx.invalidations.clear();
    EXPECT_TRUE(Spans().empty());
    ASSERT_EQ(ctx.invalidations.size(), 1u);
    EXPECT_EQ(ctx.invalidations[0].rect, CRect(10, 0, 40, 60));
}

TEST_F(MultiBarTest, NothingIsDrawnWithoutAWindow) {
    bar.DetachWnd();
    SetValues({10, 20, 30});
    EXPECT_TRUE(Spans().empty());
}

TEST_F(MultiBarTest, ValuesGoToTheLayersOfTheirChannelAttribute) {
    bar.Layers()[1].integerFlag = 1;
    ctx.Deliver(bar, 10, 2, FloatBits(12.5f));
    ctx.Deliver(bar, 11, 2, 40);
    ctx.Deliver(bar, 12, 3, FloatBits(99.0f));  // another attribute
    EXPECT_EQ(bar.Layers()[0].value, 12.5f);
    EXPECT_EQ(bar.Layers()[1].value, 40.0f);
    EXPECT_EQ(bar.Layers()[2].value, 0.0f);
    EXPECT_TRUE(bar.State() & CSkvItem::kStateChanged);

    int count = 0, apart = 0;
    bar.CountBindings(count, apart);
    EXPECT_EQ(count, 3);
    std::vector<BindingGroup> groups;
    int used = 0;
    bar.CollectBindingGroups(groups, used, true, nullptr);
    ASSERT_EQ(used, 3);
    EXPECT_EQ(groups[2].channel, 12);
    EXPECT_EQ(groups[2].attribute, 2);
    EXPECT_EQ(groups[2].forms, std::vector<CCtl*>{&bar});
}

TEST_F(MultiBarTest, EmulationStacksAmountsOverTheSpan) {
    bar.SetRange(20.0f, 70.0f);
    bar.SetEmulation(true, kView, true);
    EXPECT_EQ(bar.Minimum(), 0.0f);
    EXPECT_EQ(bar.Maximum(), 50.0f);
    bar.SetEmulation(false, kView, true);
    EXPECT_EQ(bar.Minimum(), 20.0f);
    EXPECT_EQ(bar.Maximum(), 70.0f);
}

TEST_F(MultiBarTest, LayersMoveToAnotherObjectByTheirPlace) {
    const auto channel = [](uint16_t number, uint16_t flags) {
        ObjChannelRec c;
        c.channel = number;
        c.flags = flags;
        return c;
    };
    ctx.values.objects[1] = {channel(12, 0), channel(10, 0), channel(11, 0)};
    ctx.values.objects[2] = {channel(50, 1), channel(51, 0), channel(52, 1)};
    bar.SetBinding({2, 0, 0, 0}, false);
    EXPECT_EQ(bar.Layers()[0].channel, 51);
    EXPECT_EQ(bar.Layers()[1].channel, 52);
    EXPECT_EQ(bar.Layers()[1].integerFlag, 1);
    EXPECT_EQ(bar.Layers()[2].channel, 50);
    EXPECT_EQ(bar.Layers()[0].source, 2);
    EXPECT_EQ(bar.Layers()[1].source, 1);  // only layer 0's source moves
    EXPECT_EQ(bar.SourceId(), 2);

    // An object whose list cannot be read changes nothing.
    bar.SetBinding({9, 0, 0, 0}, false);
    EXPECT_EQ(bar.Layers()[0].channel, 51);
    EXPECT_EQ(bar.Layers()[0].source, 2);
}

TEST_F(MultiBarTest, ChannelTablesOfAnObject) {
    ObjChannelRec a, b;
    a.channel = 11;
    b.channel = 10;
    b.flags = 1;
    const std::vector<ObjChannelRec> table = {a, b};
    bar.MapChannelsToIndex(table);
    EXPECT_EQ(bar.Layers()[0].channel, 1);
    EXPECT_EQ(bar.Layers()[1].channel, 0);
    EXPECT_EQ(bar.Layers()[2].channel, 12);  // not in the table: kept
    bar.Layers()[2].channel = 7;             // past the table: kept
    bar.MapIndexToChannels(4, table, table);
    EXPECT_EQ(bar.Layers()[0].channel, 10);
    EXPECT_EQ(bar.Layers()[0].integerFlag, 1);
    EXPECT_EQ(bar.Layers()[1].channel, 11);
    EXPECT_EQ(bar.Layers()[2].channel, 7);
    EXPECT_EQ(bar.SourceId(), 4);
}

TEST_F(MultiBarTest, RecordRoundTripsAndRefusesOversizedCounts) {
    bar.Layers().resize(2);
    bar.Layers()[1].fillStyle = 5;
    bar.SetFlags(0);
    CCtl plain(&ctx);
    plain.SetItemRect(bar.ItemRect());
    const RecordFormat format = FormatOf(FileEncoding::Utf16);
    const QByteArray bytes = RecordOf(bar, format);
    EXPECT_EQ(bytes.size(), RecordOf(plain, format).size() + 2 + 4 + 22);
    CMultiBarCtl read(&ctx);
    ReadRecord(read, bytes, format);
    EXPECT_EQ(RecordOf(read, format), bytes);
    ASSERT_EQ(read.Layers().size(), 2u);
    EXPECT_EQ(read.Layers()[1].fillStyle, 5);
    EXPECT_FALSE(read.IsVertical());

    // A count beyond the bytes left is refused before anything is made.
    QByteArray hostile = bytes.left(bytes.size() - 22 - 4);
    hostile += QByteArray("\xFF\xFF\xFF\x0F", 4);
    EXPECT_THROW(ReadRecord(read, hostile, format), ReadError);
    EXPECT_THROW(ReadRecord(read, bytes.chopped(1), format), ReadError);
}

TEST_F(MultiBarTest, CopiesHaveNoValuesYet) {
    SetValues({10, 20, 30});
    const std::unique_ptr<CSkvItem> copy = bar.Clone();
    const auto& layers = static_cast<CMultiBarCtl&>(*copy).Layers();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[2].channel, 12);
    for (const CMultiBarLayer& layer : layers) EXPECT_EQ(layer.value, 0.0f);
}

TEST_F(MultiBarTest, XmlNumbersTheLayersFromOne) {
    XmlOut out([](uint16_t index) { return COLORREF(index); });
    bar.SetState(bar.State() & ~CSkvItem::kStateShow);
    bar.WriteXml(out, 400, true);
    const QString x = QString::fromUtf8(out.Data());
    EXPECT_TRUE(x.startsWith(u"<LAYS "));
    EXPECT_TRUE(x.contains(
        u"SV=\"0\" VMIN=\"0.000000\" VMAX=\"100.000000\" ID=\"0\" VERT=\"1\" CNT=\"3\" "));
    EXPECT_TRUE(x.contains(u"FGC1=\"#1\" FSTY1=\"1\" CH1=\"10\" ATTR1=\"2\" "));
    EXPECT_TRUE(x.contains(u"CH3=\"12\" "));
    EXPECT_FALSE(x.contains(u" CH=\""));  // not the form's own binding
    EXPECT_TRUE(x.endsWith(u"/>"));
}

}  // namespace
