// A Screens Reference switching screens in emulation, as the user runs it:
// the host screen holds the form, bound with "Use Channel Value" to a
// channel the server toggles, and a Dynamic Text on the same channel; the
// two screens it shows each hold a background and 60 Dynamic Texts on
// ramps. Against a bare QStackedWidget switching two prepared pages of the
// same texts, with a label beside it, on ticks from a thread of its own at
// the same rate.
//
// Two figures: from the tick that switches to the end of the window's
// paint that first shows the newly picked screen, and to the end of the
// first paint of the Dynamic Text (the label) after it.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>

#include "bench/benchkit.h"
#include "bench/ticker.h"
#include "blocks/toolstylebar.h"
#include "examples/plantexample.h"
#include "forms/dyntextctl.h"
#include "forms/screenrefctl.h"
#include "items/objectctl.h"
#include "items/rectitem.h"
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

constexpr int kTexts = 60;  // on each shown screen
constexpr int kColumns = 6;
constexpr int kCellW = 60, kCellH = 20;
// Six columns of 60 and ten rows of 20 make a page of 360 by 200. The division is whole, so kTexts
// must stay a multiple of kColumns or the last row would fall outside the page.
constexpr int kPageW = kColumns * kCellW, kPageH = (kTexts / kColumns) * kCellH;
constexpr int kHostW = 640, kHostH = 480;
// Used both as the interval in the channel base and for the bare window's ticker, which keeps the
// two sides at the same rate.
constexpr int kTickMs = 100;
// The page channel toggles every 0.4 s: some 25 switches in 10 s.
constexpr double kTogglePeriod = 0.8;
constexpr double kWarmUpSeconds = 1.0;
constexpr double kMeasureSeconds = 10.0;
// The ramp channels start right after it, at 2, and run to 61.
constexpr uint16_t kPageChannel = 1;
constexpr uint16_t kBlue = 12, kWhite = 15, kYellow = 14, kCyan = 11;

// The cell is drawn in by one pixel on every side. Cell 7 is column 1, row 1, and gives x 61, y 21
// and a size of 58 by 18. The editor's screens and BarePage both lay out their texts with it.
QRect CellRect(int i) {
    return QRect((i % kColumns) * kCellW + 1, (i / kColumns) * kCellH + 1, kCellW - 2, kCellH - 2);
}

// Turns a rectangle measured down from the top into one measured up from the bottom. Cell 0 on a
// page 200 high becomes 1, 199, 59, 181. The right edge is left plus width, because QRect::right()
// would be one less.
CRect ScreenRect(const QRect& c, int height) {
    return CRect(c.left(), height - c.top(), c.left() + c.width(), height - c.top() - c.height());
}

// The item id is left to the caller, which must give each text its own. The descriptor shows one
// decimal, as the baseline's "%.1f" does.
std::unique_ptr<CCtlText> Text(uint16_t channel, const CRect& rect) {
    auto text = std::make_unique<CCtlText>();
    text->SetFont(plantexample::TextFont(11));
    text->SetDescriptor(".1f");
    text->SetSourceId(1);
    text->SetChannel(channel);
    text->SetAttribute(0);
    text->SetColorIndex(true, kBlue, false);
    text->SetColorIndex(false, kWhite, false);
    text->SetItemRect(rect);
    text->RecalcRects();
    return text;
}

// fits: the two screens are as large as the form's window (its "Keep
// Size"), so their views show no scroll bars; otherwise they are the
// node's size, larger than the window, and the views scroll.
QByteArray ReferenceNode(bool fits) {
    CNode node;
    node.SetName(QStringLiteral("Plant"));
    node.SetSize(kHostW, kHostH);
    node.AddGroup(QStringLiteral("Group"));
    CScreen& host = node.AddScreen(node.Groups().back(), std::make_unique<CScreen>());
    // The numbers matter: the host is 1 and the pages are 2 and 3, which the form's list below and
    // the page test in RunEditor rely on.
    host.SetNumber(1);
    host.SetName(QStringLiteral("Host"));
    // One counter runs through the whole node, so no id repeats: the first page's texts take 1 to
    // 60, the second's 61 to 120, the form 121 and the host's text 122.
    uint32_t id = 1;
    for (int page = 0; page < 2; ++page) {
        CScreen& shown = node.AddScreen(node.Groups().back(), std::make_unique<CScreen>());
        shown.SetNumber(uint32_t(2 + page));
        shown.SetName(QStringLiteral("Page %1").arg(page + 1));
        if (fits) {
            shown.Root().SetOwnSize(true);
            shown.Root().SetObjectSize(CSize(kPageW, kPageH));
        }
        auto back = std::make_unique<CRectItem>();
        // Screen coordinates run up from the screen's own lower edge.
        const int height = fits ? kPageH : kHostH;
        // Covers the whole screen, in the same yellow and cyan as the two baseline pages, so a
        // switch changes the whole visible area.
        back->SetItemRect(CRect(0, 0, fits ? kPageW : kHostW, height));
        back->SetFillStyle(1);
        back->SetColorIndex(true, page ? kCyan : kYellow, false);
        back->SetColorIndex(false, page ? kCyan : kYellow, false);
        shown.Root().AddChild(std::move(back), false);
        for (int i = 0; i < kTexts; ++i) {
            // Both pages use the same channels, 2 to 61, so they show the same values and differ
            // in their background.
            auto text = Text(uint16_t(2 + i), ScreenRect(CellRect(i), height));
            text->SetItemId(int(id++));
            shown.Root().AddChild(std::move(text), false);
        }
        // The counter is left at the next free id: 61 after the first page, 121 after the second.
        shown.SetItemIdCounter(id);
    }
    // The form at the host's upper left, the Dynamic Text right of it.
    auto form = std::make_unique<CScreenRefCtl>();
    // The order is the order of the indexes: index 0 shows screen 2 and index 1 shows screen 3.
    form->SetScreens({2, 3});
    form->SetUseChannelValue(true);
    form->SetSourceId(1);
    form->SetChannel(kPageChannel);
    form->SetAttribute(0);
    // With y running up, 280 to 480 is the top 200 units of the host.
    form->SetItemRect(CRect(0, kHostH - kPageH, kPageW, kHostH));
    form->AdjustToWindowFrame();
    form->SetItemId(int(id++));
    host.Root().AddChild(std::move(form), false);
    // Ends up 380 from the left and 10 from the top, where BareWindow puts its label.
    auto text = Text(kPageChannel, ScreenRect(QRect(kPageW + 20, 10, 80, 20), kHostH));
    text->SetItemId(int(id++));
    host.Root().AddChild(std::move(text), false);
    host.SetItemIdCounter(id);
    DocumentFileState doc;
    return CGraphicBase::Write(node, doc, false);
}

// The channel numbers written here must agree with those given to the forms in ReferenceNode: 1
// for the page, then one ramp for each text.
QByteArray ReferenceChannelBase() {
    QByteArray text = "channelbase 1\ninterval " + QByteArray::number(kTickMs) + "\n";
    text += "object 1 \"Unit\"\n";
    text +=
        "channel 1 \"Page\" discrete\n    rule toggle period=" + QByteArray::number(kTogglePeriod) +
        "\n";
    // Periods run from 5 to 11 seconds and repeat every seven texts; i = 8 gives channel 10 a
    // period of 6. BareWindow::OnTick computes its values with the same formula.
    for (int i = 0; i < kTexts; ++i)
        text += "channel " + QByteArray::number(i + 2) + " \"C" + QByteArray::number(i + 2) +
                "\" analog\n    rule ramp period=" + QByteArray::number(5 + i % 7) +
                " low=0 high=100\n";
    return text;
}

// Makes the missing parent folder first, which the files under Plant need. A file that does not
// open or a short write gives false.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A steady clock is not moved by changes to the system time. Its zero point is arbitrary, so only
// differences between two readings mean anything.
double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Takes a copy because it sorts, which leaves the caller's samples in their order. No samples give
// 0, so a caller has to tell that apart from a measured time, as Measure does.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Ticks in (from any thread), switches and paints out. A switch is seen
// when the page asked for changes; its latency runs from the last tick
// before it to the end of the window's paint in which the new page's
// widget was painted, and the text's from the same tick to the end of the
// first paint of the text's widget after it.
class SwitchProbe : public QObject {
public:
    SwitchProbe(QWidget* window, std::function<int()> page,
                std::function<bool(QWidget*, int)> isPage, std::function<bool(QWidget*)> isText)
        : m_window(window),
          m_page(std::move(page)),
          m_isPage(std::move(isPage)),
          m_isText(std::move(isText)) {
        // Installed on the application, so the filter sees events for the main thread's objects
        // before they are delivered, whichever widget they are for.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~SwitchProbe() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Touches nothing but the atomic, which is why it may be called from another thread; the other
    // members belong to the thread that handles events.
    void Tick() { m_lastTick = NowMs(); }
    void Reset() {
        m_switch.clear();
        m_text.clear();
        m_switchTick = 0;
    }
    std::vector<double> m_switch, m_text;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const int page = m_page();
        // Checked on every event that passes, so a change is noticed at the first event after it.
        // m_lastPage starts at -1, which makes the first event look like a switch too.
        if (page != m_lastPage) {
            m_lastPage = page;
            m_switchTick = m_lastTick.load();
            // A switch that has not been painted by the time the next one comes is dropped without
            // a sample.
            m_pagePainted = m_textPainted = false;
            // Before any tick has arrived there is no start time, so nothing is awaited.
            m_textPending = m_pagePending = m_switchTick > 0;
        }
        // The filter runs before the widget paints, so this can only note that the paint is
        // coming; the time is taken once the whole window is done. Returning false lets the widget
        // paint as usual.
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (m_pagePending && m_isPage(w, page)) m_pagePainted = true;
            if (m_textPending && m_isText(w)) m_textPainted = true;
            return false;
        }
        // Qt repaints a window's changed widgets while the window handles this event, so its end
        // is the end of the paint.
        if (event->type() != QEvent::UpdateRequest || watched != m_window) return false;
        // Delivered by hand so that the clock can be read after it. The Paint events it causes
        // pass through this same filter and set the flags meanwhile. The cast is needed because
        // event() is protected in QWidget but public in QObject.
        static_cast<QObject*>(m_window)->event(event);
        const double now = NowMs();
        // Clearing the pending flag makes the first paint the only one counted. A tick at 1000.0
        // and a paint ending at 1012.5 give a sample of 12.5.
        if (m_pagePending && m_pagePainted) {
            m_switch.push_back(now - m_switchTick);
            m_pagePending = false;
        }
        // The text may be painted in a later pass than the page; its time still runs from the same
        // tick.
        if (m_textPending && m_textPainted) {
            m_text.push_back(now - m_switchTick);
            m_textPending = false;
        }
        // The event has been handled above, so true keeps Qt from delivering it a second time.
        return true;
    }

private:
    QWidget* m_window;
    std::function<int()> m_page;
    std::function<bool(QWidget*, int)> m_isPage;
    std::function<bool(QWidget*)> m_isText;
    std::atomic<double> m_lastTick{0};
    int m_lastPage = -1;
    double m_switchTick = 0;
    bool m_pagePending = false, m_pagePainted = false;
    bool m_textPending = false, m_textPainted = false;
};

// Receives the channel server's events and passes the emulation ticks on to the callback; server
// events are accepted and ignored.
class TickSink final : public ComObject<IChannelValueEvents> {
public:
    explicit TickSink(std::function<void()> tick) : m_tick(std::move(tick)) {}
    HRESULT OnEmulationTick(int32_t) override {
        if (m_tick) m_tick();
        return S_OK;
    }
    HRESULT OnServerEvent(int32_t, int32_t, int32_t, int32_t) override { return S_OK; }

private:
    std::function<void()> m_tick;
};

// An empty failure means that the figures hold; otherwise it says what went wrong.
struct Run {
    double switchMs = 0, textMs = 0;
    size_t switches = 0;
    QString failure;
};

// Keeps handling events while it waits. A plain sleep would stop the paints that are to be
// measured.
void RunLoop(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

Run Measure(SwitchProbe& probe) {
    RunLoop(kWarmUpSeconds);
    // Empties the sample lists, so what was collected during the warm-up does not count.
    probe.Reset();
    RunLoop(kMeasureSeconds);
    Run run;
    run.switchMs = Median(probe.m_switch);
    run.textMs = Median(probe.m_text);
    run.switches = probe.m_switch.size();
    // With no samples the medians are 0, which would read as a perfect result, so the run is
    // marked as failed.
    if (run.switches == 0) run.failure = QStringLiteral("no switch was painted");
    return run;
}

// ----- ours: the editor -----

Run RunEditor(const QString& project, const QString& folder) {
    // Declared before app and so destroyed after it, as the options hold a pointer to it.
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
    // The comma operator sets the failure first and then returns run; the other early exits below
    // have the same form.
    if (!app->InitInstance({project}))
        return run.failure = QStringLiteral("the editor did not start"), run;
    CSvFrame& frame = *app->Frame();
    frame.showNormal();
    // 1140 by 780 leaves room around the 640 by 480 host for the rest of the editor's window.
    frame.resize(kHostW + 500, kHostH + 300);
    CProjectTree& tree = app->Doc()->NodeTree();
    CNode* node = tree.Entries().empty() ? nullptr : tree.Entries()[0].node.get();
    if (!node || !frame.ProjectView()->SelectNode(node))
        return run.failure = QStringLiteral("the node was not selected"), run;
    app->Router().Dispatch(CPrjView::kCmdLoad);
    // The channel base is checked as well, since without its page channel nothing would switch the
    // form.
    if (!node->IsLoaded() || !app->State().channelBaseLoaded)
        return run.failure = QStringLiteral("the node or its channel base did not load"), run;
    // ReferenceNode adds the host first, so it is the first screen of the first group.
    CScreen* host = node->Groups()[0].screens[0].get();
    frame.ProjectView()->SelectScreen(host);
    app->Router().Dispatch(CPrjView::kCmdOpen);
    CSvView* view = frame.ActiveView();
    if (!view) return run.failure = QStringLiteral("the screen did not open"), run;
    if (QWidget* sub = view->parentWidget()) sub->showMaximized();
    QApplication::processEvents();
    CScreenRefCtl* form = nullptr;
    // The form is found by its type among the host's dynamic children; ReferenceNode puts a single
    // one there.
    for (const auto& child : host->Root().DynamicChildren())
        if (auto* f = dynamic_cast<CScreenRefCtl*>(child.get())) form = f;
    if (!form) return run.failure = QStringLiteral("the form is missing"), run;

    const auto page = [form] { return form->CurrentIndex(); };
    // A page is painted through the viewport of the view that shows it. The viewport test rules
    // out other children of that view, and the screen number must be 2 plus the index, so index 1
    // means screen 3.
    const auto isPage = [](QWidget* w, int index) {
        auto* v = qobject_cast<CSvView*>(w->parentWidget());
        return v && v->viewport() == w && v->Screen() &&
               v->Screen()->Number() == uint32_t(2 + index);
    };
    // Any paint of the host view's viewport counts as the text's paint.
    const auto isText = [view](QWidget* w) { return w == view->viewport(); };
    SwitchProbe probe(&frame, page, isPage, isText);
    auto sink = MakeCom<TickSink>([&probe] { probe.Tick(); });
    ComPtr<IConnectionPoint> point;
    // Stays 0 if a step below is missing or fails, and the test after the start command turns that
    // into a failure.
    uint32_t cookie = 0;
    if (IChannelValue* values = app->ChannelValues()) {
        ComPtr<IConnectionPointContainer> container =
            ComPtr<IUnknown>(values).As<IConnectionPointContainer>();
        if (container) container->FindConnectionPoint(IChannelValueEvents::Iid(), point.Put());
        if (point) point->Advise(sink->Identity(), &cookie);
    }
    // Sent after the sink is connected, so that the first ticks are not missed. The same command
    // also stops emulation.
    app->Router().Dispatch(CAppLink::kCmdEmulation);
    if (!app->State().emulation || !cookie)
        run.failure = QStringLiteral("emulation did not start");
    else
        run = Measure(probe);
    // Sent only while emulation is on, because otherwise it would start it.
    if (app->State().emulation) app->Router().Dispatch(CAppLink::kCmdEmulation);
    // The sink holds a reference to probe, so it is disconnected while probe still exists.
    if (point && cookie) point->Unadvise(cookie);
    app.reset();
    return run;
}

// ----- the baseline: a bare QStackedWidget -----

class BarePage : public QWidget {
public:
    // Keeps a pointer to the window's strings and reads them at each paint, so a change needs only
    // an update() to show.
    BarePage(QColor back, const std::vector<QString>* texts) : m_back(back), m_texts(texts) {
        // Tells Qt that the page paints all its pixels itself, so no background is erased first.
        // The fill of the whole rectangle in paintEvent keeps that promise.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_font.setFamily(QStringLiteral("DejaVu Sans"));
        m_font.setPixelSize(11);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), m_back);
        p.setFont(m_font);
        // The same cells as on the editor's pages, each filled white and then given its text.
        for (int i = 0; i < kTexts; ++i) {
            const QRect r = CellRect(i);
            p.fillRect(r, Qt::white);
            p.setPen(QColor(0, 0, 255));
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop, (*m_texts)[size_t(i)]);
        }
    }

private:
    QColor m_back;
    const std::vector<QString>* m_texts;
    QFont m_font;
};

class BareWindow : public QWidget {
public:
    BareWindow() {
        // Sized before the pages are made, since their paint reads kTexts entries. The strings
        // stay empty until the first tick.
        m_texts.resize(kTexts);
        m_stack = new QStackedWidget(this);
        m_stack->setGeometry(0, 0, kPageW, kPageH);
        m_stack->addWidget(new BarePage(Qt::yellow, &m_texts));
        m_stack->addWidget(new BarePage(Qt::cyan, &m_texts));
        m_label = new QLabel(QStringLiteral("0.0"), this);
        m_label->setGeometry(kPageW + 20, 10, 80, 20);
        m_label->setAutoFillBackground(true);
        m_clock.start();
    }
    QStackedWidget* Stack() const { return m_stack; }
    QLabel* Label() const { return m_label; }

    // Values and page come from the time elapsed and not from a count of ticks, so a late tick
    // causes no drift. It changes widgets, so it must run on the GUI thread.
    void OnTick() {
        const double seconds = double(m_clock.nsecsElapsed()) / 1e9;
        for (int i = 0; i < kTexts; ++i) {
            // The fraction of the phase sets the value: at 7.5 s with a period of 5 the phase is
            // 1.5 and the text is 50.0.
            const double period = 5 + i % 7, phase = seconds / period;
            m_texts[size_t(i)] = QString::asprintf("%.1f", 100.0 * (phase - std::floor(phase)));
        }
        // The page changes every 0.4 s: at 1.0 s the quotient is 2.5 and the page 0, at 1.3 s it
        // is 3.25 and the page 1.
        const int page = int(seconds / (kTogglePeriod / 2)) % 2;
        if (page != m_stack->currentIndex()) {
            m_stack->setCurrentIndex(page);
            m_label->setText(QString::asprintf("%.1f", double(page)));
        }
        // Asked for on every tick, after a possible switch, so that the page now on top shows the
        // new values.
        m_stack->currentWidget()->update();
    }

private:
    QStackedWidget* m_stack;
    QLabel* m_label;
    std::vector<QString> m_texts;
    QElapsedTimer m_clock;
};

Run RunBare() {
    BareWindow window;
    window.resize(kHostW, kHostH);
    window.show();
    QApplication::processEvents();
    QStackedWidget* stack = window.Stack();
    QLabel* label = window.Label();
    // Declared after window, so it is destroyed first and its functions do not outlive the stack
    // and label they point to.
    SwitchProbe probe(
        &window, [stack] { return stack->currentIndex(); },
        [stack](QWidget* w, int index) { return w == stack->widget(index); },
        [label](QWidget* w) { return w == label; });
    Run run;
    {
        // The inner block ends the ticker before the queued events are handled and before the
        // window and probe go.
        Ticker<BareWindow, SwitchProbe> ticker(&window, &probe, kTickMs);
        run = Measure(probe);
    }
    QApplication::processEvents();
    return run;
}

}  // namespace

void ScreenReferenceOf(const Options& o, Report& report, bool fits) {
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Plant.cvl"));
    const bool written =
        WriteFile(project, "Plant project\r\nPlant 1\r\n Plant 0 plant plant\r\n") &&
        WriteFile(dir.filePath(QStringLiteral("Plant/plant.dbg")), ReferenceNode(fits)) &&
        WriteFile(dir.filePath(QStringLiteral("Plant/Plant.pal")),
                  plantexample::EncodePalette(plantexample::Palette())) &&
        WriteFile(dir.filePath(QStringLiteral("Plant/plant.chb")), ReferenceChannelBase());
    if (!written) {
        report.Note(QStringLiteral("  screenref: the project could not be written"));
        return;
    }
    // Between one and three runs, because each takes 11 s for the editor and 11 s for the
    // baseline: three come to about 66 s, and ScreenReference does this twice.
    const int runs = std::max(1, std::min(o.runs, 3));
    std::vector<double> oursSwitch, bareSwitch, oursText, bareText;
    size_t switches = 0;
    // Editor and baseline take turns, so a slow change in the machine's load falls on both.
    for (int i = 0; i < runs; ++i) {
        const Run ours = RunEditor(project, dir.path());
        // One failed editor run gives up the figures of this layout; ScreenReference still goes on
        // to the other one.
        if (!ours.failure.isEmpty()) {
            report.Note(QStringLiteral("  screenref: FAILED: %1").arg(ours.failure));
            return;
        }
        const Run bare = RunBare();
        oursSwitch.push_back(ours.switchMs);
        bareSwitch.push_back(bare.switchMs);
        oursText.push_back(ours.textMs);
        bareText.push_back(bare.textMs);
        switches = ours.switches;
    }
    const QString which = fits ? QStringLiteral(", screens fitting the window")
                               : QStringLiteral(", screens scrolled");
    // A median of the runs' medians. The number of switches in the note is that of the last run.
    report.Add({QStringLiteral("screens reference switch%1").arg(which), Median(oursSwitch),
                Median(bareSwitch), QStringLiteral("ms"), QStringLiteral("< 1.2x"),
                QStringLiteral("two screens of %1 Dynamic Texts at %2 Hz, %3; %4 switches a "
                               "run; median from the server's tick to the end of the paint that "
                               "first shows the picked screen; baseline: a bare QStackedWidget "
                               "switching two prepared pages")
                    .arg(kTexts)
                    .arg(1000 / kTickMs)
                    .arg(fits ? QStringLiteral("each as large as the form's window (no scroll "
                                               "bars)")
                              : QStringLiteral("each the node's size, larger than the form's "
                                               "window (its view shows both scroll bars)"))
                    .arg(switches)});
    // Comes from the same runs as the figure above, so both describe the same switches.
    report.Add({QStringLiteral("screens reference switch%1: Dynamic Text").arg(which),
                Median(oursText), Median(bareText), QStringLiteral("ms"), QStringLiteral("< 1.2x"),
                QStringLiteral("a Dynamic Text on the same channel on the host: to the end of "
                               "its first paint; baseline: a QLabel beside the stack")});
}

void ScreenReference(const Options& o, Report& report) {
    ScreenReferenceOf(o, report, false);
    ScreenReferenceOf(o, report, true);
}

}  // namespace bench
