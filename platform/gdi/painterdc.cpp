#include "platform/gdi/painterdc.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

namespace {

// Character height of a font whose LOGFONT asks for the default (height 0).
constexpr int kDefaultCharHeight = 13;

QRgb ToRgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// From the corners: the width of a rectangle across the whole int range
// does not fit an int.
QRect ToQRect(const CRect& r) {
    return QRect(QPoint(r.left, r.top), QPoint(SatSub(r.right, 1), SatSub(r.bottom, 1)));
}

std::optional<QPainter::CompositionMode> CompositionFor(int rop) {
    switch (rop) {
        case R2_NOTMERGEPEN:
            return QPainter::RasterOp_NotSourceAndNotDestination;
        case R2_MASKNOTPEN:
            return QPainter::RasterOp_NotSourceAndDestination;
        case R2_NOTCOPYPEN:
            return QPainter::RasterOp_NotSource;
        case R2_MASKPENNOT:
            return QPainter::RasterOp_SourceAndNotDestination;
        case R2_NOT:
            return QPainter::RasterOp_NotDestination;
        case R2_XORPEN:
            return QPainter::RasterOp_SourceXorDestination;
        case R2_NOTMASKPEN:
            return QPainter::RasterOp_NotSourceOrNotDestination;
        case R2_MASKPEN:
            return QPainter::RasterOp_SourceAndDestination;
        case R2_NOTXORPEN:
            return QPainter::RasterOp_NotSourceXorDestination;
        case R2_MERGENOTPEN:
            return QPainter::RasterOp_NotSourceOrDestination;
        case R2_MERGEPENNOT:
            return QPainter::RasterOp_SourceOrNotDestination;
        case R2_MERGEPEN:
            return QPainter::RasterOp_SourceOrDestination;
        default:
            return std::nullopt;  // drawn as a plain copy
    }
}

// i * delta / n rounded, halves upwards, without overflow.
int64_t StepOffset(int64_t i, int64_t delta, int64_t n) {
    const __int128 num = 2 * (__int128)i * delta + n;
    const __int128 den = 2 * (__int128)n;
    __int128 q = num / den;
    if (num % den != 0 && num < 0) --q;
    return int64_t(q);
}

// StepOffset(i, delta, n) for i, i + 1, ...: the quotient and remainder of
// (2 i delta + n) / 2n carried from step to step, as |delta| <= n.
struct Stepper {
    int64_t q;
    int64_t r;
    int64_t step;
    int64_t den;
    Stepper(int64_t i, int64_t delta, int64_t n) : step(2 * delta), den(2 * n) {
        q = StepOffset(i, delta, n);
        r = int64_t(2 * (__int128)i * delta + n - (__int128)q * den);
    }
    void Next() {
        r += step;
        while (r >= den) r -= den, ++q;
        while (r < 0) r += den, --q;
    }
};

// The pixels a rectangle touches, as a painter sets them; coordinates far
// beyond any device are held at a bound an int keeps.
QRect PixelsOf(const QRectF& r) {
    static constexpr double kBound = double(1 << 30);
    const auto at = [](double v) { return int(std::clamp(v, -kBound, kBound)); };
    return QRect(QPoint(at(std::floor(r.left())), at(std::floor(r.top()))),
                 QPoint(at(std::ceil(r.right())) - 1, at(std::ceil(r.bottom())) - 1));
}

// The DCs of this thread that hold a painter open on an image. A DC that
// begins painting an image another one holds ends the other's painter first;
// that one begins again on its next call.
thread_local std::vector<PainterDC*> t_imagePainters;

// [l, r) x [t, b) cut to the guard, in wide arithmetic so that extreme
// coordinates cannot overflow.
QRect CutRect(int64_t l, int64_t t, int64_t r, int64_t b, const QRect& guard) {
    l = std::max<int64_t>(l, guard.left());
    t = std::max<int64_t>(t, guard.top());
    r = std::min<int64_t>(r, int64_t(guard.right()) + 1);
    b = std::min<int64_t>(b, int64_t(guard.bottom()) + 1);
    if (r <= l || b <= t) return QRect();
    return QRect(int(l), int(t), int(r - l), int(b - t));
}

}  // namespace

struct PainterDC::PenSpec {
    bool null = true;
    int width = 1;  // device pixels
    QRgb color = 0;
    std::vector<int> cosmeticDashes;  // one-pixel pens
    QList<qreal> geometricDashes;     // wider pens, in pen widths
    bool insideFrame = false;
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
};

struct PainterDC::Figure {
    enum class Kind { Lines, Polygon, Rect, Ellipse };
    Kind kind = Kind::Lines;
    std::vector<QPoint> points;                    // Lines and Polygon, device pixels
    int left = 0, top = 0, right = 0, bottom = 0;  // Rect and Ellipse, normalised, end-exclusive
    bool winding = false;
};

// Where the pixels of one-pixel outlines go: the scratch image a figure is
// rasterised into before it is combined with the target, or the target
// itself for a plain copy. bounds are the device pixels that may be set;
// origin is the device position of the image's top-left pixel.
struct PainterDC::PixelLayer {
    uchar* bits;
    qsizetype stride;
    QPoint origin;
    QRect bounds;

    PixelLayer(QImage& image, QPoint imageOrigin, const QRect& area)
        : bits(image.bits()), stride(image.bytesPerLine()), origin(imageOrigin), bounds(area) {}

    bool Holds(int64_t x, int64_t y) const {
        return x >= bounds.left() && x <= bounds.right() && y >= bounds.top() &&
               y <= bounds.bottom();
    }
    void Set(int x, int y, QRgb c) {
        if (!Holds(x, y)) return;
        uchar* row = bits + qsizetype(y - origin.y()) * stride;
        reinterpret_cast<QRgb*>(row)[x - origin.x()] = c | 0xFF000000u;
    }
};

namespace {
// Targets on which an opaque pixel is its colour with alpha 0xFF whatever
// the format: a plain copy may be drawn on them directly.
bool TakesDirectCopy(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}
}  // namespace

PainterDC::PainterDC(QImage* image) : m_image(image) {}

PainterDC::PainterDC(QPaintDevice* device) {
    if (!device) return;
    if (device->devType() == QInternal::Image) {
        m_image = static_cast<QImage*>(device);
        return;
    }
    m_ownPainter = std::make_unique<QPainter>();
    if (m_ownPainter->begin(device)) m_painter = m_ownPainter.get();
}

PainterDC::PainterDC(QPainter* painter) {
    if (painter && painter->isActive()) m_painter = painter;
}

PainterDC::~PainterDC() {
    EndImagePainter();
    if (m_ownPainter && m_ownPainter->isActive()) m_ownPainter->end();
}

QPainter* PainterDC::ImagePainter(const QRect* clip) {
    if (m_imagePainter && m_image->constBits() != m_imageBits) {
        // The image was given other pixels while the painter was open; the
        // engine went with the old ones, so the painter is left untouched.
        (void)m_imagePainter.release();
        std::erase(t_imagePainters, this);
    }
    if (!m_imagePainter) {
        for (PainterDC* other : t_imagePainters)
            if (other != this && other->m_image == m_image) {
                other->EndImagePainter();
                break;
            }
        auto painter = std::make_unique<QPainter>();
        if (m_image->paintingActive() || !painter->begin(m_image)) return nullptr;
        m_startHints = painter->renderHints();
        m_imageBits = m_image->constBits();
        m_imagePainter = std::move(painter);
        t_imagePainters.push_back(this);
    } else {
        // What the drawing calls may have changed, as a new painter has it.
        // Each only where it differs: every change makes the engine take
        // its state again.
        QPainter& p = *m_imagePainter;
        if (!p.transform().isIdentity()) p.resetTransform();
        if (p.compositionMode() != QPainter::CompositionMode_SourceOver)
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (p.renderHints() != m_startHints) {
            p.setRenderHints(~m_startHints, false);
            p.setRenderHints(m_startHints, true);
        }
        if (p.brush().style() != Qt::NoBrush) p.setBrush(Qt::NoBrush);
        if (p.backgroundMode() != Qt::TransparentMode) p.setBackgroundMode(Qt::TransparentMode);
    }
    if (clip)
        m_imagePainter->setClipRect(*clip);
    else if (m_imagePainter->hasClipping())
        m_imagePainter->setClipping(false);
    return m_imagePainter.get();
}

void PainterDC::EndImagePainter() {
    if (!m_imagePainter) return;
    m_imagePainter->end();
    m_imagePainter.reset();
    std::erase(t_imagePainters, this);
}

void PainterDC::AddDamage(const QRect& r) const {
    if (!m_damage || r.isEmpty()) return;
    // A form's calls mostly fall within one another (its fill, its text).
    if (!m_damage->empty()) {
        QRect& last = m_damage->back();
        if (last.contains(r)) return;
        if (r.contains(last)) {
            last = r;
            return;
        }
    }
    m_damage->push_back(r);
}

bool PainterDC::IsValid() const {
    // Images with a colour table hold indexes, not colours: not a target.
    if (m_image) return !m_image->isNull() && m_image->colorCount() == 0 && m_image->depth() >= 8;
    return m_painter != nullptr;
}

std::vector<int> PainterDC::CosmeticDashes(int style) {
    switch (style & PS_STYLE_MASK) {
        case PS_DASH:
            return {18, 6};
        case PS_DOT:
            return {3, 3};
        case PS_DASHDOT:
            return {9, 6, 3, 6};
        case PS_DASHDOTDOT:
            return {9, 3, 3, 3, 3, 3};
        default:
            return {};
    }
}

bool PainterDC::HatchBit(int hatch, int x, int y) {
    const int u = x & 7;
    const int v = y & 7;
    const bool horizontal = v == 0;
    const bool vertical = u == 0;
    const bool forward = u == v;               // top-left to bottom-right
    const bool backward = ((u + v) & 7) == 0;  // bottom-left to top-right
    switch (hatch) {
        case HS_HORIZONTAL:
            return horizontal;
        case HS_VERTICAL:
            return vertical;
        case HS_FDIAGONAL:
            return forward;
        case HS_BDIAGONAL:
            return backward;
        case HS_CROSS:
            return horizontal || vertical;
        case HS_DIAGCROSS:
            return forward || backward;
        default:
            return true;
    }
}

uint32_t PainterDC::ApplyRop2(int rop, uint32_t p, uint32_t d) {
    // The code minus one is the truth table of the operation: bit 3 for
    // (P=1, D=1), bit 2 for (1, 0), bit 1 for (0, 1), bit 0 for (0, 0).
    const int t = std::clamp<int>(rop, R2_BLACK, R2_WHITE) - 1;
    uint32_t r = 0;
    if (t & 8) r |= p & d;
    if (t & 4) r |= p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 1) r |= ~p & ~d;
    return r & 0x00FFFFFFu;
}

PainterDC::PenSpec PainterDC::MakePenSpec() const {
    PenSpec s;
    const int dash = m_pen.style & PS_STYLE_MASK;
    if (dash == PS_NULL || dash > PS_INSIDEFRAME) return s;
    s.null = false;
    s.color = ToRgb(ResolveColor(m_pen.color));
    if (m_pen.width > 1) {
        const double w = std::round(m_pen.width * std::fabs(ScaleX()));
        s.width = int(std::clamp(w, 1.0, 1.0e6));
    }
    s.insideFrame = dash == PS_INSIDEFRAME;
    switch (m_pen.style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE:
            s.cap = Qt::SquareCap;
            break;
        case PS_ENDCAP_FLAT:
            s.cap = Qt::FlatCap;
            break;
        default:
            s.cap = Qt::RoundCap;
            break;
    }
    switch (m_pen.style & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL:
            s.join = Qt::BevelJoin;
            break;
        case PS_JOIN_MITER:
            s.join = Qt::MiterJoin;
            break;
        default:
            s.join = Qt::RoundJoin;
            break;
    }
    if (s.width == 1) {
        s.cosmeticDashes = CosmeticDashes(dash);
    } else if (m_pen.style & PS_GEOMETRIC) {
        switch (dash) {
            case PS_DASH:
                s.geometricDashes = {3, 1};
                break;
            case PS_DOT:
                s.geometricDashes = {1, 1};
                break;
            case PS_DASHDOT:
                s.geometricDashes = {3, 1, 1, 1};
                break;
            case PS_DASHDOTDOT:
                s.geometricDashes = {3, 1, 1, 1, 1, 1};
                break;
            default:
                break;
        }
    }
    return s;
}

QBrush PainterDC::MakeQBrush(const CBrush& brush, const uint32_t* forceColor) const {
    const auto colorOf = [&](COLORREF c) {
        return forceColor ? QRgb(*forceColor) : ToRgb(ResolveColor(c));
    };
    switch (brush.kind) {
        case CBrush::Kind::Null:
            return Qt::NoBrush;
        case CBrush::Kind::Solid:
            return QColor(colorOf(brush.color));
        case CBrush::Kind::Hatch: {
            if (brush.hatch < HS_HORIZONTAL || brush.hatch > HS_DIAGCROSS)
                return QColor(colorOf(brush.color));
            const QRgb fg = colorOf(brush.color);
            const QRgb bg = m_bkMode == OPAQUE ? colorOf(m_bkColor) : 0u;
            QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    tile.setPixel(x, y, HatchBit(brush.hatch, x, y) ? fg : bg);
            return QBrush(tile);
        }
        case CBrush::Kind::Pattern: {
            const QRgb fg = colorOf(m_textColor);
            const QRgb bg = colorOf(m_bkColor);
            QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    tile.setPixel(x, y, (brush.pattern[y] & (0x80 >> x)) ? fg : bg);
            return QBrush(tile);
        }
    }
    return Qt::NoBrush;
}

bool PainterDC::VisibleArea(QRect* area) const {
    QRect a = m_image ? m_image->rect() : QRect();
    if (m_hasClip) {
        const QRect clip = ToQRect(m_clip);
        a = m_image ? a.intersected(clip) : clip;
    } else if (!m_image) {
        // Without a clip the device's own bounds hold.
        a = QRect(std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::min() / 2,
                  std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    }
    *area = a;
    return !a.isEmpty();
}

template <typename F>
void PainterDC::WithTargetPainter(F&& draw) {
    QRect area;
    if (!IsValid() || !VisibleArea(&area)) return;
    if (m_image) {
        if (QPainter* p = ImagePainter(m_hasClip ? &area : nullptr)) draw(*p, area);
        return;
    }
    m_painter->save();
    if (m_hasClip) m_painter->setClipRect(area, Qt::IntersectClip);
    draw(*m_painter, area);
    m_painter->restore();
}

struct PainterDC::Markers {
    QRgb fill, pen, gap;
};

void PainterDC::RenderFigure(QPainter& p, const Figure& f, const PenSpec& pen, const QRect& guard,
                             PixelLayer* layer, const uint32_t* forceColor,
                             const Markers* markers) const {
    using Kind = Figure::Kind;
    const int64_t w = int64_t(f.right) - f.left;
    const int64_t h = int64_t(f.bottom) - f.top;
    if (p.testRenderHint(QPainter::Antialiasing)) p.setRenderHint(QPainter::Antialiasing, false);
    if (p.backgroundMode() != Qt::TransparentMode) p.setBackgroundMode(Qt::TransparentMode);

    // Interior: GDI fills up to, but not including, the right and bottom
    // outline, so the fill is one pixel smaller than the figure without a pen.
    if (f.kind != Kind::Lines && m_brush.kind != CBrush::Kind::Null) {
        const QBrush brush =
            markers ? QBrush(QColor(markers->fill)) : MakeQBrush(m_brush, forceColor);
        p.setPen(Qt::NoPen);
        p.setBrush(brush);
        if (f.kind == Kind::Rect) {
            const QRect r =
                CutRect(f.left, f.top, int64_t(f.right) - 1, int64_t(f.bottom) - 1, guard);
            // A plain colour fills without a brush of its own.
            if (!r.isEmpty()) {
                if (brush.style() == Qt::SolidPattern)
                    p.fillRect(r, brush.color());
                else
                    p.fillRect(r, brush);
            }
        } else if (f.kind == Kind::Ellipse) {
            // Without a pen the figure is one pixel smaller, as for rectangles;
            // with one the fill stays just inside the outline's pixel centres.
            constexpr double kInside = 1.0 / 16;
            if (pen.null && w > 1 && h > 1)
                p.drawEllipse(QRectF(f.left, f.top, w - 1, h - 1));
            else if (!pen.null && w > 2 && h > 2)
                p.drawEllipse(QRectF(f.left + 0.5 + kInside, f.top + 0.5 + kInside,
                                     w - 1 - 2 * kInside, h - 1 - 2 * kInside));
        } else {
            QPolygon poly;
            for (const QPoint& pt : f.points) poly << pt;
            p.drawPolygon(poly, f.winding ? Qt::WindingFill : Qt::OddEvenFill);
        }
        p.setBrush(Qt::NoBrush);
    }
    if (pen.null) return;

    QRgb penColor = forceColor ? QRgb(*forceColor) : pen.color;
    QRgb bkColor = forceColor ? QRgb(*forceColor) : ToRgb(ResolveColor(m_bkColor));
    if (markers) penColor = markers->pen, bkColor = markers->gap;
    const bool opaqueGaps = m_bkMode == OPAQUE;

    if (pen.width == 1) {
        if ((f.kind == Kind::Rect || f.kind == Kind::Ellipse) && (w <= 0 || h <= 0)) return;
        const std::vector<QPoint> path = OutlinePath(f);
        if (f.kind == Kind::Ellipse || !layer) {
            QPen qpen{QColor(penColor)};
            qpen.setCosmetic(true);
            qpen.setWidth(1);
            qpen.setCapStyle(Qt::FlatCap);
            qpen.setJoinStyle(Qt::MiterJoin);
            if (!pen.cosmeticDashes.empty()) {
                QList<qreal> d;
                for (int v : pen.cosmeticDashes) d << v;
                qpen.setDashPattern(d);
                if (opaqueGaps) {
                    p.setBackgroundMode(Qt::OpaqueMode);
                    p.setBackground(QColor(bkColor));
                }
            }
            p.setPen(qpen);
            if (f.kind == Kind::Ellipse) {
                p.drawEllipse(QRectF(f.left + 0.5, f.top + 0.5, w - 1, h - 1));
            } else {
                QPolygon poly;
                for (const QPoint& pt : path) poly << pt;
                p.drawPolyline(poly);
            }
            p.setBackgroundMode(Qt::TransparentMode);
            return;
        }
        StepPath(path, pen, *layer, forceColor);
        return;
    }

    // Wider pens: centred on the pixel centres of the outline (an even width
    // reaches one pixel further up and left), or inside the figure for
    // PS_INSIDEFRAME. The slight shift up and left settles edges that fall on
    // pixel centres as GDI fills: top and left in, bottom and right out, so a
    // flat end starts at its start point and leaves out its end point.
    QPen qpen{QColor(penColor)};
    qpen.setWidth(pen.width);
    qpen.setCapStyle(pen.cap);
    qpen.setJoinStyle(pen.join);
    if (!pen.geometricDashes.isEmpty()) qpen.setDashPattern(pen.geometricDashes);
    p.setPen(qpen);
    constexpr double c = 0.5 - 1.0 / 32;
    if ((f.kind == Kind::Rect || f.kind == Kind::Ellipse) && (w <= 0 || h <= 0)) return;
    if (pen.insideFrame && (f.kind == Kind::Rect || f.kind == Kind::Ellipse)) {
        const double half = pen.width / 2.0;
        const QRectF inner(f.left + half, f.top + half, w - pen.width, h - pen.width);
        if (inner.width() <= 0 || inner.height() <= 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(penColor));
            if (f.kind == Kind::Rect)
                p.fillRect(CutRect(f.left, f.top, f.right, f.bottom, guard), QColor(penColor));
            else
                p.drawEllipse(QRectF(f.left, f.top, w, h));
            p.setBrush(Qt::NoBrush);
        } else if (f.kind == Kind::Rect) {
            p.drawRect(inner);
        } else {
            p.drawEllipse(inner);
        }
        return;
    }
    if (f.kind == Kind::Rect) {
        p.drawRect(QRectF(f.left + c, f.top + c, w - 1, h - 1));
    } else if (f.kind == Kind::Ellipse) {
        p.drawEllipse(QRectF(f.left + c, f.top + c, w - 1, h - 1));
    } else {
        if (f.kind == Kind::Lines && f.points.size() == 2) {
            // One segment: the same stroke, without building a polygon.
            const QPointF ends[2] = {QPointF(f.points[0].x() + c, f.points[0].y() + c),
                                     QPointF(f.points[1].x() + c, f.points[1].y() + c)};
            p.drawPolyline(ends, 2);
            return;
        }
        QPolygonF poly;
        for (const QPoint& pt : f.points) poly << QPointF(pt.x() + c, pt.y() + c);
        if (f.kind == Kind::Polygon)
            p.drawPolygon(poly);
        else
            p.drawPolyline(poly);
    }
}

std::vector<QPoint> PainterDC::OutlinePath(const Figure& f) {
    // Closed outlines through pixel centres; the last pixel of each segment
    // is left to the next one, the end of an open line is left out.
    switch (f.kind) {
        case Figure::Kind::Rect:
            if (int64_t(f.right) - f.left <= 0 || int64_t(f.bottom) - f.top <= 0) return {};
            return {{f.left, f.top},
                    {f.right - 1, f.top},
                    {f.right - 1, f.bottom - 1},
                    {f.left, f.bottom - 1},
                    {f.left, f.top}};
        case Figure::Kind::Polygon: {
            std::vector<QPoint> path = f.points;
            if (!path.empty()) path.push_back(path.front());
            return path;
        }
        case Figure::Kind::Lines:
            return f.points;
        case Figure::Kind::Ellipse:
            break;
    }
    return {};
}

void PainterDC::StepPath(const std::vector<QPoint>& path, const PenSpec& pen, PixelLayer& pixels,
                         const uint32_t* forceColor) const {
    PixelLayer* layer = &pixels;
    const QRgb penColor = forceColor ? QRgb(*forceColor) : pen.color;
    const QRgb bkColor = forceColor ? QRgb(*forceColor) : ToRgb(ResolveColor(m_bkColor));
    const bool opaqueGaps = m_bkMode == OPAQUE;
    const std::vector<int>& dashes = pen.cosmeticDashes;
    int period = 0;
    for (int v : dashes) period += v;
    const QRect& bounds = layer->bounds;
    int64_t phase = 0;
    for (size_t s = 1; s < path.size(); ++s) {
        const QPoint a = path[s - 1];
        const QPoint b = path[s];
        const int64_t dx = int64_t(b.x()) - a.x();
        const int64_t dy = int64_t(b.y()) - a.y();
        const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
        if (n == 0) continue;
        // Only the steps whose major coordinate falls inside the layer.
        const bool xMajor = std::llabs(dx) >= std::llabs(dy);
        const int64_t start = xMajor ? a.x() : a.y();
        const int64_t dir = (xMajor ? dx : dy) > 0 ? 1 : -1;
        const int64_t lo = xMajor ? bounds.left() : bounds.top();
        const int64_t hi = xMajor ? bounds.right() : bounds.bottom();  // inclusive
        int64_t first = dir > 0 ? lo - start : start - hi;
        int64_t last = dir > 0 ? hi - start : start - lo;
        first = std::max<int64_t>(first, 0);
        last = std::min<int64_t>(last, n - 1);
        Stepper sx(first, dx, n), sy(first, dy, n);
        for (int64_t i = first; i <= last; ++i) {
            const int64_t x = a.x() + sx.q;
            const int64_t y = a.y() + sy.q;
            sx.Next(), sy.Next();
            if (!layer->Holds(x, y)) continue;
            bool on = true;
            if (period > 0) {
                int64_t pos = (phase + i) % period;
                size_t k = 0;
                while (pos >= dashes[k]) pos -= dashes[k++];
                on = k % 2 == 0;
            }
            if (on)
                layer->Set(int(x), int(y), penColor);
            else if (opaqueGaps)
                layer->Set(int(x), int(y), bkColor);
        }
        phase += n;
    }
}

void PainterDC::CombineLayer(const QImage& layer, QPoint origin) {
    const int rop = m_rop2;
    // Operations that do not read the destination leave an opaque pixel.
    const bool opaque =
        rop == R2_BLACK || rop == R2_WHITE || rop == R2_COPYPEN || rop == R2_NOTCOPYPEN;
    const QImage::Format format = m_image->format();
    for (int y = 0; y < layer.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        const int dy = origin.y() + y;
        uchar* row = nullptr;
        for (int x = 0; x < layer.width(); ++x) {
            if (qAlpha(src[x]) < 128) continue;
            const uint32_t pen = src[x] & 0x00FFFFFFu;
            const int dx = origin.x() + x;
            switch (format) {
                case QImage::Format_RGB32:
                case QImage::Format_ARGB32: {
                    if (!row) row = m_image->scanLine(dy);
                    QRgb& d = reinterpret_cast<QRgb*>(row)[dx];
                    const uint32_t alpha = opaque ? 0xFF000000u : (d & 0xFF000000u);
                    d = alpha | ApplyRop2(rop, pen, d);
                    break;
                }
                case QImage::Format_ARGB32_Premultiplied: {
                    if (!row) row = m_image->scanLine(dy);
                    QRgb& d = reinterpret_cast<QRgb*>(row)[dx];
                    const QRgb u = qUnpremultiply(d);
                    const uint32_t alpha = opaque ? 0xFF000000u : (u & 0xFF000000u);
                    d = qPremultiply(alpha | ApplyRop2(rop, pen, u));
                    break;
                }
                default: {
                    const QRgb u = m_image->pixel(dx, dy);
                    const uint32_t alpha = opaque ? 0xFF000000u : (u & 0xFF000000u);
                    m_image->setPixel(dx, dy, alpha | ApplyRop2(rop, pen, u));
                    break;
                }
            }
        }
    }
}

namespace {

// The pixels QPainter sets for one ellipse: runs along its rows, each of the
// fill, the pen or the gaps of the pen's dashes, placed from the figure's
// upper-left corner. Disjoint: where the pen covers the fill, the pen's.
struct EllipseRuns {
    enum What : uint8_t { kFill, kPen, kGap };
    struct Run {
        int16_t y, x;
        uint16_t length;
        uint8_t what;
    };
    std::vector<Run> runs;
};

// The ellipses drawn lately, by their size, pen and fill: a screen draws the
// same ellipses again at every redraw, and QPainter's ellipse (a path of
// curves flattened, filled, and stroked once more) costs many times what
// setting its pixels does. Qt sets the same pixels for the same ellipse
// wherever it lies on whole pixels, so the runs found once serve at every
// place. Two generations: what the last redraws used stays, the rest goes.
class EllipseCache {
public:
    static constexpr int kMaxSide = 512;
    static constexpr int kMaxPenWidth = 64;

    const EllipseRuns* Find(uint64_t key) {
        if (const auto it = m_current.find(key); it != m_current.end()) return &it->second;
        const auto old = m_previous.find(key);
        if (old == m_previous.end()) return nullptr;
        EllipseRuns runs = std::move(old->second);
        m_previous.erase(old);
        return Insert(key, std::move(runs));
    }
    const EllipseRuns* Insert(uint64_t key, EllipseRuns runs) {
        const size_t bytes = runs.runs.size() * sizeof(EllipseRuns::Run) + 64;
        if (m_bytes + bytes > m_generationBytes) {
            m_previous = std::move(m_current);
            m_current.clear();
            m_bytes = 0;
        }
        m_bytes += bytes;
        return &m_current.insert_or_assign(key, std::move(runs)).first->second;
    }
    // The image ellipses are drawn on to find their pixels, kept for the next.
    QImage& Scratch(QSize size) {
        if (m_scratch.width() < size.width() || m_scratch.height() < size.height())
            m_scratch = QImage(std::max(size.width(), m_scratch.width()),
                               std::max(size.height(), m_scratch.height()),
                               QImage::Format_ARGB32_Premultiplied);
        return m_scratch;
    }

    void SetGenerationBytes(size_t generationBytes) {
        if (generationBytes == m_generationBytes) return;
        m_current.clear();
        m_previous.clear();
        m_bytes = 0;
        m_generationBytes = generationBytes;
    }

private:
    std::unordered_map<uint64_t, EllipseRuns> m_current, m_previous;
    size_t m_bytes = 0;
    size_t m_generationBytes = PainterDC::kKeptEllipseBytes;
    QImage m_scratch;
};

EllipseCache& ThreadEllipseCache() {
    thread_local EllipseCache cache;
    return cache;
}

thread_local bool g_keptEllipses = true;

}  // namespace

void PainterDC::SetKeptEllipses(bool on, size_t generationBytes) {
    g_keptEllipses = on;
    ThreadEllipseCache().SetGenerationBytes(generationBytes);
}

bool PainterDC::DrawKeptEllipse(const Figure& f, const PenSpec& pen, const QRect& area,
                                int margin) {
    const int64_t w = int64_t(f.right) - f.left, h = int64_t(f.bottom) - f.top;
    if (!g_keptEllipses || w <= 0 || h <= 0 || w > EllipseCache::kMaxSide ||
        h > EllipseCache::kMaxSide || (!pen.null && pen.width > EllipseCache::kMaxPenWidth))
        return false;
    // Only where nothing cuts it: QPainter sets other pixels along a cut.
    if (int64_t(f.left) - margin < area.left() || int64_t(f.top) - margin < area.top() ||
        int64_t(f.right) + margin > int64_t(area.right()) + 1 ||
        int64_t(f.bottom) + margin > int64_t(area.bottom()) + 1)
        return false;
    const bool filled = m_brush.kind != CBrush::Kind::Null;
    const int dash = m_pen.style & PS_STYLE_MASK;
    const uint64_t key =
        uint64_t(w) | uint64_t(h) << 10 | uint64_t(filled) << 20 | uint64_t(pen.null) << 21 |
        uint64_t(pen.null ? 0 : pen.width) << 22 | uint64_t(pen.insideFrame) << 29 |
        uint64_t(pen.cap >> 4) << 30 | uint64_t(pen.join >> 6) << 32 | uint64_t(dash) << 35 |
        uint64_t(!pen.geometricDashes.isEmpty()) << 39 | uint64_t(m_bkMode == OPAQUE) << 40;
    EllipseCache& cache = ThreadEllipseCache();
    const EllipseRuns* found = cache.Find(key);
    if (!found) {
        // Drawn as the target would draw it, at the same place within the
        // same clip, in colours that tell its parts apart.
        const QSize size(int(w) + 2 * margin, int(h) + 2 * margin);
        QImage& scratch = cache.Scratch(size);
        const QRect region(QPoint(0, 0), size);
        Figure at = f;
        at.left = margin, at.top = margin;
        at.right = margin + int(w), at.bottom = margin + int(h);
        static constexpr Markers kMarkers{0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u};
        {
            QPainter p(&scratch);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(region, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setClipRect(region);
            RenderFigure(p, at, pen, region, nullptr, nullptr, &kMarkers);
        }
        EllipseRuns runs;
        for (int y = 0; y < region.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
            for (int x = 0; x < region.width();) {
                const QRgb c = row[x];
                if (c == 0) {
                    ++x;
                    continue;
                }
                uint8_t what;
                if (c == kMarkers.fill)
                    what = EllipseRuns::kFill;
                else if (c == kMarkers.pen)
                    what = EllipseRuns::kPen;
                else if (c == kMarkers.gap)
                    what = EllipseRuns::kGap;
                else
                    return false;  // not a plain pixel: left to QPainter
                int end = x + 1;
                while (end < region.width() && row[end] == c) ++end;
                runs.runs.push_back(
                    {int16_t(y - margin), int16_t(x - margin), uint16_t(end - x), what});
                x = end;
            }
        }
        found = cache.Insert(key, std::move(runs));
    }

    // The colours as QPainter would set them: the brush's (a hatch in its
    // colour and the background's or none, a pattern in the text and
    // background colours), the pen's and the background's in the gaps.
    const QRgb penColor = 0xFF000000u | pen.color;
    const QRgb gapColor = 0xFF000000u | ToRgb(ResolveColor(m_bkColor));
    const bool hatch = m_brush.kind == CBrush::Kind::Hatch && m_brush.hatch >= HS_HORIZONTAL &&
                       m_brush.hatch <= HS_DIAGCROSS;
    const bool pattern = m_brush.kind == CBrush::Kind::Pattern;
    QRgb fillColor = 0xFF000000u | ToRgb(ResolveColor(m_brush.color));
    QRgb backColor = gapColor;
    if (pattern) fillColor = 0xFF000000u | ToRgb(ResolveColor(m_textColor));
    const bool clearGaps = hatch && m_bkMode != OPAQUE;
    uchar* bits = m_image->bits();
    const qsizetype stride = m_image->bytesPerLine();
    for (const EllipseRuns::Run& run : found->runs) {
        const int y = f.top + run.y, x = f.left + run.x;
        QRgb* to = reinterpret_cast<QRgb*>(bits + qsizetype(y) * stride) + x;
        switch (run.what) {
            case EllipseRuns::kPen:
                std::fill_n(to, run.length, penColor);
                break;
            case EllipseRuns::kGap:
                std::fill_n(to, run.length, gapColor);
                break;
            default:
                if (hatch) {
                    for (int i = 0; i < run.length; ++i)
                        if (HatchBit(m_brush.hatch, x + i, y))
                            to[i] = fillColor;
                        else if (!clearGaps)
                            to[i] = backColor;
                } else if (pattern) {
                    const uint8_t bitsOfRow = m_brush.pattern[y & 7];
                    for (int i = 0; i < run.length; ++i)
                        to[i] = bitsOfRow & (0x80 >> ((x + i) & 7)) ? fillColor : backColor;
                } else {
                    std::fill_n(to, run.length, fillColor);
                }
                break;
        }
    }
    return true;
}

void PainterDC::DrawFigure(const Figure& f) {
    if (m_rop2 == R2_NOP || !IsValid()) return;
    const PenSpec pen = MakePenSpec();
    if (pen.null && (f.kind == Figure::Kind::Lines || m_brush.kind == CBrush::Kind::Null)) return;
    QRect area;
    if (!VisibleArea(&area)) return;

    // The pixels the figure can reach: its bounds, the pen around them.
    int64_t l = f.left, t = f.top, r = f.right, b = f.bottom;
    if (f.kind == Figure::Kind::Lines || f.kind == Figure::Kind::Polygon) {
        l = t = std::numeric_limits<int64_t>::max();
        r = b = std::numeric_limits<int64_t>::min();
        for (const QPoint& pt : f.points) {
            l = std::min<int64_t>(l, pt.x()), t = std::min<int64_t>(t, pt.y());
            r = std::max<int64_t>(r, pt.x() + int64_t(1)),
            b = std::max<int64_t>(b, pt.y() + int64_t(1));
        }
    }
    const int64_t margin = pen.width + 2;
    const QRect roi = CutRect(l - margin, t - margin, r + margin, b + margin, area);
    if (roi.isEmpty()) return;
    if (m_damage) {
        // The outline runs through the pixels of the bounds; a wider pen
        // reaches half its width further, caps and joins a little more.
        const int64_t reach = pen.null || pen.width == 1 ? 1 : pen.width / 2 + 2;
        AddDamage(CutRect(l - reach, t - reach, r + reach, b + reach, area));
    }

    if (m_image) {
        const bool plainCopy = m_rop2 == R2_COPYPEN && TakesDirectCopy(m_image->format());
        if (plainCopy && f.kind == Figure::Kind::Ellipse &&
            DrawKeptEllipse(f, pen, area, int(margin)))
            return;
        // Qt restarts the dashes of a one-pixel ellipse where a clip cuts it,
        // but not where the device ends: such an outline stays on the scratch
        // image, whose edge is the cut.
        const bool clipMovesDashes =
            f.kind == Figure::Kind::Ellipse && pen.width == 1 && !pen.cosmeticDashes.empty();
        if (plainCopy && !clipMovesDashes) {
            // A plain copy covers the destination with the figure's own
            // pixels: drawn straight on the target, within the same pixels
            // the scratch image would have held.
            PixelLayer pixels(*m_image, QPoint(0, 0), roi);
            if (f.kind == Figure::Kind::Lines && pen.width == 1) {
                StepPath(f.points, pen, pixels, nullptr);
                return;
            }
            const bool box = f.kind == Figure::Kind::Rect;
            if (pen.width == 1 && m_brush.kind == CBrush::Kind::Null &&
                (box || f.kind == Figure::Kind::Polygon)) {
                // An outline alone, stepped as the painter's path would
                // step it, without the painter.
                StepPath(OutlinePath(f), pen, pixels, nullptr);
                return;
            }
            if (f.kind == Figure::Kind::Rect && pen.null && m_brush.kind == CBrush::Kind::Solid) {
                // A filled box without an outline, as forms fill their
                // backgrounds: the fill alone, one pixel short of the
                // right and bottom edges, in the plain colour.
                const QRect r = CutRect(f.left, f.top, int64_t(f.right) - 1,
                                        int64_t(f.bottom) - 1, area);
                if (r.isEmpty()) return;
                QPainter* p = ImagePainter(nullptr);
                if (p) p->fillRect(r, QColor(ToRgb(ResolveColor(m_brush.color))));
                return;
            }
            // A single segment never reaches past its pen margin, and the
            // image bounds clip by themselves: only a clip or joins need one.
            // A box's fill is cut to the same pixels as the clip would cut
            // it, and its thin outline is stepped within them.
            const bool clip =
                box ? !pen.null && pen.width != 1
                    : m_hasClip || f.kind != Figure::Kind::Lines || f.points.size() > 2;
            QPainter* p = ImagePainter(clip ? &roi : nullptr);
            if (!p) return;
            RenderFigure(*p, f, pen, roi, &pixels, nullptr);
            return;
        }
        QImage layer(roi.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(0);
        {
            QPainter p(&layer);
            p.translate(-roi.topLeft());
            PixelLayer pixels(layer, roi.topLeft(), roi);
            RenderFigure(p, f, pen, roi, &pixels, nullptr);
        }
        CombineLayer(layer, roi.topLeft());
        return;
    }

    WithTargetPainter([&](QPainter& p, const QRect&) {
        uint32_t forced = 0;
        const uint32_t* force = nullptr;
        if (m_rop2 == R2_BLACK || m_rop2 == R2_WHITE) {
            forced = m_rop2 == R2_BLACK ? 0xFF000000u : 0xFFFFFFFFu;
            force = &forced;
        } else if (auto mode = CompositionFor(m_rop2);
                   mode && p.paintEngine() &&
                   p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
            p.setCompositionMode(*mode);
        }
        RenderFigure(p, f, pen, area, nullptr, force);
    });
}

void PainterDC::LineTo(int x, int y) {
    Figure f;
    f.points = {DevicePoint(m_current), DevicePoint(CPoint(x, y))};
    m_current = {x, y};
    DrawFigure(f);
}

QPoint PainterDC::DevicePoint(CPoint p) const {
    const CPoint d = LPtoDP(p);
    return QPoint(d.x, d.y);
}

void PainterDC::Polyline(const std::vector<CPoint>& points) {
    if (points.size() < 2) return;
    Figure f;
    for (const CPoint& pt : points) f.points.push_back(DevicePoint(pt));
    DrawFigure(f);
}

void PainterDC::Polygon(const std::vector<CPoint>& points, bool winding) {
    if (points.size() < 2) return;
    Figure f;
    f.kind = Figure::Kind::Polygon;
    f.winding = winding;
    for (const CPoint& pt : points) f.points.push_back(DevicePoint(pt));
    DrawFigure(f);
}

void PainterDC::Rectangle(int left, int top, int right, int bottom) {
    const CRect d = LPtoDP(CRect(left, top, right, bottom));
    Figure f;
    f.kind = Figure::Kind::Rect;
    f.left = d.left, f.top = d.top, f.right = d.right, f.bottom = d.bottom;
    DrawFigure(f);
}

void PainterDC::Ellipse(int left, int top, int right, int bottom) {
    const CRect d = LPtoDP(CRect(left, top, right, bottom));
    Figure f;
    f.kind = Figure::Kind::Ellipse;
    f.left = d.left, f.top = d.top, f.right = d.right, f.bottom = d.bottom;
    DrawFigure(f);
}

void PainterDC::Pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    const CRect d = LPtoDP(CRect(left, top, right, bottom));
    const int64_t w = int64_t(d.right) - d.left;
    const int64_t h = int64_t(d.bottom) - d.top;
    if (w <= 0 || h <= 0) return;
    // The ellipse through the pixel centres of the bounding rectangle, as the
    // outline of Ellipse runs.
    const double rx = double(w - 1) / 2;
    const double ry = double(h - 1) / 2;
    const double cx = d.left + rx;
    const double cy = d.top + ry;
    // Parameter of the point where a radius towards p meets the ellipse; y
    // grows downwards on the device, so the visual angle takes -dy.
    const auto angleOf = [&](CPoint logical) {
        const CPoint p = LPtoDP(logical);
        return std::atan2(-(p.y - cy) * rx, (p.x - cx) * ry);
    };
    const double a1 = angleOf(CPoint(x1, y1));
    double sweep = angleOf(CPoint(x2, y2)) - a1;
    constexpr double kTurn = 2 * M_PI;
    if (sweep <= 0) sweep += kTurn;
    // Chords of about two pixels, within a bound for huge figures.
    const double steps = std::ceil(sweep * std::max(rx, ry) / 2);
    const int n = int(std::clamp(steps, 2.0, 2048.0));

    Figure f;
    f.kind = Figure::Kind::Polygon;
    const auto add = [&](double x, double y) {
        const QPoint pt(int(std::lround(x)), int(std::lround(y)));
        if (f.points.empty() || f.points.back() != pt) f.points.push_back(pt);
    };
    add(cx, cy);
    for (int i = 0; i <= n; ++i) {
        const double a = a1 + sweep * i / n;
        add(cx + rx * std::cos(a), cy - ry * std::sin(a));
    }
    if (f.points.size() < 2) f.points.push_back(f.points.front());
    DrawFigure(f);
}

void PainterDC::FillRect(const RECT& r, const CBrush& brush) {
    const CRect d = LPtoDP(CRect(r));
    if (d.IsRectEmpty() || brush.kind == CBrush::Kind::Null) return;
    const QBrush qbrush = MakeQBrush(brush, nullptr);
    WithTargetPainter([&](QPainter& p, const QRect& area) {
        const QRect r = ToQRect(d);
        AddDamage(r.intersected(area));
        if (qbrush.style() == Qt::SolidPattern)
            p.fillRect(r, qbrush.color());
        else
            p.fillRect(r, qbrush);
    });
}

void PainterDC::SetPixel(int x, int y, COLORREF c) {
    if (m_rop2 == R2_NOP || !IsValid()) return;
    const QPoint d = DevicePoint(CPoint(x, y));
    QRect area;
    if (!VisibleArea(&area) || !area.contains(d)) return;
    const QRgb color = ToRgb(ResolveColor(c));
    AddDamage(QRect(d, QSize(1, 1)));
    if (m_image) {
        if (m_rop2 == R2_COPYPEN && TakesDirectCopy(m_image->format())) {
            PixelLayer(*m_image, QPoint(0, 0), area).Set(d.x(), d.y(), color);
            return;
        }
        QImage dot(1, 1, QImage::Format_ARGB32_Premultiplied);
        dot.setPixel(0, 0, color | 0xFF000000u);
        CombineLayer(dot, d);
        return;
    }
    WithTargetPainter([&](QPainter& p, const QRect&) {
        QRgb fill = color;
        if (m_rop2 == R2_BLACK || m_rop2 == R2_WHITE) {
            fill = m_rop2 == R2_BLACK ? 0xFF000000u : 0xFFFFFFFFu;
        } else if (auto mode = CompositionFor(m_rop2);
                   mode && p.paintEngine() &&
                   p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
            p.setCompositionMode(*mode);
        }
        p.fillRect(QRect(d, QSize(1, 1)), QColor(fill));
    });
}

// The measurements of one font (a LOGFONT under a mapping) at one device
// resolution. Measuring is a large part of drawing a short text, and a
// screen is drawn again and again with the same fonts and mostly the same
// texts, so what was measured is kept for the next DCs of the thread.
struct PainterFontData {
    LOGFONT logical;
    double scaleX = 0, scaleY = 0;
    int dpi = 0;  // 0: the screen's
    bool hasMetrics = false;
    double ascent = 0, descent = 0, height = 0, averageWidth = 0;
    // The printable ASCII characters' advances and ink boxes (relative to
    // their origin on the baseline), for a bound on a text's extent without
    // laying it out.
    struct Glyph {
        float advance, left, right, top, bottom;
    };
    bool hasGlyphs = false;
    std::array<Glyph, 95> glyphs{};
    // Advances of whole texts.
    QHash<QString, double> widths;
    // Texts laid out on this device, their glyphs placed from the origin on
    // the baseline: a screen's values come back again and again, and laying
    // a text out is most of drawing it. A text is laid out when it comes the
    // second time: keeping its layout costs more than drawing it once.
    struct Layout {
        bool laidOut = false;
        QList<QGlyphRun> runs;
    };
    QHash<QString, Layout> layouts;
};

namespace {

class FontCache {
public:
    static constexpr size_t kFonts = 32;
    static constexpr qsizetype kWidthsPerFont = 4096;
    static constexpr qsizetype kLayoutsPerFont = 4096;

    std::shared_ptr<PainterFontData> Find(const LOGFONT& lf, double sx, double sy, int dpi) {
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            const auto& d = m_fonts[i];
            if (d->dpi == dpi && d->scaleX == sx && d->scaleY == sy && d->logical == lf) {
                if (i > 0) std::rotate(m_fonts.begin(), m_fonts.begin() + i, m_fonts.begin() + i + 1);
                return m_fonts.front();
            }
        }
        auto d = std::make_shared<PainterFontData>();
        d->logical = lf, d->scaleX = sx, d->scaleY = sy, d->dpi = dpi;
        if (m_fonts.size() >= kFonts) m_fonts.pop_back();
        m_fonts.insert(m_fonts.begin(), d);
        return d;
    }
    void Clear() { m_fonts.clear(); }

private:
    std::vector<std::shared_ptr<PainterFontData>> m_fonts;
};

FontCache& ThreadFontCache() {
    thread_local FontCache cache;
    return cache;
}

void FillMetrics(PainterFontData& d, const QFontMetricsF& fm) {
    d.ascent = fm.ascent();
    d.descent = fm.descent();
    d.height = fm.height();
    d.averageWidth = fm.averageCharWidth();
    d.hasMetrics = true;
}

}  // namespace

PainterDC::FontEntry& PainterDC::CurrentFont() const {
    const double sx = ScaleX(), sy = ScaleY();
    for (FontEntry& e : m_fonts)
        if (e.scaleX == sx && e.scaleY == sy && e.logical == m_font) return e;
    constexpr size_t kKept = 4;
    if (m_fonts.size() >= kKept) m_fonts.pop_back();
    FontEntry e;
    e.logical = m_font;
    e.scaleX = sx;
    e.scaleY = sy;
    e.font = MakeDeviceFont();
    e.screen = ThreadFontCache().Find(m_font, sx, sy, 0);
    if (!e.screen->hasMetrics) FillMetrics(*e.screen, QFontMetricsF(e.font));
    m_fonts.insert(m_fonts.begin(), std::move(e));
    return m_fonts.front();
}

PainterFontData& PainterDC::DeviceData(FontEntry& entry, QPaintDevice* device) const {
    const int dpi = device ? device->logicalDpiY() : 0;
    std::shared_ptr<PainterFontData> data =
        ThreadFontCache().Find(entry.logical, entry.scaleX, entry.scaleY, dpi);
    if (!data->hasMetrics) {
        const QFontMetricsF fm(entry.font, device);
        FillMetrics(*data, fm);
    }
    // The cache holds it for the rest of the call: nothing else is looked
    // up before the caller is done with it.
    return *data;
}

QFont PainterDC::DeviceFont() const {
    return CurrentFont().font;
}

QFont PainterDC::MakeDeviceFont() const {
    QFont font;
    const QString face = m_font.FaceName();
    if (!face.isEmpty()) font.setFamily(face);
    switch (m_font.lfPitchAndFamily & 0xF0) {
        case 0x10:
            font.setStyleHint(QFont::Serif);
            break;
        case 0x20:
            font.setStyleHint(QFont::SansSerif);
            break;
        case 0x30:
            font.setStyleHint(QFont::TypeWriter);
            break;
        case 0x40:
            font.setStyleHint(QFont::Cursive);
            break;
        case 0x50:
            font.setStyleHint(QFont::Decorative);
            break;
        default:
            break;
    }
    if ((m_font.lfPitchAndFamily & 0x3) == 1) font.setFixedPitch(true);
    const int weight = m_font.lfWeight <= 0 ? FW_NORMAL : std::min(m_font.lfWeight, 1000);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(m_font.lfItalic != 0);
    font.setUnderline(m_font.lfUnderline != 0);
    font.setStrikeOut(m_font.lfStrikeOut != 0);
    font.setKerning(false);     // TextOut places glyphs by their advances only
    if (m_font.lfQuality == 3)  // NONANTIALIASED_QUALITY
        font.setStyleStrategy(QFont::NoAntialias);
    else if (m_font.lfQuality >= 4)
        font.setStyleStrategy(QFont::PreferAntialias);

    // Heights are logical units: negative for the character height (em),
    // positive for the cell height (ascent + descent).
    const double scale = std::fabs(ScaleY());
    const int64_t logical = m_font.lfHeight == std::numeric_limits<int32_t>::min()
                                ? int64_t(std::numeric_limits<int32_t>::max())
                                : std::llabs(int64_t(m_font.lfHeight));
    const double device = m_font.lfHeight == 0 ? kDefaultCharHeight : logical * scale;
    int pixels = int(std::clamp(std::round(device), 1.0, 4096.0));
    font.setPixelSize(pixels);
    if (m_font.lfHeight > 0) {
        const double cell = QFontMetricsF(font).height();
        if (cell > 0)
            font.setPixelSize(int(std::clamp(std::round(pixels * pixels / cell), 1.0, 4096.0)));
    }
    if (m_font.lfWidth > 0) {
        const double avg = QFontMetricsF(font).averageCharWidth();
        const double want = m_font.lfWidth * std::fabs(ScaleX());
        if (avg > 0) font.setStretch(int(std::clamp(std::round(100 * want / avg), 1.0, 4000.0)));
    }
    return font;
}

namespace {

// Whether the text holds only printable ASCII, whose advances the font's
// table has.
bool IsPlainAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return true;
}

// The text laid out as drawText lays it out, its glyphs placed from the
// origin on the baseline.
QList<QGlyphRun> LayOut(const QString& text, const QFont& font, QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return {};
    QList<QGlyphRun> runs = layout.glyphRuns();
    const double ascent = line.y() + line.ascent();
    for (QGlyphRun& run : runs) {
        QList<QPointF> at = run.positions();
        for (QPointF& p : at) p.ry() -= ascent;
        run.setPositions(at);
    }
    return runs;
}

}  // namespace

void PainterDC::TextOut(int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    FontEntry& entry = CurrentFont();
    const QPoint anchor = DevicePoint(CPoint(x, y));
    const QRgb color = ToRgb(ResolveColor(m_textColor));
    const QRgb bk = ToRgb(ResolveColor(m_bkColor));
    QRect area;
    if (!IsValid() || !VisibleArea(&area)) return;
    QPainter* p = nullptr;
    if (m_image) {
        p = ImagePainter(nullptr);
        if (!p) return;
    } else {
        p = m_painter;
        p->save();
    }
    PainterFontData& data = DeviceData(entry, p->device());
    const double ascent = data.ascent, descent = data.descent;
    const bool centred = (m_textAlign & TA_CENTER) == TA_CENTER;
    const bool right = !centred && (m_textAlign & TA_RIGHT);
    const bool opaque = m_bkMode == OPAQUE;
    const bool turned = m_font.lfEscapement % 3600 != 0;

    // The advance where the reference point or the background needs it;
    // drawText lays the text out again itself, so a text measured once
    // keeps its width.
    double advance = 0;
    const auto measure = [&] {
        const auto it = data.widths.constFind(text);
        if (it != data.widths.cend()) return *it;
        const double w = QFontMetricsF(entry.font, p->device()).horizontalAdvance(text);
        if (data.widths.size() >= FontCache::kWidthsPerFont) data.widths.clear();
        data.widths.insert(text, w);
        return w;
    };
    if (centred || right || opaque) advance = measure();
    double left = 0;
    if (centred)
        left = -advance / 2;
    else if (right)
        left = -advance;
    double baseline = ascent;
    if ((m_textAlign & TA_BASELINE) == TA_BASELINE)
        baseline = 0;
    else if (m_textAlign & TA_BOTTOM)
        baseline = -descent;

    // Where the glyphs of any text may reach: past its advance by overhangs
    // and italics, a little above and below the font's extent.
    const auto reach = [&](double width) {
        const double h = ascent + descent;
        const double side = 2 + (m_font.lfItalic ? h / 2 : 0);
        return QRectF(anchor.x() + left - side, anchor.y() + baseline - ascent - 2,
                      width + 2 * side, h + 4);
    };
    // A clip costs the text painter much: it is left out where the text
    // lies inside it. A text of plain characters is bounded by its glyphs'
    // ink boxes, placed by their advances, without laying it out.
    bool clip = m_hasClip;
    std::optional<QRectF> bounds;
    const bool plain = !turned && IsPlainAscii(text);
    if (plain) {
        if (!data.hasGlyphs) {
            const QFontMetricsF fm(entry.font, p->device());
            for (int c = 0x20; c <= 0x7E; ++c) {
                const QRectF ink = fm.boundingRect(QChar(c));
                data.glyphs[size_t(c - 0x20)] = {float(fm.horizontalAdvance(QChar(c))),
                                                 float(ink.left()), float(ink.right()),
                                                 float(ink.top()), float(ink.bottom())};
            }
            data.hasGlyphs = true;
        }
        constexpr double kNone = std::numeric_limits<double>::infinity();
        double pen = 0, l = kNone, r = -kNone, t = kNone, b = -kNone;
        for (const QChar c : text) {
            const PainterFontData::Glyph& g = data.glyphs[size_t(c.unicode() - 0x20)];
            l = std::min(l, pen + g.left), r = std::max(r, pen + g.right);
            t = std::min(t, double(g.top)), b = std::max(b, double(g.bottom));
            pen += g.advance;
        }
        // Underline and strike-out run along the whole advance, the
        // underline down into the descent; the background fills the cell.
        const bool lines = m_font.lfUnderline || m_font.lfStrikeOut;
        if (lines || opaque) l = std::min(l, 0.0), r = std::max(r, pen);
        if (m_font.lfUnderline) b = std::max(b, descent), t = std::min(t, 0.0);
        if (m_font.lfStrikeOut) t = std::min(t, -ascent / 2), b = std::max(b, 0.0);
        if (opaque) r = std::max(r, advance), t = std::min(t, -ascent), b = std::max(b, descent);
        // Only blanks: no ink.
        if (l > r) l = r = 0, t = b = 0;
        // The ink boxes hold the pixels antialiasing tints (pixels() takes
        // every pixel a box touches); shaping may set glyphs a little
        // further apart than their advances (ligatures); a slanted face
        // leans further than its upright boxes.
        const double h = ascent + descent;
        const double slant = m_font.lfItalic ? h / 3 : 0;
        bounds = QRectF(anchor.x() + left + l - slant, anchor.y() + baseline + t,
                        r - l + 2 * slant + 0.05 * pen + 1, b - t);
    } else if (!turned && (centred || right || opaque)) {
        bounds = reach(advance);
    } else if (!turned && m_damage && !m_hasClip) {
        bounds = reach(measure());
    }
    if (clip && bounds && area.contains(PixelsOf(*bounds))) clip = false;
    if (clip) p->setClipRect(area, m_image ? Qt::ReplaceClip : Qt::IntersectClip);
    if (m_damage) {
        // Within a clip, the clip: a form's text and its fill then share
        // their edges, and one rectangle covers both.
        if (m_hasClip)
            AddDamage(area);
        else if (bounds)
            AddDamage(PixelsOf(*bounds).intersected(area));
        else {
            const double h = ascent + descent;
            const QRectF box(left - h, baseline - ascent - h, measure() + 2 * h, 3 * h);
            QTransform t;
            t.translate(anchor.x(), anchor.y());
            t.rotate(-m_font.lfEscapement / 10.0);
            AddDamage(PixelsOf(t.mapRect(box)).intersected(area));
        }
    }

    // Escapement turns the baseline counter-clockwise as seen on the
    // device, whichever way the logical y axis points.
    p->translate(anchor);
    if (turned) p->rotate(-m_font.lfEscapement / 10.0);
    if (opaque)
        p->fillRect(QRectF(left, baseline - ascent, advance, ascent + descent), QColor(bk));
    p->setPen(QColor(color));
    // Into an image, a text of plain characters without lines, starting on
    // a whole pixel, is drawn from its kept layout: the same glyphs at the
    // same places as drawText's. drawText sets the glyphs of a text starting
    // between two pixels a little differently, so such a text is left to it.
    PainterFontData::Layout* layout = nullptr;
    if (m_image && plain && !m_font.lfUnderline && !m_font.lfStrikeOut &&
        left == std::floor(left)) {
        auto it = data.layouts.find(text);
        if (it == data.layouts.end()) {
            if (data.layouts.size() >= FontCache::kLayoutsPerFont) data.layouts.clear();
            data.layouts.insert(text, {});
        } else {
            layout = &*it;
            if (!layout->laidOut) *layout = {true, LayOut(text, entry.font, p->device())};
        }
    }
    if (layout) {
        for (const QGlyphRun& run : layout->runs) p->drawGlyphRun(QPointF(left, baseline), run);
    } else {
        p->setFont(entry.font);
        p->drawText(QPointF(left, baseline), text);
    }
    if (!m_image) p->restore();
}

TEXTMETRIC PainterDC::GetTextMetrics() const {
    const PainterFontData& fm = *CurrentFont().screen;
    const double sy = std::max(std::fabs(ScaleY()), 1e-9);
    const double sx = std::max(std::fabs(ScaleX()), 1e-9);
    const auto logical = [](double device, double scale) {
        return int(std::clamp(std::round(device / scale), 0.0, 1e9));
    };
    TEXTMETRIC tm;
    tm.tmAscent = logical(std::ceil(fm.ascent), sy);
    tm.tmDescent = logical(std::ceil(fm.descent), sy);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmAveCharWidth = std::max(1, logical(fm.averageWidth, sx));
    return tm;
}

int PainterDC::GetTextExtent(const QString& text) const {
    const QFontMetricsF fm(CurrentFont().font);
    const double sx = std::max(std::fabs(ScaleX()), 1e-9);
    return int(std::clamp(std::round(fm.horizontalAdvance(text) / sx), 0.0, 1e9));
}

void PainterDC::DrawImage(const RECT& dest, const QImage& image) {
    const CRect d = LPtoDP(CRect(dest));
    if (d.IsRectEmpty() || image.isNull()) return;
    WithTargetPainter([&](QPainter& p, const QRect& area) {
        const QRect r = ToQRect(d);
        AddDamage(r.intersected(area));
        p.drawImage(r, image);
    });
}

void PainterDC::PlgBlt(const CPoint points[3], const QImage& image) {
    if (image.isNull()) return;
    const QPoint d0 = DevicePoint(points[0]);
    const QPoint d1 = DevicePoint(points[1]);
    const QPoint d2 = DevicePoint(points[2]);
    const double w = image.width();
    const double h = image.height();
    const QTransform map((d1.x() - d0.x()) / w, (d1.y() - d0.y()) / w, (d2.x() - d0.x()) / h,
                         (d2.y() - d0.y()) / h, d0.x(), d0.y());
    if (!map.isInvertible()) return;
    WithTargetPainter([&](QPainter& p, const QRect& area) {
        AddDamage(PixelsOf(map.mapRect(QRectF(0, 0, w, h))).adjusted(-1, -1, 1, 1).intersected(area));
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.setTransform(map, true);
        p.drawImage(QPointF(0, 0), image);
    });
}
