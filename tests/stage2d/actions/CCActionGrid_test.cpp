/*
 * Runs grid effects on a bare node and compares the vertices or tile corners they leave with
 * values worked out again here from the same formulas. The helper run() starts an action and moves
 * it straight to one time; mesh() and tiles() then look up the grid the node holds at that moment.
 * Time moves only through direct update() and step() calls. The node lasts for one test, so a
 * later effect meets the grid an earlier one left behind. Tests of random effects replay the C
 * generator from the same seed and must draw in the same order as the effect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "actions/CCActionGrid.h"
#include "actions/CCActionGrid3D.h"
#include "actions/CCActionPageTurn3D.h"
#include "actions/CCActionTiledGrid.h"
#include "base_nodes/CCNode.h"
#include "effects/CCGrid.h"
#include "support/DirectorTestSupport.h"

using namespace stage2d;
using stage2d_test::DirectorTest;

namespace {


// Effects started by hand on a node in a 640 x 960 window: a 4 x 4 grid has
// cells of 160 x 240.
class GridEffectTest : public DirectorTest {
protected:
    // The base fixture is set up before the node is made and torn down after it is released, so
    // the node lives wholly inside it. The node comes from new, so the fixture holds a reference
    // that TearDown has to give back.
    void SetUp() override
    {
        DirectorTest::SetUp();
        node = new CCNode();
        node->init();
    }

    void TearDown() override
    {
        node->release();
        DirectorTest::TearDown();
    }

    // Gives null both when the node has no grid and when its grid is of the tiled kind, so a null
    // result also tells the kinds apart. Ask again after each start instead of keeping the
    // pointer, because starting an effect may replace the grid.
    CCGrid3D* mesh() { return dynamic_cast<CCGrid3D*>(node->getGrid()); }
    CCTiledGrid3D* tiles() { return dynamic_cast<CCTiledGrid3D*>(node->getGrid()); }

    // Starts the effect on the node and moves it to t.
    void run(CCActionInterval* action, float t)
    {
        // A failed assertion returns from run() only; the calling test goes on with whatever grid
        // the node had before.
        ASSERT_NE(action, nullptr);
        action->startWithTarget(node);
        action->update(t);
    }

    CCNode* node = nullptr;
};

// ------------------------------------------------------ grid actions

TEST_F(GridEffectTest, StartingInstallsAnActiveGridOrTakesOverOneMarkedForReuse)
{
    CCWaves3D* first = CCWaves3D::create(1, CCSize(4, 4), 1, 10);
    run(first, 0.3f);
    CCGrid3D* grid = mesh();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isActive());
    EXPECT_EQ(grid->getGridSize().width, 4);

    // no reuse count: a new grid, the old one switched off
    run(CCWaves3D::create(1, CCSize(4, 4), 1, 10), 0.3f);
    ASSERT_NE(mesh(), grid);
    EXPECT_TRUE(mesh()->isActive());
    grid = mesh();

    // reuse 1, same size: the grid is kept and starts from its current shape
    CCReuseGrid::create(1)->startWithTarget(node);
    // The count is kept by the grid, not by the action, and the next start uses it up: it reads 1
    // here and 0 once the liquid effect has taken the grid over.
    EXPECT_EQ(grid->getReuseGrid(), 1);
    // The shape must be read before the next start, since taking over a grid turns its present
    // vertices into the originals that the next effect works from. The height the waves gave the
    // middle vertex should then be its original height.
    ccVertex3F shaped = grid->vertex(CCPoint(2, 2));
    CCLiquid* next = CCLiquid::create(1, CCSize(4, 4), 1, 0);
    next->startWithTarget(node);
    EXPECT_EQ(mesh(), grid);
    EXPECT_EQ(grid->getReuseGrid(), 0);
    EXPECT_FLOAT_EQ(grid->originalVertex(CCPoint(2, 2)).z, shaped.z);

    // reuse counts add up
    CCReuseGrid::create(2)->startWithTarget(node);
    CCReuseGrid::create(2)->startWithTarget(node);
    // The second action adds to the first, 2 + 2 = 4, and does not overwrite it.
    EXPECT_EQ(grid->getReuseGrid(), 4);

    // marked for reuse but of another size or kind: replaced
    run(CCWaves3D::create(1, CCSize(2, 2), 1, 10), 0.5f);
    // The grid still had a count of 4, so only the change from 4 x 4 to 2 x 2 can have caused the
    // replacement.
    ASSERT_NE(mesh(), grid);
    EXPECT_EQ(mesh()->getGridSize().width, 2);
    CCReuseGrid::create(1)->startWithTarget(node);
    run(CCWavesTiles3D::create(1, CCSize(2, 2), 1, 10), 0.5f);
    // Here the size stays 2 x 2 and the count is 1; the grid is replaced because tiles are needed
    // where a mesh was.
    ASSERT_NE(tiles(), nullptr);

    // stop switches off, the grid stays
    CCGridBase* last = node->getGrid();
    CCStopGrid::create()->startWithTarget(node);
    EXPECT_EQ(node->getGrid(), last);
    EXPECT_FALSE(last->isActive());
    // reuse on an inactive grid changes nothing
    CCReuseGrid::create(3)->startWithTarget(node);
    EXPECT_EQ(last->getReuseGrid(), 0);
}

TEST_F(GridEffectTest, StopAndReuseOnANodeWithoutGridDoNothing)
{
    CCStopGrid::create()->startWithTarget(node);
    CCReuseGrid::create(1)->startWithTarget(node);
    EXPECT_EQ(node->getGrid(), nullptr);

    // a plain grid action has no grid to install
    run(CCGridAction::create(1, CCSize(3, 3)), 0.5f);
    EXPECT_EQ(node->getGrid(), nullptr);

    // no target: nothing to edit
    CCWaves3D* waves = CCWaves3D::create(1, CCSize(3, 3), 1, 5);
    // These calls carry no expectation. The test passes when starting and updating without a
    // target simply return.
    waves->startWithTarget(nullptr);
    waves->update(0.5f);
    CCTurnOffTiles* off = CCTurnOffTiles::create(1, CCSize(3, 3));
    off->startWithTarget(nullptr);
    off->update(0.5f);
}

TEST_F(GridEffectTest, GridSizesWithoutCellsAreRefused)
{
    // One side of 0 is enough for a refusal, which shows as a null action. A cell side is the
    // window side divided by the count, so a count of 0 would divide by zero.
    EXPECT_EQ(CCGridAction::create(1, CCSize(0, 3)), nullptr);
    EXPECT_EQ(CCWaves3D::create(1, CCSize(3, 0), 1, 5), nullptr);
    EXPECT_EQ(CCShuffleTiles::create(1, CCSize(0, 0), 1), nullptr);
    EXPECT_EQ(CCSplitRows::create(1, 0), nullptr);
    EXPECT_EQ(CCSplitCols::create(1, 0), nullptr);
    EXPECT_EQ(CCShuffleTiles::create(1, CCSize(1000, 1000), 1), nullptr);
    // NAN compares false with every number, so a check of the form "less than 1" alone would let
    // it through.
    EXPECT_EQ(CCWaves3D::create(1, CCSize(NAN, 2), 1, 5), nullptr);

    // parts of cells are dropped: a 2.5 x 2 shuffle has 4 tiles
    CCShuffleTiles* partial = CCShuffleTiles::create(1, CCSize(2.5f, 2), 1);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->getGridSize().width, 2);
    partial->startWithTarget(node);
    partial->update(1);
    EXPECT_EQ(tiles()->getTileCount(), 4u);

    // too many tiles for a tiled grid: no grid, and nothing to move
    CCTurnOffTiles* big = CCTurnOffTiles::create(1, CCSize(200, 200));
    ASSERT_NE(big, nullptr);
    // The grid of the shuffle above is taken away first. Otherwise it would still be on the node,
    // and the null check below could not show that the big effect installed nothing.
    CCStopGrid::create()->startWithTarget(node);
    node->setGrid(nullptr);
    big->startWithTarget(node);
    big->update(0.5f);
    EXPECT_EQ(node->getGrid(), nullptr);
    // Built with new so that the result of the init call can be seen and tried again on the same
    // object. A flip works on the corners of a single cell, so 2 x 1 is refused and 1 x 1
    // accepted.
    CCFlipX3D* flip = new CCFlipX3D();
    EXPECT_FALSE(flip->initWithSize(CCSize(2, 1), 1));
    EXPECT_TRUE(flip->initWithSize(CCSize(1, 1), 1));
    flip->release();
    // zero duration still runs to its end
    CCWaves3D* instant = CCWaves3D::create(0, CCSize(2, 2), 1, 5);
    ASSERT_NE(instant, nullptr);
    instant->startWithTarget(node);
    // Progress is elapsed time over duration, so a duration of 0 must not end in a division by
    // zero. After two steps the action has to report that it is done.
    instant->step(0);
    instant->step(0.1f);
    EXPECT_TRUE(instant->isDone());
}

TEST_F(GridEffectTest, AmplitudeWrappersDriveTheInnerRate)
{
    CCWaves3D* waves = CCWaves3D::create(1, CCSize(2, 2), 1, 10);
    CCAccelDeccelAmplitude* ad = CCAccelDeccelAmplitude::create(waves, 1);
    ASSERT_NE(ad, nullptr);
    ad->startWithTarget(node);
    ASSERT_NE(mesh(), nullptr) << "the inner effect installs its grid";
    // Pairs of time and expected rate. The rate climbs as 2t up to the middle and falls as 2 - 2t
    // after it: at 0.75 that is 2 - 1.5 = 0.5.
    const std::pair<float, float> table[] = {{0, 0}, {0.25f, 0.5f}, {0.5f, 1}, {0.75f, 0.5f}, {1, 0}};
    for (const auto& row : table) {
        ad->update(row.first);
        EXPECT_FLOAT_EQ(waves->getAmplitudeRate(), row.second) << row.first;
    }

    // The same waves object is wrapped again, so the rate read from it is the one set by whichever
    // wrapper was updated last.
    CCDeccelAmplitude* dec = CCDeccelAmplitude::create(waves, 1);
    dec->setRate(2);
    dec->startWithTarget(node);
    dec->update(0.5f);
    // The rate is the remaining time raised to the wrapper's own rate: (1 - 0.5) to the power 2 is
    // 0.25.
    EXPECT_FLOAT_EQ(waves->getAmplitudeRate(), 0.25f);
    dec->update(1);
    EXPECT_FLOAT_EQ(waves->getAmplitudeRate(), 0);
    // This also fixes the order inside the wrapper: the rate is set before the inner effect is
    // updated. The other way round, the vertex would still use the rate 0.25 and stand at sin(2 pi
    // + 8) x 10 x 0.25, about 2.47.
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(1, 1)).z, 0) << "ends at rest";

    CCAccelAmplitude* acc = CCAccelAmplitude::create(waves, 1);
    acc->setRate(-1); // infinite at t = 0
    acc->startWithTarget(node);
    acc->update(0);
    EXPECT_FLOAT_EQ(waves->getAmplitudeRate(), 0);
    // An infinite rate would spread through the amplitude into the vertices, so the mesh is
    // checked as well as the rate.
    EXPECT_TRUE(std::isfinite(mesh()->vertex(CCPoint(1, 1)).z));

    // reached through the interval interface as well
    CCActionInterval* asInterval = waves;
    asInterval->setAmplitudeRate(0.3f);
    EXPECT_FLOAT_EQ(waves->getAmplitudeRate(), 0.3f);
    // A plain interval has no amplitude and answers 0, while the waves answer with their own value
    // through the same interface.
    EXPECT_FLOAT_EQ(CCActionInterval::create(1)->getAmplitudeRate(), 0);

    CCActionInterval* back = ad->reverse();
    ASSERT_NE(back, nullptr);
    EXPECT_NE(dynamic_cast<CCAccelDeccelAmplitude*>(back), nullptr);
    EXPECT_EQ(CCAccelAmplitude::create(nullptr, 1), nullptr);
}

// ------------------------------------------------------- 3D effects

TEST_F(GridEffectTest, WavesRippleLiquidAndTwirlFollowTheirFormulas)
{
    const float t = 0.3f;
    run(CCWaves3D::create(2, CCSize(4, 4), 3, 12), t);
    // The loops include 4 because 4 cells a side have 5 vertices a side.
    for (int i = 0; i <= 4; ++i) {
        for (int j = 0; j <= 4; ++j) {
            ccVertex3F v = mesh()->vertex(CCPoint(i, j));
            float x = i * 160.0f, y = j * 240.0f;
            EXPECT_FLOAT_EQ(v.x, x);
            // Only z moves, and it depends on x + y, so vertices on the same diagonal in points
            // share a height.
            EXPECT_NEAR(v.z, sinf(t * float(M_PI) * 3 * 2 + (x + y) * 0.01f) * 12, 1e-4) << i << "," << j;
        }
    }

    // ripple centred on vertex (2, 2) with radius 300: (2, 2) and (1, 2) are
    // inside, (0, 0) is not
    run(CCRipple3D::create(1, CCSize(4, 4), CCPoint(320, 480), 300, 2, 8), t);
    // Equal to 1.2 pi. It serves each effect below that is created with 2 waves, so changing one
    // of those counts needs a phase of its own.
    float phase = t * float(M_PI) * 2 * 2;
    EXPECT_NEAR(mesh()->vertex(CCPoint(2, 2)).z, sinf(phase + 300 * 0.1f) * 8, 1e-4);
    float d = 160;
    // At distance 160 the damping is (140 / 300) squared, about 0.218, while at the centre it is 1
    // and drops out of the line above.
    EXPECT_NEAR(mesh()->vertex(CCPoint(1, 2)).z, sinf(phase + (300 - d) * 0.1f) * 8 * powf((300 - d) / 300, 2),
                1e-4);
    // This corner is about 577 from the centre, well beyond the radius of 300.
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(0, 0)).z, 0);

    run(CCLiquid::create(1, CCSize(4, 4), 2, 20), t);
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(0, 2)).x, 0) << "the border stays";
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(4, 4)).y, 960);
    ccVertex3F inner = mesh()->vertex(CCPoint(1, 3));
    // Each coordinate is shifted by a sine of its own old value, x from 160 and y from 720, unlike
    // the waves below, where each one depends on the other.
    EXPECT_NEAR(inner.x, 160 + sinf(phase + 160 * 0.01f) * 20, 1e-3);
    EXPECT_NEAR(inner.y, 720 + sinf(phase + 720 * 0.01f) * 20, 1e-3);
    // With a single row of cells each vertex lies on the top or bottom border, so nothing may
    // move, not even the inner columns.
    run(CCLiquid::create(1, CCSize(3, 1), 2, 20), t);
    for (int i = 0; i <= 3; ++i) {
        EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(i, 1)).x, i * (640.0f / 3));
    }

    run(CCWaves::create(1, CCSize(4, 4), 2, 20, true, true), t);
    ccVertex3F w = mesh()->vertex(CCPoint(3, 1));
    // The vertex starts at (480, 240), and its x is shifted by a sine of the old y, 240.
    float wx = 480 + sinf(phase + 240 * 0.01f) * 20;
    EXPECT_NEAR(w.x, wx, 1e-3);
    EXPECT_NEAR(w.y, 240 + sinf(phase + wx * 0.01f) * 20, 1e-3) << "horizontal uses the new x";
    run(CCWaves::create(1, CCSize(4, 4), 2, 20, false, false), t);
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(3, 1)).x, 480);
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(3, 1)).y, 240);

    CCPoint c(300, 500);
    run(CCTwirl::create(1, CCSize(4, 4), c, 1, 2), t);
    ccVertex3F tw = mesh()->vertex(CCPoint(0, 1));
    // The reach is counted in cells from the middle of the grid, vertex (2, 2), and not from c:
    // vertex (0, 1) is 2 and 1 cells away, which gives about 2.24. The turn itself goes around c,
    // in points.
    float r = sqrtf(2 * 2 + 1 * 1);
    // With amplitude 2 the factor is 0.2 and the cosine is that of 1.1 pi, so the angle comes to
    // about -0.425 radians.
    float a = r * cosf(float(M_PI) / 2 + t * float(M_PI) * 1 * 2) * (0.1f * 2);
    float dx = 0 - c.x, dy = 240 - c.y;
    EXPECT_NEAR(tw.x, c.x + cosf(a) * dx + sinf(a) * dy, 1e-3);
    EXPECT_NEAR(tw.y, c.y + cosf(a) * dy - sinf(a) * dx, 1e-3);
}

TEST_F(GridEffectTest, LensBulgesOncePerCentre)
{
    CCLens3D* lens = CCLens3D::create(1, CCSize(4, 4), CCPoint(320, 480), 200);
    run(lens, 0.1f);
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(2, 2)).z, 0) << "the centre vertex has no direction";
    // The vertex is 160 from the centre with a radius of 200, so pre is 0.2. Raised to the power
    // 0.7 and scaled back this gives about 64.8, and the height is 0.7 of that, about 45.4.
    float pre = (200 - 160.0f) / 200;
    float newR = expf(logf(pre) * 0.7f) * 200;
    EXPECT_NEAR(mesh()->vertex(CCPoint(1, 2)).z, newR * 0.7f, 1e-3);
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(2, 3)).z, 0) << "240 away: outside";

    // no new pass until the centre changes
    mesh()->setVertex(CCPoint(1, 2), vertex3(160, 480, 0));
    // Setting the centre it already has must not count as a change. The vertex was flattened by
    // hand, and another pass would lift it to about 45.4 again.
    lens->setPosition(CCPoint(320, 480));
    lens->update(0.5f);
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(1, 2)).z, 0);
    // The new centre is the place of vertex (1, 2), which therefore stays flat. Vertex (2, 2) is
    // now the one 160 away and gets the bulge worked out above.
    lens->setPosition(CCPoint(160, 480));
    lens->update(0.6f);
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(1, 2)).z, 0);
    EXPECT_NEAR(mesh()->vertex(CCPoint(2, 2)).z, newR * 0.7f, 1e-3);

    CCLens3D* copy = static_cast<CCLens3D*>(lens->copy());
    lens->setLensEffect(2);
    CCLens3D* copy2 = static_cast<CCLens3D*>(lens->copy());
    // This copy was made after the original was set to 2 and still reads 0.7: a copy takes over
    // the centre but starts with the default lens effect.
    EXPECT_FLOAT_EQ(copy2->getLensEffect(), 0.7f);
    EXPECT_TRUE(copy->getPosition().equals(CCPoint(160, 480)));
    copy->release();
    copy2->release();
}

TEST_F(GridEffectTest, FlipsTurnTheirCornersAndPageTurnStaysFinite)
{
    CCFlipX3D* flip = CCFlipX3D::create(1);
    run(flip, 0);
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(0, 0)).x, 0);
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(1, 1)).x, 640);
    flip->update(0.5f);
    // The flip is at half time, so the cosine is that of pi / 4 and the shift about 187.5. The
    // left edge moves right to 187.5 and the right edge moves left to 452.5.
    float shift = 640 - 640 * cosf(float(M_PI) * 0.5f / 2);
    // The sine is 1 at half time, so the depth is 640 / 4 = 160, added on one edge and taken away
    // on the other.
    float dz = fabsf(floorf(640 * sinf(float(M_PI) * 0.5f) / 4));
    EXPECT_NEAR(mesh()->vertex(CCPoint(0, 1)).x, shift, 1e-3);
    EXPECT_NEAR(mesh()->vertex(CCPoint(0, 1)).z, dz, 1e-3);
    EXPECT_NEAR(mesh()->vertex(CCPoint(1, 0)).x, 640 - shift, 1e-3);
    EXPECT_NEAR(mesh()->vertex(CCPoint(1, 0)).z, -dz, 1e-3);

    run(CCFlipY3D::create(1), 0.5f);
    // The same sum over the height: a shift of about 281.2 and a depth of 240, now between the
    // bottom and top edges.
    float yshift = 960 - 960 * cosf(float(M_PI) * 0.5f / 2);
    float ydz = fabsf(floorf(960 * sinf(float(M_PI) * 0.5f) / 4));
    EXPECT_NEAR(mesh()->vertex(CCPoint(1, 0)).y, yshift, 1e-3);
    EXPECT_NEAR(mesh()->vertex(CCPoint(1, 0)).z, ydz, 1e-3);
    EXPECT_NEAR(mesh()->vertex(CCPoint(0, 1)).y, 960 - yshift, 1e-3);

    CCPageTurn3D* page = CCPageTurn3D::create(1, CCSize(4, 4));
    run(page, 0);
    for (int i = 0; i <= 4; ++i) {
        for (int j = 0; j <= 4; ++j) {
            ccVertex3F v = mesh()->vertex(CCPoint(i, j));
            EXPECT_NEAR(v.x, i * 160.0f, 1e-2);
            EXPECT_NEAR(v.y, j * 240.0f, 1e-2);
            // The page starts flat but lifted by half a point, so its height is not 0 even at t =
            // 0.
            EXPECT_FLOAT_EQ(v.z, 0.5f);
        }
    }
    page->update(1);
    for (int i = 0; i <= 4; ++i) {
        // For the end of the turn only finite numbers in the top row are asked for, not a certain
        // shape.
        ccVertex3F v = mesh()->vertex(CCPoint(i, 4));
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << i;
    }
}

TEST_F(GridEffectTest, ShakyDrawsFromTheSeededGenerator)
{
    srand(42);
    run(CCShaky3D::create(1, CCSize(2, 2), 3, true), 0.5f);
    srand(42);
    // The replay works only if it draws as the effect does: column by column, and x, y, z for each
    // vertex. A range of 3 gives rand() % 6 - 3, which runs from -3 to 2.
    for (int i = 0; i <= 2; ++i) {
        for (int j = 0; j <= 2; ++j) {
            float ex = i * 320.0f + (rand() % 6 - 3);
            float ey = j * 480.0f + (rand() % 6 - 3);
            float ez = static_cast<float>(rand() % 6 - 3);
            ccVertex3F v = mesh()->vertex(CCPoint(i, j));
            EXPECT_FLOAT_EQ(v.x, ex);
            EXPECT_FLOAT_EQ(v.y, ey);
            EXPECT_FLOAT_EQ(v.z, ez);
        }
    }
    // range 0 shakes nothing (and divides by nothing)
    run(CCShaky3D::create(1, CCSize(2, 2), 0, true), 0.5f);
    EXPECT_FLOAT_EQ(mesh()->vertex(CCPoint(1, 1)).x, 320);
}

// ---------------------------------------------------- tiled effects

TEST_F(GridEffectTest, ShakyAndShatteredTilesThrowCornersInDrawOrder)
{
    srand(7);
    run(CCShakyTiles3D::create(1, CCSize(2, 2), 4, false), 0.5f);
    srand(7);
    // Each tile takes eight draws, four for x and then four for y, in the order bl, br, tl, tr.
    // With z switched off no draw is spent on it; an extra one would shift the values of the
    // following tiles.
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            float x0 = i * 320.0f, y0 = j * 480.0f;
            float xs[4], ys[4];
            for (float& x : xs) x = static_cast<float>(rand() % 8 - 4);
            for (float& y : ys) y = static_cast<float>(rand() % 8 - 4);
            ccQuad3 q = tiles()->tile(CCPoint(i, j));
            EXPECT_FLOAT_EQ(q.bl.x, x0 + xs[0]);
            EXPECT_FLOAT_EQ(q.br.x, x0 + 320 + xs[1]);
            EXPECT_FLOAT_EQ(q.tl.x, x0 + xs[2]);
            EXPECT_FLOAT_EQ(q.tr.x, x0 + 320 + xs[3]);
            EXPECT_FLOAT_EQ(q.bl.y, y0 + ys[0]);
            EXPECT_FLOAT_EQ(q.tr.y, y0 + 480 + ys[3]);
            EXPECT_FLOAT_EQ(q.tr.z, 0);
        }
    }

    CCShatteredTiles3D* shatter = CCShatteredTiles3D::create(1, CCSize(3, 3), 5, true);
    run(shatter, 0.1f);
    // Kept by value, so the later update can be compared with it byte for byte. A second throw
    // would draw new offsets.
    ccQuad3 thrown = tiles()->tile(CCPoint(1, 1));
    shatter->update(0.9f);
    ccQuad3 later = tiles()->tile(CCPoint(1, 1));
    EXPECT_EQ(memcmp(&thrown, &later, sizeof(ccQuad3)), 0) << "thrown once only";
}

TEST_F(GridEffectTest, ShuffleMovesEveryTileToItsPermutedCell)
{
    CCShuffleTiles* shuffle = CCShuffleTiles::create(1, CCSize(3, 2), 5);
    run(shuffle, 0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(i, j)).bl.x, i * (640.0f / 3));
            EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(i, j)).bl.y, j * 480.0f);
        }
    }

    // the same order as shuffling 0..5 after srand(seed)
    srand(5);
    // Tiles are numbered down the columns: tile (i, j) has the index i x 2 + j, since there are 2
    // rows.
    unsigned int order[6] = {0, 1, 2, 3, 4, 5};
    // The loop runs down to 0 although the last swap changes nothing, so six values are drawn for
    // six tiles.
    for (int i = 5; i >= 0; --i) {
        unsigned int k = static_cast<unsigned int>(rand()) % static_cast<unsigned int>(i + 1);
        std::swap(order[i], order[k]);
    }

    shuffle->update(1);
    std::set<std::pair<int, int>> destinations;
    float stepX = 640.0f / 3;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            unsigned int k = order[i * 2 + j];
            // Turns an index back into a cell: 5 becomes column 2, row 1.
            int di = static_cast<int>(k / 2), dj = static_cast<int>(k % 2);
            ccQuad3 q = tiles()->tile(CCPoint(i, j));
            // The way to go is cut to whole points before it is added. One column to the right of
            // column 0 is 213.33, so the tile lands at 213. Row steps are 480 and lose nothing.
            float expectedX = i * stepX + static_cast<int>((di - i) * stepX);
            EXPECT_FLOAT_EQ(q.bl.x, expectedX) << i << "," << j;
            EXPECT_FLOAT_EQ(q.bl.y, dj * 480.0f) << i << "," << j;
            destinations.insert({di, dj});
        }
    }
    EXPECT_EQ(destinations.size(), 6u) << "every cell is someone's destination";
}

TEST_F(GridEffectTest, TurnOffRemovesTilesInOneRepeatableOrder)
{
    auto offTiles = [this]() {
        std::set<std::pair<int, int>> off;
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                ccQuad3 q = tiles()->tile(CCPoint(i, j));
                // The upper right corner is the one to test: the lower left corner of tile (0, 0)
                // is at the origin anyway, while no whole tile has its upper right corner there.
                if (q.tr.x == 0 && q.tr.y == 0) {
                    off.insert({i, j});
                }
            }
        }
        return off;
    };

    CCTurnOffTiles* turnOff = CCTurnOffTiles::create(1, CCSize(2, 2));
    run(turnOff, 0.5f);
    std::set<std::pair<int, int>> first = offTiles();
    // Half of the time switches off half of the four tiles.
    EXPECT_EQ(first.size(), 2u);

    rand(); // the generator moves on; the seed 0 resets it at the next start
    run(turnOff, 0.5f);
    EXPECT_EQ(offTiles(), first);
    turnOff->update(1);
    EXPECT_EQ(offTiles().size(), 4u);
    // Going back in time turns tiles on again, so an update settles the state of each tile and
    // does not only remove more.
    turnOff->update(0);
    EXPECT_EQ(offTiles().size(), 0u);

    // seed -1 leaves the generator alone
    srand(3);
    // The comma operators run from left to right and keep only the last value, so this is the
    // fifth number after seed 3.
    int expectedNext = (srand(3), rand(), rand(), rand(), rand(), rand());
    srand(3);
    // The cast makes -1 the largest unsigned value, which the effect takes as "do not seed". Had
    // it seeded the generator, the next number would not be the fifth after seed 3.
    run(CCTurnOffTiles::create(1, CCSize(2, 2), static_cast<unsigned int>(-1)), 0);
    EXPECT_EQ(rand(), expectedNext) << "four draws for four tiles, then the next";
}

TEST_F(GridEffectTest, FadeOutTilesShrinkByDistance)
{
    CCFadeOutTRTiles* tr = CCFadeOutTRTiles::create(1, CCSize(4, 4));
    run(tr, 0);
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(0, 0)).tr.x, 160) << "t = 0 keeps every tile";
    tr->update(0.25f);
    // s = 2: (0,0) off; i + j = 1 shrinks by (1 - 1/64); i + j >= 2 stays
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(0, 0)).tr.x, 0);
    // One half to the power 6 is 1/64. The tile shrinks towards its centre by nearly half its
    // size: its left edge goes from 160 to 238.75 and its top from 240 to 121.875.
    float dist = powf(1.0f / 2, 6);
    ccQuad3 q = tiles()->tile(CCPoint(1, 0));
    EXPECT_NEAR(q.bl.x, 160 + (1 - dist) * 80, 1e-3);
    EXPECT_NEAR(q.tr.y, 240 - (1 - dist) * 120, 1e-3);
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(1, 1)).bl.x, 160);
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(3, 3)).tr.y, 960);

    CCFadeOutBLTiles* bl = CCFadeOutBLTiles::create(1, CCSize(4, 4));
    // This fade works with the remaining time, so s is 8 x 0.25 = 2.
    run(bl, 0.75f);
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(0, 0)).tr.x, 160) << "i + j = 0 stays";
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(1, 0)).tr.x, 320) << "s = 2 over 1: fully on";
    // The far corner tile has i + j = 6, so its share is (2 / 6) to the power 6, about 0.0014, and
    // its left edge stops just short of the tile's centre at 560.
    EXPECT_NEAR(tiles()->tile(CCPoint(3, 3)).bl.x, 480 + (1 - powf(2.0f / 6, 6)) * 80, 1e-3);

    CCFadeOutUpTiles* up = CCFadeOutUpTiles::create(1, CCSize(2, 4));
    run(up, 1);
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(0, 0)).tr.y, 0) << "row 0 off";
    for (int j = 1; j < 4; ++j) {
        // At t = 1 s is 4, the number of rows, so higher rows are not shrunk to nothing: row 3
        // keeps about 0.178 of its size.
        float d = powf(j / 4.0f, 6);
        ccQuad3 row = tiles()->tile(CCPoint(1, j));
        EXPECT_NEAR(row.bl.y, j * 240 + (1 - d) * 120, 1e-3) << j;
        EXPECT_FLOAT_EQ(row.bl.x, 320) << "only vertical";
    }

    CCFadeOutDownTiles* down = CCFadeOutDownTiles::create(1, CCSize(2, 4));
    run(down, 0.5f);
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(0, 0)).tr.y, 240) << "row 0 stays";
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(0, 1)).tr.y, 480) << "2 over 1: on";
    // At half time s is 4 x 0.5 = 2. Row 3 keeps (2 / 3) to the power 6, about 0.088, and its top
    // edge comes down by about 109.5.
    EXPECT_NEAR(tiles()->tile(CCPoint(0, 3)).tl.y, 960 - (1 - powf(2.0f / 3, 6)) * 120, 1e-3);
}

TEST_F(GridEffectTest, WavesJumpsAndSplitsMoveWholeTiles)
{
    const float t = 0.2f;
    run(CCWavesTiles3D::create(1, CCSize(2, 2), 2, 10), t);
    ccQuad3 w = tiles()->tile(CCPoint(1, 1));
    // The height is taken once per tile, from its lower left corner at (320, 480), and given to
    // all its corners, so a tile stays flat where a mesh would bend.
    float z = sinf(t * float(M_PI) * 2 * 2 + (480 + 320) * 0.01f) * 10;
    EXPECT_NEAR(w.bl.z, z, 1e-4);
    EXPECT_NEAR(w.tr.z, z, 1e-4);

    run(CCJumpTiles3D::create(1, CCSize(2, 2), 3, 10), t);
    float z1 = sinf(float(M_PI) * t * 3 * 2) * 10;
    // Adding 1 inside the sine is half a turn, so z2 is the opposite of z1: about 5.88 against
    // -5.88. Tiles with an even i + j take z1, the others z2, like a chessboard.
    float z2 = sinf(float(M_PI) * (t * 3 * 2 + 1)) * 10;
    EXPECT_NEAR(tiles()->tile(CCPoint(0, 0)).tl.z, z1, 1e-4);
    EXPECT_NEAR(tiles()->tile(CCPoint(1, 1)).br.z, z1, 1e-4);
    EXPECT_NEAR(tiles()->tile(CCPoint(0, 1)).bl.z, z2, 1e-4);

    run(CCSplitRows::create(1, 3), 1);
    // Even rows leave to the left and odd rows to the right, by the full width of 640 at the end.
    // The right edge of row 2 then touches 0.
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(0, 0)).bl.x, -640);
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(0, 1)).bl.x, 640);
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(0, 2)).tr.x, 0);
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(0, 1)).bl.y, 320);

    run(CCSplitCols::create(1, 2), 0.5f);
    // Even columns sink and odd ones rise; half of the 960 height is 480.
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(0, 0)).bl.y, -480);
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(1, 0)).tr.y, 960 + 480);
}

TEST_F(GridEffectTest, CopiesKeepTheirParametersAndReverseRunsBackwards)
{
    CCJumpTiles3D* jump = CCJumpTiles3D::create(2, CCSize(3, 2), 4, 7);
    jump->setAmplitudeRate(0.5f);
    CCJumpTiles3D* copy = static_cast<CCJumpTiles3D*>(jump->copy());
    EXPECT_FLOAT_EQ(copy->getDuration(), 2);
    EXPECT_FLOAT_EQ(copy->getAmplitude(), 7);
    // The original was set to 0.5 before it was copied, but the rate is a running value and the
    // copy starts at 1.
    EXPECT_FLOAT_EQ(copy->getAmplitudeRate(), 1);
    EXPECT_EQ(copy->getGridSize().width, 3);
    copy->release();

    CCSplitRows* rows = static_cast<CCSplitRows*>(CCSplitRows::create(1, 3)->copy());
    rows->startWithTarget(node);
    rows->update(1);
    // The same final place as for a split that was never copied, which shows that the three rows
    // reached the copy.
    EXPECT_FLOAT_EQ(tiles()->tile(CCPoint(0, 2)).tr.x, 0);
    rows->release();

    CCActionInterval* back = CCWaves3D::create(1, CCSize(2, 2), 1, 10)->reverse();
    ASSERT_NE(back, nullptr);
    back->startWithTarget(node);
    back->update(1);
    EXPECT_NEAR(mesh()->vertex(CCPoint(1, 1)).z, sinf((320 + 480) * 0.01f) * 10, 1e-4) << "t = 1 shows t = 0";
}

} // namespace
