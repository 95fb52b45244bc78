#pragma once
// The channel attributes the server knows, by their one-byte code.

#include <QString>
#include <cstdint>

constexpr uint8_t kAttrValue = 0;       // "Real": the channel's value
constexpr uint8_t kAttrFirstBit = 10;   // "Bit 1" ...
constexpr uint8_t kAttrLastBit = 25;    // ... "Bit 16": bits of a discrete value
constexpr uint8_t kAttrHighLimit = 26;  // "HLimit": an analog channel's maximum
constexpr uint8_t kAttrLowLimit = 27;   // "LLimit": an analog channel's minimum

// The attribute's name; empty for a code the server does not know.
QString ChannelAttributeName(int code);
inline bool IsChannelAttribute(int code) {
    return !ChannelAttributeName(code).isEmpty();
}
inline bool IsBitAttribute(int code) {
    return code >= kAttrFirstBit && code <= kAttrLastBit;
}
