#include "project/mediaitem.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/gdi/cdc.h"
#include "platform/io/fileio.h"
#include "platform/io/paths.h"
#include "project/metafileconvert.h"
#include "project/peresources.h"

namespace {

// The file of an entry: under the folder it lies in, never outside it.
std::optional<QString> EntryPath(const QString& folder, const QString& name, QString* error) {
    if (folder.isEmpty()) {
        if (error) *error = QStringLiteral("%1: no folder to look for it in").arg(name);
        return std::nullopt;
    }
    std::optional<QString> path = ResolveUnder(folder, name);
    if (!path && error) *error = QStringLiteral("%1: outside the folder %2").arg(name, folder);
    return path;
}

}  // namespace

// ----- CMediaItem -----

CMediaItem::CMediaItem(QString name, uint32_t resourceId) : m_resourceId(resourceId) {
    SetName(name);
}

CMediaItem::~CMediaItem() = default;

void CMediaItem::ReleaseUse() {
    if (m_refs > 0) --m_refs;
    if (m_refs == 0 && !m_owned) delete this;
}

void CMediaItem::Discard(CMediaItem* item) {
    if (!item) return;
    item->m_owned = false;
    if (item->m_refs == 0) delete item;
}

CSize CMediaItem::GetSize(const CDC*) const {
    return {};
}

bool CMediaItem::Load(const MediaSource& source, const QString* newName, QString* error) {
    if (newName && *newName != m_name) {
        SetName(*newName);
        Unload();
    }
    if (IsLoaded()) return true;
    QString why;
    const auto fail = [&](const QString& message) {
        Unload();
        if (error) *error = message;
        return false;
    };
    const QString& folder = (m_fromLibrary || m_iniFlag) ? source.iniFolder : source.projectFolder;
    const std::optional<QString> path = EntryPath(folder, m_name, &why);
    if (!path) return fail(why);
    const FileReadResult file = ReadWholeFile(*path, kMaxFileSize);
    if (!file.Ok()) return fail(file.error);
    if (m_fromLibrary) {
        try {
            const PeResources library = PeResources::Read(file.data, *path);
            if (!LoadFromLibrary(library, *path, &why)) return fail(why);
        } catch (const ReadError& e) {
            return fail(e.Message());
        }
        return true;
    }
    if (!LoadFromFile(file.data, *path, source.codePage, &why)) return fail(why);
    return true;
}

// ----- CTextMedia -----

CTextMedia::CTextMedia(QString name, uint32_t resourceId)
    : CMediaItem(std::move(name), resourceId) {}

void CTextMedia::SetJustification(int code) {
    m_format = code == 1 ? 2 : code == 2 ? 1 : 0;
}

void CTextMedia::SetText(const QString& text) {
    m_text = text;
    m_loaded = true;
}

void CTextMedia::Unload() {
    m_text.clear();
    m_loaded = false;
}

CSize CTextMedia::GetSize(const CDC* dc) const {
    if (!dc) return {};
    const TEXTMETRIC tm = dc->GetTextMetrics();
    return CSize(int32_t(std::min<int64_t>(int64_t(tm.tmAveCharWidth) * 100, INT32_MAX)),
                 int32_t(tm.tmHeight * 1.2));
}

bool CTextMedia::LoadFromFile(const QByteArray& bytes, const QString&, const CodePage& cp,
                              QString*) {
    // The text ends at its first NUL, as the stored text always did.
    const qsizetype nul = bytes.indexOf('\0');
    SetText(cp.Decode(nul < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(nul)));
    return true;
}

bool CTextMedia::LoadFromLibrary(const PeResources& library, const QString& path, QString* error) {
    const std::map<uint32_t, QString> strings = library.Strings();
    const auto it = strings.find(ResourceId());
    if (it == strings.end() || it->second.isEmpty()) {
        if (error) *error = QStringLiteral("%1: no string %2").arg(path).arg(ResourceId());
        return false;
    }
    SetText(it->second.left(kMaxResourceText));
    return true;
}

// ----- CBitmapMedia -----

CBitmapMedia::CBitmapMedia(QString name, uint32_t resourceId)
    : CMediaItem(std::move(name), resourceId) {}

CSize CBitmapMedia::GetSize(const CDC*) const {
    return CSize(m_image.width(), m_image.height());
}

void CBitmapMedia::Draw(CDC& dc, const CRect& rect, bool yUp, const CCtlGeometry* a,
                        const CCtlGeometry* b) const {
    DrawMediaBitmap(dc, m_image, rect, yUp, a, b);
}

bool CBitmapMedia::LoadFromFile(const QByteArray& bytes, const QString& path, const CodePage&,
                                QString* error) {
    // A bitmap file has a 14-byte file header and at least a 12-byte info header.
    if (bytes.startsWith("BM") && bytes.size() < 26) {
        if (error) *error = QStringLiteral("%1: shorter than a bitmap header").arg(path);
        return false;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format != "bmp" && format != "jpeg" && format != "png") {
        if (error) *error = QStringLiteral("%1: not a BMP, JPEG or PNG picture").arg(path);
        return false;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, reader.errorString());
        return false;
    }
    m_image = std::move(image);
    return true;
}

bool CBitmapMedia::LoadFromLibrary(const PeResources& library, const QString& path,
                                   QString* error) {
    const PeResource* res = library.Find(kResourceTypeBitmap, ResourceId() & 0xFFFF);
    if (!res) {
        if (error) *error = QStringLiteral("%1: no bitmap %2").arg(path).arg(ResourceId() & 0xFFFF);
        return false;
    }
    QString why;
    QImage image = DecodeDibResource(res->data, &why);
    if (image.isNull()) {
        if (error) *error = QStringLiteral("%1: bitmap %2: %3").arg(path).arg(res->id).arg(why);
        return false;
    }
    m_image = std::move(image);
    return true;
}

// ----- CMetafileMedia -----

CMetafileMedia::CMetafileMedia(QString name, uint32_t resourceId)
    : CMediaItem(std::move(name), resourceId) {}

CMetafileMedia::~CMetafileMedia() = default;

bool CMetafileMedia::IsLoaded() const {
    return m_renderer != nullptr;
}

bool CMetafileMedia::IsEnhanced() const {
    const QString& name = Name();
    if (name.size() < 3) return false;
    const QChar c = name[name.size() - 3];
    return c == u'E' || c == u'e';
}

void CMetafileMedia::Unload() {
    m_renderer.reset();
    m_svg.clear();
}

bool CMetafileMedia::LoadFromFile(const QByteArray& bytes, const QString& path, const CodePage&,
                                  QString* error) {
    QString why;
    QByteArray svg =
        IsEnhanced() ? EmfToSvg(bytes, &why) : WmfToSvg(StripPlaceableHeader(bytes), &why);
    if (svg.isEmpty()) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    auto renderer = std::make_unique<QSvgRenderer>(svg);
    if (!renderer->isValid()) {
        if (error) *error = QStringLiteral("%1: the metafile's picture cannot be drawn").arg(path);
        return false;
    }
    m_svg = std::move(svg);
    m_renderer = std::move(renderer);
    return true;
}

bool CMetafileMedia::LoadFromLibrary(const PeResources&, const QString& path, QString* error) {
    if (error) *error = QStringLiteral("%1: resource libraries hold no metafiles").arg(path);
    return false;
}

void CMetafileMedia::Play(CDC& dc, const CRect& dest) const {
    if (!m_renderer || dest.left == dest.right || dest.top == dest.bottom) return;
    const CRect device = dc.LPtoDP(dest);
    // The picture is rendered at device size, within a bound that keeps a
    // huge rectangle from taking all memory; DrawImage stretches the rest.
    constexpr int kMaxSide = 4096;
    const int w = std::clamp<int64_t>(int64_t(device.right) - device.left, 1, kMaxSide);
    const int h = std::clamp<int64_t>(int64_t(device.bottom) - device.top, 1, kMaxSide);
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        m_renderer->render(&p, QRectF(0, 0, w, h));
    }
    dc.DrawImage(dest, picture);
}
