/*
 * Checks how interval actions measure time and how the composite ones (sequence, spawn, repeat,
 * reverse time, targeted action) divide it among their parts. Probe actions write their start,
 * each progress value and their stop into a shared log, so a test can compare the exact order of
 * calls. Call counters show how often an instant action fires, and node positions show the
 * combined effect. As the first frame only starts an action, n frames cover n - 1 steps of time.
 * The last tests check that composites pass reversing and copying on to their parts.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "actions/CCActionEase.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"
#include "cocoa/CCArray.h"

using namespace stage2d;
using stage2d_test::ActionTest;
using stage2d_test::CallCounter;
using stage2d_test::ProbeAction;
using testing::ElementsAre;

namespace {

using Log = std::vector<std::string>;

}  // namespace

// ---------------------------------------------------------------- timing

TEST_F(ActionTest, DurationThatIsNotANumberIsTreatedAsZero)
{
    CCNode* node = makeNode();
    // A NaN fails every ordinary comparison, so it needs handling of its own. It ends up as the
    // same tiny positive duration that stands for zero, which elapsed time can still be divided
    // by.
    CCActionInterval* a = CCDelayTime::create(NAN);
    EXPECT_EQ(a->getDuration(), FLT_EPSILON);
    node->runAction(a);
    // One frame starts the action and the next one completes it.
    frames(2, 0.1f);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

// -------------------------------------------------------------- sequence

TEST_F(ActionTest, SequenceSplitsItsTimeByTheDurationsOfItsParts)
{
    // The probes keep writing through this address, so the log has to outlive their runs.
    Log log;
    CCNode* node = makeNode();
    // The parts last 1 s and 3 s, so the split lies at 1 / (1 + 3) = 0.25 of the sequence.
    CCSequence* seq = CCSequence::createWithTwoActions(ProbeAction::create("A", 1, &log),
                                                       ProbeAction::create("B", 3, &log));
    EXPECT_FLOAT_EQ(seq->getDuration(), 4);
    node->runAction(seq);
    frames(5, 1.0f);  // progress 0, 1/4 (the split), 1/2, 3/4, 1
    // The frame that lands on the split finishes A with 1 and also starts B with 0. At progress
    // 1/2, B is at (0.5 - 0.25) / 0.75 = 0.333333.
    EXPECT_THAT(log, ElementsAre("A:start", "A:0",                       //
                                 "A:1", "A:stop", "B:start", "B:0",      //
                                 "B:0.333333", "B:0.666667", "B:1", "B:stop"));
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SequenceFinishesItsFirstPartWhenAFrameJumpsPastIt)
{
    Log log;
    CCNode* node = makeNode();
    node->runAction(CCSequence::createWithTwoActions(ProbeAction::create("A", 1, &log),
                                                     ProbeAction::create("B", 1, &log)));
    tick(0.1f);
    // Drops the entries of the starting frame, so only the long frame is compared.
    log.clear();
    // 1.5 s of 2 s is progress 0.75, which puts B at (0.75 - 0.5) / 0.5 = 0.5. A must still be
    // given its 1 before it stops, or the rest of its effect would be lost.
    tick(1.5f);  // straight past the first part
    EXPECT_THAT(log, ElementsAre("A:1", "A:stop", "B:start", "B:0.5"));
}

TEST_F(ActionTest, SequenceRunsInstantPartsExactlyOnceAtTheirMoment)
{
    CCNode* node = makeNode();
    CallCounter* first = CallCounter::create();
    CallCounter* last = CallCounter::create();
    // The list ends with nullptr, which tells the builder where to stop. The calls take no time,
    // so the whole lasts as long as the move, 1 s.
    node->runAction(CCSequence::create(CCCallFunc::create(first, callfunc_selector(CallCounter::hit)),
                                       CCMoveBy::create(1, CCPoint(100, 0)),
                                       CCCallFunc::create(last, callfunc_selector(CallCounter::hit)),
                                       nullptr));
    tick(0.25f);
    // the leading call runs on the first frame, and the move starts there too
    EXPECT_EQ(first->hits, 1);
    EXPECT_EQ(node->getPositionX(), 0);
    tick(0.5f);
    EXPECT_EQ(node->getPositionX(), 50);
    // The trailing call belongs to the end of the move, so halfway through it must not have fired.
    EXPECT_EQ(last->hits, 0);
    // The first of these frames reaches the end. The other two show that neither call fires a
    // second time.
    frames(3, 0.5f);
    EXPECT_EQ(node->getPositionX(), 100);
    EXPECT_EQ(first->hits, 1);
    EXPECT_EQ(last->hits, 1);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SequenceBuildersFoldFromTheLeftAndPadASingleAction)
{
    Log log;
    // a single action lasts as long as it does and behaves like it
    CCSequence* single = CCSequence::create(ProbeAction::create("A", 2, &log), nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_FLOAT_EQ(single->getDuration(), 2);
    CCNode* node = makeNode();
    node->runAction(single);
    frames(3, 1.0f);
    EXPECT_THAT(log, ElementsAre("A:start", "A:0", "A:0.5", "A:1", "A:stop"));

    // (a, b, c) runs as ((a, b), c): a, b and c each take a third
    log.clear();
    CCArray* actions = CCArray::create();
    actions->addObject(ProbeAction::create("A", 1, &log));
    actions->addObject(ProbeAction::create("B", 1, &log));
    actions->addObject(ProbeAction::create("C", 1, &log));
    // The outer split lies at 2/3 and the inner one at 1/2. After 1 s the outer progress is 1/3,
    // which is 1/2 for the inner pair, just where A ends and B starts.
    CCSequence* three = CCSequence::create(actions);
    ASSERT_NE(three, nullptr);
    EXPECT_FLOAT_EQ(three->getDuration(), 3);
    node->runAction(three);
    frames(4, 1.0f);
    EXPECT_THAT(log, ElementsAre("A:start", "A:0", "A:1", "A:stop", "B:start", "B:0", "B:1", "B:stop",
                                 "C:start", "C:0", "C:1", "C:stop"));

    // The cast selects the overload that takes a list of actions. With nothing in the list there
    // is no sequence to build.
    EXPECT_EQ(CCSequence::create(static_cast<CCFiniteTimeAction*>(nullptr), nullptr), nullptr);
    EXPECT_EQ(CCSequence::create(CCArray::create()), nullptr);
    EXPECT_EQ(CCSequence::create(static_cast<CCArray*>(nullptr)), nullptr);
    // One missing part is enough to refuse the whole sequence.
    EXPECT_EQ(CCSequence::createWithTwoActions(CCDelayTime::create(1), nullptr), nullptr);
    // an array from a script may hold anything
    CCArray* mixed = CCArray::create();
    mixed->addObject(CCDelayTime::create(1));
    // A node is an object the array accepts but not an action, so the builder has to check the
    // type of each element instead of just casting it.
    mixed->addObject(CCNode::create());
    EXPECT_EQ(CCSequence::create(mixed), nullptr);
}

TEST_F(ActionTest, SequenceUnderReverseTimeRunsItsPartsBackwards)
{
    Log log;
    CCNode* node = makeNode();
    // Reverse time hands its inner action 1 - t. Progress 0.5 is the split itself and still
    // belongs to B, as its 0. At 0.25 the sequence has to step back: B gets 0 and stops, then A is
    // started again and put at 0.25 / 0.5 = 0.5.
    node->runAction(CCReverseTime::create(CCSequence::createWithTwoActions(
        ProbeAction::create("A", 1, &log), ProbeAction::create("B", 1, &log))));
    frames(5, 0.5f);  // sequence progress 1, 0.75, 0.5, 0.25, 0
    // the first frame gives the sequence 1: the first part is run through
    EXPECT_THAT(log, ElementsAre("A:start", "A:1", "A:stop", "B:start", "B:1",  //
                                 "B:0.5", "B:0",                                  //
                                 "B:0", "B:stop", "A:start", "A:0.5",             // back into the first part
                                 "A:0", "A:stop"));
}

// ----------------------------------------------------------------- spawn

TEST_F(ActionTest, SpawnPadsTheShorterActionSoBothShareTheProgress)
{
    Log log;
    CCNode* node = makeNode();
    // The spawn lasts as long as its longer part, so A is followed by 2 s of padding in a
    // sequence. B starts together with the spawn, but the sequence starts A only on its first
    // update, which is why B:start comes first in the log.
    CCSpawn* spawn = CCSpawn::createWithTwoActions(ProbeAction::create("A", 1, &log),
                                                   ProbeAction::create("B", 3, &log));
    EXPECT_FLOAT_EQ(spawn->getDuration(), 3);
    node->runAction(spawn);
    // Seven frames cover 0 to 3 s. Each step of 0.5 s is half of A but only a sixth of B.
    frames(7, 0.5f);
    // the 1 s action ends at a third of the spawn, its padding runs out the rest
    EXPECT_THAT(log, ElementsAre("B:start", "A:start", "A:0", "B:0", "A:0.5", "B:0.166667", "A:1", "A:stop",
                                 "B:0.333333", "B:0.5", "B:0.666667", "B:0.833333", "B:1", "B:stop"));
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SpawnFromAListRunsEveryActionTogether)
{
    CCNode* node = makeNode();
    node->setScale(1);
    // The durations of 2, 1 and 0.5 s are all padded to 2 s, yet each action must keep its own
    // pace.
    node->runAction(CCSpawn::create(CCMoveBy::create(2, CCPoint(100, 0)), CCRotateBy::create(1, 90),
                                    CCScaleTo::create(0.5f, 3), nullptr));
    tick(0);
    tick(0.5f);
    // After 0.5 s the move has done a quarter (25), the rotation half (45), and the scale is
    // already complete at 3.
    EXPECT_FLOAT_EQ(node->getPositionX(), 25);
    EXPECT_FLOAT_EQ(node->getRotation(), 45);
    EXPECT_FLOAT_EQ(node->getScaleX(), 3);
    // The remaining 1.5 s bring the spawn to its full 2 s. The parts that finished earlier must
    // hold their end values.
    frames(3, 0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 100);
    EXPECT_FLOAT_EQ(node->getRotation(), 90);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);

    // As with a sequence, a single action gets a partner that adds no time.
    CCSpawn* single = CCSpawn::create(CCMoveBy::create(2, CCPoint(100, 0)), nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_FLOAT_EQ(single->getDuration(), 2);
    EXPECT_EQ(CCSpawn::create(CCArray::create()), nullptr);
    EXPECT_EQ(CCSpawn::createWithTwoActions(nullptr, CCDelayTime::create(1)), nullptr);
}

// ---------------------------------------------------------------- repeat

TEST_F(ActionTest, RepeatRestartsItsActionForEachRun)
{
    Log log;
    CCNode* node = makeNode();
    CCRepeat* repeat = CCRepeat::create(ProbeAction::create("A", 1, &log), 2);
    EXPECT_FLOAT_EQ(repeat->getDuration(), 2);
    node->runAction(repeat);
    // Landing exactly on the end of the first run gives the probe a 1, and closing that run gives
    // it another, so A:1 appears twice. The last run is stopped once by itself and once by the
    // repeat, so a repeated action must put up with a second stop.
    frames(5, 0.5f);  // progress 0, 1/4, 1/2, 3/4, 1
    // Within a run the inner progress is fmod(t x times, 1). The frame that
    // reaches or crosses the end of a run hands it the progress within the
    // current run in its own units, so a move never jumps back for a frame.
    EXPECT_THAT(log, ElementsAre("A:start", "A:0", "A:0.5", "A:1",        //
                                 "A:1", "A:stop", "A:start", "A:0.5",     // the first run ends
                                 "A:1", "A:stop",                         // the second
                                 "A:stop"));                              // the repeat's own stop
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatRunsItsActionExactlyThatManyTimesWhenTheRunSharesRoundDown)
{
    // twelve shares of 1/12 add up to just under 1 in floats
    CCNode* node = makeNode();
    CallCounter* counter = CallCounter::create();
    // Each run adds 1 to x and one hit, so both figures count the completed runs.
    node->runAction(CCRepeat::create(
        CCSequence::create(CCMoveBy::create(1, CCPoint(1, 0)),
                           CCCallFunc::create(counter, callfunc_selector(CallCounter::hit)), nullptr),
        12));
    tick(0.1f);
    // A single frame longer than all 12 s has to close every run. With the summed shares just
    // below 1, a check on time alone would begin a thirteenth run at progress 1.
    tick(20);
    EXPECT_EQ(counter->hits, 12);
    EXPECT_FLOAT_EQ(node->getPositionX(), 12);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatMovesSteadilyAcrossTheEndOfARun)
{
    CCNode* node = makeNode();
    node->runAction(CCRepeat::create(CCMoveBy::create(1, CCPoint(100, 0)), 2));
    tick(0.1f);   // starts
    tick(0.75f);  // 3/4 into the first run
    EXPECT_NEAR(node->getPositionX(), 75, 0.01);
    tick(0.5f);   // crosses into the second run, a quarter in
    // 1.25 s is a quarter into the second run. The first run must be completed to 100 before the
    // second starts there and adds 25. Otherwise the part between 75 and 100 would be missing.
    EXPECT_NEAR(node->getPositionX(), 125, 0.01);
    tick(0.5f);
    EXPECT_NEAR(node->getPositionX(), 175, 0.01);
}

TEST_F(ActionTest, RepeatCompletesEveryRunALongFrameSkipsOver)
{
    CCNode* node = makeNode();
    node->runAction(CCRepeat::create(CCMoveBy::create(1, CCPoint(100, 0)), 3));
    tick(0.1f);
    // The frame goes past the end at 3 s. Each of the three runs must be finished and restarted
    // within it, and the 0.5 s left over adds nothing.
    tick(3.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 300);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatOfAnInstantActionRunsItExactlyThatManyTimes)
{
    for (unsigned int times : {0u, 1u, 3u}) {
        SCOPED_TRACE(times);
        CCNode* node = makeNode();
        CallCounter* counter = CallCounter::create();
        // An instant action has no duration, so the repeat lasts 0 s as well and elapsed time
        // cannot tell one run from the next. The runs have to be counted.
        CCRepeat* repeat = CCRepeat::create(CCCallFunc::create(counter, callfunc_selector(CallCounter::hit)), times);

        // the original, a copy and a reverse all run it `times` times
        CCRepeat* copy = static_cast<CCRepeat*>(repeat->copy()->autorelease());
        CCActionInterval* reversed = repeat->reverse();
        ASSERT_NE(reversed, nullptr);
        CCActionInterval* runs[] = {repeat, copy, reversed};
        for (CCActionInterval* action : runs) {
            // The repeat, its copy and its reverse all call the same counter, so it is set back
            // before each of them.
            counter->hits = 0;
            node->runAction(action);
            // More frames than the repeat needs, to show that no further call follows once it is
            // done.
            frames(4, 0.1f);
            EXPECT_EQ(counter->hits, static_cast<int>(times));
            EXPECT_EQ(node->numberOfRunningActions(), 0u);
        }
    }
}

TEST_F(ActionTest, RepeatOfZeroRunsNothing)
{
    Log log;
    CCNode* node = makeNode(5, 5);
    // Zero times means no change at all: the node must stay at 5 and not take even one step of the
    // move.
    node->runAction(CCRepeat::create(CCMoveBy::create(1, CCPoint(100, 0)), 0));
    node->runAction(CCRepeat::create(ProbeAction::create("A", 1, &log), 0));
    frames(3, 0.5f);
    EXPECT_EQ(node->getPositionX(), 5);
    // The repeat still starts and stops its inner action along with itself but never hands it any
    // progress.
    EXPECT_THAT(log, ElementsAre("A:start", "A:stop"));
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatOfASequenceWithAnInstantRunsItOncePerRun)
{
    CCNode* node = makeNode();
    CallCounter* counter = CallCounter::create();
    node->runAction(CCRepeat::create(
        CCSequence::create(CCMoveBy::create(0.5f, CCPoint(10, 0)),
                           CCCallFunc::create(counter, callfunc_selector(CallCounter::hit)), nullptr),
        4));
    // Four runs of 0.5 s take 2 s, which the ninth frame reaches. Every second frame lands on the
    // end of a run, where the call must fire once and not again in the next frame.
    frames(10, 0.25f);
    EXPECT_EQ(counter->hits, 4);
    EXPECT_FLOAT_EQ(node->getPositionX(), 40);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatForeverRestartsWithTheOvershoot)
{
    Log log;
    CCNode* node = makeNode();
    node->runAction(CCRepeatForever::create(ProbeAction::create("A", 1, &log)));
    // The elapsed times are 0, 0.6 and 1.2 s. The third frame finishes the run with 1, starts the
    // next one and gives it the 0.2 s left over, so no time is lost between runs.
    frames(3, 0.6f);
    EXPECT_THAT(log, ElementsAre("A:start", "A:0", "A:0.6",         //
                                 "A:1", "A:start", "A:0", "A:0.2"));  // no stop between runs
    // However long it runs, the action never counts as done and stays on the node.
    frames(100, 0.6f);
    EXPECT_EQ(node->numberOfRunningActions(), 1u);

    CCRepeatForever* forever = CCRepeatForever::create(CCDelayTime::create(1));
    // There is no end to measure, so the duration is 0, and the copy must report the same.
    EXPECT_EQ(forever->getDuration(), 0);
    CCRepeatForever* copy = static_cast<CCRepeatForever*>(forever->copy()->autorelease());
    EXPECT_EQ(copy->getDuration(), 0);
    EXPECT_EQ(CCRepeatForever::create(nullptr), nullptr);
}

// ---------------------------------------------------------- reverse time

TEST_F(ActionTest, ReverseTimeRunsAMoveBackToWhereTheNodeStood)
{
    CCNode* node = makeNode(10, 0);
    CCReverseTime* back = CCReverseTime::create(CCMoveBy::create(1, CCPoint(100, 0)));
    // The inner move gets progress 1 on the very first frame, so the node jumps to 10 + 100 = 110
    // at once and then travels back to 10.
    node->runAction(back);
    tick(0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 110);
    tick(0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 60);
    tick(0.5f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 10);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);

    // its reverse is a copy of the inner action
    CCActionInterval* forward = back->reverse();
    // Reversing a reversal gives the plain action back, so this must be a real move and not
    // another wrapper.
    ASSERT_NE(dynamic_cast<CCMoveBy*>(forward), nullptr);
    node->runAction(forward);
    frames(3, 0.5f);
    // The copy starts from 10, where the way back ended, and moves forward by the full 100.
    EXPECT_FLOAT_EQ(node->getPositionX(), 110);
    EXPECT_EQ(CCReverseTime::create(nullptr), nullptr);
}

// --------------------------------------------------------- targeted action

TEST_F(ActionTest, TargetedActionChangesItsForcedTarget)
{
    CCNode* a = makeNode();
    CCNode* b = makeNode();
    CCTargetedAction* action = CCTargetedAction::create(b, CCMoveBy::create(1, CCPoint(0, 50)));
    // The test still asks the action for its target, reverse and copy after the run is over, so it
    // keeps a reference until then.
    action->retain();
    EXPECT_EQ(action->getForcedTarget(), b);
    // Node a only carries the action in its list of running actions. The move itself works on b.
    a->runAction(action);
    frames(3, 0.5f);
    EXPECT_FLOAT_EQ(b->getPositionY(), 50);
    EXPECT_EQ(a->getPositionY(), 0);
    EXPECT_EQ(a->numberOfRunningActions(), 0u);
    // stopping leaves its own target set
    EXPECT_EQ(action->getTarget(), a);
    // There is no reverse even though the move inside has one, so composites that contain this
    // action cannot be reversed either.
    EXPECT_EQ(action->reverse(), nullptr);

    CCTargetedAction* copy = static_cast<CCTargetedAction*>(action->copy()->autorelease());
    EXPECT_EQ(copy->getForcedTarget(), b);
    // The forced target can be changed after creation. This is done on the copy, so the original
    // is left as it was.
    copy->setForcedTarget(a);
    EXPECT_EQ(copy->getForcedTarget(), a);
    action->release();

    // without a forced target it runs as a delay
    CCTargetedAction* aimless = CCTargetedAction::create(nullptr, CCMoveBy::create(1, CCPoint(0, 50)));
    ASSERT_NE(aimless, nullptr);
    a->runAction(aimless);
    frames(3, 0.5f);
    EXPECT_EQ(a->getPositionY(), 0);
    EXPECT_EQ(a->numberOfRunningActions(), 0u);
    // Leaving out the target is allowed, but leaving out the action is not.
    EXPECT_EQ(CCTargetedAction::create(a, nullptr), nullptr);
}

// ----------------------------------------------------------- extra action

TEST_F(ActionTest, ExtraActionDoesNothingAndTakesNoTime)
{
    ExtraAction* extra = ExtraAction::create();
    EXPECT_EQ(extra->getDuration(), 0);
    // It counts as done without ever having been started.
    EXPECT_TRUE(extra->isDone());
    CCObject* copy = extra->copy();
    EXPECT_NE(dynamic_cast<ExtraAction*>(copy), nullptr);
    // A count of 1 means that the caller alone owns the copy, so the release below frees it.
    EXPECT_EQ(copy->retainCount(), 1u);
    copy->release();
    EXPECT_NE(extra->reverse(), nullptr);

    CCNode* node = makeNode();
    node->runAction(extra);
    // One frame is enough for the node to drop it.
    tick(0.1f);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

// ------------------------------------------------------------- reverses

TEST_F(ActionTest, CompositesReverseTheirPartsInMirrorOrder)
{
    Log log;
    CCNode* node = makeNode();
    CCSequence* seq = CCSequence::createWithTwoActions(ProbeAction::create("A", 1, &log),
                                                       ProbeAction::create("B", 3, &log));
    // In the log, ~ marks the reverse of a probe. The mirrored sequence splits at 3/4, since B's 3
    // s now come first.
    node->runAction(seq->reverse());
    frames(5, 1.0f);
    // B's reverse (3 s) first, then A's
    EXPECT_THAT(log, ElementsAre("B~:start", "B~:0", "B~:0.333333", "B~:0.666667", "B~:1", "B~:stop", "A~:start",
                                 "A~:0", "A~:1", "A~:stop"));

    // a move and its reverse, in all the composites, bring the node back
    const struct {
        const char* name;
        // These are relative actions or a plain delay, so their reverses can be taken before any
        // of them has run.
        CCActionInterval* action;
    } cases[] = {
        {"sequence",
         CCSequence::create(CCMoveBy::create(1, CCPoint(30, 0)), CCMoveBy::create(1, CCPoint(0, 20)), nullptr)},
        {"spawn", CCSpawn::create(CCMoveBy::create(1, CCPoint(30, 0)), CCMoveBy::create(2, CCPoint(0, 20)), nullptr)},
        {"repeat", CCRepeat::create(CCMoveBy::create(1, CCPoint(30, 20)), 2)},
        {"ease", CCEaseIn::create(CCMoveBy::create(1, CCPoint(30, 20)), 2)},
        {"delay", CCDelayTime::create(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node->setPosition(0, 0);
        CCActionInterval* reversed = c.action->reverse();
        ASSERT_NE(reversed, nullptr);
        // Action and reverse run back to back in one sequence, so the reverse starts exactly where
        // the action ended.
        node->runAction(CCSequence::create(c.action, reversed, nullptr));
        // The longest pairs, such as the 2 s sequence and its reverse, take 4 s. Twelve frames
        // cover 5.5 s, which is enough for every row.
        frames(12, 0.5f);
        EXPECT_EQ(node->numberOfRunningActions(), 0u);
        EXPECT_NEAR(node->getPositionX(), 0, 1e-4);
        EXPECT_NEAR(node->getPositionY(), 0, 1e-4);
    }
}

TEST_F(ActionTest, ACompositeWithAPartThatHasNoReverseHasNone)
{
    // A rotation to an absolute angle has no reverse of its own, which makes it the part that
    // fails in each composite below.
    CCFiniteTimeAction* noReverse = CCRotateTo::create(1, 90);
    EXPECT_EQ(noReverse->reverse(), nullptr);
    // The same two parts are put into several composites. That works here because none of them is
    // run.
    CCActionInterval* fine = CCMoveBy::create(1, CCPoint(1, 1));

    EXPECT_EQ(CCSequence::create(fine, noReverse, nullptr)->reverse(), nullptr);
    // The order must not matter: a failing first part counts as much as a failing last one.
    EXPECT_EQ(CCSequence::create(noReverse, fine, nullptr)->reverse(), nullptr);
    EXPECT_EQ(CCSpawn::create(fine, noReverse, nullptr)->reverse(), nullptr);
    EXPECT_EQ(CCRepeat::create(noReverse, 2)->reverse(), nullptr);
    EXPECT_EQ(CCRepeatForever::create(CCRotateTo::create(1, 90))->reverse(), nullptr);
    EXPECT_EQ(CCSpeed::create(CCRotateTo::create(1, 90), 2)->reverse(), nullptr);
    EXPECT_EQ(CCEaseSineIn::create(CCRotateTo::create(1, 90))->reverse(), nullptr);
    // nested: the null travels up
    EXPECT_EQ(CCRepeat::create(CCSequence::create(fine, noReverse, nullptr), 2)->reverse(), nullptr);
    // The base class has no reverse, so an action type has to supply one itself.
    EXPECT_EQ(CCActionInterval::create(1)->reverse(), nullptr);
}

// ------------------------------------------------------------------ copies

TEST_F(ActionTest, CompositeCopiesRunLikeTheOriginalWithFreshParts)
{
    // Ends at (10, 10) after 3 s, and the delay in the middle makes a lost or swapped part show up
    // in the duration or the position.
    CCSequence* seq = CCSequence::create(CCMoveBy::create(1, CCPoint(10, 0)), CCDelayTime::create(1),
                                         CCMoveBy::create(1, CCPoint(0, 10)), nullptr);
    seq->setTag(7);
    auto copyOf = [](CCActionInterval* a) { return static_cast<CCActionInterval*>(a->copy()->autorelease()); };
    // All the wrappers share the one sequence, so their copies must copy the parts as well. The
    // double reverse hands on 1 - (1 - t) = t, so it runs forward like the rest.
    CCActionInterval* copies[] = {
        copyOf(seq),
        copyOf(CCSpawn::createWithTwoActions(seq, CCDelayTime::create(1))),
        copyOf(CCRepeat::create(seq, 1)),
        copyOf(CCReverseTime::create(CCReverseTime::create(seq))),
    };
    EXPECT_EQ(copies[0]->getTag(), 7);
    for (CCActionInterval* copy : copies) {
        CCNode* node = makeNode();
        // Every wrapper keeps the 3 s of the sequence: the delay of 1 s is padded, one repeat adds
        // nothing, and reversing does not change the length.
        EXPECT_FLOAT_EQ(copy->getDuration(), 3);
        node->runAction(copy);
        // Eight frames cover 3.5 s, a little more than the 3 s each copy needs.
        frames(8, 0.5f);
        EXPECT_EQ(node->numberOfRunningActions(), 0u);
        EXPECT_FLOAT_EQ(node->getPositionX(), 10);
        EXPECT_FLOAT_EQ(node->getPositionY(), 10);
    }
}
