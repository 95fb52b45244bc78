#pragma once
// The text stream the node XML export writes into: printf-style output in the
// C locale, kept as UTF-8. Colours of forms are written as the RGB value of
// their palette index, so the stream carries the palette lookup of the node
// being exported, and the names of hot keys, which the forms' layer below
// the key table does not know.

#include <QByteArray>
#include <QString>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "platform/core/colorref.h"

class XmlOut {
public:
    // RGB value of a palette index; 0 for an index outside the palette.
    using PaletteLookup = std::function<COLORREF(uint16_t index)>;

    // The name of a virtual key as the export writes it; empty for none.
    using KeyNameLookup = std::function<QString(uint32_t virtualKey)>;

    XmlOut() = default;
    explicit XmlOut(PaletteLookup palette) : m_palette(std::move(palette)) {}

    // Appends printf-style output formatted in the C locale; "%s" arguments
    // are UTF-8 and written as they are (escape text first).
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Raw(const char* text);
    void Raw(const QByteArray& text) { Append(text.constData(), size_t(text.size())); }

    // Attributes of the hottest writers, written without a format: ' NAME="12" '
    // and ' NAME="#A0B0C0" ' as Printf writes them with "%s=\"%d\" " and
    // "%s=\"#%X\" ". The name is a string literal.
    template <size_t N>
    void Attr(const char (&name)[N], long long value) {
        char* w = Begin(N + 32);
        w = Put(w, name);
        *w++ = '=';
        *w++ = '"';
        w = PutDecimal(w, value);
        *w++ = '"';
        *w++ = ' ';
        End(w);
    }
    template <size_t N>
    void HexAttr(const char (&name)[N], unsigned value) {
        char* w = Begin(N + 32);
        w = Put(w, name);
        w = Put(w, "=\"#");
        w = PutHex(w, value);
        *w++ = '"';
        *w++ = ' ';
        End(w);
    }
    template <size_t N>
    void Literal(const char (&text)[N]) {
        Append(text, N - 1);
    }

    // Writing in place: Begin(n) answers room for n bytes, which the caller
    // fills with the Put helpers (never more than n bytes) and ends with
    // End(the end of what it wrote).
    char* Begin(size_t n) { return Room(n); }
    void End(char* end) {
        m_size = size_t(end - m_text.data());
        AfterWrite();
    }
    template <size_t N>
    static char* Put(char* w, const char (&literal)[N]) {
        std::memcpy(w, literal, N - 1);
        return w + (N - 1);
    }
    // At most 20 bytes. The small values forms mostly have go by pairs of
    // digits.
    static char* PutDecimal(char* w, long long value) {
        static constexpr char kPairs[] =
            "00010203040506070809101112131415161718192021222324"
            "25262728293031323334353637383940414243444546474849"
            "50515253545556575859606162636465666768697071727374"
            "75767778798081828384858687888990919293949596979899";
        unsigned long long u = (unsigned long long)value;
        if (value < 0) {
            *w++ = '-';
            u = 0ull - u;
        }
        if (u < 10) {
            *w = char('0' + u);
            return w + 1;
        }
        if (u < 100) {
            std::memcpy(w, kPairs + 2 * u, 2);
            return w + 2;
        }
        if (u < 1000) {
            *w = char('0' + u / 100);
            std::memcpy(w + 1, kPairs + 2 * (u % 100), 2);
            return w + 3;
        }
        if (u < 10000) {
            std::memcpy(w, kPairs + 2 * (u / 100), 2);
            std::memcpy(w + 2, kPairs + 2 * (u % 100), 2);
            return w + 4;
        }
        return std::to_chars(w, w + 24, u).ptr;
    }
    // Upper-case hexadecimal digits, at most 8 bytes.
    static char* PutHex(char* w, unsigned value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        int n = 1;
        while (n < 8 && (value >> (4 * n))) ++n;
        for (int i = n - 1; i >= 0; --i, value >>= 4) w[i] = kDigits[value & 15];
        return w + n;
    }

    // A palette given as a table is read directly, without the lookup.
    void SetPaletteTable(const COLORREF* colors, size_t count) {
        m_table = colors;
        m_tableSize = count;
    }
    COLORREF PaletteRgb(uint16_t index) const {
        if (m_table) return index < m_tableSize ? m_table[index] : 0;
        return m_palette ? m_palette(index) : 0;
    }
    void SetKeyNames(KeyNameLookup names) { m_keyNames = std::move(names); }
    QString KeyName(uint32_t virtualKey) const {
        return m_keyNames ? m_keyNames(virtualKey) : QString();
    }

    // Where the text goes as it grows, in pieces of about chunk bytes, so
    // that a large document never lies in memory whole; Data() then holds
    // what was not handed over yet. A sink that answers false is not called
    // again (SinkFailed).
    using Sink = std::function<bool(const char* data, size_t size)>;
    void SetSink(Sink sink, size_t chunk = size_t(1) << 20);
    // Hands the rest to the sink; false when the sink failed.
    bool Flush();
    bool SinkFailed() const { return m_sinkFailed; }

    const QByteArray& Data() const;
    QByteArray Take();

private:
    void Append(const char* data, size_t n);
    // Room for n more bytes at the end; the caller writes them and moves
    // m_size past them.
    char* Room(size_t n) {
        if (m_text.size() - m_size < n) [[unlikely]]
            Grow(n);
        return m_text.data() + m_size;
    }
    void Grow(size_t n);
    void AfterWrite() {
        if (m_sink && m_size >= m_chunk) Flush();
    }

    PaletteLookup m_palette;
    const COLORREF* m_table = nullptr;
    size_t m_tableSize = 0;
    KeyNameLookup m_keyNames;
    // The first m_size bytes are the text; the rest is room.
    std::string m_text;
    size_t m_size = 0;
    Sink m_sink;
    size_t m_chunk = 0;
    bool m_sinkFailed = false;
    mutable QByteArray m_view;
};
