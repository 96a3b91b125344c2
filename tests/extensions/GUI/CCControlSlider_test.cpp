/*
 * Checks a horizontal slider that maps a position along its bar to a value, and the value back to
 * the thumb's position and the width of the progress sprite. Two ranges are at work: the minimum
 * and maximum set the scale of the bar, while the allowed minimum and maximum limit what a touch
 * can choose. Tests that need touch values therefore set both ranges first. Handler calls take
 * points in the slider's own space and give exact results; simulated touches take layer points,
 * which lie 100 further along each axis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GUI/CCControlExtension/CCControlSlider.h"
#include "ValueControlTestSupport.h"
#include "touch_dispatcher/CCTouch.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

class SliderTest : public stage2d_test::ValueControlTest {
protected:
    // Background 200 x 20, thumb 20 x 30; the slider's bottom-left at (100, 100).
    CCControlSlider* makeSlider()
    {
        CCControlSlider* s = CCControlSlider::create(blank(200, 20), blank(200, 20), blank(20, 30));
        s->setAnchorPoint(CCPoint(0, 0));
        s->setPosition(CCPoint(100, 100));
        return s;
    }
};

TEST_F(SliderTest, InitialisationLaysOutAndStartsAtZero)
{
    CCControlSlider* s = makeSlider();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->getMinimumValue(), 0);
    EXPECT_FLOAT_EQ(s->getMaximumValue(), 1);
    EXPECT_FLOAT_EQ(s->getMinimumAllowedValue(), 0);
    // The allowed maximum starts at 0 although the maximum is 1, which is what holds touches on a
    // fresh slider at zero.
    EXPECT_FLOAT_EQ(s->getMaximumAllowedValue(), 0);
    // the thumb's 30 points of height widen the content box beyond the bar
    EXPECT_FLOAT_EQ(s->getContentSize().width, 200);
    EXPECT_FLOAT_EQ(s->getContentSize().height, 30);
    EXPECT_FLOAT_EQ(s->getThumbSprite()->getPositionX(), 0);
    EXPECT_FLOAT_EQ(s->getThumbSprite()->getPositionY(), 15);
    EXPECT_FLOAT_EQ(s->getProgressSprite()->getTextureRect().size.width, 0);

    EXPECT_EQ(CCControlSlider::create("missing-bg.png", "missing-progress.png", "missing-thumb.png"), nullptr);
}

TEST_F(SliderTest, RangeSettersKeepTheRangeOpenAndClampTheValue)
{
    CCControlSlider* s = makeSlider();
    // A minimum of 5 passes the maximum of 1, so the maximum moves to 5 + 1 = 6. The value is
    // clamped up to 5, and the allowed minimum follows.
    s->setMinimumValue(5);
    EXPECT_FLOAT_EQ(s->getMaximumValue(), 6);
    EXPECT_FLOAT_EQ(s->getValue(), 5);
    EXPECT_FLOAT_EQ(s->getMinimumAllowedValue(), 5);
    // In the other direction, 2 is below the minimum of 5, so the minimum moves to 2 - 1 = 1 and
    // the value is clamped down to 2.
    s->setMaximumValue(2);
    EXPECT_FLOAT_EQ(s->getMinimumValue(), 1);
    EXPECT_FLOAT_EQ(s->getValue(), 2);

    s->setMinimumValue(0);
    s->setMaximumValue(10);
    s->setValue(25);
    EXPECT_FLOAT_EQ(s->getValue(), 10);
    s->setValue(-3);
    EXPECT_FLOAT_EQ(s->getValue(), 0);

    // non-finite input from a script leaves everything as it was
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s->setValue(4);
    s->setValue(nan);
    s->setMinimumValue(nan);
    s->setMaximumValue(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(s->getValue(), 4);
    EXPECT_FLOAT_EQ(s->getMinimumValue(), 0);
    EXPECT_FLOAT_EQ(s->getMaximumValue(), 10);
    // The value 4 of 10 on a bar of 200 puts the thumb and the end of the progress sprite at 4 /
    // 10 * 200 = 80.
    EXPECT_FLOAT_EQ(s->getThumbSprite()->getPositionX(), 80);
    EXPECT_FLOAT_EQ(s->getProgressSprite()->getTextureRect().size.width, 80);
}

TEST_F(SliderTest, AFreshSliderGivesZeroForEveryTouch)
{
    CCControlSlider* s = makeSlider();
    run(s);
    // Layer x 250 is 150 along the bar, which would be 0.75 by scale alone, but the allowed range
    // is still 0 to 0.
    touch(0, 250, 110);
    EXPECT_FLOAT_EQ(s->getValue(), 0);
    touch(2, 250, 110);
}

TEST_F(SliderTest, TouchesSetTheValueWithinTheAllowedRange)
{
    CCControlSlider* s = makeSlider();
    s->setMinimumValue(0);
    s->setMaximumValue(10);
    s->setMinimumAllowedValue(2);
    s->setMaximumAllowedValue(8);
    run(s);

    struct Case {
        float x;
        float value;
    };
    // Each x converts as x / 200 * 10. So 50 gives 2.5 and 100 gives 5, while 10 gives 0.5 and is
    // raised to 2, and 190 gives 9.5 and is lowered to 8.
    const Case cases[] = { { 50, 2.5f }, { 10, 2 }, { 190, 8 }, { 100, 5 } };
    for (const Case& c : cases) {
        values->take();
        s->sliderBegan(CCPoint(c.x, 10));
        EXPECT_FLOAT_EQ(s->getValue(), c.value) << c.x;
        EXPECT_TRUE(s->isSelected());
        EXPECT_EQ(s->getThumbSprite()->getColor().r, 166);
        // One unit of value is 200 / 10 = 20 points, so a limited value also pulls the thumb back
        // from the touch, for example from 190 to 160.
        EXPECT_FLOAT_EQ(s->getThumbSprite()->getPositionX(), c.value * 20);
        // The point passed on release is not used: a zero point would otherwise bring the value
        // down to the allowed minimum of 2.
        s->sliderEnded(CCPointZero);
        EXPECT_FALSE(s->isSelected());
        EXPECT_EQ(s->getThumbSprite()->getColor().r, 255);
        // the release re-reads the value at the thumb: same value, one more event
        EXPECT_FLOAT_EQ(s->getValue(), c.value) << c.x;
        EXPECT_EQ(values->take(), 2);
    }

    // through real touches (the view's scale makes these approximate);
    // beyond the bar a drag is held at its ends
    touch(0, 150, 110);
    EXPECT_NEAR(s->getValue(), 2.5, 0.1);
    touch(1, 170, 110);
    EXPECT_NEAR(s->getValue(), 3.5, 0.1);
    // The tolerance of 2 points matches the 0.1 allowed for the value, at 20 points a unit.
    EXPECT_NEAR(s->getProgressSprite()->getTextureRect().size.width, 70, 2);
    // Layer x 40 is left of the bar and 400 is right of it, so the drag ends at the allowed limits
    // 2 and 8, not at 0 and 10.
    touch(1, 40, 110);
    EXPECT_FLOAT_EQ(s->getValue(), 2);
    touch(1, 400, 110);
    EXPECT_FLOAT_EQ(s->getValue(), 8);
    touch(2, 400, 110);
    EXPECT_FALSE(s->isSelected());

    // a cancelled touch leaves the value where it took it, and the slider
    // at rest: not selected, its thumb white again
    touch(0, 150, 110);
    EXPECT_TRUE(s->isSelected());
    EXPECT_EQ(s->getThumbSprite()->getColor().r, 166);
    touch(1, 170, 110);
    // Phase 3 is the cancel; the 3.5 set by the move before it has to survive.
    touch(3, 170, 110);
    EXPECT_NEAR(s->getValue(), 3.5, 0.1);
    EXPECT_FALSE(s->isSelected());
    EXPECT_EQ(s->getThumbSprite()->getColor().r, 255);
}

TEST_F(SliderTest, TouchInsideIsWidenedByTheThumbAndDisablingDimsIt)
{
    CCControlSlider* s = makeSlider();
    run(s);
    CCTouch t;
    // The bar spans x 100 to 300, and half the thumb's width of 20 is added at both ends because
    // the thumb overhangs there. Touches count from 90 to 310, so 92 and 308 are inside while 88
    // and 312 are outside.
    t.setTouchInfo(1, 92, 960 - 110);
    EXPECT_TRUE(s->isTouchInside(&t));
    t.setTouchInfo(1, 88, 960 - 110);
    EXPECT_FALSE(s->isTouchInside(&t));
    t.setTouchInfo(1, 308, 960 - 110);
    EXPECT_TRUE(s->isTouchInside(&t));
    t.setTouchInfo(1, 312, 960 - 110);
    EXPECT_FALSE(s->isTouchInside(&t));

    s->setEnabled(false);
    EXPECT_EQ(s->getThumbSprite()->getOpacity(), 128);
    // Enabling again has to restore full opacity, not just stop the dimming.
    s->setEnabled(true);
    EXPECT_EQ(s->getThumbSprite()->getOpacity(), 255);
}

} // namespace
