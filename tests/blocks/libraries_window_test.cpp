// Object libraries in the running editor, the way the user goes: a new
// library made from the library tree's menu, an Object of a node screen
// added to it through "Compare to Library", saved, unloaded, loaded again,
// its object opened in its own view and edited, and the Object on the node
// screen rebuilt from the edited pattern; the preview's OK opens the
// chosen object; new objects and blocks and their settings.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTreeView>
#include <QTreeWidget>

#include "blocks/filepickers.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/objdlgs.h"
#include "blocks/objselblock.h"
#include "blocks/resourcesourcesdlg.h"
#include "editorwindow.h"
#include "items/rectitem.h"
#include "project/libraries/libpreview.h"
#include "project/libraries/resdlldlg.h"
#include "project/libraries/reslibraryeditor.h"
#include "project/libraries/savelibrarydlg.h"
#include "project/mediaitem.h"
#include "project/screensettingsdlg.h"
#include "project/settingsdlg.h"
#include "project/treerules.h"
#include "shell/objchandlgs.h"
#include "tests/common/filefaults.h"

namespace {

// Fixture for the library tree. The tests act through its context menu, its label editor and its
// keys, and check the result in the document's library tree and in the files of the project's ini
// folder. The helpers look items up by the library or object they stand for, so a test keeps CNode
// and CScreen pointers and asks IndexOf for a fresh index after each change of the tree.
class LibraryWindowTest : public EditorWindowTest {
protected:
    CProjectTree& Libraries() { return m_app->Doc()->LibraryTree(); }
    QTreeView* LibraryView() { return Tree().LibraryTreeView(); }
    // An empty name gives the ini folder itself, which the tests use to list what is left in it.
    QString IniPath(const QString& file) {
        return m_dir.filePath(plantexample::kProjectFolder + QStringLiteral("/ini/") + file);
    }

    // Clicks the second tab like a user and fails with the state of the tree if the page did not
    // change. The tabs do not switch while a form is selected on the screen, so callers press
    // Escape first.
    void ShowLibraryTab() {
        QTabBar* bar = Tree().tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        ASSERT_EQ(Tree().currentWidget(), LibraryView())
            << Tree().currentIndex() << " " << bar->count() << " " << bar->isVisible() << " "
            << (QApplication::activeModalWidget() != nullptr) << " " << Tree().IsTreeBorrowed();
    }
    // Finds the row of a library, or of one of its objects when one is given. A library is matched
    // through the handle its row carries, an object by the pointer stored in its row. The result
    // is an invalid index when nothing matches, and ChooseInMenu takes that for the empty space of
    // the tree.
    QModelIndex IndexOf(const CNode* library, const CScreen* object = nullptr) {
        QAbstractItemModel* model = LibraryView()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex top = model->index(row, 0);
            if (Libraries().Record(top.data(CPrjView::kHandleRole).value<quint64>()) != library)
                continue;
            if (!object) return top;
            for (int i = 0; i < model->rowCount(top); ++i) {
                const QModelIndex child = model->index(i, 0, top);
                if (child.data(CPrjView::kScreenRole).value<quintptr>() == quintptr(object))
                    return child;
            }
        }
        return {};
    }
    // The parent is expanded and the row scrolled into sight before its rectangle is read, because
    // a hidden row has none to click on. For a library the parent index is invalid and expand does
    // nothing.
    void ClickItem(const QModelIndex& index) {
        LibraryView()->expand(index.parent());
        LibraryView()->scrollTo(index);
        QTest::mouseClick(LibraryView()->viewport(), Qt::LeftButton, {},
                          LibraryView()->visualRect(index).center());
    }
    // Chooses the entry of the library tree's context menu opened at the
    // item (on empty space without one), as a click on it does. False when
    // the entry is not there or is off.
    bool ChooseInMenu(const QModelIndex& at, CommandId id) {
        return ChooseInViewMenu(LibraryView(), at, id);
    }
    // Types into the open label editor and ends the edit with Enter.
    void Rename(const QString& text) {
        // The editor may open a little after the command, so a visible line edit in the tree's
        // viewport is waited for. The last wait lets callers rely on the new name as soon as
        // Rename returns.
        QLineEdit* editor = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            for (QLineEdit* e : LibraryView()->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible()) editor = e;
            return editor != nullptr;
        }));
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return !Tree().IsEditingLabel(); }));
    }
    // In the open "Save library": the name its field shows as the dialog
    // comes up, then the text typed over it (none: left as shown) and Enter.
    static void TypeNameAndEnter(QWidget* modal, QString* shown, const QString& typed) {
        // A missing field closes the dialog before returning, as the handler's ExecWidget would
        // otherwise go on waiting. The caller gets the name shown through the pointer, since the
        // dialog is gone when the test checks it.
        auto* edit = modal->findChild<QLineEdit*>(QString::number(CSaveLibraryDlg::kFileName));
        if (!edit) {
            ADD_FAILURE() << "no file name field";
            modal->close();
            return;
        }
        // The list takes the keys as the dialog comes up.
        EXPECT_TRUE(WaitFor([&] { return modal->isAncestorOf(QApplication::focusWidget()); }));
        *shown = edit->text();
        if (!typed.isEmpty()) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, typed);
        }
        // Enter goes to whatever has the focus, as from a keyboard: the field when text was typed,
        // otherwise the widget that took the focus when the dialog came up.
        QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Return);
    }
    // The first Object of kind object on the node screen.
    CObjectCtl* ScreenObject() {
        // Other kinds of CObjectCtl among the dynamic forms are passed over. Gives nullptr when
        // the screen has no Object.
        for (const auto& f : m_screen->Root().DynamicChildren())
            if (auto* o = dynamic_cast<CObjectCtl*>(f.get());
                o && o->ObjectKind() == CObjectCtl::kObject)
                return o;
        return nullptr;
    }
    // A click on the Object's middle in the node screen's view selects it.
    void SelectScreenObject() {
        CObjectCtl* object = ScreenObject();
        ASSERT_NE(object, nullptr);
        // The Object's lower left corner is at the screen's bottom.
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
        // Mapped after the scrolling, since the client rectangle depends on the scroll position.
        // The click falls on the Object's left edge at half its height.
        const QRect r = m_view->Mapping().ScreenToClient(object->ItemRect());
        Click(QPoint(r.left(), r.center().y()));
        // Waits for the property bar as well as for the selection, because the callers go on to
        // press a button in the bar's Object block.
        ASSERT_TRUE(WaitFor([&] {
            return m_view->Selection().Items().size() == 1 &&
                   m_view->Selection().Items().front() == object && m_bar->ApplyButton();
        })) << m_view->Selection().Items().size()
            << " apply " << (m_bar->ApplyButton() != nullptr) << " active "
            << (Frame().ActiveView() == m_view) << " tool " << Frame().CurrentTool() << " statics "
            << m_screen->Root().StaticChildren().size();
    }
    CObjSelBlock& ObjectBlock() { return m_bar->MediaObjectBlocks().ObjectBlock(); }
    // The dialog offers the libraries in its own order, so the row is found by name. Gives -1 when
    // the library is not offered.
    int LibraryRow(const std::vector<CCompareErrorDlg::Library>& offered, const QString& name) {
        for (size_t i = 0; i < offered.size(); ++i)
            if (offered[i].name == name) return int(i);
        return -1;
    }
};

// Takes one library through its whole life, with the Object of the node screen as the thread. It
// is copied into the library as a pattern, the library is saved, unloaded and loaded, the pattern
// gets a rectangle, and the Object on the screen is rebuilt from it. The number of static forms
// shows each step: instanceForms at first, one more after the edit.
TEST_F(LibraryWindowTest, ANewLibraryGetsAScreenObjectIsSavedLoadedEditedAndUpdatesTheScreen) {
    // New, from the menu on the library tree's empty space, named in place.
    ShowLibraryTab();
    ASSERT_TRUE(ChooseInMenu({}, treecmd::kLibraryNew));
    Rename(QStringLiteral("Valves"));
    // The example project brings one library, so the new one is the second entry. The tests below
    // count on the same order.
    ASSERT_EQ(Libraries().Entries().size(), 2u);
    CNode* valves = Libraries().Entries()[1].node.get();
    EXPECT_EQ(valves->Name(), QStringLiteral("Valves"));
    // A new library starts with the width and palette of the node, so that forms taken from the
    // node's screens keep their look.
    EXPECT_EQ(valves->Width(), m_node->Width());
    EXPECT_EQ(valves->Palette(), m_node->Palette());
    EXPECT_TRUE(m_app->Doc()->IsModified());

    // The Object of the node screen goes into it under "Compare to Library".
    Tree().setCurrentIndex(0);
    SelectScreenObject();
    const size_t instanceForms = ScreenObject()->StaticChildren().size();
    // Registered before the compare dialog's handler is ever run, because adding to the library
    // asks for the new object's name from inside that dialog.
    m_prompts.OnDialog(QStringLiteral("CNameDlg"), [](IModalDialog& d) {
        return static_cast<CNameDlg&>(d).OnOK(QStringLiteral("Tank"));
    });
    m_prompts.OnDialog(QStringLiteral("CCompareErrorDlg"), [this](IModalDialog& d) {
        auto& dialog = static_cast<CCompareErrorDlg&>(d);
        dialog.OnAddToLibrary(LibraryRow(dialog.libraries, QStringLiteral("Valves")));
        // The pattern is already in the library at this point. Returning false closes the dialog
        // without rebuilding the Object on the screen.
        return false;
    });
    QTest::mouseClick(ObjectBlock().Button(CObjSelBlock::kCompare), Qt::LeftButton);
    ASSERT_EQ(valves->Objects().size(), 1u);
    CScreen* tank = valves->Objects()[0].get();
    EXPECT_EQ(tank->Name(), QStringLiteral("Tank"));
    EXPECT_EQ(tank->Root().StaticChildren().size(), instanceForms);
    EXPECT_TRUE(valves->IsModified());

    // Saved under a name typed in "Save library"; ".dgl" is added. The
    // tabs switch once the selection is left.
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Escape);
    ShowLibraryTab();
    m_prompts.OnDialog(QStringLiteral("CSaveLibraryDlg"), [](IModalDialog& d) {
        // The dialog's own OnSave is called without showing a widget. The name goes in without an
        // extension and comes out as "valves.dgl" below.
        return static_cast<CSaveLibraryDlg&>(d).OnSave(QStringLiteral("valves"));
    });
    ASSERT_TRUE(ChooseInMenu(IndexOf(valves), treecmd::kLibrarySave));
    EXPECT_EQ(valves->GraphicBaseFile(), QStringLiteral("valves.dgl"));
    EXPECT_FALSE(valves->IsModified());
    ASSERT_TRUE(QFile::exists(IniPath(QStringLiteral("valves.dgl"))));

    // Delete unloads the selected library, Insert loads one.
    ClickItem(IndexOf(valves));
    QTest::keyClick(LibraryView(), Qt::Key_Delete);
    // The library object goes with its entry, so valves and tank point to nothing from here until
    // they are taken anew after the load.
    ASSERT_EQ(Libraries().Entries().size(), 1u);
    m_prompts.OnDialog(QStringLiteral("CFileChooser"), [this](IModalDialog& d) {
        static_cast<CFileChooserDlg&>(d).SetPath(IniPath(QStringLiteral("valves.dgl")));
        return true;
    });
    QTest::keyClick(LibraryView(), Qt::Key_Insert);
    ASSERT_EQ(Libraries().Entries().size(), 2u);
    valves = Libraries().Entries()[1].node.get();
    ASSERT_EQ(valves->Objects().size(), 1u);
    tank = valves->Objects()[0].get();
    EXPECT_EQ(tank->Name(), QStringLiteral("Tank"));
    // The pattern knows the file it came from. The rebuilt Object on the screen is checked for the
    // same name at the end.
    EXPECT_EQ(tank->Root().LibraryFileName(), QStringLiteral("valves.dgl"));

    // The object opens in its own view by a double click and gets a
    // rectangle there.
    const QModelIndex tankIndex = IndexOf(valves, tank);
    ClickItem(tankIndex);
    QTest::mouseDClick(LibraryView()->viewport(), Qt::LeftButton, {},
                       LibraryView()->visualRect(tankIndex).center());
    CSvView* objectView = nullptr;
    // The condition assigns and tests at once, so objectView is set when the wait succeeds. The
    // view is found by the id the object receives when it opens.
    ASSERT_TRUE(WaitFor([&] { return (objectView = Frame().FindView(tank->ViewId())); }));
    CSvView* screenView = m_view;
    // The drawing helpers act on m_view, so it points to the object's view while the rectangle is
    // drawn. It is put back afterwards, since SelectScreenObject needs the node screen's view.
    m_view = objectView;
    ClickTool(kToolRectangle);
    Drag(QPoint(300, 100), QPoint(360, 140));
    // Escape goes back to the selection tool.
    Activate();
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Escape);
    m_view = screenView;
    ASSERT_EQ(tank->Root().StaticChildren().size(), instanceForms + 1);
    EXPECT_NE(dynamic_cast<CRectItem*>(tank->Root().StaticChildren().back().get()), nullptr);
    EXPECT_TRUE(valves->IsModified());

    // Back on the node screen the Object is rebuilt from the edited
    // pattern once the user finds its library.
    Tree().setCurrentIndex(0);
    // The view sits directly in its MDI window. That window is activated through the area, as a
    // click on it would do, so that the property bar follows the node screen again.
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(screenView->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->mdiArea()->setActiveSubWindow(sub);
    SelectScreenObject();
    EXPECT_EQ(ScreenObject()->PatternName(), QStringLiteral("Tank"));
    // The name is copied for the handler, which picks the library by it among those offered.
    const QString name = valves->Name();
    m_prompts.OnDialog(QStringLiteral("CCompareErrorDlg"), [this, name](IModalDialog& d) {
        auto& dialog = static_cast<CCompareErrorDlg&>(d);
        return dialog.OnFind(LibraryRow(dialog.libraries, name));
    });
    // The links dialog is answered with Cancel, and the update still has to report success below.
    m_prompts.OnDialog(QStringLiteral("CLinksDlg"), [](IModalDialog&) { return false; });
    QTest::mouseClick(ObjectBlock().Button(CObjSelBlock::kCompare), Qt::LeftButton);
    ASSERT_FALSE(m_prompts.ShownMessages().empty());
    EXPECT_EQ(m_prompts.ShownMessages().back().text, QStringLiteral("Object updated successfully"));
    // Looked up again after the rebuild instead of relying on the pointer from before.
    CObjectCtl* updated = ScreenObject();
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->LibraryFileName(), QStringLiteral("valves.dgl"));
    ASSERT_EQ(updated->StaticChildren().size(), instanceForms + 1);
    EXPECT_NE(dynamic_cast<CRectItem*>(updated->StaticChildren().back().get()), nullptr);

    // These changes are not meant to be kept. Clearing the flags leaves no unsaved work behind
    // when the fixture shuts the editor down.
    valves->SetModified(false);
    m_node->SetModified(false);
    m_app->Doc()->SetModified(false);
}

// Saves the same library three times: as new under the proposed name, under the name of another
// library, and over its own file. Only the last two ask, with different default buttons, and the
// other library's file must come through byte for byte.
TEST_F(LibraryWindowTest, SaveLibraryKeepsTheProposedNameAndEnterReplacesNoOtherLibrary) {
    QFile original(IniPath(QStringLiteral("pumps.dgl")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The content from before is kept, so that the check after the refused save does not depend on
    // file times or sizes.
    const QByteArray pumps = original.readAll();
    original.close();
    ShowLibraryTab();
    ASSERT_TRUE(ChooseInMenu({}, treecmd::kLibraryNew));
    Rename(QStringLiteral("covlib"));
    ASSERT_EQ(Libraries().Entries().size(), 2u);
    CNode* covlib = Libraries().Entries()[1].node.get();

    // Enter takes the name shown, the new library's own.
    QTimer timer, cancelTimer, againTimer;
    QString shown;
    // Empty for the first save, which makes TypeNameAndEnter leave the proposed name alone. The
    // handler holds a reference, so it sees whatever is set before the dialog opens.
    QString typed;
    m_prompts.OnDialog(QStringLiteral("CSaveLibraryDlg"), [&](IModalDialog& d) {
        WhenModal(timer, [&](QWidget* modal) { TypeNameAndEnter(modal, &shown, typed); });
        return d.ExecWidget(&Frame());
    });
    ASSERT_TRUE(ChooseInMenu(IndexOf(covlib), treecmd::kLibrarySave));
    // A library that was never saved proposes its bare name. After the first save the field shows
    // the file's name with the extension, as checked further down.
    EXPECT_EQ(shown, QStringLiteral("covlib"));
    EXPECT_EQ(covlib->GraphicBaseFile(), QStringLiteral("covlib.dgl"));
    EXPECT_TRUE(QFile::exists(IniPath(QStringLiteral("covlib.dgl"))));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());

    // The name of another library asks, and Enter there answers Cancel; a
    // save over the library's own file asks as usual.
    typed = QStringLiteral("pumps");
    // Queued before the menu is used, as the question comes up while the dialog is still running.
    m_prompts.QueueAnswer(PromptAnswer::Cancel);
    // Cancel keeps the dialog open: its own Cancel ends it.
    QTimer askTimer;
    m_prompts.OnDialog(QStringLiteral("CSaveLibraryDlg"), [&](IModalDialog& d) {
        WhenModal(askTimer, [&](QWidget* modal) {
            // Returns once the question has been answered. The dialog is then still open, so a
            // second watch with its own timer presses its Cancel button, without which ExecWidget
            // would not return.
            TypeNameAndEnter(modal, &shown, typed);
            WhenModal(cancelTimer,
                      [](QWidget* still) { ClickButton(still, QDialogButtonBox::Cancel); });
        });
        return d.ExecWidget(&Frame());
    });
    ASSERT_TRUE(ChooseInMenu(IndexOf(covlib), treecmd::kLibrarySave));
    EXPECT_EQ(shown, QStringLiteral("covlib.dgl"));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    // For another library's file Cancel is the default button, so a user who just presses Enter
    // cannot replace it.
    EXPECT_EQ(m_prompts.ShownMessages()[0].buttons, PromptButtons::OkCancelDefaultCancel);
    EXPECT_EQ(covlib->GraphicBaseFile(), QStringLiteral("covlib.dgl"));
    original.open(QIODevice::ReadOnly);
    EXPECT_EQ(original.readAll(), pumps);
    original.close();

    // Back to the empty text, so that the third save takes the library's own file name as shown.
    typed.clear();
    m_prompts.OnDialog(QStringLiteral("CSaveLibraryDlg"), [&](IModalDialog& d) {
        WhenModal(againTimer, [&](QWidget* modal) { TypeNameAndEnter(modal, &shown, typed); });
        return d.ExecWidget(&Frame());
    });
    ASSERT_TRUE(ChooseInMenu(IndexOf(covlib), treecmd::kLibrarySave));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 2u);
    // Saving over its own file asks with OK as the default, unlike the question about another
    // library's file.
    EXPECT_EQ(m_prompts.ShownMessages()[1].buttons, PromptButtons::OkCancel);
}

// The pixels of the view inside the rectangle that differ from its
// upper left one.
int DrawnPixels(const QImage& image, const QRect& r) {
    // The upper left pixel serves as the background, so the caller has to pass a rectangle whose
    // corner is bare. Points outside the image count as not drawn. QRect's right and bottom are
    // inclusive, hence the comparisons with <=.
    int drawn = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            drawn += image.valid(x, y) && image.pixel(x, y) != image.pixel(r.topLeft());
    return drawn;
}

// Checks the way from a pattern drawn by hand to an Object on a node screen by counting pixels:
// once after placing it and once after the node was saved, unloaded and loaded. The two counts
// must be equal.
TEST_F(LibraryWindowTest,
       AnObjectDrawnInANewLibraryIsPlacedWithItsFormsAndKeepsThemSavedAndLoaded) {
    // A new library, a new object in it, an ellipse drawn in its view.
    ShowLibraryTab();
    ASSERT_TRUE(ChooseInMenu({}, treecmd::kLibraryNew));
    Rename(QStringLiteral("Shapes"));
    ASSERT_EQ(Libraries().Entries().size(), 2u);
    CNode* shapes = Libraries().Entries()[1].node.get();
    // The question for the new object's channels is cancelled. The object stays in the library all
    // the same.
    m_prompts.OnDialog(QStringLiteral("CObjChannelsDlg"), [](IModalDialog&) { return false; });
    ASSERT_TRUE(ChooseInMenu(IndexOf(shapes), treecmd::kNewObject));
    Rename(QStringLiteral("Disc"));
    ASSERT_EQ(shapes->Objects().size(), 1u);
    CScreen* disc = shapes->Objects()[0].get();
    const QModelIndex discIndex = IndexOf(shapes, disc);
    ClickItem(discIndex);
    QTest::mouseDClick(LibraryView()->viewport(), Qt::LeftButton, {},
                       LibraryView()->visualRect(discIndex).center());
    CSvView* objectView = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (objectView = Frame().FindView(disc->ViewId())); }));
    CSvView* screenView = m_view;
    m_view = objectView;
    ClickTool(kToolEllipse);
    Drag(QPoint(200, 100), QPoint(260, 150));
    Activate();
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Escape);
    // Back to the node screen's view before the Object is placed, since Click and LastDynamic are
    // meant for the node screen there.
    m_view = screenView;
    ASSERT_EQ(disc->Root().StaticChildren().size(), 1u);

    ShowLibraryTab();
    m_prompts.OnDialog(QStringLiteral("CSaveLibraryDlg"), [](IModalDialog& d) {
        return static_cast<CSaveLibraryDlg&>(d).OnSave(QStringLiteral("shapes"));
    });
    ASSERT_TRUE(ChooseInMenu(IndexOf(shapes), treecmd::kLibrarySave));
    ASSERT_FALSE(shapes->IsModified());

    // Chosen in the tree, placed with the Object tool on the node screen.
    ClickItem(IndexOf(shapes, disc));
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(screenView->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->mdiArea()->setActiveSubWindow(sub);
    // Taken before the tool is used, so the wait below can tell when the Object has arrived.
    const size_t before = m_screen->Root().DynamicChildren().size();
    ClickTool(kToolObject);
    // On an empty spot of the screen.
    Click(QPoint(640, 500));
    ASSERT_TRUE(WaitFor([&] { return m_screen->Root().DynamicChildren().size() == before + 1; }));
    auto* placed = dynamic_cast<CObjectCtl*>(LastDynamic());
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->PatternName(), QStringLiteral("Disc"));
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Escape);
    // The ellipse shows inside the Object's rectangle, which hugs it.
    const QRect at = m_view->Mapping().ScreenToClient(placed->ItemRect()).normalized();
    // The click sets the Object's lower left corner. The rectangle is normalized first, so that
    // bottomLeft is the corner seen on the screen.
    EXPECT_EQ(at.bottomLeft(), QPoint(640, 500));
    // Two pixels less on each side keep the Object's edge out of the count. The corner of what
    // remains lies outside the ellipse and so shows the background that DrawnPixels compares with.
    const QRect inside = at.adjusted(2, 2, -2, -2);
    const int drawn = DrawnPixels(m_view->viewport()->grab().toImage(), inside);
    EXPECT_GT(drawn, 100);

    // Saved with the node and loaded again, it draws the same.
    const CRect rect = placed->ItemRect();
    // The three commands follow each other on this one selection. Unloading ends the old screen,
    // so m_screen is taken from the node again before LastDynamic is used.
    Tree().SelectNode(m_node);
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdSave));
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdUnload));
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdLoad));
    m_screen = m_node->Groups()[0].screens[0].get();
    auto* read = dynamic_cast<CObjectCtl*>(LastDynamic());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ItemRect(), rect);
    Tree().setCurrentIndex(0);
    Tree().SelectScreen(m_screen);
    // The old view showed the unloaded screen, so a new one is opened. Its pending events are then
    // handled so that it is laid out and painted before the grab.
    m_view = Frame().OpenSelectedScreen();
    ASSERT_NE(m_view, nullptr);
    QCoreApplication::processEvents();
    // Mapped anew, as the fresh view may be scrolled differently. Only the number of drawn pixels
    // has to agree, not their place in the window.
    const QRect again = m_view->Mapping().ScreenToClient(read->ItemRect()).normalized();
    EXPECT_EQ(DrawnPixels(m_view->viewport()->grab().toImage(), again.adjusted(2, 2, -2, -2)),
              drawn);
    shapes->SetModified(false);
}

// The forms of an object, in order: kind, place and colours.
QStringList FormsOf(const CScreen& object) {
    // Turns each form into one line of text, static forms first and then dynamic ones. A form from
    // 100,80 to 150,130 with colours 5 and 0 gives its class name followed by "100,80,150,130
    // 5/0". Text can be compared after an unload, when the forms themselves are gone.
    QStringList out;
    for (const CObjectCtl::ChildList* list :
         {&object.Root().StaticChildren(), &object.Root().DynamicChildren()})
        for (const auto& f : *list) {
            const CRect& r = f->ItemRect();
            out << QStringLiteral("%1 %2,%3,%4,%5 %6/%7")
                       .arg(QString::fromLatin1(f->GetRuntimeClass()))
                       .arg(r.left)
                       .arg(r.top)
                       .arg(r.right)
                       .arg(r.bottom)
                       .arg(f->GetColorIndex(true))
                       .arg(f->GetColorIndex(false));
        }
    return out;
}

// Compares a library with itself in two ways: the forms as text before and after loading, and the
// file's bytes from two saves. The second save starts from what was loaded, so anything lost or
// reordered on the way would change the bytes.
TEST_F(LibraryWindowTest, ALibrarySavedUnloadedAndLoadedKeepsItsObjectsAndWritesTheSameFile) {
    ShowLibraryTab();
    ASSERT_TRUE(ChooseInMenu({}, treecmd::kLibraryNew));
    Rename(QStringLiteral("Forms"));
    ASSERT_EQ(Libraries().Entries().size(), 2u);
    CNode* forms = Libraries().Entries()[1].node.get();
    m_prompts.OnDialog(QStringLiteral("CObjChannelsDlg"), [](IModalDialog&) { return false; });
    // Two objects, each with forms drawn in its own view.
    const std::vector<std::pair<QString, std::vector<CommandId>>> made = {
        {QStringLiteral("Box"), {kToolRectangle, kToolEllipse}},
        {QStringLiteral("Ring"), {kToolEllipse}},
    };
    CSvView* screenView = m_view;
    for (const auto& [name, tools] : made) {
        // Needed in each pass, since drawing the object before it left the user in that object's
        // view.
        ShowLibraryTab();
        ASSERT_TRUE(ChooseInMenu(IndexOf(forms), treecmd::kNewObject));
        Rename(name);
        // A new object is appended, so it is the last one in the library.
        CScreen* object = forms->Objects().back().get();
        ASSERT_EQ(object->Name(), name);
        const QModelIndex index = IndexOf(forms, object);
        ClickItem(index);
        QTest::mouseDClick(LibraryView()->viewport(), Qt::LeftButton, {},
                           LibraryView()->visualRect(index).center());
        ASSERT_TRUE(WaitFor([&] { return (m_view = Frame().FindView(object->ViewId())); }));
        int at = 0;
        for (CommandId tool : tools) {
            ClickTool(tool);
            // The offset sets the forms side by side: the first goes from (100, 80) to (150, 130),
            // the second, with at = 70, from (170, 80) to (220, 147). Different heights make a
            // mix-up of the two visible in the comparison.
            Drag(QPoint(100 + at, 80), QPoint(150 + at, 130 + at / 4));
            Activate();
            m_view->setFocus();
            QTest::keyClick(m_view, Qt::Key_Escape);
            at += 70;
        }
        ASSERT_EQ(object->Root().StaticChildren().size(), tools.size()) << name.toStdString();
    }
    m_view = screenView;
    // Taken as text before the unload, because the objects behind it are destroyed with the
    // library.
    std::vector<QStringList> drawn;
    for (const auto& object : forms->Objects()) drawn.push_back(FormsOf(*object));

    ShowLibraryTab();
    m_prompts.OnDialog(QStringLiteral("CSaveLibraryDlg"), [](IModalDialog& d) {
        return static_cast<CSaveLibraryDlg&>(d).OnSave(QStringLiteral("forms"));
    });
    ASSERT_TRUE(ChooseInMenu(IndexOf(forms), treecmd::kLibrarySave));
    ASSERT_FALSE(forms->IsModified());
    const QString path = IniPath(QStringLiteral("forms.dgl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The reference for the second save at the end of the test.
    const QByteArray first = file.readAll();
    file.close();

    // Unloaded from its menu, loaded again from the menu on empty space.
    ASSERT_TRUE(ChooseInMenu(IndexOf(forms), treecmd::kLibraryUnload));
    ASSERT_EQ(Libraries().Entries().size(), 1u);
    m_prompts.OnDialog(QStringLiteral("CFileChooser"), [path](IModalDialog& d) {
        static_cast<CFileChooserDlg&>(d).SetPath(path);
        return true;
    });
    ASSERT_TRUE(ChooseInMenu({}, treecmd::kLibraryLoad));
    ASSERT_EQ(Libraries().Entries().size(), 2u);
    // The loaded library is a new node, so the old pointer is replaced before anything is
    // compared.
    forms = Libraries().Entries()[1].node.get();
    ASSERT_EQ(forms->Objects().size(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(forms->Objects()[i]->Name(), made[i].first);
        EXPECT_EQ(FormsOf(*forms->Objects()[i]), drawn[i]);
    }

    // Saved once more over its own file (which asks first), it writes the
    // same bytes again.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Overwrites the saved file with other content. The bytes can then match only if the save
    // really wrote the file again.
    ASSERT_EQ(file.write("stale"), 5);
    file.close();
    m_prompts.QueueAnswer(PromptAnswer::Ok);
    ASSERT_TRUE(ChooseInMenu(IndexOf(forms), treecmd::kLibrarySave));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first);
    file.close();
    EXPECT_EQ(forms->GraphicBaseFile(), QStringLiteral("forms.dgl"));
    EXPECT_FALSE(forms->IsModified());
    // One question in the whole test: the first save made a new file and had nothing to ask.
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].buttons, PromptButtons::OkCancel);
}

// One handler serves both openings of the preview, and the flag cancel decides what it does. The
// first time it chooses the second object and presses OK, the second time it double-clicks beside
// the objects.
TEST_F(LibraryWindowTest, ThePreviewsOkOpensTheChosenObjectAndADoubleClickOnNothingCancels) {
    CNode* pumps = Libraries().Entries()[0].node.get();
    ASSERT_GE(pumps->Objects().size(), 2u);
    CScreen* valve = pumps->Objects()[1].get();
    ShowLibraryTab();
    QTimer timer;
    // Starts as "?" so that an empty string afterwards proves that NameAt was called and found
    // nothing there.
    QString tip, noTip = QStringLiteral("?");
    bool cancel = false;
    m_prompts.OnDialog(QStringLiteral("CLibPreviewDlg"), [&](IModalDialog& d) {
        WhenModal(timer, [&](QWidget* modal) {
            auto* grid = modal->findChild<CLibView*>(QString::number(CLibPreviewDlg::kGrid));
            ASSERT_NE(grid, nullptr);
            const QPoint second = grid->Grid().CellRect(1).center();
            // A point 3 pixels inside the lower right corner of the grid, which has to be free of
            // objects. The grid's own NameAt confirms that below.
            const QPoint nothing(grid->viewport()->width() - 3, grid->viewport()->height() - 3);
            tip = grid->NameAt(second);
            noTip = grid->NameAt(nothing);
            if (cancel) {
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, nothing);
                return;
            }
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second);
            EXPECT_EQ(grid->Selected(), 1);
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return d.ExecWidget(&Frame());
    });
    ASSERT_TRUE(ChooseInMenu(IndexOf(pumps), treecmd::kLibraryPreview));
    EXPECT_EQ(tip, QStringLiteral("Valve"));
    EXPECT_TRUE(noTip.isEmpty());
    // The view is waited for, since it need not be open yet when the menu command returns.
    ASSERT_TRUE(WaitFor([&] { return Frame().FindView(valve->ViewId()) != nullptr; }));
    EXPECT_EQ(Frame().ActiveView(), Frame().FindView(valve->ViewId()));

    // On nothing a double click closes it as Cancel: nothing more opens.
    const size_t views = Frame().Views().size();
    cancel = true;
    Activate();
    ShowLibraryTab();
    ClickItem(IndexOf(pumps, pumps->Objects()[0].get()));
    ASSERT_TRUE(ChooseInMenu(IndexOf(pumps), treecmd::kLibraryPreview));
    // There is nothing to wait for when no view should open, so a short pause gives a wrongly
    // opened one time to appear before the count.
    QTest::qWait(50);
    EXPECT_EQ(Frame().Views().size(), views);
    EXPECT_EQ(pumps->Objects()[0]->ViewId(), 0u);
}

// An object asks for its channels once it has been named, and a block does not. The counter asked
// stands at 1 after the object and has to stay there after the block. The settings dialog is then
// opened for both, to see which form of it each gets.
TEST_F(LibraryWindowTest, ANewObjectAsksForItsChannelsWhenNamedAndABlockTakesItsSettings) {
    CNode* pumps = Libraries().Entries()[0].node.get();
    ShowLibraryTab();
    int asked = 0;
    m_prompts.OnDialog(QStringLiteral("CObjChannelsDlg"), [&asked](IModalDialog&) {
        ++asked;
        return false;
    });
    ASSERT_TRUE(ChooseInMenu(IndexOf(pumps), treecmd::kNewObject));
    Rename(QStringLiteral("Fan"));
    // Waited for, because the question may come only after the label editor has closed.
    ASSERT_TRUE(WaitFor([&] { return asked == 1; }));
    CScreen* fan = pumps->Objects().back().get();
    EXPECT_EQ(fan->Name(), QStringLiteral("Fan"));
    EXPECT_EQ(fan->Kind(), CScreen::kKindObject);
    // Numbered after the library's others.
    EXPECT_EQ(fan->Number(), uint32_t(pumps->Objects().size()));
    // The new object takes over the file name of the library it was made in, though the library
    // has not been saved since.
    EXPECT_EQ(fan->Root().LibraryFileName(), QStringLiteral("pumps.dgl"));

    ASSERT_TRUE(ChooseInMenu(IndexOf(pumps, fan), treecmd::kNewBlock));
    Rename(QStringLiteral("Gate"));
    CScreen* gate = pumps->Objects().back().get();
    EXPECT_EQ(gate->Kind(), CScreen::kKindBlock);
    // Lets a question that is still pending come up before the counter is checked.
    QTest::qWait(20);
    EXPECT_EQ(asked, 1);
    // A block has no channel list of its own.
    EXPECT_FALSE(ChooseInMenu(IndexOf(pumps, gate), treecmd::kObjectChannels));

    // Its settings: the block form of the dialog, its own size and an
    // analog channel.
    int shownTemplate = 0;
    m_prompts.OnDialog(QStringLiteral("CScreenSettingsDlg"), [&](IModalDialog& d) {
        auto& dialog = static_cast<CScreenSettingsDlg&>(d);
        // Recorded on each opening, as the same handler answers for the block and then for the
        // object.
        shownTemplate = dialog.Template();
        dialog.State().width = 120;
        dialog.State().height = 90;
        // Analog is the opposite of discrete here: the block's IsDiscrete turns false below.
        dialog.SetAnalog(true);
        return true;
    });
    ASSERT_TRUE(ChooseInMenu(IndexOf(pumps, gate), treecmd::kObjectSettings));
    EXPECT_EQ(shownTemplate, CScreenSettingsDlg::kBlockTemplate);
    EXPECT_EQ(gate->GetScreenSize(), CSize(120, 90));
    EXPECT_FALSE(gate->Root().IsDiscrete());
    // The handler puts the same size into the object too, but only the form of the dialog is
    // checked this time.
    ASSERT_TRUE(ChooseInMenu(IndexOf(pumps, fan), treecmd::kObjectSettings));
    EXPECT_EQ(shownTemplate, CScreenSettingsDlg::kObjectTemplate);
    pumps->SetModified(false);
}

// Works on the dialog alone, in a folder of its own and without an editor. The number of questions
// is the thread: two attempts to save as "a" ask twice, and nothing after them asks again.
TEST(SaveLibraryDialog, AnExistingFileIsReplacedOnlyAfterTheQuestionOrWhenPicked) {
    // Widgets need an application object, and this test has no fixture that would make one.
    EnsureApp();
    QTemporaryDir dir;
    for (const char* name : {"a.dgl", "B.DGL", "notes.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ScriptedPrompts prompts;
    CSaveLibraryDlg dialog(dir.path(), QStringLiteral("*.dgl"), QStringLiteral("b"), &prompts);
    // Tells the dialog which file a typed name stands for. Without the mapping "a" would not be
    // recognised as the existing a.dgl.
    dialog.fileOf = &CProjectTree::LibraryFileNameOf;
    // The pattern is matched without regard to case, so B.DGL is listed and notes.txt is not. The
    // order ignores case too.
    EXPECT_EQ(dialog.Files(), (QStringList{QStringLiteral("a.dgl"), QStringLiteral("B.DGL")}));
    // The proposed name "b" stands for b.dgl, which is found as B.DGL in row 1.
    EXPECT_EQ(dialog.InitialRow(dialog.Files()), 1);
    // "a" is saved as a.dgl, which is there: asked, and Cancel stays.
    prompts.QueueAnswer(PromptAnswer::Cancel);
    EXPECT_FALSE(dialog.OnSave(QStringLiteral("a")));
    ASSERT_EQ(prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(prompts.ShownMessages()[0].buttons, PromptButtons::OkCancelDefaultCancel);
    // A refused save leaves the dialog's name as it was.
    EXPECT_EQ(dialog.fileName, QStringLiteral("b"));
    EXPECT_TRUE(dialog.OnSave(QStringLiteral("a")));
    EXPECT_EQ(dialog.fileName, QStringLiteral("a"));
    // A new name and an empty one ask nothing.
    EXPECT_TRUE(dialog.OnSave(QStringLiteral("fresh")));
    // A name of blanks only is not accepted, and the dialog stays open without a question.
    EXPECT_FALSE(dialog.OnSave(QStringLiteral("  ")));
    EXPECT_EQ(prompts.ShownMessages().size(), 2u);

    // In the widget a double click on a file takes it without asking, and
    // the Cancel button may read "No save".
    dialog.allowNoSave = false;
    QTimer timer;
    QString cancelText;
    WhenModal(timer, [&cancelText](QWidget* modal) {
        for (QPushButton* b : modal->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("No save")) cancelText = b->text();
        auto* list = modal->findChild<QListWidget*>(QString::number(CSaveLibraryDlg::kFiles));
        ASSERT_NE(list, nullptr);
        // Row 0 is a.dgl, the first file of the list checked above.
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_TRUE(dialog.ExecWidget(nullptr));
    // A picked file gives the name as listed, with its extension, where a typed "a" was kept as
    // typed.
    EXPECT_EQ(dialog.fileName, QStringLiteral("a.dgl"));
    EXPECT_EQ(cancelText, QStringLiteral("No save"));
    EXPECT_EQ(prompts.ShownMessages().size(), 2u);
}

// Chooses the command in the context menu that the tree widget opens at
// the item, as a click on the menu's entry does.
void ChooseInTreeMenu(QTreeWidget* tree, QTreeWidgetItem* item, uint32_t id) {
    // The choice is scheduled before the menu is asked for, because an open menu runs its own
    // event loop and the request returns only when it closes. The timer then fires inside that
    // loop.
    const QPoint pos = tree->visualItemRect(item).center();
    QTimer::singleShot(0, [id] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without an open menu nothing is chosen, and the caller notices by the missing result.
        if (!menu) return;
        // Entries are found by their object name, which holds the command's number, so the wording
        // does not matter. A disabled entry is not triggered, as a click would not do it either.
        // Closing the menu afterwards ends its loop in each case.
        for (QAction* a : menu->actions())
            if (a->objectName() == QString::number(id) && a->isEnabled()) a->trigger();
        menu->close();
    });
    // The signal carries a position in the viewport's coordinates, which is what visualItemRect
    // gives.
    emit tree->customContextMenuRequested(pos);
}

// The resource types are the top rows of the tree. Gives nullptr when no row has that text.
QTreeWidgetItem* TopItem(QTreeWidget* tree, const QString& text) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == text) return tree->topLevelItem(i);
    return nullptr;
}

// Follows a picture and a string from the resource window into a library file and from there into
// the two file pickers of the property bar. Several dialogs are nested here: the resource window
// opens the file chooser, the string dialog and, on Close, "Save library". The handlers for those
// are therefore registered before it opens.
TEST_F(LibraryWindowTest, APictureAndAStringAddedToANewResourceLibraryReachThePickers) {
    const QString gate = IniPath(QStringLiteral("gate.bmp"));
    // The size of 10 by 14 identifies this picture among the entries of the picker at the end.
    QImage picture(10, 14, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    ASSERT_TRUE(picture.save(gate, "BMP"));
    m_prompts.OnDialog(QStringLiteral("CFileChooser"), [gate](IModalDialog& d) {
        static_cast<CFileChooserDlg&>(d).SetPath(gate);
        return true;
    });
    m_prompts.OnDialog(QStringLiteral("CStringResDlg"), [](IModalDialog& d) {
        auto& dialog = static_cast<CStringResDlg&>(d);
        // In a new library the first string is offered the number 1.
        EXPECT_EQ(dialog.identifier, 1);
        // The line break matters: the tree lists only the first line, while the picker has to give
        // back the whole text.
        return dialog.OnOK(QStringLiteral("1"), QStringLiteral("Gate open\nby the operator"));
    });
    // "Save library" shows the name it proposes, not the template beside it.
    QTimer saveTimer;
    QString proposed;
    m_prompts.OnDialog(QStringLiteral("CSaveLibraryDlg"), [&](IModalDialog& d) {
        WhenModal(saveTimer, [&](QWidget* modal) {
            TypeNameAndEnter(modal, &proposed, QStringLiteral("plantres"));
        });
        return d.ExecWidget(&Frame());
    });
    // The editor's own window: New, a picture on Bitmaps, a string on
    // Strings, Close.
    QTimer timer;
    QStringList bitmaps, strings;
    m_prompts.OnDialog(QStringLiteral("CResDllDlg"), [&](IModalDialog& d) {
        WhenModal(timer, [&](QWidget* modal) {
            auto* newLibrary = modal->findChild<QAction*>(QString::number(CResDllDlg::kCmdNew));
            ASSERT_NE(newLibrary, nullptr);
            newLibrary->trigger();
            auto* tree = modal->findChild<QTreeWidget*>(QString::number(CResDllDlg::kTree));
            ASSERT_NE(tree, nullptr);
            ASSERT_NE(TopItem(tree, QStringLiteral("Bitmaps")), nullptr);
            // Returns only after the entry's dialog has been answered, so the two additions follow
            // each other and the tree is complete when it is read below.
            ChooseInTreeMenu(tree, TopItem(tree, QStringLiteral("Bitmaps")), CResDllDlg::kCmdAdd);
            ChooseInTreeMenu(tree, TopItem(tree, QStringLiteral("Strings")), CResDllDlg::kCmdAdd);
            for (QTreeWidgetItem* top : {TopItem(tree, QStringLiteral("Bitmaps")),
                                         TopItem(tree, QStringLiteral("Strings"))})
                for (int i = 0; i < top->childCount(); ++i)
                    (top == TopItem(tree, QStringLiteral("Bitmaps")) ? bitmaps : strings)
                        << top->child(i)->text(0);
            // Close on an unsaved library leads to "Save library", which saveTimer's watch
            // answers. It needs a timer of its own, as it is armed while this callback is still
            // running.
            ClickButton(modal, QDialogButtonBox::Close);
        });
        return d.ExecWidget(&Frame());
    });
    Frame().Actions()->UpdateAll();
    QAction* resources = Frame().Actions()->Find(32913);
    ASSERT_NE(resources, nullptr);
    ASSERT_TRUE(resources->isEnabled());
    // Runs the whole session in the resource window and returns after it has closed, so the
    // results can be checked straight away.
    resources->trigger();
    // Number 1 comes with the new library and 2 is the picture added here.
    EXPECT_EQ(bitmaps, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(strings, QStringList{QStringLiteral("1 Gate open")});
    EXPECT_EQ(proposed, CResLibraryEditor::kNewName);
    ASSERT_TRUE(QFile::exists(IniPath(QStringLiteral("plantres.dll"))));
    // No working file named "_rs..." may stay behind in the folder after the save.
    EXPECT_TRUE(QDir(IniPath(QString())).entryList({QStringLiteral("_rs*")}).isEmpty());

    // The pickers take the library from their "Libraries" sources.
    m_prompts.OnDialog(QStringLiteral("CResSourcesDlg"), [](IModalDialog& d) {
        CResSourcesState& state = static_cast<CResSourcesDlg&>(d).State();
        return state.Add(int(state.available.indexOf(QStringLiteral("plantres.dll"))));
    });
    // Opens the sources dialog through the block's button, where the handler above adds the
    // library, and then goes to the library in the group list by keys.
    const auto pickLibrary = [this](CFilePickBlock& block) {
        QTest::mouseClick(block.Button(CFilePickBlock::kLibraries), Qt::LeftButton);
        auto* groups = Child<QComboBox>(&block, CFilePickBlock::kGroupCombo);
        EXPECT_NE(groups, nullptr);
        if (!groups) return;
        groups->setFocus();
        // The count limits the number of key presses, so a missing library ends in the check below
        // and not in an endless loop.
        for (int i = 0; i < groups->count() && groups->currentText() != "plantres.dll"; ++i)
            QTest::keyClick(groups, Qt::Key_Down);
        EXPECT_EQ(groups->currentText(), QStringLiteral("plantres.dll"));
    };
    Frame().ApplyVariant(kToolLinkedFile, 1088);
    ClickTool(kToolLinkedFile);
    CBitmapFileBlock& pictures = m_bar->MediaObjectBlocks().Bitmaps();
    ASSERT_TRUE(pictures.HasControls());
    pickLibrary(pictures);
    std::vector<QSize> sizes;
    // Entries that are not bitmaps are skipped, so sizes holds pictures only, in the picker's
    // order.
    for (const CFilePickState::Entry& e : pictures.State().Entries())
        if (auto* bitmap = dynamic_cast<CBitmapMedia*>(e.item))
            sizes.push_back(bitmap->Image().size());
    // First the picture the new library came with, 16 by 16, then the one added above.
    EXPECT_EQ(sizes, (std::vector<QSize>{QSize(16, 16), QSize(10, 14)}));

    Frame().ApplyVariant(kToolLinkedFile, 1087);
    ClickTool(kToolLinkedFile);
    CTextFileBlock& texts = m_bar->MediaObjectBlocks().TextFiles();
    ASSERT_TRUE(texts.HasControls());
    pickLibrary(texts);
    ASSERT_EQ(texts.State().Entries().size(), 1u);
    auto* text = dynamic_cast<CTextMedia*>(texts.State().Entries()[0].item);
    ASSERT_NE(text, nullptr);
    // The text arrives with its second line, which the tree of the resource window did not show.
    EXPECT_EQ(text->Text(), QStringLiteral("Gate open\nby the operator"));
    m_app->Doc()->SetModified(false);
}

// What the resource window's tree shows: each type with its resources.
QStringList TreeTexts(QTreeWidget* tree) {
    // One line for each resource, with its type in front, such as "Strings:1 Pump on". A type
    // without resources adds nothing.
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        for (int j = 0; j < top->childCount(); ++j)
            out << top->text(0) + u':' + top->child(j)->text(0);
    }
    return out;
}

// Makes a library with one bitmap and a string under the same number in two languages, saves it by
// closing the window, opens it in a second window and compares. What was seen in each window is
// kept in a Seen record, since the windows are gone when the checks run.
TEST_F(LibraryWindowTest, AResourceLibraryWithStringsInTwoLanguagesOpensAgainAsSaved) {
    const QString gate = IniPath(QStringLiteral("gate.bmp"));
    QImage picture(12, 9, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 40));
    ASSERT_TRUE(picture.save(gate, "BMP"));
    const QString saved = IniPath(QStringLiteral("twolang.dll"));
    QString chosen = gate;
    m_prompts.OnDialog(QStringLiteral("CFileChooser"), [&chosen](IModalDialog& d) {
        static_cast<CFileChooserDlg&>(d).SetPath(chosen);
        return true;
    });
    // The second text has two lines, so the tree's short form and the stored string can be told
    // apart.
    QStringList texts = {QStringLiteral("Pump on"), QStringLiteral("Pumpe an\nvom Bediener")};
    int typed = 0;
    std::vector<int> ids;
    m_prompts.OnDialog(QStringLiteral("CStringResDlg"), [&](IModalDialog& d) {
        auto& dialog = static_cast<CStringResDlg&>(d);
        ids.push_back(dialog.identifier);
        // The proposed number is accepted, and each call takes the next text. QStringList's value
        // gives an empty string past the end instead of failing.
        return dialog.OnOK(QString::number(dialog.identifier), texts.value(typed++));
    });
    m_prompts.OnDialog(QStringLiteral("CSaveLibraryDlg"), [](IModalDialog& d) {
        return static_cast<CSaveLibraryDlg&>(d).OnSave(QStringLiteral("twolang"));
    });
    // The tree in the first language, then in the second, and both
    // languages' stored strings.
    struct Seen {
        QStringList first, second;
        QString firstText, secondText;
        int languages = 0;
    };
    // Expects the window to stand on the first language. It notes the tree and string 1 there,
    // goes to the second language with the keyboard and notes the same again, so StoredString is
    // asked once under each language.
    const auto look = [](QWidget* modal, CResDllDlg& dialog, Seen& seen, int secondRow) {
        auto* tree = modal->findChild<QTreeWidget*>(QString::number(CResDllDlg::kTree));
        auto* language = modal->findChild<QComboBox*>(QString::number(CResDllDlg::kLanguage));
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(language, nullptr);
        seen.languages = language->count();
        seen.first = TreeTexts(tree);
        seen.firstText = dialog.Editor().StoredString(1);
        language->setFocus();
        while (language->currentIndex() != secondRow) QTest::keyClick(language, Qt::Key_Down);
        seen.second = TreeTexts(tree);
        seen.secondText = dialog.Editor().StoredString(1);
    };
    QTimer timer;
    Seen made, opened;
    int firstRow = -1;
    int secondRow = -1;
    m_prompts.OnDialog(QStringLiteral("CResDllDlg"), [&](IModalDialog& d) {
        auto& dialog = static_cast<CResDllDlg&>(d);
        WhenModal(timer, [&](QWidget* modal) {
            modal->findChild<QAction*>(QString::number(CResDllDlg::kCmdNew))->trigger();
            auto* tree = modal->findChild<QTreeWidget*>(QString::number(CResDllDlg::kTree));
            auto* language = modal->findChild<QComboBox*>(QString::number(CResDllDlg::kLanguage));
            ASSERT_NE(tree, nullptr);
            ASSERT_NE(language, nullptr);
            ChooseInTreeMenu(tree, TopItem(tree, QStringLiteral("Bitmaps")), CResDllDlg::kCmdAdd);
            ChooseInTreeMenu(tree, TopItem(tree, QStringLiteral("Strings")), CResDllDlg::kCmdAdd);
            firstRow = language->currentIndex();
            language->setFocus();
            // Takes the neighbouring language: the one below, or the one above when the first is
            // the last of the list.
            QTest::keyClick(language, firstRow + 1 < language->count() ? Qt::Key_Down : Qt::Key_Up);
            secondRow = language->currentIndex();
            // The Strings row is looked up again after the change of language instead of keeping
            // the earlier item.
            ChooseInTreeMenu(tree, TopItem(tree, QStringLiteral("Strings")), CResDllDlg::kCmdAdd);
            // Goes back the way it came, so that look starts from the first language.
            while (language->currentIndex() != firstRow)
                QTest::keyClick(language, secondRow > firstRow ? Qt::Key_Up : Qt::Key_Down);
            look(modal, dialog, made, secondRow);
            ClickButton(modal, QDialogButtonBox::Close);
        });
        return d.ExecWidget(&Frame());
    });
    Frame().Actions()->UpdateAll();
    QAction* resources = Frame().Actions()->Find(32913);
    ASSERT_NE(resources, nullptr);
    ASSERT_TRUE(resources->isEnabled());
    resources->trigger();
    // If the language had not changed, both strings would have gone into the same one and the
    // comparison would mean nothing.
    ASSERT_NE(firstRow, secondRow);
    // Both strings were offered number 1: the numbering starts anew in each language.
    EXPECT_EQ(ids, (std::vector<int>{1, 1}));
    EXPECT_EQ(made.firstText, texts[0]);
    EXPECT_EQ(made.secondText, texts[1]);
    ASSERT_TRUE(QFile::exists(saved));

    // Open.. in a new window shows the same in both languages.
    chosen = saved;
    QTimer again;
    m_prompts.OnDialog(QStringLiteral("CResDllDlg"), [&](IModalDialog& d) {
        auto& dialog = static_cast<CResDllDlg&>(d);
        WhenModal(again, [&](QWidget* modal) {
            // Open asks the file chooser, whose handler now gives the saved library, since chosen
            // was changed and is captured by reference.
            modal->findChild<QAction*>(QString::number(CResDllDlg::kCmdOpen))->trigger();
            auto* language = modal->findChild<QComboBox*>(QString::number(CResDllDlg::kLanguage));
            ASSERT_NE(language, nullptr);
            // The window may come up in another language, so it is brought to the first one before
            // look is called.
            language->setFocus();
            while (language->currentIndex() > firstRow) QTest::keyClick(language, Qt::Key_Up);
            while (language->currentIndex() < firstRow) QTest::keyClick(language, Qt::Key_Down);
            look(modal, dialog, opened, secondRow);
            ClickButton(modal, QDialogButtonBox::Close);
        });
        return d.ExecWidget(&Frame());
    });
    Activate();
    Frame().Actions()->UpdateAll();
    resources->trigger();
    EXPECT_EQ(opened.first, made.first);
    EXPECT_EQ(opened.second, made.second);
    EXPECT_EQ(opened.firstText, texts[0]);
    EXPECT_EQ(opened.secondText, texts[1]);
    EXPECT_EQ(opened.languages, made.languages);
    EXPECT_TRUE(made.first.contains(QStringLiteral("Strings:1 Pump on")))
        << made.first.join(u'|').toStdString();
    // Only the first line of the German text shows in the tree; the full text was compared through
    // secondText.
    EXPECT_TRUE(made.second.contains(QStringLiteral("Strings:1 Pumpe an")))
        << made.second.join(u'|').toStdString();
    // The bitmap is numbered 2 because the new library already has one.
    EXPECT_TRUE(made.first.contains(QStringLiteral("Bitmaps:2")));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    m_app->Doc()->SetModified(false);
}

// A new resource library whose save fails is offered for saving again on
// Close, and the second name keeps the work.
TEST_F(LibraryWindowTest, ANewResourceLibraryWhoseSaveFailsIsOfferedAgainOnClose) {
    // Each Add on Strings gets this text under the number the dialog proposes.
    m_prompts.OnDialog(QStringLiteral("CStringResDlg"), [](IModalDialog& d) {
        auto& dialog = static_cast<CStringResDlg&>(d);
        return dialog.OnOK(QString::number(dialog.identifier), QStringLiteral("Valve shut"));
    });
    QStringList names = {QStringLiteral("lost"), QStringLiteral("kept")};
    int offered = 0;
    m_prompts.OnDialog(QStringLiteral("CSaveLibraryDlg"), [&](IModalDialog& d) {
        // The first offer is answered with "lost", which the fault below makes fail, and the
        // second with "kept". The counter shows afterwards how often the dialog came up.
        return static_cast<CSaveLibraryDlg&>(d).OnSave(names.value(offered++));
    });
    QTimer timer;
    // Declared outside the handlers because it has to stay in force during the whole close and is
    // asked for its hits afterwards.
    std::unique_ptr<InjectedFileFault> fault;
    m_prompts.OnDialog(QStringLiteral("CResDllDlg"), [&](IModalDialog& d) {
        WhenModal(timer, [&](QWidget* modal) {
            modal->findChild<QAction*>(QString::number(CResDllDlg::kCmdNew))->trigger();
            auto* tree = modal->findChild<QTreeWidget*>(QString::number(CResDllDlg::kTree));
            ASSERT_NE(tree, nullptr);
            ChooseInTreeMenu(tree, TopItem(tree, QStringLiteral("Strings")), CResDllDlg::kCmdAdd);
            // Set only now, after the string was added, so that it meets nothing but the save. It
            // concerns creating, writing and renaming files with "lost" in their path, so the
            // second name goes through.
            fault = std::make_unique<InjectedFileFault>(
                std::initializer_list<FileOp>{FileOp::Create, FileOp::Write, FileOp::Rename},
                [](const QString& path) { return path.contains(QStringLiteral("lost")); });
            ClickButton(modal, QDialogButtonBox::Close);
        });
        return d.ExecWidget(&Frame());
    });
    Frame().Actions()->UpdateAll();
    QAction* resources = Frame().Actions()->Find(32913);
    ASSERT_NE(resources, nullptr);
    resources->trigger();
    // Shows that the handler got as far as Close. The hits then prove that the save really ran
    // into the fault and did not fail for another reason.
    ASSERT_NE(fault, nullptr);
    EXPECT_GT(fault->Hits(), 0);
    // Lifted before the files are checked and read again.
    fault.reset();
    // The failure was told, and the library went under the second name.
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_FALSE(m_prompts.ShownMessages()[0].text.isEmpty());
    EXPECT_EQ(offered, 2);
    // The failed save leaves neither a file under the first name nor, as checked below, a working
    // file in the folder.
    EXPECT_FALSE(QFile::exists(IniPath(QStringLiteral("lost.dll"))));
    const QString kept = IniPath(QStringLiteral("kept.dll"));
    ASSERT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(QDir(IniPath(QString())).entryList({QStringLiteral("_rs*")}).isEmpty());
    // The library is read back by a separate editor with prompts of its own, so its messages
    // cannot mix with those counted above.
    ScriptedPrompts quiet;
    CResLibraryEditor reader(IniPath(QString()), quiet);
    ASSERT_TRUE(reader.Open(kept));
    EXPECT_EQ(reader.StoredString(1), QStringLiteral("Valve shut"));
    m_app->Doc()->SetModified(false);
}

}  // namespace
