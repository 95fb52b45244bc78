#include "platform/io/binaryreader.h"

#include <cstring>

ReadError::ReadError(QString file, qint64 position, QString what)
    : std::runtime_error(QStringLiteral("%1: %2 at offset %3").arg(file, what).arg(position).toStdString()),
      m_file(std::move(file)),
      m_position(position),
      m_what(std::move(what)) {}

QString ReadError::Message() const { return QStringLiteral("%1: %2 at offset %3").arg(m_file, m_what).arg(m_position); }

BinaryReader::BinaryReader(QByteArray data, QString name, RecordFormat format)
    : m_data(std::move(data)), m_name(std::move(name)), m_format(std::move(format)), m_pos(0), m_end(m_data.size()) {}

BinaryReader::BinaryReader(QByteArray data, QString name, RecordFormat format, qint64 begin, qint64 end)
    : m_data(std::move(data)), m_name(std::move(name)), m_format(std::move(format)), m_pos(begin), m_end(end) {}

void BinaryReader::Need(qint64 n) const {
    if (n < 0 || n > Remaining())
        FailAt(m_pos, QStringLiteral("unexpected end of data reading %1 bytes (%2 left)").arg(n).arg(Remaining()));
}

void BinaryReader::Seek(qint64 pos) {
    if (pos < 0 || pos > m_end) FailAt(m_pos, QStringLiteral("seek to %1 outside the data").arg(pos));
    m_pos = pos;
}

void BinaryReader::Read(void* dst, qint64 n) {
    Need(n);
    if (n > 0) std::memcpy(dst, m_data.constData() + m_pos, size_t(n));
    m_pos += n;
}

uint8_t BinaryReader::U8() {
    Need(1);
    return uint8_t(m_data[m_pos++]);
}

uint16_t BinaryReader::U16() {
    uint8_t b[2];
    Read(b, 2);
    return uint16_t(b[0] | b[1] << 8);
}

uint32_t BinaryReader::U32() {
    uint8_t b[4];
    Read(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

float BinaryReader::F32() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double BinaryReader::F64() {
    const uint64_t lo = U32();
    const uint64_t hi = U32();
    const uint64_t bits = lo | hi << 32;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

QByteArray BinaryReader::Bytes(qint64 n) {
    Need(n);
    QByteArray out = m_data.mid(m_pos, n);
    m_pos += n;
    return out;
}

void BinaryReader::Skip(qint64 n) {
    Need(n);
    m_pos += n;
}

BinaryReader BinaryReader::Sub(qint64 length) {
    Need(length);
    BinaryReader sub(m_data, m_name, m_format, m_pos, m_pos + length);
    m_pos += length;
    return sub;
}

uint32_t BinaryReader::CheckCount(uint64_t count, qint64 minItemSize, const char* what) const {
    const qint64 unit = minItemSize > 0 ? minItemSize : 1;
    if (count > uint64_t(Remaining() / unit))
        FailAt(m_pos, QStringLiteral("%1 count %2 exceeds the %3 bytes left").arg(QLatin1String(what)).arg(count).arg(Remaining()));
    return uint32_t(count);
}

void BinaryReader::FailAt(qint64 pos, const QString& what) const { throw ReadError(m_name, pos, what); }
