#pragma once
// The Bars form: a rectangle that fills in proportion to the bound value,
// from one edge toward the opposite one, horizontally or vertically, between
// the form's minimum and maximum (its own, or the bound channel's scale
// limits). The order of the stored corners gives the direction, so a bar
// whose far edge lies before its near edge fills the other way.

#include <cstdint>

#include "items/ctl.h"

class CBarCtl : public CCtl {
public:
    static constexpr ItemKind kKind = 201;
    static constexpr uint8_t kTypeHorizontal = 0x1;
    static constexpr uint8_t kTypeRangeColors = 0x2;
    // The channel attributes of the scale limits.
    static constexpr uint8_t kAttrHighLimit = 26;
    static constexpr uint8_t kAttrLowLimit = 27;

    explicit CBarCtl(IItemContext* ctx = nullptr);
    ~CBarCtl() override;

    // ----- CSkvItem and CCtl operations -----
    ItemKind GetKind() const override { return kKind; }
    uint16_t CanRotate() const override { return 0; }
    void SetBinding(const ChannelBinding& binding, bool keepAttribute) override;
    // The fill style of the filled part is the item's pen-style byte.
    uint8_t* GetStyleByte() override;
    HRESULT ApplyProperty(const PropertyItem& item) override;
    void FitToRect(const CRect& parent) override;
    int SetEndPoint(int x, int y) override;
    void SetValue(uint32_t raw, uint16_t flags) override;
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;

    // ----- the bar -----
    bool IsHorizontal() const { return m_type & kTypeHorizontal; }
    bool UsesLimitColors() const { return m_type & kTypeRangeColors; }
    // Logical units per value unit along the bar, signed.
    void UpdateScale();
    // The limits from the channel record, when the form takes them from the
    // channel and the record gives a usable range.
    void LoadRangeFromChannel();
    // Right before left (horizontal) or bottom before top (vertical).
    bool IsReversed() const;

    uint8_t Type() const { return m_type; }
    void SetType(uint8_t type) { m_type = type; }
    uint16_t InnerColor() const { return m_innerColor; }
    uint16_t OuterColor() const { return m_outerColor; }
    void SetRangeColors(uint16_t inner, uint16_t outer) {
        m_innerColor = inner, m_outerColor = outer;
    }
    uint8_t FillStyle() const { return LineStyle(); }
    void SetFillStyle(uint8_t style) { SetLineStyle(style); }
    float Scale() const { return m_scale; }
    uint8_t RangeLevel() const { return m_rangeLevel; }
    float LastDrawnValue() const { return m_lastDrawn; }
    bool RedrawPending() const { return m_redrawPending; }
    // The value shown, as a float.
    float ValueAsFloat() const;

private:
    uint8_t m_type = 0;
    uint16_t m_innerColor = 127;
    uint16_t m_outerColor = 47;
    uint8_t m_rangeLevel = 0;
    float m_scale = 1.0f;
    float m_lastDrawn = 0.0f;
    bool m_redrawPending = false;
    // What GetStyleByte hands out; the pen-style byte is the stored one.
    uint8_t m_styleView = 0;
};
