#pragma once
// The served classes as objects on the session bus, for other programs:
// service com.velmora.Skenvar with the objects /BaseSkv, /GrChBrowser,
// /DataLink and /OcxBinds. Each object calls the in-process class made
// through the class registry, so a bus client gets what the editor's own
// forms get. Every method answers the class's result code (0 success,
// 1 nothing to do or not available, else a failure code) as its return
// value; records travel as structures:
//   object    (sq)     name, number
//   channel   (sqqdd)  name, channel number, flags (bit 0 discrete),
//                      minimum, maximum
//   attribute (su)     name, code
//   value     (uqy)    raw 4 bytes, channel number, attribute code
//
// Calls from the bus are handled on the thread of the objects, the
// user-interface thread, one after the other.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/com/comptr.h"
#include "shell/servedclasses.h"

namespace servedbus {

inline const QString kService = QStringLiteral("com.velmora.Skenvar");
inline const QString kBaseSkvPath = QStringLiteral("/BaseSkv");
inline const QString kGrChBrowserPath = QStringLiteral("/GrChBrowser");
inline const QString kDataLinkPath = QStringLiteral("/DataLink");
inline const QString kOcxBindsPath = QStringLiteral("/OcxBinds");
inline const QString kBaseSkvInterface = QStringLiteral("com.velmora.Skenvar.BaseSkv");
inline const QString kGrChBrowserInterface = QStringLiteral("com.velmora.Skenvar.GrChBrowser");
inline const QString kDataLinkInterface = QStringLiteral("com.velmora.Skenvar.DataLink");
inline const QString kOcxBindsInterface = QStringLiteral("com.velmora.Skenvar.OcxBinds");

// A list a client asks for is never longer than this.
constexpr int kMaxRecords = 4096;

}  // namespace servedbus

struct BusObject {
    QString name;
    quint16 number = 0;
};
struct BusChannel {
    QString name;
    quint16 channel = 0;
    quint16 flags = 0;
    double minimum = 0.0;
    double maximum = 0.0;
};
struct BusAttribute {
    QString name;
    quint32 code = 0;
};
struct BusValue {
    quint32 value = 0;
    quint16 channel = 0;
    quint8 attribute = 0;
};

QDBusArgument& operator<<(QDBusArgument& a, const BusObject& v);
const QDBusArgument& operator>>(const QDBusArgument& a, BusObject& v);
QDBusArgument& operator<<(QDBusArgument& a, const BusChannel& v);
const QDBusArgument& operator>>(const QDBusArgument& a, BusChannel& v);
QDBusArgument& operator<<(QDBusArgument& a, const BusAttribute& v);
const QDBusArgument& operator>>(const QDBusArgument& a, BusAttribute& v);
QDBusArgument& operator<<(QDBusArgument& a, const BusValue& v);
const QDBusArgument& operator>>(const QDBusArgument& a, BusValue& v);

Q_DECLARE_METATYPE(BusObject)
Q_DECLARE_METATYPE(BusChannel)
Q_DECLARE_METATYPE(BusAttribute)
Q_DECLARE_METATYPE(BusValue)

// Makes the record types known to Qt D-Bus; any number of calls.
void RegisterBusTypes();

// Conversions between the records and their bus form (names cut to the
// record's length).
BusObject ToBus(const ObjectRec& r);
BusChannel ToBus(const ObjChannelRec& r);
BusAttribute ToBus(const AttributeRec& r);
ObjectRec FromBus(const BusObject& b);
ObjChannelRec FromBus(const BusChannel& b);
AttributeRec FromBus(const BusAttribute& b);

class CBaseSkvBusObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.velmora.Skenvar.BaseSkv")
public:
    CBaseSkvBusObject(ComPtr<IChannelBase> base, QObject* parent = nullptr);

public slots:
    int GetState(int& state);
    int GetObjectRecord(int objectNumber, BusObject& object);
    int GetChannelCount(int objectNumber, int& count);
    int GetChannelRecords(int objectNumber, int count, QList<BusChannel>& channels);
    int GetObjects(QList<BusObject>& objects);
    int GetObjectChannels(const BusObject& object, QList<BusChannel>& channels);
    int GetAttributes(int reserved, const BusChannel& channel, QList<BusAttribute>& attributes);
    int GetObjectName(const BusObject& object, BusObject& named);
    int GetChannelById(const BusChannel& channel, BusChannel& found);
    int GetAttributeName(const BusAttribute& attribute, BusAttribute& named);
    int FindChannels(const QString& text, int objectNumber, QList<BusChannel>& channels);

private:
    ComPtr<IChannelBase> m_base;
    ComPtr<IChannelLookup> m_lookup;
};

class CGrChBrowserBusObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.velmora.Skenvar.GrChBrowser")
public:
    CGrChBrowserBusObject(ComPtr<IGrChBrowser> browser, QObject* parent = nullptr);

public slots:
    int GetState(int& state);
    int GetObjects(QList<BusObject>& objects);
    int GetObjectChannels(const QString& name, QList<BusChannel>& channels);
    int GetAttributes(int reserved, const BusChannel& channel, QList<BusAttribute>& attributes);
    int GetChannelById(const BusChannel& channel, BusChannel& found);
    int GetAttributeName(const BusAttribute& attribute, BusAttribute& named);
    int GetObjectName(const BusObject& object, BusObject& named);
    int GetObjectRecord(int objectNumber, BusObject& object);
    int GetChannelCount(int reserved, int& count);
    int GetChannelRecords(int reserved, int count, QList<BusChannel>& channels);
    int FindChannels(const QString& text, int objectNumber, QList<BusChannel>& channels);

private:
    ComPtr<IGrChBrowser> m_browser;
    ComPtr<IChannelLookup> m_lookup;
};

class CDataLinkBusObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.velmora.Skenvar.DataLink")
public:
    CDataLinkBusObject(ComPtr<IDataLink> link, QObject* parent = nullptr);

public slots:
    int ForwardChannelValues(const QList<BusValue>& values);

private:
    ComPtr<IDataLink> m_link;
};

class COcxBindsBusObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.velmora.Skenvar.OcxBinds")
public:
    COcxBindsBusObject(ComPtr<IOcxBinds> binds, QObject* parent = nullptr);

public slots:
    int Bind();
    int Unbind();
    int Refresh();
    int Apply();
    int Reset();

private:
    ComPtr<IOcxBinds> m_binds;
};

// The four objects on a bus connection, made from the class registry.
class CServedBus : public QObject {
    Q_OBJECT
public:
    explicit CServedBus(QObject* parent = nullptr);
    ~CServedBus() override;

    // Creates the objects through registry, registers them on connection
    // and takes the service name. False (with the reason) when a class is
    // missing, the bus is not there or the name is taken; nothing stays
    // registered then.
    bool Start(const ClassRegistry& registry, QDBusConnection connection, QString* error = nullptr);
    void Stop();
    bool IsServing() const { return m_connection.has_value(); }

private:
    std::optional<QDBusConnection> m_connection;
    std::vector<std::unique_ptr<QObject>> m_objects;
};
