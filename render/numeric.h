// Float-to-integer conversions that stay defined for any input: damaged
// strokes can carry huge or non-finite values, and converting an
// out-of-range float to an integer is undefined behaviour in C++.
#ifndef VV_RENDER_NUMERIC_H
#define VV_RENDER_NUMERIC_H

#include <cmath>
#include <cstdint>

// Truncation toward zero, clamped to +-2^30 (room for small offsets on
// either side without overflow); NaN gives 0.
inline int32_t TruncToInt(double v) {
    if (!(v > -1073741824.0)) return v != v ? 0 : -1073741824;
    if (!(v < 1073741824.0)) return 1073741824;
    return static_cast<int32_t>(v);
}

inline int32_t FloorToInt(double v) { return TruncToInt(std::floor(v)); }

// Truncation into a byte's range, as a colour component or alpha.
inline uint8_t TruncToByte(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(v);
}

// 64-bit truncation, clamped to +-2^62; NaN gives 0.
inline int64_t TruncToInt64(double v) {
    constexpr double kLimit = 4611686018427387904.0;
    if (!(v > -kLimit)) return v != v ? 0 : -static_cast<int64_t>(kLimit);
    if (!(v < kLimit)) return static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(v);
}

#endif
