#pragma once
// Outgoing interfaces: an object that raises events keeps one connection
// point per event interface; clients advise a sink on it and get a cookie
// back for the unadvise.
//
// A point may be fired from any thread while others advise and unadvise:
// the sinks are copied under the lock and called outside it, so a sink may
// advise or unadvise (itself, too) from within a call. A fire that has
// already copied the list may still call a sink once after its Unadvise has
// returned; the copy keeps that sink alive for the call.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/com/comptr.h"

class IConnectionPointContainer;

class IConnectionPoint : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
        return id;
    }

    virtual HRESULT GetConnectionInterface(IID* out) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
    // The sink is asked for the event interface and held until Unadvise;
    // CONNECT_E_CANNOTCONNECT when it does not answer it. Cookies are never 0.
    virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie that is not advised.
    virtual HRESULT Unadvise(uint32_t cookie) = 0;
};

class IConnectionPointContainer : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
        return id;
    }

    // CONNECT_E_NOCONNECTION when the object raises no such events.
    virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) = 0;
};

// The connection point for event interface Sink, a member of the object that
// raises the events; it shares that object's reference count.
template <class Sink>
class CConnectionPoint final : public IConnectionPoint {
public:
    // Bounds the sink list against a client that advises in a loop.
    static constexpr size_t kMaxConnections = 1024;

    explicit CConnectionPoint(IConnectionPointContainer& container) : m_container(container) {}
    CConnectionPoint(const CConnectionPoint&) = delete;
    CConnectionPoint& operator=(const CConnectionPoint&) = delete;
    ~CConnectionPoint() override { UnadviseAll(); }

    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IUnknown::Iid() && iid != IConnectionPoint::Iid()) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IConnectionPoint*>(this);
        return S_OK;
    }
    uint32_t AddRef() override { return m_container.AddRef(); }
    uint32_t Release() override { return m_container.Release(); }

    HRESULT GetConnectionInterface(IID* out) override {
        if (!out) return E_POINTER;
        *out = Sink::Iid();
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override {
        if (!out) return E_POINTER;
        m_container.AddRef();
        *out = &m_container;
        return S_OK;
    }

    HRESULT Advise(IUnknown* sink, uint32_t* cookie) override {
        if (!cookie) return E_POINTER;
        *cookie = 0;
        if (!sink) return E_POINTER;
        ComPtr<Sink> events = ComPtr<IUnknown>(sink).template As<Sink>();
        if (!events) return CONNECT_E_CANNOTCONNECT;
        std::lock_guard lock(m_mutex);
        if (m_sinks.size() >= kMaxConnections) return CONNECT_E_ADVISELIMIT;
        uint32_t id = m_nextCookie;
        while (id == 0 || Contains(id)) ++id;
        m_nextCookie = id + 1;
        m_sinks.emplace_back(id, std::move(events));
        *cookie = id;
        return S_OK;
    }

    HRESULT Unadvise(uint32_t cookie) override {
        ComPtr<Sink> released;  // let go outside the lock
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
                if (it->first == cookie) {
                    released = std::move(it->second);
                    m_sinks.erase(it);
                    return S_OK;
                }
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

    // Calls call(Sink&) for every sink advised when the fire began.
    template <class Call>
    void Fire(Call&& call) const {
        const std::vector<ComPtr<Sink>> sinks = Sinks();
        for (const ComPtr<Sink>& sink : sinks) call(*sink);
    }

    std::vector<ComPtr<Sink>> Sinks() const {
        std::lock_guard lock(m_mutex);
        std::vector<ComPtr<Sink>> sinks;
        sinks.reserve(m_sinks.size());
        for (const auto& entry : m_sinks) sinks.push_back(entry.second);
        return sinks;
    }

    size_t ConnectionCount() const {
        std::lock_guard lock(m_mutex);
        return m_sinks.size();
    }

    // Drops every sink, as the owner does when it shuts down.
    void UnadviseAll() {
        std::vector<std::pair<uint32_t, ComPtr<Sink>>> released;
        {
            std::lock_guard lock(m_mutex);
            released.swap(m_sinks);
        }
    }

private:
    bool Contains(uint32_t cookie) const {
        for (const auto& entry : m_sinks)
            if (entry.first == cookie) return true;
        return false;
    }

    IConnectionPointContainer& m_container;
    mutable std::mutex m_mutex;
    std::vector<std::pair<uint32_t, ComPtr<Sink>>> m_sinks;
    uint32_t m_nextCookie = 1;
};
