/*
 * Keeps a table from class ids to factories behind one mutex and creates objects through it. Every
 * access to the table takes the lock, while the factories themselves run outside it.
 */
#include "platform/com/classregistry.h"

#include <new>

ClassRegistry& ClassRegistry::Process() {
    static ClassRegistry registry;
    return registry;
}

bool ClassRegistry::Register(const CLSID& clsid, ClassFactory factory) {
    if (!factory) return false;
    std::lock_guard lock(m_mutex);
    // emplace leaves an existing entry alone, so the first registration wins.
    return m_classes.emplace(clsid, std::move(factory)).second;
}

bool ClassRegistry::Unregister(const CLSID& clsid) {
    std::lock_guard lock(m_mutex);
    return m_classes.erase(clsid) != 0;
}

bool ClassRegistry::IsRegistered(const CLSID& clsid) const {
    std::lock_guard lock(m_mutex);
    return m_classes.contains(clsid);
}

HRESULT ClassRegistry::CreateInstance(const CLSID& clsid, const IID& iid, void** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    ClassFactory factory;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_classes.find(clsid);
        if (it == m_classes.end()) return REGDB_E_CLASSNOTREG;
        // A copy, because another thread may unregister the class once the lock is released.
        factory = it->second;
    }
    // The factory runs without the lock: a constructor may create further
    // classes through the registry.
    HRESULT hr;
    try {
        hr = factory(iid, out);
    } catch (const std::bad_alloc&) {
        // Only a failed allocation becomes a result code; other exceptions pass through.
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) *out = nullptr;
    return hr;
}
