// Buttons and Graphic Alarms forms given their text or pictures in the
// running editor: the text block and the bitmap picker applied to Buttons,
// and the bar's own picker and pen block lent to the "Define frame"
// dialogs; each change undone with Ctrl+Z.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>

#include "blocks/bitmapview.h"
#include "blocks/dynformblocks.h"
#include "blocks/filepickers.h"
#include "blocks/framepreview.h"
#include "blocks/lineblocks.h"
#include "blocks/mediaobjectblocks.h"
#include "blocks/rangesblock.h"
#include "blocks/resourcesourcesdlg.h"
#include "blocks/thresholdblock.h"
#include "blocks/toolstylebar.h"
#include "editorwindow.h"
#include "examples/plantexample.h"
#include "forms/buttonctl.h"
#include "forms/graphalarmctl.h"
#include "items/itemfactory.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/mediaitem.h"
#include "project/mediaset.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/undolist.h"
#include "shell/childwnd.h"
#include "shell/formtools.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "widgettest.h"

namespace {

// Both sides are converted to RGB32 first, so two pictures that differ only in storage format
// still count as equal. A null first image gives false, so a positive check also proves that there
// was a picture to compare.
bool SameImage(const QImage& a, const QImage& b) {
    return !a.isNull() &&
           a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// The helpers follow the order in which a test uses them: Add puts a form on the screen, Select
// brings up its blocks, Apply commits their contents and Undo takes that back. After an undo the
// tests look the form up again with Find, by its id, instead of using the pointer they got from
// Add.
class PickersWindowTest : public EditorWindowTest {
protected:
    // A second picture beside the example's one.
    void BeforeStart() override {
        // The size comes back in the picker's entry "valve.bmp 20x30". BMP stores the pixels
        // without loss, so m_valve can later be compared exactly with what the preview and the
        // button show.
        m_valve = QImage(20, 30, QImage::Format_RGB32);
        m_valve.fill(QColor(0, 160, 0));
        ASSERT_TRUE(m_valve.save(
            m_dir.filePath(plantexample::kProjectFolder + QStringLiteral("/valve.bmp")), "BMP"));
    }

    CBitmapFileBlock& Bitmaps() { return m_bar->MediaObjectBlocks().Bitmaps(); }
    IItemContext* Context() { return &m_screen->Root().Context(); }

    // Looks through the root's direct children only and returns the first one that is a T and
    // satisfies pred. An empty pred accepts the first T, and null means there was no match. The
    // form still belongs to the root.
    template <class T>
    T* Find(const std::function<bool(const T&)>& pred = {}) {
        for (const auto& f : m_screen->Root().DynamicChildren())
            if (auto* t = dynamic_cast<T*>(f.get()); t && (!pred || pred(*t))) return t;
        return nullptr;
    }
    // Ownership passes to the root, and the pointer returned is only borrowed. The static_cast
    // relies on AddChild handing back the very form it was given. The rectangle is 80 wide and 30
    // high.
    template <class T>
    T* Add(std::unique_ptr<T> form) {
        form->SetItemRect(CRect(300, 300, 380, 330));
        return static_cast<T*>(m_screen->Root().AddChild(std::move(form), false, m_screen));
    }
    // The blocks of a selected form need not be there as soon as SelectForm returns, so this waits
    // until the bar has an Apply button. Apply clicks that button without checking it, so Select
    // has to come first.
    void Select(CSkvItem* form) {
        m_view->SelectForm(form);
        ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    }
    // One click must add exactly one undo step. Undo sends Ctrl+Z once, so a change recorded in
    // two steps would be only half taken back.
    void Apply() {
        const int steps = m_screen->UndoList().Count();
        QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
        EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);
    }
    void Undo() {
        // A dialog that was open leaves the frame to be made active again.
        Frame().activateWindow();
        // Qt matches shortcuts against the active window, so the frame has to be active before the
        // keys are sent. The focus then goes to the view, and the actions are updated before
        // Ctrl+Z arrives.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        m_view->setFocus();
        QTest::keyClick(m_view, Qt::Key_Escape);
        Frame().Actions()->UpdateAll();
        QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    }
    // "Files...": valve.bmp joins the bitmap picker's group.
    void AddValveToThePicker() {
        // The handler is registered before the click because the click is what opens the dialog.
        // It adds the file through the dialog's state, by its position in the list of available
        // files, without running the dialog's widgets.
        m_prompts.OnDialog(QStringLiteral("CResSourcesDlg"), [](IModalDialog& d) {
            CResSourcesState& state = static_cast<CResSourcesDlg&>(d).State();
            return state.Add(int(state.available.indexOf(QStringLiteral("valve.bmp"))));
        });
        QTest::mouseClick(Bitmaps().Button(CFilePickBlock::kFiles), Qt::LeftButton);
    }
    // Entries without an item are skipped and the case of the name is ignored. The result is a
    // plain pointer that takes no reference, so calling this does not disturb the use counts the
    // tests compare.
    CMediaItem* PickerItem(const QString& name) {
        for (const CFilePickState::Entry& e : Bitmaps().State().Entries())
            if (e.item && e.item->Name().compare(name, Qt::CaseInsensitive) == 0) return e.item;
        return nullptr;
    }
    // The face shown by a Button's window.
    QImage Face(const CButtonWin& button) {
        // A button and its window are matched through the window's id. If the view has no such
        // window the result is a null image, which SameImage does not accept as its first picture.
        for (CPushButtonWnd* w : m_view->findChildren<CPushButtonWnd*>())
            if (w->Id() == button.ChildWindow()) return w->Face();
        return {};
    }
    // Runs a dialog for real; act works in it while it is open and then
    // presses OK.
    void RunForReal(const QString& name, std::function<void(QDialog&)> act) {
        // The zero timer is queued before ExecWidget starts, so it fires from the dialog's own
        // event loop, when the dialog is already the active modal widget. The lambdas keep copies
        // of act because the handler runs after this method has returned. Whatever act captures by
        // reference must therefore live until the dialog has closed.
        m_prompts.OnDialog(name, [this, act](IModalDialog& d) {
            QTimer::singleShot(0, [act] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                act(*dialog);
                auto* box = dialog->findChild<QDialogButtonBox*>();
                ASSERT_NE(box, nullptr);
                QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
            });
            return d.ExecWidget(m_view);
        });
    }

    QImage m_valve;
};

TEST_F(PickersWindowTest, ATextButtonTakesTheTextBlocksTextAndCtrlZTakesItBack) {
    auto placed = std::make_unique<CButtonWin>(Context());
    placed->SetWindowText(QStringLiteral("Tank farm"));
    CButtonWin* button = Add(std::move(placed));
    // This comes before the first call of Face, which searches the view's child widgets for the
    // button's window.
    button->SetOwnerWnd(m_view->Id());
    const int32_t id = button->Id();
    const QImage before = Face(*button);
    ASSERT_FALSE(before.isNull());
    Select(button);
    auto* edit = m_bar->TextBlock().findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // The block shows the button's caption, so that applying keeps it.
    EXPECT_EQ(edit->text(), QStringLiteral("Tank farm"));
    // With the old caption selected, the typed keys replace it. Otherwise "Boiler room" would be
    // added to "Tank farm".
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Boiler room"));
    Apply();
    EXPECT_EQ(button->WindowText(), std::optional<QString>(QStringLiteral("Boiler room")));
    // The window's face is rendered anew with the new text.
    EXPECT_FALSE(SameImage(Face(*button), before));

    Undo();
    // The id was noted before the change, so the lookup works whether or not the undo has put a
    // new object in the form's place.
    auto* undone = Find<CButtonWin>([id](const CButtonWin& b) { return b.Id() == id; });
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->WindowText(), std::optional<QString>(QStringLiteral("Tank farm")));
}

TEST_F(PickersWindowTest, AnImageButtonShowsAnotherPictureOfThePickerAndCtrlZTakesItBack) {
    auto placed = std::make_unique<CButtonWin>(Context());
    placed->SetType(CButtonWin::kTypeImage);
    ASSERT_TRUE(placed->SetPicture(plantexample::kBitmapFile, 0));
    CButtonWin* button = Add(std::move(placed));
    button->SetOwnerWnd(m_view->Id());
    const int32_t id = button->Id();
    Select(button);
    ASSERT_TRUE(Bitmaps().HasControls());
    AddValveToThePicker();
    CMediaItem* pump = PickerItem(plantexample::kBitmapFile);
    CMediaItem* valve = PickerItem(QStringLiteral("valve.bmp"));
    ASSERT_TRUE(pump && valve);
    // The counts are taken once both pictures are in the picker's group. Later differences then
    // come from previewing and applying alone, and not from filling the picker.
    const int pumpUses = pump->RefCount(), valveUses = valve->RefCount();

    // The preview shows the entry chosen, and previewing counts no use.
    auto* items = Child<QComboBox>(&Bitmaps(), CFilePickBlock::kItemCombo);
    ASSERT_NE(items, nullptr);
    auto* preview = Bitmaps().Preview();
    ASSERT_NE(preview, nullptr);
    const int valveRow = items->findText(QStringLiteral("valve.bmp 20x30"));
    ASSERT_GE(valveRow, 0);
    items->setFocus();
    // The row is reached by a key press because a combo box reports a user's choice for keys but
    // not for setCurrentIndex. With the valve in row 1 the box is set to row 0 and Down leads to
    // 1. With it in row 0 the box is set to row 1 and Up leads to 0. The check after it fails for
    // any other row.
    items->setCurrentIndex(valveRow == 0 ? 1 : 0);
    QTest::keyClick(items, valveRow == 0 ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_EQ(items->currentIndex(), valveRow);
    EXPECT_TRUE(SameImage(preview->Bitmap(), m_valve));
    EXPECT_EQ(pump->RefCount(), pumpUses);
    EXPECT_EQ(valve->RefCount(), valveUses);

    Apply();
    EXPECT_EQ(button->PictureName(), QStringLiteral("valve.bmp"));
    EXPECT_TRUE(SameImage(Face(*button), m_valve));
    // The button holds the new picture; the undo step's copy the old one.
    EXPECT_EQ(valve->RefCount(), valveUses + 1);
    EXPECT_EQ(pump->RefCount(), pumpUses);

    Undo();
    auto* undone = Find<CButtonWin>([id](const CButtonWin& b) { return b.Id() == id; });
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->PictureName().toLower(), plantexample::kBitmapFile);
    ASSERT_NE(undone->Picture(), nullptr);
    // The first check ties the window to the restored picture, and the second shows that the two
    // pictures can be told apart.
    EXPECT_TRUE(SameImage(Face(*undone), undone->Picture()->Image()));
    EXPECT_FALSE(SameImage(Face(*undone), m_valve));
}

TEST_F(PickersWindowTest, DefineFrameLendsTheBarsBitmapPickerAndGivesItBack) {
    auto alarm = std::make_unique<CGraphAlarmCtl>(CGraphAlarmCtl::kModePicture, Context());
    alarm->SetBinding({1, 10, 0, 0}, false);
    CGraphAlarmCtl* form = Add(std::move(alarm));
    const int32_t id = form->Id();
    Select(form);
    CRangesBlock& ranges = m_bar->DynFormBlocks().Ranges();
    ASSERT_TRUE(ranges.HasControls());
    CBitmapFileBlock& picker = Bitmaps();
    // The selected form does not use the picker, so any controls it has while the dialog is open
    // were created for the loan. Its parent is noted here to prove that it returns to the same
    // place.
    ASSERT_FALSE(picker.HasControls());
    QWidget* home = picker.parentWidget();

    bool lent = false;
    RunForReal(QStringLiteral("CRangeFrameDlg"), [&](QDialog& dialog) {
        // This has to be read while the dialog is open, since the picker is back in the bar
        // afterwards. The flag starts as false, so the test also fails if the dialog never opens.
        lent = dialog.isAncestorOf(&picker) && picker.isVisible() && picker.HasControls();
        dialog.findChild<QLineEdit*>(QStringLiteral("2013"))->setText(QStringLiteral("1"));
        // The fields are found by their object names. The 5 typed here is what entry.Maximum() is
        // expected to return, and 5 is exact as a float, so a plain comparison will do.
        dialog.findChild<QLineEdit*>(QStringLiteral("2012"))->setText(QStringLiteral("5"));
    });
    QTest::mouseClick(ranges.Button(CRangesBlock::kAdd), Qt::LeftButton);
    EXPECT_TRUE(lent);
    EXPECT_EQ(picker.parentWidget(), home);
    EXPECT_FALSE(picker.HasControls());
    ASSERT_EQ(ranges.State().Count(), 1);
    const CRangeEntry& entry = ranges.State().entries[0];
    // Nothing was chosen in the dialog, so the entry takes the picture the borrowed picker offered
    // by itself.
    EXPECT_EQ(entry.media.source.toLower(), plantexample::kBitmapFile);
    EXPECT_TRUE(entry.media.bitmap);
    EXPECT_EQ(entry.Maximum(), 5.0f);

    Apply();
    ASSERT_EQ(form->MediaStates().size(), 1u);
    EXPECT_EQ(form->MediaStates()[0].source.toLower(), plantexample::kBitmapFile);

    Undo();
    auto* undone = Find<CGraphAlarmCtl>([id](const CGraphAlarmCtl& g) { return g.Id() == id; });
    ASSERT_NE(undone, nullptr);
    EXPECT_TRUE(undone->MediaStates().empty());
}

TEST_F(PickersWindowTest, TheTextRangeDialogsLendThePenBlockBesideTheirFields) {
    auto alarm = std::make_unique<CGraphAlarmCtl>(CGraphAlarmCtl::kModeDirectText, Context());
    alarm->SetBinding({1, 10, 0, 0}, false);
    CGraphAlarmCtl* form = Add(std::move(alarm));
    Select(form);
    CRangesBlock& ranges = m_bar->DynFormBlocks().Ranges();
    CPenBlock& pen = m_bar->PenBlock();
    CTextFileBlock& texts = m_bar->MediaObjectBlocks().TextFiles();
    QWidget* home = pen.parentWidget();

    // "Direct Input": "Setup range" with the pen block.
    ranges.SetDirectText(true);
    bool penLent = false;
    RunForReal(QStringLiteral("CRangeSetupDlg"), [&](QDialog& dialog) {
        penLent = dialog.isAncestorOf(&pen) && pen.HasControls();
        dialog.findChild<QLineEdit*>(QStringLiteral("2207"))->setText(QStringLiteral("Hot"));
    });
    QTest::mouseClick(ranges.Button(CRangesBlock::kAdd), Qt::LeftButton);
    EXPECT_TRUE(penLent);
    EXPECT_EQ(pen.parentWidget(), home);
    ASSERT_EQ(ranges.State().Count(), 1);
    EXPECT_EQ(ranges.State().entries[0].text, QStringLiteral("Hot"));

    // "Resources": "Define frame" with the text picker and the pen block.
    ranges.SetDirectText(false);
    bool bothLent = false;
    RunForReal(QStringLiteral("CRangeFrameDlg"), [&](QDialog& dialog) {
        bothLent = dialog.isAncestorOf(&pen) && dialog.isAncestorOf(&texts);
    });
    QTest::mouseClick(ranges.Button(CRangesBlock::kAdd), Qt::LeftButton);
    EXPECT_TRUE(bothLent);
    EXPECT_EQ(pen.parentWidget(), home);
    EXPECT_FALSE(texts.HasControls());
    // The second entry joins the first although the kind of text was switched in between, so the
    // new one is at index 1. Nothing is applied in this test, and the checks read the block's
    // state only.
    ASSERT_EQ(ranges.State().Count(), 2);
    EXPECT_EQ(ranges.State().entries[1].media.source, QStringLiteral("notes.txt"));
    EXPECT_TRUE(ranges.State().entries[1].media.text);
}

TEST_F(PickersWindowTest, TheThresholdPagesLendThePenBlockAndThePickerTakesAResourceText) {
    const uint16_t mode = CGraphAlarmCtl::kModeTwoStates | CGraphAlarmCtl::kModeResourceText;
    auto alarm = std::make_unique<CGraphAlarmCtl>(mode, Context());
    alarm->SetBinding({1, 10, 0, 0}, false);
    CGraphAlarmCtl* form = Add(std::move(alarm));
    Select(form);
    CThresholdBlock& block = m_bar->DynFormBlocks().Threshold();
    ASSERT_TRUE(block.HasControls());
    CPenBlock& pen = m_bar->PenBlock();
    // Here the pen block sits in the threshold block itself, not in a dialog, and stays there for
    // as long as the form's block is shown.
    EXPECT_TRUE(block.isAncestorOf(&pen));
    EXPECT_TRUE(pen.isVisible());

    CTextFileBlock& texts = m_bar->MediaObjectBlocks().TextFiles();
    bool lent = false;
    RunForReal(QStringLiteral("CFramePickDlg"),
               [&](QDialog& dialog) { lent = dialog.isAncestorOf(&texts) && texts.HasControls(); });
    QTest::mouseClick(block.Button(CThresholdBlock::kChange), Qt::LeftButton);
    EXPECT_TRUE(lent);
    EXPECT_FALSE(texts.HasControls());
    EXPECT_EQ(block.State().media[0].source, QStringLiteral("notes.txt"));
    ASSERT_TRUE(block.State().media[0].text);
    EXPECT_TRUE(block.IsModified());
    // The state's preview draws the text in the page's font on the face.
    auto* preview = Child<CFramePreview>(&block, CThresholdBlock::kPreview);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Text(), block.State().media[0].text.Get()->Text());
    // In RGB32 each pixel reads as opaque, just like the value of QColor::rgb(), so the two can be
    // compared directly.
    const QImage shot = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb face = preview->palette().button().color().rgb();
    const QRect area = preview->contentsRect();
    // Counts the pixels that differ from the button colour inside the frame. QRect's bottom() and
    // right() are the last row and column themselves, hence the <= in both loops. Only "more than
    // none" is required, because the exact shapes depend on the font.
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ink += shot.pixel(x, y) != face;
    EXPECT_GT(ink, 0);

    // Leaving the form's blocks gives the pen block back to the bar.
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Escape);
    // The text was picked but not applied, so the block is still modified. The answer is queued
    // ahead of the calls below, in case leaving the form asks about the change.
    m_prompts.QueueAnswer(PromptAnswer::No);
    Frame().Actions()->UpdateAll();
    m_bar->HideStyleBar();
    EXPECT_FALSE(block.HasControls());
    EXPECT_FALSE(block.isAncestorOf(&pen));
}

}  // namespace
