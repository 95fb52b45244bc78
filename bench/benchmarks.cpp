// The benchmarks. Each measures one path of the editor against a plain
// baseline doing the same amount of work in the same run, and reports the
// ratio. To add one, write a function taking (const Options&, Report&) and
// list it in AllBenchmarks below.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

#include "bench/benchkit.h"
#include "items/ctl.h"
#include "items/ellipseitem.h"
#include "items/frameitem.h"
#include "items/itemcontext.h"
#include "items/itempainter.h"
#include "items/lineitem.h"
#include "items/objectctl.h"
#include "items/polylineitem.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "items/volumeitem.h"
#include "items/volumerenderer.h"
#include "platform/com/comobject.h"
#include "platform/gdi/painterdc.h"
#include "platform/gdi/recordingdc.h"
#include "platform/io/atomicsave.h"
#include "platform/io/fileio.h"
#include "project/channeltable.h"
#include "project/export/nodexml.h"
#include "project/graphicbase.h"
#include "project/node.h"
#include "project/screen.h"
#include "suite/channelserver.h"

namespace bench {
namespace {


// ----- the node of the load and save figures -----

// Deterministic pseudo-random numbers.
struct Lcg {
    // The seed is the whole state, so a generator started from the same number repeats its
    // sequence on every run. Unsigned arithmetic wraps at 2^32, which serves as the modulus.
    uint32_t state;
    uint32_t Next() { return state = state * 1664525u + 1013904223u; }
    // Half-open range: In(0, 256) gives 0 to 255 and In(-50, 50) gives -50 to 49. An empty or
    // inverted range returns lo without drawing a number, so the sequence does not advance in that
    // case.
    int In(int lo, int hi) { return hi <= lo ? lo : lo + int(Next() % uint32_t(hi - lo)); }
};

// One static form of kind number k (mixed kinds), inside a w x h screen.
std::unique_ptr<CSkvItem> MakeStaticForm(int k, Lcg& rnd, int w, int h, IItemContext* ctx,
                                         bool withText) {
    // The corner stays 60 short of the far edges and the box is at most 59 wide and high, so x +
    // cx is at most w - 2. For the 60 x 60 area of an Object's forms the range is empty, and both
    // x and y are 0.
    const int x = rnd.In(0, w - 60), y = rnd.In(0, h - 60);
    const int cx = rnd.In(4, 60), cy = rnd.In(4, 60);
    // Logical y grows upwards here, so the top of the rectangle is the larger y. SetUpScreenDC
    // flips the axis when the forms are drawn.
    const CRect r(x, y + cy, x + cx, y);
    // Draws two numbers per form, after the switch has drawn those of the form's kind. Changing
    // how many numbers a kind takes changes each form that follows it in the node.
    const auto colours = [&](CSkvItem& f) {
        f.SetColorIndex(true, uint16_t(rnd.In(0, 256)), false);
        f.SetColorIndex(false, uint16_t(rnd.In(0, 256)), false);
    };
    std::unique_ptr<CSkvItem> form;
    // Kinds 0 and 1 are both lines, so with texts 2 forms in 8 are lines. Without texts the
    // divisor is 7 and the default case, the text, is never reached.
    switch (k % (withText ? 8 : 7)) {
        case 0:
        case 1: {
            auto line = std::make_unique<CLineItem>(ctx);
            line->SetItemRect(CRect(x, y, x + rnd.In(-50, 50), y + rnd.In(-50, 50)));
            // The width follows from k, not from the generator: k = 0 gives 3 and k = 1 gives 1.
            // The redraw of lines relies on this, passing 0 and 1 in turn to get both widths in
            // equal number.
            line->SetLineWidth(uint8_t(k % 3 == 0 ? 3 : 1));
            form = std::move(line);
            break;
        }
        case 2: {
            auto rect = std::make_unique<CRectItem>(ctx);
            rect->SetItemRect(r);
            // Depends on the divisor above: with eight kinds k is 2, 10, 18 and so on, k % 4 is 2
            // and the fill is solid. With seven kinds k runs 2, 9, 16, 23, and one in four, such
            // as 16, has no fill.
            rect->SetFillStyle(uint8_t(k % 4 == 0 ? kFillNone : kFillSolid));
            form = std::move(rect);
            break;
        }
        case 3: {
            auto ellipse = std::make_unique<CEllipseItem>(ctx);
            ellipse->SetItemRect(r);
            ellipse->SetFillStyle(kFillSolid);
            form = std::move(ellipse);
            break;
        }
        case 4: {
            auto poly = std::make_unique<CPolylineItem>(ctx);
            std::vector<CPoint> points;
            // The points fall inside the box r, which is set as the polyline's rectangle after
            // them. Both cx and cy are at least 4, so neither range is empty and each point takes
            // two numbers.
            for (int i = 0; i < 5; ++i) points.push_back({x + rnd.In(0, cx), y + rnd.In(0, cy)});
            poly->SetPoints(points);
            poly->SetItemRect(r);
            form = std::move(poly);
            break;
        }
        case 5: {
            auto frame = std::make_unique<CFrameItem>(ctx);
            frame->SetItemRect(r);
            frame->SetLineWidth(2);
            form = std::move(frame);
            break;
        }
        case 6: {
            auto rect = std::make_unique<CRectItem>(ctx);
            rect->SetItemRect(r);
            // With seven kinds k is 6, 13, 20, 27, 34, 41, which takes k % 6 through 0 to 5 and so
            // through six hatches in turn. With eight kinds it is 6, 14, 22, giving offsets 0, 2
            // and 4.
            rect->SetFillStyle(uint8_t(kFillHatchFirst + k % 6));
            form = std::move(rect);
            break;
        }
        default: {
            auto text = std::make_unique<CText>(ctx);
            text->SetItemRect(r);
            text->SetText(QStringLiteral("Pump %1 pressure").arg(k));
            form = std::move(text);
            break;
        }
    }
    colours(*form);
    // In a mixed screen of 200 forms the numbers 7, 57, 107 and 157 get a name, and the others go
    // without. None of these is a multiple-of-20 slot taken by an Object.
    if (k % 50 == 7) form->SetName(QStringLiteral("form%1").arg(k));
    // Comes after the setters, so that the rectangles are worked out from the final geometry, line
    // width and style.
    form->RecalcRects();
    return form;
}

// What BuildNode makes and FormCount counts. The two must agree on the pattern FillScreen uses, or
// the per-form figures are divided by the wrong number.
struct NodeShape {
    int screens = 1000;
    int formsPerScreen = 200;
    // Lines and rectangles only, no Objects: the smallest records, so the
    // node's memory weighs most against the file.
    bool smallForms = false;
    // Shared by FillScreen, which adds this many forms to an Object, and FormCount, which counts
    // them.
    int FormsPerObject() const { return 4; }
};

// Every 20th form is an Object holding four static forms.
void FillScreen(CScreen& screen, const NodeShape& shape, Lcg& rnd, IItemContext* ctx) {
    CObjectCtl& root = screen.Root();
    for (int i = 0; i < shape.formsPerScreen; ++i) {
        if (shape.smallForms) {
            root.AddChild(MakeStaticForm(i % 3, rnd, 1920, 1080, ctx, false), true);
        } else if (i % 20 == 19) {
            // Taken at i = 19, 39, 59 and so on, so a screen of 200 forms has 10 Objects and a
            // screen of fewer than 20 has none. The Object takes the place of a static form, it is
            // not added to the count.
            auto object = std::make_unique<CObjectCtl>(ctx);
            object->SetObjectKind(CObjectCtl::kObject);
            object->SetItemId(i);
            object->SetPatternName(QStringLiteral("Valve"));
            object->SetItemRect(CRect(10, 60, 60, 10));
            // j runs from 0 to 3, which makes two lines, a rectangle and an ellipse in each
            // Object. They are added before the Object itself is moved into the screen, after
            // which the pointer here is empty.
            for (int j = 0; j < shape.FormsPerObject(); ++j)
                object->AddChild(MakeStaticForm(j, rnd, 60, 60, ctx, true), true);
            root.AddChild(std::move(object), false);
        } else {
            root.AddChild(MakeStaticForm(i, rnd, 1920, 1080, ctx, true), true);
        }
    }
}

// The forms are given ctx as a bare pointer, so it must outlive the node; callers declare it
// before the node, and it is destroyed after it.
std::unique_ptr<CNode> BuildNode(const NodeShape& shape, IItemContext* ctx) {
    auto node = std::make_unique<CNode>(ctx);
    node->SetName(QStringLiteral("Plant"));
    node->SetSize(1920, 1080);
    // One generator runs through the whole node: screens differ from one another, yet a node of
    // the same shape comes out the same each time.
    Lcg rnd{12345};
    const int perGroup = 50;
    for (int s = 0; s < shape.screens; ++s) {
        // Starts a group at screens 0, 50, 100 and so on; 120 screens give three groups, the last
        // with 20. As screen 0 starts one, back() below is never called on an empty list.
        if (s % perGroup == 0) node->AddGroup(QStringLiteral("Group %1").arg(s / perGroup));
        // Fetched again for each screen instead of being kept, because adding a group may move the
        // earlier ones in memory.
        CScreenGroup& group = node->Groups().back();
        // The node takes ownership and returns the screen, which is filled in place from here on.
        CScreen& screen = node->AddScreen(group, std::make_unique<CScreen>(ctx));
        screen.SetNumber(uint32_t(s + 1));
        screen.SetName(QStringLiteral("Screen %1").arg(s + 1));
        FillScreen(screen, shape, rnd, ctx);
    }
    return node;
}

// Static forms in the node, Objects and their forms counted.
qint64 FormCount(const NodeShape& shape) {
    // Integer division matches the i % 20 == 19 test of FillScreen: 200 forms hold 10 Objects, 219
    // also hold 10. Per screen that is 200 + 10 * 4 = 240, the Objects being among the 200, so
    // 1,000 screens count 240,000.
    const qint64 objects = shape.smallForms ? 0 : shape.formsPerScreen / 20;
    return qint64(shape.screens) * (shape.formsPerScreen + objects * shape.FormsPerObject());
}

// The node and its context are gone when this returns and the bytes alone remain, so a caller that
// goes on to time a load does not hold a second node beside the one it loads.
QByteArray NodeBytes(const NodeShape& shape) {
    BenchContext ctx;
    std::unique_ptr<CNode> node = BuildNode(shape, &ctx);
    DocumentFileState doc;
    return CGraphicBase::Write(*node, doc, false);
}

// Before each timed load or read: freed memory goes back to the system, so
// that ours and the baseline both start on pages not yet touched, as a load
// after the program starts does (otherwise the baseline's buffer lands on
// pages the previous run already faulted in, and its time halves or not by
// the allocator's mood).
void ReleaseFreeMemory() {
    malloc_trim(0);
}

// True when the file opened and took the full length. It prepares the input of the measurements
// and is not timed, so unlike PlainWrite it does not wait for the disk.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The plain write: the bytes into a file, flushed to the disk as a save is.
void PlainWrite(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    // write(2) may take fewer bytes than it was offered, above all for large buffers, so the rest
    // is offered again from where it stopped. An error or a zero result ends the loop and the
    // descriptor is still closed.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n <= 0) break;
        p += n, left -= n;
    }
    ::fsync(fd);
    ::close(fd);
}

// Returns the contents in a newly allocated buffer, or an empty array if the file cannot be
// opened.
QByteArray PlainRead(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Loads into a new node kept in *out, so that freeing it is not timed.
bool LoadNode(const QString& path, IItemContext* ctx, std::unique_ptr<CNode>* out) {
    *out = std::make_unique<CNode>(ctx);
    // The assignment above would free an earlier node within the timed call. Callers therefore
    // reset *out in the untimed prepare step, so that it is empty by the time this runs.
    DocumentFileState doc;
    return CGraphicBase::LoadNodeFile(**out, path, doc).status == CGraphicBase::LoadStatus::Loaded;
}

QString Shape(const NodeShape& s) {
    return QStringLiteral("%1 screens x %2 forms").arg(s.screens).arg(s.formsPerScreen);
}

// Three comparisons on one shape of node: loading against reading the file, saving against writing
// and flushing, and serialising against copying. They share the bytes made at the start, so that
// each baseline handles the same amount of data as the work it stands beside.
void LoadAndSave(const Options& o, Report& report) {
    const NodeShape shape{o.screens, o.formsPerScreen};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plant.dbg"));
    const QByteArray bytes = NodeBytes(shape);
    WriteFile(path, bytes);
    const QString size = QStringLiteral("%1 MB").arg(bytes.size() / 1e6, 0, 'f', 1);
    BenchContext ctx;
    // Stays false once a run has failed. In the timed call LoadNode comes before the &&, so that
    // it runs every time; the other way round, the runs after a failure would be skipped and timed
    // as nothing.
    bool loaded = true;
    std::unique_ptr<CNode> held;
    const double load = MedianMs(
        o.runs, [&] { loaded = LoadNode(path, &ctx, &held) && loaded; },
        [&] { held.reset(), ReleaseFreeMemory(); });
    // The last node is still held after the median. It is freed here so that the reads do not run
    // beside it.
    held.reset();
    // Lives outside the timed calls so that freeing the previous run's buffer falls in the prepare
    // step.
    QByteArray sink;
    const double read = MedianMs(
        o.runs, [&] { sink = PlainRead(path); }, [&] { sink.clear(), ReleaseFreeMemory(); });
    report.Add({QStringLiteral("load node"), load, read, QStringLiteral("ms"),
                QStringLiteral("< 5x"),
                Shape(shape) + ", " + size + (loaded ? "" : ", LOAD FAILED") +
                    "; baseline: the file read into memory; both start on untouched pages"});

    // Built afresh, so the save figures do not depend on whether the load succeeded.
    std::unique_ptr<CNode> node = BuildNode(shape, &ctx);
    const QString out = dir.filePath(QStringLiteral("saved.dbg"));
    const QString plain = dir.filePath(QStringLiteral("plain.dbg"));
    bool saved = true;
    const double save = MedianMs(o.runs, [&] {
        // A new state and new options for each run, so that no save builds on what the one before
        // left in them.
        DocumentFileState doc;
        CGraphicBase::SaveOptions options;
        // Set for this figure; UserSave leaves it at its default and looks for the backup
        // afterwards.
        options.exportCopy = true;
        saved = CGraphicBase::SaveNodeFile(*node, out, doc, options, nullptr) && saved;
    });
    const double write = MedianMs(o.runs, [&] { PlainWrite(plain, bytes); });
    report.Add({QStringLiteral("save node"), save, write, QStringLiteral("ms"),
                QStringLiteral("< 5x"),
                Shape(shape) + (saved ? "" : ", SAVE FAILED") +
                    "; baseline: the same bytes written and flushed"});

    // The writer alone, against copying the bytes it makes.
    const double serialise = MedianMs(o.runs, [&] {
        DocumentFileState doc;
        sink = CGraphicBase::Write(*node, doc, false);
    });
    // The constructor from pointer and length copies the bytes. Assigning bytes itself would only
    // share its buffer, as QByteArray is implicitly shared, and would time next to nothing.
    const double copy =
        MedianMs(o.runs, [&] { sink = QByteArray(bytes.constData(), bytes.size()); });
    report.Add({QStringLiteral("serialise node"), serialise, copy, QStringLiteral("ms"), QString(),
                QStringLiteral("the writer into memory; baseline: a copy of its bytes")});
}

// The node XML export (into its file, through a temporary one) against
// writing the same bytes.
void NodeXml(const Options& o, Report& report) {
    const NodeShape shape{o.screens, o.formsPerScreen};
    QTemporaryDir dir;
    BenchContext ctx;
    std::unique_ptr<CNode> node = BuildNode(shape, &ctx);
    // BuildNode sets no palette on the node, so the export is given one here.
    node->SetPalette(BenchPalette());
    const QString out = dir.filePath(QStringLiteral("plant.xml"));
    const QString plain = dir.filePath(QStringLiteral("plain.xml"));
    bool written = true;
    const double xml = MedianMs(o.runs, [&] {
        // The export comes first in the expression, so that it runs on each pass even after one
        // has failed.
        written = ExportNodeXml(*node, out, NodeXmlOptions(), nullptr) == NodeXmlResult::Written &&
                  written;
    });
    // The size of the XML is not known beforehand, so the baseline's bytes are read back from the
    // file the last run left. If it cannot be opened they are empty.
    QFile f(out);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    const double write = MedianMs(o.runs, [&] { PlainWrite(plain, bytes); });
    report.Add({QStringLiteral("node XML export"), xml, write, QStringLiteral("ms"),
                QStringLiteral("< 3x"),
                Shape(shape) + QStringLiteral(", %1 MB").arg(bytes.size() / 1e6, 0, 'f', 1) +
                    (written ? "" : ", EXPORT FAILED") +
                    "; baseline: the same bytes written and flushed"});
}

// Loads nodes of growing size and divides each time by the forms in it. A load that is linear in
// the node shows about the same time per form on each row, whatever the number of screens or forms
// per screen.
void LoadGrowth(const Options& o, Report& report) {
    QTemporaryDir dir;
    BenchContext ctx;
    double first = 0;
    int firstScreens = 0;
    for (int screens : o.growth) {
        NodeShape shape{screens, o.formsPerScreen};
        // The shape changes before the node is built, so the bytes, the form count and the text of
        // the row follow the smaller screens.
        if (screens > 1000) shape.formsPerScreen = o.growthLargeFormsPerScreen;
        const QString path = dir.filePath(QStringLiteral("growth.dbg"));
        const QByteArray bytes = NodeBytes(shape);
        WriteFile(path, bytes);
        // Large nodes are loaded at most three times: 5 runs become 3 at 10,000 screens, while a
        // request for 2 stays at 2.
        const int runs = screens > 1000 ? std::min(o.runs, 3) : o.runs;
        std::unique_ptr<CNode> held;
        const double load = MedianMs(
            runs, [&] { LoadNode(path, &ctx, &held); }, [&] { held.reset(), ReleaseFreeMemory(); });
        held.reset();
        QByteArray sink;
        const double read = MedianMs(
            runs, [&] { sink = PlainRead(path); }, [&] { sink.clear(), ReleaseFreeMemory(); });
        // Per form, so that sizes with fewer forms per screen compare.
        const double perForm = load * 1000.0 / double(FormCount(shape));
        // The first size in the list becomes the reference and shows 1.00x itself; firstScreens
        // being 0 marks that there is none yet. For example, 240 ms for 240,000 forms is 240 *
        // 1000 / 240,000 = 1 us per form, and a later size at 1.2 us shows 1.20x.
        if (!firstScreens) first = perForm, firstScreens = screens;
        // Both times are divided by the same number of screens, so the ratio is still that of the
        // whole load to the whole read.
        Figure f{QStringLiteral("load time per screen at %1 screens").arg(screens),
                 load / screens,
                 read / screens,
                 QStringLiteral("ms"),
                 QStringLiteral("linear: the same per form at every size"),
                 QStringLiteral("%1 (%2 MB); %3 us per form, %4x the per-form time at %5 screens")
                     .arg(Shape(shape))
                     .arg(bytes.size() / 1e6, 0, 'f', 1)
                     .arg(perForm, 0, 'f', 3)
                     .arg(perForm / first, 0, 'f', 2)
                     .arg(firstScreens)};
        report.Add(f);
    }
    // Says why the rows differ in forms per screen, so it is left out when the two numbers agree
    // or no size is above 1,000.
    if (o.growthLargeFormsPerScreen != o.formsPerScreen &&
        std::any_of(o.growth.begin(), o.growth.end(), [](int s) { return s > 1000; }))
        report.Note(QStringLiteral("  sizes above 1,000 screens hold %1 forms per screen, so that "
                                   "the node fits in memory; compare the per-form times")
                        .arg(o.growthLargeFormsPerScreen));
}

// ----- peak memory of a load, measured in a child process -----

qint64 StatusKb(const char* key) {
    // The key includes its colon, as in "VmRSS:". From a line such as "VmRSS:    5120 kB" the key
    // is cut off, the blanks trimmed and the part before the next space taken, giving 5120. The
    // result is -1 if the file cannot be opened or has no such line.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ')[0].toLongLong();
    return -1;
}

// The peak memory of a load of the file at path in a child process, less
// what it held before, against the file size.
void LoadPeak(const QString& path, const QString& warmUp, qint64 size, const QString& shape,
              const QString& name, const QString& goal, const Options& o, Report& report) {
    // A separate process is needed because VmHWM is the peak of a whole process: in this one it
    // would include the nodes built and loaded by earlier figures.
    QProcess child;
    child.start(o.executable, {QStringLiteral("--memory-child"), path, warmUp});
    // The wait is up to 30 minutes, given in milliseconds. It also returns false if the program
    // could not be started, and a child whose load failed exits with 1; either way a note takes
    // the place of the figure.
    if (!child.waitForFinished(30 * 60 * 1000) || child.exitCode() != 0) {
        report.Note(QStringLiteral("  %1: the child failed: %2")
                        .arg(name, QString::fromLocal8Bit(child.readAllStandardError())));
        return;
    }
    const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
    // RunMemoryChild prints three numbers. The third, the resident size after the load, is not
    // used by this figure.
    if (kb.size() != 3) return;
    // The kernel counts in units of 1,024 bytes and the report in millions: 20,000 kB before and
    // 70,000 kB at the peak make 50,000 * 1024 / 1e6 = 51.2 MB.
    const double before = kb[0].toDouble() * 1024, peak = kb[1].toDouble() * 1024;
    report.Add({name, (peak - before) / 1e6, size / 1e6, QStringLiteral("MB"), goal,
                shape + "; VmHWM of a child process less its VmRSS before the load, after a "
                        "load of one screen of the same forms, against the file size"});
}

// Reports two figures from one child: the peak during the load, and what stays resident per form
// afterwards. Unlike LoadPeak it passes no warm-up file, so what the first load touches in the
// program itself is part of the growth.
void LoadMemoryOf(const NodeShape& shape, const QString& what, const Options& o, Report& report) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plant.dbg"));
    const QByteArray bytes = NodeBytes(shape);
    WriteFile(path, bytes);
    QProcess child;
    child.start(o.executable, {QStringLiteral("--memory-child"), path});
    if (!child.waitForFinished(30 * 60 * 1000) || child.exitCode() != 0) {
        report.Note(QStringLiteral("  peak memory: the child failed: %1")
                        .arg(QString::fromLocal8Bit(child.readAllStandardError())));
        return;
    }
    // "<rss before kB> <peak kB> <rss after kB>"
    const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
    if (kb.size() != 3) return;
    const double before = kb[0].toDouble() * 1024, peak = kb[1].toDouble() * 1024,
                 after = kb[2].toDouble() * 1024;
    // Used for both sides of the figure, so that the ratio is not skewed by mixing 1e6 with 1,024
    // * 1,024.
    const double mb = 1e6;
    report.Add({QStringLiteral("peak memory of a load%1").arg(what), (peak - before) / mb,
                bytes.size() / mb, QStringLiteral("MB"),
                shape.smallForms ? QStringLiteral("< 2.5x") : QStringLiteral("< 3x"),
                QStringLiteral("%1%2 (%3 MB); VmHWM of a child process (reset through clear_refs) "
                               "less its VmRSS before the load, against the file size")
                    .arg(Shape(shape))
                    .arg(shape.smallForms ? QStringLiteral(", lines and rectangles only")
                                          : QString())
                    .arg(bytes.size() / mb, 0, 'f', 1)});
    // Listed as a plain number, hence the baseline of 0 and the closing true. A growth of
    // 48,000,000 bytes over 240,000 forms, for example, is 200 bytes per form.
    report.Add(
        {QStringLiteral("resident per form after a load%1").arg(what),
         (after - before) / double(FormCount(shape)), 0, QStringLiteral("bytes"), QString(),
         QStringLiteral("VmRSS growth over %1 forms (Objects' forms counted), the node still "
                        "held, file bytes freed; %2 file bytes per form")
             .arg(FormCount(shape))
             .arg(double(bytes.size()) / double(FormCount(shape)), 0, 'f', 1),
         true});
}

void LoadMemory(const Options& o, Report& report) {
    LoadMemoryOf(NodeShape{o.screens, o.formsPerScreen}, QString(), o, report);
    // The same numbers of screens and forms again, but with the small records and without Objects,
    // so that the two pairs of figures differ in the mix of forms alone.
    NodeShape small{o.screens, o.formsPerScreen};
    small.smallForms = true;
    LoadMemoryOf(small, QStringLiteral(" of small forms"), o, report);
}

// Loads of nodes from 1 MB to the largest size, against a streamed read of
// the same file, and the peak memory of each load against the file size.
void LoadSizes(const Options& o, Report& report) {
    QTemporaryDir dir;
    BenchContext ctx;
    const QString warmUp = dir.filePath(QStringLiteral("warm.dbg"));
    // One screen of the same mix of forms, for the child to load and free first. It is written
    // once and used for each size.
    WriteFile(warmUp, NodeBytes(NodeShape{1, o.formsPerScreen}));
    for (int screens : o.loadSizes) {
        const NodeShape shape{screens, o.formsPerScreen};
        const QString path = dir.filePath(QStringLiteral("sizes.dbg"));
        // Outlives the block below, which frees the file's bytes before anything is timed; only
        // their number is needed later.
        qint64 size = 0;
        {
            const QByteArray bytes = NodeBytes(shape);
            size = bytes.size();
            WriteFile(path, bytes);
        }
        const int runs = screens > 1000 ? std::min(o.runs, 3) : o.runs;
        std::unique_ptr<CNode> held;
        bool loaded = true;
        const double load = MedianMs(
            runs, [&] { loaded = LoadNode(path, &ctx, &held) && loaded; },
            [&] { held.reset(), ReleaseFreeMemory(); });
        // The node is freed and its memory returned before the streamed reads, which keep nothing
        // and so need no prepare step.
        held.reset();
        ReleaseFreeMemory();
        // Compared with the file size in the row, so a read that stopped early, or a -1 for a file
        // that did not open, is marked as failed.
        qint64 got = 0;
        const double streamed = MedianMs(runs, [&] { got = StreamedRead(path); });
        const QString mb = QStringLiteral("%1 MB").arg(size / 1e6, 0, 'f', 1);
        report.Add({QStringLiteral("load of %1 against a streamed read").arg(mb), load, streamed,
                    QStringLiteral("ms"), QStringLiteral("< 5x"),
                    Shape(shape) + (loaded && got == size ? "" : ", LOAD FAILED") +
                        "; baseline: read(2) of the file through one 64 KB buffer"});
        // Must come before the next size, which writes its node over the same path.
        LoadPeak(path, warmUp, size, Shape(shape), QStringLiteral("peak memory of a load of %1").arg(mb),
                 QStringLiteral("< 2.5x"), o, report);
    }
}

// The user's save: the node written over its file, the previous file kept
// as the backup, against writing and flushing the same bytes.
void UserSave(const Options& o, Report& report) {
    QTemporaryDir dir;
    BenchContext ctx;
    for (int screens : o.saveSizes) {
        const NodeShape shape{screens, o.formsPerScreen};
        // One node per size is built and then saved on each run; it is not loaded from the file it
        // is saved over.
        std::unique_ptr<CNode> node = BuildNode(shape, &ctx);
        // As loaded from its file: saved over it without a question.
        node->SetUnsavedFile(false);
        const QString path = dir.filePath(QStringLiteral("user.dbg"));
        const QString plain = dir.filePath(QStringLiteral("plain.dbg"));
        QByteArray bytes;
        {
            DocumentFileState doc;
            bytes = CGraphicBase::Write(*node, doc, false);
        }
        // Puts a previous file in place, so that the first timed save already has one to keep as
        // the backup, like those after it.
        WriteFile(path, bytes);
        const int runs = screens > 1000 ? std::min(o.runs, 3) : o.runs;
        bool saved = true;
        // Save and plain write in turn, so that the disk's moods fall on both.
        std::vector<double> saves, writes, ratios;
        // An untimed write first, so that the timed ones replace an existing file, as the saves
        // do.
        PlainWrite(plain, bytes);
        // Needs at least one run, since front() and back() are taken of the ratios below.
        for (int run = 0; run < runs; ++run) {
            saves.push_back(TimeMs([&] {
                DocumentFileState doc;
                CGraphicBase::SaveOptions options;
                saved = CGraphicBase::SaveNodeFile(*node, path, doc, options, nullptr) && saved;
            }));
            writes.push_back(TimeMs([&] { PlainWrite(plain, bytes); }));
            // The ratio within one pair. A slow spell of the disk that covers both writes largely
            // cancels out here, which it would not between the two medians.
            ratios.push_back(saves.back() / writes.back());
        }
        // Takes its list by value, so sorting leaves the caller's in the order of the runs. With
        // three runs it is the middle one, with four the mean of the second and third.
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            const size_t n = v.size();
            return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        };
        // Sorted for the note, which takes the smallest ratio as the best and the largest as the
        // worst.
        std::sort(ratios.begin(), ratios.end());
        // A save that reports success but leaves no backup beside the file counts as failed too.
        const bool backup = QFileInfo::exists(UnderscoreBackupPath(path));
        report.Add({QStringLiteral("save with backup at %1 screens").arg(screens), median(saves),
                    median(writes), QStringLiteral("ms"), QStringLiteral("< 2x"),
                    Shape(shape) + QStringLiteral(", %1 MB").arg(bytes.size() / 1e6, 0, 'f', 1) +
                        (saved && backup ? "" : ", SAVE FAILED") +
                        "; over the file, the previous one kept as its backup; baseline: the same "
                        "bytes written and flushed; ratio of each pair best " +
                        QString::number(ratios.front(), 'f', 2) + ", worst " +
                        QString::number(ratios.back(), 'f', 2)});
    }
}

// ----- drawing -----

// What a redraw figure draws.
enum class DrawSet { Mixed, Lines, Ellipses, RoundVolumes, StraightVolumes };

// Ellipses of odd and even sizes from 3 to 64 pixels: filled with a thin
// outline (half of them, as users draw them), with a dotted outline,
// outlines alone, without an outline, hatched, and with wider pens.
std::unique_ptr<CSkvItem> MakeEllipse(int i, Lcg& rnd, IItemContext* ctx) {
    // Sizes are 3 to 64, and the position is drawn after them so that the ellipse ends inside the
    // 1920 x 1080 screen.
    const int cx = rnd.In(3, 65), cy = rnd.In(3, 65);
    const int x = rnd.In(0, 1920 - cx), y = rnd.In(0, 1080 - cy);
    auto ellipse = std::make_unique<CEllipseItem>(ctx);
    ellipse->SetItemRect(CRect(x, y + cy, x + cx, y));
    ellipse->SetFillStyle(kFillSolid);
    // Five in ten, the remainders 0 to 4, fall to the default and keep the solid fill and the
    // outline they started with. Each of the others changes one property from that state.
    switch (i % 10) {
        case 5:
            ellipse->SetLineStyle(PS_DOT);
            break;
        case 6:
            ellipse->SetFillStyle(kFillNone);
            break;
        case 7:
            ellipse->SetLineStyle(PS_NULL);
            break;
        case 8:
            ellipse->SetFillStyle(uint8_t(kFillHatchFirst + i % 6));
            break;
        case 9:
            // i is 9, 19, 29 here, so i % 3 runs 0, 1, 2 and the pens are 2, 3 and 4 wide.
            ellipse->SetLineWidth(uint8_t(2 + i % 3));
            break;
        default:
            break;
    }
    ellipse->SetColorIndex(true, uint16_t(rnd.In(0, 256)), false);
    ellipse->SetColorIndex(false, uint16_t(rnd.In(0, 256)), false);
    ellipse->RecalcRects();
    return ellipse;
}

// Volume figures of every variant and shade type, horizontal and vertical,
// 8 to 64 pixels thick: the round ones (spheres and caps, elbows,
// capsules: ellipses, arcs and rounded rectangles) or the straight ones
// (pipes, reducers, boxes, flanges: lines).
std::unique_ptr<CSkvItem> MakeVolume(int i, Lcg& rnd, IItemContext* ctx, bool roundFigures) {
    // The number of variants of each figure, indexed by the kVolume constants, so the order must
    // follow theirs. An entry left at 0 would give variant 0, as In returns lo for an empty range.
    static constexpr int kVariants[kVolumeFigureCount] = {4, 3, 5, 4, 1, 3, 4, 3};
    static constexpr int kRound[] = {kVolumeSphere, kVolumeElbow, kVolumeCapsule};
    static constexpr int kStraight[] = {kVolumePipe, kVolumeReducer, kVolumeBox, kVolumeFlange,
                                        kVolumeDoubleReducer};
    const int figure = roundFigures ? kRound[i % 3] : kStraight[i % 5];
    // thick is 8 to 64 and length runs from thick to twice that, so the long side is never shorter
    // than the thickness.
    const int thick = rnd.In(8, 65), length = rnd.In(thick, 2 * thick + 1);
    // Changes after each 15 figures. As 15 is a multiple of both 3 and 5, the lengths of the two
    // lists, each figure of either list comes in both directions: i = 0 to 14 are horizontal, 15
    // to 29 vertical.
    const bool vertical = (i / 15) % 2 != 0;
    // Narrower than roundFigures: a capsule is in the round list but has a length, so it is sized
    // like the straight figures.
    const bool round = figure == kVolumeSphere || figure == kVolumeElbow;
    const int cx = round ? thick : vertical ? thick : length;
    // Spheres and elbows take a height from a little over half the thickness up to all of it: for
    // thick = 8 that is 6 to 8, for 64 it is 34 to 64. The draw happens for these two alone.
    const int cy = round ? rnd.In(thick / 2 + 2, thick + 1) : vertical ? length : thick;
    const int x = rnd.In(0, 1920 - cx), y = rnd.In(0, 1080 - cy);
    auto volume = std::make_unique<CVolumeItem>(ctx);
    volume->SetFigure(uint8_t(figure));
    volume->SetVariant(uint8_t(rnd.In(0, kVariants[figure])));
    volume->SetVertical(vertical ? 1 : 0);
    volume->SetShadeType(uint8_t(rnd.In(0, kVolumeShadeTypeCount)));
    // Multiples of 16 from 0 to 224, because In(0, 15) ends at 14.
    volume->SetColorIndex(true, uint16_t(16 * rnd.In(0, 15)), false);
    // A flange gets a rectangle without thickness: left equals right when it is vertical, top
    // equals bottom when it is horizontal. The other figures get the full box.
    if (figure == kVolumeFlange)
        volume->SetItemRect(vertical ? CRect(x, y, x, y + cy) : CRect(x, y, x + cx, y));
    else
        volume->SetItemRect(CRect(x, y + cy, x + cx, y));
    volume->RecalcRects();
    return volume;
}

// The screen of a redraw figure: 5,000 static forms (no texts: their glyph
// drawing is Qt's alone), lines only, ellipses only, or 1,000 volume
// figures.
std::unique_ptr<CScreen> BuildDrawScreen(IItemContext* ctx, DrawSet set) {
    auto screen = std::make_unique<CScreen>(ctx);
    // The same seed for each set, so a figure draws the same screen from one run of the program to
    // the next.
    Lcg rnd{777};
    const bool volumes = set == DrawSet::RoundVolumes || set == DrawSet::StraightVolumes;
    const int count = volumes ? 1000 : 5000;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CSkvItem> form;
        if (set == DrawSet::Ellipses)
            form = MakeEllipse(i, rnd, ctx);
        else if (volumes)
            form = MakeVolume(i, rnd, ctx, set == DrawSet::RoundVolumes);
        else
            form = MakeStaticForm(set == DrawSet::Lines ? (i % 2) : i, rnd, 1920, 1080, ctx, false);
        screen->Root().AddChild(std::move(form), true);
    }
    return screen;
}

// Sorts its own copy. An empty list gives 0, and {4, 1, 3, 2} gives 2.5, the mean of the two in
// the middle.
double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Maps logical y upwards onto an image whose rows go down: with a height of 1080, y = 0 is row
// 1079 and y = 1079 is row 0. ToBareCalls and ToBareTexts repeat this formula for the baseline, so
// the three must change together.
void SetUpScreenDC(CDC& dc, int height, const std::shared_ptr<const CPalette>& palette) {
    dc.SelectPalette(palette);
    // Set before the extents, since in GDI the fixed mapping modes ignore them.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportOrg(0, height - 1);
    dc.SetViewportExt(1, -1);
}

// A COLORREF has red in its lowest byte and a QRgb has blue there, so the channels are taken apart
// and packed again.
QRgb Rgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The recorded calls in device pixels, as bare QPainter draws them.
struct BareCall {
    // The kind decides which fields count: Line, Polyline and Polygon read the points, the rest
    // the rectangle. Arc adds the angles, RoundRect the corner, and Fill and Pixel use the brush
    // without the pen.
    enum Kind { Line, Polyline, Polygon, Rect, Ellipse, Arc, RoundRect, Fill, Pixel } kind;
    QPolygon points;
    QRect rect;
    int startAngle = 0, spanAngle = 0;  // Arc, in sixteenths of a degree
    QSizeF corner;                      // RoundRect: the corner radii
    QPen pen;
    QBrush brush;
};

// Translates the GDI hatches one by one; what is not listed, such as HS_DIAGCROSS, becomes the
// crossed diagonals.
Qt::BrushStyle HatchStyle(int hatch) {
    switch (hatch) {
        case HS_HORIZONTAL:
            return Qt::HorPattern;
        case HS_VERTICAL:
            return Qt::VerPattern;
        case HS_FDIAGONAL:
            return Qt::FDiagPattern;
        case HS_BDIAGONAL:
            return Qt::BDiagPattern;
        case HS_CROSS:
            return Qt::CrossPattern;
        default:
            return Qt::DiagCrossPattern;
    }
}

// Done once before the timing, so that the baseline pays for drawing and not for translating. The
// order of the calls is kept, because later forms cover earlier ones.
std::vector<BareCall> ToBareCalls(const std::vector<DrawCall>& calls, int height,
                                  QStringList* skipped) {
    // The same flip as SetUpScreenDC, worked out by hand because bare QPainter is given device
    // pixels.
    const auto dev = [height](CPoint p) { return QPoint(p.x, height - 1 - p.y); };
    std::vector<BareCall> out;
    for (const DrawCall& c : calls) {
        BareCall b;
        // The mask takes off the cap and join flags that share the word with the style, so PS_NULL
        // is recognised whatever else is set.
        const int style = c.pen.style & PS_STYLE_MASK;
        if (style == PS_NULL)
            b.pen = Qt::NoPen;
        else
            b.pen = QPen(QColor(Rgb(c.pen.color)), std::max(1, c.pen.width));
        switch (c.brush.kind) {
            case CBrush::Kind::Null:
                b.brush = Qt::NoBrush;
                break;
            case CBrush::Kind::Solid:
                b.brush = QColor(Rgb(c.brush.color));
                break;
            case CBrush::Kind::Hatch:
                b.brush = QBrush(QColor(Rgb(c.brush.color)), HatchStyle(c.brush.hatch));
                break;
            case CBrush::Kind::Pattern:
                b.brush = QBrush(QColor(Rgb(c.brush.color)), Qt::Dense4Pattern);
                break;
        }
        // The flip turns the upper edge into the smaller row, so depending on how the recorded
        // rectangle ran, its corners may arrive in either order; normalized() sorts them.
        const QRect rect =
            QRect(dev({c.rect.left, c.rect.top}), dev({c.rect.right, c.rect.bottom})).normalized();
        if (c.op == QLatin1String("LineTo")) {
            b.kind = BareCall::Line;
            for (const CPoint& p : c.points) b.points << dev(p);
        } else if (c.op == QLatin1String("Polyline") || c.op == QLatin1String("Polygon")) {
            b.kind = c.op == QLatin1String("Polyline") ? BareCall::Polyline : BareCall::Polygon;
            for (const CPoint& p : c.points) b.points << dev(p);
        } else if (c.op == QLatin1String("Rectangle")) {
            b.kind = BareCall::Rect, b.rect = rect;
        } else if (c.op == QLatin1String("Ellipse")) {
            b.kind = BareCall::Ellipse, b.rect = rect;
        } else if (c.op == QLatin1String("Arc")) {
            // The angles of the radial points, counter-clockwise as seen.
            b.kind = BareCall::Arc, b.rect = rect;
            // GDI gives an arc by two points on its radii, QPainter by a start angle and a span,
            // so both points are turned into angles about the centre of the box.
            const QPointF centre = QRectF(rect).center();
            const auto angle = [&](CPoint p) {
                const QPoint d = dev(p);
                // The y difference is negated because rows grow downwards while the angles of
                // drawArc grow counter-clockwise.
                return std::atan2(-(d.y() - centre.y()), d.x() - centre.x()) * 180 / M_PI;
            };
            const double from = angle(c.points.at(0));
            double span = angle(c.points.at(1)) - from;
            // atan2 jumps from 180 to -180, so an end past that line comes out behind the start:
            // from 170 to -170 is -340, and adding 360 gives the true 20 degrees. Two equal angles
            // become the full circle.
            if (span <= 0) span += 360;
            // drawArc counts in sixteenths of a degree, so 90 degrees becomes 1440.
            b.startAngle = int(std::lround(from * 16));
            b.spanAngle = int(std::lround(span * 16));
        } else if (c.op == QLatin1String("RoundRect")) {
            b.kind = BareCall::RoundRect, b.rect = rect;
            // The recorded point holds the width and height of the corner ellipse while QPainter
            // takes radii, hence the halves: 10 x 6 becomes 5 x 3.
            b.corner = QSizeF(c.points.at(0).x / 2.0, c.points.at(0).y / 2.0);
        } else if (c.op == QLatin1String("FillRgn")) {
            b.kind = BareCall::Polygon, b.pen = Qt::NoPen;
            for (const CPoint& p : c.points) b.points << dev(p);
        } else if (c.op == QLatin1String("SetPixel")) {
            // The colour of a pixel is part of the call itself, so it replaces the brush chosen
            // above.
            b.kind = BareCall::Pixel, b.rect = QRect(dev(c.points.at(0)), QSize(1, 1));
            b.brush = QColor(Rgb(c.color));
        } else if (c.op == QLatin1String("FillRect")) {
            b.kind = BareCall::Fill, b.rect = rect;
        } else {
            // Each unknown operation is named once, however often it occurs, and RedrawFigure
            // lists the names in its row as not replayed.
            if (!skipped->contains(c.op)) skipped->append(c.op);
            continue;
        }
        out.push_back(std::move(b));
    }
    return out;
}

// Sets pen and brush for each call without comparing them to the last ones. The painter is made
// and ended inside, so its cost is timed, as that of PainterDC is on the other side.
void DrawBare(QImage& image, const std::vector<BareCall>& calls) {
    QPainter p(&image);
    for (const BareCall& c : calls) {
        p.setPen(c.pen);
        p.setBrush(c.brush);
        switch (c.kind) {
            case BareCall::Line:
                p.drawLine(c.points[0], c.points[1]);
                break;
            case BareCall::Polyline:
                p.drawPolyline(c.points);
                break;
            case BareCall::Polygon:
                p.drawPolygon(c.points);
                break;
            case BareCall::Rect:
                p.drawRect(c.rect);
                break;
            case BareCall::Ellipse:
                p.drawEllipse(c.rect);
                break;
            case BareCall::Arc:
                p.drawArc(c.rect, c.startAngle, c.spanAngle);
                break;
            case BareCall::RoundRect:
                p.drawRoundedRect(c.rect, c.corner.width(), c.corner.height());
                break;
            case BareCall::Fill:
            case BareCall::Pixel:
                // fillRect takes the brush directly and draws no outline, so the pen set above has
                // no effect on these two.
                p.fillRect(c.rect, c.brush);
                break;
        }
    }
}

// Records arcs and rounded rectangles as the outlines they are drawn as.
class FlatteningRecorder : public RecordingDC {
public:
    void Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) override {
        // The qualified name goes past RecordingDC to the drawing in CDC, which breaks the arc up
        // into simpler calls. Those reach this object and are recorded in place of a single "Arc".
        CDC::Arc(left, top, right, bottom, x1, y1, x2, y2);
    }
    void RoundRect(int left, int top, int right, int bottom, int width, int height) override {
        CDC::RoundRect(left, top, right, bottom, width, height);
    }
};

// Records the screen's drawing calls once, turns them into bare QPainter calls, then times the
// forms and the replay in turn on the same image. Both sides thus make the same calls, and the
// ratio shows what the forms and the DC add to them.
void RedrawFigure(const Options& o, Report& report, DrawSet set) {
    BenchContext ctx;
    ctx.painter.Init();
    const auto palette = BenchPalette();
    std::unique_ptr<CScreen> screen = BuildDrawScreen(&ctx, set);
    constexpr int kW = 1920, kH = 1080;

    RecordingDC recorder;
    SetUpScreenDC(recorder, kH, palette);
    screen->Root().Draw(&recorder, nullptr);
    QStringList skipped;
    const std::vector<BareCall> bare = ToBareCalls(recorder.Calls(), kH, &skipped);
    // Volume figures also against the outlines of their arcs and rounded
    // rectangles drawn with bare QPainter: the work of our flattening.
    std::vector<BareCall> flat;
    // flat stays empty for the other sets, and the later tests for that leave out the third timing
    // and the second row.
    if (set == DrawSet::RoundVolumes) {
        FlatteningRecorder flattening;
        SetUpScreenDC(flattening, kH, palette);
        screen->Root().Draw(&flattening, nullptr);
        flat = ToBareCalls(flattening.Calls(), kH, &skipped);
    }

    QImage image(kW, kH, QImage::Format_RGB32);
    // In turn, run by run, so that the machine's drift falls on all; the
    // first run is the first draw of the screen.
    std::vector<double> ours, base, flatBase;
    // One round more than asked for, since the first is reported apart: 5 runs make 6 rounds, with
    // 5 in the median. The max keeps two rounds even for 0 runs, so there is one left after the
    // first is taken off.
    for (int r = 0; r < std::max(o.runs, 1) + 1; ++r) {
        // Cleared before each drawing and outside the timing, so that each starts on the same
        // white image.
        image.fill(Qt::white);
        ours.push_back(TimeMs([&] {
            // Local to the timed call, so that setting up and ending the painter count as part of
            // the redraw.
            PainterDC dc(&image);
            SetUpScreenDC(dc, kH, palette);
            screen->Root().Draw(&dc, nullptr);
        }));
        image.fill(Qt::white);
        base.push_back(TimeMs([&] { DrawBare(image, bare); }));
        if (!flat.empty()) {
            image.fill(Qt::white);
            flatBase.push_back(TimeMs([&] { DrawBare(image, flat); }));
        }
    }
    const double firstOurs = ours.front(), firstBase = base.front();
    // The first times have been copied out by now; what is left goes into the medians.
    ours.erase(ours.begin()), base.erase(base.begin());
    if (!flatBase.empty()) flatBase.erase(flatBase.begin());
    QString name, what, goal = QStringLiteral("< 1.5x");
    switch (set) {
        case DrawSet::Mixed:
            name = QStringLiteral("full redraw");
            what = QStringLiteral("5,000 static forms of 7 kinds");
            break;
        case DrawSet::Lines:
            name = QStringLiteral("redraw of 5,000 lines");
            what = QStringLiteral("5,000 lines (widths 1 and 3)");
            break;
        case DrawSet::Ellipses:
            name = QStringLiteral("redraw of 5,000 ellipses");
            what = QStringLiteral(
                "5,000 ellipses of 3 to 64 pixels (5 in 10 filled with a thin outline, the "
                "others a dotted outline, outline only, fill only, hatched, pens 2 to 4 "
                "wide)");
            goal = QStringLiteral("< 1.2x");
            break;
        case DrawSet::RoundVolumes:
            name = QStringLiteral("redraw of 1,000 round volume figures");
            what = QStringLiteral(
                "1,000 spheres and caps, elbows and capsules, 8 to 64 pixels thick, every "
                "variant and shade type; arcs and rounded rectangles replayed as drawArc and "
                "drawRoundedRect");
            goal = QStringLiteral("< 1.2x");
            break;
        case DrawSet::StraightVolumes:
            name = QStringLiteral("redraw of 1,000 straight volume figures");
            what = QStringLiteral(
                "1,000 pipes, reducers, boxes, flanges and double reducers, 8 to 64 pixels "
                "thick, every variant and shade type");
            goal = QStringLiteral("< 1.2x");
            break;
    }
    // Shown beside the medians, as the first draw may include work that later ones find done.
    const QString first = QStringLiteral("; the first draw %1 ms vs %2 ms")
                              .arg(firstOurs, 0, 'f', 1)
                              .arg(firstBase, 0, 'f', 1);
    report.Add({name, MedianOf(ours), MedianOf(base), QStringLiteral("ms"), goal,
                QStringLiteral("1920x1080 RGB32, %1; %2 drawing calls%3; baseline: the same "
                               "calls with bare QPainter%4")
                    .arg(what)
                    .arg(bare.size())
                    .arg(skipped.isEmpty() ? QString()
                                           : QStringLiteral(" (%1 not replayed)")
                                                 .arg(skipped.join(QStringLiteral(", "))))
                    .arg(first)});
    if (!flat.empty())
        report.Add({QStringLiteral("redraw of 1,000 round volume figures against their outlines"),
                    MedianOf(ours), MedianOf(flatBase), QStringLiteral("ms"), goal,
                    QStringLiteral("the same figures; baseline: their %1 drawing calls with the "
                                   "arcs and rounded rectangles as the polylines and polygons "
                                   "our flattening makes, drawn with bare QPainter")
                        .arg(flat.size())});
}

// The screen of the text redraw: 2,000 static texts in a grid of 40 x 50
// cells, three sizes and the three justifications.
std::unique_ptr<CScreen> BuildTextScreen(IItemContext* ctx) {
    // 40 columns of 48 fill the width of 1920, and 2,000 / 40 = 50 rows of 21 take 1050 of the
    // 1080 in height, so each text has its own cell on the screen.
    auto screen = std::make_unique<CScreen>(ctx);
    constexpr int kCols = 40, kCellW = 48, kCellH = 21, kH = 1080;
    for (int i = 0; i < 2000; ++i) {
        // y is the top of the cell and falls from row to row, as logical y grows upwards: i = 41
        // is the second cell of the second row, with x = 48 and y = 1080 - 21 = 1059.
        const int x = (i % kCols) * kCellW, y = kH - (i / kCols) * kCellH;
        auto text = std::make_unique<CText>(ctx);
        LOGFONT font;
        // Heights of 11, 13 and 15. In GDI a negative value means the height of the characters and
        // not of the whole line, which is why ToBareTexts may use its absolute value as the pixel
        // size.
        font.lfHeight = -(11 + 2 * (i % 3));
        font.lfWeight = FW_NORMAL;
        font.SetFaceName(QStringLiteral("DejaVu Sans"));
        text->SetFont(font);
        text->SetJustification(uint16_t(i % 3));
        text->SetText(i % 2 ? QStringLiteral("P%1 bar").arg(i) : QStringLiteral("T%1").arg(i));
        // One unit in from the cell on each side, so that neighbouring texts do not share an edge:
        // 46 wide and 19 high.
        text->SetItemRect(CRect(x + 1, y - 1, x + kCellW - 1, y - kCellH + 1));
        text->SetColorIndex(true, uint16_t(i % 200), false);
        text->RecalcRects();
        screen->Root().AddChild(std::move(text), true);
    }
    return screen;
}

// The recorded TextOut calls as a plain Qt program draws them: its fonts
// made beforehand, the reference point by the alignment, clipped where the
// call was.
struct BareText {
    QPoint at;
    int align = 0;
    QString text;
    QColor color;
    // An index into the font list ToBareTexts fills alongside, so the texts must be drawn with
    // that same list.
    int font = 0;
    QRect clip;  // empty: none
};

std::vector<BareText> ToBareTexts(const std::vector<DrawCall>& calls, int height,
                                  std::vector<QFont>* fonts) {
    std::vector<BareText> out;
    // Runs in step with *fonts, which must be empty on entry: known[i] is the description fonts[i]
    // was made from, and the place found in one is used as the index into the other.
    std::vector<LOGFONT> known;
    for (const DrawCall& c : calls) {
        if (c.op != QLatin1String("TextOut")) continue;
        BareText t;
        t.at = QPoint(c.points.at(0).x, height - 1 - c.points.at(0).y);
        t.align = c.textAlign;
        t.text = c.text;
        t.color = QColor(Rgb(c.textColor));
        // The right and bottom of the clip lie just outside it, while a QRect made from two points
        // includes both, hence the - 1: a right edge of 48 makes column 47 the last. Its rows are
        // taken as they stand, without the flip the point gets.
        if (c.hasClip)
            t.clip = QRect(QPoint(c.clip.left, c.clip.top), QPoint(c.clip.right - 1, c.clip.bottom - 1));
        const auto it = std::find(known.begin(), known.end(), c.font);
        if (it == known.end()) {
            QFont f(c.font.FaceName());
            // setPixelSize needs a value above 0, so a height of 0 is raised to 1.
            f.setPixelSize(std::max(1, std::abs(c.font.lfHeight)));
            // GDI's TextOut sets characters without kerning, so the baseline must too, or the two
            // would lay out the same text differently.
            f.setKerning(false);
            known.push_back(c.font);
            fonts->push_back(f);
            t.font = int(fonts->size()) - 1;
        } else {
            t.font = int(it - known.begin());
        }
        out.push_back(std::move(t));
    }
    return out;
}

void DrawBareTexts(QImage& image, const std::vector<BareText>& texts,
                   const std::vector<QFont>& fonts) {
    QPainter p(&image);
    // The side of a box about a million pixels wide and high, so that no text is wrapped or
    // shifted for want of room.
    constexpr int kFar = 1 << 20;
    for (const BareText& t : texts) {
        // The clip stays set in the painter from one text to the next, so a text without one has
        // to switch it off.
        if (t.clip.isEmpty())
            p.setClipping(false);
        else
            p.setClipRect(t.clip);
        p.setFont(fonts[size_t(t.font)]);
        p.setPen(t.color);
        // In GDI the bits of TA_CENTER include that of TA_RIGHT. Centre is therefore tested
        // against its full value, and right only once centre is ruled out.
        const bool centre = (t.align & TA_CENTER) == TA_CENTER;
        const bool right = !centre && (t.align & TA_RIGHT);
        // drawText with a point takes it as the left end of the baseline, which is what this
        // alignment means, so no box is needed.
        if ((t.align & TA_BASELINE) == TA_BASELINE && !centre && !right) {
            p.drawText(t.at, t.text);
            continue;
        }
        const int flags = Qt::TextDontClip | Qt::AlignTop |
                          (centre ? Qt::AlignHCenter : right ? Qt::AlignRight : Qt::AlignLeft);
        // The box is placed so that its left edge, middle or right edge falls on the reference
        // point, and the flag then aligns the text there. For a centred text at x = 100 the box
        // starts at 100 - 524,288.
        QRect box(t.at.x(), t.at.y(), kFar, kFar);
        if (centre) box.moveLeft(t.at.x() - kFar / 2);
        if (right) box.moveRight(t.at.x());
        p.drawText(box, flags, t.text);
    }
}

// The counterpart of RedrawFigure for texts, which need fonts, alignment and clips that BareCall
// does not hold. Here each side is run to its own median, one after the other, once both have been
// drawn untimed.
void RedrawTexts(const Options& o, Report& report) {
    BenchContext ctx;
    ctx.painter.Init();
    const auto palette = BenchPalette();
    std::unique_ptr<CScreen> screen = BuildTextScreen(&ctx);
    constexpr int kW = 1920, kH = 1080;
    RecordingDC recorder;
    SetUpScreenDC(recorder, kH, palette);
    screen->Root().Draw(&recorder, nullptr);
    std::vector<QFont> fonts;
    const std::vector<BareText> bare = ToBareTexts(recorder.Calls(), kH, &fonts);

    QImage image(kW, kH, QImage::Format_RGB32);
    // Used both for the warm-up and for the timing, so the glyphs that get cached are the ones
    // drawn later.
    const auto draw = [&] {
        PainterDC dc(&image);
        SetUpScreenDC(dc, kH, palette);
        screen->Root().Draw(&dc, nullptr);
    };
    // Once untimed for each, so that both find the glyphs cached.
    image.fill(Qt::white), draw();
    image.fill(Qt::white), DrawBareTexts(image, bare, fonts);
    const double ours = MedianMs(o.runs, draw, [&] { image.fill(Qt::white); });
    const double base = MedianMs(
        o.runs, [&] { DrawBareTexts(image, bare, fonts); }, [&] { image.fill(Qt::white); });
    report.Add({QStringLiteral("full redraw of texts"), ours, base, QStringLiteral("ms"),
                QStringLiteral("< 1.2x"),
                QStringLiteral("1920x1080 RGB32, 2,000 static texts (3 sizes, left, right and "
                               "centred); %1 text calls; baseline: the same texts with bare "
                               "QPainter, fonts made beforehand")
                    .arg(bare.size())});
}

void Redraw(const Options& o, Report& report) {
    RedrawFigure(o, report, DrawSet::Mixed);
    RedrawFigure(o, report, DrawSet::Lines);
    RedrawTexts(o, report);
}

void RedrawEllipses(const Options& o, Report& report) {
    RedrawFigure(o, report, DrawSet::Ellipses);
}

void RedrawVolumes(const Options& o, Report& report) {
    RedrawFigure(o, report, DrawSet::RoundVolumes);
    RedrawFigure(o, report, DrawSet::StraightVolumes);
}

// ----- the emulation channel table -----

// Answers every entry with a changed value.
class BenchServer : public ComObject<IChannelValue> {
public:
    HRESULT StartCalculation(int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT StopCalculation(int32_t) override { return E_NOTIMPL; }
    HRESULT ReadValues(std::span<ChannelSlot> table, int64_t* seconds,
                       int32_t* milliseconds) override {
        *seconds = 1000;
        *milliseconds = 0;
        // Slots with channel 0xFFFF are left untouched, with neither value nor flag. In the rest
        // the value depends on the channel and on the server's own number: channel 10 with value 2
        // gives 32.
        for (ChannelSlot& slot : table) {
            if (slot.channel == 0xFFFF) continue;
            slot.value = slot.channel * 3u + value;
            slot.flags |= kSlotChanged;
        }
        return S_OK;
    }
    HRESULT LoadChannelBase(int32_t, const QString&, const QString&, int32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT WriteValue(int32_t, uint16_t, uint8_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT ReadValue(uint16_t, uint8_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetResultObject(IUnknown**) override { return E_NOTIMPL; }
    HRESULT ReadChannelText(uint16_t, uint8_t, QString*) override { return E_NOTIMPL; }
    HRESULT WriteChannelComment(int32_t, int64_t, const QString&) override { return E_NOTIMPL; }
    // Raised before each timed pass, so that each channel answers with another number than in the
    // pass before.
    uint32_t value = 0;
};

// A bound form that follows its channel on every screen.
class ApartCtl : public CCtl {
public:
    using CCtl::CCtl;
    // Chosen per form through BoundScreen: false for the distribution pass, true for the building
    // of the table.
    bool CountsApart() const override { return apart; }
    bool apart = true;
};

// A screen of n bound forms on n / 2 distinct channel attributes.
std::unique_ptr<CScreen> BoundScreen(IItemContext* ctx, int n, bool apart) {
    auto screen = std::make_unique<CScreen>(ctx);
    for (int i = 0; i < n; ++i) {
        auto form = std::make_unique<ApartCtl>(ctx);
        form->apart = apart;
        // Two neighbours share a key, and four keys share a channel: forms 10 and 11 have key 5,
        // which is channel 1 and attribute 1. At 40,000 forms the highest channel is 4,999, well
        // within 16 bits and clear of the 0xFFFF that BenchServer passes over.
        const int key = i / 2;
        form->SetBinding({0, uint16_t(key / 4), uint8_t(key % 4), 0}, false);
        screen->Root().AddChild(std::move(form), false);
    }
    return screen;
}

// Times the two sides of the table: handing values to bound forms, and building the entries from
// the forms' bindings. Each has a plain loop over the same forms beside it.
void ChannelTable(const Options& o, Report& report) {
    BenchContext ctx;
    ctx.emulating = true;
    // The distribution pass over 10,000 bound forms.
    {
        std::unique_ptr<CScreen> screen = BoundScreen(&ctx, 10000, false);
        CChannelTable table;
        // The context answers whether this is the first distribution pass from this table, so it
        // has to be set before values are read.
        ctx.table = &table;
        CScreen* screens[] = {screen.get()};
        // The order matters: the table is built from the screens first, then the active screen's
        // entries are made, and the pass and the baseline's lists below rely on both.
        table.Build(screens);
        table.RefreshActiveScreen(screen.get());
        auto server = MakeCom<BenchServer>();
        const double pass = MedianMs(o.runs, [&] {
            ++server->value;
            table.ReadChannelValues(*server);
        });
        // The baseline: the same values given to the same forms from a plain array.
        std::vector<CCtl*> forms;
        std::vector<uint32_t> values;
        // The active screen's entries follow the SlotCount() others in the numbering, so entry i
        // of that screen is SlotCount() + i. Each form is listed with the number of its entry.
        for (int i = 0; i < table.ActiveCount(); ++i)
            for (CCtl* f : table.FormsOf(table.SlotCount() + i)) {
                forms.push_back(f);
                values.push_back(uint32_t(i));
            }
        const double loop = MedianMs(o.runs, [&] {
            for (size_t i = 0; i < forms.size(); ++i) forms[i]->SetValue(values[i] + 1, 0);
        });
        report.Add({QStringLiteral("channel table distribution pass"), pass, loop,
                    QStringLiteral("ms"), QString(),
                    QStringLiteral("10,000 bound forms, %1 entries; baseline: the forms given the "
                                   "values in a plain loop")
                        .arg(table.ActiveCount())});
        // The table ends with this block but the context does not, so the pointer is cleared
        // first.
        ctx.table = nullptr;
    }
    // Building the table: 1,000 and 40,000 bindings, against a plain pass over
    // the same forms counting their bindings.
    for (int n : {1000, 40000}) {
        std::unique_ptr<CScreen> screen = BoundScreen(&ctx, n, true);
        CScreen* screens[] = {screen.get()};
        CChannelTable table;
        // Builds into the same table on each run, so the later runs replace the entries of an
        // earlier one.
        const double build = MedianMs(o.runs, [&] { table.Build(screens); });
        const double count = MedianMs(o.runs, [&] {
            int c = 0, apart = 0;
            screen->Root().CountBindings(c, apart);
        });
        report.Add({QStringLiteral("channel table build of %1 bindings").arg(n), build, count,
                    QStringLiteral("ms"),
                    n == 40000 ? QStringLiteral("linear, < 50 ms") : QStringLiteral("linear"),
                    QStringLiteral("%1 entries; baseline: the same forms counting their bindings")
                        .arg(table.SlotCount())});
    }
}

}  // namespace

qint64 StreamedRead(const QString& path) {
    // Static, so that the buffer is allocated on the first call alone and later reads do not pay
    // for it. All calls share it, so two must not run at the same time.
    static std::vector<char> buffer(std::size_t(64) << 10);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // 0 is the end of the file and a negative result an error. Either way the bytes counted so
        // far are returned, and LoadSizes compares them with the file size.
        if (n <= 0) break;
        total += n;
    }
    ::close(fd);
    return total;
}

int RunMemoryChild(const QString& path, const QString& warmUp) {
    // A block of its own, so that the warm-up node and its context are freed before the trim below
    // gives their memory back.
    if (!warmUp.isEmpty()) {
        BenchContext ctx;
        CNode node(&ctx);
        DocumentFileState doc;
        if (CGraphicBase::LoadNodeFile(node, warmUp, doc).status !=
            CGraphicBase::LoadStatus::Loaded) {
            // Goes to stderr because the parent puts that text into its note; stdout is kept for
            // the numbers.
            std::fprintf(stderr, "the warm-up node could not be loaded\n");
            return 1;
        }
    }
    malloc_trim(0);
    // The peak from here on; without clear_refs the peak of the start-up stands.
    {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        // On Linux, writing 5 to clear_refs resets the peak, VmHWM, to the present resident size.
        // The trim comes before it, so that freed start-up memory is not part of that size.
        if (f.open(QIODevice::WriteOnly)) f.write("5");
    }
    // Read after the reset, so that this and the peak start from the same point. The node and
    // context made below count towards the load.
    const qint64 before = StatusKb("VmRSS:");
    BenchContext ctx;
    CNode node(&ctx);
    DocumentFileState doc;
    const bool ok =
        CGraphicBase::LoadNodeFile(node, path, doc).status == CGraphicBase::LoadStatus::Loaded;
    // Both readings are taken while the node still exists, so that the second shows what a loaded
    // node occupies and not what is left once it is freed.
    const qint64 peak = StatusKb("VmHWM:");
    const qint64 after = StatusKb("VmRSS:");
    if (!ok) {
        std::fprintf(stderr, "the node could not be loaded\n");
        return 1;
    }
    // The parent splits this line at the spaces and expects exactly three fields, so the order and
    // the number of them are fixed on both sides.
    std::printf("%lld %lld %lld\n", (long long)before, (long long)peak, (long long)after);
    return 0;
}

QByteArray BenchNodeBytes(int screens, int formsPerScreen, bool smallForms) {
    NodeShape shape{screens, formsPerScreen};
    shape.smallForms = smallForms;
    return NodeBytes(shape);
}

// Returns an exit code for the program: 0 when the file was written in full, 1 otherwise.
int WriteNodeFile(const QString& path, const Options& o) {
    const QByteArray bytes = NodeBytes(NodeShape{o.screens, o.formsPerScreen});
    return WriteFile(path, bytes) ? 0 : 1;
}

// Loads the way LoadAndSave does, with the earlier node freed and the memory returned between
// runs, but without a baseline, so that a profile shows little besides the load.
int RunLoadLoop(const QString& path, int runs) {
    BenchContext ctx;
    std::unique_ptr<CNode> held;
    bool loaded = true;
    const double ms = MedianMs(
        runs, [&] { loaded = LoadNode(path, &ctx, &held) && loaded; },
        [&] { held.reset(), ReleaseFreeMemory(); });
    std::printf("load: %.1f ms (median of %d)%s\n", ms, runs, loaded ? "" : ", LOAD FAILED");
    return loaded ? 0 : 1;
}

std::shared_ptr<const CPalette> BenchPalette() {
    auto p = std::make_shared<CPalette>();
    // The casts wrap at 256, so i = 7 gives a red of 259 - 256 = 3. Green alone runs from 255 down
    // to 0 without repeating, which makes the 256 colours distinct.
    for (int i = 0; i < 256; ++i)
        p->colors.push_back(RGB(uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11)));
    return p;
}

std::vector<Benchmark> AllBenchmarks() {
    std::vector<Benchmark> all = {
        {"load", "load and save of a node against a plain read and write", LoadAndSave},
        {"xml", "the node XML export against a plain write of its bytes", NodeXml},
        {"redraw", "a full redraw against bare QPainter", Redraw},
        {"ellipses", "a redraw of ellipses alone against bare QPainter", RedrawEllipses},
        {"volumes", "a redraw of volume figures alone against bare QPainter", RedrawVolumes},
        {"channels", "the emulation channel table", ChannelTable},
        {"growth", "load time at growing node sizes", LoadGrowth},
        {"memory", "peak memory of a load against the file size", LoadMemory},
        {"loadsizes", "loads from 1 MB up against a streamed read, and their peak memory",
         LoadSizes},
        {"usersave", "the user's save (with its backup) against a plain write", UserSave},
    };
    // Added here and not in the list above so that they run straight after the user's save, with
    // the rest of the table behind them.
    for (const Benchmark& b : LoadBenchmarks()) all.push_back(b);
    const std::vector<Benchmark> rest = {
        {"open", "opening a project and showing the main window", OpenProject},
        {"emulation", "emulation of a screen of 2,000 channel-bound forms at 10 Hz", Emulation},
        {"trends", "drawing and sampling trends against bare QPainter", Trends},
        {"startup", "the editor started on a project against a bare main window", StartUp},
        {"video", "a clip playing in a Video form against FFmpeg decoding it alone", Video},
        {"join", "combining screens of a join against a plain move of the forms", Join},
        {"screenref", "a Screens Reference switching screens against a bare QStackedWidget",
         ScreenReference},
    };
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

}  // namespace bench
