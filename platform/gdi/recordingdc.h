#pragma once
// A CDC that draws nothing and records every drawing call with the state it
// was made in, for tests to assert on.

#include <QSize>

#include "platform/gdi/cdc.h"

// One recorded drawing call. Coordinates are logical, as passed; colours are
// resolved (palette indexes looked up in the palette selected at the time).
struct DrawCall {
    QString op;  // "LineTo", "Polyline", "Polygon", "Rectangle", ...
    // Pie: its two radial points.
    std::vector<CPoint>
        points;    // LineTo: from, to; Polyline, Polygon; SetPixel, TextOut: the point
    CRect rect;    // Rectangle, Ellipse, Pie, FillRect, DrawImage
    CPen pen;      // the selected pen, colour resolved
    CBrush brush;  // the selected brush (FillRect, FillRgn: the given one), colour resolved
    int rop2 = R2_COPYPEN;
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
    int bkMode = OPAQUE;
    int textAlign = 0;
    COLORREF color = 0;    // SetPixel
    bool winding = false;  // Polygon, FillRgn
    QString text;          // TextOut
    LOGFONT font;          // TextOut
    QSize imageSize;       // DrawImage
    bool hasClip = false;
    CRect clip;  // device coordinates
};

class RecordingDC : public CDC {
public:
    const std::vector<DrawCall>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }

    // One line per call, for example
    //   Rectangle(0,0,10,10) pen=PS_SOLID/1/#FF0000 brush=Solid/#00FF00 rop=13
    // Colours are written #RRGGBB (red first).
    QString Dump() const;
    static QString DumpCall(const DrawCall& call);

    void LineTo(int x, int y) override;
    void Polyline(const std::vector<CPoint>& points) override;
    void Polygon(const std::vector<CPoint>& points, bool winding) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    using CDC::Rectangle;
    void Ellipse(int left, int top, int right, int bottom) override;
    void Pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) override;
    // Arc: rect and its two radial points; RoundRect: rect and one point
    // holding the corner ellipse's width and height.
    void Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) override;
    void RoundRect(int left, int top, int right, int bottom, int width, int height) override;
    void FillRect(const RECT& r, const CBrush& brush) override;
    // Recorded as "FillRgn" with the polygon and the given brush.
    void FillPolygonRgn(const std::vector<CPoint>& points, bool winding,
                        const CBrush& brush) override;
    void SetPixel(int x, int y, COLORREF c) override;
    void TextOut(int x, int y, const QString& text) override;
    void DrawImage(const RECT& dest, const QImage& image) override;
    // Recorded with its three points (StretchBlt comes here too).
    void PlgBlt(const CPoint points[3], const QImage& image) override;
    // Recorded as they are called, with the points given (not flattened).
    void PolyBezier(const std::vector<CPoint>& points) override;
    void StrokeAndFillBezierPath(const std::vector<CPoint>& points) override;

private:
    DrawCall& Record(const char* op);
    CBrush Resolved(const CBrush& b) const;

    std::vector<DrawCall> m_calls;
};
