#include <gtest/gtest.h>

#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "platform/io/codepage.h"

using namespace Qt::StringLiterals;

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

TEST(BinaryIo, EveryWidthRoundTripsLittleEndian) {
    BinaryWriter w;
    w.U8(0x81);
    w.I8(-2);
    w.U16(0x1234);
    w.I16(-2);
    w.U32(0x89ABCDEF);
    w.I32(-100000);
    w.F32(1.5f);
    w.F64(-2.25);
    w.Bytes("xy");
    w.Zeros(2);
    EXPECT_EQ(w.Data().toHex(), QByteArray("81fe"
                                           "3412"
                                           "feff"
                                           "efcdab89"
                                           "6079feff"
                                           "0000c03f"
                                           "00000000000002c0"
                                           "7879"
                                           "0000"));

    BinaryReader r(w.Data(), "numbers.bin");
    EXPECT_EQ(r.U8(), 0x81);
    EXPECT_EQ(r.I8(), -2);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.I16(), -2);
    EXPECT_EQ(r.U32(), 0x89ABCDEFu);
    EXPECT_EQ(r.I32(), -100000);
    EXPECT_EQ(r.F32(), 1.5f);
    EXPECT_EQ(r.F64(), -2.25);
    EXPECT_EQ(r.Bytes(2), QByteArray("xy"));
    r.Skip(2);
    EXPECT_TRUE(r.AtEnd());
}

TEST(BinaryIo, ExtremeValuesRoundTrip) {
    BinaryWriter w;
    w.I32(std::numeric_limits<int32_t>::min());
    w.U32(std::numeric_limits<uint32_t>::max());
    w.F64(std::numeric_limits<double>::denorm_min());
    w.F32(std::numeric_limits<float>::quiet_NaN());
    BinaryReader r(w.Data(), "x");
    EXPECT_EQ(r.I32(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(r.U32(), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(r.F64(), std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(std::isnan(r.F32()));
}

struct ShortRead {
    const char* what;
    int available;  // bytes in the buffer, all readable before the read fails
    std::function<void(BinaryReader&)> read;
};

TEST(BinaryIo, ShortReadsThrowWithFileAndPosition) {
    const ShortRead cases[] = {
        {"U8", 0, [](BinaryReader& r) { r.U8(); }},
        {"U16", 1, [](BinaryReader& r) { r.U16(); }},
        {"U32", 3, [](BinaryReader& r) { r.U32(); }},
        {"F32", 3, [](BinaryReader& r) { r.F32(); }},
        {"F64", 7, [](BinaryReader& r) { r.F64(); }},
        {"Bytes", 4, [](BinaryReader& r) { r.Bytes(5); }},
        {"Skip", 4, [](BinaryReader& r) { r.Skip(5); }},
        {"negative Bytes", 4, [](BinaryReader& r) { r.Bytes(-1); }},
        {"Sub", 4, [](BinaryReader& r) { r.Sub(5); }},
        {"Seek", 4, [](BinaryReader& r) { r.Seek(7); }},
    };
    for (const ShortRead& c : cases) {
        SCOPED_TRACE(c.what);
        // Two header bytes are read first, so the failing read starts at 2.
        BinaryReader r(QByteArray(2 + c.available, '\x01'), "screens/main.dbg");
        r.U16();
        try {
            c.read(r);
            ADD_FAILURE() << "no ReadError";
        } catch (const ReadError& e) {
            EXPECT_EQ(e.File(), "screens/main.dbg");
            EXPECT_EQ(e.Position(), 2);
            EXPECT_TRUE(e.Message().startsWith("screens/main.dbg: ")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().endsWith(" at offset 2")) << e.Message().toStdString();
            EXPECT_EQ(QString::fromStdString(e.what()), e.Message());
        }
        EXPECT_EQ(r.Pos(), 2) << "a failed read must not move the reader";
    }
}

TEST(BinaryIo, PercentSignsInTheFileNameStayLiteral) {
    BinaryReader r(QByteArray(), "a%1b%2.dbg");
    try {
        r.U8();
        FAIL();
    } catch (const ReadError& e) {
        EXPECT_TRUE(e.Message().startsWith("a%1b%2.dbg: ")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(" at offset 0")) << e.Message().toStdString();
    }
}

TEST(BinaryIo, SubReaderIsBoundedAndReportsAbsolutePositions) {
    BinaryReader r(Hex("00112233445566778899"), "f");
    r.Skip(2);
    BinaryReader sub = r.Sub(4);
    EXPECT_EQ(r.Pos(), 6);
    EXPECT_EQ(sub.Pos(), 2);
    EXPECT_EQ(sub.End(), 6);
    EXPECT_EQ(sub.Remaining(), 4);
    EXPECT_EQ(sub.Name(), "f");
    EXPECT_EQ(sub.U16(), 0x3322);

    BinaryReader inner = sub.Sub(1);
    EXPECT_EQ(inner.U8(), 0x44);
    try {
        inner.U8();
        FAIL();
    } catch (const ReadError& e) {
        EXPECT_EQ(e.Position(), 5);
    }

    EXPECT_EQ(sub.U8(), 0x55);
    EXPECT_TRUE(sub.AtEnd());
    try {
        sub.U8();
        FAIL();
    } catch (const ReadError& e) {
        EXPECT_EQ(e.Position(), 6);
    }
    // Nor can it seek out of its bounds, before or after.
    EXPECT_THROW(sub.Seek(1), ReadError);
    EXPECT_THROW(sub.Seek(7), ReadError);
    sub.Seek(2);
    EXPECT_EQ(sub.U8(), 0x22);
    // The parent goes on after the sub-reader's bytes.
    EXPECT_EQ(r.U8(), 0x66);
}

TEST(BinaryIo, CheckCountAgainstRemainingBytes) {
    BinaryReader r(QByteArray(12, '\0'), "f");
    r.Skip(2);  // 10 left
    EXPECT_EQ(r.CheckCount(5, 2, "points"), 5u);
    EXPECT_EQ(r.CheckCount(10, 0, "bytes"), 10u);
    EXPECT_EQ(r.CheckCount(0, 100, "items"), 0u);
    EXPECT_THROW(r.CheckCount(6, 2, "points"), ReadError);
    EXPECT_THROW(r.CheckCount(0xFFFFFFFFull, 1, "items"), ReadError);
    EXPECT_THROW(r.CheckCount(~0ull, 8, "items"), ReadError);
    try {
        r.CheckCount(3, 4, "commands");
        FAIL();
    } catch (const ReadError& e) {
        EXPECT_EQ(e.Position(), 2);
        EXPECT_TRUE(e.What().contains("commands")) << e.What().toStdString();
    }
}

TEST(BinaryIo, WriterPatchesAndRefusesBadLengths) {
    BinaryWriter w;
    w.U32(0);
    w.U16(0);
    w.PatchU32(0, 0x01020304);
    w.PatchU16(4, 0xA0B0);
    EXPECT_EQ(w.Data().toHex(), QByteArray("04030201b0a0"));
    EXPECT_THROW(w.PatchU16(5, 1), std::out_of_range);
    EXPECT_THROW(w.PatchU32(3, 1), std::out_of_range);
    EXPECT_THROW(w.PatchU32(-1, 1), std::out_of_range);

    // A negative length must not be taken as "up to the NUL".
    w.Write("abc", -1);
    w.Zeros(-3);
    EXPECT_EQ(w.Pos(), 6);
    EXPECT_EQ(w.Take().size(), 6);
    EXPECT_EQ(w.Pos(), 0);
}

// A writer with a sink hands its bytes on a piece at a time at the ends of
// records: the pieces make what a writer without one writes, positions go
// on counting from the start, and a patch or truncation reaches only the
// bytes not handed on yet. A sink that failed gets nothing more.
TEST(BinaryIo, WriterHandsOnWholeRecords) {
    QByteArray out;
    int calls = 0;
    bool accept = true;
    BinaryWriter w;
    w.SetSink(
        [&](const char* data, qint64 size) {
            ++calls;
            out.append(data, size);
            return accept;
        },
        8);
    BinaryWriter plain;
    for (BinaryWriter* each : {&w, &plain}) {
        for (uint32_t record = 0; record < 5; ++record) {
            const qint64 at = each->Pos();
            each->U32(0);
            each->U16(uint16_t(record));
            each->PatchU32(at, record * 0x01010101u);
            each->U8(0xEE);
            each->Truncate(each->Pos() - 1);
            each->HandOn();
        }
    }
    EXPECT_EQ(w.Pos(), 30);
    EXPECT_EQ(calls, 2);  // every second record fills a piece
    EXPECT_THROW(w.PatchU16(22, 1), std::out_of_range);
    w.Truncate(10);  // handed on already: nothing happens
    EXPECT_EQ(w.Pos(), 30);
    EXPECT_TRUE(w.HandOnAll());
    EXPECT_EQ(out.toHex(), plain.Data().toHex());

    accept = false;
    w.U32(1), w.U32(2);
    EXPECT_FALSE(w.HandOnAll());
    w.U32(3), w.U32(4);
    EXPECT_FALSE(w.HandOnAll());
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(w.Pos(), 46);
}

// The writer grows one buffer in place: bytes handed out earlier must stay
// as they were when it writes on or patches what it wrote.
TEST(BinaryIo, WriterKeepsBytesItHandedOut) {
    BinaryWriter w;
    w.U16(0x1122);
    const QByteArray first = w.Data();
    for (int i = 0; i < 5000; ++i) w.U8(uint8_t(i));  // grows past the first buffer
    w.PatchU16(0, 0x3344);
    const QByteArray second = w.Data();
    w.PatchU16(2, 0x5566);
    w.Bytes(QByteArrayView("xy", 2));
    EXPECT_EQ(first.toHex(), QByteArray("2211"));
    ASSERT_EQ(second.size(), 5002);
    EXPECT_EQ(uint8_t(second[0]), 0x44);
    EXPECT_EQ(uint8_t(second[2]), 0x00);
    EXPECT_EQ(uint8_t(second[5001]), uint8_t(4999));
    const QByteArray all = w.Take();
    ASSERT_EQ(all.size(), 5004);
    EXPECT_EQ(all.left(4).toHex(), QByteArray("44336655"));
    EXPECT_EQ(all.right(3), QByteArray("\x87xy", 3));
}

// A window narrows the reader itself as a sub-reader would, and leaves it
// after the window's bytes however the window ends.
TEST(BinaryIo, WindowIsBoundedAndLeavesTheReaderAfterIt) {
    BinaryReader r(Hex("00112233445566778899"), "f");
    r.Skip(2);
    {
        const BinaryReader::Window window(r, 4);
        EXPECT_EQ(r.Remaining(), 4);
        EXPECT_EQ(r.U16(), 0x3322);
        EXPECT_THROW(r.Seek(1), ReadError);
        EXPECT_THROW(r.Skip(3), ReadError);
        r.Seek(2);
    }
    EXPECT_EQ(r.Pos(), 6);
    EXPECT_EQ(r.End(), 10);
    try {
        const BinaryReader::Window window(r, 2);
        r.U32();
        FAIL();
    } catch (const ReadError& e) {
        EXPECT_EQ(e.Position(), 6);
    }
    EXPECT_EQ(r.U8(), 0x88);
    EXPECT_THROW(BinaryReader::Window(r, 2), ReadError);
    EXPECT_EQ(r.Pos(), 9);
}

// Bytes dropped are not read again: a seek back to them is a read error.
TEST(BinaryIo, DroppedBytesCannotBeReadAgain) {
    BinaryReader r(Hex("00112233445566778899"), "f");
    r.Skip(4);
    r.DropBefore(3);
    EXPECT_THROW(r.Seek(2), ReadError);
    r.Seek(3);
    EXPECT_EQ(r.U8(), 0x33);
    // Never past what was read.
    r.DropBefore(100);
    EXPECT_EQ(r.Pos(), 4);
    EXPECT_THROW(r.Seek(3), ReadError);
}

namespace {

// Bytes handed out as a file would, counting what was asked for; it can
// end early or fail at an offset.
class MemorySource : public BinaryReader::Source {
public:
    explicit MemorySource(QByteArray bytes) : m_bytes(std::move(bytes)), m_endsAt(m_bytes.size()) {}
    qint64 ReadAt(qint64 offset, char* dst, qint64 n) override {
        if (offset >= m_failsAt) return -1;
        const qint64 got =
            std::max<qint64>(0, std::min({n, m_endsAt - offset, m_failsAt - offset}));
        std::memcpy(dst, m_bytes.constData() + offset, size_t(got));
        m_given += got;
        return got;
    }
    QString ErrorText() const override { return QStringLiteral("disk gone"); }

    QByteArray m_bytes;
    qint64 m_endsAt;
    qint64 m_failsAt = std::numeric_limits<qint64>::max();
    qint64 m_given = 0;
};

QByteArray Pattern(qsizetype size) {
    QByteArray big(size, '\0');
    for (qsizetype i = 0; i < size; ++i) big[i] = char(i * 7 + i / 4096);
    return big;
}

}  // namespace

// A reader of a source reads what a reader of the whole data would, takes
// each byte from the source once when it drops what it read, and keeps
// everything from its first byte otherwise.
TEST(BinaryIo, AReaderOfASourceReadsAsAReaderOfTheWholeData) {
    const QByteArray bytes = Pattern(3 << 20);
    auto source = std::make_shared<MemorySource>(bytes);
    BinaryReader r(source, bytes.size(), "big");
    for (qsizetype at = 0; at < bytes.size(); at += 4096) {
        r.DropBefore(r.Pos());
        ASSERT_EQ(r.U8(), uint8_t(bytes[at])) << at;
        r.Skip(4095);
    }
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(source->m_given, bytes.size());

    // Nothing dropped: a seek back to the start after reading far on, a
    // sub-reader and a view read on after the reader moved past them, a
    // window and a read larger than what is read ahead at a time.
    auto again = std::make_shared<MemorySource>(bytes);
    BinaryReader whole(again, bytes.size(), "big");
    whole.Skip(100);
    BinaryReader sub = whole.Sub(1000);
    whole.Skip(700 << 10);
    const QByteArray large = whole.Bytes(1 << 20);
    EXPECT_EQ(large, bytes.mid(whole.Pos() - large.size(), large.size()));
    for (qint64 i = 0; i < 1000; ++i) ASSERT_EQ(sub.U8(), uint8_t(bytes[100 + i])) << i;
    {
        const qint64 at = whole.Pos();
        BinaryReader::Window window(whole, 600 << 10);
        whole.Skip((600 << 10) - 4);
        EXPECT_EQ(whole.U32(), BinaryReader(bytes.mid(at + (600 << 10) - 4, 4), "x").U32());
        EXPECT_THROW(whole.U8(), ReadError);
    }
    whole.Seek(0);
    EXPECT_EQ(whole.Bytes(16), bytes.left(16));
    whole.Seek(bytes.size() - 2);
    EXPECT_EQ(whole.U16(),
              uint16_t(uint8_t(bytes[bytes.size() - 2]) | uint8_t(bytes[bytes.size() - 1]) << 8));
    EXPECT_THROW(whole.U8(), ReadError);
}

// A sub-reader may be read and let go on another thread that tells its end
// through nothing else (the flag below orders no memory): the reader takes
// the buffer it read again, in place or as a spare, only once the sub-reader
// let it go, and never writes it while that thread may still read it.
TEST(BinaryIo, ABufferLetGoOnAnotherThreadIsTakenAgainOnlyAfterIt) {
    // A reader of a source holds 512 KB at a time here: the reading goes to
    // 12 KB before the end of what it holds, then on past it.
    constexpr qint64 kHeld = 512 << 10, kNear = kHeld - (12 << 10);
    const QByteArray bytes = Pattern(2 << 20);
    for (const bool asSpare : {false, true}) {
        auto source = std::make_shared<MemorySource>(bytes);
        BinaryReader r(source, bytes.size(), "big");
        r.Skip(100);
        std::optional<BinaryReader> held(r.Sub(1000));
        r.Skip(kNear - r.Pos());
        std::optional<BinaryReader> pinned;
        if (asSpare) {
            // The held buffer is set aside for a new one, which a sub-reader
            // here keeps from being taken in place.
            r.DropBefore(r.Pos());
            r.Skip(20 << 10);
            pinned.emplace(r.Sub(16));
            r.Skip(kNear + kHeld - r.Pos());
        }
        std::atomic<bool> gone{false};
        uint64_t sum = 0;
        std::thread reader([&] {
            while (!held->AtEnd()) sum += held->U8();
            held.reset();
            gone.store(true, std::memory_order_relaxed);
        });
        while (!gone.load(std::memory_order_relaxed)) std::this_thread::yield();
        r.DropBefore(r.Pos());
        r.Skip(20 << 10);
        const qint64 at = r.Pos();
        EXPECT_EQ(r.Bytes(64), bytes.mid(at, 64)) << asSpare;
        reader.join();
        uint64_t expected = 0;
        for (qsizetype i = 100; i < 1100; ++i) expected += uint8_t(bytes[i]);
        EXPECT_EQ(sum, expected) << asSpare;
        if (pinned) {
            EXPECT_EQ(pinned->Bytes(16), bytes.mid(kNear + (20 << 10), 16));
        }
    }
}

// A source that ends before the size it was given, or fails, is a read
// error at the place of the missing bytes.
TEST(BinaryIo, AShortOrFailingSourceIsAReadError) {
    const QByteArray bytes = Pattern(1 << 20);
    struct Case {
        qint64 endsAt, failsAt;
        const char* what;
    };
    for (const Case& c : {Case{700000, std::numeric_limits<qint64>::max(), "ended"},
                          Case{bytes.size(), 600000, "disk gone"}}) {
        auto source = std::make_shared<MemorySource>(bytes);
        source->m_endsAt = c.endsAt;
        source->m_failsAt = c.failsAt;
        BinaryReader r(source, bytes.size(), "cut.dbg");
        try {
            for (;;) r.Skip(1000), r.DropBefore(r.Pos());
            ADD_FAILURE() << c.what;
        } catch (const ReadError& e) {
            EXPECT_EQ(e.File(), "cut.dbg");
            EXPECT_TRUE(e.What().contains(QLatin1String(c.what))) << e.What().toStdString();
            EXPECT_EQ(e.Position(), std::min(c.endsAt, c.failsAt));
        }
    }
}

TEST(CodePage, DefaultIsWindows1251) {
    const CodePage cp;
    EXPECT_TRUE(cp.IsValid());
    EXPECT_EQ(cp.Name(), "windows-1251");
    EXPECT_EQ(cp.Encode(u"Привет, Ёж").toHex(), QByteArray("cff0e8e2e5f22c20a8e6"));
    EXPECT_EQ(cp.Decode(Hex("cff0e8e2e5f2")), u"Привет"_s);
}

TEST(CodePage, UnknownNameFallsBackToTheDefault) {
    const CodePage cp("no-such-code-page");
    EXPECT_FALSE(cp.IsValid());
    EXPECT_EQ(cp.Name(), "windows-1251");
    EXPECT_EQ(cp, CodePage());
    EXPECT_EQ(cp.Encode(u"Я").toHex(), QByteArray("df"));
}

TEST(CodePage, UnmappableCharactersBecomeOneQuestionMarkEach) {
    const CodePage cp;
    // A CJK character, an emoji (a surrogate pair) and a letter after them.
    EXPECT_EQ(cp.Encode(u"Я中\U0001F600Я"), QByteArray("\xdf??\xdf"));
    const CodePage latin("windows-1252");
    EXPECT_EQ(latin.Encode(u"café Жук"), QByteArray("caf\xe9 ???"));
}

TEST(CodePage, MultibyteCodePages) {
    const CodePage gbk("GBK");
    ASSERT_TRUE(gbk.IsValid());
    EXPECT_EQ(gbk.Encode(u"中文a").toHex(), QByteArray("d6d0cec461"));
    EXPECT_EQ(gbk.Decode(Hex("d6d0cec461")), u"中文a"_s);
}

// Each text decodes as it would alone: nothing of a cut or bad text before
// it, nor of another code page, carries over.
TEST(CodePage, DecodesEachTextOnItsOwn) {
    const CodePage gbk("GBK");
    const CodePage cyrillic;
    ASSERT_TRUE(gbk.IsValid());
    const struct {
        const CodePage* cp;
        const char* hex;
    } steps[] = {
        {&gbk, "d6d0ce"},  // ends inside a double-byte character
        {&gbk, "c461"},    // its second half alone
        {&gbk, "d6d0cec461"}, {&cyrillic, "cff0e8e2e5f2"}, {&gbk, "ff"},
        {&gbk, "d6d0"},       {&cyrillic, "98"},           {&cyrillic, "df"},
    };
    for (const auto& step : steps) {
        QStringDecoder fresh(step.cp->Name().constData(), QStringConverter::Flag::Stateless);
        const QByteArray bytes = Hex(step.hex);
        EXPECT_EQ(step.cp->Decode(bytes), QString(fresh.decode(bytes))) << step.hex;
    }
}

// ASCII text skips the converter only where the code page gives ASCII its
// own bytes: there the bytes and the text are a fresh converter's; EBCDIC
// and pages that shift on a character are left to the converter.
TEST(CodePage, AsciiTextIsWhatTheConverterMakesOfIt) {
    QString ascii;
    for (char16_t c = 0; c < 0x80; ++c)
        if (c != 0x1B && c != 0x0E && c != 0x0F) ascii += QChar(c);
    const QString texts[] = {QStringLiteral("Pump 12 \\ ~ [a] {b} | $ # +AGEA- ~{a~}"), ascii};
    struct Page {
        const char* name;
        bool ascii;
    };
    for (const Page page : {Page{"windows-1251", true}, Page{"windows-1252", true},
                            Page{"GBK", true}, Page{"ISO-2022-JP", true}, Page{"IBM037", false},
                            Page{"UTF-7", false}, Page{"HZ-GB-2312", false}}) {
        const CodePage cp{QByteArray(page.name)};
        if (!cp.IsValid()) continue;  // not in this ICU
        EXPECT_EQ(cp.IsAsciiCompatible(), page.ascii) << page.name;
        if (!page.ascii) continue;
        for (const QString& text : texts) {
            QByteArray expected;
            for (QChar c : text) {
                QStringEncoder encoder(page.name, QStringConverter::Flag::Stateless);
                expected += encoder.encode(QStringView(&c, 1));
            }
            EXPECT_EQ(cp.Encode(text), expected) << page.name << " " << text.toStdString();
            QStringDecoder decoder(page.name, QStringConverter::Flag::Stateless);
            EXPECT_EQ(cp.Decode(expected), QString(decoder.decode(expected))) << page.name;
        }
    }
    // An escape shifts ISO-2022-JP to another character set: not Latin-1.
    const CodePage jis("ISO-2022-JP");
    if (jis.IsValid()) {
        EXPECT_NE(jis.Decode("\x1b$B"), QStringLiteral("\x1b$B"));
    }
}

}  // namespace
