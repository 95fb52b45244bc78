#pragma once
// CDC drawing with QPainter. On a QImage every figure is rasterised with the
// pixel rules of GDI (right and bottom edges and line end points left out,
// hatches aligned to the device origin) and combined with the image by the
// selected ROP2, so that a figure drawn twice in R2_NOT or R2_XORPEN leaves
// the image as it was. Other devices (a printer, a pixmap) get the same
// figures through QPainter, with Qt's raster composition modes for the ROP2.
// Coordinates are mapped by the CDC itself; the painter never flips, so text
// and images stay upright.

#include <QFont>
#include <QPainter>
#include <QRect>
#include <optional>
#include <memory>
#include <vector>

#include "platform/gdi/cdc.h"

class QPaintDevice;
// What is known of a font on a device, kept between DCs (painterdc.cpp).
struct PainterFontData;

class PainterDC : public CDC {
public:
    // Draws into the image, which must outlive the DC.
    explicit PainterDC(QImage* image);
    // Any paint device; a QImage takes the image path above. The DC keeps a
    // painter open on other devices for its lifetime.
    explicit PainterDC(QPaintDevice* device);
    // An active painter owned by the caller (printing, where the caller starts
    // new pages); its state is saved and restored around every call.
    explicit PainterDC(QPainter* painter);
    ~PainterDC() override;

    PainterDC(const PainterDC&) = delete;
    PainterDC& operator=(const PainterDC&) = delete;

    // False when there is nothing to draw on (a null or unpaintable target).
    bool IsValid() const;

    void LineTo(int x, int y) override;
    void Polyline(const std::vector<CPoint>& points) override;
    void Polygon(const std::vector<CPoint>& points, bool winding) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    using CDC::Rectangle;
    void Ellipse(int left, int top, int right, int bottom) override;
    // Drawn as the polygon of the centre and the arc, flattened in device pixels.
    void Pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) override;
    void FillRect(const RECT& r, const CBrush& brush) override;
    void SetPixel(int x, int y, COLORREF c) override;
    void TextOut(int x, int y, const QString& text) override;
    // From the font TextOut uses, converted back to logical units.
    TEXTMETRIC GetTextMetrics() const override;
    int GetTextExtent(const QString& text) const override;
    void DrawImage(const RECT& dest, const QImage& image) override;
    // The image through the affine map of its corners onto the device
    // points, without smoothing, so that a pixel stays a pixel at 1:1.
    void PlgBlt(const CPoint points[3], const QImage& image) override;

    // The Qt font that TextOut uses for the selected LOGFONT under the
    // current mapping (pixel size in device pixels).
    QFont DeviceFont() const;

    // From here on every drawing call adds the device pixels it may change
    // to *damage, as rectangles within the visible area (a text without a
    // clip by its measured box); null stops. Whoever shows the target copies
    // only these.
    void SetDamageLog(std::vector<QRect>* damage) { m_damage = damage; }

    // The dash pattern of a one-pixel pen of the given dash style, in pixels
    // (on, off, on, off, ...); empty for solid and null styles.
    static std::vector<int> CosmeticDashes(int style);
    // The pixel of a hatch brush at a device position: true where the hatch
    // line is, false for the background.
    static bool HatchBit(int hatch, int x, int y);
    // GDI's binary raster operation on 24-bit colours (pen P, destination D).
    static uint32_t ApplyRop2(int rop, uint32_t pen, uint32_t dest);

    // Whether ellipses drawn wholly inside a 32-bit image take the pixels
    // kept from an earlier drawing of the same ellipse (on by default), and
    // how many bytes of them a generation holds (a new size forgets what was
    // kept); off, every ellipse is drawn by QPainter. For tests comparing the
    // two.
    static constexpr size_t kKeptEllipseBytes = size_t(4) << 20;
    static void SetKeptEllipses(bool on, size_t generationBytes = kKeptEllipseBytes);

private:
    struct Figure;
    struct PenSpec;
    struct PixelLayer;
    // The colours a figure is drawn in to tell its fill, its pen and the
    // gaps of its dashes apart.
    struct Markers;
    // A Qt font made for a LOGFONT under a mapping, and what is known of it.
    struct FontEntry {
        LOGFONT logical;
        double scaleX = 0, scaleY = 0;
        QFont font;
        std::shared_ptr<PainterFontData> screen;  // metrics for the screen
    };

    QPoint DevicePoint(CPoint p) const;
    PenSpec MakePenSpec() const;
    QBrush MakeQBrush(const CBrush& brush, const uint32_t* forceColor) const;
    void DrawFigure(const Figure& f);
    // guard: the device area beyond which nothing can show.
    void RenderFigure(QPainter& p, const Figure& f, const PenSpec& pen, const QRect& guard,
                      PixelLayer* layer, const uint32_t* forceColor,
                      const Markers* markers = nullptr) const;
    // An ellipse that lies wholly in the visible area, drawn from the pixels
    // of its size, pen and fill (found on a scratch image the first time);
    // false when the figure is not one it can draw.
    bool DrawKeptEllipse(const Figure& f, const PenSpec& pen, const QRect& area, int margin);
    // The path a one-pixel outline of a line, polygon or box runs along.
    static std::vector<QPoint> OutlinePath(const Figure& f);
    // A one-pixel outline along path (the end point left out), pixel by
    // pixel with the pen's dashes.
    void StepPath(const std::vector<QPoint>& path, const PenSpec& pen, PixelLayer& pixels,
                  const uint32_t* forceColor) const;
    void CombineLayer(const QImage& layer, QPoint origin);
    // Device-space area that drawing may touch: the image or the clip.
    bool VisibleArea(QRect* area) const;
    // draw(painter, area): area is the visible device area, which the
    // painter is clipped to when the DC has a clip.
    template <typename F>
    void WithTargetPainter(F&& draw);
    // The painter on the image, begun on first use and kept for the DC's
    // life, set back to the state of a new painter and clipped to clip
    // (none when null). Null when the image cannot be painted.
    QPainter* ImagePainter(const QRect* clip);
    void EndImagePainter();
    FontEntry& CurrentFont() const;
    // The font's data on the target's device (its resolution).
    PainterFontData& DeviceData(FontEntry& entry, QPaintDevice* device) const;
    QFont MakeDeviceFont() const;
    void AddDamage(const QRect& r) const;

    QImage* m_image = nullptr;
    QPainter* m_painter = nullptr;  // non-image devices
    std::unique_ptr<QPainter> m_ownPainter;
    std::unique_ptr<QPainter> m_imagePainter;
    const uchar* m_imageBits = nullptr;  // the pixels m_imagePainter was begun on
    QPainter::RenderHints m_startHints;
    std::vector<QRect>* m_damage = nullptr;
    // The fonts made during the DC's life, latest first; a few suffice, as a
    // pass draws with few fonts.
    mutable std::vector<FontEntry> m_fonts;
};
