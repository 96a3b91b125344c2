#ifndef STAGE2D_SUPPORT_CCSATURATE_H
#define STAGE2D_SUPPORT_CCSATURATE_H

// Float-to-integer conversion with the saturating behaviour the data and
// scripts were written against: out-of-range values clamp to the target's
// limits (a negative value to 0 for unsigned targets), fractions truncate
// toward zero, and NaN gives 0. A plain cast is undefined in those cases.

#include <limits>
#include <type_traits>

#include "platform/CCPlatformMacros.h"

NS_CC_BEGIN

template <typename Int, typename Float>
inline Int ccSaturateCast(Float value)
{
    static_assert(std::is_integral<Int>::value, "target must be an integer type");
    static_assert(std::is_floating_point<Float>::value, "source must be a floating-point type");

    if (value != value) {
        return 0;
    }
    // The limits are powers of two or one less; as Float they are either
    // exact or rounded up to the next power of two, so ">=" catches every
    // value that would not fit.
    constexpr Int lo = std::numeric_limits<Int>::min();
    constexpr Int hi = std::numeric_limits<Int>::max();
    if (value <= static_cast<Float>(lo)) {
        return lo;
    }
    if (value >= static_cast<Float>(hi)) {
        return hi;
    }
    return static_cast<Int>(value);
}

// For integer fields up to 32 bits wide: saturate to int (to unsigned int for
// a 32-bit unsigned target), then keep the target's low bits, as storing a
// 32-bit result in a narrower field does. So 200.0 as signed char is -56,
// -1.0 as unsigned char is 255 and -1.0 as unsigned int is 0.
template <typename Int, typename Float>
inline Int ccSaturateLowBits(Float value)
{
    static_assert(std::is_integral<Int>::value && sizeof(Int) <= 4, "target must be an integer of 32 bits or less");
    typedef typename std::conditional<std::is_unsigned<Int>::value && sizeof(Int) == 4, unsigned int, int>::type Wide;
    return static_cast<Int>(ccSaturateCast<Wide>(value));
}

inline int ccSaturateInt(double value) { return ccSaturateCast<int>(value); }
inline unsigned int ccSaturateUInt(double value) { return ccSaturateCast<unsigned int>(value); }

NS_CC_END

#endif
