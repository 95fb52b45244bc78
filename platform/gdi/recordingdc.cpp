#include "platform/gdi/recordingdc.h"

#include <QStringList>

namespace {

QString Hex(COLORREF c) {
    return QStringLiteral("#%1%2%3")
        .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString PenStyleName(int style) {
    const int dash = style & PS_STYLE_MASK;
    QString name;
    switch (dash) {
        case PS_SOLID:
            name = QStringLiteral("PS_SOLID");
            break;
        case PS_DASH:
            name = QStringLiteral("PS_DASH");
            break;
        case PS_DOT:
            name = QStringLiteral("PS_DOT");
            break;
        case PS_DASHDOT:
            name = QStringLiteral("PS_DASHDOT");
            break;
        case PS_DASHDOTDOT:
            name = QStringLiteral("PS_DASHDOTDOT");
            break;
        case PS_NULL:
            name = QStringLiteral("PS_NULL");
            break;
        case PS_INSIDEFRAME:
            name = QStringLiteral("PS_INSIDEFRAME");
            break;
        default:
            name = QString::number(dash);
            break;
    }
    if (style & ~PS_STYLE_MASK)
        name += QStringLiteral("|0x%1").arg(uint32_t(style & ~PS_STYLE_MASK), 0, 16);
    return name;
}

QString PenText(const CPen& p) {
    return QStringLiteral("%1/%2/%3").arg(PenStyleName(p.style)).arg(p.width).arg(Hex(p.color));
}

QString BrushText(const DrawCall& c) {
    const CBrush& b = c.brush;
    const QString bk = QStringLiteral(" bk=%1/%2")
                           .arg(Hex(c.bkColor), c.bkMode == OPAQUE ? QStringLiteral("OPAQUE")
                                                                   : QStringLiteral("TRANSPARENT"));
    switch (b.kind) {
        case CBrush::Kind::Null:
            return QStringLiteral("Null");
        case CBrush::Kind::Solid:
            return QStringLiteral("Solid/") + Hex(b.color);
        case CBrush::Kind::Hatch:
            return QStringLiteral("Hatch/%1/%2").arg(b.hatch).arg(Hex(b.color)) + bk;
        case CBrush::Kind::Pattern: {
            QString rows;
            for (uint8_t r : b.pattern)
                rows += QStringLiteral("%1").arg(r, 2, 16, QLatin1Char('0'));
            return QStringLiteral("Pattern/%1 text=%2 bk=%3")
                .arg(rows.toUpper(), Hex(c.textColor), Hex(c.bkColor));
        }
    }
    return {};
}

QString RectText(const CRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

QString PointsText(const std::vector<CPoint>& pts) {
    QStringList parts;
    for (const CPoint& p : pts) parts << QStringLiteral("%1,%2").arg(p.x).arg(p.y);
    return parts.join(u' ');
}

}  // namespace

DrawCall& RecordingDC::Record(const char* op) {
    DrawCall c;
    c.op = QString::fromLatin1(op);
    c.pen = m_pen;
    c.pen.color = ResolveColor(m_pen.color);
    c.brush = Resolved(m_brush);
    c.rop2 = m_rop2;
    c.textColor = ResolveColor(m_textColor);
    c.bkColor = ResolveColor(m_bkColor);
    c.bkMode = m_bkMode;
    c.textAlign = m_textAlign;
    c.hasClip = m_hasClip;
    c.clip = m_clip;
    m_calls.push_back(std::move(c));
    return m_calls.back();
}

CBrush RecordingDC::Resolved(const CBrush& b) const {
    CBrush r = b;
    r.color = ResolveColor(b.color);
    return r;
}

void RecordingDC::LineTo(int x, int y) {
    DrawCall& c = Record("LineTo");
    c.points = {m_current, CPoint(x, y)};
    m_current = {x, y};
}

void RecordingDC::Polyline(const std::vector<CPoint>& points) {
    Record("Polyline").points = points;
}

void RecordingDC::Polygon(const std::vector<CPoint>& points, bool winding) {
    DrawCall& c = Record("Polygon");
    c.points = points;
    c.winding = winding;
}

void RecordingDC::Rectangle(int left, int top, int right, int bottom) {
    Record("Rectangle").rect = CRect(left, top, right, bottom);
}

void RecordingDC::Ellipse(int left, int top, int right, int bottom) {
    Record("Ellipse").rect = CRect(left, top, right, bottom);
}

void RecordingDC::Pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    DrawCall& c = Record("Pie");
    c.rect = CRect(left, top, right, bottom);
    c.points = {CPoint(x1, y1), CPoint(x2, y2)};
}

void RecordingDC::Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    DrawCall& c = Record("Arc");
    c.rect = CRect(left, top, right, bottom);
    c.points = {CPoint(x1, y1), CPoint(x2, y2)};
}

void RecordingDC::RoundRect(int left, int top, int right, int bottom, int width, int height) {
    DrawCall& c = Record("RoundRect");
    c.rect = CRect(left, top, right, bottom);
    c.points = {CPoint(width, height)};
}

void RecordingDC::FillRect(const RECT& r, const CBrush& brush) {
    DrawCall& c = Record("FillRect");
    c.rect = r;
    c.brush = Resolved(brush);
}

void RecordingDC::FillPolygonRgn(const std::vector<CPoint>& points, bool winding,
                                 const CBrush& brush) {
    DrawCall& c = Record("FillRgn");
    c.points = points;
    c.winding = winding;
    c.brush = Resolved(brush);
}

void RecordingDC::SetPixel(int x, int y, COLORREF color) {
    DrawCall& c = Record("SetPixel");
    c.points = {CPoint(x, y)};
    c.color = ResolveColor(color);
}

void RecordingDC::TextOut(int x, int y, const QString& text) {
    DrawCall& c = Record("TextOut");
    c.points = {CPoint(x, y)};
    c.text = text;
    c.font = m_font;
}

void RecordingDC::DrawImage(const RECT& dest, const QImage& image) {
    DrawCall& c = Record("DrawImage");
    c.rect = dest;
    c.imageSize = image.size();
}

void RecordingDC::PlgBlt(const CPoint points[3], const QImage& image) {
    DrawCall& c = Record("PlgBlt");
    c.points.assign(points, points + 3);
    c.imageSize = image.size();
}

void RecordingDC::PolyBezier(const std::vector<CPoint>& points) {
    Record("PolyBezier").points = points;
}

void RecordingDC::StrokeAndFillBezierPath(const std::vector<CPoint>& points) {
    Record("StrokeAndFillBezierPath").points = points;
}

QString RecordingDC::DumpCall(const DrawCall& c) {
    QString line;
    const QString pen = QStringLiteral(" pen=") + PenText(c.pen);
    const QString rop = QStringLiteral(" rop=%1").arg(c.rop2);
    if (c.op == u"LineTo" || c.op == u"Polyline" || c.op == u"PolyBezier") {
        line = c.op + u'(' + PointsText(c.points) + u')' + pen + rop;
    } else if (c.op == u"StrokeAndFillBezierPath") {
        line = c.op + u'(' + PointsText(c.points) + u')' + pen + QStringLiteral(" brush=") +
               BrushText(c) + rop;
    } else if (c.op == u"Polygon") {
        line = c.op + u'(' + PointsText(c.points) +
               (c.winding ? QStringLiteral(" winding)") : QStringLiteral(" alternate)")) + pen +
               QStringLiteral(" brush=") + BrushText(c) + rop;
    } else if (c.op == u"Rectangle" || c.op == u"Ellipse") {
        line = c.op + u'(' + RectText(c.rect) + u')' + pen + QStringLiteral(" brush=") +
               BrushText(c) + rop;
    } else if (c.op == u"Pie") {
        line = c.op + u'(' + RectText(c.rect) + u' ' + PointsText(c.points) + u')' + pen +
               QStringLiteral(" brush=") + BrushText(c) + rop;
    } else if (c.op == u"FillRgn") {
        line = c.op + u'(' + PointsText(c.points) +
               (c.winding ? QStringLiteral(" winding)") : QStringLiteral(" alternate)")) +
               QStringLiteral(" brush=") + BrushText(c);
    } else if (c.op == u"Arc") {
        line = c.op + u'(' + RectText(c.rect) + u' ' + PointsText(c.points) + u')' + pen + rop;
    } else if (c.op == u"RoundRect") {
        line = c.op + u'(' + RectText(c.rect) + u' ' + PointsText(c.points) + u')' + pen +
               QStringLiteral(" brush=") + BrushText(c) + rop;
    } else if (c.op == u"FillRect") {
        line = c.op + u'(' + RectText(c.rect) + QStringLiteral(") brush=") + BrushText(c);
    } else if (c.op == u"SetPixel") {
        line = c.op + u'(' + PointsText(c.points) + QStringLiteral(") color=") + Hex(c.color) + rop;
    } else if (c.op == u"TextOut") {
        QString escaped = c.text;
        escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        escaped.replace(u'\n', QStringLiteral("\\n"));
        line =
            QStringLiteral("TextOut(%1,\"%2\") font=\"%3\"/%4/%5/esc%6 text=%7 bk=%8/%9 align=%10")
                .arg(PointsText(c.points), escaped, c.font.FaceName())
                .arg(c.font.lfHeight)
                .arg(c.font.lfWeight)
                .arg(c.font.lfEscapement)
                .arg(Hex(c.textColor), Hex(c.bkColor),
                     c.bkMode == OPAQUE ? QStringLiteral("OPAQUE") : QStringLiteral("TRANSPARENT"))
                .arg(c.textAlign);
    } else if (c.op == u"DrawImage") {
        line = QStringLiteral("DrawImage(%1) image=%2x%3")
                   .arg(RectText(c.rect))
                   .arg(c.imageSize.width())
                   .arg(c.imageSize.height());
    } else if (c.op == u"PlgBlt") {
        QStringList pts;
        for (const CPoint& p : c.points) pts << QStringLiteral("%1,%2").arg(p.x).arg(p.y);
        line = QStringLiteral("PlgBlt(%1) image=%2x%3")
                   .arg(pts.join(u' '))
                   .arg(c.imageSize.width())
                   .arg(c.imageSize.height());
    } else {
        line = c.op;
    }
    if (c.hasClip) line += QStringLiteral(" clip=") + RectText(c.clip);
    return line;
}

QString RecordingDC::Dump() const {
    QStringList lines;
    for (const DrawCall& c : m_calls) lines << DumpCall(c);
    return lines.join(u'\n');
}
