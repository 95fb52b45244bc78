// The style bar in the running editor: the blocks of a tool, new forms
// made with the bar's choices, editing a selected form's blocks and
// applying them with one undo step, the question about changed blocks, the
// popups of the style buttons, a user's whole path from picking forms to
// the saved file; and the colour dialog on screen.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "../common/palettecolour.h"
#include "blocks/bindingblock.h"
#include "blocks/colorbutton.h"
#include "blocks/dynformblocks.h"
#include "blocks/lineblocks.h"
#include "blocks/thresholdblock.h"
#include "blocks/toolstylebar.h"
#include "editorwindow.h"
#include "examples/plantexample.h"
#include "forms/barctl.h"
#include "forms/shapectl.h"
#include "items/ctl.h"
#include "items/itemfactory.h"
#include "items/lineitem.h"
#include "items/objectctl.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "platform/gdi/cdc.h"
#include "platform/ui/commandactions.h"
#include "platform/ui/prompts.h"
#include "platform/ui/qtprompts.h"
#include "project/documentfilestate.h"
#include "project/graphicbase.h"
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
    QRgb Rgb(uint16_t index) { return ShownPaletteColour(m_node, index); }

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

TEST_F(StyleBarTest, ChoosingAnotherToolEndsTheWaitForAFigure) {
    ClickTool(kToolColorAlarms);
    EXPECT_EQ(m_bar->ShownType(), 206);
    ASSERT_TRUE(m_bar->IsConverting());
    ClickTool(kToolRectangle);
    EXPECT_EQ(m_bar->ShownType(), 157);
    EXPECT_FALSE(m_bar->IsConverting());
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
        // Clicks beside the cells keep the choice.
        for (const QPoint outside : {QPoint(-20, 40), QPoint(300, 300), QPoint(40, 260)})
            QTest::mouseClick(swatch, Qt::LeftButton, {}, outside);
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
// The blocks of a selected form leave the column as it was; the Apply button
// stands in the part of the bar that shows, and wider blocks scroll.
TEST_F(StyleBarTest, TheBlocksShownLeaveTheColumnAndShowTheirApplyButton) {
    const int column = Frame().ProjectView()->width();
    m_view->SelectForm(m_screen->Root().StaticChildren()[2].get());
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    QTest::qWait(20);
    EXPECT_LE(m_bar->ApplyButton()->geometry().right(), m_bar->viewport()->width());
    EXPECT_EQ(Frame().ProjectView()->width(), column);
}

// The whole path of a user on the example's "Levels" screen of the Tanks
// node, whose texts are bound to the channel base: forms picked with the
// mouse show their blocks; a colour, a line width and a binding changed in
// the bar and applied change the forms with one undo step each, undone and
// redone from the keyboard; the saved node file holds the new values.
// A new form waits for its blocks to be complete: a two-state picture alarm
// without its pictures is not made, and the bar says why.
TEST_F(StyleBarTest, ANewFormIsRefusedWhileAShownBlockIsIncomplete) {
    m_app->Router().Dispatch(kToolGraphicAlarms);
    Frame().ApplyVariant(kToolGraphicAlarms, 3010);  // pictures, two states
    CThresholdBlock& threshold = m_bar->DynFormBlocks().Threshold();
    ASSERT_TRUE(WaitFor([&] { return threshold.HasControls(); }));
    ASSERT_FALSE(threshold.Validate());
    const size_t before = m_screen->Root().DynamicChildren().size();
    Drag(QPoint(300, 300), QPoint(360, 340));
    EXPECT_EQ(m_screen->Root().DynamicChildren().size(), before);
    EXPECT_EQ(m_prompts.ShownMessages().size(), 1u);
}

class StyleBarPathTest : public StyleBarTest {
protected:
    void OpenLevels() {
        m_node = nullptr;
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == "Tanks") m_node = e.node.get();
        ASSERT_NE(m_node, nullptr);
        ASSERT_TRUE(Tree().SelectNode(m_node));
        m_app->Router().Dispatch(CPrjView::kCmdLoad);
        ASSERT_TRUE(m_node->IsLoaded());
        m_screen = m_node->Groups()[0].screens[1].get();
        ASSERT_EQ(m_screen->Name(), QStringLiteral("Levels"));
        ASSERT_TRUE(Tree().SelectScreen(m_screen));
        m_view = Frame().OpenSelectedScreen();
        ASSERT_NE(m_view, nullptr);
        ASSERT_EQ(Frame().ActiveView(), m_view);
    }
    // The first form of the screen's lists of a kind.
    CSkvItem* FirstOfKind(ItemKind kind) {
        for (bool isStatic : {false, true})
            for (const auto& f :
                 isStatic ? m_screen->Root().StaticChildren() : m_screen->Root().DynamicChildren())
                if (f->GetKind() == kind) return f.get();
        return nullptr;
    }
    // A click with the mouse on the form's outline (what hits while
    // editing), halfway up its left edge.
    void ClickForm(CSkvItem* form) {
        ASSERT_NE(form, nullptr);
        const QRect r = m_view->Mapping().ScreenToClient(form->ItemRect());
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(r.left(), r.center().y()));
        ASSERT_TRUE(WaitFor([&] { return m_view->Selection().First() == form; }));
    }
    // A click on an empty place of the view takes the focus there (the
    // selection stays), and Escape leaves the selection.
    void LeaveSelection() {
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(790, 590));
        ASSERT_FALSE(m_view->Selection().Empty());
        Key(Qt::Key_Escape);
        ASSERT_TRUE(m_view->Selection().Empty());
    }
    // Keys go where the focus is, as typed.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        Frame().Actions()->UpdateAll();
        QTest::keyClick(focus, key, mods);
    }
    // The offscreen platform leaves a closed popup the active window, where
    // a desktop gives the activation back to the editor's window.
    void Reactivate() {
        Frame().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }
    // Opens one of the binding block's lists with a click and picks the
    // entry of that text in it; the entry's index answers.
    int PickInList(int listId, const QString& entry) {
        auto* list = Child<QComboBox>(&m_bar->BindBlock(), listId);
        EXPECT_NE(list, nullptr) << listId;
        if (!list) return -1;
        const int index = list->findText(entry);
        EXPECT_GE(index, 0) << entry.toStdString();
        QTest::mouseClick(list, Qt::LeftButton);
        QAbstractItemView* popup = list->view();
        EXPECT_TRUE(WaitFor([&] { return popup->isVisible(); }));
        // The arrow keys move in the open list, Return takes the entry.
        for (int at = list->currentIndex(); at != index; at += at < index ? 1 : -1)
            QTest::keyClick(popup, at < index ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(popup, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return !popup->isVisible(); }));
        Reactivate();
        EXPECT_EQ(list->currentIndex(), index);
        return index;
    }
};

TEST_F(StyleBarPathTest, FormsPickedWithTheMouseShowTheirBlocks) {
    OpenLevels();
    if (HasFatalFailure()) return;
    struct Case {
        ItemKind kind;
        Names blocks;
    };
    const Case cases[] = {
        {kKindLine, {"LineBlock", "DynBlock", "TooltipBlock"}},
        {kKindRectangle, {"LineBlock", "FillBlock", "DynBlock", "TooltipBlock"}},
        {kKindStaticText, {"PenBlock", "OrientBlock", "TextBlock", "DynBlock"}},
        {kKindDynamicText,
         {"PenBlock", "BlinkColorBlock", "BindBlock", "MaskBlock", "ActionsBlock", "DynBlock",
          "TooltipBlock"}},
        {CBarCtl::kKind,
         {"BindBlock", "MaskBlock", "ScaleRangeBlock", "DynBlock", "BarFillBlock", "TooltipBlock"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ClickForm(FirstOfKind(c.kind));
        ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
        EXPECT_TRUE(m_bar->isVisible());
        EXPECT_EQ(Placed(), c.blocks);
    }
    // The bound text's lists show its binding from the channel base.
    ClickForm(FirstOfKind(kKindDynamicText));
    CBindBlock& bind = m_bar->BindBlock();
    EXPECT_EQ(Child<QComboBox>(&bind, CBindBlock::kObjectList)->currentText(),
              QStringLiteral("Tank"));
    EXPECT_EQ(Child<QComboBox>(&bind, CBindBlock::kChannelList)->currentText(),
              QStringLiteral("Level"));
    // Escape in the view leaves the selection and hides the bar.
    LeaveSelection();
    EXPECT_FALSE(m_bar->isVisible());
}

TEST_F(StyleBarPathTest, ColourWidthAndBindingAppliedUndoneRedoneAndSaved) {
    OpenLevels();
    if (HasFatalFailure()) return;
    CSkvItem* line = FirstOfKind(kKindLine);
    auto* text = dynamic_cast<CCtl*>(FirstOfKind(kKindDynamicText));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(line->LineWidth(), 3);
    ASSERT_EQ(text->SourceId(), 2);

    // The line: a colour from the dialog, a width from the popup, Apply.
    ClickForm(line);
    ASSERT_NE(m_bar->ApplyButton(), nullptr);
    const uint16_t lineColour = line->GetColorIndex(true);
    ChooseColour(m_bar->LineBlock(), stylebtn::kPenColor, 40);
    QTest::mouseClick(m_bar->LineBlock().Button(stylebtn::kLineWidth), Qt::LeftButton);
    CPopupGrid* popup = m_bar->Popup();
    ASSERT_TRUE(popup->IsOpen());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->State().CellRect(5).center());  // 6
    ASSERT_FALSE(popup->IsOpen());
    Reactivate();
    EXPECT_EQ(line->LineWidth(), 3);  // nothing until Apply
    const int steps = m_screen->UndoList().Count();
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(line->GetColorIndex(true), 40);
    EXPECT_EQ(line->LineWidth(), 6);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 1);

    // The bound text: another text colour and binding, Apply.
    ClickForm(text);
    ASSERT_NE(m_bar->ApplyButton(), nullptr);
    const uint16_t textColour = text->GetColorIndex(true);
    ChooseColour(m_bar->PenBlock(), stylebtn::kPenColor, 41);
    PickInList(CBindBlock::kObjectList, QStringLiteral("Boiler"));
    PickInList(CBindBlock::kChannelList, QStringLiteral("Pump"));
    // A bit of the discrete channel.
    const int bit = PickInList(CBindBlock::kAttributeList, QStringLiteral("Bit 2"));
    ASSERT_GE(bit, 0);
    const uint8_t attribute = m_bar->BindBlock().State().Attributes()[size_t(bit)].code;
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(text->GetColorIndex(true), 41);
    EXPECT_EQ(text->SourceId(), 1);
    EXPECT_EQ(text->Channel(), 11);
    EXPECT_EQ(text->Attribute(), attribute);
    EXPECT_EQ(m_screen->UndoList().Count(), steps + 2);
    EXPECT_TRUE(m_prompts.ShownMessages().empty());

    // Ctrl+Z, once the selection is left, takes the text's step back whole,
    // then the line's; Ctrl+Y brings both back.
    const auto textAsApplied = [&] {
        return text->GetColorIndex(true) == 41 && text->SourceId() == 1 && text->Channel() == 11 &&
               text->Attribute() == attribute;
    };
    LeaveSelection();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text->GetColorIndex(true), textColour);
    EXPECT_EQ(text->SourceId(), 2);
    EXPECT_EQ(text->Channel(), 20);
    EXPECT_EQ(text->Attribute(), 0);
    EXPECT_EQ(line->GetColorIndex(true), 40);
    ASSERT_TRUE(WaitFor([&] { return !Frame().IsUndoGuardSet(); }));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(line->GetColorIndex(true), lineColour);
    EXPECT_EQ(line->LineWidth(), 3);
    EXPECT_EQ(Shown().pixel(200, 62), Rgb(7));  // the background below the thin line
    ASSERT_TRUE(WaitFor([&] { return !Frame().IsUndoGuardSet(); }));
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(line->GetColorIndex(true), 40);
    EXPECT_EQ(line->LineWidth(), 6);
    EXPECT_EQ(Shown().pixel(200, 62), Rgb(40));
    EXPECT_FALSE(textAsApplied());
    ASSERT_TRUE(WaitFor([&] { return !Frame().IsUndoGuardSet(); }));
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(textAsApplied());

    // Ctrl+S saves the changed node; its file, read back, holds the values.
    ASSERT_TRUE(m_node->IsModified());
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(m_node->IsModified());
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    CNode read;
    DocumentFileState doc;
    const auto result = CGraphicBase::LoadNodeFile(
        read, m_dir.filePath(plantexample::kProjectFolder + u'/' + m_node->GraphicBaseFile()), doc);
    ASSERT_EQ(result.status, CGraphicBase::LoadStatus::Loaded) << result.message.toStdString();
    const CObjectCtl& root = read.Groups()[0].screens[1]->Root();
    const auto indexIn = [](const auto& list, const CSkvItem* form) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == form) return i;
        return list.size();
    };
    const size_t li = indexIn(m_screen->Root().StaticChildren(), line);
    const size_t ti = indexIn(m_screen->Root().DynamicChildren(), text);
    ASSERT_LT(li, root.StaticChildren().size());
    ASSERT_LT(ti, root.DynamicChildren().size());
    const CSkvItem& savedLine = *root.StaticChildren()[li];
    ASSERT_EQ(savedLine.GetKind(), kKindLine);
    EXPECT_EQ(savedLine.GetColorIndex(true), 40);
    EXPECT_EQ(savedLine.LineWidth(), 6);
    const auto* savedText = dynamic_cast<const CCtl*>(root.DynamicChildren()[ti].get());
    ASSERT_NE(savedText, nullptr);
    EXPECT_EQ(savedText->GetColorIndex(true), 41);
    EXPECT_EQ(savedText->SourceId(), 1);
    EXPECT_EQ(savedText->Channel(), 11);
    EXPECT_EQ(savedText->Attribute(), attribute);
}
// A new channel-bound form takes the binding, mask and tooltip text shown
// in the bar while its tool is chosen.
TEST_F(StyleBarPathTest, ANewDynamicTextTakesTheBindingAndTooltipOfTheBar) {
    OpenLevels();
    if (HasFatalFailure()) return;
    ClickTool(kToolDynamicText);
    ASSERT_TRUE(m_bar->BindBlock().HasControls());
    PickInList(CBindBlock::kObjectList, QStringLiteral("Boiler"));
    PickInList(CBindBlock::kChannelList, QStringLiteral("Pump"));
    const int bit = PickInList(CBindBlock::kAttributeList, QStringLiteral("Bit 2"));
    ASSERT_GE(bit, 0);
    const uint8_t attribute = m_bar->BindBlock().State().Attributes()[size_t(bit)].code;
    auto* tip = m_bar->TooltipBlock().findChild<QLineEdit*>();
    ASSERT_NE(tip, nullptr);
    tip->setFocus();
    QTest::keyClicks(tip, QStringLiteral("Feed pump"));

    const size_t before = m_screen->Root().DynamicChildren().size();
    Drag(QPoint(500, 400), QPoint(600, 430));
    ASSERT_EQ(m_screen->Root().DynamicChildren().size(), before + 1);
    auto* made = dynamic_cast<CCtl*>(LastDynamic());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKind(), kKindDynamicText);
    EXPECT_EQ(made->SourceId(), 1);
    EXPECT_EQ(made->Channel(), 11);
    EXPECT_EQ(made->Attribute(), attribute);
    EXPECT_EQ(made->Name(), QStringLiteral("Feed pump"));
}
}  // namespace
