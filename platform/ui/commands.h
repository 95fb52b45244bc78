#pragma once
// Commands keep the numeric ids of the resources. A command goes to the
// first of the active view, the document, the frame and the application
// that takes it; the state of its menu item or button (enabled, checked,
// text) comes from the first of them with an update handler for it.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

using CommandId = uint32_t;

// Ids given out at run time for the entries of the node's user menu.
constexpr CommandId kFirstUserMenuCommand = 5000;
constexpr CommandId kLastUserMenuCommand = 5999;

// The state an update handler sets for one command. A handler that leaves
// the enabled state alone leaves the command enabled.
class CCmdUI {
public:
    explicit CCmdUI(CommandId id) : m_id(id) {}

    CommandId Id() const { return m_id; }
    void Enable(bool on = true) { m_enabled = on; }
    void SetCheck(bool on = true) { m_checked = on; }
    // Replaces the item's text ("&Undo Deleting\tCtrl+Z").
    void SetText(const QString& text) { m_text = text; }

    bool Enabled() const { return m_enabled; }
    const std::optional<bool>& Checked() const { return m_checked; }
    const std::optional<QString>& Text() const { return m_text; }

private:
    CommandId m_id;
    bool m_enabled = true;
    std::optional<bool> m_checked;
    std::optional<QString> m_text;
};

class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    // True when the target took the command.
    virtual bool OnCommand(CommandId id) = 0;
    // True when the target has an update handler for the id and ran it.
    virtual bool OnUpdate(CommandId id, CCmdUI& state) = 0;
    // True when OnCommand would take the id. A command that no target takes
    // and that no update handler enables is disabled.
    virtual bool HasCommand(CommandId id) const = 0;
};

// A command map: handlers by id or id range, searched in the order they
// were added, the first match deciding.
class CCommandMap : public ICommandTarget {
public:
    using Handler = std::function<void()>;
    using RangeHandler = std::function<void(CommandId)>;
    using Updater = std::function<void(CCmdUI&)>;

    CCommandMap& On(CommandId id, Handler handler);
    CCommandMap& OnRange(CommandId first, CommandId last, RangeHandler handler);
    CCommandMap& OnUpdate(CommandId id, Updater updater);
    CCommandMap& OnUpdateRange(CommandId first, CommandId last, Updater updater);

    bool OnCommand(CommandId id) override;
    bool OnUpdate(CommandId id, CCmdUI& state) override;
    bool HasCommand(CommandId id) const override;

private:
    struct CommandEntry {
        CommandId first;
        CommandId last;
        RangeHandler handler;
    };
    struct UpdateEntry {
        CommandId first;
        CommandId last;
        Updater updater;
    };
    std::vector<CommandEntry> m_commands;
    std::vector<UpdateEntry> m_updates;
};

enum class RouteStage { View = 0, Document, Frame, Application };

// The route of commands. Targets are observed: whoever sets one clears it
// before the target goes away.
class CCommandRouter {
public:
    static constexpr int kStageCount = 4;

    void SetTarget(RouteStage stage, ICommandTarget* target) {
        m_targets[static_cast<int>(stage)] = target;
    }
    ICommandTarget* Target(RouteStage stage) const { return m_targets[static_cast<int>(stage)]; }

    // True when a target took the command.
    bool Dispatch(CommandId id);
    // The state of the command as the update handlers set it.
    CCmdUI Update(CommandId id);

private:
    std::array<ICommandTarget*, kStageCount> m_targets{};
};

// What the resources say of one command, in the chosen language.
struct CommandDef {
    CommandId id = 0;
    QString text;     // menu text, the accelerator after a tab
    QString prompt;   // status bar text
    QString tooltip;  // toolbar tooltip
    QString icon;     // icon name, empty for none
    bool checkable = false;
};

class CCommandTable {
public:
    // Adds or replaces the command of def.id.
    void Add(CommandDef def) { m_defs[def.id] = std::move(def); }
    const CommandDef* Find(CommandId id) const;
    std::vector<CommandId> Ids() const;
    size_t Size() const { return m_defs.size(); }

private:
    std::map<CommandId, CommandDef> m_defs;
};

// The menu text without its accelerator part and mnemonic ampersands:
// "&Save\tCtrl+S" gives "Save"; "&&" stays one ampersand.
QString PlainCommandText(const QString& menuText);
