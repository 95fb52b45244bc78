#pragma once
// The classes the editor serves: BaseSkv, through which the editor's forms
// and dialogs read objects, channels and attribute names (from the Channel
// Base Server, or from the library record selected in the project view);
// GrChBrowser, which answers the same questions from that library record;
// DataLink, which passes channel values written by other programs on to the
// server during emulation; and OcxBinds, whose operations do nothing.
//
// Inside the editor they are created through the class registry and used
// through the interfaces below. Other programs reach them over the session
// bus (dbusadaptors.h). Calls from the bus arrive on the user-interface
// thread, so the selection and the library Objects are read there.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/com/classregistry.h"
#include "platform/com/comobject.h"
#include "platform/com/connectionpoint.h"
#include "suite/channelserver.h"

class CScreen;

// ----- class ids -----
inline const CLSID& DataLinkClsid() {
    static const CLSID id = MakeGuid("{8D148DC7-88F2-47A9-B75C-FC9FBD105C34}");
    return id;
}
inline const CLSID& GrChBrowserClsid() {
    static const CLSID id = MakeGuid("{37C3A345-3511-4492-8C38-658DF7C4825C}");
    return id;
}
inline const CLSID& BaseSkvClsid() {
    static const CLSID id = MakeGuid("{53D7B661-DEC9-4500-998A-00D78B3F7308}");
    return id;
}
inline const CLSID& OcxBindsClsid() {
    static const CLSID id = MakeGuid("{141C01A8-2813-4DF5-BD1B-32507732FB41}");
    return id;
}

// Nothing to do, or the answer is not available.
constexpr HRESULT kServedNothing = S_FALSE;

// One value written by a client, 8 bytes.
struct DataLinkValueRec {
    uint32_t value = 0;  // integer or f32 bits, by the channel
    uint16_t channel = 0;
    uint8_t attribute = 0;
    uint8_t padding = 0;  // not read
};
static_assert(sizeof(DataLinkValueRec) == 8);

// The channel browser: objects, channels and attributes of the library
// record selected in the library tree.
class IGrChBrowser : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{81A5FFD9-6C1F-4796-896F-64AF5A6A53E6}");
        return id;
    }

    virtual HRESULT GetState(int32_t* state) = 0;
    virtual HRESULT GetObjects(std::vector<ObjectRec>* out) = 0;
    // The name is not looked at: the selected record has one object.
    virtual HRESULT GetObjectChannels(const QString& name, std::vector<ObjChannelRec>* out) = 0;
    virtual HRESULT GetAttributes(int32_t reserved, const ObjChannelRec& channel,
                                  std::vector<AttributeRec>* out) = 0;
    virtual HRESULT GetChannelById(ObjChannelRec* channel) = 0;
    virtual HRESULT GetAttributeName(AttributeRec* attribute) = 0;
    virtual HRESULT GetObjectName(ObjectRec* object) = 0;
    virtual HRESULT GetObjectRecord(int32_t objectNumber, ObjectRec* out) = 0;
    virtual HRESULT GetChannelCount(int32_t reserved, int32_t* count) = 0;
    virtual HRESULT GetChannelRecords(int32_t reserved, std::span<ObjChannelRec> buffer) = 0;
};

// Channel values from other programs.
class IDataLink : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{F61A1C29-47D3-4229-A558-B3053F460ABC}");
        return id;
    }

    // Null records give E_POINTER.
    virtual HRESULT ForwardChannelValues(uint32_t count, const DataLinkValueRec* records) = 0;
};

class IOcxBinds : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{E7BC851E-0EB3-47CE-9CF9-E88ED0CDB315}");
        return id;
    }

    // Each succeeds and does nothing.
    virtual HRESULT Bind() = 0;
    virtual HRESULT Unbind() = 0;
    virtual HRESULT Refresh() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Reset() = 0;
};

// What the served classes read of the editor. Every call comes on the
// user-interface thread.
class IServedHost {
public:
    virtual ~IServedHost() = default;
    // The kind byte of the record selected in the project view's active
    // tree: 0 node screen, 1 library object, 2 library block (2 also when
    // nothing is selected).
    virtual int SelectedScreenKind() const = 0;
    // The record selected in the library tree; null for none.
    virtual const CScreen* SelectedLibraryScreen() const = 0;
    // While the node's XML export is written, channels come from the server.
    virtual bool IsWritingNodeXml() const { return false; }
    // The server's channel base; null without a connection.
    virtual ComPtr<IChannelBase> ServerChannels() const = 0;
    virtual bool IsEmulating() const = 0;
    virtual bool HasServer() const = 0;
    // Writes as the operator of the login session the editor holds, as the
    // editor's own forms do (the server checks that operator's rights).
    virtual HRESULT WriteChannelValue(uint16_t channel, uint8_t attribute, uint32_t value) = 0;
};

// The host built from functions (the application fills those it has).
class CServedHostFunctions final : public IServedHost {
public:
    std::function<int()> selectedScreenKind;
    std::function<const CScreen*()> selectedLibraryScreen;
    std::function<bool()> writingNodeXml;
    std::function<ComPtr<IChannelBase>()> serverChannels;
    std::function<bool()> emulating;
    std::function<bool()> hasServer;
    std::function<HRESULT(uint16_t, uint8_t, uint32_t)> writeChannelValue;

    int SelectedScreenKind() const override {
        return selectedScreenKind ? selectedScreenKind() : 2;
    }
    const CScreen* SelectedLibraryScreen() const override {
        return selectedLibraryScreen ? selectedLibraryScreen() : nullptr;
    }
    bool IsWritingNodeXml() const override { return writingNodeXml && writingNodeXml(); }
    ComPtr<IChannelBase> ServerChannels() const override {
        return serverChannels ? serverChannels() : nullptr;
    }
    bool IsEmulating() const override { return emulating && emulating(); }
    bool HasServer() const override { return hasServer && hasServer(); }
    HRESULT WriteChannelValue(uint16_t channel, uint8_t attribute, uint32_t value) override {
        return writeChannelValue ? writeChannelValue(channel, attribute, value) : E_NOINTERFACE;
    }
};

// The channel browser object that BaseSkv routes library questions to: the
// one the channel attributes block holds while it lives. Empty otherwise.
class CChannelBrowserSlot {
public:
    static void Set(ComPtr<IGrChBrowser> browser);
    static ComPtr<IGrChBrowser> Get();

private:
    static std::mutex s_mutex;
    static ComPtr<IGrChBrowser> s_browser;
};

// A hold on the program's one channel browser object. The first hold
// creates it through the class registry and puts it in the slot; further
// holds share that object; when the last hold goes the slot is emptied and
// the object let go, once. A failed creation is tried again by the next
// hold made.
class CChannelBrowserHold {
public:
    explicit CChannelBrowserHold(const ClassRegistry& registry = ClassRegistry::Process());
    ~CChannelBrowserHold();
    CChannelBrowserHold(const CChannelBrowserHold&) = delete;
    CChannelBrowserHold& operator=(const CChannelBrowserHold&) = delete;

    // The shared object; null when it could not be created.
    ComPtr<IGrChBrowser> Browser() const;
    static int HoldCount();

private:
    static std::mutex s_mutex;
    static int s_holds;
    static ComPtr<IGrChBrowser> s_browser;
};

class CGrChBrowser final : public ComObject<IGrChBrowser, IChannelLookup> {
public:
    explicit CGrChBrowser(std::shared_ptr<IServedHost> host)
        : m_hostOwner(std::move(host)), m_host(*m_hostOwner) {}

    HRESULT GetState(int32_t* state) override;
    HRESULT GetObjects(std::vector<ObjectRec>* out) override;
    HRESULT GetObjectChannels(const QString& name, std::vector<ObjChannelRec>* out) override;
    HRESULT GetAttributes(int32_t reserved, const ObjChannelRec& channel,
                          std::vector<AttributeRec>* out) override;
    HRESULT GetChannelById(ObjChannelRec* channel) override;
    HRESULT GetAttributeName(AttributeRec* attribute) override;
    HRESULT GetObjectName(ObjectRec* object) override;
    HRESULT GetObjectRecord(int32_t objectNumber, ObjectRec* out) override;
    HRESULT GetChannelCount(int32_t reserved, int32_t* count) override;
    HRESULT GetChannelRecords(int32_t reserved, std::span<ObjChannelRec> buffer) override;

    // IChannelLookup
    HRESULT FindChannels(const QString& text, int32_t objectNumber,
                         std::vector<ObjChannelRec>* out) override;

    // The channel a library block offers: "Some channel" with the block
    // root's channel number; an analog one has the limits 0 and 100.
    static ObjChannelRec BlockChannel(const CScreen& block);

private:
    std::shared_ptr<IServedHost> m_hostOwner;
    IServedHost& m_host;
};

// One per process: the class registry hands out the same object.
class CBaseSkv final : public ComObject<IChannelBase, IChannelLookup> {
public:
    explicit CBaseSkv(std::shared_ptr<IServedHost> host)
        : m_hostOwner(std::move(host)), m_host(*m_hostOwner) {}

    HRESULT GetState(int32_t* state) override;
    HRESULT GetObjectRecord(int32_t objectNumber, ObjectRec* out) override;
    HRESULT GetChannelCount(int32_t objectNumber, int32_t* count) override;
    HRESULT GetChannelRecords(int32_t objectNumber, std::span<ObjChannelRec> buffer) override;
    HRESULT GetObjects(std::vector<ObjectRec>* out) override;
    HRESULT GetObjectChannels(const ObjectRec& object, std::vector<ObjChannelRec>* out) override;
    HRESULT GetAttributes(int32_t reserved, const ObjChannelRec& channel,
                          std::vector<AttributeRec>* out) override;
    HRESULT GetObjectName(ObjectRec* object) override;
    HRESULT GetChannelById(ObjChannelRec* channel) override;
    HRESULT GetAttributeName(AttributeRec* attribute) override;
    HRESULT Operation8(int32_t a, uint16_t b, int32_t c, int32_t d) override;
    HRESULT Operation12(uint16_t a, int32_t b, int32_t* out) override;
    HRESULT Operation13(uint16_t a, int32_t* out) override;

    // IChannelLookup
    HRESULT FindChannels(const QString& text, int32_t objectNumber,
                         std::vector<ObjChannelRec>* out) override;

private:
    enum class Target { Server, Browser, None };
    Target Route(bool serverOnly = false) const;

    std::shared_ptr<IServedHost> m_hostOwner;
    IServedHost& m_host;
};

class CDataLink final : public ComObject<IDataLink, IConnectionPointContainer> {
public:
    // Bounds one call of a client.
    static constexpr uint32_t kMaxValues = 4096;

    explicit CDataLink(std::shared_ptr<IServedHost> host)
        : m_hostOwner(std::move(host)), m_host(*m_hostOwner) {}

    HRESULT ForwardChannelValues(uint32_t count, const DataLinkValueRec* records) override;
    // No events: every point is missing.
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override;

private:
    std::shared_ptr<IServedHost> m_hostOwner;
    IServedHost& m_host;
};

class COcxBinds final : public ComObject<IOcxBinds> {
public:
    HRESULT Bind() override { return S_OK; }
    HRESULT Unbind() override { return S_OK; }
    HRESULT Refresh() override { return S_OK; }
    HRESULT Apply() override { return S_OK; }
    HRESULT Reset() override { return S_OK; }
};

// Registers the four classes with their factories over host, which every
// object made keeps; BaseSkv is made once and then shared.
// UnregisterServedClasses lets the shared BaseSkv go.
bool RegisterServedClasses(ClassRegistry& registry, std::shared_ptr<IServedHost> host);
void UnregisterServedClasses(ClassRegistry& registry);
