#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../AnimationTestSupport.h"
#include "CCAnimation/Binder/CCABNode.h"
#include "CCAnimation/Creater/CCACNode.h"
#include "CCLReader/CCNodeClass.h"
#include "CCLReader/CCNodeManager.h"
#include "base_nodes/CCNode.h"
#include "cocoa/CCArray.h"
#include "support/HostileDocuments.h"
#include "support/DirectorTestSupport.h"
#include "support/LogCapture.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {

// Layout files and animation files side by side; a fake script side.
class NodeCreaterTest : public AnimationFileTest {
protected:
    void SetUp() override
    {
        AnimationFileTest::SetUp();
        installScript();
        file("ui/badge.xml", R"(<UI><Node tag="7"><Pos x="3" y="4"/></Node></UI>)");
        panel = CCNode::create();
        panel->setContentSize(CCSize(200, 100));
    }
    void TearDown() override
    {
        AnimationFileTest::TearDown();
        CCNodeManager::SharedManager()->ClearAllCache();
    }

    // A line played on the panel whose child line holds the creater element
    // and a track moving whatever the child is bound to.
    CCATimeLine* playWithChild(const std::string& name, const std::string& creater, const std::string& root = "")
    {
        file(name + ".xml", "<Root><TimeLine duration=\"2\"><Binder><Node/></Binder>" + root +
                                "<Childs><TimeLine duration=\"1\"><Creaters>" + creater +
                                "</Creaters><Tracks><KeyFrameTrack><Affecter><NodePosX delta=\"false\"/></Affecter>"
                                "<Frames><Frame t=\"0\" v=\"10\"/><Frame t=\"1\" v=\"20\"/></Frames>"
                                "</KeyFrameTrack></Tracks></TimeLine></Childs></TimeLine></Root>");
        return CCATimeLineManager::SharedManager()->PlayTimeLine(name, panel);
    }

    CCNode* child(CCNode* parent, unsigned int index = 0)
    {
        CCArray* children = parent->getChildren();
        return children && index < children->count() ? static_cast<CCNode*>(children->objectAtIndex(index)) : nullptr;
    }

    CCNode* panel = nullptr;
};

TEST_F(NodeCreaterTest, BoundNodeFromALayoutLivesWhileItsLineRuns)
{
    CCATimeLine* line = playWithChild("badge", "<Node name=\"badge\" file=\"ui/badge\" bind=\"true\"/>");
    ASSERT_NE(nullptr, line);
    CCATimeLine* inner = line->GetChildByIndex(0);
    CCACNode* creater = dynamic_cast<CCACNode*>(inner->GetCreaterByName("badge"));
    ASSERT_NE(nullptr, creater);
    CCNode* badge = child(panel);
    ASSERT_NE(nullptr, badge);
    EXPECT_EQ(7, badge->getTag());
    EXPECT_EQ(badge, creater->GetCreatedObject());
    EXPECT_EQ(badge, inner->GetBinderObject());
    EXPECT_FLOAT_EQ(10, badge->getPositionX()) << "the inner line's track moves the new node";
    EXPECT_FLOAT_EQ(0, panel->getPositionX());
    EXPECT_TRUE(creater->NeedRemove());

    badge->retain();
    frame(0.5f);
    EXPECT_FLOAT_EQ(15, badge->getPositionX());
    frame(0.5f);
    EXPECT_EQ(0u, panel->getChildrenCount()) << "removed at the exit";
    EXPECT_EQ(nullptr, inner->GetBinder());
    EXPECT_EQ(nullptr, creater->GetCreatedObject());
    stage2d::CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(1u, badge->retainCount()) << "let go by its parent, the creater, its binder and the affecter";
    badge->release();
}

TEST_F(NodeCreaterTest, KeptNodesParentMembersAndInlineLayouts)
{
    // remove false: the node stays after the line.
    playWithChild("kept", "<Node file=\"ui/badge\" remove=\"false\"/>");
    frame(1);
    ASSERT_EQ(1u, panel->getChildrenCount());
    EXPECT_EQ(7, child(panel)->getTag());
    EXPECT_FLOAT_EQ(20, panel->getPositionX()) << "not bound: the inner line moved the panel";
    panel->removeAllChildren();

    // parent: a member of the bound node's script object.
    CCNode* body = CCNode::create();
    panel->addChild(body);
    script.objects[panel] = "Panel";
    script.members[{ panel, "body" }] = { body, "CCNode" };
    playWithChild("member", "<Node file=\"ui/badge\" parent=\"body\"/>");
    EXPECT_EQ(1u, body->getChildrenCount());
    frame(2);
    EXPECT_EQ(0u, body->getChildrenCount());

    // Without a file the content is the layout.
    playWithChild("inline", "<Node bind=\"true\"><UI><NodeRGBA tag=\"9\"><Pos x=\"1\" y=\"2\"/></NodeRGBA></UI></Node>");
    ASSERT_EQ(2u, panel->getChildrenCount());
    CCNode* made = child(panel, 1);
    EXPECT_EQ(9, made->getTag());
    EXPECT_FLOAT_EQ(2, made->getPositionY());
    EXPECT_FLOAT_EQ(10, made->getPositionX());
    EXPECT_FALSE(CCNodeManager::SharedManager()->IsCache("inline")) << "no file is read";
}

TEST_F(NodeCreaterTest, MissingParentsAndLayoutsCreateNothing)
{
    stage2d::test::LogCapture log;
    file("orphan.xml", R"(<Root><TimeLine duration="1"><Creaters><Node file="ui/badge" parent="body"/></Creaters>
      </TimeLine></Root>)");
    ASSERT_NE(nullptr, CCATimeLineManager::SharedManager()->PlayTimeLine("orphan", nullptr));
    EXPECT_TRUE(log.contains("CCACNode: no valid parent node found; is the bind attribute missing?"));

    playWithChild("nomember", "<Node file=\"ui/badge\" parent=\"body\"/>");
    EXPECT_TRUE(log.contains("CCACNode: parent node not found: body"));
    EXPECT_EQ(0u, panel->getChildrenCount());

    playWithChild("nofile", "<Node file=\"ui/missing\" bind=\"true\"/><Node bind=\"true\"><UI/></Node>");
    EXPECT_EQ(0u, panel->getChildrenCount());
    EXPECT_FLOAT_EQ(10, panel->getPositionX()) << "nothing bound: the track moves the panel";
    frame(2);

    // Without any parent the node is made all the same, and kept by the
    // creater only.
    file("loose.xml", R"(<Root><TimeLine duration="1"><Creaters><Node name="n" file="ui/badge"/></Creaters>
      </TimeLine></Root>)");
    CCATimeLine* loose = CCATimeLineManager::SharedManager()->PlayTimeLine("loose", nullptr);
    CCNode* made = dynamic_cast<CCNode*>(loose->GetCreaterByName("n")->GetCreatedObject());
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(nullptr, made->getParent());
}

TEST_F(NodeCreaterTest, SecondCreateAndSecondBinderAreLogged)
{
    stage2d::test::LogCapture log;
    CCATimeLine* line = playWithChild("two", "<Node name=\"a\" file=\"ui/badge\" bind=\"true\"/>"
                                             "<Node name=\"b\" file=\"ui/badge\" bind=\"true\"/>");
    ASSERT_NE(nullptr, line);
    CCATimeLine* inner = line->GetChildByIndex(0);
    CCACNode* a = dynamic_cast<CCACNode*>(inner->GetCreaterByName("a"));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a->GetCreatedObject(), inner->GetBinderObject()) << "the first one stays bound";
    // The second one's parent is the node the line is bound to by then.
    CCNode* aNode = dynamic_cast<CCNode*>(a->GetCreatedObject());
    ASSERT_NE(nullptr, aNode);
    EXPECT_EQ(1u, panel->getChildrenCount());
    EXPECT_EQ(1u, aNode->getChildrenCount());

    EXPECT_TRUE(log.contains("CCACNode: binding the Node to the TimeLine failed: it has a bound object already"));
    CCObject* first = a->GetCreatedObject();
    a->CreateObject();
    EXPECT_TRUE(log.contains("Assert failed: CCACNode::CreateObject called twice"));
    EXPECT_EQ(first, a->GetCreatedObject());
    EXPECT_EQ(1u, panel->getChildrenCount());

    a->DestroyObject();
    a->Cleanup();
    EXPECT_EQ(0u, panel->getChildrenCount());
    EXPECT_EQ(nullptr, inner->GetBinder());
}

TEST_F(NodeCreaterTest, LoopingLinePlayedOnANodeKeepsItsBinder)
{
    file("loop.xml", R"(<Root><TimeLine duration="1" loop="true"><Binder><Node/></Binder>
      <Creaters><Node file="ui/badge" bind="true"/></Creaters>
      <Tracks><KeyFrameTrack><Affecter><NodeRotation/></Affecter><Frames><Frame t="0" v="1"/></Frames>
      </KeyFrameTrack></Tracks></TimeLine></Root>)");
    stage2d::test::LogCapture log;
    CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("loop", panel);
    ASSERT_NE(nullptr, line);
    for (int loop = 0; loop < 3; ++loop) {
        frame(1);
    }
    EXPECT_TRUE(log.contains("CCACNode: binding the Node to the TimeLine failed: it has a bound object already"));
    EXPECT_EQ(panel, line->GetBinderObject());
    EXPECT_FLOAT_EQ(7, panel->getRotation());
    EXPECT_EQ(1u, panel->getChildrenCount()) << "each loop's node goes before the next one comes";
    line->Stop(true);
    EXPECT_EQ(0u, panel->getChildrenCount());
}

// What the creaters of one tree make in one step is charged to the tree's
// budget for the step, of what one layout instancing may cost, and a
// layout past it is refused whole with one line a step; a real loop makes
// its layout once a pass as before. The passes past a line's first in a
// step are held to a share of that, so the budget is met by the first
// passes of many lines: 11,111 nodes a pass, eighteen fit and the
// nineteenth does not (nine lines of a file, ten more a script adds).
TEST_F(NodeCreaterTest, CreatersOfOneStepAreHeldToTheTreesBudget)
{
    static_assert(stage2d::kLayoutMaxInstanceCost == 200000 && stage2d::kCostOfNode == 1,
                  "the cases below count in its terms");
    const std::string refusal = "CCATimeLine: one tree's step would pass its cost limit of 200000 units making a node";
    file("ui/big.xml", hostile::layoutInheritFanout(10, 4));
    const std::string loop =
        "<TimeLine duration=\"0.01\" loop=\"true\"><Creaters><Node file=\"ui/big\"/></Creaters></TimeLine>";
    file("loop.xml", "<Root>" + loop + "</Root>");
    std::string loops;
    for (int i = 0; i < 9; ++i) {
        loops += loop;
    }
    struct Case {
        const char* name;
        std::string xml;
        unsigned int added; // lines the script adds
        unsigned int made;  // in each step
    };
    const Case cases[] = {
        {"short-children",
         "<Root><TimeLine duration=\"1e6\"><Binder><Node/></Binder><Childs>" + loops + "</Childs></TimeLine></Root>",
         10, 18},
        {"real-child", hostile::timeLineLoopingCreater("ui/big", "0.25", true, true), 0, 1},
        {"real-line", hostile::timeLineLoopingCreater("ui/big", "0.25", true, false), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass's node goes when the pass ends: only the step's budget
        // holds them.
        file(std::string(c.name) + ".xml", c.xml);
        CreaterCountingStage* stage = CreaterCountingStage::create();
        stage->wholeChildren = 10;
        stage2d::test::LogCapture log;
        CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine(c.name, stage);
        ASSERT_NE(nullptr, line);
        for (unsigned int i = 0; i < c.added; ++i) {
            CCATimeLine* added = CCATimeLineManager::SharedManager()->CreateTimeLine("loop", line, nullptr);
            ASSERT_NE(nullptr, added);
            line->AddChild(added);
        }
        // Two steps, each as long as the real loop: the budget holds for
        // each step anew, with one line each.
        for (int step = 1; step <= 2; ++step) {
            stage->added = 0;
            frame(0.25f);
            EXPECT_EQ(c.made, stage->added) << "step " << step;
            EXPECT_EQ(c.added ? step : 0, log.count(refusal)) << "one line a step";
        }
        EXPECT_EQ(0u, stage->partial) << "each a whole layout";
        line->Stop(true);
    }
}

// The share of one step is counted for each tree: a tree that spends all
// it may holds up no other.
TEST_F(NodeCreaterTest, ATreeThatFillsItsStepHoldsUpNoOther)
{
    file("ui/big.xml", hostile::layoutInheritFanout(10, 4));
    const std::string loop =
        "<TimeLine duration=\"0.01\" loop=\"true\"><Creaters><Node file=\"ui/big\"/></Creaters></TimeLine>";
    file("filler.xml", "<Root><TimeLine duration=\"1e6\"><Binder><Node/></Binder><Childs>" + loop + loop + loop +
                           "</Childs></TimeLine></Root>");
    file("real.xml", hostile::timeLineLoopingCreater("ui/badge", "0.25", true, true));
    stage2d::test::LogCapture log;
    CreaterCountingStage* filled = CreaterCountingStage::create();
    CCATimeLine* filler = CCATimeLineManager::SharedManager()->PlayTimeLine("filler", filled);
    CreaterCountingStage* stage = CreaterCountingStage::create();
    CCATimeLine* real = CCATimeLineManager::SharedManager()->PlayTimeLine("real", stage);
    ASSERT_NE(nullptr, filler);
    ASSERT_NE(nullptr, real);
    stage->added = 0;
    filled->added = 0;
    frame(1);
    EXPECT_EQ(1, log.count("CCATimeLine: one time line's passes would cost more than"))
        << "the first tree spent its share";
    EXPECT_EQ(3u, filled->added) << "each of its lines once";
    EXPECT_EQ(4u, stage->added) << "the second made its node on every pass";
    filler->Stop(true);
    real->Stop(true);
}

// A creater that leaves its node in the scene adds to it on every pass, in
// every step: the nodes one played line leaves behind are held to the layout
// limit over its life, with one log line. Removing creaters, and kept ones
// of real loops under the limit, make their nodes as before.
TEST_F(NodeCreaterTest, NodesOnePlayedLineLeavesBehindAreHeldToTheLayoutLimit)
{
    const std::string kept = "CCACNode: one played time line would leave more than 100000 nodes in the scene; not made";
    const std::string step = "CCACNode: one time line would make more than";
    // 1,111 nodes a pass, 32 passes a second (taken in 32 steps, a pass
    // each): each step is well inside the step's budget, and 90 passes
    // (99,990 nodes) fill the limit.
    file("ui/small.xml", hostile::layoutInheritFanout(10, 3));
    file("keep.xml", hostile::timeLineLoopingCreater("ui/small", "0.03125", false));
    file("drop.xml", hostile::timeLineLoopingCreater("ui/small", "0.03125", true));
    file("real.xml", hostile::timeLineLoopingCreater("ui/badge", "0.25", false));

    stage2d::test::LogCapture log;
    CreaterCountingStage* keepStage = CreaterCountingStage::create();
    keepStage->wholeChildren = 10;
    CreaterCountingStage* dropStage = CreaterCountingStage::create();
    dropStage->wholeChildren = 10;
    CCATimeLine* keepLine = CCATimeLineManager::SharedManager()->PlayTimeLine("keep", keepStage);
    CCATimeLine* dropLine = CCATimeLineManager::SharedManager()->PlayTimeLine("drop", dropStage);
    CCATimeLine* realLine = CCATimeLineManager::SharedManager()->PlayTimeLine("real", panel);
    ASSERT_NE(nullptr, keepLine);
    ASSERT_NE(nullptr, dropLine);
    ASSERT_NE(nullptr, realLine);
    std::vector<unsigned int> left;
    for (int i = 1; i <= 5; ++i) {
        for (int f = 0; f < 32; ++f) {
            frame(0.03125f);
        }
        left.push_back(keepStage->getChildrenCount());
        EXPECT_EQ(1u + 32u * i, dropStage->added) << "step " << i << ": every pass made";
        EXPECT_LE(dropStage->getChildrenCount(), 1u) << "and gone again";
        EXPECT_EQ(1u + 4u * i, panel->getChildrenCount()) << "step " << i << ": one badge a pass";
    }
    EXPECT_EQ((std::vector<unsigned int>{ 33, 65, 90, 90, 90 }), left);
    EXPECT_EQ(keepStage->added, keepStage->getChildrenCount());
    EXPECT_EQ(0u, keepStage->partial);
    EXPECT_EQ(1, log.count(kept));
    EXPECT_EQ(0, log.count(step)) << "no step reached its own budget";

    // Another played instance has a budget of its own.
    CCATimeLine* again = CCATimeLineManager::SharedManager()->PlayTimeLine("keep", keepStage);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(91u, keepStage->getChildrenCount());
    keepLine->Stop(true);
    again->Stop(true);
    dropLine->Stop(true);
    realLine->Stop(true);
    EXPECT_EQ(91u, keepStage->getChildrenCount()) << "left behind, as the file asks";
}

// What a played line left behind counts while it is still in the scene: the
// nodes the game takes out give their part back, so a long-running line goes
// on making its kept nodes as the game clears them, up to the limit again.
TEST_F(NodeCreaterTest, KeptNodesTheGameRemovesNoLongerCount)
{
    const std::string kept = "CCACNode: one played time line would leave more than 100000 nodes in the scene; not made";
    // 1,111 nodes a pass, 32 passes a second (in 32 steps, a pass each), 90
    // passes fill the limit.
    file("ui/small.xml", hostile::layoutInheritFanout(10, 3));
    file("keep.xml", hostile::timeLineLoopingCreater("ui/small", "0.03125", false));
    stage2d::test::LogCapture log;
    CCNode* stage = CCNode::create();
    CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("keep", stage);
    ASSERT_NE(nullptr, line);
    auto step = [&] {
        for (int f = 0; f < 32; ++f) {
            frame(0.03125f);
        }
        return stage->getChildrenCount();
    };
    EXPECT_EQ(33u, step());
    EXPECT_EQ(65u, step());
    EXPECT_EQ(90u, step());
    EXPECT_EQ(90u, step()) << "the limit is full";
    EXPECT_EQ(1, log.count(kept));

    // The game takes half of them out: as many are made again.
    for (int i = 0; i < 45; ++i) {
        stage->removeChild(child(stage, 0));
    }
    EXPECT_EQ(77u, step());
    EXPECT_EQ(90u, step());
    // A node taken out while something else still holds it counts no more.
    CCNode* held = child(stage, 0);
    held->retain();
    held->removeFromParent();
    EXPECT_EQ(90u, step());
    held->release();
    // All of them.
    stage->removeAllChildren();
    EXPECT_EQ(32u, step());
    EXPECT_EQ(1, log.count(kept)) << "one line for the line's life";
    line->Stop(true);
    EXPECT_EQ(32u, stage->getChildrenCount()) << "left behind, as the file asks";
}

// Watches every node added to it for its end.
class WatchingStage : public CCNode {
public:
    static WatchingStage* create()
    {
        WatchingStage* stage = new WatchingStage();
        stage->autorelease();
        return stage;
    }
    using CCNode::addChild;
    void addChild(CCNode* node, int zOrder, int tag) override
    {
        gone.push_back(DeathWatch::attach(node));
        CCNode::addChild(node, zOrder, tag);
    }
    unsigned int alive() const
    {
        unsigned int n = 0;
        for (const auto& flag : gone) {
            n += *flag ? 0 : 1;
        }
        return n;
    }
    std::vector<std::shared_ptr<bool>> gone;
};

// The node a pass makes and takes out again goes when the pass ends, not
// when the frame's autorelease pool drains: a loop shorter than a frame
// would keep every pass's node (and what it draws) until then.
TEST_F(NodeCreaterTest, APassesNodeGoesWhenThePassEnds)
{
    file("short.xml", hostile::timeLineShortLoop("<Creaters><Node file=\"ui/badge\"/></Creaters>"));
    WatchingStage* stage = WatchingStage::create();
    stage->retain();
    stage2d::test::LogCapture log;
    CCATimeLine* line = CCATimeLineManager::SharedManager()->PlayTimeLine("short", stage);
    ASSERT_NE(nullptr, line);
    for (int i = 0; i < 2; ++i) {
        frame(1.0f / 60);
    }
    EXPECT_GE(stage->gone.size(), 8u) << "nodes made";
    EXPECT_EQ(0u, stage->alive()) << "nodes kept after their pass, the frame's pool not yet drained";
    EXPECT_EQ(0u, stage->getChildrenCount());
    line->Stop(true);
    stage->release();
}

} // namespace

