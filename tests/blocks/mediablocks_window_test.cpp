// The volume and file-picker blocks in the running editor: a volume
// figure's variant and orientation applied with one undo step, and the
// bitmap picker's entry placed as a Bitmap Image and as an image Button.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "blocks/chattrblock.h"
#include "blocks/dynblock.h"
#include "blocks/filepickers.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/objselblock.h"
#include "blocks/resourcesourcesdlg.h"
#include "blocks/toolstylebar.h"
#include "blocks/transformdlg.h"
#include "blocks/volumeblock.h"
#include "editorwindow.h"
#include "examples/plantexample.h"
#include "forms/barctl.h"
#include "forms/buttonctl.h"
#include "forms/scalectl.h"
#include "items/bitmapitem.h"
#include "items/exttextitem.h"
#include "items/itemfactory.h"
#include "items/metafileitem.h"
#include "items/volumeitem.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/qtprompts.h"
#include "project/mediaset.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/undolist.h"
#include "shell/attributenames.h"
#include "shell/formtools.h"
#include "shell/servedclasses.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "widgettest.h"

namespace {

// Fixture for the tests below. The running editor, its frame, view, screen, blocks bar and
// scripted prompts come from EditorWindowTest; this class adds only the way to the media blocks
// and a click on a tool's real button.
class MediaBlocksWindowTest : public EditorWindowTest {
protected:
    CMediaObjectBlocks& Blocks() { return m_bar->MediaObjectBlocks(); }

    // Arms a tool as a user would, through the button of whichever of the two form tool bars
    // IsDynamicTool names. The ASSERTs return from this helper only: after a failure here the
    // calling test runs on, so its own checks must still hold up.
    void ClickTool(CommandId tool) {
        // Refreshed first because the enabled state tested below, and the click itself, depend on
        // what the last update left in the action.
        Frame().Actions()->UpdateAll();
        QAction* action = Frame().Actions()->Find(tool);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << tool;
        QToolBar* bar = Frame().FormToolBar(IsDynamicTool(tool));
        ASSERT_NE(bar, nullptr);
        QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
    }
};

using Names = std::vector<std::string>;

// Follows one volume figure through its life: drawn with the block's settings, changed through the
// block, applied, undone. The numbers chain: the figure is drawn with variant 0 and shading 1,
// edited to variant 1, shading 3 and vertical, and undo has to give variant 0 and vertical 0
// again.
TEST_F(MediaBlocksWindowTest, TheVolumeBlockChangesASelectedFigureAndCtrlZTakesItBack) {
    // The variant is set before the tool is clicked, so the tool comes up already holding it. The
    // offset 2 from the first volume variant is the value Figure() returns for the drawn item
    // further down.
    Frame().ApplyVariant(kToolVolume, kVariantFirstVolume + 2);  // the sphere
    ClickTool(kToolVolume);
    EXPECT_EQ(Placed(), (Names{"VolumeBlock", "TooltipBlock"}));
    CVolumeBlock& block = Blocks().Volume();
    auto* variants = Child<QComboBox>(&block, CVolumeBlock::kVariantCombo);
    ASSERT_NE(variants, nullptr);
    // The combo offers the variants of the chosen figure, not the list of figures, so both its
    // count and its first text depend on the sphere having been picked above.
    EXPECT_EQ(variants->count(), 5);
    EXPECT_EQ(variants->itemText(0), QStringLiteral("Sphere"));
    // The sphere's preview fills the whole area; the band of a pipe leaves
    // the edges to the button face.
    const QImage sphere = block.PreviewImage(QSize(100, 50));
    EXPECT_NE(sphere.pixel(50, 25), 0xFF000000u | GetSysColor(COLOR_BTNFACE));

    // A new figure takes the block's shading.
    auto* shading = Child<QComboBox>(&block, CVolumeBlock::kStyleCombo);
    ASSERT_NE(shading, nullptr);
    shading->setFocus();
    // One step down from the first shading, which is why the new figure is expected with
    // ShadeType() 1. The keys go to the focused combo, so the focus has to be set before them.
    QTest::keyClick(shading, Qt::Key_Down);
    Drag(QPoint(40, 40), QPoint(140, 100));
    // The cast gives null if the newest static item is of another class, so the check after it
    // also covers the drag having made something else or nothing.
    auto* volume = dynamic_cast<CVolumeItem*>(LastStatic());
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->Figure(), 2);
    EXPECT_EQ(volume->ShadeType(), 1);

    m_view->SelectForm(volume);
    // The Apply button is the sign that the bar has switched from a new form's settings to those
    // of the selected figure. The controls are looked up again after it, so that the test does not
    // lean on pointers taken before the switch.
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    variants = Child<QComboBox>(&block, CVolumeBlock::kVariantCombo);
    auto* styles = Child<QComboBox>(&block, CVolumeBlock::kStyleCombo);
    ASSERT_TRUE(variants && styles);
    variants->setFocus();
    // From variant 0 to variant 1. The edit marks the block as modified but must not touch the
    // item yet.
    QTest::keyClick(variants, Qt::Key_Down);
    EXPECT_TRUE(block.IsModified());
    styles->setFocus();
    // Two steps down from shading 1, the value the figure was drawn with, give the 3 expected
    // after Apply.
    QTest::keyClick(styles, Qt::Key_Down);
    QTest::keyClick(styles, Qt::Key_Down);
    QTest::mouseClick(block.Button(CVolumeBlock::kVertical), Qt::LeftButton);
    // Variant, shading and orientation have been edited by now, and the figure still shows its old
    // variant: the edits stay in the block until the button is pressed.
    EXPECT_EQ(volume->Variant(), 0);  // nothing until Apply

    // Counted after the drawing and just before Apply, so the difference of one covers the three
    // edits together. If each setting recorded its own step the count would grow by three, and a
    // single Ctrl+Z would not take them all back.
    const int steps = m_screen->UndoList().Count();
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(volume->Variant(), 1);
    EXPECT_EQ(volume->ShadeType(), 3);
    EXPECT_EQ(volume->Vertical(), 1);
    // The figure itself is not among the edits, so Apply has to leave it at 2 while the other
    // three values change.
    EXPECT_EQ(volume->Figure(), 2);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);
    EXPECT_FALSE(block.IsModified());

    // The last click was on the bar, so the focus goes back to the view before any key is sent to
    // it. Escape comes first, and the actions are updated so that Undo is enabled for the step
    // just recorded by the time Ctrl+Z arrives.
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Escape);
    Frame().Actions()->UpdateAll();
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    // Read afresh from the screen instead of through the old pointer, since an undo may put
    // another object in the figure's place.
    auto* undone = dynamic_cast<CVolumeItem*>(LastStatic());
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->Variant(), 0);
    EXPECT_EQ(undone->Vertical(), 0);
}

TEST_F(MediaBlocksWindowTest, TheBitmapPickersEntryMakesBitmapImagesAndImageButtons) {
    // With this variant the linked file tool brings up the bitmap picker, as the list of placed
    // blocks checked below confirms.
    Frame().ApplyVariant(kToolLinkedFile, 1088);
    ClickTool(kToolLinkedFile);
    EXPECT_EQ(Placed(), (Names{"BitmapFileBlock", "TooltipBlock"}));
    CBitmapFileBlock& block = Blocks().Bitmaps();
    auto* items = Child<QComboBox>(&block, CFilePickBlock::kItemCombo);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->count(), 1);
    EXPECT_EQ(items->itemText(0), QStringLiteral("pump.bmp 48x32"));
    int size[2] = {0, 0};
    // The bar offers the picked picture's own size, 48 by 32, as the size of the next form. That
    // is why a plain click, without a drag, is enough to place the image.
    ASSERT_TRUE(m_bar->GetNewFormSize(size));
    EXPECT_EQ(size[0], 48);
    EXPECT_EQ(size[1], 32);

    Click(QPoint(60, 60));
    auto* bitmap = dynamic_cast<CBitmapItem*>(LastStatic());
    ASSERT_NE(bitmap, nullptr);
    // Compared in lower case because the letter case of the name is not part of what is tested.
    EXPECT_EQ(bitmap->SourceName().toLower(), QStringLiteral("pump.bmp"));
    // The item must hold a loaded entry and not just a name; the image size proves that the entry
    // carries the decoded picture.
    ASSERT_NE(bitmap->Entry(), nullptr);
    EXPECT_EQ(bitmap->Entry()->Image().size(), QSize(48, 32));

    // The image button takes the same entry.
    Frame().ApplyVariant(kToolButton, 534);
    // The picker is not touched again after the change of tool. The button gets pump.bmp only
    // because the same block, now placed in the button's set, still holds its choice.
    ClickTool(kToolButton);
    EXPECT_EQ(Placed(),
              (Names{"BitmapFileBlock", "BindBlock", "MaskBlock", "ActionsBlock", "TooltipBlock"}));
    Drag(QPoint(200, 60), QPoint(260, 100));
    auto* button = dynamic_cast<CButtonWin*>(LastDynamic());
    ASSERT_NE(button, nullptr);
    // The type has to be the image one as well as the name being right, since a button of another
    // type could carry a picture name without being an image button.
    EXPECT_EQ(button->Type(), CButtonWin::kTypeImage);
    EXPECT_EQ(button->PictureName().toLower(), QStringLiteral("pump.bmp"));
}

// The outline of the image about to be placed follows the mouse over the
// view and goes when the mouse moves on to the frame's bars.
TEST_F(MediaBlocksWindowTest, ThePreviewOfANewImageGoesWhenTheMouseMovesOntoTheBars) {
    Frame().ApplyVariant(kToolLinkedFile, 1088);
    ClickTool(kToolLinkedFile);
    Frame().activateWindow();
    // The moves are sent only once the frame is the active window, so the result does not hang on
    // which window had the activation when the test began.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    m_view->setFocus();
    // Both form tool bars are tried. Each round first moves back over the view and requires the
    // outline to be there, otherwise the second round could pass merely because the first had
    // already removed it.
    for (QToolBar* bar : {Frame().FormToolBar(false), Frame().FormToolBar(true)}) {
        ASSERT_NE(bar, nullptr);
        QTest::mouseMove(m_view->viewport(), QPoint(60, 60));
        ASSERT_TRUE(m_view->HasPlacementBand());
        QTest::mouseMove(bar, bar->rect().center());
        EXPECT_FALSE(m_view->HasPlacementBand()) << bar->objectName().toStdString();
    }
}

// Works on an Object that the example screen already holds. It has no window, so its window
// settings are disabled, and the margin is the setting that is changed, applied and undone.
TEST_F(MediaBlocksWindowTest, TheObjectBlockGivesASelectedObjectAWindowAndCtrlZTakesItBack) {
    CObjectCtl* object = nullptr;
    // There is no break, so the last matching Object wins. Any Object without a window will do,
    // and the check after the loop stops the test if the screen holds none.
    for (const auto& f : m_screen->Root().DynamicChildren())
        if (auto* o = dynamic_cast<CObjectCtl*>(f.get());
            o && o->ObjectKind() == CObjectCtl::kObject && !o->HasWindow())
            object = o;
    ASSERT_NE(object, nullptr);
    // The id is kept because the pointer may not outlive the undo; the loop at the end finds the
    // Object again by this number.
    const int32_t id = object->Id();
    m_view->SelectForm(object);
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    EXPECT_EQ(Placed(), (Names{"DynBlock", "ObjSelBlock"}));
    CObjSelBlock& block = Blocks().ObjectBlock();
    auto* window = Child<QCheckBox>(&block, CObjSelBlock::kWindow);
    auto* caption = Child<QLineEdit>(&block, CObjSelBlock::kCaption);
    auto* margin = Child<QSpinBox>(&block, CObjSelBlock::kMargin);
    ASSERT_TRUE(window && caption && margin);
    // A placed Object keeps whether it has a window; without one the
    // window settings are off.
    EXPECT_FALSE(window->isEnabled());
    EXPECT_FALSE(caption->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(&block, CObjSelBlock::kMinButton)->isEnabled());

    QTest::mouseClick(Child<QCheckBox>(&block, CObjSelBlock::kMinButton), Qt::LeftButton);
    // A click on a disabled box changes nothing in Qt, so a modified block here would mean that
    // the block had reacted to something other than a change of value.
    EXPECT_FALSE(block.IsModified());  // disabled: nothing happens
    margin->setValue(8);
    EXPECT_TRUE(block.IsModified());

    const int steps = m_screen->UndoList().Count();
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(object->Margin(), 8);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);

    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Escape);
    Frame().Actions()->UpdateAll();
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    CObjectCtl* undone = nullptr;
    for (const auto& f : m_screen->Root().DynamicChildren())
        if (auto* o = dynamic_cast<CObjectCtl*>(f.get()); o && o->Id() == id) undone = o;
    ASSERT_NE(undone, nullptr);
    // The margin was never set before this test changed it to 8, so undo must bring back the
    // default.
    EXPECT_EQ(undone->Margin(), CObjectCtl::kDefaultMargin);
}

// Inside a library object a form is bound to the object's argument channels instead of those of
// the channel base. The test gives the object one analog and one discrete argument and moves a bar
// from the first to the second through the attributes block.
TEST_F(MediaBlocksWindowTest, OnALibraryObjectAFormIsBoundToTheObjectsOwnChannels) {
    CNode& library = *m_app->Doc()->LibraryTree().Entries()[0].node;
    CScreen* pump = library.Objects()[0].get();
    ASSERT_EQ(pump->Kind(), CScreen::kKindObject);
    ObjChannelRec flow;
    // The flags of this record are left at their defaults, which makes it the analog channel; the
    // next one is marked discrete. The order in SetArguments is the order of the rows in the
    // block's list: row 0 is channel 3, row 1 is channel 4.
    flow.channel = 3;
    ObjChannelRec run;
    run.channel = 4;
    run.flags = kChannelDiscrete;
    pump->Root().SetArguments({flow, run});
    // The object is selected on the other tab of the tree and then opened. m_view and m_screen are
    // moved over to it because the steps below draw, select and count undo steps through them, and
    // would otherwise act on the screen opened at the start.
    Tree().setCurrentIndex(1);
    ASSERT_TRUE(Tree().SelectScreen(pump));
    m_view = Frame().OpenSelectedScreen();
    ASSERT_NE(m_view, nullptr);
    m_screen = pump;

    ClickTool(kToolBarForms);
    Drag(QPoint(30, 30), QPoint(60, 120));
    auto* bar = dynamic_cast<CBarCtl*>(LastDynamic());
    ASSERT_NE(bar, nullptr);
    // The binding is set directly on the bar before it is selected, so that the block reads it on
    // selection and has to find row 0 and the matching attribute by itself.
    bar->SetChannel(3);
    bar->SetAttribute(26);
    m_view->SelectForm(bar);
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    CAttrBlock& block = Blocks().Attributes();
    ASSERT_TRUE(block.HasControls());
    EXPECT_EQ(Placed().front(), "AttrBlock");
    auto* list = Child<CObjChanListCtrl>(&block, CAttrBlock::kList);
    auto* combo = Child<QComboBox>(&block, CAttrBlock::kAttrCombo);
    ASSERT_TRUE(list && combo);
    ASSERT_EQ(list->count(), 2);
    // The combo lists the common attributes first and then those of the channel's kind, so the
    // number of common ones is also the index of the first specific one. The bar's attribute 26
    // sits exactly there for the analog channel, and 38 takes the same place for the discrete one.
    const int common = int(AttrNames().Table(AttrTable::Common).count);
    EXPECT_EQ(list->Model().CurrentRow(), 0);
    EXPECT_EQ(combo->currentIndex(), common);  // "HLimit" of the analog channel

    // The discrete channel: the combo lists the discrete attributes.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(list->Model().CurrentRow(), 1);
    EXPECT_TRUE(block.IsModified());
    EXPECT_EQ(combo->itemText(common), AttrNames().GetAttrNameText(38));
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    // Home and one step down lead to index 1, whichever entry was current before. The expected
    // code is therefore taken from index 1 of the discrete choices.
    QTest::keyClick(combo, Qt::Key_Down);

    const int steps = m_screen->UndoList().Count();
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(bar->Channel(), 4);
    // Choosing the row has to carry over the channel's kind along with its number; a bar left with
    // analog flags would not agree with its discrete attribute.
    EXPECT_EQ(bar->ValueFlags(), kChannelDiscrete);
    EXPECT_EQ(bar->Attribute(), AttrChoices(AttrNames(), true)[1].code);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);

    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Escape);
    Frame().Actions()->UpdateAll();
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    auto* undone = dynamic_cast<CBarCtl*>(LastDynamic());
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->Channel(), 3);
}

// Checks two things: that the transform dialog fills its lists through the browser shared by the
// blocks, and that this browser's slot is emptied once its last holder is gone. The second part
// destroys the application, so it must stay at the end.
TEST_F(MediaBlocksWindowTest, TheTransformDialogOfALibraryObjectListsThroughTheBlocksBrowser) {
    // The bar's channel attributes block holds the program's one browser.
    EXPECT_EQ(CChannelBrowserHold::HoldCount(), 1);
    // This reference belongs to the test. It serves for comparison with the slot later on and
    // keeps the object alive after the blocks have released it.
    ComPtr<IGrChBrowser> browser = CChannelBrowserSlot::Get();
    ASSERT_TRUE(browser);

    CNode& library = *m_app->Doc()->LibraryTree().Entries()[0].node;
    CScreen* pump = library.Objects()[0].get();
    ObjChannelRec flow;
    SetRecordText(flow.name, QStringLiteral("Flow"));
    flow.channel = 3;
    ObjChannelRec run;
    SetRecordText(run.name, QStringLiteral("Run"));
    run.channel = 4;
    run.flags = kChannelDiscrete;
    pump->Root().SetArguments({flow, run});
    Tree().setCurrentIndex(1);
    ASSERT_TRUE(Tree().SelectScreen(pump));
    m_view = Frame().OpenSelectedScreen();
    ASSERT_NE(m_view, nullptr);
    m_screen = pump;
    ClickTool(kToolBarForms);
    Drag(QPoint(30, 30), QPoint(60, 120));
    m_view->SelectForm(LastDynamic());
    CDynBlock& dyn = m_bar->DynBlock();
    ASSERT_TRUE(WaitFor([&] { return dyn.HasControls(); }));
    // Controls are found by object name, which is their numeric id written as text; the dialog's
    // combos below are looked up in the same way.
    auto* entries = dyn.findChild<QListWidget*>(QStringLiteral("2227"));
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->count(), 3);
    entries->setCurrentRow(1);
    dyn.OpenDialog(1);  // what a double click on "Scaling" does
    CTransDlg* dialog = dyn.Dialog();
    ASSERT_NE(dialog, nullptr);
    // Reads a combo afresh on each call, since its entries change with the chosen channel. An id
    // without a combo gives an empty list, which then fails the comparison instead of crashing.
    const auto texts = [dialog](int id) {
        QStringList out;
        if (auto* combo = dialog->findChild<QComboBox*>(QString::number(id)))
            for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    };
    EXPECT_EQ(texts(1006), QStringList{QStringLiteral("Some object")});
    EXPECT_EQ(texts(2244), (QStringList{QStringLiteral("Flow"), QStringLiteral("Run")}));
    const int common = int(AttrNames().Table(AttrTable::Common).count);
    EXPECT_EQ(texts(2245).size(), common + int(AttrNames().Table(AttrTable::Analog).count));
    // The discrete channel: its attributes.
    auto* channels = dialog->findChild<QComboBox*>(QStringLiteral("2244"));
    ASSERT_NE(channels, nullptr);
    channels->setFocus();
    // End jumps to the last channel, "Run". The attribute list has to be refilled at once with the
    // common entries plus the discrete ones.
    QTest::keyClick(channels, Qt::Key_End);
    EXPECT_EQ(texts(2245).size(), common + int(AttrNames().Table(AttrTable::Discrete).count));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    EXPECT_EQ(dyn.Dialog(), nullptr);
    // The dialog must have written its choice into the view's template for entry 1, the one it was
    // opened for: "Run" is channel 4. The cast relies on that entry being the scaling one.
    EXPECT_EQ(static_cast<CScaleCtl&>(m_view->TransTemplate(1)).Channel(), 4);

    // A second block shares the browser; neither it nor the bar going
    // leaves the slot pointing at a freed object.
    {
        // Lives only inside these braces. The hold count goes to 2 while it exists, and its
        // destruction must leave the slot on the same browser because the bar's own block still
        // holds it.
        CAttrBlock second(m_bar);
        EXPECT_EQ(CChannelBrowserHold::HoldCount(), 2);
        EXPECT_EQ(CChannelBrowserSlot::Get().Get(), browser.Get());
    }
    EXPECT_EQ(CChannelBrowserSlot::Get().Get(), browser.Get());
    // Takes down the bar and the view as well. After this line m_view, m_bar and m_screen must not
    // be used; only the slot, the hold count and the test's own reference remain valid to look at.
    m_app.reset();
    EXPECT_EQ(CChannelBrowserHold::HoldCount(), 0);
    EXPECT_FALSE(CChannelBrowserSlot::Get());
    int32_t state = 0;
    EXPECT_EQ(browser->GetState(&state), S_OK);  // our own reference still answers
}

TEST_F(MediaBlocksWindowTest, TheTextPickerPreviewsItsFileAndTakesFilesFromTheSourcesDialog) {
    {
        // The inner scope closes the file, and so flushes it, before the picker can read it.
        QFile more(m_dir.filePath(plantexample::kProjectFolder + QStringLiteral("/more.txt")));
        ASSERT_TRUE(more.open(QIODevice::WriteOnly));
        more.write("first\nsecond\n");
    }
    Frame().ApplyVariant(kToolLinkedFile, 1087);
    ClickTool(kToolLinkedFile);
    CTextFileBlock& block = Blocks().TextFiles();
    ASSERT_TRUE(block.HasControls());
    auto* groups = Child<QComboBox>(&block, CFilePickBlock::kGroupCombo);
    auto* items = Child<QComboBox>(&block, CFilePickBlock::kItemCombo);
    auto* preview = Child<QLabel>(&block, CFilePickBlock::kPreview);
    ASSERT_TRUE(groups && items && preview);
    EXPECT_EQ(groups->itemText(0), QStringLiteral("*.TXT from current"));
    // more.txt already lies in the folder, yet only one file is listed: a file counts for the
    // picker once it has been added to the group, not by being on disk.
    ASSERT_EQ(items->count(), 1);
    EXPECT_TRUE(preview->text().startsWith(QStringLiteral("Boiler house notes\n")));

    // "Files...": more.txt joins the group; the block lists it.
    m_prompts.OnDialog(QStringLiteral("CResSourcesDlg"), [](IModalDialog& d) {
        CResSourcesState& state = static_cast<CResSourcesDlg&>(d).State();
        // The file is looked up by name among the available ones, so its position does not matter.
        // The result of Add is also the dialog's answer: a refused file makes the dialog count as
        // cancelled, and the list would then stay at one entry.
        return state.Add(int(state.available.indexOf(QStringLiteral("more.txt"))));
    });
    QTest::mouseClick(block.Button(CFilePickBlock::kFiles), Qt::LeftButton);
    // The same combo pointer is used before and after the dialog, so the block has to refill its
    // list in place.
    ASSERT_EQ(items->count(), 2);
    items->setFocus();
    QTest::keyClick(items, Qt::Key_Down);
    EXPECT_EQ(items->currentText(), QStringLiteral("more.txt"));
    EXPECT_EQ(preview->text(), QStringLiteral("first\nsecond\n"));
    EXPECT_TRUE(block.IsModified());

    Drag(QPoint(40, 200), QPoint(160, 240));
    auto* text = dynamic_cast<CExtTextItem*>(LastStatic());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->SourceName(), QStringLiteral("more.txt"));
    ASSERT_NE(text->Entry(), nullptr);
    // The text is compared through the entry, which shows that the new item is linked to the
    // file's content and not just to its name.
    EXPECT_EQ(text->Entry()->Text(), QStringLiteral("first\nsecond\n"));
}

TEST_F(MediaBlocksWindowTest, TheMetafilePickerSwitchesToWmfAndAlignsNewFormsToTheScreen) {
    Frame().ApplyVariant(kToolLinkedFile, 1089);
    ClickTool(kToolLinkedFile);
    CMetafileBlock& block = Blocks().Metafiles();
    ASSERT_TRUE(block.HasControls());
    // Unlike the bitmap and text pickers, this block has no choice of group; its buttons switch
    // between the two kinds of file instead.
    EXPECT_EQ(Child<QComboBox>(&block, CFilePickBlock::kGroupCombo), nullptr);
    auto* items = Child<QComboBox>(&block, CFilePickBlock::kItemCombo);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->count(), 1);
    EXPECT_EQ(items->itemText(0).toLower(), QStringLiteral("tank.emf"));
    QTest::mouseClick(block.Button(CMetafileBlock::kWmf), Qt::LeftButton);
    // Still one entry: the switch replaces the list rather than adding to it. The test then goes
    // back to the first kind, so tank.emf is the file that gets placed.
    ASSERT_EQ(items->count(), 1);
    EXPECT_EQ(items->itemText(0).toLower(), QStringLiteral("valve.wmf"));
    QTest::mouseClick(block.Button(CMetafileBlock::kEmf), Qt::LeftButton);
    QTest::mouseClick(block.Button(CMetafileBlock::kAlign), Qt::LeftButton);
    EXPECT_TRUE(block.IsModified());

    // The drag spans only 60 by 60 pixels, but with alignment on, the new item must come out as
    // large as the screen. A match with the screen size can therefore not come from the drag.
    Drag(QPoint(40, 40), QPoint(100, 100));
    auto* metafile = dynamic_cast<CEmfRefItem*>(LastStatic());
    ASSERT_NE(metafile, nullptr);
    EXPECT_EQ(metafile->SourceName().toLower(), QStringLiteral("tank.emf"));
    const CSize screen = m_screen->GetScreenSize();
    EXPECT_EQ(metafile->ItemRect().Normalized().Width(), screen.cx);
    EXPECT_EQ(metafile->ItemRect().Normalized().Height(), screen.cy);
}

TEST_F(MediaBlocksWindowTest, CompareToLibraryLooksInTheLibraryTheUserFinds) {
    CObjectCtl* object = nullptr;
    for (const auto& f : m_screen->Root().DynamicChildren())
        if (auto* o = dynamic_cast<CObjectCtl*>(f.get());
            o && o->ObjectKind() == CObjectCtl::kObject)
            object = o;
    ASSERT_NE(object, nullptr);
    // No loaded library has this file name, so the compare command cannot find the pattern and has
    // to ask.
    object->SetLibraryFileName(QStringLiteral("elsewhere.dgl"));
    object->SetPatternName(QStringLiteral("Pump"));
    m_view->SelectForm(object);
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    CObjSelBlock& block = Blocks().ObjectBlock();

    // Closed without a library: nothing more happens.
    int shown = 0;
    m_prompts.OnDialog(QStringLiteral("CCompareErrorDlg"), [&shown](IModalDialog&) {
        ++shown;
        // Answers as if the dialog had been closed. The counter proves that it really was shown,
        // since an unchanged Object alone would also fit a button that did nothing.
        return false;
    });
    QTest::mouseClick(block.Button(CObjSelBlock::kCompare), Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(block.IsModified());
    EXPECT_EQ(object->LibraryFileName(), QStringLiteral("elsewhere.dgl"));

    // "Find" on the loaded library: the Object takes its file name and is
    // compared again.
    std::vector<CCompareErrorDlg::Library> offered;
    m_prompts.OnDialog(QStringLiteral("CCompareErrorDlg"), [&offered](IModalDialog& d) {
        auto& dialog = static_cast<CCompareErrorDlg&>(d);
        // Copied out of the dialog so that the offered list can still be checked after the dialog
        // has gone.
        offered = dialog.libraries;
        return dialog.OnFind(0);
    });
    m_prompts.OnDialog(QStringLiteral("CLinksDlg"), [](IModalDialog&) { return false; });
    QTest::mouseClick(block.Button(CObjSelBlock::kCompare), Qt::LeftButton);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].name, QStringLiteral("pumps"));
    EXPECT_EQ(offered[0].fileName, QStringLiteral("pumps.dgl"));
    // Taken from the selection again, because the compare may have rebuilt the Object and left the
    // earlier pointer behind.
    CObjectCtl* compared = dynamic_cast<CObjectCtl*>(m_view->Selection().Items().front());
    ASSERT_NE(compared, nullptr);
    EXPECT_EQ(compared->LibraryFileName(), QStringLiteral("pumps.dgl"));
    ASSERT_FALSE(m_prompts.ShownMessages().empty());
    EXPECT_EQ(m_prompts.ShownMessages().back().text, QStringLiteral("Object updated successfully"));
    // The command applied itself: nothing is left in the block to apply.
    EXPECT_FALSE(Blocks().ObjectBlock().IsModified());
}

}  // namespace

namespace {

// The Object rebuilt by "Compare to Library" is a change of its node, made
// at once: leaving the selection asks nothing and the node stays changed.
TEST_F(MediaBlocksWindowTest, AnObjectRebuiltFromTheLibraryMarksItsNodeModified) {
    CObjectCtl* object = nullptr;
    for (const auto& f : m_screen->Root().DynamicChildren())
        if (auto* o = dynamic_cast<CObjectCtl*>(f.get());
            o && o->ObjectKind() == CObjectCtl::kObject)
            object = o;
    ASSERT_NE(object, nullptr);
    // This name does belong to the loaded library, so the compare goes straight through and no
    // handler for the find dialog is needed.
    object->SetLibraryFileName(QStringLiteral("pumps.dgl"));
    object->SetPatternName(QStringLiteral("Pump"));
    // Bound to the boiler's object of the channel base.
    object->SetSourceId(1);
    // Cleared after the direct changes above, so that a modified node further down can only come
    // from the compare.
    m_node->SetModified(false);
    m_view->SelectForm(object);
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    CObjSelBlock& block = Blocks().ObjectBlock();
    m_prompts.OnDialog(QStringLiteral("CLinksDlg"), [](IModalDialog&) { return false; });
    QTest::mouseClick(block.Button(CObjSelBlock::kCompare), Qt::LeftButton);
    ASSERT_FALSE(m_prompts.ShownMessages().empty());
    EXPECT_EQ(m_prompts.ShownMessages().back().text, QStringLiteral("Object updated successfully"));
    EXPECT_TRUE(m_node->IsModified());

    // Dropping the selection with unapplied edits would bring up a question, and so one more
    // message. An unchanged count shows that the rebuild left nothing pending.
    const size_t shown = m_prompts.ShownMessages().size();
    m_view->SelectForm(nullptr);
    EXPECT_EQ(m_prompts.ShownMessages().size(), shown);
    EXPECT_TRUE(m_node->IsModified());
}

}  // namespace
