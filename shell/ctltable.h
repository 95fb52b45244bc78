#pragma once
// The "Screen contents" pane over the screen views: the forms of the active
// screen in a list with two tabs, "Dynamics" (the root's dynamic forms) and
// "Statics" (its static forms). Per form an icon of its kind, its
// identifier, whether it is selected, its first channel binding, its
// coordinates and its size. A column header sorts by that column, a double
// click selects the form in the view, a right click on a form with several
// bindings lists them all.
//
// The rows keep only the form and its place; the texts are built when the
// list asks for them. A form's row is shown only while the form still
// stands at its place in the list the table was given, so a table that
// missed a change of the screen shows blank rows, never a form that is gone.

#include <QAbstractTableModel>
#include <QIcon>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "items/channelbinding.h"
#include "items/objectctl.h"

class CStringTable;
class CSvView;
class IChannelBase;
class IPrompts;
class QTabBar;
class QTableView;

// One row: a form of the current list.
struct FormRowRecord {
    // The form's place in its list (also its icon's).
    int32_t imageIndex = 0;
    CSkvItem* form = nullptr;  // observed
    // The bindings found when the row's binding text was last built; 0
    // until then.
    int32_t bindingCount = 0;
};

// Free forms (kinds 237..239) have no identifier, place or size to show.
bool IsFreeFormKind(ItemKind kind);

// The names of a binding's parts as the channel base gives them; nullopt
// when it gives none.
std::optional<QString> BindingObjectName(IChannelBase& base, uint32_t sourceId);
std::optional<QString> BindingChannelName(IChannelBase& base, uint32_t channel);
std::optional<QString> BindingAttributeName(IChannelBase& base, uint32_t attribute);
// "object/channel/attribute"; a name the base does not give ends the text
// there.
QString BindingPath(IChannelBase& base, const ItemBindingRec& binding);
// The form's bindings; none when collecting them fails.
std::vector<ItemBindingRec> FormBindings(CSkvItem& form);

// The rows of the table and their texts; no widgets.
class CFormRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kColItem = 0, kColSelected, kColBinding, kColCoordinates, kColSize, kColumnCount };
    enum Tab { kTabDynamics = 0, kTabStatics = 1 };
    // Texts are cut to this many characters, the terminator included.
    static constexpr int kTextBufferSize = 88;
    static constexpr const char* kMoreBindings = " (+..)";
    using ChildList = CObjectCtl::ChildList;

    explicit CFormRowModel(QObject* parent = nullptr);

    // The channel base the binding texts are looked up in; it may answer
    // null (no server).
    void SetChannelBase(std::function<IChannelBase*()> base) { m_base = std::move(base); }
    IChannelBase* ChannelBase() const { return m_base ? m_base() : nullptr; }
    // The column titles.
    void SetTitles(const QStringList& titles);

    // Stores both lists (either may be null) and refills.
    void SetLists(const ChildList* dynamics, const ChildList* statics);
    const ChildList* CurrentList() const { return m_tab == kTabDynamics ? m_dynamics : m_statics; }
    int CurrentTab() const { return m_tab; }
    // Takes the tab's list (no refill).
    void SetTab(int tab) { m_tab = tab == kTabStatics ? kTabStatics : kTabDynamics; }

    // One row per form of the current list in list order, sorted again by
    // the sort column when there is one.
    void Refill();
    // Sorts by a column (ascending; see the .cpp for the keys); another
    // column leaves the rows unsorted and the sort column -1. Nothing
    // without a current list.
    void SortByColumn(int column);
    int SortColumn() const { return m_sortColumn; }

    bool HasRecords() const { return m_hasRecords; }
    int RowCount() const { return int(m_records.size()); }
    // The row's record; null out of range or when its form has left its
    // place in the list.
    const FormRowRecord* Record(int row) const;
    CSkvItem* FormAt(int row) const {
        const FormRowRecord* r = Record(row);
        return r ? r->form : nullptr;
    }
    // The text of a cell as the list shows it; building the binding text
    // stores the row's binding count.
    QString RowText(int row, int column) const;
    // Every row's form still stands at its place in the current list, and
    // the list holds no other form.
    bool MatchesLists() const;
    // The Selected column is shown again.
    void RepaintSelection();

    // ----- QAbstractTableModel -----
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // The records of the current list in list order.
    void BuildRecords();
    void Sort(int column);
    QString BindingText(FormRowRecord& record) const;
    QIcon KindIcon(uint16_t iconId) const;

    std::function<IChannelBase*()> m_base;
    QStringList m_titles;
    const ChildList* m_dynamics = nullptr;
    const ChildList* m_statics = nullptr;
    int m_tab = kTabDynamics;
    int m_sortColumn = -1;
    bool m_hasRecords = false;
    // The binding counts change as texts are built.
    mutable std::vector<FormRowRecord> m_records;
    mutable std::map<uint16_t, QIcon> m_icons;
};

// The pane itself: the tabs over the list.
class CCtlTable : public QWidget {
    Q_OBJECT
public:
    static constexpr uint32_t kIdsColumns = 1152;
    static constexpr uint32_t kIdsTabs = 1153;
    static constexpr int kColumnWidths[CFormRowModel::kColumnCount] = {60, 50, 220, 120, 70};

    // What the table needs of the frame; every member may be null.
    struct Services {
        const CStringTable* strings = nullptr;
        IPrompts* prompts = nullptr;
        std::function<IChannelBase*()> channelBase;
        std::function<CSvView*()> activeView;
        // Clears the selection of the active view (the tabs change).
        std::function<void()> flushSelection;
    };

    explicit CCtlTable(Services services, QWidget* parent = nullptr);
    ~CCtlTable() override;

    // Stores the lists of a screen's root (or two nulls) and refills.
    void SetLists(const CFormRowModel::ChildList* dynamics, const CFormRowModel::ChildList* statics);
    void Refill() { m_model->Refill(); }
    void SortByColumn(int column) { m_model->SortByColumn(column); }
    // The view's selection changed: the Selected column is shown again, or
    // the rows are built again when the view's forms changed meanwhile.
    void OnSelectionChanged();

    // The row of the last item change; -1 for none.
    int CurrentRow() const { return m_currentRow; }
    // A double click on a row: the row's form becomes the selection of the
    // active view; a free form or a view in a mouse mode only beeps.
    void OnDoubleClick(int row);
    // A right click on a row: a form with several bindings lists them.
    void OnRightClick(int row);
    // The tab changed: the selection is flushed and the rows follow.
    void OnTabChanged(int tab);

    CFormRowModel& Model() const { return *m_model; }
    QTabBar* Tabs() const { return m_tabs; }
    QTableView* List() const { return m_list; }

private:
    void OnInitialUpdate();

    Services m_s;
    CFormRowModel* m_model = nullptr;
    QTabBar* m_tabs = nullptr;
    QTableView* m_list = nullptr;
    int m_currentRow = -1;
};
