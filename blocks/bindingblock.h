#pragma once
// The binding block: a channel-bound form is bound to one attribute of one
// channel of one object of the node's channel base, chosen in three lists
// filled from the Channel Base Server, with a "Show" check and two name
// filters (string templates) for the object and the channel lists.
//
// CBindState holds the lists and the binding without any widget; CBindBlock
// shows it in the style bar.

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "blocks/styleblock.h"
#include "platform/com/comptr.h"
#include "suite/channelserver.h"

class CCtl;

class CBindState {
public:
    static constexpr int kObjectTemplateMax = 19;
    static constexpr int kChannelTemplateMax = 13;
    // The longest name a list shows.
    static constexpr int kNameMax = 64;
    // restriction: only the object (1), the object and the channel (2), or
    // all three lists (any other value) can be changed.
    static constexpr uint8_t kObjectOnly = 1;
    static constexpr uint8_t kObjectAndChannel = 2;

    // The channel base the lists come from; null: no connection. Its
    // filtering face is asked for when the base answers it.
    void SetChannelBase(IChannelBase* base);
    IChannelBase* ChannelBase() const { return m_base.Get(); }
    bool CanFilter() const { return bool(m_lookup); }

    void LoadFromItem(const CCtl& form);
    // The lists are shown for a new form: nothing was loaded to keep.
    void ForNewForm() { m_loaded = false; }

    // Fills the lists for the loaded binding, as the block does when it is
    // shown: a template that hides the bound object or channel is dropped.
    // False without a channel base (the block is then not shown).
    bool Init();
    // Refill the lists from the server; a failed call leaves its list and
    // the ones below it empty. FillObjects is false without a channel base
    // or when the object list cannot be had.
    bool FillObjects();
    void FillChannels();
    void FillAttributes();

    // The user picks an entry (an index into the list).
    void SelectObject(int index);
    void SelectChannel(int index);
    void SelectAttribute(int index);

    // The templates, cut to their length.
    const QString& ObjectTemplate() const { return m_objectTemplate; }
    const QString& ChannelTemplate() const { return m_channelTemplate; }
    void SetObjectTemplate(const QString& text) {
        m_objectTemplate = text.left(kObjectTemplateMax);
    }
    void SetChannelTemplate(const QString& text) {
        m_channelTemplate = text.left(kChannelTemplateMax);
    }
    void SaveTemplates();
    void RestoreTemplates();
    // The user changed a template: what the lists show now is chosen.
    void MarkChosen() { m_chosen = true; }

    // Writes the chosen entries into the form: an empty list gives 0 for
    // its part, an empty attribute list keeps the form's attribute.
    void StoreBinding(CCtl& form) const;
    // Whether a form loaded into the lists keeps its own binding when the
    // block is applied: the lists do not hold it (an unbound form, a channel
    // missing from the base) and the user has picked no entry since.
    bool KeepsLoadedBinding() const;

    // The chosen entries; null when their list is empty.
    const ObjectRec* CurrentObject() const;
    const ObjChannelRec* CurrentChannel() const;
    const AttributeRec* CurrentAttribute() const;

    const std::vector<ObjectRec>& Objects() const { return m_objects; }
    const std::vector<ObjChannelRec>& Channels() const { return m_channels; }
    const std::vector<AttributeRec>& Attributes() const { return m_attributes; }
    int ObjectIndex() const { return m_objectIndex; }
    int ChannelIndex() const { return m_channelIndex; }
    int AttributeIndex() const { return m_attributeIndex; }

    // The binding as loaded or last chosen.
    uint16_t objectId = 0;
    uint16_t channel = 0;
    uint8_t attribute = 0;
    bool show = true;
    // False hides the "Show" check (the free forms).
    bool showShowCheck = true;
    uint8_t restriction = 0;

private:
    void ClearObjects();
    void ClearChannels();
    void ClearAttributes();

    ComPtr<IChannelBase> m_base;
    ComPtr<IChannelLookup> m_lookup;
    QString m_objectTemplate;
    QString m_channelTemplate;
    QString m_savedObjectTemplate;
    QString m_savedChannelTemplate;
    std::vector<ObjectRec> m_objects;
    std::vector<ObjChannelRec> m_channels;
    std::vector<AttributeRec> m_attributes;
    int m_objectIndex = -1;
    int m_channelIndex = -1;
    int m_attributeIndex = -1;
    // Loaded from a form, and whether the user has picked an entry since.
    bool m_loaded = false;
    bool m_chosen = false;
};

class CBindBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 1037;
    static constexpr int kObjectList = 406;
    static constexpr int kChannelList = 407;
    static constexpr int kAttributeList = 408;
    static constexpr int kShowCheck = 2014;
    static constexpr int kObjectTemplateButton = 2148;
    static constexpr int kChannelTemplateButton = 2149;

    explicit CBindBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}

    CBindState& State() { return m_state; }
    const CBindState& State() const { return m_state; }
    // Where the block finds the channel base when it is shown.
    void SetChannelBaseSource(std::function<IChannelBase*()> source) {
        m_source = std::move(source);
    }

    void LoadFromItem(const CCtl& form) { m_state.LoadFromItem(form); }
    // Only while the block is shown: a block that is not shown (no channel
    // base) leaves the form's binding as it is.
    void StoreBinding(CCtl& form) const;
    // Applies the block to the form it was loaded from (or a new one): as
    // StoreBinding, but a loaded binding the lists do not hold is kept.
    void ApplyToItem(CCtl& form) const;
    void RestoreTemplates();
    void RefreshControls() override;

signals:
    // Another object was chosen in the object list.
    void ObjectChosen(uint16_t objectId);

protected:
    bool BuildControls(uint16_t templateId) override;

private:
    void ShowObjects();
    void ShowChannels();
    void ShowAttributes();
    void EditTemplate(bool channelMode);

    CBindState m_state;
    std::function<IChannelBase*()> m_source;
    // The controls, while the block is shown.
    QPointer<QComboBox> m_objects;
    QPointer<QComboBox> m_channels;
    QPointer<QComboBox> m_attributes;
    QPointer<QCheckBox> m_show;
    QPointer<QPushButton> m_objectButton;
    QPointer<QPushButton> m_channelButton;
};
