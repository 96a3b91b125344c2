#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/CCPointExtension.h"
#include "support/CCVertex.h"

using namespace stage2d;

namespace {

void expectVertex(const ccVertex2F& v, float x, float y, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-5) << what;
    EXPECT_NEAR(v.y, y, 1e-5) << what;
}

} // namespace

TEST(VertexTest, TwoPointLineBecomesBand)
{
    CCPoint points[] = {CCPoint(0, 0), CCPoint(10, 0)};
    ccVertex2F v[4];
    ccVertexLineToPolygon(points, 2, v, 0, 2);
    expectVertex(v[0], 0, -1, "v0");
    expectVertex(v[1], 0, 1, "v1");
    expectVertex(v[2], 10, -1, "v2");
    expectVertex(v[3], 10, 1, "v3");
}

TEST(VertexTest, SinglePointWritesNothing)
{
    CCPoint points[] = {CCPoint(5, 5)};
    ccVertex2F v[2] = {{7, 7}, {7, 7}};
    ccVertexLineToPolygon(points, 2, v, 0, 1);
    expectVertex(v[0], 7, 7, "untouched");
    expectVertex(v[1], 7, 7, "untouched");
}

TEST(VertexTest, JointsByAngle)
{
    // A right-angle turn (90 degrees, between 70 and 170): the offset runs
    // along the bisector without rotation, which puts the pair on the other
    // side from the first point's; the repair swaps it back.
    {
        CCPoint points[] = {CCPoint(0, 0), CCPoint(10, 0), CCPoint(10, 10)};
        ccVertex2F v[6];
        ccVertexLineToPolygon(points, 2, v, 0, 3);
        const float k = std::sqrt(0.5f);
        expectVertex(v[0], 0, -1, "start -");
        expectVertex(v[2], 10 + k, -k, "outer corner");
        expectVertex(v[3], 10 - k, k, "inner corner");
    }
    // Straight through (180 degrees): perpendicular of the chord, which is
    // the rotated side; parallel quad sides make the repair swap it.
    {
        CCPoint points[] = {CCPoint(0, 0), CCPoint(5, 0), CCPoint(10, 0)};
        ccVertex2F v[6];
        ccVertexLineToPolygon(points, 4, v, 0, 3);
        expectVertex(v[0], 0, -2, "start -");
        expectVertex(v[2], 5, -2, "middle -");
        expectVertex(v[3], 5, 2, "middle +");
    }
    // A hairpin (about 11 degrees, below 70): perpendicular of the bisector.
    {
        CCPoint points[] = {CCPoint(0, 0), CCPoint(10, 0), CCPoint(0, 1)};
        ccVertex2F v[6];
        ccVertexLineToPolygon(points, 2, v, 0, 3);
        CCPoint u = ccpNormalize(CCPoint(-10, 1));
        CCPoint w = ccpNormalize(CCPoint(-10, 0));
        CCPoint perp = ccpPerp(ccpNormalize(ccpMidpoint(u, w)));
        // The crossed-quad repair may swap the pair; either order is the band.
        bool direct = std::fabs(v[2].x - (10 + perp.x)) < 1e-5f && std::fabs(v[2].y - perp.y) < 1e-5f;
        bool swapped = std::fabs(v[3].x - (10 + perp.x)) < 1e-5f && std::fabs(v[3].y - perp.y) < 1e-5f;
        EXPECT_TRUE(direct || swapped);
    }
}

TEST(VertexTest, OffsetOnlyRewritesTheTail)
{
    std::vector<CCPoint> points = {CCPoint(0, 0), CCPoint(10, 0), CCPoint(20, 0), CCPoint(30, 0)};
    std::vector<ccVertex2F> full(8), partial(8);
    ccVertexLineToPolygon(points.data(), 2, full.data(), 0, 4);

    partial = full;
    partial[0] = vertex2(-100, -100);
    partial[1] = vertex2(-100, -100);
    // Points 2 and 3 only; point 0's vertices stay as they were.
    ccVertexLineToPolygon(points.data(), 2, partial.data(), 2, 2);
    expectVertex(partial[0], -100, -100, "before offset");
    for (int i = 4; i < 8; ++i) {
        expectVertex(partial[i], full[i].x, full[i].y, "tail");
    }
}

TEST(VertexTest, CrossedQuadIsRepaired)
{
    // A U-turn puts the second pair on the other side; the repair swaps it so
    // the quad's diagonals p1-p4 and p2-p3 cross inside.
    CCPoint points[] = {CCPoint(0, 0), CCPoint(10, 0), CCPoint(10, 1), CCPoint(0, 1)};
    ccVertex2F v[8];
    ccVertexLineToPolygon(points, 0.5f, v, 0, 4);
    for (int i = 0; i < 3; ++i) {
        float t = -1;
        ASSERT_TRUE(ccVertexLineIntersect(v[2 * i].x, v[2 * i].y, v[2 * i + 3].x, v[2 * i + 3].y, v[2 * i + 1].x,
                                          v[2 * i + 1].y, v[2 * i + 2].x, v[2 * i + 2].y, &t))
            << "quad " << i;
        EXPECT_GE(t, 0.0f) << "quad " << i;
        EXPECT_LE(t, 1.0f) << "quad " << i;
    }
}

TEST(VertexTest, LineIntersectGivesPositionAlongAB)
{
    float t = -1;
    EXPECT_TRUE(ccVertexLineIntersect(0, 0, 10, 0, 3, -1, 3, 1, &t));
    EXPECT_NEAR(t, 0.3f, 1e-6);
    // Rotated frame: AB along the diagonal.
    EXPECT_TRUE(ccVertexLineIntersect(1, 1, 3, 3, 1, 3, 3, 1, &t));
    EXPECT_NEAR(t, 0.5f, 1e-6);
    // Beyond B.
    EXPECT_TRUE(ccVertexLineIntersect(0, 0, 1, 0, 4, -1, 4, 1, &t));
    EXPECT_NEAR(t, 4.0f, 1e-5);

    t = 42;
    EXPECT_FALSE(ccVertexLineIntersect(1, 1, 1, 1, 0, 0, 1, 0, &t));
    EXPECT_FALSE(ccVertexLineIntersect(0, 0, 1, 0, 2, 2, 2, 2, &t));
    EXPECT_FALSE(ccVertexLineIntersect(0, 0, 1, 0, 0, 1, 5, 1, &t));
    EXPECT_EQ(t, 42);
}
