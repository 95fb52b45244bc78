/*
 * Appends values to a growing memory buffer, low byte first, and can pass finished pieces to a
 * sink. Positions count from the start of the output, so a patch first subtracts what was already
 * handed on. Reading the bytes out clears the raw pointer and capacity, which sends the next write
 * through the slower path that detaches the buffer.
 */
#include "platform/io/binarywriter.h"

#include <algorithm>
#include <stdexcept>

BinaryWriter::BinaryWriter(RecordFormat format) : m_format(std::move(format)) {}

void BinaryWriter::Reserve(qint64 n) {
    constexpr qint64 kFirstSize = 256;
    // Doubling keeps reallocations few: with 200 bytes written and 100 more wanted, the buffer
    // becomes 400.
    const qint64 want = std::max({m_size + n, m_size * 2, kFirstSize});
    m_data.resize(want);
    m_raw = m_data.data();
    m_capacity = want;
}

char* BinaryWriter::Writable() {
    if (!m_raw) {
        // Data() handed the bytes out: writing in place must not change a copy.
        m_raw = m_data.data();
        m_capacity = m_data.size();
    }
    return m_raw;
}

const QByteArray& BinaryWriter::Data() const {
    if (m_data.size() != m_size) m_data.resize(m_size);
    // A caller may keep a copy sharing the buffer: the next write detaches.
    m_raw = nullptr;
    m_capacity = 0;
    return m_data;
}

QByteArray BinaryWriter::Take() {
    m_data.resize(m_size);
    m_raw = nullptr;
    m_capacity = 0;
    m_size = 0;
    return std::exchange(m_data, {});
}

void BinaryWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

void BinaryWriter::F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U32(uint32_t(bits));
    U32(uint32_t(bits >> 32));
}

bool BinaryWriter::HandOnAll() {
    // Once the sink has failed it is not called again, yet the bytes are still dropped and
    // counted, so later positions stay right.
    if (m_sink && !m_sinkFailed && m_size > 0) m_sinkFailed = !m_sink(Writable(), m_size);
    // The buffer is kept for the next piece.
    m_handedOn += m_size;
    m_size = 0;
    return !m_sinkFailed;
}

void BinaryWriter::PatchU16(qint64 at, uint16_t v) {
    at -= m_handedOn;
    if (at < 0 || at + 2 > m_size) throw std::out_of_range("BinaryWriter::PatchU16");
    char* p = Writable() + at;
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void BinaryWriter::PatchU32Slow(qint64 at, uint32_t v) {
    at -= m_handedOn;
    if (at < 0 || at + 4 > m_size) throw std::out_of_range("BinaryWriter::PatchU32");
    char* p = Writable() + at;
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
