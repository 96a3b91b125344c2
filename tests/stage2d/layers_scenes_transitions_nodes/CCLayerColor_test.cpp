/*
 * Checks solid-colour and gradient layers from two sides: the vertex and colour arrays a layer
 * computes for itself, and the pixels that come out when it is drawn. The fixture maps one layer
 * unit to one surface pixel, so a position given to a layer can be sampled directly. Setters are
 * expected to rebuild the arrays at once, which is why the array checks need no draw, while a
 * pixel check needs a visit() before it. Expected values are worked out by hand from the blend
 * equation or the gradient formula.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../shaders/ShaderTestSupport.h"
#include "CCDirector.h"
#include "CCScheduler.h"
#include "actions/CCActionManager.h"
#include "cocoa/CCAutoreleasePool.h"
#include "kmath/kmath.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"

using namespace stage2d;
using stage2d::test::RGBA;

namespace {

// Draws layers straight into the shared 640 x 960 surface with a 2D
// projection of that size; the surface starts opaque black.
class LayerDrawTest : public stage2d::test::ShaderTest {
protected:
    // Leaves a cleared surface, a pixel-sized projection and an identity modelview matrix, so
    // visit() starts without any inherited transform.
    void SetUp() override
    {
        ShaderTest::SetUp();
        director = CCDirector::sharedDirector();

        glViewport(0, 0, 640, 960);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);

        kmGLMatrixMode(KM_GL_PROJECTION);
        kmGLLoadIdentity();
        kmMat4 ortho;
        // Left 0, right 640, bottom 0, top 960: y grows upwards from the bottom row, as
        // glReadPixels counts it. The depth range puts z = 0 in its middle, so flat layers are not
        // clipped.
        kmMat4OrthographicProjection(&ortho, 0, 640, 0, 960, -1024, 1024);
        kmGLMultMatrix(&ortho);
        // The modelview stack has to be the current one when a test draws; otherwise node
        // transforms would be multiplied into the projection.
        kmGLMatrixMode(KM_GL_MODELVIEW);
        kmGLLoadIdentity();
    }

    // Timers and actions go first, while the director pointer is still good. The matrix stacks are
    // freed last, after the base fixture has finished its own clean-up.
    void TearDown() override
    {
        director->getScheduler()->unscheduleAll();
        director->getActionManager()->removeAllActions();
        // the director goes with the shader test
        ShaderTest::TearDown();
        kmGLFreeAll();
    }

    // The tolerance is far below one byte step (1 / 255 is about 0.0039), so a colour off by one
    // fails while float rounding passes.
    static void expectColor(const ccColor4F& c, float r, float g, float b, float a)
    {
        EXPECT_NEAR(c.r, r, 1e-4);
        EXPECT_NEAR(c.g, g, 1e-4);
        EXPECT_NEAR(c.b, b, 1e-4);
        EXPECT_NEAR(c.a, a, 1e-4);
    }

    CCDirector* director = nullptr;
};

TEST_F(LayerDrawTest, ColourLayerKeepsItsColourPerVertexAndFollowsItsSize)
{
    CCLayerColor* layer = CCLayerColor::create(ccc4(255, 0, 0, 128), 200, 100);
    ASSERT_NE(layer, nullptr);
    // Opacity 128 gives 128 / 255 = 0.50196 in alpha alone. Red stays at 1, not scaled by alpha,
    // which is what the GL_SRC_ALPHA blend below expects.
    for (int k = 0; k < 4; ++k) {
        expectColor(layer->getSquareColors()[k], 1, 0, 0, 0.50196f);
    }
    EXPECT_EQ(layer->getBlendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(layer->getBlendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));

    // The pointer is fetched once and read again after each resize, so it has to point at the
    // layer's live array and not at a copy.
    const ccVertex2F* v = layer->getSquareVertices();
    EXPECT_EQ(v[1].x, 200);
    EXPECT_EQ(v[2].y, 100);
    EXPECT_EQ(v[3].x, 200);
    EXPECT_EQ(v[3].y, 100);
    layer->changeWidth(50);
    EXPECT_EQ(v[1].x, 50);
    EXPECT_EQ(v[3].y, 100);
    layer->changeHeight(70);
    EXPECT_EQ(layer->getContentSize().height, 70);
    EXPECT_EQ(v[2].y, 70);

    // 51 / 255 is 0.2. The colour and the opacity are set apart, and the vertex must show both.
    layer->setColor(ccc3(0, 51, 255));
    layer->setOpacity(255);
    expectColor(layer->getSquareColors()[2], 0, 0.2f, 1, 1);
    EXPECT_FALSE(layer->isOpacityModifyRGB());

    // the plain constructor's blend until initialised
    CCLayerColor* bare = new CCLayerColor();
    EXPECT_EQ(bare->getBlendFunc().src, static_cast<GLenum>(GL_ONE));
    bare->release();
}

TEST_F(LayerDrawTest, ColourLayerDrawsItsRectangleBlended)
{
    CCLayerColor* layer = CCLayerColor::create(ccc4(255, 0, 0, 128), 200, 100);
    layer->setPosition(CCPoint(100, 300));
    // Blended with alpha 128 / 255 over opaque black, red becomes 255 * 0.502 = 128, and alpha
    // becomes 128 * 0.502 + 255 * 0.498 = 191.
    layer->visit();

    // half red over black, inside; untouched black outside
    EXPECT_PIXEL_NEAR(150, 350, (RGBA{ 128, 0, 0, 191 }), 3);
    // The rectangle spans x 100 to 300 and y 300 to 400, so this point sits just inside its top
    // right corner. The next two lie 10 pixels to the left of it and 10 above it.
    EXPECT_PIXEL_NEAR(295, 395, (RGBA{ 128, 0, 0, 191 }), 3);
    EXPECT_PIXEL_NEAR(90, 350, (RGBA{ 0, 0, 0, 255 }), 0);
    EXPECT_PIXEL_NEAR(150, 410, (RGBA{ 0, 0, 0, 255 }), 0);

    CCLayerColor* opaque = CCLayerColor::create(ccc4(10, 200, 30, 255), 640, 960);
    opaque->visit();
    EXPECT_PIXEL_NEAR(320, 480, (RGBA{ 10, 200, 30, 255 }), 2);
}

TEST_F(LayerDrawTest, GradientRunsFromStartAtTheTopToEndAtTheBottom)
{
    CCLayerGradient* g = CCLayerGradient::create(ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 255));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isCompressedInterpolation());
    // The default vector points down, so the start colour belongs to the top edge.
    EXPECT_EQ(g->getVector().y, -1);
    // vertices (0,0), (w,0) at the bottom; (0,h), (w,h) at the top
    expectColor(g->getSquareColors()[0], 0, 0, 1, 1);
    expectColor(g->getSquareColors()[1], 0, 0, 1, 1);
    expectColor(g->getSquareColors()[2], 1, 0, 0, 1);
    expectColor(g->getSquareColors()[3], 1, 0, 0, 1);

    g->changeWidthAndHeight(640, 960);
    g->visit();
    // Row 955 has its centre at 955.5 / 960 = 0.995 of the height, so about 254 of red and 1 of
    // blue are left there; the tolerance of 3 covers rounding.
    EXPECT_PIXEL_NEAR(320, 955, (RGBA{ 253, 0, 2, 255 }), 3);
    EXPECT_PIXEL_NEAR(320, 480, (RGBA{ 128, 0, 127, 255 }), 3);
    EXPECT_PIXEL_NEAR(320, 4, (RGBA{ 1, 0, 254, 255 }), 3);
}

TEST_F(LayerDrawTest, CompressedInterpolationReachesBothColoursAlongAnyVector)
{
    // along x: compressed, the left edge is all start and the right all end
    CCLayerGradient* g =
        CCLayerGradient::create(ccc4(255, 255, 255, 255), ccc4(0, 0, 0, 255), CCPoint(1, 0));
    g->changeWidthAndHeight(640, 960);
    expectColor(g->getSquareColors()[0], 1, 1, 1, 1);
    expectColor(g->getSquareColors()[1], 0, 0, 0, 1);
    g->visit();
    EXPECT_PIXEL_NEAR(2, 480, (RGBA{ 254, 254, 254, 255 }), 3);
    EXPECT_PIXEL_NEAR(638, 480, (RGBA{ 1, 1, 1, 255 }), 3);

    // uncompressed, the corners stop short: t = (sqrt2 +- 1) / (2 sqrt2)
    g->setCompressedInterpolation(false);
    // t is about 0.854, so the left corners are 85% start colour and the right ones 15%.
    // Compression stretches the vector until those shares become 1 and 0.
    const float t = (std::sqrt(2.0f) + 1) / (2 * std::sqrt(2.0f));
    expectColor(g->getSquareColors()[0], t, t, t, 1);
    expectColor(g->getSquareColors()[1], 1 - t, 1 - t, 1 - t, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    g->visit();
    // 255 * 0.854 rounds to 218, the grey expected at the left edge.
    int lo = static_cast<int>(std::lround(255 * t));
    EXPECT_PIXEL_NEAR(0, 480, (RGBA{ lo, lo, lo, 255 }), 3);

    // a diagonal reaches the full colours at opposite corners either way
    g->setVector(CCPoint(1, 1));
    // Compression is still off. Both components of the unit vector are 0.707 and add up to sqrt2,
    // so the share is 2 sqrt2 / (2 sqrt2) = 1; at corner 1 they cancel out and leave one half.
    expectColor(g->getSquareColors()[0], 1, 1, 1, 1);
    expectColor(g->getSquareColors()[3], 0, 0, 0, 1);
    expectColor(g->getSquareColors()[1], 0.5f, 0.5f, 0.5f, 1);

    // a zero vector keeps the plain colour of the layer
    g->setVector(CCPoint(0, 0));
    // This corner was mid grey a moment ago, so white shows that the old gradient is cleared, not
    // kept.
    expectColor(g->getSquareColors()[1], 1, 1, 1, 1);
}

TEST_F(LayerDrawTest, GradientOpacitiesScaleWithTheLayersOpacity)
{
    CCLayerGradient* g = CCLayerGradient::create(ccc4(255, 0, 0, 255), ccc4(0, 255, 0, 51));
    EXPECT_EQ(g->getStartOpacity(), 255);
    EXPECT_EQ(g->getEndOpacity(), 51);
    expectColor(g->getSquareColors()[0], 0, 1, 0, 0.2f);
    expectColor(g->getSquareColors()[2], 1, 0, 0, 1);

    // The layer's opacity multiplies both ends: 51 * 127 / 255 = 25.4, kept as a fraction. Cutting
    // it to 25 would be off by 0.0016 and fail the tolerance.
    g->setOpacity(127);
    expectColor(g->getSquareColors()[2], 1, 0, 0, 127 / 255.0f);
    expectColor(g->getSquareColors()[0], 0, 1, 0, 51 * (127 / 255.0f) / 255.0f);

    // Colours and opacities are separate settings, so the opacities go back to 255 by their own
    // setters before full alpha is expected.
    g->setStartColor(ccc3(0, 0, 255));
    EXPECT_EQ(g->getStartColor().b, 255);
    g->setEndColor(ccc3(255, 255, 255));
    g->setStartOpacity(255);
    g->setEndOpacity(255);
    g->setOpacity(255);
    expectColor(g->getSquareColors()[3], 0, 0, 1, 1);
    expectColor(g->getSquareColors()[1], 1, 1, 1, 1);

    CCLayerGradient* plain = CCLayerGradient::create();
    expectColor(plain->getSquareColors()[0], 0, 0, 0, 1);
}

} // namespace
