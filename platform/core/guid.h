#pragma once
// GUIDs in the Windows layout, written as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4 = {};

    // Parses the braced or unbraced form, case-insensitively.
    static std::optional<GUID> FromString(const QString& text);
    // The braced form in upper case.
    QString ToString() const;
    bool IsNull() const;
    // The 16 bytes as stored in binary records (fields little-endian).
    std::array<uint8_t, 16> ToBytes() const;
    static GUID FromBytes(const uint8_t* bytes);

    friend bool operator==(const GUID&, const GUID&) = default;
    friend auto operator<=>(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;

// A GUID from a literal known to be well formed; a malformed literal aborts.
GUID MakeGuid(const char* text);
