/*
 * Carries a child record through load and save as raw bytes and marks its place on the screen with
 * a dotted frame. The constructor reads the common part with a throwaway item, just to learn the
 * rectangle. Save hands the bytes back once FitsFormat has agreed that the writer's layout matches
 * the one they were read in.
 */
#include "items/rawitem.h"

#include "platform/gdi/cdc.h"

CRawItem::CRawItem(QByteArray record, const RecordFormat& format, bool wasStatic, QString reason,
                   IItemContext* ctx)
    : CSkvItem(ctx),
      m_record(std::move(record)),
      m_encoding(format.encoding),
      m_version(format.MaskedVersion()),
      m_codePage(format.codePage.Name()),
      m_static(wasStatic),
      m_reason(std::move(reason)) {
    // The code is stored low byte first: bytes 8E 00 give 142. A record shorter than two bytes
    // leaves the kind at 0.
    if (m_record.size() >= 2) m_kind = ItemKind(uint8_t(m_record[0]) | uint8_t(m_record[1]) << 8);
    // Where the form is, when its common part still reads; otherwise the
    // default rectangle stands in.
    try {
        BinaryReader r(m_record, QString(), format);
        // The common part begins after the kind code, and CSkvItem::Load expects the reader to
        // stand there.
        r.U16();
        CSkvItem probe(&Context());
        probe.Load(r);
        SetItemRect(probe.ItemRect());
    } catch (const std::exception&) {
    }
}

bool CRawItem::FitsFormat(const RecordFormat& format) const {
    if (format.encoding != m_encoding || format.MaskedVersion() != m_version) return false;
    // The code page matters for single-byte text alone; UTF-16 records fit whatever page the
    // writer has.
    return format.IsUtf16() || format.codePage.Name() == m_codePage;
}

void CRawItem::Save(BinaryWriter& w, ItemKind) const {
    // Checked before the first byte goes out, so a refused record leaves nothing half written.
    if (!FitsFormat(w.Format()))
        throw RecordWriteError(
            QStringLiteral("a form of kind %1 kept unread from a file of version %2 (%3) cannot be "
                           "written into version %4 (%5)")
                .arg(m_kind)
                .arg(QString::number(m_version, 16),
                     m_encoding == FileEncoding::Ansi ? QStringLiteral("ANSI")
                                                      : QStringLiteral("UTF-16"),
                     QString::number(w.Format().MaskedVersion(), 16),
                     w.Format().IsUtf16() ? QStringLiteral("UTF-16") : QStringLiteral("ANSI")));
    w.Bytes(m_record);
}

void CRawItem::Load(BinaryReader& r) {
    r.Fail(QStringLiteral("a kept form record cannot be read again"));
}

void CRawItem::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CSkvItem::CopyFrom(source);
    if (const auto* other = dynamic_cast<const CRawItem*>(&source)) {
        m_record = other->m_record;
        m_kind = other->m_kind;
        m_encoding = other->m_encoding;
        m_version = other->m_version;
        m_codePage = other->m_codePage;
        m_static = other->m_static;
        m_reason = other->m_reason;
    }
}

std::unique_ptr<CSkvItem> CRawItem::Clone() const {
    // The constructor gets just the layout and an empty record; CopyFrom then brings the bytes,
    // kind, code page, reason and rectangle.
    RecordFormat format;
    format.encoding = m_encoding;
    format.version = m_version;
    auto copy = std::make_unique<CRawItem>(QByteArray(), format, m_static, QString(), &Context());
    copy->CopyFrom(*this);
    return copy;
}

void CRawItem::Draw(CDC* dc, const CCtlGeometry* transform) {
    if (!dc) return;
    RECT r = ItemRect();
    TransformRect(r, transform);
    CRect frame(r);
    // A geometry can swap the corners, so the edges are put in order before drawing.
    frame.NormalizeRect();
    const CPen pen = dc->SelectPen(CPen{PS_DOT, 1, RGB(128, 128, 128)});
    const CBrush brush = dc->SelectBrush(CBrush::Null());
    dc->Rectangle(frame);
    dc->SelectPen(pen);
    dc->SelectBrush(brush);
}
