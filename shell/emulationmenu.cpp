/*
 * Shows a set of user commands as a menu and runs them by key while emulation is on. Setup makes
 * the popup and the accelerator table and installs the object as an application-wide event filter;
 * eventFilter then translates each key press to a virtual-key code, looks it up and dispatches the
 * command. Command 0 means no command throughout. m_ids and m_filtering record what was set up, so
 * that Setup with on false, or the destructor, can undo it.
 */
#include "shell/emulationmenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include "platform/ui/commandactions.h"

// The last index is included; a negative or larger one gives 0, and callers skip that entry in
// both the menu and the key table.
CommandId UserMenuCommand(int index) {
    const int last = int(kLastUserMenuCommand - kFirstUserMenuCommand);
    return index >= 0 && index <= last ? kFirstUserMenuCommand + CommandId(index) : 0;
}

QString UserMenuItemText(const QString& text) {
    return text.left(kMaxUserMenuText);
}

std::vector<AccelEntry> BuildEmulationAccelerators(const std::vector<UserMenuEntry>& entries) {
    std::vector<AccelEntry> table;
    for (const UserMenuEntry& e : entries) {
        const CommandId cmd = UserMenuCommand(e.index);
        if (!cmd) continue;
        AccelEntry a;
        // A key without modifiers is a virtual key too: as a character code
        // it would fire on another key (F5 is 't') and never on its own.
        a.fVirt = AccelEntry::kVirtKey;
        // The entry's modifier bits are translated one by one into the accelerator's own bits, so
        // Ctrl+Shift ends as kVirtKey, kShift and kControl together.
        if (e.modifiers & UserMenuEntry::kAlt) a.fVirt |= AccelEntry::kAlt;
        if (e.modifiers & UserMenuEntry::kShift) a.fVirt |= AccelEntry::kShift;
        if (e.modifiers & UserMenuEntry::kCtrl) a.fVirt |= AccelEntry::kControl;
        // Must already be a virtual-key code, since it is compared with what VirtualKeyOfQtKey
        // returns.
        a.key = e.key;
        a.cmd = uint16_t(cmd);
        table.push_back(a);
    }
    return table;
}

uint16_t VirtualKeyOfQtKey(int key, bool keypad) {
    // Keypad digits and operators have codes of their own: 5 is 0x65 on the keypad and 0x35 in the
    // main row. Other keypad keys, such as Enter or the arrows, fall through to the general
    // mapping.
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return uint16_t(0x60 + (key - Qt::Key_0));
        switch (key) {
            case Qt::Key_Asterisk:
                return 0x6A;
            case Qt::Key_Plus:
                return 0x6B;
            case Qt::Key_Minus:
                return 0x6D;
            case Qt::Key_Period:
                return 0x6E;
            case Qt::Key_Slash:
                return 0x6F;
            default:
                break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return uint16_t(0x41 + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return uint16_t(0x30 + (key - Qt::Key_0));
    // The codes run on without gaps, so F5 is 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return uint16_t(0x70 + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Backspace:
            return 0x08;
        case Qt::Key_Tab:
            return 0x09;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 0x0D;
        case Qt::Key_Pause:
            return 0x13;
        case Qt::Key_Escape:
            return 0x1B;
        case Qt::Key_Space:
            return 0x20;
        case Qt::Key_PageUp:
            return 0x21;
        case Qt::Key_PageDown:
            return 0x22;
        case Qt::Key_End:
            return 0x23;
        case Qt::Key_Home:
            return 0x24;
        case Qt::Key_Left:
            return 0x25;
        case Qt::Key_Up:
            return 0x26;
        case Qt::Key_Right:
            return 0x27;
        case Qt::Key_Down:
            return 0x28;
        case Qt::Key_Insert:
            return 0x2D;
        case Qt::Key_Delete:
            return 0x2E;
        default:
            return 0;
    }
}

CommandId MatchAccelerator(const std::vector<AccelEntry>& table, uint16_t virtualKey, bool shift,
                           bool ctrl, bool alt) {
    // Without this, an entry whose key is 0 would fire on every key that has no mapping.
    if (!virtualKey) return 0;
    uint8_t mods = 0;
    if (shift) mods |= AccelEntry::kShift;
    if (ctrl) mods |= AccelEntry::kControl;
    if (alt) mods |= AccelEntry::kAlt;
    constexpr uint8_t kModMask = AccelEntry::kShift | AccelEntry::kControl | AccelEntry::kAlt;
    // Modifiers must match exactly: Ctrl+Shift+F5 does not run an entry for Ctrl+F5. kVirtKey is
    // masked out of the comparison, and of two equal entries the first wins.
    for (const AccelEntry& a : table)
        if (a.key == virtualKey && (a.fVirt & kModMask) == mods) return a.cmd;
    return 0;
}

CEmulationMenu::CEmulationMenu(QMenuBar* bar, CCommandActions* actions,
                               std::function<void(CommandId)> dispatch, QObject* parent)
    : QObject(parent), m_bar(bar), m_actions(actions), m_dispatch(std::move(dispatch)) {}

CEmulationMenu::~CEmulationMenu() {
    DropKeys();
    DropPopup();
}

void CEmulationMenu::Setup(bool on, bool rebuildKeys, const std::vector<UserMenuEntry>& entries,
                           const QString& title) {
    if (!on) {
        // Whatever node is selected by now: nothing of the run stays.
        DropPopup();
        DropKeys();
        return;
    }
    // An existing popup is kept as it is, so changed entries reach the menu only after a Setup
    // with on false; the keys follow rebuildKeys separately.
    if (m_bar && !m_popup && !entries.empty()) {
        m_popup = new QMenu(title, m_bar);
        m_popup->setObjectName(QStringLiteral("CommandsMenu"));
        for (const UserMenuEntry& e : entries) {
            const CommandId id = UserMenuCommand(e.index);
            if (!id) continue;
            // An action from m_actions is registered there under its id and has to be removed by
            // that id later. One made here is a child of the popup, goes with it and needs its own
            // connection to m_dispatch.
            QAction* action = m_actions ? m_actions->AddAction(id, UserMenuItemText(e.text))
                                        : new QAction(UserMenuItemText(e.text), m_popup);
            if (!m_actions)
                connect(action, &QAction::triggered, this, [this, id] {
                    if (m_dispatch) m_dispatch(id);
                });
            m_popup->addAction(action);
            m_ids.push_back(id);
        }
        m_bar->addMenu(m_popup);
    }
    if (rebuildKeys) {
        // Also takes the filter out, so an empty new table leaves none installed.
        DropKeys();
        m_table = BuildEmulationAccelerators(entries);
        if (!m_table.empty() && qApp) {
            qApp->installEventFilter(this);
            m_filtering = true;
        }
    }
}

void CEmulationMenu::DropPopup() {
    if (m_actions)
        for (CommandId id : m_ids) m_actions->RemoveAction(id);
    m_ids.clear();
    delete m_popup.data();
    m_popup = nullptr;
}

void CEmulationMenu::DropKeys() {
    m_table.clear();
    // qApp is null once the application object is gone, and there is no filter left to remove
    // then.
    if (m_filtering && qApp) qApp->removeEventFilter(this);
    m_filtering = false;
}

CommandId CEmulationMenu::Match(const QKeyEvent& key) const {
    const Qt::KeyboardModifiers mods = key.modifiers();
    return MatchAccelerator(m_table, VirtualKeyOfQtKey(key.key(), mods & Qt::KeypadModifier),
                            mods & Qt::ShiftModifier, mods & Qt::ControlModifier,
                            mods & Qt::AltModifier);
}

bool CEmulationMenu::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Qt sends ShortcutOverride ahead of the key press; accepting it makes the key arrive as an
    // ordinary KeyPress instead of triggering a shortcut.
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const CommandId id = Match(*key);
    if (!id) return QObject::eventFilter(watched, event);
    // The frame's shortcuts must not take a key of the table; the press
    // that follows runs the entry.
    event->accept();
    // Dispatches on the press alone, since the override for the same key would otherwise run the
    // command twice. Returning true keeps the key from the focused widget.
    if (type == QEvent::KeyPress && m_dispatch) m_dispatch(id);
    return true;
}
