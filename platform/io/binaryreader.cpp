#include "platform/io/binaryreader.h"

#include <sys/mman.h>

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
      m_end(m_data.size()) {}

BinaryReader::BinaryReader(QByteArray data, QString name, RecordFormat format, qint64 begin,
                           qint64 end)
    : m_data(std::move(data)),
      m_bytes(reinterpret_cast<const uint8_t*>(m_data.constData())),
      m_name(std::move(name)),
      m_format(std::move(format)),
      m_begin(begin),
      m_pos(begin),
      m_end(end) {}

BinaryReader::BinaryReader(BinaryReader&& other) noexcept
    : m_data(std::move(other.m_data)),
      m_bytes(std::exchange(other.m_bytes, nullptr)),
      m_name(std::move(other.m_name)),
      m_format(std::move(other.m_format)),
      m_begin(std::exchange(other.m_begin, 0)),
      m_pos(std::exchange(other.m_pos, 0)),
      m_end(std::exchange(other.m_end, 0)) {}

BinaryReader& BinaryReader::operator=(BinaryReader&& other) noexcept {
    if (this == &other) return *this;
    m_data = std::move(other.m_data);
    m_bytes = std::exchange(other.m_bytes, nullptr);
    m_name = std::move(other.m_name);
    m_format = std::move(other.m_format);
    m_begin = std::exchange(other.m_begin, 0);
    m_pos = std::exchange(other.m_pos, 0);
    m_end = std::exchange(other.m_end, 0);
    return *this;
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
    pos = std::clamp(pos, m_begin, m_pos);
    m_begin = pos;
    if (m_releaseUnit <= 0 || m_data.isEmpty()) return;
    const auto unit = std::uintptr_t(m_releaseUnit);
    const auto base = reinterpret_cast<std::uintptr_t>(m_data.constData());
    const std::uintptr_t first = (base + std::uintptr_t(m_released) + unit - 1) & ~(unit - 1);
    const std::uintptr_t last = (base + std::uintptr_t(pos)) & ~(unit - 1);
    if (last <= first) return;
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0)
        m_released = qint64(last - base);
}

BinaryReader BinaryReader::Sub(qint64 length) {
    Need(length);
    BinaryReader sub(m_data, m_name, m_format, m_pos, m_pos + length);
    m_pos += length;
    return sub;
}

BinaryReader::Window::Window(BinaryReader& r, qint64 length)
    : m_reader(r), m_begin(r.m_begin), m_end(r.m_end), m_after(0) {
    r.Need(length);
    m_after = r.m_pos + length;
    r.m_begin = r.m_pos;
    r.m_end = m_after;
}

uint32_t BinaryReader::CheckCount(uint64_t count, qint64 minItemSize, const char* what) const {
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
