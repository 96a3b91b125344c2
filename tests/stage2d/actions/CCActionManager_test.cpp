/*
 * Drives an action manager frame by frame and checks the exact order in which it starts, steps,
 * stops and frees actions. LoggingAction writes each of these events to a log; a test usually
 * clears the log after its setup, calls update once and compares the whole log, so a missing or
 * extra event fails as surely as a misplaced one. Popping the autorelease pool takes away the
 * test's own hold, which makes the manager's release show up as a dealloc entry. Hooks run from
 * inside a step change the manager while it is iterating. One test goes through the director's
 * scheduler instead of a private manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "actions/CCAction.h"
#include "actions/CCActionManager.h"
#include "cocoa/CCSet.h"
#include "platform/CCCommon.h"
#include "support/NodeTestSupport.h"

using namespace stage2d;
using stage2d_test::NodeTest;

namespace {

using Log = std::vector<std::string>;

// Logs "<name>:start", "<name>:step", "<name>:stop" and is done after a set
// number of steps (never by default). A hook runs inside each step.
class LoggingAction : public CCAction {
public:
    // The result is autoreleased: once the pool is popped, the pointer stays valid only while a
    // manager or an explicit retain holds the action.
    static LoggingAction* create(const std::string& name, Log* log, int doneAfter = -1)
    {
        auto* a = new LoggingAction(name, log, doneAfter);
        a->autorelease();
        return a;
    }
    // Destruction is logged too, so the log has to outlive every action that points to it.
    ~LoggingAction() override
    {
        if (m_log) {
            m_log->push_back(m_name + ":dealloc");
        }
    }

    void startWithTarget(CCNode* target) override
    {
        CCAction::startWithTarget(target);
        // A restart counts its steps from zero again, so one action can run more than once with
        // the same limit.
        m_steps = 0;
        note("start");
    }
    void step(float dt) override
    {
        ++m_steps;
        lastDt = dt;
        note("step");
        // The step is logged before the hook runs, so whatever the hook causes appears after it.
        // The hook is a member of this action, so the action must stay alive until the call
        // returns, even if the hook removes it from its manager.
        if (onStep) {
            onStep();
        }
    }
    // With a limit of 2 this is false after the first step and true after the second. A negative
    // limit never finishes; a limit of 0 is done before any step.
    bool isDone() override { return m_doneAfter >= 0 && m_steps >= m_doneAfter; }
    void stop() override
    {
        note("stop");
        CCAction::stop();
    }

    std::function<void()> onStep;
    float lastDt = 0;

private:
    LoggingAction(std::string name, Log* log, int doneAfter) : m_name(std::move(name)), m_log(log), m_doneAfter(doneAfter)
    {
    }
    void note(const char* what)
    {
        if (m_log) {
            m_log->push_back(m_name + ":" + what);
        }
    }

    std::string m_name;
    Log* m_log;
    int m_doneAfter;
    int m_steps = 0;
};

// The log sink is a plain function and cannot capture a test's local log, so the destination is
// kept here. Null means lines are dropped.
Log* g_capturedLog = nullptr;
void captureActionLog(const char* line)
{
    if (g_capturedLog) {
        g_capturedLog->push_back(line);
    }
}

// A manager of its own per test; the log outlives the actions.
class ActionManagerTest : public NodeTest {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        manager = new CCActionManager();
    }
    void TearDown() override
    {
        // Releasing the manager can free actions, which then write to the log. That works because
        // the log is a fixture member and is destroyed only after TearDown.
        manager->release();
        NodeTest::TearDown();
    }

    Log log;
    CCActionManager* manager = nullptr;
};

}  // namespace

TEST_F(ActionManagerTest, StartsStepsStopsAndReleasesAFinishedAction)
{
    CCNode* node = CCNode::create();
    LoggingAction* once = LoggingAction::create("once", &log, 1);
    LoggingAction* twice = LoggingAction::create("twice", &log, 2);
    manager->addAction(once, node, false);
    manager->addAction(twice, node, false);
    EXPECT_EQ(once->getTarget(), node);
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(node), 2u);

    CCPoolManager::sharedPoolManager()->pop();  // only the manager holds them now
    log.clear();
    manager->update(0.5f);
    // once reaches its limit of 1 on this step, so it is stopped and freed before twice is even
    // stepped. twice stands at 1 of 2 and needs the next update.
    EXPECT_EQ(log, (Log{"once:step", "once:stop", "once:dealloc", "twice:step"}));
    EXPECT_EQ(twice->lastDt, 0.5f);
    manager->update(0.5f);
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(node), 0u);
}

TEST_F(ActionManagerTest, StopAllActionsInsideAStepFinishesTheStepAndDropsTheEntry)
{
    CCNode* node = CCNode::create();
    // Sends the node's runAction and stopAllActions to the manager under test instead of the
    // default one.
    node->setActionManager(manager);
    node->onEnter();
    // This hold keeps the node alive after the pool is popped and after the entry is dropped, so
    // its retain count can still be read at the end.
    node->retain();
    LoggingAction* a = LoggingAction::create("a", &log);
    LoggingAction* b = LoggingAction::create("b", &log);
    a->onStep = [&] { node->stopAllActions(); };
    node->runAction(a);
    node->runAction(b);
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(node->retainCount(), 2u);  // the entry holds the target

    log.clear();
    // The hook empties the entry while a is the current action. b can go at once, but a has to be
    // kept until its own step has returned.
    manager->update(0.1f);
    // a is freed after its step returns, never stopped; b is not stepped
    EXPECT_EQ(log, (Log{"a:step", "b:dealloc", "a:dealloc"}));
    EXPECT_EQ(node->retainCount(), 1u);  // the entry is gone
    node->onExit();
    node->release();
}

TEST_F(ActionManagerTest, AnEntryEmptiedAndRefilledInOneStepSurvivesWithTheNewAction)
{
    CCNode* node = CCNode::create();
    node->setActionManager(manager);
    node->onEnter();
    LoggingAction* old = LoggingAction::create("old", &log);
    LoggingAction* fresh = LoggingAction::create("fresh", &log);
    old->onStep = [&] {
        node->stopAllActions();
        node->runAction(fresh);
    };
    node->runAction(old);
    // fresh reaches the manager only when the hook runs, so without this retain the pool would
    // free it first. The node needs none, as its entry already holds it.
    fresh->retain();
    CCPoolManager::sharedPoolManager()->pop();

    log.clear();
    manager->update(0.1f);
    // The refilled entry is the one being iterated, so fresh is started inside the hook and
    // stepped in the same pass, after old has been freed.
    EXPECT_EQ(log, (Log{"old:step", "fresh:start", "old:dealloc", "fresh:step"}));
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(node), 1u);
    log.clear();
    manager->update(0.1f);
    EXPECT_EQ(log, (Log{"fresh:step"}));
    node->onExit();
    node->stopAllActions();  // the entry and the node would hold each other
    fresh->release();
}

TEST_F(ActionManagerTest, RemovalsDuringAPassSkipNothingAndStopNothing)
{
    CCNode* node = CCNode::create();
    LoggingAction* a = LoggingAction::create("a", &log);
    LoggingAction* b = LoggingAction::create("b", &log);
    LoggingAction* c = LoggingAction::create("c", &log);
    LoggingAction* d = LoggingAction::create("d", &log);
    for (LoggingAction* x : {a, b, c, d}) {
        manager->addAction(x, node, false);
        // The extra hold keeps removed actions alive, so the log shows steps alone and the
        // pointers stay usable until the release at the end.
        x->retain();
    }
    // b removes a (before it) and itself; c must still be stepped next
    b->onStep = [&] {
        manager->removeAction(a);
        manager->removeAction(b);
    };

    log.clear();
    manager->update(0.1f);
    // When b's hook returns, the list has shrunk from a, b, c, d to c, d. A loop that simply moved
    // on from index 1 to 2 would miss both, so its position has to move back with each removal at
    // or before it. No stop appears, since removal does not call it.
    EXPECT_EQ(log, (Log{"a:step", "b:step", "c:step", "d:step"}));
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(node), 2u);
    log.clear();
    manager->update(0.1f);
    EXPECT_EQ(log, (Log{"c:step", "d:step"}));
    for (LoggingAction* x : {a, b, c, d}) {
        x->release();
    }
}

TEST_F(ActionManagerTest, TargetsAreSteppedInTheOrderTheyArrived)
{
    std::vector<CCNode*> nodes;
    for (int i = 0; i < 40; ++i) {
        CCNode* node = CCNode::create();
        nodes.push_back(node);
        manager->addAction(LoggingAction::create("t" + std::to_string(i), &log), node, false);
    }
    // removing targets in between keeps the rest in order
    manager->removeAllActionsFromTarget(nodes[3]);
    manager->removeAllActionsFromTarget(nodes[20]);
    log.clear();
    manager->update(0.1f);

    Log expected;
    for (int i = 0; i < 40; ++i) {
        if (i != 3 && i != 20) {
            expected.push_back("t" + std::to_string(i) + ":step");
        }
    }
    // Order must survive removal from the middle: filling the gap at 3 with the last target would
    // put t39 between t2 and t4.
    EXPECT_EQ(log, expected);
}

TEST_F(ActionManagerTest, NewTargetsJoinThePassButVisitedTargetsWait)
{
    CCNode* first = CCNode::create();
    CCNode* late = CCNode::create();
    LoggingAction* trigger = LoggingAction::create("trigger", &log);
    LoggingAction* newcomer = LoggingAction::create("newcomer", &log);
    LoggingAction* sibling = LoggingAction::create("sibling", &log);
    trigger->onStep = [&] {
        // The check keeps later passes from adding newcomer again once it is running.
        if (manager->numberOfRunningActionsInTarget(late) == 0) {
            manager->addAction(newcomer, late, false);
        }
    };
    manager->addAction(trigger, first, false);

    log.clear();
    manager->update(0.1f);
    EXPECT_EQ(log, (Log{"trigger:step", "newcomer:start", "newcomer:step"}));

    // an action added to the target after its loop waits for the next frame
    newcomer->onStep = [&] {
        // True only while trigger is alone on first, so sibling is added once, in the second pass.
        if (manager->numberOfRunningActionsInTarget(first) == 1) {
            manager->addAction(sibling, first, false);
        }
    };
    log.clear();
    manager->update(0.1f);
    EXPECT_EQ(log, (Log{"trigger:step", "newcomer:step", "sibling:start"}));
    log.clear();
    manager->update(0.1f);
    // sibling shares first's entry, so it now runs straight after trigger and ahead of newcomer,
    // although it was added last.
    EXPECT_EQ(log, (Log{"trigger:step", "sibling:step", "newcomer:step"}));
}

TEST_F(ActionManagerTest, PausedTargetsHoldTheirActions)
{
    CCNode* node = CCNode::create();
    LoggingAction* a = LoggingAction::create("a", &log);
    manager->addAction(a, node, true);
    manager->update(0.1f);
    // Pausing holds back steps only: the action is started as soon as it is added.
    EXPECT_EQ(log, (Log{"a:start"}));

    // the paused flag is the entry's: a later add does not change it
    manager->addAction(LoggingAction::create("b", &log), node, false);
    manager->update(0.1f);
    EXPECT_EQ(log, (Log{"a:start", "b:start"}));

    manager->resumeTarget(node);
    manager->update(0.1f);
    EXPECT_EQ(log, (Log{"a:start", "b:start", "a:step", "b:step"}));

    // pausing everything answers only the targets that were running
    CCNode* other = CCNode::create();
    manager->addAction(LoggingAction::create("o", &log), other, true);
    CCSet* paused = manager->pauseAllRunningActions();
    // other was added paused, so it is left out of the set. Resuming the set therefore does not
    // wake it, and no "o:step" shows up below.
    EXPECT_EQ(paused->count(), 1);
    EXPECT_TRUE(paused->containsObject(node));
    manager->resumeTargets(paused);
    log.clear();
    manager->update(0.1f);
    EXPECT_EQ(log, (Log{"a:step", "b:step"}));

    // no entry, nothing to do
    manager->pauseTarget(CCNode::create());
    manager->resumeTarget(nullptr);
}

TEST_F(ActionManagerTest, TagLookupsAndRemovals)
{
    CCNode* node = CCNode::create();
    CCNode* other = CCNode::create();
    LoggingAction* first = LoggingAction::create("first", &log);
    LoggingAction* second = LoggingAction::create("second", &log);
    LoggingAction* untagged = LoggingAction::create("untagged", &log);
    first->setTag(5);
    second->setTag(5);
    manager->addAction(untagged, node, false);
    manager->addAction(first, node, false);
    manager->addAction(second, node, false);

    // Two actions carry tag 5; the lookup returns the one added first.
    EXPECT_EQ(manager->getActionByTag(5, node), first);
    EXPECT_EQ(manager->getActionByTag(6, node), nullptr);
    EXPECT_EQ(manager->getActionByTag(5, other), nullptr);
    // An action that was never given a tag carries the invalid one, so looking that value up finds
    // it. The cast matches the unsigned parameter.
    EXPECT_EQ(manager->getActionByTag(static_cast<unsigned int>(kCCActionTagInvalid), node), untagged);

    // Removes the first match only, which takes the count from 3 to 2 and leaves second to answer
    // to tag 5.
    manager->removeActionByTag(5, node);
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(node), 2u);
    EXPECT_EQ(manager->getActionByTag(5, node), second);

    // restarted on another node, the action answers to that node only
    second->startWithTarget(other);
    manager->removeActionByTag(5, node);
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(node), 2u);
    manager->removeAction(second);  // looks in other's entry: not there
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(node), 2u);

    // null arguments are ignored
    manager->removeAction(nullptr);
    manager->removeActionByTag(5, nullptr);
    manager->removeAllActionsFromTarget(nullptr);
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(nullptr), 0u);
}

TEST_F(ActionManagerTest, RefusesNullsAndActionsAlreadyRunning)
{
    Log captured;
    g_capturedLog = &captured;
    CCLogSetSink(captureActionLog);

    CCNode* node = CCNode::create();
    CCNode* other = CCNode::create();
    LoggingAction* a = LoggingAction::create("a", &log);
    manager->addAction(nullptr, node, false);
    manager->addAction(a, nullptr, false);
    EXPECT_EQ(a->getTarget(), nullptr);

    manager->addAction(a, node, false);
    manager->addAction(a, node, false);
    // An action has one target at a time, so it is refused for a different node just as for the
    // same one. Neither refusal starts it again.
    manager->addAction(a, other, false);
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(node), 1u);
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(other), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "a:start"), 1);

    // removed (not by finishing), the same action may run again
    manager->removeAction(a);
    manager->addAction(a, other, false);
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(other), 1u);

    // Undone before the ASSERT below, which leaves the test at once when it fails and would keep
    // the sink aimed at a local log that no longer exists.
    CCLogSetSink(nullptr);
    g_capturedLog = nullptr;
    // One line for each refused add, in call order: null action, null target, then the two
    // repeats. Index 2 is thus the first repeat.
    ASSERT_EQ(captured.size(), 4u);
    EXPECT_NE(captured[2].find("already running"), std::string::npos);
}

TEST_F(ActionManagerTest, AnActionStoppedFromOutsideIsDroppedUnstepped)
{
    CCNode* node = CCNode::create();
    LoggingAction* a = LoggingAction::create("a", &log);
    LoggingAction* b = LoggingAction::create("b", &log);
    manager->addAction(a, node, false);
    manager->addAction(b, node, false);
    a->stop();

    log.clear();
    manager->update(0.1f);
    // Stopping a cleared its target but left it in the entry; the pass drops it without a step or
    // a second stop. No dealloc is logged because the pool still holds it.
    EXPECT_EQ(log, (Log{"b:step"}));
    EXPECT_EQ(manager->numberOfRunningActionsInTarget(node), 1u);
}

TEST_F(ActionManagerTest, DestroyingTheManagerReleasesTargetsAndActions)
{
    CCNode* node = new CCNode();
    LoggingAction* a = LoggingAction::create("a", &log);
    manager->addAction(a, node, false);
    CCPoolManager::sharedPoolManager()->pop();
    // One count belongs to the test, from new, and one to the manager's entry.
    EXPECT_EQ(node->retainCount(), 2u);
    manager->release();
    // TearDown releases the manager, so the destroyed one has to be replaced.
    manager = new CCActionManager();
    EXPECT_EQ(node->retainCount(), 1u);
    EXPECT_EQ(log.back(), "a:dealloc");
    node->release();
}

// ------------------------------------------------------- the director's

TEST_F(NodeTest, TheDirectorsSchedulerStepsActionsBeforeEveryUpdate)
{
    Log log;
    struct Updater : CCNode {
        Updater(Log* l, std::string n) : log(l), name(std::move(n)) {}
        void update(float) override { log->push_back(name); }
        Log* log;
        std::string name;
    };
    CCScheduler* scheduler = director->getScheduler();
    auto* lowest = new Updater(&log, "update:INT_MIN+1");
    auto* negative = new Updater(&log, "update:-5");
    auto* zero = new Updater(&log, "update:0");
    // Scheduled in the reverse of the expected order, so the log can only match if priority
    // decides and not arrival.
    scheduler->scheduleUpdateForTarget(zero, 0, false);
    scheduler->scheduleUpdateForTarget(negative, -5, false);
    // Only one int lies below this priority, so actions have to run ahead of practically any
    // update a caller can schedule.
    scheduler->scheduleUpdateForTarget(lowest, INT_MIN + 1, false);

    CCNode* node = CCNode::create();
    node->onEnter();
    node->runAction(LoggingAction::create("action", &log));
    log.clear();
    tick(0.1f);
    EXPECT_EQ(log, (Log{"action:step", "update:INT_MIN+1", "update:-5", "update:0"}));

    node->onExit();
    node->stopAllActions();
    // Each updater is unscheduled before the test gives up its own count, so the scheduler is left
    // with no target that writes to the local log.
    for (Updater* u : {lowest, negative, zero}) {
        scheduler->unscheduleUpdateForTarget(u);
        u->release();
    }
    CCPoolManager::sharedPoolManager()->pop();  // while the log lives
}

// A pass ended by an exception from a step leaves the manager on no element:
// what the step let go of goes, and the next pass runs as usual.
TEST_F(ActionManagerTest, APassEndedByAnExceptionLeavesNoCurrentElement)
{
    CCNode* node = CCNode::create();
    // Keeps the node readable after its entry is gone: the final count of 1 is this hold alone.
    node->retain();
    LoggingAction* a = LoggingAction::create("a", &log);
    manager->addAction(a, node, false);
    CCPoolManager::sharedPoolManager()->pop();
    a->onStep = [&] {
        manager->removeAllActionsFromTarget(node);
        throw std::bad_alloc();
    };
    log.clear();
    // The exception must reach the caller, yet the action whose hook threw can be freed only once
    // its step has unwound.
    EXPECT_THROW(manager->update(0.1f), std::bad_alloc);
    EXPECT_EQ(log, (Log{"a:step", "a:dealloc"})) << "the action the step removed is freed";
    EXPECT_EQ(node->retainCount(), 1u) << "the entry the step emptied is gone";

    LoggingAction* b = LoggingAction::create("b", &log, 1);
    manager->addAction(b, node, false);
    log.clear();
    manager->update(0.1f);
    // The node gets a new entry and an ordinary pass. b is still in the pool, so its end shows no
    // dealloc.
    EXPECT_EQ(log, (Log{"b:step", "b:stop"}));
    node->release();
}
