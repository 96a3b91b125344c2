/*
 * Checks the float geometry types: construction, arithmetic, comparison, angles and rectangle
 * tests. Results that are exact in float are compared exactly, and a tolerance of 1e-6 is used
 * where trigonometry rounds. Several tests rely on equals() to compare whole values, so its own
 * limit is pinned down in a separate test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cocoa/CCGeometry.h"

using namespace stage2d;

TEST(GeometryTest, ConstructorsAndZeroValues)
{
    CCPoint p;
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    // A size becomes a point by width to x and height to y, on construction and on assignment
    // alike.
    CCPoint fromSize(CCSize(3, 4));
    EXPECT_EQ(fromSize.x, 3.0f);
    EXPECT_EQ(fromSize.y, 4.0f);
    p = CCSize(5, 6);
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.y, 6.0f);

    CCRect r(1, 2, 3, 4);
    EXPECT_EQ(r.origin.x, 1.0f);
    EXPECT_EQ(r.origin.y, 2.0f);
    EXPECT_EQ(r.size.width, 3.0f);
    EXPECT_EQ(r.size.height, 4.0f);

    EXPECT_TRUE(CCPointZero.equals(CCPoint()));
    EXPECT_TRUE(CCSizeZero.equals(CCSize()));
    EXPECT_TRUE(CCRectZero.equals(CCRect()));
    EXPECT_TRUE(ccp(1, 2).equals(CCPoint(1, 2)));
    EXPECT_TRUE(CCRectMake(1, 2, 3, 4).equals(r));

    CCSize s;
    s.setSize(7, 8);
    EXPECT_TRUE(s.equals(CCSizeMake(7, 8)));
    r.setRect(-1, -2, 10, 20);
    EXPECT_TRUE(r.equals(CCRect(-1, -2, 10, 20)));
}

TEST(GeometryTest, PointOperators)
{
    CCPoint a(1, 2), b(3, -5);
    EXPECT_TRUE((a + b).equals(CCPoint(4, -3)));
    EXPECT_TRUE((a - b).equals(CCPoint(-2, 7)));
    EXPECT_TRUE((-a).equals(CCPoint(-1, -2)));
    EXPECT_TRUE((a * 3).equals(CCPoint(3, 6)));
    EXPECT_TRUE((b / 2).equals(CCPoint(1.5f, -2.5f)));
}

TEST(GeometryTest, EqualsUsesFloatEpsilonStrictly)
{
    // 1 + 1e-8f rounds to exactly 1, because floats just above 1 are about 1.19e-7 apart, so both
    // points hold the same numbers.
    EXPECT_TRUE(CCPoint(1, 1).equals(CCPoint(1 + 1e-8f, 1)));
    // 1e-6 is about eight times FLT_EPSILON, and a difference on one axis alone is enough to make
    // the points unequal.
    EXPECT_FALSE(CCPoint(0, 0).equals(CCPoint(1e-6f, 0)));
    EXPECT_FALSE(CCPoint(0, 0).equals(CCPoint(0, 1e-6f)));
    // Exactly FLT_EPSILON apart is not equal.
    EXPECT_FALSE(CCSize(0, 0).equals(CCSize(1.1920929e-07f, 0)));
    EXPECT_TRUE(CCSize(0, 0).equals(CCSize(1e-8f, -1e-8f)));
    EXPECT_FALSE(CCRect(0, 0, 1, 1).equals(CCRect(0, 0, 1, 1.001f)));
}

TEST(GeometryTest, FuzzyEqualsIncludesBounds)
{
    CCPoint p(10, 10);
    // 12 is 10 + 2 and 8 is 10 - 2, so both coordinates sit exactly on the edge of the allowed
    // range.
    EXPECT_TRUE(p.fuzzyEquals(CCPoint(12, 8), 2));
    EXPECT_FALSE(p.fuzzyEquals(CCPoint(12.5f, 10), 2));
    EXPECT_FALSE(p.fuzzyEquals(CCPoint(10, 7.5f), 2));
}

TEST(GeometryTest, GetAngleIsSignedAndCounterClockwise)
{
    const float halfPi = 1.5707963f;
    EXPECT_NEAR(CCPoint(1, 0).getAngle(CCPoint(0, 1)), halfPi, 1e-6);
    EXPECT_NEAR(CCPoint(1, 0).getAngle(CCPoint(0, -1)), -halfPi, 1e-6);
    // A half turn comes out as plus pi, not minus pi.
    EXPECT_NEAR(CCPoint(1, 0).getAngle(CCPoint(-1, 0)), 3.1415927f, 1e-6);
    // The vectors have lengths 5 and 10 but one direction, so length has no influence on the
    // angle.
    EXPECT_EQ(CCPoint(3, 4).getAngle(CCPoint(6, 8)), 0.0f);
    // The zero vector counts as (1, 0).
    EXPECT_NEAR(CCPoint(0, 0).getAngle(CCPoint(0, 5)), halfPi, 1e-6);
}

TEST(GeometryTest, RotateByAngleAboutPivot)
{
    // Relative to the pivot the point is (1, 0); a quarter turn makes it (0, 1), and adding the
    // pivot back gives (1, 2).
    CCPoint r = CCPoint(2, 1).rotateByAngle(CCPoint(1, 1), 1.5707963f);
    EXPECT_NEAR(r.x, 1.0f, 1e-6);
    EXPECT_NEAR(r.y, 2.0f, 1e-6);
}

TEST(GeometryTest, RectEdgesAndMidpoints)
{
    CCRect r(10, 20, 30, 41);
    EXPECT_EQ(r.getMinX(), 10.0f);
    EXPECT_EQ(r.getMidX(), 25.0f);
    EXPECT_EQ(r.getMaxX(), 40.0f);
    EXPECT_EQ(r.getMinY(), 20.0f);
    EXPECT_EQ(r.getMidY(), 40.5f);
    EXPECT_EQ(r.getMaxY(), 61.0f);

    // Negative sizes are kept as they are.
    CCRect neg(10, 10, -4, -6);
    // 10 - 4 gives 6, so with a negative width the maximum lies below the minimum of 10.
    EXPECT_EQ(neg.getMaxX(), 6.0f);
    EXPECT_EQ(neg.getMaxY(), 4.0f);
}

TEST(GeometryTest, ContainsPointIncludesEdges)
{
    const CCRect r(0, 0, 10, 10);
    struct Case {
        CCPoint p;
        bool inside;
    } cases[] = {
        {CCPoint(0, 0), true},     {CCPoint(10, 10), true},   {CCPoint(10, 0), true},
        {CCPoint(5, 5), true},     {CCPoint(-0.01f, 5), false}, {CCPoint(5, 10.01f), false},
        {CCPoint(11, 11), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
}

TEST(GeometryTest, IntersectsRectCountsTouchingEdges)
{
    const CCRect r(0, 0, 10, 10);
    struct Case {
        CCRect other;
        bool hits;
    } cases[] = {
        {CCRect(5, 5, 10, 10), true},      // overlap
        {CCRect(10, 0, 5, 5), true},       // shared edge
        {CCRect(10, 10, 5, 5), true},      // shared corner
        {CCRect(2, 2, 1, 1), true},        // inside
        {CCRect(-5, -5, 20, 20), true},    // around
        {CCRect(10.5f, 0, 5, 5), false},   // right
        {CCRect(-6, 0, 5, 5), false},      // left
        {CCRect(0, 11, 5, 5), false},      // above
        {CCRect(0, -5.5f, 5, 5), false},   // below
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.intersectsRect(c.other), c.hits) << c.other.origin.x << "," << c.other.origin.y;
        // The answer must not depend on which rectangle asks. The left case, for example, ends at
        // -6 + 5 = -1, short of 0, from either side.
        EXPECT_EQ(c.other.intersectsRect(r), c.hits) << "symmetry";
    }
}
