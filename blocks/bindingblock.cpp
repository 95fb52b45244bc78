/*
 * Binds an item to an object, a channel and an attribute through three lists, each depending on
 * the one above. CBindState keeps the wanted numbers, the fetched lists and the selected rows;
 * CBindBlock draws them in combo boxes. Filling runs downwards, objects to channels to attributes,
 * and so does showing, so the state has to be refilled before the matching Show call. A user's
 * pick goes to the state first, then the lists below are redrawn. ApplyToItem finally writes the
 * selected rows to the item, or leaves its binding alone when it could not be shown and nothing
 * was chosen.
 */
#include "blocks/bindingblock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "blocks/templatedlg.h"
#include "blocks/toolstylebar.h"
#include "items/ctl.h"
#include "platform/ui/stringtable.h"

namespace {

bool Succeeded(HRESULT hr) {
    return ServerSucceeded(hr);
}

}  // namespace

// ----- CBindState -----

void CBindState::SetChannelBase(IChannelBase* base) {
    // The lookup is a second interface of the same base and may be missing, so users of it test
    // for null. Lists fetched earlier stay until the next fill.
    m_base = ComPtr<IChannelBase>(base);
    m_lookup = m_base ? m_base.As<IChannelLookup>() : ComPtr<IChannelLookup>();
}

// Sets only the wanted numbers; the lists and rows follow at the next fill. Clearing m_chosen puts
// the loaded binding under the protection of KeepsLoadedBinding.
void CBindState::LoadFromItem(const CCtl& form) {
    objectId = form.SourceId();
    channel = form.Channel();
    attribute = form.Attribute();
    show = (form.State() & CSkvItem::kStateShow) != 0;
    m_loaded = true;
    m_chosen = false;
}

// True when the selected rows do not stand for the loaded binding and the user has picked nothing.
// If an item is bound to channel 7 and the list lacks it, row 0 gets selected, and storing that
// row would silently rebind the item. An empty attribute list does not count as a difference.
bool CBindState::KeepsLoadedBinding() const {
    if (!m_loaded || m_chosen) return false;
    const ObjectRec* object = CurrentObject();
    const ObjChannelRec* chosen = CurrentChannel();
    const AttributeRec* attr = CurrentAttribute();
    return !(object && object->number == objectId && chosen && chosen->channel == channel &&
             (!attr || attr->code == attribute));
}

// Clearing runs down the chain, so no channel or attribute can outlast the object it belongs to.
// An index of -1 makes the Current functions return null.
void CBindState::ClearObjects() {
    m_objects.clear();
    m_objectIndex = -1;
    ClearChannels();
}

void CBindState::ClearChannels() {
    m_channels.clear();
    m_channelIndex = -1;
    ClearAttributes();
}

void CBindState::ClearAttributes() {
    m_attributes.clear();
    m_attributeIndex = -1;
}

bool CBindState::FillObjects() {
    if (!m_base && !m_lookup) return false;
    // The old lists go before the call, so a failed fetch returns false with all three empty. A
    // successful fetch of no objects still returns true.
    ClearObjects();
    std::vector<ObjectRec> list;
    HRESULT hr;
    if (m_lookup && !m_objectTemplate.isEmpty()) {
        // The lookup names every object: the template keeps those whose
        // names contain it, as the channel search does.
        hr = m_lookup->GetObjects(&list);
        if (Succeeded(hr))
            std::erase_if(list, [this](const ObjectRec& o) {
                // Case matters: the template "Pump" keeps "Pump 1" and drops "pump 2".
                return !RecordText(o.name).contains(m_objectTemplate, Qt::CaseSensitive);
            });
    } else {
        hr = m_base ? m_base->GetObjects(&list) : m_lookup->GetObjects(&list);
    }
    if (!Succeeded(hr)) return false;
    m_objects = std::move(list);
    if (!m_objects.empty()) {
        // Falls back to the first row when the wanted object is not listed. objectId keeps its
        // number, so a later fill with another template can still find it.
        m_objectIndex = 0;
        for (size_t i = 0; i < m_objects.size(); ++i)
            if (m_objects[i].number == objectId) {
                m_objectIndex = int(i);
                break;
            }
    }
    FillChannels();
    return true;
}

void CBindState::FillChannels() {
    ClearChannels();
    const ObjectRec* object = CurrentObject();
    if (!object || (!m_base && !m_lookup)) return;
    std::vector<ObjChannelRec> list;
    HRESULT hr;
    // A template needs the lookup; without one the base lists the object's own channels, and the
    // lookup with an empty template serves when there is no base.
    if (m_lookup && !m_channelTemplate.isEmpty())
        hr = m_lookup->FindChannels(m_channelTemplate, object->number, &list);
    else if (m_base)
        hr = m_base->GetObjectChannels(*object, &list);
    else
        hr = m_lookup->FindChannels(QString(), object->number, &list);
    // A failed call and an empty list end alike: no channels, index -1 and, through
    // FillAttributes, no attributes. As with objects, an unlisted channel selects row 0 and leaves
    // the wanted number alone.
    if (Succeeded(hr) && !list.empty()) {
        m_channels = std::move(list);
        m_channelIndex = 0;
        for (size_t i = 0; i < m_channels.size(); ++i)
            if (m_channels[i].channel == channel) {
                m_channelIndex = int(i);
                break;
            }
    }
    FillAttributes();
}

void CBindState::FillAttributes() {
    ClearAttributes();
    const ObjChannelRec* current = CurrentChannel();
    // Attributes come from the base alone; without it, or without a channel, the list stays empty.
    if (!current || !m_base) return;
    std::vector<AttributeRec> list;
    if (!Succeeded(m_base->GetAttributes(0, *current, &list)) || list.empty()) return;
    m_attributes = std::move(list);
    m_attributeIndex = 0;
    for (size_t i = 0; i < m_attributes.size(); ++i)
        if (m_attributes[i].code == attribute) {
            m_attributeIndex = int(i);
            break;
        }
}

// Fills the lists and drops a template that hides the loaded binding: with the template "Pump", an
// object "Valve 3" would be missing, so the objects are fetched again unfiltered. If the number is
// still not found, the first row stays selected and the result is true all the same.
bool CBindState::Init() {
    if (!FillObjects()) return false;
    const auto hasObject = [this] {
        return std::any_of(m_objects.begin(), m_objects.end(),
                           [this](const ObjectRec& o) { return o.number == objectId; });
    };
    if (!hasObject()) {
        m_objectTemplate.clear();
        if (!FillObjects()) return false;
    }
    // Checked after the possible second FillObjects, which has refilled the channels too. A miss
    // here costs only the channel template.
    const bool hasChannel =
        std::any_of(m_channels.begin(), m_channels.end(),
                    [this](const ObjChannelRec& c) { return c.channel == channel; });
    if (!hasChannel) {
        m_channelTemplate.clear();
        FillChannels();
    }
    return true;
}

void CBindState::SelectObject(int index) {
    if (index < 0 || index >= int(m_objects.size())) return;
    m_objectIndex = index;
    // Works from m_objectIndex, so the index must be set first. The wanted channel number is kept:
    // if the new object has a channel with that number it is selected, otherwise the first one is.
    FillChannels();
    objectId = m_objects[size_t(index)].number;
    m_chosen = true;
}

void CBindState::SelectChannel(int index) {
    if (index < 0 || index >= int(m_channels.size())) return;
    m_channelIndex = index;
    // Reads the channel just selected and tries to keep the attribute code across the change.
    FillAttributes();
    channel = m_channels[size_t(index)].channel;
    m_chosen = true;
}

void CBindState::SelectAttribute(int index) {
    // An index out of range, such as -1 from an empty list, changes nothing and does not count as
    // a choice.
    if (index < 0 || index >= int(m_attributes.size())) return;
    m_attributeIndex = index;
    attribute = uint8_t(m_attributes[size_t(index)].code);
    m_chosen = true;
}

void CBindState::SaveTemplates() {
    m_savedObjectTemplate = m_objectTemplate;
    m_savedChannelTemplate = m_channelTemplate;
}

// Brings back the templates only; the lists keep the rows of the last fill.
void CBindState::RestoreTemplates() {
    m_objectTemplate = m_savedObjectTemplate;
    m_channelTemplate = m_savedChannelTemplate;
}

// The pointer leads into the list and is valid only until the next fill or clear.
const ObjectRec* CBindState::CurrentObject() const {
    return m_objectIndex >= 0 && m_objectIndex < int(m_objects.size())
               ? &m_objects[size_t(m_objectIndex)]
               : nullptr;
}

const ObjChannelRec* CBindState::CurrentChannel() const {
    return m_channelIndex >= 0 && m_channelIndex < int(m_channels.size())
               ? &m_channels[size_t(m_channelIndex)]
               : nullptr;
}

const AttributeRec* CBindState::CurrentAttribute() const {
    return m_attributeIndex >= 0 && m_attributeIndex < int(m_attributes.size())
               ? &m_attributes[size_t(m_attributeIndex)]
               : nullptr;
}

// Takes the numbers from the selected rows, not from objectId and channel, which may hold numbers
// that no row shows. Without a row, source, channel and flags are stored as 0.
void CBindState::StoreBinding(CCtl& form) const {
    const ObjectRec* object = CurrentObject();
    const ObjChannelRec* chosen = CurrentChannel();
    const AttributeRec* attr = CurrentAttribute();
    ChannelBinding binding;
    binding.sourceId = object ? object->number : 0;
    binding.channel = chosen ? chosen->channel : 0;
    binding.attribute = 0;
    binding.valueFlags = chosen ? chosen->flags : 0;
    form.SetChannel(binding.channel);
    form.SetValueFlags(binding.valueFlags);
    // Without an attribute list there is no code to pass on, so this call is left out.
    if (attr) form.SetAttribute(uint8_t(attr->code));
    form.SetBinding(binding, true);
    form.SetShowAtStart(show);
}

// ----- CBindBlock -----

namespace {

// Shortens only what the list shows; the records in the state keep their full names.
QString ListName(const QString& name) {
    return name.left(CBindState::kNameMax);
}

}  // namespace

bool CBindBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    // The state is filled before any widget is made, so a failure below leaves the block without
    // controls, and later calls see that and do nothing.
    m_state.SetChannelBase(m_source ? m_source() : nullptr);
    // Without a channel base there is nothing to choose from.
    if (!m_state.Init()) return false;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    // The three labels share the width of the longest in any language.
    int labels = 30;
    {
        QLabel probe(this);
        for (QStringView english : {u"Obj.", u"Chn.", u"Attr."})
            labels = std::max(labels, WidestTextWidth(&probe, english));
    }
    // Builds one line of label, list and optional button, and hands the widgets back through its
    // arguments. The attribute line passes null because it has no template.
    const auto row = [&](QStringView label, int listId, QComboBox*& list, int buttonId,
                         QPushButton** button) {
        auto* line = new QHBoxLayout;
        line->setSpacing(2);
        auto* text = new QLabel(UiText(label), this);
        text->setFixedWidth(labels);
        line->addWidget(text);
        list = new QComboBox(this);
        list->setObjectName(QString::number(listId));
        list->setMinimumWidth(110);
        line->addWidget(list, 1);
        if (button) {
            *button = new QPushButton(this);
            (*button)->setObjectName(QString::number(buttonId));
            (*button)->setFixedWidth(60);
            (*button)->setToolTip(UiText(u"String template"));
            line->addWidget(*button);
        }
        column->addLayout(line);
    };
    QComboBox *objects = nullptr, *channels = nullptr, *attributes = nullptr;
    QPushButton *objectButton = nullptr, *channelButton = nullptr;
    row(u"Obj.", kObjectList, objects, kObjectTemplateButton, &objectButton);
    row(u"Chn.", kChannelList, channels, kChannelTemplateButton, &channelButton);
    row(u"Attr.", kAttributeList, attributes, 0, nullptr);
    m_objects = objects;
    m_channels = channels;
    m_attributes = attributes;
    m_objectButton = objectButton;
    m_channelButton = channelButton;
    m_show = new QCheckBox(UiText(u"Show"), this);
    m_show->setObjectName(QString::number(kShowCheck));
    column->addWidget(m_show);

    // activated is emitted for the user's picks and not for setCurrentIndex, so drawing the lists
    // never marks the block modified. ObjectChosen goes out last, when the state already holds the
    // new object.
    connect(objects, &QComboBox::activated, this, [this](int index) {
        SetModified();
        m_state.SelectObject(index);
        ShowChannels();
        emit ObjectChosen(m_state.objectId);
    });
    connect(channels, &QComboBox::activated, this, [this](int index) {
        SetModified();
        m_state.SelectChannel(index);
        ShowAttributes();
    });
    connect(attributes, &QComboBox::activated, this, [this](int index) {
        SetModified();
        m_state.SelectAttribute(index);
    });
    // clicked, unlike toggled, stays silent when RefreshControls sets the box from the state.
    connect(m_show.data(), &QCheckBox::clicked, this, [this](bool on) {
        m_state.show = on;
        SetModified();
    });
    connect(objectButton, &QPushButton::clicked, this, [this] { EditTemplate(false); });
    connect(channelButton, &QPushButton::clicked, this, [this] { EditTemplate(true); });

    RefreshControls();
    // A freshly built block counts as unmodified, so this comes after the first refresh.
    ClearModified();
    return true;
}

// Redraws everything from the state without fetching. Before the controls exist it does nothing.
void CBindBlock::RefreshControls() {
    if (!m_objects) return;
    ShowObjects();
    const bool filter = m_state.CanFilter();
    m_objectButton->setEnabled(filter);
    m_channelButton->setEnabled(filter);
    m_objectButton->setText(filter ? m_state.ObjectTemplate() : QString());
    m_channelButton->setText(filter ? m_state.ChannelTemplate() : QString());
    m_show->setChecked(m_state.show);
    m_show->setVisible(m_state.showShowCheck);
    // kObjectOnly locks the channel and attribute lists, kObjectAndChannel the attribute list
    // alone.
    m_channels->setEnabled(m_state.restriction != CBindState::kObjectOnly);
    m_attributes->setEnabled(m_state.restriction != CBindState::kObjectOnly &&
                             m_state.restriction != CBindState::kObjectAndChannel);
}

void CBindBlock::ShowObjects() {
    if (!m_objects) return;
    // Keeps clear and addItem from announcing index changes while the list is half built.
    const QSignalBlocker quiet(m_objects);
    m_objects->clear();
    for (const ObjectRec& o : m_state.Objects()) m_objects->addItem(ListName(RecordText(o.name)));
    // Rows are added in the order of the state's list, so a combo index can go straight to the
    // Select functions. Index -1 leaves the box without a selection.
    m_objects->setCurrentIndex(m_state.ObjectIndex());
    ShowChannels();
}

void CBindBlock::ShowChannels() {
    if (!m_channels) return;
    const QSignalBlocker quiet(m_channels);
    m_channels->clear();
    for (const ObjChannelRec& c : m_state.Channels())
        m_channels->addItem(ListName(RecordText(c.name)));
    m_channels->setCurrentIndex(m_state.ChannelIndex());
    ShowAttributes();
}

void CBindBlock::ShowAttributes() {
    if (!m_attributes) return;
    const QSignalBlocker quiet(m_attributes);
    m_attributes->clear();
    for (const AttributeRec& a : m_state.Attributes())
        m_attributes->addItem(ListName(RecordText(a.name)));
    m_attributes->setCurrentIndex(m_state.AttributeIndex());
}

void CBindBlock::EditTemplate(bool channelMode) {
    if (!Bar() || !m_objectButton) return;
    CStringTemplateDlg dialog;
    dialog.SetMode(channelMode ? CStringTemplateDlg::kChannelMode
                               : CStringTemplateDlg::kObjectMode);
    dialog.SetText(channelMode ? m_state.ChannelTemplate() : m_state.ObjectTemplate());
    // Cancel returns here, before template, lists or the choice mark change.
    if (!Bar()->Prompts().RunModal(dialog)) return;
    // The new template may hide the bound row and select another. An accepted template is thus
    // marked as a choice, along with whatever rows it leads to.
    m_state.MarkChosen();
    if (channelMode) {
        m_state.SetChannelTemplate(dialog.Text());
        m_channelButton->setText(m_state.ChannelTemplate());
        // The fill reads the template, and the show reads the filled list, so the three steps
        // cannot trade places.
        m_state.FillChannels();
        ShowChannels();
    } else {
        m_state.SetObjectTemplate(dialog.Text());
        m_objectButton->setText(m_state.ObjectTemplate());
        // Refills all three lists, and ShowObjects redraws all three. If the fetch fails, the
        // boxes are shown empty.
        m_state.FillObjects();
        ShowObjects();
    }
}

// The state is restored even without controls. Only the button captions follow; the lists are not
// fetched again.
void CBindBlock::RestoreTemplates() {
    m_state.RestoreTemplates();
    if (!HasControls()) return;
    m_channelButton->setText(m_state.ChannelTemplate());
    m_objectButton->setText(m_state.ObjectTemplate());
}

// Writes the selected rows without asking KeepsLoadedBinding, so a loaded binding that is not
// listed gets replaced. Without controls the item is untouched.
void CBindBlock::StoreBinding(CCtl& form) const {
    if (HasControls()) m_state.StoreBinding(form);
}

void CBindBlock::ApplyToItem(CCtl& form) const {
    if (!HasControls()) return;
    // Protects a binding that the lists cannot show: if the user only ticks "Show", just that flag
    // reaches the item and its channel stays.
    if (m_state.KeepsLoadedBinding())
        form.SetShowAtStart(m_state.show);
    else
        m_state.StoreBinding(form);
}
