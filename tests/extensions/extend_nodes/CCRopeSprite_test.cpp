/*
 * Checks a rope drawn as a textured band through a growing list of points. Points go in at the
 * head; the rope merges those that continue a straight line, drops those too close to the last,
 * and cuts the tail once the length passes its maximum. Most tests read the resulting points,
 * vertices and texture coordinates directly, without a scene. The last two render a frame, once
 * with no texture and once with a white one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "extend_nodes/CCRopeSprite.h"
#include "support/DirectorTestSupport.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using namespace stage2d::extension;

namespace {

class RopeTest : public stage2d_test::DirectorTest {
protected:
    static CCTexture2D* white()
    {
        // Opaque white texels leave the rope's own colour unchanged, wherever the band samples
        // them.
        std::vector<unsigned char> px(8 * 8 * 4, 255);
        CCTexture2D* t = new CCTexture2D();
        t->initWithData(px.data(), kCCTexture2DPixelFormat_RGBA8888, 8, 8, CCSize(8, 8));
        t->autorelease();
        return t;
    }
};

TEST_F(RopeTest, SpacingFromStrokeAndCapacity)
{
    // A spacing of -1 asks for one derived from the stroke: stroke 10 gives 2. The capacity is
    // then 100 / 2 + 1 = 51 points, one more than the segments that fit.
    CCRopeSprite* r = CCRopeSprite::create(-1, 100, 10, white());
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->getMinSeg(), 2);
    EXPECT_EQ(r->getCapacity(), 51u);
    EXPECT_FLOAT_EQ(r->getPosition().x, 0);
    EXPECT_TRUE(r->isIgnoreAnchorPointForPosition());
}

TEST_F(RopeTest, ScriptSizesThatCannotMakeARopeGiveNull)
{
    // Zero is refused as a spacing, unlike the -1 above.
    EXPECT_EQ(CCRopeSprite::create(0, 100, 10, white()), nullptr);
    EXPECT_EQ(CCRopeSprite::create(-1, 100, 0, white()), nullptr);
    EXPECT_EQ(CCRopeSprite::create(2, NAN, 10, white()), nullptr);
    EXPECT_EQ(CCRopeSprite::create(2, 0, 10, white()), nullptr);
    // Each size is positive and finite, but together they would ask for about 1e18 points.
    EXPECT_EQ(CCRopeSprite::create(1e-9f, 1e9f, 10, white()), nullptr);
    // The cast picks the overload that takes a file name; a bare nullptr would fit the texture
    // overload as well.
    EXPECT_EQ(CCRopeSprite::create(2, 100, 10, static_cast<const char*>(nullptr)), nullptr);
}

TEST_F(RopeTest, CollinearPointsMergeButTurnsAndColourChangesDoNot)
{
    CCRopeSprite* r = CCRopeSprite::create(1, 100, 4, white());
    r->addPoint(CCPoint(0, 0));
    r->addPoint(CCPoint(10, 0));
    // setPosition feeds the rope a point instead of moving the node. (20, 0) continues the line
    // from (0, 0) through (10, 0), so it replaces the last point and the count stays 2.
    r->setPosition(CCPoint(20, 0));
    ASSERT_EQ(r->getPointCount(), 2u);
    EXPECT_FLOAT_EQ(r->getPoints()[1].x, 20);
    EXPECT_FLOAT_EQ(r->getLength(), 20);
    EXPECT_FLOAT_EQ(r->getPosition().x, 0) << "the node itself does not move";

    r->addPoint(CCPoint(20, 10));
    EXPECT_EQ(r->getPointCount(), 3u);
    EXPECT_FLOAT_EQ(r->getLength(), 30);

    r->addPoint(CCPoint(20, 10.5f)); // closer than the spacing
    EXPECT_EQ(r->getPointCount(), 3u);

    r->setColor(ccc3(255, 0, 0));
    // In line with the segment before it, so without the new colour this point would have merged
    // and left the count at 3.
    r->addPoint(CCPoint(20, 20));
    EXPECT_EQ(r->getPointCount(), 4u);

    r->reset();
    EXPECT_EQ(r->getPointCount(), 0u);
    EXPECT_FLOAT_EQ(r->getLength(), 0);
}

TEST_F(RopeTest, TrimKeepsTheLengthExactlyAtTheMaximum)
{
    CCRopeSprite* r = CCRopeSprite::create(1, 35, 4, white());
    for (int i = 0; i <= 4; ++i) {
        r->addPoint(CCPoint(10.0f * i, 0));
    }
    ASSERT_EQ(r->getPointCount(), 2u);
    EXPECT_NEAR(r->getPoints()[0].x, 5, 1e-4);
    EXPECT_FLOAT_EQ(r->getLength(), 35);
    // Each point owns two neighbouring entries, one per edge of the band, so index 2 belongs to
    // the head. v runs from 0 at the tail to 1 at the head.
    EXPECT_FLOAT_EQ(r->getTexCoords()[2].v, 1);
    EXPECT_NEAR(r->getTexCoords()[0].v, 0, 1e-6);
    // a band of stroke 4 around the horizontal line
    EXPECT_NEAR(std::fabs(r->getVertices()[0].y - r->getVertices()[1].y), 4, 1e-4);
}

TEST_F(RopeTest, TurningRopeTrimsWholeSegmentsAndFadesByLength)
{
    CCRopeSprite* r = CCRopeSprite::create(1, 30, 4, white());
    r->addPoint(CCPoint(0, 0));
    r->addPoint(CCPoint(10, 0));
    r->addPoint(CCPoint(10, 10));
    r->addPoint(CCPoint(20, 10));
    EXPECT_EQ(r->getPointCount(), 4u);
    EXPECT_FLOAT_EQ(r->getLength(), 30);
    r->addPoint(CCPoint(20, 25)); // 45 long: first segment gone, second cut to 0 .. 5 from its end
    ASSERT_EQ(r->getPointCount(), 4u);
    EXPECT_FLOAT_EQ(r->getLength(), 30);
    EXPECT_NEAR(r->getPoints()[0].x, 10, 1e-4);
    EXPECT_NEAR(r->getPoints()[0].y, 5, 1e-4);
    // Entries 0, 2, 4 and 6 belong to the four points. The segments left are 5, 10 and 15 long, so
    // v is 0, 5 / 30, 15 / 30 and 30 / 30.
    const ccTex2F* tc = r->getTexCoords();
    EXPECT_FLOAT_EQ(tc[6].v, 1);
    EXPECT_NEAR(tc[4].v, 0.5f, 1e-5);
    EXPECT_NEAR(tc[2].v, 1.0f / 6, 1e-5);
    EXPECT_NEAR(tc[0].v, 0, 1e-5);
    EXPECT_FLOAT_EQ(tc[1].u, 1);
}

TEST_F(RopeTest, CapacityReachedIgnoresFurtherPoints)
{
    CCRopeSprite* r = CCRopeSprite::create(10, 20, 4, white()); // capacity 3
    ASSERT_EQ(r->getCapacity(), 3u);
    // The path turns at its inner points, so no merging keeps the count down.
    r->addPoint(CCPoint(0, 0));
    r->addPoint(CCPoint(0, 10));
    r->addPoint(CCPoint(10, 10));
    r->addPoint(CCPoint(10, 0));
    EXPECT_EQ(r->getPointCount(), 3u);
}

TEST_F(RopeTest, ImageThatDoesNotLoadDrawsNothing)
{
    // Declared outside the block so that the log capture ends right after the load. A name that
    // fails to load still gives a rope, only without a texture, while a null name gives no rope.
    CCRopeSprite* r = nullptr;
    {
        stage2d::test::LogCapture quiet;
        r = CCRopeSprite::create(1, 100, 20, "no/such/rope.png");
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getTexture(), nullptr);
    CCScene* scene = CCScene::create();
    scene->addChild(r);
    r->addPoint(CCPoint(100, 300));
    r->addPoint(CCPoint(400, 300));
    director->runWithScene(scene);
    frame();
    EXPECT_PIXEL_NEAR(300, 300, (stage2d::test::RGBA{ 0, 0, 0, 255 }), 3);
}

TEST_F(RopeTest, DrawsTheBand)
{
    CCRopeSprite* r = CCRopeSprite::create(1, 1000, 20, white());
    CCScene* scene = CCScene::create();
    scene->addChild(r);
    r->setColor(ccc3(0, 255, 0));
    r->addPoint(CCPoint(100, 300));
    r->addPoint(CCPoint(400, 300));
    director->runWithScene(scene);
    frame();
    // Stroke 20 spreads the band over y 290 to 310, so the next check at y 340 is well outside it.
    EXPECT_PIXEL_NEAR(300, 300, (stage2d::test::RGBA{ 0, 255, 0, 255 }), 3);
    EXPECT_FALSE(stage2d::test::nearColor(stage2d::test::readPixel(300, 340), { 0, 255, 0, 255 }, 60));
}

} // namespace
