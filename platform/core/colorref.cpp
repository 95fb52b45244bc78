/*
 * Converts channel by channel; alpha is dropped one way and comes out opaque the other.
 */
#include "platform/core/colorref.h"

#include <QColor>

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF FromQColor(const QColor& c) { return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }
