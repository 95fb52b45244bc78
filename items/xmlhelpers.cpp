/*
 * Writes text, lines and fonts as XML attributes and answers the near-point and near-segment
 * questions of hit testing. Escaping has one core, PutEscaped, which fills a buffer its caller has
 * sized for the worst case; XmlEscape gives it a byte array and WriteXmlEscaped the stream's own
 * buffer, and the line and font writers go through the latter. The geometry half widens or
 * saturates its integer differences, so that extreme coordinates do not wrap round.
 */
#include "items/xmlhelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "items/itemcontext.h"

namespace {
// Writes one to four bytes without a NUL and answers the new end. U+20AC takes the third branch
// and gives E2 82 AC. Surrogates are not checked here; PutEscaped has paired or replaced them
// before.
char* PutUtf8(char* w, char32_t c) {
    if (c < 0x80) {
        *w++ = char(c);
    } else if (c < 0x800) {
        *w++ = char(0xC0 | (c >> 6));
        *w++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *w++ = char(0xE0 | (c >> 12));
        *w++ = char(0x80 | ((c >> 6) & 0x3F));
        *w++ = char(0x80 | (c & 0x3F));
    } else {
        *w++ = char(0xF0 | (c >> 18));
        *w++ = char(0x80 | ((c >> 12) & 0x3F));
        *w++ = char(0x80 | ((c >> 6) & 0x3F));
        *w++ = char(0x80 | (c & 0x3F));
    }
    return w;
}

// The entity or character reference written for c; null for the others.
const char* Entity(char32_t c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        case '\t':
            return "&#9;";
        case '\n':
            return "&#10;";
        case '\r':
            return "&#13;";
        default:
            return nullptr;
    }
}
}  // namespace

// ----- text -----

// The escaped text at w, at most kEscapedPerChar bytes for each UTF-16
// unit; answers the end.
constexpr qsizetype kEscapedPerChar = 6;
// Nothing here checks for room, so the caller must provide the full worst case. Six bytes are
// enough: the longest entities, &quot; and &apos;, take six, a single unit in UTF-8 at most three,
// and a surrogate pair four for its two units.
static char* PutEscaped(char* w, QStringView text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (c >= 0x20 && c < 0x80 && !Entity(c)) {
            *w++ = char(c);
            continue;
        }
        if (QChar::isSurrogate(c)) {
            // The increment consumes the low half as well: D83D DE00 becomes U+1F600 and is
            // written once.
            if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
            else
                c = 0xFFFD;
        }
        // Entities are looked up before the control characters are dropped, otherwise tab, LF and
        // CR, all below 0x20, would be lost.
        if (const char* entity = Entity(c)) {
            const size_t length = std::strlen(entity);
            std::memcpy(w, entity, length);
            w += length;
        } else if (c >= 0x20 && c != 0xFFFE && c != 0xFFFF) {
            w = PutUtf8(w, c);
        }
    }
    return w;
}

QByteArray XmlEscape(QStringView text) {
    // Allocated for the worst case without being filled, then cut to the bytes really written.
    QByteArray out(text.size() * kEscapedPerChar, Qt::Uninitialized);
    out.truncate(PutEscaped(out.data(), text) - out.constData());
    return out;
}

void WriteXmlEscaped(XmlOut& out, QStringView text) {
    out.End(PutEscaped(out.Begin(size_t(text.size() * kEscapedPerChar)), text));
}

// With "ab\r\ncd" the first call gives "ab" and moves pos to 4; the second answers false, and the
// caller takes "cd" from pos itself.
bool NextLine(const QString& text, qsizetype& pos, QString& line) {
    if (pos < 0 || pos >= text.size()) return false;
    const qsizetype lf = text.indexOf(u'\n', pos);
    if (lf < 0) return false;
    qsizetype end = lf;
    if (end > pos && text[end - 1] == u'\r') --end;
    line = text.mid(pos, end - pos);
    pos = lf + 1;
    return true;
}

void WriteXmlLines(XmlOut& out, const QString& text) {
    int n = 1;
    const auto write = [&](QStringView value) {
        // Empty lines use up no number: "a\n\nb" gives STR1 for a and STR2 for b.
        if (value.isEmpty()) return;
        // Enough for the name, a number of up to ten digits and the opening quote, 15 bytes at
        // most.
        char* w = out.Begin(32);
        w = XmlOut::Put(w, "STR");
        w = XmlOut::PutDecimal(w, n++);
        w = XmlOut::Put(w, "=\"");
        out.End(w);
        WriteXmlEscaped(out, value);
        out.Literal("\" ");
    };
    // The lines as NextLine takes them, without copies.
    const QStringView all(text);
    qsizetype pos = 0;
    for (qsizetype lf; (lf = all.indexOf(u'\n', pos)) >= 0; pos = lf + 1)
        write(all.mid(pos, lf > pos && all[lf - 1] == u'\r' ? lf - 1 - pos : lf - pos));
    if (pos < all.size()) write(all.mid(pos));
}

void WriteXmlFont(XmlOut& out, const LOGFONT& font) {
    // The search is bounded because a face name that fills the whole array has no NUL.
    qsizetype face = 0;
    while (face < LF_FACESIZE && font.lfFaceName[face] != 0) ++face;
    out.Literal("FNM=\"");
    WriteXmlEscaped(out, QStringView(font.lfFaceName, face));
    out.Literal("\" ");
    // Widened before the sign is dropped, as the smallest 32-bit value has no positive counterpart
    // in 32 bits.
    out.Attr("FSZ", std::llabs(int64_t(font.lfHeight)));
    if (font.lfWeight > FW_NORMAL) out.Literal("FBLD=\"1\" ");
    if (font.lfItalic != 0) out.Attr("FIT", int(font.lfItalic));
}

void WriteXmlFontJust(XmlOut& out, const FontRecord& record) {
    WriteXmlFont(out, record.font);
    out.Printf("%s=\"%d\" ", "JST", int(int16_t(record.justification)));
}

QString GetFileDisplayName(const QString& path) {
    // Without a separator both searches give -1, so the name starts at 0 and is the whole path.
    const qsizetype slash = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    const QString name = path.mid(slash + 1);
    return name.isEmpty() ? path : name;
}

// ----- points and rectangles -----

void SwapInts(int& a, int& b) {
    std::swap(a, b);
}

// The area is a square, not a circle, and the limit itself is outside: with tolerance 3 a
// difference of 2 is near and 3 is not.
bool PointsNear(int x1, int y1, int x2, int y2, int tolerance) {
    return SatAbsDiff(x1, x2) < tolerance && SatAbsDiff(y1, y2) < tolerance;
}

bool PointsNear(const IItemContext& ctx, int x1, int y1, int x2, int y2) {
    return PointsNear(x1, y1, x2, y2, ctx.HitTolerance());
}

CRect InflateOutward(int width, const CRect& rect) {
    // Width 5 gives d = 3: edges 10 and 20 become 7 and 23, while the reversed pair 20 and 10
    // becomes 23 and 7. The sums are made in 64 bits and then clamped to the coordinate range.
    const int64_t d = int64_t(width / 2) + 1;
    CRect r = rect;
    const int64_t sx = rect.right < rect.left ? -1 : 1;
    const int64_t sy = rect.bottom < rect.top ? -1 : 1;
    r.left = SatClamp(rect.left - sx * d);
    r.right = SatClamp(rect.right + sx * d);
    r.top = SatClamp(rect.top - sy * d);
    r.bottom = SatClamp(rect.bottom + sy * d);
    return r;
}

bool HitTestSegment(int x1, int y1, int x2, int y2, int x, int y, int tolerance) {
    const CRect r = CRect(x1, y1, x2, y2).Normalized();
    // Also takes a segment whose two end points coincide. Since equal x values return here, the
    // slope below never divides by zero.
    if (x1 == x2) return SatAbsDiff(x, x1) < tolerance && r.top <= y && y <= r.bottom;
    if (y1 == y2) return SatAbsDiff(y, y1) < tolerance && r.left <= x && x <= r.right;
    if (!r.PtInRect({x, y})) return false;
    const double k = (double(y2) - y1) / (double(x2) - x1);
    // Signed distance from the point to the line through both ends. For (0, 0) to (10, 10) and the
    // point (5, 8), k is 1 and d is -3 / sqrt(2), about -2.12, truncated to -2: a hit with
    // tolerance 3, a miss with 2.
    const double d = (x * k - y + y2 - x2 * k) / std::sqrt(k * k + 1.0);
    return std::fabs(std::trunc(d)) < tolerance;
}

bool HitTestSegment(const IItemContext& ctx, int x1, int y1, int x2, int y2, int x, int y) {
    return HitTestSegment(x1, y1, x2, y2, x, y, ctx.HitTolerance());
}
