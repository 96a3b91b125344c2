#include <gtest/gtest.h>

#include "label_nodes/CCLabelAtlas.h"
#include "support/DirectorTestSupport.h"
#include "textures/CCTexture2D.h"
#include "textures/CCTextureCache.h"

using namespace stage2d;
using namespace stage2d::test;
using stage2d_test::ColourQuad;
using stage2d_test::DeathWatch;
using stage2d_test::DirectorTest;

TEST_F(DirectorTest, StatisticsLabelsAreBuiltForTheViewFromTheBuiltInImage)
{
    CCLabelAtlas* fps = director->getFPSLabel();
    CCLabelAtlas* spf = director->getSPFLabel();
    CCLabelAtlas* draws = director->getDrawsLabel();
    ASSERT_NE(fps, nullptr);
    ASSERT_NE(spf, nullptr);
    ASSERT_NE(draws, nullptr);
    EXPECT_STREQ(fps->getString(), "00.0");
    EXPECT_STREQ(spf->getString(), "0.000");
    EXPECT_STREQ(draws->getString(), "000");

    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->textureForKey("cc_fps_images");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(fps->getTexture(), texture);
    EXPECT_EQ(texture->getPixelsWide(), 256u);
    EXPECT_EQ(texture->getPixelsHigh(), 32u);
    EXPECT_EQ(texture->getPixelFormat(), kCCTexture2DPixelFormat_RGBA4444);
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888) << "restored";
    EXPECT_EQ(fps->getItemsPerRow(), 21u);
    EXPECT_EQ(fps->getMapStartChar(), static_cast<unsigned int>('.'));

    // Scaled by the design height over 320 and stacked from the bottom, a
    // line every 24 rows of the image.
    EXPECT_FLOAT_EQ(fps->getScale(), 3);
    EXPECT_TRUE(fps->getPosition().equals(ccp(0, 0)));
    EXPECT_TRUE(spf->getPosition().equals(ccp(0, 72)));
    EXPECT_TRUE(draws->getPosition().equals(ccp(0, 144)));

    // A new scale factor builds new labels; the old ones go.
    auto oldGone = DeathWatch::attach(fps);
    director->setContentScaleFactor(2);
    EXPECT_TRUE(*oldGone);
    ASSERT_NE(director->getFPSLabel(), nullptr);
    EXPECT_NE(director->getFPSLabel()->getTexture(), nullptr);
    director->setContentScaleFactor(1);
}

// Labels nobody shows cost nothing: the image is decoded and uploaded when
// the statistics are first shown, with the scale and place of the view as
// last set.
TEST_F(DirectorTest, StatisticsLabelsAreMadeWhenFirstShown)
{
    CCTextureCache* cache = CCTextureCache::sharedTextureCache();
    director->runWithScene(CCScene::create());
    frame(0.1);
    EXPECT_EQ(cache->textureForKey("cc_fps_images"), nullptr) << "hidden statistics build nothing";

    view.setDesignResolutionSize(320, 480, kResolutionShowAll);
    director->setDisplayStats(true);
    frame(0.1);
    CCTexture2D* texture = cache->textureForKey("cc_fps_images");
    ASSERT_NE(texture, nullptr);
    CCLabelAtlas* spf = director->getSPFLabel();
    ASSERT_NE(spf, nullptr);
    EXPECT_EQ(spf->getTexture(), texture);
    EXPECT_FLOAT_EQ(spf->getScale(), 1.5f);
    EXPECT_TRUE(spf->getPosition().equals(ccp(0, 36)));
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888) << "restored";
}

TEST_F(DirectorTest, StatisticsRefreshEveryHalfSecondAndShowOnScreen)
{
    CCScene* scene = CCScene::create();
    ColourQuad* quad = ColourQuad::create(ccc4f(0, 0, 1, 1), CCSizeMake(50, 50));
    quad->setPosition(ccp(300, 300));
    scene->addChild(quad);
    director->runWithScene(scene);
    director->setDisplayStats(true);

    for (int i = 0; i < 5; ++i) {
        frame(0.1);
    }
    EXPECT_STREQ(director->getFPSLabel()->getString(), "00.0") << "half a second has not passed";
    frame(0.1);
    EXPECT_STREQ(director->getFPSLabel()->getString(), "10.0") << "6 frames in 0.6 s";
    EXPECT_STREQ(director->getDrawsLabel()->getString(), "   1") << "the scene's one draw call";
    EXPECT_EQ(g_uNumberOfDraws, 0u) << "reset every frame";

    // The FPS label's first character ("1") at the bottom left, scaled by 3:
    // its right-hand strokes are lit, its left-hand side is not.
    EXPECT_PIXEL_NEAR(27, 58, (RGBA{255, 255, 255, 255}), 8);
    EXPECT_PIXEL_NEAR(9, 58, (RGBA{0, 0, 0, 255}), 8);
    EXPECT_PIXEL_NEAR(325, 325, (RGBA{0, 0, 255, 255}), 3);

    director->setDisplayStats(false);
    for (int i = 0; i < 10; ++i) {
        frame(0.1);
    }
    EXPECT_STREQ(director->getFPSLabel()->getString(), "10.0") << "hidden statistics do not refresh";
}

// The three lines stand one above the other at the design size: three bands
// of lit rows, each as tall as a figure, with dark rows between them.
TEST_F(DirectorTest, StatisticsLinesStandOneAboveTheOther)
{
    director->runWithScene(CCScene::create());
    director->setDisplayStats(true);
    for (int i = 0; i < 6; ++i) {
        frame(0.1);
    }
    const int width = 200, height = 260;
    std::vector<unsigned char> pixels(width * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    struct Band {
        int bottom, top; // rows, top exclusive
    };
    std::vector<Band> bands;
    for (int y = 0; y < height; ++y) {
        bool lit = false;
        for (int x = 0; x < width && !lit; ++x) {
            lit = pixels[(y * width + x) * 4 + 1] > 128;
        }
        if (lit && (bands.empty() || bands.back().top != y)) {
            bands.push_back({ y, y + 1 });
        } else if (lit) {
            bands.back().top = y + 1;
        }
    }
    ASSERT_EQ(bands.size(), 3u);
    for (size_t i = 0; i < bands.size(); ++i) {
        // a figure is 19 rows of the image, scaled by 3
        EXPECT_NEAR(bands[i].top - bands[i].bottom, 57, 2) << "line " << i;
        EXPECT_NEAR(bands[i].bottom, 15 + 72 * static_cast<int>(i), 2) << "line " << i;
        if (i > 0) {
            EXPECT_GE(bands[i].bottom - bands[i - 1].top, 12) << "gap below line " << i;
        }
    }
}
