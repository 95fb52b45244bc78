#pragma once
// The Rectangle form: a rectangle between the two corners of the item
// rectangle, outlined with the foreground colour and filled with the
// background colour in its fill style.

#include <QRegion>
#include <memory>
#include <optional>

#include "items/itempainter.h"
#include "items/lineitem.h"

constexpr ItemKind kKindRectangle = 157;

// The GDI rectangular region of a rectangle's pixels: normalised, right and
// bottom edges left out; empty for a rectangle without an area.
QRegion RectangleRegion(const CRect& rect);

class CRectItem : public CLineItem {
public:
    static constexpr uint16_t kIconId = 3039;

    // Foreground 15, background 27, line width 1, solid fill.
    explicit CRectItem(IItemContext* ctx = nullptr);

    uint8_t FillStyle() const { return m_fillStyle; }
    void SetFillStyle(uint8_t style) { m_fillStyle = style; }

    // The fill style (0 none, 1 solid, 2..7 hatches, 8 pattern).
    uint8_t* GetStyleByte() override { return &m_fillStyle; }
    // "<RC " with the common attributes normalised, "FSTY", "WDTH", the
    // children, then the end tag or "/>". normalise is not used.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    uint16_t GetIconId() const override { return kIconId; }
    // The item base's: the name anywhere inside the rectangle.
    bool GetToolTip(WindowId window, QString& text, int x, int y,
                    const CCtlGeometry* transform) override;
    bool IsLineLike() const override { return false; }
    // With a geometry (own or parent) the polygon of the four transformed
    // corners, else the rectangle of the item rectangle.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    // The rectangle spanned by the two corners after the own geometry and
    // then the parent's.
    std::optional<QRegion> CreateRegion(const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindRectangle; }
    // The common part, then the fill style byte.
    void Load(BinaryReader& r) override;
    // The item base's: the outline band while editing.
    CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform) override;
    // The common part under kind 157, then the fill style byte.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    // The item base's part, and the fill style when the source is a Rectangle.
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;

private:
    uint8_t m_fillStyle = kFillSolid;
};
