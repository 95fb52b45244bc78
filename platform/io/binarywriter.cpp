#include "platform/io/binarywriter.h"

#include <cstring>
#include <stdexcept>

BinaryWriter::BinaryWriter(RecordFormat format) : m_format(std::move(format)) {}

void BinaryWriter::U8(uint8_t v) { m_data.append(char(v)); }

void BinaryWriter::U16(uint16_t v) {
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    m_data.append(b, 2);
}

void BinaryWriter::U32(uint32_t v) {
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    m_data.append(b, 4);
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

void BinaryWriter::PatchU16(qint64 at, uint16_t v) {
    if (at < 0 || at + 2 > m_data.size()) throw std::out_of_range("BinaryWriter::PatchU16");
    m_data[at] = char(v & 0xFF);
    m_data[at + 1] = char(v >> 8);
}

void BinaryWriter::PatchU32(qint64 at, uint32_t v) {
    if (at < 0 || at + 4 > m_data.size()) throw std::out_of_range("BinaryWriter::PatchU32");
    for (int i = 0; i < 4; ++i) m_data[at + i] = char((v >> (8 * i)) & 0xFF);
}
