// Menus, toolbars and accelerators built from the resources, driving the
// command route in an offscreen window.

#include "platform/ui/commandactions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include "platform/ui/uiresources.h"
#include "tests/platform/ui/uitest.h"

namespace {

constexpr CommandId kCopy = 3145;
constexpr CommandId kUndo = 57643;
constexpr CommandId kSelectItem = 138;

class ActionsTest : public ::testing::Test {
protected:
    ActionsTest() : actions(resources.Commands(), router) {
        EnsureApp();
        router.SetTarget(RouteStage::View, &view);
        router.SetTarget(RouteStage::Document, &document);
        router.SetTarget(RouteStage::Frame, &frame);
        router.SetTarget(RouteStage::Application, &application);
    }

    QMenu* TopMenu(QMenuBar* bar, int index) { return bar->actions().at(index)->menu(); }

    CUiResources resources;
    CCommandRouter router;
    CCommandMap view, document, frame, application;
    CCommandActions actions;
};

TEST_F(ActionsTest, MenuBarFollowsTheMenuResource) {
    QMainWindow window;
    actions.BuildMenuBar(window.menuBar(), *resources.Menu(QStringLiteral("128")));
    const QList<QAction*> top = window.menuBar()->actions();
    ASSERT_EQ(top.size(), 6);
    EXPECT_EQ(top[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(top[5]->text(), QStringLiteral("&Help"));

    QMenu* edit = TopMenu(window.menuBar(), 1);
    ASSERT_NE(edit, nullptr);
    QList<CommandId> ids;
    for (QAction* a : edit->actions()) ids << (a->isSeparator() ? 0 : CCommandActions::IdOf(a));
    EXPECT_EQ(ids.mid(0, 8), (QList<CommandId>{kUndo, 57644, 0, 3144, kCopy, 3143, 32877, 0}));
    EXPECT_EQ(actions.Find(kCopy)->text(), QStringLiteral("&Copy\tCtrl+C"));
    EXPECT_EQ(actions.Find(kCopy)->statusTip(), resources.Commands().Find(kCopy)->prompt);

    // A nested popup is a menu of its own; one action per id everywhere.
    QMenu* layout = TopMenu(window.menuBar(), 3);
    ASSERT_NE(layout->actions().at(0)->menu(), nullptr);
    EXPECT_EQ(layout->actions().at(0)->menu()->actions().at(0), actions.Find(32882));
    EXPECT_EQ(actions.Action(32882), actions.Find(32882));
}

TEST_F(ActionsTest, UpdateHandlersRunWhenAMenuShows) {
    bool canCopy = false;
    frame.On(kCopy, [] {});
    frame.OnUpdate(kCopy, [&](CCmdUI& ui) { ui.Enable(canCopy); });
    document.OnUpdate(kUndo,
                      [](CCmdUI& ui) { ui.SetText(QStringLiteral("&Undo Deleting\tCtrl+Z")); });
    QMainWindow window;
    actions.BuildMenuBar(window.menuBar(), *resources.Menu(QStringLiteral("128")));
    QMenu* edit = TopMenu(window.menuBar(), 1);

    emit edit->aboutToShow();
    EXPECT_FALSE(actions.Find(kCopy)->isEnabled());
    EXPECT_EQ(actions.Find(kUndo)->text(), QStringLiteral("&Undo Deleting\tCtrl+Z"));
    EXPECT_FALSE(actions.Find(3144)->isEnabled());  // nobody takes Cut

    canCopy = true;
    emit edit->aboutToShow();
    EXPECT_TRUE(actions.Find(kCopy)->isEnabled());
}

TEST_F(ActionsTest, TriggerRoutesAndARefusedCommandDoesNotRun) {
    std::vector<const char*> log;
    bool enabled = true;
    view.On(kCopy, [&] { log.push_back("view"); });
    frame.On(kCopy, [&] { log.push_back("frame"); });
    application.OnUpdate(kCopy, [&](CCmdUI& ui) { ui.Enable(enabled); });
    std::vector<std::pair<CommandId, bool>> routed;
    QObject::connect(&actions, &CCommandActions::CommandRouted,
                     [&](CommandId id, bool handled) { routed.emplace_back(id, handled); });

    QAction* copy = actions.Action(kCopy);
    actions.Update(kCopy);
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(log, std::vector<const char*>{"view"});

    // Disabled since the last update: the click that was already on its way
    // is refused.
    enabled = false;
    copy->trigger();
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(routed, (std::vector<std::pair<CommandId, bool>>{{kCopy, true}, {kCopy, false}}));
}

TEST_F(ActionsTest, CheckMarksFollowTheHandlerNotTheClick) {
    bool selecting = false;
    frame.On(kSelectItem, [&] { selecting = true; });
    frame.OnUpdate(kSelectItem, [&](CCmdUI& ui) { ui.SetCheck(selecting); });
    QAction* select = actions.Action(kSelectItem);
    ASSERT_TRUE(select->isCheckable());
    actions.Update(kSelectItem);
    EXPECT_FALSE(select->isChecked());
    select->trigger();
    EXPECT_TRUE(select->isChecked());
    select->trigger();  // a second click does not release the tool
    EXPECT_TRUE(select->isChecked());
}

TEST_F(ActionsTest, AcceleratorsFireTheirCommands) {
    int copies = 0, logins = 0, deletes = 0;
    view.On(kCopy, [&] { ++copies; });
    application.On(3048, [&] { ++logins; });
    frame.On(32877, [&] { ++deletes; });
    QMainWindow window;
    actions.BuildMenuBar(window.menuBar(), *resources.Menu(QStringLiteral("128")));
    actions.ApplyAccelerators(resources.Accelerators(), &window);
    actions.UpdateAll();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies, 1);
    // Login has no menu item, only its accelerator.
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(logins, 1);
    QTest::keyClick(&window, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(deletes, 1);
    QTest::keyClick(&window, Qt::Key_C);  // no modifier, no command
    EXPECT_EQ(copies, 1);

    // A command nobody takes any more does not fire from its key.
    view = CCommandMap();
    actions.IdleUpdate();
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies, 1);
}

TEST_F(ActionsTest, ToolbarsTakeCaptionIconsAndIdleUpdates) {
    bool emulation = false;
    application.On(1046, [&] { emulation = !emulation; });
    application.OnUpdate(1046, [&](CCmdUI& ui) { ui.SetCheck(emulation); });
    frame.On(kCopy, [] {});
    frame.OnUpdate(kCopy, [&](CCmdUI& ui) { ui.Enable(!emulation); });

    QMainWindow window;
    auto* bar = new QToolBar(&window);
    window.addToolBar(bar);
    actions.BuildToolBar(bar, *resources.Toolbar(QStringLiteral("128")), resources.Strings());
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("ToolBar"));
    int buttons = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator()) continue;
        ++buttons;
        EXPECT_FALSE(a->icon().isNull()) << CCommandActions::IdOf(a);
    }
    EXPECT_EQ(buttons, 14);
    window.show();

    ASSERT_TRUE(actions.Find(kCopy)->isEnabled());
    emulation = true;  // changed behind the toolbar's back
    actions.SetIdleUpdates(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !actions.Find(kCopy)->isEnabled(); }));
    EXPECT_TRUE(actions.Find(1046)->isChecked());
    actions.SetIdleUpdates(false);
}

TEST_F(ActionsTest, ContextMenusShareTheActionsAndShowPrompts) {
    bool canPaste = false;
    frame.On(3143, [] {});
    frame.OnUpdate(3143, [&](CCmdUI& ui) { ui.Enable(canPaste); });
    view.On(32932, [] {});
    const MenuEntry* menus = resources.Menu(QStringLiteral("1024"));
    ASSERT_NE(menus, nullptr);
    ASSERT_EQ(menus->children.size(), 7u);  // the screen view's menu is the seventh
    QWidget owner;
    QMenu* menu = actions.BuildMenu(menus->children[6], &owner);
    QList<CommandId> ids;
    for (QAction* a : menu->actions()) ids << (a->isSeparator() ? 0 : CCommandActions::IdOf(a));
    EXPECT_EQ(ids, (QList<CommandId>{32877, 3144, 3145, 3143, 0, 32932}));
    EXPECT_EQ(menu->actions().at(3), actions.Find(3143));

    emit menu->aboutToShow();
    EXPECT_FALSE(actions.Find(3143)->isEnabled());
    EXPECT_TRUE(actions.Find(32932)->isEnabled());
    canPaste = true;
    emit menu->aboutToShow();
    EXPECT_TRUE(actions.Find(3143)->isEnabled());

    QStringList prompts;
    QObject::connect(&actions, &CCommandActions::PromptShown,
                     [&](const QString& p) { prompts << p; });
    actions.Find(32932)->hover();
    EXPECT_EQ(prompts, QStringList{resources.Commands().Find(32932)->prompt});
}

TEST_F(ActionsTest, UserMenuEntriesAreMadeAtRunTime) {
    std::vector<CommandId> run;
    frame.OnRange(kFirstUserMenuCommand, kLastUserMenuCommand,
                  [&](CommandId id) { run.push_back(id); });
    QMainWindow window;
    QAction* first = actions.AddAction(5000, QStringLiteral("Pump on"));
    QAction* second =
        actions.AddAction(5001, QStringLiteral("Pump off"), QKeySequence(Qt::CTRL | Qt::Key_F9));
    window.addAction(second);
    EXPECT_EQ(actions.Find(5000), first);
    first->trigger();
    second->trigger();
    EXPECT_EQ(run, (std::vector<CommandId>{5000, 5001}));
    actions.RemoveAction(5001);
    EXPECT_EQ(actions.Find(5001), nullptr);
    EXPECT_TRUE(window.actions().isEmpty());
}

}  // namespace
