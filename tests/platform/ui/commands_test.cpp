#include "platform/ui/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Four command maps on the route, each logging what it took.
class RouteTest : public ::testing::Test {
protected:
    RouteTest() {
        const char* names[] = {"view", "document", "frame", "application"};
        for (int i = 0; i < CCommandRouter::kStageCount; ++i) {
            router.SetTarget(static_cast<RouteStage>(i), &maps[i]);
            maps[i].On(100, [this, n = names[i]] { log.push_back(n); });
        }
    }

    CCommandMap maps[CCommandRouter::kStageCount];
    CCommandRouter router;
    std::vector<std::string> log;
};

TEST_F(RouteTest, CommandsGoToTheViewThenDocumentFrameAndApplication) {
    const std::vector<std::string> expected = {"view", "document", "frame", "application"};
    for (int stage = 0; stage < CCommandRouter::kStageCount; ++stage) {
        SCOPED_TRACE(stage);
        log.clear();
        EXPECT_TRUE(router.Dispatch(100));
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], expected[stage]);
        router.SetTarget(static_cast<RouteStage>(stage), nullptr);
    }
    log.clear();
    EXPECT_FALSE(router.Dispatch(100));  // nobody left
    EXPECT_TRUE(log.empty());
}

TEST_F(RouteTest, AnIdNoTargetTakesIsNotHandled) {
    EXPECT_FALSE(router.Dispatch(101));
    EXPECT_TRUE(log.empty());
}

TEST_F(RouteTest, FirstUpdateHandlerOnTheRouteDecides) {
    // No update handler: enabled because a target takes the command.
    EXPECT_TRUE(router.Update(100).Enabled());
    // No handler at all: disabled.
    EXPECT_FALSE(router.Update(101).Enabled());

    maps[2].OnUpdate(100, [](CCmdUI& ui) { ui.Enable(false); });
    maps[3].OnUpdate(100, [](CCmdUI& ui) { ui.SetCheck(true); });
    const CCmdUI frame = router.Update(100);
    EXPECT_FALSE(frame.Enabled());
    EXPECT_FALSE(frame.Checked().has_value());  // the application's handler did not run

    maps[1].OnUpdate(100, [](CCmdUI& ui) {
        ui.SetCheck(true);
        ui.SetText(QStringLiteral("&Undo Deleting\tCtrl+Z"));
    });
    const CCmdUI document = router.Update(100);
    EXPECT_TRUE(document.Enabled());  // left alone: enabled
    EXPECT_EQ(document.Checked(), true);
    EXPECT_EQ(document.Text(), QStringLiteral("&Undo Deleting\tCtrl+Z"));

    // An update handler alone enables a command nobody takes.
    maps[0].OnUpdate(101, [](CCmdUI&) {});
    EXPECT_TRUE(router.Update(101).Enabled());
}

TEST_F(RouteTest, RangesGetTheIdAndTheFirstMatchingEntryWins) {
    std::vector<CommandId> got;
    maps[2].On(5003, [&] { got.push_back(0); });
    maps[2].OnRange(kFirstUserMenuCommand, kLastUserMenuCommand,
                    [&](CommandId id) { got.push_back(id); });
    maps[2].OnUpdateRange(kFirstUserMenuCommand, kLastUserMenuCommand,
                          [](CCmdUI& ui) { ui.Enable(ui.Id() % 2 == 0); });
    for (CommandId id : {5000u, 5003u, 5999u}) EXPECT_TRUE(router.Dispatch(id));
    EXPECT_FALSE(router.Dispatch(6000));
    EXPECT_EQ(got, (std::vector<CommandId>{5000, 0, 5999}));
    EXPECT_TRUE(router.Update(5000).Enabled());
    EXPECT_FALSE(router.Update(5001).Enabled());
    EXPECT_FALSE(router.Update(4999).Enabled());
}

TEST_F(RouteTest, AHandlerMayTakeItsOwnTargetOffTheRoute) {
    // Closing the view from its own command: the route stops there.
    CCommandMap closing;
    closing.On(100, [this] { router.SetTarget(RouteStage::View, nullptr); });
    router.SetTarget(RouteStage::View, &closing);
    EXPECT_TRUE(router.Dispatch(100));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(router.Target(RouteStage::View), nullptr);
    EXPECT_TRUE(router.Dispatch(100));
    EXPECT_EQ(log, std::vector<std::string>{"document"});
}

TEST(CommandText, PlainTextDropsTheAcceleratorAndMnemonics) {
    const std::pair<const char*, const char*> cases[] = {
        {"&Save\tCtrl+S", "Save"},
        {"Hori&z. Center", "Horiz. Center"},
        {"Join with ...\tCtr+J", "Join with ..."},
        {"Drag && drop", "Drag & drop"},
        {"Clo&ne..", "Clone.."},
        {"", ""},
        {"\tCtrl+A", ""},
        {"trailing&", "trailing"},
    };
    for (const auto& [menu, plain] : cases)
        EXPECT_EQ(PlainCommandText(QString::fromUtf8(menu)), QString::fromUtf8(plain)) << menu;
}

}  // namespace
