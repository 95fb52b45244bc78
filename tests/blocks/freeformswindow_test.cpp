// The free-forms block in the running editor: the controlled forms of an
// open/close form picked on the view ("Form Set"), OK and Ctrl+Z, the screen
// OK writes into, and the screens list borrowing the project view's tree.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include "blocks/bindingblock.h"
#include "blocks/chattrblock.h"
#include "blocks/dynformblocks.h"
#include "blocks/freeformsblock.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/relinkdlgs.h"
#include "blocks/templatedlg.h"
#include "blocks/toolstylebar.h"
#include "editorwindow.h"
#include "examples/plantexample.h"
#include "forms/commandlist.h"
#include "forms/freeforms.h"
#include "forms/hideshowcommand.h"
#include "forms/jumpcommand.h"
#include "forms/multibarctl.h"
#include "forms/relinkcommand.h"
#include "items/itemfactory.h"
#include "platform/ui/commandactions.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/svdoc.h"
#include "project/undolist.h"
#include "shell/controlleditemsdlg.h"
#include "shell/formtools.h"
#include "shell/popupgrid.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "suite/channelrecords.h"
#include "widgettest.h"

namespace {

// Drives the free-forms block with mouse and key events in a real editor window and then reads the
// resulting forms from the screen, the node or the object. A test chooses a tool variant, adds a
// named form in the block's row list, fills it through the "..." menu and in several cases presses
// the block's OK. Modal dialogs run inside the menu call, so their handlers are registered with
// m_prompts first and pass what they saw back through captured locals. Item pointers are borrowed
// from the screens that own them, so they must not outlive an undo or an unload.
class FreeFormsWindowTest : public EditorWindowTest {
protected:
    CFreeFormsBlock& Block() { return m_bar->DynFormBlocks().FreeForms(); }
    // Controls are looked up by object name, which is the control id written in decimal. The
    // result is null while the block has no controls, so ChooseTool or PickVariant has to come
    // first.
    QPushButton* Button(int id) { return Block().findChild<QPushButton*>(QString::number(id)); }
    QTreeWidget* Rows() { return Block().findChild<QTreeWidget*>(QStringLiteral("2149")); }
    // Dispatches the tool and applies the variant directly, without the user's path that
    // PickVariant takes. The wait matters because the callers dereference Rows() and Button()
    // straight away. A failed ASSERT here leaves only this helper, not the test that called it.
    void ChooseTool(uint16_t variant) {
        m_app->Router().Dispatch(kToolFreeForms);
        Frame().ApplyVariant(kToolFreeForms, variant);
        ASSERT_TRUE(WaitFor([&] { return Block().HasControls() && Rows(); }));
    }
    // The tool's variant chosen as the user chooses it, and its block up.
    void PickVariant(CommandId tool, uint16_t variant) {
        ChooseVariant(tool, variant);
        // A fatal assertion in ChooseVariant returns only from ChooseVariant, so it has to be
        // checked here; otherwise the wait below would run on a tool that was never chosen.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitFor([&] { return Block().HasControls() && Rows(); }));
    }
    // "+", and the new row's name edit ended with its text.
    void AddForm(const QString& name) {
        QTest::mouseClick(Button(CFreeFormsBlock::kAdd), Qt::LeftButton);
        auto* edit = Rows()->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
        // The name edit has to be gone before going on: the next AddForm finds its edit by type
        // alone and could otherwise pick up this old one.
        ASSERT_TRUE(WaitFor([&] { return Rows()->findChild<QLineEdit*>() == nullptr; }));
    }
    // Chooses an item of the "..." menu as the user does.
    void ChooseFromMenu(const QString& text) {
        ASSERT_TRUE(ChooseFromButtonMenu(Button(CFreeFormsBlock::kMenu), text))
            << text.toStdString();
    }
    // Puts a text form straight into the screen, without a tool. The rectangle's top, 300, is
    // greater than its bottom, 260, because y grows upwards in screen coordinates. The root takes
    // ownership, so the returned pointer is only borrowed.
    CSkvItem* AddDynamicText(int x) {
        auto made = CreateItemByKind(kKindDynamicText, m_node->Context());
        made->SetItemRect(CRect(x, 300, x + 120, 260));
        made->SetOwnerWnd(m_screen->ViewId());
        return m_screen->Root().AddChild(std::move(made), false, m_screen);
    }
    // Clicks the middle of the form's left edge. The form's rectangle goes through the view's
    // mapping first, because mouse events need client coordinates while ItemRect is in screen
    // coordinates.
    void ClickInView(const CSkvItem* form) {
        const QRect r = m_view->Mapping().ScreenToClient(form->ItemRect());
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(r.left(), r.center().y()));
    }
    // Collects the open/close forms in child order, so a form just written by OK is found at the
    // back. The pointers are borrowed and the list is a snapshot: take it again after OK, undo or
    // load.
    std::vector<CFreeHiderCtl*> Hiders(CScreen& screen) {
        std::vector<CFreeHiderCtl*> out;
        for (const auto& f : screen.Root().DynamicChildren())
            if (auto* hider = dynamic_cast<CFreeHiderCtl*>(f.get())) out.push_back(hider);
        return out;
    }
};

TEST_F(FreeFormsWindowTest, FormSetPicksTwoFormsOnTheViewOkHidesThemAndCtrlZUndoes) {
    // The two texts span x from 40 to 160 and from 300 to 420, so they do not overlap and each
    // click in the view can hit only one of them.
    CSkvItem* targets[2] = {AddDynamicText(40), AddDynamicText(300)};
    m_view->RedrawImage();
    const size_t hidersBefore = Hiders(*m_screen).size();
    ChooseTool(kVariantOpenClose);
    AddForm(QStringLiteral("Doors"));
    ASSERT_EQ(Rows()->topLevelItemCount(), int(hidersBefore) + 1);

    ChooseFromMenu(QStringLiteral("Form Set"));
    // Picking does not block: the menu call returns with the pick window still open, so the view
    // can be clicked from the test itself without a modal handler.
    CControlledItemsDlg& pick = m_view->ControlledItems();
    ASSERT_TRUE(pick.IsPicking());
    ASSERT_NE(pick.Window(), nullptr);
    for (CSkvItem* form : targets) ClickInView(form);
    // The comparison is ordered: the pick keeps the forms in the order they were clicked, and the
    // hide command's targets are checked in that same order further down.
    ASSERT_EQ(pick.Chosen(), (std::vector<CSkvItem*>{targets[0], targets[1]}));
    pick.Window()->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    EXPECT_EQ(m_view->MouseMode(), CSvView::kModeSelect);
    QTreeWidgetItem* row = Rows()->currentItem();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(0), QStringLiteral("Doors"));
    EXPECT_EQ(row->text(1), QStringLiteral("2"));
    // Form Set again starts from the two; Cancel keeps them.
    ChooseFromMenu(QStringLiteral("Form Set"));
    ASSERT_TRUE(pick.IsPicking());
    EXPECT_EQ(pick.Chosen(), (std::vector<CSkvItem*>{targets[0], targets[1]}));
    // Whatever this click does to the pick, Cancel has to drop it, so the row must still show 2.
    ClickInView(targets[0]);
    pick.Window()->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    EXPECT_FALSE(pick.IsPicking());
    EXPECT_EQ(Rows()->currentItem()->text(1), QStringLiteral("2"));

    // Counted after the form was added and its set picked, so the check after OK measures only
    // what OK itself records: one step for the new form together with its targets.
    const int steps = m_screen->UndoList().Count();
    // A disabled button ignores mouse clicks, so the click has to wait until the block has enabled
    // OK.
    ASSERT_TRUE(WaitFor([&] { return Button(CFreeFormsBlock::kOk)->isEnabled(); }));
    QTest::mouseClick(Button(CFreeFormsBlock::kOk), Qt::LeftButton);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);
    std::vector<CFreeHiderCtl*> hiders = Hiders(*m_screen);
    ASSERT_EQ(hiders.size(), hidersBefore + 1);
    CFreeHiderCtl* doors = hiders.back();
    EXPECT_EQ(doors->FreeName(), QStringLiteral("Doors"));
    ASSERT_NE(doors->HideCommand(), nullptr);
    // The command stores item identifiers, not pointers. They are read through CCtl, which is why
    // the cast is needed on the plain CSkvItem pointers.
    EXPECT_EQ(doors->HideCommand()->Targets(),
              (std::vector<int32_t>{static_cast<CCtl*>(targets[0])->ItemId(),
                                    static_cast<CCtl*>(targets[1])->ItemId()}));
    // In emulation a value other than 0 hides both.
    m_app->State().emulation = true;
    // The application's flag and the frame's mode are set as a pair here and cleared as a pair
    // below, so that the undo runs in ordinary editing again.
    Frame().SetEmulationMode(true);
    m_app->Doc()->CollectNodeScreens(*m_node);  // as the emulation start does
    doors->SetValue(1, 0);
    for (CSkvItem* form : targets) EXPECT_TRUE(form->State() & CSkvItem::kStateHidden);
    doors->SetValue(0, 0);
    for (CSkvItem* form : targets) EXPECT_FALSE(form->State() & CSkvItem::kStateHidden);
    m_app->State().emulation = false;
    Frame().SetEmulationMode(false);

    Frame().activateWindow();
    // Keyboard shortcuts reach only the active window, so the key press has to wait for
    // activation. The focus and the refreshed actions then let Ctrl+Z find an undo command that is
    // up to date.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    m_view->setFocus();
    Frame().Actions()->UpdateAll();
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Hiders(*m_screen).size(), hidersBefore);
}

// Both screens are counted, so a form that went to the newly selected screen would fail twice:
// m_screen would lack its extra hider and the other screen would have gained one.
TEST_F(FreeFormsWindowTest, OkWritesIntoTheScreenTheFormsCameFrom) {
    CScreen* other = m_node->Groups()[0].screens[1].get();
    ChooseTool(kVariantOpenClose);
    AddForm(QStringLiteral("Lights"));
    // The tree's selection moves on while the block is open.
    Tree().SelectScreen(other);
    const size_t before = Hiders(*m_screen).size(), otherBefore = Hiders(*other).size();
    QTest::mouseClick(Button(CFreeFormsBlock::kOk), Qt::LeftButton);
    EXPECT_EQ(Hiders(*m_screen).size(), before + 1);
    EXPECT_EQ(Hiders(*other).size(), otherBefore);
}

TEST_F(FreeFormsWindowTest, TheScreensListBorrowsTheNodeTreeAndGivesItBack) {
    CScreen* second = m_node->Groups()[0].screens[1].get();
    CScreen* third = m_node->Groups()[1].screens[0].get();
    ChooseTool(539);
    AddForm(QStringLiteral("Walk"));
    QTreeView* tree = Tree().NodeTreeView();
    // This is a plain model index, valid only while the tree's model keeps its rows. It can be
    // compared at the end because the dialog is expected to leave the node's screens as they are.
    const QModelIndex selectedBefore = tree->currentIndex();
    const int tabs = Tree().count();
    // Set only inside the modal callback, so the check after the menu call also proves that the
    // dialog really opened.
    bool insideDialog = false;
    // ExecWidget blocks until the dialog closes, so the callback that drives it is armed first.
    // The timer is a local of the handler and lives until ExecWidget has returned.
    m_prompts.OnDialog(QStringLiteral("CTargetScreensDlg"), [&](IModalDialog& d) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            // A widget's window() is its top-level ancestor, so equality with the modal shows that
            // the project's own tree was moved into the dialog, not copied.
            insideDialog = tree->window() == modal && tree->isVisible();
            const auto add = [&](const CScreen* screen) {
                tree->setCurrentIndex(Tree().ItemOf(screen)->index());
                modal->findChild<QPushButton*>(QStringLiteral("1037"))->click();
            };
            // The tree's own keys do nothing while it is in the dialog.
            tree->setCurrentIndex(Tree().ItemOf(second)->index());
            // A Delete that got through would act on the second screen, which is current now. The
            // unchanged screen count and the empty message list after the dialog show that it
            // neither removed the screen nor asked about it.
            QTest::keyClick(tree, Qt::Key_Delete);
            // The screens are added in the wrong order on purpose of the button below: the list
            // starts as third, second, and moving row 0 down makes it second, third. The jump
            // commands are checked in that final order.
            add(third);
            add(second);
            auto* chosen = modal->findChild<QListWidget*>(QStringLiteral("2173"));
            chosen->setCurrentRow(0);
            modal->findChild<QPushButton*>(QStringLiteral("2320"))->click();  // "Dn"
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return d.ExecWidget(&Frame());
    });
    const size_t screens = m_node->Groups()[0].screens.size();
    ChooseFromMenu(QStringLiteral("Screens List"));
    EXPECT_TRUE(insideDialog);
    EXPECT_EQ(m_node->Groups()[0].screens.size(), screens);
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    // Back in its tab, with the selection it had, and alive.
    ASSERT_NE(Tree().NodeTreeView(), nullptr);
    EXPECT_EQ(Tree().indexOf(tree), 0);
    EXPECT_EQ(Tree().count(), tabs);
    EXPECT_FALSE(Tree().IsTreeBorrowed());
    EXPECT_EQ(tree->currentIndex(), selectedBefore);
    EXPECT_EQ(Rows()->currentItem()->text(1), QStringLiteral("2"));

    QTest::mouseClick(Button(CFreeFormsBlock::kOk), Qt::LeftButton);
    const CFreeWalkCtl* walk = nullptr;
    // The walk form is looked for among the node's items, not in a screen's children as Hiders
    // does. It is matched by type and name, because the node may hold other items.
    for (const auto& f : m_node->NodeItems())
        if (auto* w = dynamic_cast<const CFreeWalkCtl*>(f.get()); w && w->FreeName() == "Walk")
            walk = w;
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(walk->Commands(), nullptr);
    const auto* list = dynamic_cast<const CCommandList*>(walk->Commands());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 2u);
    // The static casts rely on this list holding jump commands only, as the screens list fills it.
    // Screen() is converted to unsigned to compare with the screen's number.
    EXPECT_EQ(uint32_t(static_cast<const CJumpCommand*>(list->At(0))->Screen()), second->Number());
    EXPECT_EQ(uint32_t(static_cast<const CJumpCommand*>(list->At(1))->Screen()), third->Number());
}

// Opens a library object in the view, gives it two named arguments and adds a third relink entry
// through two nested dialogs. The inner one borrows the bar's attribute block to pick the channel,
// and the test checks that the block returns to its parent.
TEST_F(FreeFormsWindowTest, RelinkRowsOnALibraryObjectNameItsArgumentsAndPickWithItsBlock) {
    CNode& library = *m_app->Doc()->LibraryTree().Entries()[0].node;
    CScreen* object = library.Objects()[0].get();
    std::vector<ObjChannelRec> arguments(2);
    SetRecordText(arguments[0].name, QStringLiteral("Speed"));
    SetRecordText(arguments[1].name, QStringLiteral("Run"));
    arguments[1].channel = 1;
    object->Root().SetArguments(arguments);
    auto made = std::make_unique<CFreeLinkCtl>(&object->Root().Context());
    made->SetFreeName(QStringLiteral("Swap"));
    // The second value of each entry is its channel. Channel 1 belongs to the argument "Run",
    // while 5 matches no argument and has to show as "?".
    made->RelinkCommand()->SetEntries({{0, 1, 2, 0}, {0, 5, 2, 0}});
    // The raw pointer is taken before the move, since made is empty afterwards. The object's root
    // owns the form from then on.
    CFreeLinkCtl* link = made.get();
    object->Root().AddChild(std::move(made), false, object);
    Tree().setCurrentIndex(1);
    Tree().LibraryTreeView()->setCurrentIndex(Tree().ItemOf(object)->index());
    m_app->Router().Dispatch(CPrjView::kCmdOpen);
    ASSERT_EQ(Frame().ActiveView()->Screen(), object);
    ChooseTool(538);
    ASSERT_EQ(Rows()->topLevelItemCount(), 1);
    CAttrBlock& attr = m_bar->MediaObjectBlocks().Attributes();
    ASSERT_TRUE(attr.HasControls());
    QWidget* attrParent = attr.parentWidget();

    std::vector<QStringList> rows;
    bool attrBorrowed = false;
    // This dialog opens from within the relink dialog, during the click on "+". Both handlers
    // therefore have to be registered before the menu item is chosen.
    m_prompts.OnDialog(QStringLiteral("CSelectChannelDlg"), [&](IModalDialog& d) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            attrBorrowed = attr.window() == modal;
            auto* channels = attr.findChild<QListWidget*>(QString::number(CAttrBlock::kList));
            // Row 1 is the argument "Run" with channel 1, which is what the new entry must carry.
            if (channels) channels->setCurrentRow(1);
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return d.ExecWidget(&Frame());
    });
    m_prompts.OnDialog(QStringLiteral("CRelinkDlg"), [&](IModalDialog& d) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            // The click returns only after the nested channel dialog has closed, so the rows read
            // next already include the new entry.
            modal->findChild<QPushButton*>(QStringLiteral("1037"))->click();  // "+"
            auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("2108"));
            // A missing list leaves rows empty, which the size check after the dialog reports,
            // instead of crashing inside the callback.
            for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
                QStringList texts;
                for (int c = 0; c < list->columnCount(); ++c)
                    texts << list->topLevelItem(i)->text(c);
                rows.push_back(texts);
            }
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return d.ExecWidget(&Frame());
    });
    ChooseFromMenu(QStringLiteral("Channels List"));
    EXPECT_TRUE(attrBorrowed);
    EXPECT_EQ(attr.parentWidget(), attrParent);
    // One row per entry: no object names here, the channels by argument.
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 4);
        EXPECT_EQ(rows[i][0], QStringLiteral("?"));
        EXPECT_EQ(rows[i][3], QString::number(i));
    }
    EXPECT_EQ(rows[0][1], QStringLiteral("Run"));
    EXPECT_EQ(rows[1][1], QStringLiteral("?"));
    EXPECT_EQ(rows[2][1], QStringLiteral("Run"));
    EXPECT_EQ(Rows()->currentItem()->text(2), QStringLiteral("3"));
    // The form in the object is read directly, without the block's OK being pressed: accepting the
    // relink dialog has already changed its entries.
    ASSERT_EQ(link->RelinkCommand()->Entries().size(), 3u);
    EXPECT_EQ(link->RelinkCommand()->Entries()[2].channel, 1);
}

// A name filter set on the borrowed binding block while an entry is picked
// stays in the dialog: the bar's block shows its own again afterwards.
TEST_F(FreeFormsWindowTest, AFilterSetWhilePickingARelinkEntryLeavesTheBarsOwn) {
    auto made = std::make_unique<CFreeLinkCtl>(&m_screen->Root().Context());
    made->SetFreeName(QStringLiteral("Swap"));
    CFreeLinkCtl* link = made.get();
    m_screen->Root().AddChild(std::move(made), false, m_screen);
    ChooseTool(538);
    ASSERT_EQ(Rows()->topLevelItemCount(), 1);
    CBindBlock& bind = m_bar->BindBlock();
    // Kept as a copy, because the block's state is changed while the dialog borrows it and this is
    // the value it has to return to.
    const QString own = bind.State().ObjectTemplate();

    bool filtered = false;
    // This handler never shows its dialog. It sets the text and returns true as if the user had
    // accepted, so the click on the filter button finishes at once and its new text can be read on
    // the next line.
    m_prompts.OnDialog(QStringLiteral("CStringTemplateDlg"), [](IModalDialog& d) {
        static_cast<CStringTemplateDlg&>(d).SetText(QStringLiteral("zz"));
        return true;
    });
    m_prompts.OnDialog(QStringLiteral("CSelectChannelDlg"), [&](IModalDialog& d) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            if (auto* button = bind.findChild<QPushButton*>(QStringLiteral("2148"));
                button && bind.window() == modal) {
                button->click();
                filtered = button->text() == QStringLiteral("zz");
            }
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return d.ExecWidget(&Frame());
    });
    m_prompts.OnDialog(QStringLiteral("CRelinkDlg"), [&](IModalDialog& d) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            modal->findChild<QPushButton*>(QStringLiteral("1037"))->click();  // "+"
            ClickButton(modal, QDialogButtonBox::Ok);
        });
        return d.ExecWidget(&Frame());
    });
    ChooseFromMenu(QStringLiteral("Channels List"));
    ASSERT_TRUE(filtered);
    EXPECT_EQ(link->RelinkCommand()->Entries().size(), 1u);
    EXPECT_EQ(bind.State().ObjectTemplate(), own);
    // The button is looked up again, not kept from inside the dialog, so the check reads whichever
    // button the bar's block has now.
    auto* button = bind.findChild<QPushButton*>(QStringLiteral("2148"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), own);
}

// A relink form names its target by the identifier stored with it; the
// list's columns follow that target (a Multilevel bar rebinds its object
// only).
TEST_F(FreeFormsWindowTest, ChannelsListTakesItsColumnsFromTheTargetTheFormNames) {
    auto bar = CreateItemByKind(CMultiBarCtl::kKind, m_node->Context());
    bar->SetItemRect(CRect(100, 300, 140, 200));
    auto* target = dynamic_cast<CCtl*>(m_screen->Root().AddChild(std::move(bar), false, m_screen));
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target->ItemId(), 0);
    // The two identifiers have to differ, or a lookup by the wrong one would find the same target
    // and the test would prove nothing.
    ASSERT_NE(target->ItemId(), target->Id());
    auto made = std::make_unique<CFreeLinkCtl>(&m_screen->Root().Context());
    made->SetFreeName(QStringLiteral("Swap"));
    made->RelinkCommand()->SetTarget(target->ItemId());
    m_screen->Root().AddChild(std::move(made), false, m_screen);
    ChooseTool(538);
    ASSERT_EQ(Rows()->topLevelItemCount(), 1);

    // Stays -1 if the dialog or its list never appears, a value that no column count can equal.
    int columns = -1;
    m_prompts.OnDialog(QStringLiteral("CRelinkDlg"), [&](IModalDialog& d) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            if (auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("2108")))
                columns = list->columnCount();
            ClickButton(modal, QDialogButtonBox::Cancel);
        });
        return d.ExecWidget(&Frame());
    });
    ChooseFromMenu(QStringLiteral("Channels List"));
    EXPECT_EQ(columns, int(CRelinkListState::Columns(2).size()));
}

}  // namespace

// A form made with "+" holds the binding the bar's binding block shows, and
// keeps it through save and load.
TEST_F(FreeFormsWindowTest, ANewFreeFormHoldsTheBindingTheBlockShows) {
    PickVariant(kToolFreeForms, kVariantOpenClose);
    CBindBlock& bind = m_bar->BindBlock();
    auto* objects = bind.findChild<QComboBox*>(QString::number(CBindBlock::kObjectList));
    auto* channels = bind.findChild<QComboBox*>(QString::number(CBindBlock::kChannelList));
    ASSERT_TRUE(objects && channels && objects->isVisible());
    AddForm(QStringLiteral("Hatch"));
    ASSERT_NE(Block().State().Selected(), nullptr);
    const CFreeFormCtl* hatch = Block().State().Selected();
    const QString shownObject = objects->currentText();
    const QString shownChannel = channels->currentText();
    EXPECT_EQ(shownObject, QStringLiteral("Boiler"));
    EXPECT_EQ(shownChannel, QStringLiteral("Temp"));
    EXPECT_EQ(hatch->SourceId(), 1u);
    EXPECT_EQ(hatch->Channel(), 10u);

    // Another choice in the block goes into a second new form.
    ASSERT_EQ(objects->itemText(objects->currentIndex() + 1), QStringLiteral("Tank"));
    QTest::keyClick(objects, Qt::Key_Down);
    ASSERT_EQ(channels->currentText(), QStringLiteral("Level"));
    AddForm(QStringLiteral("Valve"));
    const CFreeFormCtl* valve = Block().State().Selected();
    EXPECT_EQ(valve->SourceId(), 2u);
    EXPECT_EQ(valve->Channel(), 20u);
    EXPECT_EQ(objects->currentText(), QStringLiteral("Tank"));
    ASSERT_TRUE(WaitFor([&] { return Button(CFreeFormsBlock::kOk)->isEnabled(); }));
    QTest::mouseClick(Button(CFreeFormsBlock::kOk), Qt::LeftButton);

    // Messages are compared with this count, not with zero, so only those raised by saving,
    // unloading and loading would fail the check.
    const size_t messages = m_prompts.ShownMessages().size();
    // The node is made the tree's selection first, because the project view's save, unload and
    // load commands are sent without naming a node.
    Tree().SelectNode(m_node);
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdSave));
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdUnload));
    ASSERT_TRUE(m_app->Router().Dispatch(CPrjView::kCmdLoad));
    EXPECT_EQ(m_prompts.ShownMessages().size(), messages);
    std::vector<std::pair<uint32_t, uint32_t>> read;
    // The screen is reached through the node again, not through pointers taken before the unload.
    // Hatch was added before Valve, so the pairs must come back as 1, 10 and then 2, 20.
    for (CFreeHiderCtl* h : Hiders(*m_node->Groups()[0].screens[0]))
        if (h->FreeName() == QStringLiteral("Hatch") || h->FreeName() == QStringLiteral("Valve"))
            read.emplace_back(h->SourceId(), h->Channel());
    EXPECT_EQ(read, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 10}, {2, 20}}));
}
