/*
 * Draws a bar of stacked layers, each showing the value of its own channel, laid end to end from
 * the start of the axis. SetValue files a delivered value into the layers with its channel and
 * attribute, and Draw scales these values by the bar's length over its value range. m_lastLength
 * carries the filled length from one draw to the next, so that a transparent bar can uncover what
 * a shorter fill leaves behind. Rebinding moves layers to another object by the position of their
 * channels in the object's table.
 */
#include "forms/multibarctl.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "forms/valueforms.h"
#include "items/ctlgeometry.h"
#include "items/itempainter.h"
#include "items/xmlout.h"
#include "platform/gdi/cdc.h"

// Takes over the settings but not the value, so a copied layer does not show the source's last
// reading.
void CMultiBarLayer::CopyFrom(const CMultiBarLayer& other) {
    colour = other.colour;
    fillStyle = other.fillStyle;
    source = other.source;
    channel = other.channel;
    attribute = other.attribute;
    integerFlag = other.integerFlag;
}

CMultiBarCtl::CMultiBarCtl(IItemContext* ctx) : CCtl(ctx) {
    // Draw uses this colour for the unfilled rest of an opaque bar and for layers with kFillNone.
    SetColorIndex(false, 27, false);
}

CMultiBarCtl::~CMultiBarCtl() = default;

// ----- bindings -----

void CMultiBarCtl::SetBinding(const ChannelBinding& binding, bool) {
    if (m_layers.empty() || m_layers[0].source == binding.sourceId) return;
    IChannelAccess* channels = Context().Channels();
    if (!channels) return;
    std::vector<ObjChannelRec> current;
    const bool known = ServerSucceeded(channels->GetObjectChannels(m_layers[0].source, current));
    // A layer whose channel is not found, or whose old table cannot be read, keeps position 0 and
    // so gets the new object's first channel.
    std::vector<size_t> positions(m_layers.size(), 0);
    if (known) {
        for (size_t i = 0; i < m_layers.size(); ++i) {
            const auto it = std::find_if(current.begin(), current.end(), [&](const auto& c) {
                return c.channel == m_layers[i].channel;
            });
            if (it != current.end()) positions[i] = size_t(it - current.begin());
        }
    }
    std::vector<ObjChannelRec> target;
    // No layer has been changed up to here, so a failed query leaves the old binding as it was.
    if (!ServerSucceeded(channels->GetObjectChannels(binding.sourceId, target))) return;
    // With old channels 5, 9, 12 and new channels 3, 7, a layer on 9 has position 1 and moves to
    // 7, while a layer on 12 has position 2 and is skipped.
    for (size_t i = 0; i < m_layers.size(); ++i) {
        // An object with fewer channels leaves the layer where it was.
        if (positions[i] >= target.size()) continue;
        m_layers[i].channel = target[positions[i]].channel;
        m_layers[i].integerFlag = target[positions[i]].flags;
    }
    m_layers[0].source = binding.sourceId;
    SetSourceId(binding.sourceId);
    if (IsVisible()) InvalidateRect(nullptr);
}

// Replaces each layer's channel number by its position in the table, which MapIndexToChannels
// turns back into a number: in a table of channels 5, 9, 12, channel 9 becomes 1. A channel that
// is not in the table keeps its number.
void CMultiBarCtl::MapChannelsToIndex(std::span<const ObjChannelRec> table) {
    CCtl::MapChannelsToIndex(table);
    for (CMultiBarLayer& layer : m_layers) {
        const auto it = std::find_if(table.begin(), table.end(),
                                     [&](const auto& e) { return e.channel == layer.channel; });
        if (it != table.end()) layer.channel = uint16_t(it - table.begin());
    }
}

void CMultiBarCtl::MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                                      std::span<const ObjChannelRec> channelTable) {
    CCtl::MapIndexToChannels(sourceId, objectTable, channelTable);
    SetSourceId(sourceId);
    for (CMultiBarLayer& layer : m_layers) {
        if (layer.channel >= objectTable.size()) continue;
        layer.channel = objectTable[layer.channel].channel;
        // The flag has to follow the new channel, since SetValue decodes the raw bits by it.
        // Without an entry in this table the old flag stays.
        for (const ObjChannelRec& e : channelTable) {
            if (e.channel == layer.channel) {
                layer.integerFlag = e.flags;
                break;
            }
        }
    }
}

bool CMultiBarCtl::CollectBindings(std::vector<ItemBindingRec>& out) {
    // The call goes to CSkvItem and passes over CCtl; the records added below are one per layer,
    // in layer order. If the base returns false, no layer is added.
    if (!CSkvItem::CollectBindings(out)) return false;
    for (const CMultiBarLayer& layer : m_layers)
        out.push_back({layer.source, layer.channel, layer.attribute, 0});
    return true;
}

void CMultiBarCtl::CollectBindingGroups(std::vector<BindingGroup>& groups, int& count,
                                        bool ordinaryPass, std::vector<CCtl*>* textForms) {
    CSkvItem::CollectBindingGroups(groups, count, ordinaryPass, textForms);
    if (!ordinaryPass) return;
    for (const CMultiBarLayer& layer : m_layers)
        JoinBindingGroup(groups, count, this, layer.channel, layer.attribute);
}

void CMultiBarCtl::CountBindings(int& count, int& apartCount) {
    CSkvItem::CountBindings(count, apartCount);
    count += int(m_layers.size());
}

// The value belongs to the slot being delivered, so without a slot nothing is stored. The loop
// does not stop at the first match, because several layers may show the same channel and
// attribute.
void CMultiBarCtl::SetValue(uint32_t raw, uint16_t) {
    const ChannelSlot* slot = Context().DeliveredSlot();
    if (!slot) return;
    for (CMultiBarLayer& layer : m_layers) {
        if (layer.channel != slot->channel || layer.attribute != slot->attribute) continue;
        // The same 32 bits are read in two ways: 0x3F800000 is 1.0 as a float but 1065353216 as an
        // integer.
        const float v = layer.integerFlag ? float(int32_t(raw)) : std::bit_cast<float>(raw);
        // On the first distribution pass the item is marked as changed even if the value is equal.
        if (v != layer.value || Context().IsFirstDistributionPass()) SetChanged();
        layer.value = v;
    }
}

void CMultiBarCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    CCtl::SetEmulation(on, view, recalculate);
    if (recalculate) {
        if (on) {
            // Limits of 20..120 become 0..100 here and return to 20..120 when emulation ends. The
            // difference stays the same, so the scale in Draw does too. A second start without an
            // end between them would save the shifted limits over the real ones.
            m_savedMinimum = Minimum();
            m_savedMaximum = Maximum();
            SetRange(0.0f, Maximum() - Minimum());
        } else {
            SetRange(m_savedMinimum, m_savedMaximum);
        }
    }
    if (IsTransparent()) InvalidateRect(nullptr);
}

// ----- drawing -----

void CMultiBarCtl::Draw(CDC*, const CCtlGeometry* parent) {
    CItemPainter* painter = Context().Painter();
    const int pass = painter ? painter->DrawingMode() : 0;
    // Outside a full repaint, a bar marked for repaint is handed to RepaintChanged and not drawn
    // by this call.
    const bool repaint = pass != kDrawingModeFullRepaint && (State() & kStateRepaint);
    const CCtlGeometry* own = Geometry();
    CPoint corners[2] = {{ItemRect().left, ItemRect().top}, {ItemRect().right, ItemRect().bottom}};
    if (own || parent) {
        const CCtlGeometry* chain[2] = {own, parent};
        RECT bounds{};
        TransformPoints(corners, corners, 2, chain, 2, &bounds);
    }
    if (!IsVisible() || !painter || !painter->DC()) return;
    CDC& dc = *painter->DC();
    if (repaint) {
        RepaintChanged(true);
        if (EditState() == kEditSelected) DrawBoundsFrame(&dc);
        return;
    }
    const WindowId window = OwnerWnd() ? OwnerWnd() : painter->GetTargetWnd();
    if (!window) return;
    const CRect r = CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y).Normalized();
    SetDisplayRect(r);
    const int oldMode = dc.GetBkMode();
    const COLORREF oldBk = dc.GetBkColor();
    dc.SaveDC();
    if (!dc.IsPrinting()) dc.IntersectClipRect(r);

    const bool vertical = IsVertical();
    // After Normalized the top is the smaller y, which is the lower edge with the y axis up, so a
    // vertical bar grows upwards.
    const int start = vertical ? r.top : r.left;
    const int64_t length = vertical ? int64_t(r.bottom) - r.top : int64_t(r.right) - r.left;
    const double span = double(Maximum()) - Minimum();
    // Equal limits would make every layer endless: one unit per value unit.
    const double k = span != 0.0 ? double(length) / span : 1.0;
    // Across the bar: the whole of R; along it: a span from the axis start.
    const auto along = [&](int64_t from, int64_t to) {
        const int a = SatClamp(start + from), b = SatClamp(start + to);
        return vertical ? CRect(r.left, a, r.right, b) : CRect(a, r.top, b, r.bottom);
    };

    bool done = false;
    // A transparent bar cannot paint a background over a fill that has shrunk, so the uncovered
    // strip is invalidated instead. If the last draw filled 160 units and the layers now need 120,
    // the strip runs from 120 to 160. With a patterned layer it covers the whole old fill, because
    // the old pattern would show through the gaps of the new one.
    if (IsTransparent() && !own && !parent) {
        int64_t sum = 0;
        bool nonSolid = false;
        for (const CMultiBarLayer& layer : m_layers) {
            if (layer.fillStyle != kFillSolid) nonSolid = true;
            if (sum < length && layer.value > 0) sum += RoundToInt(double(layer.value) * k);
        }
        sum = std::min(sum, length);
        CRect strip;
        if (nonSolid)
            strip = along(0, m_lastLength);
        else if (sum < m_lastLength)
            strip = along(sum, m_lastLength);
        if (pass != kDrawingModeFullRepaint && !strip.Normalized().IsRectEmpty()) {
            const CRect behind = strip.Normalized();
            InvalidateRect(&behind);
            // Patterned layers are drawn again over what shows behind them.
            done = nonSolid;
        }
    }
    if (!done) {
        if (!IsTransparent()) {
            // The background colour fills the gaps between the lines of hatched brushes, which GDI
            // paints only in OPAQUE mode.
            dc.SetBkColor(PALETTEINDEX(GetColorIndex(false)));
            dc.SetBkMode(OPAQUE);
        }
        const CBrush previousBrush = dc.GetBrush();
        int64_t prev = 0, end = 0;
        bool full = false;
        for (const CMultiBarLayer& layer : m_layers) {
            // The test is written so that NaN is skipped along with zero and negative values. A
            // skipped layer takes no room, and the next one starts where the last drawn one ended.
            if (!(layer.value > 0)) continue;
            // With a length of 200 and limits 0..100, k is 2. Layers of 30, 50 and 40 then end at
            // 60, 160 and 240; the last is cut to 200 and sets full, which drops the layers after
            // it and the background fill.
            end = TruncToInt(double(layer.value) * k + double(prev));
            if (end > length) {
                end = length;
                full = true;
            }
            // A layer without a fill is painted solid in the background colour and still takes up
            // its length. Other styles are capped at 255 before narrowing, so that 0x101 does not
            // turn into style 1.
            const CBrush brush = layer.fillStyle == kFillNone
                                     ? painter->SelectBrushWithStyle(
                                           true, &dc, GetColorIndex(false), false, kFillSolid)
                                     : painter->SelectBrushWithStyle(
                                           true, &dc, layer.colour, false, GetColorIndex(false),
                                           uint8_t(std::min<uint16_t>(layer.fillStyle, 0xFF)));
            // Filled edge to edge: a rectangle with the null pen leaves out
            // the device's last row and column, and with the y axis up that
            // row is the lower edge of the bar.
            dc.FillRect(along(prev, end).Normalized(), brush);
            if (full) break;
            prev = end;
        }
        // Kept for the next draw, where a transparent bar compares its new length with it.
        m_lastLength = int32_t(end);
        if (!IsTransparent() && !full) {
            const CBrush brush =
                painter->SelectBrushWithStyle(true, &dc, GetColorIndex(false), false, kFillSolid);
            dc.FillRect(along(end, length).Normalized(), brush);
        }
        painter->ReleasePen();
        dc.SelectBrush(previousBrush);
    }
    dc.RestoreDC(-1);
    dc.SetBkMode(oldMode);
    dc.SetBkColor(oldBk);
    SetState(State() & ~kStateRepaint);
    if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
    if (EditState() == kEditSelected) DrawBoundsFrame(&dc);
}

// ----- record -----

void CMultiBarCtl::Load(BinaryReader& r) {
    CCtl::Load(r);
    m_flags = r.U16();
    const uint32_t count = r.CheckCount(r.U32(), CMultiBarLayer::kRecordSize, "layer");
    m_layers.clear();
    m_layers.reserve(count);
    // The fields are read one by one without padding, 11 bytes per layer, in the order in which
    // Save writes them. The value is not part of the record.
    for (uint32_t i = 0; i < count; ++i) {
        CMultiBarLayer layer;
        layer.colour = r.U16();
        layer.fillStyle = r.U16();
        layer.source = r.U16();
        layer.channel = r.U16();
        layer.attribute = r.U8();
        layer.integerFlag = r.U16();
        m_layers.push_back(layer);
    }
    // Gives the saved limits a valid start, so ending emulation with recalculate before any start
    // puts back the loaded range.
    m_savedMinimum = Minimum();
    m_savedMaximum = Maximum();
}

// Field order and widths must stay in step with Load. The kind passed in is ignored in favour of
// kKind.
void CMultiBarCtl::Save(BinaryWriter& w, ItemKind) const {
    CCtl::Save(w, kKind);
    w.U16(m_flags);
    w.U32(uint32_t(m_layers.size()));
    for (const CMultiBarLayer& layer : m_layers) {
        w.U16(layer.colour);
        w.U16(layer.fillStyle);
        w.U16(layer.source);
        w.U16(layer.channel);
        w.U8(layer.attribute);
        w.U16(layer.integerFlag);
    }
}

void CMultiBarCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CCtl::CopyFrom(source);
    const auto* other = dynamic_cast<const CMultiBarCtl*>(&source);
    if (!other) return;
    // Starts from fresh layers, so that no reading of an earlier layer at the same position
    // survives the copy.
    m_layers.assign(other->m_layers.size(), CMultiBarLayer{});
    for (size_t i = 0; i < m_layers.size(); ++i) m_layers[i].CopyFrom(other->m_layers[i]);
    m_flags = other->m_flags;
}

std::unique_ptr<CSkvItem> CMultiBarCtl::Clone() const {
    auto copy = std::make_unique<CMultiBarCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CMultiBarCtl::WriteXml(XmlOut& out, int pageHeight, bool normalise) const {
    out.Printf("<%s ", "LAYS");
    // Calls CSkvItem directly and passes over CCtl; the limits, id and layer bindings are written
    // here instead. Layer attributes are numbered from 1, as in FGC1 and CH1.
    CSkvItem::WriteXml(out, pageHeight, normalise);
    if (!(State() & kStateShow)) out.Printf("%s=\"%d\" ", "SV", 0);
    out.Printf("%s=\"%f\" %s=\"%f\" ", "VMIN", double(Minimum()), "VMAX", double(Maximum()));
    out.Printf("%s=\"%d\" ", "ID", ItemId());
    out.Printf("%s=\"%d\" ", "VERT", IsVertical() ? 1 : 0);
    if (IsTransparent()) out.Printf("%s=\"%d\" ", "TRSP", 1);
    out.Printf("%s=\"%d\" ", "CNT", int(m_layers.size()));
    int i = 1;
    for (const CMultiBarLayer& layer : m_layers) {
        out.Printf("%s%d=\"#%X\" ", "FGC", i, unsigned(out.PaletteRgb(layer.colour)));
        out.Printf("%s%d=\"%d\" ", "FSTY", i, int(layer.fillStyle));
        out.Printf("%s%d=\"%d\" %s%d=\"%d\" ", "CH", i, int(layer.channel), "ATTR", i,
                   int(layer.attribute));
        ++i;
    }
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "LAYS");
    else
        out.Raw("/>");
}
