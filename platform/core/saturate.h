#pragma once
// Saturating arithmetic on 32-bit coordinates. Edges and points read from a
// file may sit at either end of the int range; every operation on them
// gives the nearest representable result instead of overflowing, so that a
// hostile record moves, scales and draws without undefined behaviour while
// the stored values stay exactly as they were read.

#include <cmath>
#include <cstdint>
#include <limits>

constexpr int32_t kSatMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kSatMax = std::numeric_limits<int32_t>::max();

// A 64-bit intermediate clamped into the int range.
constexpr int32_t SatClamp(int64_t v) {
    return v < kSatMin ? kSatMin : v > kSatMax ? kSatMax : int32_t(v);
}

constexpr int32_t SatAdd(int32_t a, int32_t b) {
    return SatClamp(int64_t(a) + b);
}

constexpr int32_t SatSub(int32_t a, int32_t b) {
    return SatClamp(int64_t(a) - b);
}

constexpr int32_t SatNeg(int32_t a) {
    return a == kSatMin ? kSatMax : -a;
}

constexpr int32_t SatMul(int32_t a, int32_t b) {
    return SatClamp(int64_t(a) * b);
}

// The midpoint, rounded toward zero; never out of range.
constexpr int32_t SatMid(int32_t a, int32_t b) {
    return int32_t((int64_t(a) + b) / 2);
}

// |a - b|, saturated.
constexpr int32_t SatAbsDiff(int32_t a, int32_t b) {
    const int64_t d = int64_t(a) - b;
    return SatClamp(d < 0 ? -d : d);
}

// A double clamped into the int range and truncated toward zero; NaN gives
// 0. Converting a double outside the range directly would be undefined.
inline int32_t TruncToInt(double x) {
    if (std::isnan(x)) return 0;
    if (x <= double(kSatMin)) return kSatMin;
    if (x >= double(kSatMax)) return kSatMax;
    return int32_t(x);
}

// Half away from zero, with the same clamping as TruncToInt.
inline int32_t RoundToInt(double x) {
    if (std::isnan(x)) return 0;
    const double t = std::trunc(x);
    if (x >= 0) return TruncToInt(x - t >= 0.5 ? t + 1 : t);
    return TruncToInt(t - x >= 0.5 ? t - 1 : t);
}
