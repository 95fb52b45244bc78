// The Screens Reference and Video blocks without their windows: the list's
// rules ("X", "Up", "Dn", unknown screens, the size of a new form), what
// "Select screens for jump" refuses, the clips a folder lists and the grid
// of "AVI-files preview".

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "blocks/screenrefblock.h"
#include "blocks/videoblock.h"
#include "forms/screenrefctl.h"
#include "forms/videowin.h"
#include "project/node.h"
#include "project/screen.h"
#include "tests/common/testclips.h"

namespace {

ScreenLookup Lookup() {
    return [](int32_t number) -> std::optional<RefScreenInfo> {
        if (number < 1 || number > 3) return std::nullopt;
        RefScreenInfo info;
        info.number = number;
        info.name = QStringLiteral("S%1").arg(number);
        info.group = QStringLiteral("G");
        info.size = CSize(100 * number, 50 * number);
        return info;
    };
}

}  // namespace

TEST(ScreenRefState, TheLastEntryStaysAndXTakesTheCurrentOne) {
    ScriptedPrompts prompts;
    CScreenRefState state;
    state.screens = {1};
    EXPECT_FALSE(state.Remove(prompts, QStringLiteral("Enter at least one screen to the list!")));
    EXPECT_EQ(state.screens, std::vector<int32_t>{1});
    ASSERT_EQ(prompts.ShownMessages().size(), 1u);
    state.screens = {1, 2, 3};
    state.current = 2;
    EXPECT_TRUE(state.Remove(prompts, QString()));
    EXPECT_EQ(state.screens, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(state.current, 1);  // the last row, as there is no row 2 now
    state.current = 0;
    EXPECT_TRUE(state.Remove(prompts, QString()));
    EXPECT_EQ(state.screens, std::vector<int32_t>{2});
    EXPECT_EQ(prompts.ShownMessages().size(), 1u);
}

TEST(ScreenRefState, UpTwiceOnTheThirdEntryMovesTheNeighbourBack) {
    CScreenRefState state;
    state.screens = {1, 2, 3};
    state.current = 2;
    EXPECT_TRUE(state.Move(true));
    EXPECT_EQ(state.screens, (std::vector<int32_t>{1, 3, 2}));
    EXPECT_TRUE(state.Move(true));
    EXPECT_EQ(state.screens, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(state.current, 2);
    EXPECT_FALSE(state.Move(false));  // at the bottom
    state.current = 0;
    EXPECT_FALSE(state.Move(true));  // at the top
    state.screens.clear();
    EXPECT_FALSE(state.Move(false));
}

TEST(ScreenRefState, RowsAndTheSizeOfANewForm) {
    CScreenRefState state;
    state.screens = {2, 9};
    const std::vector<CScreenRefState::Row> rows = state.Rows(Lookup());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].screen, QStringLiteral("S2"));
    EXPECT_EQ(rows[1].screen, QStringLiteral("???"));
    EXPECT_EQ(rows[1].group, QStringLiteral("???"));
    EXPECT_EQ(state.DefaultSize(Lookup()), std::nullopt);  // without "Keep Size"
    state.SetOption(CScreenRefCtl::kKeepSize, true);
    EXPECT_EQ(state.DefaultSize(Lookup()),
              CSize(200 + 2 * kRefWindowEdge, 100 + 2 * kRefWindowEdge));
    state.SetOption(CScreenRefCtl::kCaption, true);
    EXPECT_EQ(state.DefaultSize(Lookup()),
              CSize(200 + 2 * kRefWindowEdge, 100 + 2 * kRefWindowEdge + kRefWindowCaption));
    state.screens = {9, 2};
    EXPECT_EQ(state.DefaultSize(Lookup()), std::nullopt);

    // Applied, the form takes the options and the list and keeps its place.
    CScreenRefCtl form;
    form.SetItemRect(CRect(5, 6, 50, 60));
    form.SetCurrentIndex(1);
    state.ApplyToItem(form);
    EXPECT_EQ(form.Screens(), (std::vector<int32_t>{9, 2}));
    EXPECT_TRUE(form.IsKeepSize() && form.HasCaption() && !form.IsUseChannelValue());
    EXPECT_EQ(form.ItemRect(), CRect(5, 6, 50, 60));
    EXPECT_EQ(form.CurrentIndex(), 0);
}

TEST(SelScreensState, TheActiveScreenAndScreensOfOtherNodesAreRefused) {
    CNode boiler, tanks;
    CScreenGroup& group = boiler.AddGroup(QStringLiteral("G"));
    CScreen& active = boiler.AddScreen(group, std::make_unique<CScreen>());
    CScreen& other = boiler.AddScreen(group, std::make_unique<CScreen>());
    other.SetNumber(2);
    CScreen& foreign =
        tanks.AddScreen(tanks.AddGroup(QStringLiteral("T")), std::make_unique<CScreen>());
    ScriptedPrompts prompts;
    CSelScreensState state;
    const QString refused = QStringLiteral("This screen can't be used here!");
    EXPECT_FALSE(state.Add(active, QStringLiteral("A"), &active, prompts, refused));
    EXPECT_FALSE(state.Add(foreign, QStringLiteral("F"), &active, prompts, refused));
    EXPECT_TRUE(state.Add(other, QStringLiteral("O"), &active, prompts, refused));
    EXPECT_EQ(state.Screens(), std::vector<int32_t>{2});
    ASSERT_EQ(prompts.ShownMessages().size(), 2u);
    EXPECT_EQ(prompts.ShownMessages()[1].text, refused);
    state.selected = 0;
    EXPECT_TRUE(state.Remove());
    EXPECT_TRUE(state.Screens().empty());
}

TEST(VideoState, TheClipsOfAFolderAndTheSizeOfANewForm) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("ini"));
    ASSERT_TRUE(testclips::WriteClip(dir.filePath(QStringLiteral("ini/b.AVI")),
                                     testclips::Clip(9, 7, 1, 24)));
    ASSERT_TRUE(testclips::WriteClip(dir.filePath(QStringLiteral("ini/a.avi")),
                                     testclips::Clip(3, 3, 1, 24)));
    ASSERT_TRUE(testclips::WriteClip(dir.filePath(QStringLiteral("ini/notes.txt")), "text"));
    ASSERT_TRUE(testclips::WriteClip(dir.filePath(QStringLiteral("top.avi")),
                                     testclips::Clip(3, 3, 1, 24)));
    const ClipFolders folders{dir.path(), dir.filePath(QStringLiteral("ini"))};
    CVideoState state;
    state.flags = 0;
    EXPECT_EQ(CVideoState::ClipFiles(state.Folder(folders)),
              (QStringList{QStringLiteral("a.avi"), QStringLiteral("b.AVI")}));
    state.flags = CVideoWin::kFromProjectDir;
    EXPECT_EQ(CVideoState::ClipFiles(state.Folder(folders)),
              QStringList{QStringLiteral("top.avi")});
    EXPECT_EQ(state.DefaultSize(folders), std::nullopt);  // no file chosen
    state.flags = CVideoWin::kBorder;
    state.fileName = QStringLiteral("B.avi");
    EXPECT_EQ(state.DefaultSize(folders),
              CSize(9 + 2 * kChildWindowBorder, 7 + 2 * kChildWindowBorder));
    state.flags = 0;
    EXPECT_EQ(state.DefaultSize(folders), CSize(9, 7));
    state.fileName = QStringLiteral("..\\top.avi");
    EXPECT_EQ(state.DefaultSize(folders), std::nullopt);
}

TEST(AviPreviewLayout, TheGridOfFirstFrames) {
    CAviPreviewLayout grid;
    grid.Layout(8, 300, 110);
    EXPECT_EQ(grid.columns, 5);
    EXPECT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.page, 2);
    EXPECT_EQ(grid.selected, 0);
    EXPECT_EQ(grid.CellOrigin(6), QPoint(5 + 53, 5 + 53));
    struct Hit {
        int x, y, index;
    };
    // The last row holds entries 5 to 7; a point past the columns hits none.
    for (const Hit h : {Hit{0, 0, 0}, Hit{53 * 2 + 10, 10, 2}, Hit{10, 60, 5}, Hit{53 * 3, 60, -1},
                        Hit{53 * 5 + 2, 10, -1}, Hit{-1, 10, -1}})
        EXPECT_EQ(grid.HitTest(h.x, h.y), h.index) << h.x << "," << h.y;
    grid.selected = 7;
    EXPECT_EQ(grid.SelectionFrame(),
              QRect(QPoint(2 * 53 + 2, 53 + 2), QPoint(2 * 53 + 2 + 54, 53 + 2 + 54)));
    // A narrow view still has a column; an empty one has neither.
    grid.Layout(3, 20, 200);
    EXPECT_EQ(grid.columns, 1);
    EXPECT_EQ(grid.rows, 3);
    EXPECT_FALSE(grid.ScrollLines(1));  // all rows fit
    grid.Layout(9, 60, 106);
    EXPECT_TRUE(grid.ScrollLines(1));
    EXPECT_EQ(grid.HitTest(10, 10), 1);
    EXPECT_TRUE(grid.ScrollPages(5));
    EXPECT_EQ(grid.firstRow, 7);
    EXPECT_FALSE(grid.ScrollLines(1));
    EXPECT_TRUE(grid.ScrollTo(0));
    grid.Layout(0, 300, 100);
    EXPECT_EQ(grid.columns, 0);
    EXPECT_EQ(grid.HitTest(1, 1), -1);
}
