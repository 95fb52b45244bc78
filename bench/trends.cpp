// The trends' figures: a full redraw of a plot of 8 curves x 32,767 samples
// against bare QPainter drawing the same polylines, the incremental drawing
// of one new sample per curve, and what 200 trends of 4 curves cost the
// user-interface thread while their values come ten times a second.

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <memory>

#include "bench/benchkit.h"
#include "forms/trends/trendctl.h"
#include "items/itemcontext.h"
#include "platform/gdi/painterdc.h"
#include "platform/gdi/recordingdc.h"

namespace bench {
namespace {

uint32_t Bits(float f) {
    uint32_t b = 0;
    std::memcpy(&b, &f, 4);
    return b;
}

// A clock the trends sample by, and the channel table they read.
class TrendBenchContext final : public BenchContext {
public:
    TrendBenchContext() { emulating = true; }
    int64_t CurrentTime() const override { return now; }
    int64_t EmulationSeconds() const override { return now; }
    std::span<const ChannelSlot> ChannelTableEntries() const override { return entries; }

    int64_t now = 1'700'000'000;
    std::vector<ChannelSlot> entries;
};

// A trend of curves x length samples whose plot fills width x height, its
// time window over all of them up to the newest.
std::unique_ptr<CTrendCtl> FullTrend(TrendBenchContext& ctx, int curves, int length, int width,
                                     int height) {
    auto trend = std::make_unique<CTrendCtl>(&ctx);
    trend->SetBufferLength(int16_t(length));
    trend->SetRange(length);
    for (int c = 0; c < curves; ++c) {
        auto curve = std::make_unique<CTrendCurve>();
        curve->channel = uint16_t(c);
        curve->colour = uint16_t(9 + c);
        trend->Curves().push_back(std::move(curve));
    }
    trend->ResetBuffers();
    const int64_t start = ctx.now;
    std::vector<uint32_t> values(static_cast<size_t>(curves));
    for (int i = 0; i < length; ++i) {
        for (int c = 0; c < curves; ++c)
            values[size_t(c)] = Bits(float(50 + 45 * std::sin(i * 0.001 * (c + 1) + c)));
        trend->TakeSample(start + i, values);
    }
    trend->SetDrawnPosition(trend->WritePosition());
    trend->Plot().SetClientSize(CSize(width, height));
    ctx.now = start;
    trend->UpdateTimeAxis(true, false);
    // Laid out as its window lays it out: the time window to the newest
    // samples, which it then follows.
    RecordingDC measure;
    trend->Plot().RecalcLayout(measure);
    ctx.now = start + length;
    return trend;
}

// The polylines a drawing made, replayed with QPainter alone.
struct BareLine {
    QPen pen;
    std::vector<QPoint> points;
};

std::vector<BareLine> BareLines(const RecordingDC& recorder) {
    std::vector<BareLine> lines;
    for (const DrawCall& c : recorder.Calls()) {
        if (c.op != QLatin1String("Polyline")) continue;
        BareLine line;
        line.pen =
            QPen(QColor(GetRValue(c.pen.color), GetGValue(c.pen.color), GetBValue(c.pen.color)),
                 std::max(1, c.pen.width));
        for (const CPoint& p : c.points) line.points.emplace_back(p.x, p.y);
        lines.push_back(std::move(line));
    }
    return lines;
}

void FullRedraw(const Options& o, Report& report) {
    TrendBenchContext ctx;
    constexpr int kW = 1920, kH = 1080, kCurves = 8, kLength = 32767;
    const auto palette = BenchPalette();
    std::unique_ptr<CTrendCtl> trend = FullTrend(ctx, kCurves, kLength, kW, kH);
    // The baseline draws every sample's point.
    RecordingDC recorder;
    recorder.SelectPalette(palette);
    trend->Plot().SetThinning(false);
    trend->Plot().Draw(recorder, nullptr);
    trend->Plot().SetThinning(true);
    const std::vector<BareLine> bare = BareLines(recorder);
    size_t points = 0;
    for (const BareLine& l : bare) points += l.points.size();

    QImage image(kW, kH, QImage::Format_RGB32);
    const double ours = MedianMs(o.runs, [&] {
        PainterDC dc(&image);
        dc.SelectPalette(palette);
        trend->Plot().Draw(dc, nullptr);
    });
    const double base = MedianMs(o.runs, [&] {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::black);
        for (const BareLine& l : bare) {
            p.setPen(l.pen);
            p.drawPolyline(l.points.data(), int(l.points.size()));
        }
    });
    report.Add({QStringLiteral("trend full redraw"), ours, base, QStringLiteral("ms"),
                QStringLiteral("< 1.5x"),
                QStringLiteral("1920x1080 RGB32, %1 curves x %2 samples, axes and grid; %3 "
                               "polylines of %4 points; baseline: the same polylines with bare "
                               "QPainter")
                    .arg(kCurves)
                    .arg(kLength)
                    .arg(bare.size())
                    .arg(points)});
}

// A sample drawn as the editor draws it: the new points onto the plot,
// and the whole plot again when the time window moved on to follow them
// (the repaint the view then does). Answers whether the whole plot was
// drawn.
bool DrawSample(CTrendCtl& trend, CDC& dc, int64_t startBefore) {
    trend.Plot().DrawNewSamples(dc);
    if (trend.Plot().TimeScale()->Start() == startBefore) return false;
    trend.Plot().Draw(dc, nullptr);
    return true;
}

// The points of the polylines a drawing made.
size_t PolylinePoints(const RecordingDC& recorder) {
    size_t points = 0;
    for (const DrawCall& c : recorder.Calls())
        if (c.op == QLatin1String("Polyline")) points += c.points.size();
    return points;
}

void Incremental(const Options& o, Report& report) {
    TrendBenchContext ctx;
    constexpr int kW = 1920, kH = 1080, kCurves = 8, kLength = 32767;
    const auto palette = BenchPalette();
    std::unique_ptr<CTrendCtl> trend = FullTrend(ctx, kCurves, kLength, kW, kH);
    QImage image(kW, kH, QImage::Format_RGB32);
    std::vector<uint32_t> values(kCurves, Bits(50.0f));
    const auto take = [&](CDC& dc) {
        const int64_t start = trend->Plot().TimeScale()->Start();
        trend->TakeSample(++ctx.now, values);
        return DrawSample(*trend, dc, start);
    };
    {
        PainterDC dc(&image);
        dc.SelectPalette(palette);
        trend->Plot().Draw(dc, nullptr);
        // The first sample lies past the window's end: the window moves on
        // and the plot is drawn again; the next ones have room.
        take(dc);
    }
    int redrawn = 0;
    const double ours = MedianMs(std::max(o.runs, 20), [&] {
        PainterDC dc(&image);
        dc.SelectPalette(palette);
        redrawn += take(dc);
    });
    RecordingDC recorder;
    recorder.SelectPalette(palette);
    take(recorder);
    report.Add({QStringLiteral("trend sample drawn incrementally"), ours * 1000.0, 0,
                QStringLiteral("us"), QStringLiteral("< 1 ms"),
                QStringLiteral("one new sample of each of %1 curves taken and drawn onto the "
                               "1920x1080 plot of %2 samples: %3 points of polylines a sample, "
                               "the whole plot drawn again %4 times in the runs")
                    .arg(kCurves)
                    .arg(kLength)
                    .arg(PolylinePoints(recorder))
                    .arg(redrawn),
                true});
}

void ManyTrends(const Options& o, Report& report) {
    TrendBenchContext ctx;
    constexpr int kTrends = 200, kCurves = 4, kW = 400, kH = 200, kTicks = 10, kSeconds = 60;
    const auto palette = BenchPalette();
    std::vector<std::unique_ptr<CTrendCtl>> trends;
    // Their samples over the same times: they share the clock.
    const int64_t first = ctx.now;
    for (int t = 0; t < kTrends; ++t) {
        ctx.now = first;
        trends.push_back(FullTrend(ctx, kCurves, 500, kW, kH));
        for (int c = 0; c < kCurves; ++c)
            trends.back()->Curves()[size_t(c)]->tableSlots[0] = uint16_t(c);
    }
    ctx.entries.resize(kCurves);
    QImage image(kW, kH, QImage::Format_RGB32);
    int64_t samples = 0, redrawn = 0;
    // A minute of values at 10 Hz: every trend is given the values of each
    // tick (the table dispatches to it), samples on the first of each
    // second and draws what the editor would draw.
    const double minute = MedianMs(o.runs, [&] {
        for (int second = 0; second < kSeconds; ++second) {
            ++ctx.now;
            for (int tick = 0; tick < kTicks; ++tick) {
                for (int c = 0; c < kCurves; ++c)
                    ctx.entries[size_t(c)].value =
                        Bits(float(50 + 40 * std::sin(0.1 * double(ctx.now * kTicks + tick) + c)));
                for (const auto& trend : trends) {
                    const int64_t start = trend->Plot().TimeScale()->Start();
                    trend->SetValue(0, 0);
                    if (trend->DrawnPosition() == trend->WritePosition()) continue;
                    ++samples;
                    PainterDC dc(&image);
                    dc.SelectPalette(palette);
                    redrawn += DrawSample(*trend, dc, start);
                }
            }
        }
    });
    const double perSecond = minute / kSeconds;
    report.Add({QStringLiteral("200 trends at 10 Hz"), perSecond / 10.0, 0, QStringLiteral("%"),
                QStringLiteral("< 10 % of a core"),
                QStringLiteral("%1 trends of %2 curves, values at 10 Hz for %3 s (each trend "
                               "sampling once a second, drawing its new samples and the whole "
                               "plot when its window moves on): %4 ms a second; %5 samples, "
                               "%6 whole plots drawn in the runs")
                    .arg(kTrends)
                    .arg(kCurves)
                    .arg(kSeconds)
                    .arg(perSecond, 0, 'f', 2)
                    .arg(samples)
                    .arg(redrawn),
                true});
}

}  // namespace

void Trends(const Options& o, Report& report) {
    FullRedraw(o, report);
    Incremental(o, report);
    ManyTrends(o, report);
}

}  // namespace bench
