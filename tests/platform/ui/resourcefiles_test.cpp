#include "platform/ui/resourcefiles.h"

#include <gtest/gtest.h>

namespace {

std::vector<int> Lines(const std::vector<ResourceError>& errors) {
    std::vector<int> lines;
    for (const ResourceError& e : errors) lines.push_back(e.line);
    return lines;
}

TEST(ResourceFiles, EscapesRoundTrip) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(&Save\tCtrl+S)", "&Save\tCtrl+S"},
        {R"(a\nb\n)", "a\nb\n"},
        {R"(C:\\dir)", "C:\\dir"},
        {R"(odd \x and end\)", "odd \\x and end\\"},  // other backslashes stay
        {"", ""},
    };
    for (const auto& [escaped, text] : cases) {
        const QString plain = QString::fromUtf8(text);
        EXPECT_EQ(UnescapeResourceText(QString::fromUtf8(escaped)), plain) << escaped;
        EXPECT_EQ(UnescapeResourceText(EscapeResourceText(plain)), plain) << escaped;
    }
}

TEST(ResourceFiles, StringFileKeepsGoodLinesAndNamesBadOnes) {
    const StringFile file = ParseStringFile(
        "# comment\n"
        "158\tExternal Text \r\n"  // trailing blank kept, CR dropped
        "\n"
        "no tab here\n"
        "x12\tnot a number\n"
        "1132\tInvalid file format !\n"
        "1132\ttwice\n"
        "1140\t&Undo %s\\tCtrl+Z\n"
        "70000\t\xd0\x9d\xd0\xbe\xd0\xb2\xd1\x8b\xd0\xb9\n"
        "5\t\n");
    EXPECT_EQ(Lines(file.errors), (std::vector<int>{4, 5, 7}));
    ASSERT_EQ(file.texts.size(), 5u);
    EXPECT_EQ(file.texts.at(158), QStringLiteral("External Text "));
    EXPECT_EQ(file.texts.at(1132), QStringLiteral("Invalid file format !"));
    EXPECT_EQ(file.texts.at(1140), QStringLiteral("&Undo %s\tCtrl+Z"));
    EXPECT_EQ(file.texts.at(70000), QString::fromUtf8("Новый"));
    EXPECT_TRUE(file.texts.at(5).isEmpty());
}

TEST(ResourceFiles, MenusNestPopups) {
    const MenuFile file = ParseMenuFile(
        "menu\t128\n"
        "\tpopup\t&File\n"
        "\t\titem\t57603\t&Save\\tCtrl+S\n"
        "\t\tseparator\n"
        "\t\tpopup\t&More\n"
        "\t\t\titem\t1\tOne\n"
        "\t\tend\n"
        "\tend\n"
        "\titem\t2\tTop level\n"
        "end\n"
        "item\t3\toutside\n"
        "menu\tbroken\n"
        "\titem\tx\tbad id\n"
        "\tbogus\n");
    EXPECT_EQ(Lines(file.errors), (std::vector<int>{11, 13, 14, 0}));
    ASSERT_EQ(file.menus.count(QStringLiteral("128")), 1u);
    const MenuEntry& menu = file.menus.at(QStringLiteral("128"));
    ASSERT_EQ(menu.children.size(), 2u);
    const MenuEntry& popup = menu.children[0];
    EXPECT_EQ(popup.kind, MenuEntry::Kind::Popup);
    EXPECT_EQ(popup.text, QStringLiteral("&File"));
    ASSERT_EQ(popup.children.size(), 3u);
    EXPECT_EQ(popup.children[0].text, QStringLiteral("&Save\tCtrl+S"));
    EXPECT_EQ(popup.children[1].kind, MenuEntry::Kind::Separator);
    EXPECT_EQ(MenuCommandIds(menu), (std::vector<CommandId>{57603, 1, 2}));
    EXPECT_EQ(file.menus.count(QStringLiteral("broken")), 0u);  // never ended
}

TEST(ResourceFiles, ToolbarsAcceleratorsAndCommands) {
    const ToolbarFile bars = ParseToolbarFile(
        "toolbar\t128\t115\n\t57600\n\tseparator\n\t138\nend\n"
        "\t99\n"
        "toolbar\tID_DYNBAR\t117\n\t200\n\tzero\n");
    EXPECT_EQ(Lines(bars.errors), (std::vector<int>{6, 9, 0}));
    ASSERT_EQ(bars.toolbars.size(), 2u);
    EXPECT_EQ(bars.toolbars[0].name, QStringLiteral("128"));
    EXPECT_EQ(bars.toolbars[0].captionString, 115u);
    EXPECT_EQ(bars.toolbars[0].buttons, (std::vector<CommandId>{57600, 0, 138}));
    EXPECT_EQ(bars.toolbars[1].buttons, (std::vector<CommandId>{200}));

    const AcceleratorFile keys = ParseAcceleratorFile(
        "Ctrl+Alt+Shift+P\t3048\nCtrl+Del\t32877\nCtrl+\t1\nCtrl+S, Ctrl+T\t2\nCtrl+S\tx\nF5\n");
    EXPECT_EQ(Lines(keys.errors), (std::vector<int>{3, 4, 5, 6}));
    ASSERT_EQ(keys.accelerators.size(), 2u);
    EXPECT_EQ(keys.accelerators[0].key, QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_P));
    EXPECT_EQ(keys.accelerators[0].id, 3048u);
    EXPECT_EQ(keys.accelerators[1].key, QKeySequence(Qt::CTRL | Qt::Key_Delete));

    const CommandFile commands =
        ParseCommandFile("138\tselect\tcheck\t-\n1043\t-\t-\t1090\n7\ticon\tweird\t-\n8\ticon\n");
    EXPECT_EQ(Lines(commands.errors), (std::vector<int>{3, 4}));
    ASSERT_EQ(commands.commands.size(), 2u);
    EXPECT_EQ(commands.commands[0].icon, QStringLiteral("select"));
    EXPECT_TRUE(commands.commands[0].checkable);
    EXPECT_EQ(commands.commands[0].textString, 0u);
    EXPECT_TRUE(commands.commands[1].icon.isEmpty());
    EXPECT_EQ(commands.commands[1].textString, 1090u);
}

}  // namespace
