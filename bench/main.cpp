// The benchmark program: ratios of the editor's paths against plain
// baselines measured side by side in one run. Never asserted by tests.
//
//   skenvar-bench [--only name,...] [--runs N] [--screens N] [--forms N]
//                 [--growth N,N,...] [--growth-forms N] [--sizes N,N,...]
//                 [--save-sizes N,N,...] [--open-screens N] [--list]
//   skenvar-bench [--screens N] [--forms N] --write-node FILE
//   skenvar-bench [--runs N] --load-loop FILE

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

#include "bench/benchkit.h"

namespace bench {

// The line is built from f before the move at the end, which leaves f unusable. A plain figure
// prints its value alone, and its baseline is ignored.
void Report::Add(Figure f) {
    QString line;
    if (f.plain) {
        line = QStringLiteral("%1: %2 %3").arg(f.name).arg(f.ours, 0, 'f', 1).arg(f.unit);
    } else {
        // A baseline of zero or less gives a ratio of 0 instead of a division by zero.
        const double ratio = f.baseline > 0 ? f.ours / f.baseline : 0;
        // If either time is below 1, both get four decimals, so a short one does not round to 0.0.
        // For ours 0.5 and baseline 2 in ms the line reads 0.25x (0.5000 ms vs 2.0000 ms).
        const int digits = f.ours < 1 || f.baseline < 1 ? 4 : 1;
        line = QStringLiteral("%1: %2x (%3 %5 vs %4 %5)")
                   .arg(f.name)
                   .arg(ratio, 0, 'f', ratio < 10 ? 2 : 1)
                   .arg(f.ours, 0, 'f', digits)
                   .arg(f.baseline, 0, 'f', digits)
                   .arg(f.unit);
    }
    if (!f.goal.isEmpty()) line += QStringLiteral("  [goal %1]").arg(f.goal);
    std::printf("%s\n", qPrintable(line));
    if (!f.note.isEmpty()) std::printf("    %s\n", qPrintable(f.note));
    // Flushed so that a figure shows as soon as it is known, even when the output goes to a pipe
    // or a file.
    std::fflush(stdout);
    m_figures.push_back(std::move(f));
}

void Report::Note(const QString& text) {
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// Read in nanoseconds and divided by 1e6, so calls shorter than a millisecond keep their fraction.
double TimeMs(const std::function<void()>& call) {
    QElapsedTimer t;
    t.start();
    call();
    return double(t.nsecsElapsed()) / 1e6;
}

// prepare, if given, runs before each timed call and outside the timing. At least one run is made
// even for zero or negative runs, so the median always has a value to pick.
double MedianMs(int runs, const std::function<void()>& body, const std::function<void()>& prepare) {
    std::vector<double> times;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        if (prepare) prepare();
        times.push_back(TimeMs(body));
    }
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    // With an even count the two middle times are averaged: 1, 2, 4 and 9 give (2 + 4) / 2 = 3.
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

}  // namespace bench

int main(int argc, char** argv) {
    // The child modes are decided from the raw arguments and return before the QApplication below
    // is built. With three arguments the second string passed on is null.
    if ((argc == 3 || argc == 4) && QByteArray(argv[1]) == "--memory-child")
        return bench::RunMemoryChild(QString::fromLocal8Bit(argv[2]),
                                     argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString());

    // Taken only with exactly five arguments; a last argument that is not a number becomes 0.
    if (argc == 5 && QByteArray(argv[1]) == "--peak-child")
        return bench::RunPeakChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                   QByteArray(argv[4]).toInt());

    // Fonts, images and the editor's window need the application (offscreen
    // by default).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::Options options;
    // Asked for after app exists, since Qt works out this path through the application object.
    options.executable = QCoreApplication::applicationFilePath();
    QStringList only;
    const QStringList args = app.arguments();
    // Empty parts are dropped and a part that is not a number becomes 0, so "10,,x" gives 10 and
    // 0.
    const auto ints = [](const QString& s) {
        std::vector<int> out;
        for (const QString& part : s.split(u',', Qt::SkipEmptyParts)) out.push_back(part.toInt());
        return out;
    };
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option that needs a value but stands last fails its test below and ends in the usage
        // message.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--list")) {
            for (const bench::Benchmark& b : bench::AllBenchmarks())
                std::printf("%-10s %s\n", b.name, b.what);
            return 0;
        } else if (a == QLatin1String("--only") && hasValue) {
            only = args[++i].split(u',', Qt::SkipEmptyParts);
        } else if (a == QLatin1String("--runs") && hasValue) {
            // Text that is not a number converts to 0 and is raised to 1, as for the other counts
            // here.
            options.runs = std::max(1, args[++i].toInt());
        } else if (a == QLatin1String("--screens") && hasValue) {
            options.screens = std::max(1, args[++i].toInt());
        } else if (a == QLatin1String("--forms") && hasValue) {
            options.formsPerScreen = std::max(1, args[++i].toInt());
        } else if (a == QLatin1String("--open-screens") && hasValue) {
            options.openScreens = std::max(1, args[++i].toInt());
        } else if (a == QLatin1String("--growth-forms") && hasValue) {
            options.growthLargeFormsPerScreen = std::max(1, args[++i].toInt());
        } else if (a == QLatin1String("--write-node") && hasValue) {
            // Returns at once, so --screens and --forms count only when they stand before this
            // option. The same holds for --runs before --load-loop.
            return bench::WriteNodeFile(args[++i], options);
        } else if (a == QLatin1String("--load-loop") && hasValue) {
            return bench::RunLoadLoop(args[++i], options.runs);
        } else if (a == QLatin1String("--growth") && hasValue) {
            options.growth = ints(args[++i]);
        } else if (a == QLatin1String("--sizes") && hasValue) {
            options.loadSizes = ints(args[++i]);
        } else if (a == QLatin1String("--save-sizes") && hasValue) {
            options.saveSizes = ints(args[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--only name,...] [--runs N] [--screens N] [--forms N] "
                         "[--growth N,N,...] [--growth-forms N] [--sizes N,N,...] "
                         "[--save-sizes N,N,...] [--open-screens N] [--list] [--write-node FILE] "
                         "[--load-loop FILE]\n",
                         argv[0]);
            return 2;
        }
    }

    std::printf("skenvar benchmarks: median of %d runs; ratio = ours / baseline\n", options.runs);
    bench::Report report;
    for (const bench::Benchmark& b : bench::AllBenchmarks()) {
        // Names must match exactly. The benchmarks run in the order of AllBenchmarks, whatever the
        // order given to --only.
        if (!only.isEmpty() && !only.contains(QLatin1String(b.name))) continue;
        std::printf("\n== %s: %s\n", b.name, b.what);
        std::fflush(stdout);
        b.run(options, report);
    }
    return 0;
}
