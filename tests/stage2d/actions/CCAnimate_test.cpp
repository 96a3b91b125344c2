/*
 * Checks which frames an animation action shows, and when, for given unit delays, loop counts and
 * step sizes. The tests drive it in two ways. With started() and play() they call update() by hand
 * with a share of the whole duration from 0 to 1 and collect the frames each call shows. With
 * run() and step() the shared action manager feeds it seconds, so that starting, stopping and
 * removal are covered too.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "actions/CCAnimate.h"
#include "actions/CCActionInterval.h"
#include "actions/CCActionManager.h"
#include "stage2d/sprite_nodes/AnimationTestSupport.h"

using namespace stage2d;
using namespace stage2d::test;

namespace {

class AnimateTest : public AnimationTest {
protected:
    void TearDown() override
    {
        // Nodes entered by run() are taken out of the running state before the base class tears
        // its own set-up down. The list holds plain pointers without a reference, so the nodes
        // must still be alive here.
        for (CCNode* node : m_running) {
            node->onExit();
        }
        m_running.clear();
        AnimationTest::TearDown();
    }

    // Runs the action on the node through the action manager.
    void run(CCNode* node, CCAction* action)
    {
        // Actions given to a node that is not running stay paused, so the node is entered first;
        // one that is already running is neither entered nor listed twice.
        if (!node->isRunning()) {
            node->onEnter();
            m_running.push_back(node);
        }
        node->runAction(action);
    }

    void step(float dt, int times = 1)
    {
        // The first step after an action begins only starts its clock: two steps of 0.05 bring it
        // to 0.05 seconds, not 0.1.
        for (int i = 0; i < times; ++i) {
            CCDirector::sharedDirector()->getActionManager()->update(dt);
        }
    }

    // Starts the animate on a fresh recording sprite, with nothing recorded.
    RecordingSprite* started(CCAnimate* animate)
    {
        RecordingSprite* s = sprite();
        animate->startWithTarget(s);
        s->shown.clear();
        return s;
    }

    std::vector<CCNode*> m_running;
};

// The frames shown by each update in turn.
std::vector<std::vector<int>> play(RecordingSprite* s, CCAnimate* animate, std::initializer_list<float> times)
{
    std::vector<std::vector<int>> out;
    for (float t : times) {
        s->shown.clear();
        animate->update(t);
        out.push_back(s->shown);
    }
    return out;
}

typedef std::vector<std::vector<int>> Shown;

} // namespace

TEST_F(AnimateTest, FramesStartAtTheirShareOfTheLoopsUnits)
{
    // Four units in all: the frames start at 0/4, 1/4 and 3/4 of a loop, and three loops of 4 x
    // 0.1 seconds last 1.2.
    CCAnimate* animate = CCAnimate::create(animation({ 1, 2, 1 }, 0.1f, 3));
    EXPECT_EQ(animate->getSplitTimes(), (std::vector<float>{ 0, 0.25f, 0.75f }));
    EXPECT_FLOAT_EQ(animate->getDuration(), 1.2f);

    RecordingSprite* s = started(animate);
    animate->setAnimation(animation({ 1, 2, 1 }, 0.1f));  // one loop, same splits
    // 0.2 falls before the second frame's 0.25 and 0.5 before the third's 0.75, so neither shows
    // anything new; a split time itself already counts as reached.
    EXPECT_EQ(play(s, animate, { 0, 0.2f, 0.25f, 0.5f, 0.8f, 1 }),
              (Shown{ { 0 }, {}, { 1 }, {}, { 2 }, {} }));
    EXPECT_EQ(s->current(), 2);
}

TEST_F(AnimateTest, ASlowFrameShowsEveryFramePassedInTurn)
{
    CCAnimate* animate = CCAnimate::create(animation({ 1, 1, 1, 1 }, 0.1f));
    RecordingSprite* s = started(animate);
    // The splits are 0, 0.25, 0.5 and 0.75, so the jump to 0.9 passes three of them and none is
    // left out.
    EXPECT_EQ(play(s, animate, { 0, 0.9f }), (Shown{ { 0 }, { 1, 2, 3 } }));
    EXPECT_EQ(s->current(), 3);

    // one frame shows on the first update
    CCAnimate* single = CCAnimate::create(animation({ 1 }, 0.1f));
    RecordingSprite* s1 = started(single);
    EXPECT_EQ(play(s1, single, { 0, 0.5f, 1 }), (Shown{ { 0 }, {}, {} }));
}

TEST_F(AnimateTest, LoopsStartAgainAtTheFirstFrameAndTheEndShowsWhatIsLeft)
{
    CCAnimate* animate = CCAnimate::create(animation({ 1, 2, 1 }, 0.1f, 2));
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.8f);
    RecordingSprite* s = started(animate);
    // 0.6 is the second loop at 0.2: the first loop's last frame is skipped;
    // the final update shows the rest of the last loop
    EXPECT_EQ(play(s, animate, { 0, 0.3f, 0.6f, 1 }), (Shown{ { 0 }, { 1 }, { 0 }, { 1, 2 } }));
}

TEST_F(AnimateTest, ZeroDelaysNeverDivideByZero)
{
    // no time per unit: the whole animate takes no time but the frames keep
    // their order
    CCAnimate* noDelay = CCAnimate::create(animation({ 1, 2, 1 }, 0));
    EXPECT_FLOAT_EQ(noDelay->getDuration(), FLT_EPSILON);
    EXPECT_EQ(noDelay->getSplitTimes(), (std::vector<float>{ 0, 0.25f, 0.75f }));
    RecordingSprite* s = sprite();
    run(s, noDelay);
    // The first step shows frame 0. The next one already exceeds the tiny duration, so the
    // remaining frames come together and the action ends within the three steps.
    step(1 / 60.f, 3);
    EXPECT_EQ(s->shown, (std::vector<int>{ 0, 1, 2 }));
    EXPECT_EQ(s->numberOfRunningActions(), 0u);

    // no units at all: every frame starts at once and the last one stays
    CCAnimate* noUnits = CCAnimate::create(animation({ 0, 0, 0 }, 0.5f));
    EXPECT_EQ(noUnits->getSplitTimes(), (std::vector<float>{ 0, 0, 0 }));
    RecordingSprite* s2 = started(noUnits);
    EXPECT_EQ(play(s2, noUnits, { 0, 1 }), (Shown{ { 0, 1, 2 }, {} }));

    // no loops: no time
    EXPECT_FLOAT_EQ(CCAnimate::create(animation({ 1, 1 }, 0.1f, 0))->getDuration(), FLT_EPSILON);
}

TEST_F(AnimateTest, RestoringPutsTheEarlierFrameBackOnlyWhenStopped)
{
    struct Case {
        bool restore;
        bool removedEarly;
        int finalFrame;  // -1: the sprite's own frame
    };
    const Case cases[] = {
        { true, false, -1 },
        { false, false, 1 },
        // removing all actions sends no stop
        { true, true, 0 },
    };
    for (const Case& c : cases) {
        CCAnimation* a = animation({ 1, 1 }, 0.1f);
        a->setRestoreOriginalFrame(c.restore);
        RecordingSprite* s = sprite();
        run(s, CCAnimate::create(a));
        if (c.removedEarly) {
            // 0.05 of 0.2 seconds has been played, a share of 0.25, so the first frame is still
            // showing; the second starts at 0.5.
            step(0.05f, 2);
            s->stopAllActions();
        } else {
            // One step to start the clock and four for the 0.2 seconds, plus one to spare, so the
            // action has finished and been removed by the manager.
            step(0.05f, 6);
            EXPECT_EQ(s->numberOfRunningActions(), 0u);
        }
        EXPECT_EQ(s->current(), c.finalFrame) << c.restore << c.removedEarly;
        // The rectangle is compared as well, so that -1 stands for the sprite's own picture and
        // not just for none of the animation's frames.
        if (c.finalFrame == -1) {
            EXPECT_TRUE(s->getTextureRect().equals(CCRect(0, 32, 16, 16)));
        }
    }
}

TEST_F(AnimateTest, OnANodeThatIsNoSpriteItDoesNothing)
{
    CCAnimation* a = animation({ 1, 1 }, 0.1f);
    a->setRestoreOriginalFrame(true);
    CCNode* node = CCNode::create();
    run(node, CCAnimate::create(a));
    step(0.1f, 4);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);

    // the same action object on a sprite afterwards still plays
    CCAnimate* animate = CCAnimate::create(animation({ 1, 1 }, 0.1f));
    animate->startWithTarget(CCNode::create());
    // Plays to the end on a plain node. The progress made here must not carry over, or the sprite
    // below would show nothing.
    animate->update(1);
    RecordingSprite* s = started(animate);
    animate->update(1);
    EXPECT_EQ(s->shown, (std::vector<int>{ 0, 1 }));
}

TEST_F(AnimateTest, RepeatingRestartsAtTheFirstFrame)
{
    RecordingSprite* s = sprite();
    run(s, CCRepeatForever::create(CCAnimate::create(animation({ 1, 1 }, 0.1f))));
    // Twelve steps of 0.05 cover more than two passes of 0.2 seconds, enough for the four frames
    // compared.
    step(0.05f, 12);
    ASSERT_GE(s->shown.size(), 4u);
    EXPECT_EQ(std::vector<int>(s->shown.begin(), s->shown.begin() + 4), (std::vector<int>{ 0, 1, 0, 1 }));
}

TEST_F(AnimateTest, TheReversePlaysCopiesOfTheFramesBackwards)
{
    CCAnimation* a = animation({ 1, 2, 3 }, 0.1f, 2);
    a->setRestoreOriginalFrame(true);
    static_cast<CCAnimationFrame*>(a->getFrames()->objectAtIndex(2))->setUserInfo(D({ { "cue", S("end") } }));
    CCAnimate* animate = CCAnimate::create(a);

    CCAnimate* back = static_cast<CCAnimate*>(animate->reverse());
    ASSERT_NE(back, nullptr);
    CCAnimation* r = back->getAnimation();
    EXPECT_EQ(indices(r), (std::vector<int>{ 2, 1, 0 }));
    EXPECT_NE(r->getFrames()->objectAtIndex(0), a->getFrames()->objectAtIndex(2));
    CCAnimationFrame* first = static_cast<CCAnimationFrame*>(r->getFrames()->objectAtIndex(0));
    EXPECT_FLOAT_EQ(first->getDelayUnits(), 3);
    ASSERT_NE(first->getUserInfo(), nullptr);
    EXPECT_STREQ(first->getUserInfo()->valueForKey("cue")->getCString(), "end");
    EXPECT_FLOAT_EQ(r->getDelayPerUnit(), 0.1f);
    EXPECT_EQ(r->getLoops(), 2u);
    EXPECT_TRUE(r->getRestoreOriginalFrame());
    // The units now run 3, 2, 1 of six, giving 0, 3/6 and 5/6.
    EXPECT_EQ(back->getSplitTimes(), (std::vector<float>{ 0, 0.5f, 5 / 6.f }));
    EXPECT_FLOAT_EQ(back->getDuration(), animate->getDuration());

    // a copy plays a copy of the animation sharing its frames
    CCAnimate* copy = static_cast<CCAnimate*>(animate->copy()->autorelease());
    EXPECT_NE(copy->getAnimation(), a);
    EXPECT_EQ(copy->getAnimation()->getFrames()->objectAtIndex(1), a->getFrames()->objectAtIndex(1));
    EXPECT_FLOAT_EQ(copy->getDuration(), animate->getDuration());
    EXPECT_EQ(copy->getSplitTimes(), animate->getSplitTimes());
}
