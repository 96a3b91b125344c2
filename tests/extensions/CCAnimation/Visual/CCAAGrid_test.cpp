#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "AnimationGLTestSupport.h"
#include "CCAnimation/Affecter/CCAAGrid.h"
#include "effects/CCGrid.h"
#include "support/HostileDocuments.h"
#include "support/LogCapture.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {

class GridAffecterTest : public AnimationGLTest {
protected:
    void SetUp() override
    {
        AnimationGLTest::SetUp();
        quad = ColourQuad::create(ccc4f(1, 0, 0, 1), CCSize(640, 960));
        scene->addChild(quad);
    }

    // A line of one second played on the quad, its float track running from
    // 0 to 1 through the affecter element.
    CCATimeLine* play(const std::string& affecter)
    {
        static int serial = 0;
        const std::string name = "grid" + std::to_string(++serial);
        file(name + ".xml", "<Root><TimeLine duration=\"1\"><Binder><Node/></Binder><Tracks><KeyFrameTrack>"
                            "<Affecter>" + affecter + "</Affecter>"
                            "<Frames><Frame t=\"0\" v=\"0\"/><Frame t=\"1\" v=\"1\"/></Frames>"
                            "</KeyFrameTrack></Tracks></TimeLine></Root>");
        return manager->PlayTimeLine(name, quad);
    }

    CCGrid3D* grid3D() { return dynamic_cast<CCGrid3D*>(quad->getGrid()); }

    ColourQuad* quad = nullptr;
};

TEST_F(GridAffecterTest, WavesMoveEveryVertexAndTheGridGoesAtTheEnd)
{
    ASSERT_NE(nullptr, play("<Waves waves=\"2\" amp=\"5\" ampRate=\"1\"><Grid w=\"10\" h=\"8\"/></Waves>"));
    CCGrid3D* grid = grid3D();
    ASSERT_NE(nullptr, grid);
    EXPECT_TRUE(grid->isActive());
    EXPECT_TRUE(grid->getGridSize().equals(CCSize(10, 8)));
    EXPECT_EQ(99u, grid->getVertexCount());

    frame(0.125);
    const float t = 0.125f;
    const float phase = t * 3.1415927f * 2 * 2;
    int moved = 0;
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 8; ++j) {
            const CCPoint at(static_cast<float>(i), static_cast<float>(j));
            const ccVertex3F o = grid->originalVertex(at);
            const ccVertex3F v = grid->vertex(at);
            const float x = o.x + sinf(o.y * 0.01f + phase) * 5;
            const float y = o.y + sinf(x * 0.01f + phase) * 5;
            EXPECT_NEAR(x, v.x, 1e-3) << i << "," << j;
            EXPECT_NEAR(y, v.y, 1e-3) << i << "," << j;
            moved += v.x != o.x || v.y != o.y;
        }
    }
    EXPECT_EQ(99, moved);
    EXPECT_NEAR(5, grid->vertex(CCPoint(0, 0)).x, 1e-4) << "5·sin(4π·t) at t 0.125";
    draw(); // the quad draws through its grid

    frame(1);
    EXPECT_EQ(nullptr, quad->getGrid()) << "auto-stop removes the grid it installed";
}

TEST_F(GridAffecterTest, WavesWithBothDirectionsOffLeaveTheMeshAlone)
{
    ASSERT_NE(nullptr, play("<Waves vert=\"false\" hor=\"no\" amp=\"50\"><Grid w=\"2\" h=\"2\"/></Waves>"));
    frame(0.3);
    CCGrid3D* grid = grid3D();
    ASSERT_NE(nullptr, grid);
    for (int i = 0; i <= 2; ++i) {
        for (int j = 0; j <= 2; ++j) {
            const CCPoint at(static_cast<float>(i), static_cast<float>(j));
            EXPECT_EQ(grid->originalVertex(at).x, grid->vertex(at).x);
            EXPECT_EQ(grid->originalVertex(at).y, grid->vertex(at).y);
        }
    }
}

TEST_F(GridAffecterTest, AutoStopOffKeepsTheGridAndTiledGridsInstallToo)
{
    play("<Grid3D autoStop=\"false\"><Grid w=\"3\" h=\"2\"/></Grid3D>");
    CCGridBase* kept = quad->getGrid();
    ASSERT_NE(nullptr, dynamic_cast<CCGrid3D*>(kept));
    frame(2);
    EXPECT_EQ(kept, quad->getGrid());
    EXPECT_TRUE(kept->isActive());
    quad->setGrid(nullptr);

    play("<GridTile3D><Grid w=\"4\" h=\"4\"/></GridTile3D>");
    CCTiledGrid3D* tiles = dynamic_cast<CCTiledGrid3D*>(quad->getGrid());
    ASSERT_NE(nullptr, tiles);
    EXPECT_EQ(16u, tiles->getTileCount());
    draw();
    frame(2);
    EXPECT_EQ(nullptr, quad->getGrid());
}

TEST_F(GridAffecterTest, AnOwnActiveGridIsReplacedAndAGridForReuseIsReused)
{
    CCGrid3D* own = CCGrid3D::create(CCSize(2, 2));
    quad->setGrid(own);
    own->setActive(true);
    own->retain();
    play("<Grid3D><Grid w=\"5\" h=\"5\"/></Grid3D>");
    EXPECT_FALSE(own->isActive());
    EXPECT_NE(own, quad->getGrid());
    frame(2);
    EXPECT_EQ(nullptr, quad->getGrid()) << "the node is left with no grid";
    own->release();

    // An effect before left its grid for reuse: it is used as it is and
    // stays after the track.
    CCGrid3D* reused = CCGrid3D::create(CCSize(5, 5));
    quad->setGrid(reused);
    reused->setActive(true);
    reused->setReuseGrid(1);
    play("<Grid3D><Grid w=\"5\" h=\"5\"/></Grid3D>");
    EXPECT_EQ(reused, quad->getGrid());
    EXPECT_EQ(0, reused->getReuseGrid());
    frame(2);
    EXPECT_EQ(reused, quad->getGrid());

    // One that cannot be reused is reported and left alone.
    stage2d::test::LogCapture log;
    reused->setReuseGrid(1);
    play("<Grid3D><Grid w=\"4\" h=\"5\"/></Grid3D>");
    EXPECT_TRUE(log.contains("Assert failed: 0"));
    EXPECT_EQ(reused, quad->getGrid());
    EXPECT_EQ(1, reused->getReuseGrid());
    frame(2);
    EXPECT_EQ(reused, quad->getGrid());
    quad->setGrid(nullptr);
}

TEST_F(GridAffecterTest, BadSizesAreRefusedAndNodelessWavesApplyNothing)
{
    stage2d::test::LogCapture log;
    play("<Grid3D><Grid w=\"0\" h=\"3\"/></Grid3D>");
    EXPECT_TRUE(log.contains("Assert failed: gridSize.width > 0 && gridSize.height > 0"));
    ASSERT_NE(nullptr, quad->getGrid());
    EXPECT_TRUE(quad->getGrid()->getGridSize().equals(CCSize(1, 1))) << "the default size stays";
    frame(2);

    CCAAWaves* waves = CCAAWaves::Create();
    CCValueFloat t(0.5f);
    waves->OnTrackEnter(nullptr);
    waves->ApplyValue(0, t);
    waves->OnTrackLeave(nullptr);
    EXPECT_EQ(nullptr, quad->getGrid());

    // Given a node directly, with a grid size of its own.
    waves->SetNode(quad);
    waves->SetGridSize(CCSize(3, 3));
    waves->OnTrackEnter(nullptr);
    ASSERT_NE(nullptr, grid3D());
    waves->ApplyValue(0, t);
    EXPECT_NE(grid3D()->originalVertex(CCPoint(1, 1)).x, grid3D()->vertex(CCPoint(1, 1)).x);
    waves->OnTrackLeave(nullptr);
    EXPECT_EQ(nullptr, quad->getGrid());
}

} // namespace

namespace {

// A grid as large as the window goes when its track leaves, not with the
// frame's autorelease pool: a loop shorter than a frame would otherwise
// keep one for every pass of the frame.
TEST_F(GridAffecterTest, TheGridOfAPassGoesWhenThePassLeaves)
{
    for (const char* affecter :
         {"<Grid3D><Grid w=\"4\" h=\"4\"/></Grid3D>", "<GridTile3D><Grid w=\"4\" h=\"4\"/></GridTile3D>"}) {
        SCOPED_TRACE(affecter);
        ASSERT_NE(nullptr, play(affecter));
        ASSERT_NE(nullptr, quad->getGrid());
        EXPECT_EQ(1u, quad->getGrid()->retainCount()) << "held by the node alone, none left for the pool";
        const std::shared_ptr<bool> gone = DeathWatch::attach(quad->getGrid());
        frame(2);
        EXPECT_EQ(nullptr, quad->getGrid());
        EXPECT_TRUE(*gone) << "freed as the track left, the frame's pool not yet drained";
    }
}

// Counts the grids given to it.
class GridCountingNode : public CCNode {
public:
    static GridCountingNode* create()
    {
        GridCountingNode* node = new GridCountingNode();
        node->autorelease();
        return node;
    }
    void setGrid(CCGridBase* grid) override
    {
        grids += grid ? 1 : 0;
        CCNode::setGrid(grid);
    }
    unsigned int grids = 0;
};

// A loop far shorter than a frame makes its labels and grids as far as its
// tree's share of the step pays, not on each of the 16,667 passes a
// microsecond loop would make: a label costs its picture and more, a grid its
// frame buffer and vertices.
TEST_F(GridAffecterTest, ShortLoopsMakeLabelsAndGridsAsFarAsTheStepsSharePays)
{
    file("labels.xml", hostile::timeLineLabelLoop());
    file("grids.xml", hostile::timeLineGridLoop());
    CreaterCountingStage* labels = CreaterCountingStage::create();
    GridCountingNode* grids = GridCountingNode::create();
    scene->addChild(labels);
    scene->addChild(grids);
    ASSERT_NE(nullptr, manager->PlayTimeLine("labels", labels));
    ASSERT_NE(nullptr, manager->PlayTimeLine("grids", grids));
    stage2d::test::LogCapture log;
    for (int i = 1; i <= 2; ++i) {
        labels->added = 0;
        grids->grids = 0;
        frame(1.0 / 60);
        EXPECT_GT(labels->added, 4u) << "labels made";
        EXPECT_LE(labels->added, stage2d::kTimeLineStepCost / stage2d::kLayoutLabelDrawingCost + 1) << "labels made";
        EXPECT_GT(grids->grids, 4u) << "grids given";
        EXPECT_LE(grids->grids, stage2d::kTimeLineStepCost / stage2d::kTimeLineGridCost + 1) << "grids given";
        EXPECT_EQ(i, log.count("CCATimeLine: one time line's passes would cost more than")) << "one a step";
    }
}

} // namespace

namespace {

// Tells the grids given to it apart while they live: a grid freed and a new
// one made at the same address count as two.
class GridWatchingNode : public CCNode {
public:
    static GridWatchingNode* create()
    {
        GridWatchingNode* node = new GridWatchingNode();
        node->autorelease();
        return node;
    }
    void setGrid(CCGridBase* grid) override
    {
        if (grid) {
            ++installed;
            auto seen = gone.find(grid);
            if (seen == gone.end() || *seen->second) {
                gone[grid] = DeathWatch::attach(grid);
                ++made;
            }
        }
        CCNode::setGrid(grid);
    }
    bool allGone() const
    {
        for (const auto& grid : gone) {
            if (!*grid.second) {
                return false;
            }
        }
        return true;
    }
    unsigned int installed = 0;
    unsigned int made = 0;
    std::map<CCGridBase*, std::shared_ptr<bool>> gone;
};

// The passes of a loop far shorter than a frame share one grid, from frame
// to frame, rather than making and freeing one as large as the window each;
// it goes a frame after the loop stops.
TEST_F(GridAffecterTest, ALoopsPassesShareOneGrid)
{
    file("shared-grid.xml", hostile::timeLineGridLoop());
    GridWatchingNode* node = GridWatchingNode::create();
    scene->addChild(node);
    CCATimeLine* line = manager->PlayTimeLine("shared-grid", node);
    ASSERT_NE(nullptr, line);
    stage2d::test::LogCapture log;
    for (int i = 0; i < 3; ++i) {
        frame(1.0 / 60);
    }
    EXPECT_GE(node->installed, 12u) << "grids installed";
    EXPECT_EQ(1u, node->made) << "grids made";
    manager->StopTimeLine(line, true);
    frame(1.0 / 60);
    frame(1.0 / 60);
    EXPECT_EQ(nullptr, node->getGrid());
    EXPECT_TRUE(node->allGone()) << "a grid outlived the loop";
}

// A grid a loop hands to its next step goes when no step follows: the
// manager ends with the loop still running, or just after it stopped.
TEST_F(GridAffecterTest, AGridHeldForTheNextStepGoesWhenTheManagerEnds)
{
    // A 5 ms loop: three passes a frame.
    file("held-grid.xml", hostile::timeLineShortLoop("<Tracks><KeyFrameTrack><Affecter><Grid3D><Grid w=\"8\" h=\"8\"/>"
                                                     "</Grid3D></Affecter><Frames><Frame t=\"0\" v=\"0\"/></Frames>"
                                                     "</KeyFrameTrack></Tracks>",
                                                     "5000"));
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped, then the manager ends" : "the manager ends with the loop running");
        CCATimeLineManager* own = CCATimeLineManager::CreateDefault();
        own->retain();
        GridWatchingNode* node = GridWatchingNode::create();
        node->retain();
        scene->addChild(node);
        CCATimeLine* line = own->PlayTimeLine("held-grid", node);
        ASSERT_NE(nullptr, line);
        for (int i = 0; i < 3; ++i) {
            frame(1.0 / 60);
        }
        EXPECT_GE(node->installed, 9u) << "grids installed";
        EXPECT_EQ(1u, node->made) << "one grid for every pass";
        if (stopFirst) {
            own->StopTimeLine(line, true);
        }
        director->getScheduler()->unscheduleUpdateForTarget(own);
        own->release();
        const auto grids = node->gone;
        node->removeFromParent();
        node->release();
        for (const auto& grid : grids) {
            EXPECT_TRUE(*grid.second) << "a grid outlived its manager";
        }
    }
}

} // namespace

