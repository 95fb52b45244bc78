// The free-forms block's list: adding, naming, ordering and removing free
// forms, writing the list back as one undo step, and Escape.

#include "blocks/freeformsblock.h"

#include <gtest/gtest.h>

#include "forms/freeforms.h"
#include "project/undolist.h"
#include "tests/items/fakeitemcontext.h"

namespace {

// A list of forms of several kinds, as a screen's dynamic list.
class FakeTarget : public IFreeFormTarget {
public:
    // Only a reference is kept, so every target made by the fixture works on the same list, and
    // the list must outlive it.
    explicit FakeTarget(std::vector<std::unique_ptr<CSkvItem>>& list) : m_list(list) {}
    // Ownership of the forms taken passes to the caller. They keep their order, and so do the
    // forms left behind. The iterator moves on only when nothing was erased, because erase already
    // returns the next position.
    std::vector<std::unique_ptr<CSkvItem>> TakeKind(ItemKind kind) override {
        std::vector<std::unique_ptr<CSkvItem>> out;
        for (auto it = m_list.begin(); it != m_list.end();)
            if ((*it)->GetKind() == kind) {
                out.push_back(std::move(*it));
                it = m_list.erase(it);
            } else {
                ++it;
            }
        return out;
    }
    // Forms always go to the end. Once a kind is taken out and put back, it therefore stands
    // behind the other kinds: A, B, W becomes W, A, B.
    void Append(std::unique_ptr<CSkvItem> form) override { m_list.push_back(std::move(form)); }
    void MarkModified() override {}

private:
    std::vector<std::unique_ptr<CSkvItem>>& m_list;
};

class FreeFormsStateTest : public ::testing::Test {
protected:
    // The walk form is of another kind, so the tests can see that loading skips it and that
    // writing back leaves it in the list.
    void SetUp() override {
        for (const char* name : {"A", "B"}) {
            auto f = std::make_unique<CFreeHiderCtl>(&m_ctx);
            f->SetFreeName(name);
            m_list.push_back(std::move(f));
        }
        auto walk = std::make_unique<CFreeWalkCtl>(&m_ctx);
        walk->SetFreeName("W");
        m_list.push_back(std::move(walk));
        m_state.kind = kKindFreeHider;
        m_state.LoadForms(Raw());
    }
    // The pointers are borrowed and the list stays the owner. After a write-back the tests take
    // them anew before loading again.
    std::vector<CSkvItem*> Raw() {
        std::vector<CSkvItem*> out;
        for (auto& f : m_list) out.push_back(f.get());
        return out;
    }
    std::vector<QString> Names() {
        std::vector<QString> out;
        for (auto& f : m_list) out.push_back(static_cast<CFreeFormCtl&>(*f).FreeName());
        return out;
    }
    // Gives a factory instead of a target, so a fresh target can be made whenever one is needed.
    // It captures the fixture, so a step that keeps it must not outlive the test.
    std::function<std::unique_ptr<IFreeFormTarget>()> Target() {
        return [this] { return std::make_unique<FakeTarget>(m_list); };
    }

    // Declared before the list, so it is destroyed after the forms that were made with it.
    FakeItemContext m_ctx;
    std::vector<std::unique_ptr<CSkvItem>> m_list;
    CFreeFormsState m_state;
};

TEST_F(FreeFormsStateTest, TwoNewFormsFollowEachOtherAndOkWritesThemWithOneUndoStep) {
    ASSERT_EQ(m_state.Count(), 2);  // only the kind's forms
    m_state.selected = 0;
    // A new form goes in behind the selected one and becomes the selection itself. From index 0
    // the two calls lead to 1 and then 2, giving A, New, New, B, and Rename below changes the
    // second one.
    m_state.Add(&m_ctx, "New");
    m_state.Add(&m_ctx, "New");
    EXPECT_EQ(m_state.selected, 2);
    EXPECT_TRUE(m_state.Rename(QStringLiteral("a name longer than nineteen")));
    // The name is cut after 19 characters, and the last of them is the space behind "than".
    EXPECT_EQ(m_state.Selected()->FreeName(), QStringLiteral("a name longer than "));
    EXPECT_FALSE(m_state.Rename(QString()));

    std::unique_ptr<CUndoAction> step = m_state.WriteBack(Target());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(Names(), (std::vector<QString>{"W", "A", "New", "a name longer than ", "B"}));
    EXPECT_EQ(step->Undo(), 1);
    // Undo takes the new forms out but does not bring back the very first order A, B, W, since the
    // kind's forms are appended behind W again.
    EXPECT_EQ(Names(), (std::vector<QString>{"W", "A", "B"}));
    EXPECT_EQ(step->Redo(), 1);
    EXPECT_EQ(m_list.size(), 5u);
}

TEST_F(FreeFormsStateTest, RemoveThenOkTakesTheFormOffEscapeKeepsTheScreen) {
    m_state.selected = 0;
    ASSERT_TRUE(m_state.Remove());
    // Remove worked only on the state's own list, so the screen's list still has all three forms.
    m_state.Cancel();
    EXPECT_EQ(m_list.size(), 3u);

    m_state.LoadForms(Raw());
    m_state.selected = 0;
    m_state.Remove();
    std::unique_ptr<CUndoAction> step = m_state.WriteBack(Target());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(Names(), (std::vector<QString>{"W", "B"}));
    // The removed form returns to its place among its own kind, before B, and not simply to the
    // end.
    step->Undo();
    EXPECT_EQ(Names(), (std::vector<QString>{"W", "A", "B"}));
}

TEST_F(FreeFormsStateTest, AnUnchangedListRecordsNoStepAndMovesStopAtTheEnds) {
    m_state.selected = 0;
    EXPECT_FALSE(m_state.Move(true));
    EXPECT_FALSE(m_state.modified);
    // No step is returned and the forms are not taken out and appended again either, so the order
    // stays as it was.
    EXPECT_EQ(m_state.WriteBack(Target()), nullptr);
    EXPECT_EQ(m_list.size(), 3u);

    m_state.LoadForms(Raw());
    m_state.selected = 0;
    // The selection goes along with the form that was moved, from 0 to 1.
    EXPECT_TRUE(m_state.Move(false));
    EXPECT_EQ(m_state.selected, 1);
    ASSERT_NE(m_state.WriteBack(Target()), nullptr);
    EXPECT_EQ(Names(), (std::vector<QString>{"W", "B", "A"}));
}

TEST_F(FreeFormsStateTest, AFormTakenOutOfTheListLivesOnWithTheStep) {
    // Whatever still points at it (a pick, the form table) must not find it
    // deleted while the step can bring it back.
    m_state.selected = 0;
    // Fetched before Remove, as the state's list no longer holds the form afterwards. The last
    // check may use the pointer because step is still in scope and keeps the form alive.
    CFreeFormCtl* gone = m_state.Selected();
    ASSERT_TRUE(m_state.Remove());
    std::unique_ptr<CUndoAction> step = m_state.WriteBack(Target());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(Names(), (std::vector<QString>{"W", "B"}));
    EXPECT_EQ(gone->FreeName(), QStringLiteral("A"));
}

TEST_F(FreeFormsStateTest, ControlledFormsGoToTheSelectedFormByItsKind) {
    // A hider controls every form given, a relink form the first only.
    m_state.selected = 1;
    m_state.SetControlledItems({7, 9});
    EXPECT_EQ(m_state.ControlledItems(), (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(m_state.ControlledCount(*m_state.Selected()), 2);
    // The other hider has no controlled forms, so the numbers went to the selected one alone.
    m_state.selected = 0;
    EXPECT_TRUE(m_state.ControlledItems().empty());

    CFreeFormsState links;
    links.kind = kKindFreeLink;
    CFreeLinkCtl link(&m_ctx);
    links.LoadForms({&link});
    links.SetControlledItems({4, 5});
    EXPECT_EQ(links.ControlledItems(), std::vector<int32_t>{4});
    EXPECT_EQ(links.ControlledCount(link), 1);
    links.SetControlledItems({});
    EXPECT_TRUE(links.ControlledItems().empty());
    // The form is declared after links and is destroyed first, so Release is called while the form
    // still exists.
    links.Release();
}

TEST(FreeFormMenu, OffersTheKindsEditors) {
    using M = FreeFormMenuItem;
    // The vectors are compared element by element, so the order of the menu items is checked too.
    EXPECT_EQ(FreeFormMenuItems(237), (std::vector<M>{M::Name, M::FormSet}));
    EXPECT_EQ(FreeFormMenuItems(238), (std::vector<M>{M::Name, M::FormSet, M::ChannelsList}));
    EXPECT_EQ(FreeFormMenuItems(239), (std::vector<M>{M::Name, M::ScreensList}));
    EXPECT_EQ(FreeFormKindOfVariant(539), 239);
    // A variant that belongs to no free-form kind gives 0.
    EXPECT_EQ(FreeFormKindOfVariant(540), 0);
}

}  // namespace
