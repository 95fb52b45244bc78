// The style bar in the running editor: the blocks of a tool, new forms
// made with the bar's choices, editing a selected form's blocks and
// applying them with one undo step, the question about changed blocks, the
// popups of the style buttons; and the colour dialog on screen.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "blocks/colorbutton.h"
#include "blocks/lineblocks.h"
#include "blocks/toolstylebar.h"
#include "editorwindow.h"
#include "examples/plantexample.h"
#include "forms/shapectl.h"
#include "items/itemfactory.h"
#include "items/lineitem.h"
#include "items/objectctl.h"
#include "items/rectitem.h"
#include "platform/gdi/cdc.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "platform/ui/qtprompts.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/undolist.h"
#include "shell/boatframe.h"
#include "shell/formtools.h"
#include "shell/popupgrid.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"
#include "widgettest.h"

namespace {

class StyleBarTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        m_prompts.OnDialog(QStringLiteral("CSelectColorDlg"), [this](IModalDialog& d) {
            static_cast<CSelectColorDlg&>(d).Record().selected = m_nextColour;
            return true;
        });
    }

    QImage Shown() {
        return m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QRgb Rgb(uint16_t index) { return 0xFF000000u | PaletteIndexToRgb(m_node, index); }

    // Picks a colour with a colour button of a shown block.
    void ChooseColour(CStyleBlock& block, int controlId, uint16_t colour) {
        QAbstractButton* button = block.Button(controlId);
        ASSERT_NE(button, nullptr) << controlId;
        m_nextColour = colour;
        QTest::mouseClick(button, Qt::LeftButton);
        // The block hears of it once the dialog has gone.
        ASSERT_TRUE(WaitFor([&] { return block.IsModified(); }));
    }
    uint16_t m_nextColour = 0;
};

using Names = std::vector<std::string>;

TEST_F(StyleBarTest, TheRectangleToolShowsLineAndFillAndNewFormsTakeTheChoices) {
    EXPECT_FALSE(m_bar->isVisible());
    ClickTool(kToolRectangle);
    ASSERT_TRUE(m_bar->isVisible());
    EXPECT_TRUE(Frame().StyleBarHost()->isVisible());
    EXPECT_EQ(Placed(), (Names{"LineBlock", "FillBlock", "TooltipBlock"}));
    EXPECT_EQ(m_bar->ApplyButton(), nullptr);  // a new form has nothing to apply to
    // A fresh bar's pictures for the unset choices.
    CLineBlock& line = m_bar->LineBlock();
    EXPECT_EQ(ButtonBitmap(line.Button(402)), ButtonPicture(StyleBitmap(501)));
    EXPECT_EQ(ButtonBitmap(line.Button(403)), ButtonPicture(StyleBitmap(505)));
    EXPECT_EQ(ButtonBitmap(line.Button(2364)), ButtonPicture(StyleBitmap(3131)));
    EXPECT_EQ(ButtonBitmap(m_bar->FillBlock().Button(1034)), ButtonPicture(StyleBitmap(511)));
    // Blocks are stacked in order.
    EXPECT_GT(m_bar->FillBlock().y(), line.y());

    ChooseColour(line, 409, 40);
    ChooseColour(m_bar->FillBlock(), 1024, 41);
    EXPECT_EQ(m_bar->GetPenColor(), 40);
    // The colour button shows the colour.
    EXPECT_EQ(ButtonBitmap(line.Button(409)).pixel(3, 3), Rgb(40));
    // The frame's drawing attributes are the bar's store.
    EXPECT_EQ(Frame().DrawAttr().foreground, 40);
    EXPECT_EQ(Frame().DrawAttr().fill, 41);
    EXPECT_TRUE(m_prompts.ShownMessages().empty());

    Drag(QPoint(40, 40), QPoint(160, 120));
    auto* rect = dynamic_cast<CRectItem*>(LastStatic());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetColorIndex(true), 40);
    EXPECT_EQ(rect->GetColorIndex(false), 41);
    EXPECT_EQ(Shown().pixel(100, 80), Rgb(41));
}

TEST_F(StyleBarTest, ApplyWritesTheBlocksIntoTheSelectedFormAndCtrlZTakesItBack) {
    ClickTool(kToolRectangle);
    ChooseColour(m_bar->LineBlock(), 409, 40);
    Drag(QPoint(40, 40), QPoint(160, 120));
    CSkvItem* rect = LastStatic();
    ASSERT_EQ(rect->GetKind(), kKindRectangle);

    // The new form is selected: its blocks, loaded from it, with Apply.
    m_view->SelectForm(rect);
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    EXPECT_EQ(Placed(), (Names{"LineBlock", "FillBlock", "DynBlock", "TooltipBlock"}));
    QPushButton* apply = m_bar->ApplyButton();
    EXPECT_EQ(apply->width(), 80);
    EXPECT_EQ(apply->geometry().center().x() + 1, m_bar->widget()->width() / 2);
    EXPECT_EQ(apply->text(), QStringLiteral("Apply"));

    const int steps = m_screen->UndoList().Count();
    ChooseColour(m_bar->LineBlock(), 409, 77);
    EXPECT_EQ(rect->GetColorIndex(true), 40);  // nothing until Apply
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(rect->GetColorIndex(true), 77);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);
    EXPECT_FALSE(m_bar->LineBlock().IsModified());
    EXPECT_TRUE(m_node->IsModified());

    // Leaving the form asks nothing now; the outline shows the new colour.
    m_view->setFocus();
    QTest::keyClick(m_view, Qt::Key_Escape);
    EXPECT_TRUE(m_view->Selection().Empty());
    EXPECT_FALSE(m_bar->isVisible());
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    EXPECT_EQ(Shown().pixel(40, 80), Rgb(77));

    Frame().Actions()->UpdateAll();
    QTest::keyClick(m_view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Shown().pixel(40, 80), Rgb(40));
    ASSERT_FALSE(m_screen->Root().StaticChildren().empty());
    EXPECT_EQ(LastStatic()->GetColorIndex(true), 40);
    EXPECT_EQ(LastStatic()->GetKind(), kKindRectangle);  // only the Apply was undone
}

TEST_F(StyleBarTest, LeavingAChangedBlockAsksWhetherToApply) {
    ClickTool(kToolRectangle);
    Drag(QPoint(40, 40), QPoint(160, 120));
    CSkvItem* rect = LastStatic();
    const uint16_t fill = rect->GetColorIndex(false);

    // Answered No: nothing is applied and the blocks forget the change.
    m_view->SelectForm(rect);
    ASSERT_NE(m_bar->ApplyButton(), nullptr);
    ChooseColour(m_bar->FillBlock(), 1024, 60);
    m_prompts.QueueAnswer(PromptAnswer::No);
    ClickTool(kToolLine);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("Attributes changed! Apply?"));
    EXPECT_EQ(m_prompts.ShownMessages()[0].caption, QStringLiteral("Notice"));
    EXPECT_EQ(m_prompts.ShownMessages()[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(rect->GetColorIndex(false), fill);
    EXPECT_EQ(Placed(), (Names{"LineBlock", "TooltipBlock"}));  // the Line tool's blocks

    // Answered Yes, when the selection moves away: applied to the form it
    // was made for.
    m_view->SelectForm(rect);
    ChooseColour(m_bar->FillBlock(), 1024, 61);
    m_prompts.QueueAnswer(PromptAnswer::Yes);
    m_view->SelectForm(nullptr);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 2u);
    EXPECT_EQ(rect->GetColorIndex(false), 61);

    // A form of another screen: the changes are dropped without a question.
    m_view->SelectForm(rect);
    ChooseColour(m_bar->FillBlock(), 1024, 63);
    CScreen* other = m_node->Groups()[0].screens[1].get();
    ASSERT_TRUE(Tree().SelectScreen(other));
    CSvView* otherView = Frame().OpenSelectedScreen();
    ASSERT_NE(otherView, nullptr);
    ASSERT_EQ(Frame().ActiveView(), otherView);
    otherView->SelectForm(other->Root().StaticChildren().front().get());
    EXPECT_EQ(m_prompts.ShownMessages().size(), 2u);
    EXPECT_EQ(rect->GetColorIndex(false), 61);
    EXPECT_FALSE(m_bar->FillBlock().IsModified());
    otherView->SelectForm(nullptr);

    // With a tool's blocks (no Apply button) a change asks nothing and stays.
    ClickTool(kToolRectangle);
    ChooseColour(m_bar->FillBlock(), 1024, 62);
    ClickTool(kToolLine);
    EXPECT_EQ(m_prompts.ShownMessages().size(), 2u);
}

TEST_F(StyleBarTest, AStyleButtonsPopupChangesTheChoiceAndTheButton) {
    ClickTool(kToolLine);
    CLineBlock& line = m_bar->LineBlock();
    QTest::mouseClick(line.Button(402), Qt::LeftButton);
    CPopupGrid* popup = m_bar->Popup();
    ASSERT_TRUE(popup->IsOpen());
    EXPECT_EQ(popup->State().Cells(), (std::vector<uint16_t>{501, 502, 503, 504}));
    EXPECT_EQ(popup->State().Rows(), 2);
    // A second popup while one is open: nothing.
    m_bar->ShowStylePopup(403, nullptr, nullptr);
    EXPECT_EQ(popup->ControlId(), 402);

    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->State().CellRect(1).center());
    EXPECT_FALSE(popup->IsOpen());
    EXPECT_EQ(m_bar->Choices().penStyle, 502);
    EXPECT_EQ(m_bar->GetPenStyle(), 2);
    EXPECT_EQ(ButtonBitmap(line.Button(402)), ButtonPicture(StyleBitmap(502)));
    EXPECT_TRUE(line.IsModified());

    // The width popup, and a new line drawn with both choices.
    QTest::mouseClick(line.Button(403), Qt::LeftButton);
    ASSERT_TRUE(popup->IsOpen());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->State().CellRect(3).center());  // 3042
    EXPECT_EQ(m_bar->GetLineWidth(), 4);
    Drag(QPoint(40, 200), QPoint(200, 200));
    EXPECT_EQ(LastStatic()->LineWidth(), 4);
    EXPECT_EQ(LastStatic()->LineStyle(), 2);
}

TEST_F(StyleBarTest, ChoosingAVariantShowsTheBlocksOfItsType) {
    // Bars with the multilevel choice: no blocks built here yet, so the
    // column is empty but the mask names them.
    ClickTool(kToolBarForms);
    EXPECT_EQ(m_bar->ShownType(), 201);
    m_bar->OnStyleCommand(201, 703);
    EXPECT_EQ(m_bar->ShownType(), 241);
    EXPECT_EQ(m_bar->ShownBlocks() & BlockBit(BlockId::MultiBar), BlockBit(BlockId::MultiBar));
    // The variant of a tool that is not current is only stored.
    ClickTool(kToolLine);
    Frame().ApplyVariant(kToolBarForms, 702);
    EXPECT_EQ(m_bar->Choices().barKind, 702);
    EXPECT_EQ(m_bar->ShownType(), 130);
    // A type without blocks leaves none and no Apply button.
    m_bar->ShowBlocksForType(131, true, nullptr);
    EXPECT_TRUE(m_bar->PlacedBlocks().empty());
    EXPECT_EQ(m_bar->ShownBlocks(), 0u);
    EXPECT_EQ(m_bar->ApplyButton(), nullptr);
}

TEST_F(StyleBarTest, InFullScreenTheFloatingStyleWindowShowsTheBar) {
    Frame().OnFullScreen();
    ASSERT_TRUE(Frame().IsFullScreen());
    CBoatFrame* boat = Frame().ToolWindow(CSvFrame::kStyleWindow);
    ASSERT_NE(boat, nullptr);
    EXPECT_FALSE(boat->isVisible());  // the bar was hidden
    ClickTool(kToolRectangle);
    EXPECT_TRUE(boat->isVisible());
    EXPECT_EQ(boat->windowTitle(), QStringLiteral("Settings - Rectangle"));
    EXPECT_TRUE(boat->isAncestorOf(m_bar));
    EXPECT_TRUE(m_bar->isVisible());
    m_app->Router().Dispatch(kToolSelectItem);
    EXPECT_FALSE(boat->isVisible());
    Frame().OnFullScreen();
    EXPECT_FALSE(Frame().IsFullScreen());
    EXPECT_TRUE(Frame().StyleBarHost()->isAncestorOf(m_bar));
    EXPECT_EQ(StyleWindowCaption(QStringLiteral("Settings"), QStringLiteral("Bars\nA bar")),
              QStringLiteral("Settings - Bars"));
}

TEST_F(StyleBarTest, AClosedFigureClickedForAFreeShapedBarBecomesItsShape) {
    CObjectCtl& root = m_screen->Root();
    auto figure = std::make_unique<CRectItem>(&root.Context());
    figure->SetItemRect(CRect(500, 300, 560, 200));
    figure->SetName(QStringLiteral("outline"));
    CSkvItem* rect = root.AddChild(std::move(figure), true);
    rect->SetOwnerWnd(m_view->Id());
    auto open = std::make_unique<CLineItem>(&root.Context());
    open->SetItemRect(CRect(500, 100, 560, 100));
    CSkvItem* line = root.AddChild(std::move(open), true);
    line->SetOwnerWnd(m_view->Id());
    const size_t statics = root.StaticChildren().size();
    const size_t dynamics = root.DynamicChildren().size();
    const int index = int(statics) - 2;

    ClickTool(kToolBarForms);
    Frame().ApplyVariant(kToolBarForms, 702);
    EXPECT_EQ(m_bar->ShownType(), 205);
    EXPECT_TRUE(m_bar->IsConverting());
    EXPECT_EQ(Frame().PaneText(0), QStringLiteral("Select Polygon Or Rectangle"));

    // An open line is refused.
    m_view->SelectForm(line);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("Select Closed Line"));
    EXPECT_EQ(root.StaticChildren().size(), statics);
    EXPECT_TRUE(m_bar->IsConverting());

    const int steps = m_screen->UndoList().Count();
    m_view->SelectForm(rect);
    ASSERT_EQ(root.DynamicChildren().size(), dynamics + 1);
    EXPECT_EQ(root.StaticChildren().size(), statics - 1);
    auto* bar = dynamic_cast<CShapeCtl*>(root.DynamicChildren().back().get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetKind(), 205);
    EXPECT_EQ(bar->Shape(), rect);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);
    QString name;
    rect->GetName(name);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(m_bar->IsConverting());
    EXPECT_EQ(m_view->Selection().First(), bar);
    EXPECT_TRUE(m_bar->BarFillBlock().HasControls());  // the new form's blocks
    EXPECT_TRUE(Frame().PaneText(0).isEmpty());

    // Undo gives the figure back at its place in the static list.
    m_app->Router().Dispatch(kToolSelectItem);
    Frame().Actions()->UpdateAll();
    m_app->Router().Dispatch(CSvFrame::kCmdUndo);
    EXPECT_EQ(root.DynamicChildren().size(), dynamics);
    ASSERT_EQ(root.StaticChildren().size(), statics);
    EXPECT_EQ(root.StaticChildren()[size_t(index)].get(), rect);
    EXPECT_EQ(root.StaticChildren().back().get(), line);
}

TEST_F(StyleBarTest, ARunningLineTakesOnlyALineOrAPolyline) {
    CObjectCtl& root = m_screen->Root();
    auto figure = std::make_unique<CRectItem>(&root.Context());
    figure->SetItemRect(CRect(500, 300, 560, 200));
    CSkvItem* rect = root.AddChild(std::move(figure), true);
    m_bar->ShowBlocksForType(211, false, nullptr);
    ASSERT_TRUE(m_bar->IsConverting());
    const int beeps = m_prompts.Beeps();
    EXPECT_EQ(m_bar->ConvertToShapeForm(m_view, rect), nullptr);
    EXPECT_EQ(m_prompts.Beeps(), beeps + 1);
    EXPECT_EQ(root.StaticChildren().back().get(), rect);
    // Another type: nothing to convert to; and a form of no list.
    m_bar->ShowBlocksForType(201, false, nullptr);
    EXPECT_EQ(m_bar->ConvertToShapeForm(m_view, rect), nullptr);
    CRectItem stray;
    m_bar->ShowBlocksForType(211, false, nullptr);
    EXPECT_EQ(m_bar->ConvertToShapeForm(m_view, &stray), nullptr);
    m_bar->CancelShapeConversion();  // kept for the shape types
    EXPECT_TRUE(m_bar->IsConverting());
}

// ----- the colour dialog on screen -----

TEST(ColorDialog, AClickMovesTheChoiceADoubleClickTakesItCancelKeepsTheColour) {
    EnsureApp();
    auto palette = std::make_shared<CPalette>();
    for (int i = 0; i < 256; ++i) palette->colors.push_back(RGB(i, 255 - i, (i * 7) % 256));
    QtPrompts prompts;
    QWidget block;
    auto* button = new CStyleColorButton(409, &block);
    SetButtonBitmap(&block, 409, 509);
    button->SetColor(5);
    QSignalSpy chosen(button, &CStyleColorButton::ColorChosen);

    QTimer timer;
    int focusAfterClick = -1;
    WhenModal(timer, [&](QWidget* dialog) {
        auto* swatch = dialog->findChild<CPalView*>();
        ASSERT_NE(swatch, nullptr);
        swatch->resize(256, 256);
        EXPECT_EQ(swatch->Record().selected, 5);  // starts on the button's colour
        QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(16 * 3 + 8, 16 * 2 + 8));
        focusAfterClick = swatch->Record().selected;
        EXPECT_TRUE(dialog->isVisible());  // a single click does not close it
        QTest::mouseDClick(swatch, Qt::LeftButton, {}, QPoint(16 * 4 + 8, 16 * 2 + 8));
    });
    EXPECT_TRUE(button->ChooseColor(palette, prompts));
    EXPECT_EQ(focusAfterClick, 35);
    EXPECT_EQ(button->Color(), 36);
    ASSERT_TRUE(WaitFor([&] { return chosen.count() == 1; }));
    EXPECT_EQ(chosen[0][0].toInt(), 409);
    EXPECT_EQ(chosen[0][1].value<uint16_t>(), 36);
    EXPECT_EQ(ButtonBitmap(button).pixel(2, 2), 0xFF000000u | qRgb(36, 219, (36 * 7) % 256));

    QTimer cancel;
    WhenModal(cancel, [](QWidget* dialog) {
        auto* swatch = dialog->findChild<CPalView*>();
        QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(8, 8));
        ClickButton(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(button->ChooseColor(palette, prompts));
    QTest::qWait(20);
    EXPECT_EQ(button->Color(), 36);
    EXPECT_EQ(chosen.count(), 1);
}

}  // namespace
namespace {
// The left column widens to the blocks of a selected form, so that none of
// them, and not the Apply button, is cut off.
TEST_F(StyleBarTest, TheColumnWidensToTheBlocksShown) {
    m_view->SelectForm(m_screen->Root().StaticChildren()[2].get());
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    QTest::qWait(20);
    EXPECT_LE(m_bar->ApplyButton()->geometry().right(), m_bar->viewport()->width());
}
}  // namespace
