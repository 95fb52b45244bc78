// The frame of a trend without its window: where its controls go, and the
// values panel's cells.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "forms/trends/trendctl.h"
#include "platform/core/colorref.h"
#include "platform/gdi/cdc.h"

// Places the parts from the bottom edge upwards and gives the plot what remains. For an analogue
// trend with client 400 x 300 and text 60 x 20, time is (5, 273, 71, 295), date (5, 249, 71, 271),
// values (76, 249, 395, 295), and the plot ends at y = 244.
TrendFrameLayout LayoutTrendFrame(const CTrendCtl& trend, CSize client, CSize textSize,
                                  CPoint plotTopLeft) {
    TrendFrameLayout out;
    const int w = client.cx, h = client.cy;
    if (w <= 0 || h <= 0) return out;
    int lower = h;
    if (trend.ShowsPointer()) {
        const int cx = int(textSize.cx * 1.1), cy = int(textSize.cy * 1.1);
        out.cursorShown = true;
        out.time = CRect(5, h - 5 - cy, 5 + cx, h - 5);
        if (trend.IsDiscrete()) {
            // A discrete trend has no values panel, so the date goes beside the time and the plot
            // gains that height.
            out.date = CRect(cx + 7, h - 5 - cy, cx + 7 + cx, h - 5);
        } else {
            out.date = CRect(5, out.time.top - 2 - cy, 5 + cx, out.time.top - 2);
            out.valuesShown = true;
            out.values = CRect(out.date.right + 5, out.date.top, w - 5, h - 5);
        }
        lower = out.date.top;
    }
    // The std::max calls keep the rectangle from turning inside out when the client is smaller
    // than the margins.
    out.plot = CRect(plotTopLeft.x, plotTopLeft.y, std::max(plotTopLeft.x, w - 5),
                     std::max(plotTopLeft.y, lower - 5));
    return out;
}

void CTrendValuesWnd::Layout(CDC& dc, CSize size) {
    if (size.cx <= 0 || size.cy <= 0) return;
    const CTrendScale* scale = m_trend.Plot().ValueScale();
    // The limit with the larger magnitude stands in for the longest label, so that one cell width
    // serves all curves.
    const double v = scale ? std::max(std::fabs(scale->High()), std::fabs(scale->Low())) : 100.0;
    dc.SelectFont(m_trend.DrawingFont());
    m_cellHeight = dc.GetTextMetrics().tmHeight + 4;
    m_cellWidth = SwatchSide(m_cellHeight) + 3 + dc.GetTextExtent(m_trend.ValueLabel(v, true)) + 4;
    const int curves = int(m_trend.Curves().size());
    // No more columns than curves. The result is 0 when there are no curves or one cell is wider
    // than the panel, and Draw then paints nothing.
    m_columns = std::min(size.cx / std::max(1, m_cellWidth), curves);
    // Rounds up: 7 curves in 3 columns give (7 + 2) / 3 = 3 rows.
    m_rows = m_columns > 0 ? (curves + m_columns - 1) / m_columns : 1;
    m_firstRow = 0;
}

namespace {

// Relative luminance of a colour (sRGB), 0 black .. 1 white.
double Luminance(COLORREF c) {
    // Undoes the sRGB gamma of one channel, because the weights below apply to linear light.
    const auto channel = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) +
           0.0722 * channel(GetBValue(c));
}

// Black or white, whichever contrasts more with the background.
COLORREF ReadableOn(COLORREF background) {
    const double l = Luminance(background);
    // Compares the contrast ratios with black and with white. A black background has l = 0, so 1
    // against 21 picks white; equal ratios pick black.
    return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

}  // namespace

void CTrendValuesWnd::Draw(CDC& dc, int x, int y, COLORREF background) const {
    const auto& curves = m_trend.Curves();
    if (curves.empty() || m_columns <= 0) return;
    // One slot serves all curves, as they share the trend's time ring. Without a sample at the
    // cursor's time the panel stays empty.
    const int slot = m_trend.FindSample(m_trend.CursorTime());
    if (slot < 0) return;
    const int saved = dc.SaveDC();
    dc.SetBkMode(TRANSPARENT);
    dc.SelectFont(m_trend.DrawingFont());
    const COLORREF text = ReadableOn(dc.ResolveColor(background));
    dc.SetTextColor(text);
    const int side = SwatchSide(m_cellHeight);
    for (int row = m_firstRow; row < m_rows; ++row)
        for (int column = 0; column < m_columns; ++column) {
            const size_t k = size_t(row) * size_t(m_columns) + size_t(column);
            // Only the last row can be partly filled, so leaving the inner loop is enough.
            if (k >= curves.size()) break;
            const CTrendCurve& curve = *curves[k];
            // A curve without this sample leaves its cell blank, and the others keep their places.
            if (size_t(slot) >= curve.samples.size()) continue;
            float value = 0.0f;
            // The ring stores the float's bits in a uint32_t, so they are copied rather than
            // converted.
            std::memcpy(&value, &curve.samples[size_t(slot)], 4);
            const int left = x + column * m_cellWidth, top = y + (row - m_firstRow) * m_cellHeight;
            // The swatch, framed in the text's colour so that it shows on
            // a background of its own colour too.
            const CRect swatch(left + 1, top + (m_cellHeight - side) / 2, left + 1 + side,
                               top + (m_cellHeight - side) / 2 + side);
            dc.FillRect(swatch, CBrush::Solid(text));
            dc.FillRect(CRect(swatch.left + 1, swatch.top + 1, swatch.right - 1, swatch.bottom - 1),
                        CBrush::Solid(PALETTEINDEX(curve.colour)));
            dc.DrawText(m_trend.ValueLabel(value, false),
                        CRect(swatch.right + 3, top, left + m_cellWidth, top + m_cellHeight),
                        DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
        }
    dc.RestoreDC(saved);
}

// Code 0 moves up a row and 1 down a row, until the last row stands at the top. The result tells
// whether the first row changed.
bool CTrendValuesWnd::OnVScroll(int code) {
    if (code == 0 && m_firstRow > 0) {
        --m_firstRow;
        return true;
    }
    if (code == 1 && m_firstRow < m_rows - 1) {
        ++m_firstRow;
        return true;
    }
    return false;
}
