#pragma once
// Brings the Channel Base Server's events to the thread that owns the relay
// (the UI thread). The server raises them on a thread of its own; the relay's
// sink only posts a delivery, and EmulationTick is emitted on the owning
// thread, where the channel table may be read and the forms touched.
//
// Deliveries are coalesced: while one is waiting to be handled, further
// events add nothing, so a flood of events cannot pile up in the queue. A
// delivery that starts clears the wait first, so an event that arrives while
// EmulationTick is handled brings exactly one more.

#include <QObject>
#include <cstdint>

#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "suite/channelserver.h"

class CChannelEventRelay final : public QObject {
    Q_OBJECT

public:
    explicit CChannelEventRelay(QObject* parent = nullptr);
    // Unadvises; events the server raises meanwhile are dropped.
    ~CChannelEventRelay() override;

    // On the owning thread. Advises the sink on the event point of server
    // (which answers IConnectionPointContainer), unadvising a previous
    // connection first. E_POINTER for null, E_NOINTERFACE when the server
    // has no connection points, else the point's answer.
    HRESULT Advise(IUnknown* server);
    // On the owning thread. Afterwards no EmulationTick is emitted, also for
    // an event already waiting; S_OK when nothing was advised.
    HRESULT Unadvise();
    bool IsAdvised() const { return m_cookie != 0; }
    uint32_t Cookie() const { return m_cookie; }

    // The sink the server calls, for a source that raises events itself.
    IChannelValueEvents* Sink() const;

signals:
    // The server raised one or more ticks since the last delivery: read the
    // channel values now.
    void EmulationTick();
    // From the sink, on the server's thread; queued to Deliver.
    void TickPending(QPrivateSignal);

private:
    class CSink;

    void Deliver();

    ComPtr<CSink> m_sink;
    ComPtr<IConnectionPoint> m_point;
    uint32_t m_cookie = 0;
};
