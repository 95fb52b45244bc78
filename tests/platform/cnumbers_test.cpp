/*
 * Checks that FormatC, ParseDoubleC and ParseIntC give the same results whatever locale the user
 * runs under. The expectations sit in two helper functions, run first in the locale the test
 * process starts with. The last test runs the same helpers again after switching both the C
 * library and Qt to German, then puts both settings back.
 */
#include "platform/io/cnumbers.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

using namespace Qt::StringLiterals;

// Lives in the global namespace beside QString, where GoogleTest's argument-dependent lookup finds
// it; failures then show readable text.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

void ExpectFormatting() {
    EXPECT_EQ(FormatC("%d", -42), "-42");
    EXPECT_EQ(FormatC("%d %d", 120, 120), "120 120");
    EXPECT_EQ(FormatC("%.2f", 1.005e3), "1005.00");
    EXPECT_EQ(FormatC("%.2f", 2.5), "2.50");
    EXPECT_EQ(FormatC("%g", 0.5), "0.5");
    EXPECT_EQ(FormatC("%g", 1234567.0), "1.23457e+06");
    EXPECT_EQ(FormatC("%f", 3.0), "3.000000");
    EXPECT_EQ(FormatC("%X", 0xBEEFu), "BEEF");
    EXPECT_EQ(FormatC("%08x", 0x1Fu), "0000001f");
    // The apostrophe flag requests the locale's digit grouping, so a German locale leaking in
    // would give 1.234.567.
    EXPECT_EQ(FormatC("%'d", 1234567), "1234567");
    EXPECT_EQ(FormatC("%s=%d", "Ток", 5), u"Ток=5"_s);
    EXPECT_EQ(FormatC("%%"), "%");
    // Longer than any small buffer.
    EXPECT_EQ(FormatC("%300d", 7).size(), 300);
    EXPECT_EQ(FormatC("%s", std::string(1000, 'x').c_str()), QString(1000, 'x'));
}

void ExpectParsing() {
    EXPECT_EQ(ParseDoubleC(u"2.50"), 2.5);
    EXPECT_EQ(ParseDoubleC(u"-1e3"), -1000.0);
    EXPECT_EQ(ParseDoubleC(u"+0.25"), 0.25);
    EXPECT_EQ(ParseDoubleC(u".5"), 0.5);
    EXPECT_EQ(ParseDoubleC(u"100"), 100.0);
    // A rejected string yields an empty optional: partial matches such as 1.5x, values beyond
    // double's range such as 1e999, and non-ASCII digits all count.
    for (const char16_t* bad :
         {u"", u"2,5", u"1.5 ", u" 1.5", u"1.5x", u"1e", u"--1", u"+-1", u"++1", u"+", u"1e999",
          u"-1e999", u"inf", u"nan", u"0x10", u"1\u0660", u"１"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        EXPECT_FALSE(ParseDoubleC(bad).has_value());
    }

    EXPECT_EQ(ParseIntC(u"42"), 42);
    EXPECT_EQ(ParseIntC(u"-42"), -42);
    EXPECT_EQ(ParseIntC(u"+42"), 42);
    EXPECT_EQ(ParseIntC(u"9223372036854775807"), std::numeric_limits<long long>::max());
    EXPECT_EQ(ParseIntC(u"-9223372036854775808"), std::numeric_limits<long long>::min());
    EXPECT_EQ(ParseIntC(u"ff", 16), 255);
    EXPECT_EQ(ParseIntC(u"0xFF", 16), 255);
    // The sign comes before the 0x prefix, and the prefix is accepted in base 16 but not in base
    // 10.
    EXPECT_EQ(ParseIntC(u"-0x10", 16), -16);
    EXPECT_EQ(ParseIntC(u"777", 8), 511);
    EXPECT_EQ(ParseIntC(u"z", 36), 35);
    for (const char16_t* bad :
         {u"", u"9223372036854775808", u"-9223372036854775809", u"1.0", u"12a", u" 1", u"1 ",
          u"--1", u"+-1", u"-+1", u"+", u"-", u"1,000", u"٣"}) {
        SCOPED_TRACE(QString::fromUtf16(bad).toStdString());
        EXPECT_FALSE(ParseIntC(bad).has_value());
    }
    EXPECT_FALSE(ParseIntC(u"0x", 16).has_value());
    EXPECT_FALSE(ParseIntC(u"0x10", 10).has_value());
    EXPECT_FALSE(ParseIntC(u"8", 8).has_value());
    // Bases 1 and 37 lie just outside the range 2 to 36.
    EXPECT_FALSE(ParseIntC(u"1", 1).has_value());
    EXPECT_FALSE(ParseIntC(u"1", 37).has_value());
}

TEST(CNumbers, FormatInTheCLocale) {
    ExpectFormatting();
}

TEST(CNumbers, ParseInTheCLocale) {
    ExpectParsing();
}

TEST(CNumbers, UserLocaleMakesNoDifference) {
    // Copied into a string because a later setlocale call may overwrite the buffer it returns.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing: scripts/setup generates it";
    // The process really formats with a decimal comma now.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5");
    const QLocale previousQt;
    QLocale::setDefault(QLocale(QLocale::German));
    // EXPECT failures don't end the test, so the restoring calls below still run.
    ExpectFormatting();
    ExpectParsing();
    QLocale::setDefault(previousQt);
    std::setlocale(LC_ALL, previous.c_str());
    // And the C locale is left as it was for the rest of the thread.
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ(probe, "2.5");
}

}  // namespace
