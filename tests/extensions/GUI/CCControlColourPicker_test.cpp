#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GUI/CCControlExtension/CCControlColourPicker.h"
#include "ValueControlTestSupport.h"
#include "platform/CCFileUtils.h"
#include "platform/linux/CCPngWriter.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/TempDir.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

// The picker's sheet made on the fly.
class ColourPickerTest : public stage2d_test::ValueControlTest {
protected:
    void SetUp() override
    {
        stage2d_test::ValueControlTest::SetUp();
        makeColourPickerSheet(dir);
    }

    void TearDown() override
    {
        stage2d_test::ValueControlTest::TearDown();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCTextureCache::purgeSharedTextureCache();
        CCFileUtils::purgeFileUtils();
    }

    TempDir dir;
};

TEST_F(ColourPickerTest, AMissingFrameGivesNoPicker)
{
    CCNode* target = CCNode::create();
    EXPECT_EQ(CCControlUtils::addSpriteToTargetWithPosAndAnchor("nope.png", target, CCPointZero, CCPointZero),
              nullptr);
    EXPECT_EQ(target->getChildrenCount(), 0u);
    CCSprite* s = CCControlUtils::addSpriteToTargetWithPosAndAnchor("colourPicker.png", target, CCPoint(3, 4),
                                                                   CCPoint(0, 1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getParent(), target);
    EXPECT_FLOAT_EQ(s->getAnchorPoint().y, 1);

    CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
    EXPECT_EQ(CCControlColourPicker::create(), nullptr);
}

TEST_F(ColourPickerTest, SettingAColourPlacesBothPickers)
{
    CCControlColourPicker* p = CCControlColourPicker::create();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->getContentSize().width, 160);
    CCControlHuePicker* hue = p->getHuePicker();
    CCControlSaturationBrightnessPicker* sb = p->getcolourPicker();
    EXPECT_FLOAT_EQ(hue->getStartPos().x, -72);
    EXPECT_FLOAT_EQ(sb->getStartPos().x, -52);
    EXPECT_EQ(sb->getBoxSize(), 45);
    // the sprites live in the sheet's batch node, not in the pickers
    EXPECT_EQ(hue->getSlider()->getParent(), p->getBackground()->getParent());

    p->setColor(ccc3(255, 0, 0));
    EXPECT_DOUBLE_EQ(p->getHSV().h, 0);
    EXPECT_FLOAT_EQ(hue->getHue(), 0);
    // hue 0 sits at the ring's left: centre (-2, -2), radius 70 - 15
    EXPECT_NEAR(hue->getSlider()->getPositionX(), -57, 1e-3);
    EXPECT_NEAR(hue->getSlider()->getPositionY(), -2, 1e-3);
    EXPECT_EQ(sb->getBackground()->getColor().r, 255);
    EXPECT_EQ(sb->getBackground()->getColor().g, 0);
    EXPECT_FLOAT_EQ(sb->getSlider()->getPositionX(), -17);
    EXPECT_FLOAT_EQ(sb->getSlider()->getPositionY(), 28);
    EXPECT_FLOAT_EQ(sb->getSaturation(), 1);
    EXPECT_FLOAT_EQ(sb->getBrightness(), 1);

    // a grey has no hue: the ring slider goes to its start instead of nowhere
    p->setColor(ccc3(128, 128, 128));
    EXPECT_TRUE(std::isfinite(hue->getSlider()->getPositionX()));
    EXPECT_FALSE(p->ccTouchBegan(nullptr, nullptr));
}

TEST_F(ColourPickerTest, PickingFromTheRingAndTheSquare)
{
    CCControlColourPicker* p = CCControlColourPicker::create();
    run(p);
    p->setColor(ccc3(255, 0, 0));
    CCControlHuePicker* hue = p->getHuePicker();
    CCControlSaturationBrightnessPicker* sb = p->getcolourPicker();
    values->take();

    // straight above the ring's centre, 66.5 from the ring test's origin
    EXPECT_TRUE(hue->checkSliderPosition(CCPoint(-2, 66)));
    EXPECT_NEAR(hue->getHue(), 270, 1e-3);
    EXPECT_EQ(values->take(), 1);
    ccColor3B c = p->getColor();
    EXPECT_EQ(c.r, 127);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 255);
    EXPECT_EQ(sb->getBackground()->getColor().r, 127);

    // 85 from the origin: off the ring
    EXPECT_FALSE(hue->checkSliderPosition(CCPoint(75, 0)));
    EXPECT_EQ(values->take(), 0);

    // 9 right and 27 up in the 45-point box: saturation 0.8, brightness 0.6
    EXPECT_TRUE(sb->checkSliderPosition(CCPoint(-8, 10)));
    EXPECT_NEAR(sb->getSaturation(), 0.8, 1e-5);
    EXPECT_NEAR(sb->getBrightness(), 0.6, 1e-5);
    EXPECT_EQ(values->take(), 1);
    c = p->getColor();
    EXPECT_NEAR(c.r, 91, 1);
    EXPECT_NEAR(c.g, 30, 1);
    EXPECT_NEAR(c.b, 153, 1);

    // the box's right clamp stops one short: saturation never reaches 0
    EXPECT_TRUE(sb->checkSliderPosition(CCPoint(30, -7)));
    EXPECT_NEAR(sb->getSaturation(), 1.0f / 45, 1e-5);
    // outside the round art nothing happens
    EXPECT_FALSE(sb->checkSliderPosition(CCPoint(60, 60)));

    p->setEnabled(false);
    EXPECT_EQ(hue->getSlider()->getOpacity(), 128);
    EXPECT_EQ(sb->getSlider()->getOpacity(), 128);
}

TEST_F(ColourPickerTest, TheHuePickerTakesOnlyTouchesOnItsRing)
{
    CCNode* sheet = CCNode::create();
    CCControlHuePicker* hue = CCControlHuePicker::create(sheet, CCPointZero);
    ASSERT_NE(hue, nullptr);
    hue->setPosition(CCPoint(100, 100)); // a layer: its node space starts there
    sheet->retain(); // outlives the frame that drains the pool
    run(hue);
    director->getRunningScene()->addChild(sheet);
    sheet->release();
    const CCPoint before = hue->getSlider()->getPosition();

    // 70 from the ring test's origin (-10, 0): taken
    touch(0, 160, 100);
    EXPECT_EQ(values->take(), 1);
    EXPECT_NE(hue->getSlider()->getPositionX(), before.x);
    touch(1, 100, 165); // 65 from the origin: dragged along
    EXPECT_EQ(values->take(), 1);
    touch(2, 100, 165);

    // 85 from it: declined, nothing moves
    const float hueBefore = hue->getHue();
    touch(0, 175, 100);
    touch(1, 100, 165);
    touch(2, 100, 165);
    EXPECT_EQ(values->take(), 0);
    EXPECT_FLOAT_EQ(hue->getHue(), hueBefore);
}

} // namespace
