#pragma once
// Implementation base of a COM-style object: a thread-safe reference count
// and QueryInterface over the interfaces the object derives from.
//
//   class CThing : public ComObject<IFirst, ISecond> { ... };
//   ComPtr<CThing> thing = MakeCom<CThing>(args...);
//
// The count starts at 1 and MakeCom takes that reference over, so a
// constructor may hand out `this` without the object dying under it.

#include <atomic>
#include <utility>

#include "platform/com/comptr.h"

template <class First, class... Rest>
class ComObject : public First, public Rest... {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        void* found = nullptr;
        if (iid == IUnknown::Iid()) {
            found = Identity();
        } else if (iid == First::Iid()) {
            found = static_cast<First*>(this);
        } else {
            [[maybe_unused]] const auto match = [&](void* p, const IID& id) {
                if (!found && iid == id) found = p;
            };
            (match(static_cast<Rest*>(this), Rest::Iid()), ...);
        }
        if (!found) found = QueryOther(iid);
        if (!found) return E_NOINTERFACE;
        AddRef();
        *out = found;
        return S_OK;
    }
    uint32_t AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override {
        const uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    // The one IUnknown of the object, the same through every interface.
    IUnknown* Identity() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

protected:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    ~ComObject() override = default;

    // Interfaces the object answers beyond its bases (one implemented by a
    // member, say). Returns the pointer without a reference, or null.
    virtual void* QueryOther(const IID&) { return nullptr; }

private:
    std::atomic<uint32_t> m_refs{1};
};

template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args) {
    return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}
