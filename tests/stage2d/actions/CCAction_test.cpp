/*
 * Steps actions with chosen frame times and checks the progress, frame count or target position
 * that results. ProgressAction keeps each value its update receives, so interval timing can be
 * compared as a plain list. Most tests call startWithTarget and step themselves, which leaves the
 * manager out of the result; the others run the action on an entered node and advance it with
 * tick, where the manager also removes it once it is done.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "actions/CCAction.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionManager.h"
#include "support/NodeTestSupport.h"

using namespace stage2d;
using stage2d_test::NodeTest;

namespace {

// An interval action that records the progress values it is given.
class ProgressAction : public CCActionInterval {
public:
    static ProgressAction* create(float d)
    {
        auto* a = new ProgressAction();
        a->initWithDuration(d);
        a->autorelease();
        return a;
    }
    // The inherited step turns elapsed time into progress and passes it here.
    void update(float t) override { progress.push_back(t); }
    std::vector<float> progress;
};

// The director's window size, which its view would set.
struct DirectorAccess : CCDirector {
    // Naming the member through the derived class satisfies access control, while the pointer
    // still has the base class's type. It therefore applies to the real director without a cast,
    // and no DirectorAccess object is needed.
    static void setWinSize(CCDirector* director, const CCSize& size)
    {
        director->*(&DirectorAccess::m_obWinSizeInPoints) = size;
    }
};

// Steps an action by hand, as the manager does, until done or out of frames.
int runFrames(CCAction* action, float dt, int maxFrames)
{
    // isDone is asked before each step, so a finished action counts 0 frames. The limit ends the
    // loop for actions that never finish.
    int frames = 0;
    while (frames < maxFrames && !action->isDone()) {
        action->step(dt);
        ++frames;
    }
    return frames;
}

}  // namespace

// --------------------------------------------------------- interval timing

TEST_F(NodeTest, IntervalActionDropsTheFirstDeltaAndClampsTheProgress)
{
    CCNode* node = CCNode::create();
    ProgressAction* a = ProgressAction::create(1.0f);
    a->startWithTarget(node);
    // The first step only sets elapsed to 0, then four steps of 0.25 s fill the second: 1 + 4 = 5.
    // Quarters are exact in binary, so the values compare without a tolerance.
    EXPECT_EQ(runFrames(a, 0.25f, 10), 5);
    EXPECT_EQ(a->progress, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));

    // an overshoot still ends on exactly 1
    a->startWithTarget(node);
    a->progress.clear();
    // The 0.9 s is dropped as the first delta; the next step brings elapsed to 1.7 s of 1 s, which
    // is clamped to 1.
    a->step(0.9f);
    a->step(1.7f);
    EXPECT_EQ(a->progress, (std::vector<float>{0, 1}));
    EXPECT_TRUE(a->isDone());
    EXPECT_EQ(a->reverse(), nullptr);
}

TEST_F(NodeTest, ZeroDurationIsStoredAsEpsilonAndEndsOnTheSecondStep)
{
    ProgressAction* a = ProgressAction::create(0);
    EXPECT_EQ(a->getDuration(), FLT_EPSILON);
    a->startWithTarget(CCNode::create());
    // The first step leaves elapsed at 0, short of even this tiny duration; the second adds 0.1 s
    // and finishes.
    EXPECT_EQ(runFrames(a, 0.1f, 10), 2);
    EXPECT_EQ(a->progress, (std::vector<float>{0, 1}));

    CCActionInterval* copy = static_cast<CCActionInterval*>(a->copy());
    EXPECT_EQ(copy->getDuration(), FLT_EPSILON);
    // The copy takes the duration but not the time the source has already run. It is not
    // autoreleased, so the test releases it.
    EXPECT_EQ(copy->getElapsed(), 0);
    copy->release();
}

// ------------------------------------------------------------------ speed

TEST_F(NodeTest, SpeedScalesTheInnerActionsTime)
{
    CCNode* node = CCNode::create();
    struct Case {
        float speed;
        int frames;  // frames of 1/8 s until done, the first tick included
    };
    // The inner action lasts 1 s, or 8 frames at speed 1, plus the first tick. At speed 2 a frame
    // counts 1/4 s, giving 1 + 4; at 0.5 it counts 1/16 s, giving 1 + 16. At 0 it never ends and
    // runs into the limit of 50.
    const Case cases[] = {{1, 9}, {2, 5}, {0.5f, 17}, {0, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        ProgressAction* inner = ProgressAction::create(1.0f);
        CCSpeed* speed = CCSpeed::create(inner, c.speed);
        speed->startWithTarget(node);
        EXPECT_EQ(inner->getTarget(), node);
        EXPECT_EQ(runFrames(speed, 0.125f, 50), c.frames);
        EXPECT_EQ(speed->isDone(), c.speed != 0);
        if (c.speed == 0) {
            EXPECT_EQ(inner->getElapsed(), 0);  // frozen
        }
        speed->stop();
        // Stopping the wrapper must reach the inner action too, or it would keep its target.
        EXPECT_EQ(inner->getTarget(), nullptr);
        EXPECT_EQ(speed->getTarget(), nullptr);
    }
}

TEST_F(NodeTest, SpeedCopiesItsInnerActionAndHasNoReverseWithoutOne)
{
    EXPECT_EQ(CCSpeed::create(nullptr, 1), nullptr);

    ProgressAction* inner = ProgressAction::create(2.0f);
    CCSpeed* speed = CCSpeed::create(inner, 3);
    speed->setTag(9);
    // The reverse is built from the inner action's reverse, which is null for this type.
    EXPECT_EQ(speed->reverse(), nullptr);

    CCSpeed* copy = static_cast<CCSpeed*>(speed->copy());
    EXPECT_EQ(copy->getSpeed(), 3);
    EXPECT_EQ(copy->getTag(), 9);
    ASSERT_NE(copy->getInnerAction(), nullptr);
    // The inner action is copied, not shared, so running one wrapper does not advance the other.
    EXPECT_NE(copy->getInnerAction(), inner);
    EXPECT_EQ(copy->getInnerAction()->getDuration(), 2.0f);
    copy->release();
}

TEST_F(NodeTest, SpeedRunsThroughTheNodesManager)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    ProgressAction* inner = ProgressAction::create(0.5f);
    node->runAction(CCSpeed::create(inner, 2));
    for (int i = 0; i < 3; ++i) {
        tick(0.125f);
    }
    // 0, then 0.25 s of 0.5 s per frame
    EXPECT_EQ(inner->progress, (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    node->onExit();
}

// ----------------------------------------------------------------- follow

TEST_F(NodeTest, FollowCentresTheFollowedNodeWithoutABoundary)
{
    DirectorAccess::setWinSize(director, CCSize(640, 960));
    CCNode* layer = CCNode::create();
    CCNode* hero = CCNode::create();
    hero->setPosition(100, 200);
    CCFollow* follow = CCFollow::create(hero);
    EXPECT_FALSE(follow->isBoundarySet());
    follow->startWithTarget(layer);
    follow->step(0.1f);
    // Half the window is (320, 480); less the hero's (100, 200) this gives (220, 280).
    EXPECT_EQ(layer->getPosition().x, 220.0f);
    EXPECT_EQ(layer->getPosition().y, 280.0f);

    EXPECT_EQ(CCFollow::create(nullptr), nullptr);
}

TEST_F(NodeTest, FollowClampsToTheWorldAndCentresANarrowWorld)
{
    DirectorAccess::setWinSize(director, CCSize(1500, 1000));
    CCNode* layer = CCNode::create();
    CCNode* hero = CCNode::create();
    // 1000 wide on a 1500-wide screen: left 500 and right 0 meet at 250
    CCFollow* follow = CCFollow::create(hero, CCRect(0, 0, 1000, 3000));
    EXPECT_TRUE(follow->isBoundarySet());
    follow->startWithTarget(layer);

    const struct {
        float heroX, heroY, x, y;
    } cases[] = {
        {400, 1200, 250, -700},  // y within bottom -2000 .. top 0
        {0, 0, 250, 0},          // clamped at the top
        {900, 2900, 250, -2000}, // clamped at the bottom
    };
    // Unclamped, y is half the height minus the hero's y: 500 - 1200 = -700 fits, 500 - 0 = 500 is
    // cut to 0, and 500 - 2900 = -2400 is cut to -2000. x stays at 250 wherever the hero goes. A
    // zero delta will do, as the position does not depend on time.
    for (const auto& c : cases) {
        hero->setPosition(c.heroX, c.heroY);
        follow->step(0);
        EXPECT_EQ(layer->getPosition().x, c.x) << c.heroX;
        EXPECT_EQ(layer->getPosition().y, c.y) << c.heroY;
    }

    // the copy keeps the boundaries
    CCFollow* copy = static_cast<CCFollow*>(follow->copy());
    CCNode* other = CCNode::create();
    copy->startWithTarget(other);
    hero->setPosition(400, 1200);
    copy->step(0);
    EXPECT_EQ(other->getPosition().x, 250.0f);
    EXPECT_EQ(other->getPosition().y, -700.0f);
    copy->release();

    // narrower than the screen both ways: the follow never moves the target
    CCFollow* covered = CCFollow::create(hero, CCRect(0, 0, 1000, 800));
    // Centring would give (250, 100) here, so an unchanged (7, 8) shows that nothing was written.
    layer->setPosition(7, 8);
    covered->startWithTarget(layer);
    covered->step(0);
    EXPECT_EQ(layer->getPosition().x, 7.0f);
    EXPECT_EQ(layer->getPosition().y, 8.0f);
}

TEST_F(NodeTest, FollowEndsWhenTheFollowedNodeStopsRunning)
{
    CCNode* layer = CCNode::create();
    CCNode* hero = CCNode::create();
    layer->onEnter();
    // The follow lasts only while the hero is running, so the hero must be entered before the
    // first tick. The tests above step by hand and never ask isDone, so they can skip this.
    hero->onEnter();
    layer->runAction(CCFollow::create(hero));
    tick(0.1f);
    EXPECT_EQ(layer->numberOfRunningActions(), 1u);

    hero->onExit();
    tick(0.1f);
    EXPECT_EQ(layer->numberOfRunningActions(), 0u);
    layer->onExit();
}
