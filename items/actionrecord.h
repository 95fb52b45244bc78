#pragma once
// The action records through which the property blocks read and write the
// commands of a form or of a user-menu entry: one record per command with
// its type, flags and parameters. The record owns its parameters; a text
// parameter owns its text.

#include <QString>
#include <cstdint>
#include <vector>

struct ActionParam {
    static constexpr uint32_t kNumber = 0;
    static constexpr uint32_t kText = 3;

    uint32_t kind = kNumber;
    uint32_t number = 0;  // the raw 32 bits of a number (an operand may be an f32)
    QString text;         // kind kText only

    static ActionParam Number(uint32_t value) { return {kNumber, value, {}}; }
    static ActionParam Text(const QString& value) { return {kText, 0, value}; }
    friend bool operator==(const ActionParam&, const ActionParam&) = default;
};

struct ActionRecord {
    // Bit 1: the command keeps and restores the previous value. Bit 0 is the
    // acknowledgment editor's own and builds nothing.
    static constexpr uint16_t kFlagRestore = 0x2;

    uint16_t type = 0;  // low 16 bits of the type code
    uint16_t flags = 0;
    std::vector<ActionParam> params;

    friend bool operator==(const ActionRecord&, const ActionRecord&) = default;
};
