// The form table: its rows' texts, sort orders and binding texts over a
// fake channel base without widgets, the binding list's state, and the pane
// in the running editor under the offscreen platform (open a screen, see its
// rows, double-click one and see it selected in the view).

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <map>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "items/ctl.h"
#include "items/itemfactory.h"
#include "items/rectitem.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/stringtable.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "shell/bindinglistdlg.h"
#include "shell/ctltable.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "suite/channelserver.h"

namespace {

// A channel-bound form of any kind with the bindings it is given.
class BoundCtl : public CCtl {
public:
    // Kind, identifier and channel are free to choose because the row model sorts and labels forms
    // by them.
    BoundCtl(ItemKind kind, int32_t id, uint16_t channel, const CRect& rect) : m_kind(kind) {
        SetItemId(id);
        SetChannel(channel);
        SetItemRect(rect);
    }
    ItemKind GetKind() const override { return m_kind; }
    // Appends to the caller's list and never clears it. With fails set it returns false before
    // touching the list, even if bindings has entries.
    bool CollectBindings(std::vector<ItemBindingRec>& out) override {
        if (fails) return false;
        out.insert(out.end(), bindings.begin(), bindings.end());
        return true;
    }
    // Public so that a test can change the bindings between two reads of the same form.
    std::vector<ItemBindingRec> bindings;
    bool fails = false;

private:
    ItemKind m_kind;
};

// Objects, channels and attributes by number; anything else is missing.
class FakeChannelBase : public IChannelBase {
public:
    // Keyed by object number, channel number and attribute code; each map is independent of the
    // other two.
    std::map<uint32_t, QString> objects, channels, attributes;

    HRESULT QueryInterface(const IID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The fixture owns this object as a plain member, so references are not counted and Release
    // never deletes it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT GetState(int32_t* state) override {
        *state = 1;
        return S_OK;
    }
    // The calls that answer E_NOTIMPL are not needed here: texts are built from the three name
    // lookups below.
    HRESULT GetObjectRecord(int32_t, ObjectRec*) override { return E_NOTIMPL; }
    HRESULT GetChannelCount(int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetChannelRecords(int32_t, std::span<ObjChannelRec>) override { return E_NOTIMPL; }
    HRESULT GetObjects(std::vector<ObjectRec>*) override { return E_NOTIMPL; }
    HRESULT GetObjectChannels(const ObjectRec&, std::vector<ObjChannelRec>*) override {
        return E_NOTIMPL;
    }
    HRESULT GetAttributes(int32_t, const ObjChannelRec&, std::vector<AttributeRec>*) override {
        return E_NOTIMPL;
    }
    // The caller fills in the number and gets the name written into the same record. For an
    // unknown number the record is left as it was.
    HRESULT GetObjectName(ObjectRec* object) override {
        const auto it = objects.find(object->number);
        if (it == objects.end()) return CHANNELBASE_E_NOOBJECT;
        SetRecordText(object->name, it->second);
        return S_OK;
    }
    // Looks at the channel number only, not at the object, so channel 10 is named "Level" even
    // under object 2, which has no name.
    HRESULT GetChannelById(ObjChannelRec* channel) override {
        const auto it = channels.find(channel->channel);
        if (it == channels.end()) return CHANNELBASE_E_NOCHANNEL;
        SetRecordText(channel->name, it->second);
        return S_OK;
    }
    HRESULT Operation8(int32_t, uint16_t, int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT Operation12(uint16_t, int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT Operation13(uint16_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetAttributeName(AttributeRec* attribute) override {
        const auto it = attributes.find(attribute->code);
        if (it == attributes.end()) return CHANNELBASE_E_NOATTRIBUTE;
        SetRecordText(attribute->name, it->second);
        return S_OK;
    }
};

// Builds a form without a context, which is enough for the row model since nothing is drawn.
std::unique_ptr<CSkvItem> Rect(const CRect& r) {
    auto f = std::make_unique<CRectItem>();
    f->SetItemRect(r);
    return f;
}

// A screen root with three static and four dynamic forms, one of them free.
class FormRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        // Static forms: nearest the origin last, largest first.
        s0 = m_root.AddChild(Rect({300, 300, 100, 100}), true);  // 200 x 200, turned over
        s1 = m_root.AddChild(Rect({50, 60, 90, 100}), true);     // 40 x 40
        s2 = m_root.AddChild(Rect({5, 5, 15, 25}), true);        // 10 x 20
        // The values are picked so that each sort gives its own order: channels 30, 10, 20 and 5,
        // and areas of 5000, 200, 810000 and 100 for d0 to d3.
        d0 = Dyn(200, 7, 30, {400, 10, 500, 60});
        d1 = Dyn(201, 3, 10, {20, 20, 40, 30});
        d2 = Dyn(237, 0, 20, {0, 0, 900, 900});  // a free form
        d3 = Dyn(200, 9, 5, {100, 100, 110, 110});
        m_base.objects = {{1, "Plant"}};
        m_base.channels = {{10, "Level"}, {11, "Pump"}};
        m_base.attributes = {{0, "Real"}, {3, "State"}};
        // The base is asked for through a function, so clearing m_baseOn later takes it away from
        // a model that is already filled.
        m_model.SetChannelBase([this]() -> IChannelBase* { return m_baseOn ? &m_base : nullptr; });
        // The model is given pointers to the root's own lists, so it can notice later changes in
        // them; the root must outlive it.
        m_model.SetLists(&m_root.DynamicChildren(), &m_root.StaticChildren());
    }
    // The root owns the form. The cast is valid because the child just added is a BoundCtl.
    BoundCtl* Dyn(ItemKind kind, int32_t id, uint16_t channel, const CRect& r) {
        return static_cast<BoundCtl*>(
            m_root.AddChild(std::make_unique<BoundCtl>(kind, id, channel, r), false));
    }
    // Gives the forms in displayed order, so a test can compare a whole sort at once.
    std::vector<CSkvItem*> Rows() const {
        std::vector<CSkvItem*> out;
        for (int i = 0; i < m_model.RowCount(); ++i) out.push_back(m_model.FormAt(i));
        return out;
    }
    std::vector<QString> Column(int column) const {
        std::vector<QString> out;
        for (int i = 0; i < m_model.RowCount(); ++i) out.push_back(m_model.RowText(i, column));
        return out;
    }

    // Declared before the model, and so destroyed after it, because the model points into its
    // lists.
    CObjectCtl m_root;
    FakeChannelBase m_base;
    bool m_baseOn = true;
    CFormRowModel m_model;
    // Plain pointers to forms owned by m_root; they dangle once a test removes and destroys the
    // form.
    CSkvItem *s0, *s1, *s2;
    BoundCtl *d0, *d1, *d2, *d3;
};

using C = CFormRowModel;

TEST_F(FormRowsTest, TextsOfBothTabsAndTheFreeForm) {
    // Set after the rows were taken and without a refill: the "X" is read from the form when the
    // text is asked for.
    d1->SetEditState(CSkvItem::kEditSelected);
    ASSERT_EQ(Rows(), (std::vector<CSkvItem*>{d0, d1, d2, d3}));
    // The free form d2 keeps its row, but identifier, coordinates and size stay blank.
    EXPECT_EQ(Column(C::kColItem), (std::vector<QString>{"7", "3", "", "9"}));
    EXPECT_EQ(Column(C::kColSelected), (std::vector<QString>{"", "X", "", ""}));
    EXPECT_EQ(Column(C::kColCoordinates),
              (std::vector<QString>{"400 10 500 60", "20 20 40 30", "", "100 100 110 110"}));
    EXPECT_EQ(Column(C::kColSize), (std::vector<QString>{"100 x 50", "20 x 10", "", "10 x 10"}));
    EXPECT_EQ(m_model.data(m_model.index(1, C::kColItem), Qt::DisplayRole).toString(), "3");
    EXPECT_EQ(m_model.headerData(C::kColBinding, Qt::Horizontal, Qt::DisplayRole), "Binding");

    // Statics: no identifiers; a turned-over rectangle shows normalised.
    m_model.SetTab(C::kTabStatics);
    // The tab only selects which list to use; the rows are taken from it again here before they
    // are read.
    m_model.Refill();
    ASSERT_EQ(Rows(), (std::vector<CSkvItem*>{s0, s1, s2}));
    EXPECT_EQ(Column(C::kColItem), (std::vector<QString>{"", "", ""}));
    // The rectangle (300, 300, 100, 100) has its corners swapped for display, which also keeps the
    // size positive at 200 x 200.
    EXPECT_EQ(m_model.RowText(0, C::kColCoordinates), "100 100 300 300");
    EXPECT_EQ(m_model.RowText(0, C::kColSize), "200 x 200");

    // A screen without dynamic forms shows an empty Dynamics tab; no lists
    // at all, no rows.
    CObjectCtl empty;
    m_model.SetTab(C::kTabDynamics);
    m_model.SetLists(&empty.DynamicChildren(), &empty.StaticChildren());
    // Having lists and having rows are different things: empty lists still count as records.
    EXPECT_TRUE(m_model.HasRecords());
    EXPECT_EQ(m_model.rowCount(), 0);
    // This also takes the model off the lists of the local root before that root goes out of
    // scope.
    m_model.SetLists(nullptr, nullptr);
    EXPECT_FALSE(m_model.HasRecords());
    // Asking for a row that does not exist yields an empty text.
    EXPECT_EQ(m_model.RowText(0, C::kColItem), "");
}

// A text is built as object/channel/attribute and stops at the first name that is missing: an
// unknown object leaves nothing, an unknown channel leaves "Plant/". Only the first binding is
// spelled out, and " (+..)" tells that there are more.
TEST_F(FormRowsTest, BindingTextsAndTheirCounts) {
    struct Case {
        const char* what;
        std::vector<ItemBindingRec> bindings;
        bool fails;
        QString text;
        int count;
    } cases[] = {
        {"one binding", {{1, 10, 0}}, false, "Plant/Level/Real", 1},
        {"three", {{1, 11, 3}, {1, 10, 0}, {1, 10, 3}}, false, "Plant/Pump/State (+..)", 3},
        {"no object", {{2, 10, 0}}, false, "", 1},
        {"no channel", {{1, 12, 0}}, false, "Plant/", 1},
        {"no attribute", {{1, 10, 9}, {1, 10, 0}}, false, "Plant/Level/ (+..)", 2},
        {"none", {}, false, "", 0},
        {"collecting fails", {{1, 10, 0}}, true, "", 0},
    };
    for (const Case& c : cases) {
        d0->bindings = c.bindings;
        d0->fails = c.fails;
        // Starts the record afresh, so that neither text nor count is left over from the case
        // before.
        m_model.Refill();
        // The text has to be read before the count, because building it is what collects the
        // bindings and fills bindingCount.
        EXPECT_EQ(m_model.RowText(0, C::kColBinding), c.text) << c.what;
        EXPECT_EQ(m_model.Record(0)->bindingCount, c.count) << c.what;
    }
    // Without the channel base the column is empty and the count kept.
    d0->bindings = {{1, 10, 0}, {1, 11, 0}};
    d0->fails = false;
    m_model.Refill();
    // Switched off after the refill but before the text is read, so the bindings are never
    // counted: the count stays 0 although the form has two.
    m_baseOn = false;
    EXPECT_EQ(m_model.RowText(0, C::kColBinding), "");
    EXPECT_EQ(m_model.Record(0)->bindingCount, 0);
}

TEST_F(FormRowsTest, SortOrdersByEveryColumn) {
    d1->SetEditState(CSkvItem::kEditSelected);
    d3->SetEditState(CSkvItem::kEditSelected);
    s2->SetEditState(CSkvItem::kEditSelected);
    struct Case {
        // The last number is what SortColumn() must report afterwards, with -1 for no sort.
        int tab, column, sortColumn;
        // Coordinates sort by distance from the origin and sizes by area. The corner of d3 at
        // (100, 100) is about 141 away, behind d1 at about 28 and before d0 at about 400. The free
        // form takes part with its real rectangle although its texts are blank.
        std::vector<CSkvItem*> rows;
    } cases[] = {
        // By kind; equal kinds keep their order.
        {C::kTabDynamics, C::kColItem, 0, {d0, d3, d1, d2}},
        {C::kTabDynamics, C::kColSelected, 1, {d1, d3, d0, d2}},
        {C::kTabDynamics, C::kColBinding, 2, {d3, d1, d2, d0}},  // by channel number
        {C::kTabDynamics, C::kColCoordinates, 3, {d2, d1, d3, d0}},
        {C::kTabDynamics, C::kColSize, 4, {d3, d1, d0, d2}},
        {C::kTabStatics, C::kColSelected, 1, {s2, s0, s1}},
        // Static forms have no channels: nothing moves, the column stays.
        {C::kTabStatics, C::kColBinding, 2, {s0, s1, s2}},
        {C::kTabStatics, C::kColCoordinates, 3, {s2, s1, s0}},
        {C::kTabStatics, C::kColSize, 4, {s2, s1, s0}},
        // Another column sorts nothing and forgets the sort.
        {C::kTabStatics, 7, -1, {s0, s1, s2}},
    };
    for (const Case& c : cases) {
        m_model.SetTab(c.tab);
        // A sort survives refills, so it has to be dropped first; otherwise the refill below would
        // bring back the order of the previous case.
        m_model.SortByColumn(-1);
        m_model.Refill();  // list order
        m_model.SortByColumn(c.column);
        EXPECT_EQ(m_model.SortColumn(), c.sortColumn) << c.column;
        EXPECT_EQ(Rows(), c.rows) << "tab " << c.tab << " column " << c.column;
    }
    // The sort stays in force across refills and tab changes.
    m_model.SetTab(C::kTabDynamics);
    // The sort is made on the dynamic forms and then expected on the static ones after the tab
    // change and refill.
    m_model.SortByColumn(C::kColCoordinates);
    m_model.SetTab(C::kTabStatics);
    m_model.Refill();
    EXPECT_EQ(Rows(), (std::vector<CSkvItem*>{s2, s1, s0}));
    // Without lists a header click changes nothing.
    m_model.SetLists(nullptr, nullptr);
    m_model.SortByColumn(C::kColSize);
    // The column from the earlier sort is still in force, since the click on Size was ignored.
    EXPECT_EQ(m_model.SortColumn(), C::kColCoordinates);
}

TEST_F(FormRowsTest, RowsOfFormsThatLeftTheListAreBlankUntilRefilled) {
    m_model.SortByColumn(C::kColSize);
    ASSERT_EQ(Rows(), (std::vector<CSkvItem*>{d3, d1, d0, d2}));
    ASSERT_TRUE(m_model.MatchesLists());
    // Each row remembers its form and that form's place in the list. The list d0, d1, d2, d3
    // becomes d0, d2, d3: place 3 no longer exists, place 1 now holds d2 and place 2 holds d3, so
    // only the row of d0 still fits. The address of d1 must not be used after this.
    m_root.RemoveChild(d1).reset();  // gone, and the table was not told
    EXPECT_FALSE(m_model.MatchesLists());
    // Every row whose form no longer stands at its place is blank.
    EXPECT_EQ(m_model.Record(0), nullptr);  // d3's place is past the end
    EXPECT_EQ(m_model.RowText(1, C::kColItem), "");  // d1 is gone
    EXPECT_EQ(m_model.RowText(2, C::kColItem), "7");  // d0 is still first
    EXPECT_EQ(m_model.RowText(3, C::kColCoordinates), "");  // d2 moved up
    // A sort takes the rows from the list again first.
    m_model.SortByColumn(C::kColSize);
    // The stale rows are gone, and the remaining forms stand by area: 100, 5000, 810000.
    EXPECT_EQ(Rows(), (std::vector<CSkvItem*>{d3, d0, d2}));

    // The pane builds its rows again when the view's selection changes
    // after such a change.
    CCtlTable table{CCtlTable::Services{}};
    table.SetLists(&m_root.DynamicChildren(), &m_root.StaticChildren());
    ASSERT_EQ(table.Model().RowCount(), 3);
    // Changes the list behind the table's back once more; the row count is corrected only by the
    // call that follows.
    m_root.RemoveChild(d3).reset();
    table.OnSelectionChanged();
    EXPECT_EQ(table.Model().RowCount(), 2);
    EXPECT_TRUE(table.Model().MatchesLists());
}

TEST_F(FormRowsTest, BindingListNamesEveryBinding) {
    d0->bindings = {{1, 10, 0}, {1, 11, 3}, {2, 10, 0}};
    // Must come before the dialog is made: reading the text sets the bindingCount of the record,
    // from which the dialog takes its three rows.
    ASSERT_EQ(m_model.RowText(0, C::kColBinding), "Plant/Level/Real (+..)");
    CBindingListDlg dialog(*m_model.Record(0), [this] { return &m_base; });
    ASSERT_EQ(dialog.RowCount(), 3);
    EXPECT_EQ(dialog.ColumnTitle(CBindingListDlg::kColAttribute), "Attribute");
    const auto row = [&](int r) {
        return std::vector<QString>{dialog.Text(r, 0), dialog.Text(r, 1), dialog.Text(r, 2)};
    };
    EXPECT_EQ(row(0), (std::vector<QString>{"Plant", "Level", "Real"}));
    EXPECT_EQ(row(1), (std::vector<QString>{"Plant", "Pump", "State"}));
    // A name the base lacks is empty; the others are still shown.
    EXPECT_EQ(row(2), (std::vector<QString>{"", "Level", "Real"}));
    // The form lost a binding since the table counted them.
    d0->bindings.pop_back();
    EXPECT_EQ(row(2), (std::vector<QString>{"", "", ""}));
    // A lookup that finds no channel base gives blank names, even for bindings that could be
    // resolved before.
    CBindingListDlg noServer(*m_model.Record(0), [] { return nullptr; });
    EXPECT_EQ(noServer.Text(0, 0), "");
}

// ----- the pane in the editor -----

class FormTableEditorTest : public ::testing::Test {
protected:
    // Starts the whole editor on an example project written to a temporary folder, loads one node,
    // opens its first screen and pulls the table open. The asserts stop the setup at the first
    // step that fails, as each step builds on the one before.
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        SvAppOptions options;
        options.showSplash = false;
        // Dialogs and beeps go to the scripted prompts, so no test waits for a user and beeps can
        // be counted.
        options.prompts = &m_prompts;
        // Keeps the settings in the temporary folder, apart from those of the user running the
        // tests.
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == "Boiler") m_node = e.node.get();
        ASSERT_NE(m_node, nullptr);
        Frame().ProjectView()->SelectNode(m_node);
        m_app->Router().Dispatch(CPrjView::kCmdLoad);
        // The groups and screens are read only after the load command has succeeded.
        ASSERT_TRUE(m_node->IsLoaded());
        m_screen = m_node->Groups()[0].screens[0].get();
        m_table = Frame().FormTable();
        ASSERT_NE(m_table, nullptr);
        // The table starts closed; the user drags it open.
        auto* splitter = qobject_cast<QSplitter*>(m_table->parentWidget());
        ASSERT_NE(splitter, nullptr);
        EXPECT_EQ(splitter->sizes().value(0), 0);
        // The node is loaded but no screen is open yet, so the table has nothing to list.
        EXPECT_EQ(m_table->Model().RowCount(), 0);
        Frame().ProjectView()->SelectScreen(m_screen);
        m_app->Router().Dispatch(CPrjView::kCmdOpen);
        m_view = Frame().ActiveView();
        ASSERT_NE(m_view, nullptr);
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        // Row positions are taken from the laid-out table, so it needs a real width; the event
        // pass after this lets the layout settle before any click.
        splitter->setSizes({200, 600});
        QCoreApplication::processEvents();
    }
    // Ends the editor while the prompts and the temporary folder it was given still exist.
    void TearDown() override { m_app.reset(); }

    CSvFrame& Frame() { return *m_app->Frame(); }
    QTableView& List() { return *m_table->List(); }
    CFormRowModel& Model() { return m_table->Model(); }
    // A point in viewport coordinates that depends on scrolling and sorting, so it is worked out
    // anew for each click.
    QPoint RowPoint(int row) {
        return List().visualRect(Model().index(row, CFormRowModel::kColItem)).center();
    }
    void DoubleClickRow(int row) {
        // As the platform delivers it: a click, then the second press.
        QWidget* at = List().viewport();
        QTest::mouseClick(at, Qt::LeftButton, {}, RowPoint(row));
        QTest::mouseDClick(at, Qt::LeftButton, {}, RowPoint(row));
        QTest::mouseRelease(at, Qt::LeftButton, {}, RowPoint(row));
    }
    // Finds the form by address only and never reads it, so it can also be asked about a form that
    // has left the screen. Gives -1 when no row shows it.
    int RowOf(const CSkvItem* form) {
        for (int i = 0; i < Model().RowCount(); ++i)
            if (Model().FormAt(i) == form) return i;
        return -1;
    }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    CNode* m_node = nullptr;
    CScreen* m_screen = nullptr;
    CSvView* m_view = nullptr;
    CCtlTable* m_table = nullptr;
};

TEST_F(FormTableEditorTest, OpenScreenShowsItsRowsAndADoubleClickSelectsTheForm) {
    const CObjectCtl& root = m_screen->Root();
    ASSERT_EQ(Model().RowCount(), int(root.DynamicChildren().size()));
    ASSERT_GE(Model().RowCount(), 2);
    EXPECT_EQ(Model().RowText(0, CFormRowModel::kColItem), "1");
    EXPECT_EQ(m_table->Tabs()->tabText(0), "Dynamics");
    EXPECT_EQ(List().horizontalHeader()->sectionSize(CFormRowModel::kColBinding), 220);

    // Nothing is sorted yet, so row 1 stands for the second form of the dynamic list.
    CSkvItem* pump = root.DynamicChildren()[1].get();
    DoubleClickRow(1);
    ASSERT_EQ(m_view->Selection().Count(), 1);
    EXPECT_EQ(m_view->Selection().First(), pump);
    EXPECT_EQ(Model().RowText(1, CFormRowModel::kColSelected), "X");

    // The Statics tab flushes the selection and lists the static forms.
    const QRect statics = m_table->Tabs()->tabRect(1);
    QTest::mouseClick(m_table->Tabs(), Qt::LeftButton, {}, statics.center());
    // A form from the other tab must not stay selected while the table lists static ones.
    EXPECT_TRUE(m_view->Selection().Empty());
    EXPECT_EQ(Model().RowCount(), int(root.StaticChildren().size()));
    EXPECT_EQ(Model().RowText(0, CFormRowModel::kColItem), "");
    // A header click sorts: the form nearest the origin comes first.
    const QHeaderView* header = List().horizontalHeader();
    // Section 3 is the coordinates column; the click lands 10 pixels inside it, away from the edge
    // where a header is dragged to resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + 10, header->height() / 2));
    EXPECT_EQ(Model().SortColumn(), CFormRowModel::kColCoordinates);
    const CRect first = Model().FormAt(0)->ItemRect().Normalized();
    for (const auto& f : root.StaticChildren()) {
        const CRect r = f->ItemRect().Normalized();
        // Distances are compared as whole numbers, so forms less than one unit apart may count as
        // equally near, whatever their order.
        EXPECT_LE(int(std::hypot(first.left, first.top)), int(std::hypot(r.left, r.top)));
    }
    DoubleClickRow(0);
    // Double-clicking must select by the sorted row and not by the place in the static list.
    EXPECT_EQ(m_view->Selection().First(), Model().FormAt(0));
}

TEST_F(FormTableEditorTest, RowsFollowDeleteUndoAndTheActiveView) {
    CObjectCtl& root = m_screen->Root();
    const int count = Model().RowCount();
    CSkvItem* pump = root.DynamicChildren()[0].get();
    DoubleClickRow(RowOf(pump));
    ASSERT_EQ(m_view->Selection().First(), pump);
    // Brings the command states up to date with the new selection before the delete is sent.
    Frame().Actions()->UpdateAll();
    m_app->Router().Dispatch(CSvView::kCmdDelete);
    EXPECT_EQ(Model().RowCount(), count - 1);
    EXPECT_EQ(RowOf(pump), -1);
    m_app->Router().Dispatch(CSvFrame::kCmdUndo);
    EXPECT_EQ(Model().RowCount(), count);
    // Undo brings the form back under its old address, which is why the earlier pointer still
    // finds a row.
    EXPECT_NE(RowOf(pump), -1);
    EXPECT_TRUE(Model().MatchesLists());
    // Cut and paste: the pasted copy gets a row of its own, selected.
    DoubleClickRow(RowOf(pump));
    m_app->Router().Dispatch(CSvView::kCmdCut);
    EXPECT_EQ(Model().RowCount(), count - 1);
    m_app->Router().Dispatch(CSvView::kCmdPaste);
    ASSERT_EQ(Model().RowCount(), count);
    EXPECT_TRUE(Model().MatchesLists());
    // The pasted form is appended at the end of the dynamic list; its row is looked up by form
    // because a row number need not match that place.
    EXPECT_EQ(Model().RowText(RowOf(root.DynamicChildren().back().get()),
                              CFormRowModel::kColSelected),
              "X");

    // Emulation disables the table; closing the view empties it.
    Frame().SetEmulationMode(true);
    EXPECT_FALSE(m_table->isEnabled());
    Frame().SetEmulationMode(false);
    EXPECT_TRUE(m_table->isEnabled());
    Frame().CloseScreenView(m_view);
    // Lets the work queued by closing the view run before the table is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(Model().RowCount(), 0);
    EXPECT_FALSE(Model().HasRecords());
}

TEST_F(FormTableEditorTest, FreeFormsAndMouseModesOnlyBeepAndSeveralBindingsAreListed) {
    CObjectCtl& root = m_screen->Root();
    // Both forms are put straight into the root, past the editor's commands, so the table hears of
    // them only through the refresh below.
    auto* free = static_cast<BoundCtl*>(root.AddChild(
        std::make_unique<BoundCtl>(kKindFreeFirst, 40, 10, CRect(10, 10, 50, 50)), false));
    auto* bound = static_cast<BoundCtl*>(root.AddChild(
        std::make_unique<BoundCtl>(200, 41, 10, CRect(600, 500, 640, 520)), false));
    // Two different objects and three channels, so the list dialog has to resolve each row by
    // itself.
    bound->bindings = {{1, 10, 0}, {2, 20, 0}, {1, 11, 0}};
    free->bindings = {{1, 10, 0}};
    Frame().RefreshFormTable(m_view);
    EXPECT_EQ(Model().RowText(RowOf(free), CFormRowModel::kColCoordinates), "");

    // Later checks count from here, so beeps made during the setup do not matter.
    const int beeps = m_prompts.Beeps();
    DoubleClickRow(RowOf(free));
    // The click and the double-click together give one beep.
    EXPECT_EQ(m_prompts.Beeps(), beeps + 1);
    EXPECT_TRUE(m_view->Selection().Empty());
    // With another mouse mode active even a form that could be selected is refused in the same
    // way.
    m_view->SetMouseMode(CSvView::kModeCreating);
    DoubleClickRow(RowOf(bound));
    EXPECT_EQ(m_prompts.Beeps(), beeps + 2);
    EXPECT_TRUE(m_view->Selection().Empty());
    m_view->SetMouseMode(CSvView::kModeSelect);

    // The binding texts come from the project's channel base once shown.
    List().scrollTo(Model().index(RowOf(bound), 0));
    // The count is filled in once the row is painted and the channel base answers, so this polls
    // for it: at most 200 rounds of 5 ms, about one second.
    for (int i = 0; i < 200 && Model().Record(RowOf(bound))->bindingCount == 0; ++i)
        QTest::qWait(5);
    EXPECT_EQ(Model().Record(RowOf(bound))->bindingCount, 3);
    EXPECT_EQ(Model().RowText(RowOf(bound), CFormRowModel::kColBinding), "Boiler/Temp/Real (+..)");

    // A right click on a form with one binding opens nothing; on one with
    // three the list shows them, and its Close button closes it.
    std::vector<std::vector<QString>> shown;
    QStringList titles;
    // Runs in place of the dialog's normal start. The texts are read directly from the dialog
    // first, then it is really shown so that its titles and Close button are tested too.
    m_prompts.OnDialog("CBindingListDlg", [&](IModalDialog& d) {
        // The cast to a reference throws if another kind of dialog arrives under this name.
        auto& list = dynamic_cast<CBindingListDlg&>(d);
        for (int r = 0; r < list.RowCount(); ++r)
            shown.push_back({list.Text(r, 0), list.Text(r, 1)});
        QTimer close;
        // Has to be arranged before ExecWidget, which does not return until the dialog closes; the
        // timer is a local that lives through that call.
        WhenModal(close, [&](QWidget* w) {
            auto* view = w->findChild<QTableView*>("BindingList");
            // If the list is not found no titles are collected, and the comparison at the end
            // fails instead of a null pointer being used.
            for (int c = 0; view && c < 3; ++c)
                titles << view->model()->headerData(c, Qt::Horizontal).toString();
            ClickButton(w, QDialogButtonBox::Close);
        });
        return d.ExecWidget(&Frame());
    });
    // Sends the context menu event itself to the viewport, with the point in both local and global
    // coordinates.
    const auto rightClick = [&](int row) {
        const QPoint at = RowPoint(row);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, List().viewport()->mapToGlobal(at));
        QApplication::sendEvent(List().viewport(), &event);
    };
    rightClick(RowOf(free));
    EXPECT_TRUE(m_prompts.DialogsRun().empty());
    rightClick(RowOf(bound));
    ASSERT_EQ(m_prompts.DialogsRun().size(), 1u);
    // The rows keep the order in which the form reports its bindings, without grouping the two
    // that belong to Boiler.
    EXPECT_EQ(shown, (std::vector<std::vector<QString>>{
                         {"Boiler", "Temp"}, {"Tank", "Level"}, {"Boiler", "Pump"}}));
    EXPECT_EQ(titles, (QStringList{"Object", "Channel", "Attribute"}));
}

}  // namespace
