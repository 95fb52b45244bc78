/*
 * Three property pages edit a control through interfaces queried from the objects handed to
 * SetObjects: one binding chosen from the channel base, the control's own properties as text, and
 * a table of binding records. Each page follows the same path: SetObjects loads a working copy,
 * Activate builds widgets that edit that copy, and Apply writes it back to the control. SetObjects
 * has to succeed first, because Activate fills the widgets from the loaded copy and Apply returns
 * E_UNEXPECTED without a target. The dirty flag tells whether the copy differs from what was
 * loaded or applied.
 */
#include "forms/hosted/hostedpages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/ui/stringtable.h"
#include "suite/channelserver.h"

HRESULT CPageBase::GetTitle(QString* out) {
    if (!out) return E_POINTER;
    *out = m_title;
    return S_OK;
}

// ----- CBindingPage -----

CBindingPage::CBindingPage(IChannelBase* channels, const PageText& text)
    : CPageBase(text(kIdsTitle, "Binding")), m_channels(channels) {}

// Only the first object is edited. An empty list, a null first entry or an object without
// IChannelBinding gives E_NOINTERFACE and leaves no target, so a later Apply is refused.
HRESULT CBindingPage::SetObjects(const std::vector<IUnknown*>& objects) {
    m_target.Reset();
    if (!objects.empty() && objects.front())
        m_target = ComPtr<IUnknown>(objects.front()).As<IChannelBinding>();
    if (!m_target) return E_NOINTERFACE;
    m_target->GetBinding(&m_binding);
    SetDirty(false);
    return S_OK;
}

// Replaces the working copy only; the control sees the new binding when Apply runs.
void CBindingPage::SetBinding(const ItemBindingRec& binding) {
    m_binding = binding;
    SetDirty(true);
}

HRESULT CBindingPage::Apply() {
    if (!m_target) return E_UNEXPECTED;
    const HRESULT hr = m_target->SetBinding(&m_binding);
    // A rejected binding keeps the page dirty, so the edit still counts as pending and Apply can
    // be tried again.
    if (SUCCEEDED(hr)) SetDirty(false);
    return hr;
}

namespace {

// Activate names each box after its decimal id, and this lookup relies on that name. The result is
// null when there is no page, which lets the fill methods return early.
QComboBox* Combo(QWidget* page, int id) {
    return page ? page->findChild<QComboBox*>(QString::number(id)) : nullptr;
}

// findData gives -1 for a value not in the list, and index -1 clears the selection. Callers test
// for a negative index to learn that the stored value is not on offer, so this must not fall back
// to an item itself.
void SelectData(QComboBox* box, uint32_t value) {
    const int at = box->findData(value);
    box->setCurrentIndex(at);
}

}  // namespace

// The three boxes form a chain: the object decides which channels are listed, and the channel
// decides the attributes. A second call returns the existing widget, so the boxes are filled and
// connected once.
QWidget* CBindingPage::Activate(QWidget* parent) {
    if (m_widget) return m_widget;
    auto* page = new QWidget(parent);
    m_widget = page;
    auto* form = new QFormLayout(page);
    for (const auto& [id, label] :
         {std::pair{kObjectId, "Object"}, std::pair{kChannelId, "Channel"},
          std::pair{kAttributeId, "Attribute"}}) {
        auto* box = new QComboBox(page);
        box->setObjectName(QString::number(id));
        form->addRow(UiText(QString::fromLatin1(label)), box);
    }
    m_filling = true;
    QComboBox* objects = Combo(page, kObjectId);
    std::vector<ObjectRec> list;
    // When there is no channel base or the call fails, the list stays empty and the stored
    // sourceId is left alone, since the fallback below needs at least one item.
    if (m_channels && ServerSucceeded(m_channels->GetObjects(&list)))
        for (const ObjectRec& o : list) objects->addItem(RecordText(o.name), uint32_t(o.number));
    SelectData(objects, m_binding.sourceId);
    // A binding to no object of the base takes the first one shown, as
    // the channel and attribute lists below take theirs.
    if (objects->currentIndex() < 0 && objects->count() > 0) {
        objects->setCurrentIndex(0);
        m_binding.sourceId = objects->currentData().toUInt();
        SetDirty(true);
    }
    m_filling = false;
    // Has to follow the object selection, because it queries by m_binding.sourceId, which may just
    // have been replaced. It goes on to fill the attributes too.
    FillChannels();
    QObject::connect(objects, &QComboBox::currentIndexChanged, page, [this] {
        if (m_filling) return;
        m_binding.sourceId = Combo(m_widget, kObjectId)->currentData().toUInt();
        SetDirty(true);
        FillChannels();
    });
    QObject::connect(Combo(page, kChannelId), &QComboBox::currentIndexChanged, page, [this] {
        if (m_filling) return;
        m_binding.channel = Combo(m_widget, kChannelId)->currentData().toUInt();
        SetDirty(true);
        FillAttributes();
    });
    QObject::connect(Combo(page, kAttributeId), &QComboBox::currentIndexChanged, page, [this] {
        if (m_filling) return;
        m_binding.attribute = uint16_t(Combo(m_widget, kAttributeId)->currentData().toUInt());
        SetDirty(true);
    });
    return page;
}

// Lists the channels of the bound object and keeps the stored channel if that object has it. With
// channel 7 stored and an object offering 1 and 2, SelectData finds nothing, so the binding moves
// to 1 and the page becomes dirty. With 7 on offer, nothing changes.
void CBindingPage::FillChannels() {
    QComboBox* channels = Combo(m_widget, kChannelId);
    if (!channels) return;
    // Clearing a combo box, or adding the first item to an empty one, changes its current index
    // and emits currentIndexChanged. Without this flag the handler would overwrite the stored
    // channel before SelectData could look for it.
    m_filling = true;
    channels->clear();
    std::vector<ObjChannelRec> list;
    ObjectRec object;
    object.number = uint16_t(m_binding.sourceId);
    if (m_channels && ServerSucceeded(m_channels->GetObjectChannels(object, &list)))
        for (const ObjChannelRec& c : list)
            channels->addItem(RecordText(c.name), uint32_t(c.channel));
    SelectData(channels, m_binding.channel);
    if (channels->currentIndex() < 0 && channels->count() > 0) {
        channels->setCurrentIndex(0);
        m_binding.channel = channels->currentData().toUInt();
        SetDirty(true);
    }
    m_filling = false;
    // Runs even if the channel stayed the same, because the object may have changed. The flag is
    // dropped before the call since FillAttributes raises and lowers it itself.
    FillAttributes();
}

// Last link of the chain: lists the attributes of m_binding.channel, so that field must be settled
// before the call. An empty list leaves the stored attribute as it was.
void CBindingPage::FillAttributes() {
    QComboBox* attributes = Combo(m_widget, kAttributeId);
    if (!attributes) return;
    m_filling = true;
    attributes->clear();
    std::vector<AttributeRec> list;
    ObjChannelRec channel;
    channel.channel = uint16_t(m_binding.channel);
    if (m_channels && ServerSucceeded(m_channels->GetAttributes(0, channel, &list)))
        for (const AttributeRec& a : list) attributes->addItem(RecordText(a.name), a.code);
    SelectData(attributes, m_binding.attribute);
    if (attributes->currentIndex() < 0 && attributes->count() > 0) {
        attributes->setCurrentIndex(0);
        m_binding.attribute = uint16_t(attributes->currentData().toUInt());
    }
    m_filling = false;
}

// ----- CDispatchPage -----

CDispatchPage::CDispatchPage(const ComponentClassInfo& info, const PageText& text)
    : CPageBase(text(kIdsTitle, "Properties")), m_info(info) {}

// Reads the properties once into m_values, which then drives both the edit fields and Apply.
// Earlier edits are forgotten, because m_changed is cleared along with them.
HRESULT CDispatchPage::SetObjects(const std::vector<IUnknown*>& objects) {
    m_control.Reset();
    m_dispatch.Release();
    if (!objects.empty() && objects.front())
        m_control = ComPtr<IUnknown>(objects.front()).As<IHostedControl>();
    if (!m_control) return E_NOINTERFACE;
    m_dispatch.Attach(m_control->Object(), m_info);
    m_values.clear();
    for (const ComponentMember& p : m_info.properties) {
        QVariant v;
        // Properties that cannot be read or shown as text get no field. String lists are excluded
        // by type because QVariant also reports them as convertible to QString.
        if (SUCCEEDED(m_dispatch.GetProperty(p.dispid, &v)) && v.canConvert<QString>() &&
            v.typeId() != QMetaType::QStringList)
            m_values.emplace_back(p.dispid, v);
    }
    m_changed.clear();
    SetDirty(false);
    return S_OK;
}

// Ids that SetObjects did not load are ignored. An id enters m_changed once however often it is
// edited, so typing three characters still leads to a single write in Apply.
void CDispatchPage::SetValue(int32_t dispid, const QVariant& value) {
    for (auto& [id, v] : m_values)
        if (id == dispid) {
            v = value;
            if (std::find(m_changed.begin(), m_changed.end(), id) == m_changed.end())
                m_changed.push_back(id);
            SetDirty(true);
        }
}

QVariant CDispatchPage::Value(int32_t dispid) const {
    for (const auto& [id, v] : m_values)
        if (id == dispid) return v;
    return {};
}

QWidget* CDispatchPage::Activate(QWidget* parent) {
    if (m_widget) return m_widget;
    auto* page = new QWidget(parent);
    m_widget = page;
    auto* form = new QFormLayout(page);
    for (const auto& [id, value] : m_values) {
        const ComponentMember* member = m_info.PropertyById(id);
        auto* edit = new QLineEdit(value.toString(), page);
        // The property keeps its name; the user reads it in the editor's
        // language where the string tables have it.
        edit->setObjectName(member ? member->name : QString::number(id));
        form->addRow(member ? UiText(member->name) : QString::number(id), edit);
        const int32_t dispid = id;
        // Each keystroke stores the typed text as a QString, so Apply passes a string even where
        // the property was read as a number.
        QObject::connect(edit, &QLineEdit::textEdited, page,
                         [this, dispid](const QString& text) { SetValue(dispid, text); });
    }
    return page;
}

HRESULT CDispatchPage::Apply() {
    if (!m_control) return E_UNEXPECTED;
    HRESULT result = S_OK;
    // Only edited properties are written; the others are never put back to the control.
    for (int32_t id : m_changed) {
        const HRESULT hr = m_dispatch.PutProperty(id, Value(id));
        // A failure does not stop the loop, and the last failing code is returned: results of
        // S_OK, E_FAIL, S_OK give E_FAIL.
        if (FAILED(hr)) result = hr;
    }
    m_changed.clear();
    SetDirty(false);
    return result;
}

// ----- CFormBindingPage -----

CFormBindingPage::CFormBindingPage(const ComponentClassInfo& info, const PageText& text)
    : CPageBase(text(kIdsTitle, "Form binding")),
      m_info(info),
      m_add(text(kIdsAdd, "Add")),
      m_remove(text(kIdsRemove, "Remove")) {}

HRESULT CFormBindingPage::SetObjects(const std::vector<IUnknown*>& objects) {
    m_site.Reset();
    // Takes the first object that offers IBindingArraySite, wherever it stands in the list; null
    // entries are skipped.
    for (IUnknown* o : objects)
        if (o && !m_site) m_site = ComPtr<IUnknown>(o).As<IBindingArraySite>();
    if (!m_site) return E_NOINTERFACE;
    m_site->GetArray1(&m_records);
    SetDirty(false);
    return S_OK;
}

HRESULT CFormBindingPage::Apply() {
    if (!m_site) return E_UNEXPECTED;
    if (m_records.empty()) return S_FALSE;
    const HRESULT hr = m_site->SetArray1(uint32_t(m_records.size()), m_records.data());
    if (SUCCEEDED(hr)) SetDirty(false);
    return hr;
}

namespace {

// Column positions in the table, in the same order as the header labels set in Activate; kColumns
// is their count. kReceive and kSend here are positions, while the flag bits of those names need
// the ControlBindingRec qualifier.
enum Column {
    kProperty,
    kReceive,
    kReceiveChannel,
    kReceiveAttribute,
    kSend,
    kSendChannel,
    kSendAttribute,
    kEvent,
    kColumns
};

}  // namespace

QWidget* CFormBindingPage::Activate(QWidget* parent) {
    if (m_widget) return m_widget;
    auto* page = new QWidget(parent);
    m_widget = page;
    auto* table = new QTableWidget(0, kColumns, page);
    table->setObjectName(QStringLiteral("Records"));
    table->setHorizontalHeaderLabels({UiText(u"Property"), UiText(u"Receive"), UiText(u"Channel"),
                                      UiText(u"Attribute"), UiText(u"Send"), UiText(u"Channel"),
                                      UiText(u"Attribute"), UiText(u"Event")});
    table->verticalHeader()->hide();
    auto* add = new QPushButton(m_add, page);
    add->setObjectName(QStringLiteral("Add"));
    auto* remove = new QPushButton(m_remove, page);
    remove->setObjectName(QStringLiteral("Remove"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(table, 1);
    layout->addLayout(buttons);

    // The value is set before the signal is connected, so filling the table does not count as an
    // edit. A stored value outside the range is shown clamped, but the record keeps it until the
    // user changes the box.
    const auto spin = [this, table](int row, int column, int value, int maximum, auto set) {
        auto* box = new QSpinBox(table);
        box->setRange(0, maximum);
        box->setValue(value);
        table->setCellWidget(row, column, box);
        QObject::connect(box, &QSpinBox::valueChanged, table, [this, row, set](int v) {
            if (size_t(row) < m_records.size()) set(m_records[size_t(row)], v);
            Changed();
        });
    };
    const auto check = [this, table](int row, int column, bool on, uint16_t flag) {
        auto* box = new QCheckBox(table);
        box->setChecked(on);
        table->setCellWidget(row, column, box);
        QObject::connect(box, &QCheckBox::toggled, table, [this, row, flag](bool v) {
            if (size_t(row) >= m_records.size()) return;
            uint16_t& flags = m_records[size_t(row)].flags;
            // Touches just the one bit: with flags 5 and flag 4, unchecking gives 1 and checking
            // again gives 5.
            flags = v ? flags | flag : flags & ~flag;
            Changed();
        });
    };
    // Rebuilds all rows from m_records. It captures the table and both helpers by value because
    // the button handlers keep copies of it after Activate has returned.
    const auto fill = [=, this] {
        // Going to zero rows first discards the old cell widgets, whose handlers hold the row
        // index they were created with.
        table->setRowCount(0);
        table->setRowCount(int(m_records.size()));
        for (int row = 0; row < int(m_records.size()); ++row) {
            const ControlBindingRec& r = m_records[size_t(row)];
            auto* property = new QComboBox(table);
            for (const ComponentMember& p : m_info.properties) property->addItem(p.name, p.dispid);
            // The dispid travels as item data while the name is shown. A dispid the class does not
            // list leaves the box blank and the record unchanged until the user picks a property.
            property->setCurrentIndex(property->findData(r.property));
            table->setCellWidget(row, kProperty, property);
            QObject::connect(
                property, &QComboBox::currentIndexChanged, table, [this, row, property] {
                    if (size_t(row) < m_records.size())
                        m_records[size_t(row)].property = property->currentData().toInt();
                    Changed();
                });
            check(row, kReceive, r.flags & ControlBindingRec::kReceive,
                  ControlBindingRec::kReceive);
            spin(row, kReceiveChannel, int(r.receiveChannel), 0xFFFF,
                 [](ControlBindingRec& rec, int v) { rec.receiveChannel = uint32_t(v); });
            spin(row, kReceiveAttribute, r.receiveAttribute, 255,
                 [](ControlBindingRec& rec, int v) { rec.receiveAttribute = int16_t(v); });
            check(row, kSend, r.flags & ControlBindingRec::kSend, ControlBindingRec::kSend);
            spin(row, kSendChannel, r.sendChannel, 0xFFFF,
                 [](ControlBindingRec& rec, int v) { rec.sendChannel = uint16_t(v); });
            spin(row, kSendAttribute, r.sendAttribute, 255,
                 [](ControlBindingRec& rec, int v) { rec.sendAttribute = uint8_t(v); });
            spin(row, kEvent, r.event, 0xFFFF,
                 [](ControlBindingRec& rec, int v) { rec.event = v; });
        }
    };
    fill();
    QObject::connect(add, &QPushButton::clicked, page, [this, fill] {
        ControlBindingRec r;
        // kEnabled has no column in the table, so a new record has to get it here. Sending starts
        // switched off.
        r.flags = ControlBindingRec::kEnabled | ControlBindingRec::kReceive;
        if (!m_info.properties.empty()) r.property = m_info.properties.front().dispid;
        m_records.push_back(r);
        Changed();
        fill();
    });
    QObject::connect(remove, &QPushButton::clicked, page, [this, table, fill] {
        const int row = table->currentRow();
        if (row < 0 || size_t(row) >= m_records.size()) return;
        m_records.erase(m_records.begin() + row);
        Changed();
        // Later records move up by one, so the rows must be rebuilt: after removing row 1 of
        // three, the former record 2 is record 1, and its boxes need handlers for that index.
        fill();
    });
    return page;
}
