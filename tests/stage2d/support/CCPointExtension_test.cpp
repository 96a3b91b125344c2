/*
 * Checks the 2D point helpers against hand-worked values, from vector arithmetic through angles
 * and clamping to line intersection. Results that are points go through near(), which compares
 * each axis with a tolerance, while scalars are compared exactly where small whole numbers leave
 * no rounding. The later tests pin the edge cases that callers depend on: the zero vector, a
 * vector against itself, swapped bounds, and lines that are parallel, coincident or shrunk to a
 * point.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/CCPointExtension.h"

using namespace stage2d;

namespace {


::testing::AssertionResult near(const CCPoint& got, const CCPoint& want, float tol = 1e-5f)
{
    // The tolerance is absolute, applied to each axis and inclusive. A NaN coordinate fails the
    // comparison, so it is reported as a mismatch rather than slipping through.
    if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ") != (" << want.x << ", " << want.y
                                         << ")";
}

} // namespace

TEST(PointMathTest, BasicVectorOperations)
{
    CCPoint p(3, 4), q(1, -2);
    EXPECT_TRUE(near(ccpNeg(p), CCPoint(-3, -4)));
    EXPECT_TRUE(near(ccpAdd(p, q), CCPoint(4, 2)));
    EXPECT_TRUE(near(ccpSub(p, q), CCPoint(2, 6)));
    EXPECT_TRUE(near(ccpMult(p, 0.5f), CCPoint(1.5f, 2)));
    EXPECT_TRUE(near(ccpMidpoint(p, q), CCPoint(2, 1)));
    // 3*1 + 4*(-2) = -5. The operands are small integers, which floats hold exactly, so plain
    // equality works.
    EXPECT_EQ(ccpDot(p, q), 3 - 8);
    EXPECT_EQ(ccpCross(p, q), -6 - 4);
    EXPECT_TRUE(near(ccpPerp(p), CCPoint(-4, 3)));
    EXPECT_TRUE(near(ccpRPerp(p), CCPoint(4, -3)));
    // The dot product is 8 and the target's squared length 16, so the projection is half of (4,
    // 0).
    EXPECT_TRUE(near(ccpProject(CCPoint(2, 3), CCPoint(4, 0)), CCPoint(2, 0)));
    // Rotation is complex multiplication: (3 + 4i)(1 - 2i) = 11 - 2i. As q is not of unit length,
    // the result is scaled as well as turned.
    EXPECT_TRUE(near(ccpRotate(p, q), CCPoint(3 * 1 - 4 * -2, 3 * -2 + 4 * 1)));
    // The rotation vector (0.6, 0.8) has length 1, so the round trip gives p back without a change
    // of scale.
    EXPECT_TRUE(near(ccpUnrotate(ccpRotate(p, CCPoint(0.6f, 0.8f)), CCPoint(0.6f, 0.8f)), p));
    EXPECT_EQ(ccpLengthSQ(p), 25);
    EXPECT_EQ(ccpLength(p), 5);
    EXPECT_EQ(ccpDistanceSQ(p, q), 4 + 36);
    EXPECT_FLOAT_EQ(ccpDistance(CCPoint(1, 1), CCPoint(4, 5)), 5);
    EXPECT_TRUE(near(ccpCompMult(p, q), CCPoint(3, -8)));
    EXPECT_TRUE(near(ccpFromSize(CCSize(7, 9)), CCPoint(7, 9)));
    EXPECT_TRUE(near(ccpLerp(CCPoint(0, 10), CCPoint(10, 20), 0.25f), CCPoint(2.5f, 12.5f)));
    // The allowed variance is inclusive and per axis: a difference of exactly 0.5 on both axes
    // passes, 0.6 on one axis fails.
    EXPECT_TRUE(ccpFuzzyEqual(CCPoint(1, 1), CCPoint(1.5f, 0.5f), 0.5f));
    EXPECT_FALSE(ccpFuzzyEqual(CCPoint(1, 1), CCPoint(1.6f, 1), 0.5f));
}

TEST(PointMathTest, NormalizeAnglesAndRotation)
{
    // The zero vector has no direction; the expected answer is the unit x vector, not NaN from a
    // division by zero.
    EXPECT_TRUE(near(ccpNormalize(CCPoint(0, 0)), CCPoint(1, 0)));
    EXPECT_TRUE(near(ccpNormalize(CCPoint(3, 4)), CCPoint(0.6f, 0.8f)));
    EXPECT_TRUE(near(ccpForAngle(float(M_PI) / 2), CCPoint(0, 1)));
    EXPECT_NEAR(ccpToAngle(CCPoint(-1, 0)), float(M_PI), 1e-6);
    EXPECT_NEAR(ccpToAngle(CCPoint(0, -2)), -float(M_PI) / 2, 1e-6);

    // Going from +y to +x is a clockwise quarter turn, hence the minus sign. The unsigned version
    // below drops it.
    EXPECT_NEAR(ccpAngleSigned(CCPoint(0, 1), CCPoint(1, 0)), -float(M_PI) / 2, 1e-6);
    EXPECT_NEAR(ccpAngle(CCPoint(0, 1), CCPoint(1, 0)), float(M_PI) / 2, 1e-6);
    EXPECT_NEAR(ccpAngle(CCPoint(1, 0), CCPoint(-2, 0)), float(M_PI), 1e-6);

    // The offset from the pivot, (1, 0), turns into (-1, 0); adding the pivot (1, 0) back gives
    // the origin.
    EXPECT_TRUE(near(ccpRotateByAngle(CCPoint(2, 0), CCPoint(1, 0), float(M_PI)), CCPoint(0, 0)));
}

TEST(PointMathTest, AngleOfAVectorWithItself)
{
    EXPECT_EQ(ccpAngle(CCPoint(3, 4), CCPoint(3, 4)), 0.0f);
    EXPECT_EQ(ccpAngle(CCPoint(0, -2), CCPoint(0, -7)), 0.0f);

    // Rounding puts the dot product of a unit vector with itself a little
    // above or below 1. Above must still give 0, never NaN; below gives the
    // tiny acos of 1 - ulp.
    int above = 0;
    // The vectors sweep the first quadrant from near the y axis to near the x axis, giving many
    // different roundings of the unit length.
    for (int i = 1; i <= 200; ++i) {
        CCPoint v(static_cast<float>(i) * 0.37f, static_cast<float>(201 - i) * 1.13f);
        CCPoint n = ccpNormalize(v);
        float angle = ccpAngle(v, v);
        if (ccpDot(n, n) > 1.0f) {
            ++above;
            EXPECT_EQ(angle, 0.0f) << v.x << "," << v.y;
        } else {
            // One float step below 1 is about 6e-8, and its acos is about sqrt(2 * 6e-8) = 3.5e-4,
            // so the limit leaves some room.
            EXPECT_LT(angle, 1e-3f) << v.x << "," << v.y;
        }
        EXPECT_EQ(ccpAngleSigned(v, v), 0.0f);
    }
    // Without this check the loop could pass with its first branch never taken.
    EXPECT_GT(above, 0) << "no vector exercised the clamp";
}

TEST(PointMathTest, ClampSwapsBoundsAndIncludesThem)
{
    // Rows with b1 greater than b2 show that the bounds may come in either order: 30 with bounds
    // 10 and 0 still clamps to 10.
    struct Case {
        float value, b1, b2, want;
    } cases[] = {
        {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {10, 0, 10, 10},
        {0, 0, 10, 0}, {5, 10, 0, 5},  {-3, 10, 0, 0},  {30, 10, 0, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampf(c.value, c.b1, c.b2), c.want) << c.value << " in " << c.b1 << ".." << c.b2;
    }
    EXPECT_TRUE(near(ccpClamp(CCPoint(-5, 50), CCPoint(0, 0), CCPoint(10, 10)), CCPoint(0, 10)));
}

TEST(PointMathTest, LineIntersection)
{
    float S = -1, T = -1;

    // Crossing diagonals of a square meet halfway along both.
    EXPECT_TRUE(ccpLineIntersect(CCPoint(0, 0), CCPoint(2, 2), CCPoint(0, 2), CCPoint(2, 0), &S, &T));
    EXPECT_FLOAT_EQ(S, 0.5f);
    EXPECT_FLOAT_EQ(T, 0.5f);

    // A degenerate line leaves S and T untouched.
    S = T = 42;
    // One call for each line being a single point; both must return before writing to S or T.
    EXPECT_FALSE(ccpLineIntersect(CCPoint(1, 1), CCPoint(1, 1), CCPoint(0, 2), CCPoint(2, 0), &S, &T));
    EXPECT_FALSE(ccpLineIntersect(CCPoint(0, 0), CCPoint(1, 1), CCPoint(3, 3), CCPoint(3, 3), &S, &T));
    EXPECT_EQ(S, 42);
    EXPECT_EQ(T, 42);

    // Parallel and distinct.
    EXPECT_FALSE(ccpLineIntersect(CCPoint(0, 0), CCPoint(1, 0), CCPoint(0, 1), CCPoint(1, 1), &S, &T));

    // Coincident: true, with S and T undivided (both zero here).
    EXPECT_TRUE(ccpLineIntersect(CCPoint(0, 0), CCPoint(1, 1), CCPoint(2, 2), CCPoint(5, 5), &S, &T));
    // True alone therefore doesn't mean that S and T locate a single crossing point.
    EXPECT_EQ(S, 0.0f);
    EXPECT_EQ(T, 0.0f);

    // Lines cross beyond the segments.
    EXPECT_TRUE(ccpLineIntersect(CCPoint(0, 0), CCPoint(1, 0), CCPoint(3, -1), CCPoint(3, 1), &S, &T));
    // S runs along the first line and T along the second. The crossing (3, 0) is three lengths
    // along 0..1, so S = 3, and halfway from y = -1 to 1, so T = 0.5. S above 1 is what makes the
    // segment test below fail.
    EXPECT_FLOAT_EQ(S, 3);
    EXPECT_FLOAT_EQ(T, 0.5f);
    EXPECT_FALSE(ccpSegmentIntersect(CCPoint(0, 0), CCPoint(1, 0), CCPoint(3, -1), CCPoint(3, 1)));
    EXPECT_TRUE(near(ccpIntersectPoint(CCPoint(0, 0), CCPoint(1, 0), CCPoint(3, -1), CCPoint(3, 1)), CCPoint(3, 0)));

    // Segment ends count.
    EXPECT_TRUE(ccpSegmentIntersect(CCPoint(0, 0), CCPoint(2, 0), CCPoint(2, -1), CCPoint(2, 1)));
    EXPECT_TRUE(ccpSegmentIntersect(CCPoint(0, 0), CCPoint(2, 2), CCPoint(0, 2), CCPoint(2, 0)));

    // No intersection point: the zero point.
    EXPECT_TRUE(near(ccpIntersectPoint(CCPoint(0, 0), CCPoint(1, 0), CCPoint(0, 1), CCPoint(1, 1)), CCPointZero));
}
