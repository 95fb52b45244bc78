#pragma once
// Text drawing shared by the text forms: lines turned by an angle, and
// DrawText with the overhang of right-aligned italic text kept inside its
// rectangle.

#include <QString>
#include <cstdint>

#include "platform/core/logfont.h"
#include "platform/core/rect.h"

class CDC;

// Selects a form's font. The forms measure angles as their geometry does: in
// screen coordinates (y up) a positive escapement turns the text clockwise as
// seen, with the corners it is drawn between. The DC turns a positive
// escapement counter-clockwise as seen, so under a y-up mapping the angle is
// handed over mirrored; under a y-down mapping both agree.
void SelectFormFont(CDC& dc, const LOGFONT& font);

// Draws the text line by line, split at CR (a LF right after it belongs to
// the same line break), with the DC's text alignment: line k (from 0) at
// (x0 - sin(angle) D, y0 - cos(angle) D), D = h (k + 1) - c, both truncated.
// The text after the last CR is drawn as the last line, even when empty.
// angle in radians, c the descent, h the line height.
void DrawRotatedLines(CDC& dc, const QString& text, double angle, int x0, int y0, int c, int h);

// DrawText of the text into the rectangle. With DT_RIGHT in the format and
// clipInside set, the text is clipped to the rectangle and its right edge is
// moved in by 0.15 times the text height (truncated), drawing with DT_NOCLIP,
// so that the overhang of an italic font stays inside; the DC is restored.
void DrawTextClipped(CDC& dc, const QString& text, const CRect& rect, uint32_t format,
                     bool clipInside);
