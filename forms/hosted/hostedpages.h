#pragma once
// The suite's property pages of hosted controls, made by the editor: the
// binding page (the one channel a control keeps, chosen among the channel
// base's objects, channels and attributes), the page of the control's
// listed properties, and the form-binding page (the binding records the
// form keeps for a control without the suite's binding interface).

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "forms/hosted/componentregistry.h"
#include "forms/hosted/dispatchdriver.h"
#include "forms/hosted/hostedcomponent.h"
#include "platform/com/comobject.h"

class IChannelBase;

using PageText = std::function<QString(uint32_t id, const char* english)>;

class CPageBase : public ComObject<IComponentPropertyPage> {
public:
    HRESULT GetTitle(QString* out) override;
    HRESULT IsPageDirty() override { return m_dirty ? S_OK : S_FALSE; }
    QWidget* Widget() const { return m_widget.data(); }

protected:
    CPageBase(QString title) : m_title(std::move(title)) {}
    void SetDirty(bool on) { m_dirty = on; }
    QPointer<QWidget> m_widget;

private:
    QString m_title;
    bool m_dirty = false;
};

// Object, channel and attribute of the control's one binding.
class CBindingPage final : public CPageBase {
public:
    static constexpr uint32_t kIdsTitle = 20704;
    static constexpr int kObjectId = 406;
    static constexpr int kChannelId = 407;
    static constexpr int kAttributeId = 408;

    CBindingPage(IChannelBase* channels, const PageText& text);
    HRESULT SetObjects(const std::vector<IUnknown*>& objects) override;
    QWidget* Activate(QWidget* parent) override;
    HRESULT Apply() override;

    const ItemBindingRec& Binding() const { return m_binding; }
    void SetBinding(const ItemBindingRec& binding);

private:
    void FillChannels();
    void FillAttributes();

    IChannelBase* m_channels;
    ComPtr<IChannelBinding> m_target;
    ItemBindingRec m_binding{0, 0xFFFF, 0, 0};
    bool m_filling = false;
};

// The control's listed properties, one line each.
class CDispatchPage final : public CPageBase {
public:
    static constexpr uint32_t kIdsTitle = 20705;

    CDispatchPage(const ComponentClassInfo& info, const PageText& text);
    HRESULT SetObjects(const std::vector<IUnknown*>& objects) override;
    QWidget* Activate(QWidget* parent) override;
    HRESULT Apply() override;

    // The value typed for a property, to be put at Apply.
    void SetValue(int32_t dispid, const QVariant& value);
    QVariant Value(int32_t dispid) const;

private:
    ComponentClassInfo m_info;
    ComPtr<IHostedControl> m_control;
    CDispatchDriver m_dispatch;
    std::vector<std::pair<int32_t, QVariant>> m_values;
    std::vector<int32_t> m_changed;
};

// The binding records of a control whose bindings the form keeps: per
// record the property, the channel and attribute it receives from and
// sends to, and after which event.
class CFormBindingPage final : public CPageBase {
public:
    static constexpr uint32_t kIdsTitle = 20706;
    static constexpr uint32_t kIdsAdd = 41748;
    static constexpr uint32_t kIdsRemove = 41740;

    CFormBindingPage(const ComponentClassInfo& info, const PageText& text);
    HRESULT SetObjects(const std::vector<IUnknown*>& objects) override;
    QWidget* Activate(QWidget* parent) override;
    // The records into the form; none leaves the form's as they are (an
    // array cannot be emptied).
    HRESULT Apply() override;

    std::vector<ControlBindingRec>& Records() { return m_records; }
    void Changed() { SetDirty(true); }

private:
    ComponentClassInfo m_info;
    ComPtr<IBindingArraySite> m_site;
    std::vector<ControlBindingRec> m_records;
    QString m_add, m_remove;
};
