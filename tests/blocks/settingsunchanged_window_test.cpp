// The settings dialogs a user meets first, opened in the running editor
// with the example project through the tree's context menus and the
// frame's keys, and closed with OK as they came up: the node's and the
// screens' settings, the general settings sheet, a library object's
// channel list and settings. Saving afterwards must write the same bytes,
// and the project's own files must hold what they held.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>
#include <map>

#include "editorwindow.h"
#include "project/libraries/savelibrarydlg.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "project/treerules.h"

namespace {

// Where two files part: empty when they are the same.
std::string Difference(const QByteArray& now, const QByteArray& expected) {
    if (now == expected) return {};
    qsizetype at = 0;
    while (at < now.size() && at < expected.size() && now[at] == expected[at]) ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 4);
    return "sizes " + std::to_string(now.size()) + " / " + std::to_string(expected.size()) +
           ", first difference at " + std::to_string(at) + ": " +
           now.mid(from, 16).toHex(' ').toStdString() + " where expected " +
           expected.mid(from, 16).toHex(' ').toStdString();
}

class SettingsUnchangedTest : public EditorWindowTest {
protected:
    CNode* Node(const QString& name) {
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == name) return e.node.get();
        return nullptr;
    }
    QString ProjectPath(const QString& file) {
        return m_dir.filePath(plantexample::kProjectFolder + u'/' + file);
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Activate() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Frame().activateWindow();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &Frame(); }));
    }
    void LoadNode(CNode* node) {
        ASSERT_TRUE(Tree().SelectNode(node));
        if (!node->IsLoaded()) m_app->Router().Dispatch(CPrjView::kCmdLoad);
        ASSERT_TRUE(node->IsLoaded());
    }
    // Every screen of the node open in a view: a windowed Object records
    // the size its window has.
    void OpenAll(CNode* node) {
        for (CScreen* screen : node->AllScreens()) {
            ASSERT_TRUE(Tree().SelectScreen(screen));
            ASSERT_NE(Frame().OpenSelectedScreen(), nullptr);
        }
        Activate();
    }
    void Save(CNode* node) {
        ASSERT_TRUE(Tree().SelectNode(node));
        CCommandActions& actions = *Frame().Actions();
        QAction* save = actions.Action(treecmd::kSave);
        ASSERT_NE(save, nullptr);
        actions.Update(treecmd::kSave);
        ASSERT_TRUE(save->isEnabled());
        save->trigger();
        ASSERT_FALSE(node->IsModified());
    }
    // Chooses the entry of the tree's context menu opened at the item, as
    // a click on it does; false when the entry is not there or is off.
    bool ChooseInMenu(QTreeView* view, const QModelIndex& at, CommandId id) {
        view->scrollTo(at);
        const QPoint pos = view->visualRect(at).center();
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, pos);
        QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, pos);
        QPointer<QAction> chosen;
        QTimer::singleShot(0, [&chosen, id] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && CCommandActions::IdOf(a) == id && a->isEnabled())
                    chosen = a;
            menu->close();
        });
        emit view->customContextMenuRequested(pos);
        Activate();
        if (chosen) chosen->trigger();
        return chosen != nullptr;
    }
    bool NodeMenu(CNode* node, CommandId id) {
        Tree().setCurrentIndex(0);
        if (!Tree().SelectNode(node)) return false;
        return ChooseInMenu(Tree().NodeTreeView(), Tree().NodeTreeView()->currentIndex(), id);
    }
    bool ScreenMenu(CScreen* screen, CommandId id) {
        Tree().setCurrentIndex(0);
        if (!Tree().SelectScreen(screen)) return false;
        return ChooseInMenu(Tree().NodeTreeView(), Tree().NodeTreeView()->currentIndex(), id);
    }
    // The named dialogs show for real and are closed with their OK as
    // they came up; those shown are counted.
    void OkTheDialogs(std::initializer_list<const char*> names) {
        for (const char* name : names)
            m_prompts.OnDialog(QString::fromLatin1(name), [this, name](IModalDialog& d) {
                ++m_okayed[name];
                QTimer::singleShot(0, [] {
                    QWidget* modal = QApplication::activeModalWidget();
                    if (!modal) return;
                    if (auto* box = modal->findChild<QDialogButtonBox*>();
                        box && box->button(QDialogButtonBox::Ok))
                        box->button(QDialogButtonBox::Ok)->click();
                    else if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("1")))
                        ok->click();
                });
                return d.ExecWidget(&Frame());
            });
    }
    // Ctrl+G in the frame: the general settings sheet.
    void GeneralSettings() {
        Activate();
        QTest::keyClick(&Frame(), Qt::Key_G, Qt::ControlModifier);
    }
    // The node's files and the project's own, as they are now.
    std::map<QString, QByteArray> Files(CNode* node) {
        std::map<QString, QByteArray> out;
        for (const QString& path :
             {ProjectPath(node->GraphicBaseFile()), m_app->Doc()->ProjectIniPath(),
              m_dir.filePath(plantexample::kProjectFile)})
            out[path] = Read(path);
        return out;
    }
    void ExpectSame(const std::map<QString, QByteArray>& now,
                    const std::map<QString, QByteArray>& before) {
        for (const auto& [path, bytes] : before) {
            EXPECT_FALSE(bytes.isEmpty()) << path.toStdString();
            EXPECT_EQ(Difference(now.at(path), bytes), "") << path.toStdString();
        }
    }

    std::map<std::string, int> m_okayed;
};

TEST_F(SettingsUnchangedTest, NodeScreenAndGeneralSettingsClosedWithOkLeaveTheFilesAsTheyWere) {
    OkTheDialogs({"CNodeScreenDlg", "CScreenSettingsDlg", "CSettsSheet"});
    for (const QString& name : {QStringLiteral("Boiler"), QStringLiteral("Tanks")}) {
        CNode* node = Node(name);
        ASSERT_NE(node, nullptr);
        LoadNode(node);
        OpenAll(node);
        if (HasFatalFailure()) return;
        // What the screens' settings are meant to bring into line: storing
        // the jump target marks the screen block as holding one, even for
        // none, and a screen of the node's size records that size as its own
        // (which it does not use).
        for (CScreen* screen : node->AllScreens()) {
            screen->SetJumpTarget(screen->GetJumpTarget());
            if (!screen->Root().HasOwnSize())
                screen->Root().SetObjectSize(CSize(node->Width(), node->Height()));
        }
        node->SetModified(true);
        Save(node);
        const auto before = Files(node);
        const int screens = m_okayed["CScreenSettingsDlg"];
        ASSERT_TRUE(NodeMenu(node, treecmd::kNodeSettings)) << name.toStdString();
        for (CScreen* screen : node->AllScreens())
            ASSERT_TRUE(ScreenMenu(screen, treecmd::kScreenSettings))
                << screen->Name().toStdString();
        EXPECT_EQ(m_okayed["CScreenSettingsDlg"] - screens, int(node->AllScreens().size()));
        GeneralSettings();
        EXPECT_FALSE(m_app->Doc()->IsModified()) << name.toStdString();
        Save(node);
        ExpectSame(Files(node), before);
        // Nothing asked, nothing refused.
        EXPECT_TRUE(m_prompts.ShownMessages().empty());
    }
    EXPECT_EQ(m_okayed["CNodeScreenDlg"], 2);
    EXPECT_EQ(m_okayed["CSettsSheet"], 2);
}

// Stored values the dialogs' controls cannot show as they are survive an
// unchanged OK: a screen side beyond the spins, a hot key that is no F key,
// a filter character the list lacks, a node size beyond the custom spins,
// a colour index beyond the palette, a margin with more digits than shown.
TEST_F(SettingsUnchangedTest, ValuesBeyondWhatTheDialogsShowSurviveAnUnchangedOk) {
    OkTheDialogs({"CNodeScreenDlg", "CScreenSettingsDlg", "CSettsSheet"});
    m_screen->Root().SetOwnSize(true);
    m_screen->Root().SetObjectSize(CSize(40000, 300));
    m_screen->SetHotKey(0x41);
    CScreen::AlarmReport alarms = m_screen->Alarms();
    alarms.filterChar = 'Z';
    m_screen->SetAlarms(alarms);
    m_screen->Root().SetColorIndex(false, 999, false);
    ASSERT_TRUE(ScreenMenu(m_screen, treecmd::kScreenSettings));
    EXPECT_EQ(m_okayed["CScreenSettingsDlg"], 1);
    EXPECT_EQ(m_screen->GetScreenSize(), CSize(40000, 300));
    EXPECT_EQ(m_screen->HotKey(), 0x41u);
    EXPECT_EQ(m_screen->Alarms().filterChar, 'Z');
    EXPECT_EQ(m_screen->Root().GetColorIndex(false), 999);

    m_node->SetSize(40000, 700);
    m_node->SetBackgroundColorIndex(999);
    ASSERT_TRUE(NodeMenu(m_node, treecmd::kNodeSettings));
    EXPECT_EQ(m_okayed["CNodeScreenDlg"], 1);
    EXPECT_EQ(m_node->Width(), 40000);
    EXPECT_EQ(m_node->Height(), 700);
    EXPECT_EQ(m_node->BackgroundColorIndex(), 999);

    PrintSettings& print = m_app->Doc()->Print();
    print.leftMargin = 1.234f;
    // Above the page's limit: OK limits a stored margin as a typed one.
    print.rightMargin = 5.5f;
    GeneralSettings();
    EXPECT_EQ(m_okayed["CSettsSheet"], 1);
    EXPECT_EQ(m_app->Doc()->Print().leftMargin, 1.234f);
    EXPECT_EQ(m_app->Doc()->Print().rightMargin, 4.0f);
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
}

// The Objects tab: the example library's objects with their channel list
// and their settings closed with OK, the library saved through its Save.
TEST_F(SettingsUnchangedTest, ALibraryObjectsChannelsAndSettingsClosedWithOkLeaveTheLibrary) {
    OkTheDialogs({"CObjChannelsDlg", "CScreenSettingsDlg"});
    m_prompts.OnDialog(QStringLiteral("CSaveLibraryDlg"), [](IModalDialog& d) {
        return static_cast<CSaveLibraryDlg&>(d).OnSave(QStringLiteral("pumps"));
    });
    CProjectTree& libraries = m_app->Doc()->LibraryTree();
    ASSERT_FALSE(libraries.Entries().empty());
    CNode* pumps = libraries.Entries()[0].node.get();
    QTabBar* bar = Tree().tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_EQ(Tree().currentWidget(), Tree().LibraryTreeView());
    QTreeView* view = Tree().LibraryTreeView();
    QAbstractItemModel* model = view->model();
    QModelIndex top;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex at = model->index(row, 0);
        if (libraries.Record(at.data(CPrjView::kHandleRole).value<quint64>()) == pumps) top = at;
    }
    ASSERT_TRUE(top.isValid());
    const QString file = m_dir.filePath(plantexample::kLibraryFile);
    // An object's settings give it its own size, the one it has: the
    // settings are meant to leave every object with its own size.
    for (const auto& object : pumps->Objects()) {
        const CSize size = object->GetScreenSize();
        object->Root().SetOwnSize(true);
        object->Root().SetObjectSize(size);
    }
    pumps->SetModified(true);
    // What saving writes of itself is the file before.
    ASSERT_TRUE(ChooseInMenu(view, top, treecmd::kLibrarySave));
    const QByteArray before = Read(file);
    ASSERT_FALSE(before.isEmpty());
    view->expand(top);
    int channelLists = 0;
    for (int i = 0; i < model->rowCount(top); ++i) {
        const QModelIndex object = model->index(i, 0, top);
        // Opened, as a double click on it does.
        view->scrollTo(object);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(object).center());
        Activate();
        if (ChooseInMenu(view, object, treecmd::kObjectChannels)) ++channelLists;
        ASSERT_TRUE(ChooseInMenu(view, object, treecmd::kObjectSettings));
    }
    EXPECT_GT(channelLists, 0);
    EXPECT_EQ(m_okayed["CObjChannelsDlg"], channelLists);
    EXPECT_EQ(m_okayed["CScreenSettingsDlg"], model->rowCount(top));
    ASSERT_TRUE(ChooseInMenu(view, top, treecmd::kLibrarySave));
    EXPECT_FALSE(pumps->IsModified());
    EXPECT_EQ(Difference(Read(file), before), "");
    // Only the Save's own question, for the file it writes again.
    for (const auto& m : m_prompts.ShownMessages())
        EXPECT_EQ(m.text,
                  QStringLiteral("The file with selected name already exists. Replace it?"));
}

}  // namespace
