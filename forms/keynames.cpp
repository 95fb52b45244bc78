#include "forms/keynames.h"

#include <array>
#include <utility>
#include <vector>

namespace {

struct HotKey {
    uint8_t vk;
    QString name;  // as a US keyboard names the key
    Qt::Key key;
    bool keypad;
};

// The table in its order. The number pad's decimal key is named after its
// scan code, which it shares with Delete.
const std::vector<HotKey>& Keys() {
    static const std::vector<HotKey> keys = [] {
        std::vector<HotKey> out;
        const auto add = [&out](int vk, QString name, Qt::Key key, bool keypad = false) {
            out.push_back({uint8_t(vk), std::move(name), key, keypad});
        };
        add(8, QStringLiteral("Backspace"), Qt::Key_Backspace);
        add(9, QStringLiteral("Tab"), Qt::Key_Tab);
        add(20, QStringLiteral("Caps Lock"), Qt::Key_CapsLock);
        add(32, QStringLiteral("Space"), Qt::Key_Space);
        add(33, QStringLiteral("Page Up"), Qt::Key_PageUp);
        add(34, QStringLiteral("Page Down"), Qt::Key_PageDown);
        add(35, QStringLiteral("End"), Qt::Key_End);
        add(36, QStringLiteral("Home"), Qt::Key_Home);
        add(37, QStringLiteral("Left"), Qt::Key_Left);
        add(38, QStringLiteral("Up"), Qt::Key_Up);
        add(39, QStringLiteral("Right"), Qt::Key_Right);
        add(40, QStringLiteral("Down"), Qt::Key_Down);
        add(45, QStringLiteral("Insert"), Qt::Key_Insert);
        add(46, QStringLiteral("Delete"), Qt::Key_Delete);
        for (int d = 0; d <= 9; ++d) add('0' + d, QString(QChar('0' + d)), Qt::Key(Qt::Key_0 + d));
        for (int c = 'A'; c <= 'Z'; ++c) add(c, QString(QChar(c)), Qt::Key(c));
        for (int d = 0; d <= 9; ++d)
            add(96 + d, QStringLiteral("Num %1").arg(d), Qt::Key(Qt::Key_0 + d), true);
        add(106, QStringLiteral("Num *"), Qt::Key_Asterisk, true);
        add(107, QStringLiteral("Num +"), Qt::Key_Plus, true);
        add(109, QStringLiteral("Num -"), Qt::Key_Minus, true);
        add(110, QStringLiteral("Num Del"), Qt::Key_Period, true);
        add(111, QStringLiteral("Num /"), Qt::Key_Slash, true);
        for (int f = 1; f <= 12; ++f)
            add(111 + f, QStringLiteral("F%1").arg(f), Qt::Key(Qt::Key_F1 + f - 1));
        return out;
    }();
    return keys;
}

const std::array<uint8_t, 77>& Codes() {
    static const std::array<uint8_t, 77> codes = [] {
        std::array<uint8_t, 77> out{};
        for (size_t i = 0; i < out.size() && i < Keys().size(); ++i) out[i] = Keys()[i].vk;
        return out;
    }();
    return codes;
}

const HotKey* Find(uint32_t virtualKey) {
    const int at = FindVirtualKey(virtualKey);
    return at < 0 ? nullptr : &Keys()[size_t(at)];
}

}  // namespace

std::span<const uint8_t> HotKeyTable() {
    return Codes();
}

bool IsExtendedKey(uint32_t virtualKey) {
    const uint8_t vk = uint8_t(virtualKey);
    return (vk >= 33 && vk <= 40) || vk == 45 || vk == 46;
}

int FindVirtualKey(uint32_t virtualKey) {
    const uint8_t vk = uint8_t(virtualKey);
    const std::vector<HotKey>& keys = Keys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].vk == vk) return int(i);
    return -1;
}

bool GetKeyName(uint32_t virtualKey, QString& name, int size) {
    const HotKey* key = Find(virtualKey);
    name = key && size > 1 ? key->name.left(size - 1) : QString();
    return !name.isEmpty();
}

QString FormatHotKey(uint32_t virtualKey, bool alt, bool ctrl, bool shift, int size) {
    QString text;
    const std::pair<bool, const char*> modifiers[] = {
        {alt, "Alt"}, {ctrl, "Ctrl"}, {shift, "Shift"}};
    for (const auto& [on, word] : modifiers) {
        if (!on) continue;
        if (!text.isEmpty()) text += u'+';
        text += QLatin1String(word);
    }
    if (!text.isEmpty()) text += u'+';
    QString key;
    GetKeyName(virtualKey, key, 32);
    text += key;
    return size > 0 ? text.left(size - 1) : QString();
}

int FindNamedKey(std::span<const QString> names, const QString& text) {
    for (size_t i = 0; i < names.size(); ++i) {
        // A key without a name matches nothing; the keys after it still can.
        if (names[i].isEmpty()) continue;
        if (names[i] == text) return int(i);
    }
    return -1;
}

int FindKeyByName(const QString& text) {
    std::vector<QString> names;
    for (const HotKey& key : Keys()) {
        QString name;
        GetKeyName(key.vk, name);
        names.push_back(name);
    }
    return FindNamedKey(names, text);
}

QKeyCombination HotKeyCombination(uint32_t virtualKey, uint32_t modifiers) {
    const HotKey* key = Find(virtualKey);
    if (!key) return QKeyCombination(Qt::Key_unknown);
    // The number pad's keys are told apart by the keypad modifier.
    Qt::KeyboardModifiers mods;
    if (key->keypad) mods |= Qt::KeypadModifier;
    if (modifiers & 0x1) mods |= Qt::AltModifier;
    if (modifiers & 0x2) mods |= Qt::ShiftModifier;
    if (modifiers & 0x4) mods |= Qt::ControlModifier;
    return QKeyCombination(mods, key->key);
}
