#include <gtest/gtest.h>

#include <string>

#include "AnimationGLTestSupport.h"
#include "label_nodes/CCLabelTTF.h"
#include "support/CCCostBudget.h"
#include "support/HostileDocuments.h"
#include "support/LogCapture.h"
#include "support/ccLoaderLimits.h"
#include "textures/CCTexture2D.h"

using namespace stage2d;
using namespace stage2d::extension;
using namespace stage2d_test;

namespace {

// Counts what is added to it as it comes: the nodes of each tree, and the
// pixels of the labels among them.
class MadeCountingStage : public CCNode {
public:
    static MadeCountingStage* create()
    {
        MadeCountingStage* stage = new MadeCountingStage();
        stage->autorelease();
        return stage;
    }
    using CCNode::addChild;
    void addChild(CCNode* node, int zOrder, int tag) override
    {
        ++added;
        count(node);
        CCNode::addChild(node, zOrder, tag);
    }
    void clear() { added = nodes = labelPixels = 0; }
    uint64_t added = 0;
    uint64_t nodes = 0;
    uint64_t labelPixels = 0;

private:
    void count(CCNode* node)
    {
        ++nodes;
        if (CCLabelTTF* label = dynamic_cast<CCLabelTTF*>(node)) {
            if (CCTexture2D* texture = label->getTexture()) {
                labelPixels += static_cast<uint64_t>(texture->getPixelsWide()) * texture->getPixelsHigh();
            }
        }
        for (unsigned int i = 0; i < node->getChildrenCount(); ++i) {
            count(static_cast<CCNode*>(node->getChildren()->objectAtIndex(i)));
        }
    }
};

class TreeStepCostTest : public AnimationGLTest {
protected:
    // One frame, and what the time lines were charged in it.
    uint64_t chargedFrame(double dt)
    {
        CCCostBudget watch("the test's frame", UINT64_MAX);
        frame(dt);
        return watch.spent();
    }
};

// A tree whose lines each make a label on every pass, a thousand lines
// entered in every step (the shape of ten thousand from 1.5 KB of embeds): a
// step makes labels up to what one instancing may cost, then the tree's
// making is refused with one line a step; what was made is no more than what
// was charged. A line played beside it has a budget of its own and makes its
// label on every pass.
TEST_F(TreeStepCostTest, ATreesStepMakesNoMoreThanOneInstancingMayCost)
{
    static_assert(kLayoutMaxInstanceCost == 200000, "the refusal line names it");
    const std::string refusal =
        "CCATimeLine: one tree's step would pass its cost limit of 200000 units making";
    // 1,000 labels of 100 x 100 points a step would cost far more.
    file("hungry.xml", hostile::timeLineLabelLoopFanout(10, 3, "ab", 100));
    // 10 ms: a pass or two a frame.
    file("real.xml", "<Root fps=\"1000\"><TimeLine duration=\"10\" loop=\"true\"><Binder><Node/></Binder><Creaters>"
                     "<Node><UI><LabelTTF text=\"ab\"/></UI></Node></Creaters></TimeLine></Root>");
    MadeCountingStage* hungry = MadeCountingStage::create();
    MadeCountingStage* real = MadeCountingStage::create();
    scene->addChild(hungry);
    scene->addChild(real);
    stage2d::test::LogCapture log;
    CCATimeLine* hungryLine = manager->PlayTimeLine("hungry", hungry);
    ASSERT_NE(nullptr, hungryLine);
    EXPECT_EQ(1, log.count(refusal)) << "refused when played";
    CCATimeLine* realLine = manager->PlayTimeLine("real", real);
    ASSERT_NE(nullptr, realLine);
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        hungry->clear();
        real->clear();
        const uint64_t charged = chargedFrame(1.0 / 60);
        EXPECT_GT(hungry->added, 10u) << "labels made";
        EXPECT_LT(hungry->added, 1000u) << "and refused past the budget";
        EXPECT_LE(charged, kLayoutMaxInstanceCost + kLayoutMaxInstanceCost / 10) << "both trees' steps";
        EXPECT_LE(hungry->nodes * kCostOfNode, charged);
        EXPECT_LE(hungry->labelPixels * 4 / kCostPictureBytesPerUnit, charged);
        EXPECT_EQ(1 + step, log.count(refusal)) << "one line a step";
        EXPECT_GE(real->added, 1u) << "the line beside it, on every pass";
        EXPECT_GT(real->labelPixels, 0u);
    }
    EXPECT_TRUE(hungryLine->IsPlay());
    manager->StopTimeLine(hungryLine, true);
    manager->StopTimeLine(realLine, true);
}

// A creater whose layout is refused for what it is (a label in a box of
// 4,300 x 4,300 points) makes nothing and says so once, not on every pass;
// its loop plays every pass all the same, each heard.
TEST_F(TreeStepCostTest, ACreaterRefusedForWhatItWouldMakeIsToldOnce)
{
    file("huge.xml", hostile::timeLineLabelLoop(4300));
    MadeCountingStage* stage = MadeCountingStage::create();
    scene->addChild(stage);
    stage2d::test::LogCapture log;
    CCATimeLine* line = manager->PlayTimeLine("huge", stage);
    ASSERT_NE(nullptr, line);
    CCATimeLine* loop = line->GetChildByIndex(0);
    ASSERT_NE(nullptr, loop);
    unsigned int left = 0;
    NoteObserver* observer = NoteObserver::Attach(loop, &trace, "loop");
    observer->leaveHook = [&left] { ++left; };
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        left = 0;
        trace.events.clear();
        const uint64_t charged = chargedFrame(1.0 / 60);
        EXPECT_GE(left, 16600u) << "every loop of a microsecond heard";
        EXPECT_LT(charged, 1000u);
    }
    EXPECT_EQ(0u, stage->added);
    EXPECT_EQ(1, log.count("CCNodeClass: one instance would cost more than")) << log.joined();
    EXPECT_EQ(0, log.count("CCATimeLine:"));
    manager->StopTimeLine(line, true);
}

} // namespace
