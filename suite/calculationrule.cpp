/*
 * Computes a channel's raw value from the elapsed time alone, keeping no state between calls.
 */
#include "suite/calculationrule.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

// Integers as the 4 bytes of a discrete value; negative ones in two's
// complement.
uint32_t ToDiscrete(double v) {
    // Clamping comes first because converting an out-of-range double is undefined. -1 ends as
    // 4294967295.
    const double clamped = std::clamp(std::round(v), -2147483648.0, 4294967295.0);
    return uint32_t(int64_t(clamped));
}

}  // namespace

uint32_t EvaluateRule(const CalculationRule& rule, bool discrete, double elapsedSeconds) {
    // A period of zero or less holds the phase at 0.
    const double x = rule.period > 0 ? elapsedSeconds / rule.period : 0.0;
    const double phase = x - std::floor(x);  // 0 <= phase < 1
    const double span = rule.high - rule.low;
    double v = rule.low;
    switch (rule.kind) {
        case RuleKind::Ramp:
            if (discrete) {
                // From 0 to 3 there are 4 steps, each a quarter of the period: phase 0.6 gives 2.
                // The min below keeps rounding from passing the last step.
                const double steps = std::floor(std::abs(span)) + 1;
                const double step = std::min(std::floor(steps * phase), steps - 1);
                v = rule.low + (span < 0 ? -step : step);
            } else {
                v = rule.low + span * phase;
            }
            break;
        case RuleKind::Sine:
            v = rule.low + span * (1 + std::sin(2 * std::numbers::pi * phase)) / 2;
            break;
        case RuleKind::Toggle:
            v = phase < 0.5 ? rule.low : rule.high;
            break;
    }
    if (discrete) return ToDiscrete(v);
    return std::bit_cast<uint32_t>(float(v));
}
