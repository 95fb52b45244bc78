/*
 * Turns an attribute code into its display name: bit codes are computed, the rest are looked up in
 * a small table. Unknown codes give an empty string, which IsChannelAttribute relies on.
 */
#include "suite/attributenames.h"

#include <array>

namespace {

struct AttributeName {
    int code;
    const char* name;
};

// Codes 10 to 25 are absent because they are computed; a further entry needs a larger array size.
constexpr std::array<AttributeName, 31> kNames = {{
    {0, "Real"},        {1, "Hardware"},     {2, "Input"},        {3, "State"},
    {4, "Veracity"},    {5, "Period"},       {6, "Tendency"},     {7, "Interval"},
    {8, "Connection"},  {9, "Output"},       {26, "HLimit"},      {27, "LLimit"},
    {28, "HAlarm"},     {29, "LAlarm"},      {30, "HWarning"},    {31, "LWarning"},
    {32, "Hysteresis"}, {33, "Multiplier"},  {34, "Drift"},       {35, "Dead Band"},
    {36, "Peak"},       {37, "Smoothing"},   {38, "Set_Bit"},     {39, "Inv_Bit"},
    {40, "Check_Bit"},  {41, "Archive"},     {42, "Registrator"}, {43, "Alarm"},
    {44, "Attributes"}, {45, "Update time"}, {46, "Events"},
}};

}  // namespace

QString ChannelAttributeName(int code) {
    // Code 10 gives "Bit 1" and code 25 "Bit 16".
    if (IsBitAttribute(code)) return QStringLiteral("Bit %1").arg(code - kAttrFirstBit + 1);
    for (const AttributeName& entry : kNames)
        if (entry.code == code) return QString::fromLatin1(entry.name);
    return {};
}
