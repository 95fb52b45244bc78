#pragma once
// The project's three media sets (texts, bitmaps, metafiles): groups of
// entries, the first two of which are the set's file groups and always stay,
// the others one per resource library. They load from and save to the
// project ini file ("Files %s" and "Libraries for %s" with the set's
// pattern), hand entries out by name and resource id with a counted use, and
// write their XML elements for the node export.

#include <QSet>
#include <QStringList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "items/exttextitem.h"
#include "items/picturemedia.h"
#include "project/mediaitem.h"

class ProfileFile;
class XmlOut;

// Problems with media files (missing, unreadable, corrupt), one per fault.
using MediaMessageSink = std::function<void(const QString& message)>;

class CMediaGroup {
public:
    CMediaGroup(QString name, bool library) : m_name(std::move(name)), m_library(library) {}
    ~CMediaGroup() { Clear(); }
    CMediaGroup(const CMediaGroup&) = delete;
    CMediaGroup& operator=(const CMediaGroup&) = delete;

    const QString& Name() const { return m_name; }
    // The group is a resource library and its name the library's file name.
    bool IsLibrary() const { return m_library; }
    // The project ini lists the library (see CMediaItem::Stored).
    bool Stored() const { return m_stored; }
    void SetStored(bool on) { m_stored = on; }
    const std::vector<CMediaItem*>& Items() const { return m_items; }
    // Takes the entry over.
    CMediaItem* Append(std::unique_ptr<CMediaItem> item);
    // Lets every entry go (entries still in use live on with their users).
    void Clear();
    // Lets one entry go; false when the group does not hold it.
    bool Remove(CMediaItem* item);
    CMediaItem* FindByName(const QString& name) const;  // ignoring case
    CMediaItem* FindById(uint32_t resourceId) const;

private:
    QString m_name;
    bool m_library = false;
    bool m_stored = true;
    std::vector<CMediaItem*> m_items;  // owned, released through CMediaItem::Discard
};

class CMediaSet {
public:
    // The pattern names the kind ("*.TXT", "*.BMP", "*.EMF"); the two file
    // groups are made with the names given.
    CMediaSet(QString pattern, QString firstGroup, QString secondGroup, MediaSource source,
              MediaMessageSink messages = {});
    virtual ~CMediaSet();
    CMediaSet(const CMediaSet&) = delete;
    CMediaSet& operator=(const CMediaSet&) = delete;

    const QString& Pattern() const { return m_pattern; }
    const MediaSource& Source() const { return m_source; }
    void SetSource(MediaSource source) { m_source = std::move(source); }
    const std::vector<std::unique_ptr<CMediaGroup>>& Groups() const { return m_groups; }
    // An entry was made since the last ClearModified.
    bool IsModified() const { return m_modified; }
    void ClearModified() { m_modified = false; }

    // Lets every entry and the library groups go; the two file groups are
    // put back (empty) unless dropAll.
    virtual void Clear(bool dropAll = false);
    // Reads the set's sections of the project ini file into the set.
    virtual void LoadIni(const ProfileFile& ini);
    // Writes the set's sections; keys and sections left over from a larger
    // set before are removed.
    virtual void SaveIni(ProfileFile& ini) const;
    // The entry's place among the entries in use of all groups; -1 when the
    // set does not hold it or it is not in use.
    virtual int IndexOfItem(const CMediaItem* item) const;
    // The entry of a library and resource id (resourceId != 0) or of a file
    // name, found or made, loaded when it can be, with its use counted for
    // the caller. Null when the set cannot make entries of its pattern.
    virtual CMediaItem* Acquire(const QString& name, uint32_t resourceId);
    // The library group's entries made anew from the library's resources;
    // false when the library cannot be read.
    virtual bool EnumDllResources(CMediaGroup& group);
    // A new entry of the set's kind (use count 0), or null for an unknown pattern.
    std::unique_ptr<CMediaItem> CreateItem(const QString& name, uint32_t resourceId);
    // A library group appended and enumerated.
    CMediaGroup& AddLibraryGroup(const QString& libraryName);
    // A library group goes with its entries; the two file groups stay.
    bool RemoveLibraryGroup(const CMediaGroup* group);

protected:
    CMediaGroup* FindGroup(const QString& name) const;  // ignoring case
    CMediaGroup& FileGroup(int index) const { return *m_groups[size_t(index)]; }
    // Loads the entry and tells a failure once; false on failure.
    bool LoadEntry(CMediaItem& item);
    // Loads an entry a form asked for; one made for it that cannot be
    // loaded stays out of the project ini until it loads.
    void LoadAcquired(CMediaItem& item, bool made);
    // Tells a problem once: the same problem met again (another entry of a
    // library that is not there, another form of a file that is bad) is not
    // told again until the set is cleared.
    void Report(const QString& message) const;
    // Removes "F%d" and "INI%d" keys from count up to the count stored before.
    static void RemoveStaleFileKeys(ProfileFile& ini, const QString& section, int count,
                                    bool iniKeys);

    QString m_pattern;
    MediaSource m_source;
    MediaMessageSink m_messages;
    std::vector<std::unique_ptr<CMediaGroup>> m_groups;
    bool m_modified = false;
    mutable QSet<QString> m_reported;

private:
    QString m_firstGroupName;
    QString m_secondGroupName;
};

class CTextMediaSet : public CMediaSet, public ITextMediaSet {
public:
    explicit CTextMediaSet(MediaSource source, MediaMessageSink messages = {});
    ITextMediaEntry* AcquireText(const QString& name, uint32_t resourceId) override;
    int IndexOfText(const ITextMediaEntry* entry) const override;
    // "<TXTSET " with "ID%d" and "TXT%d" per entry in use, then " > ", a
    // " <LNS%d " element with the entry's lines per entry, " </TXTSET> ".
    void WriteXml(XmlOut& out) const;
};

class CBitmapMediaSet : public CMediaSet, public IBitmapMediaSet {
public:
    explicit CBitmapMediaSet(MediaSource source, MediaMessageSink messages = {});
    IBitmapMediaEntry* AcquireBitmap(const QString& name, uint32_t resourceId) override;
    int IndexOfBitmap(const IBitmapMediaEntry* entry) const override;
    // "<IMGSET " with "ID%d" and "IMG%d" per entry in use, then "/>". Each
    // loaded picture is written as a JPEG into exportFolder (when given),
    // under a name of its own there, and "IMG%d" names that file; an entry
    // whose picture is not loaded or not written keeps its own name.
    // quality: the JPEG quality for a picture of a size in kilobytes. The
    // names of the files written go into *written; no picture takes one of
    // the reserved names (compared without regard to case).
    void WriteXml(XmlOut& out, const QString& exportFolder,
                  const std::function<int(double kilobytes)>& quality = {},
                  QStringList* written = nullptr, const QStringList& reserved = {}) const;
};

class CMetafileSet : public CMediaSet, public IMetafileMediaSet {
public:
    explicit CMetafileSet(MediaSource source, MediaMessageSink messages = {});
    IMetafileMediaEntry* AcquireMetafile(const QString& name, uint32_t resourceId) override;

    // The groups' files under "*.EMF" and "*.WMF", each loaded at once.
    void LoadIni(const ProfileFile& ini) override;
    // "Count" and "F%d" of each group under its pattern.
    void SaveIni(ProfileFile& ini) const override;
    // Any group by name; a new entry goes into the group of its kind
    // (enhanced or Windows metafile).
    CMediaItem* Acquire(const QString& name, uint32_t resourceId) override;
};

// The JPEG quality for a picture of a size in kilobytes: 100 below 10, 70
// below 100, 30 below 1000, and 0 (the writer's smallest) from there on.
int JpegQualityFor(double kilobytes);

// Writes the image as a JPEG file at path with a quality (0..100) through
// the file layer; the writer's own result, with the reason in *error.
bool SaveBitmapAsJpeg(const QImage& image, const QString& path, int quality, QString* error);
