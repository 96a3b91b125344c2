// Particle effect property lists, with their embedded (Base64, gzip) images,
// run for a few steps.

#include "FuzzTarget.h"
#include "cocoa/CCAutoreleasePool.h"
#include "particle_nodes/CCParticleSystemQuad.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;

// Creates a particle system from the input and steps it by hand, once directly and once from
// within a scheduler update, each time in its own autorelease pool.
STAGE2D_FUZZ_TARGET(particle)
{
    fuzz::ensureGL();
    const std::string path = fuzz::writeInput("input.plist", data, size);
    const auto make = [&path] {
        CCPoolManager::sharedPoolManager()->push();
        if (CCParticleSystemQuad* system = CCParticleSystemQuad::create(path.c_str())) {
            // Five steps of 0.05 make a quarter of a second of effect time.
            for (int i = 0; i < 5; ++i) {
                system->update(0.05f);
            }
            // The scheduler's update entry holds its target, so the system would otherwise outlive
            // the pool.
            system->unscheduleUpdate();
        }
        CCPoolManager::sharedPoolManager()->pop();
    };
    make();
    fuzz::insideSchedulerUpdate(make);
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    return 0;
}
