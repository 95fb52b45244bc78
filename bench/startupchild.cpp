// The editor as the start-up figure starts it: the program's own start
// (application, style bar, dialogs) on the project given, the first node
// loaded through the tree's Load command so that its screens are listed,
// the window drawn once; then it quits. Prompts are scripted, so that a
// message cannot wait for a user.
//
//   skenvar-bench-startup PROJECT PROFILE

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <cstdio>

#include "blocks/editorblocks.h"
#include "platform/ui/prompts.h"
#include "project/prjview.h"
#include "project/svdoc.h"
#include "shell/svapp.h"
#include "shell/svframe.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROJECT PROFILE\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("skenvar"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/skenvar.svg")));
    QApplication::setDesktopFileName(QStringLiteral("skenvar"));
    ScriptedPrompts prompts;
    SvAppOptions options;
    options.showSplash = false;
    options.prompts = &prompts;
    options.profilePath = QString::fromLocal8Bit(argv[2]);
    options.startFolder = QFileInfo(QString::fromLocal8Bit(argv[1])).path();
    AttachEditorBlocks(options);
    int listed = 0;
    {
        CSvApp svApp(std::move(options));
        if (!svApp.InitInstance({QString::fromLocal8Bit(argv[1])})) return 1;
        CProjectTree& tree = svApp.Doc()->NodeTree();
        if (tree.Entries().empty() ||
            !svApp.Frame()->ProjectView()->SelectNode(tree.Entries()[0].node.get()))
            return 1;
        svApp.Router().Dispatch(CPrjView::kCmdLoad);
        listed = int(tree.Entries()[0].node->AllScreens().size());
        QTimer::singleShot(0, &app, &QApplication::quit);
        app.exec();
    }
    std::printf("%d\n", listed);
    return 0;
}
