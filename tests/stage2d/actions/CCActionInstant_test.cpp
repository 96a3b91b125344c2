/*
 * Checks actions that do their work in one frame: visibility, placing, flips, and callbacks into
 * native code or a script engine. The tests hand an action to a node and let tick() or frames()
 * move time on, then look at the node, a counter or the log of a recording engine. The later tests
 * follow the script handler id through its life: a copy asks the engine for an id of its own, and
 * each action gives its id back when it dies.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <vector>

#include "ActionTestSupport.h"
#include "actions/CCActionInstant.h"
#include "actions/CCActionInterval.h"

using namespace stage2d;
using stage2d_test::ActionTest;
using stage2d_test::CallCounter;
using stage2d_test::RecordingScriptEngine;

namespace {

// Reads the flag a flip action carries.
struct FlipAccess : CCFlipX, CCFlipY {
    // A member pointer formed through the derived struct may name the protected flag, yet its type
    // belongs to the base class. It can therefore be applied to any flip action, and no FlipAccess
    // object is needed.
    static bool flag(CCFlipX* a) { return a->*(&FlipAccess::m_bFlipX); }
    static bool flag(CCFlipY* a) { return a->*(&FlipAccess::m_bFlipY); }
};

}  // namespace

namespace stage2d_test {

// Stops every action of the node it is handed.
class Stopper : public CCObject {
public:
    void stopAll(CCNode* node)
    {
        // The count goes up after the stop, so a count of 1 shows that the callback ran to its end
        // although the action calling it had just been stopped.
        node->stopAllActions();
        ++calls;
    }
    int calls = 0;
};

}  // namespace stage2d_test

using stage2d_test::Stopper;

// ------------------------------------------------------------ visibility

TEST_F(ActionTest, InstantActionsRunOnTheirFirstFrameAndAreGone)
{
    CCNode* node = makeNode();
    node->runAction(CCHide::create());
    // Starting the action changes nothing yet; the work is done in the next frame.
    EXPECT_TRUE(node->isVisible());
    tick(0.1f);
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(node->numberOfRunningActions(), 0u);

    node->runAction(CCShow::create());
    tick(0.1f);
    EXPECT_TRUE(node->isVisible());

    node->runAction(CCPlace::create(CCPoint(12, -3)));
    tick(0.1f);
    EXPECT_EQ(node->getPositionX(), 12);
    EXPECT_EQ(node->getPositionY(), -3);
}

TEST_F(ActionTest, InstantActionsReverseToTheirMirrorOrACopy)
{
    CCNode* node = makeNode();
    CCFiniteTimeAction* hide = CCHide::create();
    // The reverse of hiding is showing, so the node has to end visible. Were the reverse a mere
    // copy, it would end hidden.
    node->runAction(CCSequence::create(hide, hide->reverse(), nullptr));
    frames(2, 0.1f);
    EXPECT_TRUE(node->isVisible());
    EXPECT_NE(dynamic_cast<CCHide*>(CCShow::create()->reverse()), nullptr);

    CCToggleVisibility* toggle = CCToggleVisibility::create();
    node->runAction(toggle);
    tick(0.1f);
    EXPECT_FALSE(node->isVisible());
    // toggling twice (both instant, so in one frame) changes nothing
    node->runAction(CCSequence::create(toggle, toggle->reverse(), nullptr));
    // The node went in hidden, so the two toggles have to leave it hidden.
    tick(0.1f);
    EXPECT_FALSE(node->isVisible());
    EXPECT_NE(dynamic_cast<CCToggleVisibility*>(toggle->reverse()), nullptr);

    CCPlace* place = CCPlace::create(CCPoint(4, 5));
    // The tag serves as a mark. Placing has no opposite, so its reverse is a copy that carries the
    // tag and puts the node at the same point again.
    place->setTag(11);
    CCFiniteTimeAction* placeBack = place->reverse();
    ASSERT_NE(dynamic_cast<CCPlace*>(placeBack), nullptr);
    EXPECT_EQ(placeBack->getTag(), 11);
    node->runAction(placeBack);
    tick(0.1f);
    EXPECT_EQ(node->getPositionX(), 4);
}

TEST_F(ActionTest, FlipsReverseTheirFlagAndLeaveOtherNodesAlone)
{
    CCFlipX* flipX = CCFlipX::create(true);
    CCFlipX* backX = dynamic_cast<CCFlipX*>(flipX->reverse());
    ASSERT_NE(backX, nullptr);
    EXPECT_TRUE(FlipAccess::flag(flipX));
    EXPECT_FALSE(FlipAccess::flag(backX));
    CCFlipY* flipY = CCFlipY::create(false);
    CCFlipY* backY = dynamic_cast<CCFlipY*>(flipY->reverse());
    ASSERT_NE(backY, nullptr);
    EXPECT_TRUE(FlipAccess::flag(backY));
    // copy() hands its caller a reference, which autorelease passes on to the pool.
    CCFlipX* copy = static_cast<CCFlipX*>(flipX->copy()->autorelease());
    EXPECT_TRUE(FlipAccess::flag(copy));

    // a node that is no sprite is left as it was
    CCNode* node = makeNode(1, 2);
    // A flip has to find out whether its target is a sprite before using it as one. On a plain
    // node it just finishes, and does not fall back on the scale.
    node->runAction(flipX);
    node->runAction(flipY);
    tick(0.1f);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    EXPECT_EQ(node->getPositionX(), 1);
    EXPECT_EQ(node->getScaleX(), 1);
}

// -------------------------------------------------------- native callbacks

TEST_F(ActionTest, CallFuncCallsItsTargetsMemberFunction)
{
    CCNode* node = makeNode();
    CallCounter* counter = CallCounter::create();
    CCCallFunc* call = CCCallFunc::create(counter, callfunc_selector(CallCounter::hit));
    EXPECT_EQ(call->getTargetCallback(), counter);
    node->runAction(call);
    node->runAction(CCCallFuncN::create(counter, callfuncN_selector(CallCounter::hitNode)));
    tick(0.1f);
    EXPECT_EQ(counter->hits, 1);
    ASSERT_EQ(counter->nodes.size(), 1u);
    EXPECT_EQ(counter->nodes[0], node);

    // the copies call the same function, and keep the target alive
    unsigned int before = counter->retainCount();
    CCCallFunc* copy = static_cast<CCCallFunc*>(call->copy());
    // The copy holds a reference of its own to the target, so it can outlive the first action and
    // still call it.
    EXPECT_EQ(counter->retainCount(), before + 1);
    node->runAction(copy);
    tick(0.1f);
    EXPECT_EQ(counter->hits, 2);
    copy->release();
    // The manager has dropped the finished copy by now, so this release destroys it and the
    // target's count returns to where it was.
    EXPECT_EQ(counter->retainCount(), before);

    // nothing to call: nothing happens
    node->runAction(CCCallFunc::create(nullptr, nullptr));
    // A handler id of 0 means that there is no handler.
    node->runAction(CCCallFunc::create(0));
    tick(0.1f);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, CallbackMayStopItsOwnNodesActions)
{
    CCNode* node = makeNode();
    Stopper* stopper = new Stopper();
    // The callback empties the node's action list while the manager is still stepping through it.
    // The sequence must not go on to its move after that.
    node->runAction(CCSequence::create(CCCallFuncN::create(stopper, callfuncN_selector(Stopper::stopAll)),
                                       CCMoveBy::create(1, CCPoint(10, 0)), nullptr));
    // A second action behind the sequence: it is stopped before its first step, so y stays 0 too.
    node->runAction(CCMoveBy::create(1, CCPoint(0, 10)));
    tick(0.1f);
    EXPECT_EQ(stopper->calls, 1);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    // These 1.5 seconds are longer than both moves, so an action that had survived would show in
    // the position.
    frames(3, 0.5f);
    EXPECT_EQ(node->getPositionX(), 0);
    EXPECT_EQ(node->getPositionY(), 0);
    stopper->release();
}

TEST_F(ActionTest, CallFuncNClassIdIsTheHashOfCallFuncsName)
{
    // "N7stage2d10CCCallFuncE" hashed with h := h x 16777619 XOR upper(c)
    EXPECT_EQ(CCCallFuncN::create(0)->getClassTypeInfo(), 3122268101L);
}

// -------------------------------------------------------- script handlers

TEST_F(ActionTest, CallFuncNReachesTheScriptEngineWithTheMovedNode)
{
    RecordingScriptEngine* engine = installEngine();
    CCNode* node = makeNode();
    float xAtCall = -1;
    // The hook runs during the engine call, so the position it stores is the one a script would
    // see.
    engine->onCall = [&](const stage2d_test::ScriptCall& call) {
        if (call.name == "executeCallFuncActionEvent") {
            xAtCall = node->getPositionX();
        }
    };
    CCCallFuncN* call = CCCallFuncN::create(7);
    EXPECT_EQ(call->getScriptHandler(), 7);
    node->runAction(CCSequence::create(CCMoveBy::create(1, CCPoint(100, 0)), call, nullptr));
    frames(2, 0.5f);
    // The frame that starts an action does not count towards its time, so two frames of 0.5 do not
    // complete the move of 1 second.
    EXPECT_EQ(engine->count("executeCallFuncActionEvent"), 0u);
    frames(3, 0.5f);
    ASSERT_EQ(engine->count("executeCallFuncActionEvent"), 1u);
    stage2d_test::ScriptCall made = engine->last("executeCallFuncActionEvent");
    // The log keeps bare addresses, and a cast between base classes may change an address. Both
    // sides therefore have to use the same static type.
    EXPECT_EQ(made.ptrAt(0), static_cast<CCCallFunc*>(call));
    EXPECT_EQ(made.ptrAt(1), static_cast<CCObject*>(node));
    // The move reaches its end position before the next action of the sequence is called.
    EXPECT_EQ(xAtCall, 100);

    // the plain form passes no node
    node->runAction(CCCallFunc::create(8));
    tick(0.1f);
    EXPECT_EQ(engine->last("executeCallFuncActionEvent").ptrAt(1), nullptr);
}

TEST_F(ActionTest, CallFuncRunsTheNativeCallbackBeforeTheScript)
{
    RecordingScriptEngine* engine = installEngine();
    CCNode* node = makeNode();
    CallCounter* counter = CallCounter::create();
    // Stays -1 if the script is never reached, which keeps that case apart from a script that ran
    // first and saw 0 hits.
    int hitsWhenScriptRan = -1;
    engine->onCall = [&](const stage2d_test::ScriptCall& call) {
        if (call.name == "executeCallFuncActionEvent") {
            hitsWhenScriptRan = counter->hits;
        }
    };
    // a native callback and a handler on one action, as a copy can carry
    CCCallFunc* both = CCCallFunc::create(counter, callfunc_selector(CallCounter::hit));
    // Reaches the protected handler in the same way as FlipAccess, to put an id on an action that
    // already has a native callback.
    struct Access : CCCallFunc {
        static void setHandler(CCCallFunc* a, int h) { a->*(&Access::m_nScriptHandler) = h; }
    };
    Access::setHandler(both, 3);
    node->runAction(both);
    tick(0.1f);
    EXPECT_EQ(counter->hits, 1);
    EXPECT_EQ(hitsWhenScriptRan, 1);
}

TEST_F(ActionTest, CallFuncOwnsItsHandlerIdAndCopiesGetTheirOwn)
{
    CCNode* node = makeNode();
    RecordingScriptEngine* engine = installEngine();
    // The engine gives out ids from 1000 upwards, so 1000 goes to the copy and 1001 to the
    // reverse.
    engine->nextReallocatedHandler = 1000;

    CCCallFunc* original = CCCallFunc::create(5);
    // The extra reference lets the original live on when the pool is drained below.
    original->retain();
    CCCallFunc* copy = static_cast<CCCallFunc*>(original->copy());
    EXPECT_EQ(engine->last("reallocateScriptHandler").intAt(0), 5);
    EXPECT_EQ(copy->getScriptHandler(), 1000);
    // the reverse is a copy, with an id of its own as well
    EXPECT_EQ(static_cast<CCCallFunc*>(original->reverse())->getScriptHandler(), 1001);
    // The reverse belongs to the pool alone, so draining destroys it and its id 1001 goes back to
    // the engine.
    drainPool();
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 1001);

    // the original dies and gives its id back; the copy still runs
    engine->clear();
    // The log was emptied just before, so the single removal counted here can only come from this
    // release.
    original->release();
    EXPECT_EQ(engine->count("removeScriptHandler"), 1u);
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 5);

    node->runAction(copy);
    // The running node still keeps the copy alive, so the test can let go of it before the frame.
    copy->release();
    tick(0.1f);  // run, then removed and destroyed by the manager
    ASSERT_EQ(engine->count("executeCallFuncActionEvent"), 1u);
    // Only the address is compared. The copy has been destroyed by now and must not be used
    // through this pointer.
    EXPECT_EQ(engine->last("executeCallFuncActionEvent").ptrAt(0), static_cast<const void*>(copy));
    EXPECT_EQ(engine->last("removeScriptHandler").intAt(0), 1000);
}

TEST_F(ActionTest, CallFuncWithoutHandlerOrEngineNeverCallsTheEngine)
{
    CCNode* node = makeNode();
    RecordingScriptEngine* engine = installEngine();
    CCCallFunc* none = new CCCallFunc();
    node->runAction(CCCallFunc::create(0));
    node->runAction(none);
    tick(0.1f);
    CCCallFunc* copy = static_cast<CCCallFunc*>(none->copy());
    none->release();
    copy->release();
    // Not even copying or destroying may reach the engine: an action with id 0 has nothing to
    // duplicate and nothing to give back.
    EXPECT_TRUE(engine->calls().empty());

    // with no engine installed a handler is simply not run, copied or freed
    CCScriptEngineManager::sharedManager()->removeScriptEngine();
    CCCallFuncN* orphan = CCCallFuncN::create(9);
    node->runAction(orphan);
    tick(0.1f);
    CCCallFunc* orphanCopy = static_cast<CCCallFunc*>(orphan->copy());
    // Without an engine no second id can be had. The copy gets 0 and not 9, since two actions with
    // one id would both give it back.
    EXPECT_EQ(orphanCopy->getScriptHandler(), 0);
    orphanCopy->release();
}
