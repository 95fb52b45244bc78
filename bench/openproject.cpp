// Opening a project as the user does: the editor starts on a project whose
// node has many screens, the node is loaded through the tree's Load command
// and the main window is shown with the node's screens listed; against a
// plain read of the same files.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "bench/benchkit.h"
#include "items/ellipseitem.h"
#include "items/lineitem.h"
#include "items/objectctl.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "platform/ui/prompts.h"
#include "project/graphicbase.h"
#include "project/prjview.h"
#include "shell/svapp.h"
#include "shell/svframe.h"

namespace bench {
namespace {

// The parent folder is made first because QFile does not create missing folders.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


}  // namespace

// A node of screens in groups of 50, each with forms of four kinds.
QByteArray ProjectNode(int screens, int formsPerScreen) {
    CNode node;
    node.SetName(QStringLiteral("Plant"));
    node.SetSize(1920, 1080);
    for (int s = 0; s < screens; ++s) {
        // A group starts at s = 0, 50, 100 and so on, so Groups().back() exists from the first
        // screen. With 120 screens there are three groups, the last holding 20.
        if (s % 50 == 0) node.AddGroup(QStringLiteral("Group %1").arg(s / 50));
        CScreen& screen = node.AddScreen(node.Groups().back(), std::make_unique<CScreen>());
        screen.SetNumber(uint32_t(s + 1));
        screen.SetName(QStringLiteral("Screen %1").arg(s + 1));
        for (int i = 0; i < formsPerScreen; ++i) {
            // The remainders keep the 60 by 40 forms inside the 1920 by 1080 node: x + 60 is at
            // most 1859 and y + 40 at most 1039. For i = 49, x is 1813 % 1800 = 13 and y is 2597 %
            // 1000 = 597.
            const int x = (i * 37) % 1800, y = (i * 53) % 1000;
            const CRect r(x, y + 40, x + 60, y);
            std::unique_ptr<CSkvItem> form;
            switch (i % 4) {
                case 0:
                    form = std::make_unique<CLineItem>();
                    break;
                case 1:
                    form = std::make_unique<CRectItem>();
                    break;
                case 2:
                    form = std::make_unique<CEllipseItem>();
                    break;
                default: {
                    // Built through its own type first, because the text must be set before the
                    // pointer becomes one to the base class.
                    auto text = std::make_unique<CText>();
                    text->SetText(QStringLiteral("Tag %1").arg(i));
                    form = std::move(text);
                }
            }
            form->SetItemRect(r);
            form->RecalcRects();
            // Ownership passes to the screen here, so the rectangle and the recalculation have to
            // be done before this line.
            screen.Root().AddChild(std::move(form), true);
        }
    }
    DocumentFileState doc;
    return CGraphicBase::Write(node, doc, false);
}

void OpenProject(const Options& o, Report& report) {
    QTemporaryDir dir;
    // Both files live in the temporary folder, which is deleted with dir when the function ends.
    const QString project = dir.filePath(QStringLiteral("Plant.cvl"));
    const QString base = dir.filePath(QStringLiteral("Plant/plant.dbg"));
    WriteAll(project, "Velmora project\r\nPlant 1\r\n Plant 0 plant plant\r\n");
    const QByteArray node = ProjectNode(o.screens, o.formsPerScreen);
    WriteAll(base, node);
    // Counted in millions of bytes: 2500000 bytes print as 2.5 MB.
    const QString size = QStringLiteral("%1 MB").arg(node.size() / 1e6, 0, 'f', 1);

    // Declared before app, so it is destroyed after it; the options hand the editor a bare pointer
    // to it.
    ScriptedPrompts prompts;
    SvAppOptions options;
    options.showSplash = false;
    options.prompts = &prompts;
    options.profilePath = dir.filePath(QStringLiteral("profile.ini"));
    options.startFolder = dir.path();
    std::unique_ptr<CSvApp> app;
    size_t listed = 0;
    bool loaded = true;
    // The second function is the untimed prepare step: it destroys the editor of the run before,
    // so its shutdown is not counted and two editors do not exist at once.
    const double open = MedianMs(
        o.runs,
        [&] {
            app = std::make_unique<CSvApp>(options);
            // InitInstance stands first so that it runs even after a failed run, while loaded
            // stays false once any run has failed.
            loaded = app->InitInstance({project}) && loaded;
            CProjectTree& tree = app->Doc()->NodeTree();
            if (tree.Entries().empty() ||
                !app->Frame()->ProjectView()->SelectNode(tree.Entries()[0].node.get())) {
                loaded = false;
                return;
            }
            // The load command is sent after the node has been selected in the project view, as a
            // user would do it.
            app->Router().Dispatch(CPrjView::kCmdLoad);
            // The window drawn with the tree listing the screens.
            QApplication::processEvents();
            // Overwritten by each run, so the count reported below is that of the last one.
            listed = tree.Entries()[0].node->AllScreens().size();
        },
        [&] { app.reset(); });
    // The last editor is destroyed before the baseline is timed, so the plain reads do not share
    // the process with it.
    app.reset();
    QByteArray sink;
    const double read = MedianMs(o.runs, [&] {
        sink = ReadAll(project);
        sink += ReadAll(base);
    });
    // The note gets OPEN FAILED if any run failed or the last one did not list o.screens screens.
    // With 600 ms against 20 ms the ratio prints as 30.0x; the goal is text for the reader and is
    // not compared.
    report.Add({QStringLiteral("open project and show the window"), open, read,
                QStringLiteral("ms"), QStringLiteral("< 1000 ms"),
                QStringLiteral("%1 screens x %2 forms (%3), %4 screens listed%5; "
                               "baseline: the project file and the graphic base read into memory")
                    .arg(o.screens)
                    .arg(o.formsPerScreen)
                    .arg(size)
                    .arg(listed)
                    .arg(loaded && listed == size_t(o.screens) ? "" : ", OPEN FAILED")});
}

}  // namespace bench
