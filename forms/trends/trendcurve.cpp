/*
 * Copies, names, loads and saves one trend curve, converts its channel between a number and a
 * table index, and paints the mark of a sample point. Load and Save walk the same fields in the
 * same order, so a change to one needs the same change in the other. The stored name keeps its
 * terminating zero: SetName appends it, Name strips it and the record counts it. The channel field
 * holds a number or an index depending on which mapping call ran last, and the curve itself does
 * not record which.
 */
#include "forms/trends/trendcurve.h"

#include "platform/core/colorref.h"
#include "platform/gdi/cdc.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

void CTrendCurve::CopyFrom(const CTrendCurve& source, bool withSamples) {
    // Without this return a self-copy with withSamples false would empty the curve's own samples.
    if (&source == this) return;
    sourceId = source.sourceId;
    channel = source.channel;
    for (int i = 0; i < 3; ++i) tableSlots[i] = source.tableSlots[i];
    attribute = source.attribute;
    valueFlags = source.valueFlags;
    penStyle = source.penStyle;
    penWidth = source.penWidth;
    colour = source.colour;
    mark = source.mark;
    low = source.low;
    high = source.high;
    if (withSamples && !source.samples.empty())
        samples = source.samples;
    else
        samples.clear();
    CopyName(&source);
    traceScale = source.traceScale;
    bindingText.Clear();
}

void CTrendCurve::CopyName(const CTrendCurve* source) {
    if (!source || source == this) return;
    m_name = source->m_name;
}

QString CTrendCurve::Name() const {
    const qsizetype end = m_name.indexOf(QChar(0));
    return end < 0 ? m_name : m_name.left(end);
}

void CTrendCurve::SetName(const QString& text) {
    // The text ends at its first zero, so the units a, b, 0, c are stored as a, b, 0 with size 3.
    const QString cut =
        text.left(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));
    // A lone zero must not be stored: HasName tests only for emptiness, so Label would return a
    // blank name instead of the tooltip.
    if (cut.isEmpty())
        m_name.clear();
    else
        m_name = cut + QChar(0);
}

QString CTrendCurve::Label() const {
    return HasName() ? Name() : tooltip;
}

// The result is the number of valid entries. When it is 1, out[1] and out[2] are left unwritten;
// when it is 3, their order matches kSlotValue, kSlotLow and kSlotHigh.
int CTrendCurve::UsedAttributes(uint8_t out[3]) const {
    out[0] = Attribute();
    if (!traceScale || integerChannel) return 1;
    out[1] = kAttrLowLimit;
    out[2] = kAttrHighLimit;
    return 3;
}

void CTrendCurve::Load(BinaryReader& r) {
    sourceId = r.U16();
    channel = r.U16();
    attribute = r.U16();
    valueFlags = r.U16();
    penStyle = r.U16();
    penWidth = r.U16();
    colour = r.U16();
    mark = r.U8();
    low = r.F32();
    high = r.F32();
    // Reset before the version test, because the early return would otherwise leave a reused curve
    // with its former name and trace scale.
    m_name.clear();
    traceScale = false;
    if (!r.Format().AtLeast(kVersionNamed)) return;
    const qint64 at = r.Pos();
    const uint32_t length = r.U32();
    // The name's code units and the trace-scale byte after them.
    if (uint64_t(length) * 2 + 1 > uint64_t(r.Remaining()))
        r.FailAt(at, QStringLiteral("curve name of %1 characters runs past the end of the record "
                                    "(%2 bytes left)")
                         .arg(length)
                         .arg(r.Remaining()));
    if (length > 0) {
        const QByteArrayView units = r.View(qint64(length) * 2);
        QString name(qsizetype(length), Qt::Uninitialized);
        // Units are stored low byte first: bytes 0x41 0x04 give 0x0441.
        for (uint32_t i = 0; i < length; ++i)
            name[qsizetype(i)] =
                QChar(char16_t(uint8_t(units[2 * i]) | uint8_t(units[2 * i + 1]) << 8));
        m_name = name;
    }
    traceScale = r.U8() != 0;
}

void CTrendCurve::Save(BinaryWriter& w) const {
    w.U16(sourceId);
    w.U16(channel);
    w.U16(attribute);
    w.U16(valueFlags);
    w.U16(penStyle);
    w.U16(penWidth);
    w.U16(colour);
    w.U8(mark);
    w.F32(low);
    w.F32(high);
    // The count includes the terminating zero, so the name "ab" writes 3 and then three units; no
    // name writes 0 alone.
    w.U32(uint32_t(m_name.size()));
    for (QChar c : m_name) w.U16(c.unicode());
    w.U8(traceScale ? 1 : 0);
}

// The first match wins. It must not run twice in a row, since the second call would look up an
// index as if it were a channel number.
void CTrendCurve::MapChannelsToIndex(std::span<const ObjChannelRec> table) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].channel == channel) {
            channel = uint16_t(i);
            return;
        }
    channel = 0;
}

void CTrendCurve::MapIndexToChannels(uint16_t source, std::span<const ObjChannelRec> table,
                                     std::span<const ObjChannelRec> records) {
    sourceId = source;
    // An index past the table leaves channel and valueFlags as they were, though sourceId is
    // already replaced.
    if (channel >= table.size()) return;
    channel = table[channel].channel;
    for (const ObjChannelRec& rec : records)
        if (rec.channel == channel) {
            valueFlags = rec.flags;
            break;
        }
}

void DrawCurveMark(CDC& dc, int x, int y, uint16_t colour, uint8_t mark, int penWidth) {
    // A pen width of 1 gives h = 2. The + 1 ends follow the GDI convention of excluding the right
    // and bottom edges and a line's last point, so the mark covers x - 2 to x + 2.
    const int h = penWidth / 2 + 2;
    const CBrush previous = dc.SelectBrush(CBrush::Solid(PALETTEINDEX(colour)));
    switch (mark) {
        case CTrendCurve::kMarkSquare:
            dc.Rectangle(x - h, y - h, x + h + 1, y + h + 1);
            break;
        case CTrendCurve::kMarkCross:
            dc.MoveTo(x - h, y - h);
            dc.LineTo(x + h + 1, y + h + 1);
            dc.MoveTo(x - h, y + h);
            dc.LineTo(x + h + 1, y - h - 1);
            break;
        case CTrendCurve::kMarkPlus:
            dc.MoveTo(x - h, y);
            dc.LineTo(x + h + 1, y);
            dc.MoveTo(x, y - h);
            dc.LineTo(x, y + h + 1);
            break;
        case CTrendCurve::kMarkCircle:
            dc.Ellipse(x - h, y - h, x + h + 1, y + h + 1);
            break;
        default:
            break;
    }
    dc.SelectBrush(previous);
}
