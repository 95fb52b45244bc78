#pragma once
// The keys that can be hot keys of user-menu entries, and their names as the
// menus, the menu block and the XML export show them. The names are a fixed
// table of our own, so that an exported node never depends on the keyboard
// layout of the machine that wrote it.

#include <QKeyCombination>
#include <QString>
#include <cstdint>
#include <span>

// The 77 virtual-key codes of the hot-key table, in table order.
std::span<const uint8_t> HotKeyTable();

// Page Up, Page Down, End, Home, the arrows, Insert and Delete (by the low
// byte of the key): the keys that share their scan code with a number-pad key.
bool IsExtendedKey(uint32_t virtualKey);
// The table index of the key's low byte, or -1.
int FindVirtualKey(uint32_t virtualKey);
// The key's name ("F5", "Delete", "Num 7", "A"); false and an empty name for
// a key that has none. size is the buffer's size in characters with its
// terminator, as the menus ask: a longer name is cut to size - 1.
bool GetKeyName(uint32_t virtualKey, QString& name, int size = 32);
// "Alt", "Ctrl" and "Shift" for the set modifiers, in this order, joined by
// "+", a "+" after them when any was written, then the key's name; the
// whole cut to size - 1 characters.
QString FormatHotKey(uint32_t virtualKey, bool alt, bool ctrl, bool shift, int size = 128);
// The table index of the key whose name is text, walking the table in order
// past keys without a name; -1 when none matches.
int FindKeyByName(const QString& text);
// The same walk over a table's names in order (an empty one is a key
// without a name).
int FindNamedKey(std::span<const QString> names, const QString& text);

// The key of the table as the window system's key with Alt, Ctrl and Shift
// (bit 0 Alt, bit 1 Shift, bit 2 Ctrl, as menu entries keep them), for
// accelerators; Qt::Key_unknown for a key outside the table.
QKeyCombination HotKeyCombination(uint32_t virtualKey, uint32_t modifiers);
