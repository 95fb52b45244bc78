// The pure parts of the application's start-up and state: the command line,
// grid snapping, picture quality and the progress text.

#include "shell/appstate.h"

#include <gtest/gtest.h>

#include <climits>

#include "shell/svcommandline.h"

namespace {

using Info = CSvCommandLineInfo;

struct LineCase {
    QStringList args;
    QString file;
    Info::ServerRegistration registration;
    bool hostGiven;
    QString host;
    bool serverOnly;
};

TEST(SvCommandLine, Switches) {
    using R = Info::ServerRegistration;
    const LineCase cases[] = {
        {{}, "", R::None, false, "", false},
        {{"plant.cvl"}, "plant.cvl", R::None, false, "", false},
        {{"-f", "/h", "plant.cvl"}, "plant.cvl", R::None, false, "", false},
        // The character after S separates it from the host.
        {{"-S:scada01", "plant.cvl"}, "plant.cvl", R::None, true, "scada01", false},
        {{"/s=hmi"}, "", R::None, true, "hmi", false},
        // Registration only as the last argument.
        {{"plant.cvl", "/RegServer"}, "plant.cvl", R::Register, false, "", false},
        {{"-unregserver"}, "", R::Unregister, false, "", false},
        {{"/RegServer", "plant.cvl"}, "plant.cvl", R::None, false, "", false},
        // Without its mark too, unless a file of that name exists.
        {{"RegServer"}, "", R::Register, false, "", false},
        {{"plant.cvl", "unregserver"}, "plant.cvl", R::Unregister, false, "", false},
        {{"RegServer", "plant.cvl"}, "RegServer", R::None, false, "", false},
        {{"-Embedding"}, "", R::None, false, "", true},
        {{"/Automation"}, "", R::None, false, "", true},
        // An existing absolute path is a file, not a switch.
        {{"/p/Sites/plant.cvl"}, "/p/Sites/plant.cvl", R::None, false, "", false},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Info info = Info::Parse(c.args, [](const QString& p) { return p.startsWith("/p/"); });
        EXPECT_EQ(info.fileName, c.file);
        EXPECT_EQ(info.shellCommand,
                  c.file.isEmpty() ? Info::ShellCommand::New : Info::ShellCommand::Open);
        EXPECT_EQ(info.registration, c.registration);
        EXPECT_EQ(info.hostGiven, c.hostGiven);
        EXPECT_EQ(info.host, c.host);
        EXPECT_EQ(info.RunsAsServerOnly(), c.serverOnly);
    }
    // A project file named like the switch is opened.
    const Info file = Info::Parse({"RegServer"}, [](const QString& p) { return p == "RegServer"; });
    EXPECT_EQ(file.fileName, QStringLiteral("RegServer"));
    EXPECT_EQ(file.registration, R::None);
    // The host is bounded.
    const Info longHost =
        Info::Parse({"-S:" + QString(1000, 'h')}, [](const QString&) { return false; });
    EXPECT_EQ(longHost.host.size(), Info::kMaxHostLength);
}

TEST(AppState, GridSnapping) {
    CSvAppState s;
    CPoint p(12, 13);
    CRect r(12, 13, 22, 33);
    // Off: nothing moves.
    s.SnapPointToGrid(p);
    s.SnapRectToGrid(r, false);
    EXPECT_EQ(p, CPoint(12, 13));
    EXPECT_EQ(r, CRect(12, 13, 22, 33));

    s.snapOn = true;
    struct PointCase {
        CPoint in, out;
    } points[] = {
        // Remainders are those of truncating division, so negative values
        // move toward zero.
        {{12, 13}, {10, 15}},
        {{0, 5}, {0, 5}},
        {{-12, -13}, {-10, -10}},
        {{INT_MAX, INT_MIN}, {INT_MAX - 2, INT_MIN + 3}},
    };
    for (const auto& c : points) {
        CPoint q = c.in;
        s.SnapPointToGrid(q);
        EXPECT_EQ(q, c.out) << c.in.x << "," << c.in.y;
    }
    struct RectCase {
        CRect in;
        bool both;
        CRect out;
    } rects[] = {
        {{12, 13, 22, 33}, false, {10, 10, 20, 30}},
        {{12, 13, 24, 39}, true, {10, 10, 20, 35}},
        {{12, 13, 24, 39}, false, {10, 10, 22, 36}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, false, {INT_MIN + 3, INT_MIN + 3, INT_MAX, INT_MAX}},
    };
    for (const auto& c : rects) {
        CRect q = c.in;
        s.SnapRectToGrid(q, c.both);
        EXPECT_EQ(q, c.out);
    }
}

TEST(AppState, ProgressText) {
    CSvAppState s;
    EXPECT_EQ(s.ProgressText(), "");
    s.progressFormat = "Loading %d%%";
    s.ResetProgress();
    EXPECT_EQ(s.ProgressText(), "Loading 0%");
    s.progressTotal = 3;
    s.progressDone = 2;
    EXPECT_EQ(s.ProgressText(), "Loading 66%");
    s.progressTotal = 0;
    EXPECT_EQ(s.ProgressText(), "Loading 0%");
}

}  // namespace
