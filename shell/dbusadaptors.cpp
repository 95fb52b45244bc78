#include "shell/dbusadaptors.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <algorithm>

using namespace servedbus;

// ----- record types -----

QDBusArgument& operator<<(QDBusArgument& a, const BusObject& v) {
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
    return size_t(std::clamp(count, 0, kMaxRecords));
}

}  // namespace

// ----- BaseSkv -----

CBaseSkvBusObject::CBaseSkvBusObject(ComPtr<IChannelBase> base, QObject* parent)
    : QObject(parent), m_base(std::move(base)) {
    if (m_base) m_lookup = m_base.As<IChannelLookup>();
}

int CBaseSkvBusObject::GetState(int& state) {
    int32_t s = 0;
    const HRESULT hr = m_base->GetState(&s);
    state = s;
    return hr;
}

int CBaseSkvBusObject::GetObjectRecord(int objectNumber, BusObject& object) {
    ObjectRec r;
    const HRESULT hr = m_base->GetObjectRecord(objectNumber, &r);
    object = ToBus(r);
    return hr;
}

int CBaseSkvBusObject::GetChannelCount(int objectNumber, int& count) {
    int32_t n = 0;
    const HRESULT hr = m_base->GetChannelCount(objectNumber, &n);
    count = n;
    return hr;
}

int CBaseSkvBusObject::GetChannelRecords(int objectNumber, int count, QList<BusChannel>& channels) {
    std::vector<ObjChannelRec> buffer(ClientCount(count));
    const HRESULT hr = m_base->GetChannelRecords(objectNumber, buffer);
    channels = ToBusList(buffer);
    return hr;
}

int CBaseSkvBusObject::GetObjects(QList<BusObject>& objects) {
    std::vector<ObjectRec> list;
    const HRESULT hr = m_base->GetObjects(&list);
    objects = ToBusList(list);
    return hr;
}

int CBaseSkvBusObject::GetObjectChannels(const BusObject& object, QList<BusChannel>& channels) {
    std::vector<ObjChannelRec> list;
    const HRESULT hr = m_base->GetObjectChannels(FromBus(object), &list);
    channels = ToBusList(list);
    return hr;
}

int CBaseSkvBusObject::GetAttributes(int reserved, const BusChannel& channel,
                                     QList<BusAttribute>& attributes) {
    std::vector<AttributeRec> list;
    const HRESULT hr = m_base->GetAttributes(reserved, FromBus(channel), &list);
    attributes = ToBusList(list);
    return hr;
}

int CBaseSkvBusObject::GetObjectName(const BusObject& object, BusObject& named) {
    ObjectRec r = FromBus(object);
    const HRESULT hr = m_base->GetObjectName(&r);
    named = ToBus(r);
    return hr;
}

int CBaseSkvBusObject::GetChannelById(const BusChannel& channel, BusChannel& found) {
    ObjChannelRec r = FromBus(channel);
    const HRESULT hr = m_base->GetChannelById(&r);
    found = ToBus(r);
    return hr;
}

int CBaseSkvBusObject::GetAttributeName(const BusAttribute& attribute, BusAttribute& named) {
    AttributeRec r = FromBus(attribute);
    const HRESULT hr = m_base->GetAttributeName(&r);
    named = ToBus(r);
    return hr;
}

int CBaseSkvBusObject::FindChannels(const QString& text, int objectNumber,
                                    QList<BusChannel>& channels) {
    if (!m_lookup) return kServedNothing;
    std::vector<ObjChannelRec> list;
    const HRESULT hr = m_lookup->FindChannels(text, objectNumber, &list);
    channels = ToBusList(list);
    return hr;
}

// ----- GrChBrowser -----

CGrChBrowserBusObject::CGrChBrowserBusObject(ComPtr<IGrChBrowser> browser, QObject* parent)
    : QObject(parent), m_browser(std::move(browser)) {
    if (m_browser) m_lookup = m_browser.As<IChannelLookup>();
}

int CGrChBrowserBusObject::GetState(int& state) {
    int32_t s = 0;
    const HRESULT hr = m_browser->GetState(&s);
    state = s;
    return hr;
}

int CGrChBrowserBusObject::GetObjects(QList<BusObject>& objects) {
    std::vector<ObjectRec> list;
    const HRESULT hr = m_browser->GetObjects(&list);
    objects = ToBusList(list);
    return hr;
}

int CGrChBrowserBusObject::GetObjectChannels(const QString& name, QList<BusChannel>& channels) {
    std::vector<ObjChannelRec> list;
    const HRESULT hr = m_browser->GetObjectChannels(name, &list);
    channels = ToBusList(list);
    return hr;
}

int CGrChBrowserBusObject::GetAttributes(int reserved, const BusChannel& channel,
                                         QList<BusAttribute>& attributes) {
    std::vector<AttributeRec> list;
    const HRESULT hr = m_browser->GetAttributes(reserved, FromBus(channel), &list);
    attributes = ToBusList(list);
    return hr;
}

int CGrChBrowserBusObject::GetChannelById(const BusChannel& channel, BusChannel& found) {
    ObjChannelRec r = FromBus(channel);
    const HRESULT hr = m_browser->GetChannelById(&r);
    found = ToBus(r);
    return hr;
}

int CGrChBrowserBusObject::GetAttributeName(const BusAttribute& attribute, BusAttribute& named) {
    AttributeRec r = FromBus(attribute);
    const HRESULT hr = m_browser->GetAttributeName(&r);
    named = ToBus(r);
    return hr;
}

int CGrChBrowserBusObject::GetObjectName(const BusObject& object, BusObject& named) {
    ObjectRec r = FromBus(object);
    const HRESULT hr = m_browser->GetObjectName(&r);
    named = ToBus(r);
    return hr;
}

int CGrChBrowserBusObject::GetObjectRecord(int objectNumber, BusObject& object) {
    ObjectRec r;
    const HRESULT hr = m_browser->GetObjectRecord(objectNumber, &r);
    object = ToBus(r);
    return hr;
}

int CGrChBrowserBusObject::GetChannelCount(int reserved, int& count) {
    int32_t n = 0;
    const HRESULT hr = m_browser->GetChannelCount(reserved, &n);
    count = n;
    return hr;
}

int CGrChBrowserBusObject::GetChannelRecords(int reserved, int count, QList<BusChannel>& channels) {
    std::vector<ObjChannelRec> buffer(ClientCount(count));
    const HRESULT hr = m_browser->GetChannelRecords(reserved, buffer);
    channels = ToBusList(buffer);
    return hr;
}

int CGrChBrowserBusObject::FindChannels(const QString& text, int objectNumber,
                                        QList<BusChannel>& channels) {
    if (!m_lookup) return kServedNothing;
    std::vector<ObjChannelRec> list;
    const HRESULT hr = m_lookup->FindChannels(text, objectNumber, &list);
    channels = ToBusList(list);
    return hr;
}

// ----- DataLink and OcxBinds -----

CDataLinkBusObject::CDataLinkBusObject(ComPtr<IDataLink> link, QObject* parent)
    : QObject(parent), m_link(std::move(link)) {}

int CDataLinkBusObject::ForwardChannelValues(const QList<BusValue>& values) {
    std::vector<DataLinkValueRec> records;
    records.reserve(size_t(values.size()));
    for (const BusValue& v : values) records.push_back({v.value, v.channel, v.attribute, 0});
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
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        for (const QString& path : {kBaseSkvPath, kGrChBrowserPath, kDataLinkPath, kOcxBindsPath})
            connection.unregisterObject(path);
        m_objects.clear();
        return false;
    };
    if (!connection.isConnected()) return fail(QStringLiteral("no session bus"));
    RegisterBusTypes();

    ComPtr<IChannelBase> base;
    ComPtr<IGrChBrowser> browser;
    ComPtr<IDataLink> link;
    ComPtr<IOcxBinds> binds;
    if (FAILED(registry.CreateInstance(BaseSkvClsid(), &base)) ||
        FAILED(registry.CreateInstance(GrChBrowserClsid(), &browser)) ||
        FAILED(registry.CreateInstance(DataLinkClsid(), &link)) ||
        FAILED(registry.CreateInstance(OcxBindsClsid(), &binds)))
        return fail(QStringLiteral("the served classes are not registered"));

    const auto add = [&](const QString& path, std::unique_ptr<QObject> object) {
        const bool ok =
            connection.registerObject(path, object.get(), QDBusConnection::ExportAllSlots);
        m_objects.push_back(std::move(object));
        return ok;
    };
    if (!add(kBaseSkvPath, std::make_unique<CBaseSkvBusObject>(base)) ||
        !add(kGrChBrowserPath, std::make_unique<CGrChBrowserBusObject>(browser)) ||
        !add(kDataLinkPath, std::make_unique<CDataLinkBusObject>(link)) ||
        !add(kOcxBindsPath, std::make_unique<COcxBindsBusObject>(binds)))
        return fail(QStringLiteral("an object path is taken"));
    if (!connection.registerService(kService))
        return fail(QStringLiteral("the name %1 is taken").arg(kService));
    m_connection = connection;
    return true;
}

void CServedBus::Stop() {
    if (m_connection) {
        m_connection->unregisterService(kService);
        for (const QString& path : {kBaseSkvPath, kGrChBrowserPath, kDataLinkPath, kOcxBindsPath})
            m_connection->unregisterObject(path);
        m_connection.reset();
    }
    m_objects.clear();
}
