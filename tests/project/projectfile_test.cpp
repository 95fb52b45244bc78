// The project file and the project tree model: the file's lines as a table
// of good and malformed cases, the folders a project implies, and a project
// folder on disk whose nodes and libraries are read, loaded, changed and
// saved with stored paths that differ in case from the disk or leave the
// folder.

#include "project/projectfile.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/io/atomicsave.h"
#include "platform/io/profilefile.h"
#include "project/graphicbase.h"
#include "project/projecttree.h"
#include "tests/common/filefaults.h"

namespace {

// One row of the parser's table: the bytes of a project file and what parsing them must give.
struct ParseCase {
    const char* label;
    QByteArray data;
    // Nodes the parser keeps, not the count the file declares: a file that says 5 but holds one
    // node line expects 1 here.
    int nodes;
    // Expected answer of IsComplete(). A partly read file can still give nodes, so this is checked
    // apart from their number.
    bool complete;
};

// The folders come first because QFile::open does not make them. An old file is truncated. ASSERT
// needs a void function and leaves only this one, so a caller runs on after a failure here.
void Write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A file that can't be opened gives the same empty array as an empty file. A test comparing two
// results has to make sure that one of them is not empty.
QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Saves through a file state of its own, so that the fixture's m_doc, which the trees work on, is
// not touched by preparing files.
void SaveBase(CNode& node, const QString& path) {
    DocumentFileState doc;
    QString error;
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(CGraphicBase::SaveNodeFile(node, path, doc, {}, &error)) << error.toStdString();
}

// Puts the screens in one group, numbered from 1 in the order of the list; the tests rely on that
// order when they index AllScreens().
void MakeNodeBase(const QString& path, const QString& name, const QStringList& screens) {
    CNode node;
    node.SetName(name);
    CScreenGroup& group = node.AddGroup(QStringLiteral("Main"));
    uint32_t number = 1;
    for (const QString& s : screens) {
        auto screen = std::make_unique<CScreen>();
        screen->SetNumber(number++);
        screen->SetName(s);
        node.AddScreen(group, std::move(screen));
    }
    SaveBase(node, path);
}

// Unlike a node's screens, the one object goes in through AddObject and belongs to no group.
// LibrariesFromTheIni looks for it by the name Valve.
void MakeLibrary(const QString& path, const QString& name) {
    CNode library;
    library.SetLibrary(true);
    library.SetName(name);
    auto object = std::make_unique<CScreen>();
    object->SetNumber(1);
    object->SetName(QStringLiteral("Valve"));
    object->SetKind(1);
    library.AddObject(std::move(object));
    SaveBase(library, path);
}

}  // namespace

TEST(ProjectFileTest, LinesGoodAndMalformed) {
    const QByteArray longName(64, 'N');
    // The declared count is the upper limit: with 0 a node line that follows is not read and the
    // file is still complete. A line lacking fields ends the reading, so the good third line is
    // lost too, while a too long name costs only its own line and N2 is still taken. The nul case
    // gives its length because a plain literal would end at the zero byte.
    const ParseCase cases[] = {
        {"two nodes",
         "h\r\nPlant 2\r\n1Node1 x Base1 nodes\\node1\r\n2Node2 y Base2 nodes\\node 2\r\n", 2,
         true},
        {"empty file", "", 0, false},
        {"no line feed", "header only", 0, false},
        {"one line feed", "header\r\nPlant 2", 0, false},
        {"count larger than lines", "h\r\nPlant 5\r\n1N1 x B1 f1\r\n", 1, false},
        {"count zero", "h\r\nPlant 0\r\n1N1 x B1 f1\r\n", 0, true},
        {"text after the count", "h\r\nPlant 1 nodes\r\n1N1 x B1 f1\r\n", 1, true},
        {"no count", "h\r\nPlant\r\n1N1 x B1 f1\r\n", 0, false},
        {"count not a number", "h\r\nPlant abc\r\n1N1 x B1 f1\r\n", 0, false},
        {"absurd count", "h\r\nPlant 99999999999999\r\n1N1 x B1 f1\r\n", 0, false},
        {"huge count, few lines", "h\r\nPlant 999999999\r\n1N1 x B1 f1\r\n", 1, false},
        {"line lacking fields stops", "h\r\nPlant 3\r\n1N1 x B1 f1\r\n2N2 x B2\r\n3N3 x B3 f3\r\n",
         1, false},
        {"first character only", "h\r\nPlant 1\r\n1\r\n", 0, false},
        {"too long name is left out",
         "h\r\nPlant 2\r\n1" + longName + " x B1 f1\r\n2N2 x B2 f2\r\n", 1, false},
        {"empty stem is left out", "h\r\nPlant 1\r\n1N1 x B1 \r\n", 0, false},
        {"last line without line end", "h\r\nPlant 2\r\n1N1 x B1 f1\r\n2N2 x B2 f2", 2, true},
        {"line feeds only", "h\nPlant 1\n1N1 x B1 f1\n", 1, true},
        {"nul bytes", QByteArray("h\r\nPlant 1\r\n1N\0 x B f\r\n", 22), 1, true},
    };
    for (const ParseCase& c : cases) {
        // The checks below are shared by all rows, so a failure needs the label to tell which row
        // it came from.
        SCOPED_TRACE(c.label);
        const ProjectFileContents r =
            CProjectFile::Parse(c.data, QStringLiteral("p.cvl"), CodePage());
        EXPECT_EQ(int(r.nodes.size()), c.nodes);
        EXPECT_EQ(r.IsComplete(), c.complete) << r.errors.join(u'\n').toStdString();
        for (const QString& e : r.errors)
            EXPECT_TRUE(e.contains(CProjectFile::kInvalidFormat)) << e.toStdString();
    }
}

// The first character of a node line is not part of the name: 2Node2 gives Node2. The next field
// is passed over, then comes the channel base, and the rest of the line is the stem, which gets
// .dbg added.
TEST(ProjectFileTest, FieldsOfANodeLine) {
    // Cyrillic in the ANSI code page; the file stem keeps its space.
    const QByteArray data =
        "h\r\nPlant 2\r\n1\xD3\xE7\xE5\xEB x Base1 nodes\\node1\r\n"
        "2Node2 y Base2 nodes\\node 2\r\n";
    const ProjectFileContents r =
        CProjectFile::Parse(data, QStringLiteral("/p/plant.cvl"), CodePage());
    // An ASSERT, since the lines below index both nodes.
    ASSERT_EQ(r.nodes.size(), 2u);
    EXPECT_EQ(r.projectName, QStringLiteral("Plant"));
    EXPECT_EQ(r.projectTitle, QStringLiteral("Plant (/p/plant.cvl) "));
    EXPECT_EQ(r.declaredCount, 2);
    EXPECT_EQ(r.nodes[0].name, QStringLiteral("Узел"));
    EXPECT_EQ(r.nodes[0].channelBase, QStringLiteral("Base1"));
    // The stored backslash stays as it is; parsing does not turn it into a separator of the disk.
    EXPECT_EQ(r.nodes[0].file, QStringLiteral("nodes\\node1.dbg"));
    EXPECT_EQ(r.nodes[1].name, QStringLiteral("Node2"));
    EXPECT_EQ(r.nodes[1].file, QStringLiteral("nodes\\node 2.dbg"));

    // Leading spaces stay part of the project name.
    EXPECT_EQ(CProjectFile::Parse("h\r\n  Big Plant 0\r\n", {}, CodePage()).projectName,
              QStringLiteral("  Big"));
    // LF-only lines lose no letter of the stem.
    EXPECT_EQ(CProjectFile::Parse("h\nP 1\n1N x B stem\n", {}, CodePage()).nodes.at(0).file,
              QStringLiteral("stem.dbg"));
}

TEST(ProjectFileTest, FoldersOfAProject) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Worked out from the path alone: no plant.cvl is written in this test.
    const QString folder = CProjectFile::ProjectFolderOf(dir.filePath(QStringLiteral("plant.cvl")));
    EXPECT_EQ(folder, dir.filePath(QStringLiteral("plant")));
    EXPECT_EQ(CProjectFile::ProjectIniPath(folder), folder + QStringLiteral("/plant.ini"));

    const QString start = dir.filePath(QStringLiteral("start"));
    QDir().mkpath(start);
    // Has to run before the INI folder is made below. The start folder has none yet, so the answer
    // is the project's ini folder, though that does not exist either.
    EXPECT_EQ(CProjectFile::IniFolderFor(start, folder), folder + QStringLiteral("/ini"));
    QDir().mkpath(start + QStringLiteral("/INI"));
    // The start folder's own ini folder now wins, and it is returned spelled as on the disk.
    EXPECT_EQ(CProjectFile::IniFolderFor(start, folder), start + QStringLiteral("/INI"));

    // Another extension is refused; so is a file that is not there.
    Write(dir.filePath(QStringLiteral("plant.txt")), "h\r\nPlant 0\r\n");
    // The content is well formed, so the single error can only come from the extension.
    const auto txt = CProjectFile::Read(dir.filePath(QStringLiteral("plant.txt")), CodePage());
    ASSERT_EQ(txt.errors.size(), 1);
    EXPECT_TRUE(txt.errors[0].contains(QStringLiteral("Invalid file format !")));
    EXPECT_FALSE(
        CProjectFile::Read(dir.filePath(QStringLiteral("none.CVL")), CodePage()).IsComplete());
}

// Builds a small project on disk for each test: two node bases, one library and a project file
// naming four nodes, two of them with paths that lead out of the folder. The temporary folder goes
// with the fixture.
class ProjectTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_cvl = m_dir.filePath(QStringLiteral("plant.cvl"));
        m_folder = CProjectFile::ProjectFolderOf(m_cvl);
        m_ini = CProjectFile::IniFolderFor(QString(), m_folder);
        // The disk's case differs from the stored paths.
        MakeNodeBase(m_folder + QStringLiteral("/Nodes/Node1.dbg"), QStringLiteral("Node1"),
                     {QStringLiteral("Main"), QStringLiteral("Boiler")});
        MakeNodeBase(m_folder + QStringLiteral("/Nodes/node 2.dbg"), QStringLiteral("Node2"),
                     {QStringLiteral("Pumps")});
        MakeLibrary(m_ini + QStringLiteral("/Pumps.dgl"), QStringLiteral("Pumps"));
        Write(m_cvl,
              "header\r\nPlant 4\r\n1Node1 x Base1 nodes\\node1\r\n2Node2 y Base2 nodes\\node 2\r\n"
              "3Evil z Base3 ..\\..\\outside\r\n4Abs z Base4 /etc/passwd\r\n");
    }

    QTemporaryDir m_dir;
    QString m_cvl, m_folder, m_ini;
    // The trees keep working on this object after they are made: ReadLoadModifySave changes it
    // behind the tree's back and sees the tree reset it. It must therefore outlive them, as it
    // does when they are locals of a test.
    DocumentFileState m_doc;
};

// What a killed save of this machine left beside a node's file goes when
// the node is loaded, however fresh; the same beside a file of another
// folder, and another machine's beside it, stay.
TEST_F(ProjectTreeTest, LoadingANodeRemovesStaleSaveFilesOfItsFolder) {
    // The placeholder takes the machine id. The three files below differ only in that id or in
    // their folder, so each checks one condition of the removal.
    const QString dead = QStringLiteral(".Node1.dbg.skenvar-save.%1.2147483632.0badf00d");
    const QString stale = m_folder + QStringLiteral("/Nodes/") + dead.arg(SaveTempMachineId());
    const QString elsewhere = m_folder + u'/' + dead.arg(SaveTempMachineId());
    const QString otherMachine =
        m_folder + QStringLiteral("/Nodes/") + dead.arg(QStringLiteral("00000000deadbeef"));
    // Were the ids equal, stale and otherMachine would be one path and the checks at the end would
    // contradict each other.
    ASSERT_NE(SaveTempMachineId(), QStringLiteral("00000000deadbeef"));
    for (const QString& path : {stale, elsewhere, otherMachine}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    CProjectTree tree(false, m_folder, m_ini, m_doc);
    ASSERT_TRUE(tree.ReadProjectFile(m_cvl).projectTitle.size() > 0);
    QString error;
    // Entry 1 is Node2, while the leftovers carry the name of Node1.dbg: loading one node clears
    // its whole folder, not just what belongs to its own file.
    ASSERT_TRUE(tree.LoadNode(tree.Entries()[1].item, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(QFileInfo::exists(otherMachine));
}

TEST_F(ProjectTreeTest, ReadLoadModifySave) {
    CProjectTree tree(false, m_folder, m_ini, m_doc);
    // An odd value set after the tree is made, so that the check below shows ReadProjectFile
    // putting the version back.
    m_doc.readVersion = 0x4FFF;
    const ProjectFileContents r = tree.ReadProjectFile(m_cvl);
    EXPECT_EQ(m_doc.readVersion, m_doc.writeVersion);
    EXPECT_EQ(r.projectTitle, QStringLiteral("Plant (") + m_cvl + QStringLiteral(") "));
    // The nodes whose files leave the project folder are refused.
    ASSERT_EQ(tree.Entries().size(), 2u);
    EXPECT_EQ(r.errors.size(), 2);
    const TreeItemHandle first = tree.Entries()[0].item;
    const TreeItemHandle second = tree.Entries()[1].item;
    EXPECT_NE(first, second);
    CNode* node = tree.Record(first);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->TreeItem(), first);
    // Name and channel base are known before loading, because they come from the project file's
    // line and not from the base.
    EXPECT_EQ(node->Name(), QStringLiteral("Node1"));
    EXPECT_EQ(node->ChannelBaseName(), QStringLiteral("Base1"));
    EXPECT_EQ(node->Width(), 800);
    EXPECT_FALSE(node->IsLoaded());

    QString error;
    // The stored path is nodes\node1 and the disk has Nodes/Node1.dbg, so loading has to find the
    // file regardless of case.
    ASSERT_TRUE(tree.LoadNode(first, &error)) << error.toStdString();
    ASSERT_TRUE(tree.LoadNode(second, &error)) << error.toStdString();
    EXPECT_TRUE(node->IsLoaded());
    // Bold marks a loaded node; unloading takes it away again further down.
    EXPECT_TRUE(tree.Entries()[0].bold);
    ASSERT_EQ(node->AllScreens().size(), 2u);
    EXPECT_EQ(tree.Record(second)->AllScreens().at(0)->Name(), QStringLiteral("Pumps"));
    EXPECT_FALSE(tree.IsAnyNodeModified());

    const QString disk = m_folder + QStringLiteral("/Nodes/Node1.dbg");
    // Kept from before the save, to be compared with the backup.
    const QByteArray before = Contents(disk);
    node->AllScreens()[1]->SetName(QStringLiteral("Boiler2"));
    node->SetModified(true);
    EXPECT_TRUE(tree.IsAnyNodeModified());
    ASSERT_TRUE(tree.SaveNode(first, &error)) << error.toStdString();
    EXPECT_FALSE(tree.IsAnyNodeModified());
    // The file found on disk is replaced, the previous one kept as backup.
    EXPECT_FALSE(QFile::exists(m_folder + QStringLiteral("/nodes/node1.dbg")));
    EXPECT_EQ(Contents(m_folder + QStringLiteral("/Nodes/_Node1.dbg")), before);

    // Unloading a modified node: Cancel keeps it loaded and modified; No
    // drops the changes.
    node->SetModified(true);
    int asked = 0;
    // Makes a callback that counts the question and gives a fixed answer. The counter is captured
    // by reference to be shared by all callbacks, the answer by value because the parameter is
    // gone when the callback runs.
    const auto answer = [&asked](CProjectTree::SaveAnswer a) {
        return [&asked, a](const CNode&) {
            ++asked;
            return a;
        };
    };
    EXPECT_EQ(tree.AskSaveText(*node), QStringLiteral("Graphic base of node Node1 changed. Save?"));
    EXPECT_FALSE(tree.UnloadNode(first, answer(CProjectTree::SaveAnswer::Cancel)));
    EXPECT_TRUE(node->IsLoaded());
    EXPECT_TRUE(node->IsModified());
    EXPECT_FALSE(tree.QuerySaveAllNodes(answer(CProjectTree::SaveAnswer::Cancel)));
    // One question from each of the two calls: Node2 is loaded as well but unmodified, so it is
    // not asked about.
    EXPECT_EQ(asked, 2);
    // The record stays in the tree and node remains valid; only its content goes. Pointers to its
    // screens must not be kept across this call.
    ASSERT_TRUE(tree.UnloadNode(first, answer(CProjectTree::SaveAnswer::No)));
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(node->IsLoaded());
    EXPECT_FALSE(node->IsModified());
    EXPECT_TRUE(node->AllScreens().empty());
    EXPECT_FALSE(tree.Entries()[0].bold);
    ASSERT_TRUE(tree.LoadNode(first, &error)) << error.toStdString();
    // Boiler2 is the name from the earlier save, read back from the disk.
    EXPECT_EQ(node->AllScreens().at(1)->Name(), QStringLiteral("Boiler2"));

    // Yes saves; a save that fails keeps the changes, the record modified
    // and the question unanswered.
    node->AllScreens()[0]->SetName(QStringLiteral("Main2"));
    node->SetModified(true);
    const QByteArray saved = Contents(disk);
    // Without this an unreadable file would give empty bytes twice and the comparison after the
    // failed save would prove nothing.
    ASSERT_FALSE(saved.isEmpty());
    {
        // Fails the rename that puts the new file in place; the backup _Node1.dbg does not match
        // the ending. The braces end the fault before the save is tried again.
        InjectedFileFault fault(FileOp::Rename, InjectedFileFault::EndsWith("/Nodes/Node1.dbg"));
        EXPECT_FALSE(tree.QuerySaveAllNodes(answer(CProjectTree::SaveAnswer::Yes)));
        EXPECT_EQ(fault.Hits(), 1);
        EXPECT_TRUE(node->IsModified());
        EXPECT_TRUE(node->IsLoaded());
        EXPECT_EQ(node->AllScreens().at(0)->Name(), QStringLiteral("Main2"));
        EXPECT_EQ(Contents(disk), saved);
    }
    // The same question succeeds once the fault is gone, which shows that the failed attempt lost
    // nothing.
    EXPECT_TRUE(tree.QuerySaveAllNodes(answer(CProjectTree::SaveAnswer::Yes)));
    EXPECT_FALSE(node->IsModified());
    // No callback is needed, as the node was just saved and there is nothing to ask. Loading it
    // again proves that Main2 reached the disk.
    tree.UnloadNode(first);
    ASSERT_TRUE(tree.LoadNode(first, &error)) << error.toStdString();
    EXPECT_EQ(node->AllScreens().at(0)->Name(), QStringLiteral("Main2"));

    // The record goes with its entry, so node must not be used from here on; the old handle gives
    // null.
    tree.DeleteNodeItem(first);
    EXPECT_EQ(tree.Record(first), nullptr);
    EXPECT_EQ(tree.Entries().size(), 1u);
    tree.DeleteAllNodes();
    EXPECT_TRUE(tree.Entries().empty());
}

TEST_F(ProjectTreeTest, ANodeWhoseFileIsMissingOrBadStays) {
    Write(m_cvl, "h\r\nP 2\r\n1Gone x B none\r\n2Bad x B bad\r\n");
    Write(m_folder + QStringLiteral("/bad.dbg"), "not a base");
    CProjectTree tree(false, m_folder, m_ini, m_doc);
    // Reading the list does not look for the node files, so it is complete even though neither can
    // be loaded.
    EXPECT_TRUE(tree.ReadProjectFile(m_cvl).IsComplete());
    ASSERT_EQ(tree.Entries().size(), 2u);
    // The handles are copied before the loop, so it does not walk the entries while LoadNode works
    // on them.
    for (const auto item : {tree.Entries()[0].item, tree.Entries()[1].item}) {
        // Fresh for each node, or the first message would pass for the second.
        QString error;
        EXPECT_FALSE(tree.LoadNode(item, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(tree.Entries().size(), 2u);
    EXPECT_FALSE(tree.SaveNode(0));
}

TEST_F(ProjectTreeTest, LibrariesFromTheIni) {
    const QString iniPath = CProjectFile::ProjectIniPath(m_folder);
    Write(iniPath,
          "[Object libraries]\r\nCount=4\r\nL0=pumps.dgl\r\nL1=pumps.dgl\r\n"
          "L2=..\\escape.dgl\r\nL3=missing.dgl\r\n");
    // The first argument makes this a tree of libraries; the node trees of the other tests pass
    // false.
    CProjectTree libs(true, m_folder, m_ini, m_doc);
    QStringList errors;
    libs.LoadLibraryList(iniPath, &errors);
    // The same file twice is loaded once; an escape and a missing file go.
    ASSERT_EQ(libs.Entries().size(), 1u);
    // The repeated pumps.dgl is dropped without an error; only the escape and the missing file are
    // told.
    EXPECT_EQ(errors.size(), 2);
    const CNode* library = libs.Entries()[0].node.get();
    EXPECT_TRUE(library->IsLibrary());
    // Libraries are loaded together with their list, whereas nodes wait for LoadNode.
    EXPECT_TRUE(library->IsLoaded());
    ASSERT_EQ(library->Objects().size(), 1u);
    EXPECT_EQ(library->Objects()[0]->Name(), QStringLiteral("Valve"));

    // The list written back holds what the tree holds, other lines kept.
    QFile::remove(iniPath);
    Write(iniPath, "[Alarms]\r\nSize=10\r\n[Object libraries]\r\nCount=9\r\n");
    ASSERT_TRUE(libs.SaveLibraryList(iniPath));
    const ProfileFile ini = ProfileFile::Load(iniPath);
    // The old Count=9 has to become 1. The default of -1 would show a missing key.
    EXPECT_EQ(ini.GetInt(CProjectTree::kLibrarySection, QStringLiteral("Count"), -1), 1);
    // The name as stored in the list is written back, not the disk's Pumps.dgl.
    EXPECT_EQ(ini.GetString(CProjectTree::kLibrarySection, QStringLiteral("L0")),
              QStringLiteral("pumps.dgl"));
    EXPECT_EQ(ini.GetString(QStringLiteral("Alarms"), QStringLiteral("Size")),
              QStringLiteral("10"));

    // Unloading a library removes it from the tree.
    libs.UnloadNode(libs.Entries()[0].item);
    EXPECT_TRUE(libs.Entries().empty());
}

TEST_F(ProjectTreeTest, DefaultLibraryList) {
    // No count in the ini: the default list, each line without its line end.
    Write(m_ini + QStringLiteral("/defglibs.txt"),
          "pumps\r\nmissing\r\n\r\n" + QByteArray(600, 'x') + "\r\nPUMPS");
    CProjectTree libs(true, m_folder, m_ini, m_doc);
    QStringList errors;
    // The ini file was never written, so there is no count to find.
    libs.LoadLibraryList(CProjectFile::ProjectIniPath(m_folder), &errors);
    // Of the five lines, pumps and PUMPS both find Pumps.dgl and stay two entries, since their
    // names differ in case. The empty line gives neither an entry nor an error.
    ASSERT_EQ(libs.Entries().size(), 2u);
    EXPECT_EQ(libs.Entries()[0].node->GraphicBaseFile(), QStringLiteral("pumps.dgl"));
    EXPECT_EQ(libs.Entries()[1].node->GraphicBaseFile(), QStringLiteral("PUMPS.dgl"));
    // The missing library and the cut overlong line.
    EXPECT_EQ(errors.size(), 2);
}

TEST_F(ProjectTreeTest, FindScreenByHotKeyTakesTheFirstInTreeOrder) {
    CProjectTree tree(false, m_folder, m_ini, m_doc);
    tree.ReadProjectFile(m_cvl);
    const TreeItemHandle first = tree.Entries()[0].item;
    const TreeItemHandle second = tree.Entries()[1].item;
    // Both nodes have to be loaded first: the screens and their hot keys come from the base.
    ASSERT_TRUE(tree.LoadNode(first));
    ASSERT_TRUE(tree.LoadNode(second));
    std::vector<CScreen*> screens = tree.Record(first)->AllScreens();
    ASSERT_EQ(screens.size(), 2u);
    constexpr uint32_t kF5 = 0x74, kF6 = 0x75;
    screens[0]->SetHotKey(kF6);
    screens[1]->SetHotKey(kF5);
    CScreen* other = tree.Record(second)->AllScreens().at(0);
    other->SetHotKey(kF5);
    // Both nodes have a screen with F5, and each search stays within the node it is given.
    EXPECT_EQ(tree.FindScreenByHotKey(first, kF5), screens[1]);
    EXPECT_EQ(tree.FindScreenByHotKey(second, kF5), other);
    // A second screen with the key is never reached; no key is no screen.
    screens[0]->SetHotKey(kF5);
    EXPECT_EQ(tree.FindScreenByHotKey(first, kF5), screens[0]);
    EXPECT_EQ(tree.FindScreenByHotKey(first, 0x76), nullptr);
    // Gives a screen the key 0, so the search for 0 has something it could wrongly match.
    screens[1]->SetHotKey(0);
    EXPECT_EQ(tree.FindScreenByHotKey(first, 0), nullptr);
    // A handle that is not in the tree gives null as well.
    EXPECT_EQ(tree.FindScreenByHotKey(9999, kF5), nullptr);
}
