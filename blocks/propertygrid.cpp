/*
 * Shows a list of properties as a two-column tree with an editor per row and passes changed values
 * to the target objects. CPropertyListState holds the entries and targets: Edit stores a new value
 * and marks it pending, and Deliver hands it to the targets, at once in immediate mode or later
 * through Apply. The grid listens through the state's changed hook and rebuilds its rows from the
 * event loop, so rows and editors are short-lived and refer to a property by its id. Choice lists
 * are built on demand, those for objects, channels and attributes from the channel base, and serve
 * both the editors and the value texts.
 */
#include "blocks/propertygrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFontComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <bit>
#include <set>

#include "blocks/colorbutton.h"
#include "blocks/styleblock.h"
#include "platform/gdi/cdc.h"
#include "platform/io/cnumbers.h"
#include "platform/ui/stringtable.h"
#include "suite/channelrecords.h"
#include "suite/channelserver.h"

namespace {

// The changed item handed to a form.
class ItemSource final : public IPropertySource {
public:
    // Keeps a reference, not a copy: the item must outlive the source. Deliver meets this with a
    // local copy of the item.
    explicit ItemSource(const PropertyItem& item) : m_item(item) {}
    HRESULT GetData(PropertyItem& item) override {
        item = m_item;
        return S_OK;
    }

private:
    const PropertyItem& m_item;
};

// Reads at most max characters, so a fixed-width name that fills its field without a terminating
// zero is not overrun.
QString Utf16(const char16_t* text, size_t max) {
    size_t n = 0;
    while (n < max && text[n]) ++n;
    return QString::fromUtf16(text, qsizetype(n));
}

// The choice list an entry's editor offers; empty for editors without one.
std::vector<PropertyChoice> ChoicesOf(const CPropertyListState::Entry& e, IChannelBase* base) {
    const PropertyItem& it = e.item;
    // A list kind set through SetListKind goes before the item's own code; 0 means none was set.
    const int32_t list = e.listKind ? e.listKind : it.listCode;
    switch (it.editor) {
        case kEditorObjectList:
            return ObjectChoices(base);
        case kEditorChannelList:
            return ChannelChoices(base, it.object);
        case kEditorAttributeList:
            return AttributeChoices(base, it.object, it.channel);
        case kEditorPenStyle:
            return PenStyleChoices();
        case kEditorFillStyle:
            return FillStyleChoices();
        default:
            break;
    }
    if (list == -2) return FontSizeChoices();
    if (list == -3) return JustificationChoices();
    return {};
}

}  // namespace

// ----- CPropertyListState -----

void CPropertyListState::AddItems(bool fromListSource, const std::vector<PropertyItem>& items) {
    // Items are appended without a check for duplicates; with a repeated id, FindEntry and the
    // editors reach the first entry. The change is reported once for the whole batch.
    for (const PropertyItem& item : items) {
        Entry e;
        e.item = item;
        e.fromListSource = fromListSource;
        m_entries.push_back(std::move(e));
    }
    Changed();
}

// Null targets are dropped here, so Deliver can call the stored pointers unchecked. The list does
// not own them: Clear forgets them without deleting, and they must stay alive until then.
void CPropertyListState::AddTargets(const std::vector<IItemStyle*>& targets) {
    for (IItemStyle* t : targets)
        if (t) m_targets.push_back(t);
}

// Edits still pending are dropped undelivered; call Apply first if they should reach the targets.
void CPropertyListState::Clear() {
    m_entries.clear();
    m_targets.clear();
    m_modified = false;
    Changed();
}

// The result points into the list itself, so it must not be kept across a call that refills or
// clears the list.
CPropertyListState::Entry* CPropertyListState::FindEntry(int32_t propertyId) {
    for (Entry& e : m_entries)
        if (e.item.propertyId == propertyId) return &e;
    return nullptr;
}

const CPropertyListState::Entry* CPropertyListState::Find(int32_t propertyId) const {
    return const_cast<CPropertyListState*>(this)->FindEntry(propertyId);
}

// Direct children only, in the order they were added; 0 gives the top-level entries.
std::vector<const CPropertyListState::Entry*> CPropertyListState::Children(int32_t parentId) const {
    std::vector<const Entry*> out;
    for (const Entry& e : m_entries)
        if (e.item.parentId == parentId) out.push_back(&e);
    return out;
}

// Code 0 returns the entry to its item's own list code. No change is reported here, so the rows
// show the new list only after Refresh or another reported change.
bool CPropertyListState::SetListKind(int32_t propertyId, int32_t code) {
    Entry* e = FindEntry(propertyId);
    if (!e) return false;
    e->listKind = code;
    return true;
}

void CPropertyListState::Refresh() {
    Changed();
}

// Unlike FindEntry this reaches every entry with the id. An unknown id gives S_FALSE, which still
// passes a SUCCEEDED test, so compare with S_OK to know whether something was found.
HRESULT CPropertyListState::EnableItem(int32_t propertyId, bool enable) {
    bool found = false;
    for (Entry& e : m_entries)
        if (e.item.propertyId == propertyId) {
            e.enabled = enable;
            found = true;
        }
    if (!found) return S_FALSE;
    // A target may call this from UpdateDependentProperties. Deliver reports one change at its
    // end, so reporting here as well would be redundant.
    if (!m_delivering) Changed();
    return S_OK;
}

// Takes over only the value fields; id, parent, caption and editor kind stay, whatever the caller
// passes. Unknown or disabled entries and group headings refuse the edit with false.
bool CPropertyListState::Edit(int32_t propertyId, const PropertyItem& changed) {
    Entry* e = FindEntry(propertyId);
    if (!e || !e->enabled || e->item.editor == kEditorGroup) return false;
    PropertyItem& it = e->item;
    it.value = changed.value;
    it.text = changed.text;
    it.object = changed.object;
    it.channel = changed.channel;
    it.attribute = changed.attribute;
    e->pending = true;
    // Delivery does not reset this flag; it tells that something was edited since the last Clear,
    // not that something is still pending.
    m_modified = true;
    // A new object or channel leaves the lists below it to choose again.
    if (it.editor == kEditorObjectList || it.editor == kEditorChannelList)
        for (Entry& other : m_entries) {
            // Related lists are recognised by a common parent. Example: choosing object 7 puts 7
            // into the sibling channel and attribute entries; choosing channel 2 afterwards gives
            // the attribute entry object 7, taken from the channel entry, and channel 2.
            if (&other == e || other.item.parentId != it.parentId) continue;
            if (other.item.editor == kEditorChannelList && it.editor == kEditorObjectList)
                other.item.object = it.object;
            if (other.item.editor == kEditorAttributeList) {
                other.item.object = it.object;
                if (it.editor == kEditorChannelList) other.item.channel = it.channel;
            }
        }
    // Outside immediate mode the value waits, marked pending, for Apply.
    if (m_immediate) Deliver({propertyId});
    return true;
}

// The ids are collected before anything is sent, because delivery clears the pending marks and the
// targets may alter entries. They go out in list order, not in the order of the edits.
void CPropertyListState::Apply() {
    std::vector<int32_t> ids;
    for (const Entry& e : m_entries)
        if (e.pending) ids.push_back(e.item.propertyId);
    Deliver(ids);
}

void CPropertyListState::Deliver(const std::vector<int32_t>& ids) {
    // With nothing to send or nobody to receive it, the pending marks are dropped and neither the
    // delivery hooks nor the change report run.
    if (ids.empty() || m_targets.empty()) {
        for (Entry& e : m_entries) e.pending = false;
        return;
    }
    if (beforeDelivery) beforeDelivery();
    // While this is set, EnableItem stays quiet, so a delivery in which targets switch several
    // entries ends in the single report below.
    m_delivering = true;
    // The targets may change the items (enabled states) while they take them:
    // each delivery works on a copy.
    for (int32_t id : ids) {
        // Looked up afresh for each id, since a target called for an earlier one may have changed
        // the list.
        Entry* e = FindEntry(id);
        if (!e) continue;
        e->pending = false;
        const PropertyItem item = e->item;
        for (IItemStyle* target : m_targets) {
            ItemSource source(item);
            target->SetProperty(&source);
            ItemSource again(item);
            // The state passes itself along, so the target can enable or disable other entries in
            // answer to the new value.
            target->UpdateDependentProperties(&again, this);
        }
    }
    m_delivering = false;
    if (afterDelivery) afterDelivery();
    Changed();
}

// ----- choice lists -----

std::vector<PropertyChoice> FontSizeChoices() {
    // The value is the size itself, so an item's number can be looked up directly among the
    // choices.
    std::vector<PropertyChoice> out;
    for (int size : {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 48, 72})
        out.push_back({size, QString::number(size)});
    return out;
}

std::vector<PropertyChoice> JustificationChoices() {
    return {{0, UiText(u"Left")}, {1, UiText(u"Right")}, {2, UiText(u"Center")}};
}

std::vector<PropertyChoice> PenStyleChoices() {
    return {{0, UiText(u"Solid")},
            {1, UiText(u"Dash")},
            {2, UiText(u"Dot")},
            {3, UiText(u"Dash-dot")}};
}

std::vector<PropertyChoice> FillStyleChoices() {
    return {{0, UiText(u"Hollow")},        {1, UiText(u"Solid")},
            {2, UiText(u"Horizontal")},           {3, UiText(u"Vertical")},
            {4, UiText(u"Down diagonal")}, {5, UiText(u"Up diagonal")},
            {6, UiText(u"Cross")},         {7, UiText(u"Diagonal cross")},
            {8, UiText(u"Pattern")}};
}

std::vector<PropertyChoice> ObjectChoices(IChannelBase* base) {
    std::vector<PropertyChoice> out;
    std::vector<ObjectRec> objects;
    // Without a base or on a failed call the list is empty, and MakeEditor then falls back to a
    // disabled number field.
    if (!base || !ServerSucceeded(base->GetObjects(&objects))) return out;
    for (const ObjectRec& o : objects) out.push_back({o.number, Utf16(o.name, 20)});
    return out;
}

std::vector<PropertyChoice> ChannelChoices(IChannelBase* base, int32_t object) {
    std::vector<PropertyChoice> out;
    // The record's number has 16 bits. Without this check -1, which stands for no object, would
    // turn into 65535 and ask for a wrong one.
    if (!base || object < 0 || object > 0xFFFF) return out;
    ObjectRec rec;
    rec.number = uint16_t(object);
    std::vector<ObjChannelRec> channels;
    if (!ServerSucceeded(base->GetObjectChannels(rec, &channels))) return out;
    for (const ObjChannelRec& c : channels) out.push_back({c.channel, Utf16(c.name, 14)});
    return out;
}

std::vector<PropertyChoice> AttributeChoices(IChannelBase* base, int32_t object, int32_t channel) {
    (void)object;
    std::vector<PropertyChoice> out;
    // Same range rule as for objects: -1 means no channel chosen and must not be cut down to
    // 65535.
    if (!base || channel < 0 || channel > 0xFFFF) return out;
    ObjChannelRec rec;
    rec.channel = uint16_t(channel);
    std::vector<AttributeRec> attributes;
    if (!ServerSucceeded(base->GetAttributes(0, rec, &attributes))) return out;
    for (const AttributeRec& a : attributes) out.push_back({int32_t(a.code), Utf16(a.name, 20)});
    return out;
}

QString PropertyValueText(const CPropertyListState::Entry& e, IChannelBase* base) {
    const PropertyItem& it = e.item;
    // A value missing from the choices is shown as its plain number, so it stays readable when the
    // channel base is absent.
    const auto choice = [&](int32_t v) {
        for (const PropertyChoice& c : ChoicesOf(e, base))
            if (c.value == v) return c.text;
        return QString::number(v);
    };
    switch (it.editor) {
        case kEditorGroup:
            return QString();
        case kEditorFloat:
            // The 32-bit value carries the bits of a float, not a whole number: 0x3FC00000 is
            // shown as 1.5.
            return FormatC("%g", double(std::bit_cast<float>(it.value)));
        case kEditorColour:
            return QStringLiteral("#%1").arg(it.value, 8, 16, QLatin1Char('0')).toUpper();
        case kEditorText:
            return it.text;
        case kEditorCheck:
            // Only the low byte decides; higher bits are ignored here and in the check box editor.
            return (it.value & 0xFF) ? UiText(u"Yes") : UiText(u"No");
        case kEditorObjectList:
            // A negative number means nothing is chosen and gives an empty text instead of "-1".
            return it.object < 0 ? QString() : choice(it.object);
        case kEditorChannelList:
            return it.channel < 0 ? QString() : choice(it.channel);
        case kEditorAttributeList:
            return it.attribute < 0 ? QString() : choice(it.attribute);
        case kEditorPenStyle:
        case kEditorFillStyle:
            return choice(int32_t(it.value & 0xFF));
        default:
            if (it.listCode == -3) return choice(int32_t(it.value & 0xFFFF));
            return QString::number(int32_t(it.value));
    }
}

// A high byte of 0x01 marks the rest as a palette index: index 5 becomes 0x01000005.
// IndexOfOleColour undoes this.
uint32_t OleColourOfIndex(uint16_t index) {
    return 0x01000000u | index;
}

// An index value such as 0x01000005 gives 5 without needing the palette. Other values are taken as
// RGB and matched exactly against the palette, the first equal colour winning; without a palette
// or a match the result is 0, which cannot be told from a real index 0.
uint16_t IndexOfOleColour(const std::shared_ptr<const CPalette>& palette, uint32_t value) {
    if ((value >> 24) == 0x01) return uint16_t(value & 0xFFFF);
    if (!palette) return 0;
    const COLORREF rgb = value & 0x00FFFFFFu;
    for (size_t i = 0; i < palette->colors.size(); ++i)
        if ((palette->colors[i] & 0x00FFFFFFu) == rgb) return uint16_t(i);
    return 0;
}

// ----- CPropertyGrid -----

CPropertyGrid::CPropertyGrid(QWidget* parent)
    : QTreeWidget(parent), m_state(std::make_unique<CPropertyListState>()) {
    setObjectName(QStringLiteral("PropertyGrid"));
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
    // An editor may be what reported the change: the rows are built again
    // from the event loop, not from inside its signal.
    m_state->changed = [this] {
        // Several changes before the event loop runs again lead to one rebuild, and changes
        // reported during a rebuild queue no further one.
        if (m_rebuilding || m_rebuildQueued) return;
        m_rebuildQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A direct call of Rebuild in the meantime has cleared the flag, and the queued
                // call then has nothing left to do.
                if (m_rebuildQueued) Rebuild();
            },
            Qt::QueuedConnection);
    };
}

CPropertyGrid::~CPropertyGrid() {
    // The hook captures the grid, so it is cut before the grid's parts are torn down.
    m_state->changed = nullptr;
}

QTreeWidgetItem* CPropertyGrid::Row(int32_t propertyId) const {
    for (QTreeWidgetItemIterator it(const_cast<CPropertyGrid*>(this)); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == propertyId) return *it;
    return nullptr;
}

// Null for an unknown id and for group rows, which have no editor. The widget lasts only until the
// next Rebuild.
QWidget* CPropertyGrid::Editor(int32_t propertyId) const {
    QTreeWidgetItem* row = Row(propertyId);
    return row ? itemWidget(row, 1) : nullptr;
}

void CPropertyGrid::Rebuild() {
    m_rebuildQueued = false;
    m_rebuilding = true;
    // Which groups were open stays.
    std::set<int32_t> collapsed;
    // Must run before clear(), which deletes the rows. Closed groups are remembered by id because
    // the row pointers do not survive; groups seen for the first time open expanded.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if ((*it)->childCount() && !(*it)->isExpanded())
            collapsed.insert((*it)->data(0, Qt::UserRole).toInt());
    clear();
    std::vector<std::pair<int32_t, QTreeWidgetItem*>> made;
    // Searches only rows already made, latest first. A parent must therefore come before its
    // children in the list; otherwise the child lands at the top level, as it does with parent id
    // 0.
    const auto parentOf = [&](int32_t id) -> QTreeWidgetItem* {
        if (id == 0) return nullptr;
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (it->first == id) return it->second;
        return nullptr;
    };
    for (const CPropertyListState::Entry& e : m_state->Entries()) {
        QTreeWidgetItem* parent = parentOf(e.item.parentId);
        auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        // A form names its properties in English; the user reads them in
        // the editor's language.
        row->setText(0, UiText(e.item.caption));
        // Row and the search for collapsed groups identify a row by this id.
        row->setData(0, Qt::UserRole, e.item.propertyId);
        row->setDisabled(!e.enabled);
        made.emplace_back(e.item.propertyId, row);
        // The tree takes ownership of the editor and deletes it with the row.
        if (e.item.editor != kEditorGroup) setItemWidget(row, 1, MakeEditor(e));
    }
    // Expanding waits until the whole tree is built, because only then is it known which rows have
    // children.
    for (auto& [id, row] : made)
        if (row->childCount()) row->setExpanded(!collapsed.count(id));
    m_rebuilding = false;
}

void CPropertyGrid::ChooseColour(int32_t propertyId) {
    const CPropertyListState::Entry* e = m_state->Find(propertyId);
    if (!e || !m_prompts) return;
    // The dialog works on palette indexes, so an RGB value is first matched to one. Whatever is
    // chosen is stored in index form.
    CSelectColorDlg dialog(m_palette, IndexOfOleColour(m_palette, e->item.value));
    if (!m_prompts->RunModal(dialog)) return;
    PropertyItem changed = e->item;
    changed.value = OleColourOfIndex(uint16_t(dialog.Selected()));
    m_state->Edit(propertyId, changed);
}

QWidget* CPropertyGrid::MakeEditor(const CPropertyListState::Entry& e) {
    const PropertyItem item = e.item;
    const int32_t id = item.propertyId;
    CPropertyListState* state = m_state.get();
    // The editors' signals arrive long after this method returns, so the lambda keeps the id
    // instead of a reference to the entry. It starts from the item as it is now, changes one field
    // and sends the result through Edit, which leaves the other fields as they are.
    const auto edit = [state, id](auto&& change) {
        const CPropertyListState::Entry* now = state->Find(id);
        if (!now) return;
        PropertyItem changed = now->item;
        change(changed);
        state->Edit(id, changed);
    };
    QWidget* editor = nullptr;
    // For object, channel and attribute rows this queries the channel base on each rebuild.
    const std::vector<PropertyChoice> choices = ChoicesOf(e, m_state->ChannelBase());
    switch (item.editor) {
        case kEditorColour: {
            auto* button = new QPushButton;
            // An RGB value has red in the low byte, QRgb has it in the third, so red and blue
            // change places: 0x000000FF becomes 0xFFFF0000, opaque red.
            const QRgb rgb = (item.value >> 24) == 0x01
                                 ? PaletteColor(m_palette, int(item.value & 0xFFFF))
                                 : QRgb(0xFF000000u | (item.value & 0xFFu) << 16 |
                                        (item.value & 0xFF00u) | (item.value >> 16 & 0xFFu));
            QImage swatch(24, 12, QImage::Format_RGB32);
            swatch.fill(rgb);
            SetButtonImage(button, swatch);
            connect(button, &QPushButton::clicked, this, [this, id] { ChooseColour(id); });
            editor = button;
            break;
        }
        case kEditorText: {
            // List code -1 marks a text that names a font.
            if (item.listCode == -1) {
                auto* box = new QFontComboBox;
                box->setEditable(true);
                box->setCurrentText(item.text);
                connect(box, &QComboBox::activated, this, [edit, box](int) {
                    edit([&](PropertyItem& p) { p.text = box->currentText(); });
                });
                editor = box;
            } else {
                auto* line = new QLineEdit(item.text);
                // Sent on Return or loss of focus, not per keystroke, so the targets do not
                // receive half-typed texts.
                connect(line, &QLineEdit::editingFinished, this,
                        [edit, line] { edit([&](PropertyItem& p) { p.text = line->text(); }); });
                editor = line;
            }
            break;
        }
        case kEditorCheck: {
            auto* box = new QCheckBox;
            box->setChecked(item.value & 0xFF);
            // Connected after setChecked, so showing the stored state does not count as an edit.
            connect(box, &QCheckBox::toggled, this,
                    [edit](bool on) { edit([&](PropertyItem& p) { p.value = on ? 1 : 0; }); });
            editor = box;
            break;
        }
        case kEditorFloat: {
            auto* line = new QLineEdit(PropertyValueText(e, nullptr));
            connect(line, &QLineEdit::editingFinished, this, [edit, line] {
                const std::optional<double> v = ParseDoubleC(line->text());
                if (!v) return;  // not a number: the value stays
                // The number goes back as float bits, the reverse of PropertyValueText: 1.5 is
                // stored as 0x3FC00000.
                edit([&](PropertyItem& p) { p.value = std::bit_cast<uint32_t>(float(*v)); });
            });
            editor = line;
            break;
        }
        default:
            break;
    }
    if (!editor && !choices.empty()) {
        auto* box = new QComboBox;
        const bool list = item.editor == kEditorObjectList || item.editor == kEditorChannelList ||
                          item.editor == kEditorAttributeList;
        // The blank first row stands for nothing chosen and carries -1. It also stays selected
        // when the stored number is not among the choices.
        if (list) box->addItem(QString(), -1);
        for (const PropertyChoice& c : choices) box->addItem(c.text, c.value);
        int32_t current = int32_t(item.value);
        if (item.editor == kEditorObjectList) current = item.object;
        if (item.editor == kEditorChannelList) current = item.channel;
        if (item.editor == kEditorAttributeList) current = item.attribute;
        if (item.editor == kEditorPenStyle || item.editor == kEditorFillStyle)
            current = int32_t(item.value & 0xFF);
        if (item.listCode == -3) current = int32_t(item.value & 0xFFFF);
        const int at = box->findData(current);
        if (at >= 0) box->setCurrentIndex(at);
        // A font size outside the list, such as 15, is shown as text in an editable box instead of
        // appearing as the first listed size.
        if (item.listCode == -2 && at < 0) {
            box->setEditable(true);
            box->setCurrentText(QString::number(current));
        }
        const int32_t editorKind = item.editor;
        connect(box, &QComboBox::activated, this, [edit, box, editorKind](int index) {
            const int32_t v = box->itemData(index).toInt();
            edit([&](PropertyItem& p) {
                if (editorKind == kEditorObjectList)
                    p.object = v;
                else if (editorKind == kEditorChannelList)
                    p.channel = v;
                else if (editorKind == kEditorAttributeList)
                    p.attribute = v;
                else
                    p.value = uint32_t(v);
            });
        });
        editor = box;
    }
    if (!editor) {
        // Integers, and lists the channel base cannot fill.
        auto* spin = new QSpinBox;
        // A size is a signed 16-bit number in the low word: 0xFFFB is shown as -5. Writing -5 back
        // stores 0xFFFFFFFB, whose low word reads as -5 again.
        spin->setRange(item.editor == kEditorSize ? -32768 : 0,
                       item.editor == kEditorSize ? 32767 : 0x7FFFFFFF);
        spin->setValue(item.editor == kEditorSize ? int16_t(item.value & 0xFFFF)
                                                  : int32_t(item.value));
        connect(spin, &QSpinBox::editingFinished, this, [edit, spin] {
            edit([&](PropertyItem& p) { p.value = uint32_t(spin->value()); });
        });
        // The field writes to value, while these kinds keep their choice in object, channel or
        // attribute; disabled, it cannot store a number in the wrong place.
        if (item.editor == kEditorObjectList || item.editor == kEditorChannelList ||
            item.editor == kEditorAttributeList)
            spin->setEnabled(false);
        editor = spin;
    }
    editor->setObjectName(QString::number(id));
    // Both conditions count: the number field disabled above for an empty list stays so even when
    // its entry is enabled.
    editor->setEnabled(editor->isEnabled() && e.enabled);
    // The editor lies over the tree cell, and a filled background keeps the cell from showing
    // through.
    editor->setAutoFillBackground(true);
    return editor;
}
