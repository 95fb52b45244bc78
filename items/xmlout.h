#pragma once
// The text stream the node XML export writes into: printf-style output in the
// C locale, kept as UTF-8. Colours of forms are written as the RGB value of
// their palette index, so the stream carries the palette lookup of the node
// being exported, and the names of hot keys, which the forms' layer below
// the key table does not know.

#include <QByteArray>
#include <QString>
#include <cstdint>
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

    COLORREF PaletteRgb(uint16_t index) const { return m_palette ? m_palette(index) : 0; }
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
    KeyNameLookup m_keyNames;
    // The first m_size bytes are the text; the rest is room.
    std::string m_text;
    size_t m_size = 0;
    Sink m_sink;
    size_t m_chunk = 0;
    bool m_sinkFailed = false;
    mutable QByteArray m_view;
};
