/*
 * Reaches a control's Qt properties and signals through the dispatch ids of its class metadata.
 * The driver turns an id into a listed name and looks that name up in the object's meta-object on
 * each access. The relay resolves names once, in Connect, and records a route per connection; when
 * a signal arrives, OnSignal finds the routes by sender and signal index and passes their ids to
 * the event or change callback.
 */
#include "forms/hosted/dispatchdriver.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace {

QMetaProperty FindProperty(const QObject* object, const QString& name) {
    if (!object) return {};
    const QMetaObject* meta = object->metaObject();
    // Runs over inherited properties too, base classes first. A null object gives an invalid
    // QMetaProperty, which callers treat as a missing member.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (QString::fromLatin1(p.name()).compare(name, Qt::CaseInsensitive) == 0) return p;
    }
    return {};
}

int FindSignal(const QObject* object, const QString& name) {
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        // Unlike property names, signal names must match in case. Of several overloads the first
        // by index is taken.
        if (m.methodType() == QMetaMethod::Signal && QString::fromLatin1(m.name()) == name)
            return i;
    }
    return -1;
}

}  // namespace

void CDispatchDriver::Attach(QObject* object, const ComponentClassInfo& info) {
    // Held through a QPointer, which becomes null when the control's object is destroyed; later
    // property calls then answer DISP_E_MEMBERNOTFOUND.
    m_object = object;
    m_properties = info.properties;
}

void CDispatchDriver::Release() {
    m_object.clear();
    m_properties.clear();
}

HRESULT CDispatchDriver::GetProperty(int32_t dispid, QVariant* out) const {
    if (!out) return E_POINTER;
    *out = QVariant();
    for (const ComponentMember& m : m_properties) {
        if (m.dispid != dispid) continue;
        const QMetaProperty p = FindProperty(m_object.data(), m.name);
        if (!p.isValid() || !p.isReadable()) return DISP_E_MEMBERNOTFOUND;
        *out = p.read(m_object.data());
        // A read that yields an invalid QVariant counts as a missing member, so S_OK comes only
        // with a usable value.
        return out->isValid() ? S_OK : DISP_E_MEMBERNOTFOUND;
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT CDispatchDriver::PutProperty(int32_t dispid, const QVariant& value) {
    for (const ComponentMember& m : m_properties) {
        if (m.dispid != dispid) continue;
        const QMetaProperty p = FindProperty(m_object.data(), m.name);
        if (!p.isValid() || !p.isWritable()) return DISP_E_MEMBERNOTFOUND;
        QVariant converted = value;
        // Converts a copy to the property's own type first: the text "12" becomes 12 for an int
        // property, while "abc" is refused before the object is touched.
        if (!converted.convert(p.metaType())) return DISP_E_TYPEMISMATCH;
        return p.write(m_object.data(), converted) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    return DISP_E_MEMBERNOTFOUND;
}

std::optional<int32_t> CDispatchDriver::IdOfName(const QString& name) const {
    for (const ComponentMember& m : m_properties)
        if (m.name.compare(name, Qt::CaseInsensitive) == 0) return m.dispid;
    return std::nullopt;
}

// ----- CEventRelay -----

CEventRelay::~CEventRelay() {
    Disconnect();
}

void CEventRelay::Connect(QObject* object, const ComponentClassInfo& info, Sink events,
                          Sink changes) {
    // Comes before the null check, so connecting to a null object just ends the earlier
    // connections.
    Disconnect();
    if (!object) return;
    m_events = std::move(events);
    m_changes = std::move(changes);
    // The slot takes no arguments, which lets it be connected to signals of whatever signature.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("OnSignal()"));
    const auto route = [&](int signal, int32_t dispid, bool isEvent) {
        if (signal < 0) return;
        const QMetaObject::Connection c =
            QObject::connect(object, object->metaObject()->method(signal), this, slot);
        if (!c) return;
        m_connections.push_back(c);
        m_routes.push_back({object, signal, dispid, isEvent});
    };
    for (const ComponentMember& e : info.events) route(FindSignal(object, e.name), e.dispid, true);
    for (const ComponentMember& p : info.properties) {
        const QMetaProperty property = FindProperty(object, p.name);
        // notifySignalIndex is a method index, the same numbering as FindSignal and
        // senderSignalIndex use, so the routes can be compared directly.
        if (property.isValid() && property.hasNotifySignal())
            route(property.notifySignalIndex(), p.dispid, false);
    }
}

void CEventRelay::Disconnect() {
    for (const QMetaObject::Connection& c : m_connections) QObject::disconnect(c);
    m_connections.clear();
    m_routes.clear();
    m_events = nullptr;
    m_changes = nullptr;
}

void CEventRelay::OnSignal() {
    // sender() and senderSignalIndex() hold only while the slot runs for a signal, so both are
    // read before a callback is entered.
    QObject* from = sender();
    const int signal = senderSignalIndex();
    // Copies: a sink may disconnect the relay.
    const std::vector<Route> routes = m_routes;
    const Sink events = m_events;
    const Sink changes = m_changes;
    for (const Route& r : routes) {
        if (r.object != from || r.signal != signal) continue;
        if (r.isEvent && events) events(r.dispid);
        if (!r.isEvent && changes) changes(r.dispid);
    }
}
