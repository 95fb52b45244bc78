#pragma once
// The Line form: one straight segment from the first corner of the item
// rectangle (left, top) to the second (right, bottom), kept in the direction
// in which it was drawn. The Rectangle and Ellipse forms derive from it and
// share its outward rectangle and its drawing-out with the mouse.

#include <memory>

#include "items/skvitem.h"

constexpr ItemKind kKindLine = 130;

class CLineItem : public CSkvItem {
public:
    static constexpr uint16_t kIconId = 154;

    // Foreground 15, background 27, line width 0 (drawn one pixel wide).
    explicit CLineItem(IItemContext* ctx = nullptr);

    // "<LINE " with the common attributes as drawn (not normalised, so a
    // line drawn right to left has a negative "CX"), "WDTH", the children,
    // then the end tag or "/>". normalise is not used.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    uint16_t GetIconId() const override { return kIconId; }
    // The name when the point is on the segment (after the parent geometry
    // and the own one).
    bool GetToolTip(WindowId window, QString& text, int x, int y,
                    const CCtlGeometry* transform) override;
    bool IsLineLike() const override { return true; }
    // The item rectangle grown by half the line width + 1 on every side,
    // keeping its orientation.
    void GetRect(RECT& out) const override;
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindLine; }
    // In emulation a precise test of a transformed line takes the base's
    // polygon; otherwise the segment within the hit tolerance, untransformed.
    CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform) override;
    // The common part under kind 130, whatever kind is asked for.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    std::unique_ptr<CSkvItem> Clone() const override;
};

