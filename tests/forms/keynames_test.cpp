// The hot-key table and the names the menus and the XML export show.

#include "forms/keynames.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(KeyNames, TableKeysHaveTheirNames) {
    const struct {
        uint32_t key;
        const char* name;
    } cases[] = {
        {8, "Backspace"}, {20, "Caps Lock"}, {33, "Page Up"}, {40, "Down"},   {46, "Delete"},
        {48, "0"},        {90, "Z"},         {96, "Num 0"},   {106, "Num *"}, {110, "Num Del"},
        {111, "Num /"},   {112, "F1"},       {123, "F12"},    {0x170, "F1"},  // only the low byte
                                                                              // counts
    };
    for (const auto& c : cases) {
        QString name;
        EXPECT_TRUE(GetKeyName(c.key, name)) << c.key;
        EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.key;
    }
    // Starts with text in it to show that a failed lookup empties the name instead of leaving the
    // old one.
    QString name = QStringLiteral("stale");
    EXPECT_FALSE(GetKeyName(27, name));  // Escape has no name here
    EXPECT_TRUE(name.isEmpty());
    // The limit counts a closing null as in a C buffer: 3 leaves room for two characters of "Page
    // Up".
    EXPECT_TRUE(GetKeyName(33, name, 3));
    EXPECT_EQ(name, QStringLiteral("Pa"));
}

TEST(KeyNames, TableIsLookedUpByKeyAndByName) {
    const std::span<const uint8_t> table = HotKeyTable();
    ASSERT_EQ(table.size(), 77u);
    std::set<QString> names;
    for (size_t i = 0; i < table.size(); ++i) {
        // Both lookups return the position in the table, not the key code, and must lead back to
        // the same entry.
        EXPECT_EQ(FindVirtualKey(table[i]), int(i));
        QString name;
        ASSERT_TRUE(GetKeyName(table[i], name)) << int(table[i]);
        EXPECT_EQ(FindKeyByName(name), int(i)) << name.toStdString();
        names.insert(name);
    }
    // Fewer names than keys would mean that two keys share one, and a lookup by name could then
    // find only one of them.
    EXPECT_EQ(names.size(), table.size());
    EXPECT_EQ(FindVirtualKey(27), -1);
    EXPECT_EQ(FindVirtualKey(108), -1);  // the separator key is not a hot key
    EXPECT_EQ(FindKeyByName(QStringLiteral("Esc")), -1);
    EXPECT_EQ(FindKeyByName(QString()), -1);
    // A key without a name is passed over: no text finds it, the keys after
    // it are still found.
    const QString withoutName[] = {QStringLiteral("A"), QString(), QStringLiteral("B")};
    // The nameless entry is skipped but still counted, so B is at 2 and not at 1.
    EXPECT_EQ(FindNamedKey(withoutName, QStringLiteral("B")), 2);
    // An empty text must not match the empty entry at position 1.
    EXPECT_EQ(FindNamedKey(withoutName, QString()), -1);
}

TEST(KeyNames, ExtendedKeysAreTheNavigationBlock) {
    // Runs through all byte values, so a key wrongly added to the block fails as surely as one
    // left out: only 33 to 40, 45 and 46 belong to it.
    for (uint32_t key = 0; key < 256; ++key) {
        const bool extended = (key >= 33 && key <= 40) || key == 45 || key == 46;
        EXPECT_EQ(IsExtendedKey(key), extended) << key;
    }
    // 0x100 | 46 has 46 in its low byte, and the higher bit is ignored.
    EXPECT_TRUE(IsExtendedKey(0x100 | 46));
}

// The three flags are Alt, Ctrl and Shift, in the order in which they are written.
TEST(KeyNames, HotKeysJoinTheModifiersInOrder) {
    EXPECT_EQ(FormatHotKey(116, false, true, false), QStringLiteral("Ctrl+F5"));
    EXPECT_EQ(FormatHotKey(116, false, false, false), QStringLiteral("F5"));
    EXPECT_EQ(FormatHotKey(112, true, true, true), QStringLiteral("Alt+Ctrl+Shift+F1"));
    EXPECT_EQ(FormatHotKey(65, false, false, true), QStringLiteral("Shift+A"));
    // A key without a name leaves the modifiers and their "+".
    EXPECT_EQ(FormatHotKey(27, true, false, false), QStringLiteral("Alt+"));
    // The limit of 6 leaves five characters of "Alt+Ctrl+F1", cutting within a modifier's name.
    EXPECT_EQ(FormatHotKey(112, true, true, false, 6), QStringLiteral("Alt+C"));
}

// The second argument is a bit mask with 1 for Alt, 2 for Shift and 4 for Ctrl, so 5 is Ctrl and
// Alt together.
TEST(KeyNames, HotKeysBecomeKeyCombinations) {
    EXPECT_EQ(HotKeyCombination(0x70, 5),
              QKeyCombination(Qt::AltModifier | Qt::ControlModifier, Qt::Key_F1));
    EXPECT_EQ(HotKeyCombination('Q', 2), QKeyCombination(Qt::ShiftModifier, Qt::Key_Q));
    EXPECT_EQ(HotKeyCombination(46, 4), QKeyCombination(Qt::ControlModifier, Qt::Key_Delete));
    // The digits of the number pad carry the keypad modifier, which sets this 7 apart from the one
    // in the top row.
    EXPECT_EQ(HotKeyCombination(103, 4),
              QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_7));
    EXPECT_EQ(HotKeyCombination(27, 4).key(), Qt::Key_unknown);
    // Ties the two tables together: a key added to the hot-key table without a Qt key fails here.
    for (const uint8_t key : HotKeyTable())
        EXPECT_NE(HotKeyCombination(key, 0).key(), Qt::Key_unknown) << int(key);
}

}  // namespace
