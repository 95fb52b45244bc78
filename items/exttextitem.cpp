#include "items/exttextitem.h"

#include <algorithm>

#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/textdraw.h"
#include "items/textitem.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"
#include "platform/io/recordstrings.h"

CExtTextItem::CExtTextItem(IItemContext* ctx) : CMediaFormItem(ctx) {
    SetColorIndex(true, 15, false);
}

bool CExtTextItem::TakesProperty(uint32_t kind) {
    return kind == kPropForeground || kind == kPropFont;
}

void CExtTextItem::Draw(CDC*, const CCtlGeometry* parent) {
    const CCtlGeometry* own = Geometry();
    const CRect& r = ItemRect();
    DrawThroughGeometry(
        parent, {r.left, r.bottom}, {r.right, r.top},
        [&](CDC& dc, CItemPainter&, const CPoint* corners) {
            dc.SetTextColor(PALETTEINDEX(GetColorIndex(true)));
            LOGFONT font = m_font;
            if (own || parent) {
                const double scale =
                    (parent ? double(parent->m_scaleY) : 1.0) * (own ? double(own->m_scaleY) : 1.0);
                font.lfHeight = TruncToInt(m_font.lfHeight * scale);
            }
            const LOGFONT savedFont = dc.GetFont();
            SelectFormFont(dc, font);
            if (ITextMediaEntry* entry = Entry()) {
                const CRect target(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
                dc.DrawText(entry->Text(), target.Normalized(),
                            TextFormatFor(m_justification) | DT_EXPANDTABS);
            }
            dc.SelectFont(savedFont);
        });
}

void CExtTextItem::LoadOwnFields(BinaryReader& r) {
    m_font = ReadLogFont(r);
    m_justification = r.U16();
}

void CExtTextItem::SaveOwnFields(BinaryWriter& w) const {
    WriteLogFont(w, m_font);
    w.U16(m_justification);
}

void CExtTextItem::CopyFrom(const CSkvItem& source) {
    CMediaFormItem::CopyFrom(source);
    if (const auto* text = dynamic_cast<const CExtTextItem*>(&source)) {
        m_justification = text->m_justification;
        m_font = text->m_font;
    }
}

void CExtTextItem::WriteXml(XmlOut& out, int pageHeight, bool) const {
    const ITextMediaSet* set = MediaSet();
    if (!Entry() || !set) return;
    const int index = set->IndexOfText(Entry());
    if (index < 0) return;
    const CRect& rc = ItemRect();
    const int64_t l = rc.left, r = rc.right, t = rc.top, b = rc.bottom;
    out.Printf("<%s ", "TXTRS");
    out.Printf("%s=\"%lld\" %s=\"%lld\" %s=\"%lld\" %s=\"%lld\" ", "X", (long long)std::min(l, r),
               "Y", (long long)(pageHeight - std::max(t, b)), "CX",
               (long long)(std::max(l, r) - std::min(l, r)), "CY",
               (long long)(std::max(t, b) - std::min(t, b)));
    out.Printf("%s=\"%d\" ", "RSIND", index);
    if (m_justification != 0) out.Printf("%s=\"%d\" ", "JST", int(int16_t(m_justification)));
    out.Printf("%s=\"#%X\" ", "FGC", unsigned(out.PaletteRgb(GetColorIndex(true))));
    WriteXmlFont(out, m_font);
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "TXTRS");
    else
        out.Raw("/>");
}
