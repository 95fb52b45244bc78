#pragma once
// The Frames form: a three-dimensional bevelled frame round the item
// rectangle, raised or sunken, optionally filled, in palette colours or in
// the system's button colours. Without the wide-bevel flag it is a one-pixel
// bevel with an etched groove inside, shaded the other way round.

#include <QRegion>
#include <memory>
#include <optional>

#include "items/skvitem.h"

constexpr ItemKind kKindFrames = 133;

class CFrameItem : public CSkvItem {
public:
    static constexpr uint16_t kIconWideBevel = 3040;
    static constexpr uint16_t kIconGroove = 3041;

    // Frame flags.
    static constexpr uint16_t kFlagWideBevel = 0x1;  // bevel as wide as the line width
    static constexpr uint16_t kFlagConvex = 0x2;     // raised; else sunken
    static constexpr uint16_t kFlagSystemColors = 0x4;
    static constexpr uint16_t kFlagFilling = 0x8;

    // Line width 2, fleck colour 29, filling colour 24, shadow colour 137,
    // a wide raised bevel.
    explicit CFrameItem(IItemContext* ctx = nullptr);

    // The foreground colour is the fleck colour (lit sides), the background
    // colour the filling.
    uint16_t ShadowColor() const { return m_shadowColor; }
    void SetShadowColor(uint16_t index) { m_shadowColor = index; }
    uint16_t FrameFlags() const { return m_frameFlags; }
    void SetFrameFlags(uint16_t flags) { m_frameFlags = flags; }

    // The three colours of the drawing: lit sides, shaded sides and face;
    // system button colours (RGB) with kFlagSystemColors, else palette indexes.
    COLORREF LightColor() const;
    COLORREF DarkColor() const;
    COLORREF FaceColor() const;

    // "<FRAM " with the common attributes normalised, the fleck colour as
    // "FGC" and the shadow colour as "BKC" (the palette colours nearest to the
    // system highlight and shadow with system colours), "WDTH", "TYPE" (the
    // frame flags), "FACE" (the face colour's RGB), the children, then the
    // end tag or "/>". normalise is not used.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    uint16_t GetIconId() const override;
    // Drawn straight into dc with pens and brushes of its own, never in XOR:
    // the optional face, the two bevel bands and, without the wide bevel, the
    // groove; the stock null pen is left selected.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    // The rectangle of the item rectangle through the parent geometry and
    // then the own one.
    std::optional<QRegion> CreateRegion(const CCtlGeometry* transform) override;
    ItemKind GetKind() const override { return kKindFrames; }
    // The common part, then the frame flags and the shadow colour.
    void Load(BinaryReader& r) override;
    // In emulation an untransformed frame is hit anywhere inside its
    // rectangle; otherwise the item base's test.
    CSkvItem* HitTest(int x, int y, bool precise, const CCtlGeometry* transform) override;
    // The common part under kind 133, then the frame flags and the shadow colour.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    // The item base's part, and the frame fields when the source is a frame.
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;

private:
    // The etched groove inside a one-pixel bevel.
    void DrawGroove(CDC& dc, const CRect& r, const CCtlGeometry* transform, COLORREF light,
                    COLORREF dark) const;

    uint16_t m_shadowColor = 137;
    uint16_t m_frameFlags = kFlagWideBevel | kFlagConvex;
};
