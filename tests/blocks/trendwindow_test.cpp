// Trends in the running editor: drawn with the Trends tool after two curves
// are added through the curves page and the "Curve Settings" dialog, edited
// and applied through the settings page, saved and loaded again; in
// emulation the plot follows the server and the cursor shows the values;
// printed with the screen.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStandardItem>
#include <QTimer>
#include <QTreeView>
#include <cmath>

#include "../shell/linkwindow.h"
#include "blocks/colorbutton.h"
#include "blocks/trends/trendblocks.h"
#include "blocks/trends/trendcurvesblock.h"
#include "blocks/trends/trendsettingsblock.h"
#include "editorwindow.h"
#include "forms/trends/trendctl.h"
#include "forms/trends/trendwindows.h"
#include "shell/applink.h"
#include "shell/appstate.h"
#include "shell/serverlink.h"
#include "shell/svitemcontext.h"
#include "tests/common/palettecolour.h"

namespace {

constexpr uint16_t kBlue = 12;
constexpr uint16_t kYellow = 11;

class TrendWindowTest : public EditorWindowTest {
protected:
    void TearDown() override {
        if (m_app && m_app->State().emulation) m_app->Router().Dispatch(CAppLink::kCmdEmulation);
        EditorWindowTest::TearDown();
    }
    QPoint At(int x, int y) const {
        const ScreenMapping map = m_view->Mapping();
        return QPoint(x - map.scrollX, map.screenHeight - y - map.scrollY);
    }
    CTrendCurvesBlock& CurvesPage() { return m_bar->TrendBlocks().Curves(); }
    CTrendBlock& SettingsPage() { return m_bar->TrendBlocks().Settings(); }
    // Adds a curve through the page's "Add" and the dialog on screen: the
    // object, channel and colour as a user picks them.
    void AddCurve(const QString& object, const QString& channel, uint16_t colour) {
        m_prompts.OnDialog(QStringLiteral("CSelectColorDlg"), [colour](IModalDialog& d) {
            static_cast<CSelectColorDlg&>(d).Record().selected = colour;
            return true;
        });
        m_prompts.OnDialog(QStringLiteral("CTrendCurveDlg"), [&](IModalDialog& d) {
            QTimer timer;
            WhenModal(timer, [&](QWidget* w) {
                auto* objects = Child<QComboBox>(w, CTrendCurveDlg::kObject);
                auto* channels = Child<QComboBox>(w, CTrendCurveDlg::kChannel);
                ASSERT_TRUE(objects && channels);
                objects->setCurrentIndex(objects->findText(object));
                channels->setCurrentIndex(channels->findText(channel));
                QTest::mouseClick(Child<QPushButton>(w, CTrendCurveDlg::kColour), Qt::LeftButton);
                ClickButton(w, QDialogButtonBox::Ok);
            });
            return d.ExecWidget(&Frame());
        });
        QTest::mouseClick(Child<QPushButton>(&CurvesPage(), CTrendCurvesBlock::kAdd),
                          Qt::LeftButton);
    }
    std::vector<CTrendCtl*> Trends() {
        std::vector<CTrendCtl*> out;
        for (const auto& form : m_screen->Root().DynamicChildren())
            if (auto* t = dynamic_cast<CTrendCtl*>(form.get())) out.push_back(t);
        return out;
    }
    // The samples the trend holds.
    static int Samples(const CTrendCtl& trend) {
        int n = 0;
        for (int64_t t : trend.Times()) n += t > 0;
        return n;
    }
    CTrendFrameWnd* FrameOf(const CTrendCtl& trend) {
        for (CTrendFrameWnd* w : m_view->viewport()->findChildren<CTrendFrameWnd*>())
            if (w->Trend() == &trend) return w;
        return nullptr;
    }
    static int CountColour(const QImage& image, QRgb colour, const QRect& area = QRect()) {
        const QRect r = area.isNull() ? image.rect() : area & image.rect();
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
        return n;
    }
    QRgb Rgb(uint16_t index) const { return ShownPaletteColour(m_node, index); }
    // The screen opened from the node tree becomes the view the helpers
    // draw in.
    void Open(CScreen* screen) {
        m_view = OpenFromTree(screen);
        ASSERT_NE(m_view, nullptr);
    }
    // Draws a trend of the two curves with the tool.
    CTrendCtl* DrawTrend() {
        ClickTool(kToolTrends);
        AddCurve(QStringLiteral("Tank"), QStringLiteral("Level"), kBlue);
        AddCurve(QStringLiteral("Boiler"), QStringLiteral("Temp"), kYellow);
        Drag(At(30, 160), At(290, 15));
        const std::vector<CTrendCtl*> trends = Trends();
        return trends.size() == 1 ? trends[0] : nullptr;
    }
};

}  // namespace

TEST_F(TrendWindowTest, ToolPlacesATrendWithTheCurvesOfThePage) {
    ClickTool(kToolTrends);
    EXPECT_EQ(Placed(), (std::vector<std::string>{"TrendBlock", "TrendCurvesBlock"}));
    // Without a curve the tool refuses, saying why.
    Drag(At(30, 160), At(290, 15));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("Minimum One Curve Needed!"));
    EXPECT_TRUE(Trends().empty());

    AddCurve(QStringLiteral("Tank"), QStringLiteral("Level"), kBlue);
    AddCurve(QStringLiteral("Boiler"), QStringLiteral("Temp"), kYellow);
    // The same channel attribute once more is refused with a warning.
    AddCurve(QStringLiteral("Tank"), QStringLiteral("Level"), kBlue);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 2u);
    EXPECT_EQ(m_prompts.ShownMessages()[1].text,
              QStringLiteral("Curve for this channel attribute already exists!"));
    auto* list = Child<QListWidget>(&CurvesPage(), CTrendCurvesBlock::kList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    // Each entry names its channel, range and attribute.
    EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("Level  0...100:")))
        << list->item(0)->text().toStdString();
    EXPECT_TRUE(list->item(1)->text().startsWith(QStringLiteral("Temp  0...100:")))
        << list->item(1)->text().toStdString();

    Drag(At(30, 160), At(290, 15));
    const std::vector<CTrendCtl*> trends = Trends();
    ASSERT_EQ(trends.size(), 1u);
    CTrendCtl* trend = trends[0];
    ASSERT_EQ(trend->Curves().size(), 2u);
    EXPECT_EQ(trend->Curves()[0]->channel, 20);
    EXPECT_EQ(trend->Curves()[0]->colour, kBlue);
    EXPECT_EQ(trend->Curves()[1]->channel, 10);
    EXPECT_EQ(trend->Curves()[1]->high, 100.0f);
    EXPECT_EQ(trend->EffectiveBufferLength(), int(trend->Times().size()));
    // Its frame window lies over it, the plot drawn in it.
    CTrendFrameWnd* frame = FrameOf(*trend);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry(), QRect(At(30, 160), At(290, 15)).adjusted(0, 0, -1, -1));
    QCoreApplication::processEvents();
    EXPECT_GT(CountColour(frame->PlotView()->Image(), Rgb(trend->GetColorIndex(false))), 100);
}

TEST_F(TrendWindowTest, SettingsApplyToASelectedTrendAndSurviveSaveAndLoad) {
    CTrendCtl* trend = DrawTrend();
    ASSERT_NE(trend, nullptr);
    // Back to selecting; a click on the trend's window selects the form.
    QTest::keyClick(m_view->viewport(), Qt::Key_Escape);
    CTrendFrameWnd* frame = FrameOf(*trend);
    ASSERT_NE(frame, nullptr);
    QTest::mouseClick(frame->PlotView(), Qt::LeftButton, {}, QPoint(40, 30));
    // The window hands the click to the view through its event queue.
    QCoreApplication::processEvents();
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    EXPECT_EQ(Placed(), (std::vector<std::string>{"TrendBlock", "TrendCurvesBlock"}));
    // The page shows the trend's settings; the grid goes and the caption comes.
    auto* grid = Child<QCheckBox>(&SettingsPage(), CTrendBlock::kGrid);
    auto* caption = Child<QCheckBox>(&SettingsPage(), CTrendBlock::kCaption);
    auto* captionText = Child<QLineEdit>(&SettingsPage(), CTrendBlock::kCaptionText);
    auto* period = Child<QSpinBox>(&SettingsPage(), CTrendBlock::kPeriod);
    ASSERT_TRUE(grid && caption && captionText && period);
    EXPECT_TRUE(grid->isChecked());
    QTest::mouseClick(grid, Qt::LeftButton);
    QTest::mouseClick(caption, Qt::LeftButton);
    QTest::keyClicks(captionText, QStringLiteral("Boiler"));
    period->selectAll();
    QTest::keyClicks(period, QStringLiteral("2"));
    // A curve edited on its page: the second one gets the first's channel,
    // which it may not share; its new range applies.
    m_prompts.OnDialog(QStringLiteral("CTrendCurveDlg"), [&](IModalDialog& d) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* w) {
            auto* objects = Child<QComboBox>(w, CTrendCurveDlg::kObject);
            objects->setCurrentIndex(objects->findText(QStringLiteral("Tank")));
            Child<QLineEdit>(w, CTrendCurveDlg::kYMax)->setText(QStringLiteral("250"));
            ClickButton(w, QDialogButtonBox::Ok);
        });
        return d.ExecWidget(&Frame());
    });
    auto* list = Child<QListWidget>(&CurvesPage(), CTrendCurvesBlock::kList);
    list->setCurrentRow(1);
    QTest::mouseClick(Child<QPushButton>(&CurvesPage(), CTrendCurvesBlock::kEdit), Qt::LeftButton);
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    EXPECT_FALSE(trend->HasOption(CTrendCtl::kOptGrid));
    EXPECT_TRUE(trend->HasCaption());
    EXPECT_EQ(trend->WindowText(), QStringLiteral("Boiler"));
    EXPECT_EQ(trend->Period(), 2);
    ASSERT_EQ(trend->Curves().size(), 2u);
    EXPECT_EQ(trend->Curves()[1]->channel, 10);
    EXPECT_EQ(trend->Curves()[1]->high, 250.0f);
    // The frame has its caption bar now.
    EXPECT_EQ(frame->ClientRect().top(), 1 + CTrendFrameWnd::kCaptionHeight);

    Tree().SelectNode(m_node);
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdSave));
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdUnload));
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdLoad));
    m_screen = m_node->Groups()[0].screens[0].get();
    Tree().SelectScreen(m_screen);
    m_view = Frame().OpenSelectedScreen();
    ASSERT_NE(m_view, nullptr);
    const std::vector<CTrendCtl*> loaded = Trends();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->Period(), 2);
    EXPECT_EQ(loaded[0]->WindowText(), QStringLiteral("Boiler"));
    ASSERT_EQ(loaded[0]->Curves().size(), 2u);
    EXPECT_EQ(loaded[0]->Curves()[0]->channel, 20);
    EXPECT_EQ(loaded[0]->Curves()[0]->colour, kBlue);
    EXPECT_EQ(loaded[0]->Curves()[1]->high, 250.0f);
    EXPECT_NE(FrameOf(*loaded[0]), nullptr);
}

TEST_F(TrendWindowTest, InEmulationThePlotFollowsTheServerAndTheCursorShowsTheValues) {
    CTrendCtl* trend = DrawTrend();
    ASSERT_NE(trend, nullptr);
    QTest::keyClick(m_view->viewport(), Qt::Key_Escape);
    CTrendFrameWnd* frame = FrameOf(*trend);
    ASSERT_NE(frame, nullptr);
    linkwindow::StartEmulation(*m_app);
    if (HasFatalFailure()) return;
    const auto samples = [&] { return Samples(*trend); };
    // A sample a second.
    const auto waitSamples = [&](int n) {
        for (int i = 0; i < 400 && samples() < n; ++i) QTest::qWait(20);
        QCoreApplication::processEvents();
        return samples() >= n;
    };
    ASSERT_TRUE(waitSamples(2));
    QCoreApplication::processEvents();
    const QImage before = frame->PlotView()->Image().copy();
    EXPECT_GT(CountColour(before, Rgb(kBlue)), 0);
    // A second later the ramp and the sine have moved on.
    ASSERT_TRUE(waitSamples(samples() + 2));
    const QImage after = frame->PlotView()->Image();
    EXPECT_NE(after, before);
    EXPECT_GT(CountColour(after, Rgb(kYellow)), 0);

    // A click in the plot puts the cursor on a sample: date, time and the
    // curves' values show.
    CTrendPlotView* plot = frame->PlotView();
    const CTimeScale& time = *trend->Plot().TimeScale();
    const int64_t second = trend->Times()[size_t(trend->FindSample(0)) + 1];
    const int x = trend->Plot().LeftMargin() + time.ToPixel(second) + 1;
    const int64_t clicked =
        std::llround((x - trend->Plot().LeftMargin()) / time.ScaleFactor()) + time.Start();
    ASSERT_GE(trend->FindSample(clicked), 0);
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(x, 10));
    EXPECT_EQ(trend->CursorTime(), trend->Times()[size_t(trend->FindSample(clicked))]);
    EXPECT_FALSE(frame->TimeLabel()->text().isEmpty());
    EXPECT_FALSE(frame->DateLabel()->text().isEmpty());
    // Each value with a swatch of its curve's colour.
    const QImage values = frame->ValuesView()->Image();
    EXPECT_GT(CountColour(values, Rgb(kBlue)), 10);
    EXPECT_GT(CountColour(values, Rgb(kYellow)), 10);
    // Left steps the cursor back by the period.
    const int64_t cursor = trend->CursorTime();
    QTest::keyClick(plot, Qt::Key_Left);
    EXPECT_EQ(trend->CursorTime(), cursor - trend->EffectivePeriod());
}

TEST_F(TrendWindowTest, ATrendOpenedInEmulationShowsTheNewestSamplesAndFollowsThem) {
    CTrendCtl* trend = DrawTrend();
    ASSERT_NE(trend, nullptr);
    QTest::keyClick(m_view->viewport(), Qt::Key_Escape);
    // A window two seconds wide, so that the samples soon outgrow it.
    trend->SetRange(2);
    trend->SetRangeUnit(0);
    trend->Plot().TimeScale()->SetDivisions(1);
    // Another screen is open and the trend's closed while emulation runs
    // and the trend records.
    ASSERT_GE(m_node->Groups()[0].screens.size(), 2u);
    CScreen* other = m_node->Groups()[0].screens[1].get();
    CSvView* trendView = m_view;
    Open(other);
    auto* sub = qobject_cast<QMdiSubWindow*>(trendView->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->close();
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(m_screen->ViewId()) == nullptr; }));
    Tree().SelectScreen(other);
    linkwindow::StartEmulation(*m_app);
    if (HasFatalFailure()) return;
    const auto samples = [&] { return Samples(*trend); };
    const auto waitSamples = [&](int n) {
        for (int i = 0; i < 400 && samples() < n; ++i) QTest::qWait(20);
        return samples() >= n;
    };
    ASSERT_TRUE(waitSamples(4));

    // Opened again from the tree: the window ends at the newest sample.
    Open(m_screen);
    ASSERT_EQ(m_view, Frame().FindView(m_screen->ViewId()));
    ASSERT_TRUE(WaitFor([&] { return FrameOf(*trend) != nullptr; }));
    const CTimeScale& time = *trend->Plot().TimeScale();
    const int64_t newest = trend->NewestTime();
    EXPECT_LE(time.Start(), newest);
    EXPECT_GE(time.End(), newest);
    EXPECT_GT(time.Start(), trend->Times()[0]);
    // The next samples scroll it along.
    ASSERT_TRUE(waitSamples(samples() + 2));
    ASSERT_TRUE(WaitFor([&] { return time.End() >= trend->NewestTime(); }))
        << time.Start() << " .. " << time.End() << " newest " << trend->NewestTime();
}

// A trend whose screen no one has opened yet samples from the start of
// emulation, and opened, shows the newest samples.
TEST_F(TrendWindowTest, ATrendWhoseScreenWasNeverOpenedShowsTheNewestSamplesWhenOpened) {
    CNode* tanks = Node(QStringLiteral("Tanks"));
    ASSERT_NE(tanks, nullptr);
    ASSERT_NO_FATAL_FAILURE(LoadNode(tanks));
    CScreen* levels = nullptr;
    CScreen* trends = nullptr;
    for (const CScreenGroup& g : tanks->Groups())
        for (const auto& s : g.screens) {
            if (s->Name() == QStringLiteral("Levels")) levels = s.get();
            if (s->Name() == QStringLiteral("Trends")) trends = s.get();
        }
    ASSERT_TRUE(levels && trends);
    CTrendCtl* trend = nullptr;
    for (const auto& form : trends->Root().DynamicChildren())
        if (!trend) trend = dynamic_cast<CTrendCtl*>(form.get());
    ASSERT_NE(trend, nullptr);
    // A window two seconds wide, so that the samples soon outgrow it.
    trend->SetRange(2);
    trend->SetRangeUnit(0);
    trend->Plot().TimeScale()->SetDivisions(1);
    Open(levels);
    linkwindow::StartEmulation(*m_app);
    if (HasFatalFailure()) return;
    for (int i = 0; i < 400 && Samples(*trend) < 4; ++i) QTest::qWait(20);
    ASSERT_GE(Samples(*trend), 4);

    Open(trends);
    ASSERT_TRUE(WaitFor([&] { return FrameOf(*trend) != nullptr; }));
    const CTimeScale& time = *trend->Plot().TimeScale();
    const int64_t newest = trend->NewestTime();
    EXPECT_LE(time.Start(), newest);
    EXPECT_GE(time.End(), newest) << time.Start() << " .. " << time.End() << " newest " << newest;
}

// The system clock set back while the screens run: the running editor
// notices it on its emulation timer and the trend drops the samples that
// now lie in the future.
TEST_F(TrendWindowTest, AClockSetBackInEmulationCutsTheTrendsLaterSamples) {
    int64_t shift = 0;
    m_app->State().wallClock = [&shift] { return CSvAppState::SystemWallMilliseconds() + shift; };
    CTrendCtl* trend = DrawTrend();
    ASSERT_NE(trend, nullptr);
    QTest::keyClick(m_view->viewport(), Qt::Key_Escape);
    linkwindow::StartEmulation(*m_app);
    if (HasFatalFailure()) return;
    const auto samples = [&] { return Samples(*trend); };
    for (int i = 0; i < 400 && samples() < 3; ++i) QTest::qWait(20);
    ASSERT_GE(samples(), 3);
    const int taken = samples();
    // A few ticks of the timer go by unchanged.
    QTest::qWait(3 * CSvFrame::kEmulationTimerMs);
    EXPECT_GE(samples(), taken);
    EXPECT_FALSE(trend->SkipsNextSample());

    shift = -3600 * 1000;  // an hour back
    for (int i = 0; i < 100 && samples() >= taken; ++i) QTest::qWait(10);
    EXPECT_LT(samples(), taken);
}

TEST_F(TrendWindowTest, APrintedScreenShowsTheTrendsPlot) {
    CTrendCtl* trend = DrawTrend();
    ASSERT_NE(trend, nullptr);
    for (int i = 0; i < 3; ++i)
        trend->TakeSample(trend->Now() + i, {std::bit_cast<uint32_t>(10.0f + 30 * i),
                                             std::bit_cast<uint32_t>(100.0f)});
    auto& ctx = dynamic_cast<CSvItemContext&>(m_screen->Root().Context());
    QImage page(1200, 1000, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(10000);
    page.setDotsPerMeterY(10000);
    CSvView::PrintScreen(page, ctx.DrawingKit(), m_node, *m_screen, {1, 1, 1, 1}, true);
    // The trend's rectangle on the page: 1.25 page pixels per screen pixel
    // from the margin.
    const auto onPage = [](int x, int y) {
        return QPoint(100 + int(x * 1.25), 100 + int((600 - y) * 1.25));
    };
    const QRect area(onPage(30, 160), onPage(290, 15));
    EXPECT_GT(CountColour(page, Rgb(kBlue), area), 0);
    EXPECT_GT(CountColour(page, Rgb(kYellow), area), 0);
    EXPECT_GT(CountColour(page, Rgb(trend->GetColorIndex(false)), area), 1000);

    // File > Print (Ctrl+P) to a PDF file, chosen in the print dialog as
    // a user chooses it.
    const QString pdf = m_dir.filePath("trend.pdf");
    bool printed = false;
    m_prompts.OnDialog(QStringLiteral("QPrintDialog"), [&](IModalDialog& dialog) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            auto* printers = modal->findChild<QComboBox*>(QStringLiteral("printers"));
            ASSERT_NE(printers, nullptr);
            const int toFile = printers->findText(QStringLiteral("Print to File (PDF)"));
            ASSERT_GE(toFile, 0);
            printers->setCurrentIndex(toFile);
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("filename"));
            ASSERT_NE(name, nullptr);
            name->setText(pdf);
            printed = true;
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return dialog.ExecWidget(&Frame());
    });
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    ASSERT_TRUE(
        WaitFor([this] { return Frame().Actions()->Find(CSvView::kCmdPrint)->isEnabled(); }));
    QTest::keyClick(m_view, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(printed);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    EXPECT_GT(file.size(), 2000);
}

namespace {

// The columns of dark ink in some rows of an area of an image, as runs of
// columns no further than gap apart: the texts written there.
std::vector<std::pair<int, int>> InkRuns(const QImage& image, const QRect& area, int gap) {
    std::vector<std::pair<int, int>> runs;
    for (int x = area.left(); x <= area.right(); ++x) {
        bool ink = false;
        for (int y = area.top(); y <= area.bottom() && !ink; ++y)
            ink = qGray(image.pixel(x, y)) < 96;
        if (!ink) continue;
        if (!runs.empty() && x - runs.back().second <= gap)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// The contrast ratio of two colours (1 to 21): 4.5 and more reads well.
double Contrast(QRgb a, QRgb b) {
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(TrendWindowTest, TheValuesAtTheCursorReadOnTheTrendsDarkBackground) {
    // The example's analogue trend: black, its first curve dark blue.
    CNode* tanks = Node(QStringLiteral("Tanks"));
    LoadNode(tanks);
    CScreen* trends = nullptr;
    for (CScreen* s : tanks->AllScreens())
        if (s->Name() == QStringLiteral("Trends")) trends = s;
    ASSERT_NE(trends, nullptr);
    Open(trends);
    if (HasFatalFailure()) return;
    m_screen = trends;
    CTrendCtl* trend = nullptr;
    for (CTrendCtl* t : Trends())
        if (!t->IsDiscrete()) trend = t;
    ASSERT_NE(trend, nullptr);
    CTrendFrameWnd* frame = FrameOf(*trend);
    ASSERT_NE(frame, nullptr);
    linkwindow::StartEmulation(*m_app);
    if (HasFatalFailure()) return;
    for (int i = 0; i < 400 && Samples(*trend) < 2; ++i) QTest::qWait(20);
    ASSERT_GE(Samples(*trend), 2);
    QCoreApplication::processEvents();
    // The cursor put on a sample with a click in the plot.
    const CTimeScale& time = *trend->Plot().TimeScale();
    const int64_t second = trend->Times()[size_t(trend->FindSample(0)) + 1];
    const int x = trend->Plot().LeftMargin() + time.ToPixel(second) + 1;
    QTest::mouseClick(frame->PlotView(), Qt::LeftButton, {}, QPoint(x, 10));
    ASSERT_GE(trend->FindSample(trend->CursorTime()), 0);
    const QImage values = frame->ValuesView()->Image();
    ASSERT_FALSE(values.isNull());
    const QRgb background = Rgb(trend->GetColorIndex(false));
    const QRgb firstCurve = Rgb(trend->Curves()[0]->colour);
    ASSERT_LT(Contrast(firstCurve, background), 4.5);  // what makes the case
    // The first curve's cell: its number in ink that reads on the
    // background, beside a swatch of the curve's own colour.
    const QRect cell(0, 0, trend->ValuesPanel().CellWidth(), trend->ValuesPanel().CellHeight());
    int readable = 0;
    for (int y = cell.top(); y <= cell.bottom() && y < values.height(); ++y)
        for (int x = cell.left(); x <= cell.right() && x < values.width(); ++x)
            readable += Contrast(values.pixel(x, y), background) >= 4.5;
    EXPECT_GT(readable, 20);
    const int side = CTrendValuesWnd::SwatchSide(cell.height()) - 2;
    EXPECT_GE(CountColour(values, firstCurve, cell), side * side);
}

TEST_F(TrendWindowTest, TheLastTimeLabelOfANarrowUniversalTrendIsWhole) {
    CNode* tanks = Node(QStringLiteral("Tanks"));
    LoadNode(tanks);
    CScreen* instruments = nullptr;
    for (CScreen* s : tanks->AllScreens())
        if (s->Name() == QStringLiteral("Instruments")) instruments = s;
    ASSERT_NE(instruments, nullptr);
    Open(instruments);
    if (HasFatalFailure()) return;
    // The Universal trend of the example: its window, as the user sees it.
    CSkvItem* trend = nullptr;
    for (const auto& form : instruments->Root().DynamicChildren())
        if (form->GetKind() == 240 && form->ItemRect().Normalized().left == 20) trend = form.get();
    ASSERT_NE(trend, nullptr);
    QTest::qWait(50);
    const QImage shown = m_view->viewport()->grab().toImage();
    const CRect r = trend->ItemRect().Normalized();
    const QRect area =
        QRect(At(r.left, r.top), At(r.right, r.bottom)).normalized().adjusted(0, 0, -1, -1);
    // The labels' strip: the lowest rows of the trend, below the ticks; the
    // glyphs of a label are closer than labels are to each other.
    const QRect strip(area.left(), area.bottom() - 9, area.width(), 8);
    const std::vector<std::pair<int, int>> labels = InkRuns(shown, strip, 6);
    ASSERT_GE(labels.size(), 2u);
    int widest = 0;
    for (const auto& [from, to] : labels) widest = std::max(widest, to - from + 1);
    std::string runs;
    for (const auto& [from, to] : labels)
        runs += std::to_string(from) + ".." + std::to_string(to) + " ";
    // The last label as wide as the others, and clear of the window's edge.
    EXPECT_GE(labels.back().second - labels.back().first + 1, widest - 2) << runs;
    EXPECT_LT(labels.back().second, area.right()) << runs;
}

}  // namespace
