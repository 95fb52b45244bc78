#include "project/mediaset.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>
#include <QSet>
#include <algorithm>

#include "items/xmlhelpers.h"
#include "items/xmlout.h"
#include "platform/io/atomicsave.h"
#include "platform/io/fileio.h"
#include "platform/io/paths.h"
#include "platform/io/profilefile.h"
#include "project/peresources.h"

namespace {

// Counts read from the ini file beyond this are taken as this many.
constexpr int kMaxIniCount = 65536;

QString FilesSection(const QString& pattern) {
    return QStringLiteral("Files %1").arg(pattern);
}

QString LibrariesSection(const QString& pattern) {
    return QStringLiteral("Libraries for %1").arg(pattern);
}

QString Key(const char* prefix, int k) {
    return QString::fromLatin1(prefix) + QString::number(k);
}

int StoredCount(const ProfileFile& ini, const QString& section) {
    return std::clamp(ini.GetInt(section, QStringLiteral("Count"), 0), 0, kMaxIniCount);
}

const QString kEmfPattern = QStringLiteral("*.EMF");
const QString kWmfPattern = QStringLiteral("*.WMF");

// A file name of its own in the export folder for a picture: the entry
// name's last component without its extension (a library entry adds its
// resource id), characters that cannot name a file replaced, and a number
// added when an earlier picture took the name.
QString UniqueJpegName(const CMediaItem& item, QSet<QString>& taken) {
    QString name = item.Name();
    name = name.mid(std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/')) + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) name.truncate(dot);
    for (QChar& c : name)
        if (c < u' ' || QStringView(u":*?\"<>|").contains(c)) c = u'_';
    if (name.isEmpty() || name == u"." || name == u"..") name = QStringLiteral("picture");
    if (item.FromLibrary()) name += QString::number(item.ResourceId());
    QString candidate = name + QStringLiteral(".jpg");
    for (int n = 2; taken.contains(candidate.toLower()); ++n)
        candidate = QStringLiteral("%1_%2.jpg").arg(name).arg(n);
    taken.insert(candidate.toLower());
    return candidate;
}

}  // namespace

// ----- CMediaGroup -----

CMediaItem* CMediaGroup::Append(std::unique_ptr<CMediaItem> item) {
    m_items.push_back(item.release());
    return m_items.back();
}

void CMediaGroup::Clear() {
    for (CMediaItem* item : std::exchange(m_items, {})) CMediaItem::Discard(item);
}

bool CMediaGroup::Remove(CMediaItem* item) {
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end()) return false;
    m_items.erase(it);
    CMediaItem::Discard(item);
    return true;
}

CMediaItem* CMediaGroup::FindByName(const QString& name) const {
    for (CMediaItem* item : m_items)
        if (item->Name().compare(name, Qt::CaseInsensitive) == 0) return item;
    return nullptr;
}

CMediaItem* CMediaGroup::FindById(uint32_t resourceId) const {
    for (CMediaItem* item : m_items)
        if (item->ResourceId() == resourceId) return item;
    return nullptr;
}

// ----- CMediaSet -----

CMediaSet::CMediaSet(QString pattern, QString firstGroup, QString secondGroup, MediaSource source,
                     MediaMessageSink messages)
    : m_pattern(std::move(pattern)),
      m_source(std::move(source)),
      m_messages(std::move(messages)),
      m_firstGroupName(std::move(firstGroup)),
      m_secondGroupName(std::move(secondGroup)) {
    Clear(false);
}

CMediaSet::~CMediaSet() {
    Clear(true);
}

void CMediaSet::Clear(bool dropAll) {
    m_groups.clear();  // each group lets its entries go
    m_reported.clear();
    if (dropAll) return;
    m_groups.push_back(std::make_unique<CMediaGroup>(m_firstGroupName, false));
    m_groups.push_back(std::make_unique<CMediaGroup>(m_secondGroupName, false));
}

void CMediaSet::Report(const QString& message) const {
    if (m_reported.contains(message)) return;
    m_reported.insert(message);
    if (m_messages) m_messages(message);
}

bool CMediaSet::LoadEntry(CMediaItem& item) {
    QString error;
    if (item.Load(m_source, nullptr, &error)) return true;
    Report(error);
    return false;
}

void CMediaSet::LoadAcquired(CMediaItem& item, bool made) {
    if (LoadEntry(item))
        item.SetStored(true);
    else if (made)
        item.SetStored(false);
}

std::unique_ptr<CMediaItem> CMediaSet::CreateItem(const QString& name, uint32_t resourceId) {
    std::unique_ptr<CMediaItem> item;
    if (m_pattern.compare(u"*.TXT", Qt::CaseInsensitive) == 0)
        item = std::make_unique<CTextMedia>(name, resourceId);
    else if (m_pattern.compare(u"*.BMP", Qt::CaseInsensitive) == 0)
        item = std::make_unique<CBitmapMedia>(name, resourceId);
    else if (m_pattern.compare(kEmfPattern, Qt::CaseInsensitive) == 0 ||
             m_pattern.compare(kWmfPattern, Qt::CaseInsensitive) == 0)
        item = std::make_unique<CMetafileMedia>(name, resourceId);
    if (item) m_modified = true;
    return item;
}

CMediaGroup* CMediaSet::FindGroup(const QString& name) const {
    for (const auto& group : m_groups)
        if (group->Name().compare(name, Qt::CaseInsensitive) == 0) return group.get();
    return nullptr;
}

CMediaGroup& CMediaSet::AddLibraryGroup(const QString& libraryName) {
    m_groups.push_back(std::make_unique<CMediaGroup>(libraryName, true));
    CMediaGroup& group = *m_groups.back();
    EnumDllResources(group);
    return group;
}

bool CMediaSet::RemoveLibraryGroup(const CMediaGroup* group) {
    for (size_t i = 2; i < m_groups.size(); ++i)
        if (m_groups[i].get() == group) {
            m_groups.erase(m_groups.begin() + std::ptrdiff_t(i));
            m_modified = true;
            return true;
        }
    return false;
}

void CMediaSet::LoadIni(const ProfileFile& ini) {
    const QString files = FilesSection(m_pattern);
    const int count = StoredCount(ini, files);
    for (int k = 0; k < count; ++k) {
        const bool inIni = ini.GetInt(files, Key("INI", k), 0) != 0;
        const QString name = ini.GetString(files, Key("F", k));
        if (name.isEmpty()) continue;
        CMediaGroup& group = FileGroup(inIni ? 1 : 0);
        if (group.FindByName(name)) continue;
        std::unique_ptr<CMediaItem> item = CreateItem(name, 0);
        if (!item) return;
        item->SetIniFlag(inIni);
        group.Append(std::move(item));
    }
    const QString libraries = LibrariesSection(m_pattern);
    const int libraryCount = StoredCount(ini, libraries);
    for (int k = 0; k < libraryCount; ++k) {
        const QString name = ini.GetString(libraries, Key("L", k));
        if (name.isEmpty() || FindGroup(name)) continue;
        AddLibraryGroup(name);
    }
}

void CMediaSet::RemoveStaleFileKeys(ProfileFile& ini, const QString& section, int count,
                                    bool iniKeys) {
    const int before = StoredCount(ini, section);
    for (int k = count; k < before; ++k) {
        ini.WriteString(section, Key("F", k), std::nullopt);
        if (iniKeys) ini.WriteString(section, Key("INI", k), std::nullopt);
    }
}

void CMediaSet::SaveIni(ProfileFile& ini) const {
    if (m_groups.empty()) return;
    const QString files = FilesSection(m_pattern);
    std::vector<const CMediaItem*> items;
    for (int g = 0; g < 2 && g < int(m_groups.size()); ++g)
        for (const CMediaItem* item : m_groups[size_t(g)]->Items())
            if (item->Stored()) items.push_back(item);
    RemoveStaleFileKeys(ini, files, int(items.size()), true);
    ini.WriteString(files, QStringLiteral("Count"), QString::number(items.size()));
    for (size_t k = 0; k < items.size(); ++k) {
        ini.WriteString(files, Key("F", int(k)), items[k]->Name());
        ini.WriteString(files, Key("INI", int(k)), QString::number(items[k]->IniFlag() ? 1 : 0));
    }
    const QString libraries = LibrariesSection(m_pattern);
    std::vector<const CMediaGroup*> groups;
    for (size_t g = 2; g < m_groups.size(); ++g)
        if (m_groups[g]->Stored()) groups.push_back(m_groups[g].get());
    if (groups.empty()) {
        // No library is left: a section from before would bring them back.
        ini.DeleteSection(libraries);
        return;
    }
    const int before = StoredCount(ini, libraries);
    for (int k = int(groups.size()); k < before; ++k)
        ini.WriteString(libraries, Key("L", k), std::nullopt);
    ini.WriteString(libraries, QStringLiteral("Count"), QString::number(groups.size()));
    for (size_t k = 0; k < groups.size(); ++k)
        ini.WriteString(libraries, Key("L", int(k)), groups[k]->Name());
}

int CMediaSet::IndexOfItem(const CMediaItem* item) const {
    int index = 0;
    for (const auto& group : m_groups) {
        for (const CMediaItem* entry : group->Items()) {
            if (entry->RefCount() == 0) continue;
            if (entry == item) return index;
            ++index;
        }
    }
    return -1;
}

CMediaItem* CMediaSet::Acquire(const QString& name, uint32_t resourceId) {
    if (m_groups.size() < 2) return nullptr;
    CMediaItem* item = nullptr;
    bool made = false;
    if (resourceId != 0) {
        CMediaGroup* group = FindGroup(name);
        if (!group || !group->IsLibrary()) {
            // A library that a form names but that cannot be read is not
            // listed in the project ini.
            m_groups.push_back(std::make_unique<CMediaGroup>(name, true));
            group = m_groups.back().get();
            group->SetStored(EnumDllResources(*group));
        }
        item = group->FindById(resourceId);
        if (!item) {
            std::unique_ptr<CMediaItem> entry = CreateItem(group->Name(), resourceId);
            if (!entry) return nullptr;
            entry->SetFromLibrary(true);
            item = group->Append(std::move(entry));
        }
    } else {
        item = FileGroup(0).FindByName(name);
        if (!item) item = FileGroup(1).FindByName(name);
        if (!item) {
            std::unique_ptr<CMediaItem> entry = CreateItem(name, 0);
            if (!entry) return nullptr;
            made = true;
            // A file only the ini folder has is an ini folder entry.
            const std::optional<QString> inProject =
                m_source.projectFolder.isEmpty() ? std::nullopt
                                                 : ResolveUnder(m_source.projectFolder, name);
            const std::optional<QString> inIni = m_source.iniFolder.isEmpty()
                                                     ? std::nullopt
                                                     : ResolveUnder(m_source.iniFolder, name);
            const bool iniFlag =
                !(inProject && IsExistingFile(*inProject)) && inIni && IsExistingFile(*inIni);
            entry->SetIniFlag(iniFlag);
            item = FileGroup(iniFlag ? 1 : 0).Append(std::move(entry));
        }
    }
    item->AddUse();
    LoadAcquired(*item, made);
    return item;
}

bool CMediaSet::EnumDllResources(CMediaGroup& group) {
    group.Clear();
    const auto path = m_source.iniFolder.isEmpty() ? std::nullopt
                                                   : ResolveUnder(m_source.iniFolder, group.Name());
    if (!path) {
        Report(QStringLiteral("%1: not found in the ini folder").arg(group.Name()));
        return false;
    }
    const FileReadResult file = ReadWholeFile(*path, CMediaItem::kMaxFileSize);
    if (!file.Ok()) {
        Report(file.error);
        return false;
    }
    // The whole library is read before any entry is made, so a bad one
    // leaves the group empty rather than half filled.
    std::vector<std::unique_ptr<CMediaItem>> made;
    try {
        const PeResources library = PeResources::Read(file.data, *path);
        if (m_pattern.compare(u"*.TXT", Qt::CaseInsensitive) == 0) {
            for (const auto& [id, text] : library.Strings()) {
                auto item = std::make_unique<CTextMedia>(group.Name(), id);
                item->SetText(text.left(CTextMedia::kMaxResourceText));
                made.push_back(std::move(item));
            }
        } else if (m_pattern.compare(u"*.BMP", Qt::CaseInsensitive) == 0) {
            for (uint32_t id : library.Ids(kResourceTypeBitmap)) {
                QString why;
                const QImage image =
                    DecodeDibResource(library.Find(kResourceTypeBitmap, id)->data, &why);
                if (image.isNull()) continue;  // only the bitmaps that load
                auto item = std::make_unique<CBitmapMedia>(group.Name(), id);
                item->SetImage(image);
                made.push_back(std::move(item));
            }
        }
    } catch (const ReadError& e) {
        Report(e.Message());
        return false;
    }
    for (auto& item : made) {
        item->SetFromLibrary(true);
        group.Append(std::move(item));
    }
    group.SetStored(true);
    return true;
}

// ----- CTextMediaSet -----

CTextMediaSet::CTextMediaSet(MediaSource source, MediaMessageSink messages)
    // The group names are shown in the pickers: the editor's translator
    // answers them from the string tables.
    : CMediaSet(QStringLiteral("*.TXT"),
                QCoreApplication::translate("CMediaSet", "*.TXT from current"),
                QCoreApplication::translate("CMediaSet", "*.TXT from INI"), std::move(source),
                std::move(messages)) {}

ITextMediaEntry* CTextMediaSet::AcquireText(const QString& name, uint32_t resourceId) {
    return dynamic_cast<CTextMedia*>(Acquire(name, resourceId));
}

int CTextMediaSet::IndexOfText(const ITextMediaEntry* entry) const {
    return IndexOfItem(dynamic_cast<const CTextMedia*>(entry));
}

void CTextMediaSet::WriteXml(XmlOut& out) const {
    std::vector<const CTextMedia*> items;
    for (const auto& group : m_groups)
        for (const CMediaItem* item : group->Items())
            if (item->RefCount() != 0) items.push_back(static_cast<const CTextMedia*>(item));
    out.Printf("<%s ", "TXTSET");
    int n = 1;
    for (const CTextMedia* item : items) {
        out.Printf("%s%d=\"%d\" ", "ID", n, int(item->ResourceId()));
        out.Printf("%s%d=\"%s\" ", "TXT", n, XmlEscape(item->Name()).constData());
        ++n;
    }
    out.Raw(" > ");
    n = 1;
    for (const CTextMedia* item : items) {
        out.Printf(" <%s%d ", "LNS", n++);
        WriteXmlLines(out, item->IsLoaded() ? item->Text() : QStringLiteral("?"));
        out.Raw(" /> ");
    }
    out.Printf(" </%s> ", "TXTSET");
}

// ----- CBitmapMediaSet -----

CBitmapMediaSet::CBitmapMediaSet(MediaSource source, MediaMessageSink messages)
    // Shown in the pickers, as the text set's names are.
    : CMediaSet(QStringLiteral("*.BMP"),
                QCoreApplication::translate("CMediaSet", "*.BMP from current"),
                QCoreApplication::translate("CMediaSet", "*.BMP from INI"), std::move(source),
                std::move(messages)) {}

IBitmapMediaEntry* CBitmapMediaSet::AcquireBitmap(const QString& name, uint32_t resourceId) {
    return dynamic_cast<CBitmapMedia*>(Acquire(name, resourceId));
}

int CBitmapMediaSet::IndexOfBitmap(const IBitmapMediaEntry* entry) const {
    return IndexOfItem(dynamic_cast<const CBitmapMedia*>(entry));
}

void CBitmapMediaSet::WriteXml(XmlOut& out, const QString& exportFolder,
                               const std::function<int(double)>& quality, QStringList* written,
                               const QStringList& reserved) const {
    out.Printf("<%s ", "IMGSET");
    QSet<QString> taken;
    for (const QString& name : reserved) taken.insert(name.toLower());
    int n = 1;
    for (const auto& group : m_groups) {
        for (const CMediaItem* entry : group->Items()) {
            // Every entry in use is written, so that the places "RSIND"
            // gives stay those of IndexOfItem.
            if (entry->RefCount() == 0) continue;
            const auto* item = static_cast<const CBitmapMedia*>(entry);
            out.Printf("%s%d=\"%d\" ", "ID", n, int(item->ResourceId()));
            QString name = item->Name();
            const QImage image = item->Image();
            if (!image.isNull() && !exportFolder.isEmpty()) {
                const QString jpeg = UniqueJpegName(*item, taken);
                const double kilobytes =
                    double(image.width()) * image.height() * image.depth() / 8000.0;
                const int q = quality ? quality(kilobytes) : JpegQualityFor(kilobytes);
                QString error;
                if (SaveBitmapAsJpeg(image, exportFolder + u'/' + jpeg, q, &error)) {
                    name = jpeg;
                    if (written) written->append(jpeg);
                } else {
                    Report(error);
                }
            }
            out.Printf("%s%d=\"%s\" ", "IMG", n, XmlEscape(name).constData());
            ++n;
        }
    }
    out.Raw("/>");
}

// ----- CMetafileSet -----

CMetafileSet::CMetafileSet(MediaSource source, MediaMessageSink messages)
    : CMediaSet(kEmfPattern, QStringLiteral("*.EMF from current"),
                QStringLiteral("*.WMF from current"), std::move(source), std::move(messages)) {}

IMetafileMediaEntry* CMetafileSet::AcquireMetafile(const QString& name, uint32_t resourceId) {
    return dynamic_cast<CMetafileMedia*>(Acquire(name, resourceId));
}

void CMetafileSet::LoadIni(const ProfileFile& ini) {
    for (size_t g = 0; g < m_groups.size(); ++g) {
        const QString files = FilesSection(g == 0 ? kEmfPattern : kWmfPattern);
        CMediaGroup& group = *m_groups[g];
        const int count = StoredCount(ini, files);
        for (int k = 0; k < count; ++k) {
            const QString name = ini.GetString(files, Key("F", k));
            if (name.isEmpty() || group.FindByName(name)) continue;
            std::unique_ptr<CMediaItem> item = CreateItem(name, 0);
            if (!item) return;
            LoadEntry(*group.Append(std::move(item)));
        }
    }
}

void CMetafileSet::SaveIni(ProfileFile& ini) const {
    for (size_t g = 0; g < m_groups.size() && g < 2; ++g) {
        const QString files = FilesSection(g == 0 ? kEmfPattern : kWmfPattern);
        std::vector<const CMediaItem*> items;
        for (const CMediaItem* item : m_groups[g]->Items())
            if (item->Stored()) items.push_back(item);
        RemoveStaleFileKeys(ini, files, int(items.size()), false);
        ini.WriteString(files, QStringLiteral("Count"), QString::number(items.size()));
        for (size_t k = 0; k < items.size(); ++k)
            ini.WriteString(files, Key("F", int(k)), items[k]->Name());
    }
}

CMediaItem* CMetafileSet::Acquire(const QString& name, uint32_t) {
    if (m_groups.size() < 2) return nullptr;
    CMediaItem* item = nullptr;
    for (const auto& group : m_groups)
        if ((item = group->FindByName(name))) break;
    const bool made = !item;
    if (!item) {
        std::unique_ptr<CMediaItem> entry = CreateItem(name, 0);
        if (!entry) return nullptr;
        const bool enhanced = static_cast<CMetafileMedia*>(entry.get())->IsEnhanced();
        item = FileGroup(enhanced ? 0 : 1).Append(std::move(entry));
    }
    item->AddUse();
    LoadAcquired(*item, made);
    return item;
}

// ----- JPEG -----

int JpegQualityFor(double kilobytes) {
    // Size thresholds and the indexes into the quality table they give.
    static constexpr int kQuality[8] = {30, 40, 50, 60, 70, 80, 90, 100};
    static constexpr double kThresholds[3] = {10, 100, 1000};
    static constexpr int kIndexes[3] = {7, 4, 0};
    for (int i = 0; i < 3; ++i)
        if (kilobytes < kThresholds[i]) return kQuality[kIndexes[i]];
    return 0;
}

bool SaveBitmapAsJpeg(const QImage& image, const QString& path, int quality, QString* error) {
    if (image.isNull()) {
        if (error) *error = QStringLiteral("%1: no picture to write").arg(path);
        return false;
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(image)) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, writer.errorString());
        return false;
    }
    QString why;
    if (!AtomicSave(path, data, &why)) {
        if (error) *error = why.startsWith(path) ? why : QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}
