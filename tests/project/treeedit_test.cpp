// The rules and the model behind the project tree commands, without a
// window: labels, context menus, screen numbers, the start screen, adding,
// deleting and moving screens, the screen and node settings, and graphic
// bases inserted into a loaded node.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "project/graphicbase.h"
#include "project/nodeimport.h"
#include "project/projecttree.h"
#include "project/screensettings.h"
#include "project/treerules.h"

namespace {

using K = TreeItemKind;

TEST(TreeRules, LabelsAreCutWhileCopiedAndEmptyOnesRefused) {
    struct Case {
        TreeItemKind kind;
        QString text;
        std::optional<QString> stored;
    } cases[] = {
        {K::Screen, QString(20, u's'), QString(15, u's')},
        {K::Group, QStringLiteral("Boilers"), QStringLiteral("Boilers")},
        {K::Object, QString(16, u'o'), QString(15, u'o')},
        {K::Library, QString(70, u'l'), QString(63, u'l')},
        {K::Screen, QString(), std::nullopt},
        {K::Node, QStringLiteral("Renamed"), std::nullopt},
    };
    // Screen and object labels keep 15 characters and library labels 63; a shorter text passes
    // whole. An empty optional means the edit is refused, which happens for an empty text and for
    // any text on a node.
    for (const Case& c : cases) EXPECT_EQ(CutLabel(c.kind, c.text), c.stored) << c.text.size();
    EXPECT_FALSE(CanEditLabel(K::Node));
    EXPECT_TRUE(CanEditLabel(K::Library));
}

TEST(TreeRules, RenamedCaptionKeepsTheTextBeforeTheLastOldName) {
    struct Case {
        const char* caption;
        const char* oldName;
        const char* newName;
        const char* expected;
    } cases[] = {
        {"Boiler: Main: Pump", "Pump", "Feed", "Boiler: Main: Feed"},
        {"Pump: Pumps: Pump [2]", "Pump", "Feed", "Pump: Pumps: Feed"},  // text after it goes
        {"Pump", "Pump", "Feed", "Pump"},                                // not before the 2nd char
        {"Boiler: Main: Tank", "Pump", "Feed", "Boiler: Main: Tank"},
    };
    // The last place where the old name occurs is found, and everything from there on gives way to
    // the new name. In "Pump: Pumps: Pump [2]" that is position 13, so "Pump: Pumps: " stays and
    // "Feed" follows, and the "[2]" is lost. A match at position 0 does not count, so the caption
    // "Pump" stays as it is, as does one without the old name.
    for (const Case& c : cases)
        EXPECT_EQ(RenamedCaption(c.caption, c.oldName, c.newName), QString(c.expected))
            << c.caption;
}

TEST(TreeRules, ContextMenusAndWhatTheyTurnOff) {
    using namespace treecmd;
    struct Case {
        const char* label;
        // Filled by position in the rows below: first whether it is the library tree, then the
        // kind of the selected item, emulation, loaded, changed. Fields left out of a row keep
        // their defaults, so inserting a field in the struct would silently shift the rows.
        TreeMenuInput in;
        // The index of the menu to show: 0 for a screen, 1 for a node, 2 in the library tree, 3
        // for a group. -1 means that no menu appears.
        int submenu;
        // The off and on lists name only the commands of interest. A command in neither list is
        // not checked, so an empty list does not mean that nothing is turned off or left on.
        std::vector<CommandId> off;
        std::vector<CommandId> on;
    } cases[] = {
        {"loaded, unchanged node",
         {false, K::Node, false, true, false, true},
         1,
         {kLoad, kSave},
         {kUnload, kAddGroup, kNodeSettings}},
        {"changed node", {false, K::Node, false, true, true, true}, 1, {kLoad}, {kSave}},
        {"node not loaded",
         {false, K::Node, false, false, false, false},
         1,
         {kNodeSettings, kImportNode, kExportNode, kUnload, kSave, kExportWeb, kAddGroup},
         {kLoad}},
        {"new node without a file",
         {false, K::Node, false, false, false, true},
         1,
         {},
         {kAddGroup}},
        {"group", {false, K::Group}, 3, {}, {kAddGroup, kDeleteGroup}},
        {"screen", {false, K::Screen}, 0, {}, {kOpen, kDeleteScreen}},
        {"emulation", {false, K::Screen, true}, -1, {}, {}},
        {"library tree without a node", {true, K::Library}, -1, {}, {}},
        {"library tree, nothing selected",
         {true, K::None, false, false, false, false, 1, true},
         2,
         {kDeleteObject, kLibraryOpen, kLibraryClose, kNewObject, kNewBlock, kObjectChannels,
          kLibraryExport, kLibraryImport, kPrint, kLibraryUnload, kLibrarySave},
         {kLibraryLoad}},
        {"library",
         {true, K::Library, false, true, false, false, 1, true},
         2,
         {kDeleteObject, kLibraryOpen, kLibraryClose, kObjectChannels},
         {kNewObject, kLibrarySave}},
        {"block", {true, K::Object, false, true, false, false, 2, true}, 2, {kObjectChannels}, {}},
        {"object", {true, K::Object, false, true, false, false, 1, true}, 2, {}, {kObjectChannels}},
    };
    for (const Case& c : cases) {
        const TreeMenuRule rule = ContextMenuRule(c.in);
        EXPECT_EQ(rule.submenu, c.submenu) << c.label;
        for (CommandId id : c.off) EXPECT_TRUE(rule.Disables(id)) << c.label << " " << id;
        for (CommandId id : c.on) EXPECT_FALSE(rule.Disables(id)) << c.label << " " << id;
    }
}

TEST(TreeRules, NodeSizeChoices) {
    EXPECT_EQ(SizeChoiceOf({640, 480}), 0);
    EXPECT_EQ(SizeChoiceOf({1600, 1200}), 5);
    // Only an exact match selects a listed size. One pixel too many in height gives 6, the choice
    // for a custom size.
    EXPECT_EQ(SizeChoiceOf({800, 601}), 6);
    // The second argument matters only for the custom choice: choice 2 ignores {1, 1}, while
    // choice 6 returns the size it was given.
    EXPECT_EQ(SizeOfChoice(2, {1, 1}), CSize(1024, 768));
    EXPECT_EQ(SizeOfChoice(6, {333, 222}), CSize(333, 222));
}

// ----- records -----

CScreen& Add(CNode& node, size_t group, uint32_t number, const QString& name = {}) {
    while (node.Groups().size() <= group) node.AddGroup(QStringLiteral("G%1").arg(group));
    auto screen = std::make_unique<CScreen>();
    screen->SetNumber(number);
    // Without a name the screen is called after its number, for example S3, so screens in one test
    // can be told apart.
    screen->SetName(name.isEmpty() ? QStringLiteral("S%1").arg(number) : name);
    // Raises the counter to the highest number used and never lowers it: after 5 and then 2 it is
    // still 5. Code that sets a number directly must keep the counter in step like this.
    node.SetScreenCounter(std::max(node.ScreenCounter(), number));
    // The node takes ownership. The returned reference stays usable as long as the node keeps the
    // screen, which lets callers chain further setters.
    return node.AddScreen(node.Groups()[group], std::move(screen));
}

// Lists the numbers in the order of AllScreens(), group after group, so comparing the result
// checks the position of the screens as well as their numbers. It also serves for the objects of a
// library.
std::vector<uint32_t> Numbers(const CNode& node) {
    std::vector<uint32_t> out;
    for (const CScreen* s : node.AllScreens()) out.push_back(s->Number());
    return out;
}

TEST(TreeModel, NextScreenNumber) {
    struct Case {
        std::vector<uint32_t> numbers;
        uint32_t counter;
        uint32_t next;
        uint32_t counterAfter;
    } cases[] = {
        {{1, 2, 4}, 4, 3, 4},
        {{1, 2, 3, 4}, 4, 5, 5},
        {{}, 0, 1, 1},
        {{2}, 7, 1, 7},
    };
    for (const Case& c : cases) {
        CNode node;
        for (uint32_t n : c.numbers) Add(node, 0, n);
        // Set after the screens are added, because Add has already raised the counter. The last
        // case needs 7, well above its only screen, 2.
        node.SetScreenCounter(c.counter);
        // The lowest free number wins. With 1, 2 and 4 taken the result is 3 and the counter stays
        // 4; with 1 to 4 taken it is 5 and the counter rises to 5. A counter of 7 is not used as a
        // starting point, so a node with only screen 2 gives 1.
        EXPECT_EQ(CProjectTree::NextScreenNumber(node), c.next) << c.numbers.size();
        EXPECT_EQ(node.ScreenCounter(), c.counterAfter);
    }
    // A screen an import has not numbered yet does not hold its number,
    // though a jump still finds it.
    CNode node;
    // The screen has number 1 but is marked as not yet numbered. The last argument of the lookup
    // decides whether such screens are found.
    Add(node, 0, 1).SetNumbered(false);
    node.SetScreenCounter(1);
    EXPECT_EQ(CProjectTree::FindScreenByNumber(node, 1, false), nullptr);
    EXPECT_NE(CProjectTree::FindScreenByNumber(node, 1, true), nullptr);
    EXPECT_EQ(CProjectTree::NextScreenNumber(node), 1u);
}

TEST(TreeModel, LookupsByHotKey) {
    CNode node;
    Add(node, 0, 1);
    Add(node, 1, 2).SetHotKey(0x72);
    Add(node, 1, 3).SetHotKey(0x72);
    // Two screens share this key. The first one in tree order is returned, here the one with
    // number 2.
    EXPECT_EQ(CProjectTree::FindScreenByHotKey(node, 0x72), node.Groups()[1].screens[0].get());
    EXPECT_EQ(CProjectTree::FindScreenByHotKey(node, 0x73), nullptr);
    // Key 0 stands for no key. Screen 1 was never given one, and a plain comparison would wrongly
    // find it.
    EXPECT_EQ(CProjectTree::FindScreenByHotKey(node, 0), nullptr);  // screens without a key
}

TEST(TreeModel, LibraryObjectRootByFileAndPatternName) {
    DocumentFileState doc;
    // The folders need not exist, because the record is built in memory and nothing is read from
    // disk.
    CProjectTree tree(true, QStringLiteral("/nowhere"), QStringLiteral("/nowhere"), doc);
    const TreeItemHandle item = tree.InsertNode(QStringLiteral("pumps"), {}, {});
    CNode* library = tree.Record(item);
    // The form below has to carry this same file text for its library to be found.
    library->SetGraphicBaseFile(QStringLiteral("ini\\pumps.dgl"));
    auto object = std::make_unique<CScreen>();
    object->SetName(QStringLiteral("Pump"));
    object->SetKind(CScreen::kKindObject);
    CScreen& pump = library->AddObject(std::move(object));

    CObjectCtl form;
    form.SetObjectKind(CObjectCtl::kObject);
    form.SetPatternName(QStringLiteral("Pump"));
    EXPECT_EQ(tree.FindLibraryObjectRoot(form), nullptr);  // no library named
    form.SetLibraryFileName(QStringLiteral("ini\\pumps.dgl"));
    // The library is found by its file and the object in it by its name. Both must match, and the
    // result is the object's root form, not the screen that holds it.
    EXPECT_EQ(tree.FindLibraryObjectRoot(form), &pump.Root());
    form.SetPatternName(QStringLiteral("Valve"));
    EXPECT_EQ(tree.FindLibraryObjectRoot(form), nullptr);
}

TEST(TreeModel, StartScreenMovesAndFallsBackToTheFirst) {
    CNode node;
    // Null is returned for a node without any screens, so callers have to check the result.
    EXPECT_EQ(CProjectTree::GetStartScreen(node), nullptr);
    node.AddGroup(QStringLiteral("Empty"));
    CScreen& a = Add(node, 1, 1);
    CScreen& b = Add(node, 1, 2);
    // Group 2 does not exist yet; Add makes it on the way. Group 0 stays empty so that the
    // fallback has something to skip.
    CScreen& c = Add(node, 2, 3);
    EXPECT_EQ(CProjectTree::GetStartScreen(node), &a);  // no flag: the first
    CProjectTree::SetStartScreen(node, c, true);
    EXPECT_EQ(CProjectTree::GetStartScreen(node), &c);
    CProjectTree::SetStartScreen(node, b, true);
    // Setting the flag on one screen takes it from the previous one, so a node has at most one
    // start screen when changes go through SetStartScreen.
    EXPECT_FALSE(c.IsStartScreen());
    EXPECT_EQ(CProjectTree::GetStartScreen(node), &b);
    // Cleared: the first screen of the first group that has screens.
    CProjectTree::SetStartScreen(node, b, false);
    // Clearing the flag hands it on: group 0 is empty, so the first screen of group 1 is flagged.
    EXPECT_TRUE(a.IsStartScreen());
    EXPECT_FALSE(b.IsStartScreen());
}

TEST(TreeModel, AddDeleteAndMoveScreensAndGroups) {
    CNode node;
    Add(node, 0, 1);
    Add(node, 0, 2);
    // Add has changed the node already. Resetting the flag makes sure that the check below sees
    // the effect of AddGroup alone.
    node.SetModified(false);
    // A group after the first, a screen in it with the next free number.
    const size_t g = CProjectTree::AddGroup(node, QStringLiteral("New group of screens"), 0);
    EXPECT_EQ(g, 1u);
    // The name is cut to 15 characters, the same limit as for a label edited in the tree.
    EXPECT_EQ(node.Groups()[1].name, QStringLiteral("New group of sc"));
    // Nobody has called SetLoaded here: adding a group also makes the node count as loaded.
    EXPECT_TRUE(node.IsLoaded() && node.IsModified());
    CScreen* added = CProjectTree::AddScreen(node, g, QStringLiteral("New screen"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Number(), 3u);
    EXPECT_EQ(added->Kind(), CScreen::kKindScreen);
    EXPECT_EQ(added->Node(), &node);

    // Moving: only onto a screen of the same record, and after it.
    CScreen* first = node.Groups()[0].screens[0].get();
    CNode other;
    CScreen& foreign = Add(other, 0, 9);
    EXPECT_FALSE(CProjectTree::MoveScreenAfter(node, first, &foreign));
    // A screen dropped on itself is refused too, since it cannot be placed after itself.
    EXPECT_FALSE(CProjectTree::MoveScreenAfter(node, first, first));
    EXPECT_TRUE(CProjectTree::MoveScreenAfter(node, first, added));
    // The groups held {1, 2} and {3}. Screen 1 leaves the first group and lands behind 3, which
    // gives {2} and {3, 1}.
    EXPECT_EQ(Numbers(node), (std::vector<uint32_t>{2, 3, 1}));
    // The same object has moved rather than a copy of it, so pointers to the screen remain valid
    // after a move.
    EXPECT_EQ(node.Groups()[1].screens[1].get(), first);

    // A group goes with every screen in it; each is told before it goes.
    std::vector<uint32_t> gone;
    // Called while the screen still exists, so it can read the number. This is the last moment at
    // which a caller can let go of its own pointers to the screen.
    const auto before = [&](CScreen& s) { gone.push_back(s.Number()); };
    node.SetModified(false);
    EXPECT_TRUE(CProjectTree::DeleteGroup(node, 1, before));
    EXPECT_EQ(gone, (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(node.Groups().size(), 1u);
    EXPECT_TRUE(node.IsModified());
    // A screen that belongs to another node is refused and left alone.
    EXPECT_FALSE(CProjectTree::DeleteScreen(node, &foreign, before));
    EXPECT_TRUE(CProjectTree::DeleteScreen(node, node.Groups()[0].screens[0].get(), before));
    // Deleting the last screen leaves its group in place, empty. Code that walks the groups must
    // expect this.
    EXPECT_TRUE(node.Groups()[0].screens.empty());
}

TEST(TreeModel, JumpTargetOfMinusOneIsStoredButReadAsNone) {
    CScreen screen;
    screen.SetJumpTarget(-1);
    // The block records that a target is stored even for -1, so this bit alone does not tell
    // whether the screen has a jump. HasJumpTarget() must be asked instead.
    EXPECT_EQ(screen.Block()[0] & CScreen::kBlockJumpTarget, CScreen::kBlockJumpTarget);
    // Bytes 28 to 31 hold the target as a 32-bit value, and -1 fills all four of them with 0xFF.
    for (int i = 28; i < 32; ++i) EXPECT_EQ(screen.Block()[size_t(i)], 0xFF);
    EXPECT_FALSE(screen.HasJumpTarget());
    EXPECT_EQ(screen.GetJumpTarget(), -1);
    // Nothing renumbers a target that is none.
    const ScreenRenumber pairs[] = {{0xFFFFFFFFu, 4}};
    // As an unsigned number -1 is 0xFFFFFFFF, which is the old number of this pair. A remap that
    // skipped the check for none would turn the missing target into screen 4.
    screen.RemapScreenNumbers(pairs, false);
    EXPECT_EQ(screen.GetJumpTarget(), -1);
}

TEST(ScreenSettingsApply, SizeStartFlagAndFields) {
    CNode node;
    node.SetSize(1024, 768);
    CScreen& a = Add(node, 0, 1);
    CScreen& b = Add(node, 0, 2);
    CProjectTree::SetStartScreen(node, a, true);

    ScreenSettings s = ScreenSettings::From(b);
    // A new screen has no size of its own, so the width read here is that of the node.
    EXPECT_TRUE(s.useNodeSize);
    EXPECT_EQ(s.width, 1024);
    EXPECT_EQ(s.jumpTarget, -1);
    s.useNodeSize = false;
    s.width = 300;
    s.height = 200;
    s.start = true;
    s.hotKey = 0x72;
    s.jumpTarget = 1;
    s.access = 3;
    s.alarms.showOnJump = 1;
    // Works on the node as well as on the screen, because the start flag has to move away from a
    // and the node has to be marked as changed.
    const SettingsEffect effect = ApplyScreenSettings(node, b, s);
    EXPECT_TRUE(effect.sizeChanged);
    EXPECT_EQ(b.GetScreenSize(), CSize(300, 200));
    EXPECT_TRUE(b.IsStartScreen());
    EXPECT_FALSE(a.IsStartScreen());
    EXPECT_EQ(b.HotKey(), 0x72u);
    EXPECT_EQ(b.GetJumpTarget(), 1);
    EXPECT_EQ(b.Access(), 3);
    EXPECT_EQ(b.Alarms().showOnJump, 1);
    EXPECT_TRUE(node.IsModified());

    // A side of 0 or above 32000 keeps the size.
    for (CSize bad : {CSize(0, 100), CSize(100, 32001)}) {
        s.width = bad.cx;
        s.height = bad.cy;
        EXPECT_FALSE(ApplyScreenSettings(node, b, s).sizeChanged);
        // A bad side rejects the whole size: with 100 by 32001 the valid width is not taken over
        // on its own.
        EXPECT_EQ(b.GetScreenSize(), CSize(300, 200));
    }
    // Back to the node's size; the start flag cleared goes to the first.
    s.useNodeSize = true;
    // Screen b holds the flag at this point. Clearing it passes the flag to a, the first screen,
    // so the node is not left without a start screen.
    s.start = false;
    s.jumpTarget = -1;
    ApplyScreenSettings(node, b, s);
    EXPECT_EQ(b.GetScreenSize(), CSize(1024, 768));
    EXPECT_TRUE(a.IsStartScreen());
    EXPECT_FALSE(b.HasJumpTarget());
}

TEST(NodeSettingsApply, SizeAlarmWindowAndWallpaperBit) {
    CNode node;
    node.AddGroup(QStringLiteral("Only a group"));
    NodeSettings s = NodeSettings::From(node);
    EXPECT_EQ(s.sizeChoice, 1);
    // Unchanged settings change nothing.
    EXPECT_FALSE(ApplyNodeSettings(node, s).redraw);
    // Settings that were read and applied unedited must not mark the node as changed, otherwise
    // confirming them without an edit would call for a save.
    EXPECT_FALSE(node.IsModified());
    // A node with a group but no screens still keeps its wallpaper bit.
    s.usesWallpaper = true;
    s.alarmWindow = true;
    // Choice 6 makes customSize count. With a listed choice the custom size would be ignored.
    s.sizeChoice = 6;
    s.customSize = CSize(1900, 1000);
    const SettingsEffect effect = ApplyNodeSettings(node, s);
    EXPECT_TRUE(effect.sizeChanged);
    EXPECT_TRUE(node.UsesSharedBackground());
    EXPECT_TRUE(node.HasAlarmWindow());
    EXPECT_EQ(node.Width(), 1900);
    EXPECT_TRUE(node.IsModified());
}

// ----- inserting a graphic base -----

class NodeImportTest : public ::testing::Test {
protected:
    // A file of two groups: A with screens 1 (jumping to 2) and 5, B with 2.
    QByteArray FileBytes() {
        // The file is built as a node and written to bytes in memory, so the import tests need no
        // file on disk. The name "in.dbg" that they pass is only a label for these bytes.
        CNode file;
        file.SetName(QStringLiteral("File"));
        Add(file, 0, 1, QStringLiteral("One")).SetJumpTarget(2);
        // The flag is set directly on the screens, past CProjectTree::SetStartScreen, which would
        // allow only one. With two flagged screens the tests can compare one that keeps its number
        // with one that loses it.
        Add(file, 0, 5, QStringLiteral("Five")).SetStartScreen(true);
        Add(file, 1, 2, QStringLiteral("Two")).SetStartScreen(true);
        file.Groups()[0].name = QStringLiteral("A");
        file.Groups()[1].name = QStringLiteral("B");
        auto form = std::make_unique<CObjectCtl>();
        form->SetObjectKind(CObjectCtl::kObject);
        file.AddNodeItem(std::move(form));
        DocumentFileState doc;
        return CGraphicBase::Write(file, doc, false);
    }
    // The node: screens 2 and 3 in group Main; screen 3 jumps to 2.
    void SetUp() override {
        Add(m_node, 0, 2, QStringLiteral("Old two"));
        Add(m_node, 0, 3, QStringLiteral("Old three")).SetJumpTarget(2);
        m_node.Groups()[0].name = QStringLiteral("Main");
        // Screen 2 holds the flag, so by default an import meets a node that already has its start
        // screen.
        CProjectTree::SetStartScreen(m_node, *m_node.AllScreens()[0], true);
        m_node.SetLoaded(true);
        auto form = std::make_unique<CObjectCtl>();
        form->SetObjectKind(CObjectCtl::kObject);
        m_node.AddNodeItem(std::move(form));
    }
    CNode m_node;
    DocumentFileState m_doc;
};

TEST_F(NodeImportTest, WithHierarchyGroupsComeAlongAndClashesAreRenumbered) {
    const NodeImportResult r =
        CNodeImport::Import(m_node, FileBytes(), QStringLiteral("in.dbg"), m_doc, {true, 0});
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_EQ(m_node.Groups().size(), 3u);
    EXPECT_EQ(m_node.Groups()[1].name, QStringLiteral("A"));
    EXPECT_EQ(m_node.Groups()[2].name, QStringLiteral("B"));
    // 1 and 5 clash with nothing; the file's 2 clashes and takes the lowest
    // free number, 4 (1 and 5 are taken by the import itself).
    EXPECT_EQ(Numbers(m_node), (std::vector<uint32_t>{2, 3, 1, 5, 4}));
    // The pairs list only the screens whose number changed; 1 and 5 kept theirs and do not appear.
    ASSERT_EQ(r.pairs.size(), 1u);
    EXPECT_EQ(r.pairs[0].oldNumber, 2u);
    EXPECT_EQ(r.pairs[0].newNumber, 4u);
    // The imported jump follows its screen; the node's own keeps pointing
    // at the node's screen 2.
    EXPECT_EQ(m_node.Groups()[1].screens[0]->GetJumpTarget(), 4);
    // The pairs are applied to the imported screens alone. Remapping the whole node would send
    // this jump to 4, the imported screen, instead of the node's own 2.
    EXPECT_EQ(m_node.Groups()[0].screens[1]->GetJumpTarget(), 2);
    // The node keeps its one start screen.
    EXPECT_EQ(CProjectTree::GetStartScreen(m_node), m_node.AllScreens()[0]);
    // Both imported screens that carried the flag have lost it, because the node had a start
    // screen of its own.
    for (const CScreen* s : r.screens) EXPECT_FALSE(s->IsStartScreen());
    for (const CScreen* s : m_node.AllScreens()) {
        EXPECT_TRUE(s->IsNumbered());
        EXPECT_EQ(s->Node(), &m_node);
    }
    EXPECT_FALSE(m_node.HasDuplicateNumbers());
    EXPECT_TRUE(m_node.IsModified());
    // A node-level form without commands is never held: it is copied.
    EXPECT_EQ(m_node.NodeItems().size(), 2u);
    // Screens 1 to 5 are now all taken, so the next free number is 6.
    EXPECT_EQ(CProjectTree::NextScreenNumber(m_node), 6u);
}

// Into a node without a start screen, an imported start screen that keeps
// its number stays the start; one that must be renumbered is not the start
// any more.
TEST_F(NodeImportTest, ARenumberedStartScreenLosesItsFlag) {
    // Removes the flag that SetUp set. GetStartScreen still falls back to the first screen, but
    // only a flag on a screen would make the import drop the imported ones.
    m_node.AllScreens()[0]->SetStartScreen(false);
    ASSERT_EQ(CProjectTree::GetStartScreen(m_node),
              m_node.AllScreens()[0]);  // the first, unflagged
    ASSERT_FALSE(m_node.AllScreens()[0]->IsStartScreen());
    const NodeImportResult r =
        CNodeImport::Import(m_node, FileBytes(), QStringLiteral("in.dbg"), m_doc, {true, 0});
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // Looks among the imported screens by name, since the numbers may have changed. It returns
    // null for an unknown name, so the results are checked before they are used.
    const auto named = [&](const char* name) -> const CScreen* {
        for (const CScreen* s : r.screens)
            if (s->Name() == QLatin1String(name)) return s;
        return nullptr;
    };
    ASSERT_TRUE(named("Five") && named("Two"));
    EXPECT_EQ(named("Five")->Number(), 5u);
    EXPECT_TRUE(named("Five")->IsStartScreen());
    EXPECT_EQ(named("Two")->Number(), 4u);  // the node has a 2
    EXPECT_FALSE(named("Two")->IsStartScreen());
}

TEST_F(NodeImportTest, WithoutHierarchyEveryScreenGoesIntoTheChosenGroup) {
    m_node.AddGroup(QStringLiteral("Target"));
    const NodeImportResult r =
        CNodeImport::Import(m_node, FileBytes(), QStringLiteral("in.dbg"), m_doc, {false, 1});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(m_node.Groups().size(), 2u);
    // Group 1 is Target. It receives the screens of both A and B, and neither group is created in
    // the node.
    EXPECT_EQ(m_node.Groups()[1].screens.size(), 3u);
    EXPECT_EQ(r.screens.size(), 3u);

    // Past the last group: the last one takes them; a node without groups
    // gets one.
    ASSERT_TRUE(CNodeImport::Import(m_node, FileBytes(), "in.dbg", m_doc, {false, 9}).ok);
    // The same file is imported a second time, so its three screens join the three already in the
    // last group.
    EXPECT_EQ(m_node.Groups()[1].screens.size(), 6u);
    CNode empty;
    ASSERT_TRUE(CNodeImport::Import(empty, FileBytes(), "in.dbg", m_doc, {false, 0}).ok);
    ASSERT_EQ(empty.Groups().size(), 1u);
    EXPECT_EQ(empty.Groups()[0].screens.size(), 3u);
    // Numbers are kept apart in a node that had none before, too.
    EXPECT_FALSE(empty.HasDuplicateNumbers());
}

TEST_F(NodeImportTest, AFileThatCannotBeReadAddsNothing) {
    QByteArray cut = FileBytes();
    // Without its last bytes the file starts well and fails only near the end, when much of it has
    // been read. Nothing may have reached the node by then.
    cut.chop(5);
    QByteArray refused = FileBytes();
    // Here the reader stops at the second byte instead, which covers a failure at the very start.
    refused[1] = char(0x4F);
    for (const QByteArray& bytes : {cut, refused}) {
        // Reset for each pass, so that the flag checked below can only come from this import.
        m_node.SetModified(false);
        const NodeImportResult r =
            CNodeImport::Import(m_node, bytes, QStringLiteral("in.dbg"), m_doc, {true, 0});
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.message.isEmpty());
        // Contents, groups and the changed flag are as before: a failed import must not leave a
        // half-filled node behind.
        EXPECT_EQ(Numbers(m_node), (std::vector<uint32_t>{2, 3}));
        EXPECT_EQ(m_node.Groups().size(), 1u);
        EXPECT_FALSE(m_node.IsModified());
    }
}

TEST(LibraryImport, ObjectsComeIntoTheLibraryRenumbered) {
    const auto object = [](uint32_t number, const char* name, uint8_t kind) {
        auto s = std::make_unique<CScreen>();
        s->SetNumber(number);
        s->SetName(QString::fromLatin1(name));
        s->SetKind(kind);
        return s;
    };
    CNode file;
    file.SetLibrary(true);
    file.SetName(QStringLiteral("extra"));
    file.AddObject(object(1, "Fan", CScreen::kKindObject));
    file.AddObject(object(4, "Gate", CScreen::kKindBlock));
    // AddObject is called directly here and not through the Add helper, so the counter is set by
    // hand to the highest number in use.
    file.SetScreenCounter(4);
    DocumentFileState doc;
    const QByteArray bytes = CGraphicBase::Write(file, doc, false);

    CNode library;
    library.SetLibrary(true);
    library.SetName(QStringLiteral("pumps"));
    library.AddObject(object(1, "Pump", CScreen::kKindObject));
    library.SetScreenCounter(1);
    library.SetLoaded(true);
    const NodeImportResult r = CNodeImport::Import(library, bytes, "extra.dgl", doc, {});
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_EQ(library.Objects().size(), 3u);
    EXPECT_EQ(library.Name(), QStringLiteral("pumps"));  // the file's header is not taken
    // Pump keeps 1. Fan also has 1 and must change; 4 belongs to Gate, so the lowest free number
    // is 2. Gate clashes with nothing and keeps 4.
    EXPECT_EQ(Numbers(library), (std::vector<uint32_t>{1, 2, 4}));  // Fan 1 became 2
    EXPECT_EQ(library.Objects()[2]->Kind(), CScreen::kKindBlock);
    // The imported object now points to the library that owns it, not to the node it was read
    // into.
    EXPECT_EQ(library.Objects()[2]->Node(), &library);
}

}  // namespace
