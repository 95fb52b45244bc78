/*
 * Edits the attribute binding of a control form in one of two layouts: with a channel list, or for
 * a block with a single channel, where a buffer option takes the list's place. CAttrState holds
 * the values and moves them to and from the form, while CAttrBlock builds the widgets and keeps
 * them in step with that state. The attribute is held as a row index rather than a code, so the
 * functions that list the choices and find a code's row must agree on their order. Loading goes
 * from form to state to widgets; applying reads the widgets back and then writes the form.
 */
#include "blocks/chattrblock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "items/ctl.h"
#include "shell/attributenames.h"
#include "shell/servedclasses.h"
#include "platform/ui/stringtable.h"

// The common attributes come first, then those of the one kind asked for. AttrIndexOf counts rows
// in this same order, so the two must change together.
std::vector<AttrChoice> AttrChoices(const CAttrNames& names, bool discrete) {
    std::vector<AttrChoice> out;
    for (AttrTable which :
         {AttrTable::Common, discrete ? AttrTable::Discrete : AttrTable::Analog}) {
        const AttrNameTable& table = names.Table(which);
        for (uint32_t i = 0; i < table.count; ++i)
            out.push_back({table.entries[i].code, names.GetAttrNameText(table.entries[i].code)});
    }
    return out;
}

// The second table's rows follow the common ones: with 3 common entries, a code at position 1 of
// the discrete table gives 3 + 1 = 4. A code found in both tables gives the row in the second, and
// an unknown code gives 0.
int AttrIndexOf(const CAttrNames& names, uint8_t code, bool discrete) {
    int index = 0;
    const AttrNameTable& common = names.Table(AttrTable::Common);
    for (uint32_t i = 0; i < common.count; ++i)
        if (common.entries[i].code == code) index = int(i);
    const AttrNameTable& other = names.Table(discrete ? AttrTable::Discrete : AttrTable::Analog);
    for (uint32_t i = 0; i < other.count; ++i)
        if (other.entries[i].code == code) index = int(common.count + i);
    return index;
}

// ----- the values -----

void CAttrState::LoadFromItem(const CCtl& form, const CAttrNames& names) {
    useBuffer = (form.Style() & CSkvItem::kStyleUseBuffer) != 0;
    if (listMode) channels.SelectChannelById(form.Channel());
    discrete = (form.ValueFlags() & 0x1) != 0;
    // Needs the discrete flag read just above, since it decides which table follows the common
    // one.
    attrIndex = AttrIndexOf(names, form.Attribute(), discrete);
    show = (form.State() & CSkvItem::kStateShow) != 0;
}

// With a channel list the kind comes from the current row, not from the stored flag; no current
// row counts as analog.
bool CAttrState::ListDiscrete() const {
    if (!listMode) return discrete;
    const ObjChannelRec* row = channels.GetCurrentChannel();
    return row && (row->flags & kChannelDiscrete);
}

void CAttrState::ApplyToItem(CCtl& form, std::optional<bool> blockDiscrete,
                             std::optional<uint8_t> attribute) {
    if (listMode) {
        // Without a current row the form keeps its channel and value flags.
        if (const ObjChannelRec* row = channels.GetCurrentChannel()) {
            form.SetChannel(row->channel);
            form.SetValueFlags(row->flags);
            discrete = (row->flags & kChannelDiscrete) != 0;
        }
    } else {
        // A library block has one channel: only its kind is the block's.
        discrete = blockDiscrete.value_or(false);
        // Replaces the whole flag word, leaving at most the discrete bit set.
        form.SetValueFlags(discrete ? 1 : 0);
    }
    // No attribute means that no valid row was chosen, and the form keeps the one it has.
    if (attribute) form.SetAttribute(*attribute);
    form.SetState(show ? form.State() | CSkvItem::kStateShow
                       : form.State() & ~CSkvItem::kStateShow);
    // The buffer bit is written only in the layout that has its check box; with a channel list the
    // form's own bit stays.
    if (!listMode)
        form.SetStyle(useBuffer ? form.Style() | CSkvItem::kStyleUseBuffer
                                : form.Style() & ~CSkvItem::kStyleUseBuffer);
}

// ----- the block -----

CAttrBlock::CAttrBlock(CToolStyleBar* bar)
    : CStyleBlock(kListTemplate, bar), m_browserHold(std::make_unique<CChannelBrowserHold>()) {}

CAttrBlock::~CAttrBlock() = default;

void CAttrBlock::SetChannels(const std::vector<ObjChannelRec>& channels) {
    m_state.channels.DeleteAll();
    m_state.channels.SetChannels(channels);
    // The list control works on the same channel set by pointer, so it has to be refilled after
    // the set changes. Before the controls are built there is no list to refill.
    if (m_list) m_list->FillList();
}

bool CAttrBlock::BuildControls(uint16_t templateId) {
    if (templateId != kListTemplate && templateId != kBlockTemplate) return false;
    m_state.listMode = templateId == kListTemplate;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    if (m_state.listMode) {
        m_list = new CObjChanListCtrl(&m_state.channels, this);
        m_list->setObjectName(QString::number(kList));
        m_list->setFixedHeight(100);
        m_list->AttachImageList();
        column->addWidget(m_list);
        // Two separate tests: a change of kind refills the attributes, a change of channel number
        // marks the block modified. Going from discrete channel 3 to discrete channel 4 only
        // modifies; a missing row counts as analog with number -1.
        connect(m_list, &CObjChanListCtrl::CurrentChannelChanged, this, [this](int from, int to) {
            const auto& records = m_state.channels.Records();
            const auto at = [&records](int row) -> const ObjChannelRec* {
                return row >= 0 && row < int(records.size()) ? &records[size_t(row)] : nullptr;
            };
            const ObjChannelRec* a = at(from);
            const ObjChannelRec* b = at(to);
            const bool da = a && (a->flags & kChannelDiscrete);
            const bool db = b && (b->flags & kChannelDiscrete);
            if (da != db) FillAttrCombo();
            if ((a ? a->channel : -1) != (b ? b->channel : -1)) SetModified();
        });
    }
    column->addWidget(
        new QLabel(m_state.listMode ? UiText(u"Atr.") : UiText(u"Attr."), this));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QString::number(kAttrCombo));
    // Qt emits activated, like clicked on the check boxes below, only for a user's action, so
    // setting the controls from the state does not mark the block modified through them.
    connect(m_combo, &QComboBox::activated, this, [this](int i) {
        if (i >= 0) m_state.attrIndex = i;
        SetModified();
    });
    column->addWidget(m_combo);
    auto* show = new QCheckBox(UiText(u"Show"), this);
    show->setObjectName(QString::number(kShow));
    connect(show, &QCheckBox::clicked, this, [this](bool on) {
        m_state.show = on;
        SetModified();
    });
    column->addWidget(show);
    if (!m_state.listMode) {
        auto* buffer = new QCheckBox(UiText(u"Use Buffer"), this);
        buffer->setObjectName(QString::number(kUseBuffer));
        connect(buffer, &QCheckBox::clicked, this, [this](bool on) {
            m_state.useBuffer = on;
            SetModified();
        });
        column->addWidget(buffer);
    }
    if (!m_state.listMode && m_blockDiscrete) m_state.discrete = *m_blockDiscrete;
    RefreshControls();
    // Comes last, so that filling the controls does not leave a new block marked as modified.
    ClearModified();
    return true;
}

// With the pointers null, filling and refreshing return at once, and ApplyToItem works out the
// attribute from the state instead of the combo.
void CAttrBlock::ResetContents() {
    m_combo = nullptr;
    m_list = nullptr;
    m_listed.clear();
}

void CAttrBlock::FillAttrCombo() {
    if (!m_combo) return;
    const QSignalBlocker quiet(m_combo);
    m_combo->clear();
    m_listed = AttrChoices(AttrNames(), m_state.ListDiscrete());
    for (const AttrChoice& c : m_listed) m_combo->addItem(c.name);
    // A row past the end shows no choice: index 12 in a list of 10 gives -1. The stored index is
    // left alone, so it shows again when a longer list returns.
    m_combo->setCurrentIndex(m_state.attrIndex < int(m_listed.size()) ? m_state.attrIndex : -1);
}

void CAttrBlock::RefreshControls() {
    if (!m_combo) return;
    if (m_list)
        m_list->FillList();
    else if (QAbstractButton* b = Button(kUseBuffer))
        b->setChecked(m_state.useBuffer);
    FillAttrCombo();
    if (QAbstractButton* b = Button(kShow)) b->setChecked(m_state.show);
}

void CAttrBlock::LoadFromItem(const CSkvItem& form) {
    // A form that is not a CCtl leaves the state as it was; the controls are refreshed either way.
    if (const auto* ctl = dynamic_cast<const CCtl*>(&form)) m_state.LoadFromItem(*ctl, AttrNames());
    RefreshControls();
}

void CAttrBlock::ApplyToItem(CSkvItem& form) {
    auto* ctl = dynamic_cast<CCtl*>(&form);
    if (!ctl) return;
    std::optional<uint8_t> code;
    // The code is taken from the rows the combo was filled with, so it matches the name on screen.
    // Without a combo the same rows are built again from the state.
    if (m_combo) {
        const int i = m_combo->currentIndex();
        if (i >= 0 && i < int(m_listed.size())) code = m_listed[size_t(i)].code;
    } else {
        const std::vector<AttrChoice> listed = AttrChoices(AttrNames(), m_state.ListDiscrete());
        if (m_state.attrIndex >= 0 && m_state.attrIndex < int(listed.size()))
            code = listed[size_t(m_state.attrIndex)].code;
    }
    if (QAbstractButton* b = Button(kShow)) m_state.show = b->isChecked();
    m_state.ApplyToItem(*ctl, m_blockDiscrete, code);
}
