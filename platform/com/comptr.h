#pragma once
// Owning pointer to a COM-style interface: one reference while it holds one.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/com/unknown.h"

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Shares p: takes a reference of its own.
    explicit ComPtr(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> ComPtr(const ComPtr<U>& other)
        : ComPtr(static_cast<T*>(other.Get())) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Takes over a reference the caller already owns (a fresh object, an
    // out-parameter filled by QueryInterface).
    static ComPtr Adopt(T* p) {
        ComPtr result;
        result.m_p = p;
        return result;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    void Reset() {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    // Gives the reference to the caller.
    [[nodiscard]] T* Detach() { return std::exchange(m_p, nullptr); }
    // For an out-parameter of type T**: releases what is held first.
    T** Put() {
        Reset();
        return &m_p;
    }
    void Swap(ComPtr& other) noexcept { std::swap(m_p, other.m_p); }

    // QueryInterface for U; null when the object does not answer it.
    template <class U>
    ComPtr<U> As() const {
        ComPtr<U> result;
        As(&result);
        return result;
    }
    template <class U>
    HRESULT As(ComPtr<U>* out) const {
        if (!out) return E_POINTER;
        out->Reset();
        if (!m_p) return E_POINTER;
        void* raw = nullptr;
        const HRESULT hr = m_p->QueryInterface(U::Iid(), &raw);
        if (SUCCEEDED(hr) && raw) *out = ComPtr<U>::Adopt(static_cast<U*>(raw));
        return hr;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

// Whether two interface pointers belong to one object (same IUnknown).
template <class A, class B>
bool IsSameObject(A* a, B* b) {
    if (!a || !b) return a == nullptr && b == nullptr;
    return ComPtr<A>(a).template As<IUnknown>() == ComPtr<B>(b).template As<IUnknown>();
}
