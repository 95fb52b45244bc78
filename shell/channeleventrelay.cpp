#include "shell/channeleventrelay.h"

#include <mutex>
#include <utility>

#include "platform/com/comobject.h"

// Outlives the relay while the server still holds it: the relay only
// observes through m_relay, which it clears under the lock before it goes.
class CChannelEventRelay::CSink final : public ComObject<IChannelValueEvents> {
public:
    explicit CSink(CChannelEventRelay* relay) : m_relay(relay) {}

    HRESULT OnEmulationTick(int32_t) override {
        std::lock_guard lock(m_mutex);
        if (!m_relay || !m_active || m_pending) return S_OK;
        m_pending = true;
        // Emitted under the lock, so the relay cannot go while it is posted;
        // the queued connection hands the call to the relay's thread.
        emit m_relay->TickPending(QPrivateSignal());
        return S_OK;
    }
    HRESULT OnServerEvent(int32_t, int32_t, int32_t, int32_t) override { return S_OK; }

    void SetActive(bool active) {
        std::lock_guard lock(m_mutex);
        m_active = active;
    }
    void Detach() {
        std::lock_guard lock(m_mutex);
        m_relay = nullptr;
        m_active = false;
    }
    // A delivery starts: later events post again. False when the relay is no
    // longer advised.
    bool BeginDelivery() {
        std::lock_guard lock(m_mutex);
        m_pending = false;
        return m_active;
    }

private:
    std::mutex m_mutex;
    CChannelEventRelay* m_relay;
    bool m_active = false;
    bool m_pending = false;
};

CChannelEventRelay::CChannelEventRelay(QObject* parent)
    : QObject(parent), m_sink(MakeCom<CSink>(this)) {
    connect(this, &CChannelEventRelay::TickPending, this, &CChannelEventRelay::Deliver,
            Qt::QueuedConnection);
}

CChannelEventRelay::~CChannelEventRelay() {
    // First no more posts, then the connection; a fire that copied the sink
    // list before the unadvise finds the sink detached.
    m_sink->Detach();
    Unadvise();
}

IChannelValueEvents* CChannelEventRelay::Sink() const {
    return m_sink.Get();
}

HRESULT CChannelEventRelay::Advise(IUnknown* server) {
    Unadvise();
    if (!server) return E_POINTER;
    ComPtr<IConnectionPointContainer> container =
        ComPtr<IUnknown>(server).As<IConnectionPointContainer>();
    if (!container) return E_NOINTERFACE;
    ComPtr<IConnectionPoint> point;
    HRESULT hr = container->FindConnectionPoint(IChannelValueEvents::Iid(), point.Put());
    if (FAILED(hr) || !point) return FAILED(hr) ? hr : E_FAIL;
    // Active before the advise: the first event may come before it returns.
    m_sink->SetActive(true);
    uint32_t cookie = 0;
    hr = point->Advise(m_sink->Identity(), &cookie);
    if (FAILED(hr) || cookie == 0) {
        m_sink->SetActive(false);
        return FAILED(hr) ? hr : E_FAIL;
    }
    m_point = std::move(point);
    m_cookie = cookie;
    return S_OK;
}

HRESULT CChannelEventRelay::Unadvise() {
    m_sink->SetActive(false);
    if (!m_point) return S_OK;
    ComPtr<IConnectionPoint> point = std::move(m_point);
    const uint32_t cookie = std::exchange(m_cookie, 0);
    // Releasing the point may release the server; that happens here, on the
    // owning thread, after the sink is off.
    return point->Unadvise(cookie);
}

void CChannelEventRelay::Deliver() {
    if (m_sink->BeginDelivery()) emit EmulationTick();
}
