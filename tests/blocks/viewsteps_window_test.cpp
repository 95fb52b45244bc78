// The screen views and the frame around them the way the user goes: clicks
// on the forms' child windows with and without a form tool, the tree and
// the view clicked in turn, screens opened over a maximised one, Undo and
// Redo by their keys, the style bar between sets of blocks, the menus'
// entries with and without a project, and the words the window has for
// what it did.

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "../shell/linkwindow.h"
#include "blocks/bindingblock.h"
#include "blocks/buttonactblock.h"
#include "blocks/dynformblocks.h"
#include "blocks/menublock.h"
#include "blocks/videoblock.h"
#include "editorwindow.h"
#include "forms/videowin.h"
#include "items/ctl.h"
#include "platform/ui/desktopopen.h"
#include "shell/popupgrid.h"

namespace {

class ViewStepsWindowTest : public EditorWindowTest {
protected:
    CScreen* ScreenOf(CNode* node, const QString& name) {
        for (CScreen* s : node->AllScreens())
            if (s->Name() == name) return s;
        return nullptr;
    }
    // The screen opened from the tree as the user does; its view.
    CSvView* Open(CScreen* screen) {
        OpenFromTree(screen);
        EXPECT_TRUE(WaitFor(
            [&] { return Frame().ActiveView() && Frame().ActiveView()->Screen() == screen; }));
        // What the tree's new selection set going is done.
        QCoreApplication::processEvents();
        return Frame().FindView(screen->ViewId());
    }
    // The forms of a view's screen that show themselves through a child window.
    static std::vector<CCtl*> WindowForms(const CSvView& view) {
        std::vector<CCtl*> out;
        for (const auto& f : view.Screen()->Root().DynamicChildren())
            if (auto* ctl = dynamic_cast<CCtl*>(f.get()); ctl && ctl->GetChildHwnd())
                out.push_back(ctl);
        return out;
    }
    // The form's rectangle in the view's client pixels.
    static QRect ClientRect(const CSvView& view, const CSkvItem& form) {
        return view.Mapping().ScreenToClient(form.ItemRect().Normalized());
    }
    // The menu of the menu bar opened with a click on its title.
    QMenu* OpenMenu(const QString& title) {
        QMenuBar* bar = Frame().menuBar();
        for (QAction* top : bar->actions())
            if (top->menu() && top->text().remove(u'&') == title) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
                EXPECT_TRUE(WaitFor([&] { return top->menu()->isVisible(); }));
                return top->menu();
            }
        ADD_FAILURE() << "no menu " << title.toStdString();
        return nullptr;
    }
    // Whether the open menu offers the command's entry; the menu closes.
    bool MenuOffers(const QString& title, CommandId id) {
        QMenu* menu = OpenMenu(title);
        if (!menu) return false;
        QAction* entry = Frame().Actions()->Find(id);
        const bool offered = entry && menu->actions().contains(entry) && entry->isEnabled();
        QTest::keyClick(menu, Qt::Key_Escape);
        Activate();
        return offered;
    }
    QString StatusText() { return Frame().findChild<QLabel*>(QStringLiteral("Pane0"))->text(); }
    // The child widget of the view that lies at a client point.
    static QWidget* ChildWindowAt(const CSvView& view, QPoint at) {
        for (QWidget* w : view.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w->geometry().contains(at)) return w;
        return nullptr;
    }
};

}  // namespace

// Outside emulation a click on a form's child window, at its middle or by
// its edge, selects the form, and the style bar shows its blocks.
TEST_F(ViewStepsWindowTest, AClickOnAFormsChildWindowSelectsTheForm) {
    CNode* tanks = Node(QStringLiteral("Tanks"));
    LoadNode(tanks);
    for (const char* name : {"Levels", "Transfer", "Instruments", "Trends"}) {
        SCOPED_TRACE(name);
        CSvView* view = Open(ScreenOf(tanks, QString::fromLatin1(name)));
        ASSERT_NE(view, nullptr);
        const std::vector<CCtl*> forms = WindowForms(*view);
        ASSERT_FALSE(forms.empty());
        for (CCtl* form : forms) {
            const QRect r = ClientRect(*view, *form);
            for (const QPoint at : {r.center(), QPoint(r.left() + 1, r.center().y())}) {
                SCOPED_TRACE(testing::Message()
                             << form->GetKind() << " at " << at.x() << "," << at.y());
                ASSERT_NE(ChildWindowAt(*view, at), nullptr);
                view->ClearSelection(false);
                UserClick(view->viewport(), at);
                ASSERT_EQ(view->Selection().Count(), 1);
                EXPECT_EQ(view->Selection().First(), form);
                // A hosted component shows its own pages instead of blocks.
                if (form->GetKind() != 240) {
                    EXPECT_FALSE(m_bar->PlacedBlocks().empty());
                }
            }
        }
    }
}

// With a form tool chosen, a click on a form's child window selects that
// form as the selection tool does, and places no new form over or under
// the window; the selection tool becomes the current one.
TEST_F(ViewStepsWindowTest, AFormToolsClickOnAChildWindowSelectsItsForm) {
    CNode* tanks = Node(QStringLiteral("Tanks"));
    LoadNode(tanks);
    const struct {
        const char* screen;
        CommandId tool;
        ItemKind kind;
        const char* block;
    } cases[] = {{"Transfer", kToolPlayAvi, 212, "VideoBlock"},
                 {"Levels", kToolButton, 203, "ActionsBlock"},
                 {"Trends", kToolTrends, 202, "TrendBlock"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        CSvView* view = Open(ScreenOf(tanks, QString::fromLatin1(c.screen)));
        ASSERT_NE(view, nullptr);
        CCtl* form = nullptr;
        for (CCtl* f : WindowForms(*view))
            if (f->GetKind() == c.kind) form = f;
        ASSERT_NE(form, nullptr);
        ClickTool(c.tool);
        ASSERT_EQ(Frame().CurrentTool(), int(c.tool));
        const size_t before = view->Screen()->Root().DynamicChildren().size();
        UserClick(view->viewport(), ClientRect(*view, *form).center());
        EXPECT_EQ(view->Screen()->Root().DynamicChildren().size(), before);
        ASSERT_EQ(view->Selection().Count(), 1);
        EXPECT_EQ(view->Selection().First(), form);
        EXPECT_EQ(Frame().CurrentTool(), kNoTool);
        const std::vector<std::string> placed = Placed();
        EXPECT_NE(std::find(placed.begin(), placed.end(), c.block), placed.end());
    }
}

// A hosted component's window takes a form tool's click as the other child
// windows do: the component is selected and no clip goes over it.
TEST_F(ViewStepsWindowTest, AFormToolsClickOnAHostedComponentSelectsIt) {
    CNode* tanks = Node(QStringLiteral("Tanks"));
    LoadNode(tanks);
    CSvView* view = Open(ScreenOf(tanks, QStringLiteral("Instruments")));
    ASSERT_NE(view, nullptr);
    std::vector<CSkvItem*> hosted;
    for (const auto& f : view->Screen()->Root().DynamicChildren())
        if (f->GetKind() == 240) hosted.push_back(f.get());
    ASSERT_FALSE(hosted.empty());
    for (CSkvItem* form : hosted) {
        const QRect r = ClientRect(*view, *form);
        ASSERT_NE(ChildWindowAt(*view, r.center()), nullptr);
        view->ClearSelection(false);
        ClickTool(kToolPlayAvi);
        ASSERT_EQ(Frame().CurrentTool(), int(kToolPlayAvi));
        const size_t before = view->Screen()->Root().DynamicChildren().size();
        UserClick(view->viewport(), r.center());
        EXPECT_EQ(view->Screen()->Root().DynamicChildren().size(), before);
        ASSERT_EQ(view->Selection().Count(), 1);
        EXPECT_EQ(view->Selection().First(), form);
        EXPECT_EQ(Frame().CurrentTool(), kNoTool);
    }
}

// A click on a clip selects the clip also where another form's outline runs
// under its window: the window lies over every form the view draws.
TEST_F(ViewStepsWindowTest, AClickOnAChildWindowOverAnotherFormsOutlineSelectsTheWindowsForm) {
    CNode* tanks = Node(QStringLiteral("Tanks"));
    LoadNode(tanks);
    CSvView* view = Open(ScreenOf(tanks, QStringLiteral("Transfer")));
    ASSERT_NE(view, nullptr);
    CCtl* clip = nullptr;
    for (CCtl* f : WindowForms(*view))
        if (f->GetKind() == 212) clip = f;
    ASSERT_NE(clip, nullptr);
    const QRect r = ClientRect(*view, *clip);
    // A rectangle whose left edge runs down the clip's middle.
    ChooseVariant(kToolRectangle, kVariantRectangle);
    const auto& statics = view->Screen()->Root().StaticChildren();
    const size_t before = statics.size();
    const QPoint from(r.center().x(), r.top() - 30);
    const QPoint to(r.center().x() + 60, r.bottom() + 30);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from),
                      view->viewport()->mapToGlobal(QPointF(from)), Qt::LeftButton, Qt::LeftButton,
                      {});
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->viewport()->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to),
                        view->viewport()->mapToGlobal(QPointF(to)), Qt::LeftButton, Qt::NoButton,
                        {});
    QApplication::sendEvent(view->viewport(), &release);
    ASSERT_EQ(statics.size(), before + 1);
    m_app->Router().Dispatch(kToolSelectItem);
    view->ClearSelection(false);

    UserClick(view->viewport(), r.center());
    ASSERT_EQ(view->Selection().Count(), 1);
    EXPECT_EQ(view->Selection().First(), clip);
}

// A click in the tree on another screen leaves the view open; a click on a
// form of the view then selects it with its blocks, and the tree shows the
// view's screen again.
TEST_F(ViewStepsWindowTest, AFormClickedAfterAnotherScreenInTheTreeShowsItsBlocks) {
    CScreen* other = m_node->Groups()[1].screens[0].get();
    QTreeView* tree = Tree().NodeTreeView();
    const QModelIndex item = Tree().ItemOf(other)->index();
    tree->scrollTo(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(item).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(Frame().GetSelectedScreen(0), other);
    ASSERT_EQ(Frame().ActiveView(), m_view);

    const CRect r = m_screen->Root().DynamicChildren().front()->ItemRect().Normalized();
    UserClick(m_view->viewport(), At(r.left, (r.top + r.bottom) / 2));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_view->Selection().Count(), 1);
    EXPECT_EQ(m_view->Selection().First(), m_screen->Root().DynamicChildren().front().get());
    EXPECT_FALSE(Placed().empty());
    EXPECT_TRUE(m_bar->isVisible());
    EXPECT_EQ(Frame().GetSelectedScreen(0), m_screen);
}

// A screen opened while another view is maximised comes maximised over the
// whole pane, which shows the new view's picture everywhere inside its frame.
TEST_F(ViewStepsWindowTest, AScreenOpenedOverAMaximisedViewFillsThePane) {
    auto* first = qobject_cast<QMdiSubWindow*>(m_view->parentWidget());
    ASSERT_NE(first, nullptr);
    first->showMaximized();
    QWidget* pane = Frame().ScreenPane()->viewport();
    ASSERT_TRUE(WaitFor([&] { return first->geometry() == pane->rect(); }));

    CSvView* view = Open(m_node->Groups()[1].screens[0].get());
    ASSERT_NE(view, nullptr);
    auto* second = qobject_cast<QMdiSubWindow*>(view->parentWidget());
    ASSERT_NE(second, nullptr);
    QTest::qWait(20);
    EXPECT_TRUE(second->isMaximized());
    EXPECT_EQ(second->geometry(), pane->rect());
    EXPECT_EQ(QRect(view->mapTo(pane, QPoint(0, 0)), view->size()), pane->rect());
    const QImage shown = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& picture = view->Image();
    ASSERT_EQ(picture.size(), view->viewport()->size());
    const QPoint origin = view->viewport()->mapTo(pane, QPoint(0, 0));
    int wrong = 0;
    const QRect inside = pane->rect().adjusted(1, 1, -1, -1);
    for (int y = inside.top(); y <= inside.bottom(); y += 7)
        for (int x = inside.left(); x <= inside.right(); x += 7) {
            const QPoint at = QPoint(x, y) - origin;
            if (!picture.rect().contains(at) || shown.pixel(x, y) != picture.pixel(at)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);

    // Restored, it has the size of its screen.
    second->showNormal();
    ASSERT_TRUE(WaitFor([&] { return !second->isMaximized(); }));
    EXPECT_TRUE(WaitFor([&] { return view->viewport()->size() == QSize(800, 600); }))
        << view->viewport()->width() << "x" << view->viewport()->height();
}

// Two quick presses of Ctrl+Z undo two steps, and two quick presses of
// Ctrl+Y redo both: the guard keeps an undo from running inside another,
// not the next key press from its step.
TEST_F(ViewStepsWindowTest, QuickSecondUndoAndRedoKeysEachTakeAStep) {
    const size_t before = m_screen->Root().StaticChildren().size();
    ClickTool(kToolRectangle);
    Drag(At(100, 300), At(200, 250));
    Drag(At(300, 300), At(400, 250));
    ASSERT_EQ(m_screen->Root().StaticChildren().size(), before + 2);
    QTest::keyClick(m_view, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !m_bar->isVisible(); }));
    Frame().Actions()->UpdateAll();
    const auto twice = [&](Qt::Key key) {
        QTest::keyClick(m_view, key, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QTest::keyClick(m_view, key, Qt::ControlModifier);
    };
    twice(Qt::Key_Z);
    EXPECT_EQ(m_screen->Root().StaticChildren().size(), before);
    twice(Qt::Key_Y);
    EXPECT_EQ(m_screen->Root().StaticChildren().size(), before + 2);
}

// "Play" plays the selected Video form's clip in a player and changes
// nothing of the form: another tool chosen afterwards asks nothing.
TEST_F(ViewStepsWindowTest, PlayingAVideoFormsClipLeavesNothingToApply) {
    CNode* tanks = Node(QStringLiteral("Tanks"));
    LoadNode(tanks);
    CSvView* view = Open(ScreenOf(tanks, QStringLiteral("Transfer")));
    ASSERT_NE(view, nullptr);
    CCtl* clip = nullptr;
    for (CCtl* f : WindowForms(*view))
        if (f->GetKind() == CVideoWin::kKind) clip = f;
    ASSERT_NE(clip, nullptr);
    UserClick(view->viewport(), ClientRect(*view, *clip).center());
    ASSERT_NE(m_bar->ApplyButton(), nullptr);
    SetDesktopOpenerProgram(QStringLiteral("true"));
    QTest::mouseClick(Child<QPushButton>(&m_bar->DynFormBlocks().Video(), CVideoBlock::kPlay),
                      Qt::LeftButton);
    QTest::qWait(100);
    SetDesktopOpenerProgram(QStringLiteral("xdg-open"));
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    ClickTool(kToolRectangle);
    EXPECT_TRUE(m_prompts.ShownMessages().empty());
    EXPECT_EQ(Frame().CurrentTool(), int(kToolRectangle));
}

// The style bar shows each new set of blocks from its top; the same blocks
// shown again after Apply stay where the user scrolled to.
TEST_F(ViewStepsWindowTest, AnotherSetOfBlocksIsSeenFromItsTop) {
    // A window low enough for a Dynamic Text's blocks to scroll in the bar.
    Frame().resize(Frame().width(), 480);
    CNode* tanks = Node(QStringLiteral("Tanks"));
    LoadNode(tanks);
    CSvView* view = Open(ScreenOf(tanks, QStringLiteral("Levels")));
    ASSERT_NE(view, nullptr);
    CSkvItem* text = nullptr;
    CSkvItem* bar = nullptr;
    for (const auto& f : view->Screen()->Root().DynamicChildren()) {
        if (!text && f->GetKind() == 200) text = f.get();
        if (!bar && f->GetKind() == 201) bar = f.get();
    }
    ASSERT_TRUE(text && bar);
    const auto clickOn = [&](CSkvItem* form) {
        const CRect r = form->ItemRect().Normalized();
        const ScreenMapping map = view->Mapping();
        UserClick(
            view->viewport(),
            QPoint(r.left - map.scrollX, map.screenHeight - (r.top + r.bottom) / 2 - map.scrollY));
        ASSERT_EQ(view->Selection().Count(), 1);
        ASSERT_EQ(view->Selection().First(), form);
    };
    clickOn(text);
    QScrollBar* scroll = m_bar->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    // The user pages down in the bar.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(scroll, Qt::LeftButton, {},
                          QPoint(scroll->width() / 2, scroll->height() - 20));
    const int scrolled = scroll->value();
    ASSERT_GT(scrolled, 0);
    ASSERT_NE(m_bar->ApplyButton(), nullptr);
    QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return m_bar->ApplyButton() != nullptr; }));
    EXPECT_EQ(scroll->value(), scrolled);
    clickOn(bar);
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(m_bar->horizontalScrollBar()->value(), 0);
}

// Beside the user-menu block the binding block is out of sight and takes
// no room: the button actions come first.
TEST_F(ViewStepsWindowTest, TheUserMenuToolShowsItsBlocksWithoutTheBinding) {
    ChooseVariant(kToolFreeForms, kVariantUserMenu);
    ASSERT_TRUE(WaitFor([&] { return m_bar->MenuBlock().HasControls(); }));
    EXPECT_TRUE(m_bar->MenuBlock().isVisible());
    EXPECT_TRUE(m_bar->ActionsBlock().isVisible());
    EXPECT_FALSE(m_bar->BindBlock().isVisible());
    EXPECT_EQ(m_bar->ActionsBlock().y(), 0);
    EXPECT_EQ(m_bar->MenuBlock().y(), m_bar->ActionsBlock().height());
}

// Print Preview is offered while there is a screen to preview: not once
// its view is closed, nor with no project open.
TEST_F(ViewStepsWindowTest, PrintPreviewIsOfferedOnlyWithAScreenToPreview) {
    const QString file = QStringLiteral("File");
    EXPECT_TRUE(MenuOffers(file, CSvView::kCmdPrintPreview));
    ASSERT_TRUE(
        ChooseInViewMenu(Tree().NodeTreeView(), Tree().ItemOf(m_screen)->index(), treecmd::kClose));
    ASSERT_TRUE(WaitFor([&] { return Frame().ActiveView() == nullptr; }));
    EXPECT_FALSE(MenuOffers(file, CSvView::kCmdPrintPreview));

    QMenu* menu = OpenMenu(file);
    ASSERT_NE(menu, nullptr);
    QAction* fileNew = Frame().Actions()->Find(CSvFrame::kCmdFileNew);
    ASSERT_TRUE(fileNew && fileNew->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(fileNew).center());
    ASSERT_FALSE(m_app->Doc()->IsOpen());
    EXPECT_FALSE(MenuOffers(file, CSvView::kCmdPrintPreview));
}

// Closing a view while emulation runs can make a screen of another node
// the active one, whose channel base is then loaded, which ends the
// emulation: the status bar says so beside the Emulation button going up.
TEST_F(ViewStepsWindowTest, EmulationEndedByAnotherNodesChannelBaseIsTold) {
    CNode* tanks = Node(QStringLiteral("Tanks"));
    LoadNode(tanks);
    CScreen* levels = ScreenOf(tanks, QStringLiteral("Levels"));
    ASSERT_NE(Open(levels), nullptr);
    ASSERT_EQ(m_app->Doc()->ChannelBaseNode(), tanks);
    linkwindow::StartEmulation(*m_app);

    // Closed from its window's menu.
    auto* sub = qobject_cast<QMdiSubWindow*>(Frame().FindView(levels->ViewId())->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->showSystemMenu();
    QMenu* menu = sub->systemMenu();
    ASSERT_TRUE(menu && WaitFor([&] { return menu->isVisible(); }));
    QAction* close = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().remove(u'&') == QStringLiteral("Close")) close = a;
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(close).center());
    ASSERT_TRUE(WaitFor([&] { return Frame().ActiveView() == m_view; }));
    ASSERT_TRUE(WaitFor([&] { return m_app->Doc()->ChannelBaseNode() == m_node; }));
    EXPECT_FALSE(m_app->State().emulation);
    EXPECT_FALSE(linkwindow::EmulationButton(Frame())->isChecked());
    EXPECT_EQ(StatusText(),
              QStringLiteral("Emulation stopped: the channel base of the node Boiler was loaded."));
}

// The variant picker of a tool on the bar at the window's right edge opens
// inside the window beside its button, not past the window's edge.
TEST_F(ViewStepsWindowTest, TheDevicesPickerOpensInsideTheWindow) {
    // A 1280 pixel window whose right edge lies well inside the display.
    const QRect display = Frame().screen()->geometry();
    Frame().showNormal();
    Frame().setGeometry(display.right() - 200 - 1280, display.top() + 20, 1280, 700);
    ASSERT_TRUE(WaitFor([&] { return Frame().width() == 1280; }));
    Frame().Actions()->UpdateAll();
    QAction* action = Frame().Actions()->Find(kToolDevices);
    ASSERT_NE(action, nullptr);
    QWidget* button = Frame().FormToolBar(IsDynamicTool(kToolDevices))->widgetForAction(action);
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    CPopupGrid* picker = Frame().VariantPicker();
    ASSERT_TRUE(picker->IsOpen());
    const QRect window(Frame().mapToGlobal(QPoint(0, 0)), Frame().size());
    const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
    // Right of the button there is no room inside the window.
    ASSERT_GT(at.right() + picker->width(), window.right());
    EXPECT_TRUE(window.contains(picker->geometry()))
        << picker->x() << "," << picker->y() << " " << picker->width() << "x" << picker->height();
    // Beside the button, over none of it.
    EXPECT_FALSE(picker->geometry().intersects(at));
    EXPECT_LE(std::abs(picker->geometry().right() + 1 - at.left()), 1);
    QTest::keyClick(picker, Qt::Key_Escape);
}
