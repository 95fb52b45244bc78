#include "platform/io/recordstrings.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

using namespace Qt::StringLiterals;

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

RecordFormat Ansi(const char* codePage = CodePage::kDefaultName) {
    RecordFormat f;
    f.encoding = FileEncoding::Ansi;
    f.codePage = CodePage(codePage);
    return f;
}

RecordFormat Utf16() {
    RecordFormat f;
    f.encoding = FileEncoding::Utf16;
    return f;
}

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

struct CountedWrite {
    const char* name;
    RecordFormat format;
    QString text;
    bool countNul;
    bool shortPrefix;
    int charCount;
    const char* hex;
};

TEST(RecordStrings, WriteCountedString) {
    const CountedWrite cases[] = {
        // Form name: prefix = length, length + 1 characters.
        {"name ansi", Ansi(), "AB", false, true, 3, "0200 414200"},
        {"name utf16", Utf16(), "AB", false, true, 3, "0200 410042000000"},
        {"name cyrillic ansi", Ansi(), u"Пр"_s, false, true, 3, "0200 cff000"},
        {"name cyrillic utf16", Utf16(), u"Пр"_s, false, true, 3, "0200 1f0440040000"},
        // Free form name: u32 prefix = length + 1, as many characters.
        {"u32 ansi", Ansi(), "AB", true, false, -1, "03000000 414200"},
        {"u32 utf16", Utf16(), "AB", true, false, -1, "03000000 410042000000"},
        // The prefix counts bytes of the code page, not characters.
        {"gbk bytes", Ansi("GBK"), u"中a"_s, false, true, 4, "0300 d6d06100"},
        {"empty name", Ansi(), "", false, true, 1, "0000 00"},
        {"empty utf16", Utf16(), "", true, true, -1, "0100 0000"},
        // More characters than the text: zeros, never bytes from beyond it.
        {"padded ansi", Ansi(), "A", false, true, 4, "0100 41000000"},
        {"padded utf16", Utf16(), "A", false, true, 3, "0100 410000000000"},
        // Fewer characters than the text: the text is cut, prefix unchanged.
        {"cut ansi", Ansi(), "ABCD", false, true, 2, "0400 4142"},
        {"cut gbk", Ansi("GBK"), u"中文"_s, false, true, 3, "0400 d6d000"},
        {"no nul stored", Ansi(), "AB", false, true, -1, "0200 4142"},
        // Form name: the prefix counts the stored text, its NUL follows.
        {"name gbk", Ansi("GBK"), u"中a"_s, false, true, kCountedTextAndNul, "0300 d6d06100"},
        {"name beyond the BMP ansi", Ansi(), u"a\U0001F600"_s, false, true, kCountedTextAndNul,
         "0200 613f00"},
        {"name beyond the BMP utf16", Utf16(), u"a\U0001F600"_s, false, true, kCountedTextAndNul,
         "0300 61003dd800de0000"},
        {"name gbk utf16", Utf16(), u"中文"_s, false, true, kCountedTextAndNul,
         "0200 2d4e87650000"},
        {"empty name", Ansi(), "", false, true, kCountedTextAndNul, "0000 00"},
    };
    for (const CountedWrite& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryWriter w(c.format);
        WriteCountedString(w, c.text, c.countNul, c.shortPrefix, c.charCount);
        EXPECT_EQ(w.Data().toHex(), Hex(c.hex).toHex());
    }
}

struct CountedRead {
    const char* name;
    RecordFormat format;
    const char* hex;  // followed by a sentinel byte 0x5A in the stream
    int capacity;
    bool countNul;
    bool shortPrefix;
    QString text;
    bool result;
};

TEST(RecordStrings, ReadCountedStringConsumesTheWholeString) {
    const CountedRead cases[] = {
        {"name ansi", Ansi(), "0200 414200", 0, true, true, "AB", true},
        {"name utf16", Utf16(), "0200 410042000000", 0, true, true, "AB", true},
        {"cyrillic", Ansi(), "0300 cff0e800", 0, true, true, u"При"_s, true},
        {"prefix 0 reads the NUL", Ansi(), "0000 00", 0, true, true, "", true},
        {"prefix 0 reads the NUL utf16", Utf16(), "0000 0000", 0, true, true, "", true},
        {"u32 low 16 bits", Ansi(), "02000100 4142", 0, false, false, "AB", true},
        {"missing terminator", Ansi(), "0300 616263", 0, false, true, "abc", true},
        {"missing terminator utf16", Utf16(), "0200 61006200", 0, false, true, "ab", true},
        {"text ends at the NUL", Ansi(), "0400 6100ffff", 0, false, true, "a", true},
        // A UTF-16 name whose prefix counts the bytes of a multibyte code page.
        {"name utf16, prefix in bytes", Utf16(), "0400 2d4e8765 0000 0000 0000", 0, true, true,
         u"中文"_s, true},
        // Free form name with a capacity of 20 (NUL included).
        {"fits", Ansi(), "04000000 61626300", 20, false, false, "abc", true},
        {"exactly fills", Ansi(), "0400 61626300", 4, false, true, "abc", true},
        {"exactly fills utf16", Utf16(), "0300 610062000000", 3, false, true, "ab", true},
        {"no room for the NUL", Ansi(), "0400 6162636400", 4, true, true, "abc", false},
        {"over-long", Ansi(), "0600 616263646500", 4, false, true, "abc", false},
        {"over-long utf16", Utf16(), "0400 6100620063000000", 3, false, true, "ab", false},
        {"over-long keeps pairs", Utf16(), "0400 61003dd800de0000", 3, false, true, "a", false},
        {"over-long gbk", Ansi("GBK"), "0700 d6d0cec4d7d600", 4, false, true, u"中"_s, false},
        {"prefix above capacity", Ansi(), "0600 610000000000", 4, false, true, "a", false},
    };
    for (const CountedRead& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryReader r(Hex(c.hex) + "\x5A", "strings.bin", c.format);
        QString text = "previous";
        EXPECT_EQ(ReadCountedString(r, text, c.capacity, c.countNul, c.shortPrefix), c.result);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(r.U8(), 0x5A) << "the stream is out of step";
    }
}

TEST(RecordStrings, EmptyCountWithoutCapacityGivesNoText) {
    BinaryReader r(Hex("0000"), "f", Ansi());
    QString text = "previous";
    EXPECT_TRUE(ReadCountedString(r, text, 0, false, true));
    EXPECT_TRUE(text.isNull());
    EXPECT_TRUE(r.AtEnd());
}

TEST(RecordStrings, SeventyNineCharacterNameInUtf16) {
    const QString name(79, QChar(u'Ж'));
    BinaryWriter w(Utf16());
    WriteCountedString(w, name, false, true, kCountedTextAndNul);
    ASSERT_EQ(w.Data().size(), 2 + 160);
    EXPECT_EQ(w.Data().left(2).toHex(), QByteArray("4f00"));
    EXPECT_EQ(w.Data().mid(2, 2).toHex(), QByteArray("1604"));
    EXPECT_EQ(w.Data().right(2).toHex(), QByteArray("0000"));

    BinaryReader r(w.Data(), "f", Utf16());
    QString back;
    EXPECT_TRUE(ReadCountedString(r, back, 0, true, true));
    EXPECT_EQ(back, name);
    EXPECT_TRUE(r.AtEnd());

    // The same name in ANSI mode takes one byte a character.
    BinaryWriter a(Ansi());
    WriteCountedString(a, name, false, true, kCountedTextAndNul);
    EXPECT_EQ(a.Data().size(), 2 + 80);
}

// A name counted in bytes of the code page reads back in step, whatever its
// characters take: two bytes in GBK, a surrogate pair beyond the BMP.
TEST(RecordStrings, NamesReadBackInEveryCodePageAndEncoding) {
    const QString names[] = {u"中文名"_s, u"x\U0001F600y"_s, u"\U0001F600"_s, u"Ж中a"_s};
    RecordFormat gbkUtf16 = Utf16();
    gbkUtf16.codePage = CodePage("GBK");
    for (const RecordFormat& format : {Ansi("GBK"), Ansi(), Utf16(), gbkUtf16}) {
        ASSERT_TRUE(format.codePage.IsValid());
        for (const QString& name : names) {
            SCOPED_TRACE(testing::Message()
                         << (format.IsUtf16() ? "utf16 " : "ansi ")
                         << format.codePage.Name().toStdString() << " " << name.toStdString());
            BinaryWriter w(format);
            WriteCountedString(w, name, false, true, kCountedTextAndNul);
            w.U8(0x5A);

            // u16 prefix = the length in stored units, then length + 1 units.
            QByteArray units;
            if (format.IsUtf16()) {
                for (QChar c : name) {
                    units += char(c.unicode() & 0xFF);
                    units += char(c.unicode() >> 8);
                }
            } else {
                units = format.codePage.Encode(name);
            }
            const int length = int(units.size()) / (format.IsUtf16() ? 2 : 1);
            BinaryWriter expected(format);
            expected.U16(uint16_t(length));
            expected.Bytes(units);
            expected.Zeros(format.IsUtf16() ? 2 : 1);
            expected.U8(0x5A);
            EXPECT_EQ(w.Data().toHex(' '), expected.Data().toHex(' '));

            BinaryReader r(w.Data(), "f", format);
            QString back;
            EXPECT_TRUE(ReadCountedString(r, back, 0, true, true));
            EXPECT_EQ(back, format.IsUtf16() ? name : format.codePage.Decode(units));
            EXPECT_EQ(r.U8(), 0x5A) << "the stream is out of step";
        }
    }
}

TEST(RecordStrings, UnicodeTextSurvivesUtf16Mode) {
    // Text the ANSI code page cannot hold is kept in UTF-16 mode.
    const QString text = u"Ж中\U0001F600"_s;
    BinaryWriter w(Utf16());
    WriteCountedString(w, text, true, false);
    WriteFixedString(w, text, 28);
    BinaryReader r(w.Data(), "f", Utf16());
    QString back;
    EXPECT_TRUE(ReadCountedString(r, back, 0, false, false));
    EXPECT_EQ(back, text);
    EXPECT_EQ(ReadFixedString(r, 28), text);
    EXPECT_TRUE(r.AtEnd());
}

TEST(RecordStrings, RepeatedTextsShareTheirCharactersWhileAScopeLives) {
    // Many distinct texts, so that hashes meet in a slot, each twice and
    // read back as written; then pairs of the same text read one after the
    // other, which share one copy in a scope and never outside one. Text
    // that the code page converts (Cyrillic in windows-1251) and text with
    // an ESC, which a stateful page would shift on, are decoded as always.
    QStringList texts;
    for (int i = 0; i < 600; ++i) texts << QStringLiteral("Pump %1 pressure").arg(i);
    texts << "Pump 7 pressurE" << u"A\x1B"_s << texts;
    struct Pair {
        QString text;
        bool sharedUtf16, sharedAnsi;
    };
    const Pair pairs[] = {
        {"Pump 7 pressure", true, true}, {"x", true, true},
        {QString(64, u'x'), true, true}, {QString(65, u'x'), false, false},  // too long to keep
        {u"Насос"_s, true, false},       {u"A\x1B"_s, true, false}};
    for (const RecordFormat& format : {Utf16(), Ansi()}) {
        SCOPED_TRACE(format.IsUtf16() ? "utf16" : "ansi");
        BinaryWriter w(format);
        for (const QString& t : texts) WriteCountedString(w, t, true, false);
        for (const Pair& p : pairs)
            for (int k = 0; k < 2; ++k) WriteCountedString(w, p.text, true, false);
        for (const bool scoped : {true, false}) {
            SCOPED_TRACE(scoped ? "in a scope" : "without a scope");
            std::optional<SharedTexts::Scope> scope;
            if (scoped) scope.emplace();
            BinaryReader r(w.Data(), "f", format);
            QString back;
            for (const QString& t : texts) {
                ASSERT_TRUE(ReadCountedString(r, back, 0, false, false));
                ASSERT_EQ(back, t);
            }
            for (const Pair& p : pairs) {
                QString one, two;
                ASSERT_TRUE(ReadCountedString(r, one, 0, false, false));
                ASSERT_TRUE(ReadCountedString(r, two, 0, false, false));
                EXPECT_EQ(one, p.text);
                EXPECT_EQ(two, p.text);
                const bool shared = format.IsUtf16() ? p.sharedUtf16 : p.sharedAnsi;
                EXPECT_EQ(one.constData() == two.constData(), scoped && shared)
                    << p.text.toStdString();
            }
            EXPECT_TRUE(r.AtEnd());
        }
    }
}

TEST(RecordStrings, CountsBeyondTheDataThrowPromptly) {
    struct Hostile {
        const char* name;
        RecordFormat format;
        const char* hex;
        bool countNul;
        bool shortPrefix;
    };
    const Hostile cases[] = {
        {"u32 prefix of all ones", Ansi(), "ffffffff 000000000000", false, false},
        {"u32 prefix of all ones utf16", Utf16(), "ffffffff 000000000000", true, false},
        {"u16 prefix of all ones", Ansi(), "ffff 0000", true, true},
        {"one byte short", Ansi(), "0400 616263", false, true},
        {"NUL missing after the count", Ansi(), "0300 616263", true, true},
        {"half a code unit", Utf16(), "0200 610062", false, true},
        {"short prefix", Ansi(), "04", false, true},
        {"short u32 prefix", Ansi(), "040000", false, false},
        {"empty", Utf16(), "", true, true},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryReader r(Hex(c.hex), "hostile.dbg", c.format);
        QString text;
        EXPECT_THROW(ReadCountedString(r, text, 0, c.countNul, c.shortPrefix), ReadError);
        BinaryReader capped(Hex(c.hex), "hostile.dbg", c.format);
        EXPECT_THROW(ReadCountedString(capped, text, 20, c.countNul, c.shortPrefix), ReadError);
    }
    BinaryReader r(Hex("0400"), "f", Utf16());
    EXPECT_THROW(ReadFixedString(r, 28), ReadError);
}

struct FixedCase {
    const char* name;
    RecordFormat format;
    QString text;
    int n;
    const char* hex;
    QString readBack;
};

TEST(RecordStrings, FixedStrings) {
    const FixedCase cases[] = {
        {"short", Ansi(), "a", 4, "61000000", "a"},
        {"exactly fills", Ansi(), "abc", 4, "61626300", "abc"},
        {"over-long is cut so the NUL fits", Ansi(), "abcdef", 4, "61626300", "abc"},
        {"utf16 short", Utf16(), "a", 3, "610000000000", "a"},
        {"utf16 exactly fills", Utf16(), "ab", 3, "610062000000", "ab"},
        {"utf16 over-long", Utf16(), "abcd", 3, "610062000000", "ab"},
        {"utf16 keeps pairs whole", Utf16(), u"a\U0001F600"_s, 3, "610000000000", "a"},
        {"cyrillic", Ansi(), u"Привет"_s, 8, "cff0e8e2e5f20000", u"Привет"_s},
        {"gbk never splits a character", Ansi("GBK"), u"中文"_s, 4, "d6d00000", u"中"_s},
        {"gbk exactly fills", Ansi("GBK"), u"中文"_s, 5, "d6d0cec400", u"中文"_s},
        {"empty", Utf16(), "", 2, "00000000", ""},
        {"zero length", Ansi(), "abc", 0, "", ""},
    };
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryWriter w(c.format);
        WriteFixedString(w, c.text, c.n);
        EXPECT_EQ(w.Data().toHex(), Hex(c.hex).toHex());
        BinaryReader r(w.Data(), "f", c.format);
        EXPECT_EQ(ReadFixedString(r, c.n), c.readBack);
        EXPECT_TRUE(r.AtEnd());
    }
}

TEST(RecordStrings, FixedStringWithoutNulReadsAllCharacters) {
    BinaryReader a(Hex("61626364 5a"), "f", Ansi());
    EXPECT_EQ(ReadFixedString(a, 4), "abcd");
    EXPECT_EQ(a.U8(), 0x5A);
    BinaryReader u(Hex("6100620063006400 5a"), "f", Utf16());
    EXPECT_EQ(ReadFixedString(u, 4), "abcd");
    EXPECT_EQ(u.U8(), 0x5A);
    // Bytes after the NUL are ignored.
    BinaryReader g(Hex("6100ffee"), "f", Ansi());
    EXPECT_EQ(ReadFixedString(g, 4), "a");
}

TEST(RecordStrings, ChannelTextOf28) {
    BinaryWriter a(Ansi());
    WriteFixedString(a, QString(40, 'x'), 28);
    EXPECT_EQ(a.Data(), QByteArray(27, 'x') + QByteArray(1, '\0'));
    BinaryWriter u(Utf16());
    WriteFixedString(u, u"Ток"_s, 28);
    ASSERT_EQ(u.Data().size(), 56);
    EXPECT_EQ(u.Data().left(8).toHex(), QByteArray("22043e043a040000"));
    EXPECT_EQ(u.Data().mid(8), QByteArray(48, '\0'));
}

LOGFONT SampleFont(const QString& face) {
    LOGFONT f;
    f.lfHeight = -13;
    f.lfWidth = 0x01020304;
    f.lfEscapement = 900;
    f.lfOrientation = -900;
    f.lfWeight = FW_BOLD;
    f.lfItalic = 1;
    f.lfUnderline = 2;
    f.lfStrikeOut = 3;
    f.lfCharSet = RUSSIAN_CHARSET;
    f.lfOutPrecision = OUT_TT_PRECIS;
    f.lfClipPrecision = 5;
    f.lfQuality = 6;
    f.lfPitchAndFamily = 0x22;
    f.SetFaceName(face);
    return f;
}

const QByteArray kSampleHead = Hex("f3ffffff 04030201 84030000 7cfcffff bc020000 010203cc04050622");

TEST(RecordStrings, LogFontLayouts) {
    const LOGFONT font = SampleFont(u"Тахома"_s);
    ASSERT_EQ(kSampleHead.size(), kLogFontHeadSize);

    BinaryWriter a(Ansi());
    WriteLogFont(a, font);
    ASSERT_EQ(a.Data().size(), kLogFontASize);
    EXPECT_EQ(a.Data().left(28).toHex(), kSampleHead.toHex());
    EXPECT_EQ(a.Data().mid(28).toHex(), (Hex("d2e0f5eeece0") + QByteArray(26, '\0')).toHex());

    BinaryWriter u(Utf16());
    WriteLogFont(u, font);
    ASSERT_EQ(u.Data().size(), kLogFontWSize);
    EXPECT_EQ(u.Data().left(28).toHex(), kSampleHead.toHex());
    EXPECT_EQ(u.Data().mid(28, 14).toHex(), QByteArray("2204300445043e043c0430040000"));
    EXPECT_EQ(u.Data().mid(42), QByteArray(50, '\0'));

    BinaryReader ra(a.Data(), "f", Ansi());
    EXPECT_EQ(ReadLogFont(ra), font);
    BinaryReader ru(u.Data(), "f", Utf16());
    EXPECT_EQ(ReadLogFont(ru), font);
}

TEST(RecordStrings, LogFontFaceIsCutTo31Characters) {
    LOGFONT font = SampleFont("");
    for (int i = 0; i < LF_FACESIZE; ++i) font.lfFaceName[i] = u'F';  // no NUL at all
    for (const RecordFormat& format : {Ansi(), Utf16()}) {
        BinaryWriter w(format);
        WriteLogFont(w, font);
        EXPECT_EQ(w.Data().at(w.Data().size() - 1), '\0');
        BinaryReader r(w.Data(), "f", format);
        EXPECT_EQ(ReadLogFont(r).FaceName(), QString(31, 'F'));
    }
    // A stored face without its NUL is read and cut.
    QByteArray bytes = kSampleHead + QByteArray(32, 'G');
    BinaryReader r(bytes, "f", Ansi());
    EXPECT_EQ(ReadLogFont(r).FaceName(), QString(31, 'G'));
}

// The face goes straight between the record and the font, cut as a fixed
// string of 32 is cut: at most 31 units, never half a surrogate pair.
TEST(RecordStrings, LogFontFaceIsTheFixedStringOfItsName) {
    const char16_t high = 0xD83D, low = 0xDE00;
    std::vector<std::vector<char16_t>> faces = {
        {}, {u'A'}, std::vector<char16_t>(31, u'F'), std::vector<char16_t>(32, u'F')};
    std::vector<char16_t> pairAtEnd(30, u'P');
    pairAtEnd.push_back(high);
    pairAtEnd.push_back(low);
    faces.push_back(pairAtEnd);  // 32 units: the pair cannot be kept whole
    std::vector<char16_t> loneHigh(30, u'L');
    loneHigh.push_back(high);  // 31 units and the NUL: kept as it is
    faces.push_back(loneHigh);
    std::vector<char16_t> pairInside(29, u'I');
    pairInside.push_back(high);
    pairInside.push_back(low);
    faces.push_back(pairInside);
    for (const std::vector<char16_t>& units : faces) {
        const QString face(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
        LOGFONT font = SampleFont("");
        std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), char16_t(0));
        std::copy(units.begin(), units.end(), font.lfFaceName);
        BinaryWriter w(Utf16());
        WriteLogFont(w, font);
        BinaryWriter expected(Utf16());
        WriteFixedString(expected, font.FaceName(), LF_FACESIZE);
        EXPECT_EQ(w.Data().mid(28).toHex(), expected.Data().toHex()) << units.size();

        // Stored as they stand, read as the face name's setter keeps them.
        BinaryWriter stored(Utf16());
        stored.Bytes(kSampleHead);
        for (int i = 0; i < LF_FACESIZE; ++i)
            stored.U16(i < int(units.size()) ? units[size_t(i)] : char16_t(0));
        BinaryReader r(stored.Data(), "f", Utf16());
        LOGFONT want;
        BinaryReader again(stored.Data().mid(28), "f", Utf16());
        want.SetFaceName(ReadFixedString(again, LF_FACESIZE));
        EXPECT_EQ(ReadLogFont(r).FaceName(), want.FaceName()) << units.size();
    }
}

TEST(RecordStrings, FontRecordLayouts) {
    FontRecord record;
    record.font = SampleFont("Arial");
    record.justification = 0x0102;
    record.color = 0x0E0F;

    struct Layout {
        RecordFormat format;
        int logFontSize;
    };
    for (const Layout& l : {Layout{Ansi(), 60}, Layout{Utf16(), 92}}) {
        SCOPED_TRACE(l.logFontSize);
        BinaryWriter w(l.format);
        WriteFontRecord(w, record);
        ASSERT_EQ(w.Data().size(), l.logFontSize + 4);
        EXPECT_EQ(w.Data().mid(l.logFontSize).toHex(), QByteArray("02010000"));

        BinaryWriter x(l.format);
        WriteFontRecordEx(x, record);
        ASSERT_EQ(x.Data().size(), l.logFontSize + 8);
        EXPECT_EQ(x.Data().left(28).toHex(), kSampleHead.toHex());
        EXPECT_EQ(x.Data().mid(l.logFontSize).toHex(), QByteArray("020100000f0e0000"));

        BinaryReader r(w.Data(), "f", l.format);
        FontRecord plain = ReadFontRecord(r);
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(plain.font, record.font);
        EXPECT_EQ(plain.justification, record.justification);
        EXPECT_EQ(plain.color, 0);

        BinaryReader rx(x.Data(), "f", l.format);
        EXPECT_EQ(ReadFontRecordEx(rx), record);
        EXPECT_TRUE(rx.AtEnd());
    }
}

TEST(RecordStrings, TruncatedFontRecordsFailAtTheirStart) {
    FontRecord record;
    record.font = SampleFont("Arial");
    for (const RecordFormat& format : {Ansi(), Utf16()}) {
        BinaryWriter w(format);
        w.U16(0xBEEF);
        WriteFontRecordEx(w, record);
        for (int cut : {1, 4, 40}) {
            SCOPED_TRACE(cut);
            const QByteArray shortData = w.Data().left(w.Data().size() - cut);
            BinaryReader r(shortData, "alarms.dbg", format);
            r.U16();
            try {
                ReadFontRecordEx(r);
                ADD_FAILURE() << "no ReadError";
            } catch (const ReadError& e) {
                EXPECT_EQ(e.Position(), 2);
                EXPECT_EQ(e.File(), "alarms.dbg");
            }
        }
        BinaryReader r(w.Data().left(2 + 10), "f", format);
        r.U16();
        EXPECT_THROW(ReadLogFont(r), ReadError);
        EXPECT_EQ(r.Pos(), 2);
    }
}

TEST(RecordStrings, LowestBitIndex) {
    const std::pair<uint16_t, int> cases[] = {
        {0x0F00, 8},  {0xFFFF, 0}, {0x0000, 0}, {0x0001, 0},
        {0x8000, 15}, {0x00F0, 4}, {0xFFFE, 1}, {0x0300, 8},
    };
    for (auto [mask, index] : cases) EXPECT_EQ(LowestBitIndex(mask), index) << std::hex << mask;
}

}  // namespace
