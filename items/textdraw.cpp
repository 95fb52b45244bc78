#include "items/textdraw.h"

#include <cmath>

#include "items/ctlgeometry.h"
#include "platform/gdi/cdc.h"

void SelectFormFont(CDC& dc, const LOGFONT& font) {
    LOGFONT f = font;
    if (dc.IsYFlipped()) {
        f.lfEscapement = SatNeg(f.lfEscapement);
        f.lfOrientation = SatNeg(f.lfOrientation);
    }
    dc.SelectFont(f);
}

void DrawRotatedLines(CDC& dc, const QString& text, double angle, int x0, int y0, int c, int h) {
    const double sinA = std::sin(angle);
    const double cosA = std::cos(angle);
    int64_t k = 0;
    const auto drawLine = [&](const QString& line) {
        const double d = double(h) * double(k + 1) - c;
        dc.TextOut(TruncToInt(x0 - sinA * d), TruncToInt(y0 - cosA * d), line);
        ++k;
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r') continue;
        drawLine(text.mid(start, i - start));
        // Only a LF after the CR is part of the break; any other character
        // starts the next line.
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    drawLine(text.mid(start));
}

void DrawTextClipped(CDC& dc, const QString& text, const CRect& rect, uint32_t format,
                     bool clipInside) {
    if (!(format & DT_RIGHT) || !clipInside) {
        dc.DrawText(text, rect, format);
        return;
    }
    dc.SaveDC();
    dc.IntersectClipRect(rect.Normalized());
    const int inset = TruncToInt(dc.GetTextMetrics().tmHeight * 0.15);
    CRect moved = rect;
    // The right edge as seen: the larger x.
    if (moved.right >= moved.left)
        moved.right = SatSub(moved.right, inset);
    else
        moved.left = SatSub(moved.left, inset);
    dc.DrawText(text, moved, format | DT_NOCLIP);
    dc.RestoreDC(-1);
}
