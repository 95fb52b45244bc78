/*
 * Acts as the channel binding of a control that has none of its own, by mapping the fields of one
 * binding to named properties of the control and putting channel values into its value property.
 * Attach sets up the dispatch driver that these reads and writes go through. The copy in m_binding
 * fills in for each property the control lacks.
 */
#include "forms/hosted/bindingadapter.h"

namespace {

constexpr const char* kSource = "BoundSource";
constexpr const char* kChannel = "BoundChannel";
constexpr const char* kAttribute = "BoundAttribute";

}  // namespace

HRESULT CBindingAdapter::Attach(IUnknown* control, const ComponentClassInfo* info) {
    // The old control is let go first, so a null control or one without IHostedControl leaves the
    // adapter detached.
    m_dispatch.Release();
    m_control = control ? ComPtr<IUnknown>(control).As<IHostedControl>() : nullptr;
    if (control && !m_control) return E_NOINTERFACE;
    if (m_control && info) m_dispatch.Attach(m_control->Object(), *info);
    return S_OK;
}

HRESULT CBindingAdapter::GetBinding(ItemBindingRec* out) {
    if (!out) return E_POINTER;
    *out = m_binding;
    QVariant v;
    // Each field falls back by itself: if only "BoundChannel" can be read, the source and
    // attribute still come from m_binding.
    const auto read = [&](const char* name, uint32_t& field) {
        if (const std::optional<int32_t> id = m_dispatch.IdOfName(QLatin1String(name)))
            if (SUCCEEDED(m_dispatch.GetProperty(*id, &v))) field = v.toUInt();
    };
    read(kSource, out->sourceId);
    read(kChannel, out->channel);
    // The field is narrower than the uint32_t that read fills, so the value passes through a local
    // and is cut to 16 bits.
    uint32_t attribute = out->attribute;
    read(kAttribute, attribute);
    out->attribute = uint16_t(attribute);
    return S_OK;
}

HRESULT CBindingAdapter::SetBinding(const ItemBindingRec* binding) {
    if (!binding) return E_POINTER;
    m_binding = *binding;
    const auto write = [&](const char* name, uint32_t value) {
        if (const std::optional<int32_t> id = m_dispatch.IdOfName(QLatin1String(name)))
            m_dispatch.PutProperty(*id, QVariant(value));
    };
    write(kSource, binding->sourceId);
    write(kChannel, binding->channel);
    write(kAttribute, binding->attribute);
    return S_OK;
}

HRESULT CBindingAdapter::GetBindings(std::vector<ItemBindingRec>*) {
    // The failure tells callers that there is one binding and no list.
    return E_NOTIMPL;
}

HRESULT CBindingAdapter::GetSpecialFlag(bool* out) {
    if (!out) return E_POINTER;
    *out = false;
    return S_OK;
}

HRESULT CBindingAdapter::OnValue(const ItemBindingRec& binding, const ComponentValueTime&, uint16_t,
                                 uint32_t raw) {
    ItemBindingRec mine;
    GetBinding(&mine);
    if (binding.channel != mine.channel || binding.attribute != mine.attribute) return S_FALSE;
    float f;
    // raw carries the bits of a float, so they are copied and not converted: 0x3F800000 becomes
    // 1.0, where a cast would give 1065353216.
    std::memcpy(&f, &raw, 4);
    return m_dispatch.PutProperty(DISPID_VALUE, QVariant(double(f)));
}

HRESULT CBindingAdapter::GetStateFlag(bool* out) {
    if (!out) return E_POINTER;
    *out = true;
    return S_OK;
}

HRESULT CBindingAdapter::WantsText(bool* out) {
    if (!out) return E_POINTER;
    *out = false;
    return S_OK;
}
