/*
 * Checks a node tree's life: construction, drawing order, entering and leaving, script events,
 * timers, and what happens when children change while the tree is walked. Logging nodes append
 * their name and event to a log shared by the tree, so a single comparison covers both which
 * handlers ran and in what order. The recording script engine keeps the calls sent to it. Hooks on
 * a node run code inside its enter or exit, which is how the later tests change the tree in the
 * middle of a pass. Tests that need exact lifetimes retain nodes or pop the autorelease pool by
 * hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "actions/CCAction.h"
#include "base_nodes/CCNode.h"
#include "support/NodeTestSupport.h"
#include "cocoa/CCArray.h"
#include "cocoa/CCAutoreleasePool.h"
#include "support/component/CCComponent.h"

using namespace stage2d;
using stage2d_test::LoggingNode;
using stage2d_test::NodeTest;
using stage2d_test::RecordingScriptEngine;
using stage2d_test::ScriptCall;

namespace {

using Log = std::vector<std::string>;

// An action that never finishes and counts its steps.
class CountingAction : public CCAction {
public:
    static CountingAction* create()
    {
        auto* a = new CountingAction();
        a->autorelease();
        return a;
    }
    // Never done, so the manager does not remove it, and the step count tells whether the action
    // was running or paused.
    bool isDone() override { return false; }
    void step(float) override { ++steps; }
    int steps = 0;
};

// Meant for parents whose children are all logging nodes: the cast is not checked. The order is
// that of the child list, which follows z and arrival only after a sort.
std::vector<std::string> childNames(CCNode* parent)
{
    std::vector<std::string> names;
    CCObject* obj = nullptr;
    CCARRAY_FOREACH(parent->getChildren(), obj) {
        names.push_back(static_cast<LoggingNode*>(obj)->name());
    }
    return names;
}

// Node events as "<node name>:<event>" for the nodes given, in call order.
std::vector<std::string> nodeEvents(RecordingScriptEngine* engine, const std::vector<LoggingNode*>& nodes)
{
    std::vector<std::string> out;
    for (const ScriptCall& call : engine->callsNamed("executeNodeEvent")) {
        // A call for a node outside the list shows up as a question mark instead of being dropped,
        // so stray events break the comparison. The numbers follow the handlers: 0 enter, 1 exit,
        // 2 transition finished, 3 exit transition started, 4 cleanup.
        std::string who = "?";
        for (LoggingNode* n : nodes) {
            if (call.ptrAt(0) == n) {
                who = n->name();
            }
        }
        out.push_back(who + ":" + std::to_string(call.intAt(0)));
    }
    return out;
}

}  // namespace

// ------------------------------------------------------------ construction

TEST_F(NodeTest, StartsWithTheDocumentedValuesAndTheDirectorsServices)
{
    CCNode* node = CCNode::create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getTag(), kCCNodeTagInvalid);
    EXPECT_EQ(node->getZOrder(), 0);
    EXPECT_EQ(node->getScaleX(), 1.0f);
    EXPECT_EQ(node->getScaleY(), 1.0f);
    EXPECT_TRUE(node->isVisible());
    EXPECT_FALSE(node->isRunning());
    // There is no child list before the first child, so code that reads it has to allow for null.
    EXPECT_EQ(node->getChildren(), nullptr);
    EXPECT_EQ(node->getChildrenCount(), 0u);
    EXPECT_TRUE(node->isTouchEnabled());
    EXPECT_TRUE(node->isTouchChildrenEnabled());
    EXPECT_TRUE(node->isTouchPassThrough());
    // No engine is installed here, so the node has no script type and sends no script events.
    EXPECT_EQ(node->getScriptType(), kScriptTypeNone);
    EXPECT_EQ(node->getScheduler(), director->getScheduler());
    EXPECT_EQ(node->getActionManager(), director->getActionManager());
    EXPECT_STREQ(node->description(), "<CCNode | Tag = -1>");
}

TEST_F(NodeTest, ScaleAndPositionSettersReachTheirPartners)
{
    CCNode* node = CCNode::create();
    node->setScale(2);
    EXPECT_EQ(node->getScaleY(), 2.0f);
    node->setScaleX(3);
    // getScale() answers with the x scale when the two differ; y is still 2 here.
    EXPECT_EQ(node->getScale(), 3.0f);
    node->setRotation(30);
    EXPECT_EQ(node->getRotationX(), 30.0f);
    EXPECT_EQ(node->getRotationY(), 30.0f);

    // Counts the arrivals at the one virtual setter. All three ways of moving the node used below
    // go through it, so a subclass that overrides it alone sees each of them.
    struct PositionSpy : CCNode {
        void setPosition(const CCPoint& p) override
        {
            ++calls;
            CCNode::setPosition(p);
        }
        using CCNode::setPosition;
        int calls = 0;
    };
    auto* spy = new PositionSpy();
    spy->setPosition(4, 5);
    spy->setPositionX(6);
    spy->setPositionY(7);
    EXPECT_EQ(spy->calls, 3);
    EXPECT_EQ(spy->getPositionX(), 6.0f);
    EXPECT_EQ(spy->getPositionY(), 7.0f);
    spy->release();
}

// ---------------------------------------------------------- order of visit

TEST_F(NodeTest, VisitDrawsNegativeZThenItselfThenTheRestByZAndArrival)
{
    Log log;
    LoggingNode* parent = LoggingNode::create("parent", &log);
    parent->addChild(LoggingNode::create("z1", &log), 1);
    parent->addChild(LoggingNode::create("zneg", &log), -1);
    parent->addChild(LoggingNode::create("z0a", &log), 0);
    parent->addChild(LoggingNode::create("z0b", &log), 0);

    parent->visit();

    // Equal z falls back to arrival, so z0a precedes z0b, and both precede z1 although it was
    // added first. Only a negative z is drawn before the parent.
    EXPECT_EQ(log, (Log{"zneg:draw", "parent:draw", "z0a:draw", "z0b:draw", "z1:draw"}));
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"zneg", "z0a", "z0b", "z1"}));
    EXPECT_EQ(parent->getOrderOfArrival(), 0u);
}

TEST_F(NodeTest, ReorderToTheSameZGoesAfterItsEqualSiblings)
{
    Log log;
    LoggingNode* parent = LoggingNode::create("parent", &log);
    LoggingNode* a = LoggingNode::create("a", &log);
    parent->addChild(a, 0);
    parent->addChild(LoggingNode::create("b", &log), 0);
    parent->addChild(LoggingNode::create("c", &log), 0);
    parent->sortAllChildren();
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"a", "b", "c"}));

    // Setting the z it already has still has an effect: the node counts as newly arrived and sorts
    // behind b and c.
    a->setZOrder(0);
    parent->sortAllChildren();
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(NodeTest, InvisibleNodeIsNotVisitedAtAll)
{
    Log log;
    LoggingNode* parent = LoggingNode::create("parent", &log);
    LoggingNode* hidden = LoggingNode::create("hidden", &log);
    hidden->addChild(LoggingNode::create("inner", &log));
    parent->addChild(hidden);
    hidden->setVisible(false);
    // Kept to show afterwards that the visit left the hidden node's arrival number alone, and with
    // it its place among equal siblings.
    unsigned int arrival = hidden->getOrderOfArrival();
    ASSERT_NE(arrival, 0u);

    parent->visit();

    EXPECT_EQ(log, (Log{"parent:draw"}));
    EXPECT_EQ(hidden->getOrderOfArrival(), arrival);
}

TEST_F(NodeTest, ChildrenByTagAndRemoval)
{
    CCNode* parent = CCNode::create();
    CCNode* untagged = CCNode::create();
    CCNode* seven = CCNode::create();
    parent->addChild(untagged);
    parent->addChild(seven, 0, 7);

    EXPECT_EQ(parent->getChildByTag(7), seven);
    // Nodes without a tag share the invalid one, so looking for it finds such a child.
    EXPECT_EQ(parent->getChildByTag(kCCNodeTagInvalid), untagged);
    EXPECT_EQ(parent->getChildByTag(8), nullptr);

    parent->removeChild(CCNode::create());  // not a child: nothing
    EXPECT_EQ(parent->getChildrenCount(), 2u);

    parent->removeChildByTag(7);
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    // The pool still holds the removed node, so it can be asked for its parent, which the removal
    // cleared.
    EXPECT_EQ(seven->getParent(), nullptr);

    untagged->removeFromParent();
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

// ---------------------------------------------------------------- life cycle

TEST_F(NodeTest, EnterAndExitOrderWithScriptEvents)
{
    RecordingScriptEngine* engine = installEngine(kScriptTypeLua);
    Log log;
    LoggingNode* parent = LoggingNode::create("p", &log);
    LoggingNode* a = LoggingNode::create("a", &log);
    LoggingNode* b = LoggingNode::create("b", &log);
    LoggingNode* a1 = LoggingNode::create("a1", &log);
    a->addChild(a1);
    parent->addChild(a);
    parent->addChild(b);
    std::vector<LoggingNode*> all{parent, a, b, a1};

    // The script hears of a node after its own scheduler runs again.
    std::vector<bool> runningAtEvent;
    // Notes for each node event whether it belongs to the parent and finds it already running. The
    // parent's enter event comes last, so back() below is its entry.
    engine->onCall = [&](const ScriptCall& call) {
        if (call.name == "executeNodeEvent") {
            runningAtEvent.push_back(static_cast<const CCNode*>(call.ptrAt(0)) == parent && parent->isRunning());
        }
    };

    parent->onEnter();
    parent->onEnterTransitionDidFinish();
    EXPECT_EQ(log, (Log{"p:enter", "a:enter", "a1:enter", "b:enter", "p:enterDone", "a:enterDone", "a1:enterDone",
                        "b:enterDone"}));
    // children's events first, the parent's last; no transition events for
    // the installed engine's type
    EXPECT_EQ(nodeEvents(engine, all), (std::vector<std::string>{"a1:0", "a:0", "b:0", "p:0"}));
    EXPECT_TRUE(runningAtEvent.back());
    EXPECT_TRUE(a1->isRunning());

    log.clear();
    engine->clear();
    // Leaving runs in this order: the transition notice, the exit, then cleanup, each a full walk
    // of the tree before the next begins.
    parent->onExitTransitionDidStart();
    parent->onExit();
    parent->cleanup();
    EXPECT_EQ(log, (Log{"p:exitStart", "a:exitStart", "a1:exitStart", "b:exitStart", "p:exit", "a:exit", "a1:exit",
                        "b:exit", "p:cleanup", "a:cleanup", "a1:cleanup", "b:cleanup"}));
    // the parent's event first, before its children exit
    EXPECT_EQ(nodeEvents(engine, all),
              (std::vector<std::string>{"p:1", "a:1", "a1:1", "b:1", "p:4", "a:4", "a1:4", "b:4"}));
    EXPECT_FALSE(a1->isRunning());
}

TEST_F(NodeTest, TransitionEventsReachOnlyTheSecondScriptType)
{
    RecordingScriptEngine* engine = installEngine(kScriptTypeJavascript);
    LoggingNode* node = LoggingNode::create("n", nullptr);
    node->onEnter();
    node->onEnterTransitionDidFinish();
    node->onExitTransitionDidStart();
    node->onExit();
    // Under the other script type such calls gave only 0 and 1; here 2 and 3 appear as well, in
    // the places of the two transition calls.
    EXPECT_EQ(nodeEvents(engine, {node}), (std::vector<std::string>{"n:0", "n:2", "n:3", "n:1"}));
}

TEST_F(NodeTest, ScriptEventsNeedAnEngineBothAtConstructionAndNow)
{
    // made without an engine: never talks to one
    CCNode* silent = CCNode::create();
    RecordingScriptEngine* engine = installEngine();
    silent->onEnter();
    silent->onExit();
    EXPECT_EQ(engine->count("executeNodeEvent"), 0u);

    // made with an engine that is gone by the time of the events
    CCNode* orphan = CCNode::create();
    orphan->registerScriptHandler(5);
    // From here on the node has a script handler but nobody to call; its events must pass without
    // reaching for the engine.
    CCScriptEngineManager::sharedManager()->removeScriptEngine();
    orphan->onEnter();
    orphan->onExit();
    orphan->cleanup();
    orphan->unregisterScriptHandler();
    EXPECT_EQ(orphan->getScriptHandler(), 0);
}

TEST_F(NodeTest, ChildAddedToARunningParentEntersAtOnce)
{
    Log log;
    LoggingNode* idle = LoggingNode::create("idle", &log);
    idle->addChild(LoggingNode::create("c1", &log));
    EXPECT_TRUE(log.empty());

    LoggingNode* running = LoggingNode::create("running", &log);
    running->onEnter();
    log.clear();
    running->addChild(LoggingNode::create("c2", &log));
    // The child is sent both notices at once, even though the parent itself was given only
    // onEnter() here.
    EXPECT_EQ(log, (Log{"c2:enter", "c2:enterDone"}));

    log.clear();
    running->removeAllChildren();
    EXPECT_EQ(log, (Log{"c2:exitStart", "c2:exit", "c2:cleanup"}));
    running->onExit();
}

TEST_F(NodeTest, RemovingWithoutCleanupKeepsActionsAndSelectorsPaused)
{
    LoggingNode* parent = LoggingNode::create("p", nullptr);
    LoggingNode* child = LoggingNode::create("c", nullptr);
    parent->addChild(child);
    parent->onEnter();

    CountingAction* action = CountingAction::create();
    child->runAction(action);
    child->schedule(schedule_selector(LoggingNode::tick));
    tick(0.1f);
    tick(0.1f);
    EXPECT_EQ(action->steps, 2);
    ASSERT_EQ(child->ticks.size(), 1u);  // the first timer tick only starts it

    // The removal drops the parent's reference; this one keeps the child for being added again.
    child->retain();
    parent->removeChild(child, false);
    EXPECT_EQ(child->numberOfRunningActions(), 1u);
    tick(0.1f);
    EXPECT_EQ(action->steps, 2);
    EXPECT_EQ(child->ticks.size(), 1u);

    // back in a running tree, it resumes where it was
    parent->addChild(child);
    tick(0.1f);
    // One step and one timer tick more: neither was restarted, so the timer does not spend another
    // tick on starting.
    EXPECT_EQ(action->steps, 3);
    EXPECT_EQ(child->ticks.size(), 2u);

    // with cleanup, both are gone
    parent->removeChild(child, true);
    EXPECT_EQ(child->numberOfRunningActions(), 0u);
    child->release();
    parent->onExit();
}

TEST_F(NodeTest, SchedulingBeforeEnterIsPausedUntilEnter)
{
    LoggingNode* node = LoggingNode::create("n", nullptr);
    CountingAction* action = CountingAction::create();
    node->runAction(action);
    node->schedule(schedule_selector(LoggingNode::tick), 0.0f);
    tick(0.1f);
    tick(0.1f);
    // Both were accepted but stay paused, as the node has not entered.
    EXPECT_EQ(action->steps, 0);
    EXPECT_TRUE(node->ticks.empty());

    node->onEnter();
    tick(0.1f);
    tick(0.1f);
    EXPECT_EQ(action->steps, 2);
    EXPECT_EQ(node->ticks.size(), 1u);

    node->unschedule(nullptr);  // a null selector changes nothing
    node->unschedule(schedule_selector(LoggingNode::tick));
    tick(0.1f);
    EXPECT_EQ(node->ticks.size(), 1u);
    node->onExit();
}

TEST_F(NodeTest, ScriptUpdateHandlerRunsEachTickAndIsGivenBackOnce)
{
    RecordingScriptEngine* engine = installEngine();
    CCNode* node = CCNode::create();
    node->onEnter();
    node->scheduleUpdateWithPriorityLua(11, 0);
    tick(0.25f);
    ASSERT_EQ(engine->count("executeSchedule"), 1u);
    ScriptCall call = engine->last("executeSchedule");
    EXPECT_EQ(call.intAt(0), 11);
    EXPECT_FLOAT_EQ(call.floatAt(0), 0.25f);
    EXPECT_EQ(call.ptrAt(0), node);

    // a new handler replaces the old one, which goes back to the engine
    node->scheduleUpdateWithPriorityLua(12, 0);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 11);
    node->unscheduleUpdate();
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 12);
    EXPECT_EQ(node->getUpdateScriptHandler(), 0);
    tick(0.25f);
    // Still the one call from the first tick: handler 12 was given back before any tick reached
    // it.
    EXPECT_EQ(engine->count("executeSchedule"), 1u);
    node->onExit();
}

TEST_F(NodeTest, DestructionGivesBackEachScriptHandlerOnce)
{
    RecordingScriptEngine* engine = installEngine();
    CCNode* node = new CCNode();
    node->registerScriptHandler(3);
    node->registerScriptHandler(4);  // gives back 3
    node->scheduleUpdateWithPriorityLua(9, 0);
    node->unscheduleUpdate();  // gives back 9
    node->addComponent(CCComponent::create());
    node->scheduleUpdateWithPriorityLua(10, 0);
    // Goes past the node, which therefore still owns handler 10 and must give it back when
    // destroyed. It also drops the scheduler's reference, so the release below is the last one.
    director->getScheduler()->unscheduleUpdateForTarget(node);  // the handler stays with the node
    node->release();

    std::vector<long long> given;
    for (const ScriptCall& c : engine->callsNamed("removeScriptHandler")) {
        given.push_back(c.intAt(0));
    }
    // Which of the remaining handlers goes first on destruction is left open; what counts is that
    // no number is missing or given twice.
    std::sort(given.begin(), given.end());
    EXPECT_EQ(given, (std::vector<long long>{3, 4, 9, 10}));
}

// ------------------------------------------------------------------ guard

TEST_F(NodeTest, ChangingAnotherNodesChildrenInsideAPassIsAllowed)
{
    Log log;
    LoggingNode* parent = LoggingNode::create("p", &log);
    LoggingNode* child = LoggingNode::create("c", &log);
    parent->addChild(child);
    // The guard is per node: the parent is walking at this point, but the child is not, so its
    // list may grow.
    child->onEnterHook = [&] { child->addChild(LoggingNode::create("grandchild", &log)); };
    parent->onEnter();
    EXPECT_EQ(child->getChildrenCount(), 1u);
    // added before the child itself runs, the grandchild enters in the
    // child's own pass
    EXPECT_EQ(log, (Log{"p:enter", "c:enter", "grandchild:enter"}));
    parent->onExit();
}

TEST_F(NodeTest, ChildRemovingItselfDuringItsParentsExitPassStops)
{
    // The block runs in a child process that has to die with the guard's assertion text, so the
    // tests that follow see nothing of it. The guard stops the change because removing an entry
    // would shift the list under the parent's walk.
    EXPECT_DEATH(
        {
            LoggingNode* parent = LoggingNode::create("p", nullptr);
            LoggingNode* child = LoggingNode::create("c", nullptr);
            parent->addChild(child);
            parent->onEnter();
            child->onExitHook = [child] { child->removeFromParent(); };
            parent->onExit();
        },
        "!m_iteChildren");
}

TEST_F(NodeTest, AddingASiblingDuringTheParentsEnterPassStops)
{
    // Here the list would grow instead of shrink during the walk, which is stopped by the same
    // guard.
    EXPECT_DEATH(
        {
            LoggingNode* parent = LoggingNode::create("p", nullptr);
            LoggingNode* child = LoggingNode::create("c", nullptr);
            parent->addChild(child);
            child->onEnterHook = [parent] { parent->addChild(CCNode::create()); };
            parent->onEnter();
        },
        "!m_iteChildren");
}

TEST_F(NodeTest, EmptyingTheParentDuringItsRemovalPassStops)
{
    // The plain second child is still waiting in the list when the first one's exit asks for the
    // list to be emptied again.
    EXPECT_DEATH(
        {
            LoggingNode* parent = LoggingNode::create("p", nullptr);
            LoggingNode* child = LoggingNode::create("c", nullptr);
            parent->addChild(child);
            parent->addChild(CCNode::create());
            parent->onEnter();
            child->onExitHook = [parent] { parent->removeAllChildrenWithCleanup(true); };
            parent->removeAllChildrenWithCleanup(true);
        },
        "!m_iteChildren");
}

// What callers that cannot stop ask first: true exactly while the node walks
// its own children, in every pass and in removeAllChildren.
TEST_F(NodeTest, TheNodeSaysWhileItWalksItsChildren)
{
    LoggingNode* grandparent = LoggingNode::create("g", nullptr);
    LoggingNode* parent = LoggingNode::create("p", nullptr);
    LoggingNode* child = LoggingNode::create("c", nullptr);
    grandparent->addChild(parent);
    parent->addChild(child);
    std::vector<std::string> seen;
    auto look = [&](const char* pass) {
        // Gives one letter for each node that is walking at that moment: gp means that g is
        // walking over p and p over c.
        seen.push_back(std::string(pass) + ":" + (grandparent->isWalkingChildren() ? "g" : "") +
                       (parent->isWalkingChildren() ? "p" : "") + (child->isWalkingChildren() ? "c" : ""));
    };
    child->onEnterHook = [&] { look("enter"); };
    child->onExitHook = [&] { look("exit"); };
    EXPECT_FALSE(parent->isWalkingChildren());
    grandparent->onEnter();
    grandparent->onExit();
    grandparent->onEnter();
    parent->removeAllChildrenWithCleanup(true);
    // The last entry lacks g, since the removal starts at the parent and the grandparent walks
    // nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{"enter:gp", "exit:gp", "enter:gp", "exit:p"}));
    EXPECT_FALSE(grandparent->isWalkingChildren() || parent->isWalkingChildren());
    grandparent->onExit();
}

// A removal no walk runs (the parent removes the child itself) calls the
// child's handlers with no guard up. One that removes the child again and
// then its parent, which only the tree holds, leaves the rest to the removal
// under way: each node hears each event once, and the removal finishes on
// the child and the parent it holds.
TEST_F(NodeTest, AChildsExitThatRemovesItAgainAndItsParentIsLeftToTheRemovalUnderWay)
{
    Log log;
    LoggingNode* grandparent = LoggingNode::create("g", &log);
    LoggingNode* parent = LoggingNode::create("p", &log);
    LoggingNode* child = LoggingNode::create("c", &log);
    LoggingNode* sibling = LoggingNode::create("s", &log);
    // Held by the test because popping the pool below leaves the grandparent with no other owner.
    grandparent->retain();
    grandparent->addChild(parent);
    parent->addChild(child);
    parent->addChild(sibling);
    grandparent->onEnter();
    CCPoolManager::sharedPoolManager()->pop(); // only the tree holds them
    // The exit pulls the tree away from under the removal that called it: the child asks to go
    // again, then its parent goes. With the pool popped, those removals drop the last references
    // the tree had.
    child->onExitHook = [child, parent] {
        EXPECT_TRUE(child->isLeavingParent());
        child->removeFromParentAndCleanup(true);
        parent->removeFromParentAndCleanup(true);
    };

    log.clear();
    parent->removeChild(child, false);
    // The events of the parent's own removal reach s but not c, which is already leaving. The
    // cleanup of c comes last, asked for by the hook although the outer removal said false.
    EXPECT_EQ(log, (Log{"c:exitStart", "c:exit", "p:exitStart", "s:exitStart", "p:exit", "s:exit", "p:cleanup",
                        "s:cleanup", "c:cleanup"}));
    EXPECT_EQ(grandparent->getChildrenCount(), 0u);
    grandparent->onExit();
    grandparent->release();
}

// The parent link names the node whose list holds the child, for as long as
// it keeps it: setParent from anyone but the parent's own additions and
// removals changes nothing, even for a child a removal of all children has
// let go while the list still holds it; such a child may join another node.
// A node that has a parent is added nowhere else, nor a node under itself.
TEST_F(NodeTest, TheParentLinkChangesOnlyThroughTheParentsAdditionsAndRemovals)
{
    Log log;
    LoggingNode* parent = LoggingNode::create("p", &log);
    LoggingNode* a = LoggingNode::create("a", &log);
    LoggingNode* b = LoggingNode::create("b", &log);
    LoggingNode* other = LoggingNode::create("o", &log);
    parent->retain();
    a->retain();
    other->retain();
    parent->addChild(a);
    parent->addChild(b);

    // Neither another node nor null gets in from outside, and a node without a parent cannot claim
    // one.
    a->setParent(other);
    EXPECT_EQ(a->getParent(), parent);
    a->setParent(nullptr);
    EXPECT_EQ(a->getParent(), parent);
    other->setParent(parent);
    EXPECT_EQ(other->getParent(), nullptr);

    // Four additions that must be refused: a child that has a parent, the same child twice, an
    // ancestor under its own child, and a node under itself.
    other->addChild(a);
    parent->addChild(a);
    a->addChild(parent);
    parent->addChild(parent);
    EXPECT_EQ(a->getParent(), parent);
    EXPECT_EQ(other->getChildrenCount(), 0u);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(a->getChildrenCount(), 0u);
    EXPECT_EQ(parent->getParent(), nullptr);

    parent->onEnter();
    std::vector<CCNode*> seen;
    // The first child has been let go by the time b exits, so its link is already null. Setting
    // the old parent back changes nothing, while joining the other node works.
    b->onExitHook = [&] {
        seen.push_back(a->getParent());
        a->setParent(parent);
        seen.push_back(a->getParent());
        other->addChild(a);
        seen.push_back(a->getParent());
    };
    parent->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(seen, (std::vector<CCNode*>{nullptr, nullptr, other}));
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(childNames(other), (std::vector<std::string>{"a"}));
    parent->onExit();
    parent->release();
    // Drops the pool's references, and the old parent goes with them. That must not clear the
    // first child's link, which by now names the other node.
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(a->getParent(), other);
    other->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(a->getParent(), nullptr);
    other->release();
    a->release();
}

// A walk or a removal that an exception ends (out of memory, say) leaves no
// mark behind: neither the parent's walk flag nor the child's leaving mark,
// so the same child is walked and removed afterwards as usual.
TEST_F(NodeTest, AWalkOrRemovalEndedByAnExceptionLeavesNoMark)
{
    Log log;
    LoggingNode* parent = LoggingNode::create("p", &log);
    LoggingNode* a = LoggingNode::create("a", &log);
    LoggingNode* b = LoggingNode::create("b", &log);
    parent->addChild(a);
    parent->addChild(b);
    parent->onEnter();
    // Throws from the middle of b's exit, before its cleanup and before it is taken from the list.
    b->onExitHook = [] { throw std::bad_alloc(); };

    EXPECT_THROW(parent->removeChild(b, true), std::bad_alloc);
    // A mark left here would make later removals of b believe that one was still under way and
    // leave the work to it.
    EXPECT_FALSE(b->isLeavingParent());
    // A walk flag left standing would trip the guard at the next change of the children.
    EXPECT_THROW(parent->onExit(), std::bad_alloc);
    EXPECT_FALSE(parent->isWalkingChildren());

    b->onExitHook = nullptr;
    log.clear();
    parent->removeChild(b, true);
    // All three events arrive again from the start, as if the failed removal had not been tried.
    EXPECT_EQ(log, (Log{"b:exitStart", "b:exit", "b:cleanup"}));
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"a"}));
    parent->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

// -------------------------------------------------------- held objects

TEST_F(NodeTest, HeldObjectsAreRetainedAndReleased)
{
    CCNode* node = CCNode::create();
    CCObject* userObject = new CCObject();
    node->setUserObject(userObject);
    // One reference from new and one from the node.
    EXPECT_EQ(userObject->retainCount(), 2u);
    node->setUserObject(nullptr);
    EXPECT_EQ(userObject->retainCount(), 1u);
    node->setUserObject(userObject);
    userObject->release();  // the node's reference keeps it

    CCCamera* camera = node->getCamera();
    EXPECT_NE(camera, nullptr);
    // Asking again gives the same camera, not a new one.
    EXPECT_EQ(node->getCamera(), camera);
}

TEST_F(NodeTest, ChangingSchedulerOrActionManagerDropsTheOldEntries)
{
    CCNode* node = CCNode::create();
    node->onEnter();
    node->runAction(CountingAction::create());
    node->scheduleUpdate();
    CCActionManager* oldManager = director->getActionManager();

    CCActionManager* manager = new CCActionManager();
    node->setActionManager(manager);
    // Left behind, the action would go on being stepped by a manager the node no longer asks.
    EXPECT_EQ(oldManager->numberOfRunningActionsInTarget(node), 0u);
    manager->release();

    CCScheduler* scheduler = new CCScheduler();
    // Counted after the change of managers, so the difference below is the scheduler's alone.
    unsigned int before = node->retainCount();
    node->setScheduler(scheduler);
    // the old scheduler's update entry held a reference
    EXPECT_EQ(node->retainCount(), before - 1);
    scheduler->release();
    node->onExit();
}
