/*
 * Turns messages into framed CBOR and back. On the way in, FrameReader collects one
 * length-prefixed body from a device, Parse turns it into a Message, and the typed getters check
 * each argument as it is fetched. On the way out, Writer gathers the items, Body encodes them and
 * Framed puts the length in front. The only state kept between calls is the frame in progress in
 * FrameReader.
 */
#include "suite/linkwire.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QIODevice>
#include <QtEndian>

namespace linkwire {

namespace {

// A string's declared length, checked against what is left of the body and
// against the limit for its kind before any of it is read.
bool StringFits(const QCborStreamReader& reader, qsizetype bodySize, qsizetype limit) {
    if (!reader.isLengthKnown()) return false;
    const quint64 length = reader.length();
    // The sign is tested before the cast below, since a negative rest would become a huge unsigned
    // number and let every length through.
    const qint64 left = bodySize - reader.currentOffset();
    return left >= 0 && length <= quint64(left) && length <= quint64(limit);
}

}  // namespace

std::optional<Message> Parse(QByteArrayView body) {
    if (body.isEmpty()) return std::nullopt;
    QCborStreamReader reader(reinterpret_cast<const quint8*>(body.data()), body.size());
    if (!reader.isArray() || !reader.isLengthKnown()) return std::nullopt;
    const quint64 count = reader.length();
    // Checked before the reserve, so a count announced by the peer cannot make it allocate more
    // than kMaxItems entries.
    if (count < 2 || count > kMaxItems) return std::nullopt;
    if (!reader.enterContainer()) return std::nullopt;
    std::vector<Value> items;
    items.reserve(size_t(count));
    for (quint64 i = 0; i < count; ++i) {
        if (!reader.hasNext()) return std::nullopt;
        // Integers need an explicit next() to move on; the string cases move on by reading until
        // EndOfString.
        switch (reader.type()) {
            case QCborStreamReader::UnsignedInteger: {
                const quint64 v = reader.toUnsignedInteger();
                if (v > quint64(INT64_MAX)) return std::nullopt;
                items.emplace_back(int64_t(v));
                if (!reader.next()) return std::nullopt;
                break;
            }
            case QCborStreamReader::NegativeInteger: {
                // The value is minus the magnitude.
                const quint64 magnitude = quint64(reader.toNegativeInteger());
                // Qt gives 0 for -2^64, whose magnitude does not fit 64 bits. The largest
                // magnitude allowed is 2^63, which is INT64_MIN.
                if (magnitude == 0 || magnitude > quint64(INT64_MAX) + 1) return std::nullopt;
                // Negated as unsigned, where wrapping is defined: 5 becomes 2^64 - 5, which
                // converts to -5, and 2^63 converts to INT64_MIN without a signed overflow.
                items.emplace_back(int64_t(0 - magnitude));
                if (!reader.next()) return std::nullopt;
                break;
            }
            case QCborStreamReader::ByteArray: {
                if (!StringFits(reader, body.size(), body.size())) return std::nullopt;
                QByteArray bytes;
                auto r = reader.readByteArray();
                for (; r.status == QCborStreamReader::Ok; r = reader.readByteArray())
                    bytes += r.data;
                if (r.status != QCborStreamReader::EndOfString) return std::nullopt;
                items.emplace_back(std::move(bytes));
                break;
            }
            case QCborStreamReader::String: {
                // UTF-8 takes at most 3 bytes per UTF-16 unit.
                if (!StringFits(reader, body.size(), kMaxTextLength * 3)) return std::nullopt;
                QString text;
                auto r = reader.readString();
                for (; r.status == QCborStreamReader::Ok; r = reader.readString()) text += r.data;
                // The byte limit checked first is only an upper bound: 12288 bytes may be 4096
                // three-byte characters, which pass, or 12288 ASCII letters, which are refused
                // here.
                if (r.status != QCborStreamReader::EndOfString || text.size() > kMaxTextLength)
                    return std::nullopt;
                items.emplace_back(std::move(text));
                break;
            }
            default:
                return std::nullopt;
        }
        if (reader.lastError() != QCborError::NoError) return std::nullopt;
    }
    if (reader.hasNext() || !reader.leaveContainer()) return std::nullopt;
    // The offset must be the end of the body, so bytes after the array are refused even if they
    // are valid CBOR.
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != body.size())
        return std::nullopt;

    Message message;
    const auto* kind = std::get_if<int64_t>(&items[0]);
    const auto* call = std::get_if<int64_t>(&items[1]);
    // Only the sign is checked; whether the kind is a known one is left to the caller.
    if (!kind || !call || *kind < 0 || *call < 0) return std::nullopt;
    message.kind = *kind;
    message.call = *call;
    message.args.assign(std::make_move_iterator(items.begin() + 2),
                        std::make_move_iterator(items.end()));
    return message;
}

// Both bounds are inclusive, and *out is left untouched on failure, as in Bytes and Text.
bool Message::Int(size_t index, int64_t min, int64_t max, int64_t* out) const {
    if (index >= args.size()) return false;
    const auto* v = std::get_if<int64_t>(&args[index]);
    if (!v || *v < min || *v > max) return false;
    *out = *v;
    return true;
}

bool Message::Bytes(size_t index, qsizetype maxSize, QByteArray* out) const {
    if (index >= args.size()) return false;
    const auto* v = std::get_if<QByteArray>(&args[index]);
    if (!v || v->size() > maxSize) return false;
    *out = *v;
    return true;
}

bool Message::BytesOfSize(size_t index, qsizetype size, QByteArray* out) const {
    // Bytes refuses longer strings and the comparison shorter ones. A shorter one has already been
    // copied to *out by then, so *out counts only when the result is true.
    return Bytes(index, size, out) && out->size() == size;
}

bool Message::Text(size_t index, qsizetype maxLength, QString* out) const {
    if (index >= args.size()) return false;
    const auto* v = std::get_if<QString>(&args[index]);
    if (!v || v->size() > maxLength) return false;
    *out = *v;
    return true;
}

QByteArray Writer::Body() const {
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    // The constructor has put kind and call first, so the array has at least the two items Parse
    // demands. The upper limits are not applied here; the peer's Parse refuses a message beyond
    // them.
    writer.startArray(quint64(m_items.size()));
    for (const Value& item : m_items) {
        if (const auto* i = std::get_if<int64_t>(&item))
            writer.append(qint64(*i));
        else if (const auto* b = std::get_if<QByteArray>(&item))
            writer.appendByteString(b->constData(), b->size());
        else
            writer.append(std::get<QString>(item));
    }
    writer.endArray();
    return bytes;
}

QByteArray Writer::Frame() const {
    return Framed(Body());
}

QByteArray Framed(const QByteArray& body) {
    QByteArray frame(kHeaderSize, Qt::Uninitialized);
    // A body of 300 bytes gets the header 00 00 01 2C.
    qToBigEndian(quint32(body.size()), frame.data());
    frame += body;
    return frame;
}

// Never waits: it takes what the device has, keeps its place in the members and returns. One call
// yields at most one frame, so after Complete the caller has to call again for frames already
// waiting.
FrameReader::Status FrameReader::Read(QIODevice& device, QByteArray* body) {
    if (m_length < 0) {
        // Only what has come: a closed device reads as nothing more.
        const qint64 want = qMin<qint64>(kHeaderSize - m_have, device.bytesAvailable());
        if (want <= 0) return Status::Incomplete;
        const qint64 got = device.read(m_header + m_have, want);
        if (got < 0) return Status::Bad;
        m_have += got;
        // Even the header may come in pieces; m_have says where the next one goes.
        if (m_have < kHeaderSize) return Status::Incomplete;
        const quint32 length = qFromBigEndian<quint32>(m_header);
        // Refused before a byte of the body is kept.
        if (length == 0 || qint64(length) > qint64(m_maxBody)) return Status::Bad;
        // From here on m_length is no longer negative, so later calls skip the header and go on
        // with the body.
        m_length = qsizetype(length);
        m_body.clear();
    }
    // What has come, never more than the frame lacks: the body grows with
    // the bytes received, not with the length announced.
    const qint64 want = qMin<qint64>(m_length - m_body.size(), device.bytesAvailable());
    if (want > 0) {
        const QByteArray chunk = device.read(want);
        m_body += chunk;
        // With a length of 10 and 6 bytes received, m_have is 4 + 6 = 10 and the next call asks
        // for at most 4 more.
        m_have += chunk.size();
    }
    if (m_body.size() < m_length) return Status::Incomplete;
    *body = std::move(m_body);
    // A moved-from array has no promised content, so it is replaced; with m_have and m_length
    // reset too, the next call starts at a header and InFrame is false.
    m_body = QByteArray();
    m_have = 0;
    m_length = -1;
    return Status::Complete;
}

}  // namespace linkwire
