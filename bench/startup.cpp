// Starting the editor as a user does, a process from its start to its end:
// the editor's start on a project whose node has many screens, the node
// loaded and its screens listed, against a bare QMainWindow program
// started, shown and ended the same way. The two run in turn, so that the
// machine's drift falls on both.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "bench/benchkit.h"

namespace bench {
namespace {

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Milliseconds of a process from its start to its end; its first output
// line in out.
double RunMs(const QString& program, const QStringList& args, QByteArray* out, bool* ok) {
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    process.start(program, args);
    const bool finished = process.waitForFinished(120000);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        *ok = false;
    if (out) *out = process.readAllStandardOutput().trimmed();
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void OneSize(const Options& o, Report& report, int screens, int formsPerScreen) {
    const QString folder = QCoreApplication::applicationDirPath();
    const QString editor = QDir(folder).filePath(QStringLiteral("skenvar-bench-startup"));
    const QString bare = QDir(folder).filePath(QStringLiteral("skenvar-bench-bare"));
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Plant.cvl"));
    WriteAll(project, "Velmora project\r\nPlant 1\r\n Plant 0 plant plant\r\n");
    const QByteArray node = ProjectNode(screens, formsPerScreen);
    WriteAll(dir.filePath(QStringLiteral("Plant/plant.dbg")), node);
    const QStringList args = {project, dir.filePath(QStringLiteral("profile.ini"))};
    bool ok = true;
    QByteArray listed;
    // One start of each first, untimed: the page cache holds both programs.
    RunMs(editor, args, &listed, &ok);
    RunMs(bare, {}, nullptr, &ok);
    std::vector<double> ours, base, ratios;
    for (int i = 0; i < std::max(o.runs, 1); ++i) {
        ours.push_back(RunMs(editor, args, &listed, &ok));
        base.push_back(RunMs(bare, {}, nullptr, &ok));
        ratios.push_back(ours.back() / base.back());
    }
    std::sort(ratios.begin(), ratios.end());
    report.Add(
        {QStringLiteral("start-up with %1 screens of %2 forms").arg(screens).arg(formsPerScreen),
         Median(ours), Median(base), QStringLiteral("ms"), QStringLiteral("< 2x"),
         QStringLiteral("the editor's process started on a project of one node of %1 "
                        "screens x %2 forms (%3 MB), the node loaded, %4 screens listed, "
                        "the window drawn once, ended%5; baseline: a bare QMainWindow "
                        "process started, shown and ended the same way; ratio of each "
                        "pair best %6, worst %7")
             .arg(screens)
             .arg(formsPerScreen)
             .arg(node.size() / 1e6, 0, 'f', 1)
             .arg(QString::fromLatin1(listed))
             .arg(ok && listed == QByteArray::number(screens) ? "" : ", START FAILED")
             .arg(ratios.front(), 0, 'f', 2)
             .arg(ratios.back(), 0, 'f', 2)});
}

}  // namespace

void StartUp(const Options& o, Report& report) {
    OneSize(o, report, 1000, 10);
    OneSize(o, report, 1000, 200);
    OneSize(o, report, 10000, 10);
}

}  // namespace bench
