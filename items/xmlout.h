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
    void Raw(const char* text) { m_data.append(text); }
    void Raw(const QByteArray& text) { m_data.append(text); }

    COLORREF PaletteRgb(uint16_t index) const { return m_palette ? m_palette(index) : 0; }
    void SetKeyNames(KeyNameLookup names) { m_keyNames = std::move(names); }
    QString KeyName(uint32_t virtualKey) const {
        return m_keyNames ? m_keyNames(virtualKey) : QString();
    }
    // Room for bytes to come (a whole node), so that the text grows in few steps.
    void Reserve(qsizetype bytes) { m_data.reserve(bytes); }

    const QByteArray& Data() const { return m_data; }
    QByteArray Take() { return std::exchange(m_data, {}); }

private:
    PaletteLookup m_palette;
    KeyNameLookup m_keyNames;
    QByteArray m_data;
};
