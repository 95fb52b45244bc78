#pragma once
// What the forms that show an entry of one of the project's media sets
// share (External Text, Bitmap Image, metafile reference): the entry's
// reference as stored (its source name and resource id), a counted reference
// on the entry itself when the media set has it, and the record part, the
// copying and the cloning that go with them.
//
// Derived names the form class; Traits says which media set it takes its
// entries from:
//   using Entry = ...; using Set = ...;
//   static Set* SetOf(IItemContext&);
//   static Entry* Acquire(Set&, const QString& name, uint32_t resourceId);

#include <QString>
#include <cstdint>
#include <memory>

#include "items/ctlgeometry.h"
#include "items/itemcontext.h"
#include "items/itempainter.h"
#include "items/mediareference.h"
#include "items/skvitem.h"

template <class Derived, class Traits>
class CMediaFormItem : public CSkvItem {
public:
    using MediaEntry = typename Traits::Entry;
    using MediaSetType = typename Traits::Set;

    // The stored source name takes at most 259 characters.
    static constexpr int kMaxSourceName = kMaxMediaSourceName;

    const QString& SourceName() const { return m_sourceName; }
    uint32_t ResourceId() const { return m_resourceId; }
    // Refers to the entry of a source name and resource id: the media set's
    // entry when there is one (else none; the reference is kept anyway).
    // False when the media set does not have it.
    bool SetSource(const QString& name, uint32_t resourceId) {
        m_sourceName = name.left(kMaxSourceName);
        m_resourceId = resourceId;
        return AcquireEntry();
    }
    MediaEntry* Entry() const { return m_entry.Get(); }
    // The form refers to a media entry (a source name is set).
    bool HasReference() const { return !m_sourceName.isEmpty(); }

    // The common part, the source name and the id, the form's own fields;
    // then the entry is looked up in the media set, and a missing one is
    // told ("Resource %s (id = %d) not found!").
    void Load(BinaryReader& r) override {
        CSkvItem::Load(r);
        ReadMediaReference(r, m_sourceName, m_resourceId);
        LoadOwnFields(r);
        if (!AcquireEntry())
            Context().Warn(MediaNotFoundText(m_sourceName, m_resourceId,
                                             Context().LoadString(kIdsMediaNotFound)));
    }
    // The common part under the form's own kind, the source name as a
    // counted string (u32 prefix counting the NUL, the NUL stored), u32 id,
    // the form's own fields. The reference is written back even when its
    // entry is missing now, so that saving a screen never drops the form; a
    // form that refers to nothing writes no record.
    void Save(BinaryWriter& w, ItemKind) const override {
        if (WritesRecord()) SaveWhole(w);
    }
    // With an empty source name when the form refers to nothing.
    void SaveWhole(BinaryWriter& w) const override {
        CSkvItem::Save(w, GetKind());
        WriteMediaReference(w, m_sourceName, m_resourceId);
        SaveOwnFields(w);
    }
    // From a form of the same class also the reference, sharing the entry
    // with one more reference.
    void CopyFrom(const CSkvItem& source) override {
        CSkvItem::CopyFrom(source);
        if (const auto* other = dynamic_cast<const CMediaFormItem*>(&source)) {
            m_sourceName = other->m_sourceName;
            m_resourceId = other->m_resourceId;
            m_entry = other->m_entry;
        }
    }
    std::unique_ptr<CSkvItem> Clone() const override {
        auto copy = std::make_unique<Derived>(&Context());
        copy->CopyFrom(*this);
        return copy;
    }

protected:
    using CSkvItem::CSkvItem;

    MediaSetType* MediaSet() const { return Traits::SetOf(Context()); }

    // How the forms draw through the painter's DC (nothing without one): the
    // two corners are taken through the own and the parent geometry, which
    // gives the display rectangle; a hidden form stops there and a deferred
    // one only has its rectangle repainted. Otherwise paint(dc, corners)
    // draws the entry and the display rectangle becomes the drawn one. A
    // selected form gets its bounds frame on top.
    template <class Paint>
    void DrawThroughGeometry(const CCtlGeometry* parent, CPoint first, CPoint second,
                             Paint&& paint) {
        CItemPainter* painter = Context().Painter();
        if (!painter || !painter->DC()) return;
        CDC& dc = *painter->DC();
        const bool deferred =
            painter->DrawingMode() != kDrawingModeFullRepaint && (State() & kStateRepaint);
        CPoint corners[2] = {first, second};
        const CCtlGeometry* chain[2] = {Geometry(), parent};
        RECT bounds = DisplayRect();
        TransformPoints(corners, corners, 2, chain, 2, &bounds);
        SetDisplayRect(bounds);
        if (!IsVisible()) return;

        if (deferred) {
            RepaintChanged(true);
        } else {
            paint(dc, *painter, corners);
            SetState(State() & ~kStateRepaint);
            if (!(State() & kStateTakeDisplay)) SetDrawnRect(DisplayRect());
        }
        if (EditState() == kEditSelected) DrawBoundsFrame(&dc);
    }
    // What the form stores after the reference.
    virtual void LoadOwnFields(BinaryReader&) {}
    virtual void SaveOwnFields(BinaryWriter&) const {}
    virtual bool WritesRecord() const { return HasReference(); }

private:
    bool AcquireEntry() {
        m_entry.Reset();
        if (MediaSetType* set = MediaSet())
            m_entry =
                MediaRef<MediaEntry>::Adopt(Traits::Acquire(*set, m_sourceName, m_resourceId));
        return bool(m_entry);
    }

    QString m_sourceName;
    uint32_t m_resourceId = 0;
    MediaRef<MediaEntry> m_entry;
};
