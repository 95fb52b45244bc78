// The mouse wheel over the value fields of the running editor: a combo box
// or spin box that does not have the keyboard focus lets the wheel scroll
// the panel it is in and keeps its value, in the property grid, the style
// bar and a dialog; a field that has the focus takes the wheel.

#include <QComboBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QTreeWidget>

#include "blocks/bindingblock.h"
#include "blocks/dynformblocks.h"
#include "blocks/multibarblock.h"
#include "blocks/propertygrid.h"
#include "blocks/propgridblock.h"
#include "blocks/runlineblock.h"
#include "editorwindow.h"
#include "forms/dyntextctl.h"
#include "forms/videowin.h"
#include "items/ctl.h"

namespace {

constexpr uint16_t kPump = 11;

class WheelWindowTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        if (HasFatalFailure()) return;
        m_app->Router().Dispatch(kCmdSelectAll);
        m_app->Router().Dispatch(kCmdDeleteSelected);
        // A low window: the panels have more than they show.
        Frame().resize(1280, 420);
        QTest::qWait(1);
    }
    static constexpr CommandId kCmdSelectAll = 32917;
    static constexpr CommandId kCmdDeleteSelected = 32877;

    // A form bound to the pump, drawn with nothing else at x, y.
    template <typename T>
    T* Place(std::unique_ptr<T> form, int x, int y, int w, int h) {
        form->SetItemRect(CRect(x, y + h, x + w, y));
        form->SetBinding({1, kPump, 0, CCtl::kValueInteger}, false);
        auto* added = static_cast<T*>(m_screen->Root().AddChild(std::move(form), false, m_screen));
        added->SetOwnerWnd(m_view->Id());
        added->RecalcRects();
        return added;
    }
    std::unique_ptr<CVideoWin> Video() {
        auto video = std::make_unique<CVideoWin>(&m_screen->Root().Context());
        video->SetFileName(plantexample::kClipFile);
        return video;
    }
};

// Three Video forms selected with a rubber band: the grid edits them all
// at once; the wheel over its Channel box scrolls the grid.
TEST_F(WheelWindowTest, TheWheelOverTheGridsChannelBoxScrollsTheGridAndBindsNothing) {
    std::vector<CVideoWin*> videos;
    for (int i = 0; i < 3; ++i) videos.push_back(Place(Video(), 100 + 120 * i, 200, 80, 60));
    m_view->RedrawImage();
    m_node->SetModified(false);
    Drag(At(60, 300), At(480, 150));
    ASSERT_EQ(m_view->Selection().Items().size(), 3u);
    ASSERT_TRUE(WaitFor([&] { return Placed() == std::vector<std::string>{"PropsBlock"}; }));
    CPropertyGrid* grid = m_bar->PropsBlock().Grid();
    ASSERT_NE(grid, nullptr);
    auto* channel = qobject_cast<QComboBox*>(grid->Editor(15));
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->currentText(), QStringLiteral("Pump"));
    // The grid scrolled to its end still shows the box; the wheel turned
    // up over it scrolls back.
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(grid->viewport()->rect().contains(channel->geometry()));

    QWidget* took = TurnWheel(channel, channel->rect().center(), 1);
    EXPECT_EQ(took, grid->viewport());
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_EQ(channel->currentText(), QStringLiteral("Pump"));
    for (const CVideoWin* video : videos) EXPECT_EQ(video->Channel(), kPump);
    EXPECT_FALSE(m_bar->PropsBlock().IsModified());
    EXPECT_FALSE(m_node->IsModified());
}

// A selected Dynamic Text: the binding block's channel box in the bar; the
// Running Line tool: the block's spin box. Without the focus the bar
// scrolls; once the box has the keys, the wheel is its.
TEST_F(WheelWindowTest, TheWheelOverTheStyleBarsFieldsScrollsTheBarUntilAFieldHasTheFocus) {
    Place(std::make_unique<CCtlText>(&m_screen->Root().Context()), 100, 200, 120, 30);
    m_view->RedrawImage();
    m_node->SetModified(false);
    Click(At(100, 215));
    ASSERT_EQ(m_view->Selection().Items().size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return m_bar->BindBlock().HasControls(); }));
    auto* channel =
        m_bar->BindBlock().findChild<QComboBox*>(QString::number(CBindBlock::kChannelList));
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->currentText(), QStringLiteral("Pump"));
    m_bar->ensureWidgetVisible(channel);
    QScrollBar* bar = m_bar->verticalScrollBar();
    ASSERT_GT(bar->value(), 0);
    const int scrolled = bar->value();
    EXPECT_EQ(TurnWheel(channel, channel->rect().center(), 1), m_bar->viewport());
    EXPECT_LT(bar->value(), scrolled);
    EXPECT_EQ(channel->currentText(), QStringLiteral("Pump"));
    EXPECT_FALSE(m_bar->BindBlock().IsModified());

    // Given the keys, the box takes the wheel.
    m_bar->ensureWidgetVisible(channel);
    channel->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(TurnWheel(channel, channel->rect().center(), 1), channel);
    EXPECT_NE(channel->currentText(), QStringLiteral("Pump"));

    m_view->SelectForm(nullptr);
    ClickTool(kToolRunningLine);
    CRunLineBlock& line = m_bar->DynFormBlocks().RunLine();
    ASSERT_TRUE(line.HasControls());
    auto* length = Child<QSpinBox>(&line, CRunLineBlock::kLengthEdit);
    ASSERT_NE(length, nullptr);
    const int before = length->value();
    QWidget* took = TurnWheel(length, length->rect().center(), 1);
    EXPECT_NE(took, length);
    EXPECT_EQ(length->value(), before);
    EXPECT_FALSE(line.IsModified());
}

// The "Layer parameters" dialog: the wheel over the channel box, which
// does not have the keys, leaves the channel as it was.
TEST_F(WheelWindowTest, TheWheelOverADialogsFieldWithoutTheFocusChangesNothing) {
    ChooseVariant(kToolBarForms, kVariantMultilevelBar);
    CMultiBarBlock& block = m_bar->DynFormBlocks().MultiBar();
    ASSERT_TRUE(block.HasControls());
    QString before, after;
    m_prompts.OnDialog(QStringLiteral("CLayerDlg"), [&](IModalDialog& d) {
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            auto* channels = modal->findChild<QComboBox*>(QStringLiteral("2244"));
            ASSERT_NE(channels, nullptr);
            ASSERT_FALSE(channels->hasFocus());
            before = channels->currentText();
            TurnWheel(channels, channels->rect().center(), -1);
            after = channels->currentText();
            ClickButton(modal, QDialogButtonBox::Cancel);
        });
        return d.ExecWidget(&Frame());
    });
    QTest::mouseClick(block.Button(CMultiBarBlock::kAdd), Qt::LeftButton);
    ASSERT_EQ(before, QStringLiteral("Temp"));
    EXPECT_EQ(after, before);
}

}  // namespace
