#include "platform/io/binaryreader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace {
// One pass over the template, so that a '%' in the file name or the text is
// never taken for a placeholder.
QString FormatReadError(const QString& file, qint64 position, const QString& what) {
    return QStringLiteral("%1: %2 at offset %3").arg(file, what, QString::number(position));
}

// Whether only this reader holds the buffer, so that it may write it. The
// last sub-reader that read it may have let it go on another thread: the
// count is loaded with acquire, so that what that thread read of it comes
// before anything written to it here (isDetached() loads it relaxed).
bool HeldAlone(QByteArray& data) {
    const QArrayData* d = data.data_ptr().d_ptr();
    return d && d->ref_.loadAcquire() == 1;
}
}  // namespace

ReadError::ReadError(QString file, qint64 position, QString what)
    : std::runtime_error(FormatReadError(file, position, what).toStdString()),
      m_file(std::move(file)),
      m_position(position),
      m_what(std::move(what)) {}

QString ReadError::Message() const {
    return FormatReadError(m_file, m_position, m_what);
}

BinaryReader::BinaryReader(QByteArray data, QString name, RecordFormat format)
    : m_data(std::move(data)),
      m_bytes(reinterpret_cast<const uint8_t*>(m_data.constData())),
      m_name(std::move(name)),
      m_format(std::move(format)),
      m_begin(0),
      m_pos(0),
      m_end(m_data.size()),
      m_avail(m_end),
      m_limit(m_end) {}

BinaryReader::BinaryReader(std::shared_ptr<Source> source, qint64 size, QString name,
                           RecordFormat format)
    : m_name(std::move(name)),
      m_format(std::move(format)),
      m_end(std::max<qint64>(size, 0)),
      m_source(std::move(source)) {}

BinaryReader::BinaryReader(QByteArray data, const uint8_t* bytes, QString name, RecordFormat format,
                           qint64 begin, qint64 end)
    : m_data(std::move(data)),
      m_bytes(bytes),
      m_name(std::move(name)),
      m_format(std::move(format)),
      m_begin(begin),
      m_pos(begin),
      m_end(end),
      m_avail(end),
      m_limit(end) {}

BinaryReader::BinaryReader(BinaryReader&& other) noexcept
    : m_data(std::move(other.m_data)),
      m_bytes(std::exchange(other.m_bytes, nullptr)),
      m_name(std::move(other.m_name)),
      m_format(std::move(other.m_format)),
      m_begin(std::exchange(other.m_begin, 0)),
      m_pos(std::exchange(other.m_pos, 0)),
      m_end(std::exchange(other.m_end, 0)),
      m_avail(std::exchange(other.m_avail, 0)),
      m_limit(std::exchange(other.m_limit, 0)),
      m_source(std::move(other.m_source)),
      m_base(std::exchange(other.m_base, 0)),
      m_spares(std::move(other.m_spares)) {}

BinaryReader& BinaryReader::operator=(BinaryReader&& other) noexcept {
    if (this == &other) return *this;
    m_data = std::move(other.m_data);
    m_bytes = std::exchange(other.m_bytes, nullptr);
    m_name = std::move(other.m_name);
    m_format = std::move(other.m_format);
    m_begin = std::exchange(other.m_begin, 0);
    m_pos = std::exchange(other.m_pos, 0);
    m_end = std::exchange(other.m_end, 0);
    m_avail = std::exchange(other.m_avail, 0);
    m_limit = std::exchange(other.m_limit, 0);
    m_source = std::move(other.m_source);
    m_base = std::exchange(other.m_base, 0);
    m_spares = std::move(other.m_spares);
    return *this;
}

void BinaryReader::NeedMore(qint64 n) {
    if (n < 0 || n > m_end - m_pos || !m_source) FailShort(n);
    Fill(m_pos + n);
}

void BinaryReader::Fill(qint64 upTo) {
    // What is read ahead at a time: few calls, and little held beside
    // what a small file makes (the buffer is two pieces, at most the file).
    constexpr qint64 kPiece = qint64(32) << 10;
    const qint64 keepFrom = m_begin;
    const qint64 readFrom = std::max(keepFrom, m_avail);
    const qint64 kept = readFrom - keepFrom;  // held already, from keepFrom
    const qint64 target = std::min(m_end, std::max(upTo, readFrom + kPiece));
    const qint64 size = target - keepFrom;
    const char* old = m_bytes ? reinterpret_cast<const char*>(m_bytes + keepFrom) : nullptr;
    if (HeldAlone(m_data) && m_data.size() >= size) {
        // Only this reader holds the buffer: what is kept moves to its start.
        if (kept > 0) std::memmove(m_data.data(), old, size_t(kept));
    } else {
        // A sub-reader still reads the old buffer, or it is too small: a
        // spare that no sub-reader reads any more, else a new one.
        QByteArray next;
        for (auto it = m_spares.begin(); it != m_spares.end(); ++it) {
            if (HeldAlone(*it) && it->size() >= size) {
                next = std::move(*it);
                m_spares.erase(it);
                break;
            }
        }
        if (next.isNull())
            next = QByteArray(qsizetype(std::max(size, std::min(2 * kPiece, m_end - keepFrom))),
                              Qt::Uninitialized);
        if (kept > 0) std::memcpy(next.data(), old, size_t(kept));
        if (!m_data.isNull() && !m_data.isDetached() && m_source) {
            constexpr size_t kMaxSpares = 2;
            if (m_spares.size() >= kMaxSpares) m_spares.erase(m_spares.begin());
            m_spares.push_back(std::move(m_data));
        }
        m_data = std::move(next);
    }
    char* const buffer = m_data.data();
    qint64 got = kept;
    while (keepFrom + got < upTo) {
        const qint64 want = std::min<qint64>(m_data.size(), m_end - keepFrom) - got;
        const qint64 n = m_source->ReadAt(keepFrom + got, buffer + got, want);
        if (n < 0) FailAt(keepFrom + got, m_source->ErrorText());
        if (n == 0)
            FailAt(keepFrom + got, QStringLiteral("the file ended before its %1 bytes").arg(m_end));
        got += n;
    }
    m_base = keepFrom;
    m_bytes = reinterpret_cast<const uint8_t*>(reinterpret_cast<std::uintptr_t>(buffer) -
                                               std::uintptr_t(m_base));
    m_avail = keepFrom + got;
    Limit();
}

void BinaryReader::FailShort(qint64 n) const {
    FailAt(m_pos, QStringLiteral("unexpected end of data reading %1 bytes (%2 left)")
                      .arg(n)
                      .arg(Remaining()));
}

void BinaryReader::Seek(qint64 pos) {
    if (pos < m_begin || pos > m_end)
        FailAt(m_pos, QStringLiteral("seek to %1 outside the data").arg(pos));
    m_pos = pos;
}

void BinaryReader::Read(void* dst, qint64 n) {
    Need(n);
    if (n > 0) std::memcpy(dst, m_bytes + m_pos, size_t(n));
    m_pos += n;
}

float BinaryReader::F32() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double BinaryReader::F64() {
    // Read all 8 bytes at once so that a short value fails at its own start.
    uint8_t b[8];
    Read(b, 8);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

QByteArray BinaryReader::Bytes(qint64 n) {
    Need(n);
    QByteArray out(reinterpret_cast<const char*>(m_bytes + m_pos), n);
    m_pos += n;
    return out;
}

QByteArrayView BinaryReader::View(qint64 n) {
    Need(n);
    const QByteArrayView out(m_bytes + m_pos, n);
    m_pos += n;
    return out;
}

void BinaryReader::Skip(qint64 n) {
    Need(n);
    m_pos += n;
}

void BinaryReader::DropBefore(qint64 pos) {
    m_begin = std::clamp(pos, m_begin, m_pos);
}

BinaryReader BinaryReader::Sub(qint64 length) {
    Need(length);
    BinaryReader sub(m_data, m_bytes, m_name, m_format, m_pos, m_pos + length);
    m_pos += length;
    return sub;
}

uint32_t BinaryReader::CheckCountSlow(uint64_t count, qint64 minItemSize, const char* what) const {
    const qint64 unit = minItemSize > 0 ? minItemSize : 1;
    if (count > uint64_t(Remaining() / unit) || count > std::numeric_limits<uint32_t>::max())
        FailAt(m_pos,
               QStringLiteral("%1 count %2 exceeds the %3 bytes left")
                   .arg(QLatin1String(what), QString::number(count), QString::number(Remaining())));
    return uint32_t(count);
}

void BinaryReader::FailAt(qint64 pos, const QString& what) const {
    throw ReadError(m_name, pos, what);
}
