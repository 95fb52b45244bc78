#pragma once
// Bitmap and metafile entries of the project's media sets as the picture
// forms see them, and the sets that hand them out. The sets own the entries;
// a form holds an entry by counted reference (MediaRef), and an entry that
// its set lets go while forms still hold it lives on until the last of them
// releases it.

#include <QImage>
#include <QString>
#include <cstdint>

#include "items/mediareference.h"
#include "platform/core/rect.h"

class CDC;
class CCtlGeometry;

class IBitmapMediaEntry {
public:
    virtual ~IBitmapMediaEntry() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // The picture; null until loaded.
    virtual QImage Image() const = 0;
};

class IBitmapMediaSet {
public:
    virtual ~IBitmapMediaSet() = default;
    // The entry of a source name (a file, or a resource library for a
    // resource id other than 0) and id, loaded when it can be, with one more
    // reference counted for the caller; null when there is none.
    virtual IBitmapMediaEntry* AcquireBitmap(const QString& name, uint32_t resourceId) = 0;
    // The entry's place in the set, counting only entries in use; -1 when
    // the set does not hold it.
    virtual int IndexOfBitmap(const IBitmapMediaEntry* entry) const = 0;
};

class IMetafileMediaEntry {
public:
    virtual ~IMetafileMediaEntry() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual bool IsLoaded() const = 0;
    // Plays the picture upright into a logical rectangle; nothing when it is
    // not loaded or the rectangle has no width or no height.
    virtual void Play(CDC& dc, const CRect& dest) const = 0;
};

class IMetafileMediaSet {
public:
    virtual ~IMetafileMediaSet() = default;
    // As IBitmapMediaSet::AcquireBitmap, for metafiles.
    virtual IMetafileMediaEntry* AcquireMetafile(const QString& name, uint32_t resourceId) = 0;
};

using BitmapMediaRef = MediaRef<IBitmapMediaEntry>;
using MetafileMediaRef = MediaRef<IMetafileMediaEntry>;

// How a bitmap entry draws itself into a rectangle (left, top, right,
// bottom as given, corners in the order the caller passed them). Without
// transforms the picture is stretched upright from (left, top), its height
// negated when the y axis points up. With transforms (a, b; either may be
// null) only whole and quarter turns of their summed angle are drawn: a
// whole turn upright, a half turn mirrored along both axes, a quarter turn
// as a parallelogram; any other angle draws nothing.
void DrawMediaBitmap(CDC& dc, const QImage& image, const CRect& rect, bool yUp,
                     const CCtlGeometry* a, const CCtlGeometry* b);
