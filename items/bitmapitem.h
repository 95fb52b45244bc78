#pragma once
// The Bitmap Image form: a picture of the project's bitmap media set (a
// bitmap file, or a bitmap of a resource library), drawn at its own size
// and turned only by quarter turns. The form keeps the entry's reference
// (its source name and resource id, as stored) and, when the media set has
// it, a counted reference on the entry itself.

#include <QString>
#include <memory>
#include <optional>

#include "items/mediaformitem.h"
#include "items/picturemedia.h"
#include "items/skvitem.h"

constexpr ItemKind kKindBitmapImage = 159;

struct BitmapMediaTraits {
    using Entry = IBitmapMediaEntry;
    using Set = IBitmapMediaSet;
    static Set* SetOf(IItemContext& ctx) { return ctx.BitmapMedia(); }
    static Entry* Acquire(Set& set, const QString& name, uint32_t resourceId) {
        return set.AcquireBitmap(name, resourceId);
    }
};

// Its record: the common part under kind 159, then the media reference.
class CBitmapItem : public CMediaFormItem<CBitmapItem, BitmapMediaTraits> {
public:
    static constexpr uint16_t kIconId = 1088;

    explicit CBitmapItem(IItemContext* ctx = nullptr);

    // "<IMG " with "X", "Y" (page height - top - height), "CX", "CY",
    // "RSIND" (the entry's place in the media set), the children, then the
    // end tag or "/>". Nothing without an entry or when the set lacks it.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    uint16_t GetIconId() const override { return kIconId; }
    uint16_t CanRotate() const override { return 1; }
    // Drawn at its own size: no Scaling dynamic.
    bool CanResize(bool) const override { return false; }
    // The entry's picture into the (transformed) rectangle.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    std::optional<QRegion> CreateRegion(const CCtlGeometry*) override { return std::nullopt; }
    ItemKind GetKind() const override { return kKindBitmapImage; }
    // Placed at the click, sized to its picture, complete at once.
    int BeginCreate(int x, int y, WindowId view) override;
    // right := left + picture width, bottom := top + picture height (so the
    // bottom lies above the top); unchanged without a loaded picture.
    void SizeToBitmap();
};
