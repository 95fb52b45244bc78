// Keys and clicks that take the style bar's blocks down while one of the
// bar's own fields has them: Escape (the selection goes, the selection tool
// comes back), Ctrl+Delete (the selected form goes) and Apply (the blocks
// are shown anew). The editor goes on with the edit made before. A click
// on another item of the project tree leaves the selection too.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTest>
#include <QTreeView>
#include <set>

#include "blocks/lineblocks.h"
#include "blocks/toolstylebar.h"
#include "editorwindow.h"
#include "forms/dyntextctl.h"
#include "forms/graphalarmctl.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "project/undolist.h"
#include "shell/formtools.h"

namespace {

class StyleBarKeysWindowTest : public EditorWindowTest {
protected:
    IItemContext* Context() { return &m_screen->Root().Context(); }

    template <typename T>
    T* Add(std::unique_ptr<T> form) {
        form->SetItemRect(CRect(300, 300, 380, 330));
        return static_cast<T*>(m_screen->Root().AddChild(std::move(form), false, m_screen));
    }
    // The controls of the shown blocks that take the keys, one of each
    // widget class.
    std::vector<QWidget*> FieldsOfEachKind() {
        std::vector<QWidget*> out;
        std::set<QString> classes;
        for (CStyleBlock* block : m_bar->PlacedBlocks())
            for (QWidget* w : block->findChildren<QWidget*>()) {
                if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
                    continue;
                if (classes.insert(QString::fromLatin1(w->metaObject()->className())).second)
                    out.push_back(w);
            }
        if (m_bar->ApplyButton()) out.push_back(m_bar->ApplyButton());
        return out;
    }
    // The key goes where the keyboard focus is, as the window sends it.
    void PressInFocus(QWidget* field, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        field->setFocus();
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() != nullptr; }));
        ASSERT_TRUE(m_bar->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        // The controls taken away go once the event loop runs.
        QTest::qWait(1);
    }
    QLineEdit* TooltipEdit() { return m_bar->TooltipBlock().findChild<QLineEdit*>(); }
};

TEST_F(StyleBarKeysWindowTest, EscapeInAnyFieldOfASelectedFormsBlocksEndsTheSelectionOnly) {
    for (const bool alarm : {false, true}) {
        SCOPED_TRACE(alarm ? "graphic alarm" : "dynamic text");
        CSkvItem* form =
            alarm ? static_cast<CSkvItem*>(Add(std::make_unique<CGraphAlarmCtl>(Context())))
                  : Add(std::make_unique<CCtlText>(Context()));
        m_view->SelectForm(form);
        const std::vector<QWidget*> fields = FieldsOfEachKind();
        ASSERT_GE(fields.size(), 3u);
        for (size_t i = 0; i < fields.size(); ++i) {
            m_view->SelectForm(form);
            QWidget* field = FieldsOfEachKind().at(i);
            SCOPED_TRACE(field->metaObject()->className());
            PressInFocus(field, Qt::Key_Escape);
            EXPECT_TRUE(m_view->Selection().Empty());
            EXPECT_FALSE(m_bar->isVisible());
            EXPECT_EQ(Frame().CurrentTool(), kNoTool);
        }
    }
}

TEST_F(StyleBarKeysWindowTest, EscapeAfterApplyKeepsTheAppliedName) {
    CCtlText* form = Add(std::make_unique<CCtlText>(Context()));
    m_view->SelectForm(form);
    ASSERT_NE(TooltipEdit(), nullptr);
    TooltipEdit()->setFocus();
    QTest::keyClicks(TooltipEdit(), QStringLiteral("Feed pump"));
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    QString name;
    form->GetName(name);
    EXPECT_EQ(name, QStringLiteral("Feed pump"));
    ASSERT_NE(m_bar->ApplyButton(), nullptr);

    // The click gave the new Apply button the keys.
    PressInFocus(m_bar->ApplyButton(), Qt::Key_Escape);
    EXPECT_FALSE(m_bar->isVisible());
    form->GetName(name);
    EXPECT_EQ(name, QStringLiteral("Feed pump"));
    EXPECT_TRUE(m_node->IsModified());
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
}

// The blocks of another tool take the place of those shown while a field
// of theirs has the keys and half an edit: the controls taken away say
// nothing more, neither as the focus leaves them nor later.
TEST_F(StyleBarKeysWindowTest, ControlsTakenAwayWithTheirBlocksSendNothingMore) {
    ClickTool(kToolDynamicText);
    ASSERT_TRUE(m_bar->isVisible());
    QLineEdit* edit = TooltipEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == edit; }));
    QTest::keyClicks(edit, QStringLiteral("Feed"));
    QSignalSpy finished(edit, &QLineEdit::editingFinished);
    QPointer<QLineEdit> gone = edit;

    // The tool buttons take no focus: the field has it until it goes.
    ClickTool(kToolRectangle);
    ASSERT_TRUE(m_bar->isVisible());
    ASSERT_NE(TooltipEdit(), edit);
    // The focus moves on, and the event loop deletes what was taken away.
    if (QLineEdit* shown = TooltipEdit()) shown->setFocus();
    ASSERT_TRUE(WaitFor([&] { return gone.isNull(); }));
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(StyleBarKeysWindowTest, EscapeInTheTooltipFieldOfATool) {
    ClickTool(kToolRectangle);
    ASSERT_TRUE(m_bar->isVisible());
    ASSERT_NE(TooltipEdit(), nullptr);
    PressInFocus(TooltipEdit(), Qt::Key_Escape);
    EXPECT_EQ(Frame().CurrentTool(), kNoTool);
    EXPECT_FALSE(m_bar->isVisible());
}

TEST_F(StyleBarKeysWindowTest, CtrlDeleteInAFieldOfTheSelectedFormDeletesTheForm) {
    CCtlText* form = Add(std::make_unique<CCtlText>(Context()));
    const size_t count = m_screen->Root().DynamicChildren().size();
    m_view->SelectForm(form);
    ASSERT_NE(TooltipEdit(), nullptr);
    PressInFocus(TooltipEdit(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(m_screen->Root().DynamicChildren().size(), count - 1);
    EXPECT_FALSE(m_bar->isVisible());
}

TEST_F(StyleBarKeysWindowTest, AnotherScreenChosenInTheTreeLeavesTheSelectionAndAsksFirst) {
    CCtlText* form = Add(std::make_unique<CCtlText>(Context()));
    QTreeView* tree = Tree().NodeTreeView();
    const auto clickScreen = [&](const CScreen* screen) {
        QStandardItem* item = Tree().ItemOf(screen);
        ASSERT_NE(item, nullptr);
        tree->scrollTo(item->index());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualRect(item->index()).center());
    };
    const std::vector<std::unique_ptr<CScreen>>& screens = m_node->Groups()[0].screens;
    ASSERT_GE(screens.size(), 2u);

    // Unchanged blocks go without a question.
    m_view->SelectForm(form);
    ASSERT_TRUE(m_bar->isVisible());
    clickScreen(screens[1].get());
    ASSERT_TRUE(WaitFor([&] { return !m_bar->isVisible(); }));
    EXPECT_TRUE(m_view->Selection().Empty());
    EXPECT_TRUE(m_prompts.ShownMessages().empty());

    // A changed name is asked about, and Yes applies it to the form.
    clickScreen(m_screen);
    m_view->SelectForm(form);
    ASSERT_NE(TooltipEdit(), nullptr);
    TooltipEdit()->setFocus();
    QTest::keyClicks(TooltipEdit(), QStringLiteral("Feed pump"));
    m_prompts.QueueAnswer(PromptAnswer::Yes);
    clickScreen(screens[1].get());
    ASSERT_TRUE(WaitFor([&] { return !m_bar->isVisible(); }));
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("Attributes changed! Apply?"));
    QString name;
    form->GetName(name);
    EXPECT_EQ(name, QStringLiteral("Feed pump"));
}

}  // namespace
