/*
 * Checks the affine transform functions against hand-computed values for points, sizes,
 * rectangles, composition, inversion and export to a 4x4 matrix. The expected numbers fix the
 * convention: x' = a*x + c*y + tx and y' = b*x + d*y + ty. Results that floats hold exactly are
 * compared exactly, while those that pass through a rotation or an inversion get a tolerance. The
 * tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cocoa/CCAffineTransform.h"

using namespace stage2d;

namespace {

const float kHalfPi = 1.5707963267948966f;

// The tolerance is absolute, not relative. The checks are non-fatal, so one call reports every
// field that is off.
void expectTransformNear(const CCAffineTransform& t, const CCAffineTransform& want, float tol = 1e-5f)
{
    EXPECT_NEAR(t.a, want.a, tol);
    EXPECT_NEAR(t.b, want.b, tol);
    EXPECT_NEAR(t.c, want.c, tol);
    EXPECT_NEAR(t.d, want.d, tol);
    EXPECT_NEAR(t.tx, want.tx, tol);
    EXPECT_NEAR(t.ty, want.ty, tol);
}

} // namespace

TEST(AffineTransformTest, IdentityAndMake)
{
    EXPECT_TRUE(CCAffineTransformEqualToTransform(CCAffineTransformIdentity, CCAffineTransformMakeIdentity()));
    EXPECT_TRUE(CCAffineTransformEqualToTransform(CCAffineTransformIdentity,
                                                  __CCAffineTransformMake(1, 0, 0, 1, 0, 0)));
    CCAffineTransform t = CCAffineTransformMake(1, 2, 3, 4, 5, 6);
    // ty alone differs, by about 0.0001, so an equality test with a looser tolerance would fail
    // here.
    EXPECT_FALSE(CCAffineTransformEqualToTransform(t, CCAffineTransformMake(1, 2, 3, 4, 5, 6.0001f)));
}

TEST(AffineTransformTest, ApplyToPointAndSize)
{
    CCAffineTransform t = CCAffineTransformMake(2, 1, -1, 3, 10, 20);
    CCPoint p = CCPointApplyAffineTransform(CCPoint(4, 5), t);
    EXPECT_FLOAT_EQ(p.x, 2 * 4 - 1 * 5 + 10);
    EXPECT_FLOAT_EQ(p.y, 1 * 4 + 3 * 5 + 20);

    // A size has no position, so tx and ty are left out: 2*4 - 1*5 = 3 and 1*4 + 3*5 = 19.
    CCSize s = CCSizeApplyAffineTransform(CCSize(4, 5), t);
    EXPECT_FLOAT_EQ(s.width, 3);
    EXPECT_FLOAT_EQ(s.height, 19);

    // Double-precision products: large translations lose nothing in the sum.
    CCAffineTransform big = CCAffineTransformMake(1, 0, 0, 1, 16777216.0f, 0);
    CCPoint q = __CCPointApplyAffineTransform(CCPoint(1, 0), big);
    EXPECT_EQ(q.x, 16777216.0f); // 16777217 rounds to even
}

TEST(AffineTransformTest, RectUnderQuarterTurnIsBoundingBox)
{
    // A quarter turn sends (x, y) to (-y, x). The corner (10, 20) lands on (-20, 10), so the box
    // starts at x = -20 and its width and height swap.
    CCAffineTransform rot = CCAffineTransformRotate(CCAffineTransformIdentity, kHalfPi);
    CCRect r = CCRectApplyAffineTransform(CCRect(0, 0, 10, 20), rot);
    EXPECT_NEAR(r.origin.x, -20, 1e-5);
    EXPECT_NEAR(r.origin.y, 0, 1e-5);
    EXPECT_NEAR(r.size.width, 20, 1e-5);
    EXPECT_NEAR(r.size.height, 10, 1e-5);

    // The negative a flips the x edges: 1 and 4 become 98 and 92, so the origin must come from the
    // smaller one, with width 6. The y edges 2 and 6 become 51 and 53.
    CCAffineTransform scaleMove = CCAffineTransformMake(-2, 0, 0, 0.5f, 100, 50);
    CCRect s = CCRectApplyAffineTransform(CCRect(1, 2, 3, 4), scaleMove);
    EXPECT_TRUE(s.equals(CCRect(92, 51, 6, 2))) << s.origin.x << "," << s.origin.y << "," << s.size.width << ","
                                                << s.size.height;
}

TEST(AffineTransformTest, TranslateScaleRotateApplyInLocalSpace)
{
    CCAffineTransform base = CCAffineTransformMake(2, 0, 0, 3, 5, 7);

    // Translation is scaled by the existing transform.
    expectTransformNear(CCAffineTransformTranslate(base, 1, 1), CCAffineTransformMake(2, 0, 0, 3, 7, 10));
    // Scaling acts before the base, so tx and ty stay 5 and 7 while a becomes 2*4 and d becomes
    // 3*5.
    expectTransformNear(CCAffineTransformScale(base, 4, 5), CCAffineTransformMake(8, 0, 0, 15, 5, 7));
    expectTransformNear(CCAffineTransformRotate(base, kHalfPi), CCAffineTransformMake(0, 3, -2, 0, 5, 7));

    // Rotating by +90 degrees maps the x axis onto the y axis.
    CCAffineTransform rot = CCAffineTransformRotate(CCAffineTransformIdentity, kHalfPi);
    CCPoint p = CCPointApplyAffineTransform(CCPoint(1, 0), rot);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
}

TEST(AffineTransformTest, ConcatAppliesFirstThenSecond)
{
    CCAffineTransform move = CCAffineTransformMake(1, 0, 0, 1, 10, 0);
    CCAffineTransform scale = CCAffineTransformMake(2, 0, 0, 2, 0, 0);

    CCPoint p(1, 1);
    // (1, 1) moves to (11, 1) and then doubles to (22, 2); the swapped order below gives (2, 2)
    // and then (12, 2).
    CCPoint moveThenScale = CCPointApplyAffineTransform(p, CCAffineTransformConcat(move, scale));
    EXPECT_TRUE(moveThenScale.equals(CCPoint(22, 2)));
    CCPoint scaleThenMove = CCPointApplyAffineTransform(p, CCAffineTransformConcat(scale, move));
    EXPECT_TRUE(scaleThenMove.equals(CCPoint(12, 2)));

    // All twelve inputs differ, so mixed-up fields or operands change the result; a, for example,
    // is 7 + 18 = 25.
    CCAffineTransform t1 = CCAffineTransformMake(1, 2, 3, 4, 5, 6);
    CCAffineTransform t2 = CCAffineTransformMake(7, 8, 9, 10, 11, 12);
    expectTransformNear(CCAffineTransformConcat(t1, t2),
                        CCAffineTransformMake(1 * 7 + 2 * 9, 1 * 8 + 2 * 10, 3 * 7 + 4 * 9, 3 * 8 + 4 * 10,
                                              5 * 7 + 6 * 9 + 11, 5 * 8 + 6 * 10 + 12));
}

TEST(AffineTransformTest, InvertUndoesTheTransform)
{
    CCAffineTransform t = CCAffineTransformRotate(CCAffineTransformMake(2, 0, 0, 0.5f, 30, -40), 0.7f);
    CCAffineTransform inv = CCAffineTransformInvert(t);
    expectTransformNear(CCAffineTransformConcat(t, inv), CCAffineTransformIdentity);

    // The tolerance is wider here because the translation of 30 and -40 has to cancel out in float
    // arithmetic.
    CCPoint p = CCPointApplyAffineTransform(CCPointApplyAffineTransform(CCPoint(3, -9), t), inv);
    EXPECT_NEAR(p.x, 3, 1e-4);
    EXPECT_NEAR(p.y, -9, 1e-4);

    // Singular: the float division yields infinities rather than a stop.
    CCAffineTransform singular = CCAffineTransformInvert(CCAffineTransformMake(1, 2, 2, 4, 0, 0));
    // The determinant is 1*4 - 2*2 = 0, so a comes from dividing by zero.
    EXPECT_TRUE(std::isinf(singular.a));
}

TEST(AffineTransformTest, ToGLMatrixIsColumnMajor)
{
    float m[16];
    // The filler makes an element that was never written fail, including those that must be 0.
    for (float& v : m) {
        v = 99.0f;
    }
    CCAffineTransform t = CCAffineTransformMake(1, 2, 3, 4, 5, 6);
    CGAffineToGL(&t, m);
    // Each group of four is one column, so the translation sits in elements 12 and 13.
    const float want[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], want[i]) << "element " << i;
    }
}
