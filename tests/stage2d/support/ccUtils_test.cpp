/*
 * Tests rounding up to a power of two and two ways of converting floating-point numbers to
 * integers without undefined behaviour. ccSaturateCast clamps to the range of the target type.
 * ccSaturateLowBits clamps to the 32-bit range first and then keeps the low bits for narrower
 * targets, so the same input can give different results: 300 becomes 255 with the first and 44
 * with the second. NaN becomes 0 in both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/CCSaturate.h"
#include "support/ccUtils.h"

using namespace stage2d;

TEST(UtilsTest, NextPowerOfTwo)
{
    // Exact powers stay as they are and 0 stays 0. Above 0x80000000 the next power would be 2^32,
    // which doesn't fit in 32 bits, so the result is 0.
    struct Case {
        unsigned int in, out;
    } cases[] = {
        {0, 0},           {1, 1},           {2, 2},           {3, 4},          {5, 8},
        {64, 64},         {65, 128},        {640, 1024},      {960, 1024},     {1025, 2048},
        {0x80000000u, 0x80000000u},         {0x80000001u, 0}, {0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ccNextPOT(c.in), c.out) << c.in;
    }
}

TEST(UtilsTest, SaturatingConversion)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    EXPECT_EQ(ccSaturateCast<int>(nan), 0);
    EXPECT_EQ(ccSaturateCast<unsigned int>(nan), 0u);
    // In range, the fraction is cut off toward zero, so -3.9 gives -3 and not -4.
    EXPECT_EQ(ccSaturateCast<int>(3.9f), 3);
    EXPECT_EQ(ccSaturateCast<int>(-3.9f), -3);
    EXPECT_EQ(ccSaturateCast<int>(1e20f), std::numeric_limits<int>::max());
    EXPECT_EQ(ccSaturateCast<int>(-1e20f), std::numeric_limits<int>::min());
    // This is 2^31, one above the largest int. A float can't hold 2147483647 and would round it to
    // this value, so the next line uses a double to test the maximum itself.
    EXPECT_EQ(ccSaturateCast<int>(2147483648.0f), std::numeric_limits<int>::max());
    EXPECT_EQ(ccSaturateCast<int>(2147483647.0), 2147483647);
    EXPECT_EQ(ccSaturateCast<int>(-2147483648.0), std::numeric_limits<int>::min());
    EXPECT_EQ(ccSaturateCast<int>(inf), std::numeric_limits<int>::max());

    EXPECT_EQ(ccSaturateCast<unsigned int>(-5.0f), 0u);
    EXPECT_EQ(ccSaturateCast<unsigned int>(-0.5), 0u);
    EXPECT_EQ(ccSaturateCast<unsigned int>(4294967295.0), 4294967295u);
    EXPECT_EQ(ccSaturateCast<unsigned int>(1e10), 4294967295u);
    EXPECT_EQ(ccSaturateCast<unsigned int>(-inf), 0u);

    EXPECT_EQ(ccSaturateCast<unsigned char>(300.0f), 255);
    EXPECT_EQ(ccSaturateCast<unsigned char>(-1.0f), 0);
    EXPECT_EQ(ccSaturateCast<short>(-40000.0), -32768);
    EXPECT_EQ(ccSaturateCast<long long>(1e30), std::numeric_limits<long long>::max());

    EXPECT_EQ(ccSaturateInt(-7.5), -7);
    EXPECT_EQ(ccSaturateUInt(-7.5), 0u);
}

TEST(UtilsTest, SaturatingConversionKeepsTheLowBitsOfNarrowTargets)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // 200 - 256 = -56: the low 8 bits are read as a signed number.
    EXPECT_EQ(ccSaturateLowBits<signed char>(200.0), -56);
    EXPECT_EQ(ccSaturateLowBits<unsigned char>(300.0), 44);
    EXPECT_EQ(ccSaturateLowBits<unsigned char>(-1.0), 255);
    EXPECT_EQ(ccSaturateLowBits<short>(40000.0), -25536);
    // Truncated to -3 first, then wrapped: 65536 - 3 = 65533.
    EXPECT_EQ(ccSaturateLowBits<unsigned short>(-3.5), 65533);
    EXPECT_EQ(ccSaturateLowBits<int>(-3.5), -3);
    EXPECT_EQ(ccSaturateLowBits<int>(1e20), std::numeric_limits<int>::max());
    // Only the 32-bit unsigned target saturates at 0 and at its own maximum.
    EXPECT_EQ(ccSaturateLowBits<unsigned int>(-7.0), 0u);
    // Lies above the int maximum but fits in 32 unsigned bits, so it must come through unchanged.
    EXPECT_EQ(ccSaturateLowBits<unsigned int>(3e9), 3000000000u);
    EXPECT_EQ(ccSaturateLowBits<unsigned int>(1e20), 4294967295u);
    // Clamped to the int range first: the low 8 bits of INT_MAX.
    EXPECT_EQ(ccSaturateLowBits<unsigned char>(1e20), 255);
    EXPECT_EQ(ccSaturateLowBits<signed char>(nan), 0);
    EXPECT_EQ(ccSaturateLowBits<unsigned int>(nan), 0u);
}
