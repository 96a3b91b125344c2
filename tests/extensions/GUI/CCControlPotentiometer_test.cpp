/*
 * Checks a rotary value control in three ways: through its setters, through its began, moved and
 * ended handlers with points in its own space, and through simulated touches. Each test builds its
 * own control from blank sprites, so no value or range carries over. A turn has to start with a
 * began call or a touch down, because a move changes the value by the angle turned from an earlier
 * point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GUI/CCControlExtension/CCControlPotentiometer.h"
#include "ValueControlTestSupport.h"
#include "misc_nodes/CCProgressTimer.h"
#include "touch_dispatcher/CCTouch.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

class PotentiometerTest : public stage2d_test::ValueControlTest {
protected:
    // Track 100 x 100 with the timer at its centre.
    CCControlPotentiometer* makePot()
    {
        // Turns are measured around the timer's centre, so (50, 50) is the pivot for the points
        // the tests pass in.
        CCProgressTimer* timer = CCProgressTimer::create(blank(100, 100));
        timer->setPosition(CCPoint(50, 50));
        CCControlPotentiometer* p = new CCControlPotentiometer();
        EXPECT_TRUE(p->initWithTrackSprite_ProgressTimer_ThumbSprite(blank(100, 100), timer, blank(20, 20)));
        // The pool takes over the reference that new returned, so a test must not release the
        // control itself.
        p->autorelease();
        return p;
    }
};

TEST_F(PotentiometerTest, ValueDrivesTimerAndThumbAndRangeSettersJump)
{
    CCControlPotentiometer* p = makePot();
    EXPECT_FLOAT_EQ(p->getValue(), 0);
    EXPECT_FLOAT_EQ(p->getThumbSprite()->getPositionX(), 50);
    EXPECT_FLOAT_EQ(p->getContentSize().width, 100);

    // In the range 0 to 1, 0.25 fills 25 percent of the timer and turns the thumb by 0.25 * 360 =
    // 90 degrees.
    p->setValue(0.25f);
    EXPECT_FLOAT_EQ(p->getProgressTimer()->getPercentage(), 25);
    EXPECT_FLOAT_EQ(p->getThumbSprite()->getRotation(), 90);
    p->setValue(7);
    EXPECT_FLOAT_EQ(p->getValue(), 1);
    // NaN is dropped, so the 1 left by the clamped 7 stays.
    p->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(p->getValue(), 1);

    p->setValue(0.2f);
    // Setting the minimum moves the value to the maximum instead of clamping it: 0.2 becomes 1,
    // not 0.5.
    p->setMinimumValue(0.5f);
    EXPECT_FLOAT_EQ(p->getValue(), 1);
    // A minimum of 3 is above the maximum of 1, so the maximum is pushed to 3 + 1 = 4 and the
    // value goes with it.
    p->setMinimumValue(3);
    EXPECT_FLOAT_EQ(p->getMaximumValue(), 4);
    EXPECT_FLOAT_EQ(p->getValue(), 4);
    // The mirror case: 1 is below the minimum of 3, so the minimum drops to 1 - 1 = 0 and the
    // value jumps there.
    p->setMaximumValue(1);
    EXPECT_FLOAT_EQ(p->getMinimumValue(), 0);
    EXPECT_FLOAT_EQ(p->getValue(), 0);
    p->setMaximumValue(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(p->getMaximumValue(), 1);

    EXPECT_EQ(CCControlPotentiometer::create("missing-track.png", "missing-progress.png", "missing-thumb.png"),
              nullptr);
}

TEST_F(PotentiometerTest, AngleArithmetic)
{
    CCControlPotentiometer* p = makePot();
    const CCPoint c(0, 0);
    // The sign carries the direction: x axis to y axis gives +90, and swapping the two lines gives
    // -90.
    EXPECT_NEAR(p->angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(c, CCPoint(1, 0), c,
                                                                                       CCPoint(0, 1)),
                90, 1e-4);
    EXPECT_NEAR(p->angleInDegreesBetweenLineFromPoint_toPoint_toLineFromPoint_toPoint(c, CCPoint(0, 1), c,
                                                                                       CCPoint(1, 0)),
                -90, 1e-4);
    EXPECT_FLOAT_EQ(p->distanceBetweenPointAndPoint(CCPoint(1, 1), CCPoint(4, 5)), 5);
}

TEST_F(PotentiometerTest, TurningChangesTheValueByTheSmallAngle)
{
    CCControlPotentiometer* p = makePot();
    p->setValue(0.5f);
    // This point is straight above the pivot and the next one straight to its right, so the value
    // grows by 90 / 360 = 0.25.
    p->potentiometerBegan(CCPoint(50, 90));
    EXPECT_TRUE(p->isSelected());
    EXPECT_EQ(p->getThumbSprite()->getColor().r, 166);
    // a quarter turn clockwise
    p->potentiometerMoved(CCPoint(90, 50));
    EXPECT_NEAR(p->getValue(), 0.75, 1e-5);

    // across 6 o'clock, where atan2 jumps, the turn stays small
    p->setValue(0.5f);
    // Both points are 40 below the pivot, 10 to either side, so the turn is 2 * atan(10 / 40),
    // about 28 degrees. It runs anticlockwise and lowers the value by about 0.078; the raw
    // difference of the angles would be about 332 degrees.
    p->potentiometerBegan(CCPoint(40, 10));
    p->potentiometerMoved(CCPoint(60, 10));
    const float small = static_cast<float>(2 * std::atan2(10.0, 40.0) * 180 / M_PI);
    EXPECT_NEAR(p->getValue(), 0.5 - small / 360, 1e-5);
    p->potentiometerEnded(CCPointZero);
    EXPECT_FALSE(p->isSelected());
    EXPECT_EQ(p->getThumbSprite()->getColor().r, 255);
}

TEST_F(PotentiometerTest, TouchesTurnItAndInsideIsTheInscribedCircle)
{
    CCControlPotentiometer* p = makePot();
    p->setPosition(CCPoint(150, 150)); // a layer: the position is its bottom-left
    run(p);
    p->setValue(0.5f);
    values->take();
    touch(0, 200, 240);
    touch(1, 240, 200);
    EXPECT_NEAR(p->getValue(), 0.75, 0.01);
    // Touch down and move together send one event.
    EXPECT_EQ(values->take(), 1);
    touch(2, 240, 200);

    CCTouch t;
    t.setTouchInfo(1, 240, 960 - 200);
    // The point is 40 from the centre, within the radius of 50; the corner point below is 45 off
    // on both axes, about 63.6 away.
    EXPECT_TRUE(p->isTouchInside(&t));
    t.setTouchInfo(1, 245, 960 - 245); // a corner of the box, off the circle
    EXPECT_FALSE(p->isTouchInside(&t));

    p->setEnabled(false);
    EXPECT_EQ(p->getThumbSprite()->getOpacity(), 128);
}

} // namespace
