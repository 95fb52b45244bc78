// The property grid and dynamics blocks in the running editor: a selection
// edited in the grid, dynamics applied from the check list with one undo
// step, and a centre dragged in the view while the transform dialog is
// open.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "blocks/colorbutton.h"
#include "blocks/dynblock.h"
#include "blocks/propertygrid.h"
#include "blocks/propgridblock.h"
#include "blocks/toolstylebar.h"
#include "blocks/transformdlg.h"
#include "editorwindow.h"
#include "examples/plantexample.h"
#include "forms/devicesctl.h"
#include "forms/movectl.h"
#include "forms/rotatectl.h"
#include "items/itemfactory.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/undolist.h"
#include "shell/formtools.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "widgettest.h"

namespace {

// Draws forms with the real tools, edits them through the property grid and the dynamics block,
// and compares the forms and the undo list before and after. Some edits act at once, while others
// wait in the block until Apply or the dialog's OK. Blocks are filled some time after a selection,
// so the tests wait for a control before using it. Undo may replace the items, so forms are
// fetched from the screen's lists again after it.
class GridWindowTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        // A failed assertion in the base SetUp returns only from that function, so the handler is
        // registered only if the editor came up.
        if (HasFatalFailure()) return;
        m_prompts.OnDialog(QStringLiteral("CSelectColorDlg"), [this](IModalDialog& d) {
            // The colour is read through this when the dialog is asked for, not when the handler
            // is registered. Setting m_nextColour just before a click is therefore enough to
            // choose the answer.
            static_cast<CSelectColorDlg&>(d).Record().selected = m_nextColour;
            return true;
        });
    }

    // Turns a screen point, whose y grows upwards, into client coordinates, whose y grows
    // downwards. With a screen height of 600 and no scrolling, the point (40, 560) becomes (40,
    // 40).
    QPoint ClientOf(CPoint p) {
        const ScreenMapping m = m_view->Mapping();
        return QPoint(p.x - m.scrollX, m.screenHeight - p.y - m.scrollY);
    }
    // A rectangle drawn with its tool; the selection tool is current after.
    CSkvItem* NewRectangle(QPoint from, QPoint to) {
        ClickTool(kToolRectangle);
        Drag(from, to);
        m_app->Router().Dispatch(kToolSelectItem);
        // A newly drawn form is appended, so the last static child is the one just made. The
        // screen owns it and the caller only borrows the pointer.
        return m_screen->Root().StaticChildren().back().get();
    }
    // Ctrl+Z once the selection is left.
    void Undo() {
        m_view->setFocus();
        QTest::keyClick(m_view, Qt::Key_Escape);
        // Refreshes the actions after Escape has changed the selection, so that the shortcut meets
        // the undo command in its current state.
        Frame().Actions()->UpdateAll();
        QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    }
    uint16_t m_nextColour = 0;
};

using Names = std::vector<std::string>;

TEST_F(GridWindowTest, TwoSelectedFormsAreEditedInTheGridAndCtrlZTakesItBack) {
    CSkvItem* a = NewRectangle(QPoint(30, 30), QPoint(90, 80));
    CSkvItem* b = NewRectangle(QPoint(120, 30), QPoint(180, 80));
    // One colour index serves for both rectangles, since they are drawn with the same tool and
    // settings; the end of the test compares each of them with it.
    const uint16_t before = a->GetColorIndex(true);
    m_view->SelectForm(a);
    m_view->AddToSelection(b);
    // Called by hand once both forms are selected, so that the blocks are set up for the pair.
    m_view->OnSelectionChanged(true, true);
    ASSERT_TRUE(WaitFor([&] { return Placed() == Names{"PropsBlock"}; }));
    EXPECT_EQ(m_bar->ApplyButton(), nullptr);
    CPropertyGrid* grid = m_bar->PropsBlock().Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isVisible());
    ASSERT_NE(grid->Row(kPropForeground), nullptr);
    EXPECT_EQ(grid->Row(kPropForeground)->text(0), QStringLiteral("Foreground color"));

    const int steps = m_screen->UndoList().Count();
    auto* colour = qobject_cast<QPushButton*>(grid->Editor(kPropForeground));
    ASSERT_NE(colour, nullptr);
    m_nextColour = 90;
    QTest::mouseClick(colour, Qt::LeftButton);
    EXPECT_EQ(a->GetColorIndex(true), 90);
    EXPECT_EQ(b->GetColorIndex(true), 90);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);
    EXPECT_TRUE(m_node->IsModified());
    // The rows are built again with the new value.
    ASSERT_TRUE(WaitFor(
        [&] { return grid->Editor(kPropForeground) && grid->Editor(kPropForeground) != colour; }));

    // A second change of the same showing makes no second step.
    m_nextColour = 91;
    QTest::mouseClick(qobject_cast<QPushButton*>(grid->Editor(kPropForeground)), Qt::LeftButton);
    EXPECT_EQ(b->GetColorIndex(true), 91);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);

    // One undo has to take back both changes on both forms: the colour goes from 91 straight to
    // the first one, not to 90, because the two edits share one step.
    Undo();
    const auto& statics = m_screen->Root().StaticChildren();
    ASSERT_GE(statics.size(), 2u);
    EXPECT_EQ(statics[statics.size() - 2]->GetColorIndex(true), before);
    EXPECT_EQ(statics.back()->GetColorIndex(true), before);
}

TEST_F(GridWindowTest, ADevicesFormIsEditedInItsOwnTableAndAppliedWithTheGridsButton) {
    // The tool alone: the table of the bar's form for new Devices forms,
    // with nothing to apply.
    ClickTool(kToolDevices);
    ASSERT_TRUE(WaitFor([&] { return Placed() == Names{"PropsBlock"}; }));
    EXPECT_EQ(m_bar->PropsBlock().ApplyButton(), nullptr);
    EXPECT_EQ(m_bar->PropsBlock().NewFormMode(), 1);
    EXPECT_EQ(m_bar->PropsBlock().Grid()->State().Entries().size(),
              size_t(CDeviceCtl::kPropertyCount));
    // The drag is 60 wide and 160 high, and the form made from it reports itself as vertical,
    // which is the starting value for the check box below.
    Drag(QPoint(40, 40), QPoint(100, 200));
    auto* device = dynamic_cast<CDeviceCtl*>(m_screen->Root().DynamicChildren().back().get());
    ASSERT_NE(device, nullptr);
    m_app->Router().Dispatch(kToolSelectItem);
    ASSERT_TRUE(device->IsVertical());

    m_view->SelectForm(device);
    CPropsBlock& block = m_bar->PropsBlock();
    ASSERT_TRUE(WaitFor([&] { return block.ApplyButton() != nullptr; }));
    EXPECT_EQ(m_bar->ApplyButton(), nullptr);  // the grid has its own
    EXPECT_TRUE(block.Applicable());
    // The button sits centred under the grid.
    EXPECT_EQ(block.ApplyButton()->geometry().bottom() + 1, block.height());
    auto* vertical = qobject_cast<QCheckBox*>(block.Grid()->Editor(100));
    ASSERT_NE(vertical, nullptr);
    EXPECT_TRUE(vertical->isChecked());
    // DoneCount is taken before the check box is clicked, so the single extra step after Apply
    // covers the whole edit, including the click that only marked the block as modified.
    const int steps = m_screen->UndoList().DoneCount();
    vertical->click();
    EXPECT_TRUE(block.IsModified());
    EXPECT_TRUE(device->IsVertical());  // nothing until Apply
    QTest::mouseClick(block.ApplyButton(), Qt::LeftButton);
    EXPECT_FALSE(device->IsVertical());
    EXPECT_FALSE(block.IsModified());
    EXPECT_EQ(m_screen->UndoList().DoneCount(), steps + 1);

    Undo();
    // The form is taken from the list again, because undo may have put another object in its
    // place.
    device = dynamic_cast<CDeviceCtl*>(m_screen->Root().DynamicChildren().back().get());
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsVertical());

    // A change left pending is offered when the selection goes.
    m_view->SelectForm(device);
    ASSERT_TRUE(WaitFor([&] { return block.Grid() && block.Grid()->Editor(100); }));
    qobject_cast<QCheckBox*>(block.Grid()->Editor(100))->click();
    // The answer is queued first, because the question is asked inside SelectForm(nullptr), before
    // that call returns. Yes applies the cleared check box to the form that is losing its
    // selection.
    m_prompts.QueueAnswer(PromptAnswer::Yes);
    m_view->SelectForm(nullptr);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("Attributes changed! Apply?"));
    EXPECT_FALSE(device->IsVertical());
}

TEST_F(GridWindowTest, TheCheckedDynamicsGoToTheFormOnApplyAndCtrlZTakesThemBack) {
    CSkvItem* rect = NewRectangle(QPoint(40, 40), QPoint(160, 120));
    m_view->SelectForm(rect);
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    CDynBlock& dyn = m_bar->DynBlock();
    ASSERT_TRUE(dyn.HasControls());
    auto* list = dyn.findChild<QListWidget*>(QStringLiteral("2227"));
    ASSERT_NE(list, nullptr);
    // Rows of this list have the same indexes as OpenDialog, TransTemplate and Checked in the
    // tests below; the last one, 2, is rotation.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Rotating"));
    list->item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dyn.IsModified());
    EXPECT_FALSE(rect->HasDynamics());  // nothing until Apply

    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    ASSERT_EQ(rect->Dynamics().size(), 1u);
    EXPECT_EQ(rect->Dynamics()[0]->GetKind(), kKindRotating);
    EXPECT_TRUE(rect->Style() & CSkvItem::kStyleHasDynamics);

    Undo();
    EXPECT_FALSE(m_screen->Root().StaticChildren().back()->HasDynamics());
}

TEST_F(GridWindowTest, TheRotationCentreIsDraggedInTheViewWhileTheDialogIsOpen) {
    CSkvItem* rect = NewRectangle(QPoint(40, 40), QPoint(160, 120));
    m_view->SelectForm(rect);
    ASSERT_TRUE(WaitFor([&] { return m_bar->DynBlock().HasControls(); }));
    CDynBlock& dyn = m_bar->DynBlock();
    auto* list = dyn.findChild<QListWidget*>(QStringLiteral("2227"));
    ASSERT_NE(list, nullptr);
    list->setCurrentRow(2);
    // The dialog is not modal: the call returns with it open and the view in its rotating mode, so
    // the mouse can go on working in the view.
    dyn.OpenDialog(2);
    CTransDlg* dialog = dyn.Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(m_view->MouseMode(), CSvView::kModeRotating);
    dyn.OpenDialog(2);  // a second opening does nothing
    EXPECT_EQ(dyn.Dialog(), dialog);

    // The centre starts at the form's (left, top); a press on it drags it.
    const CRect r = rect->ItemRect();
    const QPoint centre = ClientOf(CPoint(r.left, r.top));
    Drag(centre, centre + QPoint(30, 20));
    auto* d = dynamic_cast<CRotateCtl*>(dialog->State().Dynamic());
    ASSERT_NE(d, nullptr);
    // The centre is kept relative to the form's (left, top) and starts at (0, 0). Dragging 30
    // right and 20 down in client coordinates gives (30, -20), since y grows upwards on the
    // screen.
    EXPECT_EQ(d->Centre(), CPoint(30, -20));
    auto* manual = dialog->findChild<QRadioButton*>(QStringLiteral("2255"));
    ASSERT_NE(manual, nullptr);
    EXPECT_TRUE(manual->isChecked());

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    EXPECT_EQ(dyn.Dialog(), nullptr);
    EXPECT_EQ(m_view->MouseMode(), CSvView::kModeSelect);
    EXPECT_TRUE(dyn.Checked()[2]);
    EXPECT_TRUE(dyn.IsModified());
    // OK has copied the centre from the dialog's dynamic into the view's template; the dialog is
    // already gone here, so the template is what remains to be read.
    EXPECT_EQ(static_cast<CRotateCtl&>(m_view->TransTemplate(2)).Centre(), CPoint(30, -20));
}

TEST_F(GridWindowTest, CtrlAndShiftOnAPathVertexInsertAndRemoveIt) {
    CSkvItem* rect = NewRectangle(QPoint(40, 40), QPoint(100, 80));
    m_view->SelectForm(rect);
    ASSERT_TRUE(WaitFor([&] { return m_bar->DynBlock().HasControls(); }));
    CDynBlock& dyn = m_bar->DynBlock();
    dyn.OpenDialog(0);
    ASSERT_NE(dyn.Dialog(), nullptr);
    EXPECT_EQ(m_view->MouseMode(), CSvView::kModeMoving);
    auto* move = dynamic_cast<CMoveCtl*>(dyn.Dialog()->State().Dynamic());
    ASSERT_NE(move, nullptr);
    // A form without a path starts from its rest place to its far corner.
    const CRect r = rect->ItemRect();
    ASSERT_EQ(move->Path().size(), 2u);
    EXPECT_EQ(move->Path()[1].x, r.right - r.left);
    // Path points are offsets from the form's (left, top), so both are added back before the point
    // is turned into client coordinates for the mouse.
    const QPoint end = ClientOf(CPoint(r.left + move->Path()[1].x, r.top + move->Path()[1].y));

    // With Ctrl, a press on the end vertex inserts another one after it: the path grows from 2
    // points to 3 and the new point, index 2, becomes current.
    Send(QEvent::MouseButtonPress, end, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    Send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    ASSERT_EQ(move->Path().size(), 3u);
    EXPECT_EQ(move->CurrentVertex(), 2);
    auto* value = dyn.Dialog()->findChild<QLineEdit*>(QStringLiteral("2258"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), QStringLiteral("100"));

    Send(QEvent::MouseButtonPress, end, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    Send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(move->Path().size(), 2u);
    // Only two points are left, the fewest a path may have, so this press is refused with a
    // message and the path stays as it is.
    Send(QEvent::MouseButtonPress, end, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text,
              QStringLiteral("Path must contain 2 points at least!"));
    EXPECT_EQ(move->Path().size(), 2u);

    // Cancel leaves the view's template as it was and ends the mode.
    const std::vector<CPathPoint> kept = static_cast<CMoveCtl&>(m_view->TransTemplate(0)).Path();
    QTest::mouseClick(dyn.Dialog()->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
    EXPECT_EQ(dyn.Dialog(), nullptr);
    EXPECT_EQ(m_view->MouseMode(), CSvView::kModeSelect);
    EXPECT_EQ(static_cast<CMoveCtl&>(m_view->TransTemplate(0)).Path(), kept);
    EXPECT_FALSE(dyn.Checked()[0]);
}

}  // namespace
