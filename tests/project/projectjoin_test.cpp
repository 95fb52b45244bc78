// Joining projects: the number table and the three merge modes on small
// nodes, and what the joined project brings of its files: copies that ask
// before replacing a different file, names that would leave the folder
// refused, and the media entries the merged screens use.

#include "project/projectjoin.h"

#include <QRandomGenerator>

#include "exportfixture.h"
#include "forms/buttonctl.h"
#include "forms/commandlist.h"
#include "forms/jumpcommand.h"
#include "forms/videowin.h"
#include "items/lineitem.h"
#include "items/objectctl.h"
#include "project/graphicbase.h"
#include "project/mediaset.h"

namespace {

// A button whose one command jumps to the screen.
std::unique_ptr<CButtonWin> JumpButton(int32_t screen, int32_t id) {
    auto button = std::make_unique<CButtonWin>();
    auto jump = std::make_unique<CJumpCommand>();
    jump->SetScreen(screen);
    auto commands = std::make_unique<CCommandList>();
    commands->Append(std::move(jump));
    button->SetCommands(std::move(commands));
    button->SetItemId(id);
    return button;
}

int32_t JumpOf(const CSkvItem& form) {
    const auto* ctl = dynamic_cast<const CCtl*>(&form);
    const auto* list = ctl ? dynamic_cast<const CCommandList*>(ctl->Commands()) : nullptr;
    const auto* jump = list ? dynamic_cast<const CJumpCommand*>(list->At(0)) : nullptr;
    return jump ? jump->Screen() : -100;
}

CScreen& AddScreen(CNode& node, CScreenGroup& group, uint32_t number, const QString& name) {
    auto screen = std::make_unique<CScreen>();
    screen->SetNumber(number);
    screen->SetName(name);
    screen->SetItemIdCounter(10);
    return node.AddScreen(group, std::move(screen));
}

// N: screens 1 "A" and 2 "B", counter 2, a line on B. O: screens 1 "B"
// and 2 "C"; O's B has a button that jumps to O's screen 2 (C); a
// node-level button of O jumps to C too.
struct MergeFixture {
    CNode own;
    CNode other;
    MergeFixture() {
        RegisterCommandLists();
        CScreenGroup& g = own.AddGroup("Main");
        AddScreen(own, g, 1, "A").SetStartScreen(true);
        AddScreen(own, g, 2, "B").Root().AddChild(std::make_unique<CLineItem>(), true);
        own.AddGroup("Spare");
        own.SetScreenCounter(2);
        own.AddNodeItem(JumpButton(1, 1));
        CScreenGroup& o = other.AddGroup("Other");
        CScreen& b = AddScreen(other, o, 1, "B");
        b.SetStartScreen(true);
        b.Root().AddChild(JumpButton(2, 3), false);
        AddScreen(other, o, 2, "C").SetJumpTarget(1);
        other.AddNodeItem(JumpButton(2, 1));
    }
};

TEST(MergeNodes, TheNumberTableGivesNamesTheirNumbersAndNewScreensFreeOnes) {
    MergeFixture f;
    const std::vector<ScreenRenumber> table = MergeNumberTable(f.own, f.other);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].oldNumber, 1u);
    EXPECT_EQ(table[0].newNumber, 2u);
    EXPECT_EQ(table[1].oldNumber, 2u);
    EXPECT_EQ(table[1].newNumber, 3u);
    EXPECT_EQ(f.own.ScreenCounter(), 3u);
    // A counter behind the node's numbers never hands out one of them.
    MergeFixture stale;
    stale.own.SetScreenCounter(1);
    EXPECT_EQ(MergeNumberTable(stale.own, stale.other)[1].newNumber, 3u);
}

TEST(MergeNodes, CombineAppendsTheFormsAndTheNewScreensAfterTheLast) {
    MergeFixture f;
    f.own.MergeFrom(f.other, MergeMode::CombineSimilar, {});
    const CScreenGroup& main = f.own.Groups()[0];
    ASSERT_EQ(main.screens.size(), 3u);
    const CScreen& b = *main.screens[1];
    EXPECT_EQ(b.Number(), 2u);
    // N's line, then O's button, whose jump to C now goes to screen 3.
    ASSERT_EQ(b.Root().StaticChildren().size(), 1u);
    ASSERT_EQ(b.Root().DynamicChildren().size(), 1u);
    EXPECT_EQ(JumpOf(*b.Root().DynamicChildren()[0]), 3);
    const CScreen& c = *main.screens[2];
    EXPECT_EQ(c.Name(), "C");
    EXPECT_EQ(c.Number(), 3u);
    EXPECT_EQ(c.GetJumpTarget(), 2);
    EXPECT_EQ(c.Node(), &f.own);
    EXPECT_TRUE(f.own.Groups()[1].screens.empty());
    // One start screen, the node's own.
    EXPECT_TRUE(main.screens[0]->IsStartScreen());
    EXPECT_FALSE(b.IsStartScreen());
    EXPECT_FALSE(c.IsStartScreen());
    // The node-level forms come after N's, remapped.
    ASSERT_EQ(f.own.NodeItems().size(), 2u);
    EXPECT_EQ(JumpOf(*f.own.NodeItems()[0]), 1);
    EXPECT_EQ(JumpOf(*f.own.NodeItems()[1]), 3);
    EXPECT_TRUE(f.other.AllScreens().empty());
    EXPECT_TRUE(f.own.IsModified());
}

TEST(MergeNodes, ReplaceSimilarPutsTheOtherScreenInThePlaceAndNumber) {
    MergeFixture f;
    std::vector<QString> gone;
    NodeMergeHooks hooks;
    hooks.screenGoes = [&gone](CScreen& s) { gone.push_back(s.Name()); };
    f.own.MergeFrom(f.other, MergeMode::ReplaceSimilar, hooks);
    EXPECT_EQ(gone, std::vector<QString>{"B"});
    const CScreenGroup& main = f.own.Groups()[0];
    ASSERT_EQ(main.screens.size(), 3u);
    const CScreen& b = *main.screens[1];
    EXPECT_EQ(b.Number(), 2u);
    EXPECT_TRUE(b.Root().StaticChildren().empty()) << "N's screen B is gone";
    ASSERT_EQ(b.Root().DynamicChildren().size(), 1u);
    EXPECT_EQ(JumpOf(*b.Root().DynamicChildren()[0]), 3);
    EXPECT_EQ(b.Node(), &f.own);
    EXPECT_FALSE(b.IsStartScreen());
    EXPECT_EQ(main.screens[2]->Number(), 3u);
    // N's node-level forms give way to O's.
    ASSERT_EQ(f.own.NodeItems().size(), 1u);
    EXPECT_EQ(JumpOf(*f.own.NodeItems()[0]), 3);
}

TEST(MergeNodes, TwoNewScreensOfOneNumberGetANumberEach) {
    MergeFixture f;
    CScreenGroup& o = f.other.Groups()[0];
    AddScreen(f.other, o, 2, "D");
    f.own.MergeFrom(f.other, MergeMode::CombineSimilar, {});
    std::vector<uint32_t> numbers;
    for (const CScreen* s : f.own.AllScreens()) numbers.push_back(s->Number());
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST(MergeNodes, ANodeWithoutScreensTakesThemInAGroupOfTheirOwn) {
    MergeFixture f;
    CNode empty;
    empty.AddGroup("Empty");
    empty.MergeFrom(f.other, MergeMode::CombineSimilar, {});
    ASSERT_EQ(empty.Groups().size(), 2u);
    EXPECT_EQ(empty.Groups()[1].name, "Other");
    ASSERT_EQ(empty.Groups()[1].screens.size(), 2u);
    EXPECT_EQ(empty.Groups()[1].screens[0]->Number(), 1u);
    EXPECT_EQ(empty.Groups()[1].screens[1]->Number(), 2u);
    // The node's first screen starts it.
    EXPECT_TRUE(empty.Groups()[1].screens[0]->IsStartScreen());
}

// The forms a combine brings keep their ids unless one of the screen has
// it; then each gets, in order, the lowest free id below the screen's
// counter, else the counter, which grows. The ids of nested Objects' forms
// count as taken.
TEST(MergeNodes, CombinedFormsWhoseIdIsTakenGetTheLowestFreeIds) {
    struct Case {
        const char* what;
        std::vector<int32_t> ownIds;
        uint32_t counter;
        std::vector<int32_t> otherIds;
        std::vector<int32_t> expected;  // the other screen's forms, in order
        uint32_t counterAfter;
        // An Object of the other screen (its id, those of its forms) first.
        int32_t objectId = -1;
        std::vector<int32_t> objectIds = {};
    };
    const Case cases[] = {
        {"gaps, then the counter", {1, 2, 4}, 6, {2, 9, 2, 4, 0}, {3, 9, 5, 6, 7}, 8},
        {"nothing taken", {1}, 3, {5, 6}, {5, 6}, 3},
        {"an Object's forms count", {1}, 4, {3, 0}, {7, 2, 4}, 5, 7, {3}},
    };
    for (const Case& c : cases) {
        CScreen own;
        own.SetItemIdCounter(c.counter);
        for (const int32_t id : c.ownIds) own.Root().AddChild(JumpButton(1, id), false);
        CScreen other;
        if (c.objectId >= 0) {
            auto object = std::make_unique<CObjectCtl>();
            object->SetObjectKind(CObjectCtl::kObject);
            object->SetItemId(c.objectId);
            for (const int32_t id : c.objectIds) object->AddChild(JumpButton(1, id), false);
            other.Root().AddChild(std::move(object), false);
        }
        for (const int32_t id : c.otherIds) other.Root().AddChild(JumpButton(1, id), false);
        other.Root().AddChild(std::make_unique<CLineItem>(), true);
        own.MergeChildrenFrom(other);
        const auto& list = own.Root().DynamicChildren();
        ASSERT_EQ(list.size(), c.ownIds.size() + c.expected.size()) << c.what;
        std::vector<int32_t> got;
        for (size_t i = c.ownIds.size(); i < list.size(); ++i)
            got.push_back(static_cast<const CCtl&>(*list[i]).ItemId());
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(own.ItemIdCounter(), c.counterAfter) << c.what;
        EXPECT_EQ(own.Root().StaticChildren().size(), 1u) << c.what;
        EXPECT_TRUE(other.Root().DynamicChildren().empty() && other.Root().StaticChildren().empty())
            << c.what;
    }
}

std::vector<int32_t> DynamicIds(const CScreen& screen) {
    std::vector<int32_t> ids;
    for (const auto& form : screen.Root().DynamicChildren())
        ids.push_back(static_cast<const CCtl&>(*form).ItemId());
    return ids;
}

// A like-named join brings several screens of one name into the first
// screen of that name, one after another: each form whose id is taken gets
// what NewItemId gives at that point, as if the screens came one at a time.
TEST(MergeNodes, ScreensOfOneNameCombinedInTurnGetTheIdsOneAtATimeWouldGive) {
    RegisterCommandLists();
    const auto object = [](int32_t id, int32_t inner) {
        auto o = std::make_unique<CObjectCtl>();
        o->SetObjectKind(CObjectCtl::kObject);
        o->SetItemId(id);
        o->AddChild(JumpButton(1, inner), false);
        return o;
    };
    // This node: "A" (ids 0 1 2 5, counter 6), "B", a second "A". The other:
    // "A", "C", then in a group of its own "A" and "A" again.
    CNode own;
    CScreenGroup& g = own.AddGroup("Main");
    CScreen& a = AddScreen(own, g, 1, "A");
    a.SetItemIdCounter(6);
    for (const int32_t id : {0, 1, 2, 5}) a.Root().AddChild(JumpButton(1, id), false);
    AddScreen(own, g, 2, "B");
    CScreen& secondA = AddScreen(own, g, 3, "A");
    secondA.Root().AddChild(JumpButton(1, 0), false);
    own.SetScreenCounter(3);
    CNode other;
    CScreenGroup& x = other.AddGroup("X");
    CScreen& o1 = AddScreen(other, x, 1, "A");
    for (const int32_t id : {1, 3, 20}) o1.Root().AddChild(JumpButton(1, id), false);
    o1.Root().AddChild(std::make_unique<CLineItem>(), true);
    AddScreen(other, x, 2, "C");
    CScreenGroup& y = other.AddGroup("Y");
    CScreen& o3 = AddScreen(other, y, 3, "A");
    for (const int32_t id : {0, 4}) o3.Root().AddChild(JumpButton(1, id), false);
    o3.Root().AddChild(object(9, 2), false);
    AddScreen(other, y, 4, "A").Root().AddChild(JumpButton(1, 2), false);

    own.MergeFrom(other, MergeMode::CombineSimilar, {});
    EXPECT_EQ(DynamicIds(a), (std::vector<int32_t>{0, 1, 2, 5, 3, 4, 20, 6, 7, 9, 8}));
    EXPECT_EQ(a.ItemIdCounter(), 9u);
    EXPECT_EQ(a.Root().StaticChildren().size(), 1u);
    // The Object's own form keeps its id; the second "A" takes nothing.
    const auto& inner = static_cast<const CObjectCtl&>(*a.Root().DynamicChildren()[9]);
    EXPECT_EQ(static_cast<const CCtl&>(*inner.DynamicChildren()[0]).ItemId(), 2);
    EXPECT_EQ(DynamicIds(secondA), std::vector<int32_t>{0});
    EXPECT_EQ(own.AllScreens().size(), 4u);
}

// The same on larger screens of clashing ids, against the forms moved one
// at a time, each taken id replaced by what NewItemId gives then.
TEST(MergeNodes, ScreensOfOneNameCombinedInTurnMatchFormsMovedOneAtATime) {
    RegisterCommandLists();
    const auto fill = [](CNode& own, CNode& other) {
        QRandomGenerator random(41);
        CScreenGroup& g = own.AddGroup("Main");
        CScreen& a = AddScreen(own, g, 1, "A");
        a.SetItemIdCounter(90);
        for (int i = 0; i < 60; ++i)
            a.Root().AddChild(JumpButton(1, int32_t(random.bounded(120))), false);
        own.SetScreenCounter(1);
        CScreenGroup& o = other.AddGroup("Other");
        for (uint32_t n = 1; n <= 6; ++n) {
            CScreen& s = AddScreen(other, o, n, "A");
            for (int i = 0; i < 50; ++i)
                s.Root().AddChild(JumpButton(1, int32_t(random.bounded(200))), false);
        }
    };
    CNode own, other;
    fill(own, other);
    own.MergeFrom(other, MergeMode::CombineSimilar, {});
    CNode byOne, from;
    fill(byOne, from);
    CScreen& into = *byOne.AllScreens()[0];
    for (CScreen* screen : from.AllScreens())
        for (auto& form : screen->Root().TakeChildren(false)) {
            auto& ctl = static_cast<CCtl&>(*form);
            if (into.IsItemIdUsed(ctl.ItemId())) ctl.SetItemId(into.NewItemId());
            into.Root().AddChild(std::move(form), false);
        }
    ASSERT_EQ(own.AllScreens().size(), 1u);
    EXPECT_EQ(DynamicIds(*own.AllScreens()[0]), DynamicIds(into));
    EXPECT_EQ(own.AllScreens()[0]->ItemIdCounter(), into.ItemIdCounter());
}

// A like-named join looks at the identifiers of each form once: those of
// the screen the first time a screen comes into it, each form brought as it
// comes, however many screens of the name there are.
TEST(MergeNodes, ALikeNamedJoinLooksAtEachFormsIdentifiersOnce) {
    int looks = 0;
    class Counted : public CCtl {
    public:
        Counted(int32_t id, int* looks) : m_looks(looks) { SetItemId(id); }
        void AddIdsTo(std::unordered_set<int32_t>& ids) const override {
            ++*m_looks;
            CCtl::AddIdsTo(ids);
        }

    private:
        int* m_looks;
    };
    CNode own;
    CScreenGroup& g = own.AddGroup("Main");
    CScreen& a = AddScreen(own, g, 1, "A");
    a.SetItemIdCounter(100);
    for (int32_t id = 0; id < 100; ++id)
        a.Root().AddChild(std::make_unique<Counted>(id, &looks), false);
    own.SetScreenCounter(1);
    CNode other;
    CScreenGroup& o = other.AddGroup("Other");
    for (uint32_t n = 1; n <= 50; ++n) {
        CScreen& s = AddScreen(other, o, n, "A");
        for (const int32_t id : {0, 1})
            s.Root().AddChild(std::make_unique<Counted>(id, &looks), false);
    }
    own.MergeFrom(other, MergeMode::CombineSimilar, {});
    ASSERT_EQ(a.Root().DynamicChildren().size(), 200u);
    EXPECT_EQ(looks, 100 + 100);
}

// Cancel answered at any call of the progress stops the merge there: no
// more calls, no form moved after it; and a screen of many forms is told
// as it goes, not only once it is done.
TEST(MergeNodes, CancelStopsTheMergeAtTheCallThatAnswersIt) {
    RegisterCommandLists();
    const size_t kBig = 3 * CScreenMerge::kStepForms + 17;
    const auto fill = [&](CNode& own, CNode& other) {
        CScreenGroup& g = own.AddGroup("Main");
        AddScreen(own, g, 1, "A").Root().AddChild(JumpButton(1, 0), false);
        own.SetScreenCounter(1);
        CScreenGroup& o = other.AddGroup("Other");
        CScreen& big = AddScreen(other, o, 1, "A");
        for (size_t i = 0; i < kBig; ++i) big.Root().AddChild(JumpButton(1, int32_t(i)), false);
        for (int i = 0; i < 300; ++i) big.Root().AddChild(std::make_unique<CLineItem>(), true);
        AddScreen(other, o, 2, "B");
        AddScreen(other, o, 3, "A").Root().AddChild(JumpButton(1, 0), false);
    };
    const auto formsOf = [](const CScreen& s) {
        return s.Root().StaticChildren().size() + s.Root().DynamicChildren().size();
    };
    struct Call {
        size_t done, total, forms;
    };
    // A merge told through the progress, which answers Cancel at call stop
    // (0: never).
    const auto run = [&](size_t stop, std::vector<Call>& calls) {
        CNode own, other;
        fill(own, other);
        const CScreen& a = *own.AllScreens()[0];
        NodeMergeHooks hooks;
        hooks.progress = [&](size_t done, size_t total) {
            calls.push_back({done, total, formsOf(a)});
            return calls.size() != stop;
        };
        own.MergeFrom(other, MergeMode::CombineSimilar, hooks);
        return formsOf(a);
    };
    std::vector<Call> whole;
    const size_t all = run(0, whole);
    EXPECT_EQ(all, 1 + kBig + 300 + 1);
    ASSERT_GE(whole.size(), 4u);
    EXPECT_EQ(whole.back().done, whole.back().total);
    for (size_t i = 1; i < whole.size(); ++i) {
        EXPECT_LE(whole[i - 1].done, whole[i].done) << i;
        EXPECT_LE(whole[i].forms - whole[i - 1].forms, CScreenMerge::kStepForms) << i;
    }
    // The calls after the big screen's first forms are in.
    EXPECT_GT(whole[1].forms, 1u);
    EXPECT_LT(whole[1].forms, 1 + kBig);
    for (size_t stop = 1; stop < whole.size(); ++stop) {
        std::vector<Call> calls;
        const size_t forms = run(stop, calls);
        ASSERT_EQ(calls.size(), stop) << "a call after the one that answered Cancel";
        EXPECT_EQ(forms, calls.back().forms) << "forms moved after Cancel at call " << stop;
    }
}

class JoinedProjectTest : public ExampleProjectTest {
protected:
    void SetUp() override {
        ExampleProjectTest::SetUp();
        if (HasFatalFailure()) return;
        // The copy of the example in a folder of its own.
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.filePath("copy"), &error));
    }
    std::unique_ptr<CJoinedProject> Join() {
        CJoinedProject::Services s;
        s.context = &m_ctx;
        s.startFolder = m_dir.path();
        s.ownFolder = ProjectFolder();
        s.ownIniFolder = m_doc->IniFolder();
        s.ownMedia = &m_doc->Media();
        s.confirmReplace = [this](const QString& path) {
            m_asked << QFileInfo(path).fileName();
            return m_replace;
        };
        auto joined = std::make_unique<CJoinedProject>(std::move(s));
        QString error;
        EXPECT_TRUE(joined->Open(m_dir.filePath("copy/plant.cvl"), &error)) << error.toStdString();
        return joined;
    }
    QString Own(const QString& name) const { return QDir(ProjectFolder()).filePath(name); }
    QString Other(const QString& name) const { return m_dir.filePath("copy/plant/" + name); }

    QStringList m_asked;
    bool m_replace = false;
};

TEST_F(JoinedProjectTest, FilesComeOverAskingBeforeADifferentOneIsReplaced) {
    std::unique_ptr<CJoinedProject> joined = Join();
    ASSERT_EQ(joined->Tree().Entries().size(), 2u);
    // Equal: nothing asked. New: copied unasked.
    EXPECT_TRUE(joined->CopyProjectFile("pump.bmp"));
    ASSERT_TRUE(WriteBytes(Other("clip.avi"), "clip"));
    EXPECT_TRUE(joined->CopyProjectFile("clip.avi"));
    EXPECT_EQ(ReadBytes(Own("clip.avi")), "clip");
    EXPECT_TRUE(m_asked.isEmpty());
    // Different: asked; No keeps this project's file, Yes keeps it as backup.
    ASSERT_TRUE(WriteBytes(Other("notes.txt"), "theirs"));
    const QByteArray mine = ReadBytes(Own("notes.txt"));
    EXPECT_FALSE(joined->CopyProjectFile("notes.txt"));
    EXPECT_EQ(ReadBytes(Own("notes.txt")), mine);
    m_replace = true;
    EXPECT_TRUE(joined->CopyProjectFile("notes.txt"));
    EXPECT_EQ(ReadBytes(Own("notes.txt")), "theirs");
    EXPECT_EQ(ReadBytes(Own("_notes.txt")), mine);
    EXPECT_EQ(m_asked, (QStringList{"notes.txt", "notes.txt"}));
    // Names that leave the folder are refused, and the missing file is told.
    for (const char* name : {"../plant.cvl", "/etc/passwd", "a/../../x", "missing.bmp"}) {
        EXPECT_FALSE(joined->CopyProjectFile(name)) << name;
    }
    const QStringList errors = joined->TakeErrors();
    EXPECT_EQ(errors.size(), 4) << errors.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("x")));
}

TEST_F(JoinedProjectTest, TheMergedNodesMediaBecomeEntriesOfThisProject) {
    // This project's sets lack the bitmap, and its folder the file.
    CBitmapMediaSet& bitmaps = m_doc->Media().Bitmaps();
    bitmaps.Clear();
    ASSERT_TRUE(QFile::remove(Own("pump.bmp")));
    std::unique_ptr<CJoinedProject> joined = Join();
    QString error;
    ASSERT_TRUE(joined->LoadNode(joined->Tree().Entries()[0].item, &error)) << error.toStdString();
    EXPECT_TRUE(joined->MergeUsedMedia());
    EXPECT_TRUE(joined->AddedMedia());
    EXPECT_EQ(ReadBytes(Own("pump.bmp")), ReadBytes(Other("pump.bmp")));
    ASSERT_FALSE(bitmaps.Groups().empty());
    const CMediaItem* entry = bitmaps.Groups()[0]->FindByName("pump.bmp");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->RefCount(), 0);
    // Known entries are not added twice.
    EXPECT_FALSE(joined->MergeUsedMedia());
    EXPECT_TRUE(joined->TakeErrors().isEmpty());
}

// A clip comes from the folder its form names, the project folder or the
// ini folder; one that is not there is named.
TEST_F(JoinedProjectTest, AClipComesWithItsScreenFromItsFolderOrIsNamed) {
    const QString ownIni = m_doc->IniFolder();
    const QString otherIni = m_dir.filePath("copy/plant/ini");
    ASSERT_NE(QFileInfo(ownIni).absoluteFilePath(), QFileInfo(otherIni).absoluteFilePath());
    struct Case {
        const char* what;
        bool fromProject;
        bool present;
    };
    for (const Case c : {Case{"project folder", true, true}, Case{"ini folder", false, true},
                         Case{"ini folder, missing", false, false}}) {
        SCOPED_TRACE(c.what);
        const QString own =
            QDir(c.fromProject ? ProjectFolder() : ownIni).filePath(plantexample::kClipFile);
        const QString other = QDir(c.fromProject ? m_dir.filePath("copy/plant") : otherIni)
                                  .filePath(plantexample::kClipFile);
        {
            CNode tanks(&m_ctx);
            DocumentFileState state;
            ASSERT_EQ(CGraphicBase::LoadNodeFile(tanks, Other("tanks.dbg"), state).status,
                      CGraphicBase::LoadStatus::Loaded);
            int videos = 0;
            for (CScreen* screen : tanks.AllScreens())
                for (const auto& form : screen->Root().DynamicChildren())
                    if (auto* video = dynamic_cast<CVideoWin*>(form.get())) {
                        video->SetFlags(c.fromProject
                                            ? video->Flags() | CVideoWin::kFromProjectDir
                                            : video->Flags() & ~CVideoWin::kFromProjectDir);
                        ++videos;
                    }
            ASSERT_EQ(videos, 1);
            QString error;
            ASSERT_TRUE(CGraphicBase::SaveNodeFile(tanks, Other("tanks.dbg"), state, {}, &error))
                << error.toStdString();
        }
        QFile::remove(own);
        QFile::remove(other);
        if (c.present) {
            ASSERT_TRUE(WriteBytes(other, "clip"));
        }
        std::unique_ptr<CJoinedProject> joined = Join();
        QString error;
        for (const CProjectTree::Entry& e : joined->Tree().Entries()) {
            if (e.node->Name() == u"Tanks") {
                ASSERT_TRUE(joined->LoadNode(e.item, &error)) << error.toStdString();
            }
        }
        const QStringList errors = joined->TakeErrors();
        if (c.present) {
            EXPECT_EQ(ReadBytes(own), "clip");
            EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        } else {
            EXPECT_FALSE(QFileInfo::exists(own));
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].contains(plantexample::kClipFile)) << errors[0].toStdString();
        }
    }
}

}  // namespace
