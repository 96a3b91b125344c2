// Animation property lists (formats 1 and 2) with the sprite frames they
// name.

#include "FuzzTarget.h"
#include "cocoa/CCAutoreleasePool.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;

// Loads the input as an animation list inside an autorelease pool of its own, then purges the
// animation and frame caches so that what one input defined is not found by the next.
STAGE2D_FUZZ_TARGET(animation)
{
    fuzz::ensureGL();
    const std::string path = fuzz::writeInput("input.plist", data, size);
    CCPoolManager::sharedPoolManager()->push();
    CCAnimationCache::sharedAnimationCache()->addAnimationsWithFile(path.c_str());
    CCAnimationCache::purgeSharedAnimationCache();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCPoolManager::sharedPoolManager()->pop();
    // Runs last because frames hold their textures; only once the caches and the pool have let go
    // do those count as unused.
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    return 0;
}
