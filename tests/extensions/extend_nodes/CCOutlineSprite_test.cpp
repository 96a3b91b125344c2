/*
 * Checks a sprite that can draw an outline around its opaque texels: first its state without
 * drawing, then the pixels of a rendered frame. The state test follows the outline width into the
 * texel offsets and the outline switch into the choice of shader program. The drawing test builds
 * an 8 x 8 picture by hand, shows it ten times enlarged and reads back single texels. Both get
 * their textures from the fixture's helper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "extend_nodes/CCOutlineSprite.h"
#include "shaders/CCShaderCache.h"
#include "support/DirectorTestSupport.h"
#include "support/LogCapture.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using namespace stage2d::extension;
using stage2d::test::RGBA;

namespace {

class OutlineSpriteTest : public stage2d_test::DirectorTest {
protected:
    static CCTexture2D* texture(unsigned w, unsigned h, const std::vector<unsigned char>& px)
    {
        CCTexture2D* t = new CCTexture2D();
        // Reads w * h * 4 bytes, so px must hold four bytes for each texel.
        t->initWithData(px.data(), kCCTexture2DPixelFormat_RGBA8888, w, h, CCSize(w, h));
        // The pool takes over the reference from new, so callers pass the result straight on and
        // never release it.
        t->autorelease();
        return t;
    }
};

TEST_F(OutlineSpriteTest, DefaultsProgramSwitchAndTexelOffsets)
{
    CCOutlineSprite* s = CCOutlineSprite::create();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsOutline());
    EXPECT_FLOAT_EQ(s->GetOutlineWidth(), 2);
    EXPECT_EQ(s->GetOutlineColor().r, 0);

    s->setTexture(texture(64, 32, std::vector<unsigned char>(64 * 32 * 4, 255)));
    // The offsets are the outline width as a share of the texture size: 2 / 64 = 0.03125 across
    // and 2 / 32 = 0.0625 up.
    EXPECT_FLOAT_EQ(s->texelSize().width, 0.03125f);
    EXPECT_FLOAT_EQ(s->texelSize().height, 0.0625f);

    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    s->SetOutline(true);
    CCGLProgram* outline = cache->programForKey("ShaderOutline");
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(s->getShaderProgram(), outline);

    CCOutlineSprite* other = CCOutlineSprite::create();
    other->SetOutline(true);
    EXPECT_EQ(other->getShaderProgram(), outline) << "the cached program is reused";

    s->SetOutline(false);
    EXPECT_EQ(s->getShaderProgram(), cache->programForKey(kCCShader_PositionTextureColor));

    stage2d::test::LogCapture quiet;
    // Zero, negative and non-finite widths are refused and the former width of 2 stays.
    const float bad[] = { 0, -1, NAN, INFINITY };
    for (float w : bad) {
        s->SetOutlineWidth(w);
        EXPECT_FLOAT_EQ(s->GetOutlineWidth(), 2) << w;
    }
    s->SetOutlineWidth(3);
    EXPECT_FLOAT_EQ(s->GetOutlineWidth(), 3);
}

TEST_F(OutlineSpriteTest, DrawsTheOutlineAroundOpaqueTexels)
{
    // 8 x 8: an opaque white block at texels 2..3, a faint texel (alpha 0.2)
    // at (1, 1) and a blue one of alpha 0.4 at (5, 4); drawn with the straight-alpha blend.
    std::vector<unsigned char> px(8 * 8 * 4, 0);
    auto set = [&](int i, int j, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
        unsigned char* p = &px[(j * 8 + i) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    };
    for (int j = 2; j <= 3; ++j) {
        for (int i = 2; i <= 3; ++i) {
            set(i, j, 255, 255, 255, 255);
        }
    }
    set(1, 1, 0, 51, 0, 51);
    set(5, 4, 0, 0, 102, 102);

    CCOutlineSprite* s = CCOutlineSprite::create();
    CCTexture2D* tex = texture(8, 8, px);
    // With smoothing on, a sample would mix neighbouring texels and their alphas, and the exact
    // colours below would not hold.
    tex->setAliasTexParameters(); // crisp texels: each sample is one texel
    s->setTexture(tex);
    s->setTextureRect(CCRect(0, 0, 8, 8));
    s->setScale(10);
    s->setPosition(CCPoint(320, 480)); // covers x 280..360, y 440..520
    s->SetOutline(true);
    s->SetOutlineColor(ccc3(128, 0, 0));
    CCScene* scene = CCScene::create();
    scene->addChild(s);
    director->runWithScene(scene);
    frame();

    // Texel (i, j) centre on screen; data row 0 is the top of the sprite.
    auto at = [](int i, int j) { return std::make_pair(280 + 10 * i + 5, 520 - 10 * j - 5); };
    const stage2d::test::RGBA red = { 255, 0, 0, 255 };
    auto p = at(2, 2);
    EXPECT_PIXEL_NEAR(p.first, p.second, (stage2d::test::RGBA{ 255, 255, 255, 255 }), 3);
    // Two texels diagonally from the opaque one at (3, 3), so the default width of 2 just reaches
    // it.
    p = at(5, 5);
    EXPECT_PIXEL_NEAR(p.first, p.second, red, 3);
    // Alpha 0.2 is faint enough for the outline to replace the texel's own green.
    p = at(1, 1);
    EXPECT_PIXEL_NEAR(p.first, p.second, red, 3);
    // Alpha 0.4 keeps its own colour although opaque texels are in reach. Over the black
    // background, blue is 102 * 0.4 = 41 and alpha is 102 * 0.4 + 255 * 0.6 = 194.
    p = at(5, 4);
    EXPECT_PIXEL_NEAR(p.first, p.second, (stage2d::test::RGBA{ 0, 0, 41, 194 }), 3);
    // Three columns from the block, beyond the width of 2, so the background shows.
    p = at(6, 0);
    EXPECT_PIXEL_NEAR(p.first, p.second, (stage2d::test::RGBA{ 0, 0, 0, 255 }), 3);

    // A black outline looks like the background here, so the first check shows that the red is
    // gone and the second that the sprite is still drawn.
    s->SetOutlineColor(ccc3(0, 0, 0));
    frame();
    p = at(5, 5);
    EXPECT_PIXEL_NEAR(p.first, p.second, (stage2d::test::RGBA{ 0, 0, 0, 255 }), 3);
    p = at(2, 2);
    EXPECT_PIXEL_NEAR(p.first, p.second, (stage2d::test::RGBA{ 255, 255, 255, 255 }), 3);
}

} // namespace
