#pragma once
// The hosted components the editor may create: the plugins found in the
// program's own plugin folder (beside the build in development, under the
// installed library folder otherwise), listed from their metadata without
// loading them. A class id read from a file only ever selects among these;
// no library that a file names is loaded.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "forms/hosted/hostedcomponent.h"
#include "platform/com/comptr.h"

class QPluginLoader;

// A property or event of a class by its dispatch id.
struct ComponentMember {
    int32_t dispid = 0;
    QString name;             // the Q_PROPERTY, or the signal's name
    bool persistent = false;  // properties kept in the control's state
};

struct ComponentClassInfo {
    CLSID clsid;
    QString userType;
    std::vector<GUID> categories;
    std::vector<ComponentMember> properties;
    std::vector<ComponentMember> events;
    QString pluginFile;

    bool HasCategory(const GUID& category) const;
    const ComponentMember* PropertyById(int32_t dispid) const;
    // Case-insensitive, as names are looked up by the container.
    const ComponentMember* PropertyByName(const QString& name) const;
    const ComponentMember* EventById(int32_t dispid) const;
};

class CComponentRegistry {
public:
    CComponentRegistry();
    ~CComponentRegistry();
    CComponentRegistry(const CComponentRegistry&) = delete;
    CComponentRegistry& operator=(const CComponentRegistry&) = delete;

    // The registry of the process; the program's own folders are scanned the
    // first time it is asked.
    static CComponentRegistry& Process();

    // The folders the program looks in: its own "components" folder beside
    // the build, and the installed one.
    static QStringList DefaultFolders();

    // Lists the plugins of one folder (not its subfolders); a class listed
    // before keeps its first plugin. The number of classes added.
    int ScanFolder(const QString& folder);

    std::vector<ComponentClassInfo> Classes() const;
    std::optional<ComponentClassInfo> Find(const CLSID& clsid) const;
    bool IsRegistered(const CLSID& clsid) const { return Find(clsid).has_value(); }

    // A new control of a listed class; REGDB_E_CLASSNOTREG for a class that
    // is not listed, CLASS_E_CLASSNOTAVAILABLE when its plugin cannot be
    // loaded (*error says why).
    HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** out,
                           QString* error = nullptr);
    template <class I>
    HRESULT CreateInstance(const CLSID& clsid, ComPtr<I>* out, QString* error = nullptr) {
        if (!out) return E_POINTER;
        out->Reset();
        void* raw = nullptr;
        const HRESULT hr = CreateInstance(clsid, I::Iid(), &raw, error);
        if (SUCCEEDED(hr) && raw) *out = ComPtr<I>::Adopt(static_cast<I*>(raw));
        return hr;
    }

    // The classes of a plugin's metadata (its "MetaData" object); empty when
    // it names none. Exposed for the tests of the metadata's form.
    static std::vector<ComponentClassInfo> ParseMetadata(const QJsonObject& metaData,
                                                         const QString& file);

private:
    void EnsureDefaults();

    mutable std::mutex m_mutex;
    bool m_defaultsScanned = false;
    bool m_isProcess = false;
    QStringList m_scanned;
    std::map<CLSID, ComponentClassInfo> m_classes;
    // Loaded plugins stay loaded: their controls may outlive any form.
    std::map<QString, std::unique_ptr<QPluginLoader>> m_loaders;
};
