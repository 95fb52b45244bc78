#pragma once
// COLORREF as GDI keeps it: red in the low byte, then green and blue; the high
// byte 0x01 marks a palette index in the low 16 bits.

#include <cstdint>

using COLORREF = uint32_t;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return uint8_t(c & 0xFF); }
constexpr uint8_t GetGValue(COLORREF c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(COLORREF c) { return uint8_t((c >> 16) & 0xFF); }
constexpr COLORREF PALETTEINDEX(uint16_t i) { return 0x01000000u | i; }
constexpr bool IsPaletteIndex(COLORREF c) { return (c >> 24) == 0x01; }
constexpr uint16_t PaletteIndexOf(COLORREF c) { return uint16_t(c & 0xFFFF); }

class QColor;
// The RGB part as a Qt colour (the palette-index marker is ignored).
QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor& c);
