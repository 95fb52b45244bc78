/*
 * Edits channel records and links arguments to source channels, with the rules kept in dialog
 * states and the Qt widgets acting as thin views. A widget opens from its state, sends button
 * presses to the state's methods and redraws from what they leave; OK reaches the state through
 * accept(), except in the channel list, whose records change as each command runs. The two link
 * dialogs share one ObjectLinks block: the selected row and last link are written there at once,
 * while the links themselves stay in a working copy until OnOK. EditObjectChannels carries a
 * finished channel list back to its object.
 */
#include "shell/objchandlgs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "items/objectctl.h"
#include "platform/ui/stringtable.h"
#include "project/node.h"
#include "project/screen.h"
#include "suite/channelserver.h"

// ----- Set Channel -----

void CSetChannelDlg::OnOK(const QString& name, bool discrete) {
    // Just the discrete bit changes, so the other flags of an edited record survive.
    if (discrete) {
        record.flags |= kChannelDiscrete;
    } else {
        record.flags &= ~kChannelDiscrete;
        // This runs on every analog OK, even for a record that was analog already, so its limits
        // return to 0 and 100.
        CObjChanList::SetAnalogLimits(record);
    }
    SetRecordText(record.name, name.left(CObjChanList::kMaxNameLength));
}

bool CSetChannelDlg::ExecWidget(QWidget* parent) {
    CSetChannelDlgWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted;
}

// ----- Add channels -----

void CAddChannelsDlg::OnOK(bool discreteChecked, const QString& prefixText, int spinPosition) {
    // Out-of-range counts are pulled to the nearest end: 0 becomes 1 and 5000 becomes 999. The
    // widget's spin box already keeps to that range, so the clamp matters to callers that answer
    // the dialog without a widget.
    discrete = discreteChecked;
    prefix = prefixText.left(kMaxPrefix);
    count = std::clamp(spinPosition, kMinCount, kMaxCount);
}

bool CAddChannelsDlg::ExecWidget(QWidget* parent) {
    CAddChannelsDlgWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted;
}

// ----- Object channels list -----

bool CObjChannelsDlg::OnAdd() {
    // Fullness is tested before the entry dialog opens, so the user is not asked for a record that
    // has no room.
    if (m_list.IsFull()) {
        m_prompts.Beep();
        return false;
    }
    CSetChannelDlg entry;
    if (!m_prompts.RunModal(entry)) return false;
    return m_list.AddChannel(entry.record);
}

bool CObjChannelsDlg::OnAddMany() {
    if (m_list.IsFull()) {
        m_prompts.Beep();
        return false;
    }
    CAddChannelsDlg entry;
    if (!m_prompts.RunModal(entry)) return false;
    // The prefix, kind and count are used only after OK; a result above 0 is what makes the
    // owner's view refill.
    return m_list.AddChannels(entry.prefix, entry.discrete, entry.count) > 0;
}

bool CObjChannelsDlg::OnEdit() {
    const ObjChannelRec* current = m_list.GetCurrentChannel();
    if (!current) return false;
    // The entry dialog edits its own copy of the record, so Cancel leaves the list as it was.
    // After OK the method answers true even if the user altered nothing.
    CSetChannelDlg entry(*current);
    if (!m_prompts.RunModal(entry)) return false;
    m_list.ReplaceCurrent(&entry.record);
    return true;
}

bool CObjChannelsDlg::OnDelete() {
    // Without a current channel nothing is deleted, and the false answer spares the view a refill.
    if (!m_list.GetCurrentChannel()) return false;
    m_list.DeleteCurrent();
    return true;
}

bool CObjChannelsDlg::OnDeleteAll() {
    if (m_list.Count() == 0) return false;
    m_list.DeleteAll();
    return true;
}

bool CObjChannelsDlg::ExecWidget(QWidget* parent) {
    CObjChannelsDlgWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted;
}

// ----- Links -----

CLinksDlg::CLinksDlg(ObjectLinks& block, IPrompts& prompts, const CStringTable* strings,
                     IObjectChannels* channels)
    : m_block(block), m_prompts(prompts), m_strings(strings), m_channels(channels) {}

// A null m_strings means the current string table. An empty entry there falls back to the English
// text, so a title or message is never blank for lack of a translation.
QString CLinksDlg::Text(uint32_t id, const char* english) const {
    const QString text = (m_strings ? *m_strings : CStringTable::Current()).Text(id);
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

void CLinksDlg::OnInitDialog() {
    // With a channel reader, the block's list is replaced on every opening, and a failed read
    // empties it so that no stale names are shown. Without a reader, the list already in the block
    // is used.
    if (m_channels) {
        if (auto list = ReadSourceChannels(*m_channels, m_block.sourceId))
            m_block.channels = std::move(*list);
        else
            m_block.channels.clear();
    }
    // The working copy gets one entry per argument, whatever the length of the stored links. With
    // 5 arguments and 3 stored links, the first 3 are copied and the last 2 stay kNoLink; with 3
    // arguments and 5 links, the extra 2 are left out.
    const size_t n = std::min(m_block.arguments.size(), ObjectLinks::kMaxLinks);
    m_links.assign(n, kNoLink);
    std::copy_n(m_block.links.begin(), std::min(n, m_block.links.size()), m_links.begin());
    // An empty table also gets row 0, which is not a valid row then, so the methods that use
    // currentRow check it again.
    if (m_block.currentRow < 0 || size_t(m_block.currentRow) >= n) m_block.currentRow = 0;
}

QString CLinksDlg::ColumnTitle(int column) const {
    switch (column) {
        case 0:
            return Text(kStrNumber, "N");
        case 1:
            return Text(kStrObject, "Object");
        case 2:
            return Text(kStrChannelsBase, "Channels base");
        default:
            return QString();
    }
}

QString CLinksDlg::RowText(int row, int column) const {
    if (row < 0 || row >= RowCount()) return QString();
    switch (column) {
        case 0:
            // Rows are numbered from 0, as in the links themselves.
            return QString::number(row);
        case 1:
            return RecordText(m_block.arguments[size_t(row)].name);
        case 2: {
            // A link beyond the list (after "By Order") names no channel.
            const uint16_t link = m_links[size_t(row)];
            if (link >= m_block.channels.size()) return QString();
            return RecordText(m_block.channels[link].name);
        }
        default:
            return QString();
    }
}

// A row outside the table is ignored and the earlier choice stays.
void CLinksDlg::SelectRow(int row) {
    if (row >= 0 && row < RowCount()) m_block.currentRow = row;
}

void CLinksDlg::OnManual() {
    const int row = m_block.currentRow;
    if (row < 0 || row >= RowCount()) return;
    // A valid link becomes the preset of "Change Links". A row without one leaves currentLink
    // alone, so the dialog opens on the channel used last.
    if (m_links[size_t(row)] < m_block.channels.size()) m_block.currentLink = m_links[size_t(row)];
    CChangeLinksDlg change(*this);
    // The result is not needed: on OK the nested dialog has already called SetLink on this object.
    m_prompts.RunModal(change);
}

// An argument without a match keeps the link it had. Two arguments of the same name both get the
// first matching channel, and OnOK then refuses the pair until one is changed.
void CLinksDlg::OnByName() {
    for (size_t i = 0; i < m_links.size(); ++i) {
        // The search stops before index 0xFFFF, because that position would read as kNoLink.
        const size_t limit = std::min(m_block.channels.size(), size_t(kNoLink));
        for (size_t c = 0; c < limit; ++c) {
            if (SameChannelName(m_block.channels[c], m_block.arguments[i])) {
                m_links[i] = uint16_t(c);
                m_block.currentLink = uint16_t(c);
                break;
            }
        }
    }
}

// The number of source channels plays no part: with 5 arguments and 3 channels, rows 3 and 4 get
// links 3 and 4, which show as blank. The index fits 16 bits because OnInitDialog allows at most
// 1024 rows.
void CLinksDlg::OnByOrder() {
    for (size_t i = 0; i < m_links.size(); ++i) m_links[i] = uint16_t(i);
}

// Position is not compared with the channel list here; CChangeLinksDlg::OnOK checks it before
// calling. Remembering it in currentLink makes it the preset for the next unlinked row.
void CLinksDlg::SetLink(uint16_t position) {
    const int row = m_block.currentRow;
    if (row < 0 || row >= RowCount()) return;
    m_links[size_t(row)] = position;
    m_block.currentLink = position;
}

bool CLinksDlg::OnOK() {
    // Unlinked rows may repeat, real links may not. For links 2, kNoLink, kNoLink, 2 the two empty
    // ones are skipped and the second 2 fails to insert, which brings up the message.
    std::set<uint16_t> seen;
    for (uint16_t link : m_links) {
        if (link == kNoLink) continue;
        if (!seen.insert(link).second) {
            m_prompts.Message(
                Text(kStrDuplicateLinks,
                     "Binding of two or more object channels to the same real channel is not "
                     "allowed"),
                QString(), PromptButtons::Ok, PromptIcon::Warning);
            // The block's links are still untouched here, and the widget stays open for a
            // correction.
            return false;
        }
    }
    // This is the one place where the working links reach the block, so Cancel drops them. The
    // block's current row, current link and channel list have been changed directly and are not
    // restored.
    m_block.links = m_links;
    return true;
}

bool CLinksDlg::ExecWidget(QWidget* parent) {
    CLinksDlgWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted;
}

// ----- Change Links -----

void CChangeLinksDlg::OnInitDialog() {
    // Everything is reset first, so the early return below leaves an empty list, no argument name
    // and no selection.
    m_names.clear();
    m_argument.clear();
    m_initial = -1;
    const ObjectLinks& block = m_links.Block();
    if (block.channels.empty() || block.arguments.empty()) return;
    for (const ObjChannelRec& c : block.channels) m_names.push_back(RecordText(c.name));
    // A current link beyond the channels just read selects nothing.
    if (block.currentLink < block.channels.size()) m_initial = block.currentLink;
    if (block.currentRow >= 0 && size_t(block.currentRow) < block.arguments.size())
        m_argument = RecordText(block.arguments[size_t(block.currentRow)].name);
}

// A row of -1 leaves the link unchanged. Row 65535 is refused as well, since as a 16-bit link it
// would mean kNoLink.
void CChangeLinksDlg::OnOK(int selectedRow) {
    if (selectedRow < 0 || selectedRow >= m_names.size() || selectedRow >= CLinksDlg::kNoLink)
        return;
    m_links.SetLink(uint16_t(selectedRow));
}

bool CChangeLinksDlg::ExecWidget(QWidget* parent) {
    CChangeLinksDlgWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted;
}

// ----- the library command -----

bool EditObjectChannels(CScreen& object, IPrompts& prompts) {
    CObjectCtl& root = object.Root();
    CObjChannelsDlg dialog(prompts);
    // The dialog is loaded from the object's table, and the object is not written until the dialog
    // ends with OK.
    dialog.List().SetChannels(root.Arguments());
    if (!prompts.RunModal(dialog)) return false;
    // GetChannels is handed the object's present records, and its answer decides whether the
    // library is marked modified.
    std::vector<ObjChannelRec> channels = root.Arguments();
    const bool changed = dialog.List().GetChannels(channels);
    // An emptied list is dropped even after OK, so the object keeps its former argument table.
    if (channels.empty()) return false;
    if (changed)
        if (CNode* library = object.Node()) library->SetModified(true);
    // The table is set before the remap, which reads it back from the root. Both steps run after
    // OK even when the list is unchanged.
    root.SetArguments(channels);
    root.RemapToTable(root.Arguments());
    return changed;
}

// The server's interface is fetched for this one call and not stored, so a pointer from an earlier
// call is never reused. Both an empty function and a null interface give E_NOINTERFACE.
HRESULT CBaseObjectChannels::GetChannelCount(uint16_t sourceId, int32_t& count) {
    IChannelBase* base = m_base ? m_base() : nullptr;
    if (!base) return E_NOINTERFACE;
    return base->GetChannelCount(sourceId, &count);
}

HRESULT CBaseObjectChannels::GetChannelRecords(uint16_t sourceId, std::span<ObjChannelRec> buffer) {
    IChannelBase* base = m_base ? m_base() : nullptr;
    if (!base) return E_NOINTERFACE;
    return base->GetChannelRecords(sourceId, buffer);
}

// ----- widgets -----

namespace {

QPushButton* Button(QWidget* parent, const QString& text, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter could
    // press a command button in place of OK.
    b->setAutoDefault(false);
    return b;
}

QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // accept() is virtual, so this connection reaches a widget's override, which passes the input
    // to its state before closing or refuses to close.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// "Discrete" and "Analog", one of them checked.
QRadioButton* KindButtons(QWidget* parent, QBoxLayout* into, const QString& discreteText,
                          bool discrete) {
    // Radio buttons with the same parent exclude each other, so checking one is enough. Only the
    // discrete button is returned, as its state tells the kind.
    auto* d = new QRadioButton(discreteText, parent);
    auto* a = new QRadioButton(UiText(u"Analog"), parent);
    d->setObjectName(QStringLiteral("discrete"));
    a->setObjectName(QStringLiteral("analog"));
    (discrete ? d : a)->setChecked(true);
    into->addWidget(d);
    into->addWidget(a);
    return d;
}

}  // namespace

CSetChannelDlgWidget::CSetChannelDlgWidget(CSetChannelDlg& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog) {
    setWindowTitle(UiText(u"Set Channel"));
    auto* layout = new QVBoxLayout(this);
    auto* kinds = new QHBoxLayout;
    m_discrete = KindButtons(this, kinds, UiText(u"Discr"), dialog.DiscreteChecked());
    layout->addLayout(kinds);
    m_name = new QLineEdit(dialog.NameText(), this);
    m_name->setObjectName(QStringLiteral("name"));
    layout->addWidget(m_name);
    layout->addWidget(OkCancel(this));
    m_name->setFocus();
}

void CSetChannelDlgWidget::accept() {
    // The edits are handed over before the base class closes the dialog, so a caller that sees
    // Accepted finds the record filled in.
    m_dialog.OnOK(m_name->text(), m_discrete->isChecked());
    QDialog::accept();
}

CAddChannelsDlgWidget::CAddChannelsDlgWidget(CAddChannelsDlg& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog) {
    setWindowTitle(UiText(u"Add channels"));
    auto* layout = new QVBoxLayout(this);
    auto* kinds = new QHBoxLayout;
    m_discrete = KindButtons(this, kinds, UiText(u"Discrete"), dialog.discrete);
    layout->addLayout(kinds);
    auto* form = new QFormLayout;
    m_prefix = new QLineEdit(dialog.prefix, this);
    m_prefix->setObjectName(QStringLiteral("prefix"));
    // The edit stops at 11 characters, below the 13 that OnOK keeps, so text typed here is not cut
    // again.
    m_prefix->setMaxLength(CAddChannelsDlg::kMaxPrefixEdit);
    m_count = new QSpinBox(this);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setRange(CAddChannelsDlg::kMinCount, CAddChannelsDlg::kMaxCount);
    m_count->setValue(dialog.count);
    form->addRow(UiText(u"Name:"), m_prefix);
    form->addRow(UiText(u"Count:"), m_count);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
    m_prefix->setFocus();
}

void CAddChannelsDlgWidget::accept() {
    m_dialog.OnOK(m_discrete->isChecked(), m_prefix->text(), m_count->value());
    QDialog::accept();
}

CObjChannelsDlgWidget::CObjChannelsDlgWidget(CObjChannelsDlg& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog) {
    setWindowTitle(UiText(u"Object channels list"));
    // The control works on the dialog's own list, so the commands and the view share one set of
    // records and one current channel.
    m_list = new CObjChanListCtrl(&dialog.List(), this);
    m_list->setObjectName(QStringLiteral("channels"));
    m_list->AttachImageList();
    m_list->FillList();

    auto* buttons = new QVBoxLayout;
    // Each button holds its command as a member pointer. The inner lambda copies cmd, because it
    // is called long after this constructor's locals are gone.
    const auto add = [&](const QString& text, const char* name, bool (CObjChannelsDlg::*cmd)()) {
        QPushButton* b = Button(this, text, name);
        connect(b, &QPushButton::clicked, this, [this, cmd] { Run(cmd); });
        buttons->addWidget(b);
    };
    add(UiText(u"Add ..."), "add", &CObjChannelsDlg::OnAdd);
    add(UiText(u"Add many ..."), "addMany", &CObjChannelsDlg::OnAddMany);
    m_toEnd = new QCheckBox(UiText(u"To the end"), this);
    m_toEnd->setObjectName(QStringLiteral("toEnd"));
    m_toEnd->setChecked(dialog.List().AppendMode());
    // The mode goes to the list at once, so it applies to the next add without waiting for OK.
    connect(m_toEnd, &QCheckBox::toggled, this, [this](bool on) { m_dialog.SetAppendMode(on); });
    buttons->addWidget(m_toEnd);
    add(UiText(u"Edit ..."), "edit", &CObjChannelsDlg::OnEdit);
    add(UiText(u"Delete"), "delete", &CObjChannelsDlg::OnDelete);
    add(UiText(u"Delete all"), "deleteAll", &CObjChannelsDlg::OnDeleteAll);
    buttons->addStretch();
    buttons->addWidget(OkCancel(this));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
}

void CObjChannelsDlgWidget::Run(bool (CObjChannelsDlg::*command)()) {
    // A cancelled or refused command answers false, and the view keeps its contents.
    if ((m_dialog.*command)()) m_list->FillList();
}

CLinksDlgWidget::CLinksDlgWidget(CLinksDlg& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog) {
    setWindowTitle(UiText(u"Links"));
    // This has to come before FillRows, which takes its row count from the working links made
    // here.
    dialog.OnInitDialog();
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("links"));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({dialog.ColumnTitle(0), dialog.ColumnTitle(1), dialog.ColumnTitle(2)});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));
    m_list->setMinimumWidth(360);
    FillRows();
    // Connected after the first fill, so that fill does not report a selection. Later refills
    // clear the list, which is why a null item is ignored.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) m_dialog.SelectRow(m_list->indexOfTopLevelItem(item));
    });
    // Like a click on "Manual", once the double click is over.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this] { QTimer::singleShot(0, this, [this] { Manual(); }); });

    auto* manual = Button(this, UiText(u"Manual"), "manual");
    auto* byName = Button(this, UiText(u"By Name"), "byName");
    auto* byOrder = Button(this, UiText(u"By Order"), "byOrder");
    connect(manual, &QPushButton::clicked, this, [this] { Manual(); });
    connect(byName, &QPushButton::clicked, this, [this] {
        m_dialog.OnByName();
        FillRows();
    });
    connect(byOrder, &QPushButton::clicked, this, [this] {
        m_dialog.OnByOrder();
        FillRows();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(manual);
    buttons->addWidget(byName);
    buttons->addWidget(byOrder);
    buttons->addStretch();
    buttons->addWidget(OkCancel(this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
}

void CLinksDlgWidget::FillRows() {
    // The row is read before the list is emptied, since selection changes during the rebuild go to
    // SelectRow, which writes currentRow.
    const int current = m_dialog.Block().currentRow;
    m_list->clear();
    for (int row = 0; row < m_dialog.RowCount(); ++row)
        m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{
            m_dialog.RowText(row, 0), m_dialog.RowText(row, 1), m_dialog.RowText(row, 2)}));
    // With no rows there is no item, and nothing is selected.
    if (QTreeWidgetItem* item = m_list->topLevelItem(current)) m_list->setCurrentItem(item);
    // Column widths of 20, 40 and 40 per cent of the list.
    const int width = std::max(m_list->viewport()->width(), m_list->minimumWidth());
    // The minimum width serves as a floor while the viewport is still narrower than that. At 360
    // the first two columns get 72 and 144, which leaves 144 for the third.
    m_list->setColumnWidth(0, width / 5);
    m_list->setColumnWidth(1, width * 2 / 5);
}

void CLinksDlgWidget::Manual() {
    m_dialog.OnManual();
    // The refill also runs after Cancel; it then shows the same links and selects the current row
    // again.
    FillRows();
}

void CLinksDlgWidget::accept() {
    // When OnOK finds a duplicate link, the base class is not called and the dialog stays open.
    if (m_dialog.OnOK()) QDialog::accept();
}

CChangeLinksDlgWidget::CChangeLinksDlgWidget(CChangeLinksDlg& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog) {
    setWindowTitle(UiText(u"Change Links"));
    // The names, the argument and the preset row are read from the state below, so it must be
    // filled first.
    dialog.OnInitDialog();
    auto* layout = new QVBoxLayout(this);
    auto* argument = new QLabel(dialog.ArgumentName(), this);
    argument->setObjectName(QStringLiteral("argument"));
    layout->addWidget(argument);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("channels"));
    m_list->addItems(dialog.ChannelNames());
    if (dialog.InitialSelection() >= 0) m_list->setCurrentRow(dialog.InitialSelection());
    layout->addWidget(m_list);
    layout->addWidget(OkCancel(this));
}

void CChangeLinksDlgWidget::accept() {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // With nothing selected, -1 goes to OnOK, which changes no link; the dialog still closes as
    // accepted.
    m_dialog.OnOK(selected.isEmpty() ? -1 : m_list->row(selected.first()));
    QDialog::accept();
}
