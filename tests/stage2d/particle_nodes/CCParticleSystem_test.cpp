/*
 * Checks the simulation itself: birth, movement, ageing and death of particles, and how a system
 * stops, restarts and leaves its parent. Tests set the few values they need, pass chosen steps to
 * update and compare the particles with hand-worked numbers. Within a step emission comes first
 * and ageing after it, so a newborn particle lives through the whole step in which it is born.
 * Time not yet spent on births carries over to the next step, which many of the expected counts
 * depend on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ParticleTestSupport.h"

using namespace stage2d;
using namespace stage2d::test;

TEST_F(ParticleTest, GravityModeMovesByDirectionAndAccelerations)
{
    RecordingParticles* system = plainSystem();
    system->setLife(2);
    system->setSpeed(10);
    system->setAngle(0);
    system->setGravity(ccp(0, -10));
    system->setStartSize(10);
    system->setEndSize(30);
    system->setStartColor(ccc4f(0, 0, 0, 1));
    system->setEndColor(ccc4f(1, 1, 1, 0));
    system->setStartSpin(0);
    system->setEndSpin(90);

    // 1.5 s owed at one per second: one particle, which then lives 1.5 s
    system->update(1.5f);
    ASSERT_EQ(system->getParticleCount(), 1u);
    EXPECT_FLOAT_EQ(system->getEmitCounter(), 0.5f);
    ASSERT_EQ(system->seen.size(), 1u);
    const sCCParticle& p = system->seen[0];
    EXPECT_FLOAT_EQ(p.timeToLive, 0.5f);
    EXPECT_NEAR(p.modeA.dir.x, 10, 1e-4);
    // Velocity changes first and the new velocity then covers the whole step: 0 - 10 * 1.5 = -15,
    // so y = -15 * 1.5 = -22.5. Moving first would leave y at 0.
    EXPECT_NEAR(p.modeA.dir.y, -15, 1e-4);
    EXPECT_NEAR(p.pos.x, 15, 1e-4);
    EXPECT_NEAR(p.pos.y, -22.5, 1e-4);
    EXPECT_NEAR(system->positions[0].x, 15, 1e-4);
    EXPECT_NEAR(system->positions[0].y, -22.5, 1e-4);
    // size 10 -> 30, colour and spin over a life of 2 s, 1.5 s of it gone
    EXPECT_NEAR(p.size, 25, 1e-4);
    EXPECT_NEAR(p.color.r, 0.75, 1e-5);
    EXPECT_NEAR(p.color.a, 0.25, 1e-5);
    EXPECT_NEAR(p.rotation, 67.5, 1e-3);
    EXPECT_EQ(system->postSteps, 1);

    // radial along the position from the emitter, tangential across it
    RecordingParticles* accel = plainSystem();
    accel->setEmissionRate(2);
    accel->setSourcePosition(ccp(3, 4));
    accel->setRadialAccel(10);
    accel->setTangentialAccel(5);
    accel->update(1.0f);
    // At two per second the interval is 0.5 s. After 1 s the second particle is exactly due, but a
    // birth needs more than the interval to be owed, so it waits.
    ASSERT_EQ(accel->getParticleCount(), 1u);
    // From (3, 4) the outward direction is (0.6, 0.8). Radial 10 adds (6, 8) and tangential 5 adds
    // (-4, 3), together (2, 11); one second at that velocity leads to (5, 15).
    EXPECT_NEAR(accel->seen[0].modeA.dir.x, 2, 1e-4);
    EXPECT_NEAR(accel->seen[0].modeA.dir.y, 11, 1e-4);
    EXPECT_NEAR(accel->seen[0].pos.x, 5, 1e-4);
    EXPECT_NEAR(accel->seen[0].pos.y, 15, 1e-4);
}

TEST_F(ParticleTest, RadiusModeTurnsOnAShrinkingRadius)
{
    RecordingParticles* system = plainSystem();
    system->setEmitterMode(kCCParticleModeRadius);
    system->setEmissionRate(4);
    system->setLife(2);
    system->setStartRadius(10);
    system->setEndRadius(0);
    system->setRotatePerSecond(90);
    system->update(0.5f);
    ASSERT_EQ(system->getParticleCount(), 1u);
    const sCCParticle& p = system->seen[0];
    const float angle = 0.0174532924f * 90 * 0.5f;
    // The radius changes by (0 - 10) / 2 = -5 per second, so 10 becomes 7.5 after 0.5 s, while the
    // angle reaches 45 degrees. The position uses the negated cosine and sine.
    EXPECT_NEAR(p.modeB.deltaRadius, -5, 1e-5);
    EXPECT_NEAR(p.modeB.radius, 7.5, 1e-5);
    EXPECT_NEAR(p.pos.x, -cosf(angle) * 7.5f, 1e-4);
    EXPECT_NEAR(p.pos.y, -sinf(angle) * 7.5f, 1e-4);

    // an end radius of -1 keeps the start radius
    RecordingParticles* steady = plainSystem();
    steady->setEmitterMode(kCCParticleModeRadius);
    steady->setStartRadius(10);
    steady->setEndRadius(kCCParticleStartRadiusEqualToEndRadius);
    // A large spread that would show in deltaRadius if the equal-radius setting did not override
    // it.
    steady->setEndRadiusVar(50);
    steady->update(1.5f);
    ASSERT_EQ(steady->seen.size(), 1u);
    EXPECT_EQ(steady->seen[0].modeB.deltaRadius, 0);
    EXPECT_NEAR(steady->seen[0].modeB.radius, 10, 1e-5);
}

TEST_F(ParticleTest, SpreadDrawsFromRandInTheDocumentedOrder)
{
    RecordingParticles* system = plainSystem();
    system->setLife(2);
    system->setLifeVar(1);
    system->setPosVar(ccp(10, 20));
    system->setStartColor(ccc4f(0.5f, 0.5f, 0.5f, 0.5f));
    system->setStartColorVar(ccc4f(0.25f, 0, 0, 0));
    system->setStartSize(8);
    system->setStartSizeVar(4);
    system->setEndSize(-3);  // any other negative end size is raised to 0
    system->setSpeed(100);
    system->setSpeedVar(50);

    // The same seed is set twice, first to draw the expected numbers here and then for
    // addParticle. An added, dropped or moved draw in addParticle shifts the later values and
    // fails the test.
    srand(1234);
    const float rLife = nextSpread();
    const float rX = nextSpread();
    const float rY = nextSpread();
    const float rRed = nextSpread();
    // Numbers are drawn even where the variance is 0, so the unused ones must be consumed too.
    for (int i = 0; i < 7; ++i) {
        nextSpread();  // green, blue, alpha, four end colours
    }
    const float rSize = nextSpread();
    nextSpread();  // end size
    nextSpread();  // start spin
    nextSpread();  // end spin
    const float rAngle = nextSpread();
    const float rSpeed = nextSpread();

    srand(1234);
    system->addParticle();
    const sCCParticle& p = system->getParticles()[0];
    const float ttl = std::max(0.0f, 2 + 1 * rLife);
    EXPECT_FLOAT_EQ(p.timeToLive, ttl);
    EXPECT_FLOAT_EQ(p.pos.x, 10 * rX);
    EXPECT_FLOAT_EQ(p.pos.y, 20 * rY);
    EXPECT_FLOAT_EQ(p.color.r, 0.5f + 0.25f * rRed);
    const float size = 8 + 4 * rSize;
    EXPECT_FLOAT_EQ(p.size, size);
    EXPECT_FLOAT_EQ(p.deltaSize, (0 - size) / ttl);
    const float a = (0 + 0 * rAngle) * 0.0174532924f;
    EXPECT_FLOAT_EQ(p.modeA.dir.x, cosf(a) * (100 + 50 * rSpeed));
}

TEST_F(ParticleTest, EmissionFollowsTheRateUpToCapacity)
{
    RecordingParticles* system = plainSystem(5);
    system->setEmissionRate(10);
    system->update(0.35f);
    EXPECT_EQ(system->getParticleCount(), 3u);
    system->update(1.0f);
    EXPECT_EQ(system->getParticleCount(), 5u);
    EXPECT_TRUE(system->isFull());
    // The 0.05 s left from the first step plus 1 s makes 1.05 s. The two births that fill the
    // system use 0.1 s each, leaving 0.85 s.
    const float owed = system->getEmitCounter();
    EXPECT_NEAR(owed, 0.85f, 1e-4);
    // while full nothing more is owed
    system->update(3.0f);
    EXPECT_FLOAT_EQ(system->getEmitCounter(), owed);
    EXPECT_FALSE(system->addParticle());
    // the plain system has no room beyond what it allocated
    system->setTotalParticles(6);
    EXPECT_EQ(system->getTotalParticles(), 5u);
    system->setTotalParticles(4);
    EXPECT_EQ(system->getTotalParticles(), 4u);

    // a rate of 0 emits nothing and never ages the emitter
    RecordingParticles* idle = plainSystem();
    idle->setEmissionRate(0);
    idle->setDuration(1);
    idle->update(5);
    EXPECT_EQ(idle->getParticleCount(), 0u);
    EXPECT_EQ(idle->getElapsed(), 0);
    EXPECT_TRUE(idle->isActive());
}

TEST_F(ParticleTest, DeadParticlesMakeRoomAndResumeAtTheRate)
{
    RecordingParticles* system = plainSystem(3);
    system->setEmissionRate(10);
    system->setLife(0.25f);
    system->update(0.31f);  // three born, 0.31 s old each: all dead at once
    EXPECT_EQ(system->getParticleCount(), 0u);
    // the remainder owed from the filling step (0.01 s) is not a burst
    system->update(0.05f);
    EXPECT_EQ(system->getParticleCount(), 0u);
    // Now 0.01 + 0.05 + 0.05 = 0.11 s are owed, just past the interval of 0.1 s.
    system->update(0.05f);
    EXPECT_EQ(system->getParticleCount(), 1u);

    // a dead particle's slot is taken by the last live one
    RecordingParticles* mixed = plainSystem(3);
    mixed->setEmissionRate(0);
    mixed->setLife(10);
    mixed->addParticle();
    mixed->addParticle();
    mixed->addParticle();
    mixed->getParticles()[0].timeToLive = 0.5f;
    mixed->getParticles()[2].pos = ccp(42, 0);
    mixed->update(1.0f);
    ASSERT_EQ(mixed->getParticleCount(), 2u);
    EXPECT_EQ(mixed->getParticles()[0].pos.x, 42);
    // Both survivors were handled in this step, so the loop must visit slot 0 again after the move
    // instead of passing over the particle placed there.
    EXPECT_EQ(mixed->seen.size(), 2u);
}

TEST_F(ParticleTest, DurationStopsEmissionAndResetRestartsIt)
{
    RecordingParticles* system = plainSystem();
    system->setDuration(1);
    system->setEmissionRate(10);
    system->update(0.6f);
    EXPECT_TRUE(system->isActive());
    system->update(0.6f);
    EXPECT_FALSE(system->isActive());
    // 1.2 s have passed, but elapsed is held at the duration. Owed time is cleared too, so none of
    // it is left for a later restart.
    EXPECT_FLOAT_EQ(system->getElapsed(), 1);
    EXPECT_EQ(system->getEmitCounter(), 0);
    const unsigned int live = system->getParticleCount();
    EXPECT_GT(live, 0u);
    system->update(0.5f);  // stopped: live particles go on, none are born
    EXPECT_EQ(system->getParticleCount(), live);

    system->resetSystem();
    EXPECT_TRUE(system->isActive());
    EXPECT_EQ(system->getElapsed(), 0);
    system->setEmissionRate(0);
    // The particles from before the reset leave the count only in this update; a rate of 0 keeps
    // new births from hiding that.
    system->update(0.01f);
    EXPECT_EQ(system->getParticleCount(), 0u);

    // without end, only stopSystem stops it
    RecordingParticles* forever = plainSystem();
    forever->update(1000);
    EXPECT_TRUE(forever->isActive());
    forever->stopSystem();
    EXPECT_FALSE(forever->isActive());
}

TEST_F(ParticleTest, InvisibleSystemsEmitButDoNotAge)
{
    RecordingParticles* system = plainSystem();
    system->setLife(1);
    system->setVisible(false);
    system->update(1.5f);
    EXPECT_EQ(system->getParticleCount(), 1u);
    system->update(5);
    // The 0.5 s left over plus 5 s makes five more. With a life of 1 s the first would be dead by
    // now if hidden systems aged.
    EXPECT_EQ(system->getParticleCount(), 6u);
    EXPECT_TRUE(system->seen.empty());
    system->setVisible(true);
    system->setEmissionRate(0);
    system->update(2);
    EXPECT_EQ(system->getParticleCount(), 0u);
}

TEST_F(ParticleTest, AutoRemoveLeavesTheParentWhenTheLastParticleDies)
{
    CCNode* parent = track(CCNode::create());
    RecordingParticles* system = plainSystem();
    parent->addChild(system);
    system->setAutoRemoveOnFinish(true);
    system->setLife(0.5f);
    system->setDuration(0.1f);
    system->setEmissionRate(10);
    system->update(0.15f);
    // The step passes the 0.1 s duration but still emits what it owes, one particle. Emission is
    // over, yet the system stays with its parent until that particle dies.
    EXPECT_EQ(system->getParticleCount(), 1u);
    EXPECT_EQ(system->getParent(), parent);
    system->update(0.6f);
    EXPECT_EQ(system->getParticleCount(), 0u);
    EXPECT_EQ(system->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST_F(ParticleTest, PositionTypesMeasureAgainstTheirReference)
{
    CCNode* parent = track(CCNode::create());
    parent->setPosition(ccp(100, 0));
    RecordingParticles* free = plainSystem();
    RecordingParticles* relative = plainSystem();
    RecordingParticles* grouped = plainSystem();
    relative->setPositionType(kCCPositionTypeRelative);
    grouped->setPositionType(kCCPositionTypeGrouped);
    for (RecordingParticles* s : {free, relative, grouped}) {
        parent->addChild(s);
        s->setEmissionRate(0);
        // The birth must come before the moves, since offsets are measured from the place at
        // birth. In the world the node goes from 100 to 300 + 10 = 310; in its parent it goes from
        // 0 to 10.
        s->addParticle();
        s->setPosition(ccp(10, 0));
        parent->setPosition(ccp(300, 0));
        s->update(0.1f);
        parent->setPosition(ccp(100, 0));
    }
    // free: the node moved 210 in the world since the birth
    EXPECT_FLOAT_EQ(free->positions[0].x, -210);
    // relative: the node moved 10 in its parent
    EXPECT_FLOAT_EQ(relative->positions[0].x, -10);
    EXPECT_FLOAT_EQ(grouped->positions[0].x, 0);
}

TEST_F(ParticleTest, RotationFollowsDirectionAndLifeZeroStaysFinite)
{
    RecordingParticles* system = plainSystem();
    system->setRotationIsDir(true);
    system->setSpeed(10);
    system->setAngle(90);
    system->setStartSpin(45);
    system->setEndSpin(145);
    system->setLife(1);
    system->addParticle();
    // Rotation counts clockwise, so a direction of 90 degrees becomes -90 and replaces the start
    // spin of 45. The change per second still comes from the spins: (145 - 45) / 1 = 100.
    EXPECT_NEAR(system->getParticles()[0].rotation, -90, 1e-3);
    EXPECT_NEAR(system->getParticles()[0].deltaRotation, 100, 1e-3);

    // no life: the per-second changes are not divisions by zero
    RecordingParticles* still = plainSystem();
    still->setLife(0);
    still->setStartColor(ccc4f(0, 0, 0, 0));
    still->setEndColor(ccc4f(1, 1, 1, 1));
    still->setEndSize(20);
    still->setEndSpin(10);
    still->addParticle();
    const sCCParticle& p = still->getParticles()[0];
    EXPECT_EQ(p.timeToLive, 0);
    EXPECT_TRUE(std::isfinite(p.deltaColor.r));
    EXPECT_TRUE(std::isfinite(p.deltaSize));
    EXPECT_TRUE(std::isfinite(p.deltaRotation));
    still->update(0.01f);
    EXPECT_EQ(still->getParticleCount(), 0u);
}

TEST_F(ParticleTest, BlendFunctionFollowsTheTexture)
{
    RecordingParticles* system = plainSystem();
    EXPECT_FALSE(system->isBlendAdditive());
    system->setBlendAdditive(true);
    EXPECT_TRUE(system->isBlendAdditive());
    EXPECT_EQ(system->getEffectiveBlendSrc(), static_cast<GLenum>(GL_SRC_ALPHA));

    CCTexture2D* premultiplied = solidTexture(2, 2, true);
    ASSERT_TRUE(premultiplied->hasPremultipliedAlpha());
    system->setTexture(premultiplied);
    EXPECT_TRUE(system->getOpacityModifyRGB());
    EXPECT_EQ(system->getEffectiveBlendSrc(), static_cast<GLenum>(GL_ONE));
    system->setBlendAdditive(false);
    // The stored factor stays GL_SRC_ALPHA and only the effective one becomes GL_ONE: the colours
    // already carry their alpha, and multiplying by it again would darken them.
    EXPECT_EQ(system->getBlendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(system->getEffectiveBlendSrc(), static_cast<GLenum>(GL_ONE));

    // an equal function does not recompute
    system->setOpacityModifyRGB(false);
    system->setBlendFunc(system->getBlendFunc());
    // With a premultiplied texture a recompute would turn the flag back on, so its staying off
    // shows that the call changed nothing.
    EXPECT_FALSE(system->getOpacityModifyRGB());
}

TEST_F(ParticleTest, CountsPastWhatQuadsAddressAreRefused)
{
    const unsigned int limit = CCParticleSystem::kMaxParticlesFromFile;
    // Made with new, so the test owns the reference and must release it. One object serves for all
    // three calls, which also shows that a refused count leaves it fit for a valid one.
    CCParticleSystem* system = new CCParticleSystem();
    EXPECT_FALSE(system->initWithTotalParticles(limit + 1));
    EXPECT_FALSE(system->initWithTotalParticles(0xFFFFFFFFu));
    EXPECT_TRUE(system->initWithTotalParticles(limit));
    EXPECT_EQ(system->getTotalParticles(), limit);
    system->unscheduleUpdate();
    system->release();
}
