#pragma once
// Class ids mapped to factories, in place of the system's class
// registration: every in-process class is created through it.

#include <functional>
#include <map>
#include <mutex>

#include "platform/com/comobject.h"

// Creates one object and answers iid on it, as CreateInstance does.
using ClassFactory = std::function<HRESULT(const IID& iid, void** out)>;

class ClassRegistry {
public:
    // The registry of the process. Classes are registered by functions that
    // the application calls at start-up, never by static initialisers.
    static ClassRegistry& Process();

    // False when the class is already registered or the factory is empty.
    bool Register(const CLSID& clsid, ClassFactory factory);
    bool Unregister(const CLSID& clsid);
    bool IsRegistered(const CLSID& clsid) const;

    // E_POINTER for a null out, REGDB_E_CLASSNOTREG for an unknown class,
    // otherwise the factory's result (E_NOINTERFACE when the object does not
    // answer iid). *out is null on every failure.
    HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** out) const;

    template <class I>
    HRESULT CreateInstance(const CLSID& clsid, ComPtr<I>* out) const {
        if (!out) return E_POINTER;
        out->Reset();
        void* raw = nullptr;
        const HRESULT hr = CreateInstance(clsid, I::Iid(), &raw);
        if (SUCCEEDED(hr) && raw) *out = ComPtr<I>::Adopt(static_cast<I*>(raw));
        return hr;
    }

    // A factory that makes a new T (a ComObject) for every call.
    template <class T>
    static ClassFactory FactoryOf() {
        return [](const IID& iid, void** out) -> HRESULT {
            ComPtr<T> object = MakeCom<T>();
            return object->QueryInterface(iid, out);
        };
    }

private:
    mutable std::mutex m_mutex;
    std::map<CLSID, ClassFactory> m_classes;
};
