#pragma once
// The LOGFONT record. In memory the face name is kept as UTF-16 (LOGFONTW);
// files carry either the 60-byte ANSI layout or the 92-byte wide layout.

#include <QString>
#include <cstdint>

constexpr int LF_FACESIZE = 32;

// Pitch, weight and precision values used by the forms.
constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t RUSSIAN_CHARSET = 204;
constexpr uint8_t OUT_TT_PRECIS = 4;

struct LOGFONTW {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char16_t lfFaceName[LF_FACESIZE] = {};

    // The face name up to its NUL.
    QString FaceName() const;
    // Stores at most 31 characters and a NUL, zeros after it.
    void SetFaceName(const QString& face);

    friend bool operator==(const LOGFONTW&, const LOGFONTW&) = default;
};
static_assert(sizeof(LOGFONTW) == 92);

// The fields before the face name: the same 28 bytes in both layouts.
constexpr int kLogFontHeadSize = 28;
constexpr int kLogFontASize = 60;
constexpr int kLogFontWSize = 92;

using LOGFONT = LOGFONTW;
