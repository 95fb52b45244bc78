#pragma once
// The editor's binding adapter: it keeps the one channel binding of a
// control that asks for it (INeedsBindingAdapter) and puts the channel's
// values into the control's value property. The binding lives in the
// control's properties "BoundSource", "BoundChannel" and "BoundAttribute"
// when it has them, so that it is kept with the control's state; otherwise
// in the adapter, for as long as the control is shown.

#include "forms/hosted/dispatchdriver.h"
#include "forms/hosted/hostedcomponent.h"
#include "platform/com/comobject.h"

class IBindingAdapterAttach : public IUnknown {
public:
    static const IID& Iid() {
        static const IID id = MakeGuid("{B7A36A32-1B05-44EF-8773-3C79A277C266}");
        return id;
    }
    // null detaches the control.
    virtual HRESULT Attach(IUnknown* control, const ComponentClassInfo* info) = 0;
};

class CBindingAdapter final : public ComObject<IChannelBinding, IBindingAdapterAttach> {
public:
    HRESULT Attach(IUnknown* control, const ComponentClassInfo* info) override;

    HRESULT GetBinding(ItemBindingRec* out) override;
    HRESULT SetBinding(const ItemBindingRec* binding) override;
    HRESULT SetDataLink(IUnknown*) override { return S_OK; }
    HRESULT GetBindings(std::vector<ItemBindingRec>* out) override;
    HRESULT GetSpecialFlag(bool* out) override;
    HRESULT SetResultObject(IUnknown*) override { return E_NOTIMPL; }
    HRESULT SetChannelBase(IUnknown*) override { return S_OK; }
    HRESULT OnValue(const ItemBindingRec& binding, const ComponentValueTime& time, uint16_t quality,
                    uint32_t raw) override;
    HRESULT GetStateFlag(bool* out) override;
    HRESULT WantsText(bool* out) override;
    HRESULT SetText(const QString&) override { return S_FALSE; }
    HRESULT SetRunMode(bool) override { return S_OK; }

private:
    ComPtr<IHostedControl> m_control;
    CDispatchDriver m_dispatch;
    ItemBindingRec m_binding{0, 0xFFFF, 0, 0};
};
