#include "items/textitem.h"

#include <algorithm>
#include <cmath>

#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/textdraw.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"
#include "platform/io/recordstrings.h"

namespace {
constexpr double kPi = 3.14159265359;
constexpr double kQuarterTurn = 1.5707963;
// Fonts of this output precision and above scale and turn (stroke, TrueType).
constexpr uint8_t kTurnablePrecision = 3;
}  // namespace

uint32_t TextFormatFor(uint16_t justification) {
    uint32_t format = DT_NOPREFIX;
    if (justification == kJustifyRight)
        format |= DT_RIGHT;
    else if (justification == kJustifyCentre)
        format |= DT_CENTER;
    return format;
}

CText::CText(IItemContext* ctx) : CSkvItem(ctx) {
    SetInitialColors(15, kInitialBackground);
}

uint16_t CText::CanRotate() const {
    return m_font.lfOutPrecision >= kTurnablePrecision && !IsVertical() ? 2 : 0;
}

void CText::Normalise() {
    SetItemRect(ItemRect().Normalized());
}

void CText::FitToRect(const CRect& parent) {
    CSkvItem::FitToRect(parent);
    Normalise();
}

int CText::SetEndPoint(int x, int y) {
    const int result = CSkvItem::SetEndPoint(x, y);
    Normalise();
    return result;
}

bool CText::TakesProperty(uint32_t kind) {
    return kind == kPropForeground || kind == kPropFont;
}

void CText::Draw(CDC*, const CCtlGeometry* parentIn) {
    CItemPainter* painter = Context().Painter();
    if (!painter || !painter->DC()) return;
    CDC& dc = *painter->DC();
    const bool deferred =
        painter->DrawingMode() != kDrawingModeFullRepaint && (State() & kStateRepaint);
    // A selected form is shown where it is, whatever moves its parent.
    const CCtlGeometry* parent = IsFormSelected() ? nullptr : parentIn;
    const CCtlGeometry* own = Geometry();
    const bool vertical = IsVertical();
    const bool transformed = own || parent || vertical;
    const LOGFONT savedFont = dc.GetFont();

    const CRect& r = ItemRect();
    // P0 (left, top), P1 (right, top), P2 (right, bottom), P3 (left, bottom);
    // top is the lower edge.
    CPoint p[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    double scale = 1.0;
    if (transformed) {
        SelectFormFont(dc, m_font);
        const int descent = dc.GetTextMetrics().tmDescent;
        scale = (parent ? double(parent->m_scaleY) : 1.0) * (own ? double(own->m_scaleY) : 1.0);
        const int raise = TruncToInt(descent * scale);
        if (vertical) {
            p[0].y = SatAdd(p[0].y, raise);
            p[1].y = SatAdd(p[1].y, raise);
        }
        if (own || parent) {
            const CCtlGeometry* chain[2] = {own, parent};
            RECT bounds = DisplayRect();
            TransformPoints(p, p, 4, chain, 2, &bounds);
            SetDisplayRect(bounds);
        }
    }
    if (!IsVisible()) {
        dc.SelectFont(savedFont);
        return;
    }

    if (deferred) {
        dc.SelectFont(savedFont);
        RepaintChanged(true);
    } else {
        dc.SetTextColor(PALETTEINDEX(GetColorIndex(true)));
        const uint32_t format = TextFormatFor(m_justification);
        if (transformed) {
            LOGFONT turned = m_font;
            turned.lfHeight = TruncToInt(m_font.lfHeight * scale);
            const double angle =
                (parent ? double(parent->m_angle) : 0.0) + (own ? double(own->m_angle) : 0.0);
            turned.lfEscapement = SatSub(TruncToInt(angle * 1800.0 / kPi), vertical ? 900 : 0);
            turned.lfOrientation = turned.lfEscapement;
            SelectFormFont(dc, turned);

            int x = p[3].x, y = p[3].y, top = p[0].y;
            int align = TA_BASELINE;
            if (m_justification == kJustifyRight) {
                align = TA_BASELINE | TA_RIGHT;
                if (vertical) {
                    top = p[2].y;
                } else {
                    x = p[2].x;
                    y = p[2].y;
                }
            } else if (m_justification == kJustifyCentre) {
                align = TA_BASELINE | TA_CENTER;
                if (vertical) {
                    top = y = TruncToInt((double(p[2].y) + p[1].y) * 0.5);
                } else {
                    x = TruncToInt((double(p[2].x) + p[3].x) * 0.5);
                    y = TruncToInt((double(p[2].y) + p[3].y) * 0.5);
                }
            }
            const int oldAlign = dc.SetTextAlign(align);
            const TEXTMETRIC tm = dc.GetTextMetrics();
            // The DC clips to rectangles: the bounding box of the turned
            // corners, which is the corner polygon itself when unturned.
            dc.SaveDC();
            CRect clip(p[0].x, p[0].y, p[0].x, p[0].y);
            for (const CPoint& q : p) {
                clip.left = std::min(clip.left, q.x);
                clip.right = std::max(clip.right, q.x);
                clip.top = std::min(clip.top, q.y);
                clip.bottom = std::max(clip.bottom, q.y);
            }
            dc.IntersectClipRect(clip);
            if (turned.lfHeight != 0) {
                if (vertical)
                    DrawRotatedLines(dc, m_text, angle + kQuarterTurn, SatAdd(x, tm.tmDescent), top,
                                     -tm.tmDescent, -tm.tmHeight);
                else
                    DrawRotatedLines(dc, m_text, angle, x, y, tm.tmDescent, tm.tmHeight);
            }
            dc.RestoreDC(-1);
            dc.SetTextAlign(oldAlign);
        } else {
            SelectFormFont(dc, m_font);
            DrawTextClipped(dc, m_text, CRect(r.left, r.bottom, r.right, r.top), format,
                            m_font.lfItalic != 0);
        }
        dc.SelectFont(savedFont);
        SetState(State() & ~kStateRepaint);
        if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
    }
    if (EditState() == kEditSelected) DrawBoundsFrame(&dc);
}

void CText::Load(BinaryReader& r) {
    CSkvItem::Load(r);
    SetLineWidth(0);
    // The prefix counts the stored NUL; the 16-bit count bounds the text and
    // the reader checks it against the data before reading.
    ReadCountedString(r, m_text, 0, false, false);
    m_font = ReadLogFont(r);
    m_justification = r.U16();
}

void CText::Save(BinaryWriter& w, ItemKind) const {
    CSkvItem::Save(w, kKindStaticText);
    WriteCountedString(w, m_text, true, false);
    WriteLogFont(w, m_font);
    w.U16(m_justification);
}

void CText::CopyFrom(const CSkvItem& source) {
    CSkvItem::CopyFrom(source);
    if (const auto* text = dynamic_cast<const CText*>(&source)) {
        m_justification = text->m_justification;
        m_font = text->m_font;
        m_text = text->m_text;
    }
}

std::unique_ptr<CSkvItem> CText::Clone() const {
    auto copy = std::make_unique<CText>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CText::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Literal("<TXTS ");
    CSkvItem::WriteXml(out, pageHeight, true);
    if (m_justification != 0) out.Attr("JST", int(int16_t(m_justification)));
    WriteXmlLines(out, m_text);
    WriteXmlFont(out, m_font);
    if (WriteXmlChildren(out, pageHeight))
        out.Literal("</TXTS> ");
    else
        out.Literal("/>");
}
