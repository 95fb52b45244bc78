#pragma once
// How the stand-in's calculation moves a channel's value while it runs: a
// periodic shape between a low and a high value.

#include <cstdint>

enum class RuleKind {
    Ramp,    // low to high over each period, then back to low
    Sine,    // from the middle up to high, down to low and back
    Toggle,  // low for the first half of each period, high for the second
};

struct CalculationRule {
    RuleKind kind = RuleKind::Ramp;
    double period = 1.0;  // seconds, > 0
    double low = 0.0;
    double high = 1.0;
};

// The channel's raw value at elapsedSeconds after the start: an integer for
// a discrete channel (rounded; a ramp steps through every integer from low
// to high), else the f32 bits.
uint32_t EvaluateRule(const CalculationRule& rule, bool discrete, double elapsedSeconds);
