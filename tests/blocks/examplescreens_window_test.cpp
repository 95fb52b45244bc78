// The example's screens in emulation: each label says what the forms under
// it show, and they show it once the channel base gives the values. The
// channels are written through the editor's own link to the channel base;
// the rules that move them in the example are left out, so that each value
// stays as it was written.

#include <QScrollBar>
#include <bit>

#include "../shell/linkwindow.h"
#include "editorwindow.h"
#include "examples/formscreens.h"
#include "forms/buttonctl.h"
#include "forms/commandlist.h"
#include "forms/dyntextctl.h"
#include "forms/graphalarmctl.h"
#include "forms/jumpcommand.h"
#include "forms/screenrefctl.h"
#include "forms/trends/trendctl.h"
#include "items/textitem.h"
#include "shell/applink.h"
#include "tests/common/palettecolour.h"

namespace {

constexpr uint16_t kTemp = 10;
constexpr uint16_t kPump = 11;
constexpr uint16_t kLevel = 20;

constexpr uint16_t kGrey = 8;
constexpr uint16_t kRed = 9;
constexpr uint16_t kGreen = 10;
constexpr uint16_t kYellow = 11;
constexpr uint16_t kBlue = 12;

class ExampleScreensWindowTest : public EditorWindowTest {
protected:
    // The example's channels, without the rules that move them.
    void BeforeStart() override {
        WriteChannelBase(
            QStringLiteral("object 1 \"Boiler\"\n"
                           "channel 10 \"Temp\" analog min=-50 max=150 value=20\n"
                           "    attribute 28 140\n"
                           "channel 11 \"Pump\" discrete value=0 access=0x04\n"
                           "object 2 \"Tank\"\n"
                           "channel 20 \"Level\" analog value=20\n"));
    }
    void TearDown() override {
        if (m_app && m_app->State().emulation) m_app->Router().Dispatch(CAppLink::kCmdEmulation);
        EditorWindowTest::TearDown();
    }
    CScreen* ScreenNumbered(CNode* node, uint32_t number) {
        for (const CScreenGroup& g : node->Groups())
            for (const auto& s : g.screens)
                if (s->Number() == number) return s.get();
        return nullptr;
    }
    // The Tanks node's screen opened in its view, which shows all of it.
    void Open(uint32_t number) {
        CNode* tanks = Node(QStringLiteral("Tanks"));
        ASSERT_NE(tanks, nullptr);
        LoadNode(tanks);
        m_node = tanks;
        m_screen = ScreenNumbered(tanks, number);
        ASSERT_NE(m_screen, nullptr);
        Tree().SelectScreen(m_screen);
        m_view = Frame().OpenSelectedScreen();
        ASSERT_NE(m_view, nullptr);
        m_view->showMaximized();
        QTest::qWait(1);
        ASSERT_GE(m_view->viewport()->height(), 600);
    }
    void Write(uint16_t channel, float value) {
        IChannelValue* values = m_app->ChannelLink().Link().Values();
        ASSERT_NE(values, nullptr);
        const uint32_t raw = channel == kPump ? uint32_t(value) : std::bit_cast<uint32_t>(value);
        ASSERT_TRUE(
            ServerSucceeded(values->WriteValue(m_app->State().loginSession, channel, 0, raw)));
    }
    // The value written reaches the forms bound to it, and they are drawn.
    void Give(uint16_t channel, float value) {
        Write(channel, value);
        const uint32_t raw = channel == kPump ? uint32_t(value) : std::bit_cast<uint32_t>(value);
        CCtl* bound = nullptr;
        for (const auto& f : m_screen->Root().DynamicChildren())
            if (auto* ctl = dynamic_cast<CCtl*>(f.get());
                ctl && ctl->Channel() == channel && ctl->SourceId() != CCtl::kNoChannel)
                bound = ctl;
        ASSERT_NE(bound, nullptr) << channel;
        ASSERT_TRUE(WaitFor([&] { return bound->ShownValue() == raw; })) << channel;
        QTest::qWait(250);  // two redraws of the emulation timer
    }
    // The text of the static label whose top left corner is at x, y.
    CText* LabelAt(int x, int y) {
        for (const auto& f : m_screen->Root().StaticChildren())
            if (auto* text = dynamic_cast<CText*>(f.get());
                text && text->ItemRect().left == x && text->ItemRect().top == y)
                return text;
        return nullptr;
    }
    QImage Shown() {
        return m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The pixels of a screen rectangle in a palette colour.
    int PixelsIn(const CRect& r, uint16_t colour) {
        const QImage shown = Shown();
        const QRgb rgb = ShownPaletteColour(m_node, colour);
        const QRect area = m_view->Mapping().ScreenToClient(r.Normalized()) & shown.rect();
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += shown.pixel(x, y) == rgb;
        return n;
    }
    // What the view shows of a screen rectangle.
    QImage Region(const CRect& r) {
        return Shown().copy(m_view->Mapping().ScreenToClient(r.Normalized()));
    }
    static int Area(const CRect& r) { return r.Normalized().Width() * r.Normalized().Height(); }
    template <typename T>
    T* FormAt(int left, int top) {
        for (const auto& f : m_screen->Root().DynamicChildren())
            if (auto* form = dynamic_cast<T*>(f.get()); form) {
                const CRect r = form->ItemRect().Normalized();
                if (r.left == left && r.top == top) return form;
            }
        return nullptr;
    }
};

// "Alarms": the temperature over 60, the pump's lamp, the level by ranges
// and in words, the boiler over 100, and the feed pipe running with the
// pump.
TEST_F(ExampleScreensWindowTest, TheAlarmsScreenShowsWhatItsLabelsSay) {
    Open(plantexample::kAlarmsScreen);
    linkwindow::StartEmulation(*m_app);
    const CRect hotBox(40, 420, 200, 500), lamp(240, 420, 320, 500), level(360, 420, 520, 500);
    ASSERT_NE(LabelAt(40, 530), nullptr);
    EXPECT_EQ(LabelAt(40, 530)->Text(), QStringLiteral("Temperature over 60"));
    EXPECT_EQ(LabelAt(240, 530)->Text(), QStringLiteral("Pump"));
    EXPECT_EQ(LabelAt(360, 530)->Text(), QStringLiteral("Level"));
    EXPECT_EQ(LabelAt(560, 530)->Text(), QStringLiteral("Level in words"));
    ASSERT_NE(LabelAt(560, 455), nullptr);
    EXPECT_EQ(LabelAt(560, 455)->Text(), QStringLiteral("Temperature over 100"));
    EXPECT_EQ(LabelAt(40, 370)->Text(), QStringLiteral("Feed pipe"));
    auto* words = FormAt<CGraphAlarmCtl>(560, 460);
    auto* hot = FormAt<CGraphAlarmCtl>(560, 395);
    ASSERT_TRUE(words && hot);
    const CRect pipe(40, 230, 780, 350);

    Give(kTemp, 20.0f);
    Give(kPump, 0.0f);
    Give(kLevel, 20.0f);
    EXPECT_GT(PixelsIn(hotBox, kGreen), Area(hotBox) / 2);
    EXPECT_EQ(PixelsIn(hotBox, kRed), 0);
    // A stopped pump: its lamp is grey.
    EXPECT_GT(PixelsIn(lamp, kGrey), Area(lamp) / 3);
    EXPECT_EQ(PixelsIn(lamp, kGreen), 0);
    EXPECT_GT(PixelsIn(level, kGreen), Area(level) / 4);
    ASSERT_EQ(words->CurrentState(), 0);
    EXPECT_EQ(words->TextRanges()[0].text, QStringLiteral("Low"));
    EXPECT_GT(PixelsIn(words->ItemRect(), kGreen), 20);
    ASSERT_EQ(hot->CurrentState(), 0);
    EXPECT_EQ(hot->TextRanges()[0].text, QStringLiteral("Cool"));
    EXPECT_GT(PixelsIn(hot->ItemRect(), kBlue), 20);
    // The stopped pump's pipe stands still.
    const QImage still = Region(pipe);
    QTest::qWait(300);
    EXPECT_EQ(Region(pipe), still);

    Give(kTemp, 80.0f);
    Give(kPump, 1.0f);
    Give(kLevel, 50.0f);
    EXPECT_GT(PixelsIn(hotBox, kRed), Area(hotBox) / 2);
    // A running pump: green.
    EXPECT_GT(PixelsIn(lamp, kGreen), Area(lamp) / 3);
    EXPECT_GT(PixelsIn(level, kYellow), Area(level) / 4);
    ASSERT_EQ(words->CurrentState(), 1);
    EXPECT_EQ(words->TextRanges()[1].text, QStringLiteral("Normal"));

    Give(kTemp, 120.0f);
    Give(kLevel, 90.0f);
    ASSERT_EQ(words->CurrentState(), 2);
    EXPECT_EQ(words->TextRanges()[2].text, QStringLiteral("High"));
    EXPECT_GT(PixelsIn(words->ItemRect(), kRed), 20);
    ASSERT_EQ(hot->CurrentState(), 1);
    EXPECT_EQ(hot->TextRanges()[1].text, QStringLiteral("Hot"));
    EXPECT_EQ(PixelsIn(hot->ItemRect(), kBlue), 0);
    // The running pump's pipe runs.
    const QImage before = Region(pipe);
    EXPECT_TRUE(WaitFor([&] { return Region(pipe) != before; }));
}

// "Gauges": the reading switched between the temperature and the level,
// the bars, the stack, the slider, the button and "Pump stopped".
TEST_F(ExampleScreensWindowTest, TheGaugesScreenShowsWhatItsLabelsSay) {
    Open(plantexample::kGaugesScreen);
    linkwindow::StartEmulation(*m_app);
    EXPECT_EQ(LabelAt(40, 530)->Text(), QStringLiteral("Temperature / level"));
    EXPECT_EQ(LabelAt(40, 450)->Text(), QStringLiteral("Temperature"));
    EXPECT_EQ(LabelAt(160, 450)->Text(), QStringLiteral("Tank"));
    EXPECT_EQ(LabelAt(300, 450)->Text(), QStringLiteral("Stacked"));
    EXPECT_EQ(LabelAt(400, 450)->Text(), QStringLiteral("Level"));
    auto* reading = FormAt<CCtlText>(40, 472);
    ASSERT_NE(reading, nullptr);
    const CRect bar(60, 220, 100, 420), stack(310, 220, 350, 420);
    const CRect stopped(560, 272, 760, 340);

    // Stopped: the reading is the temperature, "Pump stopped" is shown.
    Give(kPump, 0.0f);
    Give(kTemp, 50.0f);
    Give(kLevel, 100.0f);
    EXPECT_EQ(reading->Channel(), kTemp);
    EXPECT_EQ(reading->ShownValue(), std::bit_cast<uint32_t>(50.0f));
    // -50 .. 150: half the bar.
    const int red = PixelsIn(bar, kRed);
    EXPECT_GT(red, Area(bar) * 4 / 10);
    EXPECT_LT(red, Area(bar) * 6 / 10);
    // 0 .. 250: the level's 100 and the temperature's 50 stacked.
    EXPECT_GT(PixelsIn(stack, kBlue), Area(stack) * 3 / 10);
    EXPECT_GT(PixelsIn(stack, kRed), Area(stack) * 1 / 10);
    EXPECT_GT(PixelsIn(stopped, kRed), 20);

    // Running: the reading is the level, and "Pump stopped" goes.
    Give(kPump, 1.0f);
    EXPECT_EQ(reading->Channel(), kLevel);
    EXPECT_EQ(PixelsIn(stopped, kRed), 0);

    // The button goes to the screen it names.
    auto* button = FormAt<CButtonWin>(560, 380);
    ASSERT_NE(button, nullptr);
    const auto* commands = dynamic_cast<const CCommandList*>(button->Commands());
    ASSERT_TRUE(commands && commands->Count() == 1);
    const auto* jump = dynamic_cast<const CJumpCommand*>(commands->At(0));
    ASSERT_NE(jump, nullptr);
    CScreen* target = ScreenNumbered(m_node, uint32_t(jump->Screen()));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Name(), button->WindowText().value_or(QString()));
}

// Every other screen: titled with its name; the Trends say what their
// curves follow; the Transfer screen's reference shows the tank farm while
// the pump is off and the levels while it runs.
TEST_F(ExampleScreensWindowTest, EveryScreenIsTitledAndTheOthersShowWhatTheyName) {
    for (const QString& name : {QStringLiteral("Boiler"), QStringLiteral("Tanks")}) {
        CNode* node = Node(name);
        ASSERT_NE(node, nullptr);
        LoadNode(node);
        for (const CScreenGroup& g : node->Groups())
            for (const auto& s : g.screens) {
                bool titled = false;
                for (const auto& f : s->Root().StaticChildren())
                    if (const auto* text = dynamic_cast<const CText*>(f.get()))
                        titled = titled || text->Text().startsWith(s->Name());
                EXPECT_TRUE(titled) << s->Name().toStdString();
            }
    }

    // "Tank level and boiler temperature"; the discrete trend of the pump.
    CNode* tanks = Node(QStringLiteral("Tanks"));
    m_screen = ScreenNumbered(tanks, 7);
    ASSERT_NE(m_screen, nullptr);
    std::vector<std::pair<QString, std::vector<uint16_t>>> trends;
    for (const auto& f : m_screen->Root().DynamicChildren())
        if (const auto* trend = dynamic_cast<const CTrendCtl*>(f.get())) {
            std::vector<uint16_t> channels;
            QString named = trend->WindowText().value_or(QString());
            for (const auto& curve : trend->Curves()) {
                channels.push_back(curve->channel);
                if (curve->HasName()) named += curve->Name();
            }
            trends.emplace_back(named, channels);
        }
    ASSERT_EQ(trends.size(), 2u);
    EXPECT_EQ(trends[0].first, QStringLiteral("Tank level and boiler temperature"));
    EXPECT_EQ(trends[0].second, (std::vector<uint16_t>{kLevel, kTemp}));
    EXPECT_EQ(trends[1].first, QStringLiteral("Pump"));
    EXPECT_EQ(trends[1].second, std::vector<uint16_t>{kPump});

    Open(3);
    auto* reference = FormAt<CScreenRefCtl>(430, 260);
    ASSERT_NE(reference, nullptr);
    linkwindow::StartEmulation(*m_app);
    const auto shown = [&] {
        const int at = reference->CurrentIndex();
        const auto& screens = reference->Screens();
        CScreen* s = at >= 0 && size_t(at) < screens.size()
                         ? ScreenNumbered(m_node, uint32_t(screens[size_t(at)]))
                         : nullptr;
        return s ? s->Name() : QString();
    };
    Give(kPump, 0.0f);
    EXPECT_TRUE(WaitFor([&] { return shown() == QStringLiteral("Tank farm"); }))
        << shown().toStdString();
    Give(kPump, 1.0f);
    EXPECT_TRUE(WaitFor([&] { return shown() == QStringLiteral("Levels"); }))
        << shown().toStdString();
}

}  // namespace
