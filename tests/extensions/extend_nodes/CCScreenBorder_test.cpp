/*
 * Checks the bars that cover the part of the frame outside the viewport. The geometry is tested
 * alone through the static borderRects, which fills an array of two rectangles. The node is then
 * tested for the shader program it picks with and without a texture, and finally for the pixels it
 * draws from inside a transformed parent.
 */
#include <gtest/gtest.h>

#include <vector>

#include "extend_nodes/CCScreenBorder.h"
#include "shaders/CCShaderCache.h"
#include "support/DirectorTestSupport.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::RGBA;

namespace {

class ScreenBorderTest : public stage2d_test::DirectorTest {};

TEST_F(ScreenBorderTest, BarsAroundTheViewport)
{
    CCRect bars[2];
    // A viewport that fills the frame leaves nothing to cover, which is reported by false.
    EXPECT_FALSE(CCScreenBorder::borderRects(CCRect(0, 0, 640, 960), CCSize(640, 960), bars));

    // 640 x 960 design shown whole on a 768 x 1024 frame: bars left and right.
    const float w = 640 * (1024.0f / 960);
    // w is 682.67, so each bar is (768 - 682.67) / 2 = 42.67 wide and the right one starts at
    // 42.67 + 682.67 = 725.33.
    const float x = (768 - w) / 2;
    ASSERT_TRUE(CCScreenBorder::borderRects(CCRect(x, 0, w, 1024), CCSize(768, 1024), bars));
    EXPECT_NEAR(bars[0].origin.x, 0, 1e-3);
    EXPECT_NEAR(bars[0].size.width, 42.67, 0.01);
    EXPECT_FLOAT_EQ(bars[0].size.height, 1024);
    EXPECT_NEAR(bars[1].origin.x, 725.33, 0.01);
    EXPECT_NEAR(bars[1].size.width, 42.67, 0.01);
    EXPECT_FLOAT_EQ(bars[1].size.height, 1024);

    // Bars below and above.
    ASSERT_TRUE(CCScreenBorder::borderRects(CCRect(0, 40, 640, 880), CCSize(640, 960), bars));
    EXPECT_TRUE(bars[0].equals(CCRect(0, 0, 640, 40)));
    EXPECT_TRUE(bars[1].equals(CCRect(0, 920, 640, 40)));
}

TEST_F(ScreenBorderTest, TextureSelectsTheProgram)
{
    CCScreenBorder* b = CCScreenBorder::create();
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    EXPECT_EQ(b->getShaderProgram(), cache->programForKey(kCCShader_PositionColor));
    EXPECT_EQ(b->getOpacity(), 255);
    EXPECT_EQ(b->getColor().r, 0);
    std::vector<unsigned char> px(4 * 4 * 4, 255);
    CCTexture2D* t = new CCTexture2D();
    t->initWithData(px.data(), kCCTexture2DPixelFormat_RGBA8888, 4, 4, CCSize(4, 4));
    b->setTexture(t);
    // From here on the test relies on the border holding its own reference to the texture.
    t->release();
    EXPECT_EQ(b->getTexture(), t);
    EXPECT_EQ(b->getShaderProgram(), cache->programForKey(kCCShader_PositionTextureColor));
    b->setTexture(nullptr);
    EXPECT_EQ(b->getShaderProgram(), cache->programForKey(kCCShader_PositionColor));
}

TEST_F(ScreenBorderTest, FillsTheSideBarsWhateverItsTransform)
{
    view.setDesignResolutionSize(600, 960, kResolutionShowAll); // viewport x 20 .. 620
    CCScene* scene = CCScene::create();
    CCNode* parent = CCNode::create();
    parent->setPosition(CCPoint(300, 300));
    parent->setScale(0.25f);
    CCScreenBorder* b = CCScreenBorder::create();
    b->setColor(ccc3(255, 0, 0));
    // If the transforms counted, the node would sit at (300 - 25, 300 + 12.5), a quarter of its
    // size. The bars must still land on x 0 to 20 and 620 to 640.
    b->setPosition(CCPoint(-100, 50));
    parent->addChild(b);
    scene->addChild(parent);
    director->runWithScene(scene);
    frame();
    const stage2d::test::RGBA red = { 255, 0, 0, 255 };
    EXPECT_PIXEL_NEAR(10, 480, red, 3);
    EXPECT_PIXEL_NEAR(630, 10, red, 3);
    EXPECT_PIXEL_NEAR(630, 950, red, 3);
    EXPECT_FALSE(stage2d::test::nearColor(stage2d::test::readPixel(320, 480), red, 60));

    // Only the transform is ignored: hiding the parent still hides the border.
    parent->setVisible(false);
    frame();
    EXPECT_FALSE(stage2d::test::nearColor(stage2d::test::readPixel(10, 480), red, 60));
}

} // namespace
