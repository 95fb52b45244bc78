#include "project/undolist.h"

#include <gtest/gtest.h>

#include "items/lineitem.h"
#include "items/rectitem.h"
#include "project/screen.h"
#include "tests/items/fakeforms.h"
#include "tests/items/fakeitemcontext.h"

namespace {

// A dynamic form that notes what it is told about forms leaving the screen.
class WatchingCtl : public CCtl {
public:
    using CCtl::CCtl;
    void OnItemRemoved(CSkvItem& form, bool keep) override { removed.push_back({&form, keep}); }
    void OnItemRestored(CSkvItem& form) override { restored.push_back(&form); }
    std::vector<std::pair<CSkvItem*, bool>> removed;
    std::vector<CSkvItem*> restored;
};

class UndoListTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 8; ++i) {
            auto line = std::make_unique<CLineItem>();
            line->SetItemRect(CRect(i, i, i + 10, i + 10));
            lines.push_back(root.AddChild(std::move(line), true));
        }
        watcher = static_cast<WatchingCtl*>(root.AddChild(std::make_unique<WatchingCtl>(), false));
    }
    std::vector<CSkvItem*> Static() const {
        std::vector<CSkvItem*> out;
        for (const auto& c : root.StaticChildren()) out.push_back(c.get());
        return out;
    }
    CSkvItem* AddRect() { return root.AddChild(std::make_unique<CRectItem>(), true); }

    CObjectCtl root;
    std::vector<CSkvItem*> lines;
    WatchingCtl* watcher = nullptr;
};

TEST_F(UndoListTest, InsertUndoneAndRedone) {
    CUndoList list;
    CSkvItem* r = AddRect();
    ASSERT_TRUE(list.AddUndoAction(CUndoList::kInsert, &root, r));
    QString name;
    list.GetUndoName(name);
    EXPECT_EQ(name, "Inserting");
    EXPECT_EQ(list.Undo(), 1);
    EXPECT_EQ(root.StaticChildren().size(), 8u);
    EXPECT_FALSE(list.CanUndo());
    EXPECT_TRUE(list.CanRedo());
    EXPECT_EQ(list.Undo(), 0);
    EXPECT_EQ(list.Redo(), 1);
    EXPECT_EQ(Static().back(), r);
    EXPECT_EQ(list.Redo(), 0);
}

TEST_F(UndoListTest, DepthKeepsNewestStepsAndNewStepDropsUndone) {
    CUndoList list(3);
    std::vector<CSkvItem*> rects;
    for (int i = 0; i < 4; ++i) {
        rects.push_back(AddRect());
        list.AddUndoAction(CUndoList::kInsert, &root, rects.back());
    }
    EXPECT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Undo(), 1);
    EXPECT_FALSE(list.CanUndo());
    EXPECT_TRUE(list.CanRedo());
    EXPECT_EQ(list.Undo(), 0);
    // The first rectangle fell out of the history and stays on the screen.
    EXPECT_EQ(Static().back(), rects[0]);

    // A new step drops the three undone ones; their forms are freed (the
    // sanitizer would report a leak or a double free) and announced.
    watcher->removed.clear();
    list.AddUndoAction(CUndoList::kInsert, &root, AddRect());
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.CanRedo());
    EXPECT_EQ(watcher->removed.size(), 3u);
    for (const auto& [form, keep] : watcher->removed) EXPECT_FALSE(keep);
}

TEST_F(UndoListTest, CanRedoFalseOnSingleDoneStep) {
    CUndoList list;
    list.AddUndoAction(CUndoList::kInsert, &root, AddRect());
    EXPECT_TRUE(list.CanUndo());
    EXPECT_FALSE(list.CanRedo());
    QString name = "x";
    list.GetRedoName(name);
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(UndoListTest, DeleteRestoresEveryFormToItsPlace) {
    const std::vector<CSkvItem*> before = Static();
    CUndoList list;
    ASSERT_TRUE(
        list.AddUndoAction(CUndoList::kDelete, &root, nullptr, {lines[5], lines[2], lines[7]}));
    EXPECT_EQ(Static(), (std::vector<CSkvItem*>{lines[0], lines[1], lines[3], lines[4], lines[6]}));
    EXPECT_EQ(watcher->removed.size(), 3u);
    EXPECT_TRUE(watcher->removed[0].second);
    EXPECT_EQ(list.Undo(), 1);
    EXPECT_EQ(Static(), before);
    EXPECT_EQ(watcher->restored, (std::vector<CSkvItem*>{lines[2], lines[5], lines[7]}));
    EXPECT_EQ(list.Redo(), 1);
    EXPECT_EQ(Static().size(), 5u);
    EXPECT_EQ(list.Undo(), 1);
    EXPECT_EQ(Static(), before);
}

TEST_F(UndoListTest, DroppedDeleteStepFreesItsForms) {
    auto list = std::make_unique<CUndoList>();
    list->AddUndoAction(CUndoList::kDelete, &root, lines[3]);
    watcher->removed.clear();
    list.reset();
    ASSERT_EQ(watcher->removed.size(), 1u);
    EXPECT_EQ(watcher->removed[0], std::make_pair(lines[3], false));
    EXPECT_EQ(root.StaticChildren().size(), 7u);
}

TEST_F(UndoListTest, PropsRestoresCopiedState) {
    CUndoList list;
    ASSERT_TRUE(list.AddUndoAction(CUndoList::kProps, &root, nullptr, {lines[1], lines[2]}));
    lines[1]->SetItemRect(CRect(100, 100, 200, 200));
    lines[2]->SetItemRect(CRect(300, 300, 400, 400));
    QString name;
    list.GetUndoName(name);
    EXPECT_EQ(name, "Propetries changing");
    EXPECT_EQ(list.Undo(), 1);
    EXPECT_EQ(lines[1]->ItemRect(), CRect(1, 1, 11, 11));
    EXPECT_EQ(lines[2]->ItemRect(), CRect(2, 2, 12, 12));
    EXPECT_EQ(list.Redo(), 1);
    EXPECT_EQ(lines[1]->ItemRect(), CRect(100, 100, 200, 200));
    EXPECT_EQ(lines[2]->ItemRect(), CRect(300, 300, 400, 400));
}

// Commands given to a form that had none are taken away again by the undo,
// and come back with the redo.
TEST_F(UndoListTest, PropsUndoTakesAwayCommandsTheFormDidNotHave) {
    ASSERT_EQ(watcher->Commands(), nullptr);
    CUndoList list;
    ASSERT_TRUE(list.AddUndoAction(CUndoList::kProps, &root, nullptr, {watcher}));
    auto commands = std::make_unique<FakeCommandList>();
    commands->commands = {7};
    watcher->SetCommands(std::move(commands));
    EXPECT_EQ(list.Undo(), 1);
    EXPECT_EQ(watcher->Commands(), nullptr);
    EXPECT_EQ(list.Redo(), 1);
    ASSERT_NE(watcher->Commands(), nullptr);
    EXPECT_EQ(watcher->Commands()->Count(), 1u);
}

TEST_F(UndoListTest, PropsOfAnObjectRestoreItsChildren) {
    auto object = std::make_unique<CObjectCtl>();
    object->SetObjectKind(CObjectCtl::kObject);
    auto child = std::make_unique<CRectItem>();
    child->SetItemRect(CRect(1, 2, 3, 4));
    CSkvItem* c = object->AddChild(std::move(child), true);
    auto* o = static_cast<CObjectCtl*>(root.AddChild(std::move(object), false));
    o->SetCaption("old");

    CUndoList list;
    ASSERT_TRUE(list.AddUndoAction(CUndoList::kProps, &root, o));
    o->SetCaption("new");
    c->SetItemRect(CRect(10, 20, 30, 40));
    EXPECT_EQ(list.Undo(), 1);
    EXPECT_EQ(o->Caption(), "old");
    EXPECT_EQ(c->ItemRect(), CRect(1, 2, 3, 4));
    EXPECT_EQ(list.Redo(), 1);
    EXPECT_EQ(o->Caption(), "new");
    EXPECT_EQ(c->ItemRect(), CRect(10, 20, 30, 40));
}

TEST_F(UndoListTest, StepWhoseFormLeftTheScreenDoesNothing) {
    CUndoList list;
    list.AddUndoAction(CUndoList::kProps, &root, lines[4]);
    // Taken away behind the history's back.
    std::unique_ptr<CSkvItem> gone = root.RemoveChild(lines[4]);
    EXPECT_EQ(list.Undo(), 0);
    EXPECT_TRUE(list.CanUndo());
}

// An insert whose forms are not all on the screen any more takes nothing
// back, not even the forms still there, and says so.
TEST_F(UndoListTest, InsertWhoseFormLeftTheScreenDoesNothing) {
    CUndoList list;
    CSkvItem* kept = AddRect();
    CSkvItem* taken = AddRect();
    ASSERT_TRUE(list.AddUndoAction(CUndoList::kInsert, &root, nullptr, {kept, taken}));
    std::unique_ptr<CSkvItem> gone = root.RemoveChild(taken);
    const std::vector<CSkvItem*> before = Static();
    EXPECT_EQ(list.Undo(), 0);
    EXPECT_EQ(Static(), before);
    EXPECT_TRUE(list.CanUndo());
    EXPECT_FALSE(list.CanRedo());
    EXPECT_EQ(list.DoneCount(), 1);

    // The same with a single form.
    CUndoList single;
    CSkvItem* alone = AddRect();
    ASSERT_TRUE(single.AddUndoAction(CUndoList::kInsert, &root, alone));
    std::unique_ptr<CSkvItem> aloneGone = root.RemoveChild(alone);
    EXPECT_EQ(single.Undo(), 0);
    EXPECT_TRUE(single.CanUndo());
    EXPECT_FALSE(single.CanRedo());
}

TEST_F(UndoListTest, ZOrderBothDirections) {
    struct Case {
        int kind;
        std::vector<int> after;
    };
    for (const Case& c : {Case{CUndoList::kZOrderToStart, {2, 0, 1, 3}},
                          Case{CUndoList::kZOrderToEnd, {0, 1, 3, 2}}}) {
        CObjectCtl r;
        std::vector<CSkvItem*> f;
        for (int i = 0; i < 4; ++i) f.push_back(r.AddChild(std::make_unique<CLineItem>(), true));
        auto order = [&] {
            std::vector<CSkvItem*> o;
            for (const auto& x : r.StaticChildren()) o.push_back(x.get());
            return o;
        };
        std::vector<CSkvItem*> expected;
        for (int i : c.after) expected.push_back(f[size_t(i)]);
        CUndoList list;
        ASSERT_TRUE(list.AddUndoAction(c.kind, &r, f[2]));
        EXPECT_EQ(order(), expected);
        EXPECT_EQ(list.Undo(), 1);
        EXPECT_EQ(order(), f);
        EXPECT_EQ(list.Redo(), 1);
        EXPECT_EQ(order(), expected);
    }
}

TEST_F(UndoListTest, GroupAndUngroup) {
    // Group two lines into an Object, as the grouping command leaves them.
    std::unique_ptr<CSkvItem> a = root.RemoveChild(lines[0]);
    std::unique_ptr<CSkvItem> b = root.RemoveChild(lines[1]);
    auto group = std::make_unique<CObjectCtl>();
    group->SetObjectKind(CObjectCtl::kObject);
    group->AddChild(std::move(a), true);
    group->AddChild(std::move(b), true);
    auto* g = static_cast<CObjectCtl*>(root.AddChild(std::move(group), false));

    CUndoList list;
    ASSERT_TRUE(list.AddUndoAction(CUndoList::kGroup, &root, g, {lines[0], lines[1]}));
    EXPECT_EQ(list.Undo(), 1);
    EXPECT_EQ(root.StaticChildren().size(), 8u);
    EXPECT_EQ(root.DynamicChildren().size(), 1u);  // the watcher only
    EXPECT_EQ(list.Redo(), 1);
    EXPECT_EQ(g->StaticChildren().size(), 2u);
    EXPECT_EQ(root.StaticChildren().size(), 6u);

    ASSERT_TRUE(list.AddUndoAction(CUndoList::kUngroup, &root, g));
    QString name;
    list.GetUndoName(name);
    EXPECT_EQ(name, "breaking object");
    EXPECT_EQ(root.StaticChildren().size(), 8u);
    EXPECT_EQ(root.DynamicChildren().size(), 1u);
    EXPECT_EQ(list.Undo(), 1);
    EXPECT_EQ(g->StaticChildren().size(), 2u);
    EXPECT_EQ(root.DynamicChildren().back().get(), g);
    EXPECT_EQ(list.Redo(), 1);
    EXPECT_EQ(root.StaticChildren().size(), 8u);
    // Both steps are dropped with the list; the broken Object is freed by
    // the step that keeps it.
}

TEST_F(UndoListTest, UndoneGroupStepOwnsTheGroup) {
    auto group = std::make_unique<CObjectCtl>();
    group->SetObjectKind(CObjectCtl::kObject);
    group->AddChild(root.RemoveChild(lines[0]), true);
    auto* g = root.AddChild(std::move(group), false);
    {
        CUndoList list;
        list.AddUndoAction(CUndoList::kGroup, &root, g, {lines[0]});
        EXPECT_EQ(list.Undo(), 1);
    }
    EXPECT_EQ(root.StaticChildren().size(), 8u);
    EXPECT_EQ(root.DynamicChildren().size(), 1u);
}

TEST_F(UndoListTest, LoweringDepthKeepsTheCursorStep) {
    CUndoList list(10);
    for (int i = 0; i < 8; ++i) list.AddUndoAction(CUndoList::kInsert, &root, AddRect());
    for (int i = 0; i < 4; ++i) list.Undo();
    const CUndoAction* cursor = list.StepAt(list.DoneCount() - 1);
    list.SetMaxSteps(3);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.StepAt(list.DoneCount() - 1), cursor);
    EXPECT_EQ(list.DoneCount(), 1);
    EXPECT_EQ(CUndoList::ClampDepth(1), 3);
    EXPECT_EQ(CUndoList::ClampDepth(99), 30);
}

TEST_F(UndoListTest, UnknownKindOrBadArgumentsAddNothing) {
    CUndoList list;
    EXPECT_EQ(list.AddUndoAction(42, &root, lines[0]), nullptr);
    EXPECT_EQ(list.AddUndoAction(CUndoList::kInsert, nullptr, lines[0]), nullptr);
    CLineItem stranger;
    EXPECT_EQ(list.AddUndoAction(CUndoList::kDelete, &root, &stranger), nullptr);
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace

namespace {

TEST_F(UndoListTest, UndoingAGroupPutsEveryFormBackAtItsPlace) {
    CUndoList list;
    const std::vector<CSkvItem*> before = Static();
    // Lines 1, 4 and 6 into a group, the way the view groups them.
    const std::vector<CSkvItem*> grouped = {lines[1], lines[4], lines[6]};
    auto group = std::make_unique<CObjectCtl>();
    for (CSkvItem* f : grouped) group->AddChild(root.RemoveChild(f), true);
    auto* added = static_cast<CObjectCtl*>(root.AddChild(std::move(group), false));
    ASSERT_TRUE(list.AddGroupUndo(&root, added, grouped, {1, 4, 6}));
    ASSERT_EQ(list.Undo(), 1);
    EXPECT_EQ(Static(), before);
    EXPECT_EQ(root.DynamicChildren().size(), 1u);  // the watcher alone
    ASSERT_EQ(list.Redo(), 1);
    EXPECT_EQ(added->StaticChildren().size(), 3u);
    EXPECT_EQ(Static().size(), 5u);
    // A place list that does not fit the forms is refused as a whole.
    EXPECT_EQ(list.AddGroupUndo(&root, added, {lines[0]}, {0}), nullptr);
}

// Breaking an Object gives its dynamic forms identifiers of the screen;
// undoing it puts the Object back at its place in the drawing order with
// the identifiers its forms had inside it, and redoing gives the screen's
// identifiers again.
TEST_F(UndoListTest, UndoneBreakPutsTheObjectBackAsItWas) {
    auto object = std::make_unique<CObjectCtl>();
    object->SetObjectKind(CObjectCtl::kObject);
    std::vector<CCtl*> inner;
    for (int32_t id : {1, 2}) {
        auto f = std::make_unique<CCtl>();
        f->SetItemId(id);
        inner.push_back(static_cast<CCtl*>(object->AddChild(std::move(f), false)));
    }
    // In front of the watcher in the dynamic list.
    auto* o = static_cast<CObjectCtl*>(root.AddChild(std::move(object), false));
    std::unique_ptr<CSkvItem> w = root.RemoveChild(watcher);
    root.AddChild(std::move(w), false);
    ASSERT_EQ(root.DynamicChildren().front().get(), o);

    CUndoList list;
    ASSERT_TRUE(list.AddUndoAction(CUndoList::kUngroup, &root, o));
    inner[0]->SetItemId(7);  // what the view gives them on the screen
    inner[1]->SetItemId(8);
    ASSERT_EQ(list.Undo(), 1);
    ASSERT_EQ(root.DynamicChildren().size(), 2u);
    EXPECT_EQ(root.DynamicChildren().front().get(), o);
    EXPECT_EQ(inner[0]->ItemId(), 1);
    EXPECT_EQ(inner[1]->ItemId(), 2);
    ASSERT_EQ(list.Redo(), 1);
    EXPECT_EQ(inner[0]->ItemId(), 7);
    EXPECT_EQ(inner[1]->ItemId(), 8);
    EXPECT_EQ(root.DynamicChildren().size(), 3u);
}

// The screen keeps its history: made with the context's depth, dropped
// with the root whose forms its steps hold.
TEST(ScreenUndoList, DepthFromTheContextAndGoneWithTheRoot) {
    struct DepthContext : FakeItemContext {
        int UndoDepth() const override { return 5; }
    } ctx;
    CScreen screen(&ctx);
    EXPECT_FALSE(screen.HasUndoList());
    CUndoList& list = screen.UndoList();
    EXPECT_EQ(list.MaxSteps(), 5);
    CSkvItem* r = screen.Root().AddChild(std::make_unique<CRectItem>(&ctx), true);
    ASSERT_TRUE(list.AddUndoAction(CUndoList::kDelete, &screen.Root(), r));
    EXPECT_TRUE(screen.Root().StaticChildren().empty());
    screen.SetRoot(std::make_unique<CObjectCtl>(&ctx));
    EXPECT_FALSE(screen.HasUndoList());
    EXPECT_FALSE(screen.UndoList().CanUndo());
}

// New forms that raised the screen's identifier counter take the raise
// back with them when undone and give it again when redone; a raise whose
// identifier a form still has stays.
TEST(ScreenUndoList, UndoneNewFormsLowerTheIdentifierCounterAgain) {
    FakeItemContext ctx;
    CScreen screen(&ctx);
    screen.SetItemIdCounter(3);
    CObjectCtl& root = screen.Root();  // the root has identifier 0
    CUndoList& list = screen.UndoList();
    const auto add = [&] { return root.AddChild(std::make_unique<CCtl>(&ctx), false, &screen); };
    std::vector<CSkvItem*> three = {add(), add(), add()};  // 1 and 2, then 3 raises it
    EXPECT_EQ(screen.ItemIdCounter(), 4u);
    ASSERT_TRUE(list.AddUndoAction(CUndoList::kInsert, &root, nullptr, three));
    CSkvItem* fourth = add();
    EXPECT_EQ(screen.ItemIdCounter(), 5u);
    ASSERT_TRUE(list.AddUndoAction(CUndoList::kInsert, &root, fourth));

    ASSERT_EQ(list.Undo(), 1);
    EXPECT_EQ(screen.ItemIdCounter(), 4u);
    ASSERT_EQ(list.Undo(), 1);
    EXPECT_EQ(screen.ItemIdCounter(), 3u);
    ASSERT_EQ(list.Redo(), 1);
    EXPECT_EQ(screen.ItemIdCounter(), 4u);
    ASSERT_EQ(list.Redo(), 1);
    EXPECT_EQ(screen.ItemIdCounter(), 5u);

    // A form outside the history has identifier 3 meanwhile: it stays free
    // of the counter.
    ASSERT_EQ(list.Undo(), 1);
    auto other = std::make_unique<CCtl>(&ctx);
    other->SetItemId(3);
    root.AddChild(std::move(other), false);
    ASSERT_EQ(list.Undo(), 1);
    EXPECT_EQ(screen.ItemIdCounter(), 4u);
}

}  // namespace
