/*
 * Checks the deformable meshes that a node's picture can be captured into and drawn through. The
 * first group works on CCGrid3D and CCTiledGrid3D directly: vertex and index layout, size limits,
 * the reuse count, and the GL state around a capture. The second group puts a grid on a red layer,
 * runs a frame through the director and judges the result by read-back pixels and the draw count.
 * The expected numbers rest on the 640 x 960 window and its 1024 x 1024 capture texture. Frame
 * buffer binding, clear colour and viewport are shared GL state, so several tests set odd values
 * first to see them kept or restored.
 */
#include <gtest/gtest.h>

#include "CCDirector.h"
#include "actions/CCActionGrid.h"
#include "actions/CCActionTiledGrid.h"
#include "effects/CCGrabber.h"
#include "effects/CCGrid.h"
#include "layers_scenes_transitions_nodes/CCLayer.h"
#include "support/DirectorTestSupport.h"
#include "support/LogCapture.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using stage2d::test::RGBA;
using stage2d_test::DirectorTest;

namespace {

// A 640 x 960 window: capture textures are 1024 x 1024 with that content.
class GridTest : public DirectorTest {
};

GLint boundFramebuffer()
{
    // A query that fails writes nothing, so -1 would stay and match no frame buffer, not even the
    // default one, 0.
    GLint fbo = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    return fbo;
}

void expectClearColour(float r, float g, float b, float a)
{
    GLfloat c[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    EXPECT_NEAR(c[0], r, 1e-3);
    EXPECT_NEAR(c[1], g, 1e-3);
    EXPECT_NEAR(c[2], b, 1e-3);
    EXPECT_NEAR(c[3], a, 1e-3);
}

// Vertices are numbered column by column, at x * (rows + 1) + y. On the 2 x 1 grid, vertex (1, 0)
// is 1 * 2 + 0 = 2 and vertex (2, 1) is 2 * 2 + 1 = 5.
TEST_F(GridTest, MeshLayoutIndicesAndTextureCoordinates)
{
    CCGrid3D* one = CCGrid3D::create(CCSize(1, 1));
    ASSERT_NE(one, nullptr);
    EXPECT_FALSE(one->isActive());
    EXPECT_EQ(one->getReuseGrid(), 0);
    EXPECT_EQ(one->getTexture()->getPixelsWide(), 1024u);
    EXPECT_EQ(one->getTexture()->getPixelsHigh(), 1024u);
    EXPECT_EQ(one->getVertexCount(), 4u);
    // In a single cell 0 and 1 are the left edge from the bottom up, 2 and 3 the right edge. The
    // triangles are therefore bottom-left, bottom-right, top-left and bottom-right, top-right,
    // top-left, which share the diagonal 2-1.
    const GLushort expected[6] = {0, 2, 1, 2, 3, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(one->getIndices()[i], expected[i]) << i;
    }
    // top-right vertex: the whole window, in texture units of the POT texture
    EXPECT_FLOAT_EQ(one->vertex(CCPoint(1, 1)).x, 640);
    EXPECT_FLOAT_EQ(one->vertex(CCPoint(1, 1)).y, 960);
    EXPECT_FLOAT_EQ(one->getTexCoordinates()[3].x, 640.0f / 1024);
    EXPECT_FLOAT_EQ(one->getTexCoordinates()[3].y, 960.0f / 1024);

    CCGrid3D* two = CCGrid3D::create(CCSize(2, 1));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two->getStep().x, 320);
    EXPECT_FLOAT_EQ(two->getStep().y, 960);
    // vertex (1, 0) at index 2, vertex (2, 1) at index 5
    EXPECT_FLOAT_EQ(two->getVertices()[2].x, 320);
    EXPECT_FLOAT_EQ(two->getVertices()[2].y, 0);
    EXPECT_FLOAT_EQ(two->getVertices()[5].x, 640);
    EXPECT_FLOAT_EQ(two->getVertices()[5].y, 960);

    // flipped: the bottom row reads the top of the image
    two->setTextureFlipped(true);
    EXPECT_FLOAT_EQ(two->getTexCoordinates()[0].y, 960.0f / 1024);
    EXPECT_FLOAT_EQ(two->getTexCoordinates()[1].y, 0);

    CCTiledGrid3D* tiles = CCTiledGrid3D::create(CCSize(2, 3));
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->getTileCount(), 6u);
    // Cells are 640 / 2 = 320 wide and 960 / 3 = 320 high, so tile (1, 2) starts at (320, 640).
    ccQuad3 q = tiles->tile(CCPoint(1, 2));
    EXPECT_FLOAT_EQ(q.bl.x, 320);
    EXPECT_FLOAT_EQ(q.bl.y, 640);
    EXPECT_FLOAT_EQ(q.tr.x, 640);
    EXPECT_FLOAT_EQ(q.tr.y, 960);
    // Tiles share no vertices. Tile (1, 2) is number 1 * 3 + 2 = 5, so its four vertices are 20 to
    // 23 and its six indices start at 5 * 6 = 30.
    const GLushort tileIdx[6] = {20, 21, 22, 21, 22, 23};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tiles->getIndices()[5 * 6 + i], tileIdx[i]);
    }
}

// Indices are GLushort, so a mesh may have at most 65,536 vertices, numbered 0 to 65,535. Each
// limit is tried from both sides, and a size with less than one whole cell in either direction is
// refused too.
TEST_F(GridTest, SizesWithoutCellsOrBeyondShortIndicesAreRefused)
{
    EXPECT_EQ(CCGrid3D::create(CCSize(0, 4)), nullptr);
    EXPECT_EQ(CCGrid3D::create(CCSize(4, 0.5f)), nullptr);
    EXPECT_EQ(CCTiledGrid3D::create(CCSize(-1, 3)), nullptr);
    EXPECT_NE(CCGrid3D::create(CCSize(255, 255)), nullptr); // 65,536 vertices
    // 257 * 256 = 65,792 vertices, over the limit.
    EXPECT_EQ(CCGrid3D::create(CCSize(256, 255)), nullptr);
    // Four vertices a tile: 128 * 128 * 4 = 65,536 just fits, while 129 * 128 * 4 = 66,048 does
    // not.
    EXPECT_NE(CCTiledGrid3D::create(CCSize(128, 128)), nullptr);
    EXPECT_EQ(CCTiledGrid3D::create(CCSize(129, 128)), nullptr);
}

TEST_F(GridTest, ReuseCopiesTheCurrentShapeOncePerCount)
{
    CCGrid3D* grid = CCGrid3D::create(CCSize(2, 2));
    ASSERT_NE(grid, nullptr);
    grid->setVertex(CCPoint(1, 1), vertex3(1, 2, 3));

    // The reuse count is still 0, so the moved vertex must not reach the original shape.
    grid->reuse();
    EXPECT_FLOAT_EQ(grid->originalVertex(CCPoint(1, 1)).z, 0);

    // One call uses up one count and copies the current vertices over the originals, which later
    // effects start from.
    grid->setReuseGrid(2);
    grid->reuse();
    EXPECT_EQ(grid->getReuseGrid(), 1);
    EXPECT_FLOAT_EQ(grid->originalVertex(CCPoint(1, 1)).x, 1);
    EXPECT_FLOAT_EQ(grid->originalVertex(CCPoint(1, 1)).z, 3);

    CCTiledGrid3D* tiles = CCTiledGrid3D::create(CCSize(2, 2));
    ASSERT_NE(tiles, nullptr);
    // An all-zero tile stands out, because the right edge of column 1 is otherwise at 640. Tile
    // (1, 1) keeps that 640, so the copy has not disturbed its neighbour.
    ccQuad3 q = {};
    tiles->setTile(CCPoint(1, 0), q);
    tiles->setReuseGrid(1);
    tiles->reuse();
    EXPECT_EQ(tiles->getReuseGrid(), 0);
    EXPECT_FLOAT_EQ(tiles->originalTile(CCPoint(1, 0)).tr.x, 0);
    EXPECT_FLOAT_EQ(tiles->originalTile(CCPoint(1, 1)).tr.x, 640);

    // outside the mesh: zeros, and nothing written
    EXPECT_FLOAT_EQ(grid->vertex(CCPoint(3, 0)).x, 0);
    // By the column numbering (0, 3) would come to index 3, which is vertex (1, 0). Each
    // coordinate therefore has to be checked by itself; a check of the index alone would let this
    // through.
    grid->setVertex(CCPoint(0, 3), vertex3(9, 9, 9));
    EXPECT_FLOAT_EQ(tiles->tile(CCPoint(2, 0)).tr.x, 0);
}

TEST_F(GridTest, GrabberPutsBindingAndClearColourBack)
{
    // The caller's frame buffer is deliberately not 0, so code that merely bound the default one
    // afterwards would fail here.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);

    CCGrid3D* grid = CCGrid3D::create(CCSize(2, 2));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(fbo)) << "grab binds the caller's frame buffer again";

    CCGrabber* grabber = grid->getGrabber();
    // beforeRender and afterRender form a pair: the first saves the caller's binding and clear
    // colour, the second puts them back. In between, the capture is cleared to transparent black.
    grabber->beforeRender(grid->getTexture());
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(grabber->getFBO()));
    expectClearColour(0, 0, 0, 0);
    grabber->afterRender(grid->getTexture());
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(fbo));
    expectClearColour(0.1f, 0.2f, 0.3f, 0.4f);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glClearColor(0, 0, 0, 1);
}

TEST_F(GridTest, GridWhoseCaptureCannotBeMadeFailsItsInit)
{
    // a texture with no GL storage leaves the frame buffer incomplete
    CCTexture2D* empty = new CCTexture2D();
    stage2d::test::LogCapture logs;
    EXPECT_EQ(CCGrid3D::create(CCSize(2, 2), empty, false), nullptr);
    EXPECT_EQ(CCTiledGrid3D::create(CCSize(2, 2), empty, false), nullptr);
    // The failure path has to restore the binding as well, or later drawing would go to the
    // incomplete frame buffer.
    EXPECT_EQ(boundFramebuffer(), 0);
    EXPECT_EQ(empty->retainCount(), 1u) << "the failed grids let go of the texture";
    empty->release();
}

TEST_F(GridTest, SwitchingOffReappliesTheDirectorsProjection)
{
    CCGrid3D* grid = CCGrid3D::create(CCSize(2, 2));
    ASSERT_NE(grid, nullptr);
    // A 10 x 10 viewport serves as a marker. Switching the grid on must leave it alone; switching
    // it off sets the projection again, and with it the full window's viewport.
    glViewport(0, 0, 10, 10);
    grid->setActive(true);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 10);

    grid->setActive(false);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 640);
    EXPECT_EQ(vp[3], 960);
}

// Draws one frame of a scene holding an opaque red layer, with the layer's
// grid (if any), and answers the number of draw calls.
class GridDrawTest : public GridTest {
protected:
    // The layer covers x 100 to 300 and y 300 to 400. A null grid means the layer is drawn
    // directly.
    unsigned int drawLayer(CCGridBase* grid)
    {
        CCScene* scene = CCScene::create();
        CCLayerColor* layer = CCLayerColor::create(ccc4(255, 0, 0, 255), 200, 100);
        layer->setPosition(CCPoint(100, 300));
        scene->addChild(layer);
        layer->setGrid(grid);
        lastLayer = layer;

        glClearColor(0, 0, 0, 1);
        // Reset just before the frame, so the answer counts this frame's draws and none from an
        // earlier call.
        g_uNumberOfDraws = 0;
        if (director->getRunningScene()) {
            director->replaceScene(scene);
        } else {
            director->runWithScene(scene);
        }
        frame();
        return g_uNumberOfDraws;
    }

    // Not retained, so it is good only while the scene of the latest drawLayer call is alive.
    CCLayerColor* lastLayer = nullptr;

    // Probes lie 5 pixels inside two opposite corners and at the centre, then 5 pixels beyond the
    // left and top edges and far off. A shift or scaling of more than a few pixels is noticed,
    // while rasterising differences at the edges are not.
    void expectLayerPixels()
    {
        EXPECT_PIXEL_NEAR(105, 305, (RGBA{255, 0, 0, 255}), 3);
        EXPECT_PIXEL_NEAR(200, 350, (RGBA{255, 0, 0, 255}), 3);
        EXPECT_PIXEL_NEAR(295, 395, (RGBA{255, 0, 0, 255}), 3);
        EXPECT_PIXEL_NEAR(95, 350, (RGBA{0, 0, 0, 255}), 3);
        EXPECT_PIXEL_NEAR(200, 405, (RGBA{0, 0, 0, 255}), 3);
        EXPECT_PIXEL_NEAR(500, 800, (RGBA{0, 0, 0, 255}), 3);
    }
};

TEST_F(GridDrawTest, ActiveGridWithoutEffectLooksLikeTheNodeDrawnDirectly)
{
    EXPECT_EQ(drawLayer(nullptr), 1u);
    expectLayerPixels();

    // The cell count must not matter: an undeformed mesh puts each part of the capture back where
    // it came from.
    CCGrid3D* grid = CCGrid3D::create(CCSize(4, 6));
    ASSERT_NE(grid, nullptr);
    grid->setActive(true);
    EXPECT_EQ(drawLayer(grid), 2u) << "the layer into the capture, then the mesh";
    expectLayerPixels();
    EXPECT_EQ(boundFramebuffer(), 0);

    CCTiledGrid3D* tiles = CCTiledGrid3D::create(CCSize(5, 3));
    ASSERT_NE(tiles, nullptr);
    tiles->setActive(true);
    EXPECT_EQ(drawLayer(tiles), 2u);
    expectLayerPixels();

    // an inactive grid is not used
    CCGrid3D* idle = CCGrid3D::create(CCSize(4, 6));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(drawLayer(idle), 1u);
    expectLayerPixels();
}

TEST_F(GridDrawTest, MovedVerticesMoveThePicture)
{
    CCGrid3D* grid = CCGrid3D::create(CCSize(1, 1));
    ASSERT_NE(grid, nullptr);
    grid->setActive(true);
    // squeeze the picture into the left half of the window
    grid->setVertex(CCPoint(1, 0), vertex3(320, 0, 0));
    // Texture coordinates stay as they were, so the whole captured image shrinks with the mesh and
    // each x is halved.
    grid->setVertex(CCPoint(1, 1), vertex3(320, 960, 0));
    drawLayer(grid);
    // the layer's x span 100..300 becomes 50..150
    EXPECT_PIXEL_NEAR(100, 350, (RGBA{255, 0, 0, 255}), 3);
    EXPECT_PIXEL_NEAR(200, 350, (RGBA{0, 0, 0, 255}), 3);
}

TEST_F(GridDrawTest, EffectRunThroughTheFrameLoopMovesTheNodeUntilTheGridStops)
{
    drawLayer(nullptr);
    CCNode* layer = lastLayer;
    layer->runAction(CCSplitRows::create(0.1f, 1));
    // Four frames of 0.05 s make 0.2 s, twice the action's length, so the rows have slid right out
    // of the layer's place by the end.
    for (int i = 0; i < 4; ++i) {
        frame(0.05);
    }
    ASSERT_NE(layer->getGrid(), nullptr);
    EXPECT_TRUE(layer->getGrid()->isActive()) << "the grid outlives its action";
    EXPECT_PIXEL_NEAR(200, 350, (RGBA{0, 0, 0, 255}), 3);

    layer->runAction(CCStopGrid::create());
    frame();
    EXPECT_FALSE(layer->getGrid()->isActive());
    expectLayerPixels();
}

} // namespace
