#pragma once
// Little-endian writing of binary records into memory; the file is replaced
// only once the whole content exists (see AtomicSave).

#include <QByteArray>
#include <cstdint>
#include <utility>

#include "platform/io/binaryreader.h"

class BinaryWriter {
public:
    explicit BinaryWriter(RecordFormat format = {});

    RecordFormat& Format() { return m_format; }
    const RecordFormat& Format() const { return m_format; }

    void U8(uint8_t v);
    void I8(int8_t v) { U8(uint8_t(v)); }
    void U16(uint16_t v);
    void I16(int16_t v) { U16(uint16_t(v)); }
    void U32(uint32_t v);
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v);
    void F64(double v);
    void Bytes(QByteArrayView bytes) { m_data.append(bytes); }
    // A negative length writes nothing (QByteArray would take it as "up to a NUL").
    void Write(const void* src, qint64 n) {
        if (n > 0) m_data.append(static_cast<const char*>(src), n);
    }
    void Zeros(qint64 n) {
        if (n > 0) m_data.append(n, '\0');
    }

    // Patches bytes already written; a position outside them throws std::out_of_range.
    void PatchU16(qint64 at, uint16_t v);
    void PatchU32(qint64 at, uint32_t v);

    qint64 Pos() const { return m_data.size(); }
    const QByteArray& Data() const { return m_data; }
    QByteArray Take() { return std::exchange(m_data, {}); }

private:
    RecordFormat m_format;
    QByteArray m_data;
};
