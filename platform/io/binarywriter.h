#pragma once
// Little-endian writing of binary records into memory; the file is replaced
// only once the whole content exists (see AtomicSave).

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/io/binaryreader.h"

class BinaryWriter {
public:
    explicit BinaryWriter(RecordFormat format = {});

    RecordFormat& Format() { return m_format; }
    const RecordFormat& Format() const { return m_format; }

    void U8(uint8_t v) { *Grow(1) = char(v); }
    void I8(int8_t v) { U8(uint8_t(v)); }
    void U16(uint16_t v) {
        char* p = Grow(2);
        p[0] = char(v & 0xFF);
        p[1] = char(v >> 8);
    }
    void I16(int16_t v) { U16(uint16_t(v)); }
    void U32(uint32_t v) {
        char* p = Grow(4);
        p[0] = char(v & 0xFF);
        p[1] = char((v >> 8) & 0xFF);
        p[2] = char((v >> 16) & 0xFF);
        p[3] = char(v >> 24);
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v);
    void F64(double v);
    void Bytes(QByteArrayView bytes) { Write(bytes.data(), bytes.size()); }
    // A negative length writes nothing.
    void Write(const void* src, qint64 n) {
        if (n > 0) std::memcpy(Grow(n), src, size_t(n));
    }
    void Zeros(qint64 n) {
        if (n > 0) std::memset(Grow(n), 0, size_t(n));
    }
    // Room for the next n bytes, counted as written, for a record whose
    // fixed fields are put in place with the LE helpers below.
    char* Place(qint64 n) { return Grow(n); }
    static void PutLE16(char* p, uint16_t v) {
        p[0] = char(v & 0xFF);
        p[1] = char(v >> 8);
    }
    static void PutLE32(char* p, uint32_t v) {
        p[0] = char(v & 0xFF);
        p[1] = char((v >> 8) & 0xFF);
        p[2] = char((v >> 16) & 0xFF);
        p[3] = char(v >> 24);
    }

    // Bytes handed on as they are written: at each HandOn once a piece of
    // at least pieceSize bytes is written, the bytes so far go to sink and
    // the writer keeps none of them (positions still count from the start).
    // A record is handed on whole, so no patch or truncation reaches bytes
    // already gone; a sink that returns false gets nothing more.
    using Sink = std::function<bool(const char* data, qint64 size)>;
    void SetSink(Sink sink, qint64 pieceSize) {
        m_sink = std::move(sink);
        m_pieceSize = pieceSize;
    }
    // Where a record ends; hands on a full piece.
    void HandOn() {
        if (m_sink && m_size >= m_pieceSize) HandOnAll();
    }
    // Hands on whatever is written; false when the sink failed, now or before.
    bool HandOnAll();

    // Patches bytes already written; a position outside them throws std::out_of_range.
    void PatchU16(qint64 at, uint16_t v);
    void PatchU32(qint64 at, uint32_t v) {
        at -= m_handedOn;
        if (at < 0 || at + 4 > m_size || !m_raw) [[unlikely]]
            return PatchU32Slow(at + m_handedOn, v);
        PutLE32(m_raw + at, v);
    }

    // Drops what was written after pos (a record that turned out empty).
    void Truncate(qint64 pos) {
        if (pos >= m_handedOn && pos < Pos()) m_size = pos - m_handedOn;
    }

    qint64 Pos() const { return m_handedOn + m_size; }
    // The bytes written so far (of a writer that handed none on).
    const QByteArray& Data() const;
    QByteArray Take();

private:
    // Room for n more bytes at the end, which are counted as written.
    char* Grow(qint64 n) {
        if (n > m_capacity - m_size) [[unlikely]]
            Reserve(n);
        char* p = m_raw + m_size;
        m_size += n;
        return p;
    }
    void Reserve(qint64 n);
    void PatchU32Slow(qint64 at, uint32_t v);
    // The buffer for writing in place, detached from any copy Data() gave.
    char* Writable();

    RecordFormat m_format;
    // The first m_size bytes are written; the buffer grows geometrically so
    // that a whole file is written with a few allocations. Data() cuts it
    // to the bytes written, so m_raw is only valid up to m_capacity.
    mutable QByteArray m_data;
    mutable char* m_raw = nullptr;
    mutable qint64 m_capacity = 0;
    qint64 m_size = 0;
    // Given to the sink before the buffer's first byte.
    qint64 m_handedOn = 0;
    Sink m_sink;
    qint64 m_pieceSize = 0;
    bool m_sinkFailed = false;
};
