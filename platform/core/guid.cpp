/*
 * Converts GUIDs between text, the struct and 16 bytes. Data1, Data2 and Data3 are numbers, so
 * their byte order matters, while Data4 is plain bytes kept in the order written. Text that does
 * not fit the pattern is refused whole, with no half-filled result.
 */
#include "platform/core/guid.h"

#include <cstdio>
#include <cstdlib>

std::optional<GUID> GUID::FromString(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(u'{')) {
        // An opening brace needs its partner; a closing brace alone after a full GUID fails the
        // length test below.
        if (!t.endsWith(u'}')) return std::nullopt;
        t = t.mid(1, t.size() - 2);
    }
    if (t.size() != 36 || t[8] != u'-' || t[13] != u'-' || t[18] != u'-' || t[23] != u'-')
        return std::nullopt;
    const QString hex = QString(t).remove(u'-');
    // Taking the four dashes from 36 characters leaves 32; a dash anywhere else leaves fewer.
    if (hex.size() != 32) return std::nullopt;
    // ASCII hex digits only: QChar::isDigit also takes other scripts' digits,
    // which toUInt would then turn into 0.
    for (QChar c : hex) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return std::nullopt;
    }
    GUID g;
    g.Data1 = hex.mid(0, 8).toUInt(nullptr, 16);
    g.Data2 = uint16_t(hex.mid(8, 4).toUInt(nullptr, 16));
    g.Data3 = uint16_t(hex.mid(12, 4).toUInt(nullptr, 16));
    for (int i = 0; i < 8; ++i) g.Data4[i] = uint8_t(hex.mid(16 + 2 * i, 2).toUInt(nullptr, 16));
    return g;
}

QString GUID::ToString() const {
    char buf[40];
    // The text takes 38 characters and a NUL, which fits buf.
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Data1, Data2,
                  Data3, Data4[0], Data4[1], Data4[2], Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
    return QString::fromLatin1(buf);
}

bool GUID::IsNull() const { return *this == GUID{}; }

std::array<uint8_t, 16> GUID::ToBytes() const {
    std::array<uint8_t, 16> b{};
    // Low byte first: a Data1 of 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(Data1 >> (8 * i));
    b[4] = uint8_t(Data2), b[5] = uint8_t(Data2 >> 8);
    b[6] = uint8_t(Data3), b[7] = uint8_t(Data3 >> 8);
    for (int i = 0; i < 8; ++i) b[8 + i] = Data4[i];
    return b;
}

GUID GUID::FromBytes(const uint8_t* b) {
    GUID g;
    // Without the casts, a b[3] of 0x80 or more would be shifted into the sign bit of an int.
    g.Data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    g.Data2 = uint16_t(b[4] | b[5] << 8);
    g.Data3 = uint16_t(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
    return g;
}

GUID MakeGuid(const char* text) {
    auto g = GUID::FromString(QString::fromLatin1(text));
    if (!g) {
        std::fprintf(stderr, "malformed GUID literal %s\n", text);
        std::abort();
    }
    return *g;
}
