// The settings dialogs a user meets first, opened in the running editor
// with the example project through the tree's context menus and the
// frame's keys, and closed with OK as they came up: the node's and the
// screens' settings, the general settings sheet, a library object's
// channel list and settings. Saving afterwards must write the same bytes,
// and the project's own files must hold what they held.

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <map>

#include "blocks/dynformblocks.h"
#include "blocks/freeformsblock.h"
#include "editorwindow.h"
#include "project/libraries/savelibrarydlg.h"
#include "project/mediaitem.h"
#include "project/mediaset.h"
#include "project/projectmedia.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "project/treerules.h"
#include "shell/controlleditemsdlg.h"
#include "shell/ctltable.h"
#include "shell/popupgrid.h"

namespace {

class SettingsUnchangedTest : public EditorWindowTest {
protected:
    QString ProjectPath(const QString& file) {
        return m_dir.filePath(plantexample::kProjectFolder + u'/' + file);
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
    bool NodeMenu(CNode* node, CommandId id) {
        Tree().setCurrentIndex(0);
        if (!Tree().SelectNode(node)) return false;
        return ChooseInViewMenu(Tree().NodeTreeView(), Tree().NodeTreeView()->currentIndex(), id);
    }
    bool ScreenMenu(CScreen* screen, CommandId id) {
        Tree().setCurrentIndex(0);
        if (!Tree().SelectScreen(screen)) return false;
        return ChooseInViewMenu(Tree().NodeTreeView(), Tree().NodeTreeView()->currentIndex(), id);
    }
    // The named dialogs show for real and are closed with their OK as
    // they came up; those shown are counted.
    // Before OK, the buttons named in m_press for the dialog are pressed,
    // each opening a dialog of its own.
    void OkTheDialogs(std::initializer_list<const char*> names) {
        for (const char* name : names)
            m_prompts.OnDialog(QString::fromLatin1(name), [this, name](IModalDialog& d) {
                ++m_okayed[name];
                QTimer::singleShot(0, [this, name] {
                    QPointer<QWidget> modal = QApplication::activeModalWidget();
                    if (!modal) return;
                    for (const char* press : m_press[name])
                        if (auto* b = modal->findChild<QPushButton*>(QString::fromLatin1(press)))
                            b->click();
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
    // The general settings sheet: its entry of the menu bar, or Ctrl+G in
    // the frame.
    void GeneralSettings(bool fromMenu = false) {
        Activate();
        Frame().Actions()->UpdateAll();
        if (!fromMenu) {
            QTest::keyClick(&Frame(), Qt::Key_G, Qt::ControlModifier);
            return;
        }
        QAction* entry = nullptr;
        for (QAction* top : Frame().menuBar()->actions())
            if (top->menu())
                for (QAction* a : top->menu()->actions())
                    if (CCommandActions::IdOf(a) == kCmdSettings) entry = a;
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled());
        entry->trigger();
    }
    static constexpr CommandId kCmdSettings = 3026;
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
    std::map<std::string, std::vector<const char*>> m_press;
};

TEST_F(SettingsUnchangedTest, NodeScreenAndGeneralSettingsClosedWithOkLeaveTheFilesAsTheyWere) {
    OkTheDialogs({"CNodeScreenDlg", "CScreenSettingsDlg", "CSettsSheet", "CAccessRightsDlg",
                  "CWallpaperDlg"});
    m_press["CScreenSettingsDlg"] = {"AccessRights", "Wallpaper"};
    m_press["CNodeScreenDlg"] = {"Wallpaper"};
    int ownBackgrounds = 0;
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
        SaveNode(node);
        const auto before = Files(node);
        // The application profile is written when the frame closes, not
        // by the dialogs.
        const QByteArray profile = Read(m_dir.filePath("profile.ini"));
        const int screens = m_okayed["CScreenSettingsDlg"];
        for (CScreen* screen : node->AllScreens())
            if (!screen->Root().UsesNodeBackground()) ++ownBackgrounds;
        ASSERT_TRUE(NodeMenu(node, treecmd::kNodeSettings)) << name.toStdString();
        for (CScreen* screen : node->AllScreens())
            ASSERT_TRUE(ScreenMenu(screen, treecmd::kScreenSettings))
                << screen->Name().toStdString();
        EXPECT_EQ(m_okayed["CScreenSettingsDlg"] - screens, int(node->AllScreens().size()));
        GeneralSettings(name == QStringLiteral("Boiler"));
        EXPECT_FALSE(m_app->Doc()->IsModified()) << name.toStdString();
        SaveNode(node);
        ExpectSame(Files(node), before);
        EXPECT_TRUE(Read(m_dir.filePath("profile.ini")) == profile);
        // Nothing asked, nothing refused.
        EXPECT_TRUE(m_prompts.ShownMessages().empty());
    }
    EXPECT_EQ(m_okayed["CNodeScreenDlg"], 2);
    EXPECT_EQ(m_okayed["CSettsSheet"], 2);
    EXPECT_EQ(m_okayed["CAccessRightsDlg"], m_okayed["CScreenSettingsDlg"]);
    // A screen's picture button is off while it takes the node's background.
    EXPECT_EQ(m_okayed["CWallpaperDlg"], 2 + ownBackgrounds);
}

// The free forms of the Tanks node's gauges, each with its forms picked
// again in the Controlled items window and closed with its OK, the block
// closed with OK; and every row of the form table clicked, double-clicked
// and right-clicked (its binding list closed): the graphic base is saved as
// it was.
TEST_F(SettingsUnchangedTest, ControlledItemsAndTheFormTableClosedUnchangedLeaveTheGraphicBase) {
    CNode* tanks = Node(QStringLiteral("Tanks"));
    ASSERT_NE(tanks, nullptr);
    LoadNode(tanks);
    OpenAll(tanks);
    if (HasFatalFailure()) return;
    SaveNode(tanks);
    const auto before = Files(tanks);
    CScreen* gauges = nullptr;
    for (CScreen* screen : tanks->AllScreens())
        if (screen->Name() == QStringLiteral("Gauges")) gauges = screen;
    ASSERT_NE(gauges, nullptr);
    ASSERT_TRUE(Tree().SelectScreen(gauges));
    m_view = Frame().OpenSelectedScreen();
    ASSERT_NE(m_view, nullptr);
    Activate();

    CFreeFormsBlock& block = m_bar->DynFormBlocks().FreeForms();
    int picked = 0;
    for (uint16_t variant : {kVariantOpenClose, uint16_t(kVariantOpenClose + 1)}) {
        ChooseVariant(kToolFreeForms, variant);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitFor([&] { return block.HasControls(); }));
        auto* rows = block.findChild<QTreeWidget*>(QStringLiteral("2149"));
        ASSERT_NE(rows, nullptr);
        for (int row = 0; row < rows->topLevelItemCount(); ++row) {
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                              rows->visualItemRect(rows->topLevelItem(row)).center());
            // "Form Set" of the block's menu, as the user chooses it.
            if (!ChooseFromButtonMenu(
                    block.findChild<QPushButton*>(QString::number(CFreeFormsBlock::kMenu)),
                    QStringLiteral("Form Set")))
                continue;
            CControlledItemsDlg& pick = m_view->ControlledItems();
            ASSERT_TRUE(pick.IsPicking());
            ASSERT_NE(pick.Window(), nullptr);
            EXPECT_FALSE(pick.Chosen().empty());
            pick.Window()->findChild<QPushButton*>(QStringLiteral("ok"))->click();
            EXPECT_FALSE(pick.IsPicking());
            ++picked;
        }
        auto* ok = block.findChild<QPushButton*>(QString::number(CFreeFormsBlock::kOk));
        ASSERT_NE(ok, nullptr);
        ASSERT_TRUE(WaitFor([&] { return ok->isEnabled(); }));
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !block.HasControls(); }));
    }
    EXPECT_EQ(picked, 2);

    // The form table, dragged open, on each screen in turn.
    CCtlTable* table = Frame().FormTable();
    ASSERT_NE(table, nullptr);
    auto* splitter = qobject_cast<QSplitter*>(table->parentWidget());
    ASSERT_NE(splitter, nullptr);
    splitter->setSizes({200, 600});
    m_prompts.OnDialog(QStringLiteral("CBindingListDlg"), [this](IModalDialog& d) {
        QTimer::singleShot(0, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                if (auto* box = modal->findChild<QDialogButtonBox*>())
                    if (QPushButton* close = box->button(QDialogButtonBox::Close)) close->click();
        });
        return d.ExecWidget(&Frame());
    });
    int clicked = 0;
    for (CScreen* screen : tanks->AllScreens()) {
        ASSERT_TRUE(Tree().SelectScreen(screen));
        m_view = Frame().OpenSelectedScreen();
        ASSERT_NE(m_view, nullptr);
        Activate();
        QTableView& list = *table->List();
        CFormRowModel& model = table->Model();
        for (int tab = 0; tab < table->Tabs()->count(); ++tab) {
            QTest::mouseClick(table->Tabs(), Qt::LeftButton, {},
                              table->Tabs()->tabRect(tab).center());
            for (int row = 0; row < model.RowCount(); ++row) {
                list.scrollTo(model.index(row, 0));
                const QPoint at =
                    list.visualRect(model.index(row, CFormRowModel::kColItem)).center();
                QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
                QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                        list.viewport()->mapToGlobal(at));
                QApplication::sendEvent(list.viewport(), &event);
                Activate();
                ++clicked;
            }
        }
    }
    EXPECT_GT(clicked, 0);
    SaveNode(tanks);
    ExpectSame(Files(tanks), before);
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
}

// Stored values the dialogs' controls cannot show as they are survive an
// unchanged OK: a screen side beyond the spins, a hot key that is no F key,
// a filter character the list lacks, a node size beyond the custom spins,
// a colour index beyond the palette, a margin with more digits than shown.
TEST_F(SettingsUnchangedTest, ValuesBeyondWhatTheDialogsShowSurviveAnUnchangedOk) {
    OkTheDialogs({"CNodeScreenDlg", "CScreenSettingsDlg", "CSettsSheet", "CWallpaperDlg"});
    m_press["CScreenSettingsDlg"] = {"Wallpaper"};
    // A wallpaper named in another case than its file: the picker shows
    // it chosen, and OK leaves its name as stored.
    QString picture;
    for (const auto& group : m_app->Doc()->Media().Bitmaps().Groups())
        if (!group->IsLibrary() && !group->Items().empty() && picture.isEmpty())
            picture = group->Items()[0]->Name();
    ASSERT_FALSE(picture.isEmpty());
    picture = picture == picture.toUpper() ? picture.toLower() : picture.toUpper();
    m_screen->Root().SetBackground(ObjectBackground{picture, 0});
    m_screen->Root().SetUsesNodeBackground(false);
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
    EXPECT_EQ(m_okayed["CWallpaperDlg"], 1);
    ASSERT_TRUE(m_screen->Root().Background());
    EXPECT_EQ(m_screen->Root().Background()->name, picture);

    m_node->SetSize(40000, 700);
    m_node->SetBackgroundColorIndex(999);
    // The caption box stands for the caption bits alone: OK is meant to
    // leave the style at the caption or at nothing.
    m_node->SetWindowStyle(0x00C80000);
    ASSERT_TRUE(NodeMenu(m_node, treecmd::kNodeSettings));
    EXPECT_EQ(m_okayed["CNodeScreenDlg"], 1);
    EXPECT_EQ(m_node->Width(), 40000);
    EXPECT_EQ(m_node->Height(), 700);
    EXPECT_EQ(m_node->BackgroundColorIndex(), 999);
    EXPECT_EQ(m_node->WindowStyle(), 0x00C00000u);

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
    // A side beyond the dialog's spins is kept too.
    ASSERT_FALSE(pumps->Objects().empty());
    pumps->Objects()[0]->Root().SetObjectSize(CSize(40000, 50));
    pumps->SetModified(true);
    // What saving writes of itself is the file before.
    ASSERT_TRUE(ChooseInViewMenu(view, top, treecmd::kLibrarySave));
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
        if (ChooseInViewMenu(view, object, treecmd::kObjectChannels)) ++channelLists;
        ASSERT_TRUE(ChooseInViewMenu(view, object, treecmd::kObjectSettings));
    }
    EXPECT_GT(channelLists, 0);
    EXPECT_EQ(m_okayed["CObjChannelsDlg"], channelLists);
    EXPECT_EQ(m_okayed["CScreenSettingsDlg"], model->rowCount(top));
    ASSERT_TRUE(ChooseInViewMenu(view, top, treecmd::kLibrarySave));
    EXPECT_FALSE(pumps->IsModified());
    EXPECT_EQ(Difference(Read(file), before), "");
    // Only the Save's own question, for the file it writes again.
    for (const auto& m : m_prompts.ShownMessages())
        EXPECT_EQ(m.text,
                  QStringLiteral("The file with selected name already exists. Replace it?"));
}

}  // namespace
