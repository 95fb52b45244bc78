// The TCP link's wire format: which frames and bodies its readers take and
// which they refuse before using any of them.

#include "suite/linkwire.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

using linkwire::FrameReader;

// Drops the spaces before decoding, so cases can show their bytes apart: "82 01 a0" gives 0x82,
// 0x01, 0xa0. fromHex skips characters that are no hex digits instead of failing, so a typing slip
// changes the body silently.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Builds the length by hand, highest byte first, so that a case can announce a length its body
// does not have. Each char cast keeps the low eight bits: 256 MiB, 0x10000000, becomes 10 00 00
// 00.
QByteArray Header(quint32 length) {
    QByteArray bytes(4, '\0');
    bytes[0] = char(length >> 24);
    bytes[1] = char(length >> 16);
    bytes[2] = char(length >> 8);
    bytes[3] = char(length);
    return bytes;
}

// A device whose data comes in pieces, as a socket's does.
struct Stream {
    Stream() { device.open(QIODevice::ReadOnly); }
    // Appends to the buffer behind the device, which leaves the read position where it was; the
    // next read goes on with the new bytes.
    void Add(const QByteArray& bytes) { device.buffer().append(bytes); }
    QBuffer device;
};

}  // namespace

TEST(LinkWire, ABodyRoundTripsItsKindCallAndArguments) {
    const QByteArray body =
        (linkwire::Writer(7, 42) << int64_t(-5) << uint32_t(0xFFFFFFFF) << QByteArray("\0ab", 3)
                                 << QStringLiteral("Ü€"))
            .Body();
    const std::optional<linkwire::Message> m = linkwire::Parse(body);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, 7);
    EXPECT_EQ(m->call, 42);
    ASSERT_EQ(m->Count(), 4u);
    int32_t negative = 0;
    uint32_t big = 0;
    QByteArray bytes;
    QString text;
    EXPECT_TRUE(m->Int(0, &negative));
    EXPECT_EQ(negative, -5);
    EXPECT_TRUE(m->Int(1, &big));
    EXPECT_EQ(big, 0xFFFFFFFFu);
    EXPECT_TRUE(m->BytesOfSize(2, 3, &bytes));
    EXPECT_EQ(bytes, QByteArray("\0ab", 3));
    // The limit counts characters, not encoded bytes: the two here take 2 + 3 = 5 bytes in UTF-8
    // and still pass a limit of 2.
    EXPECT_TRUE(m->Text(3, 2, &text));
    EXPECT_EQ(text, QStringLiteral("Ü€"));

    // Each argument only as what it is, in its range.
    uint8_t small = 0;
    uint32_t unsignedValue = 0;
    // 0xFFFFFFFF is over a uint8_t's 255, -5 is below an unsigned type's 0, argument 2 is bytes,
    // and with four arguments index 4 is past the last one.
    EXPECT_FALSE(m->Int(1, &small));
    EXPECT_FALSE(m->Int(0, &unsignedValue));
    EXPECT_FALSE(m->Int(2, &negative));
    EXPECT_FALSE(m->Int(4, &negative));
    EXPECT_FALSE(m->Bytes(3, 100, &bytes));
    EXPECT_FALSE(m->Bytes(2, 2, &bytes));
    EXPECT_FALSE(m->BytesOfSize(2, 4, &bytes));
    EXPECT_FALSE(m->Text(0, 100, &text));
    EXPECT_FALSE(m->Text(3, 1, &text));
}

TEST(LinkWire, BodiesThatBreakARuleAreRefused) {
    const QByteArray good = (linkwire::Writer(1, 2) << int64_t(3)).Body();
    ASSERT_TRUE(linkwire::Parse(good));
    // The bodies are CBOR. 0x83 opens an array of three: kind 1, call 2 and one argument. 0x8d
    // opens one of 13 items; 5a 00 01 00 00 announces 65536 bytes where two follow; 3b 80 and
    // seven zero bytes stand for -1 - 2^63, one below what int64_t holds.
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"empty", QByteArray()},
        {"no array", Hex("01")},
        {"no items", Hex("80")},
        {"one item", Hex("81 01")},
        {"too many items", Hex("8d 01 01 01 01 01 01 01 01 01 01 01 01 01")},
        {"array of unknown length", Hex("9f 01 02 ff")},
        {"a map", Hex("82 01 a0")},
        {"a nested array", Hex("83 01 02 81 01")},
        {"a tag", Hex("83 01 02 c1 01")},
        {"a float", Hex("83 01 02 f9 3c 00")},
        {"a simple value", Hex("83 01 02 f5")},
        {"null", Hex("83 01 02 f6")},
        {"an integer beyond 63 bits", Hex("83 01 02 1b ff ff ff ff ff ff ff ff")},
        {"a negative beyond 63 bits", Hex("83 01 02 3b 80 00 00 00 00 00 00 00")},
        {"a negative kind", Hex("82 20 01")},
        {"a text kind", Hex("82 61 61 01")},
        {"bytes in chunks", Hex("83 01 02 5f 41 61 ff")},
        {"bytes longer than the body", Hex("83 01 02 5a 00 01 00 00 61 62")},
        {"text that is no UTF-8", Hex("83 01 02 62 c3 28")},
        {"a byte after the array", good + '\0'},
        {"the array cut short", good.chopped(1)},
        {"an overlong text",
         (linkwire::Writer(1, 2) << QString(linkwire::kMaxTextLength + 1, u'a')).Body()},
    };
    for (const auto& c : cases) EXPECT_FALSE(linkwire::Parse(c.body)) << c.what;
    // The extremes that fit are taken.
    const std::optional<linkwire::Message> lowest =
        linkwire::Parse(Hex("83 01 02 3b 7f ff ff ff ff ff ff ff"));
    // The encoded number is -1 - (2^63 - 1), which is exactly INT64_MIN.
    ASSERT_TRUE(lowest);
    int64_t value = 0;
    EXPECT_TRUE(lowest->Int(0, INT64_MIN, INT64_MAX, &value));
    EXPECT_EQ(value, INT64_MIN);
    // Each of these characters takes three bytes in UTF-8, so a text of three times kMaxTextLength
    // bytes passes.
    EXPECT_TRUE(linkwire::Parse(
        (linkwire::Writer(1, 2) << QString(linkwire::kMaxTextLength, u'\u20AC')).Body()));
}

TEST(LinkWire, FramesAreTakenWholeAndOversizedLengthsRefusedUnread) {
    const QByteArray body = linkwire::Writer(1, 2).Body();
    // The limit covers the body without its 4-byte header, so 64 passes with 68 bytes consumed. A
    // refused length costs just the header; an incomplete frame has its bytes taken as they come,
    // 4 + 9 = 13 for the short body.
    const struct {
        const char* what;
        QByteArray stream;
        qsizetype limit;
        FrameReader::Status status;
        qsizetype consumed;  // bytes taken off the stream
    } cases[] = {
        {"a whole frame", linkwire::Framed(body), 64, FrameReader::Status::Complete,
         body.size() + 4},
        {"a frame of exactly the limit", Header(64) + QByteArray(64, 'x'), 64,
         FrameReader::Status::Complete, 68},
        {"a length of 0", Header(0) + body, 64, FrameReader::Status::Bad, 4},
        {"one byte over the limit", Header(65) + QByteArray(65, 'x'), 64, FrameReader::Status::Bad,
         4},
        {"256 MiB announced", Header(256u << 20) + QByteArray(1000, 'x'), linkwire::kMaxReplyFrame,
         FrameReader::Status::Bad, 4},
        {"half a header", Header(10).left(2), 64, FrameReader::Status::Incomplete, 2},
        {"a body cut short", Header(10) + QByteArray(9, 'x'), 64, FrameReader::Status::Incomplete,
         13},
    };
    for (const auto& c : cases) {
        Stream s;
        s.Add(c.stream);
        // A reader keeps a half-read frame between calls, so each case needs a new one.
        FrameReader reader(c.limit);
        QByteArray got;
        EXPECT_EQ(reader.Read(s.device, &got), c.status) << c.what;
        EXPECT_EQ(s.device.pos(), c.consumed) << c.what;
        if (c.status == FrameReader::Status::Complete) {
            EXPECT_EQ(got, c.stream.mid(4)) << c.what;
        }
    }
}

TEST(LinkWire, FramesComeThroughInAnyPiecesAndOneAtATime) {
    // 300 bytes push the length past 255, so two bytes of the header are in use.
    const QByteArray first = (linkwire::Writer(1, 1) << QByteArray(300, 'a')).Body();
    const QByteArray second = (linkwire::Writer(1, 2) << int64_t(9)).Body();
    const QByteArray stream = linkwire::Framed(first) + linkwire::Framed(second);
    Stream s;
    FrameReader reader(1024);
    std::vector<QByteArray> frames;
    for (char byte : stream) {
        s.Add(QByteArray(1, byte));
        QByteArray got;
        const FrameReader::Status status = reader.Read(s.device, &got);
        ASSERT_NE(status, FrameReader::Status::Bad);
        if (status == FrameReader::Status::Complete) frames.push_back(got);
        // A single header byte already counts as being in a frame; a completed frame leaves the
        // reader ready for the next.
        EXPECT_EQ(reader.InFrame(), status == FrameReader::Status::Incomplete);
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], first);
    EXPECT_EQ(frames[1], second);

    // Two frames at once: the reader stops after the first.
    Stream both;
    both.Add(stream);
    FrameReader again(1024);
    QByteArray got;
    ASSERT_EQ(again.Read(both.device, &got), FrameReader::Status::Complete);
    EXPECT_EQ(got, first);
    // What is left is the whole second frame, its header included.
    EXPECT_EQ(both.device.bytesAvailable(), stream.size() - first.size() - 4);
}
