// Sprite-sheet property lists (formats 0 to 3), on a texture of their own and
// with the texture the list names.

#include <vector>

#include "FuzzTarget.h"
#include "cocoa/CCAutoreleasePool.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;

// Loads the input as a sprite sheet twice in one pool, first onto a ready-made texture and then
// with the texture the list itself leads to, and empties the shared caches afterwards.
STAGE2D_FUZZ_TARGET(spritesheet)
{
    fuzz::ensureGL();
    // Made on the first input and kept for all later ones; the static pointer holds the reference
    // from new, so removing unused textures does not free it.
    static CCTexture2D* s_texture = nullptr;
    if (!s_texture) {
        std::vector<unsigned char> pixels(64 * 64 * 4, 255);
        s_texture = new CCTexture2D();
        s_texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 64, 64, CCSizeMake(64, 64));
    }
    const std::string path = fuzz::writeInput("input.plist", data, size);
    CCPoolManager::sharedPoolManager()->push();
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    cache->addSpriteFramesWithFile(path.c_str(), s_texture);
    // Clears the first load's frames, so the second does not find their names already taken.
    cache->removeSpriteFrames();
    cache->addSpriteFramesWithFile(path.c_str());
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCPoolManager::sharedPoolManager()->pop();
    CCTextureCache::sharedTextureCache()->removeUnusedTextures();
    return 0;
}
