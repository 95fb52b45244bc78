#include "items/exttextitem.h"

#include <algorithm>
#include <utility>

#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/mediareference.h"
#include "items/textdraw.h"
#include "items/textitem.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"
#include "platform/io/recordstrings.h"

// ----- TextMediaRef -----

TextMediaRef TextMediaRef::Adopt(ITextMediaEntry* entry) {
    TextMediaRef ref;
    ref.m_entry = entry;
    return ref;
}

TextMediaRef::TextMediaRef(const TextMediaRef& other) : m_entry(other.m_entry) {
    if (m_entry) m_entry->AddRef();
}

TextMediaRef& TextMediaRef::operator=(const TextMediaRef& other) {
    if (other.m_entry) other.m_entry->AddRef();
    ITextMediaEntry* old = std::exchange(m_entry, other.m_entry);
    if (old) old->Release();
    return *this;
}

TextMediaRef::~TextMediaRef() {
    Reset();
}

void TextMediaRef::Reset() {
    if (ITextMediaEntry* old = std::exchange(m_entry, nullptr)) old->Release();
}

// ----- CExtTextItem -----

CExtTextItem::CExtTextItem(IItemContext* ctx) : CSkvItem(ctx) {
    SetColorIndex(true, 15, false);
}

ITextMediaSet* CExtTextItem::MediaSet() const {
    return Context().TextMedia();
}

bool CExtTextItem::SetSource(const QString& name, uint32_t resourceId) {
    m_sourceName = name.left(kMaxSourceName);
    m_resourceId = resourceId;
    m_entry.Reset();
    if (ITextMediaSet* set = MediaSet())
        m_entry = TextMediaRef::Adopt(set->AcquireText(m_sourceName, m_resourceId));
    return bool(m_entry);
}

bool CExtTextItem::TakesProperty(uint32_t kind) {
    return kind == kPropForeground || kind == kPropFont;
}

void CExtTextItem::Draw(CDC*, const CCtlGeometry* parent) {
    CItemPainter* painter = Context().Painter();
    if (!painter || !painter->DC()) return;
    CDC& dc = *painter->DC();
    const bool deferred =
        painter->DrawingMode() != kDrawingModeFullRepaint && (State() & kStateRepaint);
    const CCtlGeometry* own = Geometry();

    const CRect& r = ItemRect();
    CPoint corners[2] = {{r.left, r.bottom}, {r.right, r.top}};
    const CCtlGeometry* chain[2] = {own, parent};
    RECT bounds = DisplayRect();
    TransformPoints(corners, corners, 2, chain, 2, &bounds);
    SetDisplayRect(bounds);
    if (!IsVisible()) return;

    if (deferred) {
        RepaintChanged(true);
    } else {
        dc.SetTextColor(PALETTEINDEX(GetColorIndex(true)));
        LOGFONT font = m_font;
        if (own || parent) {
            const double scale =
                (parent ? double(parent->m_scaleY) : 1.0) * (own ? double(own->m_scaleY) : 1.0);
            font.lfHeight = TruncToInt(m_font.lfHeight * scale);
        }
        const LOGFONT savedFont = dc.GetFont();
        SelectFormFont(dc, font);
        if (ITextMediaEntry* entry = m_entry.Get()) {
            const CRect target(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
            dc.DrawText(entry->Text(), target.Normalized(),
                        TextFormatFor(m_justification) | DT_EXPANDTABS);
        }
        dc.SelectFont(savedFont);
        SetState(State() & ~kStateRepaint);
        if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
    }
    if (EditState() == kEditSelected) DrawBoundsFrame(&dc);
}

void CExtTextItem::Load(BinaryReader& r) {
    CSkvItem::Load(r);
    ReadMediaReference(r, m_sourceName, m_resourceId);
    m_font = ReadLogFont(r);
    m_justification = r.U16();
    m_entry.Reset();
    if (ITextMediaSet* set = MediaSet())
        m_entry = TextMediaRef::Adopt(set->AcquireText(m_sourceName, m_resourceId));
    if (!m_entry) Context().Warn(MediaNotFoundText(m_sourceName, m_resourceId));
}

void CExtTextItem::Save(BinaryWriter& w, ItemKind) const {
    // The reference is written back even when its entry is missing now, so
    // that saving a screen never drops the form.
    if (!HasReference() && !m_entry) return;
    CSkvItem::Save(w, kKindExternalText);
    WriteMediaReference(w, m_sourceName, m_resourceId);
    WriteLogFont(w, m_font);
    w.U16(m_justification);
}

void CExtTextItem::CopyFrom(const CSkvItem& source) {
    CSkvItem::CopyFrom(source);
    if (const auto* text = dynamic_cast<const CExtTextItem*>(&source)) {
        m_justification = text->m_justification;
        m_font = text->m_font;
        m_sourceName = text->m_sourceName;
        m_resourceId = text->m_resourceId;
        m_entry = text->m_entry;
    }
}

std::unique_ptr<CSkvItem> CExtTextItem::Clone() const {
    auto copy = std::make_unique<CExtTextItem>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CExtTextItem::WriteXml(XmlOut& out, int pageHeight, bool) const {
    const ITextMediaSet* set = MediaSet();
    if (!m_entry || !set) return;
    const int index = set->IndexOfText(m_entry.Get());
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
