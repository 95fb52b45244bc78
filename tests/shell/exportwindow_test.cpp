// The exports and the join in the running editor: each Export entry of the
// node, group, screen and library context menus, chosen with the mouse,
// writes its file through its dialog, and "Join with ..." (Ctrl+J) merges
// a copy of the example project into the open one.

#include <QDir>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "items/objectctl.h"
#include "platform/ui/commandactions.h"
#include "project/export/webexportdlg.h"
#include "project/mergegraphicsdlg.h"
#include "project/screen.h"
#include "project/settingsdlg.h"
#include "shell/joindlg.h"
#include "tests/common/filefaults.h"
#include "treeedittest.h"

namespace {

QAction* FindIn(QMenu* menu, CommandId id, QMenu** holder) {
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            if (QAction* found = FindIn(a->menu(), id, holder)) return found;
        } else if (CCommandActions::IdOf(a) == id) {
            *holder = menu;
            return a;
        }
    }
    return nullptr;
}

class ExportWindowTest : public TreeEditTest {
protected:
    void SetUp() override {
        TreeEditTest::SetUp();
        if (HasFatalFailure()) return;
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == "Tanks") m_tanks = e.node.get();
        ASSERT_NE(m_tanks, nullptr);
        Frame().show();
    }
    void TearDown() override {
        for (const CProjectTree::Entry& e : m_app->Doc()->LibraryTree().Entries())
            e.node->SetModified(false);
        m_app->Doc()->SetModified(false);
        TreeEditTest::TearDown();
    }

    // The item's context menu, opened as a right click does, and the entry
    // clicked with the mouse (a submenu's entry after a click on the submenu).
    bool Choose(QTreeView* view, const QModelIndex& index, CommandId id) {
        view->scrollTo(index);
        const QPoint pos = view->visualRect(index).center();
        bool clicked = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            QMenu* holder = nullptr;
            QAction* action = FindIn(menu, id, &holder);
            if (!action || !action->isEnabled()) {
                menu->close();
                return;
            }
            if (holder != menu) {
                QAction* opener = holder->menuAction();
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(opener).center());
                if (!QTest::qWaitFor([holder] { return holder->isVisible(); }, 2000)) {
                    menu->close();
                    return;
                }
            }
            clicked = true;
            QTest::mouseClick(holder, Qt::LeftButton, {}, holder->actionGeometry(action).center());
        });
        emit view->customContextMenuRequested(pos);
        return clicked;
    }
    // The save dialog of an export writes to the path.
    void SaveTo(const QString& path) {
        m_prompts.OnDialog("CFileSaveDlg", [path](IModalDialog& d) {
            static_cast<CFileSaveDlg&>(d).SetPath(path);
            return true;
        });
    }
    std::unique_ptr<CNode> ReadBase(const QString& path, bool library = false) {
        FileReadResult read = ReadWholeFile(path, CGraphicBase::kMaxFileSize);
        EXPECT_TRUE(read.Ok()) << read.error.toStdString();
        auto node = std::make_unique<CNode>();
        node->SetLibrary(library);
        DocumentFileState doc;
        if (read.Ok()) CGraphicBase::Read(*node, read.data, path, doc);
        return node;
    }
    QString Project(const QString& name) const {
        return m_dir.filePath(plantexample::kProjectFolder + u'/' + name);
    }
    // A copy of the example project whose Boiler has a screen 7 "Extra" in
    // a group of its own; its folder, empty when it could not be written.
    QString WriteJoinCopy() {
        const QString copy = m_dir.filePath("copy");
        QString error;
        if (!plantexample::WriteAll(copy, &error)) return {};
        CNode node;
        const QString path = copy + "/plant/boiler.dbg";
        FileReadResult read = ReadWholeFile(path, CGraphicBase::kMaxFileSize);
        DocumentFileState doc;
        CGraphicBase::Read(node, read.data, path, doc);
        auto extra = std::make_unique<CScreen>();
        extra->SetNumber(7);
        extra->SetName("Extra");
        node.AddGroup("Joined");
        node.AddScreen(node.Groups().back(), std::move(extra));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        out.write(CGraphicBase::Write(node, doc, false));
        return copy;
    }
    // Ctrl+J in the window, the file dialog answered with the copy's project
    // file, the first "Merging graphics" dialog (Boiler's) with the mode and
    // the later ones (Tanks') with Cancel.
    void JoinWithKeys(const QString& copy, int mode) {
        m_prompts.OnDialog("CJoinProjectDlg", [copy](IModalDialog& d) {
            static_cast<CJoinProjectDlg&>(d).SetPath(copy + "/plant.cvl");
            return true;
        });
        auto asked = std::make_shared<int>(0);
        m_prompts.OnDialog("CMergeGraphicsDlg", [mode, asked](IModalDialog& d) {
            static_cast<CMergeGraphicsDlg&>(d).mergeMode = mode;
            return ++*asked == 1;
        });
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        Frame().Actions()->UpdateAll();
        QTest::keyClick(&Frame(), Qt::Key_J, Qt::ControlModifier);
    }

    CNode* m_tanks = nullptr;
};

TEST_F(ExportWindowTest, NodeGroupAndScreenEntriesWriteTheirPartsOfTheBase) {
    QTreeView* view = Tree().NodeTreeView();
    m_boiler->SetModified(false);
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("out")));
    SaveTo(m_dir.filePath("out/node"));
    ASSERT_TRUE(Choose(view, NodeItem(m_boiler)->index(), treecmd::kExportNode));
    // The dialog's extension is added to a name without one.
    std::unique_ptr<CNode> node = ReadBase(m_dir.filePath("out/node.dbg"));
    EXPECT_EQ(node->AllScreens().size(), 4u);
    // The status bar says where it went.
    EXPECT_EQ(Frame().PaneText(0),
              "Exported to " + QDir::toNativeSeparators(m_dir.filePath("out/node.dbg")));
    EXPECT_EQ(node->Groups().size(), 2u);

    SaveTo(m_dir.filePath("out/group.dbg"));
    ASSERT_TRUE(Choose(view, Tree().GroupItemOf(m_boiler, 1)->index(), treecmd::kSaveGroup));
    std::unique_ptr<CNode> group = ReadBase(m_dir.filePath("out/group.dbg"));
    ASSERT_EQ(group->Groups().size(), 1u);
    EXPECT_EQ(group->Groups()[0].name, "Pumps");
    EXPECT_EQ(group->AllScreens().size(), 2u);

    SaveTo(m_dir.filePath("out/screen.dbg"));
    const CScreen* burners = m_boiler->Groups()[0].screens[1].get();
    ASSERT_TRUE(Choose(view, Tree().ItemOf(burners)->index(), treecmd::kExportScreen));
    std::unique_ptr<CNode> screen = ReadBase(m_dir.filePath("out/screen.dbg"));
    ASSERT_EQ(screen->AllScreens().size(), 1u);
    EXPECT_EQ(Frame().PaneText(0),
              "Exported to " + QDir::toNativeSeparators(m_dir.filePath("out/screen.dbg")));
    EXPECT_EQ(screen->AllScreens()[0]->Name(), "Burners");

    // The node keeps its own file and state, and no backup was made.
    EXPECT_EQ(m_boiler->GraphicBaseFile(), "boiler.dbg");
    EXPECT_FALSE(m_boiler->IsModified());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("out/_node.dbg")));
    EXPECT_EQ(std::count(m_prompts.DialogsRun().begin(), m_prompts.DialogsRun().end(),
                         QStringLiteral("CFileSaveDlg")),
              3);

    // A node that is not loaded has its Export disabled; a failed write is
    // told with the file's name.
    EXPECT_FALSE(Choose(view, NodeItem(m_tanks)->index(), treecmd::kExportNode));
    SaveTo(m_dir.filePath("gone/node.dbg"));  // in no folder
    const size_t shown = m_prompts.ShownMessages().size();
    ASSERT_TRUE(Choose(view, NodeItem(m_boiler)->index(), treecmd::kExportNode));
    ASSERT_EQ(m_prompts.ShownMessages().size(), shown + 1);
    EXPECT_TRUE(m_prompts.ShownMessages().back().text.contains("gone/node.dbg"))
        << m_prompts.ShownMessages().back().text.toStdString();
    EXPECT_FALSE(Frame().PaneText(0).contains("gone")) << Frame().PaneText(0).toStdString();
}

// The forms of an Object and of the Objects inside it, in order: kind,
// place, name and colours.
void DescribeForms(const CObjectCtl& object, QStringList& out, int depth = 0) {
    for (const CObjectCtl::ChildList* list : {&object.StaticChildren(), &object.DynamicChildren()})
        for (const auto& child : *list) {
            const CRect& r = child->ItemRect();
            QString name;
            child->GetName(name);
            out << QStringLiteral("%1%2 %3,%4,%5,%6 %7 %8/%9")
                       .arg(QString(depth, u' '), QString::fromLatin1(child->GetRuntimeClass()))
                       .arg(r.left)
                       .arg(r.top)
                       .arg(r.right)
                       .arg(r.bottom)
                       .arg(name)
                       .arg(child->GetColorIndex(true))
                       .arg(child->GetColorIndex(false));
            if (auto* inner = dynamic_cast<const CObjectCtl*>(child.get()))
                DescribeForms(*inner, out, depth + 1);
        }
}
QStringList FormsOf(const CScreen& screen) {
    QStringList out;
    DescribeForms(screen.Root(), out);
    return out;
}

// The node's and a screen's exports, imported into another node from its
// and its screen's context menus, bring the screens with all their forms.
TEST_F(ExportWindowTest, ExportedNodeAndScreenImportIntoAnotherNodeWithTheirForms) {
    QTreeView* view = Tree().NodeTreeView();
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("out")));
    SaveTo(m_dir.filePath("out/node.dbg"));
    ASSERT_TRUE(Choose(view, NodeItem(m_boiler)->index(), treecmd::kExportNode));
    const CScreen* burners = m_boiler->Groups()[0].screens[1].get();
    SaveTo(m_dir.filePath("out/screen.dbg"));
    ASSERT_TRUE(Choose(view, Tree().ItemOf(burners)->index(), treecmd::kExportScreen));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    std::vector<QStringList> exported;
    for (const CScreen* s : m_boiler->AllScreens()) {
        exported.push_back(FormsOf(*s));
        EXPECT_FALSE(exported.back().isEmpty()) << s->Name().toStdString();
    }

    ASSERT_EQ(Load("Tanks"), m_tanks);
    ASSERT_TRUE(m_tanks->IsLoaded());
    const size_t groups = m_tanks->Groups().size();
    const size_t screens = m_tanks->AllScreens().size();
    QString chosen = m_dir.filePath("out/node.dbg");
    m_prompts.OnDialog("CFileChooser", [&chosen](IModalDialog& d) {
        static_cast<CFileChooserDlg&>(d).SetPath(chosen);
        return true;
    });
    m_prompts.QueueAnswer(PromptAnswer::Yes);
    ASSERT_TRUE(Choose(view, NodeItem(m_tanks)->index(), treecmd::kImportNode));
    ASSERT_EQ(m_tanks->Groups().size(), groups + m_boiler->Groups().size());
    ASSERT_EQ(m_tanks->AllScreens().size(), screens + exported.size());
    for (size_t i = 0; i < exported.size(); ++i) {
        const CScreen* imported = m_tanks->AllScreens()[screens + i];
        EXPECT_EQ(imported->Name(), m_boiler->AllScreens()[i]->Name());
        EXPECT_EQ(FormsOf(*imported), exported[i]) << imported->Name().toStdString();
    }

    // A screen's Import puts the exported screen into that screen's group.
    chosen = m_dir.filePath("out/screen.dbg");
    CScreen* first = m_tanks->Groups()[0].screens[0].get();
    const size_t inGroup = m_tanks->Groups()[0].screens.size();
    ASSERT_TRUE(Choose(view, Tree().ItemOf(first)->index(), treecmd::kImportScreen));
    ASSERT_EQ(m_tanks->Groups()[0].screens.size(), inGroup + 1);
    const CScreen* copy = m_tanks->Groups()[0].screens.back().get();
    EXPECT_EQ(copy->Name(), burners->Name());
    EXPECT_EQ(FormsOf(*copy), FormsOf(*burners));

    // Saved and loaded again, the node keeps them.
    std::vector<QStringList> before;
    for (const CScreen* s : m_tanks->AllScreens()) before.push_back(FormsOf(*s));
    Tree().SelectNode(m_tanks);
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdSave));
    EXPECT_FALSE(m_tanks->IsModified());
    std::unique_ptr<CNode> read = ReadBase(Project("tanks.dbg"));
    ASSERT_EQ(read->AllScreens().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(FormsOf(*read->AllScreens()[i]), before[i]) << i;
    // Only the node's Import asked something: its question about groups.
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, CPrjView::kHierarchyQuestion);
}

TEST_F(ExportWindowTest, LibraryExportWritesTheLibraryOrOneObject) {
    QTreeView* view = Tree().LibraryTreeView();
    Tree().setCurrentIndex(1);
    auto* model = static_cast<QStandardItemModel*>(view->model());
    ASSERT_GE(model->rowCount(), 1);
    QStandardItem* library = model->item(0);
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("out")));
    SaveTo(m_dir.filePath("out/all.dgl"));
    ASSERT_TRUE(Choose(view, library->index(), treecmd::kLibraryExport));
    const CNode* record = m_app->Doc()->LibraryTree().Entries()[0].node.get();
    ASSERT_GE(record->Objects().size(), 2u);
    EXPECT_EQ(ReadBase(m_dir.filePath("out/all.dgl"), true)->Objects().size(),
              record->Objects().size());
    SaveTo(m_dir.filePath("out/one.dgl"));
    QStandardItem* second = library->child(1);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(Choose(view, second->index(), treecmd::kLibraryExport));
    std::unique_ptr<CNode> one = ReadBase(m_dir.filePath("out/one.dgl"), true);
    ASSERT_EQ(one->Objects().size(), 1u);
    EXPECT_EQ(one->Objects()[0]->Name(), second->text());
}

TEST_F(ExportWindowTest, WindowsCeEntryConvertsEveryNode) {
    ASSERT_TRUE(Choose(Tree().NodeTreeView(), NodeItem(m_boiler)->index(), treecmd::kExportWinCe));
    for (const char* name : {"boiler.dbgce", "tanks.dbgce"}) {
        const FileReadResult read = ReadWholeFile(Project(name), CGraphicBase::kMaxFileSize);
        ASSERT_TRUE(read.Ok()) << name;
        EXPECT_GT(read.data.size(), 40);
    }
    // The unloaded node was read for it and stays unloaded.
    EXPECT_FALSE(m_tanks->IsLoaded());
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    // The status bar names the files written.
    EXPECT_EQ(Frame().PaneText(0), "Converted for Windows CE: boiler.dbgce, tanks.dbgce");

    // A clip that is gone is left out of the file, and the window says so.
    ASSERT_TRUE(QFile::remove(QDir(m_app->Doc()->IniFolder()).filePath(plantexample::kClipFile)));
    ASSERT_TRUE(Choose(Tree().NodeTreeView(), NodeItem(m_boiler)->index(), treecmd::kExportWinCe));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_TRUE(m_prompts.ShownMessages()[0].text.contains(u"Tanks: flow.avi"))
        << m_prompts.ShownMessages()[0].text.toStdString();
}

TEST_F(ExportWindowTest, WebEntryWritesThePageThroughItsDialog) {
    SaveTo(m_dir.filePath("web/plant"));
    m_prompts.OnDialog("CWebExportDlg", [](IModalDialog& d) {
        auto& dialog = static_cast<CWebExportDlg&>(d);
        // The applet starts as large as the node.
        EXPECT_EQ(dialog.Settings().width, 800);
        WebExportSettings s = dialog.Settings();
        s.picturesFolder = "img";
        s.title = "Boiler house";
        return dialog.OnOK(s);
    });
    ASSERT_TRUE(Choose(Tree().NodeTreeView(), NodeItem(m_boiler)->index(), treecmd::kExportWeb));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    for (const char* name : {"plant.xml", "plant.htm", "img/pump.jpg", "img/on.jpg"})
        EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("web/") + name))) << name;
    QFile page(m_dir.filePath("web/plant.htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("<title>Boiler house</title>"));
    // The dialog's choices are kept for the next export.
    bool seen = false;
    m_prompts.OnDialog("CWebExportDlg", [&seen](IModalDialog& d) {
        seen = static_cast<CWebExportDlg&>(d).Settings().title == "Boiler house";
        return false;
    });
    Choose(Tree().NodeTreeView(), NodeItem(m_boiler)->index(), treecmd::kExportWeb);
    EXPECT_TRUE(seen);
}

TEST_F(ExportWindowTest, JoinWithMergesACopyOfTheExampleProject) {
    const QString copy = WriteJoinCopy();
    ASSERT_FALSE(copy.isEmpty());
    const size_t formsBefore = m_boiler->Groups()[0].screens[0]->Root().StaticChildren().size();
    const size_t tanksScreens = ReadBase(Project("tanks.dbg"))->AllScreens().size();
    m_prompts.OnDialog("CJoinProjectDlg", [copy](IModalDialog& d) {
        static_cast<CJoinProjectDlg&>(d).SetPath(copy + "/plant.cvl");
        return true;
    });
    std::vector<int> modes;
    QStringList named;
    m_prompts.OnDialog("CMergeGraphicsDlg", [&modes, &named](IModalDialog& d) {
        auto& dialog = static_cast<CMergeGraphicsDlg&>(d);
        modes.push_back(dialog.mergeMode);
        named << dialog.nodeText;
        // Boiler combines; Tanks is cancelled.
        if (modes.size() > 1) return false;
        dialog.mergeMode = 2;
        return true;
    });
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    Frame().Actions()->UpdateAll();
    QTest::keyClick(&Frame(), Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(modes, (std::vector<int>{0, 2}));
    EXPECT_EQ(Tree().MergeMode(), 2);

    // Boiler was merged, saved and unloaded; its old file is the backup.
    EXPECT_FALSE(m_boiler->IsLoaded());
    EXPECT_TRUE(QFileInfo::exists(Project("_boiler.dbg")));
    std::unique_ptr<CNode> merged = ReadBase(Project("boiler.dbg"));
    ASSERT_EQ(merged->AllScreens().size(), 5u);
    // Screens of the same name were combined; the new one follows the last
    // screen, under the node's next number.
    ASSERT_EQ(merged->Groups().size(), 2u);
    EXPECT_EQ(merged->Groups()[1].screens.back()->Name(), "Extra");
    EXPECT_EQ(merged->Groups()[1].screens.back()->Number(), 6u);
    EXPECT_EQ(merged->Groups()[0].screens[0]->Root().StaticChildren().size(), 2 * formsBefore);
    // Tanks was left as it was.
    EXPECT_EQ(ReadBase(Project("tanks.dbg"))->AllScreens().size(), tanksScreens);
    EXPECT_FALSE(QFileInfo::exists(Project("_tanks.dbg")));
    // Each dialog named its node; the end tells what became of both.
    EXPECT_EQ(named, (QStringList{"The node Boiler of the joined project goes into the node "
                                  "Boiler (boiler.dbg).",
                                  "The node Tanks of the joined project goes into the node "
                                  "Tanks (tanks.dbg)."}));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text,
              "The join merged:\n"
              "Boiler (boiler.dbg): 4 screens combined, 1 added\n"
              "Tanks (tanks.dbg): left as it was");

    // A project with no node of the same file is told so.
    ASSERT_TRUE(QFile::rename(copy + "/plant/boiler.dbg", copy + "/plant/other.dbg"));
    QFile cvl(copy + "/plant.cvl");
    ASSERT_TRUE(cvl.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cvl.write("Other project\r\nOther 1\r\n Other 0 plant other\r\n");
    cvl.close();
    QTest::keyClick(&Frame(), Qt::Key_J, Qt::ControlModifier);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 2u);
    EXPECT_EQ(m_prompts.ShownMessages()[1].text, CPrjView::kNoNodesToMerge);
}

// A node with two screens of one name: the joined screen of that name is
// combined with the first of them.
TEST_F(ExportWindowTest, AJoinedScreenIsCombinedWithTheFirstScreenOfItsName) {
    const QString copy = WriteJoinCopy();
    ASSERT_FALSE(copy.isEmpty());
    // Boiler's second screen takes the first one's name, on disk.
    std::unique_ptr<CNode> own = ReadBase(Project("boiler.dbg"));
    ASSERT_GE(own->Groups()[0].screens.size(), 2u);
    CScreen& first = *own->Groups()[0].screens[0];
    CScreen& second = *own->Groups()[0].screens[1];
    second.SetName(first.Name());
    const size_t firstForms = first.Root().StaticChildren().size();
    const size_t secondForms = second.Root().StaticChildren().size();
    ASSERT_NE(firstForms, 0u);
    {
        DocumentFileState doc;
        QFile out(Project("boiler.dbg"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(CGraphicBase::Write(*own, doc, false));
    }
    ASSERT_FALSE(m_boiler->IsModified());
    JoinWithKeys(copy, 2);
    std::unique_ptr<CNode> merged = ReadBase(Project("boiler.dbg"));
    ASSERT_GE(merged->Groups()[0].screens.size(), 2u);
    EXPECT_EQ(merged->Groups()[0].screens[0]->Root().StaticChildren().size(), 2 * firstForms);
    EXPECT_EQ(merged->Groups()[0].screens[1]->Root().StaticChildren().size(), secondForms);
}

TEST_F(ExportWindowTest, AMergedNodeWhoseSaveFailsStaysLoadedAndModified) {
    const QString copy = WriteJoinCopy();
    ASSERT_FALSE(copy.isEmpty());
    const size_t formsBefore = m_boiler->Groups()[0].screens[0]->Root().StaticChildren().size();
    const QByteArray before = ReadWholeFile(Project("boiler.dbg"), CGraphicBase::kMaxFileSize).data;
    {
        InjectedFileFault fault(FileOp::Rename, InjectedFileFault::EndsWith("/boiler.dbg"));
        JoinWithKeys(copy, 2);
        EXPECT_GT(fault.Hits(), 0);
    }
    // The failure is told, the file is as it was, and the merge is kept.
    ASSERT_FALSE(m_prompts.ShownMessages().empty());
    EXPECT_TRUE(m_prompts.ShownMessages()[0].text.contains("Boiler"))
        << m_prompts.ShownMessages()[0].text.toStdString();
    EXPECT_EQ(ReadWholeFile(Project("boiler.dbg"), CGraphicBase::kMaxFileSize).data, before);
    ASSERT_TRUE(m_boiler->IsLoaded());
    EXPECT_TRUE(m_boiler->IsModified());
    // The closing summary says the merged node is not saved.
    EXPECT_EQ(m_prompts.ShownMessages().back().text,
              "The join merged:\n"
              "Boiler (boiler.dbg): 4 screens combined, 1 added\n"
              "Boiler (boiler.dbg): not saved; the merged node stays loaded and changed\n"
              "Tanks (tanks.dbg): left as it was");
    ASSERT_EQ(m_boiler->AllScreens().size(), 5u);
    EXPECT_EQ(m_boiler->Groups()[0].screens[0]->Root().StaticChildren().size(), 2 * formsBefore);
    EXPECT_EQ(m_boiler->Groups()[1].screens.back()->Name(), "Extra");

    // The kept screens are this project's: they open and draw after the
    // join is gone, and the node's Save writes the merge.
    CScreen* first = m_boiler->Groups()[0].screens[0].get();
    Tree().SelectScreen(first);
    m_app->Router().Dispatch(CPrjView::kCmdOpen);
    ASSERT_NE(Frame().FindView(first->ViewId()), nullptr);
    Frame().FindView(first->ViewId())->repaint();
    ASSERT_TRUE(Choose(Tree().NodeTreeView(), NodeItem(m_boiler)->index(), treecmd::kSave));
    EXPECT_FALSE(m_boiler->IsModified());
    std::unique_ptr<CNode> saved = ReadBase(Project("boiler.dbg"));
    ASSERT_EQ(saved->AllScreens().size(), 5u);
    EXPECT_EQ(saved->Groups()[0].screens[0]->Root().StaticChildren().size(), 2 * formsBefore);
}

TEST_F(ExportWindowTest, CancelInTheJoinsProgressLeavesTheNodeAsItWasAndEndsTheJoin) {
    const QString copy = WriteJoinCopy();
    ASSERT_FALSE(copy.isEmpty());
    const QByteArray before = ReadWholeFile(Project("boiler.dbg"), CGraphicBase::kMaxFileSize).data;
    Tree().SetJoinProgressDelay(0);
    // The progress window's Cancel, clicked as soon as the window shows.
    bool clicked = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = Frame().findChild<QProgressDialog*>("CJoinProgress");
        if (!dialog || !dialog->isVisible()) return;
        EXPECT_TRUE(dialog->labelText().contains("Boiler")) << dialog->labelText().toStdString();
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        clicked = true;
        poll.stop();
    });
    poll.start();
    JoinWithKeys(copy, 2);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(ReadWholeFile(Project("boiler.dbg"), CGraphicBase::kMaxFileSize).data, before);
    EXPECT_FALSE(QFileInfo::exists(Project("_boiler.dbg")));
    EXPECT_FALSE(m_boiler->IsLoaded());
    EXPECT_FALSE(m_boiler->IsModified());
    // Tanks is not offered after the cancel; the window says what stayed.
    EXPECT_EQ(std::count(m_prompts.DialogsRun().begin(), m_prompts.DialogsRun().end(),
                         QStringLiteral("CMergeGraphicsDlg")),
              1);
    ASSERT_FALSE(m_prompts.ShownMessages().empty());
    EXPECT_TRUE(m_prompts.ShownMessages().back().text.contains("cancelled") &&
                m_prompts.ShownMessages().back().text.contains("Boiler"))
        << m_prompts.ShownMessages().back().text.toStdString();
    // Loaded again, the node is the one of its file.
    ASSERT_EQ(Load("Boiler"), m_boiler);
    EXPECT_EQ(m_boiler->AllScreens().size(), 4u);
}

}  // namespace

// The Tanks node's XML describes its Trends forms and its Universal trend
// control alike, each in the trend control's "TRND" element written from
// its own settings, without a message.
TEST_F(ExportWindowTest, WebEntryWritesEveryTrendAsATrendControlsElement) {
    ASSERT_EQ(Load("Tanks"), m_tanks);
    SaveTo(m_dir.filePath("web/tanks"));
    m_prompts.OnDialog("CWebExportDlg", [](IModalDialog& d) {
        auto& dialog = static_cast<CWebExportDlg&>(d);
        return dialog.OnOK(dialog.Settings());
    });
    ASSERT_TRUE(Choose(Tree().NodeTreeView(), NodeItem(m_tanks)->index(), treecmd::kExportWeb));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    QFile file(m_dir.filePath("web/tanks.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    // The analogue and the discrete trend, then the Universal trend.
    EXPECT_EQ(xml.count("<TRND "), 3) << xml.toStdString();
    EXPECT_TRUE(xml.contains("NAME=\"Tank level and boiler temperature\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("NAME=\"Level and temperature\"")) << xml.toStdString();
}
