/*
 * Checks how attribute codes turn into names through three tables, Common, Analog and Discrete. A
 * lookup goes through the tables by code, while a load takes names from text, one per line, and
 * puts them on the codes in table order. The tests therefore compare both the names found and the
 * tables' counts after loading full, short, overlong and absent strings. Most tests build their
 * own CAttrNames, so a load in one does not reach another; the process-wide functions share one
 * set of tables. The last test covers the string table the names are loaded from.
 */
#include "shell/attributenames.h"

#include <gtest/gtest.h>

#include <cstring>

#include "shell/stringtable.h"

namespace {

struct NameCase {
    int code;
    const char* name;  // null: no attribute
};

// Rows follow the tables' order: codes 0-9 and 41-46 are Common, 26-37 Analog, 38-40 and then
// 10-25 Discrete, of which five bits are sampled. Only the low 16 bits of a code count: 0x1002C is
// looked up as 0x2C, which is 44, and -65536 as 0. The low byte alone is not enough, or 256 would
// give "Real".
constexpr NameCase kEnglishNames[] = {
    {0, "Real"},
    {1, "Hardware"},
    {2, "Input"},
    {3, "State"},
    {4, "Veracity"},
    {5, "Period"},
    {6, "Tendency"},
    {7, "Interval"},
    {8, "Connection"},
    {9, "Output"},
    {41, "Archive"},
    {42, "Registrator"},
    {43, "Alarm"},
    {44, "Attributes"},
    {45, "Update time"},
    {46, "Events"},
    {26, "HLimit"},
    {27, "LLimit"},
    {28, "HAlarm"},
    {29, "LAlarm"},
    {30, "HWarning"},
    {31, "LWarning"},
    {32, "Hysteresis"},
    {33, "Multiplier"},
    {34, "Drift"},
    {35, "Dead Band"},
    {36, "Peak"},
    {37, "Smoothing"},
    {38, "Set_Bit"},
    {39, "Inv_Bit"},
    {40, "Check_Bit"},
    {10, "Bit 1"},
    {11, "Bit 2"},
    {17, "Bit 8"},
    {24, "Bit 15"},
    {25, "Bit 16"},
    // Codes outside the tables, and arguments whose low 16 bits are no code.
    {47, nullptr},
    {255, nullptr},
    {256, nullptr},
    {-1, nullptr},
    {0x10000, "Real"},
    {0x1002C, "Attributes"},
    {0xFFFF, nullptr},
    {-65536, "Real"},
};

void ExpectNames(const CAttrNames& names) {
    for (const NameCase& c : kEnglishNames) {
        SCOPED_TRACE(c.code);
        // Null-safe: a missing name against an expected one fails, not crashes.
        EXPECT_STREQ(names.GetAttrName(c.code), c.name);
    }
}

TEST(AttrNames, BuiltInAndLoadedTablesGiveTheEnglishNames) {
    CAttrNames names;
    ExpectNames(names);
    // The counts are those of the code ranges: 10 + 6 Common, 12 Analog and 3 + 16 Discrete.
    EXPECT_EQ(names.Table(AttrTable::Common).count, 16u);
    EXPECT_EQ(names.Table(AttrTable::Analog).count, 12u);
    EXPECT_EQ(names.Table(AttrTable::Discrete).count, 19u);

    // A default string table must reproduce the built-in names, so the same checks are run a
    // second time.
    names.LoadAttrNames(CStringTable{});
    ExpectNames(names);
    EXPECT_EQ(names.Table(AttrTable::Common).count, 16u);
    EXPECT_EQ(names.Table(AttrTable::Analog).count, 12u);
    EXPECT_EQ(names.Table(AttrTable::Discrete).count, 19u);
    EXPECT_EQ(names.GetAttrNameText(45), QStringLiteral("Update time"));
    EXPECT_TRUE(names.GetAttrNameText(47).isEmpty());
}

TEST(AttrNames, ProcessWideTables) {
    // Loading the default strings first makes the result independent of what the shared tables
    // held before.
    LoadAttrNames(CStringTable{});
    EXPECT_STREQ(GetAttrName(44), "Attributes");
    EXPECT_STREQ(GetAttrName(10), "Bit 1");
    EXPECT_EQ(GetAttrName(47), nullptr);
    EXPECT_EQ(GetAttrName(256), nullptr);
}

TEST(AttrNames, StringsReplaceNamesButNotCodes) {
    CStringTable strings;
    // Twelve lines fill the twelve Analog codes in order, so the first goes to 26 and the last,
    // "J", to 37.
    strings.SetText(kAttrNamesAnalogString,
                    QString::fromUtf8("Верх\nНиз\nA\nB\nC\nD\nE\nF\nG\nH\nI\nJ\n"));
    CAttrNames names;
    // Names are kept as bytes; the Cyrillic ones come back from GetAttrNameText only if they are
    // encoded and decoded with the same code page.
    names.LoadAttrNames(strings, CodePage(QByteArrayLiteral("windows-1251")));
    EXPECT_EQ(names.GetAttrNameText(26), QString::fromUtf8("Верх"));
    EXPECT_EQ(names.GetAttrNameText(27), QString::fromUtf8("Низ"));
    EXPECT_STREQ(names.GetAttrName(37), "J");
    EXPECT_STREQ(names.GetAttrName(0), "Real");  // other tables untouched
}

TEST(AttrNames, FewerNamesShortenTheTable) {
    CAttrNames names;
    // Only a line feed completes a name, so the fifth piece is not counted. The four names go to
    // codes 38, 39, 40 and 10, and 11 drops out of the table.
    names.LoadTable(AttrTable::Discrete, "Set\nInv\nCheck\nB1\nB2 no line feed");
    EXPECT_EQ(names.Table(AttrTable::Discrete).count, 4u);
    EXPECT_STREQ(names.GetAttrName(38), "Set");
    EXPECT_STREQ(names.GetAttrName(10), "B1");
    EXPECT_EQ(names.GetAttrName(11), nullptr);  // no longer found
    EXPECT_EQ(names.GetAttrName(25), nullptr);

    names.LoadTable(AttrTable::Common, "");
    EXPECT_EQ(names.Table(AttrTable::Common).count, 0u);
    EXPECT_EQ(names.GetAttrName(0), nullptr);
    EXPECT_STREQ(names.GetAttrName(26), "HLimit");  // the next table is still searched
}

TEST(AttrNames, LongNamesAreCutAndExtraNamesDropped) {
    CAttrNames names;
    QByteArray text =
        "A name far longer than twenty characters\n"
        "Exactly19characters\n"
        "Exactly20characters!\n"
        "\n";  // an empty name is still a name
    // These follow four names, so "Extra 0" lands on code 30 and "Extra 7" on 37, the twelfth and
    // last entry.
    for (int i = 0; i < 20; ++i) text += "Extra " + QByteArray::number(i) + "\n";
    names.LoadTable(AttrTable::Analog, text);

    const AttrNameTable& table = names.Table(AttrTable::Analog);
    EXPECT_EQ(table.count, 12u);
    // Nineteen characters are kept, which leaves the 20-character name without its "!".
    EXPECT_STREQ(names.GetAttrName(26), "A name far longer t");
    EXPECT_STREQ(names.GetAttrName(27), "Exactly19characters");
    EXPECT_STREQ(names.GetAttrName(28), "Exactly20characters");
    EXPECT_STREQ(names.GetAttrName(29), "");
    EXPECT_STREQ(names.GetAttrName(37), "Extra 7");
    for (const AttrNameEntry& e : table.entries) EXPECT_EQ(e.name[kAttrNameMaxLength], '\0');
    // The neighbouring table is intact.
    EXPECT_STREQ(names.GetAttrName(38), "Set_Bit");
    EXPECT_EQ(names.Table(AttrTable::Discrete).count, 19u);
}

TEST(AttrNames, OnlyTheBufferOfTheStringIsRead) {
    // A name that ends past the 511 bytes the string is loaded into is lost.
    CAttrNames names;
    // The first two lines take 501 + 10 = 511 bytes, exactly the limit, so "zz" starts just past
    // it.
    QByteArray text = QByteArray(500, 'x') + "\n" + QByteArray(9, 'y') + "\n" + "zz\n";
    ASSERT_EQ(text.size(), 501 + 10 + 3);
    names.LoadTable(AttrTable::Common, text);
    EXPECT_EQ(names.Table(AttrTable::Common).count, 2u);
    EXPECT_STREQ(names.GetAttrName(0), "xxxxxxxxxxxxxxxxxxx");
    EXPECT_STREQ(names.GetAttrName(1), "yyyyyyyyy");
    EXPECT_EQ(names.GetAttrName(2), nullptr);
}

TEST(AttrNames, MissingStringKeepsBuiltInNames) {
    CStringTable strings;
    strings.Remove(kAttrNamesCommonString);
    strings.SetText(kAttrNamesDiscreteString, QStringLiteral("S\nI\nC\n"));
    CAttrNames names;
    names.LoadAttrNames(strings);
    // A removed string leaves its table as it was, while the three-line Discrete string still
    // shortens its own to codes 38-40.
    EXPECT_EQ(names.Table(AttrTable::Common).count, 16u);
    EXPECT_STREQ(names.GetAttrName(46), "Events");
    EXPECT_EQ(names.Table(AttrTable::Discrete).count, 3u);
    EXPECT_EQ(names.GetAttrName(10), nullptr);
}

TEST(StringTable, UnknownLanguageFallsBackToEnglish) {
    CStringTable strings;
    EXPECT_TRUE(strings.Load(QStringLiteral("EN")));
    EXPECT_EQ(strings.Language(), QStringLiteral("en"));
    // A refused language is reported by the result, yet the table still answers with English
    // texts.
    EXPECT_FALSE(strings.Load(QStringLiteral("xx")));
    EXPECT_EQ(strings.Language(), QStringLiteral("en"));
    EXPECT_TRUE(strings.Text(kAttrNamesCommonString).startsWith(QStringLiteral("Real\n")));
    EXPECT_FALSE(strings.Contains(1));
    EXPECT_TRUE(strings.Text(1).isEmpty());
}

}  // namespace
