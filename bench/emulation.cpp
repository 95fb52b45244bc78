// Emulation as the user runs it: the editor started on a project whose one
// screen holds 2,000 channel-bound forms (Dynamic Texts, bars and buttons),
// the node loaded with its channel base, the screen open and the Emulation
// command given; the in-process server steps every channel at 10 Hz. Against
// a bare QWidget of the same size that, on a tick from a thread of its own at
// the same rate, formats the same values and paints the same texts and
// rectangles with QPainter.
//
// Two figures: the UI thread's CPU time over the same wall time, and the
// latency from a tick (the server's "values changed" event, or the bare
// ticker's) to the end of the paint that shows it on the window's backing
// store.

#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

#include "bench/benchkit.h"
#include "bench/ticker.h"
#include "blocks/toolstylebar.h"
#include "examples/plantexample.h"
#include "forms/barctl.h"
#include "forms/buttonctl.h"
#include "forms/dyntextctl.h"
#include "items/objectctl.h"
#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "platform/ui/prompts.h"
#include "project/graphicbase.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "shell/applink.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "suite/channelserver.h"

namespace bench {
namespace {

// The screen: a grid of 40 x 50 cells of 40 x 20 pixels; half the forms are
// Dynamic Texts, three in ten bars, two in ten buttons.
constexpr int kForms = 2000;
constexpr int kColumns = 40;
constexpr int kCellW = 40, kCellH = 20;
constexpr int kScreenW = kColumns * kCellW;
constexpr int kScreenH = (kForms / kColumns) * kCellH;
constexpr int kTickMs = 100;
constexpr double kWarmUpSeconds = 1.0;
constexpr double kMeasureSeconds = 4.0;

enum class Kind { Text, Bar, Button };

Kind KindOf(int i) {
    const int k = i % 10;
    return k < 5 ? Kind::Text : k < 8 ? Kind::Bar : Kind::Button;
}

// The cell of form i in client pixels (y down), as the view shows it.
QRect CellRect(int i) {
    const int col = i % kColumns, row = i / kColumns;
    return QRect(col * kCellW + 1, row * kCellH + 1, kCellW - 2, kCellH - 2);
}

// The same cell in screen coordinates (y up).
CRect ScreenRect(int i) {
    const QRect c = CellRect(i);
    return CRect(c.left(), kScreenH - c.top(), c.left() + c.width(), kScreenH - c.top() - c.height());
}

// The ramp of channel i: 0 to 100 over its period, as the server moves it.
double RampPeriod(int i) {
    return 5.0 + i % 11;
}
double RampValue(int i, double seconds) {
    const double phase = seconds / RampPeriod(i);
    return 100.0 * (phase - std::floor(phase));
}

constexpr uint16_t kBlue = 12, kWhite = 15, kBlack = 0, kGrey = 7;

QByteArray EmulatedNode() {
    CNode node;
    node.SetName(QStringLiteral("Plant"));
    node.SetSize(kScreenW, kScreenH);
    node.AddGroup(QStringLiteral("Group"));
    CScreen& screen = node.AddScreen(node.Groups().back(), std::make_unique<CScreen>());
    screen.SetNumber(1);
    screen.SetName(QStringLiteral("Values"));
    CObjectCtl& root = screen.Root();
    const auto bind = [](CCtl& form, int i) {
        form.SetSourceId(uint16_t(1 + i / 100));
        form.SetChannel(uint16_t(i + 1));
        form.SetAttribute(0);
    };
    for (int i = 0; i < kForms; ++i) {
        std::unique_ptr<CSkvItem> form;
        switch (KindOf(i)) {
            case Kind::Text: {
                auto text = std::make_unique<CCtlText>();
                text->SetFont(plantexample::TextFont(11));
                text->SetDescriptor(".1f");
                bind(*text, i);
                text->SetColorIndex(true, kBlue, false);
                text->SetColorIndex(false, kWhite, false);
                form = std::move(text);
                break;
            }
            case Kind::Bar: {
                auto bar = std::make_unique<CBarCtl>();
                bar->SetFillStyle(kFillSolid);
                bar->SetRange(0.0f, 100.0f);
                bind(*bar, i);
                bar->SetColorIndex(true, kBlue, false);
                bar->SetColorIndex(false, kWhite, false);
                form = std::move(bar);
                break;
            }
            case Kind::Button: {
                auto button = std::make_unique<CButtonWin>();
                button->SetType(CButtonWin::kTypeText);
                button->SetWindowFont(plantexample::TextFont(10));
                button->SetWindowText(QStringLiteral("B%1").arg(i));
                button->SetColorIndex(true, kBlack, false);
                button->SetColorIndex(false, kGrey, false);
                form = std::move(button);
                break;
            }
        }
        auto* ctl = static_cast<CCtl*>(form.get());
        ctl->SetItemId(i + 1);
        form->SetItemRect(ScreenRect(i));
        if (auto* bar = dynamic_cast<CBarCtl*>(form.get())) bar->UpdateScale();
        form->RecalcRects();
        root.AddChild(std::move(form), false);
    }
    screen.SetItemIdCounter(uint32_t(kForms + 1));
    DocumentFileState doc;
    return CGraphicBase::Write(node, doc, false);
}

QByteArray EmulatedChannelBase() {
    QByteArray text = "channelbase 1\ninterval " + QByteArray::number(kTickMs) + "\n";
    for (int i = 0; i < kForms; ++i) {
        if (i % 100 == 0)
            text += "object " + QByteArray::number(1 + i / 100) + " \"Unit " +
                    QByteArray::number(1 + i / 100) + "\"\n";
        text += "channel " + QByteArray::number(i + 1) + " \"C" + QByteArray::number(i + 1) +
                "\" analog\n    rule ramp period=" + QByteArray::number(RampPeriod(i)) +
                " low=0 high=100\n";
    }
    return text;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Ticks in, paints out: the latency of each tick is the time from the first
// tick not yet shown to the end of the next paint of the watched window.
// Ticks may come from any thread.
class LatencyProbe : public QObject {
public:
    explicit LatencyProbe(QWidget* window) : m_window(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~LatencyProbe() override { QCoreApplication::instance()->removeEventFilter(this); }

    void Tick() {
        double expected = 0;
        m_pendingTick.compare_exchange_strong(expected, NowMs());
    }
    void Reset() {
        m_latencies.clear();
        m_pendingTick = 0;
        m_paints = 0;
    }
    double MedianLatency() const {
        if (m_latencies.empty()) return 0;
        std::vector<double> v = m_latencies;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    int Paints() const { return m_paints; }
    size_t Shown() const { return m_latencies.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window's backing store is painted and flushed while the
        // window handles its update request; the time after it is when the
        // pixels are there.
        if (event->type() != QEvent::UpdateRequest || watched != m_window) return false;
        const double tick = m_pendingTick.exchange(0);
        static_cast<QObject*>(m_window)->event(event);
        ++m_paints;
        if (tick > 0) m_latencies.push_back(NowMs() - tick);
        return true;
    }

private:
    QWidget* m_window;
    std::atomic<double> m_pendingTick{0};
    std::vector<double> m_latencies;
    int m_paints = 0;
};

// A second sink on the server's event point: the time of each tick.
class TickSink final : public ComObject<IChannelValueEvents> {
public:
    explicit TickSink(LatencyProbe* probe) : m_probe(probe) {}
    HRESULT OnEmulationTick(int32_t) override {
        m_probe->Tick();
        return S_OK;
    }
    HRESULT OnServerEvent(int32_t, int32_t, int32_t, int32_t) override { return S_OK; }

private:
    LatencyProbe* m_probe;
};

struct Run {
    double cpuMs = 0;     // the UI thread's CPU over the measured time
    double latency = 0;   // median, ms
    double seconds = 0;   // wall time measured
    int paints = 0;
    size_t shown = 0;
    bool ok = true;
    QString failure;
};

// The event loop for a while; the UI thread's CPU and the latencies of the
// ticks in the second part.
Run Measure(LatencyProbe& probe) {
    const auto runLoop = [](double seconds) {
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    };
    runLoop(kWarmUpSeconds);
    probe.Reset();
    Run run;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = ThreadCpuMs();
    runLoop(kMeasureSeconds);
    run.cpuMs = ThreadCpuMs() - cpu0;
    run.seconds = double(wall.nsecsElapsed()) / 1e9;
    run.latency = probe.MedianLatency();
    run.paints = probe.Paints();
    run.shown = probe.Shown();
    return run;
}

// ----- ours: the editor -----

Run RunEditor(const QString& project, const QString& folder, QSize* viewport) {
    ScriptedPrompts prompts;
    SvAppOptions options;
    options.showSplash = false;
    options.prompts = &prompts;
    options.profilePath = QDir(folder).filePath(QStringLiteral("profile.ini"));
    options.startFolder = folder;
    options.attachStyleBar = [](CSvFrame& f, IPrompts& p, const CStringTable& s) {
        AttachStyleBar(f, p, s);
    };
    Run run;
    auto app = std::make_unique<CSvApp>(options);
    if (!app->InitInstance({project})) return run.ok = false, run.failure = QStringLiteral("the editor did not start"), run;
    CSvFrame& frame = *app->Frame();
    // Room for the whole screen in the view.
    frame.showNormal();
    frame.resize(kScreenW + 700, kScreenH + 400);
    CProjectTree& tree = app->Doc()->NodeTree();
    CNode* node = tree.Entries().empty() ? nullptr : tree.Entries()[0].node.get();
    if (!node || !frame.ProjectView()->SelectNode(node)) return run.ok = false, run.failure = QStringLiteral("the node was not selected"), run;
    app->Router().Dispatch(CPrjView::kCmdLoad);
    if (!node->IsLoaded() || !app->State().channelBaseLoaded) {
        run.ok = false;
        run.failure = QStringLiteral("the node or its channel base did not load");
        for (const ScriptedPrompts::Shown& m : prompts.ShownMessages()) run.failure += "; " + m.text;
        return run;
    }
    CScreen* screen = node->Groups()[0].screens[0].get();
    frame.ProjectView()->SelectScreen(screen);
    app->Router().Dispatch(CPrjView::kCmdOpen);
    CSvView* view = frame.ActiveView();
    if (!view) return run.ok = false, run.failure = QStringLiteral("the screen did not open"), run;
    if (QWidget* sub = view->parentWidget()) sub->showMaximized();
    QApplication::processEvents();
    *viewport = view->viewport()->size();

    LatencyProbe probe(&frame);
    auto sink = MakeCom<TickSink>(&probe);
    ComPtr<IConnectionPoint> point;
    uint32_t cookie = 0;
    if (IChannelValue* values = app->ChannelValues()) {
        ComPtr<IConnectionPointContainer> container =
            ComPtr<IUnknown>(values).As<IConnectionPointContainer>();
        if (container) container->FindConnectionPoint(IChannelValueEvents::Iid(), point.Put());
        if (point) point->Advise(sink->Identity(), &cookie);
    }
    app->Router().Dispatch(CAppLink::kCmdEmulation);
    if (!app->State().emulation || !cookie) {
        run.ok = false;
        run.failure = QStringLiteral("emulation did not start");
    } else {
        run = Measure(probe);
    }
    if (app->State().emulation) app->Router().Dispatch(CAppLink::kCmdEmulation);
    if (point && cookie) point->Unadvise(cookie);
    app.reset();
    return run;
}

// ----- the baseline: a bare widget -----

class BareWidget : public QWidget {
public:
    BareWidget() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_texts.resize(kForms);
        m_values.resize(kForms);
        m_textFont.setFamily(QStringLiteral("DejaVu Sans"));
        m_textFont.setPixelSize(11);
        m_buttonFont = m_textFont;
        m_buttonFont.setPixelSize(10);
        for (int i = 0; i < kForms; ++i)
            if (KindOf(i) == Kind::Button) m_texts[i] = QStringLiteral("B%1").arg(i);
        m_clock.start();
    }

    // On the UI thread: the values of now, as texts where a text shows them.
    void OnTick() {
        const double seconds = double(m_clock.nsecsElapsed()) / 1e9;
        for (int i = 0; i < kForms; ++i) {
            if (KindOf(i) == Kind::Button) continue;
            m_values[i] = RampValue(i, seconds);
            if (KindOf(i) == Kind::Text) m_texts[i] = QString::asprintf("%.1f", m_values[i]);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const QColor blue(0, 0, 255), white(255, 255, 255), grey(192, 192, 192);
        for (int i = 0; i < kForms; ++i) {
            const QRect r = CellRect(i);
            switch (KindOf(i)) {
                case Kind::Text:
                    p.fillRect(r, white);
                    p.setPen(blue);
                    p.setFont(m_textFont);
                    p.drawText(r, Qt::AlignLeft | Qt::AlignTop, m_texts[i]);
                    break;
                case Kind::Bar: {
                    const int filled = int(r.height() * m_values[i] / 100.0);
                    p.fillRect(QRect(r.left(), r.top(), r.width(), r.height() - filled), white);
                    p.fillRect(QRect(r.left(), r.bottom() - filled + 1, r.width(), filled), blue);
                    break;
                }
                case Kind::Button:
                    p.fillRect(r, grey);
                    p.setPen(Qt::white);
                    p.drawLine(r.topLeft(), r.topRight());
                    p.drawLine(r.topLeft(), r.bottomLeft());
                    p.setPen(Qt::black);
                    p.drawLine(r.bottomLeft(), r.bottomRight());
                    p.drawLine(r.topRight(), r.bottomRight());
                    p.setFont(m_buttonFont);
                    p.drawText(r, Qt::AlignCenter, m_texts[i]);
                    break;
            }
        }
    }

private:
    std::vector<QString> m_texts;
    std::vector<double> m_values;
    QFont m_textFont, m_buttonFont;
    QElapsedTimer m_clock;
};

Run RunBare(QSize size) {
    BareWidget widget;
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    LatencyProbe probe(&widget);
    Run run;
    {
        Ticker<BareWidget, LatencyProbe> ticker(&widget, &probe, kTickMs);
        run = Measure(probe);
    }
    QApplication::processEvents();
    return run;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

void Emulation(const Options& o, Report& report) {
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Plant.cvl"));
    bool written = WriteFile(project, "Plant project\r\nPlant 1\r\n Plant 0 plant plant\r\n") &&
                   WriteFile(dir.filePath(QStringLiteral("Plant/plant.dbg")), EmulatedNode()) &&
                   WriteFile(dir.filePath(QStringLiteral("Plant/Plant.pal")),
                             plantexample::EncodePalette(plantexample::Palette())) &&
                   WriteFile(dir.filePath(QStringLiteral("Plant/plant.chb")),
                             EmulatedChannelBase());
    if (!written) {
        report.Note(QStringLiteral("  emulation: the project could not be written"));
        return;
    }
    // Fewer runs than the other figures: each takes some seconds.
    const int runs = std::max(1, std::min(o.runs, 3));
    std::vector<double> oursCpu, bareCpu, oursLatency, bareLatency;
    double oursLoad = 0, bareLoad = 0;
    int oursPaints = 0, barePaints = 0;
    QSize viewport;
    QString failure;
    for (int i = 0; i < runs && failure.isEmpty(); ++i) {
        const Run ours = RunEditor(project, dir.path(), &viewport);
        if (!ours.ok) {
            failure = ours.failure;
            break;
        }
        const Run bare = RunBare(viewport);
        oursCpu.push_back(ours.cpuMs / ours.seconds);
        bareCpu.push_back(bare.cpuMs / bare.seconds);
        oursLatency.push_back(ours.latency);
        bareLatency.push_back(bare.latency);
        oursLoad = ours.cpuMs / ours.seconds / 10.0, bareLoad = bare.cpuMs / bare.seconds / 10.0;
        oursPaints = int(ours.paints / ours.seconds), barePaints = int(bare.paints / bare.seconds);
    }
    if (!failure.isEmpty()) {
        report.Note(QStringLiteral("  emulation: FAILED: %1").arg(failure));
        return;
    }
    const QString shape =
        QStringLiteral("%1 forms (%2 Dynamic Texts, %3 bars, %4 buttons) at %5 Hz, view %6x%7")
            .arg(kForms)
            .arg(kForms / 2)
            .arg(kForms * 3 / 10)
            .arg(kForms / 5)
            .arg(1000 / kTickMs)
            .arg(viewport.width())
            .arg(viewport.height());
    report.Add({QStringLiteral("emulation UI thread"), Median(oursCpu), Median(bareCpu),
                QStringLiteral("ms/s"), QStringLiteral("< 1.2x"),
                QStringLiteral("%1; CPU of the UI thread per second (last run %2 % against %3 % "
                               "of a core, %4 against %5 paints a second); baseline: a bare "
                               "QWidget painting the same texts and rectangles")
                    .arg(shape)
                    .arg(oursLoad, 0, 'f', 1)
                    .arg(bareLoad, 0, 'f', 1)
                    .arg(oursPaints)
                    .arg(barePaints)});
    report.Add({QStringLiteral("emulation value-to-pixel latency"), Median(oursLatency),
                Median(bareLatency), QStringLiteral("ms"), QStringLiteral("< 1.2x"),
                QStringLiteral("median from the server's tick to the end of the paint that "
                               "shows it; baseline: the bare widget's tick to its paint")});
}

}  // namespace bench
