// The relink channel list, the target screen list and the borrowing of the
// binding block by "Select a Channel".

#include "blocks/relinkdlgs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTimer>

#include "blocks/bindingblock.h"
#include "blocks/toolstylebar.h"
#include "fakechannelbase.h"
#include "forms/commandlist.h"
#include "forms/freeforms.h"
#include "forms/jumpcommand.h"
#include "forms/multibarctl.h"
#include "forms/sendvaluecommand.h"
#include "items/objectctl.h"
#include "platform/ui/qtprompts.h"
#include "widgettest.h"

namespace {

TEST(RelinkListState, ColumnsFollowTheModeAndMovesReorderTheValues) {
    EXPECT_EQ(CRelinkListState::Columns(0).size(), 4u);
    EXPECT_EQ(CRelinkListState::Columns(1).back().title, QStringLiteral("Val."));
    EXPECT_EQ(CRelinkListState::Columns(2).size(), 2u);
    CMultiBarCtl bar;
    EXPECT_EQ(CRelinkListState::ModeOf(&bar), 2);
    EXPECT_EQ(CRelinkListState::ModeOf(nullptr), 0);

    CRelinkListState s;
    for (uint16_t c : {10, 11, 12}) s.Add({1, c, 0, 0});
    s.selected = 1;
    EXPECT_TRUE(s.Move(true));
    EXPECT_EQ(s.entries[0].channel, 11);  // now chosen by value 0
    EXPECT_EQ(s.selected, 0);
    EXPECT_FALSE(s.Move(true));
    EXPECT_TRUE(s.Remove());
    EXPECT_EQ(s.entries.size(), 2u);
}

TEST(RelinkListState, EveryEntryHasItsRowWithTheColumnsOfTheMode) {
    RelinkNames connected;
    connected.object = [](uint16_t id) -> std::optional<QString> {
        if (id == 1) return QStringLiteral("Boiler");
        return std::nullopt;
    };
    connected.channel = [](uint16_t c) -> std::optional<QString> {
        if (c == 10) return QStringLiteral("Temp");
        return std::nullopt;
    };
    connected.attribute = [](uint8_t a) { return a == 2 ? QStringLiteral("Value") : QString(); };
    RelinkNames offline;
    offline.attribute = connected.attribute;
    RelinkNames library = offline;
    library.library = true;
    library.arguments = {QStringLiteral("In"), QStringLiteral("Out")};
    const ChannelBinding known{1, 10, 2, 0}, unknown{5, 11, 9, 0}, argument{1, 1, 2, 0};
    struct Case {
        const RelinkNames* names;
        ChannelBinding entry;
        size_t row;
        int mode;
        QStringList texts;
    } cases[] = {
        {&connected, known, 0, 0, {"Boiler", "Temp", "Value", "0"}},
        {&connected, unknown, 1, 0, {"?", "?", "?", "1"}},
        {&connected, known, 2, 1, {"Boiler", "Temp", "2"}},
        {&connected, known, 3, 2, {"Boiler", "3"}},
        {&offline, known, 0, 0, {"?", "?", "Value", "0"}},
        {&library, argument, 0, 0, {"?", "Out", "Value", "0"}},
        {&library, {1, 2, 2, 0}, 1, 1, {"?", "?", "1"}},  // beyond the arguments
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRelinkListState::Row(c.entry, c.row, c.mode, *c.names), c.texts)
            << c.row << " mode " << c.mode;
}

TEST(TargetScreensState, AddsAfterTheSelectedLineAndRefusesAnotherNodesScreen) {
    ScriptedPrompts prompts;
    CTargetScreensState s;
    for (int32_t n : {1, 2, 3}) s.Add(n, "S", true, prompts, "other");
    s.selected = 0;
    EXPECT_TRUE(s.Add(9, "a very long screen name", true, prompts, "other"));
    EXPECT_EQ(s.lines[1].screen, 9);
    EXPECT_EQ(s.lines[1].text.size(), CTargetScreensState::kMaxText);
    EXPECT_EQ(s.selected, 1);
    EXPECT_FALSE(s.Add(7, "x", false, prompts, "Don't use this screen here!"));
    ASSERT_EQ(prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(s.lines.size(), 4u);
}

TEST(TargetScreensState, WritesTheJumpsBackReusingAndDroppingCommands) {
    RegisterCommandLists();
    CCommandList list;
    for (int32_t n : {4, 5, 6}) {
        auto jump = std::make_unique<CJumpCommand>();
        jump->SetScreen(n);
        list.Append(std::move(jump));
    }
    CTargetScreensState s;
    s.SetScreens(list);
    ASSERT_EQ(s.lines.size(), 3u);
    s.selected = 2;
    s.Remove();
    s.GetScreens(list);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(static_cast<CJumpCommand*>(list.At(1))->Screen(), 5);
    ScriptedPrompts prompts;
    s.selected = -1;
    s.Add(8, "", true, prompts, "");
    s.Add(9, "", true, prompts, "");
    s.GetScreens(list);
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(static_cast<CJumpCommand*>(list.At(3))->Screen(), 9);
}

TEST(SelectChannelDlg, TheBorrowedBlockIsLimitedByTheModeAndGivenBackWithItsBinding) {
    EnsureApp();
    FakeChannelBase base;
    base.AddObject(1, "Boiler", {{10, "Temp", 0}, {11, "Pump", kChannelDiscrete}});
    QtPrompts prompts;
    QWidget host;
    CToolStyleBar bar(nullptr, nullptr, &prompts, nullptr);
    CBindBlock& bind = bar.BindBlock();
    bind.SetChannelBaseSource([&base] { return &base; });
    CFreeLinkCtl shown;
    shown.SetBinding({1, 10, 0, 0}, false);
    bind.LoadFromItem(shown);
    ASSERT_TRUE(bind.CreateControls(CBindBlock::kTemplate, &host));
    host.show();

    CSelectChannelDlg::Hooks hooks;
    hooks.block = &bind;
    hooks.read = [&bind] {
        CFreeLinkCtl temp;
        bind.StoreBinding(temp);
        return temp.Binding();
    };
    hooks.show = [&bind](const ChannelBinding& b) {
        CFreeLinkCtl temp;
        temp.SetBinding(b, false);
        bind.LoadFromItem(temp);
        bind.State().FillObjects();
        bind.RefreshControls();
    };
    CSelectChannelDlg dialog(hooks, 2);
    dialog.editing = true;
    dialog.Binding() = {1, 11, 0, 1};
    QTimer timer;
    bool disabledInside = false;
    QString channelInside;
    WhenModal(timer, [&](QWidget* modal) {
        auto* channels = bind.findChild<QComboBox*>(QString::number(CBindBlock::kChannelList));
        disabledInside = bind.window() == modal && channels && !channels->isEnabled();
        channelInside = channels ? channels->currentText() : QString();
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(prompts.RunModal(dialog));
    EXPECT_TRUE(disabledInside);
    EXPECT_EQ(channelInside, QStringLiteral("Pump"));
    EXPECT_EQ(dialog.Binding().channel, 11);
    // Back in its old place, enabled, with the binding it had before.
    EXPECT_EQ(bind.parentWidget(), &host);
    EXPECT_TRUE(bind.findChild<QComboBox*>(QString::number(CBindBlock::kChannelList))->isEnabled());
    EXPECT_EQ(hooks.read().channel, 10);
    bind.DestroyControls();
}

}  // namespace
