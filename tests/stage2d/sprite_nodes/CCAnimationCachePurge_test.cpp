/*
 * Checks that ending the director and running its main loop once destroys the shared animation
 * cache and the animation stored in it, with a DeathWatch flag reporting each death.
 */
#include <gtest/gtest.h>

#include <memory>

#include "sprite_nodes/CCAnimation.h"
#include "sprite_nodes/CCAnimationCache.h"
#include "support/DirectorTestSupport.h"

using namespace stage2d;
using stage2d_test::DeathWatch;

namespace {

class AnimationCachePurgeTest : public stage2d_test::DirectorTest {};

} // namespace

TEST_F(AnimationCachePurgeTest, ThePurgeTakesTheAnimationCacheAndItsAnimations)
{
    CCAnimationCache* cache = CCAnimationCache::sharedAnimationCache();
    cache->addAnimation(CCAnimation::create(), "idle");
    std::shared_ptr<bool> cacheGone = DeathWatch::attach(cache);
    std::shared_ptr<bool> animationGone = DeathWatch::attach(cache->animationByName("idle"));

    director->end();
    director->mainLoop();
    EXPECT_TRUE(*cacheGone);
    EXPECT_TRUE(*animationGone);

    // Asking for the shared cache again makes a new, empty one, which the purge below has to
    // remove.
    EXPECT_EQ(CCAnimationCache::sharedAnimationCache()->animationByName("idle"), nullptr);
    CCAnimationCache::purgeSharedAnimationCache();
}
