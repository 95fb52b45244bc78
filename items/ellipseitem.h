#pragma once
// The Ellipse/Arc form: a filled ellipse in the item rectangle, or a half or
// quarter ellipse whose centre lies on the first corner's edge or on the
// first corner itself. Outlined with the foreground colour, filled with the
// background colour in its fill style; drawn out with the mouse as the Line.

#include <QRegion>
#include <memory>
#include <optional>

#include "items/itempainter.h"
#include "items/lineitem.h"

constexpr ItemKind kKindEllipse = 144;

// The GDI elliptic region of a bounding rectangle: normalised, right and
// bottom edges left out; empty for a rectangle without an area.
QRegion EllipseRegion(const CRect& rect);

class CEllipseItem : public CLineItem {
public:
    static constexpr uint16_t kIconWhole = 529;
    static constexpr uint16_t kIconHalf = 530;
    static constexpr uint16_t kIconQuarter = 531;

    // Arc types; any other value draws nothing.
    static constexpr uint8_t kArcWhole = 0;
    static constexpr uint8_t kArcHalf = 1;
    static constexpr uint8_t kArcQuarter = 2;

    // Foreground 15, background 27, line width 1, solid fill, whole ellipse.
    explicit CEllipseItem(IItemContext* ctx = nullptr);

    uint8_t FillStyle() const { return m_fillStyle; }
    void SetFillStyle(uint8_t style) { m_fillStyle = style; }
    uint8_t ArcType() const { return m_arcType; }
    void SetArcType(uint8_t type) { m_arcType = type; }

    // The fill style (0 none, 1 solid, 2..7 hatches, 8 pattern).
    uint8_t* GetStyleByte() override { return &m_fillStyle; }
    // "<ELLP " with the common attributes as drawn (not normalised), "TYPE"
    // (the arc type, plus 4 when filled) unless it is 0, the children, then
    // the end tag or "/>". normalise is not used.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    uint16_t GetIconId() const override;
    // The item base's: the name anywhere inside the rectangle.
    bool GetToolTip(WindowId window, QString& text, int x, int y,
                    const CCtlGeometry* transform) override;
    // Any angle for a circle, quarter turns for any other whole ellipse, and
    // none for an arc, whose box would no longer fit the figure.
    uint16_t CanRotate() const override;
    // The whole ellipse of the item rectangle, or a pie of the ellipse
    // centred on its first edge (half) or corner (quarter).
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    // The elliptic region of a whole ellipse through the parent geometry and
    // then the own one; none for an arc.
    std::optional<QRegion> CreateRegion(const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindEllipse; }
    // The common part, then the fill style and arc type bytes.
    void Load(BinaryReader& r) override;
    // The item base's: the outline band of the rectangle while editing.
    CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform) override;
    // The common part under kind 144, then the fill style and arc type.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    // The item base's part, and the own fields when the source is an Ellipse.
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;

private:
    uint8_t m_fillStyle = kFillSolid;
    uint8_t m_arcType = kArcWhole;
};
