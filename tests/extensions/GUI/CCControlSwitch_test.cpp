/*
 * Exercises a switch control built from solid-colour sprites by three routes: direct calls to
 * setOn, simulated touches, and pixels read back from the screen. The two sides and the thumb
 * slide together, so the tests follow one number, the slider position, which runs from 0 (on) to
 * -80 (off). Touch and pixel tests first put the switch in a running scene, then send phases 0
 * began, 1 moved, 2 ended or 3 cancelled, and step frames by hand to move the tween. The on/off
 * state changes at release, while the slider arrives some frames later.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/CCControlExtension/CCControlSwitch.h"
#include "ValueControlTestSupport.h"
#include "platform/CCGL.h"
#include "support/LogCapture.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

class SwitchTest : public stage2d_test::ValueControlTest {
protected:
    // Mask, on and off 100 x 40, thumb 40 x 40; centred at (200, 200), so its
    // node space starts at GL (150, 180).
    CCControlSwitch* makeSwitch()
    {
        CCControlSwitch* s = CCControlSwitch::create(solid(100, 40, 255, 255, 255), solid(100, 40, 0, 255, 0),
                                                     solid(100, 40, 255, 0, 0), solid(40, 40, 0, 0, 255));
        s->setPosition(CCPoint(200, 200));
        return s;
    }

    // 100 x 40, opaque white on the left half, clear on the right.
    static CCSprite* halfMask()
    {
        std::vector<unsigned char> px(100 * 40 * 4, 0);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 50; ++x) {
                // Four bytes a pixel and rows of 100: pixel (49, 1) starts at byte (100 + 49) * 4
                // = 596. Pixels from x 50 on keep the zeros the vector was filled with, so their
                // alpha is 0.
                unsigned char* p = &px[(y * 100 + x) * 4];
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        }
        CCTexture2D* t = new CCTexture2D();
        t->initWithData(px.data(), kCCTexture2DPixelFormat_RGBA8888, 100, 40, CCSize(100, 40));
        CCSprite* s = CCSprite::createWithTexture(t);
        // The sprite holds its own reference to the texture; this gives up the one from new.
        t->release();
        return s;
    }

    float sliderX(CCControlSwitch* s) { return s->getSwitchSprite()->getSliderXPosition(); }
};

TEST_F(SwitchTest, StartsOnWithTheMaskAsItsSize)
{
    CCControlSwitch* s = makeSwitch();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isOn());
    EXPECT_FLOAT_EQ(s->getContentSize().width, 100);
    EXPECT_FLOAT_EQ(s->getContentSize().height, 40);
    CCControlSwitchSprite* sprite = s->getSwitchSprite();
    EXPECT_FLOAT_EQ(sprite->getOnPosition(), 0);
    // Off is the 100 wide on side moved left until half of the 40 wide thumb remains: -100 + 20 =
    // -80. The parts keep their spacing at slider x: thumb at 100 + x, off side at 150 + x, on
    // side at 50 + x, hence 20 and -30 further down.
    EXPECT_FLOAT_EQ(sprite->getOffPosition(), -80);
    EXPECT_FLOAT_EQ(sprite->getThumbSprite()->getPositionX(), 100);
    EXPECT_FLOAT_EQ(sprite->getOffSprite()->getPositionX(), 150);
    EXPECT_TRUE(sprite->isFlipY());

    s->setOn(false);
    EXPECT_FALSE(s->isOn());
    EXPECT_FLOAT_EQ(sliderX(s), -80);
    EXPECT_FLOAT_EQ(sprite->getThumbSprite()->getPositionX(), 20);
    EXPECT_FLOAT_EQ(sprite->getOnSprite()->getPositionX(), -30);

    // disabling only dims
    s->setEnabled(false);
    EXPECT_EQ(sprite->getOpacity(), 128);
    EXPECT_FALSE(s->isOn());
    EXPECT_FLOAT_EQ(sliderX(s), -80);
}

TEST_F(SwitchTest, ATapAnimatesToTheOtherSide)
{
    CCControlSwitch* s = makeSwitch();
    run(s);
    stage2d::test::LogCapture logs;
    touch(0, 200, 200);
    EXPECT_EQ(s->getSwitchSprite()->getThumbSprite()->getColor().r, 166);
    touch(2, 200, 200);
    EXPECT_FALSE(s->isOn());
    // take empties the count, so the 0 expected after the tween means that arriving at the end
    // sends no second event.
    EXPECT_EQ(values->take(), 1);
    EXPECT_EQ(s->getSwitchSprite()->getThumbSprite()->getColor().r, 255);
    EXPECT_FLOAT_EQ(sliderX(s), 0); // the tween has not stepped yet

    frame(0.05); // starts the action's clock
    frame(0.1);
    EXPECT_LT(sliderX(s), -10);
    EXPECT_GT(sliderX(s), -70);
    for (int i = 0; i < 4; ++i) {
        frame(0.05);
    }
    EXPECT_FLOAT_EQ(sliderX(s), -80);
    EXPECT_TRUE(logs.contains("key = sliderXPosition, value = -80.000000"));
    EXPECT_EQ(values->take(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SwitchTest, DraggingStopsAtEitherEndAndReleasesToTheNearerSide)
{
    CCControlSwitch* s = makeSwitch();
    run(s);
    touch(0, 230, 200); // node x 80
    touch(1, 200, 200);
    // The slider follows the finger's travel since it went down: 50 - 80 = -30. At GL 100 the
    // travel is -130 and at 400 it is 170, which are held to -80 and 0.
    EXPECT_NEAR(sliderX(s), -30, 1);
    touch(1, 100, 200); // far past the off end
    EXPECT_FLOAT_EQ(sliderX(s), -80);
    touch(1, 400, 200); // far past the on end
    EXPECT_FLOAT_EQ(sliderX(s), 0);
    touch(1, 170, 200);
    touch(2, 170, 200); // node x 20: the off half
    EXPECT_FALSE(s->isOn());
    for (int i = 0; i < 8; ++i) {
        frame(0.05);
    }
    EXPECT_FLOAT_EQ(sliderX(s), -80);

    // a drag released on the on half turns it on; a cancel counts as a release
    touch(0, 160, 200);
    touch(1, 200, 200);
    // Node x 90 is past the middle at 50, so the switch goes on, with no frame needed for the
    // state.
    touch(3, 240, 200);
    EXPECT_TRUE(s->isOn());
}

TEST_F(SwitchTest, TheMaskCutsTheSlidingSides)
{
    CCControlSwitch* s = CCControlSwitch::create(halfMask(), solid(100, 40, 0, 255, 0), solid(100, 40, 255, 0, 0),
                                                 solid(40, 40, 0, 0, 255));
    s->setPosition(CCPoint(200, 200)); // node x 0..100 is GL x 150..250
    run(s);
    const stage2d::test::RGBA green{ 0, 255, 0, 255 }, red{ 255, 0, 0, 255 };
    EXPECT_PIXEL_NEAR(175, 200, green, 3);
    // Node x 70: the mask is clear here, and the thumb, over 80 to 120 while on, does not reach
    // it.
    EXPECT_FALSE(stage2d::test::nearColor(stage2d::test::readPixel(220, 200), green, 60));

    s->setOn(false);
    frame();
    // Off puts the thumb over GL 150 to 190, so red is read at 195 and not at 175 as green was.
    EXPECT_PIXEL_NEAR(195, 200, red, 3);
    EXPECT_FALSE(stage2d::test::nearColor(stage2d::test::readPixel(220, 200), red, 60));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
