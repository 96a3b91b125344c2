/*
 * Feeds a motion streak head positions and time steps, then reads back the points, fade states,
 * vertices, colours and texture coordinates it keeps. Most tests call setPosition() and then
 * update() by hand: update() ages the recorded points first and then may add the head, so
 * update(0) records without fading. The last two tests draw the ribbon and let a running scene do
 * the updating.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MiscNodeTestSupport.h"
#include "misc_nodes/CCMotionStreak.h"

using namespace stage2d;
using namespace stage2d_test;
using stage2d::test::RGBA;

class MotionStreakTest : public MiscNodeTest {
protected:
    CCMotionStreak* streak(float fade = 1, float minSeg = 1, float stroke = 10)
    {
        CCMotionStreak* s =
            CCMotionStreak::create(fade, minSeg, stroke, ccc3(255, 0, 0), solidTexture(2, 2, {255, 255, 255, 255}));
        EXPECT_NE(s, nullptr);
        return s;
    }

    static int alpha(CCMotionStreak* s, unsigned int point, int vertex)
    {
        // A point owns two vertices of four colour bytes, eight bytes in all, and alpha is the
        // last of the four. Point 1, vertex 0 is byte 1 * 8 + 0 + 3 = 11.
        return s->getColors()[point * 8 + vertex * 4 + 3];
    }
};

TEST_F(MotionStreakTest, InitialisationSizesTheArraysFromTheFadeTime)
{
    CCMotionStreak* s = streak(2, -1, 10);
    // Sixty points for a second of fade and two spare: 2 * 60 + 2 = 122. The minimum segment of -1
    // asks for the default, 10 / 5 = 2, which is kept squared as 4.
    EXPECT_EQ(s->getMaxPoints(), 122u);
    EXPECT_EQ(s->getMinSegmentSquared(), 4); // stroke / 5, squared
    EXPECT_TRUE(s->isFastMode());
    EXPECT_FALSE(s->isStartingPositionInitialized());
    EXPECT_EQ(s->getTextureDirection(), 3u);
    EXPECT_EQ(s->getBlendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(s->getBlendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(s->getBlendEquation(), static_cast<GLenum>(GL_FUNC_ADD));
    EXPECT_TRUE(s->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(s->getOpacity(), 0);
    EXPECT_EQ(streak(0.5f, 3)->getMinSegmentSquared(), 9);

    // the position is the head's; the node stays at the origin
    s->setPosition(ccp(30, 40));
    EXPECT_TRUE(s->isStartingPositionInitialized());
    EXPECT_TRUE(s->getPosition().equals(ccp(30, 40)));
    EXPECT_EQ(s->getPositionX(), 30);
    const CCAffineTransform t = s->nodeToParentTransform();
    EXPECT_EQ(t.tx, 0);
    EXPECT_EQ(t.ty, 0);

    // a fade time that is not above zero has nothing to divide by
    EXPECT_EQ(CCMotionStreak::create(0, 1, 10, ccc3(1, 2, 3), solidTexture(2, 2, {0, 0, 0, 0})), nullptr);
    EXPECT_EQ(CCMotionStreak::create(-1, 1, 10, ccc3(1, 2, 3), solidTexture(2, 2, {0, 0, 0, 0})), nullptr);
}

TEST_F(MotionStreakTest, PointsAreRecordedOnceTheHeadHasMovedFarEnough)
{
    CCMotionStreak* s = streak(1, 5, 10);
    s->update(0.1f);
    s->update(0.1f);
    EXPECT_EQ(s->getNumberOfPoints(), 0u); // no position set yet

    s->setPosition(ccp(0, 0));
    s->update(0);
    ASSERT_EQ(s->getNumberOfPoints(), 1u);
    s->setPosition(ccp(3, 0)); // closer than the minimum segment
    s->update(0);
    EXPECT_EQ(s->getNumberOfPoints(), 1u);
    s->setPosition(ccp(100, 0));
    s->update(0);
    ASSERT_EQ(s->getNumberOfPoints(), 2u);
    EXPECT_TRUE(s->getPoints()[1].equals(ccp(100, 0)));

    // the strip runs half the stroke either side of the line
    const ccVertex2F* v = s->getVertices();
    // Vertices 0 and 1 belong to the first point, 2 and 3 to the second. The absolute value is
    // taken because this check does not care which side of the line comes first.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(std::abs(v[i].y), 5, 1e-4) << "vertex " << i;
    }
    EXPECT_NEAR(v[0].x, 0, 1e-4);
    EXPECT_NEAR(v[2].x, 100, 1e-4);

    // texture coordinates run along the ribbon (direction 3 by default)
    const ccTex2F* tc = s->getTexCoords();
    EXPECT_FLOAT_EQ(tc[0].u, 0);
    EXPECT_FLOAT_EQ(tc[0].v, 0);
    EXPECT_FLOAT_EQ(tc[1].u, 1);
    // The coordinate along the ribbon is the point's index divided by the number of points, here 1
    // / 2, so it stays below 1 at the head.
    EXPECT_FLOAT_EQ(tc[2].v, 0.5f);
    EXPECT_FLOAT_EQ(tc[3].u, 1);

    s->setTextureDirection(0);
    s->setPosition(ccp(200, 0));
    s->update(0);
    ASSERT_EQ(s->getNumberOfPoints(), 3u);
    tc = s->getTexCoords();
    // Direction 0 runs along u and backwards: point 1 of 3 gets 1 - 1/3, while v tells the two
    // sides apart.
    EXPECT_FLOAT_EQ(tc[2].u, 1 - 1.0f / 3);
    EXPECT_FLOAT_EQ(tc[2].v, 0);
    EXPECT_FLOAT_EQ(tc[3].v, 1);

    s->reset();
    EXPECT_EQ(s->getNumberOfPoints(), 0u);
}

TEST_F(MotionStreakTest, PointsFadeOutAndExpireOldestFirst)
{
    CCMotionStreak* s = streak(1, 1, 10);
    s->setPosition(ccp(0, 0));
    s->update(0);
    s->setPosition(ccp(50, 0));
    // With a fade time of 1 the first point drops from 1 to 0.5, and its alpha to 127, the whole
    // part of 127.5. The new point is added after the ageing, so it starts at 255.
    s->update(0.5f); // the first point is half gone
    ASSERT_EQ(s->getNumberOfPoints(), 2u);
    EXPECT_FLOAT_EQ(s->getPointStates()[0], 0.5f);
    EXPECT_EQ(alpha(s, 0, 0), 127);
    EXPECT_EQ(alpha(s, 0, 1), 127);
    EXPECT_EQ(alpha(s, 1, 0), 255);

    s->setPosition(ccp(100, 0));
    // The first point goes from 0.5 below zero and is removed. The second falls from 1 to 0.4,
    // giving alpha 0.4 * 255 = 102, and the new head keeps the count at two.
    s->update(0.6f); // the first expires, the rest move down
    ASSERT_EQ(s->getNumberOfPoints(), 2u);
    EXPECT_TRUE(s->getPoints()[0].equals(ccp(50, 0)));
    EXPECT_TRUE(s->getPoints()[1].equals(ccp(100, 0)));
    EXPECT_NEAR(s->getPointStates()[0], 0.4f, 1e-6);
    EXPECT_NEAR(alpha(s, 0, 0), 102, 1);
    EXPECT_EQ(s->getColors()[0], 255); // the colour moved with it
    EXPECT_NEAR(s->getVertices()[0].x, 50, 1e-4);

    // a head that stays put adds nothing; everything expires
    s->update(0.5f);
    // The step before removed (50, 0) and left (100, 0) at 0.5. This one takes it to 0, and with
    // the list empty there is no last point to be too close to, so the unmoved head is recorded
    // afresh.
    s->update(0.5f);
    EXPECT_EQ(s->getNumberOfPoints(), 1u); // the head, recorded again
    EXPECT_TRUE(s->getPoints()[0].equals(ccp(100, 0)));
}

TEST_F(MotionStreakTest, NoMorePointsThanTheFadeTimeHolds)
{
    CCMotionStreak* s = streak(0.05f, 1, 10); // 3 + 2 points
    ASSERT_EQ(s->getMaxPoints(), 5u);
    for (int i = 0; i < 10; ++i) {
        // Steps of 20 put 0 to 80 into the five slots. Later heads find the list full and are
        // dropped rather than pushing out the oldest, so the last point stays at 80.
        s->setPosition(ccp(static_cast<float>(i * 20), 0));
        s->update(0);
    }
    EXPECT_EQ(s->getNumberOfPoints(), 5u);
    EXPECT_TRUE(s->getPoints()[4].equals(ccp(80, 0)));
}

TEST_F(MotionStreakTest, TintChangesTheColourButNotTheFade)
{
    CCMotionStreak* s = streak(1, 1, 10);
    s->setPosition(ccp(0, 0));
    s->update(0);
    s->setPosition(ccp(50, 0));
    s->update(0.5f);
    s->tintWithColor(ccc3(1, 2, 3));
    const GLubyte* c = s->getColors();
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(c[2], 3);
    EXPECT_EQ(c[3], 127);
    // Byte 14 is the blue of point 1, vertex 1 (8 + 4 + 2) and byte 15 its alpha, so the tint
    // reaches the last vertex and leaves the fade alone.
    EXPECT_EQ(c[14], 3);
    EXPECT_EQ(c[15], 255);
    EXPECT_EQ(s->getColor().b, 3);
}

TEST_F(MotionStreakTest, DrawsTheRibbonAsOneStrip)
{
    CCMotionStreak* s = streak(1, 1, 20);
    s->setPosition(ccp(100, 480));
    s->update(0);
    {
        stage2d::test::GLCallRecorder rec;
        rec.record({"DrawArrays"});
        s->visit(); // one point: nothing to draw
        EXPECT_EQ(rec.count("DrawArrays"), 0);
    }
    s->setPosition(ccp(500, 480));
    s->update(0);
    s->setBlendEquation(GL_FUNC_ADD);

    stage2d::test::GLCallRecorder rec;
    rec.record({"DrawArrays", "BlendEquation"});
    s->visit();
    ASSERT_EQ(rec.names(), (std::vector<std::string>{"DrawArrays"}));
    EXPECT_EQ(rec.calls()[0].i(0), GL_TRIANGLE_STRIP);
    // Two points make four strip vertices. A stroke of 20 covers y 470..490, so 480 is red and 500
    // stays empty.
    EXPECT_EQ(rec.calls()[0].i(2), 4);
    EXPECT_PIXEL_NEAR(300, 480, kRed, 3);
    EXPECT_PIXEL_NEAR(300, 500, kNone, 0);

    s->setBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    rec.clear();
    s->visit();
    // An equation other than add is set just before the draw and add is put back after it, so
    // nodes drawn later are not affected.
    ASSERT_EQ(rec.names(), (std::vector<std::string>{"BlendEquation", "DrawArrays", "BlendEquation"}));
    EXPECT_EQ(rec.calls()[2].i(0), GL_FUNC_ADD);
}

TEST_F(MotionStreakTest, RecordsEveryFrameWhileRunning)
{
    CCScene* scene = CCScene::create();
    CCMotionStreak* s = streak(1, 1, 10);
    scene->addChild(s);
    director->runWithScene(scene);
    // No position has been set yet, so this frame records nothing. The five moves of 10 below then
    // give one point each.
    frame();
    for (int i = 1; i <= 5; ++i) {
        s->setPosition(ccp(static_cast<float>(i * 10), 0));
        frame();
    }
    EXPECT_EQ(s->getNumberOfPoints(), 5u);
    EXPECT_LT(s->getPointStates()[0], 1);
}
