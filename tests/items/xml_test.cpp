// The XML helpers (escaping, fonts, lines, the point and segment tests) and
// the attributes and children that the item base writes for every form.

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <clocale>
#include <initializer_list>
#include <string>

#include "fakeforms.h"
#include "fakeitemcontext.h"
#include "items/ctl.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"

namespace {

// The copy goes by length, so a NUL byte in the output would reach the comparison instead of
// ending the text early.
std::string Str(const QByteArray& bytes) {
    return bytes.toStdString();
}

// A text of UTF-16 code units as they are, paired or not.
QString Units(std::initializer_list<char16_t> units) {
    QString s;
    // Appending single QChar values does no pairing check, which lets the table hold lone
    // surrogates that a normal string literal cannot spell.
    for (char16_t u : units) s.append(QChar(u));
    return s;
}

// ----- escaping -----

struct EscapeCase {
    const char* what;
    QString text;
    const char* expected;  // UTF-8
};

TEST(XmlEscapeTest, Table) {
    // Some expected texts are split into adjacent literals because a hex escape takes in every hex
    // digit behind it: "\x80b" would be read as one oversized escape. EF BF BD is U+FFFD, the
    // replacement for an unpaired surrogate. With two high surrogates in a row only the first is
    // replaced, and the second still pairs with the low one to give F0 9F 98 80.
    const EscapeCase cases[] = {
        {"empty", QString(), ""},
        {"ascii", QStringLiteral("Tank 1 level"), "Tank 1 level"},
        {"entities", QStringLiteral("a&\"b"), "a&amp;&quot;b"},
        {"all five", QStringLiteral("<'&'>\""), "&lt;&apos;&amp;&apos;&gt;&quot;"},
        {"cyrillic", QStringLiteral(u"Насос №2"),
         "\xD0\x9D\xD0\xB0\xD1\x81\xD0\xBE\xD1\x81 "
         "\xE2\x84\x96"
         "2"},
        {"cjk", QStringLiteral(u"泵站"), "\xE6\xB3\xB5\xE7\xAB\x99"},
        {"emoji pair", QStringLiteral(u"a\U0001F600b"),
         "a\xF0\x9F\x98\x80"
         "b"},
        {"lone high surrogate", Units({0xD83D, 'x'}), "\xEF\xBF\xBDx"},
        {"lone low surrogate", Units({'x', 0xDE00}), "x\xEF\xBF\xBD"},
        {"high surrogate at end", Units({'x', 0xD83D}), "x\xEF\xBF\xBD"},
        {"two high surrogates", Units({0xD83D, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"tab, LF, CR as references", QStringLiteral("a\tb\nc\rd"), "a&#9;b&#10;c&#13;d"},
        {"other controls dropped", Units({'a', 0x01, 'b', 0x1F, 'c', 0x00, 'd', 0x08, 'e'}),
         "abcde"},
        {"non-characters dropped", Units({'a', 0xFFFE, 'b', 0xFFFF, 'c'}), "abc"},
        {"DEL and C1 kept", Units({0x7F, 0x85}), "\x7F\xC2\x85"},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(Str(XmlEscape(c.text)), std::string(c.expected)) << c.what;
        // Into a stream, behind what it holds already.
        XmlOut out;
        // Literal must put the bracket in unescaped, and the escaped text must be appended to it
        // without overwriting it.
        out.Literal("<");
        WriteXmlEscaped(out, c.text);
        EXPECT_EQ(Str(out.Data()), "<" + std::string(c.expected)) << c.what;
    }
}

TEST(XmlEscapeTest, LongTextIsNeitherCutNorSplit) {
    // Far beyond any fixed buffer, with a two-byte letter at every position
    // and an entity at the end.
    const QString text = QString(3000, QChar(0x0416)) + QChar(u'&');
    const QByteArray out = XmlEscape(text);
    // U+0416 takes two bytes in UTF-8, so 3000 letters give 6000 bytes, and the ampersand grows to
    // the five bytes of "&amp;".
    EXPECT_EQ(out.size(), 6000 + 5);
    EXPECT_TRUE(out.endsWith("&amp;"));
    // A letter cut in half at an inner buffer boundary would decode to replacement characters and
    // break this round trip.
    EXPECT_EQ(QString::fromUtf8(out.left(6000)), QString(3000, QChar(0x0416)));

    // Each emoji is two UTF-16 units and four bytes, so this checks that a surrogate pair is not
    // torn apart in a long text either.
    const QString emoji = QString::fromUtf16(u"\U0001F600").repeated(1000);
    EXPECT_EQ(QString::fromUtf8(XmlEscape(emoji)), emoji);
}

// ----- fonts -----

TEST(XmlFontTest, Attributes) {
    LOGFONT font;
    font.SetFaceName(QStringLiteral("Arial"));
    // The sign of the height is dropped on output: -12 gives FSZ 12, just as the positive 20 below
    // gives 20.
    font.lfHeight = -12;
    font.lfWeight = FW_NORMAL;
    XmlOut out;
    WriteXmlFont(out, font);
    // Take also empties the stream, which is why the same object can be reused below and each
    // check sees just the newest font.
    EXPECT_EQ(Str(out.Take()), "FNM=\"Arial\" FSZ=\"12\" ");

    font.SetFaceName(QStringLiteral(u"Шрифт & Co"));
    font.lfHeight = 20;
    // One above FW_NORMAL, which is 400, is already enough for FBLD. The two fonts together pin
    // the limit: 400 writes no attribute, 401 does.
    font.lfWeight = 401;
    font.lfItalic = 1;
    WriteXmlFont(out, font);
    EXPECT_EQ(Str(out.Take()),
              "FNM=\"\xD0\xA8\xD1\x80\xD0\xB8\xD1\x84\xD1\x82 &amp; Co\" FSZ=\"20\" FBLD=\"1\" "
              "FIT=\"1\" ");

    // The absolute value of the most negative height does not overflow.
    font.SetFaceName(QString());
    // Negating this value does not fit in 32 bits, so the expected 2147483648 needs a wider type.
    // The empty face name still writes its FNM attribute.
    font.lfHeight = INT32_MIN;
    font.lfWeight = 0;
    font.lfItalic = 0;
    WriteXmlFont(out, font);
    EXPECT_EQ(Str(out.Take()), "FNM=\"\" FSZ=\"2147483648\" ");
}

TEST(XmlFontTest, JustificationIsSigned) {
    FontRecord record;
    record.font.SetFaceName(QStringLiteral("Tahoma"));
    record.font.lfHeight = 8;
    record.justification = 2;
    XmlOut out;
    WriteXmlFontJust(out, record);
    EXPECT_EQ(Str(out.Take()), "FNM=\"Tahoma\" FSZ=\"8\" JST=\"2\" ");
    // The 16-bit field is read as signed on output, so 0xFFFF becomes -1 and not 65535.
    record.justification = 0xFFFF;
    WriteXmlFontJust(out, record);
    EXPECT_EQ(Str(out.Take()), "FNM=\"Tahoma\" FSZ=\"8\" JST=\"-1\" ");
}

// ----- lines -----

TEST(XmlLinesTest, Table) {
    // Empty lines are skipped and do not use up a number: "a", an empty line and "b" give STR1 and
    // STR2, not STR1 and STR3. A CR is removed just where it stands before the LF, so with a bare
    // LF the last letter of the line must survive.
    const struct {
        const char* what;
        QString text;
        const char* expected;
    } cases[] = {
        {"CR LF with an empty line", QStringLiteral("a\r\n\r\nb"), "STR1=\"a\" STR2=\"b\" "},
        {"leading line feed", QStringLiteral("\nx\ny"), "STR1=\"x\" STR2=\"y\" "},
        {"bare LF keeps the last character", QStringLiteral("ab\ncd\n"),
         "STR1=\"ab\" STR2=\"cd\" "},
        {"last line without LF", QStringLiteral("ab\r\ncd"), "STR1=\"ab\" STR2=\"cd\" "},
        {"one line", QStringLiteral("single"), "STR1=\"single\" "},
        {"one character lines", QStringLiteral("a\nb\r\nc"), "STR1=\"a\" STR2=\"b\" STR3=\"c\" "},
        {"empty", QString(), ""},
        {"only line ends", QStringLiteral("\n\r\n\n"), ""},
        {"escaped", QStringLiteral("x&y\r\n<z>"), "STR1=\"x&amp;y\" STR2=\"&lt;z&gt;\" "},
    };
    for (const auto& c : cases) {
        XmlOut out;
        WriteXmlLines(out, c.text);
        EXPECT_EQ(Str(out.Data()), std::string(c.expected)) << c.what;
    }
}

TEST(XmlLinesTest, NextLineLeavesTheLastLineToTheCaller) {
    const QString text = QStringLiteral("ab\r\ncd\nef");
    // The position is both input and output: each successful call moves it to the first character
    // behind the line feed, ready for the next call.
    qsizetype pos = 0;
    QString line;
    ASSERT_TRUE(NextLine(text, pos, line));
    EXPECT_EQ(line, QStringLiteral("ab"));
    // The first line feed is at index 3, behind the CR, so the next line starts at 4. The second
    // is at index 6, which gives 7.
    EXPECT_EQ(pos, 4);
    ASSERT_TRUE(NextLine(text, pos, line));
    EXPECT_EQ(line, QStringLiteral("cd"));
    EXPECT_EQ(pos, 7);
    // "ef" has no line feed, so the call fails and leaves both the position and the previous line
    // as they were. A caller loops until false and then takes the rest with mid(pos).
    EXPECT_FALSE(NextLine(text, pos, line));
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(line, QStringLiteral("cd"));
    EXPECT_EQ(text.mid(pos), QStringLiteral("ef"));

    // The text is nine characters long. A position beyond its end must give false without being
    // pulled back to the end.
    pos = 100;
    EXPECT_FALSE(NextLine(text, pos, line));
    EXPECT_EQ(pos, 100);
}

TEST(XmlHelpersTest, FileDisplayName) {
    // Both kinds of slash separate, and the name is what follows the last one, so the dot in the
    // folder "a.b" does not matter. A path that ends in a separator has no name behind it and
    // comes back whole.
    EXPECT_EQ(GetFileDisplayName(QStringLiteral("C:\\pics\\Logo.BMP")), QStringLiteral("Logo.BMP"));
    EXPECT_EQ(GetFileDisplayName(QStringLiteral("clips/a.b/intro")), QStringLiteral("intro"));
    EXPECT_EQ(GetFileDisplayName(QStringLiteral("plain.avi")), QStringLiteral("plain.avi"));
    EXPECT_EQ(GetFileDisplayName(QStringLiteral("C:\\dir\\")), QStringLiteral("C:\\dir\\"));
}

// ----- points and segments -----

TEST(XmlHelpersTest, HitTestSegmentTable) {
    // Straight segments hit when the distance is below the tolerance and the point lies between
    // the ends, both included. Slanted ones must first pass a rectangle test that leaves out the
    // right and bottom edges, and then the distance is truncated before comparing. For (40, 47)
    // against the 45 degree line it is 7 / 1.414 = 4.95, cut to 4, a hit; 5.4 is cut to 5, a miss.
    // The extreme rows have differences that overflow an int.
    const struct {
        int x1, y1, x2, y2, x, y;
        bool hit;
        const char* what;
    } cases[] = {
        {10, 0, 10, 100, 14, 50, true, "vertical, inside the tolerance"},
        {10, 0, 10, 100, 15, 50, false, "vertical, at the tolerance"},
        {10, 0, 10, 100, 6, 50, true, "vertical, left side"},
        {10, 0, 10, 100, 5, 50, false, "vertical, left at the tolerance"},
        {10, 100, 10, 0, 10, 100, true, "vertical, upper end included"},
        {10, 100, 10, 0, 10, 0, true, "vertical, lower end included"},
        {10, 0, 10, 100, 10, 101, false, "vertical, beyond the end"},
        {10, 0, 10, 100, 10, -1, false, "vertical, before the start"},
        {0, 20, 100, 20, 50, 24, true, "horizontal, inside"},
        {0, 20, 100, 20, 50, 25, false, "horizontal, at the tolerance"},
        {100, 20, 0, 20, 100, 20, true, "horizontal, right end included"},
        {0, 20, 100, 20, 101, 20, false, "horizontal, beyond the end"},
        {0, 0, 100, 100, 50, 50, true, "diagonal, on the line"},
        {0, 0, 100, 100, 50, 56, true, "diagonal, 4.2 away"},
        {0, 0, 100, 100, 40, 47, true, "diagonal, 4.95 away truncates to 4"},
        {0, 0, 100, 100, 50, 58, false, "diagonal, 5.7 away"},
        {0, 0, 100, 100, 0, 0, true, "diagonal, first corner of the rectangle"},
        {0, 0, 100, 100, 100, 100, false, "diagonal, far corner outside as PtInRect"},
        {0, 0, 100, 100, -1, -1, false, "diagonal, on the line beyond the end"},
        {0, 100, 100, 0, 52, 52, true, "descending, 2.8 away"},
        {0, 100, 100, 0, 55, 55, false, "descending, 7.1 away"},
        {0, 0, 100, 50, 50, 25, true, "shallow, on the line"},
        {0, 0, 100, 50, 50, 30, true, "shallow, 4.5 away"},
        {0, 0, 100, 50, 50, 31, false, "shallow, 5.4 away"},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, true, "extreme diagonal"},
        {INT_MAX, 0, INT_MAX, 10, INT_MIN, 5, false, "extreme vertical"},
        {0, INT_MIN, 10, INT_MIN, 5, INT_MAX, false, "extreme horizontal"},
    };
    // The tolerance is passed as 5 for the whole table, so the rows one unit apart, such as 14 and
    // 15 against x = 10, sit on either side of the limit.
    for (const auto& c : cases)
        EXPECT_EQ(HitTestSegment(c.x1, c.y1, c.x2, c.y2, c.x, c.y, 5), c.hit) << c.what;
}

TEST(XmlHelpersTest, TestsTakeTheContextTolerance) {
    FakeItemContext ctx;
    // The comparison is strict: at tolerance 2 an offset of 1 hits and an offset of 2 misses. The
    // same point at x = 12 hits once the tolerance is 5.
    ctx.tolerance = 2;
    EXPECT_TRUE(HitTestSegment(ctx, 10, 0, 10, 100, 11, 50));
    EXPECT_FALSE(HitTestSegment(ctx, 10, 0, 10, 100, 12, 50));
    EXPECT_TRUE(PointsNear(ctx, 0, 0, 1, -1));
    EXPECT_FALSE(PointsNear(ctx, 0, 0, 2, 0));
    ctx.tolerance = 5;
    EXPECT_TRUE(HitTestSegment(ctx, 10, 0, 10, 100, 12, 50));
    // The axes are compared one by one. The offset (4, -4) is about 5.7 away in a straight line
    // and still counts as near, while (4, 5) fails on y alone.
    EXPECT_TRUE(PointsNear(ctx, 0, 0, 4, -4));
    EXPECT_FALSE(PointsNear(ctx, 0, 0, 4, 5));
    // The true difference is 4294967295. Computed in 32 bits it would wrap to a magnitude of 1 and
    // pass as near.
    EXPECT_FALSE(PointsNear(ctx, INT_MIN, 0, INT_MAX, 0));
}

TEST(XmlHelpersTest, InflateOutwardKeepsOrientation) {
    // The growth on each side is half the width, rounded down, plus one: 3 gives 2, 0 gives 1 and
    // 12 gives 7.
    EXPECT_EQ(InflateOutward(3, CRect(10, 20, 30, 40)), CRect(8, 18, 32, 42));
    // Each edge moves away from its opposite one, so a rectangle with left 30 and right 10 grows
    // to 32 and 8 and is not put in order.
    EXPECT_EQ(InflateOutward(3, CRect(30, 40, 10, 20)), CRect(32, 42, 8, 18));
    EXPECT_EQ(InflateOutward(3, CRect(10, 40, 30, 20)), CRect(8, 42, 32, 18));
    EXPECT_EQ(InflateOutward(0, CRect(0, 0, 0, 0)), CRect(-1, -1, 1, 1));
    // Edges already at the ends of the int range stay there instead of wrapping round. The equal
    // top and bottom are treated as being in order, so they part to -7 and 7.
    EXPECT_EQ(InflateOutward(12, CRect(INT_MIN, 0, INT_MAX, 0)), CRect(INT_MIN, -7, INT_MAX, 7));
    int a = 1, b = 2;
    SwapInts(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

// ----- the forms' attributes and children -----

// A dynamic that writes one integer and one float attribute.
class XmlDynamic : public CSkvItem {
public:
    using CSkvItem::CSkvItem;
    ItemKind GetKind() const override { return kKindMoving; }
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override {
        // VAL is 1.5 when normalise is true and -1 when it is false. The fraction also shows
        // whether the decimal point follows the locale.
        out.Printf("%s=\"%d\" %s=\"%d\" %s=\"%f\" ", "TAG", tag, "PH", pageHeight, "VAL",
                   normalise ? 1.5 : -1.0);
    }
    // Tells several dynamics apart in the output and so shows the order in which they were
    // written.
    int tag = 0;
};

// Commands that write their part as the real list does.
class XmlCommandList : public FakeCommandList {
public:
    void WriteXmlAccess(XmlOut& out) const override {
        // Without commands no access attributes appear, so a form with an empty list reads the
        // same as one with no list.
        if (commands.empty()) return;
        out.Printf("%s=\"%d\" %s=\"%d\" ", "ACCS", int(accessMask), "ACTA", int(flags));
    }
    void WriteXml(XmlOut& out, const CCtl& form) const override {
        // OF takes the id of the form handed in, which shows that the form passes itself and not
        // some other item.
        for (uint32_t c : commands) out.Printf("<CMD T=\"%u\" OF=\"%d\" /> ", c, form.ItemId());
    }
};

// The palette of the node: index 1 red, 2 blue, 3 a mixed colour; nothing
// else.
COLORREF Palette(uint16_t index) {
    // RGB keeps red in the lowest byte, so pure red is 0xFF and prints as "#FF", blue prints as
    // "#FF0000" and index 3 prints as "#563412".
    switch (index) {
        case 1:
            return RGB(255, 0, 0);
        case 2:
            return RGB(0, 0, 255);
        case 3:
            return RGB(0x12, 0x34, 0x56);
        default:
            return 0;
    }
}

// A whole element as the form classes close it.
std::string Element(const CSkvItem& item, int pageHeight, bool normalise) {
    // The order matters: attributes first, then children. WriteXmlChildren returns true when it
    // wrote something, and by then it has also closed the start tag with "> ", so just the end tag
    // is left to add. On false the tag is still open and "/>" closes it.
    XmlOut out(&Palette);
    out.Printf("<%s ", "FORM");
    item.WriteXml(out, pageHeight, normalise);
    if (item.WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "FORM");
    else
        out.Raw("/>");
    return Str(out.Data());
}

class ItemXmlTest : public ::testing::Test {
protected:
    // The id comes from the item itself and is not fixed by the tests, so the expected texts are
    // built around the actual value.
    std::string Id2(const CSkvItem& item) { return "ID2=\"" + std::to_string(item.Id()) + "\" "; }

    FakeItemContext ctx;
};

TEST_F(ItemXmlTest, CommonAttributesAndTheNormaliseRule) {
    CSkvItem item(&ctx);
    // With page height 100, Y is 100 - 20 = 80, CY is 20 - 5 = 15 and CX is 4 - 10 = -6.
    // Normalising swaps left and right, giving X 4 and CX 6.
    item.SetItemRect(CRect(10, 20, 4, 5));  // left, top, right, bottom (y up)
    // The first argument picks the colour: false sets the one written as BKC, true the one written
    // as FGC.
    item.SetColorIndex(false, 1, false);
    item.SetColorIndex(true, 2, false);
    EXPECT_EQ(Element(item, 100, false),
              "<FORM " + Id2(item) +
                  "X=\"10\" Y=\"80\" CX=\"-6\" CY=\"15\" BKC=\"#FF\" FGC=\"#FF0000\" />");
    EXPECT_EQ(Element(item, 100, true),
              "<FORM " + Id2(item) +
                  "X=\"4\" Y=\"80\" CX=\"6\" CY=\"15\" BKC=\"#FF\" FGC=\"#FF0000\" />");

    // Top below bottom: normalising takes the larger edge for Y.
    item.SetItemRect(CRect(0, 5, 30, 20));
    // Now top is 5 and bottom 20, so Y has to come from the bottom edge: 100 - 20 = 80.
    item.SetColorIndex(false, 3, false);
    item.SetColorIndex(true, 999, false);  // outside the palette
    EXPECT_EQ(Element(item, 100, true), "<FORM " + Id2(item) +
                                            "X=\"0\" Y=\"80\" CX=\"30\" CY=\"15\" BKC=\"#563412\" "
                                            "FGC=\"#0\" />");

    // Extreme edges of a hostile record give the true differences.
    item.SetItemRect(CRect(INT_MIN, INT_MAX, INT_MAX, INT_MIN));
    XmlOut out(&Palette);
    item.WriteXml(out, 0, false);
    EXPECT_NE(Str(out.Data())
                  .find("X=\"-2147483648\" Y=\"-2147483647\" CX=\"4294967295\" "
                        "CY=\"4294967295\" "),
              std::string::npos);
}

TEST_F(ItemXmlTest, DynamicsGoIntoOneTransformElement) {
    CSkvItem item(&ctx);
    item.SetItemRect(CRect(0, 10, 10, 0));
    auto first = std::make_unique<XmlDynamic>(&ctx);
    first->tag = 1;
    auto second = std::make_unique<XmlDynamic>(&ctx);
    second->tag = 2;
    // The item takes ownership, so the local pointers are empty afterwards and must not be used
    // again.
    item.AddDynamic(std::move(first));
    item.AddDynamic(std::move(second));
    // The element is asked for without normalising, yet VAL is 1.5: WriteXmlChildren has no such
    // parameter and the dynamics are always given true. Their attributes follow one another in the
    // order of adding.
    EXPECT_EQ(Element(item, 50, false),
              "<FORM " + Id2(item) +
                  "X=\"0\" Y=\"40\" CX=\"10\" CY=\"10\" BKC=\"#0\" FGC=\"#0\" > "
                  "<TRSF TAG=\"1\" PH=\"50\" VAL=\"1.500000\" TAG=\"2\" PH=\"50\" "
                  "VAL=\"1.500000\" /> </FORM> ");
}

TEST_F(ItemXmlTest, ChannelBoundForm) {
    CCtl form(&ctx);
    form.SetItemRect(CRect(10, 20, 4, 5));
    form.SetName(QStringLiteral("Pump & \"valve\""));  // a name is not an attribute
    // Of the four binding values, 17 comes out as CH and 4 as ATTR. The id and the mask are set
    // separately below.
    form.SetBinding({3, 17, 4, 0}, false);
    form.SetItemId(42);
    form.SetMask(0x00F0);
    // SV is written just for a form that is hidden at the start. The mask is printed in lower case
    // hex without a number sign, unlike the colours.
    form.SetShowAtStart(false);
    EXPECT_EQ(Element(form, 100, true),
              "<FORM " + Id2(form) +
                  "X=\"4\" Y=\"80\" CX=\"6\" CY=\"15\" BKC=\"#0\" FGC=\"#0\" SV=\"0\" CH=\"17\" "
                  "ATTR=\"4\" ID=\"42\" MASK=\"f0\" />");

    // Shown, unbound and without a mask: no SV, channel 65535, no MASK.
    form.SetShowAtStart(true);
    // A missing channel is still written, as 65535, whereas a missing mask drops its attribute
    // altogether. ATTR keeps the 4 from the binding, since changing the channel does not touch it.
    form.SetChannel(CCtl::kNoChannel);
    form.SetMask(CCtl::kNoMask);
    XmlOut out(&Palette);
    form.WriteXml(out, 100, true);
    EXPECT_EQ(Str(out.Data()), Id2(form) +
                                   "X=\"4\" Y=\"80\" CX=\"6\" CY=\"15\" BKC=\"#0\" FGC=\"#0\" "
                                   "CH=\"65535\" ATTR=\"4\" ID=\"42\" ");
}

TEST_F(ItemXmlTest, CommandsFollowTheDynamics) {
    CCtl form(&ctx);
    form.SetItemRect(CRect(0, 10, 10, 0));
    form.SetItemId(7);
    form.SetChannel(1);
    // The rectangle and id stay the same throughout, so the three checks below share this start
    // and differ in what follows it. Y is 10 - 10 = 0.
    const std::string head =
        "<FORM " + Id2(form) + "X=\"0\" Y=\"0\" CX=\"10\" CY=\"10\" BKC=\"#0\" FGC=\"#0\" ";

    // An empty list counts as no commands.
    form.SetCommands(std::make_unique<XmlCommandList>());
    EXPECT_EQ(Element(form, 10, false), head + "CH=\"1\" ATTR=\"0\" ID=\"7\" />");

    auto commands = std::make_unique<XmlCommandList>();
    commands->flags = 5;
    commands->accessMask = 15;
    // Deliberately not in ascending order, so that sorting the commands on output would be
    // noticed.
    commands->commands = {33, 25};
    form.SetCommands(std::move(commands));
    EXPECT_EQ(Element(form, 10, false),
              head +
                  "CH=\"1\" ATTR=\"0\" ID=\"7\" ACCS=\"15\" ACTA=\"5\" > "
                  "<CMD T=\"33\" OF=\"7\" /> <CMD T=\"25\" OF=\"7\" /> </FORM> ");

    auto dynamic = std::make_unique<XmlDynamic>(&ctx);
    dynamic->tag = 9;
    // Added after the commands, yet its TRSF element must come before the CMD elements: the order
    // of the children is fixed and does not depend on the order of the calls.
    form.AddDynamic(std::move(dynamic));
    EXPECT_EQ(Element(form, 10, false),
              head +
                  "CH=\"1\" ATTR=\"0\" ID=\"7\" ACCS=\"15\" ACTA=\"5\" > "
                  "<TRSF TAG=\"9\" PH=\"10\" VAL=\"1.500000\" /> "
                  "<CMD T=\"33\" OF=\"7\" /> <CMD T=\"25\" OF=\"7\" /> </FORM> ");
}

TEST_F(ItemXmlTest, NumbersIgnoreTheUserLocale) {
    // Copied into a string because the buffer that setlocale returns may be overwritten by the
    // next call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // An assertion, since without a locale that uses a decimal comma the test would pass without
    // proving anything.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing: scripts/setup generates it";

    CCtl form(&ctx);
    form.SetItemRect(CRect(-1000, 2000, 1000, 0));
    auto dynamic = std::make_unique<XmlDynamic>(&ctx);
    dynamic->tag = 1234567;
    form.AddDynamic(std::move(dynamic));
    const std::string xml = Element(form, 3000, false);
    // Restored after the text is built and before the checks, so the German locale covers just the
    // writing and does not leak into other tests.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_NE(xml.find("X=\"-1000\" Y=\"1000\" CX=\"2000\" CY=\"2000\" "), std::string::npos);
    // Under the German locale plain printf would write 1,500000 here.
    EXPECT_NE(xml.find("TAG=\"1234567\" PH=\"3000\" VAL=\"1.500000\" "), std::string::npos);
}

}  // namespace

// ----- the stream -----

namespace {

// The attribute lets the compiler check the arguments against the format. It stands on a separate
// declaration because GCC does not accept it in this place on a definition.
std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[512];
    // Longer results are cut at 511 characters, so each expected piece must stay below that. The
    // call also follows the current locale, which is why the German check further down compares
    // with a fixed text.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

TEST(XmlOutTest, PrintfWritesWhatPrintfWritesInTheCLocale) {
    const std::string longName(100, 'n');
    const std::string longLiteral = "ABCDEFGHIJKLMNOPQRSTUVWXYZ %d";
    // Each case twice: the second call meets the format taken apart.
    for (int pass = 0; pass < 2; ++pass) {
        XmlOut out;
        std::string expected;
// Hands the same arguments to the stream and to printf. They are evaluated twice, so they must
// have no side effects, and the macro brings its own semicolons.
#define SKV_CASE(...)                       \
    out.Printf(__VA_ARGS__);                \
    expected += Printed(__VA_ARGS__);
        SKV_CASE("%s=\"%d\" ", "ID2", -42)
        SKV_CASE("%s=\"%d\" ", "ID2", INT_MIN)
        SKV_CASE("%s=\"%u\" %s=\"%x\" %s=\"#%X\" ", "U", 4294967295u, "M", 0xF0u, "C", 0xFFu)
        SKV_CASE("X=\"%lld\" Y=\"%lld\" ", LLONG_MIN, LLONG_MAX)
        SKV_CASE("%lu %llx %hd %c%c", 7ul, 0xABCDEFull, 3, 'o', 'k')
        SKV_CASE("100%% %s", "done")
        SKV_CASE("<%s %s=\"%s\" />", "A", "NAME", longName.c_str())
        SKV_CASE(longLiteral.c_str(), 5)
        // Conversions the stream does not format itself go to printf whole.
        SKV_CASE("%s=\"%f\" %s=\"%5d\" %s=\"%.2f\"", "VMIN", 0.5, "W", 7, "R", 1.0 / 3)
        SKV_CASE("%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", 1, 2, 3, 4, 5, 6, 7, 8,
                 9, 10, 11, 12, 13, 14, 15, 16, 17, 18)
#undef SKV_CASE
        EXPECT_EQ(Str(out.Data()), expected);
    }
    // A format in writable memory whose text changes under one pointer.
    char format[16];
    std::snprintf(format, sizeof format, "%s", "a=%d ");
    XmlOut out;
    out.Printf(format, 1);
    // If the parsed format were remembered by address alone, the second call would reuse the old
    // text and write "a=255 " instead of "bb=ff;".
    std::snprintf(format, sizeof format, "%s", "bb=%x;");
    out.Printf(format, 255);
    EXPECT_EQ(Str(out.Data()), "a=1 bb=ff;");
    // The C locale whatever the user's.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup makes the locale";
    XmlOut german;
    german.Printf("%s=\"%f\" %s=\"%d\"", "V", 2.5, "N", 1000);
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(Str(german.Data()), "V=\"2.500000\" N=\"1000\"");
}

TEST(XmlOutTest, TypedAttributesWriteWhatPrintfWrites) {
    XmlOut out;
    std::string expected;
    // The values cover zero, a change in the number of digits, negative numbers and both ends of
    // the range. LLONG_MIN matters most, as it has no positive counterpart to negate into.
    for (long long v : {0LL, 7LL, -1LL, 10LL, 255LL, (long long)INT_MIN, (long long)INT_MAX,
                        LLONG_MIN, LLONG_MAX}) {
        out.Attr("CX", v);
        expected += Printed("%s=\"%lld\" ", "CX", v);
    }
    // 0xF and 0x10 lie on either side of a digit boundary, which shows that no leading zeros are
    // written.
    for (unsigned v : {0u, 0xFu, 0x10u, 0xFFu, 0xABCDEFu, 0x1000000u, 0xFFFFFFFFu}) {
        out.HexAttr("BKC", v);
        expected += Printed("%s=\"#%X\" ", "BKC", v);
    }
    out.Literal("/>");
    expected += "/>";
    EXPECT_EQ(Str(out.Data()), expected);

    // A palette table answers as the lookup does, 0 past its end.
    const COLORREF colors[] = {0x123456, 0xFF};
    // The lookup returns a value that is not in the table, so an answer taken from it by mistake
    // would show. Index 2 must give 0 and not 0xBAD.
    XmlOut table([](uint16_t) -> COLORREF { return 0xBAD; });
    table.SetPaletteTable(colors, 2);
    EXPECT_EQ(table.PaletteRgb(0), 0x123456u);
    EXPECT_EQ(table.PaletteRgb(1), 0xFFu);
    EXPECT_EQ(table.PaletteRgb(2), 0u);
}

TEST(XmlOutTest, ASinkTakesTheTextInPiecesAndAFailureStopsIt) {
    XmlOut out;
    std::string taken;
    int calls = 0;
    bool accept = true;
    // The locals are captured by reference, so clearing accept later makes the same sink refuse
    // without installing a new one.
    out.SetSink(
        [&](const char* data, size_t size) {
            ++calls;
            taken.append(data, size);
            return accept;
        },
        64);
    std::string all;
    for (int i = 0; i < 100; ++i) {
        out.Printf("%s%d=\"%d\" ", "X", i, i * 7);
        all += Printed("%s%d=\"%d\" ", "X", i, i * 7);
    }
    out.Raw("/>");
    all += "/>";
    // The loop and the end make 975 bytes, which at a limit of 64 must be handed over in more than
    // ten pieces.
    EXPECT_GT(calls, 10);
    // What stays behind is less than the limit plus one short write, so the buffer does not grow
    // with the length of the document.
    EXPECT_LT(out.Data().size(), 80);
    // The last piece is below the limit and reaches the sink just through this call. Without it
    // the end of the text would be missing from the comparison.
    EXPECT_TRUE(out.Flush());
    EXPECT_EQ(taken, all);
    EXPECT_TRUE(out.Data().isEmpty());
    // Once the sink refuses, nothing more is handed to it.
    accept = false;
    // A hundred bytes exceed the limit at once, so the sink is called and refuses during this
    // write.
    out.Raw(std::string(100, 'x').c_str());
    // The count is taken after the refusal. Neither the next write, though again over the limit,
    // nor Flush may raise it, and Flush has to report the earlier failure.
    const int refused = calls;
    out.Raw(std::string(100, 'y').c_str());
    EXPECT_FALSE(out.Flush());
    EXPECT_TRUE(out.SinkFailed());
    EXPECT_EQ(calls, refused);
}

}  // namespace
