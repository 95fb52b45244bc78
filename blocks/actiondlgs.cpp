/*
 * Moves one action between its stored fields and what the user clicks or types. Control enters
 * through ExecWidget, which builds a Qt dialog, runs it modally and returns true on OK. The
 * channel and screen dialogs override accept(), so that the state class's Accept can refuse the
 * input and keep the dialog open. The channel and acknowledgment dialogs write some fields while
 * they are still open, so a false return can leave changed fields behind; the program and message
 * dialogs write theirs after OK.
 */
#include "blocks/actiondlgs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <bit>
#include <climits>
#include <cmath>

#include "blocks/condblocks.h"
#include "blocks/toolstylebar.h"
#include "platform/ui/stringtable.h"

using namespace actionids;

namespace {

// Control numbers become object names as decimal text, so a widget can be found by its number with
// findChild.
QString Id(int id) {
    return QString::number(id);
}

// The accepted signal reaches QDialog::accept as a virtual call, so a dialog that overrides
// accept() gets its own check run by the OK button.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Reinterprets the bits and converts nothing: 1.0f gives 0x3F800000.
uint32_t FloatBits(float f) {
    return std::bit_cast<uint32_t>(f);
}

}  // namespace

// ----- CSendChanDlg -----

bool CSendChanDlg::EntryEnabled(uint32_t e) const {
    // These two are offered whatever the flags say. Open relies on that for kDirect, its fallback
    // entry.
    if (e == kDirect || e == kXor) return true;
    // Must come before the range test: the buffer ids 1060 and 1061 lie inside that range and
    // would otherwise follow allowAllValueKinds.
    if (IsBufferEntry(e)) return allowBuffer;
    return e >= kDirect && e <= kClearBuffer && allowAllValueKinds;
}

// Works by exclusion, so an id not named here counts as having a value. The widget hides the edit
// by this rule and Accept skips parsing by it; both must agree, or a hidden text could block OK.
bool CSendChanDlg::EntryHasValue(uint32_t e) {
    return e != kEnterSend && e != kAddOne && e != kSubtractOne && !IsBufferEntry(e);
}

// For entries outside this list the mask box is hidden and Accept resets the mask to 0xFFFF.
bool CSendChanDlg::EntryHasMask(uint32_t e) {
    return e == kDirect || e == kEnterSend || e == kOr || e == kAnd || e == kXor;
}

// Changes only how the value is shown and read; its 32 bits stay as they are.
void CSendChanDlg::ModeFromChannel() {
    if (!channelIsDiscrete) return;
    if (const std::optional<bool> discrete = channelIsDiscrete(sourceId, channel))
        valueMode = *discrete ? kHex : kFloat;
}

void CSendChanDlg::Open() {
    if (!EntryEnabled(entry)) entry = kDirect;
    ModeFromChannel();
    // Restoring is ruled out for kEnterSend; ChooseEntry and Accept force the same, so the pair
    // never leaves any of them together.
    if (entry == kEnterSend) restore = false;
}

// Shows the same 32 bits in three ways: 0xFFFFFFFF is "-1" in decimal mode and "0xffffffff" in hex
// mode. The "0x" must stay, since ReadValue would take bare digits such as "10" for decimal.
QString CSendChanDlg::ValueText() const {
    switch (valueMode) {
        case kDecimal:
            return QString::number(int32_t(value));
        case kHex:
            return QStringLiteral("0x") + QString::number(value, 16);
        default:
            return FloatText(std::bit_cast<float>(value));
    }
}

// A disabled entry is ignored. Passing through kEnterSend clears restore for good: choosing
// another entry afterwards does not bring it back.
void CSendChanDlg::ChooseEntry(uint32_t e) {
    if (!EntryEnabled(e)) return;
    entry = e;
    if (entry == kEnterSend) restore = false;
}

bool CSendChanDlg::ReadValue(const QString& typed) {
    // Lower case lets "0X1F" and "1E3" pass the tests below. The hex test has to come first,
    // because hex digits may include an 'e', as in "0x1e", which the float branch would claim.
    const QString text = typed.trimmed().toLower();
    bool ok = false;
    if (text.startsWith(QLatin1String("0x"))) {
        const uint32_t v = text.mid(2).toUInt(&ok, 16);
        if (!ok) return false;
        valueMode = kHex;
        // Bit 0 of valueFlags decides the storage. With it set, "0x10" is stored as 16; without it
        // the number becomes a float first, so 16.0f is stored as 0x41800000.
        value = (valueFlags & 1) ? v : FloatBits(float(v));
    } else if (text.contains(u'.') || text.contains(u'e') || valueMode == kFloat) {
        // In float mode a bare "12" also lands here and is stored as 0x41400000. A decimal comma
        // does not parse and is refused.
        const float f = text.toFloat(&ok);  // C locale
        if (!ok) return false;
        valueMode = kFloat;
        value = FloatBits(f);
    } else {
        // Read as signed: "-1" is stored as 0xFFFFFFFF for integer values and as the bits of -1.0f
        // otherwise. A number above 2147483647 is refused, though hex reaches the full 32 bits.
        const int32_t v = text.toInt(&ok, 10);
        if (!ok) return false;
        valueMode = kDecimal;
        value = (valueFlags & 1) ? uint32_t(v) : FloatBits(float(v));
    }
    return true;
}

QString CSendChanDlg::Name(int which) const {
    return channelName ? channelName(sourceId, channel, attribute, which) : QString();
}

void CSendChanDlg::TakeChannel(const ChannelBinding& binding) {
    sourceId = binding.sourceId;
    channel = binding.channel;
    attribute = binding.attribute;
    valueFlags = binding.valueFlags;
    const bool integer = (valueFlags & 1) != 0;
    // The old valueMode tells how to read the bits, the new flags tell what they must become, so
    // the mode changes last. A float 3.7 becomes 3 and -2.9 becomes -2; a value already in decimal
    // or hex mode keeps its bits for an integer channel.
    if (integer && valueMode == kFloat) {
        // Truncated toward zero; NaN gives 0 and a float beyond the range
        // its nearest end, never an undefined conversion.
        const double f = double(std::bit_cast<float>(value));
        const double t = std::isnan(f) ? 0.0 : std::trunc(f);
        // A double holds both int32 limits exactly, so the comparisons are exact and the cast only
        // sees numbers that fit: 3e9 ends as 2147483647.
        value = uint32_t(t <= double(INT32_MIN)   ? INT32_MIN
                         : t >= double(INT32_MAX) ? INT32_MAX
                                                  : int32_t(t));
        valueMode = kDecimal;
    } else if (!integer && valueMode != kFloat) {
        // Hex counts as unsigned and decimal as signed: the bits 0xFFFFFFFF become about 4.29e9
        // from hex mode but -1.0f from decimal mode.
        value = FloatBits(valueMode == kHex ? float(value) : float(int32_t(value)));
        valueMode = kFloat;
    }
}

bool CSendChanDlg::Accept(const QString& typed, bool restoreChecked) {
    // Has to precede ReadValue, which lets float mode decide about bare digits: on a channel that
    // is not discrete, "5" is then read as 5.0f.
    ModeFromChannel();
    if (!EntryHasValue(entry)) {
        hasValue = false;
    } else {
        // A refused text returns before hasValue, restore or the mask is touched.
        if (!ReadValue(typed)) return false;
        hasValue = true;
    }
    // Taken before restoreAllowed is rewritten below, because RestoreEnabled reads that field.
    // Asked later, a tick in a box that was disabled on screen would count.
    const bool restoreWas = RestoreEnabled();
    if (entry == kClearBuffer || entry == kEnterSend) {
        restore = false;
        // After kEnterSend the next opening finds the box disabled, even if another entry is
        // chosen then; after kClearBuffer it finds it enabled.
        restoreAllowed = entry != kEnterSend;
    } else {
        restore = restoreChecked && restoreWas;
        restoreAllowed = true;
    }
    // Drops a mask left from an earlier entry: 0x00FF set under kOr does not linger once the entry
    // is kAdd.
    if (!EntryHasMask(entry)) mask = 0xFFFF;
    return true;
}

namespace {

// Works directly on the state it was given, which must outlive it. The entry and the mask are
// stored as they are edited; the value text and the restore box are handed over in accept(), with
// the text also read when another channel is chosen.
class SendChanWidget : public QDialog {
public:
    SendChanWidget(CSendChanDlg& d, QWidget* parent) : QDialog(parent), m_d(d) {
        setWindowTitle(UiText(u"Sending to channel"));
        setObjectName(QStringLiteral("2041"));
        auto* layout = new QVBoxLayout(this);
        auto* names = new QFormLayout;
        const char* labels[] = {"Object:", "Channel:", "Attribute:"};
        const int ids[] = {1006, 1007, 2245};
        for (int i = 0; i < 3; ++i) {
            m_names[i] = new QLabel(this);
            m_names[i]->setObjectName(Id(ids[i]));
            names->addRow(UiText(QString::fromLatin1(labels[i])), m_names[i]);
        }
        ShowNames();
        layout->addLayout(names);
        auto* choose = new QPushButton(QStringLiteral("..."), this);
        choose->setObjectName(Id(2148));
        choose->setEnabled(bool(d.chooseChannel));
        connect(choose, &QPushButton::clicked, this, [this] { ChooseChannel(); });
        layout->addWidget(choose);
        auto* entries = new QGroupBox(this);
        auto* grid = new QGridLayout(entries);
        m_entries = new QButtonGroup(this);
        // The entry id serves as string id, object name and group id, and gives the place in a
        // two-column grid: kClearBuffer is 13 past kDirect, so it sits in row 6, column 1. The
        // loop needs the ids to stay consecutive.
        for (uint32_t e = kDirect; e <= kClearBuffer; ++e) {
            auto* radio = new QRadioButton(CToolStyleBar::String(e), entries);
            radio->setObjectName(Id(int(e)));
            radio->setEnabled(d.EntryEnabled(e));
            radio->setChecked(e == d.entry);
            m_entries->addButton(radio, int(e));
            grid->addWidget(radio, int(e - kDirect) / 2, int(e - kDirect) % 2);
        }
        layout->addWidget(entries);
        auto* valueRow = new QFormLayout;
        m_value = new QLineEdit(d.ValueText(), this);
        m_value->setObjectName(Id(2050));
        valueRow->addRow(UiText(u"Value:"), m_value);
        layout->addLayout(valueRow);
        m_restore = new QCheckBox(UiText(u"Restore value"), this);
        m_restore->setObjectName(Id(2270));
        layout->addWidget(m_restore);
        m_maskBox = new QGroupBox(UiText(u"Mask:"), this);
        m_maskBox->setObjectName(Id(2361));
        auto* maskGrid = new QGridLayout(m_maskBox);
        m_maskEdit = new QLineEdit(m_maskBox);
        m_maskEdit->setObjectName(Id(2086));
        maskGrid->addWidget(m_maskEdit, 0, 0, 1, 16);
        for (int bit = 0; bit < 16; ++bit) {
            m_bits[bit] = new QCheckBox(m_maskBox);
            // Names run backwards, from 2039 for bit 0 to 2024 for bit 15, and the columns do too,
            // so the highest bit stands leftmost as in a written number.
            m_bits[bit]->setObjectName(Id(2039 - bit));
            maskGrid->addWidget(m_bits[bit], 1, 15 - bit);
            connect(m_bits[bit], &QCheckBox::toggled, this, [this] { BitsToText(); });
        }
        layout->addWidget(m_maskBox);
        layout->addWidget(OkCancel(this));
        // idClicked answers clicks but not setChecked, so the initial entry needs the UpdateEntry
        // call at the end of the constructor.
        connect(m_entries, &QButtonGroup::idClicked, this, [this](int e) {
            m_d.ChooseEntry(uint32_t(e));
            UpdateEntry();
        });
        // textEdited is emitted for typing and not for setText, so the text that BitsToText writes
        // does not come back here.
        connect(m_maskEdit, &QLineEdit::textEdited, this, [this] { TextToBits(); });
        m_maskEdit->setText(QString::number(d.mask, 16));
        // Needed because the setText above sends no textEdited; without it the boxes would stay
        // empty beside a filled mask text.
        TextToBits();
        // Set before UpdateEntry, which may have to clear the box again for kEnterSend.
        m_restore->setChecked(d.restore);
        UpdateEntry();
    }

    // A value that does not parse keeps the dialog open and puts the cursor back in its field.
    void accept() override {
        if (!m_d.Accept(m_value->text(), m_restore->isChecked())) {
            m_value->setFocus();
            return;
        }
        QDialog::accept();
    }

private:
    void ShowNames() {
        for (int i = 0; i < 3; ++i) m_names[i]->setText(m_d.Name(i));
    }
    void ChooseChannel() {
        if (!m_d.chooseChannel) return;
        // The chooser works on a copy, so a cancelled choice leaves the binding as it was.
        ChannelBinding binding = m_d.Binding();
        if (!m_d.chooseChannel(binding)) return;
        // What was typed counts before the value is converted.
        if (CSendChanDlg::EntryHasValue(m_d.entry)) m_d.ReadValue(m_value->text());
        // Replaces valueFlags, by which ReadValue stores a number, hence the typed text is read
        // before. A text that did not parse is dropped, and the field is refilled from the last
        // good value.
        m_d.TakeChannel(binding);
        m_value->setText(m_d.ValueText());
        ShowNames();
    }
    // Brings the controls in line with the entry. A hidden value field keeps its text, which
    // reappears with the next entry that has a value.
    void UpdateEntry() {
        m_value->setVisible(CSendChanDlg::EntryHasValue(m_d.entry));
        if (m_d.entry == kEnterSend) m_restore->setChecked(false);
        m_restore->setEnabled(m_d.RestoreEnabled());
        m_maskBox->setVisible(CSendChanDlg::EntryHasMask(m_d.entry));
    }
    void BitsToText() {
        // Without this guard each box that TextToBits sets would rebuild the mask from a
        // half-updated row and overwrite the text being typed.
        if (m_syncing) return;
        uint16_t mask = 0;
        for (int bit = 0; bit < 16; ++bit)
            if (m_bits[bit]->isChecked()) mask |= uint16_t(1u << bit);
        m_d.mask = mask;
        m_maskEdit->setText(QString::number(mask, 16));
    }
    void TextToBits() {
        bool ok = false;
        const uint32_t v = m_maskEdit->text().trimmed().toUInt(&ok, 16);
        // Empty or unreadable text gives mask 0, and anything above 16 bits is cut off: "12345"
        // becomes 0x2345.
        m_d.mask = ok ? uint16_t(v) : 0;
        m_syncing = true;
        for (int bit = 0; bit < 16; ++bit) m_bits[bit]->setChecked(m_d.mask & (1u << bit));
        m_syncing = false;
    }

    CSendChanDlg& m_d;
    QLabel* m_names[3] = {};
    QButtonGroup* m_entries;
    QLineEdit* m_value;
    QCheckBox* m_restore;
    QGroupBox* m_maskBox;
    QLineEdit* m_maskEdit;
    QCheckBox* m_bits[16] = {};
    bool m_syncing = false;
};

}  // namespace

bool CSendChanDlg::ExecWidget(QWidget* parent) {
    // Must run before the widget is built, since its constructor reads the entry, the mode and
    // restore that Open settles.
    Open();
    SendChanWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted;
}

// ----- CScreenJumpDlg -----

bool CScreenJumpDlg::Accept() {
    // Nodes are compared by address. A mismatch is refused even without prompts, only then without
    // a message, and value keeps its old number.
    if (selected && activeNode && selected->node != activeNode) {
        if (prompts)
            prompts->Message(CToolStyleBar::String(kIdsWrongScreen), QString(), PromptButtons::Ok,
                             PromptIcon::Error);
        return false;
    }
    if (selected) value = selected->number;
    return true;
}

namespace {

// Shows groups as top-level items and screens as leaves. Only leaves carry data, which is how
// accept() tells a screen from a group heading.
class ScreenJumpWidget : public QDialog {
public:
    ScreenJumpWidget(CScreenJumpDlg& d, QWidget* parent) : QDialog(parent), m_d(d) {
        setWindowTitle(UiText(u"Screen Jump"));
        setObjectName(d.DialogName());
        auto* layout = new QVBoxLayout(this);
        m_tree = new QTreeWidget(this);
        m_tree->setObjectName(Id(2054));
        m_tree->setHeaderHidden(true);
        for (size_t g = 0; g < d.groups.size(); ++g) {
            auto* group = new QTreeWidgetItem(m_tree, {d.groups[g].first});
            for (size_t s = 0; s < d.groups[g].second.size(); ++s) {
                const JumpScreenChoice& screen = d.groups[g].second[s];
                auto* leaf = new QTreeWidgetItem(group, {screen.name});
                // Holds the position in d.groups, not a screen number: screen 2 of group 1 is
                // stored as QPoint(1, 2). The groups must therefore not change while the dialog is
                // open.
                leaf->setData(0, Qt::UserRole, QPoint(int(g), int(s)));
                // A value of 0 preselects no screen. If a number occurs more than once, the last
                // leaf with it becomes current.
                if (screen.number == d.value && d.value != 0) m_tree->setCurrentItem(leaf);
            }
        }
        m_tree->expandAll();
        layout->addWidget(m_tree);
        layout->addWidget(OkCancel(this));
    }
    void accept() override {
        // Clears the pick of an earlier attempt; otherwise OK on a group heading would still jump
        // to that screen.
        m_d.selected.reset();
        if (QTreeWidgetItem* item = m_tree->currentItem()) {
            const QVariant at = item->data(0, Qt::UserRole);
            if (at.isValid()) {
                const QPoint p = at.toPoint();
                m_d.selected = m_d.groups[size_t(p.x())].second[size_t(p.y())];
            }
        }
        if (m_d.Accept()) QDialog::accept();
    }

private:
    CScreenJumpDlg& m_d;
    QTreeWidget* m_tree;
};

}  // namespace

bool CScreenJumpDlg::ExecWidget(QWidget* parent) {
    ScreenJumpWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted;
}

// ----- CRunProgDlg -----

bool CRunProgDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(UiText(u"Select a program to run"));
    dialog.setObjectName(DialogName());
    auto* layout = new QFormLayout(&dialog);
    // This local hides the member of the same name, so the member has to be written as
    // this->program throughout the function.
    auto* program = new QLineEdit(this->program, &dialog);
    program->setObjectName(Id(2336));
    auto* params = new QLineEdit(parameters, &dialog);
    params->setObjectName(Id(2337));
    auto* browse = new QPushButton(QStringLiteral("..."), &dialog);
    browse->setObjectName(Id(2148));
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, program] {
        QString filter = CToolStyleBar::String(kIdsApplicationFilter);
        // "Name (*.exe)|*.exe||" as a Qt filter: the part before the first '|'.
        filter = filter.section(u'|', 0, 0);
        const QString path = QFileDialog::getOpenFileName(
            &dialog, CToolStyleBar::String(kIdsSelectApplication), QString(), filter);
        // A cancelled file dialog returns an empty path, and the text already in the field stays.
        if (!path.isEmpty()) program->setText(path);
    });
    layout->addRow(UiText(u"Program:"), program);
    layout->addRow(QString(), browse);
    layout->addRow(UiText(u"Parameters:"), params);
    layout->addRow(OkCancel(&dialog));
    if (dialog.exec() != QDialog::Accepted) return false;
    // Both fields are written only here, after OK, so Cancel leaves them as they were.
    this->program = program->text();
    parameters = params->text();
    return true;
}

// ----- CUserMsgDlg and CAckDlg -----

QString CUserMsgDlg::CellText(int row, int column) const {
    if (row < 0 || size_t(row) >= messages.size()) return QString();
    const UserMessage& m = messages[size_t(row)];
    // A kind of 'A' is shown as "<A>". Any column but 0 gives the text.
    return column == 0 ? QStringLiteral("<") + m.kind + QStringLiteral(">") : m.text;
}

bool CUserMsgDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(UiText(u"User dictionary messages"));
    dialog.setObjectName(DialogName());
    auto* layout = new QVBoxLayout(&dialog);
    // Row and message index are the same number, which lets currentRow be stored as the selection.
    // Sorting the table would break that.
    auto* list = new QTableWidget(int(messages.size()), 2, &dialog);
    list->setObjectName(Id(2297));
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalHeaderLabels({CToolStyleBar::String(1175), CToolStyleBar::String(1176)});
    list->verticalHeader()->hide();
    for (int r = 0; r < int(messages.size()); ++r)
        for (int c = 0; c < 2; ++c) list->setItem(r, c, new QTableWidgetItem(CellText(r, c)));
    if (selected >= 0 && selected < int(messages.size())) list->selectRow(selected);
    layout->addWidget(list);
    layout->addWidget(OkCancel(&dialog));
    list->setFocus();
    if (dialog.exec() != QDialog::Accepted) return false;
    // currentRow is -1 when no row is current; the earlier selection is then kept, though the
    // dialog still returns true.
    if (list->currentRow() >= 0) selected = list->currentRow();
    return true;
}

QString CAckDlg::MessageText() const {
    if (entry != kAckUserMsg || !messageSource || messageNumber < 0) return QString();
    // The source is asked anew on each call, so the number is checked against the list as it is
    // now; one past its end gives an empty text.
    const std::vector<UserMessage> messages = messageSource();
    return size_t(messageNumber) < messages.size() ? messages[size_t(messageNumber)].text
                                                   : QString();
}

// Opens the message list on top of this dialog. OK there returns true even if the same row was
// kept, and the number may still be -1 if nothing was picked.
bool CAckDlg::Change() {
    if (!ChangeEnabled() || !prompts) return false;
    CUserMsgDlg list;
    list.selected = messageNumber;
    if (messageSource) list.messages = messageSource();
    if (!prompts->RunModal(list)) return false;
    messageNumber = list.selected;
    return true;
}

bool CAckDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(UiText(u"Acknowledgment"));
    dialog.setObjectName(DialogName());
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new QButtonGroup(&dialog);
    const std::pair<uint32_t, const char*> choices[] = {
        {kAckDummy, "Dummy"},
        {kAckUserMsg, "A message from user-defined dictionary"},
        {kAckLastAlarm, "Acknowledgment of the last alarm by encoding"}};
    // Object names count up from 2054 in the order of the choices, while the group ids are the
    // entry values, so reordering the table changes the names only.
    int id = 2054;
    for (const auto& [e, text] : choices) {
        auto* radio = new QRadioButton(UiText(QString::fromLatin1(text)), &dialog);
        radio->setObjectName(Id(id++));
        radio->setChecked(entry == e);
        group->addButton(radio, int(e));
        layout->addWidget(radio);
    }
    auto* change = new QPushButton(UiText(u"Change.."), &dialog);
    change->setObjectName(Id(2148));
    auto* text = new QLabel(&dialog);
    text->setObjectName(Id(2304));
    layout->addWidget(change);
    layout->addWidget(text);
    layout->addWidget(OkCancel(&dialog));
    // Both handlers copy this lambda. It reads the state, so entry or messageNumber has to be set
    // before it is called.
    auto update = [this, change, text] {
        change->setEnabled(ChangeEnabled());
        text->setText(MessageText());
    };
    QObject::connect(group, &QButtonGroup::idClicked, &dialog, [this, update](int e) {
        entry = uint32_t(e);
        update();
    });
    QObject::connect(change, &QPushButton::clicked, &dialog, [this, update] {
        if (Change()) update();
    });
    // Sets the first state of button and text, since setChecked above does not trigger idClicked.
    update();
    return dialog.exec() == QDialog::Accepted;
}
