/*
 * Pins down the ready-made particle presets. One table-driven test compares the settings of eleven
 * of them with literal values, and the others cover placement in the window, the default texture
 * shared through the texture cache, drawing in a running scene and removal once an effect is over.
 * The first three tests look at freshly created systems, while the last two hand them to a scene
 * and step the director frame by frame. A change to a preset's numbers therefore has to be made in
 * the table as well.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "particle_nodes/CCParticleExamples.h"
#include "support/DirectorTestSupport.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;
using namespace stage2d_test;

namespace {

class ParticlePresetTest : public DirectorTest {};

// One row of the table. Rows are filled by position, so adding or moving a field means changing
// all of them. In the galaxy row -80, 0, 80, 0, 90, 360 reads as radial -80 without variance,
// tangential 80 without variance, and angle 90 with variance 360.
struct Expected {
    const char* name;
    // Each preset class has its own create(). The lambdas bring them to one signature by
    // converting the result to the common base pointer.
    std::function<CCParticleSystemQuad*()> create;
    unsigned int count;
    // In seconds; -1 stands for a system that emits without end.
    float duration;
    CCPoint gravity;
    float speed, speedVar, radial, radialVar, tangential, tangentialVar, angle, angleVar;
    // The rate is mostly capacity over life: 250 / 3 for fire, 200 / 4 = 50 for smoke. The
    // explosion divides by its duration instead, 700 / 0.1 = 7000, so that it empties in one
    // burst. Snow and rain have plain rates of 10 and 20, far below capacity over life.
    float life, lifeVar, startSize, startSizeVar, rate;
    ccColor4F start, startVar, end, endVar;
    bool additive;
};

// Compares channel by channel and adds the preset and the colour to the message, since the same
// lines fail for all rows.
void expectColor(const ccColor4F& actual, const ccColor4F& expected, const char* what, const char* name)
{
    EXPECT_FLOAT_EQ(actual.r, expected.r) << name << " " << what;
    EXPECT_FLOAT_EQ(actual.g, expected.g) << name << " " << what;
    EXPECT_FLOAT_EQ(actual.b, expected.b) << name << " " << what;
    EXPECT_FLOAT_EQ(actual.a, expected.a) << name << " " << what;
}

}  // namespace

TEST_F(ParticlePresetTest, EachPresetHasItsSettings)
{
    const ccColor4F none = ccc4f(0, 0, 0, 0);
    const ccColor4F black = ccc4f(0, 0, 0, 1);
    const ccColor4F grey = ccc4f(0.5f, 0.5f, 0.5f, 1);
    const ccColor4F fire = ccc4f(0.76f, 0.25f, 0.12f, 1);
    // Varies red, green and blue but leaves alpha fixed.
    const ccColor4F halfVar = ccc4f(0.5f, 0.5f, 0.5f, 0);
    // clang-format off
    const Expected table[] = {
        {"fire", [] { return CCParticleFire::create(); }, 250, -1, ccp(0, 0), 60, 20, 0, 0, 0, 0, 90, 10,
         3, 0.25f, 54, 10, 250 / 3.0f, fire, none, black, none, true},
        {"fireworks", [] { return CCParticleFireworks::create(); }, 1500, -1, ccp(0, -90), 180, 50, 0, 0, 0, 0, 90, 20,
         3.5f, 1, 8, 2, 1500 / 3.5f, grey, ccc4f(0.5f, 0.5f, 0.5f, 0.1f), ccc4f(0.1f, 0.1f, 0.1f, 0.2f),
         ccc4f(0.1f, 0.1f, 0.1f, 0.2f), false},
        {"sun", [] { return CCParticleSun::create(); }, 350, -1, ccp(0, 0), 20, 5, 0, 0, 0, 0, 90, 360,
         1, 0.5f, 30, 10, 350, fire, none, black, none, true},
        {"galaxy", [] { return CCParticleGalaxy::create(); }, 200, -1, ccp(0, 0), 60, 10, -80, 0, 80, 0, 90, 360,
         4, 1, 37, 10, 50, ccc4f(0.12f, 0.25f, 0.76f, 1), none, black, none, true},
        {"flower", [] { return CCParticleFlower::create(); }, 250, -1, ccp(0, 0), 80, 10, -60, 0, 15, 0, 90, 360,
         4, 1, 30, 10, 62.5f, grey, ccc4f(0.5f, 0.5f, 0.5f, 0.5f), black, none, true},
        {"meteor", [] { return CCParticleMeteor::create(); }, 150, -1, ccp(-200, 200), 15, 5, 0, 0, 0, 0, 90, 360,
         2, 1, 60, 10, 75, ccc4f(0.2f, 0.4f, 0.7f, 1), ccc4f(0, 0, 0.2f, 0.1f), black, none, true},
        {"spiral", [] { return CCParticleSpiral::create(); }, 500, -1, ccp(0, 0), 150, 0, -380, 0, 45, 0, 90, 0,
         12, 0, 20, 0, 500 / 12.0f, grey, halfVar, grey, halfVar, false},
        {"explosion", [] { return CCParticleExplosion::create(); }, 700, 0.1f, ccp(0, 0), 70, 40, 0, 0, 0, 0, 90, 360,
         5, 2, 15, 10, 7000, ccc4f(0.7f, 0.1f, 0.2f, 1), halfVar, ccc4f(0.5f, 0.5f, 0.5f, 0), halfVar, false},
        {"smoke", [] { return CCParticleSmoke::create(); }, 200, -1, ccp(0, 0), 25, 10, 0, 0, 0, 0, 90, 5,
         4, 1, 60, 10, 50, ccc4f(0.8f, 0.8f, 0.8f, 1), ccc4f(0.02f, 0.02f, 0.02f, 0), black, none, false},
        {"snow", [] { return CCParticleSnow::create(); }, 700, -1, ccp(0, -1), 5, 1, 0, 1, 0, 1, -90, 5,
         45, 15, 10, 5, 10, ccc4f(1, 1, 1, 1), none, ccc4f(1, 1, 1, 0), none, false},
        {"rain", [] { return CCParticleRain::create(); }, 1000, -1, ccp(10, -10), 130, 30, 0, 1, 0, 1, -90, 5,
         4.5f, 0, 4, 2, 20, ccc4f(0.7f, 0.8f, 1, 1), none, ccc4f(0.7f, 0.8f, 1, 0.5f), none, false},
    };
    // clang-format on
    for (const Expected& e : table) {
        CCParticleSystemQuad* s = e.create();
        // Stops the whole test, as the checks below would dereference the null pointer; the rows
        // after it are then not looked at.
        ASSERT_NE(s, nullptr) << e.name;
        EXPECT_EQ(s->getTotalParticles(), e.count) << e.name;
        EXPECT_FLOAT_EQ(s->getDuration(), e.duration) << e.name;
        EXPECT_EQ(s->getEmitterMode(), kCCParticleModeGravity) << e.name;
        EXPECT_FLOAT_EQ(s->getGravity().x, e.gravity.x) << e.name;
        EXPECT_FLOAT_EQ(s->getGravity().y, e.gravity.y) << e.name;
        EXPECT_FLOAT_EQ(s->getSpeed(), e.speed) << e.name;
        EXPECT_FLOAT_EQ(s->getSpeedVar(), e.speedVar) << e.name;
        EXPECT_FLOAT_EQ(s->getRadialAccel(), e.radial) << e.name;
        EXPECT_FLOAT_EQ(s->getRadialAccelVar(), e.radialVar) << e.name;
        EXPECT_FLOAT_EQ(s->getTangentialAccel(), e.tangential) << e.name;
        EXPECT_FLOAT_EQ(s->getTangentialAccelVar(), e.tangentialVar) << e.name;
        EXPECT_FLOAT_EQ(s->getAngle(), e.angle) << e.name;
        EXPECT_FLOAT_EQ(s->getAngleVar(), e.angleVar) << e.name;
        EXPECT_FLOAT_EQ(s->getLife(), e.life) << e.name;
        EXPECT_FLOAT_EQ(s->getLifeVar(), e.lifeVar) << e.name;
        EXPECT_FLOAT_EQ(s->getStartSize(), e.startSize) << e.name;
        EXPECT_FLOAT_EQ(s->getStartSizeVar(), e.startSizeVar) << e.name;
        // The same for all presets, so it has no field in the table: particles keep the size they
        // were born with.
        EXPECT_FLOAT_EQ(s->getEndSize(), kCCParticleStartSizeEqualToEndSize) << e.name;
        EXPECT_FLOAT_EQ(s->getEmissionRate(), e.rate) << e.name;
        expectColor(s->getStartColor(), e.start, "start", e.name);
        expectColor(s->getStartColorVar(), e.startVar, "start variance", e.name);
        expectColor(s->getEndColor(), e.end, "end", e.name);
        expectColor(s->getEndColorVar(), e.endVar, "end variance", e.name);
        EXPECT_EQ(s->isBlendAdditive(), e.additive) << e.name;
        EXPECT_NE(s->getTexture(), nullptr) << e.name;
    }
}

TEST_F(ParticlePresetTest, PresetsArePlacedRelativeToTheWindow)
{
    // Sets a window with two different sides, so that mixing up width and height shows in the
    // expected positions.
    view.setDesignResolutionSize(480, 320, kResolutionExactFit);
    // The positions below make sense only for this window, so there is no point in going on
    // without it.
    ASSERT_FLOAT_EQ(director->getWinSize().width, 480);

    CCParticleFire* fire = CCParticleFire::create();
    // Half of the width of 480.
    EXPECT_FLOAT_EQ(fire->getPosition().x, 240);
    EXPECT_FLOAT_EQ(fire->getPosition().y, 60);
    EXPECT_FLOAT_EQ(fire->getPosVar().x, 40);
    EXPECT_FLOAT_EQ(fire->getPosVar().y, 20);
    EXPECT_FLOAT_EQ(fire->getEmissionRate(), 250 / 3.0f);

    CCParticleSnow* snow = CCParticleSnow::create();
    EXPECT_FLOAT_EQ(snow->getPosition().x, 240);
    // Ten points above the top edge at 320, so flakes come into view from outside.
    EXPECT_FLOAT_EQ(snow->getPosition().y, 330);
    // Half the width to either side of the middle: flakes are born anywhere from x 0 to 480, and
    // with no vertical variance all at the same height.
    EXPECT_FLOAT_EQ(snow->getPosVar().x, 240);
    EXPECT_FLOAT_EQ(snow->getPosVar().y, 0);

    CCParticleRain* rain = CCParticleRain::create();
    EXPECT_FLOAT_EQ(rain->getPosition().y, 320);
    CCParticleSmoke* smoke = CCParticleSmoke::create();
    EXPECT_FLOAT_EQ(smoke->getPosition().x, 240);
    // Smoke rises from the bottom edge, while rain above starts exactly at the top one.
    EXPECT_FLOAT_EQ(smoke->getPosition().y, 0);
    EXPECT_FLOAT_EQ(smoke->getPosVar().x, 20);
    CCParticleGalaxy* galaxy = CCParticleGalaxy::create();
    EXPECT_FLOAT_EQ(galaxy->getPosition().x, 240);
    EXPECT_FLOAT_EQ(galaxy->getPosition().y, 160);

    // another capacity emits proportionally
    CCParticleExplosion* small = CCParticleExplosion::createWithTotalParticles(70);
    // The burst of 0.1 seconds stays the same, so 70 particles need 70 / 0.1 = 700 a second where
    // the full 700 need 7000.
    EXPECT_FLOAT_EQ(small->getEmissionRate(), 700);
}

TEST_F(ParticlePresetTest, PresetsShareTheDefaultSpot)
{
    CCParticleSun* sun = CCParticleSun::create();
    CCParticleMeteor* meteor = CCParticleMeteor::create();
    ASSERT_NE(sun->getTexture(), nullptr);
    EXPECT_EQ(sun->getTexture(), meteor->getTexture());
    // The cache key is part of what is tested: presets find the decoded picture under this name
    // instead of decoding it once each.
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey("__firePngData"), sun->getTexture());

    CCTexture2D* spot = sun->getTexture();
    EXPECT_EQ(spot->getPixelsWide(), 32u);
    EXPECT_EQ(spot->getPixelsHigh(), 32u);
    // the sun's additive blend survives its texture
    EXPECT_TRUE(sun->isBlendAdditive());

    // emptying the cache makes the next preset decode it again
    sun->setTexture(nullptr);
    CCTextureCache::sharedTextureCache()->removeAllTextures();
    CCParticleFire* fire = CCParticleFire::create();
    ASSERT_NE(fire->getTexture(), nullptr);
    EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey("__firePngData"), fire->getTexture());
}

TEST_F(ParticlePresetTest, APresetRunsAndDrawsInAScene)
{
    CCScene* scene = CCScene::create();
    CCParticleSun* sun = CCParticleSun::create();
    sun->setPosition(ccp(320, 480));
    // From here to the colours, spread and movement are taken out, so that all particles lie on
    // top of each other at one known point and the pixels can be predicted.
    sun->setPosVar(ccp(0, 0));
    sun->setAngleVar(0);
    sun->setSpeed(0);
    sun->setSpeedVar(0);
    // 64 across reaches 32 to each side of the centre, which the corner check below depends on.
    sun->setStartSize(64);
    sun->setStartSizeVar(0);
    sun->setLifeVar(0);
    sun->setStartColor(ccc4f(1, 1, 1, 1));
    // With start and end colour equal, the particles do not fade towards the preset's black end
    // colour as they age.
    sun->setEndColor(ccc4f(1, 1, 1, 1));
    scene->addChild(sun);
    director->runWithScene(scene);
    // Several frames let a number of particles pile up, and additive blending then brings the
    // middle close to full white.
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    EXPECT_GT(sun->getParticleCount(), 0u);
    // a soft white spot added over black: white in the middle, black past
    // its radius
    const stage2d::test::RGBA centre = stage2d::test::readPixel(320, 480);
    EXPECT_GT(centre[0], 200);
    // Equal red and blue show that the spot is white and not tinted by the preset's own orange.
    EXPECT_EQ(centre[0], centre[2]);
    // Inside the square of the quad, but 31 * 1.41 = about 44 from the centre and so beyond the
    // radius of 32: the texture's corners must add nothing.
    EXPECT_PIXEL_NEAR(320 + 31, 480 + 31, (stage2d::test::RGBA{0, 0, 0, 255}), 3);
    EXPECT_PIXEL_NEAR(100, 100, (stage2d::test::RGBA{0, 0, 0, 255}), 3);
}

TEST_F(ParticlePresetTest, AnExplosionRemovesItselfFromARunningScene)
{
    CCScene* scene = CCScene::create();
    CCParticleExplosion* explosion = CCParticleExplosion::create();
    // Together with the emission time of 0.1 seconds this ends the effect after about 0.15
    // seconds, instead of the several seconds of the preset's own life.
    explosion->setLife(0.05f);
    explosion->setLifeVar(0);
    explosion->setAutoRemoveOnFinish(true);
    // The flag can still be read after the system has died; the explosion pointer must not be used
    // once it is set.
    auto gone = DeathWatch::attach(explosion);
    scene->addChild(explosion);
    director->runWithScene(scene);
    frame();
    frame();
    // Bounded, so a system that never goes away fails the check below instead of hanging the test.
    for (int i = 0; i < 20 && !*gone; ++i) {
        frame();
    }
    EXPECT_TRUE(*gone);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}
