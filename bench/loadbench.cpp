// The load of a node as the user meets it, measured with its spread: the
// reader threads against the reading in order at several sizes, the peak
// memory of loads of full and of small forms, and the open of a large node
// from the tree's double-click to its first screen drawn. Every figure gives
// the median and the best and worst of its runs, so that a figure taken on
// a busy machine shows how far it moves.

#include <malloc.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "bench/benchkit.h"
#include "platform/core/cpubudget.h"
#include "platform/ui/prompts.h"
#include "project/graphicbase.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screenreaders.h"
#include "project/svdoc.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"

namespace bench {
namespace {

// Figures in the unit of the samples they come from. For an empty sample list all three stay 0.
struct Spread {
    double median = 0, best = 0, worst = 0;
};

// Takes the samples by value, so the sort leaves the caller's vector in run order; LoadThreads
// still pairs runs by index afterwards. Best is the smallest sample and worst the largest. An even
// count gives the mean of the middle two: 4, 1, 3, 2 sort to 1, 2, 3, 4, so the median is 2.5,
// best 1, worst 4.
Spread SpreadOf(std::vector<double> v) {
    Spread s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.best = v.front();
    s.worst = v.back();
    return s;
}

QString Range(const Spread& s, int digits = 2) {
    return QStringLiteral("best %1, worst %2")
        .arg(s.best, 0, 'f', digits)
        .arg(s.worst, 0, 'f', digits);
}

// Makes the file's folder first, which OpenNode needs for the subfolder its node file lies in. The
// result is true when the file opened and write took every byte.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The buffer is allocated anew at each call, so a timing of this includes getting the memory as
// well as reading the file. A file that can't be opened gives an empty array.
QByteArray FreshRead(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Puts a new node into *out before loading, so *out holds a node even when the result is false.
// Any node already there is freed by the assignment, which a caller timing this call would measure
// too.
bool LoadInto(const QString& path, IItemContext* ctx, std::unique_ptr<CNode>* out) {
    *out = std::make_unique<CNode>(ctx);
    DocumentFileState doc;
    return CGraphicBase::LoadNodeFile(**out, path, doc).status == CGraphicBase::LoadStatus::Loaded;
}

// A load configuration: a count of reader threads, or nullopt for the
// count the load takes itself.
struct Readers {
    QString name;
    std::optional<unsigned> threads;
};

// The shape of a generated node file: its count of screens, and the forms on each one.
struct Size {
    int screens;
    int forms;
};

// ----- the reader threads against the reading in order -----

void LoadThreads(const Options& o, Report& report) {
    const CpuBudget budget = CpuBudget::OfThisProcess();
    report.Note(QStringLiteral("  this process: %1 CPUs usable, %2 free at the start; the load "
                               "takes %3 reader threads for 13 MB")
                    .arg(budget.usable)
                    .arg(budget.free)
                    .arg(ScreenReaders::ThreadsFor(qint64(13) << 20)));
    QTemporaryDir dir;
    BenchContext ctx;
    // The order matters below: entry 0 is the base every other entry is divided by, and the last
    // entry is the one compared with the plain reads. A count of 0 reads in order, while nullopt
    // leaves the choice to the load.
    const std::vector<Readers> configs = {
        {QStringLiteral("in order"), 0u},
        {QStringLiteral("1 reader thread"), 1u},
        {QStringLiteral("2 reader threads"), 2u},
        {QStringLiteral("3 reader threads"), 3u},
        {QStringLiteral("the count the load takes"), std::nullopt}};
    for (const Size size : {Size{300, 200}, Size{1000, 200}, Size{10000, 10}}) {
        const QString path = dir.filePath(QStringLiteral("threads.dbg"));
        const QByteArray bytes = BenchNodeBytes(size.screens, size.forms, false);
        WriteAll(path, bytes);
        const QString mb = QStringLiteral("%1 MB").arg(bytes.size() / 1e6, 0, 'f', 1);
        // Alternately, run by run, so that the machine's drift falls on all.
        std::vector<std::vector<double>> times(configs.size());
        std::vector<double> streamed, fresh;
        // Gathered over every configuration and run of one size, so a single failed load marks all
        // the rows reported for that size.
        bool loaded = true;
        const int runs = std::max(o.runs, 3);
        for (int run = 0; run < runs; ++run) {
            for (size_t c = 0; c < configs.size(); ++c) {
                std::unique_ptr<CNode> held;
                // The count is a static setting, not an argument of the load, so it is set again
                // before each load and put back to nullopt after the last configuration.
                ScreenReaders::SetThreadCount(configs[c].threads);
                // Gives free heap pages back to the system, so that a load can't gain from memory
                // the previous one left behind.
                malloc_trim(0);
                // LoadInto stands left of the && so that it still runs after an earlier failure;
                // the other way round, the time of a skipped load would be recorded.
                times[c].push_back(TimeMs([&] { loaded = LoadInto(path, &ctx, &held) && loaded; }));
                // Freed outside the timed call, so the time holds the load alone and the next
                // configuration starts without this node in memory.
                held.reset();
            }
            ScreenReaders::SetThreadCount(std::nullopt);
            malloc_trim(0);
            streamed.push_back(TimeMs([&] { StreamedRead(path); }));
            // Declared outside the timed lambda, so that releasing the bytes isn't counted as part
            // of the read.
            QByteArray sink;
            malloc_trim(0);
            fresh.push_back(TimeMs([&] { sink = FreshRead(path); }));
        }
        const QString shape = QStringLiteral("%1 screens x %2 forms (%3)%4")
                                  .arg(size.screens)
                                  .arg(size.forms)
                                  .arg(mb)
                                  .arg(loaded ? "" : ", LOAD FAILED");
        const Spread inOrder = SpreadOf(times[0]);
        for (size_t c = 1; c < configs.size(); ++c) {
            std::vector<double> ratios;
            // Each run is divided by the in-order load of the same run, taken moments earlier, so
            // a slow spell of the machine largely cancels out. With 60 ms against 100 ms in one
            // run and 90 against 150 in the next, both ratios are 0.6 although the times differ by
            // half.
            for (int run = 0; run < runs; ++run) ratios.push_back(times[c][run] / times[0][run]);
            const Spread ratio = SpreadOf(ratios);
            report.Add({QStringLiteral("load of %1, %2 against in order").arg(mb, configs[c].name),
                        SpreadOf(times[c]).median, inOrder.median, QStringLiteral("ms"), QString(),
                        QStringLiteral("%1; ratio of each run %2").arg(shape, Range(ratio))});
        }
        // Just the in-order load and the load's own choice of threads are set against the two
        // plain reads, giving four rows a size.
        for (const size_t c : {size_t(0), configs.size() - 1}) {
            for (const bool freshMemory : {false, true}) {
                const std::vector<double>& base = freshMemory ? fresh : streamed;
                std::vector<double> ratios;
                for (int run = 0; run < runs; ++run) ratios.push_back(times[c][run] / base[run]);
                report.Add(
                    {QStringLiteral("load of %1 (%2) against %3")
                         .arg(mb, configs[c].name,
                              freshMemory ? QStringLiteral("a read into fresh memory")
                                          : QStringLiteral("a streamed read")),
                     SpreadOf(times[c]).median, SpreadOf(base).median, QStringLiteral("ms"),
                     freshMemory ? QStringLiteral("< 2.5x") : QStringLiteral("< 5x"),
                     QStringLiteral("%1; ratio of each run %2; baseline: %3")
                         .arg(shape, Range(SpreadOf(ratios)),
                              freshMemory ? QStringLiteral("the file read whole into new memory")
                                          : QStringLiteral("read(2) through one 64 KB buffer"))});
            }
        }
    }
}

// ----- peak memory -----

qint64 StatusKb(const char* key) {
    // The key must include its colon, since the number is taken from what follows it: "VmRSS:
    // 1234 kB" is cut to "1234 kB" and gives 1234. The result is -1 when the file can't be opened
    // or has no such line.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ')[0].toLongLong();
    return -1;
}

// Each run loads in a child process of its own, because a peak belongs to a whole process and
// earlier loads in this one would blur it. The child prints two figures in kB, the resident size
// before the load and the peak after it, and the ratio is their difference over the file's size.
void LoadPeaks(const Options& o, Report& report) {
    QTemporaryDir dir;
    const QString warm = dir.filePath(QStringLiteral("warm.dbg"));
    struct Config {
        const char* what;
        bool warmUp;
        int threads;
    };
    const Config configs[] = {
        {"", true, 0}, {", 3 reader threads", true, 3}, {", the program's first load", false, 0}};
    for (const bool small : {false, true}) {
        // The warm-up file holds one screen of the same kind of forms as the files measured, so
        // the code and tables for that kind are already in memory when the counted load begins.
        WriteAll(warm, BenchNodeBytes(1, 200, small));
        for (const Size size :
             {Size{10, 200}, Size{100, 200}, Size{300, 200}, Size{1000, 200}, Size{10000, 10}}) {
            const QString path = dir.filePath(QStringLiteral("peak.dbg"));
            const QByteArray bytes = BenchNodeBytes(size.screens, size.forms, small);
            WriteAll(path, bytes);
            for (const Config& config : configs) {
                // Reader threads only for a file they are used for (3 MB on).
                if (config.threads > 0 && bytes.size() < (qint64(3) << 20)) continue;
                std::vector<double> ratios;
                // At most three runs here, where the timing benchmarks take at least three. A
                // child that fails or prints something else ends the runs of this configuration,
                // and the ratios gathered so far are still reported.
                for (int run = 0; run < std::min(o.runs, 3); ++run) {
                    QProcess child;
                    child.start(o.executable, {QStringLiteral("--peak-child"), path,
                                               config.warmUp ? warm : QString(),
                                               QString::number(config.threads)});
                    if (!child.waitForFinished(30 * 60 * 1000) || child.exitCode() != 0) {
                        report.Note(QStringLiteral("  the child failed: %1")
                                        .arg(QString::fromLocal8Bit(child.readAllStandardError())));
                        break;
                    }
                    const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
                    if (kb.size() != 2) break;
                    // The figures are in kB, hence the 1024. With 20000 before, a peak of 45000
                    // and a file of 12,800,000 bytes, the load took 25,600,000 bytes, a ratio of
                    // 2.0.
                    ratios.push_back((kb[1].toDouble() - kb[0].toDouble()) * 1024 /
                                     double(bytes.size()));
                }
                if (ratios.empty()) continue;
                const Spread s = SpreadOf(ratios);
                report.Add(
                    {QStringLiteral("peak memory of a load of %1 x %2 %3forms%4")
                         .arg(size.screens)
                         .arg(size.forms)
                         .arg(small ? QStringLiteral("small ") : QString())
                         .arg(QLatin1String(config.what)),
                     s.median * bytes.size() / 1e6, bytes.size() / 1e6, QStringLiteral("MB"),
                     QStringLiteral("< 2.5x"),
                     QStringLiteral("%1 MB file%2; VmHWM of a child less its VmRSS before the load "
                                    "(%3); ratio %4")
                         .arg(bytes.size() / 1e6, 0, 'f', 1)
                         .arg(small ? QStringLiteral(", lines and rectangles only") : QString())
                         .arg(config.warmUp
                                  ? QStringLiteral("after a load of one screen of the same forms")
                                  : QStringLiteral("its first load: the code and tables it "
                                                   "touches the first time counted"))
                         .arg(Range(s))});
            }
        }
    }
}

// ----- opening a large node through the tree -----

// Sees the first paint of a screen view.
class PaintWatch : public QObject {
public:
    // Set by the filter and not cleared by it; whoever waits for a paint clears it first.
    bool painted = false;

protected:
    // Installed on the application, so it sees the events of every object. Painting of a scrolling
    // view arrives at its viewport, a child widget, which is why the parent is tested and not the
    // watched object. The event is passed on, so the view still paints.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && watched->parent() &&
            qobject_cast<CSvView*>(watched->parent()))
            painted = true;
        return QObject::eventFilter(watched, e);
    }
};

// Events handled until the condition holds (at most a minute).
bool Until(const std::function<bool()>& done) {
    // The condition is tested before any events are handled, so one that already holds returns at
    // once. Events run in slices of about 5 ms between tests, which bounds how late a change is
    // noticed unless a single handler runs longer.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Each run times one stretch from the first click on the node to the first paint of a screen, with
// a mark taken in between when the node is loaded and listed. The part after the mark is the
// screen's open.
void OpenNode(const Options& o, Report& report) {
    const int screens = o.openScreens, forms = o.formsPerScreen;
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Plant.cvl"));
    const QString base = dir.filePath(QStringLiteral("Plant/plant.dbg"));
    WriteAll(project, "Velmora project\r\nPlant 1\r\n Plant 0 plant plant\r\n");
    qint64 size = 0;
    {
        // In a block of its own so the file's bytes are freed before the program is opened; the
        // size is kept for the report.
        const QByteArray node = ProjectNode(screens, forms);
        size = node.size();
        WriteAll(base, node);
    }
    ScriptedPrompts prompts;
    SvAppOptions options;
    options.showSplash = false;
    options.prompts = &prompts;
    options.profilePath = dir.filePath(QStringLiteral("profile.ini"));
    options.startFolder = dir.path();
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    std::vector<double> loads, opens, wholes, streamed;
    bool ok = true;
    int listed = 0;
    size_t loadedScreens = 0;
    for (int run = 0; run < std::max(o.runs, 3); ++run) {
        // A new application each run, so that the node starts out unloaded and the double-click
        // has the whole load to do.
        auto app = std::make_unique<CSvApp>(options);
        if (!app->InitInstance({project})) {
            ok = false;
            break;
        }
        app->Frame()->show();
        // Lets the frame be laid out and shown before row positions are asked for, since the
        // clicks below land at those positions.
        QApplication::processEvents();
        CPrjView* tree = app->Frame()->ProjectView();
        QTreeView* view = tree->NodeTreeView();
        CNode* node = app->Doc()->NodeTree().Entries()[0].node.get();
        const QModelIndex nodeIndex = view->model()->index(0, 0);
        malloc_trim(0);
        QElapsedTimer t;
        t.start();
        const QPoint at = view->visualRect(nodeIndex).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        // Loaded, the tree listing the screens and painted.
        ok = Until([&] { return node->IsLoaded(); }) && ok;
        // The node being loaded doesn't mean its rows are drawn; this turn of the event loop lets
        // the tree catch up, and its time counts towards the load.
        QApplication::processEvents();
        const double loaded = double(t.nsecsElapsed()) / 1e6;
        // The tree's rows are made again by the load.
        const QModelIndex loadedNode = view->model()->index(0, 0);
        // Two steps down from the node: its first group, then the first screen in that group.
        const QModelIndex first =
            view->model()->index(0, 0, view->model()->index(0, 0, loadedNode));
        // The click is sent to a point of the viewport, so the row must be scrolled into view
        // before its rectangle is taken.
        view->scrollTo(first);
        const QPoint screenAt = view->visualRect(first).center();
        // Cleared right before the clicks, so that a paint seen earlier, such as one from the
        // previous run, can't end the wait at once.
        watch.painted = false;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, screenAt);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, screenAt);
        ok = Until([&] { return watch.painted; }) && ok;
        const double whole = double(t.nsecsElapsed()) / 1e6;
        // Counted after the clock is read. The sum over the groups must equal the number of
        // screens written, or the row is marked as failed.
        listed = 0;
        for (int g = 0; g < view->model()->rowCount(loadedNode); ++g)
            listed += view->model()->rowCount(view->model()->index(g, 0, loadedNode));
        loadedScreens = node->AllScreens().size();
        loads.push_back(loaded);
        opens.push_back(whole - loaded);
        wholes.push_back(whole);
        app.reset();
        malloc_trim(0);
        streamed.push_back(TimeMs([&] { StreamedRead(base); }));
    }
    qApp->removeEventFilter(&watch);
    const QString shape =
        QStringLiteral("%1 screens x %2 forms (%3 MB)%4")
            .arg(screens)
            .arg(forms)
            .arg(size / 1e6, 0, 'f', 1)
            .arg(ok && listed == screens && loadedScreens == size_t(screens) ? ""
                                                                             : ", OPEN FAILED");
    // The three medians are taken separately, so load and open need not add up to the whole. Loads
    // of 50, 60, 100 with opens of 40, 20, 10 make wholes of 90, 80, 110: the medians are 60, 20
    // and 90.
    const Spread whole = SpreadOf(wholes), load = SpreadOf(loads), open = SpreadOf(opens);
    report.Add({QStringLiteral("open a node of %1 screens, double-click to the first screen drawn")
                    .arg(screens),
                whole.median, SpreadOf(streamed).median, QStringLiteral("ms"),
                QStringLiteral("< 200 ms"),
                QStringLiteral("%1; %2 ms; the node's load and the tree %3 ms (%4), the screen's "
                               "open %5 ms (%6); baseline: a streamed read of the file")
                    .arg(shape, Range(whole, 1))
                    .arg(load.median, 0, 'f', 1)
                    .arg(Range(load, 1))
                    .arg(open.median, 0, 'f', 1)
                    .arg(Range(open, 1))});
}

}  // namespace

// The measuring side of LoadPeaks, which reads the two numbers printed here and takes a nonzero
// result as failure. A negative count is raised to 0 before the conversion, as it would otherwise
// become a huge unsigned one.
int RunPeakChild(const QString& path, const QString& warmUp, int threads) {
    ScreenReaders::SetThreadCount(unsigned(std::max(threads, 0)));
    // The block ends the life of the warm-up node before measuring, leaving behind what its load
    // touched for the first time.
    if (!warmUp.isEmpty()) {
        BenchContext ctx;
        std::unique_ptr<CNode> node;
        if (!LoadInto(warmUp, &ctx, &node)) return 1;
    }
    // The order counts: freed memory goes back to the system, then the peak is reset, then the
    // starting size is read. Trimming later would leave the warm-up's freed pages in the starting
    // size and make the load look smaller.
    malloc_trim(0);
    {
        // On Linux this write sets the process's peak resident size back to its present size, so
        // the warm-up's own peak isn't reported as that of the load.
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly)) f.write("5");
    }
    const qint64 before = StatusKb("VmRSS:");
    BenchContext ctx;
    std::unique_ptr<CNode> node;
    if (!LoadInto(path, &ctx, &node)) return 1;
    // The peak is a high mark, so it includes buffers the load has already released, not just the
    // finished node.
    std::printf("%lld %lld\n", (long long)before, (long long)StatusKb("VmHWM:"));
    return 0;
}

std::vector<Benchmark> LoadBenchmarks() {
    return {
        {"loadthreads", "loads on reader threads against in order, and against plain reads",
         LoadThreads},
        {"loadpeak", "peak memory of loads of full and small forms at several sizes", LoadPeaks},
        {"opennode", "a large node opened from the tree to its first screen drawn", OpenNode},
    };
}

}  // namespace bench
