#pragma once
// The EMF-file reference form: a picture of the project's metafile media
// set (an enhanced or a Windows metafile) played into the form's rectangle.
// The form keeps the entry's reference (source name and id, as stored) and,
// when the media set has it, a counted reference on the entry itself. It has
// no XML form.

#include <QString>
#include <memory>
#include <optional>

#include "items/mediareference.h"
#include "items/picturemedia.h"
#include "items/skvitem.h"

constexpr ItemKind kKindMetafileRef = 161;

class CEmfRefItem : public CSkvItem {
public:
    static constexpr uint16_t kIconId = 1089;
    static constexpr int kMaxSourceName = kMaxMediaSourceName;

    explicit CEmfRefItem(IItemContext* ctx = nullptr);

    const QString& SourceName() const { return m_sourceName; }
    uint32_t ResourceId() const { return m_resourceId; }
    // As CBitmapItem::SetSource, in the metafile media set.
    bool SetSource(const QString& name, uint32_t resourceId);
    IMetafileMediaEntry* Entry() const { return m_entry.Get(); }
    bool HasReference() const { return !m_sourceName.isEmpty(); }

    // Writes nothing: the form has no XML export.
    void WriteXml(XmlOut&, int, bool) const override {}
    uint16_t GetIconId() const override { return kIconId; }
    uint16_t CanRotate() const override { return 0; }
    // Played into the transformed, normalised rectangle, and only while the
    // painter draws into a live window.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    std::optional<QRegion> CreateRegion(const CCtlGeometry*) override { return std::nullopt; }
    ItemKind GetKind() const override { return kKindMetafileRef; }
    // The common part, the source name and the id; then the entry is looked
    // up, and a missing one is told ("Resource %s (id = %d) not found!").
    void Load(BinaryReader& r) override;
    // The common part under kind 161, the counted source name, u32 id; no
    // record for a form that refers to nothing.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;

private:
    IMetafileMediaSet* MediaSet() const;

    QString m_sourceName;
    uint32_t m_resourceId = 0;
    MetafileMediaRef m_entry;
};
