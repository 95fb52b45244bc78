#pragma once
// The External Text form: a text taken from an entry of the project's text
// media set (a text file, or a string of a resource library), drawn in the
// form's font and justification. The form keeps the entry's reference (its
// source name and resource id, as stored) and, when the media set has it, a
// counted reference on the entry itself.

#include <QString>
#include <memory>
#include <optional>

#include "items/mediaformitem.h"
#include "items/skvitem.h"

constexpr ItemKind kKindExternalText = 158;

// A text entry of the project's text media set. Users hold it by counted
// reference; the set owns it.
class ITextMediaEntry {
public:
    virtual ~ITextMediaEntry() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // The entry's text, lines ending in CR LF or LF; empty until loaded.
    virtual QString Text() const = 0;
};

// The text media set as the forms see it, reached through the item
// context (IItemContext::TextMedia); without one, External Text forms keep
// their reference and draw nothing.
class ITextMediaSet {
public:
    virtual ~ITextMediaSet() = default;
    // The entry of a source name (a file, or a resource library for a
    // resource id other than 0) and id, its text loaded, with one more
    // reference counted for the caller; null when there is none.
    virtual ITextMediaEntry* AcquireText(const QString& name, uint32_t resourceId) = 0;
    // The entry's place in the set, counting only entries in use; -1 when
    // the set does not hold it.
    virtual int IndexOfText(const ITextMediaEntry* entry) const = 0;
};

using TextMediaRef = MediaRef<ITextMediaEntry>;

struct TextMediaTraits {
    using Entry = ITextMediaEntry;
    using Set = ITextMediaSet;
    static Set* SetOf(IItemContext& ctx) { return ctx.TextMedia(); }
    static Entry* Acquire(Set& set, const QString& name, uint32_t resourceId) {
        return set.AcquireText(name, resourceId);
    }
};

// Its record: the common part under kind 158, the media reference, the
// LOGFONT and u16 justification.
class CExtTextItem : public CMediaFormItem<CExtTextItem, TextMediaTraits> {
public:
    static constexpr uint16_t kIconId = 1087;

    // Font all zero, justification 0, foreground 15, no entry.
    explicit CExtTextItem(IItemContext* ctx = nullptr);

    const LOGFONT& Font() const { return m_font; }
    void SetFont(const LOGFONT& font) { m_font = font; }
    uint16_t Justification() const { return m_justification; }
    void SetJustification(uint16_t j) { m_justification = j; }

    LOGFONT* GetFontRecord() override { return &m_font; }
    uint16_t* GetJustification() override { return &m_justification; }
    // "<TXTRS " with "X", "Y", "CX", "CY" normalised, "RSIND" (the entry's
    // place in the media set), "JST" when not 0, "FGC", the font, the
    // children, then the end tag or "/>". Nothing at all without an entry,
    // or when the media set does not hold it.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    uint16_t GetIconId() const override { return kIconId; }
    uint16_t CanRotate() const override { return 0; }
    // The entry's text, in the form's font scaled by the geometry, into the
    // transformed rectangle; nothing without an entry.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    std::optional<QRegion> CreateRegion(const CCtlGeometry*) override { return std::nullopt; }
    ItemKind GetKind() const override { return kKindExternalText; }
    // Also the font and the justification.
    void CopyFrom(const CSkvItem& source) override;
    // Foreground colour and font only.
    bool TakesProperty(uint32_t kind) override;

protected:
    void LoadOwnFields(BinaryReader& r) override;
    void SaveOwnFields(BinaryWriter& w) const override;
    // Also a form that holds an entry under an empty source name.
    bool WritesRecord() const override { return HasReference() || Entry(); }

private:
    LOGFONT m_font{};
    uint16_t m_justification = 0;
};
