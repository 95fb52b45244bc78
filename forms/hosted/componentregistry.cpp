/*
 * Builds a catalogue of component classes from the JSON metadata embedded in plugin files, and
 * loads a plugin only when one of its classes is first instantiated. Folder scans feed parsed
 * class records into a map keyed by class id; queries copy records out of it, and instance
 * creation goes from class id to file to a cached loader to the plugin's factory. One
 * non-recursive mutex guards the shared maps and flags, so it is released before any step that
 * locks again or runs plugin code. The process-wide registry scans its default folders once, at
 * the first query, so the application object must exist by then.
 */
#include "forms/hosted/componentregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPluginLoader>

#ifndef SKENVAR_INSTALLED_COMPONENTS
// A build may define its own path. A relative one is resolved against the executable's folder, an
// absolute one is used unchanged.
#define SKENVAR_INSTALLED_COMPONENTS "../lib/skenvar/components"
#endif

namespace {

// Properties carry their name under "name" and events under "signal", hence the key parameter.
// Entries without a dispid or a name are dropped, and a missing array gives an empty list.
std::vector<ComponentMember> Members(const QJsonValue& value, const char* nameKey) {
    std::vector<ComponentMember> out;
    for (const QJsonValue& v : value.toArray()) {
        const QJsonObject o = v.toObject();
        if (!o.contains(QStringLiteral("dispid"))) continue;
        ComponentMember m;
        m.dispid = int32_t(o.value(QStringLiteral("dispid")).toInt());
        m.name = o.value(QLatin1String(nameKey)).toString();
        m.persistent = o.value(QStringLiteral("persist")).toBool();
        if (!m.name.isEmpty()) out.push_back(std::move(m));
    }
    return out;
}

}  // namespace

bool ComponentClassInfo::HasCategory(const GUID& category) const {
    return std::find(categories.begin(), categories.end(), category) != categories.end();
}

// The pointer refers into this object's own vector, so a copy obtained from Find must outlive it.
const ComponentMember* ComponentClassInfo::PropertyById(int32_t dispid) const {
    for (const ComponentMember& m : properties)
        if (m.dispid == dispid) return &m;
    return nullptr;
}

const ComponentMember* ComponentClassInfo::PropertyByName(const QString& name) const {
    for (const ComponentMember& m : properties)
        if (m.name.compare(name, Qt::CaseInsensitive) == 0) return &m;
    return nullptr;
}

const ComponentMember* ComponentClassInfo::EventById(int32_t dispid) const {
    for (const ComponentMember& m : events)
        if (m.dispid == dispid) return &m;
    return nullptr;
}

CComponentRegistry::CComponentRegistry() = default;
CComponentRegistry::~CComponentRegistry() = default;

CComponentRegistry& CComponentRegistry::Process() {
    // The object is never deleted, so it remains usable while other statics are destroyed at exit.
    static CComponentRegistry* registry = [] {
        auto* r = new CComponentRegistry;
        r->m_isProcess = true;
        return r;
    }();
    return *registry;
}

// With the executable in /opt/x/bin and the default macro, this gives /opt/x/components and
// /opt/x/lib/skenvar/components.
QStringList CComponentRegistry::DefaultFolders() {
    const QString app =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (app.isEmpty()) return {};
    const QDir dir(app);
    return {QDir::cleanPath(dir.filePath(QStringLiteral("../components"))),
            QDir::cleanPath(dir.filePath(QStringLiteral(SKENVAR_INSTALLED_COMPONENTS)))};
}

// Does nothing for registries other than the process one, which hold only what ScanFolder is told
// to read. The lock ends before the scan because ScanFolder takes the same mutex.
void CComponentRegistry::EnsureDefaults() {
    if (!m_isProcess) return;
    {
        std::lock_guard lock(m_mutex);
        if (m_defaultsScanned) return;
        m_defaultsScanned = true;
    }
    for (const QString& folder : DefaultFolders()) ScanFolder(folder);
}

std::vector<ComponentClassInfo> CComponentRegistry::ParseMetadata(const QJsonObject& metaData,
                                                                  const QString& file) {
    std::vector<ComponentClassInfo> out;
    for (const QJsonValue& v : metaData.value(QStringLiteral("classes")).toArray()) {
        const QJsonObject o = v.toObject();
        const std::optional<GUID> clsid =
            GUID::FromString(o.value(QStringLiteral("classId")).toString());
        // A class without a valid, non-null id is dropped whole, while a malformed category below
        // costs only that category.
        if (!clsid || clsid->IsNull()) continue;
        ComponentClassInfo info;
        info.clsid = *clsid;
        info.userType = o.value(QStringLiteral("userType")).toString();
        for (const QJsonValue& c : o.value(QStringLiteral("categories")).toArray())
            if (const std::optional<GUID> cat = GUID::FromString(c.toString()))
                info.categories.push_back(*cat);
        info.properties = Members(o.value(QStringLiteral("properties")), "name");
        info.events = Members(o.value(QStringLiteral("events")), "signal");
        info.pluginFile = file;
        out.push_back(std::move(info));
    }
    return out;
}

int CComponentRegistry::ScanFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) return 0;
    {
        std::lock_guard lock(m_mutex);
        // Comparing canonical paths makes two spellings of a folder count as one. A repeated scan
        // returns 0, even if plugins were added since.
        if (m_scanned.contains(canonical)) return 0;
        m_scanned.append(canonical);
    }
    int added = 0;
    const QDir dir(canonical);
    // Sorting by name makes the outcome of duplicates repeatable: if a.so and b.so both list a
    // class, a.so keeps it and b.so adds nothing to the count.
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.so")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : files) {
        // Only what lies in the folder itself: a link out of it is not ours.
        const QString path = f.canonicalFilePath();
        if (path.isEmpty() || QFileInfo(path).absolutePath() != canonical) continue;
        // The metadata is read from the file; nothing of it runs.
        QPluginLoader probe(path);
        const QJsonObject meta = probe.metaData();
        if (meta.value(QStringLiteral("IID")).toString() !=
            QLatin1String(SKENVAR_COMPONENT_FACTORY_IID))
            continue;
        std::lock_guard lock(m_mutex);
        for (ComponentClassInfo& info :
             ParseMetadata(meta.value(QStringLiteral("MetaData")).toObject(), path)) {
            if (m_classes.count(info.clsid)) continue;
            m_classes.emplace(info.clsid, std::move(info));
            ++added;
        }
    }
    return added;
}

std::vector<ComponentClassInfo> CComponentRegistry::Classes() const {
    // A const query may trigger the first scan, which has to finish before the lock below is
    // taken.
    const_cast<CComponentRegistry*>(this)->EnsureDefaults();
    std::lock_guard lock(m_mutex);
    std::vector<ComponentClassInfo> out;
    for (const auto& [id, info] : m_classes) out.push_back(info);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.userType.localeAwareCompare(b.userType) < 0;
    });
    return out;
}

std::optional<ComponentClassInfo> CComponentRegistry::Find(const CLSID& clsid) const {
    const_cast<CComponentRegistry*>(this)->EnsureDefaults();
    std::lock_guard lock(m_mutex);
    const auto it = m_classes.find(clsid);
    if (it == m_classes.end()) return std::nullopt;
    return it->second;
}

HRESULT CComponentRegistry::CreateInstance(const CLSID& clsid, const IID& iid, void** out,
                                           QString* error) {
    if (!out) return E_POINTER;
    *out = nullptr;
    EnsureDefaults();
    QString file;
    QPluginLoader* loader = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_classes.find(clsid);
        if (it == m_classes.end()) {
            if (error)
                *error = QStringLiteral("%1 is not a registered component").arg(clsid.ToString());
            return REGDB_E_CLASSNOTREG;
        }
        file = it->second.pluginFile;
        // The loader is made on first use and its entry is not erased, so the raw pointer stays
        // valid after the lock is released.
        std::unique_ptr<QPluginLoader>& slot = m_loaders[file];
        if (!slot) slot = std::make_unique<QPluginLoader>(file);
        loader = slot.get();
    }
    // Loading runs the plugin's own code, which could call back into this registry; holding the
    // mutex here would then deadlock.
    QObject* instance = loader->instance();
    auto* factory = qobject_cast<IHostedComponentFactory*>(instance);
    // The cast gives null both when loading failed and when the root object lacks the factory
    // interface.
    if (!factory) {
        if (error)
            *error = loader->errorString().isEmpty()
                         ? QStringLiteral("%1 is not a component plugin").arg(file)
                         : loader->errorString();
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    const HRESULT hr = factory->CreateInstance(clsid, iid, out);
    if (FAILED(hr)) {
        *out = nullptr;
        if (error) *error = QStringLiteral("%1 did not make %2").arg(file, clsid.ToString());
    }
    return hr;
}
