#pragma once
// The Bitmap Image form: a picture of the project's bitmap media set (a
// bitmap file, or a bitmap of a resource library), drawn at its own size
// and turned only by quarter turns. The form keeps the entry's reference
// (its source name and resource id, as stored) and, when the media set has
// it, a counted reference on the entry itself.

#include <QString>
#include <memory>
#include <optional>

#include "items/mediareference.h"
#include "items/picturemedia.h"
#include "items/skvitem.h"

constexpr ItemKind kKindBitmapImage = 159;

class CBitmapItem : public CSkvItem {
public:
    static constexpr uint16_t kIconId = 1088;
    // The stored source name takes at most 259 characters.
    static constexpr int kMaxSourceName = kMaxMediaSourceName;

    explicit CBitmapItem(IItemContext* ctx = nullptr);

    const QString& SourceName() const { return m_sourceName; }
    uint32_t ResourceId() const { return m_resourceId; }
    // Refers to the entry of a source name and resource id: the media set's
    // entry when there is one (else none; the reference is kept anyway).
    // False when the media set does not have it.
    bool SetSource(const QString& name, uint32_t resourceId);
    IBitmapMediaEntry* Entry() const { return m_entry.Get(); }
    bool HasReference() const { return !m_sourceName.isEmpty(); }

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
    // The common part, the source name and the id; then the entry is looked
    // up in the media set, and a missing one is told ("Resource %s (id = %d)
    // not found!").
    void Load(BinaryReader& r) override;
    // The common part under kind 159, the source name as a counted string
    // (u32 prefix counting the NUL, the NUL stored), u32 id. A form that
    // refers to nothing writes no record.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    // Also shares the entry, with one more reference.
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    // Placed at the click, sized to its picture, complete at once.
    int BeginCreate(int x, int y, WindowId view) override;
    // right := left + picture width, bottom := top + picture height (so the
    // bottom lies above the top); unchanged without a loaded picture.
    void SizeToBitmap();

private:
    IBitmapMediaSet* MediaSet() const;

    QString m_sourceName;
    uint32_t m_resourceId = 0;
    BitmapMediaRef m_entry;
};
