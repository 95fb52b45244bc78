#pragma once
// The media entries of the project's media sets: a bitmap, a text or a
// metafile, from a file (in the project folder or the ini folder) or from a
// resource of a resource library. A set owns its entries; forms count their
// use in the reference count. An entry that its set lets go while forms
// still use it stays alive until the last of them releases it.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

#include "items/exttextitem.h"
#include "items/picturemedia.h"
#include "platform/core/rect.h"
#include "platform/io/codepage.h"

class CDC;
class CCtlGeometry;
class PeResources;
class QSvgRenderer;

// Where a set's entries find their files, and how text files are decoded.
struct MediaSource {
    QString projectFolder;
    QString iniFolder;
    CodePage codePage;
};

class CMediaItem {
public:
    enum class Kind { Text, Bitmap, Metafile };

    // The stored name is a 256-byte field.
    static constexpr int kMaxNameLength = 255;
    // Larger media files are refused.
    static constexpr qint64 kMaxFileSize = qint64(64) << 20;

    virtual ~CMediaItem();
    CMediaItem(const CMediaItem&) = delete;
    CMediaItem& operator=(const CMediaItem&) = delete;

    virtual Kind GetKind() const = 0;

    // 0 for a file entry; the resource id for an entry of a resource library.
    uint32_t ResourceId() const { return m_resourceId; }
    void SetResourceId(uint32_t id) { m_resourceId = id; }
    // The file name, or the library's file name for a resource entry.
    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name.left(kMaxNameLength); }
    // The file lies in the ini folder.
    bool IniFlag() const { return m_iniFlag; }
    void SetIniFlag(bool on) { m_iniFlag = on; }
    // The project ini lists the entry. A form's entry that could not be
    // loaded when the form asked for it is not listed, so that a missing
    // picture of one node is not told again at every start.
    bool Stored() const { return m_stored; }
    void SetStored(bool on) { m_stored = on; }
    // The entry is a resource of the library its name names.
    bool FromLibrary() const { return m_fromLibrary; }
    void SetFromLibrary(bool on) { m_fromLibrary = on; }

    // Users of the entry.
    int RefCount() const { return m_refs; }
    void AddUse() { ++m_refs; }
    // One user less (never below 0); an entry its set has let go is deleted
    // with its last user.
    void ReleaseUse();
    // The set lets the entry go: deleted now when unused, else with its last user.
    static void Discard(CMediaItem* item);

    // Reads the picture or text; true at once when it is loaded already. A
    // given name replaces the stored one (and drops what was loaded). On
    // failure the entry stays unloaded and *error says "<file>: <why>".
    bool Load(const MediaSource& source, const QString* newName = nullptr,
              QString* error = nullptr);
    virtual bool IsLoaded() const = 0;
    // Width and height in logical units; nothing for kinds without a size.
    virtual CSize GetSize(const CDC* dc) const;

protected:
    CMediaItem(QString name, uint32_t resourceId);
    virtual void Unload() = 0;
    // From the whole bytes of a file; path names it in messages.
    virtual bool LoadFromFile(const QByteArray& bytes, const QString& path, const CodePage& cp,
                              QString* error) = 0;
    // From the resources of a library.
    virtual bool LoadFromLibrary(const PeResources& library, const QString& path,
                                 QString* error) = 0;

private:
    uint32_t m_resourceId = 0;
    QString m_name;
    bool m_iniFlag = false;
    bool m_fromLibrary = false;
    bool m_stored = true;
    int m_refs = 0;
    bool m_owned = true;  // the set still holds it
};

class CTextMedia : public CMediaItem, public ITextMediaEntry {
public:
    // The longest string taken from a library.
    static constexpr int kMaxResourceText = 255;

    CTextMedia(QString name, uint32_t resourceId);
    Kind GetKind() const override { return Kind::Text; }
    bool IsLoaded() const override { return m_loaded; }
    // Average character width x 100 by the character height x 1.2, from the
    // DC's text metrics.
    CSize GetSize(const CDC* dc) const override;

    // DrawText justification: 2 (right) for code 1, 1 (centre) for code 2,
    // 0 (left) otherwise.
    void SetJustification(int code);
    uint32_t Format() const { return m_format; }
    // A text known without reading a file (a library's string).
    void SetText(const QString& text);

    void AddRef() override { AddUse(); }
    void Release() override { ReleaseUse(); }
    QString Text() const override { return m_text; }

protected:
    void Unload() override;
    bool LoadFromFile(const QByteArray& bytes, const QString& path, const CodePage& cp,
                      QString* error) override;
    bool LoadFromLibrary(const PeResources& library, const QString& path, QString* error) override;

private:
    uint32_t m_format = 0;
    QString m_text;
    bool m_loaded = false;
};

class CBitmapMedia : public CMediaItem, public IBitmapMediaEntry {
public:
    CBitmapMedia(QString name, uint32_t resourceId);
    Kind GetKind() const override { return Kind::Bitmap; }
    bool IsLoaded() const override { return !m_image.isNull(); }
    // The picture's size in pixels.
    CSize GetSize(const CDC* dc) const override;
    // Draws the picture (DrawMediaBitmap); nothing when not loaded.
    void Draw(CDC& dc, const CRect& rect, bool yUp, const CCtlGeometry* a,
              const CCtlGeometry* b) const;
    // A picture known without reading a file (a library's bitmap).
    void SetImage(const QImage& image) { m_image = image; }

    void AddRef() override { AddUse(); }
    void Release() override { ReleaseUse(); }
    QImage Image() const override { return m_image; }

protected:
    void Unload() override { m_image = QImage(); }
    bool LoadFromFile(const QByteArray& bytes, const QString& path, const CodePage& cp,
                      QString* error) override;
    bool LoadFromLibrary(const PeResources& library, const QString& path, QString* error) override;

private:
    QImage m_image;
};

class CMetafileMedia : public CMediaItem, public IMetafileMediaEntry {
public:
    CMetafileMedia(QString name, uint32_t resourceId);
    ~CMetafileMedia() override;
    Kind GetKind() const override { return Kind::Metafile; }
    bool IsLoaded() const override;
    // The name's extension starts with 'E' or 'e' (the third character from
    // the end); false for names shorter than that.
    bool IsEnhanced() const;
    // The picture as SVG, empty until loaded.
    const QByteArray& Svg() const { return m_svg; }

    void AddRef() override { AddUse(); }
    void Release() override { ReleaseUse(); }
    void Play(CDC& dc, const CRect& dest) const override;

protected:
    void Unload() override;
    bool LoadFromFile(const QByteArray& bytes, const QString& path, const CodePage& cp,
                      QString* error) override;
    bool LoadFromLibrary(const PeResources& library, const QString& path, QString* error) override;

private:
    QByteArray m_svg;
    std::unique_ptr<QSvgRenderer> m_renderer;
};
