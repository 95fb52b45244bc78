#pragma once
// The EMF-file reference form: a picture of the project's metafile media
// set (an enhanced or a Windows metafile) played into the form's rectangle.
// The form keeps the entry's reference (source name and id, as stored) and,
// when the media set has it, a counted reference on the entry itself. It has
// no XML form.

#include <QString>
#include <memory>
#include <optional>

#include "items/mediaformitem.h"
#include "items/picturemedia.h"
#include "items/skvitem.h"

constexpr ItemKind kKindMetafileRef = 161;

struct MetafileMediaTraits {
    using Entry = IMetafileMediaEntry;
    using Set = IMetafileMediaSet;
    static Set* SetOf(IItemContext& ctx) { return ctx.MetafileMedia(); }
    static Entry* Acquire(Set& set, const QString& name, uint32_t resourceId) {
        return set.AcquireMetafile(name, resourceId);
    }
};

// Its record: the common part under kind 161, then the media reference.
class CEmfRefItem : public CMediaFormItem<CEmfRefItem, MetafileMediaTraits> {
public:
    static constexpr uint16_t kIconId = 1089;

    explicit CEmfRefItem(IItemContext* ctx = nullptr);

    // Writes nothing: the form has no XML export.
    void WriteXml(XmlOut&, int, bool) const override {}
    uint16_t GetIconId() const override { return kIconId; }
    uint16_t CanRotate() const override { return 0; }
    // Played into the transformed, normalised rectangle, and only while the
    // painter draws into a live window.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    std::optional<QRegion> CreateRegion(const CCtlGeometry*) override { return std::nullopt; }
    ItemKind GetKind() const override { return kKindMetafileRef; }
};
