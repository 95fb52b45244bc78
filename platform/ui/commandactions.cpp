#include "platform/ui/commandactions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

#include "platform/ui/icons.h"
#include "platform/ui/stringtable.h"

namespace {
const char* const kIdProperty = "skvCommandId";
}

CCommandActions::CCommandActions(const CCommandTable& table, CCommandRouter& router,
                                 QObject* parent)
    : QObject(parent), m_table(table), m_router(router), m_icons(&LoadCommandIcon) {
    m_idleTimer.setInterval(kIdleUpdateMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &CCommandActions::IdleUpdate);
}

CCommandActions::~CCommandActions() = default;

void CCommandActions::SetIconProvider(std::function<QIcon(const QString&)> provider) {
    m_icons = std::move(provider);
}

CommandId CCommandActions::IdOf(const QAction* action) {
    return action ? action->property(kIdProperty).toUInt() : 0;
}

QAction* CCommandActions::Find(CommandId id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QAction* CCommandActions::MakeAction(CommandId id) {
    auto* action = new QAction(this);
    action->setProperty(kIdProperty, id);
    connect(action, &QAction::triggered, this, [this, action] { OnTriggered(action); });
    connect(action, &QAction::hovered, this, [this, action] {
        if (const CommandDef* def = m_table.Find(IdOf(action))) emit PromptShown(def->prompt);
    });
    m_actions[id] = action;
    return action;
}

QAction* CCommandActions::Action(CommandId id) {
    if (QAction* found = Find(id)) return found;
    QAction* action = MakeAction(id);
    if (const CommandDef* def = m_table.Find(id)) {
        action->setText(def->text);
        action->setToolTip(def->tooltip);
        action->setStatusTip(def->prompt);
        action->setCheckable(def->checkable);
        if (!def->icon.isEmpty() && m_icons) action->setIcon(m_icons(def->icon));
    } else {
        action->setText(QString::number(id));
    }
    return action;
}

QAction* CCommandActions::AddAction(CommandId id, const QString& text, const QKeySequence& key) {
    RemoveAction(id);
    QAction* action = MakeAction(id);
    action->setText(text);
    if (!key.isEmpty()) action->setShortcut(key);
    return action;
}

void CCommandActions::RemoveAction(CommandId id) {
    const auto it = m_actions.find(id);
    if (it == m_actions.end()) return;
    delete it->second;  // leaves every menu and toolbar that shows it
    m_actions.erase(it);
}

void CCommandActions::Apply(QAction* action, const CCmdUI& state) {
    action->setEnabled(state.Enabled());
    if (state.Checked()) {
        if (!action->isCheckable()) action->setCheckable(true);
        action->setChecked(*state.Checked());
    }
    if (state.Text()) action->setText(*state.Text());
}

void CCommandActions::Update(CommandId id) {
    if (QAction* action = Find(id)) Apply(action, m_router.Update(id));
}

void CCommandActions::UpdateActions(const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        const CommandId id = IdOf(action);
        if (id && Find(id) == action) Apply(action, m_router.Update(id));
    }
}

void CCommandActions::UpdateAll() {
    for (const auto& [id, action] : m_actions) Apply(action, m_router.Update(id));
}

void CCommandActions::IdleUpdate() {
    QList<QAction*> actions;
    for (const QPointer<QToolBar>& bar : m_toolbars) {
        if (bar && bar->isVisible()) actions += bar->actions();
    }
    for (const auto& [id, action] : m_actions) {
        if (!action->shortcuts().isEmpty() && !actions.contains(action)) actions += action;
    }
    UpdateActions(actions);
}

void CCommandActions::SetIdleUpdates(bool on) {
    if (on)
        m_idleTimer.start();
    else
        m_idleTimer.stop();
}

void CCommandActions::OnTriggered(QAction* action) {
    const CommandId id = IdOf(action);
    // The state may have changed since the last update (a shortcut between
    // two idle updates): a command that is disabled now does not run.
    const CCmdUI before = m_router.Update(id);
    const bool handled = before.Enabled() && m_router.Dispatch(id);
    // The handler decides the check mark, not the click.
    QPointer<QAction> alive(action);
    if (alive && Find(id) == action) Apply(action, m_router.Update(id));
    emit CommandRouted(id, handled);
}

void CCommandActions::ApplyAccelerators(const std::vector<Accelerator>& accelerators,
                                        QWidget* window) {
    std::map<CommandId, QList<QKeySequence>> keys;
    for (const Accelerator& a : accelerators) keys[a.id].append(a.key);
    for (const auto& [id, list] : keys) {
        QAction* action = Action(id);
        action->setShortcuts(list);
        action->setShortcutContext(Qt::WindowShortcut);
        if (window && !window->actions().contains(action)) window->addAction(action);
    }
    if (!keys.empty()) m_idleTimer.start();
}

void CCommandActions::FillMenu(QMenu* menu, const MenuEntry& popup) {
    for (const MenuEntry& e : popup.children) {
        switch (e.kind) {
            case MenuEntry::Kind::Separator:
                menu->addSeparator();
                break;
            case MenuEntry::Kind::Command:
                menu->addAction(Action(e.id));
                break;
            case MenuEntry::Kind::Popup:
                menu->addMenu(BuildMenu(e, menu));
                break;
        }
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateActions(menu->actions()); });
}

QMenu* CCommandActions::BuildMenu(const MenuEntry& popup, QWidget* parent) {
    auto* menu = new QMenu(popup.text, parent);
    FillMenu(menu, popup);
    return menu;
}

void CCommandActions::BuildMenuBar(QMenuBar* bar, const MenuEntry& menu) {
    for (const MenuEntry& e : menu.children) {
        if (e.kind == MenuEntry::Kind::Popup)
            bar->addMenu(BuildMenu(e, bar));
        else if (e.kind == MenuEntry::Kind::Command)
            bar->addAction(Action(e.id));
    }
}

void CCommandActions::BuildToolBar(QToolBar* bar, const ToolbarResource& resource,
                                   const CStringTable& strings) {
    const QString caption = strings.Text(resource.captionString);
    bar->setWindowTitle(caption);
    bar->setObjectName(QStringLiteral("toolbar-%1").arg(resource.name));
    for (CommandId id : resource.buttons) {
        if (id == 0)
            bar->addSeparator();
        else
            bar->addAction(Action(id));
    }
    m_toolbars.push_back(bar);
    UpdateActions(bar->actions());
    m_idleTimer.start();
}
