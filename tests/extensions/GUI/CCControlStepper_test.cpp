/*
 * Checks a two-part stepper whose minus and plus halves change a value by one step on a tap and
 * repeatedly while held. A touch down picks the part and starts the repeat timer, leaving the
 * control stops it, and a release inside adds a step of its own. Simulated touches drive the taps,
 * and frames of 0.05 s advance the timer, so the hold tests count frames instead of waiting.
 * Range, step size and wrapping decide where a step lands and which label is greyed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "GUI/CCControlExtension/CCControlStepper.h"
#include "ValueControlTestSupport.h"
#include "label_nodes/CCLabelTTF.h"
#include "support/LogCapture.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

class StepperTest : public stage2d_test::ValueControlTest {
protected:
    // Minus and plus 50 x 40 each; the stepper's bottom-left at (100, 100),
    // so minus spans x 100..150 and plus 150..200.
    CCControlStepper* makeStepper()
    {
        CCControlStepper* s = CCControlStepper::create(blank(50, 40), blank(50, 40));
        s->setAnchorPoint(CCPoint(0, 0));
        s->setPosition(CCPoint(100, 100));
        return s;
    }
    // One colour channel is enough to tell the two label states apart: 147 marks a side that
    // cannot step further, 55 one that can.
    static int labelGrey(CCLabelTTF* l) { return l->getColor().r; }
};

TEST_F(StepperTest, InitialisationLaysOutBothHalves)
{
    CCControlStepper* s = makeStepper();
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->getValue(), 0);
    EXPECT_DOUBLE_EQ(s->getMaximumValue(), 100);
    EXPECT_DOUBLE_EQ(s->getStepValue(), 1);
    EXPECT_TRUE(s->isContinuous());
    EXPECT_FLOAT_EQ(s->getContentSize().width, 100);
    EXPECT_FLOAT_EQ(s->getContentSize().height, 40);
    // The plus sprite is placed by its centre: 50 for the minus half plus 25, half its own width.
    EXPECT_FLOAT_EQ(s->getPlusSprite()->getPositionX(), 75);
    EXPECT_EQ(labelGrey(s->getMinusLabel()), 147);
    EXPECT_EQ(labelGrey(s->getPlusLabel()), 55);
    EXPECT_EQ(s->getTouchedPart(), kCCControlStepperPartNone);
}

TEST_F(StepperTest, RangeAndStepGuardsRefuseBadValues)
{
    CCControlStepper* s = makeStepper();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A refused step size logs an assertion and execution goes on, so the test can read the
    // message and then check that the old step remains.
    stage2d::test::LogCapture logs;
    s->setMinimumValue(100); // not below the maximum
    s->setMinimumValue(nan);
    EXPECT_DOUBLE_EQ(s->getMinimumValue(), 0);
    // The maximum must be strictly above the minimum, so 0 is refused while the minimum is 0.
    s->setMaximumValue(0);
    s->setMaximumValue(nan);
    EXPECT_DOUBLE_EQ(s->getMaximumValue(), 100);
    s->setStepValue(0);
    s->setStepValue(-2);
    s->setStepValue(nan);
    EXPECT_DOUBLE_EQ(s->getStepValue(), 1);
    EXPECT_TRUE(logs.contains("Assert failed: Must be numerically greater than 0."));
    s->setValue(nan);
    EXPECT_DOUBLE_EQ(s->getValue(), 0);

    s->setStepValue(2.5);
    EXPECT_DOUBLE_EQ(s->getStepValue(), 2.5);
    // An accepted limit clamps the current value at once: raising the minimum to 10 lifts the
    // value from 0 to 10.
    s->setMinimumValue(10);
    EXPECT_DOUBLE_EQ(s->getValue(), 10);
    s->setMaximumValue(20);
    s->setValue(50);
    EXPECT_DOUBLE_EQ(s->getValue(), 20);
}

TEST_F(StepperTest, TapsStepClampOrWrapAndAlwaysSend)
{
    CCControlStepper* s = makeStepper();
    run(s);

    // Touching down only selects and tints the part; the value changes on release.
    touch(0, 180, 120);
    EXPECT_EQ(s->getTouchedPart(), kCCControlStepperPartPlus);
    EXPECT_EQ(s->getPlusSprite()->getColor().r, 166);
    touch(2, 180, 120);
    EXPECT_DOUBLE_EQ(s->getValue(), 1);
    EXPECT_EQ(s->getPlusSprite()->getColor().r, 255);
    // The value has left the minimum, so the minus side becomes available again.
    EXPECT_EQ(labelGrey(s->getMinusLabel()), 55);
    EXPECT_EQ(values->take(), 1);

    touch(0, 120, 120);
    EXPECT_EQ(s->getTouchedPart(), kCCControlStepperPartMinus);
    touch(2, 120, 120);
    EXPECT_DOUBLE_EQ(s->getValue(), 0);
    EXPECT_EQ(labelGrey(s->getMinusLabel()), 147);

    // a minus tap at the minimum touches no part yet still steps (and clamps)
    touch(0, 120, 120);
    EXPECT_EQ(s->getTouchedPart(), kCCControlStepperPartNone);
    touch(2, 120, 120);
    EXPECT_DOUBLE_EQ(s->getValue(), 0);

    s->setValue(100);
    EXPECT_EQ(labelGrey(s->getPlusLabel()), 147);
    values->take();
    touch(0, 180, 120);
    touch(2, 180, 120);
    EXPECT_DOUBLE_EQ(s->getValue(), 100);
    // The value stays at 100, yet the tap still sends its event, so a listener cannot take an
    // event as proof of a change.
    EXPECT_EQ(values->take(), 1);

    // With wrapping on, neither end blocks a side, so the plus label is active even at 100. A step
    // past an end lands on the opposite end: 100 + 1 becomes 0, and 0 - 1 becomes 100.
    s->setWraps(true);
    EXPECT_EQ(labelGrey(s->getPlusLabel()), 55);
    touch(0, 180, 120);
    touch(2, 180, 120);
    EXPECT_DOUBLE_EQ(s->getValue(), 0);
    touch(0, 120, 120);
    touch(2, 120, 120);
    EXPECT_DOUBLE_EQ(s->getValue(), 100);

    // a release outside steps nothing
    values->take();
    // The minus half is pressed first, so it is the move outside that cancels the step.
    touch(0, 120, 120);
    touch(1, 400, 400);
    touch(2, 400, 400);
    EXPECT_DOUBLE_EQ(s->getValue(), 100);
    EXPECT_EQ(values->take(), 0);
}

TEST_F(StepperTest, HoldingRepeatsSlowlyThenFast)
{
    CCControlStepper* s = makeStepper();
    run(s);
    touch(0, 180, 120);

    // steps seen at each 0.05 s frame, recorded by time in frames
    std::vector<int> stepFrames;
    double last = s->getValue();
    for (int f = 1; f <= 55; ++f) {
        frame(0.05);
        // Watching for a changed value finds each step only because the value climbs from 0 by 1
        // and stays far below the maximum of 100.
        if (s->getValue() != last) {
            stepFrames.push_back(f);
            last = s->getValue();
        }
    }
    // the timer's clock starts at the first frame after touch-down; from
    // there 0.45, 0.9, 1.35, 1.8 s, then every 0.15 s from 2.25 s
    const std::vector<int> expected = { 10, 19, 28, 37, 46, 49, 52, 55 };
    EXPECT_EQ(stepFrames, expected);
    EXPECT_DOUBLE_EQ(s->getValue(), 8);

    // The release adds one more step to the eight made by holding.
    touch(2, 180, 120);
    EXPECT_DOUBLE_EQ(s->getValue(), 9);
    // Twenty frames are 1 s, longer than the slow interval of 0.45 s, so a timer left running
    // would show up as a further step.
    for (int f = 0; f < 20; ++f) {
        frame(0.05);
    }
    EXPECT_DOUBLE_EQ(s->getValue(), 9);
}

TEST_F(StepperTest, LeavingStopsTheRepeatAndComingBackRestartsIt)
{
    CCControlStepper* s = makeStepper();
    run(s);
    touch(0, 180, 120);
    // Ten frames are just enough for one repeat, since the first starts the clock and the other
    // nine make 0.45 s.
    for (int f = 0; f < 10; ++f) {
        frame(0.05);
    }
    EXPECT_DOUBLE_EQ(s->getValue(), 1);

    // The stepper spans y 100 to 140, so 300 is outside and clears the touched part without a
    // release.
    touch(1, 180, 300);
    EXPECT_EQ(s->getTouchedPart(), kCCControlStepperPartNone);
    EXPECT_EQ(s->getPlusSprite()->getColor().r, 255);
    for (int f = 0; f < 20; ++f) {
        frame(0.05);
    }
    EXPECT_DOUBLE_EQ(s->getValue(), 1);

    // Coming back with the same touch selects plus again and starts a new clock. Nine frames reach
    // only 0.40 s, and the tenth makes the step.
    touch(1, 180, 120);
    for (int f = 0; f < 9; ++f) {
        frame(0.05);
    }
    EXPECT_DOUBLE_EQ(s->getValue(), 1); // the slow start again: 0.45 s to the next step
    frame(0.05);
    EXPECT_DOUBLE_EQ(s->getValue(), 2);
    touch(2, 180, 120);
}

} // namespace
