/*
 * Checks cardinal and Catmull-Rom splines from the bottom up: first the curve function against
 * hand-worked values and a separate double-precision formula, then the editable point array, then
 * the actions that move a node along such an array. The action tests build their points with
 * pointsOf, mostly run the action on a node and step the scheduler, and compare the node's
 * position with the curve. The first step of a run delivers progress 0, so a path cut into n steps
 * takes n + 1 ticks. Spline copies share one point array, which is why reversing must leave that
 * array unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "ActionTestSupport.h"
#include "actions/CCActionCatmullRom.h"
#include "actions/CCActionEase.h"

using namespace stage2d;
using stage2d_test::ActionTest;

namespace {

// A capacity of 0 is no limit, as the array grows with each added point. The caller does not own
// the result and must retain it to keep it beyond the autorelease pool.
CCPointArray* pointsOf(std::initializer_list<CCPoint> points)
{
    CCPointArray* array = CCPointArray::create(0);
    for (const CCPoint& p : points) {
        array->addControlPoint(p);
    }
    return array;
}

// Copies the points out by value, so the result stays valid when the array is edited later.
std::vector<CCPoint> contents(CCPointArray* array)
{
    std::vector<CCPoint> out;
    for (const CCPoint* p : *array->getControlPoints()) {
        out.push_back(*p);
    }
    return out;
}

::testing::AssertionResult pointNear(const CCPoint& a, double x, double y, double tol)
{
    // A tolerance of 0 asks for exact equality. A coordinate that is not a number fails as well,
    // because comparing it with <= is false.
    if (std::fabs(a.x - x) <= tol && std::fabs(a.y - y) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") is not near (" << x << ", " << y << ")";
}

// Being a macro, it reports the line of the calling test, and further text can be streamed onto it
// with <<.
#define EXPECT_POINT_NEAR(actual, ex, ey, tol) EXPECT_TRUE(pointNear((actual), (ex), (ey), (tol)))

// The cardinal-spline weights, written out independently in double.
double referenceSpline(double p0, double p1, double p2, double p3, double tension, double t)
{
    // Scales the tangents: tension 0 gives 1/2, the 0.5 of Catmull-Rom gives 1/4, and tension 1
    // gives 0, which removes them.
    const double s = (1 - tension) / 2;
    // At t = 0 the weight h00 is 1 and the others are 0; at t = 1 the same holds for h01. So the
    // curve runs from p1 to p2, while p0 and p3 merely bend it.
    const double h00 = 2 * t * t * t - 3 * t * t + 1;
    const double h10 = t * t * t - 2 * t * t + t;
    const double h01 = -2 * t * t * t + 3 * t * t;
    const double h11 = t * t * t - t * t;
    // tangents s * (p2 - p0) at p1 and s * (p3 - p1) at p2
    return h00 * p1 + h10 * s * (p2 - p0) + h01 * p2 + h11 * s * (p3 - p1);
}

} // namespace

// ------------------------------------------------------------ the curve

TEST(CardinalSplineAt, KnownValuesOnAStraightRow)
{
    CCPoint p0(0, 0), p1(1, 10), p2(2, 20), p3(3, 30);
    // For tension 0.5 and t 0.25 both tangents are 0.25 * 2 = 0.5, so x = 0.84375 * 1 + 0.15625 *
    // 2 + (0.140625 - 0.046875) * 0.5 = 1.203125. Tension 0 doubles the tangents and gives 1.25.
    struct Case {
        float tension, t, x;
    } cases[] = {
        {0.5f, 0.5f, 1.5f}, {0.5f, 0.25f, 1.203125f}, {0.0f, 0.25f, 1.25f},
        {0.5f, 0.0f, 1.0f}, {0.5f, 1.0f, 2.0f},      {1.0f, 0.5f, 1.5f},
    };
    for (const Case& c : cases) {
        CCPoint r = ccCardinalSplineAt(p0, p1, p2, p3, c.tension, c.t);
        EXPECT_FLOAT_EQ(r.x, c.x) << "tension " << c.tension << " t " << c.t;
        EXPECT_FLOAT_EQ(r.y, c.x * 10) << "tension " << c.tension << " t " << c.t;
    }
}

TEST(CardinalSplineAt, MatchesTheHermiteFormWithCardinalTangents)
{
    CCPoint p0(-40, 7), p1(3, 90), p2(55, -12), p3(80, 33);
    for (float tension : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f}) {
        for (int i = 0; i <= 16; ++i) {
            // Sixteenths are exact in a float, so both formulas get the same t and the difference
            // is down to their arithmetic.
            const float t = i / 16.0f;
            CCPoint r = ccCardinalSplineAt(p0, p1, p2, p3, tension, t);
            EXPECT_NEAR(r.x, referenceSpline(p0.x, p1.x, p2.x, p3.x, tension, t), 1e-3);
            EXPECT_NEAR(r.y, referenceSpline(p0.y, p1.y, p2.y, p3.y, tension, t), 1e-3);
        }
    }
    // tension 1: zero tangents, so the neighbours do not matter
    CCPoint far(1000, -1000);
    CCPoint a = ccCardinalSplineAt(p0, p1, p2, p3, 1.0f, 0.3f);
    CCPoint b = ccCardinalSplineAt(far, p1, p2, far, 1.0f, 0.3f);
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
}

// ------------------------------------------------------------ point array

TEST(PointArray, EditsOwnCopiesOfThePoints)
{
    CCPointArray* a = CCPointArray::create(10);
    EXPECT_EQ(a->count(), 0u);
    CCPoint p(1, 2);
    a->addControlPoint(p);
    p.x = 99; // the array holds its own copy
    a->addControlPoint(CCPoint(5, 6));
    CCPoint front(-1, -1), middle(3, 4), tail(7, 8);
    // The array holds (1, 2), (5, 6) here. Index 0 puts front before both, and index 2 then counts
    // with front in place, so middle lands between the two.
    a->insertControlPoint(front, 0);
    a->insertControlPoint(middle, 2);
    a->insertControlPoint(tail, 4); // at the count: appended
    CCPoint nowhere(0, 0);
    a->insertControlPoint(nowhere, 9); // past the count: ignored
    ASSERT_EQ(a->count(), 5u);
    EXPECT_POINT_NEAR(a->getControlPointAtIndex(0), -1, -1, 0);
    EXPECT_POINT_NEAR(a->getControlPointAtIndex(1), 1, 2, 0);
    EXPECT_POINT_NEAR(a->getControlPointAtIndex(2), 3, 4, 0);
    EXPECT_POINT_NEAR(a->getControlPointAtIndex(3), 5, 6, 0);
    EXPECT_POINT_NEAR(a->getControlPointAtIndex(100), 7, 8, 0) << "past the end: the last";

    CCPoint replaced(30, 40);
    a->replaceControlPoint(replaced, 2);
    EXPECT_POINT_NEAR(a->getControlPointAtIndex(2), 30, 40, 0);
    // Each edit treats a bad index in its own way: replacing throws, even at the count itself,
    // while inserting and removing do nothing and reading falls back to the last point.
    EXPECT_THROW(a->replaceControlPoint(replaced, 5), std::out_of_range);

    a->removeControlPointAtIndex(0);
    a->removeControlPointAtIndex(17); // ignored
    ASSERT_EQ(a->count(), 4u);
    EXPECT_POINT_NEAR(a->getControlPointAtIndex(0), 1, 2, 0);

    CCPointArray* empty = CCPointArray::create(0);
    // With no last point to fall back to, reading an empty array throws.
    EXPECT_THROW(empty->getControlPointAtIndex(0), std::out_of_range);
}

TEST(PointArray, ReversesAndCopies)
{
    CCPointArray* a = pointsOf({CCPoint(1.5f, 2.5f), CCPoint(3, 4)});
    a->reverseInline();
    std::vector<CCPoint> r = contents(a);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_POINT_NEAR(r[0], 3, 4, 0);
    EXPECT_POINT_NEAR(r[1], 1.5f, 2.5f, 0);

    // With an odd count the middle point has no partner to swap with and must stay in place.
    CCPointArray* three = pointsOf({CCPoint(1, 0), CCPoint(2, 0), CCPoint(3, 0)});
    three->reverseInline();
    EXPECT_POINT_NEAR(three->getControlPointAtIndex(0), 3, 0, 0);
    EXPECT_POINT_NEAR(three->getControlPointAtIndex(1), 2, 0, 0);

    CCPointArray* back = three->reverse();
    EXPECT_NE(back, three);
    EXPECT_POINT_NEAR(back->getControlPointAtIndex(0), 1, 0, 0);
    EXPECT_POINT_NEAR(three->getControlPointAtIndex(0), 3, 0, 0) << "the original stays";

    // copy() hands over a reference the caller owns, hence the release below; the arrays from
    // create() and reverse() are not released here.
    CCPointArray* copy = static_cast<CCPointArray*>(three->copy());
    CCPoint changed(9, 9);
    copy->replaceControlPoint(changed, 0);
    EXPECT_POINT_NEAR(three->getControlPointAtIndex(0), 3, 0, 0) << "a copy owns new points";
    EXPECT_EQ(copy->count(), 3u);
    copy->release();

    // The array keeps this very vector rather than a copy of it, so the vector has to be on the
    // heap and not be deleted here while the array uses it.
    auto* list = new std::vector<CCPoint*>{new CCPoint(8, 8)};
    three->setControlPoints(list);
    EXPECT_EQ(three->count(), 1u);
    EXPECT_EQ(three->getControlPoints(), list);
}

// ------------------------------------------------------------ actions

TEST_F(ActionTest, SplineToPassesThroughItsPointsOverTime)
{
    // Starting away from the path shows that the points are absolute: progress 0 already puts the
    // node on (0, 0).
    CCNode* node = makeNode(7, 7);
    CCPointArray* points = pointsOf({CCPoint(0, 0), CCPoint(100, 0), CCPoint(100, 100)});
    node->runAction(CCCardinalSplineTo::create(2, points, 0.5f));

    std::vector<CCPoint> seen;
    for (int i = 0; i < 5; ++i) { // progress 0, 0.25, 0.5, 0.75, 1
        tick(0.5f);
        seen.push_back(node->getPosition());
    }
    CCPoint p0(0, 0), p1(100, 0), p2(100, 100);
    // Three points make two segments, each taking half of the progress, so 0.25 overall is the
    // middle of the first one. The missing neighbour at either end is replaced by the end point
    // itself.
    const CCPoint quarter = ccCardinalSplineAt(p0, p0, p1, p2, 0.5f, 0.5f);
    const CCPoint threeQuarters = ccCardinalSplineAt(p0, p1, p2, p2, 0.5f, 0.5f);
    EXPECT_POINT_NEAR(seen[0], 0, 0, 1e-4);
    EXPECT_POINT_NEAR(seen[1], quarter.x, quarter.y, 1e-3);
    EXPECT_POINT_NEAR(seen[2], 100, 0, 1e-3);
    EXPECT_POINT_NEAR(seen[3], threeQuarters.x, threeQuarters.y, 1e-3);
    EXPECT_POINT_NEAR(seen[4], 100, 100, 0);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    // the first segment takes the first point as its own neighbour
    EXPECT_NEAR(quarter.x, 50.0f, 1e-4);
    // The dip below the row comes from the tangent at (100, 0), already aimed at (100, 100):
    // -0.125 * 0.25 * (100 - 0) = -3.125.
    EXPECT_NEAR(quarter.y, -3.125f, 1e-4);
}

TEST_F(ActionTest, SplineByRunsRelativeToTheStartAndKeepsOutsideMoves)
{
    CCNode* node = makeNode(50, 50);
    node->runAction(CCCatmullRomBy::create(1, pointsOf({CCPoint(0, 0), CCPoint(10, 0)})));
    frames(2, 0.5f);
    EXPECT_POINT_NEAR(node->getPosition(), 55, 50, 1e-4);
    tick(0.5f);
    EXPECT_POINT_NEAR(node->getPosition(), 60, 50, 1e-4);

    // an outside move of (5, 0) shifts the rest of the path for good
    CCNode* moved = makeNode(0, 0);
    CCCardinalSplineTo* to = CCCardinalSplineTo::create(1, pointsOf({CCPoint(0, 0), CCPoint(0, 100)}), 0.5f);
    moved->runAction(to);
    frames(2, 0.25f); // progress 0, 0.25
    const CCPoint before = moved->getPosition();
    // The path itself keeps x at 0, so the x seen afterwards is the outside move alone. An action
    // that wrote its positions without noticing the move would pull the node back to 0.
    moved->setPosition(before + CCPoint(5, 0));
    tick(0.25f);
    EXPECT_NEAR(moved->getPositionX(), 5, 1e-4);
    tick(0.25f);
    EXPECT_NEAR(moved->getPositionX(), 5, 1e-4);
    tick(0.25f);
    EXPECT_POINT_NEAR(moved->getPosition(), 5, 100, 1e-4);
}

TEST_F(ActionTest, SplineReversesRetraceThePath)
{
    CCPointArray* points = pointsOf({CCPoint(0, 0), CCPoint(10, 0), CCPoint(10, 10)});
    CCCardinalSplineBy* by = CCCardinalSplineBy::create(1, points, 0.2f);
    CCCardinalSplineBy* back = dynamic_cast<CCCardinalSplineBy*>(by->reverse());
    ASSERT_NE(back, nullptr);
    // The steps (10, 0) and (0, 10) are taken last first and negated, starting from (0, 0) again:
    // (0, -10), then (-10, -10).
    std::vector<CCPoint> r = contents(back->getPoints());
    ASSERT_EQ(r.size(), 3u);
    EXPECT_POINT_NEAR(r[0], 0, 0, 0);
    EXPECT_POINT_NEAR(r[1], 0, -10, 0);
    EXPECT_POINT_NEAR(r[2], -10, -10, 0);
    EXPECT_FLOAT_EQ(back->getTension(), 0.2f);
    EXPECT_POINT_NEAR(points->getControlPointAtIndex(2), 10, 10, 0) << "the original points stay";

    // there and back again
    CCNode* node = makeNode(30, 40);
    node->runAction(CCSequence::createWithTwoActions(by, back));
    // Both halves take 2 seconds together. The first tick starts the clock and the other eleven
    // cover 2.2, so rounding cannot leave the sequence unfinished.
    frames(12, 0.2f);
    EXPECT_POINT_NEAR(node->getPosition(), 30, 40, 1e-3);

    CCCatmullRomTo* to = CCCatmullRomTo::create(2, points);
    // Absolute points need no negation; the reverse visits the same places in the opposite order.
    CCCardinalSplineTo* toBack = dynamic_cast<CCCardinalSplineTo*>(to->reverse());
    ASSERT_NE(toBack, nullptr);
    std::vector<CCPoint> tr = contents(toBack->getPoints());
    ASSERT_EQ(tr.size(), 3u);
    EXPECT_POINT_NEAR(tr[0], 10, 10, 0);
    EXPECT_POINT_NEAR(tr[2], 0, 0, 0);
    EXPECT_FLOAT_EQ(toBack->getDuration(), 2);
}

TEST_F(ActionTest, SplineCopiesKeepTheirClassAndShareThePoints)
{
    CCPointArray* points = pointsOf({CCPoint(0, 0), CCPoint(10, 0)});
    CCCatmullRomBy* by = CCCatmullRomBy::create(3, points);
    CCObject* copy = by->copy();
    auto* byCopy = dynamic_cast<CCCatmullRomBy*>(copy);
    ASSERT_NE(byCopy, nullptr);
    EXPECT_EQ(byCopy->getPoints(), points);
    EXPECT_FLOAT_EQ(byCopy->getDuration(), 3);
    EXPECT_FLOAT_EQ(byCopy->getTension(), 0.5f);
    copy->release();

    CCCatmullRomTo* to = CCCatmullRomTo::create(1, points);
    copy = to->copy();
    EXPECT_NE(dynamic_cast<CCCatmullRomTo*>(copy), nullptr);
    copy->release();

    CCCardinalSplineTo* cardinal = CCCardinalSplineTo::create(2, points, 0.9f);
    copy = cardinal->copy();
    auto* cardinalCopy = dynamic_cast<CCCardinalSplineTo*>(copy);
    ASSERT_NE(cardinalCopy, nullptr);
    // The relative spline derives from the absolute one, so the cast above would accept it too;
    // this check rules it out.
    EXPECT_EQ(dynamic_cast<CCCardinalSplineBy*>(copy), nullptr);
    EXPECT_FLOAT_EQ(cardinalCopy->getTension(), 0.9f);
    EXPECT_EQ(cardinalCopy->getPoints(), points);

    // the copy runs the same path
    CCNode* node = makeNode(1, 2);
    node->runAction(cardinalCopy);
    // Gives up the reference from copy(). The action manager retains a running action, so the copy
    // lives on until it ends.
    cardinalCopy->release();
    frames(2, 2.0f);
    EXPECT_POINT_NEAR(node->getPosition(), 10, 0, 1e-4);
}

TEST_F(ActionTest, SplinesWithoutEnoughPointsLeaveTheNodeAlone)
{
    struct Case {
        const char* name;
        CCPointArray* points;
    } cases[] = {
        {"null", nullptr},
        {"empty", CCPointArray::create(0)},
        {"one point", pointsOf({CCPoint(9, 9)})},
    };
    for (const Case& c : cases) {
        CCNode* to = makeNode(3, 4);
        CCNode* by = makeNode(3, 4);
        ASSERT_NE(CCCardinalSplineTo::create(1, c.points, 0.5f), nullptr) << c.name;
        to->runAction(CCCardinalSplineTo::create(1, c.points, 0.5f));
        by->runAction(CCCatmullRomBy::create(1, c.points));
        frames(4, 0.5f);
        EXPECT_POINT_NEAR(to->getPosition(), 3, 4, 0) << c.name;
        EXPECT_POINT_NEAR(by->getPosition(), 3, 4, 0) << c.name;
        EXPECT_EQ(to->numberOfRunningActions(), 0u) << c.name << ": still ends on time";

        // Reversing has to cope with a null or empty array too, and still return an action that
        // can run.
        CCActionInterval* back = CCCardinalSplineBy::create(1, c.points, 0.5f)->reverse();
        ASSERT_NE(back, nullptr) << c.name;
        CCNode* reversed = makeNode(3, 4);
        reversed->runAction(back);
        frames(3, 0.5f);
        EXPECT_POINT_NEAR(reversed->getPosition(), 3, 4, 0) << c.name;
    }
}

TEST_F(ActionTest, SplinesStayFiniteForWildTensionAndProgress)
{
    CCPointArray* points = pointsOf({CCPoint(0, 0), CCPoint(10, 0), CCPoint(20, 10)});

    CCNode* node = makeNode(1, 1);
    node->runAction(CCCardinalSplineTo::create(1, points, NAN));
    frames(3, 0.5f);
    EXPECT_POINT_NEAR(node->getPosition(), 1, 1, 0) << "a path that is not a number is not followed";

    // progress outside 0..1, as overshooting eases give it
    CCNode* eased = makeNode();
    CCCardinalSplineTo* spline = CCCardinalSplineTo::create(1, points, 0.5f);
    // Started by hand and not run, so the scheduler does not step it and update can be given
    // progress no clock would produce.
    spline->startWithTarget(eased);
    for (float t : {-0.5f, -3.0f, 1.5f, 40.0f, 1e30f}) {
        spline->update(t);
        EXPECT_TRUE(std::isfinite(eased->getPositionX()) && std::isfinite(eased->getPositionY())) << t;
    }
    // The wild values must leave no lasting offset: progress 1 still lands exactly on the last
    // point.
    spline->update(1.0f);
    EXPECT_POINT_NEAR(eased->getPosition(), 20, 10, 0);
    eased->runAction(CCEaseBackInOut::create(CCCatmullRomTo::create(1, points)));
    frames(12, 0.1f);
    EXPECT_POINT_NEAR(eased->getPosition(), 20, 10, 1e-3);
}
