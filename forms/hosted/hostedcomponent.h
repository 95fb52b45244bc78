#pragma once
// The interface between the editor and a hosted component (the control of an
// ActiveX Controls form). A component is an in-process Qt plugin of ours: its
// library carries metadata (class identifiers, user type names, categories
// and the dispatch ids of its properties and events) and a factory behind
// IHostedComponentFactory. The objects it makes are COM-style objects that
// answer the interfaces below by QueryInterface; their properties and events
// are those of a QObject (Q_PROPERTY and signals), addressed by the stable
// dispatch ids the metadata gives.
//
// This header is all a component needs of the editor: plugins include it and
// link nothing of the editor's own.

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtPlugin>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "items/channelbinding.h"
#include "platform/com/unknown.h"
#include "platform/core/logfont.h"
#include "suite/channelrecords.h"

class QObject;
class QPainter;
class QWidget;

// ----- dispatch ids -----

constexpr int32_t DISPID_VALUE = 0;
constexpr int32_t DISPID_TEXT = -517;
constexpr int32_t DISPID_REFRESH = -550;
constexpr int32_t DISPID_AMBIENT_BACKCOLOR = -701;
constexpr int32_t DISPID_AMBIENT_FORECOLOR = -704;
constexpr int32_t DISPID_AMBIENT_LOCALEID = -705;
constexpr int32_t DISPID_AMBIENT_MESSAGEREFLECT = -706;
constexpr int32_t DISPID_AMBIENT_USERMODE = -709;
constexpr int32_t DISPID_AMBIENT_UIDEAD = -710;
constexpr int32_t DISPID_AMBIENT_SHOWGRABHANDLES = -711;
constexpr int32_t DISPID_AMBIENT_SHOWHATCHING = -712;
constexpr int32_t DISPID_AMBIENT_DISPLAYASDEFAULT = -713;
constexpr int32_t DISPID_AMBIENT_AUTOCLIP = -715;
constexpr int32_t DISPID_AMBIENT_PALETTE = -726;

constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);
constexpr HRESULT STG_E_FILENOTFOUND = HRESULT(0x80030002u);

// ----- the plugin -----

// The interface id of the plugin's factory, as Qt plugins name theirs.
#define SKENVAR_COMPONENT_FACTORY_IID "org.skenvar.HostedComponentFactory/1"

class IHostedComponentFactory {
public:
    virtual ~IHostedComponentFactory() = default;
    // A new object of one of the classes the plugin's metadata lists,
    // answering iid, with one reference for the caller. REGDB_E_CLASSNOTREG
    // for another class.
    virtual HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** out) = 0;
};
Q_DECLARE_INTERFACE(IHostedComponentFactory, SKENVAR_COMPONENT_FACTORY_IID)

// The standard category of controls; the suite's own components list the
// suite's category besides it.
inline const GUID& CatidControl() {
    static const GUID id = MakeGuid("{40FC6ED4-2438-11CF-A3DB-080036F12502}");
    return id;
}
inline const GUID& CatidSuiteComponents() {
    static const GUID id = MakeGuid("{2502A31B-C37F-42CD-9F31-1E5FE19E0C14}");
    return id;
}

// ----- persistence -----

// One storage of the compound file that holds a control's state: its
// streams by name. Names are at most 31 characters.
class IComponentStorage : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{0D1BD721-EFD3-4E60-B5CC-2FFE743AEE5B}");
        return id;
    }
    // STG_E_FILENOTFOUND when there is no such stream.
    virtual HRESULT ReadStream(const QString& name, QByteArray* out) = 0;
    // Creates or replaces the stream.
    virtual HRESULT WriteStream(const QString& name, const QByteArray& bytes) = 0;
    virtual HRESULT StreamNames(QStringList* out) = 0;
};

// The control's persistent state: into a storage (the graphic base keeps it
// as a compound file) or, for the small devices' runtime, as one stream of
// its own.
class IPersistComponent : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{934AAB4B-7CDA-45B0-B6FE-65F763969691}");
        return id;
    }
    virtual HRESULT GetClassID(CLSID* out) = 0;
    // A new control without a stored state.
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IComponentStorage* storage) = 0;
    virtual HRESULT Save(IComponentStorage* storage) = 0;
    // S_OK when the state changed since it was loaded or saved, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    // After a save that was kept: the state is clean again.
    virtual HRESULT SaveCompleted() = 0;
    // The state as one stream (no framing), for the runtime of small devices.
    virtual HRESULT SaveStream(QByteArray* out) = 0;
};

// ----- the container side -----

// What the editor offers a control: the ambient properties (by their
// dispatch ids), the container's own properties by name ("RecFromVal",
// "SendToVal", "UseMinMax", "AlarmToText", "Refresh") and property-change
// notices. The site also answers IChannelBindingSite and IBindingArraySite.
class IComponentSite : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{4BDE7AED-56C7-4D22-8E4A-DC8426158C2E}");
        return id;
    }
    // DISP_E_MEMBERNOTFOUND for an ambient property the editor has not.
    virtual HRESULT GetAmbient(int32_t dispid, QVariant* out) = 0;
    virtual HRESULT GetContainerProperty(const QString& name, QVariant* out) = 0;
    virtual HRESULT PutContainerProperty(const QString& name, const QVariant& value) = 0;
    // A property of the control changed (DISPID_REFRESH: its bindings did).
    virtual HRESULT OnChanged(int32_t dispid) = 0;
};

// ----- the control -----

// A control shown in place over its form: a widget of its own inside the
// window that shows the form.
class IHostedControl : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{6F64C6B7-B2C7-4BC6-8ACC-4AD2B5DCB3A0}");
        return id;
    }
    // The site is held until SetSite(nullptr).
    virtual HRESULT SetSite(IComponentSite* site) = 0;
    // The object whose properties and signals the metadata's dispatch ids name.
    virtual QObject* Object() = 0;
    // The full user type name.
    virtual HRESULT GetUserType(QString* out) = 0;
    // Shows the control's window inside parent at rect (parent's client
    // coordinates), making it when needed.
    virtual HRESULT Activate(QWidget* parent, const QRect& rect) = 0;
    // Closes the window (the state stays).
    virtual HRESULT Deactivate() = 0;
    // Null while the control is not active.
    virtual QWidget* Window() = 0;
    virtual HRESULT SetObjectRects(const QRect& position, const QRect& clip) = 0;
    // The control's picture into bounds (printing, previews), whether or not
    // it is active.
    virtual HRESULT Draw(QPainter* painter, const QRect& bounds) = 0;
    virtual HRESULT OnAmbientPropertyChange(int32_t dispid) = 0;
    // While frozen the control raises no events.
    virtual HRESULT FreezeEvents(bool freeze) = 0;
    // The user interface of the control is active (it edits in place).
    virtual HRESULT UIActivate(bool on) = 0;
    // The control's extent in 0.01 mm; E_NOTIMPL when it has none.
    virtual HRESULT GetExtent(QSize* out) = 0;
    virtual HRESULT SetExtent(const QSize& extent) = 0;
};

// ----- property pages -----

// One page of the properties dialog: a widget over the dialog's objects.
class IComponentPropertyPage : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{F0259816-1639-43BB-B54B-4162C375FB86}");
        return id;
    }
    virtual HRESULT GetTitle(QString* out) = 0;
    // The objects the page edits: the control first, then the form's
    // binding-array site for a control whose bindings the form keeps.
    virtual HRESULT SetObjects(const std::vector<IUnknown*>& objects) = 0;
    // The page's widget, made inside parent on the first call.
    virtual QWidget* Activate(QWidget* parent) = 0;
    // S_OK when the page has changes to apply.
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
};

// The pages a control lists: page classes, each made by the control's own
// factory (its own pages) or by the editor (the suite's pages).
class ISpecifyComponentPages : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{299E7A7E-2251-4D76-8196-D6137555E866}");
        return id;
    }
    virtual HRESULT GetPages(std::vector<CLSID>* out) = 0;
    // A page of the control's own; REGDB_E_CLASSNOTREG for a page class of
    // the suite's, which the editor makes.
    virtual HRESULT CreatePage(const CLSID& page, IComponentPropertyPage** out) = 0;
};

// The suite's pages, made by the editor.
inline const CLSID& BindingPageClsid() {
    static const CLSID id = MakeGuid("{BE6EB99A-97C7-4323-AA83-77C465951E29}");
    return id;
}
inline const CLSID& DispatchPageClsid() {
    static const CLSID id = MakeGuid("{17340C76-9A80-4C4B-B5AA-FD683CD8D858}");
    return id;
}
inline const CLSID& FormBindingPageClsid() {
    static const CLSID id = MakeGuid("{B9BC4E23-2F23-49A9-886B-2D188C706119}");
    return id;
}

// ----- the suite's binding interfaces -----

// The time of a value given to a control.
struct ComponentValueTime {
    int64_t seconds = 0;  // since 1970
    uint16_t milliseconds = 0;
};

// A control that keeps its own bindings to channels (and the form's site,
// which lets a control keep one binding in the form). The control also gets
// the editor's data link, result and channel-base objects, channel values
// and the run mode.
class IChannelBinding : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{D396FFA2-44C1-404E-AA69-49CFF1C9190D}");
        return id;
    }
    virtual HRESULT GetBinding(ItemBindingRec* out) = 0;
    virtual HRESULT SetBinding(const ItemBindingRec* binding) = 0;
    virtual HRESULT SetDataLink(IUnknown* dataLink) = 0;
    // E_NOTIMPL for a control that keeps one binding.
    virtual HRESULT GetBindings(std::vector<ItemBindingRec>* out) = 0;
    // Whether the control's bindings are counted apart.
    virtual HRESULT GetSpecialFlag(bool* out) = 0;
    virtual HRESULT SetResultObject(IUnknown* result) = 0;
    virtual HRESULT SetChannelBase(IUnknown* channelBase) = 0;
    // A value of one of the control's channels (quality: the range level).
    virtual HRESULT OnValue(const ItemBindingRec& binding, const ComponentValueTime& time,
                            uint16_t quality, uint32_t raw) = 0;
    // Whether the form shows at start (its state bit 0x1).
    virtual HRESULT GetStateFlag(bool* out) = 0;
    virtual HRESULT WantsText(bool* out) = 0;
    virtual HRESULT SetText(const QString& text) = 0;
    virtual HRESULT SetRunMode(bool on) = 0;
};

// A control that keeps a list of bindings.
class IMultiBinding : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{40E2F12B-EFEC-43AF-AFFF-7AB41A756097}");
        return id;
    }
    virtual HRESULT SetBindings(const std::vector<ItemBindingRec>& bindings) = 0;
};

// One binding of a form that keeps its control's bindings, 48 bytes as the
// graphic base stores it.
struct ControlBindingRec {
    int32_t property = 0;  // dispatch id of the bound property
    int32_t event = 0;     // dispatch id of the event after which it is sent; 0 any
    uint8_t kept1[12] = {};
    uint32_t receiveSource = 0;
    uint32_t receiveChannel = 0xFFFF;
    int16_t receiveAttribute = 0;
    uint8_t kept2[6] = {};
    uint16_t sendChannel = 0xFFFF;
    uint8_t kept3[2] = {};
    uint8_t sendAttribute = 0;
    uint8_t kept4[3] = {};
    uint16_t flags = 0;
    uint8_t kept5[2] = {};

    static constexpr uint16_t kEnabled = 0x1;
    static constexpr uint16_t kReceive = 0x2;
    static constexpr uint16_t kSend = 0x4;
    static constexpr uint16_t kInteger = 0x8;
    static constexpr uint16_t kText = 0x10;
};
static_assert(sizeof(ControlBindingRec) == 48);
static_assert(offsetof(ControlBindingRec, receiveSource) == 20);
static_assert(offsetof(ControlBindingRec, receiveAttribute) == 28);
static_assert(offsetof(ControlBindingRec, sendChannel) == 36);
static_assert(offsetof(ControlBindingRec, sendAttribute) == 40);
static_assert(offsetof(ControlBindingRec, flags) == 44);

// The form's site for a control whose bindings the form keeps: the form's
// own binding (IChannelBindingSite) and its two arrays of binding records.
class IChannelBindingSite : public IChannelBinding {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{84244669-F3DB-4FF2-A8B2-702393D915F0}");
        return id;
    }
};

class IBindingArraySite : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{F9A20C03-71B1-4AFF-9530-C81E2EF72064}");
        return id;
    }
    virtual HRESULT GetArray1(std::vector<ControlBindingRec>* out) = 0;
    virtual HRESULT GetArray2(std::vector<ControlBindingRec>* out) = 0;
    // E_POINTER for no records or none given: an array cannot be emptied.
    virtual HRESULT SetArray1(uint32_t count, const ControlBindingRec* records) = 0;
    virtual HRESULT SetArray2(uint32_t count, const ControlBindingRec* records) = 0;
};

// A control that wants its bindings kept by the editor's binding adapter.
class INeedsBindingAdapter : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{61F769AB-E168-46D2-A31D-C97E9749FFE5}");
        return id;
    }
};

// ----- the session of the logged-in operator -----

// Channel values and the user messages as the operator logged in to the
// editor reads and writes them: every write and acknowledgement goes through
// the editor's own session and the operator's rights. A component never
// sees a password.
class IComponentSession : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{E641A7B6-D986-4AEB-99D1-AD905C71391F}");
        return id;
    }
    virtual HRESULT GetOperatorName(QString* out) = 0;
    virtual HRESULT ReadValue(uint16_t channel, uint8_t attribute, uint32_t* raw) = 0;
    virtual HRESULT WriteValue(uint16_t channel, uint8_t attribute, uint32_t raw) = 0;
    // Name, flags and limits of the channel whose number the record holds.
    virtual HRESULT GetChannel(ObjChannelRec* channel) = 0;
    virtual HRESULT GetUserMessages(std::vector<UserMessageRec>* out) = 0;
    virtual HRESULT AcknowledgeUserMessage(int32_t messageNumber) = 0;
};

// A control that works with the server itself.
class IServerConnection : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{93821BCC-81FD-4786-AE82-AECFB1FC50DC}");
        return id;
    }
    // The channel values, as the session reaches them; null lets them go.
    virtual HRESULT SetChannelValues(IComponentSession* session) = 0;
    // Who is logged in now, and the operator's rights.
    virtual HRESULT SetLogin(const QString& operatorName, uint8_t screenRights,
                             uint8_t commandRights) = 0;
};

// ----- the trend controls -----

struct TrendControlSettings {
    uint16_t points = 0;      // "NP"
    uint32_t timeRange = 0;   // "TRNG", in the time unit
    uint16_t hDivisions = 0;  // "NHM"
    uint16_t vDivisions = 0;  // "NVM"
    uint16_t gridStyle = 0;   // "GRST"
    uint16_t gridWidth = 0;   // "GRW"
    uint32_t gridColor = 0;   // "FGC", 0x00BBGGRR
    uint32_t background = 0;  // "BKC", 0x00BBGGRR
    LOGFONT font;
    uint16_t timeUnit = 0;    // "TMU": 0 seconds, 1 minutes, 2 hours, 3 days
    uint16_t labelWidth = 0;  // "DGT"
    uint16_t decimals = 0;    // "FDGT"
    uint16_t options = 0;     // "TYPE"
    float cursorStep = 0.0f;  // "CRSTP"
    uint32_t reserved1 = 0;   // 2 when set by the editor
    uint32_t axisWidth = 0;   // "AXE_W"
    uint32_t reserved2 = 0;   // 70 when set by the editor
    uint32_t reserved3 = 0;
    bool hasName = false;
    QString name;  // "NAME"
};

struct TrendControlCurve {
    uint32_t source = 0;
    uint32_t channel = 0;    // "CH"
    int16_t attribute = 0;   // "ATTR"
    float minimum = 0.0f;    // "VMIN"
    float maximum = 0.0f;    // "VMAX"
    uint32_t timeScale = 0;  // "TSCL"
    uint16_t flags = 0;      // "FLG": 0x2 set by the editor, 0x1 integer
    uint16_t penStyle = 0;   // "LNST"
    uint16_t penWidth = 0;   // "LNW"
    uint32_t color = 0;      // "CUC", 0x00BBGGRR
    uint8_t marker = 0;      // "MRK": 0 none, 1 square, 2 X, 3 +, 4 circle
    uint16_t panel = 0;      // "PAN"
    QString name;            // "NAME", at most 31 characters
    static constexpr int kMaxName = 31;
};

class ITrendSettings : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{1E32E1F0-42B3-424C-95E8-9DEF46006F08}");
        return id;
    }
    virtual HRESULT GetCurves(std::vector<TrendControlCurve>* out) = 0;
    virtual HRESULT SetCurves(const std::vector<TrendControlCurve>& curves) = 0;
    virtual HRESULT GetSettings(TrendControlSettings* out) = 0;
    virtual HRESULT SetSettings(const TrendControlSettings& settings) = 0;
};

// ----- the alarm viewer -----

// One filter of the alarm viewer, 344 bytes.
struct AlarmFilterRec {
    uint64_t from = 0;  // FILETIME: 100 ns since 1601
    uint64_t to = 0;
    uint32_t lowSeverity = 0;   // "LO_SV"
    uint32_t highSeverity = 0;  // "HI_SV"
    uint16_t flags = 0;         // "FLT_FLG": 0x2 from, 0x4 to
    char16_t namePattern[14] = {};
    char16_t codePattern[28] = {};
    char16_t messagePattern[49] = {};
    char16_t filterName[64] = {};
    uint16_t options = 0;  // "FLG"
    uint8_t kept[6] = {};

    static constexpr uint16_t kFrom = 0x2;
    static constexpr uint16_t kTo = 0x4;
};
static_assert(sizeof(AlarmFilterRec) == 344);
static_assert(offsetof(AlarmFilterRec, flags) == 24);
static_assert(offsetof(AlarmFilterRec, namePattern) == 26);
static_assert(offsetof(AlarmFilterRec, codePattern) == 54);
static_assert(offsetof(AlarmFilterRec, messagePattern) == 110);
static_assert(offsetof(AlarmFilterRec, filterName) == 208);
static_assert(offsetof(AlarmFilterRec, options) == 336);

struct AlarmViewerGeneral {
    uint32_t version = 1;
    uint32_t flags = 0;  // its low 16 bits are the element's "FLG"
    uint32_t rows = 0;   // lines shown, 0 as many as fit
};

class IAlarmViewerSettings : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{B1ECE36D-392C-4682-83E7-124B2FCF7009}");
        return id;
    }
    virtual HRESULT GetFilters(std::vector<AlarmFilterRec>* out) = 0;
    virtual HRESULT SetFilters(const std::vector<AlarmFilterRec>& filters) = 0;
    virtual HRESULT GetGeneral(AlarmViewerGeneral* out) = 0;
    virtual HRESULT SetGeneral(const AlarmViewerGeneral& general) = 0;
};

// ----- the suite's classes -----

// Trend choices 543 and 544 of the Trends tool and choice 140 of the
// Devices tool, as the graphic bases of the suite know them.
inline const CLSID& UniversalTrendClsid() {
    static const CLSID id = MakeGuid("{B97BB04E-2591-404C-A8E7-7C707A8422D1}");
    return id;
}
inline const CLSID& ProfileTrendClsid() {
    static const CLSID id = MakeGuid("{589028BD-3107-49C1-BEE1-EAA7D5A80115}");
    return id;
}
inline const CLSID& PointerDeviceClsid() {
    static const CLSID id = MakeGuid("{1CB07D8E-5277-4000-B532-F224C0B9EF1B}");
    return id;
}
inline const CLSID& AlarmViewerClsid() {
    static const CLSID id = MakeGuid("{69D8B0EE-0C99-4BE4-B9A8-B719A5D757BE}");
    return id;
}
// The editor's own binding adapter (in process, not a plugin).
inline const CLSID& BindingAdapterClsid() {
    static const CLSID id = MakeGuid("{4D271832-CA5F-4EA9-8529-5391F429FDE7}");
    return id;
}
