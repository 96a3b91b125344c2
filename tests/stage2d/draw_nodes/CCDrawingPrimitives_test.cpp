/*
 * Tests the immediate drawing functions for lines, rectangles, polygons, circles, curves and
 * points. They share a current colour, a point size and a shader program that is fetched on the
 * first draw, and these outlive a single call, so tests set the colour before drawing. Most
 * results are read back as pixels; the later tests count vertices or draw calls instead, or watch
 * the program's reference count.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DrawTestSupport.h"
#include "actions/CCActionCatmullRom.h"
#include "support/GLCallRecorder.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// Vertex counts of the draw calls made while `draw` runs.
template <class F>
std::vector<long long> drawnCounts(F draw)
{
    GLCallRecorder rec;
    rec.record({"DrawArrays"});
    draw();
    std::vector<long long> counts;
    for (const auto& call : rec.callsTo("DrawArrays")) {
        // The arguments of glDrawArrays are mode, first and count, so index 2 is the vertex count.
        counts.push_back(call.i(2));
    }
    return counts;
}

CCPointArray* arrayOf(std::initializer_list<CCPoint> points)
{
    CCPointArray* array = CCPointArray::create(0);
    for (const CCPoint& p : points) {
        array->addControlPoint(p);
    }
    return array;
}

} // namespace

TEST_F(DrawTest, LinesAndRectsUseTheDrawColour)
{
    ccDrawColor4F(1, 0, 0, 1);
    // The halves put the line through pixel centres, so it lands on row 100 and not on the border
    // between two rows.
    ccDrawLine(ccp(100.5f, 100.5f), ccp(300.5f, 100.5f));
    EXPECT_PIXEL_NEAR(200, 100, kRed, 3);
    EXPECT_PIXEL_NEAR(200, 104, kNone, 0);

    ccDrawColor4F(0, 1, 0, 1);
    const unsigned int before = g_uNumberOfDraws;
    ccDrawRect(ccp(100.5f, 200.5f), ccp(300.5f, 400.5f));
    // The counter is global and keeps running, so tests compare it with an earlier reading.
    EXPECT_EQ(g_uNumberOfDraws - before, 4u) << "four lines";
    EXPECT_PIXEL_NEAR(200, 200, kGreen, 3);
    EXPECT_PIXEL_NEAR(300, 300, kGreen, 3);
    EXPECT_PIXEL_NEAR(200, 400, kGreen, 3);
    EXPECT_PIXEL_NEAR(100, 300, kGreen, 3);
    EXPECT_PIXEL_NEAR(200, 300, kNone, 0); // an outline only
}

TEST_F(DrawTest, SolidShapesFillInTheirOwnColourAndKeepTheDrawColour)
{
    ccDrawColor4F(0, 1, 0, 1);
    ccDrawSolidRect(ccp(100, 500), ccp(200, 600), ccc4f(0, 0, 1, 1));
    EXPECT_PIXEL_NEAR(150, 550, kBlue, 3);
    EXPECT_PIXEL_NEAR(105, 595, kBlue, 3);
    EXPECT_PIXEL_NEAR(210, 550, kNone, 0);

    CCPoint triangle[] = {ccp(300, 500), ccp(500, 500), ccp(300, 700)};
    ccDrawSolidPoly(triangle, 3, ccc4f(1, 0, 0, 1));
    EXPECT_PIXEL_NEAR(350, 550, kRed, 3);
    // The hypotenuse is where the distances from the corner (300, 500) add up to 200. Here they
    // are 180 and 180, while the point above has 50 and 50.
    EXPECT_PIXEL_NEAR(480, 680, kNone, 0); // beyond the hypotenuse

    // The current colour must still be the green set at the start, after one blue and one red
    // fill.
    ccColor4F now = ccDrawGetColor();
    EXPECT_FLOAT_EQ(now.g, 1);
    EXPECT_FLOAT_EQ(now.b, 0);
}

TEST_F(DrawTest, PolygonOutlineClosesOnlyWhenAsked)
{
    CCPoint square[] = {ccp(100.5f, 100.5f), ccp(200.5f, 100.5f), ccp(200.5f, 200.5f), ccp(100.5f, 200.5f)};
    ccDrawColor4F(1, 1, 1, 1);
    ccDrawPoly(square, 4, false);
    EXPECT_PIXEL_NEAR(150, 100, kWhite, 3);
    EXPECT_PIXEL_NEAR(200, 150, kWhite, 3);
    EXPECT_PIXEL_NEAR(150, 200, kWhite, 3);
    EXPECT_PIXEL_NEAR(100, 150, kNone, 0); // an open strip has no closing edge

    CCPoint other[] = {ccp(300.5f, 100.5f), ccp(400.5f, 100.5f), ccp(400.5f, 200.5f), ccp(300.5f, 200.5f)};
    ccDrawPoly(other, 4, true);
    EXPECT_PIXEL_NEAR(300, 150, kWhite, 3);
    EXPECT_PIXEL_NEAR(350, 150, kNone, 0);
}

TEST_F(DrawTest, CirclesFollowTheirRadiusScaleAndCentreLine)
{
    ccDrawColor4F(1, 0, 0, 1);
    ccDrawCircle(ccp(200.5f, 300.5f), 100, 0, 64, false);
    EXPECT_TRUE(litNear(300, 300, kRed));
    EXPECT_TRUE(litNear(200, 400, kRed));
    EXPECT_TRUE(litNear(100, 300, kRed));
    EXPECT_TRUE(litNear(200, 200, kRed));
    EXPECT_PIXEL_NEAR(250, 300, kNone, 0); // no line to the centre

    ccDrawColor4F(0, 1, 0, 1);
    // Scaling the height by 0.5 puts the top at 350 instead of 400. The start is at angle 0, at x
    // = 550, so the line to the centre crosses x = 500.
    ccDrawCircle(ccp(450.5f, 300.5f), 100, 0, 64, true, 1.0f, 0.5f);
    EXPECT_TRUE(litNear(500, 300, kGreen)) << "the line from the start to the centre";
    EXPECT_TRUE(litNear(450, 350, kGreen)) << "half as high";
    EXPECT_PIXEL_NEAR(450, 399, kNone, 0);
}

TEST_F(DrawTest, BezierCurvesPassThroughTheirMidpoints)
{
    ccDrawColor4F(0, 0, 1, 1);
    // (1-t)^2 o + 2(1-t)t c + t^2 d at t = 0.5: (200.5, 800.5)
    ccDrawQuadBezier(ccp(100.5f, 700.5f), ccp(200.5f, 900.5f), ccp(300.5f, 700.5f), 50);
    EXPECT_TRUE(litNear(200, 800, kBlue));
    EXPECT_TRUE(litNear(300, 700, kBlue)) << "ends at the destination";
    // Halfway between the straight line joining the ends and the curve; the next check lies
    // between the curve and its control point.
    EXPECT_PIXEL_NEAR(200, 750, kNone, 0);
    EXPECT_PIXEL_NEAR(200, 850, kNone, 0);

    // a cubic from (400, 700) over (400, 900), (600, 900) to (600, 700): at
    // t = 0.5 it is at (500, 850)
    ccDrawCubicBezier(ccp(400.5f, 700.5f), ccp(400.5f, 900.5f), ccp(600.5f, 900.5f), ccp(600.5f, 700.5f), 50);
    EXPECT_TRUE(litNear(500, 850, kBlue));
    EXPECT_PIXEL_NEAR(500, 800, kNone, 0);
}

TEST_F(DrawTest, SplinesPassThroughTheirControlPoints)
{
    ccDrawColor4F(1, 1, 1, 1);
    CCPointArray* points = arrayOf({ccp(100.5f, 100.5f), ccp(300.5f, 300.5f), ccp(500.5f, 100.5f)});
    ccDrawCatmullRom(points, 300);
    EXPECT_TRUE(litNear(100, 100, kWhite));
    EXPECT_TRUE(litNear(300, 300, kWhite, 2));
    EXPECT_TRUE(litNear(500, 100, kWhite));
    EXPECT_PIXEL_NEAR(300, 200, kNone, 0);
}

TEST_F(DrawTest, PointsHaveTheirSizeInPoints)
{
    ccDrawColor4F(1, 0, 0, 1);
    ccPointSize(8);
    ccDrawPoint(ccp(100.5f, 600.5f));
    EXPECT_PIXEL_NEAR(100, 600, kRed, 3);
    // Points are square: this pixel is 3 across and 3 up, about 4.2 from the centre, which a disc
    // of radius 4 would miss.
    EXPECT_PIXEL_NEAR(103, 603, kRed, 3);
    EXPECT_PIXEL_NEAR(106, 600, kNone, 0);

    CCPoint several[] = {ccp(200.5f, 600.5f), ccp(300.5f, 600.5f)};
    ccDrawColor4F(0, 1, 0, 1);
    ccDrawPoints(several, 2);
    EXPECT_PIXEL_NEAR(202, 600, kGreen, 3);
    EXPECT_PIXEL_NEAR(302, 600, kGreen, 3);

    // 2 points at a content scale of 2: 4 pixels across
    CCDirector::sharedDirector()->setContentScaleFactor(2);
    ccPointSize(2);
    // The getter answers in pixels, not points: 2 * 2 = 4.
    EXPECT_FLOAT_EQ(ccDrawGetPointSize(), 4);
    ccDrawPoint(ccp(400.5f, 600.5f));
    EXPECT_PIXEL_NEAR(401, 600, kGreen, 3);
    EXPECT_PIXEL_NEAR(404, 600, kNone, 0);
}

TEST_F(DrawTest, ByteColoursAreScaledToOne)
{
    ccDrawColor4B(255, 0, 0, 128);
    ccColor4F c = ccDrawGetColor();
    EXPECT_FLOAT_EQ(c.r, 1);
    EXPECT_FLOAT_EQ(c.g, 0);
    // 128 / 255 is 0.50196, slightly more than a half.
    EXPECT_NEAR(c.a, 0.50196, 1e-5);
}

TEST_F(DrawTest, CurvesDrawTheirSegmentCountPlusOneVertices)
{
    const CCPoint o = ccp(10, 10), c1 = ccp(20, 40), c2 = ccp(40, 40), d = ccp(60, 10);
    // Ten segments need eleven vertices to come back to the start, and the line to the centre adds
    // a twelfth.
    EXPECT_EQ(drawnCounts([&] { ccDrawCircle(o, 5, 0, 10, true); }), std::vector<long long>{12});
    EXPECT_EQ(drawnCounts([&] { ccDrawCircle(o, 5, 0, 10, false); }), std::vector<long long>{11});
    // With 0 segments a Bezier curve still draws its one end vertex, whereas a circle with 0
    // segments draws nothing, as the next test shows.
    EXPECT_EQ(drawnCounts([&] { ccDrawQuadBezier(o, c1, d, 0); }), std::vector<long long>{1});
    EXPECT_EQ(drawnCounts([&] { ccDrawCubicBezier(o, c1, c2, d, 7); }), std::vector<long long>{8});
    CCPointArray* points = arrayOf({o, c1, d});
    EXPECT_EQ(drawnCounts([&] { ccDrawCardinalSpline(points, 0.2f, 9); }), std::vector<long long>{10});
    CCPoint many[] = {o, c1, c2, d};
    // Closing a polygon adds no vertex; the outline goes back to its first point by itself.
    EXPECT_EQ(drawnCounts([&] { ccDrawPoly(many, 4, true); }), std::vector<long long>{4});
    EXPECT_EQ(drawnCounts([&] { ccDrawPoints(many, 4); }), std::vector<long long>{4});

    const unsigned int before = g_uNumberOfDraws;
    ccDrawLine(o, d);
    ccDrawCircle(o, 5, 0, 10, false);
    // A curve costs one draw call however many segments it has, so a line and a circle make two.
    EXPECT_EQ(g_uNumberOfDraws - before, 2u);
}

TEST_F(DrawTest, NothingIsDrawnWithoutPointsOrSegments)
{
    CCPointArray* empty = CCPointArray::create(0);
    CCPointArray* one = arrayOf({ccp(5, 5)});
    // A real point passed with a count of 0 tests the count check separately from the null check.
    const CCPoint p = ccp(10, 10);
    // Empty means no draw call was made at all; a call with 0 vertices would show up as an entry
    // of 0.
    std::vector<long long> none;
    EXPECT_EQ(drawnCounts([&] {
                  ccDrawPoints(nullptr, 3);
                  ccDrawPoints(&p, 0);
                  ccDrawPoly(nullptr, 4, true);
                  ccDrawPoly(&p, 0, false);
                  ccDrawSolidPoly(nullptr, 3, ccc4f(1, 1, 1, 1));
                  ccDrawSolidPoly(&p, 0, ccc4f(1, 1, 1, 1));
                  ccDrawCircle(p, 10, 0, 0, true);
                  ccDrawCardinalSpline(nullptr, 0.5f, 10);
                  ccDrawCardinalSpline(empty, 0.5f, 10);
                  ccDrawCatmullRom(one, 0);
              }),
              none);
    // one control point: a strip that stays on it
    EXPECT_EQ(drawnCounts([&] { ccDrawCatmullRom(one, 4); }), std::vector<long long>{5});
}

TEST_F(DrawTest, FreeingLetsGoOfTheProgramUntilTheNextDraw)
{
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_Position_uColor);
    ASSERT_NE(program, nullptr);
    // Others hold references too, so the test compares with this reading rather than a fixed
    // number. The primitives must not hold the program yet, or the first draw would add nothing.
    const unsigned int held = program->retainCount();
    ccDrawLine(ccp(0, 0), ccp(1, 1));
    EXPECT_EQ(program->retainCount(), held + 1);
    ccDrawLine(ccp(0, 0), ccp(1, 1));
    EXPECT_EQ(program->retainCount(), held + 1) << "fetched once";
    ccDrawFree();
    EXPECT_EQ(program->retainCount(), held);
    // Freeing again with nothing held must not release a reference that belongs to someone else.
    ccDrawFree();
    EXPECT_EQ(program->retainCount(), held);
    ccDrawColor4F(1, 1, 1, 1);
    ccPointSize(3);
    EXPECT_EQ(program->retainCount(), held) << "the setters need no program";
    // The next draw fetches and retains the program again, so freeing is not final.
    ccDrawPoint(ccp(1, 1));
    EXPECT_EQ(program->retainCount(), held + 1);
}
