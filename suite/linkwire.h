#pragma once
// The wire format of the Channel Base Server's TCP link, read the same way on
// both sides: nothing that comes off the network is used before it has
// passed these checks.
//
// A frame is a 4-byte big-endian length and that many bytes of body. The
// length is checked before any of the body is kept: 0, or more than the
// reader's limit (kMaxRequestFrame for what the server reads,
// kMaxReplyFrame for what the client reads), ends the link.
//
// The body is one CBOR array of 2 to kMaxItems items, each an integer that
// fits 64 signed bits, a byte string or a UTF-8 text string, all of known
// length; nothing may follow the array. Maps, tags, floats, nested arrays,
// simple values and strings in chunks of unknown length are refused. The
// first item is the message kind, the second the call's number (0 where the
// message answers no call), the rest the arguments; each side checks the
// count and the type and range of every argument before it uses one.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

class QIODevice;

namespace linkwire {

// The port the server listens on when none is named.
constexpr uint16_t kDefaultPort = 17345;
// The version in the server's hello.
constexpr int64_t kVersion = 2;

// Frame limits: a request is small (the largest is a channel table of
// kMaxSlots entries); a frame from the server holds at most a whole channel
// list of kMaxRecords records, or the user messages.
constexpr qsizetype kMaxRequestFrame = 128 * 1024;
constexpr qsizetype kMaxReplyFrame = 8 * 1024 * 1024;
constexpr size_t kMaxItems = 12;
constexpr qsizetype kHeaderSize = 4;

// Limits of one call.
constexpr size_t kMaxSlots = 4096;
constexpr size_t kMaxRecords = 65536;
constexpr qsizetype kMaxTextLength = 4096;  // UTF-16 units of a text
constexpr qsizetype kTokenSize = 16;
constexpr qsizetype kNonceSize = 16;
constexpr qsizetype kProofSize = 32;
// The longest text of a user message (its record holds it with a NUL).
constexpr size_t kMaxUserMessageText = 45;

// What a client asks.
enum class Op : uint16_t {
    StartCalculation = 1,
    StopCalculation,
    ReadValues,
    LoadChannelBase,
    WriteValue,
    ReadValue,
    ReadChannelText,
    WriteChannelComment,
    GetResultNames,
    GetState,
    GetObjectRecord,
    GetChannelCount,
    GetChannelRecords,
    GetObjects,
    GetObjectChannels,
    GetAttributes,
    GetObjectName,
    GetChannelById,
    GetAttributeName,
    FindChannels,
    Login,
    Relogin,
    Logout,
    GetSessionOperator,
    ExchangeBlock,
    GetUserMessages,
    AcknowledgeUserMessage,
    // Proves the connection is the owning editor's (the control key's proof
    // over the hello's nonce).
    Owner,
    // Operations 8, 12 and 13 of the object-channel interface.
    Operation8,
    Operation12,
    Operation13,
    Last = Operation13,
};

// What the server sends: its hello once at the start (version, nonce,
// whether the link is encrypted), replies (the call's number, the result,
// the out-values) and the calculation's ticks.
enum class Kind : uint16_t {
    Hello = 0x100,
    Reply = 0x101,
    Tick = 0x102,
};

using Value = std::variant<int64_t, QByteArray, QString>;

struct Message {
    int64_t kind = 0;
    int64_t call = 0;
    std::vector<Value> args;

    size_t Count() const { return args.size(); }
    // Each false when the argument is missing, of another type or out of range.
    bool Int(size_t index, int64_t min, int64_t max, int64_t* out) const;
    template <class T>
    bool Int(size_t index, T* out) const {
        static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
        int64_t v = 0;
        const int64_t max = std::is_unsigned_v<T> && sizeof(T) == 8
                                ? INT64_MAX
                                : int64_t(std::numeric_limits<T>::max());
        if (!Int(index, int64_t(std::numeric_limits<T>::min()), max, &v)) return false;
        *out = T(v);
        return true;
    }
    bool Bytes(size_t index, qsizetype maxSize, QByteArray* out) const;
    // Exactly size bytes.
    bool BytesOfSize(size_t index, qsizetype size, QByteArray* out) const;
    bool Text(size_t index, qsizetype maxLength, QString* out) const;
};

// The message of a body; nullopt when the body breaks any rule above.
std::optional<Message> Parse(QByteArrayView body);

// Builds the body of a message.
class Writer {
public:
    Writer(int64_t kind, int64_t call) {
        m_items.emplace_back(kind);
        m_items.emplace_back(call);
    }
    template <class T>
    Writer& operator<<(T value) requires std::is_integral_v<T> {
        m_items.emplace_back(int64_t(value));
        return *this;
    }
    Writer& operator<<(const QByteArray& bytes) {
        m_items.emplace_back(bytes);
        return *this;
    }
    Writer& operator<<(const QString& text) {
        m_items.emplace_back(text);
        return *this;
    }
    int64_t MessageKind() const { return std::get<int64_t>(m_items[0]); }
    int64_t Call() const { return std::get<int64_t>(m_items[1]); }
    QByteArray Body() const;
    // The body with its length in front.
    QByteArray Frame() const;

private:
    std::vector<Value> m_items;
};

// A body with its length in front.
QByteArray Framed(const QByteArray& body);

// Takes frames off a stream, reading only what the frame in progress still
// lacks, so that it never holds more than one frame of at most its limit.
class FrameReader {
public:
    enum class Status {
        Incomplete,  // more bytes are needed
        Complete,    // *body holds the next frame's body
        Bad,         // a length of 0 or beyond the limit: the stream is unusable
    };

    explicit FrameReader(qsizetype maxBody) : m_maxBody(maxBody) {}
    Status Read(QIODevice& device, QByteArray* body);
    // Part of a frame has come and the rest has not.
    bool InFrame() const { return m_have > 0; }

private:
    qsizetype m_maxBody;
    char m_header[kHeaderSize] = {};
    qsizetype m_have = 0;  // header and body bytes of the frame in progress
    qsizetype m_length = -1;
    QByteArray m_body;
};

// The bytes of records of a fixed layout.
template <class T>
QByteArray RecordBytes(const T* records, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    return QByteArray(reinterpret_cast<const char*>(records), qsizetype(count * sizeof(T)));
}

// Records from their bytes; false when the size is no whole number of
// records or more than max.
template <class T>
bool ParseRecords(const QByteArray& bytes, std::vector<T>* out, size_t max = kMaxRecords) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (bytes.size() % qsizetype(sizeof(T)) != 0) return false;
    const size_t count = size_t(bytes.size()) / sizeof(T);
    if (count > max) return false;
    out->resize(count);
    if (count) std::memcpy(out->data(), bytes.constData(), count * sizeof(T));
    return true;
}

// Exactly one record.
template <class T>
bool ParseRecord(const QByteArray& bytes, T* out) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (bytes.size() != qsizetype(sizeof(T))) return false;
    std::memcpy(out, bytes.constData(), sizeof(T));
    return true;
}

}  // namespace linkwire
