/*
 * Checks the geometry a progress timer builds for radial and bar progress, and how it draws it.
 * The vertices are rebuilt when the percentage changes, so the tests set the type, midpoint, rate
 * and direction first and the percentage last. expectPoints() compares the result with a list of
 * fractions through alphaPoints(), which also checks the texture coordinates. The other tests
 * count draw calls, read pixels, or run progress actions on the timer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "actions/CCActionProgressTimer.h"
#include "misc_nodes/CCProgressTimer.h"
#include "stage2d/sprite_nodes/SpriteTestSupport.h"
#include "support/GLCallRecorder.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

// A point in fractions of the sprite: (0, 0) is the bottom left corner and (1, 1) the top right.
struct P {
    float x, y;
};

// The timer's vertices as fractions of its 4 x 4 sprite, checking that each
// texture coordinate is the same point of the texture (v runs downwards).
std::vector<P> alphaPoints(CCProgressTimer* timer)
{
    std::vector<P> out;
    for (int i = 0; i < timer->getVertexDataCount(); ++i) {
        const ccV2F_C4B_T2F& v = timer->getVertexData()[i];
        // The division by 4 ties this helper to the sprite made by timer(). That sprite shows its
        // whole texture unrotated, so u equals x and v equals 1 - y. A timer without geometry has
        // a count of 0 and gives an empty list.
        const P p = {v.vertices.x / 4, v.vertices.y / 4};
        EXPECT_NEAR(v.texCoords.u, p.x, 1e-5) << "vertex " << i;
        EXPECT_NEAR(v.texCoords.v, 1 - p.y, 1e-5) << "vertex " << i;
        out.push_back(p);
    }
    return out;
}

void expectPoints(CCProgressTimer* timer, const std::vector<P>& expected)
{
    const std::vector<P> actual = alphaPoints(timer);
    // A wrong count leaves this helper before the loop can index past the shorter list. The
    // calling test goes on to its next case.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-5) << "vertex " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-5) << "vertex " << i;
    }
}

} // namespace

class ProgressTimerTest : public SpriteTest {
protected:
    CCProgressTimer* timer()
    {
        CCProgressTimer* t = CCProgressTimer::create(CCSprite::createWithTexture(solidTexture(4, 4)));
        EXPECT_NE(t, nullptr);
        return t;
    }
};

TEST_F(ProgressTimerTest, InitialisationSetsTheDefaultsAndBuildsNothing)
{
    CCProgressTimer* t = timer();
    EXPECT_EQ(t->getType(), kCCProgressTimerTypeRadial);
    EXPECT_EQ(t->getPercentage(), 0);
    EXPECT_EQ(t->getVertexData(), nullptr);
    EXPECT_TRUE(t->getMidpoint().equals(ccp(0.5f, 0.5f)));
    EXPECT_TRUE(t->getBarChangeRate().equals(ccp(1, 1)));
    EXPECT_TRUE(t->getContentSize().equals(CCSizeMake(4, 4)));
    EXPECT_TRUE(t->getAnchorPoint().equals(ccp(0.5f, 0.5f)));
    EXPECT_FALSE(t->isOpacityModifyRGB());

    t->setPercentage(150);
    EXPECT_EQ(t->getPercentage(), 100);
    t->setPercentage(-5);
    EXPECT_EQ(t->getPercentage(), 0);
    // The midpoint is clamped on each axis by itself: 2 becomes 1 and -1 becomes 0.
    t->setMidpoint(ccp(2, -1));
    EXPECT_TRUE(t->getMidpoint().equals(ccp(1, 0)));
}

TEST_F(ProgressTimerTest, RadialSweepsClockwiseFromTwelve)
{
    // Expected points start with the midpoint and 12 o'clock, then list the corners passed, then
    // the point where the sweep ends. At 25 % the 90 degree sweep passes (1, 1) and ends at (1,
    // 0.5). At 10 % it ends on the top edge at x = 0.5 + 0.5 * tan(36 degrees) = 0.86327.
    struct Case {
        float percentage;
        bool reverse;
        std::vector<P> points;
    } cases[] = {
        {25, false, {{0.5f, 0.5f}, {0.5f, 1}, {1, 1}, {1, 0.5f}}},
        {50, false, {{0.5f, 0.5f}, {0.5f, 1}, {1, 1}, {1, 0}, {0.5f, 0}}},
        {100, false, {{0.5f, 0.5f}, {0.5f, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {0.5f, 1}}},
        // 36 degrees: still on the top edge
        {10, false, {{0.5f, 0.5f}, {0.5f, 1}, {0.86327f, 1}}},
        {25, true, {{0.5f, 0.5f}, {0.5f, 1}, {0, 1}, {0, 0.5f}}},
        {75, true, {{0.5f, 0.5f}, {0.5f, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percentage << "% reverse " << c.reverse);
        CCProgressTimer* t = timer();
        // Set before the percentage, because a change of direction drops any geometry already
        // built.
        t->setReverseDirection(c.reverse);
        t->setPercentage(c.percentage);
        expectPoints(t, c.points);
    }

    // back to 0 leaves three vertices on the line to 12 o'clock
    CCProgressTimer* t = timer();
    // A new timer already stands at 0, and setting the same value builds nothing, so it has to
    // leave 0 before it can return.
    t->setPercentage(60);
    t->setPercentage(0);
    expectPoints(t, {{0.5f, 0.5f}, {0.5f, 1}, {0.5f, 1}});
}

TEST_F(ProgressTimerTest, RadialAroundAnOffCentreMidpointSplitsTheTopEdgeThere)
{
    CCProgressTimer* t = timer();
    t->setMidpoint(ccp(0.25f, 0.5f));
    t->setPercentage(25);
    // a quarter turn about (0.25, 0.5) points right along y = 0.5
    expectPoints(t, {{0.25f, 0.5f}, {0.25f, 1}, {1, 1}, {1, 0.5f}});
    // moving within the same edge only moves the last vertex
    t->setPercentage(30);
    EXPECT_EQ(t->getVertexDataCount(), 4);
    // 30 % is 108 degrees, 18 below the horizontal, which meets the right edge at y = 0.5 - 0.75 *
    // tan(18 degrees), about 0.26. The corner (1, 0) is not reached until about 34 %, so the count
    // stays at four.
    EXPECT_NEAR(alphaPoints(t)[3].x, 1, 1e-5);
    EXPECT_LT(alphaPoints(t)[3].y, 0.5f);
}

TEST_F(ProgressTimerTest, BarGrowsFromTheMidpointAndStaysInsideTheSprite)
{
    // A plain bar is one strip in the order top left, bottom left, top right, bottom right. A
    // reversed bar has eight vertices, the strips left and right of the rectangle. The rate says
    // how much each axis follows the percentage: (1, 0) changes the width and leaves the full
    // height.
    struct Case {
        CCPoint midpoint, rate;
        bool reverse;
        float from, to;
        std::vector<P> points;
    } cases[] = {
        // grows from the left edge across the full height
        {ccp(0, 0.5f), ccp(1, 0), false, 0, 50, {{0, 1}, {0, 0}, {0.5f, 1}, {0.5f, 0}}},
        // shifted into the top-right quarter
        {ccp(1, 1), ccp(1, 1), false, 0, 50, {{0.5f, 1}, {0.5f, 0.5f}, {1, 1}, {1, 0.5f}}},
        {ccp(0.5f, 0.5f), ccp(1, 1), false, 0, 100, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
        // reversed: the two strips around a zero-width rectangle show it all
        {ccp(0.5f, 0.5f), ccp(1, 0), true, 50, 0,
         {{0, 1}, {0, 0}, {0.5f, 1}, {0.5f, 0}, {0.5f, 1}, {0.5f, 0}, {1, 1}, {1, 0}}},
        // and at 100 % they have no width
        {ccp(0.5f, 0.5f), ccp(1, 0), true, 0, 100,
         {{0, 1}, {0, 0}, {0, 1}, {0, 0}, {1, 1}, {1, 0}, {1, 1}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.to << " reverse " << c.reverse);
        CCProgressTimer* t = timer();
        t->setType(kCCProgressTimerTypeBar);
        t->setMidpoint(c.midpoint);
        t->setBarChangeRate(c.rate);
        t->setReverseProgress(c.reverse);
        // The starting value matters for the case that ends at 0: a new timer is already there, so
        // without the step to 50 nothing would be built.
        t->setPercentage(c.from);
        t->setPercentage(c.to);
        expectPoints(t, c.points);
    }
}

TEST_F(ProgressTimerTest, ChangesOtherThanThePercentageDropTheGeometryUntilTheNextChange)
{
    CCProgressTimer* t = timer();
    t->setPercentage(25);
    ASSERT_EQ(t->getVertexDataCount(), 4);
    t->setType(kCCProgressTimerTypeBar);
    EXPECT_EQ(t->getVertexData(), nullptr);
    EXPECT_EQ(t->getVertexDataCount(), 0);
    {
        GLCallRecorder rec;
        rec.record({"DrawArrays"});
        // A visit without geometry is allowed and issues no draw call.
        t->visit();
        EXPECT_EQ(rec.count("DrawArrays"), 0);
    }
    t->setPercentage(25); // the same value rebuilds nothing
    EXPECT_EQ(t->getVertexData(), nullptr);
    t->setPercentage(40);
    EXPECT_EQ(t->getVertexDataCount(), 4);

    t->setReverseDirection(true);
    EXPECT_EQ(t->getVertexData(), nullptr);
    // 41 and not 40, since repeating the current percentage would leave the geometry dropped. The
    // reversed bar comes back with eight vertices.
    t->setPercentage(41);
    EXPECT_EQ(t->getVertexDataCount(), 8);

    t->setSprite(CCSprite::createWithTexture(solidTexture(8, 2)));
    EXPECT_EQ(t->getVertexData(), nullptr);
    EXPECT_TRUE(t->getContentSize().equals(CCSizeMake(8, 2)));
}

TEST_F(ProgressTimerTest, VerticesTakeTheSpritesColourAndOpacity)
{
    CCSprite* sprite = CCSprite::createWithTexture(solidTexture(4, 4));
    sprite->setColor(ccc3(10, 20, 30));
    sprite->setOpacity(40);
    CCProgressTimer* t = CCProgressTimer::create(sprite);
    t->setColor(ccc3(255, 0, 0)); // the timer's own colour does not draw
    // Builds the vertices after both colours are set, so the values below show which of the two
    // was used.
    t->setPercentage(100);
    for (int i = 0; i < t->getVertexDataCount(); ++i) {
        const ccColor4B& c = t->getVertexData()[i].colors;
        EXPECT_EQ(c.r, sprite->getQuad().tl.colors.r);
        EXPECT_EQ(c.g, 20);
        EXPECT_EQ(c.b, 30);
        EXPECT_EQ(c.a, 40);
    }
}

TEST_F(ProgressTimerTest, DrawsOnlyTheSweptPart)
{
    CCProgressTimer* t = timer();
    // The 4 x 4 sprite covers x 220..420 and y 380..580. A quarter sweep fills x 320..420, y
    // 480..580, and the four probes sit in the middle of the four quarters.
    t->setScale(50); // 200 x 200 around the position
    t->setPosition(ccp(320, 480));
    t->setPercentage(25);
    t->visit();
    const RGBA white = kWhite;
    EXPECT_PIXEL_NEAR(370, 530, white, 3);  // top-right quarter
    EXPECT_PIXEL_NEAR(270, 530, kBlack, 0); // top-left
    EXPECT_PIXEL_NEAR(370, 430, kBlack, 0); // bottom-right
    EXPECT_PIXEL_NEAR(270, 430, kBlack, 0);

    // a reversed bar shows the sprite left and right of the rectangle
    glClear(GL_COLOR_BUFFER_BIT);
    t->setType(kCCProgressTimerTypeBar);
    t->setBarChangeRate(ccp(1, 0));
    t->setReverseDirection(true);
    // Half of the width is cut out of the middle, x 270..370, which leaves strips at 220..270 and
    // 370..420. The probes at 240 and 400 hit the strips and 320 hits the gap.
    t->setPercentage(50);
    GLCallRecorder rec;
    rec.record({"DrawArrays"});
    // The counter is global and already includes earlier draws, so the increase is what gets
    // checked: one draw for each strip.
    const unsigned int draws = g_uNumberOfDraws;
    t->visit();
    EXPECT_EQ(rec.count("DrawArrays"), 2);
    EXPECT_EQ(g_uNumberOfDraws, draws + 2);
    EXPECT_PIXEL_NEAR(240, 480, white, 3);
    EXPECT_PIXEL_NEAR(320, 480, kBlack, 0);
    EXPECT_PIXEL_NEAR(400, 480, white, 3);
}

TEST_F(ProgressTimerTest, DrawsWithTheSpritesBlendEquationAndPutsAddBack)
{
    CCProgressTimer* t = timer();
    t->setPercentage(50);
    // The equation is set on the sprite, not on the timer, and the timer has to pick it up when it
    // draws. Add must be back afterwards for whatever draws next.
    t->getSprite()->setBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    GLCallRecorder rec;
    rec.record({"BlendEquation", "DrawArrays"});
    t->visit();
    ASSERT_EQ(rec.names(), (std::vector<std::string>{"BlendEquation", "DrawArrays", "BlendEquation"}));
    EXPECT_EQ(rec.calls()[0].i(0), GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(rec.calls()[2].i(0), GL_FUNC_ADD);
}

TEST_F(ProgressTimerTest, ProgressActionsDriveTheTimer)
{
    CCProgressTimer* t = timer();
    CCProgressFromTo* fromTo = CCProgressFromTo::create(1, 20, 80);
    fromTo->startWithTarget(t);
    // update() takes the fraction of the action done, not seconds: 20 + (80 - 20) * 0.5 = 50.
    fromTo->update(0.5f);
    EXPECT_FLOAT_EQ(t->getPercentage(), 50);
    EXPECT_GT(t->getVertexDataCount(), 0);

    // a full timer starts over from 0
    t->setPercentage(100);
    CCProgressTo* to = CCProgressTo::create(1, 40);
    to->startWithTarget(t);
    to->update(0.5f);
    // Counting from 0 gives 40 * 0.5 = 20. Had the action started from the full 100, the halfway
    // value would be 70.
    EXPECT_FLOAT_EQ(t->getPercentage(), 20);
}

TEST_F(ProgressTimerTest, CornersTakeTheSpritesTextureCoordinatesEvenForRotatedFrames)
{
    for (bool rotated : {false, true}) {
        SCOPED_TRACE(testing::Message() << "rotated " << rotated);
        CCSprite* sprite = new CCSprite();
        // The frame is only a part of the 16 x 16 texture, so u = x and v = 1 - y no longer hold
        // and alphaPoints() cannot be used. The sprite's own quad gives the expected values
        // instead, with or without rotation.
        ASSERT_TRUE(sprite->initWithTexture(solidTexture(16, 16), CCRectMake(2, 4, 8, 6), rotated));
        sprite->autorelease();
        CCProgressTimer* t = CCProgressTimer::create(sprite);
        t->setType(kCCProgressTimerTypeBar);
        t->setPercentage(100);
        ASSERT_EQ(t->getVertexDataCount(), 4);
        const ccV3F_C4B_T2F_Quad& q = sprite->getQuad();
        // Listed in the order of the bar's strip. At 100 % the bar fills the sprite, so its four
        // vertices must fall on these corners.
        const ccV3F_C4B_T2F* corners[4] = {&q.tl, &q.bl, &q.tr, &q.br};
        for (int i = 0; i < 4; ++i) {
            const ccV2F_C4B_T2F& v = t->getVertexData()[i];
            EXPECT_FLOAT_EQ(v.texCoords.u, corners[i]->texCoords.u) << "corner " << i;
            EXPECT_FLOAT_EQ(v.texCoords.v, corners[i]->texCoords.v) << "corner " << i;
            EXPECT_FLOAT_EQ(v.vertices.x, corners[i]->vertices.x) << "corner " << i;
            EXPECT_FLOAT_EQ(v.vertices.y, corners[i]->vertices.y) << "corner " << i;
        }
    }
}
