#pragma once
// The Free Shaped Bar: a bar whose outline is any closed static figure. The
// area of the linked shape fills in proportion to the bound value between
// the form's minimum and maximum, from one edge of the shape's rectangle
// toward the opposite one, horizontally or vertically, optionally in one of
// two limit colours chosen by the range level that comes with each value.

#include "forms/shapectl.h"

constexpr ItemKind kKindFreeShapedBar = 205;

class CFreeBarCtl : public CShapeCtl {
public:
    static constexpr uint16_t kDisplayNameId = 702;
    static constexpr uint8_t kOptionHorizontal = 0x1;
    static constexpr uint8_t kOptionLimitColors = 0x2;

    explicit CFreeBarCtl(IItemContext* ctx = nullptr);

    uint8_t Options() const { return m_options; }
    void SetOptions(uint8_t options) { m_options = options; }
    bool IsHorizontal() const { return m_options & kOptionHorizontal; }
    bool GetFillSideFlag() const { return m_options & kOptionLimitColors; }
    uint16_t InnerLimitColor() const { return m_innerColor; }
    uint16_t OuterLimitColor() const { return m_outerColor; }
    void SetLimitColors(uint16_t inner, uint16_t outer) {
        m_innerColor = inner, m_outerColor = outer;
    }
    uint8_t AlarmLevel() const { return m_level; }
    float Scale() const { return m_scale; }
    // The fill style of the filled part, kept in the pen-style byte.
    uint8_t FillStyle() const { return LineStyle(); }
    void SetFillStyle(uint8_t style) { SetLineStyle(style); }

    // Logical units per value unit along the bar for a rectangle scaled by
    // sx, sy; 1 when minimum and maximum are equal.
    void UpdateScale(float sx, float sy);
    // The colour the filled part takes now.
    uint16_t CurrentFillColor() const;

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CFreeBarCtl"; }
    // The node export leaves Free Shaped Bars out.
    void WriteXml(XmlOut&, int, bool) const override {}
    void FitToRect(const CRect& parent) override;
    uint16_t CanRotate() const override { return 0; }
    bool CanMove() const override;
    bool CanResize(bool flag) const override;
    // The channel's limits (attributes 26 and 27) when the form takes its
    // range from the channel; the value and its range level otherwise.
    void SetValue(uint32_t raw, uint16_t flags) override;
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindFreeShapedBar; }
    uint16_t DisplayNameId() const { return kDisplayNameId; }
    void Load(BinaryReader& r) override;
    // The shape part, the option byte, and the two limit colours only while
    // they are switched on.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void SyncRectFromShape() override;

private:
    uint8_t m_options = 0;
    uint16_t m_innerColor = 127;
    uint16_t m_outerColor = 47;
    uint8_t m_level = 0;
    float m_scale = 1.0f;
    float m_lastDrawn = 0.0f;
};
