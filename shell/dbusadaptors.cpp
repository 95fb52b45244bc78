/*
 * Puts four COM-style classes on D-Bus. Starting creates one instance of each from the registry,
 * wraps it in a QObject whose slots the bus exports, and claims the service name; stopping undoes
 * this. Most client calls go through a few shared templates, which turn bus types into records,
 * ask the wrapped class and turn the answer back. The HRESULT is the slot's return value and
 * travels beside the answer, so a failed call still fills its out arguments. The stream operators
 * and the type registration give Qt the wire form the slots rely on.
 */
#include "shell/dbusadaptors.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <algorithm>

using namespace servedbus;

// ----- record types -----

QDBusArgument& operator<<(QDBusArgument& a, const BusObject& v) {
    // The order and types of the fields make up the D-Bus signature, so a change has to be made in
    // operator>> as well, and in the clients. The same holds for the pairs below.
    a.beginStructure();
    a << v.name << v.number;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, BusObject& v) {
    a.beginStructure();
    a >> v.name >> v.number;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const BusChannel& v) {
    a.beginStructure();
    a << v.name << v.channel << v.flags << v.minimum << v.maximum;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, BusChannel& v) {
    a.beginStructure();
    a >> v.name >> v.channel >> v.flags >> v.minimum >> v.maximum;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const BusAttribute& v) {
    a.beginStructure();
    a << v.name << v.code;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, BusAttribute& v) {
    a.beginStructure();
    a >> v.name >> v.code;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const BusValue& v) {
    a.beginStructure();
    a << v.value << v.channel << v.attribute;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, BusValue& v) {
    a.beginStructure();
    a >> v.value >> v.channel >> v.attribute;
    a.endStructure();
    return a;
}

void RegisterBusTypes() {
    // A local static is initialised once, even with several threads, so later calls do nothing.
    // The element types come before their lists, because Qt derives a list's signature from that
    // of the registered element.
    static const bool done = [] {
        qDBusRegisterMetaType<BusObject>();
        qDBusRegisterMetaType<BusChannel>();
        qDBusRegisterMetaType<BusAttribute>();
        qDBusRegisterMetaType<BusValue>();
        qDBusRegisterMetaType<QList<BusObject>>();
        qDBusRegisterMetaType<QList<BusChannel>>();
        qDBusRegisterMetaType<QList<BusAttribute>>();
        qDBusRegisterMetaType<QList<BusValue>>();
        return true;
    }();
    (void)done;
}

BusObject ToBus(const ObjectRec& r) {
    return {RecordText(r.name), r.number};
}
// D-Bus has no single-precision type, so the limits travel as doubles. FromBus narrows them to
// float again, and a value that began as a float comes back unchanged.
BusChannel ToBus(const ObjChannelRec& r) {
    return {RecordText(r.name), r.channel, r.flags, double(r.minimum), double(r.maximum)};
}
BusAttribute ToBus(const AttributeRec& r) {
    return {RecordText(r.name), r.code};
}
ObjectRec FromBus(const BusObject& b) {
    ObjectRec r;
    SetRecordText(r.name, b.name);
    r.number = b.number;
    return r;
}
ObjChannelRec FromBus(const BusChannel& b) {
    ObjChannelRec r;
    SetRecordText(r.name, b.name);
    r.channel = b.channel;
    r.flags = b.flags;
    r.minimum = float(b.minimum);
    r.maximum = float(b.maximum);
    return r;
}
AttributeRec FromBus(const BusAttribute& b) {
    AttributeRec r;
    SetRecordText(r.name, b.name);
    r.code = b.code;
    return r;
}

namespace {

template <class Rec>
auto ToBusList(const std::vector<Rec>& records) {
    QList<decltype(ToBus(records.front()))> out;
    const size_t n = std::min(records.size(), size_t(kMaxRecords));
    out.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i) out.push_back(ToBus(records[i]));
    return out;
}

// A count a client gives, kept to the list limit.
size_t ClientCount(int count) {
    // A negative count becomes 0. Cast directly, -1 would turn into the largest size_t and ask for
    // a buffer of that size; the upper bound likewise limits what a client can make the service
    // allocate.
    return size_t(std::clamp(count, 0, kMaxRecords));
}

// The shapes of the served calls: each asks the class behind the object
// and hands the answer back in the bus's types, with the call's result.

// A number out.
template <class Call>
int NumberCall(int& out, Call&& call) {
    // Starts at 0, so a call that fails without writing n sends 0 rather than an undefined number.
    int32_t n = 0;
    const HRESULT hr = call(&n);
    out = n;
    return hr;
}

// A record out.
template <class Rec, class Bus, class Call>
int RecordOutCall(Bus& out, Call&& call) {
    Rec r;
    const HRESULT hr = call(&r);
    out = ToBus(r);
    return hr;
}

// A record in, the record as the class completed it out.
template <class Bus, class Call>
int RecordCall(const Bus& in, Bus& out, Call&& call) {
    // The type of the bus record picks the FromBus overload and with it the record type. The class
    // works on this copy in place; if it changes nothing, the client gets its own record back.
    auto r = FromBus(in);
    const HRESULT hr = call(&r);
    out = ToBus(r);
    return hr;
}

// A list out, cut to the list limit.
template <class Rec, class Out, class Call>
int ListCall(Out& out, Call&& call) {
    std::vector<Rec> list;
    const HRESULT hr = call(&list);
    out = ToBusList(list);
    return hr;
}

// Channel records into a buffer of the count the client gives.
template <class Call>
int ChannelRecordsCall(int count, QList<BusChannel>& out, Call&& call) {
    // The client's count fixes the size, and the buffer goes out whole. With a count of 10 and a
    // class that fills 4 entries and leaves the size alone, the client gets 10 entries, the last
    // six as the vector made them. GetChannelCount is the call for learning a fitting count.
    std::vector<ObjChannelRec> buffer(ClientCount(count));
    const HRESULT hr = call(buffer);
    out = ToBusList(buffer);
    return hr;
}

}  // namespace

// ----- BaseSkv -----

CBaseSkvBusObject::CBaseSkvBusObject(ComPtr<IChannelBase> base, QObject* parent)
    : QObject(parent), m_base(std::move(base)) {
    // The search is a second interface that the same object may offer. When it does not, m_lookup
    // stays null and FindChannels answers kServedNothing.
    if (m_base) m_lookup = m_base.As<IChannelLookup>();
}

int CBaseSkvBusObject::GetState(int& state) {
    // The slots use m_base without a check, so they need a class behind them; Start builds this
    // object only after CreateInstance has succeeded.
    return NumberCall(state, [&](int32_t* n) { return m_base->GetState(n); });
}

int CBaseSkvBusObject::GetObjectRecord(int objectNumber, BusObject& object) {
    return RecordOutCall<ObjectRec>(
        object, [&](ObjectRec* r) { return m_base->GetObjectRecord(objectNumber, r); });
}

int CBaseSkvBusObject::GetChannelCount(int objectNumber, int& count) {
    return NumberCall(count, [&](int32_t* n) { return m_base->GetChannelCount(objectNumber, n); });
}

int CBaseSkvBusObject::GetChannelRecords(int objectNumber, int count, QList<BusChannel>& channels) {
    return ChannelRecordsCall(count, channels, [&](std::vector<ObjChannelRec>& buffer) {
        return m_base->GetChannelRecords(objectNumber, buffer);
    });
}

int CBaseSkvBusObject::GetObjects(QList<BusObject>& objects) {
    return ListCall<ObjectRec>(objects, [&](auto* list) { return m_base->GetObjects(list); });
}

int CBaseSkvBusObject::GetObjectChannels(const BusObject& object, QList<BusChannel>& channels) {
    return ListCall<ObjChannelRec>(
        channels, [&](auto* list) { return m_base->GetObjectChannels(FromBus(object), list); });
}

int CBaseSkvBusObject::GetAttributes(int reserved, const BusChannel& channel,
                                     QList<BusAttribute>& attributes) {
    return ListCall<AttributeRec>(attributes, [&](auto* list) {
        return m_base->GetAttributes(reserved, FromBus(channel), list);
    });
}

int CBaseSkvBusObject::GetObjectName(const BusObject& object, BusObject& named) {
    // The number chooses the object and the name comes back in the same record, the way
    // BindingObjectName in shell/ctltable.cpp asks for it.
    return RecordCall(object, named, [&](ObjectRec* r) { return m_base->GetObjectName(r); });
}

int CBaseSkvBusObject::GetChannelById(const BusChannel& channel, BusChannel& found) {
    return RecordCall(channel, found, [&](ObjChannelRec* r) { return m_base->GetChannelById(r); });
}

int CBaseSkvBusObject::GetAttributeName(const BusAttribute& attribute, BusAttribute& named) {
    return RecordCall(attribute, named,
                      [&](AttributeRec* r) { return m_base->GetAttributeName(r); });
}

int CBaseSkvBusObject::FindChannels(const QString& text, int objectNumber,
                                    QList<BusChannel>& channels) {
    if (!m_lookup) return kServedNothing;
    return ListCall<ObjChannelRec>(
        channels, [&](auto* list) { return m_lookup->FindChannels(text, objectNumber, list); });
}

// ----- GrChBrowser -----

CGrChBrowserBusObject::CGrChBrowserBusObject(ComPtr<IGrChBrowser> browser, QObject* parent)
    : QObject(parent), m_browser(std::move(browser)) {
    if (m_browser) m_lookup = m_browser.As<IChannelLookup>();
}

int CGrChBrowserBusObject::GetState(int& state) {
    return NumberCall(state, [&](int32_t* n) { return m_browser->GetState(n); });
}

int CGrChBrowserBusObject::GetObjects(QList<BusObject>& objects) {
    return ListCall<ObjectRec>(objects, [&](auto* list) { return m_browser->GetObjects(list); });
}

// Unlike the BaseSkv slot of the same name, this takes the object's name instead of its record, so
// a client needs no object number.
int CGrChBrowserBusObject::GetObjectChannels(const QString& name, QList<BusChannel>& channels) {
    return ListCall<ObjChannelRec>(
        channels, [&](auto* list) { return m_browser->GetObjectChannels(name, list); });
}

int CGrChBrowserBusObject::GetAttributes(int reserved, const BusChannel& channel,
                                         QList<BusAttribute>& attributes) {
    return ListCall<AttributeRec>(attributes, [&](auto* list) {
        return m_browser->GetAttributes(reserved, FromBus(channel), list);
    });
}

int CGrChBrowserBusObject::GetChannelById(const BusChannel& channel, BusChannel& found) {
    return RecordCall(channel, found,
                      [&](ObjChannelRec* r) { return m_browser->GetChannelById(r); });
}

int CGrChBrowserBusObject::GetAttributeName(const BusAttribute& attribute, BusAttribute& named) {
    return RecordCall(attribute, named,
                      [&](AttributeRec* r) { return m_browser->GetAttributeName(r); });
}

int CGrChBrowserBusObject::GetObjectName(const BusObject& object, BusObject& named) {
    return RecordCall(object, named, [&](ObjectRec* r) { return m_browser->GetObjectName(r); });
}

int CGrChBrowserBusObject::GetObjectRecord(int objectNumber, BusObject& object) {
    return RecordOutCall<ObjectRec>(
        object, [&](ObjectRec* r) { return m_browser->GetObjectRecord(objectNumber, r); });
}

int CGrChBrowserBusObject::GetChannelCount(int reserved, int& count) {
    return NumberCall(count, [&](int32_t* n) { return m_browser->GetChannelCount(reserved, n); });
}

int CGrChBrowserBusObject::GetChannelRecords(int reserved, int count, QList<BusChannel>& channels) {
    return ChannelRecordsCall(count, channels, [&](std::vector<ObjChannelRec>& buffer) {
        return m_browser->GetChannelRecords(reserved, buffer);
    });
}

int CGrChBrowserBusObject::FindChannels(const QString& text, int objectNumber,
                                        QList<BusChannel>& channels) {
    if (!m_lookup) return kServedNothing;
    return ListCall<ObjChannelRec>(
        channels, [&](auto* list) { return m_lookup->FindChannels(text, objectNumber, list); });
}

// ----- DataLink and OcxBinds -----

CDataLinkBusObject::CDataLinkBusObject(ComPtr<IDataLink> link, QObject* parent)
    : QObject(parent), m_link(std::move(link)) {}

int CDataLinkBusObject::ForwardChannelValues(const QList<BusValue>& values) {
    std::vector<DataLinkValueRec> records;
    records.reserve(size_t(values.size()));
    // The record has a fourth field that BusValue does not carry; it is sent as 0.
    for (const BusValue& v : values) records.push_back({v.value, v.channel, v.attribute, 0});
    // An empty list goes on as count 0 with a null pointer, since data() of an empty vector need
    // not be null. The records live until the call returns.
    return m_link->ForwardChannelValues(uint32_t(records.size()),
                                        records.empty() ? nullptr : records.data());
}

COcxBindsBusObject::COcxBindsBusObject(ComPtr<IOcxBinds> binds, QObject* parent)
    : QObject(parent), m_binds(std::move(binds)) {}

int COcxBindsBusObject::Bind() {
    return m_binds->Bind();
}
int COcxBindsBusObject::Unbind() {
    return m_binds->Unbind();
}
int COcxBindsBusObject::Refresh() {
    return m_binds->Refresh();
}
int COcxBindsBusObject::Apply() {
    return m_binds->Apply();
}
int COcxBindsBusObject::Reset() {
    return m_binds->Reset();
}

// ----- the service -----

CServedBus::CServedBus(QObject* parent) : QObject(parent) {}

CServedBus::~CServedBus() {
    Stop();
}

bool CServedBus::Start(const ClassRegistry& registry, QDBusConnection connection, QString* error) {
    Stop();
    // Undoes a partial start. Stop() could not do it, because it goes by m_connection, which is
    // filled only after everything has succeeded. The paths are taken off before the objects are
    // deleted.
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        for (const QString& path : {kBaseSkvPath, kGrChBrowserPath, kDataLinkPath, kOcxBindsPath})
            connection.unregisterObject(path);
        m_objects.clear();
        return false;
    };
    if (!connection.isConnected()) return fail(QStringLiteral("no session bus"));
    // Has to come before the objects are registered, as Qt can serve slots with these records and
    // lists only when their types are known.
    RegisterBusTypes();

    ComPtr<IChannelBase> base;
    ComPtr<IGrChBrowser> browser;
    ComPtr<IDataLink> link;
    ComPtr<IOcxBinds> binds;
    // All four instances exist before anything is put on the bus; if one fails, the ComPtr
    // variables release the others on return.
    if (FAILED(registry.CreateInstance(BaseSkvClsid(), &base)) ||
        FAILED(registry.CreateInstance(GrChBrowserClsid(), &browser)) ||
        FAILED(registry.CreateInstance(DataLinkClsid(), &link)) ||
        FAILED(registry.CreateInstance(OcxBindsClsid(), &binds)))
        return fail(QStringLiteral("the served classes are not registered"));

    const auto add = [&](const QString& path, std::unique_ptr<QObject> object) {
        const bool ok =
            connection.registerObject(path, object.get(), QDBusConnection::ExportAllSlots);
        // Kept even when the registration failed: registerObject() does not take ownership, and
        // fail() clears the list.
        m_objects.push_back(std::move(object));
        return ok;
    };
    if (!add(kBaseSkvPath, std::make_unique<CBaseSkvBusObject>(base)) ||
        !add(kGrChBrowserPath, std::make_unique<CGrChBrowserBusObject>(browser)) ||
        !add(kDataLinkPath, std::make_unique<CDataLinkBusObject>(link)) ||
        !add(kOcxBindsPath, std::make_unique<COcxBindsBusObject>(binds)))
        return fail(QStringLiteral("an object path is taken"));
    // The name is claimed last, so that a client that sees it finds all four paths in place.
    if (!connection.registerService(kService))
        return fail(QStringLiteral("the name %1 is taken").arg(kService));
    // A filled m_connection tells Stop() that a name and paths have to be given back.
    m_connection = connection;
    return true;
}

// Gives up the name first, then the paths, then the objects behind them, so no new client finds a
// service that is half gone. A second call, or one without a Start, finds m_connection empty and
// just clears an empty list.
void CServedBus::Stop() {
    if (m_connection) {
        m_connection->unregisterService(kService);
        for (const QString& path : {kBaseSkvPath, kGrChBrowserPath, kDataLinkPath, kOcxBindsPath})
            m_connection->unregisterObject(path);
        m_connection.reset();
    }
    m_objects.clear();
}
