#pragma once
// Media entries and media sets for the tests of the forms that show them:
// the entries count the references the forms take, and a context hands out
// the entries of its tables by source name and resource id, as the project's
// media sets do.

#include <QImage>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "fakeitemcontext.h"
#include "items/exttextitem.h"
#include "items/picturemedia.h"
#include "platform/core/rect.h"

// An entry that counts its references in the open.
template <class Interface>
class CountedEntry : public Interface {
public:
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    int refs = 0;
};

class FakeTextEntry : public CountedEntry<ITextMediaEntry> {
public:
    explicit FakeTextEntry(QString text) : m_text(std::move(text)) {}
    QString Text() const override { return m_text; }

private:
    QString m_text;
};

class FakeBitmap : public CountedEntry<IBitmapMediaEntry> {
public:
    explicit FakeBitmap(QImage image) : m_image(std::move(image)) {}
    QImage Image() const override { return m_image; }

private:
    QImage m_image;
};

// Records the rectangles it was played into.
class FakeMetafile : public CountedEntry<IMetafileMediaEntry> {
public:
    bool IsLoaded() const override { return true; }
    void Play(CDC&, const CRect& dest) const override { played.push_back(dest); }
    mutable std::vector<CRect> played;
};

// The entries of a set by source name and resource id.
template <class Entry>
class FakeMediaTable : public std::map<std::pair<QString, uint32_t>, std::unique_ptr<Entry>> {
public:
    // With one more reference counted for the caller; null when there is none.
    Entry* Acquire(const QString& name, uint32_t id) {
        const auto it = this->find({name, id});
        if (it == this->end()) return nullptr;
        it->second->AddRef();
        return it->second.get();
    }
    // The entry's place, counting only entries in use; -1 when it is not one
    // of them.
    template <class Base>
    int IndexOf(const Base* entry) const {
        int i = 0;
        for (const auto& [key, e] : *this) {
            if (e->refs == 0) continue;
            if (e.get() == entry) return i;
            ++i;
        }
        return -1;
    }
};

// A context with a text, a bitmap and a metafile media set.
class MediaContext : public FakeItemContext,
                     public ITextMediaSet,
                     public IBitmapMediaSet,
                     public IMetafileMediaSet {
public:
    ITextMediaSet* TextMedia() override { return this; }
    IBitmapMediaSet* BitmapMedia() override { return this; }
    IMetafileMediaSet* MetafileMedia() override { return this; }

    ITextMediaEntry* AcquireText(const QString& name, uint32_t id) override {
        return texts.Acquire(name, id);
    }
    int IndexOfText(const ITextMediaEntry* entry) const override { return texts.IndexOf(entry); }
    IBitmapMediaEntry* AcquireBitmap(const QString& name, uint32_t id) override {
        return bitmaps.Acquire(name, id);
    }
    int IndexOfBitmap(const IBitmapMediaEntry* entry) const override {
        return bitmaps.IndexOf(entry);
    }
    IMetafileMediaEntry* AcquireMetafile(const QString& name, uint32_t id) override {
        return metafiles.Acquire(name, id);
    }

    FakeMediaTable<FakeTextEntry> texts;
    FakeMediaTable<FakeBitmap> bitmaps;
    FakeMediaTable<FakeMetafile> metafiles;
};
