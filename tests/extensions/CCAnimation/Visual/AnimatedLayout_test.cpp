#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AnimationGLTestSupport.h"
#include "CCLReader/CCNodeManager.h"
#include "base_nodes/CCNodeRGBA.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "support/LogCapture.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;
using stage2d::test::RGBA;

namespace {

class AnimatedLayoutTest : public AnimationGLTest {
protected:
    void SetUp() override
    {
        AnimationGLTest::SetUp();
        scriptInstall.reset(new FakeScriptInstall(&script));
        script.classes.insert("Stage");

        // The layout and the animation are the fixtures beside this file;
        // the images and the sheet are made here.
        std::vector<std::string> paths = stage2d::CCFileUtils::sharedFileUtils()->getSearchPaths();
        paths.push_back(STAGE2D_TESTS_DIR "/extensions/CCAnimation/Visual/fixtures/");
        stage2d::CCFileUtils::sharedFileUtils()->setSearchPaths(paths);
        png("flags.png", 64, 32, { { 0, kRed }, { 32, kGreen } });
        sheet("sheet.plist", "flags.png", { "red.png", "green.png" });

        stage = CCNodeManager::SharedManager()->CreateNode("ui/stage", scene, nullptr);
        ASSERT_NE(nullptr, stage);
        scene->addChild(stage);
        // The layout elements have no sprite yet: the sprites are added here,
        // the flag made a member of the stage's script object, as a layout
        // would. A white square under the tinted node takes its colour (a
        // colour layer would not: a cascade does not recolour its vertices).
        png("white.png", 100, 100, { { 0, kWhite } });
        CCSprite* square = CCSprite::create((dir.path() + "white.png").c_str());
        ASSERT_NE(nullptr, square);
        square->setAnchorPoint(CCPoint(0, 0));
        square->setCascadeColorEnabled(true);
        member("tint")->addChild(square);
        flag = CCSprite::create((dir.path() + "flags.png").c_str());
        ASSERT_NE(nullptr, flag);
        flag->setAnchorPoint(CCPoint(0, 0));
        flag->setPosition(CCPoint(300, 400));
        stage->addChild(flag);
        script.members[{ stage, "flag" }] = { flag, "CCNode" };
    }
    void TearDown() override
    {
        AnimationGLTest::TearDown();
        CCNodeManager::SharedManager()->ClearAllCache();
        CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
        CCTextureCache::sharedTextureCache()->removeAllTextures();
        scriptInstall.reset();
    }

    CCNode* member(const char* name)
    {
        auto it = script.members.find({ stage, name });
        return it == script.members.end() ? nullptr : dynamic_cast<CCNode*>(it->second.first);
    }

    FakeScript script;
    std::unique_ptr<FakeScriptInstall> scriptInstall;
    CCNode* stage = nullptr;
    CCSprite* flag = nullptr;
};

TEST_F(AnimatedLayoutTest, NodePropertiesAtChosenFrames)
{
    CCLayerColor* box = dynamic_cast<CCLayerColor*>(member("box"));
    CCNodeRGBA* tint = dynamic_cast<CCNodeRGBA*>(member("tint"));
    CCNode* blinker = member("blinker");
    CCNode* spinner = member("spinner");
    ASSERT_TRUE(box && tint && blinker && spinner);

    ASSERT_NE(nullptr, manager->PlayTimeLine("anim/show", stage));
    struct Sample {
        double at;
        float x, opacity, red, rotation, scale;
        bool visible;
        const char* frame;
    };
    // Sampled at frames 0, 5, 10 and 15 (the last one after every key).
    const Sample samples[] = {
        { 0.0, 50, 255, 255, 0, 1, false, "red.png" },
        { 0.5, 150, 155, 127, 45, 1.5f, false, "red.png" },
        { 1.0, 250, 55, 0, 90, 2, true, "green.png" },
        { 1.5, 250, 55, 0, 90, 2, true, "green.png" },
    };
    double now = 0;
    for (const Sample& s : samples) {
        frame(s.at - now);
        now = s.at;
        SCOPED_TRACE("at " + std::to_string(s.at));
        EXPECT_FLOAT_EQ(s.x, box->getPositionX());
        EXPECT_FLOAT_EQ(50, box->getPositionY());
        EXPECT_EQ(static_cast<int>(s.opacity), box->getOpacity());
        EXPECT_EQ(static_cast<int>(s.red), tint->getColor().r);
        EXPECT_EQ(255, tint->getColor().g);
        EXPECT_EQ(static_cast<int>(s.red), tint->getColor().b);
        EXPECT_FLOAT_EQ(s.rotation, spinner->getRotation());
        EXPECT_FLOAT_EQ(s.scale, spinner->getScaleX());
        EXPECT_FLOAT_EQ(s.scale, spinner->getScaleY());
        EXPECT_EQ(s.visible, blinker->isVisible());
        EXPECT_TRUE(flag->isFrameDisplayed(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(s.frame)));
    }
    frame(1);
    EXPECT_EQ(0u, manager->GetRunningNum()) << "the line ends after two seconds";
}

TEST_F(AnimatedLayoutTest, PlayedHeadlessItDrawsTheStartAndTheEnd)
{
    ASSERT_NE(nullptr, manager->PlayTimeLine("anim/show", stage));
    draw();
    EXPECT_PIXEL_NEAR(100, 100, kRed, 3);    // the box
    EXPECT_PIXEL_NEAR(500, 150, kWhite, 3);  // the square, not tinted yet
    EXPECT_PIXEL_NEAR(80, 430, kBlack, 3);   // the blue square is hidden
    EXPECT_PIXEL_NEAR(316, 416, kRed, 3);    // the flag's first frame
    EXPECT_PIXEL_NEAR(300, 100, kBlack, 3);  // where the box goes

    frame(1.0);
    EXPECT_PIXEL_NEAR(100, 100, kBlack, 3);
    const RGBA faded = { 55, 0, 0, 212 }; // blended over black: the surface's alpha drops too
    EXPECT_PIXEL_NEAR(300, 100, faded, 3);   // moved and faded
    EXPECT_PIXEL_NEAR(500, 150, kGreen, 3);  // tinted through the cascade
    EXPECT_PIXEL_NEAR(80, 430, kBlue, 3);    // shown again
    EXPECT_PIXEL_NEAR(316, 416, kGreen, 3);  // the flag's second frame
}

} // namespace
