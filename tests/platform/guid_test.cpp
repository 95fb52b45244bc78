/*
 * Checks the text and byte forms of GUID and the reading of HRESULT codes. Text is parsed into the
 * fields Data1 to Data4 and formatted back in one canonical spelling, upper case with braces,
 * while the parser is more lenient about what it takes in. The byte form stores the first three
 * fields in little-endian order, so it differs from the order of digits in the text.
 */
#include "platform/core/guid.h"

#include <gtest/gtest.h>

#include "platform/core/hresult.h"

namespace {

const char* const kText = "{00020400-0000-0000-C000-000000000046}";

TEST(Guid, ParseAndFormatRoundTrip) {
    const auto g = GUID::FromString(QString::fromLatin1(kText));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Data1, 0x00020400u);
    EXPECT_EQ(g->Data2, 0);
    EXPECT_EQ(g->Data3, 0);
    // Data4 takes the last two groups of the text, C000 and 000000000046, as eight bytes in
    // written order.
    EXPECT_EQ(g->Data4, (std::array<uint8_t, 8>{0xC0, 0, 0, 0, 0, 0, 0, 0x46}));
    EXPECT_EQ(g->ToString(), QString::fromLatin1(kText));
    EXPECT_FALSE(g->IsNull());

    const GUID h = MakeGuid("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_EQ(GUID::FromString(h.ToString()), h);
    EXPECT_TRUE(GUID{}.IsNull());
    EXPECT_EQ(GUID{}.ToString(), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
}

TEST(Guid, AcceptedSpellings) {
    // Lower case, missing braces and blanks around the whole text are accepted, and the three
    // spellings give the same value.
    const GUID want = MakeGuid("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    for (const char* text :
         {"{6b29fc40-ca47-1067-b31d-00dd010662da}", "6B29FC40-CA47-1067-B31D-00DD010662DA",
          "  {6B29FC40-CA47-1067-B31D-00DD010662DA}\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(GUID::FromString(QString::fromLatin1(text)), want);
    }
}

TEST(Guid, MalformedInputsAreRefused) {
    // UTF-16 literals, because two cases use digits from outside Latin-1. Unicode counts those as
    // decimal digits, so a parser relying on a general digit test would let them through.
    const char16_t* const cases[] = {
        u"",
        u"{}",
        u"{6B29FC40-CA47-1067-B31D-00DD010662DA",        // no closing brace
        u"6B29FC40-CA47-1067-B31D-00DD010662DA}",        // no opening brace
        u"{6B29FC40-CA47-1067-B31D-00DD010662D}",        // one digit short
        u"{6B29FC40-CA47-1067-B31D-00DD010662DAA}",      // one digit over
        u"{6B29FC40CA47-1067-B31D-00DD010662DA0}",       // dash missing
        u"{6B29FC4-0CA47-1067-B31D-00DD010662DA}",       // dash moved
        u"{6B29FC40-CA47-1067-B31D-00DD010662DG}",       // not hex
        u"{+B29FC40-CA47-1067-B31D-00DD010662DA}",       // sign
        u"{ B29FC40-CA47-1067-B31D-00DD010662DA}",       // blank inside
        u"{\u0663B29FC40-CA47-1067-B31D-00DD010662DA}",  // Arabic-Indic digit
        u"{\uFF16B29FC40-CA47-1067-B31D-00DD010662DA}",  // full-width digit
        u"{{6B29FC40-CA47-1067-B31D-00DD010662DA}}",
    };
    for (const char16_t* text : cases) {
        const QString s = QString::fromUtf16(text);
        SCOPED_TRACE(s.toStdString());
        EXPECT_FALSE(GUID::FromString(s).has_value());
    }
}

TEST(Guid, BytesAreLittleEndianFields) {
    const GUID g = MakeGuid("{01020304-0506-0708-090A-0B0C0D0E0F10}");
    const std::array<uint8_t, 16> bytes = g.ToBytes();
    // Data1, 01020304, is stored as 04 03 02 01, and Data2 and Data3 are swapped likewise. Data4
    // is a byte array, so 09 to 10 stay in order.
    const std::array<uint8_t, 16> want = {0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07,
                                          0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(GUID::FromBytes(bytes.data()), g);
}

TEST(Guid, Ordering) {
    const GUID a = MakeGuid("{00000001-0000-0000-0000-000000000000}");
    const GUID b = MakeGuid("{00000000-0001-0000-0000-000000000000}");
    EXPECT_TRUE(b < a);  // Data1 first
    EXPECT_NE(a, b);
}

TEST(HResult, Describe) {
    struct Case {
        HRESULT hr;
        const char* text;
    };
    // Known codes print their name after the hex value. An unknown one prints eight hex digits
    // alone, whether its failure bit is set or not.
    const Case cases[] = {
        {S_OK, "0x00000000 (S_OK)"},
        {S_FALSE, "0x00000001 (S_FALSE)"},
        {E_FAIL, "0x80004005 (E_FAIL)"},
        {E_NOINTERFACE, "0x80004002 (E_NOINTERFACE)"},
        {E_INVALIDARG, "0x80070057 (E_INVALIDARG)"},
        {HRESULT(0x8004ABCDu), "0x8004ABCD"},
        {HRESULT(0x12345678), "0x12345678"},
    };
    for (const Case& c : cases) EXPECT_EQ(DescribeHResult(c.hr).toStdString(), c.text);
}

// ServerSucceeded and SUCCEEDED can disagree in both directions. 0x80040000 has the failure bit
// but a low word of 0, so it passes here; S_FALSE is 1, so it fails here although SUCCEEDED
// accepts it. The two are not interchangeable.
TEST(HResult, ServerSuccessLooksAtTheLowWordOnly) {
    EXPECT_TRUE(ServerSucceeded(S_OK));
    EXPECT_TRUE(ServerSucceeded(HRESULT(0x80040000u)));  // failure bit, but low word 0
    EXPECT_TRUE(ServerSucceeded(HRESULT(0x00010000)));
    EXPECT_FALSE(ServerSucceeded(S_FALSE));
    EXPECT_FALSE(ServerSucceeded(E_FAIL));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_UNEXPECTED));
    EXPECT_FALSE(FAILED(S_OK));
}

}  // namespace
