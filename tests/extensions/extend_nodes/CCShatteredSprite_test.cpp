/*
 * Checks a sprite that is cut into triangles which then fly apart. Creation turns each grid cell
 * into two pieces, held in a fixed array together with their centres, velocities, spins, colours
 * and shadow vertices. update moves the pieces by one step per call and may split some further;
 * the slow variant lets them start gradually. The tests read the pieces through index-based
 * getters, mostly without a scene, and the last one renders them with their shadows. Velocities
 * and spins come from rand(), so the checks use ranges or values read back from the sprite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "extend_nodes/CCShatteredSprite.h"
#include "support/CCPointExtension.h"
#include "support/DirectorTestSupport.h"
#include "support/LogCapture.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::RGBA;

namespace {

class ShatteredSpriteTest : public stage2d_test::DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        // A fixed seed repeats the same random cuts and speeds on each run, so a failure can be
        // reproduced.
        std::srand(12345);
    }

    // A solid sprite of w x h.
    static CCSprite* source(unsigned w, unsigned h, unsigned char r = 255, unsigned char g = 0, unsigned char b = 0)
    {
        std::vector<unsigned char> px(w * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
        }
        CCTexture2D* t = new CCTexture2D();
        t->initWithData(px.data(), kCCTexture2DPixelFormat_RGBA8888, w, h, CCSize(w, h));
        CCSprite* s = CCSprite::createWithTexture(t);
        // The sprite keeps the texture alive from here; the reference from new is no longer
        // needed.
        t->release();
        return s;
    }

    static float area(const CCPoint* v)
    {
        // Half the cross product of two edges. fabs makes the winding order irrelevant: (0, 0),
        // (20, 0), (0, 20) gives 200 either way round.
        return 0.5f * std::fabs((v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y));
    }

    static float totalArea(CCShatteredSprite* s)
    {
        float sum = 0;
        for (int k = 0; k < s->getPieceCount(); ++k) {
            sum += area(s->getPieceVertices(k));
        }
        return sum;
    }
};

TEST_F(ShatteredSpriteTest, RandfStaysInItsRangeInSteps)
{
    EXPECT_EQ(CCShatteredSprite::randf(3, 0), 3);
    EXPECT_EQ(CCShatteredSprite::randf(3, 0.00001f), 3) << "below one step: no rand() mod 0";
    EXPECT_EQ(CCShatteredSprite::randf(3, NAN), 3);
    for (int i = 0; i < 200; ++i) {
        // The arguments are a centre and a spread, so the result lies in 1 - 0.5 up to but not
        // including 1 + 0.5.
        float r = CCShatteredSprite::randf(1, 0.5f);
        EXPECT_GE(r, 0.5f);
        EXPECT_LT(r, 1.5f);
        // Values come in steps of 1 / 10000, so r * 10000 is a whole number apart from float
        // rounding.
        EXPECT_NEAR(std::round(r * 10000), r * 10000, 0.05);
    }
}

TEST_F(ShatteredSpriteTest, GridCutIntoPiecesThatTileThePicture)
{
    // 4 x 3 cells of two triangles each make the 24 pieces. The 2 and 0.1 bound the random speed
    // and spin checked at the end of the loop.
    CCShatteredSprite* s = CCShatteredSprite::createWithSprite(source(80, 60), 4, 3, 2, 0.1f, false);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getPieceCount(), 24);
    EXPECT_EQ(s->getSubShatterPercent(), 0);
    EXPECT_NEAR(totalArea(s), 80 * 60, 0.01) << "the border stays and the pieces cover it all";
    // Taken from the shattered sprite's own texture, whose size need not be that of the 80 x 60
    // picture.
    const float texW = s->getTexture()->getPixelsWide();
    const float texH = s->getTexture()->getPixelsHigh();
    for (int k = 0; k < 24; ++k) {
        const CCPoint* v = s->getPieceVertices(k);
        CCPoint c((v[0].x + v[1].x + v[2].x) / 3, (v[0].y + v[1].y + v[2].y) / 3);
        EXPECT_NEAR(s->getPieceCentre(k).x, c.x, 1e-4);
        EXPECT_NEAR(s->getPieceCentre(k).y, c.y, 1e-4);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(v[i].x, 0);
            EXPECT_LE(v[i].x, 80);
            EXPECT_GE(v[i].y, 0);
            EXPECT_LE(v[i].y, 60);
            EXPECT_FLOAT_EQ(s->getPieceTexCoords(k)[i].x, v[i].x / texW);
            EXPECT_FLOAT_EQ(s->getPieceTexCoords(k)[i].y, v[i].y / texH);
            // The shadow is the same triangle moved 5 right and 5 down.
            EXPECT_FLOAT_EQ(s->getShadowVertices(k)[i].x, v[i].x + 5);
            EXPECT_FLOAT_EQ(s->getShadowVertices(k)[i].y, v[i].y - 5);
            EXPECT_EQ(s->getPieceColors(k)[i].r, 255);
            EXPECT_EQ(s->getPieceColors(k)[i].a, 255);
        }
        EXPECT_GE(s->getPieceVelocity(k).x, -2);
        EXPECT_LT(s->getPieceVelocity(k).x, 2);
        EXPECT_GE(s->getPieceSpin(k), -0.1f);
        EXPECT_LT(s->getPieceSpin(k), 0.1f);
    }
}

TEST_F(ShatteredSpriteTest, MoreThanSixtyFourCellsStopAtTheArrayWithOneLogLine)
{
    stage2d::test::LogCapture logs;
    CCShatteredSprite* s = CCShatteredSprite::createWithSprite(source(100, 100), 10, 10, 1, 0.1f, false);
    ASSERT_NE(s, nullptr);
    // 100 cells would need 200 triangles, but the array ends at 128, which is 64 cells.
    EXPECT_EQ(s->getPieceCount(), 128);
    int lines = 0;
    for (const std::string& l : logs.all()) {
        lines += l.find("NeedABiggerArray!") != std::string::npos;
    }
    EXPECT_EQ(lines, 1);
    // Cells go by column: 64 cells fill columns 0..5 and 4 cells of column 6.
    float maxX = 0;
    for (int k = 0; k < 128; ++k) {
        for (int i = 0; i < 3; ++i) {
            maxX = std::max(maxX, s->getPieceVertices(k)[i].x);
        }
    }
    // Column 6 of the even grid ends at x 70; the bound leaves one cell of room for inner corners
    // that were shifted.
    EXPECT_LE(maxX, 80);
}

TEST_F(ShatteredSpriteTest, RadialVelocityPointsAwayFromTheAnchor)
{
    const float sv = 3;
    CCShatteredSprite* s = CCShatteredSprite::createWithSprite(source(80, 60), 4, 3, sv, 0, true);
    ASSERT_NE(s, nullptr);
    for (int k = 0; k < s->getPieceCount(); ++k) {
        const CCPoint& c = s->getPieceCentre(k);
        // Speed grows in proportion to the distance from the middle (40, 30) and reaches sv at the
        // edge: a centre at x 60 gets 3 * 20 / 40 = 1.5.
        EXPECT_NEAR(s->getPieceVelocity(k).x, sv * (c.x - 40) / 40, 1e-4);
        EXPECT_NEAR(s->getPieceVelocity(k).y, sv * (c.y - 30) / 30, 1e-4);
        EXPECT_EQ(s->getPieceSpin(k), 0);
    }
}

TEST_F(ShatteredSpriteTest, UpdateMovesAndSpinsEachPieceOncePerFrame)
{
    CCShatteredSprite* s = CCShatteredSprite::createWithSprite(source(80, 60), 4, 3, 2, 0.2f, false);
    ASSERT_NE(s, nullptr);
    for (int frameNo = 0; frameNo < 3; ++frameNo) {
        std::vector<CCPoint> expected;
        for (int k = 0; k < s->getPieceCount(); ++k) {
            // Worked out before update, which overwrites the pieces. The centre moves along with
            // the vertices first and the spin then turns them around the moved centre; turning
            // around the old one would give other positions.
            CCPoint centre = ccpAdd(s->getPieceCentre(k), s->getPieceVelocity(k));
            for (int i = 0; i < 3; ++i) {
                expected.push_back(ccpRotateByAngle(ccpAdd(s->getPieceVertices(k)[i], s->getPieceVelocity(k)), centre,
                                                   s->getPieceSpin(k)));
            }
        }
        s->update(frameNo == 1 ? 5.0f : 0.016f); // the frame time is not used
        for (int k = 0; k < s->getPieceCount(); ++k) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(s->getPieceVertices(k)[i].x, expected[k * 3 + i].x, 1e-3);
                EXPECT_NEAR(s->getPieceVertices(k)[i].y, expected[k * 3 + i].y, 1e-3);
            }
        }
    }
    EXPECT_EQ(s->getPieceCount(), 24);
}

TEST_F(ShatteredSpriteTest, SubShatterSplitsAPieceInTwoHalves)
{
    CCShatteredSprite* s = CCShatteredSprite::createWithSprite(source(80, 60), 2, 2, 2, 0.2f, false);
    ASSERT_EQ(s->getPieceCount(), 8);
    for (int n = 0; n < 20; ++n) {
        s->subShatter();
    }
    // Each call replaces one piece by two, so 20 calls take 8 pieces to 28.
    EXPECT_EQ(s->getPieceCount(), 28);
    EXPECT_NEAR(totalArea(s), 80 * 60, 0.05) << "splitting at a midpoint keeps the area";

    // At 100 percent the splitting happens from update. 99 more splits reach the limit, so 150
    // updates also show that the count then stays put.
    s->setSubShatterPercent(100);
    for (int n = 0; n < 150; ++n) {
        s->update(0);
    }
    // Splitting stops one short of the 128 pieces that the grid cut can fill.
    EXPECT_EQ(s->getPieceCount(), 127);
}

TEST_F(ShatteredSpriteTest, SlowPiecesStartOneByOneWithGravity)
{
    CCShatteredSprite* s = CCShatteredSprite::createWithSpriteSlow(source(80, 60), 2, 2, 2, 0.2f, false, 30);
    ASSERT_NE(s, nullptr);
    // With 8 pieces and a last argument of 30 the counter begins at 16.
    EXPECT_EQ(s->getSlowCounter(), 16);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(s->getPieceSpin(k), 0);
        EXPECT_EQ(s->getPieceVelocity(k).x, 0);
    }
    s->setGravity(CCPoint(0, -0.5f));
    int started = 0;
    // Which piece starts when is left to chance, so the loop ends once all 8 move or after 400
    // updates. The count is rebuilt from zero on each pass.
    for (int n = 0; n < 400 && started < 8; ++n) {
        s->update(0);
        started = 0;
        for (int k = 0; k < 8; ++k) {
            // A piece at rest has no spin and no velocity, so any nonzero value marks it as
            // started.
            started += s->getPieceSpin(k) != 0 || s->getPieceVelocity(k).x != 0 || s->getPieceVelocity(k).y != 0;
        }
    }
    EXPECT_GT(started, 0);
    EXPECT_EQ(s->getSlowCounter(), 16) << "the counter shrinks only while above the step";
    s->update(0);
    // a moving piece gains gravity every frame
    for (int k = 0; k < 8; ++k) {
        if (s->getPieceVelocity(k).y != 0 || s->getPieceVelocity(k).x != 0) {
            // A copy, since the next update changes the stored velocity. One moving piece is
            // enough for the check, hence the break.
            CCPoint before = s->getPieceVelocity(k);
            s->update(0);
            EXPECT_NEAR(s->getPieceVelocity(k).y, before.y - 0.5f, 1e-5);
            break;
        }
    }
}

TEST_F(ShatteredSpriteTest, ArgumentsThatCannotMakePiecesGiveNull)
{
    EXPECT_EQ(CCShatteredSprite::createWithSprite(nullptr, 2, 2, 1, 1, false), nullptr);
    EXPECT_EQ(CCShatteredSprite::createWithSprite(source(8, 8), 0, 2, 1, 1, false), nullptr);
    EXPECT_EQ(CCShatteredSprite::createWithSprite(source(8, 8), 2, 0, 1, 1, false), nullptr);
    EXPECT_EQ(CCShatteredSprite::createWithSprite(source(8, 8), 2, 2, NAN, 1, false), nullptr);
    // The last argument has a limit at both ends: 0 and 61 are refused, while 30 works in the slow
    // test above.
    EXPECT_EQ(CCShatteredSprite::createWithSpriteSlow(source(8, 8), 2, 2, 1, 1, false, 0), nullptr);
    EXPECT_EQ(CCShatteredSprite::createWithSpriteSlow(source(8, 8), 2, 2, 1, 1, false, 61), nullptr);
    EXPECT_EQ(CCShatteredSprite::createWithSprite(CCSprite::create(), 2, 2, 1, 1, false), nullptr);
    // Each count fits an int, but their product of 4e18 does not fit 32 bits; the 1e10 cells of
    // the next line do not either.
    EXPECT_EQ(CCShatteredSprite::createWithSprite(source(8, 8), 2000000000, 2000000000, 1, 1, false), nullptr);
    EXPECT_EQ(CCShatteredSprite::createWithSpriteSlow(source(8, 8), 100000, 100000, 1, 1, false, 1), nullptr);
}

TEST_F(ShatteredSpriteTest, DrawsThePiecesAndTheirShadows)
{
    // Speed and spin of 0 keep the pieces in place, so the frame shows the whole picture.
    CCShatteredSprite* s = CCShatteredSprite::createWithSprite(source(100, 100, 0, 255, 0), 2, 2, 0, 0, false);
    ASSERT_NE(s, nullptr);
    s->shadowedPieces();
    EXPECT_TRUE(s->isShadowed());
    s->setPosition(CCPoint(300, 400)); // covers 250..350, 350..450
    CCScene* scene = CCScene::create();
    // The white quad lies behind the sprite; on a black background the black shadow could not be
    // seen.
    scene->addChild(stage2d_test::ColourQuad::create(ccc4f(1, 1, 1, 1), CCSize(640, 960)), -1);
    scene->addChild(s);
    director->runWithScene(scene);
    frame();
    EXPECT_PIXEL_NEAR(300, 400, (stage2d::test::RGBA{ 0, 255, 0, 255 }), 3);
    EXPECT_PIXEL_NEAR(260, 440, (stage2d::test::RGBA{ 0, 255, 0, 255 }), 3);
    EXPECT_PIXEL_NEAR(200, 400, (stage2d::test::RGBA{ 255, 255, 255, 255 }), 3);
    // The shadow (black at a quarter) peeks out right of and below the picture.
    EXPECT_PIXEL_NEAR(352, 360, (stage2d::test::RGBA{ 191, 191, 191, 207 }), 4);
    // Right of the picture again, but above the shadow, which covers x 255 to 355 and y 345 to
    // 445. At (352, 360) it does show: 255 * 0.75 = 191, with alpha 64 * 0.25 + 191 = 207.
    EXPECT_PIXEL_NEAR(352, 460, (stage2d::test::RGBA{ 255, 255, 255, 255 }), 3);
}

} // namespace
