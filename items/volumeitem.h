#pragma once
// The Volume Graphics form: one shaded pipework figure (pipe, reducer,
// sphere or cap, elbow, capsule, box, flange, double reducer) in its
// rectangle, drawn by the volume renderer. The foreground colour is the
// base of the shade ramp and the pen style byte holds the shade type.

#include <memory>
#include <optional>

#include "items/skvitem.h"

constexpr ItemKind kKindVolume = 160;

class CVolumeItem : public CSkvItem {
public:
    // Icons of figures 0..7.
    static constexpr uint16_t kFirstIconId = 3028;

    // Figure, variant, vertical flag and shade type 0; the colours are the
    // item base's.
    explicit CVolumeItem(IItemContext* ctx = nullptr);

    uint8_t Figure() const { return m_figure; }
    void SetFigure(uint8_t figure) { m_figure = figure; }
    uint8_t Variant() const { return m_variant; }
    void SetVariant(uint8_t variant) { m_variant = variant; }
    uint8_t Vertical() const { return m_vertical; }
    void SetVertical(uint8_t vertical) { m_vertical = vertical; }
    // Kept in the pen style byte of the common record.
    uint8_t ShadeType() const { return LineStyle(); }
    void SetShadeType(uint8_t type) { SetLineStyle(type); }

    // "<D3 " with the common attributes normalised, "BKC" the light end of the
    // ramp (the palette index that is the next multiple of 15 above the
    // foreground, at most 255), then "EDGE", "VERT", "TYPE", "STY", "FORW"
    // (the direction it was drawn in), the children, the end tag or "/>".
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    // The item base's, then the active view is repainted so that a preview
    // that shows it follows.
    void FitToRect(const CRect& parent) override;
    // 3028 + figure for figures 0..7, else 0.
    uint16_t GetIconId() const override;
    // Quarter turns only.
    uint16_t CanRotate() const override { return 1; }
    // Draws into dc whether or not the painter has a DC (the volume block's
    // preview draws a temporary form into its own), never inverting. The
    // two corners through the own geometry and the parent's give the
    // rectangle of the figure and the display rectangle; a turn of about a
    // quarter (or three quarters) swaps horizontal and vertical.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    std::optional<QRegion> CreateRegion(const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindVolume; }
    // The common part, then variant, vertical and figure, a byte each.
    void Load(BinaryReader& r) override;
    // In emulation without a geometry anywhere inside the rectangle; else the
    // item base's.
    CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform) override;
    // The common part under kind 160, then variant, vertical and figure.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    // The item base's part, and the three bytes when the source is a
    // Volume Graphics form.
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;

    // The palette index of the light end of a ramp starting at base.
    static uint16_t LightEndIndex(uint16_t base);

private:
    uint8_t m_variant = 0;
    uint8_t m_vertical = 0;
    uint8_t m_figure = 0;
};
