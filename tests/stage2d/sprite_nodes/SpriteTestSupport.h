#ifndef STAGE2D_TESTS_SPRITE_NODES_SPRITETESTSUPPORT_H
#define STAGE2D_TESTS_SPRITE_NODES_SPRITETESTSUPPORT_H

#include <gtest/gtest.h>

#include "CCDirector.h"
#include "cocoa/CCArray.h"
#include "sprite_nodes/CCSprite.h"
#include "sprite_nodes/CCSpriteBatchNode.h"
#include "sprite_nodes/CCSpriteFrame.h"
#include "sprite_nodes/CCSpriteFrameCache.h"
#include "stage2d/textures/TextureTestSupport.h"
#include "textures/CCTextureAtlas.h"

namespace stage2d {
namespace test {

// Sprite tests: the texture fixture (orthographic 640 x 960, a cleared
// surface) with the frame cache emptied before the texture cache.
class SpriteTest : public TextureTest {
protected:
    void TearDown() override
    {
        drainPool();
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        CCDirector::sharedDirector()->setContentScaleFactor(1);
        glBlendEquation(GL_FUNC_ADD);
        TextureTest::TearDown();
    }

    // A texture the pool owns, made from an image.
    static CCTexture2D* textureFrom(CCImage* image)
    {
        CCTexture2D* texture = new CCTexture2D();
        EXPECT_TRUE(texture->initWithImage(image));
        image->release();
        texture->autorelease();
        return texture;
    }

    static CCTexture2D* solidTexture(int w, int h, bool premultiplied = false)
    {
        Bytes pixels(static_cast<size_t>(w) * h * 4, 255);
        return textureFrom(new TestImage(w, h, pixels, true, premultiplied));
    }

    // 4 x 4 texels in quadrants: red top left, green top right, blue bottom
    // left, white bottom right (the image's first row is its top). Nearest
    // filtering, so each quadrant stays one colour when enlarged.
    static CCTexture2D* quadrantTexture()
    {
        Bytes pixels(4 * 4 * 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                unsigned char* p = &pixels[static_cast<size_t>(y * 4 + x) * 4];
                const bool top = y < 2;
                const bool left = x < 2;
                const unsigned char r = (top && left) || (!top && !left) ? 255 : 0;
                const unsigned char g = (top && !left) || (!top && !left) ? 255 : 0;
                const unsigned char b = !top ? 255 : 0;
                p[0] = r;
                p[1] = g;
                p[2] = b;
                p[3] = 255;
            }
        }
        CCTexture2D* texture = textureFrom(new TestImage(4, 4, pixels));
        texture->setAliasTexParameters();
        return texture;
    }

    static const RGBA kRed;
    static const RGBA kGreen;
    static const RGBA kBlue;
    static const RGBA kWhite;
    static const RGBA kBlack;
};

inline const RGBA SpriteTest::kRed = {255, 0, 0, 255};
inline const RGBA SpriteTest::kGreen = {0, 255, 0, 255};
inline const RGBA SpriteTest::kBlue = {0, 0, 255, 255};
inline const RGBA SpriteTest::kWhite = {255, 255, 255, 255};
inline const RGBA SpriteTest::kBlack = {0, 0, 0, 0};

} // namespace test
} // namespace stage2d

#endif
