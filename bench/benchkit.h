#pragma once
// What the benchmarks share: timing by the median of several runs, the
// figures they report and the table they are listed in.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "items/itemcontext.h"
#include "items/itempainter.h"
#include "project/channeltable.h"

namespace bench {

struct Options {
    int runs = 5;
    // Screens of the node that is loaded and saved.
    int screens = 1000;
    int formsPerScreen = 200;
    // Node sizes of the load growth figure.
    std::vector<int> growth = {100, 1000, 10000};
    // Node sizes of the loads against a streamed read (1 to 16 MB and up)
    // and of the user's save.
    std::vector<int> loadSizes = {50, 100, 200, 400, 700, 800, 1000, 10000};
    std::vector<int> saveSizes = {100, 1000, 10000};
    // Forms per screen at sizes above 1,000 screens (--growth-forms, for a
    // machine with less memory).
    int growthLargeFormsPerScreen = 200;
    QString executable;  // this program, for the memory child
    // Screens of the node the open figure opens (--open-screens).
    int openScreens = 10000;
};

// ----- a context the forms draw and read through -----

class BenchContext : public IItemContext {
public:
    BenchContext() { painter.SetDrawingMode(kDrawingModeFullRepaint); }
    bool IsEmulating() const override { return emulating; }
    bool HasCommandRight(uint32_t) const override { return true; }
    int32_t OperatorId() const override { return 0; }
    bool IsFirstDistributionPass() const override {
        return table && table->IsFirstDistributionPass();
    }
    int HitTolerance() const override { return 5; }
    uint16_t NearestPaletteIndex(COLORREF) const override { return 0; }
    std::optional<LOGFONT> CurrentWindowFont() const override { return std::nullopt; }
    IChannelAccess* Channels() override { return nullptr; }
    void WarnMissingChannels() override {}
    void Warn(const QString&) override { ++warnings; }
    void MessageBeep() override {}
    WindowKind WindowKindOf(WindowId) const override { return WindowKind::None; }
    void InvalidateScreenRect(WindowId, const CRect&) override {}
    void InvalidateWindow(WindowId) override {}
    WindowId ActiveViewId() const override { return 0; }
    bool IsFrameClosing() const override { return false; }
    CItemPainter* Painter() override { return &painter; }

    CItemPainter painter{this};
    const CChannelTable* table = nullptr;
    bool emulating = false;
    int warnings = 0;
};

// A palette of 256 distinct colours.
std::shared_ptr<const CPalette> BenchPalette();

// One line of the report: "<name>: <ratio>x (<ours> vs <baseline>)  goal: ...".
struct Figure {
    QString name;
    double ours = 0;
    double baseline = 0;
    QString unit = QStringLiteral("ms");
    QString goal;
    QString note;
    // A figure that is a plain number rather than a ratio.
    bool plain = false;
};

class Report {
public:
    void Add(Figure f);
    void Note(const QString& text);
    const std::vector<Figure>& Figures() const { return m_figures; }

private:
    std::vector<Figure> m_figures;
};

// Milliseconds of a call.
double TimeMs(const std::function<void()>& call);
// The median of runs calls of body; prepare runs before each, untimed.
double MedianMs(int runs, const std::function<void()>& body,
                const std::function<void()>& prepare = {});

// A benchmark of the table: its name (for --only) and what it measures.
struct Benchmark {
    const char* name;
    const char* what;
    void (*run)(const Options&, Report&);
};

// The table, in the order they run (benchmarks.cpp).
std::vector<Benchmark> AllBenchmarks();

// The trends' plot: full and incremental drawing, many trends (trends.cpp).
void Trends(const Options& o, Report& report);

// Opening a project and showing the main window (openproject.cpp).
void OpenProject(const Options& o, Report& report);
// The graphic base of a node of screens in groups of 50, each with forms of
// four kinds (openproject.cpp).
QByteArray ProjectNode(int screens, int formsPerScreen);

// Emulation of a screen of channel-bound forms (emulation.cpp).
void Emulation(const Options& o, Report& report);

// A clip playing in a Video form, per frame (video.cpp).
void Video(const Options& o, Report& report);

// Starting the editor on a project, as a process (startup.cpp).
void StartUp(const Options& o, Report& report);

// Combining screens of a join at three sizes (join.cpp).
void Join(const Options& o, Report& report);

// A Screens Reference switching screens in emulation (screenref.cpp).
void ScreenReference(const Options& o, Report& report);

// The memory child: loads the file and prints its measurements
// (benchmarks.cpp); with a warm-up file, that one is loaded and freed first,
// so that the code and the program's own tables the load touches the first
// time are not counted as the load's memory.
int RunMemoryChild(const QString& path, const QString& warmUp = QString());

// The plain streamed read the loads are measured against: the file through
// one 64 KB buffer, as a reader that keeps nothing of it does (the page cache
// holds the file, as for the load). The bytes read, or -1.
qint64 StreamedRead(const QString& path);

// The node of the load figures: screens of forms of eight kinds with
// Objects, or lines and rectangles only (small), as its file's bytes.
QByteArray BenchNodeBytes(int screens, int formsPerScreen, bool smallForms);
// The loads' spread, the reader threads and the open of a large node
// (loadbench.cpp), listed in AllBenchmarks after the user's save.
std::vector<Benchmark> LoadBenchmarks();
// Their memory child: the load of path (after one of warmUp, when given)
// on the reader threads given, printing "<VmRSS before kB> <VmHWM kB>".
int RunPeakChild(const QString& path, const QString& warmUp, int threads);

// For profiling a load apart (perf record, heaptrack): the node of the load
// figures written to a file, and loads of a file one after another.
int WriteNodeFile(const QString& path, const Options& options);
int RunLoadLoop(const QString& path, int runs);

}  // namespace bench
