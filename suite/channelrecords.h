#pragma once
// The records exchanged with the Channel Base Server, byte for byte
// (little-endian), and the server's own result codes.

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/core/hresult.h"
#include "platform/core/textcut.h"

// Failures of the Channel Base Server beyond the common codes. Every one has
// non-zero low 16 bits, so ServerSucceeded counts it as a failure.
// The base has no channel with the number asked for (as opposed to a call
// that could not be answered at all).
constexpr HRESULT CHANNELBASE_E_NOCHANNEL = HRESULT(0x8004A001u);
// No channel base is loaded.
constexpr HRESULT CHANNELBASE_E_NOTLOADED = HRESULT(0x8004A002u);
// The session number is not that of a logged-in operator.
constexpr HRESULT CHANNELBASE_E_NOSESSION = HRESULT(0x8004A003u);
// Unknown operator or wrong password (the two are not told apart).
constexpr HRESULT CHANNELBASE_E_LOGINREFUSED = HRESULT(0x8004A004u);
// The channel exists but has no such attribute.
constexpr HRESULT CHANNELBASE_E_NOATTRIBUTE = HRESULT(0x8004A005u);
// The base has no object with the number or name asked for.
constexpr HRESULT CHANNELBASE_E_NOOBJECT = HRESULT(0x8004A006u);
// The channel base file could not be read; the load's code tells why.
constexpr HRESULT CHANNELBASE_E_LOADFAILED = HRESULT(0x8004A007u);
// Too many operators are logged in at once.
constexpr HRESULT CHANNELBASE_E_TOOMANYSESSIONS = HRESULT(0x8004A008u);
// The server is too busy to try the login now; it may be tried again soon
// (a server over TCP, whose logins wait their turn).
constexpr HRESULT CHANNELBASE_E_BUSY = HRESULT(0x8004A00Bu);

// One entry of the emulation channel table, 16 bytes. The server fills value
// and flags of the entries in use.
struct ChannelSlot {
    uint16_t channel = 0xFFFF;  // 0xFFFF: unused entry
    uint8_t attribute = 255;    // 255: unused entry
    uint8_t padding = 0;
    uint32_t value = 0;  // integer or f32 bits, by the channel
    uint32_t flags = 0;  // kSlotChanged; other bits are the reader's
    uint32_t forms = 0;  // the reader's own key to its forms; never read by the server
};
static_assert(sizeof(ChannelSlot) == 16);
static_assert(offsetof(ChannelSlot, value) == 4);
static_assert(offsetof(ChannelSlot, flags) == 8);
constexpr uint32_t kSlotChanged = 0x2;

// An object of the channel base, 42 bytes.
struct ObjectRec {
    char16_t name[20] = {};  // UTF-16, NUL-terminated
    uint16_t number = 0;
};
static_assert(sizeof(ObjectRec) == 42);
static_assert(offsetof(ObjectRec, number) == 40);

// One channel of an object, 44 bytes.
struct ObjChannelRec {
    char16_t name[14] = {};  // UTF-16, NUL-terminated, at most 13 characters
    uint16_t channel = 0;
    uint16_t flags = 0;  // bit 0: discrete channel
    uint32_t reserved = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
};
static_assert(sizeof(ObjChannelRec) == 44);
static_assert(offsetof(ObjChannelRec, channel) == 28);
static_assert(offsetof(ObjChannelRec, flags) == 30);
static_assert(offsetof(ObjChannelRec, minimum) == 36);
static_assert(offsetof(ObjChannelRec, maximum) == 40);
constexpr uint16_t kChannelDiscrete = 0x1;

// A channel attribute, 44 bytes.
struct AttributeRec {
    char16_t name[20] = {};  // UTF-16, NUL-terminated
    uint32_t code = 0;
};
static_assert(sizeof(AttributeRec) == 44);
static_assert(offsetof(AttributeRec, code) == 40);

// A message of the user-defined dictionary, 94 bytes.
struct UserMessageRec {
    char16_t messageClass = 0;
    char16_t text[46] = {};  // UTF-16, NUL-terminated
};
static_assert(sizeof(UserMessageRec) == 94);

// The text of a fixed UTF-16 field, up to its first NUL (or its end).
template <size_t N>
QString RecordText(const char16_t (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != 0) ++n;
    return QString::fromUtf16(field, qsizetype(n));
}

// Stores text into a fixed field, cut to N - 1 code units, NUL-filled.
template <size_t N>
void SetRecordText(char16_t (&field)[N], const QString& text) {
    const size_t n = size_t(WholeUnits(text, qsizetype(N - 1)));
    for (size_t i = 0; i < N; ++i) field[i] = i < n ? char16_t(text[qsizetype(i)].unicode()) : 0;
}
