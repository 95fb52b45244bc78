#include "forms/keynames.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<uint8_t, 77> kKeys = [] {
    std::array<uint8_t, 77> keys{};
    size_t n = 0;
    for (uint8_t k : {8, 9, 20, 32, 33, 34, 35, 36, 37, 38, 39, 40, 45, 46}) keys[n++] = k;
    for (int k = 48; k <= 57; ++k) keys[n++] = uint8_t(k);   // 0..9
    for (int k = 65; k <= 90; ++k) keys[n++] = uint8_t(k);   // A..Z
    for (int k = 96; k <= 105; ++k) keys[n++] = uint8_t(k);  // number pad 0..9
    for (uint8_t k : {106, 107, 109, 110, 111}) keys[n++] = k;
    for (int k = 112; k <= 123; ++k) keys[n++] = uint8_t(k);  // F1..F12
    return keys;
}();

// The names a US keyboard gives these keys. The number pad's decimal key
// is named after its scan code, which it shares with Delete.
QString NameOf(uint8_t vk) {
    switch (vk) {
        case 8: return QStringLiteral("Backspace");
        case 9: return QStringLiteral("Tab");
        case 20: return QStringLiteral("Caps Lock");
        case 32: return QStringLiteral("Space");
        case 33: return QStringLiteral("Page Up");
        case 34: return QStringLiteral("Page Down");
        case 35: return QStringLiteral("End");
        case 36: return QStringLiteral("Home");
        case 37: return QStringLiteral("Left");
        case 38: return QStringLiteral("Up");
        case 39: return QStringLiteral("Right");
        case 40: return QStringLiteral("Down");
        case 45: return QStringLiteral("Insert");
        case 46: return QStringLiteral("Delete");
        case 106: return QStringLiteral("Num *");
        case 107: return QStringLiteral("Num +");
        case 109: return QStringLiteral("Num -");
        case 110: return QStringLiteral("Num Del");
        case 111: return QStringLiteral("Num /");
        default: break;
    }
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return QString(QChar(vk));
    if (vk >= 96 && vk <= 105) return QStringLiteral("Num %1").arg(vk - 96);
    if (vk >= 112 && vk <= 123) return QStringLiteral("F%1").arg(vk - 111);
    return QString();
}

}  // namespace

std::span<const uint8_t> HotKeyTable() {
    return kKeys;
}

bool IsExtendedKey(uint32_t virtualKey) {
    const uint8_t vk = uint8_t(virtualKey);
    return (vk >= 33 && vk <= 40) || vk == 45 || vk == 46;
}

int FindVirtualKey(uint32_t virtualKey) {
    const uint8_t vk = uint8_t(virtualKey);
    for (size_t i = 0; i < kKeys.size(); ++i)
        if (kKeys[i] == vk) return int(i);
    return -1;
}

bool GetKeyName(uint32_t virtualKey, QString& name, int size) {
    name = size > 1 ? NameOf(uint8_t(virtualKey)).left(size - 1) : QString();
    return !name.isEmpty();
}

QString FormatHotKey(uint32_t virtualKey, bool alt, bool ctrl, bool shift, int size) {
    QString text;
    const std::pair<bool, const char*> modifiers[] = {{alt, "Alt"}, {ctrl, "Ctrl"}, {shift, "Shift"}};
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

int FindKeyByName(const QString& text) {
    for (size_t i = 0; i < kKeys.size(); ++i) {
        QString name;
        if (!GetKeyName(kKeys[i], name)) break;
        if (name == text) return int(i);
    }
    return -1;
}

QKeyCombination HotKeyCombination(uint32_t virtualKey, uint32_t modifiers) {
    const uint8_t vk = uint8_t(virtualKey);
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers mods;
    switch (vk) {
        case 8: key = Qt::Key_Backspace; break;
        case 9: key = Qt::Key_Tab; break;
        case 20: key = Qt::Key_CapsLock; break;
        case 32: key = Qt::Key_Space; break;
        case 33: key = Qt::Key_PageUp; break;
        case 34: key = Qt::Key_PageDown; break;
        case 35: key = Qt::Key_End; break;
        case 36: key = Qt::Key_Home; break;
        case 37: key = Qt::Key_Left; break;
        case 38: key = Qt::Key_Up; break;
        case 39: key = Qt::Key_Right; break;
        case 40: key = Qt::Key_Down; break;
        case 45: key = Qt::Key_Insert; break;
        case 46: key = Qt::Key_Delete; break;
        case 106: key = Qt::Key_Asterisk; break;
        case 107: key = Qt::Key_Plus; break;
        case 109: key = Qt::Key_Minus; break;
        case 110: key = Qt::Key_Period; break;
        case 111: key = Qt::Key_Slash; break;
        default:
            if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) key = Qt::Key(vk);
            else if (vk >= 96 && vk <= 105) key = Qt::Key(Qt::Key_0 + (vk - 96));
            else if (vk >= 112 && vk <= 123) key = Qt::Key(Qt::Key_F1 + (vk - 112));
            break;
    }
    if (key == Qt::Key_unknown) return QKeyCombination(Qt::Key_unknown);
    // The number pad's keys are told apart by the keypad modifier.
    if (vk >= 96 && vk <= 111) mods |= Qt::KeypadModifier;
    if (modifiers & 0x1) mods |= Qt::AltModifier;
    if (modifiers & 0x2) mods |= Qt::ShiftModifier;
    if (modifiers & 0x4) mods |= Qt::ControlModifier;
    return QKeyCombination(mods, key);
}
