#pragma once
// A hosted control's properties and events by dispatch id: the ids its
// plugin's metadata gives, mapped onto the Q_PROPERTYs and signals of the
// control's object. Events and property-change notices are relayed to
// callbacks with their ids.

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "forms/hosted/componentregistry.h"

class CDispatchDriver {
public:
    CDispatchDriver() = default;
    CDispatchDriver(const CDispatchDriver&) = delete;
    CDispatchDriver& operator=(const CDispatchDriver&) = delete;

    void Attach(QObject* object, const ComponentClassInfo& info);
    void Release();
    bool IsAttached() const { return !m_object.isNull(); }

    // DISP_E_MEMBERNOTFOUND for an id the class does not list or its object
    // does not have; DISP_E_TYPEMISMATCH when the value does not convert.
    HRESULT GetProperty(int32_t dispid, QVariant* out) const;
    HRESULT PutProperty(int32_t dispid, const QVariant& value);
    // The id of a property name (case-insensitive), as GetIDsOfNames gives it.
    std::optional<int32_t> IdOfName(const QString& name) const;
    const std::vector<ComponentMember>& Properties() const { return m_properties; }

private:
    QPointer<QObject> m_object;
    std::vector<ComponentMember> m_properties;
};

// The signals of a control's events and the notify signals of its listed
// properties, relayed with their dispatch ids while connected.
class CEventRelay : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(int32_t dispid)>;

    CEventRelay() = default;
    ~CEventRelay() override;
    // The events that the object does not have are left out.
    void Connect(QObject* object, const ComponentClassInfo& info, Sink events, Sink changes);
    void Disconnect();
    bool IsConnected() const { return !m_connections.empty(); }
    // How many events and notices are relayed, for the tests.
    size_t ConnectionCount() const { return m_connections.size(); }

private slots:
    void OnSignal();

private:
    struct Route {
        QObject* object = nullptr;
        int signal = -1;
        int32_t dispid = 0;
        bool isEvent = true;
    };
    std::vector<QMetaObject::Connection> m_connections;
    std::vector<Route> m_routes;
    Sink m_events;
    Sink m_changes;
};
