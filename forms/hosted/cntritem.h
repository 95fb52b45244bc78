#pragma once
// The site of the control of one ActiveX Controls form: it creates or loads
// the control, keeps its state (the framed compound file of the form's
// record), answers the control's ambient and container properties, offers
// it the form's binding sites, relays its events and property notices to the
// form, connects it to the suite's interfaces and shows it in place. The
// form embeds it and is its owner.
//
// The site is no separate COM object: its interfaces live and die with the
// item, so their reference counts do nothing.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "forms/hosted/compoundfile.h"
#include "forms/hosted/controlstate.h"
#include "forms/hosted/dispatchdriver.h"
#include "forms/hosted/hostedcomponent.h"
#include "items/itemcontext.h"
#include "platform/com/comptr.h"

class CActiveXCtl;
class IHostedEnvironment;
class QWidget;

class CSkenvarCntrItem final : public IComponentSite,
                               public IChannelBindingSite,
                               public IBindingArraySite {
public:
    explicit CSkenvarCntrItem(CActiveXCtl& owner);
    ~CSkenvarCntrItem();
    CSkenvarCntrItem(const CSkenvarCntrItem&) = delete;
    CSkenvarCntrItem& operator=(const CSkenvarCntrItem&) = delete;

    // ----- the control -----
    // A new control of the owner's class, with a state of its own. False
    // when it cannot be made, or cannot save a state and read it back (*error
    // says why).
    bool CreateNew(QString* error);
    // The control of the owner's class from a stored frame. Without the
    // component, or when its state cannot be read, there is no control but
    // the frame is kept as it is (*error says why).
    bool LoadFrom(const ControlStateFrame& frame, QString* error);
    // The same control again, from another item's state; false leaves this
    // item without a control (its frame is the other's). An item that has a
    // number keeps it, a new one gets the document's next.
    bool CloneFrom(const CSkenvarCntrItem& other, QString* error);
    // The control goes, without saving; the frame stays.
    void Close();
    bool HasControl() const { return m_control != nullptr; }
    IHostedControl* Control() const { return m_control.Get(); }
    IUnknown* ControlUnknown() const;
    // The frame to store: the stored state when the control has not changed
    // it, else its state saved anew. With no control, the frame as read.
    const ControlStateFrame& FrameForSave();
    const ControlStateFrame& Frame() const { return m_frame; }
    // A stored state to keep without a control (as a writer of graphic
    // bases gives one); ignored while there is a control.
    void SetStoredFrame(const ControlStateFrame& frame) {
        if (!m_control) m_frame = frame;
    }
    // The state as the control's own stream, for the runtime of small
    // devices; empty without a control.
    QByteArray StreamForDevices() const;

    // ----- the suite's interfaces -----
    // Connects the control to the suite: the binding adapter or its own
    // binding interface, the data link, result and channel-base objects, the
    // session; without a binding interface, its dispatch interface.
    void ConnectExtension();
    IChannelBinding* Binding() const { return m_binding.Get(); }
    bool AdapterAttached() const { return m_adapterAttached; }
    CDispatchDriver& Dispatch() { return m_dispatch; }
    const CDispatchDriver& Dispatch() const { return m_dispatch; }
    template <class I>
    ComPtr<I> ControlAs() const {
        return m_control ? ComPtr<IHostedControl>(m_control).As<I>() : ComPtr<I>();
    }
    const std::optional<ComponentClassInfo>& ClassInfo() const { return m_info; }

    // ----- in place -----
    // Shows the control in owner's widget at rect (client coordinates).
    bool Activate(WindowId owner, const CRect& rect, QString* error);
    void Deactivate();
    bool IsActive() const;
    QWidget* Window() const;
    void SetItemRects(const CRect& rect);
    void EnableWindow(bool on);
    void SetUIActive(bool on);
    bool IsUIActive() const { return m_uiActive; }
    // The control's picture into an image of a size, or a null image.
    QImage Picture(QSize size) const;
    void FreezeEvents(bool freeze);
    void ConnectEvents();
    void DisconnectEvents();
    bool EventsConnected() const;

    // ----- ambient properties -----
    void SetUserMode(bool on);
    bool UserMode() const { return m_userMode; }
    void SetBackColor(uint32_t color) { m_backColor = color; }
    uint32_t BackColor() const { return m_backColor; }

    // ----- IUnknown (no reference counting) -----
    HRESULT QueryInterface(const IID& iid, void** out) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    // ----- IComponentSite -----
    HRESULT GetAmbient(int32_t dispid, QVariant* out) override;
    HRESULT GetContainerProperty(const QString& name, QVariant* out) override;
    HRESULT PutContainerProperty(const QString& name, const QVariant& value) override;
    HRESULT OnChanged(int32_t dispid) override;

    // ----- IChannelBindingSite: the owner's own binding -----
    HRESULT GetBinding(ItemBindingRec* out) override;
    HRESULT SetBinding(const ItemBindingRec* binding) override;
    HRESULT SetDataLink(IUnknown*) override { return S_OK; }
    HRESULT GetBindings(std::vector<ItemBindingRec>*) override { return E_NOTIMPL; }
    HRESULT GetSpecialFlag(bool*) override { return E_NOTIMPL; }
    HRESULT SetResultObject(IUnknown*) override { return S_FALSE; }
    HRESULT SetChannelBase(IUnknown*) override { return S_FALSE; }
    HRESULT OnValue(const ItemBindingRec&, const ComponentValueTime&, uint16_t, uint32_t) override {
        return S_OK;
    }
    HRESULT GetStateFlag(bool*) override { return S_OK; }
    HRESULT WantsText(bool*) override { return S_FALSE; }
    HRESULT SetText(const QString&) override { return S_FALSE; }
    HRESULT SetRunMode(bool) override { return S_OK; }

    // ----- IBindingArraySite: the owner's binding records -----
    HRESULT GetArray1(std::vector<ControlBindingRec>* out) override;
    HRESULT GetArray2(std::vector<ControlBindingRec>* out) override;
    HRESULT SetArray1(uint32_t count, const ControlBindingRec* records) override;
    HRESULT SetArray2(uint32_t count, const ControlBindingRec* records) override;

    // ----- value transfers (the owner decides when) -----
    // The channel's limits into "Min" and "Max"; a name the control does
    // not know is skipped.
    void PutLimits(float minimum, float maximum);
    // The text into the owner's text property.
    void PutText(const QString& text);
    // The control fired an event.
    void OnEvent(int32_t dispid);

private:
    IHostedEnvironment* Env() const;
    // A new control object of the owner's class, or null.
    ComPtr<IHostedControl> MakeControl(QString* error);
    void Adopt(ComPtr<IHostedControl> control);
    // The control's state into a new compound file; empty on failure.
    QByteArray SaveState(QString* error);
    void Disconnect();

    CActiveXCtl& m_owner;
    ControlStateFrame m_frame;
    // The tree the stored state was read into, so that streams the control
    // does not know of are written back with it.
    CompoundStorage m_tree;
    ComPtr<IHostedControl> m_control;
    ComPtr<IPersistComponent> m_persist;
    std::optional<ComponentClassInfo> m_info;
    ComPtr<IChannelBinding> m_binding;
    ComPtr<IUnknown> m_adapter;
    bool m_adapterAttached = false;
    CDispatchDriver m_dispatch;
    std::unique_ptr<CEventRelay> m_events;
    WindowId m_windowOwner = 0;
    bool m_uiActive = false;
    bool m_frozen = true;

    bool m_userMode = false;
    uint32_t m_backColor = 0xFF;
    uint32_t m_foreColor = 0;
    uint32_t m_localeId = 0;
};
