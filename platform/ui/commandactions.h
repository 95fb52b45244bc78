#pragma once
// One QAction per command id, kept up to date by the update handlers of the
// command route: a menu's actions when it is about to show, the actions of
// toolbars and accelerators on a short idle timer (as the original
// framework updates its toolbars on idle). Triggering an action routes its
// command; menus, toolbars and accelerators are built from the resources.

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

#include "platform/ui/commands.h"
#include "platform/ui/resourcefiles.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;
class CStringTable;

class CCommandActions : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdleUpdateMs = 150;

    // table and router are observed and must outlive this object.
    CCommandActions(const CCommandTable& table, CCommandRouter& router, QObject* parent = nullptr);
    ~CCommandActions() override;

    // Icons by name; by default the compiled-in SVG icons.
    void SetIconProvider(std::function<QIcon(const QString&)> provider);

    // The action of the id, made on first use: from the table, or bare (its
    // text the id) for an id the table lacks.
    QAction* Action(CommandId id);
    QAction* Find(CommandId id) const;
    // An action made at run time (the entries 5000..5999 of a user menu).
    QAction* AddAction(CommandId id, const QString& text, const QKeySequence& key = {});
    void RemoveAction(CommandId id);
    static CommandId IdOf(const QAction* action);

    // Runs the update handlers of one action, or of several.
    void Update(CommandId id);
    void UpdateActions(const QList<QAction*>& actions);
    void UpdateAll();
    // What the idle timer updates: the actions of the built toolbars and
    // every action with a shortcut. The timer starts with the first toolbar
    // or accelerator table.
    void IdleUpdate();
    void SetIdleUpdates(bool on);

    // Shortcuts of the accelerator table, added to window so that they work
    // wherever the focus is in it.
    void ApplyAccelerators(const std::vector<Accelerator>& accelerators, QWidget* window);

    void BuildMenuBar(QMenuBar* bar, const MenuEntry& menu);
    QMenu* BuildMenu(const MenuEntry& popup, QWidget* parent);
    // A toolbar's buttons and its caption (a string id).
    void BuildToolBar(QToolBar* bar, const ToolbarResource& resource, const CStringTable& strings);

signals:
    // After a command was triggered and routed.
    void CommandRouted(CommandId id, bool handled);
    // The status prompt of the action under the mouse.
    void PromptShown(const QString& prompt);

private:
    void Apply(QAction* action, const CCmdUI& state);
    void OnTriggered(QAction* action);
    void FillMenu(QMenu* menu, const MenuEntry& popup);
    QAction* MakeAction(CommandId id);

    const CCommandTable& m_table;
    CCommandRouter& m_router;
    std::function<QIcon(const QString&)> m_icons;
    std::map<CommandId, QAction*> m_actions;  // children of this object
    std::vector<QPointer<QToolBar>> m_toolbars;
    QTimer m_idleTimer;
};
