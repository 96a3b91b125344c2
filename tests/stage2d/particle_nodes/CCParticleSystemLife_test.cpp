// Particle systems made and let go without ever being shown go with their
// last reference, frame after frame; those on the stage are updated by the
// scheduler as before, until they leave it.

#include <gtest/gtest.h>

#include "CCDirector.h"
#include "CCScheduler.h"
#include "cocoa/CCAutoreleasePool.h"
#include "stage2d/particle_nodes/ParticleTestSupport.h"

namespace stage2d {
namespace test {
namespace {

// A quad system that counts the systems of its kind alive.
class CountedParticles : public CCParticleSystemQuad {
public:
    static CountedParticles* create(unsigned int count)
    {
        CountedParticles* system = new CountedParticles();
        if (!system->initWithTotalParticles(count)) {
            system->release();
            return nullptr;
        }
        system->autorelease();
        return system;
    }
    CountedParticles() { ++alive; }
    ~CountedParticles() override { --alive; }

    static int alive;
};

int CountedParticles::alive = 0;

TEST_F(ParticleTest, SystemsNeverShownGoWithTheirLastReferenceAndThoseShownRunAsBefore)
{
    CCScheduler* scheduler = CCDirector::sharedDirector()->getScheduler();
    CCPoolManager::sharedPoolManager()->push();
    // a stage that runs
    CCNode* stage = CCNode::create();
    stage->retain();
    stage->onEnter();

    CountedParticles* shown = CountedParticles::create(500);
    ASSERT_NE(nullptr, shown);
    shown->setEmissionRate(60);
    shown->setLife(100);
    shown->setDuration(kCCParticleDurationInfinity);
    stage->addChild(shown);

    const int kFrames = 60;
    const int kEachFrame = 500;
    for (int frame = 0; frame < kFrames; ++frame) {
        CCPoolManager::sharedPoolManager()->push();
        for (int i = 0; i < kEachFrame; ++i) {
            ASSERT_NE(nullptr, CountedParticles::create(4));
        }
        CCPoolManager::sharedPoolManager()->pop();
        scheduler->update(1.0f / 60);
        ASSERT_EQ(1, CountedParticles::alive) << "frame " << frame << ": only the one on the stage is alive";
    }
    // the one on the stage emitted, a particle a frame
    EXPECT_GE(shown->getParticleCount(), static_cast<unsigned int>(kFrames - 2));

    // it leaves and comes back: paused meanwhile, running again after
    const unsigned int before = shown->getParticleCount();
    shown->retain();
    stage->removeChild(shown, false);
    scheduler->update(1.0f / 60);
    EXPECT_EQ(before, shown->getParticleCount());
    stage->addChild(shown);
    shown->release();
    scheduler->update(1.0f / 60);
    scheduler->update(1.0f / 60);
    EXPECT_GT(shown->getParticleCount(), before);

    // and goes for good with the stage's cleanup
    stage->onExit();
    stage->cleanup();
    stage->removeAllChildrenWithCleanup(true);
    stage->release();
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(0, CountedParticles::alive);
}

} // namespace
} // namespace test
} // namespace stage2d
