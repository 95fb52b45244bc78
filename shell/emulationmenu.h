#pragma once
// The "Commands" menu and the accelerators that emulation builds from the
// user menu of the node: one item and one key per entry, with the command
// 5000 plus the entry's index. The table is a pure function of the
// entries; CEmulationMenu puts it into the frame's menu bar and catches
// its keys before the frame's own accelerators.

#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/commandactions.h"
#include "platform/ui/commands.h"

class QKeyEvent;

// One entry of a user menu as the menu and the keys need it.
struct UserMenuEntry {
    // Modifier bits of an entry.
    static constexpr uint8_t kAlt = 0x1;
    static constexpr uint8_t kShift = 0x2;
    static constexpr uint8_t kCtrl = 0x4;

    QString text;
    uint8_t modifiers = 0;
    uint16_t key = 0;  // virtual-key code; 0 for none
    int index = 0;
};

// An accelerator as the original table stores it (6 bytes).
struct AccelEntry {
    static constexpr uint8_t kVirtKey = 0x01;
    static constexpr uint8_t kShift = 0x04;
    static constexpr uint8_t kControl = 0x08;
    static constexpr uint8_t kAlt = 0x10;

    uint8_t fVirt = 0;
    uint16_t key = 0;
    uint16_t cmd = 0;
    bool operator==(const AccelEntry&) const = default;
};

// Menu texts are cut to 111 characters.
constexpr int kMaxUserMenuText = 111;

// The command of an entry; 0 for an index outside 0..999.
CommandId UserMenuCommand(int index);
// The menu text of an entry, cut to what the menu holds.
QString UserMenuItemText(const QString& text);
// One accelerator per entry, in entry order. Every key is matched as a
// virtual key, with or without modifiers; a key code 0 matches nothing.
std::vector<AccelEntry> BuildEmulationAccelerators(const std::vector<UserMenuEntry>& entries);
// The virtual-key code of a Qt key (letters, digits, function keys, the
// keypad and the editing keys); 0 for others.
uint16_t VirtualKeyOfQtKey(int key, bool keypad);
// The command of the table that a key press triggers; 0 for none.
CommandId MatchAccelerator(const std::vector<AccelEntry>& table, uint16_t virtualKey, bool shift,
                           bool ctrl, bool alt);

class CEmulationMenu : public QObject {
    Q_OBJECT
public:
    // The popup goes after the frame menu's six popups.
    static constexpr int kMenuPosition = 6;
    static constexpr uint32_t kIdsCommands = 3152;

    // bar and actions are observed; dispatch runs a command.
    CEmulationMenu(QMenuBar* bar, CCommandActions* actions, std::function<void(CommandId)> dispatch,
                   QObject* parent = nullptr);
    ~CEmulationMenu() override;

    // Emulation starts (on) or stops. The popup is built once per run; with
    // rebuildKeys the accelerators are made again (on) or dropped (off).
    void Setup(bool on, bool rebuildKeys, const std::vector<UserMenuEntry>& entries,
               const QString& title);

    QMenu* Popup() const { return m_popup; }
    const std::vector<AccelEntry>& Accelerators() const { return m_table; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CommandId Match(const QKeyEvent& key) const;
    void DropPopup();
    void DropKeys();

    QPointer<QMenuBar> m_bar;
    QPointer<CCommandActions> m_actions;
    std::function<void(CommandId)> m_dispatch;
    QPointer<QMenu> m_popup;
    std::vector<CommandId> m_ids;
    std::vector<AccelEntry> m_table;
    bool m_filtering = false;
};
