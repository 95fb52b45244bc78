#pragma once
// Bounded little-endian reading of binary files. Every read is checked against
// the bytes left; a short or bad file raises ReadError naming the file and the
// position, so that no reader can run past its data or leave a half-read
// result behind without saying so.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/io/codepage.h"

// How strings and font names are stored: 1 single-byte text through the ANSI
// code page, 2 UTF-16 code units.
enum class FileEncoding : uint32_t { Ansi = 1, Utf16 = 2 };

// Graphic base version words.
constexpr uint16_t kCurrentFileVersion = 0x5008;
constexpr uint16_t kVersionCompareMask = 0xF2FF;

// The layout a record is read or written in: the string encoding, the version
// word of the file and the code page of its single-byte text.
struct RecordFormat {
    FileEncoding encoding = FileEncoding::Ansi;
    uint16_t version = kCurrentFileVersion;
    CodePage codePage;
    // Written for the runtime of small devices (the CE export): hosted
    // controls store their own stream instead of their framed state. Such
    // files are never read back.
    bool ceRuntime = false;

    uint16_t MaskedVersion() const { return uint16_t(version & kVersionCompareMask); }
    bool AtLeast(uint16_t threshold) const { return MaskedVersion() >= threshold; }
    bool IsUtf16() const { return encoding != FileEncoding::Ansi; }
};

class ReadError : public std::runtime_error {
public:
    ReadError(QString file, qint64 position, QString what);

    const QString& File() const { return m_file; }
    qint64 Position() const { return m_position; }
    const QString& What() const { return m_what; }
    // "<file>: <what> at offset <position>"
    QString Message() const;

private:
    QString m_file;
    qint64 m_position;
    QString m_what;
};

class BinaryReader {
public:
    // Where a reader that does not hold all its data takes it from.
    class Source {
    public:
        virtual ~Source() = default;
        // Up to n bytes at offset into dst: how many (0 at the end), or -1
        // with ErrorText() saying why.
        virtual qint64 ReadAt(qint64 offset, char* dst, qint64 n) = 0;
        virtual QString ErrorText() const = 0;
    };

    BinaryReader(QByteArray data, QString name, RecordFormat format = {});
    // A reader of the size bytes of source, taken a piece at a time as the
    // reading goes on. It keeps only the bytes from its first one (see
    // DropBefore) up to what it has read ahead, so a long file read record
    // after record never lies in memory whole.
    BinaryReader(std::shared_ptr<Source> source, qint64 size, QString name,
                 RecordFormat format = {});
    BinaryReader(const BinaryReader&) = default;
    BinaryReader& operator=(const BinaryReader&) = default;
    // A moved-from reader is empty: its byte pointer went with the data.
    BinaryReader(BinaryReader&& other) noexcept;
    BinaryReader& operator=(BinaryReader&& other) noexcept;

    const QString& Name() const { return m_name; }
    RecordFormat& Format() { return m_format; }
    const RecordFormat& Format() const { return m_format; }

    // Positions are offsets in the whole file, also for a sub-reader.
    qint64 Pos() const { return m_pos; }
    qint64 End() const { return m_end; }
    qint64 Remaining() const { return m_end - m_pos; }
    bool AtEnd() const { return m_pos >= m_end; }
    void Seek(qint64 pos);

    uint8_t U8() {
        Need(1);
        return m_bytes[m_pos++];
    }
    int8_t I8() { return int8_t(U8()); }
    uint16_t U16() {
        Need(2);
        const uint8_t* b = m_bytes + m_pos;
        m_pos += 2;
        return uint16_t(b[0] | b[1] << 8);
    }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32() {
        Need(4);
        const uint8_t* b = m_bytes + m_pos;
        m_pos += 4;
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32();
    double F64();
    QByteArray Bytes(qint64 n);
    // The next n bytes in place, skipped; valid until the reader reads on
    // (a reader of a source may then replace its bytes).
    QByteArrayView View(qint64 n);
    // The same as a pointer, for a record whose fixed fields are checked
    // once and then decoded with the LE helpers below.
    const uint8_t* Take(qint64 n) {
        Need(n);
        const uint8_t* p = m_bytes + m_pos;
        m_pos += n;
        return p;
    }
    // The next n bytes in place when the reader holds them already, without
    // reading on; null otherwise (then the fields are read one by one, so
    // that a short record fails where and as it always did).
    const uint8_t* Peek(qint64 n) const {
        return n >= 0 && n <= m_limit - m_pos ? m_bytes + m_pos : nullptr;
    }
    static uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
    static uint32_t LE32(const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    void Read(void* dst, qint64 n);
    void Skip(qint64 n);

    // A reader over the next `length` bytes, which this reader skips. The
    // sub-reader cannot read past them.
    BinaryReader Sub(qint64 length);

    // The reader itself narrowed to its next `length` bytes for the life of
    // the window, as a sub-reader of them would be (no seeking before them,
    // no reading past them), without copying anything; when the window
    // closes, also through an exception, the reader stands after them.
    class Window {
    public:
        Window(BinaryReader& r, qint64 length)
            : m_reader(r), m_begin(r.m_begin), m_end(r.m_end), m_after(0) {
            r.Need(length);
            m_after = r.m_pos + length;
            r.m_begin = r.m_pos;
            r.m_end = m_after;
            r.Limit();
        }
        ~Window() {
            m_reader.m_begin = m_begin;
            m_reader.m_end = m_end;
            m_reader.m_pos = m_after;
            m_reader.Limit();
        }
        Window(const Window&) = delete;
        Window& operator=(const Window&) = delete;

    private:
        BinaryReader& m_reader;
        qint64 m_begin;
        qint64 m_end;
        qint64 m_after;
    };

    // The bytes before pos are done with: the reader no longer seeks back
    // to them, and a reader of a source no longer keeps them.
    void DropBefore(qint64 pos);

    // Checks a count taken from the file whose items take at least
    // minItemSize bytes each against the bytes left.
    uint32_t CheckCount(uint64_t count, qint64 minItemSize, const char* what) const {
        // Without a division: a count that fits 32 bits times a size of a
        // record (below 2^31) cannot overflow.
        if (count <= 0xFFFFFFFFu && minItemSize > 0 && minItemSize < (qint64(1) << 31) &&
            count * uint64_t(minItemSize) <= uint64_t(Remaining())) [[likely]]
            return uint32_t(count);
        return CheckCountSlow(count, minItemSize, what);
    }

    [[noreturn]] void Fail(const QString& what) const { FailAt(m_pos, what); }
    [[noreturn]] void FailAt(qint64 pos, const QString& what) const;

private:
    BinaryReader(QByteArray data, const uint8_t* bytes, QString name, RecordFormat format,
                 qint64 begin, qint64 end);
    void Need(qint64 n) {
        if (n < 0 || n > m_limit - m_pos) [[unlikely]]
            NeedMore(n);
    }
    void NeedMore(qint64 n);
    uint32_t CheckCountSlow(uint64_t count, qint64 minItemSize, const char* what) const;
    // Takes the bytes up to upTo (and some beyond) from the source.
    void Fill(qint64 upTo);
    void Limit() { m_limit = std::min(m_end, m_avail); }
    [[noreturn]] void FailShort(qint64 n) const;

    // Shared with every sub-reader; read only through m_bytes, so that no
    // access detaches (and copies) the whole file. m_bytes[p] is the byte at
    // position p; a reader of a source holds the bytes from m_base on.
    QByteArray m_data;
    const uint8_t* m_bytes = nullptr;
    QString m_name;
    RecordFormat m_format;
    qint64 m_begin = 0;  // a sub-reader cannot seek before its first byte
    qint64 m_pos = 0;
    qint64 m_end = 0;
    qint64 m_avail = 0;  // the end of the bytes held
    qint64 m_limit = 0;  // the lesser of m_end and m_avail
    std::shared_ptr<Source> m_source;
    qint64 m_base = 0;
    // Buffers of a reader of a source that sub-readers still read, taken
    // again once they are done with them (their pages stay in use).
    std::vector<QByteArray> m_spares;
};
