/*
 * Reads small layout documents and checks the motion streaks, outline sprites, screen borders and
 * Win layers made from them through their getters; nothing is drawn. Several cases read a nearly
 * bare element for its defaults and then one with attributes for the values it takes over.
 * Pictures that should load are written first, and a LogCapture tells accepted attributes from
 * those reported as unknown.
 */
#include <gtest/gtest.h>

#include <string>

#include "CCLReader/CCLEffectNodeElemParser.h"
#include "LayoutTestSupport.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::LogCapture;

namespace {

using EffectElementTest = stage2d_test::LayoutTest;

// Returns a plain bool, so a failing EXPECT_TRUE shows the expression but not the channel values;
// callers add a text with << where that is too little.
bool sameColour(const ccColor3B& a, const ccColor3B& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST_F(EffectElementTest, MotionStreakCreationParameters)
{
    writeSolidPng("trail.png", 8, 8, {255, 255, 255, 255});
    CCMotionStreak* plain = instanceAs<CCMotionStreak>("<MotionStreak/>");
    ASSERT_NE(nullptr, plain);
    // The streak reports the square of its segment length, so a default of 16 appears as 256.
    EXPECT_EQ(16.0f * 16.0f, plain->getMinSegmentSquared());
    EXPECT_TRUE(sameColour(ccc3(255, 255, 255), plain->getColor()));
    EXPECT_EQ(nullptr, plain->getTexture());

    // Begins after the plain streak, so the search for "unknown" below covers the second element
    // alone.
    LogCapture log;
    CCMotionStreak* streak = instanceAs<CCMotionStreak>(
        R"(<MotionStreak fade="2" minSeg="-1" stroke="40" color="ff0000" texture="trail.png" fastMode="false"
                         texDir="1" opacity="128" opacityCC="true" colorCC="true"><Blend src="GL_ONE"/></MotionStreak>)");
    ASSERT_NE(nullptr, streak);
    // A negative minSeg is replaced by a length taken from the stroke: 40 / 5 = 8, reported as 64.
    EXPECT_EQ(8.0f * 8.0f, streak->getMinSegmentSquared()) << "a fifth of the stroke";
    EXPECT_TRUE(sameColour(ccc3(255, 0, 0), streak->getColor())) << "the creation colour";
    EXPECT_NE(nullptr, streak->getTexture());
    EXPECT_FALSE(streak->isFastMode());
    EXPECT_EQ(1u, streak->getTextureDirection());
    EXPECT_TRUE(streak->isCascadeOpacityEnabled());
    EXPECT_TRUE(streak->isCascadeColorEnabled());
    EXPECT_FALSE(log.contains("unknown"))
        << "\"opacity\" is accepted (a streak has no opacity of its own): " << log.joined();
    EXPECT_EQ(static_cast<GLenum>(GL_ONE), streak->getBlendFunc().src);
}

TEST_F(EffectElementTest, MotionStreakParametersAreNotInherited)
{
    file("base.xml", R"(<UI><MotionStreak minSeg="4" color="00ff00" tag="6"/></UI>)");
    CCMotionStreak* streak = instanceAs<CCMotionStreak>(R"(<MotionStreak inherit="base"/>)");
    ASSERT_NE(nullptr, streak);
    EXPECT_EQ(6, streak->getTag());
    // The tag came over from the base, but minSeg and color are creation parameters and are taken
    // from the element itself. With none given there, the defaults hold: 16 * 16 rather than 4 *
    // 4, and white rather than green.
    EXPECT_EQ(16.0f * 16.0f, streak->getMinSegmentSquared());
    EXPECT_TRUE(sameColour(ccc3(255, 255, 255), streak->getColor()));
}

TEST_F(EffectElementTest, AStreakThatCannotBeMadeIsLeftOutWithItsSubtree)
{
    LogCapture log;
    // A fade of 0 makes the streak impossible. The <Node/> inside it goes too and is not moved up
    // to the parent, while the sibling with tag 2 stays and becomes child 0.
    CCNode* node = instance(R"(<UI><Node><Childs><MotionStreak fade="0"><Childs><Node/></Childs></MotionStreak>
        <Node tag="2"/></Childs></Node></UI>)");
    ASSERT_NE(nullptr, node);
    // Stops the test on a wrong count, since the next line takes child 0.
    ASSERT_EQ(1u, stage2d_test::childCount(node));
    EXPECT_EQ(2, stage2d_test::childAt(node, 0)->getTag());
    EXPECT_TRUE(log.contains("MotionStreak element cannot be made (fade 0.000000)")) << log.joined();
}

TEST_F(EffectElementTest, OutlineSprite)
{
    CCOutlineSprite* plain = instanceAs<CCOutlineSprite>(R"(<OutlineSprite outline="true"/>)");
    ASSERT_NE(nullptr, plain);
    EXPECT_TRUE(plain->IsOutline());
    EXPECT_EQ(2.0f, plain->GetOutlineWidth());
    EXPECT_TRUE(sameColour(ccc3(0, 0, 0), plain->GetOutlineColor()));

    CCOutlineSprite* sprite =
        instanceAs<CCOutlineSprite>(R"(<OutlineSprite olColor="ff0000" olWidth="3.5" color="00ff00"/>)");
    ASSERT_NE(nullptr, sprite);
    // Giving a colour and a width does not switch the outline on; that takes outline="true".
    EXPECT_FALSE(sprite->IsOutline());
    EXPECT_EQ(3.5f, sprite->GetOutlineWidth());
    EXPECT_TRUE(sameColour(ccc3(255, 0, 0), sprite->GetOutlineColor()));
    EXPECT_TRUE(sameColour(ccc3(0, 255, 0), sprite->getColor())) << "the sprite element's attributes";

    LogCapture log;
    // The outline attributes belong to <OutlineSprite>. A plain <Sprite> reports them and is still
    // made.
    ASSERT_NE(nullptr, instanceAs<CCSprite>(R"(<Sprite outline="true"/>)"));
    EXPECT_TRUE(log.contains("element <Sprite> has an unknown attribute outline")) << log.joined();
}

TEST_F(EffectElementTest, ScreenBorder)
{
    writeSolidPng("border.png", 8, 8, {255, 255, 255, 255});
    CCScreenBorder* border = instanceAs<CCScreenBorder>(R"(<ScreenBorder opacity="128" color="000000"/>)");
    ASSERT_NE(nullptr, border);
    EXPECT_EQ(128, border->getOpacity());
    EXPECT_TRUE(sameColour(ccc3(0, 0, 0), border->getColor()));
    EXPECT_EQ(nullptr, border->getTexture());

    CCScreenBorder* textured =
        instanceAs<CCScreenBorder>(R"(<ScreenBorder opacity="300" color="336699" texture="border.png"/>)");
    ASSERT_NE(nullptr, textured);
    // The value wraps and is not clamped to 255: 300 - 256 = 44.
    EXPECT_EQ(44, textured->getOpacity()) << "the low 8 bits";
    EXPECT_TRUE(sameColour(ccc3(0x33, 0x66, 0x99), textured->getColor()));
    EXPECT_NE(nullptr, textured->getTexture());

    LogCapture quiet;
    // A picture that cannot be found costs only the texture; the border is still made.
    CCScreenBorder* missing = instanceAs<CCScreenBorder>(R"(<ScreenBorder texture="none.png"/>)");
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(nullptr, missing->getTexture());
}

TEST_F(EffectElementTest, WindowLayer)
{
    CCWin* plain = instanceAs<CCWin>("<Win/>");
    ASSERT_NE(nullptr, plain);
    // A window is enabled unless the element says otherwise.
    EXPECT_TRUE(plain->isEnabled());
    CCWin* win = instanceAs<CCWin>(R"(<Win enable="false" priority="-5"/>)");
    ASSERT_NE(nullptr, win);
    EXPECT_FALSE(win->isEnabled());
    EXPECT_EQ(-5, win->getTouchPriority()) << "the layer element's attributes";
}

} // namespace
