/*
 * Fills a two-tab table with the forms of a screen and turns clicks on its rows into actions on
 * the active view. The model is given two lists it does not own; a refill copies the current one
 * into records of form pointer and place, and Record checks a record against the list before a
 * cell reads its form. Cell texts are built on request, and building the binding text also stores
 * the count that a right click later depends on. Changing the tab in the model leaves the old
 * records standing, so a refill has to follow.
 */
#include "shell/ctltable.h"

#include <QHeaderView>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "items/ctl.h"
#include "items/xmlhelpers.h"
#include "platform/ui/icons.h"
#include "platform/ui/prompts.h"
#include "platform/ui/stringtable.h"
#include "project/screen.h"
#include "shell/bindinglistdlg.h"
#include "shell/formselection.h"
#include "shell/svview.h"
#include "suite/channelserver.h"

namespace {

const char kDefaultColumns[] = "Item\nSelected\nBinding\nCoordinates\nSize\n";
const char kDefaultTabs[] = "Dynamics\nStatics\n";

// The lines of a string-table text, as many as there are line feeds.
QStringList Lines(const QString& text) {
    QStringList out;
    qsizetype pos = 0;
    QString line;
    while (NextLine(text, pos, line)) out << line;
    return out;
}

QString TableString(const CStringTable* strings, uint32_t id, const char* fallback) {
    const QString text = strings ? strings->Text(id) : QString();
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// The limit of 88 counts a terminator, so at most 87 characters stay; a shorter text is left as it
// is.
QString Cut(QString text) {
    text.truncate(CFormRowModel::kTextBufferSize - 1);
    return text;
}

}  // namespace

bool IsFreeFormKind(ItemKind kind) {
    return kind >= kKindFreeFirst && kind <= kKindFreeLast;
}

// The record is both question and answer: the number goes in and the base fills in the name. A
// failed call gives nullopt, which BindingPath tells apart from an empty name.
std::optional<QString> BindingObjectName(IChannelBase& base, uint32_t sourceId) {
    ObjectRec object;
    object.number = uint16_t(sourceId);
    if (!ServerSucceeded(base.GetObjectName(&object))) return std::nullopt;
    return RecordText(object.name);
}

std::optional<QString> BindingChannelName(IChannelBase& base, uint32_t channel) {
    ObjChannelRec rec;
    rec.channel = uint16_t(channel);
    if (!ServerSucceeded(base.GetChannelById(&rec))) return std::nullopt;
    return RecordText(rec.name);
}

std::optional<QString> BindingAttributeName(IChannelBase& base, uint32_t attribute) {
    AttributeRec rec;
    rec.code = attribute;
    if (!ServerSucceeded(base.GetAttributeName(&rec))) return std::nullopt;
    return RecordText(rec.name);
}

// Looks up the three names in turn and stops at the first one missing. With object "Pump" and
// channel "Level" found but no attribute, the text is "Pump/Level/"; with no channel it is
// "Pump/", and with no object it is empty.
QString BindingPath(IChannelBase& base, const ItemBindingRec& binding) {
    QString text;
    const std::optional<QString> object = BindingObjectName(base, binding.sourceId);
    if (!object) return text;
    text += *object + u'/';
    const std::optional<QString> channel = BindingChannelName(base, binding.channel);
    if (!channel) return text;
    text += *channel + u'/';
    if (const std::optional<QString> attribute = BindingAttributeName(base, binding.attribute))
        text += *attribute;
    return text;
}

std::vector<ItemBindingRec> FormBindings(CSkvItem& form) {
    std::vector<ItemBindingRec> out;
    // A collection that fails halfway may have left some bindings behind, so they are dropped
    // rather than shown as if complete.
    if (!form.CollectBindings(out)) out.clear();
    return out;
}

// ----- the rows -----

CFormRowModel::CFormRowModel(QObject* parent) : QAbstractTableModel(parent) {
    SetTitles(Lines(QString::fromLatin1(kDefaultColumns)));
}

void CFormRowModel::SetTitles(const QStringList& titles) {
    m_titles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

// Keeps the bare pointers, so both lists must outlive their use here: before they go away,
// SetLists has to be called again, with nulls if nothing replaces them.
void CFormRowModel::SetLists(const ChildList* dynamics, const ChildList* statics) {
    m_dynamics = dynamics;
    m_statics = statics;
    Refill();
}

void CFormRowModel::BuildRecords() {
    m_records.clear();
    // Stays false without a list but turns true for an empty one, so a tab with no forms still
    // counts as filled.
    m_hasRecords = false;
    const ChildList* list = CurrentList();
    if (!list) return;
    m_records.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i)
        m_records.push_back({int32_t(i), (*list)[i].get(), 0});
    m_hasRecords = true;
}

void CFormRowModel::Refill() {
    beginResetModel();
    BuildRecords();
    if (m_sortColumn >= 0 && m_hasRecords) Sort(m_sortColumn);
    endResetModel();
}

// While the rows still match the list, the sort starts from their present order, so equal keys
// keep the earlier sort: Size and then Item gives each kind ordered by size. A later Refill starts
// from list order and applies just the last column.
void CFormRowModel::SortByColumn(int column) {
    if (!m_hasRecords || !CurrentList()) return;
    beginResetModel();
    // Rows whose forms left the list are never looked at: the rows are
    // built again first.
    if (!MatchesLists()) BuildRecords();
    Sort(column);
    endResetModel();
}

void CFormRowModel::Sort(int column) {
    // Remembered even where the sort changes nothing, as for Binding on the Statics tab; going
    // back to Dynamics then sorts by channel.
    m_sortColumn = column;
    const auto by = [this](auto key) {
        std::stable_sort(m_records.begin(), m_records.end(),
                         [&key](const FormRowRecord& a, const FormRowRecord& b) {
                             return key(*a.form) < key(*b.form);
                         });
    };
    switch (column) {
        case kColItem:
            // The kind is the id of the form's name: rows group by kind.
            by([](const CSkvItem& f) { return f.GetKind(); });
            break;
        case kColSelected:
            by([](const CSkvItem& f) { return f.IsFormSelected() ? 0 : 1; });
            break;
        case kColBinding:
            // Static forms have no channel: their order stays.
            if (m_tab != kTabDynamics) break;
            by([](const CSkvItem& f) {
                // The key is the channel number, not the path in the cell; a form that is not a
                // CCtl takes kNoChannel.
                const auto* ctl = dynamic_cast<const CCtl*>(&f);
                return ctl ? ctl->Channel() : CCtl::kNoChannel;
            });
            break;
        case kColCoordinates:
            by([](const CSkvItem& f) {
                const CRect r = f.ItemRect().Normalized();
                const double x = r.left, y = r.top;
                // Distance of the top left corner from the origin, cut to a whole number: (3, 4)
                // gives 5, and (5, 1) gives 5.09 and so also 5; these two tie and keep their
                // order.
                return int64_t(std::sqrt(x * x + y * y));
            });
            break;
        case kColSize:
            by([](const CSkvItem& f) {
                const CRect r = f.ItemRect().Normalized();
                // The area, multiplied as doubles because a product such as 50000 x 50000 =
                // 2500000000 goes beyond a 32-bit int.
                return std::abs(double(r.Width())) * std::abs(double(r.Height()));
            });
            break;
        default:
            m_sortColumn = -1;
            break;
    }
}

bool CFormRowModel::MatchesLists() const {
    const ChildList* list = CurrentList();
    if (!list) return !m_hasRecords;
    if (!m_hasRecords || m_records.size() != list->size()) return false;
    return std::all_of(m_records.begin(), m_records.end(), [list](const FormRowRecord& r) {
        // The place needs no range check: BuildRecords numbers the records from 0 to size - 1,
        // sorting just moves them, and the sizes were found equal above.
        return (*list)[size_t(r.imageIndex)].get() == r.form;
    });
}

// Checks the form by the place it had when the rows were built, since sorting separates row from
// place. With B erased from a list A, B, C, the record of B finds C at place 1 and the record of C
// has place 2 out of range; both give null, while A still shows. The returned pointer holds until
// the rows are next built or sorted.
const FormRowRecord* CFormRowModel::Record(int row) const {
    const ChildList* list = CurrentList();
    if (!list || row < 0 || size_t(row) >= m_records.size()) return nullptr;
    const FormRowRecord& r = m_records[size_t(row)];
    // Only the pointer is compared: a form that left the list is never read.
    if (r.imageIndex < 0 || size_t(r.imageIndex) >= list->size() ||
        (*list)[size_t(r.imageIndex)].get() != r.form)
        return nullptr;
    return &r;
}

QString CFormRowModel::BindingText(FormRowRecord& record) const {
    IChannelBase* base = ChannelBase();
    if (!base) return {};
    const std::vector<ItemBindingRec> bindings = FormBindings(*record.form);
    // Stored here for OnRightClick, before any name is looked up. Without a channel base the
    // function has already returned and the old count stays.
    record.bindingCount = int32_t(bindings.size());
    if (bindings.empty()) return {};
    QString text = BindingPath(*base, bindings.front());
    if (bindings.size() > 1) text += QLatin1String(kMoreBindings);
    return text;
}

QString CFormRowModel::RowText(int row, int column) const {
    const FormRowRecord* record = Record(row);
    if (!record) return {};
    const CSkvItem& form = *record->form;
    const bool isFree = IsFreeFormKind(form.GetKind());
    const CRect r = form.ItemRect().Normalized();
    switch (column) {
        case kColItem: {
            const auto* ctl = dynamic_cast<const CCtl*>(&form);
            if (m_tab != kTabDynamics || isFree || !ctl) return {};
            return QString::number(ctl->ItemId());
        }
        case kColSelected:
            return form.IsFormSelected() ? QStringLiteral("X") : QString();
        case kColBinding:
            // Record() gives a const pointer but the binding count must be written, so the row is
            // taken from m_records again, its index already checked above. The cut comes after the
            // marker, which therefore counts towards the limit.
            return Cut(BindingText(m_records[size_t(row)]));
        case kColCoordinates:
            if (isFree) return {};
            return QStringLiteral("%1 %2 %3 %4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
        case kColSize:
            if (isFree) return {};
            return QStringLiteral("%1 x %2").arg(r.Width()).arg(r.Height());
        default:
            return {};
    }
}

// The rows are not sorted again, so after a sort by Selected they stay where they are until the
// next refill or sort.
void CFormRowModel::RepaintSelection() {
    if (m_records.empty()) return;
    emit dataChanged(index(0, kColSelected), index(int(m_records.size()) - 1, kColSelected),
                     {Qt::DisplayRole});
}

QIcon CFormRowModel::KindIcon(uint16_t iconId) const {
    if (iconId == 0) return {};
    const auto it = m_icons.find(iconId);
    if (it != m_icons.end()) return it->second;
    QIcon icon;
    if (HasBitmap(iconId)) icon = QIcon(QPixmap::fromImage(RenderBitmap(iconId, 16)));
    // An id without a bitmap is stored too, as a null icon, so that HasBitmap is asked once per
    // id.
    m_icons.emplace(iconId, icon);
    return icon;
}

int CFormRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_records.size());
}

int CFormRowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CFormRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return RowText(index.row(), index.column());
    if (role == Qt::DecorationRole && index.column() == kColItem)
        if (const FormRowRecord* r = Record(index.row())) {
            const QIcon icon = KindIcon(r->form->GetIconId());
            if (!icon.isNull()) return icon;
        }
    return {};
}

QVariant CFormRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return m_titles.value(section);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// ----- the pane -----

CCtlTable::CCtlTable(Services services, QWidget* parent)
    : QWidget(parent), m_s(std::move(services)) {
    setObjectName(QStringLiteral("FormTable"));
    m_model = new CFormRowModel(this);
    m_model->SetChannelBase(m_s.channelBase);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("FormTableTabs"));
    m_tabs->setExpanding(false);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("FormTableList"));
    m_list->setModel(m_model);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_list, 1);
    // Comes last, as it needs the tabs, the list and the selection model that setModel() created.
    OnInitialUpdate();
}

CCtlTable::~CCtlTable() = default;

void CCtlTable::OnInitialUpdate() {
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->setWordWrap(false);
    m_list->setIconSize(QSize(16, 15));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->verticalHeader()->hide();
    // Report rows: one line of text each.
    m_list->verticalHeader()->setMinimumSectionSize(1);
    m_list->verticalHeader()->setDefaultSectionSize(
        std::max(m_list->fontMetrics().height(), 15) + 4);
    QHeaderView* header = m_list->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_model->SetTitles(Lines(TableString(m_s.strings, kIdsColumns, kDefaultColumns)));
    for (int i = 0; i < CFormRowModel::kColumnCount; ++i)
        header->resizeSection(i, kColumnWidths[i]);

    const QStringList tabs = Lines(TableString(m_s.strings, kIdsTabs, kDefaultTabs));
    m_tabs->addTab(tabs.value(0));
    m_tabs->addTab(tabs.value(1));
    m_tabs->setCurrentIndex(0);

    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        SortByColumn(column);
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { m_currentRow = current.row(); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        m_currentRow = index.row();
        OnDoubleClick(m_currentRow);
    });
    // Setting the current index updates m_currentRow through the connection above, so OnRightClick
    // gets the row under the pointer. A click outside the rows acts on the row that was current
    // before.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        if (index.isValid()) m_list->setCurrentIndex(index);
        OnRightClick(m_currentRow);
    });
    // Connected last: adding the first tab already makes it current and emits currentChanged,
    // which would flush the view's selection during setup.
    connect(m_tabs, &QTabBar::currentChanged, this, &CCtlTable::OnTabChanged);
}

void CCtlTable::SetLists(const CFormRowModel::ChildList* dynamics,
                         const CFormRowModel::ChildList* statics) {
    m_model->SetLists(dynamics, statics);
}

void CCtlTable::OnSelectionChanged() {
    if (m_model->MatchesLists())
        m_model->RepaintSelection();
    else
        m_model->Refill();
}

void CCtlTable::OnDoubleClick(int row) {
    if (!m_model->HasRecords() || row < 0) return;
    const FormRowRecord* record = m_model->Record(row);
    if (!record) return;
    CSkvItem* form = record->form;
    CSvView* view = m_s.activeView ? m_s.activeView() : nullptr;
    // A free form beeps even when no view is active; another form without a view is passed over
    // silently below.
    if (IsFreeFormKind(form->GetKind()) || (view && view->MouseMode() != CSvView::kModeSelect)) {
        if (m_s.prompts) m_s.prompts->Beep();
        return;
    }
    if (!view || !view->Screen()) return;
    // Only a form of the view's own screen joins its selection.
    const CObjectCtl& root = view->Screen()->Root();
    const CFormRowModel::ChildList* list = m_model->CurrentList();
    if (list != &root.DynamicChildren() && list != &root.StaticChildren()) return;
    const CRect r = form->ItemRect().Normalized();
    view->SelectAt(CPoint(r.left, r.top), false, false, form);
    m_model->RepaintSelection();
}

void CCtlTable::OnRightClick(int row) {
    if (!m_model->HasRecords()) return;
    const FormRowRecord* record = m_model->Record(row);
    // The count dates from when the Binding cell was last built. A refill sets it to 0, so until
    // that text is built again the click does nothing.
    if (!record || record->bindingCount <= 1 || !m_s.prompts) return;
    CBindingListDlg dialog(*record, m_s.channelBase, m_s.strings);
    m_s.prompts->RunModal(dialog);
}

void CCtlTable::OnTabChanged(int tab) {
    // The callback runs while the model still has the old tab and its rows.
    if (m_s.flushSelection) m_s.flushSelection();
    m_model->SetTab(tab);
    m_model->Refill();
}
